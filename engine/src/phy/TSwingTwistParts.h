#pragma once
// The rotation parts that split the relative rotation into a swing, which carries axis X of frame 1
// onto axis X of frame 2, and a twist about frame 2's X axis. A swing-twist part is a swing part
// followed by a twist part; the twist part reads the swing part's decomposition of the same step.
#include <cmath>

#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "phy/TPosParts.h"
#include "qot/types.h"

namespace qoz {
class CPropTable;
}

namespace qoz::phy {

class CJoint;

struct TSwingBase {
  explicit TSwingBase(CJoint* joint) : mJoint(joint) {}
  // Frame 2's axes and the swing quaternion (world), from the joint's world frames.
  void Decompose();
  // The twist left after frame 1 is turned by the swing, q2 ⊗ conj(s ⊗ q1).
  numeric::TQuaternion<float> Twist() const;
  // The signed twist angle about frame 2's X axis.
  float TwistAngle() const;
  // Decomposes, and answers the swing's angle (in [0, pi]) with its unit world axis.
  float DecomposeSwing(GVec3<float>& axis);

  void ApplyProperties(CPropTable&) {}

  CJoint* mJoint;
  GVec3<float> mAxes2[3];
  numeric::TQuaternion<float> mSwing = numeric::TQuaternion<float>::Identity();
};

struct TSwingFree : TSwingBase, TNoRows {
  using TSwingBase::TSwingBase;
  void Prepare() { Decompose(); }
};

// A hinge about X: frame 2's X axis held on frame 1's.
struct TSwingLocked : TSwingBase, GFixedRows<0x60000, 2> {
  using TSwingBase::TSwingBase;
  void Prepare();
  float SolveVelocity();
  void Project();
  float GetSolverMeasure() const { return mErrorY * mErrorY + mErrorZ * mErrorZ; }

  float mInvMass[4] = {};
  float mErrorY = 0.0f;
  float mErrorZ = 0.0f;
};

// The swing held inside a cone of half-angle mCone around X ("RotY_Limit" or "RotZ_Limit" on).
struct TSwingCone : TSwingBase {
  using TSwingBase::TSwingBase;
  u32 GetDOFMask() const { return 0x60000; }
  u32 GetRowCount() const { return 1; }
  void Prepare();
  float SolveVelocity();
  void Project();
  // Either swing axis sets the one cone angle; the maximum has no meaning for a cone.
  void SetLimits(u32 mask, float minimum, float) {
    if (mask & 0x60000) mCone = std::fabs(minimum);
  }
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    mask = 0x60000;
    minimum = GVec3<float>(0, -mCone, -mCone);
    maximum = GVec3<float>(0, mCone, mCone);
  }
  float GetSolverMeasure() const { return mError * mError; }
  // "LimitRotCone": an edited entry sets the cone, an unedited one shows it.
  void ApplyProperties(CPropTable& table);

  float mCone = 0.5235988f;  // pi / 6
  bool mActive = false;
  float mLower = 0.0f;
  float mUpper = 0.0f;
  GVec3<float> mAxis;
  float mMass = 0.0f;
  float mError = 0.0f;
};

// What every twist part holds: its joint and the swing part whose decomposition it reads.
struct TTwistBase {
  TTwistBase(CJoint* joint, TSwingBase* swing) : mJoint(joint), mSwing(swing) {}
  void ApplyProperties(CPropTable&) {}

  CJoint* mJoint;
  TSwingBase* mSwing;
};

struct TTwistFree : TTwistBase, TNoRows {
  using TTwistBase::TTwistBase;
};

struct TTwistLocked : TTwistBase, GFixedRows<0x10000, 1> {
  using TTwistBase::TTwistBase;
  void Prepare();
  float SolveVelocity();
  void Project();
  float GetSolverMeasure() const { return mError * mError; }

  float mMass = 0.0f;
  float mError = 0.0f;
};

// The twist held between a minimum and a maximum and driven by the X motor.
struct TTwistLimited : TTwistBase {
  using TTwistBase::TTwistBase;
  u32 GetDOFMask() const { return 0x10000; }
  u32 GetRowCount() const { return 1; }
  void Prepare();
  float SolveVelocity();
  void Project();
  void SetLimits(u32 mask, float minimum, float maximum) {
    if (!(mask & 0x10000)) return;
    mMin = minimum;
    mMax = maximum;
  }
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    mask = 0x10000;
    minimum = GVec3<float>(mMin, 0, 0);
    maximum = GVec3<float>(mMax, 0, 0);
  }
  float GetSolverMeasure() const { return mError * mError; }

  float mMin = 0.0f;
  float mMax = 0.0f;
  bool mActive = false;
  float mLower = 0.0f;
  float mUpper = 0.0f;
  float mMass = 0.0f;
  float mError = 0.0f;
};

template <class TSwing, class TTwist>
struct TSwingTwist {
  explicit TSwingTwist(CJoint* joint) : mSwing(joint), mTwist(joint, &mSwing) {}
  u32 GetDOFMask() const { return mSwing.GetDOFMask() | mTwist.GetDOFMask(); }
  u32 GetRowCount() const { return mSwing.GetRowCount() + mTwist.GetRowCount(); }
  void Prepare() {
    mSwing.Prepare();
    mTwist.Prepare();
  }
  float SolveVelocity() {
    const float swing = mSwing.SolveVelocity();
    return swing + mTwist.SolveVelocity();
  }
  void Project() {
    mSwing.Project();
    mTwist.Project();
  }
  void SetLimits(u32 mask, float minimum, float maximum) {
    mSwing.SetLimits(mask, minimum, maximum);
    mTwist.SetLimits(mask, minimum, maximum);
  }
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    u32 twistMask;
    GVec3<float> twistMin, twistMax;
    mSwing.GetLimits(mask, minimum, maximum);
    mTwist.GetLimits(twistMask, twistMin, twistMax);
    mask |= twistMask;
    minimum += twistMin;
    maximum += twistMax;
  }
  float GetSolverMeasure() const { return mSwing.GetSolverMeasure() + mTwist.GetSolverMeasure(); }
  void ApplyProperties(CPropTable& table) {
    mSwing.ApplyProperties(table);
    mTwist.ApplyProperties(table);
  }

  TSwing mSwing;
  TTwist mTwist;
};

}  // namespace qoz::phy
