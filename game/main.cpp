// The one program: the game client, and by configuration the servers and tools.
#include <cstdio>
#include <cstring>

#include "Game/CProgramOptions.h"
#include "Game/RegisterModules.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "sal/platform.h"

namespace {

namespace mem = qoz::qot::mem;
using qoz::game::CProgramOptions;
using qoz::game::TProgramOption;

void PrintUsage() {
  std::printf("usage: quillbrawler [options]\n\noptions:\n  -h, --help\n      prints this text\n");
  qoz::u32 count = 0;
  const TProgramOption* options = qoz::game::GetProgramOptions(count);
  for (qoz::u32 i = 0; i < count; ++i)
    std::printf("  -%s%s%s\n      %s\n", options[i].name, options[i].argument ? " " : "",
                options[i].argument ? options[i].argument : "", options[i].help);
}

void PrintMemoryReport() {
  const mem::TMemoryStats* s = mem::GetMemoryStats();
  mem::IAllocator* active = mem::GetActiveAllocator();
  const char* option = mem::GetAllocatorSpec();
  const bool given = option && option[0];
  std::printf("memory: %s%s%s\n", active ? active->GetName() : "(none)", given ? " from " : "", given ? option : "");
  if (!s) return;
  std::printf("  alloc %u (failed %u), free %u, array alloc %u (failed %u), array free %u\n", s->allocCalls,
              s->allocFailures, s->freeCalls, s->allocArrayCalls, s->allocArrayFailures, s->freeArrayCalls);
  std::printf("  realloc %u (failed %u, from null %u, to zero %u, in place %u, moved %u)\n", s->reallocCalls,
              s->reallocFailures, s->reallocFromNull, s->reallocToZero, s->reallocInPlace, s->reallocMoved);
  std::printf("  live: %u blocks, %d user bytes, %d system bytes\n", mem::GetLiveBlockCount(), s->userBytesLive,
              s->systemBytesLive);
  if (!active) return;
  mem::TAllocatorStats stats{};
  active->GetStatistics(stats);
  for (qoz::u32 i = 0; i < stats.count; ++i) std::printf("  %s: %u\n", stats.pairs[i].label, stats.pairs[i].value);
}

// A short round of traffic so the report shows the allocators at work.
void ExerciseMemory() {
  void* blocks[64] = {};
  for (int i = 0; i < 64; ++i) blocks[i] = mem::Alloc(static_cast<qoz::u32>(16 + i * 24), 0, nullptr);
  for (int i = 0; i < 64; i += 2) blocks[i] = mem::Realloc(blocks[i], static_cast<qoz::u32>(64 + i * 48), 0, nullptr);
  void* table = mem::AllocArray(256, 32, 0, nullptr);
  mem::FreeArray(table, nullptr);
  for (void* b : blocks) mem::Free(b, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  CProgramOptions options;
  switch (options.Parse(argc, argv)) {
    case qoz::game::kOptionsHelp:
      PrintUsage();
      return 0;
    case qoz::game::kOptionsError:
      std::fprintf(stderr, "quillbrawler: %s\nTry 'quillbrawler --help' for the options.\n", options.GetError());
      return 2;
    case qoz::game::kOptionsRun:
      break;
  }

  qoz::game::RegisterModules();
  qoz::sal::SetCommandLine(argc, argv);
  // The runtime comes up first and reads "-allocator" itself; the options above have already
  // refused a value it could not use.
  qoz::qot::LoadModules("qot");
  if (!qoz::qot::GetRuntimeModule().IsUp()) {
    std::fprintf(stderr, "quillbrawler: the runtime did not start\n");
    qoz::qot::UnloadAllModules();
    return 1;
  }
  // A factory that cannot make its allocator (a region too large, say) leaves the default in use.
  const char* spec = options.Get("allocator");
  const char* wanted = nullptr;
  mem::CheckAllocatorSpec(spec, nullptr, 0, &wanted);
  mem::IAllocator* active = mem::GetActiveAllocator();
  if (wanted && active && std::strcmp(active->GetName(), wanted) != 0)
    std::fprintf(stderr, "quillbrawler: could not create the allocator \"%s\"; using %s\n", spec, active->GetName());

  qoz::qot::LoadModules(qoz::qot::GetModuleNames());
  qoz::qot::LoadAppModule();
  if (!qoz::qot::AreModulesLoaded(qoz::qot::GetModuleNames())) {
    std::fprintf(stderr, "quillbrawler: modules not loaded: %s\n", qoz::qot::GetModuleNames());
    qoz::qot::UnloadAllModules();
    return 1;
  }

  std::printf("quillbrawler: engine foundation up (modules: %s)\n", qoz::qot::GetModuleNames());
  ExerciseMemory();
  PrintMemoryReport();

  // Last loaded first; the runtime goes last and reports what is left over before its allocators go.
  qoz::qot::UnloadAllModules();
  return 0;
}
