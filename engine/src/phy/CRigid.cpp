#include "phy/CRigid.h"

#include <cmath>

#include "numeric/FastInvSqrt.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/TCollisionInfo.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;
using TQuat = numeric::TQuaternion<float>;

constexpr float kPi = 3.14159265358979f;
// What a woken body's timer stops short of F_Delay by: it freezes again after this much calm.
constexpr float kWakeMargin = 0.078125f;

const TFreezeSettings kDefaultFreezeSettings;

// q + (dt / 2) (w ⊗ q), normalised: one step of the orientation under the angular velocity w.
TQuat Advanced(const TQuat& q, const V3& w, float dt) {
  return numeric::Normalized(q + (TQuat(w, 0.0f) * q) * (0.5f * dt));
}

M3 Outer(const V3& a, const V3& b) { return M3::FromRows(a * b.x, a * b.y, a * b.z); }

}  // namespace

GMat3x3<float> InvertInertia(const GMat3x3<float>& inertia) {
  const float det = Determinant(inertia);
  if (std::fabs(det) > 1e-6f) {
    const M3 inverse = Adjugate(inertia) * (1.0f / det);
    if (numeric::AllFinite(inverse)) return inverse;
  }
  // Tiny determinants are inverted in double precision; an exactly singular tensor has no inverse,
  // and its body is left unable to turn rather than given infinities.
  const GMat3x3<double> wide(inertia);
  const double wideDet = Determinant(wide);
  if (wideDet == 0.0 || !std::isfinite(wideDet)) return M3();
  const M3 inverse(Adjugate(wide) * (1.0 / wideDet));
  return numeric::AllFinite(inverse) ? inverse : M3();
}

CRigid* AsRigid(IEntity* entity) {
  return entity && entity->GetType() == EEntityKind_Rigid ? static_cast<CRigid*>(entity) : nullptr;
}

CRigid::CRigid() { ClearAccumulators(); }

CRigid::~CRigid() = default;

void CRigid::Reset() {
  mName = qot::HashStringNS();
  mUserData = nullptr;
  mSystem = nullptr;
  mGroup = nullptr;
  mGeom = nullptr;
  mFlags = kRigidCanFreeze;
  mFrozen = 0;
  mKinematic = 0;
  mFreezeTimer = 0.0f;
  mFreezeAngularWeight = 1.0f;
  mImpactTime = mFallbackImpactTime = 1.0f;
  mProxy = 0;
  mMoveTime = 0.0f;
  ClearAccumulators();
}

void CRigid::ClearAccumulators() {
  mForce = mTorque = mLinearImpulse = mAngularImpulse = mPositionCorrection = V3();
  mOrientationCorrection = TQuat::Identity();
}

void CRigid::GetEntity(phyEntity& out) {
  out = phyEntity(EEntityKind_Rigid, mSystem ? mSystem->GetHandleProxy() : nullptr, this, GetProxy());
}

qot::HashStringNS CRigid::GetName() {
  if (mName.IsEmpty()) mName = MakeEntityName(EEntityKind_Rigid, this);
  return mName;
}

const TCollisionInfo& CRigid::GetCollisionInfo() const {
  static const TCollisionInfo kNone;
  return mGeom ? mGeom->GetCollisionInfo() : kNone;
}

TCollisionInfo& CRigid::GetCollisionInfo() {
  // Only while a body is built or torn down has it no geometry; what is written then goes nowhere.
  static TCollisionInfo scratch;
  if (mGeom) return mGeom->GetCollisionInfo();
  scratch = TCollisionInfo();
  return scratch;
}

const TFreezeSettings& CRigid::GetFreezeSettings() const {
  return mSystem ? mSystem->GetFreezeSettings() : kDefaultFreezeSettings;
}

void CRigid::AttachGeom(CGeom* geom) {
  mGeom = geom;
  if (!geom) return;
  geom->mOwner = this;
  TCollisionInfo& info = geom->GetCollisionInfo();
  info.mOwner = info.mIntersectionOwner = GetProxy();
  const TPose geomPose = geom->mPose;
  V3 centre;
  geom->GetShape()->GetLocalCenterOfMass(centre);
  mOrientation = numeric::Normalized(geomPose.mOrientation);
  mPrevOrientation = numeric::Normalized(mPrevOrientation);
  mPosition = geomPose.mPosition + numeric::Rotate(mOrientation, centre);
  mGeomOffset = numeric::Rotate(numeric::Conjugate(mOrientation), geomPose.mPosition - mPosition);
  geom->SetBodyFrame(TPose(mPosition, mOrientation));
  const float r = geom->GetShape()->mBoundingRadius;
  mFreezeAngularWeight = r * r;
}

void CRigid::Detach() {
  LeaveGroup(this);
  mUserData = nullptr;
  mSystem = nullptr;
  mGroup = nullptr;
  mGeom = nullptr;
}

void CRigid::UpdateDerived() {
  UpdateWorldInertia();
  SyncGeom();
}

bool CRigid::SetMass(float mass, bool computeInertia) {
  // A body of no mass would be infinitely easy to push.
  // Nor may its inverse overflow (a mass below about 3e-39), which would turn the first contact's
  // impulse into NaN.
  // Nor may the weight overflow under any gravity a universe takes (mass times gravity).
  if (!(mass > 0.0f) || !(mass <= kMaxMass) || !std::isfinite(1.0f / mass)) return false;
  if (!computeInertia) {
    mMass = mass;
    mInvMass = 1.0f / mass;
    return true;
  }
  M3 inertia;
  if (mGeom) {
    const IShape* shape = mGeom->GetShape();
    M3 own;
    shape->ComputeInertia(own, mass);
    // The shape's placement in the body: its turn, and its centre's offset from the body's.
    const TPose& placement = mGeom->mShapeOffset;
    const M3 r = numeric::ToMat3x3(placement.mOrientation);
    V3 centre;
    shape->GetLocalCenterOfMass(centre);
    const V3 d = placement.mPosition + numeric::Rotate(placement.mOrientation, centre);
    const M3 parallel = (M3::Identity() * LengthSq(d) - Outer(d, d)) * mass;
    inertia = r * own * Transpose(r) + parallel;
    // A heavy body of a huge shape: m r^2 past the float range would give the solver infinities.
    if (!numeric::AllFinite(inertia)) return false;
  }
  mMass = mass;
  mInvMass = 1.0f / mass;
  if (mGeom) {
    mLocalInertia = inertia;
    mLocalInvInertia = InvertInertia(mLocalInertia);
  } else {
    mLocalInvInertia = M3::Identity();
  }
  UpdateWorldInertia();
  return true;
}

bool CRigid::SetDensity(float density, bool computeInertia) {
  if (!mGeom) return false;
  return SetMass(density * mGeom->GetShape()->GetVolume(), computeInertia);
}

void CRigid::SetLocalInertia(const M3& inertia) {
  mLocalInertia = inertia;
  mLocalInvInertia = InvertInertia(inertia);
  UpdateWorldInertia();
}

void CRigid::UpdateWorldInertia() {
  const M3 r = numeric::ToMat3x3(mOrientation);
  mWorldInvInertia = r * mLocalInvInertia * Transpose(r);
}

void CRigid::IntegrateVelocity(float dt, float linearDrag, float angularDrag) {
  if (mKinematic) return;
  mLinearImpulse += mForce * dt;
  mAngularImpulse += mTorque * dt;
  const V3 v = mLinearVelocity + mLinearImpulse * mInvMass;
  const V3 w = mAngularVelocity + mWorldInvInertia * mAngularImpulse;
  // Drag slows each component; one it would turn round stops instead.
  const float c = mInvMass * dt * linearDrag;
  V3 dragged = v - v * c;
  for (unsigned i = 0; i < 3; ++i)
    if (dragged[i] * v[i] < 0.0f) dragged[i] = 0.0f;
  mLinearVelocity = dragged;
  const V3 spun = w - mWorldInvInertia * (w * (dt * angularDrag));
  mAngularVelocity = Dot(spun, w) < 0.0f ? V3() : spun;
  ClearAccumulators();
}

void CRigid::ClampVelocities(float maxLinearSq, float maxAngularSq) {
  if (mKinematic) return;
  const float v2 = LengthSq(mLinearVelocity);
  if (v2 > maxLinearSq) mLinearVelocity = mLinearVelocity * (1.0f / std::sqrt(v2 / maxLinearSq));
  const float w2 = LengthSq(mAngularVelocity);
  if (w2 > maxAngularSq) mAngularVelocity = mAngularVelocity * (1.0f / std::sqrt(w2 / maxAngularSq));
}

bool CRigid::PoseAfter(float dt, TPose& out) const {
  if (!mKinematic || (mFlags & kRigidKinematicByVelocity)) {
    out = TPose(mPosition + mLinearVelocity * dt, Advanced(mOrientation, mAngularVelocity, dt));
    return true;
  }
  if (!(mKinematicTimeLeft > 0.0f)) return false;
  if (!(mKinematicTimeLeft > dt)) {
    out = TPose(mKinematicTargetPosition, mKinematicTargetOrientation);
    return true;
  }
  const float f = dt / mKinematicTimeLeft;
  TQuat target = mKinematicTargetOrientation;
  if (numeric::Dot(target, mOrientation) < 0.0f) target = -target;
  out = TPose(mPosition + (mKinematicTargetPosition - mPosition) * f,
              numeric::Normalized(mOrientation + (target - mOrientation) * f));
  return true;
}

void CRigid::PredictPose(float dt) {
  TPose pose;
  if (mGeom && PoseAfter(dt, pose)) mGeom->MoveTo(pose, dt);
}

void CRigid::Integrate(float dt) {
  TPose pose;
  if (!PoseAfter(dt, pose)) return;
  mMoveTime = dt;
  mPrevPosition = mPosition;
  mPrevOrientation = mOrientation;
  mPosition = pose.mPosition;
  mOrientation = pose.mOrientation;
  if (mKinematic && !(mFlags & kRigidKinematicByVelocity))
    mKinematicTimeLeft = mKinematicTimeLeft > dt ? mKinematicTimeLeft - dt : 0.0f;
  UpdateWorldInertia();
}

void CRigid::IntegratePosition(float dt) { Integrate(dt); }

void CRigid::IntegratePositionCCD() { Integrate(mImpactTime > 0.0f ? mImpactTime : mFallbackImpactTime); }

void CRigid::SyncGeom() {
  if (mGeom) {
    const TPose now(mPosition, mOrientation);
    const bool moved = mMoveTime > 0.0f;
    const TPose from = moved ? TPose(mPrevPosition, mPrevOrientation) : now;
    const float time = moved ? mMoveTime : 0.0f;
    // A sweep the geometry already has (a body at rest) leaves its volume as it is.
    const bool same = mGeom->mPose == now && mGeom->mPrevPose == from && mGeom->mLastStepTime == time &&
                      !(mGeom->mRemainingTime > 0.0f);
    mGeom->SetSweep(from, now, time);
    if (!same) mGeom->MarkMoved();
    if (mKinematic && mKinematicTimeLeft > 0.0f)
      mGeom->MoveTo(TPose(mKinematicTargetPosition, mKinematicTargetOrientation), mKinematicTimeLeft);
  }
  if (mSystem) mSystem->MarkMoved();
}

bool CRigid::UpdateFreezing(float dt, float projectedSq) {
  if (!(mFlags & kRigidCanFreeze)) return false;
  const TFreezeSettings& s = GetFreezeSettings();
  const float e = LengthSq(mLinearVelocity) + mFreezeAngularWeight * LengthSq(mAngularVelocity) + projectedSq;
  mFreezeTimer = e < s.mThreshold ? mFreezeTimer + dt : 0.0f;
  mFrozen = mFreezeTimer > s.mDelay ? 1 : 0;
  if (mFrozen) {
    mLinearVelocity = mAngularVelocity = V3();
    mMoveTime = 0.0f;
  }
  return mFrozen != 0;
}

void CRigid::AddImpulseAtPoint(const V3& impulse, const V3& point) {
  if (mKinematic) return;
  mLinearImpulse += impulse;
  mAngularImpulse += Cross(point - mPosition, impulse);
}

void CRigid::FlushImpulses() {
  if (mKinematic) return;
  mLinearVelocity += mLinearImpulse * mInvMass;
  mAngularVelocity += mWorldInvInertia * mAngularImpulse;
  mLinearImpulse = mAngularImpulse = V3();
}

void CRigid::GetVelocityAtPoint(V3& out, const V3& point) const {
  out = mLinearVelocity + Cross(mAngularVelocity, point - mPosition);
}

void CRigid::ApplyPositionDelta(const V3& delta, const V3& rotation) {
  if (mKinematic) return;
  mPosition += delta;
  mOrientation = Advanced(mOrientation, rotation, 1.0f);
  UpdateWorldInertia();
}

void CRigid::RotateAbout(const TQuat& rotation, const V3& pivot) {
  if (mKinematic) return;
  mOrientation = numeric::Normalized(rotation * mOrientation);
  UpdateWorldInertia();
  mPosition = pivot + numeric::Rotate(rotation, mPosition - pivot);
}

void CRigid::Wake() {
  if (!mFrozen) return;
  mFreezeTimer = GetFreezeSettings().mDelay - kWakeMargin;
  mFrozen = 0;
}

void CRigid::PropagateWake(const CRigid& moving, CRigid& frozen) {
  if (!frozen.mFrozen) return;
  const TFreezeSettings& s = frozen.GetFreezeSettings();
  const float calm = s.mDelay - moving.mFreezeTimer;
  frozen.mFreezeTimer = s.mDelay - s.mPropagation * (calm > 0.0f ? calm : 0.0f);
  frozen.mFrozen = 0;
}

void CRigid::SetKinematic(bool kinematic) {
  if (u8(kinematic) == mKinematic) return;
  if (mSystem) mSystem->DropRigidContacts(this);
  if (!kinematic) mKinematicTimeLeft = 0.0f;
  mKinematic = kinematic ? 1 : 0;
}

void CRigid::GetGeomPose(TPose& out) const {
  out = TPose(mPosition + numeric::Rotate(mOrientation, mGeomOffset), mOrientation);
}

void CRigid::GetShapePose(TPose& out) const {
  if (!mGeom) {
    GetGeomPose(out);
    return;
  }
  // The geometry keeps its shape's placement relative to the body's frame.
  const TPose& placement = mGeom->mShapeOffset;
  out = TPose(mPosition + numeric::Rotate(mOrientation, placement.mPosition), mOrientation * placement.mOrientation);
}

CRigid::TPose CRigid::BodyPoseOfGeomPose(const TPose& geomPose) const {
  const TQuat q = numeric::Normalized(geomPose.mOrientation);
  return TPose(geomPose.mPosition - numeric::Rotate(q, mGeomOffset), q);
}

void CRigid::ReattachGeom(CGeom* geom, const TPose& pose) {
  if (!geom) return;
  if (geom == mGeom) {
    // Back to the geometry's own frame: its shape placement relative to the geometry's origin.
    const TPose& placement = geom->mShapeOffset;
    geom->SetShapeOffset(TPose(placement.mPosition - mGeomOffset, placement.mOrientation));
  }
  geom->SetPose(pose);
  geom->UpdateVolume();
  AttachGeom(geom);
  UpdateWorldInertia();
  SyncGeom();
  Wake();
}

void CRigid::SetVelocityToReach(const TPose& from, const TPose& to, float t) {
  if (!(t > 0.0f)) {
    mLinearVelocity = mAngularVelocity = V3();
    return;
  }
  mLinearVelocity = (to.mPosition - from.mPosition) * (1.0f / t);
  const TQuat d = to.mOrientation * numeric::Conjugate(from.mOrientation);
  float c = d.w;
  // d is the identity or its negation: the same orientation, no turn.
  if (std::fabs(std::fabs(c) - 1.0f) <= 1e-6f) {
    mAngularVelocity = V3();
    return;
  }
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  float angle = 2.0f * std::acos(c);
  V3 axis = d.Vector() * numeric::FastInvSqrt(1.0f - c * c);
  if (angle > kPi) {
    // The shorter way round.
    angle = 2.0f * kPi - angle;
    axis = -axis;
  }
  mAngularVelocity = axis * (angle / t);
}

void CRigid::SetTransform(const TPose& geomPose) {
  const TPose body = BodyPoseOfGeomPose(geomPose);
  mOrientation = body.mOrientation;
  mPrevOrientation = numeric::Normalized(mPrevOrientation);
  mPosition = body.mPosition;
  mMoveTime = 0.0f;
  mKinematicTimeLeft = 0.0f;
  UpdateWorldInertia();
  SyncGeom();
  Wake();
}

void CRigid::MoveTo(const TPose& geomPose, float time, bool replace) {
  if (!mKinematic) {
    SetTransform(geomPose);
    return;
  }
  const TPose target = BodyPoseOfGeomPose(geomPose);
  const float total = time + (replace ? 0.0f : mKinematicTimeLeft);
  if (total > 0.0f) {
    mKinematicTargetPosition = target.mPosition;
    mKinematicTargetOrientation = target.mOrientation;
    mKinematicTimeLeft = total;
    // Contacts see the body's motion through its velocities.
    SetVelocityToReach(TPose(mPosition, mOrientation), target, total);
  } else {
    const V3 v = mLinearVelocity, w = mAngularVelocity;
    SetTransform(geomPose);
    mLinearVelocity = v;
    mAngularVelocity = w;
  }
  Wake();
}

void CRigid::SetGeomOffset(const V3& offset) {
  if (!mGeom) return;
  ReattachGeom(mGeom, TPose(mPosition + numeric::Rotate(mOrientation, offset), mOrientation));
}

void CRigid::SetFlags(u32 flags) {
  mFlags = flags;
  if (!(flags & kRigidCanFreeze) && mFrozen) {
    mFrozen = 0;
    mFreezeTimer = 0.0f;
  }
  if ((flags & kRigidRequiresCCD) && mGeom) mGeom->mContinuous = 1;
}

}  // namespace qoz::phy
