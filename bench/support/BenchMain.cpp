#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::bench {
namespace {
constexpr int kMaxSetUps = 8;
TSetUpFn gSetUps[kMaxSetUps];
int gSetUpCount = 0;
}  // namespace

std::string MakeScratchFolder(const char* tag) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qoz_bench_" + tag + "_XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a scratch folder from %s\n", pattern.c_str());
    std::exit(1);
  }
  return pattern + "/";
}

TSetUp::TSetUp(TSetUpFn fn) {
  if (gSetUpCount < kMaxSetUps) gSetUps[gSetUpCount++] = fn;
}

}  // namespace qoz::bench

int main(int argc, char** argv) {
  qoz::qot::mem::RegisterDefaultFactories();
  qoz::qot::mem::InstallAllocators();
  // A listing prints the benchmarks' names and nothing else: scripts/bench reads it to learn which
  // programs a filter matches, and the set-ups' own lines would pass for names.
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--benchmark_list_tests") == 0 ||
              std::strcmp(argv[i], "--benchmark_list_tests=true") == 0;
  for (int i = 0; i < qoz::bench::gSetUpCount && !listing; ++i) qoz::bench::gSetUps[i]();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
