// The binding manager.
#include "qot/bindings/TBindManager.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::qot {
namespace {
TBindManager* gBindManager = nullptr;
const TExposeHooks* gExposeHooks = nullptr;

void RefreshType(u32 type) {
  const TExposeHooks* hooks = GetExposeHooks();
  if (hooks->mRefreshType) hooks->mRefreshType(type);
}
}  // namespace

TBindManager::~TBindManager() {
  for (u32 i = kBucketCount; i-- > 0;) mBuckets[i].free_mem();
}

bool TBindManager::Register(u32 type, const TBindingMethods& methods) {
  TMethodHolder holder;
  holder.mMethods = methods;
  holder.mType = type;
  return mBuckets[BucketOf(type)].push_back(holder) != nullptr;
}

void TBindManager::Unregister(u32 type, const TBindingMethods& methods) {
  TMethodHolder holder;
  holder.mMethods = methods;
  holder.mType = type;
  dtl::vector<TMethodHolder>& bucket = mBuckets[BucketOf(type)];
  for (u32 i = bucket.size(); i-- > 0;)
    if (bucket[i] == holder) bucket.erase(bucket.begin() + i);
}

u32 TBindManager::GetHolderCount(u32 type) const {
  u32 n = 0;
  for (const TMethodHolder& holder : mBuckets[BucketOf(type)])
    if (holder.mType == type) ++n;
  return n;
}

template <class F>
bool TBindManager::Dispatch(u32 type, F call) {
  bool result = true;
  const dtl::vector<TMethodHolder>& bucket = mBuckets[BucketOf(type)];
  // A handler may register or unregister: read the size again after each call and call a copy.
  for (u32 i = 0; i < bucket.size(); ++i) {
    if (bucket[i].mType != type) continue;
    const TBindingMethods methods = bucket[i].mMethods;
    if (!call(methods)) result = false;
  }
  return result;
}

bool TBindManager::GetProperties(u32 type, CPropTable& out, const void* object, bool clear) {
  if (clear) out.Clear();
  const bool result = Dispatch(type, [&](const TBindingMethods& m) {
    return m.mGetProperties.is_null() || m.mGetProperties(type, out, object);
  });
  out.ClearModified();
  return result;
}

bool TBindManager::GetActions(u32 type, CPropTable& out, const void* object, bool clear) {
  if (clear) out.Clear();
  return Dispatch(type, [&](const TBindingMethods& m) {
    return m.mGetActions.is_null() || m.mGetActions(type, out, object);
  });
}

bool TBindManager::SetProperties(u32 type, CPropTable& in, void* object) {
  return Dispatch(type, [&](const TBindingMethods& m) {
    return m.mSetProperties.is_null() || m.mSetProperties(type, in, object);
  });
}

bool TBindManager::DoAction(u32 type, CPropTable& params, void* object, const HashStringNS& name) {
  return Dispatch(type, [&](const TBindingMethods& m) {
    return m.mDoAction.is_null() || m.mDoAction(type, params, object, name);
  });
}

TBindManager* GetBindManager() { return gBindManager; }

int CreateBindings() {
  if (!gBindManager) gBindManager = cfg::CreateObject<TBindManager>(0);
  if (GetExposeHooks()->mCreateCore) GetExposeHooks()->mCreateCore();
  return 1;
}

void DestroyBindings() {
  if (GetExposeHooks()->mDestroyCore) GetExposeHooks()->mDestroyCore();
  TBindManager* manager = gBindManager;
  gBindManager = nullptr;
  cfg::DestroyObject(0, manager);
}

bool RegisterBindings(u32 type, const TBindingMethods& methods) {
  if (!gBindManager || !gBindManager->Register(type, methods)) return false;
  RefreshType(type);
  return true;
}

bool UnregisterBindings(u32 type, const TBindingMethods& methods) {
  if (!gBindManager) return false;
  gBindManager->Unregister(type, methods);
  RefreshType(type);
  return true;
}

bool BindGetProperties(u32 type, CPropTable& out, const void* object, bool clear) {
  return gBindManager && gBindManager->GetProperties(type, out, object, clear);
}

bool BindSetProperties(u32 type, CPropTable& in, void* object) {
  return gBindManager && gBindManager->SetProperties(type, in, object);
}

bool BindGetActions(u32 type, CPropTable& out, const void* object, bool clear) {
  return gBindManager && gBindManager->GetActions(type, out, object, clear);
}

bool BindDoAction(u32 type, CPropTable& params, void* object, const HashStringNS& name) {
  return gBindManager && gBindManager->DoAction(type, params, object, name);
}

void SetExposeHooks(const TExposeHooks* hooks) { gExposeHooks = hooks; }
const TExposeHooks* GetExposeHooks() { return gExposeHooks ? gExposeHooks : GetExposeCoreHooks(); }

}  // namespace qoz::qot
