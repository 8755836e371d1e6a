// Immediate channel sends against calling the same handlers directly: 8 handlers through
// std::function, and one handler through a virtual call.
// Target: a send reaches its handlers at no less than half the speed of the direct calls.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"

// A named namespace: see ITickHandler.
namespace bench_channels {
using namespace qoz;
using namespace qoz::game;

constexpr int kMessages = 1000000;
constexpr int kHandlers = 8;

struct TMsgBenchTick {
  int mValue;
};

// One handler: a send against a virtual call doing the same work on the same object. The types are
// in a named namespace so the compiler cannot know every implementation and turn the
// virtual call into a direct one, which it cannot do for a registered handler either.
struct ITickHandler {
  virtual ~ITickHandler() = default;
  virtual void OnTick(const TMsgBenchTick* msg) = 0;
};

// Both sides end in the same out-of-line call: the compiler may still guess the target of the
// direct call and compare it before calling, but it cannot inline the work into the loop.
struct VirtualCounter : CWeakRefTarget, ITickHandler {
  int mSum = 0;
  [[gnu::noinline]] void OnTick(const TMsgBenchTick* msg) override { mSum += msg->mValue; }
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

void BM_ChannelSendOneHandler(benchmark::State& state) {
  VirtualCounter counter;
  {
    CChannel channel("Bench");
    channel.RegisterCallback(&counter, &VirtualCounter::OnTick);
    for (auto _ : state) {
      for (int i = 0; i < kMessages; ++i) channel.SendMessage(TMsgBenchTick{i & 7});
      benchmark::DoNotOptimize(counter.mSum);
    }
  }
  CSingletonRepository::GetInstance().DestroyAll();
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ChannelSendOneHandler)->Unit(benchmark::kMillisecond);

void BM_DirectVirtualCallOneHandler(benchmark::State& state) {
  VirtualCounter counter;
  ITickHandler* handler = &counter;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      // The compiler must not see through the pointer, as it cannot for a registered handler.
      benchmark::DoNotOptimize(handler);
      const TMsgBenchTick msg{i & 7};
      handler->OnTick(&msg);
    }
    benchmark::DoNotOptimize(counter.mSum);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DirectVirtualCallOneHandler)->Unit(benchmark::kMillisecond);

}  // namespace bench_channels
