// The collector's catalogue of store, match, progression and screen events, fed by the calls,
// messages, state changes and taps that carry them, and the match statistics module that counts what
// the local player did in the match.
#include <string>

#include "Modules/Match/CMatchStatsModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CMissionsLibrary.h"
#include "Profile/ProfileTypes.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Actions/ActionMessages.h"
#include "Actions/CActionInfo.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CStatsTable.h"
#include "Data/EventQueries.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "FrontEnd/MainMenuMessages.h"
#include "Hud/HudMessages.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Profile/CSkillsGameModule.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "Shop/CoinTypes.h"
#include "Shop/ShopMessages.h"
#include "game/App/MetricsFixture.h"
#include "gut/CGameStates.h"
#include "sal/net/interfaces.h"

namespace qoz::test {
namespace {

using TWithdrawals = CTarvockMetrics::TWithdrawals;

class MetricsEventsTest : public MetricsTest {
 protected:
  void SetUp() override {
    MetricsTest::SetUp();
    WriteFile("ents.txt",
              "{ .entities {"
              "  .hero { .type player }"
              "  .hand_grenade { .type weapon .tags [ grenade ] }"
              "  .mine_thrower { .type weapon }"
              "  .reed_rifle { .type weapon }"
              "  .barrel { .type explosive_obstacle } } }");
    ASSERT_TRUE(CEntityDescLibrary::Get()->LoadFile(resFileId("ents.txt"), 0));
    Item("{ .name \"hand_grenade\" .level 1 .coin Grind .slot gadget .price 40 .amount 2 }", "hand_grenade");
    Item("{ .name \"reed_rifle\" .level 3 .coin Premium .slot weapon .price 120 }", "reed_rifle");
    Item("{ .name \"quill_coat\" .level 1 .coin Grind .slot body .price 250 }", nullptr);
    Item("{ .name \"grind_pack\" .level 1 .coin Premium .slot gadget .price 10 }", nullptr);
    Item("{ .name \"coin_chest\" .level 0 .coin RealMoney .slot bank .price 2 }", nullptr);
  }
  void TearDown() override {
    mLevel.reset();
    MetricsTest::TearDown();
  }
  const CShopDesc* Item(const char* record, const char* entityTemplate) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(record));
    return CShopInventory::Get()->AddItem(mDocs.back()->root(), entityTemplate);
  }
  const CShopDesc* Shop(const char* name) { return CShopInventory::Get()->FindItemByName(name); }
  s32 Desc(const char* name) { return CEntityDescLibrary::Get()->GetDescIndex(name, nullptr); }
  // A player-type entity of the level, with an id of its own.
  std::unique_ptr<CEntity> Hero(s32 id) {
    auto hero = std::make_unique<CEntity>();
    hero->mId = id;
    const CEntityDescLibrary* library = CEntityDescLibrary::Get();
    hero->mDescription = library->CloneDesc("hero", *library->FindDesc("hero", nullptr));
    return hero;
  }
  // The level, made once and announced on "Application" as the match session does.
  CChannel& Level() {
    if (!mLevel) {
      mLevel = std::make_unique<CLevel>();
      mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
    }
    return *mLevel->GetLevelChannel();
  }
  TMsgPlayerKilled Kill(u8 flags, s32 victim, s32 source, s32 bodyPart = 1) {
    TMsgPlayerKilled k;
    k.mKillerNetId = qotNetInt64(flags == 3 ? 2LL : 1LL);
    k.mVictimNetId = qotNetInt64(2LL);
    k.mVictimEntityId = victim;
    k.mSourceIndex = source;
    k.mBodyPart = bodyPart;
    k.mFlags = flags;
    return k;
  }
  std::string Dict(const char* event, const char* key) {
    const TEvent* e = rec.Find(event);
    if (!e) return "<no event>";
    auto it = e->dict.find(key);
    return it == e->dict.end() ? "<none>" : it->second;
  }
  std::string Param(const char* event, const char* key) {
    const TEvent* e = rec.Find(event);
    return e ? e->Param(key) : "<no event>";
  }

  std::unique_ptr<CLevel> mLevel;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
};

// ---- the match statistics module ----

TEST_F(MetricsEventsTest, MatchStatsCountTheLocalPlayersKillsDeathsAndShots) {
  Level();
  CMatchStatsModule stats;
  ASSERT_EQ(stats.Init(), 1);
  auto hero = Hero(7);
  Level().SendMessage(TMsgEntityCreated{0, hero.get(), CPositionDesc()});
  struct TCase {
    u8 flags;
    s32 source;
    s32 bodyPart;
  };
  const TCase kills[] = {
      {1, Desc("hand_grenade"), 1}, {1, Desc("hand_grenade"), 0}, {1, Desc("barrel"), 1}, {1, -1, 1},
      {1, Desc("reed_rifle"), 0},  {2, Desc("reed_rifle"), 1},    {3, Desc("reed_rifle"), 1}, {0, Desc("reed_rifle"), 1},
  };
  for (const TCase& c : kills) Level().SendMessage(Kill(c.flags, 99, c.source, c.bodyPart));
  for (const char* weapon : {"hand_grenade", "hand_grenade", "mine_thrower", "reed_rifle"}) {
    TMsgShoot shot;
    shot.mFirerId = 7;
    shot.mWeaponIndex = Desc(weapon);
    hero->mChannel.SendMessage(shot);
  }
  TMsgShoot other;  // another shooter counts nothing
  other.mFirerId = 8;
  other.mWeaponIndex = Desc("hand_grenade");
  hero->mChannel.SendMessage(other);
  for (bool paused : {true, true, false, true}) mApplication->SendMessage(TMsgPauseGame{paused, 0});

  const std::pair<const char*, float> expected[] = {
      {"match_stats_kills_count", 5},   {"match_stats_headshots_count", 2}, {"match_stats_grenade_kills", 2},
      {"match_stats_barrel_kills", 2},  {"match_stats_deaths_count", 1},    {"match_stats_grenades_used", 2},
      {"match_stats_mines_used", 1},    {"match_stats_dynamite_used", 0},   {"match_stats_pause_count", 2},
  };
  for (const auto& e : expected) EXPECT_EQ(stats.GetStat(e.first), e.second) << e.first;
  // Each first-time event goes out once, however often it is offered.
  for (const char* once : {"First kill with a grenade", "First kill with an explosive barrel", "First death",
                           "First grenade throw", "First shoot"})
    EXPECT_EQ(rec.Count(once), 1u) << once;

  // Enabled again for the next match: every count starts at 0, the kills are counted once more.
  stats.End();
  ASSERT_EQ(stats.Init(), 1);
  for (const auto& e : expected) EXPECT_EQ(stats.GetStat(e.first), 0.0f) << e.first;
  Level().SendMessage(Kill(1, 99, Desc("reed_rifle")));
  EXPECT_EQ(stats.GetStat("match_stats_kills_count"), 1.0f);
}

TEST_F(MetricsEventsTest, MatchStatsEnabledTwiceWithinOneLevelCountEachKillOnce) {
  CMatchStatsModule stats;
  Level();
  ASSERT_EQ(stats.Init(), 1);
  ASSERT_EQ(stats.Init(), 1);
  stats.End();
  ASSERT_EQ(stats.Init(), 1);
  Level().SendMessage(Kill(1, 99, Desc("reed_rifle")));
  Level().SendMessage(Kill(2, 7, Desc("reed_rifle")));
  EXPECT_EQ(stats.GetStat("match_stats_kills_count"), 1.0f);
  EXPECT_EQ(stats.GetStat("match_stats_deaths_count"), 1.0f);
}

TEST_F(MetricsEventsTest, SurvivalAfterTheFirstRespawnIsReportedInWholeFiveSeconds) {
  for (const auto& c : std::vector<std::pair<s32, s32>>{{900, 30}, {899, 25}, {0, 0}, {150, 5}})
    EXPECT_EQ(CMatchStatsModule::SurvivalSeconds(c.first), c.second) << c.first;

  // The second death of the local player's entity, counted from its respawn.
  struct TTicks : CWeakRefTarget {
    s32 ticks = 0;
    void On(const TMsgQueryMatchTicks* q) { const_cast<TMsgQueryMatchTicks*>(q)->mTicks = ticks; }
  } clock;
  Level().RegisterCallback<TMsgQueryMatchTicks>(&clock, &TTicks::On);
  CMatchStatsModule stats;
  ASSERT_EQ(stats.Init(), 1);
  auto first = Hero(7);
  Level().SendMessage(TMsgEntityCreated{0, first.get(), CPositionDesc()});
  Level().SendMessage(Kill(3, 7, -1));  // a suicide counts nothing but the death of the entity
  EXPECT_EQ(stats.GetStat("match_stats_deaths_count"), 0.0f);
  clock.ticks = 300;
  stats.Update(33);
  auto second = Hero(7);
  Level().SendMessage(TMsgEntityCreated{0, second.get(), CPositionDesc()});
  clock.ticks = 300 + 899;
  stats.Update(33);
  // The word of the death comes after the entity is gone, as the match posts it.
  second.reset();
  Level().SendMessage(Kill(2, 7, Desc("reed_rifle")));
  EXPECT_EQ(Param("Time until dies after first respawn", "Surviving seconds"), "25");
}

// ---- the store ----

TEST_F(MetricsEventsTest, ConsecutiveGadgetPurchasesAreReportedWhenTheStoreIsLeft) {
  const CShopDesc* grenade = Shop("hand_grenade");
  const CShopDesc* rifle = Shop("reed_rifle");
  struct TCase {
    std::vector<const CShopDesc*> buys;
    std::string run;  // the grenade's consecutive run, "<none>" when not reported
  };
  const TCase cases[] = {
      {{grenade, grenade, grenade}, "3"},
      {{grenade}, "<none>"},
      {{grenade, rifle, grenade}, "<none>"},
      {{grenade, grenade, rifle, grenade}, "2"},
  };
  for (const TCase& c : cases) {
    rec.events.clear();
    metrics->OnShopEntered("MainMenu_Home");
    for (const CShopDesc* item : c.buys) metrics->OnItemBought(item, false, nullptr, 0);
    metrics->OnShopLeft();
    EXPECT_EQ(Param("Equipment screen unloaded", "# of times hand_grenade was bought consecutively"), c.run);
    EXPECT_EQ(Param("Shop unloaded", "# items bought"), std::to_string(c.buys.size()));
  }
  // A weapon bought twice in a row is no gadget: nothing is reported for it.
  rec.events.clear();
  metrics->OnShopEntered("MainMenu_Home");
  metrics->OnItemBought(rifle, false, nullptr, 0);
  metrics->OnItemBought(rifle, false, nullptr, 0);
  metrics->OnShopLeft();
  EXPECT_EQ(rec.Find("Equipment screen unloaded")->params.size(), 0u);
}

TEST_F(MetricsEventsTest, PurchasesSendTheirPlaceGiftWalletAndVirtualPurchaseEvents) {
  Player(0);
  const TWithdrawals wallets{{COIN_SOURCE_GAME_GRIND_SP, 30}, {COIN_SOURCE_IAP_CASH_SMALL_PACK, 10}};
  for (u32 i = 0; i < 4; ++i) metrics->OnItemBought(Shop("quill_coat"), false, &wallets, 0);
  EXPECT_EQ(rec.Count("Item bought in 1st place"), 1u);
  EXPECT_EQ(rec.Count("Item bought in 2nd place"), 1u);
  EXPECT_EQ(rec.Count("Item bought in 3rd place"), 1u);
  EXPECT_EQ(rec.Count("Item bought"), 4u);
  EXPECT_EQ(rec.Count("1st item bought"), 1u);
  EXPECT_EQ(Setting("quill_coat times bought"), 4);
  EXPECT_EQ(rec.Count("Wallet GameGrindSP (Grind) withdraw"), 4u);
  EXPECT_EQ(Dict("VIRTUAL_PURCHASE", "CashPrice"), "250");
  EXPECT_EQ(Dict("VIRTUAL_PURCHASE", "PaidCashBalance"), "10");
  EXPECT_EQ(Dict("VIRTUAL_PURCHASE", "WalletGameGrindSP"), "30");
  EXPECT_EQ(Dict("VIRTUAL_PURCHASE", "Tournament"), "none");

  // A gift: no withdrawals reported, the purchase record still sent.
  rec.events.clear();
  metrics->OnItemBought(Shop("hand_grenade"), true, &wallets, 0);
  EXPECT_EQ(Param("Item gift", "Amount"), "2");
  EXPECT_EQ(rec.Count("Wallet GameGrindSP (Grind) withdraw"), 0u);
  EXPECT_EQ(rec.Count("VIRTUAL_PURCHASE"), 1u);

  // A bank item sends nothing; a grind pack counts as a booster and as an item.
  rec.events.clear();
  metrics->OnItemBought(Shop("coin_chest"), false, nullptr, 0);
  EXPECT_TRUE(rec.events.empty());
  const float items = metrics->GetCounter(NS("session_items_bought"));
  metrics->OnItemBought(Shop("grind_pack"), false, nullptr, 0);
  EXPECT_EQ(metrics->GetCounter(NS("grind_boosters_bought")), 1.0f);
  EXPECT_EQ(metrics->GetCounter(NS("session_items_bought")), items + 1.0f);
}

// The active profile's purchases and level-ups reach the collector while it runs; coins bought are
// the wallets' report, not a purchase.
TEST_F(MetricsEventsTest, TheActiveProfileReportsItsPurchasesAndLevelsToTheCollector) {
  Player(0);
  const CCoinWallets::TWithdrawList paid{{COIN_SOURCE_GAME_GRIND_SP, 30}};
  auto buy = [&](const char* name, u32 flags) {
    mApplication->SendMessage(TMsgBuyResponse{
        .mItemId = s32(Shop(name)->GetId()), .mResult = 0, .mQuantity = 1, .mWithdraws = &paid, .mFlags = flags});
  };
  buy("quill_coat", 0);
  EXPECT_EQ(rec.Count("VIRTUAL_PURCHASE"), 1u);
  EXPECT_EQ(Dict("VIRTUAL_PURCHASE", "WalletGameGrindSP"), "30");
  EXPECT_EQ(Setting("quill_coat times bought"), 1);
  rec.events.clear();
  buy("hand_grenade", kBuyFlagFree);
  EXPECT_EQ(rec.Count("Item gift"), 1u);
  // A gadget's owned count is the session's value under its name.
  const CPlayerProfile* player = CUserProfile::GetActiveDevicePlayerProfile();
  ASSERT_NE(player, nullptr);
  const float grenades = player->GetItemCount(SLOT_TYPE_GADGET, Shop("hand_grenade")->GetId());
  EXPECT_GT(grenades, 0.0f);
  EXPECT_EQ(metrics->GetCounter(NS("hand_grenade")), grenades);
  rec.events.clear();
  buy("coin_chest", 0);
  EXPECT_EQ(rec.Count("VIRTUAL_PURCHASE"), 0u);

  const dtl::vector<u32> none;
  mApplication->SendMessage(TMsgPlayerLevelUp{1, 2, 0, &none});
  mApplication->SendMessage(TMsgPlayerLevelUp{2, 3, 0, &none});
  EXPECT_EQ(metrics->GetCounter(NS("levels_gained")), 2.0f);

  // The skills screen is a store visit: entered, and left once.
  {
    CSkillsGameModule skills;
    rec.events.clear();
    Call("TARVOCK_Enter_Skills", {{"back", "TO_MENU"}, {"dest", "TO_SKILLS"}});
    Call("TARVOCK_BackFromSkills");
    Call("TARVOCK_BackFromSkills");
    EXPECT_EQ(rec.Count("Shop loaded"), 1u);
    EXPECT_EQ(rec.Count("Shop unloaded"), 1u);
  }

  // A stopped collector hears nothing more.
  metrics->Shutdown();
  rec.events.clear();
  buy("quill_coat", 0);
  EXPECT_TRUE(rec.events.empty());
}

// The free items a new profile starts with, answered at once as the shop answers them: owned, and
// reported neither as a purchase nor as a gift; a gift after that is one.
TEST_F(MetricsEventsTest, TheFreeItemsAProfileStartsWithAreNoPurchaseNorGift) {
  Item("{ .name \"plain_shirt\" .level 1 .coin Grind .slot body .price 0 }", nullptr);
  CShopInventory::TIdList free;
  ASSERT_TRUE(CShopInventory::Get()->GetFreeItems(&free));
  ASSERT_FALSE(free.empty());
  struct TShop : CWeakRefTarget {
    CChannel* channel = nullptr;
    u32 answered = 0;
    void On(const TMsgBuyRequest* r) {
      ++answered;
      channel->SendMessage(TMsgBuyResponse{.mItemId = r->mItem, .mResult = 0, .mQuantity = -1, .mFlags = r->mFlags});
    }
  } shop;
  shop.channel = mApplication.get();
  mApplication->RegisterCallback<TMsgBuyRequest>(&shop, &TShop::On);
  CPlayerProfile* player = Player(0);
  EXPECT_EQ(shop.answered, u32(free.size()));
  const CShopDesc* first = CShopInventory::Get()->FindItemById(free[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(player->GetItemCount(first->GetSlot(), first->GetId()), 0.0f);
  for (const char* name : {"1st item bought", "Item bought", "Item gift", "VIRTUAL_PURCHASE"})
    EXPECT_EQ(rec.Count(name), 0u) << name;
  EXPECT_EQ(Setting("items_bought"), 0);
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(Shop("hand_grenade")->GetId()), .mResult = 0, .mQuantity = 1,
                                            .mFlags = kBuyFlagFree | kBuyFlagShopFunction});
  EXPECT_EQ(rec.Count("Item gift"), 1u);
}

TEST_F(MetricsEventsTest, ATryOnIsAnItemPreviewedAndMarksTheNextPurchase) {
  Player(0);
  TMsgEquipResponse preview;
  preview.mItemId = s32(Shop("reed_rifle")->GetId());
  preview.mResult = TMsgEquipResponse::kPreviewShown;
  mApplication->SendMessage(preview);
  EXPECT_EQ(Param("Item previewed", "Item name"), "reed_rifle");
  EXPECT_EQ(Param("Item previewed", "Is locked by level"), "true");  // level 1 below the rifle's 3
  EXPECT_EQ(Param("Item previewed", "Is premium"), "true");
  EXPECT_EQ(rec.Count("1st item preview"), 1u);
  EXPECT_EQ(rec.Count("ITEM_EQUIPPED"), 0u);  // a try-on is no equip
  metrics->OnItemBought(Shop("reed_rifle"), false, nullptr, 0);
  EXPECT_EQ(Param("Item bought", "Previously previewed"), "true");
  rec.events.clear();
  preview.mResult = TMsgEquipResponse::kEquipped;
  mApplication->SendMessage(preview);
  EXPECT_EQ(Dict("ITEM_EQUIPPED", "Item"), "reed_rifle");
  EXPECT_EQ(Dict("ITEM_EQUIPPED", "PreviousItem"), "none");
}

TEST_F(MetricsEventsTest, ItemNamedKeysOfAnyLengthStayWithinTheStoresKeyLength) {
  // The longest name the catalogue takes, far over the key's length.
  const std::string longName(CShopDesc::kMaxTextLength - 1, 'q');
  const CShopDesc* item = Item(("{ .name \"" + longName + "\" .level 1 .coin Grind .slot body .price 1 }").c_str(), nullptr);
  ASSERT_NE(item, nullptr);
  metrics->OnItemBought(item, false, nullptr, 0);
  const std::string key = (longName + " times bought").substr(0, CTarvockMetrics::kMaxSettingsKey - 1);
  EXPECT_EQ(Setting(key.c_str()), 1);
  EXPECT_EQ(rec.Count("Item bought"), 1u);
}

TEST_F(MetricsEventsTest, InAppPurchasesAndCurrencyEarned) {
  struct TCase {
    const char* currency;
    bool valid;
    const char* price;
    const char* code;
    const char* validText;
    const char* spent;
  };
  const TCase cases[] = {
      {"EUR", true, "4.99", "EUR", "true", "4.99"},
      {"", true, "4.99", "XXX", "false", "4.99"},
      {nullptr, true, "", "XXX", "false", "XXX"},
      {"USD", false, "1.99", "USD", "false", "1.99"},
  };
  for (const TCase& c : cases) {
    rec.events.clear();
    metrics->OnInAppPurchase("reed_rifle", c.price, c.currency, c.valid, Shop("reed_rifle"), "order-1");
    EXPECT_EQ(Dict("om_revenue", "currency_code"), c.code);
    EXPECT_EQ(Dict("om_revenue", "valid_currency"), c.validText);
    EXPECT_EQ(Dict("om_revenue", "Spent"), c.spent);
    EXPECT_EQ(Dict("om_revenue", "GainedGold"), "120");
  }
  EXPECT_EQ(Setting("inapp_purchases"), 4);
  EXPECT_EQ(rec.Count("IAP bought in 1st place") + rec.Count("IAP bought in 2nd place"), 0u);  // the last one is the 4th

  rec.events.clear();
  metrics->OnCoinsAdded(0, COIN_TYPE_GRIND, COIN_SOURCE_DAILY_REWARD);
  metrics->OnCoinsAdded(50, -1, COIN_SOURCE_DAILY_REWARD);
  metrics->OnCoinsAdded(50, COIN_TYPE_GRIND, -1);
  metrics->OnCoinsAdded(5, COIN_TYPE_GIFT, COIN_SOURCE_DAILY_REWARD);
  EXPECT_TRUE(rec.events.empty());
  // A wallet's word that coins were added reports them.
  mApplication->SendMessage(TMsgCoinsAdded{0, COIN_TYPE_GRIND, COIN_SOURCE_DAILY_REWARD, nullptr});
  EXPECT_TRUE(rec.events.empty());
  mApplication->SendMessage(TMsgCoinsAdded{50, COIN_TYPE_GRIND, COIN_SOURCE_DAILY_REWARD, nullptr});
  metrics->OnCoinsAdded(3, COIN_TYPE_PREMIUM, COIN_SOURCE_MISSIONS_REWARD);
  EXPECT_EQ(Dict("CASH_EARNED", "CashAmount"), "50");
  EXPECT_EQ(Dict("GOLD_EARNED", "Source"), "MissionsReward");
  metrics->OnDailyReward(3);
  EXPECT_EQ(rec.Count("Day 3 Daily Reward received"), 1u);
}

// ---- matches and progression ----

TEST_F(MetricsEventsTest, KillsAndDeathsOfTheTrackedPlayerButNeverASuicide) {
  Level();
  struct TCase {
    u8 flags;
    s64 killer, victim;
    const char* event;
  };
  const TCase cases[] = {
      {1, 1, 2, "KILL"}, {2, 2, 1, "DEATH"}, {3, 1, 1, nullptr}, {1, 5, 5, nullptr}, {0, 1, 2, nullptr},
  };
  for (const TCase& c : cases) {
    rec.events.clear();
    TMsgPlayerKilled k;
    k.mKillerNetId = qotNetInt64(static_cast<long long>(c.killer));
    k.mVictimNetId = qotNetInt64(static_cast<long long>(c.victim));
    k.mSourceIndex = c.flags == 2 ? -1 : Desc("reed_rifle");
    k.mFlags = c.flags;
    Level().SendMessage(k);
    if (!c.event) {
      EXPECT_TRUE(rec.events.empty()) << int(c.flags);
      continue;
    }
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].name, c.event);
    EXPECT_EQ(Dict(c.event, "Weapon"), c.flags == 2 ? "unknown" : "reed_rifle");
    EXPECT_EQ(Dict(c.event, "Enemy"), "");
  }
}

TEST_F(MetricsEventsTest, MatchStartReportsTheEquipmentAndTheFirstGame) {
  CPlayerProfile* player = Player(0);
  player->AddOwnedItem(SLOT_TYPE_WEAPON, Shop("reed_rifle")->GetId(), 1);
  TMsgEquipRequest equip;
  equip.mItemId = s32(Shop("reed_rifle")->GetId());
  player->OnEquipRequest(&equip, mApplication.get());
  // An id with the high bit (a CRC of the name, as every id is) is an item all the same.
  const CShopDesc* shirt = Item("{ .name \"plain_shirt\" .level 1 .coin Grind .slot body .price 5 }", nullptr);
  ASSERT_LT(s32(shirt->GetId()), -1);
  player->AddOwnedItem(SLOT_TYPE_BODY, shirt->GetId(), 1);
  equip.mItemId = s32(shirt->GetId());
  player->OnEquipRequest(&equip, mApplication.get());
  match.gameMode = GAME_MODE_SINGLEPLAYER;
  match.matchMode = MATCH_MODE_DEATHMATCH;
  Settings().SetInt(NS("games_created"), 1);
  for (int round = 0; round < 2; ++round)
    Level().SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  EXPECT_EQ(rec.Count("MATCH_STARTED"), 2u);
  EXPECT_EQ(Dict("MATCH_STARTED", "Type"), "SP");
  EXPECT_EQ(Dict("MATCH_STARTED", "ActiveWeapon"), "reed_rifle");
  EXPECT_EQ(Dict("MATCH_STARTED", "ActiveGadget"), "none");
  EXPECT_EQ(Dict("MATCH_STARTED", "ActiveBody"), "plain_shirt");
  EXPECT_EQ(Param("Equip at Game Start", "Equiped weapon"), "reed_rifle");
  EXPECT_EQ(Param("Equip at Game Start", "Equiped body"), "plain_shirt");
  EXPECT_EQ(Param("Equip at Game Start", "Equiped gadget"), "<none>");
  EXPECT_EQ(Param("Game Started", "Game type"), "Singleplayer");
  EXPECT_EQ(rec.Count("1st Game Started"), 2u);
  EXPECT_EQ(Setting("reed_rifle times played"), 2);

  mApplication->SendMessage(TMsgFinishedMatchResults{TMatchConfig(), 0, 2, 700, 3, 1, 0.0f});
  EXPECT_EQ(rec.Count("1st Game Finished"), 1u);
  EXPECT_EQ(rec.Count("Game Finished details"), 1u);
  EXPECT_EQ(Dict("MATCH_FINISHED", "Kills"), "3");
  EXPECT_EQ(Dict("MATCH_FINISHED", "Ranking"), "2");
  EXPECT_EQ(Dict("MATCH_FINISHED", "Abandoned"), "false");
}

TEST_F(MetricsEventsTest, ExperiencePrizesAndTheLobby) {
  // Activating the player follows its experience.
  CPlayerProfile* player = Player(100);
  rec.events.clear();
  player->AddStat(STAT_EXPERIENCE_POINTS, 50, "match");
  EXPECT_EQ(Dict("XP_EARNED", "XPAmount"), "50");
  EXPECT_EQ(Dict("XP_EARNED", "Source"), "match");
  EXPECT_EQ(Dict("XP_EARNED", "NewTotalXP"), "150");
  // Experience that falls (a profile reset) earned nothing; it is not the wrap of the difference.
  rec.events.clear();
  player->SetStat(STAT_EXPERIENCE_POINTS, 20);
  EXPECT_EQ(Dict("XP_EARNED", "XPAmount"), "0");
  EXPECT_EQ(Dict("XP_EARNED", "AdvancedLevel"), "false");
  mApplication->SendMessage(TMsgPlayerProfileSet{0, player});
  rec.events.clear();
  player->AddStat(STAT_EXPERIENCE_POINTS, 50, "match");
  EXPECT_EQ(rec.Count("XP_EARNED"), 0u);

  struct TCase {
    s32 amount;
    const char* item;
    const char* name;
    const char* quantity;
  };
  const TCase prizes[] = {{-1, "hand_grenade", "hand_grenade", "2"}, {5, "hand_grenade", "hand_grenade", "5"},
                          {-1, nullptr, "XXX", "0"}};
  for (const TCase& c : prizes) {
    rec.events.clear();
    TMsgClaimableItemResult prize;
    prize.mEvent = NS("spring_cup");
    prize.mItem = c.item ? Shop(c.item)->GetId() : 0xABCDu;
    prize.mAmount = c.amount;
    prize.mResult = 3;
    mApplication->SendMessage(prize);
    EXPECT_EQ(Dict("TOURNAMENT_PRIZE_CLAIMED", "PrizeItem"), c.name);
    EXPECT_EQ(Dict("TOURNAMENT_PRIZE_CLAIMED", "PrizeItemQuantity"), c.quantity);
  }

  rec.events.clear();
  RegisterTarvockScriptFunctions(*states);
  metrics->OnLobbyEntered();
  TClock::sMs += 12000;
  Call("TARVOCK_SendLobbyAbandonedMetric");
  Call("TARVOCK_SendLobbyAbandonedMetric");
  EXPECT_EQ(rec.Count("Multiplayer lobby abandoned"), 1u);
  EXPECT_EQ(Param("Multiplayer lobby abandoned", "Time"), "10");

  metrics->OnSocialNetworkEvent("Feedback sent", "Feedback", 0, 0, 1);
  EXPECT_TRUE(rec.Find("Feedback sent")->params.empty());
  EXPECT_EQ(Dict("SOCIALNET_EVENT", "Network"), "Feedback");
}

TEST_F(MetricsEventsTest, InvitationsSentAreReportedAndCountedForTheSquad) {
  Call("TARVOCK_MetricsAction", {{"action", "multiplayer_start_squad"}});
  for (const char* user : {"u-2", "u-1", "u-2"})
    mApplication->SendMessage(TMsgSendInvitation{qot::HashStringCS(user), NS("lobby"), {}});
  EXPECT_EQ(rec.Count("Join game invitation sent"), 3u);
  EXPECT_EQ(Param("Join game invitation sent", "From where"), "lobby");
  EXPECT_EQ(Dict("INVITATION_SENT", "TargetUserId"), "u-2");
  Call("TARVOCK_MetricsAction", {{"action", "multiplayer_finish_squad"}});
  EXPECT_EQ(Param("Invitations finished", "Unique invitations sent"), "2");
  // Outside a squad's making an invitation is reported but not counted.
  mApplication->SendMessage(TMsgSendInvitation{qot::HashStringCS("u-3"), NS("friends"), {}});
  EXPECT_EQ(metrics->GetData()->mInvitations.size(), 0u);
  metrics->OnInvitationReceived(true, "accepted");
  EXPECT_EQ(Param("Join game invitation received", "App in/out"), "Out");
  EXPECT_EQ(Dict("INVITATION_RECEIVED", "FromOS"), "true");
}

TEST_F(MetricsEventsTest, LeavingTheMatchAndTheRankingOnTheBoard) {
  auto hero = Hero(7);
  Level().SendMessage(TMsgEntityCreated{0, hero.get(), CPositionDesc()});
  TMsgUpdateScoreBoard board;
  board.mCount = 3;
  board.mScores[0].mEntityId = 5;
  board.mScores[1].mEntityId = 7;
  board.mScores[2].mEntityId = 7;
  mApplication->SendMessage(board);
  EXPECT_EQ(metrics->GetData()->mRanking, 2u);
  board.mScores[1].mEntityId = 9;
  board.mScores[2].mEntityId = 9;
  mApplication->SendMessage(board);  // no entry of the player: unchanged
  EXPECT_EQ(metrics->GetData()->mRanking, 2u);

  struct TTicks : CWeakRefTarget {
    void On(const TMsgQueryMatchTicks* q) { const_cast<TMsgQueryMatchTicks*>(q)->mTicks = 30 * 47; }
  } clock;
  Level().RegisterCallback<TMsgQueryMatchTicks>(&clock, &TTicks::On);
  match.gameMode = GAME_MODE_MULTIPLAYER;
  match.matchMode = MATCH_MODE_TEAM_DEATHMATCH;
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  EXPECT_TRUE(rec.events.empty());
  mApplication->SendMessage(TMsgEndMatch{kEndMatchLeaveGame, 0});
  EXPECT_EQ(Param("Player leaves game", "Gameplay seconds"), "45");
  EXPECT_EQ(Param("Player leaves game", "Game mode"), "Team Versus");
  EXPECT_EQ(rec.Count("MATCH_FINISHED"), 0u);  // no scoreboard holds the player's record
}

TEST_F(MetricsEventsTest, ResultsRewardsAndTheCarousel) {
  for (int visit = 0; visit < 2; ++visit) {
    Enter(NS("SinglePlayer_EndGame_Results_DM"));
    TClock::sMs += 11000;
    Enter(NS("SinglePlayer_Results"));
  }
  EXPECT_EQ(rec.Count("Match completed screen unloaded"), 2u);
  EXPECT_EQ(rec.Count("Match completed screen unloaded 1st time"), 1u);
  EXPECT_EQ(Param("Match completed screen unloaded 1st time", "Time spent in the screen the 1st time"), "10");
  rec.events.clear();
  for (const char* tap : {"Btn_cash_panel", "Btn_cash_panel", "bgrect_level", "bgrect_level", "bgrect_level"})
    metrics->OnButtonPressed(NS(tap));
  Enter(NS("SinglePlayer_Results_Unlocks"));
  EXPECT_EQ(Param("Game rewards screen unloaded", "Tapped over cash boost buy"), "true");
  EXPECT_EQ(Param("Game rewards screen unloaded", "Tapped over xp boost buy"), "false");
  EXPECT_EQ(Param("Game rewards screen unloaded", "# of taps over experience"), "3");

  Player(0);
  rec.events.clear();
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_GADGET, 0, nullptr, 0});
  EXPECT_TRUE(rec.events.empty());  // only in the shop
  Enter(NS("shop"));
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_GADGET, 0, nullptr, 0});
  EXPECT_EQ(Param("Shop carrousel option selected", "Option"), "gadget");
  EXPECT_EQ(Param("Shop carrousel option selected", "Has the new mark"), "false");
}

// ---- screens, the pause menu, the HUD editor, the name ----

TEST_F(MetricsEventsTest, ThePauseMenuReportsItsTapsWhenTheGameResumes) {
  mApplication->SendMessage(TMsgPauseGame{true, 0});
  mApplication->SendMessage(TMsgPauseGame{true, 0});
  for (const char* button : {"MissionsSkill", "MissionsWildcard", "BUTTON_Sound", "pause shop btn"})
    metrics->OnButtonPressed(NS(button));
  mApplication->SendMessage(TMsgPauseGame{false, 0});
  mApplication->SendMessage(TMsgPauseGame{false, 0});
  ASSERT_EQ(rec.Count("Pause menu unloaded"), 1u);
  EXPECT_EQ(rec.Find("Pause menu unloaded")->params,
            (std::vector<std::string>{"# of taps over a mission area", "2", "user pressed sound button", "true",
                                      "user pressed controls button", "false", "user pressed shop button", "true",
                                      "user pressed back to menu button", "false"}));
  // Paused again without a tap: nothing carried over.
  rec.events.clear();
  mApplication->SendMessage(TMsgPauseGame{true, 0});
  mApplication->SendMessage(TMsgPauseGame{false, 0});
  EXPECT_EQ(Param("Pause menu unloaded", "# of taps over a mission area"), "0");
  EXPECT_EQ(Param("Pause menu unloaded", "user pressed sound button"), "false");
}

TEST_F(MetricsEventsTest, TheHudEditorReportsOnlyControlsReallyMoved) {
  CChannel controls("Controls");
  struct THud : CWeakRefTarget {
    CChannel* channel = nullptr;
    void OnEnum(const TMsgEnumHUDControls*) {
      for (u32 id : {1u, 2u}) channel->SendMessage(TMsgHUDControlAreaInfo{id, 100.0f * id, 50.0f, 10.0f, 10.0f});
    }
    void OnName(const TMsgHUDGetElementName* q) {
      auto* query = const_cast<TMsgHUDGetElementName*>(q);
      query->mName = NS(q->mElementId == 1 ? "fire" : "jump");
      query->mFound = true;
    }
  } hud;
  hud.channel = &controls;
  controls.RegisterCallback<TMsgEnumHUDControls>(&hud, &THud::OnEnum);
  controls.RegisterCallback<TMsgHUDGetElementName>(&hud, &THud::OnName);
  CChannel hudControls("HudControls");
  Level().SendMessage(TMsgSetControlsChannel{&hudControls});

  struct TCase {
    std::vector<TMsgHUDControlAreaMoved> moves;
    bool save;
    std::string customized;  // the parameter of the second event, "<none>" without it
  };
  const TCase cases[] = {
      {{{1, 350.0f, 50.0f}}, true, "(300-399,0-99)"},
      {{{1, 350.0f, 50.0f}}, false, "<no event>"},
      {{{1, 100.0f, 50.0f}}, true, "<no event>"},  // moved back to where it was
  };
  for (const TCase& c : cases) {
    rec.events.clear();
    Enter(NS("InGame_Pause_HUD_Editor"));
    for (const auto& move : c.moves) hudControls.SendMessage(move);
    if (c.save) metrics->OnButtonPressed(NS("ButtonSave"));
    Enter(NS("InGame_Pause"));
    ASSERT_EQ(rec.Count("Customizer unloaded"), 1u);
    EXPECT_EQ(Param("Customizer unloaded", "Changes in customizer are accepted"), c.save ? "true" : "false");
    const TEvent* customized = nullptr;
    for (const TEvent& e : rec.events)
      if (e.name.rfind("Control layout customized on ", 0) == 0) customized = &e;
    EXPECT_EQ(customized ? customized->Param("New place of fire button") : "<no event>", c.customized);
    if (customized) EXPECT_EQ(customized->Param("New place of jump button"), "<none>");
  }
  hudControls.SendMessage(TMsgHUDSetControlMethod{1});
  EXPECT_EQ(Setting("user_ever_changed_control_type"), 1);
}

TEST_F(MetricsEventsTest, TheAvatarsAnimationsAndTheNameScreensTaps) {
  auto hero = Hero(7);
  Level().SendMessage(TMsgEntityCreated{0, hero.get(), CPositionDesc()});
  Enter(NS("Character_Intro3"));
  datatest::TextRes empty("{ .priority 1 }");
  for (const char* action : {"player_dizzy_anim", "disturbed_anim", "enter_sleep_anim_launch_event", "Disturbed_anim", "walk"}) {
    CActionInfo info;
    ASSERT_TRUE(info.Load(action, empty.root())) << action;
    TMsgActionNotification note;
    note.mInfo = &info;
    hero->mChannel.SendMessage(note);
  }
  EXPECT_EQ(rec.Count("Avatar played sick animation"), 1u);
  EXPECT_EQ(rec.Count("Avatar tapped"), 1u);  // the names compare exactly
  EXPECT_EQ(rec.Count("Avatar played idle animation"), 1u);
  EXPECT_EQ(rec.Count("1st avatar interact"), 1u);
  for (const char* tap : {"TextEntry", "background", "background"}) metrics->OnButtonPressed(NS(tap));
  Enter(NS("MainMenu_Home"));
  EXPECT_EQ(Param("Character name's screen taps", "# of taps in avatar"), "2");
  EXPECT_EQ(Param("Character name's screen taps", "# of taps in name region"), "1");
  EXPECT_EQ(Param("Character name's screen taps", "# of taps in any other areas"), "2");
  EXPECT_EQ(Param("Character name's screen taps", "# of taps in whitebox"), "0");
}

TEST_F(MetricsEventsTest, TracedStatesAndButtonsAndTheDefaultName) {
  metrics->GetData()->mTrace.mStates.push_back(NS("Title"));
  metrics->GetData()->mTrace.mButtons.push_back({NS("Title"), NS("Play")});
  Enter(NS("Title"));
  EXPECT_EQ(rec.Count("Entering State Title"), 1u);
  metrics->OnButtonPressed(NS("Play"));
  EXPECT_EQ(Param("Button pressed", "Button Name"), "Play");
  Enter(NS("MainMenu_Home"));
  rec.events.clear();
  metrics->OnButtonPressed(NS("Play"));  // listed for another state
  EXPECT_EQ(rec.Count("Button pressed"), 0u);
  TClock::sMs += 7000;
  Enter(NS("Title"));
  EXPECT_EQ(Param("Main menu unload", "Time spent in main menu"), "5");

  char host[65] = {};
  ASSERT_TRUE(sal::GetHostName(host, s32(sizeof host)));
  struct TCase {
    std::string name;
    const char *isDefault, *edited, *fromDefault, *alphanumeric;
  };
  const TCase cases[] = {
      {host, "true", "false", "true", "<any>"},
      {"Ada99", "false", "true", host[0] == 'A' ? "true" : "false", "true"},
      {"Ada 99", "false", "true", host[0] == 'A' ? "true" : "false", "false"},
      {"", "false", "true", "false", "true"},
  };
  for (const TCase& c : cases) {
    rec.events.clear();
    metrics->OnPlayerNameSet(c.name.c_str());
    EXPECT_EQ(Param("Character's Name Set Screen unloaded", "Is default name"), c.isDefault) << c.name;
    EXPECT_EQ(Param("Character's Name Set Screen unloaded", "Is edited name"), c.edited) << c.name;
    EXPECT_EQ(Param("Character's Name Set Screen unloaded", "Is edited from default name"), c.fromDefault) << c.name;
    if (std::string(c.alphanumeric) != "<any>")
      EXPECT_EQ(Param("Character's Name Set Screen unloaded", "Is Alphanumeric"), c.alphanumeric) << c.name;
  }
}

// ---- missions ----

struct TMissionDate {
  static inline u64 sUnix = 0;
  static u64 Ms() { return 0; }
  static qot::TDateTime Date() {
    qot::TDateTime date;
    date.FromSeconds(sUnix);
    return date;
  }
};

TEST_F(MetricsEventsTest, MissionsLaunchedCompletedSkippedRunningAtMatchStartAndTappedWhileNew) {
  TMissionDate::sUnix = 1765000000;
  SetProfileClocks(&TMissionDate::Ms, &TMissionDate::Date);
  mDocs.emplace_back(std::make_unique<datatest::TextRes>(
      "{ .ink_run { .type mission .icon kill .slot fidelity .tier 1 .conditions { .k { .type kills .kills 3 } } }"
      "  .sharp_eye { .type mission .icon kill .slot skill .tier 1 .conditions { .k { .type kills .kills 5 } } }"
      "  .wild_quill { .type mission .icon kill .slot wildcard .tier 1 .conditions { .k { .type kills .kills 9 } } } "
      "}"));
  CMissionsLibrary* library = CMissionsLibrary::Get();
  ASSERT_TRUE(library->Load(mDocs.back()->root()));
  CGameModuleManager* modules = app->GetModuleManager();
  const u32 index = modules->AddModule(cfg::CreateObject<CMissionGameModule>(0));
  ASSERT_EQ(modules->EnableModule(index), 1);
  CMissionGameModule* missions = modules->FindModule<CMissionGameModule>();
  const auto active = [&](const std::string& mission) {
    for (const TEvent& e : rec.events)
      if (e.name == "MISSION_ACTIVE" && e.dict.at("Mission") == mission) return e.dict.at("SecondsActive");
    return std::string("<none>");
  };

  // A mission restored from the profile is no news; one chosen now reports every running mission,
  // itself from 0.
  ASSERT_TRUE(missions->StartMission(library->FindMission("ink_run"), 0, false));
  EXPECT_TRUE(rec.events.empty());
  TMissionDate::sUnix += 100;
  ASSERT_TRUE(missions->StartMission(library->FindMission("sharp_eye"), 1, true));
  EXPECT_EQ(rec.Count("MISSION_ACTIVE"), 2u);
  EXPECT_EQ(active("ink_run"), "100");
  EXPECT_EQ(active("sharp_eye"), "0");

  rec.events.clear();
  Level().SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  std::vector<std::string> running;
  for (const TEvent& e : rec.events)
    if (e.name == "Active Mission") running.push_back(e.Param("Name"));
  EXPECT_EQ(running, (std::vector<std::string>{"ink_run", "sharp_eye"}));

  // Completed by its conditions, then one completed by a trigger (skipped).
  rec.events.clear();
  TMissionDate::sUnix += 20;
  missions->OnMissionCompleted(library->FindMission("ink_run"), false);
  EXPECT_EQ(Param("Mission complete", "Name"), "ink_run");
  EXPECT_EQ(Dict("MISSION_COMPLETED", "Mission"), "ink_run");
  EXPECT_EQ(Dict("MISSION_COMPLETED", "MCSecondsActive"), "120");
  EXPECT_EQ(rec.Count("MISSION_SKIPPED"), 0u);
  EXPECT_EQ(metrics->GetCounter(NS("completed_missions")), 1.0f);
  rec.events.clear();
  missions->OnMissionCompleted(library->FindMission("sharp_eye"), true);
  EXPECT_EQ(Dict("MISSION_SKIPPED", "MSMissionId"), "sharp_eye");
  EXPECT_EQ(Dict("MISSION_SKIPPED", "MSSecondsActive"), "20");
  EXPECT_EQ(Dict("MISSION_COMPLETED", "MCSecondsActive"), "20");
  EXPECT_EQ(metrics->GetCounter(NS("completed_missions")), 2.0f);

  // In the lobby every tap on a slot counts; one on a slot whose mission is marked new counts twice.
  ASSERT_TRUE(missions->StartMission(library->FindMission("wild_quill"), 2, true));
  missions->GetSlotProvider(2)->SetNew(true);
  missions->GetSlotProvider(0)->SetNew(true);  // marked, but its mission is done: nothing new shows
  Enter(NS("SinglePlayer_Lobby"));
  rec.events.clear();
  for (const char* slot : {"MissionSlotWildcard", "MissionSlotFidelity", "MissionSlotWildcard", "MissionsSkill"})
    metrics->OnButtonPressed(NS(slot));
  Enter(NS("Title"));
  EXPECT_EQ(Param("Missions option unloaded", "# of times that a mission entry area is pressed"), "3");
  EXPECT_EQ(
      Param("Missions option unloaded", "# of times that a mission entry area is pressed and new icon is visible"),
      "2");

  // The wall clock set back below a mission's start: no time has passed, not years.
  rec.events.clear();
  TMissionDate::sUnix -= 30;
  missions->OnMissionCompleted(library->FindMission("wild_quill"), false);
  EXPECT_EQ(Dict("MISSION_COMPLETED", "MCSecondsActive"), "0");

  modules->DestroyModule(index);
  SetProfileClocks(nullptr, nullptr);
}

}  // namespace
}  // namespace qoz::test
