// The stats table on its hot paths, each beside a plain hash map of floats doing the same work:
// reading stats, and adding a bonus through the owner's channel to a stat with one listener (the
// change notice included; the map calls one std::function in its place). The table holds the 261
// well-known stats.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr int kReads = 1000000;
constexpr int kBonuses = 1000000;

struct Watcher : CWeakRefTarget {
  float mLast = 0.0f;
  void OnChanged(const TMsgStatChanged* msg) { mLast = msg->mNewValue; }
};

// Reads in a fixed scattered order over every well-known id.
std::vector<u32> ReadOrder() {
  std::vector<u32> ids;
  for (int i = 0; i < kReads; ++i) ids.push_back(u32((i * 97u) % kWellKnownStatCount));
  return ids;
}

void FillTable(CStatsTable& table) {
  InitStatIds();
  for (u32 id = 0; id < kWellKnownStatCount; ++id) table.DefineStat(id, float(id), 1.0f, 0);
}

void BM_StatsTableGetStat(benchmark::State& state) {
  {
    CStatsTable table("BENCH");
    FillTable(table);
    const std::vector<u32> ids = ReadOrder();
    for (auto _ : state) {
      float sum = 0.0f;
      for (u32 id : ids) sum += table.GetStat(id, 0.0f);
      benchmark::DoNotOptimize(sum);
    }
  }
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_StatsTableGetStat)->Unit(benchmark::kMillisecond);

void BM_HashMapGetStat(benchmark::State& state) {
  std::unordered_map<u32, float> map;
  for (u32 id = 0; id < kWellKnownStatCount; ++id) map[id] = float(id);
  const std::vector<u32> ids = ReadOrder();
  for (auto _ : state) {
    float sum = 0.0f;
    for (u32 id : ids) {
      auto it = map.find(id);
      sum += it != map.end() ? it->second : 0.0f;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_HashMapGetStat)->Unit(benchmark::kMillisecond);

void BM_StatsTableAddBonusMessage(benchmark::State& state) {
  {
    Watcher watcher;
    CChannel hud("HUD");
    hud.RegisterCallback(&watcher, &Watcher::OnChanged);
    CChannel entity("Entity");
    CStatsTable table("BENCH");
    FillTable(table);
    table.RegisterCallbacks(&entity);
    table.RegisterToStatChanges(STAT_LIFE, &hud);
    for (auto _ : state) {
      for (int i = 0; i < kBonuses; ++i) entity.SendMessage(TMsgAddStatBonus{STAT_LIFE, (i & 1) ? -1.0f : 1.0f, false});
      benchmark::DoNotOptimize(watcher.mLast);
    }
  }
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kBonuses);
}
BENCHMARK(BM_StatsTableAddBonusMessage)->Unit(benchmark::kMillisecond);

void BM_HashMapAddBonus(benchmark::State& state) {
  std::unordered_map<u32, float> map;
  for (u32 id = 0; id < kWellKnownStatCount; ++id) map[id] = float(id);
  float last = 0.0f;
  std::function<void(u32, float, float)> listener = [&last](u32, float now, float) { last = now; };
  const u32 life = 1;
  for (auto _ : state) {
    for (int i = 0; i < kBonuses; ++i) {
      float& value = map[life];
      const float old = value;
      value += (i & 1) ? -1.0f : 1.0f;
      listener(life, value, old);
    }
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(state.iterations() * kBonuses);
}
BENCHMARK(BM_HashMapAddBonus)->Unit(benchmark::kMillisecond);

// Loading a stats document of n stats that neither the table nor the stat names know yet: the
// names are forgotten (the singletons go) between runs, outside the timing. Items: stats loaded.
void BM_StatsTableLoad(benchmark::State& state) {
  const int n = int(state.range(0));
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += " .bench_stat_" + std::to_string(i) + " [ add " + std::to_string(i) + ".5 mul 2.0 ]";
  text += " }";
  res::CRes doc;
  qot::CMemInputStream in(text.data(), u32(text.size()));
  if (!res::ParseTextToRes(&in, doc)) {
    state.SkipWithError("the document did not parse");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    {
      CStatsTable table("BENCH");
      state.ResumeTiming();
      const bool loaded = table.Load(resLock(&doc));
      state.PauseTiming();
      if (!loaded) state.SkipWithError("the document did not load");
    }
    state.ResumeTiming();
  }
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StatsTableLoad)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
