#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "phy/col/bp/CBruteForceBP.h"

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

}  // namespace
}  // namespace qoz::phy::bp
