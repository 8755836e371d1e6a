// Joints of constrained rigid systems: the factory's classes, holding pendulums and sliders,
// attachments to geometries and the world, breaking, the collision policy, handles and the
// inspector's property table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CJoint.h"
#include "phy/CUniverse.h"
#include "phy/JointFamily.h"
#include "phy/PhyModule.h"
#include "phy/PhyNames.h"
#include "phy/phyAPI.h"
#include "phy/phyEntity.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/GNumberInRange.h"
#include "qot/ptable/TEnumerated.h"
#include "PhyTestUtil.h"
#include "support/AssertCapture.h"
#include "support/PhyUniverseTest.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

TPose At(float x, float y, float z) { return TPose(V3(x, y, z), TQuat::Identity()); }
const TPose kNoPlacement = At(0, 0, 0);
constexpr float kPi = 3.14159265f;

// A case of a limited part's rows: flags, where frame 2 stands, and the rows Prepare should make.
struct TRowCase {
  u32 flags;
  V3 where;
  u16 rows;
  u16 axes[3];
  float errors[3];
  V3 lower;
  V3 upper;
};

template <class TPart>
void ExpectRows(const TPart& part, const TRowCase& c, float tolerance) {
  ASSERT_EQ(part.mRowCount, c.rows) << c.flags;
  for (u32 k = 0; k < c.rows; ++k) {
    EXPECT_EQ(part.mRowAxes[k], c.axes[k]) << c.flags << " row " << k;
    EXPECT_NEAR(part.mRowError[k], c.errors[k], tolerance) << c.flags << " row " << k;
  }
  EXPECT_EQ(part.mLower, c.lower) << c.flags;
  EXPECT_EQ(part.mUpper, c.upper) << c.flags;
}

// The runtime's property definitions, made for a test when nothing else made them.
struct TPropHolderScope {
  bool own = !CPropHolder::Get() && CreatePropHolder();
  ~TPropHolderScope() {
    if (own) DestroyPropHolder();
  }
};

class PhyJoint : public test::PhyUniverseTest {
 protected:
  void SetUp() override {
    PhyUniverseTest::SetUp();
    if (HasFatalFailure()) return;
    TCRSSettings s;
    s.mMaxBodies = 16;
    mCRS = mUniverse.CreateCRS(s);
    ASSERT_TRUE(mCRS.IsValid());
    // Bodies hanging in the air must not fall asleep between checks.
    mCRS.SetFreezing(0.0f, 1000.0f);
  }
  void TearDown() override {
    mCRS = phyCRS();
    PhyUniverseTest::TearDown();
  }
  CConstrainedRigidSystem& S() { return *mCRS.GetSystem(); }
  phyRigid Ball(float x, float y, float z) { return mCRS.CreateSphereRigid(0.2f, At(x, y, z), kNoPlacement); }
  void Step(u32 frames) {
    for (u32 i = 0; i < frames; ++i) mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  }
  static float Gap(CJoint& j) {
    j.UpdateWorldFrames();
    return Length(j.mWorld2.mPosition - j.mWorld1.mPosition);
  }

  phyCRS mCRS;
};

TEST(PhyJointFamily, TheFactoryMakesAllThirtySixClassesAndRefusesTheRest) {
  ASSERT_TRUE(phy::Init(nullptr));
  // Each class answers its position part's mask and rows together with its rotation part's.
  struct TPart {
    u32 mask;
    u32 rows;
  };
  const TPart positions[3] = {{0, 0}, {7, 3}, {7, 3}};
  const TPart rotations[12] = {
      {0, 0},       {0x70000, 3}, {0x70000, 3},  // free, locked, limited
      {0, 0},       {0x10000, 1}, {0x10000, 1},  // free swing: twist free, locked, limited
      {0x60000, 2}, {0x70000, 3}, {0x70000, 3},  // locked swing
      {0x60000, 1}, {0x70000, 2}, {0x70000, 2},  // cone
  };
  const float cone = std::bit_cast<float>(0x3F060A92u);
  for (s32 pos = 0; pos < 3; ++pos) {
    for (s32 rot = 0; rot < 12; ++rot) {
      CJoint* j = CreateJoint(pos, rot);
      ASSERT_NE(j, nullptr) << pos << "," << rot;
      const u32 mask = positions[pos].mask | rotations[rot].mask;
      const u32 rows = positions[pos].rows + rotations[rot].rows;
      EXPECT_EQ(j->GetDOFMask(), mask) << pos << "," << rot;
      EXPECT_EQ(j->GetRowCount(), rows) << pos << "," << rot;
      EXPECT_EQ(j->GetIterationCount(), rows) << pos << "," << rot;
      EXPECT_EQ(j->GetType(), EEntityKind_Joint);
      EXPECT_EQ(j->mFeatureFlags, 63u);
      EXPECT_EQ(j->mMaxLinearImpulse, V3(1000, 1000, 1000));
      EXPECT_EQ(j->mBreakForceSq, -1.0f);
      u32 rotMask = 99;
      V3 lo(1, 1, 1), hi(1, 1, 1);
      j->GetRotLimits(rotMask, lo, hi);
      EXPECT_EQ(rotMask, mask & 0x70000u) << pos << "," << rot;
      // A new cone is pi/6 wide; every other limit starts at 0.
      const float c = rot >= SwingCone_TwistFree ? cone : 0.0f;
      EXPECT_EQ(lo, V3(0, -c, -c)) << pos << "," << rot;
      EXPECT_EQ(hi, V3(0, c, c)) << pos << "," << rot;
      DestroyJoint(j);
    }
  }
  CJoint* coneTwist = CreateJoint(PosLimited, SwingCone_TwistLimited);
  EXPECT_EQ(coneTwist->GetRowCount(), 5u);
  EXPECT_EQ(coneTwist->GetDOFMask(), 0x70007u);
  DestroyJoint(coneTwist);
  for (const auto& [pos, rot] : {std::pair{3, 0}, {0, 12}, {-1, 0}, {0, -1}})
    EXPECT_EQ(CreateJoint(pos, rot), nullptr) << pos << "," << rot;
  phy::Shutdown();
}

TEST(PhyJointFamily, TheIdentityWithEitherSignIsNoTurnAndLongTurnsGoTheShortWay) {
  struct {
    TQuat q;
    float angle;
    V3 axis;
  } const cases[] = {
      {TQuat(0, 0, 0, 1), 0.0f, V3(0, 0, 1)},
      {TQuat(0, 0, 0, -1), 0.0f, V3(0, 0, 1)},
      {numeric::FromAxisAngle(V3(1, 0, 0), 200.0f * kPi / 180.0f), 160.0f * kPi / 180.0f, V3(-1, 0, 0)},
      {numeric::FromAxisAngle(V3(0, 1, 0), 0.5f), 0.5f, V3(0, 1, 0)},
  };
  for (const auto& c : cases) {
    float angle = -1;
    V3 axis;
    GetRotationAngleAxis(c.q, angle, axis);
    EXPECT_NEAR(angle, c.angle, 1e-4f);
    EXPECT_NEAR(axis.x, c.axis.x, 1e-3f);
    EXPECT_NEAR(axis.y, c.axis.y, 1e-3f);
    EXPECT_NEAR(axis.z, c.axis.z, 1e-3f);
  }
}

TEST_F(PhyJoint, APendulumAndAChainKeepTheirLengthsWhileTheySwing) {
  phyRigid a = Ball(1, 0, 5);
  phyRigid b = Ball(2, 0, 5);
  phyJoint top = mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 0, 5), a);
  phyJoint link = mCRS.CreateJoint(PosLocked, RotFree, At(1, 0, 5), a, b);
  ASSERT_TRUE(top.IsValid());
  ASSERT_TRUE(link.IsValid());
  EXPECT_EQ(S().GetJointCount(), 2u);
  EXPECT_EQ(mCRS.GetFirstJoint().GetJoint(), top.GetJoint());
  EXPECT_EQ(top.GetNext().GetJoint(), link.GetJoint());
  EXPECT_FALSE(link.GetNext().IsValid());
  float lowest = 5;
  for (u32 f = 0; f < 240; ++f) {
    Step(1);
    const V3 pa = a.GetBody()->mPosition;
    const V3 pb = b.GetBody()->mPosition;
    EXPECT_NEAR(Length(pa - V3(0, 0, 5)), 1.0f, 0.03f) << f;
    EXPECT_NEAR(Length(pb - pa), 1.0f, 0.03f) << f;
    EXPECT_LT(Gap(*top.GetJoint()), 0.03f);
    lowest = std::fmin(lowest, pa.z);
  }
  // It swung, and the constraint did not hold it still.
  EXPECT_LT(lowest, 4.3f);
  EXPECT_TRUE(test::Finite(b.GetBody()->mLinearVelocity));
}

TEST_F(PhyJoint, ASliderMovesFreelyAlongItsAxisStopsAtItsLimitAndFollowsItsMotor) {
  phyRigid body = Ball(0, 0, 5);
  phyJoint slider = mCRS.CreateWorldJoint(PosLimited, RotFree, At(0, 0, 5), body);
  ASSERT_TRUE(slider.IsValid());
  CJoint& j = *slider.GetJoint();
  CRigid& r = *body.GetBody();
  // Y and Z locked (limits 0), X free.
  slider.SetFeatureFlags(0x6);
  r.mLinearVelocity = V3(1, 0, 0);
  Step(120);
  EXPECT_NEAR(r.mPosition.x, 2.0f, 0.05f);
  EXPECT_NEAR(r.mPosition.y, 0.0f, 0.01f);
  EXPECT_NEAR(r.mPosition.z, 5.0f, 0.02f);

  // A limit on X: the body comes to rest against it.
  slider.SetFeatureFlags(0x7);
  j.SetPosLimits(1, -3.0f, 2.5f);
  float furthest = 0;
  for (u32 f = 0; f < 120; ++f) {
    Step(1);
    furthest = std::fmax(furthest, r.mPosition.x);
  }
  EXPECT_LT(furthest, 2.5f + 0.02f);
  EXPECT_GT(furthest, 2.45f);
  // The row's bias turns the overshoot into a slow push back, no more.
  EXPECT_GT(r.mPosition.x, 1.5f);
  EXPECT_LT(std::fabs(r.mLinearVelocity.x), 0.5f);

  // The motor drives the body back along X at its target speed.
  slider.SetFeatureFlags(0x6 | (1u << 18));
  j.mTargetVel = V3(-2, 0, 0);
  Step(30);
  EXPECT_NEAR(r.mLinearVelocity.x, -2.0f, 0.05f);
  EXPECT_NEAR(r.mPosition.z, 5.0f, 0.02f);
}

TEST_F(PhyJoint, AJointToAGeometryGoesWithTheGeometry) {
  CGeom* box = U().CreateBox(V3(0.5f, 0.5f, 0.5f), At(0, 0, 6), kNoPlacement, 0);
  ASSERT_NE(box, nullptr);
  phyRigid body = Ball(0, 0, 4);
  phyJoint joint = mCRS.CreateGeomJoint(PosLocked, RotFree, At(0, 0, 5), phyGeom(box->GetProxyObject()), body);
  ASSERT_TRUE(joint.IsValid());
  phyEntity entity;
  joint.GetJoint()->GetEntity(entity);
  EXPECT_EQ(GetEntityObject(entity), static_cast<IEntity*>(joint.GetJoint()));
  Step(60);
  EXPECT_NEAR(body.GetBody()->mPosition.z, 4.0f, 0.02f);
  EXPECT_NEAR(Length(joint.GetFrame().mPosition - V3(0, 0, 5)), 0.0f, 1e-4f);

  U().DestroyGeom(box);
  EXPECT_FALSE(joint.IsValid());
  EXPECT_EQ(GetEntityObject(entity), nullptr);
  EXPECT_EQ(S().GetJointCount(), 0u);
  Step(30);
  // Free now: it falls.
  EXPECT_LT(body.GetBody()->mPosition.z, 3.0f);
}

TEST_F(PhyJoint, JointsGoWithTheirBodiesAndStaleHandlesStayStale) {
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(1, 0, 5);
  phyJoint joint = mCRS.CreateJoint(PosLocked, RotFree, At(0.5f, 0, 5), a, b);
  phyJoint world = mCRS.CreateWorldJoint(PosFree, RotFree, At(0, 0, 0), a);
  ASSERT_TRUE(joint.IsValid());
  CJoint* old = joint.GetJoint();
  ASSERT_TRUE(b.Destroy());
  EXPECT_FALSE(joint.IsValid());
  EXPECT_TRUE(world.IsValid());
  EXPECT_EQ(S().GetJointCount(), 1u);
  // Setters on the stale handle change nothing; the frame is the identity pose.
  joint.SetFeatureFlags(0);
  EXPECT_FALSE(joint.SetCollisionMode(1));
  EXPECT_EQ(joint.GetFrame(), At(0, 0, 0));

  // New joints until one is made where the old one lay: the old handle must not reach it.
  std::vector<phyRigid> bodies;
  bool reused = false;
  for (u32 i = 0; i < 200 && !reused; ++i) {
    bodies.push_back(Ball(0, 2, 5));
    phyJoint fresh = mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 2, 5), bodies.back());
    reused = fresh.GetJoint() == old;
    if (reused) break;
    bodies.back().Destroy();
    bodies.pop_back();
  }
  if (reused) {
    EXPECT_FALSE(joint.IsValid());
    EXPECT_EQ(joint.GetJoint(), nullptr);
  }
  // The allocator may keep freed blocks back for a while: what a joint made at the same address
  // differs in is its serial, so a handle on a listed joint with another serial is stale too.
  phyJoint kept = world;
  ASSERT_TRUE(kept.IsValid());
  ++world.GetJoint()->mSerial;
  EXPECT_FALSE(kept.IsValid());
  EXPECT_EQ(kept.GetName(), qot::HashStringNS());
  const phyJoint again(mCRS.GetProxy(), S().GetFirstJoint());
  EXPECT_TRUE(again.IsValid());
  // Clearing the system takes the rest.
  S().Clear();
  EXPECT_FALSE(again.IsValid());
  EXPECT_EQ(S().GetJointCount(), 0u);
  EXPECT_FALSE(mCRS.GetFirstJoint().IsValid());
}

TEST_F(PhyJoint, RefusedCreationsChangeNothing) {
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(1, 0, 5);
  const float nan = std::nanf("");
  EXPECT_FALSE(mCRS.CreateJoint(PosLocked, 12, At(0, 0, 5), a, b).IsValid());
  EXPECT_FALSE(mCRS.CreateJoint(7, RotFree, At(0, 0, 5), a, b).IsValid());
  EXPECT_FALSE(mCRS.CreateJoint(PosLocked, RotFree, At(0, 0, 5), a, a).IsValid());
  EXPECT_FALSE(mCRS.CreateJoint(PosLocked, RotFree, At(nan, 0, 5), a, b).IsValid());
  EXPECT_FALSE(mCRS.CreateJoint(PosLocked, RotFree, TPose(V3(), TQuat(0, 0, 0, 0)), a, b).IsValid());
  EXPECT_FALSE(mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 0, 5), phyRigid()).IsValid());
  EXPECT_FALSE(mCRS.CreateGeomJoint(PosLocked, RotFree, At(0, 0, 5), phyGeom(), a).IsValid());
  // A body's own geometry is no universe geometry.
  EXPECT_FALSE(mCRS.CreateGeomJoint(PosLocked, RotFree, At(0, 0, 5), b.GetGeom(), a).IsValid());
  EXPECT_EQ(S().GetJointCount(), 0u);
  EXPECT_FALSE(mCRS.GetFirstJoint().IsValid());
}

TEST_F(PhyJoint, AForceBreakEndsTheJointAndATorqueBreakOnlyItsRotation) {
  struct {
    float breakForce;
    bool breaks;
  } const cases[] = {{5.0f, true}, {-5.0f, true}, {20.0f, false}, {0.0f, false}};
  for (const auto& c : cases) {
    phyRigid body = Ball(0, 0, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 0, 5), body);
    joint.SetFeatureFlags(63 | kJointPosBreaking);
    joint.SetBreakLimits(c.breakForce, 0.0f);
    Step(30);
    CJoint& j = *joint.GetJoint();
    EXPECT_EQ(j.mBroken, c.breaks ? 0x70007u : 0u) << c.breakForce;
    EXPECT_EQ(j.IsActive(), !c.breaks) << c.breakForce;
    if (c.breaks) {
      EXPECT_LT(body.GetBody()->mPosition.z, 4.0f);
    } else {
      EXPECT_NEAR(body.GetBody()->mPosition.z, 5.0f, 0.01f);
    }
    // Without breaking bits the joint holds again, and is solved again.
    joint.SetFeatureFlags(63);
    EXPECT_EQ(j.mBroken, 0u);
    Step(120);
    EXPECT_NEAR(body.GetBody()->mPosition.z, 5.0f, 0.02f) << c.breakForce;
    body.Destroy();
  }

  // Elastic turn back towards the target, with a small break torque: the rotation part breaks,
  // the position part goes on holding.
  phyRigid body = Ball(0, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 0, 5), body);
  body.GetBody()->mOrientation = numeric::FromAxisAngle(V3(1, 0, 0), 1.0f);
  joint.SetFeatureFlags(63 | kJointRotElasticity | kJointRotBreaking);
  joint.SetElasticity(V3(), V3(50, 50, 50));
  joint.SetBreakLimits(0.0f, 0.1f);
  Step(1);
  CJoint& j = *joint.GetJoint();
  EXPECT_EQ(j.mBroken, 0x70000u);
  EXPECT_TRUE(j.IsActive());
  Step(60);
  EXPECT_NEAR(body.GetBody()->mPosition.z, 5.0f, 0.01f);
  EXPECT_EQ(j.SolveVelocity().mAngular, 0.0f);
  // A breaking bit keeps the broken state.
  joint.SetFeatureFlags(63 | kJointRotBreaking);
  EXPECT_EQ(j.mBroken, 0x70000u);
}

TEST_F(PhyJoint, TheCollisionPolicyFollowsTheModeBreaksAndDetachments) {
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(0.3f, 0, 5);
  CRigid* ra = a.GetBody();
  CRigid* rb = b.GetBody();
  phyJoint hold = mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 0, 5), a);
  phyJoint joint = mCRS.CreateJoint(PosLocked, RotFree, At(0.15f, 0, 5), a, b);
  const TCollisionInfo& info = rb->GetCollisionInfo();
  EXPECT_TRUE(joint.SetCollisionMode(1));
  EXPECT_TRUE(info.IsDiscarded(ra));
  // The same mode again adds nothing: one removal clears it.
  EXPECT_TRUE(joint.SetCollisionMode(1));
  EXPECT_TRUE(joint.SetCollisionMode(0));
  EXPECT_FALSE(info.IsDiscarded(ra));
  {
    test::AssertCapture capture;
    EXPECT_FALSE(joint.SetCollisionMode(4));
    EXPECT_EQ(joint.GetJoint()->mCollisionMode, 0);
  }

  // EnableOnBreak: excluded while it holds, colliding again once it broke.
  EXPECT_TRUE(joint.SetCollisionMode(2));
  EXPECT_TRUE(info.IsDiscarded(ra));
  joint.SetFeatureFlags(63 | kJointPosBreaking);
  joint.SetBreakLimits(1.0f, 0.0f);
  Step(2);
  EXPECT_EQ(joint.GetJoint()->mBroken, 0x70007u);
  EXPECT_FALSE(info.IsDiscarded(ra));

  // DisableOnBreak: an exclusion appears at the break (repaired first, then breaking again).
  joint.SetFeatureFlags(63);
  EXPECT_EQ(joint.GetJoint()->mBroken, 0u);
  joint.SetFeatureFlags(63 | kJointPosBreaking);
  EXPECT_TRUE(joint.SetCollisionMode(3));
  EXPECT_FALSE(info.IsDiscarded(ra));
  Step(2);
  EXPECT_EQ(joint.GetJoint()->mBroken, 0x70007u);
  EXPECT_TRUE(info.IsDiscarded(ra));
  EXPECT_TRUE(joint.SetCollisionMode(0));
  EXPECT_FALSE(info.IsDiscarded(ra));

  // A detachment because body 1 goes: no exclusion may name it afterwards.
  joint.SetFeatureFlags(63);
  EXPECT_TRUE(joint.SetCollisionMode(3));
  ASSERT_TRUE(a.Destroy());
  EXPECT_FALSE(joint.IsValid());
  EXPECT_FALSE(info.IsDiscarded(ra));
}

TEST_F(PhyJoint, AFullExclusionListKeepsThePreviousMode) {
  phyRigid b = Ball(0, 0, 5);
  std::vector<phyRigid> others;
  for (u32 i = 0; i < 9; ++i) others.push_back(Ball(float(i) + 1, 3, 5));
  TCollisionInfo& info = b.GetBody()->GetCollisionInfo();
  for (u32 i = 0; i < 8; ++i) ASSERT_TRUE(info.AddDiscard(others[i].GetBody()));
  phyJoint joint = mCRS.CreateJoint(PosLocked, RotFree, At(0, 0, 5), others[8], b);
  test::AssertCapture capture;
  EXPECT_FALSE(joint.SetCollisionMode(1));
  EXPECT_EQ(joint.GetJoint()->mCollisionMode, 0);
  EXPECT_FALSE(info.IsDiscarded(others[8].GetBody()));
  EXPECT_EQ(capture.Reports().size(), 1u);
  // With room again the mode is taken.
  info.RemoveDiscard(others[0].GetBody());
  EXPECT_TRUE(joint.SetCollisionMode(1));
  EXPECT_TRUE(info.IsDiscarded(others[8].GetBody()));
}

TEST_F(PhyJoint, TwoJointsOnOnePairKeepItApartWhileEitherAsks) {
  mUniverse.SetGravity(V3());
  // Overlapping balls: nothing but the joints keeps them from colliding.
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(0.3f, 0, 5);
  CRigid* ra = a.GetBody();
  CRigid* rb = b.GetBody();
  phyJoint first = mCRS.CreateJoint(PosLocked, RotFree, At(0.15f, 0, 5), a, b);
  phyJoint second = mCRS.CreateJoint(PosFree, RotFree, At(0.15f, 0, 5), a, b);
  ASSERT_TRUE(first.SetCollisionMode(1));
  ASSERT_TRUE(second.SetCollisionMode(1));
  // One joint lets the pair collide: the other still asks it not to.
  EXPECT_TRUE(first.SetCollisionMode(0));
  Step(2);
  EXPECT_EQ(S().GetContactCount(), 0u);
  EXPECT_FALSE(CollisionFilter(ra, rb));

  // The same after a break ends what the breaking joint asked for.
  EXPECT_TRUE(first.SetCollisionMode(2));
  first.SetFeatureFlags(63 | kJointPosBreaking);
  first.SetBreakLimits(0.01f, 0.0f);
  rb->mLinearVelocity = V3(1, 0, 0);
  Step(1);
  EXPECT_EQ(first.GetJoint()->mBroken, 0x70007u);
  EXPECT_FALSE(CollisionFilter(ra, rb));

  // Neither asks any more: they collide.
  rb->mLinearVelocity = V3();
  rb->mPosition = V3(0.3f, 0, 5);
  EXPECT_TRUE(second.SetCollisionMode(0));
  EXPECT_TRUE(CollisionFilter(ra, rb));
  Step(1);
  EXPECT_GT(S().GetContactCount(), 0u);

  // Both go with body 1: no entry names it afterwards.
  EXPECT_TRUE(first.SetCollisionMode(1));
  EXPECT_TRUE(second.SetCollisionMode(1));
  ASSERT_TRUE(a.Destroy());
  EXPECT_FALSE(rb->GetCollisionInfo().IsDiscarded(ra));
}

TEST_F(PhyJoint, AModeSetAfterABreakFollowsTheBrokenRuleAndARepairTheHoldingOne) {
  mUniverse.SetGravity(V3());
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(0.3f, 0, 5);
  CRigid* ra = a.GetBody();
  CRigid* rb = b.GetBody();
  phyJoint joint = mCRS.CreateJoint(PosLocked, RotFree, At(0.15f, 0, 5), a, b);
  ASSERT_TRUE(joint.SetCollisionMode(1));
  Step(2);
  joint.SetFeatureFlags(63 | kJointPosBreaking);
  joint.SetBreakLimits(0.01f, 0.0f);
  rb->mLinearVelocity = V3(1, 0, 0);
  Step(1);
  ASSERT_EQ(joint.GetJoint()->mBroken, 0x70007u);
  EXPECT_FALSE(CollisionFilter(ra, rb));
  rb->mLinearVelocity = V3();
  // Broken: "DisableOnBreak" keeps the pair apart, "EnableOnBreak" lets it collide.
  EXPECT_TRUE(joint.SetCollisionMode(3));
  EXPECT_FALSE(CollisionFilter(ra, rb));
  EXPECT_TRUE(joint.SetCollisionMode(2));
  EXPECT_TRUE(CollisionFilter(ra, rb));
  // Repaired, the joint holds again: "EnableOnBreak" keeps the pair apart, "DisableOnBreak" not.
  joint.SetFeatureFlags(63);
  EXPECT_FALSE(CollisionFilter(ra, rb));
  EXPECT_TRUE(joint.SetCollisionMode(3));
  EXPECT_TRUE(CollisionFilter(ra, rb));
}

TEST_F(PhyJoint, TheElasticTermSeesNoTurnInANegatedIdentityAndTurnsAboutTheJointAxes) {
  mUniverse.SetGravity(V3());
  phyRigid body = Ball(0, 0, 5);
  CRigid& r = *body.GetBody();
  phyJoint joint = mCRS.CreateWorldJoint(PosLocked, RotFree, At(0, 0, 5), body);
  // The same orientation as the frame's, written with the other sign.
  r.mOrientation = TQuat(0, 0, 0, -1);
  joint.SetFeatureFlags(63 | kJointRotElasticity);
  joint.SetElasticity(V3(), V3(10, 10, 10));
  Step(10);
  EXPECT_LT(Length(r.mAngularVelocity), 1e-5f);

  // A frame turned a quarter about z: X is the world's y. A tilt of body 2 about the world's x is
  // undone about the world's x.
  body.Destroy();
  phyRigid tilted = Ball(0, 0, 5);
  CRigid& t = *tilted.GetBody();
  const TPose frame(V3(0, 0, 5), numeric::FromAxisAngle(V3(0, 0, 1), 0.5f * kPi));
  phyJoint turned = mCRS.CreateWorldJoint(PosLocked, RotFree, frame, tilted);
  t.mOrientation = numeric::FromAxisAngle(V3(1, 0, 0), 0.2f);
  turned.SetFeatureFlags(63 | kJointRotElasticity);
  turned.SetElasticity(V3(), V3(10, 10, 10));
  Step(1);
  EXPECT_LT(t.mAngularVelocity.x, -1e-3f);
  EXPECT_LT(std::fabs(t.mAngularVelocity.y), 1e-4f);
  EXPECT_LT(std::fabs(t.mAngularVelocity.z), 1e-4f);
}

TEST_F(PhyJoint, RowsNoBodyCanMoveAlongGiveNoImpulse) {
  phyRigid body = Ball(0, 0, 5);
  CRigid& r = *body.GetBody();
  r.SetKinematic(true);
  r.mLinearVelocity = V3(1, 2, 3);
  r.mAngularVelocity = V3(4, 5, 6);
  struct {
    s32 pos;
    s32 rot;
    u32 flags;
  } const cases[] = {{PosLocked, RotFree, 63},       {PosLimited, RotFree, 0x1},     {PosLimited, RotFree, 0x3},
                     {PosLimited, RotFree, 0x7},      {PosFree, RotLocked, 63},       {PosFree, RotLimited, 1u << 3},
                     {PosFree, RotLimited, 3u << 3},  {PosFree, RotLimited, 7u << 3}};
  for (const auto& c : cases) {
    phyJoint joint = mCRS.CreateWorldJoint(c.pos, c.rot, At(0, 0, 5.5f), body);
    CJoint& j = *joint.GetJoint();
    j.SetFeatureFlags(c.flags);
    j.Prepare();
    const float* inverse =
        c.pos == PosLocked    ? static_cast<TJoint<TPosLocked, TRotFree>&>(j).mPos.mInvMass
        : c.pos == PosLimited ? static_cast<TJoint<TPosLimited, TRotFree>&>(j).mPos.mInvMass
        : c.rot == RotLocked  ? static_cast<TJoint<TPosFree, TRotLocked>&>(j).mRot.mInvMass
                              : static_cast<TJoint<TPosFree, TRotLimited>&>(j).mRot.mInvMass;
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(inverse[i], 0.0f) << c.pos << c.rot << " " << c.flags << " " << i;
    const TSolveError e = j.SolveVelocity();
    EXPECT_TRUE(std::isfinite(e.mLinear));
    EXPECT_TRUE(std::isfinite(e.mAngular));
    EXPECT_EQ(j.mBroken, 0u);
    EXPECT_EQ(r.mLinearVelocity, V3(1, 2, 3));
    EXPECT_EQ(r.mAngularVelocity, V3(4, 5, 6));
  }
  // The swing's two rows and the twist's row.
  phyJoint joint = mCRS.CreateWorldJoint(PosFree, SwingLocked_TwistLocked, At(0, 0, 5.5f), body);
  auto& j = static_cast<TJoint<TPosFree, TSwingTwist<TSwingLocked, TTwistLocked>>&>(*joint.GetJoint());
  j.Prepare();
  for (float m : j.mRot.mSwing.mInvMass) EXPECT_EQ(m, 0.0f);
  EXPECT_EQ(j.mRot.mTwist.mMass, 0.0f);
  EXPECT_TRUE(std::isfinite(j.SolveVelocity().mAngular));
  EXPECT_EQ(r.mAngularVelocity, V3(4, 5, 6));
  // The cone's row, swung past its angle.
  phyJoint cone = mCRS.CreateWorldJoint(PosFree, SwingCone_TwistLimited, At(0, 0, 5.5f), body);
  r.mOrientation = numeric::FromAxisAngle(V3(0, 0, 1), 1.0f);
  auto& c = static_cast<TJoint<TPosFree, TSwingTwist<TSwingCone, TTwistLimited>>&>(*cone.GetJoint());
  c.SetFeatureFlags(63 | (1u << 21));
  c.Prepare();
  ASSERT_TRUE(c.mRot.mSwing.mActive);
  EXPECT_EQ(c.mRot.mSwing.mMass, 0.0f);
  EXPECT_EQ(c.mRot.mTwist.mMass, 0.0f);
  EXPECT_TRUE(std::isfinite(c.SolveVelocity().mAngular));
  EXPECT_EQ(r.mAngularVelocity, V3(4, 5, 6));
}

TEST_F(PhyJoint, ALimitedPositionPartPicksItsRowsByLimitsAndMotors) {
  using TLimited = TJoint<TPosLimited, TRotFree>;
  const float max = 1000.0f;
  // where: anchor 2 in frame 1's axes.
  const TRowCase cases[] = {
      // Only "PosY_Limit", limits [-1, 1] on every axis: beyond the top on Y.
      {0x2, V3(0, 1.5f, 0), 1, {1}, {0.5f}, V3(-max, -max, -max), V3(max, 0, max)},
      // Below the bottom on X, inside on Y, on Z the limits meet (set apart below).
      {0x7, V3(-2, 0, 0.25f), 2, {0, 2}, {-1.0f, 0.25f}, V3(0, -max, -max), V3(max, max, max)},
      // "PosZ_Motor" with X inside its limits: the motor row is the only one.
      {0x1 | (1u << 20), V3(0.5f, 0, 0), 1, {2}, {0.0f}, V3(-max, -max, -max), V3(max, max, max)},
      // A limit row takes the place of the motor row of its axis.
      {0x1 | (1u << 18), V3(1.25f, 0, 0), 1, {0}, {0.25f}, V3(-max, -max, -max), V3(0, max, max)},
      {0x0, V3(3, 3, 3), 0, {}, {}, V3(-max, -max, -max), V3(max, max, max)},
  };
  for (const auto& c : cases) {
    phyRigid a = Ball(0, 0, 5);
    phyRigid b = Ball(c.where.x, c.where.y, 5 + c.where.z);
    phyJoint joint = mCRS.CreateJoint(PosLimited, RotFree, At(0, 0, 5), a, b);
    auto& j = static_cast<TLimited&>(*joint.GetJoint());
    // Anchor 2 sits on body 2's centre: move frame 2 there.
    j.mLocal2 = At(0, 0, 0);
    j.SetPosLimits(0x3, -1.0f, 1.0f);
    j.SetPosLimits(0x4, 0.0f, 0.0f);
    j.SetFeatureFlags(c.flags);
    j.Prepare();
    ExpectRows(j.mPos, c, 1e-5f);
    if (c.rows == 0) {
      EXPECT_EQ(j.SolveVelocity().mLinear, 0.0f);
    }
    a.Destroy();
    b.Destroy();
  }

  // Projection: two dynamic bodies share the correction half and half (JRP 0.25 by default).
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(0, 1.5f, 5);
  phyJoint joint = mCRS.CreateJoint(PosLimited, RotFree, At(0, 0, 5), a, b);
  auto& j = static_cast<TLimited&>(*joint.GetJoint());
  j.mLocal2 = At(0, 0, 0);
  j.SetPosLimits(0x7, -1.0f, 1.0f);
  j.SetFeatureFlags(0x2);
  j.SolvePosition();
  EXPECT_NEAR(a.GetBody()->mPosition.y, 0.25f * 0.5f * 0.5f, 1e-6f);
  EXPECT_NEAR(b.GetBody()->mPosition.y, 1.5f - 0.25f * 0.5f * 0.5f, 1e-6f);
  // Without a position factor nothing moves, though the rows are rebuilt.
  mCRS.SetJointCorrection(0.0f, 0.25f, 0.25f);
  j.mPos.mRowCount = 0;
  j.SolvePosition();
  EXPECT_EQ(j.mPos.mRowCount, 1);
  EXPECT_NEAR(b.GetBody()->mPosition.y, 1.5f - 0.0625f, 1e-6f);
  EXPECT_GT(j.GetSolverMeasure(), 0.0f);
}

TEST_F(PhyJoint, AllLimitsMeetingAtZeroMakeABallJointAndSleepingJointsMeasureNothing) {
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(0.7f, 0.2f, 4.6f);
  const TPose frame(V3(0.3f, 0, 5), numeric::FromAxisAngle(V3(0, 1, 1) * (1.0f / std::sqrt(2.0f)), 0.6f));
  phyJoint ball = mCRS.CreateJoint(PosLocked, RotFree, frame, a, b);
  phyJoint limited = mCRS.CreateJoint(PosLimited, RotFree, frame, a, b);
  auto& jb = static_cast<TJoint<TPosLocked, TRotFree>&>(*ball.GetJoint());
  auto& jl = static_cast<TJoint<TPosLimited, TRotFree>&>(*limited.GetJoint());
  jb.mLocal2.mPosition = jl.mLocal2.mPosition = V3(0.1f, -0.2f, 0.3f);
  jb.Prepare();
  jl.Prepare();
  ASSERT_EQ(jl.mPos.mRowCount, 3);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(jl.mPos.mRowAxes[k], k);
    EXPECT_NEAR(jl.mPos.mRowError[k], jb.mPos.mError[k], 1e-6f);
  }
  for (u32 i = 0; i < 9; ++i) EXPECT_NEAR(jl.mPos.mInvMass[i], jb.mPos.mInvMass[i], 1e-5f) << i;
  EXPECT_NEAR(jl.GetSolverMeasure(), jb.GetSolverMeasure(), 1e-6f);
  EXPECT_GT(jb.GetSolverMeasure(), 0.0f);

  // Both bodies asleep: the joints are inactive and measure nothing.
  a.GetBody()->mFrozen = b.GetBody()->mFrozen = 1;
  jb.UpdateGraphLayer();
  EXPECT_FALSE(jb.IsActive());
  EXPECT_EQ(jb.GetSolverMeasure(), 0.0f);
  // One awake body wakes the other.
  b.GetBody()->mFrozen = 0;
  jl.UpdateGraphLayer();
  EXPECT_EQ(a.GetBody()->mFrozen, 0);
  EXPECT_TRUE(jl.IsActive());
}

TEST_F(PhyJoint, TheInspectorTableIsPublishedAndAppliedBothWays) {
  phyRigid a = Ball(0, 0, 5);
  phyRigid b = Ball(1, 0, 5);
  phyJoint joint = mCRS.CreateJoint(PosLocked, RotFree, At(0.5f, 0, 5), a, b);
  CJoint& j = *joint.GetJoint();
  const float step = S().GetFixedDT();
  // Declared before the table, so it outlives it.
  const TPropHolderScope holder;
  ASSERT_NE(CPropHolder::Get(), nullptr);
  CPropTable table;
  j.PublishProperties(table);
  const char* const order[] = {"begin_common",  "FeatureFlags",    "collision_mode",   "FramePQ",
                               "begin_flimits", "MaxForce",        "MaxTorque",        "end_flimits",
                               "begin_damping", "LinearKd",        "AngularKd",        "end_damping",
                               "begin_elasticity", "LinearKs",     "AngularKs",        "TargetPQ",
                               "end_elasticity", "begin_motor",    "TargetVel",        "TargetVelRot",
                               "end_motor",     "begin_breaking",  "BreakForce",       "BreakTorque",
                               "end_breaking",  "end_common"};
  ASSERT_EQ(table.Size(), 26u);
  for (u32 i = 0; i < 26; ++i) EXPECT_STREQ(table.GetName(i).GetText(), order[i]) << i;
  const auto* tag = table.GetValue<qot::TSequenceTag>(4);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->mNumber, 2u);
  EXPECT_STREQ(tag->mName.GetText(), "<Force Limits>");
  const auto* flags = table.FindValue<qot::TFlagMask>(names::kFeatureFlags);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->mMask, 63u);
  ASSERT_EQ(flags->mNames.size(), 30u);
  EXPECT_STREQ(flags->mNames[29].GetText(), "RotZ_Breaking");
  const auto* mode = table.FindValue<qot::TEnumerated>(names::kCollision_mode);
  ASSERT_NE(mode, nullptr);
  ASSERT_EQ(mode->mItems.size(), 4u);
  EXPECT_STREQ(mode->mItems[3].second.GetText(), "DisableOnBreak");
  EXPECT_EQ(mode->mValue, 0u);
  // No threshold yet: 0, not the square root of -1.
  const auto* breakForce = table.FindValue<qot::GNumberInRange<float>>(names::kBreakForce);
  ASSERT_NE(breakForce, nullptr);
  EXPECT_EQ(breakForce->mValue, 0.0f);
  EXPECT_EQ(breakForce->mMax, 1000.0f);
  EXPECT_FLOAT_EQ(table.FindValue<V3>(names::kMaxForce)->x, 1000.0f / step);
  EXPECT_NEAR(table.FindValue<TPose>(names::kFramePQ)->mPosition.x, 0.5f, 1e-6f);

  // Unedited, nothing changes.
  j.SetForceLimits(V3(10, 20, 30), V3(1, 2, 3));
  EXPECT_FLOAT_EQ(j.mMaxLinearImpulse.y, 20.0f * step);
  EXPECT_FLOAT_EQ(j.mMaxAngularImpulse.z, 3.0f * step);
  j.SetBreakLimits(7.0f, 9.0f);
  j.PublishProperties(table);
  table.ClearModified();
  const V3 maxLinear = j.mMaxLinearImpulse;
  const float breakSq = j.mBreakForceSq;
  j.ApplyProperties(table);
  EXPECT_EQ(j.mMaxLinearImpulse, maxLinear);
  EXPECT_NEAR(j.mBreakForceSq, breakSq, 1e-6f * breakSq);
  EXPECT_TRUE(table.IsModified(1));

  // Edited entries reach the joint.
  table.ClearModified();
  *table.GetValueW<V3>(u32(table.Find<V3>(names::kLinearKs))) = V3(4, 5, 6);
  table.GetValueW<qot::GNumberInRange<float>>(u32(table.Find<qot::GNumberInRange<float>>(names::kBreakForce)))->mValue =
      3.0f;
  table.GetValueW<qot::TEnumerated>(u32(table.Find<qot::TEnumerated>(names::kCollision_mode)))->mValue = 1;
  *table.GetValueW<TPose>(u32(table.Find<TPose>(names::kFramePQ))) = At(0.25f, 0, 5);
  j.ApplyProperties(table);
  EXPECT_EQ(j.mLinearKs, V3(4, 5, 6));
  EXPECT_FLOAT_EQ(j.mBreakForceSq, (3.0f * step) * (3.0f * step));
  EXPECT_EQ(j.mCollisionMode, 1);
  EXPECT_TRUE(b.GetBody()->GetCollisionInfo().IsDiscarded(a.GetBody()));
  EXPECT_NEAR(j.GetFrame().mPosition.x, 0.25f, 1e-6f);

  // A selection that names no pair changes nothing and is reported.
  table.ClearModified();
  table.GetValueW<qot::TEnumerated>(u32(table.Find<qot::TEnumerated>(names::kCollision_mode)))->mValue = 9;
  test::AssertCapture capture;
  j.ApplyProperties(table);
  EXPECT_EQ(j.mCollisionMode, 1);
  EXPECT_FALSE(capture.Reports().empty());
}

TEST_F(PhyJoint, AnUnnamedJointNamesItselfByItsAddress) {
  phyRigid body = Ball(0, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosFree, RotFree, At(0, 0, 5), body);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Joint[%lx]", static_cast<unsigned long>(joint.GetJoint()->GetProxy()));
  EXPECT_STREQ(joint.GetName().GetText(), expected);
  joint.SetName(qot::HashStringNS("hinge"));
  EXPECT_STREQ(joint.GetName().GetText(), "hinge");
}

}  // namespace
}  // namespace qoz::phy

namespace qoz::phy {
namespace {

// The turn of a body against the world, as a rotation vector in world axes.
V3 TurnOf(const CRigid& r) {
  float angle;
  V3 axis;
  GetRotationAngleAxis(r.mOrientation, angle, axis);
  return axis * angle;
}

TEST_F(PhyJoint, LockedAndHingedRotationsHoldTheirAxesWhileTheBodySwings) {
  // A body hanging off the anchor along Y swings about X under gravity; it is also kicked about
  // Y and Z, which the rotation part must take out.
  struct {
    s32 rot;
    u32 flags;
    bool swings;
  } const cases[] = {
      {RotLocked, 63, false},
      {RotLimited, 63, false},                 // default limits: every axis locked at 0
      {RotLimited, 63 & ~(1u << 3), true},     // X free: a hinge about X
      {SwingLocked_TwistFree, 63, true},       // the swing-twist hinge about X
      {SwingLocked_TwistLocked, 63, false},
  };
  for (const auto& c : cases) {
    phyRigid body = Ball(0, 1, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosLocked, c.rot, At(0, 0, 5), body);
    ASSERT_TRUE(joint.IsValid());
    CJoint& j = *joint.GetJoint();
    j.SetFeatureFlags(c.flags);
    CRigid& r = *body.GetBody();
    r.mAngularVelocity = V3(0, 2, 2);
    float worstOffAxis = 0, mostAboutX = 0, worstGap = 0;
    for (u32 f = 0; f < 240; ++f) {
      Step(1);
      const V3 turn = TurnOf(r);
      worstOffAxis = std::fmax(worstOffAxis, std::fmax(std::fabs(turn.y), std::fabs(turn.z)));
      mostAboutX = std::fmax(mostAboutX, std::fabs(turn.x));
      worstGap = std::fmax(worstGap, Gap(j));
    }
    EXPECT_LT(worstOffAxis, 0.03f) << c.rot << " " << c.flags;
    EXPECT_LT(worstGap, 0.03f) << c.rot << " " << c.flags;
    if (c.swings) EXPECT_GT(mostAboutX, 0.5f) << c.flags;
    else EXPECT_LT(mostAboutX, 0.03f) << c.rot << " " << c.flags;
    EXPECT_TRUE(test::Finite(r.mAngularVelocity));
    body.Destroy();
  }
}

TEST_F(PhyJoint, ALimitedRotationPicksItsRowsByLimitsAndMotors) {
  using TLimited = TJoint<TPosFree, TRotLimited>;
  const float max = 1000.0f;
  // where: frame 2's rotation vector in world (= frame 1) axes.
  const TRowCase cases[] = {
      // Default flags and limits: every axis locked at 0, and the components of one rotation vector.
      // (Z's limits are set apart below, so Z inside them gives no row.)
      {63, V3(0.4f, 0.4f, 0), 2, {0, 1}, {0.4f, 0.4f}, V3(-max, -max, -max), V3(max, max, max)},
      // Only "RotZ_Limit" with [-0.5, 0.5], turned 0.7 about Z: one row holding the upper limit.
      {1u << 5, V3(0, 0, 0.7f), 1, {2}, {0.2f}, V3(-max, -max, -max), V3(max, max, 0)},
      // Below the lower limit on Z.
      {1u << 5, V3(0, 0, -0.6f), 1, {2}, {-0.1f}, V3(-max, -max, 0), V3(max, max, max)},
      // Only "RotY_Motor": one row on Y with no error.
      {1u << 22, V3(0, 0.3f, 0), 1, {1}, {0.0f}, V3(-max, -max, -max), V3(max, max, max)},
      // A limit row takes the place of the motor row of its axis; inside the limits the motor's.
      {(1u << 5) | (1u << 23), V3(0, 0, 0.7f), 1, {2}, {0.2f}, V3(-max, -max, -max), V3(max, max, 0)},
      {(1u << 5) | (1u << 23), V3(0, 0, 0.1f), 1, {2}, {0.0f}, V3(-max, -max, -max), V3(max, max, max)},
      {0, V3(1, 1, 1), 0, {}, {}, V3(-max, -max, -max), V3(max, max, max)},
  };
  for (const auto& c : cases) {
    phyRigid body = Ball(0, 0, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosFree, RotLimited, At(0, 0, 5), body);
    auto& j = static_cast<TLimited&>(*joint.GetJoint());
    j.SetRotLimits(1u << 18, -0.5f, 0.5f);
    j.SetFeatureFlags(c.flags);
    body.GetBody()->mOrientation = numeric::FromAxisAngle(Normalized(c.where), Length(c.where));
    j.Prepare();
    ExpectRows(j.mRot, c, 1e-4f);
    u32 mask = 0;
    V3 lo, hi;
    j.GetRotLimits(mask, lo, hi);
    EXPECT_EQ(mask, 0x70000u);
    EXPECT_EQ(lo, V3(0, 0, -0.5f));
    EXPECT_EQ(hi, V3(0, 0, 0.5f));
    body.Destroy();
  }
}

TEST_F(PhyJoint, ALimitedRotationStaysWithinItsLimitsAndItsMotorDrives) {
  phyRigid body = Ball(0, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosLocked, RotLimited, At(0, 0, 5), body);
  CJoint& j = *joint.GetJoint();
  CRigid& r = *body.GetBody();
  j.SetRotLimits(1u << 18, -0.5f, 0.5f);
  j.SetFeatureFlags(1u << 5);
  r.mAngularVelocity = V3(0, 0, 3);
  float highest = -1, lowest = 1;
  for (u32 f = 0; f < 240; ++f) {
    Step(1);
    highest = std::fmax(highest, TurnOf(r).z);
    lowest = std::fmin(lowest, TurnOf(r).z);
  }
  // A limit row starts once a step has carried the body past its limit: at most one step's travel
  // (3 rad/s over 1/60 s) beyond it, and nothing more after that.
  EXPECT_GT(highest, 0.45f);
  EXPECT_LT(highest, 0.5f + 0.06f);
  EXPECT_GT(lowest, -0.5f - 0.06f);
  // The Y motor spins the body about Y at its target speed; Z stays within its limits.
  j.SetFeatureFlags((1u << 5) | (1u << 22));
  j.mTargetVelRot = V3(0, 1, 0);
  Step(30);
  EXPECT_NEAR(r.mAngularVelocity.y, 1.0f, 0.05f);
  EXPECT_LT(std::fabs(TurnOf(r).z), 0.5f + 0.06f);
}

TEST_F(PhyJoint, TheSwingCarriesXOntoXAndTheTwistIsWhatRemainsAboutIt) {
  using TLockedLocked = TJoint<TPosFree, TSwingTwist<TSwingLocked, TTwistLocked>>;
  struct {
    TQuat turn;  // frame 2 against frame 1 (the world)
    float errorY, errorZ, twist;
    TQuat swing;
  } const cases[] = {
      // Twisted 0.5 about +X2, no swing: the twist angle is -0.5 (its row's axis is -X2).
      {numeric::FromAxisAngle(V3(1, 0, 0), 0.5f), 0, 0, -0.5f, TQuat::Identity()},
      // Swung 0.3 about Z, no twist.
      {numeric::FromAxisAngle(V3(0, 0, 1), 0.3f), 0, 0.3f, 0, numeric::FromAxisAngle(V3(0, 0, 1), 0.3f)},
      // X2 exactly opposite X (half a turn about Z): the swing is half a turn about world Y.
      {numeric::FromAxisAngle(V3(0, 0, 1), kPi), kPi, 0, kPi, TQuat(0, 1, 0, 0)},
  };
  for (const auto& c : cases) {
    phyRigid body = Ball(0, 0, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosFree, SwingLocked_TwistLocked, At(0, 0, 5), body);
    auto& j = static_cast<TLockedLocked&>(*joint.GetJoint());
    body.GetBody()->mOrientation = c.turn;
    j.Prepare();
    const auto& swing = j.mRot.mSwing;
    EXPECT_NEAR(swing.mErrorY, c.errorY, 1e-3f);
    EXPECT_NEAR(swing.mErrorZ, c.errorZ, 1e-3f);
    EXPECT_NEAR(std::fabs(j.mRot.mTwist.mError), std::fabs(c.twist), 1e-3f);
    if (c.twist != kPi) {
      EXPECT_NEAR(j.mRot.mTwist.mError, c.twist, 1e-3f);
    }
    EXPECT_NEAR(std::fabs(numeric::Dot(swing.mSwing, c.swing)), 1.0f, 1e-4f);
    body.Destroy();
  }
}

TEST_F(PhyJoint, ALimitedTwistHoldsItsLimitAndProjectsTowardsIt) {
  using TTwist = TJoint<TPosFree, TSwingTwist<TSwingFree, TTwistLimited>>;
  struct {
    float lo, hi;  // twist limits
    float turn;    // frame 2 twisted about +X2 (twist angle -turn)
    float error, lower, upper;
    float after;  // twist angle after one projection (JRR 0.25)
  } const cases[] = {
      {-0.3f, 0.3f, 0.5f, -0.2f, 0.0f, 1000.0f, -0.5f + 0.05f},
      {-0.3f, 0.3f, -0.5f, 0.2f, -1000.0f, 0.0f, 0.5f - 0.05f},
      // A range without 0: below the minimum 0.2 the twist must grow towards it.
      {0.2f, 0.6f, -0.1f, -0.1f, 0.0f, 1000.0f, 0.1f + 0.025f},
  };
  for (const auto& c : cases) {
    phyRigid body = Ball(0, 0, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosFree, SwingFree_TwistLimited, At(0, 0, 5), body);
    auto& j = static_cast<TTwist&>(*joint.GetJoint());
    j.SetRotLimits(0x10000, c.lo, c.hi);
    body.GetBody()->mOrientation = numeric::FromAxisAngle(V3(1, 0, 0), c.turn);
    j.Prepare();
    EXPECT_TRUE(j.mRot.mTwist.mActive);
    EXPECT_NEAR(j.mRot.mTwist.mError, c.error, 1e-4f) << c.lo << " " << c.turn;
    EXPECT_EQ(j.mRot.mTwist.mLower, c.lower);
    EXPECT_EQ(j.mRot.mTwist.mUpper, c.upper);
    j.SolvePosition();
    j.UpdateWorldFrames();
    j.mRot.mSwing.Decompose();
    EXPECT_NEAR(j.mRot.mSwing.TwistAngle(), c.after, 2e-3f) << c.lo << " " << c.turn;
    body.Destroy();
  }
}

TEST_F(PhyJoint, LockedRotationProjectionTurnsBackTheShortWayWhateverTheQuaternionsSign) {
  phyRigid body = Ball(0, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosFree, RotLocked, At(0, 0, 5), body);
  CJoint& j = *joint.GetJoint();
  CRigid& r = *body.GetBody();
  TJointSettings none = *j.mCorrection;
  none.mJRR = 0.0f;
  const TJointSettings* shared = j.mCorrection;
  struct {
    float sign;  // the body's quaternion as stored: q or -q, the same orientation
    bool correcting;
  } const cases[] = {{1.0f, true}, {-1.0f, true}, {1.0f, false}};
  for (const auto& c : cases) {
    const TQuat tilt = numeric::FromAxisAngle(V3(1, 0, 0), 0.1f);
    r.mOrientation = TQuat(tilt.x * c.sign, tilt.y * c.sign, tilt.z * c.sign, tilt.w * c.sign);
    j.mCorrection = c.correcting ? shared : &none;
    j.SolvePosition();
    const float after = TurnOf(r).x;
    if (c.correcting) EXPECT_NEAR(after, 0.1f * 0.75f, 2e-3f) << c.sign;
    else EXPECT_NEAR(after, 0.1f, 1e-6f);
  }
  j.mCorrection = shared;
}

using TConeTwist = TJoint<TPosFree, TSwingTwist<TSwingCone, TTwistLimited>>;
using TBallConeTwist = TJoint<TPosLocked, TSwingTwist<TSwingCone, TTwistLimited>>;

// The swing angle of frame 2 against frame 1 and the twist angle about X2, as the parts measure
// them.
void SwingAndTwist(TBallConeTwist& j, float& swing, float& twist) {
  j.UpdateWorldFrames();
  j.mRot.mSwing.Decompose();
  V3 axis;
  GetRotationAngleAxis(j.mRot.mSwing.mSwing, swing, axis);
  twist = j.mRot.mSwing.TwistAngle();
}

TEST_F(PhyJoint, TheConeTakesItsAngleFromEitherSwingAxisAndFromTheInspectorTable) {
  phyRigid body = Ball(0, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosFree, SwingCone_TwistLimited, At(0, 0, 5), body);
  auto& j = static_cast<TConeTwist&>(*joint.GetJoint());
  float& cone = j.mRot.mSwing.mCone;
  EXPECT_EQ(std::bit_cast<u32>(cone), 0x3F060A92u);
  // The last call wins, and the maximum plays no part.
  j.SetRotLimits(0x20000, -0.4f, 0.9f);
  EXPECT_EQ(cone, 0.4f);
  j.SetRotLimits(0x40000, 0.7f, 0.1f);
  EXPECT_EQ(cone, 0.7f);
  j.SetRotLimits(0x10000, -0.2f, 0.3f);
  EXPECT_EQ(cone, 0.7f);
  j.SetRotLimits(0x20000, 0.5f, 0.5f);
  u32 mask = 0;
  V3 lo, hi;
  j.GetRotLimits(mask, lo, hi);
  EXPECT_EQ(mask, 0x70000u);
  EXPECT_EQ(lo, V3(-0.2f, -0.5f, -0.5f));
  EXPECT_EQ(hi, V3(0.3f, 0.5f, 0.5f));

  const TPropHolderScope holder;
  ASSERT_NE(CPropHolder::Get(), nullptr);
  CPropTable table;
  // The joint's own table does not carry the cone: nothing happens.
  j.PublishProperties(table);
  table.ClearModified();
  j.ApplyProperties(table);
  EXPECT_EQ(cone, 0.5f);
  const qot::HashStringNS key("LimitRotCone");
  EXPECT_LT(table.Find<qot::GNumberInRange<float>>(key), 0);
  // An unedited entry shows the cone (its range kept) and is marked.
  const u32 at = table.AddUnique(key, qot::GNumberInRange<float>(0.0f, 0.0f, 3.0f, 0.01f), true);
  table.ClearModified();
  j.ApplyProperties(table);
  const auto* shown = table.GetValue<qot::GNumberInRange<float>>(at);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->mValue, 0.5f);
  EXPECT_EQ(shown->mMax, 3.0f);
  EXPECT_TRUE(table.IsModified(at));
  // An edited one sets it, as its size.
  table.ClearModified();
  table.GetValueW<qot::GNumberInRange<float>>(at)->mValue = -0.25f;
  j.ApplyProperties(table);
  EXPECT_EQ(cone, 0.25f);
}

TEST_F(PhyJoint, AConeRowStartsAtTheConeWeighsItsBoundByItsAxisAndProjectsTheExcess) {
  const float max[3] = {1, 2, 3};
  // Swung about (0, 0.6, 0.8): the bound is 0.6 x 2 + 0.8 x 3.
  const V3 about(0, 0.6f, 0.8f);
  const float bound = 3.6f;
  struct {
    u32 flags;
    float cone;
    float swing;
    bool active;
    float error;  // -1: kept from before (set to -1 ahead of Prepare)
    float lower, upper;
    float after;  // the swing after one projection (JRR 0.25)
  } const cases[] = {
      {63, 0.5f, 0.6f, true, 0.1f, -bound, 0.0f, 0.6f - 0.1f * 0.25f},
      {63, 0.5f, 0.3f, false, -1.0f, -bound, bound, 0.3f},
      // Cone 0: no row, the swing is the error, and projection takes the whole swing back.
      {63, 0.0f, 0.3f, false, 0.3f, -bound, bound, 0.3f * 0.75f},
      // "RotZ_Limit" alone is enough.
      {1u << 5, 0.5f, 0.6f, true, 0.1f, -bound, 0.0f, 0.6f - 0.1f * 0.25f},
      // Neither swing limit: no row, nothing kept changes, no projection.
      {1u << 3, 0.5f, 0.6f, false, -1.0f, 7.0f, 7.0f, 0.6f},
  };
  for (const auto& c : cases) {
    phyRigid body = Ball(0, 0, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosFree, SwingCone_TwistFree, At(0, 0, 5), body);
    auto& j = static_cast<TJoint<TPosFree, TSwingTwist<TSwingCone, TTwistFree>>&>(*joint.GetJoint());
    auto& part = j.mRot.mSwing;
    j.SetFeatureFlags(c.flags);
    j.mMaxAngularImpulse = V3(max[0], max[1], max[2]);
    part.mCone = c.cone;
    part.mError = -1.0f;
    part.mLower = part.mUpper = 7.0f;
    body.GetBody()->mOrientation = numeric::FromAxisAngle(about, c.swing);
    j.Prepare();
    EXPECT_EQ(part.mActive, c.active) << c.flags << " " << c.cone << " " << c.swing;
    EXPECT_NEAR(part.mError, c.error, 1e-4f) << c.flags << " " << c.cone << " " << c.swing;
    EXPECT_NEAR(part.mLower, c.lower, 1e-4f) << c.flags << " " << c.cone << " " << c.swing;
    EXPECT_NEAR(part.mUpper, c.upper, 1e-4f) << c.flags << " " << c.cone << " " << c.swing;
    if (c.active) {
      EXPECT_NEAR(Dot(part.mAxis, about), 1.0f, 1e-4f);
      EXPECT_GT(part.mMass, 0.0f);
    }
    j.SolvePosition();
    j.UpdateWorldFrames();
    part.Decompose();
    float angle;
    V3 axis;
    GetRotationAngleAxis(part.mSwing, angle, axis);
    EXPECT_NEAR(angle, c.after, 2e-3f) << c.flags << " " << c.cone << " " << c.swing;
    body.Destroy();
  }
}

TEST_F(PhyJoint, WithoutRotationCorrectionNoSwingOrTwistPartProjects) {
  const TQuat turn = numeric::FromAxisAngle(V3(0, 0, 1), 1.0f) * numeric::FromAxisAngle(V3(1, 0, 0), 0.8f);
  for (s32 rot = SwingFree_TwistFree; rot <= SwingCone_TwistLimited; ++rot) {
    phyRigid body = Ball(0, 0, 5);
    phyJoint joint = mCRS.CreateWorldJoint(PosFree, rot, At(0, 0, 5), body);
    CJoint& j = *joint.GetJoint();
    j.SetRotLimits(0x70000, 0.1f, 0.2f);
    TJointSettings none = *j.mCorrection;
    none.mJRR = 0.0f;
    const TJointSettings* shared = j.mCorrection;
    body.GetBody()->mOrientation = turn;
    j.mCorrection = &none;
    j.SolvePosition();
    EXPECT_EQ(body.GetBody()->mOrientation, turn) << rot;
    // With it, every part with a row does.
    j.mCorrection = shared;
    j.SolvePosition();
    const bool rows = rot != SwingFree_TwistFree;
    EXPECT_EQ(body.GetBody()->mOrientation != turn, rows) << rot;
    body.Destroy();
  }
}

TEST_F(PhyJoint, AConeAndTwistJointHoldsBothWhileTheBodyFallsAndSpins) {
  // Frame 1's X is the world's x; the body hangs off the anchor along it and falls under gravity
  // (a swing about Y) while it spins about X (a twist).
  phyRigid body = Ball(1, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosLocked, SwingCone_TwistLimited, At(0, 0, 5), body);
  auto& j = static_cast<TBallConeTwist&>(*joint.GetJoint());
  j.SetRotLimits(0x20000, 0.5f, 0.5f);
  j.SetRotLimits(0x10000, -0.3f, 0.3f);
  CRigid& r = *body.GetBody();
  r.mAngularVelocity = V3(4, 0, 0);
  float widestSwing = 0, mostTwist = 0, leastTwist = 0, worstGap = 0;
  for (u32 f = 0; f < 300; ++f) {
    Step(1);
    float swing, twist;
    SwingAndTwist(j, swing, twist);
    widestSwing = std::fmax(widestSwing, swing);
    mostTwist = std::fmax(mostTwist, twist);
    leastTwist = std::fmin(leastTwist, twist);
    worstGap = std::fmax(worstGap, Gap(j));
  }
  // Both limits are reached and held (within a step's travel).
  EXPECT_GT(widestSwing, 0.45f);
  EXPECT_LT(widestSwing, 0.5f + 0.06f);
  EXPECT_LT(leastTwist, -0.25f);
  EXPECT_GT(leastTwist, -0.3f - 0.08f);
  EXPECT_LT(mostTwist, 0.3f + 0.08f);
  EXPECT_LT(worstGap, 0.03f);
  EXPECT_TRUE(test::Finite(r.mAngularVelocity));
  // Resting at the cone's rim: hanging the way gravity pulls, 0.5 below X.
  float swing, twist;
  SwingAndTwist(j, swing, twist);
  EXPECT_NEAR(swing, 0.5f, 0.03f);
  EXPECT_LT(r.mPosition.z, 5.0f - 0.4f);
}

TEST_F(PhyJoint, ATwistMotorInsideItsLimitsDrivesTheSpinAboutX2) {
  phyRigid body = Ball(0, 0, 5);
  phyJoint joint = mCRS.CreateWorldJoint(PosLocked, SwingCone_TwistLimited, At(0, 0, 5), body);
  auto& j = static_cast<TBallConeTwist&>(*joint.GetJoint());
  j.SetRotLimits(0x10000, -2.0f, 2.0f);
  j.SetFeatureFlags(63 | (1u << 21));
  j.mTargetVelRot = V3(1, 0, 0);
  j.Prepare();
  EXPECT_TRUE(j.mRot.mTwist.mActive);
  EXPECT_EQ(j.mRot.mTwist.mError, 0.0f);
  EXPECT_EQ(j.mRot.mTwist.mLower, -1000.0f);
  EXPECT_EQ(j.mRot.mTwist.mUpper, 1000.0f);
  Step(30);
  EXPECT_NEAR(Dot(body.GetBody()->mAngularVelocity, j.mRot.mSwing.mAxes2[0]), 1.0f, 0.05f);
}

}  // namespace
}  // namespace qoz::phy
