#include "gfx/api/CScaleController.h"

#include <cmath>

#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

dtl::CRefPtr<CScaleController> CScaleController::Create(const GVec3<float>& scale) {
  dtl::CRefPtr<CScaleController> controller(cfg::CreateObject<CScaleController>(0));
  if (controller) controller->mScale = scale;
  return controller;
}

CScaleController* CScaleController::Cast(CTransformController* controller) {
  return dynamic_cast<CScaleController*>(controller);
}

void CScaleController::Attach(CScnFrame* frame) {
  CScnObj* object = CScnFrame::AsObject(frame);
  // Attached again to the same object: its present scale may already be the controller's doing.
  if (object == mFrame) return;
  mFrame = object;
  mBase = object ? object->GetScale() : GVec3<float>(1, 1, 1);
}

void CScaleController::Update(s32) {
  CScnObj* object = CScnFrame::AsObject(mFrame);
  if (!object) return;
  const GVec3<float> wanted(mBase.x * mScale.x, mBase.y * mScale.y, mBase.z * mScale.z);
  const GVec3<float>& present = object->GetScale();
  if (std::fabs(wanted.x - present.x) > kTolerance && std::fabs(wanted.y - present.y) > kTolerance &&
      std::fabs(wanted.z - present.z) > kTolerance)
    object->SetScale(wanted, false);
}

}  // namespace qoz::gfx
