#include "Entities/CProjectileController.h"

#include <cmath>

#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/ComponentStandIns.h"
#include "Entities/EntityData.h"
#include "Game/CChannel.h"
#include "numeric/GMat.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

constexpr float kPi = 3.14159265358979f;
constexpr float kSurfaceOffset = 0.05f;
constexpr float kTicksPerSecond = 30.0f;
// Bounces slower than this (squared, per tick) leave the projectile lying where it is.
constexpr float kRestSpeedSq = 0.001f;

// A projectile lying on a floor falls back onto it every tick or two and bounces up with the speed
// gravity gave it meanwhile: the rest speed allows for one tick of gravity, or it would bounce in
// place until it explodes.
float RestSpeedSq(float gravityPerTick) {
  const float speed = std::sqrt(kRestSpeedSq) + std::fabs(gravityPerTick);
  return std::isfinite(speed) ? speed * speed : kRestSpeedSq;
}
// A parable request raises a launch angle that cannot reach its target by this, at most three times.
constexpr float kParableRaise = 0.17453294f;
constexpr u32 kParableRaises = 3;
// Entity types player, network player and enemy.
constexpr u32 kCharacterTypes = 7;

bool IsFinite(const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool WithinBox(const TVec& v, float limit) {
  return IsFinite(v) && std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

u16 ToU16(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 65535.0f) return u16(65535);
  return u16(value);
}

TQuatF Normalised(TQuatF q) {
  numeric::Normalize(q);
  return q;
}

}  // namespace

void CProjectileController::TDebugInfo::Add(const TVec& position, bool bounced) {
  TEntry entry;
  entry.mPosition = position;
  entry.mBounced = bounced;
  if (mEntries.size() < kCapacity) {
    mEntries.push_back(entry);
    return;
  }
  mEntries[mStart] = entry;
  mStart = (mStart + 1) % kCapacity;
}

TQuatF CProjectileController::RotationBetween(const TVec& a, const TVec& b) {
  float dot = Dot(a, b);
  dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
  const float angle = std::acos(dot);
  if (!(angle >= 0.05f)) return TQuatF(0.0f, 0.0f, 0.0f, 1.0f);
  if (angle > 3.1f) return TQuatF(0.0f, 1.0f, 0.0f, 0.0f);
  // Short raw vectors keep the clamped angle between the limits even when they are parallel or
  // opposite: their cross product then has no direction.
  const TVec axis = UnitOrZero(Cross(a, b));
  if (axis == TVec()) return Dot(a, b) >= 0.0f ? TQuatF(0.0f, 0.0f, 0.0f, 1.0f) : TQuatF(0.0f, 1.0f, 0.0f, 0.0f);
  const float s = std::sin(angle * 0.5f);
  return TQuatF(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

CProjectileController::CProjectileController(CEntity* entity, const TVec& position, const TVec& velocity)
    : mEntity(entity), mDebugInfo(cfg::CreateObject<TDebugInfo>(0)) {
  // The placement may come from another peer's creation request.
  const TVec start = WithinBox(position, kMaxCoordinate) ? position : TVec();
  const TVec speed = WithinBox(velocity, kMaxSpeedPerTick) ? velocity : TVec();
  mStatus.mEntityId = entity ? entity->mId : -1;
  mStatus.mPosition = start;
  mStatus.mVelocity = speed;
  mStatus.mTicksToExplode = ToU16(Stat(STAT_TICKS_TO_EXPLODE));
  mStatus.mActivationTicks = ToU16(Stat(STAT_TIME_TO_ACTIVATE) * kTicksPerSecond);
  mStatus.mDescIndex = entity ? entity->mLibraryIndex : -1;
  mLaunchPosition = start;
  mPreviousVelocity = speed;

  const float spin = Stat(STAT_ROTATION_SPEED, 10.0f) * kPi / 180.0f;
  if (spin == 0.0f) {
    const TVec dir = UnitOrZero(speed);
    if (dir == TVec()) mOrientation = TQuatF(0.0f, 0.0f, 0.0f, 1.0f);
    else QuatFromDownTo(mOrientation, dir);
  } else {
    // An axis drawn as zero has no direction: draw again (a handful of times is plenty).
    TVec axis;
    for (u32 tries = 0; tries < 16 && axis == TVec(); ++tries) {
      // In x, y, z order: arguments of one call may be drawn in any order, and a seed must give the
      // same axis with every compiler.
      const float x = RandomFloat(-1.0f, 1.0f);
      const float y = RandomFloat(-1.0f, 1.0f);
      const float z = RandomFloat(-1.0f, 1.0f);
      axis = UnitOrZero(TVec(x, y, z));
    }
    if (axis == TVec()) axis = TVec(0.0f, 0.0f, 1.0f);
    mAngularVelocity = axis * spin;
    QuatFromDownTo(mOrientation, axis);
  }

  if (!entity) return;
  mLevelChannel = entity->mLevelChannel;
  CChannel& own = entity->mChannel;
  own.RegisterCallback<TMsgUpdateMotor>(this, &CProjectileController::OnUpdateMotor);
  own.RegisterCallback<TMsgProjectileStatus>(this, &CProjectileController::OnProjectileStatus);
  own.RegisterCallback<TMsgFillActiveProjectileStatus>(this, &CProjectileController::OnFillActiveProjectileStatus);
  own.RegisterCallback<TMsgGetEntityPosDesc>(this, &CProjectileController::OnGetEntityPosDesc);
  own.RegisterCallback<TMsgProjectileAttach>(this, &CProjectileController::OnProjectileAttach);
  own.RegisterCallback<TMsgMoveOrder>(this, &CProjectileController::OnMoveOrder);
  if (CChannel* level = mLevelChannel.Get())
    level->RegisterCallback<TMsgSetProjectileParable>(this, &CProjectileController::OnSetProjectileParable);
  Publish();
}

CProjectileController::~CProjectileController() {
  cfg::DestroyObject(0, mDebugInfo);
  mDebugInfo = nullptr;
}

const CProjectileDesc* CProjectileController::GetDesc() const {
  const CEntity* entity = mEntity.Get();
  return (entity && entity->mDescription) ? entity->mDescription->GetComponent<CProjectileDesc>() : nullptr;
}

float CProjectileController::Stat(u32 id, float def) const {
  const CEntity* entity = mEntity.Get();
  return entity ? entity->GetStat(id, def) : def;
}

CChannel* CProjectileController::OwnChannel() const {
  CEntity* entity = mEntity.Get();
  return entity ? &entity->mChannel : nullptr;
}

void CProjectileController::Publish() {
  CEntity* entity = mEntity.Get();
  if (!entity) return;
  WeakPtr<CProjectileController> self(this);
  TMsgEntityMoved moved;
  moved.mEntityId = mStatus.mEntityId;
  moved.mPlacement = CPositionDesc(mStatus.mPosition);
  moved.mPlacement.mOrientation = mOrientation;
  moved.mVelocity = mStatus.mVelocity;
  entity->mChannel.SendMessage(moved);
  if (!self.Get() || !mEntity.Get()) return;
  const TMsgProjectileStatus status = mStatus;
  entity->mChannel.SendMessage(status);
}

void CProjectileController::FillRay(TMsgTracePhysicsRay& ray, float thickness) const {
  ray.mFrom = mStatus.mPosition;
  ray.mTo = mStatus.mPosition + mStatus.mVelocity;
  ray.mThickness = thickness;
  ray.mIgnoredIds[0] = mStatus.mEntityId;
  ray.mIgnoredIds[1] = OwnerPlayerId(mStatus.mEntityId);
  ray.mHitPoint = ray.mTo;
}

void CProjectileController::OnUpdateMotor(const TMsgUpdateMotor*, CChannel* channel) {
  CEntity* entity = mEntity.Get();
  CChannel* level = mLevelChannel.Get();
  if (!entity) return;
  WeakPtr<CProjectileController> self(this);
  const CProjectileDesc* desc = GetDesc();

  if (!mStuck) {
    TVec& velocity = mStatus.mVelocity;
    velocity = velocity * (1.0f - Stat(STAT_FRICTION));
    const float gravityPerTick = Stat(STAT_GRAVITY) / (kTicksPerSecond * kTicksPerSecond);
    velocity.z += gravityPerTick;

    if (desc && desc->mTrailDoesDamage && level) {
      TMsgTracePhysicsRay trail;
      FillRay(trail, Stat(STAT_TRAIL_RADIUS));
      for (u32 i = 0; i < mTrailVictims.size() && i + 2 < TMsgTracePhysicsRay::kIgnoredIds; ++i)
        trail.mIgnoredIds[i + 2] = s32(mTrailVictims[i]);
      level->SendMessage(trail);
      if (!self.Get() || !mEntity.Get()) return;
      if (trail.mHitEntityId != -1) {
        const u32 victim = u32(trail.mHitEntityId);
        if (!mTrailVictims.contains(victim) && mTrailVictims.size() < kMaxTrailVictims) mTrailVictims.push_back(victim);
        TMsgReceiveDamage damage;
        damage.mAttackerId = OwnerPlayerId(mStatus.mEntityId);
        damage.mVictimId = trail.mHitEntityId;
        damage.mPoint = mStatus.mPosition;
        damage.mDamage = Stat(STAT_TRAIL_DAMAGE) * DistanceFactor(DistanceSq(mLaunchPosition, trail.mHitPoint),
                                                                  Stat(STAT_TRAIL_DMG_MIN_DISTANCE),
                                                                  Stat(STAT_TRAIL_DMG_MAX_DISTANCE));
        damage.mWeaponIndex = desc->GetLauncherIndex();
        damage.mHitPart = trail.mHitPart;
        damage.mFlag = false;
        level->SendMessage(damage);
        if (!self.Get() || !mEntity.Get()) return;
      }
      const float range = Stat(STAT_TRAIL_DMG_MAX_DISTANCE);
      if (DistanceSq(mLaunchPosition, mStatus.mPosition) >= range * range) {
        TMsgActionEvent end;
        end.mEvent = TMsgActionEvent::kProjectileTrailEnd;
        end.mValue = -1;
        entity->mChannel.SendMessage(end);
        if (!self.Get() || !mEntity.Get()) return;
      }
    }

    TMsgTracePhysicsRay flight;
    FillRay(flight, desc ? desc->mRadius : 0.0f);
    if (desc && !desc->mCollidesWithCharacters) flight.mIgnoredTypeMask = kCharacterTypes;
    if (level) {
      level->SendMessage(flight);
      if (!self.Get() || !mEntity.Get()) return;
    }
    const TVec start = mStatus.mPosition;
    if (!flight.mHit) {
      mStatus.mPosition = mStatus.mPosition + mStatus.mVelocity;
      if (mDebugInfo) mDebugInfo->Add(start, false);
    } else {
      mLastHit.mHit = true;
      mLastHit.mEntityId = flight.mHitEntityId;
      mLastHit.mEntityType = flight.mHitEntityType;
      mLastHit.mPoint = flight.mHitPoint;
      mLastHit.mNormal = flight.mHitNormal;
      mLastHit.mPart = flight.mHitPart;
      mLastHit.mNode = flight.mHitReference ? flight.mHitReference->mNode : qot::HashStringNS();
      mLastHit.mExtra = flight.mExtra;
      const TVec n = flight.mHitNormal;
      mStatus.mPosition = flight.mHitPoint + n * kSurfaceOffset;
      mStatus.mVelocity = mStatus.mVelocity - n * (2.0f * Dot(mStatus.mVelocity, n));
      mStatus.mVelocity = mStatus.mVelocity * Stat(STAT_BOUNCE);
      if (LengthSq(mStatus.mVelocity) < RestSpeedSq(gravityPerTick)) {
        mStuck = true;
        mStatus.mVelocity = TVec();
      }
      if (mDebugInfo) mDebugInfo->Add(start, true);
      TMsgActionEvent impact;
      impact.mEvent = TMsgActionEvent::kProjectileImpacts;
      // The actions read the surface normal where a placement keeps its position.
      impact.mPlacement = CPositionDesc(n);
      impact.mValue = flight.mHitEntityId;
      entity->mChannel.SendMessage(impact);
      if (!self.Get() || !mEntity.Get()) return;
      if (channel)
        channel->SendMessage(TMsgProjectileBounced{mStatus.mPosition, mStatus.mEntityId, entity->mDescription});
      if (!self.Get() || !mEntity.Get()) return;
    }

    if (!mStuck) {
      if (desc && desc->mSpeedOriented) {
        mOrientation = RotationBetween(mPreviousVelocity, mStatus.mVelocity) * mOrientation;
        mPreviousVelocity = mStatus.mVelocity;
      } else {
        mOrientation = Normalised(mOrientation + mOrientation * TQuatF(mAngularVelocity, 0.0f));
      }
    }
  }

  mStatus.mTicksToExplode = ToU16(Stat(STAT_TICKS_TO_EXPLODE));
  if (mStatus.mActivationTicks > 0) --mStatus.mActivationTicks;
  if (mAttachedTo == -1) Publish();
}

void CProjectileController::OnSetProjectileParable(const TMsgSetProjectileParable* msg) {
  if (!mEntity.Get() || msg->mProjectileId != mStatus.mEntityId) return;
  const TVec target = msg->mTarget;
  const TVec toTarget = target - mStatus.mPosition;
  const TVec d = UnitOrZero(toTarget);
  // Aimed at itself: there is no direction to launch in, so the flight stays as it is.
  if (d == TVec() || !std::isfinite(msg->mAngle)) return;

  const float distance = Length(toTarget);
  const float height = target.z - mStatus.mPosition.z;
  const float g = std::fabs(Stat(STAT_GRAVITY));
  float angle = msg->mAngle;
  float speed = 0.0f;
  bool found = false;
  for (u32 attempt = 0; attempt <= kParableRaises; ++attempt) {
    if (attempt > 0) angle += kParableRaise;
    const float x = distance * std::cos(angle);
    const float t = std::tan(angle);
    const float below = 2.0f * (x * t - height);
    // A target on the launch line itself (x tan = h) cannot be reached at this angle either.
    if (below == 0.0f) continue;
    const float k = g * (t * t + 1.0f) / below;
    if (k >= 0.0f && std::isfinite(k)) {
      speed = x * std::sqrt(k);
      if (std::isfinite(speed)) {
        found = true;
        break;
      }
    }
  }
  if (!found) speed = Stat(STAT_SHOOT_SPEED);
  speed /= kTicksPerSecond;

  const float s = std::sin(angle * 0.5f);
  const TQuatF q(d.y * s, -d.x * s, 0.0f, std::cos(angle * 0.5f));
  // The usual matrix of the quaternion's components: the axis (d.y, -d.x, 0) is not normalised.
  const GMat3x3<float> m = numeric::ToMat3x3(q);
  const TVec turned(m(0, 0) * d.x + m(0, 1) * d.y + m(0, 2) * d.z, m(1, 0) * d.x + m(1, 1) * d.y + m(1, 2) * d.z,
                    m(2, 0) * d.x + m(2, 1) * d.y + m(2, 2) * d.z);
  const TVec direction = UnitOrZero(turned);
  if (direction == TVec()) return;
  mStatus.mVelocity = direction * speed;
}

void CProjectileController::OnMoveOrder(const TMsgMoveOrder* msg) {
  CEntity* entity = mEntity.Get();
  if (!entity) return;
  if (msg->mType == TMsgMoveOrder::kStop) {
    if (mLastHit.mEntityId != -1) return;
    mStuck = true;
    mStatus.mVelocity = TVec();
    if (msg->mA != 0.0f) mOrientation = RotationBetween(TVec(0.0f, 0.0f, 1.0f), mLastHit.mNormal);
  } else if (msg->mType == TMsgMoveOrder::kStick) {
    if (mAttachedTo != -1 || mLastHit.mEntityId == -1) return;
    mAttachNode = mLastHit.mNode;
    mStatus.mPosition = mLastHit.mPoint + mLastHit.mNormal * kSurfaceOffset;
    mStatus.mVelocity = TVec();
    mStuck = true;
    if (CEntityCarpet* carpet = entity->GetComponent<CEntityCarpet>()) carpet->mNodePosition = mStatus.mPosition;
    StartSearch(mLastHit.mEntityId, true);
  }
}

void CProjectileController::StartSearch(s32 targetId, bool stick) {
  CEntity* entity = mEntity.Get();
  CChannel* level = mLevelChannel.Get();
  if (!entity) return;
  if (stick) entity->mChannel.RegisterCallback<TMsgEntityFound>(this, &CProjectileController::OnStickTargetFound);
  else entity->mChannel.RegisterCallback<TMsgEntityFound>(this, &CProjectileController::OnAttachTargetFound);
  TMsgFindEntities find;
  find.mQueryId = NextEntitySearch();
  find.mKind = 3;
  find.mEntityId = targetId;
  find.mReply = &entity->mChannel;
  // The answer may come inside the send.
  mPendingQuery = find.mQueryId;
  if (level) level->SendMessage(find);
}

void CProjectileController::OnProjectileAttach(const TMsgProjectileAttach* msg) {
  CEntity* entity = mEntity.Get();
  if (!entity || mAttachedTo != -1 || msg->mProjectileId != mStatus.mEntityId) return;
  // Another peer's word: a target, a finite offset near the node and a usable rotation, or nothing.
  const TQuatF& r = msg->mRotation;
  const float rotationSq = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  if (msg->mTargetId == -1 || msg->mTargetId == mStatus.mEntityId || !WithinBox(msg->mPosition, kMaxAttachOffset) ||
      !std::isfinite(rotationSq) || rotationSq < 0.25f || rotationSq > 4.0f)
    return;
  char node[TMsgProjectileAttach::kNodeSize];
  CopyTextCut(node, sizeof node, msg->mNode);
  mStuck = true;
  mStatus.mVelocity = TVec();
  mAttachNode = qot::HashStringNS(node);
  mAttachPosition = msg->mPosition;
  mAttachRotation = Normalised(r);
  StartSearch(msg->mTargetId, false);
}

bool CProjectileController::OnTargetFound(const TMsgEntityFound* msg) {
  CEntity* entity = mEntity.Get();
  if (!entity || mPendingQuery == -1 || msg->mQueryId != mPendingQuery || !msg->mEntity) return false;
  mPendingQuery = -1;
  CEntity* target = msg->mEntity;
  entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CProjectileController::OnTargetMoved);
  if (CChannel* level = mLevelChannel.Get())
    level->RegisterCallback<TMsgDestroyEntity>(this, &CProjectileController::OnTargetDestroyed);
  mAttachedTo = target->mId;
  WeakPtr<CProjectileController> self(this);
  target->mChannel.SendMessage(TMsgAttachEntity{entity, 0, mAttachNode});
  return self.Get() && mEntity.Get();
}

void CProjectileController::OnAttachTargetFound(const TMsgEntityFound* msg) {
  if (!OnTargetFound(msg)) return;
  if (CEntityCarpet* carpet = mEntity.Get()->GetComponent<CEntityCarpet>()) {
    carpet->mNodePosition = mAttachPosition;
    carpet->mNodeRotation = mAttachRotation;
  }
}

void CProjectileController::OnStickTargetFound(const TMsgEntityFound* msg) {
  if (!OnTargetFound(msg)) return;
  CEntity* entity = mEntity.Get();
  TMsgProjectileAttach attach;
  attach.mProjectileId = mStatus.mEntityId;
  attach.mTargetId = mAttachedTo;
  CopyTextCut(attach.mNode, sizeof attach.mNode, mAttachNode.c_str());
  if (const CEntityCarpet* carpet = entity->GetComponent<CEntityCarpet>()) {
    attach.mPosition = carpet->mNodePosition;
    attach.mRotation = carpet->mNodeRotation;
  }
  // Other devices attach the same way.
  entity->mChannel.SendMessage(attach);
}

void CProjectileController::OnTargetMoved(const TMsgEntityMoved* msg) {
  // The projectile's own moves come by this channel too: only the target's count.
  if (!mEntity.Get() || mAttachedTo == -1 || msg->mEntityId != mAttachedTo) return;
  mStatus.mPosition = msg->mPlacement.mPosition + TVec(0.0f, 0.0f, 1.5f);
  Publish();
}

void CProjectileController::OnTargetDestroyed(const TMsgDestroyEntity* msg) {
  CEntity* entity = mEntity.Get();
  CChannel* level = mLevelChannel.Get();
  if (!entity || !level || mAttachedTo == -1 || msg->mEntityId != mAttachedTo) return;
  // Not now: the level is destroying the target inside this very send.
  level->DelayMessage(TMsgDestroyEntity{mStatus.mEntityId, entity->GetType()}, 0);
}

void CProjectileController::OnProjectileStatus(const TMsgProjectileStatus* msg) {
  if (!mEntity.Get() || msg->mEntityId != mStatus.mEntityId) return;
  // Another peer's word: finite and inside the world, or nothing.
  if (!WithinBox(msg->mPosition, kMaxCoordinate) || !WithinBox(msg->mVelocity, kMaxSpeedPerTick)) return;
  mStatus.mPosition = msg->mPosition;
  mStatus.mVelocity = msg->mVelocity;
}

void CProjectileController::OnFillActiveProjectileStatus(const TMsgFillActiveProjectileStatus* msg) {
  if (!mEntity.Get() || !msg->mList) return;
  if (TMsgProjectileStatus* record = msg->mList->GetRecord(mStatus.mEntityId)) *record = mStatus;
}

void CProjectileController::OnGetEntityPosDesc(const TMsgGetEntityPosDesc* msg) {
  if (!mEntity.Get() || msg->mFound) return;
  if (msg->mEntityId != mStatus.mEntityId && msg->mEntityType != ENTITY_TYPE_PROJECTILE) return;
  auto* answer = const_cast<TMsgGetEntityPosDesc*>(msg);
  answer->mFound = true;
  answer->mPlacement = CPositionDesc(mStatus.mPosition);
}

}  // namespace qoz::game
