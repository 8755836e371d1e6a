#include "Actions/CActionAnimation.h"

#include <limits.h>
#include <math.h>

#include "Data/DataReaders.h"
#include "Entities/AnimationEvents.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "anm/CAnimRes.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

// A text or an identifier; null for anything else.
const char* TextOf(const resLock& lock) {
  const u32 type = lock.GetType();
  return type == res::TYPE_STRING || type == res::TYPE_ID ? lock.AsString(nullptr) : nullptr;
}

s32 TargetOf(const resLock& lock) {
  if (lock.IsEmpty()) return ANIM_TARGET_OWNER;
  const TName id = lock.AsId(TName());
  return id == TName("action_owner") ? ANIM_TARGET_OWNER : id == TName("event_entity") ? ANIM_TARGET_EVENT_ENTITY
                                                                                        : ANIM_TARGET_OTHER;
}

// A number from data that is not finite is refused rather than carried into a count of ticks.
bool ReadFloat(const resLock& value, const char* key, float* out) {
  const resLock lock = value.DictFind(key);
  if (lock.IsEmpty()) return true;
  *out = lock.AsFloat(*out);
  return isfinite(*out);
}

}  // namespace

// ---- descriptions ----

bool CActionInfoSetAnimation::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mLayer = GetAnimLayerByName(value.DictFind("layer").AsString(nullptr));
  if (mLayer < 0) return false;
  const resLock file = value.DictFind("file");
  const char* text = file.GetType() == res::TYPE_FILEID ? file.GetFileId().GetFullPath() : TextOf(file);
  if (!text || !text[0]) return false;
  if (TName(text) != TName("none")) mFile = text;
  if (!ReadFloat(value, "speed", &mSpeed)) return false;
  mLoop = value.DictFind("loop").AsBool(false);
  mWaitFinish = value.DictFind("wait_finish").AsBool(false);
  mInterpolate = value.DictFind("interpolate").AsBool(true);
  mAnimateProperties = value.DictFind("animate_properties").AsBool(true);
  return true;
}

bool CActionInfoSetAnimationMode::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mMode = value.DictFind("animation_mode").AsId(TName());
  mEnable = value.DictFind("enable").AsBool(true);
  mTarget = TargetOf(value.DictFind("target_entity"));
  const TName moment = value.DictFind("when_to_set").AsId(TName("on_update"));
  mMoment = moment == TName("on_enter") ? MOMENT_ON_ENTER : MOMENT_ON_UPDATE;
  mIgnoreCancel = value.DictFind("ignore_cancel").AsBool(false);
  mAlwaysOnTop = value.DictFind("always_on_top").AsBool(false);
  mTimeToWait = value.DictFind("time_to_wait").AsInt(-1);
  mResetOnCancel = value.DictFind("reset_on_cancel").AsBool(false);
  return true;
}

bool CActionInfoLaunchAnimEvent::TSpec::Load(const resLock& value) {
  const resLock name = value.GetType() == res::TYPE_ARRAY ? value.Item(0u)
                       : value.GetType() == res::TYPE_DICT ? value.DictFind("event")
                                                           : value;
  if (value.GetType() == res::TYPE_ARRAY) {
    const u32 n = value.GetSize();
    if (n != 2 && n != 3) return false;
    mDuration = value.Item(1u).AsInt(-1);
    if (n == 3) mMovementSpeed = value.Item(2u).AsFloat(0.0f);
  } else if (value.GetType() == res::TYPE_DICT) {
    const resLock stat = value.DictFind("duration_stat");
    if (!stat.IsEmpty()) {
      const TName id = stat.AsId(TName());
      if (!id.IsEmpty()) mDurationStat = GetStatId(id);
    }
    mMovementSpeed = value.DictFind("movement_speed").AsFloat(0.0f);
  }
  mEvent = GetAnimationEventByName(TextOf(name));
  return mEvent >= 0 && isfinite(mMovementSpeed);
}

bool CActionInfoLaunchAnimEvent::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock start = value.DictFind("onstart");
  if (!start.IsEmpty() && !mOnStart.Load(start)) return false;
  const resLock cancel = value.DictFind("oncancel");
  if (!cancel.IsEmpty() && !mOnCancel.Load(cancel)) return false;
  mTarget = TargetOf(value.DictFind("target_entity"));
  mWaitAnimationFinish = value.DictFind("wait_animation_finish").AsBool(false);
  return true;
}

// ---- set_animation ----

bool CActionSetAnimation::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoSetAnimation* d = Info();
  if (d->HasFile()) {
    const anm::CAnimResRef clip = anm::LoadAnimRes(resFileId(d->mFile.c_str()));
    if (!clip.IsValid()) return false;
    mAnimation.SetResource(clip);
  }
  if (d->mWaitFinish) {
    const s32 ms = mAnimation.GetLength();
    // A speed of 0 holds the animation on its first frame, so it never plays through: the action
    // then waits until it is cancelled. Played backwards it takes as long as forwards.
    const double speed = fabs(double(d->mSpeed));
    if (ms < 0) {
      mTicksLeft = -1;
    } else if (!(speed > 0.0)) {
      mTicksLeft = INT_MAX;
    } else {
      const double played = trunc(double(ms) / speed);
      const double ticks = trunc(played / 1000.0 * 30.0);
      mTicksLeft = ticks >= double(INT_MAX) ? INT_MAX : s32(ticks);
    }
  }
  return true;
}

void CActionSetAnimation::OnState(s32 state, u32 type, const void*, CChannel*) {
  CStateLog log(*this);
  switch (state) {
    case STATE_IDLE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eIdle", "OnUpdate");
        ChangeState(STATE_PLAYING);
      }
      break;
    case STATE_PLAYING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("ePlayingAnim", "OnEnter");
        const CActionInfoSetAnimation* d = Info();
        TMsgSetAnimation play;
        play.mEvent = -1;
        play.mAnimation = &mAnimation;
        play.mLayer = d->mLayer;
        play.mStart = 0.0f;
        play.mSpeed = d->mSpeed;
        play.mLoop = d->mLoop;
        play.mFractional = d->mInterpolate;
        play.mBlendTime = 0.0f;
        play.mFrames = -1;
        play.mDirect = d->mAnimateProperties;
        play.mForceStop = false;
        if (CChannel* own = GetManager() ? GetManager()->GetEntityChannel() : nullptr) own->SendMessage(play);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("ePlayingAnim", "OnUpdate");
        if (mTicksLeft-- <= 1) SetFinished(true);
      }
      break;
    default:
      break;
  }
}

// ---- the targeted types ----

bool CActionAnimTargeted::FindTarget(CActionManager* manager, s32 target) {
  CChannel* own = manager->GetEntityChannel();
  if (!own) return false;
  own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  mTarget = own;
  // Launched by no event there is no entity to look for: the owner stays the target, as it does
  // when the search finds nothing.
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  if (target == ANIM_TARGET_EVENT_ENTITY && cause) {
    WeakPtr<CAction> alive(this);
    SendEntitySearchById(manager->GetLevelChannel(), cause->mValue, own, &mRequestId);
    return alive.Get() != nullptr;
  }
  return true;
}

bool CActionAnimTargeted::OnFound(u32 type, const void* message) {
  if (!Is<TMsgEntityFound>(type)) return false;
  const auto* found = static_cast<const TMsgEntityFound*>(message);
  if (found->mQueryId == mRequestId && mRequestId != -1 && found->mEntity) mTarget = &found->mEntity->mChannel;
  return true;
}

// ---- set_animation_mode ----

bool CActionSetAnimationMode::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (!FindTarget(manager, Info()->mTarget)) return false;
  mTicksLeft = Info()->mTimeToWait;
  return true;
}

void CActionSetAnimationMode::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
}

bool CActionSetAnimationMode::SendMode(bool enable, bool onTop) {
  CChannel* target = mTarget.Get();
  if (!target) return true;
  WeakPtr<CAction> alive(this);
  target->SendMessage(TMsgSetAnimMode{Info()->mMode.c_str(), enable, onTop});
  return alive.Get() != nullptr;
}

void CActionSetAnimationMode::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  const CActionInfoSetAnimationMode* d = Info();
  switch (state) {
    case STATE_LAUNCHING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eLaunching", "OnUpdate");
        if (d->mMoment == CActionInfoSetAnimationMode::MOMENT_ON_ENTER) {
          if (!SendMode(d->mEnable, d->mAlwaysOnTop)) return;
          if (d->mTimeToWait != 0) ChangeState(STATE_WAITING);
          else SetFinished(true);
        } else {
          if (!SendMode(false, false)) return;
          if (d->mEnable) SendMode(true, false);
        }
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eWaiting", "OnEnter");
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaiting", "OnUpdate");
        if (mTicksLeft >= 1 && --mTicksLeft == 0) SetFinished(true);
      }
      break;
    case GLOBAL_STATE:
      if (OnFound(type, message)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
      } else if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        if (!mTarget.Get() || !d->mEnable) break;
        if (d->mResetOnCancel) SendMode(true, d->mAlwaysOnTop);
        else if (!d->mIgnoreCancel) SendMode(false, d->mAlwaysOnTop);
      }
      break;
    default:
      break;
  }
}

// ---- launch_anim_event ----

bool CActionLaunchAnimEvent::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (!FindTarget(manager, Info()->mTarget)) return false;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgSetAnimation>(this, &CAction::HandleMessage);
  return true;
}

void CActionLaunchAnimEvent::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgSetAnimation>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
}

bool CActionLaunchAnimEvent::Raise(const CActionInfoLaunchAnimEvent::TSpec& spec) {
  CChannel* target = mTarget.Get();
  if (spec.mEvent < 0 || !target) return true;
  s32 duration = spec.mDuration;
  if (spec.mDurationStat != kInvalidStatId) {
    const CEntity* owner = GetEntity();
    const float seconds = owner ? owner->GetStat(spec.mDurationStat, 0.0f) : 0.0f;
    duration = ClampFloatToInt(truncf(seconds * CActionInfo::kTicksPerSecond));
  }
  WeakPtr<CAction> alive(this);
  target->SendMessage(TMsgNotifyAnimEvent{spec.mEvent, duration, spec.mMovementSpeed});
  return alive.Get() != nullptr;
}

void CActionLaunchAnimEvent::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  const CActionInfoLaunchAnimEvent* d = Info();
  switch (state) {
    case STATE_LAUNCHING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eLaunching", "OnUpdate");
        if (!Raise(d->mOnStart)) return;
        if (d->mWaitAnimationFinish) ChangeState(STATE_WAITING);
        else SetFinished(true);
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eWaiting", "OnEnter");
        mTicksLeft = -1;
      } else if (Is<TMsgSetAnimation>(type)) {
        log.Handled("eWaiting", "OnMsg TMsgSetAnimation");
        const auto* play = static_cast<const TMsgSetAnimation*>(message);
        // Another event's animation replaced the one this action waits for.
        mTicksLeft = play->mEvent == d->mOnStart.mEvent ? play->mFrames : 0;
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaiting", "OnUpdate");
        if (mTicksLeft >= 0 && mTicksLeft-- == 0) SetFinished(true);
      }
      break;
    case GLOBAL_STATE:
      if (OnFound(type, message)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
      } else if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        Raise(d->mOnCancel);
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
