#pragma once
// The joint classes: the joint base followed by one position part and one rotation part, composed
// at build time so that the solver makes one virtual call per joint and the parts run without
// further dispatch. The factory (CreateJoint, CJoint.h) picks the class of a pair of types.
#include "phy/CJoint.h"
#include "phy/TPosParts.h"
#include "phy/TRotParts.h"
#include "phy/TSwingTwistParts.h"

namespace qoz::phy {

enum EPosJointType : s32 { PosFree = 0, PosLocked = 1, PosLimited = 2, kPosJointTypeCount = 3 };

enum ERotJointType : s32 {
  RotFree = 0,
  RotLocked = 1,
  RotLimited = 2,
  SwingFree_TwistFree = 3,
  SwingFree_TwistLocked = 4,
  SwingFree_TwistLimited = 5,
  SwingLocked_TwistFree = 6,
  SwingLocked_TwistLocked = 7,
  SwingLocked_TwistLimited = 8,
  SwingCone_TwistFree = 9,
  SwingCone_TwistLocked = 10,
  SwingCone_TwistLimited = 11,
  kRotJointTypeCount = 12,
};

// Leaves frame 2 free to turn.
struct TRotFree : TFreePart {
  using TFreePart::TFreePart;
  void ApplyProperties(CPropTable&) {}
};

template <class TPos, class TRot>
class TJoint final : public CJoint {
 public:
  TJoint() : mPos(this), mRot(this) {}

  void Prepare() override {
    const u32 broken = mBroken;
    UpdateWorldFrames();
    if (!(broken & kJointPosBroken)) ApplyLinearElasticDamping();
    if (!(broken & kJointRotBroken)) ApplyAngularElasticDamping();
    if (!(broken & kJointPosBroken)) mPos.Prepare();
    if (!(broken & kJointRotBroken)) mRot.Prepare();
  }
  TSolveError SolveVelocity() override {
    const u32 broken = mBroken;
    TSolveError e;
    if (!(broken & kJointPosBroken)) e.mLinear = mPos.SolveVelocity();
    if (!(broken & kJointRotBroken)) e.mAngular = mRot.SolveVelocity();
    return e;
  }
  void SolvePosition() override {
    const u32 broken = mBroken;
    if (!(broken & kJointPosBroken)) mPos.Project();
    if (!(broken & kJointRotBroken)) mRot.Project();
  }
  float GetSolverMeasure() const override {
    if (!IsActive()) return 0.0f;
    return mPos.GetSolverMeasure() + LengthSq(mLocal2.mPosition) * mRot.GetSolverMeasure();
  }
  u32 GetDOFMask() const override { return mPos.GetDOFMask() | mRot.GetDOFMask(); }
  u32 GetRowCount() const override { return mPos.GetRowCount() + mRot.GetRowCount(); }
  void SetPosLimits(u32 mask, float minimum, float maximum) override { mPos.SetLimits(mask, minimum, maximum); }
  void SetRotLimits(u32 mask, float minimum, float maximum) override { mRot.SetLimits(mask, minimum, maximum); }
  void GetPosLimits(u32& mask, V3& minimum, V3& maximum) const override { mPos.GetLimits(mask, minimum, maximum); }
  void GetRotLimits(u32& mask, V3& minimum, V3& maximum) const override { mRot.GetLimits(mask, minimum, maximum); }
  void ApplyProperties(CPropTable& table) override {
    CJoint::ApplyProperties(table);
    mRot.ApplyProperties(table);
  }

  TPos mPos;
  TRot mRot;
};

}  // namespace qoz::phy
