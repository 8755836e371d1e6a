#include "Missions/CObjectiveConditionKills.h"

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"

namespace qoz::game {

namespace {

using TInfo = CObjectiveConditionInfoKills;
using TId = qot::HashStringNS;

constexpr u32 kReservedPlayers = 16;

bool CarriesAny(const CEntityDesc* description, const TObjectiveTagVector& tags) {
  if (!description) return false;
  for (const TId& tag : tags)
    if (description->HasTag(tag)) return true;
  return false;
}

const CPlayerProfile* ProfileOf(const qotNetInt64& id) {
  CChannel* application = CObjectiveCondition::GetApplicationChannel();
  if (!application) return nullptr;
  TMsgQueryPlayerProfile query;
  query.mPlayerId = id;
  application->SendMessage(query);
  return query.mProfile;
}

// The profile wears, in the slot type (-1 any), an item whose description carries one of the tags.
bool WearsAny(const CPlayerProfile* profile, const TObjectiveTagVector& tags, s32 slot) {
  if (!profile) return false;
  for (const TId& tag : tags)
    if (profile->HasEquippedItemWithTag(tag, slot)) return true;
  return false;
}

}  // namespace

CObjectiveConditionKills::CObjectiveConditionKills() : mData(cfg::CreateObject<TData>(0)) {}

CObjectiveConditionKills::~CObjectiveConditionKills() { cfg::DestroyObject(0, mData); }

CObjectiveCondition* MakeKillsCondition() { return cfg::CreateObject<CObjectiveConditionKills>(0); }

const TInfo* CObjectiveConditionKills::Info() const {
  const CObjectiveConditionInfo* description = GetDescription();
  return description && description->GetType() == CONDITION_TYPE_KILLS ? static_cast<const TInfo*>(description)
                                                                       : nullptr;
}

bool CObjectiveConditionKills::CountsPerPlayer() const {
  const TInfo* info = Info();
  const s32 mode = info ? info->GetKillCountMode() : -1;
  return mode == TInfo::kCountEachTarget || mode == TInfo::kCountAnyTarget;
}

bool CObjectiveConditionKills::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!mData || !CObjectiveCondition::Init(description, objectiveChannel) || !Info()) return false;
  if (CountsPerPlayer()) mData->mKillsByPlayer.reserve(kReservedPlayers);
  return true;
}

bool CObjectiveConditionKills::LoadProgress(const resLock& node) {
  mKillCount = ResReadInt(node.DictFind("kills"), mKillCount);
  return node.IsValid();
}

bool CObjectiveConditionKills::SaveProgress(res::CEditResRef& node) {
  if (node.IsEmpty()) return false;
  node.AddPair(TId("kills"), mKillCount);
  return true;
}

bool CObjectiveConditionKills::GetProgress(s32* current, s32* target) const {
  const TInfo* info = Info();
  const s32 kills = info ? s32(info->GetKills() > 0x7FFFFFFFu ? 0x7FFFFFFFu : info->GetKills()) : 0;
  s32 now = mKillCount;
  s32 total = kills;
  switch (info ? info->GetKillCountMode() : -1) {
    case TInfo::kCountAnyTarget:
      now = 0;
      for (const auto& entry : mData->mKillsByPlayer)
        if (entry.second > now) now = entry.second;
      break;
    case TInfo::kCountEachTarget:
      // The players already killed often enough, of every player to kill: the kill count never
      // moves in this mode.
      now = 0;
      for (const auto& entry : mData->mKillsByPlayer)
        if (entry.second >= kills) ++now;
      total = s32(mData->mKillsByPlayer.size());
      break;
    case TInfo::kCountTaggedTargets:
      total = mData->mTaggedTargetsFound;
      now = total - s32(mData->mTaggedTargets.size());
      break;
    default:
      break;
  }
  if (current) *current = now;
  if (target) *target = total;
  return true;
}

void CObjectiveConditionKills::OnStartMatch(const TMsgStartMatch&, CChannel* levelChannel) {
  // One set of handlers however often matches start on a level channel.
  if (CChannel* previous = mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
  mLevelChannel = levelChannel;
  if (levelChannel) {
    // 1.
    levelChannel->RegisterCallback<TMsgEntityCreated>(this, &CObjectiveConditionKills::OnEntityCreated);
    levelChannel->RegisterCallback<TMsgPlayerKilled>(this, &CObjectiveConditionKills::OnPlayerKilled);
    levelChannel->RegisterCallback<TMsgEntityFound>(this, &CObjectiveConditionKills::OnEntityFound);
    levelChannel->RegisterCallback<TMsgDamageDone>(this, &CObjectiveConditionKills::OnDamageDone);
    const TInfo* info = Info();
    // 2.
    if (info && info->GetKillCountMode() == TInfo::kCountTaggedTargets) {
      TMsgFindEntities search;
      search.mKind = TMsgFindEntities::kAll;
      search.mTypeMask = info->GetEntityFilter();
      search.mQueryId = NextEntitySearch();
      mData->mFindQueryId = search.mQueryId;
      levelChannel->SendMessage(search);
      mData->mFindQueryId = -1;
    }
    // 3.
    if (CountsPerPlayer()) {
      levelChannel->RegisterCallback<TMsgPlayerCreated>(this, &CObjectiveConditionKills::OnMatchPlayerCreated);
      TMsgQueryMatchPlayers players;
      levelChannel->SendMessage(players);
      for (u32 i = 0; i < players.mCount && i < kMaxMatchPlayers; ++i) AddMatchPlayer(players.mPlayers[i]);
    }
  }
  // 4.
  mCancelled = false;
}

void CObjectiveConditionKills::AddMatchPlayer(const qotNetInt64& id) {
  const CNetAdapter* adapter = CSingleton<CNetAdapter>::Get();
  if (adapter && id == adapter->GetLocalPlayerId()) return;
  mData->mKillsByPlayer.insert(id, 0);
}

void CObjectiveConditionKills::OnPlayerCreated(CEntity* player) {
  if (!player) return;
  mData->mPlayerEntityId = u32(player->mId);
  mData->mPlayer = player;
  const TInfo* info = Info();
  if (!info || !info->IsResetOnReload()) return;
  if (CChannel* previous = mPlayerChannel.Get())
    previous->RemoveCallback<TMsgReload>(this, &CObjectiveConditionKills::OnReload);
  mPlayerChannel = &player->mChannel;
  player->mChannel.RegisterCallback<TMsgReload>(this, &CObjectiveConditionKills::OnReload);
  OnReset();
}

void CObjectiveConditionKills::OnReload(const TMsgReload*) { OnReset(); }

void CObjectiveConditionKills::OnReset() {
  mKillCount = 0;
  mCancelled = false;
  mData->mLastTargetId = -1;
  mData->mTaggedTargetsFound = 0;
  mData->mUsedWeapons.clear();
  mData->mTaggedTargets.clear();
  mData->mKillsByPlayer.clear();
  mData->mSurvivors.clear();
}

void CObjectiveConditionKills::OnMatchPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!msg->mLocal) AddMatchPlayer(msg->mPlayerId);
}

void CObjectiveConditionKills::AddTaggedTarget(const CEntity* entity) {
  const TInfo* info = Info();
  if (!entity || !info || !CarriesAny(entity->mDescription, info->GetTargetTags())) return;
  if (mData->mTaggedTargets.insert(u32(entity->mId)).second) ++mData->mTaggedTargetsFound;
}

void CObjectiveConditionKills::OnEntityFound(const TMsgEntityFound* msg) {
  if (msg->mQueryId != -1 && msg->mQueryId == mData->mFindQueryId) AddTaggedTarget(msg->mEntity);
}

void CObjectiveConditionKills::OnEntityCreated(const TMsgEntityCreated* msg) {
  const CEntity* entity = msg->mEntity;
  if (!entity) return;
  // Ids are given again to new entities.
  mData->mSurvivors.erase(u32(entity->mId));
  const TInfo* info = Info();
  const s32 type = entity->GetType();
  if (info && info->GetKillCountMode() == TInfo::kCountTaggedTargets && type >= 0 && type < ENTITY_TYPE_COUNT &&
      (info->GetEntityFilter() & (1u << u32(type))))
    AddTaggedTarget(entity);
}

void CObjectiveConditionKills::OnDamageDone(const TMsgDamageDone* msg) {
  // 1-2.
  if (msg->mLife > 0.0f) {
    if (msg->mAttackerId == mData->mPlayerEntityId && msg->mVictimId != -1)
      mData->mSurvivors.insert(u32(msg->mVictimId));
    return;
  }
  // 3.
  const TInfo* info = Info();
  if (!info || info->GetKillCountMode() != TInfo::kCountTaggedTargets) return;
  const s32 filter = info->GetTarvockFilter();
  if (filter == TInfo::kFilterPlayer) {
    if (msg->mAttackerId != mData->mPlayerEntityId) return;
  } else if (filter != TInfo::kFilterAny) {
    return;
  }
  if (msg->mVictimId == -1 || !mData->mTaggedTargets.erase(u32(msg->mVictimId))) return;
  if (!mData->mTaggedTargets.empty()) NotifyProgress();
  else SetSatisfied(true);
}

void CObjectiveConditionKills::Fail() {
  const TInfo* info = Info();
  if (info && info->IsCancelOnFail()) mCancelled = true;
  SetSatisfied(false);
}

void CObjectiveConditionKills::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  const TInfo* info = Info();
  // 1-2.
  if (!info || mCancelled || (msg->mFlags & 3) != TMsgPlayerKilled::kKillerIsLocal) return;
  // 3.
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* weapon = library ? library->GetDesc(msg->mSourceIndex) : nullptr;
  const s32 weaponType = weapon ? weapon->mType : -1;
  // 4.
  if (info->GetKillCountMode() == TInfo::kCountSingleTargetInARow && mData->mLastTargetId != -1 &&
      msg->mVictimEntityId != mData->mLastTargetId) {
    Fail();
    return;
  }
  // 5. A weapon without a description cannot show a tag: the kill does not count, nor does it fail.
  if (!info->GetWeaponTags().empty() && !CarriesAny(weapon, info->GetWeaponTags())) {
    if (weapon && info->IsOnlyTaggedWeapons() && weaponType != ENTITY_TYPE_EXPLOSIVE_OBSTACLE) Fail();
    return;
  }
  // 6. Nor can it be told apart from another weapon to be used once.
  if (info->IsUseWeaponsOnce() &&
      (!weapon || weaponType == ENTITY_TYPE_EXPLOSIVE_OBSTACLE || mData->mUsedWeapons.contains(msg->mSourceIndex)))
    return;
  // 7-15.
  if (!PassesFilters(*msg, weapon)) return;
  // 16.
  if (weapon) mData->mUsedWeapons.insert(msg->mSourceIndex);
  // 17.
  Count(*msg);
}

bool CObjectiveConditionKills::PassesFilters(const TMsgPlayerKilled& msg, const CEntityDesc*) const {
  const TInfo* info = Info();
  // 7.
  if (!info->GetEnemyWeaponTags().empty()) {
    const CEntityDescLibrary* library = CEntityDescLibrary::Get();
    const CEntityDesc* victimWeapon = library ? library->GetDesc(msg.mWeaponItem) : nullptr;
    if (!CarriesAny(victimWeapon, info->GetEnemyWeaponTags())) return false;
  }
  // 8-9.
  const CPlayerProfile* killer = nullptr;
  const bool needKiller = !info->GetEquipmentTags().empty() || !info->GetSkillTags().empty();
  if (needKiller) killer = ProfileOf(msg.mKillerNetId);
  if (!info->GetEquipmentTags().empty() && !WearsAny(killer, info->GetEquipmentTags(), info->GetEquipmentSlot()))
    return false;
  if (!info->GetEnemyEquipmentTags().empty() &&
      !WearsAny(ProfileOf(msg.mVictimNetId), info->GetEnemyEquipmentTags(), info->GetEquipmentSlot()))
    return false;
  // 10.
  if (info->GetBodyPart() != -1 && msg.mBodyPart != info->GetBodyPart()) return false;
  // 11.
  if (info->IsOneShot() && msg.mVictimEntityId != -1 && mData->mSurvivors.contains(u32(msg.mVictimEntityId)))
    return false;
  // 12. Without the killer's profile the skills are not asked.
  if (killer)
    for (const TId& skill : info->GetSkillTags())
      if (!killer->IsSkillOwned(skill)) return false;
  // 13-15.
  return PassesRange(msg);
}

bool CObjectiveConditionKills::PassesRange(const TMsgPlayerKilled& msg) const {
  const TInfo* info = Info();
  const bool bounded = info->GetRangeMinSq() > 0.0f || info->GetRangeMaxSq() > 0.0f;
  if (!bounded && !info->IsKilledFromBack()) return true;
  const CEntity* player = mData->mPlayer.Get();
  const CMotor* motor = player ? player->GetComponent<CMotor>() : nullptr;
  // A player without a life stat is not dead.
  if (!motor || !(player->GetStat(STAT_LIFE, 1.0f) > 0.0f)) return false;
  const GVec3<float> d = msg.mVictimPlacement.mPosition - motor->GetPosition().mPosition;
  const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
  if (info->GetRangeMinSq() > 0.0f && !(squared > info->GetRangeMinSq())) return false;
  if (info->GetRangeMaxSq() > 0.0f && !(squared < info->GetRangeMaxSq())) return false;
  if (info->IsKilledFromBack()) {
    // A victim on the player's spot faces neither way.
    if (!(squared > 0.0f)) return false;
    const GVec3<float>& facing = msg.mVictimPlacement.mDirection;
    if (!((d.x * facing.x + d.y * facing.y + d.z * facing.z) > 0.0f)) return false;
  }
  return true;
}

void CObjectiveConditionKills::Count(const TMsgPlayerKilled& msg) {
  const TInfo* info = Info();
  const s64 kills = s64(info->GetKills());
  switch (info->GetKillCountMode()) {
    case TInfo::kCountGlobal:
    case TInfo::kCountSingleTargetInARow:
      mData->mLastTargetId = msg.mVictimEntityId;
      if (mKillCount < 0x7FFFFFFF) ++mKillCount;
      if (mKillCount < kills) NotifyProgress();
      else SetSatisfied(true);
      return;
    case TInfo::kCountEachTarget:
    case TInfo::kCountAnyTarget: {
      mData->mKillsByPlayer.insert(msg.mVictimNetId, 0);
      s32* entry = mData->mKillsByPlayer.get(msg.mVictimNetId);
      if (!entry) return;
      if (*entry < 0x7FFFFFFF) ++*entry;
      bool done = *entry >= kills;
      if (info->GetKillCountMode() == TInfo::kCountEachTarget)
        for (const auto& other : mData->mKillsByPlayer) done = done && other.second >= kills;
      if (done) SetSatisfied(true);
      else NotifyProgress();
      return;
    }
    default:
      return;
  }
}

}  // namespace qoz::game
