#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "qot/mem/CDougLeaAllocator.h"
#include "qot/mem/CRegionHeap.h"
#include "qot/mem/memory.h"

namespace {
using namespace qoz;
using namespace qoz::qot::mem;

struct TLive {
  u8* block;
  size_t size;
  u8 seed;
};

void Stamp(const TLive& b) {
  for (size_t i = 0; i < b.size; ++i) b.block[i] = static_cast<u8>(b.seed + i * 7);
}

bool Intact(const TLive& b, size_t upTo) {
  for (size_t i = 0; i < upTo; ++i)
    if (b.block[i] != static_cast<u8>(b.seed + i * 7)) return false;
  return true;
}

// Random traffic against a small first region, so the heap grows, splits, merges and gives regions
// back; every block's bytes are checked before it goes.
TEST(RegionHeap, RandomTrafficKeepsBlocksAndBookkeeping) {
  CRegionHeap* heap = CRegionHeap::Create(16 * 1024);
  ASSERT_NE(heap, nullptr);
  const size_t initial = heap->GetSummary().footprint;
  std::mt19937 rng(1234);
  std::vector<TLive> live;
  auto size = [&]() -> size_t {
    const u32 pick = rng() % 100;
    if (pick < 70) return 1 + rng() % 256;
    if (pick < 95) return 1 + rng() % 8192;
    return 50000 + rng() % 400000;
  };
  for (int step = 0; step < 6000; ++step) {
    const u32 op = rng() % 10;
    if (op < 4 || live.empty()) {
      TLive b{nullptr, size(), static_cast<u8>(rng())};
      if (op == 0) {
        const size_t alignment = size_t{1} << (rng() % 12);
        b.block = static_cast<u8*>(heap->Memalign(alignment, b.size));
        ASSERT_NE(b.block, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b.block) % (alignment < 16 ? 16 : alignment), 0u);
      } else {
        b.block = static_cast<u8*>(heap->Malloc(b.size));
        ASSERT_NE(b.block, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b.block) % 16, 0u);
      }
      ASSERT_GE(CRegionHeap::UsableSize(b.block), b.size);
      Stamp(b);
      live.push_back(b);
    } else if (op < 7) {
      const size_t i = rng() % live.size();
      TLive& b = live[i];
      const size_t grown = size();
      auto* moved = static_cast<u8*>(heap->Realloc(b.block, grown));
      ASSERT_NE(moved, nullptr);
      b.block = moved;
      ASSERT_TRUE(Intact(b, b.size < grown ? b.size : grown)) << step;
      b.size = grown;
      Stamp(b);
    } else {
      const size_t i = rng() % live.size();
      ASSERT_TRUE(Intact(live[i], live[i].size)) << step;
      heap->Free(live[i].block);
      live[i] = live.back();
      live.pop_back();
    }
    if (step % 97 == 0) {
      ASSERT_TRUE(heap->Validate()) << step;
    }
  }
  ASSERT_TRUE(heap->Validate());
  const CRegionHeap::TSummary busy = heap->GetSummary();
  EXPECT_GT(busy.maxFootprint, initial);
  EXPECT_GE(busy.maxInUse, busy.inUse);
  for (const TLive& b : live) {
    ASSERT_TRUE(Intact(b, b.size));
    heap->Free(b.block);
  }
  ASSERT_TRUE(heap->Validate());
  const CRegionHeap::TSummary idle = heap->GetSummary();
  EXPECT_EQ(idle.inUse, 0u);
  EXPECT_LE(idle.freeChunks, 2u);
  // Only the first region and at most the region holding the top remain.
  EXPECT_LT(idle.footprint, busy.maxFootprint);
  EXPECT_LT(idle.freeBytes, idle.footprint);
  CRegionHeap::Destroy(heap);
}

TEST(RegionHeap, ReallocGrowsInPlaceAndShrinks) {
  CRegionHeap* heap = CRegionHeap::Create(64 * 1024);
  void* a = heap->Malloc(100);
  void* b = heap->Realloc(a, 1000);  // a borders the top: grows where it is
  EXPECT_EQ(a, b);
  void* c = heap->Malloc(100);
  void* d = heap->Realloc(b, 50);
  EXPECT_EQ(d, b);
  EXPECT_TRUE(heap->Validate());
  EXPECT_EQ(heap->Realloc(d, 0), nullptr);
  void* empty = heap->Realloc(nullptr, 0);
  EXPECT_NE(empty, nullptr);
  heap->Free(empty);
  EXPECT_TRUE(heap->Validate());
  heap->Free(c);
  heap->Free(nullptr);
  CRegionHeap::Destroy(heap);
}

TEST(DougLeaAllocator, StatisticsSizesAndBlockMap) {
  CDougLeaAllocator a(8192);
  ASSERT_TRUE(a.IsValid());
  TAllocatorStats stats{};
  a.GetStatistics(stats);
  ASSERT_EQ(stats.count, 6u);
  const char* labels[] = {"total allocated space", "total free space", "maximum total allocated space",
                          "free chunks", "footprint", "max footprint"};
  for (u32 i = 0; i < 6; ++i) EXPECT_STREQ(stats.pairs[i].label, labels[i]);
  EXPECT_EQ(stats.pairs[4].value, 8192u);
  EXPECT_EQ(stats.pairs[0].value, 0u);
  EXPECT_EQ(stats.pairs[3].value, 1u);

  void* p = a.Alloc(100, nullptr);
  void* arr = a.AllocArray(200, 25, nullptr);
  void* al = a.AllocAligned(64, 256, nullptr);
  void* big = a.Alloc(20000, nullptr);  // more than the first region holds
  ASSERT_TRUE(p && arr && al && big);
  EXPECT_EQ(a.GetArrayCount(arr), 25u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(al) % 256, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arr) % 16, 0u);

  TBlockSizes sizes{};
  a.GetSizes(p, sizes);
  EXPECT_GE(sizes.user, 100u);
  EXPECT_EQ(sizes.user, sizes.system);
  EXPECT_EQ(sizes.serial, 0u);
  a.GetSizes(arr, sizes);
  EXPECT_GE(sizes.user, 216u);
  EXPECT_LT(sizes.user, 264u);

  a.GetStatistics(stats);
  EXPECT_GT(stats.pairs[4].value, 8192u);
  EXPECT_EQ(stats.pairs[5].value, stats.pairs[4].value);
  EXPECT_GE(stats.pairs[0].value, 100u + 216u + 64u + 20000u);

  TBlockMap* map = a.GetBlockMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(GetBlockMapCount(map), 4u);
  EXPECT_EQ(map->magic, 42u);
  for (u32 i = 0; i < GetBlockMapCount(map); ++i) {
    const TBlockMapEntry& e = map->entries[i];
    EXPECT_EQ(e.user, e.raw);
    EXPECT_EQ(e.userSize, e.bytes);
    EXPECT_EQ(e.kind, 1u);
  }
  a.FreeBlockMap(map);

  a.Check();
  a.Dump();
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);
  a.Free(p, nullptr);
  a.FreeArray(arr, nullptr);
  a.FreeAligned(al, nullptr);
  void* moved = a.Realloc(big, 40, nullptr);
  a.Free(moved, nullptr);
  a.GetStatistics(stats);
  EXPECT_EQ(stats.pairs[0].value, 0u);
  EXPECT_TRUE(a.GetHeap()->Validate());
}

TEST(DougLeaAllocator, ThroughTheMemoryApi) {
  RegisterDefaultFactories();
  IAllocator* a = CreateAllocator("douglea-alloc initial-size: 32k");
  ASSERT_STREQ(a->GetName(), "CDougLeaAllocator");
  std::vector<void*> blocks;
  for (u32 i = 1; i < 300; ++i) blocks.push_back(a->Alloc(i * 13, nullptr));
  for (size_t i = 0; i < blocks.size(); i += 3) a->Free(blocks[i], nullptr);
  EXPECT_TRUE(static_cast<CDougLeaAllocator*>(a)->GetHeap()->Validate());
  // Destroying the allocator takes every block still in it along.
  delete a;
}

}  // namespace
