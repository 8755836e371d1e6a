// Each allocator against the platform's malloc on one alloc/free pattern: mixed sizes, freed in
// LIFO order or in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "qot/mem/CDougLeaAllocator.h"
#include "qot/mem/CGuardedAllocator.h"
#include "qot/mem/CSimpleAllocator.h"
#include "qot/mem/memory.h"

namespace {
using namespace qoz;
using namespace qoz::qot::mem;

constexpr size_t kBlocks = 1024;

struct TPattern {
  std::vector<u32> sizes;
  std::vector<u32> shuffled;
};

const TPattern& Pattern() {
  static const TPattern pattern = [] {
    TPattern p;
    std::mt19937 rng(42);
    for (size_t i = 0; i < kBlocks; ++i) {
      const u32 pick = rng() % 100;
      p.sizes.push_back(pick < 60 ? 8 + rng() % 120 : pick < 90 ? 128 + rng() % 896 : 1024 + rng() % 7168);
      p.shuffled.push_back(static_cast<u32>(i));
    }
    std::shuffle(p.shuffled.begin(), p.shuffled.end(), rng);
    return p;
  }();
  return pattern;
}

struct MallocOps {
  void* Alloc(u32 size) { return std::malloc(size); }
  void Free(void* block) { std::free(block); }
};

struct AllocatorOps {
  IAllocator* allocator;
  void* Alloc(u32 size) { return allocator->Alloc(size, nullptr); }
  void Free(void* block) { allocator->Free(block, nullptr); }
};

struct FrontDoorOps {
  void* Alloc(u32 size) { return qoz::qot::mem::Alloc(size, 0, nullptr); }
  void Free(void* block) { qoz::qot::mem::Free(block, nullptr); }
};

template <class Ops>
void Run(benchmark::State& state, Ops ops, bool shuffled) {
  const TPattern& p = Pattern();
  std::vector<void*> blocks(kBlocks);
  for (auto _ : state) {
    for (size_t i = 0; i < kBlocks; ++i) {
      blocks[i] = ops.Alloc(p.sizes[i]);
      static_cast<volatile char*>(blocks[i])[0] = 1;
    }
    if (shuffled) {
      for (u32 i : p.shuffled) ops.Free(blocks[i]);
    } else {
      for (size_t i = kBlocks; i-- > 0;) ops.Free(blocks[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
}

template <class Make>
void RunAllocator(benchmark::State& state, Make make, bool shuffled) {
  IAllocator* allocator = make();
  Run(state, AllocatorOps{allocator}, shuffled);
  delete allocator;
}

void BM_Malloc_Lifo(benchmark::State& s) { Run(s, MallocOps{}, false); }
void BM_Malloc_Random(benchmark::State& s) { Run(s, MallocOps{}, true); }
void BM_Simple_Lifo(benchmark::State& s) { RunAllocator(s, [] { return new CSimpleAllocator; }, false); }
void BM_Simple_Random(benchmark::State& s) { RunAllocator(s, [] { return new CSimpleAllocator; }, true); }
void BM_SimpleFrontDoors_Lifo(benchmark::State& s) { Run(s, FrontDoorOps{}, false); }
void BM_SimpleFrontDoors_Random(benchmark::State& s) { Run(s, FrontDoorOps{}, true); }
void BM_Guarded_Lifo(benchmark::State& s) { RunAllocator(s, [] { return new CGuardedAllocator(true); }, false); }
void BM_Guarded_Random(benchmark::State& s) { RunAllocator(s, [] { return new CGuardedAllocator(true); }, true); }
void BM_GuardedNoFill_Random(benchmark::State& s) {
  RunAllocator(s, [] { return new CGuardedAllocator(false); }, true);
}
void BM_Region_Lifo(benchmark::State& s) {
  RunAllocator(s, [] { return new CDougLeaAllocator(CDougLeaAllocator::kDefaultInitialSize); }, false);
}
void BM_Region_Random(benchmark::State& s) {
  RunAllocator(s, [] { return new CDougLeaAllocator(CDougLeaAllocator::kDefaultInitialSize); }, true);
}

BENCHMARK(BM_Malloc_Lifo);
BENCHMARK(BM_Simple_Lifo);
BENCHMARK(BM_SimpleFrontDoors_Lifo);
BENCHMARK(BM_Guarded_Lifo);
BENCHMARK(BM_Region_Lifo);
BENCHMARK(BM_Malloc_Random);
BENCHMARK(BM_Simple_Random);
BENCHMARK(BM_SimpleFrontDoors_Random);
BENCHMARK(BM_Guarded_Random);
BENCHMARK(BM_GuardedNoFill_Random);
BENCHMARK(BM_Region_Random);

}  // namespace
