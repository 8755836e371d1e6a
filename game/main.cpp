// The one program: the game client, and by configuration the servers and tools.
#include <cstdio>
#include <cstring>

#include "qot/mem/memory.h"

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if ((argv[i][0] == '-' || argv[i][0] == '/') && strcasecmp(argv[i] + 1, "allocator") == 0)
      qoz::qot::mem::SetAllocatorSpec(argv[i + 1]);
  }
  qoz::qot::mem::InstallAllocators();
  const qoz::qot::mem::TMemoryStats* stats = qoz::qot::mem::GetMemoryStats();
  std::printf("quillbrawler: engine foundation up\n");
  if (stats) std::printf("  alloc calls %u, free calls %u\n", stats->allocCalls, stats->freeCalls);
  qoz::qot::mem::ShutdownAllocators();
  return 0;
}
