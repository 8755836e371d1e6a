#pragma once
// Large blocks of the platform heap, kept after they are freed and handed out again. The heap maps
// fresh memory for every block above its mapping threshold (at most 32 MiB) and unmaps it on free,
// so each such block pays a page fault for every 4 KiB page it touches, again on every load of a
// large resource. A kept block's pages are already there.
#include <cstddef>

#include "qot/types.h"

namespace qoz::qot::mem {

class CLargeBlocks {
 public:
  // Blocks from here up are kept. The heap's own threshold rises only when it unmaps a block
  // itself, at most to 32 MiB; a resource load grows its block from 16 MiB, so the kept sizes
  // start below that to serve the first step of the growth too.
  static constexpr std::size_t kMinBytes = std::size_t{8} << 20;
  // Kept at most: a few blocks, together not above this.
  static constexpr u32 kSlots = 4;
  static constexpr std::size_t kMaxKeptBytes = std::size_t{512} << 20;
  // A kept block serves a request of at least a quarter of its size.
  static constexpr std::size_t kMaxWaste = 4;

  CLargeBlocks() = default;
  ~CLargeBlocks() { Clear(); }
  CLargeBlocks(const CLargeBlocks&) = delete;
  CLargeBlocks& operator=(const CLargeBlocks&) = delete;

  // A kept block of at least size bytes, or null.
  void* Take(std::size_t size);
  // Takes a block being freed; false when it is not large or there is no room (the caller frees it).
  bool Keep(void* block);
  // A block of at least size bytes holding block's bytes: block itself when it is big enough, a
  // kept block with the bytes copied (block kept or freed) otherwise; null when no kept block fits.
  void* Grow(void* block, std::size_t size);
  // Frees every kept block.
  void Clear();
  u32 GetKeptCount() const { return mCount; }

 private:
  void Lock();
  void Unlock();
  void Drop(u32 slot);

  void* mBlocks[kSlots] = {};
  std::size_t mSizes[kSlots] = {};
  u32 mCount = 0;
  std::size_t mKeptBytes = 0;
  u32 mLock = 0;  // the audio and lookup threads may free blocks too
};

}  // namespace qoz::qot::mem
