// Procedural geometry: the vertex and index counts of every generator, bounds that contain what was
// built, the index patterns the generators promise, sizes refused before anything is written, and a
// rebuild through the stored loader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GalFixture.h"
#include "gal/CGeometry.h"
#include "gal/ProceduralGeometry.h"

namespace qoz::test {
namespace {

using gal::CGeometry;
namespace P = gal::Primitives;
namespace pg = gal::pg;
constexpr u32 kPos = gal::VertexFormat::kPosition;

class ProceduralGeometry : public GalDeviceTest {
 protected:
  static CGeometry::TRef Make() { return CGeometry::Create("procedural", gal::TResourceLoader(), dtl::any(), false); }

  static std::vector<GVec3<float>> Positions(CGeometry& g) {
    std::vector<GVec3<float>> out;
    EXPECT_EQ(g.LockRead(-1), 1);
    const gal::CGeometryData::TStream& s = g.GetVertexFormat()->GetStream(1);
    for (u32 v = 0; v < g.GetVertexCount(); ++v) {
      GVec3<float> p;
      std::memcpy(&p, s.mBegin + v * s.mStride, 12);
      out.push_back(p);
    }
    g.GetBuffer()->UnlockIndicesRead();
    g.GetBuffer()->UnlockVerticesRead();
    return out;
  }
  // Every vertex lies inside the box and the sphere; every index names a vertex.
  static void ExpectBoundsContain(CGeometry& g) {
    const float* min = g.GetBoxMin();
    const float* max = g.GetBoxMax();
    const float* sphere = g.GetSphere();
    for (const GVec3<float>& p : Positions(g)) {
      for (u32 a = 0; a < 3; ++a) {
        ASSERT_GE(p[a], min[a] - 1e-5f) << a;
        ASSERT_LE(p[a], max[a] + 1e-5f) << a;
      }
      ASSERT_LE(Distance(p, GVec3<float>(sphere[0], sphere[1], sphere[2])), sphere[3] + 1e-4f);
    }
    for (u32 i : GeometryIndices(g, true)) ASSERT_LT(i, g.GetVertexCount());
  }
};

TEST_F(ProceduralGeometry, CountsAndBounds) {
  P::TCylinder cylinder;
  cylinder.mBottomRadius = cylinder.mTopRadius = 0.5f;
  cylinder.mHeight = 1;
  cylinder.mStacks = 2;
  cylinder.mSlices = 5;
  cylinder.mBottomCap = cylinder.mTopCap = 1;
  P::TCylinder cup = cylinder;  // open at the top, wider there
  cup.mTopRadius = 1.5f;
  cup.mTopCap = 0;
  P::TCapsule capsule{0.5f, 1, 2, 5};
  P::TDisk disk{2, 4};
  P::TCone tall{0.25f, 3, 6};
  P::TArrow arrow{0.1f, 0.3f, 2, 1, 5};
  P::TAxis axis{2, 0.5f, -1.5f};
  P::TGrid grid{1.5f, 2, 2, 3};
  P::TGrid widest{1, 1, 254, 255};  // 65,280 vertices: the largest a 16-bit index reaches this way
  const struct {
    const char* what;
    u32 generator;
    u32 primitive;
    dtl::any parameters;
    u32 vertices, indices, subsets;
  } rows[] = {
      {"cube-sphere", P::kCubeSphere, pg::kTriangles, dtl::any(), 296, 1296, 1},
      {"cube-sphere, lines", P::kCubeSphere, pg::kLines, dtl::any(), 296, 1296, 1},
      {"geodesic sphere", P::kGeoSphere, pg::kTriangles, dtl::any(P::TGeoSphere()), 240, 240, 1},
      {"geodesic sphere, lines", P::kGeoSphere, pg::kLines, dtl::any(), 240, 480, 1},
      {"box", P::kBox, pg::kTriangles, dtl::any(), 36, 0, 1},
      {"box, lines", P::kBox, pg::kLines, dtl::any(), 8, 24, 1},
      {"box, points", P::kBox, pg::kPoints, dtl::any(), 8, 0, 1},
      // Per step: 2 bottom, 2 side and 3 top quads of 6 vertices, 4 steps.
      {"cylinder", P::kCylinder, pg::kTriangles, dtl::any(cylinder), 168, 168, 1},
      {"cylinder, lines", P::kCylinder, pg::kLines, dtl::any(cylinder), 168, 224, 1},
      {"open cylinder", P::kCylinder, pg::kTriangles, dtl::any(cup), 96, 96, 1},
      {"capsule", P::kCapsule, pg::kTriangles, dtl::any(capsule), 168, 168, 1},
      {"disk", P::kDisk, pg::kTriangles, dtl::any(disk), 24, 24, 1},
      {"disk, lines", P::kDisk, pg::kLines, dtl::any(disk), 24, 32, 1},
      {"cone, defaults", P::kCone, pg::kTriangles, dtl::any(1.0f), 8, 30, 1},
      {"tall cone", P::kCone, pg::kTriangles, dtl::any(tall), 9, 36, 1},
      {"arrow", P::kArrow, pg::kTriangles, dtl::any(arrow), 24 + 8, 24 + 30, 2},
      {"arrow, lines", P::kArrow, pg::kLines, dtl::any(arrow), 4, 6, 1},
      {"axis", P::kAxis, pg::kLines, dtl::any(axis), 6, 0, 1},
      {"grid", P::kGrid, pg::kTriangles, dtl::any(grid), 12, 36, 1},
      {"grid, lines", P::kGrid, pg::kLines, dtl::any(grid), 8, 0, 1},
      {"grid, one cell", P::kGrid, pg::kTriangles, dtl::any(7), 4, 6, 1},
      {"widest grid", P::kGrid, pg::kTriangles, dtl::any(widest), 65280, 6 * 254 * 255, 1},
      {"point list", P::kPointList, pg::kPoints, dtl::any(5u), 5, 0, 1},
      {"line list", P::kLineList, pg::kLines, dtl::any(5u), 10, 0, 1},
      {"triangle list", P::kTriangleList, pg::kTriangles, dtl::any(5u), 15, 0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    CGeometry::TRef g = Make();
    ASSERT_TRUE(pg::SetupGeometry(g.get(), r.generator, kPos, 0, r.primitive, r.parameters));
    EXPECT_TRUE(g->IsLoaded());
    EXPECT_EQ(g->GetPrimitiveType(), r.primitive);
    EXPECT_EQ(g->GetVertexCount(), r.vertices);
    EXPECT_EQ(g->GetIndexCount(), r.indices);
    EXPECT_EQ(g->GetSubSetCount(), r.subsets);
    // The lists leave their vertices to the caller: no bounds to check.
    if (r.generator < P::kPointList) ExpectBoundsContain(*g);
  }
}

TEST_F(ProceduralGeometry, StatedBoundsAndIndexPatterns) {
  const auto box = [](CGeometry& g) {
    return std::vector<float>{g.GetBoxMin()[0], g.GetBoxMin()[1], g.GetBoxMin()[2],
                              g.GetBoxMax()[0], g.GetBoxMax()[1], g.GetBoxMax()[2], g.GetSphere()[3]};
  };
  CGeometry::TRef g = Make();
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kCubeSphere, kPos, 0, pg::kTriangles, dtl::any()));
  EXPECT_EQ(box(*g), (std::vector<float>{-1, -1, -1, 1, 1, 1, 1}));
  for (const GVec3<float>& p : Positions(*g)) ASSERT_NEAR(Length(p), 1.0f, 1e-5f);
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kBox, kPos, 0, pg::kLines, dtl::any()));
  EXPECT_EQ(box(*g), (std::vector<float>{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.866025f}));
  EXPECT_EQ(GeometryIndices(*g, true), (std::vector<u32>{0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 7, 7, 3, 7, 6, 6, 5, 5, 4, 6, 2, 5, 1}));

  // The cone stands on y = 0 and points up: its bounds reach the apex.
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kCone, kPos, 0, pg::kTriangles, dtl::any(P::TCone{1, 4, 4})));
  EXPECT_EQ(g->GetBoxMin()[1], 0.0f);
  EXPECT_EQ(g->GetBoxMax()[1], 4.0f);
  const std::vector<u32> cone = GeometryIndices(*g, true);
  EXPECT_EQ(std::vector<u32>(cone.begin(), cone.begin() + 6), (std::vector<u32>{2, 3, 1, 3, 2, 0}));
  // The axis reaches the ends of its three segments, whatever their signs.
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kAxis, kPos, 0, pg::kLines, dtl::any(P::TAxis{2, 0.5f, -1.5f})));
  EXPECT_EQ(box(*g)[2], -3.0f);
  EXPECT_EQ(box(*g)[3], 2.0f);
  EXPECT_EQ(box(*g)[4], 1.0f);

  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kDisk, kPos, 0, pg::kTriangles, dtl::any(P::TDisk{1, 4})));
  std::vector<u32> inOrder(24);
  for (u32 i = 0; i < 24; ++i) inOrder[i] = i;
  EXPECT_EQ(GeometryIndices(*g, true), inOrder);
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kGrid, kPos, 0, pg::kTriangles, dtl::any(P::TGrid{1.5f, 2, 2, 3})));
  EXPECT_EQ(box(*g), (std::vector<float>{0, 0, 0, 3, 6, 0, std::sqrt(45.0f)}));
  const std::vector<u32> grid = GeometryIndices(*g, true);
  EXPECT_EQ(std::vector<u32>(grid.begin(), grid.begin() + 6), (std::vector<u32>{0, 4, 1, 4, 5, 1}));

  // The box's triangles carry per-face normals and a right-handed tangent frame.
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kBox, kPos | gal::VertexFormat::kNormal | gal::VertexFormat::kTangent |
                                                      gal::VertexFormat::kBiTangent | gal::VertexFormat::kTexUV0,
                                0, pg::kTriangles, dtl::any()));
  ASSERT_EQ(g->LockRead(-1), 1);
  const gal::CGeometryData& data = *g->GetVertexFormat();
  for (u32 v = 0; v < 36; ++v) {
    GVec3<float> p, n, t, b;
    std::memcpy(&p, data.GetStream(1).mBegin + v * data.GetStream(1).mStride, 12);
    std::memcpy(&n, data.GetStream(2).mBegin + v * data.GetStream(2).mStride, 12);
    std::memcpy(&t, data.GetStream(3).mBegin + v * data.GetStream(3).mStride, 12);
    std::memcpy(&b, data.GetStream(4).mBegin + v * data.GetStream(4).mStride, 12);
    ASSERT_NEAR(Dot(p, n), 0.5f, 1e-6f) << v;  // on its face
    ASSERT_NEAR(Dot(n, t), 0.0f, 1e-6f) << v;
    ASSERT_NEAR(Length(t), 1.0f, 1e-6f) << v;
    ASSERT_NEAR(Dot(Cross(t, b), n), 1.0f, 1e-5f) << v;
  }
  g->GetBuffer()->UnlockVerticesRead();
}

TEST_F(ProceduralGeometry, SizesThatCannotBeBuiltAreRefused) {
  P::TCylinder oneSlice{0.5f, 0.5f, 1, 2, 1, 1, 1};
  P::TCylinder noStacks{0.5f, 0.5f, 1, 0, 5, 1, 1};
  P::TCylinder tooMany{0.5f, 0.5f, 1, 255, 255, 1, 1};  // 1.17 million vertices
  P::TCapsule noSlices{0.5f, 1, 2, 0};
  P::TCylinder notFinite{0.5f, 0.5f, std::numeric_limits<float>::infinity(), 2, 5, 1, 1};
  const struct {
    const char* what;
    u32 generator;
    u32 primitive;
    dtl::any parameters;
  } rows[] = {
      {"a cylinder of one slice", P::kCylinder, pg::kTriangles, dtl::any(oneSlice)},
      {"a cylinder without stacks", P::kCylinder, pg::kTriangles, dtl::any(noStacks)},
      {"a cylinder past 16-bit indices", P::kCylinder, pg::kTriangles, dtl::any(tooMany)},
      {"an infinitely tall cylinder", P::kCylinder, pg::kTriangles, dtl::any(notFinite)},
      {"a capsule without slices", P::kCapsule, pg::kTriangles, dtl::any(noSlices)},
      {"a cylinder without parameters", P::kCylinder, pg::kTriangles, dtl::any()},
      {"a disk without segments", P::kDisk, pg::kTriangles, dtl::any(P::TDisk{1, 0})},
      {"a cone without segments", P::kCone, pg::kTriangles, dtl::any(P::TCone{1, 1, 0})},
      // (c + 1)(n + 1) is 2^32: in 32 bits no vertex at all, and 6 c n wraps to 4,294,180,870 indices.
      {"a grid past 32 bits", P::kGrid, pg::kTriangles, dtl::any(P::TGrid{1, 1, 65535, 65535})},
      // In 32 bits (c + 1)(n + 1) is 1 and 6 c n is 24: a tiny mesh, then 2^64 vertices written into it.
      {"a grid whose counts wrap to almost nothing", P::kGrid, pg::kTriangles,
       dtl::any(P::TGrid{1, 1, 0xFFFFFFFEu, 0xFFFFFFFEu})},
      {"a grid past 16-bit indices", P::kGrid, pg::kTriangles, dtl::any(P::TGrid{1, 1, 300, 300})},
      // 65,536 vertices: the buffer refuses the range, and the build stops there.
      {"a grid the buffer refuses", P::kGrid, pg::kTriangles, dtl::any(P::TGrid{1, 1, 255, 255})},
      {"a grid without columns", P::kGrid, pg::kTriangles, dtl::any(P::TGrid{1, 1, 0, 4})},
      {"a triangle list past 32 bits", P::kTriangleList, pg::kTriangles, dtl::any(0x60000000u)},
      {"a point list of another count type", P::kPointList, pg::kPoints, dtl::any(5)},
      {"an arrow without parameters", P::kArrow, pg::kTriangles, dtl::any()},
      {"a cube-sphere of primitive type 3", P::kCubeSphere, 3, dtl::any()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    CGeometry::TRef g = Make();
    EXPECT_FALSE(pg::SetupGeometry(g.get(), r.generator, kPos, 0, r.primitive, r.parameters));
    EXPECT_FALSE(g->IsLoaded());
    EXPECT_EQ(g->GetVertexCount(), 0u);
  }
  // Generator 13 and a null geometry change nothing.
  CGeometry::TRef g = Make();
  EXPECT_FALSE(pg::SetupGeometry(g.get(), P::kGeneratorCount, kPos, 0, pg::kTriangles, dtl::any()));
  EXPECT_TRUE(g->GetLoader().is_null());
  EXPECT_FALSE(pg::SetupGeometry(nullptr, P::kBox, kPos, 0, pg::kTriangles, dtl::any()));
}

TEST_F(ProceduralGeometry, AReloadBuildsTheMeshAgain) {
  CGeometry::TRef g = Make();
  ASSERT_TRUE(pg::SetupGeometry(g.get(), P::kGeoSphere, kPos, 0, pg::kLines, dtl::any()));
  const std::vector<GVec3<float>> before = Positions(*g);
  EXPECT_TRUE(g->Invalidate());
  EXPECT_FALSE(g->IsLoaded());
  ASSERT_TRUE(g->Load());
  EXPECT_EQ(g->GetIndexCount(), 480u);
  const std::vector<GVec3<float>> after = Positions(*g);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]);
}

// Quads: six corners a, b, c, c, d, a and the four edges, numbered from the counter.
TEST_F(ProceduralGeometry, AddQuadAppendsTwoTrianglesAndFourEdges) {
  pg::TPositions positions;
  pg::TLineIndices lines;
  u32 counter = 6;
  const GVec3<float> a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
  ASSERT_TRUE(pg::AddQuad(counter, positions, lines, a, b, c, d));
  EXPECT_EQ(counter, 12u);
  const GVec3<float> corners[6] = {a, b, c, c, d, a};
  ASSERT_EQ(positions.size(), 6u);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(positions[i], corners[i]);
  EXPECT_EQ(std::vector<u16>(lines.begin(), lines.end()), (std::vector<u16>{6, 7, 7, 8, 9, 10, 10, 11}));
  // Past what a 16-bit index names: nothing is appended.
  counter = 65532;
  EXPECT_FALSE(pg::AddQuad(counter, positions, lines, a, b, c, d));
  EXPECT_EQ(counter, 65532u);
  EXPECT_EQ(positions.size(), 6u);
}

}  // namespace
}  // namespace qoz::test
