#include "Profile/CPlayerProfile.h"

#include <math.h>

#include "App/AppMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Data/MatchNames.h"
#include "Game/OnlineMessages.h"
#include "Level/LevelMessages.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "qot/debug/assert.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/memory.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr char kNoName[] = "NO NAME";
// Flags of the free items' purchase: free (bit 2) and ahead of the level (bit 3).
constexpr u32 kFreeItemFlags = 12;


bool HasVisibleCharacter(const char* text) {
  for (const char* c = text; c && *c; ++c)
    if (*c != ' ') return true;
  return false;
}

const CShopInventory* Shop() { return CSingleton<CShopInventory>::Get(); }

}  // namespace

char* CPlayerProfile::CopyText(const char* text) { return game::CopyText(text); }

void CPlayerProfile::FreeTexts() {
  qot::mem::Free(mName, nullptr);
  qot::mem::Free(mAlias, nullptr);
  mName = mAlias = nullptr;
}

CPlayerProfile::CPlayerProfile(const char* name) : mName(CopyText(name)), mAlias(CopyText(name)) {
  AddComponent(cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), "Player Profile"));
  AddComponent(cfg::CreateObject<TNewItems>(0));
  AddComponent(cfg::CreateObject<TEquipmentList>(0));
  AddComponent(cfg::CreateObject<CCoinWallets>(0, cfg::TMemoryMonitorInfo(), COIN_TYPE_GRIND));
  AddComponent(cfg::CreateObject<TMissionsRewardsClaimed>(0));
  mLastChange = ProfileTimeMs();
}

CPlayerProfile::~CPlayerProfile() {
  if (mAttached) SetActive(false, mAttached);
  FreeTexts();
  DestroyComponents();
}

CCoinWallets* CPlayerProfile::GetGrindWallets() const {
  CCoinWallets* wallets = GetComponent<CCoinWallets>();
  return wallets && wallets->GetCoinType() == COIN_TYPE_GRIND ? wallets : nullptr;
}

// ---- the save tree ----

bool CPlayerProfile::TNewItems::Load(const resLock& node) {
  if (node.GetType() != res::TYPE_ARRAY) return false;
  const CShopInventory* shop = Shop();
  // The ids listed so far, for the duplicates a long list may hold.
  dtl::set<u32> listed;
  for (u32 id : *this) listed.insert(id);
  for (u32 i = 0; i < node.GetSize(); ++i) {
    const CShopDesc* item = shop ? shop->FindItemByName(node.Item(i).AsString(nullptr)) : nullptr;
    if (item && listed.insert(item->GetId()).second) push_back(item->GetId());
  }
  return true;
}

bool CPlayerProfile::Load(const resLock& dictionary, s32 full) {
  const bool isFull = full == 1;
  FreeTexts();
  mName = CopyText(dictionary.DictFind("name").AsString(""));
  const char* alias = dictionary.DictFind("Alias").AsString(nullptr);
  mAlias = CopyText(HasVisibleCharacter(alias) ? alias : kNoName);
  if (dictionary.IsValid()) mBodyType = BodyTypeFromName(dictionary.DictFind("body_type").AsString(nullptr));

  CStatsTable* stats = GetStats();
  bool result = false;
  if (mBodyType != BODY_TYPE_NONE && stats) result = stats->Load(dictionary.DictFind("stats"));
  if (stats && !stats->HasStat(STAT_MATCHMAKING_ELO)) {
    const CGameParams* params = CGameParams::Get();
    stats->DefineStat(STAT_MATCHMAKING_ELO, params ? params->GetParam(STAT_ELO_INITIAL_VALUE) : 0.0f, 1.0f, 0);
  }

  const resLock newItems = dictionary.DictFind("new_items");
  if (isFull && newItems.IsValid() && result) {
    TNewItems* list = GetComponent<TNewItems>();
    result = list && list->Load(newItems);
  }
  const resLock equipment = dictionary.DictFind("equipment");
  if (equipment.IsValid() && result) {
    TEquipmentList* list = GetEquipment();
    result = list && list->Load(equipment, full);
  }

  if (isFull) {
    const resLock missions = dictionary.DictFind("missions");
    if (missions.IsValid() && !GetComponent<TMissionsData>())
      if (TMissionsData* data = cfg::CreateObject<TMissionsData>(0, cfg::TMemoryMonitorInfo(), missions)) AddComponent(data);
  }
  const resLock high = dictionary.DictFind("ELO_timestamp_HI");
  const resLock low = dictionary.DictFind("ELO_timestamp_LO");
  if (isFull && high.IsValid() && low.IsValid())
    mRatingTimestamp = (u64(ResReadUInt(high, 0)) << 32) | ResReadUInt(low, 0);
  else
    mRatingTimestamp = ProfileUnixSeconds();

  if (CCoinWallets* wallets = GetComponent<CCoinWallets>()) wallets->Load(dictionary, full);

  const resLock claims = dictionary.DictFind("missions_claims");
  TMissionsRewardsClaimed* claimed = GetComponent<TMissionsRewardsClaimed>();
  if (isFull && claimed && claims.GetType() == res::TYPE_ARRAY) {
    // In order first: entered one by one in the tree's order, a long list would shift the set's
    // storage for every id.
    dtl::vector<int> ids;
    for (u32 i = 0; i < claims.GetSize(); ++i) ids.push_back(ResReadInt(claims.Item(i), 0));
    dtl::heap_sort(ids.begin(), ids.end());
    for (int id : ids) claimed->insert(id);
  }
  return result;
}

bool CPlayerProfile::Save(res::CEditResRef& dictionary, s32 full) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!tree) return false;
  const bool isFull = full == 1;
  bool result = mName != nullptr;
  if (result) {
    dictionary.AddPair(TName("name"), res::StrData(mName));
    dictionary.AddPair(TName("Alias"), res::StrData(mAlias ? mAlias : ""));
    dictionary.AddPair(TName("body_type"), res::StrData(BodyTypeName(mBodyType)));
  }
  res::CEditResRef stats = tree->NewCell(res::TYPE_DICT);
  if (result && GetStats()) GetStats()->Save(stats);
  dictionary.AddPairCell(TName("stats"), stats);

  const TNewItems* newItems = GetNewItems();
  if (isFull && result) {
    res::CEditResRef names = tree->NewCell(res::TYPE_ARRAY);
    const CShopInventory* shop = Shop();
    for (u32 i = 0; newItems && i < newItems->size(); ++i) {
      const CShopDesc* item = shop ? shop->FindItemById((*newItems)[i]) : nullptr;
      if (item && item->GetName()) names.Add(res::StrData(item->GetName()));
    }
    result = dictionary.AddPairCell(TName("new_items"), names).ok;
  }
  if (result) {
    const TEquipmentList* equipment = GetEquipment();
    result = equipment && equipment->Save(dictionary, full);
  }
  if (isFull) {
    if (const TMissionsData* missions = GetMissionsData())
      dictionary.AddPair(TName("missions"), resLock(const_cast<TMissionsData*>(missions)));
    dictionary.AddPair(TName("ELO_timestamp_HI"), u32(mRatingTimestamp >> 32));
    dictionary.AddPair(TName("ELO_timestamp_LO"), u32(mRatingTimestamp));
  }
  if (const CCoinWallets* wallets = GetComponent<CCoinWallets>()) wallets->Save(dictionary, full);
  if (!isFull) return result;
  if (!result) return false;
  res::CEditResRef claims = tree->NewCell(res::TYPE_ARRAY);
  if (const TMissionsRewardsClaimed* claimed = GetComponent<TMissionsRewardsClaimed>())
    for (int id : *claimed) claims.Add(s32(id));
  dictionary.AddPairCell(TName("missions_claims"), claims);
  return true;
}

// ---- activation ----

void CPlayerProfile::SetActive(bool active, CChannel* channel) {
  if (!active) {
    if (!mAttached) return;
    CChannel* attached = mAttached;
    attached->SendMessage(TMsgPlayerProfileSet{0, this});
    // Both, should the caller name another channel than the one the handlers are on.
    if (channel) channel->RemoveAllCallbacks(this);
    attached->RemoveAllCallbacks(this);
    mAttached = nullptr;
    mOwnChannel.RemoveAllCallbacks(this);
    if (CChannel* level = mLevelChannel.Get()) level->RemoveAllCallbacks(this);
    if (CChannel* player = mPlayerChannel.Get()) player->RemoveAllCallbacks(this);
    mLevelChannel = nullptr;
    mPlayerChannel = nullptr;
    return;
  }
  if (!channel || !GetEquipment()) return;
  // Handlers are registered once: an attached profile is detached first.
  if (mAttached) SetActive(false, mAttached);
  const float xp = GetStat(STAT_EXPERIENCE_POINTS, 0.0f);
  const u32 level = CPlayerProgression::Get()->GetLevelForXP(ClampFloatToUInt(xp));
  SetStat(STAT_LEVEL, float(level));
  mAttached = channel;
  channel->RegisterCallback<TMsgEquipRequest>(this, &CPlayerProfile::OnEquipRequest);
  channel->RegisterCallback<TMsgBuyResponse>(this, &CPlayerProfile::OnBuyResponse);
  channel->RegisterCallback<TMsgLevelStatusChanged>(this, &CPlayerProfile::OnLevelStatusChanged);
  channel->RegisterCallback<TMsgSetMissionsData>(this, &CPlayerProfile::OnSetMissionsData);
  channel->RegisterCallback<TMsgQueryMissionsData>(this, &CPlayerProfile::OnQueryMissionsData);
  channel->RegisterCallback<TMsgFinishedMatchResults>(this, &CPlayerProfile::OnFinishedMatchResults);
  channel->RegisterCallback<TMsgPlayerLevelUp>(this, &CPlayerProfile::OnPlayerLevelUp);
  channel->RegisterCallback<TMsgAddCoins>(this, &CPlayerProfile::OnAddCoins);
  channel->RegisterCallback<TMsgRemoveCoins>(this, &CPlayerProfile::OnRemoveCoins);
  channel->RegisterCallback<TMsgRefTimeUpdated>(this, &CPlayerProfile::OnRefTimeUpdated);
  channel->SendMessage(TMsgPlayerProfileSet{1, this});
  // One handler a type: the own channel's stat notices are the rating's and the character's.
  mOwnChannel.RegisterCallback<TMsgStatChanged>(this, &CPlayerProfile::OnMatchStatChanged);
  if (CStatsTable* stats = GetStats()) stats->RegisterToStatChanges(STAT_MATCHMAKING_ELO, &mOwnChannel);

  const CShopInventory* shop = Shop();
  CShopInventory::TIdList free;
  if (!shop || !shop->GetFreeItems(&free)) return;
  const TEquipmentList* equipment = GetEquipment();
  mTakingFreeItems = true;
  for (u32 id : free) {
    const CShopDesc* item = shop->FindItemById(id);
    if (!item || !equipment || equipment->FindOwned(item->GetSlot(), id)) continue;
    // A purchase may deactivate this profile: the channel is the one given, not mAttached.
    channel->SendMessage(TMsgBuyRequest{s32(id), kFreeItemFlags, -1, nullptr});
  }
  mTakingFreeItems = false;
}

// ---- stats and the upload schedule ----

float CPlayerProfile::GetStat(u32 statId, float def) const {
  const CStatsTable* stats = GetStats();
  return stats ? stats->GetStat(statId, def) : def;
}

void CPlayerProfile::AddStat(u32 statId, float amount, const char* reason) {
  CStatsTable* stats = GetStats();
  // A change that is no number would stay in the save for good.
  if (!stats || !isfinite(amount)) return;
  const CPlayerProgression* progression = CSingleton<CPlayerProgression>::Get();
  // Without levels there is no last threshold to stop at.
  if (statId == STAT_EXPERIENCE_POINTS && progression && progression->GetNumLevels() > 0) {
    const float max = float(progression->GetMaxXP());
    const float current = stats->GetStat(statId, 0.0f);
    if (current + amount >= max) amount = max - current;
  }
  if (amount == 0.0f) return;
  stats->AddToStat(statId, amount, reason);
  MarkChanged(StatSaveClass(statId));
}

void CPlayerProfile::SetStat(u32 statId, float value) {
  CStatsTable* stats = GetStats();
  if (!stats || !isfinite(value)) return;
  stats->DefineStat(statId, value, 1.0f, 0);
  MarkChanged(StatSaveClass(statId));
}

void CPlayerProfile::SetAlias(const char* text) {
  if (!mAlias) return;
  char* copy = CopyText(text ? text : "");
  if (!copy) return;
  qot::mem::Free(mAlias, nullptr);
  mAlias = copy;
  MarkChanged(4);
}

bool CPlayerProfile::SetName(const char* text) {
  char* copy = CopyText(text ? text : "");
  if (!copy) return false;
  qot::mem::Free(mName, nullptr);
  mName = copy;
  MarkChanged(4);
  return true;
}

void CPlayerProfile::MarkChanged(s32 saveClass) {
  const u64 now = ProfileTimeMs();
  // The stamp always moves on, also while the clock stands still (once a match has ended): a change
  // made in the millisecond of a save is still newer than what that save wrote.
  mLastChange = now > mLastChange ? now : mLastChange + 1;
  const u64 due = now + SaveClassDelay(saveClass);
  if (due < mUploadDue) mUploadDue = due;
}

bool CPlayerProfile::IsUploadDue() const { return ProfileTimeMs() >= mUploadDue; }

void CPlayerProfile::ResetUploadTimer() { mUploadDue = ProfileTimeMs() + SaveClassDelay(0); }

// ---- new items and mission claims ----

bool CPlayerProfile::IsNewItem(u32 itemId) const {
  if (const TNewItems* list = GetNewItems())
    for (u32 id : *list)
      if (id == itemId) return true;
  return false;
}

void CPlayerProfile::SetNewItem(u32 itemId, bool isNew) {
  TNewItems* list = GetComponent<TNewItems>();
  if (!list) return;
  const bool present = IsNewItem(itemId);
  if (isNew && !present) {
    if (!list->push_back(itemId)) return;
  } else if (!isNew && present) {
    u32 kept = 0;
    for (u32 i = 0; i < list->size(); ++i)
      if ((*list)[i] != itemId) (*list)[kept++] = (*list)[i];
    list->resize(kept);
  } else {
    return;
  }
  MarkChanged(0);
}

bool CPlayerProfile::HasNewItems() const {
  const TNewItems* list = GetNewItems();
  const CShopInventory* shop = Shop();
  if (!list || !shop) return false;
  for (u32 id : *list) {
    const CShopDesc* item = shop->FindItemById(id);
    if (item && u32(item->GetSlot()) < TEquipmentList::kSlotCount) return true;
  }
  return false;
}

bool CPlayerProfile::HasNewItemsInSlot(s32 slot) const {
  const TNewItems* list = GetNewItems();
  const CShopInventory* shop = Shop();
  if (!list || !shop) return false;
  for (u32 id : *list) {
    const CShopDesc* item = shop->FindItemById(id);
    if (item && item->GetSlot() == slot) return true;
  }
  return false;
}

bool CPlayerProfile::IsMissionRewardClaimed(s32 missionId) const {
  const TMissionsRewardsClaimed* claimed = GetComponent<TMissionsRewardsClaimed>();
  return claimed && claimed->contains(missionId);
}

void CPlayerProfile::SetMissionRewardClaimed(s32 missionId, bool claimed) {
  TMissionsRewardsClaimed* set = GetComponent<TMissionsRewardsClaimed>();
  if (!set || missionId < 0) return;
  if (claimed) set->insert(missionId);
  else set->erase(missionId);
}

// ---- equipment queries ----

float CPlayerProfile::GetItemCount(s32 slot, u32 itemId) const {
  const TEquipmentList* equipment = GetEquipment();
  const float* count = equipment ? equipment->FindOwned(slot, itemId) : nullptr;
  return count ? *count : 0.0f;
}

s32 CPlayerProfile::GetPositionItem(s32 slot, u32 position) const {
  const TEquipmentList* equipment = GetEquipment();
  if (!equipment || position >= TEquipmentList::GetPositionCount(slot)) return -1;
  return s32(equipment->mPositions[slot][position]);
}

// ---- the active profile's handlers ----

void CPlayerProfile::OnAddCoins(const TMsgAddCoins* msg, CChannel* channel) {
  if (msg->mCoinType != COIN_TYPE_GRIND) return;
  CCoinWallets* wallets = GetGrindWallets();
  if (!wallets) return;
  // A source outside the table would be saved under a name no load knows: its coins go where
  // unaccounted coins go.
  const ECoinSource source = u32(msg->mSource) < kCoinSourceCount ? ECoinSource(msg->mSource) : COIN_SOURCE_UNKNOWN;
  wallets->AddCoins(msg->mAmount, source);
  MarkChanged(4);
  // The sender's extra word is no text: the announcement carries no label. The metrics collector
  // reports the coins earned from this announcement.
  if (channel) channel->SendMessage(TMsgCoinsAdded{s32(msg->mAmount), msg->mCoinType, msg->mSource, nullptr});
}

void CPlayerProfile::OnRemoveCoins(const TMsgRemoveCoins* msg) {
  if (msg->mCoinType != COIN_TYPE_GRIND || msg->mSource != COIN_SOURCE_BUY_ITEM) return;
  if (CCoinWallets* wallets = GetGrindWallets()) wallets->RemoveCoins(msg->mAmount, msg->mWithdraws);
}

void CPlayerProfile::OnSetMissionsData(const TMsgSetMissionsData* msg) {
  TMissionsData* data = GetComponent<TMissionsData>();
  if (!data) {
    data = cfg::CreateObject<TMissionsData>(0);
    if (!data || !AddComponent(data)) return;
  }
  data->Clear();
  if (msg->mData && !msg->mData->IsEmpty()) msg->mData->ToRes(*data);
  MarkChanged(2);
}

void CPlayerProfile::OnQueryMissionsData(const TMsgQueryMissionsData* msg) {
  if (TMissionsData* data = GetComponent<TMissionsData>()) const_cast<TMsgQueryMissionsData*>(msg)->mTree = resLock(data);
}

void CPlayerProfile::OnRatingChanged(const TMsgStatChanged* msg) {
  const CStatsTable* stats = GetStats();
  if (stats && msg->mTableSerial == stats->GetSerial() && msg->mStatId == STAT_MATCHMAKING_ELO)
    mRatingTimestamp = ProfileUnixSeconds();
}

}  // namespace qoz::game
