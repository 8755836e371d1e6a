#include "Missions/CObjectiveConditionCounting.h"

#include <cmath>

#include "Modules/Missions/MissionMessages.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Level/PickUpMessages.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/ObjectiveReaders.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TId = qot::HashStringNS;

s32 ToCount(u32 value) { return value > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(value); }

// The counting rule every counting condition shares.
void CountTowards(CObjectiveCondition* condition, s32* counter, u32 target) {
  if (*counter < 0x7FFFFFFF) ++*counter;
  if (*counter < ToCount(target)) condition->NotifyProgress();
  else condition->SetSatisfied(true);
}

bool AnswerCount(s32 count, u32 target, s32* current, s32* total) {
  if (current) *current = count;
  if (total) *total = ToCount(target);
  return true;
}

// Some equipped item of the profile (any slot) carries the tag.
bool Wears(const CPlayerProfile* profile, const TId& tag) { return profile->HasEquippedItemWithTag(tag, -1); }

}  // namespace

CChannel* CObjectiveConditionOnPlayer::FollowPlayer(CEntity* player) {
  if (CChannel* previous = mPlayerChannel.Get()) previous->RemoveAllCallbacks(this);
  mPlayerChannel = player ? &player->mChannel : nullptr;
  return mPlayerChannel.Get();
}

// ---- awards ----

CObjectiveConditionAward::CObjectiveConditionAward() : mData(cfg::CreateObject<TData>(0)) {}
CObjectiveConditionAward::~CObjectiveConditionAward() { cfg::DestroyObject(0, mData); }

const CObjectiveConditionInfoAward* CObjectiveConditionAward::Info() const {
  return DescriptionAs<CObjectiveConditionInfoAward>(CONDITION_TYPE_AWARD);
}

bool CObjectiveConditionAward::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!mData || !CObjectiveCondition::Init(description, objectiveChannel) || !Info()) return false;
  OnReset();
  return true;
}

void CObjectiveConditionAward::OnReset() {
  mData->mPending.clear();
  mData->mAwardsTotal = 0;
  const CObjectiveConditionInfoAward* info = Info();
  for (u32 i = 0; info && i < info->GetAwardCount(); ++i) {
    const CObjectiveConditionInfoAward::TAward* award = info->GetAward(i);
    const s32 count = ToCount(award->mCount);
    // A name given twice keeps its last count, as the map holds one entry a name.
    mData->mPending.set(award->mName, count);
    mData->mAwardsTotal = mData->mAwardsTotal > 0x7FFFFFFF - count ? 0x7FFFFFFF : mData->mAwardsTotal + count;
  }
}

bool CObjectiveConditionAward::LoadProgress(const resLock& node) {
  for (u32 i = 0; node.GetType() == res::TYPE_DICT && i < node.GetSize(); ++i) {
    s32* entry = mData->mPending.get(node.DictKey(i).AsId(TId()));
    // A saved name the description no longer lists is no award to wait for.
    if (entry) *entry = ResReadInt(node.DictVal(i), *entry);
  }
  // A saved count of 0 or less is an award already received in full.
  for (auto it = mData->mPending.begin(); it != mData->mPending.end();) {
    if (it->second <= 0) it = mData->mPending.erase(it);
    else ++it;
  }
  return node.IsValid();
}

bool CObjectiveConditionAward::SaveProgress(res::CEditResRef& node) {
  if (node.IsEmpty()) return false;
  for (const auto& entry : mData->mPending) node.AddPair(entry.first, entry.second);
  return true;
}

bool CObjectiveConditionAward::GetProgress(s32* current, s32* target) const {
  s64 remaining = 0;
  for (const auto& entry : mData->mPending) remaining += entry.second;
  const s64 done = s64(mData->mAwardsTotal) - remaining;
  if (current) *current = s32(done < 0 ? 0 : done);
  if (target) *target = mData->mAwardsTotal;
  return true;
}

void CObjectiveConditionAward::OnPlayerCreated(CEntity* player) {
  if (CChannel* channel = FollowPlayer(player))
    channel->RegisterCallback<TMsgAwardGiven>(this, &CObjectiveConditionAward::OnAwardGiven);
}

void CObjectiveConditionAward::OnAwardGiven(const TMsgAwardGiven* msg) {
  const CObjectiveConditionInfoAward* info = Info();
  if (!info) return;
  // 1.
  if (!info->GetWeaponTags().empty()) {
    const CEntityDescLibrary* library = CEntityDescLibrary::Get();
    const CEntityDesc* weapon = library ? library->GetDesc(msg->mExtra) : nullptr;
    bool tagged = false;
    for (u32 i = 0; weapon && !tagged && i < info->GetWeaponTags().size(); ++i)
      tagged = weapon->HasTag(info->GetWeaponTags()[i]);
    if (!tagged) return;
  }
  // 2.
  if (IsSatisfied()) return;
  // 3. Names compare as identifiers do: without regard to case, and a text that is no identifier
  // only as the empty one.
  const char* text = msg->mText ? msg->mText : "";
  for (auto it = mData->mPending.begin(); it != mData->mPending.end() && !IsSatisfied();) {
    const CTagList* tags = info->FindAwardTags(it->first);
    bool match = false;
    if (tags && msg->mTags) {
      for (u32 t = 0; !match && t < tags->GetCount(); ++t) match = msg->mTags->Contains(tags->GetTag(t));
    } else {
      match = it->first.IsEmpty() ? *text == '\0' : NameIs(text, it->first.c_str());
    }
    if (!match) {
      ++it;
      continue;
    }
    if (--it->second <= 0) it = mData->mPending.erase(it);
    else ++it;
    if (!mData->mPending.empty()) {
      NotifyProgress();
      continue;
    }
    // The objective may answer by resetting its conditions at once, refilling the awards: this
    // message has been counted and must not count again towards the next round.
    SetSatisfied(true);
    return;
  }
}

CObjectiveCondition* MakeAwardCondition() { return cfg::CreateObject<CObjectiveConditionAward>(0); }

// ---- purchases ----

CObjectiveConditionBuy::CObjectiveConditionBuy() : mData(cfg::CreateObject<TData>(0)) {}
CObjectiveConditionBuy::~CObjectiveConditionBuy() { cfg::DestroyObject(0, mData); }

const CObjectiveConditionInfoBuy* CObjectiveConditionBuy::Info() const {
  return DescriptionAs<CObjectiveConditionInfoBuy>(CONDITION_TYPE_BUY);
}

bool CObjectiveConditionBuy::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!mData || !CObjectiveCondition::Init(description, objectiveChannel) || !Info()) return false;
  if (CChannel* application = GetApplicationChannel())
    application->RegisterCallback<TMsgBuyResponse>(this, &CObjectiveConditionBuy::OnBuyResponse);
  return true;
}

bool CObjectiveConditionBuy::AddItem(u32 item) {
  if (mData->mBoughtItems.contains(item)) return false;
  return mData->mBoughtItems.push_back(item);
}

bool CObjectiveConditionBuy::AddSlot(u32 slot) {
  if (mData->mBoughtSlots.contains(slot)) return false;
  return mData->mBoughtSlots.push_back(slot);
}

void CObjectiveConditionBuy::ReportAdded() {
  const CObjectiveConditionInfoBuy* info = Info();
  if (mData->mBoughtItems.size() == info->GetItemCount() && mData->mBoughtSlots.size() == info->GetSlotCount())
    SetSatisfied(true);
  else NotifyProgress();
}

void CObjectiveConditionBuy::OnBuyResponse(const TMsgBuyResponse* msg) {
  const CObjectiveConditionInfoBuy* info = Info();
  // 1.
  if (!info || msg->mResult != 0) return;
  // Shop ids are unsigned and use the whole range: the record's field carries their bits.
  const u32 id = u32(msg->mItemId);
  bool added = false;
  // 2.
  for (u32 i = 0; i < info->GetItemCount(); ++i)
    if (u32(info->GetItem(i)) == id) added = AddItem(id) || added;
  // 3.
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr;
  if (item) {
    const CShopDesc::TBundleInfo* rented = item->GetSlot() == SLOT_TYPE_RENTAL ? item->GetBundleInfo() : nullptr;
    for (u32 s = 0; s < info->GetSlotCount(); ++s) {
      const s32 slot = info->GetSlot(s);
      if (item->GetSlot() == SLOT_TYPE_RENTAL) {
        for (u32 r = 0; rented && r < rented->size(); ++r) {
          const CShopDesc* part = shop->FindItemById((*rented)[r].mId);
          if (part && part->GetSlot() == slot) added = AddSlot(u32(slot)) || added;
        }
      } else if (item->GetSlot() == slot) {
        added = AddSlot(u32(slot)) || added;
        break;
      }
    }
  }
  // 4.
  if (added) ReportAdded();
}

void CObjectiveConditionBuy::Update() {
  if (!mCheckPending) return;
  mCheckPending = false;
  const CObjectiveConditionInfoBuy* info = Info();
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  if (!info || !info->IsCheckOnStart() || !profile) return;
  bool added = false;
  for (u32 i = 0; i < info->GetItemCount(); ++i) {
    const u32 item = u32(info->GetItem(i));
    if (profile->IsItemOwned(-1, item)) added = AddItem(item) || added;
  }
  for (u32 s = 0; s < info->GetSlotCount(); ++s) {
    const s32 slot = info->GetSlot(s);
    bool equipped = false;
    for (u32 p = 0; !equipped && p < GetSlotTypePositionCount(slot); ++p)
      equipped = profile->GetEquippedItem(slot, p, true) != -1;
    if (equipped) added = AddSlot(u32(slot)) || added;
  }
  if (added) ReportAdded();
}

bool CObjectiveConditionBuy::LoadProgress(const resLock& node) {
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const resLock items = node.DictFind("item");
  for (u32 i = 0; shop && items.GetType() == res::TYPE_ARRAY && i < items.GetSize(); ++i) {
    const CShopDesc* item = shop->FindItemByName(ReadName(items.Item(i)));
    if (item && item->GetId() != CShopInventory::kNoItem) AddItem(item->GetId());
  }
  const resLock slots = node.DictFind("slot");
  for (u32 i = 0; slots.GetType() == res::TYPE_ARRAY && i < slots.GetSize(); ++i) {
    const s32 slot = FindEquipmentSlotType(ReadName(slots.Item(i)));
    if (slot >= 0) AddSlot(u32(slot));
  }
  return node.IsValid();
}

bool CObjectiveConditionBuy::SaveProgress(res::CEditResRef& node) {
  res::EditRes* tree = node.GetRes();
  if (node.IsEmpty() || !tree) return false;
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  res::CEditResRef items = tree->NewCell(res::TYPE_ARRAY);
  for (u32 id : mData->mBoughtItems)
    if (const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr) items.Add(TId(item->GetName()));
  res::CEditResRef slots = tree->NewCell(res::TYPE_ARRAY);
  for (u32 slot : mData->mBoughtSlots) slots.Add(TId(GetEquipmentSlotTypeName(s32(slot))));
  node.AddPairCell(TId("item"), items);
  node.AddPairCell(TId("slot"), slots);
  return true;
}

bool CObjectiveConditionBuy::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoBuy* info = Info();
  if (current) *current = s32(mData->mBoughtItems.size() + mData->mBoughtSlots.size());
  if (target) *target = info ? s32(info->GetItemCount() + info->GetSlotCount()) : 0;
  return true;
}

void CObjectiveConditionBuy::OnReset() {
  mData->mBoughtItems.clear();
  mData->mBoughtSlots.clear();
}

CObjectiveCondition* MakeBuyCondition() { return cfg::CreateObject<CObjectiveConditionBuy>(0); }

// ---- completed missions ----

const CObjectiveConditionInfoMissionEvent* CObjectiveConditionMissionEvent::Info() const {
  return DescriptionAs<CObjectiveConditionInfoMissionEvent>(CONDITION_TYPE_MISSION_EVENT);
}

bool CObjectiveConditionMissionEvent::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!CObjectiveCondition::Init(description, objectiveChannel) || !Info()) return false;
  OnReset();
  if (CChannel* application = GetApplicationChannel())
    application->RegisterCallback<TMsgMissionEvent>(this, &CObjectiveConditionMissionEvent::OnMissionEvent);
  return true;
}

bool CObjectiveConditionMissionEvent::LoadProgress(const resLock& node) {
  mCount = ResReadInt(node.DictFind("count"), 0);
  return node.IsValid();
}

bool CObjectiveConditionMissionEvent::SaveProgress(res::CEditResRef& node) { return SaveValue(node, "count", mCount); }

bool CObjectiveConditionMissionEvent::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoMissionEvent* info = Info();
  return info && AnswerCount(mCount, info->GetCount(), current, target);
}

void CObjectiveConditionMissionEvent::OnMissionEvent(const TMsgMissionEvent* msg) {
  const CObjectiveConditionInfoMissionEvent* info = Info();
  if (!info || msg->mKind != TMsgMissionEvent::kCompleted ||
      !info->Matches(msg->mMission))
    return;
  CountTowards(this, &mCount, info->GetCount());
}

CObjectiveCondition* MakeMissionEventCondition() { return cfg::CreateObject<CObjectiveConditionMissionEvent>(0); }

// ---- pick-ups ----

const CObjectiveConditionInfoCollect* CObjectiveConditionPickups::Info() const {
  return DescriptionAs<CObjectiveConditionInfoCollect>(CONDITION_TYPE_PICKUPS);
}

bool CObjectiveConditionPickups::LoadProgress(const resLock& node) {
  // Older saves name the count after the dog tags the first pick-ups were.
  const resLock older = node.DictFind("dogtags");
  mCount = ResReadInt(older.IsEmpty() ? node.DictFind("retrieved") : older, mCount);
  return node.IsValid();
}

bool CObjectiveConditionPickups::SaveProgress(res::CEditResRef& node) { return SaveValue(node, "retrieved", mCount); }

bool CObjectiveConditionPickups::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoCollect* info = Info();
  return AnswerCount(mCount, info ? info->GetCount() : 0, current, target);
}

void CObjectiveConditionPickups::OnStartMatch(const TMsgStartMatch&, CChannel* levelChannel) {
  if (CChannel* previous = mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
  mLevelChannel = levelChannel;
  if (levelChannel) levelChannel->RegisterCallback<TMsgPickupItem>(this, &CObjectiveConditionPickups::OnPickupItem);
}

void CObjectiveConditionPickups::OnPlayerCreated(CEntity* player) {
  if (!player) return;
  mPlayerEntityId = u32(player->mId);
  const float faction = player->GetStat(STAT_FACTION, 0.0f);
  mPlayerFaction = std::isfinite(faction) && std::fabs(faction) < 2147483520.0f ? s32(faction) : 0;
}

void CObjectiveConditionPickups::OnEntityFound(const TMsgEntityFound* msg) {
  if (msg->mQueryId != -1 && msg->mQueryId == mSearchId) mFound = msg->mEntity;
}

void CObjectiveConditionPickups::OnPickupItem(const TMsgPickupItem* msg, CChannel* channel) {
  const CObjectiveConditionInfoCollect* info = Info();
  // 1. The record names the picked entity by id: the level answers the search during its send.
  if (!info || !msg->mTaker || u32(msg->mTaker->mId) != mPlayerEntityId || !channel) return;
  mFound = nullptr;
  {
    CChannel reply;
    reply.RegisterCallback<TMsgEntityFound>(this, &CObjectiveConditionPickups::OnEntityFound);
    SendEntitySearchById(channel, msg->mPickUpId, &reply, &mSearchId);
    reply.RemoveAllCallbacks(this);
  }
  mSearchId = -1;
  const CEntity* picked = mFound;
  mFound = nullptr;
  if (!picked) return;
  // 2.
  if (info->IsMyFactionOnly()) {
    const float faction = picked->GetStat(STAT_FACTION, 0.0f);
    if (!std::isfinite(faction) || std::fabs(faction) >= 2147483520.0f || s32(faction) != mPlayerFaction) return;
  }
  // 3. An empty list lets nothing count.
  const CTagList& pickupTags = info->GetPickupTags();
  bool tagged = false;
  for (u32 i = 0; picked->mDescription && !tagged && i < pickupTags.GetCount(); ++i)
    tagged = picked->mDescription->HasTag(pickupTags.GetTag(i));
  if (!tagged) return;
  // 4.
  if (info->GetEquipmentTags().GetCount()) {
    TMsgQueryEntityHasTags query;
    query.mEntityId = msg->mTaker->mId;
    query.mTags = &info->GetEquipmentTags();
    query.mMode = TMsgQueryEntityHasTags::kAllInInventory;
    channel->SendMessage(query);
    if (!query.mResult) return;
  }
  // 5.
  CountTowards(this, &mCount, info->GetCount());
}

CObjectiveCondition* MakePickupsCondition() { return cfg::CreateObject<CObjectiveConditionPickups>(0); }

// ---- reloads ----

const CObjectiveConditionInfoReload* CObjectiveConditionReload::Info() const {
  return DescriptionAs<CObjectiveConditionInfoReload>(CONDITION_TYPE_RELOAD);
}

bool CObjectiveConditionReload::LoadProgress(const resLock& node) {
  mCount = ResReadInt(node.DictFind("count"), mCount);
  return node.IsValid();
}

bool CObjectiveConditionReload::SaveProgress(res::CEditResRef& node) { return SaveValue(node, "count", mCount); }

bool CObjectiveConditionReload::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoReload* info = Info();
  return AnswerCount(mCount, info ? info->GetCount() : 0, current, target);
}

void CObjectiveConditionReload::UpdateEligibility() {
  const CObjectiveConditionInfoReload* info = Info();
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  mEligible = info && profile;
  for (u32 i = 0; mEligible && i < info->GetWeaponTags().size(); ++i) mEligible = Wears(profile, info->GetWeaponTags()[i]);
}

void CObjectiveConditionReload::OnPlayerCreated(CEntity* player) {
  if (CChannel* channel = FollowPlayer(player))
    channel->RegisterCallback<TMsgReload>(this, &CObjectiveConditionReload::OnReload);
  UpdateEligibility();
}

void CObjectiveConditionReload::OnReset() {
  mCount = 0;
  UpdateEligibility();
}

void CObjectiveConditionReload::OnReload(const TMsgReload* msg) {
  const CObjectiveConditionInfoReload* info = Info();
  if (info && mEligible && msg->mState == TMsgReload::kCompleted) CountTowards(this, &mCount, info->GetCount());
}

CObjectiveCondition* MakeReloadCondition() { return cfg::CreateObject<CObjectiveConditionReload>(0); }

// ---- running ----

const CObjectiveConditionInfoCollect* CObjectiveConditionRun::Info() const {
  return DescriptionAs<CObjectiveConditionInfoCollect>(CONDITION_TYPE_RUN);
}

bool CObjectiveConditionRun::LoadProgress(const resLock& node) {
  float metres = 0.0f;
  // A saved distance that is no finite number, or below 0, is none.
  if (ReadFiniteFloat(node.DictFind("meters"), 0.0f, &metres) && metres >= 0.0f) mDistance = metres;
  else mDistance = 0.0f;
  return node.IsValid();
}

bool CObjectiveConditionRun::SaveProgress(res::CEditResRef& node) { return SaveValue(node, "meters", mDistance); }

bool CObjectiveConditionRun::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoCollect* info = Info();
  const float whole = std::floor(mDistance);
  return AnswerCount(whole >= 2147483520.0f ? 0x7FFFFFFF : s32(whole), info ? info->GetCount() : 0, current, target);
}

void CObjectiveConditionRun::OnPlayerCreated(CEntity* player) {
  CChannel* channel = FollowPlayer(player);
  if (!channel) return;
  channel->RegisterCallback<TMsgEntityMoved>(this, &CObjectiveConditionRun::OnEntityMoved);
  channel->RegisterCallback<TMsgEntityFalling>(this, &CObjectiveConditionRun::OnEntityFalling);
  mEligible = true;
  const CObjectiveConditionInfoCollect* info = Info();
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  if (info && profile) {
    const CTagList& required = info->GetEquipmentTags();
    for (u32 i = 0; mEligible && i < required.GetCount(); ++i) mEligible = Wears(profile, required.GetTag(i));
    const CTagList& excluded = info->GetExcludeEquipmentTags();
    for (u32 i = 0; mEligible && i < excluded.GetCount(); ++i) mEligible = !Wears(profile, excluded.GetTag(i));
  }
  const CMotor* motor = player->GetComponent<CMotor>();
  if (motor) mLastPosition = motor->GetPosition().mPosition;
  mFalling = false;
}

void CObjectiveConditionRun::OnEntityMoved(const TMsgEntityMoved* msg) {
  const CObjectiveConditionInfoCollect* info = Info();
  // 1. A placement that jumped (a spawn, a teleport) was not run either.
  if (!info || mFalling || !mEligible || msg->mTeleport) {
    mLastPosition = msg->mPlacement.mPosition;
    return;
  }
  // 2.
  const GVec3<float>& v = msg->mVelocity;
  if (!(v.x * v.x + v.y * v.y + v.z * v.z > 0.0f)) return;
  // 3.
  const GVec3<float> d = msg->mPlacement.mPosition - mLastPosition;
  const float step = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  mLastPosition = msg->mPlacement.mPosition;
  if (!std::isfinite(step)) return;
  const float before = std::floor(mDistance);
  mDistance += step;
  const float after = std::floor(mDistance);
  // 4. Progress once per whole metre.
  if (after >= float(info->GetCount())) SetSatisfied(true);
  else if (after != before) NotifyProgress();
}

void CObjectiveConditionRun::OnEntityFalling(const TMsgEntityFalling* msg) {
  if (msg->mKind == TMsgEntityFalling::kTakeOff) mFalling = true;
  else if (msg->mKind == TMsgEntityFalling::kLanded) mFalling = false;
}

CObjectiveCondition* MakeRunCondition() { return cfg::CreateObject<CObjectiveConditionRun>(0); }

}  // namespace qoz::game
