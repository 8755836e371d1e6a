// The social bridge's work when the player leaves the game, on the case a game meets: the reminder
// picked among the sample's six templates (four of them eligible), its text filled and handed to the
// scheduler, the 500 metrics queued during the session flushed to the disk analytics log, and
// "Monetization.dat" saved. The goal is under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Modules/Social/CSocialBridge.h"
#include "BenchMain.h"
#include "Social/analytics/AnalyticsAdapters.h"
#include "Social/CMetricsService.h"
#include "Social/CPriorityQueues.h"
#include "qot/io/CFileSystem.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::social;
using TLocalNotifications = CSocialBridge::TLocalNotifications;

constexpr u32 kMetrics = 500;

u32 gScheduled = 0;
void Count(const char*, const char*, const char*, u32, u32, u32) { ++gScheduled; }

res::CRes Parse(const std::string& text) {
  res::CRes document;
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::ParseTextToRes(&in, document);
  return document;
}

void BM_FocusLossPickFillScheduleFlush500MetricsAndSave(benchmark::State& state) {
  const std::string folder = bench::MakeScratchFolder("focus_loss");
  setenv("QOZ_SAVE_DIR", (folder + "save/").c_str(), 1);
  std::string mkdir = "mkdir -p '" + folder + "save'";
  if (std::system(mkdir.c_str()) != 0) state.SkipWithError("no save folder");
  qot::io::SetBasePath(qot::io::CPath::Normalize(folder.c_str()));

  CMetricsService metrics;
  CPriorityQueues queue;
  queue.SetService(CPriorityQueues::kMetrics, &metrics);
  res::CRes community =
      Parse("{ .PriorityQueue [ [ Metrics 0 ] ] .Statistics { .Libraries [ Disk ] .DiskConfiguration { .File \"bench.log\" } } }");
  queue.ReadConfiguration(resLock(&community));

  TLocalNotifications::SetScheduleSink(&Count);
  TLocalNotifications scheduler;
  res::CRes templates = Parse(
      "{ .Alerts ["
      " { .Type Time .Title \"T\" .Text \"Your quills are drying out\" .Button \"Duel\" .Weight 1.0 .Config { .HoursWithoutPlaying 26 } }"
      " { .Type Time .Title \"T\" .Text \"Come back %d\" .Button \"Duel\" .Params [ \"NEXT_LEVEL\" ] .Weight 3.0 .Config { .HoursWithoutPlaying 30 } }"
      " { .Type Time .Title \"T\" .Text \"Ink waits\" .Button \"Play\" .Weight 2.0 .Config { .HoursWithoutPlaying 48 } }"
      " { .Type Time .Title \"T\" .Text \"Brawl\" .Button \"Play\" .Weight 2.0 .Config { .HoursWithoutPlaying 72 } }"
      " { .Type CashDailyReward .Title \"T\" .Text \"Fresh ink\" .Button \"Collect\" .Weight 2.0 }"
      " { .Type GoldDailyReward .Title \"T\" .Text \"Golden ink\" .Button \"Collect\" .Weight 4.0 } ] }");
  scheduler.Load(resLock(&templates));
  if (scheduler.mAlerts.size() != 6) state.SkipWithError("the templates did not load");

  queue::TTexts texts;
  for (const char* t : {"Mode", "deathmatch", "Location", "inkpot", "Result", "winner", "Kills", "12"})
    texts.push_back(queue::TText(t));
  CSocialBridge bridge;
  const std::string log = folder + "save/bench.log";
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(log.c_str());
    for (u32 i = 0; i < kMetrics; ++i) queue.SendMetric(1, "Match finished", false, false, &texts, nullptr, nullptr);
    state.ResumeTiming();
    scheduler.LaunchAlert();
    queue.FlushMetrics();
    bridge.SaveMonetization();
  }
  if (queue.GetList(CPriorityQueues::kMetrics).size() != 0 || gScheduled == 0) state.SkipWithError("nothing was done");
  TLocalNotifications::SetScheduleSink(nullptr);
  disk::CLibDisk::DestroyInstance();
}
BENCHMARK(BM_FocusLossPickFillScheduleFlush500MetricsAndSave)->Unit(benchmark::kMillisecond);

}  // namespace
