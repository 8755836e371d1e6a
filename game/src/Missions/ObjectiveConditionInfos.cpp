#include "Missions/ObjectiveConditionInfos.h"

#include <cmath>

#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/EntityTypes.h"
#include "Game/CSingleton.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/ObjectiveReaders.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

// A present key must name an entry of the table; an absent one keeps the default.
template <u32 N>
bool ReadChoice(const resLock& node, const char* const (&table)[N], s32 def, s32* out) {
  if (node.IsEmpty()) {
    *out = def;
    return true;
  }
  *out = IndexOfName(table, ReadName(node));
  return *out >= 0;
}

// A range from data, squared; false for one that is no finite number or whose square is not.
bool ReadSquaredRange(const resLock& node, float* out) {
  float range = 0.0f;
  if (!ReadFiniteFloat(node, 0.0f, &range)) return false;
  const float squared = range * range;
  if (!std::isfinite(squared)) return false;
  *out = squared;
  return true;
}

TObjectiveTagVector TagsOf(const CTagList& list) {
  TObjectiveTagVector tags;
  tags.reserve(list.GetCount());
  for (u32 i = 0; i < list.GetCount(); ++i) tags.push_back(list.GetTag(i));
  return tags;
}

}  // namespace

void AppendTaggedShopItems(const TObjectiveTagVector& tags, CObjectiveConditionInfo::TItemIds* out) {
  CEntityDescLibrary* library = CSingleton<CEntityDescLibrary>::Get();
  if (!out || tags.empty() || !library) return;
  dtl::vector<CEntityDesc*> tagged;
  library->FindDescsByTags(tags, &tagged, (1u << ENTITY_TYPE_WEAPON) | (1u << ENTITY_TYPE_BODY_PART));
  for (const CEntityDesc* desc : tagged)
    if (desc->mShopItem) AppendUnique(out, desc->mShopItem->GetId());
}

// ---- kills ----

bool CObjectiveConditionInfoKills::Load(const char* name, const resLock& node) {
  static constexpr const char* kModes[] = {"global", "each_target", "any_target", "single_target_in_a_row",
                                           "tagged_targets"};
  static constexpr const char* kFilters[] = {"player", "any"};
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  if (!ReadChoice(node.DictFind("kill_count_mode"), kModes, kCountGlobal, &mKillCountMode)) return false;
  const bool tagged = mKillCountMode == kCountTaggedTargets;
  if (!tagged) {
    mKills = ResReadUInt(node.DictFind("kills"), 0);
    if (mKills == 0) return false;
  }
  if (!ReadTagVector(node.DictFind("weapon_tags"), &mWeaponTags) ||
      !ReadTagVector(node.DictFind("enemy_weapon_tags"), &mEnemyWeaponTags) ||
      !ReadTagVector(node.DictFind("equipment_tags"), &mEquipmentTags) ||
      !ReadTagVector(node.DictFind("enemy_equipment_tags"), &mEnemyEquipmentTags))
    return false;
  if (tagged) {
    if (!ReadTagVector(node.DictFind("target_tags"), &mTargetTags) || mTargetTags.empty()) return false;
    // A list that names known types is the filter; one naming none leaves every type.
    const resLock filter = node.DictFind("tagged_entities_filter");
    if (filter.GetSize() > kMaxObjectiveListLength) return false;
    u32 mask = 0;
    for (u32 i = 0; filter.GetType() == res::TYPE_ARRAY && i < filter.GetSize(); ++i) {
      const s32 type = GetEntityTypeFromName(ReadName(filter.Item(i)));
      if (type >= 0 && type < ENTITY_TYPE_COUNT) mask |= 1u << type;
    }
    mEntityFilter = mask ? mask : kAllEntityTypes;
  }
  mEquipmentSlot = FindEquipmentSlotType(ReadName(node.DictFind("equipment_slot")));
  mOnlyTaggedWeapons = ResReadBool(node.DictFind("only_tagged_weapons"), false);
  mUseWeaponsOnce = ResReadBool(node.DictFind("use_weapons_once"), false);
  mBodyPart = NameIs(ReadName(node.DictFind("body_part")), "Head") ? 0 : -1;
  mOneShot = ResReadBool(node.DictFind("one_shot"), false);
  mResetOnReload = ResReadBool(node.DictFind("reset_on_reload"), false);
  if (!ReadTagVector(node.DictFind("skill_tags"), &mSkillTags)) return false;
  if (!ReadSquaredRange(node.DictFind("range_min"), &mRangeMinSq)) return false;
  if (!ReadSquaredRange(node.DictFind("range_max"), &mRangeMaxSq)) return false;
  mKilledFromBack = ResReadBool(node.DictFind("killed_from_back"), false);
  if (!ReadChoice(node.DictFind("tarvock_filter"), kFilters, kFilterPlayer, &mTarvockFilter)) return false;
  mCancelOnFail = ResReadBool(node.DictFind("cancel_on_fail"), true);
  return true;
}

void CObjectiveConditionInfoKills::GetRequiredItems(TItemIds* out) const {
  if (mWeaponTags.empty() && mEquipmentTags.empty()) return;
  TObjectiveTagVector tags = mWeaponTags;
  for (const qot::HashStringNS& tag : mEquipmentTags)
    if (!tags.Has(tag)) tags.push_back(tag);
  AppendTaggedShopItems(tags, out);
}

// ---- equipment ----

bool CObjectiveConditionInfoEquipment::Load(const char* name, const resLock& node) {
  return CObjectiveConditionInfo::Load(name, node) && ReadTagVector(node.DictFind("include_tags"), &mIncludeTags) &&
         ReadTagVector(node.DictFind("dont_use"), &mDontUse);
}

void CObjectiveConditionInfoEquipment::GetRequiredItems(TItemIds* out) const {
  AppendTaggedShopItems(mIncludeTags, out);
}

// ---- mission events ----

bool CObjectiveConditionInfoMissionEvent::Load(const char* name, const resLock& node) {
  if (!CObjectiveConditionInfo::Load(name, node) || !ReadTagVector(node.DictFind("required_tags"), &mRequiredTags) ||
      !ReadTagVector(node.DictFind("mission_names"), &mMissionNames))
    return false;
  const resLock count = node.DictFind("count");
  if (!count.IsEmpty()) {
    mCount = ResReadUInt(count, 0);
    return true;
  }
  mCount = 0;
  if (const CMissionsLibrary* missions = CSingleton<CMissionsLibrary>::Get()) {
    const u32 total = missions->GetCount(OBJECTIVE_TYPE_MISSION);
    for (u32 i = 0; i < total; ++i)
      if (Matches(missions->Get(OBJECTIVE_TYPE_MISSION, i))) ++mCount;
  }
  return true;
}

bool CObjectiveConditionInfoMissionEvent::Matches(const CObjectiveInfo* mission) const {
  if (!mission) return false;
  if (!mRequiredTags.empty()) {
    const CTagList* tags = mission->GetTags();
    if (!tags) return false;
    for (const qot::HashStringNS& tag : mRequiredTags)
      if (!tags->Contains(tag)) return false;
  }
  return mMissionNames.empty() || mMissionNames.Has(qot::HashStringNS(mission->GetName()));
}

// ---- awards ----

CObjectiveConditionInfoAward::~CObjectiveConditionInfoAward() { Clear(); }

void CObjectiveConditionInfoAward::Clear() {
  for (TAward& award : mAwards) cfg::DestroyObject(0, award.mTags);
  mAwards.clear();
}

bool CObjectiveConditionInfoAward::Load(const char* name, const resLock& node) {
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  Clear();
  const resLock awards = node.DictFind("awards");
  if (awards.GetType() != res::TYPE_DICT || awards.GetSize() > kMaxObjectiveListLength || !HoldsOnlyFiniteNumbers(awards))
    return false;
  const qot::HashStringNS none;
  for (u32 i = 0; i < awards.GetSize(); ++i) {
    const resLock value = awards.DictVal(i);
    TAward award;
    award.mName = awards.DictKey(i).AsId(none);
    if (value.GetType() == res::TYPE_DICT) {
      if (!HoldsOnlyFiniteNumbers(value)) return false;
      award.mCount = ResReadUInt(value.DictFind("count"), 0);
      const resLock tags = value.DictFind("tags");
      if (award.mCount && !tags.IsEmpty()) {
        award.mTags = cfg::CreateObject<CTagList>(0);
        // Tags that cannot be read are no tags.
        if (award.mTags && !ReadTagList(tags, award.mTags)) {
          cfg::DestroyObject(0, award.mTags);
          award.mTags = nullptr;
        }
      }
    } else {
      award.mCount = ResReadUInt(value, 0);
    }
    if (award.mCount == 0) continue;
    if (!mAwards.push_back(award)) {
      cfg::DestroyObject(0, award.mTags);
      return false;
    }
  }
  return !mAwards.empty() && ReadTagVector(node.DictFind("weapon_tags"), &mWeaponTags);
}

const CTagList* CObjectiveConditionInfoAward::FindAwardTags(const qot::HashStringNS& name) const {
  for (const TAward& award : mAwards)
    if (award.mName == name) return award.mTags;
  return nullptr;
}

// ---- purchases ----

bool CObjectiveConditionInfoBuy::Load(const char* name, const resLock& node) {
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  const resLock items = node.DictFind("item");
  const bool itemArray = items.GetType() == res::TYPE_ARRAY;
  const u32 itemCount = itemArray ? items.GetSize() : (items.IsEmpty() ? 0 : 1);
  const resLock slots = node.DictFind("slot");
  const bool slotArray = slots.GetType() == res::TYPE_ARRAY;
  const u32 slotCount = slotArray ? slots.GetSize() : (slots.IsEmpty() ? 0 : 1);
  if (itemCount > kMaxObjectiveListLength || slotCount > kMaxObjectiveListLength) return false;
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  for (u32 i = 0; i < itemCount && shop; ++i) {
    const CShopDesc* item = shop->FindItemByName(ReadName(itemArray ? items.Item(i) : items));
    if (item && item->GetId() != CShopInventory::kNoItem) mItems.push_back(item->GetId());
  }
  for (u32 i = 0; i < slotCount; ++i) {
    const s32 slot = FindEquipmentSlotType(ReadName(slotArray ? slots.Item(i) : slots));
    if (slot >= 0) mSlots.push_back(slot);
  }
  mCheckOnStart = ResReadBool(node.DictFind("check_on_start"), false);
  return true;
}

void CObjectiveConditionInfoBuy::GetRequiredItems(TItemIds* out) const {
  if (!out) return;
  for (u32 id : mItems) AppendUnique(out, id);
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  if (!shop || mSlots.empty()) return;
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  const s32 bodyType = profile ? profile->GetBodyType() : -1;
  for (s32 slot : mSlots) shop->GetItemsOfSlot(bodyType, slot, out, false, -1, -1, false, false, nullptr);
}

// ---- pick-ups and running ----

bool CObjectiveConditionInfoCollect::Load(const char* name, const resLock& node) {
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  mCount = ResReadUInt(node.DictFind("count"), 0);
  if (!ReadTagList(node.DictFind("equipment_tags"), &mEquipmentTags) ||
      !ReadTagList(node.DictFind("exclude_equipment_tags"), &mExcludeEquipmentTags) ||
      !ReadTagList(node.DictFind("pickup_tags"), &mPickupTags))
    return false;
  mMyFactionOnly = ResReadBool(node.DictFind("my_faction_only"), false);
  return true;
}

void CObjectiveConditionInfoCollect::GetRequiredItems(TItemIds* out) const {
  AppendTaggedShopItems(TagsOf(mEquipmentTags), out);
}

// ---- reloads ----

bool CObjectiveConditionInfoReload::Load(const char* name, const resLock& node) {
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  mCount = ResReadUInt(node.DictFind("count"), 0);
  return mCount != 0 && ReadTagVector(node.DictFind("weapon_tags"), &mWeaponTags);
}

void CObjectiveConditionInfoReload::GetRequiredItems(TItemIds* out) const { AppendTaggedShopItems(mWeaponTags, out); }

// ---- match results ----

bool CObjectiveConditionInfoResults::Load(const char* name, const resLock& node) {
  static constexpr const char* kConditions[] = {
      "position_eq",    "position_not",         "position_higher",    "position_higher_equal", "position_lower",
      "position_lower_equal", "deaths_lower_equal", "kills_lower_equal", "more_kills_than_deaths"};
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  if (!ReadChoice(node.DictFind("condition"), kConditions, -1, &mCondition)) return false;
  if (mCondition >= kPositionEq && mCondition <= kKillsLowerEqual) {
    mPosition = ResReadUInt(node.DictFind("position"), 0);
    if (mCondition <= kPositionLowerEqual && mPosition == 0) return false;
  }
  const resLock result = node.DictFind("result");
  if (!result.IsEmpty()) {
    mResult = MatchResultFromName(ReadName(result));
    if (mResult < 0) return false;
  }
  mStrictMode = ResReadBool(node.DictFind("strict_mode"), false);
  mConsecutiveMatches = ResReadUInt(node.DictFind("consecutive_matches"), 1);
  return true;
}

// ---- stats ----

bool CObjectiveConditionInfoStat::Load(const char* name, const resLock& node) {
  static constexpr const char* kSources[] = {"player_stat", "entity_stat", "event_stat"};
  static constexpr const char* kModes[] = {"increment", "current_value"};
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  const char* stat = nullptr;
  for (s32 source = 0; source < 3 && !stat; ++source) {
    const char* text = ReadName(node.DictFind(kSources[source]));
    if (text && *text) {
      stat = text;
      mSource = source;
    }
  }
  if (!stat) return false;
  // Known names only: a document does not get to grow the game's table of stat names.
  mStatId = FindStatId(stat);
  if (mStatId == kInvalidStatId) return false;
  const resLock mode = node.DictFind("mode");
  if (mode.IsEmpty() || !ReadChoice(mode, kModes, -1, &mMode)) return false;
  return ReadFiniteFloat(node.DictFind("value"), 0.0f, &mValue);
}

// ---- time ----

CObjectiveConditionInfoTime::~CObjectiveConditionInfoTime() { FreeText(mTriggerCondition); }

bool CObjectiveConditionInfoTime::Load(const char* name, const resLock& node) {
  static constexpr const char* kModes[] = {"timer", "limit"};
  static constexpr const char* kResetModes[] = {"restart_time", "restart_time_while_in_match"};
  if (!CObjectiveConditionInfo::Load(name, node)) return false;
  const resLock mode = node.DictFind("mode");
  if (mode.IsEmpty() || !ReadChoice(mode, kModes, -1, &mMode)) return false;
  mTimeInSecs = ResReadInt(node.DictFind("time_in_secs"), -1);
  const resLock trigger = node.DictFind("start_trigger");
  if (trigger.GetType() == res::TYPE_ARRAY) {
    const char* kind = ReadName(trigger.Item(0u));
    const char* condition = ReadName(trigger.Item(1u));
    if (trigger.GetSize() != 2 || !condition || !*condition) return false;
    if (NameIs(kind, "progress_updated")) mStartTrigger = kStartProgressUpdated;
    else if (NameIs(kind, "cond_completed")) mStartTrigger = kStartCondCompleted;
    else return false;
    ReplaceText(&mTriggerCondition, condition);
    if (!mTriggerCondition) return false;
  } else if (!trigger.IsEmpty()) {
    if (!NameIs(ReadName(trigger), "match_start")) return false;
    mStartTrigger = kStartMatchStart;
  }
  mResetMode = IndexOfName(kResetModes, ReadName(node.DictFind("reset_mode")));
  return true;
}

}  // namespace qoz::game
