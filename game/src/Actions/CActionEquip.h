#pragma once
// "equip" changes what an entity holds: it lowers the current weapon, raises another one of an
// inventory slot, equips a weapon by name, puts the current one away or takes out the body parts.
// It times the change from stats and announces it (TMsgSwapWeapon, TMsgItem) on the entity's
// channel, where the inventory, the weapon and its presentation carry it out; it can ask for a
// reload when the new weapon is empty. "select_weapon" decides once whether the entity should reload
// its weapon in hand or go back to the previous one, and says so with an action event.
#include "Actions/CAction.h"
#include "Actions/TimeStats.h"
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CActionInfoEquip : public CActionInfo {
 public:
  enum EOperation : s32 {
    OP_SWAP_WEAPON_DOWN = 0,
    OP_SWAP_WEAPON_UP = 1,
    OP_EQUIP_WEAPON = 2,
    OP_UNEQUIP_WEAPON = 3,
    OP_EQUIP_BODY_PARTS = 4,
  };
  // Fails without a known "action", with a bad "stat_time", or with an empty "weapon_name" for
  // "equip_weapon".
  bool Load(const char* name, const resLock& value) override;

  TTimeStats mTimeStats;
  s32 mOperation = -1;
  bool mCheckExecution = true;
  bool mAmmoRequired = false;
  bool mEquipPreviousWeapon = false;
  dtl::string mWeaponName;  // empty: none given
  bool mReloadAtEnd = false;
  bool mStorePreviousWeapon = false;
  qot::HashStringNS mTargetGroup{"default"};
  bool mResetOnSwap = false;
};

class CActionEquip : public CAction {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_EXECUTING = 1, STATE_COMPLETED = 2 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  // The item to take out, chosen again at each call; -1 when none.
  s32 ChooseTarget() const;
  bool HasAmmo(s32 item) const;
  s32 GetTarget() const { return mTarget; }
  s32 GetCountdown() const { return mCountdown; }

 private:
  const CActionInfoEquip* Info() const { return static_cast<const CActionInfoEquip*>(GetInfo()); }
  s32 Duration() const;
  s32 CurrentWeapon() const;
  bool Execute(CChannel* channel);
  bool Raise(CChannel* channel, s32 current);
  void Complete(CChannel* channel);

  s32 mCountdown = 0;
  s32 mTarget = -1;
};

class CActionSelectWeapon : public CAction {
 public:
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

}  // namespace qoz::game
