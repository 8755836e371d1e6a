// Property tables: building a parameter table, looking values up by name and type, and deep copies.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>

#include "qot/strings/HashString.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropTable.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;

constexpr int kNames = 16;

struct TNames {
  NS names[kNames];
  TNames() {
    for (int i = 0; i < kNames; ++i) {
      char text[32];
      std::snprintf(text, sizeof(text), "Param%d", i);
      names[i] = NS(text);
    }
  }
};
const TNames& Names() {
  static const TNames sNames;
  return sNames;
}

// A typical entity parameter table: numbers, flags and names.
CPropTable MakeTable() {
  CPropTable t;
  const TNames& n = Names();
  for (int i = 0; i < kNames; ++i) {
    switch (i % 4) {
      case 0: t.Add(n.names[i], i); break;
      case 1: t.Add(n.names[i], float(i)); break;
      case 2: t.Add(n.names[i], i % 2 == 0); break;
      default: t.Add(n.names[i], n.names[i]); break;
    }
  }
  return t;
}

void BM_PropTableBuild16(benchmark::State& state) {
  for (auto _ : state) {
    CPropTable t = MakeTable();
    benchmark::DoNotOptimize(t.GetBody());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_PropTableBuild16);

void BM_PropTableFind16(benchmark::State& state) {
  const CPropTable t = MakeTable();
  const TNames& n = Names();
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < kNames; i += 4) sum += *t.FindValue<int>(n.names[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (kNames / 4));
}
BENCHMARK(BM_PropTableFind16);

void BM_PropTableClone16(benchmark::State& state) {
  CPropTable t = MakeTable();
  CPropTable nested = MakeTable();
  t.Add("Nested", nested);
  for (auto _ : state) {
    CPropTable c = t.Clone();
    benchmark::DoNotOptimize(c.GetBody());
  }
}
BENCHMARK(BM_PropTableClone16);

void BM_PropTableAddUniqueOverwrite(benchmark::State& state) {
  CPropTable t = MakeTable();
  const NS& name = Names().names[kNames - 4];
  int v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.AddUnique(name, ++v, true));
}
BENCHMARK(BM_PropTableAddUniqueOverwrite);

}  // namespace

// Work done once, after the allocators are up and outside every timing.
static const qoz::bench::TSetUp gSetUp([] {
  CreatePropHolder();
});
