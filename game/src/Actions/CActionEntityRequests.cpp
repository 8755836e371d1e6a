#include "Actions/CActionEntityRequests.h"

#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Game/CChannel.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"

namespace qoz::game {

namespace {
constexpr u32 kDestroyDelayTicks = 1;
}  // namespace

// ---- projectile_damage ----

bool CActionProjectileDamage::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  if (!cause) return false;
  mTargetId = cause->mValue;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  return true;
}

void CActionProjectileDamage::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
}

void CActionProjectileDamage::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  CActionManager* manager = GetManager();
  CEntity* entity = GetEntity();
  if (!manager || !entity) return;
  // The player or bot that owns the projectile.
  const s32 owner = s32(u32(entity->mId) & kEntityOwnerMask);
  if (state == STATE_DAMAGE && Is<TMsgActionUpdateState>(type)) {
    log.Handled("eDamage", "OnUpdate");
    if (mTargetId == -1) {
      SetFinished(true);
      return;
    }
    // The answer may come inside the send: the number is kept before it goes.
    SendEntitySearchById(manager->GetLevelChannel(), owner, manager->GetEntityChannel(), &mRequest);
  } else if (state == GLOBAL_STATE && Is<TMsgEntityFound>(type)) {
    const auto* found = static_cast<const TMsgEntityFound*>(message);
    if (found->mQueryId != mRequest || mRequest == -1) return;
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
    const CProjectileController* flight = entity->GetComponent<CProjectileController>();
    CChannel* level = manager->GetLevelChannel();
    SetFinished(true);
    if (!flight || !level) return;
    TMsgReceiveDamage damage;
    damage.mAttackerId = owner;
    damage.mVictimId = mTargetId;
    if (const CEntity* shooter = found->mEntity)
      if (const CMotor* motor = shooter->GetComponent<CMotor>()) damage.mPoint = motor->GetPosition().mPosition;
    damage.mDamage = entity->GetStat(STAT_DAMAGE_ON_ATTACH, 0.0f);
    const CProjectileDesc* desc = entity->mDescription ? entity->mDescription->GetComponent<CProjectileDesc>() : nullptr;
    damage.mWeaponIndex = desc ? desc->GetLauncherIndex() : -1;
    damage.mHitPart = flight->GetLastHit().mPart;
    damage.mFlag = false;
    level->SendMessage(damage);
  }
}

// ---- destroy_entity ----

bool CActionDestroyEntity::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  const bool initialised = CAction::Init(id, info, manager);
  ChangeState(STATE_DESTROY);
  return initialised;
}

void CActionDestroyEntity::OnState(s32 state, u32 type, const void*, CChannel*) {
  CStateLog log(*this);
  if (state != STATE_DESTROY || !Is<TMsgActionUpdateState>(type)) return;
  log.Handled("eDestroy", "OnUpdate");
  CActionManager* manager = GetManager();
  CEntity* entity = GetEntity();
  CChannel* level = manager ? manager->GetLevelChannel() : nullptr;
  if (entity && level) level->DelayMessage(TMsgDestroyEntity{entity->mId, entity->GetType()}, kDestroyDelayTicks);
  SetFinished(true);
}

// ---- request_pickup ----

bool CActionRequestPickup::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* level = manager->GetLevelChannel())
    level->RegisterCallback<TMsgRequestPickUpResponse>(this, &CAction::HandleMessage);
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  mPickUpId = cause ? cause->mValue : -1;
  return mPickUpId != -1;
}

void CActionRequestPickup::Unsubscribe(CChannel*, CChannel* level) {
  if (level) level->RemoveCallback<TMsgRequestPickUpResponse>(this, &CAction::HandleMessage);
}

void CActionRequestPickup::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  CActionManager* manager = GetManager();
  CEntity* entity = GetEntity();
  if (!manager || !entity) return;
  if (state == STATE_RUNNING && Is<TMsgActionUpdateState>(type)) {
    log.Handled("eRunning", "OnUpdate");
    if (mPickUpId == -1) {
      SetFinished(true);
      return;
    }
    ChangeState(STATE_WAITING);
    // The host's answer may come inside the send (offline the local peer is the host).
    if (CChannel* level = manager->GetLevelChannel())
      level->SendMessage(TMsgRequestPickUp{u32(mPickUpId), u32(entity->mId)});
  } else if (state == STATE_WAITING && Is<TMsgActionUpdateState>(type)) {
    log.Handled("eWaiting", "OnUpdate");
  } else if (state == GLOBAL_STATE && Is<TMsgRequestPickUpResponse>(type)) {
    const auto* answer = static_cast<const TMsgRequestPickUpResponse*>(message);
    if (answer->mRequesterId != u32(entity->mId) || answer->mPickUpId != u32(mPickUpId)) return;
    log.Handled("GLOBAL_STATE", "OnMsg TMsgRequestPickUpResponse");
    SetFinished(true);
    if (answer->mGranted && channel) channel->SendMessage(TMsgPickupItem{mPickUpId, entity, answer->mDropperId});
  }
}

}  // namespace qoz::game
