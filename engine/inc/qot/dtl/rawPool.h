#pragma once
// qoz::dtl::rawPool: equal-sized items carved from chunks of the memory API. Each chunk ends in a
// 16-byte trailer; chunks with free items stay at the front of the list so alloc is constant time, and
// free finds the chunk it last touched first. The common cases of both are inline.
#include "qot/dtl/delegate.h"
#include "qot/types.h"

namespace qoz::dtl {

class rawPool {
 public:
  static constexpr u32 kTrailerBytes = 16;
  static constexpr u32 kNoFree = 0xFFFFFFFFu;
  // The second word of a free item (items are at least pointer-sized). An item in use may hold the
  // same bits, so a mark only sends free to the chunk's free list for the final word.
  static constexpr u32 kFreeMark = 0xF4EE17E3u;

  // The last 16 bytes of every chunk. Chunks are singly linked, with the tail kept in the state: every
  // move the pool makes (front to back on alloc, the hit chunk to the front on free) needs no back link,
  // and the trailer stays 16 bytes with 64-bit pointers.
  struct TChunk {
    TChunk* next;
    u32 freeHead;  // byte offset of the first free item, kNoFree when none; the first word of a free
                   // item holds the offset of the next free item of the chunk the same way
    u32 used;      // items in use in this chunk
  };
  static_assert(sizeof(TChunk) == kTrailerBytes, "chunk trailer must stay 16 bytes");

  struct Private {
    u32 chunkCount;
    u32 chunkBytes;
    u32 itemsPerChunk;
    u32 itemSize;
    u32 itemsInUse;
    u32 flags;
    char name[64];
    TChunk* first;  // chunks with free items come first
    TChunk* last;
    __UINTPTR_TYPE__ firstBase;  // address of the first chunk's first item (0 without chunks)
    u32 itemBytes;      // itemsPerChunk * itemSize: the part of a chunk that holds items
    u64 divisibility;   // 2^64 / itemSize rounded up: n is a multiple of itemSize when n * this <= this - 1

    char* start(TChunk* c) const {
      return reinterpret_cast<char*>(reinterpret_cast<__UINTPTR_TYPE__>(c) - (chunkBytes - kTrailerBytes));
    }
    bool is_item_offset(u64 off) const { return off < itemBytes && off * divisibility <= divisibility - 1; }
  };

  rawPool() = default;
  ~rawPool() { destroy(); }
  rawPool(const rawPool&) = delete;
  rawPool& operator=(const rawPool&) = delete;

  // chunkBytes is rounded down to a multiple of 16; items smaller than a pointer take a pointer's room.
  // A second init releases the previous use: its empty chunks are freed, chunks with items still in
  // use are left to their users. False when no item fits in a chunk or the state cannot be allocated.
  bool init(u32 itemSize, u32 chunkBytes, const char* name, u32 flags = 0);

  // Null when the pool is not set up or a chunk cannot be allocated.
  void* alloc() {
    Private* p = mPrivate;
    if (p && p->first && p->first->freeHead != kNoFree) {
      TChunk* c = p->first;
      char* item = reinterpret_cast<char*>(p->firstBase + c->freeHead);
      u32 next;
      __builtin_memcpy(&next, item, sizeof(next));
      // The pool's count is written between the chunk's two fields on purpose: merged into one wide
      // store they would stall the next free, which reads them back one by one.
      c->freeHead = next;
      const u32 inUse = 0;
      __builtin_memcpy(item + 4, &inUse, sizeof(inUse));
      ++p->itemsInUse;
      ++c->used;
      if (next == kNoFree) move_first_to_back();
      return item;
    }
    return alloc_new_chunk();
  }

  // An item no chunk of this pool holds, or one already free, is ignored.
  void free(void* item) {
    Private* p = mPrivate;
    if (p) {
      // One unsigned compare covers both ends of the first chunk's items.
      const u64 off = reinterpret_cast<__UINTPTR_TYPE__>(item) - p->firstBase;
      if (off < p->itemBytes && p->first) {
        TChunk* c = p->first;
        const u32 used = c->used;
        if (!p->is_item_offset(off) || used == 0) return;
        u32 mark;
        __builtin_memcpy(&mark, static_cast<char*>(item) + 4, sizeof(mark));
        if (mark == kFreeMark && is_free(c, static_cast<u32>(off))) [[unlikely]]
          return;
        const u32 head = c->freeHead;
        __builtin_memcpy(item, &head, sizeof(head));
        __builtin_memcpy(static_cast<char*>(item) + 4, &kFreeMark, sizeof(kFreeMark));
        c->freeHead = static_cast<u32>(off);
        --p->itemsInUse;
        c->used = used - 1;
        if (used == 1 && p->chunkCount > 1) release_first();
        return;
      }
    }
    free_other_chunk(item);
  }

  // Items in use (0 for a pool that is not set up).
  u32 count() const { return mPrivate ? mPrivate->itemsInUse : 0; }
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
  void* alloc_new_chunk();
  void move_first_to_back();
  void release_first();
  void free_other_chunk(void* item);
  // Whether the item at this offset is on the chunk's free list.
  bool is_free(const TChunk* c, u32 off) const;

  Private* mPrivate = nullptr;
};

}  // namespace qoz::dtl
