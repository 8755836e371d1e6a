#include "CDougLeaAllocator.h"

#include <cstring>

#include "CRegionHeap.h"
#include "Platform.h"
#include "qot/debug/assert.h"

namespace qoz::qot::mem {
namespace {

// Array blocks start with 16 bytes: zeros, then the count in the word right in front of the data.
// The zeros stand where a block's chunk header would be, which is how GetSizes tells the two apart.
constexpr std::size_t kArrayHeader = 16;
constexpr u32 kDumpChunkLimit = 65536;

u8* Raw(void* block) { return static_cast<u8*>(block) - kArrayHeader; }
u32& CountWord(void* block) { return *reinterpret_cast<u32*>(static_cast<u8*>(block) - sizeof(u32)); }

u32 Clamp(std::size_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(value); }

class CDougLeaAllocatorFactory : public IAllocatorFactory {
 public:
  const char* GetName() override { return "douglea-alloc"; }
  IAllocator* Create(const char* params) override {
    const char* start;
    u32 length;
    u32 size = GetParamValue(params, "initial-size", start, length) ? ParseSize(start, length) : 0;
    if (size == 0) size = CDougLeaAllocator::kDefaultInitialSize;
    auto* allocator = new CDougLeaAllocator(size);
    if (allocator && !allocator->IsValid()) {
      delete allocator;
      return nullptr;
    }
    return allocator;
  }
};

struct TMapFill {
  TBlockMapEntry* entries;
  u32 count;
  u32 capacity;
};

bool CountUsed(void*, std::size_t, bool used, void* context) {
  if (used) ++*static_cast<u32*>(context);
  return true;
}

bool FillEntry(void* block, std::size_t usable, bool used, void* context) {
  auto* fill = static_cast<TMapFill*>(context);
  if (!used) return true;
  if (fill->count == fill->capacity) return false;
  const u32 size = Clamp(usable);
  fill->entries[fill->count++] = TBlockMapEntry{block, size, block, size, 0, nullptr, 1, 0, 0};
  return true;
}

bool Visit(void*, std::size_t, bool, void*) { return true; }

}  // namespace

CDougLeaAllocator::CDougLeaAllocator(u32 initialSize) : mHeap(CRegionHeap::Create(initialSize)), mStats{} {}

CDougLeaAllocator::~CDougLeaAllocator() { CRegionHeap::Destroy(mHeap); }

void* CDougLeaAllocator::Alloc(u32 size, const void*) { return mHeap->Malloc(size); }

void* CDougLeaAllocator::AllocAligned(u32 size, u32 alignment, const void*) {
  return mHeap->Memalign(alignment, size);
}

void* CDougLeaAllocator::AllocArray(u32 bytes, u32 count, const void*) {
  auto* raw = static_cast<u8*>(mHeap->Malloc(std::size_t{bytes} + kArrayHeader));
  if (!raw) return nullptr;
  std::memset(raw, 0, kArrayHeader);
  void* block = raw + kArrayHeader;
  CountWord(block) = count;
  return block;
}

void* CDougLeaAllocator::Realloc(void* block, u32 size, const void*) { return mHeap->Realloc(block, size); }

void CDougLeaAllocator::Free(void* block, const void*) { mHeap->Free(block); }
void CDougLeaAllocator::FreeAligned(void* block, const void*) { mHeap->Free(block); }

void CDougLeaAllocator::FreeArray(void* block, const void*) {
  if (block) mHeap->Free(Raw(block));
}

u32 CDougLeaAllocator::GetArrayCount(void* block) { return block ? CountWord(block) : 0; }

void CDougLeaAllocator::GetSizes(void* block, TBlockSizes& out) {
  out = TBlockSizes{};
  if (!block) return;
  // The memory API asks for array blocks too: their chunk starts 16 bytes further back.
  const void* chunk = CRegionHeap::IsChunkInUse(block) ? block : Raw(block);
  out.user = out.system = Clamp(CRegionHeap::UsableSize(chunk));
}

void CDougLeaAllocator::GetStatistics(TAllocatorStats& out) {
  const CRegionHeap::TSummary s = mHeap->GetSummary();
  mStats[0] = TStatPair{"total allocated space", Clamp(s.inUse)};
  mStats[1] = TStatPair{"total free space", Clamp(s.freeBytes)};
  mStats[2] = TStatPair{"maximum total allocated space", Clamp(s.maxInUse)};
  mStats[3] = TStatPair{"free chunks", Clamp(s.freeChunks)};
  mStats[4] = TStatPair{"footprint", Clamp(s.footprint)};
  mStats[5] = TStatPair{"max footprint", Clamp(s.maxFootprint)};
  out.pairs = mStats;
  out.count = 6;
}

TBlockMap* CDougLeaAllocator::GetBlockMap() {
  u32 used = 0;
  mHeap->Walk(&CountUsed, &used, 0xFFFFFFFFu);
  auto* entries = static_cast<TBlockMapEntry*>(plat::Malloc(used * sizeof(TBlockMapEntry) + sizeof(TBlockMap)));
  if (!entries) return nullptr;
  TMapFill fill{entries, 0, used};
  mHeap->Walk(&FillEntry, &fill, 0xFFFFFFFFu);
  auto* map = reinterpret_cast<TBlockMap*>(entries + used);
  map->entries = entries;
  map->header = map;
  map->lowest = 0;
  map->highest = 0;
  map->magic = 42;
  for (u32 i = 0; i < fill.count; ++i) {
    const uintptr_t low = reinterpret_cast<uintptr_t>(entries[i].raw);
    if (i == 0 || low < map->lowest) map->lowest = low;
    if (low + entries[i].bytes > map->highest) map->highest = low + entries[i].bytes;
  }
  return map;
}

void CDougLeaAllocator::FreeBlockMap(TBlockMap* map) {
  if (map) plat::Free(map->entries);
}

void CDougLeaAllocator::Check() {
  QOZ_ASSERT_MSG(mHeap->Validate(), "Private heap damaged");
}

void CDougLeaAllocator::Dump() { mHeap->Walk(&Visit, nullptr, kDumpChunkLimit); }

IAllocatorFactory& GetDougLeaAllocatorFactory() {
  static CDougLeaAllocatorFactory factory;
  return factory;
}

}  // namespace qoz::qot::mem
