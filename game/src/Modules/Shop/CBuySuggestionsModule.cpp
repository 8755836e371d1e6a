#include "Modules/Shop/CBuySuggestionsModule.h"

#include "App/AppMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/EventQueries.h"
#include "Game/CChannelRegistry.h"
#include "Level/LevelMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "Shop/CoinTypes.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/EType.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr u32 kRulesFileEntry = 24;

const char* const kTriggers[] = {"ClearSuggestedItem", "GetBestSuggestion", "CheckBestSuggestionAvailable",
                                 "CheckSuggestedItemIsConsumable"};

CBuySuggestionsModule::TReportSink gSink = nullptr;

gui::CGameDataManager* DataManager() { return GetGameDataManager(); }

void Raise(const char* format, const char* a, const char* b = nullptr) {
  CGameStates* states = GetGameStatesService();
  if (!states) return;
  char action[128];
  sal::SPrintf(action, s32(sizeof action), format, a, b);
  states->RaiseAction(NS(action));
}

const CShopDesc* FindItem(u32 id) {
  const CShopInventory* shop = CShopInventory::Get();
  return shop && id != kNoSuggestion ? shop->FindItemById(id) : nullptr;
}

}  // namespace

bool IsNonConsumableSlotType(s32 slotType) {
  return (slotType >= 0 && slotType <= 4) || slotType == 8 || slotType == 9 || (slotType >= 12 && slotType <= 17);
}

void CBuySuggestionsModule::SetReportSink(TReportSink sink) { gSink = sink; }

CBuySuggestionsModule::CBuySuggestionsModule() {
  mData = cfg::CreateObject<TData>(0, cfg::TMemoryMonitorInfo(), this);
}

CBuySuggestionsModule::~CBuySuggestionsModule() {
  if (!mData) return;
  End();
  for (CBuySuggestionSlot*& slot : mData->mSlots) {
    cfg::DestroyObject(0, slot);
    slot = nullptr;
  }
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CBuySuggestionsModule::Init() {
  if (CChannel* application = ApplicationChannel()) {
    application->RemoveAllCallbacks(this);
    application->RegisterCallback<TMsgGlobalDataLoaded>(this, &CBuySuggestionsModule::OnGlobalDataLoaded);
    application->RegisterCallback<TMsgStartMatch>(this, &CBuySuggestionsModule::OnStartMatch);
    application->RegisterCallback<TMsgFinishedMatchResults>(this, &CBuySuggestionsModule::OnFinishedMatchResults);
    application->RegisterCallback<TMsgBuyResponse>(this, &CBuySuggestionsModule::OnBuyResponse);
    application->RegisterCallback<TMsgQueryBestBuySuggestion>(this, &CBuySuggestionsModule::OnQueryBestBuySuggestion);
  }
  if (gui::CGameDataManager* manager = DataManager(); manager && mData) manager->RegisterProvider(&mData->mProvider);
  if (CGameStates* states = GetGameStatesService()) {
    using TTable = gut::TTriggerCallback::TWithTable;
    using M = CBuySuggestionsModule;
    void (M::*bodies[])(const CPropTable&) = {&M::OnTriggerBuySuggestedItem, &M::OnTriggerGetBestSuggestion,
                                              &M::OnTriggerCheckBestSuggestionAvailable,
                                              &M::OnTriggerCheckSuggestedItemIsConsumable};
    for (u32 i = 0; i < 4; ++i) states->RegisterTrigger(NS(kTriggers[i]), gut::TTriggerCallback(TTable(this, bodies[i])));
  }
  return 1;
}

void CBuySuggestionsModule::End() {
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (CChannel* level = mLevelChannel.Get()) level->RemoveAllCallbacks(this);
  mLevelChannel = nullptr;
  if (gui::CGameDataManager* manager = DataManager(); manager && mData && manager->IsRegistered(&mData->mProvider))
    manager->UnregisterProvider(&mData->mProvider);
  if (CGameStates* states = GetGameStatesService())
    for (const char* trigger : kTriggers) states->UnregisterTrigger(NS(trigger));
}

void CBuySuggestionsModule::Load(const resLock& root) {
  if (!mData || !root.IsValid()) return;
  if (!mData->mLibrary.Load(root.DictFind("library"))) return;
  const resLock slots = root.DictFind("slot_config");
  for (u32 i = 0; slots.GetType() == res::TYPE_DICT && i < slots.GetSize(); ++i) {
    const NS name = RuleName(slots.DictKey(i));
    const s32 index = name.IsEmpty() ? -1 : SlotIndexFromName(name.c_str());
    if (index < 0) continue;
    CBuySuggestionSlot* slot = cfg::CreateObject<CBuySuggestionSlot>(0, cfg::TMemoryMonitorInfo(), &mData->mLibrary);
    if (!slot) continue;
    if (!slot->Load(SlotName(index), slots.DictVal(i))) {
      cfg::DestroyObject(0, slot);
      continue;
    }
    cfg::DestroyObject(0, mData->mSlots[index]);
    mData->mSlots[index] = slot;
  }
}

u32 CBuySuggestionsModule::GetBest(s32 slot) const {
  return mData && u32(slot) < kBuySuggestionSlotCount ? mData->mBest[slot] : kNoSuggestion;
}

CBuySuggestionSlot* CBuySuggestionsModule::GetSlot(s32 slot) const {
  return mData && u32(slot) < kBuySuggestionSlotCount ? mData->mSlots[slot] : nullptr;
}

u32 CBuySuggestionsModule::Evaluate(s32 slot) {
  CBuySuggestionSlot* configured = GetSlot(slot);
  mData->mBest[slot] = configured ? configured->GetBestSuggestion() : kNoSuggestion;
  Report(slot);
  return mData->mBest[slot];
}

void CBuySuggestionsModule::Report(s32 slot) const {
  if (!gSink || !GetSlot(slot)) return;
  const CShopDesc* item = FindItem(mData->mBest[slot]);
  char line[160];
  sal::SPrintf(line, s32(sizeof line), "buy suggestion %s: %s", SlotName(slot), item ? item->GetName() : "none");
  gSink(line, false);
}

// ---- messages ----

void CBuySuggestionsModule::OnGlobalDataLoaded(const TMsgGlobalDataLoaded*) {
  resFileId file;
  resLock root;
  if (CTarvockFileRegistry::Get()->GetFile(kRulesFileEntry, &file) && OpenResLock(root, file)) Load(root);
}

void CBuySuggestionsModule::OnStartMatch(const TMsgStartMatch* msg) {
  if (!mData || !msg) return;
  if (msg->mLevelChannel && msg->mLevelChannel != mLevelChannel.Get()) {
    if (CChannel* old = mLevelChannel.Get()) old->RemoveAllCallbacks(this);
    msg->mLevelChannel->RegisterCallback<TMsgPlayerKilled>(this, &CBuySuggestionsModule::OnPlayerKilled);
    mLevelChannel = msg->mLevelChannel;
  }
  mData->mBest[0] = kNoSuggestion;
  mData->mBest[1] = kNoSuggestion;
  for (CBuySuggestionSlot* slot : mData->mSlots)
    if (slot) slot->OnStartMatch(msg);
}

void CBuySuggestionsModule::OnFinishedMatchResults(const TMsgFinishedMatchResults* msg) {
  if (!mData) return;
  for (CBuySuggestionSlot* slot : mData->mSlots)
    if (slot) slot->OnMatchResults(msg);
  Evaluate(0);
  Evaluate(1);
}

void CBuySuggestionsModule::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!mData) return;
  for (CBuySuggestionSlot* slot : mData->mSlots)
    if (slot) slot->OnPlayerKilled(msg);
}

void CBuySuggestionsModule::OnBuyResponse(const TMsgBuyResponse* msg) {
  if (!mData || !msg || msg->mResult != 0) return;
  for (s32 i = 0; i < s32(kBuySuggestionSlotCount); ++i)
    if (mData->mBest[i] == u32(msg->mItemId)) {
      Raise("BUY_SUGGESTION_%s_BOUGHT", SlotName(i));
      return;
    }
}

void CBuySuggestionsModule::OnQueryBestBuySuggestion(const TMsgQueryBestBuySuggestion* msg) {
  if (msg) const_cast<TMsgQueryBestBuySuggestion*>(msg)->mItemId = s32(GetBest(msg->mSlot));
}

// ---- script functions ----

s32 CBuySuggestionsModule::SlotArgument(const CPropTable& arguments, const char* handler) const {
  const NS slot = GetPropHashString(NS("slot"), arguments, NS());
  const s32 index = slot.IsEmpty() ? -1 : SlotIndexFromName(slot.c_str());
  if (index < 0 && gSink) {
    char line[160];
    sal::SPrintf(line, s32(sizeof line), "[CBuySuggestionsModule::%s]-> Invalid slot %s", handler,
                 slot.IsEmpty() ? "" : slot.c_str());
    gSink(line, false);
  }
  return mData ? index : -1;
}

void CBuySuggestionsModule::OnTriggerBuySuggestedItem(const CPropTable& arguments) {
  const s32 i = SlotArgument(arguments, "OnTriggerBuySuggestedItem");
  if (i < 0) return;
  if (mData->mBest[i] != kNoSuggestion) {
    mData->mBest[i] = kNoSuggestion;
    if (GetPropBool(NS("update_provider"), arguments, true)) mData->mProvider.Stamp();
  }
  if (GetPropBool(NS("reset_slot"), arguments, false))
    if (CBuySuggestionSlot* slot = mData->mSlots[i]) slot->ResetDetectors();
}

void CBuySuggestionsModule::OnTriggerGetBestSuggestion(const CPropTable& arguments) {
  const s32 i = SlotArgument(arguments, "OnTriggerGetBestSuggestion");
  if (i < 0) return;
  Evaluate(i);
  mData->mProvider.Stamp();
}

void CBuySuggestionsModule::OnTriggerCheckBestSuggestionAvailable(const CPropTable& arguments) {
  const s32 i = SlotArgument(arguments, "OnTriggerCheckBestSuggestionAvailable");
  if (i < 0) return;
  Raise("BestSuggestion_%s_%s", SlotName(i), mData->mBest[i] != kNoSuggestion ? "Available" : "NOT_Available");
}

void CBuySuggestionsModule::OnTriggerCheckSuggestedItemIsConsumable(const CPropTable& arguments) {
  const s32 i = SlotArgument(arguments, "OnTriggerCheckSuggestedItemIsConsumable");
  if (i < 0) return;
  const CShopDesc* item = FindItem(mData->mBest[i]);
  if (!item) return;
  const bool kept = item->IsUnique() && IsNonConsumableSlotType(item->GetSlot());
  Raise(kept ? "BUYSUGGESTION_%s_NOT_CONSUMABLE" : "BUYSUGGESTION_%s_CONSUMABLE", SlotName(i));
}

// ---- the provider ----

CBuySuggestionsModule::TBuySuggestionProvider::TBuySuggestionProvider(CBuySuggestionsModule* owner) : mOwner(owner) {
  Touch();
}

void CBuySuggestionsModule::TBuySuggestionProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  const NS slot = RuleName(description.Item(1u));
  const s32 index = slot.IsEmpty() ? -1 : SlotIndexFromName(slot.c_str());
  if (index < 0) return;
  query->mKind = index;
  query->mKey = RuleName(description.Item(2u));
  query->mData = 0;
  if (description.GetSize() == 4) {
    const NS tag = RuleName(description.Item(3u));
    if (NS* owned = cfg::CreateObject<NS>(0, cfg::TMemoryMonitorInfo(), tag)) query->mData = reinterpret_cast<uintptr_t>(owned);
  }
}

void CBuySuggestionsModule::TBuySuggestionProvider::UnbindQuery(gui::CGameDataQuery* query) {
  if (!query || !query->mData) return;
  cfg::DestroyObject(0, reinterpret_cast<NS*>(query->mData));
  query->mData = 0;
}

const CShopDesc* CBuySuggestionsModule::TBuySuggestionProvider::ItemOf(const gui::CGameDataQuery& query) const {
  return FindItem(mOwner ? mOwner->GetBest(query.mKind) : kNoSuggestion);
}

bool CBuySuggestionsModule::TBuySuggestionProvider::GetBool(const gui::CGameDataQuery& query) {
  const CShopDesc* item = ItemOf(query);
  if (!item) return false;
  if (query.mKey == NS("item_available")) return item->GetHidden() < 1;
  if (query.mKey == NS("price_visible")) {
    const CShopInventory* shop = CShopInventory::Get();
    for (u32 i = 0; shop && i < shop->GetItemCount(); ++i)
      if (const CShopDesc* pack = shop->GetItem(i); pack && pack->BundleContains(item->GetId())) return false;
    return true;
  }
  if (query.mKey == NS("item_has_tag"))
    return query.mData && item->HasTag(*reinterpret_cast<const NS*>(query.mData));
  if (query.mKey == NS("is_real_money")) return item->GetCoin() == COIN_TYPE_REAL_MONEY;
  return false;
}

const char* CBuySuggestionsModule::TBuySuggestionProvider::GetString(const gui::CGameDataQuery& query) {
  const CShopDesc* item = ItemOf(query);
  mText[0] = 0;
  if (!item) return mText;
  const NS& field = query.mKey;
  auto copy = [this](const char* text) {
    sal::SPrintf(mText, s32(sizeof mText), "%s", text ? text : "");
    return mText;
  };
  if (field == NS("icon")) return copy(item->GetIcon());
  if (field == NS("name"))
    return copy(item->GetDisplayName() && *item->GetDisplayName() ? item->GetDisplayName() : item->GetName());
  if (field == NS("coin")) return copy(CoinTypeName(item->GetCoin()));
  if (field == NS("price")) {
    if (item->GetCoin() == COIN_TYPE_REAL_MONEY) {
      TMsgGetIAPPrice price;
      price.mProductName = item->GetName();
      if (CChannel* application = ApplicationChannel()) application->SendMessage(price);
      return copy(price.mAnswered && price.mPriceText ? price.mPriceText : "");
    }
    // An item sold in exactly three packs shows the middle pack's price.
    const CShopInventory* shop = CShopInventory::Get();
    const CShopDesc* packs[3] = {};
    u32 found = 0;
    for (u32 i = 0; shop && i < shop->GetItemCount() && found <= 3; ++i)
      if (const CShopDesc* pack = shop->GetItem(i); pack && pack->BundleContains(item->GetId())) {
        if (found < 3) packs[found] = pack;
        ++found;
      }
    sal::SPrintf(mText, s32(sizeof mText), "%u", u32(found == 3 ? packs[1]->GetPrice() : item->GetPrice()));
    return mText;
  }
  if (field == NS("action_button")) {
    const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
    const bool available = profile && profile->IsItemAvailable(item->GetSlot(), item->GetId());
    sal::SPrintf(mText, s32(sizeof mText), available ? "buy_%s_slot" : "item_locked_%s_slot", SlotName(query.mKind));
    return mText;
  }
  return copy(field.IsEmpty() ? "" : field.c_str());
}

GColor<float> CBuySuggestionsModule::TBuySuggestionProvider::GetColor(const gui::CGameDataQuery& query) {
  const CShopDesc* item = ItemOf(query);
  if (item && query.mKey == NS("price_color"))
    return item->GetCoin() == COIN_TYPE_GRIND ? GColor<float>(0.18f, 0.8f, 0.098f, 1.0f)
                                              : GColor<float>(1.0f, 0.89f, 0.0078f, 1.0f);
  return GColor<float>(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace qoz::game
