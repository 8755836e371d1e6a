// Awards: the manager's file and detector table, what a granted award sends (coins to the profiles
// module, stat bonuses, the announcement with what was gained since the last one), and each detector
// kind driven by scripted match messages on the level channel.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CAwardDetectors.h"
#include "Entities/CAwardKill.h"
#include "Entities/CAwardManager.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDescLibrary.h"
#include "Game/CTagList.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "support/AssertCapture.h"
#include "LevelFixture.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

constexpr u32 kHero = 0x10000000u;
constexpr u32 kGrenade = 0x10000005u;  // something the hero spawned
constexpr u32 kMate = 0x20000000u;
constexpr u32 kFoe = 0x30000000u;
constexpr u32 kFoe2 = 0x40000000u;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .awards \"awards.txt\" }"
    "  .foe { .type enemy .tags [ target ] }"
    "  .crate { .type trigger .tags [ medal ] .stats { .dogtag [ 4 ] .loot [ 1 ] .grind_coins [ 7 ] .faction [ 1 ] } }"
    "  .chest { .type trigger .items [ medkit nothing_for_sale ] .stats { .loot [ 1 ] .loot_amount [ 3 ]"
    "           .remaining_grind_boosts [ 2 ] } }"
    "  .rifle { .type trigger .tags [ rifle ] }"
    "} }";

s64 gClockMs = 0;
void TestClock(s64& seconds, s64& micro) {
  seconds = gClockMs / 1000;
  micro = (gClockMs % 1000) * 1000;
}

// What the profiles module, the match controller and the scoreboard answer, and the coins granted.
class World : public CWeakRefTarget {
 public:
  World(CChannel* application, CChannel* level) {
    application->RegisterCallback<TMsgQueryCoins>(this, &World::OnQueryCoins);
    application->RegisterCallback<TMsgAddCoins>(this, &World::OnAddCoins);
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &World::OnConfig);
    level->RegisterCallback<TMsgQueryEntityFaction>(this, &World::OnFaction);
    level->RegisterCallback<TMsgQuerySupplyType>(this, &World::OnSupply);
    level->RegisterCallback<TMsgCheckIsBestPlayerInFaction>(this, &World::OnBest);
    level->RegisterCallback<TMsgQueryPlayerId>(this, &World::OnPlayerId);
    application->RegisterCallback<TMsgQueryProfileFacts>(this, &World::OnProfileFacts);
    application->RegisterCallback<TMsgAddProfileStat>(this, &World::OnAddProfileStat);
    application->RegisterCallback<TMsgBuyRequest>(this, &World::OnBuyRequest);
  }
  // The foes are players 3 and 4; only player 3 has a profile, equipped with what "equipped" holds.
  void OnPlayerId(const TMsgQueryPlayerId* msg) {
    const u32 slot = u32(msg->mEntityId) >> 28;
    if (slot >= 3) const_cast<TMsgQueryPlayerId*>(msg)->mPlayerId = qotNetInt64(static_cast<long long>(slot));
  }
  void OnProfileFacts(const TMsgQueryProfileFacts* msg) {
    auto* facts = const_cast<TMsgQueryProfileFacts*>(msg);
    if (msg->mPlayerId != qotNetInt64(3LL)) return;
    facts->mKnown = 1;
    for (u32 i = 0; msg->mTags && i < msg->mTags->GetCount(); ++i)
      if (msg->mTags->GetTag(i) == CTagList::TTag(equipped.c_str())) facts->mEquipped = 1;
  }
  void OnAddProfileStat(const TMsgAddProfileStat* msg) {
    stats.push_back(std::string(msg->mUser ? "user " : "") + GetStatName(msg->mStatId) + " " +
                    std::to_string(int(msg->mAmount)) + (msg->mReason ? std::string(" ") + msg->mReason : ""));
  }
  void OnBuyRequest(const TMsgBuyRequest* msg) {
    bought.push_back(std::to_string(msg->mItem) + " " + std::to_string(msg->mFlags) + " " + std::to_string(msg->mQuantity));
  }
  void OnQueryCoins(const TMsgQueryCoins* msg) { const_cast<TMsgQueryCoins*>(msg)->mBalance = wallet[msg->mCoinType]; }
  void OnAddCoins(const TMsgAddCoins* msg) {
    coins.push_back(*msg);
    wallet[msg->mCoinType] += s32(msg->mAmount);
  }
  void OnConfig(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig) msg->mConfig->mGameMode = gameMode;
  }
  void OnFaction(const TMsgQueryEntityFaction* msg) {
    auto it = factions.find(u32(msg->mEntityId) & 0xF0000000u);
    if (it != factions.end()) const_cast<TMsgQueryEntityFaction*>(msg)->mFaction = it->second;
  }
  void OnSupply(const TMsgQuerySupplyType* msg) { const_cast<TMsgQuerySupplyType*>(msg)->mSupplyType = supplyType; }
  void OnBest(const TMsgCheckIsBestPlayerInFaction* msg) {
    const_cast<TMsgCheckIsBestPlayerInFaction*>(msg)->mResult = msg->mEntityId == s32(bestPlayer) ? 1 : 0;
  }

  std::map<s32, s32> wallet = {{0, 100}, {1, 10}};
  std::vector<TMsgAddCoins> coins;
  std::map<u32, u16> factions = {{kHero, 0}, {kMate, 0}, {kFoe, 1}, {kFoe2, 1}};
  s32 gameMode = 1;
  s32 supplyType = 0;
  u32 bestPlayer = kFoe;
  std::string equipped;
  std::vector<std::string> stats;
  std::vector<std::string> bought;
};

class AwardsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    gClockMs = 10000;
    sal::SetClockSource(&TestClock);
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    Params("");
  }
  void TearDown() override {
    world.reset();
    LevelTest::TearDown();
    sal::SetClockSource(nullptr);
  }
  void Params(const std::string& stats) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    datatest::TextRes doc("{ .unlock_price_mods { } .stats { .multikill_max_time [ 2 ] " + stats + " } }");
    ASSERT_TRUE(doc.ok);
    ASSERT_TRUE(params->Load(doc.root()));
  }
  // A level with the hero (whose awards file holds the descriptions) and a foe.
  CAwardManager* Start(const std::string& awards) {
    WriteFile("awards.txt", "{ .awards [ " + awards + " ] }");
    if (!NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr)) return nullptr;
    world = std::make_unique<World>(mApplication.get(), LevelChannel());
    hero = Create("hero", kHero);
    foe = Create("foe", kFoe);
    Create("foe", kFoe2, TVec(30, 0, 0));
    if (!hero) return nullptr;
    heard.Clear();
    heard.Listen<TMsgAwardGiven>(&hero->mChannel, "award");
    heard.Listen<TMsgAddStatBonus>(LevelChannel(), "bonus");
    return hero->GetComponent<CAwardManager>();
  }
  CEntity* Create(const char* desc, u32 id, const TVec& at = TVec()) { return CreateEntity(desc, id, at); }
  void Damage(u32 attacker, u32 victim, float life, float damage = 10.0f, s32 part = -1, s32 weapon = -1) {
    TMsgDamageDone msg;
    msg.mAttackerId = attacker;
    msg.mVictimId = s32(victim);
    msg.mLife = life;
    msg.mDamage = damage;
    msg.mExtra = part;
    msg.mSourceIndex = weapon;
    LevelChannel()->SendMessage(msg);
  }
  void Kill(u32 attacker, u32 victim, s32 part = -1) { Damage(attacker, victim, 0.0f, 10.0f, part); }
  // Award ticks of the level, each 1/30 s further on its clock.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i, ++tick) EntitiesChannel()->SendMessage(TMsgUpdateAwards{tick, LevelTickTimeMs(tick)});
  }
  // One award tick at that time of the level.
  void TickAt(u32 timeMs) { EntitiesChannel()->SendMessage(TMsgUpdateAwards{tick++, timeMs}); }
  std::vector<TMsgAwardGiven>& Awards() { return heard.Got<TMsgAwardGiven>(); }
  float HeroStat(u32 id) { return hero->GetComponent<CStatsTable>()->GetStat(id, 0.0f); }

  std::unique_ptr<World> world;
  CEntity* hero = nullptr;
  CEntity* foe = nullptr;
  Recorder heard;
  u32 tick = 0;
};

TEST_F(AwardsTest, TheFileMakesOneDetectorPerUsableDescription) {
  // Each description alone: the kind it makes, or -1 when it is skipped.
  const struct {
    const char* desc;
    s32 kind;
  } cases[] = {
      {"{ .type KILL }", 0},
      {"{ .type kills }", -1},
      {"{ .text x }", -1},
      {"{ .type kill .coin_source DailyReward }", 0},
      {"{ .type kill .coin_source NoSuchSource }", -1},
      {"{ .type pickup_item }", 1},
      {"{ .type pickup_item .pickup_mode tagged_item }", -1},
      {"{ .type pickup_item .pickup_mode tagged_item .pickup_tags [ medal ] }", 1},
      {"{ .type pickup_item .pickup_mode borrowed }", -1},
      {"{ .type pickup_item .faction_allegiance friends }", -1},
      {"{ .type assist }", 2},
      {"{ .type resupply .supply_type health }", 3},
      {"{ .type resupply .supply_type ammo }", -1},
      {"{ .type exposed .mode motion_sensor }", 4},
      {"{ .type exposed }", -1},
      {"{ .type damage .point { .name damage_dealt .destination level_stat } }", 5},
      {"{ .type damage }", -1},
      {"{ .type stats .stats_source entity .trigger end_match .stat kills .value [ gteq 10 ] }", 6},
      {"{ .type stats .stats_source entity .trigger end_match .stat kills .value [ gteq 10 3 ] }", -1},
      {"{ .type stats .stats_source entity .trigger start_match .stat kills .value [ gteq 10 ] }", -1},
      {"{ .type stats .stats_source entity .trigger end_match .stat kills .value [ about 10 ] }", -1},
  };
  std::string all;
  std::vector<s32> expected;
  for (const auto& c : cases) {
    all += c.desc;
    all += " ";
    if (c.kind >= 0) expected.push_back(c.kind);
  }
  CAwardManager* manager = Start(all);
  ASSERT_NE(manager, nullptr);
  std::vector<s32> kinds;
  for (const CAwardDetector* d : manager->GetDetectors()) kinds.push_back(d->mKind);
  EXPECT_EQ(kinds, expected);
}

TEST_F(AwardsTest, AFileWithoutAwardsGivesNoManager) {
  WriteFile("awards.txt", "{ .rewards [ ] }");
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  CEntity* e = Create("hero", kHero);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetComponent<CAwardManager>(), nullptr);
}

TEST_F(AwardsTest, AGrantAddsStatsSendsCoinsAndAnnouncesWhatWasGained) {
  ASSERT_NE(Start("{ .type kill .text \"KILL\" .icon \"skull\" .xp 10 .score 5 .dogtag_score 2 .grind 3 .gold 2"
                  "  .coin_source GameGrindMP .tags [ kill ] }"),
            nullptr);
  Kill(kHero, kFoe);
  EXPECT_FLOAT_EQ(HeroStat(STAT_EXPERIENCE_POINTS), 10.0f);
  EXPECT_FLOAT_EQ(HeroStat(STAT_MATCH_SCORE), 5.0f);
  EXPECT_FLOAT_EQ(HeroStat(STAT_DOGTAG), 2.0f);
  ASSERT_EQ(world->coins.size(), 2u);
  EXPECT_EQ(world->coins[0].mAmount, 3u);
  EXPECT_EQ(world->coins[0].mCoinType, COIN_TYPE_GRIND);
  EXPECT_EQ(world->coins[0].mSource, 1);
  EXPECT_EQ(world->coins[1].mAmount, 2u);
  EXPECT_EQ(world->coins[1].mCoinType, COIN_TYPE_PREMIUM);
  EXPECT_EQ(world->coins[1].mSource, 1);
  ASSERT_EQ(Awards().size(), 1u);
  const TMsgAwardGiven& a = Awards()[0];
  EXPECT_EQ(a.mOwnerId, kHero);
  EXPECT_EQ(a.mDetectorKind, 0);
  EXPECT_FLOAT_EQ(a.mExperience, 10.0f);
  EXPECT_FLOAT_EQ(a.mMatchScore, 5.0f);
  EXPECT_EQ(a.mGrindCoins, 3);
  EXPECT_EQ(a.mPremiumCoins, 2);
  EXPECT_EQ(a.mDogtags, 2);
  EXPECT_STREQ(a.mText, "KILL");
  EXPECT_STREQ(a.mIcon, "skull");
  EXPECT_EQ(a.mExtra, -1);  // the kill's weapon index
  ASSERT_NE(a.mTags, nullptr);
  EXPECT_TRUE(a.mTags->Contains(CTagList::TTag("kill")));
}

TEST_F(AwardsTest, ZeroAmountsSendNothingAndNegativeCoinsAreClampedNotWrapped) {
  ASSERT_NE(Start("{ .type kill .text \"KILL\" .grind -5 .gold -1.5 }"), nullptr);
  Kill(kHero, kFoe);
  // Each coin amount a grant sends is clamped at 0: never the 4294967291 a negative amount wraps to.
  ASSERT_EQ(world->coins.size(), 2u);
  EXPECT_EQ(world->coins[0].mAmount, 0u);
  EXPECT_EQ(world->coins[1].mAmount, 0u);
  ASSERT_EQ(Awards().size(), 1u);
  EXPECT_FLOAT_EQ(Awards()[0].mExperience, 0.0f);

  world->coins.clear();
  ASSERT_NE(Start("{ .type kill .text \"KILL\" .score 1 }"), nullptr);
  Kill(kHero, kFoe);
  EXPECT_TRUE(world->coins.empty());
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, ATextlessAwardGrantsAndTheNextAnnouncedOneReportsIt) {
  ASSERT_NE(Start("{ .type kill .xp 7 .count 1 } { .type kill .text \"SECOND\" .xp 3 .count 2 }"), nullptr);
  Kill(kHero, kFoe);
  EXPECT_TRUE(Awards().empty());
  EXPECT_FLOAT_EQ(HeroStat(STAT_EXPERIENCE_POINTS), 7.0f);
  Kill(kHero, kFoe2);
  ASSERT_EQ(Awards().size(), 1u);
  EXPECT_FLOAT_EQ(Awards()[0].mExperience, 10.0f);
}

TEST_F(AwardsTest, DamagePointsAddUpAndAreFlushedOnceByTheNextReport) {
  ASSERT_NE(Start("{ .type damage .point { .name damage_dealt .destination level_stat } }"
                  "{ .type damage .point { .name damage_dealt .destination level_stat } }"
                  "{ .type damage .target_entity_tag target .point { .name tagged .destination entity_stat } }"),
            nullptr);
  CAwardManager* manager = hero->GetComponent<CAwardManager>();
  // Every detector found the foes present when it loaded.
  for (const CAwardDetector* d : manager->GetDetectors())
    EXPECT_EQ(static_cast<const CAwardDamage*>(d)->GetTargets().size(), 2u);
  // 30 damage leaving -10 life dealt 20; each award reports at once (text or none), flushing the
  // points: one bonus per detector on the level, the tagged one's on the hero's own channel.
  Recorder own;
  own.Listen<TMsgAddStatBonus>(&hero->mChannel, "own");
  Damage(kHero, kFoe, -10.0f, 30.0f);
  const auto& bonuses = heard.Got<TMsgAddStatBonus>();
  ASSERT_EQ(bonuses.size(), 2u);
  EXPECT_EQ(bonuses[0].mStatId, GetStatId("damage_dealt"));
  EXPECT_FLOAT_EQ(bonuses[0].mAmount, 20.0f);
  EXPECT_FLOAT_EQ(bonuses[1].mAmount, 20.0f);
  ASSERT_EQ(own.Got<TMsgAddStatBonus>().size(), 1u);
  EXPECT_EQ(own.Got<TMsgAddStatBonus>()[0].mStatId, GetStatId("tagged"));
  CAwardManager::TPoint point;
  point.mName = qot::HashStringNS("damage_dealt");
  point.mDestination = CAwardManager::kLevelStat;
  EXPECT_FLOAT_EQ(manager->GetPoint(point), 0.0f);
  // A damage dealt to itself, or by someone else, adds nothing.
  heard.Clear();
  Damage(kFoe, kFoe2, 50.0f);
  Damage(kHero, kHero, 50.0f);
  EXPECT_TRUE(heard.Got<TMsgAddStatBonus>().empty());
  // Two accumulations before a report go out as one bonus.
  manager->AddPoint(point, 4.0f);
  manager->AddPoint(point, 6.0f);
  manager->ReportAward(5, "", nullptr, -1, nullptr);
  ASSERT_EQ(heard.Got<TMsgAddStatBonus>().size(), 1u);
  EXPECT_FLOAT_EQ(heard.Got<TMsgAddStatBonus>()[0].mAmount, 10.0f);
}

TEST_F(AwardsTest, Assists) {
  ASSERT_NE(Start("{ .type assist .text \"ASSIST\" }"), nullptr);
  // The hero damages, a team mate kills: an assist.
  Damage(kHero, kFoe, 50.0f);
  Kill(kMate, kFoe);
  EXPECT_EQ(Awards().size(), 1u);
  // The hero kills it himself: no assist, and the foe leaves the list.
  Damage(kHero, kFoe, 50.0f);
  Kill(kHero, kFoe);
  Kill(kMate, kFoe);
  EXPECT_EQ(Awards().size(), 1u);
  // Healed to full first: no assist.
  Damage(kHero, kFoe, 50.0f);
  LevelChannel()->SendMessage(TMsgLifeFull{s32(kFoe)});
  Kill(kMate, kFoe);
  // Destroyed in between: no assist.
  Damage(kHero, kFoe2, 50.0f);
  LevelChannel()->SendMessage(TMsgDestroyEntity{s32(kFoe2), ENTITY_TYPE_ENEMY});
  Kill(kMate, kFoe2);
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, ExposureLastsItsDurationInTicksAndRewardsOthersKills) {
  ASSERT_NE(Start("{ .type exposed .mode motion_sensor .text \"SPOTTED\" }"), nullptr);
  const auto* exposed = static_cast<const CAwardExposed*>(hero->GetComponent<CAwardManager>()->GetDetectors()[0]);
  LevelChannel()->SendMessage(TMsgEntityExposed{2, kFoe, 2500, kHero});
  LevelChannel()->SendMessage(TMsgEntityExposed{1, kFoe2, 2500, kHero});  // another kind
  LevelChannel()->SendMessage(TMsgEntityExposed{2, kFoe2, 2500, kMate});  // not the hero's
  EXPECT_EQ(exposed->GetRemainingTicks(kFoe), 75);
  EXPECT_EQ(exposed->GetRemainingTicks(kFoe2), -1);
  for (int i = 0; i < 74; ++i) LevelChannel()->SendMessage(TMsgOnTick{});
  EXPECT_EQ(exposed->GetRemainingTicks(kFoe), 1);
  Kill(kMate, kFoe);
  EXPECT_EQ(Awards().size(), 1u);
  EXPECT_EQ(exposed->GetRemainingTicks(kFoe), -1);
  // Expired: no award; a hostile duration cannot wrap the count.
  LevelChannel()->SendMessage(TMsgEntityExposed{2, kFoe, 2500, kHero});
  for (int i = 0; i < 75; ++i) LevelChannel()->SendMessage(TMsgOnTick{});
  Kill(kMate, kFoe);
  EXPECT_EQ(Awards().size(), 1u);
  LevelChannel()->SendMessage(TMsgEntityExposed{2, kFoe, 0x7FFFFFFF, kHero});
  EXPECT_GT(exposed->GetRemainingTicks(kFoe), 64000000);
  LevelChannel()->SendMessage(TMsgEntityExposed{2, kFoe, -5000, kHero});
  LevelChannel()->SendMessage(TMsgOnTick{});
  EXPECT_EQ(exposed->GetRemainingTicks(kFoe), -1);
}

TEST_F(AwardsTest, ResupplyAndPickUps) {
  ASSERT_NE(Start("{ .type resupply .supply_type health .text \"MEDIC\" }"
                  "{ .type pickup_item .pickup_mode tagged_item .pickup_tags [ medal ] .text \"MEDAL\" }"
                  "{ .type pickup_item .pickup_mode loot .faction_allegiance ally .text \"LOOT\" }"),
            nullptr);
  LevelChannel()->SendMessage(TMsgResupplyResponse{kMate, kGrenade});
  LevelChannel()->SendMessage(TMsgResupplyResponse{kHero, kHero});  // to himself
  world->supplyType = 1;
  LevelChannel()->SendMessage(TMsgResupplyResponse{kMate, kHero});  // not health
  ASSERT_EQ(Awards().size(), 1u);
  EXPECT_STREQ(Awards()[0].mText, "MEDIC");

  CEntity* crate = Create("crate", 0x00000042u);
  ASSERT_NE(crate, nullptr);
  LevelChannel()->SendMessage(TMsgPickupItem{crate->mId, crate, -1});  // someone else
  LevelChannel()->SendMessage(TMsgPickupItem{crate->mId, hero, -1});
  // The medal: its dogtags added; the loot is refused, the crate is of another faction.
  ASSERT_EQ(Awards().size(), 2u);
  EXPECT_STREQ(Awards()[1].mText, "MEDAL");
  EXPECT_EQ(Awards()[1].mDogtags, 4);
  EXPECT_TRUE(world->coins.empty());
  hero->GetComponent<CStatsTable>()->SetStat(STAT_FACTION, 1.0f);
  LevelChannel()->SendMessage(TMsgPickupItem{crate->mId, hero, -1});
  ASSERT_EQ(Awards().size(), 4u);
  EXPECT_STREQ(Awards()[3].mText, "LOOT");
  EXPECT_EQ(Awards()[3].mPendingAmount, 7);
  EXPECT_EQ(Awards()[3].mGrindCoins, 7);
  ASSERT_EQ(world->coins.size(), 1u);
  EXPECT_EQ(world->coins[0].mSource, 0);
}

// A loot pick-up counts in the user profile; an item's boosts go to the active player profile, and
// the items of its "default" list that the shop sells are given in its loot amount.
TEST_F(AwardsTest, ALootPickUpReachesTheProfilesAndTheShop) {
  datatest::TextRes catalogue("{ .shop_items { .medkit { .name \"medkit\" .level 1 .price 10 .coin Grind .slot weapon } } }");
  ASSERT_TRUE(catalogue.ok);
  ASSERT_TRUE(CShopInventory::Get()->Load(catalogue.root()));
  ASSERT_NE(Start("{ .type pickup_item .pickup_mode loot .text \"LOOT\" }"), nullptr);
  CEntity* crate = Create("crate", 0x00000042u);
  CEntity* chest = Create("chest", 0x00000043u);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(chest, nullptr);
  AssertCapture reports;
  LevelChannel()->SendMessage(TMsgPickupItem{crate->mId, hero, -1});
  EXPECT_EQ(world->stats, (std::vector<std::string>{"user loot_taken_count 1"}));
  EXPECT_TRUE(world->bought.empty());
  world->stats.clear();
  LevelChannel()->SendMessage(TMsgPickupItem{chest->mId, hero, -1});
  EXPECT_EQ(world->stats, (std::vector<std::string>{"remaining_grind_boosts 2 pickup_item", "user loot_taken_count 1"}));
  const std::string medkit = std::to_string(CShopInventory::Get()->FindItemByName("medkit")->GetId());
  EXPECT_EQ(world->bought, (std::vector<std::string>{medkit + " 12 3"}));
  ASSERT_EQ(Awards().size(), 2u);
  EXPECT_EQ(Awards()[1].mPendingAmount, 2 + 3);
  EXPECT_TRUE(reports.Reports().empty());
}

// The weapon and victim equipment test reads the victim's profile: a victim without a profile (or
// that is no player) passes; one with a profile passes only when the weapon carries a killer tag and
// the profile has an item with a victim tag equipped.
TEST_F(AwardsTest, AVictimsEquipmentComesFromItsProfile) {
  ASSERT_NE(Start("{ .type kill .text \"RIFLED\" .killer_weapon_tags [ rifle ] .equipped_victim_tags [ helmet ] }"),
            nullptr);
  const s32 rifle = CEntityDescLibrary::Get()->GetDescIndex("rifle", nullptr);
  const s32 other = CEntityDescLibrary::Get()->GetDescIndex("foe", nullptr);
  ASSERT_GE(rifle, 0);
  struct TCase {
    const char* what;
    u32 victim;
    s32 weapon;
    const char* equipped;
    bool given;
  };
  const TCase cases[] = {
      {"a profile without the item", kFoe, rifle, "boots", false},
      {"a profile with the item", kFoe, rifle, "helmet", true},
      {"the item, but another weapon", kFoe, other, "helmet", false},
      {"a player without a profile", kFoe2, other, "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    world->equipped = c.equipped;
    const size_t before = Awards().size();
    gClockMs += 5000;
    Damage(kHero, c.victim, 0.0f, 10.0f, -1, c.weapon);
    EXPECT_EQ(Awards().size() - before, c.given ? 1u : 0u);
  }
}

TEST_F(AwardsTest, EndOfMatchStatistics) {
  ASSERT_NE(
      Start("{ .type stats .stats_source entity .trigger end_match .stat kills .value [ gteq 10 ] .text \"TEN\" }"
            "{ .type stats .stats_source entity .trigger end_match .stat kills .value [ lt deaths ] .text \"MORE\" }"),
      nullptr);
  CStatsTable* stats = hero->GetComponent<CStatsTable>();
  stats->SetStat(GetStatId("kills"), 9.0f);
  stats->SetStat(GetStatId("deaths"), 12.0f);
  LevelChannel()->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  ASSERT_EQ(Awards().size(), 1u);
  EXPECT_STREQ(Awards()[0].mText, "MORE");
  stats->SetStat(GetStatId("kills"), 10.0f);
  LevelChannel()->SendMessage(TMsgEndMatch{kEndMatchLeaveGame, 0});
  EXPECT_EQ(Awards().size(), 1u);
  LevelChannel()->SendMessage(TMsgEndMatch{kEndMatchEnded, 0});
  EXPECT_EQ(Awards().size(), 3u);
}

TEST_F(AwardsTest, KillCountsTheNthKillAfterEachDeath) {
  ASSERT_NE(Start("{ .type kill .text \"THIRD\" .count 3 }"), nullptr);
  std::vector<size_t> after;
  for (int i = 0; i < 4; ++i) {
    gClockMs += 5000;
    Kill(kHero, i % 2 ? kFoe : kFoe2);
    after.push_back(Awards().size());
  }
  EXPECT_EQ(after, (std::vector<size_t>{0, 0, 1, 1}));
  LevelChannel()->SendMessage(TMsgPlayerDead{s32(kHero)});
  for (int i = 0; i < 3; ++i) Kill(kHero, kFoe);
  EXPECT_EQ(Awards().size(), 2u);
}

TEST_F(AwardsTest, KillsOfTeamMatesAndOfItselfNeverCountWhatItSpawnedDoes) {
  ASSERT_NE(Start("{ .type kill .text \"KILL\" }"), nullptr);
  Kill(kHero, kMate);
  Kill(kHero, kHero);
  Kill(kMate, kFoe);
  EXPECT_TRUE(Awards().empty());
  Kill(kGrenade, kFoe);
  ASSERT_EQ(Awards().size(), 1u);
  Damage(kHero, kFoe, 5.0f);  // alive: no kill
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, MultiKillWaitsForItsWindowAndAThirdKillCancelsADouble) {
  ASSERT_NE(Start("{ .type kill .text \"DOUBLE\" .multikill_min 2 .multikill_max 2 }"), nullptr);
  const CAwardKill* kill = static_cast<const CAwardKill*>(hero->GetComponent<CAwardManager>()->GetDetectors()[0]);
  Kill(kHero, kFoe);
  Ticks(30);
  Kill(kHero, kFoe2);
  EXPECT_EQ(kill->mData.mPendingTicks, 60);
  Ticks(59);
  EXPECT_TRUE(Awards().empty());
  Ticks(1);
  ASSERT_EQ(Awards().size(), 1u);
  EXPECT_EQ(kill->mData.mPendingTicks, -1);

  // A third kill inside the window drops the waiting double.
  Ticks(300);
  Kill(kHero, kFoe);
  Ticks(30);
  Kill(kHero, kFoe2);
  Ticks(30);
  Kill(kHero, kFoe);
  EXPECT_EQ(kill->mData.mPendingTicks, -1);
  Ticks(100);
  EXPECT_EQ(Awards().size(), 1u);
}

// The window is the match's time, which a loaded or unpaced run simulates in more or less of the
// wall's: kills a second of match apart are a double however long the wall clock took, kills three
// seconds of match apart are none however quick.
TEST_F(AwardsTest, AMultiKillWindowIsMeasuredOnTheMatchsClock) {
  ASSERT_NE(Start("{ .type kill .text \"DOUBLE\" .multikill_min 2 .multikill_max 2 }"), nullptr);
  const CAwardKill* kill = static_cast<const CAwardKill*>(hero->GetComponent<CAwardManager>()->GetDetectors()[0]);
  Kill(kHero, kFoe);
  gClockMs += 5000;
  Ticks(30);
  Kill(kHero, kFoe2);
  EXPECT_EQ(kill->mData.mMultiKillCount, 2);
  Ticks(60);
  ASSERT_EQ(Awards().size(), 1u);

  Ticks(90);
  Kill(kHero, kFoe);
  Ticks(90);
  Kill(kHero, kFoe2);
  EXPECT_EQ(kill->mData.mMultiKillCount, 1);
  Ticks(100);
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, AMultiKillWindowShorterThanATickGrantsAtOnceAndHoldsNothingBack) {
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  datatest::TextRes doc("{ .unlock_price_mods { } .stats { .multikill_max_time [ 0.01 ] } }");
  ASSERT_TRUE(doc.ok);
  ASSERT_TRUE(params->Load(doc.root()));
  ASSERT_NE(Start("{ .type kill .text \"MULTI\" .multikill_min 1 }"), nullptr);
  const CAwardKill* kill = static_cast<const CAwardKill*>(hero->GetComponent<CAwardManager>()->GetDetectors()[0]);
  Kill(kHero, kFoe);
  EXPECT_EQ(Awards().size(), 1u);
  Ticks(150);
  Kill(kHero, kFoe2);
  Ticks(5);
  EXPECT_EQ(Awards().size(), 2u);
  EXPECT_EQ(kill->mData.mPendingTicks, -1);
}

TEST_F(AwardsTest, AMultiKillAcrossTheClocksSignWrapStillCounts) {
  ASSERT_NE(Start("{ .type kill .text \"DOUBLE\" .multikill_min 2 .multikill_max 2 }"), nullptr);
  const CAwardKill* kill = static_cast<const CAwardKill*>(hero->GetComponent<CAwardManager>()->GetDetectors()[0]);
  // The kill times are 32-bit milliseconds: about 24.8 days of match in they turn negative.
  TickAt(0x7FFFFFFFu - 500);
  Kill(kHero, kFoe);
  TickAt(0x7FFFFFFFu + 500);
  Kill(kHero, kFoe2);
  EXPECT_EQ(kill->mData.mMultiKillCount, 2);
  Ticks(60);
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, DistanceAndBodyPartBounds) {
  ASSERT_NE(Start("{ .type kill .text \"FAR\" .distance_min 20 } { .type kill .text \"NEAR\" .distance_max 20 }"
                  "{ .type kill .text \"HEAD\" .body_part head } { .type kill .text \"BODY\" .body_part_not Head }"),
            nullptr);
  auto texts = [&]() {
    std::vector<std::string> out;
    for (const auto& a : Awards()) out.push_back(a.mText);
    heard.Clear();
    return out;
  };
  CEntity* far = Create("foe", 0x50000000u, TVec(19.9f, 0, 0));
  CEntity* edge = Create("foe", 0x60000000u, TVec(20.0f, 0, 0));
  ASSERT_TRUE(far && edge);
  world->factions[0x50000000u] = 1;
  world->factions[0x60000000u] = 1;
  Kill(kHero, 0x50000000u, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"NEAR", "HEAD"}));
  Kill(kHero, 0x60000000u, -1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"FAR", "BODY"}));
}

TEST_F(AwardsTest, ABodyShotLeavesTheQualifyingCountAlone) {
  ASSERT_NE(Start("{ .type kill .text \"HEADSHOT\" .body_part Head .count 2 }"), nullptr);
  const CAwardKill* kill = static_cast<const CAwardKill*>(hero->GetComponent<CAwardManager>()->GetDetectors()[0]);
  Kill(kHero, kFoe, 0);
  Kill(kHero, kFoe, -1);
  EXPECT_EQ(kill->mData.mQualifyingKills, 1);
  EXPECT_TRUE(Awards().empty());
  Kill(kHero, kFoe, 0);
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, OneProjectileCountsOnlyTheSameProjectilesLaterKills) {
  ASSERT_NE(Start("{ .type kill .text \"PIERCE\" .one_projectile 1 }"), nullptr);
  Kill(kGrenade, kFoe);
  EXPECT_TRUE(Awards().empty());
  Kill(kGrenade, kFoe2);
  EXPECT_EQ(Awards().size(), 1u);
  Kill(kGrenade + 1, kFoe);
  EXPECT_EQ(Awards().size(), 1u);
}

TEST_F(AwardsTest, GameModeBestPlayerDogtagsAndVictimValues) {
  ASSERT_NE(Start("{ .type kill .text \"MP\" .game_mode multiplayer }"
                  "{ .type kill .text \"SP\" .game_mode singleplayer }"
                  "{ .type kill .text \"BEST\" .faction_bestplayer 1 .dogtag 3 }"),
            nullptr);
  Recorder dogtags;
  dogtags.Listen<TMsgSetDogTagValue>(LevelChannel(), "dogtag");
  Kill(kHero, kFoe2);
  Kill(kHero, kFoe);
  std::vector<std::string> texts;
  for (const auto& a : Awards()) texts.push_back(a.mText);
  EXPECT_EQ(texts, (std::vector<std::string>{"MP", "MP", "BEST"}));
  // The dog-tag value goes out with a kill that passed the best-player test, award or not.
  ASSERT_EQ(dogtags.Got<TMsgSetDogTagValue>().size(), 1u);
  EXPECT_EQ(dogtags.Got<TMsgSetDogTagValue>()[0].mValue, 3);
}

}  // namespace
}  // namespace qoz::test
