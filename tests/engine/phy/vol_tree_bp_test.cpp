#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "support/AllocatorScope.h"
#include "support/AssertCapture.h"
#include "support/BudgetAllocator.h"
#include "RecordingDrawer.h"
#include "phy/col/bp/CBruteForceBP.h"
#include "phy/col/bp/CVolTreeBP.h"

namespace qoz::phy::bp {
namespace {

using V3 = GVec3<float>;
using BV = TBoundingVolume;
using TPairSet = std::set<std::pair<uintptr_t, uintptr_t>>;

u32 AcceptAll(void*, void*, void*, void*) { return 1; }
void* Obj(uintptr_t i) { return reinterpret_cast<void*>(i); }

bool IsBoundary(IBroadPhase& bp, uintptr_t o) {
  return static_cast<TProxyHeader*>(bp.FindProxy(Obj(o)))->mClass & BPC_Boundary;
}

// Object pairs of this frame. The two broad phases order same-class pairs differently (list order
// against address order), so those are compared as sets; a cross pair must name the boundary
// proxy first in both.
TPairSet Pairs(IBroadPhase& bp, TPairTable& table) {
  TPairSet out;
  for (TPairTable::TPool::TWalk w(table.GetPairs()); w; w.Next()) {
    if (w.Get()->mStamp != table.GetStamp()) continue;
    auto a = reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyA)));
    auto b = reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB)));
    if (IsBoundary(bp, a) == IsBoundary(bp, b) && b < a) std::swap(a, b);
    out.insert({a, b});
  }
  return out;
}

TPairSet FramePairs(IBroadPhase& bp, u32 flags) {
  TPairTable table(64);
  bp.Update();
  const u32 n = bp.TestAll(table, AcceptAll, flags);
  TPairSet pairs = Pairs(bp, table);
  EXPECT_EQ(n, pairs.size());
  return pairs;
}

IRayCastIterator& BeginRay(IBroadPhase& bp, const V3& o, const V3& d, float length, float radius, u32 mask) {
  IRayCastIterator& ray = bp.GetRayCastIterator();
  ray.mOrigin = o;
  ray.mDirection = d;
  ray.mTMin = 0;
  ray.mTMax = length;
  ray.mRadius = radius;
  ray.mClassMask = mask;
  bp.Update();
  ray.Begin();
  return ray;
}

std::set<uintptr_t> RayHits(IBroadPhase& bp, const V3& o, const V3& d, float length, float radius, u32 mask) {
  IRayCastIterator& ray = BeginRay(bp, o, d, length, radius, mask);
  std::set<uintptr_t> out;
  while (void* p = ray.Next()) EXPECT_TRUE(out.insert(reinterpret_cast<uintptr_t>(bp.GetProxyObject(p))).second);
  return out;
}

struct Scene {
  std::mt19937 rng;
  explicit Scene(u32 seed) : rng(seed) {}
  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  // A box, sphere or capsule kept inside ±1000; mostly small, some large enough to stay high in
  // the tree.
  BV Volume() {
    const float size = U(0, 1) < 0.05f ? U(50, 300) : U(1, 40);
    const float m = 1000 - 2 * size;
    const V3 c(U(-m, m), U(-m, m), U(-m, m));
    switch (rng() % 3) {
      case 0: return BV::Box(V3(c.x - U(0.1f, size), c.y - U(0.1f, size), c.z - U(0.1f, size)),
                             V3(c.x + U(0.1f, size), c.y + U(0.1f, size), c.z + U(0.1f, size)));
      case 1: return BV::Sphere(c, U(0.1f, size));
      default: {
        const V3 e(U(-size, size), U(-size, size), U(-size, size));
        return BV::Capsule(V3(c.x - e.x, c.y - e.y, c.z - e.z), V3(c.x + e.x, c.y + e.y, c.z + e.z), U(0.1f, size / 2));
      }
    }
  }
  u32 Class() {
    static const u32 words[] = {1, 1, 1, 5, 2, 6};
    return words[rng() % 6];
  }
  V3 Dir() {
    V3 d(U(-1, 1), U(-1, 1), U(-1, 1));
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return V3(d.x / l, d.y / l, d.z / l);
  }
};

// Both broad phases fed the same scene: adds, moves (small and large) and removals over frames;
// the pair sets must agree exactly for every class combination.
TEST(VolTreeBP, AgreesWithBruteForceOnRandomScenes) {
  for (u32 seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    Scene s(seed);
    const u32 n = seed == 4 ? 2000 : 600;
    CBruteForceBP brute(64);
    CVolTreeBP tree(64);
    std::vector<void*> bp(n + 1), tp(n + 1);
    std::vector<BV> vols(n + 1);
    for (uintptr_t i = 1; i <= n; ++i) {
      vols[i] = s.Volume();
      const u32 cls = s.Class();
      bp[i] = brute.AddProxy(Obj(i), nullptr, vols[i], cls);
      tp[i] = tree.AddProxy(Obj(i), nullptr, vols[i], cls);
      ASSERT_NE(tp[i], nullptr);
    }
    for (int frame = 0; frame < 4; ++frame) {
      for (u32 flags : {13u, 15u, 1u, 2u, 4u, 6u}) {
        const TPairSet want = FramePairs(brute, flags);
        EXPECT_EQ(FramePairs(tree, flags), want) << "flags " << flags << " frame " << frame;
        if (flags == 13) {
          for (auto& p : want) EXPECT_FALSE(IsBoundary(brute, p.first) && IsBoundary(brute, p.second));
        }
      }
      if (frame == 0) {
        EXPECT_GT(FramePairs(brute, 15).size(), 20u) << "the scene should pair something";
      }
      for (uintptr_t i = 1; i <= n; ++i) {
        if (!bp[i] || s.U(0, 1) < 0.5f) continue;
        if (s.U(0, 1) < 0.03f) {
          brute.RemoveProxy(bp[i]);
          tree.RemoveProxy(tp[i]);
          bp[i] = tp[i] = nullptr;
          continue;
        }
        vols[i] = s.U(0, 1) < 0.8f ? vols[i] : s.Volume();
        // Mostly small shifts, so some proxies stay inside their node's volume.
        const V3 d(s.U(-3, 3), s.U(-3, 3), s.U(-3, 3));
        const int points = vols[i].mKind == col::EVolumeKind_Sphere ? 1 : 2;
        for (int k = 0; k < points; ++k) {
          vols[i].mData[3 * k] += d.x;
          vols[i].mData[3 * k + 1] += d.y;
          vols[i].mData[3 * k + 2] += d.z;
        }
        brute.SetProxyVolume(bp[i], vols[i]);
        tree.SetProxyVolume(tp[i], vols[i]);
      }
    }
    EXPECT_EQ(brute.GetProxyCount(), tree.GetProxyCount());

    // Single-volume queries, record first.
    TPairTable tb(64), tt(64);
    const TProxyHeader query{Obj(0), 2, 0, nullptr};
    for (int q = 0; q < 50; ++q) {
      const BV v = s.Volume();
      const u32 flags = 1 + s.rng() % 3;
      EXPECT_EQ(tree.TestSingle(query, v, tt, AcceptAll, flags), brute.TestSingle(query, v, tb, AcceptAll, flags));
    }
    std::set<std::pair<uintptr_t, uintptr_t>> sb, st;
    for (TPairTable::TPool::TWalk w(tb.GetPairs()); w; w.Next())
      sb.insert({w.Get()->mProxyA, reinterpret_cast<uintptr_t>(brute.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB)))});
    for (TPairTable::TPool::TWalk w(tt.GetPairs()); w; w.Next())
      st.insert({w.Get()->mProxyA, reinterpret_cast<uintptr_t>(tree.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB)))});
    EXPECT_EQ(st, sb);

    // Ray walks: thin rays agree exactly. A thick ray meets a box through the box grown by the
    // radius, corners included, while the tree's diagonal slabs grow by the radius only: the tree
    // may leave out such a corner graze, never anything else.
    for (int r = 0; r < 100; ++r) {
      const V3 o(s.U(-1000, 1000), s.U(-1000, 1000), s.U(-1000, 1000));
      const V3 d = r % 10 == 0 ? V3(0, 0, 1) : s.Dir();
      const float len = s.U(10, 2000);
      const u32 mask = 1 + s.rng() % 3;
      EXPECT_EQ(RayHits(tree, o, d, len, 0, mask), RayHits(brute, o, d, len, 0, mask));
      const float radius = s.U(0.5f, 20);
      const auto thickB = RayHits(brute, o, d, len, radius, mask);
      const auto thickT = RayHits(tree, o, d, len, radius, mask);
      for (uintptr_t h : thickT) EXPECT_TRUE(thickB.count(h));
      for (uintptr_t h : thickB)
        if (!thickT.count(h)) {
          EXPECT_EQ(vols[h].mKind, col::EVolumeKind_Box);
        }
    }
  }
}

// A pile within a few units: the tree stops splitting at 4 units, so its nodes hold hundreds of
// items and pair them by sweeping. Every class combination must still agree with brute force, also
// with an empty volume and an "everything" volume among them and after moves.
TEST(VolTreeBP, CrowdedNodesFindEveryPair) {
  Scene s(7);
  const u32 n = 400;
  CBruteForceBP brute(64);
  CVolTreeBP tree(64);
  std::vector<void*> bp(n + 3), tp(n + 3);
  std::vector<BV> vols(n + 3);
  auto pile = [&] {
    const V3 c(s.U(0, 3.5f), s.U(0, 3.5f), s.U(0, 3.5f));
    const float r = s.U(0.05f, 0.3f);
    return s.rng() % 2 ? BV::Box(V3(c.x - r, c.y - r, c.z - r), V3(c.x + r, c.y + r, c.z + r)) : BV::Sphere(c, r);
  };
  for (uintptr_t i = 1; i <= n + 2; ++i) {
    vols[i] = i == n + 1 ? BV::OfKind(col::EVolumeKind_Empty) : i == n + 2 ? BV::OfKind(col::EVolumeKind_Everything) : pile();
    const u32 cls = s.Class();
    bp[i] = brute.AddProxy(Obj(i), nullptr, vols[i], cls);
    tp[i] = tree.AddProxy(Obj(i), nullptr, vols[i], cls);
    ASSERT_NE(tp[i], nullptr);
  }
  for (int frame = 0; frame < 3; ++frame) {
    for (u32 flags : {13u, 15u, 1u, 2u, 4u, 6u}) {
      const TPairSet want = FramePairs(brute, flags);
      EXPECT_EQ(FramePairs(tree, flags), want) << "flags " << flags << " frame " << frame;
    }
    EXPECT_GT(FramePairs(brute, 15).size(), 500u) << "the pile should pair a lot";
    for (uintptr_t i = 1; i <= n; i += 2) {
      vols[i] = pile();
      brute.SetProxyVolume(bp[i], vols[i]);
      tree.SetProxyVolume(tp[i], vols[i]);
    }
  }
}

// "Everything" overlaps every volume; the tree pairs it even with proxies in the scene's corners,
// where the diagonal slabs reach well past 1000.
TEST(VolTreeBP, EverythingPairsWithTheWholeScene) {
  CBruteForceBP brute(16);
  CVolTreeBP tree(16);
  const BV vols[] = {BV::OfKind(col::EVolumeKind_Everything), BV::Box(V3(990, 990, 990), V3(999, 999, 999)),
                     BV::Sphere(V3(-995, 995, -995), 2), BV::Capsule(V3(-990, -990, 990), V3(-998, -998, 998), 1),
                     BV::OfKind(col::EVolumeKind_Empty)};
  for (uintptr_t i = 0; i < 5; ++i) {
    brute.AddProxy(Obj(i + 1), nullptr, vols[i], i == 0 ? 2 : 1);
    tree.AddProxy(Obj(i + 1), nullptr, vols[i], i == 0 ? 2 : 1);
  }
  const TPairSet want{{1, 2}, {1, 3}, {1, 4}};
  EXPECT_EQ(FramePairs(brute, 13), want);
  EXPECT_EQ(FramePairs(tree, 13), want);
  EXPECT_EQ(RayHits(tree, V3(2000, 0, 0), V3(-1, 0, 0), 10, 0, 3), (std::set<uintptr_t>{1}));
  TPairTable table(16);
  const TProxyHeader query{Obj(9), 2, 0, nullptr};
  EXPECT_EQ(tree.TestSingle(query, BV::OfKind(col::EVolumeKind_Everything), table, AcceptAll, 3), 4u);
}

TEST(VolTreeBP, ProxiesMovesAndLifecycle) {
  CVolTreeBP tree(16);
  std::vector<void*> p;
  for (uintptr_t i = 0; i < 40; ++i)
    p.push_back(tree.AddProxy(Obj(i + 1), nullptr, BV::Sphere(V3(float(i) * 10, 0, 0), 1), i % 2 ? 1 : 6));
  EXPECT_EQ(tree.GetChangeCount(), 40u);
  tree.Update();
  EXPECT_EQ(tree.GetChangeCount(), 0u);
  EXPECT_TRUE(FramePairs(tree, 15).empty());
  // A move that stays inside the node's volume keeps the item where it is.
  auto* q = static_cast<CVolTreeBP::TSpecificProxy*>(p[5]);
  col::VolTree::Node* node = q->mNode;
  ASSERT_NE(node, nullptr);
  tree.SetProxyVolume(p[5], BV::Sphere(V3(50.5f, 0, 0), 0.5f));
  EXPECT_EQ(tree.GetChangeCount(), 0u);
  EXPECT_EQ(q->mItem->mNode, node);
  // One that leaves it is queued again.
  tree.SetProxyVolume(p[5], BV::Sphere(V3(51, 0, 500), 1));
  tree.SetProxyVolume(p[5], BV::Sphere(V3(51, 0, 600), 1));
  EXPECT_EQ(tree.GetChangeCount(), 1u);
  tree.SetProxyVolume(p[6], BV::Sphere(V3(52, 0, 600), 1));
  tree.SetProxyVolume(p[7], BV::Sphere(V3(50, 0, 600), 1));
  EXPECT_EQ(FramePairs(tree, 15), (TPairSet{{7, 6}, {7, 8}, {6, 8}})) << "boundary first in cross pairs";
  EXPECT_EQ(FramePairs(tree, 13), (TPairSet{{7, 6}, {7, 8}, {6, 8}}));
  EXPECT_EQ(FramePairs(tree, 2), (TPairSet{}));

  // Boundary proxies land in their own lists and in front of each node's items.
  u32 visited = 0;
  EXPECT_EQ(tree.ForEachProxy(2, [](void*, void* c) { ++*static_cast<u32*>(c); }, &visited), 20u);
  EXPECT_EQ(visited, 20u);
  EXPECT_EQ(tree.FindProxy(Obj(2)), p[1]);
  EXPECT_EQ(static_cast<TProxyHeader*>(p[0])->mClass, 6u);
  EXPECT_EQ(tree.RemoveProxies(BPC_Boundary), 20u);
  EXPECT_EQ(tree.GetProxyCount(), 20u);
  EXPECT_EQ(tree.FindProxy(Obj(1)), nullptr);

  tree.Optimize(0);
  EXPECT_EQ(tree.GetChangeCount(), 0u);
  EXPECT_EQ(FramePairs(tree, 1), (TPairSet{{6, 8}}));

  tree.Clear();
  EXPECT_EQ(tree.GetProxyCount(), 0u);
  EXPECT_TRUE(FramePairs(tree, 15).empty());
  tree.AddProxy(Obj(1), nullptr, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), 1);
  tree.AddProxy(Obj(2), nullptr, BV::Box(V3(1, 1, 1), V3(2, 2, 2)), 2);
  EXPECT_EQ(FramePairs(tree, 13), (TPairSet{{2, 1}})) << "touching boxes pair, boundary first";
}

TEST(VolTreeBP, RayWalkOrderAndPruning) {
  CVolTreeBP tree(16);
  for (uintptr_t i = 0; i < 60; ++i) tree.AddProxy(Obj(i + 1), nullptr, BV::Sphere(V3(float(i) * 10, 0, 0), 1), 1);
  IRayCastIterator& ray = BeginRay(tree, V3(-5, 0, 0), V3(1, 0, 0), 1000, 0, 1);
  // The caller lowers t max at the first hit: nodes wholly beyond it are left out.
  void* first = ray.Next();
  ASSERT_NE(first, nullptr);
  ray.mTMax = 6;
  std::vector<uintptr_t> rest;
  while (void* p = ray.Next()) rest.push_back(reinterpret_cast<uintptr_t>(tree.GetProxyObject(p)));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tree.GetProxyObject(first)), 1u);
  EXPECT_TRUE(rest.empty());
  // Parallel to the slabs of y and z: those slabs do not reject it; a thick ray reaches further.
  EXPECT_EQ(RayHits(tree, V3(-5, 1.5f, 0), V3(1, 0, 0), 100, 0, 1), (std::set<uintptr_t>{}));
  EXPECT_EQ(RayHits(tree, V3(-5, 1.5f, 0), V3(1, 0, 0), 100, 1, 1), (std::set<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(RayHits(tree, V3(-5, 0, 0), V3(1, 0, 0), 100, 0, 2).empty()) << "no boundary proxies";
  // The widening is the ray's own: the nodes keep their volumes.
  const col::FixedVol<float> before = tree.GetTree().mRoot->mVolume;
  RayHits(tree, V3(-5, 0, 0), V3(1, 0, 0), 100, 7, 1);
  EXPECT_EQ(std::memcmp(&before, &tree.GetTree().mRoot->mVolume, sizeof(before)), 0);
}

TEST(VolTreeBP, DebugDrawShowsProxiesAndTree) {
  CVolTreeBP tree(16);
  tree.AddProxy(Obj(1), nullptr, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), 1);
  tree.AddProxy(Obj(2), nullptr, BV::Box(V3(3, 0, 0), V3(4, 1, 1)), 6);
  tree.Update();
  test::RecordingDrawer drawer;
  tree.DebugDraw(&drawer, 0);
  ASSERT_GT(drawer.calls.size(), 2u);
  EXPECT_EQ(drawer.calls[0].op, "box");
  EXPECT_EQ(drawer.calls[1].op, "box");
  EXPECT_EQ(drawer.calls[0].colour.y, 1.0f) << "regular, not static";
  EXPECT_EQ(drawer.calls[1].colour.z, 0.0f) << "static boundary in black";
  // Then the root's volume as the tree draws it (nodes, depth 1).
  EXPECT_EQ(drawer.calls[2].colour.y, 0.8f);
  tree.DebugDraw(nullptr, 0);
}

}  // namespace
}  // namespace qoz::phy::bp

namespace qoz::phy::bp {
namespace {

// Owners drop geometries from inside a ray walk (a hit callback): the walk must go on over live
// proxies only, each at most once, and end.
TEST(BroadPhases, RayWalkSurvivesRemovals) {
  for (int kind = 0; kind < 2; ++kind) {
    for (u32 seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(testing::Message() << (kind ? "tree" : "brute force") << " seed " << seed);
      CBruteForceBP brute(64);
      CVolTreeBP tree(64);
      IBroadPhase& bp = kind ? static_cast<IBroadPhase&>(tree) : brute;
      std::mt19937 rng(seed);
      const u32 n = 8 + rng() % 40;
      std::vector<void*> proxies;
      for (u32 i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) * 3.0f;
        proxies.push_back(bp.AddProxy(Obj(i + 1), nullptr, BV::Box(V3(x, -1, -1), V3(x + 1, 1, 1)), rng() % 3 ? 1 : 2));
      }
      std::set<uintptr_t> removed, seen;
      auto remove = [&](uintptr_t o) {
        if (removed.count(o)) return;
        bp.RemoveProxy(proxies[o - 1]);
        removed.insert(o);
      };
      IRayCastIterator& ray = BeginRay(bp, V3(-5, 0, 0), V3(1, 0, 0), 1000, 0, 3);
      u32 steps = 0;
      while (void* p = ray.Next()) {
        ASSERT_LT(++steps, 2 * n) << "the walk does not end";
        const auto o = reinterpret_cast<uintptr_t>(bp.GetProxyObject(p));
        ASSERT_FALSE(removed.count(o)) << "removed proxy " << o << " handed out";
        ASSERT_TRUE(seen.insert(o).second) << "proxy " << o << " handed out twice";
        switch (rng() % 4) {
          case 0: remove(o); break;
          case 1: remove(1 + rng() % n); break;
          case 2: remove(n); remove(n - 1); break;  // the end of the walk's lists
          default: break;
        }
      }
      for (uintptr_t o = 1; o <= n; ++o) {
        if (removed.count(o)) continue;
        EXPECT_TRUE(seen.count(o)) << "live proxy " << o << " never handed out";
      }
    }
  }
}

// The tree walk goes down lazily, so owners that move proxies, add new ones and run the broad
// phase's update or pair test between two Next calls change the tree under it: every untouched
// proxy on the ray is still handed out exactly once, no proxy twice, and the walk ends.
TEST(VolTreeBP, RayWalkSurvivesMovesAddsAndUpdates) {
  for (u32 seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    CVolTreeBP tree(64);
    const u32 n = 40 + rng() % 200;
    std::vector<void*> proxies;
    for (u32 i = 0; i < n; ++i) {
      const float x = static_cast<float>(i) * 3.0f;
      // Some off the ray, some large enough to stay high in the tree.
      const float y = rng() % 4 ? 0.0f : 50.0f;
      const float h = rng() % 10 ? 1.0f : 40.0f;
      proxies.push_back(tree.AddProxy(Obj(i + 1), nullptr, BV::Box(V3(x, y - h, -h), V3(x + h, y + h, h)), 1));
    }
    std::set<uintptr_t> touched, seen;
    TPairTable table(64);
    IRayCastIterator& ray = BeginRay(tree, V3(-5, 0, 0), V3(1, 0, 0), 1000, 0, 1);
    u32 steps = 0;
    uintptr_t next = n + 1;
    while (void* p = ray.Next()) {
      ASSERT_LT(++steps, 4 * n) << "the walk does not end";
      const auto o = reinterpret_cast<uintptr_t>(tree.GetProxyObject(p));
      ASSERT_TRUE(seen.insert(o).second) << "proxy " << o << " handed out twice";
      const uintptr_t victim = 1 + rng() % n;
      const float x = static_cast<float>(rng() % 700);
      switch (rng() % 5) {
        case 0: tree.SetProxyVolume(proxies[victim - 1], BV::Box(V3(x, -1, -1), V3(x + 1, 1, 1))); break;
        case 1: tree.SetProxyVolume(proxies[victim - 1], BV::Box(V3(x, 300, 300), V3(x + 1, 301, 301))); break;
        case 2: tree.AddProxy(Obj(next++), nullptr, BV::Box(V3(x, -1, -1), V3(x + 1, 1, 1)), 1); continue;
        case 3: tree.TestAll(table, AcceptAll, 13); continue;
        default: continue;
      }
      touched.insert(victim);
      tree.Update();
    }
    const std::set<uintptr_t> onRay = RayHits(tree, V3(-5, 0, 0), V3(1, 0, 0), 1000, 0, 1);
    for (uintptr_t o = 1; o <= n; ++o) {
      if (touched.count(o) || !onRay.count(o)) continue;
      EXPECT_TRUE(seen.count(o)) << "untouched proxy " << o << " on the ray never handed out";
    }
  }
}

// Nearer nodes first: a caller that lowers t max at each hit, going through a row of proxies from
// either end, is handed out the nearest one and nothing beyond it.
TEST(VolTreeBP, RayWalkGoesNearerNodesFirst) {
  CVolTreeBP tree(16);
  for (uintptr_t i = 0; i < 200; ++i) tree.AddProxy(Obj(i + 1), nullptr, BV::Sphere(V3(float(i) * 10, 0, 0), 1), 1);
  for (const float dir : {1.0f, -1.0f}) {
    SCOPED_TRACE(dir);
    IRayCastIterator& ray = BeginRay(tree, V3(dir > 0 ? -5.0f : 2000.0f, 0, 0), V3(dir, 0, 0), 3000, 0, 1);
    std::vector<uintptr_t> handed;
    while (void* p = ray.Next()) {
      handed.push_back(reinterpret_cast<uintptr_t>(tree.GetProxyObject(p)));
      // The caller's hit: the sphere's near side.
      const float centre = float(handed.back() - 1) * 10;
      ray.mTMax = dir > 0 ? centre - 1 + 5 : 2000 - (centre + 1);
    }
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back(), dir > 0 ? 1u : 200u);
    EXPECT_LE(handed.size(), 9u) << "at most the nearest leaf's other items before the nearest";
  }
}

TEST(VolTreeBP, NoMemoryForATreeItemKeepsNothing) {
  test::BudgetAllocatorFactory factory;
  test::AllocatorScope scope("budget-alloc");
  {
    CVolTreeBP tree(16);
    const BV box = BV::Box(V3(0, 0, 0), V3(1, 1, 1));
    // Grow the proxy pool well past what the tree's item chunks hold, then empty it: only the tree
    // can run out below.
    std::vector<void*> early;
    for (uintptr_t i = 0; i < 200; ++i) early.push_back(tree.AddProxy(Obj(1000 + i), nullptr, box, 1));
    for (void* p : early) tree.RemoveProxy(p);
    test::BudgetAllocator::Budget() = 0;
    u32 added = 0;
    while (tree.AddProxy(Obj(1 + added), nullptr, box, 1)) ASSERT_LT(++added, 5000u);
    test::BudgetAllocator::Budget() = -1;
    EXPECT_LT(added, 200u);
    EXPECT_EQ(tree.GetProxyCount(), added);
    EXPECT_EQ(tree.FindProxy(Obj(1 + added)), nullptr);
    EXPECT_EQ(tree.ForEachProxy(3, [](void*, void*) {}, nullptr), added);
    EXPECT_EQ(FramePairs(tree, 13).size(), added * (added - 1) / 2);
    EXPECT_NE(tree.AddProxy(Obj(1 + added), nullptr, box, 1), nullptr);
    EXPECT_EQ(tree.GetProxyCount(), added + 1);
  }
}

TEST(BroadPhases, ClassWordWithoutRegularOrBoundaryIsRefused) {
  for (int kind = 0; kind < 2; ++kind) {
    CBruteForceBP brute(16);
    CVolTreeBP tree(16);
    IBroadPhase& bp = kind ? static_cast<IBroadPhase&>(tree) : brute;
    const BV box = BV::Box(V3(0, 0, 0), V3(1, 1, 1));
    void* regular = bp.AddProxy(Obj(1), nullptr, box, 1);
    test::AssertCapture asserts;
    EXPECT_EQ(bp.AddProxy(Obj(2), nullptr, box, 4), nullptr);
    EXPECT_EQ(bp.AddProxy(Obj(3), nullptr, box, 0), nullptr);
    EXPECT_EQ(asserts.Reports().size(), 2u);
    EXPECT_EQ(bp.FindProxy(Obj(1)), regular);
    EXPECT_EQ(FramePairs(bp, 15), TPairSet{});
    bp.RemoveProxy(regular);
    EXPECT_EQ(bp.FindProxy(Obj(1)), nullptr);
  }
}

}  // namespace
}  // namespace qoz::phy::bp
