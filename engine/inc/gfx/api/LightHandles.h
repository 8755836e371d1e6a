#pragma once
// What game code holds of scene lights: any light (switched on and off, its intensity set), and a
// point light with its colour and range (a weapon's muzzle light, lit per shot). Empty handles do
// nothing and answer empty.
//   gfxScnPointLight muzzle(light.GetPointLight()); muzzle.SetRange(4.0f); light.SetEnabled(true);
#include "gfx/api/CScnLight.h"
#include "gfx/api/Handles.h"

namespace qoz {

class gfxScnPointLight;

class gfxScnLight : public gfxHandle<gfx::CScnLight> {
 public:
  using gfxHandle::gfxHandle;
  operator gfxScnFrame() const { return gfxScnFrame(mPtr.get()); }
  // Empty unless the light is a point light.
  gfxScnPointLight GetPointLight() const;
  void SetEnabled(bool on) const { SetBit(gfx::kFlagEnabled, on); }
  // A light with flag 0x800 goes straight into the harmonics of the objects it reaches, never their
  // dominant light; the game marks its muzzle lights with it.
  void SetFlag800(bool on) const { SetBit(0x800u, on); }
  void SetIntensity(float value) const {
    if (mPtr) mPtr->SetIntensity(value);
  }

 private:
  void SetBit(u32 bit, bool on) const {
    if (mPtr) mPtr->SetFlags(on ? (mPtr->GetFlags() | bit) : (mPtr->GetFlags() & ~bit));
  }
};

class gfxScnPointLight : public gfxHandle<gfx::CScnLightPoint> {
 public:
  using gfxHandle::gfxHandle;
  void Reset() { mPtr = nullptr; }
  gfxScnLight GetLight() const { return gfxScnLight(mPtr.get()); }
  void SetColor(float r, float g, float b, float a) const {
    if (mPtr) mPtr->mColor = GColor<float>(r, g, b, a);
  }
  void SetRange(float range) const {
    if (mPtr) mPtr->SetRange(range);
  }
};

inline gfxScnPointLight gfxScnLight::GetPointLight() const {
  return gfxScnPointLight(gfx::CScnLight::AsPointLight(mPtr.get()));
}

}  // namespace qoz
