#include "phy/col/FixedVolPolytope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/FixedVolOps.h"
#include "phy/col/TriTree.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;

FixedVol<float> BoxVol(V3 lo, V3 hi) {
  FixedVol<float> v;
  v.SetEmpty();
  const V3 corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z},
                         {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}};
  for (const V3& c : corners) {
    float p[kNumBoundAxes];
    ProjectOnBoundAxes(c, p);
    for (u32 a = 0; a < kNumBoundAxes; ++a) v.Extend(a, p[a], p[a]);
  }
  return v;
}

TEST(FixedVolPolytope, BoxCornersComeInCornerOrder) {
  const Range<float> r[3] = {{-1, 1}, {-2, 2}, {-3, 3}};
  const TFixedVolPolytope p(r, 3);
  ASSERT_EQ(p.mVertexCount, 8);
  ASSERT_EQ(p.mEdgeCount, 12);
  const V3 expected[8] = {{-1, -2, -3}, {-1, -2, 3}, {-1, 2, -3}, {-1, 2, 3},
                          {1, -2, -3},  {1, -2, 3},  {1, 2, -3},  {1, 2, 3}};
  const auto view = p.GetVertices();
  ASSERT_EQ(view.size(), 8u);
  EXPECT_EQ(view.mStride, sizeof(V3));
  for (u32 i = 0; i < 8; ++i) EXPECT_TRUE(Near(view[i], expected[i])) << i;
  const u32 e = p.mEdges[0];
  EXPECT_EQ(TFixedVolPolytope::EdgeVertexA(e), 0u);
  EXPECT_EQ(TFixedVolPolytope::EdgeVertexB(e), 1u);
  EXPECT_EQ(TFixedVolPolytope::EdgeFaceA(e), 0u);
  EXPECT_EQ(TFixedVolPolytope::EdgeFaceB(e), 2u);
  EXPECT_TRUE(Near(p.mCentroid, V3(0, 0, 0)));
  TSegment3f seg[TFixedVolPolytope::kMaxEdges];
  u32 count = 0;
  p.GetEdgeSegments(seg, count);
  EXPECT_EQ(count, 12u);
  EXPECT_TRUE(Near(seg[0].mA, expected[0]));
  EXPECT_TRUE(Near(seg[0].mB, expected[1]));
}

TEST(FixedVolPolytope, BevelledCubeHas32VerticesAnd48Edges) {
  Range<float> r[9];
  for (u32 a = 0; a < 3; ++a) r[a] = {-1, 1};
  for (u32 a = 3; a < 9; ++a) r[a] = {-1.2f, 1.2f};
  const TFixedVolPolytope p(r, 9);
  EXPECT_EQ(p.mVertexCount, 32);
  EXPECT_EQ(p.mEdgeCount, 48);
  // Every vertex lies within every slab.
  for (u32 v = 0; v < p.mVertexCount; ++v) {
    float proj[9];
    ProjectOnBoundAxes(p.mVertices[v], proj);
    for (u32 a = 0; a < 9; ++a) {
      EXPECT_GE(proj[a], r[a].min - 0.011f);
      EXPECT_LE(proj[a], r[a].max + 0.011f);
    }
  }
}

TEST(FixedVolPolytope, DependentAxesGiveNoCorners) {
  // Axes 0, 1 and 3 are dependent (axis 3 lies in the x-y plane).
  V3 out[8];
  EXPECT_FALSE(TriTree_base<unsigned short>::GetSlabCorners(0, 1, 3, {-1, 1}, {-1, 1}, {-1, 1}, out));
}

bool HasPlane(const TPlaneSet& s, float x, float y, float z, float d) {
  for (u32 i = 0; i < s.mCount; ++i) {
    const auto& p = s.mPlanes[i];
    if (std::fabs(p.x - x) < 1e-5f && std::fabs(p.y - y) < 1e-5f && std::fabs(p.z - z) < 1e-5f &&
        std::fabs(p.w - d) < 1e-5f)
      return true;
  }
  return false;
}

TEST(FixedVolPolytope, SilhouettePlanes) {
  const Range<float> box[3] = {{-1, 1}, {-2, 2}, {-3, 3}};
  TPlaneSet along;
  EXPECT_TRUE(FixedVolSilhouettePlanes(along, box, V3(0, 0, 1), 3));
  ASSERT_EQ(along.mCount, 4u);
  EXPECT_TRUE(HasPlane(along, 1, 0, 0, 1));
  EXPECT_TRUE(HasPlane(along, -1, 0, 0, 1));
  EXPECT_TRUE(HasPlane(along, 0, 1, 0, 2));
  EXPECT_TRUE(HasPlane(along, 0, -1, 0, 2));

  const V3 dir(0.3f, 0.2f, 1.0f);
  TPlaneSet oblique;
  EXPECT_TRUE(FixedVolSilhouettePlanes(oblique, box, dir, 3));
  ASSERT_EQ(oblique.mCount, 6u);
  for (u32 i = 0; i < oblique.mCount; ++i) {
    const auto& p = oblique.mPlanes[i];
    EXPECT_NEAR(p.x * dir.x + p.y * dir.y + p.z * dir.z, 0.0f, 1e-5f) << i;
    EXPECT_GT(p.w, 0.0f) << "centre inside";
  }

  // A flat square seen edge-on: its centroid lies on a silhouette plane.
  const Range<float> flat[3] = {{-1, 1}, {-1, 1}, {0, 0}};
  TPlaneSet edgeOn;
  FixedVolSilhouettePlanes(edgeOn, flat, V3(1, 0, 0), 3);
  EXPECT_EQ(edgeOn.mCount, 0u);
  TPlaneSet above;
  FixedVolSilhouettePlanes(above, flat, V3(0, 0, 1), 3);
  EXPECT_EQ(above.mCount, 4u);
}

TEST(FixedVolPolytope, FullPlaneListIsRefused) {
  const Range<float> box[3] = {{-1, 1}, {-2, 2}, {-3, 3}};
  TPlaneSet s;
  s.mCount = TPlaneSet::kMaxPlanes;
  for (auto& p : s.mPlanes) p = GVec4<float>(0, 0, 0, 7);
  EXPECT_FALSE(FixedVolSilhouettePlanes(s, box, V3(0, 0, 1), 3));
  EXPECT_EQ(s.mCount, TPlaneSet::kMaxPlanes);
  s.mCount = 1000;
  EXPECT_FALSE(FixedVolSilhouettePlanes(s, box, V3(0, 0, 1), 3));
}

TEST(FixedVolOps, NodeSumsAndSplitAxis) {
  FixedVol<float> node;
  node.SetEmpty();
  float sums[9] = {};
  const FixedVol<float> a = BoxVol(V3(0, 0, 0), V3(1, 1, 1));
  AddToNodeVolume(a, node, sums);
  for (u32 i = 0; i < 9; ++i) {
    EXPECT_EQ(node.mAxis[i].min, a.mAxis[i].min);
    EXPECT_EQ(node.mAxis[i].max, a.mAxis[i].max);
  }
  EXPECT_FLOAT_EQ(sums[0], 0.5f);
  // Items spread along y: y gives the best split.
  AddToNodeVolume(BoxVol(V3(0, 10, 0), V3(1, 11, 1)), node, sums);
  float split = 0;
  EXPECT_EQ(ChooseSplitAxis(3, node, sums, 2, split), 1);
  EXPECT_FLOAT_EQ(split, 5.5f);
  EXPECT_EQ(ChooseSplitAxis(1, node, sums, 2, split), 0);

  // One point everywhere: all scores 0, axis 0.
  FixedVol<float> pt;
  pt.SetEmpty();
  float ps[9] = {};
  for (int i = 0; i < 3; ++i) AddToNodeVolume(BoxVol(V3(2, 2, 2), V3(2, 2, 2)), pt, ps);
  EXPECT_EQ(ChooseSplitAxis(9, pt, ps, 3, split), 0);
  // Equal positive scores on x and y keep x.
  FixedVol<float> sq;
  sq.SetEmpty();
  float ss[9] = {};
  AddToNodeVolume(BoxVol(V3(0, 0, 0), V3(0, 0, 0)), sq, ss);
  AddToNodeVolume(BoxVol(V3(4, 4, 0), V3(4, 4, 0)), sq, ss);
  EXPECT_EQ(ChooseSplitAxis(2, sq, ss, 2, split), 0);
  EXPECT_EQ(ChooseSplitAxis(3, sq, ss, 0, split), 0);
}

TEST(FixedVolOps, VolumeOfPlanes) {
  TPlaneSet box;
  const float planes[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 2}, {0, -1, 0, 2}, {0, 0, 1, 3}, {0, 0, -1, 3}};
  for (const auto& p : planes) box.mPlanes[box.mCount++] = GVec4<float>(p[0], p[1], p[2], p[3]);
  FixedVol<float> v;
  ASSERT_TRUE(FixedVolOfPlanes(v, box));
  const FixedVol<float> expected = BoxVol(V3(-1, -2, -3), V3(1, 2, 3));
  for (u32 a = 0; a < 9; ++a) {
    EXPECT_NEAR(v.mAxis[a].min, expected.mAxis[a].min, 1e-5f) << a;
    EXPECT_NEAR(v.mAxis[a].max, expected.mAxis[a].max, 1e-5f) << a;
  }
  // Round trip through a bevelled cube's silhouette-free planes: the box's own silhouette along z
  // (four side planes) is open at the ends.
  TPlaneSet two;
  two.mPlanes[two.mCount++] = GVec4<float>(1, 0, 0, 1);
  two.mPlanes[two.mCount++] = GVec4<float>(-1, 0, 0, 1);
  ASSERT_TRUE(FixedVolOfPlanes(v, two));
  for (u32 a = 0; a < 9; ++a) EXPECT_TRUE(v.IsEmpty(a));
  TPlaneSet parallel;
  for (int i = 0; i < 5; ++i) parallel.mPlanes[parallel.mCount++] = GVec4<float>(1, 0, 0, static_cast<float>(i));
  ASSERT_TRUE(FixedVolOfPlanes(v, parallel));
  for (u32 a = 0; a < 9; ++a) EXPECT_TRUE(v.IsEmpty(a));
  TPlaneSet tooMany = box;
  tooMany.mCount = 33;
  EXPECT_FALSE(FixedVolOfPlanes(v, tooMany));
  for (u32 a = 0; a < 9; ++a) EXPECT_TRUE(v.IsEmpty(a));
}

TEST(FixedVolOps, SlabCorners) {
  Range<float> r[9];
  for (u32 a = 0; a < 3; ++a) r[a] = {-1, 1};
  for (u32 a = 3; a < 9; ++a) r[a] = {-1.2f, 1.2f};
  V3 out[48];
  u32 count = 99;
  GetSlabPolytopeCorners(r, out, count, 9);
  EXPECT_EQ(count, 32u);
  GetSlabPolytopeCorners(r, out, count, 3);
  EXPECT_EQ(count, 8u);
  const Range<float> empty[3] = {{1, 0}, {1, 0}, {1, 0}};
  GetSlabPolytopeCorners(empty, out, count, 2);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace qoz::phy::col
