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

float TPosBase::BiasRate(const CJoint& joint) { return joint.mCorrection ? joint.mCorrection->mJERPOverDt : 0.0f; }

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

void TPosBase::InvertInAxes(const CJoint& joint, const M3& k, float* out) {
  const M3 r = M3::FromColumns(joint.mAxes[0], joint.mAxes[1], joint.mAxes[2]);
  Invert((Transpose(r) * k * r).m, 3, out);
}

V3 TPosBase::LockedImpulse(const CJoint& joint, const float* invMass, const V3& u, const V3& error, const V3& max) {
  const V3 b = u + error * BiasRate(joint);
  V3 lambda;
  for (u32 i = 0; i < 3; ++i) {
    const float l = -(invMass[3 * i] * b.x + invMass[3 * i + 1] * b.y + invMass[3 * i + 2] * b.z);
    lambda[i] = Clamp(l, -max[i], max[i]);
  }
  return -joint.FromAxes(lambda);
}

// ---------------------------------------------------------------------------------------------
// Limited rows

void TLimitedRows::SetAxisLimits(u32 mask, u32 axisBit, float minimum, float maximum) {
  for (u32 a = 0; a < 3; ++a) {
    if (!(mask & (1u << (axisBit + a)))) continue;
    mMin[a] = minimum;
    mMax[a] = maximum;
  }
}

void TLimitedRows::AddRow(u16 axis, float error) {
  mRowAxes[mRowCount] = axis;
  mRowError[mRowCount] = error;
  ++mRowCount;
}

void TLimitedRows::BuildRows(const V3& e, const V3& maxImpulse, u32 limitBit, u32 motorBit, bool preparing) {
  const u32 flags = mJoint->mFeatureFlags;
  mRowCount = 0;
  mRowError[0] = mRowError[1] = mRowError[2] = 0.0f;
  if (preparing) {
    mLower = -maxImpulse;
    mUpper = maxImpulse;
  }
  for (u16 n = 0; n < mAxisCount && n < 3; ++n) {
    const u16 a = mAxes[n];
    if (a > 2) continue;
    if (flags & (1u << (limitBit + a))) {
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
    if (preparing && (flags & (1u << (motorBit + a)))) AddRow(a, 0.0f);
  }
}

void TLimitedRows::PrepareBlock(const M3& k) {
  for (u32 r = 0; r < mRowCount; ++r) mWorldAxes[r] = mJoint->mAxes[mRowAxes[r]];
  float a[9] = {};
  for (u32 r = 0; r < mRowCount; ++r)
    for (u32 c = 0; c < mRowCount; ++c) a[3 * r + c] = Dot(mWorldAxes[r], k * mWorldAxes[c]);
  TPosBase::Invert(a, mRowCount, mInvMass);
}

float TLimitedRows::SolveBlock(const V3& v, u32 motorBit, const V3& target, V3& impulse) const {
  const u32 flags = mJoint->mFeatureFlags;
  const float beta = TPosBase::BiasRate(*mJoint);
  float measure = 0.0f;
  float b[3] = {};
  for (u32 k = 0; k < mRowCount; ++k) {
    float u = Dot(mWorldAxes[k], v);
    if (flags & (1u << (motorBit + mRowAxes[k]))) u -= target[mRowAxes[k]];
    measure += u * u;
    b[k] = u + beta * mRowError[k];
  }
  impulse = V3();
  for (u32 r = 0; r < mRowCount; ++r) {
    float l = 0.0f;
    for (u32 c = 0; c < mRowCount; ++c) l -= mInvMass[3 * r + c] * b[c];
    const u16 axis = mRowAxes[r];
    impulse -= mWorldAxes[r] * TPosBase::Clamp(l, mLower[axis], mUpper[axis]);
  }
  return measure;
}

// ---------------------------------------------------------------------------------------------
// Locked

void TPosLocked::Prepare() {
  CJoint& j = *mJoint;
  mError = j.ToAxes(j.mWorld2.mPosition - j.mWorld1.mPosition);
  TPosBase::InvertInAxes(j, TPosBase::ComputeMassMatrix(j), mInvMass);
}

float TPosLocked::SolveVelocity() {
  CJoint& j = *mJoint;
  V3 relative;
  j.GetRelativeVelocity(relative);
  const V3 v = j.ToAxes(relative);
  j.ApplyLinearImpulse(TPosBase::LockedImpulse(j, mInvMass, v, mError, j.mMaxLinearImpulse));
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

void TPosLimited::Prepare() {
  CJoint& j = *mJoint;
  BuildRows(j.ToAxes(j.mWorld2.mPosition - j.mWorld1.mPosition), j.mMaxLinearImpulse, 0, 18, true);
  if (mRowCount) PrepareBlock(TPosBase::ComputeMassMatrix(j));
}

float TPosLimited::SolveVelocity() {
  if (mRowCount == 0) return 0.0f;
  CJoint& j = *mJoint;
  V3 v, p;
  j.GetRelativeVelocity(v);
  const float measure = SolveBlock(v, 18, j.mTargetVel, p);
  j.ApplyLinearImpulse(p);
  return measure;
}

void TPosLimited::Project() {
  CJoint& j = *mJoint;
  j.UpdateWorldFrames();
  BuildRows(j.ToAxes(j.mWorld2.mPosition - j.mWorld1.mPosition), j.mMaxLinearImpulse, 0, 18, false);
  if (mRowCount == 0 || !j.mCorrection || j.mCorrection->mJRP == 0.0f) return;
  V3 d;
  for (u32 k = 0; k < mRowCount; ++k) {
    mWorldAxes[k] = j.mAxes[mRowAxes[k]];
    d += mWorldAxes[k] * mRowError[k];
  }
  j.CorrectPosition(d);
}

}  // namespace qoz::phy
