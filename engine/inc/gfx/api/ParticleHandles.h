#pragma once
// What game code (the level's effects) holds of a particle visual: the visual and its particle system,
// to stop, restart and ask whether an effect has died out. Empty handles answer 0 or false.
//   ps.SetLoop(false); ps.SetEmitting(false);  ...later...  if (!ps.IsAlive()) remove the object
#include "gfx/api/CVisualPS.h"
#include "gfx/api/Handles.h"

namespace qoz {

class gfxParticleSystem : public gfxHandle<gfx::CParticleSystem> {
 public:
  using gfxHandle::gfxHandle;
  bool Restart() const {
    if (!mPtr) return false;
    mPtr->Restart();
    return true;
  }
  void SetEmitting(bool on) const {
    if (mPtr) mPtr->SetEmitting(on);
  }
  void SetLoop(bool on) const {
    if (mPtr) mPtr->SetLoop(on, 0.0f);
  }
  bool IsLooping() const { return mPtr && mPtr->GetSettings().mLoop; }
  bool IsAlive() const { return mPtr && mPtr->IsAlive(); }
  void SetDirection(const GVec3<float>& direction) const {
    if (mPtr) mPtr->SetDirection(direction);
  }
};

class gfxVisualPS : public gfxHandle<gfx::CVisualPS> {
 public:
  gfxVisualPS() = default;
  // Empty unless the visual is a particle visual.
  explicit gfxVisualPS(const gfxVisual& visual)
      : gfxHandle(visual && visual.Get()->GetType() == gfx::CVisualPS::GetKindName()
                      ? static_cast<gfx::CVisualPS*>(visual.Get())
                      : nullptr) {}
  gfxParticleSystem GetParticleSystem() const { return gfxParticleSystem(mPtr ? mPtr->GetSystem() : nullptr); }
};

}  // namespace qoz
