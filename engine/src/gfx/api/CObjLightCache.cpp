#include "gfx/api/CObjLightCache.h"

#include <cmath>

#include "gfx/api/CIrradianceVolume.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"

namespace qoz::gfx {

namespace {

// Rec. 709 luminance of the light's colour.
float Luminance(const GColor<float>& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

}  // namespace

GVec3<float> CObjLightCache::GetPosition() const {
  if (!mOwner) return GVec3<float>(0, 0, 0);
  // The sphere's centre is added without the object's rotation.
  const GVec3<float> at = mOwner->GetWorldPosition();
  return at + mOwner->GetSphere().mCenter;
}

void CObjLightCache::Reset(s32 stamp) {
  for (float& v : mSH) v = 0.0f;
  mDominant = nullptr;
  mImportance = kNoImportance;
  mCount = 0;
  mStamp = stamp;
}

void CObjLightCache::SetSH(const float (&sh)[27]) {
  for (u32 i = 0; i < 27; ++i) mSH[i] = sh[i];
}

void CObjLightCache::ConsiderLight(CScnLight* light) {
  if (!light) return;
  ++mCount;
  switch (light->GetLightType()) {
    case CScnLight::kPoint: {
      const CScnLightPoint* point = CScnLight::AsPointLight(light);
      const float range = point->GetRange();
      // A light without a range reaches nothing: it never matters more than no light at all, and
      // its quotient would divide by zero.
      float importance = kNoImportance;
      if (range > 0.0f) {
        const GVec3<float> d = light->GetWorldPosition() - GetPosition();
        importance = (1.0f - LengthSq(d) / (range * range)) * light->mBaseIntensity * Luminance(point->mColor);
      }
      if (importance > mImportance) {
        if (mDominant) AddLight(mDominant);
        mDominant = light;
        mImportance = importance;
      } else {
        AddLight(light);
      }
      break;
    }
    case CScnLight::kDirectional:
      if (mDominant) AddLight(mDominant);
      mDominant = light;
      mImportance = kDirectionalImportance;
      break;
    default: AddLight(light); break;
  }
}

void CObjLightCache::AddLight(CScnLight* light) {
  if (!light) return;
  if (light == mDominant) mDominant = nullptr;
  const float intensity = light->mIntensity;
  switch (light->GetLightType()) {
    case CScnLight::kIrradianceVolume: {
      const CIrradianceVolume* volume = CScnLight::AsIrradianceVolume(light);
      float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      if (!volume->FindTetrahedron(GetPosition(), mTetrahedron, weights)) return;
      const CIrradianceVolume::TTetrahedron& t = volume->GetTetrahedra()[u32(mTetrahedron)];
      float sh[27];
      for (u32 i = 0; i < 27; ++i) sh[i] = mSH[i];
      for (u32 k = 0; k < 4; ++k) {
        const float* probe = volume->GetProbeSH(u32(t.mProbe[k]));
        if (!probe) continue;
        const float w = intensity * weights[k];
        for (u32 i = 0; i < 27; ++i) sh[i] += w * probe[i];
      }
      // Finite rows and divisors may still give a weight that overflows once multiplied: such a
      // blend adds nothing rather than handing the shaders infinities.
      for (float v : sh)
        if (!std::isfinite(v)) return;
      for (u32 i = 0; i < 27; ++i) mSH[i] = sh[i];
      return;
    }
    case CScnLight::kPoint: {
      const CScnLightPoint* point = CScnLight::AsPointLight(light);
      const float range = point->GetRange();
      const GVec3<float> d = light->GetWorldPosition() - GetPosition();
      const float distance = Length(d);
      if (!(range > distance)) return;
      const float att = (range - distance) / range;
      // At the light's own position there is no direction: only the constant band takes it.
      const GVec3<float> n = distance > 0.0f ? d * (1.0f / distance) : GVec3<float>(0, 0, 0);
      const float rgb[3] = {point->mColor.r, point->mColor.g, point->mColor.b};
      for (u32 c = 0; c < 3; ++c) {
        const float v = att * intensity * rgb[c];
        mSH[0 * 3 + c] += kSH0 * v;
        mSH[1 * 3 + c] += kSH1 * n.x * v;
        mSH[2 * 3 + c] += kSH1 * n.y * v;
        mSH[3 * 3 + c] += kSH1 * n.z * v;
      }
      return;
    }
    case CScnLight::kDirectional: {
      const CScnLightDirectional* directional = CScnLight::AsDirectionalLight(light);
      const GVec3<float>& dir = directional->mDirection;
      const float rgb[3] = {directional->mColor.r, directional->mColor.g, directional->mColor.b};
      for (u32 c = 0; c < 3; ++c) {
        const float v = intensity * rgb[c];
        mSH[0 * 3 + c] += kSH0 * v;
        mSH[1 * 3 + c] += -kSH1 * dir.x * v;
        mSH[2 * 3 + c] += -kSH1 * dir.y * v;
        mSH[3 * 3 + c] += -kSH1 * dir.z * v;
      }
      return;
    }
    default: return;
  }
}

}  // namespace qoz::gfx
