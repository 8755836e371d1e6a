// The active profile's purchases, rentals and match rewards, through the messages of a running game
// on a real "Application" channel: buy responses (bank, bundles, restricted, equip, unlock), rentals
// on the reference time (started, extended, scanned, expired, restored), gadgets used up, level-ups,
// the character's experience and score, and the end-of-match bonuses and rating.
#include <algorithm>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntityDesc.h"
#include "Entities/ComponentMessages.h"
#include "Game/OnlineMessages.h"
#include "Level/LevelMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Profile/UnlockPrice.h"
#include "ProfileFixture.h"
#include "Shop/ShopMessages.h"
#include "game/Data/DataTestRes.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using TEquipmentList = CPlayerProfile::TEquipmentList;
constexpr u32 kDay = 86400;
constexpr u32 kT = 1'800'000'000u;

const char* const kPurchaseShop =
    "{ .shop_items {"
    "  .reed { .name \"reed\" .level 1 .price 5 .coin Grind .slot weapon }"
    "  .splat { .name \"splat\" .level 2 .price 1200 .coin Grind .slot weapon }"
    "  .coat { .name \"coat\" .level 1 .price 5 .coin Grind .slot body }"
    "  .hat { .name \"hat\" .level 2 .price 5 .coin Grind .slot head .gift_on_unlock true }"
    "  .grenade { .name \"grenade\" .level 1 .price 50 .coin Grind .slot gadget .unique false .hidden true }"
    "  .no_gadget { .name \"no_gadget\" .level 0 .coin Grind .slot gadget .hidden always }"
    "  .kit { .name \"kit\" .level 1 .price 9 .coin Premium .slot bundle .unique false"
    "         .bundles [ [ \"reed\" 1 ] [ \"coat\" 1 ] [ \"grenade\" 3 ] ] }"
    "  .cash_pack { .name \"cash_pack\" .level 0 .coin Premium .slot bank .amount 2000 }"
    "  .splat_days { .name \"splat_days\" .level 1 .price 8 .coin Premium .slot rental .amount 3 .bundles [ \"splat\" ] }"
    "  .reed_day { .name \"reed_day\" .level 1 .price 2 .coin Premium .slot rental .amount 1 .bundles [ \"reed\" ] }"
    "  .gilded { .name \"gilded\" .level 3 .price 25 .coin Premium .slot weapon_skin .bundles [ \"reed\" ] }"
    "  .tough { .name \"tough\" .level 2 .price 10 .coin Premium .slot skill }"
    "  .booster { .name \"booster\" .level 1 .price 10 .coin Premium .slot elite .unique false"
    "             .profile_stats { .remaining_XP_boosts [ 3 ] } }"
    "} }";

const char* const kLevels =
    "{ .levels [ { .xp 0 .tier 1 } { .xp 100 .grind_bonus 150 } { .xp 250 } ]"
    "  .match_bonus {"
    "    .SINGLEPLAYER { .DEATHMATCH {"
    "      .win [ { .tier 1 .grind 120 .xp 60 } ] .lose [ { .tier 1 .grind 7 .xp 3 } ]"
    "      .second_place [ { .tier 1 .grind 80 .xp 40 } ] .fourth_place_onward [ { .tier 1 .grind 20 .xp 10 } ] } }"
    "    .MULTIPLAYER { .DEATHMATCH { .lose [ { .tier 1 .grind 10 .xp 5 } ] } } } }";

// The reference time as the remote time module answers it.
struct TimeSource : CWeakRefTarget {
  bool mAnswered = true;
  bool mFromServer = true;
  u32 mTime = kT;
  void OnQuery(const TMsgQueryRefTime* msg) {
    auto* out = const_cast<TMsgQueryRefTime*>(msg);
    out->mAnswered = mAnswered;
    out->mTime = mTime;
    out->mFromServer = mFromServer;
  }
};

// The running match's configuration as the match configuration module answers it.
struct MatchConfigSource : CWeakRefTarget {
  s32 mGameMode = GAME_MODE_SINGLEPLAYER;
  void OnQuery(const TMsgQueryMatchConfig* msg) {
    msg->mConfig->mGameMode = mGameMode;
    msg->mConfig->mMatchMode = MATCH_MODE_DEATHMATCH;
  }
};

class PurchasesTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    ASSERT_TRUE(LoadShop(kPurchaseShop));
    UseProgression(kLevels);
    mProfile = std::make_unique<CPlayerProfile>("ada");
    mApplication->RegisterCallback<TMsgQueryRefTime>(&mTime, &TimeSource::OnQuery);
    mRecorder.Listen<TMsgAddCoins>(mApplication.get(), "coins");
    mRecorder.Listen<TMsgRentalItemEvent>(mApplication.get(), "rental");
    mRecorder.Listen<TMsgBuyRequest>(mApplication.get(), "buy");
    mProfile->SetActive(true, mApplication.get());
    mRecorder.Clear();
  }
  void TearDown() override {
    mProfile.reset();
    ProfileTest::TearDown();
  }
  TEquipmentList& Equipment() { return *mProfile->GetEquipment(); }
  float Count(const char* name) {
    const CShopDesc* item = Shop()->FindItemByName(name);
    return mProfile->GetItemCount(item->GetSlot(), item->GetId());
  }
  void Own(const char* name, float count = 1.0f) {
    const CShopDesc* item = Shop()->FindItemByName(name);
    Equipment().SetOwnedCount(item->GetSlot(), item->GetId(), count);
  }
  void Buy(const char* name, s32 quantity = -1, u32 flags = 0, u8 restricted = 0) {
    mApplication->SendMessage(
        TMsgBuyResponse{.mItemId = s32(Id(name)), .mResult = 0, .mQuantity = quantity, .mRestricted = restricted, .mFlags = flags});
  }
  void TimeUpdate(u32 time, bool fromServer) { mApplication->SendMessage(TMsgRefTimeUpdated{fromServer, time}); }
  // The rental events as "event item expiry-from-now", names for ids.
  std::vector<std::string> RentalEvents(u32 now) {
    std::vector<std::string> out;
    for (const TMsgRentalItemEvent& e : mRecorder.Got<TMsgRentalItemEvent>()) {
      const std::string left = e.mExpiry == 0 ? "0" : std::to_string(s64(e.mExpiry) - s64(now));
      out.push_back(std::to_string(e.mEvent) + " " + Shop()->FindItemById(u32(e.mItemId))->GetName() + " " + left);
      EXPECT_EQ(e.mNow, now);
    }
    mRecorder.Clear();
    return out;
  }

  TimeSource mTime;
  std::unique_ptr<CPlayerProfile> mProfile;
  Recorder mRecorder;
};

// The sample's day deal and Inkwell bundle (data/qzb/entities_table.txt) each hold a coin pack: bought,
// they pay the pack's coins (2000 Grind, 50 Premium) beside the hood, not one coin.
TEST_F(PurchasesTest, TheSamplesDealAndBundleGiveTheirPacksCoins) {
  ASSERT_TRUE(LoadShop(datatest::ReadTestFile("../../data/qzb/entities_table.txt")));
  struct {
    const char* item;
    u32 coins;
    s32 coin;
  } cases[] = {{"quill_day_deal", 2000, COIN_TYPE_GRIND}, {"inkwell_bundle", 50, COIN_TYPE_PREMIUM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    mRecorder.Clear();
    Buy(c.item);
    ASSERT_EQ(mRecorder.Got<TMsgAddCoins>().size(), 1u);
    EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mAmount, c.coins);
    EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mCoinType, c.coin);
    EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mSource, COIN_SOURCE_DEALS);
    EXPECT_EQ(Count("ink_hood"), 1.0f);
  }
}

TEST_F(PurchasesTest, BuyResponsesGrantItemsCoinsAndUnlocks) {
  // A failed purchase and an unknown item change nothing.
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(Id("splat")), .mResult = 2});
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = 0x7FFFFF00, .mResult = 0});
  EXPECT_EQ(Count("splat"), 0.0f);

  // A coin pack of 500 sends its coins (its own coin, source Deals) and is not owned.
  Buy("cash_pack", 500);
  ASSERT_EQ(mRecorder.Got<TMsgAddCoins>().size(), 1u);
  const TMsgAddCoins coins = mRecorder.Got<TMsgAddCoins>()[0];
  EXPECT_EQ(coins.mAmount, 500u);
  EXPECT_EQ(coins.mCoinType, COIN_TYPE_PREMIUM);
  EXPECT_EQ(coins.mSource, COIN_SOURCE_DEALS);
  EXPECT_EQ(Count("cash_pack"), 0.0f);
  // Quantity -1 sends none.
  mRecorder.Clear();
  Buy("cash_pack", -1);
  EXPECT_TRUE(mRecorder.Got<TMsgAddCoins>().empty());

  // Bought with "equip" and "unlock": owned, worn, in the unlocked list; the quantity counts.
  Buy("splat", -1, kBuyFlagEquip | kBuyFlagUnlock);
  EXPECT_EQ(Count("splat"), 1.0f);
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_WEAPON, 0, false), s32(Id("splat")));
  EXPECT_TRUE(mProfile->IsItemUnlocked(SLOT_TYPE_WEAPON, Id("splat")));
  Buy("grenade", 4);
  Buy("grenade", 0);
  EXPECT_EQ(Count("grenade"), 5.0f);

  // A skin bought to be worn dresses the item its bundle names.
  Own("reed");
  Buy("gilded", -1, kBuyFlagEquip);
  EXPECT_EQ(mProfile->GetSkinOfItem(Id("reed")), s32(Id("gilded")));

  // Profile stats are added to the profile's stats.
  Buy("booster");
  EXPECT_EQ(mProfile->GetStat(STAT_REMAINING_XP_BOOSTS, 0.0f), 3.0f);
}

TEST_F(PurchasesTest, BundlesGrantTheirPartsButAnOwnedUniqueOne) {
  struct Row {
    const char* name;
    bool reedOwned;
    u8 restricted;
    float reed, coat, grenades;
  } rows[] = {
      {"owned unique weapon skipped", true, 0, 1.0f, 1.0f, 3.0f},
      {"every part", false, 0, 1.0f, 1.0f, 3.0f},
      // Restricted: only the unique parts that are not consumed.
      {"restricted", false, 1, 1.0f, 1.0f, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mProfile->ClearEquipment();
    if (r.reedOwned) Own("reed");
    Buy("kit", -1, 0, r.restricted);
    EXPECT_EQ(Count("reed"), r.reed);
    EXPECT_EQ(Count("coat"), r.coat);
    EXPECT_EQ(Count("grenade"), r.grenades);
    // The bundle itself is consumed on purchase.
    EXPECT_EQ(Count("kit"), 0.0f);
  }
}

TEST_F(PurchasesTest, RentalsStartOnlyOnTheServersTimeAndExtendFromTheirEnd) {
  // No answer, or a time not from the server: nothing is started, nothing granted.
  for (bool answered : {false, true}) {
    mTime.mAnswered = answered;
    mTime.mFromServer = false;
    Buy("splat_days");
    EXPECT_EQ(Count("splat"), 0.0f);
    EXPECT_TRUE(Equipment().mActiveRentals.empty());
    EXPECT_TRUE(RentalEvents(kT).empty());
  }
  mTime.mAnswered = mTime.mFromServer = true;
  Buy("splat_days");
  EXPECT_EQ(Count("splat"), 1.0f);
  EXPECT_EQ(RentalEvents(kT), (std::vector<std::string>{"0 splat " + std::to_string(3 * kDay)}));

  // A running rental that ends at T + 1 day, bought again for 3 days at T: T + 4 days, event 1.
  Equipment().mActiveRentals.set(Id("splat"), kT + kDay);
  Buy("splat_days", -1, kBuyFlagEquip);
  EXPECT_EQ(*Equipment().mActiveRentals.get(Id("splat")), kT + 4 * kDay);
  EXPECT_EQ(RentalEvents(kT), (std::vector<std::string>{"1 splat " + std::to_string(4 * kDay)}));
  EXPECT_EQ(Count("splat"), 1.0f);
}

TEST_F(PurchasesTest, ExpiriesAreScannedInOrderAndStartOver) {
  // Three rentals in ascending id order; the middle one has run out.
  std::vector<const char*> names = {"reed", "splat", "coat"};
  std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return Id(a) < Id(b); });
  for (const char* name : names) Own(name);
  Equipment().mActiveRentals.set(Id(names[0]), kT + 10);
  Equipment().mActiveRentals.set(Id(names[1]), kT);
  Equipment().mActiveRentals.set(Id(names[2]), kT + 20);
  TimeUpdate(kT, true);
  const std::string a = names[0], b = names[1], c = names[2];
  EXPECT_EQ(RentalEvents(kT), (std::vector<std::string>{"2 " + a + " 10", "3 " + b + " 0", "2 " + a + " 10", "2 " + c + " 20"}));
  EXPECT_EQ(Count(names[1]), 0.0f);
  EXPECT_EQ(Count(names[0]), 1.0f);
  EXPECT_FALSE(mProfile->IsRentalActive(Id(names[1])));
  // From the server: nothing is kept pending.
  EXPECT_TRUE(Equipment().mExpiredRentalsPending.empty());
}

TEST_F(PurchasesTest, AnExpiryOnAnUnconfirmedClockIsUndoneByTheServers) {
  Buy("reed_day");
  ASSERT_EQ(Count("reed"), 1.0f);
  const u32 end = kT + kDay;
  RentalEvents(kT);
  // The device's clock runs ahead: the rental ends there, and waits for the server's word.
  TimeUpdate(end + 100, false);
  EXPECT_EQ(Count("reed"), 0.0f);
  EXPECT_EQ(*Equipment().mExpiredRentalsPending.get(Id("reed")), end);
  RentalEvents(end + 100);
  // The server's time is before the end: the rental runs again, and the item is back.
  TimeUpdate(end - 50, true);
  EXPECT_EQ(RentalEvents(end - 50), (std::vector<std::string>{"2 reed 50"}));
  EXPECT_EQ(Count("reed"), 1.0f);
  EXPECT_TRUE(mProfile->IsRentalActive(Id("reed")));
  EXPECT_TRUE(Equipment().mExpiredRentalsPending.empty());
  // An unconfirmed expiry the server confirms stays done.
  TimeUpdate(end + 5, false);
  TimeUpdate(end + 6, true);
  EXPECT_EQ(Count("reed"), 0.0f);
  EXPECT_FALSE(mProfile->IsRentalActive(Id("reed")));
  EXPECT_TRUE(Equipment().mExpiredRentalsPending.empty());
  // Bought for good while an unconfirmed expiry waits: the rental the server gives back ends without
  // taking the bought item.
  Buy("reed_day");
  TimeUpdate(end + 100, false);
  Buy("reed");
  TimeUpdate(end - 50, true);
  ASSERT_TRUE(mProfile->IsRentalActive(Id("reed")));
  TimeUpdate(end + 10, true);
  EXPECT_FALSE(mProfile->IsRentalActive(Id("reed")));
  EXPECT_EQ(Count("reed"), 1.0f);
}

TEST_F(PurchasesTest, AnItemOwnedBeforeItsRentalStaysWhenTheRentalEnds) {
  struct Row {
    const char* name;
    bool ownedBefore, boughtDuring;
    bool after;
  } rows[] = {
      {"owned before", true, false, true},
      {"bought while rented", false, true, true},
      {"only rented", false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mProfile->ClearEquipment();
    Equipment().mActiveRentals.clear();
    Equipment().mRentalsKept.clear();
    if (r.ownedBefore) Own("reed");
    Buy("reed_day");
    if (r.boughtDuring) Buy("reed");
    // The rental outlives a save and a load, and with it what it must leave.
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    ASSERT_TRUE(Equipment().Save(root, 1));
    CPlayerProfile loaded("ada");
    ASSERT_TRUE(loaded.GetEquipment()->Load(Flatten(tree).DictFind("equipment"), 1));
    ASSERT_TRUE(loaded.IsRentalActive(Id("reed")));
    loaded.SetActive(true, mApplication.get());
    mApplication->SendMessage(TMsgRefTimeUpdated{true, kT + 2 * kDay});
    EXPECT_FALSE(loaded.IsRentalActive(Id("reed")));
    EXPECT_EQ(loaded.IsItemOwned(SLOT_TYPE_WEAPON, Id("reed")), r.after);
    loaded.SetActive(false, mApplication.get());
    mProfile->SetActive(true, mApplication.get());
  }
}

TEST_F(PurchasesTest, MatchResultsPayBonusesAndMoveTheRating) {
  MatchConfigSource config;
  mApplication->RegisterCallback<TMsgQueryMatchConfig>(&config, &MatchConfigSource::OnQuery);
  struct Row {
    const char* name;
    s32 gameMode, result, position;
    float rating, change, boosts;
    float ratingAfter, matches, xp, grindStat, boostsAfter;
    std::vector<u32> coins;
  } rows[] = {
      {"multiplayer loss, rating floor 0", GAME_MODE_MULTIPLAYER, MATCH_RESULT_LOSER, 3, 10.0f, -25.5f, 0, 0.0f, 1, 5, 10, 0, {10}},
      {"rating truncated toward zero", GAME_MODE_MULTIPLAYER, MATCH_RESULT_LOSER, 3, 1500.0f, 12.9f, 0, 1512.0f, 1, 5, 10, 0, {10}},
      // A win in second place applies two slots; each consumes a charge of each boost.
      {"win in second place, boosted", GAME_MODE_SINGLEPLAYER, MATCH_RESULT_WINNER, 2, 1500.0f, 30.0f, 5, 1500.0f, 0, 200, 400, 3, {240, 160}},
      {"fourth place onward", GAME_MODE_SINGLEPLAYER, MATCH_RESULT_LOSER, 6, 1500.0f, 0.0f, 0, 1500.0f, 0, 13, 27, 0, {7, 20}},
      // A position below 4 (unknown here) gives no place bonus.
      {"unknown position", GAME_MODE_SINGLEPLAYER, MATCH_RESULT_LOSER, -1, 1500.0f, 0.0f, 0, 1500.0f, 0, 3, 7, 0, {7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    config.mGameMode = r.gameMode;
    mProfile->SetStat(STAT_MATCHMAKING_ELO, r.rating);
    mProfile->SetStat(STAT_MATCHMAKING_NUM_MATCHES, 0.0f);
    mProfile->SetStat(STAT_EXPERIENCE_POINTS, 0.0f);
    mProfile->SetStat(STAT_MATCH_GRIND_COINS, 0.0f);
    mProfile->SetStat(STAT_REMAINING_GRIND_BOOSTS, r.boosts);
    mProfile->SetStat(STAT_REMAINING_XP_BOOSTS, r.boosts);
    mRecorder.Clear();
    TMsgFinishedMatchResults results;
    results.mMatch.mGameMode = r.gameMode;
    results.mMatch.mMatchMode = MATCH_MODE_DEATHMATCH;
    results.mResult = r.result;
    results.mPosition = r.position;
    results.mRatingChange = r.change;
    mApplication->SendMessage(results);
    EXPECT_EQ(mProfile->GetStat(STAT_MATCHMAKING_ELO, -1.0f), r.ratingAfter);
    EXPECT_EQ(mProfile->GetStat(STAT_MATCHMAKING_NUM_MATCHES, 0.0f), r.matches);
    EXPECT_EQ(mProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), r.xp);
    EXPECT_EQ(mProfile->GetStat(STAT_MATCH_GRIND_COINS, 0.0f), r.grindStat);
    EXPECT_EQ(mProfile->GetStat(STAT_REMAINING_GRIND_BOOSTS, 0.0f), r.boostsAfter);
    EXPECT_EQ(mProfile->GetStat(STAT_REMAINING_XP_BOOSTS, 0.0f), r.boostsAfter);
    std::vector<u32> coins;
    for (const TMsgAddCoins& c : mRecorder.Got<TMsgAddCoins>()) {
      coins.push_back(c.mAmount);
      EXPECT_EQ(c.mSource, r.gameMode == GAME_MODE_SINGLEPLAYER ? COIN_SOURCE_GAME_GRIND_SP : COIN_SOURCE_GAME_GRIND_MP);
    }
    EXPECT_EQ(coins, r.coins);
  }
  // Without an answer about the running match no coins go, but the match's grind is still counted.
  mApplication->RemoveAllCallbacks(&config);
  mRecorder.Clear();
  mProfile->SetStat(STAT_MATCH_GRIND_COINS, 0.0f);
  TMsgFinishedMatchResults results;
  results.mMatch.mGameMode = GAME_MODE_SINGLEPLAYER;
  results.mMatch.mMatchMode = MATCH_MODE_DEATHMATCH;
  results.mResult = MATCH_RESULT_WINNER;
  results.mPosition = 1;
  mApplication->SendMessage(results);
  EXPECT_TRUE(mRecorder.Got<TMsgAddCoins>().empty());
  EXPECT_EQ(mProfile->GetStat(STAT_MATCH_GRIND_COINS, 0.0f), 120.0f);
}

TEST_F(PurchasesTest, ALevelUpMarksNewItemsButNotSkillsAndPaysItsBonus) {
  const dtl::vector<u32> ids = [] {
    dtl::vector<u32> list;
    for (const char* name : {"gilded", "tough", "hat"}) list.push_back(Id(name));
    list.push_back(0x7FFFFF00u);
    return list;
  }();
  mApplication->SendMessage(TMsgPlayerLevelUp{1, 3, 150, &ids});
  EXPECT_EQ(mProfile->GetStat(STAT_LEVEL, 0.0f), 3.0f);
  EXPECT_TRUE(mProfile->IsNewItem(Id("gilded")));
  EXPECT_FALSE(mProfile->IsNewItem(Id("tough")));
  EXPECT_TRUE(mProfile->IsNewItem(Id("hat")));
  ASSERT_EQ(mRecorder.Got<TMsgAddCoins>().size(), 1u);
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mAmount, 150u);
  EXPECT_EQ(mRecorder.Got<TMsgAddCoins>()[0].mSource, COIN_SOURCE_GAME_GRIND_SP);
  // A gift on unlock is asked of the shop, free.
  ASSERT_EQ(mRecorder.Got<TMsgBuyRequest>().size(), 1u);
  EXPECT_EQ(mRecorder.Got<TMsgBuyRequest>()[0].mItem, s32(Id("hat")));
  EXPECT_EQ(mRecorder.Got<TMsgBuyRequest>()[0].mFlags, 12u);
}

TEST_F(PurchasesTest, TheCharactersExperienceScoreAndGadgetsFlowIntoTheProfile) {
  // The character's table notices come on the profile's own channel: score and experience are
  // added by their change, and the match score is kept as it stands.
  CStatsTable character("character");
  mProfile->SetStat(STAT_SCORE, 100.0f);
  const TMsgStatChanged score{character.GetSerial(), STAT_MATCH_SCORE, 30.0f, 10.0f, nullptr};
  const TMsgStatChanged xp{character.GetSerial(), STAT_EXPERIENCE_POINTS, 75.0f, 25.0f, nullptr};
  const TMsgStatChanged life{character.GetSerial(), STAT_LIFE, 5.0f, 50.0f, nullptr};
  for (const TMsgStatChanged* msg : {&score, &xp, &life}) mProfile->OnMatchStatChanged(msg);
  EXPECT_EQ(mProfile->GetStat(STAT_SCORE, 0.0f), 120.0f);
  EXPECT_EQ(mProfile->GetStat(STAT_MATCH_SCORE, 0.0f), 30.0f);
  EXPECT_EQ(mProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 50.0f);
  EXPECT_EQ(mProfile->GetStat(STAT_LIFE, -1.0f), -1.0f);
  // Experience stops at the last level's threshold.
  const TMsgStatChanged lots{character.GetSerial(), STAT_EXPERIENCE_POINTS, 1e6f, 75.0f, nullptr};
  mProfile->OnMatchStatChanged(&lots);
  EXPECT_EQ(mProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f), 250.0f);

  // A thrown gadget is used up; a weapon's shots are not counted.
  Own("grenade", 3.0f);
  Own("reed");
  CEntityDesc grenade, reed;
  grenade.mShopItem = const_cast<CShopDesc*>(Shop()->FindItemByName("grenade"));
  reed.mShopItem = const_cast<CShopDesc*>(Shop()->FindItemByName("reed"));
  const TMsgAmmoConsumed thrown{&grenade, 1.0f}, fired{&reed, 1.0f};
  mProfile->OnAmmoConsumed(&thrown);
  mProfile->OnAmmoConsumed(&fired);
  EXPECT_EQ(Count("grenade"), 2.0f);
  EXPECT_EQ(Count("reed"), 1.0f);

  // A hidden gadget worn and used up gives way to the empty gadget when a level is made.
  mProfile->OnAmmoConsumed(&thrown);
  mProfile->OnAmmoConsumed(&thrown);
  Equipment().SetPosition(SLOT_TYPE_GADGET, 0, Id("grenade"));
  Own("no_gadget");
  mApplication->SendMessage(TMsgLevelStatusChanged{kCustomizerLevelCreated, {}, nullptr});
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_GADGET, 0, false), s32(Id("no_gadget")));
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

using namespace game;

// The early-unlock price over a table of tiers 1 (levels 1-3), 2 (4-5) and 3 (6), with factors 10,
// 20 and 30 for every slot type (weapons have their own tier 2).
TEST_F(ProfileTest, EarlyUnlockPriceClimbsTheTiers) {
  ASSERT_TRUE(LoadShop(
      "{ .shop_items {"
      "  .l2 { .name \"l2\" .level 2 .price 7 .coin Premium .slot head }"
      "  .l5 { .name \"l5\" .level 5 .price 7 .coin Premium .slot head }"
      "  .l6 { .name \"l6\" .level 6 .price 0 .coin Premium .slot head }"
      "  .w5 { .name \"w5\" .level 5 .price 0 .coin Premium .slot weapon }"
      "  .gold { .name \"gold\" .level 1 .price 1000 .shop_stats { .price_in_gold [ 3 ] } .coin Grind .slot head }"
      "  .grind { .name \"grind\" .level 1 .price 1000 .coin Grind .slot head }"
      "  .cash { .name \"cash\" .level 1 .price 5 .coin RealMoney .slot head } } }"));
  UseProgression("{ .levels [ { .xp 0 .tier 1 } { .xp 10 } { .xp 20 } { .xp 30 .tier 2 } { .xp 40 } { .xp 50 .tier 3 } ]"
                 "  .match_bonus { } }");
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  params->Load(Doc("{ .stats { } .unlock_price_mods { .default { .unlock_factor [ { .tier 1 .factor 10 } { .tier 2 .factor 20 }"
                   " { .tier 3 .factor 30 } ] .grind_to_premium 100 } .weapon { .unlock_factor [ { .tier 2 .factor 25.5 } ] } } }"));
  CPlayerProfile player("ada");
  struct Row {
    const char* item;
    float xp;
    s32 price;
  } rows[] = {
      {"l2", 0, 10 + 7},                    // one level above in the same tier: one rate
      {"l5", 0, 3 * 10 + 2 * 20 + 7},       // levels 1-3 at tier 1's rate, then 4 to 5 and one more
      {"l6", 10, 2 * 10 + 2 * 20 + 1 * 30}, // from level 2: 2-3, 4-5, then 6 alone
      {"w5", 30, 25},                       // the weapon's own factor, the product truncated
      {"l5", 40, 7},                        // reached: its own part only
      {"gold", 0, 3},
      {"grind", 0, 10},                     // 1000 / 100
      {"cash", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    player.SetStat(STAT_EXPERIENCE_POINTS, r.xp);
    EXPECT_EQ(GetEarlyUnlockPrice(Id(r.item), &player), r.price);
  }
  EXPECT_EQ(GetEarlyUnlockPrice(0x7FFFFF00u, &player), -1);
  EXPECT_EQ(GetEarlyUnlockPrice(Id("l2"), nullptr), -1);
}

}  // namespace
}  // namespace qoz::test
