// Tag lists loaded from arbitrary text resources: the root and every value of a root dictionary or
// array, each loaded into one list, which must then hold each of its tags once.
#include <cstdint>

#include "Game/CTagList.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/ResFile.h"
#include "res/resLock.h"

using namespace qoz;

namespace {
void Check(const game::CTagList& list) {
  for (u32 i = 0; i < list.GetCount(); ++i)
    for (u32 j = i + 1; j < list.GetCount(); ++j)
      if (list.GetTag(i) == list.GetTag(j)) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), true);
  (void)ready;
  if (size > (1u << 16)) return 0;

  res::CRes resource;
  qot::CMemInputStream in(data, u32(size));
  if (!res::ParseTextToRes(&in, resource)) return 0;
  const resLock root(&resource);
  game::CTagList list;
  list.Load(root);
  Check(list);
  const u32 type = root.GetType();
  for (u32 i = 0; i < root.GetSize() && i < 256; ++i) {
    const resLock item = type == res::TYPE_DICT ? root.DictVal(i) : root.Item(i);
    game::CTagList other(list);
    if (other.Load(item) == 0 && !(other == list)) __builtin_trap();  // a failed load keeps the tags
    Check(other);
  }
  return 0;
}
