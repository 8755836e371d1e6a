#include "gfx/api/TRootMotionPose.h"

#include <cmath>

namespace qoz::gfx {
namespace {

using TQuat = numeric::TQuaternion<float>;

bool Near(float a, float b) { return std::fabs(a - b) <= TRootMotionPose::kTolerance; }

bool SamePosition(const GVec3<float>& a, const GVec3<float>& b) {
  return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

// q and -q are the same rotation.
bool SameRotation(const TQuat& a, const TQuat& b) {
  auto same = [&a](const TQuat& c) { return Near(a.x, c.x) && Near(a.y, c.y) && Near(a.z, c.z) && Near(a.w, c.w); };
  return same(b) || same(-b);
}

}  // namespace

void TRootMotionPose::Reset(const GVec3<float>& position, const TQuat& rotation) {
  mPosition = mLastPosition = position;
  mRotation = mLastRotation = numeric::Normalized(rotation);
}

void TRootMotionPose::Accumulate(const anmTransform& motion) {
  mPosition = mPosition + numeric::Rotate(mRotation, motion.position);
  mRotation = numeric::Normalized(mRotation * motion.rotation);
}

void TRootMotionPose::Resolve(GVec3<float>& position, TQuat& rotation) {
  const bool moved = !SamePosition(position, mLastPosition);
  const bool turned = !SameRotation(rotation, mLastRotation);
  if (moved) mPosition = position;
  if (turned) mRotation = numeric::Normalized(rotation);
  position = mLastPosition = mPosition;
  rotation = mLastRotation = mRotation;
}

bool TRootMotionPose::ScaleDiffers(const GVec3<float>& rootScale, const GVec3<float>& present) {
  return !SamePosition(rootScale, present);
}

}  // namespace qoz::gfx
