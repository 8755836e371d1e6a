#include "Actions/CActionEquip.h"

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

const char* const kOperations[] = {"swap_weapon_down", "swap_weapon_up", "equip_weapon", "unequip_weapon",
                                   "equip_body_parts"};

const CInventory* InventoryOf(const CEntity* entity) { return entity ? entity->GetComponent<CInventory>() : nullptr; }

qot::HashStringNS PreviousWeaponProperty() { return qot::HashStringNS("prev_weapon_id"); }

void PostEvent(CChannel* channel, s32 event, s32 value) {
  if (channel) channel->SendMessage(TMsgActionEvent{event, CPositionDesc(), false, value});
}

}  // namespace

bool CActionInfoEquip::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock times = value.DictFind("stat_time");
  if (!times.IsEmpty() && !mTimeStats.Load(times)) return false;
  const TName operation = value.DictFind("action").AsId(TName());
  for (s32 i = 0; i < s32(sizeof kOperations / sizeof kOperations[0]); ++i)
    if (operation == TName(kOperations[i])) mOperation = i;
  if (mOperation < 0) return false;
  mCheckExecution = ResReadBool(value.DictFind("check_execution"), true);
  mAmmoRequired = ResReadBool(value.DictFind("ammo_required"), false);
  mEquipPreviousWeapon = ResReadBool(value.DictFind("equip_previous_weapon"), false);
  const resLock weapon = value.DictFind("weapon_name");
  if (!weapon.IsEmpty()) {
    const char* text = ResReadString(weapon, "");
    if (mOperation == OP_EQUIP_WEAPON && (!text || !*text)) return false;
    if (text) mWeaponName = text;
  }
  mReloadAtEnd = ResReadBool(value.DictFind("autoreload_on_end"), false);
  mStorePreviousWeapon = ResReadBool(value.DictFind("store_prev_weapon"), false);
  const resLock group = value.DictFind("target_group");
  if (!group.IsEmpty()) mTargetGroup = group.AsId(mTargetGroup);
  mResetOnSwap = ResReadBool(value.DictFind("reset_on_swap_weapon"), false);
  return true;
}

bool CActionEquip::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* own = manager->GetEntityChannel();
  if (!own) return false;
  if (Info()->mCheckExecution && ChooseTarget() == -1) return false;
  own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionEquip::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

s32 CActionEquip::CurrentWeapon() const {
  const CInventory* inventory = InventoryOf(GetEntity());
  return inventory ? inventory->FindItemByType(ENTITY_TYPE_WEAPON, true) : -1;
}

bool CActionEquip::HasAmmo(s32 item) const {
  const CInventory* inventory = InventoryOf(GetEntity());
  CChannel* channel = inventory ? inventory->GetItemChannel(item) : nullptr;
  if (!channel) return false;
  TMsgGetStats ask{};
  ask.mStatIds[0] = STAT_CURRENT_AMMO;
  ask.mStatIds[1] = STAT_EXTRA_AMMO;
  ask.mCount = 2;
  channel->SendMessage(ask);
  return ask.mAnswered && (ask.mValues[0] > 0.0f || ask.mValues[1] > 0.0f);
}

s32 CActionEquip::ChooseTarget() const {
  if (mTarget != -1) return mTarget;
  const CActionInfoEquip* info = Info();
  const CActionManager* manager = GetManager();
  const CInventory* inventory = InventoryOf(GetEntity());
  if (info->mEquipPreviousWeapon && manager) {
    // A remembered weapon the inventory no longer holds would be swapped to as nothing, leaving the
    // entity empty-handed: the usual choice is made instead.
    const s32 previous = s32(manager->GetProperty(PreviousWeaponProperty(), 0xFFFFFFFFu));
    if (previous != -1 && inventory && inventory->GetItem(previous)) return previous;
  }
  if (!inventory) return -1;
  const s32 current = CurrentWeapon();
  dtl::vector<s32> candidates;
  switch (info->mOperation) {
    case CActionInfoEquip::OP_SWAP_WEAPON_DOWN:
    case CActionInfoEquip::OP_SWAP_WEAPON_UP:
      inventory->GetItemIdsInSlot(info->mTargetGroup, &candidates, false);
      for (s32 item : candidates)
        if (item != current && (!info->mAmmoRequired || HasAmmo(item))) return item;
      return -1;
    case CActionInfoEquip::OP_EQUIP_WEAPON:
      if (!info->mWeaponName.empty()) {
        const s32 item = inventory->FindItemByName(info->mWeaponName.c_str(), false);
        return item != -1 && (!info->mAmmoRequired || HasAmmo(item)) ? item : -1;
      }
      inventory->GetItemIdsInSlot(info->mTargetGroup, &candidates, false);
      for (s32 item : candidates)
        if (!info->mAmmoRequired || HasAmmo(item)) return item;
      return -1;
    default:
      return -1;
  }
}

s32 CActionEquip::Duration() const {
  const CEntity* entity = GetEntity();
  s32 total = 0, last = 0;
  Info()->mTimeStats.Ticks(entity, entity ? entity->GetStat(STAT_SWAP_WEAPON_SPEED_MODIFIER, 1.0f) : 1.0f, total,
                           last);
  return total;
}

bool CActionEquip::Raise(CChannel* channel, s32 current) {
  const s32 id = GetEntityId();
  if (Info()->mStorePreviousWeapon) GetManager()->SetProperty(PreviousWeaponProperty(), u32(current));
  // What hears the swap may end the entity and this action with it.
  WeakPtr<CAction> alive(this);
  channel->SendMessage(TMsgSwapWeapon{mCountdown, 1, id, current, mTarget});
  if (!alive.Get()) return false;
  mCountdown = Duration();
  channel->SendMessage(TMsgSwapWeapon{mCountdown, 2, id, current, mTarget});
  if (!alive.Get()) return false;
  PostEvent(channel, ACTION_EVENT_WEAPON_EQUIPPED, mTarget);
  return alive.Get() != nullptr;
}

bool CActionEquip::Execute(CChannel* channel) {
  const CEntity* entity = GetEntity();
  const CInventory* inventory = InventoryOf(entity);
  if (!inventory || !channel) return false;
  const s32 current = CurrentWeapon();
  switch (Info()->mOperation) {
    case CActionInfoEquip::OP_SWAP_WEAPON_DOWN:
      mCountdown = Duration();
      channel->SendMessage(TMsgSwapWeapon{mCountdown, 0, entity->mId, current, -1});
      return true;
    case CActionInfoEquip::OP_SWAP_WEAPON_UP:
      mTarget = ChooseTarget();
      return mTarget != -1 && Raise(channel, current);
    case CActionInfoEquip::OP_EQUIP_WEAPON:
      mTarget = ChooseTarget();
      if (mTarget == current && mTarget != -1) return true;
      return mTarget != -1 && Raise(channel, current);
    case CActionInfoEquip::OP_EQUIP_BODY_PARTS: {
      dtl::vector<s32> parts;
      inventory->GetItemIdsOfType(ENTITY_TYPE_BODY_PART, &parts, false);
      const s32 type = entity->GetType();
      WeakPtr<CAction> alive(this);
      for (s32 part : parts) {
        channel->SendMessage(TMsgItem{TMsgItem::kEquipped, part, ENTITY_TYPE_BODY_PART, channel, type, false, true});
        if (!alive.Get()) return false;
      }
      mCountdown = 0;
      return true;
    }
    default:
      return true;
  }
}

void CActionEquip::Complete(CChannel* channel) {
  const CEntity* entity = GetEntity();
  if (!entity || !channel) return;
  WeakPtr<CAction> alive(this);
  if (Info()->mOperation == CActionInfoEquip::OP_UNEQUIP_WEAPON) {
    const s32 current = CurrentWeapon();
    if (current != -1)
      channel->SendMessage(TMsgItem{TMsgItem::kUnequipped, current, ENTITY_TYPE_WEAPON, channel, entity->GetType(), false, true});
    if (!alive.Get() || !(entity = GetEntity())) return;
  }
  if (Info()->mReloadAtEnd && !(entity->GetStat(STAT_CURRENT_AMMO, 0.0f) > 0.0f))
    channel->DelayMessage(TMsgActionEvent{ACTION_EVENT_RELOAD_WEAPON, CPositionDesc(), false, -1}, 0);
}

void CActionEquip::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_IDLE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eIdle", "OnUpdate");
        mCountdown = 0;
        ChangeState(STATE_EXECUTING);
      }
      break;
    case STATE_EXECUTING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eExecuting", "OnEnter");
        WeakPtr<CAction> alive(this);
        const bool done = Execute(channel);
        if (!alive.Get()) return;
        if (!done) {
          SetFinished(true);
          break;
        }
        if (mCountdown-- <= 1) ChangeState(STATE_COMPLETED);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eExecuting", "OnUpdate");
        if (mCountdown-- <= 1) ChangeState(STATE_COMPLETED);
      }
      break;
    case STATE_COMPLETED:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eActionCompleted", "OnUpdate");
        WeakPtr<CAction> alive(this);
        Complete(channel);
        if (alive.Get()) SetFinished(true);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent != ACTION_EVENT_SWAP_WEAPON_UP || event->mValue == -1) break;
        // Raising what the inventory does not hold would only put the weapon in hand away.
        const CInventory* inventory = InventoryOf(GetEntity());
        if (!inventory || !inventory->GetItem(event->mValue)) break;
        if (event->mValue != mTarget && Info()->mResetOnSwap) ChangeState(STATE_IDLE);
        mTarget = event->mValue;
      }
      break;
    default:
      break;
  }
}

void CActionSelectWeapon::OnState(s32 state, u32 type, const void*, CChannel*) {
  CStateLog log(*this);
  if (state != 0 || !Is<TMsgActionUpdateState>(type)) return;
  log.Handled("eStart", "OnUpdate");
  const CInventory* inventory = InventoryOf(GetEntity());
  dtl::vector<s32> items;
  // An empty slot may yet be filled: the next update asks again.
  if (!inventory || !inventory->GetItemIdsInSlot(qot::HashStringNS("weapon"), &items, false)) return;
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  const bool active = inventory->GetItemEntityInSlot(qot::HashStringNS("weapon"), true) != -1;
  WeakPtr<CAction> alive(this);
  PostEvent(own, active ? ACTION_EVENT_RELOAD_WEAPON : ACTION_EVENT_SWITCH_TO_PREV_WEAPON, -1);
  if (alive.Get()) SetFinished(true);
}

}  // namespace qoz::game
