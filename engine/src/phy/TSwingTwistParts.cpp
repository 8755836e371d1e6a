#include "phy/TSwingTwistParts.h"

#include <cmath>

#include "phy/CJoint.h"
#include "phy/CRigid.h"
#include "phy/TPosParts.h"
#include "phy/TRotParts.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/GNumberInRange.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;
using TQuat = numeric::TQuaternion<float>;

// "RotY_Limit" or "RotZ_Limit": either holds the swing in its cone.
bool LimitsCone(const CJoint& joint) { return (joint.mFeatureFlags & ((1u << 4) | (1u << 5))) != 0; }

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
  const float c = TPosBase::Clamp(Dot(j.mAxes[0], mAxes2[0]), -1.0f, 1.0f);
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

float TSwingBase::DecomposeSwing(V3& axis) {
  Decompose();
  float angle;
  GetRotationAngleAxis(mSwing, angle, axis);
  return angle;
}

// ---------------------------------------------------------------------------------------------
// Locked swing

void TSwingLocked::Prepare() {
  V3 axis;
  const float angle = DecomposeSwing(axis);
  const V3 r = axis * angle;
  const CJoint& j = *mJoint;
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
  const float ly =
      TPosBase::Clamp(mInvMass[0] * by + mInvMass[1] * bz, -j.mMaxAngularImpulse.y, j.mMaxAngularImpulse.y);
  const float lz =
      TPosBase::Clamp(mInvMass[2] * by + mInvMass[3] * bz, -j.mMaxAngularImpulse.z, j.mMaxAngularImpulse.z);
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
// Cone

void TSwingCone::Prepare() {
  V3 n;
  const float theta = DecomposeSwing(n);
  const CJoint& j = *mJoint;
  const V3 l = j.ToAxes(n);
  mActive = false;
  // Without its limit bits, and inside the cone, the part keeps the error and bounds it had: the
  // solver measure reads them.
  if (!LimitsCone(j)) return;
  const V3& max = j.mMaxAngularImpulse;
  const float bound = std::fabs(l.x) * max.x + std::fabs(l.y) * max.y + std::fabs(l.z) * max.z;
  mLower = -bound;
  mUpper = bound;
  if (std::fabs(mCone) <= 1e-6f) {
    mError = theta;
    return;
  }
  if (theta < mCone) return;
  mError = theta - mCone;
  mUpper = 0.0f;
  mActive = true;
  mAxis = j.FromAxes(l);
  mMass = RowMass(j, mAxis);
}

float TSwingCone::SolveVelocity() {
  if (!mActive) return 0.0f;
  CJoint& j = *mJoint;
  V3 w;
  j.GetRelativeAngularVelocity(w);
  const float e = Dot(mAxis, w);
  // Upper bound 0: body 2 is only ever turned back towards the cone.
  const float l = TPosBase::Clamp(-mMass * (e + TPosBase::BiasRate(j) * mError), mLower, mUpper);
  j.ApplyAngularImpulse(mAxis * -l);
  return e * e;
}

void TSwingCone::Project() {
  CJoint& j = *mJoint;
  if (!Projects(j) || !LimitsCone(j)) return;
  j.UpdateWorldFrames();
  V3 n;
  const float theta = DecomposeSwing(n);
  if (theta >= mCone) j.CorrectRotation(n * std::sin((theta - mCone) * 0.5f));
}

void TSwingCone::ApplyProperties(CPropTable& table) {
  const qot::HashStringNS key("LimitRotCone");
  const int pos = table.Find<qot::GNumberInRange<float>>(key);
  if (pos < 0) return;
  if (table.IsModified(u32(pos))) {
    if (const auto* value = table.GetValue<qot::GNumberInRange<float>>(u32(pos))) mCone = std::fabs(value->mValue);
  } else if (auto* slot = table.GetValueW<qot::GNumberInRange<float>>(u32(pos))) {
    slot->mValue = mCone;
  }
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
  const float l =
      TPosBase::Clamp(-mMass * (b + TPosBase::BiasRate(j) * mError), -j.mMaxAngularImpulse.x, j.mMaxAngularImpulse.x);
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
  j.ApplyAngularImpulse(mSwing->mAxes2[0] * TPosBase::Clamp(mMass * c, mLower, mUpper));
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
