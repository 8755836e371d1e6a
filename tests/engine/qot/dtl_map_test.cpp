#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qot/dtl/map.h"
#include "qot/dtl/set.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/dtl/string.h"

using qoz::u32;
using namespace qoz::dtl;

namespace {

TEST(DtlMap, KeepsKeysSortedAndUnique) {
  map<int, string> m;
  const int keys[] = {5, 1, 9, 3, 7};
  for (int k : keys) EXPECT_TRUE(m.insert(k, string("v")).second);
  EXPECT_FALSE(m.insert(3, string("again")).second);
  EXPECT_STREQ(m.find(3)->second.c_str(), "v");
  int prev = -1;
  for (auto& [k, v] : m) {
    EXPECT_LT(prev, k);
    prev = k;
  }
  m[4] = "four";
  m[5] = "five";
  EXPECT_EQ(m.size(), 6u);
  EXPECT_STREQ(m.get(4)->c_str(), "four");
  EXPECT_STREQ(m[5].c_str(), "five");
  EXPECT_EQ(m.find(2), m.end());
  EXPECT_EQ(m.get(2), nullptr);
  EXPECT_EQ(m.erase(2), 0u);
  EXPECT_EQ(m.erase(1), 1u);
  EXPECT_EQ(m.begin()->first, 3);
  EXPECT_EQ(m.lower_bound(6)->first, 7);
  EXPECT_EQ(m.upper_bound(7)->first, 9);
  m.set(9, "nine");
  EXPECT_STREQ(m.get(9)->c_str(), "nine");
  map<int, string> copy(m);
  EXPECT_TRUE(copy == m);
}

TEST(DtlSet, InsertFindErase) {
  set<int> s;
  for (int k : {4, 2, 8, 2, 6}) s.insert(k);
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], 2);
  EXPECT_EQ(s[3], 8);
  EXPECT_TRUE(s.contains(6));
  EXPECT_FALSE(s.contains(5));
  EXPECT_EQ(s.erase(4), 1u);
  EXPECT_EQ(s.erase(4), 0u);
  EXPECT_EQ(s.size(), 3u);
}

TEST(DtlSortedVector, SortsWhenTailExceedsAQuarterOfMoreThan16) {
  sorted_vector<u32, int> v;
  // Descending keys, so an unsorted tail is easy to tell from a sorted prefix.
  for (u32 i = 0; i < 17; ++i) {
    ASSERT_NE(v.push_back(100 - i, static_cast<int>(i)), nullptr);
    EXPECT_EQ(v.sorted_count(), 0u) << i;
  }
  v.push_back(50, 17);  // 17 held, all unsorted: sort first, then append
  EXPECT_EQ(v.sorted_count(), 17u);
  EXPECT_EQ(v.size(), 18u);
  EXPECT_EQ(v[0].key, 84u);
  EXPECT_EQ(v[16].key, 100u);
  EXPECT_EQ(v[17].key, 50u);
  // From 18 elements the tail may grow while tail * 4 <= size.
  u32 sortedAt = 0;
  for (u32 i = 0; i < 10 && !sortedAt; ++i) {
    v.push_back(40 - i, 0);
    if (v.sorted_count() != 17u) sortedAt = v.size();
  }
  EXPECT_EQ(sortedAt, 24u);  // 23 held with a tail of 6 (> 23 / 4): sorted, then the 24th appended
  EXPECT_EQ(v.sorted_count(), 23u);
  for (u32 i = 1; i < v.sorted_count(); ++i) EXPECT_LE(v[i - 1].key, v[i].key);
  // Every key is found, whether in the prefix or the tail.
  for (u32 i = 0; i < 17; ++i) ASSERT_NE(v.find(100 - i), nullptr);
  EXPECT_EQ(*v.find_value(50), 17);
  EXPECT_NE(v.find(35), nullptr);  // the last one appended, in the tail
  EXPECT_EQ(v.find(34), nullptr);
  EXPECT_EQ(v.find(1000), nullptr);
  EXPECT_TRUE(v.erase(90));
  EXPECT_EQ(v.find(90), nullptr);
  EXPECT_EQ(v.sorted_count(), 22u);
  v.free_mem();
  EXPECT_EQ(v.sorted_count(), 0u);
  EXPECT_EQ(v.find(50), nullptr);
}

TEST(DtlHeapSort, SortsArbitraryInput) {
  unsigned seed = 12345;
  for (int n : {0, 1, 2, 3, 17, 100}) {
    std::vector<int> a(n);
    for (int& x : a) x = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 50;
    std::vector<int> b = a;
    __heapsort(a.data(), a.data() + a.size(), less<int>());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

}  // namespace
