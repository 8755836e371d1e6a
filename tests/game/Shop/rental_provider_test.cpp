// The rental options provider: the rental items that rent an item, shortest first, with their coin,
// price and days; rebuilt only for another item.
#include "ShopProviderFixture.h"
#include "Shop/CRentalProvider.h"

namespace qoz::test {
namespace {

using namespace game;
using TKey = gui::IInformationProvider::TKey;

const char* const kRentals =
    "{ .shop_items {"
    "  .a { .name \"rifle\" .level 1 .coin Grind .slot weapon .price 500 }"
    "  .b { .name \"cannon\" .level 1 .coin Grind .slot weapon .price 900 }"
    "  .c { .name \"rifle_week\" .level 1 .coin Premium .slot rental .price 9 .amount 7 .bundles [ rifle cannon ] }"
    "  .d { .name \"rifle_day\" .level 1 .coin Grind .slot rental .price 300 .amount 1 .bundles [ rifle ] }"
    "  .e { .name \"rifle_male\" .level 1 .coin Grind .slot rental .price 100 .amount 3 .body_type male .bundles [ rifle ] } } }";

TEST_F(ShopProviderTest, RentalOptionsAreListedShortestFirst) {
  ASSERT_TRUE(LoadShop(kRentals));
  CRentalProvider p;
  EXPECT_NE(p.GetChangeStamp(), 1u);  // marked changed as it is made
  EXPECT_EQ(p.GetHighlightObject(), -1);
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetItem(), -1);
  p.SetItem(s32(Id("rifle")));
  ASSERT_EQ(p.GetCount(), 2);  // the option made for one body type is not offered
  EXPECT_EQ(p.GetOptionIdAt(0), s32(Id("rifle_day")));
  EXPECT_EQ(p.GetOptionIdAt(1), s32(Id("rifle_week")));
  struct {
    s32 option;
    const char* key;
    float want;
  } cases[] = {
      {0, "time", 1}, {0, "price", 300}, {0, "grind", 1}, {0, "premium", 0}, {1, "time", 7},
      {1, "price", 9}, {1, "grind", 0}, {1, "premium", 1}, {1, "other", 0}, {2, "time", 0}, {-1, "price", 0},
  };
  for (const auto& c : cases) {
    p.SetCurrentItem(c.option);
    EXPECT_EQ(p.GetValue(TKey(c.key)), c.want) << c.option << " " << c.key;
    EXPECT_EQ(p.GetMaxValue(TKey(c.key)), c.want);
  }
  EXPECT_STREQ(p.GetText(TKey("price")), "price");
  EXPECT_EQ(p.GetSelectedOptionId(), -1);
  p.SetHighlightObject(1);
  EXPECT_EQ(p.GetSelectedOptionId(), s32(Id("rifle_week")));
  p.SetHighlightObject(2);
  EXPECT_EQ(p.GetSelectedOptionId(), -1);

  // The same item again rebuilds nothing, even when the catalogue changed in between.
  const u32 stamp = p.GetChangeStamp();
  ASSERT_TRUE(LoadShop("{ .shop_items { .f { .name \"rifle_month\" .level 1 .coin Grind .slot rental .amount 30 .bundles [ rifle ] } } }"));
  p.SetItem(s32(Id("rifle")));
  EXPECT_EQ(p.GetCount(), 2);
  EXPECT_EQ(p.GetChangeStamp(), stamp);
  // Another item: its options, and a new stamp.
  p.SetItem(s32(Id("cannon")));
  ASSERT_EQ(p.GetCount(), 1);
  EXPECT_EQ(p.GetOptionIdAt(0), s32(Id("rifle_week")));
  EXPECT_NE(p.GetChangeStamp(), stamp);
  // An item nothing rents.
  p.SetItem(s32(Id("rifle_day")));
  EXPECT_EQ(p.GetCount(), 0);
  p.SetHighlightObject(0);
  EXPECT_EQ(p.GetSelectedOptionId(), -1);
}

// Options are kept by id: a catalogue emptied for a new read leaves none pointing at freed items.
TEST_F(ShopProviderTest, RentalOptionsOutliveACatalogueReadAgain) {
  ASSERT_TRUE(LoadShop(kRentals));
  CRentalProvider p;
  p.SetItem(s32(Id("rifle")));
  ASSERT_EQ(p.GetCount(), 2);
  Shop()->Clear();
  p.SetCurrentItem(0);
  EXPECT_EQ(p.GetValue(TKey("time")), 0.0f);
  ASSERT_TRUE(LoadShop(kRentals));
  EXPECT_EQ(p.GetValue(TKey("time")), 1.0f);
}

}  // namespace
}  // namespace qoz::test
