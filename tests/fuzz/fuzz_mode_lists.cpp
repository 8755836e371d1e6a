// The game-mode and match-mode lists of live events and objectives come with downloaded documents:
// whatever a node holds (a name, an array of anything, nothing), reading it appends only known modes
// and stays in bounds.
#include <cstdint>
#include <cstdlib>

#include "Data/MatchNames.h"
#include "FuzzGameDocument.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock document(&resource);
  dtl::vector<EGameMode> games;
  dtl::vector<EMatchMode> matches;
  // The document itself, and each of its entries, stands for a list node.
  ReadGameModeList(document, &games);
  ReadMatchModeList(document, &matches);
  const u32 count = document.GetType() == res::TYPE_DICT ? document.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    ReadGameModeList(document.DictVal(i), &games);
    ReadMatchModeList(document.DictVal(i), &matches);
  }
  for (EGameMode mode : games)
    if (u32(mode) > 1) abort();
  for (EMatchMode mode : matches)
    if (u32(mode) > 1) abort();
  return 0;
}
