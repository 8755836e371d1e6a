#include "CRegionHeap.h"

#include <cstring>
#include <new>

#include "Platform.h"

namespace qoz::qot::mem {

// A chunk starts with the size of the chunk before it (meaningful only while that one is free)
// and its own size with flags. A chunk in use lends the next chunk's first word to its data, so it
// costs 8 bytes; a free chunk keeps its list links where the data was and its size again at its end.
struct CRegionHeap::TChunk {
  std::size_t prevSize;
  std::size_t head;
  TChunk* next;
  TChunk* prev;
};

// The record at the start of every region; its chunks follow, and a zero-sized fence in use ends it.
struct CRegionHeap::TRegion {
  TRegion* next;
  std::size_t bytes;
  std::size_t reserved[2];
};

namespace {

using std::size_t;

constexpr size_t kInUse = 1;
constexpr size_t kPrevInUse = 2;
constexpr size_t kFlags = 15;
constexpr size_t kMinChunk = 32;
constexpr size_t kChunkOverhead = 8;
constexpr size_t kRegionHeader = 32;
constexpr size_t kFenceBytes = 16;
constexpr size_t kGrowthStep = 64 * 1024;
constexpr size_t kMaxRequest = size_t{1} << 40;
constexpr u32 kSmallBins = 64;
constexpr u32 kLargeScan = 32;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

size_t ChunkSizeFor(size_t request) {
  const size_t n = (request + kChunkOverhead + 15) & ~size_t{15};
  return n < kMinChunk ? kMinChunk : n;
}

// Small chunks have a list per exact size; larger ones four lists per power of two.
u32 BinIndex(size_t size) {
  if (size < kSmallBins * 16) return static_cast<u32>(size >> 4);
  const u32 log = 63 - static_cast<u32>(__builtin_clzll(size));
  const u32 index = kSmallBins + (log - 10) * 4 + static_cast<u32>((size >> (log - 2)) & 3);
  return index < 256 ? index : 255;
}

}  // namespace

namespace {

template <class T>
T* At(const void* address) {
  return reinterpret_cast<T*>(const_cast<void*>(address));
}

size_t SizeOf(const void* chunk) { return reinterpret_cast<const size_t*>(chunk)[1] & ~kFlags; }

unsigned char* Bytes(const void* p) { return const_cast<unsigned char*>(static_cast<const unsigned char*>(p)); }

}  // namespace

CRegionHeap* CRegionHeap::Create(size_t capacity) {
  const size_t self = RoundUp(sizeof(CRegionHeap), 16);
  const size_t minimum = self + kRegionHeader + kFenceBytes + kMinChunk;
  if (capacity < minimum) capacity = minimum;
  capacity = RoundUp(capacity, 16);
  auto* base = static_cast<unsigned char*>(plat::Malloc(capacity));
  if (!base) return nullptr;
  auto* heap = ::new (base) CRegionHeap;
  heap->mTop = heap->AddRegion(base + self, capacity - self);
  heap->mTopSize = SizeOf(heap->mTop);
  heap->mFootprint = heap->mMaxFootprint = capacity;
  heap->mOverhead = self + kRegionHeader + kFenceBytes;
  return heap;
}

void CRegionHeap::Destroy(CRegionHeap* heap) {
  if (!heap) return;
  TRegion* first = heap->FirstRegion();
  for (TRegion* r = heap->mRegions; r;) {
    TRegion* next = r->next;
    if (r != first) plat::Free(r);
    r = next;
  }
  heap->~CRegionHeap();
  plat::Free(heap);
}

CRegionHeap::TRegion* CRegionHeap::FirstRegion() const {
  return reinterpret_cast<TRegion*>(Bytes(this) + RoundUp(sizeof(CRegionHeap), 16));
}

CRegionHeap::TChunk* CRegionHeap::AddRegion(unsigned char* base, size_t bytes) {
  auto* region = reinterpret_cast<TRegion*>(base);
  region->next = mRegions;
  region->bytes = bytes;
  mRegions = region;
  const size_t area = bytes - kRegionHeader - kFenceBytes;
  TChunk* first = At<TChunk>(base + kRegionHeader);
  first->head = area | kPrevInUse;
  TChunk* fence = At<TChunk>(base + bytes - kFenceBytes);
  fence->prevSize = area;
  fence->head = kInUse;
  return first;
}

void CRegionHeap::InsertBin(TChunk* chunk, size_t size) {
  const u32 index = BinIndex(size);
  chunk->prev = nullptr;
  chunk->next = mBins[index];
  if (chunk->next) chunk->next->prev = chunk;
  mBins[index] = chunk;
  mBinMap[index >> 6] |= u64{1} << (index & 63);
  ++mBinnedChunks;
}

void CRegionHeap::UnlinkBin(TChunk* chunk) {
  const u32 index = BinIndex(SizeOf(chunk));
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    mBins[index] = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  if (!mBins[index]) mBinMap[index >> 6] &= ~(u64{1} << (index & 63));
  --mBinnedChunks;
}

CRegionHeap::TChunk* CRegionHeap::TakeFit(size_t size) {
  const u32 index = BinIndex(size);
  if (index < kSmallBins) {
    if (TChunk* c = mBins[index]) {
      UnlinkBin(c);
      return c;
    }
  } else {
    // A large list mixes sizes: take the best of its first few entries.
    TChunk* best = nullptr;
    u32 scanned = 0;
    for (TChunk* c = mBins[index]; c && scanned < kLargeScan; c = c->next, ++scanned) {
      const size_t s = SizeOf(c);
      if (s >= size && (!best || s < SizeOf(best))) {
        best = c;
        if (s == size) break;
      }
    }
    if (best) {
      UnlinkBin(best);
      return best;
    }
  }
  // Every chunk in a later list is big enough.
  for (u32 word = (index + 1) >> 6; word < kBinCount / 64; ++word) {
    u64 bits = mBinMap[word];
    if (word == (index + 1) >> 6) bits &= ~u64{0} << ((index + 1) & 63);
    if (bits) {
      TChunk* c = mBins[word * 64 + static_cast<u32>(__builtin_ctzll(bits))];
      UnlinkBin(c);
      return c;
    }
  }
  return nullptr;
}

// Marks a free chunk (out of any list) as in use, returning what is left over to the lists.
void CRegionHeap::SplitUsed(TChunk* chunk, size_t size) {
  const size_t have = SizeOf(chunk);
  const size_t rest = have - size;
  if (rest >= kMinChunk) {
    chunk->head = size | kInUse | kPrevInUse;
    TChunk* r = At<TChunk>(Bytes(chunk) + size);
    r->head = rest | kPrevInUse;
    At<TChunk>(Bytes(r) + rest)->prevSize = rest;
    InsertBin(r, rest);
  } else {
    chunk->head |= kInUse;
    At<TChunk>(Bytes(chunk) + have)->head |= kPrevInUse;
  }
}

CRegionHeap::TChunk* CRegionHeap::CarveTop(size_t size) {
  TChunk* c = mTop;
  const size_t rest = mTopSize - size;
  if (rest >= kMinChunk) {
    c->head = size | kInUse | kPrevInUse;
    TChunk* t = At<TChunk>(Bytes(c) + size);
    t->head = rest | kPrevInUse;
    At<TChunk>(Bytes(t) + rest)->prevSize = rest;
    mTop = t;
    mTopSize = rest;
  } else {
    c->head = mTopSize | kInUse | kPrevInUse;
    At<TChunk>(Bytes(c) + mTopSize)->head |= kPrevInUse;
    mTop = nullptr;
    mTopSize = 0;
  }
  return c;
}

CRegionHeap::TChunk* CRegionHeap::Grow(size_t size) {
  const size_t need = size + kRegionHeader + kFenceBytes;
  size_t bytes = need;
  if (bytes < mFootprint / 4) bytes = mFootprint / 4;
  bytes = RoundUp(bytes < kGrowthStep ? kGrowthStep : bytes, kGrowthStep);
  auto* base = static_cast<unsigned char*>(plat::Malloc(bytes));
  if (!base) {
    bytes = RoundUp(need, 16);
    base = static_cast<unsigned char*>(plat::Malloc(bytes));
    if (!base) return nullptr;
  }
  TChunk* first = AddRegion(base, bytes);
  mFootprint += bytes;
  if (mFootprint > mMaxFootprint) mMaxFootprint = mFootprint;
  mOverhead += kRegionHeader + kFenceBytes;
  const size_t area = SizeOf(first);
  // The region with the most room left becomes the top; the other one goes to the lists.
  if (area - size > mTopSize) {
    if (mTop) RetireTop();
    mTop = first;
    mTopSize = area;
    return CarveTop(size);
  }
  SplitUsed(first, size);
  return first;
}

// The top gives way to a roomier region: it joins the lists, or goes back whole when its region is empty.
void CRegionHeap::RetireTop() {
  TChunk* top = mTop;
  const size_t size = mTopSize;
  mTop = nullptr;
  mTopSize = 0;
  if (SizeOf(Bytes(top) + size) == 0 && ReleaseRegionOf(top)) return;
  InsertBin(top, size);
}

void CRegionHeap::NoteInUse(size_t grown) {
  mInUse += grown;
  if (mInUse > mMaxInUse) mMaxInUse = mInUse;
}

void* CRegionHeap::Malloc(size_t bytes) {
  if (bytes > kMaxRequest) return nullptr;
  const size_t size = ChunkSizeFor(bytes);
  TChunk* c = TakeFit(size);
  if (c)
    SplitUsed(c, size);
  else if (mTop && mTopSize >= size)
    c = CarveTop(size);
  else if (!(c = Grow(size)))
    return nullptr;
  NoteInUse(SizeOf(c));
  return Bytes(c) + 16;
}

// `chunk` is marked in use and not counted in mInUse any more.
void CRegionHeap::FreeChunk(TChunk* chunk, size_t size) {
  if (!(chunk->head & kPrevInUse)) {
    const size_t before = chunk->prevSize;
    chunk = At<TChunk>(Bytes(chunk) - before);
    UnlinkBin(chunk);
    size += before;
  }
  TChunk* next = At<TChunk>(Bytes(chunk) + size);
  if (next == mTop) {
    size += mTopSize;
    chunk->head = size | kPrevInUse;
    At<TChunk>(Bytes(chunk) + size)->prevSize = size;
    mTop = chunk;
    mTopSize = size;
    return;
  }
  if (!(next->head & kInUse)) {
    UnlinkBin(next);
    size += SizeOf(next);
  }
  chunk->head = size | kPrevInUse;
  next = At<TChunk>(Bytes(chunk) + size);
  next->prevSize = size;
  next->head &= ~kPrevInUse;
  if (SizeOf(next) == 0 && ReleaseRegionOf(chunk)) return;
  InsertBin(chunk, size);
}

// Given a free chunk that reaches its region's fence: when it also starts the region, and the
// region is not the first, the region is empty and goes back to the platform heap.
bool CRegionHeap::ReleaseRegionOf(TChunk* chunk) {
  auto* region = reinterpret_cast<TRegion*>(Bytes(chunk) - kRegionHeader);
  if (region == FirstRegion()) return false;
  for (TRegion** link = &mRegions; *link; link = &(*link)->next) {
    if (*link != region) continue;
    *link = region->next;
    mFootprint -= region->bytes;
    mOverhead -= kRegionHeader + kFenceBytes;
    plat::Free(region);
    return true;
  }
  return false;
}

void CRegionHeap::Free(void* block) {
  if (!block) return;
  TChunk* c = At<TChunk>(Bytes(block) - 16);
  const size_t size = SizeOf(c);
  mInUse -= size;
  FreeChunk(c, size);
}

void CRegionHeap::ShrinkInPlace(TChunk* chunk, size_t size) {
  const size_t have = SizeOf(chunk);
  const size_t rest = have - size;
  if (rest < kMinChunk) return;
  chunk->head = size | kInUse | (chunk->head & kPrevInUse);
  TChunk* r = At<TChunk>(Bytes(chunk) + size);
  r->head = rest | kInUse | kPrevInUse;
  mInUse -= rest;
  FreeChunk(r, rest);
}

void* CRegionHeap::Realloc(void* block, size_t bytes) {
  if (!block) return Malloc(bytes);
  if (bytes == 0) {
    Free(block);
    return nullptr;
  }
  if (bytes > kMaxRequest) return nullptr;
  const size_t size = ChunkSizeFor(bytes);
  TChunk* c = At<TChunk>(Bytes(block) - 16);
  const size_t have = SizeOf(c);
  if (have >= size) {
    ShrinkInPlace(c, size);
    return block;
  }
  TChunk* next = At<TChunk>(Bytes(c) + have);
  if (next == mTop && have + mTopSize >= size) {
    const size_t total = have + mTopSize;
    const size_t rest = total - size;
    const size_t flags = c->head & kPrevInUse;
    if (rest >= kMinChunk) {
      c->head = size | kInUse | flags;
      TChunk* t = At<TChunk>(Bytes(c) + size);
      t->head = rest | kPrevInUse;
      At<TChunk>(Bytes(t) + rest)->prevSize = rest;
      mTop = t;
      mTopSize = rest;
    } else {
      c->head = total | kInUse | flags;
      At<TChunk>(Bytes(c) + total)->head |= kPrevInUse;
      mTop = nullptr;
      mTopSize = 0;
    }
    NoteInUse(SizeOf(c) - have);
    return block;
  }
  if (next != mTop && !(next->head & kInUse) && have + SizeOf(next) >= size) {
    UnlinkBin(next);
    const size_t total = have + SizeOf(next);
    c->head = total | kInUse | (c->head & kPrevInUse);
    At<TChunk>(Bytes(c) + total)->head |= kPrevInUse;
    NoteInUse(total - have);
    ShrinkInPlace(c, size);
    return block;
  }
  void* moved = Malloc(bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, block, have - kChunkOverhead);
  Free(block);
  return moved;
}

void* CRegionHeap::Memalign(size_t alignment, size_t bytes) {
  if (alignment <= 16) return Malloc(bytes);
  size_t a = 32;
  while (a < alignment) a <<= 1;
  if (bytes > kMaxRequest || a > kMaxRequest) return nullptr;
  const size_t size = ChunkSizeFor(bytes);
  auto* raw = static_cast<unsigned char*>(Malloc(size + a + kMinChunk));
  if (!raw) return nullptr;
  TChunk* c = At<TChunk>(raw - 16);
  const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  if (at % a) {
    // Give the part in front back to the heap; it has to be big enough to be a chunk itself.
    uintptr_t aligned = RoundUp(at, a);
    if (aligned - at < kMinChunk) aligned += a;
    TChunk* ac = At<TChunk>(reinterpret_cast<unsigned char*>(aligned) - 16);
    const size_t lead = static_cast<size_t>(Bytes(ac) - Bytes(c));
    const size_t total = SizeOf(c);
    ac->head = (total - lead) | kInUse | kPrevInUse;
    c->head = lead | kInUse | (c->head & kPrevInUse);
    mInUse -= lead;
    FreeChunk(c, lead);
    c = ac;
  }
  ShrinkInPlace(c, size);
  return Bytes(c) + 16;
}

size_t CRegionHeap::UsableSize(const void* block) {
  return block ? SizeOf(Bytes(block) - 16) - kChunkOverhead : 0;
}

bool CRegionHeap::IsChunkInUse(const void* block) {
  size_t head;
  std::memcpy(&head, Bytes(block) - 8, sizeof(head));
  return (head & kInUse) != 0;
}

CRegionHeap::TSummary CRegionHeap::GetSummary() const {
  TSummary s;
  s.inUse = mInUse;
  s.freeBytes = mFootprint - mOverhead - mInUse;
  s.maxInUse = mMaxInUse;
  s.freeChunks = mBinnedChunks + (mTop ? 1 : 0);
  s.footprint = mFootprint;
  s.maxFootprint = mMaxFootprint;
  return s;
}

u32 CRegionHeap::Walk(TChunkVisitor visit, void* context, u32 maxChunks) const {
  u32 visited = 0;
  for (const TRegion* r = mRegions; r && visited < maxChunks; r = r->next) {
    for (TChunk* c = At<TChunk>(Bytes(r) + kRegionHeader); visited < maxChunks;) {
      const size_t size = SizeOf(c);
      if (size == 0) break;
      ++visited;
      if (!visit(Bytes(c) + 16, size - kChunkOverhead, (c->head & kInUse) != 0, context)) return visited;
      c = At<TChunk>(Bytes(c) + size);
    }
  }
  return visited;
}

bool CRegionHeap::Validate() const {
  size_t used = 0;
  size_t freeChunks = 0;
  size_t footprint = RoundUp(sizeof(CRegionHeap), 16);
  bool topSeen = false;
  for (const TRegion* r = mRegions; r; r = r->next) {
    footprint += r->bytes;
    const unsigned char* fence = Bytes(r) + r->bytes - kFenceBytes;
    bool prevInUse = true;
    TChunk* c = At<TChunk>(Bytes(r) + kRegionHeader);
    for (;;) {
      if (Bytes(c) > fence) return false;
      const size_t size = SizeOf(c);
      if (((c->head & kPrevInUse) != 0) != prevInUse) return false;
      if (size == 0) {
        if (Bytes(c) != fence || !(c->head & kInUse)) return false;
        break;
      }
      if (size % 16 || size < kMinChunk) return false;
      const bool inUse = (c->head & kInUse) != 0;
      TChunk* next = At<TChunk>(Bytes(c) + size);
      if (inUse) {
        used += size;
      } else {
        if (!prevInUse || next->prevSize != size) return false;
        if (c == mTop) {
          if (size != mTopSize || SizeOf(next) != 0) return false;
          topSeen = true;
        } else {
          ++freeChunks;
        }
      }
      prevInUse = inUse;
      c = next;
    }
  }
  if (used != mInUse || freeChunks != mBinnedChunks || topSeen != (mTop != nullptr)) return false;
  if (footprint != mFootprint) return false;
  size_t binned = 0;
  for (u32 i = 0; i < kBinCount; ++i) {
    const bool marked = (mBinMap[i >> 6] >> (i & 63)) & 1;
    if (marked != (mBins[i] != nullptr)) return false;
    const TChunk* prev = nullptr;
    for (const TChunk* c = mBins[i]; c; prev = c, c = c->next) {
      if (c->prev != prev || (c->head & kInUse) || BinIndex(SizeOf(c)) != i) return false;
      if (++binned > mBinnedChunks) return false;
    }
  }
  return binned == mBinnedChunks;
}

}  // namespace qoz::qot::mem
