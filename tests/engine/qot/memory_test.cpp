#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qot/mem/CGuardedAllocator.h"
#include "qot/mem/CRegionHeap.h"
#include "qot/mem/CDougLeaAllocator.h"
#include "qot/mem/memory.h"
#include "support/AllocatorScope.h"
#include "support/AssertCapture.h"

namespace {
using namespace qoz;
using namespace qoz::qot::mem;
using qoz::test::AllocatorScope;
using qoz::test::AssertCapture;

std::string Value(const char* text, const char* name) {
  const char* start = nullptr;
  u32 length = 0;
  if (!GetParamValue(text, name, start, length)) return "<none>";
  return std::string(start, length);
}

TEST(AllocatorSpecGrammar, ParametersAndSizes) {
  EXPECT_TRUE(HasParam("no-fill-mem", "no-fill-mem"));
  EXPECT_TRUE(HasParam(" a\tNO-FILL-MEM\n", "no-fill-mem"));
  EXPECT_FALSE(HasParam("no-fill-memory", "no-fill-mem"));
  EXPECT_FALSE(HasParam("no-fill", "no-fill-mem"));
  EXPECT_FALSE(HasParam(nullptr, "no-fill-mem"));

  EXPECT_EQ(Value("initial-size: 32m", "initial-size"), "32m");
  EXPECT_EQ(Value("x Initial-Size:\v\f8k y", "initial-size"), "8k");
  EXPECT_EQ(Value("initial-size:32m", "initial-size"), "<none>");
  EXPECT_EQ(Value("initial-size 32m", "initial-size"), "<none>");
  EXPECT_EQ(Value("initial-size:", "initial-size"), "<none>");
  EXPECT_EQ(Value("initial-size: ", "initial-size"), "<none>");

  struct {
    const char* text;
    u32 size;
  } const sizes[] = {
      {"0", 0},          {"8", 8},          {"8k", 8192},           {"8K", 8192},   {"32m", 32u << 20},
      {"32M", 32u << 20}, {"8x", 0},        {"k8", 0},              {"8kk", 0},     {"8mk", 0},
      {"", 0},           {"k", 0},          {"4294967295", ~0u},    {"4294967296", 0}, {"4096m", 0},
      {"4194303k", 4194303u * 1024}, {"-1", 0}, {"99999999999999999999999", 0},
  };
  for (const auto& c : sizes)
    EXPECT_EQ(ParseSize(c.text, static_cast<u32>(std::strlen(c.text))), c.size) << c.text;
  EXPECT_EQ(ParseSize("12", 1), 1u);
  EXPECT_EQ(ParseSize(nullptr, 3), 0u);
}

u32 Footprint(IAllocator* allocator) {
  TAllocatorStats stats{};
  allocator->GetStatistics(stats);
  return stats.count == 6 ? stats.pairs[4].value : 0;
}

TEST(AllocatorSpecGrammar, KeywordChoosesTheFactory) {
  RegisterDefaultFactories();
  struct {
    const char* option;
    const char* name;
    u32 footprint;  // private heaps only
  } const cases[] = {
      {nullptr, "CSimpleAllocator", 0},
      {"", "CSimpleAllocator", 0},
      {" \t ", "CSimpleAllocator", 0},
      {"foo-alloc", "CSimpleAllocator", 0},
      {"guarded-allocx", "CSimpleAllocator", 0},
      {"guarded", "CSimpleAllocator", 0},
      {"guarded-alloc", "CGuardedAllocator", 0},
      {"  GUARDED-ALLOC\tno-fill-mem", "CGuardedAllocator", 0},
      {"douglea-alloc", "CDougLeaAllocator", 64u << 20},
      {"douglea-alloc initial-size: 8k", "CDougLeaAllocator", 8192},
      {"douglea-alloc initial-size:32m", "CDougLeaAllocator", 64u << 20},
      {"douglea-alloc initial-size: 8x", "CDougLeaAllocator", 64u << 20},
      {"douglea-alloc initial-size: 0", "CDougLeaAllocator", 64u << 20},
  };
  for (const auto& c : cases) {
    IAllocator* a = CreateAllocator(c.option);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), c.name) << (c.option ? c.option : "(null)");
    if (c.footprint) {
      EXPECT_EQ(Footprint(a), c.footprint) << c.option;
    }
    delete a;
  }
  auto* guarded = static_cast<CGuardedAllocator*>(CreateAllocator("guarded-alloc  no-fill-mem"));
  EXPECT_FALSE(guarded->FillsMemory());
  delete guarded;
}

// A heap that tracks sizes and can be told to fail, to reach the failure paths of the front doors.
class CFakeAllocator : public IAllocator {
 public:
  void* Alloc(u32 size, const void*) override { return Grab(size); }
  void* AllocAligned(u32 size, u32, const void*) override { return Grab(size); }
  void* AllocArray(u32 bytes, u32 count, const void*) override {
    auto* b = static_cast<u32*>(Grab(bytes + 16));
    if (b) b[3] = count;
    return b ? b + 4 : nullptr;
  }
  void* Realloc(void* block, u32 size, const void*) override {
    if (!block) return Grab(size);
    if (!size) {
      Free(block, nullptr);
      return nullptr;
    }
    if (failNext) {
      failNext = false;
      return nullptr;
    }
    auto* h = static_cast<u32*>(block) - 4;
    if (moveNext) {
      moveNext = false;
      void* n = Grab(size);
      std::memcpy(n, block, h[0] < size ? h[0] : size);
      Free(block, nullptr);
      return n;
    }
    if (size > h[0]) {
      --live;
      return Keep(std::realloc(h, size + 16u), size);
    }
    h[0] = size;
    return block;
  }
  void Free(void* block, const void*) override {
    if (!block) return;
    --live;
    std::free(static_cast<u32*>(block) - 4);
  }
  void FreeAligned(void* block, const void* site) override { Free(block, site); }
  void FreeArray(void* block, const void* site) override { Free(static_cast<u32*>(block) - 4, site); }
  u32 GetArrayCount(void* block) override { return block ? static_cast<u32*>(block)[-1] : 0; }
  void Tag(void* block, const void*, u32 serial) override { static_cast<u32*>(block)[-3] = serial; }
  void GetSizes(void* block, TBlockSizes& out) override {
    auto* h = static_cast<u32*>(block) - 4;
    out.user = h[0];
    out.system = h[0] + 16;
    out.serial = h[1];
  }
  bool TracksSizes() override { return true; }
  const char* GetName() override { return "CFakeAllocator"; }
  void GetStatistics(TAllocatorStats& out) override { out = TAllocatorStats{}; }
  TBlockMap* GetBlockMap() override { return nullptr; }
  void FreeBlockMap(TBlockMap*) override {}
  u32 GetLiveBlockCount() override { return static_cast<u32>(live); }
  void Check() override { ++checks; }
  void Dump() override { ++dumps; }

  bool failNext = false;
  bool moveNext = false;
  int live = 0;
  int checks = 0;
  int dumps = 0;

 private:
  void* Grab(u32 size) {
    if (failNext) {
      failNext = false;
      return nullptr;
    }
    return Keep(std::malloc(size + 16u), size);
  }
  void* Keep(void* raw, u32 size) {
    if (!raw) return nullptr;
    ++live;
    auto* h = static_cast<u32*>(raw);
    h[0] = size;
    h[1] = 0;
    return h + 4;
  }
};

class CFakeFactory : public IAllocatorFactory {
 public:
  const char* GetName() override { return "fake-alloc"; }
  IAllocator* Create(const char* params) override {
    if (HasParam(params, "refuse")) return nullptr;
    made = new CFakeAllocator;
    return made;
  }
  CFakeAllocator* made = nullptr;
};

const TMemoryStats& Stats() { return *GetMemoryStats(); }

TEST(MemoryApi, DefaultInstallationUsesTheSimpleAllocator) {
  AllocatorScope scope(nullptr);
  IAllocator* active = GetActiveAllocator();
  ASSERT_NE(active, nullptr);
  EXPECT_STREQ(active->GetName(), "CSimpleAllocator");
  EXPECT_EQ(Alloc(0, 0, nullptr), nullptr);
  EXPECT_EQ(AllocArray(0, 3, 0, nullptr), nullptr);
  EXPECT_EQ(AllocArray(12, 0, 0, nullptr), nullptr);

  void* a = Alloc(24, 0, nullptr);
  void* b = Alloc(100, 7, nullptr);
  void* arr = AllocArray(40, 10, 0, nullptr);
  ASSERT_TRUE(a && b && arr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arr) % 16, 0u);
  std::memset(arr, 0xAB, 40);
  EXPECT_EQ(GetArrayCount(arr), 10u);
  EXPECT_EQ(GetArrayCount(nullptr), 0u);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(GetLiveBlockCount(), 3u);
  Free(a, nullptr);
  Free(b, nullptr);
  Free(nullptr, nullptr);
  FreeArray(arr, nullptr);
  FreeArray(nullptr, nullptr);

  const TMemoryStats& s = Stats();
  EXPECT_EQ(s.allocCalls, 2u);
  EXPECT_EQ(s.allocArrayCalls, 1u);
  EXPECT_EQ(s.freeCalls, 2u);
  EXPECT_EQ(s.freeArrayCalls, 1u);
  EXPECT_EQ(s.userBytesLive, 0);
  EXPECT_EQ(s.systemBytesLive, 0);
  EXPECT_EQ(GetLiveBlockCount(), 0u);
  EXPECT_EQ(GetCategoryMemoryStats(0), nullptr);
}

// Both roads through the front doors: the plain one (untracked default) and the routed one.
TEST(MemoryApi, ReallocCountsWhatEachCallActedAs) {
  for (const char* option : {static_cast<const char*>(nullptr), "guarded-alloc"}) {
    SCOPED_TRACE(option ? option : "default");
    AllocatorScope scope(option);
    const bool tracked = GetActiveAllocator()->TracksSizes();
    EXPECT_EQ(Realloc(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(Stats().reallocCalls, 0u);

    void* b = Realloc(nullptr, 10, 0, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Stats().reallocCalls, 1u);
    EXPECT_EQ(Stats().reallocFromNull, 1u);
    EXPECT_EQ(Stats().userBytesLive, tracked ? 10 : 0);
    EXPECT_EQ(Stats().systemBytesLive, tracked ? 12 + 72 : 0);

    std::memcpy(b, "0123456789", 10);
    void* c = Realloc(b, 5000, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::memcmp(c, "0123456789", 10), 0);
    EXPECT_EQ(Stats().reallocInPlace + Stats().reallocMoved, 1u);
    EXPECT_EQ(Stats().userBytesLive, tracked ? 5000 : 0);

    EXPECT_EQ(Realloc(c, 0, 0, nullptr), nullptr);
    const TMemoryStats& s = Stats();
    EXPECT_EQ(s.reallocCalls, 3u);
    EXPECT_EQ(s.reallocToZero, 1u);
    EXPECT_EQ(s.reallocFailures, 0u);
    EXPECT_EQ(s.allocCalls, 0u);
    EXPECT_EQ(s.freeCalls, 0u);
    EXPECT_EQ(s.userBytesLive, 0);
    EXPECT_EQ(s.systemBytesLive, 0);
    EXPECT_EQ(GetLiveBlockCount(), 0u);
  }
}

TEST(MemoryApi, TrackedSizesFollowEveryDoor) {
  AllocatorScope scope("guarded-alloc");
  void* a = Alloc(5, 0, nullptr);
  void* arr = AllocArray(30, 3, 0, nullptr);
  EXPECT_EQ(Stats().userBytesLive, 35);
  EXPECT_EQ(Stats().systemBytesLive, (8 + 72) + (32 + 72));
  TBlockSizes first{};
  TBlockSizes second{};
  GetActiveAllocator()->GetSizes(a, first);
  GetActiveAllocator()->GetSizes(arr, second);
  EXPECT_EQ(second.serial, first.serial + 1);
  EXPECT_EQ(second.user, 30u);
  EXPECT_EQ(GetArrayCount(arr), 3u);
  Free(a, nullptr);
  FreeArray(arr, nullptr);
  EXPECT_EQ(Stats().userBytesLive, 0);
  EXPECT_EQ(Stats().systemBytesLive, 0);
}

TEST(MemoryApi, CategoryAllocatorsOwnTheirBlocks) {
  AllocatorScope scope(nullptr, {{3, "guarded-alloc"}});
  IAllocator* simple = GetActiveAllocator();
  IAllocator* guarded = GetCategoryAllocator(3);
  ASSERT_NE(guarded, nullptr);
  EXPECT_STREQ(guarded->GetName(), "CGuardedAllocator");
  EXPECT_EQ(GetCategoryAllocator(4), nullptr);
  EXPECT_EQ(GetCategoryAllocator(-1), nullptr);
  EXPECT_EQ(GetCategoryAllocator(32), nullptr);

  void* plain = Alloc(16, 0, nullptr);
  void* odd = Alloc(16, 99, nullptr);  // out of range: the active allocator
  void* c1 = Alloc(16, 3, nullptr);
  void* c2 = Alloc(32, 3, nullptr);
  void* carr = AllocArray(8, 2, 3, nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 3u);
  EXPECT_EQ(simple->GetLiveBlockCount(), 2u);
  EXPECT_EQ(guarded->GetLiveBlockCount(), 3u);
  EXPECT_EQ(GetLiveBlockCount(), 5u);
  // Only one allocator does not track sizes, so nobody's bytes are counted.
  EXPECT_EQ(Stats().userBytesLive, 0);

  Free(plain, nullptr);
  EXPECT_EQ(simple->GetLiveBlockCount(), 1u);
  EXPECT_EQ(guarded->GetLiveBlockCount(), 3u);
  EXPECT_EQ(GetOwnerTableCount(), 3u);

  EXPECT_EQ(GetArrayCount(carr), 2u);
  EXPECT_EQ(GetOwnerTableCount(), 3u);
  Free(c1, nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 2u);
  EXPECT_EQ(guarded->GetLiveBlockCount(), 2u);

  // Resizing in the wrong category still goes to the heap that holds the block.
  void* grown = Realloc(c2, 4000, 0, nullptr);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(guarded->GetLiveBlockCount(), 2u);
  EXPECT_EQ(simple->GetLiveBlockCount(), 1u);
  EXPECT_EQ(GetOwnerTableCount(), 2u);
  Free(grown, nullptr);
  FreeArray(carr, nullptr);
  Free(odd, nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(GetLiveBlockCount(), 0u);
}

TEST(MemoryApi, CategoryZeroBecomesTheDefault) {
  AllocatorScope scope(nullptr, {{0, "guarded-alloc"}});
  IAllocator* cat0 = GetCategoryAllocator(0);
  void* a = Alloc(8, 0, nullptr);
  void* b = Alloc(8, 5, nullptr);  // no allocator of its own: the active one, recorded
  EXPECT_EQ(GetOwnerTableCount(), 1u);
  EXPECT_EQ(cat0->GetLiveBlockCount(), 1u);
  Free(a, nullptr);
  Free(b, nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(GetLiveBlockCount(), 0u);
}

TEST(MemoryApi, OwnerTableGrowsPastItsFirstThousandEntries) {
  AllocatorScope scope(nullptr, {{1, ""}});
  constexpr int kCount = 2500;
  static void* blocks[kCount];
  for (int i = 0; i < kCount; ++i) {
    blocks[i] = Alloc(8, 1, nullptr);
    ASSERT_NE(blocks[i], nullptr);
  }
  EXPECT_EQ(GetOwnerTableCount(), static_cast<u32>(kCount));
  EXPECT_EQ(GetCategoryAllocator(1)->GetLiveBlockCount(), static_cast<u32>(kCount));
  for (int i = 0; i < kCount; i += 2) Free(blocks[i], nullptr);
  for (int i = 1; i < kCount; i += 2) Free(blocks[i], nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(GetLiveBlockCount(), 0u);
}

TEST(MemoryApi, FailedResizeLeavesTheBlockWithItsOwner) {
  CFakeFactory factory;
  AllocatorScope scope("fake-alloc", {{2, "fake-alloc"}});
  CFakeAllocator* category = factory.made;
  ASSERT_NE(category, nullptr);
  ASSERT_EQ(GetCategoryAllocator(2), category);

  void* b = Alloc(40, 2, nullptr);
  std::memset(b, 0x5A, 40);
  const s32 userBefore = Stats().userBytesLive;
  EXPECT_EQ(userBefore, 40);
  category->failNext = true;
  EXPECT_EQ(Realloc(b, 80, 2, nullptr), nullptr);
  EXPECT_EQ(Stats().reallocFailures, 1u);
  EXPECT_EQ(Stats().userBytesLive, userBefore);
  EXPECT_EQ(GetOwnerTableCount(), 1u);
  EXPECT_EQ(static_cast<u8*>(b)[39], 0x5A);

  category->moveNext = true;
  void* moved = Realloc(b, 80, 2, nullptr);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, b);
  EXPECT_EQ(Stats().reallocMoved, 1u);
  EXPECT_EQ(Stats().userBytesLive, 80);
  TBlockSizes sizes{};
  category->GetSizes(moved, sizes);
  EXPECT_GT(sizes.serial, 0u);

  category->failNext = true;
  EXPECT_EQ(Alloc(8, 2, nullptr), nullptr);
  EXPECT_EQ(Stats().allocFailures, 1u);
  category->failNext = true;
  EXPECT_EQ(AllocArray(8, 1, 2, nullptr), nullptr);
  EXPECT_EQ(Stats().allocArrayFailures, 1u);
  category->failNext = true;
  EXPECT_EQ(Realloc(nullptr, 8, 2, nullptr), nullptr);
  EXPECT_EQ(Stats().reallocFailures, 2u);

  Free(moved, nullptr);
  EXPECT_EQ(category->live, 0);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(Stats().userBytesLive, 0);

  CheckAllocators();
  DumpAllocators();
  EXPECT_EQ(category->checks, 1);
  EXPECT_EQ(category->dumps, 1);
}

TEST(MemoryApi, FactoryRefusalFallsBackToTheSimpleAllocator) {
  CFakeFactory factory;
  AllocatorScope scope("fake-alloc refuse");
  EXPECT_STREQ(GetActiveAllocator()->GetName(), "CSimpleAllocator");
}

TEST(MemoryApi, FactoriesLeaveTheListWhenDestroyed) {
  IAllocatorFactory* before = GetFirstFactory();
  {
    CFakeFactory factory;
    EXPECT_EQ(GetFirstFactory(), &factory);
    EXPECT_EQ(factory.mNext, before);
  }
  EXPECT_EQ(GetFirstFactory(), before);
}

TEST(MemoryApi, UseOutsideAnInstallationIsReportedAndStillServed) {
  AssertCapture capture;
  ShutdownAllocators();
  EXPECT_FALSE(AreAllocatorsInstalled());
  EXPECT_EQ(GetMemoryStats(), nullptr);

  void* early = Alloc(64, 0, nullptr);
  ASSERT_NE(early, nullptr);
  std::memset(early, 1, 64);
  void* earlyArray = AllocArray(16, 4, 0, nullptr);
  ASSERT_NE(earlyArray, nullptr);
  EXPECT_EQ(GetArrayCount(earlyArray), 4u);
  ASSERT_GE(capture.Reports().size(), 3u);
  EXPECT_EQ(capture.Reports()[0].expression, "qoz::globals::qot_mem_active_allocator");
  EXPECT_EQ(GetOwnerTableCount(), 2u);

  // Blocks made before installation stay with the heap that made them, whatever is installed later.
  SetAllocatorSpec("guarded-alloc");
  InstallAllocators();
  capture.Clear();
  void* late = Alloc(8, 0, nullptr);
  early = Realloc(early, 128, 0, nullptr);
  ASSERT_NE(early, nullptr);
  Free(early, nullptr);
  FreeArray(earlyArray, nullptr);
  Free(late, nullptr);
  EXPECT_TRUE(capture.Reports().empty());
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(GetLiveBlockCount(), 0u);

  ShutdownAllocators();
  SetAllocatorSpec(nullptr);
  InstallAllocators();
  void* kept = Alloc(8, 0, nullptr);
  ShutdownAllocators();
  // After a default allocator on the platform heap is gone its blocks can still be freed.
  Free(kept, nullptr);
  EXPECT_EQ(capture.Reports().size(), 1u);
  InstallAllocators();
}

TEST(MemoryApi, OptionAfterInstallationIsReportedAndKept) {
  AllocatorScope scope(nullptr);
  AssertCapture capture;
  SetAllocatorSpec("guarded-alloc");
  ASSERT_EQ(capture.Reports().size(), 1u);
  EXPECT_EQ(capture.Reports()[0].expression, "!qoz::globals::qot_mem_active_allocator");
  EXPECT_EQ(capture.Reports()[0].message, "Allocators should be installed prior to qoz initialization");
  EXPECT_STREQ(GetAllocatorSpec(), "guarded-alloc");
  // Installing again keeps what is installed.
  IAllocator* active = GetActiveAllocator();
  InstallAllocators();
  EXPECT_EQ(GetActiveAllocator(), active);
  EXPECT_FALSE(AddCategoryOverride(-1, "guarded-alloc"));
  EXPECT_FALSE(AddCategoryOverride(32, "guarded-alloc"));
}

TEST(MemoryApi, ShutdownForgetsDeadAllocatorsInTheOwnerTable) {
  AssertCapture capture;
  void* onPlatform = nullptr;
  void* inRegion = nullptr;
  {
    AllocatorScope scope(nullptr, {{1, ""}, {2, "douglea-alloc initial-size: 64k"}});
    onPlatform = Alloc(32, 1, nullptr);
    inRegion = Alloc(32, 2, nullptr);
    EXPECT_EQ(GetOwnerTableCount(), 2u);
  }
  // The platform block is freed through the fallback; the region block went with its heap.
  Free(onPlatform, nullptr);
  Free(inRegion, nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_TRUE(capture.Reports().empty());
}

}  // namespace

// A private heap of one slot: every block it hands out sits at the same address, so a block of a
// later installation lands exactly where a block of a dead one was.
class CSlotAllocator : public IAllocator {
 public:
  void* Alloc(u32 size, const void*) override { return Take(size); }
  void* AllocAligned(u32 size, u32, const void*) override { return Take(size); }
  void* AllocArray(u32 bytes, u32, const void*) override { return Take(bytes); }
  void* Realloc(void* block, u32 size, const void*) override {
    if (!block) return Take(size);
    if (!size) {
      Free(block, nullptr);
      return nullptr;
    }
    return size <= sizeof(sSlot) ? block : nullptr;
  }
  void Free(void* block, const void*) override {
    if (block == sSlot) ++frees, inUse = false;
  }
  void FreeAligned(void* block, const void* site) override { Free(block, site); }
  void FreeArray(void* block, const void* site) override { Free(block, site); }
  u32 GetArrayCount(void*) override { return 0; }
  void Tag(void*, const void*, u32) override {}
  void GetSizes(void*, TBlockSizes& out) override { out = TBlockSizes{}; }
  bool TracksSizes() override { return false; }
  const char* GetName() override { return "CSlotAllocator"; }
  void GetStatistics(TAllocatorStats& out) override { out = TAllocatorStats{}; }
  TBlockMap* GetBlockMap() override { return nullptr; }
  void FreeBlockMap(TBlockMap*) override {}
  u32 GetLiveBlockCount() override { return inUse ? 1 : 0; }
  void Check() override {}
  void Dump() override {}

  alignas(16) static inline unsigned char sSlot[256];
  bool inUse = false;
  int frees = 0;

 private:
  void* Take(u32 size) {
    if (inUse || size > sizeof(sSlot)) return nullptr;
    inUse = true;
    return sSlot;
  }
};

class CSlotFactory : public IAllocatorFactory {
 public:
  const char* GetName() override { return "slot-alloc"; }
  IAllocator* Create(const char*) override { return made = new CSlotAllocator; }
  CSlotAllocator* made = nullptr;
};

TEST(MemoryApi, DeadEntriesNeverCaptureALaterBlockAtTheSameAddress) {
  CSlotFactory factory;
  void* dead = nullptr;
  {
    AllocatorScope scope(nullptr, {{2, "slot-alloc"}});
    dead = Alloc(32, 2, nullptr);
    ASSERT_EQ(dead, CSlotAllocator::sSlot);
    EXPECT_EQ(GetOwnerTableCount(), 1u);
  }
  AllocatorScope scope("slot-alloc");
  CSlotAllocator* heap = factory.made;
  void* block = Alloc(32, 0, nullptr);
  ASSERT_EQ(block, dead);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  EXPECT_EQ(Realloc(block, 64, 0, nullptr), block);
  Free(block, nullptr);
  EXPECT_EQ(heap->frees, 1);
  EXPECT_EQ(heap->GetLiveBlockCount(), 0u);
}

TEST(MemoryApi, FreeingABlockOfADeadHeapDoesNothingAndRestoresTheShortRoad) {
  CSlotFactory factory;
  void* dead = nullptr;
  {
    AllocatorScope scope(nullptr, {{2, "slot-alloc"}});
    dead = Alloc(32, 2, nullptr);
  }
  // The slot allocator is gone; its block is forgotten without reaching any heap.
  EXPECT_EQ(GetOwnerTableCount(), 1u);
  Free(dead, nullptr);
  EXPECT_EQ(GetOwnerTableCount(), 0u);
  void* p = Alloc(8, 0, nullptr);
  ASSERT_NE(p, nullptr);
  Free(p, nullptr);
}
