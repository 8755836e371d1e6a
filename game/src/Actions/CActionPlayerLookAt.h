#pragma once
// "player_lookat": where the player's entity looks. It keeps a heading and a pitch, changes them by
// the look input, weapon recoil, forced look targets (an entity's zone or a point) and a slow return
// of the pitch to the horizon, keeps the pitch within the map's limits and turns each look event
// into a facing order for the motor. Every crosshair interval it casts a ray from the eye along the
// look and publishes what lies under the crosshair (TMsgEnemyOnTarget on "Level"), which it also
// answers to the shoot action. With a fixed "look_at_dir" it turns the entity once and finishes.
#include "Actions/CAction.h"
#include "Entities/ComponentMessages.h"
#include "Game/WeakPtr.h"

namespace qoz::game {

class CActionInfoPlayerLookAt : public CActionInfo {
 public:
  // Never fails beyond the base keys; "disable_input" is read even then.
  bool Load(const char* name, const resLock& value) override;

  bool mHasLookDirection = false;
  GVec3<float> mLookDirection;
  s32 mCrosshairChecksPerSecond = 30;
  float mMinPitchLocked = 0.0f, mMinPitchUnlocked = 0.0f;  // radians
  float mMaxPitchLocked = 0.0f, mMaxPitchUnlocked = 0.0f;
  s32 mAutocenterWaitTicks = 0;
  s32 mAutocenterTimeMs = 0;
  bool mDisableInput = false;
};

class CActionPlayerLookAt : public CAction {
 public:
  enum EState : s32 { STATE_RUNNING = 0, STATE_LOOKING_AT = 1 };
  // Updates after the last shot before the recoil starts coming back, and the share it gives back.
  static constexpr u32 kRecoilRecoveryDelay = 5;
  static constexpr float kRecoilRecoveryShare = 0.125f;

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  float GetHeading() const { return mHeading; }
  float GetPitch() const { return mPitch; }
  float GetRecoil() const { return mRecoil; }
  s32 GetCrosshairInterval() const { return mCrosshairInterval; }
  s32 GetAutocenterCountdown() const { return mAutocenterCountdown; }
  const TMsgEnemyOnTarget& GetOnTarget() const { return mOnTarget; }
  bool IsVerticalAxisLocked() const { return mVerticalAxisLocked; }

 private:
  const CActionInfoPlayerLookAt* Info() const { return static_cast<const CActionInfoPlayerLookAt*>(GetInfo()); }
  void OnLookEvent(const TMsgActionEvent* event, CChannel* channel);
  void TrackingStep(float dt, float& dHeading, float& dPitch);
  // The unit direction from the eye to the look target; false when the eye or the target is unplaced.
  bool FindTargetDirection(GVec3<float>& u) const;
  void OnShot();
  void OnUpdate(CChannel* channel);
  void Face(CChannel* channel, const GVec3<float>& direction) const;
  bool AskEye(GVec3<float>& eye) const;

  float mHeading = 0.0f;
  float mPitch = 0.0f;
  u32 mTicksSinceShot = 0;
  float mRecoil = 0.0f;
  bool mAiming = false;
  u32 mLastLookTime = 0;
  s32 mLookTargetEntity = -1;
  GVec3<float> mLookTargetPoint;
  bool mLookAtPoint = false;
  s32 mLookTargetZone = -1;
  s32 mLookTimeLeft = 0;
  float mLookTurnSpeed = 0.0f;
  s32 mAutocenterCountdown = 0;
  s32 mAutocenterWait = 0;
  float mAutocenterTime = 0.0f;
  WeakPtr<CEntity> mAutotarget;
  s32 mAutotargetZone = -1;
  TMsgEnemyOnTarget mOnTarget;
  GVec3<float> mLookDirection;
  s32 mCrosshairCountdown = 0;
  s32 mCrosshairInterval = 1;
  bool mVerticalAxisLocked = false;
};

}  // namespace qoz::game
