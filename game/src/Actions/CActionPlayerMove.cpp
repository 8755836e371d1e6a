#include "Actions/CActionPlayerMove.h"

#include <math.h>

#include "Actions/ActionNames.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Game/CChannel.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

constexpr double kTwoPi = 6.283185307179586;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// A number of the description, or the default for a missing cell or one that is not finite.
float ReadFinite(const resLock& cell, float def) {
  const float v = ResReadFloat(cell, def);
  return isfinite(v) ? v : def;
}

const CMotor* MotorOf(const CAction& action) {
  const CEntity* entity = action.GetEntity();
  return entity ? entity->GetComponent<CMotor>() : nullptr;
}

// The planar part of a direction, of unit length; nothing for a vertical or unusable one.
TVec Planar(const TVec& d) {
  const float length = sqrtf(d.x * d.x + d.y * d.y);
  if (!(length > 0.0f) || !isfinite(length)) return TVec(0.0f, 0.0f, 0.0f);
  return TVec(d.x / length, d.y / length, 0.0f);
}

void SendOrder(CChannel* channel, s32 type, const TVec& v) {
  if (!channel) return;
  TMsgMoveOrder order;
  order.mType = type;
  order.mA = v.x;
  order.mB = v.y;
  order.mC = v.z;
  order.mD = 0.0f;
  channel->SendMessage(order);
}

void FaceHeading(CChannel* channel, float heading) {
  TVec direction;
  DirectionFromAngle(direction, heading);
  SendOrder(channel, TMsgMoveOrder::kFaceDirection, direction);
}

CChannel* OwnChannel(const CAction& action) {
  CActionManager* manager = action.GetManager();
  return manager ? manager->GetEntityChannel() : nullptr;
}

}  // namespace

// ---- descriptions ----

bool CActionInfoPlayerMove::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock dest = value.DictFind("dest");
  if (dest.GetType() == res::TYPE_ARRAY && dest.GetSize() == 3) {
    const TVec d(ResReadFloat(dest.Item(0u), NAN), ResReadFloat(dest.Item(1u), NAN), ResReadFloat(dest.Item(2u), NAN));
    // A point that is no number can never be reached: the key counts as absent.
    if (isfinite(d.x) && isfinite(d.y) && isfinite(d.z)) {
      mHasDestination = true;
      mDestination = d;
    }
  }
  return true;
}

bool CActionInfoPlayerRotate::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mReturnSpeed = ReadFinite(value.DictFind("return_speed"), 10.0f) * kDegrees;
  return true;
}

bool CActionInfoPlayerDizzy::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  // Seconds become ticks within an int: a longer wait than that is as good as for ever.
  const double ticks = double(ReadFinite(value.DictFind("time_before_cooldown"), 0.0f)) * 30.0;
  mTicksBeforeCooldown = ticks >= 2147483647.0 ? 0x7FFFFFFF : (ticks <= -2147483648.0 ? s32(0x80000000u) : s32(ticks));
  mCooldownRate = ReadFinite(value.DictFind("cooldown_rate"), 0.0f);
  mDizzinessLimit = ReadFinite(value.DictFind("dizziness_limit"), 0.0f);
  return true;
}

// ---- player_move ----

bool CActionPlayerMove::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* own = manager->GetEntityChannel()) {
    if (Info()->mHasDestination) {
      own->RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
    } else {
      own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
      own->RegisterCallback<TMsgEntityReoriented>(this, &CAction::HandleMessage);
    }
  }
  mInputX = mInputY = 0.0f;
  const CMotor* motor = MotorOf(*this);
  mForward = motor ? Planar(motor->GetPosition().mDirection) : TVec(0.0f, 0.0f, 0.0f);
  return true;
}

void CActionPlayerMove::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  if (GetInfo() && Info()->mHasDestination) {
    own->RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  } else {
    own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgEntityReoriented>(this, &CAction::HandleMessage);
  }
}

bool CActionPlayerMove::TakeStick(const TMsgActionEvent& event) {
  if (event.mEvent != ACTION_EVENT_MOVEMENT) return false;
  const float x = event.mPlacement.mPosition.x, y = event.mPlacement.mPosition.y;
  // A stick position that is no number would send the entity nowhere for ever.
  if (!isfinite(x) || !isfinite(y)) return false;
  mInputX = x;
  mInputY = y;
  return true;
}

void CActionPlayerMove::ApplyInput(CChannel* channel) const {
  const float x = mInputX, y = mInputY;
  const TVec& f = mForward;
  // The stick's forward part along the facing, its side part 90 degrees clockwise of it.
  const TVec v(x * f.x + y * f.y, x * f.y - y * f.x, x * f.z);
  // A centred stick sends nothing: the motor keeps the order it has.
  if (v.x * v.x + v.y * v.y + v.z * v.z > 0.0f) SendOrder(channel, TMsgMoveOrder::kDirection, v);
}

void CActionPlayerMove::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_IDLE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eIdle", "OnUpdate");
        ChangeState(Info()->mHasDestination ? STATE_GOING_TO_DEST : STATE_RUNNING);
      } else if (Is<TMsgActionEvent>(type)) {
        // A key goes down once: pressed between the entity's making (a spawn) and its first tick, its
        // movement is kept for the running state to apply, or the player would stand while it is held.
        log.Handled("eIdle", "OnMsg TMsgActionEvent");
        TakeStick(*static_cast<const TMsgActionEvent*>(message));
      }
      break;
    case STATE_RUNNING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eRunning", "OnEnter");
        ApplyInput(channel);
      } else if (Is<TMsgActionEvent>(type)) {
        log.Handled("eRunning", "OnMsg TMsgActionEvent");
        if (TakeStick(*static_cast<const TMsgActionEvent*>(message))) ApplyInput(channel);
      } else if (Is<TMsgEntityReoriented>(type)) {
        log.Handled("eRunning", "OnMsg TMsgEntityReoriented");
        mForward = Planar(static_cast<const TMsgEntityReoriented*>(message)->mDirection);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eRunning", "OnUpdate");
        ApplyInput(channel);
      }
      break;
    case STATE_GOING_TO_DEST:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eGoingToDest", "OnEnter");
        SendOrder(channel, TMsgMoveOrder::kWalkTo, Info()->mDestination);
      } else if (Is<TMsgEntityMoved>(type)) {
        log.Handled("eGoingToDest", "OnMsg TMsgEntityMoved");
        const TVec& at = static_cast<const TMsgEntityMoved*>(message)->mPlacement.mPosition;
        const TVec& to = Info()->mDestination;
        const float dx = at.x - to.x, dy = at.y - to.y, dz = at.z - to.z;
        if (dx * dx + dy * dy + dz * dz < kArrivalDistanceSq) SetFinished(true);
      }
      break;
    default:
      break;
  }
}

// ---- player_rotate ----

bool CActionPlayerRotate::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CMotor* motor = MotorOf(*this);
  mHeading = mBaseHeading = motor ? AngleOfVector(motor->GetPosition().mDirection) : 0.0f;
  mReturnRate = mReturnProgress = 0.0f;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionPlayerRotate::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionPlayerRotate::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case GLOBAL_STATE:
      if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        FaceHeading(OwnChannel(*this), mBaseHeading);
      }
      break;
    case STATE_ROTATING:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("eRotating", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent == ACTION_EVENT_PLAYER_ROTATION_UPDATE) {
          const float value = event->mPlacement.mPosition.x;
          if (!isfinite(value)) break;
          mHeading = float(fmod(double(mHeading) - double(value), kTwoPi));
          FaceHeading(channel, mHeading);
        } else if (event->mEvent == ACTION_EVENT_PLAYER_ROTATION_FINISH) {
          ChangeState(STATE_RETURNING);
        }
      }
      break;
    case STATE_RETURNING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eReturning", "OnEnter");
        if (mHeading != mBaseHeading) {
          const float speed = Info()->mReturnSpeed;
          // A return speed of nothing never gets back: the heading goes home at once.
          mReturnRate = speed > 0.0f ? 1.0f / (fabsf(mHeading - mBaseHeading) / speed) : 1.0f;
          mReturnProgress = 0.0f;
        }
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eReturning", "OnUpdate");
        if (mHeading == mBaseHeading) {
          SetFinished(true);
          break;
        }
        const float t = mReturnProgress;
        mHeading = (1.0f - t) * (1.0f - t) * mHeading + (2.0f * t - t * t) * mBaseHeading;
        mReturnProgress = t + mReturnRate < 1.0f ? t + mReturnRate : 1.0f;
        FaceHeading(channel, mHeading);
      } else if (Is<TMsgActionEvent>(type)) {
        log.Handled("eReturning", "OnMsg TMsgActionEvent");
        if (static_cast<const TMsgActionEvent*>(message)->mEvent == ACTION_EVENT_PLAYER_ROTATION_START)
          ChangeState(STATE_ROTATING);
      }
      break;
    default:
      break;
  }
}

// ---- player_dizzy ----

bool CActionPlayerDizzy::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  mDizziness = 0.0f;
  mCountdown = -1;
  if (CChannel* own = manager->GetEntityChannel()) own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionPlayerDizzy::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionPlayerDizzy::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        const float value = event->mPlacement.mPosition.x;
        if (event->mEvent != ACTION_EVENT_PLAYER_ROTATION_UPDATE || value == 0.0f || !isfinite(value)) break;
        mDizziness += fabsf(value);
        mCountdown = Info()->mTicksBeforeCooldown;
        ChangeState(STATE_RUNNING);
      }
      break;
    case STATE_RUNNING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eRunning", "OnUpdate");
        if (mCountdown < 1) break;
        if (mDizziness >= Info()->mDizzinessLimit) {
          TMsgActionEvent dizzy;
          dizzy.mEvent = ACTION_EVENT_PLAYER_DIZZY;
          dizzy.mFlag = false;
          dizzy.mValue = -1;
          // Finished before the event goes out: what hears it may end the entity, and this action.
          SetFinished(true);
          if (channel) channel->SendMessage(dizzy);
          break;
        }
        const s32 before = mCountdown--;
        if (before <= 1) ChangeState(STATE_COOLING_DOWN);
      }
      break;
    case STATE_COOLING_DOWN:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eCoolingDown", "OnUpdate");
        mDizziness -= Info()->mCooldownRate;
        if (mDizziness <= 0.0f) SetFinished(true);
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
