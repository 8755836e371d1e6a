#include "gfx/api/CScnLight.h"

#include <cmath>
#include <cstring>

#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CIrradianceVolume.h"
#include "gfx/api/CSpatialMgr.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "qot/random.h"

namespace qoz::gfx {

CLightObjCache::~CLightObjCache() {
  mReceivers.free_mem();
  mCasters.free_mem();
}

CScnLight::~CScnLight() {
  cfg::DestroyObject(0, mObjCache);
  mObjCache = nullptr;
}

int CScnLight::Init(const qot::HashStringNS& userName, const qot::HashStringNS& name, CScnFrame* parent) {
  const int ok = CScnNode::Init(userName, name, parent);
  if (ok) mFlags |= kFlagVisible | kFlagEnabled;
  return ok;
}

void CScnLight::Update(s32 elapsedMs) {
  const s32 period = mFlickerPeriod;
  // A negative period would move the phase away for ever: it does not flicker either.
  if (period <= 0) {
    mIntensity = mBaseIntensity;
    return;
  }
  // Taken one period back, then, while still past a period, down into (0, period]: the remainder
  // gives the same phase as subtracting one period at a time, without a loop as long as the time.
  s64 a = s64(elapsedMs) + s64(mFlickerPhase);
  if (a > period) a = (a - 1) % period + 1;
  mFlickerPhase = s32(a);
  const float quotient = float(a) / float(period);
  const float s = float(std::sin(6.283185307179586 * double(quotient)));
  const float r = qot::RandomFloat();
  mIntensity = mBaseIntensity + mFlickerAmplitude * s + mFlickerRandom * (2.0f * r - 1.0f);
}

void CScnLight::SetIntensity(float value) {
  mBaseIntensity = value;
  Update(0);
}

void CScnLight::RegisterProperties(CPropTable&, u32&) {}
void CScnLight::ApplyProperties(CPropTable&, u32) {}

CLightObjCache* CScnLight::GetObjCache() {
  if (!mObjCache) mObjCache = cfg::CreateObject<CLightObjCache>(0);
  return mObjCache;
}

void CScnLight::SetSphereBounds(float radius) {
  if (!mSpatialNode) return;
  UpdateIfDirty();
  TKDop dop;
  dop.SetEmpty();
  if (radius > 0.0f) ExtendKDop(dop, mWorldPos, radius);
  mSpatialNode->SetBounds(dop);
  // Outside the index's update the tree takes the new bounds at its next update.
  mSpatialNode->MarkDirty();
}

CScnLightDirectional* CScnLight::AsDirectionalLight(CScnLight* light) {
  return light && light->GetLightType() == kDirectional ? static_cast<CScnLightDirectional*>(light) : nullptr;
}

CScnLightPoint* CScnLight::AsPointLight(CScnLight* light) {
  return light && light->GetLightType() == kPoint ? static_cast<CScnLightPoint*>(light) : nullptr;
}

CIrradianceVolume* CScnLight::AsIrradianceVolume(CScnLight* light) {
  return light && light->GetLightType() == kIrradianceVolume ? static_cast<CIrradianceVolume*>(light) : nullptr;
}

namespace {

const qot::HashStringConst kDirectionName("Direction");

}  // namespace

void CScnLightDirectional::RegisterProperties(CPropTable& table, u32& pos) {
  if (pos < table.Size()) {
    if (table.Insert(pos, kDirectionName.Get(), mDirection) != CPropTable::npos) ++pos;
  } else {
    table.Add(kDirectionName.Get(), mDirection);
  }
}

void CScnLightDirectional::ApplyProperties(CPropTable& table, u32 index) {
  if (index >= table.Size() || !table.IsModified(index)) return;
  const CPropType* type = table.GetType(index);
  // The entry may hold the vector itself or refer to one elsewhere; Read answers the vector either way.
  if (type != CPropTypeBuilder<GVec3<float>>::Value() && type != CPropTypeBuilder<GVec3<float>>::Ref()) return;
  std::memcpy(&mDirection, table.GetValues()->Read(index), sizeof(mDirection));
  UpdateBounds(1);
  table.GetValues()->Entries()[index].mFlags &= u16(~ptable::kFlagModified);
}

void CScnLightDirectional::UpdateBounds(int) { SetSphereBounds(3.4028235e38f); }

void CScnLightDirectional::SetDirection(const GVec3<float>& direction) { mDirection = direction; }

void CScnLightPoint::UpdateBounds(int) { SetSphereBounds(mRange); }

void CScnLightPoint::SetRange(float range) {
  mRange = std::isfinite(range) ? range : 0.0f;
  UpdateBounds(1);
}

}  // namespace qoz::gfx
