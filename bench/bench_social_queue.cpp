// The social request queue on the paths a game meets: a burst of 10,000 achievement and score
// reports (the offline reports queued again after a login), most of them merging into a pending
// report of the same achievement or leaderboard; and the per-frame Update with 10,000 requests
// pending, through a cycle of dispatch, completion and removal.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "Social/CPriorityQueues.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::social;
using NS = qot::HashStringNS;

constexpr u32 kAchievements = 120;
constexpr u32 kLeaderboards = 40;
constexpr u32 kReports = 10000;

// Starts the first record and leaves it in flight.
class TStart : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override { queue.BeginRequest(service); }
  ECompletion OnCompletion(CPriorityQueues&, const NS&, const NS&) override { return kNoMatch; }
};

// A catalogue of achievements and leaderboards looked up by their interned text.
class TCatalogues : public ISocialNeighbours {
 public:
  TCatalogues() {
    for (u32 i = 0; i < kAchievements; ++i) mAchievements.push_back(NS(("achievement_" + std::to_string(i)).c_str()));
    for (u32 i = 0; i < kLeaderboards; ++i) mLeaderboards.push_back(NS(("leaderboard_" + std::to_string(i)).c_str()));
    for (const NS& a : mAchievements) mAchievementSet.insert(a.c_str());
    for (u32 i = 0; i < kLeaderboards; ++i) mLeaderboardIndex.insert({mLeaderboards[i].c_str(), i});
  }
  bool IsAchievement(const TName& name) const override { return mAchievementSet.count(name.c_str()) != 0; }
  u32 GetAchievementCount() const override { return kAchievements; }
  s32 FindLeaderboard(const TName& name) const override {
    auto it = mLeaderboardIndex.find({name.c_str(), 0});
    return it == mLeaderboardIndex.end() ? -1 : s32(it->second);
  }
  u32 GetLeaderboardCount() const override { return kLeaderboards; }
  TName GetLeaderboardName(u32 i) const override { return mLeaderboards[i]; }
  s32 GetLeaderboardCommunity(u32 i) const override { return s32(i & 1); }

  std::vector<NS> mAchievements, mLeaderboards;

 private:
  struct TByText {
    bool operator()(const std::pair<const char*, u32>& a, const std::pair<const char*, u32>& b) const {
      return a.first < b.first;
    }
  };
  std::set<const char*> mAchievementSet;
  std::set<std::pair<const char*, u32>, TByText> mLeaderboardIndex;
};

struct TSetUp {
  TStart start;
  TCatalogues catalogues;
  CPriorityQueues* Queue(const char* document) {
    CPriorityQueues* queue = CPriorityQueues::GetInstance();
    for (u32 t = 0; t < CPriorityQueues::kServiceCount; ++t) queue->SetService(t, &start);
    queue->SetNeighbours(&catalogues);
    queue->SetNetworkProbe(dtl::delegate<bool()>(&Online));
    res::CRes resource;
    qot::CMemInputStream in(document, u32(std::string(document).size()));
    res::ParseTextToRes(&in, resource);
    queue->ReadConfiguration(resLock(&resource));
    return queue;
  }
  static bool Online() { return true; }
};

TSetUp& SetUp() {
  static TSetUp setUp;
  return setUp;
}

void BM_QueueReportsWithMerges(benchmark::State& state) {
  TSetUp& s = SetUp();
  for (auto _ : state) {
    state.PauseTiming();
    CPriorityQueues* queue = s.Queue("{ .PriorityQueue [ [ Achievements 0 ] [ Leaderboards 0 ] ] }");
    state.ResumeTiming();
    for (u32 i = 0; i < kReports; ++i) {
      if (i & 1) queue->ReportScore(s.catalogues.mLeaderboards[(i * 7) % kLeaderboards], i * 31);
      else queue->ReportAchievement(s.catalogues.mAchievements[(i * 13) % kAchievements], float(i % 100), s32(i % 3 == 0));
    }
    benchmark::DoNotOptimize(queue->GetList(CPriorityQueues::kAchievements).size());
    state.PauseTiming();
    CPriorityQueues::Shutdown();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kReports);
}
BENCHMARK(BM_QueueReportsWithMerges)->Unit(benchmark::kMicrosecond);

// Two Updates per cycle: one dispatches the first metric, the next removes it once it finished; a
// new metric keeps 10,000 pending.
void BM_UpdateWith10000Pending(benchmark::State& state) {
  TSetUp& s = SetUp();
  CPriorityQueues* queue =
      s.Queue("{ .PriorityQueue [ [ Login 0 ] [ Achievements 0 ] [ Metrics 0 ] ] .CommonSetup { .MaxRequestsPerService 10000 } }");
  for (u32 i = 0; i < 10000; ++i) queue->SendMetric(0, "level_done", false, false, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    queue->Update(16);
    queue->FinishRequest();
    queue->Update(16);
    queue->SendMetric(0, "level_done", false, false, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  CPriorityQueues::Shutdown();
}
BENCHMARK(BM_UpdateWith10000Pending)->Unit(benchmark::kNanosecond);

}  // namespace
