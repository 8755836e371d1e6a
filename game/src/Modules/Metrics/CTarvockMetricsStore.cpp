// The collector's store and economy events: visits, the carousel, previews, purchases with coins and
// with real money, currency earned and daily rewards.
#include "App/AppMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "gut/CGameApp.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Data/MatchNames.h"
#include "FrontEnd/MainMenuMessages.h"
#include "Game/CChannel.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "Shop/CoinTypes.h"
#include "gut/CSettings.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kShopVisitItemsBought("shop_visit_items_bought");

u32 PriceOf(const CShopDesc* item) {
  const s32 price = item->GetPrice();
  return price > 0 ? u32(price) : 0u;
}

u32 IsPremium(const CShopDesc* item) { return item->GetCoin() == COIN_TYPE_PREMIUM ? 1u : 0u; }

const char* NameOf(const CShopDesc* item) { return item->GetName() ? item->GetName() : ""; }

// Coins bought with real money: the store's packs.
bool IsPaidSource(s32 source) { return source >= COIN_SOURCE_IAP_CASH_SMALL_PACK && source <= COIN_SOURCE_IAP_PREMIUM_EXTRA_LARGE_PACK3 && source != COIN_SOURCE_SUPPORT_PREMIUM; }

CSettings* ApplicationSettings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

const char* Ordinal(s32 n) { return n == 1 ? "1st" : n == 2 ? "2nd" : "3rd"; }

}  // namespace

// ---- visits -------------------------------------------------------------------------------------

void CTarvockMetrics::OnShopEntered(const char* stateName) {
  if (!mData) return;
  mData->mInStore = true;
  StoreLoaded(stateName);
}

void CTarvockMetrics::OnShopLeft() {
  if (!mData) return;
  mData->mInStore = false;
  StoreUnloaded();
}

void CTarvockMetrics::StoreLoaded(const char* stateName) {
  Data& d = *mData;
  IncrementCounter(NS("store_visits"));
  SetCounter(kShopVisitItemsBought, 0.0f);
  BeginEvent();
  AddParam("State from", stateName);
  SendEvent("Shop loaded", kText);
  SendFirstTimeEvent("1st visit to store", "first_store_visit_metric_sent");
  d.mConsecutiveBuys.clear();
  d.mConsecutiveRun = 0;
  d.mLastBoughtItem = -1;
  d.mStoreEnter = NowMs();
}

void CTarvockMetrics::StoreUnloaded() {
  Data& d = *mData;
  BeginEvent();
  AddFloatParam("# items bought", GetCounter(kShopVisitItemsBought));
  SendEvent("Shop unloaded", kText);
  BeginEvent();
  const CShopInventory* shop = CShopInventory::Get();
  // The map keeps its keys in ascending order.
  for (const auto& entry : d.mConsecutiveBuys) {
    const CShopDesc* item = shop->FindItemById(entry.first);
    if (!item || item->GetSlot() != SLOT_TYPE_GADGET) continue;
    char name[CTarvockMetrics::kMaxSettingsKey];
    sal::SPrintf(name, s32(sizeof name), "# of times %s was bought consecutively", NameOf(item));
    AddFloatParam(name, float(entry.second));
  }
  SendEvent("Equipment screen unloaded", kText);
  d.mStoreTime += NowMs() - d.mStoreEnter;
}

void CTarvockMetrics::OnSetEquipmentSlotFilter(const TMsgSetEquipmentSlotFilter* msg) {
  if (!mData || mData->mCurrentState != NS("shop")) return;
  const CPlayerProfile* profile = metrics::ActiveProfile();
  BeginEvent();
  AddParam("Option", GetEquipmentSlotTypeName(msg->mSlot));
  AddBoolParam("Has the new mark", profile && profile->HasNewItemsInSlot(msg->mSlot) ? 1u : 0u);
  SendEvent("Shop carrousel option selected", kText);
}

// ---- previews -----------------------------------------------------------------------------------

void CTarvockMetrics::OnItemPreviewed(const CShopDesc* item) {
  if (!mData || !item) return;
  const CPlayerProgression* progression = CPlayerProgression::Get();
  const u32 level = progression ? progression->GetLevelForXP(metrics::ToUnsigned(metrics::ActiveXP())) : 0u;
  const CPlayerProfile* profile = metrics::ActiveProfile();
  mData->mLastPreviewedItem = s32(item->GetId());
  BeginEvent();
  AddParam("Item name", NameOf(item));
  AddBoolParam("Is locked by level", level < item->GetLevel() ? 1u : 0u);
  AddParam("Category", GetEquipmentSlotTypeName(item->GetSlot()));
  AddBoolParam("Has the new mark", profile && profile->IsNewItem(item->GetId()) ? 1u : 0u);
  AddBoolParam("Is premium", IsPremium(item));
  AddFloatParam("Price", float(PriceOf(item)));
  SendEvent("Item previewed", kText);
  SendFirstTimeEventWithParam("1st item preview", "first_item_preview_metric_sent", "Name", NameOf(item));
}

void CTarvockMetrics::OnItemPreviewCancelled() {
  BeginEvent();
  SendEvent("Item previewed cancel", kText);
}

void CTarvockMetrics::OnItemBuyLocked(const CShopDesc* item) {
  if (!item) return;
  BeginEvent();
  AddParam("Item name", NameOf(item));
  AddFloatParam("Price", float(PriceOf(item)));
  AddParam("Category", GetEquipmentSlotTypeName(item->GetSlot()));
  SendEvent("Item buy pressed but locked", kText);
}

void CTarvockMetrics::OnSkillTreeLoaded(u32 level) {
  BeginEvent();
  AddFloatParam("Current level", float(level));
  SendEvent("Skill tree loaded", kText);
}

// ---- purchases ----------------------------------------------------------------------------------

void CTarvockMetrics::OnItemBought(const CShopDesc* item, bool gift, const TWithdrawals* withdrawals, u32 earlyUnlock) {
  if (!mData || !item || item->GetSlot() == SLOT_TYPE_BANK) return;
  Data& d = *mData;
  const u32 price = PriceOf(item);
  const char* category = GetEquipmentSlotTypeName(item->GetSlot());
  // 1.
  const char* name = NameOf(item);
  if (item->GetSlot() == SLOT_TYPE_SKILL) {
    const CSkillRegistry* skills = CSkillRegistry::Get();
    const u32 skill = skills ? skills->GetSkillIdByName(NameOf(item)) : CSkill::kNoId;
    const CSkillMap* map = CSkillMap::Get();
    const char* alias = map && skill != CSkill::kNoId ? map->GetNodeAlias(skill) : nullptr;
    name = alias ? alias : "";
    BeginEvent();
    AddParam("Name", name);
    AddFloatParam("Price", float(price));
    AddBoolParam("Is premium", IsPremium(item));
    SendEvent("Skill tree item bought", kText);
  }
  // 2.
  for (const char* pack : {"grind_pack_small", "grind_pack", "grind_pack_large"})
    if (sal::StrCmp(name, pack) == 0) IncrementCounter(NS("grind_boosters_bought"));
  for (const char* pack : {"xp_pack_small", "xp_pack", "xp_pack_large"})
    if (sal::StrCmp(name, pack) == 0) IncrementCounter(NS("xp_boosters_bought"));
  IncrementCounter(NS("session_items_bought"));
  IncrementCounter(kShopVisitItemsBought);
  // 3.
  s32 bought = 0;
  if (d.mSettings) {
    bought = d.mSettings->GetInt(NS("items_bought")) + 1;
    d.mSettings->SetInt(NS("items_bought"), bought);
    char key[kMaxSettingsKey];
    sal::SPrintf(key, s32(sizeof key), "%s times bought", name);
    const NS timesBought(key);
    d.mSettings->SetInt(timesBought, d.mSettings->GetInt(timesBought) + 1);
  }
  // 4-5.
  SendFirstTimeEventWithParam("1st item bought", "first_item_bought_metric_sent", "Name", name);
  if (bought >= 1 && bought <= 3) {
    char event[48];
    sal::SPrintf(event, s32(sizeof event), "Item bought in %s place", Ordinal(bought));
    BeginEvent();
    AddParam("Item Name", name);
    AddFloatParam("Price", float(price));
    SendEvent(event, kText);
  }
  // 6.
  const CPlayerProfile* profile = metrics::ActiveProfile();
  const float owned = profile ? profile->GetItemCount(item->GetSlot(), item->GetId()) : 0.0f;
  BeginEvent();
  AddParam("Item name", name);
  AddBoolParam("Previously previewed", s32(item->GetId()) == d.mLastPreviewedItem ? 1u : 0u);
  AddParam("Category", category);
  AddFloatParam("Price", float(price));
  AddBoolParam("Is premium", IsPremium(item));
  AddFloatParam("Count before buy", owned - float(item->GetAmount()));
  AddParam("From state", d.mBuyLocation.c_str());
  SendEvent("Item bought", kText);
  // 7. A single purchase leaves no entry; a run of two or more does.
  if (s32(item->GetId()) == d.mLastBoughtItem) {
    ++d.mConsecutiveRun;
    u32* run = d.mConsecutiveBuys.get(item->GetId());
    if (!run) d.mConsecutiveBuys.insert(item->GetId(), d.mConsecutiveRun);
    else if (*run < d.mConsecutiveRun) *run = d.mConsecutiveRun;
  } else {
    d.mConsecutiveRun = 1;
    d.mLastBoughtItem = s32(item->GetId());
  }
  // 8.
  if (d.mCurrentState == NS("singleplayer_lobby")) {
    BeginEvent();
    AddParam("Item name", name);
    AddParam("Category", category);
    AddFloatParam("Price", float(price));
    AddBoolParam("Is premium", IsPremium(item));
    SendEvent("Item bought from singleplayer lobby buy suggestion", kText);
  }
  // 9.
  if (gift) {
    BeginEvent();
    AddParam("Item name", name);
    AddFloatParam("Amount", float(item->GetAmount()));
    AddParam("Category", category);
    AddFloatParam("Price", float(price));
    AddBoolParam("Is premium", IsPremium(item));
    SendEvent("Item gift", kText);
  } else if (withdrawals) {
    for (const TWithdrawal& w : *withdrawals) {
      char event[kMaxSettingsKey];
      sal::SPrintf(event, s32(sizeof event), "Wallet %s (%s) withdraw", CoinSourceName(w.mSource), CoinTypeName(item->GetCoin()));
      BeginEvent();
      AddParam("Item", name);
      AddFloatParam("Amount", float(w.mAmount));
      SendEvent(event, kText);
    }
  }
  // 10.
  SendVirtualPurchase(item, withdrawals, earlyUnlock);
}

void CTarvockMetrics::SendVirtualPurchase(const CShopDesc* item, const TWithdrawals* withdrawals, u32 earlyUnlock) {
  Data& d = *mData;
  s32 price = s32(PriceOf(item));
  s32 coin = item->GetCoin();
  if (earlyUnlock == 1) {
    // The shop has no early-unlock price list yet: the price reads as unknown.
    price = -1;
    coin = COIN_TYPE_PREMIUM;
  }
  s32 paid = 0;
  if (withdrawals)
    for (const TWithdrawal& w : *withdrawals)
      if (IsPaidSource(w.mSource)) paid += w.mAmount;
  s32 before = 0;
  const char* tournament = "none";
  // The live events come with their own system; until then no tournament is in progress.
  if (CChannel* app = d.mAppChannel.Get()) before = price + s32(metrics::QueryCoins(app, coin));
  BeginEvent();
  AddParam("Item", NameOf(item));
  AddIntParam("CashPrice", u32(coin == COIN_TYPE_GRIND ? price : 0));
  AddIntParam("GoldPrice", u32(coin == COIN_TYPE_PREMIUM ? price : 0));
  AddIntParam("PaidCashBalance", u32(coin == COIN_TYPE_GRIND ? paid : 0));
  AddIntParam("PaidGoldBalance", u32(coin == COIN_TYPE_PREMIUM ? paid : 0));
  AddIntParam("AmountBeforeBuy", u32(before));
  AddBoolParam("IncludesEarlyUnlock", earlyUnlock == 1 ? 1u : 0u);
  AddParam("Tournament", tournament);
  if (withdrawals)
    for (const TWithdrawal& w : *withdrawals) {
      char name[256];
      sal::SPrintf(name, s32(sizeof name), "Wallet%s", CoinSourceName(w.mSource));
      AddIntParam(name, u32(w.mAmount));
    }
  SendEvent("VIRTUAL_PURCHASE", kRecord);
}

void CTarvockMetrics::OnInAppPurchase(const char* itemName, const char* priceText, const char* currencyCode,
                                      bool validCurrency, const CShopDesc* item, const char* orderId) {
  if (!mData) return;
  Data& d = *mData;
  itemName = itemName ? itemName : "";
  priceText = priceText ? priceText : "";
  BeginEvent();
  AddParam("Item Name", itemName);
  AddParam("Price", priceText);
  SendEvent("IAP Bought", kText);
  SendFirstTimeEventWithParam("1st In-app purchase", "first_iap_metric_sent", "Name", itemName);
  IncrementCounter(NS("session_inapp_purchases"));
  if (d.mSettings) {
    const NS key("inapp_purchases");
    const s32 n = d.mSettings->GetInt(key) + 1;
    d.mSettings->SetInt(key, n);
    if (n >= 1 && n <= 3) {
      char event[48];
      sal::SPrintf(event, s32(sizeof event), "IAP bought in %s place", Ordinal(n));
      BeginEvent();
      AddParam("Item Name", itemName);
      AddParam("Price", priceText);
      SendEvent(event, kText);
    }
  }
  const bool hasCurrency = currencyCode && currencyCode[0] != '\0';
  const char* spent = priceText[0] != '\0' ? priceText : "XXX";
  CSettings* settings = ApplicationSettings();
  const char* country = settings ? settings->GetString(NS("Region")) : "unknown";
  const char* pricing = settings ? settings->GetString(NS("ShopCampaign")) : "unknown";
  const u32 cash = item && item->GetCoin() == COIN_TYPE_GRIND ? PriceOf(item) : 0u;
  const u32 gold = item && item->GetCoin() == COIN_TYPE_PREMIUM ? PriceOf(item) : 0u;
  BeginEvent();
  AddParam("ORID", orderId ? orderId : "");
  AddParam("Item", itemName);
  AddParam("Spent", spent);
  AddParam("Country", country ? country : "");
  AddParam("currency_code", hasCurrency ? currencyCode : "XXX");
  AddBoolParam("valid_currency", hasCurrency && validCurrency ? 1u : 0u);
  AddIntParam("GainedCash", cash);
  AddIntParam("GainedGold", gold);
  AddParam("PricingSetId", pricing ? pricing : "");
  AddParam("total", spent);
  SendEvent("om_revenue", kRecord);
}

void CTarvockMetrics::OnCoinsAdded(s32 amount, s32 coinType, s32 coinSource) {
  if (coinType == -1 || coinSource == -1 || amount == 0) return;
  if (coinType != COIN_TYPE_GRIND && coinType != COIN_TYPE_PREMIUM) return;
  BeginEvent();
  AddParam("Source", CoinSourceName(coinSource));
  AddIntParam(coinType == COIN_TYPE_PREMIUM ? "GoldAmount" : "CashAmount", u32(amount));
  SendEvent(coinType == COIN_TYPE_PREMIUM ? "GOLD_EARNED" : "CASH_EARNED", kRecord);
}

void CTarvockMetrics::OnWalletCoinsAdded(const TMsgCoinsAdded* msg) { OnCoinsAdded(msg->mAmount, msg->mCoinType, msg->mSource); }

void CTarvockMetrics::OnDailyReward(u32 day) {
  char event[48];
  sal::SPrintf(event, s32(sizeof event), "Day %d Daily Reward received", s32(day));
  BeginEvent();
  SendEvent(event, kText);
}

}  // namespace qoz::game
