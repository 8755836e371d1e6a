#include "Entities/CAwardDetectors.h"

#include <strings.h>
#include <cmath>

#include "App/AppMessages.h"
#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Game/CompareOperators.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

// Texts of the description compared without regard to case; null for a missing or non-text key.
const char* Text(const resLock& description, const char* key) {
  return ResReadString(description.DictFind(key), nullptr);
}

bool Same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

void RemoveId(dtl::vector<u32>& ids, u32 id) {
  for (u32 i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) {
      ids.erase(ids.begin() + i);
      return;
    }
  }
}

bool HasId(const dtl::vector<u32>& ids, u32 id) {
  for (u32 v : ids)
    if (v == id) return true;
  return false;
}

float EntityStat(const CEntity* entity, u32 statId) {
  const CStatsTable* stats = entity ? entity->GetComponent<CStatsTable>() : nullptr;
  return stats ? stats->GetStat(statId, 0.0f) : 0.0f;
}

// 30 ticks a second; a negative, huge or non-finite duration cannot wrap the count.
s32 DurationToTicks(s32 durationMs) { return ClampFloatToInt(float(durationMs) / 1000.0f * 30.0f); }

}  // namespace

// ---- assists ----

bool CAwardAssist::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  mManager->Listen(CAwardManager::kHearDamageDone, this);
  mManager->Listen(CAwardManager::kHearDestroyEntity, this);
  mManager->Listen(CAwardManager::kHearLifeFull, this);
  return true;
}

void CAwardAssist::HearDamageDone(const TMsgDamageDone* msg, CChannel*) {
  const u32 victim = u32(msg->mVictimId);
  if (IsOwned(victim)) return;
  if (msg->mLife <= 0.0f) {
    if (!HasId(mVictims, victim)) return;
    RemoveId(mVictims, victim);
    if (!IsOwned(msg->mAttackerId)) GiveAward(1.0f, -1);
    return;
  }
  if (IsOwned(msg->mAttackerId) && !HasId(mVictims, victim)) mVictims.push_back(victim);
}

void CAwardAssist::HearDestroyEntity(const TMsgDestroyEntity* msg) {
  if (IsCharacterType(msg->mEntityType)) Forget(u32(msg->mEntityId));
}

void CAwardAssist::HearLifeFull(const TMsgLifeFull* msg) { Forget(u32(msg->mEntityId)); }

void CAwardAssist::Forget(u32 id) { RemoveId(mVictims, id); }

// ---- pick-ups ----

CAwardPickupItem::~CAwardPickupItem() {
  if (mRequiredTags) cfg::DestroyObject(0, mRequiredTags);
}

bool CAwardPickupItem::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  const char* mode = Text(description, "pickup_mode");
  if (Same(mode, "loot")) mMode = kLoot;
  else if (Same(mode, "tagged_item")) mMode = kTaggedItem;
  else if (mode && *mode) return false;

  const resLock tags = description.DictFind("pickup_tags");
  const u32 count = tags.GetType() == res::TYPE_ARRAY ? tags.GetSize() : (tags.IsValid() ? 1 : 0);
  for (u32 i = 0; i < count; ++i) {
    const qot::HashStringNS tag =
        ResReadHashString(tags.GetType() == res::TYPE_ARRAY ? tags.Item(i) : tags, qot::HashStringNS());
    if (tag.IsEmpty()) continue;
    if (!mRequiredTags) mRequiredTags = cfg::CreateObject<TRequiredTags>(0);
    if (mRequiredTags) mRequiredTags->push_back(tag);
  }
  if (mMode == kTaggedItem && (!mRequiredTags || mRequiredTags->empty())) return false;

  const resLock allegiance = description.DictFind("faction_allegiance");
  if (allegiance.IsValid()) {
    const char* name = ResReadString(allegiance, nullptr);
    if (Same(name, "ally")) mAllegiance = FACTION_ALLY;
    else if (Same(name, "enemy")) mAllegiance = FACTION_ENEMY;
    else if (Same(name, "any")) mAllegiance = FACTION_ANY;
    else return false;
  }
  if (CChannel* level = GetLevelChannel())
    mHasLevelHandlers = level->RegisterCallback<TMsgPickupItem>(this, &CAwardPickupItem::OnPickupItem);
  return true;
}

void CAwardPickupItem::OnItemFound(const TMsgEntityFound* msg) { mFoundItem = msg->mEntity; }

void CAwardPickupItem::OnPickupItem(const TMsgPickupItem* msg) {
  CEntity* owner = GetOwner();
  if (!owner || msg->mTaker != owner) return;
  // The announcement names the picked item by its id; the level answers the search at once on a
  // channel of this search alone (none when the item is already gone).
  mFoundItem = nullptr;
  if (CChannel* level = GetLevelChannel()) {
    CChannel found;
    found.RegisterCallback<TMsgEntityFound>(this, &CAwardPickupItem::OnItemFound);
    TMsgFindEntities search;
    search.mQueryId = NextEntitySearch();
    search.mKind = TMsgFindEntities::kById;
    search.mEntityId = msg->mPickUpId;
    search.mReply = &found;
    level->SendMessage(search);
    found.RemoveCallback<TMsgEntityFound>(this, &CAwardPickupItem::OnItemFound);
  }
  CEntity* item = mFoundItem;
  mFoundItem = nullptr;
  if (mRequiredTags) {
    if (!item || !item->mDescription) return;
    for (const qot::HashStringNS& tag : *mRequiredTags)
      if (!item->mDescription->HasTag(tag)) return;
  }
  if (mAllegiance == FACTION_ALLY || mAllegiance == FACTION_ENEMY) {
    const s32 own = ClampFloatToInt(EntityStat(owner, STAT_FACTION));
    const s32 its = ClampFloatToInt(EntityStat(item, STAT_FACTION));
    if ((mAllegiance == FACTION_ALLY) != (own == its)) return;
  }
  if (mMode == kLoot) {
    if (!(EntityStat(item, STAT_LOOT) > 0.0f)) return;
    GrantLoot(item);
    GiveAward(1.0f, -1);
  } else if (mMode == kTaggedItem) {
    const float dogtags = EntityStat(item, STAT_DOGTAG);
    if (dogtags > 0.0f) mManager->AddDogtags(dogtags);
    GiveAward(1.0f, -1);
  }
}

void CAwardPickupItem::GrantLoot(CEntity* item) {
  CChannel* application = CChannelRegistry::Get()->FindChannel("Application");
  const u32 grind = ClampFloatToUInt(EntityStat(item, STAT_GRIND_COINS));
  if (grind != 0) {
    mManager->AddGrindCoins(grind, 0);
    mManager->AddPendingAmount(ClampFloatToInt(float(grind)));
  }
  const u32 premium = ClampFloatToUInt(EntityStat(item, STAT_PREMIUM_COINS));
  if (premium != 0) {
    mManager->AddPendingAmount(ClampFloatToInt(float(premium)));
    // Loot another player dropped carries no extra information: no value of that player's profile
    // describes the coins.
    if (application) application->SendMessage(TMsgAddCoins{premium, COIN_TYPE_PREMIUM, 2, 0});
  }
  const u32 kBoosts[2] = {GetStatId("remaining_grind_boosts"), GetStatId("remaining_XP_boosts")};
  for (u32 stat : kBoosts) {
    const float boosts = EntityStat(item, stat);
    if (boosts > 0.0f) {
      if (application) application->SendMessage(TMsgAddProfileStat{stat, boosts, "pickup_item", 0});
      mManager->AddPendingAmount(ClampFloatToInt(float(ClampFloatToUInt(boosts))));
    }
  }
  // The items of a "default" list that the shop knows are given, each in the item's loot amount.
  CEntityDesc::TItemsMap lists;
  const CShopInventory* shop = CShopInventory::Get();
  if (shop && item && item->mDescription && item->mDescription->GetItems(&lists)) {
    const auto found = lists.find(CEntityDesc::TName("default"));
    if (found != lists.end()) {
      const float amount = item->mDescription->GetStats().GetStat(GetStatId("loot_amount"), 0.0f);
      const s32 quantity = amount > 0.0f ? ClampFloatToInt(amount) : -1;
      for (const CEntityDesc::TName& name : found->second) {
        const CShopDesc* given = shop->FindItemByName(name.c_str());
        if (!given) continue;
        mManager->AddPendingAmount(ClampFloatToInt(amount));
        if (application) application->SendMessage(TMsgBuyRequest{s32(given->GetId()), 12, quantity, nullptr});
      }
    }
  }
  // Every loot pick-up counts in the user profile, boosts or not.
  if (application) application->SendMessage(TMsgAddProfileStat{GetStatId("loot_taken_count"), 1.0f, nullptr, 1});
}

// ---- resupplies ----

bool CAwardResupply::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  if (!Same(Text(description, "supply_type"), "health")) return false;
  mSupplyType = 0;
  if (CChannel* level = GetLevelChannel())
    mHasLevelHandlers = level->RegisterCallback<TMsgResupplyResponse>(this, &CAwardResupply::OnResupplyResponse);
  return true;
}

void CAwardResupply::OnResupplyResponse(const TMsgResupplyResponse* msg, CChannel* channel) {
  if (!IsOwned(msg->mSupplierId) || msg->mRequesterId == GetOwnerId() || !channel) return;
  TMsgQuerySupplyType query;
  query.mEntityId = msg->mSupplierId;
  channel->SendMessage(query);
  if (query.mSupplyType == mSupplyType) GiveAward(1.0f, -1);
}

// ---- exposure ----

bool CAwardExposed::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  const char* mode = Text(description, "mode");
  if (Same(mode, "advanced_reconnaissance")) mExposureKind = 1;
  else if (Same(mode, "motion_sensor")) mExposureKind = 2;
  else return false;
  if (CChannel* level = GetLevelChannel()) {
    mManager->Listen(CAwardManager::kHearDamageDone, this);
    mHasLevelHandlers = true;
    level->RegisterCallback<TMsgEntityExposed>(this, &CAwardExposed::OnEntityExposed);
    level->RegisterCallback<TMsgOnTick>(this, &CAwardExposed::OnTick);
  }
  return true;
}

void CAwardExposed::OnEntityExposed(const TMsgEntityExposed* msg) {
  if (msg->mKind != mExposureKind || !IsOwned(msg->mExposerId)) return;
  const s32 ticks = DurationToTicks(msg->mDurationMs);
  auto it = mExposed.find(msg->mEntityId);
  if (it != mExposed.end()) it->second = ticks;
  else mExposed.insert(msg->mEntityId, ticks);
}

void CAwardExposed::OnTick(const TMsgOnTick*) {
  for (u32 i = 0; i < mExposed.size();) {
    auto it = mExposed.begin() + i;
    if (--it->second <= 0) mExposed.erase(it);
    else ++i;
  }
}

void CAwardExposed::HearDamageDone(const TMsgDamageDone* msg, CChannel*) {
  if (msg->mLife > 0.0f || IsOwned(msg->mAttackerId)) return;
  auto it = mExposed.find(u32(msg->mVictimId));
  if (it == mExposed.end()) return;
  mExposed.erase(it);
  GiveAward(1.0f, -1);
}

s32 CAwardExposed::GetRemainingTicks(u32 id) const {
  auto it = mExposed.find(id);
  return it == mExposed.end() ? -1 : it->second;
}

// ---- damage dealt ----

bool CAwardDamage::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  mTargetTag = ResReadHashString(description.DictFind("target_entity_tag"), qot::HashStringNS());
  if (!mPoint.Load(description.DictFind("point"))) return false;
  const resLock equipment = description.DictFind("required_equipment_tags");
  if (equipment.IsValid() && !mRequiredEquipment.Load(equipment)) return false;
  CChannel* level = GetLevelChannel();
  if (!level) return true;
  mManager->Listen(CAwardManager::kHearDamageDone, this);
  mManager->Listen(CAwardManager::kHearDestroyEntity, this);
  mHasLevelHandlers = true;
  level->RegisterCallback<TMsgEntityCreated>(this, &CAwardDamage::OnEntityCreated);
  // The entities already in the level answer at once on a channel of this search alone.
  CChannel found;
  found.RegisterCallback<TMsgEntityFound>(this, &CAwardDamage::OnEntityFound);
  TMsgFindEntities search;
  search.mQueryId = NextEntitySearch();
  search.mKind = TMsgFindEntities::kAll;
  search.mTypeMask = 4095;
  search.mReply = &found;
  level->SendMessage(search);
  return true;
}

void CAwardDamage::OnEntityCreated(const TMsgEntityCreated* msg) { Consider(msg->mEntity); }
void CAwardDamage::OnEntityFound(const TMsgEntityFound* msg) { Consider(msg->mEntity); }

void CAwardDamage::Consider(CEntity* entity) {
  if (!entity) return;
  CEntity* owner = GetOwner();
  if (entity == owner) {
    CheckEquipment();
    if (!mOwnerHandlersRegistered) {
      mOwnerHandlersRegistered = true;
      owner->mChannel.RegisterCallback<TMsgItemEquipped>(this, &CAwardDamage::OnItemEquipped);
    }
    return;
  }
  if (!mTargetTag.IsEmpty() && !(entity->mDescription && entity->mDescription->HasTag(mTargetTag))) return;
  if (!HasId(mTargets, u32(entity->mId))) mTargets.push_back(u32(entity->mId));
}

void CAwardDamage::OnItemEquipped(const TMsgItemEquipped*) { CheckEquipment(); }

void CAwardDamage::CheckEquipment() {
  if (mRequiredEquipment.GetCount() == 0) return;
  const CEntity* owner = GetOwner();
  const CInventory* inventory = owner ? owner->GetComponent<CInventory>() : nullptr;
  const CInventory::Data* data = inventory ? inventory->GetData() : nullptr;
  bool all = data != nullptr;
  for (u32 t = 0; all && t < mRequiredEquipment.GetCount(); ++t) {
    const CTagList::TTag tag = mRequiredEquipment.GetTag(t);
    bool carried = false;
    for (const auto& slot : data->mItems) {
      for (const CInventory::TItem& item : slot.second) {
        const CEntity* entity = item.mItem.Get();
        if (item.mActive && entity && entity->mDescription && entity->mDescription->HasTag(tag)) carried = true;
      }
    }
    all = carried;
  }
  mEquipmentSatisfied = all;
}

void CAwardDamage::HearDamageDone(const TMsgDamageDone* msg, CChannel*) {
  if (!mEquipmentSatisfied || !IsOwned(msg->mAttackerId)) return;
  const u32 victim = u32(msg->mVictimId);
  if (victim == msg->mAttackerId || !HasId(mTargets, victim)) return;
  // Only the life the victim had counts: overkill is not damage dealt.
  const float dealt = msg->mLife < 0.0f ? msg->mDamage + msg->mLife : msg->mDamage;
  mManager->AddPoint(mPoint, dealt);
  GiveAward(1.0f, -1);
}

void CAwardDamage::HearDestroyEntity(const TMsgDestroyEntity* msg) {
  if (IsCharacterType(msg->mEntityType)) RemoveId(mTargets, u32(msg->mEntityId));
}

// ---- end-of-match statistics ----

bool CAwardStats::Load(const resLock& description) {
  if (!CAwardDetector::Load(description)) return false;
  const char* source = Text(description, "stats_source");
  if (Same(source, "entity")) mSource = 0;
  else if (Same(source, "level")) mSource = 1;
  else if (Same(source, "event")) mSource = 2;
  else return false;
  if (!Same(Text(description, "trigger"), "end_match")) return false;
  mTrigger = 0;
  const char* stat = Text(description, "stat");
  if (!stat || !*stat) return false;
  mStatId = GetStatId(stat);
  const resLock value = description.DictFind("value");
  if (value.GetType() != res::TYPE_ARRAY || value.GetSize() != 2) return false;
  mComparison = ParseCompareOperator(ResReadString(value.Item(0), nullptr));
  if (mComparison < 0) return false;
  const resLock operand = value.Item(1);
  const u32 type = operand.GetType();
  if (type == res::TYPE_STRING || type == res::TYPE_ID) {
    const char* name = ResReadString(operand, nullptr);
    if (!name || !*name) return false;
    mOperandStatId = GetStatId(name);
  } else {
    const float number = operand.AsFloat(NAN);
    if (!std::isfinite(number)) return false;
    mValue = number;
  }
  if (CChannel* level = GetLevelChannel())
    mHasLevelHandlers = level->RegisterCallback<TMsgEndMatch>(this, &CAwardStats::OnEndMatch);
  return true;
}

void CAwardStats::OnEndMatch(const TMsgEndMatch* msg) {
  if (msg->mReason != kEndMatchEnded) return;
  CEntity* owner = GetOwner();
  CChannel* channel = nullptr;
  if (mSource == 0) channel = owner ? &owner->mChannel : nullptr;
  else if (mSource == 1) channel = GetLevelChannel();
  else channel = CChannelRegistry::Get()->FindChannel("EventChannel");
  if (!channel) return;
  TMsgGetStat value{mStatId, false, 0.0f};
  channel->SendMessage(value);
  if (!value.mAnswered) return;
  float operand = mValue;
  if (mOperandStatId != 0xFFFFFFFFu) {
    TMsgGetStat other{mOperandStatId, false, 0.0f};
    channel->SendMessage(other);
    if (!other.mAnswered) return;
    operand = other.mValue;
  }
  if (CompareValues(mComparison, value.mValue, operand)) GiveAward(1.0f, -1);
}

}  // namespace qoz::game
