// The match controller's share of the players' own actions: respawn requests and decisions,
// resupply routing, the granted pick-up, and the reloads, crouches, swaps, healing, exposure and
// action events that the peer acting for an entity sends to all and the others replay on their copy.
#include <math.h>

#include "Actions/ActionMessages.h"
#include "Actions/ActionNames.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CMotor.h"
#include "Entities/EntityTypes.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/MatchControllerInternal.h"

namespace qoz::game {

using namespace match;

CMatchController::TPlayer* CMatchController::FindNamedPlayer(s32 entityId) const {
  if (entityId == -1) return nullptr;
  for (const auto& entry : mPlayers.mPlayers) {
    const CEntity* entity = entry.second->mEntity.Get();
    if (entity && entity->mId == entityId) return entry.second;
  }
  return nullptr;
}

CEntity* CMatchController::LocalPlayerEntity() {
  const TPlayer* local = GetLocalPlayer();
  return local ? local->mEntity.Get() : nullptr;
}

bool CMatchController::FromLocalEntity(const CChannel* channel) {
  const CEntity* own = LocalPlayerEntity();
  return own && channel == &own->mChannel;
}

void CMatchController::RegisterLocalEntityHandlers(CEntity* entity) {
  if (!entity) return;
  CChannel& own = entity->mChannel;
  own.RegisterCallback<TMsgReload>(this, &CMatchController::OnReload);
  own.RegisterCallback<TMsgEntityCrouchChanged>(this, &CMatchController::OnEntityCrouchChanged);
  own.RegisterCallback<TMsgSwapWeapon>(this, &CMatchController::OnSwapWeapon);
  own.RegisterCallback<TMsgRestoreHealth>(this, &CMatchController::OnRestoreHealth);
}

// ---- respawn ----

void CMatchController::OnRespawnPlayer(const TMsgRespawnPlayer* msg, CChannel* channel) {
  TPlayer* player = FindPlayer(msg->mPlayerId);
  // A player whose body has gone (it outlived its time on the ground) still comes back: its record
  // keeps the entity id it plays under.
  if (!player || player->mEntityId == -1 || !mNetAdapter) return;
  CEntity* entity = player->mEntity.Get();
  if (!FromNetwork(channel)) {
    if (player->mProfileResend) {
      if (IsLocalPlayerId(player->mId)) SendLocalProfile();
      if (TPlayer* again = FindPlayer(msg->mPlayerId)) again->mProfileResend = 0;
    }
    SendTo(CNetAdapter::HostAddress(), *msg);
    return;
  }
  // The host decides respawns. A player still alive is not respawned: its peer could otherwise heal
  // and move itself to a spawn point whenever it liked.
  if (!mNetAdapter->IsHost() || (entity && entity->GetStat(STAT_LIFE, 0.0f) > 0.0f)) return;
  TMsgCreatePlayer create;
  create.mPlayerId = msg->mPlayerId;
  create.mEntityId = u32(player->mEntityId);
  create.mFlag = 0;
  create.mInitialLife = -1.0f;
  ChooseSpawnPosition(msg->mPlayerId, &create.mPlacement);
  if (CChannel* level = LevelChannel()) level->SendMessage(create);
}

// ---- resupply ----

void CMatchController::OnResupplyRequest(const TMsgResupplyRequest* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning || !mLevel) return;
  const TPlayer* owner = FindOwner(s32(msg->mSupplierId));
  if (!owner) return;
  if (owner == GetLocalPlayer()) {
    mLevel->GetEntitiesChannel()->SendMessage(*msg);
    return;
  }
  // Somebody else's supplier: a request heard from the network is not this peer's to pass on.
  if (!FromNetwork(channel)) SendToAll(*msg, kSendToAllOption);
}

void CMatchController::OnResupplyResponse(const TMsgResupplyResponse* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning || !mLevel) return;
  const TPlayer* local = GetLocalPlayer();
  const TPlayer* first = FindOwner(s32(msg->mRequesterId));
  const TPlayer* second = FindOwner(s32(msg->mSupplierId));
  CChannel* entities = mLevel->GetEntitiesChannel();
  if (first && first == local) entities->SendMessage(TMsgExecuteResupply{msg->mSupplierId, msg->mRequesterId, 0});
  if (second && second == local) {
    if (!FromNetwork(channel)) SendToAll(*msg, kSendToAllOption);
    return;
  }
  entities->SendMessage(*msg);
}

// ---- the granted pick-up ----

void CMatchController::OnRequestPickUpResponse(const TMsgRequestPickUpResponse* msg) {
  if (!msg->mGranted) return;
  const TPlayer* player = FindNamedPlayer(s32(msg->mRequesterId));
  CEntity* pickUp = FindEntity(s32(msg->mPickUpId));
  const CMotor* motor = pickUp ? pickUp->GetComponent<CMotor>() : nullptr;
  if (!player || !motor) return;
  PostActionEvent(player->mEntity.Get(), kEventAttractPickup, s32(msg->mPickUpId), motor->GetPosition());
}

// ---- replicated player actions ----

void CMatchController::OnReload(const TMsgReload* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning) return;
  if (!FromLocalEntity(channel)) {
    const TPlayer* player = FindNamedPlayer(msg->mEntityId);
    CEntity* entity = player ? player->mEntity.Get() : nullptr;
    if (!entity) return;
    const WeakPtr<CEntity> live(entity);
    if (msg->mValue != -1) entity->mChannel.SendMessage(TMsgSetStat{STAT_CURRENT_AMMO, float(msg->mValue), false});
    PostActionEvent(live.Get(), kEventReloadWeapon);
    return;
  }
  // Only the start of a reload travels; its stages play out on each peer.
  if (msg->mState == 0) SendToAll(*msg, kSendToAllOption);
}

void CMatchController::OnEntityCrouchChanged(const TMsgEntityCrouchChanged* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning) return;
  TPlayer* player = FindNamedPlayer(s32(msg->mEntityId));
  if (!player) return;
  if (msg->mCrouching) player->mFlags |= 1;
  else player->mFlags &= u8(~1u);
  if (FromLocalEntity(channel)) {
    SendToAll(*msg, kSendToAllOption);
    return;
  }
  PostActionEvent(player->mEntity.Get(), msg->mCrouching ? kEventCrouched : kEventStoodUp);
}

void CMatchController::OnSwapWeapon(const TMsgSwapWeapon* msg, CChannel* channel) {
  if (mMatchState < kMatchLocalPlayerAnnounced) return;
  if (FromLocalEntity(channel)) {
    const CEntity* own = LocalPlayerEntity();
    if (own && own->mId == msg->mEntityId) SendToAll(*msg, kSendToAllOption);
    return;
  }
  const TPlayer* player = FindNamedPlayer(msg->mEntityId);
  if (!player) return;
  if (msg->mState == 1) PostActionEvent(player->mEntity.Get(), kEventSwapWeaponUp, msg->mNewItem);
  else if (msg->mState == 0) PostActionEvent(player->mEntity.Get(), kEventSwapWeaponDown);
}

void CMatchController::OnRestoreHealth(const TMsgRestoreHealth* msg, CChannel* channel) {
  if (mMatchState != kMatchRunning) return;
  // Healing heals: a negative amount would be damage that bypassed the damage rules (no attacker,
  // no kill report), and a non-finite one would poison the life stat.
  if (!isfinite(msg->mAmount) || !(msg->mAmount > 0.0f)) return;
  if (FromLocalEntity(channel)) {
    SendToAll(*msg, kSendToAllOption);
    return;
  }
  const TPlayer* player = FindNamedPlayer(s32(msg->mEntityId));
  if (CEntity* entity = player ? player->mEntity.Get() : nullptr) entity->mChannel.SendMessage(*msg);
}

void CMatchController::OnEntityExposed(const TMsgEntityExposed* msg, CChannel* channel) {
  if (FromNetwork(channel)) {
    if (CChannel* level = LevelChannel()) level->SendMessage(*msg);
    return;
  }
  // The exposed entity is the record's fourth word.
  const CEntity* own = LocalPlayerEntity();
  if (own && u32(own->mId) == msg->mExposerId && (msg->mKind == 0 || msg->mKind == 1)) SendToAll(*msg, kSendToAllOption);
}

// ---- action events ----

void CMatchController::OnActionNotification(const TMsgActionNotification* msg) {
  if (!msg->mCause || !mNetAdapter) return;
  const TPlayer* owner = FindOwner(msg->mEntityId);
  const TPlayer* local = GetLocalPlayer();
  bool send = owner && owner == local;
  if (!send && mNetAdapter->IsHost()) {
    // The host speaks for the entities it drives (its bots, the level's own), not for another
    // peer's: that peer sent its own launch to all already, and the host's copy launched it again
    // only because of that word.
    const CEntity* embodied = owner ? owner->mEntity.Get() : nullptr;
    send = !embodied || embodied->GetType() != ENTITY_TYPE_NETWORK_PLAYER;
  }
  if (!send) return;
  TMsgNetworkActionEvent event;
  event.mEntityId = u32(msg->mEntityId);
  event.mKind = u32(msg->mCause->mEvent);
  event.mPlacement = msg->mCause->mPlacement;
  event.mFlag = msg->mCause->mFlag ? 1 : 0;
  event.mValue = u32(msg->mCause->mValue);
  SendToAll(event, kSendToAllOption);
}

void CMatchController::OnNetworkActionEvent(const TMsgNetworkActionEvent* msg, CChannel* channel) {
  if (!FromNetwork(channel)) return;
  // Only events the table knows; and never on an entity this peer acts for itself, which launched
  // the action already (the host passes on what a peer said about that peer's own entities).
  if (msg->mKind >= u32(ACTION_EVENT_COUNT)) return;
  const TPlayer* owner = FindOwner(s32(msg->mEntityId));
  if (owner && owner == GetLocalPlayer()) return;
  CEntity* entity = FindEntity(s32(msg->mEntityId));
  if (!entity) return;
  TMsgActionEvent event;
  event.mEvent = s32(msg->mKind);
  event.mPlacement = msg->mPlacement;
  event.mFlag = msg->mFlag != 0;
  event.mValue = s32(msg->mValue);
  entity->mChannel.SendMessage(event);
}

}  // namespace qoz::game
