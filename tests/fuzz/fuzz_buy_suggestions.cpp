// The buy-suggestion rules file is data that downloaded content may replace: whatever the tree holds,
// the packs, slots, detectors and triggers read within it and within their bounds, and every slot
// then answers its evaluations, its match messages and its script functions with an item or none.
#include <cstdint>
#include <cstdlib>

#include "App/AppMessages.h"
#include "Modules/Shop/CBuySuggestionsModule.h"
#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Level/LevelMessages.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"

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
  if (!CPropHolder::Get()) CreatePropHolder();
  CChannel application("Application");
  {
    CBuySuggestionsModule module;
    module.Load(resLock(&resource));
    Check(module.GetData()->mLibrary.GetPackCount() <= CBuySuggestionsLibrary::kMaxPacks);
    TMsgStartMatch start;
    start.mSetup.mGameMode = GAME_MODE_SINGLEPLAYER;
    module.OnStartMatch(&start);
    TMsgPlayerKilled killed;
    killed.mFlags = TMsgPlayerKilled::kVictimIsLocal;
    killed.mSourceIndex = 0;
    module.OnPlayerKilled(&killed);
    for (s32 slot = 0; slot < s32(kBuySuggestionSlotCount); ++slot) {
      CBuySuggestionSlot* configured = module.GetSlot(slot);
      if (!configured) continue;
      Check(configured->GetData()->mDetectors.size() <= CBuySuggestionSlot::kMaxDetectors);
      Check(configured->GetData()->mTriggers.size() <= CBuySuggestionSlot::kMaxTriggers);
      for (u32 round = 0; round < 3; ++round) configured->GetBestSuggestion();
      CPropTable arguments;
      arguments.Add(qot::HashStringNS("slot"), qot::HashStringNS(SlotName(slot)));
      module.OnTriggerGetBestSuggestion(arguments);
      module.OnTriggerCheckSuggestedItemIsConsumable(arguments);
      arguments.Add(qot::HashStringNS("reset_slot"), qot::HashStringNS("true"));
      module.OnTriggerBuySuggestedItem(arguments);
      Check(module.GetBest(slot) == kNoSuggestion);
    }
  }
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
