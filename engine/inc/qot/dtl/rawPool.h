#pragma once
// qoz::dtl::rawPool: equal-sized items carved from chunks of the memory API. Each chunk ends in a
// 16-byte trailer; chunks with free items stay at the front of the list so alloc is constant time.
#include "qot/dtl/delegate.h"
#include "qot/types.h"

namespace qoz::dtl {

class rawPool {
 public:
  struct Private;
  static constexpr u32 kTrailerBytes = 16;

  rawPool() = default;
  ~rawPool() { destroy(); }
  rawPool(const rawPool&) = delete;
  rawPool& operator=(const rawPool&) = delete;

  // chunkBytes is rounded down to a multiple of 16; items smaller than a pointer take a pointer's room.
  // A second init releases the previous use: its empty chunks are freed, chunks with items still in
  // use are left to their users. False when no item fits in a chunk or the state cannot be allocated.
  bool init(u32 itemSize, u32 chunkBytes, const char* name, u32 flags = 0);
  // Null when the pool is not set up or a chunk cannot be allocated.
  void* alloc();
  // An item no chunk of this pool holds is ignored.
  void free(void* item);
  // Items in use (0 for a pool that is not set up).
  u32 count() const;
  // Frees every chunk at once; all items are released.
  void reset();
  // Calls fn on every item in use and answers the AND of the results (true when none is in use).
  // fn must not alloc from or free to this pool.
  bool for_each_used(const delegate<bool(void*)>& fn) const;
  // Frees every chunk and the state; the pool is as before init.
  void destroy();

  bool is_init() const { return mPrivate != nullptr; }
  u32 chunk_count() const;
  u32 chunk_bytes() const;
  u32 item_size() const;
  u32 items_per_chunk() const;
  u32 flags() const;
  const char* name() const;

 private:
  Private* mPrivate = nullptr;
};

}  // namespace qoz::dtl
