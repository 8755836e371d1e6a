// Chunked pool of equal-sized items: the slow paths.
#include "qot/dtl/rawPool.h"

#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::dtl {
namespace {

using TChunk = rawPool::TChunk;
using Private = rawPool::Private;

u32 LoadLink(const void* item) {
  u32 off;
  std::memcpy(&off, item, sizeof(off));
  return off;
}
void StoreLink(void* item, u32 off) { std::memcpy(item, &off, sizeof(off)); }
void StoreFree(char* item, u32 off) {
  StoreLink(item, off);
  std::memcpy(item + 4, &rawPool::kFreeMark, sizeof(rawPool::kFreeMark));
}

void SetFirst(Private& p, TChunk* c) {
  p.first = c;
  p.firstBase = c ? reinterpret_cast<__UINTPTR_TYPE__>(p.start(c)) : 0;
}

void Unlink(Private& p, TChunk* c, TChunk* prev) {
  if (prev) prev->next = c->next;
  else SetFirst(p, c->next);
  if (p.last == c) p.last = prev;
  c->next = nullptr;
}

void PushFront(Private& p, TChunk* c) {
  c->next = p.first;
  SetFirst(p, c);
  if (!p.last) p.last = c;
}

void FreeAllChunks(Private& p) {
  for (TChunk* c = p.first; c;) {
    TChunk* next = c->next;
    qot::mem::Free(p.start(c), nullptr);
    c = next;
  }
  SetFirst(p, nullptr);
  p.last = nullptr;
  p.chunkCount = 0;
  p.itemsInUse = 0;
}

}  // namespace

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
    SetFirst(p, nullptr);
    p.last = nullptr;
    p.chunkCount = 0;
    p.itemsInUse = 0;
  }
  Private& p = *mPrivate;
  if (itemSize < sizeof(void*)) itemSize = sizeof(void*);
  chunkBytes &= ~15u;
  p.chunkBytes = chunkBytes;
  p.itemSize = itemSize;
  p.itemsPerChunk = chunkBytes > kTrailerBytes ? (chunkBytes - kTrailerBytes) / itemSize : 0;
  p.itemBytes = p.itemsPerChunk * itemSize;
  p.divisibility = ~0ull / itemSize + 1;
  p.flags = flags;
  p.name[0] = '\0';
  if (name) {
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    p.name[sizeof(p.name) - 1] = '\0';
  }
  return p.itemsPerChunk != 0;
}

void* rawPool::alloc_new_chunk() {
  if (!mPrivate || !mPrivate->itemsPerChunk) return nullptr;
  Private& p = *mPrivate;
  char* block = static_cast<char*>(qot::mem::Alloc(p.chunkBytes, 0, nullptr));
  if (!block) return nullptr;
  TChunk* c = reinterpret_cast<TChunk*>(block + p.chunkBytes - kTrailerBytes);
  c->next = nullptr;
  c->used = 0;
  c->freeHead = 0;
  // Every item goes on the free list in address order.
  const u32 size = p.itemSize;
  const u32 lastOff = p.itemBytes - size;
  for (u32 off = 0; off < lastOff; off += size) StoreFree(block + off, off + size);
  StoreFree(block + lastOff, kNoFree);
  ++p.chunkCount;
  PushFront(p, c);
  return alloc();
}

void rawPool::move_first_to_back() {
  Private& p = *mPrivate;
  TChunk* c = p.first;
  if (c == p.last) return;
  SetFirst(p, c->next);
  c->next = nullptr;
  p.last->next = c;
  p.last = c;
}

void rawPool::release_first() {
  Private& p = *mPrivate;
  TChunk* c = p.first;
  Unlink(p, c, nullptr);
  qot::mem::Free(p.start(c), nullptr);
  --p.chunkCount;
}

void rawPool::free_other_chunk(void* item) {
  if (!mPrivate || !item || !mPrivate->first) return;
  Private& p = *mPrivate;
  char* at = static_cast<char*>(item);
  TChunk* prev = p.first;
  for (TChunk* c = prev->next; c; prev = c, c = c->next) {
    char* base = p.start(c);
    if (at < base || at >= reinterpret_cast<char*>(c)) continue;
    // Not an item boundary, the unused room before the trailer, or a chunk with nothing in use: not an
    // item of ours.
    if (!p.is_item_offset(static_cast<u64>(at - base)) || c->used == 0) return;
    // The chunk that holds it goes to the front; the inline free then finds it there.
    Unlink(p, c, prev);
    PushFront(p, c);
    free(item);
    return;
  }
}

bool rawPool::is_free(const TChunk* c, u32 off) const {
  const Private& p = *mPrivate;
  const char* base = p.start(const_cast<TChunk*>(c));
  // Bounded by the item count, so a damaged list cannot loop forever.
  u32 steps = 0;
  for (u32 at = c->freeHead; at != kNoFree && at < p.itemBytes && steps++ < p.itemsPerChunk; at = LoadLink(base + at))
    if (at == off) return true;
  return false;
}

void rawPool::reset() {
  if (mPrivate) FreeAllChunks(*mPrivate);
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
    // Bounded by the item count, so a damaged list cannot loop forever.
    u32 steps = 0;
    for (u32 off = c->freeHead; off != kNoFree && off < p.itemBytes && steps++ < p.itemsPerChunk; off = LoadLink(base + off)) {
      const u32 i = off / p.itemSize;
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
  FreeAllChunks(*mPrivate);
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
