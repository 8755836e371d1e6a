#pragma once
// The level component that turns a loaded level into a match: it keeps the players (local, remote
// and bots) and the entity embodying each, hands out their entity ids, walks the match through its
// states, catches joining peers up, answers the queries about players, and decides under host
// authority what a shot, a damage report, an explosion or a kill does on this peer.
//
// It listens on "Level" and on the network adapter's "NetInputChannel"; a handler serving both
// tells a message from another peer (or one this peer addressed to itself through the adapter) by
// the channel it arrived on. The adapter has already refused what the sender had no right to say.
//
// Match states: -1 not started, 0 level initialised, 2 level ready, 3 local player announced,
// 4 running, 5 ended.
#include "Entities/CPositionDesc.h"
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "Entities/ComponentMessages.h"  // TMsgProjectileStatus
#include "Level/CMatchCommands.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessages.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CLevel;
class CNetAdapter;
class CPickUpsMgr;
class CSpawnResolver;
struct TMsgActionEvent;
struct TMsgActionNotification;
struct TMsgDamageDone;
struct TMsgDestroyEntity;
struct TMsgFillLevelCacheData;
struct TMsgProjectileAttach;
struct TMsgProjectileStatus;
struct TMsgReload;
struct TMsgRestoreLevelCacheData;
struct TMsgSwapWeapon;
struct TMsgEndMatch;
struct TMsgEntityCreated;
struct TMsgLevelStatusChanged;
struct TMsgQueryEntityType;
struct TMsgQueryFactionAllegiance;
struct TMsgReceiveDamage;
struct TMsgShootResult;
struct TMsgSyncEntitiesId;

class CMatchController : public CWeakRefTarget {
 public:
  enum EMatchState : s32 {
    kMatchNotStarted = -1,
    kMatchLevelInitialised = 0,
    kMatchLevelReady = 2,
    kMatchLocalPlayerAnnounced = 3,
    kMatchRunning = 4,
    kMatchEnded = 5,
  };

  struct TPlayer {
    WeakPtr<CEntity> mEntity;
    qotNetInt64 mId;
    s32 mEntityId = -1;
    u8 mFlags = 0;  // bit 0 crouched
    u8 mProfileResend = 0;
  };
  struct TPlayersList {
    dtl::map<qotNetInt64, TPlayer*> mPlayers;
    dtl::vector<qotNetInt64> mPending;
  };
  // A projectile of the local player's in flight: its last status here and the one last sent.
  struct TProjectile {
    TMsgProjectileStatus mLast;
    TMsgProjectileStatus mSent;
    s32 mUpdates = -1;  // since the last send; -1 before the first
  };

  // The level's own entities (ids below 0x10000000): which were destroyed, kept in the level cache
  // across a rebuild of the match and replayed to peers joining late.
  class CLevelEntities : public CWeakRefTarget {
   public:
    CLevelEntities() = default;
    virtual ~CLevelEntities();
    CLevelEntities(const CLevelEntities&) = delete;
    CLevelEntities& operator=(const CLevelEntities&) = delete;

    void Init(CChannel* level, CNetAdapter* adapter);
    void OnEntityCreated(const TMsgEntityCreated* msg);
    void OnFillLevelCacheData(const TMsgFillLevelCacheData* msg);
    void OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg);
    void OnEntityDestroy(const TMsgDestroyEntity* msg);
    // Every tracked id whose entity is gone, in id order.
    void CollectDestroyed(dtl::vector<u32>* out) const;
    u32 GetTrackedCount() const { return mTracked.size(); }

   private:
    dtl::map<u32, WeakPtr<CEntity> > mTracked;
    CChannel* mLevel = nullptr;
    CNetAdapter* mNetAdapter = nullptr;
  };

  CMatchController();
  ~CMatchController();
  CMatchController(const CMatchController&) = delete;
  CMatchController& operator=(const CMatchController&) = delete;

  // False without a level or a network adapter, or when the pick-ups manager does not start.
  bool Init(CLevel* level);

  s32 GetMatchState() const { return mMatchState; }
  CLevel* GetLevel() const { return mLevel; }
  const dtl::map<qotNetInt64, TPlayer*>& GetPlayers() const { return mPlayers.mPlayers; }
  u32 GetPlayerCount() const { return mPlayers.mPlayers.size(); }
  TPlayer* FindPlayer(const qotNetInt64& id) const;
  // The player whose live entity has the id's top four bits; null for the level's own entities.
  TPlayer* FindOwner(s32 entityId) const;
  TPlayer* GetLocalPlayer();
  CSpawnResolver* GetSpawnResolver() const { return mSpawnResolver; }
  CPickUpsMgr* GetPickUpsMgr() const { return mPickUps; }

  // Joins a peer's player to the match (host); false when the match has no room for it.
  bool AddPlayer(const qotNetInt64& id);
  // Creates (or re-creates) the player's entity; false when it was refused or not created.
  bool CreatePlayer(const qotNetInt64& id, s32 entityId, const CPositionDesc& position, bool announce, u8 flags,
                    float life, bool announceOption);
  bool ChooseSpawnPosition(const qotNetInt64& id, CPositionDesc* out);

  // ---- players and the life cycle ----
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg, CChannel* channel);
  void OnCreatePlayer(const TMsgCreatePlayer* msg, CChannel* channel);
  void OnPlayerLost(const TMsgPlayerLost* msg);
  void OnLevelLoadedProcessed(const TMsgLevelLoadedProcessed* msg);
  void OnRegisterNetworkProfile(const TMsgRegisterNetworkProfile* msg, CChannel* channel);
  void OnSendNetworkProfile(const TMsgSendNetworkProfile* msg);
  void OnRegisterPlayerTags(const TMsgRegisterPlayerTags* msg);
  void OnSyncEntitiesId(const TMsgSyncEntitiesId* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnQueryLocalPlayer(const TMsgQueryLocalPlayer* msg);
  void OnQueryPlayerId(const TMsgQueryPlayerId* msg);
  void OnQueryMatchPlayers(const TMsgQueryMatchPlayers* msg);
  void OnQueryEntityType(const TMsgQueryEntityType* msg);

  // ---- shots, damage, kills and factions ----
  void OnShootResult(const TMsgShootResult* msg, CChannel* channel);
  void OnReceiveDamage(const TMsgReceiveDamage* msg, CChannel* channel);
  void OnDamageDone(const TMsgDamageDone* msg, CChannel* channel);
  void OnExplosion(const TMsgExplosion* msg, CChannel* channel);
  void OnKillEmAll(const TMsgKillEmAll* msg, CChannel* channel);
  void OnQueryEntityFaction(const TMsgQueryEntityFaction* msg);
  void OnQueryFactionAllegiance(const TMsgQueryFactionAllegiance* msg);

  // ---- respawn, resupply and replicated player actions ----
  void OnRespawnPlayer(const TMsgRespawnPlayer* msg, CChannel* channel);
  void OnResupplyRequest(const TMsgResupplyRequest* msg, CChannel* channel);
  void OnResupplyResponse(const TMsgResupplyResponse* msg, CChannel* channel);
  void OnRequestPickUpResponse(const TMsgRequestPickUpResponse* msg);
  void OnReload(const TMsgReload* msg, CChannel* channel);
  void OnEntityCrouchChanged(const TMsgEntityCrouchChanged* msg, CChannel* channel);
  void OnSwapWeapon(const TMsgSwapWeapon* msg, CChannel* channel);
  void OnRestoreHealth(const TMsgRestoreHealth* msg, CChannel* channel);
  void OnEntityExposed(const TMsgEntityExposed* msg, CChannel* channel);
  void OnActionNotification(const TMsgActionNotification* msg);
  void OnNetworkActionEvent(const TMsgNetworkActionEvent* msg, CChannel* channel);

  // ---- level entities and host migration state ----
  void OnFillPlayerStatusOnMigration(const TMsgFillPlayerStatusOnMigration* msg);
  void OnPlayerStatusOnMigration(const TMsgPlayerStatusOnMigration* msg, CChannel* channel);
  const TMsgPlayerStatusOnMigration* FindMigrationStatus(const qotNetInt64& id) const;
  CLevelEntities* GetLevelEntities() const { return mLevelEntities; }

  // ---- projectiles across peers ----
  void OnProjectileStatus(const TMsgProjectileStatus* msg, CChannel* channel);
  void OnLocalProjectileStatus(const TMsgProjectileStatus* msg);
  void OnLocalProjectileAttach(const TMsgProjectileAttach* msg);
  void OnProjectileAttach(const TMsgProjectileAttach* msg, CChannel* channel);
  void OnDestroyEntity(const TMsgDestroyEntity* msg);
  const TProjectile* FindProjectile(u32 id) const { return mProjectiles.get(id); }

 private:
  bool FromNetwork(const CChannel* channel) const;
  CChannel* LevelChannel() const;
  CEntity* FindEntity(s32 id) const;
  bool IsLocalPlayerId(const qotNetInt64& id) const;
  u16 QueryPlayerFaction(const qotNetInt64& id) const;
  u16 EntityFaction(s32 entityId) const;
  void StartRunning();
  void SendLocalProfile();
  void SendProfileToOthers(const qotNetInt64& id, const TMsgRegisterNetworkProfile* msg);
  // The profile the profiles module knows for the player (the active one for the local player).
  const CPlayerProfile* FindProfile(const qotNetInt64& id) const;
  // Forgets the stored profile of the player, in the profiles module too.
  void DropProfile(qotNetInt64 id);
  void CatchUp(const qotNetInt64& id);
  void ReleasePlayers();
  // The first player whose live entity has exactly this id.
  TPlayer* FindNamedPlayer(s32 entityId) const;
  CEntity* LocalPlayerEntity();
  // Whether the message came from the local player's own entity (the replicated actions' handlers
  // are registered there too) rather than from the network.
  bool FromLocalEntity(const CChannel* channel);
  void RegisterLocalEntityHandlers(CEntity* entity);
  void TrackProjectile(CEntity* entity);
  void SendProjectileStatus(TProjectile& entry, const TMsgProjectileStatus& status);
  void DeliverToEntity(s32 entityId, const TMsgProjectileStatus* status, const TMsgProjectileAttach* attach,
                       bool fromNetwork);
  void CreateProjectileCopy(const TMsgProjectileStatus& status);
  template <class T>
  void SendToAll(const T& message, u32 option);
  template <class T>
  void SendTo(const qotNetInt64& id, const T& message);

  CLevel* mLevel = nullptr;
  CNetAdapter* mNetAdapter = nullptr;
  CSpawnResolver* mSpawnResolver = nullptr;
  s32 mMatchState = kMatchNotStarted;
  TPlayer* mLocalPlayer = nullptr;
  TPlayersList mPlayers;
  CPickUpsMgr* mPickUps = nullptr;
  CTagList mCreationTags;
  dtl::map<qotNetInt64, CTagList*> mPlayerTags;
  dtl::map<u32, TProjectile> mProjectiles;
  dtl::map<qotNetInt64, TMsgPlayerStatusOnMigration> mMigrationStatuses;
  // The players' profiles as they came with TMsgRegisterNetworkProfile, owned, mirrored into the
  // profiles module.
  dtl::map<qotNetInt64, CPlayerProfile*> mProfiles;
  CLevelEntities* mLevelEntities = nullptr;
  CMatchCommands mCommands{this};
};

}  // namespace qoz::game
