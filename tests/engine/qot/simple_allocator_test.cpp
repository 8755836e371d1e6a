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

}  // namespace
