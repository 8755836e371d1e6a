#include "phy/TPosParts.h"

#include <cmath>

#include "phy/CJoint.h"
#include "phy/CRigid.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;

void AddBody(M3& k, const CRigid* body, const V3& anchor) {
  if (!body || body->mKinematic) return;
  const M3 skew = CrossMatrix(anchor - body->mPosition);
  const M3 turn = skew * body->mWorldInvInertia * skew;
  k = k + M3::Identity() * body->mInvMass - turn;
}

bool IsLocked(float minimum, float maximum) { return std::fabs(maximum - minimum) <= 1e-6f; }

}  // namespace

float TPosBase::BiasRate(const CJoint& joint) {
  return joint.mCorrection ? joint.mCorrection->mJERPOverDt : 0.0f;
}

M3 TPosBase::ComputeMassMatrix(const CJoint& joint) {
  M3 k;
  AddBody(k, joint.GetBody2(), joint.mWorld2.mPosition);
  AddBody(k, joint.GetBody1(), joint.mWorld1.mPosition);
  return k;
}

void TPosBase::Invert(const float* a, u32 rows, float* out) {
  for (u32 i = 0; i < 9; ++i) out[i] = 0.0f;
  if (rows == 1) {
    float inv;
    if (numeric::ReciprocalDeterminant(a[0], inv)) out[0] = inv;
    return;
  }
  if (rows == 2) {
    float inv;
    if (!numeric::ReciprocalDeterminant(a[0] * a[4] - a[1] * a[3], inv)) return;
    out[0] = a[4] * inv;
    out[1] = -a[1] * inv;
    out[3] = -a[3] * inv;
    out[4] = a[0] * inv;
    return;
  }
  if (rows != 3) return;
  M3 m;
  for (u32 i = 0; i < 9; ++i) m.m[i] = a[i];
  const float det = Determinant(m);
  if (std::fabs(det) > 1e-6f) {
    const M3 inverse = Adjugate(m) * (1.0f / det);
    for (u32 i = 0; i < 9; ++i) out[i] = inverse.m[i];
    return;
  }
  // Nearly singular: formed again in double precision from the same elements.
  const GMat3x3<double> wide(m);
  double inv;
  if (!numeric::ReciprocalDeterminant(Determinant(wide), inv)) return;
  const GMat3x3<double> inverse = Adjugate(wide) * inv;
  M3 narrow;
  for (u32 i = 0; i < 9; ++i) narrow.m[i] = float(inverse.m[i]);
  if (!numeric::AllFinite(narrow)) return;
  for (u32 i = 0; i < 9; ++i) out[i] = narrow.m[i];
}

V3 TPosBase::SolveRows(const CJoint& joint, u32 rows, const float* u, const float* errors, const float* invMass,
                      const u16* rowAxes, const V3* worldAxes, const V3& lower, const V3& upper) {
  const float beta = BiasRate(joint);
  float b[3] = {};
  for (u32 k = 0; k < rows; ++k) b[k] = u[k] + beta * errors[k];
  V3 p;
  for (u32 r = 0; r < rows; ++r) {
    float l = 0.0f;
    for (u32 c = 0; c < rows; ++c) l -= invMass[3 * r + c] * b[c];
    const u16 axis = rowAxes[r];
    l = l < lower[axis] ? lower[axis] : (l > upper[axis] ? upper[axis] : l);
    p -= worldAxes[r] * l;
  }
  return p;
}

// ---------------------------------------------------------------------------------------------
// Locked

void TPosLocked::Prepare() {
  CJoint& j = *mJoint;
  mError = j.ToAxes(j.mWorld2.mPosition - j.mWorld1.mPosition);
  const M3 r = M3::FromColumns(j.mAxes[0], j.mAxes[1], j.mAxes[2]);
  const M3 ka = Transpose(r) * TPosBase::ComputeMassMatrix(j) * r;
  TPosBase::Invert(ka.m, 3, mInvMass);
}

float TPosLocked::SolveVelocity() {
  CJoint& j = *mJoint;
  V3 relative;
  j.GetRelativeVelocity(relative);
  const V3 v = j.ToAxes(relative);
  const V3 b = v + mError * TPosBase::BiasRate(j);
  V3 lambda;
  for (u32 i = 0; i < 3; ++i) {
    const float l = -(mInvMass[3 * i] * b.x + mInvMass[3 * i + 1] * b.y + mInvMass[3 * i + 2] * b.z);
    const float max = j.mMaxLinearImpulse[i];
    lambda[i] = l < -max ? -max : (l > max ? max : l);
  }
  j.ApplyLinearImpulse(-j.FromAxes(lambda));
  return LengthSq(v);
}

void TPosLocked::Project() {
  CJoint& j = *mJoint;
  if (!j.mCorrection || j.mCorrection->mJRP == 0.0f) return;
  j.UpdateWorldFrames();
  j.CorrectPosition(j.mWorld2.mPosition - j.mWorld1.mPosition);
}

// ---------------------------------------------------------------------------------------------
// Limited

void TPosLimited::SetLimits(u32 mask, float minimum, float maximum) {
  for (u32 a = 0; a < 3; ++a) {
    if (!(mask & (1u << a))) continue;
    mMin[a] = minimum;
    mMax[a] = maximum;
  }
}

void TPosLimited::AddRow(u16 axis, float error) {
  mRowAxes[mRowCount] = axis;
  mRowError[mRowCount] = error;
  ++mRowCount;
}

void TPosLimited::BuildRows(const V3& e, bool preparing) {
  const CJoint& j = *mJoint;
  mRowCount = 0;
  mRowError[0] = mRowError[1] = mRowError[2] = 0.0f;
  if (preparing) {
    mLower = -j.mMaxLinearImpulse;
    mUpper = j.mMaxLinearImpulse;
  }
  for (u16 n = 0; n < mAxisCount && n < 3; ++n) {
    const u16 a = mAxes[n];
    if (a > 2) continue;
    if (j.mFeatureFlags & (1u << a)) {
      if (IsLocked(mMin[a], mMax[a])) {
        AddRow(a, e[a] - mMin[a]);
        continue;
      }
      if (e[a] <= mMin[a]) {
        AddRow(a, e[a] - mMin[a]);
        if (preparing) mLower[a] = 0.0f;
        continue;
      }
      if (e[a] >= mMax[a]) {
        AddRow(a, e[a] - mMax[a]);
        if (preparing) mUpper[a] = 0.0f;
        continue;
      }
    }
    if (preparing && (j.mFeatureFlags & (1u << (18 + a)))) AddRow(a, 0.0f);
  }
}

void TPosLimited::Prepare() {
  CJoint& j = *mJoint;
  BuildRows(j.ToAxes(j.mWorld2.mPosition - j.mWorld1.mPosition), true);
  if (mRowCount == 0) return;
  for (u32 k = 0; k < mRowCount; ++k) mWorldAxes[k] = j.mAxes[mRowAxes[k]];
  const M3 kw = TPosBase::ComputeMassMatrix(j);
  float a[9] = {};
  for (u32 r = 0; r < mRowCount; ++r)
    for (u32 c = 0; c < mRowCount; ++c) a[3 * r + c] = Dot(mWorldAxes[r], kw * mWorldAxes[c]);
  TPosBase::Invert(a, mRowCount, mInvMass);
}

float TPosLimited::SolveVelocity() {
  if (mRowCount == 0) return 0.0f;
  CJoint& j = *mJoint;
  V3 v;
  j.GetRelativeVelocity(v);
  float u[3] = {};
  for (u32 k = 0; k < mRowCount; ++k) {
    u[k] = Dot(mWorldAxes[k], v);
    if ((j.mFeatureFlags & kJointPosMotor) && (j.mFeatureFlags & (1u << (18 + mRowAxes[k]))))
      u[k] -= j.mTargetVel[mRowAxes[k]];
  }
  float measure = 0.0f;
  for (u32 k = 0; k < mRowCount; ++k) measure += u[k] * u[k];
  const V3 p = TPosBase::SolveRows(j, mRowCount, u, mRowError, mInvMass, mRowAxes, mWorldAxes, mLower, mUpper);
  j.ApplyLinearImpulse(p);
  return measure;
}

void TPosLimited::Project() {
  CJoint& j = *mJoint;
  j.UpdateWorldFrames();
  BuildRows(j.ToAxes(j.mWorld2.mPosition - j.mWorld1.mPosition), false);
  if (mRowCount == 0 || !j.mCorrection || j.mCorrection->mJRP == 0.0f) return;
  V3 d;
  for (u32 k = 0; k < mRowCount; ++k) {
    mWorldAxes[k] = j.mAxes[mRowAxes[k]];
    d += mWorldAxes[k] * mRowError[k];
  }
  j.CorrectPosition(d);
}

}  // namespace qoz::phy
