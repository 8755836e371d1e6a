// The deal timer table: its entries, and its stored form read from and written to the user profile's
// data, including tables that name items the catalogue no longer has.
#include <tuple>

#include "ShopFixture.h"
#include "Shop/CItemMetadataDict.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using namespace game;

const char* const kDeals =
    "{ .shop_items {"
    "  .a { .name \"deal_a\" .level 1 .coin Premium .slot deals .price 10 }"
    "  .b { .name \"deal_b\" .level 1 .coin Premium .slot deals .price 20 }"
    "  .c { .name \"deal_c\" .level 1 .coin Grind .slot deals .price 30 } } }";

class DealTimers : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    ASSERT_TRUE(LoadShop(kDeals));
  }
  u32 Id(const char* name) { return Shop()->FindItemByName(name)->GetId(); }
  // The table's entries as (name, expiry, push time), in order.
  std::vector<std::tuple<std::string, u32, u32>> Entries(CItemMetadataDict& table) {
    std::vector<std::tuple<std::string, u32, u32>> out;
    for (u32 i = 0; i < table.GetCount(); ++i) {
      const u32 id = u32(table.GetItemIdAt(i));
      const CItemMetadata* m = table.Find(id);
      const CShopDesc* item = Shop()->FindItemById(id);
      out.emplace_back(item ? item->GetName() : "?", m->mExpiry, m->mPushTime);
    }
    return out;
  }
  // What Save writes, in the text form.
  std::string Saved(const CItemMetadataDict& table, bool* result) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    *result = table.Save(root);
    res::CRes written;
    if (!res::EditRes::ToRes(tree, written)) return "<unwritten>";
    mDocs.emplace_back(std::make_unique<datatest::TextRes>("{ }"));
    mDocs.back()->res = written;
    mDocs.back()->ok = true;
    return TextOf(mDocs.back()->root());
  }
  static std::string TextOf(const resLock& dict) {
    std::string out;
    for (u32 i = 0; i < dict.GetSize(); ++i) {
      out += std::string(dict.DictKey(i).AsString("?")) + "=";
      const resLock v = dict.DictVal(i);
      out += std::to_string(v.DictFind("expires").AsUInt(0)) + "/" + std::to_string(v.DictFind("time_limit_push_sched").AsUInt(0)) + " ";
    }
    return out;
  }
};

using TEntries = std::vector<std::tuple<std::string, u32, u32>>;

TEST_F(DealTimers, EntriesAreFoundAddedAndMarked) {
  CItemMetadataDict table;
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.GetOrAdd(Id("deal_a"), false), nullptr);
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.GetItemIdAt(0), -1);
  CItemMetadata* a = table.GetOrAdd(Id("deal_a"), true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->mExpiry, 0u);
  EXPECT_EQ(a->mPushTime, 0u);
  EXPECT_FALSE(table.HasChanges());
  a->mChanged = true;
  EXPECT_TRUE(table.HasChanges());
  table.ClearChanges();
  EXPECT_FALSE(table.HasChanges());
  // Many entries: each found again, in the order added.
  for (u32 id = 1; id <= 1000; ++id) ASSERT_NE(table.GetOrAdd(id * 7919u, true), nullptr);
  EXPECT_EQ(table.GetCount(), 1001u);
  EXPECT_EQ(table.GetOrAdd(Id("deal_a"), true), table.Find(Id("deal_a")));
  EXPECT_EQ(table.GetCount(), 1001u);
  for (u32 id = 1; id <= 1000; ++id) EXPECT_EQ(table.GetItemIdAt(id), s32(id * 7919u));
}

TEST_F(DealTimers, StoredTablesLoad) {
  struct {
    const char* stored;
    bool result;
    TEntries want;
  } cases[] = {
      {"{ .deal_a { .expires 5000 } }", true, {{"deal_a", 5000, 0}}},
      {"{ .deal_a { } }", true, {{"deal_a", 0xFFFFFFFFu, 0}}},
      {"{ .deal_a { .expires 5000 .time_limit_push_sched 4000 } .deal_b { .expires 9 } }", true,
       {{"deal_a", 5000, 4000}, {"deal_b", 9, 0}}},
      {"{ }", true, {}},
      // A pair naming an item the catalogue lost is skipped; the pairs after it still load.
      {"{ .gone { .expires 1 } .deal_b { .expires 7000 } .deal_c { .expires 8000 } }", false,
       {{"deal_b", 7000, 0}, {"deal_c", 8000, 0}}},
      // So is a value that is no dictionary.
      {"{ .deal_a 12 .deal_b { .expires 3 } }", false, {{"deal_a", 0, 0}, {"deal_b", 3, 0}}},
      {"{ .DEAL_A { .expires 4 } }", true, {{"deal_a", 4, 0}}},
      // Times that are no unsigned seconds (a damaged save) are not read, not wrapped to a deal that
      // never ends: the timer starts afresh.
      {"{ .deal_a { .expires -5 } .deal_b { .expires 3 } }", false, {{"deal_a", 0, 0}, {"deal_b", 3, 0}}},
      {"{ .deal_a { .expires 5000 .time_limit_push_sched -1 } }", false, {{"deal_a", 0, 0}}},
      {"{ .deal_a { .expires 5000000000.0 } }", false, {{"deal_a", 0, 0}}},
      {"{ .deal_a { .expires \"soon\" } }", false, {{"deal_a", 0, 0}}},
  };
  for (const auto& c : cases) {
    CItemMetadataDict table;
    EXPECT_EQ(table.Load(Doc(c.stored)), c.result) << c.stored;
    EXPECT_EQ(Entries(table), c.want) << c.stored;
  }
  CItemMetadataDict table;
  EXPECT_FALSE(table.Load(resLock()));
  EXPECT_FALSE(table.Load(Doc("{ .x [ 1 ] }").DictFind("x")));
}

TEST_F(DealTimers, ATimerAlreadyRunningKeepsItsTimes) {
  CItemMetadataDict table;
  CItemMetadata* a = table.GetOrAdd(Id("deal_a"), true);
  a->mExpiry = 7000;
  a->mChanged = true;
  EXPECT_TRUE(table.Load(Doc("{ .deal_a { .expires 5000 .time_limit_push_sched 4000 } }")));
  EXPECT_EQ(Entries(table), (TEntries{{"deal_a", 7000, 0}}));
  EXPECT_TRUE(table.HasChanges());
}

TEST_F(DealTimers, TablesSave) {
  bool result = false;
  CItemMetadataDict empty;
  EXPECT_EQ(Saved(empty, &result), "");
  EXPECT_TRUE(result);
  res::CEditResRef nowhere;
  EXPECT_FALSE(empty.Save(nowhere));

  CItemMetadataDict table;
  table.GetOrAdd(Id("deal_a"), true)->mExpiry = 5000;
  CItemMetadata* b = table.GetOrAdd(Id("deal_b"), true);
  b->mExpiry = 6000;
  b->mPushTime = 5500;
  EXPECT_EQ(Saved(table, &result), "deal_a=5000/0 deal_b=6000/5500 ");
  EXPECT_TRUE(result);
  // An entry whose item left the catalogue is not written; the ones after it are.
  CItemMetadataDict lost;
  lost.GetOrAdd(Id("deal_a"), true)->mExpiry = 1;
  lost.GetOrAdd(424242u, true)->mExpiry = 2;
  lost.GetOrAdd(Id("deal_c"), true)->mExpiry = 3;
  EXPECT_EQ(Saved(lost, &result), "deal_a=1/0 deal_c=3/0 ");
  EXPECT_FALSE(result);
}

TEST_F(DealTimers, ASavedTableLoadsBackAsItWas) {
  CItemMetadataDict table;
  table.GetOrAdd(Id("deal_c"), true)->mExpiry = 0xFFFFFFFFu;
  CItemMetadata* a = table.GetOrAdd(Id("deal_a"), true);
  a->mExpiry = 123456;
  a->mPushTime = 120000;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(table.Save(root));
  res::CRes written;
  ASSERT_TRUE(res::EditRes::ToRes(tree, written));
  CItemMetadataDict again;
  EXPECT_TRUE(again.Load(resLock(&written)));
  EXPECT_EQ(Entries(again), Entries(table));
}

}  // namespace
}  // namespace qoz::test
