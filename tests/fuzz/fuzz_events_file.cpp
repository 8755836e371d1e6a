// The live events file comes as data that downloaded content may replace: whatever the tree holds,
// the library reads within it (includes that cannot be opened contribute nothing), every description
// it keeps is whole (a name, both mode lists, tiers numbered 1 to N within the bound, both tier
// stats) and answers its queries.
#include <cstdint>
#include <cstdlib>

#include "Events/CEventInfo.h"
#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CSingletonRepository.h"
#include "Missions/CObjectiveInfo.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  fuzzres::UseProfileShop();
  CEventsLibrary* library = CEventsLibrary::Get();
  library->Load(resLock(&resource));
  for (u32 i = 0; i < library->GetCount(); ++i) {
    const CEventInfo* event = library->GetEvent(i);
    Check(event->mName && event->mName[0] && library->FindEvent(event->mName) != nullptr);
    Check(event->mTierProgressStat != -1 && event->mTierMaxProgressStat != -1);
    const u32 tiers = event->GetTierCount();
    Check(tiers <= CEventInfo::kMaxTiers);
    for (u32 t = 1; t <= tiers; ++t) {
      const CObjectiveInfo* tier = event->GetTier(t);
      Check(tier && event->GetTierNumber(tier) == t);
      Check(event->FindTierByName(tier->GetName()) != nullptr);
    }
    Check(event->GetTier(tiers + 1) == nullptr && event->GetBanner(3) == nullptr);
    bool any = false;
    for (s32 g = 0; g < 2; ++g)
      for (s32 m = 0; m < 2; ++m) any |= event->IsForModes(g, m);
    Check(any);
    dtl::vector<u32> items;
    event->GetRecommendedItems(&items);
    for (u32 c = 0; c <= kEventConfigCount; ++c) {
      resLock config;
      const int given = event->GetConfig(c, &config);
      Check(given == (c < kEventConfigCount && !config.IsEmpty() ? 1 : 0));
    }
    event->GetLevelStats();
  }
  library->Clear();
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
