#pragma once
// Scales one scene object by a factor per axis on top of its base scale (1, 1, 1 here: the scene has
// no auxiliary controller to ask). The entity presentation drives it from the entity's "visual_scale"
// and from TMsgSetEntityScale, so the scale is held by the controller rather than written once and
// lost to whatever rescales the object next.
#include "gfx/api/CScnObj.h"
#include "numeric/GVec.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz::game {

class CEntityScaleController : public gfx::CTransformController {
 public:
  using THandle = dtl::CRefPtr<CEntityScaleController>;

  // A controller at (1, 1, 1) with no target; empty when memory runs out.
  static THandle Create();
  // out = the controller when it is one of this class; otherwise out is left as it was.
  static void Cast(THandle& out, gfx::CTransformController* controller);
  // Nothing for an empty handle.
  static void SetScale(const THandle& handle, const GVec3<float>& scale);

  void Attach(gfx::CScnFrame* frame) override;
  // Sets the target's scale to base times this scale when any axis is more than kTolerance away from
  // the target's present one.
  void Update(s32 elapsedMs) override;
  const void* GetTypeKey() const override;
  gfx::CScnObj* GetTarget() const { return gfx::CScnFrame::AsObject(mFrame); }
  const GVec3<float>& GetScale() const { return mScale; }

  static constexpr float kTolerance = 0.001f;

 private:
  GVec3<float> mScale = GVec3<float>(1.0f, 1.0f, 1.0f);
};

}  // namespace qoz::game
