#include "Actions/CActionReload.h"

#include <math.h>

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"

namespace qoz::game {

bool CActionInfoReload::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  if (!mTimeStats.Load(value.DictFind("stat_time"))) return false;
  const resLock style = value.DictFind("reload");
  if (!style.IsEmpty()) {
    const TName text = style.AsId(TName());
    if (text == TName("on_end")) mStyle = STYLE_ON_END;
    else if (text == TName("pump")) mStyle = STYLE_PUMP;
    else if (text == TName("complete")) mStyle = STYLE_COMPLETE;
    else return false;
  }
  mCheckAmmo = ResReadBool(value.DictFind("check_ammo"), false);
  mAnnounceStart = ResReadBool(value.DictFind("reload_start"), false);
  mSendAmmoInfo = ResReadBool(value.DictFind("send_ammo_info"), false);
  const resLock interrupt = value.DictFind("interrupted_by");
  if (!interrupt.IsEmpty()) {
    mInterruptedBy = GetActionEventFromName(interrupt.AsId(TName()).c_str());
    if (mInterruptedBy < 0) return false;
  }
  return true;
}

bool CActionReload::CanLoad() const {
  const CEntity* entity = GetEntity();
  if (!entity) return false;
  return entity->GetStat(STAT_EXTRA_AMMO, 0.0f) > 0.0f &&
         entity->GetStat(STAT_CURRENT_AMMO, 0.0f) != entity->GetStat(STAT_CARTRIDGE_CAPACITY, 0.0f);
}

bool CActionReload::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  if (!entity || !own) return false;
  if (Info()->mCheckAmmo && !CanLoad()) return false;
  Info()->mTimeStats.Ticks(entity, entity->GetStat(STAT_RELOAD_SPEED_MODIFIER, 1.0f), mCountdown, mStepTicks);
  if (Info()->mStyle == CActionInfoReload::STYLE_PUMP &&
      (mStepTicks == 0 || !(entity->GetStat(STAT_CURRENT_AMMO, 0.0f) > 0.0f)))
    return false;
  if (Info()->mInterruptedBy != -1) own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionReload::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionReload::CountTick() {
  if (mCountdown-- <= 1) ChangeState(STATE_RELOAD_COMPLETE);
}

void CActionReload::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_IDLE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eIdle", "OnUpdate");
        ChangeState(STATE_RELOADING);
      }
      break;
    case STATE_RELOADING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eReloading", "OnEnter");
        WeakPtr<CAction> alive(this);
        Announce(channel);
        if (alive.Get()) CountTick();
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eReloading", "OnUpdate");
        CountTick();
      }
      break;
    case STATE_RELOAD_COMPLETE:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eReloadComplete", "OnEnter");
        FinishOrRepeat(channel);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        if (static_cast<const TMsgActionEvent*>(message)->mEvent == Info()->mInterruptedBy) mInterrupted = true;
      }
      break;
    default:
      break;
  }
}

void CActionReload::Announce(CChannel* channel) const {
  const CEntity* entity = GetEntity();
  if (!channel || !entity) return;
  const s32 id = entity->mId;
  const CActionInfoReload* info = Info();
  s32 ammo = -1;
  if (info->mSendAmmoInfo) ammo = ClampFloatToInt(truncf(entity->GetStat(STAT_CURRENT_AMMO, 0.0f)));
  s32 phase = CanLoad() ? PHASE_RELOAD : PHASE_COMPLETE;
  if (info->mStyle == CActionInfoReload::STYLE_PUMP) phase = PHASE_PUMP;
  else if (info->mStyle == CActionInfoReload::STYLE_COMPLETE) phase = PHASE_COMPLETE;
  WeakPtr<CChannel> alive(channel);
  if (info->mAnnounceStart) channel->SendMessage(TMsgReload{0, PHASE_START, id, ammo});
  if (alive.Get()) channel->SendMessage(TMsgReload{mCountdown, phase, id, -1});
}

void CActionReload::FinishOrRepeat(CChannel* channel) {
  const CEntity* entity = GetEntity();
  const CInventory* inventory = entity ? entity->GetComponent<CInventory>() : nullptr;
  const s32 weaponId = inventory ? inventory->GetItemEntityInSlot(qot::HashStringNS("weapon"), true) : -1;
  if (weaponId == -1 || !channel) {
    SetFinished(true);
    return;
  }
  const CEntity* weapon = inventory->GetItem(weaponId);
  const CWeaponDesc* desc = weapon && weapon->mDescription ? weapon->mDescription->GetComponent<CWeaponDesc>() : nullptr;
  const s32 reloadType = desc ? desc->GetReloadType() : RELOAD_NONE;
  const bool onEnd = Info()->mStyle == CActionInfoReload::STYLE_ON_END;
  if (reloadType == RELOAD_ROUND && onEnd) {
    const s32 id = entity->mId;
    WeakPtr<CAction> alive(this);
    channel->SendMessage(TMsgReload{0, PHASE_END, id, -1});
    if (!alive.Get()) return;
    if (CanLoad() && !mInterrupted) {
      mCountdown = mStepTicks;
      ChangeState(STATE_RELOADING);
      return;
    }
  } else if (reloadType == RELOAD_CLIP && onEnd) {
    // What hears the end may end the entity, and this action with it.
    WeakPtr<CAction> alive(this);
    channel->SendMessage(TMsgReload{0, PHASE_END, entity->mId, -1});
    if (!alive.Get()) return;
  }
  SetFinished(true);
}

}  // namespace qoz::game
