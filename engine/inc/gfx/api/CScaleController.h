#pragma once
// A transform controller that keeps its object at a multiple of the scale the object had when the
// controller was attached.
#include "gfx/api/CScnObj.h"

namespace qoz::gfx {

class CScaleController : public CTransformController {
 public:
  static dtl::CRefPtr<CScaleController> Create(const GVec3<float>& scale = GVec3<float>(1, 1, 1));
  // The controller itself when it is one, else null.
  static CScaleController* Cast(CTransformController* controller);

  void Attach(CScnFrame* frame) override;
  // Applies base times own scale, but only once every axis is more than the tolerance away from the
  // object's present scale: small drifts are not worth dirtying the subtree for.
  void Update(s32 elapsedMs) override;
  const GVec3<float>& GetScale() const { return mScale; }
  const GVec3<float>& GetBaseScale() const { return mBase; }

  static constexpr float kTolerance = 0.001f;

 private:
  GVec3<float> mScale = GVec3<float>(1, 1, 1);
  GVec3<float> mBase = GVec3<float>(1, 1, 1);
};

}  // namespace qoz::gfx
