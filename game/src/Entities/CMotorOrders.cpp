#include <cmath>

#include "Entities/CMotor.h"
#include "phy/col/IDebugDrawer.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

// A waypoint counts as reached within these distances (the last one sooner: the entity stops there).
constexpr float kReachHeight = 0.5f;
constexpr float kReachWaypoint = 0.25f;
constexpr float kReachLastWaypoint = 1.0f;
constexpr float kTeleportRaise = 0.25f;
constexpr float kTeleportRetryRaise = 0.5f;
constexpr float kTeleportDepth = 10.0f;
constexpr float kNetworkSnap = 1.0f;
constexpr float kNetworkStill = 1e-6f;
constexpr float kNoJumpLinks = -1.0f;

}  // namespace

bool CMotor::TOrder::Validate() {
  if (mMotor || (mState != kCreated && mState != kRunning)) return true;
  mState = kFailed;
  mScratch = 0;
  return false;
}

// ---- direction ----

bool CMotor::TDirectionOrder::Start() {
  mState = kRunning;
  return true;
}

void CMotor::TDirectionOrder::Update() {
  if (mState != kRunning) return;
  const float step = (mFlags & kFlagFixedStep) ? 1.0f : mMotor->GetSpeedPerTick() * mSpeedFactor;
  const TVec target = mMotor->GetGroundPosition() + mDirection * step;
  if (!mMotor->MoveTowards(target, mMotor->mJumpLinkMaxAngle)) return;
  mState = kFinished;
}

// ---- path ----

bool CMotor::TPathOrder::Start() {
  IEntityNavigation* mesh = mMotor->mNavMesh;
  if (mesh && mesh->FindPath(mMotor->mPlacement.mPosition, mTarget.mPosition, &mPath)) {
    mesh->AddPath(&mPath);
    mRegistered = true;
    mState = kRunning;
  } else {
    mState = kFailed;
    mScratch = 0;
  }
  return true;
}

TVec CMotor::TPathOrder::GetCurrentWaypoint() const {
  return mWaypoint < mPath.GetCount() ? mPath.GetPoint(mWaypoint) : TVec();
}

void CMotor::TPathOrder::Update() {
  if (mState != kRunning) return;
  CMotor* motor = mMotor;
  const auto finish = [this, motor] {
    if (mRegistered && motor->mNavMesh) motor->mNavMesh->RemovePath(&mPath);
    mRegistered = false;
    mState = kFinished;
  };
  // A path without points has nowhere to lead.
  if (mWaypoint >= mPath.GetCount()) return finish();
  const TVec ground = motor->GetGroundPosition();
  const TVec w = GetCurrentWaypoint();
  const TVec d = w - ground;
  const float flat = std::sqrt(d.x * d.x + d.y * d.y);
  const bool last = mWaypoint + 1 >= mPath.GetCount();
  if (std::fabs(d.z) < kReachHeight && (flat < kReachWaypoint || (last && flat < kReachLastWaypoint))) {
    if (++mWaypoint >= mPath.GetCount()) finish();
    return;
  }
  const TVec direction = UnitOrZero(d);
  const TVec target = ground + direction * (motor->GetSpeedPerTick() * mSpeedFactor);
  // Turning is the presentation's business: the placement keeps its facing and drops its tilt.
  const TVec facing = motor->mPlacement.mDirection;
  if (!motor->MoveTowards(target, motor->mJumpLinkMaxAngle)) return;
  motor->mPlacement.mDirection = facing;
  motor->mPlacement.mOrientation = TQuatF();
  // A jump-down edge taken short of the waypoint at the top of the path's drop was that drop: the
  // waypoint is now out of reach above, and walking on towards it would end against the wall.
  const float landed = motor->GetGroundPosition().z;
  if (ground.z - landed > kReachHeight && w.z - landed > kReachHeight && mWaypoint + 1 < mPath.GetCount())
    ++mWaypoint;
}

void CMotor::TPathOrder::DebugDraw(phy::col::IDebugDrawer* drawer) const {
  if (!drawer) return;
  const GVec4<float> passed(1.0f, 0.0f, 1.0f, 1.0f);
  const GVec4<float> ahead(0.3f, 0.0f, 0.3f, 1.0f);
  for (u32 i = 1; i < mPath.GetCount(); ++i)
    drawer->DrawLine(mPath.GetPoint(i - 1), mPath.GetPoint(i), i < mWaypoint ? passed : ahead, 0);
}

// ---- network ----

bool CMotor::TNetworkOrder::Start() {
  mState = kRunning;
  return true;
}

void CMotor::TNetworkOrder::SetData(const CPositionDesc& placement, const TVec& velocity, const TVec& displacement) {
  mTarget = placement;
  mVelocity = velocity;
  mDisplacement = displacement;
  mNewData = true;
}

void CMotor::TNetworkOrder::Update() {
  if (mState != kRunning) return;
  CMotor* motor = mMotor;
  const TVec v = mVelocity;
  if (mNewData) {
    mNewData = false;
    // The reported velocity is the peer's, whatever the correction here.
    motor->mPreviousPlacement = mTarget;
    motor->mPreviousPlacement.mPosition = mTarget.mPosition - v;
    const CPositionDesc target = mTarget;
    if (!motor->SetDisplacement(mDisplacement.x, mDisplacement.y, mDisplacement.z)) return;
    motor->mPlacement = target;
    if (IEntityNavigation* mesh = motor->mNavMesh) {
      u32 poly = kNoPoly;
      TVec nearest;
      if (mesh->FindNearestPoly(target.mPosition, kNetworkSnap, &poly, &nearest)) {
        motor->mPoly = poly;
        motor->mOnMesh = true;
      }
    }
    if (LengthSq(v) <= kNetworkStill) mState = kFinished;
    return;
  }
  if (!(LengthSq(v) > 0.0f) || motor->mDisplacement.z > 0.0f) return;
  motor->MoveTowards(motor->GetGroundPosition() + v, kNoJumpLinks);
}

// ---- teleport ----

bool CMotor::TTeleportOrder::Start() {
  IEntityNavigation* mesh = mMotor->mNavMesh;
  TVec hit;
  u32 poly = kNoPoly;
  const bool found =
      mesh && (mesh->ProbeDown(mTarget + TVec(0.0f, 0.0f, kTeleportRaise), kTeleportDepth, &poly, &hit) ||
               mesh->ProbeDown(mTarget + TVec(0.0f, 0.0f, kTeleportRetryRaise), kTeleportDepth, &poly, &hit));
  if (!found) {
    mState = kFailed;
    mScratch = 0;
    return false;
  }
  mResolved = mMotor->mPlacement;
  mResolved.mPosition = hit;
  mPoly = poly;
  mState = kRunning;
  return true;
}

void CMotor::TTeleportOrder::Update() {
  if (mState != kRunning) return;
  CMotor* motor = mMotor;
  motor->mTeleported = true;
  motor->mPlacement = mResolved;
  motor->mPoly = mPoly;
  motor->mOnMesh = true;
  // The landing point is the ground: a displacement left from a jump would lift it, and a landing
  // message would hurt an entity that never fell. A fall cut short ends here too, so the next one
  // starts from rest.
  motor->mDisplacement = mDisplacement;
  motor->mFallSpeed = 0.0f;
  motor->mFallDistance = 0.0f;
  mState = kFinished;
}

}  // namespace qoz::game
