// The match controller's share of projectiles across peers: the owner's peer sends its projectiles'
// motion at a reduced rate and their attachments; the others feed each status to their copy; copies
// are made from creation statuses (a late joiner's catch-up, or the projectiles saved across a change
// of host), each peer choosing the copy's description by the owner's type and allegiance.
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Level/CLevel.h"
#include "Level/MatchControllerInternal.h"
#include "Level/MatchMessages.h"

namespace qoz::game {

using namespace match;

namespace {

// A status is throttled for this many updates after each send.
constexpr s32 kQuietUpdates = 7;

bool SameMotion(const TMsgProjectileStatus& a, const TMsgProjectileStatus& b) {
  return a.mPosition.x == b.mPosition.x && a.mPosition.y == b.mPosition.y && a.mPosition.z == b.mPosition.z &&
         a.mVelocity.x == b.mVelocity.x && a.mVelocity.y == b.mVelocity.y && a.mVelocity.z == b.mVelocity.z;
}

TMsgProjectileStatus EmptyStatus() { return TMsgProjectileStatus(); }

}  // namespace

void CMatchController::TrackProjectile(CEntity* entity) {
  if (!entity || entity->GetType() != ENTITY_TYPE_PROJECTILE) return;
  const TPlayer* owner = FindOwner(entity->mId);
  if (!owner || owner != GetLocalPlayer()) return;
  entity->mChannel.RegisterCallback<TMsgProjectileStatus>(this, &CMatchController::OnLocalProjectileStatus);
  entity->mChannel.RegisterCallback<TMsgProjectileAttach>(this, &CMatchController::OnLocalProjectileAttach);
}

void CMatchController::SendProjectileStatus(TProjectile& entry, const TMsgProjectileStatus& status) {
  entry.mSent.mPosition = status.mPosition;
  entry.mSent.mVelocity = status.mVelocity;
  entry.mSent.mTicksToExplode = status.mTicksToExplode;
  entry.mSent.mActivationTicks = status.mActivationTicks;
  entry.mUpdates = 0;
  TMsgProjectileStatus out = status;
  out.mDescIndex = -1;
  SendToAll(out, kSendToAllOption);
}

void CMatchController::OnLocalProjectileStatus(const TMsgProjectileStatus* msg) {
  if (mMatchState != kMatchRunning || msg->mEntityId == -1) return;
  const u32 id = u32(msg->mEntityId);
  TProjectile* entry = mProjectiles.get(id);
  if (!entry) {
    TProjectile fresh;
    fresh.mLast = EmptyStatus();
    fresh.mSent = EmptyStatus();
    entry = &mProjectiles.insert(id, fresh).first->second;
  }
  entry->mLast = *msg;
  if (entry->mUpdates == -1) {
    entry->mSent.mEntityId = msg->mEntityId;
    SendProjectileStatus(*entry, *msg);
    return;
  }
  if (entry->mUpdates < 0x7FFFFFFF) ++entry->mUpdates;
  if (entry->mUpdates < kQuietUpdates || SameMotion(*msg, entry->mSent)) return;
  SendProjectileStatus(*entry, *msg);
}

void CMatchController::OnLocalProjectileAttach(const TMsgProjectileAttach* msg) {
  TMsgProjectileAttach copy = *msg;
  // The node's name travels in its 32 bytes, ended within them.
  u32 i = 0;
  for (; i + 1 < TMsgProjectileAttach::kNodeSize && msg->mNode[i]; ++i) copy.mNode[i] = msg->mNode[i];
  for (; i < TMsgProjectileAttach::kNodeSize; ++i) copy.mNode[i] = 0;
  SendToAll(copy, kSendToAllOption);
}

void CMatchController::CreateProjectileCopy(const TMsgProjectileStatus& status) {
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* desc = library ? library->GetDesc(status.mDescIndex) : nullptr;
  CChannel* level = LevelChannel();
  if (!desc || !level) return;
  const char* name = desc->GetName();
  const CProjectileDesc* projectile = desc->GetComponent<CProjectileDesc>();
  const CEntityDesc* launcher = projectile ? library->GetDesc(projectile->GetLauncherIndex()) : nullptr;
  if (const CWeaponDesc* weapon = launcher ? launcher->GetComponent<CWeaponDesc>() : nullptr) {
    // Each peer's copy looks as that peer's weapon logic would have made it: by the owner's type and
    // whether the owner is this peer's ally.
    TMsgQueryFactionAllegiance allegiance{status.mEntityId, -2, -1};
    OnQueryFactionAllegiance(&allegiance);
    const CEntity* owner = FindEntity(OwnerPlayerId(status.mEntityId));
    name = weapon->GetProjectileName(owner ? owner->GetType() : -1, allegiance.mAnswer);
  }
  if (!name) return;
  // One entity an id: a status heard again (the catch-up and a later broadcast) makes no second one.
  TMsgQueryEntityChannel existing{status.mEntityId, nullptr};
  if (mLevel) mLevel->GetEntitiesChannel()->SendMessage(existing);
  if (existing.mChannel) return;
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  u32 i = 0;
  for (; i + 1 < TMsgCreateEntity::kNameSize && name[i]; ++i) create.mEntityName[i] = create.mDescName[i] = name[i];
  create.mEntityId = status.mEntityId;
  create.mPlacement.mPosition = status.mPosition;
  create.mPlacement.mDirection = status.mVelocity;
  create.mOwnerGender = desc->mGender;
  create.mProfileFlag = true;
  level->SendMessage(create);
}

void CMatchController::DeliverToEntity(s32 entityId, const TMsgProjectileStatus* status,
                                       const TMsgProjectileAttach* attach, bool fromNetwork) {
  if (!mLevel || entityId == -1) return;
  TMsgQueryEntityChannel query{entityId, nullptr};
  mLevel->GetEntitiesChannel()->SendMessage(query);
  CChannel* channel = query.mChannel;
  if (!channel) return;
  // A handler below may end the projectile, and its channel with it.
  const WeakPtr<CChannel> live(channel);
  if (attach) {
    channel->SendMessage(*attach);
    return;
  }
  if (fromNetwork) channel->SendMessage(*status);
  if (live.Get()) live.Get()->SendMessage(TMsgSetTicksToLive{entityId, status->mTicksToExplode});
  if (live.Get())
    live.Get()->SendMessage(TMsgSetStat{STAT_TIME_TO_ACTIVATE, float(status->mActivationTicks) / 30.0f, false});
}

void CMatchController::OnProjectileStatus(const TMsgProjectileStatus* msg, CChannel* channel) {
  if (mMatchState < kMatchLocalPlayerAnnounced) return;
  const bool fromNetwork = FromNetwork(channel);
  const TMsgProjectileStatus status = *msg;
  if (status.mEntityId != -1 && status.mDescIndex != -1) {
    const CEntityDescLibrary* library = CEntityDescLibrary::Get();
    if (library && library->GetDesc(status.mDescIndex)) {
      CreateProjectileCopy(status);
      if (!fromNetwork) SendToAll(status, kSendToAllOption);
    }
  }
  DeliverToEntity(status.mEntityId, &status, nullptr, fromNetwork);
}

void CMatchController::OnProjectileAttach(const TMsgProjectileAttach* msg, CChannel*) {
  if (mMatchState < kMatchLocalPlayerAnnounced) return;
  const TMsgProjectileAttach attach = *msg;
  DeliverToEntity(attach.mProjectileId, nullptr, &attach, true);
}

void CMatchController::OnDestroyEntity(const TMsgDestroyEntity* msg) {
  if (msg->mEntityType == ENTITY_TYPE_PROJECTILE && msg->mEntityId != -1) mProjectiles.erase(u32(msg->mEntityId));
}

}  // namespace qoz::game
