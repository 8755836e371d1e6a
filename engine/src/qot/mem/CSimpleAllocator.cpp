#include "CSimpleAllocator.h"

#include "Platform.h"

namespace qoz::qot::mem {
namespace {
// Array blocks keep their count in the word right in front of the block; the header is a full
// 16 bytes so that array elements keep the platform heap's alignment.
constexpr std::size_t kArrayHeader = 16;

u32& CountWord(void* block) { return *reinterpret_cast<u32*>(static_cast<u8*>(block) - sizeof(u32)); }
}  // namespace

void* CSimpleAllocator::Alloc(u32 size, const void*) {
  void* block = mLarge.Take(size);
  if (!block) block = plat::Malloc(size);
  if (block) ++mLiveBlocks;
  return block;
}

void* CSimpleAllocator::AllocHeld(u32 size, const void*) {
  void* block = mLarge.Take(size);
  if (block) ++mLiveBlocks;
  return block;
}

void* CSimpleAllocator::AllocAligned(u32 size, u32 alignment, const void*) {
  void* block = plat::AlignedAlloc(size, alignment, 0);
  if (block) ++mLiveBlocks;
  return block;
}

void* CSimpleAllocator::AllocArray(u32 bytes, u32 count, const void*) {
  auto* raw = static_cast<u8*>(plat::Malloc(std::size_t{bytes} + kArrayHeader));
  if (!raw) return nullptr;
  ++mLiveBlocks;
  void* block = raw + kArrayHeader;
  CountWord(block) = count;
  return block;
}

void* CSimpleAllocator::Realloc(void* block, u32 size, const void* site) {
  if (!block) return Alloc(size, site);
  if (size == 0) {
    Free(block, site);
    return nullptr;
  }
  if (size >= CLargeBlocks::kMinBytes) {
    if (void* grown = mLarge.Grow(block, size)) return grown;
  }
  // A failed resize leaves the old block live, so the count only moves on success.
  return plat::Realloc(block, size);
}

void CSimpleAllocator::Free(void* block, const void*) {
  if (!block) return;
  if (!mLarge.Keep(block)) plat::Free(block);
  --mLiveBlocks;
}

void CSimpleAllocator::FreeAligned(void* block, const void*) {
  if (!block) return;
  plat::AlignedFree(block);
  --mLiveBlocks;
}

void CSimpleAllocator::FreeArray(void* block, const void*) {
  if (!block) return;
  plat::Free(static_cast<u8*>(block) - kArrayHeader);
  --mLiveBlocks;
}

u32 CSimpleAllocator::GetArrayCount(void* block) { return block ? CountWord(block) : 0; }

void CSimpleAllocator::GetStatistics(TAllocatorStats& out) {
  out.pairs = nullptr;
  out.count = 0;
}

}  // namespace qoz::qot::mem
