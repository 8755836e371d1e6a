// The catalogue: documents and their includes, lookups, slot listings in shop order, overrides with
// their backups, store products, and the shop and event queries nobody answers yet.
#include <gtest/gtest.h>

#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/EventQueries.h"
#include "Game/CChannel.h"
#include "ShopFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TIdList = CShopInventory::TIdList;

const char* const kSmallShop =
    "{ .shop_items {"
    "  .a { .name \"rifle\" .level 2 .coin Grind .slot weapon .price 500 }"
    "  .b { .name \"RIFLE\" .level 1 .coin Grind .slot weapon .price 100 }"
    "  .c { .name \"cannon\" .level 2 .coin Premium .slot weapon .price 90 .tags [ heavy ] }"
    "  .d { .name \"pistol\" .level 2 .coin Grind .slot weapon .price 200 .body_type male }"
    "  .e { .name \"wand\" .level 2 .coin Grind .slot weapon .price 300 .body_type female .hidden true }"
    "  .f { .name \"top\" .level 9 .coin Grind .slot weapon .price 1 .sort_priority 3 }"
    "  .g { .name \"no_weapon\" .level 0 .coin Grind .slot weapon .hidden always }"
    "  .h { .name \"gold\" .level 1 .coin Premium .slot weapon_skin .price 5 .bundles [ cannon ] }"
    "  .i { .name \"cannon_day\" .level 1 .coin Premium .slot rental .price 3 .bundles [ cannon ] }"
    "  .j { .name \"cannon_week\" .level 1 .coin Premium .slot rental .price 9 .bundles [ cannon nothing ] }"
    "  .k { .name \"kit\" .level 1 .coin Premium .slot bundle .price 20 .bundles [ [ \"pistol\" 1 ] top ] }"
    "  .l { .name \"small_pack\" .level 0 .coin RealMoney .slot bank .price 2 }"
    "  .m { .name \"big_pack\" .level 0 .coin RealMoney .slot bank .price 1 }"
    "  .n { .name \"bad\" .level 1 .coin Gold .slot weapon } } }";

// A record the catalogue refuses is said at load, with the item's name and what was wrong; the rest
// of the document is read.
TEST_F(ShopTest, ARefusedRecordIsSaidAtLoad) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(LoadShop("{ .shop_items {"
                       "  .a { .name \"day_deal\" .level 1 .coin Premium .slot deals .price 20 .bundles [ [ cash_small_pack -5 ] ] }"
                       "  .b { .name \"hood\" .level 1 .coin Grind .slot head .price -300 }"
                       "  .c { .name \"coat\" .level 1 .coin Grind .slot body .price 300 } } }"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("shop catalogue: item \"day_deal\" refused: \"bundles\""), std::string::npos) << out;
  EXPECT_NE(out.find("shop catalogue: item \"hood\" refused: \"price\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"coat\""), std::string::npos) << out;
  EXPECT_EQ(Shop()->FindItemByName("day_deal"), nullptr);
  EXPECT_EQ(Shop()->FindItemByName("hood"), nullptr);
  ASSERT_NE(Shop()->FindItemByName("coat"), nullptr);
}

TEST_F(ShopTest, LookupsByNameIdAndTemplate) {
  ASSERT_TRUE(LoadShop(kSmallShop));
  EXPECT_EQ(Shop()->GetItemCount(), 13u);  // the bad record is dropped, the rest read
  const CShopDesc* first = Shop()->FindItemByName("Rifle");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName(), "rifle");
  EXPECT_EQ(Shop()->FindItemByName("RIFLE"), first);
  EXPECT_NE(Shop()->GetItem(1)->GetId(), first->GetId());  // "RIFLE" has an id of its own
  EXPECT_EQ(Shop()->FindItemById(Shop()->GetItem(1)->GetId()), Shop()->GetItem(1));
  EXPECT_EQ(Shop()->FindItemByName("nothing"), nullptr);
  EXPECT_EQ(Shop()->FindItemByName(nullptr), nullptr);
  EXPECT_EQ(Shop()->FindItemById(12345), nullptr);
  // The same name twice: by name the first, by id the last; the slot lists hold both.
  ASSERT_TRUE(LoadShop("{ .shop_items { .x { .name \"cannon\" .level 5 .coin Grind .slot weapon } } }"));
  EXPECT_EQ(Shop()->FindItemByName("cannon")->GetLevel(), 2u);
  EXPECT_EQ(Shop()->FindItemById(Shop()->FindItemByName("cannon")->GetId())->GetLevel(), 5u);
  TIdList ids;
  Shop()->GetItemsOfSlot(-1, 0, &ids, true, 5, 5, false, false, nullptr);
  EXPECT_EQ(ids.size(), 1u);
  // Templates: the first item whose own slot's first template matches.
  CShopDesc* templated = Shop()->AddItem(Doc("{ .name \"coat\" .level 1 .coin Grind .slot body }"), "Quill_Coat");
  ASSERT_NE(templated, nullptr);
  EXPECT_EQ(Shop()->FindItemByEntityTemplate("quill_coat"), templated);
  EXPECT_EQ(Shop()->FindItemByEntityTemplate("other"), nullptr);
  EXPECT_EQ(Shop()->FindItemByEntityTemplate(nullptr), nullptr);
  EXPECT_EQ(Shop()->AddItem(Doc("{ .name \"coat\" .level 1 .coin Grind }"), nullptr), nullptr);
}

TEST_F(ShopTest, SlotListingsFilterAndSortForTheShop) {
  ASSERT_TRUE(LoadShop(kSmallShop));
  TIdList ids;
  // Body type -1 takes only the items for any body; 0 adds the male ones.
  EXPECT_TRUE(Shop()->GetItemsOfSlot(-1, 0, &ids, true, -1, -1, false, false, nullptr));
  EXPECT_EQ(Names(ids), (std::vector<std::string>{"top", "no_weapon", "RIFLE", "cannon", "rifle"}));
  Shop()->GetItemsOfSlot(0, 0, &ids, true, -1, -1, false, false, nullptr);
  EXPECT_EQ(Names(ids), (std::vector<std::string>{"top", "no_weapon", "RIFLE", "cannon", "pistol", "rifle"}));
  Shop()->GetItemsOfSlot(1, 0, &ids, true, 1, 2, true, false, nullptr);
  EXPECT_EQ(Names(ids), (std::vector<std::string>{"RIFLE", "cannon", "rifle"}));
  CTagList heavy;
  heavy.Add(CTagList::TTag("HEAVY"));
  heavy.Add(CTagList::TTag("top"));  // an item's own name is its tag
  Shop()->GetItemsOfSlot(-1, 0, &ids, true, -1, -1, false, false, &heavy);
  EXPECT_EQ(Names(ids), (std::vector<std::string>{"top", "cannon"}));
  // Unique: ids already listed stay once; without clear the earlier entries count.
  Shop()->GetItemsOfSlot(-1, 0, &ids, false, -1, -1, false, true, nullptr);
  EXPECT_EQ(Names(ids), (std::vector<std::string>{"top", "cannon", "no_weapon", "RIFLE", "rifle"}));
  // Coin packs compare by price among themselves.
  Shop()->GetItemsOfSlot(-1, 6, &ids, true, -1, -1, false, false, nullptr);
  EXPECT_EQ(Names(ids), (std::vector<std::string>{"big_pack", "small_pack"}));
  // No items, with clear: false and empty; a slot past the table: false, the list untouched.
  EXPECT_FALSE(Shop()->GetItemsOfSlot(-1, 2, &ids, true, -1, -1, false, false, nullptr));
  EXPECT_TRUE(ids.empty());
  ids.push_back(7);
  EXPECT_FALSE(Shop()->GetItemsOfSlot(-1, 18, &ids, true, -1, -1, false, false, nullptr));
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_FALSE(Shop()->GetItemsOfSlot(-1, 0, nullptr, true, -1, -1, false, false, nullptr));
}

TEST_F(ShopTest, ShopOrderAndItsTies) {
  auto item = [&](const char* record) { return Shop()->AddItem(Doc(record), nullptr); };
  const CShopDesc* premium = item("{ .name \"p\" .level 1 .coin Premium .slot weapon .price 50 }");
  const CShopDesc* premiumCheap = item("{ .name \"pc\" .level 1 .coin Premium .slot weapon .price 5 }");
  const CShopDesc* grind = item("{ .name \"g\" .level 1 .coin Grind .slot weapon .price 10 }");
  const CShopDesc* grindDear = item("{ .name \"gd\" .level 1 .coin Grind .slot weapon .price 20 }");
  const CShopDesc* money = item("{ .name \"m\" .level 1 .coin RealMoney .slot weapon .price 1 }");
  const CShopDesc* moneyDear = item("{ .name \"md\" .level 1 .coin RealMoney .slot weapon .price 3 }");
  const CShopDesc* low = item("{ .name \"low\" .level 0 .coin Grind .slot weapon .price 99 }");
  const CShopDesc* priority = item("{ .name \"pri\" .level 9 .coin Grind .slot weapon .sort_priority 1 }");
  struct Case {
    const CShopDesc *a, *b;
    bool before;
  };
  const Case cases[] = {
      {premium, grind, true},       {grind, premium, false},     {grind, grindDear, true},
      {grindDear, grind, false},    {premiumCheap, premium, true}, {premium, premiumCheap, false},
      {money, moneyDear, false},    {moneyDear, money, false},    {grind, money, false},
      {money, grind, false},        {low, premiumCheap, true},   {priority, low, true},
      {premium, premium, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareShopOrder(c.a, c.b), c.before) << c.a->GetName() << " " << c.b->GetName();
}

TEST_F(ShopTest, BundlesRentalsSkinsAndEmptyItems) {
  ASSERT_TRUE(LoadShop(kSmallShop));
  const CShopDesc* cannon = Shop()->FindItemByName("cannon");
  const CShopDesc* week = Shop()->FindItemByName("cannon_week");
  const CShopDesc::TBundleInfo* bundle = week->GetBundleInfo();
  ASSERT_EQ(bundle->size(), 2u);
  EXPECT_EQ((*bundle)[0].mId, cannon->GetId());
  EXPECT_EQ((*bundle)[1].mId, CShopDesc::kUnresolvedId);  // no item of that name
  EXPECT_TRUE(Shop()->IsRentable(cannon->GetId()));
  EXPECT_FALSE(Shop()->IsRentable(Shop()->FindItemByName("top")->GetId()));
  EXPECT_FALSE(Shop()->IsRentable(CShopInventory::kNoItem));
  CShopInventory::TItemList rentals;
  EXPECT_TRUE(Shop()->GetRentalOptions(cannon->GetId(), &rentals));
  ASSERT_EQ(rentals.size(), 2u);
  EXPECT_STREQ(rentals[0]->GetName(), "cannon_day");
  EXPECT_FALSE(Shop()->GetRentalOptions(Shop()->FindItemByName("top")->GetId(), &rentals));
  EXPECT_TRUE(rentals.empty());
  TIdList skins;
  Shop()->GetSkinsForItem(cannon->GetId(), &skins);
  EXPECT_EQ(Names(skins), (std::vector<std::string>{"gold"}));
  skins.clear();
  Shop()->GetSkinsForItem(Shop()->FindItemByName("cannon_day")->GetId(), &skins);  // a rental has no skins
  Shop()->GetSkinsForItem(12345, &skins);
  EXPECT_TRUE(skins.empty());
  EXPECT_EQ(Shop()->GetEmptyItemOfSlot(0), Shop()->FindItemByName("no_weapon")->GetId());
  EXPECT_EQ(Shop()->GetEmptyItemOfSlot(1), CShopInventory::kNoItem);
  EXPECT_EQ(Shop()->GetEmptyItemOfSlot(18), CShopInventory::kNoItem);
  const u32 pistol = Shop()->FindItemByName("pistol")->GetId();
  EXPECT_EQ(Shop()->FindBundleContaining(1u << 8, pistol), Shop()->FindItemByName("kit")->GetId());
  EXPECT_EQ(Shop()->FindBundleContaining(1u << 10, pistol), CShopInventory::kNoItem);
  EXPECT_EQ(Shop()->FindBundleContaining(1u << 10 | 1u << 8, cannon->GetId()), Shop()->FindItemByName("cannon_day")->GetId());
  // Free items: not sold for money, price 0; ids by coin in ascending order.
  TIdList free;
  EXPECT_TRUE(Shop()->GetFreeItems(&free));
  EXPECT_EQ(Names(free), (std::vector<std::string>{"no_weapon"}));
  EXPECT_FALSE(Shop()->GetFreeItems(nullptr));
  TIdList money;
  EXPECT_TRUE(Shop()->GetItemIdsByCoin(COIN_TYPE_REAL_MONEY, &money, true));
  ASSERT_EQ(money.size(), 2u);
  EXPECT_LT(money[0], money[1]);
  EXPECT_FALSE(Shop()->GetItemIdsByCoin(COIN_TYPE_GIFT, &money, true));
}

TEST_F(ShopTest, IncludesAreReadFirstAndEachDocumentOnce) {
  mFiles.Write("data/qzb/one.bin",
               "{ .include [ @\"data/qzb/two.bin\" @\"data/qzb/one.bin\" @\"data/qzb/missing.bin\" \"/etc/passwd\" ]"
               "  .shop_items { .a { .name \"from_one\" .level 1 .coin Grind .slot head } } }");
  mFiles.Write("data/qzb/two.bin",
               "{ .include [ @\"data/qzb/one.bin\" @\"data/qzb/two.bin\" ]"
               "  .shop_items { .a { .name \"from_two\" .level 1 .coin Grind .slot head } } }");
  ASSERT_TRUE(LoadShop("{ .include [ @\"data/qzb/one.bin\" @\"data/qzb/two.bin\" ]"
                       "  .shop_items { .a { .name \"from_top\" .level 1 .coin Grind .slot head } } }"));
  ASSERT_EQ(Shop()->GetItemCount(), 3u);
  EXPECT_STREQ(Shop()->GetItem(0)->GetName(), "from_two");
  EXPECT_STREQ(Shop()->GetItem(1)->GetName(), "from_one");
  EXPECT_STREQ(Shop()->GetItem(2)->GetName(), "from_top");
  // A document that includes itself, read from its own file.
  Shop()->Clear();
  mFiles.Write("data/qzb/self.bin", "{ .include [ @\"data/qzb/self.bin\" ]"
                                    "  .shop_items { .a { .name \"self\" .level 1 .coin Grind .slot head } } }");
  resLock self;
  ASSERT_TRUE(OpenResLock(self, resFileId("data/qzb/self.bin")));
  EXPECT_TRUE(Shop()->Load(self));
  EXPECT_EQ(Shop()->GetItemCount(), 1u);
  // "include" must be a list: a single file yields false and none of the document's items.
  Shop()->Clear();
  EXPECT_FALSE(LoadShop("{ .include @\"data/qzb/two.bin\" .shop_items { .a { .name \"x\" .level 1 .coin Grind .slot head } } }"));
  EXPECT_EQ(Shop()->GetItemCount(), 0u);
  EXPECT_FALSE(Shop()->Load(resLock()));
}

// Includes nest as deep and a read opens as many documents as the limits say, and no further.
TEST_F(ShopTest, IncludeLimitsReadTheBiggestCatalogueAndCutWhatLiesBeyond) {
  const auto item = [](const std::string& name) {
    return " .shop_items { .a { .name \"" + name + "\" .level 1 .coin Grind .slot head } } }";
  };
  // A chain top -> d1 -> ... -> d(limit + 1): every document down to the limit's depth is read.
  const u32 depth = CShopInventory::kMaxIncludeDepth;
  for (u32 i = 1; i <= depth + 1; ++i) {
    const std::string next = "data/qzb/d" + std::to_string(i + 1) + ".bin";
    mFiles.Write("data/qzb/d" + std::to_string(i) + ".bin",
                 "{ .include [ @\"" + next + "\" ]" + item("d" + std::to_string(i)));
  }
  ASSERT_TRUE(LoadShop("{ .include [ @\"data/qzb/d1.bin\" ]" + item("top")));
  EXPECT_EQ(Shop()->GetItemCount(), depth + 1);
  EXPECT_NE(Shop()->FindItemByName(("d" + std::to_string(depth)).c_str()), nullptr);
  EXPECT_EQ(Shop()->FindItemByName(("d" + std::to_string(depth + 1)).c_str()), nullptr);
  EXPECT_EQ(mAsserts.Reports().size(), 1u);
  // One document including as many as a read opens, and one more.
  Shop()->Clear();
  mAsserts.Clear();
  const u32 count = CShopInventory::kMaxDocumentsPerRead;
  std::string list;
  for (u32 i = 0; i <= count; ++i) {
    const std::string file = "data/qzb/w" + std::to_string(i) + ".bin";
    mFiles.Write(file, "{" + item("w" + std::to_string(i)));
    list += " @\"" + file + "\"";
  }
  ASSERT_TRUE(LoadShop("{ .include [" + list + " ]" + item("top")));
  EXPECT_EQ(Shop()->GetItemCount(), count + 1);
  EXPECT_EQ(mAsserts.Reports().size(), 1u);
}

TEST_F(ShopTest, OverridesAreBackedUpAndReverted) {
  ASSERT_TRUE(LoadShop(
      "{ .shop_items { .a { .name \"a\" .level 1 .coin Grind .slot head .price 100 .lifetime_secs 50 }"
      "                .b { .name \"b\" .level 2 .coin Premium .slot deals .price 10 .bundles [ a ] } } }"));
  const resLock records = Doc("{ .list [ { .name \"A\" .price 60 .lifetime_secs 9 } { .name \"b\" .level 7 .hidden true }"
                              "          { .name \"nobody\" .price 1 } ] }")
                              .DictFind("list");
  u32 id = 999;
  Shop()->ApplyOverrides(records, true, &id);
  ASSERT_NE(id, 999u);
  const CShopDesc* a = Shop()->FindItemByName("a");
  const CShopDesc* b = Shop()->FindItemByName("b");
  EXPECT_EQ(a->GetPrice(), 60);
  EXPECT_EQ(a->GetLifetime(), 9);
  EXPECT_EQ(b->GetLevel(), 7u);
  EXPECT_EQ(b->GetLifetime(), -1);
  // Reverting an unknown set does nothing; the set itself restores both, lifetimes included.
  Shop()->RevertOverrides(id + 1, records);
  EXPECT_EQ(a->GetPrice(), 60);
  Shop()->RevertOverrides(id, records);
  EXPECT_EQ(a->GetPrice(), 100);
  EXPECT_EQ(a->GetLifetime(), 50);
  EXPECT_EQ(b->GetLevel(), 2u);
  EXPECT_EQ(b->GetHidden(), 0);
  EXPECT_EQ(b->GetBundleInfo()->size(), 1u);
  EXPECT_EQ(b->GetLifetime(), -1);
  Shop()->RevertOverrides(id, records);  // the set is gone
  EXPECT_EQ(a->GetPrice(), 100);
  // Without backup, or naming no item, no set is made and the id is not written.
  u32 untouched = 999;
  Shop()->ApplyOverrides(Doc("{ .l [ { .name \"nobody\" } ] }").DictFind("l"), true, &untouched);
  EXPECT_EQ(untouched, 999u);
  Shop()->ApplyOverrides(records, false, &untouched);
  EXPECT_EQ(untouched, 999u);
  EXPECT_EQ(a->GetPrice(), 60);
  // An item named twice in one set comes back as it was before the set, not after its first record.
  const resLock twice = Doc("{ .l [ { .name \"a\" .price 7 } { .name \"a\" .price 8 } ] }").DictFind("l");
  Shop()->ApplyOverrides(twice, true, &id);
  EXPECT_EQ(a->GetPrice(), 8);
  Shop()->RevertOverrides(id, twice);
  EXPECT_EQ(a->GetPrice(), 60);
}

TEST_F(ShopTest, StoreProductsAndTheDefaultProductId) {
  ASSERT_TRUE(LoadShop(kSmallShop));
  Shop()->ReadIAPInfo(Doc("{ .iOS { .'com.quillbrawler.game' {"
                          "  .small_pack { .product \"store.small\" .consumable true .price 0.99 }"
                          "  .big_pack \"store.big\" .odd { .product \"store.odd\" .price nan } } } }"));
  const IAPInfo* small = Shop()->GetIAPInfo("SMALL_PACK");
  ASSERT_NE(small, nullptr);
  EXPECT_STREQ(small->mProductId, "store.small");
  EXPECT_EQ(small->mConsumable, 0);
  EXPECT_FLOAT_EQ(small->mPrice, 0.99f);
  const IAPInfo* big = Shop()->GetIAPInfo("big_pack");
  ASSERT_NE(big, nullptr);
  EXPECT_STREQ(big->mProductId, "store.big");
  EXPECT_EQ(big->mConsumable, -1);
  EXPECT_EQ(Shop()->GetIAPInfo("odd")->mConsumable, 1);
  // An item without a product: "<bundle>.<name><suffix>".
  const IAPInfo* made = Shop()->GetIAPInfo("cannon");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->mProductId, "com.quillbrawler.game.cannon");
  EXPECT_EQ(made->mConsumable, -1);
  CGameParams::Get()->CreateData();
  ASSERT_TRUE(CGameParams::Get()->Load(Doc("{ .IAP_default_suffix \"_v2\" .stats { } .unlock_price_mods { } }")));
  EXPECT_STREQ(Shop()->GetIAPInfo("rifle")->mProductId, "com.quillbrawler.game.rifle_v2");
  EXPECT_EQ(Shop()->GetIAPInfo("nothing"), nullptr);
  EXPECT_EQ(Shop()->GetIAPInfo(nullptr), nullptr);
  // Another bundle's table is not read.
  Shop()->ReadIAPInfo(Doc("{ .iOS { .'com.other.game' { .rifle \"other.rifle\" } } }"));
  EXPECT_STREQ(Shop()->GetIAPInfo("rifle")->mProductId, "com.quillbrawler.game.rifle_v2");
}

TEST_F(ShopTest, QueriesNobodyAnswersKeepTheirPresets) {
  CChannel application("Application");
  TMsgGetIAPPrice price;
  price.mProductName = "cash_small_pack";
  application.SendMessage(price);
  EXPECT_EQ(price.mAnswered, 0);
  EXPECT_EQ(price.mPriceText, nullptr);
  TMsgQueryItemClaimable claimable;
  claimable.mItem = 5;
  claimable.mCountWanted = true;
  application.SendMessage(claimable);
  EXPECT_FALSE(claimable.mClaimable);
  EXPECT_EQ(claimable.mAmount, -1);
  EXPECT_EQ(claimable.mCount, 0u);
  EXPECT_EQ(claimable.mExpiration, 0u);
  EXPECT_FALSE(claimable.mExpired);
  TMsgQueryItemRecommended recommended;
  application.SendMessage(recommended);
  EXPECT_FALSE(recommended.mRecommended);
  TMsgQueryActiveEvent active;
  application.SendMessage(active);
  EXPECT_EQ(active.mEvent, nullptr);
  application.SendMessage(TMsgClaimableItemResult{});
}

}  // namespace
}  // namespace qoz::test
