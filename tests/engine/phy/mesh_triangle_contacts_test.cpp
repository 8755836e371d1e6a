// Contacts against mesh triangles: polygon clipping, the capsule's, box's and convex mesh's
// per-triangle witnesses and contacts, the incident feature of a convex mesh, and spheres against
// candidate lists, on small hand-made meshes and on seeded random placements checked against
// answers computed here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/phy/ContactCheck.h"
#include "engine/phy/MeshDoc.h"
#include "engine/phy/PhyTestUtil.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/BoxTopology.h"
#include "phy/col/Clipping.h"
#include "phy/col/MeshFan.h"
#include "phy/col/MeshTriangleContacts.h"

namespace qoz::test {
namespace {

using namespace phy::col;
using meshtest::TMesh;
using meshtest::TMeshDoc;
using phy::col::TContactManifold;

const V3 kUp(0, 0, 1);

TMeshDoc FloorDoc(float size) {
  TMeshDoc d;
  d.positions = {{-size, -size, 0}, {size, -size, 0}, {0, size, 0}};
  d.triangles = {{0, 1, 2}};
  return d;
}

// A roof ridge along x at z = 0, sloping down to y = -2 and y = 2: triangles 0 and 1 face -y and
// up, 2 and 3 face +y and up; the ridge is edge 2 of triangle 1 and edge 0 of triangle 2.
TMeshDoc RoofDoc() {
  TMeshDoc d;
  d.positions = {{-5, 0, 0}, {5, 0, 0}, {5, -2, -2}, {-5, -2, -2}, {5, 2, -2}, {-5, 2, -2}};
  d.triangles = {{0, 3, 2}, {0, 2, 1}, {0, 1, 4}, {0, 4, 5}};
  return d;
}

GMat3x4<float> RotationX(float angle, V3 t) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Frame(V3(1, 0, 0), V3(0, c, s), V3(0, -s, c), t);
}
GMat3x4<float> RotationY(float angle, V3 t) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Frame(V3(c, 0, -s), V3(0, 1, 0), V3(s, 0, c), t);
}

TContactWitness FaceWitness(u32 triangle, u32 shapeFeature = 0xFFFFFFFFu) {
  TContactWitness w;
  w.mResult = TContactWitness::kConvexShape;
  w.mShapeFeature = shapeFeature;
  w.mTriangleFeature = FaceFeatureId(triangle);
  w.mTriangle = triangle;
  return w;
}

void Fill(TContactManifold& m, u32 count) {
  m.mCount = count;
  for (u32 i = 0; i < count; ++i) m.mPoints[i] = {V3(), V3(), kUp, 0.0f};
}

// ---- clipping

TEST(MeshClipping, PrismSegmentBoxAndConvexPlanes) {
  const V3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  V3 out[2 * kMaxPrismCorners];

  const V3 inside[3] = {{0.2f, 0.2f, 0}, {0.8f, 0.2f, 0}, {0.5f, 0.8f, 0}};
  ASSERT_EQ(ClipPolygonToPrism(inside, 3, square, 4, kUp, out), 3u);
  for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(Near(out[i], inside[i]));
  const V3 outside[3] = {{2, 2, 0}, {3, 2, 0}, {2.5f, 3, 0}};
  EXPECT_EQ(ClipPolygonToPrism(outside, 3, square, 4, kUp, out), 0u);
  EXPECT_EQ(ClipPolygonToPrism(inside, 3, square, 0, kUp, out), 3u);  // no prism: everything whole
  // An edge touching the prism at its corner only survives as one point, written twice (at entry
  // and at exit): callers count two points per surviving edge that ends early.
  const V3 touching[3] = {{-0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
  ASSERT_EQ(ClipPolygonToPrism(touching, 3, square, 4, kUp, out), 2u);
  EXPECT_TRUE(Near(out[0], V3(0, 0, 0)));
  EXPECT_TRUE(Near(out[1], V3(0, 0, 0)));

  const struct {
    V3 p0, p1;
    u32 count;
    V3 q0, q1;
    const char* what;
  } segments[] = {
      {{-1, 0.5f, 0}, {2, 0.5f, 0}, 2, {0, 0.5f, 0}, {1, 0.5f, 0}, "crossing"},
      {{0.2f, 0.5f, 0}, {0.8f, 0.5f, 0}, 2, {0.2f, 0.5f, 0}, {0.8f, 0.5f, 0}, "inside"},
      {{0.2f, 0, 0}, {0.8f, 0, 0}, 0, {}, {}, "along a side, starting on it"},
      {{0.2f, -0.1f, 0}, {0.8f, -0.1f, 0}, 0, {}, {}, "along a side, outside"},
      {{0.2f, 0.5f, 0}, {0.2f, 3, 0}, 2, {0.2f, 0.5f, 0}, {0.2f, 1, 0}, "leaving"},
      {{0.5f, 0, 0}, {0.5f, -1, 0}, 2, {0.5f, 0, 0}, {0.5f, 0, 0}, "leaving from a side: only its start"},
  };
  for (const auto& c : segments) {
    ASSERT_EQ(ClipSegmentToPrism(c.p0, c.p1, square, 4, kUp, out), c.count) << c.what;
    if (c.count == 0) continue;
    EXPECT_TRUE(Near(out[0], c.q0)) << c.what;
    EXPECT_TRUE(Near(out[1], c.q1)) << c.what;
  }

  // An entry at t = 0.5 moves to 0.55 with a = 0.1; an exit at 1/3 to 0.3.
  const V3 through[3] = {{-3, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}};
  const struct {
    float shrink;
    std::vector<V3> points;
  } boxes[] = {
      {0.0f, {{-1, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {-1, 1.0f / 3.0f, 0}}},
      {0.1f, {{-0.8f, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {-0.9f, 0.35f, 0}}},
  };
  for (const auto& c : boxes) {
    ASSERT_EQ(ClipPolygonToBox(through, 3, c.shrink, V3(1, 1, 1), out), c.points.size()) << c.shrink;
    for (u32 i = 0; i < c.points.size(); ++i) EXPECT_TRUE(Near(out[i], c.points[i])) << c.shrink << " point " << i;
  }

  TMesh hull(meshtest::BoxDoc(V3(1, 1, 1)));
  ASSERT_TRUE(hull.mOk);
  const V3 across[3] = {{-2, 0, 0}, {2, 0, 0}, {0, 0.5f, 0}};
  // Edge 0 is inside over [0.25, 0.75]: points a tenth of that part in from each end.
  ASSERT_GE(ClipPolygonToConvexPlanes(across, 3, 0.1f, hull.mMesh, out), 2u);
  EXPECT_TRUE(Near(out[0], V3(-0.8f, 0, 0)));
  EXPECT_TRUE(Near(out[1], V3(0.8f, 0, 0)));
}

TEST(MeshClipping, PrismOfMoreThan128CornersIsRefused) {
  std::vector<V3> circle;
  for (u32 i = 0; i < kMaxPrismCorners + 1; ++i) {
    const float a = 6.2831853f * float(i) / float(kMaxPrismCorners + 1);
    circle.push_back(V3(std::cos(a), std::sin(a), 0));
  }
  const V3 tri[3] = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0, 0.1f, 0}};
  V3 out[6];
  EXPECT_EQ(ClipPolygonToPrism(tri, 3, circle.data(), kMaxPrismCorners + 1, kUp, out), 0u);
  EXPECT_EQ(ClipSegmentToPrism(tri[0], tri[1], circle.data(), kMaxPrismCorners + 1, kUp, out), 0u);
  // The largest prism still clips.
  EXPECT_EQ(ClipPolygonToPrism(tri, 3, circle.data(), kMaxPrismCorners, kUp, out), 3u);
}

// ---- capsule

struct CapsuleOnFloor : ::testing::Test {
  TMesh mFloor{FloorDoc(10)};
  void SetUp() override { ASSERT_TRUE(mFloor.mOk); }
};

TEST_F(CapsuleOnFloor, WitnessesAndContactsByFeature) {
  const phy::CTriMesh_Descriptor& mesh = mFloor.mMesh;
  const V3 nearCorner = V3(10.3f, -10.4f, 0.1f) - V3(10, -10, 0);
  const struct {
    V3 centre, axis;
    float radius, height;
    u32 shapeFeature, triangleFeature;
    float depth;
    std::vector<TContactPoint> contacts;
    const char* what;
  } cases[] = {
      {{0, 0, 0.3f}, {1, 0, 0}, 0.5f, 2.0f, kCapsuleEnd0, FaceFeatureId(0), 0.2f,
       {{{-1, 0, -0.2f}, {-1, 0, 0}, kUp, 0.2f}, {{1, 0, -0.2f}, {1, 0, 0}, kUp, 0.2f}}, "lying on the face"},
      {{0, 0, 1.2f}, {0, 0, 1}, 0.5f, 2.0f, kCapsuleEnd0, FaceFeatureId(0), 0.3f,
       {{{0, 0, -0.3f}, {0, 0, 0}, kUp, 0.3f}}, "standing on the face"},
      {{0, 0, 1.2f}, {0, 0, -1}, 0.5f, 2.0f, kCapsuleEnd1, FaceFeatureId(0), 0.3f,
       {{{0, 0, -0.3f}, {0, 0, 0}, kUp, 0.3f}}, "standing on the face, axis reversed"},
      {{10.3f, -10.4f, 1.1f}, {0, 0, 1}, 0.6f, 2.0f, kCapsuleEnd0, VertexFeatureId(1), 0.6f - Length(nearCorner),
       {{V3(10.3f, -10.4f, 0.1f) - Normalized(nearCorner) * 0.6f, {10, -10, 0}, Normalized(nearCorner),
         0.6f - Length(nearCorner)}},
       "beside a corner"},
      // Parallel to the edge: the closest points are taken at the segment's start.
      {{0, -10.3f, 0.2f}, {1, 0, 0}, 0.5f, 2.0f, kCapsuleEnd0, EdgeFeatureId(0, 0), 0.5f - std::sqrt(0.13f),
       {{V3(-1, -10.3f, 0.2f) - Normalized(V3(0, -0.3f, 0.2f)) * 0.5f, {-1, -10, 0}, Normalized(V3(0, -0.3f, 0.2f)),
         0.5f - std::sqrt(0.13f)}},
       "along an edge, beside it"},

  };
  for (const auto& c : cases) {
    TContactWitness w;
    ASSERT_TRUE(OverlapCapsuleVsTriangle(c.centre, c.axis, c.radius, c.height, mesh, 0, w)) << c.what;
    EXPECT_EQ(w.mResult, TContactWitness::kRoundShape) << c.what;
    EXPECT_EQ(w.mShapeFeature, c.shapeFeature) << c.what;
    EXPECT_EQ(w.mTriangleFeature, c.triangleFeature) << c.what;
    EXPECT_NEAR(w.mDepth, c.depth, 1e-5f) << c.what;
    TContactManifold m;
    ContactCapsuleVsTriangle(c.centre, c.axis, c.radius, c.height, mesh, w, m);
    ASSERT_EQ(m.mCount, c.contacts.size()) << c.what;
    for (u32 i = 0; i < m.mCount; ++i) {
      EXPECT_TRUE(Near(m.mPoints[i].mPointA, c.contacts[i].mPointA)) << c.what << " " << i;
      EXPECT_TRUE(Near(m.mPoints[i].mPointB, c.contacts[i].mPointB)) << c.what << " " << i;
      EXPECT_TRUE(Near(m.mPoints[i].mNormal, c.contacts[i].mNormal)) << c.what << " " << i;
      EXPECT_NEAR(m.mPoints[i].mDepth, c.contacts[i].mDepth, 1e-5f) << c.what << " " << i;
    }
    m.RecomputeAvg();
    EXPECT_TRUE(ContactsConsistent(m)) << c.what;
  }

  const struct {
    V3 centre, axis;
    float radius, height;
    const char* what;
  } misses[] = {
      {{0, 0, 0.6f}, {1, 0, 0}, 0.5f, 2.0f, "above the face"},
      {{0, -10.6f, 0.1f}, {1, 0, 0}, 0.5f, 2.0f, "beside the edge"},
      {{13, 0, 0}, {1, 0, 0}, 0.5f, 2.0f, "in the plane, beyond the corners"},
  };
  for (const auto& c : misses) {
    TContactWitness w;
    EXPECT_FALSE(OverlapCapsuleVsTriangle(c.centre, c.axis, c.radius, c.height, mesh, 0, w)) << c.what;
  }
}

TEST_F(CapsuleOnFloor, SegmentPiercingFromBehindIsFound) {
  TContactWitness w;
  ASSERT_TRUE(OverlapCapsuleVsTriangle(V3(0, 0, -0.5f), kUp, 0.2f, 2.0f, mFloor.mMesh, 0, w));
  EXPECT_EQ(w.mTriangleFeature, FaceFeatureId(0));
  EXPECT_NEAR(w.mDepth, 1.7f, 1e-5f);
  TContactManifold m;
  ContactCapsuleVsTriangle(V3(0, 0, -0.5f), kUp, 0.2f, 2.0f, mFloor.mMesh, w, m);
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, kUp));
  EXPECT_NEAR(m.mPoints[0].mDepth, 1.7f, 1e-5f);
}

TEST_F(CapsuleOnFloor, ClippedToTheFaceAndNeverPastTheManifold) {
  // Lying across the slanted edge x = -10 + (y + 10) / 2: clipped where it leaves the triangle.
  TContactManifold m;
  ContactCapsuleVsTriangle(V3(-9.75f, -9.5f, 0.3f), V3(1, 0, 0), 0.5f, 2.0f, mFloor.mMesh, FaceWitness(0), m);
  ASSERT_EQ(m.mCount, 2u);
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(-9.75f, -9.5f, 0)));
  EXPECT_TRUE(Near(m.mPoints[1].mPointB, V3(-8.75f, -9.5f, 0)));

  // Tilted over the edge y = -10 with its lower end past it: the contact is the deepest point over
  // the triangle, where the segment crosses above the edge, not the end under the plane's extension.
  m.mCount = 0;
  const V3 end0(0, -10.5f, 0.1f), end1(0, -9, 0.5f);
  ContactCapsuleVsTriangle((end0 + end1) * 0.5f, Normalized(end1 - end0), 0.3f, Length(end1 - end0), mFloor.mMesh,
                           FaceWitness(0), m);
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(0, -10, 0)));
  EXPECT_NEAR(m.mPoints[0].mDepth, 0.3f - (0.1f + 0.4f / 3.0f), 1e-5f);

  // Room for one: the second of the two is dropped.
  Fill(m, TContactManifold::kMaxContacts - 1);
  ContactCapsuleVsTriangle(V3(0, 0, 0.3f), V3(1, 0, 0), 0.5f, 2.0f, mFloor.mMesh, FaceWitness(0), m);
  EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
  ContactCapsuleVsTriangle(V3(0, 0, 0.3f), V3(1, 0, 0), 0.5f, 2.0f, mFloor.mMesh, FaceWitness(0), m);
  EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
}

TEST_F(CapsuleOnFloor, AxisThroughAVertexOrEdgeTakesTheTriangleNormal) {
  TContactWitness vertex;
  vertex.mResult = TContactWitness::kRoundShape;
  vertex.mShapeFeature = 0;
  vertex.mTriangleFeature = VertexFeatureId(1);
  vertex.mTriangle = 0;
  TContactWitness edge = vertex;
  edge.mTriangleFeature = EdgeFeatureId(0, 0);
  const struct {
    V3 centre;
    TContactWitness w;
    V3 onMesh;
  } cases[] = {{{10, -10, 0.5f}, vertex, {10, -10, 0}}, {{0, -10, 0.5f}, edge, {0, -10, 0}}};
  for (const auto& c : cases) {
    TContactManifold m;
    ContactCapsuleVsTriangle(c.centre, kUp, 0.3f, 2.0f, mFloor.mMesh, c.w, m);
    ASSERT_EQ(m.mCount, 1u);
    EXPECT_TRUE(Near(m.mPoints[0].mNormal, kUp));
    EXPECT_NEAR(m.mPoints[0].mDepth, 0.3f, 1e-6f);
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, c.onMesh));
    EXPECT_TRUE(Near(m.mPoints[0].mPointA, c.onMesh - kUp * 0.3f));
  }
}

// ---- box

struct BoxOnMeshes : ::testing::Test {
  TMesh mFloor{FloorDoc(100)};
  TMesh mRoof{RoofDoc()};
  void SetUp() override {
    ASSERT_TRUE(mFloor.mOk);
    ASSERT_TRUE(mRoof.mOk);
  }
};

TEST_F(BoxOnMeshes, RestingFlatGivesTheTriangleFaceAndItsFourCorners) {
  const V3 h(0.5f, 0.5f, 0.5f);
  const GMat3x4<float> frame = Translated(V3(0, 0, 0.45f));
  TContactWitness w;
  ASSERT_TRUE(OverlapBoxVsTriangle(frame, h, mFloor.mMesh, 0, w));
  // The box face and the triangle face tie: the triangle's wins.
  EXPECT_EQ(w.mResult, TContactWitness::kConvexShape);
  EXPECT_EQ(w.mShapeFeature, box::kNoFeature);
  EXPECT_EQ(w.mTriangleFeature, FaceFeatureId(0));
  EXPECT_EQ(w.mTriangle, 0u);
  EXPECT_NEAR(w.mDepth, 0.05f, 1e-6f);
  TContactManifold m;
  ContactBoxVsTriangle(frame, h, mFloor.mMesh, w, m);
  ASSERT_EQ(m.mCount, 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(m.mPoints[i].mNormal, kUp));
    EXPECT_NEAR(m.mPoints[i].mDepth, 0.05f, 1e-6f);
    EXPECT_NEAR(m.mPoints[i].mPointA.z, -0.05f, 1e-6f);
    EXPECT_NEAR(std::fabs(m.mPoints[i].mPointA.x), 0.5f, 1e-6f);
  }
  m.RecomputeAvg();
  EXPECT_TRUE(ContactsConsistent(m));

  // The bottom face as witness on a triangle covering it: the face's corners inside the prism.
  TContactManifold faceOnly;
  ContactBoxVsTriangle(frame, h, mFloor.mMesh, FaceWitness(0, box::FaceId(5)), faceOnly);
  ASSERT_EQ(faceOnly.mCount, 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(faceOnly.mPoints[i].mNormal, kUp));
    EXPECT_NEAR(faceOnly.mPoints[i].mDepth, 0.05f, 1e-6f);
  }

  // No axis of the box lets it sit just under the triangle.
  EXPECT_FALSE(OverlapBoxVsTriangle(Translated(V3(0, 0, -0.5005f)), h, mFloor.mMesh, 0, w));
  EXPECT_EQ(w.mResult, TContactWitness::kNone);
  EXPECT_FALSE(OverlapBoxVsTriangle(Translated(V3(0, 0, 0.51f)), h, mFloor.mMesh, 0, w));
}

TEST_F(BoxOnMeshes, TiltedBoxUsesItsEdgeUntilItsFaceLiesNearlyFlat) {
  // Tilted about x, the box's lowest edge runs along x in the plane: f = -cos(angle), e = 0. A long
  // box keeps every face corner within 1 % of its largest half size of the deepest, so the face
  // gives four points where the edge gives two.
  const V3 h(20, 0.5f, 0.5f);
  const struct {
    float f;
    u32 count;
  } cases[] = {{-0.9f, 2}, {-0.99f, 4}};
  for (const auto& c : cases) {
    const float angle = std::acos(-c.f);
    GMat3x4<float> frame = RotationX(angle, V3());
    const V3 lowest = TransformPoint(frame, box::Corner(2, h));
    frame.SetTranslation(V3(0, 0, -0.2f - lowest.z));
    TContactManifold m;
    ContactBoxVsTriangle(frame, h, mFloor.mMesh, FaceWitness(0), m);
    ASSERT_EQ(m.mCount, c.count) << c.f;
    for (u32 i = 0; i < m.mCount; ++i) {
      EXPECT_TRUE(Near(m.mPoints[i].mNormal, kUp));
      EXPECT_NEAR(m.mPoints[i].mDepth, -m.mPoints[i].mPointA.z, 1e-5f);
    }
    EXPECT_NEAR(m.mPoints[0].mDepth, 0.2f, 1e-5f) << c.f;
  }
}

TEST_F(BoxOnMeshes, EdgeAcrossARidgeGivesOneEdgeContact) {
  // Turned 45 degrees about y, the box's lowest edge runs along y across the ridge, 0.05 deep.
  const V3 h(0.5f, 0.5f, 0.5f);
  const GMat3x4<float> frame = RotationY(0.78539816f, V3(0, 0, 0.5f * std::sqrt(2.0f) - 0.05f));
  for (u32 triangle : {1u, 2u}) {
    TContactWitness w;
    ASSERT_TRUE(OverlapBoxVsTriangle(frame, h, mRoof.mMesh, triangle, w));
    EXPECT_EQ(w.mShapeFeature >> 16, 6u);  // the edge (3, 2): corners (+, +, -) and (+, -, -)
    EXPECT_EQ(w.mShapeFeature & 0xFFFFu, 0u);
    EXPECT_EQ(w.mTriangleFeature, EdgeFeatureId(triangle == 1 ? 2u : 0u, triangle));
    EXPECT_NEAR(w.mDepth, 0.05f, 1e-5f);
    TContactManifold m;
    ContactBoxVsTriangle(frame, h, mRoof.mMesh, w, m);
    ASSERT_EQ(m.mCount, 1u);
    EXPECT_TRUE(Near(m.mPoints[0].mNormal, kUp, 1e-4f));
    EXPECT_NEAR(m.mPoints[0].mDepth, 0.05f, 1e-5f);
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(0, 0, 0), 1e-5f));
  }
}

TEST_F(BoxOnMeshes, ABoxFaceNamesOnlyConvexMeshFeatures) {
  // One corner of the triangle pokes 0.05 into the box's -x face: that face is named only when the
  // corner's vertex is convex; otherwise the triangle's face wins.
  const V3 h(0.5f, 0.5f, 0.5f);
  TMeshDoc doc;
  doc.positions = {{-0.45f, 0, 0}, {-3, 1, 0}, {-3, -1, 0}};
  doc.triangles = {{0, 1, 2}};
  const GMat3x4<float> frame = Translated(V3(0, 0, 0.3f));
  for (int flag : {1, 0, 2}) {
    doc.vertexFlags = {flag, -1, -1};
    TMesh mesh(doc);
    ASSERT_TRUE(mesh.mOk);
    TContactWitness w;
    ASSERT_TRUE(OverlapBoxVsTriangle(frame, h, mesh.mMesh, 0, w));
    if (flag == 1) {
      EXPECT_EQ(w.mShapeFeature, box::FaceId(3));
      EXPECT_EQ(w.mTriangleFeature, VertexFeatureId(0));
      EXPECT_NEAR(w.mDepth, 0.05f, 1e-6f);
    } else {
      EXPECT_EQ(w.mShapeFeature, box::kNoFeature) << flag;
      EXPECT_EQ(w.mTriangleFeature, FaceFeatureId(0)) << flag;
      EXPECT_NEAR(w.mDepth, 0.2f, 1e-6f);
    }
  }
}

TEST_F(BoxOnMeshes, ContactsStopAtTheManifoldsCapacity) {
  const V3 h(0.5f, 0.5f, 0.5f);
  const GMat3x4<float> frame = Translated(V3(0, 0, 0.45f));
  for (const TContactWitness& w : {FaceWitness(0), FaceWitness(0, box::FaceId(5))}) {
    TContactManifold m;
    Fill(m, TContactManifold::kMaxContacts - 2);
    ContactBoxVsTriangle(frame, h, mFloor.mMesh, w, m);
    EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
    ContactBoxVsTriangle(frame, h, mFloor.mMesh, w, m);
    EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
  }
}

TEST_F(BoxOnMeshes, BoxEdgeThroughATriangleEdgeTakesTheTriangleNormal) {
  // The witness's two edges meet: the closest points coincide and leave no direction.
  const V3 h(0.5f, 0.5f, 0.5f);
  const GMat3x4<float> frame = RotationY(0.78539816f, V3(0, 0, 0.5f * std::sqrt(2.0f)));
  TContactWitness w;
  w.mResult = TContactWitness::kConvexShape;
  w.mShapeFeature = box::EdgeId(6);
  w.mTriangleFeature = EdgeFeatureId(2, 1);
  w.mTriangle = 1;
  TContactManifold m;
  ContactBoxVsTriangle(frame, h, mRoof.mMesh, w, m);
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, mRoof.mMesh.GetTriangle(1).mNormal));
  EXPECT_NEAR(Length(m.mPoints[0].mNormal), 1.0f, 1e-6f);
}

// ---- convex mesh

struct HullOnMeshes : BoxOnMeshes {
  TMesh mHull{meshtest::BoxDoc(V3(0.5f, 0.5f, 0.5f))};
  void SetUp() override {
    BoxOnMeshes::SetUp();
    ASSERT_TRUE(mHull.mOk);
  }
};

TEST_F(HullOnMeshes, RestingFlatGivesOneBottomTriangle) {
  const GMat3x4<float> frame = Translated(V3(0, 0, 0.45f));
  TContactWitness w;
  ASSERT_TRUE(OverlapConvexTriMeshVsTriangle(frame, mHull.mMesh, mFloor.mMesh, 0, w));
  EXPECT_EQ(w.mShapeFeature, 0xFFFFFFFFu);
  EXPECT_EQ(w.mTriangleFeature, FaceFeatureId(0));
  EXPECT_NEAR(w.mDepth, 0.05f, 1e-6f);
  TContactManifold m;
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, mFloor.mMesh, w, m);
  ASSERT_EQ(m.mCount, 3u);
  // The first triangle around the deepest vertex (0, at -x -y -z): vertices 0, 2 and 3.
  const V3 expected[3] = {{-0.5f, -0.5f, -0.05f}, {-0.5f, 0.5f, -0.05f}, {0.5f, 0.5f, -0.05f}};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_TRUE(Near(m.mPoints[i].mPointA, expected[i]));
    EXPECT_TRUE(Near(m.mPoints[i].mNormal, kUp));
    EXPECT_NEAR(m.mPoints[i].mDepth, 0.05f, 1e-6f);
  }

  EXPECT_FALSE(OverlapConvexTriMeshVsTriangle(Translated(V3(0, 0, 0.51f)), mHull.mMesh, mFloor.mMesh, 0, w));
  // Far behind the triangle: beyond twice the hull's outer radius under its top faces.
  EXPECT_FALSE(OverlapConvexTriMeshVsTriangle(Translated(V3(0, 0, -3)), mHull.mMesh, mFloor.mMesh, 0, w));
}

TEST_F(HullOnMeshes, SmallTriangleUnderTheHullAddsPointsAlongItsEdges) {
  TMeshDoc doc;
  doc.positions = {{-0.15f, -0.2f, 0}, {0.25f, -0.2f, 0}, {0.05f, 0.2f, 0}};
  doc.triangles = {{0, 1, 2}};
  TMesh small(doc);
  ASSERT_TRUE(small.mOk);
  const GMat3x4<float> frame = Translated(V3(0, 0, 0.45f));
  TContactWitness w;
  ASSERT_TRUE(OverlapConvexTriMeshVsTriangle(frame, mHull.mMesh, small.mMesh, 0, w));
  ASSERT_EQ(w.mTriangleFeature, FaceFeatureId(0));
  TContactManifold m;
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, small.mMesh, w, m);
  // The bottom triangle's diagonal crosses the small triangle (two points); each of the small
  // triangle's edges lies wholly inside the hull and adds a point a tenth along it.
  ASSERT_EQ(m.mCount, 5u);
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_TRUE(Near(m.mPoints[i].mNormal, kUp));
    EXPECT_NEAR(m.mPoints[i].mDepth, 0.05f, 1e-5f);
  }
  for (u32 k = 0; k < 3; ++k) {
    const V3 q = doc.positions[k] + (doc.positions[(k + 1) % 3] - doc.positions[k]) * 0.1f;
    EXPECT_TRUE(Near(m.mPoints[2 + k].mPointB, q, 1e-5f)) << k;
  }
  m.RecomputeAvg();
  EXPECT_TRUE(ContactsConsistent(m));
}

TEST_F(HullOnMeshes, EdgeAcrossARidgeGivesOneEdgeContact) {
  const GMat3x4<float> frame = RotationY(0.78539816f, V3(0, 0, 0.5f * std::sqrt(2.0f) - 0.05f));
  TContactWitness w;
  ASSERT_TRUE(OverlapConvexTriMeshVsTriangle(frame, mHull.mMesh, mRoof.mMesh, 1, w));
  EXPECT_FALSE(w.mShapeFeature >= 0xFFFF0000u);
  EXPECT_EQ(w.mTriangleFeature, EdgeFeatureId(2, 1));
  EXPECT_NEAR(w.mDepth, 0.05f, 1e-5f);
  TContactManifold m;
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, mRoof.mMesh, w, m);
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, kUp, 1e-4f));
  EXPECT_NEAR(m.mPoints[0].mDepth, 0.05f, 1e-5f);
}

TEST_F(HullOnMeshes, HullFaceOnATriangleAndTheCapacity) {
  // The hull's bottom triangle 0 named as witness against a floor covering it.
  const GMat3x4<float> frame = Translated(V3(0, 0, 0.45f));
  TContactManifold m;
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, mFloor.mMesh, FaceWitness(0, FaceFeatureId(0)), m);
  ASSERT_EQ(m.mCount, 3u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_TRUE(Near(m.mPoints[i].mNormal, kUp));
    EXPECT_NEAR(m.mPoints[i].mDepth, 0.05f, 1e-6f);
  }
  Fill(m, TContactManifold::kMaxContacts - 1);
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, mFloor.mMesh, FaceWitness(0), m);
  EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
  // A witness naming features the meshes do not have gives nothing.
  TContactManifold none;
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, mFloor.mMesh, FaceWitness(7, FaceFeatureId(40)), none);
  ContactConvexTriMeshVsTriangle(frame, mHull.mMesh, mFloor.mMesh, FaceWitness(9), none);
  EXPECT_EQ(none.mCount, 0u);
}

// ---- spheres against candidate lists

struct SphereOnGrid : ::testing::Test {
  TMesh mGrid{meshtest::GridDoc(2, 1.0f)};
  std::vector<u16> mAll;
  void SetUp() override {
    ASSERT_TRUE(mGrid.mOk);
    for (u32 t = 0; t < mGrid.mMesh.mNumFaces; ++t) mAll.push_back(u16(t));
  }
  s32 Contact(const phy::CTriMesh_Descriptor& mesh, V3 c, float r, TContactManifold& m, const std::vector<u16>& l) {
    return ContactSphereVsTriangles(c, r, mesh, l.data(), u32(l.size()), m);
  }
};

TEST_F(SphereOnGrid, OneContactWhereverTheSphereRests) {
  const struct {
    V3 centre;
    float radius;
    const char* what;
  } cases[] = {
      {{0, 0, 0.3f}, 0.5f, "on a fan's vertex"},
      {{0.5f, 0, 0.3f}, 0.4f, "across an edge between two coplanar faces"},
      {{0.7f, 0.3f, 0.2f}, 0.25f, "inside one face"},
  };
  for (const auto& c : cases) {
    TContactManifold m;
    ASSERT_EQ(Contact(mGrid.mMesh, c.centre, c.radius, m, mAll), 1) << c.what;
    ASSERT_EQ(m.mCount, 1u) << c.what;
    EXPECT_TRUE(Near(m.mNormal, kUp)) << c.what;
    EXPECT_NEAR(m.mDepth, c.radius - c.centre.z, 1e-6f) << c.what;
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(c.centre.x, c.centre.y, 0))) << c.what;
    EXPECT_TRUE(ContactsConsistent(m)) << c.what;
  }
  TContactManifold m;
  EXPECT_EQ(Contact(mGrid.mMesh, V3(0.5f, 0.5f, 0.6f), 0.5f, m, mAll), 0);
  EXPECT_EQ(m.mCount, 0u);
  // A convex (border) corner stands for its faces and makes no contact of its own.
  EXPECT_EQ(Contact(mGrid.mMesh, V3(-2, -2, 0.3f), 0.5f, m, mAll), 0);
}

TEST_F(SphereOnGrid, OpposedFacesEmptyTheManifold) {
  TMeshDoc doc;
  doc.positions = {{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, {-5, -5, 1}, {0, 5, 1}, {5, -5, 1}};
  doc.triangles = {{0, 1, 2}, {3, 4, 5}};
  TMesh wedge(doc);
  ASSERT_TRUE(wedge.mOk);
  TContactManifold m;
  EXPECT_EQ(Contact(wedge.mMesh, V3(0, 0, 0.5f), 0.6f, m, {0, 1}), 1);
  EXPECT_EQ(m.mCount, 0u);
  EXPECT_EQ(m.mDepth, 0.0f);
}

TEST_F(SphereOnGrid, ADenseStackFillsTheManifoldAndNoMore) {
  TMeshDoc doc;
  std::vector<u16> all;
  for (u16 i = 0; i < 40; ++i) {
    const float z = -0.01f * float(i);
    doc.positions.insert(doc.positions.end(), {{-10, -10, z}, {10, -10, z}, {0, 10, z}});
    doc.triangles.push_back({u16(3 * i), u16(3 * i + 1), u16(3 * i + 2)});
    all.push_back(i);
  }
  TMesh stack(doc);
  ASSERT_TRUE(stack.mOk);
  TContactManifold m;
  ASSERT_EQ(Contact(stack.mMesh, V3(0, 0, 0.3f), 1.0f, m, all), 1);
  EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
  EXPECT_TRUE(ContactsConsistent(m));
}

TEST_F(SphereOnGrid, NeighboursThatNeverLeadBackEndTheWalks) {
  // Links out of the grid's centre fan that the next triangle does not return.
  TMeshDoc doc = meshtest::GridDoc(2, 1.0f);
  const u32 n = u32(doc.triangles.size());
  for (u32 t = 0; t < n; ++t) doc.neighbours.push_back({1, 2, t % 2 ? u16(1) : u16(2)});
  TMesh broken(doc);
  ASSERT_TRUE(broken.mOk);
  u32 visits = 0;
  const auto count = [&](u32, const phy::TMeshTriangle&, u32) { ++visits; };
  EXPECT_EQ(WalkVertexFan(broken.mMesh, 12, 13, false, count), EFanEnd::kBroken);
  EXPECT_EQ(visits, 1u);
  TContactManifold m;
  Contact(broken.mMesh, V3(0, 0, 0.3f), 0.5f, m, mAll);
  EXPECT_LE(m.mCount, TContactManifold::kMaxContacts);

  // Links that hold at every step but circle among triangles 1 to 3 without coming back to the
  // fan's first triangle 0 (degenerate triangles whose every corner is the vertex); triangle 4 puts
  // the vertex in reach of a sphere.
  TMeshDoc loop;
  loop.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  loop.triangles = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 2}};
  loop.neighbours = {{1, 1, 1}, {2, 0, 2}, {1, 3, 3}, {2, 2, 2}, {0xFFFF, 0xFFFF, 0xFFFF}};
  TMesh circling(loop);
  ASSERT_TRUE(circling.mOk);
  visits = 0;
  EXPECT_EQ(WalkVertexFan(circling.mMesh, 0, 0, false, count), EFanEnd::kBroken);
  EXPECT_EQ(visits, 5u);
  const std::vector<u16> all = {0, 1, 2, 3, 4};
  Contact(circling.mMesh, V3(0.2f, 0.2f, 0.1f), 0.5f, m, all);
  EXPECT_LE(m.mCount, TContactManifold::kMaxContacts);
  // The same mesh as a convex mesh: its incident feature walks the fan of vertex 0.
  TMesh floor(FloorDoc(10));
  const V3 corners[3] = {floor.mMesh.GetVertexPosition(0), floor.mMesh.GetVertexPosition(1),
                         floor.mMesh.GetVertexPosition(2)};
  m.mCount = 0;
  ClipIncidentTriMeshFeature(Translated(V3(0, 0, -0.01f)), circling.mMesh, corners, 3, kUp, 0.0f, m);
  EXPECT_LE(m.mCount, TContactManifold::kMaxContacts);
}

TEST_F(SphereOnGrid, TheGroundProjectsParticlesOutOfItsTriangles) {
  phy::TShapeGroundTriMesh ground;
  ground.mMesh = &mGrid.mMesh;
  ground.UpdateDerived();
  const V3 points[3] = {{0.3f, -0.6f, 0.1f}, {1, 1, 0.2f}, {0.5f, 0.5f, 2}};
  const float radius = 0.25f;
  TProjectionData out[3];
  ASSERT_TRUE(ground.ProjectPoints(GMat3x4<float>::Identity(), 3, points, true, &radius, out));
  EXPECT_EQ(out[0].mCount, 1u);
  EXPECT_TRUE(Near(out[0].mDisplacement, V3(0, 0, 0.15f)));
  EXPECT_EQ(out[1].mCount, 1u);
  EXPECT_TRUE(Near(out[1].mDisplacement, V3(0, 0, 0.05f)));
  EXPECT_EQ(out[2].mCount, 0u);
}

// ---- the shapes' operations

TEST_F(HullOnMeshes, ShapesAnswerTheirTriangleOperations) {
  phy::TShapeBox box(V3(0.5f, 0.5f, 0.5f));
  phy::TShapeCapsule capsule;
  capsule.mRadius = 0.5f;
  capsule.mLength = 2.0f;
  capsule.UpdateDerived();
  phy::TShapeConvexTriMesh hull;
  hull.mMesh = &mHull.mMesh;
  hull.UpdateDerived();
  const GMat3x4<float> resting = Translated(V3(0, 0, 0.45f));
  const struct {
    const phy::IShape* shape;
    GMat3x4<float> frame;
    u32 contacts;
  } cases[] = {{&box, resting, 4}, {&hull, resting, 3}, {&capsule, Translated(V3(0, 0, 0.3f)), 2}};
  for (const auto& c : cases) {
    TContactWitness w;
    ASSERT_TRUE(c.shape->TestTriangle(c.frame, &mFloor.mMesh, 0, w)) << c.shape->GetKind();
    TContactManifold m;
    c.shape->CollideTriangle(c.frame, &mFloor.mMesh, w, &m, nullptr);
    EXPECT_EQ(m.mCount, c.contacts) << c.shape->GetKind();
    EXPECT_FALSE(c.shape->TestTriangle(c.frame, &mFloor.mMesh, 1, w)) << c.shape->GetKind();
    EXPECT_FALSE(c.shape->TestTriangle(c.frame, nullptr, 0, w)) << c.shape->GetKind();
  }
}

// ---- seeded random placements against exact answers

using D3 = GVec3<double>;
D3 ToD(const V3& v) { return D3(v.x, v.y, v.z); }
double DotD(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 SubD(const D3& a, const D3& b) { return D3(a.x - b.x, a.y - b.y, a.z - b.z); }
D3 MadD(const D3& a, const D3& b, double s) { return D3(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s); }
D3 CrossD(const D3& a, const D3& b) {
  return D3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double LenD(const D3& a) { return std::sqrt(DotD(a, a)); }

double PointSegmentD(const D3& p, const D3& a, const D3& b) {
  const D3 ab = SubD(b, a);
  const double len2 = DotD(ab, ab);
  double t = len2 > 0 ? DotD(SubD(p, a), ab) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return LenD(SubD(p, MadD(a, ab, t)));
}

double PointTriangleD(const D3& p, const D3 t[3]) {
  const D3 n = CrossD(SubD(t[1], t[0]), SubD(t[2], t[0]));
  bool inside = true;
  for (u32 k = 0; k < 3; ++k)
    inside &= DotD(CrossD(SubD(t[(k + 1) % 3], t[k]), SubD(p, t[k])), n) >= 0;
  if (inside) return std::fabs(DotD(SubD(p, t[0]), n)) / LenD(n);
  double best = 1e30;
  for (u32 k = 0; k < 3; ++k) best = std::fmin(best, PointSegmentD(p, t[k], t[(k + 1) % 3]));
  return best;
}

// Segments by dense parameter search refined: accurate to far below the tolerances used here.
double SegmentSegmentD(const D3& a0, const D3& a1, const D3& b0, const D3& b1) {
  const D3 d1 = SubD(a1, a0), d2 = SubD(b1, b0), r = SubD(a0, b0);
  const double a = DotD(d1, d1), e = DotD(d2, d2), f = DotD(d2, r), c = DotD(d1, r), b = DotD(d1, d2);
  const double denom = a * e - b * b;
  double s = denom > 1e-15 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
  double t = e > 0 ? (b * s + f) / e : 0.0;
  if (t < 0) {
    t = 0;
    s = a > 0 ? std::clamp(-c / a, 0.0, 1.0) : 0.0;
  } else if (t > 1) {
    t = 1;
    s = a > 0 ? std::clamp((b - c) / a, 0.0, 1.0) : 0.0;
  }
  return LenD(SubD(MadD(a0, d1, s), MadD(b0, d2, t)));
}

double SegmentTriangleD(const D3& p0, const D3& p1, const D3 t[3]) {
  const D3 n = CrossD(SubD(t[1], t[0]), SubD(t[2], t[0]));
  const double s0 = DotD(SubD(p0, t[0]), n), s1 = DotD(SubD(p1, t[0]), n);
  if ((s0 <= 0 && s1 >= 0) || (s0 >= 0 && s1 <= 0)) {
    if (s0 != s1) {
      const D3 x = MadD(p0, SubD(p1, p0), s0 / (s0 - s1));
      if (PointTriangleD(x, t) < 1e-12) return 0;
    }
  }
  double best = std::fmin(PointTriangleD(p0, t), PointTriangleD(p1, t));
  for (u32 k = 0; k < 3; ++k) best = std::fmin(best, SegmentSegmentD(p0, p1, t[k], t[(k + 1) % 3]));
  return best;
}

V3 RandomUnit(std::mt19937& rng) {
  std::normal_distribution<float> g;
  V3 v(g(rng), g(rng), g(rng));
  return v * (1.0f / Length(v));
}

TEST(MeshContactsAgainstExact, CapsulesAgainstRandomTriangles) {
  std::mt19937 rng(5501);
  std::uniform_real_distribution<float> u(-1, 1), radius(0.05f, 0.5f), height(0, 1.5f);
  // One mesh of separate random triangles, each tested on its own.
  TMeshDoc doc;
  while (doc.triangles.size() < 3000) {
    const V3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng)), c(u(rng), u(rng), u(rng));
    if (Length(Cross(b - a, c - a)) < 0.05f) continue;
    const u16 first = u16(doc.positions.size());
    doc.positions.insert(doc.positions.end(), {a, b, c});
    doc.triangles.push_back({first, u16(first + 1), u16(first + 2)});
    // Separate triangles: open borders, every edge and corner convex.
    doc.neighbours.push_back({TMeshDoc::kNone, TMeshDoc::kNone, TMeshDoc::kNone});
    doc.edgeFlags.push_back(0x49);
    doc.vertexFlags.insert(doc.vertexFlags.end(), {1, 1, 1});
  }
  TMesh mesh(doc);
  ASSERT_TRUE(mesh.mOk);
  u32 hits = 0, checked = 0;
  for (u32 i = 0; i < doc.triangles.size(); ++i) {
    const V3 centre(u(rng), u(rng), u(rng)), axis = RandomUnit(rng);
    const float r = radius(rng), h = height(rng);
    const D3 tri[3] = {ToD(doc.positions[3 * i]), ToD(doc.positions[3 * i + 1]), ToD(doc.positions[3 * i + 2])};
    const double exact = SegmentTriangleD(ToD(centre - axis * (0.5f * h)), ToD(centre + axis * (0.5f * h)), tri);
    if (std::fabs(exact - r) < 1e-4) continue;
    ++checked;
    TContactWitness w;
    const bool hit = OverlapCapsuleVsTriangle(centre, axis, r, h, mesh.mMesh, i, w);
    ASSERT_EQ(hit, exact < r) << i << " exact distance " << exact << " radius " << r;
    if (!hit) continue;
    ++hits;
    if (w.mTriangleFeature < 0xFFFF0000u) {
      EXPECT_NEAR(w.mDepth, r - exact, 2e-4) << i;
    }
    TContactManifold m;
    ContactCapsuleVsTriangle(centre, axis, r, h, mesh.mMesh, w, m);
    ASSERT_GE(m.mCount, 1u) << i;
    for (u32 k = 0; k < m.mCount; ++k) {
      EXPECT_NEAR(Length(m.mPoints[k].mNormal), 1.0f, 1e-4f) << i;
      EXPECT_TRUE(Near(m.mPoints[k].mPointB, m.mPoints[k].mPointA + m.mPoints[k].mNormal * m.mPoints[k].mDepth,
                       1e-4f))
          << i;
      // The point on the mesh lies on the triangle.
      EXPECT_LT(PointTriangleD(ToD(m.mPoints[k].mPointB), tri), 1e-4) << i;
    }
  }
  EXPECT_GT(hits, 200u);
  EXPECT_GT(checked, 2500u);
}

TEST(MeshContactsAgainstExact, BoxesAndHullsOnAFloor) {
  TMesh floor(FloorDoc(100));
  TMesh hull(meshtest::BoxDoc(V3(0.5f, 0.5f, 0.5f)));
  ASSERT_TRUE(floor.mOk && hull.mOk);
  std::mt19937 rng(5502);
  std::uniform_real_distribution<float> u(-1, 1), half(0.2f, 1.0f), depth(0.0f, 0.3f);
  for (u32 i = 0; i < 500; ++i) {
    // A random rotation from a random unit quaternion.
    float q[4] = {u(rng), u(rng), u(rng), u(rng)};
    const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q) c /= ql;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    GMat3x4<float> frame = Frame(V3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)),
                                 V3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)),
                                 V3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)), V3());
    const bool isHull = i % 2 == 1;
    const V3 h = isHull ? V3(0.5f, 0.5f, 0.5f) : V3(half(rng), half(rng), half(rng));
    // The deepest corner in double precision, then the box lifted so it lies `d` under the floor.
    double lowest = 1e30;
    for (u32 k = 0; k < 8; ++k) {
      const V3 c = box::Corner(k, h);
      const D3 p = MadD(MadD(MadD(D3(), ToD(frame.Column(0)), c.x), ToD(frame.Column(1)), c.y), ToD(frame.Column(2)),
                        c.z);
      lowest = std::fmin(lowest, p.z);
    }
    const double d = depth(rng) + 0.001;
    frame.SetTranslation(V3(u(rng), u(rng), float(-lowest - d)));
    const double exact = -(double(frame.Translation().z) + lowest);

    TContactWitness wit;
    TContactManifold m;
    if (isHull) {
      ASSERT_TRUE(OverlapConvexTriMeshVsTriangle(frame, hull.mMesh, floor.mMesh, 0, wit)) << i;
      ContactConvexTriMeshVsTriangle(frame, hull.mMesh, floor.mMesh, wit, m);
    } else {
      ASSERT_TRUE(OverlapBoxVsTriangle(frame, h, floor.mMesh, 0, wit)) << i;
      ContactBoxVsTriangle(frame, h, floor.mMesh, wit, m);
    }
    EXPECT_NEAR(wit.mDepth, exact, 1e-4) << i;
    ASSERT_GE(m.mCount, 1u) << i;
    float deepest = 0.0f;
    for (u32 k = 0; k < m.mCount; ++k) {
      const TContactPoint& p = m.mPoints[k];
      EXPECT_TRUE(Near(p.mNormal, kUp, 1e-4f)) << i;
      EXPECT_LE(p.mDepth, exact + 1e-4) << i;
      EXPECT_NEAR(p.mPointB.z, 0.0f, 1e-4f) << i;
      deepest = std::fmax(deepest, p.mDepth);
    }
    EXPECT_NEAR(deepest, exact, 1e-4) << i;
  }
}

TEST(MeshContactsAgainstExact, SpheresOnAGrid) {
  TMesh grid(meshtest::GridDoc(4, 0.5f));
  ASSERT_TRUE(grid.mOk);
  std::vector<u16> all;
  for (u32 t = 0; t < grid.mMesh.mNumFaces; ++t) all.push_back(u16(t));
  std::mt19937 rng(5503);
  std::uniform_real_distribution<float> u(-1.2f, 1.2f), radius(0.05f, 0.6f), lift(0.0f, 1.0f);
  for (u32 i = 0; i < 2000; ++i) {
    const float r = radius(rng);
    const V3 c(u(rng), u(rng), lift(rng) * r * 0.99f);
    TContactManifold m;
    ASSERT_EQ(ContactSphereVsTriangles(c, r, grid.mMesh, all.data(), u32(all.size()), m), 1) << i;
    ASSERT_GE(m.mCount, 1u) << i;
    EXPECT_TRUE(Near(m.mNormal, kUp)) << i;
    EXPECT_NEAR(m.mDepth, double(r) - double(c.z), 1e-5) << i;
    EXPECT_TRUE(ContactsConsistent(m)) << i;
  }
}

}  // namespace
}  // namespace qoz::test
