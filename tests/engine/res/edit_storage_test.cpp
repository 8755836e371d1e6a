// Where editable trees keep their cells and lists, and how a context finds its ids: large and
// edited trees read back exactly, and every id search answers as a scan of the table would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/CResContext.h"
#include "res/EditRes.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using NS = qot::HashStringNS;

NS Name(u32 i) { return NS(("id" + std::to_string(i)).c_str()); }

// The answer AddId must give: the first identical entry, or the next position.
s32 FirstOf(const res::CResContext& context, const NS& id) {
  for (u32 i = 0; i < context.mIds.size(); ++i)
    if (context.mIds[i] == id) return s32(i);
  return s32(context.mIds.size());
}

void ExpectAddIdLikeAScan(res::CResContext& context, const std::vector<NS>& ids, const char* step) {
  for (const NS& id : ids) {
    const s32 expected = FirstOf(context, id);
    ASSERT_EQ(context.AddId(id), expected) << step << " " << id.c_str();
  }
}

TEST(ResContext, IdsAreFoundAsAScanFindsThemWhateverWroteTheTable) {
  res::CResContext context;
  std::vector<NS> many;
  for (u32 i = 0; i < 5000; ++i) many.push_back(Name(i));
  ExpectAddIdLikeAScan(context, many, "added");
  ExpectAddIdLikeAScan(context, many, "added again");
  EXPECT_EQ(context.mIds.size(), 5000u);

  // Entries written into the table directly: appended ones (a duplicate first, so the earlier
  // position must still answer), the table cut back, then refilled with other ids.
  ASSERT_TRUE(context.mIds.push_back(Name(3)));
  ASSERT_TRUE(context.mIds.push_back(Name(7000)));
  ExpectAddIdLikeAScan(context, {Name(3), Name(7000), Name(7001)}, "appended directly");
  ASSERT_TRUE(context.mIds.resize(40));
  for (u32 i = 0; i < 100; ++i) ASSERT_TRUE(context.mIds.push_back(Name(9000 + i)));
  ExpectAddIdLikeAScan(context, {Name(10), Name(39), Name(40), Name(4999), Name(9000), Name(9099), Name(9100)},
                       "cut and refilled");

  res::CResContext copy(context);
  ExpectAddIdLikeAScan(copy, {Name(9050), Name(20), Name(123456)}, "copy");
  copy = res::CResContext();
  EXPECT_EQ(copy.AddId(Name(9050)), 0);

  context.Clear();
  ExpectAddIdLikeAScan(context, {Name(4), Name(5), Name(4)}, "cleared");
  EXPECT_EQ(context.mIds.size(), 2u);
}

// A tree of containers of every list size from empty to beyond a pool block, edited in ways that
// give lists back and take them again, reads back exactly; cleared and rebuilt it does again.
TEST(EditStorage, TreesOfEverySizeReadBackAfterEdits) {
  EditRes tree;
  for (int round = 0; round < 2; ++round) {
    CEditResRef root = tree.GetRoot();
    std::vector<u32> sizes;
    for (u32 n = 0; n <= 300; n += (n < 20 ? 1 : 37)) sizes.push_back(n);
    for (u32 n : sizes) {
      CEditResRef list = root.AddPair(Name(n), res::TYPE_ARRAY).value;
      CEditResRef dict = root.AddPair(Name(10000 + n), res::TYPE_DICT).value;
      for (u32 k = 0; k < n; ++k) {
        ASSERT_TRUE(list.Add(k * 3 + u32(round)).ok);
        ASSERT_TRUE(dict.AddPair(Name(k), s32(k) - 5).ok);
      }
    }
    // Emptied lists give their blocks back; new lists take them again without touching the rest.
    for (u32 n : sizes) {
      if (n % 2) {
        ASSERT_TRUE(root.Find(Name(n)).DetachChildren());
      }
    }
    for (u32 n : sizes) {
      CEditResRef replaced = root.AddPair(Name(20000 + n), res::TYPE_ARRAY).value;
      for (u32 k = 0; k < n; ++k) ASSERT_TRUE(replaced.Add(res::StrData(std::to_string(k).c_str())).ok);
    }
    // A copy taken over by a cell moves the copied list there and gives the copy's back.
    const u32 last = sizes.back();
    ASSERT_GT(last, 256u);
    ASSERT_TRUE(root.Find(Name(10000 + last)).SetVal(root.Find(Name(10000 + 19))));

    for (u32 n : sizes) {
      const CEditResRef list = root.Find(Name(n));
      ASSERT_EQ(list.GetSize(), n % 2 ? 0u : n) << n;
      for (u32 k = 0; k < list.GetSize(); ++k) ASSERT_EQ(list.Item(k).GetUInt(), k * 3 + u32(round));
      const CEditResRef dict = root.Find(Name(10000 + n));
      const u32 pairs = n == last ? 19 : n;
      ASSERT_EQ(dict.GetSize(), pairs) << n;
      for (u32 k = 0; k < pairs; ++k) ASSERT_EQ(dict.Find(Name(k)).GetInt(), s32(k) - 5);
      const CEditResRef replaced = root.Find(Name(20000 + n));
      ASSERT_EQ(replaced.GetSize(), n);
      for (u32 k = 0; k < n; ++k) ASSERT_EQ(std::string(replaced.Item(k).AsString("")), std::to_string(k));
    }
    tree.Clear(round);
  }
}

}  // namespace
