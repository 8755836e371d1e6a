#pragma once
// "shoot": one shot of the entity's weapon, then the wait its rate of fire asks before the action
// ends. The shot starts at a locator of the entity or of its weapon (plus an offset), goes to the
// position an event gave, the enemy under the entity's crosshair or straight ahead to the entity's
// reach, is dispersed within the weapon's current accuracy for the share of shots its dispersion
// ratio gives, and is handed to the weapon (TMsgShoot), which resolves it. Sustained fire is a
// series of launches. An empty magazine asks for a reload ("reload_weapon") after the weapon's
// automatic reload delay.
#include "Actions/CAction.h"
#include "Game/WeakPtr.h"
#include "numeric/GVec.h"
#include "qot/dtl/string.h"

namespace qoz::game {

class CActionInfoShoot : public CActionInfo {
 public:
  // Fails without a known "shoot_origin" locator, or with an offset that is not three finite numbers.
  bool Load(const char* name, const resLock& value) override;

  s32 mShotOrigin = -1;
  GVec3<float> mOriginOffset;
  bool mConsumeAmmo = true;
  dtl::string mWeapon;  // empty: the entity itself fires
  u32 mMappedWeaponStat = 0xFFFFFFFFu;
  bool mUseEnemyOnTarget = true;
  bool mSendShootFiredEvent = false;
};

class CActionShoot : public CAction {
 public:
  enum EState : s32 { STATE_SHOOTING = 0, STATE_COOLING_DOWN = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  bool GetShotOrigin(GVec3<float>& origin) const;
  GVec3<float> GetShotTarget(const GVec3<float>& origin);
  // The target moved at random within the current accuracy's cone around the line from the origin.
  GVec3<float> Disperse(const GVec3<float>& origin, const GVec3<float>& target) const;
  s32 GetCooldown() const { return mCooldown; }

 private:
  const CActionInfoShoot* Info() const { return static_cast<const CActionInfoShoot*>(GetInfo()); }
  void Fire(CChannel* channel);
  void CoolDown(CChannel* channel);
  void RequestReload(CChannel* channel, float autoReloadMs) const;
  s32 FindWeaponItem() const;

  s32 mCooldown = 0;
  bool mHasTargetPosition = false;
  GVec3<float> mTargetPosition;
  s32 mTargetEntityId = -1;
  WeakPtr<CChannel> mWeaponChannel;
};

}  // namespace qoz::game
