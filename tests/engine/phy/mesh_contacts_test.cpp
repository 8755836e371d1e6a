// Contacts of shapes against full meshes and the ground through the pair table: the filtering and
// merging of the per-triangle witnesses, duplicate contacts, the manifold's capacity, and the
// bodies' frames (a full mesh's transform, the ground's world space, the mirrored entries).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/phy/ContactCheck.h"
#include "engine/phy/MeshDoc.h"
#include "engine/phy/PhyTestUtil.h"
#include "phy/GenPairTable.h"
#include "phy/MeshContacts.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"

namespace qoz::test {
namespace {

using meshtest::TMesh;
using meshtest::TMeshDoc;
using phy::col::EdgeFeatureId;
using phy::col::FaceFeatureId;
using phy::col::TContactManifold;
using phy::col::TContactWitness;
using phy::col::VertexFeatureId;
using Witnesses = dtl::vector<TContactWitness>;

const V3 kUp(0, 0, 1);

TContactWitness Witness(u32 feature, u32 triangle, float depth = 0.1f) {
  TContactWitness w;
  w.mResult = TContactWitness::kConvexShape;
  w.mTriangleFeature = feature;
  w.mTriangle = triangle;
  w.mDepth = depth;
  return w;
}

std::vector<u32> Features(const Witnesses& v) {
  std::vector<u32> out;
  for (const TContactWitness& w : v) out.push_back(w.mTriangleFeature);
  return out;
}

phy::TShapeSphere Sphere(float r) {
  phy::TShapeSphere s;
  s.mRadius = r;
  s.mRadiusSq = r * r;
  s.UpdateDerived();
  return s;
}

// Triangles stacked at the given heights (each its own vertices, no neighbours), facing up.
TMeshDoc StackDoc(const std::vector<float>& heights) {
  TMeshDoc d;
  for (float z : heights) {
    const u16 base = u16(d.positions.size());
    d.positions.insert(d.positions.end(), {{-10, -10, z}, {10, -10, z}, {0, 10, z}});
    d.triangles.push_back({base, u16(base + 1), u16(base + 2)});
  }
  return d;
}

std::vector<u16> AllOf(const TMesh& m) {
  std::vector<u16> all;
  for (u32 t = 0; t < m.mMesh.mNumFaces; ++t) all.push_back(u16(t));
  return all;
}

// GridDoc(1, 1): vertices 0-8 row by row from (-1, -1), cells split along their diagonals;
// triangles 0-7 as {a, b, c}, {a, c, e} per cell. Triangle 0 is (0, 1, 4), 1 is (0, 4, 3),
// 2 is (1, 2, 5), 3 is (1, 5, 4).
TEST(MeshWitnessFilter, FacesEdgesAndVerticesAnswerOncePerFeature) {
  TMesh grid(meshtest::GridDoc(1, 1.0f));
  ASSERT_TRUE(grid.mOk);
  const phy::TMeshTriangle t0 = grid.mMesh.GetTriangle(0);
  ASSERT_EQ(t0.mNeighbour[0], phy::TMeshTriangle::kOpenBorder);
  const u32 n1 = t0.mNeighbour[1], n2 = t0.mNeighbour[2];
  ASSERT_NE(n1, phy::TMeshTriangle::kOpenBorder);
  ASSERT_NE(n2, phy::TMeshTriangle::kOpenBorder);

  // A face on triangle 0: edges of its neighbours go even where they do not touch triangle 0, its
  // corners go; an edge and a vertex elsewhere stay.
  Witnesses faces, edges, vertices;
  faces.push_back(Witness(FaceFeatureId(0), 0));
  edges.push_back(Witness(EdgeFeatureId(1, n1), n1));
  edges.push_back(Witness(EdgeFeatureId(0, 0), 0));
  edges.push_back(Witness(EdgeFeatureId(2, 6), 6));
  edges.push_back(Witness(EdgeFeatureId(0, n2), n2));
  vertices.push_back(Witness(VertexFeatureId(t0.mVertex[2]), 0));
  vertices.push_back(Witness(VertexFeatureId(6), 5));
  phy::FilterMeshWitnesses(grid.mMesh, faces, edges, vertices);
  EXPECT_EQ(Features(edges), std::vector<u32>{EdgeFeatureId(2, 6)});
  EXPECT_EQ(Features(vertices), std::vector<u32>{VertexFeatureId(6)});

  // An edge seen from both of its triangles keeps the witness found first; a vertex at an end of an
  // edge goes; the same vertex twice keeps the first.
  const phy::TMeshTriangle t3 = grid.mMesh.GetTriangle(3);
  u32 k3 = 3;
  for (u32 k = 0; k < 3; ++k)
    if (t3.mNeighbour[k] == 0) k3 = k;
  ASSERT_LT(k3, 3u);
  u32 k0 = 3;
  for (u32 k = 0; k < 3; ++k)
    if (t0.mNeighbour[k] == 3) k0 = k;
  ASSERT_LT(k0, 3u);
  faces.clear();
  edges.clear();
  vertices.clear();
  edges.push_back(Witness(EdgeFeatureId(k3, 3), 3, 0.2f));
  edges.push_back(Witness(EdgeFeatureId(k0, 0), 0, 0.1f));
  const u32 end = t0.mVertex[k0];
  vertices.push_back(Witness(VertexFeatureId(6), 5, 0.3f));
  vertices.push_back(Witness(VertexFeatureId(end), 1));
  vertices.push_back(Witness(VertexFeatureId(6), 4, 0.4f));
  phy::FilterMeshWitnesses(grid.mMesh, faces, edges, vertices);
  EXPECT_EQ(Features(edges), std::vector<u32>{EdgeFeatureId(k3, 3)});
  ASSERT_EQ(vertices.size(), 1u);
  EXPECT_EQ(vertices[0].mDepth, 0.3f);
}

// Two triangles sharing their diagonal (edge 2 of triangle 0, edge 0 of triangle 1).
TMeshDoc SquareDoc(int sharedEdgeFlag) {
  TMeshDoc d;
  d.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  d.triangles = {{0, 1, 2}, {0, 2, 3}};
  d.edgeFlags = {sharedEdgeFlag << 6, sharedEdgeFlag};
  d.vertexFlags = {0, 0, 0, 0};
  return d;
}

TEST(MeshWitnessMerge, FacesAcrossAFlaggedEdgeMergeIntoTheShallower) {
  const struct {
    int flag;
    float depth0, depth1;
    size_t count;
    float kept;
  } cases[] = {{1, 0.2f, 0.1f, 1, 0.1f}, {1, 0.1f, 0.2f, 1, 0.1f}, {1, 0.1f, 0.1f, 1, 0.1f}, {0, 0.2f, 0.1f, 2, 0.2f}};
  for (const auto& c : cases) {
    TMesh square(SquareDoc(c.flag));
    ASSERT_TRUE(square.mOk);
    Witnesses faces;
    dtl::vector<u32> hood, matches;
    faces.push_back(Witness(FaceFeatureId(0), 0, c.depth0));
    faces.push_back(Witness(FaceFeatureId(1), 1, c.depth1));
    phy::MergeMeshFaceWitnesses(square.mMesh, faces, hood, matches);
    ASSERT_EQ(faces.size(), c.count) << c.flag;
    EXPECT_EQ(faces[0].mDepth, c.kept);
    // On equal depths the earlier witness stays.
    if (c.depth0 == c.depth1) {
      EXPECT_EQ(faces[0].mTriangle, 0u);
    }
  }
}

TEST(MeshWitnessMerge, FlaggedCornersMergeTheirFansAndPassesStopAtFour) {
  // A fan of six triangles around vertex 0 with only the centre flagged: every face witness merges
  // through the corner's fan.
  TMeshDoc fan;
  fan.positions.push_back({0, 0, 0});
  for (int i = 0; i < 6; ++i) {
    const float a = float(i) * 1.0471976f;
    fan.positions.push_back({std::cos(a), std::sin(a), 0});
  }
  for (u16 i = 0; i < 6; ++i) fan.triangles.push_back({0, u16(1 + i), u16(1 + (i + 1) % 6)});
  fan.edgeFlags = std::vector<int>(6, 0);
  fan.vertexFlags = {1, 0, 0, 0, 0, 0, 0};
  TMesh mesh(fan);
  ASSERT_TRUE(mesh.mOk);
  Witnesses faces;
  dtl::vector<u32> hood, matches;
  for (u32 t = 0; t < 6; ++t) faces.push_back(Witness(FaceFeatureId(t), t, 0.5f - 0.05f * float(t)));
  EXPECT_EQ(phy::MergeMeshFaceWitnesses(mesh.mMesh, faces, hood, matches), 1u);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_FLOAT_EQ(faces[0].mDepth, 0.25f);

  // A strip whose triangles link only to their neighbours along flagged edges: each pass merges the
  // witnesses whose two earlier neighbours are both still there, and a pass that merged against two
  // matches asks for another. The walk stops after the fourth pass whatever is left.
  TMeshDoc strip;
  const u32 n = 40;
  for (u32 i = 0; i <= n; ++i) {
    strip.positions.push_back({float(i), 0, 0});
    strip.positions.push_back({float(i), 1, 0});
  }
  for (u16 i = 0; i < n; ++i) {
    const u16 a = u16(2 * i), b = u16(a + 2), c = u16(a + 3), e = u16(a + 1);
    strip.triangles.push_back({a, b, c});
    strip.triangles.push_back({a, c, e});
  }
  strip.edgeFlags = std::vector<int>(strip.triangles.size(), 0111);
  TMesh band(strip);
  ASSERT_TRUE(band.mOk);
  faces.clear();
  // Order the witnesses so that a triangle meets both of its neighbours earlier only after the
  // previous pass has compacted the list.
  for (u32 t = 0; t < band.mMesh.mNumFaces; t += 2) faces.push_back(Witness(FaceFeatureId(t), t));
  for (u32 t = 1; t < band.mMesh.mNumFaces; t += 2) faces.push_back(Witness(FaceFeatureId(t), t));
  const u32 passes = phy::MergeMeshFaceWitnesses(band.mMesh, faces, hood, matches);
  EXPECT_LE(passes, phy::kMaxFaceMergePasses);
  EXPECT_GE(faces.size(), 1u);
}

TEST(MeshWitnessMerge, FanWalksEndWhereTheLinksDoNotLeadBack) {
  // Triangle 0's flagged corner names a fan whose links circle between triangles 1 and 2 and never
  // lead back to triangle 0: a walk that trusted them would not end.
  TMeshDoc d;
  d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  d.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  d.neighbours = {{0xFFFF, 0xFFFF, 1}, {2, 2, 2}, {1, 1, 1}};
  d.edgeFlags = {0, 0, 0};
  d.vertexFlags = {1, 0, 0, 0, 0};
  TMesh mesh(d);
  ASSERT_TRUE(mesh.mOk);
  Witnesses faces;
  dtl::vector<u32> hood, matches;
  for (u32 t = 0; t < 3; ++t) faces.push_back(Witness(FaceFeatureId(t), t));
  phy::MergeMeshFaceWitnesses(mesh.mMesh, faces, hood, matches);
  EXPECT_GE(faces.size(), 1u);
}

struct MeshContacts : ::testing::Test {
  void SetUp() override { phy::InitGenPairTable(); }
};

TEST_F(MeshContacts, DuplicateContactsWithinATenthOfTheRadiusBecomeOne) {
  // Two stacked triangles give two face contacts with the same point on the sphere; their points on
  // the mesh lie the stack's spacing apart.
  const struct {
    float spacing;
    u32 count;
  } cases[] = {{0.0f, 1}, {0.05f, 1}, {0.11f, 2}};
  const phy::TShapeSphere sphere = Sphere(1.0f);
  for (const auto& c : cases) {
    TMesh stack(StackDoc({0.0f, -c.spacing}));
    ASSERT_TRUE(stack.mOk);
    const std::vector<u16> all = AllOf(stack);
    TContactManifold m;
    ASSERT_TRUE(phy::ContactShapeVsTriangles(&sphere, Translated(V3(0, 0, 0.5f)), &stack.mMesh, all.data(),
                                             u32(all.size()), &m))
        << c.spacing;
    EXPECT_EQ(m.mCount, c.count) << c.spacing;
    EXPECT_NEAR(m.mPoints[0].mDepth, 0.5f, 1e-6f);
    EXPECT_TRUE(ContactsConsistent(m));
  }
}

TEST_F(MeshContacts, NoTouchLeavesTheManifoldAndManyWitnessesStopAtItsCapacity) {
  // Forty separate triangles around the sphere's lower half, each 0.9 from its centre and facing it:
  // forty face witnesses whose contacts lie well apart.
  TMeshDoc doc;
  for (u32 i = 0; i < 40; ++i) {
    const float theta = 1.2f * std::sqrt((float(i) + 0.5f) / 40.0f), phi = 2.3999632f * float(i);
    const V3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    V3 u = Cross(std::fabs(n.z) < 0.9f ? kUp : V3(1, 0, 0), n);
    u = u * (1.0f / Length(u));
    const V3 v = Cross(n, u);
    const V3 q = n * -0.9f;
    const u16 base = u16(doc.positions.size());
    doc.positions.insert(doc.positions.end(), {q - u - v, q + u * 2.0f - v, q - u + v * 2.0f});
    doc.triangles.push_back({base, u16(base + 1), u16(base + 2)});
    doc.neighbours.push_back({0xFFFF, 0xFFFF, 0xFFFF});
  }
  TMesh cage(doc);
  ASSERT_TRUE(cage.mOk);
  const std::vector<u16> all = AllOf(cage);
  const phy::TShapeSphere sphere = Sphere(1.0f);
  TContactManifold m;
  m.mCount = 3;
  EXPECT_FALSE(phy::ContactShapeVsTriangles(&sphere, Translated(V3(0, 0, 5)), &cage.mMesh, all.data(),
                                            u32(all.size()), &m));
  EXPECT_EQ(m.mCount, 3u);
  m.mCount = 0;
  ASSERT_TRUE(phy::ContactShapeVsTriangles(&sphere, Translated(V3()), &cage.mMesh, all.data(), u32(all.size()), &m));
  EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
  for (u32 i = 0; i < m.mCount; ++i) EXPECT_NEAR(m.mPoints[i].mDepth, 0.1f, 1e-5f);
}

TEST_F(MeshContacts, FullMeshesInTheirFrameAndTheGroundInTheWorld) {
  TMesh grid(meshtest::GridDoc(2, 1.0f));
  ASSERT_TRUE(grid.mOk);
  phy::TShapeFullTriMesh full;
  full.mMesh = &grid.mMesh;
  full.UpdateDerived();
  phy::TShapeGroundTriMesh ground;
  ground.mMesh = &grid.mMesh;
  ground.UpdateDerived();
  const phy::TShapeSphere sphere = Sphere(0.5f);
  phy::TShapeBox box(V3(0.25f, 0.25f, 0.25f));

  // The full mesh turned a quarter about x (its up is the world's -y) and moved.
  const GMat3x4<float> meshFrame = Frame(V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0), V3(3, 4, 5));
  const V3 worldUp(0, -1, 0);
  const GMat3x4<float> sphereFrame = Translated(V3(3.3f, 4 - 0.4f, 5.2f));
  TContactManifold m;
  ASSERT_TRUE(phy::GenContactShapes(&sphere, sphereFrame, &full, meshFrame, &m, nullptr));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mNormal, worldUp));
  EXPECT_NEAR(m.mDepth, 0.1f, 1e-5f);
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(3.3f, 4, 5.2f), 1e-5f));
  EXPECT_TRUE(ContactsConsistent(m));
  // The mirrored entry turns the manifold round.
  TContactManifold back;
  ASSERT_TRUE(phy::GenContactShapes(&full, meshFrame, &sphere, sphereFrame, &back, nullptr));
  EXPECT_TRUE(Near(back.mNormal, V3(0, 1, 0)));
  EXPECT_TRUE(Near(back.mPoints[0].mPointA, V3(3.3f, 4, 5.2f), 1e-5f));

  // The ground ignores its transform; a box resting on it, four corner contacts in one plane.
  const GMat3x4<float> resting = Translated(V3(0.5f, 0.5f, 0.2f));
  m = TContactManifold();
  ASSERT_TRUE(phy::GenContactShapes(&box, resting, &ground, meshFrame, &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_NEAR(m.mDepth, 0.05f, 1e-5f);
  EXPECT_EQ(m.mCount, 4u);
  EXPECT_TRUE(ContactsConsistent(m));
  // The ground's triangle-list operation with a manifold gathers the same contacts.
  TContactManifold listed;
  const std::vector<u16> all = AllOf(grid);
  ASSERT_TRUE(box.CollideGroundMesh(resting, &ground, all.data(), u32(all.size()), &listed, nullptr));
  EXPECT_EQ(listed.mCount, m.mCount);
  TContactManifold fromTree;
  ASSERT_TRUE(box.CollideGroundMesh(resting, &ground, nullptr, 0, &fromTree, nullptr));
  EXPECT_EQ(fromTree.mCount, m.mCount);

  // Out of reach: false, the manifold untouched.
  m.mCount = 7;
  EXPECT_FALSE(phy::GenContactShapes(&sphere, Translated(V3(0, 0, 3)), &ground, meshFrame, &m, nullptr));
  EXPECT_EQ(m.mCount, 7u);
}

}  // namespace
}  // namespace qoz::test
