// 10,000 moving boxes over 100 frames through the volume-tree broad phase, against Bullet's dynamic
// AABB tree broad phase (btDbvtBroadphase) on the same boxes and motion. A frame is what a universe
// does: set every moved volume, age the pair table, update the broad phase, report the pairs.
//
// Bullet fattens its leaves and drops stale pairs a few at a time, so before timing its pair cache
// is filtered by exact box overlap and compared with the tree's pairs, frame by frame. The scene is
// sparse enough for the pair pool (some 6,000 pairs against at most 65,024).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "phy/col/bp/CVolTreeBP.h"

namespace {
using namespace qoz;
using phy::bp::CVolTreeBP;
using phy::bp::TPairTable;
using phy::col::TBoundingVolume;
using V3 = GVec3<float>;
using TPairSet = std::set<std::pair<u32, u32>>;

constexpr u32 kBoxes = 10000;
constexpr u32 kFrames = 100;
constexpr float kWorld = 50.0f;

// Boxes with half extents 0.5 to 2 drifting up to 0.5 per frame, bouncing off the world's walls.
struct Motion {
  std::vector<V3> pos, vel, half;
  Motion() {
    std::mt19937 rng(7);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (u32 i = 0; i < kBoxes; ++i) {
      half.emplace_back(u(0.5f, 2), u(0.5f, 2), u(0.5f, 2));
      pos.emplace_back(u(-kWorld, kWorld), u(-kWorld, kWorld), u(-kWorld, kWorld));
      vel.emplace_back(u(-0.5f, 0.5f), u(-0.5f, 0.5f), u(-0.5f, 0.5f));
    }
  }
  void Step() {
    for (u32 i = 0; i < kBoxes; ++i) {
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

struct TreeWorld {
  Motion m;
  CVolTreeBP bp{1024};
  TPairTable table{4096};
  std::vector<void*> proxies;
  TreeWorld() {
    for (u32 i = 0; i < kBoxes; ++i)
      proxies.push_back(bp.AddProxy(reinterpret_cast<void*>(uintptr_t(i) + 1), nullptr,
                                    TBoundingVolume::Box(m.Lo(i), m.Hi(i)), phy::bp::BPC_Regular));
  }
  u32 Frame() {
    m.Step();
    for (u32 i = 0; i < kBoxes; ++i) bp.SetProxyVolume(proxies[i], TBoundingVolume::Box(m.Lo(i), m.Hi(i)));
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

struct BulletWorld {
  Motion m;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase bp;
  std::vector<btBroadphaseProxy*> proxies;
  static btVector3 Bt(const V3& v) { return btVector3(v.x, v.y, v.z); }
  BulletWorld() {
    for (u32 i = 0; i < kBoxes; ++i)
      proxies.push_back(bp.createProxy(Bt(m.Lo(i)), Bt(m.Hi(i)), BOX_SHAPE_PROXYTYPE,
                                       reinterpret_cast<void*>(uintptr_t(i) + 1), btBroadphaseProxy::DefaultFilter,
                                       btBroadphaseProxy::AllFilter, &dispatcher));
  }
  u32 Frame() {
    m.Step();
    for (u32 i = 0; i < kBoxes; ++i) bp.setAabb(proxies[i], Bt(m.Lo(i)), Bt(m.Hi(i)), &dispatcher);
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

// Runs both worlds side by side once and compares their exact pairs every frame.
bool CheckAgreement(u32& pairs) {
  static int verdict = -1;
  static u32 lastPairs = 0;
  if (verdict < 0) {
    TreeWorld tree;
    BulletWorld bullet;
    verdict = 1;
    for (u32 f = 0; f < kFrames && verdict; ++f) {
      tree.Frame();
      bullet.Frame();
      const TPairSet t = tree.Pairs();
      if (t != bullet.Pairs()) {
        std::fprintf(stderr, "bench_broad_phase: frame %u: the pair sets differ\n", f);
        verdict = 0;
      }
      lastPairs = u32(t.size());
    }
  }
  pairs = lastPairs;
  return verdict == 1;
}

void BM_VolTreeBroadPhase(benchmark::State& state) {
  u32 pairs = 0;
  if (!CheckAgreement(pairs)) state.SkipWithError("the volume tree and Bullet find different pairs");
  TreeWorld w;
  u64 reported = 0;
  for (auto _ : state)
    for (u32 f = 0; f < kFrames; ++f) reported += w.Frame();
  state.counters["pairs"] = pairs;
  state.counters["reported/frame"] = double(reported) / (double(state.iterations()) * kFrames);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_VolTreeBroadPhase)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BulletDbvtBroadPhase(benchmark::State& state) {
  BulletWorld w;
  u64 cached = 0;
  for (auto _ : state)
    for (u32 f = 0; f < kFrames; ++f) cached += w.Frame();
  state.counters["cached/frame"] = double(cached) / (double(state.iterations()) * kFrames);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_BulletDbvtBroadPhase)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
