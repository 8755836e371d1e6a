// Chunked pool of equal-sized items.
#include "qot/dtl/rawPool.h"

#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::dtl {
namespace {

constexpr u32 kNoFree = 0xFFFFFFFFu;

// The last 16 bytes of every chunk. The list of chunks is singly linked with a tail pointer in the
// pool's state: every move the pool makes (front to back on alloc, hit chunk to front on free) needs
// no back link, and the trailer stays 16 bytes with 64-bit pointers.
struct TChunk {
  TChunk* next;
  u32 freeHead;  // byte offset of the first free item, kNoFree when full
  u32 used;      // items in use in this chunk
};
static_assert(sizeof(TChunk) == rawPool::kTrailerBytes, "chunk trailer must stay 16 bytes");

void* LoadLink(const void* item) {
  void* p;
  std::memcpy(&p, item, sizeof(p));
  return p;
}
void StoreLink(void* item, void* link) { std::memcpy(item, &link, sizeof(link)); }

}  // namespace

struct rawPool::Private {
  u32 chunkCount;
  u32 chunkBytes;
  u32 itemsPerChunk;
  u32 itemSize;
  u32 itemsInUse;
  u32 flags;
  char name[64];
  TChunk* first;
  TChunk* last;

  char* start(TChunk* c) const { return reinterpret_cast<char*>(c) - (chunkBytes - kTrailerBytes); }

  void push_front(TChunk* c) {
    c->next = first;
    first = c;
    if (!last) last = c;
  }

  // c is the first chunk.
  void move_first_to_back() {
    TChunk* c = first;
    if (c == last) return;
    first = c->next;
    c->next = nullptr;
    last->next = c;
    last = c;
  }

  void unlink(TChunk* c, TChunk* prev) {
    if (prev) prev->next = c->next;
    else first = c->next;
    if (last == c) last = prev;
    c->next = nullptr;
  }

  TChunk* new_chunk() {
    char* block = static_cast<char*>(qot::mem::Alloc(chunkBytes, 0, nullptr));
    if (!block) return nullptr;
    TChunk* c = reinterpret_cast<TChunk*>(block + chunkBytes - kTrailerBytes);
    c->next = nullptr;
    c->used = 0;
    c->freeHead = 0;
    // Thread every item into the free list in address order.
    for (u32 i = 0; i < itemsPerChunk; ++i) {
      char* item = block + static_cast<u64>(i) * itemSize;
      StoreLink(item, i + 1 < itemsPerChunk ? item + itemSize : nullptr);
    }
    ++chunkCount;
    return c;
  }

  void free_chunk(TChunk* c) {
    qot::mem::Free(start(c), nullptr);
    --chunkCount;
  }

  void free_all() {
    for (TChunk* c = first; c;) {
      TChunk* next = c->next;
      qot::mem::Free(start(c), nullptr);
      c = next;
    }
    first = last = nullptr;
    chunkCount = 0;
    itemsInUse = 0;
  }
};

bool rawPool::init(u32 itemSize, u32 chunkBytes, const char* name, u32 flags) {
  if (!mPrivate) {
    mPrivate = static_cast<Private*>(qot::mem::Alloc(sizeof(Private), 0, nullptr));
    if (!mPrivate) return false;
    std::memset(static_cast<void*>(mPrivate), 0, sizeof(Private));
  } else {
    // Chunks with items still in use stay allocated for their users; the rest go.
    Private& p = *mPrivate;
    for (TChunk* c = p.first; c;) {
      TChunk* next = c->next;
      c->next = nullptr;
      if (c->used == 0) qot::mem::Free(p.start(c), nullptr);
      c = next;
    }
    p.first = p.last = nullptr;
    p.chunkCount = 0;
    p.itemsInUse = 0;
  }
  Private& p = *mPrivate;
  if (itemSize < sizeof(void*)) itemSize = sizeof(void*);
  chunkBytes &= ~15u;
  p.chunkBytes = chunkBytes;
  p.itemSize = itemSize;
  p.itemsPerChunk = chunkBytes > kTrailerBytes ? (chunkBytes - kTrailerBytes) / itemSize : 0;
  p.flags = flags;
  p.name[0] = '\0';
  if (name) {
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    p.name[sizeof(p.name) - 1] = '\0';
  }
  return p.itemsPerChunk != 0;
}

void* rawPool::alloc() {
  if (!mPrivate || !mPrivate->itemsPerChunk) return nullptr;
  Private& p = *mPrivate;
  TChunk* c = p.first;
  if (!c || c->freeHead == kNoFree) {
    c = p.new_chunk();
    if (!c) return nullptr;
    p.push_front(c);
  }
  char* base = p.start(c);
  char* item = base + c->freeHead;
  char* next = static_cast<char*>(LoadLink(item));
  c->freeHead = next ? static_cast<u32>(next - base) : kNoFree;
  ++c->used;
  ++p.itemsInUse;
  if (c->freeHead == kNoFree) p.move_first_to_back();
  return item;
}

void rawPool::free(void* item) {
  if (!mPrivate || !item) return;
  Private& p = *mPrivate;
  char* at = static_cast<char*>(item);
  TChunk* prev = nullptr;
  for (TChunk* c = p.first; c; prev = c, c = c->next) {
    char* base = p.start(c);
    if (at < base || at >= reinterpret_cast<char*>(c)) continue;
    const u64 off = static_cast<u64>(at - base);
    // Not an item boundary, the unused tail before the trailer, or a chunk with nothing in use:
    // not an item of ours.
    if (off % p.itemSize || off / p.itemSize >= p.itemsPerChunk || c->used == 0) return;
    if (prev) {
      p.unlink(c, prev);
      p.push_front(c);
    }
    StoreLink(at, c->freeHead == kNoFree ? nullptr : base + c->freeHead);
    c->freeHead = static_cast<u32>(off);
    --c->used;
    --p.itemsInUse;
    if (c->used == 0 && p.chunkCount > 1) {
      p.unlink(c, nullptr);
      p.free_chunk(c);
    }
    return;
  }
}

u32 rawPool::count() const { return mPrivate ? mPrivate->itemsInUse : 0; }

void rawPool::reset() {
  if (mPrivate) mPrivate->free_all();
}

bool rawPool::for_each_used(const delegate<bool(void*)>& fn) const {
  if (!mPrivate || !mPrivate->itemsInUse) return true;
  Private& p = *mPrivate;
  const u32 bytes = (p.itemsPerChunk + 7) / 8;
  unsigned char local[512];
  unsigned char* freeBits = bytes <= sizeof(local) ? local : static_cast<unsigned char*>(qot::mem::Alloc(bytes, 0, nullptr));
  if (!freeBits) return false;
  bool result = true;
  for (TChunk* c = p.first; c; c = c->next) {
    if (!c->used) continue;
    char* base = p.start(c);
    std::memset(freeBits, 0, bytes);
    for (char* f = c->freeHead == kNoFree ? nullptr : base + c->freeHead; f; f = static_cast<char*>(LoadLink(f))) {
      const u32 i = static_cast<u32>((f - base) / p.itemSize);
      freeBits[i >> 3] = static_cast<unsigned char>(freeBits[i >> 3] | (1u << (i & 7)));
    }
    for (u32 i = 0; i < p.itemsPerChunk; ++i)
      if (!(freeBits[i >> 3] & (1u << (i & 7)))) result = fn(base + static_cast<u64>(i) * p.itemSize) && result;
  }
  if (freeBits != local) qot::mem::Free(freeBits, nullptr);
  return result;
}

void rawPool::destroy() {
  if (!mPrivate) return;
  mPrivate->free_all();
  qot::mem::Free(mPrivate, nullptr);
  mPrivate = nullptr;
}

u32 rawPool::chunk_count() const { return mPrivate ? mPrivate->chunkCount : 0; }
u32 rawPool::chunk_bytes() const { return mPrivate ? mPrivate->chunkBytes : 0; }
u32 rawPool::item_size() const { return mPrivate ? mPrivate->itemSize : 0; }
u32 rawPool::items_per_chunk() const { return mPrivate ? mPrivate->itemsPerChunk : 0; }
u32 rawPool::flags() const { return mPrivate ? mPrivate->flags : 0; }
const char* rawPool::name() const { return mPrivate ? mPrivate->name : ""; }

}  // namespace qoz::dtl
