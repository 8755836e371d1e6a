#include "res/TEditCell.h"

#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::res {
namespace {
constexpr u32 kMaxEntries = 0x3FFFFFFFu;  // entries whose bytes still fit in 32 bits
}

bool TEditCell::SetType(u32 type, u32 count, u32 width, u32 value) {
  if (mChildCount) return false;
  mType = type;
  mCount = count;
  mWidth = width;
  mValue = value;
  return true;
}

void* TEditChildBlocks::TakeFromNewChunk(u32 bytes) {
  const u32 chunkBytes = mChunkBytes;
  auto* chunk = static_cast<TChunk*>(qot::mem::Alloc(chunkBytes, 0, nullptr));
  if (!chunk) return nullptr;
  chunk->mNext = mChunks;
  chunk->mBytes = chunkBytes;
  mChunks = chunk;
  if (mChunkBytes < kLastChunkBytes) mChunkBytes *= 16;
  mNext = reinterpret_cast<char*>(chunk + 1);
  mEnd = reinterpret_cast<char*>(chunk) + chunkBytes;
  void* out = mNext;
  mNext += bytes;
  return out;
}

u32* TEditChildBlocks::AllocHeap(u32 n) {
  const u64 bytes = sizeof(THeapBlock) + u64(n) * sizeof(u32);
  if (bytes > 0xFFFFFFF0ull) return nullptr;
  auto* block = static_cast<THeapBlock*>(qot::mem::Alloc(u32(bytes), 0, nullptr));
  if (!block) return nullptr;
  block->mPrev = nullptr;
  block->mNext = mHeap;
  if (mHeap) mHeap->mPrev = block;
  mHeap = block;
  return reinterpret_cast<u32*>(block + 1);
}

u32* TEditChildBlocks::Alloc(u32 n, u32* capacity, u8* kind) {
  if (n <= kSmallEntries) {
    u32 sizeClass = 0;
    while ((2u << sizeClass) < n) ++sizeClass;
    u32* block = AllocSmall(sizeClass);
    if (block) {
      *capacity = 2u << sizeClass;
      *kind = u8(2 + sizeClass);
      return block;
    }
  } else if (n <= kPoolEntries) {
    if (void* block = mPool.alloc()) {
      *capacity = kPoolEntries;
      *kind = 1;
      return static_cast<u32*>(block);
    }
  }
  u32* block = AllocHeap(n);
  if (!block) return nullptr;
  *capacity = n;
  *kind = 0;
  return block;
}

void TEditChildBlocks::Free(u32* block, u8 kind) {
  if (!block) return;
  if (kind >= 2 && kind < 2 + kSmallClasses) {
    std::memcpy(block, &mFree[kind - 2], sizeof(void*));
    mFree[kind - 2] = block;
  } else if (kind == 1) {
    mPool.free(block);
  } else {
    THeapBlock* heap = reinterpret_cast<THeapBlock*>(block) - 1;
    if (heap->mPrev) heap->mPrev->mNext = heap->mNext;
    else mHeap = heap->mNext;
    if (heap->mNext) heap->mNext->mPrev = heap->mPrev;
    qot::mem::Free(heap, nullptr);
  }
}

void TEditChildBlocks::ReleaseAll() {
  for (THeapBlock* heap = mHeap; heap;) {
    THeapBlock* next = heap->mNext;
    qot::mem::Free(heap, nullptr);
    heap = next;
  }
  mHeap = nullptr;
  for (TChunk* chunk = mChunks; chunk;) {
    TChunk* next = chunk->mNext;
    qot::mem::Free(chunk, nullptr);
    chunk = next;
  }
  mChunks = nullptr;
  mNext = mEnd = nullptr;
  mChunkBytes = kFirstChunkBytes;
  mPool.reset();
  for (void*& head : mFree) head = nullptr;
}

bool TEditCell::ReserveChildren(TEditChildBlocks& blocks, u32 n) {
  if (n <= mChildCapacity) return true;
  if (n > kMaxEntries) return false;
  // Short lists double through the small sizes; from a whole pool block on they grow by 4.
  u64 wanted = n;
  if (mChildCapacity) {
    wanted = mChildCapacity;
    while (wanted < n) wanted *= wanted < kPoolEntries ? 2 : kGrowFactor;
    if (wanted > kMaxEntries) wanted = n;
  }
  u32 capacity = 0;
  u8 kind = 0;
  u32* block = blocks.Alloc(u32(wanted), &capacity, &kind);
  if (!block) return false;
  if (mChildCount) std::memcpy(block, mChildren, size_t(mChildCount) * sizeof(u32));
  if (mChildren) blocks.Free(mChildren, mChildrenPooled);
  mChildren = block;
  mChildCapacity = capacity;
  mChildrenPooled = kind;
  return true;
}

bool TEditCell::SetChildList(TEditChildBlocks& blocks, const u32* list, u32 n) {
  if (mChildren || mChildCount) return false;
  if (n == 0) return true;
  if (n > kMaxEntries) return false;
  // The first block of a growing list holds two entries (the smallest size), then ReserveChildren's steps.
  u64 wanted = 2;
  while (wanted < n) wanted *= wanted < kPoolEntries ? 2 : kGrowFactor;
  if (wanted > kMaxEntries) wanted = n;
  u32 capacity = 0;
  u8 kind = 0;
  u32* block = blocks.Alloc(u32(wanted), &capacity, &kind);
  if (!block) return false;
  std::memcpy(block, list, size_t(n) * sizeof(u32));
  mChildren = block;
  mChildCount = n;
  mChildCapacity = capacity;
  mChildrenPooled = kind;
  return true;
}

void TEditCell::Reset(TEditChildBlocks& blocks) {
  if (mChildren) blocks.Free(mChildren, mChildrenPooled);
  mChildren = nullptr;
  mChildCount = 0;
  mChildCapacity = 0;
  mChildrenPooled = 0;
  mType = TYPE_NULL;
  mCount = 0;
  mWidth = 0;
  mValue = 0;
}

bool TEditCell::CopyFrom(TEditChildBlocks& blocks, const TEditCell& other) {
  if (this == &other) return true;
  if (!ReserveChildren(blocks, other.mChildCount)) return false;
  if (other.mChildCount) std::memcpy(mChildren, other.mChildren, size_t(other.mChildCount) * sizeof(u32));
  mChildCount = other.mChildCount;
  mType = other.mType;
  mCount = other.mCount;
  mWidth = other.mWidth;
  mValue = other.mValue;
  return true;
}

bool TEditCell::ClearChildren() {
  if (!IsContainer()) return false;
  mChildCount = 0;
  mCount = 0;
  return true;
}

bool TEditCell::DictSetPair(TEditChildBlocks& blocks, u32 key, u32 value) {
  if (mType != TYPE_DICT) return false;
  for (u32 i = 0; i + 1 < mChildCount; i += 2) {
    if (mChildren[i] == key) {
      mChildren[i + 1] = value;
      return true;
    }
  }
  if (!ReserveChildren(blocks, mChildCount + 2)) return false;
  mChildren[mChildCount++] = key;
  mChildren[mChildCount++] = value;
  ++mCount;
  return true;
}

bool TEditCell::DictErase(u32 key) {
  if (mType != TYPE_DICT) return false;
  for (u32 i = 0; i + 1 < mChildCount; i += 2) {
    if (mChildren[i] == key) {
      std::memmove(mChildren + i, mChildren + i + 2, size_t(mChildCount - i - 2) * sizeof(u32));
      mChildCount -= 2;
      --mCount;
      return true;
    }
  }
  return false;
}

bool TEditCell::AppendChild(TEditChildBlocks& blocks, u32 index) {
  if (!ReserveChildren(blocks, mChildCount + 1)) return false;
  mChildren[mChildCount++] = index;
  ++mCount;
  return true;
}

u32 TEditCell::Child(u32 i) const {
  u32 limit;
  if (mType == TYPE_DICT) limit = mCount * 2;
  else if (mType == TYPE_FUNCTION || mType == TYPE_REF || (mType == TYPE_ARRAY && mWidth == 0)) limit = mCount;
  else return 0;
  return i < limit && i < mChildCount ? mChildren[i] : 0;
}

u32 TEditCell::DictKey(u32 i) const {
  if (mType != TYPE_DICT || i >= mCount || u64(i) * 2 >= mChildCount) return 0;
  return mChildren[i * 2];
}

s32 TEditCell::Item(u32 i) const {
  if (mType == TYPE_DICT) {
    if (i >= mCount || u64(i) * 2 + 1 >= mChildCount) return -1;
    return s32(mChildren[i * 2 + 1]);
  }
  if (mType == TYPE_FUNCTION || (mType == TYPE_ARRAY && mWidth == 0)) {
    if (i >= mCount || i >= mChildCount) return -1;
    return s32(mChildren[i]);
  }
  return -1;
}

}  // namespace qoz::res
