// Rigid bodies made directly: mass and inertia, velocity integration with drag, speed limits,
// position integration, freezing and waking, kinematic moves, the turn toward a target pose, and
// the handle over a body of a stand-in system.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phy/CEntityProxy.h"
#include "phy/CGeom.h"
#include "phy/CRigid.h"
#include "phy/PhyModule.h"
#include "phy/ReportMakers.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyRigid.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

constexpr float kDeg = 3.14159265f / 180.0f;
TPose At(float x, float y, float z, TQuat q = TQuat::Identity()) { return TPose(V3(x, y, z), q); }

void ExpectNear(const V3& a, const V3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A body with a sphere of radius 0.5 standing at the pose.
struct TBody {
  explicit TBody(const TPose& pose = At(0, 0, 0), float radius = 0.5f)
      : geom(nullptr, radius, pose, At(0, 0, 0), 0) {
    body.AttachGeom(&geom);
  }
  CGeomSphere geom;
  CRigid body;
};

// The system side a handle needs: its proxy, which bodies it holds, and destruction.
class FakeRigidSystem : public IRigidSystem {
 public:
  FakeRigidSystem() { mProxy = CEntityProxy<IEntity>::Create(reinterpret_cast<IEntity*>(this)); }
  ~FakeRigidSystem() override { End(); }
  // The system goes: handles still counting on its proxy see an empty target.
  void End() {
    if (mProxy) mProxy->Detach();
    mProxy = nullptr;
  }
  const TFreezeSettings& GetFreezeSettings() const override { return mSettings; }
  CEntityProxy<IEntity>* GetHandleProxy() const override { return mProxy; }
  bool HoldsBody(const CRigid* body) const override {
    for (const CRigid* b : mBodies)
      if (b == body) return true;
    return false;
  }
  bool DestroyBody(CRigid* body) override {
    std::erase(mBodies, body);
    return true;
  }
  void DropRigidContacts(CRigid*) override { ++mDrops; }
  void MarkMoved() override { ++mMoves; }

  CEntityProxy<IEntity>* mProxy;
  TFreezeSettings mSettings;
  std::vector<CRigid*> mBodies;
  int mDrops = 0;
  int mMoves = 0;
};

TEST(PhyRigid, AttachingAGeometryPlacesTheBodyAndNamesItTheOwner) {
  const TQuat turn = numeric::FromAxisAngle(V3(0, 0, 1), 30 * kDeg);
  TBody b(At(1, 2, 3, turn));
  ExpectNear(b.body.mPosition, V3(1, 2, 3));
  EXPECT_NEAR(numeric::Dot(b.body.mOrientation, turn), 1.0f, 1e-6f);
  EXPECT_EQ(b.geom.GetOwner(), &b.body);
  EXPECT_EQ(b.geom.GetCollisionInfo().mOwner, b.body.GetProxy());
  EXPECT_EQ(b.geom.GetCollisionInfo().mIntersectionOwner, b.body.GetProxy());
  EXPECT_EQ(b.body.mFreezeAngularWeight, 0.25f);
  // Reports of its geometry name the body.
  CGeomSphere other(nullptr, 1.0f, At(0, 0, 0), At(0, 0, 0), 0);
  phyIntersectionReport report;
  Make_phyOverlapReport_G2G(report, &b.geom, &other);
  EXPECT_EQ(report.mEntityA.GetKind(), EEntityKind_Rigid);
  EXPECT_EQ(report.mEntityA.GetIdentity(), b.body.GetProxy());
  // Teleporting puts the geometry where asked and leaves the velocities.
  b.body.mLinearVelocity = V3(1, 0, 0);
  b.body.SetTransform(At(5, 5, 5));
  TPose pose;
  b.body.GetGeomPose(pose);
  ExpectNear(pose.mPosition, V3(5, 5, 5));
  ExpectNear(b.geom.mPose.mPosition, V3(5, 5, 5));
  ExpectNear(b.body.mLinearVelocity, V3(1, 0, 0));
  EXPECT_NEAR(b.body.GetPotentialEnergy(), 1.0f * 9.8f * 5.0f, 1e-4f);
}

TEST(PhyRigid, MassIsRefusedAtZeroOrBelowAndInertiaFollowsTheShape) {
  TBody b(At(0, 0, 0), 1.0f);
  ASSERT_TRUE(b.body.SetMass(2.0f, true));
  // A solid sphere: 2/5 m r^2 about every axis.
  EXPECT_NEAR(b.body.mLocalInertia(0, 0), 0.8f, 1e-6f);
  EXPECT_NEAR(b.body.mWorldInvInertia(2, 2), 1.25f, 1e-5f);
  // 1e38 is finite with a finite inverse, but its weight under gravity is not.
  for (const float bad : {0.0f, -1.0f, NAN, INFINITY, 1e38f}) {
    EXPECT_FALSE(b.body.SetMass(bad, true)) << bad;
    EXPECT_EQ(b.body.mMass, 2.0f);
    EXPECT_EQ(b.body.mInvMass, 0.5f);
  }
  // The heaviest mass taken; on a huge sphere the same mass gives an inertia past the float range.
  ASSERT_TRUE(b.body.SetMass(1e18f, true));
  EXPECT_TRUE(numeric::AllFinite(b.body.mLocalInertia));
  TBody huge(At(0, 0, 0), 1e12f);
  EXPECT_FALSE(huge.body.SetMass(1e18f, true));
  EXPECT_TRUE(huge.body.SetMass(1.0f, true));
  ASSERT_TRUE(b.body.SetMass(2.0f, true));
  // Density times volume; a shape without volume is refused, as is a body without a geometry.
  ASSERT_TRUE(b.body.SetDensity(3.0f / (4.0f * 3.14159265f), false));
  EXPECT_NEAR(b.body.mMass, 1.0f, 1e-5f);
  CGeomPlane plane(nullptr, V3(0, 0, 0), V3(0, 0, 1), 1);
  CRigid flat;
  flat.AttachGeom(&plane);
  ASSERT_TRUE(flat.SetMass(4.0f, false));
  EXPECT_FALSE(flat.SetDensity(10.0f, true));
  EXPECT_EQ(flat.mMass, 4.0f);
  EXPECT_TRUE(std::isfinite(flat.mInvMass));
  CRigid bare;
  EXPECT_FALSE(bare.SetDensity(1.0f, true));
  ASSERT_TRUE(bare.SetMass(5.0f, true));
  EXPECT_EQ(bare.mLocalInvInertia, M3::Identity());

  // A shape placed off the body's centre adds the parallel-axis term.
  b.geom.SetShapeOffset(At(0, 0, 2));
  ASSERT_TRUE(b.body.SetMass(2.0f, true));
  EXPECT_NEAR(b.body.mLocalInertia(0, 0), 0.8f + 2.0f * 4.0f, 1e-5f);
  EXPECT_NEAR(b.body.mLocalInertia(2, 2), 0.8f, 1e-5f);
}

TEST(PhyRigid, SingularInertiaLeavesABodyThatCannotTurn) {
  struct TCase {
    M3 inertia;
    float inverse00;
  };
  const TCase cases[] = {
      {M3(), 0.0f},
      {M3::FromRows(V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 0)), 0.0f},
      // |det| 1e-9: inverted in double precision, still exact.
      {M3::Identity() * 1e-3f, 1000.0f},
      {M3::Identity() * 2.0f, 0.5f},
  };
  for (const TCase& c : cases) {
    TBody b;
    b.body.SetLocalInertia(c.inertia);
    for (float v : b.body.mWorldInvInertia.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(b.body.mLocalInvInertia(0, 0), c.inverse00, c.inverse00 * 1e-4f);
    b.body.AddImpulseAtPoint(V3(0, 1, 0), V3(1, 0, 0));
    b.body.FlushImpulses();
    EXPECT_NEAR(b.body.mAngularVelocity.z, c.inverse00 * (c.inertia(2, 2) == 0.0f ? 0.0f : 1.0f), 1e-2f);
  }
}

TEST(PhyRigid, VelocityIntegrationDragAndSpeedLimits) {
  // At rest with nothing acting: the pose stays exactly.
  {
    TBody b(At(1.5f, -2.25f, 3, numeric::FromAxisAngle(V3(1, 1, 0) * 0.70710678f, 0.3f)));
    const TPose before(b.body.mPosition, b.body.mOrientation);
    b.body.IntegrateVelocity(1.0f / 30, 0, 0);
    b.body.IntegratePosition(1.0f / 30);
    EXPECT_EQ(b.body.mPosition, before.mPosition);
    EXPECT_EQ(b.body.mOrientation, before.mOrientation);
  }
  struct TCase {
    V3 v;
    float linearDrag;
    V3 expected;
  };
  const TCase drags[] = {
      {V3(4, -2, 0), 0.5f, V3(2, -1, 0)},
      // Drag past the whole velocity stops it instead of turning it round.
      {V3(4, -2, 1), 1.5f, V3(0, 0, 0)},
      {V3(4, -2, 1), 1.0f, V3(0, 0, 0)},
  };
  for (const TCase& c : drags) {
    TBody b;
    b.body.mLinearVelocity = c.v;
    b.body.IntegrateVelocity(1.0f, c.linearDrag, 0);
    ExpectNear(b.body.mLinearVelocity, c.expected);
  }
  {
    TBody b;
    b.body.mAngularVelocity = V3(0, 0, 2);
    b.body.IntegrateVelocity(1.0f, 0, 0.5f);
    ExpectNear(b.body.mAngularVelocity, V3(0, 0, 1));
    b.body.IntegrateVelocity(1.0f, 0, 3.0f);
    ExpectNear(b.body.mAngularVelocity, V3(0, 0, 0));
  }
  // Forces and impulses act once and are gone.
  {
    TBody b;
    ASSERT_TRUE(b.body.SetMass(2.0f, false));
    b.body.mForce = V3(0, 0, -19.6f);
    b.body.AddImpulseAtPoint(V3(2, 0, 0), b.body.mPosition);
    b.body.IntegrateVelocity(0.5f, 0, 0);
    ExpectNear(b.body.mLinearVelocity, V3(1, 0, -4.9f));
    EXPECT_EQ(b.body.mForce, V3());
    EXPECT_EQ(b.body.mLinearImpulse, V3());
  }
  // The system's limits: 1,000 units/s; 2,000 comes down to 1,000 in the same direction.
  {
    TBody b;
    b.body.mLinearVelocity = V3(1200, -1600, 0);
    b.body.mAngularVelocity = V3(0, 30, 40);
    b.body.ClampVelocities(1000000.0f, 100.0f);
    ExpectNear(b.body.mLinearVelocity, V3(600, -800, 0), 1e-2f);
    ExpectNear(b.body.mAngularVelocity, V3(0, 6, 8), 1e-4f);
    b.body.ClampVelocities(1000000.0f, 100.0f);
    ExpectNear(b.body.mLinearVelocity, V3(600, -800, 0), 1e-2f);
    // A kinematic body is left alone.
    b.body.mKinematic = 1;
    b.body.mLinearVelocity = V3(2000, 0, 0);
    b.body.ClampVelocities(1000000.0f, 100.0f);
    EXPECT_EQ(b.body.mLinearVelocity.x, 2000.0f);
  }
}

TEST(PhyRigid, PositionIntegrationSweepsTheGeometry) {
  TBody b;
  b.body.mLinearVelocity = V3(2, 0, 0);
  b.body.mAngularVelocity = V3(0, 0, 0.5f);
  b.body.IntegratePosition(0.5f);
  ExpectNear(b.body.mPosition, V3(1, 0, 0));
  EXPECT_EQ(b.body.mMoveTime, 0.5f);
  ExpectNear(b.body.mPrevPosition, V3(0, 0, 0));
  EXPECT_NEAR(b.body.mOrientation.z, 0.125f / std::sqrt(1.0f + 0.125f * 0.125f), 1e-6f);
  b.body.SyncGeom();
  ExpectNear(b.geom.mPrevPose.mPosition, V3(0, 0, 0));
  ExpectNear(b.geom.mPose.mPosition, V3(1, 0, 0));
  ExpectNear(b.geom.GetLinearVelocity(), V3(2, 0, 0));
  // Prediction moves only the geometry.
  b.body.PredictPose(0.5f);
  ExpectNear(b.body.mPosition, V3(1, 0, 0));
  ExpectNear(b.geom.GetPoseAt(0.5f).mPosition, V3(2, 0, 0));
  // A continuous sub-step integrates over the impact time, or the fallback when there is none.
  b.body.mAngularVelocity = V3();
  b.body.mImpactTime = 0.25f;
  b.body.IntegratePositionCCD();
  ExpectNear(b.body.mPosition, V3(1.5f, 0, 0));
  b.body.mImpactTime = 0.0f;
  b.body.mFallbackImpactTime = 1.0f;
  b.body.IntegratePositionCCD();
  ExpectNear(b.body.mPosition, V3(3.5f, 0, 0));
  // A kinematic body idles without a target and ignores forces.
  b.body.mKinematic = 1;
  b.body.mForce = V3(0, 0, -100);
  b.body.IntegrateVelocity(1.0f, 0, 0);
  b.body.IntegratePosition(1.0f);
  ExpectNear(b.body.mPosition, V3(3.5f, 0, 0));
  ExpectNear(b.body.mLinearVelocity, V3(2, 0, 0));
  // Flag 4: it moves by its velocities.
  b.body.mFlags |= kRigidKinematicByVelocity;
  b.body.IntegratePosition(1.0f);
  ExpectNear(b.body.mPosition, V3(5.5f, 0, 0));
}

TEST(PhyRigid, FreezingAndWaking) {
  // The timer is summed in single precision and must pass F_Delay (1) strictly.
  struct TCase {
    float dt;
    int step;
  };
  for (const TCase c : {TCase{0.25f, 5}, TCase{0.5f, 3}, TCase{0.1f, 10}, TCase{1.0f, 2}}) {
    TBody b;
    b.body.mLinearVelocity = V3(0.05f, 0, 0);
    int frozeAt = 0;
    for (int i = 1; i <= 20 && !frozeAt; ++i)
      if (b.body.UpdateFreezing(c.dt)) frozeAt = i;
    EXPECT_EQ(frozeAt, c.step) << c.dt;
    EXPECT_EQ(b.body.mLinearVelocity, V3());
  }
  // Spin counts by the square of the bounding radius; motion resets the timer.
  {
    TBody b(At(0, 0, 0), 1.0f);
    b.body.mAngularVelocity = V3(0, 0, 0.2f);
    b.body.UpdateFreezing(0.6f);
    EXPECT_EQ(b.body.mFreezeTimer, 0.0f);
    b.body.mAngularVelocity = V3(0, 0, 0.05f);
    b.body.UpdateFreezing(0.6f);
    EXPECT_EQ(b.body.mFreezeTimer, 0.6f);
  }
  // Without "can_freeze" a body never freezes; clearing the flag wakes a frozen one at once.
  {
    TBody b;
    b.body.SetFlags(0);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(b.body.UpdateFreezing(1.0f));
    b.body.SetFlags(kRigidCanFreeze);
    b.body.UpdateFreezing(1.0f);
    ASSERT_TRUE(b.body.UpdateFreezing(1.0f));
    b.body.SetFlags(kRigidRequiresCCD);
    EXPECT_EQ(b.body.mFrozen, 0);
    EXPECT_EQ(b.body.mFreezeTimer, 0.0f);
    EXPECT_EQ(b.geom.mContinuous, 1);
  }
  // A woken body refreezes after a little more than 0.078125 s of calm; one that keeps moving
  // stays awake.
  {
    TBody b;
    b.body.UpdateFreezing(2.0f);
    ASSERT_EQ(b.body.mFrozen, 1);
    b.body.Wake();
    EXPECT_EQ(b.body.mFreezeTimer, 0.921875f);
    EXPECT_FALSE(b.body.UpdateFreezing(0.078125f));
    EXPECT_TRUE(b.body.UpdateFreezing(0.01f));
    b.body.Wake();
    b.body.mLinearVelocity = V3(1, 0, 0);
    EXPECT_FALSE(b.body.UpdateFreezing(0.01f));
    EXPECT_EQ(b.body.mFreezeTimer, 0.0f);
  }
  // Woken through a contact: by how calm the waking body was.
  struct TPropagation {
    float movingTimer;
    float expected;
  };
  for (const TPropagation c : {TPropagation{0.0f, 0.1f}, TPropagation{0.5f, 0.55f}, TPropagation{3.0f, 1.0f}}) {
    TBody moving, frozen;
    frozen.body.UpdateFreezing(2.0f);
    moving.body.mFreezeTimer = c.movingTimer;
    CRigid::PropagateWake(moving.body, frozen.body);
    EXPECT_EQ(frozen.body.mFrozen, 0);
    EXPECT_NEAR(frozen.body.mFreezeTimer, c.expected, 1e-6f);
  }
  // Teleporting wakes with Wake's timer.
  TBody b;
  b.body.UpdateFreezing(2.0f);
  b.body.SetTransform(At(1, 0, 0));
  EXPECT_EQ(b.body.mFrozen, 0);
  EXPECT_EQ(b.body.mFreezeTimer, 0.921875f);
}

TEST(PhyRigid, VelocityToReachTakesTheShorterWay) {
  const V3 axis = V3(1, 2, 2) * (1.0f / 3.0f);
  const TQuat q = numeric::FromAxisAngle(V3(0, 1, 0), 0.7f);
  struct TCase {
    TQuat to;
    float t;
    V3 expected;
  };
  const TCase cases[] = {
      // 350 degrees one way is 10 the other.
      {numeric::FromAxisAngle(axis, 350 * kDeg) * q, 2.0f, axis * (-10 * kDeg / 2.0f)},
      {numeric::FromAxisAngle(axis, 90 * kDeg) * q, 0.5f, axis * (90 * kDeg / 0.5f)},
      {q, 1.0f, V3()},
      {-q, 1.0f, V3()},
  };
  for (const TCase& c : cases) {
    TBody b;
    b.body.SetVelocityToReach(TPose(V3(1, 1, 1), q), TPose(V3(3, 1, 0), c.to), c.t);
    ExpectNear(b.body.mAngularVelocity, c.expected, 2e-4f);
    ExpectNear(b.body.mLinearVelocity, V3(2, 0, -1) * (1.0f / c.t));
  }
  TBody b;
  b.body.mLinearVelocity = V3(1, 1, 1);
  b.body.SetVelocityToReach(At(0, 0, 0), At(1, 0, 0), 0.0f);
  EXPECT_EQ(b.body.mLinearVelocity, V3());
}

TEST(PhyRigid, KinematicMoves) {
  TBody b;
  b.body.mKinematic = 1;
  // Time 0: on the target at once, velocities untouched.
  b.body.mLinearVelocity = V3(0, 0, 7);
  b.body.MoveTo(At(1, 0, 0), 0.0f, true);
  ExpectNear(b.body.mPosition, V3(1, 0, 0));
  ExpectNear(b.body.mLinearVelocity, V3(0, 0, 7));
  // A move of 2 s, half done, then another of 2 s without replacing: 3 s in all.
  b.body.MoveTo(At(5, 0, 0), 2.0f, true);
  ExpectNear(b.body.mLinearVelocity, V3(2, 0, 0));
  b.body.IntegratePosition(1.0f);
  ExpectNear(b.body.mPosition, V3(3, 0, 0));
  EXPECT_EQ(b.body.mKinematicTimeLeft, 1.0f);
  b.body.MoveTo(At(9, 0, 0), 2.0f, false);
  EXPECT_EQ(b.body.mKinematicTimeLeft, 3.0f);
  ExpectNear(b.body.mLinearVelocity, V3(2, 0, 0));
  b.body.MoveTo(At(9, 0, 0), 2.0f, true);
  EXPECT_EQ(b.body.mKinematicTimeLeft, 2.0f);
  // The last step lands on the target.
  b.body.IntegratePosition(1.5f);
  b.body.IntegratePosition(1.0f);
  ExpectNear(b.body.mPosition, V3(9, 0, 0));
  EXPECT_EQ(b.body.mKinematicTimeLeft, 0.0f);
  b.body.IntegratePosition(1.0f);
  ExpectNear(b.body.mPosition, V3(9, 0, 0));
  // Impulses do not act on it.
  b.body.AddImpulseAtPoint(V3(1, 0, 0), V3());
  EXPECT_EQ(b.body.mLinearImpulse, V3());
  // Back to dynamic: the move ends, and a move now teleports.
  b.body.SetKinematic(false);
  EXPECT_EQ(b.body.mKinematic, 0);
  b.body.MoveTo(At(0, 4, 0), 3.0f, false);
  ExpectNear(b.body.mPosition, V3(0, 4, 0));
  EXPECT_EQ(b.body.mKinematicTimeLeft, 0.0f);
}

TEST(PhyRigid, HandleAnswersNeutrallyUnlessItsSystemHoldsTheBody) {
  phyRigid none;
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetId(), 0u);
  EXPECT_FALSE(none.Destroy());
  EXPECT_FALSE(none.SetMass(1.0f, true));
  EXPECT_EQ(none.GetUserData(), nullptr);
  EXPECT_FALSE(none.GetGeom().IsValid());
  EXPECT_FALSE(none.GetCollisionInfo().IsValid());
  EXPECT_EQ(none.GetTransform().mPosition, V3());
  none.SetTransform(At(1, 2, 3));
  none.MoveTo(At(1, 2, 3), 1.0f, true);
  none.SetFlags(0);

  FakeRigidSystem system;
  TBody b(At(0, 0, 1));
  b.body.mSystem = &system;
  phyRigid loose(&b.body);
  EXPECT_FALSE(loose.IsValid());
  system.mBodies.push_back(&b.body);
  phyRigid handle(&b.body);
  ASSERT_TRUE(handle.IsValid());
  EXPECT_EQ(handle.GetId(), b.body.GetProxy());
  EXPECT_FALSE(handle.SetMass(0.0f, true));
  EXPECT_TRUE(handle.SetMass(3.0f, true));
  handle.SetTransform(At(2, 0, 0));
  ExpectNear(handle.GetTransform().mPosition, V3(2, 0, 0));
  EXPECT_GT(system.mMoves, 0);
  b.body.SetKinematic(true);
  EXPECT_EQ(system.mDrops, 1);
  // The body's entity resolves while its system holds it.
  phyEntity entity;
  b.body.GetEntity(entity);
  EXPECT_EQ(GetEntityObject(entity), &b.body);

  phyRigid other = handle;
  ASSERT_TRUE(other.Destroy());
  EXPECT_FALSE(other.IsValid());
  // Gone through another handle: this one sees it.
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(handle.GetId(), 0u);
  EXPECT_EQ(GetEntityObject(entity), nullptr);
  system.mBodies.push_back(&b.body);
  ASSERT_TRUE(handle.IsValid());
  // The system gone: nothing more.
  system.End();
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(GetEntityObject(entity), nullptr);
}

}  // namespace
}  // namespace qoz::phy
