// Mesh geometries and the shape manager's records, the ground's triangle materials in ray hits,
// the swept-volume and time-of-impact routines, and the reports of geometry pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "FakeMember.h"
#include "MeshDoc.h"
#include "phy/CGeom.h"
#include "phy/CMaterialManager.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "phy/GenPairTable.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/ReportMakers.h"
#include "phy/col/TimeOfImpact.h"
#include "phy/phyAPI.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyReportCollector.h"
#include "support/PhyUniverseTest.h"

namespace qoz::phy {
namespace {

using namespace meshtest;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

TPose At(float x, float y, float z) { return TPose(V3(x, y, z), TQuat::Identity()); }

// The mesh dictionary as a geometry descriptor holds it, optionally with per-face materials.
restest::Node MeshEntry(const TMeshDoc& doc, std::vector<std::string> palette = {}, std::vector<u8> faceMtl = {}) {
  restest::Node mesh = doc.Build();
  if (!palette.empty()) {
    std::vector<restest::Node> names;
    for (const std::string& n : palette) names.push_back(restest::Id(n));
    mesh.items.push_back(restest::Id("material_palette"));
    mesh.items.push_back(restest::Arr(names));
    mesh.items.push_back(restest::Id("vec_face_local_mtl"));
    mesh.items.push_back(restest::Bin(1, faceMtl));
  }
  return restest::Dict({restest::Id("phyMesh_Descriptor"), mesh});
}

class PhyMeshes : public test::PhyUniverseTest {
 protected:
  CShapeManager& Manager() { return *GetShapeManagerObject(); }
  // The resource behind a lock; kept until after the module's shutdown, as the resource manager
  // would keep a locked one.
  resLock File(const restest::Node& doc) {
    mFiles.push_back(std::make_unique<TLoaded>(doc));
    return mFiles.back()->Root();
  }

  std::vector<std::unique_ptr<TLoaded>> mFiles;
};

TEST_F(PhyMeshes, LoadingRefusesWhatTheReaderRefuses) {
  const resLock good = File(MeshEntry(GridDoc(2, 1.0f)));
  TShape_Descriptor* record = Manager().LoadMeshDescriptor(good, 0, 7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mKind, TShape_Descriptor::kTriMesh);
  EXPECT_EQ(record->mRefCount, 0u);
  EXPECT_EQ(record->mUser, 7u);
  ASSERT_NE(record->mMesh, nullptr);
  EXPECT_EQ(record->mMesh->mNumFaces, 32u);
  // Every load makes its own descriptor.
  TShape_Descriptor* again = Manager().LoadMeshDescriptor(good, 0, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->mMesh, record->mMesh);
  EXPECT_EQ(Manager().GetRecordCount(), 2u);

  // A face material past the palette, a missing entry, no lock: no record.
  const resLock bad = File(MeshEntry(GridDoc(1, 1.0f), {"Sand"}, {0, 0, 0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(Manager().LoadMeshDescriptor(bad, 0, 0), nullptr);
  const resLock elsewhere = File(restest::Dict({restest::Id("other"), GridDoc(1, 1.0f).Build()}));
  EXPECT_EQ(Manager().LoadMeshDescriptor(elsewhere, 0, 0), nullptr);
  EXPECT_EQ(Manager().LoadMeshDescriptor(resLock(), 0, 0), nullptr);
  EXPECT_EQ(Manager().GetRecordCount(), 2u);
}

TEST_F(PhyMeshes, RecordsLiveAsLongAsTheirReferences) {
  const resLock file = File(MeshEntry(GridDoc(1, 1.0f)));
  TShape_Descriptor* record = Manager().LoadMeshDescriptor(file, 0, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Manager().AddRef(record), record);
  EXPECT_EQ(Manager().AddRef(record), record);
  Manager().Release(record);
  EXPECT_TRUE(Manager().IsLive(record));
  Manager().Release(record);
  EXPECT_FALSE(Manager().IsLive(record));
  EXPECT_EQ(Manager().GetRecordCount(), 0u);
  // Back in the pool: a second release must not return it (or destroy its mesh) again.
  Manager().Release(record);
  EXPECT_EQ(Manager().GetRecordCount(), 0u);
  TShape_Descriptor* next = Manager().LoadMeshDescriptor(file, 0, 0);
  TShape_Descriptor* other = Manager().LoadMeshDescriptor(file, 0, 0);
  ASSERT_NE(next, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(next, other) << "the pool's free ring holds each record once";
  EXPECT_EQ(Manager().GetRecordCount(), 2u);

  // The keep word survives a count of 0; Clear takes everything.
  TShape_Descriptor* kept = Manager().LoadMeshDescriptor(file, 1, 0);
  Manager().Release(kept);
  EXPECT_TRUE(Manager().IsLive(kept));
  Manager().Clear();
  EXPECT_EQ(Manager().GetRecordCount(), 0u);
  EXPECT_FALSE(Manager().IsLive(next));
  Manager().Release(kept);
  int local = 0;
  Manager().Release(reinterpret_cast<TShape_Descriptor*>(&local));
  Manager().Release(nullptr);
}

TEST_F(PhyMeshes, MeshGeometriesHoldTheirRecord) {
  const resLock file = File(MeshEntry(GridDoc(2, 1.0f)));
  const resLock boxFile = File(MeshEntry(BoxDoc(V3(1, 1, 1))));
  TShape_Descriptor* ground = Manager().LoadMeshDescriptor(file, 0, 0);
  TShape_Descriptor* box = Manager().LoadMeshDescriptor(boxFile, 0, 0);
  ASSERT_TRUE(ground && box);

  CGeom* g = U().CreateGroundMesh(ground);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(ground->mRefCount, 1u);
  EXPECT_EQ(g->mFlags, u32(kGeomStatic | kGeomBoundary));
  ASSERT_EQ(U().GetGroundMeshes().size(), 1u);
  EXPECT_EQ(U().GetGroundMeshes()[0], g);
  // The ground stays where its triangles are.
  g->SetPose(At(5, 5, 5));
  EXPECT_EQ(g->mPose.mPosition, V3());
  const col::TBoundingVolume& bounds = g->GetVolume();
  EXPECT_NEAR(bounds.P0().x, -2.02f, 1e-5f);
  EXPECT_NEAR(bounds.P1().y, 2.02f, 1e-5f);
  g->SetEnabled(false);
  EXPECT_TRUE(U().GetGroundMeshes().empty());
  g->SetEnabled(true);
  EXPECT_EQ(U().GetGroundMeshes().size(), 1u);

  CGeom* hull = U().CreateConvexMesh(box, At(10, 0, 0), 0);
  CGeom* full = U().CreateFullMesh(box, At(-10, 0, 0), kGeomStatic);
  ASSERT_TRUE(hull && full);
  EXPECT_EQ(box->mRefCount, 2u);
  EXPECT_EQ(hull->GetShape()->GetKind(), u32(kShapeConvexTriMesh));
  EXPECT_EQ(full->GetShape()->GetKind(), u32(kShapeFullTriMesh));
  EXPECT_NEAR(hull->GetVolume().P0().x, 10 - 1.01f, 1e-5f);
  EXPECT_NEAR(full->GetVolume().P1().x, -10 + 1.01f, 1e-5f);

  // A record that is not live makes no geometry.
  EXPECT_EQ(U().CreateConvexMesh(nullptr, At(0, 0, 0), 0), nullptr);
  TShape_Descriptor copy = *box;
  EXPECT_EQ(U().CreateFullMesh(&copy, At(0, 0, 0), 0), nullptr);

  // The last geometry over a record takes the record (and its mesh) with it.
  phyGeom(hull->GetProxyObject()).Destroy();
  EXPECT_TRUE(Manager().IsLive(box));
  phyGeom(full->GetProxyObject()).Destroy();
  EXPECT_FALSE(Manager().IsLive(box));
  phyGeom(g->GetProxyObject()).Destroy();
  EXPECT_FALSE(Manager().IsLive(ground));
  EXPECT_TRUE(U().GetGroundMeshes().empty());
  EXPECT_EQ(Manager().GetRecordCount(), 0u);
}

// The shape manager takes its records at the module's shutdown, but a mesh geometry holds its
// descriptor itself: rays after the shutdown, and after a restart, still read whole meshes, and the
// last geometry to go takes the descriptor with it.
TEST_F(PhyMeshes, MeshGeometriesKeepTheirDescriptorsPastTheModulesShutdown) {
  const resLock gridFile = File(MeshEntry(GridDoc(4, 1.0f)));
  const resLock boxFile = File(MeshEntry(BoxDoc(V3(1, 1, 1))));
  TShape_Descriptor* box = Manager().LoadMeshDescriptor(boxFile, 0, 0);
  CGeom* ground = U().CreateGroundMesh(Manager().LoadMeshDescriptor(gridFile, 0, 0));
  CGeom* hull = U().CreateConvexMesh(box, At(1.5f, 0.5f, 3), 0);
  CGeom* full = U().CreateFullMesh(Manager().AddRef(box), At(-1.5f, 0.5f, 3), kGeomStatic);
  ASSERT_TRUE(ground && hull && full);
  const CTriMesh_Descriptor* boxMesh = static_cast<CGeomTriMesh*>(hull)->GetMesh();
  const CTriMesh_Descriptor* gridMesh = static_cast<CGeomTriMesh*>(ground)->GetMesh();
  // The record's hold and one per geometry.
  EXPECT_EQ(boxMesh->GetHolderCount(), 3u);
  EXPECT_EQ(gridMesh->GetHolderCount(), 2u);

  phyRayCastQuery query = phyRayCastQuery::Create(100);
  const auto down = [&](float x) {
    mUniverse.StartRayCast(query, phyRayCastQuery::kNearestFirst, V3(x, 0.5f, 10), V3(0, 0, -1), 20, 0.0f, 0,
                           ~std::uintptr_t(0), ~0u, ~0u);
    phyRayCastHit hit;
    return query.FindClosest(hit) ? hit.mDistance : -1.0f;
  };
  const auto expectWhole = [&](const char* when) {
    EXPECT_NEAR(down(0.0f), 10.0f, 1e-4f) << when;   // the ground
    EXPECT_NEAR(down(1.5f), 6.0f, 1e-4f) << when;    // the hull's top
    EXPECT_NEAR(down(-1.5f), 6.0f, 1e-4f) << when;   // the full mesh's top
  };
  expectWhole("running");
  ASSERT_TRUE(phy::Shutdown());
  EXPECT_EQ(boxMesh->GetHolderCount(), 2u);
  EXPECT_EQ(gridMesh->GetHolderCount(), 1u);
  expectWhole("after the shutdown");
  ASSERT_TRUE(phy::Init(nullptr));
  expectWhole("after a restart");

  // The geometries of the old module's records release nothing of the new manager's.
  const resLock otherFile = File(MeshEntry(GridDoc(1, 1.0f)));
  TShape_Descriptor* other = Manager().LoadMeshDescriptor(otherFile, 0, 0);
  Manager().AddRef(other);
  phyGeom(hull->GetProxyObject()).Destroy();
  EXPECT_EQ(boxMesh->GetHolderCount(), 1u);
  phyGeom(ground->GetProxyObject()).Destroy();
  phyGeom(full->GetProxyObject()).Destroy();
  EXPECT_TRUE(Manager().IsLive(other));
  EXPECT_EQ(Manager().GetRecordCount(), 1u);
}

// Meshes take part in the step like the primitives: the ground as a static boundary (paired with
// moving members only), a hull as a regular member.
TEST_F(PhyMeshes, MeshGeometriesPairInTheStep) {
  const resLock groundFile = File(MeshEntry(GridDoc(4, 1.0f)));
  const resLock boxFile = File(MeshEntry(BoxDoc(V3(1, 1, 1))));
  CGeom* ground = U().CreateGroundMesh(Manager().LoadMeshDescriptor(groundFile, 0, 0));
  CGeom* hull = U().CreateConvexMesh(Manager().LoadMeshDescriptor(boxFile, 0, 0), At(0, 0, 0.5f), 0);
  CGeom* rock = U().CreateBox(V3(1, 1, 1), At(2, 2, 0), At(0, 0, 0), kGeomStatic);
  CGeom* ball = U().CreateSphere(0.5f, At(10, 10, 3), At(0, 0, 0), 0);
  ASSERT_TRUE(ground && hull && rock && ball);
  // Each pair as its two geometries (in address order) and its state.
  const auto pairs = [&]() {
    std::map<std::pair<CGeom*, CGeom*>, u32> out;
    for (bp::TPairTable::TPool::TWalk w(U().GetPairTable()->GetPairs()); w; w.Next()) {
      CGeom* a = AsGeom(static_cast<IMemberEntity*>(
          U().GetBroadPhase()->GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyA))));
      CGeom* b = AsGeom(static_cast<IMemberEntity*>(
          U().GetBroadPhase()->GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB))));
      out[{std::min(a, b), std::max(a, b)}] = w.Get()->mState;
    }
    return out;
  };
  const auto key = [](CGeom* a, CGeom* b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
  mUniverse.Update(0.1f, phyReportCollector());
  // The hull meets the ground and the rock, the rock (a regular member, though static) the
  // ground; the ball is away from everything.
  using TPairs = std::map<std::pair<CGeom*, CGeom*>, u32>;
  EXPECT_EQ(pairs(), (TPairs{{key(hull, ground), 1}, {key(hull, rock), 1}, {key(rock, ground), 1}}));
  hull->MoveTo(At(0, 0, 10), 0.05f);
  mUniverse.Update(0.1f, phyReportCollector());
  mUniverse.Update(0.1f, phyReportCollector());
  EXPECT_EQ(pairs(), (TPairs{{key(hull, ground), 3}, {key(hull, rock), 3}, {key(rock, ground), 2}}));
  EXPECT_NEAR(hull->mPose.mPosition.z, 10.0f, 1e-5f);
}

// A convex mesh sunk into the ground or a full mesh overlaps it and gets the contacts a box of the
// same size gets there; lifted clear, neither touches.
TEST_F(PhyMeshes, AConvexMeshMeetsTheGroundAndFullMeshesAsABoxDoes) {
  const resLock gridFile = File(MeshEntry(GridDoc(4, 1.0f)));
  const resLock boxFile = File(MeshEntry(BoxDoc(V3(1, 1, 1))));
  CGeom* ground = U().CreateGroundMesh(Manager().LoadMeshDescriptor(gridFile, 0, 0));
  CGeom* full = U().CreateFullMesh(Manager().LoadMeshDescriptor(gridFile, 0, 0), At(20, 0, 0), kGeomStatic);
  CGeom* hull = U().CreateConvexMesh(Manager().LoadMeshDescriptor(boxFile, 0, 0), At(0, 0, 0), 0);
  CGeom* box = U().CreateBox(V3(1, 1, 1), At(0, 0, 0), At(0, 0, 0), 0);
  ASSERT_TRUE(ground && full && hull && box);
  for (CGeom* mesh : {ground, full}) {
    GMat3x4<float> meshFrame;
    mesh->GetWorldTransform(meshFrame);
    const float x = mesh == ground ? 0.3f : 20.3f;
    for (const float z : {0.5f, 0.9f, 1.2f}) {
      const bool touching = z < 1.0f;
      col::TContactManifold fromBox, fromHull;
      GMat3x4<float> frame = GMat3x4<float>::Identity();
      frame.SetTranslation(V3(x, -0.2f, z));
      const auto what = [&] { return ::testing::Message() << (mesh == ground ? "ground" : "full") << " z " << z; };
      EXPECT_EQ(GenOverlapShapes(box->GetShape(), frame, mesh->GetShape(), meshFrame, nullptr), touching) << what();
      EXPECT_EQ(GenOverlapShapes(hull->GetShape(), frame, mesh->GetShape(), meshFrame, nullptr), touching) << what();
      EXPECT_EQ(GenOverlapShapes(mesh->GetShape(), meshFrame, hull->GetShape(), frame, nullptr), touching) << what();
      ASSERT_EQ(GenContactShapes(box->GetShape(), frame, mesh->GetShape(), meshFrame, &fromBox, nullptr), touching)
          << what();
      ASSERT_EQ(GenContactShapes(hull->GetShape(), frame, mesh->GetShape(), meshFrame, &fromHull, nullptr), touching)
          << what();
      if (!touching) continue;
      EXPECT_NEAR(fromHull.mDepth, 1.0f - z, 1e-4f) << what();
      EXPECT_NEAR(fromHull.mDepth, fromBox.mDepth, 1e-4f) << what();
      EXPECT_NEAR(fromHull.mNormal.z, fromBox.mNormal.z, 1e-4f) << what();
      EXPECT_GE(fromHull.mCount, 3u) << what();
    }
  }
}

TEST_F(PhyMeshes, GroundHitsReportTheirTriangleMaterial) {
  // Two cells: triangles 0 and 1 cover x in [-1, 0], 2 and 3 x in [0, 1] (y in [-1, 0]).
  const resLock painted = File(MeshEntry(GridDoc(1, 1.0f), {"Sand", "Rock"}, {0, 0, 1, 1, 0, 0, 1, 1}));
  const resLock plain = File(MeshEntry(GridDoc(1, 1.0f)));
  TShape_Descriptor* withMaterials = Manager().LoadMeshDescriptor(painted, 0, 0);
  TShape_Descriptor* without = Manager().LoadMeshDescriptor(plain, 0, 0);
  ASSERT_TRUE(withMaterials && without);
  CMaterialManager& materials = *GetMaterialManagerObject();
  const s32 sand = materials.FindOrAdd(qot::HashString<qot::CHStrMgrNS>("Sand"));
  const s32 rock = materials.FindOrAdd(qot::HashString<qot::CHStrMgrNS>("Rock"));
  ASSERT_NE(sand, rock);

  CGeom* ground = U().CreateGroundMesh(withMaterials);
  ASSERT_NE(ground, nullptr);
  phyGeom(ground->GetProxyObject()).SetMaterial(rock);
  phyRayCastQuery query = phyRayCastQuery::Create(100);
  phyRayCastHit hit;
  const auto castDown = [&](float x, float y) {
    hit = phyRayCastHit();
    mUniverse.StartRayCast(query, phyRayCastQuery::kReportMaterial | phyRayCastQuery::kNearestFirst, V3(x, y, 5),
                           V3(0, 0, -1), 10, 0, 0, ~std::uintptr_t(0), ~0u, 0);
    return query.FindClosest(hit);
  };
  ASSERT_TRUE(castDown(-0.5f, -0.7f));
  EXPECT_NEAR(hit.mDistance, 5.0f, 1e-5f);
  EXPECT_EQ(hit.mMaterial, u32(sand)) << "the triangle's own material, not the geometry's";
  ASSERT_TRUE(castDown(0.7f, -0.2f));
  EXPECT_EQ(hit.mMaterial, u32(rock));

  // A ground without per-face materials reports the geometry's.
  phyGeom(ground->GetProxyObject()).Destroy();
  CGeom* bare = U().CreateGroundMesh(without);
  ASSERT_NE(bare, nullptr);
  phyGeom(bare->GetProxyObject()).SetMaterial(sand);
  ASSERT_TRUE(castDown(0.5f, 0.5f));
  EXPECT_EQ(hit.mMaterial, u32(sand));
}

TEST_F(PhyMeshes, OverlapIntervalsOfMovingGeometries) {
  CGeom* a = U().CreateSphere(1, At(0, 0, 0), At(0, 0, 0), 0);
  CGeom* b = U().CreateSphere(1, At(5, 0, 0), At(0, 0, 0), 0);
  CGeom* c = U().CreateSphere(1, At(10, 0, 0), At(0, 0, 0), 0);
  ASSERT_TRUE(a && b && c);
  a->MoveTo(At(10, 0, 0), 1.0f);
  // A's swept capsule against B's box at rest grown by A's radius: x in [3, 7] of the 10.
  col::Range<float> interval{0.0f, 1.0f};
  ASSERT_TRUE(col::OverlapInterval(*a, 0.0f, *b, 0.0f, interval));
  EXPECT_NEAR(interval.min, 0.3f, 1e-5f);
  EXPECT_NEAR(interval.max, 0.7f, 1e-5f);
  // Both moving, towards each other: they meet when 10 - 20 t = 2.
  c->MoveTo(At(0, 0, 0), 1.0f);
  interval = {0.0f, 1.0f};
  ASSERT_TRUE(col::OverlapInterval(*a, 0.0f, *c, 0.0f, interval));
  EXPECT_NEAR(interval.min, 0.4f, 1e-5f);
  EXPECT_NEAR(interval.max, 0.6f, 1e-5f);
  // Passing 3 apart never touches.
  c->MoveTo(At(0, 3, 0), 1.0f);
  c->SetPose(At(10, 3, 0));
  c->MoveTo(At(0, 3, 0), 1.0f);
  interval = {0.0f, 1.0f};
  EXPECT_FALSE(col::OverlapInterval(*a, 0.0f, *c, 0.0f, interval));
  // Neither moving: the interval stays.
  interval = {0.25f, 0.5f};
  EXPECT_TRUE(col::OverlapInterval(*b, 0.0f, *b, 0.0f, interval));
  EXPECT_EQ(interval.min, 0.25f);
}

TEST_F(PhyMeshes, TimeOfImpactFindsTheFirstContact) {
  CGeom* a = U().CreateSphere(1, At(0, 0, 0), At(0, 0, 0), 0);
  CGeom* b = U().CreateSphere(1, At(5, 0, 0), At(0, 0, 0), 0);
  ASSERT_TRUE(a && b);
  struct Case {
    float target;
    float contact;
  };
  // Slow enough for the middle test to find the overlap, and fast enough to tunnel through B
  // between the samples (the cast of the relative path finds it).
  for (const Case c : {Case{10, 0.3f}, Case{20, 0.15f}, Case{100, 0.03f}}) {
    SCOPED_TRACE(c.target);
    a->SetPose(At(0, 0, 0));
    a->MoveTo(At(c.target, 0, 0), 1.0f);
    col::Range<float> interval{0.0f, 1.0f};
    u32 tests = 0;
    ASSERT_TRUE(col::TimeOfImpact(*a, 0.0f, *b, 0.0f, interval, 1e-4f, tests, nullptr));
    EXPECT_LE(interval.max - interval.min, 1e-4f);
    EXPECT_LE(interval.min, c.contact + 1e-4f);
    EXPECT_GE(interval.max, c.contact - 1e-4f);
    EXPECT_GT(tests, 3u);
  }
  // Already touching at the start; never touching.
  a->SetPose(At(4, 0, 0));
  col::Range<float> interval{0.0f, 1.0f};
  u32 tests = 0;
  ASSERT_TRUE(col::TimeOfImpact(*a, 0.0f, *b, 0.0f, interval, 1e-4f, tests, nullptr));
  EXPECT_EQ(interval.max, 0.0f);
  EXPECT_EQ(tests, 1u);
  a->SetPose(At(0, 5, 0));
  a->MoveTo(At(10, 5, 0), 1.0f);
  interval = {0.0f, 1.0f};
  EXPECT_FALSE(col::TimeOfImpact(*a, 0.0f, *b, 0.0f, interval, 1e-4f, tests, nullptr));
}

TEST_F(PhyMeshes, GroundCandidatesAndTimeOfImpact) {
  const resLock file = File(MeshEntry(GridDoc(4, 1.0f)));
  TShape_Descriptor* record = Manager().LoadMeshDescriptor(file, 0, 0);
  ASSERT_NE(record, nullptr);
  CGeom* ground = U().CreateGroundMesh(record);
  CGeom* ball = U().CreateSphere(0.5f, At(0.3f, 0.2f, 5), At(0, 0, 0), 0);
  ASSERT_TRUE(ground && ball);
  // Falling 10 in one second: the ball's bottom reaches z = 0 at t = 0.45.
  ball->MoveTo(At(0.3f, 0.2f, -5), 1.0f);
  dtl::vector<u16> candidates;
  col::Range<float> interval{0.0f, 1.0f};
  ASSERT_TRUE(col::GroundCandidates(*ball, 0.0f, *ground, interval, candidates));
  // The test mesh's tree is one leaf: every face is a candidate, and all of them lie at z = 0, so
  // the path can meet them from 4.5 to 5.5 of its 10.
  EXPECT_EQ(candidates.size(), 128u);
  EXPECT_NEAR(interval.min, 0.45f, 1e-5f);
  EXPECT_NEAR(interval.max, 0.55f, 1e-5f);
  u32 tests = 0;
  ASSERT_TRUE(col::TimeOfImpactGround(*ball, 0.0f, *ground, candidates, interval, 1e-4f, tests));
  EXPECT_LE(interval.max - interval.min, 1e-4f);
  EXPECT_NEAR(0.5f * (interval.min + interval.max), 0.45f, 2e-4f);
  EXPECT_GT(tests, 1u);
  // From 0 the path crosses the ground at 0.5: the bisection starts there.
  interval = {0.0f, 1.0f};
  ASSERT_TRUE(col::TimeOfImpactGround(*ball, 0.0f, *ground, candidates, interval, 1e-4f, tests));
  EXPECT_NEAR(0.5f * (interval.min + interval.max), 0.45f, 2e-4f);

  // Beside the ground the path crosses no candidate.
  ball->SetPose(At(20, 0, 5));
  ball->MoveTo(At(20, 0, -5), 1.0f);
  interval = {0.0f, 1.0f};
  ASSERT_TRUE(col::GroundCandidates(*ball, 0.0f, *ground, interval, candidates));
  interval = {0.0f, 1.0f};
  EXPECT_FALSE(col::TimeOfImpactGround(*ball, 0.0f, *ground, candidates, interval, 1e-4f, tests));
  // At rest touching the ground: contact at once.
  ball->SetPose(At(0.5f, 0.5f, 0.25f));
  interval = {0.0f, 1.0f};
  ASSERT_TRUE(col::GroundCandidates(*ball, 0.0f, *ground, interval, candidates));
  ASSERT_TRUE(col::TimeOfImpactGround(*ball, 0.0f, *ground, candidates, interval, 1e-4f, tests));
  EXPECT_EQ(interval.max, 0.0f);
  EXPECT_EQ(tests, 1u);
  // Not a ground: nothing.
  EXPECT_FALSE(col::GroundCandidates(*ball, 0.0f, *ball, interval, candidates));
}

TEST_F(PhyMeshes, GeometryPairReportsNameABodysGeometryAsTheBody) {
  test::FakeMember body(EEntityKind_Rigid);
  int bodyData = 0, geomData = 0;
  body.mUserData = &bodyData;
  CGeomSphere bodyGeom(&body, 1.0f, At(0, 0, 0), At(0, 0, 0), 0);
  CGeom* loose = U().CreateBox(V3(1, 1, 1), At(1, 0, 0), At(0, 0, 0), 0);
  ASSERT_NE(loose, nullptr);
  loose->mUserData = &geomData;

  phyIntersectionReport report;
  Make_phyOverlapReport_G2G(report, &bodyGeom, loose);
  EXPECT_EQ(report.mEntityA.GetKind(), EEntityKind_Rigid);
  EXPECT_EQ(report.mEntityA.GetIdentity(), body.GetProxy());
  EXPECT_EQ(report.mUserDataA, &bodyData);
  EXPECT_EQ(report.mEntityB.GetKind(), EEntityKind_Geom);
  EXPECT_EQ(report.mUserDataB, &geomData);
  EXPECT_EQ(report.mDetailKind, phyIntersectionReport::kDetailOverlap);
  EXPECT_EQ(report.mState, 1);

  col::TContactManifold manifold;
  manifold.mCount = 20;
  manifold.mNormal = V3(0, 0, 1);
  manifold.mDepth = 0.25f;
  for (u32 i = 0; i < manifold.mCount; ++i) manifold.mPoints[i].mDepth = float(i);
  Make_phyContactReport_G2G(report, loose, &bodyGeom, manifold);
  EXPECT_EQ(report.mEntityB.GetKind(), EEntityKind_Rigid);
  EXPECT_EQ(report.mDetailKind, phyIntersectionReport::kDetailContact);
  EXPECT_EQ(report.mContact.mCount, 16);
  EXPECT_EQ(report.mContact.mDepths[15], 15.0f);
  EXPECT_EQ(report.mContact.mDepth, 0.25f);
  EXPECT_EQ(report.mStartTime, -1.0f);
  EXPECT_EQ(report.mTime, 0.0f);
}

}  // namespace
}  // namespace qoz::phy
