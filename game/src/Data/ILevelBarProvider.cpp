#include "Data/ILevelBarProvider.h"

#include "Data/GameTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

using TRegistry = dtl::map<ILevelBarProvider::TName, ILevelBarProvider*>;
// Exists only while it holds an entry, so nothing of it outlives the providers.
TRegistry* gRegistry = nullptr;

}  // namespace

ILevelBarProvider::~ILevelBarProvider() { Unregister(this); }

const char* ILevelBarProvider::GetMaximumText() const { return TranslateGameText("max_level_reached"); }

void ILevelBarProvider::OnLevelChanged(u32 oldLevel, u32 newLevel) {
  if (newLevel <= oldLevel) return;
  // A bar's position comes from the provider's own numbers: a wild one must not run away here.
  const u32 count = newLevel - oldLevel > kMaxLevelsReported ? kMaxLevelsReported : newLevel - oldLevel;
  // Counted, not compared with the last level: that may be the largest u32.
  for (u32 i = count; i > 0; --i) LevelReached(s32(newLevel - (i - 1)));
}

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
  bool held = false;
  for (auto it = gRegistry->begin(); it != gRegistry->end();) {
    if (it->second == provider) {
      it = gRegistry->erase(it);
      held = true;
    } else {
      ++it;
    }
  }
  if (held && provider) provider->OnUnregister();
  // The notice may have unregistered others, down to freeing the registry.
  if (gRegistry && gRegistry->empty()) {
    cfg::DestroyObject(0, gRegistry);
    gRegistry = nullptr;
  }
}

u32 ILevelBarProvider::GetRegistryEntryCount() { return gRegistry ? gRegistry->size() : 0; }

}  // namespace qoz::game
