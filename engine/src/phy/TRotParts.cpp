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

bool IsLocked(float minimum, float maximum) { return std::fabs(maximum - minimum) <= 1e-6f; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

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
  const M3 r = M3::FromColumns(j.mAxes[0], j.mAxes[1], j.mAxes[2]);
  const M3 ka = Transpose(r) * TRotBase::ComputeMassMatrix(j) * r;
  TPosBase::Invert(ka.m, 3, mInvMass);
}

float TRotLocked::SolveVelocity() {
  CJoint& j = *mJoint;
  V3 relative;
  j.GetRelativeAngularVelocity(relative);
  const V3 w = j.ToAxes(relative);
  const V3 b = w + mError * TPosBase::BiasRate(j);
  V3 lambda;
  for (u32 i = 0; i < 3; ++i) {
    const float l = -(mInvMass[3 * i] * b.x + mInvMass[3 * i + 1] * b.y + mInvMass[3 * i + 2] * b.z);
    const float max = j.mMaxAngularImpulse[i];
    lambda[i] = Clamp(l, -max, max);
  }
  j.ApplyAngularImpulse(-j.FromAxes(lambda));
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

void TRotLimited::SetLimits(u32 mask, float minimum, float maximum) {
  for (u32 a = 0; a < 3; ++a) {
    if (!(mask & (1u << (16 + a)))) continue;
    mMin[a] = minimum;
    mMax[a] = maximum;
  }
}

void TRotLimited::Prepare() {
  CJoint& j = *mJoint;
  const V3 e = TRotBase::RelativeRotation(j);
  mRowCount = 0;
  mRowError[0] = mRowError[1] = mRowError[2] = 0.0f;
  mLower = -j.mMaxAngularImpulse;
  mUpper = j.mMaxAngularImpulse;
  const auto addRow = [this](u16 axis, float error) {
    mRowAxes[mRowCount] = axis;
    mRowError[mRowCount] = error;
    ++mRowCount;
  };
  for (u16 n = 0; n < mAxisCount && n < 3; ++n) {
    const u16 a = mAxes[n];
    if (a > 2) continue;
    if (j.mFeatureFlags & (1u << (3 + a))) {
      if (IsLocked(mMin[a], mMax[a])) {
        addRow(a, e[a] - mMin[a]);
        continue;
      }
      if (e[a] <= mMin[a]) {
        addRow(a, e[a] - mMin[a]);
        mLower[a] = 0.0f;
        continue;
      }
      if (e[a] >= mMax[a]) {
        addRow(a, e[a] - mMax[a]);
        mUpper[a] = 0.0f;
        continue;
      }
    }
    if (j.mFeatureFlags & (1u << (21 + a))) addRow(a, 0.0f);
  }
  if (mRowCount == 0) return;
  for (u32 k = 0; k < mRowCount; ++k) mWorldAxes[k] = j.mAxes[mRowAxes[k]];
  const M3 kw = TRotBase::ComputeMassMatrix(j);
  float m[9] = {};
  for (u32 r = 0; r < mRowCount; ++r)
    for (u32 c = 0; c < mRowCount; ++c) m[3 * r + c] = Dot(mWorldAxes[r], kw * mWorldAxes[c]);
  TPosBase::Invert(m, mRowCount, mInvMass);
}

float TRotLimited::SolveVelocity() {
  if (mRowCount == 0) return 0.0f;
  CJoint& j = *mJoint;
  V3 w;
  j.GetRelativeAngularVelocity(w);
  float u[3] = {};
  for (u32 k = 0; k < mRowCount; ++k) {
    u[k] = Dot(mWorldAxes[k], w);
    if ((j.mFeatureFlags & kJointRotMotor) && (j.mFeatureFlags & (1u << (21 + mRowAxes[k]))))
      u[k] -= j.mTargetVelRot[mRowAxes[k]];
  }
  float measure = 0.0f;
  for (u32 k = 0; k < mRowCount; ++k) measure += u[k] * u[k];
  const V3 l = TPosBase::SolveRows(j, mRowCount, u, mRowError, mInvMass, mRowAxes, mWorldAxes, mLower, mUpper);
  j.ApplyAngularImpulse(l);
  return measure;
}

}  // namespace qoz::phy
