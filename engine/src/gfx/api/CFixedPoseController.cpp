#include "gfx/api/CFixedPoseController.h"

#include <cmath>

#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {
// The share of the way to go this step, and the time left after it.
float Step(s32& timeLeft, s32 elapsedMs) {
  if (elapsedMs < timeLeft) {
    const float factor = float(elapsedMs) / float(timeLeft);
    timeLeft -= elapsedMs;
    return factor;
  }
  timeLeft = 0;
  return 1.0f;
}
}  // namespace

dtl::CRefPtr<CFixedPoseController> CFixedPoseController::Create() {
  return dtl::CRefPtr<CFixedPoseController>(cfg::CreateObject<CFixedPoseController>(0));
}

CFixedPoseController* CFixedPoseController::Cast(CTransformController* controller) {
  return dynamic_cast<CFixedPoseController*>(controller);
}

void CFixedPoseController::Attach(CScnFrame* frame) {
  mFrame = frame;
  if (!frame) return;
  frame->UpdateIfDirty();
  mTargetPosition = frame->GetWorldPosition();
  mTargetRotation = frame->GetWorldRotation();
  mPositionTime = 0;
  mRotationTime = 0;
}

void CFixedPoseController::Update(s32 elapsedMs) {
  CScnFrame* frame = mFrame;
  if (!frame) return;
  const GVec3<float> a = frame->GetWorldPosition();
  const float f = Step(mPositionTime, elapsedMs);
  frame->SetWorldPosition(GVec3<float>(a.x + (mTargetPosition.x - a.x) * f, a.y + (mTargetPosition.y - a.y) * f,
                                       a.z + (mTargetPosition.z - a.z) * f));
  const TQuat b = frame->GetWorldRotation();
  const float g = Step(mRotationTime, elapsedMs);
  TQuat target = mTargetRotation;
  // The shorter way round: q and -q are one rotation.
  if (target.x * b.x + target.y * b.y + target.z * b.z + target.w * b.w < 0.0f) target = -target;
  TQuat q = b + (target - b) * g;
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (length > 0.0f) q = q * (1.0f / length);
  else q = target;
  frame->SetWorldRotation(q);
}

}  // namespace qoz::gfx
