#include "phy/TRotParts.h"

#include <cmath>

#include "phy/CJoint.h"
#include "phy/CRigid.h"
#include "phy/TPosParts.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;
using TQuat = numeric::TQuaternion<float>;

}  // namespace

M3 TRotBase::ComputeMassMatrix(const CJoint& joint) {
  M3 k;
  const CRigid* b2 = joint.GetBody2();
  if (b2 && !b2->mKinematic) k = k + b2->mWorldInvInertia;
  const CRigid* b1 = joint.GetBody1();
  if (b1 && !b1->mKinematic) k = k + b1->mWorldInvInertia;
  return k;
}

V3 TRotBase::RelativeRotation(const CJoint& joint) {
  const TQuat q = joint.mWorld2.mOrientation * numeric::Conjugate(joint.mWorld1.mOrientation);
  float angle;
  V3 axis;
  GetRotationAngleAxis(q, angle, axis);
  return joint.ToAxes(axis * angle);
}

V3 TRotBase::UndoVector(const TQuat& q) { return V3(q.x, q.y, q.z) * (q.w < 0.0f ? -1.0f : 1.0f); }

// ---------------------------------------------------------------------------------------------
// Locked

void TRotLocked::Prepare() {
  CJoint& j = *mJoint;
  mError = TRotBase::RelativeRotation(j);
  TPosBase::InvertInAxes(j, TRotBase::ComputeMassMatrix(j), mInvMass);
}

float TRotLocked::SolveVelocity() {
  CJoint& j = *mJoint;
  V3 relative;
  j.GetRelativeAngularVelocity(relative);
  const V3 w = j.ToAxes(relative);
  j.ApplyAngularImpulse(TPosBase::LockedImpulse(j, mInvMass, w, mError, j.mMaxAngularImpulse));
  return LengthSq(w);
}

void TRotLocked::Project() {
  CJoint& j = *mJoint;
  if (!j.mCorrection || j.mCorrection->mJRR == 0.0f) return;
  j.UpdateWorldFrames();
  const TQuat q = j.mWorld2.mOrientation * numeric::Conjugate(j.mWorld1.mOrientation);
  j.CorrectRotation(TRotBase::UndoVector(q));
}

// ---------------------------------------------------------------------------------------------
// Limited

void TRotLimited::Prepare() {
  CJoint& j = *mJoint;
  BuildRows(TRotBase::RelativeRotation(j), j.mMaxAngularImpulse, 3, 21, true);
  if (mRowCount) PrepareBlock(TRotBase::ComputeMassMatrix(j));
}

float TRotLimited::SolveVelocity() {
  if (mRowCount == 0) return 0.0f;
  CJoint& j = *mJoint;
  V3 w, l;
  j.GetRelativeAngularVelocity(w);
  const float measure = SolveBlock(w, 21, j.mTargetVelRot, l);
  j.ApplyAngularImpulse(l);
  return measure;
}

}  // namespace qoz::phy
