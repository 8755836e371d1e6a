// What the active player profile makes of the game's events: purchases become owned and unlocked
// items, coins or rentals; rentals run out against the reference time; gadgets are used up in a
// match; a level-up marks the items it opens and pays its bonus; the end of a match pays its bonuses
// by the level table and moves the rating; the experience and score the player's character earns
// flow back into the profile.
#include <math.h>

#include "App/AppMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/IEntityLevel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Profile/ProfileReports.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"

namespace qoz::game {

namespace {

using TEquipmentList = CPlayerProfile::TEquipmentList;
constexpr u32 kSecondsPerDay = 86400;
// The free request of a gift on unlock: free (bit 2) and ahead of the level (bit 3).
constexpr u32 kGiftFlags = 12;

const CShopDesc* KnownItem(u32 id) {
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr;
  return item && u32(item->GetSlot()) < TEquipmentList::kSlotCount ? item : nullptr;
}

void SendRentalEvent(CChannel* channel, s32 event, u32 item, u32 now, u32 expiry) {
  if (channel) channel->SendMessage(TMsgRentalItemEvent{event, s32(item), now, expiry});
}

// The bonus slot of a match that the walk applies; the walk ends at the last slot whatever it gives.
bool SlotMatches(u32 slot, const TMsgFinishedMatchResults& results) {
  switch (slot) {
    case 0: return results.mResult == MATCH_RESULT_WINNER;
    case 1: return results.mResult == MATCH_RESULT_LOSER;
    case 2: return results.mResult == MATCH_RESULT_TIED;
    case 3: return results.mPosition == 2;
    case 4: return results.mPosition == 3;
    default: return results.mPosition >= 4;
  }
}

}  // namespace

// ---- purchases ----

void CPlayerProfile::OnBuyResponse(const TMsgBuyResponse* msg, CChannel* channel) {
  TEquipmentList* equipment = GetEquipment();
  // Ids are 32-bit hashes: half of them read negative in the signed field.
  const CShopDesc* item = msg->mResult == 0 ? KnownItem(u32(msg->mItemId)) : nullptr;
  if (!item || !equipment) return;
  const u32 id = item->GetId();
  const s32 slot = item->GetSlot();
  const u32 flags = msg->mFlags;
  if (slot == SLOT_TYPE_BANK) {
    CChannel* application = ApplicationChannel();
    if (application && msg->mQuantity != -1)
      application->SendMessage(TMsgAddCoins{u32(msg->mQuantity), item->GetCoin(), COIN_SOURCE_DEALS, 0});
  } else if (slot == SLOT_TYPE_RENTAL) {
    StartRental(item, (flags & kBuyFlagEquip) != 0);
  } else if (const CShopDesc::TBundleInfo* bundle = item->GetBundleInfo()) {
    // Each part comes back through this handler, which may change the list: walked on a copy.
    const CShopDesc::TBundleInfo parts = *bundle;
    for (const CShopDesc::TBundleItem& element : parts) {
      const CShopDesc* part = KnownItem(element.mId);
      if (!part) continue;
      const bool consumed = part->IsConsumable();
      if (msg->mRestricted && (consumed || !part->IsUnique())) continue;
      if (!consumed && part->IsUnique() && IsItemOwned(part->GetSlot(), part->GetId())) continue;
      const u32 equip = IsSkinSlotType(part->GetSlot()) ? (flags & kBuyFlagEquip) : (consumed ? 1u : 0u);
      if (!channel) continue;
      TMsgBuyResponse partResponse;
      partResponse.mItemId = s32(part->GetId());
      partResponse.mResult = 0;
      partResponse.mQuantity = element.mAmount;
      partResponse.mFlags = equip | (flags & kBuyFlagFree);
      channel->SendMessage(partResponse);
    }
  }
  if (const CStatsTable* stats = item->GetProfileStats())
    if (CStatsTable* own = GetStats()) {
      own->AddStats(*stats);
      MarkChanged(4);
    }
  if (!item->IsConsumable()) {
    const u32 count = msg->mQuantity > 0 ? u32(msg->mQuantity) : item->GetAmount();
    // Bought for good while a rental of it runs: the rental's end must leave it.
    if (equipment->mActiveRentals.get(id)) equipment->mRentalsKept.insert(id);
    AddOwnedItem(slot, id, count);
    if ((flags & kBuyFlagEquip) && TEquipmentList::GetPositionCount(slot) > 0 && channel) {
      s32 position = 0;
      if (IsSkinSlotType(slot)) {
        const CShopDesc::TBundleInfo* dressed = item->GetBundleInfo();
        position = dressed && !dressed->empty() ? s32((*dressed)[0].mId) : -1;
      }
      channel->SendMessage(TMsgEquipRequest{s32(id), TMsgEquipRequest::kEquip, position});
    }
  }
  if (flags & kBuyFlagUnlock) equipment->mUnlocked[slot].push_back(id);
  MarkChanged(4);
  if (ProfileReports().mItemBought && !mTakingFreeItems)
    ProfileReports().mItemBought(item, (flags & kBuyFlagFree) != 0, msg->mWithdraws, (flags & kBuyFlagUnlock) != 0);
}

// ---- rentals ----

void CPlayerProfile::StartRental(const CShopDesc* rental, bool equip) {
  if (!mAttached || !rental) return;
  TMsgQueryRefTime query{false, 0, false};
  mAttached->SendMessage(query);
  // Without the time server's word nothing is started (the shop asks for it before it takes coins).
  if (!query.mAnswered || !query.mFromServer) return;
  const u32 now = query.mTime;
  const u32 days = rental->GetAmount();
  const CShopDesc::TBundleInfo* bundle = rental->GetBundleInfo();
  if (!bundle) return;
  const CShopDesc::TBundleInfo parts = *bundle;
  for (const CShopDesc::TBundleItem& element : parts) {
    const CShopDesc* part = KnownItem(element.mId);
    if (!part) continue;
    ExtendRental(part, now, days, equip);
    if (part->GetSlot() != SLOT_TYPE_BUNDLE) continue;
    if (const CShopDesc::TBundleInfo* inner = part->GetBundleInfo()) {
      const CShopDesc::TBundleInfo innerParts = *inner;
      for (const CShopDesc::TBundleItem& innerElement : innerParts)
        if (const CShopDesc* innerPart = KnownItem(innerElement.mId)) ExtendRental(innerPart, now, days, equip);
    }
  }
}

void CPlayerProfile::ExtendRental(const CShopDesc* part, u32 now, u32 days, bool equip) {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment || !part) return;
  const u32 id = part->GetId();
  const u32* running = equipment->mActiveRentals.get(id);
  const bool extended = running != nullptr;
  const u32 from = extended && *running > now ? *running : now;
  // Days beyond the clock's range end the rental at its last second rather than wrapping to the past.
  const u64 end = u64(from) + u64(days) * kSecondsPerDay;
  const u32 expiry = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(end);
  equipment->mActiveRentals.set(id, expiry);
  const bool owned = IsItemOwned(part->GetSlot(), id);
  // An item owned before its rental stays when the rental ends.
  if (!extended && owned) equipment->mRentalsKept.insert(id);
  MarkChanged(4);
  SendRentalEvent(mAttached, extended ? TMsgRentalItemEvent::kExtended : TMsgRentalItemEvent::kStarted, id, now, expiry);
  if (owned) return;
  AddOwnedItem(part->GetSlot(), id, 1);
  if (equip && mAttached) mAttached->SendMessage(TMsgEquipRequest{s32(id), TMsgEquipRequest::kEquip, 0});
}

void CPlayerProfile::OnRefTimeUpdated(const TMsgRefTimeUpdated* msg, CChannel* channel) {
  TEquipmentList* equipment = GetEquipment();
  if (!equipment || (equipment->mActiveRentals.empty() && equipment->mExpiredRentalsPending.empty())) return;
  const u32 now = msg->mTime;
  bool changed = false;
  // Running rentals are reported again after each expiry, as the scan starts over.
  for (bool again = true; again && !equipment->mActiveRentals.empty();) {
    again = false;
    for (auto it = equipment->mActiveRentals.begin(); it != equipment->mActiveRentals.end(); ++it) {
      const u32 id = it->first;
      const u32 expiry = it->second;
      if (expiry > now) {
        SendRentalEvent(channel, TMsgRentalItemEvent::kRunning, id, now, expiry);
        continue;
      }
      equipment->mActiveRentals.erase(it);
      const bool kept = equipment->mRentalsKept.contains(id);
      if (msg->mFromServer) equipment->mRentalsKept.erase(id);
      else equipment->mExpiredRentalsPending.set(id, expiry);
      if (!kept) RemoveOwnedItem(id);
      SendRentalEvent(channel, TMsgRentalItemEvent::kExpired, id, now, 0);
      changed = again = true;
      break;
    }
  }
  if (msg->mFromServer && !equipment->mExpiredRentalsPending.empty()) {
    const dtl::map<u32, u32> pending = equipment->mExpiredRentalsPending;
    equipment->mExpiredRentalsPending.clear();
    for (const auto& entry : pending) {
      const u32 id = entry.first;
      const u32 expiry = entry.second;
      if (expiry <= now || equipment->mActiveRentals.get(id)) {
        equipment->mRentalsKept.erase(id);
        continue;
      }
      equipment->mActiveRentals.set(id, expiry);
      const CShopDesc* item = KnownItem(id);
      // Owned now though the expiry took it: bought meanwhile, and the rental's end must leave it.
      if (item && !IsItemOwned(item->GetSlot(), id)) AddOwnedItem(item->GetSlot(), id, 1);
      else if (item) equipment->mRentalsKept.insert(id);
      SendRentalEvent(channel, TMsgRentalItemEvent::kRunning, id, now, expiry);
    }
    changed = true;
  }
  if (changed) MarkChanged(4);
}

// ---- the match ----

void CPlayerProfile::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus == kLevelCreated) {
    // Through the entity layer's view of the level: the profile sits below the level's own code.
    IEntityLevel* made = msg->mLevel;
    CChannel* level = made ? made->GetLevelChannel() : nullptr;
    if (!level) return;
    if (CChannel* old = mLevelChannel.Get()) old->RemoveCallback(this, &CPlayerProfile::OnPlayerCreated);
    level->RegisterCallback<TMsgPlayerCreated>(this, &CPlayerProfile::OnPlayerCreated);
    mLevelChannel = level;
    return;
  }
  if (msg->mStatus != kCustomizerLevelCreated) return;
  const s32 gadget = GetEquippedItem(SLOT_TYPE_GADGET, 0, false);
  if (gadget == -1 || GetItemCount(SLOT_TYPE_GADGET, u32(gadget)) > 0.0f) return;
  const CShopDesc* item = KnownItem(u32(gadget));
  if (!item || item->GetHidden() == 0) return;
  // A used-up hidden gadget gives way to the empty one.
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* none = shop ? shop->FindItemByName("NO_GADGET") : nullptr;
  if (none && mAttached) mAttached->SendMessage(TMsgEquipRequest{s32(none->GetId()), TMsgEquipRequest::kEquip, 0});
}

void CPlayerProfile::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!msg->mLocal || !entity) return;
  if (CChannel* old = mPlayerChannel.Get()) old->RemoveCallback(this, &CPlayerProfile::OnAmmoConsumed);
  entity->mChannel.RegisterCallback<TMsgAmmoConsumed>(this, &CPlayerProfile::OnAmmoConsumed);
  mPlayerChannel = &entity->mChannel;
  if (CStatsTable* stats = entity->GetComponent<CStatsTable>()) {
    stats->RegisterToStatChanges(STAT_EXPERIENCE_POINTS, &mOwnChannel);
    stats->RegisterToStatChanges(STAT_MATCH_SCORE, &mOwnChannel);
  }
}

void CPlayerProfile::OnAmmoConsumed(const TMsgAmmoConsumed* msg) {
  const CShopDesc* item = msg->mWeapon ? msg->mWeapon->mShopItem : nullptr;
  TEquipmentList* equipment = GetEquipment();
  if (!item || !equipment || item->GetSlot() != SLOT_TYPE_GADGET || !isfinite(msg->mAmount)) return;
  const float* owned = equipment->FindOwned(SLOT_TYPE_GADGET, item->GetId());
  if (!owned) return;
  equipment->SetOwnedCount(SLOT_TYPE_GADGET, item->GetId(), *owned - msg->mAmount);
  MarkChanged(4);
}

void CPlayerProfile::OnMatchStatChanged(const TMsgStatChanged* msg) {
  const CStatsTable* own = GetStats();
  if (own && msg->mTableSerial == own->GetSerial()) {
    OnRatingChanged(msg);
    return;
  }
  const float gained = msg->mNewValue - msg->mOldValue;
  if (msg->mStatId == STAT_MATCH_SCORE) {
    AddStat(STAT_SCORE, gained, "ingame");
    SetStat(STAT_MATCH_SCORE, msg->mNewValue);
  } else if (msg->mStatId == STAT_EXPERIENCE_POINTS) {
    AddStat(STAT_EXPERIENCE_POINTS, gained, "ingame");
  }
}

void CPlayerProfile::OnPlayerLevelUp(const TMsgPlayerLevelUp* msg, CChannel* channel) {
  SetStat(STAT_LEVEL, float(msg->mNewLevel));
  if (msg->mGrindBonus != 0 && channel)
    channel->SendMessage(TMsgAddCoins{msg->mGrindBonus, COIN_TYPE_GRIND, COIN_SOURCE_GAME_GRIND_SP, 0});
  if (msg->mItemIds) {
    const dtl::vector<u32> ids = *msg->mItemIds;
    for (u32 id : ids) {
      const CShopDesc* item = KnownItem(id);
      if (!item) continue;
      if (!IsItemUnlocked(item->GetSlot(), id) && item->GetSlot() != SLOT_TYPE_SKILL) SetNewItem(id, true);
      if (item->IsGiftOnUnlock() && channel) channel->SendMessage(TMsgBuyRequest{s32(id), kGiftFlags, -1, nullptr});
    }
  }
  if (ProfileReports().mLevelGained) ProfileReports().mLevelGained();
}

void CPlayerProfile::OnFinishedMatchResults(const TMsgFinishedMatchResults* msg) {
  const s32 gameMode = msg->mMatch.mGameMode;
  if (gameMode == GAME_MODE_MULTIPLAYER) {
    const float rating = GetStat(STAT_MATCHMAKING_ELO, 0.0f) + msg->mRatingChange;
    // Truncated toward zero, never below 0; a change that is no number leaves the rating.
    if (isfinite(rating)) SetStat(STAT_MATCHMAKING_ELO, rating > 0.0f ? truncf(rating) : 0.0f);
    AddStat(STAT_MATCHMAKING_NUM_MATCHES, 1.0f, "finished_match");
  }
  const CPlayerProgression* progression = CSingleton<CPlayerProgression>::Get();
  CPlayerProgression::TMatchBonuses bonuses;
  const u32 tier = progression ? progression->GetTierForXP(ClampFloatToUInt(GetStat(STAT_EXPERIENCE_POINTS, 0.0f))) : 0;
  if (progression && progression->GetMatchBonuses(tier, gameMode, msg->mMatch.mMatchMode, &bonuses)) {
    for (u32 slot = 0; slot < kMatchBonusKindCount; ++slot) {
      const CPlayerProgression::TMatchBonus& bonus = bonuses.mBonus[slot];
      if ((bonus.mGrind == 0 && bonus.mXP == 0) || !SlotMatches(slot, *msg)) continue;
      ApplyMatchBonus(bonus.mGrind, bonus.mXP);
    }
  }
  // The analytics collector reports the match from these same results on "Application".
}

void CPlayerProfile::ApplyMatchBonus(u32 grind, u32 xp) {
  if (grind != 0) {
    if (GetStat(STAT_REMAINING_GRIND_BOOSTS, 0.0f) > 0.0f) {
      AddStat(STAT_REMAINING_GRIND_BOOSTS, -1.0f, "finished_match");
      grind = grind > 0x7FFFFFFFu ? 0xFFFFFFFFu : grind * 2;
    }
    CChannel* application = ApplicationChannel();
    TMatchConfig running;
    if (application) application->SendMessage(TMsgQueryMatchConfig{&running});
    if (application && running.IsAnswered() &&
        (running.mGameMode == GAME_MODE_SINGLEPLAYER || running.mGameMode == GAME_MODE_MULTIPLAYER)) {
      const s32 source = running.mGameMode == GAME_MODE_SINGLEPLAYER ? COIN_SOURCE_GAME_GRIND_SP : COIN_SOURCE_GAME_GRIND_MP;
      application->SendMessage(TMsgAddCoins{grind, COIN_TYPE_GRIND, source, 0});
    }
    AddStat(STAT_MATCH_GRIND_COINS, float(grind), "finished_match");
  }
  if (xp != 0) {
    if (GetStat(STAT_REMAINING_XP_BOOSTS, 0.0f) > 0.0f) {
      AddStat(STAT_REMAINING_XP_BOOSTS, -1.0f, "finished_match");
      xp = xp > 0x7FFFFFFFu ? 0xFFFFFFFFu : xp * 2;
    }
    AddStat(STAT_EXPERIENCE_POINTS, float(xp), "finished_match");
  }
}

}  // namespace qoz::game
