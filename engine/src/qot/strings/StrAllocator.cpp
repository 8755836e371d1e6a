#include "strings/StrAllocator.h"

#include "qot/mem/memory.h"

namespace qoz::qot {
namespace {

const char* const kPoolNames[StrAllocator::kClassCount] = {
    "CHStrMgr::TItem< 1>", "CHStrMgr::TItem< 2>", "CHStrMgr::TItem< 4>", "CHStrMgr::TItem< 8>",
    "CHStrMgr::TItem<16>", "CHStrMgr::TItem<32>", "CHStrMgr::TItem<64>", "CHStrMgr::TItem",
};

bool FreeRecordText(void* record) {
  StrAllocator::FreeRetiredText(static_cast<StrAllocator::TItem*>(record));
  return true;
}

}  // namespace

u32 StrAllocator::RecordSize(u32 cls) {
  if (cls >= kLongClass) return sizeof(CHStrMgr::TExtItem);
  return (sizeof(TItem) + InlineBytes(cls) + 7u) & ~7u;
}

const char* StrAllocator::PoolName(u32 cls) { return cls < kClassCount ? kPoolNames[cls] : nullptr; }

bool StrAllocator::Create() {
  if (mCreated) return true;
  for (u32 c = 0; c < kClassCount; ++c) {
    if (!mPools[c].init(RecordSize(c), kChunkBytes, kPoolNames[c])) {
      Destroy();
      return false;
    }
  }
  mCreated = true;
  return true;
}

void StrAllocator::Destroy() {
  for (dtl::rawPool& pool : mPools) pool.destroy();
  for (u32& c : mCounts) c = 0;
  mTextBytes = 0;
  mCreated = false;
}

StrAllocator::TItem* StrAllocator::Alloc(u32 length) {
  const u32 cls = ClassOf(length);
  void* block = mPools[cls].alloc();
  if (!block) return nullptr;
  auto* item = static_cast<TItem*>(block);
  item->mClass = u8(cls);
  item->mExternal = cls == kLongClass;
  if (item->mExternal) {
    char* text = static_cast<char*>(mem::Alloc(length + 1, 0, nullptr));
    if (!text) {
      mPools[cls].free(block);
      return nullptr;
    }
    static_cast<CHStrMgr::TExtItem*>(block)->text = text;
    mTextBytes += length + 1;
  }
  ++mCounts[cls];
  return item;
}

void StrAllocator::FreeText(TItem* item) {
  if (item->mClass != kLongClass || !reinterpret_cast<CHStrMgr::TExtItem*>(item)->text) return;
  mTextBytes -= item->mLength + 1;
  FreeRetiredText(item);
}

void StrAllocator::FreeRetiredText(TItem* item) {
  if (item->mClass != kLongClass) return;
  auto* ext = reinterpret_cast<CHStrMgr::TExtItem*>(item);
  mem::Free(const_cast<char*>(ext->text), nullptr);
  ext->text = nullptr;
}

void StrAllocator::FreeRetiredTexts() {
  if (!mCreated) return;
  mPools[kLongClass].for_each_used(dtl::delegate<bool(void*)>(&FreeRecordText));
}

void StrAllocator::Free(TItem* item) {
  const u32 cls = item->mClass;
  if (cls >= kClassCount) return;
  FreeText(item);
  --mCounts[cls];
  mPools[cls].free(item);
}

u64 StrAllocator::GetBytes() const {
  u64 bytes = mTextBytes;
  for (const dtl::rawPool& pool : mPools) bytes += u64(pool.chunk_count()) * pool.chunk_bytes();
  return bytes;
}

}  // namespace qoz::qot
