#pragma once
// The pose an object is moved to by its animation's root motion: root motion accumulates in the
// object's own frame on top of the pose last written, and when something else moved the object
// between two writes, the accumulation restarts from where the object now is instead of pulling it
// back. Shared by the layer list's root application and the root-motion controller.
#include "anm/anmTransform.h"

namespace qoz::gfx {

class TRootMotionPose {
 public:
  // Tolerance per component under which a pose counts as the one last written.
  static constexpr float kTolerance = 0.001f;

  // Starts from `position`, `rotation` (the node's world pose when attached).
  void Reset(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation);
  // Adds one step of root motion, its translation taken in the current rotation's frame.
  void Accumulate(const anmTransform& motion);
  // `position` and `rotation` hold the node's present pose and receive the pose to write. A position
  // or rotation moved away from the last written one by other code is kept, and the accumulation
  // continues from it.
  void Resolve(GVec3<float>& position, numeric::TQuaternion<float>& rotation);
  // A root scale worth writing: one component off the present scale by more than the tolerance.
  static bool ScaleDiffers(const GVec3<float>& rootScale, const GVec3<float>& present);

  const GVec3<float>& GetPosition() const { return mPosition; }
  const numeric::TQuaternion<float>& GetRotation() const { return mRotation; }

 private:
  GVec3<float> mPosition;
  numeric::TQuaternion<float> mRotation = numeric::TQuaternion<float>::Identity();
  GVec3<float> mLastPosition;
  numeric::TQuaternion<float> mLastRotation = numeric::TQuaternion<float>::Identity();
};

}  // namespace qoz::gfx
