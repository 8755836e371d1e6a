// Collecting the visible set of 10,000 objects spread over a level, about a tenth of them in view,
// through the scene's spatial index (the bare query, and the whole collection a view runs: query,
// then culling with the size metric of every object kept), against a plain loop that tests every
// object's box against the six planes of the frustum. All collect the same objects (checked before
// timing).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/Projection.h"
#include "gfx/api/VisibleSet.h"

namespace {
using namespace qoz;
using V3 = GVec3<float>;

constexpr u32 kObjects = 10000;
constexpr float kLevel = 1000.0f;

// A shown, cullable object that publishes its box.
class BoxNode : public gfx::CScnObj {
 public:
  explicit BoxNode(const V3& centre, const V3& half) {
    mFlags = gfx::kFlagVisible | gfx::kFlagCullable | gfx::kFlagEnabled;
    mBox.Set(centre - half, centre + half);
  }
  void UpdateBounds(int) override {
    gfx::TKDop dop;
    dop.SetEmpty();
    for (u32 c = 0; c < 8; ++c)
      gfx::ExtendKDop(dop, V3((c & 1) ? mBox.mMax.x : mBox.mMin.x, (c & 2) ? mBox.mMax.y : mBox.mMin.y,
                              (c & 4) ? mBox.mMax.z : mBox.mMin.z), 0.0f);
    if (mSpatialNode) mSpatialNode->SetBounds(dop);
  }
  gfx::TAABox mBox;
};

struct Level {
  std::vector<std::unique_ptr<BoxNode>> nodes;
  std::unique_ptr<gfx::CSpatialMgr> index;
  gfx::TFrustum frustum;
  gfx::TKindFilter filter;
  GMat4x4<float> viewProjection;
  V3 eye = V3(kLevel * 0.5f, 5, -1);

  Level() {
    std::mt19937 rng(11);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    index = std::make_unique<gfx::CSpatialMgr>();
    for (u32 i = 0; i < kObjects; ++i) {
      nodes.push_back(std::make_unique<BoxNode>(V3(u(0, kLevel), u(0, 10), u(0, kLevel)), V3(u(0.5f, 3), u(0.5f, 3), u(0.5f, 3))));
      index->Insert(nodes.back().get());
    }
    index->Update();
    // A camera at the middle of one edge, looking across the level: 60 degrees wide, 420 deep.
    GMat4x4<float> projection, view;
    gfx::BuildPerspectiveFovY(1.0471976f, 1.0f, 1.0f, 420.0f, projection);
    gfx::BuildLookAt(eye, V3(kLevel * 0.5f, 5, kLevel), V3(0, 1, 0), view);
    viewProjection = projection * view;
    frustum.FromMatrix(viewProjection);
    filter.mRequired[gfx::kKindObject] = 0x81;
  }
  ~Level() { index.reset(); }
};

Level& TheLevel() {
  static Level* level = new Level();
  return *level;
}

bool BoxInside(const gfx::TAABox& b, const gfx::TFrustum& f) {
  for (const GVec4<float>& p : f.mPlanes) {
    const V3 far(p.x >= 0 ? b.mMax.x : b.mMin.x, p.y >= 0 ? b.mMax.y : b.mMin.y, p.z >= 0 ? b.mMax.z : b.mMin.z);
    if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return false;
  }
  return true;
}

void PlainLoop(const Level& level, std::vector<gfx::CScnFrame*>& out) {
  out.clear();
  for (const std::unique_ptr<BoxNode>& n : level.nodes)
    if (BoxInside(n->mBox, level.frustum)) out.push_back(n.get());
}

void CheckSameSets() {
  Level& level = TheLevel();
  std::vector<gfx::CScnFrame*> plain;
  PlainLoop(level, plain);
  gfx::TVisibleSet set;
  level.index->Query(level.filter, set, level.frustum);
  std::vector<gfx::CScnFrame*> indexed(set.mLists[0].begin(), set.mLists[0].end());
  std::sort(plain.begin(), plain.end());
  std::sort(indexed.begin(), indexed.end());
  gfx::CollectVisibleSet(*level.index, level.eye, level.viewProjection, set);
  std::vector<gfx::CScnFrame*> collected(set.mLists[0].begin(), set.mLists[0].end());
  std::sort(collected.begin(), collected.end());
  if (plain != indexed || plain != collected) {
    std::fprintf(stderr, "bench_spatial_index: the index found %zu objects, the collection %zu, the plain loop %zu\n",
                 indexed.size(), collected.size(), plain.size());
    std::exit(1);
  }
  std::printf("visible: %zu of %u objects\n", plain.size(), kObjects);
}

const qoz::bench::TSetUp gSetUp(&CheckSameSets);

void BM_VisibleSetSpatialIndex(benchmark::State& state) {
  Level& level = TheLevel();
  gfx::TVisibleSet set;
  for (auto _ : state) {
    set.Clear();
    level.index->Query(level.filter, set, level.frustum);
    benchmark::DoNotOptimize(set.mLists[0].size());
  }
  state.counters["visible"] = double(set.mLists[0].size());
}
BENCHMARK(BM_VisibleSetSpatialIndex)->Unit(benchmark::kMicrosecond);

void BM_CollectVisibleSet(benchmark::State& state) {
  Level& level = TheLevel();
  gfx::TVisibleSet set;
  for (auto _ : state) {
    gfx::CollectVisibleSet(*level.index, level.eye, level.viewProjection, set);
    benchmark::DoNotOptimize(set.mLists[0].size());
  }
  state.counters["visible"] = double(set.mLists[0].size());
}
BENCHMARK(BM_CollectVisibleSet)->Unit(benchmark::kMicrosecond);

void BM_VisibleSetPlainLoop(benchmark::State& state) {
  Level& level = TheLevel();
  std::vector<gfx::CScnFrame*> out;
  out.reserve(kObjects);
  for (auto _ : state) {
    PlainLoop(level, out);
    benchmark::DoNotOptimize(out.size());
  }
  state.counters["visible"] = double(out.size());
}
BENCHMARK(BM_VisibleSetPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
