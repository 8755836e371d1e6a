#include "CLargeBlocks.h"

#include <cstring>

#include "Platform.h"

namespace qoz::qot::mem {

void CLargeBlocks::Lock() {
  while (__atomic_exchange_n(&mLock, 1u, __ATOMIC_ACQUIRE)) {
    while (__atomic_load_n(&mLock, __ATOMIC_RELAXED)) __builtin_ia32_pause();
  }
}

void CLargeBlocks::Unlock() { __atomic_store_n(&mLock, 0u, __ATOMIC_RELEASE); }

void CLargeBlocks::Drop(u32 slot) {
  mKeptBytes -= mSizes[slot];
  --mCount;
  mBlocks[slot] = mBlocks[mCount];
  mSizes[slot] = mSizes[mCount];
  mBlocks[mCount] = nullptr;
  mSizes[mCount] = 0;
}

void* CLargeBlocks::Take(std::size_t size) {
  if (size < kMinBytes || !mCount) return nullptr;
  Lock();
  // The smallest that fits, so a big block stays for a big request.
  u32 best = kSlots;
  for (u32 i = 0; i < mCount; ++i) {
    if (mSizes[i] >= size && mSizes[i] / kMaxWaste <= size && (best == kSlots || mSizes[i] < mSizes[best])) best = i;
  }
  void* block = nullptr;
  if (best != kSlots) {
    block = mBlocks[best];
    Drop(best);
  }
  Unlock();
  return block;
}

bool CLargeBlocks::Keep(void* block) {
  const std::size_t size = sal::BlockSize(block);
  if (size < kMinBytes || size > kMaxKeptBytes) return false;
  void* evicted = nullptr;
  Lock();
  // Full: the smallest kept block gives way to a larger one.
  if (mCount == kSlots || mKeptBytes + size > kMaxKeptBytes) {
    u32 smallest = 0;
    for (u32 i = 1; i < mCount; ++i)
      if (mSizes[i] < mSizes[smallest]) smallest = i;
    if (mCount && mSizes[smallest] < size && mKeptBytes - mSizes[smallest] + size <= kMaxKeptBytes) {
      evicted = mBlocks[smallest];
      Drop(smallest);
    }
  }
  const bool kept = mCount < kSlots && mKeptBytes + size <= kMaxKeptBytes;
  if (kept) {
    mBlocks[mCount] = block;
    mSizes[mCount] = size;
    ++mCount;
    mKeptBytes += size;
  }
  Unlock();
  if (evicted) plat::Free(evicted);
  return kept;
}

void* CLargeBlocks::Grow(void* block, std::size_t size) {
  const std::size_t have = sal::BlockSize(block);
  if (have >= size) return block;
  void* grown = Take(size);
  if (!grown) return nullptr;
  std::memcpy(grown, block, have);
  if (!Keep(block)) plat::Free(block);
  return grown;
}

void CLargeBlocks::Clear() {
  Lock();
  while (mCount) {
    void* block = mBlocks[mCount - 1];
    Drop(mCount - 1);
    plat::Free(block);
  }
  Unlock();
}

}  // namespace qoz::qot::mem
