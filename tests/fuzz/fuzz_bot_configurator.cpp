// The bot configurator comes from data: whatever the document holds under its keys (tier lists,
// bosses, categories, names, looks, stats, mission tags; wrong types, missing keys, empty arrays,
// huge tiers), every bot of a full match gets a profile, for players of any level and any draw.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Data/GameMath.h"
#include "Game/CSingletonRepository.h"
#include "Level/CBotManager.h"
#include "Profile/CPlayerProfile.h"
#include "FuzzGameDocument.h"

using namespace qoz;
using namespace qoz::game;

namespace {

int gDraw = 0;
int Draw() { return gDraw; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const TRandomSource old = SetRandomSource(Draw);
  {
    CBotManager manager;
    manager.Init(nullptr, CBotManager::kMaxBots, nullptr);
    manager.UseConfigurator(resLock(&resource));
    for (const int draw : {0, 0x3FFFFFFF, 0x7FFFFFFF}) {
      gDraw = draw;
      for (const u32 level : {0u, 7u, 0xFFFFFFFFu}) {
        manager.BuildBotProfiles(level);
        for (u32 slot = 0; slot < CBotManager::kMaxBots; ++slot) {
          CPlayerProfile* profile = manager.GetProfile(slot);
          if (!profile || !profile->GetAlias()) std::abort();
          // A drawn name is cut to 99 characters; a boss's is the document's own.
          if ((!manager.IsBossMatch() || slot != manager.GetBossIndex()) && std::strlen(profile->GetAlias()) >= 100)
            std::abort();
        }
        if (manager.IsBossMatch() && manager.GetBossIndex() >= CBotManager::kMaxBots) std::abort();
      }
    }
  }
  SetRandomSource(old);
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
