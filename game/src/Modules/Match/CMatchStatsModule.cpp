#include "Modules/Match/CMatchStatsModule.h"

#include "App/AppMessages.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kStatNames[] = {
    "match_stats_kills_count",    "match_stats_deaths_count", "match_stats_headshots_count",
    "match_stats_grenade_kills",  "match_stats_barrel_kills", "match_stats_grenades_used",
    "match_stats_mines_used",     "match_stats_dynamite_used", "match_stats_pause_count",
};

CTarvockMetrics* Metrics() { return CTarvockMetrics::Get(); }

bool NameIs(const CEntityDesc* desc, const char* name) { return sal::StrICmp(desc->GetName(), name) == 0; }

const CEntityDesc* LibraryDesc(s32 index) {
  const CEntityDescLibrary* library = index >= 0 ? CEntityDescLibrary::Get() : nullptr;
  return library ? library->GetDesc(index) : nullptr;
}

}  // namespace

CMatchStatsModule::CMatchStatsModule() {
  mData = cfg::CreateObject<TData>(0);
  if (mData) mData->mStats = cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), "match_stats");
}

CMatchStatsModule::~CMatchStatsModule() {
  if (!mData) return;
  StopListeningOnLevel();
  StopListeningOnPlayer();
  if (CChannel* app = CChannelRegistry::Get()->FindChannel("Application")) app->RemoveAllCallbacks(this);
  cfg::DestroyObject(0, mData->mStats);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CMatchStatsModule::Init() {
  if (!mData) return 0;
  TData& d = *mData;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* app = registry->FindChannel("Application")) {
    app->RemoveAllCallbacks(this);
    app->RegisterCallback<TMsgPauseGame>(this, &CMatchStatsModule::OnPauseGame);
    app->RegisterCallback<TMsgLevelStatusChanged>(this, &CMatchStatsModule::OnLevelStatusChanged);
  }
  if (CChannel* level = registry->FindChannel("Level")) ListenOnLevel(level);
  if (d.mStats)
    for (const char* name : kStatNames) d.mStats->DefineStat(GetStatId(name), 0.0f, 1.0f, 0);
  d.mFirstShootSeen = false;
  d.mFirstBarrelExplodeSeen = false;
  d.mFirstWalkSeen = false;
  return 1;
}

void CMatchStatsModule::End() {
  if (CChannel* app = CChannelRegistry::Get()->FindChannel("Application")) app->RemoveAllCallbacks(this);
}

void CMatchStatsModule::Update(u32 ms) {
  (void)ms;
  CChannel* level = mData ? CChannelRegistry::Get()->FindChannel("Level") : nullptr;
  if (!level) return;
  TMsgQueryMatchTicks query;
  query.mTicks = -1;
  level->SendMessage(query);
  mData->mMatchTicks = query.mTicks;
}

float CMatchStatsModule::GetStat(u32 statId) const {
  return mData && mData->mStats ? mData->mStats->GetStat(statId, 0.0f) : 0.0f;
}

float CMatchStatsModule::GetStat(const char* statName) const { return GetStat(GetStatId(statName)); }

s32 CMatchStatsModule::SurvivalSeconds(s32 ticks) {
  return s32(float(u32(ticks)) / float(kTicksPerSecond) / 5.0f) * 5;
}

// The level callbacks go on each level channel once: an enabling within the same level would
// otherwise count every kill again.
void CMatchStatsModule::ListenOnLevel(CChannel* level) {
  if (!mData || !level || mData->mLevelChannel.Get() == level) return;
  StopListeningOnLevel();
  level->RegisterCallback<TMsgEntityCreated>(this, &CMatchStatsModule::OnEntityCreated);
  level->RegisterCallback<TMsgPlayerKilled>(this, &CMatchStatsModule::OnPlayerKilled);
  level->RegisterCallback<TMsgExplosion>(this, &CMatchStatsModule::OnExplosion);
  mData->mLevelChannel = level;
}

void CMatchStatsModule::StopListeningOnLevel() {
  if (CChannel* level = mData ? mData->mLevelChannel.Get() : nullptr) level->RemoveAllCallbacks(this);
  if (mData) mData->mLevelChannel = nullptr;
}

void CMatchStatsModule::StopListeningOnPlayer() {
  if (CChannel* player = mData ? mData->mPlayerChannel.Get() : nullptr) player->RemoveAllCallbacks(this);
  if (mData) mData->mPlayerChannel = nullptr;
}

void CMatchStatsModule::Count(const char* statName) {
  if (mData && mData->mStats) mData->mStats->AddToStat(GetStatId(statName), 1.0f, nullptr);
}

void CMatchStatsModule::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus == kLevelCreated && msg->mLevel) ListenOnLevel(msg->mLevel->GetLevelChannel());
}

void CMatchStatsModule::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!mData || !entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  TData& d = *mData;
  StopListeningOnPlayer();
  d.mPlayer = entity;
  d.mPlayerId = entity->mId;
  entity->mChannel.RegisterCallback<TMsgShoot>(this, &CMatchStatsModule::OnShoot);
  entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CMatchStatsModule::OnEntityMoved);
  d.mPlayerChannel = &entity->mChannel;
  if (d.mLocalDeaths == 1) d.mRespawnTicks = d.mMatchTicks;
}

void CMatchStatsModule::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!mData) return;
  TData& d = *mData;
  const u32 who = msg->mFlags & 3u;
  if (who == TMsgPlayerKilled::kKillerIsLocal) {
    Count("match_stats_kills_count");
    if (msg->mBodyPart == 0) Count("match_stats_headshots_count");
    const CEntityDesc* weapon = LibraryDesc(msg->mSourceIndex);
    const CShopInventory* shop = weapon ? CShopInventory::Get() : nullptr;
    const CShopDesc* item = shop ? shop->FindItemByEntityTemplate(weapon->GetName()) : nullptr;
    if (!item) {
      Count("match_stats_barrel_kills");
      if (GetStat("match_stats_barrel_kills") == 1.0f)
        Metrics()->SendFirstTimeEvent("First kill with an explosive barrel", "first_kill_with_barrel_metric_sent");
    } else if (weapon->mType == ENTITY_TYPE_WEAPON && weapon->HasTag(CEntityDesc::TName("grenade"))) {
      Count("match_stats_grenade_kills");
      Metrics()->SendFirstTimeEvent("First kill with a grenade", "first_kill_with_grenade_metric_sent");
    }
  } else if (who == TMsgPlayerKilled::kVictimIsLocal) {
    Count("match_stats_deaths_count");
    Metrics()->SendFirstTimeEvent("First death", "first_death_metric_sent");
  }
  if (d.mPlayerId >= 0 && msg->mVictimEntityId == d.mPlayerId) {
    ++d.mLocalDeaths;
    if (d.mLocalDeaths == 2) {
      char seconds[16];
      sal::SPrintf(seconds, s32(sizeof seconds), "%d", SurvivalSeconds(d.mMatchTicks - d.mRespawnTicks));
      Metrics()->SendFirstTimeEventWithParam("Time until dies after first respawn", "time_alive_first_respawn_metric_sent",
                                             "Surviving seconds", seconds);
    }
  }
}

void CMatchStatsModule::OnExplosion(const TMsgExplosion* msg) {
  if (!mData || mData->mFirstBarrelExplodeSeen) return;
  if (mData->mPlayerId < 0 || msg->mResponsibleId != u32(mData->mPlayerId)) return;
  const CEntityDesc* exploding = LibraryDesc(s32(msg->mValue));
  if (!exploding || exploding->mType != ENTITY_TYPE_EXPLOSIVE_OBSTACLE) return;
  mData->mFirstBarrelExplodeSeen = true;
  Metrics()->SendFirstTimeEvent("First make a barrel explode", "first_barrel_explode_metric_sent");
}

void CMatchStatsModule::OnShoot(const TMsgShoot* msg) {
  if (!mData) return;
  CEntity* player = mData->mPlayer.Get();
  if (!player || msg->mFirerId != player->mId) return;
  // The shot names the weapon by its place in the shooter's inventory; the weapon's own description
  // is what the counts go by.
  const CInventory* inventory = player->GetComponent<CInventory>();
  const CEntity* weapon = inventory ? inventory->GetItem(msg->mWeaponIndex) : nullptr;
  const CEntityDesc* desc = weapon ? weapon->mDescription : LibraryDesc(msg->mWeaponIndex);
  if (!desc) return;
  if (NameIs(desc, "hand_grenade") || NameIs(desc, "super_grenade_thrower")) {
    Count("match_stats_grenades_used");
    Metrics()->SendFirstTimeEvent("First grenade throw", "first_grenade_throw_metric_sent");
  } else if (NameIs(desc, "mine_thrower")) {
    Count("match_stats_mines_used");
  } else if (NameIs(desc, "dynamite_thrower")) {
    Count("match_stats_dynamite_used");
  }
  if (!mData->mFirstShootSeen) {
    mData->mFirstShootSeen = true;
    Metrics()->SendFirstTimeEvent("First shoot", "first_shoot_metric_sent");
  }
}

void CMatchStatsModule::OnEntityMoved(const TMsgEntityMoved* msg) {
  if (!mData || mData->mFirstWalkSeen) return;
  if (mData->mPlayerId < 0 || msg->mEntityId != mData->mPlayerId) return;
  const GVec3<float>& v = msg->mVelocity;
  if (!(v.x * v.x + v.y * v.y + v.z * v.z > 0.0f)) return;
  mData->mFirstWalkSeen = true;
  Metrics()->SendFirstTimeEvent("First walk", "first_walk_metric_sent");
}

void CMatchStatsModule::OnPauseGame(const TMsgPauseGame* msg) {
  if (!mData || msg->mPaused == mData->mPaused) return;
  mData->mPaused = msg->mPaused;
  if (msg->mPaused) Count("match_stats_pause_count");
}

}  // namespace qoz::game
