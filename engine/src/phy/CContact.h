#pragma once
// qoz::phy::CContact: the constraint a rigid system keeps between a dynamic body and another body
// or a geometry while they touch: up to ten points carried from sub-step to sub-step with their
// impulses, solved by sequential impulses and corrected in position after integration.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "phy/IConstraint.h"

namespace qoz::phy {

class CGeom;
class CRigid;
namespace col {
struct TContactManifold;
}

// The system's block of contact settings; every contact of the system points to it.
struct TContactSettings {
  float mCRP = 0.5f;
  float mCRR = 0.15f;
  float mCERP = 0.2f;
  float mShockRel = 1.0f;
  float mCERPOverDt = 0.0f;
  float mMargin = 0.03162f;
  float mNormalTolerance = 0.001f;
  float mSlop = 0.005f;
  float mImpactMargin = 0.1f;
  float mImpactThreshold = 0.005f;
  bool mWarmStarting = true;
  bool mKeepPartialImpulses = false;
  s32 mFrictionMode = 2;
  s32 mFrictionDirection = 1;
  s32 mStabilisationMode = 7;
  float mLayerBias = 0.5f;
  s32 mVelIter = 10;
  s32 mVelSubIter = 3;
  s32 mExtraPasses = 0;
  s32 mPosIter = 1;
  bool mAlternateDirection = false;
  bool mEnergyLimit = true;
};

enum EContactKind : s32 { kContactTwoBodies = 1, kContactBodyGeom = 2 };

class CContact final : public IConstraint {
 public:
  using V3 = GVec3<float>;
  static constexpr u32 kMaxPoints = 10;

  struct TPoint {
    V3 mWorld1;
    V3 mWorld2;
    V3 mLocal1;
    V3 mLocal2;
    float mPositionImpulse;
    V3 mPoint;
    V3 mNormal;
    V3 mTangent1;
    V3 mTangent2;
    float mDepth;
    float mNormalVelocity;
    float mTangentVelocity1;
    float mTangentVelocity2;
    float mRestitutionBias;
    float mNormalImpulse;
    float mTangentImpulse1;
    float mTangentImpulse2;
    float mNormalMass;
    float mTangentMass1;
    float mTangentMass2;
    u32 mAge;
    // Kept by Prepare for the velocity passes, which neither move nor turn the bodies: the lever
    // arms from the bodies' positions, t1 · K n and t2 · K n (K the point's inverse effective mass) (how a normal impulse changes the
    // sliding velocity), and per unit impulse along n, t1 and t2 the change of each body's angular
    // velocity (I⁻¹ (r × direction)); for a geometry, its velocity at the point.
    V3 mArm1;
    V3 mArm2;
    float mKnTangent1;
    float mKnTangent2;
    V3 mTurn1[3];
    V3 mTurn2[3];
    V3 mVelocity2;
  };

  // IConstraint
  void Prepare() override;
  TSolveError SolveVelocity() override;
  void SolveShock() override {}
  void BeginPositionPass() override;
  void SolvePosition() override;
  void UpdateGraphLayer() override { (void)RelaxGraphLayer(); }
  void Detach(u32 resetLayer) override;
  u32 GetIterationCount() const override { return mCount; }
  bool IsActive() const override { return !mInactive; }
  float GetSolverMeasure() const override { return 0.0f; }

  // The replacing refresh: every point from the manifold (the first ten), impulses cleared.
  void SetFromManifold(const col::TContactManifold& manifold);
  // The merging refresh: held points matched to new ones within the margin keep their impulses.
  void MatchManifold(const col::TContactManifold& manifold, float margin, float normalTolerance);
  // UpdateGraphLayer's work; true when it changed a layer, a body's sleep or the inactive flag (a
  // relaxation pass in which no contact changes anything would change nothing when repeated).
  bool RelaxGraphLayer();
  // all: every impulse cleared; else only the tangent ones.
  void ResetImpulses(bool all, bool tangents);
  void WarmStart();
  void ClampToImpact(float dt, float t, const V3& position1, const V3& position2);

  CRigid* GetBody2() const;
  CGeom* GetGeom2() const;

  float mRestitution = 0.0f;
  float mDynamicFriction = 0.0f;
  float mStaticFriction = 0.0f;
  TContactSettings* mSettings = nullptr;
  s32 mKind = kContactTwoBodies;
  CRigid* mBody1 = nullptr;
  // A CRigid for two bodies, a CGeom for a body and a geometry.
  void* mObject2 = nullptr;
  u32 mCount = 0;
  TPoint mPoints[kMaxPoints];
  V3 mNormal;
  float mDepth = 0.0f;
  V3 mCentroid1;
  V3 mCentroid2;
  V3 mNormal1;
  V3 mNormal2;
  // Prepare's inverse masses of the two sides (0 for a side impulses do not move).
  float mInvMass1 = 0.0f;
  float mInvMass2 = 0.0f;

 private:
  void SetPointFromManifold(TPoint& p, const V3& a, const V3& b, float depth);
  void UpdateFrames();
  void Pose2(V3& position, numeric::TQuaternion<float>& orientation) const;
  V3 Velocity2At(const V3& point) const;
};

}  // namespace qoz::phy
