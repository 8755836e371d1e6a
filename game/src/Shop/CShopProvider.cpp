#include "Shop/CShopProvider.h"

#include <cmath>
#include <cstdio>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/EventQueries.h"
#include "Data/GameTranslate.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "gui/CDataQueries.h"
#include "gut/CGameApp.h"
#include "gut/CTranslate.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TKey = gui::IInformationProvider::TKey;

constexpr s32 kBankSlot = 6;
constexpr s32 kLastPlainSlot = 11;
constexpr u32 kSecondsPerDay = 86400;
constexpr u32 kLevelTextSize = 128;
constexpr u32 kStatNameSize = 64;
constexpr u32 kMaxStoreDigits = 31;

TEntityStatsLookup gEntityStats = nullptr;

#define QOZ_SHOP_KEY(var, text) const qot::HashStringConst var(text)
QOZ_SHOP_KEY(kDiscount, "discount");
QOZ_SHOP_KEY(kDevelop, "develop");
QOZ_SHOP_KEY(kButtonsEnabled, "buttons_enabled");
QOZ_SHOP_KEY(kPreviewEnabled, "preview_enabled");
QOZ_SHOP_KEY(kIsRentalProvider, "is_rental_provider");
QOZ_SHOP_KEY(kEventItem, "event_item");
QOZ_SHOP_KEY(kLargeIcon, "large_icon");
QOZ_SHOP_KEY(kBuyable, "buyable");
QOZ_SHOP_KEY(kRealMoney, "real_money");
QOZ_SHOP_KEY(kInappPremium, "inapp_premium");
QOZ_SHOP_KEY(kInappCash, "inapp_cash");
QOZ_SHOP_KEY(kPremium, "premium");
QOZ_SHOP_KEY(kPrice, "price");
QOZ_SHOP_KEY(kHasRental, "has_rental");
QOZ_SHOP_KEY(kRentalTimeLeft, "rental_time_left");
QOZ_SHOP_KEY(kDevelopRentalTimeLeft, "develop_rental_time_left");
QOZ_SHOP_KEY(kUnique, "unique");
QOZ_SHOP_KEY(kLevel, "level");
QOZ_SHOP_KEY(kClaimable, "claimable");
QOZ_SHOP_KEY(kClaimTimeLeft, "claim_time_left");
QOZ_SHOP_KEY(kNextSkinAvailable, "next_skin_available");
QOZ_SHOP_KEY(kPrevSkinAvailable, "prev_skin_available");
QOZ_SHOP_KEY(kPowerup, "powerup");
QOZ_SHOP_KEY(kFreeGoldCoins, "free_gold_coins");
QOZ_SHOP_KEY(kFreeCashCoins, "free_cash_coins");
QOZ_SHOP_KEY(kFreeCoins, "free_coins");
QOZ_SHOP_KEY(kBuy, "buy");
QOZ_SHOP_KEY(kName, "name");
QOZ_SHOP_KEY(kDescription, "description");
QOZ_SHOP_KEY(kAmount, "amount");
QOZ_SHOP_KEY(kAmountPack, "amount_pack");
QOZ_SHOP_KEY(kSlot, "slot");
QOZ_SHOP_KEY(kCoin, "coin");
QOZ_SHOP_KEY(kIcon, "icon");
QOZ_SHOP_KEY(kAmountIcon, "amount_icon");
QOZ_SHOP_KEY(kClaimAndCount, "claim_and_count");
QOZ_SHOP_KEY(kTagBuyable, "buyable");
QOZ_SHOP_KEY(kOwned, "owned");
QOZ_SHOP_KEY(kNew, "new");
QOZ_SHOP_KEY(kRented, "rented");
QOZ_SHOP_KEY(kEquipped, "equipped");
QOZ_SHOP_KEY(kPreviewed, "previewed");
QOZ_SHOP_KEY(kLocked, "locked");
#undef QOZ_SHOP_KEY

// The power-ups in the order the shop lists them: stat, icon, label.
struct TPowerUp {
  const char* mStat;
  const char* mIcon;
  const char* mLabel;
};
const TPowerUp kPowerUps[3] = {
    {"powerup_accuracy", "GUIAtlas/item_power-up_accuracy_shop", "POWERUP_ACCURACY"},
    {"powerup_health", "GUIAtlas/item_power-up_health_shop", "POWERUP_HEALTH"},
    {"powerup_speed", "GUIAtlas/item_power-up_speed_shop", "POWERUP_AGILITY"},
};
const char* const kPowerUpIconKeys[3] = {"powerup_icon_1", "powerup_icon_2", "powerup_icon_3"};
const char* const kPowerUpValueKeys[3] = {"powerup_value_1", "powerup_value_2", "powerup_value_3"};

const CShopInventory* Catalogue() { return CSingleton<CShopInventory>::Get(); }

TPlayerView gView;
bool HasPlayer() { return gView.mActive && gView.mActive(); }

// Ids travel as signed numbers with -1 for none; every other value is a catalogue id.
const CShopDesc* FindItem(s32 id) {
  const CShopInventory* catalogue = Catalogue();
  return id != -1 && catalogue ? catalogue->FindItemById(u32(id)) : nullptr;
}

// The key itself when there is no translation service or no translation.
const char* Translate(const char* key) { return TranslateGameText(key); }

bool CostsWithPrice(const CShopDesc* item, ECoinType coin) { return item->GetCoin() == coin && item->GetPrice() != 0; }

u32 SaturateToUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967040.0f) return 0xFFFFFFFFu;
  return u32(value);
}

s32 SaturateToInt(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return 0x7FFFFFFF;
  if (value <= -2147483648.0) return s32(-2147483647 - 1);
  return s32(value);
}

void CopyCut(char* out, u32 size, const char* text) {
  u32 n = 0;
  for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
  out[n] = 0;
}

// Fills a translated format with one integer: only "%%" and one integer conversion (d, i, u with
// flags and a width) are taken; a text with any other conversion, or more than one, shows as it is.
void FormatInteger(char* out, u32 size, const char* format, s64 value) {
  if (!format) format = "";
  u32 o = 0;
  bool used = false;
  auto put = [&](char c) {
    if (o + 1 < size) out[o++] = c;
  };
  for (u32 i = 0; format[i]; ++i) {
    if (format[i] != '%') {
      put(format[i]);
      continue;
    }
    if (format[i + 1] == '%') {
      put('%');
      ++i;
      continue;
    }
    gui::TConversion conversion;
    const u32 length = gui::ScanConversion(format + i, conversion);
    const char letter = conversion.mLetter;
    if (length == 0 || used || (letter != 'd' && letter != 'i' && letter != 'u') || !gui::IsNumericConversion(conversion)) {
      CopyCut(out, size, format);
      return;
    }
    char number[32];
    gui::FormatValue(conversion, double(letter == 'u' && value < 0 ? 0 : value), number);
    for (u32 k = 0; number[k]; ++k) put(number[k]);
    used = true;
    i += length - 1;
  }
  out[o] = 0;
}

}  // namespace

void SetEntityStatsLookup(TEntityStatsLookup lookup) { gEntityStats = lookup; }

float ParseStorePrice(const char* text) {
  if (!text) return 0.0f;
  char collected[kMaxStoreDigits + 1];
  u32 n = 0;
  bool dot = false, comma = false;
  // Nothing past the 31st digit or separator is read.
  for (const char* p = text; *p && n < kMaxStoreDigits; ++p) {
    const char c = *p;
    if ((c < '0' || c > '9') && c != '.' && c != ',') continue;
    collected[n++] = c;
    dot |= c == '.';
    comma |= c == ',';
  }
  // With both kinds the last separator is the decimal mark; with one kind it is one only when at
  // most two digits follow it ("1,299" is a thousand and more, "12,99" twelve and more).
  const u32 limit = dot && comma ? n : 2;
  char rebuilt[kMaxStoreDigits + 1];
  for (u32 i = 0; i < kMaxStoreDigits; ++i) rebuilt[i] = '0';
  rebuilt[kMaxStoreDigits] = 0;
  s32 write = s32(kMaxStoreDigits) - 1;
  u32 digits = 0;
  bool separatorMet = false;
  s32 mark = -1;
  for (u32 i = n; i-- > 0;) {
    const char c = collected[i];
    if (c >= '0' && c <= '9') {
      rebuilt[write--] = c;
      ++digits;
      continue;
    }
    if (separatorMet) continue;
    separatorMet = true;
    if (digits > limit) continue;
    mark = write;
    rebuilt[write--] = c;
  }
  const float value = sal::AtoF(rebuilt);
  if (value != std::floor(value) || mark < 0) return value;
  rebuilt[mark] = rebuilt[mark] == '.' ? ',' : '.';
  return sal::AtoF(rebuilt);
}

struct CShopProvider::TData {
  s32 mShownSlot = -1;
  CTagList mShownTags;
  bool mShowAll = false;
  dtl::vector<u32> mItems;
  dtl::vector<s32> mAmounts;
  dtl::vector<u32> mSeen;
  dtl::vector<u32> mSeenSorted;  // the same ids, for the membership test of every drawn item
  s32 mCurrent = 0;
  s32 mHighlighted = 0;
  u32 mReferenceTime = 0;
  dtl::map<u32, u32> mTimers;
  s32 mContainerItem = -1;
  dtl::map<s32, float> mReferenceRates;
  char mText[kTextSize] = {};

  TData() { mSeen.reserve(32); }
};

CShopProvider::CShopProvider() : mData(cfg::CreateObject<TData>(0)) {}

CShopProvider::~CShopProvider() {
  // Gone from the registry before the record the answers read.
  Unregister(this);
  cfg::DestroyObject(0, mData);
}

s32 CShopProvider::GetCount() { return s32(GetItemCount()); }

void CShopProvider::SetCurrentItem(s32 index) {
  if (mData) mData->mCurrent = index;
}

void CShopProvider::SetHighlightObject(s32 index) {
  if (mData) mData->mHighlighted = index;
}

s32 CShopProvider::GetHighlightObject() { return mData ? mData->mHighlighted : -1; }

char* CShopProvider::TextBuffer() { return mData ? mData->mText : nullptr; }

const CShopDesc* CShopProvider::CurrentItem() const { return FindItem(GetCurrentItemId()); }

float CShopProvider::GetItemValue(const TKey& key) {
  const CShopDesc* item = CurrentItem();
  const char* text = key.c_str();
  if (text && sal::StrICmp(text, "has_tag_", 8) == 0 && text[8] && item) return item->HasTag(TName(text + 8)) ? 1.0f : 0.0f;
  if (key == kDiscount.Get()) return GetValueRatio(item ? s32(item->GetId()) : -1) < 1.0f ? 1.0f : 0.0f;
  if (key == kDevelop.Get()) {
    const CGameParams* params = CSingleton<CGameParams>::Get();
    return params && params->IsDeveloperMode() ? 1.0f : 0.0f;
  }
  if (key == kButtonsEnabled.Get()) return mOptions & OPTION_BUTTONS ? 1.0f : 0.0f;
  if (key == kPreviewEnabled.Get()) return (mOptions & (OPTION_BUTTONS | OPTION_PREVIEW)) == (OPTION_BUTTONS | OPTION_PREVIEW) ? 1.0f : 0.0f;
  if (key == kIsRentalProvider.Get()) return mOptions & OPTION_RENTAL ? 1.0f : 0.0f;
  CChannel* application = ApplicationChannel();
  if (key == kEventItem.Get() && application && item) {
    TMsgQueryItemRecommended query;
    query.mItem = item->GetId();
    application->SendMessage(query);
    return query.mRecommended ? 1.0f : 0.0f;
  }
  if (!item) return 0.0f;
  if (key == kLargeIcon.Get()) return item->GetLargeIcon() && item->GetLargeIcon()[0] ? 1.0f : 0.0f;
  if (HasPlayer()) {
    if (key == kOwned.Get()) return gView.mOwns && gView.mOwns(item->GetSlot(), item->GetId()) ? 1.0f : 0.0f;
    if (key == kNew.Get()) return gView.mNew && gView.mNew(item->GetId()) ? 1.0f : 0.0f;
    if (key == kRented.Get()) return gView.mRented && gView.mRented(item->GetId()) ? 1.0f : 0.0f;
  }
  if (key == kBuyable.Get()) return item->GetHidden() == 0 || item->HasTag(kTagBuyable.Get()) ? 1.0f : 0.0f;
  if (key == kRealMoney.Get()) return item->GetCoin() == COIN_TYPE_REAL_MONEY ? 1.0f : 0.0f;
  if (key == kInappPremium.Get()) return item->GetSlot() == kBankSlot && CostsWithPrice(item, COIN_TYPE_PREMIUM) ? 1.0f : 0.0f;
  if (key == kInappCash.Get()) return item->GetSlot() == kBankSlot && CostsWithPrice(item, COIN_TYPE_GRIND) ? 1.0f : 0.0f;
  if (key == kPremium.Get()) return item->GetCoin() == COIN_TYPE_PREMIUM ? 1.0f : 0.0f;
  if (key == kPrice.Get()) return float(item->GetPrice());
  if (key == kHasRental.Get()) {
    const CShopInventory* catalogue = Catalogue();
    const u32 rented = mData && mData->mContainerItem != -1 ? u32(mData->mContainerItem) : item->GetId();
    return catalogue && catalogue->IsRentable(rented) ? 1.0f : 0.0f;
  }
  if (key == kRentalTimeLeft.Get()) {
    u32 seconds = 0;
    return GetTimeLeft(s32(item->GetId()), seconds) ? float(seconds / kSecondsPerDay) : 0.0f;
  }
  if (HasPlayer()) {
    if (key == kEquipped.Get()) return gView.mWorn && gView.mWorn(item->GetSlot(), item->GetId()) ? 1.0f : 0.0f;
    if (key == kPreviewed.Get())
      return gView.mPreviewed && gView.mPreviewed(item->GetSlot(), item->GetId()) ? 1.0f : 0.0f;
  }
  if (key == kUnique.Get()) return item->IsUnique() ? 1.0f : 0.0f;
  if (key == kLocked.Get() && HasPlayer())
    return gView.mAvailable && gView.mAvailable(item->GetSlot(), item->GetId()) ? 0.0f : 1.0f;
  if (key == kLevel.Get()) return float(item->GetLevel());
  if (key == kClaimable.Get() && application) {
    TMsgQueryItemClaimable query;
    query.mItem = item->GetId();
    application->SendMessage(query);
    return query.mClaimable ? 1.0f : 0.0f;
  }
  if (key == kClaimTimeLeft.Get() && mData) {
    if (const u32* end = mData->mTimers.get(item->GetId())) return *end == 0xFFFFFFFFu ? -1.0f : float(*end);
  }
  if (key == kNextSkinAvailable.Get()) return GetNextSkin(item) != -1 ? 1.0f : 0.0f;
  if (key == kPrevSkinAvailable.Get()) return GetPrevSkin(item) != -1 ? 1.0f : 0.0f;
  const CStatsTable* stats = GetItemStats(item);
  if (!stats) return 0.0f;
  if (key == kPowerup.Get()) {
    u32 count = 0;
    for (const TPowerUp& p : kPowerUps) count += stats->GetStat(GetStatId(p.mStat), 0.0f) != 0.0f ? 1 : 0;
    return float(count);
  }
  // A key that names no stat finds none: asking does not make every layout key a stat.
  const u32 id = FindStatId(text);
  return id == kInvalidStatId ? 0.0f : stats->GetStat(id, 0.0f);
}

float CShopProvider::GetMaxValue(const TKey& key) {
  const CStatsTable* stats = GetItemStats(CurrentItem());
  if (!stats) return 0.0f;
  char name[kStatNameSize];
  std::snprintf(name, sizeof name, "%s_max", key.c_str());
  const u32 id = FindStatId(name);
  return id == kInvalidStatId ? 0.0f : stats->GetStat(id, 0.0f);
}

const char* CShopProvider::GetText(const TKey& key) {
  if (!mData) return key.c_str();
  char* out = mData->mText;
  if (key == kFreeGoldCoins.Get() || key == kFreeCashCoins.Get() || key == kFreeCoins.Get()) {
    const CShopDesc* item = CurrentItem();
    const float ratio = GetValueRatio(item ? s32(item->GetId()) : -1);
    if (!item || !(ratio < 1.0f)) return "";
    const char* translationKey = CostsWithPrice(item, COIN_TYPE_PREMIUM) ? kFreeGoldCoins.GetConstText()
                                 : CostsWithPrice(item, COIN_TYPE_GRIND) ? kFreeCashCoins.GetConstText()
                                                                         : key.c_str();
    FormatInteger(out, kTextSize, Translate(translationKey), SaturateToInt(double(ratio) * item->GetPrice() + 0.5));
    return out;
  }
  if (key == kBuy.Get()) {
    const CShopDesc* item = CurrentItem();
    const char* store = GetStorePriceText(item ? s32(item->GetId()) : -1);
    const CShopInventory* catalogue = Catalogue();
    if (item && store[0] && !(catalogue && catalogue->IsRentable(item->GetId()))) {
      CopyCut(out, kTextSize, store);
      return out;
    }
    return key.c_str();
  }
  if (mData->mCurrent < 0 || u32(mData->mCurrent) >= mData->mItems.size()) return key.c_str();
  const CShopDesc* item = CurrentItem();
  if (!item) return "";
  const char* ownName = item->GetDisplayName() ? item->GetDisplayName() : item->GetName();
  if (!ownName) ownName = "";
  if (key == kPrice.Get()) {
    if (item->GetCoin() == COIN_TYPE_REAL_MONEY) {
      CopyCut(out, kTextSize, GetStorePriceText(s32(item->GetId())));
      return out;
    }
    std::snprintf(out, kTextSize, "+%u", SaturateToUnsigned(GetItemValue(key)));
    return out;
  }
  if (key == kName.Get()) {
    CopyCut(out, kTextSize, Translate(ownName));
    return out;
  }
  if (key == kDescription.Get()) {
    char descKey[CShopDesc::kMaxTextLength + 8];
    std::snprintf(descKey, sizeof descKey, "%s_desc", ownName);
    CopyCut(out, kTextSize, Translate(descKey));
    return out;
  }
  if (key == kLevel.Get()) {
    FormatInteger(out, kLevelTextSize, Translate("LVL_XX"), s64(item->GetLevel()));
    return out;
  }
  // "amount" counts what the active player profile owns; without one it is the key.
  if (key == kAmount.Get()) {
    if (!HasPlayer() || !gView.mCount) return key.c_str();
    FormatInteger(out, kTextSize, Translate("SHOW_TOTAL"), s64(SaturateToInt(double(gView.mCount(item->GetSlot(), item->GetId())))));
    return out;
  }
  if (key == kAmountPack.Get()) {
    const s32 amount = GetCurrentItemAmount();
    std::snprintf(out, kTextSize, "x%lld", amount == -1 ? (long long)item->GetAmount() : (long long)amount);
    return out;
  }
  if (key == kSlot.Get()) return GetEquipmentSlotTypeName(item->GetSlot());
  if (key == kCoin.Get()) return CoinTypeName(item->GetCoin());
  if (key == kIcon.Get()) {
    // The skin the player chose for the item shows in its place; the empty skin shows the item.
    const s32 skin = HasPlayer() && gView.mChosen ? gView.mChosen(item->GetId()) : -1;
    const CShopDesc* chosen = FindItem(skin);
    const CShopInventory* catalogue = Catalogue();
    if (chosen && catalogue && catalogue->GetEmptyItemOfSlot(chosen->GetSlot()) != chosen->GetId() &&
        chosen->GetIcon() && chosen->GetIcon()[0])
      return chosen->GetIcon();
    return item->GetIcon();
  }
  if (key == kLargeIcon.Get()) return item->GetLargeIcon();
  if (key == kAmountIcon.Get()) return item->GetAmountIcon();
  if (key == kRentalTimeLeft.Get() || key == kDevelopRentalTimeLeft.Get() || key == kClaimTimeLeft.Get()) {
    u32 s = 0;
    if (!GetTimeLeft(s32(item->GetId()), s)) return "";
    if (key == kRentalTimeLeft.Get()) {
      const char* format = Translate("ID_RENTAL_TIME_LEFT");
      if (sal::StrICmp(format, "ID_RENTAL_TIME_LEFT") == 0) format = "Available (%d days left)";
      FormatInteger(out, kTextSize, format, s64(s / kSecondsPerDay));
      return out;
    }
    std::snprintf(out, kTextSize, "%02ud %02uh %02um %02us", s / kSecondsPerDay, s / 3600 % 24, s / 60 % 60, s % 60);
    return out;
  }
  if (key == kClaimAndCount.Get()) {
    const char* claim = Translate("claim");
    CChannel* application = ApplicationChannel();
    TMsgQueryItemClaimable query;
    query.mItem = item->GetId();
    query.mCountWanted = true;
    if (application) application->SendMessage(query);
    if (!application || query.mCount < 2) CopyCut(out, kTextSize, claim);
    else std::snprintf(out, kTextSize, "%s(%u)", claim, query.mCount);
    return out;
  }
  for (u32 slot = 0; slot < 3; ++slot) {
    const bool icon = sal::StrICmp(key.c_str(), kPowerUpIconKeys[slot]) == 0;
    if (!icon && sal::StrICmp(key.c_str(), kPowerUpValueKeys[slot]) != 0) continue;
    const CStatsTable* stats = GetItemStats(item);
    if (!stats) return key.c_str();
    u32 found = 0;
    for (const TPowerUp& p : kPowerUps) {
      const float value = stats->GetStat(GetStatId(p.mStat), 0.0f);
      if (!(value > 0.0f)) continue;
      if (found++ != slot) continue;
      if (icon) return p.mIcon;
      FormatInteger(out, kTextSize, Translate(p.mLabel), s64(SaturateToInt(value)));
      return out;
    }
    return "";
  }
  return key.c_str();
}

void CShopProvider::OnItemVisible(s32 index) {
  const s32 id = GetItemIdAt(index);
  if (id == -1 || !FindItem(id) || !mData) return;
  dtl::vector<u32>& sorted = mData->mSeenSorted;
  u32 lo = 0, hi = sorted.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (sorted[mid] < u32(id)) lo = mid + 1;
    else hi = mid;
  }
  if (lo < sorted.size() && sorted[lo] == u32(id)) return;
  if (!sorted.insert(sorted.begin() + lo, u32(id))) return;
  if (!mData->mSeen.push_back(u32(id))) sorted.erase(sorted.begin() + lo);
}

void CShopProvider::SetOption(u32 mask, bool on) {
  if (on) mOptions |= mask;
  else mOptions &= ~mask;
}

void CShopProvider::Clear() {
  if (!mData) return;
  mData->mItems.clear();
  mData->mAmounts.clear();
  mData->mTimers.clear();
  mData->mContainerItem = -1;
}

void CShopProvider::AddItem(u32 id, s32 amount) {
  if (!mData || !mData->mItems.push_back(id)) return;
  if (!mData->mAmounts.push_back(amount)) mData->mItems.pop_back();
}

bool CShopProvider::ContainsItem(u32 id) const {
  if (!mData) return false;
  for (u32 listed : mData->mItems)
    if (listed == id) return true;
  return false;
}

u32 CShopProvider::GetItemCount() const { return mData ? mData->mItems.size() : 0; }

s32 CShopProvider::GetItemIdAt(s32 index) const {
  if (!mData || index < 0 || u32(index) >= mData->mItems.size()) return -1;
  return s32(mData->mItems[u32(index)]);
}

s32 CShopProvider::GetCurrentIndex() const { return mData ? mData->mCurrent : -1; }

s32 CShopProvider::GetCurrentItemId() const { return mData ? GetItemIdAt(mData->mCurrent) : -1; }

s32 CShopProvider::GetCurrentItemAmount() const {
  if (!mData || mData->mCurrent < 0 || u32(mData->mCurrent) >= mData->mAmounts.size()) return -1;
  return mData->mAmounts[u32(mData->mCurrent)];
}

s32 CShopProvider::GetSelectedItemId() const { return mData ? GetItemIdAt(mData->mHighlighted) : -1; }

void CShopProvider::SelectItemById(u32 id) {
  s32 index = 0;
  for (u32 i = 0; mData && i < mData->mItems.size(); ++i)
    if (mData->mItems[i] == id) {
      index = s32(i);
      break;
    }
  SetHighlightChanged(true);
  SetHighlightObject(index);
}

void CShopProvider::SetShownSlot(s32 slot) {
  if (mData) mData->mShownSlot = slot;
}

s32 CShopProvider::GetShownSlot() const { return mData ? mData->mShownSlot : -1; }

void CShopProvider::SetShowAll(bool all) {
  if (mData) mData->mShowAll = all;
}

bool CShopProvider::GetShowAll() const { return mData && mData->mShowAll; }

const CTagList* CShopProvider::GetShownTags() const { return mData ? &mData->mShownTags : nullptr; }

void CShopProvider::SetShownTags(const CTagList* tags) {
  if (!mData || tags == &mData->mShownTags) return;
  mData->mShownTags.Clear();
  if (tags) tags->CopyTo(&mData->mShownTags);
}

const dtl::vector<u32>* CShopProvider::GetSeenItems() const { return mData ? &mData->mSeen : nullptr; }

void CShopProvider::ClearSeenItems() {
  if (!mData) return;
  mData->mSeen.clear();
  mData->mSeenSorted.clear();
}

void CShopProvider::SetContainerItem(s32 id) {
  if (mData) mData->mContainerItem = id;
}

void CShopProvider::SetItemTimer(u32 id, u32 referenceTime, u32 endTime) {
  if (!mData) return;
  mData->mReferenceTime = referenceTime;
  mData->mTimers.set(id, endTime);
}

bool CShopProvider::GetTimeLeft(s32 id, u32& seconds) const {
  if (!mData || id == -1) return false;
  const u32* end = mData->mTimers.get(u32(id));
  if (!end) return false;
  // A reference time past the end is no time left, not the 136 years an unsigned difference makes.
  seconds = *end > mData->mReferenceTime ? *end - mData->mReferenceTime : 0;
  return true;
}

u32 CShopProvider::GetReferenceTime() const { return mData ? mData->mReferenceTime : 0; }

void CShopProvider::SetReferencePack(s32 index, ECoinType coin) {
  SetCurrentItem(index);
  if (!mData) return;
  const CShopDesc* item = CurrentItem();
  float rate = 0.0f;
  if (item) {
    // A pack whose price the store does not tell has no rate to beat: no pack of its currency then
    // shows a bonus.
    const float money = ParseStorePrice(GetStorePriceText(s32(item->GetId())));
    rate = money > 0.0f ? float(item->GetPrice()) / money : INFINITY;
  }
  mData->mReferenceRates.set(coin, rate);
}

float CShopProvider::GetValueRatio(s32 id) const {
  const CShopDesc* item = FindItem(id);
  CChannel* application = ApplicationChannel();
  if (!item || !application || !mData) return 1.0f;
  TMsgGetIAPPrice query;
  query.mProductName = item->GetName();
  application->SendMessage(query);
  if (!query.mAnswered || !query.mPriceText) return 1.0f;
  ECoinType coin;
  if (CostsWithPrice(item, COIN_TYPE_PREMIUM)) coin = COIN_TYPE_PREMIUM;
  else if (CostsWithPrice(item, COIN_TYPE_GRIND)) coin = COIN_TYPE_GRIND;
  else return 1.0f;
  const float money = ParseStorePrice(query.mPriceText);
  const float own = money > 0.0f ? float(item->GetPrice()) / money : INFINITY;
  const float* reference = mData->mReferenceRates.get(coin);
  const float rate = reference ? *reference : 0.0f;
  return own > rate ? 1.0f - rate / own : 1.0f;
}

const char* CShopProvider::GetStorePriceText(s32 id) const {
  const CShopDesc* item = FindItem(id);
  CChannel* application = ApplicationChannel();
  if (!item || !application) return "";
  TMsgGetIAPPrice query;
  query.mProductName = item->GetName();
  application->SendMessage(query);
  return query.mAnswered && query.mPriceText ? query.mPriceText : "";
}

const CStatsTable* CShopProvider::GetItemStats(const CShopDesc* item) {
  if (!item) return nullptr;
  if (item->GetSlot() > kLastPlainSlot) {
    const CShopDesc::TBundleInfo* bundle = item->GetBundleInfo();
    if (bundle && bundle->size() == 1) {
      const u32 fitted = (*bundle)[0].mId;
      const CShopInventory* catalogue = Catalogue();
      item = fitted != CShopDesc::kUnresolvedId && catalogue ? catalogue->FindItemById(fitted) : nullptr;
      if (!item) return nullptr;
    }
  }
  const char* entity = item->GetEntityTemplate();
  return entity && gEntityStats ? gEntityStats(entity) : nullptr;
}

void SetPlayerView(const TPlayerView& view) { gView = view; }

// The cycle holds the skins the active player profile owns, after the skin slot's empty skin.
void CShopProvider::GetSkinCycle(const CShopDesc* item, dtl::vector<u32>& out) {
  out.clear();
  const CShopInventory* catalogue = Catalogue();
  const TPlayerView chooser = gView;
  if (!item || !catalogue || !chooser.mActive || !chooser.mOwns || !chooser.mActive()) return;
  const s32 skinSlot = GetSkinSlot(item->GetSlot());
  if (skinSlot == -1) return;
  dtl::vector<u32> fitting;
  catalogue->GetSkinsForItem(item->GetId(), &fitting);
  if (fitting.empty()) return;
  struct TEntry {
    u32 mPriority;
    u32 mOrder;
    u32 mId;
  };
  dtl::vector<TEntry> cycle;
  const auto add = [&](u32 id) {
    if (const CShopDesc* skin = catalogue->FindItemById(id))
      cycle.push_back(TEntry{skin->GetSortPriority(), cycle.size(), id});
  };
  const u32 empty = catalogue->GetEmptyItemOfSlot(skinSlot);
  if (empty != CShopInventory::kNoItem) add(empty);
  for (const u32 id : fitting)
    if (id != empty && chooser.mOwns(skinSlot, id)) add(id);
  // Equal priorities keep their order: the empty skin first, then the catalogue's, so a cycle is the
  // same at every step.
  dtl::heap_sort(cycle.begin(), cycle.end(), [](const TEntry& a, const TEntry& b) {
    return a.mPriority != b.mPriority ? a.mPriority < b.mPriority : a.mOrder < b.mOrder;
  });
  for (const TEntry& entry : cycle) out.push_back(entry.mId);
}

s32 CShopProvider::GetNextSkin(const CShopDesc* item) {
  if (!item || !gView.mChosen) return -1;
  dtl::vector<u32> cycle;
  GetSkinCycle(item, cycle);
  const s32 chosen = gView.mChosen(item->GetId());
  for (u32 i = 0; chosen != -1 && i + 1 < cycle.size(); ++i)
    if (cycle[i] == u32(chosen)) return s32(cycle[i + 1]);
  return -1;
}

s32 CShopProvider::GetPrevSkin(const CShopDesc* item) {
  if (!item || !gView.mChosen) return -1;
  dtl::vector<u32> cycle;
  GetSkinCycle(item, cycle);
  s32 chosen = gView.mChosen(item->GetId());
  if (chosen == -1) chosen = s32(item->GetId());
  for (u32 i = 1; i < cycle.size(); ++i)
    if (cycle[i] == u32(chosen)) return s32(cycle[i - 1]);
  return -1;
}

}  // namespace qoz::game

namespace qoz::game {

void FormatTranslatedInteger(char* out, u32 size, const char* format, s64 value) {
  if (out && size) FormatInteger(out, size, format, value);
}

}  // namespace qoz::game
