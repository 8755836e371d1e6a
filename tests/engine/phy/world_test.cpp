#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "phy/CGeom.h"
#include "phy/CMaterialManager.h"
#include "phy/CRayCastQuery.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyCRS.h"
#include "phy/phyRigid.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyReportCollector.h"

namespace qoz::phy {
namespace {

using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

TPose At(float x, float y, float z) { return TPose(GVec3<float>(x, y, z), TQuat::Identity()); }
const TPose kNoOffset = At(0, 0, 0);

class PhyWorld : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(phy::Init(nullptr)); }
  void TearDown() override {
    while (phyAPI::GetFirstUniverse().IsValid()) phyAPI::GetFirstUniverse().Destroy();
    phy::Shutdown();
  }
  static phyUniverse MakeUniverse(u32 type = bp::BPType_VolTree) {
    TUniverseDescriptor d;
    d.mMaxGeoms = 256;
    d.mBroadPhaseType = type;
    return phyAPI::CreateUniverse(d);
  }
};

void ExpectNear(const GVec3<float>& a, const GVec3<float>& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(PhyWorld, ScriptedMotionReachesItsTargetAndReportsItsVelocities) {
  phyUniverse u = MakeUniverse();
  phyGeom g = u.CreateBox(GVec3<float>(1, 1, 1), At(0, 0, 0), kNoOffset, 0);
  CGeom* geom = g.GetGeom();
  ASSERT_NE(geom, nullptr);
  const TPose target(GVec3<float>(4, 0, 0), numeric::FromAxisAngle(GVec3<float>(0, 0, 1), 1.0f));
  g.MoveTo(target, 1.0f);
  ExpectNear(geom->GetLinearVelocity(), GVec3<float>(4, 0, 0));
  ExpectNear(geom->GetAngularVelocity(), GVec3<float>(0, 0, 1), 1e-4f);
  // The volume covers the whole motion: a capsule from start to end centre.
  EXPECT_EQ(geom->GetVolume().mKind, col::EVolumeKind_Capsule);
  ExpectNear(geom->GetVolume().P1(), GVec3<float>(4, 0, 0));
  const col::TBoundingVolume half = geom->GetSweptVolume(0.0f, 0.5f);
  EXPECT_EQ(half.mKind, col::EVolumeKind_Capsule);
  ExpectNear(half.P1(), GVec3<float>(2, 0, 0));
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(geom->mRemainingTime, 0.0f) << i;
    geom->Advance(0.25f);
  }
  EXPECT_EQ(geom->mRemainingTime, 0.0f);
  EXPECT_EQ(g.GetPose(), target);
  // At rest after the motion: the last step's displacement.
  ExpectNear(geom->GetLinearVelocity(), GVec3<float>(4, 0, 0), 1e-4f);
  EXPECT_EQ(geom->GetVolume().mKind, col::EVolumeKind_Box);
  geom->Advance(0.25f);
  ExpectNear(geom->GetLinearVelocity(), GVec3<float>());

  // A step longer than the motion snaps to the target.
  g.MoveTo(At(0, 2, 0), 0.1f);
  geom->Advance(0.5f);
  EXPECT_EQ(g.GetPose(), At(0, 2, 0));
  EXPECT_EQ(geom->mRemainingTime, 0.0f);

  // Turning about its own centre, a shape sweeps nothing: a sphere volume.
  g.MoveTo(TPose(GVec3<float>(0, 2, 0), numeric::FromAxisAngle(GVec3<float>(1, 0, 0), 2.0f)), 1.0f);
  EXPECT_EQ(geom->GetVolume().mKind, col::EVolumeKind_Sphere);
  EXPECT_NEAR(geom->GetVolume().mData[3], std::sqrt(3.0f), 1e-5f);
}

TEST_F(PhyWorld, PlaneNormalsGiveTheirOrientation) {
  phyUniverse u = MakeUniverse();
  const struct {
    GVec3<float> normal;
    bool made;
    TQuat orientation;
  } cases[] = {
      {GVec3<float>(0, 0, 1), true, TQuat::Identity()},
      {GVec3<float>(0, 0, -3), true, TQuat(1, 0, 0, 0)},
      {GVec3<float>(1e-5f, 0, -1), true, TQuat(1, 0, 0, 0)},
      {GVec3<float>(0, 0, 0), false, TQuat::Identity()},
  };
  for (const auto& c : cases) {
    phyGeom plane = u.CreatePlane(GVec3<float>(0, 0, 2), c.normal, 1);
    ASSERT_EQ(plane.IsValid(), c.made) << c.normal.z;
    if (!c.made) continue;
    EXPECT_EQ(plane.GetFlags(), kGeomStatic | kGeomBoundary);
    const TQuat q = plane.GetPose().mOrientation;
    EXPECT_NEAR(numeric::Dot(q, c.orientation), 1.0f, 1e-6f);
    // The turned z axis is the normal, and the plane passes through the point.
    const GVec3<float> n = numeric::Rotate(q, GVec3<float>(0, 0, 1));
    ExpectNear(n, Normalized(c.normal), 1e-4f);
    EXPECT_NEAR(AsPlane(plane.GetGeom()->GetShape()).mOffset, -Dot(Normalized(c.normal), GVec3<float>(0, 0, 2)), 1e-5f);
  }
  // A slanted one through the rotation about (-n.y, n.x, 0).
  phyGeom slanted = u.CreatePlane(GVec3<float>(), GVec3<float>(1, 0, 0), 0);
  ExpectNear(numeric::Rotate(slanted.GetPose().mOrientation, GVec3<float>(0, 0, 1)), GVec3<float>(1, 0, 0));
  EXPECT_FALSE(slanted.SetPlane(GVec3<float>(), GVec3<float>()));
  ExpectNear(numeric::Rotate(slanted.GetPose().mOrientation, GVec3<float>(0, 0, 1)), GVec3<float>(1, 0, 0));
}

TEST_F(PhyWorld, CreateUniverseRefusesWhatItCannotMake) {
  EXPECT_FALSE(phyAPI::GetFirstUniverse().IsValid());
  for (u32 type : {4u, 0xFFFFFFFFu}) EXPECT_FALSE(MakeUniverse(type).IsValid()) << type;
  // The spatial hash and the sweep and prune step a universe like the others.
  for (u32 type : {1u, 2u}) {
    phyUniverse u = MakeUniverse(type);
    ASSERT_TRUE(u.IsValid()) << type;
    u.CreateSphere(1.0f, At(0, 0, 0), kNoOffset, 0);
    u.CreateSphere(1.0f, At(1.5f, 0, 0), kNoOffset, 0);
    u.Update(0.1f, phyReportCollector());
    EXPECT_EQ(u.GetUniverse()->GetPairTable()->GetPairs().GetCount(), 1u) << type;
    EXPECT_TRUE(u.Destroy());
  }
  TUniverseDescriptor big;
  big.mMaxGeoms = 0xFFFF;
  big.mExtraProxies = 1;
  EXPECT_FALSE(phyAPI::CreateUniverse(big).IsValid());
  EXPECT_FALSE(phyAPI::GetFirstUniverse().IsValid());

  phyUniverse a = MakeUniverse(bp::BPType_BruteForce);
  phyUniverse b = MakeUniverse(bp::BPType_VolTree);
  ASSERT_TRUE(a.IsValid() && b.IsValid());
  EXPECT_EQ(phyAPI::GetFirstUniverse().GetTarget(), a.GetTarget());
  EXPECT_EQ(a.GetNextUniverse().GetTarget(), b.GetTarget());
  EXPECT_FALSE(b.GetNextUniverse().IsValid());
  CUniverse* ua = a.GetUniverse();
  EXPECT_EQ(ua->GetGravity(), GVec3<float>(0, 0, -9.8f));
  EXPECT_EQ(ua->GetTimeScale(), 1.0f);
  char expected[64];
  std::snprintf(expected, sizeof(expected), "Universe[%lx]", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ua)));
  EXPECT_STREQ(ua->GetName().c_str(), expected);

  phyGeom g = a.CreateSphere(1.0f, At(0, 0, 0), kNoOffset, 0);
  phyUniverse copy = a;
  EXPECT_FALSE(a.Destroy());  // another handle remained
  EXPECT_FALSE(copy.IsValid());
  EXPECT_FALSE(g.IsValid());
  EXPECT_EQ(phyAPI::GetFirstUniverse().GetTarget(), b.GetTarget());
  EXPECT_TRUE(b.Destroy());
}

// The pairs the table holds this frame with their states, as (lower, higher) geometry indices.
std::set<std::pair<int, int>> PairsOf(CUniverse* u, const std::vector<CGeom*>& geoms, u32 state) {
  std::set<std::pair<int, int>> out;
  auto indexOf = [&](std::uintptr_t key) {
    for (size_t i = 0; i < geoms.size(); ++i)
      if (reinterpret_cast<std::uintptr_t>(geoms[i]->mBroadPhaseProxy) == key) return int(i);
    return -1;
  };
  for (bp::TPersistentPairsHashTable::TPool::TWalk w(u->GetPairTable()->GetPairs()); w; w.Next()) {
    if (w.Get()->mState != state) continue;
    int a = indexOf(w.Get()->mProxyA), b = indexOf(w.Get()->mProxyB);
    out.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

// The pairs a step must find: every two enabled geometries, not both boundaries, that the
// collision filter lets meet and whose volumes overlap exactly.
std::set<std::pair<int, int>> ExpectedPairs(const std::vector<CGeom*>& geoms) {
  std::set<std::pair<int, int>> out;
  for (size_t i = 0; i < geoms.size(); ++i) {
    for (size_t j = i + 1; j < geoms.size(); ++j) {
      CGeom* a = geoms[i];
      CGeom* b = geoms[j];
      if (!a->IsEnabled() || !b->IsEnabled()) continue;
      if ((a->mFlags & kGeomBoundary) && (b->mFlags & kGeomBoundary)) continue;
      if (!CollisionFilter(a, b)) continue;
      if (col::OverlapVolumeVsVolume(a->GetVolume(), b->GetVolume())) out.insert({int(i), int(j)});
    }
  }
  return out;
}

TEST_F(PhyWorld, StepPairsFollowTheVolumes) {
  using P = std::set<std::pair<int, int>>;
  for (u32 type : {u32(bp::BPType_BruteForce), u32(bp::BPType_VolTree)}) {
    phyUniverse u = MakeUniverse(type);
    CUniverse* cu = u.GetUniverse();
    std::vector<phyGeom> handles = {
        u.CreateSphere(1.0f, At(0, 0, 0), kNoOffset, 0),
        u.CreateBox(GVec3<float>(1, 1, 1), At(1.5f, 0, 0), kNoOffset, 0),
        u.CreateCapsule(0.5f, 2.0f, At(10, 0, 0), kNoOffset, 0),
        u.CreateBox(GVec3<float>(20, 20, 1), At(0, 0, -1.4f), kNoOffset, kGeomStatic),
        u.CreatePlane(GVec3<float>(0, 0, -30.0f), GVec3<float>(0, 0, 1), 1),
        u.CreateSphere(0.5f, At(-4, 0, 0), kNoOffset, kGeomBoundary),
        u.CreateBox(GVec3<float>(0.5f, 0.5f, 0.5f), At(0, 6, 0), kNoOffset, 0),
    };
    std::vector<CGeom*> geoms;
    for (auto& h : handles) geoms.push_back(h.GetGeom());
    EXPECT_EQ(cu->CountMembers(CUniverse::kMoving), 5u);
    EXPECT_EQ(cu->CountMembers(CUniverse::kStatic), 2u);
    const phyReportCollector none;
    P previous;
    // Each frame: new pairs state 1, pairs of the frame before state 2, pairs that stopped state 3.
    auto step = [&](const char* what) {
      const P now = ExpectedPairs(geoms);
      P fresh, kept, ended;
      for (auto& p : now) (previous.count(p) ? kept : fresh).insert(p);
      for (auto& p : previous)
        if (!now.count(p)) ended.insert(p);
      u.Update(0.1f, none);
      EXPECT_EQ(PairsOf(cu, geoms, 1), fresh) << type << " " << what;
      EXPECT_EQ(PairsOf(cu, geoms, 2), kept) << type << " " << what;
      EXPECT_EQ(PairsOf(cu, geoms, 3), ended) << type << " " << what;
      previous = now;
      return now;
    };
    EXPECT_EQ(step("start"), (P{{0, 1}, {0, 3}, {1, 3}, {2, 3}, {3, 5}, {3, 6}}));
    step("again");
    // The capsule comes over to the box in two steps, its volume covering the motion; the sphere
    // leaves; the small box moves onto the boundary sphere.
    handles[2].MoveTo(At(2.5f, 0, 0), 0.2f);
    step("moving");
    handles[0].SetPose(At(0, 50, 0));
    handles[6].SetPose(At(-4, 0.5f, 0));
    const P moved = step("moved");
    EXPECT_TRUE(moved.count({1, 2}));
    EXPECT_TRUE(moved.count({5, 6}));
    EXPECT_FALSE(moved.count({0, 1}));
    step("settled");
    for (int i = 0; i < 3; ++i) step("still");

    // Disabling takes the box out of the broad phase with all its pairs.
    handles[1].SetEnabled(false);
    EXPECT_EQ(geoms[1]->mBroadPhaseProxy, nullptr);
    EXPECT_EQ(cu->CountMembers(CUniverse::kDisabled), 1u);
    for (u32 s : {1u, 2u, 3u})
      for (auto& p : PairsOf(cu, geoms, s)) EXPECT_TRUE(p.first != 1 && p.second != 1);
    previous = ExpectedPairs(geoms);
    step("disabled");
    handles[1].SetEnabled(true);
    EXPECT_NE(geoms[1]->mBroadPhaseProxy, nullptr);
    step("enabled");

    // Same flags: the proxy stays; new flags: a new proxy in the other list.
    void* proxy = geoms[2]->mBroadPhaseProxy;
    handles[2].SetFlags(0);
    EXPECT_EQ(geoms[2]->mBroadPhaseProxy, proxy);
    handles[2].SetFlags(kGeomStatic);
    EXPECT_EQ(cu->CountMembers(CUniverse::kStatic), 3u);
    previous = ExpectedPairs(geoms);
    previous.erase({1, 2});
    previous.erase({2, 3});
    step("static");
    EXPECT_TRUE(u.Destroy());
  }
}

TEST_F(PhyWorld, TimeScaleSlowsTheScriptedMotion) {
  phyUniverse u = MakeUniverse();
  phyGeom g = u.CreateSphere(0.5f, At(0, 0, 0), kNoOffset, 0);
  g.MoveTo(At(10, 0, 0), 1.0f);
  u.SetTimeScale(0.5f);
  u.Update(0.2f, phyReportCollector());
  ExpectNear(g.GetPose().mPosition, GVec3<float>(1, 0, 0));
  EXPECT_NEAR(g.GetGeom()->mRemainingTime, 0.9f, 1e-6f);
}

TEST_F(PhyWorld, GeometryHandleOperations) {
  phyUniverse u = MakeUniverse();
  phyGeom s = u.CreateSphere(1.0f, At(0, 0, 0), kNoOffset, 0);
  EXPECT_TRUE(s.AsSphere().IsValid());
  EXPECT_FALSE(s.AsBox().IsValid());
  EXPECT_FALSE(s.AsCapsule().IsValid());
  s.SetRadius(2.0f);
  EXPECT_EQ(AsSphere(s.GetGeom()->GetShape()).mRadiusSq, 4.0f);
  GVec3<float> lo, hi;
  s.GetBounds(lo, hi);
  ExpectNear(lo, GVec3<float>(-2, -2, -2));
  ExpectNear(hi, GVec3<float>(2, 2, 2));

  // A material outside the table (-1 from a full one, or past its count) keeps index 0.
  const s32 count = GetMaterialManagerObject()->mCount;
  ASSERT_GT(count, 1);
  s.SetMaterial(count - 1);
  EXPECT_EQ(s.GetGeom()->GetCollisionInfo().mMaterial, u32(count - 1));
  for (s32 bad : {-1, count, 1 << 20}) {
    s.SetMaterial(bad);
    EXPECT_EQ(s.GetGeom()->GetCollisionInfo().mMaterial, 0u) << bad;
  }

  phyGeom copy = s;
  EXPECT_FALSE(copy.Destroy());
  EXPECT_FALSE(s.IsValid());
  phyGeom b = u.CreateBox(GVec3<float>(1, 2, 3), At(0, 0, 0), kNoOffset, 0);
  EXPECT_EQ(b.GetHalfSizes(), GVec3<float>(1, 2, 3));
  EXPECT_TRUE(b.Destroy());
  EXPECT_EQ(u.GetUniverse()->CountMembers(CUniverse::kMoving), 0u);
}

// Spheres of radius 1 along +x at 5, 10, 15 and a box at 20; rays from the origin along x.
class PhyRayCast : public PhyWorld {
 protected:
  void SetUp() override {
    PhyWorld::SetUp();
    u = MakeUniverse();
    for (float x : {15.0f, 5.0f, 10.0f}) geoms.push_back(u.CreateSphere(1.0f, At(x, 0, 0), kNoOffset, 0));
    geoms.push_back(u.CreateBox(GVec3<float>(1, 1, 1), At(20, 0, 0), kNoOffset, kGeomStatic));
    query = phyRayCastQuery::Create(100);
  }
  u32 Start(u32 flags, const GVec3<float>& origin, const GVec3<float>& dir, float length, u32 mask = ~0u,
            std::uintptr_t excluded = 0) {
    return u.StartRayCast(query, flags, origin, dir, length, 0.0f, excluded, ~std::uintptr_t(0), mask, ~0u);
  }
  phyUniverse u;
  std::vector<phyGeom> geoms;
  phyRayCastQuery query;
};

TEST_F(PhyRayCast, NearestFirstAndClosest) {
  const GVec3<float> x(1, 0, 0);
  phyRayCastHit hit;
  ASSERT_EQ(Start(phyRayCastQuery::kNearestFirst | phyRayCastQuery::kReportMaterial, GVec3<float>(0, 0, 0), x, 100), 1u);
  float last = 1e9f;
  int hits = 0;
  for (bool more = query.First(hit); more; more = query.Next(hit)) {
    EXPECT_LE(hit.mDistance, last);
    last = hit.mDistance;
    ++hits;
  }
  EXPECT_GE(hits, 1);
  EXPECT_NEAR(last, 4.0f, 1e-5f);
  ASSERT_TRUE(query.GetClosest(hit));
  EXPECT_EQ(hit.mEntity.GetIdentity(), geoms[1].GetGeom()->GetProxy());
  ExpectNear(hit.mNormal, GVec3<float>(-1, 0, 0));
  EXPECT_EQ(hit.mHit, 1);

  // Without bit 1 every shape on the ray is reported; the closest is still the nearest.
  Start(0, GVec3<float>(0, 0, 0), x, 100);
  std::vector<float> all;
  for (bool more = query.First(hit); more; more = query.Next(hit)) all.push_back(hit.mDistance);
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_NEAR(all[0], 4.0f, 1e-5f);
  EXPECT_NEAR(all[1], 9.0f, 1e-5f);
  EXPECT_NEAR(all[2], 14.0f, 1e-5f);
  EXPECT_NEAR(all[3], 19.0f, 1e-5f);
  ASSERT_TRUE(query.GetClosest(hit));
  EXPECT_NEAR(hit.mDistance, 4.0f, 1e-5f);

  // FindClosest from the far side, a slanted ray; the answer computed here.
  GVec3<float> dir = Normalized(GVec3<float>(-1, 0.05f, 0));
  Start(phyRayCastQuery::kNearestFirst, GVec3<float>(30, 0, 0), dir, 100);
  ASSERT_TRUE(query.FindClosest(hit));
  // The box's face x = 21 is met first.
  EXPECT_NEAR(hit.mDistance, 9.0f / -dir.x, 1e-4f);
  EXPECT_EQ(hit.mEntity.GetIdentity(), geoms[3].GetGeom()->GetProxy());

  // Excluding the nearest sphere by its proxy gives the next one.
  Start(0, GVec3<float>(0, 0, 0), x, 100, ~0u, geoms[1].GetGeom()->GetProxy());
  ASSERT_TRUE(query.FindClosest(hit));
  EXPECT_NEAR(hit.mDistance, 9.0f, 1e-5f);
  // The class mask picks by intersection class; one none of them meets finds nothing.
  for (auto& g : geoms) g.GetExtension().SetIntersectionClass(1);
  geoms[1].GetExtension().SetIntersectionClass(2);
  Start(0, GVec3<float>(0, 0, 0), x, 100, 2u);
  ASSERT_TRUE(query.FindClosest(hit));
  EXPECT_NEAR(hit.mDistance, 4.0f, 1e-5f);
  Start(0, GVec3<float>(0, 0, 0), x, 100, 1u);
  ASSERT_TRUE(query.FindClosest(hit));
  EXPECT_NEAR(hit.mDistance, 9.0f, 1e-5f);
  Start(0, GVec3<float>(0, 0, 0), x, 100, 4u);
  EXPECT_FALSE(query.FindClosest(hit));
}

TEST_F(PhyRayCast, MissesAndAGoneUniverse) {
  phyRayCastHit hit;
  // Passing above every shape: outside the universe's bounds, nothing is walked.
  Start(0, GVec3<float>(0, 0, 5), GVec3<float>(1, 0, 0), 100);
  EXPECT_LT(query.GetQuery()->GetTMax(), query.GetQuery()->GetTMin());
  EXPECT_FALSE(query.First(hit));
  EXPECT_FALSE(query.GetClosest(hit));
  EXPECT_FALSE(query.FindClosest(hit));
  // Too short to reach the first sphere.
  Start(0, GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 3.5f);
  EXPECT_FALSE(query.FindClosest(hit));

  // A walk in progress when its universe goes answers false, as does a later one.
  Start(0, GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 100);
  ASSERT_TRUE(query.First(hit));
  phyRayCastQuery kept = query;
  geoms.clear();
  hit = phyRayCastHit();
  u.Destroy();
  EXPECT_FALSE(phyAPI::GetFirstUniverse().IsValid());
  EXPECT_FALSE(kept.Next(hit));
  EXPECT_FALSE(kept.First(hit));
  EXPECT_FALSE(kept.GetClosest(hit));
  EXPECT_FALSE(kept.FindClosest(hit));
}

TEST_F(PhyRayCast, HitCallbackMayDropTheGeometry) {
  phyRayCastHit hit;
  Start(0, GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 100);
  int hits = 0;
  for (bool more = query.First(hit); more; more = query.Next(hit)) {
    ++hits;
    for (auto& g : geoms)
      if (g.IsValid() && g.GetGeom()->GetProxy() == hit.mEntity.GetIdentity()) g.Destroy();
  }
  EXPECT_EQ(hits, 4);
  EXPECT_EQ(u.GetUniverse()->CountMembers(CUniverse::kMoving) + u.GetUniverse()->CountMembers(CUniverse::kStatic), 0u);
}

// A rigid system's bodies are found by descending into the system's own broad phase, whatever the
// universe's and the system's broad-phase types: the hits are the bodies (never the system), in
// order along the ray with the universe's own geometry.
TEST_F(PhyWorld, RaysDescendIntoRigidSystemsOfEveryBroadPhase) {
  const GVec3<float> x(1, 0, 0);
  for (u32 universeType = 0; universeType < 4; ++universeType) {
    for (u32 systemType = 0; systemType < 4; ++systemType) {
      phyUniverse u = MakeUniverse(universeType);
      TCRSSettings settings;
      settings.mBroadPhaseType = systemType;
      phyCRS crs = u.CreateCRS(settings);
      ASSERT_TRUE(crs.IsValid()) << universeType << " " << systemType;
      phyRigid sphere = crs.CreateSphereRigid(1.0f, At(5, 0, 0), kNoOffset);
      phyRigid box = crs.CreateBoxRigid(GVec3<float>(1, 1, 1), At(10, 0, 0), kNoOffset);
      // Off the ray: inside the system's bounds, never hit.
      phyRigid aside = crs.CreateSphereRigid(1.0f, At(10, 6, 0), kNoOffset);
      phyGeom geom = u.CreateSphere(1.0f, At(15, 0, 0), kNoOffset, 0);
      ASSERT_TRUE(sphere.IsValid() && box.IsValid() && aside.IsValid() && geom.IsValid());

      phyRayCastQuery query = phyRayCastQuery::Create(100);
      ASSERT_EQ(u.StartRayCast(query, phyRayCastQuery::kNearestFirst, GVec3<float>(0, 0, 0), x, 100, 0.0f, 0,
                               ~std::uintptr_t(0), ~0u, ~0u),
                1u);
      std::vector<std::pair<s32, float>> hits;
      phyRayCastHit hit;
      for (bool more = query.First(hit); more; more = query.Next(hit))
        hits.emplace_back(hit.mEntity.GetKind(), hit.mDistance);
      std::sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.second < b.second; });
      ASSERT_GE(hits.size(), 1u) << universeType << " " << systemType;
      EXPECT_EQ(hits[0].first, EEntityKind_Rigid) << universeType << " " << systemType;
      EXPECT_NEAR(hits[0].second, 4.0f, 1e-4f) << universeType << " " << systemType;
      for (const auto& h : hits) EXPECT_NE(h.first, EEntityKind_CRS) << universeType << " " << systemType;

      // Without nearest-first pruning every body on the ray comes, and the closest is the sphere.
      u.StartRayCast(query, 0, GVec3<float>(0, 0, 0), x, 100, 0.0f, 0, ~std::uintptr_t(0), ~0u, ~0u);
      std::multiset<s32> kinds;
      for (bool more = query.First(hit); more; more = query.Next(hit)) kinds.insert(hit.mEntity.GetKind());
      EXPECT_EQ(kinds.count(EEntityKind_Rigid), 2u) << universeType << " " << systemType;
      EXPECT_EQ(kinds.count(EEntityKind_Geom), 1u) << universeType << " " << systemType;
      ASSERT_TRUE(query.GetClosest(hit));
      EXPECT_EQ(hit.mEntity.GetKind(), EEntityKind_Rigid);
      EXPECT_EQ(hit.mEntity.GetMember(), static_cast<void*>(sphere.GetBody())) << universeType << " " << systemType;
      EXPECT_NEAR(hit.mDistance, 4.0f, 1e-4f);

      // A system destroyed in the middle of a walk through it ends that part of the walk.
      u.StartRayCast(query, 0, GVec3<float>(0, 0, 0), x, 100, 0.0f, 0, ~std::uintptr_t(0), ~0u, ~0u);
      bool inSystem = false;
      for (bool more = query.First(hit); more && !inSystem; more = more && query.Next(hit))
        inSystem = hit.mEntity.GetKind() == EEntityKind_Rigid;
      ASSERT_TRUE(inSystem);
      sphere = phyRigid();
      box = phyRigid();
      aside = phyRigid();
      hit = phyRayCastHit();
      crs.Destroy();
      while (query.Next(hit)) EXPECT_NE(hit.mEntity.GetKind(), EEntityKind_Rigid);
      u.Destroy();
    }
  }
}

}  // namespace
}  // namespace qoz::phy

namespace qoz::phy {
namespace {

// Far from the origin, the plain discriminant b^2 - a k subtracts two squares near 10^6 and
// keeps about 0.06 of them: a grazing entry came out far off.
TEST(ShapeRayPrecision, GrazingEntriesFarAway) {
  const GVec3<float> o(0, 0, 0), x(1, 0, 0);
  const double exact = 1000.0 - std::sqrt(1.0 - double(0.99f) * double(0.99f));
  TShapeSphere sphere;
  sphere.mRadius = 1.0f;
  sphere.mRadiusSq = 1.0f;
  sphere.UpdateDerived();
  TShapeCapsule capsule;
  capsule.mRadius = 1.0f;
  capsule.mRadiusSq = 1.0f;
  capsule.mLength = 4.0f;
  capsule.UpdateDerived();
  const struct {
    const IShape* shape;
    const char* name;
  } cases[] = {{&sphere, "sphere"}, {&capsule, "capsule side"}};
  for (const auto& c : cases) {
    // The capsule stands along y: its side is met like the sphere's.
    const GMat3x4<float> frame = numeric::ToMat3x4(TQuat::Identity(), GVec3<float>(1000, 0, 0.99f));
    col::TRayCollisionData hit;
    ASSERT_TRUE(c.shape->RayCast(frame, o, x, 2000.0f, 0.0f, hit)) << c.name;
    EXPECT_NEAR(hit.mDistance, exact, 2e-3) << c.name;
  }
}

}  // namespace
}  // namespace qoz::phy
