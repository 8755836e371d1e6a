#include "phy/CJoint.h"

#include <cmath>

#include "numeric/FastInvSqrt.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/CRigid.h"
#include "phy/TCollisionInfo.h"
#include "qot/debug/assert.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The pose applied to a local frame.
TPose Compose(const V3& position, const TQuat& orientation, const TPose& local) {
  return TPose(position + numeric::Rotate(orientation, local.mPosition), orientation * local.mOrientation);
}

// A world frame expressed in the space of the pose.
TPose Express(const V3& position, const TQuat& orientation, const TPose& world) {
  const TQuat inverse = numeric::Conjugate(orientation);
  return TPose(numeric::Rotate(inverse, world.mPosition - position), inverse * world.mOrientation);
}

// The small-angle turn of Part of a rotation error: (v, 1 - |v|^2/2), normalised.
TQuat SmallTurn(const V3& v) {
  const float v2 = LengthSq(v);
  const float w = 1.0f - 0.5f * v2;
  const float inv = 1.0f / std::sqrt(v2 + w * w);
  return TQuat(v.x * inv, v.y * inv, v.z * inv, w * inv);
}

}  // namespace

void GetRotationAngleAxis(const TQuat& q, float& angle, V3& axis) {
  // q and -q are the same rotation: near either, no turn. (Taking w < 0 for a half turn about z
  // would make every caller correct an error that is not there.)
  if (std::fabs(std::fabs(q.w) - 1.0f) <= 1e-6f) {
    axis = V3(0.0f, 0.0f, 1.0f);
    angle = 0.0f;
    return;
  }
  const float w = q.w < -1.0f ? -1.0f : (q.w > 1.0f ? 1.0f : q.w);
  angle = 2.0f * float(std::acos(double(w)));
  float s = numeric::FastInvSqrt(1.0f - w * w);
  if (angle > kPi) {
    angle = kTwoPi - angle;
    s = -s;
  }
  axis = V3(q.x, q.y, q.z) * s;
}

CJoint::CJoint() = default;

CJoint::~CJoint() { LeaveGroup(this); }

void CJoint::GetEntity(phyEntity& out) {
  CEntityProxy<IEntity>* proxy = mSystem ? mSystem->GetProxyObject() : nullptr;
  const bool listed = mSystem && mSystem->HoldsJoint(this);
  out = phyEntity(EEntityKind_Joint, proxy, this, listed ? reinterpret_cast<std::uintptr_t>(this) : 0u);
}

qot::HashStringNS CJoint::GetName() {
  if (mName.IsEmpty()) mName = MakeEntityName(EEntityKind_Joint, this);
  return mName;
}

float CJoint::GetStep() const { return mSystem ? mSystem->GetFixedDT() : 1.0f; }

CRigid* CJoint::GetBody1() const {
  return mAttachment == kJointTwoBodies ? static_cast<CRigid*>(mObject1) : nullptr;
}
CGeom* CJoint::GetGeom1() const { return mAttachment == kJointGeomBody ? static_cast<CGeom*>(mObject1) : nullptr; }

// ---------------------------------------------------------------------------------------------
// Graph, activity, detaching

void CJoint::UpdateGraphLayer() {
  if (IsFullyBroken()) return;
  const bool was = mInactive;
  CRigid* b2 = mBody2;
  if (CRigid* b1 = GetBody1()) {
    if (!b1->mKinematic && b2->mGraphLayer + 1 < b1->mGraphLayer) b1->mGraphLayer = b2->mGraphLayer + 1;
    if (!b2->mKinematic && b1->mGraphLayer + 1 < b2->mGraphLayer) b2->mGraphLayer = b1->mGraphLayer + 1;
    mGraphLayer = b1->mGraphLayer < b2->mGraphLayer ? b1->mGraphLayer : b2->mGraphLayer;
    if (b1->mFrozen && !b2->mFrozen) CRigid::PropagateWake(*b2, *b1);
    else if (b2->mFrozen && !b1->mFrozen) CRigid::PropagateWake(*b1, *b2);
    mInactive = b1->mFrozen && b2->mFrozen;
  } else {
    b2->mGraphLayer = 0;
    mGraphLayer = 0;
    mInactive = b2->mFrozen != 0;
  }
  if (was != mInactive && mSystem) mSystem->MarkGraphDirty();
}

bool CJoint::IsActive() const {
  if (mInactive) return false;
  if ((mBroken & kJointPosBroken) && (mBroken & kJointRotBroken)) return false;
  if (!mBody2->mKinematic) return true;
  const CRigid* b1 = GetBody1();
  return b1 && !b1->mKinematic;
}

void CJoint::DetachFrom(u32 resetLayer, bool object1Going) {
  const bool broken = IsFullyBroken();
  CRigid* bodies[2] = {mBody2, GetBody1()};
  for (CRigid* body : bodies) {
    if (!body) continue;
    if (!body->mKinematic) body->mGraphLayer = resetLayer;
    if (!broken) body->Wake();
  }
  if (object1Going) {
    // The entry would name a dead object, and whatever is made at its address next.
    RemoveExclusion();
    return;
  }
  ApplyBreakPolicy();
}

// ---------------------------------------------------------------------------------------------
// Collision policy

bool CJoint::AddExclusion() {
  if (!mObject1 || mAttachment == kJointWorldBody) return true;
  if (!mBody2->GetCollisionInfo().AddDiscard(mObject1)) return false;
  mHoldsExclusion = true;
  return true;
}

void CJoint::RemoveExclusion() {
  if (!mHoldsExclusion) return;
  mHoldsExclusion = false;
  // Body 2 lists object 1 once however many joints ask for it: the entry stays while another
  // joint from the same object 1 to the same body 2 still holds it.
  if (mSystem) {
    for (const CJoint* j = mSystem->GetFirstJoint(); j; j = j->mNext)
      if (j != this && j->mHoldsExclusion && j->mBody2 == mBody2 && j->mObject1 == mObject1) return;
  }
  mBody2->GetCollisionInfo().RemoveDiscard(mObject1);
}

void CJoint::ApplyBreakPolicy() {
  if (mCollisionMode == kJointCollisionDisableOnBreak) {
    const bool added = AddExclusion();
    QOZ_ASSERT_MSG(added, "CJoint: no room left to exclude the collisions of %s", GetName().GetText());
  } else if (mCollisionMode == kJointCollisionEnableOnBreak) {
    RemoveExclusion();
  }
}

bool CJoint::WantsExclusion(s32 mode) const {
  // While the joint holds, modes 1 and 2 keep the pair apart; once it has broken, modes 1 and 3.
  if (IsFullyBroken()) return mode == kJointCollisionDisabled || mode == kJointCollisionDisableOnBreak;
  return mode == kJointCollisionDisabled || mode == kJointCollisionEnableOnBreak;
}

bool CJoint::SetCollisionMode(s32 mode) {
  if (mode < kJointCollisionEnabled || mode > kJointCollisionDisableOnBreak) {
    QOZ_ASSERT_MSG(false, "CJoint: there is no collision mode %d", mode);
    return false;
  }
  if (mode == mCollisionMode) return true;
  // A joint that has already broken follows the mode's rule for a broken joint: "DisableOnBreak"
  // set after the break keeps the pair apart, "EnableOnBreak" lets it collide.
  if (WantsExclusion(mode)) {
    // A full exclusion list keeps the mode the joint had: it must not count on an exclusion it
    // does not have.
    if (!AddExclusion()) {
      QOZ_ASSERT_MSG(false, "CJoint: no room left to exclude the collisions of %s; collision mode stays %d",
                     GetName().GetText(), mCollisionMode);
      return false;
    }
  } else {
    RemoveExclusion();
  }
  mCollisionMode = mode;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Settings

void CJoint::SetFeatureFlags(u32 flags) {
  mFeatureFlags = flags;
  if (!(flags & kJointAllBreaking) && mBroken) {
    const bool wasFullyBroken = IsFullyBroken();
    mBroken = 0;
    // The repaired joint has to find its way back into the constraint list.
    if (mSystem) mSystem->MarkGraphDirty();
    // And it holds again: its mode's exclusion is the one of a holding joint.
    if (wasFullyBroken) {
      if (!WantsExclusion(mCollisionMode)) RemoveExclusion();
      else if (!AddExclusion())
        QOZ_ASSERT_MSG(false, "CJoint: no room left to exclude the collisions of %s", GetName().GetText());
    }
  }
}

void CJoint::SetForceLimits(const V3& maxForce, const V3& maxTorque) {
  const float step = GetStep();
  mMaxLinearImpulse = maxForce * step;
  mMaxAngularImpulse = maxTorque * step;
}

void CJoint::SetBreakLimits(float breakForce, float breakTorque) {
  const float step = GetStep();
  mBreakForceSq = (breakForce * step) * (breakForce * step);
  mBreakTorqueSq = (breakTorque * step) * (breakTorque * step);
}

// ---------------------------------------------------------------------------------------------
// Frames

void CJoint::SetFrame(const TPose& world) {
  mLocal2 = Express(mBody2->mPosition, mBody2->mOrientation, world);
  if (CRigid* b1 = GetBody1()) mLocal1 = Express(b1->mPosition, b1->mOrientation, world);
  else if (CGeom* g = GetGeom1()) mLocal1 = Express(g->mPose.mPosition, g->mPose.mOrientation, world);
  else mLocal1 = world;
}

CJoint::TPose CJoint::GetFrame() const {
  if (const CRigid* b1 = GetBody1()) return Compose(b1->mPosition, b1->mOrientation, mLocal1);
  if (const CGeom* g = GetGeom1()) return Compose(g->mPose.mPosition, g->mPose.mOrientation, mLocal1);
  return mLocal1;
}

void CJoint::UpdateWorldFrames() {
  mWorld2 = Compose(mBody2->mPosition, mBody2->mOrientation, mLocal2);
  mWorld1 = GetFrame();
  const TQuat& q = mWorld1.mOrientation;
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  mAxes[0] = V3(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w));
  mAxes[1] = V3(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w));
  mAxes[2] = V3(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y));
}

// ---------------------------------------------------------------------------------------------
// Velocities and impulses

void CJoint::GetRelativeVelocity(V3& out) const {
  mBody2->GetVelocityAtPoint(out, mWorld2.mPosition);
  if (const CRigid* b1 = GetBody1()) {
    V3 v1;
    b1->GetVelocityAtPoint(v1, mWorld1.mPosition);
    out -= v1;
  } else if (const CGeom* g = GetGeom1()) {
    out -= g->GetPointVelocity(mWorld1.mPosition);
  }
}

void CJoint::GetRelativeAngularVelocity(V3& out) const {
  out = mBody2->mAngularVelocity;
  if (const CRigid* b1 = GetBody1()) out -= b1->mAngularVelocity;
  else if (const CGeom* g = GetGeom1()) out -= g->GetAngularVelocity();
}

void CJoint::ApplyLinearImpulse(const V3& p) {
  if (!mBody2->mKinematic) {
    mBody2->AddImpulseAtPoint(-p, mWorld2.mPosition);
    mBody2->FlushImpulses();
  }
  CRigid* b1 = GetBody1();
  if (b1 && !b1->mKinematic) {
    b1->AddImpulseAtPoint(p, mWorld1.mPosition);
    b1->FlushImpulses();
  }
  if ((mFeatureFlags & kJointPosBreaking) && mBreakForceSq > 0.0f && LengthSq(p) >= mBreakForceSq) {
    mBroken |= kJointFullyBroken;
    if (mSystem) mSystem->MarkGraphDirty();
    ApplyBreakPolicy();
  }
}

void CJoint::ApplyAngularImpulse(const V3& l) {
  if (!mBody2->mKinematic) {
    mBody2->mAngularImpulse -= l;
    mBody2->FlushImpulses();
  }
  CRigid* b1 = GetBody1();
  if (b1 && !b1->mKinematic) {
    b1->mAngularImpulse += l;
    b1->FlushImpulses();
  }
  if ((mFeatureFlags & kJointRotBreaking) && mBreakTorqueSq > 0.0f && LengthSq(l) >= mBreakTorqueSq)
    mBroken |= kJointRotBroken;
}

void CJoint::ApplyLinearElasticDamping() {
  if (!(mFeatureFlags & (kJointPosElasticity | kJointPosDamping))) return;
  V3 f;
  if (mFeatureFlags & kJointPosElasticity) {
    const V3 e = ToAxes(mWorld2.mPosition - mWorld1.mPosition) - mTargetPQ.mPosition;
    f = V3(mLinearKs.x * e.x, mLinearKs.y * e.y, mLinearKs.z * e.z);
  }
  if (mFeatureFlags & kJointPosDamping) {
    V3 v;
    GetRelativeVelocity(v);
    const V3 l = ToAxes(v);
    f += V3(mLinearKd.x * l.x, mLinearKd.y * l.y, mLinearKd.z * l.z);
  }
  ApplyLinearImpulse(FromAxes(f) * GetStep());
}

void CJoint::ApplyAngularElasticDamping() {
  if (!(mFeatureFlags & (kJointRotElasticity | kJointRotDamping))) return;
  V3 t;
  if (mFeatureFlags & kJointRotElasticity) {
    // The turn from where frame 2 should stand (frame 1 turned by the target) to where it stands,
    // in world space; its rotation vector is then read along the joint axes, as the gains are.
    const TQuat e = mWorld2.mOrientation * numeric::Conjugate(mWorld1.mOrientation * mTargetPQ.mOrientation);
    float angle;
    V3 axis;
    GetRotationAngleAxis(e, angle, axis);
    const V3 a = ToAxes(axis) * angle;
    t = V3(a.x * mAngularKs.x, a.y * mAngularKs.y, a.z * mAngularKs.z);
  }
  if (mFeatureFlags & kJointRotDamping) {
    V3 w;
    GetRelativeAngularVelocity(w);
    const V3 l = ToAxes(w);
    t += V3(mAngularKd.x * l.x, mAngularKd.y * l.y, mAngularKd.z * l.z);
  }
  ApplyAngularImpulse(FromAxes(t) * GetStep());
}

// ---------------------------------------------------------------------------------------------
// Position corrections

void CJoint::CorrectPosition(const V3& d) {
  const float k = mCorrection ? mCorrection->mJRP : 0.0f;
  CRigid* b1 = GetBody1();
  if (!b1) {
    if (!mBody2->mKinematic) mBody2->mPosition -= d * k;
    return;
  }
  const float share = (b1->mKinematic || mBody2->mKinematic) ? k : 0.5f * k;
  if (!b1->mKinematic) b1->mPosition += d * share;
  if (!mBody2->mKinematic) mBody2->mPosition -= d * share;
}

void CJoint::CorrectRotation(const V3& theta) {
  const float k = mCorrection ? mCorrection->mJRR : 0.0f;
  CRigid* b1 = GetBody1();
  const float share = b1 && !b1->mKinematic && !mBody2->mKinematic ? 0.5f * k : k;
  const TQuat q = SmallTurn(theta * share);
  if (b1 && !b1->mKinematic) b1->RotateAbout(q, mWorld1.mPosition);
  if (!mBody2->mKinematic) mBody2->RotateAbout(numeric::Conjugate(q), mWorld2.mPosition);
}

}  // namespace qoz::phy
