#include "gfx/api/CMaterial.h"

#include <new>

#include "gal/CRenderManager.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CVisualGeometry.h"
#include "qot/dtl/rawPool.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

// Kept for the whole process, like the node pools: a material held by a visual may outlive the
// manager that made it.
dtl::rawPool& Pool() {
  static dtl::rawPool* sPool = [] {
    dtl::rawPool* pool = ::new dtl::rawPool();
    pool->init(sizeof(CMaterial), 4096, "CManager::Materials");
    return pool;
  }();
  return *sPool;
}

}  // namespace

CMaterial::CMaterial() { ++gal::Stats().mLiveMaterials; }

CMaterial::~CMaterial() {
  Listen(false);
  mShader.reset();
  --gal::Stats().mLiveMaterials;
}

void CMaterial::Destroy() {
  this->~CMaterial();
  Pool().free(this);
}

CMaterial::TRef CMaterial::Create() {
  static_assert(alignof(CMaterial) <= 16, "pool items are 16-byte aligned");
  void* block = Pool().alloc();
  return block ? TRef(::new (block) CMaterial()) : TRef();
}

dtl::vector<CMaterial::TRef> CMaterial::GetLive() {
  struct TCollect {
    dtl::vector<TRef>* out;
    bool Add(void* item) {
      CMaterial* material = static_cast<CMaterial*>(item);
      // One on its way out (inside its own destructor) is not brought back.
      if (material->GetRefCount() > 0) out->push_back(TRef(material));
      return true;
    }
  };
  dtl::vector<TRef> live;
  TCollect collect{&live};
  Pool().for_each_used(dtl::delegate<bool(void*)>(&collect, &TCollect::Add));
  return live;
}

u32 CMaterial::GetLiveCount() { return Pool().count(); }

CMaterial::TRef CMaterial::Clone() const {
  TRef copy = Create();
  if (!copy) return copy;
  copy->mShared = mShared;
  copy->mShader = mShader;
  copy->Listen(true);
  if (mParams) copy->mParams = mShared ? mParams : gal::CParams::Clone(*mParams);
  for (const dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives)
    if (p) copy->AddPrimitive(u32(p->GetSubset()));
  return copy;
}

void CMaterial::SetParams(const gal::CParams::TRef& params, bool shared) {
  mParams = params;
  mShared = shared ? 1 : 0;
}

void CMaterial::MakeUnique() {
  if (!mShared) return;
  mShared = 0;
  if (mParams) mParams = gal::CParams::Clone(*mParams);
  Rebind();
}

void CMaterial::Share() {
  if (mShared || !mParams) return;
  mParams = Intern(mParams, mShared);
  Rebind();
}

void CMaterial::Rebind() {
  for (dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives) p->SetShader(mShader.get(), mParams.get());
}

namespace {

gal::CGeometry* GeometryOf(const CVisual* visual) {
  const CVisualGeometry* geometry = visual ? visual->GetGeometry().get() : nullptr;
  return geometry ? geometry->GetResource() : nullptr;
}

}  // namespace

void CMaterial::SetOwner(CVisual* owner) {
  mOwner = owner;
  gal::CGeometry* geometry = GeometryOf(owner);
  const bool debugOnly = owner && (owner->GetFlags() & CVisual::kFlagDebugOnly);
  for (dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives) {
    p->SetGeometry(geometry);
    p->SetDebugOnly(debugOnly);
  }
}

bool CMaterial::AddPrimitive(u32 subMesh) {
  gal::CRenderPrimitive::TRef primitive = gal::CRenderPrimitive::Create();
  if (!primitive || !mPrimitives.push_back(primitive)) return false;
  primitive->SetSubset(s32(subMesh));
  primitive->SetShader(mShader.get(), mParams.get());
  if (mOwner) {
    if (gal::CGeometry* geometry = GeometryOf(mOwner)) primitive->SetGeometry(geometry);
    primitive->SetDebugOnly((mOwner->GetFlags() & CVisual::kFlagDebugOnly) != 0);
  }
  return true;
}

void CMaterial::BindObjectParams(gal::CParams* params) {
  for (dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives) p->SetPrimitiveParams(params);
}

void CMaterial::SetTransforms(const GMat3x4<float>* matrix, const gal::TTypedRange<GMat3x4<float>>& palette) {
  gal::TPrimitiveTransforms shared;
  if (palette.Empty()) gal::TPrimitiveTransforms::Set(shared, matrix, palette, gal::TTypedRange<u8>(), 1);
  gal::CGeometry* geometry = GeometryOf(mOwner);
  for (dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives) {
    if (palette.Empty()) {
      p->SetTransforms(shared);
      continue;
    }
    // Each sub-mesh maps its vertices' bone indices through a table of its own.
    gal::TTypedRange<u8> bones;
    u32 mode = 4;
    const s32 subMesh = p->GetSubset();
    if (geometry && subMesh >= 0 && u32(subMesh) < geometry->GetSubSetCount()) {
      const gal::CSubSet& set = geometry->GetSubSet(u32(subMesh));
      if (!set.mPalette.empty()) bones = gal::TTypedRange<u8>(set.mPalette.begin(), set.mPalette.size());
      if (set.mSingleBone) mode = 1;
    }
    gal::TPrimitiveTransforms record = p->GetTransforms();
    gal::TPrimitiveTransforms::Set(record, matrix, palette, bones, mode);
    p->SetTransforms(record);
  }
}

void CMaterial::UpdateCaches() {
  for (dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives) p->UpdateCaches();
}

bool CMaterial::Submit(gal::CRenderTarget& target, u32 sortKey, const char* name) {
  const s32 pass = target.GetCurrentPass();
  if (pass < 0 || pass >= 32 || !((mPassMask >> u32(pass)) & 1u) || mPrimitives.empty()) return true;
  static_assert(sizeof(dtl::CRefPtr<gal::CRenderPrimitive>) == sizeof(gal::CRenderPrimitive*),
                "a counted pointer is the pointer itself");
  gal::CRenderPrimitive* const* first = reinterpret_cast<gal::CRenderPrimitive* const*>(mPrimitives.begin());
  (sortKey ? gal::Stats().mKeyedPrimitives : gal::Stats().mUnkeyedPrimitives) += mPrimitives.size();
  target.Draw(first, first + mPrimitives.size(), sortKey, name);
  return true;
}

bool CMaterial::HasSlotOfType(u32 slot, const CPropType* type) const {
  return slot < GetParamCount() && CPropDef(mParams->GetDefinition(slot)).GetType() == type;
}

bool CMaterial::SetValue(u32 slot, const void* value) {
  if (!value || slot >= GetParamCount()) return false;
  return WriteChecked(slot, value);
}

bool CMaterial::WriteChecked(u32 slot, const void* value) {
  MakeUnique();
  if (!mParams) return false;
  mParams->SetRawValue(slot, value, true);
  if (slot < 32) NotifyOwner();
  return true;
}

void CMaterial::ExposeParams(CPropTable& table, u32& pos) {
  MakeUnique();
  mPropBindings.clear();
  const CPropType* floatType = CPropTypeBuilder<float>::Value();
  const CPropType* colorType = CPropTypeBuilder<GColor<float>>::Value();
  for (u32 slot = 0; slot < GetParamCount(); ++slot) {
    const CPropDef def(mParams->GetDefinition(slot));
    const CPropType* type = def.GetType();
    if (type != floatType && type != colorType) continue;
    const u32 at = pos < table.Size() ? pos : CPropTable::npos;
    const u32 entry = table.InsertTyped(at, def.GetName(), type, mParams->GetRawValue(slot));
    if (entry == CPropTable::npos) continue;
    mPropBindings.push_back(TPropBinding{slot, entry});
    if (pos != CPropTable::npos) pos = entry + 1;
  }
}

void CMaterial::ApplyParams(const CPropTable& table) {
  // Exposing ended the sharing; a Share since then must not let these writes reach other materials.
  if (!mPropBindings.empty()) MakeUnique();
  for (const TPropBinding& binding : mPropBindings) {
    if (!HasSlotOfType(binding.mSlot, binding.mEntry < table.Size() ? table.GetType(binding.mEntry) : nullptr)) continue;
    const void* value = table.GetValuePtr(binding.mEntry);
    if (value) mParams->SetRawValue(binding.mSlot, value, true);
  }
}

void CMaterial::Listen(bool on) {
  if (!mShader) return;
  const gal::TResourceListener listener(this, &CMaterial::OnShaderEvent);
  if (on) mShader->AddListener(listener);
  else mShader->RemoveListener(listener);
}

gal::CParams::TRef CMaterial::Intern(const gal::CParams::TRef& params, u8& shared) {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  shared = manager ? 1 : 0;
  return manager ? manager->InternParams(params.get()) : params;
}

bool CMaterial::SetShader(const gal::CShader::TRef& shader) {
  mOwner = nullptr;
  mPrimitives.clear();
  if (shader != mShader) {
    Listen(false);
    mShader = shader;
    Listen(true);
  }
  gal::CParams* defaults = mShader ? mShader->GetParams() : nullptr;
  mParams = Intern(defaults ? gal::CParams::Clone(*defaults) : gal::CParams::TRef(gal::CParams::Create()), mShared);
  return true;
}

void CMaterial::OnShaderEvent(const gal::CResource* shader, gal::Resource::EEvent event) {
  if (shader != mShader.get()) return;
  if (event == gal::Resource::kLoaded) {
    gal::CParams* defaults = mShader->GetParams();
    gal::CParams::TRef fresh = defaults ? gal::CParams::Clone(*defaults) : gal::CParams::TRef(gal::CParams::Create());
    if (!fresh) return;
    if (mParams) {
      for (u32 slot = 0; slot < fresh->GetSlotCount(); ++slot) {
        const s32 old = mParams->FindSlot(fresh->GetDefinition(slot));
        if (old >= 0) fresh->SetRawValue(slot, mParams->GetRawValue(u32(old)), false);
      }
    }
    if (mShared) mParams = Intern(fresh, mShared);
    else mParams = fresh;
    Rebind();
  } else if (event == gal::Resource::kReloading) {
    // The shader's programs are going: no primitive may keep a cache of them.
    for (dtl::CRefPtr<gal::CRenderPrimitive>& p : mPrimitives) p->SetShader(nullptr, nullptr);
  } else {
    return;
  }
  NotifyOwner();
}

void CMaterial::NotifyOwner() {
  if (mOwner) mOwner->NotifyMaterialChanged();
}

}  // namespace qoz::gfx
