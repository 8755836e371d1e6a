// Constrained rigid systems: sub-steps, bodies and their handles, the collision pass's reports and
// contacts, and the solver bringing bodies to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "MeshDoc.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CShapeManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/TShapeTriMesh.h"
#include "phy/phyAPI.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"
#include "support/AssertCapture.h"
#include "support/PhyUniverseTest.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

TPose At(float x, float y, float z) { return TPose(V3(x, y, z), TQuat::Identity()); }
const TPose kNoPlacement = At(0, 0, 0);

struct TSeen {
  s32 state;
  float time;
};

class PhyCRS : public test::PhyUniverseTest {
 protected:
  void TearDown() override {
    mCRS = phyCRS();
    PhyUniverseTest::TearDown();
  }
  // A ground mesh of the universe from a mesh document; the resource outlives the module.
  CGeom* Ground(const meshtest::TMeshDoc& doc) {
    mFiles.push_back(std::make_unique<meshtest::TLoaded>(
        restest::Dict({restest::Id("phyMesh_Descriptor"), doc.Build()})));
    TShape_Descriptor* record = GetShapeManagerObject()->LoadMeshDescriptor(mFiles.back()->Root(), 0, 0);
    return record ? U().CreateGroundMesh(record) : nullptr;
  }
  CConstrainedRigidSystem& Make(float fixedDt, s32 maxBodies = 16) {
    TCRSSettings s;
    s.mFixedDt = fixedDt;
    s.mMaxBodies = maxBodies;
    mCRS = mUniverse.CreateCRS(s);
    EXPECT_TRUE(mCRS.IsValid());
    return *mCRS.GetSystem();
  }
  void Run(float seconds, float frame = 1.0f / 60.0f) {
    for (float t = 0; t < seconds; t += frame) mUniverse.Update(frame, phyReportCollector());
  }
  static u32 Record(void* object, const phyIntersectionReport& report, TResponseRecord&) {
    auto* self = static_cast<PhyCRS*>(object);
    self->mSeen.push_back({report.mState, report.mTime});
    return self->mFlags;
  }
  void Listen(CConstrainedRigidSystem& s) { s.SetResponseCallback(&Record, this); }

  std::vector<std::unique_ptr<meshtest::TLoaded>> mFiles;
  phyCRS mCRS;
  std::vector<TSeen> mSeen;
  u32 mFlags = 0;
};

TEST_F(PhyCRS, SubStepsFollowTheRemainderRule) {
  CConstrainedRigidSystem& s = Make(0.25f);
  struct {
    float dt;
    float done;
    float remainder;
  } const cases[] = {{0.625f, 0.5f, 0.125f}, {0.625f, 0.5f, 0.25f}, {0.625f, 0.75f, 0.125f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(mCRS.Update(c.dt, phyReportCollector()), c.done);
    EXPECT_FLOAT_EQ(s.GetRemainder(), c.remainder);
  }
  CConstrainedRigidSystem& t = Make(0.25f);
  EXPECT_FLOAT_EQ(mCRS.Update(0.25f, phyReportCollector()), 0.0f);
  EXPECT_FLOAT_EQ(t.GetRemainder(), 0.25f);
  EXPECT_FLOAT_EQ(mCRS.Update(0.001f, phyReportCollector()), 0.25f);
  CConstrainedRigidSystem& h = Make(0.25f);
  EXPECT_FLOAT_EQ(mCRS.Update(100.0f, phyReportCollector()), 399 * 0.25f);
  EXPECT_FLOAT_EQ(h.GetRemainder(), 0.25f);
  // A time that is no number steps nothing and leaves the remainder as it was.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f})
    EXPECT_EQ(mCRS.Update(bad, phyReportCollector()), 0.0f);
  EXPECT_FLOAT_EQ(h.GetRemainder(), 0.25f);
  mCRS.SetActive(false);
  EXPECT_EQ(mCRS.Update(1.0f, phyReportCollector()), 0.0f);

  // Sub-steps are counted whole, not by a float sum of inexact step lengths: ten minutes at 1/60
  // run 35,999 of them; an update past 2^20 sub-steps is refused instead of running without end.
  CConstrainedRigidSystem& m = Make(1.0f / 60.0f);
  const float done = mCRS.Update(600.0f, phyReportCollector());
  EXPECT_NEAR(done / (1.0f / 60.0f), 35999.0f, 0.01f);
  EXPECT_NEAR(done + m.GetRemainder(), 600.0f, 1e-3f);
  test::AssertCapture reports;
  EXPECT_EQ(mCRS.Update(1e6f, phyReportCollector()), 0.0f);
  EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST_F(PhyCRS, SystemsWithoutAStepLengthAreRefused) {
  for (float dt : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    TCRSSettings s;
    s.mFixedDt = dt;
    EXPECT_FALSE(mUniverse.CreateCRS(s).IsValid()) << dt;
  }
  TCRSSettings s;
  s.mBroadPhaseType = 4;
  EXPECT_FALSE(mUniverse.CreateCRS(s).IsValid());
  EXPECT_EQ(U().GetFirstCRS(), nullptr);
}

TEST_F(PhyCRS, AStaleHandleDoesNotReachTheBodyThatReusedItsSlot) {
  Make(0.25f);
  phyRigid first = mCRS.CreateBoxRigid(V3(1, 1, 1), At(0, 0, 0), kNoPlacement);
  ASSERT_TRUE(first.IsValid());
  CRigid* slot = first.GetBody();
  phyRigid copy = first;
  ASSERT_TRUE(copy.Destroy());
  // The pool hands the freed slot out again once the free ring comes round to it.
  phyRigid second;
  for (int i = 0; i < 100 && second.GetBody() != slot; ++i)
    second = mCRS.CreateSphereRigid(0.5f, At(5.0f * i, 0, 0), kNoPlacement);
  ASSERT_EQ(second.GetBody(), slot);
  EXPECT_FALSE(first.IsValid());
  EXPECT_FALSE(first.SetMass(7.0f, false));
  EXPECT_FALSE(first.Destroy());
  ASSERT_TRUE(second.IsValid());
  EXPECT_FLOAT_EQ(second.GetBody()->mMass, 1.0f);
  // A system destroyed leaves its handles empty.
  phyCRS other = mCRS;
  EXPECT_FALSE(mCRS.Destroy());
  EXPECT_FALSE(second.IsValid());
  EXPECT_FALSE(other.IsValid());
}

TEST_F(PhyCRS, TouchingPairReportsBeginPersistAndEnd) {
  U().SetGravity(V3());
  CConstrainedRigidSystem& s = Make(0.25f);
  Listen(s);
  // Overlapping by less than the slop: touching, but nothing pushes them apart.
  phyRigid a = mCRS.CreateSphereRigid(1.0f, At(0, 0, 0), kNoPlacement);
  phyRigid b = mCRS.CreateSphereRigid(1.0f, At(1.999f, 0, 0), kNoPlacement);
  for (int i = 0; i < 3; ++i) s.Update(0.26f - (i ? 0.01f : 0.0f), phyReportCollector());
  EXPECT_EQ(s.GetContactCount(), 1u);
  b.SetTransform(At(5, 0, 0));
  s.Update(0.25f, phyReportCollector());
  ASSERT_EQ(mSeen.size(), 4u);
  const TSeen expected[] = {{1, 0.0f}, {2, 0.0f}, {2, 0.25f}, {3, 0.5f}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(mSeen[i].state, expected[i].state) << i;
    EXPECT_FLOAT_EQ(mSeen[i].time, expected[i].time) << i;
  }
  EXPECT_EQ(s.GetContactCount(), 0u);
}

TEST_F(PhyCRS, NoContactFlagKeepsReportsComing) {
  U().SetGravity(V3());
  CConstrainedRigidSystem& s = Make(0.25f);
  Listen(s);
  mFlags = kResponseNoContact;
  mCRS.CreateSphereRigid(1.0f, At(0, 0, 0), kNoPlacement);
  mCRS.CreateSphereRigid(1.0f, At(1.5f, 0, 0), kNoPlacement);
  s.Update(0.8f, phyReportCollector());
  ASSERT_EQ(mSeen.size(), 3u);
  for (const TSeen& seen : mSeen) EXPECT_EQ(seen.state, 1);
  EXPECT_EQ(s.GetContactCount(), 0u);
}

TEST_F(PhyCRS, KinematicBodyOnADynamicOneMakesABodyGeometryContact) {
  U().SetGravity(V3());
  CConstrainedRigidSystem& s = Make(0.25f);
  phyRigid below = mCRS.CreateBoxRigid(V3(1, 1, 1), At(0, 0, 0), kNoPlacement);
  phyRigid above = mCRS.CreateBoxRigid(V3(1, 1, 1), At(0, 0, 1.999f), kNoPlacement);
  above.GetBody()->SetKinematic(true);
  s.Update(0.3f, phyReportCollector());
  ASSERT_EQ(s.GetContactCount(), 1u);
  const CContact* c = s.GetContacts().GetFirst();
  EXPECT_EQ(c->mKind, kContactBodyGeom);
  EXPECT_EQ(c->mBody1, below.GetBody());
  EXPECT_EQ(c->mObject2, above.GetBody()->mGeom);
  // The normal points from the kinematic box to the dynamic one, and the first points lie on the
  // dynamic box's top face.
  EXPECT_NEAR(c->mNormal.z, -1.0f, 1e-4f);
  ASSERT_GT(c->mCount, 0u);
  for (u32 i = 0; i < c->mCount; ++i) EXPECT_NEAR(c->mPoints[i].mWorld1.z, 1.0f, 0.01f) << i;
  // Two kinematic bodies are reported but never get a contact.
  Listen(s);
  below.GetBody()->SetKinematic(true);
  EXPECT_EQ(s.GetContactCount(), 0u);
  s.Update(0.25f, phyReportCollector());
  EXPECT_EQ(s.GetContactCount(), 0u);
  EXPECT_EQ(mSeen.size(), 1u);
}

TEST_F(PhyCRS, ABoxSettlesOnAPlaneWithinTheSlopAndSleeps) {
  U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  phyRigid box = mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 1.5f), kNoPlacement);
  Run(4.0f);
  const CRigid* b = box.GetBody();
  EXPECT_NEAR(b->mPosition.z, 0.5f, 0.01f);
  EXPECT_NEAR(b->mPosition.x, 0.0f, 0.01f);
  EXPECT_TRUE(b->mFrozen);
  EXPECT_EQ(s.GetContactCount(), 1u);
}

TEST_F(PhyCRS, AStackSettlesAndSleeps) {
  U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
  // Four boxes as made (unit inertia), and ten given the inertia of their shape: a box's own
  // inertia a quarter of the physical one lets a tall stack drift and never sleep.
  for (const int count : {4, 10}) {
    SCOPED_TRACE(count);
    CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
    std::vector<phyRigid> boxes;
    for (int i = 0; i < count; ++i) {
      boxes.push_back(mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 0.52f + 1.05f * i), kNoPlacement));
      if (count > 4) {
        ASSERT_TRUE(boxes.back().SetMass(1.0f, true));
      }
    }
    Run(8.0f);
    for (int i = 0; i < count; ++i) {
      const CRigid* b = boxes[i].GetBody();
      // Each contact keeps its slop: the tall stack's top sits a little lower.
      EXPECT_NEAR(b->mPosition.z, 0.5f + i, count > 4 ? 0.05f : 0.03f) << i;
      EXPECT_NEAR(b->mPosition.x, 0.0f, count > 4 ? 0.1f : 0.03f) << i;
      EXPECT_TRUE(b->mFrozen) << i;
    }
    EXPECT_EQ(s.GetContactCount(), u32(count));
    boxes.clear();
    mCRS.Destroy();
  }
}

// Resizing a sleeping body's shape re-derives the body around it and wakes it: the grown body rises
// out of the floor it now overlaps, and turns with the inertia of its new size.
TEST_F(PhyCRS, AResizedShapeWakesAndReDerivesItsBody) {
  U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
  struct TCase {
    const char* name;
    bool sphere;
    float inertia;  // about x, for mass 1 at the new size
  };
  const TCase cases[] = {{"sphere radius 0.5 to 1", true, 0.4f}, {"box half size 0.5 to 1", false, 8.0f / 12.0f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make(1.0f / 60.0f);
    phyRigid body = c.sphere ? mCRS.CreateSphereRigid(0.5f, At(0, 0, 0.5f), kNoPlacement)
                             : mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f), kNoPlacement);
    ASSERT_TRUE(body.SetMass(1.0f, true));
    Run(3.0f);
    CRigid* b = body.GetBody();
    ASSERT_TRUE(b->mFrozen);
    if (c.sphere) b->mGeom->SetRadius(1.0f);
    else b->mGeom->SetHalfSizes(V3(1, 1, 1));
    EXPECT_FALSE(b->mFrozen);
    EXPECT_NEAR(b->mLocalInertia(0, 0), c.inertia, 1e-5f);
    Run(2.0f);
    // Woken, it is pushed out of the floor whole: the projection moves it without velocity, which
    // must not put it back to sleep half way (a sphere's one point rises 0.04 a sub-step, too slow
    // for the short calm a woken body is given). Once it rests it sleeps again.
    EXPECT_NEAR(b->mPosition.z, 1.0f, 0.01f);
    EXPECT_TRUE(b->mFrozen);
    body = phyRigid();
    mCRS.Destroy();
  }
}

TEST_F(PhyCRS, DestroyingABodyDropsItsContactsWithoutEndReports) {
  U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  phyRigid box = mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f), kNoPlacement);
  mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 1.5f), kNoPlacement);
  Run(0.1f);
  ASSERT_EQ(s.GetContactCount(), 2u);
  Listen(s);
  ASSERT_TRUE(box.Destroy());
  EXPECT_EQ(s.GetContactCount(), 0u);
  EXPECT_TRUE(mSeen.empty());
  Run(0.5f);
  for (const TSeen& seen : mSeen) EXPECT_NE(seen.state, 3);
}

// A response callback may destroy a body of the pair, the geometry it touches or the whole system:
// the pass finishes on what it walks, and the removal takes effect when the step ends.
TEST_F(PhyCRS, RemovalsFromAResponseCallbackWaitForTheStepsEnd) {
  enum EAction { kLowerBody, kUpperBody, kGround, kSystem, kOtherBody, kOtherSystem };
  struct TCase {
    const char* name;
    EAction action;
    u32 bodiesLeft;
    bool groundLeft;
  };
  const TCase cases[] = {{"a body of a body pair and a geometry pair", kLowerBody, 1, true},
                         {"a body of a body pair", kUpperBody, 1, true},
                         {"the geometry", kGround, 2, false},
                         {"the whole system", kSystem, 0, true},
                         // Another system's body is this one's external geometry.
                         {"a body of another system", kOtherBody, 2, true},
                         {"another system", kOtherSystem, 2, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CGeom* ground = U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
    ASSERT_NE(ground, nullptr);
    TCRSSettings otherSettings;
    otherSettings.mFixedDt = 1.0f / 60.0f;
    phyCRS other = mUniverse.CreateCRS(otherSettings);
    phyRigid otherBody = other.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0.99f, 0, 0.49f), kNoPlacement);
    CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
    struct TState {
      EAction action;
      phyRigid lower, upper;
      CGeom* ground;
      phyCRS* system;
      CUniverse* universe;
      phyRigid otherBody;
      phyCRS other;
      int calls = 0;
    } state{c.action, mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 0.49f), kNoPlacement),
            mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 1.48f), kNoPlacement), ground, &mCRS, &U(), otherBody, other};
    s.SetResponseCallback(
        [](void* object, const phyIntersectionReport&, TResponseRecord&) -> u32 {
          auto* st = static_cast<TState*>(object);
          if (st->calls++) return 0;
          switch (st->action) {
            case kLowerBody: EXPECT_TRUE(st->lower.Destroy()); break;
            case kUpperBody: EXPECT_TRUE(st->upper.Destroy()); break;
            case kGround: st->universe->DestroyGeom(st->ground); break;
            case kSystem: (void)st->system->Destroy(); break;
            case kOtherBody: EXPECT_TRUE(st->otherBody.Destroy()); break;
            case kOtherSystem:
              st->otherBody = phyRigid();
              (void)st->other.Destroy();
              break;
          }
          return 0;
        },
        &state);
    mUniverse.Update(1.0f / 20.0f, phyReportCollector());
    EXPECT_GT(state.calls, 0);
    if (c.action == kSystem) {
      EXPECT_EQ(state.lower.GetBody(), nullptr);
      EXPECT_EQ(U().GetSystems(CUniverse::kEnabledCRS).size(), 1u) << "the other system stays";
    } else {
      EXPECT_EQ(s.GetBodyCount(), c.bodiesLeft);
      Run(0.2f);
      s.SetResponseCallback(nullptr, nullptr);
      mCRS.Destroy();
    }
    EXPECT_EQ(U().First(CUniverse::kStatic) == ground, c.groundLeft);
    if (c.groundLeft) U().DestroyGeom(ground);
    EXPECT_EQ(other.GetSystem() != nullptr, c.action != kOtherSystem);
    EXPECT_EQ(state.otherBody.GetBody() != nullptr, c.action != kOtherBody && c.action != kOtherSystem);
    state = TState{};
    otherBody = phyRigid();
    other.Destroy();
    mCRS = phyCRS();
  }
}

TEST_F(PhyCRS, BodiesDroppedIntoAClosedBoxGainNoEnergy) {
  // Floor, four walls and a lid: static boxes of the universe.
  const TPose none = At(0, 0, 0);
  U().CreateBox(V3(4, 4, 0.5f), At(0, 0, 6.0f), none, kGeomStatic);
  U().CreateBox(V3(3, 3, 0.5f), At(0, 0, -0.5f), none, kGeomStatic);
  U().CreateBox(V3(0.5f, 3, 3), At(3.5f, 0, 2.5f), none, kGeomStatic);
  U().CreateBox(V3(0.5f, 3, 3), At(-3.5f, 0, 2.5f), none, kGeomStatic);
  U().CreateBox(V3(3, 0.5f, 3), At(0, 3.5f, 2.5f), none, kGeomStatic);
  U().CreateBox(V3(3, 0.5f, 3), At(0, -3.5f, 2.5f), none, kGeomStatic);
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  std::vector<phyRigid> bodies;
  for (int i = 0; i < 8; ++i) {
    const float x = -1.5f + 1.0f * (i % 4), z = 2.0f + 1.3f * (i / 4);
    bodies.push_back(i % 2 ? mCRS.CreateSphereRigid(0.4f, At(x, 0.3f * (i % 3), z), kNoPlacement)
                           : mCRS.CreateBoxRigid(V3(0.4f, 0.4f, 0.4f), At(x, -0.3f, z), kNoPlacement));
  }
  auto energy = [&] {
    float e = 0.0f;
    for (const phyRigid& h : bodies) {
      const CRigid* b = h.GetBody();
      e += 0.5f * b->mMass * LengthSq(b->mLinearVelocity) + b->GetPotentialEnergy();
    }
    return e;
  };
  const float start = energy();
  float highest = start;
  for (int frame = 0; frame < 600; ++frame) {
    mUniverse.Update(1.0f / 60.0f, phyReportCollector());
    highest = std::fmax(highest, energy());
  }
  EXPECT_LE(highest, start + 0.02f * std::fabs(start) + 0.5f);
  for (const phyRigid& h : bodies) {
    const V3 p = h.GetBody()->mPosition;
    EXPECT_TRUE(std::fabs(p.x) < 3.0f && std::fabs(p.y) < 3.0f && p.z > 0.0f && p.z < 3.0f) << p.x << " " << p.y << " " << p.z;
  }
  EXPECT_GT(s.GetContactCount(), 0u);
}

TEST_F(PhyCRS, DisablingEndsThePairsWithGeometriesOnly) {
  U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f), kNoPlacement);
  mCRS.CreateBoxRigid(V3(0.5f, 0.5f, 0.5f), At(0, 0, 1.5f), kNoPlacement);
  Run(0.1f);
  ASSERT_EQ(s.GetContactCount(), 2u);
  Listen(s);
  mCRS.SetEnabled(false);
  ASSERT_EQ(mSeen.size(), 1u);
  EXPECT_EQ(mSeen[0].state, 3);
  EXPECT_EQ(s.GetContactCount(), 1u);
  EXPECT_EQ(U().GetFirstCRS(), nullptr);
  mCRS.SetEnabled(true);
  EXPECT_EQ(U().GetFirstCRS(), &s);
  Run(0.1f);
  EXPECT_EQ(s.GetContactCount(), 2u);
}

TEST_F(PhyCRS, ContinuousSubStepsStopAFastSphereAtThePlane) {
  U().CreatePlane(V3(0, 0, 0), V3(0, 0, 1), 1);
  TCRSSettings settings;
  settings.mFixedDt = 1.0f / 60.0f;
  settings.mRequiresCCD = true;
  mCRS = mUniverse.CreateCRS(settings);
  ASSERT_TRUE(mCRS.IsValid());
  phyRigid ball = mCRS.CreateSphereRigid(0.5f, At(0, 0, 3.0f), kNoPlacement);
  ball.SetFlags(kRigidCanFreeze | kRigidRequiresCCD);
  ball.GetBody()->mLinearVelocity = V3(0, 0, -60.0f);
  Run(3.0f);
  const CRigid* b = ball.GetBody();
  EXPECT_TRUE(std::isfinite(b->mPosition.z));
  EXPECT_GT(b->mPosition.z, 0.3f);
  EXPECT_LT(b->mPosition.z, 0.7f);
}

// A ramp falling 0.5 per unit of x from x = -8 (height 4) to x = 0, then flat ground to x = 40; the
// strip is 8 wide. Triangles face up.
meshtest::TMeshDoc RampDoc() {
  meshtest::TMeshDoc d;
  std::vector<float> xs;
  for (int x = -8; x <= 0; ++x) xs.push_back(float(x));
  for (int x = 2; x <= 40; x += 2) xs.push_back(float(x));
  const float ys[] = {-4.0f, 0.0f, 4.0f};
  for (float y : ys)
    for (float x : xs) d.positions.push_back({x, y, x < 0.0f ? -0.5f * x : 0.0f});
  const u16 row = u16(xs.size());
  for (u16 j = 0; j < 2; ++j)
    for (u16 i = 0; i + 1 < row; ++i) {
      const u16 a = u16(j * row + i), b = u16(a + 1), c = u16(a + row + 1), e = u16(a + row);
      d.triangles.push_back({a, b, c});
      d.triangles.push_back({a, c, e});
    }
  return d;
}

float RampHeight(float x) { return x < 0.0f ? -0.5f * x : 0.0f; }

TEST_F(PhyCRS, ASphereRollsDownARampMeshToTheBottom) {
  ASSERT_NE(Ground(RampDoc()), nullptr);
  Make(1.0f / 60.0f);
  // Resting on the slope near its top: the centre lies 0.5 from the surface along its normal.
  const float r = 0.5f, lift = r * std::sqrt(1.25f);
  phyRigid ball = mCRS.CreateSphereRigid(r, At(-7.0f, 0, RampHeight(-7.0f) + lift + 0.01f), kNoPlacement);
  // A solid ball's inertia (2/5 m r^2), so that rolling takes 2/7 of the energy.
  ASSERT_TRUE(ball.SetMass(1.0f, true));
  const CRigid* b = ball.GetBody();
  ASSERT_NEAR(b->mLocalInertia(0, 0), 0.1f, 1e-4f);
  float lowest = 1e9f;
  for (int frame = 0; frame < 180; ++frame) {
    mUniverse.Update(1.0f / 60.0f, phyReportCollector());
    // Never through the surface: a rolling ball keeps its centre a radius above the slope.
    const float x = std::fmin(b->mPosition.x, 0.0f);
    lowest = std::fmin(lowest, b->mPosition.z - (RampHeight(x) + (x < 0.0f ? lift : r)));
  }
  EXPECT_GT(lowest, -0.05f);
  // Down on the flat, still on the strip, moving on along +x.
  EXPECT_GT(b->mPosition.x, 1.0f);
  EXPECT_NEAR(b->mPosition.z, r, 0.03f);
  EXPECT_LT(std::fabs(b->mPosition.y), 0.1f);
  // Rolling, not sliding, the ball keeps 5/7 of the height it lost as motion along x: v^2 = 10/7 g h
  // (h = 3.5 + the small lift), about 7.1; contacts only take from it.
  const float v = b->mLinearVelocity.x;
  EXPECT_GT(v, 5.5f);
  EXPECT_LT(v, 7.5f);
  // Without slip the spin about y matches the speed: w r = v.
  EXPECT_NEAR(b->mAngularVelocity.y * r, v, 0.15f * v);
  EXPECT_FALSE(b->mFrozen);
}

// The triangles of the ramp whose own box overlaps the system's bounds, found the long way.
std::vector<u16> TrianglesNear(CConstrainedRigidSystem& s, const CGeom& ground) {
  const CTriMesh_Descriptor& mesh = *static_cast<const TShapeGroundTriMesh*>(ground.GetShape())->mMesh;
  V3 lo, hi;
  col::GetBox(s.GetVolume(), lo, hi);
  std::vector<u16> near;
  for (u32 t = 0; t < mesh.mNumFaces; ++t) {
    V3 a, b, c;
    mesh.mTree.GetTriangle(t, a, b, c);
    bool apart = false;
    for (u32 k = 0; k < 3; ++k)
      apart = apart || std::fmax(a[k], std::fmax(b[k], c[k])) < lo[k] || std::fmin(a[k], std::fmin(b[k], c[k])) > hi[k];
    if (!apart) near.push_back(u16(t));
  }
  return near;
}

TEST_F(PhyCRS, ALargeGroundMeshIsCutDownToTheTrianglesNearTheBodies) {
  CGeom* ground = Ground(RampDoc());
  ASSERT_NE(ground, nullptr);
  const u32 faces = static_cast<const TShapeGroundTriMesh*>(ground->GetShape())->mMesh->mNumFaces;
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  // The ramp's bounds (48 x 8 x 4) are over a thousand times a lone ball's.
  phyRigid ball = mCRS.CreateSphereRigid(0.5f, At(-4.0f, 0, RampHeight(-4.0f) + 0.5f * std::sqrt(1.25f)), kNoPlacement);
  Run(0.1f);
  ASSERT_EQ(s.GetTriangleLists().size(), 1u);
  const dtl::vector<u16>& list = *s.GetTriangleLists()[0];
  ASSERT_EQ(s.GetContactCount(), 1u);
  // The pair collides through the list.
  u32 through = 0;
  for (GDynamicIterablePool<CConstrainedRigidSystem::TPairMP, 5>::TWalk w(s.GetPairStates()); w; w.Next())
    through += w.Get()->mTriangles == &list ? 1u : 0u;
  EXPECT_EQ(through, 1u);

  auto check = [&](const char* where) {
    SCOPED_TRACE(where);
    // Exactly the triangles whose own box meets the system's bounds: a few of the mesh's.
    std::vector<u16> held(list.begin(), list.end()), expected = TrianglesNear(s, *ground);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);
    EXPECT_FALSE(held.empty());
    EXPECT_LT(held.size(), faces / 4);
    // The same contacts as the whole mesh's tree gives.
    CGeom* g = ball.GetBody()->mGeom;
    CConstrainedRigidSystem::TPairMP cut{}, whole{};
    cut.mTriangles = s.GetTriangleLists()[0];
    whole.mRoutine = GenPairEntry(g->GetShape()->GetKind(), ground->GetShape()->GetKind())->mContact;
    col::TContactManifold a{}, b{};
    ASSERT_TRUE(s.CollideDiscrete(g, 0.0f, ground, 0.0f, cut, a));
    ASSERT_TRUE(s.CollideDiscrete(g, 0.0f, ground, 0.0f, whole, b));
    ASSERT_EQ(a.mCount, b.mCount);
    EXPECT_NEAR(a.mDepth, b.mDepth, 1e-6f);
    for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(a.mNormal[k], b.mNormal[k], 1e-6f);
    for (u32 i = 0; i < a.mCount; ++i) {
      bool found = false;
      for (u32 j = 0; j < b.mCount && !found; ++j)
        found = LengthSq(a.mPoints[i].mPointA - b.mPoints[j].mPointA) < 1e-10f &&
                LengthSq(a.mPoints[i].mPointB - b.mPoints[j].mPointB) < 1e-10f;
      EXPECT_TRUE(found) << i;
    }
  };
  check("on the slope");
  // Moved onto the flat part, the list follows the ball at the next universe step.
  ball.SetTransform(At(20.0f, 1.0f, 0.49f));
  mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  check("on the flat");
  EXPECT_EQ(s.GetContactCount(), 1u);
  // Lifted clear of the flat but still inside the mesh's bounds: the list empties, nothing touches.
  ball.SetTransform(At(20.0f, 1.0f, 3.0f));
  mUniverse.Update(1.0f / 60.0f, phyReportCollector());
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(s.GetContactCount(), 0u);
  CConstrainedRigidSystem::TPairMP cut{};
  cut.mTriangles = s.GetTriangleLists()[0];
  col::TContactManifold none{};
  EXPECT_FALSE(s.CollideDiscrete(ball.GetBody()->mGeom, 0.0f, ground, 0.0f, cut, none));
  // Disabled, the system drops its records and their lists.
  mCRS.SetEnabled(false);
  EXPECT_TRUE(s.GetTriangleLists().empty());
  EXPECT_EQ(s.GetContactCount(), 0u);
}

TEST_F(PhyCRS, AGroundMeshNotFarLargerThanTheBodiesIsCollidedWhole) {
  ASSERT_NE(Ground(RampDoc()), nullptr);
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  // Two balls far apart: the system's bounds (about 35 x 1 x 3) leave the ramp under the factor.
  mCRS.CreateSphereRigid(0.5f, At(-4.0f, 0, RampHeight(-4.0f) + 0.5f * std::sqrt(1.25f)), kNoPlacement);
  mCRS.CreateSphereRigid(0.5f, At(30.0f, 0, 0.49f), kNoPlacement);
  Run(0.1f);
  EXPECT_TRUE(s.GetTriangleLists().empty());
  EXPECT_EQ(s.GetContactCount(), 2u);
  for (GDynamicIterablePool<CConstrainedRigidSystem::TPairMP, 5>::TWalk w(s.GetPairStates()); w; w.Next())
    EXPECT_EQ(w.Get()->mTriangles, nullptr);
}

// The impact clamp of the continuous sub-step, on a contact made by hand between bodies of a system
// (kind 1) or a body and a static box of the universe (kind 2); the normal points up, towards body 1.
class PhyImpactClamp : public PhyCRS {
 protected:
  void SetUp() override {
    PhyCRS::SetUp();
    U().SetGravity(V3());
    Make(0.25f);
    mBox = U().CreateBox(V3(5, 5, 0.5f), At(0, 0, -0.5f), kNoPlacement, kGeomStatic);
    ASSERT_NE(mBox, nullptr);
  }
  CRigid* Sphere(float z, float vz) {
    CRigid* b = mCRS.CreateSphereRigid(0.5f, At(0, 0, z), kNoPlacement).GetBody();
    b->mLinearVelocity = V3(0, 0, vz);
    b->mAngularVelocity = V3(1, 2, 0);
    b->mImpactTime = b->mFallbackImpactTime = 0.25f;
    return b;
  }
  void Touch(CRigid* b1, void* object2, s32 kind) {
    mContact.mSettings = &mSettings;
    mContact.mKind = kind;
    mContact.mBody1 = b1;
    mContact.mObject2 = object2;
    col::TContactManifold m{};
    m.mNormal = V3(0, 0, 1);
    m.mCount = 1;
    m.mPoints[0].mPointA = b1->mPosition - V3(0, 0, 0.5f);
    m.mPoints[0].mPointB = b1->mPosition - V3(0, 0, 0.5f);
    mContact.SetFromManifold(m);
  }
  TContactSettings mSettings;
  CContact mContact;
  CGeom* mBox = nullptr;
};

TEST_F(PhyImpactClamp, TwoBodiesCloserThanTheThresholdLoseNinetyPercentOfTheirApproach) {
  // Body 1 at height z1 over body 2 (at 0, resting), both of inner radius 0.5: time to go
  // (0.8 - z1) / vz1, a negative one counted as 0, clamped under 0.005.
  struct {
    float z1, vz1;
  } const cases[] = {
      {2.0f, -10.0f},    // 0.12: only the fallback time
      {0.851f, -10.0f},  // 0.0051: just over the threshold
      {0.849f, -10.0f},  // 0.0049: just under
      {0.81f, -10.0f},   // 0.001
      {0.5f, -10.0f},    // the inner spheres already overlap
      {2.0f, 10.0f},     // separating: untouched
  };
  for (const auto& c : cases) {
    mCRS.GetSystem()->Clear();
    CRigid* b1 = Sphere(c.z1, c.vz1);
    CRigid* b2 = Sphere(0.0f, 0.0f);
    Touch(b1, b2, kContactTwoBodies);
    mContact.ClampToImpact(0.25f, 0.05f, V3(), V3());
    EXPECT_FLOAT_EQ(b1->mImpactTime, 0.05f) << c.z1;
    EXPECT_FLOAT_EQ(b2->mImpactTime, 0.05f) << c.z1;
    const float tau = (0.8f - c.z1) / c.vz1;
    const bool clamped = c.vz1 < 0.0f && tau < 0.005f;
    if (clamped) {
      // Each side takes 0.45 of the approach speed: 0.9 of it is gone, the momentum is kept.
      EXPECT_NEAR(b1->mLinearVelocity.z, -5.5f, 1e-4f) << c.z1;
      EXPECT_NEAR(b2->mLinearVelocity.z, -4.5f, 1e-4f) << c.z1;
      for (const CRigid* b : {b1, b2}) {
        EXPECT_NEAR(b->mAngularVelocity.x, 0.9f, 1e-5f) << c.z1;
        EXPECT_NEAR(b->mAngularVelocity.y, 1.8f, 1e-5f) << c.z1;
        EXPECT_FLOAT_EQ(b->mFallbackImpactTime, 0.25f) << c.z1;
      }
    } else {
      EXPECT_FLOAT_EQ(b1->mLinearVelocity.z, c.vz1) << c.z1;
      EXPECT_FLOAT_EQ(b2->mLinearVelocity.z, 0.0f) << c.z1;
      EXPECT_FLOAT_EQ(b1->mAngularVelocity.y, 2.0f) << c.z1;
      const float fallback = c.vz1 < 0.0f ? tau : 0.25f;
      EXPECT_NEAR(b1->mFallbackImpactTime, fallback, 1e-5f) << c.z1;
      EXPECT_NEAR(b2->mFallbackImpactTime, fallback, 1e-5f) << c.z1;
    }
  }
  // A later impact time does not raise what an earlier contact set.
  mCRS.GetSystem()->Clear();
  CRigid* b1 = Sphere(2.0f, 10.0f);
  b1->mImpactTime = 0.01f;
  Touch(b1, Sphere(0.0f, 0.0f), kContactTwoBodies);
  mContact.ClampToImpact(0.25f, 0.2f, V3(), V3());
  EXPECT_FLOAT_EQ(b1->mImpactTime, 0.01f);
}

TEST_F(PhyImpactClamp, ABodyOnAGeometryLosesNinetyPercentOnlyWhenImpactIsImminent) {
  struct {
    float vz;       // the body's speed along the normal (the box rests)
    float atImpact; // height of the body's geometry at the time of impact; the body is at 1
    float tau;      // ((atImpact - 1) - 0.1) / vz, negative counted as 0
  } const cases[] = {
      {-10.0f, 0.5f, 0.06f},     // half a unit to go: fallback time only
      {-10.0f, 1.0f, 0.01f},     // already there, but the margin alone takes 0.01 at this speed
      {-40.0f, 1.0f, 0.0025f},   // fast enough: clamped
      {-40.0f, 1.2f, 0.0f},      // impact behind the body: negative, counts as 0
      {5.0f, 0.5f, 0.25f},       // separating: untouched
  };
  for (const auto& c : cases) {
    mCRS.GetSystem()->Clear();
    CRigid* b = Sphere(1.0f, c.vz);
    Touch(b, mBox, kContactBodyGeom);
    mContact.ClampToImpact(0.25f, 0.1f, V3(0, 0, c.atImpact), V3());
    EXPECT_FLOAT_EQ(b->mImpactTime, 0.1f) << c.vz << " " << c.atImpact;
    if (c.vz < 0.0f && c.tau < 0.005f) {
      EXPECT_NEAR(b->mLinearVelocity.z, 0.1f * c.vz, 1e-4f) << c.vz << " " << c.atImpact;
      EXPECT_NEAR(b->mAngularVelocity.y, 1.8f, 1e-5f);
      EXPECT_FLOAT_EQ(b->mFallbackImpactTime, 0.25f);
    } else {
      EXPECT_FLOAT_EQ(b->mLinearVelocity.z, c.vz);
      EXPECT_FLOAT_EQ(b->mAngularVelocity.y, 2.0f);
      EXPECT_NEAR(b->mFallbackImpactTime, c.tau, 1e-5f) << c.vz << " " << c.atImpact;
    }
  }
}

TEST_F(PhyCRS, TheLayerListCoversTheHighestLayerAfterBodiesWent) {
  U().SetGravity(V3());
  // One body expected: the layer list starts with two records.
  CConstrainedRigidSystem& s = Make(0.25f, 1);
  std::vector<phyRigid> bodies;
  for (int i = 0; i < 8; ++i) bodies.push_back(mCRS.CreateSphereRigid(1.0f, At(10.0f * i, 0, 0), kNoPlacement));
  EXPECT_EQ(s.GetLayerCount(), 9u);
  // The last two touch; the six before them go, and the layer count falls below their layers.
  bodies[6].SetTransform(At(100, 0, 0));
  bodies[7].SetTransform(At(101.999f, 0, 0));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(bodies[i].Destroy());
  EXPECT_EQ(s.GetLayerCount(), 3u);
  s.Update(0.3f, phyReportCollector());
  ASSERT_EQ(s.GetConstraintCount(), 1u);
  const IConstraint* c = s.GetConstraintList()[0];
  EXPECT_EQ(c->mGraphLayer, 7u);
  EXPECT_GT(s.GetLayerRecordCount(), c->mGraphLayer);
}

TEST_F(PhyCRS, AFullBodyPoolRefusesInsteadOfWritingPastIt) {
  CConstrainedRigidSystem& s = Make(0.25f);
  for (u32 i = 0; i < 0xFFFFu; ++i) ASSERT_NE(s.CreateRigid(), nullptr) << i;
  {
    test::AssertCapture asserts;
    EXPECT_EQ(s.CreateRigid(), nullptr);
    EXPECT_EQ(mCRS.CreateBoxRigid(V3(1, 1, 1), At(0, 0, 0), kNoPlacement).IsValid(), false);
  }
  EXPECT_EQ(s.GetBodyCount(), 0xFFFFu);
  // The legitimate large system still steps.
  EXPECT_FLOAT_EQ(s.Update(0.3f, phyReportCollector()), 0.25f);
}

TEST(PhyContact, AZeroNormalGivesNoImpulseRatherThanInfinity) {
  CRigid a, b;
  a.mPosition = V3(0, 0, 0);
  b.mPosition = V3(0, 0, 2);
  a.mLinearVelocity = V3(0, 0, 1);
  TContactSettings settings;
  CContact c;
  c.mSettings = &settings;
  c.mKind = kContactTwoBodies;
  c.mBody1 = &a;
  c.mObject2 = &b;
  c.mStaticFriction = 1.0f;
  c.mDynamicFriction = 0.75f;
  col::TContactManifold m{};
  m.mCount = 1;
  m.mPoints[0].mPointA = V3(0, 0, 1);
  m.mPoints[0].mPointB = V3(0, 0, 1);
  m.mDepth = 0.01f;
  c.SetFromManifold(m);
  c.Prepare();
  EXPECT_EQ(c.mPoints[0].mNormalMass, 0.0f);
  (void)c.SolveVelocity();
  for (const CRigid* body : {&a, &b}) {
    EXPECT_TRUE(std::isfinite(body->mLinearVelocity.x) && std::isfinite(body->mLinearVelocity.y) &&
                std::isfinite(body->mLinearVelocity.z));
    EXPECT_TRUE(std::isfinite(body->mAngularVelocity.x) && std::isfinite(body->mAngularVelocity.z));
  }
  EXPECT_EQ(a.mLinearVelocity, V3(0, 0, 1));
}


// The projection's energy limit: a body the applied correction lowered by h gives up m·9.8·h of
// kinetic energy while it has more; one it lifted, or one with less, keeps its velocity.
TEST_F(PhyCRS, TheEnergyLimitTakesWhatTheCorrectionLoweredFromTheKineticEnergy) {
  struct TCase {
    float mass;
    float lift;
    bool limit;
    float kineticAfter;  // < 0: the velocity is kept as it was
  };
  const TCase cases[] = {
      {1.0f, 0.1f, true, -1.0f},                      // lifted
      {1.0f, -0.1f, true, 4.5f - 0.98f},              // lowered, ½mv² = 4.5 > 0.98
      {2.0f, -0.1f, true, 9.0f - 1.96f},              // twice the mass, twice both energies
      {1.0f, -0.5f, true, -1.0f},                     // 4.9 to give, only 4.5 there: kept
      {1.0f, -0.1f, false, -1.0f},                    // the limit off
  };
  U().SetGravity(V3());
  CConstrainedRigidSystem& s = Make(1.0f / 60.0f);
  for (const TCase& c : cases) {
    s.GetContactSettings().mEnergyLimit = c.limit;
    CRigid* b = mCRS.CreateSphereRigid(0.5f, At(0, 0, 5), kNoPlacement).GetBody();
    ASSERT_TRUE(b->SetMass(c.mass, false));
    const V3 v(3.0f, 0.0f, 0.0f);
    b->mLinearVelocity = v;
    b->mPositionCorrection = V3(0, 0, c.lift);
    s.ProjectPositions();
    EXPECT_FLOAT_EQ(b->mPosition.z, 5.0f + c.lift);
    EXPECT_EQ(b->mPositionCorrection, V3());
    EXPECT_EQ(b->mLinearVelocity.y, 0.0f);
    EXPECT_EQ(b->mLinearVelocity.z, 0.0f);
    if (c.kineticAfter < 0.0f) {
      EXPECT_EQ(b->mLinearVelocity, v) << c.mass << " " << c.lift << " " << c.limit;
    } else {
      EXPECT_NEAR(0.5f * c.mass * LengthSq(b->mLinearVelocity), c.kineticAfter, 1e-3f) << c.mass << " " << c.lift;
      EXPECT_GT(b->mLinearVelocity.x, 0.0f);
    }
    ASSERT_TRUE(s.DestroyRigid(b));
  }
}

TEST_F(PhyCRS, WithoutPositionIterationsNoCorrectionIsAppliedNorEnergyTaken) {
  U().SetGravity(V3());
  TCRSSettings settings;
  settings.mFixedDt = 1.0f / 60.0f;
  settings.mPosIter = 0;
  mCRS = mUniverse.CreateCRS(settings);
  ASSERT_TRUE(mCRS.IsValid());
  CRigid* b = mCRS.CreateSphereRigid(0.5f, At(0, 0, 5), kNoPlacement).GetBody();
  b->mLinearVelocity = V3(3, 0, 0);
  b->mPositionCorrection = V3(0, 0, -0.1f);
  mCRS.GetSystem()->ProjectPositions();
  EXPECT_EQ(b->mPosition, V3(0, 0, 5));
  EXPECT_EQ(b->mPositionCorrection, V3(0, 0, -0.1f));
  EXPECT_EQ(b->mLinearVelocity, V3(3, 0, 0));
}

// Contacts on their own: body 1 over an immovable body 2, neither turning, so K is the identity
// and every mass is 1.
class PhyContactSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    for (CRigid* b : {&mA, &mB}) b->mWorldInvInertia = GMat3x3<float>();
    mB.mInvMass = 0.0f;
    mA.mPosition = V3(0, 0, 1);
    mB.mPosition = V3(0, 0, -1);
    mContact.mSettings = &mSettings;
    mContact.mKind = kContactTwoBodies;
    mContact.mBody1 = &mA;
    mContact.mObject2 = &mB;
    mContact.mStaticFriction = 1.0f;
    mContact.mDynamicFriction = 0.75f;
  }
  // count points along x, 0.1 apart, between the two bodies; normal up.
  static col::TContactManifold Manifold(u32 count, float x0 = 0.0f, const V3& normal = V3(0, 0, 1)) {
    col::TContactManifold m{};
    m.mNormal = normal;
    m.mDepth = 0.01f;
    m.mCount = count;
    for (u32 i = 0; i < count; ++i) {
      m.mPoints[i].mPointA = V3(x0 + 0.1f * float(i), 0, 0);
      m.mPoints[i].mPointB = V3(x0 + 0.1f * float(i), 0, 0);
      m.mPoints[i].mNormal = normal;
      m.mPoints[i].mDepth = 0.01f * float(i + 1);
    }
    return m;
  }
  CRigid mA, mB;
  TContactSettings mSettings;
  CContact mContact;
};

TEST_F(PhyContactSolve, AManifoldOfMoreThanTenPointsKeepsTheFirstTen) {
  const col::TContactManifold m = Manifold(14);
  mContact.SetFromManifold(m);
  ASSERT_EQ(mContact.mCount, 10u);
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(mContact.mPoints[i].mWorld1, m.mPoints[i].mPointA);
    EXPECT_EQ(mContact.mPoints[i].mDepth, m.mPoints[i].mDepth);
    EXPECT_EQ(mContact.mPoints[i].mAge, 0u);
  }
  // A merge appends new points, in the manifold's order, only while fewer than ten are held.
  mContact.SetFromManifold(Manifold(8));
  const col::TContactManifold more = Manifold(13);
  mContact.MatchManifold(more, mSettings.mMargin, mSettings.mNormalTolerance);
  ASSERT_EQ(mContact.mCount, 10u);
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(mContact.mPoints[i].mWorld1, more.mPoints[i].mPointA) << i;
    EXPECT_EQ(mContact.mPoints[i].mAge, i < 8 ? 1u : 0u) << i;
  }
}

TEST_F(PhyContactSolve, MergingTakesTheFirstPointWithinTheMarginNotTheClosest) {
  mContact.SetFromManifold(Manifold(1));
  mContact.mPoints[0].mNormalImpulse = 3.0f;
  mContact.mPoints[0].mTangentImpulse1 = 0.5f;
  // Both within the margin (0.03162) of the held point; the second lies closer.
  col::TContactManifold m = Manifold(2);
  m.mPoints[0].mPointA = m.mPoints[0].mPointB = V3(0.025f, 0, 0);
  m.mPoints[1].mPointA = m.mPoints[1].mPointB = V3(0.001f, 0, 0);
  mContact.MatchManifold(m, mSettings.mMargin, mSettings.mNormalTolerance);
  ASSERT_EQ(mContact.mCount, 2u);
  EXPECT_EQ(mContact.mPoints[0].mPoint, V3(0.025f, 0, 0));
  EXPECT_EQ(mContact.mPoints[0].mNormalImpulse, 3.0f);
  EXPECT_EQ(mContact.mPoints[0].mTangentImpulse1, 0.5f);
  EXPECT_EQ(mContact.mPoints[0].mAge, 1u);
  EXPECT_EQ(mContact.mPoints[1].mPoint, V3(0.001f, 0, 0));
  EXPECT_EQ(mContact.mPoints[1].mNormalImpulse, 0.0f);
  EXPECT_EQ(mContact.mPoints[1].mAge, 0u);
}

TEST_F(PhyContactSolve, AnUnmatchedPointMakesRoomForTheLastOneWhichIsExaminedInTurn) {
  mContact.SetFromManifold(Manifold(3));
  for (u32 i = 0; i < 3; ++i) mContact.mPoints[i].mNormalImpulse = float(i + 1);
  // Points 0 and 2 again; point 1 gone.
  col::TContactManifold m = Manifold(2);
  m.mPoints[1].mPointA = m.mPoints[1].mPointB = V3(0.2f, 0, 0);
  mContact.MatchManifold(m, mSettings.mMargin, mSettings.mNormalTolerance);
  ASSERT_EQ(mContact.mCount, 2u);
  EXPECT_EQ(mContact.mPoints[0].mNormalImpulse, 1.0f);
  EXPECT_EQ(mContact.mPoints[1].mNormalImpulse, 3.0f);
  EXPECT_EQ(mContact.mPoints[1].mPoint, V3(0.2f, 0, 0));
  EXPECT_EQ(mContact.mPoints[1].mAge, 1u);
}

TEST_F(PhyContactSolve, APointWhoseNormalTurnedBeyondTheToleranceIsDroppedWithItsImpulses) {
  struct TCase {
    float angle;
    bool kept;
  };
  // 1 − cos: 0.00045 within the tolerance 0.001, 0.00125 beyond it.
  for (const TCase c : {TCase{0.03f, true}, TCase{0.05f, false}}) {
    mContact.SetFromManifold(Manifold(1));
    mContact.mPoints[0].mNormalImpulse = 3.0f;
    mContact.MatchManifold(Manifold(1, 0.0f, V3(std::sin(c.angle), 0, std::cos(c.angle))), mSettings.mMargin,
                           mSettings.mNormalTolerance);
    ASSERT_EQ(mContact.mCount, 1u);
    EXPECT_EQ(mContact.mPoints[0].mNormalImpulse, c.kept ? 3.0f : 0.0f) << c.angle;
    EXPECT_EQ(mContact.mPoints[0].mAge, c.kept ? 1u : 0u) << c.angle;
  }
}

// Friction against a normal impulse of 1 (an approach of 1 m/s stopped): static bound μs·1 = 1,
// dynamic step μd·1 = 0.75. A slide the static bound can hold is stopped; a faster one takes the
// dynamic step while the total stays within the static bound, and nothing once it would not.
TEST_F(PhyContactSolve, FrictionHoldsWithinTheStaticBoundAndStepsDynamicallyBeyondIt) {
  struct TCase {
    float slide;
    u32 passes;
    float impulse;
    float slideAfter;
  };
  const TCase cases[] = {
      {0.5f, 1, 0.5f, 0.0f},    // held
      {1.0f, 1, 1.0f, 0.0f},    // exactly the bound: held
      {2.0f, 1, 0.75f, 1.25f},  // the dynamic step
      {1.1f, 1, 0.75f, 0.35f},
      {2.0f, 2, 0.75f, 1.25f},  // a second step would pass the bound: none
  };
  for (const TCase& c : cases) {
    mA.mLinearVelocity = V3(c.slide, 0, -1);
    mA.mAngularVelocity = V3();
    mContact.SetFromManifold(Manifold(1));
    mContact.Prepare();
    EXPECT_EQ(mContact.mPoints[0].mTangent1, V3(1, 0, 0));
    for (u32 k = 0; k < c.passes; ++k) {
      const TSolveError e = mContact.SolveVelocity();
      EXPECT_EQ(e.mLinear, 0.0f);
      EXPECT_EQ(e.mAngular, 0.0f);
    }
    EXPECT_FLOAT_EQ(mContact.mPoints[0].mNormalImpulse, 1.0f) << c.slide;
    EXPECT_FLOAT_EQ(mContact.mPoints[0].mTangentImpulse1, c.impulse) << c.slide;
    EXPECT_EQ(mContact.mPoints[0].mTangentImpulse2, 0.0f);
    EXPECT_NEAR(mA.mLinearVelocity.x, c.slideAfter, 1e-6f) << c.slide;
    EXPECT_NEAR(mA.mLinearVelocity.z, 0.0f, 1e-6f);
    EXPECT_EQ(mB.mLinearVelocity, V3());
  }
}

}  // namespace
}  // namespace qoz::phy
