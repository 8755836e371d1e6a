#include "phy/TSwingTwistParts.h"

#include <cmath>

#include "phy/CJoint.h"
#include "phy/CRigid.h"
#include "phy/TPosParts.h"
#include "phy/TRotParts.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;
using TQuat = numeric::TQuaternion<float>;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool Projects(const CJoint& joint) { return joint.mCorrection && joint.mCorrection->mJRR != 0.0f; }

// The inverse effective mass of one angular row about a (zero when nothing can turn about it).
float RowMass(const CJoint& joint, const V3& a) {
  const float k[9] = {Dot(a, TRotBase::ComputeMassMatrix(joint) * a)};
  float inverse[9];
  TPosBase::Invert(k, 1, inverse);
  return inverse[0];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decomposition

void TSwingBase::Decompose() {
  const CJoint& j = *mJoint;
  const TQuat& q = j.mWorld2.mOrientation;
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  mAxes2[0] = V3(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w));
  mAxes2[1] = V3(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w));
  mAxes2[2] = V3(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y));
  const float c = Clamp(Dot(j.mAxes[0], mAxes2[0]), -1.0f, 1.0f);
  const V3 n = Cross(j.mAxes[0], mAxes2[0]);
  const float nn = LengthSq(n);
  if (nn >= 2e-4f) {
    const V3 v = n * (std::sqrt((1.0f - c) * 0.5f) / std::sqrt(nn));
    mSwing = TQuat(v.x, v.y, v.z, std::sqrt((1.0f + c) * 0.5f));
  } else if (c > 0.0f) {
    mSwing = TQuat::Identity();
  } else {
    mSwing = TQuat(0, 1, 0, 0);
  }
}

TQuat TSwingBase::Twist() const {
  const CJoint& j = *mJoint;
  return j.mWorld2.mOrientation * numeric::Conjugate(mSwing * j.mWorld1.mOrientation);
}

float TSwingBase::TwistAngle() const {
  float angle;
  V3 axis;
  GetRotationAngleAxis(Twist(), angle, axis);
  return -angle * Dot(axis, mAxes2[0]);
}

// ---------------------------------------------------------------------------------------------
// Locked swing

void TSwingLocked::Prepare() {
  Decompose();
  const CJoint& j = *mJoint;
  float angle;
  V3 axis;
  GetRotationAngleAxis(mSwing, angle, axis);
  const V3 r = axis * angle;
  mErrorY = Dot(r, j.mAxes[1]);
  mErrorZ = Dot(r, j.mAxes[2]);
  const M3 k = TRotBase::ComputeMassMatrix(j);
  const V3& ay = j.mAxes[1];
  const V3& az = j.mAxes[2];
  const float a[9] = {Dot(ay, k * ay), Dot(ay, k * az), 0, Dot(az, k * ay), Dot(az, k * az), 0, 0, 0, 0};
  float inverse[9];
  TPosBase::Invert(a, 2, inverse);
  mInvMass[0] = inverse[0];
  mInvMass[1] = inverse[1];
  mInvMass[2] = inverse[3];
  mInvMass[3] = inverse[4];
}

float TSwingLocked::SolveVelocity() {
  CJoint& j = *mJoint;
  V3 w;
  j.GetRelativeAngularVelocity(w);
  const float g = Dot(w, j.mAxes[1]);
  const float u = Dot(w, j.mAxes[2]);
  const float beta = TPosBase::BiasRate(j);
  const float by = -(g + beta * mErrorY);
  const float bz = -(u + beta * mErrorZ);
  const float ly = Clamp(mInvMass[0] * by + mInvMass[1] * bz, -j.mMaxAngularImpulse.y, j.mMaxAngularImpulse.y);
  const float lz = Clamp(mInvMass[2] * by + mInvMass[3] * bz, -j.mMaxAngularImpulse.z, j.mMaxAngularImpulse.z);
  j.ApplyAngularImpulse(-(j.mAxes[1] * ly + j.mAxes[2] * lz));
  return g * g + u * u;
}

void TSwingLocked::Project() {
  CJoint& j = *mJoint;
  if (!Projects(j)) return;
  j.UpdateWorldFrames();
  Decompose();
  j.CorrectRotation(TRotBase::UndoVector(mSwing));
}

// ---------------------------------------------------------------------------------------------
// Locked twist (its row's axis is -X2)

void TTwistLocked::Prepare() {
  mError = mSwing->TwistAngle();
  mMass = RowMass(*mJoint, mSwing->mAxes2[0]);
}

float TTwistLocked::SolveVelocity() {
  CJoint& j = *mJoint;
  V3 w;
  j.GetRelativeAngularVelocity(w);
  const float b = -Dot(w, mSwing->mAxes2[0]);
  const float l = Clamp(-mMass * (b + TPosBase::BiasRate(j) * mError), -j.mMaxAngularImpulse.x,
                        j.mMaxAngularImpulse.x);
  j.ApplyAngularImpulse(mSwing->mAxes2[0] * l);
  return b * b;
}

void TTwistLocked::Project() {
  CJoint& j = *mJoint;
  if (!Projects(j)) return;
  j.UpdateWorldFrames();
  mSwing->Decompose();
  j.CorrectRotation(TRotBase::UndoVector(mSwing->Twist()));
}

// ---------------------------------------------------------------------------------------------
// Limited twist

void TTwistLimited::Prepare() {
  const CJoint& j = *mJoint;
  mActive = false;
  mLower = -j.mMaxAngularImpulse.x;
  mUpper = j.mMaxAngularImpulse.x;
  bool row = false;
  if (j.mFeatureFlags & (1u << 3)) {
    const float phi = mSwing->TwistAngle();
    if (std::fabs(mMax - mMin) <= 1e-6f) {
      mError = phi - mMin;
      row = true;
    } else if (phi <= mMin) {
      mError = phi - mMin;
      mLower = 0.0f;
      row = true;
    } else if (phi >= mMax) {
      mError = phi - mMax;
      mUpper = 0.0f;
      row = true;
    }
  }
  if (!row) {
    if (!(j.mFeatureFlags & (1u << 21))) return;
    mError = 0.0f;
  }
  mActive = true;
  mMass = RowMass(j, mSwing->mAxes2[0]);
}

float TTwistLimited::SolveVelocity() {
  if (!mActive) return 0.0f;
  CJoint& j = *mJoint;
  V3 w;
  j.GetRelativeAngularVelocity(w);
  const float b = -Dot(w, mSwing->mAxes2[0]);
  float c = -(b + TPosBase::BiasRate(j) * mError);
  if (j.mFeatureFlags & (1u << 21)) c -= j.mTargetVelRot.x;
  j.ApplyAngularImpulse(mSwing->mAxes2[0] * Clamp(mMass * c, mLower, mUpper));
  return b * b;
}

void TTwistLimited::Project() {
  CJoint& j = *mJoint;
  if (!Projects(j) || !(j.mFeatureFlags & (1u << 3))) return;
  j.UpdateWorldFrames();
  mSwing->Decompose();
  const float phi = mSwing->TwistAngle();
  const float limit = phi <= mMin ? mMin : (phi >= mMax ? mMax : phi);
  if (limit == phi) return;
  // Undo the excess twist, phi - limit about -X2: towards the violated limit, also for a range
  // that does not hold 0 (undoing part of the whole twist would turn away from such a limit).
  j.CorrectRotation(mSwing->mAxes2[0] * -std::sin((phi - limit) * 0.5f));
}

}  // namespace qoz::phy
