// Level descriptions come from the locations document: whatever a "level" dictionary holds (a
// binary resource or its text form), with device sections and every key in any shape, reading it
// and asking every accessor must stay within bounds.
#include <cstdint>

#include "Data/CLevelDesc.h"
#include "Data/StatIds.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CRes.h"
#include "FuzzGameDocument.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CLevelDesc desc(nullptr);
  if (!desc.Load(resLock(&resource), false)) return 0;
  for (u32 i = 0; i <= CLevelDesc::kFileCount; ++i) desc.GetFileId(i).GetFullPath();
  for (u32 i = 0; i <= desc.GetEffectsFileCount(); ++i) desc.GetEffectsFileId(i);
  desc.GetVisualClass();
  desc.GetName();
  return 0;
}
