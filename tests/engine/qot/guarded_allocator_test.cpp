#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qot/mem/CGuardedAllocator.h"
#include "qot/mem/memory.h"
#include "support/AllocatorScope.h"
#include "support/AssertCapture.h"

namespace {
using namespace qoz;
using namespace qoz::qot::mem;
using THeader = CGuardedAllocator::THeader;
using qoz::test::AllocatorScope;

std::vector<std::string> gLines;
void Collect(const char* line) { gLines.push_back(line); }

std::map<std::string, u32> Report(CGuardedAllocator& a) {
  TAllocatorStats stats{};
  a.GetStatistics(stats);
  std::map<std::string, u32> out;
  for (u32 i = 0; i < stats.count; ++i) out[stats.pairs[i].label] = stats.pairs[i].value;
  return out;
}

u32 TrailerWord(void* block, u32 offset) {
  const THeader* h = CGuardedAllocator::HeaderOf(block);
  u32 word;
  std::memcpy(&word, static_cast<u8*>(block) + ((h->size + 3u) & ~3u) + offset, 4);
  return word;
}

TEST(GuardedAllocator, NewBlocksAreFramedAndFilled) {
  CGuardedAllocator a(true);
  void* b = a.Alloc(5, nullptr);
  ASSERT_NE(b, nullptr);
  const u8 expected[8] = {0x0D, 0xF0, 0xAD, 0xBA, 0x0D, 0xF0, 0xAD, 0xBA};
  EXPECT_EQ(std::memcmp(b, expected, 8), 0);
  const THeader* h = CGuardedAllocator::HeaderOf(b);
  EXPECT_EQ(h->size, 5u);
  EXPECT_EQ(h->type, CGuardedAllocator::kTypePlain);
  EXPECT_EQ(h->extra, 0u);
  EXPECT_EQ(h->raw, static_cast<void*>(static_cast<u8*>(b) - CGuardedAllocator::kHeaderBytes));
  EXPECT_EQ(TrailerWord(b, 0), CGuardedAllocator::kGuard);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);

  TBlockSizes sizes{};
  a.Tag(b, "site text", 77);
  a.GetSizes(b, sizes);
  EXPECT_EQ(sizes.user, 5u);
  EXPECT_EQ(sizes.system, 48u + 8u + 24u);
  EXPECT_STREQ(static_cast<const char*>(sizes.site), "site text");
  EXPECT_EQ(sizes.serial, 77u);
  a.Free(b, nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);

  CGuardedAllocator quiet(false);
  void* q = quiet.Alloc(5, nullptr);
  EXPECT_NE(std::memcmp(q, expected, 4), 0);
  quiet.Free(q, nullptr);
}

TEST(GuardedAllocator, CountersAndReport) {
  CGuardedAllocator a(true);
  void* r = a.Realloc(nullptr, 24, nullptr);
  EXPECT_EQ(a.GetCounter(CGuardedAllocator::kAllocs), 1u);
  EXPECT_EQ(a.GetCounter(CGuardedAllocator::kReallocsFromNull), 1u);
  std::memcpy(r, "abcdefghijklmnopqrstuvw", 24);
  r = a.Realloc(r, 20, nullptr);  // shrinks: fits
  r = a.Realloc(r, 100000, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(r, "abcdefghijklmnopqrst", 20), 0);
  void* arr = a.AllocArray(40, 5, nullptr);
  void* al = a.AllocAligned(100, 64, nullptr);
  EXPECT_EQ(a.GetArrayCount(arr), 5u);
  EXPECT_EQ(a.GetArrayCount(nullptr), 0u);
  EXPECT_EQ(a.Realloc(arr, 0, nullptr), nullptr);
  EXPECT_EQ(a.GetCounter(CGuardedAllocator::kReallocsToZero), 1u);

  const u32 moved = a.GetCounter(CGuardedAllocator::kReallocsMoved);
  EXPECT_EQ(CGuardedAllocator::HeaderOf(r)->extra, moved);
  auto report = Report(a);
  EXPECT_EQ(report["Live blocks"], 2u);
  EXPECT_EQ(report["  - user size"], 100100u);
  EXPECT_EQ(report["  - system size"], (48u + 100000u + 24u) + (64u + 100u + 24u));
  EXPECT_EQ(report["  - overhead (0/000)"], (72u + 88u) * 1000u / (100100u + 72u + 88u));
  EXPECT_EQ(report["Allocation call history"], 1u + 1u + 1u + 1u);
  EXPECT_EQ(report["  - alloc"], 1u);
  EXPECT_EQ(report["  - aligned alloc"], 1u);
  EXPECT_EQ(report["  - array alloc"], 1u);
  EXPECT_EQ(report["  - realloc"], 4u);
  EXPECT_EQ(report["    - as alloc"], 1u);
  EXPECT_EQ(report["    - as free"], 1u);
  EXPECT_EQ(report["    - moved"], moved);
  EXPECT_EQ(report["    - fitted"], 4u - 1u - 1u - moved);
  // Live buckets (100000 and 100) and history buckets share labels; the map keeps the later ones.
  EXPECT_EQ(report["    log2(size) = 16"], 1u);
  EXPECT_EQ(report["    log2(size) =  6"], 1u);
  EXPECT_EQ(report["    log2(size) =  4"], 2u);  // 24 and 20
  EXPECT_EQ(report["    log2(size) =  5"], 1u);  // the 40-byte array

  a.Free(r, nullptr);
  a.FreeAligned(al, nullptr);
  EXPECT_EQ(Report(a)["Live blocks"], 0u);
}

TEST(GuardedAllocator, AlignedBlocksKeepTheirAlignment) {
  CGuardedAllocator a(true);
  for (u32 alignment : {0u, 8u, 16u, 32u, 64u, 256u, 4096u}) {
    void* b = a.AllocAligned(33, alignment, nullptr);
    ASSERT_NE(b, nullptr) << alignment;
    const u32 effective = alignment < 16 ? 16 : alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % effective, 0u) << alignment;
    EXPECT_EQ(CGuardedAllocator::HeaderOf(b)->type, CGuardedAllocator::kTypeAligned);
    EXPECT_EQ(CGuardedAllocator::HeaderOf(b)->extra, effective);
    std::memset(b, 0x11, 33);
    void* grown = a.Realloc(b, 5000, nullptr);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % effective, 0u);
    EXPECT_EQ(static_cast<u8*>(grown)[32], 0x11);
    EXPECT_EQ(CGuardedAllocator::HeaderOf(grown)->extra, effective);
    // The block's type decides how it is released, whatever door is used.
    a.Free(grown, nullptr);
  }
  EXPECT_EQ(a.AllocAligned(10, 48, nullptr), nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);
}

TEST(GuardedAllocator, BlockMapListsLiveBlocksInOrder) {
  CGuardedAllocator a(false);
  void* p = a.Alloc(10, nullptr);
  void* arr = a.AllocArray(16, 4, nullptr);
  void* al = a.AllocAligned(8, 128, nullptr);
  a.Tag(p, "tagged", 9);
  TBlockMap* map = a.GetBlockMap();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(GetBlockMapCount(map), 3u);
  EXPECT_EQ(map->header, map);
  EXPECT_EQ(map->magic, 42u);
  const TBlockMapEntry* e = map->entries;
  EXPECT_EQ(e[0].user, p);
  EXPECT_EQ(e[0].userSize, 10u);
  EXPECT_EQ(e[0].kind, 1u);
  EXPECT_EQ(e[0].serial, 9u);
  EXPECT_STREQ(e[0].site, "tagged");
  EXPECT_EQ(e[0].bytes, 48u + 12u + 24u);
  EXPECT_EQ(e[1].kind, 3u);
  EXPECT_EQ(e[1].extra, 4u);
  EXPECT_EQ(e[2].kind, 2u);
  EXPECT_EQ(e[2].extra, 128u);
  EXPECT_EQ(e[2].bytes, 128u + 8u + 24u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_LE(map->lowest, reinterpret_cast<uintptr_t>(e[i].raw));
    EXPECT_GE(map->highest, reinterpret_cast<uintptr_t>(e[i].raw) + e[i].bytes);
  }
  a.FreeBlockMap(map);
  a.Free(p, nullptr);
  a.FreeArray(arr, nullptr);
  a.FreeAligned(al, nullptr);
  map = a.GetBlockMap();
  EXPECT_EQ(GetBlockMapCount(map), 0u);
  a.FreeBlockMap(map);
}

TEST(GuardedAllocator, DumpListsBlocksByAddress) {
  CGuardedAllocator a(true);
  const TAllocSite site{1, "game/Level.cpp", 120};
  void* blocks[3] = {a.Alloc(10, &site), a.AllocArray(20, 7, nullptr), a.AllocAligned(30, 32, nullptr)};
  void* moved = a.Realloc(blocks[0], 50000, nullptr);
  ASSERT_NE(moved, nullptr);
  blocks[0] = moved;
  gLines.clear();
  SetReportSink(&Collect);
  a.Dump();
  SetReportSink(nullptr);
  ASSERT_EQ(gLines.size(), 3u);
  std::vector<std::pair<uintptr_t, void*>> sorted;
  for (void* b : blocks) sorted.push_back({reinterpret_cast<uintptr_t>(b), b});
  std::sort(sorted.begin(), sorted.end());
  for (u32 i = 0; i < 3; ++i) {
    char address[32];
    std::snprintf(address, sizeof(address), "[%p]", sorted[i].second);
    EXPECT_EQ(gLines[i].rfind(address, 0), 0u) << gLines[i];
  }
  std::string all;
  for (auto& l : gLines) all += l + "\n";
  // The realloc without a site keeps no stale site text.
  const u32 moves = CGuardedAllocator::HeaderOf(moved)->extra;
  EXPECT_NE(all.find("alloc/realloc (" + std::to_string(moves) + " reallocs), no filename info"), std::string::npos)
      << all;
  EXPECT_NE(all.find("array alloc (7 elements), no filename info"), std::string::npos) << all;
  EXPECT_NE(all.find("aligned alloc (32 alignment), no filename info"), std::string::npos) << all;

  void* sited = a.Alloc(4, &site);
  gLines.clear();
  SetReportSink(&Collect);
  a.Dump();
  SetReportSink(nullptr);
  all.clear();
  for (auto& l : gLines) all += l + "\n";
  EXPECT_NE(all.find("4 bytes, alloc/realloc (0 reallocs), game/Level.cpp (120)"), std::string::npos) << all;
  a.Free(sited, nullptr);
  for (void* b : blocks) a.Free(b, nullptr);
}

TEST(GuardedAllocator, CheckFindsAnOverrunGuard) {
  qoz::test::AssertCapture capture;
  CGuardedAllocator a(true);
  void* b = a.Alloc(5, nullptr);
  void* c = a.Alloc(64, nullptr);
  a.Check();
  EXPECT_TRUE(capture.Reports().empty());
  EXPECT_TRUE(CGuardedAllocator::IsIntact(b));
  static_cast<u8*>(b)[8] = 0;  // one word past the rounded size: the guard
  EXPECT_FALSE(CGuardedAllocator::IsIntact(b));
  a.Check();
  EXPECT_EQ(capture.Reports().size(), 1u);
  a.Free(b, nullptr);
  a.Free(c, nullptr);
}

// Run under AddressSanitizer: a second release must not read the freed block's header, through
// the allocator or through the memory API's size bookkeeping.
TEST(GuardedAllocator, SecondReleaseIsReportedWithoutReadingTheFreedBlock) {
  qoz::test::AssertCapture capture;
  CGuardedAllocator a(true);
  std::vector<void*> others;
  for (int i = 0; i < 600; ++i) others.push_back(a.Alloc(u32(8 + i), nullptr));  // grows the live set
  void* b = a.Alloc(24, nullptr);
  void* arr = a.AllocArray(40, 5, nullptr);
  a.Free(b, nullptr);
  a.Free(b, nullptr);
  a.FreeArray(arr, nullptr);
  EXPECT_EQ(a.Realloc(arr, 64, nullptr), nullptr);
  EXPECT_EQ(a.GetArrayCount(arr), 0u);
  TBlockSizes sizes{};
  a.GetSizes(b, sizes);
  EXPECT_EQ(sizes.user, 0u);
  EXPECT_EQ(capture.Reports().size(), 2u);
  EXPECT_EQ(a.GetLiveBlockCount(), 600u);
  for (size_t i = 0; i < others.size(); i += 2) a.Free(others[i], nullptr);
  for (size_t i = 1; i < others.size(); i += 2) others[i] = a.Realloc(others[i], 3000, nullptr);
  for (size_t i = 1; i < others.size(); i += 2) a.Free(others[i], nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);
  EXPECT_EQ(capture.Reports().size(), 2u);

  AllocatorScope scope("guarded-alloc");
  void* c = Alloc(32, 0, nullptr);
  Free(c, nullptr);
  Free(c, nullptr);
  EXPECT_EQ(GetMemoryStats()->userBytesLive, 0);
  EXPECT_EQ(capture.Reports().size(), 3u);
}

TEST(GuardedAllocator, FactoryReadsTheFillFlag) {
  RegisterDefaultFactories();
  for (auto [option, fills] : {std::pair{"guarded-alloc", true}, std::pair{"guarded-alloc no-fill-mem", false},
                             std::pair{"guarded-alloc NO-FILL-MEM", false}, std::pair{"guarded-alloc no-fill", true}}) {
    IAllocator* a = CreateAllocator(option);
    ASSERT_STREQ(a->GetName(), "CGuardedAllocator");
    EXPECT_EQ(static_cast<CGuardedAllocator*>(a)->FillsMemory(), fills) << option;
    EXPECT_TRUE(a->TracksSizes());
    delete a;
  }
}

}  // namespace
