#include "Profile/UnlockPrice.h"

#include <math.h>

#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"

namespace qoz::game {

namespace {

// A product truncated to an unsigned number; what is no number, or below 0, counts 0 and what passes
// the range is cut there.
u32 Truncate(double value) {
  if (!(value > 0.0)) return 0;
  return value >= 4294967295.0 ? 0xFFFFFFFFu : u32(value);
}

u32 AddClamped(u32 a, u32 b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

}  // namespace

s32 GetEarlyUnlockPrice(u32 itemId, const CPlayerProfile* player) {
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemById(itemId) : nullptr;
  const CPlayerProgression* progression = CSingleton<CPlayerProgression>::Get();
  if (!item || !player || !progression) return -1;
  const CGameParams* params = CGameParams::Get();
  const s32 slot = item->GetSlot();
  const auto rate = [&](u32 tier) { return double(params->GetUnlockFactor(slot, tier)); };

  const u32 xp = ClampFloatToUInt(player->GetStat(STAT_EXPERIENCE_POINTS, 0.0f));
  const u32 level = progression->GetLevelForXP(xp);
  const u32 required = item->GetLevel();
  u32 price = 0;
  // A level already reached leaves nothing to climb (the levels' difference would wrap).
  if (required > level) {
    const u32 playerTier = progression->GetTierForXP(xp);
    const u32 requiredTier = progression->GetTierForLevel(required);
    if (playerTier == requiredTier) {
      price = Truncate(double(required - level) * rate(playerTier));
    } else {
      u32 at = level;
      u32 tier = playerTier;
      // Each tier below the item's: the levels from here to its end, at its rate. A table whose tiers
      // do not rise stops the climb where it cannot advance.
      for (u32 steps = 0; tier < requiredTier && steps < progression->GetNumLevels(); ++steps) {
        const u32 n = progression->GetLevelsToNextTier(at);
        if (n == 0) break;
        price = AddClamped(price, Truncate(double(n) * rate(tier)));
        at += n;
        tier = progression->GetTierForLevel(at);
      }
      if (required + 1 > at) price = AddClamped(price, Truncate(double(required + 1 - at) * rate(requiredTier)));
    }
  }
  u32 own = 0;
  if (item->GetCoin() == COIN_TYPE_PREMIUM) {
    own = item->GetPrice() > 0 ? u32(item->GetPrice()) : 0;
  } else if (item->GetCoin() == COIN_TYPE_GRIND) {
    const CStatsTable* stats = item->GetShopStats();
    if (stats && stats->HasStat(STAT_PRICE_IN_GOLD)) {
      const s32 gold = stats->GetStatInt(STAT_PRICE_IN_GOLD, 0, 0);
      own = gold > 0 ? u32(gold) : 0;
    } else {
      const double perPremium = params->GetGrindToPremium(slot);
      own = perPremium > 0.0 ? Truncate(double(item->GetPrice()) / perPremium) : 0;
    }
  }
  price = AddClamped(price, own);
  return price > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(price);
}

s32 GetEarlyUnlockPrice(u32 itemId) {
  const CUserProfile* user = CUserProfile::GetDeviceProfile();
  return GetEarlyUnlockPrice(itemId, user ? user->GetActivePlayerProfileConst() : nullptr);
}

}  // namespace qoz::game
