// The Detour navigation mesh: the Recast arrays checked before anything is built, the conversion
// between the game's z-up space and Detour's y-up space, nearest-polygon and path queries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Nav/CDetourMesh.h"

namespace qoz::test {
namespace {

using namespace game;
using V = GVec3<float>;

constexpr u16 N = 0xFFFF;

template <class T>
void Fill(dtl::vector<T>* out, std::initializer_list<T> values) {
  out->clear();
  for (T v : values) out->push_back(v);
}

// Three 4 x 4 squares in navigation space: A (x 0..4) and B (x 4..8) share an edge; C (x 20..24)
// is an island nothing reaches. Cells are 0.5 wide, so vertex cell 8 is 4 units.
struct TSmallMesh {
  TNavPolyMesh poly;
  TNavDetailMesh detail;

  TSmallMesh() {
    poly.numVerts = 10;
    poly.numPolys = 3;
    poly.maxPolys = 3;
    poly.vertsPerPoly = 6;
    poly.cellSize = 0.5f;
    poly.cellHeight = 0.2f;
    poly.boundsMax[0] = 24.0f;
    poly.boundsMax[1] = 1.0f;
    poly.boundsMax[2] = 4.0f;
    Fill<u16>(&poly.verts, {0, 0, 0, 0, 0, 8, 8, 0, 8, 8, 0, 0, 16, 0, 8, 16, 0, 0,  //
                            40, 0, 0, 40, 0, 8, 48, 0, 8, 48, 0, 0});
    Fill<u16>(&poly.polys, {0, 1, 2, 3, N, N, N, N, 1, N, N, N,  //
                            3, 2, 4, 5, N, N, 0, N, N, N, N, N,  //
                            6, 7, 8, 9, N, N, N, N, N, N, N, N});
    Fill<u16>(&poly.regs, {1, 1, 2});
    Fill<u16>(&poly.flags, {0, 0, 0});
    Fill<u8>(&poly.areas, {63, 63, 63});
    detail.numMeshes = 3;
    detail.numVerts = 12;
    detail.numTris = 6;
    Fill<u32>(&detail.meshes, {0, 4, 0, 2, 4, 4, 2, 2, 8, 4, 4, 2});
    Fill<float>(&detail.verts, {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0,  //
                                4, 0, 0, 4, 0, 4, 8, 0, 4, 8, 0, 0,  //
                                20, 0, 0, 20, 0, 4, 24, 0, 4, 24, 0, 0});
    // Each square is two triangles; the last byte marks their edges on the square's outline.
    Fill<u8>(&detail.tris, {0, 1, 2, 0x05, 0, 2, 3, 0x14, 0, 1, 2, 0x05, 0, 2, 3, 0x14, 0, 1, 2, 0x05, 0, 2, 3, 0x14});
  }
};

void ExpectNear(const V& a, const V& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST(DetourMesh, CoordinatesConvertBetweenZUpAndYUp) {
  const struct {
    V game, nav;
  } cases[] = {{{1, 2, 3}, {1, 3, -2}}, {{-4, 0, 0}, {-4, 0, 0}}, {{0, -5, 7}, {0, 7, 5}}};
  for (const auto& c : cases) {
    EXPECT_EQ(GameToNav(c.game), c.nav);
    EXPECT_EQ(NavToGame(c.nav), c.game);
  }
}

TEST(DetourMesh, RefusesArraysThatDoNotMatchTheirCounts) {
  const struct {
    const char* what;
    std::function<void(TSmallMesh&)> spoil;
  } cases[] = {
      {"vertices short", [](TSmallMesh& m) { m.poly.verts.resize(29); }},
      {"vertex count huge", [](TSmallMesh& m) { m.poly.numVerts = 0x55555556u; }},
      {"polygons short", [](TSmallMesh& m) { m.poly.polys.resize(35); }},
      {"polygon count wraps", [](TSmallMesh& m) { m.poly.numPolys = 0x80000001u; m.poly.maxPolys = 0; }},
      {"regions short", [](TSmallMesh& m) { m.poly.regs.resize(2); }},
      {"flags short", [](TSmallMesh& m) { m.poly.flags.resize(2); }},
      {"areas short", [](TSmallMesh& m) { m.poly.areas.resize(2); }},
      {"more polygons than room", [](TSmallMesh& m) { m.poly.maxPolys = 2; }},
      {"no polygons", [](TSmallMesh& m) { m.poly.numPolys = 0; }},
      {"seven vertices a polygon", [](TSmallMesh& m) { m.poly.vertsPerPoly = 7; }},
      {"vertex index past vertices", [](TSmallMesh& m) { m.poly.polys[2] = 10; }},
      {"two-vertex polygon", [](TSmallMesh& m) { m.poly.polys[2] = N; m.poly.polys[3] = N; }},
      {"vertex after the end", [](TSmallMesh& m) { m.poly.polys[4] = 5; m.poly.polys[3] = N; }},
      {"neighbour past polygons", [](TSmallMesh& m) { m.poly.polys[6] = 3; }},
      {"cell size zero", [](TSmallMesh& m) { m.poly.cellSize = 0.0f; }},
      {"cell height NaN", [](TSmallMesh& m) { m.poly.cellHeight = std::numeric_limits<float>::quiet_NaN(); }},
      {"bounds infinite", [](TSmallMesh& m) { m.poly.boundsMax[0] = std::numeric_limits<float>::infinity(); }},
      {"bounds narrower than one unit", [](TSmallMesh& m) { m.poly.boundsMax[2] = 0.5f; }},
      {"bounds inverted", [](TSmallMesh& m) { m.poly.boundsMin[0] = 30.0f; }},
      {"sub-meshes short", [](TSmallMesh& m) { m.detail.meshes.resize(11); }},
      {"sub-mesh per polygon", [](TSmallMesh& m) { m.detail.numMeshes = 2; }},
      {"detail vertices short", [](TSmallMesh& m) { m.detail.verts.resize(35); }},
      {"detail triangles short", [](TSmallMesh& m) { m.detail.tris.resize(23); }},
      {"detail vertex NaN", [](TSmallMesh& m) { m.detail.verts[4] = std::numeric_limits<float>::quiet_NaN(); }},
      {"sub-mesh past detail vertices", [](TSmallMesh& m) { m.detail.meshes[8] = 9; }},
      {"sub-mesh past detail triangles", [](TSmallMesh& m) { m.detail.meshes[11] = 3; }},
      {"sub-mesh fewer vertices than polygon", [](TSmallMesh& m) { m.detail.meshes[1] = 3; }},
      {"triangle index past sub-mesh", [](TSmallMesh& m) { m.detail.tris[1] = 4; }},
      {"sub-mesh without triangles", [](TSmallMesh& m) { m.detail.meshes[3] = 0; }},
      {"sub-mesh without boundary edge", [](TSmallMesh& m) { m.detail.tris[3] = 0; m.detail.tris[7] = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSmallMesh m;
    c.spoil(m);
    CDetourMesh mesh;
    EXPECT_FALSE(mesh.Build(m.poly, m.detail));
    EXPECT_FALSE(mesh.IsBuilt());
    EXPECT_STRNE(mesh.GetError(), "");
    u32 ref = 0;
    V at;
    EXPECT_FALSE(mesh.FindNearestPoly(V(1, -2, 0), &ref, &at));
    EXPECT_EQ(ref, CDetourMesh::kNoPolygon);
  }
}

TEST(DetourMesh, BuildsWithOrWithoutDetailAndAgainOverItself) {
  TSmallMesh m;
  CDetourMesh mesh;
  ASSERT_TRUE(mesh.Build(m.poly, m.detail));
  EXPECT_STREQ(mesh.GetError(), "");
  TNavDetailMesh none;
  ASSERT_TRUE(mesh.Build(m.poly, none));  // Detour triangulates the polygons itself
  u32 ref = 0;
  V at;
  ASSERT_TRUE(mesh.FindNearestPoly(V(6, -2, 0.5f), &ref, &at));
  ExpectNear(at, V(6, -2, 0));
}

class DetourMeshQuery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mesh.Build(arrays.poly, arrays.detail)); }
  TSmallMesh arrays;
  CDetourMesh mesh;
};

TEST_F(DetourMeshQuery, NearestPolygonWithinItsBox) {
  const struct {
    V at;
    float extent;
    bool found;
    V nearest;
  } cases[] = {
      {{1, -2, 0}, 1.0f, true, {1, -2, 0}},
      {{1, -2, 0.9f}, 1.0f, true, {1, -2, 0}},      // above the floor, within the box
      {{-0.5f, -2, 0}, 1.0f, true, {0, -2, 0}},     // beside the edge, pulled onto it
      {{1, -2, 3}, 1.0f, false, {}},                // too high for the default box
      {{1, -2, 3}, 4.0f, true, {1, -2, 0}},         // but not for a larger one
      {{14, -2, 0}, 1.0f, false, {}},               // between B and the island
      {{22, -2, 0}, 1.0f, true, {22, -2, 0}},
      // Boxes Detour would count in tiles past an int, or walk tile by tile for ever: nothing found.
      {{1e30f, -2, 0}, 1.0f, false, {}},
      {{-3e9f, -2, 0}, 1.0f, false, {}},
      {{1, -2, 0}, -1.0f, false, {}},
      // A box above the widest level is taken as the widest: the mesh is still found.
      {{1, -2, 0}, 1e30f, true, {1, -2, 0}},
      {{600, -2, 0}, 1e6f, true, {24, -2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << "," << c.at.z);
    u32 ref = 0;
    V at(-99, -99, -99);
    EXPECT_EQ(mesh.FindNearestPoly(c.at, c.extent, &ref, &at), c.found);
    if (c.found) {
      EXPECT_NE(ref, 0u);
      ExpectNear(at, c.nearest);
    } else {
      EXPECT_EQ(ref, CDetourMesh::kNoPolygon);
      EXPECT_EQ(at, V(-99, -99, -99));
    }
  }
}

TEST_F(DetourMeshQuery, PathsAcrossTheMesh) {
  const struct {
    V from, to;
    bool found;
    V first, last;
  } cases[] = {
      {{1, -2, 0}, {7, -2, 0}, true, {1, -2, 0}, {7, -2, 0}},
      {{1, -2, 0.8f}, {7, -3, 0}, true, {1, -2, 0}, {7, -3, 0}},   // start snapped down
      {{-0.5f, -1, 0}, {2, -1, 0}, true, {0, -1, 0}, {2, -1, 0}},  // start snapped sideways
      {{1, -2, 0}, {22, -2, 0}, false, {}, {}},                     // the island is unreachable
      {{1, -2, 0}, {14, -2, 0}, false, {}, {}},                     // end off the mesh
      {{1, -2, 3}, {7, -2, 0}, false, {}, {}},                      // start off the mesh
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y);
    CNavPath path;
    path.AddPoint(5, 5, 5);
    EXPECT_EQ(mesh.FindPath(c.from, c.to, &path), c.found);
    if (c.found) {
      ASSERT_GE(path.GetCount(), 2u);
      ExpectNear(path.GetPoint(0), c.first);
      ExpectNear(path.GetPoint(path.GetCount() - 1), c.last);
    } else {
      // A failed query leaves the previous path in place.
      ASSERT_EQ(path.GetCount(), 1u);
      EXPECT_EQ(path.GetPoint(0), V(5, 5, 5));
    }
  }
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// The largest mesh one tile can index: 180 x 180 unit squares, 32,761 vertices and 32,400
// polygons, each square linked to its neighbours. Every guard lets it through and it answers.
TEST(DetourMesh, BuildsTheLargestMeshATileHolds) {
  constexpr u16 kSide = 180;
  TNavPolyMesh poly;
  poly.numVerts = u32(kSide + 1) * (kSide + 1);
  poly.numPolys = u32(kSide) * kSide;
  poly.maxPolys = poly.numPolys;
  poly.vertsPerPoly = 6;
  poly.cellSize = 1.0f;
  poly.cellHeight = 0.1f;
  poly.boundsMax[0] = poly.boundsMax[2] = kSide;
  poly.boundsMax[1] = 1.0f;
  for (u16 z = 0; z <= kSide; ++z)
    for (u16 x = 0; x <= kSide; ++x) {
      poly.verts.push_back(x);
      poly.verts.push_back(0);
      poly.verts.push_back(z);
    }
  const auto vert = [](u32 x, u32 z) { return u16(z * (kSide + 1) + x); };
  const auto cell = [](u32 x, u32 z) { return u16(z * kSide + x); };
  for (u32 z = 0; z < kSide; ++z)
    for (u32 x = 0; x < kSide; ++x) {
      // Wound as Recast winds them; edge j runs from vertex j to vertex j + 1.
      const u16 v[4] = {vert(x, z), vert(x, z + 1), vert(x + 1, z + 1), vert(x + 1, z)};
      const u16 n[4] = {x > 0 ? cell(x - 1, z) : N, z + 1 < kSide ? cell(x, z + 1) : N,
                        x + 1 < kSide ? cell(x + 1, z) : N, z > 0 ? cell(x, z - 1) : N};
      for (u16 i : v) poly.polys.push_back(i);
      poly.polys.push_back(N);
      poly.polys.push_back(N);
      for (u16 i : n) poly.polys.push_back(i);
      poly.polys.push_back(N);
      poly.polys.push_back(N);
      poly.regs.push_back(1);
      poly.flags.push_back(0);
      poly.areas.push_back(63);
    }
  CDetourMesh mesh;
  ASSERT_TRUE(mesh.Build(poly, TNavDetailMesh())) << mesh.GetError();
  u32 ref = 0;
  V at;
  ASSERT_TRUE(mesh.FindNearestPoly(V(179.5f, -179.5f, 0.5f), &ref, &at));
  ExpectNear(at, V(179.5f, -179.5f, 0));
  CNavPath path;
  ASSERT_TRUE(mesh.FindPath(V(0.5f, -0.5f, 0), V(20.5f, -20.5f, 0), &path));
  ExpectNear(path.GetPoint(path.GetCount() - 1), V(20.5f, -20.5f, 0));
}

}  // namespace
}  // namespace qoz::test
