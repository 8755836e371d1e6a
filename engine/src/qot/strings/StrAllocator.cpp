#include "strings/StrAllocator.h"

#include "qot/mem/memory.h"

namespace qoz::qot {
namespace {

const char* const kPoolNames[StrAllocator::kClassCount] = {
    "CHStrMgr::TItem< 1>", "CHStrMgr::TItem< 2>", "CHStrMgr::TItem< 4>", "CHStrMgr::TItem< 8>",
    "CHStrMgr::TItem<16>", "CHStrMgr::TItem<32>", "CHStrMgr::TItem<64>", "CHStrMgr::TItem",
};

}  // namespace

u32 StrAllocator::RecordSize(u32 cls) {
  if (cls >= kLongClass) return sizeof(CHStrMgr::TExtItem);
  return (sizeof(TItem) + InlineBytes(cls) + 7u) & ~7u;
}

const char* StrAllocator::PoolName(u32 cls) { return cls < kClassCount ? kPoolNames[cls] : nullptr; }

bool StrAllocator::Create() {
  mCreated = true;
  return true;
}

void StrAllocator::Destroy() {
  for (u32& c : mCounts) c = 0;
  mBytes = 0;
  mCreated = false;
}

StrAllocator::TItem* StrAllocator::Alloc(u32 length) {
  const u32 cls = ClassOf(length);
  const u32 size = RecordSize(cls);
  void* block = mem::Alloc(size, 0, nullptr);
  if (!block) return nullptr;
  auto* item = static_cast<TItem*>(block);
  item->mClass = u8(cls);
  item->mExternal = cls == kLongClass;
  if (item->mExternal) {
    auto* ext = static_cast<CHStrMgr::TExtItem*>(block);
    char* text = static_cast<char*>(mem::Alloc(length + 1, 0, nullptr));
    if (!text) {
      mem::Free(block, nullptr);
      return nullptr;
    }
    ext->text = text;
    mBytes += length + 1;
  }
  ++mCounts[cls];
  mBytes += size;
  return item;
}

void StrAllocator::Free(TItem* item) {
  const u32 cls = item->mClass;
  if (cls >= kClassCount) return;
  if (cls == kLongClass) {
    auto* ext = reinterpret_cast<CHStrMgr::TExtItem*>(item);
    mBytes -= item->mLength + 1;
    mem::Free(const_cast<char*>(ext->text), nullptr);
  }
  --mCounts[cls];
  mBytes -= RecordSize(cls);
  mem::Free(item, nullptr);
}

}  // namespace qoz::qot
