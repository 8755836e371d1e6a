#include "Events/CEventPrizesProvider.h"

#include <cstdio>

#include "Data/EventQueries.h"
#include "Data/GameTranslate.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Missions/CObjectiveInfo.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TKey = gui::IInformationProvider::TKey;

// Slot types 8 ("bundle") and 11 ("deals").
constexpr u32 kBundleOrDealsMask = 0x900;
// Slot types 0 ("weapon"), 1 ("head"), 3 ("legs") and 8 ("bundle").
constexpr u32 kRecommendedBundleMask = 0x10B;

const CShopDesc* Item(u32 id) {
  const CShopInventory* shop = CShopInventory::Get();
  return shop ? shop->FindItemById(id) : nullptr;
}

bool Is(const TKey& key, const char* name) { return key == TKey(name); }

}  // namespace

CEventPrizesProvider::CEventPrizesProvider()
    : mPrizes(cfg::CreateObject<TPrizesList>(0)), mRecommended(cfg::CreateObject<CRecommendedItemsProvider>(0)) {
  SetOption(OPTION_BUTTONS, false);
}

CEventPrizesProvider::~CEventPrizesProvider() {
  if (mRecommended) cfg::DestroyObject(0, mRecommended);
  mRecommended = nullptr;
  if (mPrizes) cfg::DestroyObject(0, mPrizes);
  mPrizes = nullptr;
}

// ---- filling ----

void CEventPrizesProvider::SetEvent(CEvent* event, u32 tier, s32 itemFilter) {
  // 1.
  if (event == mEvent.Get()) return;
  // 2.
  mEvent = event;
  Clear();
  if (mPrizes) mPrizes->clear();
  // 3.
  if (!event) {
    MarkChanged();
    return;
  }
  // 4.
  const CShopInventory* shop = CShopInventory::Get();
  const CEventInfo* description = event->mDescription;
  if (!shop || !description || !mPrizes) return;
  // 5.
  const u32 tiers = description->GetTierCount();
  u32 first = tier, last = tier;
  if (tier == 0) {
    if (tiers == 0) {
      MarkChanged();
      return;
    }
    first = 1;
    last = tiers;
  } else if (tier > tiers) {
    return;
  }
  // 6.
  for (u32 t = first; t <= last; ++t) {
    const CObjectiveInfo* objective = description->GetTier(t);
    for (u32 i = 0; objective && i < objective->GetPrizeCount(); ++i) {
      const qot::HashStringNS name = objective->GetPrizeItem(i);
      const CShopDesc* item = shop->FindItemByName(name.c_str());
      if (!item || (itemFilter != -1 && s32(item->GetId()) != itemFilter)) continue;
      if (!mPrizes->push_back(TPrizeInfo{s32(item->GetId()), name, t})) continue;
      AddItem(item->GetId(), objective->GetPrizeItemCount(i));
    }
  }
  // 7.
  MarkChanged();
}

const CEventPrizesProvider::TPrizeInfo* CEventPrizesProvider::CurrentPrize() const {
  const s32 index = GetCurrentIndex();
  if (index < 0 || !mPrizes || u32(index) >= mPrizes->size()) return nullptr;
  const TPrizeInfo& prize = (*mPrizes)[u32(index)];
  return prize.mTier != 0 ? &prize : nullptr;
}

u32 CEventPrizesProvider::GetSelectedPrizeTier() {
  const s32 index = GetHighlightObject();
  return index >= 0 && mPrizes && u32(index) < mPrizes->size() ? (*mPrizes)[u32(index)].mTier : 0;
}

void CEventPrizesProvider::ShowItemsOf(u32 tier, dtl::vector<u32>* out) const {
  const CEvent* event = mEvent.Get();
  const CObjectiveInfo* objective = event && event->mDescription ? event->mDescription->GetTier(tier) : nullptr;
  if (objective) objective->GetShowItems(out);
}

void CEventPrizesProvider::UpdateRecommendedItems(s32 highlight) {
  if (!mRecommended) return;
  // 1.
  dtl::vector<u32> shown;
  if (const TPrizeInfo* prize = mEvent.Get() ? CurrentPrize() : nullptr) ShowItemsOf(prize->mTier, &shown);
  // 2.
  mRecommended->Clear();
  // 3.
  const CShopInventory* shop = CShopInventory::Get();
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  for (u32 id : shown) {
    if (!ApplicationChannel()) break;
    bool claimable = false;
    u32 chosen = id;
    QueryClaim(false, 0, id, &claimable, nullptr, nullptr);
    const CShopDesc* item = Item(id);
    if (claimable && id != 0xFFFFFFFFu) {
      chosen = id;
    } else if (item && profile && profile->IsItemOwned(item->GetSlot(), item->GetId())) {
      chosen = item->GetId();
    } else {
      const u32 bundle = shop ? shop->FindBundleContaining(kRecommendedBundleMask, id) : CShopInventory::kNoItem;
      chosen = bundle != CShopInventory::kNoItem ? bundle : id;
    }
    mRecommended->AddItem(chosen, -1);
  }
  // 4.
  mRecommended->SetHighlightObject(highlight);
}

// ---- answers ----

bool CEventPrizesProvider::QueryClaim(bool withEvent, u32 tier, u32 item, bool* claimable, u32* expiration,
                                      bool* expired) const {
  CChannel* application = ApplicationChannel();
  if (!application) return false;
  TMsgQueryItemClaimable query;
  const CEvent* event = mEvent.Get();
  if (withEvent && event && event->mDescription && event->mDescription->mName)
    query.mEvent = qot::HashStringNS(event->mDescription->mName);
  query.mTier = tier;
  query.mItem = item;
  application->SendMessage(query);
  if (claimable) *claimable = query.mClaimable;
  if (expiration) *expiration = query.mExpiration;
  if (expired) *expired = query.mExpired;
  return true;
}

bool CEventPrizesProvider::ItemKey(const TKey& key, const char* prefix, u32* index) {
  const char* text = key.c_str();
  const u32 length = u32(sal::StrLen(prefix));
  if (!text || sal::StrICmp(text, prefix, s32(length)) != 0) return false;
  // The character after the prefix is the digit; anything else reads past every list.
  const char digit = text[length];
  *index = digit >= '0' && digit <= '9' ? u32(digit - '0') : 0xFFFFFFFFu;
  return true;
}

float CEventPrizesProvider::GetItemValue(const TKey& key) {
  const TPrizeInfo* prize = CurrentPrize();
  if (!prize) return 0.0f;
  const CEvent* event = mEvent.Get();
  const u32 t = prize->mTier;
  const u32 n = event ? event->GetCurrentTierNumber() : 0;
  if (Is(key, "tier")) return float(t);
  if (Is(key, "tier_completed")) return t < n ? 1.0f : 0.0f;
  if (Is(key, "tier_locked")) return t > n ? 1.0f : 0.0f;
  if (Is(key, "event_prize")) return 1.0f;
  if (Is(key, "progress")) {
    s32 current = 0, target = 0;
    return event && event->GetCurrentProgress(&current, &target) ? float(current) : -1.0f;
  }
  const s32 itemId = GetCurrentItemId();
  if (Is(key, "claimable")) {
    bool claimable = false;
    if (QueryClaim(true, t, u32(itemId), &claimable, nullptr, nullptr)) return claimable ? 1.0f : 0.0f;
  } else if (Is(key, "claim_time_left")) {
    u32 expiration = 0;
    if (QueryClaim(true, t, u32(itemId), nullptr, &expiration, nullptr))
      return expiration == 0xFFFFFFFFu ? -1.0f : float(u32(expiration - GetReferenceTime()));
  } else if (Is(key, "claim_expired")) {
    if (itemId == -1) return 0.0f;
    bool expired = false;
    if (QueryClaim(true, t, u32(itemId), nullptr, nullptr, &expired)) return expired ? 1.0f : 0.0f;
  } else if (Is(key, "num_required_items")) {
    dtl::vector<u32> shown;
    ShowItemsOf(t, &shown);
    return float(shown.size());
  } else {
    u32 index = 0;
    const char* prefixes[] = {"required_item_claimable_", "required_item_bundled_", "required_item_owned_",
                              "required_item_equipped_"};
    for (u32 p = 0; p < 4; ++p) {
      if (!ItemKey(key, prefixes[p], &index)) continue;
      dtl::vector<u32> shown;
      ShowItemsOf(t, &shown);
      if (index >= shown.size()) return 0.0f;
      const u32 id = shown[index];
      const CShopDesc* item = Item(id);
      if (p == 0) {
        bool claimable = false;
        QueryClaim(false, 0, id, &claimable, nullptr, nullptr);
        return claimable ? 1.0f : 0.0f;
      }
      if (!item) return 0.0f;
      if (p == 1) {
        const CShopInventory* shop = CShopInventory::Get();
        return shop && shop->FindBundleContaining(kBundleOrDealsMask, id) != CShopInventory::kNoItem ? 1.0f : 0.0f;
      }
      const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
      if (!profile) return 0.0f;
      if (p == 2) return profile->IsItemOwned(item->GetSlot(), id) ? 1.0f : 0.0f;
      const u32 positions = GetSlotTypePositionCount(item->GetSlot());
      for (u32 position = 0; position < positions; ++position)
        if (profile->GetEquippedItem(item->GetSlot(), position, true) == s32(id)) return 1.0f;
      return 0.0f;
    }
  }
  return CShopProvider::GetItemValue(key);
}

float CEventPrizesProvider::GetMaxValue(const TKey& key) {
  if (!Is(key, "progress")) return CShopProvider::GetMaxValue(key);
  const CEvent* event = mEvent.Get();
  s32 current = 0, target = 0;
  return event && event->GetCurrentProgress(&current, &target) ? float(target) : -1.0f;
}

const char* CEventPrizesProvider::GetText(const TKey& key) {
  const TPrizeInfo* prize = CurrentPrize();
  if (!prize) return "";
  const CEvent* event = mEvent.Get();
  const u32 t = prize->mTier;
  char* out = mComposed;
  out[0] = 0;
  if (Is(key, "claim_and_count")) return TranslateGameText("claim");
  if (Is(key, "claim_time_left")) {
    u32 expiration = 0;
    if (QueryClaim(true, t, u32(GetCurrentItemId()), nullptr, &expiration, nullptr)) {
      const u32 s = expiration - GetReferenceTime();
      std::snprintf(out, kComposedTextSize, "%02dd %02dh %02dm %02ds", s32(s / 86400), s32(s / 3600 % 24),
                    s32(s / 60 % 60), s32(s % 60));
      return out;
    }
  } else if (Is(key, "tier_desc")) {
    const CObjectiveInfo* objective = event && event->mDescription ? event->mDescription->GetTier(t) : nullptr;
    if (objective) {
      std::snprintf(out, kComposedTextSize, "%s_desc", objective->GetName());
      return out;
    }
  } else if (Is(key, "tier_XX_prize")) {
    // A translation is data: it fills the number only where it asks for one integer.
    FormatTranslatedInteger(out, kComposedTextSize, TranslateGameText("id_tier_xx_prize"), s64(t));
    return out;
  } else if (Is(key, "amount_pack")) {
    const s32 amount = GetCurrentItemAmount();
    if (amount >= 1) std::snprintf(out, kComposedTextSize, "x%d", amount);
    return out;
  } else {
    u32 index = 0;
    dtl::vector<u32> shown;
    if (ItemKey(key, "buy_item_", &index)) {
      ShowItemsOf(t, &shown);
      if (index < shown.size()) {
        const char* price = GetStorePriceText(s32(shown[index]));
        const CShopInventory* shop = CShopInventory::Get();
        const s32 current = GetCurrentItemId();
        const bool rentable = shop && current != -1 && shop->IsRentable(u32(current));
        return !price || !*price || rentable ? "buy" : price;
      }
    } else if (ItemKey(key, "required_item_name_", &index) || ItemKey(key, "required_item_", &index)) {
      const bool name = ItemKey(key, "required_item_name_", &index);
      ShowItemsOf(t, &shown);
      const CShopDesc* item = index < shown.size() ? Item(shown[index]) : nullptr;
      if (!item) return "";
      if (!name) return item->GetIcon() ? item->GetIcon() : "";
      const char* display = item->GetDisplayName();
      return display && *display ? display : item->GetName() ? item->GetName() : "";
    }
  }
  return CShopProvider::GetText(key);
}

}  // namespace qoz::game
