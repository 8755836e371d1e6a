#include "Actions/CActionDead.h"

#include <math.h>

#include "Data/DataReaders.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/LevelMessages.h"

namespace qoz::game {

bool CActionInfoDead::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  if (const char* effect = ResReadString(value.DictFind("fx"), nullptr)) mEffect = effect;
  mFaceKiller = ResReadBool(value.DictFind("face_killer"), false);
  const resLock time = value.DictFind("time_to_disappear");
  if (!time.IsEmpty()) {
    const float seconds = ResReadFloat(time, 5.0f);
    if (!isfinite(seconds)) return false;
    mDisappearTicks = ClampFloatToInt(truncf(seconds * kTicksPerSecond));
  }
  return true;
}

bool CActionDead::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  const bool ok = CAction::Init(id, info, manager);
  if (ok) {
    if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  }
  const CActionInfoDead* d = info && info->GetType() == ACTION_DEAD ? static_cast<const CActionInfoDead*>(info) : nullptr;
  mCountdown = d ? d->mDisappearTicks : 150;
  return ok;
}

void CActionDead::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionDead::OnDeath(CChannel* channel) {
  CEntity* entity = GetEntity();
  CActionManager* manager = GetManager();
  if (!entity || !manager || !channel) return;
  const s32 ownId = entity->mId;
  const s32 type = entity->GetType();
  CChannel* level = manager->GetLevelChannel();
  // Each send may end the entity, and this action with it.
  const WeakPtr<CAction> alive(this);
  TMsgMoveOrder stop;
  stop.mType = TMsgMoveOrder::kClearOrders;
  channel->SendMessage(stop);
  if (!alive.Get()) return;
  const CActionInfoDead* d = Info();
  const CMotor* motor = GetEntity() ? GetEntity()->GetComponent<CMotor>() : nullptr;
  // The effect starts at the body: an entity without a motor has no place to give it.
  if (!d->mEffect.empty() && motor && level) {
    TMsgLaunchEffect effect;
    effect.mName = d->mEffect.c_str();
    effect.mPosition = motor->GetPosition().mPosition;
    effect.mEntityId = ownId;
    level->SendMessage(effect);
    if (!alive.Get()) return;
  }
  if (d->mFaceKiller && mKillerId != -1 && mKillerId != ownId) {
    channel->SendMessage(TMsgLookAtEntity{mKillerId, ZONE_TORSO, kLookAtKillerMs, kLookAtKillerSpeed});
    if (!alive.Get()) return;
  }
  if (type == ENTITY_TYPE_PLAYER) {
    if (level) level->SendMessage(TMsgPlayerDead{ownId});
    if (!alive.Get()) return;
    ChangeState(STATE_DEAD);
  } else if (type == ENTITY_TYPE_NETWORK_PLAYER) {
    ChangeState(STATE_DEAD);
  } else {
    ChangeState(STATE_WAITING_TO_DISAPPEAR);
  }
}

void CActionDead::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_FRESH_CORPSE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eFreshCorpse", "OnUpdate");
        OnDeath(channel);
      }
      break;
    case STATE_WAITING_TO_DISAPPEAR:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaitingToDisappear", "OnUpdate");
        const s32 before = mCountdown;
        if (mCountdown > -0x7FFFFFFF) --mCountdown;
        CEntity* entity = GetEntity();
        CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr;
        // Asked again each update until the entity is gone.
        if (before <= 1 && entity && level) level->DelayMessage(TMsgDestroyEntity{entity->mId, entity->GetType()}, 0);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent == ACTION_EVENT_ENTITY_DEAD) mKillerId = event->mValue;
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
