// 10,000 path queries across the sample arena (data/levels/arena_nav.txt and its links) through the
// level's navigation mesh (CRcNavMesh::FindPath: nearest polygons, corridor, straight path, points
// in game coordinates), against the same queries made straight through Detour on the same mesh.
// Before timing, both must find the same paths.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Nav/CDetourMesh.h"
#include "Nav/CRcNavMesh.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using V = GVec3<float>;

constexpr u32 kQueries = 10000;

bool ParseFile(const char* name, res::CRes& out) {
  std::ifstream in(std::string(QOZ_DATA_DIR) + "/levels/" + name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qot::CMemInputStream stream(text.data(), u32(text.size()));
  return in && res::ParseTextToRes(&stream, out);
}

struct Arena {
  res::CRes meshDoc, linksDoc;
  CRcNavMesh nav;
  std::vector<V> starts, ends;  // game coordinates, on the floor

  Arena() {
    if (!ParseFile("arena_nav.txt", meshDoc) || !ParseFile("arena_navlinks.txt", linksDoc) ||
        !nav.Load(resLock(&meshDoc), resLock(&linksDoc), true)) {
      std::fprintf(stderr, "bench_nav_paths: the arena's navigation files do not load\n");
      std::exit(1);
    }
    // Pairs of points across the floor, each on the mesh.
    std::mt19937 rng(86);
    std::uniform_real_distribution<float> across(-11.5f, 11.5f);
    while (starts.size() < kQueries) {
      const V a(across(rng), across(rng), 0.0f), b(across(rng), across(rng), 0.0f);
      u32 ra = 0, rb = 0;
      V pa, pb;
      if (!nav.FindNearestPolyInExtent(a, 0.01f, &ra, &pa) || !nav.FindNearestPolyInExtent(b, 0.01f, &rb, &pb)) continue;
      starts.push_back(a);
      ends.push_back(b);
    }
  }
};

const Arena& GetArena() {
  static const Arena arena;
  return arena;
}

// The same steps as the wrapper, in navigation space, through Detour's own calls.
int DetourPath(const dtNavMeshQuery* query, const dtQueryFilter& filter, const float* start, const float* end,
               float* points) {
  const float extents[3] = {1.0f, 1.0f, 1.0f};
  dtPolyRef startRef = 0, endRef = 0;
  float from[3], to[3];
  if (dtStatusFailed(query->findNearestPoly(start, extents, &filter, &startRef, from)) || !startRef ||
      dtStatusFailed(query->findNearestPoly(end, extents, &filter, &endRef, to)) || !endRef)
    return 0;
  dtPolyRef corridor[48];
  int count = 0;
  if (dtStatusFailed(query->findPath(startRef, endRef, from, to, &filter, corridor, &count, 48)) || count == 0 ||
      corridor[count - 1] != endRef)
    return 0;
  int pointCount = 0;
  if (dtStatusFailed(query->findStraightPath(from, to, corridor, count, points, nullptr, nullptr, &pointCount, 48)))
    return 0;
  return pointCount;
}

void BM_PathsThroughNavMesh(benchmark::State& state) {
  const Arena& arena = GetArena();
  CNavPath path;
  u32 found = 0;
  for (auto _ : state) {
    found = 0;
    for (u32 i = 0; i < kQueries; ++i) found += arena.nav.FindPath(arena.starts[i], arena.ends[i], &path) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_PathsThroughNavMesh)->Unit(benchmark::kMillisecond);

void BM_PathsStraightThroughDetour(benchmark::State& state) {
  const Arena& arena = GetArena();
  const dtNavMeshQuery* query = arena.nav.GetQuery();
  const dtQueryFilter filter = NavDefaultFilter();
  std::vector<float> starts, ends;
  for (u32 i = 0; i < kQueries; ++i) {
    const V a = GameToNav(arena.starts[i]), b = GameToNav(arena.ends[i]);
    starts.insert(starts.end(), {a.x, a.y, a.z});
    ends.insert(ends.end(), {b.x, b.y, b.z});
  }
  float points[48 * 3];
  u32 found = 0;
  for (auto _ : state) {
    found = 0;
    for (u32 i = 0; i < kQueries; ++i) found += DetourPath(query, filter, &starts[i * 3], &ends[i * 3], points) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
  state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_PathsStraightThroughDetour)->Unit(benchmark::kMillisecond);

// Both ways must agree on every path before either is timed.
const bench::TSetUp gCheck([] {
  const Arena& arena = GetArena();
  const dtQueryFilter filter = NavDefaultFilter();
  CNavPath path;
  float points[48 * 3];
  u32 found = 0;
  for (u32 i = 0; i < kQueries; ++i) {
    const V a = GameToNav(arena.starts[i]), b = GameToNav(arena.ends[i]);
    const int count = DetourPath(arena.nav.GetQuery(), filter, &a.x, &b.x, points);
    const bool ok = arena.nav.FindPath(arena.starts[i], arena.ends[i], &path);
    bool same = ok == (count > 0) && (!ok || path.GetCount() == u32(count));
    for (int p = 0; same && p < count; ++p) {
      const V q = NavToGame(V(points[p * 3], points[p * 3 + 1], points[p * 3 + 2]));
      same = path.GetPoint(u32(p)) == q;
    }
    if (!same) {
      std::fprintf(stderr, "bench_nav_paths: the two ways differ on query %u\n", i);
      std::exit(1);
    }
    found += ok ? 1 : 0;
  }
  std::printf("bench_nav_paths: %u of %u queries find a path\n", found, kQueries);
});

}  // namespace
