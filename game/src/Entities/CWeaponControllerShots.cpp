// The weapon controller's answers to a shot, one per shot type: a bullet traces one ray to the aim
// point, a cone eleven rays over two rings around it, a projectile weapon spawns a projectile
// entity, a dummy only spends its round. Everything they learn comes back inside the sends (rays,
// queries, entity creation), so each handler reads its answers right after sending.
#include <cmath>

#include "Data/CGameParams.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CWeaponController.h"
#include "Entities/CWeaponDesc.h"
#include "Entities/EntityData.h"
#include "Game/CChannel.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

struct TPellet {
  float mAngleMin, mAngleMax;
  u32 mRing;  // 0 centre, 1 inner ring, 2 outer ring
};

// The full turn in five sectors, each sector once on the inner and once on the outer ring.
constexpr TPellet kPelletTable[CWeaponController::kPellets] = {
    {0.0f, 0.0f, 0},
    {0.0f, 1.2566371f, 1},       {1.2566371f, 2.5132742f, 1}, {2.5132742f, 3.7699113f, 1},
    {3.7699113f, 5.0265484f, 1}, {5.0265484f, 6.2831855f, 1}, {0.0f, 1.2566371f, 2},
    {1.2566371f, 2.5132742f, 2}, {2.5132742f, 3.7699113f, 2}, {3.7699113f, 5.0265484f, 2},
    {5.0265484f, 6.2831855f, 2},
};

const TVec kUp(0.0f, 0.0f, 1.0f);

bool IsFinite(const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A shot from or towards a point that is not finite (a peer's or a script's bad numbers) is refused
// whole: no ray, no projectile, no result and no round spent.
bool IsAimed(const TMsgShoot* msg) { return msg && IsFinite(msg->mFrom) && IsFinite(msg->mTo); }

}  // namespace

s32 CWeaponController::GetWeaponIndex() const {
  const CEntityDesc* desc = mWeapon ? mWeapon->mDescription : nullptr;
  return desc ? CEntityDescLibrary::Get()->GetDescIndex(desc->mName, nullptr) : -1;
}

bool CWeaponController::TraceRay(TMsgTracePhysicsRay& ray, const TVec& from, const TVec& to) const {
  ray.mFrom = from;
  ray.mTo = to;
  ray.mHit = false;
  ray.mHitEntityId = -1;
  // A ray of zero length is answered without a point: it then reports its end.
  ray.mHitPoint = to;
  CChannel* level = mLevelChannel.Get();
  if (!level) return false;
  level->SendMessage(ray);
  return true;
}

void CWeaponController::ShakeCamera(CChannel* channel) const {
  if (channel) channel->SendMessage(TMsgShakeCamera{0, Stat(STAT_CAMERA_SHAKE), 0});
}

s32 CWeaponController::NextProjectileId() const {
  // One counter for every weapon; it stays inside the low 28 bits, so it never reaches the bits
  // that name the owning peer.
  static u32 sNext = kFirstProjectileId;
  const u32 id = sNext;
  sNext = sNext + 1 < (1u << 28) ? sNext + 1 : kFirstProjectileId;
  return s32(id | (u32(mWeapon->mId) & 0xF0000000u));
}

void CWeaponController::OnShootBullet(const TMsgShoot* msg, CChannel* channel) {
  CChannel* level = mLevelChannel.Get();
  if (!mWeapon || !level || !IsAimed(msg)) return;
  TMsgShoot shot = *msg;
  const float range = std::fmax(Stat(STAT_MAX_DISTANCE), 0.0f);
  const TVec aim = shot.mTo - shot.mFrom;
  if (Length(aim) >= range) shot.mTo = shot.mFrom + UnitOrZero(aim) * range;

  TMsgTracePhysicsRay ray;
  ray.mIgnoredIds[0] = shot.mFirerId;
  if (mCarrierType == ENTITY_TYPE_PLAYER) {
    const float volume = Stat(STAT_SHOT_VOLUME);
    ray.mExtraRays = mRayCount;
    ray.mSpread = mRayCount != 0 ? volume : 0.0f;
    ray.mThickness = mRayCount != 0 ? 0.0f : volume;
  }
  TraceRay(ray, shot.mFrom, shot.mTo);

  shot.mTo = ray.mHitPoint;
  level->SendMessage(shot);

  float damage = Stat(STAT_DAMAGE);
  if (ray.mHitPart == 0) damage *= CGameParams::Get()->GetParam(STAT_HEADSHOT_MULTIPLIER);
  damage *= DistanceFactor(DistanceSq(ray.mFrom, ray.mHitPoint), Stat(STAT_MIN_DISTANCE), Stat(STAT_MAX_DISTANCE));

  TMsgShootResult result;
  result.mFirerId = shot.mFirerId;
  result.mTargetId = ray.mHitEntityId;
  result.mDamage = damage;
  result.mPoint = ray.mHitPoint;
  result.mOrigin = ray.mFrom;
  result.mNormal = ray.mHit ? ray.mHitNormal : kUp;
  result.mHitReference = ray.mHitReference;
  result.mProjectileId = -1;
  result.mHitPart = ray.mHitPart;
  result.mWeaponIndex = GetWeaponIndex();
  result.mHitState = ray.mHit ? 0 : -1;
  result.mPrimary = true;
  level->SendMessage(result);

  if (msg->mConsume) ConsumeAmmo(channel, 1.0f);
  ShakeCamera(channel);
}

void CWeaponController::OnShootCone(const TMsgShoot* msg, CChannel* channel) {
  CChannel* level = mLevelChannel.Get();
  if (!mWeapon || !level || !IsAimed(msg)) return;
  level->SendMessage(*msg);

  const TVec from = msg->mFrom;
  const TVec dir = UnitOrZero(msg->mTo - from);
  const float range = Stat(STAT_MAX_DISTANCE);
  const TVec centre = from + dir * range;
  TMathQuat turn;
  QuatFromDownTo(turn, dir);
  const float radii[3] = {0.0f, Stat(STAT_INNER_RADIUS), Stat(STAT_OUTER_RADIUS)};
  const float damage = Stat(STAT_DAMAGE);
  const float minDistance = Stat(STAT_MIN_DISTANCE);
  const s32 weaponIndex = GetWeaponIndex();

  if (!mShootResults) mShootResults = cfg::CreateObject<TShootResults>(0);
  if (!mShootResults) return;
  mShootResults->clear();

  for (u32 i = 0; i < kPellets; ++i) {
    const TPellet& pellet = kPelletTable[i];
    const float angle = RandomFloat(pellet.mAngleMin, pellet.mAngleMax);
    TVec target = centre;
    if (angle > 0.0f) {
      const float low = pellet.mRing == 2 ? radii[1] : 0.0f;
      const float r = RandomFloat(low, radii[pellet.mRing]);
      target = centre + numeric::Rotate(turn, TVec(r * std::cos(angle), 0.0f, r * std::sin(angle)));
    }
    TMsgTracePhysicsRay ray;
    ray.mIgnoredIds[0] = msg->mFirerId;
    if (dir == TVec()) {
      // Aimed at the muzzle: the cone has no direction, and no pellet hits anything.
      ray.mHitPoint = from;
    } else {
      TraceRay(ray, from, target);
    }
    const float pelletDamage =
        ray.mHit ? damage * DistanceFactor(DistanceSq(from, ray.mHitPoint), minDistance, range) : 0.0f;
    const TVec normal = ray.mHit ? ray.mHitNormal : kUp;
    const s32 hitState = ray.mHit ? 0 : -1;

    const u32 key = u32(ray.mHitEntityId);
    TMsgShootResult* stored = mShootResults->get(key);
    if (stored && stored->mTargetId != -1) {
      stored->mDamage += pelletDamage;
    } else if (!stored && (ray.mHitEntityId != -1 || i == 0)) {
      TMsgShootResult result;
      result.mFirerId = msg->mFirerId;
      result.mTargetId = ray.mHitEntityId;
      result.mDamage = pelletDamage;
      result.mPoint = ray.mHitPoint;
      result.mOrigin = from;
      result.mNormal = normal;
      result.mHitReference = ray.mHitReference;
      result.mProjectileId = -1;
      result.mHitPart = ray.mHitPart;
      result.mWeaponIndex = weaponIndex;
      result.mHitState = hitState;
      result.mPrimary = i == 0;
      mShootResults->insert(key, result);
    } else {
      level->SendMessage(TMsgLevelImpact{ray.mHitPoint, normal, hitState, weaponIndex});
    }
  }

  // Ascending unsigned keys: the result of the level (-1) goes after every entity's.
  for (const auto& entry : *mShootResults) level->SendMessage(entry.second);

  if (msg->mConsume) ConsumeAmmo(channel, 1.0f);
  ShakeCamera(channel);
}

void CWeaponController::OnShootProjectile(const TMsgShoot* msg, CChannel* channel) {
  CChannel* level = mLevelChannel.Get();
  const CWeaponDesc* desc = GetWeaponDesc();
  if (!mWeapon || !level || !desc || !IsAimed(msg)) return;

  TMsgQueryFactionAllegiance allegiance{mWeapon->mId, -2, -1};
  level->SendMessage(allegiance);
  TMsgQueryEntityType owner{OwnerPlayerId(mWeapon->mId), -1};
  level->SendMessage(owner);
  const char* name = desc->GetProjectileName(owner.mAnswer, allegiance.mAnswer);
  if (!name) return;

  const s32 id = msg->mProjectileId != -1 ? msg->mProjectileId : NextProjectileId();
  const float speed = Stat(STAT_SHOOT_SPEED);
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  CopyTextCut(create.mDescName, TMsgCreateEntity::kNameSize, name);
  create.mEntityId = id;
  create.mOwnerType = mWeapon->GetType();
  create.mOwnerId = mWeapon->mId;
  create.mPlacement.mPosition = msg->mFrom;
  // Aimed at the muzzle, the projectile starts at rest.
  create.mPlacement.mDirection = UnitOrZero(msg->mTo - msg->mFrom) * (speed / 30.0f);
  level->SendMessage(create);

  if (msg->mFirerType == ENTITY_TYPE_ENEMY && mWeapon->mDescription &&
      mWeapon->mDescription->HasTag(CEntityDesc::TName("grenade")))
    level->SendMessage(TMsgSetProjectileParable{id, 0.6981317f, msg->mTo});

  TMsgShootResult result;
  result.mFirerId = msg->mFirerId;
  result.mTargetId = -1;
  result.mDamage = 0.0f;
  result.mPoint = msg->mTo;
  result.mOrigin = msg->mFrom;
  result.mNormal = TVec();
  result.mHitReference = nullptr;
  result.mProjectileId = id;
  result.mHitPart = -1;
  result.mWeaponIndex = msg->mWeaponIndex;
  result.mHitState = -1;
  result.mPrimary = true;
  level->SendMessage(result);

  if (msg->mConsume) ConsumeAmmo(channel, 1.0f);
  ShakeCamera(channel);
}

void CWeaponController::OnShootDummy(const TMsgShoot* msg, CChannel* channel) {
  if (msg->mConsume) ConsumeAmmo(channel, 1.0f);
}

}  // namespace qoz::game
