#pragma once
// Actions that let data drive an entity's animation: "set_animation" plays one file on one layer of
// its entity, "set_animation_mode" switches a mode of an animator on or off (once, or re-asserted on
// every update), "launch_anim_event" raises an animation event when it starts and another when it is
// cancelled. The receivers are the presentation (TMsgSetAnimation), the animator (TMsgSetAnimMode)
// and the animation detectors (TMsgNotifyAnimEvent).
#include "Actions/CAction.h"
#include "Data/StatIds.h"
#include "Entities/CAnimation.h"
#include "qot/dtl/string.h"

namespace qoz::game {

class CActionInfoSetAnimation : public CActionInfo {
 public:
  // Fails for an unknown layer, a missing or empty "file" and a speed that is not finite.
  bool Load(const char* name, const resLock& value) override;
  bool HasFile() const { return !mFile.empty(); }

  s32 mLayer = -1;
  dtl::string mFile;  // empty for "none"
  float mSpeed = 1.0f;
  bool mLoop = false;
  bool mWaitFinish = false;
  bool mInterpolate = true;
  bool mAnimateProperties = true;
};

// Whose animator a targeted action speaks to.
enum EAnimTarget : s32 { ANIM_TARGET_OTHER = -1, ANIM_TARGET_EVENT_ENTITY = 0, ANIM_TARGET_OWNER = 1 };

class CActionInfoSetAnimationMode : public CActionInfo {
 public:
  enum EMoment : s32 { MOMENT_ON_ENTER = 0, MOMENT_ON_UPDATE = 1 };
  bool Load(const char* name, const resLock& value) override;

  TName mMode;
  bool mEnable = true;
  s32 mTarget = ANIM_TARGET_OWNER;
  s32 mMoment = MOMENT_ON_UPDATE;
  bool mIgnoreCancel = false;
  bool mAlwaysOnTop = false;
  s32 mTimeToWait = -1;
  bool mResetOnCancel = false;
};

class CActionInfoLaunchAnimEvent : public CActionInfo {
 public:
  // One event to raise: -1 for none.
  struct TSpec {
    s32 mEvent = -1;
    s32 mDuration = -1;
    u32 mDurationStat = kInvalidStatId;
    float mMovementSpeed = 0.0f;
    // A text, [name ticks (speed)] or { .event .duration_stat .movement_speed }. False for an unknown
    // event name, a list of another length and numbers that are not finite.
    bool Load(const resLock& value);
  };
  bool Load(const char* name, const resLock& value) override;

  TSpec mOnStart;
  TSpec mOnCancel;
  bool mWaitAnimationFinish = false;
  s32 mTarget = ANIM_TARGET_OWNER;
};

class CActionSetAnimation : public CAction {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_PLAYING = 1 };

  ~CActionSetAnimation() override = default;
  // False when the file does not load as an animation.
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetTicksLeft() const { return mTicksLeft; }
  const CAnimation& GetAnimation() const { return mAnimation; }

 private:
  const CActionInfoSetAnimation* Info() const { return static_cast<const CActionInfoSetAnimation*>(GetInfo()); }

  s32 mTicksLeft = -1;
  CAnimation mAnimation;
};

// The two targeted types share how they find the event's entity and keep its channel weakly: the
// target may go while they wait, and nothing is then sent.
class CActionAnimTargeted : public CAction {
 public:
  CChannel* GetTargetChannel() const { return mTarget.Get(); }
  s32 GetTicksLeft() const { return mTicksLeft; }

 protected:
  // Subscribes the search's answer and aims at the owner, or at the event's entity once found.
  // False when the entity has no channel.
  bool FindTarget(CActionManager* manager, s32 target);
  // True when the message was the answer to this action's search.
  bool OnFound(u32 messageType, const void* message);

  s32 mTicksLeft = -1;
  s32 mRequestId = -1;
  WeakPtr<CChannel> mTarget;
};

class CActionSetAnimationMode : public CActionAnimTargeted {
 public:
  enum EState : s32 { STATE_LAUNCHING = 0, STATE_WAITING = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

 private:
  const CActionInfoSetAnimationMode* Info() const {
    return static_cast<const CActionInfoSetAnimationMode*>(GetInfo());
  }
  // False when the action ended while the mode was switched.
  bool SendMode(bool enable, bool onTop);
};

class CActionLaunchAnimEvent : public CActionAnimTargeted {
 public:
  enum EState : s32 { STATE_LAUNCHING = 0, STATE_WAITING = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

 private:
  const CActionInfoLaunchAnimEvent* Info() const { return static_cast<const CActionInfoLaunchAnimEvent*>(GetInfo()); }
  // False when the action ended while the event was raised.
  bool Raise(const CActionInfoLaunchAnimEvent::TSpec& spec);
};

}  // namespace qoz::game
