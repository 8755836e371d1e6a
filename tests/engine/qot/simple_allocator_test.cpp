#include <gtest/gtest.h>

#include <cstring>

#include "qot/mem/CSimpleAllocator.h"

namespace {
using namespace qoz;
using namespace qoz::qot::mem;

TEST(SimpleAllocator, CountsLiveBlocksThroughEveryDoor) {
  CSimpleAllocator a;
  EXPECT_FALSE(a.TracksSizes());
  EXPECT_STREQ(a.GetName(), "CSimpleAllocator");
  void* p = a.Alloc(10, nullptr);
  void* arr = a.AllocArray(64, 8, nullptr);
  void* al = a.AllocAligned(100, 256, nullptr);
  ASSERT_TRUE(p && arr && al);
  EXPECT_EQ(a.GetLiveBlockCount(), 3u);
  EXPECT_EQ(a.GetArrayCount(arr), 8u);
  EXPECT_EQ(a.GetArrayCount(nullptr), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arr) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(al) % 256, 0u);
  std::memset(arr, 0xCC, 64);
  std::memset(al, 0xCC, 100);
  EXPECT_EQ(a.GetArrayCount(arr), 8u);

  std::memcpy(p, "0123456789", 10);
  p = a.Realloc(p, 4000, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  EXPECT_EQ(a.GetLiveBlockCount(), 3u);
  EXPECT_EQ(a.Realloc(p, 0, nullptr), nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 2u);
  void* fresh = a.Realloc(nullptr, 12, nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 3u);

  TBlockSizes sizes{};
  a.GetSizes(fresh, sizes);
  EXPECT_EQ(sizes.user, 0u);
  TAllocatorStats stats{reinterpret_cast<const TStatPair*>(1), 5};
  a.GetStatistics(stats);
  EXPECT_EQ(stats.count, 0u);
  EXPECT_EQ(a.GetBlockMap(), nullptr);

  a.Free(fresh, nullptr);
  a.Free(nullptr, nullptr);
  a.FreeArray(arr, nullptr);
  a.FreeArray(nullptr, nullptr);
  a.FreeAligned(al, nullptr);
  a.FreeAligned(nullptr, nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);
}

// Large blocks freed are held for reuse; AllocHeld hands one out only when it serves the request
// and never takes new memory. Grown blocks keep their bytes whichever road they take.
TEST(SimpleAllocator, HeldLargeBlocksServeAllocHeld) {
  CSimpleAllocator a;
  constexpr u32 kBig = 20u << 20;
  EXPECT_EQ(a.AllocHeld(kBig, nullptr), nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);

  auto* big = static_cast<u8*>(a.Alloc(kBig, nullptr));
  ASSERT_NE(big, nullptr);
  big[kBig - 1] = 7;
  a.Free(big, nullptr);
  EXPECT_EQ(a.AllocHeld(4 * kBig, nullptr), nullptr);  // larger than anything held
  void* again = a.AllocHeld(kBig, nullptr);
  EXPECT_EQ(again, big);
  EXPECT_EQ(a.GetLiveBlockCount(), 1u);
  EXPECT_EQ(a.AllocHeld(kBig, nullptr), nullptr);  // handed out once

  std::memcpy(again, "held", 4);
  auto* grown = static_cast<u8*>(a.Realloc(again, 2 * kBig, nullptr));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(std::memcmp(grown, "held", 4), 0);
  grown[2 * kBig - 1] = 1;
  a.Free(grown, nullptr);
  EXPECT_EQ(a.GetLiveBlockCount(), 0u);
}

}  // namespace
