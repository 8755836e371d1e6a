// The one program: the game client, and by configuration the servers and tools.
#include <strings.h>

#include <cstdio>

#include "qot/mem/memory.h"

namespace {

namespace mem = qoz::qot::mem;

// Options begin with "-" or "/" and take the next argument as their value.
const char* OptionValue(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    const char* arg = argv[i];
    if ((arg[0] == '-' || arg[0] == '/') && strcasecmp(arg + 1, name) == 0) return argv[i + 1];
  }
  return nullptr;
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
  mem::RegisterDefaultFactories();
  if (const char* option = OptionValue(argc, argv, "allocator")) mem::SetAllocatorSpec(option);
  mem::InstallAllocators();
  if (mem::GetLiveBlockCount()) {
    mem::CheckAllocators();
    mem::DumpAllocators();
  }

  std::printf("quillbrawler: engine foundation up\n");
  ExerciseMemory();
  PrintMemoryReport();

  if (mem::GetLiveBlockCount()) mem::DumpAllocators();
  mem::CheckAllocators();
  mem::ShutdownAllocators();
  return 0;
}
