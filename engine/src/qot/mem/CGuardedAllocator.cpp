#include "CGuardedAllocator.h"

#include <cstring>
#include <new>

#include "CallStacks.h"
#include "Platform.h"
#include "qot/debug/assert.h"

namespace qoz::qot::mem {

static_assert(sizeof(CGuardedAllocator::THeader) == CGuardedAllocator::kHeaderBytes);

namespace {

using THeader = CGuardedAllocator::THeader;

constexpr u32 kReportCapacity = 80;
constexpr u32 kBucketCount = 32;
constexpr u32 kMaxDumpFrames = 32;

// Trailer layout, after the user data rounded up to 4 bytes.
constexpr std::size_t kTrailerGuard = 0;
constexpr std::size_t kTrailerContext = 4;
constexpr std::size_t kTrailerFile = 8;
constexpr std::size_t kTrailerLine = 16;
constexpr std::size_t kTrailerStack = 20;

struct TBucketLabels {
  char text[kBucketCount][20];
};

constexpr TBucketLabels MakeBucketLabels() {
  TBucketLabels labels{};
  constexpr char prefix[] = "    log2(size) = ";
  for (u32 b = 0; b < kBucketCount; ++b) {
    u32 n = 0;
    for (; prefix[n]; ++n) labels.text[b][n] = prefix[n];
    labels.text[b][n++] = b < 10 ? ' ' : static_cast<char>('0' + b / 10);
    labels.text[b][n++] = static_cast<char>('0' + b % 10);
    labels.text[b][n] = '\0';
  }
  return labels;
}

constexpr TBucketLabels kBucketLabels = MakeBucketLabels();

std::size_t Round4(u32 size) { return (std::size_t{size} + 3) & ~std::size_t{3}; }

u32 Bucket(u32 size) {
  u32 b = 0;
  while (size > 1) {
    size >>= 1;
    ++b;
  }
  return b;
}

u8* UserOf(THeader* h) { return reinterpret_cast<u8*>(h) + CGuardedAllocator::kHeaderBytes; }
u8* TrailerOf(THeader* h) { return UserOf(h) + Round4(h->size); }

bool IsLiveType(u32 type) {
  return type == CGuardedAllocator::kTypePlain || type == CGuardedAllocator::kTypeAligned ||
         type == CGuardedAllocator::kTypeArray;
}

bool IsPowerOfTwo(u32 value) { return value && !(value & (value - 1)); }

// Room in front of an aligned block's user data: the header, padded so the data keeps the alignment.
std::size_t AlignedHeaderSpace(u32 alignment) {
  return (std::size_t{CGuardedAllocator::kHeaderBytes} + alignment - 1) / alignment * alignment;
}

std::size_t SystemBytes(const THeader* h) {
  const std::size_t front =
      h->type == CGuardedAllocator::kTypeAligned ? AlignedHeaderSpace(h->extra) : CGuardedAllocator::kHeaderBytes;
  return front + Round4(h->size) + CGuardedAllocator::kTrailerBytes;
}

void Fill(THeader* h, u32 pattern) {
  if (h->size < 1 || h->size > 0xFFFFFFFCu) return;
  u8* p = UserOf(h);
  const std::size_t n = Round4(h->size);
  for (std::size_t i = 0; i < n; i += 4) std::memcpy(p + i, &pattern, 4);
}

u32 CurrentStack() {
  void* frames[kMaxDumpFrames];
  const u32 count = CaptureStack(frames, kMaxDumpFrames);
  return InternStack(frames, count * sizeof(void*));
}

// A null site keeps what the trailer already says, except on a fresh trailer, which must not hold
// leftovers that a dump would read as a file name.
void WriteTrailer(THeader* h, u32 guard, const void* site, bool fresh) {
  u8* t = TrailerOf(h);
  std::memcpy(t + kTrailerGuard, &guard, 4);
  if (site) {
    const auto* s = static_cast<const TAllocSite*>(site);
    std::memcpy(t + kTrailerContext, &s->context, 4);
    std::memcpy(t + kTrailerFile, &s->file, sizeof(s->file));
    std::memcpy(t + kTrailerLine, &s->line, 4);
  } else if (fresh) {
    std::memset(t + kTrailerContext, 0, kTrailerStack - kTrailerContext);
  }
  const u32 stack = CurrentStack();
  std::memcpy(t + kTrailerStack, &stack, 4);
}

void SiftDown(THeader** items, u32 root, u32 count) {
  for (;;) {
    u32 child = root * 2 + 1;
    if (child >= count) return;
    if (child + 1 < count && items[child + 1] > items[child]) ++child;
    if (!(items[child] > items[root])) return;
    THeader* t = items[root];
    items[root] = items[child];
    items[child] = t;
    root = child;
  }
}

void HeapSort(THeader** items, u32 count) {
  for (u32 i = count / 2; i-- > 0;) SiftDown(items, i, count);
  for (u32 end = count; end-- > 1;) {
    THeader* t = items[0];
    items[0] = items[end];
    items[end] = t;
    SiftDown(items, 0, end);
  }
}

// The headers of the live blocks, by address. A block's own header cannot say whether the block is
// live: once freed, that memory belongs to the platform heap again and must not be read.
class TLiveSet {
 public:
  void Release() {
    plat::Free(mSlots);
    mSlots = nullptr;
    mCapacity = mCount = 0;
  }
  // Room for one more header; false when the table cannot grow.
  bool Reserve() {
    if ((mCount + 1) * 2 <= mCapacity) return true;
    const u32 capacity = mCapacity ? mCapacity * 2 : 256;
    if (capacity < mCapacity) return false;
    auto* slots = static_cast<const void**>(plat::Malloc(std::size_t{capacity} * sizeof(void*)));
    if (!slots) return false;
    std::memset(slots, 0, std::size_t{capacity} * sizeof(void*));
    const void** old = mSlots;
    const u32 oldCapacity = mCapacity;
    mSlots = slots;
    mCapacity = capacity;
    for (u32 i = 0; i < oldCapacity; ++i)
      if (old[i]) mSlots[Find(old[i])] = old[i];
    plat::Free(old);
    return true;
  }
  // The caller has reserved the room.
  void Insert(const void* header) {
    const u32 i = Find(header);
    if (mSlots[i]) return;
    mSlots[i] = header;
    ++mCount;
  }
  bool Contains(const void* header) const { return mCapacity && mSlots[Find(header)] == header; }
  // Linear probing with backward shift: no tombstones, so look-ups stay short.
  void Erase(const void* header) {
    if (!mCapacity) return;
    u32 hole = Find(header);
    if (mSlots[hole] != header) return;
    mSlots[hole] = nullptr;
    --mCount;
    const u32 mask = mCapacity - 1;
    for (u32 i = (hole + 1) & mask; mSlots[i]; i = (i + 1) & mask) {
      const u32 home = Home(mSlots[i]);
      // Moves back only entries whose home does not lie cyclically in (hole, i].
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        mSlots[hole] = mSlots[i];
        mSlots[i] = nullptr;
        hole = i;
      }
    }
  }

 private:
  u32 Home(const void* header) const {
    const u64 h = (reinterpret_cast<uintptr_t>(header) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<u32>(h >> 32) & (mCapacity - 1);
  }
  // The slot holding the header, or the empty slot where it would go.
  u32 Find(const void* header) const {
    const u32 mask = mCapacity - 1;
    u32 i = Home(header);
    while (mSlots[i] && mSlots[i] != header) i = (i + 1) & mask;
    return i;
  }

  const void** mSlots = nullptr;
  u32 mCapacity = 0;
  u32 mCount = 0;
};

class CGuardedAllocatorFactory : public IAllocatorFactory {
 public:
  const char* GetName() override { return "guarded-alloc"; }
  IAllocator* Create(const char* params) override {
    auto* allocator = new CGuardedAllocator(!HasParam(params, "no-fill-mem"));
    if (allocator && !allocator->IsValid()) {
      delete allocator;
      return nullptr;
    }
    return allocator;
  }
};

}  // namespace

struct CGuardedAllocator::TState {
  THeader head;
  THeader tail;
  u32 counters[kCounterCount];
  u32 liveCount;
  bool fill;
  TStatPair report[kReportCapacity];
  TLiveSet live;
};

CGuardedAllocator::CGuardedAllocator(bool fill) {
  mState = static_cast<TState*>(plat::Malloc(sizeof(TState)));
  if (!mState) return;
  std::memset(static_cast<void*>(mState), 0, sizeof(TState));
  mState->head.type = kTypeHead;
  mState->tail.type = kTypeTail;
  mState->head.next = &mState->tail;
  mState->tail.prev = &mState->head;
  mState->fill = fill;
}

// Blocks still live stay in the platform heap: their owners may still read them.
CGuardedAllocator::~CGuardedAllocator() {
  if (!mState) return;
  mState->live.Release();
  plat::Free(mState);
}

bool CGuardedAllocator::Holds(const void* block) const {
  return block && mState->live.Contains(HeaderOf(block));
}

CGuardedAllocator::THeader* CGuardedAllocator::HeaderOf(const void* block) {
  return reinterpret_cast<THeader*>(const_cast<u8*>(static_cast<const u8*>(block)) - kHeaderBytes);
}

CGuardedAllocator::THeader* CGuardedAllocator::NewBlock(u8* raw, u32 headerSpace, u32 size, u32 type, u32 extra,
                                                        const void* site) {
  auto* h = reinterpret_cast<THeader*>(raw + headerSpace - kHeaderBytes);
  h->raw = raw;
  h->tagSite = nullptr;
  h->tagSerial = 0;
  h->size = size;
  h->extra = extra;
  h->type = type;
  h->prev = mState->tail.prev;
  h->next = &mState->tail;
  h->prev->next = h;
  mState->tail.prev = h;
  ++mState->liveCount;
  mState->live.Insert(h);
  if (mState->fill) Fill(h, kNewFill);
  WriteTrailer(h, kGuard, site, true);
  ++mState->counters[Bucket(size)];
  return h;
}

void* CGuardedAllocator::Alloc(u32 size, const void* site) {
  if (!mState->live.Reserve()) return nullptr;
  auto* raw = static_cast<u8*>(plat::Malloc(kHeaderBytes + Round4(size) + kTrailerBytes));
  if (!raw) return nullptr;
  ++mState->counters[kAllocs];
  return UserOf(NewBlock(raw, kHeaderBytes, size, kTypePlain, 0, site));
}

void* CGuardedAllocator::AllocArray(u32 bytes, u32 count, const void* site) {
  if (!mState->live.Reserve()) return nullptr;
  auto* raw = static_cast<u8*>(plat::Malloc(kHeaderBytes + Round4(bytes) + kTrailerBytes));
  if (!raw) return nullptr;
  ++mState->counters[kArrayAllocs];
  return UserOf(NewBlock(raw, kHeaderBytes, bytes, kTypeArray, count, site));
}

void* CGuardedAllocator::AllocAligned(u32 size, u32 alignment, const void* site) {
  // The header holds pointers, so nothing below the platform heap's own alignment is kept.
  if (alignment < 16) alignment = 16;
  if (!IsPowerOfTwo(alignment) || !mState->live.Reserve()) return nullptr;
  const std::size_t front = AlignedHeaderSpace(alignment);
  auto* raw = static_cast<u8*>(plat::AlignedAlloc(front + Round4(size) + kTrailerBytes, alignment, 0));
  if (!raw) return nullptr;
  ++mState->counters[kAlignedAllocs];
  return UserOf(NewBlock(raw, static_cast<u32>(front), size, kTypeAligned, alignment, site));
}

void* CGuardedAllocator::Realloc(void* block, u32 size, const void* site) {
  TState& s = *mState;
  ++s.counters[kReallocs];
  if (!block) {
    ++s.counters[kReallocsFromNull];
    return Alloc(size, site);
  }
  QOZ_ASSERT_MSG(Holds(block), "Reallocating a block the guarded allocator does not hold");
  if (!Holds(block)) return nullptr;
  THeader* h = HeaderOf(block);
  if (size == 0) {
    ++s.counters[kReallocsToZero];
    Release(block, site);
    return nullptr;
  }
  if (h->type == kTypeAligned) {
    // The platform cannot resize an aligned allocation in place and keep its alignment: move it.
    const u32 alignment = h->extra;
    const std::size_t front = AlignedHeaderSpace(alignment);
    if (!s.live.Reserve()) return nullptr;
    auto* raw = static_cast<u8*>(plat::AlignedAlloc(front + Round4(size) + kTrailerBytes, alignment, 0));
    if (!raw) return nullptr;
    const u32 keep = h->size < size ? h->size : size;
    const bool fill = s.fill;
    s.fill = false;
    THeader* moved = NewBlock(raw, static_cast<u32>(front), size, kTypeAligned, alignment, site);
    s.fill = fill;
    std::memcpy(UserOf(moved), block, keep);
    moved->extra = alignment;
    Release(block, site);
    ++s.counters[kReallocsMoved];
    return UserOf(moved);
  }

  THeader* prev = h->prev;
  THeader* next = h->next;
  void* oldRaw = h->raw;
  const u32 oldExtra = h->extra;
  const u32 oldType = h->type;
  prev->next = next;
  next->prev = prev;
  h->next = h->prev = nullptr;
  h->extra = 0;
  h->type = kTypeFreed;
  s.live.Erase(h);

  auto* raw = static_cast<u8*>(plat::Realloc(oldRaw, kHeaderBytes + Round4(size) + kTrailerBytes));
  if (!raw) {
    s.live.Insert(h);
    // The caller keeps the old block, so it goes back where it was, as it was.
    h->extra = oldExtra;
    h->type = oldType;
    h->prev = prev;
    h->next = next;
    prev->next = h;
    next->prev = h;
    return nullptr;
  }
  const bool moved = raw != oldRaw;
  h = reinterpret_cast<THeader*>(raw);
  h->raw = raw;
  h->size = size;
  h->extra = oldExtra + (moved ? 1 : 0);
  h->type = kTypePlain;
  h->prev = s.tail.prev;
  h->next = &s.tail;
  h->prev->next = h;
  s.tail.prev = h;
  s.live.Insert(h);
  WriteTrailer(h, kGuard, site, true);
  if (moved) ++s.counters[kReallocsMoved];
  ++s.counters[Bucket(size)];
  return UserOf(h);
}

void CGuardedAllocator::Release(void* block, const void* site) {
  if (!block) return;
  // Decided from the live set before anything reads the header: a block freed already is not ours
  // to read.
  QOZ_ASSERT_MSG(Holds(block), "Freeing a block the guarded allocator does not hold");
  if (!Holds(block)) return;
  THeader* h = HeaderOf(block);
  mState->live.Erase(h);
  h->prev->next = h->next;
  h->next->prev = h->prev;
  h->next = h->prev = nullptr;
  --mState->liveCount;
  if (mState->fill) Fill(h, kFreedFill);
  // The block's own type decides how it goes back, whichever door the caller used.
  const bool aligned = h->type == kTypeAligned;
  void* raw = h->raw;
  h->raw = nullptr;
  h->extra = 0;
  h->type = kTypeFreed;
  WriteTrailer(h, kTypeFreed, site, false);
  if (aligned)
    plat::AlignedFree(raw);
  else
    plat::Free(raw);
}

void CGuardedAllocator::Free(void* block, const void* site) { Release(block, site); }
void CGuardedAllocator::FreeAligned(void* block, const void* site) { Release(block, site); }
void CGuardedAllocator::FreeArray(void* block, const void* site) { Release(block, site); }

u32 CGuardedAllocator::GetArrayCount(void* block) { return Holds(block) ? HeaderOf(block)->extra : 0; }

void CGuardedAllocator::Tag(void* block, const void* site, u32 serial) {
  if (!Holds(block)) return;
  THeader* h = HeaderOf(block);
  h->tagSite = static_cast<const char*>(site);
  h->tagSerial = serial;
}

void CGuardedAllocator::GetSizes(void* block, TBlockSizes& out) {
  if (!Holds(block)) {
    out = TBlockSizes{};
    return;
  }
  THeader* h = HeaderOf(block);
  out.user = h->size;
  out.system = static_cast<u32>(SystemBytes(h));
  out.site = h->tagSite;
  out.serial = h->tagSerial;
}

void CGuardedAllocator::GetStatistics(TAllocatorStats& out) {
  TState& s = *mState;
  u32 n = 0;
  auto push = [&](const char* label, u32 value) {
    if (n < kReportCapacity) s.report[n++] = TStatPair{label, value};
  };
  u32 live = 0;
  u64 user = 0;
  u64 system = 0;
  u32 liveBuckets[kBucketCount] = {};
  for (THeader* h = s.head.next; h != &s.tail; h = h->next) {
    ++live;
    user += h->size;
    system += SystemBytes(h);
    ++liveBuckets[Bucket(h->size)];
  }
  push("Live blocks", live);
  push("  - user size", static_cast<u32>(user));
  push("  - system size", static_cast<u32>(system));
  push("  - overhead (0/000)", system ? static_cast<u32>((system - user) * 1000 / system) : 0);
  for (u32 b = 0; b < kBucketCount; ++b)
    if (liveBuckets[b]) push(kBucketLabels.text[b], liveBuckets[b]);
  const u32* c = s.counters;
  push("Allocation call history", c[kAllocs] + c[kArrayAllocs] + c[kAlignedAllocs] + c[kReallocsFromNull]);
  push("  - alloc", c[kAllocs]);
  push("  - aligned alloc", c[kAlignedAllocs]);
  push("  - array alloc", c[kArrayAllocs]);
  push("  - realloc", c[kReallocs]);
  push("    - as alloc", c[kReallocsFromNull]);
  push("    - as free", c[kReallocsToZero]);
  push("    - moved", c[kReallocsMoved]);
  push("    - fitted", c[kReallocs] - c[kReallocsFromNull] - c[kReallocsToZero] - c[kReallocsMoved]);
  for (u32 b = 0; b < kBucketCount; ++b)
    if (c[b]) push(kBucketLabels.text[b], c[b]);
  out.pairs = s.report;
  out.count = n;
}

TBlockMap* CGuardedAllocator::GetBlockMap() {
  const u32 count = mState->liveCount;
  auto* entries = static_cast<TBlockMapEntry*>(plat::Malloc(count * sizeof(TBlockMapEntry) + sizeof(TBlockMap)));
  if (!entries) return nullptr;
  auto* map = reinterpret_cast<TBlockMap*>(entries + count);
  map->entries = entries;
  map->header = map;
  map->lowest = 0;
  map->highest = 0;
  map->magic = 42;
  u32 i = 0;
  for (THeader* h = mState->head.next; h != &mState->tail && i < count; h = h->next, ++i) {
    TBlockMapEntry& e = entries[i];
    e.user = UserOf(h);
    e.userSize = h->size;
    e.raw = h->raw;
    e.bytes = static_cast<u32>(SystemBytes(h));
    e.serial = h->tagSerial;
    e.site = h->tagSite;
    e.kind = h->type == kTypePlain ? 1 : h->type == kTypeAligned ? 2 : h->type == kTypeArray ? 3 : 4;
    e.extra = h->extra;
    std::memcpy(&e.stack, TrailerOf(h) + kTrailerStack, 4);
    const uintptr_t low = reinterpret_cast<uintptr_t>(h->raw);
    if (i == 0 || low < map->lowest) map->lowest = low;
    if (low + e.bytes > map->highest) map->highest = low + e.bytes;
  }
  return map;
}

void CGuardedAllocator::FreeBlockMap(TBlockMap* map) {
  if (map) plat::Free(map->entries);
}

u32 CGuardedAllocator::GetLiveBlockCount() { return mState->liveCount; }

bool CGuardedAllocator::IsIntact(const void* block) {
  THeader* h = HeaderOf(block);
  if (!IsLiveType(h->type) || !h->prev || !h->next || h->prev->next != h || h->next->prev != h) return false;
  u32 guard;
  std::memcpy(&guard, TrailerOf(h) + kTrailerGuard, 4);
  return guard == kGuard;
}

void CGuardedAllocator::Check() {
  u32 walked = 0;
  bool intact = true;
  for (THeader* h = mState->head.next; h && h != &mState->tail && walked <= mState->liveCount; h = h->next) {
    ++walked;
    intact = intact && IsIntact(UserOf(h));
  }
  QOZ_ASSERT_MSG(intact && walked == mState->liveCount, "Guarded heap damaged: %u of %u blocks walked", walked,
                 mState->liveCount);
}

void CGuardedAllocator::Dump() {
  const u32 count = mState->liveCount;
  if (!count) return;
  auto* items = static_cast<THeader**>(plat::Malloc(count * sizeof(THeader*)));
  if (!items) return;
  u32 n = 0;
  for (THeader* h = mState->head.next; h != &mState->tail && n < count; h = h->next) items[n++] = h;
  HeapSort(items, n);

  char description[256];
  char where[256];
  char line[256];
  void* frames[kMaxDumpFrames];
  for (u32 i = 0; i < n; ++i) {
    THeader* h = items[i];
    switch (h->type) {
      case kTypePlain:
        sal::SPrintf(description, static_cast<s32>(sizeof(description)), "alloc/realloc (%d reallocs)",
                     static_cast<int>(h->extra));
        break;
      case kTypeAligned:
        sal::SPrintf(description, static_cast<s32>(sizeof(description)), "aligned alloc (%d alignment)",
                     static_cast<int>(h->extra));
        break;
      case kTypeArray:
        sal::SPrintf(description, static_cast<s32>(sizeof(description)), "array alloc (%d elements)",
                     static_cast<int>(h->extra));
        break;
      default:
        sal::SPrintf(description, static_cast<s32>(sizeof(description)), "bad type!!!");
        break;
    }
    const u8* t = TrailerOf(h);
    const char* file;
    u32 lineNumber;
    std::memcpy(&file, t + kTrailerFile, sizeof(file));
    std::memcpy(&lineNumber, t + kTrailerLine, 4);
    if (file)
      sal::SPrintf(where, static_cast<s32>(sizeof(where)), "%s (%u)", file, lineNumber);
    else
      sal::SPrintf(where, static_cast<s32>(sizeof(where)), "no filename info");
    sal::SPrintf(line, static_cast<s32>(sizeof(line)), "[%p] %u bytes, %s, %s", static_cast<void*>(UserOf(h)), h->size,
                 description, where);
    ReportLine(line);
    u32 stack;
    std::memcpy(&stack, t + kTrailerStack, 4);
    PrintStack(frames, ResolveStack(stack, frames, sizeof(frames), 0));
  }
  plat::Free(items);
}

u32 CGuardedAllocator::GetCounter(u32 index) const { return index < kCounterCount ? mState->counters[index] : 0; }
bool CGuardedAllocator::FillsMemory() const { return mState->fill; }

IAllocatorFactory& GetGuardedAllocatorFactory() {
  static CGuardedAllocatorFactory factory;
  return factory;
}

}  // namespace qoz::qot::mem
