// The spatial index: frusta and their corners, boxes, and queries over the scene's volume tree.
#include <cmath>

#include "GfxFixture.h"
#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/Projection.h"

namespace qoz::test {
namespace {

using gfx::CSpatialMgr;
using gfx::TFrustum;
using gfx::TKDop;

constexpr float kC = 0.70710677f;

void ExpectPlane(const GVec4<float>& a, const GVec4<float>& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
  EXPECT_NEAR(a.w, b.w, 1e-5f) << what;
}

// The frustum of a camera at the origin looking down -z, 90 degrees wide and high, from 1 to 10.
TFrustum KnownFrustum() {
  GMat4x4<float> p;
  EXPECT_TRUE(gfx::BuildPerspectiveFovY(1.5707964f, 1.0f, 1.0f, 10.0f, p));
  TFrustum f;
  EXPECT_TRUE(f.FromMatrix(p));
  return f;
}

// The box x in [x0, x1], |y| <= 5, |z| <= 5 as a frustum.
TFrustum SlabFrustum(float x0, float x1) {
  TFrustum f;
  f.mPlanes[0] = GVec4<float>(1, 0, 0, -x0);
  f.mPlanes[1] = GVec4<float>(-1, 0, 0, x1);
  f.mPlanes[2] = GVec4<float>(0, 1, 0, 5);
  f.mPlanes[3] = GVec4<float>(0, -1, 0, 5);
  f.mPlanes[4] = GVec4<float>(0, 0, -1, 5);
  f.mPlanes[5] = GVec4<float>(0, 0, 1, 5);
  return f;
}

TEST(GfxFrustum, PlanesAndCornersOfAKnownProjection) {
  const TFrustum f = KnownFrustum();
  ExpectPlane(f.mPlanes[0], GVec4<float>(kC, 0, -kC, 0), "left");
  ExpectPlane(f.mPlanes[1], GVec4<float>(-kC, 0, -kC, 0), "right");
  ExpectPlane(f.mPlanes[2], GVec4<float>(0, kC, -kC, 0), "bottom");
  ExpectPlane(f.mPlanes[3], GVec4<float>(0, -kC, -kC, 0), "top");
  ExpectPlane(f.mPlanes[4], GVec4<float>(0, 0, -1, -1), "near");
  ExpectPlane(f.mPlanes[5], GVec4<float>(0, 0, 1, 10), "far");
  const GVec3<float> corners[8] = {{-1, -1, -1}, {1, -1, -1},   {-1, 1, -1},   {1, 1, -1},
                                   {-10, -10, -10}, {10, -10, -10}, {-10, 10, -10}, {10, 10, -10}};
  for (u32 n = 0; n < 8; ++n) ExpectNear(f.GetCorner(n), corners[n], "corner");
  const TKDop d = gfx::ComputeFrustumKDop(f);
  EXPECT_NEAR(d.mAxis[0].min, -10, 1e-4f);
  EXPECT_NEAR(d.mAxis[0].max, 10, 1e-4f);
  EXPECT_NEAR(d.mAxis[2].min, -10, 1e-4f);
  EXPECT_NEAR(d.mAxis[2].max, -1, 1e-4f);
  EXPECT_NEAR(d.mAxis[3].max, 20 * kC, 1e-3f);
  EXPECT_NEAR(d.mAxis[6].min, -20 * kC, 1e-3f);  // (z - x)c at (10, y, -10)
  EXPECT_NEAR(d.mAxis[6].max, 0.0f, 1e-3f);      // at (-1, y, -1) and (-10, y, -10)

  // Corners of planes that do not meet in a point are the origin.
  TFrustum parallel = SlabFrustum(-1, 1);
  parallel.mPlanes[2] = parallel.mPlanes[0];
  for (u32 n : {0u, 1u, 4u, 5u}) EXPECT_EQ(parallel.GetCorner(n), GVec3<float>()) << n;
  // A degenerate matrix keeps planes that hold everything instead of dividing by zero.
  TFrustum none;
  EXPECT_FALSE(none.FromMatrix(GMat4x4<float>()));
  for (const GVec4<float>& p : none.mPlanes) EXPECT_EQ(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w, 0.0f);
}

TEST(GfxFrustum, BoxesGrowAndBecomeSpheresByTheirLargestHalfSize) {
  gfx::TAABox box;
  box.Set({0, 0, 0}, {2, 4, 6});
  ExpectNear(box.mCentre, GVec3<float>(1, 2, 3), "centre");
  ExpectNear(box.GetSize(), GVec3<float>(2, 4, 6), "size");
  ExpectNear(box.GetHalfSize(), GVec3<float>(1, 2, 3), "half");
  const gfx::TBoundSphere s = box.ToSphere();
  ExpectNear(s.mCenter, GVec3<float>(1, 2, 3), "sphere centre");
  EXPECT_FLOAT_EQ(s.mRadius, 3.0f);
  gfx::TAABox grown;
  grown.Extend(GVec3<float>(5, -1, 0));
  ExpectNear(grown.mMin, GVec3<float>(5, -1, 0), "one point");
  grown.Extend(box);
  ExpectNear(grown.mMin, GVec3<float>(0, -1, 0), "min");
  ExpectNear(grown.mMax, GVec3<float>(5, 4, 6), "max");
  ExpectNear(grown.mCentre, GVec3<float>(2.5f, 1.5f, 3), "centre after");
}

class GfxSpatial : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mGeometry = Geometry({});
    mGeometry->box.mMin = GVec3<float>(-0.5f, -0.5f, -0.5f);
    mGeometry->box.mMax = GVec3<float>(0.5f, 0.5f, 0.5f);
    mGeometry->sphere.mRadius = 0.87f;
    mFilter.mRequired[gfx::kKindObject] = 0x81;
  }
  CSpatialMgr& Mgr() { return *Scene().GetSpatialMgr(); }
  // A unit box at p.
  gfx::CScnObj* Place(const GVec3<float>& p, u32 flags = 0) {
    gfxScnObj o = mGroup.CreateObject(HS("box"));
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(mGeometry);
    o.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
    o.Get()->SetLocalPosition(p);
    if (flags) o.Get()->SetFlags(flags);
    return o.Get();
  }
  std::vector<gfx::CScnFrame*> Found(const TFrustum& f) {
    gfx::TVisibleSet set;
    Mgr().Query(mFilter, set, f);
    return std::vector<gfx::CScnFrame*>(set.mLists[0].begin(), set.mLists[0].end());
  }
  static bool Has(const std::vector<gfx::CScnFrame*>& v, const gfx::CScnFrame* f) {
    return std::find(v.begin(), v.end(), f) != v.end();
  }

  gfxScnGrp mGroup;
  dtl::CRefPtr<FakeGeometry> mGeometry;
  gfx::TKindFilter mFilter;
};

TEST_F(GfxSpatial, QueriesFindWhatTheFrustumHoldsInShownGroups) {
  gfx::CScnObj* inside = Place({0, 0, -5});
  gfx::CScnObj* behind = Place({0, 0, 5});
  gfx::CScnObj* aside = Place({20, 0, -5});
  gfx::CScnObj* hidden = Place({1, 0, -5});
  hidden->SetFlags(hidden->GetFlags() & ~gfx::kFlagVisible);
  // Not cullable: in a node the frustum only partly holds, it is taken without plane tests.
  gfx::CScnObj* uncullable = Place({0, 0, 5});
  uncullable->SetFlags(uncullable->GetFlags() & ~gfx::kFlagCullable);
  const std::vector<gfx::CScnFrame*> found = Found(KnownFrustum());
  EXPECT_TRUE(Has(found, inside));
  EXPECT_TRUE(Has(found, uncullable));
  EXPECT_FALSE(Has(found, behind));
  EXPECT_FALSE(Has(found, aside));
  EXPECT_FALSE(Has(found, hidden));
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(Mgr().GetCounters().mNodesVisited, 1u);  // a handful of entries: one tree node

  // The object moving marks its entry; the next query sees it where it went.
  aside->SetLocalPosition(GVec3<float>(0, 0, -3));
  EXPECT_TRUE(Has(Found(KnownFrustum()), aside));

  // A group without the enabled bit hides its objects, however shown they are.
  mGroup.Get()->SetFlags(mGroup.Get()->GetFlags() & ~gfx::kFlagEnabled);
  EXPECT_TRUE(Found(KnownFrustum()).empty());
  gfx::TVisibleSet all;
  Mgr().QueryAll(mFilter, all);
  EXPECT_TRUE(all.mLists[0].empty());
  mGroup.Get()->SetFlags(mGroup.Get()->GetFlags() | gfx::kFlagEnabled);
  Mgr().QueryAll(mFilter, all);
  EXPECT_EQ(all.mLists[0].size(), 4u);  // every shown object, wherever it is
}

TEST_F(GfxSpatial, EntriesAreUpdatedOncePerMarkingAndLeaveWithTheirNodes) {
  gfx::CScnObj* a = Place({0, 0, -5});
  Found(KnownFrustum());
  EXPECT_EQ(Mgr().GetDirtyCount(), 0u);
  a->GetSpatialNode()->MarkDirty();
  a->GetSpatialNode()->MarkDirty();
  EXPECT_EQ(Mgr().GetDirtyCount(), 1u);
  Mgr().Update();
  EXPECT_EQ(Mgr().mLastDirty, 1u);
  EXPECT_EQ(Mgr().mLastMoved, 0u);  // it did not move

  const u32 count = Mgr().GetCount();
  a->SetLocalPosition(GVec3<float>(1, 0, -5));  // dirty again
  mGroup.RemoveChild(gfxScnFrame(a));
  EXPECT_EQ(Mgr().GetCount(), count - 1);
  EXPECT_EQ(Mgr().GetDirtyCount(), 0u);
  EXPECT_TRUE(Found(KnownFrustum()).empty());
}

// Batches of objects further and further along x: each batch lands beside the last one in a leaf
// that then splits, so the tree grows one level deeper per batch. A walk that gave up at a fixed
// depth would lose the deepest branches.
TEST_F(GfxSpatial, ADeepTreeIsWalkedToTheBottom) {
  constexpr u32 kBatches = 52, kPerBatch = 34;
  std::vector<gfx::CScnObj*> placed;
  for (u32 b = 0; b < kBatches; ++b) {
    for (u32 i = 0; i < kPerBatch; ++i) placed.push_back(Place({100.0f * b + 20.0f * i / (kPerBatch - 1), 0, 0}));
    Mgr().Update();
  }
  ASSERT_GT(VolTreeDepth(Mgr().mRoot), 48u);

  std::vector<gfx::CScnFrame*> all = Found(SlabFrustum(-10, 100.0f * kBatches));
  EXPECT_EQ(all.size(), placed.size());
  for (gfx::CScnObj* o : placed) EXPECT_TRUE(Has(all, o));
  // Only the last batches: the walk still goes all the way down.
  const float from = 100.0f * (kBatches - 3) - 10.0f;
  std::vector<gfx::CScnFrame*> tail = Found(SlabFrustum(from, 100.0f * kBatches));
  EXPECT_EQ(tail.size(), 3 * kPerBatch);
  for (u32 i = (kBatches - 3) * kPerBatch; i < placed.size(); ++i) EXPECT_TRUE(Has(tail, placed[i])) << i;
}

}  // namespace
}  // namespace qoz::test
