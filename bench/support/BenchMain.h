#pragma once
#include <string>

// Every benchmark program shares one main: the memory API comes up the way the game brings it up,
// then the program's own set-up (if it registered one), then the benchmarks.
namespace qoz::bench {

using TSetUpFn = void (*)();

// A static TSetUp in a benchmark file names work to run once the allocators are installed.
struct TSetUp {
  explicit TSetUp(TSetUpFn fn);
};

// A new folder of its own under $TMPDIR (/tmp without it), named after tag and made unique, with a
// trailing "/"; the program stops when it cannot be made.
std::string MakeScratchFolder(const char* tag);

}  // namespace qoz::bench
