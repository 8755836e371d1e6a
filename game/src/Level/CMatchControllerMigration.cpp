// What outlives one peer's view of the match: the level's own entities that were destroyed (kept in
// the level cache across a rebuild and replayed to late joiners), and each player's place, life and
// projectiles in flight when the host left, which the new host uses when the player joins again.
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Level/MatchControllerInternal.h"
#include "Level/MatchMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

constexpr u32 kLevelEntitiesLimit = 0x10000000u;

// The ids of the level's own entities destroyed when the cache was filled.
struct TLevelEntitiesCache {
  dtl::vector<u32> mDestroyed;
};

}  // namespace

// ---- the level's own entities ----

CMatchController::CLevelEntities::~CLevelEntities() {
  // The adapter is the program's: it may have gone first at shutdown.
  if (CNetAdapter* adapter = mNetAdapter ? CSingleton<CNetAdapter>::Get() : nullptr)
    adapter->GetInputChannel().RemoveAllCallbacks(this);
  mTracked.clear();
}

void CMatchController::CLevelEntities::Init(CChannel* level, CNetAdapter* adapter) {
  mLevel = level;
  mNetAdapter = adapter;
  if (mLevel) {
    mLevel->RegisterCallback<TMsgEntityCreated>(this, &CLevelEntities::OnEntityCreated);
    mLevel->RegisterCallback<TMsgFillLevelCacheData>(this, &CLevelEntities::OnFillLevelCacheData);
    mLevel->RegisterCallback<TMsgRestoreLevelCacheData>(this, &CLevelEntities::OnRestoreLevelCacheData);
  }
  if (mNetAdapter) mNetAdapter->GetInputChannel().RegisterCallback<TMsgDestroyEntity>(this, &CLevelEntities::OnEntityDestroy);
}

void CMatchController::CLevelEntities::OnEntityCreated(const TMsgEntityCreated* msg) {
  const CEntity* entity = msg->mEntity;
  if (!entity || u32(entity->mId) >= kLevelEntitiesLimit) return;
  WeakPtr<CEntity>* tracked = mTracked.get(u32(entity->mId));
  if (tracked) *tracked = msg->mEntity;
  else mTracked.insert(u32(entity->mId), WeakPtr<CEntity>(msg->mEntity));
}

void CMatchController::CLevelEntities::CollectDestroyed(dtl::vector<u32>* out) const {
  for (const auto& entry : mTracked)
    if (!entry.second.Get()) out->push_back(entry.first);
}

void CMatchController::CLevelEntities::OnFillLevelCacheData(const TMsgFillLevelCacheData* msg) {
  if (!msg->mFlag || !msg->mCache) return;
  TLevelEntitiesCache* cached = msg->mCache->GetComponent<TLevelEntitiesCache>();
  if (!cached) {
    cached = cfg::CreateObject<TLevelEntitiesCache>(0);
    // A refused component is destroyed by the container.
    if (!cached || !msg->mCache->AddComponent(cached)) return;
  }
  cached->mDestroyed.clear();
  CollectDestroyed(&cached->mDestroyed);
}

void CMatchController::CLevelEntities::OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg) {
  const TLevelEntitiesCache* cached = msg->mCache ? msg->mCache->GetComponent<TLevelEntitiesCache>() : nullptr;
  if (!cached || !mLevel) return;
  // A copy: a destruction's handlers may fill the cache again.
  const dtl::vector<u32> ids = cached->mDestroyed;
  for (u32 id : ids) mLevel->SendMessage(TMsgDestroyEntity{s32(id), ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
}

void CMatchController::CLevelEntities::OnEntityDestroy(const TMsgDestroyEntity* msg) {
  if (mLevel) mLevel->SendMessage(*msg);
}

// ---- player statuses across a change of host ----

void CMatchController::OnFillPlayerStatusOnMigration(const TMsgFillPlayerStatusOnMigration* msg) {
  TMsgPlayerStatusOnMigration* status = msg->mStatus;
  if (!status) return;
  const TPlayer* player = FindPlayer(status->mPlayerId);
  CEntity* entity = player ? player->mEntity.Get() : nullptr;
  if (!entity) return;
  if (const CMotor* motor = entity->GetComponent<CMotor>()) {
    status->mBlockSize = CPositionDesc::Pack(motor->GetPosition(), status->mBlock, TMsgPlayerStatusOnMigration::kBlockSize);
    status->mPresence |= TMsgPlayerStatusOnMigration::kBlock;
  }
  const float life = entity->GetStat(STAT_LIFE, 0.0f);
  if (life > 0.0f) {
    // The record's value word holds the life as a float's bits.
    __builtin_memcpy(&status->mValue, &life, sizeof life);
    status->mPresence |= TMsgPlayerStatusOnMigration::kValue;
  }
  if (msg->mProjectiles)
    for (const auto& entry : mProjectiles) msg->mProjectiles->push_back(entry.second.mLast);
}

void CMatchController::OnPlayerStatusOnMigration(const TMsgPlayerStatusOnMigration* msg, CChannel* channel) {
  if (!FromNetwork(channel) || !mNetAdapter || !mNetAdapter->IsHost() || !msg->mPlayerId.IsValid()) return;
  // One record a player, replacing the earlier: bounded by the session's players (the adapter takes
  // a record only from the player it names).
  if (TMsgPlayerStatusOnMigration* stored = mMigrationStatuses.get(msg->mPlayerId)) *stored = *msg;
  else mMigrationStatuses.insert(msg->mPlayerId, *msg);
}

const TMsgPlayerStatusOnMigration* CMatchController::FindMigrationStatus(const qotNetInt64& id) const {
  return mMigrationStatuses.get(id);
}

}  // namespace qoz::game
