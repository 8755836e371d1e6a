// Item records in full and merge mode, what a description writes back, and copies.
#include <gtest/gtest.h>

#include "Data/CStatsTable.h"
#include "ShopFixture.h"
#include "qot/hash/hash.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using namespace game;

class ShopDesc : public ShopTest {
 protected:
  // A full-mode read of the record text into a fresh description.
  bool Read(CShopDesc& desc, const std::string& record, bool merge = false) { return desc.Load(Doc(record), nullptr, merge); }
};

TEST_F(ShopDesc, FullRecordsNeedLevelCoinAndSlotAndKeepTheirNamesAsWritten) {
  struct Case {
    const char* record;
    bool ok;
    const char* name;
    s32 price;
    s32 hidden;
  };
  const Case cases[] = {
      {"{ .name foo .level 1 .coin Grind .slot weapon .price 30 }", true, "FOO", 30, 0},
      {"{ .name \"foo\" .level 1 .coin grind .slot WEAPON }", true, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .coin Grind .slot weapon .hidden ALWAYS }", true, "foo", 0, 2},
      {"{ .name \"foo\" .level 1 .coin Grind .slot weapon .hidden true }", true, "foo", 0, 1},
      {"{ .name \"foo\" .level 1 .coin Grind .slot weapon .hidden sometimes }", true, "foo", 0, 0},
      {"{ .name \"foo\" .coin Grind .slot weapon }", false, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .slot weapon }", false, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .coin Grind }", false, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .coin Gold .slot weapon }", false, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .coin Grind .slot wings }", false, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .coin Grind .slot weapon .body_type tall }", false, "foo", 0, 0},
      {"{ .name \"foo\" .level 1 .coin Grind .slot weapon .icon \"../../etc/passwd\" }", false, "foo", 0, 0},
      {"{ .level 1 .coin Grind .slot weapon }", false, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    CShopDesc desc;
    EXPECT_EQ(Read(desc, c.record), c.ok);
    if (!c.ok) continue;
    EXPECT_STREQ(desc.GetName(), c.name);
    EXPECT_EQ(desc.GetId(), qot::Crc32(c.name, u32(strlen(c.name))));
    EXPECT_EQ(desc.GetPrice(), c.price);
    EXPECT_EQ(desc.GetHidden(), c.hidden);
    EXPECT_EQ(desc.GetLifetime(), -1);
  }
  CShopDesc upper, lower;
  ASSERT_TRUE(Read(upper, "{ .name foo .level 1 .coin Grind .slot weapon }"));
  ASSERT_TRUE(Read(lower, "{ .name \"foo\" .level 1 .coin Grind .slot weapon }"));
  EXPECT_NE(upper.GetId(), lower.GetId());
}

// Numbers out of their range are refused with what was wrong, never wrapped: a price of -5 read as
// unsigned would sell the item for 4,294,967,291, a bundle entry of -5 coins would pay 4 billion,
// a lifetime of -100 would be a deal that never ends. A float's fraction is dropped as before.
TEST_F(ShopDesc, NumbersOutOfTheirRangeAreRefusedWithTheReason) {
  const std::string base = "{ .name \"foo\" .coin Grind .slot weapon ";
  struct Case {
    const char* keys;
    const char* fault;  // null: read
  } cases[] = {
      {".level 1 .price 2147483647", nullptr},
      {".level 1 .price 12.9", nullptr},
      {".level 1 .price -5", "\"price\""},
      {".level 1 .price -0.5", "\"price\""},
      {".level 1 .price 2147483648", "\"price\""},
      {".level 1 .price 5000000000.0", "\"price\""},
      {".level 1 .price \"100\"", "\"price\""},
      {".level -1", "\"level\""},
      {".level 1 .sort_priority -2", "\"sort_priority\""},
      {".level 1 .amount -3", "\"amount\""},
      {".level 1 .amount 4294967295", "\"amount\""},
      {".level 1 .lifetime_secs -1", nullptr},
      {".level 1 .lifetime_secs 0", nullptr},
      {".level 1 .lifetime_secs -100", "\"lifetime_secs\""},
      {".level 1 .lifetime_secs 3000000000", "\"lifetime_secs\""},
      {".level 1 .bundles [ [ cash_small_pack -1 ] [ cash_small_pack 2000 ] ]", nullptr},
      {".level 1 .bundles [ [ cash_small_pack -5 ] ]", "\"bundles\""},
      {".level 1 .bundles [ [ cash_small_pack 4294967295 ] ]", "\"bundles\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    CShopDesc desc;
    EXPECT_EQ(Read(desc, base + c.keys + " }"), c.fault == nullptr);
    if (!c.fault) {
      EXPECT_EQ(desc.GetLoadFault(), nullptr);
      EXPECT_GE(desc.GetPrice(), 0);
      continue;
    }
    ASSERT_NE(desc.GetLoadFault(), nullptr);
    EXPECT_NE(std::string(desc.GetLoadFault()).find(c.fault), std::string::npos) << desc.GetLoadFault();
  }
  // A merge is held to the same ranges.
  CShopDesc desc;
  ASSERT_TRUE(Read(desc, base + ".level 1 .price 30 }"));
  EXPECT_FALSE(Read(desc, "{ .name \"foo\" .price -30 }", true));
  EXPECT_EQ(desc.GetPrice(), 30);
}

TEST_F(ShopDesc, EveryKeyOfAFullRecord) {
  CShopDesc desc;
  ASSERT_TRUE(Read(desc,
                   "{ .name \"hood\" .display_name HOOD_NAME .icon \"gui/hood.tex\" .large_icon @\"gui/hood_big.tex\""
                   "  .amount_icon 'GUIAtlas/TS_shop_money_ICON' .level 3 .sort_priority 7 .coin Premium .slot head"
                   "  .price 12.6 .amount 4 .unique false .gift_on_unlock true .body_type FEMALE .lifetime_secs 3600"
                   "  .user_stats { .armor [ 2 ] } .shop_stats { .discount [ 5 ] }"
                   "  .entity_template { .head [ hood_a hood_b ] .body [ coat ] }"
                   "  .bundles [ item_a [ \"item_b\" 3 ] [ 7 ] ] .tags [ warm Warm dark ]"
                   "  .overrides_slots [ weapon nothing head ] }"));
  EXPECT_STREQ(desc.GetDisplayName(), "HOOD_NAME");
  EXPECT_STREQ(desc.GetIcon(), "gui/hood.tex");
  EXPECT_STREQ(desc.GetLargeIcon(), "gui/hood_big.tex");
  EXPECT_STREQ(desc.GetAmountIcon(), "GUIAtlas/TS_shop_money_ICON");
  EXPECT_EQ(desc.GetLevel(), 3u);
  EXPECT_EQ(desc.GetSortPriority(), 7u);
  EXPECT_EQ(desc.GetCoin(), COIN_TYPE_PREMIUM);
  EXPECT_EQ(desc.GetSlot(), 1);
  EXPECT_EQ(desc.GetPrice(), 12);  // read as unsigned
  EXPECT_EQ(desc.GetAmount(), 4u);
  EXPECT_FALSE(desc.IsUnique());
  EXPECT_TRUE(desc.IsGiftOnUnlock());
  EXPECT_EQ(desc.GetBodyType(), 1);
  EXPECT_EQ(desc.GetLifetime(), 3600);
  ASSERT_NE(desc.GetUserStats(), nullptr);
  EXPECT_EQ(desc.GetUserStats()->GetStat(GetStatId("armor"), 0), 2.0f);
  EXPECT_EQ(desc.GetShopStats()->GetStat(GetStatId("discount"), 0), 5.0f);
  EXPECT_STREQ(desc.GetEntityTemplate(), "hood_a");
  EXPECT_EQ(desc.GetTemplateSlotCount(), 2u);
  EXPECT_EQ(desc.GetTemplateCount(CShopDesc::TName("HEAD")), 2u);
  EXPECT_STREQ(desc.GetTemplate(CShopDesc::TName("head"), 1), "hood_b");
  EXPECT_EQ(desc.GetTemplate(CShopDesc::TName("head"), 2), nullptr);
  EXPECT_TRUE(desc.GetTemplateSlot(2).IsEmpty());
  const CShopDesc::TBundleInfo* bundles = desc.GetBundleInfo();
  ASSERT_NE(bundles, nullptr);
  ASSERT_EQ(bundles->size(), 3u);
  EXPECT_STREQ((*bundles)[0].mName, "item_a");
  EXPECT_EQ((*bundles)[0].mAmount, -1);
  EXPECT_STREQ((*bundles)[1].mName, "item_b");
  EXPECT_EQ((*bundles)[1].mAmount, 3);
  EXPECT_EQ((*bundles)[2].mName, nullptr);
  EXPECT_EQ((*bundles)[2].mAmount, 7);
  for (const auto& entry : *bundles) EXPECT_EQ(entry.mId, CShopDesc::kUnresolvedId);
  ASSERT_NE(desc.GetTags(), nullptr);
  EXPECT_EQ(desc.GetTags()->GetCount(), 2u);
  EXPECT_TRUE(desc.HasTag(CShopDesc::TName("DARK")));
  EXPECT_TRUE(desc.HasTag(CShopDesc::TName("HOOD")));  // its own name
  EXPECT_FALSE(desc.HasTag(CShopDesc::TName("cold")));
  EXPECT_EQ(desc.GetOverriddenSlots(), 0x3u);
}

TEST_F(ShopDesc, AMergeChangesOnlyWhatItNamesButEndsTheLifetime) {
  CShopDesc desc;
  ASSERT_TRUE(Read(desc, "{ .name \"deal\" .level 4 .coin Premium .slot deals .price 30 .hidden true"
                         "  .lifetime_secs 600 .bundles [ a b ] }"));
  const u32 id = desc.GetId();
  ASSERT_TRUE(Read(desc, "{ .name DEAL .price 20 }", true));
  // The item named in another case stays the same item.
  EXPECT_STREQ(desc.GetName(), "deal");
  EXPECT_EQ(desc.GetId(), id);
  EXPECT_EQ(desc.GetPrice(), 20);
  EXPECT_EQ(desc.GetLevel(), 4u);
  EXPECT_EQ(desc.GetCoin(), COIN_TYPE_PREMIUM);
  EXPECT_EQ(desc.GetSlot(), 11);
  EXPECT_EQ(desc.GetHidden(), 1);
  EXPECT_EQ(desc.GetBundleInfo()->size(), 2u);
  EXPECT_EQ(desc.GetLifetime(), -1);
  // A merge's shop stats are modifiers of the stats the item has; a failing merge keeps its earlier
  // steps, and the failing step changes nothing.
  ASSERT_TRUE(Read(desc, "{ .shop_stats { .price [ 5 ] } .name \"deal\" }", true));
  EXPECT_EQ(desc.GetPrice(), 25);
  EXPECT_FALSE(Read(desc, "{ .name \"deal\" .price 9 .coin Gold }", true));
  EXPECT_EQ(desc.GetPrice(), 9);
  EXPECT_EQ(desc.GetCoin(), COIN_TYPE_PREMIUM);
  // Templates are only ever added to.
  desc.AddEntityTemplate(CShopDesc::TName("deals"), "first");
  ASSERT_TRUE(Read(desc, "{ .name \"deal\" .entity_template { .deals [ second ] } }", true));
  EXPECT_EQ(desc.GetTemplateCount(CShopDesc::TName("deals")), 2u);
  EXPECT_STREQ(desc.GetEntityTemplate(), "first");
}

TEST_F(ShopDesc, ListsAndTextsAreBoundedAndTheBiggestLegitimateOnesRead) {
  auto bundles = [](u32 n) {
    std::string text = "{ .name \"big\" .level 1 .coin Premium .slot bundle .bundles [";
    for (u32 i = 0; i < n; ++i) text += " item_" + std::to_string(i);
    return text + " ] }";
  };
  auto tags = [](u32 n) {
    std::string text = "{ .name \"big\" .level 1 .coin Premium .slot bundle .tags [";
    for (u32 i = 0; i < n; ++i) text += " tag_" + std::to_string(i);
    return text + " ] }";
  };
  auto templates = [](u32 n) {
    std::string text = "{ .name \"big\" .level 1 .coin Premium .slot bundle .entity_template { .bundle [";
    for (u32 i = 0; i < n; ++i) text += " t" + std::to_string(i);
    return text + " ] } }";
  };
  const std::string longName(CShopDesc::kMaxTextLength - 1, 'n');
  const std::pair<std::string, bool> cases[] = {
      {bundles(CShopDesc::kMaxBundleItems), true},       {bundles(CShopDesc::kMaxBundleItems + 1), false},
      {tags(CShopDesc::kMaxTags), true},                 {tags(CShopDesc::kMaxTags + 1), false},
      {templates(CShopDesc::kMaxTemplatesPerSlot), true}, {templates(CShopDesc::kMaxTemplatesPerSlot + 1), false},
      {"{ .name \"" + longName + "\" .level 1 .coin Grind .slot head }", true},
      {"{ .name \"" + longName + "n\" .level 1 .coin Grind .slot head }", false},
  };
  for (const auto& [record, ok] : cases) {
    SCOPED_TRACE(record.substr(0, 80));
    CShopDesc desc;
    EXPECT_EQ(Read(desc, record), ok);
  }
}

TEST_F(ShopDesc, SaveWritesWhatAReadGivesBack) {
  CShopDesc desc;
  ASSERT_TRUE(Read(desc, "{ .name \"pack\" .display_name PACK .icon \"gui/pack.tex\" .level 2 .amount 50 .price 3"
                         "  .coin RealMoney .slot bank .bundles [ a [ \"b\" 2 ] ] .tags [ x ] }"));
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(desc.Save(root));
  res::CEditResRef empty;
  EXPECT_FALSE(desc.Save(empty));
  res::CRes written;
  ASSERT_TRUE(res::EditRes::ToRes(tree, written));
  CShopDesc back;
  ASSERT_TRUE(back.Load(resLock(&written), nullptr, false));
  EXPECT_STREQ(back.GetName(), "PACK");  // written as an id
  EXPECT_STREQ(back.GetDisplayName(), "PACK");
  EXPECT_STREQ(back.GetIcon(), "gui/pack.tex");
  EXPECT_EQ(back.GetLevel(), 2u);
  EXPECT_EQ(back.GetAmount(), 50u);
  EXPECT_EQ(back.GetPrice(), 3);
  EXPECT_EQ(back.GetCoin(), COIN_TYPE_REAL_MONEY);
  EXPECT_EQ(back.GetSlot(), 6);
  ASSERT_NE(back.GetBundleInfo(), nullptr);
  EXPECT_EQ((*back.GetBundleInfo())[0].mAmount, -1);
  EXPECT_EQ((*back.GetBundleInfo())[1].mAmount, 2);
  EXPECT_EQ(back.GetTags(), nullptr);  // tags are not written
}

TEST_F(ShopDesc, ACopyCarriesEverythingTheLifetimeIncluded) {
  CShopDesc source, copy;
  ASSERT_TRUE(Read(source, "{ .name \"deal\" .level 4 .coin Premium .slot deals .price 30 .lifetime_secs 600"
                           "  .bundles [ a ] .tags [ t ] .entity_template { .deals [ \"x\" ] } .user_stats { .s [ 1 ] } }"));
  ASSERT_TRUE(Read(copy, "{ .name \"other\" .level 1 .coin Grind .slot head .lifetime_secs 5 }"));
  EXPECT_FALSE(source.CopyTo(nullptr));
  ASSERT_TRUE(source.CopyTo(&copy));
  EXPECT_STREQ(copy.GetName(), "deal");
  EXPECT_EQ(copy.GetId(), source.GetId());
  EXPECT_EQ(copy.GetLevel(), 4u);
  EXPECT_EQ(copy.GetSlot(), 11);
  EXPECT_EQ(copy.GetLifetime(), 600);
  EXPECT_STREQ(copy.GetEntityTemplate(), "x");
  EXPECT_TRUE(copy.HasTag(CShopDesc::TName("t")));
  ASSERT_NE(copy.GetBundleInfo(), nullptr);
  EXPECT_STREQ((*copy.GetBundleInfo())[0].mName, "a");
  ASSERT_NE(copy.GetUserStats(), nullptr);
  CShopDesc fresh;
  ASSERT_TRUE(source.CopyTo(&fresh));
  EXPECT_EQ(fresh.GetPrice(), 30);
}

}  // namespace
}  // namespace qoz::test
