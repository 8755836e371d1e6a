// Root motion: the pose an object is moved to, step by step, and what happens when other code moves it.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/api/TRootMotionPose.h"

namespace qoz::test {
namespace {

using gfx::TRootMotionPose;
using TQuat = numeric::TQuaternion<float>;

anmTransform Motion(float x, float y, float z, const TQuat& turn = TQuat::Identity()) {
  anmTransform m;
  m.position = GVec3<float>(x, y, z);
  m.rotation = turn;
  return m;
}

TEST(GfxRootMotion, NodeMovesByTheAnimationsDistanceInItsOwnFrame) {
  // A walk cycle of 1.2 units forward (+z), played in 4 steps, on an object turned a quarter about y.
  const TQuat quarter = numeric::FromAxisAngle(GVec3<float>(0, 1, 0), 1.5707963f);
  TRootMotionPose pose;
  GVec3<float> position(10, 0, 5);
  TQuat rotation = quarter;
  pose.Reset(position, rotation);
  for (int step = 0; step < 4; ++step) {
    pose.Accumulate(Motion(0, 0, 0.3f));
    pose.Resolve(position, rotation);
  }
  // +z turned a quarter about y is +x.
  EXPECT_NEAR(position.x, 11.2f, 1e-4f);
  EXPECT_NEAR(position.y, 0.0f, 1e-4f);
  EXPECT_NEAR(position.z, 5.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(numeric::Dot(rotation, quarter)), 1.0f, 1e-5f);
}

TEST(GfxRootMotion, LaterStepsFollowTheAccumulatedTurn) {
  const TQuat quarter = numeric::FromAxisAngle(GVec3<float>(0, 1, 0), 1.5707963f);
  TRootMotionPose pose;
  GVec3<float> position;
  TQuat rotation = TQuat::Identity();
  pose.Reset(position, rotation);
  pose.Accumulate(Motion(0, 0, 1, quarter));  // forward one, then turn
  pose.Accumulate(Motion(0, 0, 1));           // forward one in the turned frame
  pose.Resolve(position, rotation);
  EXPECT_NEAR(position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(position.z, 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(numeric::Dot(rotation, quarter)), 1.0f, 1e-5f);
}

TEST(GfxRootMotion, AnObjectMovedByOtherCodeIsNotPulledBack) {
  TRootMotionPose pose;
  GVec3<float> position;
  TQuat rotation = TQuat::Identity();
  pose.Reset(position, rotation);
  pose.Accumulate(Motion(0, 0, 1));
  pose.Resolve(position, rotation);
  ASSERT_NEAR(position.z, 1.0f, 1e-6f);

  position.x += 0.5f;  // a push between two updates
  pose.Accumulate(Motion(0, 0, 1));
  pose.Resolve(position, rotation);
  EXPECT_NEAR(position.x, 0.5f, 1e-6f) << "the push is kept";
  EXPECT_NEAR(position.z, 1.0f, 1e-6f) << "this step restarts from the pushed position";
  pose.Accumulate(Motion(0, 0, 1));
  pose.Resolve(position, rotation);
  EXPECT_NEAR(position.z, 2.0f, 1e-6f) << "and accumulation continues from there";

  // A drift within the tolerance is taken as the pose last written.
  position.x += 0.0005f;
  pose.Accumulate(Motion(0, 0, 1));
  pose.Resolve(position, rotation);
  EXPECT_NEAR(position.x, 0.5f, 1e-6f);
  EXPECT_NEAR(position.z, 3.0f, 1e-6f);

  // A turn by other code is kept and the next step follows it; the negated quaternion is no turn.
  const TQuat half = numeric::FromAxisAngle(GVec3<float>(0, 1, 0), 3.14159265f);
  rotation = -rotation;
  pose.Accumulate(Motion(0, 0, 1));
  pose.Resolve(position, rotation);
  EXPECT_NEAR(position.z, 4.0f, 1e-5f);
  rotation = half;
  pose.Accumulate(Motion(0, 0, 1));  // stepped before the turn is seen
  pose.Resolve(position, rotation);
  EXPECT_NEAR(std::fabs(numeric::Dot(rotation, half)), 1.0f, 1e-5f);
  EXPECT_NEAR(position.z, 5.0f, 1e-4f);
  pose.Accumulate(Motion(0, 0, 1));
  pose.Resolve(position, rotation);
  EXPECT_NEAR(position.z, 4.0f, 1e-4f) << "forward is now -z";
}

TEST(GfxRootMotion, RootScaleIsWrittenOnlyPastTheTolerance) {
  const GVec3<float> one(1, 1, 1);
  EXPECT_FALSE(TRootMotionPose::ScaleDiffers(GVec3<float>(1.0005f, 1, 1), one));
  EXPECT_TRUE(TRootMotionPose::ScaleDiffers(GVec3<float>(1.002f, 1, 1), one));
}

}  // namespace
}  // namespace qoz::test
