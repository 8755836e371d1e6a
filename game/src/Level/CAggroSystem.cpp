#include "Level/CAggroSystem.h"

#include <math.h>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Level/BotMessages.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

enum EAggroParam : u32 {
  kDpsMul,
  kKillsMul,
  kDamageMul,
  kNoDamageTimeMul,
  kMaxDistWithAdd,
  kAddWhenDistZero,
  kInRangeAdd,
  kPlayerAdd,
  kParamCount,
};
const char* const kParamNames[kParamCount] = {
    "aggro_dps_multiplier",     "aggro_kills_multiplier",   "aggro_damage_multiplier", "aggro_no_damage_time_mul",
    "aggro_max_dist_with_add", "aggro_add_when_dist_zero", "aggro_in_range_add",      "aggro_player_add",
};

// Truncation to an unsigned count: below zero and no number give 0, beyond the range its top.
u32 U(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  return u32(x);
}

bool IsCharacter(const CEntity* entity) {
  const s32 type = entity ? entity->GetType() : -1;
  return type == ENTITY_TYPE_PLAYER || type == ENTITY_TYPE_ENEMY;
}

}  // namespace

CAggroSystem::~CAggroSystem() {
  if (mData) cfg::DestroyObject(0, mData);
}

s32 CAggroSystem::Init(CChannel* levelChannel) {
  mLevelChannel = levelChannel;
  mAggroChannel.SetName("AGGRO CHANNEL");
  if (!mData) mData = cfg::CreateObject<Data>(0);
  if (levelChannel) {
    levelChannel->RegisterCallback<TMsgAggroQuery>(this, &CAggroSystem::OnAggroQuery);
    levelChannel->RegisterCallback<TMsgOnTick>(this, &CAggroSystem::OnTick);
    levelChannel->RegisterCallback<TMsgEntityCreated>(this, &CAggroSystem::OnEntityCreated);
  }
  mAggroChannel.RegisterCallback<TMsgStatChanged>(this, &CAggroSystem::OnStatChanged);
  return 1;
}

void CAggroSystem::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!mData || !IsCharacter(entity)) return;
  const u32 id = u32(entity->mId);
  Data::TCharacterStats* record = mData->mCharacters.get(id);
  if (!record) {
    auto inserted = mData->mCharacters.insert(id, Data::TCharacterStats());
    if (!inserted.second) return;
    record = &inserted.first->second;
  }
  CStatsTable* stats = entity->GetComponent<CStatsTable>();
  sal::SPrintf(record->mName, s32(sizeof(record->mName)), "%s", entity->mName);
  record->mStatsOwner = stats ? stats->GetSerial() : 0;
  record->mIsPlayer = entity->GetType() == ENTITY_TYPE_PLAYER;
  record->mDamage = stats ? stats->GetStat(STAT_DAMAGE, 0.0f) : 0.0f;
  record->mRateOfFire = stats ? stats->GetStat(STAT_RATE_OF_FIRE, 0.0f) : 0.0f;
  record->mMinDistance = stats ? stats->GetStat(STAT_MIN_DISTANCE, 0.0f) : 0.0f;
  record->mDescIndex = entity->mLibraryIndex;
  if (record->mIsPlayer) mData->mPlayerEntityId = entity->mId;
  if (stats) {
    stats->RegisterToStatChanges(STAT_DAMAGE, &mAggroChannel);
    stats->RegisterToStatChanges(STAT_RATE_OF_FIRE, &mAggroChannel);
    stats->RegisterToStatChanges(STAT_MIN_DISTANCE, &mAggroChannel);
  }
}

void CAggroSystem::OnStatChanged(const TMsgStatChanged* msg) {
  if (!mData) return;
  for (auto& entry : mData->mCharacters) {
    Data::TCharacterStats& record = entry.second;
    if (record.mStatsOwner != msg->mTableSerial) continue;
    if (msg->mStatId == STAT_DAMAGE) record.mDamage = msg->mNewValue;
    else if (msg->mStatId == STAT_RATE_OF_FIRE) record.mRateOfFire = msg->mNewValue;
    else if (msg->mStatId == STAT_MIN_DISTANCE) record.mMinDistance = msg->mNewValue;
    return;
  }
}

void CAggroSystem::OnTick(const TMsgOnTick*) {
  if (!mData) return;
  for (auto& entry : mData->mTable) ++entry.second.mTicksSinceDamage;
  ++mData->mPlayerUntargetedTicks;
}

void CAggroSystem::OnAggroQuery(const TMsgAggroQuery* msg) {
  if (!mData) return;
  auto* query = const_cast<TMsgAggroQuery*>(msg);
  switch (query->mKind) {
    case TMsgAggroQuery::kUpdate:
      Update(query);
      break;
    case TMsgAggroQuery::kCompute:
      Compute(query);
      break;
    case TMsgAggroQuery::kPlayerUntargetedTicks:
      query->mResult = mData->mPlayerUntargetedTicks;
      query->mAnswered = 1;
      break;
    default:
      break;
  }
}

void CAggroSystem::Update(TMsgAggroQuery* msg) {
  const u32 a = msg->mA, b = msg->mB;
  Data::TAggroTableEntry* entry = nullptr;
  if (b != 0xFFFFFFFFu) entry = &mData->mTable[Data::Key(a, b)];
  switch (msg->mUpdate) {
    case TMsgAggroQuery::kKilledBy:
      if (!entry) break;
      ++entry->mKills;
      // A new life: whatever anyone did to A before counts no more.
      for (auto it = mData->mTable.lower_bound(Data::Key(a, 0)); it != mData->mTable.end() && u32(it->first >> 32) == a;
           ++it) {
        if (mData->mCharacters.contains(u32(it->first))) it->second.mDamage = 0;
      }
      break;
    case TMsgAggroQuery::kKilled:
      if (entry) entry->mKills = 0;
      break;
    case TMsgAggroQuery::kDamagedBy:
      if (!entry) break;
      entry->mDamage += u32(msg->mAmount);
      entry->mTicksSinceDamage = 0;
      break;
    case TMsgAggroQuery::kDistance:
      if (entry) entry->mDistanceSq = msg->mDistanceSq;
      break;
    case TMsgAggroQuery::kTargets:
      if (Data::TCharacterStats* record = mData->mCharacters.get(a)) {
        record->mTarget = b;
        if (b == u32(mData->mPlayerEntityId)) mData->mPlayerUntargetedTicks = 0;
      }
      break;
    case TMsgAggroQuery::kFlagOn:
      if (entry) entry->mFlag = 1;
      break;
    case TMsgAggroQuery::kFlagOff:
      if (entry) entry->mFlag = 0;
      break;
    default:
      break;
  }
  msg->mAnswered = 1;
}

void CAggroSystem::Compute(TMsgAggroQuery* msg) {
  Data::TAggroTableEntry* entry = mData->mTable.get(Data::Key(msg->mA, msg->mB));
  if (!entry) {
    msg->mAnswered = 0;
    msg->mResult = 0;
    return;
  }
  static const Data::TCharacterStats kStartRecord;
  const Data::TCharacterStats* a = mData->mCharacters.get(msg->mA);
  const Data::TCharacterStats* bRecord = mData->mCharacters.get(msg->mB);
  const Data::TCharacterStats& b = bRecord ? *bRecord : kStartRecord;

  // Each kind of enemy may carry its own tuning in its description's stats.
  const CEntityDesc* desc = nullptr;
  if (a && a->mDescIndex >= 0) {
    if (const CEntityDescLibrary* library = CEntityDescLibrary::Get()) desc = library->GetDesc(a->mDescIndex);
  }
  const CGameParams* params = CGameParams::Get();
  double p[kParamCount];
  for (u32 i = 0; i < kParamCount; ++i) {
    const u32 id = GetStatId(kParamNames[i]);
    if (desc && desc->GetStats().HasStat(id)) p[i] = desc->GetStats().GetStat(id, 0.0f);
    else p[i] = params ? params->GetParam(id) : 0.0f;
    if (!isfinite(p[i])) p[i] = 0.0;
  }

  const float dsq = entry->mDistanceSq;
  const u32 dps = U(double(b.mDamage * b.mRateOfFire * float(p[kDpsMul])));
  const u32 kills = U(p[kKillsMul]) * entry->mKills;
  u32 damage = U(p[kDamageMul]) * entry->mDamage -
               U(double(float(entry->mTicksSinceDamage) * float(p[kNoDamageTimeMul])) / 30.0);
  if (s32(damage) < 0) damage = 0;
  u32 nearness = 0;
  const float maxDist = float(p[kMaxDistWithAdd]);
  if (dsq < maxDist * maxDist) {
    const float atZero = float(p[kAddWhenDistZero]);
    nearness = U(double(atZero - float(U(double(atZero / maxDist * sqrtf(dsq))))));
  }
  const u32 inRange = dsq < b.mMinDistance * b.mMinDistance ? U(p[kInRangeAdd]) : 0;
  const u32 player = b.mIsPlayer ? U(p[kPlayerAdd]) : 0;
  const u32 aggro = dps + kills + damage + nearness + inRange + player;
  entry->mAggro = aggro;
  msg->mAnswered = 1;
  msg->mResult = aggro;
}

}  // namespace qoz::game
