#include "gfx/api/CVisual.h"

#include "gal/Stats.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

CVisual::CVisual() { ++gal::Stats().mLiveVisuals; }

CVisual::~CVisual() {
  for (TMaterialEntry& m : mMaterials)
    if (m.second && m.second->GetOwner() == this) m.second->SetOwner(nullptr);
  mOwnGeometry.reset();
  mGeometry.reset();
  mMaterials.free_mem();
  --gal::Stats().mLiveVisuals;
}

void CVisual::Destroy() {
  CManager* manager = CManager::Get();
  if (manager) manager->DestroyVisual(this);
  else CManager::DestroyOrphanVisual(this);
}

int CVisual::Init(u32 flags) {
  mMaterials.clear();
  mFlags = flags;
  NotifyVisualsChanged();
  return 1;
}

int CVisual::Update(float) { return 1; }

void CVisual::SetEnabled(bool enabled) {
  const u32 flags = enabled ? (mFlags | kFlagEnabled) : (mFlags & ~u32(kFlagEnabled));
  if (flags == mFlags) return;
  mFlags = flags;
  NotifyVisualsChanged();
}

qot::HashStringNS CVisual::GetType() const { return qot::HashStringNS(); }

const CVisualGeometry::TBox* CVisual::GetBoundingBox() const { return mGeometry ? mGeometry->GetBoundingBox() : nullptr; }

const CVisualGeometry::TSphere* CVisual::GetBoundingSphere() const {
  return mGeometry ? mGeometry->GetBoundingSphere() : nullptr;
}

int CVisual::AssignSubsets(u32 index) {
  if (!mGeometry || index >= mMaterials.size()) return 0;
  CMaterial* material = mMaterials[index].second.get();
  if (!material) return 0;
  material->ClearPrimitives();
  CMaterial::BindVisual(material, this);
  const u32 subsets = mGeometry->GetSubsetCount();
  const bool alone = mMaterials.size() == 1;
  int result = 1;
  for (u32 s = 0; s < subsets; ++s)
    if (alone || mGeometry->GetSubsetMaterial(s) == mMaterials[index].first)
      if (!material->AddPrimitive(s)) result = 0;
  return result;
}

int CVisual::AssignAllSubsets() {
  int result = 1;
  for (u32 i = 0; i < mMaterials.size(); ++i) result = AssignSubsets(i) && result;
  return result;
}

int CVisual::AddMaterial(const qot::HashStringNS& name, const CMaterial::TRef& material) {
  if (!mMaterials.push_back(TMaterialEntry(name, material))) return 0;
  if (!mGeometry) return 1;
  // The first material held every subset while it was alone.
  if (mMaterials.size() == 2) AssignSubsets(0);
  return AssignSubsets(mMaterials.size() - 1);
}

void CVisual::SetGeometry(const CVisualGeometry::TRef& geometry) {
  mGeometry = geometry;
  if (!CVisualGeometry::Same(mOwnGeometry.get(), geometry.get())) mOwnGeometry.reset();
  AssignAllSubsets();
}

void CVisual::SetOwnGeometry(const CVisualGeometry::TRef& geometry) {
  mOwnGeometry = geometry;
  SetGeometry(geometry);
}

void CVisual::SetFlags(u32 flags) {
  if (flags == mFlags) return;
  const bool debugChanged = ((flags ^ mFlags) & kFlagDebugOnly) != 0;
  mFlags = flags;
  // The primitives carry the debug-only flag of their visual.
  if (debugChanged)
    for (TMaterialEntry& m : mMaterials)
      if (m.second && m.second->GetOwner() == this) m.second->SetOwner(this);
  NotifyVisualsChanged();
}

bool CVisual::IsSkinned() const {
  if (!mGeometry) return false;
  const u32 skin = CVisualGeometry::kFormatBones | CVisualGeometry::kFormatWeights;
  return (mGeometry->GetVertexFormat() & skin) == skin;
}

int CVisual::SetMaterialsColor(const qot::HashStringNS& parameter, const GColor<float>& color) {
  for (TMaterialEntry& m : mMaterials) {
    if (!m.second) continue;
    const s32 slot = m.second->Find<GColor<float>>(parameter);
    if (slot >= 0) m.second->SetValue<GColor<float>>(u32(slot), color);
  }
  return 1;
}

int CVisual::SetMaterialsFloat(const qot::HashStringNS& parameter, float value) {
  for (TMaterialEntry& m : mMaterials) {
    if (!m.second) continue;
    const s32 slot = m.second->Find<float>(parameter);
    if (slot >= 0) m.second->SetValue<float>(u32(slot), value);
  }
  return 1;
}

CVisual::TRef CVisual::CloneInto(const CVisualGeometry::TRef& geometry, bool own) const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  if (!copy->Init(mFlags)) return copy;
  if (own) copy->SetOwnGeometry(geometry);
  else copy->SetGeometry(geometry);
  for (const TMaterialEntry& m : mMaterials) copy->AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  return copy;
}

CVisual::TRef CVisual::Clone() const { return CloneInto(mGeometry, false); }

CVisual::TRef CVisual::CloneWithFormat(u32 add, u32 remove, u32 usage) const {
  if (!mGeometry) return CloneInto(nullptr, true);
  return CloneInto(mGeometry->Clone(add, remove, usage), true);
}

bool CVisual::Submit(gal::CRenderTarget& target, u32 sortKey, const char* name) {
  if ((mFlags & kFlagDebugOnly) && gal::Stats().mHideDebugVisuals) return true;
  if (mFlags & kFlagBuildGeometry) BuildGeometry(target);
  for (TMaterialEntry& m : mMaterials)
    if (m.second) m.second->Submit(target, sortKey, name);
  return true;
}

void CVisual::NotifyMaterialChanged() {
  if (mOwner) mOwner->OnMaterialsChanged();
}

void CVisual::NotifyBoundsChanged() {
  if (!mOwner) return;
  mOwner->MarkDirtyBits(CScnObj::kDirtyBounds);
  if (mOwner->GetSpatialNode()) mOwner->GetSpatialNode()->MarkDirty();
}

void CVisual::NotifyVisualsChanged() {
  if (mOwner) mOwner->OnVisualsChanged();
}

void CVisual::RefreshOwner() {
  if (mOwner) mOwner->Refresh(true);
}

void CVisual::RegisterProperties(CPropTable& table, u32& pos) {
  for (u32 i = 0; i < mMaterials.size(); ++i) {
    if (mMaterials[i].second) mMaterials[i].second->ExposeParams(table, pos);
  }
}

void CVisual::ApplyProperties(const CPropTable& table) {
  for (u32 i = 0; i < mMaterials.size(); ++i)
    if (mMaterials[i].second) mMaterials[i].second->ApplyParams(table);
}

}  // namespace qoz::gfx
