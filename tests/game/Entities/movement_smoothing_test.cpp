#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Data/GameMath.h"
#include "Entities/MovementSmoothing.h"

namespace qoz::test {
namespace {

using namespace game;

constexpr float kDeg = 0.017453292f;

// The body against an aim across the half turn, and twist limits that data may give: none, below
// nothing, not a number, more than a half turn.
TEST(MovementSmoothing, TheBodyTrailsTheAimAcrossTheHalfTurnWithinAnyLimitItIsGiven) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float body, aim, limit, want;
    bool kept;
  } cases[] = {
      {170, -100, 60, -160, false},  // the short way is through the half turn
      {-170, 100, 60, 160, false},
      {170, -170, 60, 170, true},  // 20 degrees apart, not 340
      {0, 90, 0, 90, false},       // no twist: the body faces the aim
      {0, 90, -60, 90, false},     // a limit below nothing is none, never a body beyond the aim
      {0, -90, -60, -90, false},
      {0, 90, nan, 90, false},
      {0, 179, 400, 0, true},  // more than a half turn: the body never has to follow
  };
  for (const Case& c : cases) {
    bool reset = false, kept = false;
    const float body = BodyYawForAim(c.body * kDeg, c.aim * kDeg, c.limit * kDeg, reset, kept);
    EXPECT_NEAR(AngleDifference(body, c.want * kDeg), 0.0f, 1e-4f) << c.body << " " << c.aim << " " << c.limit;
    EXPECT_EQ(kept, c.kept) << c.body << " " << c.aim << " " << c.limit;
  }
  bool reset = true, kept = true;
  EXPECT_NEAR(BodyYawForAim(0, 2.0f, -1.0f, reset, kept), 2.0f, 1e-6f);
  EXPECT_FALSE(reset);
}

// Frame times from none to far past arrival, and a ratio that is no number, stay on the segment.
TEST(MovementSmoothing, TheGlideStaysBetweenItsEnds) {
  const TMathVec3 from(0, 0, 0), to(10, -4, 2);
  for (const float h : {0.0f, -3.0f, 1.0f, 1e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    const TMathVec3 p = SmoothedPosition(from, to, h);
    const TMathVec3& want = h > 0.0f || std::isnan(h) ? to : from;
    EXPECT_EQ(p.x, want.x) << h;
    EXPECT_EQ(p.y, want.y) << h;
    EXPECT_EQ(p.z, want.z) << h;
  }
  EXPECT_NEAR(SmoothedPosition(from, to, 0.25f).x, 2.5f, 1e-6f);
}

}  // namespace
}  // namespace qoz::test
