#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "phy/col/bp/CSweepAndPruneBP.h"

namespace qoz::phy::bp {
namespace {

using V3 = GVec3<float>;
using BV = TBoundingVolume;
using TSAP = CSweepAndPruneBP;
using TPairSet = std::set<std::pair<uintptr_t, uintptr_t>>;

u32 AcceptAll(void*, void*, void*, void*) { return 1; }
void* Obj(uintptr_t i) { return reinterpret_cast<void*>(i); }

BV BoxAt(float x0, float x1, float y = 0) { return BV::Box(V3(x0, y, 0), V3(x1, y + 1, 1)); }

// The current frame's pairs as reported, in their stored order.
TPairSet Pairs(IBroadPhase& bp, TPairTable& table) {
  TPairSet out;
  for (TPairTable::TPool::TWalk w(table.GetPairs()); w; w.Next()) {
    if (w.Get()->mStamp != table.GetStamp()) continue;
    out.insert({reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyA))),
                reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB)))});
  }
  return out;
}

// The minima of a list in its order.
std::vector<float> Minima(TSAP::TList& list) {
  std::vector<float> out;
  for (TSAP::TList::TWalk w(list); w; w.Next()) out.push_back(w.Get()->mInterval.min);
  return out;
}

TEST(SweepAndPruneBP, SortIsAStableInPlaceMergeSort) {
  std::mt19937 rng(11);
  for (u32 n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 31u, 32u, 33u, 100u, 257u}) {
    TSAP::TList list(16);
    std::vector<std::pair<float, u32>> expect;
    for (u32 i = 0; i < n; ++i) {
      TSAP::TSpecificProxy* p = list.New();
      // Few distinct values, so equal minima are common.
      p->mInterval = {float(rng() % 9), 0};
      p->mHeader.mClass = i;
      expect.push_back({p->mInterval.min, i});
    }
    std::stable_sort(expect.begin(), expect.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (n) list.SetFirstUsed(TSAP::Sort_IPMS(list, list.GetFirstUsed(), n));
    std::vector<std::pair<float, u32>> got;
    for (TSAP::TList::TWalk w(list); w; w.Next()) got.push_back({w.Get()->mInterval.min, w.Get()->mHeader.mClass});
    EXPECT_EQ(got, expect) << n;
  }
}

// Every pair the sweep and prune must report in a scene: x-overlapping regular pairs, and
// x-overlapping boundary-regular pairs (boundary first); never two boundary proxies.
TPairSet Reference(const std::map<uintptr_t, std::pair<u32, BV>>& scene, u32 flags) {
  TPairSet out;
  for (const auto& [a, pa] : scene)
    for (const auto& [b, pb] : scene) {
      if (a == b) continue;
      const bool overlap = !(pa.second.mData[0] > pb.second.mData[3] || pb.second.mData[0] > pa.second.mData[3]);
      if (!overlap) continue;
      const bool ra = pa.first & BPC_Regular ? true : !(pa.first & BPC_Boundary);
      const bool rb = pb.first & BPC_Regular ? true : !(pb.first & BPC_Boundary);
      if (ra && rb && (flags & BPT_RegularPairs) && a < b) out.insert({a, b});
      if (!ra && rb && (flags & BPT_CrossPairs)) out.insert({a, b});
    }
  return out;
}

TPairSet Normalised(const TPairSet& pairs, const std::map<uintptr_t, std::pair<u32, BV>>& scene) {
  TPairSet out;
  for (auto [a, b] : pairs) {
    // Regular pairs come in list order; compare them unordered.
    if ((scene.at(a).first & BPC_Regular) && (scene.at(b).first & BPC_Regular) && b < a) std::swap(a, b);
    out.insert({a, b});
  }
  return out;
}

TEST(SweepAndPruneBP, RandomScenesWithoutUpdate) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(-50, 50), w(0, 4), y(-1000, 1000);
  for (u32 round = 0; round < 4; ++round) {
    TSAP sap(64);
    std::map<uintptr_t, std::pair<u32, BV>> scene;
    std::map<uintptr_t, void*> proxies;
    static const u32 kWords[] = {1, 1, 1, 2, 5, 6};
    auto randomBox = [&]() {
      const float x = u(rng);
      return BoxAt(x, x + w(rng), y(rng));
    };
    for (uintptr_t id = 1; id <= 150; ++id) {
      const u32 cls = kWords[rng() % 6];
      const BV box = randomBox();
      scene[id] = {cls, box};
      proxies[id] = sap.AddProxy(Obj(id), nullptr, box, cls);
    }
    // The lists are unsorted: TestAll must still find every pair.
    for (u32 frame = 0; frame < 5; ++frame) {
      for (u32 flags : {13u, 9u, 5u, 1u, 4u, 15u}) {
        TPairTable table(64);
        const u32 n = sap.TestAll(table, AcceptAll, flags);
        const TPairSet got = Pairs(sap, table);
        EXPECT_EQ(n, got.size()) << "no pair twice";
        EXPECT_EQ(Normalised(got, scene), Reference(scene, flags)) << round << " " << frame << " " << flags;
      }
      for (auto& [id, p] : proxies)
        if (rng() % 3) {
          scene[id].second = randomBox();
          sap.SetProxyVolume(p, scene[id].second);
        }
      // Removals keep each list's order.
      for (u32 k = 0; k < 5; ++k) {
        auto it = std::next(proxies.begin(), rng() % proxies.size());
        sap.RemoveProxy(it->second);
        scene.erase(it->first);
        proxies.erase(it);
      }
      sap.Update();
      for (u32 i = 0; i < 3; ++i) {
        const std::vector<float> m = Minima(sap.GetList(i));
        EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
        EXPECT_EQ(sap.GetUnsortedCount(i), 0u);
      }
      sap.RemoveProxy(proxies.begin()->second);
      scene.erase(proxies.begin()->first);
      proxies.erase(proxies.begin());
      for (u32 i = 0; i < 3; ++i) {
        const std::vector<float> m = Minima(sap.GetList(i));
        EXPECT_TRUE(std::is_sorted(m.begin(), m.end())) << "a removal leaves a sorted list sorted";
      }
    }
  }
}

TEST(SweepAndPruneBP, AxisRulesAndClasses) {
  TSAP sap(16);
  TPairTable table(16);
  // Touching projections overlap; the other axes do not matter.
  sap.AddProxy(Obj(1), nullptr, BoxAt(0, 1), 1);
  sap.AddProxy(Obj(2), nullptr, BoxAt(1, 2, 500), 1);
  sap.AddProxy(Obj(3), nullptr, BoxAt(2.5f, 3), 1);
  EXPECT_EQ(sap.TestAll(table, AcceptAll, 13), 1u);
  EXPECT_EQ(Pairs(sap, table), (TPairSet{{1, 2}}));
  // Two boundary proxies with the same projection as a regular one: two pairs, boundary first,
  // never the boundary pair.
  sap.AddProxy(Obj(4), nullptr, BoxAt(2.5f, 3, 9), 2);
  sap.AddProxy(Obj(5), nullptr, BoxAt(2.5f, 3, -9), 6);
  table.Update();
  EXPECT_EQ(sap.TestAll(table, AcceptAll, 13), 3u);
  EXPECT_EQ(Pairs(sap, table), (TPairSet{{1, 2}, {4, 3}, {5, 3}}));
  table.Update();
  EXPECT_EQ(sap.TestAll(table, AcceptAll, BPT_BoundaryPairs), 0u);
  // "Everything" overlaps every proxy along the axis.
  sap.AddProxy(Obj(6), nullptr, BV::OfKind(col::EVolumeKind_Everything), 1);
  table.Update();
  EXPECT_EQ(sap.TestAll(table, AcceptAll, 13), 3u + 3u + 2u);
  // Lists and walks by class.
  EXPECT_EQ(sap.GetList(0).GetCount(), 4u);
  EXPECT_EQ(sap.GetList(1).GetCount(), 1u);
  EXPECT_EQ(sap.GetList(2).GetCount(), 1u);
  u32 seen = 0;
  EXPECT_EQ(sap.ForEachProxy(2, [](void*, void* c) { ++*static_cast<u32*>(c); }, &seen), 2u);
  EXPECT_EQ(seen, 2u);
  // Single tests by interval.
  const TProxyHeader rec{Obj(9), 2, 0, nullptr};
  TPairTable single(16);
  EXPECT_EQ(sap.TestSingle(rec, BoxAt(2.9f, 10), single, AcceptAll, 1), 2u);
  EXPECT_EQ(sap.TestSingle(rec, BoxAt(2.9f, 10), single, AcceptAll, 3), 4u);
  EXPECT_EQ(sap.RemoveProxies(2), 2u);
  EXPECT_EQ(sap.GetProxyCount(), 4u);
  EXPECT_EQ(sap.FindProxy(Obj(5)), nullptr);
}

TEST(SweepAndPruneBP, RayWalkOrderAndRemovals) {
  TSAP sap(16);
  for (uintptr_t i = 1; i <= 6; ++i)
    sap.AddProxy(Obj(i), nullptr, BV::Sphere(V3(float(i) * 3, 0, 0), 1), i % 3 == 0 ? 2u : (i % 3 == 1 ? 1u : 6u));
  sap.AddProxy(Obj(7), nullptr, BV::Sphere(V3(9, 50, 0), 1), 1);
  IRayCastIterator& ray = sap.GetRayCastIterator();
  ray.mOrigin = V3(-5, 0, 0);
  ray.mDirection = V3(1, 0, 0);
  ray.mTMax = 100;
  ray.Begin();
  std::vector<uintptr_t> hits;
  while (void* p = ray.Next()) {
    hits.push_back(reinterpret_cast<uintptr_t>(sap.GetProxyObject(p)));
    // Dropping the hit and a proxy ahead of the walk.
    sap.RemoveProxy(p);
    if (hits.size() == 1) sap.RemoveProxy(sap.FindProxy(Obj(4)));
  }
  // Regular, then boundary, then static boundary, each in list order.
  EXPECT_EQ(hits, (std::vector<uintptr_t>{1, 3, 6, 2, 5}));
  ray.mClassMask = 2;
  sap.AddProxy(Obj(8), nullptr, BV::Sphere(V3(1, 0, 0), 1), 1);
  ray.Begin();
  EXPECT_EQ(ray.Next(), nullptr);
}

TEST(BroadPhaseFactory, SpatialHashAndSweepAndPrune) {
  const V3 grid(100, 100, 100), cell(10, 10, 10), factor(1, 1, 1);
  IBroadPhase* hash = CreateBroadPhase(BPType_SpatialHash, 16, grid, cell, factor);
  IBroadPhase* sap = CreateBroadPhase(BPType_SweepAndPrune, 16, grid, cell, factor);
  ASSERT_NE(hash, nullptr);
  ASSERT_NE(sap, nullptr);
  EXPECT_NE(dynamic_cast<TSAP*>(sap), nullptr);
  for (IBroadPhase* bp : {hash, sap}) {
    TPairTable table(16);
    bp->AddProxy(Obj(1), nullptr, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), 1);
    bp->AddProxy(Obj(2), nullptr, BV::Box(V3(0.5f, 0, 0), V3(1, 1, 1)), 2);
    EXPECT_EQ(bp->TestAll(table, AcceptAll, 13), 1u);
    DestroyBroadPhase(bp);
  }
}

}  // namespace
}  // namespace qoz::phy::bp
