#include "Modules/Shop/DealsProviders.h"

#include "Data/GameTranslate.h"
#include "Shop/CItemMetadataDict.h"
#include "Shop/CShopInventory.h"
#include "gut/CGameDataQuery.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kVisibleTimeLeft("visible_time_left");
const qot::HashStringConst kUnique("unique");
const qot::HashStringConst kLocked("locked");
const qot::HashStringConst kVisibleTimeLimit("visible_time_limit");
const qot::HashStringConst kHasTimeLimitedDeal("has_time_limited_deal");
const qot::HashStringConst kBuy("buy");
const qot::HashStringConst kDealTimeLeft("deal_time_left");
const qot::HashStringConst kDealIcon("deal_icon");
const qot::HashStringConst kDealName("deal_name");
const qot::HashStringConst kSelectedItemLevel("SelectedItemLevel");
const qot::HashStringConst kSelectedItemPrice("SelectedItemPrice");
const qot::HashStringConst kLevel("level");
const qot::HashStringConst kPrice("price");

const CShopDesc* FindItem(s32 id) {
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  return shop && id != -1 ? shop->FindItemById(u32(id)) : nullptr;
}

void CopyText(char* out, u32 size, const char* text) {
  if (!out || size == 0) return;
  u32 i = 0;
  for (; text && text[i] && i + 1 < size; ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

void FormatDealTimeLeft(u32 seconds, char* out, u32 size) {
  if (seconds > 0) --seconds;
  sal::SPrintf(out, s32(size), "%02dd %02dh %02dm %02ds", s32(seconds / 86400), s32(seconds / 3600 % 24),
               s32(seconds / 60 % 60), s32(seconds % 60));
}

// ---- the deals list ----

float TDealsProvider::GetItemValue(const TKey& key) {
  if (key == kUnique.Get()) {
    const CShopDesc* item = CurrentItem();
    return item && !item->IsConsumable() ? 1.0f : 0.0f;
  }
  if (key == kLocked.Get()) return float(mLocked);
  if (key == kVisibleTimeLimit.Get()) {
    const CShopDesc* item = CurrentItem();
    return item && item->GetLifetime() != -1 ? 1.0f : 0.0f;
  }
  return CShopProvider::GetItemValue(key);
}

const char* TDealsProvider::GetText(const TKey& key) {
  if (key != kVisibleTimeLeft.Get()) return CShopProvider::GetText(key);
  char* out = TextBuffer();
  u32 seconds = 0;
  if (!out) return "";
  if (!GetTimeLeft(GetCurrentItemId(), seconds)) return "";
  FormatDealTimeLeft(seconds, out, kTextSize);
  return out;
}

// ---- the soonest deal ----

s32 TDealsDataProvider::SoonestDeal() const {
  if (!mDeals || !mDeals->mTimers) return -1;
  s32 best = -1;
  u32 bestExpiry = 0;
  for (u32 i = 0; i < mDeals->GetItemCount(); ++i) {
    const s32 id = mDeals->GetItemIdAt(s32(i));
    const CItemMetadata* timer = id == -1 ? nullptr : mDeals->mTimers->Find(u32(id));
    if (!timer) continue;
    if (best == -1 || timer->mExpiry < bestExpiry) {
      best = id;
      bestExpiry = timer->mExpiry;
    }
  }
  return best;
}

bool TDealsDataProvider::GetBool(const gui::CGameDataQuery& query) {
  if (query.mKey != kHasTimeLimitedDeal.Get()) return false;
  return SoonestDeal() != -1;
}

float TDealsDataProvider::GetFloat(const gui::CGameDataQuery& query) {
  if (!mDeals) return 0.0f;
  if (query.mKey == kSelectedItemLevel.Get()) return mDeals->GetValue(kLevel.Get());
  if (query.mKey == kSelectedItemPrice.Get()) return mDeals->GetValue(kPrice.Get());
  return 0.0f;
}

const char* TDealsDataProvider::GetString(const gui::CGameDataQuery& query) {
  mText[0] = 0;
  if (!mDeals) return mText;
  if (query.mKey == kBuy.Get()) {
    CopyText(mText, sizeof mText, mDeals->GetText(kBuy.Get()));
    return mText;
  }
  const s32 id = SoonestDeal();
  const CShopDesc* item = FindItem(id);
  if (!item) return mText;
  if (query.mKey == kDealTimeLeft.Get()) {
    u32 seconds = 0;
    if (mDeals->GetTimeLeft(id, seconds)) FormatDealTimeLeft(seconds, mText, sizeof mText);
  } else if (query.mKey == kDealIcon.Get()) {
    CopyText(mText, sizeof mText, item->GetLargeIcon());
  } else if (query.mKey == kDealName.Get()) {
    const char* name = item->GetDisplayName() ? item->GetDisplayName() : item->GetName();
    CopyText(mText, sizeof mText, name ? TranslateGameText(name) : "");
  }
  return mText;
}

}  // namespace qoz::game
