// The social catalogues on the paths a game meets: a leaderboard answer of 1,000 rows stored (names,
// scores, ranks and the player's own entry), and the achievements' linked reconciliation over 500
// achievements in 20 link groups, one in ten with offline progress to report through the queue.
#include <benchmark/benchmark.h>

#include <string>

#include "Social/CAchievements.h"
#include "Social/CCommunityServices.h"
#include "Social/CLeaderboards.h"
#include "Social/CPriorityQueues.h"
#include "com/comQueryResults.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::social;
using NS = qot::HashStringNS;

class TIdle : public IRequestService {
 public:
  void Execute(CPriorityQueues&, u32) override {}
  ECompletion OnCompletion(CPriorityQueues&, const NS&, const NS&) override { return kNoMatch; }
};

class TNamed : public com::IUser {
 public:
  explicit TNamed(const std::string& name) : mName(name.c_str()) {}
  qot::HashStringCS GetName() const override { return mName; }
  qot::HashStringCS mName;
};

res::CRes Parse(const std::string& text) {
  res::CRes resource;
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::ParseTextToRes(&in, resource);
  return resource;
}

comScore Score(const std::string& name, u64 value, s32 rank) {
  auto* score = cfg::CreateObject<com::CScore>(0);
  score->Init(1);
  score->SetValue(0, value);
  score->mRank = rank;
  auto* user = cfg::CreateObject<TNamed>(0, cfg::TMemoryMonitorInfo(), name);
  user->Init();
  score->mUser = comUser(user);
  return comScore(score);
}

void BM_LeaderboardAnswerOf1000Rows(benchmark::State& state) {
  CLeaderboards* leaderboards = CLeaderboards::GetInstance();
  const res::CRes document = Parse(
      "{ .Leaderboards { .Leaderboards [ { .Name kills .Category \"quill.kills\" "
      ".DefaultValues { .MinRange 1 .MaxRange 1000 .Global 1 } } ] } }");
  leaderboards->Load(resLock(const_cast<res::CRes*>(&document)));
  auto* page = cfg::CreateObject<com::CLeaderboardPage>(0);
  for (s32 i = 0; i < 1000; ++i) page->mRows.push_back(Score("player_" + std::to_string(i), u64(100000 - i), i + 1));
  page->mMyScore = page->mRows[500];
  const comLeaderboardPage answer(page);
  const NS name("kills");
  for (auto _ : state) {
    benchmark::DoNotOptimize(leaderboards->OnLeaderboardReceived(name, 0, true, answer, 1000));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  CLeaderboards::DestroyInstance();
}
BENCHMARK(BM_LeaderboardAnswerOf1000Rows)->Unit(benchmark::kMicrosecond);

// 20 groups of 25: each achievement links the next two of its group (a ring), so every closure
// walks its whole group.
void BM_PropagateLinked500In20Groups(benchmark::State& state) {
  std::string text = "{ .Communities { .GameCenter { } } .PriorityQueue [ [ Achievements 0 ] ] .Achievements { .Achievements [";
  for (u32 g = 0; g < 20; ++g)
    for (u32 i = 0; i < 25; ++i)
      text += " { .Name a" + std::to_string(g * 25 + i) + " .MaxValue 100 .LinkedAch [ a" + std::to_string(g * 25 + (i + 1) % 25) +
              " a" + std::to_string(g * 25 + (i + 2) % 25) + " ] }";
  text += " ] } }";
  const res::CRes document = Parse(text);
  TIdle idle;
  CCommunityNeighbours neighbours;
  for (auto _ : state) {
    state.PauseTiming();
    CPriorityQueues* queue = CPriorityQueues::GetInstance();
    queue->SetService(CPriorityQueues::kAchievements, &idle);
    queue->SetNeighbours(&neighbours);
    queue->ReadConfiguration(resLock(const_cast<res::CRes*>(&document)));
    CAchievements* achievements = CAchievements::GetInstance();
    achievements->Load(resLock(const_cast<res::CRes*>(&document)));
    for (u32 i = 0; i < 500; i += 10) achievements->SetOfflineProgress(achievements->GetName(i), 40.0f);
    achievements->SetHasOfflineProgress();
    state.ResumeTiming();
    achievements->PropagateLinked();
    benchmark::DoNotOptimize(queue->GetList(CPriorityQueues::kAchievements).size());
    state.PauseTiming();
    CAchievements::DestroyInstance();
    CPriorityQueues::Shutdown();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_PropagateLinked500In20Groups)->Unit(benchmark::kMicrosecond);

}  // namespace
