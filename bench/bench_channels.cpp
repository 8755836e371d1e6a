// Immediate channel sends against calling the same handlers directly through std::function.
// Target: a send reaches its 8 handlers at no less than half the speed of the direct calls.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr int kMessages = 1000000;
constexpr int kHandlers = 8;

struct TMsgBenchTick {
  int mValue;
};

struct Counter : CWeakRefTarget {
  int mSum = 0;
  void OnTick(const TMsgBenchTick* msg) { mSum += msg->mValue; }
};

void BM_ChannelSend(benchmark::State& state) {
  Counter counters[kHandlers];
  {
    CChannel channel("Bench");
    for (Counter& c : counters) channel.RegisterCallback(&c, &Counter::OnTick);
    for (auto _ : state) {
      for (int i = 0; i < kMessages; ++i) channel.SendMessage(TMsgBenchTick{i & 7});
      benchmark::DoNotOptimize(counters[0].mSum);
    }
  }
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ChannelSend)->Unit(benchmark::kMillisecond);

void BM_DirectStdFunctionCalls(benchmark::State& state) {
  Counter counters[kHandlers];
  std::vector<std::function<void(const TMsgBenchTick*)>> handlers;
  for (Counter& c : counters) handlers.push_back([&c](const TMsgBenchTick* msg) { c.OnTick(msg); });
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      const TMsgBenchTick msg{i & 7};
      for (const auto& h : handlers) h(&msg);
    }
    benchmark::DoNotOptimize(counters[0].mSum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DirectStdFunctionCalls)->Unit(benchmark::kMillisecond);

}  // namespace
