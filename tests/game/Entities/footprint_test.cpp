#include <gtest/gtest.h>

#include <cmath>

#include "Entities/EntityFootprint.h"

namespace qoz::test {
namespace {

using namespace game;

TMathQuat TurnZ(float degrees) {
  TMathQuat q;
  QuatFromAngleZ(q, degrees * 0.017453292f);
  return q;
}

bool IsConvexCounterClockwise(const dtl::vector<TMathVec2>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    const TMathVec2 &a = p[i], &b = p[(i + 1) % p.size()], &c = p[(i + 2) % p.size()];
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0f) return false;
  }
  return true;
}

TEST(EntityFootprint, ABoxSeenFromAboveIsItsFourCornersPlaced) {
  struct Row {
    float turn;
    TMathVec3 min, max;
  };
  const Row rows[] = {
      {45, {-1, -1, -1}, {1, 1, 1}},  // upper and lower corners meet: duplicates dropped
      {0, {-2, -0.5f, 0}, {2, 0.5f, 3}},
      {30, {-0.3f, -0.3f, 0}, {0.3f, 0.3f, 1.8f}},
  };
  for (const Row& r : rows) {
    TEntityFootprint f;
    BuildFootprint(r.min, r.max, TurnZ(r.turn), {10, 20, 5}, f);
    ASSERT_EQ(f.mPoints.size(), 4u) << r.turn;
    EXPECT_TRUE(IsConvexCounterClockwise(f.mPoints)) << r.turn;
    EXPECT_FLOAT_EQ(f.mMinHeight, 5 + r.min.z - 1.3f) << r.turn;
    EXPECT_FLOAT_EQ(f.mMaxHeight, 5 + r.max.z) << r.turn;
    // Every corner is half the box's diagonal from the entity.
    const float half = std::hypot(r.max.x - r.min.x, r.max.y - r.min.y) / 2;
    for (const TMathVec2& p : f.mPoints) EXPECT_NEAR(std::hypot(p.x - 10, p.y - 20), half, 1e-4f) << r.turn;
  }
}

// An object whose origin lies outside its box (hung at a hinge or a corner) keeps its whole ground.
TEST(EntityFootprint, ABoxBesideItsOriginKeepsAllItsCorners) {
  for (const float turn : {0.0f, 30.0f, 90.0f, 200.0f}) {
    TEntityFootprint f;
    BuildFootprint({1, 1, 0}, {2, 3, 1}, TurnZ(turn), {5, 0, 0}, f);
    ASSERT_EQ(f.mPoints.size(), 4u) << turn;
    EXPECT_TRUE(IsConvexCounterClockwise(f.mPoints)) << turn;
    float area = 0;
    for (size_t i = 0; i < 4; ++i) {
      const TMathVec2 &a = f.mPoints[i], &b = f.mPoints[(i + 1) % 4];
      area += (a.x * b.y - b.x * a.y) / 2;
    }
    EXPECT_NEAR(area, 2.0f, 1e-4f) << turn;
  }
}

TEST(EntityFootprint, ABoxTooSmallToTellItsCornersApartKeepsAPolygon) {
  // A group without geometry and a border below 0.05: every corner lies within 0.1 of the next.
  for (const float border : {0.0f, 0.01f, 0.049f}) {
    TEntityFootprint f;
    BuildFootprint({-border, -border, -border}, {border, border, border}, TurnZ(0), {3, 4, 0}, f);
    ASSERT_EQ(f.mPoints.size(), 3u) << border;
    for (const TMathVec2& p : f.mPoints) {
      EXPECT_NEAR(p.x, 3.0f, 0.05f);
      EXPECT_NEAR(p.y, 4.0f, 0.05f);
    }
  }
  // Not a number in the box: the walk still ends.
  TEntityFootprint f;
  BuildFootprint({NAN, 0, 0}, {1, 1, 1}, TurnZ(0), {0, 0, 0}, f);
  EXPECT_GE(f.mPoints.size(), 3u);
}

}  // namespace
}  // namespace qoz::test
