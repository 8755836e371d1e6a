// Occluders and the visible set: the occluder's silhouette, planes, fusion and containment, and the
// collection of a scene through its spatial index with occlusion, contribution and level of detail.
#include <algorithm>
#include <cmath>

#include "GfxFixture.h"
#include "gal/Stats.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/Projection.h"
#include "gfx/api/VisibleSet.h"

namespace qoz::test {
namespace {

using gfx::CScnOccluder;
using Occ = dtl::CRefPtr<CScnOccluder>;

// A vertical wall from (x0, y) to (x1, y), standing from base up by height.
Occ Wall(float x0, float x1, float y, float base, float height, const char* name = "wall") {
  Occ o(gfx::CWorld::CreateOccluder(HS(name), nullptr));
  const GVec3<float> points[2] = {{x0, y, base + 1.0f}, {x1, y, base}};
  EXPECT_TRUE(o->SetVertices(points, 2, height));
  return o;
}

struct TBox {
  float b[6];
};

class GfxOccluder : public GfxTest {};

TEST_F(GfxOccluder, FootprintBoundsAndRefusedFootprints) {
  Occ o(gfx::CWorld::CreateOccluder(HS("o"), nullptr));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetKind(), gfx::kKindOccluder);
  EXPECT_EQ(o->GetFlags(), 0x89u);
  EXPECT_EQ(gfx::CScnFrame::AsOccluder(o.get()), o.get());
  const GVec3<float> square[4] = {{0, 0, 2}, {4, 0, 1}, {4, 4, 3}, {0, 4, 1}};
  ASSERT_TRUE(o->SetVertices(square, 4, 5));
  EXPECT_FLOAT_EQ(o->GetBase(), 1.0f);
  EXPECT_FLOAT_EQ(o->GetHeight(), 5.0f);
  const gal::TTypedRange<GVec2<float>> range = o->GetVertices();
  ASSERT_EQ(range.Count(), 4u);
  EXPECT_EQ(range.mStride, 8u);
  EXPECT_EQ(range[2], GVec2<float>(4, 4));

  // Bounds over the prism, in the footprint's own coordinates whatever the frame's transform.
  o->SetLocalPosition(GVec3<float>(100, 100, 100));
  Scene().GetSpatialMgr()->Insert(o.get());
  Scene().GetSpatialMgr()->Update();
  const gfx::TKDop& b = o->GetSpatialNode()->GetBounds();
  EXPECT_FLOAT_EQ(b.mAxis[0].min, 0.0f);
  EXPECT_FLOAT_EQ(b.mAxis[0].max, 4.0f);
  EXPECT_FLOAT_EQ(b.mAxis[2].min, 1.0f);
  EXPECT_FLOAT_EQ(b.mAxis[2].max, 6.0f);

  // One point is refused, and the old footprint is gone all the same.
  EXPECT_FALSE(o->SetVertices(square, 1, 5));
  EXPECT_EQ(o->GetVertices().Count(), 0u);
  EXPECT_FALSE(o->Setup(GVec3<float>(2, -10, 2)));
  Scene().GetSpatialMgr()->Remove(o.get());
}

TEST_F(GfxOccluder, SetupFindsTheSilhouetteOrRefusesTheEye) {
  // A square seen from the front left: its extreme vertices as seen from the eye.
  Occ o(gfx::CWorld::CreateOccluder(HS("o"), nullptr));
  const GVec3<float> square[4] = {{0, 10, 0}, {4, 10, 0}, {4, 14, 0}, {0, 14, 0}};
  ASSERT_TRUE(o->SetVertices(square, 4, 3));
  ASSERT_TRUE(o->Setup(GVec3<float>(-10, 0, 1)));
  EXPECT_EQ(o->GetSilhouetteA(), 3);  // leftmost: every other vertex to its right
  EXPECT_EQ(o->GetSilhouetteB(), 1);
  EXPECT_FLOAT_EQ(o->GetNearDist(), 14.0f * 14.0f + 10.0f * 10.0f);
  ExpectNear(o->GetCorner(0), GVec3<float>(0, 14, 0), "A low");
  ExpectNear(o->GetCorner(2), GVec3<float>(4, 10, 3), "B high");
  for (u32 p = 0; p < CScnOccluder::kPlaneCount; ++p) {
    const GVec3<float>& n = o->GetPlane(p).mNormal;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << p;
  }

  // Inside the footprint there is no silhouette.
  EXPECT_FALSE(o->Setup(GVec3<float>(2, 12, 1)));
  EXPECT_EQ(o->GetSilhouetteA(), -1);
  EXPECT_EQ(o->GetSilhouetteB(), -1);

  // Straight above or below a vertex the planes have no direction: refused, where NaN planes would
  // hide everything. So is a wall seen edge-on, whose silhouette is a single vertex.
  const GVec3<float> refused[] = {{0, 10, 50}, {4, 10, -7}};
  for (const GVec3<float>& eye : refused) {
    EXPECT_FALSE(o->Setup(eye)) << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_EQ(o->GetSilhouetteA(), -1);
  }
  // Beside the edge from (0, 10) to (4, 10), on its line: the silhouette is another edge.
  EXPECT_TRUE(o->Setup(GVec3<float>(-6, 10, 0)));
  const Occ wall = Wall(-5, 5, 10, 0, 10);
  EXPECT_FALSE(wall->Setup(GVec3<float>(-8, 10, 0)));
  const GVec3<float> nan(std::nanf(""), 0, 0);
  EXPECT_FALSE(o->Setup(nan));
}

TEST_F(GfxOccluder, BoxesWhollyInTheHiddenSpaceAreOccluded) {
  const Occ wall = Wall(-5, 5, 10, 0, 10);
  const GVec3<float> eye(0, 0, 5);
  ASSERT_TRUE(wall->Setup(eye));
  const struct {
    const char* what;
    TBox box;
    bool occluded;
  } cases[] = {
      {"behind", {{-1, 1, 19, 21, 4, 6}}, true},
      {"large, far behind", {{-3, 3, 30, 40, 0, 10}}, true},
      {"crossing the wall towards the eye", {{-1, 1, 9, 11, 4, 6}}, false},
      {"in front", {{-1, 1, 5, 6, 4, 6}}, false},
      {"beside", {{9, 11, 19, 21, 4, 6}}, false},
      {"above", {{-1, 1, 19, 21, 19, 21}}, false},
      {"below", {{-1, 1, 19, 21, -9, -7}}, false},
      {"touching the left plane from inside", {{-9.5f, -9, 19, 21, 4, 6}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(wall->OccludesBox(c.box.b), c.occluded) << c.what;

  // However large the occluder, a box reaching in front of it stays.
  const Occ huge = Wall(-1000, 1000, 10, -1000, 2000);
  ASSERT_TRUE(huge->Setup(eye));
  const float crossing[6] = {-1, 1, 9.99f, 50, 0, 1};
  EXPECT_FALSE(huge->OccludesBox(crossing));
  const float behind[6] = {-1, 1, 10.01f, 50, 0, 1};
  EXPECT_TRUE(huge->OccludesBox(behind));
}

TEST_F(GfxOccluder, FusionWidensTheFartherOccluderOncePerSetup) {
  const GVec3<float> eye(0, 0, 5);
  const Occ nearWall = Wall(-5, 1, 10, 0, 10);
  const Occ farWall = Wall(-2, 6, 20, 1, 6);
  ASSERT_TRUE(nearWall->Setup(eye));
  ASSERT_TRUE(farWall->Setup(eye));
  // Straddling both walls' hidden spaces, in neither alone.
  const float straddling[6] = {-5, 5, 24, 26, 2, 4};
  EXPECT_FALSE(nearWall->OccludesBox(straddling));
  EXPECT_FALSE(farWall->OccludesBox(straddling));
  EXPECT_FALSE(nearWall->ContainsOccluder(*farWall));

  EXPECT_FALSE(farWall->Fuse(eye, *nearWall));  // only a nearer one widens a farther one
  EXPECT_TRUE(nearWall->Fuse(eye, *farWall));
  EXPECT_TRUE(farWall->IsFused());
  EXPECT_TRUE(farWall->OccludesBox(straddling));
  EXPECT_FALSE(nearWall->Fuse(eye, *farWall));  // once per setup
  ASSERT_TRUE(farWall->Setup(eye));
  EXPECT_FALSE(farWall->IsFused());
  EXPECT_FALSE(farWall->OccludesBox(straddling));

  // A farther wall turned towards the eye: its back plane, carried out to the nearer wall's left
  // plane, passes in front of the nearer wall. Widening it there would hide a box that nothing
  // hides; the fusion still qualifies but leaves that side alone.
  const Occ nearer = Wall(-10, 10, 10, -50, 100);
  Occ turned(gfx::CWorld::CreateOccluder(HS("turned"), nullptr));
  const GVec3<float> turnedPoints[2] = {{-2, 14, -20}, {62, 60, -20}};
  ASSERT_TRUE(turned->SetVertices(turnedPoints, 2, 40));
  ASSERT_TRUE(nearer->Setup(eye));
  ASSERT_TRUE(turned->Setup(eye));
  const float inFront[6] = {-8.05f, -7.95f, 9.85f, 9.95f, 0, 1};
  ASSERT_FALSE(nearer->OccludesBox(inFront));
  ASSERT_FALSE(turned->OccludesBox(inFront));
  EXPECT_TRUE(nearer->Fuse(eye, *turned));
  EXPECT_FALSE(turned->OccludesBox(inFront));

  // Apart as seen from the eye, or reaching above the nearer one's top: no fusion.
  const Occ aside = Wall(30, 40, 20, 1, 6);
  ASSERT_TRUE(aside->Setup(eye));
  EXPECT_FALSE(nearWall->Fuse(eye, *aside));
  const Occ tall = Wall(-2, 6, 20, 1, 60);
  ASSERT_TRUE(tall->Setup(eye));
  EXPECT_FALSE(nearWall->Fuse(eye, *tall));
}

TEST_F(GfxOccluder, ContainedOccludersLeaveTheListWhicheverComesFirst) {
  const GVec3<float> eye(0, 0, 5);
  const Occ big = Wall(-20, 20, 10, -5, 30, "big");
  const Occ small = Wall(-1, 1, 20, 4, 2, "small");
  const Occ other = Wall(100, 120, 10, 0, 5, "other");
  const Occ smaller = Wall(-0.5f, 0.5f, 30, 4, 1, "smaller");
  for (const Occ* o : {&big, &small, &other, &smaller}) ASSERT_TRUE((*o)->Setup(eye));
  ASSERT_TRUE(big->ContainsOccluder(*small));
  ASSERT_FALSE(small->ContainsOccluder(*big));

  const struct {
    std::vector<CScnOccluder*> in, out;
  } cases[] = {
      {{big.get(), small.get()}, {big.get()}},
      {{small.get(), big.get()}, {big.get()}},
      {{small.get(), other.get(), big.get()}, {other.get(), big.get()}},
      // The outer one moved up meets every later one.
      {{smaller.get(), small.get(), other.get(), big.get()}, {other.get(), big.get()}},
      {{other.get(), small.get()}, {other.get(), small.get()}},
  };
  for (const auto& c : cases) {
    dtl::svector<gfx::CScnFrame*> list;
    for (CScnOccluder* o : c.in) list.push_back(o);
    gfx::RemoveContainedOccluders(list);
    std::vector<CScnOccluder*> got;
    for (gfx::CScnFrame* f : list) got.push_back(static_cast<CScnOccluder*>(f));
    EXPECT_EQ(got, c.out);
  }
}

// A scene seen from the origin looking along +y, 90 degrees wide, up to 1000 away.
class GfxVisibleSet : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mGeometry = Geometry({});
    // Half extents 0, 3 and 4: a half diagonal of 5, exactly.
    mGeometry->box.mMin = GVec3<float>(0, -3, -4);
    mGeometry->box.mMax = GVec3<float>(0, 3, 4);
    mGeometry->sphere.mRadius = 5.0f;
    mSaved = *gfx::CAPI::GetCullingSettings();
    mStats = gal::Stats().mFrame;
  }
  void TearDown() override {
    *gfx::CAPI::GetCullingSettings() = mSaved;
    GfxTest::TearDown();
  }
  gfx::TCullingSettings& Settings() { return *gfx::CAPI::GetCullingSettings(); }

  gfx::CScnObj* Place(const GVec3<float>& p, const dtl::CRefPtr<FakeGeometry>& geometry = {}) {
    gfxScnObj o = mGroup.CreateObject(HS("box"));
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(geometry ? geometry : mGeometry);
    o.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
    o.Get()->SetLocalPosition(p);
    return o.Get();
  }
  CScnOccluder* AddWall(float x0, float x1, float y, float base, float height) {
    CScnOccluder* o = gfx::CWorld::CreateOccluder(HS("wall"), mGroup.Get());
    const GVec3<float> points[2] = {{x0, y, base}, {x1, y, base}};
    EXPECT_TRUE(o->SetVertices(points, 2, height));
    return o;
  }
  gfx::TVisibleSet Collect() {
    GMat4x4<float> projection, view;
    EXPECT_TRUE(gfx::BuildPerspectiveFovY(1.5707964f, 1.0f, 1.0f, 1000.0f, projection));
    EXPECT_TRUE(gfx::BuildLookAt(kEye, GVec3<float>(0, 1, 0), GVec3<float>(0, 0, 1), view));
    gfx::TVisibleSet set;
    gfx::CollectVisibleSet(*Scene().GetSpatialMgr(), kEye, projection * view, set);
    return set;
  }
  static bool Has(const gfx::TVisibleSet& set, u32 list, const gfx::CScnFrame* f) {
    const auto& l = set.mLists[list];
    return std::find(l.begin(), l.end(), f) != l.end();
  }

  static constexpr GVec3<float> kEye = GVec3<float>(0, 0, 0);
  gfxScnGrp mGroup;
  dtl::CRefPtr<FakeGeometry> mGeometry;
  gfx::TCullingSettings mSaved;
  gal::TStats::TFrame mStats;
};

TEST_F(GfxVisibleSet, CollectionTakesShownNodesOfEachKindThroughTheFrustum) {
  gfx::CScnObj* ahead = Place({0, 50, 0});
  gfx::CScnObj* behind = Place({0, -50, 0});
  gfx::CScnObj* disabled = Place({5, 50, 0});
  disabled->SetFlags(disabled->GetFlags() & ~gfx::kFlagEnabled);
  gfx::CScnObj* hidden = Place({-5, 50, 0});
  hidden->SetFlags(hidden->GetFlags() & ~gfx::kFlagVisible);
  CScnOccluder* wall = AddWall(-1, 1, 200, 0, 1);

  const gfx::TVisibleSet set = Collect();
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, ahead));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, behind));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, disabled));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, hidden));
  EXPECT_EQ(set.mLists[gfx::kVisibleObjects].size(), 1u);
  EXPECT_TRUE(Has(set, gfx::kVisibleOccluders, wall));
  wall->SetFlags(wall->GetFlags() & ~gfx::kFlagVisible);
  EXPECT_FALSE(Has(Collect(), gfx::kVisibleOccluders, wall));

  // Frustum culling off: every shown node wherever it is.
  Settings().mFrustumCulling = 0;
  const gfx::TVisibleSet all = Collect();
  EXPECT_TRUE(Has(all, gfx::kVisibleObjects, ahead));
  EXPECT_TRUE(Has(all, gfx::kVisibleObjects, behind));
  EXPECT_EQ(all.mLists[gfx::kVisibleObjects].size(), 2u);
}

TEST_F(GfxVisibleSet, OccludersHideCullableObjectsAndCountWhatTheyDid) {
  gfx::CScnObj* hiddenBehind = Place({-10, 100, 0});
  gfx::CScnObj* notCullable = Place({-10, 120, 0});
  notCullable->SetFlags(notCullable->GetFlags() & ~gfx::kFlagCullable);
  gfx::CScnObj* inFront = Place({0, 20, 0});
  dtl::CRefPtr<FakeGeometry> wideBox = Geometry({});
  wideBox->box.mMin = GVec3<float>(-20, -3, -4);
  wideBox->box.mMax = GVec3<float>(20, 3, 4);
  gfx::CScnObj* wide = Place({0, 150, 0}, wideBox);
  // Two walls side by side: the wide box behind both is hidden only once the nearer one widens the
  // farther one.
  CScnOccluder* nearWall = AddWall(-20, 1, 50, -30, 60);
  CScnOccluder* farWall = AddWall(-2, 40, 60, -20, 40);
  // Far behind the first wall, inside its hidden space: dropped as contained.
  AddWall(-1, 0, 300, 0, 1);
  // Starting straight below the eye: refused, where its planes would hide everything.
  AddWall(0, 0, 0, -5, 2)->SetVertices(std::vector<GVec3<float>>{{0, 0, -5}, {0, 50, -5}}.data(), 2, 2);

  gfx::TVisibleSet set = Collect();
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, hiddenBehind));
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, notCullable));
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, inFront));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, wide));
  const std::vector<gfx::CScnFrame*> inUse(set.mLists[gfx::kVisibleOccluders].begin(),
                                           set.mLists[gfx::kVisibleOccluders].end());
  EXPECT_EQ(inUse, (std::vector<gfx::CScnFrame*>{nearWall, farWall}));  // nearest first
  const gal::TStats::TFrame& now = gal::Stats().mFrame;
  EXPECT_EQ(now.mOccludersPrepared - mStats.mOccludersPrepared, 3u);
  EXPECT_EQ(now.mOccluderFusions - mStats.mOccluderFusions, 1u);
  EXPECT_EQ(now.mOccludersInUse - mStats.mOccludersInUse, 2u);
  EXPECT_EQ(now.mObjectsExamined - mStats.mObjectsExamined, 4u);
  EXPECT_EQ(now.mObjectsOccluded - mStats.mObjectsOccluded, 2u);
  EXPECT_EQ(now.mObjectsRemoved - mStats.mObjectsRemoved, 2u);

  Settings().mOccluderFusion = 0;
  set = Collect();
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, wide));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, hiddenBehind));
  Settings().mOcclusionCulling = 0;
  set = Collect();
  EXPECT_EQ(set.mLists[gfx::kVisibleObjects].size(), 4u);
  EXPECT_EQ(set.mLists[gfx::kVisibleOccluders].size(), 4u);
}

TEST_F(GfxVisibleSet, ContributionAndLevelOfDetailFollowTheSizeMetric) {
  Settings().mContributionCulling = 1;
  Settings().mContributionMinDistance = 25.0f;
  Settings().mContributionFactor = 0.1f;
  gfx::CScnObj* atLimit = Place({0, 25, 0});  // metric 0.2 at exactly the minimum distance
  atLimit->SetCullSizeFactor(0.0f);
  gfx::CScnObj* equal = Place({0, 50, 0});  // metric 5 / 50 = 0.1: equal to the factor, dropped
  gfx::CScnObj* larger = Place({10, 50, 0});
  larger->SetCullSizeFactor(1.5f);
  gfx::CScnObj* far = Place({0, 100, 0});
  far->SetFlags(far->GetFlags() & ~gfx::kFlagCullable);  // not cullable: still tested for size
  gfx::CScnObj* lod = Place({0, 20, 0});
  lod->SetFlags(lod->GetFlags() | gfx::kFlagDynamicLOD);

  gfx::TVisibleSet set = Collect();
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, atLimit));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, equal));
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, larger));
  EXPECT_FALSE(Has(set, gfx::kVisibleObjects, far));
  EXPECT_TRUE(Has(set, gfx::kVisibleObjects, lod));
  EXPECT_FLOAT_EQ(lod->GetLodMetric(), 5.0f / 20.0f);
  EXPECT_FLOAT_EQ(atLimit->GetLodMetric(), 1.0f);  // no automatic level: untouched
  EXPECT_EQ(gal::Stats().mFrame.mObjectsRemoved - mStats.mObjectsRemoved, 2u);
  EXPECT_EQ(gal::Stats().mFrame.mObjectsOccluded - mStats.mObjectsOccluded, 0u);

  // With occlusion culling off the set stays as the query gave it: no size test, no metric.
  Settings().mOcclusionCulling = 0;
  lod->SetLocalPosition(GVec3<float>(0, 40, 0));
  set = Collect();
  EXPECT_EQ(set.mLists[gfx::kVisibleObjects].size(), 5u);
  EXPECT_FLOAT_EQ(lod->GetLodMetric(), 5.0f / 20.0f);
}

}  // namespace
}  // namespace qoz::test
