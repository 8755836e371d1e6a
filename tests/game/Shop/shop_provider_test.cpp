// The shop provider: its answers by key for listed items, the store's price texts read as numbers,
// value for money against a reference pack, timers, power-ups, the seen list and the queries it
// sends to modules that may not answer.
#include <cmath>
#include <map>
#include <string>

#include "ShopProviderFixture.h"
#include "Shop/CShopDesc.h"
#include "sal/crt.h"

namespace qoz::test {
namespace {

using namespace game;
using TKey = gui::IInformationProvider::TKey;

const char* const kShop =
    "{ .shop_items {"
    "  .a { .name \"rifle\" .display_name \"RIFLE_NAME\" .level 3 .coin Grind .slot weapon .price 500"
    "       .tags [ vip ] .icon \"GUIAtlas/rifle\" .large_icon \"GUIAtlas/rifle_big\" }"
    "  .b { .name \"cannon\" .level 2 .coin Premium .slot weapon .price 90 .unique false .hidden true }"
    "  .c { .name \"gold_small\" .level 0 .coin Premium .slot bank .price 1000 .amount 1000 }"
    "  .d { .name \"gold_big\" .level 0 .coin Premium .slot bank .price 1200 .amount 1200 }"
    "  .e { .name \"cash_pack\" .level 0 .coin Grind .slot bank .price 5000 }"
    "  .f { .name \"starter\" .level 0 .coin RealMoney .slot bundle .price 4 .tags [ buyable ] .hidden true }"
    "  .g { .name \"rifle_week\" .level 1 .coin Premium .slot rental .price 9 .amount 7 .bundles [ rifle ] } } }";

std::string Text(CShopProvider& p, const char* key) {
  const char* text = p.GetText(TKey(key));
  return text ? text : "<null>";
}

TEST_F(ShopProviderTest, ANewProviderListsNothingAndAnswersEveryKeyWithItself) {
  CShopProvider p;
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetHighlightObject(), 0);
  EXPECT_EQ(p.GetChangeStamp(), 1u);
  EXPECT_EQ(p.GetTypeId(), dtl::TypeId<CShopProvider>::Get());
  EXPECT_NE(p.GetTypeId(), gui::IInformationProvider().GetTypeId());
  EXPECT_EQ(p.GetOptions(), 5u);
  // The key's own text, as the name was first interned (names ignore case).
  for (const char* key : {"buy", "name", "price", "level", "icon", "anything", "claim_time_left"})
    EXPECT_EQ(sal::StrICmp(Text(p, key).c_str(), key), 0) << key;
  for (const char* key : {"free_gold_coins", "free_cash_coins", "free_coins"}) EXPECT_EQ(Text(p, key), "") << key;
  EXPECT_EQ(p.GetValue(TKey("price")), 0.0f);
  EXPECT_EQ(p.GetValue(TKey("buttons_enabled")), 1.0f);
  EXPECT_EQ(p.GetValue(TKey("preview_enabled")), 1.0f);
  EXPECT_EQ(p.GetSelectedItemId(), -1);
  EXPECT_EQ(p.GetCurrentItemId(), -1);
  // The rental item's provider: no buttons, so no preview either.
  p.SetOption(CShopProvider::OPTION_BUTTONS, false);
  p.SetOption(CShopProvider::OPTION_RENTAL, true);
  EXPECT_EQ(p.GetValue(TKey("buttons_enabled")), 0.0f);
  EXPECT_EQ(p.GetValue(TKey("preview_enabled")), 0.0f);
  EXPECT_EQ(p.GetValue(TKey("is_rental_provider")), 1.0f);
}

TEST_F(ShopProviderTest, StorePriceTextsReadAsNumbers) {
  struct {
    const char* text;
    float want;
  } cases[] = {
      {"$1,299", 1299.0f},      {"12,99 \xe2\x82\xac", 12.99f}, {"1.234,56", 1234.56f}, {"9.99", 9.99f},
      {"1.299", 1299.0f},       {"1,234.56", 1234.56f},         {"0,5", 0.5f},          {"12.00", 12.0f},
      {"USD 4", 4.0f},          {"", 0.0f},                     {"free", 0.0f},         {"1,2,3", 12.3f},
      {"12,3456", 123456.0f},   {".99", 0.99f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ParseStorePrice(c.text), c.want) << c.text;
  EXPECT_EQ(ParseStorePrice(nullptr), 0.0f);
  // Only the first 31 digits count: a longer number is cut, never read past.
  const std::string longer(40, '9');
  EXPECT_FLOAT_EQ(ParseStorePrice(longer.c_str()), ParseStorePrice(std::string(31, '9').c_str()));
}

// The example of a bigger pack: 1200 coins at 9.99 against a reference of 100 coins a unit of money.
TEST_F(ShopProviderTest, APackGivingMoreThanTheReferenceShowsItsBonus) {
  ASSERT_TRUE(LoadShop(kShop));
  OpenStore();
  Translations({{"free_gold_coins", "+%d free"}, {"free_cash_coins", "+%s and %d"}});
  answers.prices = {{"gold_small", "$9.99"}, {"gold_big", "$9.99"}, {"cash_pack", "$1.99"}};
  CShopProvider p;
  p.AddItem(Id("gold_small"), -1);
  p.AddItem(Id("gold_big"), -1);
  p.AddItem(Id("cash_pack"), -1);
  p.SetReferencePack(0, COIN_TYPE_PREMIUM);
  EXPECT_EQ(p.GetCurrentIndex(), 0);
  EXPECT_FLOAT_EQ(p.GetValueRatio(s32(Id("gold_small"))), 1.0f);  // the reference itself
  // 999 / 9.99 would be 100; 1000 / 9.99 is 100.1, the rate the big pack is measured against.
  const float rate = 1000.0f / 9.99f;
  const float x = 1200.0f / 9.99f;
  EXPECT_NEAR(p.GetValueRatio(s32(Id("gold_big"))), 1.0f - rate / x, 1e-6f);
  p.SetCurrentItem(1);
  EXPECT_EQ(p.GetValue(TKey("discount")), 1.0f);
  EXPECT_EQ(Text(p, "free_gold_coins"), "+" + std::to_string(s32(double(1.0f - rate / x) * 1200 + 0.5)) + " free");
  EXPECT_EQ(Text(p, "free_coins"), Text(p, "free_gold_coins"));  // the item's currency names the text
  // A Grind pack without a reference of its currency shows nothing; so does the reference itself.
  p.SetCurrentItem(2);
  EXPECT_EQ(Text(p, "free_cash_coins"), "");
  EXPECT_EQ(p.GetValue(TKey("discount")), 0.0f);
  p.SetCurrentItem(0);
  EXPECT_EQ(Text(p, "free_gold_coins"), "");

  // The stated example in whole numbers: a reference of exactly 100 a unit.
  answers.prices["gold_small"] = "10.00";
  p.SetReferencePack(0, COIN_TYPE_PREMIUM);
  EXPECT_NEAR(p.GetValueRatio(s32(Id("gold_big"))), 1.0f - 100.0f / (1200.0f / 9.99f), 1e-6f);
  EXPECT_NEAR(p.GetValueRatio(s32(Id("gold_big"))), 0.1675f, 1e-4f);
  p.SetCurrentItem(1);
  EXPECT_EQ(Text(p, "free_gold_coins"), "+201 free");

  // A translation whose conversions are not the one number expected is shown as it is.
  answers.prices["cash_pack"] = "$0.99";
  answers.prices["gold_small"] = "$1.99";
  p.SetReferencePack(0, COIN_TYPE_GRIND);  // gold_small (Premium) becomes Grind's reference: 1000/1.99
  p.SetCurrentItem(2);
  ASSERT_LT(p.GetValueRatio(s32(Id("cash_pack"))), 1.0f);
  EXPECT_EQ(Text(p, "free_cash_coins"), "+%s and %d");

  // A store that does not tell the reference's price leaves no rate to beat.
  answers.prices.erase("gold_small");
  p.SetReferencePack(0, COIN_TYPE_PREMIUM);
  EXPECT_FLOAT_EQ(p.GetValueRatio(s32(Id("gold_big"))), 1.0f);
  // Without a store answer, or without the channel, every pack is worth its price.
  answers.prices.clear();
  EXPECT_FLOAT_EQ(p.GetValueRatio(s32(Id("gold_big"))), 1.0f);
  CloseStore();
  EXPECT_FLOAT_EQ(p.GetValueRatio(s32(Id("gold_big"))), 1.0f);
  EXPECT_FLOAT_EQ(p.GetValueRatio(-1), 1.0f);
}

TEST_F(ShopProviderTest, TimersCountDownAndStopAtTheirEnd) {
  ASSERT_TRUE(LoadShop(kShop));
  CShopProvider p;
  p.AddItem(Id("rifle"), -1);
  p.AddItem(Id("cannon"), -1);
  p.SetItemTimer(Id("rifle"), 1000, 1000 + 90061);
  u32 left = 0;
  EXPECT_TRUE(p.GetTimeLeft(s32(Id("rifle")), left));
  EXPECT_EQ(left, 90061u);
  EXPECT_FALSE(p.GetTimeLeft(s32(Id("cannon")), left));
  EXPECT_FALSE(p.GetTimeLeft(-1, left));
  EXPECT_EQ(p.GetReferenceTime(), 1000u);
  EXPECT_EQ(p.GetValue(TKey("rental_time_left")), 1.0f);
  EXPECT_EQ(Text(p, "claim_time_left"), "01d 01h 01m 01s");
  EXPECT_EQ(Text(p, "develop_rental_time_left"), "01d 01h 01m 01s");
  EXPECT_EQ(Text(p, "rental_time_left"), "Available (1 days left)");
  EXPECT_EQ(p.GetValue(TKey("claim_time_left")), float(1000 + 90061));
  Translations({{"ID_RENTAL_TIME_LEFT", "%d jours"}});
  EXPECT_EQ(Text(p, "rental_time_left"), "1 jours");
  // A reference time past the end: nothing left, not the 136 years of an unsigned difference.
  p.SetItemTimer(Id("rifle"), 200000, 1000);
  EXPECT_TRUE(p.GetTimeLeft(s32(Id("rifle")), left));
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(p.GetValue(TKey("rental_time_left")), 0.0f);
  EXPECT_EQ(Text(p, "claim_time_left"), "00d 00h 00m 00s");
  EXPECT_EQ(Text(p, "rental_time_left"), "0 jours");
  // A claim that never runs out; an item without timer.
  p.SetItemTimer(Id("rifle"), 5, 0xFFFFFFFFu);
  EXPECT_EQ(p.GetValue(TKey("claim_time_left")), -1.0f);
  p.SetCurrentItem(1);
  EXPECT_EQ(Text(p, "claim_time_left"), "");
  EXPECT_EQ(p.GetValue(TKey("rental_time_left")), 0.0f);
  EXPECT_EQ(p.GetValue(TKey("claim_time_left")), 0.0f);
  // Clear drops the timers and items, but not the reference time.
  p.Clear();
  EXPECT_EQ(p.GetItemCount(), 0u);
  EXPECT_FALSE(p.GetTimeLeft(s32(Id("rifle")), left));
  EXPECT_EQ(p.GetReferenceTime(), 5u);
}

TEST_F(ShopProviderTest, ItemKeysAnswerForTheCurrentItem) {
  ASSERT_TRUE(LoadShop(kShop));
  Translations({{"RIFLE_NAME", "Reed rifle"}, {"RIFLE_NAME_desc", "Shoots reeds."}, {"LVL_XX", "Level %d"}});
  CShopProvider p;
  p.AddItem(Id("rifle"), -1);
  p.AddItem(Id("cannon"), 3);
  p.AddItem(Id("starter"), -1);
  p.AddItem(12345, -1);  // an id the catalogue lacks
  EXPECT_EQ(p.GetCount(), 4);
  struct {
    s32 item;
    const char* key;
    float want;
  } values[] = {
      {0, "price", 500}, {0, "level", 3},     {0, "unique", 1},       {0, "buyable", 1},  {0, "premium", 0},
      {0, "large_icon", 1}, {0, "real_money", 0}, {0, "has_rental", 1}, {0, "has_tag_vip", 1}, {0, "HAS_TAG_VIP", 1},
      {0, "has_tag_other", 0}, {0, "has_tag_", 0}, {1, "premium", 1},    {1, "unique", 0},   {1, "buyable", 0},
      {1, "has_rental", 0}, {1, "large_icon", 0}, {2, "buyable", 1},     {2, "real_money", 1}, {3, "price", 0},
      {3, "has_tag_vip", 0}, {3, "buttons_enabled", 1}, {9, "price", 0}, {0, "develop", 0},  {0, "claimable", 0},
  };
  for (const auto& v : values) {
    p.SetCurrentItem(v.item);
    EXPECT_EQ(p.GetValue(TKey(v.key)), v.want) << v.item << " " << v.key;
  }
  struct {
    s32 item;
    const char* key;
    const char* want;
  } texts[] = {
      {0, "name", "Reed rifle"},    {0, "description", "Shoots reeds."}, {0, "level", "Level 3"},
      {0, "price", "+500"},         {0, "slot", "weapon"},               {0, "coin", "Grind"},
      {0, "icon", "GUIAtlas/rifle"}, {0, "large_icon", "GUIAtlas/rifle_big"}, {0, "amount_icon", "<null>"},
      {0, "amount_pack", "x1"},     {1, "amount_pack", "x3"},            {1, "name", "cannon"},
      {1, "description", "cannon_desc"}, {0, "amount", "amount"},        {0, "buy", "buy"},
      {2, "price", ""},             {0, "whatever", "whatever"},         {3, "name", ""},
      {3, "whatever", ""},          {7, "name", "name"},                 {-1, "price", "price"},
  };
  for (const auto& t : texts) {
    p.SetCurrentItem(t.item);
    // A key answered as itself is spelt as the process met it first.
    if (std::string(t.want) == t.key)
      EXPECT_STRCASEEQ(Text(p, t.key).c_str(), t.want) << t.item << " " << t.key;
    else
      EXPECT_EQ(Text(p, t.key), t.want) << t.item << " " << t.key;
  }
  // Rentals of a bundle's entries are those of its container.
  p.SetCurrentItem(1);
  p.SetContainerItem(s32(Id("rifle")));
  EXPECT_EQ(p.GetValue(TKey("has_rental")), 1.0f);
  p.SetContainerItem(-1);
  EXPECT_EQ(p.GetValue(TKey("has_rental")), 0.0f);
  // A level translation longer than its buffer is cut, never overrun.
  Translations({{"LVL_XX", std::string(300, 'L') + " %d"}});
  p.SetCurrentItem(0);
  EXPECT_EQ(Text(p, "level"), std::string(127, 'L'));
}

TEST_F(ShopProviderTest, StoreAndEventQueriesReadTheirAnswers) {
  ASSERT_TRUE(LoadShop(kShop));
  CShopProvider p;
  p.AddItem(Id("starter"), -1);
  p.AddItem(Id("rifle"), -1);
  Translations({{"claim", "Claim"}});
  // Nobody to ask: the neutral answers.
  EXPECT_EQ(Text(p, "price"), "");
  EXPECT_EQ(Text(p, "buy"), "buy");
  EXPECT_EQ(Text(p, "claim_and_count"), "Claim");
  EXPECT_EQ(p.GetValue(TKey("event_item")), 0.0f);
  EXPECT_EQ(p.GetValue(TKey("claimable")), 0.0f);
  OpenStore();
  EXPECT_EQ(Text(p, "price"), "");  // asked, not answered
  EXPECT_EQ(std::string(p.GetStorePriceText(s32(Id("starter")))), "");
  answers.prices = {{"starter", "$4.99"}, {"rifle", "$1.00"}};
  answers.claimable = {{Id("starter"), 3}, {Id("rifle"), 1}};
  answers.recommended = {Id("starter")};
  EXPECT_EQ(Text(p, "price"), "$4.99");
  EXPECT_EQ(Text(p, "buy"), "$4.99");
  EXPECT_EQ(p.GetValue(TKey("claimable")), 1.0f);
  EXPECT_EQ(p.GetValue(TKey("event_item")), 1.0f);
  EXPECT_EQ(Text(p, "claim_and_count"), "Claim(3)");
  p.SetCurrentItem(1);
  EXPECT_EQ(Text(p, "buy"), "buy");  // a rentable item is not bought at the store's price
  EXPECT_EQ(Text(p, "price"), "+500");
  EXPECT_EQ(Text(p, "claim_and_count"), "Claim");
  EXPECT_EQ(p.GetValue(TKey("event_item")), 0.0f);
  // A store text longer than the provider's buffer is cut.
  answers.prices["starter"] = std::string(400, '7');
  p.SetCurrentItem(0);
  EXPECT_EQ(Text(p, "price"), std::string(CShopProvider::kTextSize - 1, '7'));
}

TEST_F(ShopProviderTest, StatsAndPowerUpsComeFromTheEquippedDescription) {
  ASSERT_TRUE(LoadShop(kShop));
  ASSERT_NE(Shop()->AddItem(Doc("{ .name \"bow\" .level 1 .coin Grind .slot weapon .price 10 }"), "Quill_Bow"), nullptr);
  ASSERT_NE(Shop()->AddItem(Doc("{ .name \"pen\" .level 1 .coin Grind .slot weapon .price 10 }"), "Quill_Pen"), nullptr);
  ASSERT_TRUE(LoadShop("{ .shop_items { .s { .name \"bow_gilded\" .level 1 .coin Premium .slot weapon_skin .bundles [ bow ] } } }"));
  Stats("Quill_Bow", "{ .damage [ 12 ] .damage_max [ 20 ] .powerup_accuracy [ 5 ] .powerup_speed [ 3 ] }");
  Stats("Quill_Pen", "{ .damage [ 4 ] }");
  Translations({{"POWERUP_ACCURACY", "+%d%% aim"}, {"POWERUP_AGILITY", "%d and %d"}});
  CShopProvider p;
  p.AddItem(Id("bow"), -1);
  p.AddItem(Id("pen"), -1);
  p.AddItem(Id("bow_gilded"), -1);
  p.AddItem(Id("rifle"), -1);
  EXPECT_EQ(p.GetValue(TKey("damage")), 12.0f);
  EXPECT_EQ(p.GetMaxValue(TKey("damage")), 20.0f);
  EXPECT_EQ(p.GetValue(TKey("not_a_stat_anywhere")), 0.0f);
  EXPECT_EQ(GetStatName(FindStatId("not_a_stat_anywhere")), std::string("<INVALID_ID32>"));  // asking made no stat
  EXPECT_EQ(p.GetValue(TKey("powerup")), 2.0f);
  EXPECT_EQ(Text(p, "powerup_icon_1"), "GUIAtlas/item_power-up_accuracy_shop");
  EXPECT_EQ(Text(p, "powerup_icon_2"), "GUIAtlas/item_power-up_speed_shop");
  EXPECT_EQ(Text(p, "powerup_icon_3"), "");
  EXPECT_EQ(Text(p, "powerup_value_1"), "+5% aim");
  EXPECT_EQ(Text(p, "powerup_value_2"), "%d and %d");  // two numbers asked, one given: shown as it is
  EXPECT_EQ(Text(p, "powerup_value_3"), "");
  p.SetCurrentItem(1);
  EXPECT_EQ(p.GetValue(TKey("powerup")), 0.0f);
  EXPECT_EQ(p.GetMaxValue(TKey("damage")), 0.0f);
  EXPECT_EQ(Text(p, "powerup_icon_1"), "");
  // A skin of one item shows that item's stats.
  p.SetCurrentItem(2);
  EXPECT_EQ(p.GetValue(TKey("damage")), 12.0f);
  // No description, no stats: the power-up keys answer themselves.
  p.SetCurrentItem(3);
  EXPECT_EQ(Text(p, "powerup_icon_1"), "powerup_icon_1");
  EXPECT_EQ(p.GetValue(TKey("damage")), 0.0f);
  // Without a profile there is no skin cycle to step through.
  EXPECT_EQ(p.GetValue(TKey("next_skin_available")), 0.0f);
  EXPECT_EQ(p.GetValue(TKey("prev_skin_available")), 0.0f);
}

// What the player owns, wears, tries on and rents comes from the profile's view the shop's module
// enters; without a view, or with no active profile, those keys answer as any other key.
struct TFakePlayer {
  bool active = true;
  std::map<u32, float> owned;
  u32 worn = 0, previewed = 0, fresh = 0, rented = 0, available = 0;
  s32 skin = -1;
};
TFakePlayer gPlayer;
const TPlayerView kFakeView{
    [] { return gPlayer.active; },
    [](s32, u32 id) { return gPlayer.owned.count(id) != 0; },
    [](u32) { return gPlayer.skin; },
    [](s32, u32 id) { return gPlayer.owned.count(id) ? gPlayer.owned[id] : 0.0f; },
    [](u32 id) { return id == gPlayer.fresh; },
    [](u32 id) { return id == gPlayer.rented; },
    [](s32, u32 id) { return id == gPlayer.worn; },
    [](s32, u32 id) { return id == gPlayer.previewed; },
    [](s32, u32 id) { return id == gPlayer.available || gPlayer.owned.count(id) != 0; },
};

TEST_F(ShopProviderTest, ThePlayersKeysComeFromTheProfilesView) {
  ASSERT_TRUE(LoadShop(
      "{ .shop_items {"
      "  .a { .name \"hood\" .level 1 .coin Grind .slot head .price 300 .icon \"hood.bin\" }"
      "  .b { .name \"cap\" .level 9 .coin Grind .slot head .price 900 .icon \"cap.bin\" }"
      "  .c { .name \"no_head_skin\" .level 0 .coin Grind .slot head_skin .hidden always }"
      "  .d { .name \"red_hood\" .level 1 .coin Premium .slot head_skin .price 5 .icon \"red.bin\" .bundles [ hood ] } } }"));
  Translations({{"SHOW_TOTAL", "You have %d"}});
  const u32 hood = Id("hood"), cap = Id("cap");
  CShopProvider p;
  p.AddItem(hood, -1);
  p.AddItem(cap, -1);
  gPlayer = TFakePlayer();
  gPlayer.owned[hood] = 2;
  gPlayer.worn = gPlayer.fresh = gPlayer.rented = hood;
  gPlayer.previewed = cap;
  gPlayer.skin = s32(Id("red_hood"));
  SetPlayerView(kFakeView);
  struct {
    s32 item;
    const char* key;
    float want;
  } values[] = {
      {0, "owned", 1}, {0, "equipped", 1}, {0, "previewed", 0}, {0, "locked", 0}, {0, "new", 1}, {0, "rented", 1},
      {1, "owned", 0}, {1, "equipped", 0}, {1, "previewed", 1}, {1, "locked", 1}, {1, "new", 0}, {1, "rented", 0},
  };
  for (const auto& v : values) {
    p.SetCurrentItem(v.item);
    EXPECT_EQ(p.GetValue(TKey(v.key)), v.want) << v.item << " " << v.key;
  }
  p.SetCurrentItem(0);
  EXPECT_EQ(Text(p, "amount"), "You have 2");
  EXPECT_EQ(Text(p, "icon"), "red.bin") << "the chosen skin shows";
  gPlayer.skin = s32(Id("no_head_skin"));
  EXPECT_EQ(Text(p, "icon"), "hood.bin") << "the empty skin shows the item";
  // No active profile, then no view: nothing is owned or worn, whatever the view would say.
  for (const bool withView : {true, false}) {
    gPlayer.active = false;
    SetPlayerView(withView ? kFakeView : TPlayerView());
    for (const char* key : {"owned", "equipped", "previewed", "locked", "new", "rented"})
      EXPECT_EQ(p.GetValue(TKey(key)), 0.0f) << key;
    EXPECT_STRCASEEQ(Text(p, "amount").c_str(), "amount");
    EXPECT_EQ(Text(p, "icon"), "hood.bin");
  }
}

TEST_F(ShopProviderTest, ListingSelectionAndTheSeenList) {
  ASSERT_TRUE(LoadShop(kShop));
  CShopProvider p;
  gui::IInformationProvider::Register(TKey("ShopProvider"), &p);
  p.AddItem(Id("rifle"), -1);
  p.AddItem(Id("cannon"), 2);
  p.AddItem(Id("rifle"), 5);  // duplicates stay
  p.AddItem(777, -1);
  EXPECT_TRUE(p.ContainsItem(Id("cannon")));
  EXPECT_FALSE(p.ContainsItem(Id("gold_big")));
  EXPECT_EQ(p.GetItemIdAt(2), s32(Id("rifle")));
  EXPECT_EQ(p.GetItemIdAt(4), -1);
  EXPECT_EQ(p.GetItemIdAt(-1), -1);
  p.SetCurrentItem(1);
  EXPECT_EQ(p.GetCurrentItemAmount(), 2);
  p.SetCurrentItem(9);
  EXPECT_EQ(p.GetCurrentItemId(), -1);
  EXPECT_EQ(p.GetCurrentItemAmount(), -1);

  p.SelectItemById(Id("cannon"));
  EXPECT_EQ(p.GetHighlightObject(), 1);
  EXPECT_TRUE(p.IsHighlightChanged());
  EXPECT_EQ(p.GetSelectedItemId(), s32(Id("cannon")));
  p.SetHighlightChanged(false);
  p.SelectItemById(Id("gold_big"));  // not listed: the first entry
  EXPECT_EQ(p.GetHighlightObject(), 0);
  EXPECT_TRUE(p.IsHighlightChanged());

  for (s32 index : {2, 0, 1, 0, 3, 7, -1}) p.OnItemVisible(index);
  ASSERT_NE(p.GetSeenItems(), nullptr);
  EXPECT_EQ(*p.GetSeenItems(), (dtl::vector<u32>{Id("rifle"), Id("cannon")}));
  p.Clear();
  EXPECT_EQ(p.GetSeenItems()->size(), 2u);  // the seen list outlives a refill
  p.ClearSeenItems();
  EXPECT_TRUE(p.GetSeenItems()->empty());
  p.AddItem(Id("cannon"), -1);
  p.OnItemVisible(0);
  EXPECT_EQ(*p.GetSeenItems(), (dtl::vector<u32>{Id("cannon")}));

  // What the list was filled for.
  CTagList tags;
  tags.Add(CTagList::TTag("vip"));
  p.SetShownSlot(3);
  p.SetShowAll(true);
  p.SetShownTags(&tags);
  EXPECT_EQ(p.GetShownSlot(), 3);
  EXPECT_TRUE(p.GetShowAll());
  EXPECT_TRUE(*p.GetShownTags() == tags);
  p.SetShownTags(p.GetShownTags());
  EXPECT_EQ(p.GetShownTags()->GetCount(), 1u);
  p.SetShownTags(nullptr);
  EXPECT_EQ(p.GetShownTags()->GetCount(), 0u);
  // A module finding the provider by name knows it by its type.
  gui::IInformationProvider* found = gui::IInformationProvider::Find(TKey("ShopProvider"));
  ASSERT_EQ(found, &p);
  EXPECT_EQ(found->GetTypeId(), dtl::TypeId<CShopProvider>::Get());
}

TEST_F(ShopProviderTest, AProviderLeavesTheRegistryWithItsRecord) {
  ASSERT_TRUE(LoadShop(kShop));
  {
    CShopProvider p;
    gui::IInformationProvider::Register(TKey("ShopProvider"), &p);
  }
  EXPECT_EQ(gui::IInformationProvider::Find(TKey("ShopProvider")), nullptr);
}

}  // namespace
}  // namespace qoz::test
