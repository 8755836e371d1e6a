#include "Modules/Shop/CBuySuggestionsDetector.h"

#include "App/AppMessages.h"
#include "Modules/Shop/CBuySuggestionSlot.h"
#include "Modules/Shop/CBuySuggestionsLibrary.h"
#include "Modules/Missions/MissionMessages.h"
#include "Data/GameMath.h"
#include "Data/MatchNames.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Game/CChannelRegistry.h"
#include "Level/LevelMessages.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/CObjective.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "Shop/CoinTypes.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const CShopDesc* ShopItem(const NS& name) {
  const CShopInventory* shop = CShopInventory::Get();
  return shop && !name.IsEmpty() ? shop->FindItemByName(name.c_str()) : nullptr;
}

bool Is(const NS& id, const char* text) { return !id.IsEmpty() && sal::StrICmp(id.c_str(), text) == 0; }

// Heap sort, as the rules ask: entries of equal keys keep no particular order.
template <class T, class Before>
void HeapSort(dtl::vector<T>& items, Before before) {
  const u32 n = items.size();
  auto sift = [&](u32 root, u32 end) {
    for (;;) {
      u32 child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && before(items[child], items[child + 1])) ++child;
      if (!before(items[root], items[child])) return;
      const T t = items[root];
      items[root] = items[child];
      items[child] = t;
      root = child;
    }
  };
  for (u32 i = n / 2; i-- > 0;) sift(i, n);
  for (u32 end = n; end > 1; --end) {
    const T t = items[0];
    items[0] = items[end - 1];
    items[end - 1] = t;
    sift(0, end - 1);
  }
}

}  // namespace

// ---- killer weapons ----

bool CBuySuggestionsDetector_KillerWeapons::Load(const char*, const resLock& entry) {
  const resLock mode = entry.DictFind("mode");
  const NS name = mode.IsValid() ? RuleName(mode) : NS("kill_count");
  if (Is(name, "kill_count")) mMode = kKillCount;
  else if (Is(name, "last_weapon_only")) mMode = kLastWeaponOnly;
  else return false;
  return true;
}

void CBuySuggestionsDetector_KillerWeapons::OnStartMatch(const TMsgStartMatch*) { mWeapons.clear(); }

void CBuySuggestionsDetector_KillerWeapons::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!msg || !(msg->mFlags & TMsgPlayerKilled::kVictimIsLocal)) return;
  if (mMode == kLastWeaponOnly) mWeapons.clear();
  if (msg->mFlags & TMsgPlayerKilled::kKillerIsLocal) return;
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* weapon = library ? library->GetDesc(msg->mSourceIndex) : nullptr;
  const CShopInventory* shop = weapon ? CShopInventory::Get() : nullptr;
  const CShopDesc* item = shop ? shop->FindItemByEntityTemplate(weapon->GetName()) : nullptr;
  if (!item) return;
  bool found = false;
  for (TWeapon& entry : mWeapons)
    if (entry.mItem == item->GetId()) {
      ++entry.mKills;
      found = true;
      break;
    }
  if (!found) mWeapons.push_back(TWeapon{item->GetId(), 1});
  HeapSort(mWeapons, [](const TWeapon& a, const TWeapon& b) { return a.mKills > b.mKills; });
}

u32 CBuySuggestionsDetector_KillerWeapons::GetSuggestion() {
  for (const TWeapon& entry : mWeapons)
    if (mSlot && mSlot->CheckItem(entry.mItem)) return entry.mItem;
  return kNoSuggestion;
}

// ---- item supply ----

bool CBuySuggestionsDetector_ItemSupply::Load(const char*, const resLock& entry) {
  const CShopDesc* item = ShopItem(RuleName(entry.DictFind("item")));
  if (!item) return false;
  mItem = item->GetId();
  mSlotType = item->GetSlot();
  mThreshold = entry.DictFind("treshold").AsUInt(mThreshold);
  return true;
}

u32 CBuySuggestionsDetector_ItemSupply::GetSuggestion() {
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  if (!profile || mItem == kNoSuggestion) return kNoSuggestion;
  return profile->GetItemCount(mSlotType, mItem) <= float(mThreshold) ? mItem : kNoSuggestion;
}

// ---- coins ----

bool CBuySuggestionsDetector_Coins::Load(const char*, const resLock& entry) {
  const NS currency = RuleName(entry.DictFind("currency"));
  mCurrency = currency.IsEmpty() ? COIN_TYPE_NONE : s32(CoinTypeFromName(currency.c_str()));
  const resLock intervals = entry.DictFind("intervals");
  if (mCurrency == COIN_TYPE_NONE || intervals.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < intervals.GetSize() && mIntervals.size() < kMaxIntervals; ++i) {
    const resLock pair = intervals.Item(i);
    if (pair.GetType() != res::TYPE_ARRAY || pair.GetSize() != 2) continue;
    const resLock threshold = pair.Item(0u);
    if (threshold.GetType() != res::TYPE_UINT && threshold.GetType() != res::TYPE_INT) continue;
    const CShopDesc* item = ShopItem(RuleName(pair.Item(1u)));
    if (item) mIntervals.push_back(TInterval{threshold.GetUInt(), item->GetId()});
  }
  HeapSort(mIntervals, [](const TInterval& a, const TInterval& b) { return a.mThreshold < b.mThreshold; });
  return true;
}

u32 CBuySuggestionsDetector_Coins::GetSuggestion() {
  TMsgQueryCoins query;
  query.mCoinType = mCurrency;
  query.mBalance = 0;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(query);
  const u32 balance = u32(query.mBalance);
  for (const TInterval& interval : mIntervals)
    if (interval.mThreshold >= balance) return interval.mItem;
  return kNoSuggestion;
}

// ---- mission ----

CBuySuggestionsDetector_Mission::CBuySuggestionsDetector_Mission(CBuySuggestionSlot* slot)
    : CBuySuggestionsDetector(slot), mApplication(ApplicationChannel()) {
  if (CChannel* application = mApplication.Get())
    application->RegisterCallback<TMsgMissionEvent>(this, &CBuySuggestionsDetector_Mission::OnMissionEvent);
}

CBuySuggestionsDetector_Mission::~CBuySuggestionsDetector_Mission() {
  if (CChannel* application = mApplication.Get()) application->RemoveAllCallbacks(this);
}

bool CBuySuggestionsDetector_Mission::Load(const char*, const resLock& entry) {
  const NS slot = RuleName(entry.DictFind("mission_slot"));
  mMissionSlot = slot.IsEmpty() ? -1 : MissionSlotFromName(slot.c_str());
  if (mMissionSlot < 0) return false;
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  const u32 index = modules ? modules->FindModuleByType(dtl::TypeId<CMissionGameModule>::Id()) : CGameModuleManager::kNoModule;
  if (index != CGameModuleManager::kNoModule && modules->GetDesc(index).mState != CGameModuleManager::kRemoved) {
    const CMissionGameModule* missions = static_cast<CMissionGameModule*>(modules->GetModule(index));
    if (const CObjective* running = missions->GetActiveMission(mMissionSlot); running && running->GetDescription()) {
      CObjectiveInfo::TItemIds items;
      running->GetDescription()->GetShowItems(&items);
      mShownItems.clear();
      for (u32 item : items) mShownItems.push_back(item);
    }
  }
  return true;
}

void CBuySuggestionsDetector_Mission::OnMissionEvent(const TMsgMissionEvent* msg) {
  if (!msg || msg->mKind != TMsgMissionEvent::kStarted || msg->mSlot != mMissionSlot || !msg->mMission) return;
  CObjectiveInfo::TItemIds items;
  msg->mMission->GetShowItems(&items);
  mShownItems.clear();
  for (u32 item : items) mShownItems.push_back(item);
}

u32 CBuySuggestionsDetector_Mission::GetSuggestion() {
  if (mMissionSlot < 0) return kNoSuggestion;
  mCandidates.clear();
  for (u32 item : mShownItems)
    if (mSlot && mSlot->CheckItem(item)) mCandidates.push_back(item);
  if (mCandidates.empty()) return kNoSuggestion;
  return mCandidates[u32(RandomInt(0, s32(mCandidates.size()) - 1))];
}

// ---- triggers ----

bool CBuySuggestionTrigger::Load(const resLock& entry) {
  mCount = entry.DictFind("count").AsUInt(0);
  const NS mode = RuleName(entry.DictFind("game_mode"));
  mGameMode = mode.IsEmpty() ? -1 : GameModeFromName(mode.c_str());
  if (mGameMode < 0) return false;
  Reset();
  return true;
}

void CBuySuggestionTrigger::OnStartMatch(const TMsgStartMatch* msg) {
  if (msg && msg->mSetup.mGameMode == mGameMode && mRemaining > -0x7FFFFFFF) --mRemaining;
}

CBuySuggestionsDetector* CreateDetector(const char* name, const resLock& entry, CBuySuggestionSlot* slot) {
  const NS type = RuleName(entry.DictFind("type"));
  CBuySuggestionsDetector* detector = nullptr;
  if (Is(type, "killer_weapons")) detector = cfg::CreateObject<CBuySuggestionsDetector_KillerWeapons>(0, cfg::TMemoryMonitorInfo(), slot);
  else if (Is(type, "item_supply")) detector = cfg::CreateObject<CBuySuggestionsDetector_ItemSupply>(0, cfg::TMemoryMonitorInfo(), slot);
  else if (Is(type, "coins")) detector = cfg::CreateObject<CBuySuggestionsDetector_Coins>(0, cfg::TMemoryMonitorInfo(), slot);
  else if (Is(type, "mission")) detector = cfg::CreateObject<CBuySuggestionsDetector_Mission>(0, cfg::TMemoryMonitorInfo(), slot);
  if (!detector) return nullptr;
  if (!detector->Load(name, entry)) {
    cfg::DestroyObject(0, detector);
    return nullptr;
  }
  return detector;
}

CBuySuggestionTrigger* CreateTrigger(const NS& kind, const resLock& entry) {
  if (!Is(kind, "on_start_match")) return nullptr;
  CBuySuggestionTrigger* trigger = cfg::CreateObject<CBuySuggestionTrigger>(0);
  if (!trigger) return nullptr;
  if (!trigger->Load(entry)) {
    cfg::DestroyObject(0, trigger);
    return nullptr;
  }
  return trigger;
}

}  // namespace qoz::game
