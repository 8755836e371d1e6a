#include <gtest/gtest.h>

#include "phy/GPersistentUnorderedPairMap.h"
#include "phy/col/bp/GPersistentPairsHashTable.h"
#include "support/AllocatorScope.h"
#include "support/AssertCapture.h"
#include "support/BudgetAllocator.h"

namespace qoz {
namespace {

using phy::bp::TPair;
using TTable = phy::bp::TPersistentPairsHashTable;

TEST(PhyPairTable, APairLivesNewPersistingEndedThenGone) {
  TTable table(100);
  const TPair::TKey a = 0x1000, b = 0x2040;
  EXPECT_EQ(TTable::TIndex::Bucket(a, b), ((a >> 2) ^ (b >> 2)) & 0xFF);
  EXPECT_EQ(TTable::TIndex::Bucket(a, b), TTable::TIndex::Bucket(b, a));

  TPair* p = table.FindOrAdd(a, b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mState, phy::bp::EPairState_New);
  EXPECT_EQ(p->mUser, 0u);
  p->mUser = 77;
  table.Update();
  // Reported again, keys the other way round: the same pair, persisting.
  EXPECT_EQ(table.FindOrAdd(b, a), p);
  EXPECT_EQ(p->mState, phy::bp::EPairState_Persisting);
  EXPECT_EQ(p->mStamp, 1u);
  EXPECT_EQ(p->mUser, 77u);
  table.Update();
  // Not reported in this frame: ended, still there for its user to see.
  EXPECT_EQ(table.Find(a, b), p);
  EXPECT_EQ(p->mState, phy::bp::EPairState_Ended);
  table.Update();
  EXPECT_EQ(table.Find(a, b), nullptr);
  EXPECT_EQ(table.GetPairs().GetCount(), 0u);
  EXPECT_EQ(table.GetStamp(), 3u);
}

TEST(PhyPairTable, UpdateRemovesOnlyThePairsNotReported) {
  TTable table(100);
  for (TPair::TKey i = 0; i < 50; ++i) table.FindOrAdd(i * 4, 0x10000);
  table.Update();
  for (TPair::TKey i = 0; i < 50; i += 2) table.FindOrAdd(0x10000, i * 4);
  // The half not reported showed ended for a frame and goes now; the other half ends.
  table.Update();
  for (TPair::TKey i = 0; i < 50; ++i) {
    TPair* p = table.Find(i * 4, 0x10000);
    ASSERT_EQ(p != nullptr, i % 2 == 0) << i;
    if (p) {
      EXPECT_EQ(p->mState, phy::bp::EPairState_Ended);
    }
  }
  table.Update();
  EXPECT_EQ(table.GetPairs().GetCount(), 0u);
}

TEST(PhyPairTable, PointerArrayGrowsAtEachThresholdAndStopsAt64K) {
  TTable table(100);
  const auto& index = table.GetIndex();
  EXPECT_EQ(index.GetPointerCapacity(), 612u);
  // Keys spread over the buckets in turn; B is fixed.
  auto key = [](u32 i) { return static_cast<TPair::TKey>(i) * 4; };
  u32 n = 0;
  for (; n < 99; ++n) ASSERT_NE(table.FindOrAdd(key(n), 0), nullptr);
  EXPECT_EQ(index.GetPointerCapacity(), 612u);
  ASSERT_NE(table.FindOrAdd(key(n++), 0), nullptr);
  EXPECT_EQ(index.GetPointerCapacity(), 2 * 100u + 512);
  const u32 expected[][2] = {{200, 912}, {400, 1312}, {51200, 0x10000}};
  for (const auto& step : expected) {
    for (; n < step[0]; ++n) ASSERT_NE(table.FindOrAdd(key(n), 0), nullptr) << n;
    EXPECT_EQ(index.GetPointerCapacity(), step[1]) << n;
  }
  for (; n < TTable::TIndex::kMaxPairs; ++n) ASSERT_NE(table.FindOrAdd(key(n), 0), nullptr) << n;
  EXPECT_EQ(index.GetPointerCapacity(), 0x10000u);
  {
    // One more would not fit with every bucket's spare slots: refused, nothing recorded.
    test::AssertCapture asserts;
    EXPECT_EQ(table.FindOrAdd(key(n), 0), nullptr);
    EXPECT_EQ(asserts.Reports().size(), 1u);
  }
  EXPECT_EQ(table.GetPairs().GetCount(), TTable::TIndex::kMaxPairs);
  for (u32 i = 0; i < n; i += 997) EXPECT_NE(table.Find(0, key(i)), nullptr) << i;
  EXPECT_EQ(table.Find(0, key(n)), nullptr);
  // Reported again, every pair is found rather than added.
  table.Update();
  for (u32 i = 0; i < n; ++i) ASSERT_EQ(table.FindOrAdd(0, key(i))->mState, phy::bp::EPairState_Persisting) << i;
  EXPECT_EQ(table.GetPairs().GetCount(), TTable::TIndex::kMaxPairs);
}

TEST(PhyPairTable, FailedGrowthRefusesThePairAndKeepsTheTable) {
  test::BudgetAllocatorFactory factory;
  test::AllocatorScope scope("budget-alloc");
  {
    TTable table(16);
    // 16 pairs fill the first pointer array (16 + 512 spare slots); the 16th needs it grown.
    for (TPair::TKey k = 0; k < 15; ++k) ASSERT_NE(table.FindOrAdd(0x10000 + 4 * k, 0x90000), nullptr);
    const u32 capacity = table.GetIndex().GetPointerCapacity();
    test::BudgetAllocator::Budget() = 0;
    EXPECT_EQ(table.FindOrAdd(0x20000, 0x90000), nullptr);
    test::BudgetAllocator::Budget() = -1;
    EXPECT_EQ(table.GetIndex().GetPairCount(), 15u);
    EXPECT_EQ(table.GetIndex().GetPointerCapacity(), capacity);
    EXPECT_EQ(table.Find(0x20000, 0x90000), nullptr);
    for (TPair::TKey k = 0; k < 15; ++k) EXPECT_NE(table.Find(0x90000, 0x10000 + 4 * k), nullptr) << k;
    // With memory again the same pair goes in and the array grows.
    ASSERT_NE(table.FindOrAdd(0x20000, 0x90000), nullptr);
    EXPECT_GT(table.GetIndex().GetPointerCapacity(), capacity);
    EXPECT_EQ(table.GetIndex().GetPairCount(), 16u);
  }
}

TEST(PhyPairTable, OneBucketHoldsMoreThan253Pairs) {
  TTable table(100);
  // Every pair lands in bucket 0.
  auto key = [](u32 i) { return static_cast<TPair::TKey>(i + 1) << 12; };
  for (u32 i = 0; i < 1000; ++i) {
    ASSERT_EQ(TTable::TIndex::Bucket(key(i), 0), 0u);
    ASSERT_NE(table.FindOrAdd(key(i), 0), nullptr) << i;
  }
  EXPECT_EQ(table.GetIndex().GetIndexEntry(0).count, 1000u);
  for (u32 i = 0; i < 1000; ++i) ASSERT_NE(table.Find(0, key(i)), nullptr) << i;
  table.Update();
  for (u32 i = 0; i < 1000; i += 3) table.FindOrAdd(key(i), 0);
  table.Update();
  EXPECT_EQ(table.GetPairs().GetCount(), 334u);
  EXPECT_EQ(table.GetIndex().GetIndexEntry(0).count, 334u);
  for (u32 i = 0; i < 1000; ++i) EXPECT_EQ(table.Find(key(i), 0) != nullptr, i % 3 == 0) << i;
}

TEST(PhyPairMap, FindsKeysInEitherOrderAndRemoves) {
  struct TData {
    int value;
  };
  phy::GPersistentUnorderedPairMap<unsigned int, TData, 8, 2, 2, 10> map(10);
  bool added = false;
  auto* r = map.FindOrAdd(8, 12, &added);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(added);
  EXPECT_EQ(r->mStamp, 0u);
  r->mData.value = 5;
  EXPECT_EQ(map.FindOrAdd(12, 8, &added), r);
  EXPECT_FALSE(added);
  for (unsigned i = 0; i < 40; ++i) map.FindOrAdd(i * 4, 1000, nullptr);
  EXPECT_EQ(map.Find(12, 8)->mData.value, 5);
  map.Remove(r);
  EXPECT_EQ(map.Find(8, 12), nullptr);
  EXPECT_EQ(map.GetPairs().GetCount(), 40u);
  for (unsigned i = 0; i < 40; ++i) EXPECT_NE(map.Find(1000, i * 4), nullptr) << i;
}

}  // namespace
}  // namespace qoz
