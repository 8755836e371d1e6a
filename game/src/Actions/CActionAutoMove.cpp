#include "Actions/CActionAutoMove.h"

#include <math.h>

#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TVec = GVec3<float>;

constexpr float kPi = 3.14159265358979f;

// A name's id; the invalid id for an absent or unknown name.
u32 KnownStat(const resLock& lock) {
  const TName name = lock.AsId(TName());
  return name.IsEmpty() ? kInvalidStatId : FindStatId(name.c_str());
}

// Where an entity stands: its motor's position, else its projectile controller's, else the origin.
TVec PositionOf(const CEntity* entity) {
  if (!entity) return TVec();
  if (const CMotor* motor = entity->GetComponent<CMotor>()) return motor->GetPosition().mPosition;
  if (const CProjectileController* projectile = entity->GetComponent<CProjectileController>())
    return projectile->GetPosition();
  return TVec();
}

// The unit vector along v; none for a vector of no length (a target on the mover's own spot).
bool Normalised(const TVec& v, TVec& out) {
  const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 0.0f) || !isfinite(length)) return false;
  out = TVec(v.x / length, v.y / length, v.z / length);
  return true;
}


bool FiniteNumber(const resLock& lock, float def, float& out) {
  out = ResReadFloat(lock, def);
  return isfinite(out);
}

}  // namespace

// ---- auto_move ----

bool CActionInfoAutoMove::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mDurationStat = KnownStat(value.DictFind("duration_stat"));
  mDuration = ResReadInt(value.DictFind("duration"), -1);
  if (!FiniteNumber(value.DictFind("initial_speed"), -1.0f, mInitialSpeed) ||
      !FiniteNumber(value.DictFind("acceleration"), -1.0f, mAcceleration))
    return false;
  mInitialSpeedStat = KnownStat(value.DictFind("initial_speed_stat"));
  mAccelerationStat = KnownStat(value.DictFind("acceleration_stat"));
  const resLock order = value.DictFind("order");
  if (!order.IsEmpty()) {
    const TName id = order.AsId(TName());
    if (id == TName("advance")) mOrder = ORDER_ADVANCE;
    else if (id == TName("attach_to_level")) mOrder = ORDER_ATTACH_TO_LEVEL;
    else if (id == TName("attach_to_entity")) mOrder = ORDER_ATTACH_TO_ENTITY;
    else if (id == TName("follow_entity")) mOrder = ORDER_FOLLOW_ENTITY;
    else return false;
  }
  const resLock direction = value.DictFind("direction");
  if (!direction.IsEmpty()) {
    mDirection = ResReadVec3(direction, mDirection);
    if (!isfinite(mDirection.x) || !isfinite(mDirection.y) || !isfinite(mDirection.z)) return false;
  }
  mIgnoreEntitySpeed = ResReadBool(value.DictFind("ignore_entity_speed"), false);
  mAttachAdjustRotation = ResReadBool(value.DictFind("attach_adjust_rotation"), false);
  return true;
}

bool CActionAutoMove::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoAutoMove* d = Info();
  CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  if (!entity || !own) return false;
  auto stat = [entity](u32 statId) {
    const float v = statId == kInvalidStatId ? 0.0f : entity->GetStat(statId, 0.0f);
    return isfinite(v) ? v : 0.0f;
  };

  mDuration = d->mDuration >= 0 ? d->mDuration : ClampFloatToInt(truncf(stat(d->mDurationStat) * CActionInfo::kTicksPerSecond));
  // A negative time would count down for ever; it moves once, like a duration of 0.
  if (mDuration < 0) mDuration = 0;
  mTicksLeft = mDuration;

  TMathQuat frame = TMathQuat::Identity();
  const CMotor* motor = entity->GetComponent<CMotor>();
  if (motor) QuatFromAngleZ(frame, AngleOfVector(motor->GetPosition().mDirection));
  else if (const CProjectileController* projectile = entity->GetComponent<CProjectileController>())
    frame = projectile->GetOrientation();

  const TMsgActionEvent* cause = manager->GetLaunchCause();
  // The search and the registration may end the entity, its channel and its manager (this action,
  // not listed yet, outlives them until the launch lets it go).
  WeakPtr<CEntity> entityAlive(entity);
  if (d->mOrder == CActionInfoAutoMove::ORDER_FOLLOW_ENTITY) {
    own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
    // Without a launching event there is no entity to look for: the first update stops.
    if (cause) {
      SendEntitySearchById(manager->GetLevelChannel(), cause->mValue, own, &mRequestId);
      if (!entityAlive.Get()) return false;
    }
  }

  // Towards the event's placement; a placement on the mover's own spot has no direction, and the
  // description's is taken instead.
  if (!(cause && cause->mValue != -1 &&
        Normalised(cause->mPlacement.mPosition - PositionOf(entity), mDirection)))
    mDirection = numeric::Rotate(frame, d->mDirection);

  if (d->mInitialSpeed >= 0.0f) {
    mSpeed = d->mInitialSpeed / CActionInfo::kTicksPerSecond;
    mAcceleration = d->mAcceleration / CActionInfo::kTicksPerSecond;
  } else {
    TMsgRegisterToStatChanges reg{};
    for (u32 i = 0; i < kStatsPerMessage; ++i) reg.mStatIds[i] = kInvalidStatId;
    reg.mStatIds[0] = d->mInitialSpeedStat;
    reg.mStatIds[1] = d->mAccelerationStat;
    reg.mCount = 2;
    reg.mMode = 0;
    reg.mChannel = own;
    own->RegisterCallback<TMsgStatChanged>(this, &CAction::HandleMessage);
    own->SendMessage(reg);
    if (!entityAlive.Get()) return false;
    mSpeed = stat(d->mInitialSpeedStat) / CActionInfo::kTicksPerSecond;
    mAcceleration = stat(d->mAccelerationStat) / CActionInfo::kTicksPerSecond;
  }
  return true;
}

void CActionAutoMove::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgStatChanged>(this, &CAction::HandleMessage);
}

void CActionAutoMove::Stop(CChannel* channel) {
  WeakPtr<CAction> alive(this);
  if (channel) {
    TMsgMoveOrder order;
    order.mType = TMsgMoveOrder::kClearOrders;
    channel->SendMessage(order);
  }
  if (alive.Get()) SetFinished(true);
}

void CActionAutoMove::Tick(CChannel* channel) {
  const CActionInfoAutoMove* d = Info();
  if (mTicksLeft != 0) --mTicksLeft;
  mSpeed = fmaxf(0.0f, mSpeed + mAcceleration);
  // Finishing is decided before the order: a receiver of the order may end the entity.
  const bool last = mTicksLeft == 0;
  TMsgMoveOrder order;
  switch (d->mOrder) {
    case CActionInfoAutoMove::ORDER_ATTACH_TO_LEVEL:
      order.mType = TMsgMoveOrder::kStop;
      order.mA = d->mAttachAdjustRotation ? 1.0f : 0.0f;
      break;
    case CActionInfoAutoMove::ORDER_ATTACH_TO_ENTITY:
      order.mType = TMsgMoveOrder::kStick;
      break;
    case CActionInfoAutoMove::ORDER_FOLLOW_ENTITY: {
      const CEntity* followed = mFollowed.Get();
      if (!followed) {
        Stop(channel);
        return;
      }
      TVec towards;
      // Already on the followed entity's spot: no step this tick rather than a direction of no number.
      if (!Normalised(PositionOf(followed) - PositionOf(GetEntity()), towards)) towards = TVec();
      mDirection = towards;
      [[fallthrough]];
    }
    default:
      order.mType = d->mIgnoreEntitySpeed ? TMsgMoveOrder::kFixedStep : TMsgMoveOrder::kDirection;
      order.mA = mDirection.x * mSpeed;
      order.mB = mDirection.y * mSpeed;
      order.mC = mDirection.z * mSpeed;
      order.mD = 0.0f;
      break;
  }
  if (last) SetFinished(true);
  if (channel) channel->SendMessage(order);
}

void CActionAutoMove::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  if (state == STATE_RUNNING && Is<TMsgActionUpdateState>(type)) {
    log.Handled("eRunning", "OnUpdate");
    Tick(channel);
    return;
  }
  if (state != GLOBAL_STATE) return;
  if (Is<TMsgEntityFound>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
    const auto* found = static_cast<const TMsgEntityFound*>(message);
    if (mRequestId != -1 && found->mQueryId == mRequestId) mFollowed = found->mEntity;
  } else if (Is<TMsgStatChanged>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgStatChanged");
    const auto* changed = static_cast<const TMsgStatChanged*>(message);
    // A value that is no number would leave the speed none for good.
    if (!isfinite(changed->mNewValue)) return;
    if (changed->mStatId == Info()->mInitialSpeedStat) {
      mSpeed = changed->mNewValue / CActionInfo::kTicksPerSecond;
      if (changed->mNewValue == 0.0f) {
        CActionManager* manager = GetManager();
        Stop(manager ? manager->GetEntityChannel() : nullptr);
      }
    } else if (changed->mStatId == Info()->mAccelerationStat) {
      mAcceleration = changed->mNewValue / CActionInfo::kTicksPerSecond;
    }
  }
}

// ---- movement_mod ----

bool CActionInfoMovementMod::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const TName type = value.DictFind("mod_type").AsId(TName());
  if (type == TName("run")) mModType = MOD_RUN;
  else if (type == TName("strafe")) mModType = MOD_STRAFE;
  else if (type == TName("backwards")) mModType = MOD_BACKWARDS;
  else if (type == TName("falling")) mModType = MOD_FALLING;
  else return false;
  mAngleStat = KnownStat(value.DictFind("angle_stat"));
  mSpeedModStat = KnownStat(value.DictFind("speedmod_stat"));
  if (mAngleStat == kInvalidStatId || mSpeedModStat == kInvalidStatId) return false;
  const resLock delay = value.DictFind("time_to_apply_stat");
  if (!delay.IsEmpty()) {
    mTimeToApplyStat = KnownStat(delay);
    if (mTimeToApplyStat == kInvalidStatId) return false;
  }
  return true;
}

bool CActionMovementMod::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoMovementMod* d = Info();
  const CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  if (!entity || !own) return false;
  float angle = entity->GetStat(d->mAngleStat, 60.0f);
  if (!isfinite(angle)) angle = 60.0f;
  const float delayMs = d->mTimeToApplyStat == kInvalidStatId ? 0.0f : entity->GetStat(d->mTimeToApplyStat, 0.0f);
  mDelay = ClampFloatToInt(truncf(delayMs / 1000.0f * CActionInfo::kTicksPerSecond));
  // No time at all applies at once already; a delay below it would only run the count past its end.
  if (mDelay < 0) mDelay = 0;
  mCountdown = mDelay;
  mConeCosine = cosf(angle * kPi / 180.0f * 0.5f);
  if (d->mModType == CActionInfoMovementMod::MOD_FALLING) own->RegisterCallback<TMsgEntityFalling>(this, &CAction::HandleMessage);
  else own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionMovementMod::SetFinished(bool finished) {
  if (finished) {
    // A listener of the stat may end the entity, and this action with it.
    WeakPtr<CAction> alive(this);
    SetApplied(false);
    if (!alive.Get()) return;
  }
  CAction::SetFinished(finished);
}

void CActionMovementMod::Unsubscribe(CChannel* own, CChannel*) {
  // Taken away without finishing while its entity lives: the entity keeps no bonus of an action
  // that no longer watches its movement.
  SetApplied(false);
  if (!own) return;
  own->RemoveCallback<TMsgEntityFalling>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

bool CActionMovementMod::IsInside(float x, float y) const {
  const float lengthSq = x * x + y * y;
  // A centred stick has no direction.
  if (!(lengthSq > 0.0f)) return false;
  const float length = sqrtf(lengthSq);
  const float nx = x / length, ny = y / length, c = mConeCosine;
  switch (Info()->mModType) {
    case CActionInfoMovementMod::MOD_RUN:
      return fabsf(lengthSq - 1.0f) <= 1e-6f && x >= 0.0f && nx >= c;
    case CActionInfoMovementMod::MOD_STRAFE:
      return fabsf(ny) >= c;
    case CActionInfoMovementMod::MOD_BACKWARDS:
      return -nx >= c;
    default:
      return false;
  }
}

void CActionMovementMod::SetApplied(bool wanted) {
  if (wanted == mApplied) return;
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  const CEntity* entity = GetEntity();
  if (wanted) {
    const float m = entity ? entity->GetStat(Info()->mSpeedModStat, 1.0f) : 1.0f;
    // A factor that is no number would leave "speed" none for good.
    mAppliedFactor = isfinite(m) ? m : 1.0f;
  }
  mApplied = wanted;
  // The factor taken back is the one given, even when the stat has changed since.
  if (!own) return;
  if (wanted) own->SendMessage(TMsgAddStatBonus{STAT_SPEED, mAppliedFactor, true});
  else own->SendMessage(TMsgRemoveStatBonus{STAT_SPEED, mAppliedFactor, true});
}

void CActionMovementMod::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  switch (state) {
    case STATE_INSIDE:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eInsideModArea", "OnEnter");
        mCountdown = mDelay - 1;
        if (mDelay <= 1) ChangeState(STATE_APPLIED);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eInsideModArea", "OnUpdate");
        const s32 was = mCountdown;
        if (was > INT32_MIN) mCountdown = was - 1;
        if (was <= 1) ChangeState(STATE_APPLIED);
      }
      break;
    case STATE_APPLIED:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eModApplied", "OnEnter");
        SetApplied(true);
      } else if (Is<TMsgActionLeaveState>(type)) {
        log.Handled("eModApplied", "OnLeave");
        SetApplied(false);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eModApplied", "OnUpdate");
      }
      break;
    case STATE_NOT_INSIDE:
      break;
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent != ACTION_EVENT_MOVEMENT) return;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        const bool inside = IsInside(event->mPlacement.mPosition.x, event->mPlacement.mPosition.y);
        if (inside && GetState() == STATE_NOT_INSIDE) ChangeState(STATE_INSIDE);
        else if (!inside && GetState() != STATE_NOT_INSIDE) ChangeState(STATE_NOT_INSIDE);
      } else if (Is<TMsgEntityFalling>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFalling");
        const s32 kind = static_cast<const TMsgEntityFalling*>(message)->mKind;
        if (kind == TMsgEntityFalling::kTakeOff && GetState() == STATE_NOT_INSIDE) ChangeState(STATE_INSIDE);
        else if (kind == TMsgEntityFalling::kLanded && GetState() != STATE_NOT_INSIDE) ChangeState(STATE_NOT_INSIDE);
      } else if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        SetApplied(false);
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
