#pragma once
// "auto_move" drives an entity's motor or projectile controller by itself for a number of ticks:
// along a direction at a speed changed each tick by a constant acceleration, after another entity,
// or kept attached to the level or to what it touched. "movement_mod" watches how the player moves
// (running, strafing, walking backwards, falling) and, after a delay, multiplies the "speed" stat
// for as long as that movement lasts.
#include "Actions/CAction.h"
#include "Data/StatIds.h"
#include "numeric/GVec.h"

namespace qoz::game {

class CActionInfoAutoMove : public CActionInfo {
 public:
  enum EOrder : s32 { ORDER_ADVANCE = 0, ORDER_ATTACH_TO_LEVEL = 1, ORDER_ATTACH_TO_ENTITY = 2, ORDER_FOLLOW_ENTITY = 3 };
  // Fails for an unknown "order" and for numbers that are no numbers.
  bool Load(const char* name, const resLock& value) override;

  u32 mDurationStat = kInvalidStatId;
  s32 mDuration = -1;           // ticks; negative: the duration stat, in seconds
  float mInitialSpeed = -1.0f;  // per second; negative: the two speed stats
  float mAcceleration = -1.0f;  // per second per tick
  u32 mInitialSpeedStat = kInvalidStatId;
  u32 mAccelerationStat = kInvalidStatId;
  s32 mOrder = ORDER_ADVANCE;
  GVec3<float> mDirection{0.0f, 1.0f, 0.0f};
  bool mIgnoreEntitySpeed = false;
  bool mAttachAdjustRotation = false;
};

class CActionAutoMove : public CAction {
 public:
  enum EState : s32 { STATE_RUNNING = 0 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetTicksLeft() const { return mTicksLeft; }
  const GVec3<float>& GetDirection() const { return mDirection; }
  float GetSpeed() const { return mSpeed; }
  float GetAcceleration() const { return mAcceleration; }

 private:
  const CActionInfoAutoMove* Info() const { return static_cast<const CActionInfoAutoMove*>(GetInfo()); }
  void Tick(CChannel* channel);
  // Sends a drop-every-order and finishes.
  void Stop(CChannel* channel);

  s32 mDuration = 0;
  s32 mTicksLeft = 0;
  GVec3<float> mDirection;
  float mSpeed = 0.0f;
  float mAcceleration = 0.0f;
  WeakPtr<CEntity> mFollowed;
  s32 mRequestId = -1;
};

class CActionInfoMovementMod : public CActionInfo {
 public:
  enum EModType : s32 { MOD_RUN = 0, MOD_STRAFE = 1, MOD_BACKWARDS = 2, MOD_FALLING = 3 };
  // Fails without a known "mod_type", without known "angle_stat" and "speedmod_stat", and for a
  // "time_to_apply_stat" that names no known stat.
  bool Load(const char* name, const resLock& value) override;

  s32 mModType = MOD_RUN;
  u32 mAngleStat = kInvalidStatId;
  u32 mSpeedModStat = kInvalidStatId;
  u32 mTimeToApplyStat = kInvalidStatId;
};

class CActionMovementMod : public CAction {
 public:
  enum EState : s32 { STATE_NOT_INSIDE = 0, STATE_INSIDE = 1, STATE_APPLIED = 2 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  // However it ends (its time to live, a cancel), the bonus goes with it.
  void SetFinished(bool finished) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  // Whether a stick at (x forward, y to the side) is inside this modifier's cone.
  bool IsInside(float x, float y) const;
  bool IsApplied() const { return mApplied; }
  s32 GetDelay() const { return mDelay; }
  float GetConeCosine() const { return mConeCosine; }

 private:
  const CActionInfoMovementMod* Info() const { return static_cast<const CActionInfoMovementMod*>(GetInfo()); }
  void SetApplied(bool wanted);

  bool mApplied = false;
  s32 mCountdown = 0;
  s32 mDelay = 0;
  float mConeCosine = 1.0f;
  // The multiplier given to "speed" when applied, taken back as it was given.
  float mAppliedFactor = 1.0f;
};

}  // namespace qoz::game
