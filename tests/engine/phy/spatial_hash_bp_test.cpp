#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "phy/col/bp/CBruteForceBP.h"
#include "phy/col/bp/CSpatialHashBP.h"
#include "support/AssertCapture.h"

namespace qoz::phy::bp {
namespace {

using V3 = GVec3<float>;
using BV = TBoundingVolume;
using TSH = CSpatialHashBP;
using TPairSet = std::set<std::pair<uintptr_t, uintptr_t>>;

u32 AcceptAll(void*, void*, void*, void*) { return 1; }
void* Obj(uintptr_t i) { return reinterpret_cast<void*>(i); }
uintptr_t Id(IBroadPhase& bp, TPair::TKey k) {
  return reinterpret_cast<uintptr_t>(bp.GetProxyObject(reinterpret_cast<void*>(k)));
}

// The pairs of the table's current frame, each in the order the broad phases agree on: the boundary
// proxy first in a mixed pair, the lower id first otherwise (that order is per broad phase).
TPairSet Pairs(IBroadPhase& bp, TPairTable& table, const std::map<uintptr_t, u32>& classes) {
  TPairSet out;
  for (TPairTable::TPool::TWalk w(table.GetPairs()); w; w.Next()) {
    if (w.Get()->mStamp != table.GetStamp()) continue;
    uintptr_t a = Id(bp, w.Get()->mProxyA);
    uintptr_t b = Id(bp, w.Get()->mProxyB);
    const bool ba = classes.at(a) & BPC_Boundary;
    const bool bb = classes.at(b) & BPC_Boundary;
    if (ba == bb) {
      if (b < a) std::swap(a, b);
    } else {
      EXPECT_TRUE(ba) << "a mixed pair puts the boundary proxy first";
    }
    out.insert({a, b});
  }
  return out;
}

TSH MakeHash(u16 capacity, s32 nx, s32 ny, s32 nz, const V3& size) {
  const s32 counts[3] = {nx, ny, nz};
  return TSH(capacity, counts, size);
}

TEST(SpatialHashBP, CellWordAndCoordinateRules) {
  const TSH::TCell c = TSH::MakeCell(0xBEEF, 0x3ABC, 2);
  EXPECT_EQ(c, 0xBABCBEEFu);
  EXPECT_EQ(TSH::CellFirst(c), 0xBEEFu);
  EXPECT_EQ(TSH::CellCount(c), 0x3ABCu);
  EXPECT_EQ(TSH::CellClasses(c), 2u);
  EXPECT_EQ(TSH::CellCount(TSH::MakeCell(0, 16383, 3)), 16383u);

  TSH sh = MakeHash(16, 4, 3, 1, V3(2, 2, 2));
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    s16 cell;
  } coords[] = {
      {0.0f, 0},      {1.9f, 0},       {2.0f, 1},      {-0.0f, 0},     {-0.5f, -1}, {-2.0f, -2},
      // -2.0 cells (v = -4) is one below its truncation, as are all exact negative boundaries.
      {-4.0f, -3},    {-4.5f, -3},     {-3.99f, -2},
      // Far and non-finite values are clamped before the conversion.
      {1e30f, 32767}, {-1e30f, -32768}, {inf, 32767}, {-inf, -32768}, {std::nanf(""), 0},
      {65534.0f, 32767}, {-65534.0f, -32768},
  };
  for (const auto& k : coords) EXPECT_EQ(sh.CellCoord(k.v, 0), k.cell) << k.v;
  // The third axis has one cell: inverse 0, coordinate 0 everywhere.
  for (float v : {-1e6f, -3.0f, 0.0f, 5.0f, 1e30f}) EXPECT_EQ(sh.CellCoord(v, 2), 0) << v;

  // Index = z + nz*y + ny*nz*x with negative coordinates folded as n - ((-c) mod n) - 1.
  const struct {
    s32 x, y, z;
    u16 index;
  } table[] = {
      {0, 0, 0, 0}, {1, 0, 0, 3}, {0, 1, 0, 1}, {3, 2, 0, 11}, {4, 3, 0, 0},
      {-1, 0, 0, 6},  // -1 folds onto n - 2 = 2
      {-4, 0, 0, 9},  // n - 0 - 1 = 3
      {-5, 0, 0, 6},  {0, -1, 0, 1}, {0, -3, 0, 2}, {-32768, -32768, 0, 9},
  };
  for (const auto& k : table) EXPECT_EQ(sh.TableIndex(k.x, k.y, k.z), k.index) << k.x << "," << k.y;
}

TEST(SpatialHashBP, SizeClassesAndFoldedCells) {
  TSH sh = MakeHash(16, 8, 8, 8, V3(2, 2, 2));
  // A box as wide as a cell is large; narrower on every axis is small; beyond 8 cells on an axis
  // or 64 in all is huge.
  EXPECT_EQ(sh.SizeClass(V3(0, 0, 0), V3(1.99f, 1.99f, 1.99f)), 0u);
  EXPECT_EQ(sh.SizeClass(V3(0, 0, 0), V3(2, 1, 1)), TSH::SH_Large);
  EXPECT_EQ(sh.SizeClass(V3(0, 0.2f, 0.2f), V3(12, 0.8f, 0.8f)), TSH::SH_Large);
  EXPECT_EQ(sh.SizeClass(V3(0, 0, 0), V3(20, 1, 1)), TSH::SH_Large | TSH::SH_Huge);
  EXPECT_EQ(sh.SizeClass(V3(0, 0, 0), V3(6, 6, 6)), TSH::SH_Large | TSH::SH_Huge);

  // Two small proxies 16 units (8 cells) apart share a table cell but not a world cell.
  TPairTable table(16);
  sh.AddProxy(Obj(1), nullptr, BV::Box(V3(0.2f, 0.2f, 0.2f), V3(1, 1, 1)), 1);
  void* far = sh.AddProxy(Obj(2), nullptr, BV::Box(V3(16.2f, 0.2f, 0.2f), V3(17, 1, 1)), 1);
  EXPECT_EQ(sh.TestAll(table, AcceptAll, 13), 0u);
  const u32* parts = sh.GetPartSizes();
  EXPECT_EQ(parts[1], 2u);
  EXPECT_EQ(sh.GetOccupiedCellCount(), 1u) << "both fold onto one table cell";
  // Moving onto its neighbour's world cell makes the pair.
  sh.SetProxyVolume(far, BV::Box(V3(0.9f, 0.9f, 0.9f), V3(1.5f, 1.5f, 1.5f)));
  table.Update();
  EXPECT_EQ(sh.TestAll(table, AcceptAll, 13), 1u);
  // A static proxy keeps its first box.
  void* st = sh.AddProxy(Obj(4), nullptr, BV::Box(V3(50, 50, 50), V3(51, 51, 51)), 5);
  sh.SetProxyVolume(st, BV::Box(V3(0, 0, 0), V3(1, 1, 1)));
  table.Update();
  EXPECT_EQ(sh.TestAll(table, AcceptAll, 13), 1u);
}

// A random scene of boxes of every size class and every class word that occurs, run through the
// hash and the brute-force broad phase side by side.
struct Scene {
  std::mt19937 rng;
  std::vector<void*> sh, bf;
  std::map<uintptr_t, u32> classes;
  std::vector<uintptr_t> ids;
  uintptr_t nextId = 1;
  float world;

  Scene(u32 seed, float w) : rng(seed), world(w) {}
  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  BV RandomBox() {
    const float r = U(0, 1);
    // Mostly small, some large, a few huge.
    const float h = r < 0.7f ? U(0.05f, 0.9f) : (r < 0.95f ? U(1, 5) : U(8, 30));
    const V3 c(U(-world, world), U(-world, world), U(-world, world));
    const V3 e(h * U(0.3f, 1), h * U(0.3f, 1), h * U(0.3f, 1));
    return BV::Box(V3(c.x - e.x, c.y - e.y, c.z - e.z), V3(c.x + e.x, c.y + e.y, c.z + e.z));
  }
  void Add(IBroadPhase& a, IBroadPhase& b) {
    static const u32 kWords[] = {1, 1, 1, 2, 5, 6};
    const u32 cls = kWords[rng() % 6];
    const BV box = RandomBox();
    const uintptr_t id = nextId++;
    sh.push_back(a.AddProxy(Obj(id), nullptr, box, cls));
    bf.push_back(b.AddProxy(Obj(id), nullptr, box, cls));
    ASSERT_NE(sh.back(), nullptr);
    classes[id] = cls;
    ids.push_back(id);
  }
};

void ExpectSamePairs(IBroadPhase& sh, IBroadPhase& bf, const Scene& s, u32 flags, const char* what) {
  TPairTable t1(64), t2(64);
  const u32 n1 = sh.TestAll(t1, AcceptAll, flags);
  const u32 n2 = bf.TestAll(t2, AcceptAll, flags);
  const TPairSet p1 = Pairs(sh, t1, s.classes);
  const TPairSet p2 = Pairs(bf, t2, s.classes);
  EXPECT_EQ(n1, p1.size()) << what << ": no pair is reported twice (flags " << flags << ")";
  EXPECT_EQ(n2, p2.size());
  EXPECT_EQ(p1, p2) << what << " flags " << flags;
}

TEST(SpatialHashBP, RandomScenesMatchBruteForce) {
  const struct {
    s32 n[3];
    V3 size;
    float world;
    u32 proxies;
  } grids[] = {
      {{16, 16, 16}, V3(2, 2, 2), 20, 400},     // dense: the per-cell method
      {{16, 16, 16}, V3(2, 2, 2), 200, 150},    // sparse: the per-proxy method
      {{2, 3, 2}, V3(2, 2, 2), 15, 300},        // heavy folding, tiny table
      {{8, 1, 8}, V3(2.5f, 4, 1.5f), 12, 300},  // one cell high, uneven cells
      {{1, 1, 1}, V3(3, 3, 3), 10, 120},
  };
  for (const auto& g : grids) {
    for (u32 seed = 1; seed <= 3; ++seed) {
      TSH sh = MakeHash(1000, g.n[0], g.n[1], g.n[2], g.size);
      CBruteForceBP bf(1000);
      Scene s(seed * 31 + u32(g.world), g.world);
      for (u32 i = 0; i < g.proxies; ++i) s.Add(sh, bf);
      for (u32 flags : {13u, 9u, 15u, 1u, 2u, 3u, 4u, 6u}) ExpectSamePairs(sh, bf, s, flags, "fresh");
      // Move most proxies (some change size class), remove a few, add a few, and test again.
      for (u32 round = 0; round < 3; ++round) {
        for (size_t i = 0; i < s.sh.size(); ++i) {
          // The hash keeps a static proxy's first box.
          if (s.rng() % 4 == 0 || (static_cast<TSH::TSpecificProxy*>(s.sh[i])->mHeader.mClass & BPC_Static)) continue;
          const BV box = s.RandomBox();
          sh.SetProxyVolume(s.sh[i], box);
          bf.SetProxyVolume(s.bf[i], box);
        }
        for (u32 k = 0; k < 10 && !s.sh.empty(); ++k) {
          const size_t i = s.rng() % s.sh.size();
          sh.RemoveProxy(s.sh[i]);
          bf.RemoveProxy(s.bf[i]);
          s.sh.erase(s.sh.begin() + i);
          s.bf.erase(s.bf.begin() + i);
        }
        for (u32 k = 0; k < 5; ++k) s.Add(sh, bf);
        for (u32 flags : {13u, 15u, 9u, 5u}) ExpectSamePairs(sh, bf, s, flags, "moved");
      }
      // Single tests against random query boxes, including huge ones.
      for (u32 q = 0; q < 40; ++q) {
        const BV box = s.RandomBox();
        for (u32 flags : {1u, 2u, 3u}) {
          TPairTable t1(16), t2(16);
          const TProxyHeader rec{Obj(100000), 2, 0, nullptr};
          EXPECT_EQ(sh.TestSingle(rec, box, t1, AcceptAll, flags), bf.TestSingle(rec, box, t2, AcceptAll, flags));
          std::set<uintptr_t> a, b;
          for (TPairTable::TPool::TWalk w(t1.GetPairs()); w; w.Next()) a.insert(Id(sh, w.Get()->mProxyB));
          for (TPairTable::TPool::TWalk w(t2.GetPairs()); w; w.Next()) b.insert(Id(bf, w.Get()->mProxyB));
          EXPECT_EQ(a, b);
        }
      }
    }
  }
}

std::vector<void*> Walk(IBroadPhase& bp, const V3& o, const V3& d, float tmax, u32 mask = 3) {
  IRayCastIterator& ray = bp.GetRayCastIterator();
  ray.mOrigin = o;
  ray.mDirection = d;
  ray.mTMin = 0;
  ray.mTMax = tmax;
  ray.mRadius = 0;
  ray.mClassMask = mask;
  ray.Begin();
  std::vector<void*> out;
  while (void* p = ray.Next()) {
    out.push_back(bp.GetProxyObject(p));
    if (out.size() > 100000) break;
  }
  return out;
}

V3 RandomDirection(std::mt19937& rng) {
  std::normal_distribution<float> n(0, 1);
  V3 d(n(rng), n(rng), n(rng));
  const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return V3(d.x / l, d.y / l, d.z / l);
}

TEST(SpatialHashBP, RayWalksMatchBruteForce) {
  const struct {
    s32 n[3];
    V3 size;
  } grids[] = {
      {{16, 16, 16}, V3(2, 2, 2)},
      {{3, 2, 3}, V3(2, 2, 2)},
      {{8, 1, 8}, V3(2.5f, 4, 1.5f)},
      // Cells far finer on one axis than another.
      {{64, 64, 1}, V3(20, 0.4f, 5)},
  };
  for (const auto& g : grids) {
    TSH sh = MakeHash(1000, g.n[0], g.n[1], g.n[2], g.size);
    CBruteForceBP bf(1000);
    Scene s(77, 20);
    for (u32 i = 0; i < 500; ++i) s.Add(sh, bf);
    std::set<uintptr_t> large;
    for (uintptr_t id : s.ids)
      if (static_cast<TSH::TSpecificProxy*>(sh.FindProxy(Obj(id)))->mHeader.mClass & TSH::SH_Large) large.insert(id);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-30, 30);
    for (u32 r = 0; r < 200; ++r) {
      V3 d = RandomDirection(rng);
      // Some rays run along an axis or a plane.
      if (r % 10 == 0) d = V3(0, 0, r % 20 ? 1.0f : -1.0f);
      if (r % 10 == 5) d = V3(0.6f, -0.8f, 0);
      const V3 o(u(rng), u(rng), u(rng));
      const float tmax = r % 3 ? 60.0f : 0.7f;
      const u32 mask = r % 7 == 0 ? 1u : (r % 7 == 1 ? 2u : 3u);
      const std::vector<void*> a = Walk(sh, o, d, tmax, mask);
      const std::vector<void*> b = Walk(bf, o, d, tmax, mask);
      EXPECT_EQ(std::set<void*>(a.begin(), a.end()).size(), a.size()) << "each proxy once per walk";
      EXPECT_EQ(std::set<void*>(a.begin(), a.end()), std::set<void*>(b.begin(), b.end())) << r;
      // Large proxies come first, whatever their distance.
      bool seenSmall = false;
      for (void* p : a) {
        const bool isLarge = large.count(reinterpret_cast<uintptr_t>(p)) != 0;
        EXPECT_FALSE(seenSmall && isLarge);
        seenSmall = seenSmall || !isLarge;
      }
    }
  }
}

// A walk along +x from x = -5, 100 long.
IRayCastIterator& BeginAlongX(TSH& sh) {
  IRayCastIterator& ray = sh.GetRayCastIterator();
  ray.mOrigin = V3(-5, 0, 0);
  ray.mDirection = V3(1, 0, 0);
  ray.mTMin = 0;
  ray.mTMax = 100;
  ray.Begin();
  return ray;
}

TEST(SpatialHashBP, RayWalkSurvivesRemovals) {
  TSH sh = MakeHash(200, 8, 8, 8, V3(2, 2, 2));
  std::vector<void*> proxies;
  // A row of small boxes along x and two large ones across it.
  for (u32 i = 0; i < 20; ++i)
    proxies.push_back(
        sh.AddProxy(Obj(i + 1), nullptr, BV::Box(V3(float(i) - 0.3f, -0.3f, -0.3f), V3(float(i) + 0.3f, 0.3f, 0.3f)), 1));
  proxies.push_back(sh.AddProxy(Obj(21), nullptr, BV::Box(V3(3, -3, -3), V3(9, 3, 3)), 2));
  proxies.push_back(sh.AddProxy(Obj(22), nullptr, BV::Box(V3(12, -3, -3), V3(15, 3, 3)), 1));
  IRayCastIterator& ray = BeginAlongX(sh);
  std::set<uintptr_t> seen, removed;
  u32 k = 0;
  while (void* p = ray.Next()) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(sh.GetProxyObject(p));
    EXPECT_TRUE(seen.insert(id).second);
    EXPECT_EQ(removed.count(id), 0u);
    // Drop the hit itself now and then, and a proxy further along the ray.
    if (k++ % 3 == 0) {
      sh.RemoveProxy(p);
      removed.insert(id);
    }
    const uintptr_t ahead = id + 4;
    if (ahead <= 20 && !removed.count(ahead) && !seen.count(ahead)) {
      sh.RemoveProxy(sh.FindProxy(Obj(ahead)));
      removed.insert(ahead);
    }
  }
  for (uintptr_t id = 1; id <= 22; ++id)
    EXPECT_TRUE(seen.count(id) || removed.count(id)) << id << " was neither walked nor removed";
  // The hash is whole again after the walk.
  TPairTable table(16);
  sh.TestAll(table, AcceptAll, 13);
  EXPECT_EQ(sh.GetProxyCount(), 22u - removed.size());
  EXPECT_EQ(Walk(sh, V3(-5, 0, 0), V3(1, 0, 0), 100).size(), 22u - removed.size());
}

// A removal during a walk leaves a hole in its cell's run; after the walk, removing or moving the
// other proxies of that run, and pairing them, must not meet the hole.
TEST(SpatialHashBP, TheRunsHoleIsGoneOnceTheWalkEnds) {
  for (const bool moveAfter : {false, true}) {
    SCOPED_TRACE(moveAfter ? "move after" : "remove after");
    TSH sh = MakeHash(64, 8, 8, 8, V3(2, 2, 2));
    std::vector<void*> run;
    // Four small boxes in one cell, the last of the run removed during the walk.
    for (u32 i = 0; i < 4; ++i) {
      const float x = 0.2f + 0.1f * float(i);
      run.push_back(sh.AddProxy(Obj(i + 1), nullptr, BV::Box(V3(x - 0.05f, -0.05f, -0.05f), V3(x + 0.05f, 0.05f, 0.05f)), 1));
    }
    IRayCastIterator& ray = BeginAlongX(sh);
    bool removed = false;
    u32 hits = 0;
    while (ray.Next()) {
      ++hits;
      if (!removed) {
        sh.RemoveProxy(run[1]);
        removed = true;
      }
    }
    EXPECT_GE(hits, 1u);
    // The run's first proxy; its removal moves the run's last one into its slot.
    if (moveAfter) sh.SetProxyVolume(run[0], BV::Box(V3(5, 5, 5), V3(5.1f, 5.1f, 5.1f)));
    else sh.RemoveProxy(run[0]);
    sh.SetProxyVolume(run[2], BV::Box(V3(0.25f, -0.05f, -0.05f), V3(0.35f, 0.05f, 0.05f)));
    TPairTable table(16);
    sh.TestAll(table, AcceptAll, 13);
    EXPECT_EQ(Walk(sh, V3(-5, 0, 0), V3(1, 0, 0), 100).size(), 2u);
    EXPECT_EQ(sh.GetProxyCount(), moveAfter ? 3u : 2u);
  }
}

TEST(SpatialHashBP, RayWalkWithoutDirectionOrFarAway) {
  TSH sh = MakeHash(64, 16, 16, 16, V3(2, 2, 2));
  sh.AddProxy(Obj(1), nullptr, BV::Box(V3(-10, -10, -10), V3(10, 10, 10)), 1);
  sh.AddProxy(Obj(2), nullptr, BV::Box(V3(0.1f, 0.1f, 0.1f), V3(0.5f, 0.5f, 0.5f)), 1);
  // No main axis: no hit, and the walk ends.
  for (const V3& d : {V3(0, 0, 0), V3(1e-7f, -1e-7f, 0)}) EXPECT_TRUE(Walk(sh, V3(0.2f, 0.2f, 0.2f), d, 10).empty());
  EXPECT_EQ(Walk(sh, V3(0.2f, 0.2f, 0.2f), V3(0, 0, 1), 10).size(), 2u);

  // A segment far longer than the grid: the cell list stays sized for one piece and the walk ends.
  const u32 before = sh.GetRayCellListCapacity();
  EXPECT_EQ(before, TSH::kRayListCells);
  const V3 d(0.6f, 0.48f, 0.64f);
  EXPECT_EQ(Walk(sh, V3(-1e4f * d.x, -1e4f * d.y, -1e4f * d.z), d, 1e9f).size(), 2u);
  EXPECT_EQ(sh.GetRayCellListCapacity(), before);

  // A direction nearly along x that still climbs 0.1 over 200 units reaches a box above its start.
  TSH flat = MakeHash(8, 4, 4, 4, V3(2, 2, 2));
  flat.AddProxy(Obj(3), nullptr, BV::Box(V3(150, 0.06f, -0.2f), V3(150.4f, 0.3f, 0.2f)), 1);
  const float s = 0.0005f;
  EXPECT_EQ(Walk(flat, V3(0, 0, 0), V3(std::sqrt(1 - s * s), s, 0), 200).size(), 1u);
  // Beyond the clamped coordinates the walk still reaches a box.
  flat.AddProxy(Obj(4), nullptr, BV::Box(V3(70000, -0.2f, -0.2f), V3(70000.5f, 0.2f, 0.2f)), 1);
  EXPECT_EQ(Walk(flat, V3(69990, 0, 0), V3(1, 0, 0), 20).size(), 1u);
  CBruteForceBP brute(8);
  brute.AddProxy(Obj(3), nullptr, BV::Box(V3(150, 0.06f, -0.2f), V3(150.4f, 0.3f, 0.2f)), 1);
  EXPECT_EQ(Walk(brute, V3(0, 0, 0), V3(std::sqrt(1 - s * s), s, 0), 200).size(), 1u);
}

TEST(SpatialHashBP, CapacityAndGridLimits) {
  test::AssertCapture asserts;
  TSH sh = MakeHash(3, 4, 4, 4, V3(1, 1, 1));
  EXPECT_TRUE(sh.IsValid());
  for (uintptr_t i = 1; i <= 3; ++i) EXPECT_NE(sh.AddProxy(Obj(i), nullptr, BV::Sphere(V3(0, 0, 0), 0.2f), 1), nullptr);
  EXPECT_EQ(asserts.Reports().size(), 0u);
  EXPECT_EQ(sh.AddProxy(Obj(4), nullptr, BV::Sphere(V3(0, 0, 0), 0.2f), 1), nullptr);
  ASSERT_EQ(asserts.Reports().size(), 1u);
  EXPECT_NE(asserts.Reports()[0].message.find("capacity"), std::string::npos);
  TPairTable table(16);
  EXPECT_EQ(sh.TestAll(table, AcceptAll, 13), 3u);
  // Room again after a removal.
  sh.RemoveProxy(sh.FindProxy(Obj(1)));
  EXPECT_NE(sh.AddProxy(Obj(5), nullptr, BV::Sphere(V3(0, 0, 0), 0.2f), 1), nullptr);

  const float nan = std::nanf("");
  const struct {
    u32 capacity;
    s32 n[3];
    V3 size;
  } refused[] = {
      {16384, {4, 4, 4}, V3(1, 1, 1)},  {16, {256, 256, 1}, V3(1, 1, 1)}, {16, {65536, 1, 1}, V3(1, 1, 1)},
      {16, {0, 4, 4}, V3(1, 1, 1)},     {16, {4, -2, 4}, V3(1, 1, 1)},    {16, {4, 4, 4}, V3(1, 0, 1)},
      {16, {4, 4, 4}, V3(1, 1, nan)},   {16, {4, 4, 4}, V3(-1, 1, 1)},    {0xFFFF, {1, 1, 1}, V3(1, 1, 1)},
  };
  for (const auto& r : refused) {
    asserts.Clear();
    EXPECT_FALSE(TSH::CheckParams(r.capacity, r.n, r.size));
    TSH bad(u16(r.capacity), r.n, r.size);
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(bad.AddProxy(Obj(1), nullptr, BV::Sphere(V3(0, 0, 0), 1), 1), nullptr);
    EXPECT_GE(asserts.Reports().size(), 2u);
  }
  // The factory refuses what the hash cannot hold and builds the largest grid and capacity it can.
  asserts.Clear();
  EXPECT_EQ(CreateBroadPhase(BPType_SpatialHash, 16384, V3(10, 10, 10), V3(1, 1, 1), V3(1, 1, 1)), nullptr);
  EXPECT_EQ(CreateBroadPhase(BPType_SpatialHash, 16, V3(100, 100, 100), V3(1, 1, 1), V3(1, 1, 1)), nullptr);
  EXPECT_EQ(asserts.Reports().size(), 2u);
  asserts.Clear();
  IBroadPhase* big = CreateBroadPhase(BPType_SpatialHash, 16383, V3(255, 257, 1), V3(1, 1, 1), V3(1, 1, 1));
  ASSERT_NE(big, nullptr);
  auto* hash = static_cast<TSH*>(big);
  EXPECT_EQ(hash->GetCellCounts()[0] * hash->GetCellCounts()[1] * hash->GetCellCounts()[2], 65535);
  // The far corner of the grid still gets a 16-bit index.
  EXPECT_EQ(hash->TableIndex(254, 256, 0), 65534u);
  // Every proxy in one cell: the run's count uses all 14 bits (so crowded a grid is retuned, which
  // cannot part identical boxes).
  for (uintptr_t i = 1; i <= 16383; ++i)
    ASSERT_NE(big->AddProxy(Obj(i), nullptr, BV::Box(V3(0.1f, 0.1f, 0), V3(0.2f, 0.2f, 0.1f)), 1), nullptr);
  big->Update();
  EXPECT_EQ(TSH::CellCount(hash->GetCells()[0]), 16383u);
  EXPECT_EQ(asserts.Reports().size(), 0u);
  DestroyBroadPhase(big);
}

TEST(SpatialHashBP, OptimizeTunesTheGrid) {
  TSH sh = MakeHash(256, 4, 4, 4, V3(10, 10, 10));
  sh.Optimize(0.5f);
  EXPECT_EQ(sh.GetCellCounts()[0], 4) << "fewer than two proxies: unchanged";
  sh.AddProxy(Obj(1), nullptr, BV::Box(V3(0, 0, 0), V3(1, 1, 1)), 1);
  sh.Optimize(0.5f);
  EXPECT_FLOAT_EQ(sh.GetCellSize()[0], 10.0f);

  // Boxes of extent 1 over 60 units: cells of 1.1, 32 along x and y at most, one high.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 59);
  for (uintptr_t i = 2; i <= 100; ++i) {
    const V3 c(u(rng), u(rng), u(rng));
    sh.AddProxy(Obj(i), nullptr, BV::Box(c, V3(c.x + 1, c.y + 1, c.z + 1)), 1);
  }
  sh.Optimize(0.5f);
  EXPECT_FLOAT_EQ(sh.GetCellSize()[0], 1.1f);
  EXPECT_EQ(sh.GetCellCounts()[0], 32);
  EXPECT_EQ(sh.GetCellCounts()[1], 32);
  EXPECT_EQ(sh.GetCellCounts()[2], 1);

  // Proxies without extent give no cell size: the grid stays, and pairs are still found.
  TSH points = MakeHash(64, 4, 4, 4, V3(5, 5, 5));
  for (uintptr_t i = 1; i <= 10; ++i) points.AddProxy(Obj(i), nullptr, BV::Box(V3(1, 1, 1), V3(1, 1, 1)), 1);
  points.Optimize(0.5f);
  for (u32 a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(points.GetCellSize()[a], 5.0f);
    EXPECT_EQ(points.GetCellCounts()[a], 4);
  }
  TPairTable table(64);
  EXPECT_EQ(points.TestAll(table, AcceptAll, 13), 45u);

  // Flat tiles: the flat axis keeps its cells, the others are tuned.
  TSH tiles = MakeHash(64, 4, 4, 4, V3(5, 5, 5));
  for (uintptr_t i = 1; i <= 20; ++i)
    tiles.AddProxy(Obj(i), nullptr, BV::Box(V3(float(i), 0, 2), V3(float(i) + 2, 2, 2)), 1);
  tiles.Optimize(0.5f);
  EXPECT_FLOAT_EQ(tiles.GetCellSize()[0], 2.2f);
  EXPECT_EQ(tiles.GetCellCounts()[0], 9);
  EXPECT_FLOAT_EQ(tiles.GetCellSize()[2], 5.0f);
  EXPECT_EQ(tiles.GetCellCounts()[2], 4);
  TPairTable tileTable(64);
  EXPECT_EQ(tiles.TestAll(tileTable, AcceptAll, 13), 19u + 18u);
}

// Boxes 1 to 4 wide over a world of 100 (or 50): cells of a quarter of the largest box make nearly every
// box wider than a cell (paired one by one), cells of four times it crowd some 30 boxes into each. Either
// way the grid is retuned to the boxes (cells of 1.1 times the largest, 4.4) at the next update, and
// the pairs stay those of the brute force. A grid that fits, or a few proxies, keeps its cells.
TEST(SpatialHashBP, AGridFarFromTheProxiesSizesIsRetuned) {
  const struct {
    float cell;
    s32 count;
    u32 proxies;
    float world;
    float expected;
  } cases[] = {
      {1.0f, 40, 2000, 50, 4.4f},  {2.2f, 40, 2000, 50, 4.4f}, {15.0f, 4, 2000, 25, 4.4f},
      {16.0f, 4, 2000, 25, 4.4f},  {4.4f, 24, 2000, 50, 4.4f}, {1.0f, 40, 200, 50, 1.0f},
      {15.0f, 4, 200, 25, 15.0f},
  };
  for (const auto& c : cases) {
    TSH sh = MakeHash(4000, c.count, c.count, c.count, V3(c.cell, c.cell, c.cell));
    CBruteForceBP bf(4000);
    Scene s(77, c.world);
    for (uintptr_t id = 1; id <= c.proxies; ++id) {
      const V3 centre(s.U(-c.world, c.world), s.U(-c.world, c.world), s.U(-c.world, c.world));
      // The largest box is exactly 4 wide on x, so the tuned cell is 4.4 whatever the draw.
      const V3 half(id == 1 ? 2.0f : s.U(0.5f, 2), s.U(0.5f, 2), s.U(0.5f, 2));
      const BV box = BV::Box(centre - half, centre + half);
      ASSERT_NE(sh.AddProxy(Obj(id), nullptr, box, 1), nullptr);
      bf.AddProxy(Obj(id), nullptr, box, 1);
      s.classes[id] = 1;
    }
    ExpectSamePairs(sh, bf, s, 13, "fresh");
    EXPECT_NEAR(sh.GetCellSize()[0], c.expected, 1e-4f) << c.cell << " " << c.proxies;
    // Moved, the boxes keep meeting as the brute force finds them.
    for (uintptr_t id = 1; id <= c.proxies; id += 3) {
      const V3 centre(s.U(-c.world, c.world), s.U(-c.world, c.world), s.U(-c.world, c.world));
      const BV box = BV::Box(centre - V3(1, 1, 1), centre + V3(1, 1, 1));
      sh.SetProxyVolume(sh.FindProxy(Obj(id)), box);
      bf.SetProxyVolume(bf.FindProxy(Obj(id)), box);
    }
    ExpectSamePairs(sh, bf, s, 13, "moved");
  }
}

}  // namespace
}  // namespace qoz::phy::bp
