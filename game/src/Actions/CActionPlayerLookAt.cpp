#include "Actions/CActionPlayerLookAt.h"

#include <math.h>

#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "res/EType.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kTrackingTolerance = 1e-4f;
constexpr float kDefaultReach = 1000.0f;
constexpr s32 kZoneEye = 0;
constexpr s32 kThickLayers = 6;

float PitchOf(const TVec& v) {
  const float z = v.z < -1.0f ? -1.0f : (v.z > 1.0f ? 1.0f : v.z);
  return float(asin(double(z)));
}

// A number of the description, or the default for a missing cell or one that is not finite.
float ReadFinite(const resLock& cell, float def) {
  const float v = ResReadFloat(cell, def);
  return isfinite(v) ? v : def;
}

void ReadLimits(const resLock& value, float& locked, float& unlocked) {
  if (value.GetType() != res::TYPE_DICT) return;
  locked = ReadFinite(value.DictFind("locked"), 0.0f) * kDegrees;
  unlocked = ReadFinite(value.DictFind("unlocked"), 0.0f) * kDegrees;
}

float Clamp(float v, float limit) { return v > limit ? limit : (v < -limit ? -limit : v); }

}  // namespace

bool CActionInfoPlayerLookAt::Load(const char* name, const resLock& value) {
  const bool base = CActionInfo::Load(name, value);
  mDisableInput = ResReadBool(value.DictFind("disable_input"), false);
  if (!base) return false;
  const resLock dir = value.DictFind("look_at_dir");
  if (dir.GetType() == res::TYPE_ARRAY && dir.GetSize() == 3) {
    const TVec d(ResReadFloat(dir.Item(0u), NAN), ResReadFloat(dir.Item(1u), NAN), ResReadFloat(dir.Item(2u), NAN));
    // A direction that is no number or has no length cannot be faced: the key counts as absent.
    const TVec unit = UnitOrZero(d);
    if (unit.x != 0.0f || unit.y != 0.0f || unit.z != 0.0f) {
      mHasLookDirection = true;
      mLookDirection = unit;
    }
  }
  // Checks per second below one would make no interval at all (a division by zero): one a second is
  // the rarest check there is; more than the tick rate counts as every tick.
  const s32 freq = ResReadInt(value.DictFind("crosshair_check_freq"), 30);
  mCrosshairChecksPerSecond = freq < 1 ? 1 : freq;
  ReadLimits(value.DictFind("min_y_angle"), mMinPitchLocked, mMinPitchUnlocked);
  ReadLimits(value.DictFind("max_y_angle"), mMaxPitchLocked, mMaxPitchUnlocked);
  const s32 wait = ResReadInt(value.DictFind("autocenter_wait_time"), 0);
  mAutocenterWaitTicks = s32(s64(wait) * 30 / 1000);
  mAutocenterTimeMs = ResReadInt(value.DictFind("autocenter_time"), 0);
  return true;
}

bool CActionPlayerLookAt::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  const bool base = CAction::Init(id, info, manager);
  CChannel* own = base ? manager->GetEntityChannel() : nullptr;
  if (own) {
    own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgShoot>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgEntityAimChanged>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgLookAtEntity>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgLookAtPoint>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgSetAutotarget>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgQueryEnemyOnTarget>(this, &CAction::HandleMessage);
    const CEntity* entity = GetEntity();
    if (const CMotor* motor = entity ? entity->GetComponent<CMotor>() : nullptr) {
      const TVec& facing = motor->GetPosition().mDirection;
      mHeading = AngleOfVector(facing);
      mPitch = PitchOf(facing);
    }
    MakeRotationFromAngles(mLookDirection, mHeading, mPitch);
  }
  const CActionInfoPlayerLookAt* desc = base ? Info() : nullptr;
  const s32 checks = desc ? desc->mCrosshairChecksPerSecond : 30;
  mCrosshairInterval = 30 / (checks < 30 ? checks : 30);
  mCrosshairCountdown = 0;
  if (!base) return false;

  TMatchConfig config;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr)
    application->SendMessage(TMsgQueryMatchConfig{&config});
  // The registry is asked only when the game made it: an action does not bring it into being.
  const CLocationsRegistry* locations = CSingleton<CLocationsRegistry>::Get();
  const CLocationDesc* location =
      locations && config.mLocation >= 0 ? locations->GetAvailableLocation(u32(config.mLocation)) : nullptr;
  mVerticalAxisLocked = location && location->GetLockVerticalAxis();
  mAutocenterCountdown = mAutocenterWait = desc->mAutocenterWaitTicks;
  mAutocenterTime = float(desc->mAutocenterTimeMs);
  ChangeState(desc->mHasLookDirection ? STATE_LOOKING_AT : STATE_RUNNING);
  return true;
}

void CActionPlayerLookAt::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgShoot>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgEntityAimChanged>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgLookAtEntity>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgLookAtPoint>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgSetAutotarget>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgQueryEnemyOnTarget>(this, &CAction::HandleMessage);
}

void CActionPlayerLookAt::Face(CChannel* channel, const TVec& direction) const {
  if (!channel) return;
  TMsgMoveOrder order;
  order.mType = TMsgMoveOrder::kFaceDirection;
  order.mA = direction.x;
  order.mB = direction.y;
  order.mC = direction.z;
  order.mD = 0.0f;
  channel->SendMessage(order);
}

bool CActionPlayerLookAt::AskEye(TVec& eye) const {
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!own) return false;
  TMsgGetEntityZonePos ask;
  ask.mZone = kZoneEye;
  own->SendMessage(ask);
  eye = ask.mPosition;
  return ask.mFound;
}

void CActionPlayerLookAt::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_LOOKING_AT:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eLookingAt", "OnEnter");
        // Finished before the order goes out: what hears it may end the entity, and this action.
        SetFinished(true);
        Face(channel, Info()->mLookDirection);
      }
      break;
    case STATE_RUNNING:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("eRunning", "OnMsg TMsgActionEvent");
        OnLookEvent(static_cast<const TMsgActionEvent*>(message), channel);
      } else if (Is<TMsgShoot>(type)) {
        log.Handled("eRunning", "OnMsg TMsgShoot");
        OnShot();
      } else if (Is<TMsgEntityAimChanged>(type)) {
        log.Handled("eRunning", "OnMsg TMsgEntityAimChanged");
        mAiming = static_cast<const TMsgEntityAimChanged*>(message)->mAiming;
      } else if (Is<TMsgLookAtEntity>(type)) {
        log.Handled("eRunning", "OnMsg TMsgLookAtEntity");
        const auto* t = static_cast<const TMsgLookAtEntity*>(message);
        if (t->mEntityId == -1 || (t->mEntityId == mLookTargetEntity && t->mZone == mLookTargetZone)) break;
        mLookAtPoint = false;
        mLookTargetEntity = t->mEntityId;
        mLookTimeLeft = t->mDurationMs;
        mLookTargetZone = t->mZone;
        mLookTurnSpeed = t->mTurnSpeed;
      } else if (Is<TMsgLookAtPoint>(type)) {
        log.Handled("eRunning", "OnMsg TMsgLookAtPoint");
        const auto* p = static_cast<const TMsgLookAtPoint*>(message);
        if (mLookTargetEntity != -1) break;
        mLookAtPoint = true;
        mLookTargetPoint = p->mPoint;
        mLookTimeLeft = p->mDurationMs;
        mLookTargetZone = -1;
        mLookTurnSpeed = p->mTurnSpeed;
      } else if (Is<TMsgSetAutotarget>(type)) {
        log.Handled("eRunning", "OnMsg TMsgSetAutotarget");
        const auto* s = static_cast<const TMsgSetAutotarget*>(message);
        mAutotarget = s->mEntity;
        mAutotargetZone = s->mZone;
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eRunning", "OnUpdate");
        OnUpdate(channel);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgQueryEnemyOnTarget>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgQueryEnemyOnTarget");
        auto* q = const_cast<TMsgQueryEnemyOnTarget*>(static_cast<const TMsgQueryEnemyOnTarget*>(message));
        q->mTarget = mOnTarget;
        q->mFound = true;
      }
      break;
    default:
      break;
  }
}

void CActionPlayerLookAt::OnLookEvent(const TMsgActionEvent* e, CChannel* channel) {
  const u32 now = u32(sal::GetTimeMs());
  const float dt = mLastLookTime != 0 ? float(now - mLastLookTime) : 0.0f;
  // Taken before the facing order goes out: what hears it may end the entity, and this action.
  mLastLookTime = now;
  const CActionInfoPlayerLookAt* desc = Info();
  const CEntity* entity = GetEntity();
  if (e->mEvent == ACTION_EVENT_LOOK_AT && entity) {
    const float heading = mHeading, pitch = mPitch;
    float f = mAiming ? entity->GetStat(STAT_AIM_PRECISION_FACTOR, 0.0f) : 0.0f;
    if (!mAiming || f == 0.0f) {
      const float idle = entity->GetStat(STAT_FOV_IDLE, 0.0f);
      f = idle != 0.0f ? entity->GetStat(STAT_FOV, 0.0f) / idle : 0.0f;
    }
    if (f == 0.0f || !isfinite(f)) f = 1.0f;
    if (!desc->mDisableInput) {
      mPitch += f * e->mPlacement.mPosition.y;
      mHeading += f * e->mPlacement.mPosition.x;
    }
    if (mLookTargetEntity != -1 || mLookAtPoint) {
      float dh = 0.0f, dp = 0.0f;
      TrackingStep(dt, dh, dp);
      mHeading += dh;
      mPitch += dp;
      mAutocenterCountdown = mAutocenterWait;
    } else if (mAutocenterTime > 0.0f) {
      if (mAutocenterCountdown == 0) {
        float k = dt / mAutocenterTime;
        k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
        mPitch = (1.0f - k) * mPitch;
      } else if (mAutocenterCountdown > 0) {
        --mAutocenterCountdown;
      }
    }
    mHeading = float(fmod(double(mHeading), 2.0 * double(kPi)));
    mPitch = float(fmod(double(mPitch), 2.0 * double(kPi)));
    // A delta, target or turn speed that is no number would leave the look there for good (no limit
    // catches it) and hand the motor a facing it cannot use: the look stays where it was.
    if (!isfinite(mHeading) || !isfinite(mPitch)) {
      mHeading = heading;
      mPitch = pitch;
    }
    const float lowest = mVerticalAxisLocked ? desc->mMinPitchLocked : desc->mMinPitchUnlocked;
    const float highest = mVerticalAxisLocked ? desc->mMaxPitchLocked : desc->mMaxPitchUnlocked;
    if (mPitch < lowest) mPitch = lowest;
    else if (mPitch > highest) mPitch = highest;
    MakeRotationFromAngles(mLookDirection, mHeading, mPitch);
    Face(channel, mLookDirection);
  } else if (e->mEvent == ACTION_EVENT_LOOK_AT_END) {
    mAutocenterCountdown = mAutocenterWait;
  } else if (e->mEvent == ACTION_EVENT_LOOK_AT_BEGIN) {
    mAutocenterCountdown = -1;
  }
}

void CActionPlayerLookAt::TrackingStep(float dt, float& dHeading, float& dPitch) {
  dHeading = dPitch = 0.0f;
  TVec u;
  if (FindTargetDirection(u)) {
    // A turn speed below 0 (or no number) would turn the view away from the target: no turn.
    float m = dt * mLookTurnSpeed / 1000.0f;
    if (!(m > 0.0f)) m = 0.0f;
    dHeading = AngleDifference(mHeading, AngleOfVector(u));
    if (fabsf(dHeading) > kTrackingTolerance) dHeading = Clamp(dHeading, m);
    dPitch = AngleDifference(mPitch, PitchOf(u));
    if (fabsf(dPitch) > kTrackingTolerance) dPitch = Clamp(dPitch, m);
  }
  // The target's time runs whether or not it could be found: a target that is gone (or an eye that
  // nobody places) would otherwise hold the look, shut out point targets and the autocentre for good.
  // Any duration the message carried counts down without passing the int range.
  const s64 left = s64(mLookTimeLeft) - s64(ClampFloatToInt(dt));
  mLookTimeLeft = left < 0 ? 0 : s32(left);
  if (mLookTimeLeft <= 0) {
    mLookTargetEntity = -1;
    mLookAtPoint = false;
  }
}

bool CActionPlayerLookAt::FindTargetDirection(TVec& u) const {
  TVec eye;
  if (!AskEye(eye)) return false;
  TVec target = mLookTargetPoint;
  if (mLookTargetEntity != -1) {
    CActionManager* manager = GetManager();
    CChannel* level = manager ? manager->GetLevelChannel() : nullptr;
    if (!level) return false;
    TMsgGetEntityZonePos ask;
    ask.mEntityId = mLookTargetEntity;
    ask.mZone = mLookTargetZone;
    level->SendMessage(ask);
    if (!ask.mFound) return false;
    target = ask.mPosition;
  }
  // A target on the eye (or one that is no number) has no direction to turn to.
  u = UnitOrZero(target - eye);
  return LengthSq(u) > 0.0f;
}

void CActionPlayerLookAt::OnShot() {
  mTicksSinceShot = 0;
  const CEntity* entity = GetEntity();
  if (!entity) return;
  const float k = entity->GetStat(mAiming ? STAT_AIM_RECOIL_PER_BULLET : STAT_RECOIL_PER_BULLET, 0.0f) * kDegrees;
  const float limit = entity->GetStat(STAT_MAX_RECOIL, 0.0f) * kDegrees;
  if (k > 0.0f && mRecoil + k < limit) {
    mRecoil += k;
    mPitch += k;
  }
}

void CActionPlayerLookAt::OnUpdate(CChannel*) {
  ++mTicksSinceShot;
  if (mTicksSinceShot >= kRecoilRecoveryDelay && mRecoil > 0.0f) {
    const float r = mRecoil * kRecoilRecoveryShare;
    mPitch -= r;
    mRecoil -= r;
    if (fabsf(mRecoil) <= 1e-6f) mRecoil = 0.0f;
  }
  --mCrosshairCountdown;
  CActionManager* manager = GetManager();
  CChannel* level = manager ? manager->GetLevelChannel() : nullptr;
  if (CEntity* target = mAutotarget.Get()) {
    TMsgGetEntityZonePos ask;
    ask.mZone = mAutotargetZone;
    const s32 targetId = target->mId;
    const s32 zone = mAutotargetZone;
    target->mChannel.SendMessage(ask);
    // A zone nobody places has no point to name (the shot would go to the world's origin): the
    // crosshair's ray stands in, as it does for an auto-target that is gone.
    if (ask.mFound) {
      mOnTarget.mEntityId = targetId;
      mOnTarget.mZone = zone;
      mOnTarget.mPoint = ask.mPosition;
      if (level) level->SendMessage(TMsgEnemyOnTarget(mOnTarget));
      return;
    }
  }
  if (mCrosshairCountdown > 0) return;
  TVec eye;
  // Without an eye there is nothing to cast from: the check waits for the next update.
  if (!AskEye(eye)) return;
  const CEntity* entity = GetEntity();
  float reach = entity ? entity->GetStat(STAT_MAX_DISTANCE, 0.0f) : 0.0f;
  if (reach == 0.0f) reach = kDefaultReach;
  TMsgTracePhysicsRay ray;
  ray.mFrom = eye;
  ray.mTo = eye + mLookDirection * reach;
  ray.mIgnoredIds[0] = GetEntityId();
  ray.mCollisionGroup = kThickLayers;
  ray.mSkipInvisible = true;
  ray.mHitPoint = ray.mTo;
  if (level) level->SendMessage(ray);
  if (ray.mHit && ray.mHitEntityId != -1 && IsCharacterType(ray.mHitEntityType)) {
    mOnTarget = TMsgEnemyOnTarget{ray.mHitEntityId, -1, ray.mHitPoint};
  } else {
    mOnTarget = TMsgEnemyOnTarget{-1, -1, ray.mHit ? ray.mHitPoint : ray.mTo};
  }
  // The countdown is set before the publication: what hears it may end the entity, and this action.
  mCrosshairCountdown = mCrosshairInterval;
  if (level) level->SendMessage(TMsgEnemyOnTarget(mOnTarget));
}

}  // namespace qoz::game
