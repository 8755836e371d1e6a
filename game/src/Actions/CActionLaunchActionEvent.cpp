#include "Actions/CActionLaunchActionEvent.h"

#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/CProjectileController.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"

namespace qoz::game {

bool CActionInfoLaunchActionEvent::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mActionEvent = GetActionEventFromName(value.DictFind("action_event").AsId(TName()).c_str());
  if (mActionEvent < 0) return false;
  if (const char* weapon = ResReadString(value.DictFind("target_weapon"), nullptr)) mTargetWeapon = weapon;
  mTargetEntity = !value.DictFind("target_entity").IsEmpty();
  return true;
}

bool CActionLaunchActionEvent::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  if (Info()->mTargetEntity && cause) mTargetEntityId = cause->mValue;
  return true;
}

void CActionLaunchActionEvent::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
}

void CActionLaunchActionEvent::Launch(CChannel* own) {
  const CActionInfoLaunchActionEvent* d = Info();
  if (mTargetEntityId == -1) {
    CChannel* to = own;
    if (!d->mTargetWeapon.empty()) {
      const CEntity* entity = GetEntity();
      const CInventory* inventory = entity ? entity->GetComponent<CInventory>() : nullptr;
      to = inventory ? inventory->GetItemChannel(inventory->FindItemByName(d->mTargetWeapon.c_str(), false)) : nullptr;
    }
    WeakPtr<CAction> alive(this);
    // Sent while this action still runs, so that under "Keep_Older_Instance" an event that would
    // launch this same description again is refused.
    if (to) to->SendMessage(TMsgActionEvent{d->mActionEvent, CPositionDesc(), false, -1});
    if (alive.Get()) SetFinished(true);
    return;
  }
  SendEntitySearchById(GetManager() ? GetManager()->GetLevelChannel() : nullptr, mTargetEntityId, own, &mRequestId);
}

void CActionLaunchActionEvent::OnFound(CEntity* target) {
  CActionManager* manager = GetManager();
  CEntity* entity = GetEntity();
  if (!manager || !entity) return;
  const s32 ownId = entity->mId;
  TMsgGetEntityPosDesc where;
  where.mEntityId = ownId;
  // A listener of the question may end the entity, and this action with it, or the one addressed.
  WeakPtr<CAction> alive(this);
  WeakPtr<CEntity> addressee(target);
  if (CChannel* level = manager->GetLevelChannel()) level->SendMessage(where);
  if (!alive.Get()) return;
  // The motor answers on the entity's own channel.
  if (!where.mFound) entity->mChannel.SendMessage(where);
  if (!alive.Get()) return;
  CPositionDesc placement;
  if (where.mFound) {
    placement = where.mPlacement;
  } else if (const CProjectileController* projectile = entity->GetComponent<CProjectileController>()) {
    placement.mPosition = projectile->GetPosition();
    placement.mOrientation = projectile->GetOrientation();
  }
  if (addressee.Get()) target->mChannel.SendMessage(TMsgActionEvent{Info()->mActionEvent, placement, false, ownId});
  if (alive.Get()) SetFinished(true);
}

void CActionLaunchActionEvent::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_START:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eStart", "OnUpdate");
        ChangeState(STATE_LAUNCHING);
      }
      break;
    case STATE_LAUNCHING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eLaunching", "OnEnter");
        Launch(channel);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgEntityFound>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
        const auto* found = static_cast<const TMsgEntityFound*>(message);
        if (found->mQueryId == mRequestId && mRequestId != -1 && found->mEntity) {
          mRequestId = -1;
          OnFound(found->mEntity);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
