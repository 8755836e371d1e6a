#include "phy/col/BoundingVolume.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/phy/PhyTestUtil.h"
#include "engine/phy/RecordingDrawer.h"
#include "phy/col/CapsuleOverlaps.h"
#include "phy/col/FixedVolOps.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;
using BV = TBoundingVolume;

const BV kEverything = BV::OfKind(EVolumeKind_Everything);
const BV kEmpty = BV::OfKind(EVolumeKind_Empty);

TEST(BoundingVolume, BoxCentreAndProjection) {
  V3 lo, hi, c;
  GetBox(kEverything, lo, hi);
  EXPECT_TRUE(Near(lo, V3(-1000, -1000, -1000)));
  EXPECT_TRUE(Near(hi, V3(1000, 1000, 1000)));
  GetBox(kEmpty, lo, hi);
  EXPECT_TRUE(Near(lo, V3()) && Near(hi, V3()));
  GetBox(BV::Capsule(V3(0, 0, 0), V3(2, 0, 0), 0.5f), lo, hi);
  EXPECT_TRUE(Near(lo, V3(-0.5f, -0.5f, -0.5f)));
  EXPECT_TRUE(Near(hi, V3(2.5f, 0.5f, 0.5f)));
  GetCentre(c, BV::Capsule(V3(0, 0, 0), V3(2, 4, 0), 0.5f));
  EXPECT_TRUE(Near(c, V3(1, 2, 0)));
  GetCentre(c, kEverything);
  EXPECT_TRUE(Near(c, V3()));

  Range<float> r;
  ProjectOnAxis(r, kEmpty, V3(), V3(1, 0, 0));
  EXPECT_EQ(r.min, 0.0f);
  EXPECT_EQ(r.max, -1.0f);
  ProjectOnAxis(r, kEverything, V3(), V3(1, 0, 0));
  EXPECT_EQ(r.min, -1e6f);
  EXPECT_EQ(r.max, 1e6f);
  ProjectOnAxis(r, BV::Box(V3(0, 0, 0), V3(2, 4, 6)), V3(1, 0, 0), V3(0, 1, 0));
  EXPECT_FLOAT_EQ(r.min, 0.0f);
  EXPECT_FLOAT_EQ(r.max, 4.0f);
  ProjectOnAxis(r, BV::Capsule(V3(0, 0, 0), V3(0, 0, 2), 1.0f), V3(), V3(0, 0, 1));
  EXPECT_FLOAT_EQ(r.min, -1.0f);
  EXPECT_FLOAT_EQ(r.max, 3.0f);
}

TEST(BoundingVolume, MergeAndInflate) {
  BV s = BV::Sphere(V3(1, 1, 1), 1);
  Merge(s, BV::Sphere(V3(1, 1, 1), 2));
  EXPECT_EQ(s.mKind, EVolumeKind_Sphere);
  EXPECT_EQ(s.mData[3], 2.0f);
  Merge(s, BV::Sphere(V3(5, 1, 1), 0.5f));
  ASSERT_EQ(s.mKind, EVolumeKind_Capsule);
  EXPECT_TRUE(Near(s.P0(), V3(1, 1, 1)) && Near(s.P1(), V3(5, 1, 1)));
  EXPECT_EQ(s.mData[6], 2.0f);

  BV b = BV::Box(V3(0, 0, 0), V3(1, 1, 1));
  Merge(b, BV::Sphere(V3(3, 0, 0), 1));
  ASSERT_EQ(b.mKind, EVolumeKind_Box);
  EXPECT_TRUE(Near(b.P0(), V3(0, -1, -1)) && Near(b.P1(), V3(4, 1, 1)));
  Merge(b, kEverything);
  EXPECT_EQ(b.mKind, EVolumeKind_Everything);
  BV e = kEmpty;
  Merge(e, BV::Sphere(V3(1, 2, 3), 4));
  EXPECT_EQ(e.mKind, EVolumeKind_Sphere);
  EXPECT_EQ(e.mData[2], 3.0f);
  BV keep = BV::Sphere(V3(1, 2, 3), 4);
  Merge(keep, kEmpty);
  EXPECT_EQ(keep.mKind, EVolumeKind_Sphere);

  BV box = BV::Box(V3(0, 0, 0), V3(2, 2, 2));
  Inflate(box, 1);
  EXPECT_TRUE(Near(box.P0(), V3(-1, -1, -1)) && Near(box.P1(), V3(3, 3, 3)));
  BV cap = BV::Capsule(V3(), V3(1, 0, 0), 1);
  Inflate(cap, 0.5f);
  EXPECT_EQ(cap.mData[6], 1.5f);
}

TEST(BoundingVolume, FixedVolOfEachKind) {
  FixedVol<float> f;
  ToFixedVol(BV::Box(V3(-1, -2, -3), V3(1, 2, 3)), f);
  EXPECT_FLOAT_EQ(f.mAxis[0].min, -1);
  EXPECT_FLOAT_EQ(f.mAxis[2].max, 3);
  EXPECT_NEAR(f.mAxis[3].max, 3 * kAxisDiag, 1e-5f);
  ToFixedVol(BV::Capsule(V3(0, 0, 0), V3(4, 0, 0), 1), f);
  EXPECT_FLOAT_EQ(f.mAxis[0].min, -1);
  EXPECT_FLOAT_EQ(f.mAxis[0].max, 5);
  EXPECT_FLOAT_EQ(f.mAxis[1].max, 1);
  ToFixedVol(kEverything, f);
  EXPECT_EQ(f.mAxis[8].min, -1000.0f);
  ToFixedVol(kEmpty, f);
  for (u32 a = 0; a < 9; ++a) EXPECT_TRUE(f.IsEmpty(a));
}

TEST(BoundingVolume, OverlapTable) {
  struct Case {
    const char* name;
    BV a, b;
    bool overlap;
  };
  const BV unitBox = BV::Box(V3(-1, -1, -1), V3(1, 1, 1));
  const Case cases[] = {
      {"empty never", kEmpty, kEverything, false},
      {"everything always", kEverything, BV::Sphere(V3(1e5f, 0, 0), 1), true},
      {"spheres touching count", BV::Sphere(V3(0, 0, 0), 1), BV::Sphere(V3(2, 0, 0), 1), true},
      {"spheres apart", BV::Sphere(V3(0, 0, 0), 1), BV::Sphere(V3(2.1f, 0, 0), 1), false},
      {"sphere touching box is no overlap", BV::Sphere(V3(2, 0, 0), 1), unitBox, false},
      {"sphere into box", unitBox, BV::Sphere(V3(1.9f, 0, 0), 1), true},
      {"sphere near capsule", BV::Sphere(V3(1, 1.9f, 0), 1), BV::Capsule(V3(0, 0, 0), V3(2, 0, 0), 1), true},
      {"sphere past capsule end", BV::Sphere(V3(4.1f, 0, 0), 1), BV::Capsule(V3(0, 0, 0), V3(2, 0, 0), 1), false},
      {"boxes touching", unitBox, BV::Box(V3(1, 1, 1), V3(2, 2, 2)), true},
      {"boxes apart", unitBox, BV::Box(V3(1.01f, 0, 0), V3(2, 2, 2)), false},
      {"capsule through box", BV::Capsule(V3(-5, 0, 0), V3(5, 0, 0), 0.1f), unitBox, true},
      {"capsule beside box edge", BV::Capsule(V3(-5, 1.5f, 1.5f), V3(5, 1.5f, 1.5f), 0.8f), unitBox, true},
      {"capsule past box edge", BV::Capsule(V3(-5, 1.5f, 1.5f), V3(5, 1.5f, 1.5f), 0.7f), unitBox, false},
      {"capsules crossing", BV::Capsule(V3(-1, 0, 0), V3(1, 0, 0), 0.2f), BV::Capsule(V3(0, -1, 0.3f), V3(0, 1, 0.3f), 0.2f), true},
      {"capsules apart", BV::Capsule(V3(-1, 0, 0), V3(1, 0, 0), 0.2f), BV::Capsule(V3(0, -1, 0.5f), V3(0, 1, 0.5f), 0.2f), false},
      {"unknown kind", BV::OfKind(9), unitBox, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverlapVolumeVsVolume(c.a, c.b), c.overlap) << c.name;
    EXPECT_EQ(OverlapVolumeVsVolume(c.b, c.a), c.overlap) << c.name << " (swapped)";
  }
}

TEST(CapsuleOverlaps, ShortCapsuleNearABoxEdgeOverlaps) {
  // A segment of length 0.05 (L² = 0.0025) crossing the box's edge region diagonally: its nearest
  // point is inside the segment and well within the radius.
  GMat3x4<float> frame;
  frame[0] = frame[5] = frame[10] = 1.0f;
  const V3 h(1, 1, 1);
  const float s = 0.70710677f;
  EXPECT_TRUE(OverlapCapsuleVsBox(V3(1.2f, 1.2f, 0), V3(s, -s, 0), 0.3f, 0.05f, frame, h));
  EXPECT_FALSE(OverlapCapsuleVsBox(V3(1.3f, 1.3f, 0), V3(s, -s, 0), 0.3f, 0.05f, frame, h));
  // A rotated, moved box.
  GMat3x4<float> turned;
  turned[1] = -1.0f;  // x axis of the box along world y
  turned[4] = 1.0f;
  turned[10] = 1.0f;
  turned[3] = 10.0f;
  EXPECT_TRUE(OverlapCapsuleVsBox(V3(10, 2.5f, 0), V3(1, 0, 0), 0.6f, 1.0f, turned, V3(2, 1, 1)));
  EXPECT_FALSE(OverlapCapsuleVsBox(V3(10, 2.5f, 0), V3(1, 0, 0), 0.4f, 1.0f, turned, V3(2, 1, 1)));
  EXPECT_TRUE(OverlapSphereVsCapsule(V3(0, 0.5f, 0), 0.1f, V3(), V3(1, 0, 0), 0.5f, 0.0f));
}

TEST(BoundingVolume, RaysAgainstVolumes) {
  Range<float> r;
  const BV box = BV::Box(V3(-1, -1, -1), V3(1, 1, 1));
  EXPECT_TRUE(OverlapRayVsVolume(box, V3(-5, 0, 0), V3(1, 0, 0), 10, r));
  EXPECT_FLOAT_EQ(r.min, 4);
  EXPECT_FLOAT_EQ(r.max, 6);
  // Parallel to a face: outside the slab misses, inside it does not limit.
  EXPECT_FALSE(OverlapRayVsVolume(box, V3(-5, 2, 0), V3(1, 0, 0), 10, r));
  EXPECT_EQ(r.max, -1.0f);
  EXPECT_TRUE(OverlapRayVsVolume(box, V3(-5, 0.5f, 0), V3(1, 0, 0), 10, r));
  // A small component is not parallel: over a long ray it climbs onto the box.
  EXPECT_TRUE(OverlapRayVsVolume(box, V3(-2000, 2, 0), V3(1, -0.0005f, 0), 3000, r));
  EXPECT_FALSE(OverlapRayVsVolume(box, V3(-5, 0, 0), V3(1, 0, 0), 3.9f, r));
  EXPECT_TRUE(OverlapThickRayVsVolume(box, V3(-5, 1.5f, 0), V3(1, 0, 0), 10, 0.6f, r));

  const BV sphere = BV::Sphere(V3(0, 0, 0), 2);
  EXPECT_TRUE(OverlapRayVsVolume(sphere, V3(0.5f, 0, 0), V3(1, 0, 0), 10, r));
  EXPECT_EQ(r.min, 0.0f);
  EXPECT_FLOAT_EQ(r.max, 1.5f);
  EXPECT_FALSE(OverlapRayVsVolume(sphere, V3(5, 0, 0), V3(1, 0, 0), 10, r));

  const BV cap = BV::Capsule(V3(0, 0, -2), V3(0, 0, 2), 1);
  EXPECT_TRUE(OverlapRayVsVolume(cap, V3(-5, 0, 0), V3(1, 0, 0), 10, r));
  EXPECT_EQ(r.max, 10.0f) << "the range is not narrowed to the hit";
  EXPECT_FALSE(OverlapRayVsVolume(cap, V3(-5, 0, 3.5f), V3(1, 0, 0), 10, r));
  EXPECT_TRUE(OverlapThickRayVsVolume(cap, V3(-5, 0, 3.5f), V3(1, 0, 0), 10, 0.6f, r));
  EXPECT_FALSE(OverlapRayVsVolume(kEmpty, V3(), V3(1, 0, 0), 1, r));
  EXPECT_TRUE(OverlapRayVsVolume(kEverything, V3(), V3(1, 0, 0), 7, r));
  EXPECT_EQ(r.max, 7.0f);
}

TEST(BoundingVolume, RayVersusCapsule) {
  const V3 c(0, 0, 0), u(0, 0, 1);
  const float r = 1, h = 6;  // segment z in [-2, 2]
  TRayCollisionData hit;
  EXPECT_EQ(CollisionRayVsCapsule(V3(-5, 0, 1), V3(1, 0, 0), 10, c, u, r, r * r, h, true, hit), 1);
  EXPECT_FLOAT_EQ(hit.mDistance, 4);
  EXPECT_TRUE(Near(hit.mNormal, V3(-1, 0, 0)));
  // A cap hit reports the cap sphere's normal.
  TRayCollisionData cap;
  EXPECT_EQ(CollisionRayVsCapsule(V3(-5, 0, 2.5f), V3(1, 0, 0), 10, c, u, r, r * r, h, true, cap), 1);
  const float x = -std::sqrt(1.0f - 0.25f);
  EXPECT_NEAR(cap.mDistance, 5 + x, 1e-5f);
  EXPECT_TRUE(Near(cap.mNormal, V3(x, 0, 0.5f)));
  // Exactly along the axis: only a cap, the first one entered.
  for (float dir : {1.0f, -1.0f}) {
    TRayCollisionData axial;
    EXPECT_EQ(CollisionRayVsCapsule(V3(0.5f, 0, -10 * dir), V3(0, 0, dir), 20, c, u, r, r * r, h, true, axial), 1);
    const float enter = 10 - 2 - std::sqrt(1 - 0.25f);
    EXPECT_NEAR(axial.mDistance, enter, 1e-4f) << dir;
    EXPECT_TRUE(Near(axial.mNormal, V3(0.5f, 0, -dir * std::sqrt(0.75f)), 1e-4f)) << dir;
  }
  TRayCollisionData miss;
  EXPECT_EQ(CollisionRayVsCapsule(V3(1.5f, 0, -10), V3(0, 0, 1), 20, c, u, r, r * r, h, true, miss), 0);
  EXPECT_EQ(CollisionRayVsCapsule(V3(0, 0, -10), V3(0, 0, 1), 5, c, u, r, r * r, h, true, miss), 0);
  EXPECT_EQ(miss.mHitCount, 0u);
}

TEST(BoundingVolume, DebugDrawing) {
  test::RecordingDrawer d;
  const GVec4<float> colour(1, 0, 0, 1);
  DebugDrawVolume(&d, BV::Sphere(V3(1, 2, 3), 4), colour);
  DebugDrawVolume(&d, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), colour);
  DebugDrawVolume(&d, BV::Capsule(V3(0, 0, 0), V3(0, 4, 0), 1), colour);
  DebugDrawVolume(&d, kEverything, colour);
  DebugDrawVolume(&d, kEmpty, colour);
  DebugDrawVolume(nullptr, kEmpty, colour);
  ASSERT_EQ(d.calls.size(), 3u);
  EXPECT_EQ(d.calls[0].op, "sphere");
  EXPECT_EQ(d.calls[0].detail, 4u);
  EXPECT_EQ(d.calls[1].op, "box");
  ASSERT_EQ(d.calls[2].op, "capsule");
  const auto& f = d.calls[2].frame;
  EXPECT_TRUE(Near(V3(f[0], f[4], f[8]), V3(0, 1, 0)));
  EXPECT_TRUE(Near(V3(f[3], f[7], f[11]), V3(0, 2, 0)));
  EXPECT_NEAR(f[0] * f[1] + f[4] * f[5] + f[8] * f[9], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(d.calls[2].length, 4);

  // Slabs: three draw one box and no lines; nine draw the bevelled cube's 48 edges.
  test::RecordingDrawer s;
  Range<float> r[9];
  for (u32 a = 0; a < 3; ++a) r[a] = {-1, 1};
  for (u32 a = 3; a < 9; ++a) r[a] = {-1.2f, 1.2f};
  DrawSlabs(&s, r, colour, 3);
  EXPECT_EQ(s.Count("box"), 1u);
  EXPECT_EQ(s.Count("line"), 0u);
  DrawSlabs(&s, r, colour, 9);
  EXPECT_EQ(s.Count("line"), 48u);
}

}  // namespace
}  // namespace qoz::phy::col
