#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include "qot/mem/memory.h"

namespace qoz::bench {
namespace {
constexpr int kMaxSetUps = 8;
TSetUpFn gSetUps[kMaxSetUps];
int gSetUpCount = 0;
}  // namespace

TSetUp::TSetUp(TSetUpFn fn) {
  if (gSetUpCount < kMaxSetUps) gSetUps[gSetUpCount++] = fn;
}

}  // namespace qoz::bench

int main(int argc, char** argv) {
  qoz::qot::mem::RegisterDefaultFactories();
  qoz::qot::mem::InstallAllocators();
  for (int i = 0; i < qoz::bench::gSetUpCount; ++i) qoz::bench::gSetUps[i]();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
