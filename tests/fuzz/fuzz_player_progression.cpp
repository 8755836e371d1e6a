// The level table comes from a data document that downloaded content may replace: whatever it holds,
// loading stays within the tree and every query answers within the table.
#include <cstdint>
#include <cstdlib>

#include "Data/GameMath.h"
#include "FuzzGameDocument.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CPlayerProgression.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CPlayerProgression* table = CPlayerProgression::Get();
  table->Clear();
  table->Load(resLock(&resource));
  const u32 levels = table->GetNumLevels();
  for (const u32 xp : {0u, 1u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const u32 level = table->GetLevelForXP(xp);
    if (level > levels || (levels > 0 && level == 0)) std::abort();
    table->GetTierForXP(xp);
  }
  const u32 last = levels < 64 ? levels + 2 : 66;
  for (u32 level = 0; level <= last; ++level) {
    table->GetLevelsToNextTier(level);
    table->GetGrindBonus(level);
    table->GetBotCount(level);
    table->IsLocationLocked(qot::HashStringNS("Inkpot"), level);
    if (table->PickLocation(level) < 0) std::abort();
  }
  CPlayerProgression::TMatchBonuses bonuses;
  for (u32 tier = 0; tier < 6; ++tier) table->GetMatchBonuses(tier, GAME_MODE_MULTIPLAYER, MATCH_MODE_DEATHMATCH, &bonuses);
  table->GetFirstLevelWithLocation(qot::HashStringNS("Inkpot"));
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
