#include "Data/ILevelBarProvider.h"

#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

using TRegistry = dtl::map<ILevelBarProvider::TName, ILevelBarProvider*>;
// Exists only while it holds an entry, so nothing of it outlives the providers.
TRegistry* gRegistry = nullptr;

}  // namespace

ILevelBarProvider::~ILevelBarProvider() { Unregister(this); }

void ILevelBarProvider::MarkChanged() {
  const u32 now = u32(sal::GetTimeMs());
  mStamp = now > mStamp ? now : mStamp + 1;
}

void ILevelBarProvider::Register(const TName& name, ILevelBarProvider* provider) {
  if (!provider) return;
  if (!gRegistry && !(gRegistry = cfg::CreateObject<TRegistry>(0))) return;
  gRegistry->set(name, provider);
}

ILevelBarProvider* ILevelBarProvider::Find(const TName& name) {
  if (!gRegistry) return nullptr;
  ILevelBarProvider* const* found = gRegistry->get(name);
  return found ? *found : nullptr;
}

void ILevelBarProvider::Unregister(ILevelBarProvider* provider) {
  if (!gRegistry) return;
  for (auto it = gRegistry->begin(); it != gRegistry->end();) {
    if (it->second == provider) it = gRegistry->erase(it);
    else ++it;
  }
  if (gRegistry->empty()) {
    cfg::DestroyObject(0, gRegistry);
    gRegistry = nullptr;
  }
}

u32 ILevelBarProvider::GetRegistryEntryCount() { return gRegistry ? gRegistry->size() : 0; }

}  // namespace qoz::game
