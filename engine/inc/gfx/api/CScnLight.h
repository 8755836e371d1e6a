#pragma once
// Scene lights (node kind 5): an intensity that may flicker, a light type, and the cache of the
// objects the light reaches that the lighting phase fills each frame. The directional light reaches
// every object, the point light those within its range; irradiance volumes are CIrradianceVolume.
#include "gal/CTexture.h"
#include "gfx/api/CScnFrame.h"
#include "numeric/GColor.h"
#include "qot/dtl/vector.h"

namespace qoz {
class CPropTable;
}

namespace qoz::gfx {

class CScnObj;
class CScnLightDirectional;
class CScnLightPoint;
class CIrradianceVolume;

// What a light keeps of the objects it reaches: the receivers and casters of its shadow (filled by
// the lighting phase for lights that cast shadows), and the shadow map drawn for it with the matrix
// that projects into it.
class CLightObjCache {
 public:
  CLightObjCache() = default;
  ~CLightObjCache();
  CLightObjCache(const CLightObjCache&) = delete;
  CLightObjCache& operator=(const CLightObjCache&) = delete;

  dtl::vector<CScnObj*> mReceivers;
  dtl::vector<CScnObj*> mCasters;
  gal::CTexture::TRef mShadowMap;
  GMat4x4<float> mShadowMatrix = GMat4x4<float>::Identity();
};

class CScnLight : public CScnNode {
 public:
  enum ELightType : u32 { kDirectional = 1, kPoint = 2, kIrradianceVolume = 3 };

  CScnLight() : CScnNode(kKindLight) {}
  ~CScnLight() override;

  // The node's Init; a light starts shown and enabled.
  int Init(const qot::HashStringNS& userName, const qot::HashStringNS& name, CScnFrame* parent);
  // The flicker: with a period P, the phase moves on by the elapsed time and the intensity is the
  // base intensity plus a sine over the period and a random part.
  void Update(s32 elapsedMs) override;
  // The base intensity, with the flicker applied at once.
  void SetIntensity(float value);
  virtual u32 GetLightType() const = 0;
  // Editable properties: entries inserted at pos (which then moves on by one) or appended when pos
  // lies past the table; applied back from the entry at index when it carries the modified mark.
  virtual void RegisterProperties(CPropTable& table, u32& pos);
  virtual void ApplyProperties(CPropTable& table, u32 index);
  // Created on first use.
  CLightObjCache* GetObjCache();
  CLightObjCache* FindObjCache() const { return mObjCache; }

  static CScnLight* AsLight(CScnFrame* frame) {
    return frame && frame->GetKind() == kKindLight ? static_cast<CScnLight*>(frame) : nullptr;
  }
  static CScnLightDirectional* AsDirectionalLight(CScnLight* light);
  static CScnLightPoint* AsPointLight(CScnLight* light);
  static CIrradianceVolume* AsIrradianceVolume(CScnLight* light);

  float mIntensity = 1.0f;
  float mBaseIntensity = 1.0f;
  // Milliseconds; 0 (or less) does not flicker.
  s32 mFlickerPeriod = 0;
  float mFlickerRandom = 0.1f;
  float mFlickerAmplitude = 0.1f;
  s32 mFlickerPhase = 0;

 protected:
  // The sphere around the world position as the light's spatial bounds; a radius that is not above
  // zero reaches nothing.
  void SetSphereBounds(float radius);

 private:
  CLightObjCache* mObjCache = nullptr;
};

class CScnLightDirectional : public CScnLight {
 public:
  u32 GetLightType() const override { return kDirectional; }
  // "Direction".
  void RegisterProperties(CPropTable& table, u32& pos) override;
  void ApplyProperties(CPropTable& table, u32 index) override;
  // Everywhere: the bounds overlap every object.
  void UpdateBounds(int) override;
  void SetDirection(const GVec3<float>& direction);

  // The way the light travels, world space, as given (not normalised).
  GVec3<float> mDirection = GVec3<float>(0, 0, -1);
  GColor<float> mColor = GColor<float>(1, 1, 1, 1);
};

class CScnLightPoint : public CScnLight {
 public:
  u32 GetLightType() const override { return kPoint; }
  void UpdateBounds(int) override;
  // A range that is not a finite number above zero reaches no object.
  void SetRange(float range);
  float GetRange() const { return mRange; }

  GColor<float> mColor = GColor<float>(1, 1, 1, 1);

 private:
  float mRange = 1.0f;
};

}  // namespace qoz::gfx
