// 10,000 moving boxes over 100 frames through the volume-tree and the spatial-hash broad phases,
// against Bullet's dynamic AABB tree broad phase (btDbvtBroadphase) on the same boxes and motion. A
// frame is what a universe does: set every moved volume, age the pair table, update the broad
// phase, report the pairs.
//
// Bullet fattens its leaves and drops stale pairs a few at a time, so before timing its pair cache
// is filtered by exact box overlap and compared with each broad phase's pairs, frame by frame. The
// scene is sparse enough for the pair pool (some 6,000 pairs against at most 65,024).
//
// The sweep and prune reports every overlap along x and tests regular pairs one by one, so it runs
// on a scene of 1,000 boxes whose x-overlaps fit the pair pool, beside Bullet's btAxisSweep3 on the
// same scene; its pairs are not Bullet's (x alone decides them), and no ratio is asked of it.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "phy/col/bp/CSpatialHashBP.h"
#include "phy/col/bp/CSweepAndPruneBP.h"
#include "phy/col/bp/CVolTreeBP.h"

namespace {
using namespace qoz;
using phy::bp::CVolTreeBP;
using phy::bp::IBroadPhase;
using phy::bp::TPairTable;
using phy::col::TBoundingVolume;
using V3 = GVec3<float>;
using TPairSet = std::set<std::pair<u32, u32>>;

constexpr u32 kBoxes = 10000;
constexpr u32 kSmallScene = 1000;
constexpr u32 kFrames = 100;
constexpr float kWorld = 50.0f;
// The hash's grid: cells wider than the largest box (4), 24 of them across the world and its margin.
constexpr float kHashCell = 4.4f;
constexpr s32 kHashCells = 24;

// Boxes with half extents 0.5 to 2 drifting up to 0.5 per frame, bouncing off the world's walls.
struct Motion {
  u32 n;
  std::vector<V3> pos, vel, half;
  explicit Motion(u32 count = kBoxes) : n(count) {
    std::mt19937 rng(7);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (u32 i = 0; i < n; ++i) {
      half.emplace_back(u(0.5f, 2), u(0.5f, 2), u(0.5f, 2));
      pos.emplace_back(u(-kWorld, kWorld), u(-kWorld, kWorld), u(-kWorld, kWorld));
      vel.emplace_back(u(-0.5f, 0.5f), u(-0.5f, 0.5f), u(-0.5f, 0.5f));
    }
  }
  void Step() {
    for (u32 i = 0; i < n; ++i) {
      float* p = &pos[i].x;
      float* v = &vel[i].x;
      for (int k = 0; k < 3; ++k) {
        p[k] += v[k];
        if (p[k] < -kWorld || p[k] > kWorld) v[k] = -v[k];
      }
    }
  }
  V3 Lo(u32 i) const { return V3(pos[i].x - half[i].x, pos[i].y - half[i].y, pos[i].z - half[i].z); }
  V3 Hi(u32 i) const { return V3(pos[i].x + half[i].x, pos[i].y + half[i].y, pos[i].z + half[i].z); }
  bool Overlap(u32 a, u32 b) const {
    const V3 la = Lo(a), ha = Hi(a), lb = Lo(b), hb = Hi(b);
    return la.x <= hb.x && lb.x <= ha.x && la.y <= hb.y && lb.y <= ha.y && la.z <= hb.z && lb.z <= ha.z;
  }
};

u32 AcceptAll(void*, void*, void*, void*) { return 1; }

// The engine's broad phases: the volume tree, the spatial hash and the sweep and prune.
enum EKind { kTree, kHash, kSweep };

// A hash over cells of the given size: as many as cover the world and its margin, folded into at
// most 40 per axis (the table's 16-bit indices hold 64,000 of them).
IBroadPhase* MakeHash(float cell) {
  const s32 n = std::min(40, std::max(1, s32(std::ceil(2.0f * (kWorld + 5.0f) / cell))));
  const s32 counts[3] = {n, n, n};
  return new phy::bp::CSpatialHashBP(u16(kBoxes), counts, V3(cell, cell, cell));
}

IBroadPhase* MakeBroadPhase(EKind kind, float cell = kHashCell) {
  switch (kind) {
    case kTree: return new CVolTreeBP(1024);
    case kHash: {
      if (cell != kHashCell) return MakeHash(cell);
      const s32 counts[3] = {kHashCells, kHashCells, kHashCells};
      return new phy::bp::CSpatialHashBP(u16(kBoxes), counts, V3(kHashCell, kHashCell, kHashCell));
    }
    case kSweep: return new phy::bp::CSweepAndPruneBP(1024);
  }
  return nullptr;
}

struct EngineWorld {
  Motion m;
  std::unique_ptr<IBroadPhase> owned;
  IBroadPhase& bp;
  TPairTable table{4096};
  std::vector<void*> proxies;
  explicit EngineWorld(EKind kind, u32 count = kBoxes, float cell = kHashCell)
      : m(count), owned(MakeBroadPhase(kind, cell)), bp(*owned) {
    for (u32 i = 0; i < m.n; ++i)
      proxies.push_back(bp.AddProxy(reinterpret_cast<void*>(uintptr_t(i) + 1), nullptr,
                                    TBoundingVolume::Box(m.Lo(i), m.Hi(i)), phy::bp::BPC_Regular));
  }
  u32 Frame() {
    m.Step();
    for (u32 i = 0; i < m.n; ++i) bp.SetProxyVolume(proxies[i], TBoundingVolume::Box(m.Lo(i), m.Hi(i)));
    table.Update();
    bp.Update();
    return bp.TestAll(table, AcceptAll, phy::bp::BPT_RegularPairs | phy::bp::BPT_Persistent);
  }
  TPairSet Pairs() {
    TPairSet out;
    for (TPairTable::TPool::TWalk w(table.GetPairs()); w; w.Next()) {
      if (w.Get()->mStamp != table.GetStamp()) continue;
      auto a = u32(uintptr_t(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyA))) - 1);
      auto b = u32(uintptr_t(bp.GetProxyObject(reinterpret_cast<void*>(w.Get()->mProxyB))) - 1);
      out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
  }
};

template <class TBullet>
struct BulletWorld {
  Motion m;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  TBullet bp;
  std::vector<btBroadphaseProxy*> proxies;
  static btVector3 Bt(const V3& v) { return btVector3(v.x, v.y, v.z); }
  template <class... A>
  explicit BulletWorld(u32 count, A&&... args) : m(count), bp(std::forward<A>(args)...) {
    for (u32 i = 0; i < m.n; ++i)
      proxies.push_back(bp.createProxy(Bt(m.Lo(i)), Bt(m.Hi(i)), BOX_SHAPE_PROXYTYPE,
                                       reinterpret_cast<void*>(uintptr_t(i) + 1), btBroadphaseProxy::DefaultFilter,
                                       btBroadphaseProxy::AllFilter, &dispatcher));
  }
  u32 Frame() {
    m.Step();
    for (u32 i = 0; i < m.n; ++i) bp.setAabb(proxies[i], Bt(m.Lo(i)), Bt(m.Hi(i)), &dispatcher);
    bp.calculateOverlappingPairs(&dispatcher);
    return u32(bp.getOverlappingPairCache()->getNumOverlappingPairs());
  }
  // The cache's pairs whose boxes really overlap.
  TPairSet Pairs() {
    TPairSet out;
    btOverlappingPairCache* cache = bp.getOverlappingPairCache();
    for (int k = 0; k < cache->getNumOverlappingPairs(); ++k) {
      const btBroadphasePair& p = cache->getOverlappingPairArray()[k];
      const u32 a = u32(uintptr_t(p.m_pProxy0->m_clientObject) - 1);
      const u32 b = u32(uintptr_t(p.m_pProxy1->m_clientObject) - 1);
      if (m.Overlap(a, b)) out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
  }
};

using DbvtWorld = BulletWorld<btDbvtBroadphase>;
using SweepWorld = BulletWorld<btAxisSweep3>;

// Runs the engine's broad phase and Bullet side by side once and compares their exact pairs every
// frame.
bool CheckAgreement(EKind kind, u32& pairs) {
  static int verdict[2] = {-1, -1};
  static u32 lastPairs[2] = {};
  int& v = verdict[kind];
  if (v < 0) {
    EngineWorld ours(kind);
    DbvtWorld bullet(kBoxes);
    v = 1;
    for (u32 f = 0; f < kFrames && v; ++f) {
      ours.Frame();
      bullet.Frame();
      const TPairSet t = ours.Pairs();
      if (t != bullet.Pairs()) {
        std::fprintf(stderr, "bench_broad_phase: frame %u: the pair sets differ\n", f);
        v = 0;
      }
      lastPairs[kind] = u32(t.size());
    }
  }
  pairs = lastPairs[kind];
  return v == 1;
}

void RunEngine(benchmark::State& state, EKind kind, u32 count) {
  u32 pairs = 0;
  if (count == kBoxes && !CheckAgreement(kind, pairs)) state.SkipWithError("the broad phase and Bullet find different pairs");
  EngineWorld w(kind, count);
  u64 reported = 0;
  for (auto _ : state)
    for (u32 f = 0; f < kFrames; ++f) reported += w.Frame();
  if (count == kBoxes) state.counters["pairs"] = pairs;
  state.counters["reported/frame"] = double(reported) / (double(state.iterations()) * kFrames);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

template <class TWorld>
void RunBullet(benchmark::State& state, TWorld& w) {
  u64 cached = 0;
  for (auto _ : state)
    for (u32 f = 0; f < kFrames; ++f) cached += w.Frame();
  state.counters["cached/frame"] = double(cached) / (double(state.iterations()) * kFrames);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_VolTreeBroadPhase(benchmark::State& state) { RunEngine(state, kTree, kBoxes); }
BENCHMARK(BM_VolTreeBroadPhase)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SpatialHashBroadPhase(benchmark::State& state) { RunEngine(state, kHash, kBoxes); }
BENCHMARK(BM_SpatialHashBroadPhase)->Unit(benchmark::kMillisecond)->Iterations(5);

// The hash over cell sizes from a quarter to four times the largest box (4): the argument is the
// cell size in tenths. Each size's pairs are checked against Bullet's exact pairs on the first
// frames before timing.
void BM_SpatialHashCellSize(benchmark::State& state) {
  const float cell = float(state.range(0)) / 10.0f;
  {
    EngineWorld ours(kHash, kBoxes, cell);
    DbvtWorld bullet(kBoxes);
    for (u32 f = 0; f < 5; ++f) {
      ours.Frame();
      bullet.Frame();
      if (ours.Pairs() != bullet.Pairs()) {
        state.SkipWithError("the hash and Bullet find different pairs");
        return;
      }
    }
  }
  EngineWorld w(kHash, kBoxes, cell);
  u64 reported = 0;
  for (auto _ : state)
    for (u32 f = 0; f < kFrames; ++f) reported += w.Frame();
  state.counters["reported/frame"] = double(reported) / (double(state.iterations()) * kFrames);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_SpatialHashCellSize)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(10)->Arg(22)->Arg(44)->Arg(88)->Arg(150)->Arg(160);

void BM_BulletDbvtBroadPhase(benchmark::State& state) {
  DbvtWorld w(kBoxes);
  RunBullet(state, w);
}
BENCHMARK(BM_BulletDbvtBroadPhase)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SweepAndPruneSmallScene(benchmark::State& state) { RunEngine(state, kSweep, kSmallScene); }
BENCHMARK(BM_SweepAndPruneSmallScene)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BulletAxisSweep3SmallScene(benchmark::State& state) {
  const float e = kWorld + 10.0f;
  SweepWorld w(kSmallScene, btVector3(-e, -e, -e), btVector3(e, e, e), u16(kSmallScene + 1));
  RunBullet(state, w);
}
BENCHMARK(BM_BulletAxisSweep3SmallScene)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
