// Intersection queries over a universe: the capsule query's reports (contact or overlap by the
// response words), the walk (First, Next), pairs with rigid and particle systems, a continuous
// query of a moving geometry against the ground, and what a run refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FakeSystem.h"
#include "MeshDoc.h"
#include "phy/CEntityProxy.h"
#include "phy/CGeom.h"
#include "phy/CIntersectionQuery.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyAPI.h"
#include "phy/phyIntersectionQuery.h"
#include "phy/phyReportCollector.h"
#include "support/PhyUniverseTest.h"

namespace qoz::phy {
namespace {

using namespace meshtest;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

TPose At(float x, float y, float z) { return TPose(V3(x, y, z), TQuat::Identity()); }
constexpr std::uintptr_t kAnyOwner = ~std::uintptr_t(0);

// A rigid or particle system standing in for the real ones: a box volume in the universe and, for
// a rigid one, a broad phase of its own holding its bodies' geometries.
class FakeSystem : public test::FakeSystemBase {
 public:
  FakeSystem(EEntityKind kind, const V3& centre) : FakeSystemBase(kind, centre) {
    if (kind == EEntityKind_CRS) mBodies = bp::CreateBroadPhase(bp::BPType_BruteForce, 16, V3(), V3(), V3());
  }
  ~FakeSystem() override { bp::DestroyBroadPhase(mBodies); }
  void PredictPoses(float dt) override { mLog.push_back("predict " + std::to_string(dt)); }
  void MarkMoved() override { mLog.push_back("moved"); }
  void UpdateProxies() override { mLog.push_back("proxies"); }
  bp::IBroadPhase* GetBodyBroadPhase() const override { return mBodies; }

  void AddBody(CGeom* geom) {
    mBodies->AddProxy(static_cast<IMemberEntity*>(geom), nullptr, geom->GetVolume(), bp::BPC_Regular);
  }

  bp::IBroadPhase* mBodies = nullptr;
  std::vector<std::string> mLog;
};

class PhyIntersections : public test::PhyUniverseTest {
 protected:
  void SetUp() override {
    PhyUniverseTest::SetUp();
    if (HasFatalFailure()) return;
    mQuery = phyIntersectionQuery::Create(10);
    ASSERT_TRUE(mQuery.IsValid());
  }
  void TearDown() override {
    mQuery = phyIntersectionQuery();
    PhyUniverseTest::TearDown();
  }
  // Every report the walk hands out, First then Next until false.
  std::vector<phyIntersectionReport> Walk() {
    std::vector<phyIntersectionReport> out;
    phyIntersectionReport r;
    for (bool more = mQuery.First(r); more; more = mQuery.Next(r)) out.push_back(r);
    return out;
  }
  // An upright capsule of radius 0.5 and height 2 about the point, with the level's words.
  s32 Capsule(const V3& at, u32 response) {
    return mUniverse.QueryCapsuleIntersections(mQuery, nullptr, TPose(at, TQuat::Identity()), 0.5f, 2.0f, kAnyOwner,
                                               ~0u, ~0u, response);
  }
  static const phyIntersectionReport* Find(const std::vector<phyIntersectionReport>& reports, const CGeom* g) {
    for (const phyIntersectionReport& r : reports)
      if (r.mEntityB.GetIdentity() == g->GetProxy() || r.mEntityA.GetIdentity() == g->GetProxy()) return &r;
    return nullptr;
  }

  // Resources stay until after the module's shutdown, as the resource manager keeps locked ones.
  std::vector<std::unique_ptr<TLoaded>> mFiles;
  phyIntersectionQuery mQuery;
};

TEST_F(PhyIntersections, CapsuleReportsContactsOrOverlapsByTheResponseWords) {
  CGeom* touched = U().CreateBox(V3(1, 1, 1), At(1.2f, 0, 0), At(0, 0, 0), 0);
  // Inside the capsule's bounds at a corner, clear of the capsule itself: a candidate, no report.
  CGeom* corner = U().CreateSphere(0.1f, At(0.55f, 0.55f, 1.35f), At(0, 0, 0), 0);
  CGeom* ball = U().CreateSphere(0.5f, At(0, 0, -1.5f), At(0, 0, 0), 0);
  CGeom* far = U().CreateSphere(0.5f, At(10, 0, 0), At(0, 0, 0), 0);
  CGeom* ground = U().CreatePlane(V3(0, 0, -20), V3(0, 0, 1), 1);
  ASSERT_TRUE(touched && corner && ball && far && ground);
  int data = 0;
  touched->mUserData = &data;
  // The capsule stands on a pose about z; its axis is its frame's second column, so turn it up.
  const TQuat upright = numeric::FromAxisAngle(V3(1, 0, 0), 1.5707964f);
  ASSERT_EQ(mUniverse.QueryCapsuleIntersections(mQuery, nullptr, TPose(V3(), upright), 0.5f, 2.0f, kAnyOwner, ~0u, ~0u,
                                                ~0u),
            3);
  std::vector<phyIntersectionReport> reports = Walk();
  ASSERT_EQ(reports.size(), 2u);
  for (const phyIntersectionReport& r : reports) {
    EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailContact);
    EXPECT_EQ(r.mEntityA.GetIdentity(), mQuery.GetQuery()->GetCapsule().GetProxy());
    EXPECT_EQ(r.mStartTime, -1.0f);
    EXPECT_GT(r.mContact.mCount, 0);
    EXPECT_GT(r.mContact.mDepth, 0.0f);
  }
  const phyIntersectionReport* box = Find(reports, touched);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mUserDataB, &data);
  EXPECT_NEAR(box->mContact.mDepth, 0.3f, 1e-4f);
  EXPECT_NE(Find(reports, ball), nullptr);

  // The walk ends, stays ended, and First starts again.
  phyIntersectionReport r;
  EXPECT_FALSE(mQuery.Next(r));
  ASSERT_TRUE(mQuery.First(r));
  EXPECT_EQ(r.mEntityB.GetIdentity(), reports[0].mEntityB.GetIdentity());

  // Response 0 against partners whose response is 0: overlaps only.
  ASSERT_EQ(mUniverse.QueryCapsuleIntersections(mQuery, nullptr, TPose(V3(), upright), 0.5f, 2.0f, kAnyOwner, ~0u, ~0u,
                                                0),
            3);
  reports = Walk();
  ASSERT_EQ(reports.size(), 2u);
  for (const phyIntersectionReport& rep : reports) EXPECT_EQ(rep.mDetailKind, phyIntersectionReport::kDetailOverlap);
  // A partner that wants details of the capsule's class gets them, whatever the capsule's response.
  ball->GetCollisionInfo().mIntersectionResponse = ~0u;
  ASSERT_EQ(mUniverse.QueryCapsuleIntersections(mQuery, nullptr, TPose(V3(), upright), 0.5f, 2.0f, kAnyOwner, ~0u, ~0u,
                                                0),
            3);
  reports = Walk();
  EXPECT_EQ(Find(reports, ball)->mDetailKind, phyIntersectionReport::kDetailContact);
  EXPECT_EQ(Find(reports, touched)->mDetailKind, phyIntersectionReport::kDetailOverlap);
  EXPECT_EQ(mQuery.GetQuery()->GetRunCount(), 3u);

  // Classes the capsule does not look for, and its own owner, are no candidates.
  touched->GetCollisionInfo().mIntersectionClass = 4;
  touched->GetCollisionInfo().mIntersectionFilter = 4;
  ball->GetCollisionInfo().mIntersectionOwner = 77;
  EXPECT_EQ(mUniverse.QueryCapsuleIntersections(mQuery, nullptr, TPose(V3(), upright), 0.5f, 2.0f, 77, 3, 3, ~0u), 1);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(PhyIntersections, QueryGeometriesBelongToNoUniverse) {
  CIntersectionQuery& q = *mQuery.GetQuery();
  for (CGeom* g : {&q.GetSphere(), &q.GetCapsule(), &q.GetBox()}) {
    EXPECT_EQ(g->GetOwner(), nullptr);
    EXPECT_EQ(g->GetUniverse(), nullptr);
    EXPECT_EQ(g->mList, -1);
  }
  EXPECT_NEAR(q.GetBox().GetShape()->mBoundingRadius, std::sqrt(3.0f), 1e-6f);
  // A geometry of no owner sweeps its shape where its offset puts it, like a universe's.
  CGeomSphere loose(nullptr, 0.5f, At(0, 0, 0), At(0, 0, 2), 0);
  loose.MoveTo(At(4, 0, 0), 1.0f);
  const col::TBoundingVolume& swept = loose.GetVolume();
  ASSERT_EQ(swept.mKind, col::EVolumeKind_Capsule);
  EXPECT_EQ(swept.P0(), V3(0, 0, 2));
  EXPECT_EQ(swept.P1(), V3(4, 0, 2));
  EXPECT_EQ(q.GetBox().GetShape()->mInnerRadius, 1.0f);
  // Placing the capsule touches no universe's lists or bounds.
  CGeom* box = U().CreateBox(V3(1, 1, 1), At(0, 0, 0), At(0, 0, 0), 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Capsule(V3(0, 0, 0), ~0u), 1);
  EXPECT_EQ(U().CountMembers(CUniverse::kMoving), 1u);
  // The report names the capsule itself: it has no body to stand for.
  std::vector<phyIntersectionReport> reports = Walk();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].mEntityA.GetKind(), EEntityKind_Geom);
  EXPECT_EQ(reports[0].mUserDataA, nullptr);
}

TEST_F(PhyIntersections, RunsRefuseEmptyHandlesAndWalksRefuseGoneMembers) {
  CGeom* box = U().CreateBox(V3(1, 1, 1), At(0, 0, 0), At(0, 0, 0), 0);
  phyGeom probe = mUniverse.CreateSphere(0.5f, At(0, 0, 1.2f), At(0, 0, 0), 0);
  ASSERT_TRUE(box && probe.IsValid());
  ASSERT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, probe, 0.0f, 0.001f, 0.1f), 1);
  ASSERT_EQ(Walk().size(), 1u);

  // No run for an empty geometry, query or universe: the pairs and the walk stay.
  phyIntersectionQuery none;
  EXPECT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, phyGeom(), 0.0f, 0.001f, 0.1f), 0);
  EXPECT_EQ(mUniverse.QueryIntersections(none, nullptr, probe, 0.0f, 0.001f, 0.1f), 0);
  EXPECT_EQ(phyUniverse().QueryIntersections(mQuery, nullptr, probe, 0.0f, 0.001f, 0.1f), 0);
  EXPECT_EQ(phyUniverse().QueryCapsuleIntersections(mQuery, nullptr, At(0, 0, 0), 1, 1, 0, ~0u, ~0u, 0), 0);
  EXPECT_EQ(mQuery.GetQuery()->GetRunCount(), 1u);
  EXPECT_EQ(Walk().size(), 1u);
  phyIntersectionReport r;
  EXPECT_FALSE(none.First(r));

  // A stale geometry handle: no run either. Its going also leaves the old pairs unwalkable: they
  // named it.
  phyGeom kept = probe;
  probe.Destroy();
  EXPECT_FALSE(kept.IsValid());
  EXPECT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, kept, 0.0f, 0.001f, 0.1f), 0);
  EXPECT_FALSE(mQuery.First(r));

  // A query kept past its universe answers nothing, and runs again on a new one.
  EXPECT_EQ(Capsule(V3(0, 0, 0), ~0u), 1);
  phyIntersectionQuery copy = mQuery;
  mUniverse.Destroy();
  EXPECT_FALSE(copy.First(r));
  TUniverseDescriptor d;
  phyUniverse other = phyAPI::CreateUniverse(d);
  ASSERT_NE(other.CreateBox(V3(1, 1, 1), At(0, 0, 0), At(0, 0, 0), 0).GetGeom(), nullptr);
  EXPECT_EQ(other.QueryCapsuleIntersections(copy, nullptr, At(0, 0, 0), 0.5f, 1.0f, kAnyOwner, ~0u, ~0u, 0), 1);
  EXPECT_TRUE(copy.First(r));
}

TEST_F(PhyIntersections, SystemsAndTheirBodies) {
  FakeSystem particles(EEntityKind_CPS, V3(0, 0, 0));
  FakeSystem rigid(EEntityKind_CRS, V3(0, 0, 0));
  CGeomSphere body(nullptr, 0.5f, At(0.8f, 0, 0), At(0, 0, 0), 0);
  CGeomSphere farBody(nullptr, 0.5f, At(0, 0, 30), At(0, 0, 0), 0);
  rigid.AddBody(&body);
  rigid.AddBody(&farBody);
  U().AddEntity(&particles);
  U().AddEntity(&rigid);

  EXPECT_EQ(Capsule(V3(0, 0, 0), ~0u), 3);
  std::vector<phyIntersectionReport> reports = Walk();
  ASSERT_EQ(reports.size(), 3u);
  int seen = 0;
  for (const phyIntersectionReport& r : reports) {
    if (r.mEntityA.GetKind() == EEntityKind_CPS) {
      // The particle system comes first and the geometry second.
      EXPECT_EQ(r.mEntityA.GetIdentity(), particles.GetProxy());
      EXPECT_EQ(r.mEntityB.GetKind(), EEntityKind_Geom);
      EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailOverlap);
      seen |= 1;
    } else if (r.mEntityB.GetKind() == EEntityKind_CRS) {
      EXPECT_EQ(r.mEntityB.GetIdentity(), rigid.GetProxy());
      EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailOverlap);
      seen |= 2;
    } else if (r.mEntityB.GetIdentity() == body.GetProxy()) {
      EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailContact);
      seen |= 4;
    }
  }
  EXPECT_EQ(seen, 7);
  // dt 0 predicts nothing; the proxies are refreshed every run.
  EXPECT_EQ(rigid.mLog, std::vector<std::string>({"proxies"}));

  // A continuous run predicts first. A system that changed its bodies since the run leaves the
  // pairs unwalkable.
  rigid.mLog.clear();
  phyGeom capsule(mQuery.GetQuery()->GetCapsule().GetProxyObject());
  EXPECT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, capsule, 0.5f, 0.001f, 0.1f), 3);
  EXPECT_EQ(rigid.mLog, std::vector<std::string>({"predict 0.500000", "moved", "proxies"}));
  phyIntersectionReport r;
  EXPECT_TRUE(mQuery.First(r));
  ++rigid.mVersion;
  EXPECT_FALSE(mQuery.First(r));
  U().RemoveEntity(&rigid);
  U().RemoveEntity(&particles);
}

TEST_F(PhyIntersections, ContinuousQueryFindsTheFirstContactWithTheGround) {
  mFiles.push_back(
      std::make_unique<TLoaded>(restest::Dict({restest::Id("phyMesh_Descriptor"), GridDoc(4, 1.0f).Build()})));
  TShape_Descriptor* record = GetShapeManagerObject()->LoadMeshDescriptor(mFiles.back()->Root(), 0, 0);
  ASSERT_NE(record, nullptr);
  CGeom* ground = U().CreateGroundMesh(record);
  phyGeom ball = mUniverse.CreateSphere(0.5f, At(0.3f, 0.2f, 5), At(0, 0, 0), 0);
  ASSERT_TRUE(ground && ball.IsValid());
  CGeom* g = ball.GetGeom();
  g->mContinuous = 1;
  g->GetCollisionInfo().mIntersectionResponse = ~0u;
  // Falling 10 in one second: the ball's bottom reaches the ground at t = 0.45.
  g->MoveTo(At(0.3f, 0.2f, -5), 1.0f);

  ASSERT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, ball, 1.0f, 1e-4f, 0.1f), 1);
  std::vector<phyIntersectionReport> reports = Walk();
  ASSERT_EQ(reports.size(), 1u);
  const phyIntersectionReport& r = reports[0];
  EXPECT_EQ(r.mEntityA.GetIdentity(), g->GetProxy());
  EXPECT_EQ(r.mEntityB.GetIdentity(), ground->GetProxy());
  EXPECT_LE(r.mEndTime - r.mStartTime, 1e-4f);
  EXPECT_NEAR(r.mEndTime, 0.45f, 2e-4f);
  EXPECT_NEAR(r.mPoseA.mPosition.z, 0.5f, 3e-3f);
  ASSERT_EQ(r.mDetailKind, phyIntersectionReport::kDetailContact);
  ASSERT_GT(r.mContact.mCount, 0);
  EXPECT_NEAR(r.mContact.mNormal[2], 1.0f, 1e-3f);
  EXPECT_LT(r.mContact.mDepth, 3e-3f);

  // Without details: the overlap, with the same interval.
  g->GetCollisionInfo().mIntersectionResponse = 0;
  ASSERT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, ball, 1.0f, 1e-4f, 0.1f), 1);
  reports = Walk();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].mDetailKind, phyIntersectionReport::kDetailOverlap);
  EXPECT_NEAR(reports[0].mEndTime, 0.45f, 2e-4f);

  // dt 0 tests where the ball is now, well above the ground; so does a ball without the flag.
  EXPECT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, ball, 0.0f, 1e-4f, 0.1f), 1);
  EXPECT_TRUE(Walk().empty());
  g->mContinuous = 0;
  EXPECT_EQ(mUniverse.QueryIntersections(mQuery, nullptr, ball, 1.0f, 1e-4f, 0.1f), 1);
  EXPECT_TRUE(Walk().empty());
  // Stopping short of the ground: no contact in the interval.
  g->mContinuous = 1;
  g->SetPose(At(0.3f, 0.2f, 5));
  g->MoveTo(At(0.3f, 0.2f, 1), 1.0f);
  mUniverse.QueryIntersections(mQuery, nullptr, ball, 1.0f, 1e-4f, 0.1f);
  EXPECT_TRUE(Walk().empty());
}

}  // namespace
}  // namespace qoz::phy
