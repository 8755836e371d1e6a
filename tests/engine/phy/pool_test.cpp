#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "phy/GDynamicIterablePool.h"
#include "support/AssertCapture.h"

namespace qoz {
namespace {

using phy::kNoHandle;
using TPool = phy::GDynamicIterablePool<u32, 5>;

u16 NewHandle(TPool& pool) {
  u32* item = pool.New();
  return item ? TPool::GetHandle(item) : kNoHandle;
}

std::vector<u16> UsedHandles(TPool& pool) {
  std::vector<u16> out;
  for (TPool::TWalk w(pool); w; w.Next()) out.push_back(TPool::GetHandle(w.Get()));
  return out;
}

TEST(PhyPool, HandsOutSlotsInOrderAndAppendsABucketWithTheLastFreeItem) {
  TPool pool(32);
  EXPECT_EQ(pool.GetBucketCount(), 1u);
  EXPECT_EQ(pool.GetFirstUsed(), kNoHandle);
  EXPECT_EQ(pool.GetCapacityHint(), 32u);
  for (u16 h = 0; h < 31; ++h) ASSERT_EQ(NewHandle(pool), h);
  EXPECT_EQ(pool.GetBucketCount(), 1u);
  // The 32nd takes the last item of the first bucket and brings the second one.
  EXPECT_EQ(NewHandle(pool), 31u);
  EXPECT_EQ(pool.GetBucketCount(), 2u);
  EXPECT_EQ(pool.GetFirstFree(), 32u);
  EXPECT_EQ(pool.GetCount(), 32u);
  // A new bucket is zeroed.
  EXPECT_EQ(*pool.New(), 0u);
}

TEST(PhyPool, ReusesFreedItemsOldestFirst) {
  TPool pool(32);
  for (int i = 0; i < 3; ++i) NewHandle(pool);
  pool.Delete(pool.Get(1));
  pool.Delete(pool.Get(0));
  for (u16 h = 3; h < 31; ++h) ASSERT_EQ(NewHandle(pool), h);
  EXPECT_EQ(NewHandle(pool), 31u);
  EXPECT_EQ(NewHandle(pool), 1u);
  EXPECT_EQ(pool.GetBucketCount(), 1u);
  EXPECT_EQ(NewHandle(pool), 0u);
  EXPECT_EQ(pool.GetBucketCount(), 2u);
}

TEST(PhyPool, DeletingMovesTheHeadToTheSuccessor) {
  TPool pool(32);
  for (int i = 0; i < 4; ++i) NewHandle(pool);
  pool.Delete(pool.Get(2));
  EXPECT_EQ(pool.GetFirstUsed(), 3u);
  EXPECT_EQ(UsedHandles(pool), (std::vector<u16>{3, 0, 1}));
  pool.Delete(pool.Get(0));
  pool.Delete(pool.Get(1));
  pool.Delete(pool.Get(3));
  EXPECT_EQ(pool.GetFirstUsed(), kNoHandle);
  EXPECT_EQ(pool.GetCount(), 0u);
  EXPECT_TRUE(UsedHandles(pool).empty());
  // Reset drops everything back to one bucket.
  for (int i = 0; i < 40; ++i) NewHandle(pool);
  pool.Reset();
  EXPECT_EQ(pool.GetBucketCount(), 1u);
  EXPECT_EQ(NewHandle(pool), 0u);
}

TEST(PhyPool, AWalkVisitsEveryItemOnceWhileDeletingTheCurrentOne) {
  struct TCase {
    const char* name;
    bool (*drop)(u16 handle);
  };
  const TCase cases[] = {
      {"none", [](u16) { return false; }},
      {"all", [](u16) { return true; }},
      {"first", [](u16 h) { return h == 0; }},
      {"last", [](u16 h) { return h == 39; }},
      {"even", [](u16 h) { return h % 2 == 0; }},
      {"first two and odd", [](u16 h) { return h < 2 || h % 2 == 1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPool pool(32);
    std::vector<u16> kept;
    for (int i = 0; i < 40; ++i) NewHandle(pool);
    std::vector<u16> visited;
    for (TPool::TWalk w(pool); w;) {
      const u16 h = TPool::GetHandle(w.Get());
      visited.push_back(h);
      if (c.drop(h)) {
        w.DeleteCurrent();
      } else {
        kept.push_back(h);
        w.Next();
      }
    }
    std::vector<u16> all;
    for (u16 h = 0; h < 40; ++h) all.push_back(h);
    EXPECT_EQ(visited, all);
    std::vector<u16> left = UsedHandles(pool);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(pool.GetCount(), kept.size());
  }
}

TEST(PhyPool, RefusesTheItemPastTheLastHandle) {
  TPool pool(32);
  for (u32 i = 0; i < TPool::kMaxItems; ++i) ASSERT_NE(NewHandle(pool), kNoHandle) << i;
  EXPECT_EQ(pool.GetCount(), 0xFFFFu);
  EXPECT_EQ(pool.GetBucketCount(), 2048u);
  EXPECT_EQ(pool.Get(0xFFFE) != nullptr, true);
  {
    test::AssertCapture asserts;
    EXPECT_EQ(pool.New(), nullptr);
    EXPECT_EQ(asserts.Reports().size(), 1u);
  }
  EXPECT_EQ(pool.GetCount(), 0xFFFFu);
  // A freed item makes room again.
  pool.Delete(pool.Get(7));
  EXPECT_EQ(NewHandle(pool), 7u);
  EXPECT_EQ(UsedHandles(pool).size(), 0xFFFFu);
}

}  // namespace
}  // namespace qoz
