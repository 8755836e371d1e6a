// A record event of 10 parameters built by the metrics collector, sent on "Application" and queued by
// the telemetry module as one telemetry event (its name, date and user id added), as the game does
// for every record metric.
// Target: at least 100,000 events a second on one core.
#include <benchmark/benchmark.h>

#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockTelemetryModule.h"
#include "App/AppMessages.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;

// The queue is emptied (outside the timing) once it holds this many events, as uploads would.
constexpr u32 kDrainAt = 20000;

void BM_RecordEventQueued(benchmark::State& state) {
  static const bool sReady = (CreatePropHolder(), InitStatIds(), true);
  (void)sReady;
  CChannel application("Application");
  CTarvockMetrics* metrics = CTarvockMetrics::Get();
  metrics->Shutdown();
  metrics->Init();
  res::CRes empty;
  CTarvockTelemetryModule telemetry{resLock(&empty)};
  TMsgTokenSet token;
  token.mType = TOKEN_TYPE_USER_ID;
  token.mToken = qot::HashStringCS("ink-0001");
  application.SendMessage(token);
  u32 first = telemetry.GetProvider().GetNextId();
  u32 value = 0;
  for (auto _ : state) {
    metrics->BeginEvent();
    metrics->AddIntParam("XP", value);
    metrics->AddIntParam("Cash", value * 3);
    metrics->AddIntParam("Gold", value & 255);
    metrics->AddParam("GameVersion", "1.0.0");
    metrics->AddParam("Platform", "Linux");
    metrics->AddParam("Device", "x86_64");
    metrics->AddParam("Mode", "singleplayer");
    metrics->AddFloatParam("Session Length", 35.0f);
    metrics->AddBoolParam("LanguagesMatch", value & 1);
    metrics->AddParam("Where", "MainMenu_Home");
    metrics->SendEvent("MATCH_FINISHED", CTarvockMetrics::kRecord);
    ++value;
    if (telemetry.GetProvider().GetEventCount() >= kDrainAt) {
      state.PauseTiming();
      const u32 next = telemetry.GetProvider().GetNextId();
      for (u32 id = first; id < next; ++id) telemetry.GetProvider().Remove(id);
      first = next;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  CSingletonRepository::GetInstance().DestroyAll();
}
BENCHMARK(BM_RecordEventQueued)->Unit(benchmark::kMicrosecond);

}  // namespace
