// The metrics rule engine's per-frame cycle on the case a game meets: 500 rules of four conditions
// each (a state test, the time counter, a value and an action; every condition evaluated, as the
// first three hold) with 50 actions recorded in the frame, about one rule in twenty firing (its
// texts expanded and its conditions reset). The engine runs this every frame: the goal is at most
// 0.25 ms a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Social/CMetricsManager.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::social;
using NS = qot::HashStringNS;

constexpr u32 kRules = 500;
constexpr u32 kActionsPerFrame = 50;
constexpr u32 kActionNames = 1000;

void BM_MetricsFrame500RulesOf4Conditions50Actions(benchmark::State& state) {
  std::string text = "{ .AutoMetrics { .Rules [";
  for (u32 i = 0; i < kRules; ++i)
    text += " { .Event [ \"Rule " + std::to_string(i) + "\" [ \"{Time}\" " + std::to_string(i) +
            ".5 ] ] .Conditions [ \"Not In States\" Loading \"Count Time\" \"Get Values\" score Action act_" +
            std::to_string(i) + " ] }";
  text += " ] } }";
  res::CRes document;
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::ParseTextToRes(&in, document);
  CMetricsManager* manager = CMetricsManager::GetInstance();
  manager->Load(resLock(&document));
  if (manager->GetRules().size() != kRules) state.SkipWithError("the rules did not load");
  std::vector<NS> actions;
  for (u32 i = 0; i < kActionNames; ++i) actions.push_back(NS(("act_" + std::to_string(i)).c_str()));
  u32 frame = 0;
  for (auto _ : state) {
    for (u32 j = 0; j < kActionsPerFrame; ++j) manager->AddAction(actions[(frame * 37 + j * 20) % kActionNames]);
    manager->Evaluate();
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kRules);
  CMetricsManager::End();
}
BENCHMARK(BM_MetricsFrame500RulesOf4Conditions50Actions)->Unit(benchmark::kMicrosecond);

}  // namespace
