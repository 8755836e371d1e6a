#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "phy/col/bp/CBruteForceBP.h"
#include "phy/col/bp/CVolTreeBP.h"
#include "support/AssertCapture.h"

namespace qoz::phy::bp {
namespace {

using V3 = GVec3<float>;
using BV = TBoundingVolume;

u32 AcceptAll(void*, void*, void*, void*) { return 1; }

void* Obj(uintptr_t i) { return reinterpret_cast<void*>(i); }

std::set<std::pair<uintptr_t, uintptr_t>> Pairs(IBroadPhase& bp, TPairTable& table) {
  std::set<std::pair<uintptr_t, uintptr_t>> out;
  for (TPairTable::TPool::TWalk w(table.GetPairs()); w; w.Next()) {
    if (w.Get()->mStamp != table.GetStamp()) continue;
    auto a = reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyA)));
    auto b = reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB)));
    out.insert({a, b});
  }
  return out;
}

TEST(BruteForceBP, ClassesOrderAndPersistence) {
  CBruteForceBP bp(16);
  TPairTable table(16);
  const BV box = BV::Box(V3(0, 0, 0), V3(1, 1, 1));
  bp.AddProxy(Obj(1), nullptr, box, 2);
  bp.AddProxy(Obj(2), nullptr, box, 6);
  EXPECT_EQ(bp.TestAll(table, AcceptAll, 13), 0u) << "boundary pairs are never asked for";
  void* r3 = bp.AddProxy(Obj(3), nullptr, box, 1);
  bp.AddProxy(Obj(4), nullptr, box, 5);
  EXPECT_EQ(bp.TestAll(table, AcceptAll, 13), 5u);
  const auto pairs = Pairs(bp, table);
  // Boundary first in cross pairs; list order within the regular list.
  EXPECT_EQ(pairs, (std::set<std::pair<uintptr_t, uintptr_t>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
  TPair* p = table.Find(reinterpret_cast<TPair::TKey>(r3), reinterpret_cast<TPair::TKey>(bp.FindProxy(Obj(4))));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mState, EPairState_New);
  p->mUser = 77;
  table.Update();
  bp.TestAll(table, AcceptAll, 13);
  EXPECT_EQ(p->mState, EPairState_Persisting);
  EXPECT_EQ(p->mUser, 77u);
  EXPECT_EQ(bp.RemoveProxies(1), 2u);
  EXPECT_EQ(bp.GetProxyCount(), 2u);
  EXPECT_EQ(bp.FindProxy(Obj(3)), nullptr);
  EXPECT_NE(bp.FindProxy(Obj(1)), nullptr);
}

TEST(BruteForceBP, RayWalkAndSingleTest) {
  CBruteForceBP bp(16);
  IRayCastIterator& ray = bp.GetRayCastIterator();
  ray.mOrigin = V3(-10, 0.5f, 0.5f);
  ray.mDirection = V3(1, 0, 0);
  ray.mTMax = 100;
  ray.Begin();
  EXPECT_EQ(ray.Next(), nullptr);
  bp.AddProxy(Obj(1), nullptr, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), 2);
  ray.Begin();
  void* first = ray.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(bp.GetProxyObject(first), Obj(1)) << "an empty regular list starts in the boundary list";
  bp.AddProxy(Obj(2), nullptr, BV::Sphere(V3(20, 0.5f, 0.5f), 1), 1);
  bp.AddProxy(Obj(3), nullptr, BV::Sphere(V3(20, 5, 0.5f), 1), 1);
  ray.Begin();
  std::vector<void*> hits;
  while (void* p = ray.Next()) hits.push_back(bp.GetProxyObject(p));
  EXPECT_EQ(hits, (std::vector<void*>{Obj(2), Obj(1)}));

  TPairTable table(16);
  const TProxyHeader query{Obj(9), 2, 0, nullptr};
  EXPECT_EQ(bp.TestSingle(query, BV::Sphere(V3(20, 3, 0.5f), 1.5f), table, AcceptAll, 3), 2u);
  EXPECT_EQ(bp.TestSingle(query, BV::Sphere(V3(20, 3, 0.5f), 1.5f), table, AcceptAll, 2), 0u);
}

TEST(BroadPhaseFactory, TypeWordChoosesTheBroadPhase) {
  const V3 grid(100, 100, 100), cell(10, 10, 10), factor(1, 1, 1);
  IBroadPhase* brute = CreateBroadPhase(BPType_BruteForce, 16, grid, cell, factor);
  IBroadPhase* tree = CreateBroadPhase(BPType_VolTree, 16, grid, cell, factor);
  EXPECT_NE(dynamic_cast<CBruteForceBP*>(brute), nullptr);
  ASSERT_NE(dynamic_cast<CVolTreeBP*>(tree), nullptr);
  EXPECT_EQ(static_cast<CVolTreeBP*>(tree)->GetTree().mMaxLeafItems, 8u);
  for (IBroadPhase* bp : {brute, tree}) {
    ASSERT_NE(bp, nullptr);
    bp->ReservedSlot0();
    bp->ReservedSlot1();
    EXPECT_NE(bp->AddProxy(Obj(1), nullptr, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), 1), nullptr);
    DestroyBroadPhase(bp);
  }
  test::AssertCapture asserts;
  // 4 and beyond name nothing.
  for (u32 type : {4u, 0xFFFFFFFFu}) EXPECT_EQ(CreateBroadPhase(type, 16, grid, cell, factor), nullptr) << type;
  ASSERT_EQ(asserts.Reports().size(), 2u);
  EXPECT_NE(asserts.Reports()[0].message.find("no broad-phase type 4"), std::string::npos);
  DestroyBroadPhase(nullptr);
}

TEST(BroadPhaseFactory, GridParams) {
  const struct {
    V3 grid, cell, factor;
    s32 n[3];
    V3 size;
  } cases[] = {
      {V3(100, 64, 10), V3(10, 10, 10), V3(1, 1, 1), {10, 6, 1}, V3(10, 64.0f / 6, 10)},
      // Below 2 cells an axis is one cell of the whole extent.
      {V3(100, 100, 100), V3(60, 100, 400), V3(1, 1, 1), {1, 1, 1}, V3(100, 100, 100)},
      {V3(100, 100, 100), V3(10, 10, 10), V3(0.5f, 2, 0.25f), {5, 20, 2}, V3(20, 5, 50)},
      // Settings that give no number (a zero cell length, a zero or negative factor) or far too many.
      {V3(100, 100, 100), V3(0, 10, 10), V3(1, 0, -1), {65535, 1, 1}, V3(100.0f / 65535, 100, 100)},
      {V3(100, 100, 100), V3(-0.0f, 10, 1e-30f), V3(0, 1, 1), {1, 10, 65535}, V3(100, 10, 100.0f / 65535)},
  };
  for (const auto& c : cases) {
    const TGridParams g = ComputeGridParams(c.grid, c.cell, c.factor);
    for (u32 a = 0; a < 3; ++a) {
      EXPECT_EQ(g.mCounts[a], c.n[a]) << a;
      EXPECT_FLOAT_EQ(g.mCellSizes[a], c.size[a]) << a;
    }
  }
}

}  // namespace
}  // namespace qoz::phy::bp
