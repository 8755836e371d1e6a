#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "qot/dtl/rawPool.h"

using qoz::u32;
using qoz::dtl::delegate;
using qoz::dtl::rawPool;

namespace {

TEST(DtlRawPool, LayoutAndCounting) {
  rawPool pool;
  EXPECT_EQ(pool.count(), 0u);
  EXPECT_EQ(pool.alloc(), nullptr);  // not set up
  ASSERT_TRUE(pool.init(64, 16384, "CHStrMgr::TItem< 8>"));
  EXPECT_STREQ(pool.name(), "CHStrMgr::TItem< 8>");
  EXPECT_EQ(pool.items_per_chunk(), (16384u - 16u) / 64u);
  std::set<void*> seen;
  std::vector<void*> items;
  for (u32 i = 0; i < 300; ++i) {
    void* p = pool.alloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_TRUE(seen.insert(p).second);
    std::memset(p, 0xAB, 64);  // items may be written whole
    items.push_back(p);
  }
  EXPECT_EQ(pool.count(), 300u);
  EXPECT_EQ(pool.chunk_count(), 2u);
  // Items of one chunk are handed out in address order.
  for (u32 i = 1; i < pool.items_per_chunk(); ++i)
    EXPECT_EQ(static_cast<char*>(items[i]), static_cast<char*>(items[i - 1]) + 64);
  for (void* p : items) pool.free(p);
  EXPECT_EQ(pool.count(), 0u);
  EXPECT_EQ(pool.chunk_count(), 1u);  // the last chunk stays even when empty
}

TEST(DtlRawPool, EmptiedChunkIsFreedOnlyWhenAnotherRemains) {
  rawPool pool;
  ASSERT_TRUE(pool.init(8, 16 + 4 * 8, "small"));
  ASSERT_EQ(pool.items_per_chunk(), 4u);
  std::vector<void*> a, b;
  for (int i = 0; i < 4; ++i) a.push_back(pool.alloc());
  for (int i = 0; i < 4; ++i) b.push_back(pool.alloc());
  EXPECT_EQ(pool.chunk_count(), 2u);
  for (void* p : a) pool.free(p);
  EXPECT_EQ(pool.chunk_count(), 1u);
  for (int i = 0; i < 3; ++i) pool.free(b[i]);
  EXPECT_EQ(pool.chunk_count(), 1u);
  pool.free(b[3]);
  EXPECT_EQ(pool.chunk_count(), 1u);
  EXPECT_EQ(pool.count(), 0u);
  // A freed item is the next one handed out.
  void* p = pool.alloc();
  EXPECT_EQ(p, b[3]);
}

TEST(DtlRawPool, ForeignAndBadPointersAreIgnored) {
  rawPool pool;
  ASSERT_TRUE(pool.init(24, 1024, "x"));
  char* p = static_cast<char*>(pool.alloc());
  int local = 0;
  pool.free(&local);
  pool.free(p + 1);  // not an item boundary
  pool.free(nullptr);
  EXPECT_EQ(pool.count(), 1u);
  pool.free(p);
  pool.free(p);  // its chunk has nothing in use any more
  EXPECT_EQ(pool.count(), 0u);
}

TEST(DtlRawPool, DoubleFreeIsIgnoredWhileTheChunkHasOtherItemsInUse) {
  for (const u32 itemSize : {8u, 24u}) {
    SCOPED_TRACE(itemSize);
    rawPool pool;
    ASSERT_TRUE(pool.init(itemSize, 1024, "x"));
    void* a = pool.alloc();
    void* b = pool.alloc();
    void* c = pool.alloc();
    pool.free(b);
    pool.free(b);
    EXPECT_EQ(pool.count(), 2u);
    void* d = pool.alloc();
    void* e = pool.alloc();
    EXPECT_NE(d, e);
    EXPECT_EQ(pool.count(), 4u);
    for (void* p : {a, c, d, e}) pool.free(p);
    EXPECT_EQ(pool.count(), 0u);
  }
}

TEST(DtlRawPool, ItemHoldingTheFreeMarkIsStillFreed) {
  rawPool pool;
  ASSERT_TRUE(pool.init(16, 1024, "x"));
  void* keep = pool.alloc();
  auto* p = static_cast<unsigned char*>(pool.alloc());
  // An item in use may hold any bits, the free list's marks included.
  std::memset(p, 0, 16);
  std::memcpy(p + 4, &rawPool::kFreeMark, 4);
  pool.free(p);
  EXPECT_EQ(pool.count(), 1u);
  EXPECT_EQ(pool.alloc(), p);
  pool.free(p);
  pool.free(keep);
  EXPECT_EQ(pool.count(), 0u);
}

TEST(DtlRawPool, ForEachUsedVisitsOnlyLiveItems) {
  rawPool pool;
  ASSERT_TRUE(pool.init(16, 16 + 8 * 16, "x"));
  struct Visitor {
    std::set<void*> visited;
    int refuseAfter = 1 << 30;
    bool Visit(void* p) {
      visited.insert(p);
      return static_cast<int>(visited.size()) <= refuseAfter;
    }
  } v;
  delegate<bool(void*)> fn(&v, &Visitor::Visit);
  EXPECT_TRUE(pool.for_each_used(fn));
  std::vector<void*> items;
  for (int i = 0; i < 20; ++i) items.push_back(pool.alloc());
  for (int i = 0; i < 20; i += 3) pool.free(items[i]);
  std::set<void*> live;
  for (int i = 0; i < 20; ++i)
    if (i % 3) live.insert(items[i]);
  EXPECT_TRUE(pool.for_each_used(fn));
  EXPECT_EQ(v.visited, live);
  v.visited.clear();
  v.refuseAfter = 2;
  EXPECT_FALSE(pool.for_each_used(fn));
  EXPECT_EQ(v.visited.size(), live.size());  // every item is still visited
  for (void* p : live) pool.free(p);
  v.visited.clear();
  EXPECT_TRUE(pool.for_each_used(fn));
  EXPECT_TRUE(v.visited.empty());
}

TEST(DtlRawPool, ResetReinitAndDestroy) {
  rawPool pool;
  ASSERT_TRUE(pool.init(32, 4096, "x", 7));
  EXPECT_EQ(pool.flags(), 7u);
  for (int i = 0; i < 500; ++i) pool.alloc();
  EXPECT_GT(pool.chunk_count(), 1u);
  pool.reset();
  EXPECT_EQ(pool.count(), 0u);
  EXPECT_EQ(pool.chunk_count(), 0u);
  ASSERT_NE(pool.alloc(), nullptr);
  pool.reset();
  // A second init frees the chunks with nothing in use and starts over with the new layout.
  for (int i = 0; i < 3; ++i) pool.alloc();
  pool.free(pool.alloc());
  pool.reset();
  ASSERT_TRUE(pool.init(100, 8192, "y"));
  EXPECT_EQ(pool.item_size(), 100u);
  EXPECT_EQ(pool.items_per_chunk(), (8192u - 16u) / 100u);
  EXPECT_EQ(pool.count(), 0u);
  void* kept = pool.alloc();
  EXPECT_NE(kept, nullptr);
  pool.free(kept);
  EXPECT_FALSE(pool.init(100, 64, "too small"));
  EXPECT_EQ(pool.alloc(), nullptr);
  pool.destroy();
  EXPECT_FALSE(pool.is_init());
  EXPECT_EQ(pool.count(), 0u);
}

}  // namespace
