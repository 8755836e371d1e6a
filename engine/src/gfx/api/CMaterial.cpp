#include "gfx/api/CMaterial.h"

#include <new>

#include "gal/CRenderManager.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CVisual.h"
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
  copy->mSubsets = mSubsets;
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
}

void CMaterial::Share() {
  if (mShared || !mParams) return;
  mParams = Intern(mParams, mShared);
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

void CMaterial::ExposeParams(CPropTable& table) {
  MakeUnique();
  mPropBindings.clear();
  const CPropType* floatType = CPropTypeBuilder<float>::Value();
  const CPropType* colorType = CPropTypeBuilder<GColor<float>>::Value();
  for (u32 slot = 0; slot < GetParamCount(); ++slot) {
    const CPropDef def(mParams->GetDefinition(slot));
    const CPropType* type = def.GetType();
    if (type != floatType && type != colorType) continue;
    const u32 entry = table.InsertTyped(CPropTable::npos, def.GetName(), type, mParams->GetRawValue(slot));
    if (entry != CPropTable::npos) mPropBindings.push_back(TPropBinding{slot, entry});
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
  mSubsets.clear();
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
  } else if (event != gal::Resource::kReloading) {
    return;
  }
  // Reloading: the shader's programs go; the primitives that would be unbound from them are made by
  // the drawing code, so only the owner hears of it.
  NotifyOwner();
}

void CMaterial::NotifyOwner() {
  if (mOwner) mOwner->NotifyMaterialChanged();
}

}  // namespace qoz::gfx
