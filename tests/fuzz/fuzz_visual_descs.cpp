// A visual file that an item adds to an entity comes from the data files: whatever the input holds
// (a binary resource or its text form), counting its visual descriptions and reading each one with
// its level of detail, and one past the end, must stay within bounds.
#include <cstdint>

#include "Entities/CEntityCarpet.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CRes.h"
#include "FuzzResDocument.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sReady =
      (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), CreatePropHolder(), true);
  if (!sReady || size > 0xFFFFFu) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  const u32 count = game::CEntityCarpet::GetVisualDescCount(root);
  u32 lod = 0;
  for (u32 i = 0; i <= count; ++i) game::CEntityCarpet::GetVisualDesc(root, i, &lod);
  game::CEntityCarpet::GetVisualDesc(root, 0xFFFFFFFFu, nullptr);
  return 0;
}
