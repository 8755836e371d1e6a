// The query manager: immediate-success queries created and delivered (in batches of one and of a
// thousand per tick, each query with its result record and its delegate), and one tick over running
// executors that are not done yet (each stepped once and asked twice whether it has finished).
#include <benchmark/benchmark.h>

#include "com/comQuery.h"
#include "qot/mem/CreateObjects.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"

namespace {
using namespace qoz;
using namespace qoz::com;

struct Counter {
  u64 delivered = 0;
  void On(const comQuery&) { ++delivered; }
};

// Waits for a platform answer that never comes.
struct Waiting : IQueryExec {
  u32 steps = 0;
  void Update() override { ++steps; }
  bool IsFinished() const override { return false; }
  void Cancel(const qot::HashStringNS&) override {}
  static IQueryExec* Create(IQueryExecContext* context) {
    Waiting* exec = cfg::CreateObject<Waiting>(0);
    exec->Init(context);
    return exec;
  }
};

struct World {
  qotQueueManager queues;
  comQueryMgr mgr;
  World() {
    qot::CHStrMgr::Init();
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    mgr = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
    mgr.Init();
    mgr.RegisterExec(TQueryExecFactory(&CQueryExecImmediateOk::Create), qot::HashStringNS("Disconnect"), nullptr);
    mgr.RegisterExec(TQueryExecFactory(&Waiting::Create), qot::HashStringNS("RequestFriends"), nullptr);
  }
  ~World() {
    mgr.ClearExecs();
    mgr.End();
    mgr.Reset();
    qot::SetQueueManager(qotQueueManager());
    queues.Reset();
    qot::CHStrMgr::Shutdown();
  }
};

void BM_ImmediateQueries(benchmark::State& state) {
  World world;
  const qot::HashStringNS name("Disconnect");
  Counter counter;
  const comQuery::TResultDelegate delegate(&counter, &Counter::On);
  const s64 batch = state.range(0);
  for (auto _ : state) {
    for (s64 i = 0; i < batch; ++i) world.mgr.CreateQuery(name, nullptr, delegate);
    world.mgr.Update();
  }
  if (counter.delivered != u64(state.iterations()) * u64(batch)) state.SkipWithError("queries were not delivered");
  state.SetItemsProcessed(int64_t(counter.delivered));
}
BENCHMARK(BM_ImmediateQueries)->Arg(1)->Arg(1000);

void BM_TickOverRunning(benchmark::State& state) {
  World world;
  const qot::HashStringNS name("RequestFriends");
  for (s64 i = 0; i < state.range(0); ++i) world.mgr.CreateQuery(name, nullptr, comQuery::TResultDelegate());
  for (auto _ : state) world.mgr.Update();
  if (world.mgr.Get()->GetRunningCount() != u32(state.range(0))) state.SkipWithError("executors were lost");
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TickOverRunning)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
