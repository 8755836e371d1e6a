#include "phy/col/ThickRayVsTriangle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/phy/PhyTestUtil.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;

const V3 kA(0, 0, 0), kB(4, 0, 0), kC(0, 4, 0), kN(0, 0, 1);

struct TSweepCase {
  const char* name;
  V3 s, d;
  float len, radius;
  s32 sidedness;
  s32 hit;
  float t;
  V3 normal;
};

TEST(ThickRayVsTriangle, SweepCases) {
  const float vz = std::sqrt(0.07f);
  const TSweepCase cases[] = {
      {"falls onto the face", {1, 1, 5}, {0, 0, -1}, 10, 0.5f, 1, 1, 4.5f, {0, 0, 1}},
      {"starts touching", {1, 1, 0.3f}, {0, 0, -1}, 10, 0.5f, 1, 1, 0.0f, {0, 0, 1}},
      {"slides parallel above", {1, 1, 0.2f}, {1, 0, 0}, 5, 0.5f, 1, 1, 0.0f, {0, 0, 1}},
      {"stops short", {1, 1, 5}, {0, 0, -1}, 4, 0.5f, 1, 0, 0, {}},
      {"from behind, one-sided", {1, 1, -5}, {0, 0, 1}, 10, 0.5f, 1, 0, 0, {}},
      {"from behind, two-sided", {1, 1, -5}, {0, 0, 1}, 10, 0.5f, 0, 1, 4.5f, {0, 0, -1}},
      {"just outside edge AB", {2, -0.3f, 5}, {0, 0, -1}, 10, 0.5f, 1, 1, 4.6f, {0, -0.6f, 0.8f}},
      {"just beyond corner B", {4.3f, -0.3f, 5}, {0, 0, -1}, 10, 0.5f, 1, 1, 5 - vz, {0.6f, -0.6f, vz * 2}},
      // On the edge line the face and edge AB touch at the same distance: the face wins.
      {"onto edge AB", {2, 0, 5}, {0, 0, -1}, 10, 0.5f, 1, 1, 4.5f, {0, 0, 1}},
      {"misses", {6, 6, 5}, {0, 0, -1}, 10, 0.5f, 1, 0, 0, {}},
      // A sweep that does not move: only where it already touches, at 0.
      {"still, touching the face", {1, 1, 0.4f}, {0, 0, -1}, 0, 0.5f, 1, 1, 0.0f, {0, 0, 1}},
      {"still, touching edge AB only", {2, -0.3f, 0}, {0, 0, -1}, 0, 0.5f, 1, 1, 0.0f, {0, -1, 0}},
      {"still, clear", {1, 1, 0.6f}, {0, 0, -1}, 0, 0.5f, 1, 0, 0, {}},
      // The face reached exactly at the sweep's end counts like any other candidate.
      {"reaches the face at its end", {1, 1, 5}, {0, 0, -1}, 4.5f, 0.5f, 1, 1, 4.5f, {0, 0, 1}},
  };
  for (const TSweepCase& k : cases) {
    SCOPED_TRACE(k.name);
    TRayCollisionData hit;
    hit.mTriangle = 17;
    const s32 got = CollisionThickRayVsTriangle(k.s, k.d, k.len, k.radius, kA, kB, kC, kN, 0.0f, k.sidedness, hit);
    EXPECT_EQ(got, k.hit);
    EXPECT_EQ(hit.mHitCount, u32(k.hit));
    EXPECT_EQ(hit.mTriangle, 17);
    if (got) {
      EXPECT_NEAR(hit.mDistance, k.t, 1e-5f);
      EXPECT_TRUE(Near(hit.mNormal, k.normal));
    }
  }
}

TEST(ThickRayVsTriangle, EdgeOverlap) {
  const V3 e0(0, 0, 0), e1(4, 0, 0);
  // Starting inside the cylinder: the interval opens at 0.
  Range<float> r = OverlapThickRayVsEdge({1, 0.1f, 0}, {0, 1, 0}, 5, 0.5f, e0, e1);
  EXPECT_EQ(r.min, 0.0f);
  EXPECT_NEAR(r.max, 0.4f, 1e-6f);
  // Moving exactly along the edge keeps the distance to it: touching throughout the edge's slab.
  r = OverlapThickRayVsEdge({1, 0.2f, 0}, {1, 0, 0}, 5, 0.5f, e0, e1);
  EXPECT_EQ(r.min, 0.0f);
  EXPECT_NEAR(r.max, 3.0f, 1e-6f);
  r = OverlapThickRayVsEdge({1, 0.7f, 0}, {1, 0, 0}, 5, 0.5f, e0, e1);
  EXPECT_GT(r.min, r.max);
  // A zero-length edge has no cylinder.
  r = OverlapThickRayVsEdge({1, 0.1f, 0}, {0, 1, 0}, 5, 0.5f, e0, e0);
  EXPECT_EQ(r.min, 0.0f);
  EXPECT_EQ(r.max, -1.0f);
}

TEST(ThickRayVsTriangle, SlidingAlongAnEdgeOutsideTheFaceTouchesIt) {
  // The centre runs parallel to edge AB just outside the triangle, within the radius of it.
  TRayCollisionData hit;
  ASSERT_EQ(CollisionThickRayVsTriangle({1, -0.3f, 0.1f}, {1, 0, 0}, 2, 0.5f, kA, kB, kC, kN, 0.0f, 1, hit), 1);
  EXPECT_EQ(hit.mDistance, 0.0f);
  EXPECT_NEAR(hit.mNormal.y, -0.3f / std::sqrt(0.1f), 1e-5f);
}

TEST(ThickRayVsTriangle, DegenerateTrianglesAreNeverHit) {
  TRayCollisionData hit;
  EXPECT_EQ(CollisionThickRayVsTriangle({1, 0, 5}, {0, 0, -1}, 10, 0.5f, kA, kB, V3(2, 0, 0), kN, 0.0f, 1, hit), 0);
  EXPECT_EQ(CollisionThickRayVsTriangle({0, 0, 5}, {0, 0, -1}, 10, 0.5f, kA, kA, kA, kN, 0.0f, 1, hit), 0);
  EXPECT_EQ(CollisionThickRayVsTriangle({1, 1, 5}, {0, 0, -1}, 10, 0.5f, kA, kB, kC, V3(), 0.0f, 1, hit), 0);
  EXPECT_EQ(hit.mHitCount, 0u);

  ThickRay3f ray;
  ray.mOrigin = V3(1, 0, 5);
  ray.mDirection = V3(0, 0, -1);
  ray.mTMax = 10;
  ray.mRadius = 0.5f;
  EXPECT_EQ(ClipThickRayVsTriangle(ray, kA, kB, V3(8, 0, 0)), 0);
  EXPECT_EQ(ray.mTMax, 10.0f);
}

TEST(ThickRayVsTriangle, ClipShortensTheRay) {
  ThickRay3f ray;
  ray.mOrigin = V3(1, 1, 6);
  ray.mDirection = V3(0, 0, -1);
  ray.mTMin = 1;
  ray.mTMax = 10;
  ray.mRadius = 0.5f;
  ASSERT_EQ(ClipThickRayVsTriangle(ray, kA, kB, kC), 1);
  EXPECT_NEAR(ray.mTMax, 5.5f, 1e-6f);
  EXPECT_TRUE(Near(ray.mNormal, V3(0, 0, 1)));
  // The triangle seen from behind (corners reversed) is not hit.
  ray.mTMax = 10;
  EXPECT_EQ(ClipThickRayVsTriangle(ray, kA, kC, kB), 0);
}

}  // namespace
}  // namespace qoz::phy::col
