#include "Level/CMatchController.h"

#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CNetAdapter.h"
#include "Level/CPickUpsMgr.h"
#include "Level/CSpawnResolver.h"
#include "Level/LevelMessages.h"
#include "Level/MatchControllerInternal.h"
#include "Level/MatchMessageCodecs.h"
#include "Level/PickUpMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "qot/debug/assert.h"
#include "qot/dtl/TypeId.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

constexpr u32 kOwnerMask = kEntityOwnerMask;
constexpr u32 kFirstPlayerEntityId = 0x10000000u;
using namespace match;
constexpr s32 kLocalPlayerEntity = -2;

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}
template <class T>
void Destroy(T* object) {
  if (object) cfg::DestroyObject(0, object);
}

bool gRefusedReported = false;

void ReportOnce(bool& reported, const char* what) {
  if (reported) return;
  reported = true;
  QOZ_ASSERT_MSG(false, "%s", what);
}

// A player's entity id: its slot plus one in the top four bits, nothing below.
bool IsPlayerEntityId(s32 id) { return id != -1 && (u32(id) & ~kOwnerMask) == 0 && (u32(id) & kOwnerMask) != 0; }

u16 FactionOf(const CStatsTable* stats) { return u16(stats->GetStatInt(STAT_FACTION, 0, 1)); }

}  // namespace

CMatchController::CMatchController() = default;

CMatchController::~CMatchController() {
  // The adapter is the program's: it may have gone first at shutdown.
  if (CNetAdapter* adapter = mNetAdapter ? CSingleton<CNetAdapter>::Get() : nullptr)
    adapter->GetInputChannel().RemoveAllCallbacks(this);
  if (mLevel) mLevel->GetLevelChannel()->RemoveAllCallbacks(this);
  if (CEntity* own = mLocalPlayer ? mLocalPlayer->mEntity.Get() : nullptr) own->mChannel.RemoveAllCallbacks(this);
  Destroy(mLevelEntities);
  mLevelEntities = nullptr;
  Destroy(mPickUps);
  mPickUps = nullptr;
  ReleasePlayers();
  Destroy(mSpawnResolver);
  mSpawnResolver = nullptr;
  for (auto& entry : mPlayerTags) Destroy(entry.second);
  mPlayerTags.clear();
  mCreationTags.Clear();
  mProjectiles.clear();
  mMigrationStatuses.clear();
  while (!mProfiles.empty()) DropProfile(mProfiles.begin()->first);
}

void CMatchController::ReleasePlayers() {
  for (auto& entry : mPlayers.mPlayers) Destroy(entry.second);
  mPlayers.mPlayers.clear();
  mPlayers.mPending.clear();
  mLocalPlayer = nullptr;
}

bool CMatchController::Init(CLevel* level) {
  mLevel = level;
  mNetAdapter = level ? CNetAdapter::Get() : nullptr;
  if (!mLevel || !mNetAdapter) return false;
  CChannel* lvl = mLevel->GetLevelChannel();
  CChannel* net = &mNetAdapter->GetInputChannel();

  lvl->RegisterCallback<TMsgLevelStatusChanged>(this, &CMatchController::OnLevelStatusChanged);
  lvl->RegisterCallback<TMsgShootResult>(this, &CMatchController::OnShootResult);
  lvl->RegisterCallback<TMsgDamageDone>(this, &CMatchController::OnDamageDone);
  lvl->RegisterCallback<TMsgRespawnPlayer>(this, &CMatchController::OnRespawnPlayer);
  lvl->RegisterCallback<TMsgCreatePlayer>(this, &CMatchController::OnCreatePlayer);
  lvl->RegisterCallback<TMsgEntityCreated>(this, &CMatchController::OnEntityCreated);
  lvl->RegisterCallback<TMsgDestroyEntity>(this, &CMatchController::OnDestroyEntity);
  lvl->RegisterCallback<TMsgResupplyRequest>(this, &CMatchController::OnResupplyRequest);
  lvl->RegisterCallback<TMsgResupplyResponse>(this, &CMatchController::OnResupplyResponse);
  lvl->RegisterCallback<TMsgRegisterNetworkProfile>(this, &CMatchController::OnRegisterNetworkProfile);
  lvl->RegisterCallback<TMsgExplosion>(this, &CMatchController::OnExplosion);
  lvl->RegisterCallback<TMsgSendNetworkProfile>(this, &CMatchController::OnSendNetworkProfile);
  lvl->RegisterCallback<TMsgQueryEntityFaction>(this, &CMatchController::OnQueryEntityFaction);
  lvl->RegisterCallback<TMsgFillPlayerStatusOnMigration>(this, &CMatchController::OnFillPlayerStatusOnMigration);
  lvl->RegisterCallback<TMsgEntityExposed>(this, &CMatchController::OnEntityExposed);
  lvl->RegisterCallback<TMsgRegisterPlayerTags>(this, &CMatchController::OnRegisterPlayerTags);
  lvl->RegisterCallback<TMsgProjectileStatus>(this, &CMatchController::OnProjectileStatus);
  lvl->RegisterCallback<TMsgReceiveDamage>(this, &CMatchController::OnReceiveDamage);
  lvl->RegisterCallback<TMsgKillEmAll>(this, &CMatchController::OnKillEmAll);
  lvl->RegisterCallback<TMsgQueryFactionAllegiance>(this, &CMatchController::OnQueryFactionAllegiance);
  lvl->RegisterCallback<TMsgQueryEntityType>(this, &CMatchController::OnQueryEntityType);
  lvl->RegisterCallback<TMsgActionNotification>(this, &CMatchController::OnActionNotification);
  lvl->RegisterCallback<TMsgQueryMatchPlayers>(this, &CMatchController::OnQueryMatchPlayers);
  lvl->RegisterCallback<TMsgRequestPickUpResponse>(this, &CMatchController::OnRequestPickUpResponse);
  lvl->RegisterCallback<TMsgEndMatch>(this, &CMatchController::OnEndMatch);
  lvl->RegisterCallback<TMsgQueryPlayerId>(this, &CMatchController::OnQueryPlayerId);
  lvl->RegisterCallback<TMsgQueryLocalPlayer>(this, &CMatchController::OnQueryLocalPlayer);

  net->RegisterCallback<TMsgLevelStatusChanged>(this, &CMatchController::OnLevelStatusChanged);
  net->RegisterCallback<TMsgCreatePlayer>(this, &CMatchController::OnCreatePlayer);
  net->RegisterCallback<TMsgPlayerLost>(this, &CMatchController::OnPlayerLost);
  net->RegisterCallback<TMsgShootResult>(this, &CMatchController::OnShootResult);
  net->RegisterCallback<TMsgDamageDone>(this, &CMatchController::OnDamageDone);
  net->RegisterCallback<TMsgRespawnPlayer>(this, &CMatchController::OnRespawnPlayer);
  net->RegisterCallback<TMsgReload>(this, &CMatchController::OnReload);
  net->RegisterCallback<TMsgEntityCrouchChanged>(this, &CMatchController::OnEntityCrouchChanged);
  net->RegisterCallback<TMsgSwapWeapon>(this, &CMatchController::OnSwapWeapon);
  net->RegisterCallback<TMsgResupplyRequest>(this, &CMatchController::OnResupplyRequest);
  net->RegisterCallback<TMsgResupplyResponse>(this, &CMatchController::OnResupplyResponse);
  net->RegisterCallback<TMsgRegisterNetworkProfile>(this, &CMatchController::OnRegisterNetworkProfile);
  net->RegisterCallback<TMsgExplosion>(this, &CMatchController::OnExplosion);
  net->RegisterCallback<TMsgSyncEntitiesId>(this, &CMatchController::OnSyncEntitiesId);
  net->RegisterCallback<TMsgPlayerStatusOnMigration>(this, &CMatchController::OnPlayerStatusOnMigration);
  net->RegisterCallback<TMsgEntityExposed>(this, &CMatchController::OnEntityExposed);
  net->RegisterCallback<TMsgRestoreHealth>(this, &CMatchController::OnRestoreHealth);
  net->RegisterCallback<TMsgLevelLoadedProcessed>(this, &CMatchController::OnLevelLoadedProcessed);
  net->RegisterCallback<TMsgProjectileStatus>(this, &CMatchController::OnProjectileStatus);
  net->RegisterCallback<TMsgReceiveDamage>(this, &CMatchController::OnReceiveDamage);
  net->RegisterCallback<TMsgProjectileAttach>(this, &CMatchController::OnProjectileAttach);
  net->RegisterCallback<TMsgKillEmAll>(this, &CMatchController::OnKillEmAll);
  net->RegisterCallback<TMsgNetworkActionEvent>(this, &CMatchController::OnNetworkActionEvent);

  mSpawnResolver = Create<CSpawnResolver>(lvl);
  mPickUps = Create<CPickUpsMgr>();
  if (!mPickUps || !mPickUps->Init(lvl)) {
    Destroy(mPickUps);
    mPickUps = nullptr;
    return false;
  }
  mLevelEntities = Create<CLevelEntities>();
  if (mLevelEntities) mLevelEntities->Init(lvl, mNetAdapter);
  mCommands.Register();
  return true;
}

// ---- look-ups ----

bool CMatchController::FromNetwork(const CChannel* channel) const {
  return mNetAdapter && channel == &mNetAdapter->GetInputChannel();
}

CChannel* CMatchController::LevelChannel() const { return mLevel ? mLevel->GetLevelChannel() : nullptr; }

CEntity* CMatchController::FindEntity(s32 id) const {
  const CEntityMgr* manager = mLevel ? mLevel->GetEntityMgr() : nullptr;
  return manager && id != -1 ? manager->FindEntity(id) : nullptr;
}

bool CMatchController::IsLocalPlayerId(const qotNetInt64& id) const {
  return mNetAdapter && id == mNetAdapter->GetLocalPlayerId();
}

CMatchController::TPlayer* CMatchController::FindPlayer(const qotNetInt64& id) const {
  TPlayer* const* player = mPlayers.mPlayers.get(id);
  return player ? *player : nullptr;
}

CMatchController::TPlayer* CMatchController::GetLocalPlayer() {
  if (!mLocalPlayer && mNetAdapter) mLocalPlayer = FindPlayer(mNetAdapter->GetLocalPlayerId());
  return mLocalPlayer;
}

CMatchController::TPlayer* CMatchController::FindOwner(s32 entityId) const {
  const u32 owner = u32(entityId) & kOwnerMask;
  if (!owner) return nullptr;
  for (const auto& entry : mPlayers.mPlayers) {
    const CEntity* entity = entry.second->mEntity.Get();
    if (entity && u32(entity->mId) == owner) return entry.second;
  }
  return nullptr;
}

u16 CMatchController::QueryPlayerFaction(const qotNetInt64& id) const {
  TMsgQueryPlayerFaction query;
  query.mPlayerId = id;
  if (CChannel* level = LevelChannel()) level->SendMessage(query);
  return query.mFaction;
}

// ---- the life cycle ----

void CMatchController::StartRunning() {
  // The end of a match is final: a peer joining or hearing its level processed afterwards does not
  // start it again.
  if (mMatchState == kMatchEnded) return;
  mMatchState = kMatchRunning;
  if (CChannel* level = LevelChannel())
    level->DelayMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr}, 0);
}

void CMatchController::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg, CChannel* channel) {
  const bool fromNetwork = FromNetwork(channel);
  if (msg->mStatus == kLevelInitialised) {
    // Another peer's level says nothing of this one's match: its word never takes a match back.
    if (!fromNetwork || mMatchState == kMatchNotStarted) mMatchState = kMatchLevelInitialised;
    return;
  }
  if (msg->mStatus != kLevelReady || !mNetAdapter) return;
  if (!fromNetwork) {
    if (mSpawnResolver && mNetAdapter->IsHost()) mSpawnResolver->CollectSpawnPoints(CPositionDesc());
    mMatchState = kMatchLevelReady;
    SendLocalProfile();
    SendTo(CNetAdapter::HostAddress(), *msg);
    return;
  }
  // Peers report ready to the host, which alone joins players; a client told so directly does nothing.
  if (!mNetAdapter->IsHost()) return;
  const qotNetInt64 id = msg->mNetId;
  if (mMatchState < 1) {
    // Bounded by the match's size: a session holds no more peers than a match holds players.
    for (const qotNetInt64& pending : mPlayers.mPending)
      if (pending == id) return;
    if (mPlayers.mPending.size() < kMaxMatchPlayers) mPlayers.mPending.push_back(id);
    return;
  }
  // A peer's level is ready once: said again by a player in the match, it would re-create that
  // player's entity at full life wherever and whenever the peer liked.
  if (FindPlayer(id)) return;
  AddPlayer(id);
  dtl::vector<qotNetInt64> pending;
  pending.swap(mPlayers.mPending);
  for (const qotNetInt64& peer : pending) {
    SendProfileToOthers(peer, nullptr);
    AddPlayer(peer);
  }
  if (mMatchState != kMatchRunning) StartRunning();
}

void CMatchController::OnLevelLoadedProcessed(const TMsgLevelLoadedProcessed* msg) {
  if (IsLocalPlayerId(msg->mPlayerId)) StartRunning();
}

void CMatchController::OnEndMatch(const TMsgEndMatch*) { mMatchState = kMatchEnded; }

void CMatchController::OnSyncEntitiesId(const TMsgSyncEntitiesId* msg) {
  if (CChannel* level = LevelChannel()) level->SendMessage(*msg);
}

void CMatchController::OnEntityCreated(const TMsgEntityCreated* msg) {
  if (!msg->mEntity || !mNetAdapter) return;
  const WeakPtr<CEntity> entity(msg->mEntity);
  TrackProjectile(msg->mEntity);
  if (!entity.Get()) return;
  PostActionEvent(msg->mEntity, mNetAdapter->IsHost() ? kEventEntityCreatedServer : kEventEntityCreatedClient);
}

// ---- players ----

bool CMatchController::AddPlayer(const qotNetInt64& id) {
  if (!mLevel || !mNetAdapter || !id.IsValid()) return false;
  // The adapter keeps no slots for the session's players: the first entity id no player and no
  // entity of the level uses.
  // A player already in the match keeps its own.
  s32 entityId = -1;
  if (const TPlayer* known = FindPlayer(id)) entityId = known->mEntityId;
  for (u32 slot = 1; entityId == -1 && slot <= kMaxMatchPlayers; ++slot) {
    const s32 candidate = s32(slot * kFirstPlayerEntityId);
    // A player lost without its entities left its entity behind under that id.
    bool used = FindEntity(candidate) != nullptr;
    for (const auto& entry : mPlayers.mPlayers) {
      const CEntity* entity = entry.second->mEntity.Get();
      if ((entity && entity->mId == candidate) || entry.second->mEntityId == candidate) used = true;
    }
    if (!used) entityId = candidate;
  }
  if (entityId == -1) {
    ReportOnce(gRefusedReported, "match: a player beyond the 15 a match holds was refused");
    return false;
  }
  // A player coming back after a change of host takes up where its status left it.
  const TMsgPlayerStatusOnMigration* stored = FindMigrationStatus(id);
  TMsgPlayerStatusOnMigration status;
  if (stored) status = *stored;
  CPositionDesc position;
  float life = -1.0f;
  bool placed = false;
  if (stored && (status.mPresence & TMsgPlayerStatusOnMigration::kBlock)) {
    // The length is the peer's word: never past the block. A place cut short or not finite is no
    // place: the player would stand at the origin, or nowhere, so it gets a spawn point instead.
    const u32 length = status.mBlockSize < TMsgPlayerStatusOnMigration::kBlockSize ? status.mBlockSize
                                                                                   : TMsgPlayerStatusOnMigration::kBlockSize;
    CPositionDesc read;
    const GVec3<float>& at = read.mPosition;
    placed = CPositionDesc::Unpack(read, status.mBlock, length) == CPositionDesc::kPackedSize &&
             __builtin_isfinite(at.x) && __builtin_isfinite(at.y) && __builtin_isfinite(at.z);
    if (placed) position = read;
  }
  if (!placed) ChooseSpawnPosition(id, &position);
  if (stored && (status.mPresence & TMsgPlayerStatusOnMigration::kValue)) {
    float stored_life = 0.0f;
    __builtin_memcpy(&stored_life, &status.mValue, sizeof stored_life);
    // Not finite is no life at all: the description's own is used.
    if (__builtin_isfinite(stored_life)) life = stored_life;
  }
  if (!CreatePlayer(id, entityId, position, true, 0, life, false)) return false;
  CatchUp(id);

  TMsgLevelLoadedProcessed processed;
  processed.mPlayerId = id;
  processed.mData = stored ? &status : nullptr;
  if (CChannel* level = LevelChannel()) level->SendMessage(processed);
  processed.mData = nullptr;
  if (!IsLocalPlayerId(id)) SendTo(id, processed);
  if (stored) mMigrationStatuses.erase(id);
  return true;
}

// Everything a joining peer needs about the match so far, sent to that peer alone.
void CMatchController::CatchUp(const qotNetInt64& id) {
  dtl::vector<qotNetInt64> others;
  for (const auto& entry : mPlayers.mPlayers)
    if (entry.first != id) others.push_back(entry.first);
  for (const qotNetInt64& other : others) {
    const TPlayer* player = FindPlayer(other);
    if (!player) continue;
    if (const CPlayerProfile* profile = FindProfile(other)) SendTo(id, TMsgRegisterNetworkProfile{profile, other});
    CEntity* entity = player->mEntity.Get();
    TMsgCreatePlayer create;
    create.mPlayerId = other;
    create.mEntityId = entity ? u32(entity->mId) : 0xFFFFFFFFu;
    create.mFlag = player->mFlags;
    create.mInitialLife = -1.0f;
    if (const CMotor* motor = entity ? entity->GetComponent<CMotor>() : nullptr) create.mPlacement = motor->GetPosition();
    SendTo(id, create);
    if (const CInventory* inventory = entity ? entity->GetComponent<CInventory>() : nullptr) {
      const s32 item = inventory->GetItemInSlot(CInventory::TName("weapon"), true);
      SendTo(id, TMsgSwapWeapon{0, 1, entity->mId, item, item});
    }
  }
  if (mLevel) {
    CProjectileStatusList projectiles(-1);
    mLevel->GetEntitiesChannel()->SendMessage(TMsgFillActiveProjectileStatus{&projectiles});
    for (u32 i = 0; i < projectiles.GetCount(); ++i) {
      const TMsgProjectileStatus& status = projectiles.Get(i);
      if (status.mEntityId != -1 && status.mDescIndex != -1) SendTo(id, status);
    }
  }
  dtl::vector<TMsgCreatePickUpResponse> pickUps;
  if (CChannel* level = LevelChannel()) level->SendMessage(TMsgFillActivePickUps{&pickUps});
  for (const TMsgCreatePickUpResponse& record : pickUps) SendTo(id, record);
  if (mLevelEntities) {
    dtl::vector<u32> destroyed;
    mLevelEntities->CollectDestroyed(&destroyed);
    for (u32 gone : destroyed) SendTo(id, TMsgDestroyEntity{s32(gone), ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  }
}

bool CMatchController::CreatePlayer(const qotNetInt64& id, s32 entityId, const CPositionDesc& position, bool announce,
                                    u8 flags, float life, bool announceOption) {
  CChannel* level = LevelChannel();
  if (!level || !mNetAdapter || !id.IsValid()) return false;
  TPlayer* player = FindPlayer(id);
  if (player) {
    if (CEntity* old = player->mEntity.Get()) {
      const TMsgDestroyEntity destroy{old->mId, old->GetType()};
      player->mEntity = nullptr;
      level->SendMessage(destroy);
    }
  } else {
    if (mPlayers.mPlayers.size() >= kMaxMatchPlayers) {
      ReportOnce(gRefusedReported, "match: a player beyond the 15 a match holds was refused");
      return false;
    }
    player = Create<TPlayer>();
    if (!player) return false;
    player->mId = id;
    mPlayers.mPlayers.insert(id, player);
  }
  player->mEntityId = entityId;
  const bool isLocal = IsLocalPlayerId(id);

  mCreationTags.Clear();
  if (CTagList* const* tags = mPlayerTags.get(id)) (*tags)->CopyTo(&mCreationTags);
  mCreationTags.Add(CTagList::TTag(isLocal ? "local" : "remote"));
  if (isLocal) {
    const CGameParams* params = CGameParams::Get();
    if (params && params->IsLocalPlayerAi()) mCreationTags.Add(CTagList::TTag("ai_player"));
  }

  // The adapter takes an entity's messages from the peer owning its top four bits.
  mNetAdapter->SetEntityOwner(u32(entityId), id);
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  __builtin_strcpy(create.mDescName, "player");
  create.mEntityId = entityId;
  create.mPlacement = position;
  create.mOwnerNetId = id;
  create.mProfileFlag = true;
  create.mTags = &mCreationTags;
  level->SendMessage(create);

  // Handlers of the creation may have let the player go.
  player = FindPlayer(id);
  CEntity* entity = FindEntity(entityId);
  if (!player) return false;
  player->mEntity = entity;
  if (!entity) return false;

  u16 faction = QueryPlayerFaction(id);
  if (faction == kUnknownFaction) faction = entity->GetType() == ENTITY_TYPE_PLAYER ? 0 : 1;
  if (CStatsTable* stats = entity->GetComponent<CStatsTable>()) {
    stats->DefineStat(STAT_FACTION, float(faction), 1.0f, 0);
    if (life > 0.0f) stats->DefineStat(STAT_LIFE, life, 1.0f, 0);
  }
  // The local player's reloads, crouching, swaps and healing go to the others.
  if (isLocal) RegisterLocalEntityHandlers(entity);

  const WeakPtr<CEntity> live(entity);
  if (announce) {
    TMsgCreatePlayer message;
    message.mPlayerId = id;
    message.mEntityId = u32(entityId);
    message.mFlag = 0;
    message.mInitialLife = life;
    message.mPlacement = position;
    u8* scratch = mNetAdapter->GetScratch();
    const u32 size = EncodeCreatePlayer(scratch, CNetAdapter::kScratchSize, &message);
    mNetAdapter->Broadcast(dtl::TypeId<TMsgCreatePlayer>::Id(), scratch, size, true,
                           announceOption ? kSendToAllOption : 0);
  }
  level->SendMessage(TMsgPlayerCreated{id, live.Get(), u8(isLocal ? 1 : 0)});

  if (TPlayer* again = FindPlayer(id)) again->mFlags = flags;
  if (flags & 1) PostActionEvent(live.Get(), kEventCrouched);
  PostActionEvent(live.Get(), kEventPlayerReady);
  return live.Get() != nullptr;
}

bool CMatchController::ChooseSpawnPosition(const qotNetInt64& id, CPositionDesc* out) {
  if (!out || !mSpawnResolver) return false;
  u16 faction = QueryPlayerFaction(id);
  if (faction == kUnknownFaction) faction = 0;
  dtl::vector<CEntity*> others;
  for (const auto& entry : mPlayers.mPlayers) {
    CEntity* entity = entry.second->mEntity.Get();
    if (entry.first != id && entity && entity->GetStat(STAT_LIFE, 0.0f) > 0.0f) others.push_back(entity);
  }
  return mSpawnResolver->GetSpawnPosition(faction, others, out) == 1;
}

void CMatchController::OnCreatePlayer(const TMsgCreatePlayer* msg, CChannel* channel) {
  if (IsLocalPlayerId(msg->mPlayerId) && mMatchState == kMatchLevelReady) mMatchState = kMatchLocalPlayerAnnounced;
  else if (mMatchState < kMatchLocalPlayerAnnounced) return;
  // A player's entity id names its slot and nothing else; another player's slot is not given away.
  const s32 entityId = s32(msg->mEntityId);
  if (!IsPlayerEntityId(entityId)) return;
  for (const auto& entry : mPlayers.mPlayers)
    if (entry.first != msg->mPlayerId && entry.second->mEntityId == entityId) return;
  CreatePlayer(msg->mPlayerId, entityId, msg->mPlacement, !FromNetwork(channel), msg->mFlag, msg->mInitialLife, true);
}

void CMatchController::OnPlayerLost(const TMsgPlayerLost* msg) {
  // A peer gone while it waited would otherwise be joined later, taking a slot nobody frees.
  for (u32 i = 0; i < mPlayers.mPending.size(); ++i)
    if (mPlayers.mPending[i] == msg->mPlayerId) {
      mPlayers.mPending.erase(mPlayers.mPending.begin() + i);
      break;
    }
  if (TPlayer* player = FindPlayer(msg->mPlayerId)) {
    const WeakPtr<CEntity> entity(player->mEntity.Get());
    const s32 storedId = player->mEntityId;
    if (player == mLocalPlayer) mLocalPlayer = nullptr;
    mPlayers.mPlayers.erase(msg->mPlayerId);
    Destroy(player);
    if (CTagList** tags = mPlayerTags.get(msg->mPlayerId)) {
      Destroy(*tags);
      mPlayerTags.erase(msg->mPlayerId);
    }
    DropProfile(msg->mPlayerId);
    if (msg->mFlag && mLevel) {
      CProjectileStatusList projectiles(storedId);
      mLevel->GetEntitiesChannel()->SendMessage(TMsgFillActiveProjectileStatus{&projectiles});
      for (u32 i = 0; i < projectiles.GetCount(); ++i)
        mLevel->GetLevelChannel()->SendMessage(TMsgDestroyEntity{projectiles.Get(i).mEntityId, ENTITY_TYPE_PROJECTILE});
      if (CEntity* live = entity.Get()) mLevel->GetLevelChannel()->SendMessage(TMsgDestroyEntity{live->mId, live->GetType()});
    }
  }
  if (CChannel* level = LevelChannel()) level->SendMessage(*msg);
}

// ---- profiles ----

const CPlayerProfile* CMatchController::FindProfile(const qotNetInt64& id) const {
  TMsgQueryPlayerProfile query;
  query.mPlayerId = id;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(query);
  return query.mProfile;
}

void CMatchController::DropProfile(const qotNetInt64 id) {
  // The id is a copy: a key of the map itself (the destructor passes one) goes with its entry.
  CPlayerProfile** stored = mProfiles.get(id);
  if (!stored) return;
  CPlayerProfile* profile = *stored;
  mProfiles.erase(id);
  if (CChannel* application = ApplicationChannel())
    application->SendMessage(TMsgSetPlayerProfile{id, profile, 1});
  Destroy(profile);
}

void CMatchController::SendLocalProfile() {
  if (!mNetAdapter) return;
  TMsgRegisterNetworkProfile message;
  message.mPlayerId = mNetAdapter->GetLocalPlayerId();
  message.mProfile = FindProfile(message.mPlayerId);
  SendTo(message.mPlayerId, message);
  if (!mNetAdapter->IsHost()) SendTo(CNetAdapter::HostAddress(), message);
}

void CMatchController::SendProfileToOthers(const qotNetInt64& id, const TMsgRegisterNetworkProfile* msg) {
  TMsgRegisterNetworkProfile message;
  if (msg) message = *msg;
  else message = TMsgRegisterNetworkProfile{FindProfile(id), id};
  dtl::vector<qotNetInt64> targets;
  for (const auto& entry : mPlayers.mPlayers)
    if (entry.first != id && !IsLocalPlayerId(entry.first)) targets.push_back(entry.first);
  for (const qotNetInt64& target : targets) SendTo(target, message);
}

void CMatchController::OnRegisterNetworkProfile(const TMsgRegisterNetworkProfile* msg, CChannel*) {
  if (mNetAdapter && mNetAdapter->IsHost()) SendProfileToOthers(msg->mPlayerId, msg);
  // The record hands its profile over: this controller keeps it (the record is left without one).
  auto* record = const_cast<TMsgRegisterNetworkProfile*>(msg);
  CPlayerProfile* profile = const_cast<CPlayerProfile*>(record->mProfile);
  record->mProfile = nullptr;
  if (!profile) return;
  DropProfile(msg->mPlayerId);
  if (!mProfiles.insert(msg->mPlayerId, profile).second) {
    Destroy(profile);
    return;
  }
  if (CChannel* application = ApplicationChannel())
    application->SendMessage(TMsgSetPlayerProfile{msg->mPlayerId, profile, 0});
}

void CMatchController::OnSendNetworkProfile(const TMsgSendNetworkProfile*) {
  if (TPlayer* local = GetLocalPlayer()) local->mProfileResend = 1;
}

void CMatchController::OnRegisterPlayerTags(const TMsgRegisterPlayerTags* msg) {
  if (!msg->mTags) return;
  CTagList** tags = mPlayerTags.get(msg->mPlayerId);
  if (!tags) {
    CTagList* created = Create<CTagList>();
    if (!created) return;
    tags = &mPlayerTags.insert(msg->mPlayerId, created).first->second;
  }
  (*tags)->Clear();
  msg->mTags->CopyTo(*tags);
}

// ---- queries ----

void CMatchController::OnQueryLocalPlayer(const TMsgQueryLocalPlayer* msg) {
  TPlayer* local = GetLocalPlayer();
  if (!local) return;
  auto* query = const_cast<TMsgQueryLocalPlayer*>(msg);
  query->mEntity = local->mEntity.Get();
  query->mPlayerId = local->mId;
}

void CMatchController::OnQueryPlayerId(const TMsgQueryPlayerId* msg) {
  if (msg->mSelector != 0) return;
  auto* query = const_cast<TMsgQueryPlayerId*>(msg);
  query->mPlayerId = qotNetInt64();
  for (const auto& entry : mPlayers.mPlayers)
    if (entry.second->mEntityId == msg->mEntityId && msg->mEntityId != -1) {
      query->mPlayerId = entry.first;
      return;
    }
}

void CMatchController::OnQueryMatchPlayers(const TMsgQueryMatchPlayers* msg) {
  auto* query = const_cast<TMsgQueryMatchPlayers*>(msg);
  for (const auto& entry : mPlayers.mPlayers) {
    if (query->mCount >= kMaxMatchPlayers) return;
    query->mPlayers[query->mCount++] = entry.first;
  }
}

void CMatchController::OnQueryEntityType(const TMsgQueryEntityType* msg) {
  if (const CEntity* entity = FindEntity(msg->mEntityId)) const_cast<TMsgQueryEntityType*>(msg)->mAnswer = entity->GetType();
}

// ---- shots, damage, kills and factions ----

void CMatchController::OnShootResult(const TMsgShootResult* msg, CChannel* channel) {
  CChannel* level = LevelChannel();
  if (mMatchState != kMatchRunning || !level) return;
  const CEntity* firer = FindEntity(msg->mFirerId);
  if (!firer) return;
  // A remote player's shots count on its own peer, whose result comes over the network.
  if (firer->GetType() == ENTITY_TYPE_NETWORK_PLAYER && !FromNetwork(channel)) return;
  if (CEntity* victim = FindEntity(msg->mTargetId)) {
    TMsgReceiveDamage damage;
    damage.mAttackerId = msg->mFirerId;
    damage.mVictimId = victim->mId;
    damage.mPoint = msg->mOrigin;
    damage.mDamage = msg->mDamage;
    damage.mWeaponIndex = msg->mWeaponIndex;
    damage.mHitPart = msg->mHitPart;
    damage.mFlag = false;
    const WeakPtr<CEntity> live(victim);
    victim->mChannel.SendMessage(damage);
    if (CEntity* still = live.Get()) still->mChannel.SendMessage(*msg);
    return;
  }
  level->SendMessage(TMsgLevelImpact{msg->mPoint, msg->mNormal, msg->mHitState, msg->mWeaponIndex});
}

void CMatchController::OnReceiveDamage(const TMsgReceiveDamage* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning) return;
  if (!FromNetwork(channel)) {
    const TPlayer* local = GetLocalPlayer();
    const CEntity* own = local ? local->mEntity.Get() : nullptr;
    if (own && u32(own->mId) == (u32(msg->mAttackerId) & kOwnerMask)) SendToAll(*msg, kSendToAllOption);
  }
  if (CEntity* victim = FindEntity(msg->mVictimId)) victim->mChannel.SendMessage(*msg);
}

void CMatchController::OnDamageDone(const TMsgDamageDone* msg, CChannel* channel) {
  CChannel* level = LevelChannel();
  if (mMatchState != kMatchRunning || !level) return;
  if (FromNetwork(channel)) {
    level->SendMessage(*msg);
    return;
  }
  if (msg->mLife > 0.0f) return;
  TPlayer* victim = nullptr;
  for (const auto& entry : mPlayers.mPlayers) {
    const CEntity* entity = entry.second->mEntity.Get();
    if (entity && entity->mId == msg->mVictimId) victim = entry.second;
  }
  if (!victim) return;
  const TPlayer* attacker = FindOwner(s32(msg->mAttackerId));
  const CEntity* victimEntity = victim->mEntity.Get();
  const TPlayer* local = GetLocalPlayer();

  TMsgPlayerKilled killed;
  if (attacker) killed.mKillerNetId = attacker->mId;
  killed.mVictimNetId = victim->mId;
  killed.mKillerEntityId = s32(msg->mAttackerId);
  killed.mVictimEntityId = msg->mVictimId;
  killed.mSourceIndex = msg->mSourceIndex;
  killed.mBodyPart = msg->mExtra;
  if (const CMotor* motor = victimEntity->GetComponent<CMotor>()) killed.mVictimPlacement = motor->GetPosition();
  if (const CInventory* inventory = victimEntity->GetComponent<CInventory>())
    killed.mWeaponItem = inventory->GetItemInSlot(CInventory::TName("weapon"), true);
  if (attacker && attacker == local) killed.mFlags |= TMsgPlayerKilled::kKillerIsLocal;
  if (victim == local) killed.mFlags |= TMsgPlayerKilled::kVictimIsLocal;
  level->DelayMessage(killed, 0);
}

void CMatchController::OnExplosion(const TMsgExplosion* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning || !mLevel) return;
  CChannel* entities = mLevel->GetEntitiesChannel();
  if (FromNetwork(channel)) {
    entities->SendMessage(*msg);
    return;
  }
  if (msg->mEntityId == -1) return;
  const TPlayer* owner = FindOwner(msg->mEntityId);
  const CEntity* embodied = owner ? owner->mEntity.Get() : nullptr;
  const s32 type = embodied ? embodied->GetType() : -1;
  if (type == ENTITY_TYPE_PLAYER || type == ENTITY_TYPE_ENEMY) {
    SendToAll(*msg, kSendToAllOption);
    entities->SendMessage(*msg);
  } else if ((u32(msg->mEntityId) & kOwnerMask) == 0) {
    entities->SendMessage(*msg);
  }
}

void CMatchController::OnKillEmAll(const TMsgKillEmAll* msg, CChannel* channel) {
  if (!FromNetwork(channel)) SendToAll(*msg, kSendToAllOption);
  const TPlayer* local = GetLocalPlayer();
  if (CEntity* entity = local ? local->mEntity.Get() : nullptr) PostActionEvent(entity, kEventSuicide);
}

u16 CMatchController::EntityFaction(s32 entityId) const {
  if (entityId == -1) return kUnknownFaction;
  if (entityId != kLocalPlayerEntity) {
    const CEntity* entity = FindEntity(entityId);
    const CStatsTable* stats = entity ? entity->GetComponent<CStatsTable>() : nullptr;
    if (stats && stats->HasStat(STAT_FACTION)) return FactionOf(stats);
  }
  const TPlayer* player = nullptr;
  if (entityId == kLocalPlayerEntity) {
    player = const_cast<CMatchController*>(this)->GetLocalPlayer();
  } else {
    for (const auto& entry : mPlayers.mPlayers)
      if (entry.second->mEntityId != -1 && u32(entry.second->mEntityId) == (u32(entityId) & kOwnerMask)) {
        player = entry.second;
        break;
      }
  }
  if (!player) return kUnknownFaction;
  if (const CEntity* live = player->mEntity.Get()) {
    const CStatsTable* stats = live->GetComponent<CStatsTable>();
    if (stats && stats->HasStat(STAT_FACTION)) return FactionOf(stats);
  }
  return QueryPlayerFaction(player->mId);
}

void CMatchController::OnQueryEntityFaction(const TMsgQueryEntityFaction* msg) {
  const u16 faction = EntityFaction(msg->mEntityId);
  if (faction != kUnknownFaction) const_cast<TMsgQueryEntityFaction*>(msg)->mFaction = faction;
}

void CMatchController::OnQueryFactionAllegiance(const TMsgQueryFactionAllegiance* msg) {
  const TPlayer* local = GetLocalPlayer();
  const s32 localId = local ? local->mEntityId : -1;
  s32 first = msg->mEntityId, second = msg->mOtherId;
  if (first == kLocalPlayerEntity) first = localId;
  if (second == kLocalPlayerEntity) {
    if (!local) return;
    second = localId;
  }
  if (first == -1 || second == -1) return;
  const u16 a = EntityFaction(first), b = EntityFaction(second);
  if (a == kUnknownFaction || b == kUnknownFaction) return;
  const_cast<TMsgQueryFactionAllegiance*>(msg)->mAnswer = a != b ? 1 : 0;
}

}  // namespace qoz::game
