#include "Entities/CEntityScaleController.h"

#include <cmath>

#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {
const char kTypeKey = 0;
}

CEntityScaleController::THandle CEntityScaleController::Create() {
  return THandle(cfg::CreateObject<CEntityScaleController>(0));
}

void CEntityScaleController::Cast(THandle& out, gfx::CTransformController* controller) {
  if (controller && controller->GetTypeKey() == &kTypeKey) out = THandle(static_cast<CEntityScaleController*>(controller));
}

void CEntityScaleController::SetScale(const THandle& handle, const GVec3<float>& scale) {
  if (handle) handle->mScale = scale;
}

const void* CEntityScaleController::GetTypeKey() const { return &kTypeKey; }

void CEntityScaleController::Attach(gfx::CScnFrame* frame) { mFrame = gfx::CScnFrame::AsObject(frame); }

void CEntityScaleController::Update(s32) {
  // The scene object lets go of its controller when it is reset or destroyed.
  gfx::CScnObj* target = GetTarget();
  if (!target) return;
  const GVec3<float> base(1.0f, 1.0f, 1.0f);
  const GVec3<float> wanted(base.x * mScale.x, base.y * mScale.y, base.z * mScale.z);
  // Any axis: a change of one factor alone must reach the object too.
  const GVec3<float>& present = target->GetScale();
  if (std::fabs(wanted.x - present.x) > kTolerance || std::fabs(wanted.y - present.y) > kTolerance ||
      std::fabs(wanted.z - present.z) > kTolerance)
    target->SetScale(wanted, true);
}

}  // namespace qoz::game
