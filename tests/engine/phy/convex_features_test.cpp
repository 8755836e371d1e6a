#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/ConvexQueries.h"
#include "phy/col/TConvexSAT.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy::col {
namespace {

using res_trimesh::TBoxSAT;
using res_trimesh::TPolygonSAT;
using res_trimesh::TVertexSAT;
using res_trimesh::THalfEdgeSAT;
using res_trimesh::TEdgeDirectionSAT;
using test::Near;
using test::V3;

V3 Pos(const TConvexSAT& f, u32 v) { return f.mVertices[v].mPosition; }

TEST(ConvexFeatures, UnitBoxWalksCloseAndTwinsPairUp) {
  TBoxSAT box;
  ASSERT_TRUE(box.IsValid());
  EXPECT_TRUE(TConvexSAT::Validate(box.mPolygonCount, box.mPolygons, box.mVertexCount, box.mVertices,
                                   box.mHalfEdgeCount, box.mHalfEdges, box.mEdgeDirectionCount, box.mEdgeDirections));
  for (u32 p = 0; p < 6; ++p) {
    V3 corners[4];
    ASSERT_EQ(GetPolygonVertices(box, p, corners), 4u);
    const V3 n = box.mPolygons[p].mNormal;
    for (u32 i = 0; i < 4; ++i) {
      // On the face's plane, and counter-clockwise seen from outside.
      EXPECT_NEAR(n.x * corners[i].x + n.y * corners[i].y + n.z * corners[i].z + box.mPolygons[p].mPlaneOffset, 0, 1e-6);
      const V3 a = corners[i], b = corners[(i + 1) % 4], c = corners[(i + 2) % 4];
      const V3 ab(b.x - a.x, b.y - a.y, b.z - a.z), bc(c.x - b.x, c.y - b.y, c.z - b.z);
      const V3 cr(ab.y * bc.z - ab.z * bc.y, ab.z * bc.x - ab.x * bc.z, ab.x * bc.y - ab.y * bc.x);
      EXPECT_GT(cr.x * n.x + cr.y * n.y + cr.z * n.z, 0.0f) << "polygon " << p;
    }
  }
  for (u32 e = 0; e < 24; ++e) {
    const THalfEdgeSAT& he = box.mHalfEdges[e];
    EXPECT_EQ(box.mHalfEdges[he.mTwin].mTwin, e);
    EXPECT_EQ(box.mHalfEdges[he.mTwin].mOrigin, box.mHalfEdges[he.mNext].mOrigin);
  }
  EXPECT_EQ(GetPolygonVertices(box, 6, nullptr), 0u);
}

TEST(ConvexFeatures, BoxRescalesToItsHalfExtents) {
  TBoxSAT box;
  box.SetHalfExtents(V3(1, 2, 3));
  const float offset[6] = {-3, -1, -2, -3, -1, -2};
  for (u32 p = 0; p < 6; ++p) {
    EXPECT_EQ(box.mPolygons[p].mPlaneOffset, offset[p]) << p;
    EXPECT_EQ(box.mPolygons[p].mWidth, -2 * offset[p]) << p;
  }
  EXPECT_EQ(box.mInnerRadius, 1.0f);
  EXPECT_FLOAT_EQ(box.mOuterRadius, std::sqrt(14.0f));
  EXPECT_TRUE(Near(Pos(box, 2), V3(1, 2, 3)));
  EXPECT_TRUE(Near(Pos(box, 0), V3(-1, -2, 3)));
  EXPECT_TRUE(Near(Pos(box, 6), V3(1, 2, -3)));
  EXPECT_TRUE(Near(box.mPolygons[4].mNormal, V3(-1, 0, 0)));
  cfg::DestroyObjects<TPolygonSAT>(0, nullptr);
}

TEST(ConvexQueries, SupportAndProjectionOfTheUnitBox) {
  TBoxSAT box;
  EXPECT_EQ(GetSupportVertex(box, V3(1, 1, 1)), 2u);
  EXPECT_EQ(GetSupportVertex(box, V3(1, 0, 0)), 1u);
  Range<float> r = ProjectOnAxis(box, V3(0, 0, 1), V3(0, 0, 1));
  EXPECT_EQ(r.min, -2.0f);
  EXPECT_EQ(r.max, 0.0f);
  u32 lo = 99, hi = 99;
  r = ProjectOnAxisWithExtremes(box, V3(0, 0, 0), V3(1, 0, 0), &lo, &hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 1u);
  EXPECT_EQ(r.min, -1.0f);
  EXPECT_EQ(r.max, 1.0f);
  EXPECT_EQ(FindMostParallelEdge(box, 0, 0), 0u);
  EXPECT_EQ(box.mHalfEdges[box.mHalfEdges[0].mNext].mOrigin, 1u);
  EXPECT_EQ(FindMostParallelEdge(box, 0, 3), res_trimesh::kNoHalfEdge);
  EXPECT_EQ(FindMostParallelEdge(box, 8, 0), res_trimesh::kNoHalfEdge);

  Range<float> ra, rb;
  u32 i0, i1, i2, i3;
  EXPECT_EQ(ProjectPairOnAxis(box, V3(0, 0, 0), V3(0, 0, 1), box, V3(0, 0, 0), V3(0, 0, 1), 1e30f, &ra, &rb, &i0, &i1,
                              &i2, &i3),
            2.0f);
  EXPECT_EQ(ProjectPairOnAxis(box, V3(0, 0, 0), V3(1, 0, 0), box, V3(-3, 0, 0), V3(1, 0, 0), 1e30f, &ra, &rb, &i0, &i1,
                              &i2, &i3),
            -1.0f);
  EXPECT_EQ(rb.min, 2.0f);
  EXPECT_EQ(rb.max, 4.0f);
}

// A point cloud of n vertices (no topology needed by the projections).
struct TCloud {
  std::vector<TVertexSAT> vertices;
  TConvexSAT f;
  explicit TCloud(u32 n, float firstGroupZ) {
    for (u32 i = 0; i < n; ++i) vertices.push_back({V3(0, 0, i < 4 ? firstGroupZ : float(i)), 0, 0});
    vertices[n - 1].mPosition.z = -100.0f;
    f.mVertexCount = n;
    f.mVertices = vertices.data();
  }
};

TEST(ConvexQueries, BoundedProjectionStopsOnlyOnLargeMeshes) {
  // 15 vertices: the whole interval, whatever the bound.
  TCloud small(15, -1.0f);
  Range<float> r = ProjectOnAxisBounded(small.f, V3(0, 0, 0), V3(0, 0, 1), 0.0f);
  EXPECT_EQ(r.min, -100.0f);
  EXPECT_EQ(r.max, 13.0f);
  // 16 vertices with a first group below the origin: stops after vertices 0-3.
  TCloud large(16, -1.0f);
  r = ProjectOnAxisBounded(large.f, V3(0, 0, 0), V3(0, 0, 1), 0.0f);
  EXPECT_EQ(r.min, -1.0f);
  EXPECT_EQ(r.max, -1.0f);
  // Above the origin: no stop, the full interval.
  TCloud above(16, 1.0f);
  r = ProjectOnAxisBounded(above.f, V3(0, 0, 0), V3(0, 0, 1), 0.0f);
  EXPECT_EQ(r.min, -100.0f);
  EXPECT_EQ(r.max, 14.0f);
  // The large-mesh projection without bound agrees with the small-mesh rule.
  r = ProjectOnAxis(above.f, V3(0, 0, 2), V3(0, 0, 1));
  EXPECT_EQ(r.min, -102.0f);
  EXPECT_EQ(r.max, 12.0f);
}

TEST(ConvexQueries, PairProjectionOfLargeMeshesMatchesTheFullWalk) {
  TCloud a(20, 1.0f), b(24, 1.0f);
  Range<float> ra, rb;
  u32 la, ha, lb, hb;
  const float full =
      ProjectPairOnAxis(a.f, V3(0, 0, 0), V3(0, 0, 1), b.f, V3(0, 0, 50), V3(0, 0, 1), 1e30f, &ra, &rb, &la, &ha, &lb, &hb);
  EXPECT_EQ(ra.min, -100.0f);
  EXPECT_EQ(ra.max, 18.0f);
  EXPECT_EQ(la, 19u);
  EXPECT_EQ(ha, 18u);
  EXPECT_EQ(rb.min, -150.0f);
  EXPECT_EQ(rb.max, -28.0f);
  EXPECT_EQ(full, -28.0f + 100.0f < 18.0f + 150.0f ? 72.0f : 168.0f);
  // A bound below the first pass's overlap stops there.
  const float early =
      ProjectPairOnAxis(a.f, V3(0, 0, 0), V3(0, 0, 1), b.f, V3(0, 0, 0), V3(0, 0, 1), -1e30f, &ra, &rb, &la, &ha, &lb, &hb);
  EXPECT_EQ(ra.max, 1.0f);
  EXPECT_EQ(rb.min, 1.0f);
  EXPECT_EQ(early, 0.0f);
}

// A square pyramid: 5 polygons, 5 vertices, 16 half-edges, built from corner loops.
struct TPyramid {
  std::vector<TPolygonSAT> polygons;
  std::vector<TVertexSAT> vertices;
  std::vector<THalfEdgeSAT> halfEdges;
  std::vector<TEdgeDirectionSAT> dirs{{V3(1, 0, 0)}};
  TPyramid() {
    const V3 pos[5] = {V3(-1, -1, 0), V3(1, -1, 0), V3(1, 1, 0), V3(-1, 1, 0), V3(0, 0, 1)};
    const std::vector<std::vector<u16>> faces = {{3, 2, 1, 0}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    for (const V3& p : pos) vertices.push_back({p, 0, 0});
    for (u16 p = 0; p < faces.size(); ++p) {
      const u16 first = static_cast<u16>(halfEdges.size());
      const u16 n = static_cast<u16>(faces[p].size());
      polygons.push_back({V3(0, 0, 0), 0, 0, first, n});
      for (u16 i = 0; i < n; ++i) {
        halfEdges.push_back({faces[p][i], 0, static_cast<u16>(first + (i + 1) % n), 0});
        vertices[faces[p][i]].mHalfEdge = static_cast<u16>(first + i);
      }
    }
    // Twins: the half-edge running the other way; adjacent polygon is the twin's.
    for (u16 e = 0; e < halfEdges.size(); ++e)
      for (u16 p = 0; p < polygons.size(); ++p)
        for (u16 i = 0; i < polygons[p].mHalfEdgeCount; ++i) {
          const u16 t = static_cast<u16>(polygons[p].mFirstHalfEdge + i);
          if (halfEdges[t].mOrigin == halfEdges[halfEdges[e].mNext].mOrigin &&
              halfEdges[halfEdges[t].mNext].mOrigin == halfEdges[e].mOrigin) {
            halfEdges[e].mTwin = t;
            halfEdges[e].mAdjacentPolygon = p;
          }
        }
  }
  TConvexSAT* Set(TConvexSAT& f) {
    return f.Set(u32(polygons.size()), polygons.data(), u32(vertices.size()), vertices.data(), u32(halfEdges.size()),
                 halfEdges.data(), u32(dirs.size()), dirs.data(), 0, 0, 0.25f, 0.1f, 1.5f);
  }
};

TEST(ConvexFeatures, SetAcceptsSoundFeaturesAndRefusesBrokenOnes) {
  TPyramid good;
  TConvexSAT f;
  ASSERT_EQ(good.Set(f), &f);
  EXPECT_EQ(f.mHalfEdgeCount, 16u);
  EXPECT_EQ(f.mInnerRadius, 0.1f);
  EXPECT_EQ(f.mOuterRadius, 1.5f);
  EXPECT_EQ(f.mCentre.z, 0.25f);
  V3 corners[4];
  EXPECT_EQ(GetPolygonVertices(f, 0, corners), 4u);
  EXPECT_EQ(GetSupportVertex(f, V3(0, 0, 1)), 4u);
  // From the apex, the edge most nearly along x is one of the four slanted ones.
  EXPECT_NE(FindMostParallelEdge(f, 4, 0), res_trimesh::kNoHalfEdge);

  using Break = void (*)(TPyramid&);
  const struct {
    const char* what;
    Break apply;
  } cases[] = {
      {"origin out of range", [](TPyramid& p) { p.halfEdges[3].mOrigin = 5; }},
      {"next out of range", [](TPyramid& p) { p.halfEdges[3].mNext = 16; }},
      {"twin out of range", [](TPyramid& p) { p.halfEdges[0].mTwin = 0xFFFF; }},
      {"adjacent out of range", [](TPyramid& p) { p.halfEdges[0].mAdjacentPolygon = 5; }},
      {"walk never closes", [](TPyramid& p) { p.halfEdges[3].mNext = 1; }},
      {"walk longer than its count", [](TPyramid& p) { p.polygons[0].mHalfEdgeCount = 3; }},
      {"walk shorter than its count", [](TPyramid& p) { p.polygons[1].mHalfEdgeCount = 4; }},
      {"first half-edge out of range", [](TPyramid& p) { p.polygons[2].mFirstHalfEdge = 16; }},
      {"two polygons share a walk", [](TPyramid& p) { p.polygons[2] = p.polygons[1]; }},
      {"vertex half-edge elsewhere", [](TPyramid& p) { p.vertices[4].mHalfEdge = 0; }},
      {"vertex half-edge out of range", [](TPyramid& p) { p.vertices[0].mHalfEdge = 0xFFFF; }},
      {"twins do not pair", [](TPyramid& p) { std::swap(p.halfEdges[0].mTwin, p.halfEdges[1].mTwin); }},
  };
  for (const auto& c : cases) {
    TPyramid bad;
    c.apply(bad);
    TConvexSAT g = f;
    EXPECT_EQ(bad.Set(g), nullptr) << c.what;
    EXPECT_EQ(g.mVertexCount, 0u) << c.what;
    EXPECT_EQ(g.mPolygons, nullptr) << c.what;
  }
  // Edge directions counted but not given.
  TConvexSAT g;
  EXPECT_EQ(g.Set(5, good.polygons.data(), 5, good.vertices.data(), 16, good.halfEdges.data(), 1, nullptr, 0, 0, 0, 0, 1),
            nullptr);
}

}  // namespace
}  // namespace qoz::phy::col
