// Engine containers against the standard library and the platform heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"
#include "qot/mem/memory.h"

namespace {

constexpr int kPushCount = 4096;

// Growing from empty to n elements: 4,096, where the heap serves every step from its caches, and
// 1,000,000, where growth meets the heap's large blocks.
void BM_StdVectorPushBack(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdVectorPushBack)->Arg(kPushCount)->Arg(1000000);

void BM_DtlVectorPushBack(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    qoz::dtl::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DtlVectorPushBack)->Arg(kPushCount)->Arg(1000000);

struct Vec3 {
  float x, y, z;
};

void BM_StdVectorPushBackVec3(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Vec3> v;
    for (int i = 0; i < kPushCount; ++i) v.push_back(Vec3{float(i), 0.f, 1.f});
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kPushCount);
}
BENCHMARK(BM_StdVectorPushBackVec3);

void BM_DtlSvectorPushBackVec3(benchmark::State& state) {
  for (auto _ : state) {
    qoz::dtl::svector<Vec3> v;
    for (int i = 0; i < kPushCount; ++i) v.push_back(Vec3{float(i), 0.f, 1.f});
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kPushCount);
}
BENCHMARK(BM_DtlSvectorPushBackVec3);

void BM_StdVectorIterate(benchmark::State& state) {
  std::vector<int> v;
  for (int i = 0; i < kPushCount; ++i) v.push_back(i);
  for (auto _ : state) {
    long sum = 0;
    for (int x : v) sum += x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPushCount);
}
BENCHMARK(BM_StdVectorIterate);

void BM_DtlVectorIterate(benchmark::State& state) {
  qoz::dtl::vector<int> v;
  for (int i = 0; i < kPushCount; ++i) v.push_back(i);
  for (auto _ : state) {
    long sum = 0;
    for (int x : v) sum += x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPushCount);
}
BENCHMARK(BM_DtlVectorIterate);

// Alloc a batch of 64-byte items, then free them all. 200 items stay within one 16 KB chunk (255 items);
// 256 cross into a second chunk, which is released when it empties and made again on the next round.
constexpr int kMaxBatch = 256;

void BM_MallocFree64(benchmark::State& state) {
  const int kBatch = static_cast<int>(state.range(0));
  void* items[kMaxBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      void* p = std::malloc(64);
      benchmark::DoNotOptimize(p);  // on a local: this compiler drops DoNotOptimize on array elements
      items[i] = p;
    }
    for (int i = 0; i < kBatch; ++i) std::free(items[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFree64)->Arg(200)->Arg(256);

void BM_RawPoolAllocFree64(benchmark::State& state) {
  const int kBatch = static_cast<int>(state.range(0));
  qoz::dtl::rawPool pool;
  pool.init(64, 16384, "bench");
  void* items[kMaxBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      void* p = pool.alloc();
      benchmark::DoNotOptimize(p);
      items[i] = p;
    }
    for (int i = 0; i < kBatch; ++i) pool.free(items[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // Bytes spent per chunk beyond the items it can hold: the trailer plus the rounding remainder.
  state.counters["trailer_bytes"] = qoz::dtl::rawPool::kTrailerBytes;
  state.counters["items_per_chunk"] = pool.items_per_chunk();
}
BENCHMARK(BM_RawPoolAllocFree64)->Arg(200)->Arg(256);

// One alloc and one free at a time.
void BM_MallocFree64Single(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(64);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree64Single);

void BM_RawPoolAllocFree64Single(benchmark::State& state) {
  qoz::dtl::rawPool pool;
  pool.init(64, 16384, "bench");
  for (auto _ : state) {
    void* p = pool.alloc();
    benchmark::DoNotOptimize(p);
    pool.free(p);
  }
}
BENCHMARK(BM_RawPoolAllocFree64Single);

}  // namespace

