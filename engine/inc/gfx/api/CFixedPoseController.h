#pragma once
// A transform controller that holds its object at the pose (world position and rotation) the object
// had when the controller was attached: whatever moves the object in between, the next controller
// update puts it back. The graphics debug mode installs it in place of a root controller to freeze a
// character where it stands.
#include "gfx/api/CScnObj.h"

namespace qoz::gfx {

class CFixedPoseController : public CTransformController {
 public:
  // Reference count 0, no frame, targets zero with the identity rotation.
  static dtl::CRefPtr<CFixedPoseController> Create();
  // The controller itself when it is one, else null.
  static CFixedPoseController* Cast(CTransformController* controller);

  // Null detaches; a frame is brought up to date and its present pose captured.
  void Attach(CScnFrame* frame) override;
  // Moves the frame towards the captured pose by the share of the time left that elapsed; with no
  // time left (the only case Attach leaves) it lands on it at once.
  void Update(s32 elapsedMs) override;

  const GVec3<float>& GetTargetPosition() const { return mTargetPosition; }
  const TQuat& GetTargetRotation() const { return mTargetRotation; }
  s32 GetPositionTime() const { return mPositionTime; }
  s32 GetRotationTime() const { return mRotationTime; }

 private:
  GVec3<float> mTargetPosition;
  TQuat mTargetRotation;
  s32 mPositionTime = 0;
  s32 mRotationTime = 0;
};

}  // namespace qoz::gfx
