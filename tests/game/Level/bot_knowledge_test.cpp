// The bots' shared knowledge on "Level": the aggro table (kills, fading damage, nearness, range and
// players, tuning from the description before the game parameters) and the visibility cache that
// tests at most four pairs a tick.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Level/BotMessages.h"
#include "Level/CAggroSystem.h"
#include "Level/CAreaKnowledgeSystem.h"
#include "Level/CBotManager.h"
#include "Level/CVisibilityManager.h"
#include "LevelFixture.h"

namespace qoz::test {
namespace {

using namespace game;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .stats { .life [ 100 ] .damage [ 4 ] .rate_of_fire [ 2.5 ] .min_distance [ 3 ] } }"
    "  .foe { .type enemy .stats { .life [ 100 ] .damage [ 10 ] .rate_of_fire [ 1 ] } }"
    "  .brute { .type enemy .stats { .life [ 100 ] .aggro_player_add [ 7 ] } }"
    "  .barrel { .type explosive_obstacle .stats { .life [ 30 ] } }"
    "  .zone { .type tagged_area .tags [ red blue ] .stats { .width [ 2 ] .height [ 4 ] } }"
    "  .spot { .type tagged_area .tags [ red ] }"
    "} }";

class BotKnowledgeTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  }
  // The game parameters: every aggro parameter 0 unless given.
  void Params(const std::map<std::string, float>& values) {
    std::string stats;
    for (const auto& [name, v] : values) stats += "." + name + " [ " + std::to_string(v) + " ] ";
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>("{ .unlock_price_mods { } .stats { " + stats + " } }");
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
  }
  CEntity* Make(const char* desc, u32 id) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
  TMsgAggroQuery Update(s32 update, u32 a, u32 b, s32 amount = 0, float distanceSq = 0.0f) {
    TMsgAggroQuery q;
    q.mKind = TMsgAggroQuery::kUpdate;
    q.mUpdate = update;
    q.mA = a;
    q.mB = b;
    q.mAmount = amount;
    q.mDistanceSq = distanceSq;
    LevelChannel()->SendMessage(q);
    return q;
  }
  TMsgAggroQuery Aggro(u32 a, u32 b) {
    TMsgAggroQuery q;
    q.mKind = TMsgAggroQuery::kCompute;
    q.mA = a;
    q.mB = b;
    LevelChannel()->SendMessage(q);
    return q;
  }
  u32 Untargeted() {
    TMsgAggroQuery q;
    q.mKind = TMsgAggroQuery::kPlayerUntargetedTicks;
    LevelChannel()->SendMessage(q);
    EXPECT_EQ(q.mAnswered, 1);
    return q.mResult;
  }
  void Ticks(u32 n) {
    for (u32 i = 0; i < n; ++i) LevelChannel()->SendMessage(TMsgOnTick{++mTick, 0});
  }
  const CAggroSystem::Data::TAggroTableEntry* Entry(u32 a, u32 b) {
    const CBotManager* bots = mLevel->GetComponent<CBotManager>();
    return bots->GetAggroSystem()->GetData()->mTable.get(CAggroSystem::Data::Key(a, b));
  }

  static constexpr u32 kHero = 0x10000000u, kFoe = 0x20000000u, kOther = 0x30000000u;
  u32 mTick = 0;
};

TEST_F(BotKnowledgeTest, ThePlayerBonusGoesToPlayersOnly) {
  Params({{"aggro_player_add", 100}});
  ASSERT_TRUE(Make("hero", kHero) && Make("foe", kFoe) && Make("foe", kOther));
  EXPECT_EQ(Aggro(kFoe, kHero).mAnswered, 0);  // no update named the pair yet
  EXPECT_EQ(Entry(kFoe, kHero), nullptr);
  Update(TMsgAggroQuery::kFlagOn, kFoe, kHero);
  Update(TMsgAggroQuery::kFlagOn, kFoe, kOther);
  EXPECT_EQ(Entry(kFoe, kHero)->mFlag, 1);
  const TMsgAggroQuery player = Aggro(kFoe, kHero);
  EXPECT_EQ(player.mAnswered, 1);
  EXPECT_EQ(player.mResult, 100u);
  EXPECT_EQ(Aggro(kFoe, kOther).mResult, 0u);
  EXPECT_EQ(Entry(kFoe, kHero)->mAggro, 100u);
}

// 50 damage with a damage multiplier of 1 and a fading of 10 a second: 50 at once, 40 a second
// later, nothing after five seconds and never less.
TEST_F(BotKnowledgeTest, DamageFades) {
  Params({{"aggro_damage_multiplier", 1}, {"aggro_no_damage_time_mul", 10}});
  ASSERT_TRUE(Make("hero", kHero) && Make("foe", kFoe));
  Update(TMsgAggroQuery::kDamagedBy, kFoe, kHero, 50);
  std::vector<u32> seen;
  for (u32 wait : {0u, 30u, 120u, 300u}) {
    Ticks(wait);
    seen.push_back(Aggro(kFoe, kHero).mResult);
  }
  EXPECT_EQ(seen, (std::vector<u32>{50, 40, 0, 0}));
}

TEST_F(BotKnowledgeTest, NearnessFallsLinearlyToTheMaximumDistance) {
  Params({{"aggro_max_dist_with_add", 10}, {"aggro_add_when_dist_zero", 20}});
  ASSERT_TRUE(Make("hero", kHero) && Make("foe", kFoe));
  Update(TMsgAggroQuery::kFlagOff, kFoe, kHero);
  EXPECT_EQ(Aggro(kFoe, kHero).mResult, 0u);  // a new pair stands 100000 squared units apart
  struct Case {
    float distanceSq;
    u32 aggro;
  } cases[] = {{0.0f, 20}, {25.0f, 10}, {99.0f, 1}, {100.0f, 0}, {400.0f, 0}};
  for (const Case& c : cases) {
    Update(TMsgAggroQuery::kDistance, kFoe, kHero, 0, c.distanceSq);
    EXPECT_EQ(Aggro(kFoe, kHero).mResult, c.aggro) << c.distanceSq;
  }
}

TEST_F(BotKnowledgeTest, WeaponsRangeAndKills) {
  Params({{"aggro_dps_multiplier", 0.5f}, {"aggro_in_range_add", 6}, {"aggro_kills_multiplier", 3},
          {"aggro_damage_multiplier", 0.5f}});
  ASSERT_TRUE(Make("hero", kHero) && Make("foe", kFoe));
  // The hero's dps 4 x 2.5 = 10 is halved (the product truncated only at the end); within its
  // min distance of 3 the foe is in range; a damage multiplier of 0.5 truncates to nothing.
  Update(TMsgAggroQuery::kDamagedBy, kFoe, kHero, 40);
  Update(TMsgAggroQuery::kDistance, kFoe, kHero, 0, 8.99f);
  EXPECT_EQ(Aggro(kFoe, kHero).mResult, 5u + 6u);
  Update(TMsgAggroQuery::kDistance, kFoe, kHero, 0, 9.0f);
  EXPECT_EQ(Aggro(kFoe, kHero).mResult, 5u);
  // Killed twice by the hero: 3 per kill. Taking revenge clears them.
  Update(TMsgAggroQuery::kKilledBy, kFoe, kHero);
  Update(TMsgAggroQuery::kKilledBy, kFoe, kHero);
  EXPECT_EQ(Aggro(kFoe, kHero).mResult, 5u + 6u);
  Update(TMsgAggroQuery::kKilled, kFoe, kHero);
  EXPECT_EQ(Entry(kFoe, kHero)->mKills, 0u);
  // The stats change with the hero: its damage doubled, its dps term doubles.
  mLevel->GetEntityMgr()->FindEntity(s32(kHero))->mChannel.SendMessage(TMsgSetStat{STAT_DAMAGE, 8.0f, false});
  EXPECT_EQ(Aggro(kFoe, kHero).mResult, 10u);
}

// A death clears the damage every character did to the victim, and keeps the kill counts.
TEST_F(BotKnowledgeTest, ADeathClearsDamageTowardsEveryone) {
  Params({{"aggro_damage_multiplier", 1}, {"aggro_kills_multiplier", 1}});
  ASSERT_TRUE(Make("hero", kHero) && Make("foe", kFoe) && Make("foe", kOther));
  Update(TMsgAggroQuery::kDamagedBy, kFoe, kHero, 30);
  Update(TMsgAggroQuery::kDamagedBy, kFoe, kOther, 20);
  Update(TMsgAggroQuery::kDamagedBy, kOther, kHero, 5);
  Update(TMsgAggroQuery::kKilledBy, kFoe, kOther);
  EXPECT_EQ(Entry(kFoe, kHero)->mDamage, 0u);
  EXPECT_EQ(Entry(kFoe, kOther)->mDamage, 0u);
  EXPECT_EQ(Entry(kFoe, kOther)->mKills, 1u);
  EXPECT_EQ(Entry(kOther, kHero)->mDamage, 5u);
  EXPECT_EQ(Aggro(kFoe, kOther).mResult, 1u);
  // No pair is named by -1.
  EXPECT_EQ(Update(TMsgAggroQuery::kDamagedBy, kFoe, 0xFFFFFFFFu, 5).mAnswered, 1);
  EXPECT_EQ(Entry(kFoe, 0xFFFFFFFFu), nullptr);
}

TEST_F(BotKnowledgeTest, TargetingThePlayerResetsItsUntargetedTicks) {
  Params({});
  ASSERT_TRUE(Make("hero", kHero) && Make("foe", kFoe) && Make("foe", kOther));
  Ticks(5);
  EXPECT_EQ(Untargeted(), 5u);
  Update(TMsgAggroQuery::kTargets, kFoe, kOther);
  EXPECT_EQ(Untargeted(), 5u);
  Update(TMsgAggroQuery::kTargets, kFoe, kHero);
  EXPECT_EQ(Untargeted(), 0u);
  Ticks(2);
  EXPECT_EQ(Untargeted(), 2u);
  EXPECT_NE(Entry(kFoe, kHero), nullptr);  // the update made the pair
}

// An enemy whose description carries its own tuning uses it, but only where it is the one that
// feels the aggro.
TEST_F(BotKnowledgeTest, ADescriptionsTuningComesFirst) {
  Params({{"aggro_player_add", 100}});
  constexpr u32 kBrute = 0x40000000u;
  ASSERT_TRUE(Make("hero", kHero) && Make("brute", kBrute) && Make("foe", kFoe));
  Update(TMsgAggroQuery::kFlagOn, kBrute, kHero);
  Update(TMsgAggroQuery::kFlagOn, kFoe, kHero);
  EXPECT_EQ(Aggro(kBrute, kHero).mResult, 7u);
  EXPECT_EQ(Aggro(kFoe, kHero).mResult, 100u);
}

TEST_F(BotKnowledgeTest, OnlyCharactersHaveRecords) {
  Params({});
  ASSERT_TRUE(Make("hero", kHero) && Make("barrel", kFoe));
  const CAggroSystem::Data* data = mLevel->GetComponent<CBotManager>()->GetAggroSystem()->GetData();
  EXPECT_TRUE(data->mCharacters.contains(kHero));
  EXPECT_FALSE(data->mCharacters.contains(kFoe));
  EXPECT_EQ(data->mPlayerEntityId, s32(kHero));
  EXPECT_STREQ(data->mCharacters.get(kHero)->mName, mLevel->GetEntityMgr()->FindEntity(s32(kHero))->mName);
}

// ---- visibility ----

// Answers the visibility tests as the entity manager would, counting them.
struct FakeSight : CWeakRefTarget {
  void On(const TMsgCheckVisibility* msg) {
    auto* check = const_cast<TMsgCheckVisibility*>(msg);
    tested.push_back({check->mObserverId, check->mTargetId});
    parts.push_back({check->mObserverZone, check->mTargetZone});
    check->mVisible = visible;
  }
  std::vector<std::pair<s32, s32>> tested;
  std::vector<std::pair<s32, s32>> parts;
  bool visible = true;
};

class VisibilityTest : public BotKnowledgeTest {
 protected:
  void SetUp() override {
    BotKnowledgeTest::SetUp();
    Params({});
    for (u32 i = 0; i < 7; ++i) {
      e[i] = Make("foe", 0x10000000u * (i + 1));
      ASSERT_NE(e[i], nullptr);
    }
    // Ahead of the entity manager's own answer, which finds no ray to cast here.
    LevelChannel()->RegisterCallback<TMsgCheckVisibility>(&sight, &FakeSight::On);
  }
  u8 Sees(int a, int b, u32 observerPart = 0, u32 targetPart = 4) {
    TMsgVisibilityQuery q;
    q.mObserver = e[a];
    q.mTarget = e[b];
    q.mObserverPart = observerPart;
    q.mTargetPart = targetPart;
    LevelChannel()->SendMessage(q);
    return q.mVisible;
  }
  const CVisibilityManager::Data* Data() {
    return mLevel->GetComponent<CBotManager>()->GetVisibilityManager()->GetData();
  }
  CEntity* e[7] = {};
  FakeSight sight;
};

TEST_F(VisibilityTest, AnAnswerComesFromTheCacheAndTheNextTickTestsIt) {
  EXPECT_EQ(Sees(0, 1, 2, 3), 0);  // a new pair: not seen until tested
  EXPECT_TRUE(sight.tested.empty());
  Ticks(1);
  ASSERT_EQ(sight.tested.size(), 1u);
  EXPECT_EQ(sight.parts[0], (std::pair<s32, s32>{2, 3}));
  EXPECT_EQ(Sees(0, 1, 9, 9), 1);
  Ticks(1);
  EXPECT_EQ(sight.parts.back(), (std::pair<s32, s32>{2, 3}));  // a pair keeps its first parts
  // (B, A) is a pair of its own.
  EXPECT_EQ(Sees(1, 0), 0);
}

// Six new pairs in one tick: four are tested on the next tick, the other two on the tick after.
TEST_F(VisibilityTest, FourTestsATick) {
  for (int b = 1; b <= 6; ++b) Sees(0, b);
  Ticks(1);
  EXPECT_EQ(sight.tested.size(), 4u);
  Ticks(1);
  EXPECT_EQ(sight.tested.size(), 6u);
  std::vector<s32> targets;
  for (const auto& t : sight.tested) targets.push_back(t.second);
  EXPECT_EQ(targets, (std::vector<s32>{e[1]->mId, e[2]->mId, e[3]->mId, e[4]->mId, e[5]->mId, e[6]->mId}));
  // Nobody asks again: nothing more is tested.
  Ticks(3);
  EXPECT_EQ(sight.tested.size(), 6u);
}

TEST_F(VisibilityTest, AskingEveryTickTestsEveryTickAndAPendingPairWaits) {
  Sees(0, 1);
  Ticks(1);
  // Asked again later in the frame of its refresh: tested on the next tick.
  Sees(0, 1);
  Ticks(1);
  EXPECT_EQ(sight.tested.size(), 2u);
  for (int i = 0; i < 3; ++i) {
    Sees(0, 1);
    Ticks(1);
  }
  EXPECT_EQ(sight.tested.size(), 5u);
  // A pending pair asked again changes nothing.
  Sees(0, 2);
  Sees(0, 2);
  Ticks(1);
  EXPECT_EQ(sight.tested.size(), 6u);
  const CVisibilityManager::Data* data = Data();
  ASSERT_EQ(data->mQueries.size(), 2u);
  EXPECT_EQ(data->mQueries.back().mTicksSinceRefresh, 1u);
}

// A refreshed pair goes to the back of the queue behind the pending ones.
TEST_F(VisibilityTest, RefreshesTakeTurns) {
  for (int b = 1; b <= 6; ++b) Sees(0, b);
  Ticks(1);  // 1-4 tested
  for (int b = 1; b <= 6; ++b) Sees(0, b);  // 1-4 pending again, 5 and 6 still pending in front
  sight.tested.clear();
  Ticks(1);
  std::vector<s32> targets;
  for (const auto& t : sight.tested) targets.push_back(t.second);
  EXPECT_EQ(targets, (std::vector<s32>{e[5]->mId, e[6]->mId, e[1]->mId, e[2]->mId}));
}

TEST_F(VisibilityTest, AGoneEntityTakesItsPairsWithIt) {
  Sees(0, 1);
  Sees(2, 1);
  Sees(0, 2);
  Ticks(1);
  const s32 id = e[1]->mId;
  LevelChannel()->SendMessage(TMsgDestroyEntity{id, -1});
  EXPECT_EQ(Data()->mQueries.size(), 3u);
  Ticks(1);
  EXPECT_EQ(Data()->mQueries.size(), 1u);
  EXPECT_EQ(Data()->mIndex.size(), 1u);
  // A new entity of the same id starts a pair of its own, unseen.
  e[1] = Make("foe", u32(id));
  ASSERT_NE(e[1], nullptr);
  EXPECT_EQ(Sees(0, 1), 0);
}

// ---- areas, away from any navigation mesh ----

TMsgAKSQuery AskAreas(CChannel* level, u32 kind, u32 area = 0xFFFFFFFFu, const char* tag = "") {
  TMsgAKSQuery q;
  q.mKind = kind;
  q.mAreaId = area;
  q.mTag = CTagList::TTag(tag);
  level->SendMessage(q);
  return q;
}

TEST_F(BotKnowledgeTest, ALevelWithoutAreasKnowsNone) {
  EXPECT_EQ(AskAreas(LevelChannel(), TMsgAKSQuery::kCount).mCount, 0u);
  EXPECT_EQ(AskAreas(LevelChannel(), TMsgAKSQuery::kCount).mAnswered, 1);
  const TMsgAKSQuery any = AskAreas(LevelChannel(), TMsgAKSQuery::kRandomArea);
  EXPECT_EQ(any.mAreaId, 0xFFFFFFFFu);
  EXPECT_EQ(any.mAnswered, 0);
  EXPECT_EQ(AskAreas(LevelChannel(), TMsgAKSQuery::kHasTag, 0, "red").mAnswered, 0);
  EXPECT_EQ(AskAreas(LevelChannel(), 6).mAnswered, 0);  // no such kind
}

// An area with two tags is in both collections; reported again (another requester's search), it
// weighs twice in its tags' draws while counted once. Without a navigation mesh no point is drawn.
TEST_F(BotKnowledgeTest, AreasByTagAndASecondReport) {
  Params({});
  CEntity* zone = Make("zone", 0x100u);
  CEntity* spot = Make("spot", 0x200u);
  ASSERT_TRUE(zone && spot);
  const CAreaKnowledgeSystem::Data* data = mLevel->GetComponent<CBotManager>()->GetAreaKnowledgeSystem()->GetData();
  EXPECT_EQ(data->mCollections.get(CTagList::TTag("red"))->mAreas.size(), 2u);
  EXPECT_EQ(data->mCollections.get(CTagList::TTag("blue"))->mAreas.size(), 1u);
  TMsgFindEntities find;
  find.mQueryId = NextEntitySearch();
  find.mKind = TMsgFindEntities::kById;
  find.mEntityId = zone->mId;
  LevelChannel()->SendMessage(find);
  EXPECT_EQ(AskAreas(LevelChannel(), TMsgAKSQuery::kCount).mCount, 2u);
  EXPECT_EQ(data->mCollections.get(CTagList::TTag("red"))->mAreas.size(), 3u);
  EXPECT_EQ(AskAreas(LevelChannel(), TMsgAKSQuery::kRandomAreaWithTag, 0, "blue").mAreaId, 0x100u);
  EXPECT_EQ(AskAreas(LevelChannel(), TMsgAKSQuery::kRandomPointInArea, 0x100u).mAnswered, 0);
  // The zone is 2 by 4 around its place.
  TMsgAKSQuery in;
  in.mKind = TMsgAKSQuery::kIsPointInArea;
  in.mAreaId = 0x100u;
  in.mPoint[0] = 1.0f, in.mPoint[1] = -2.0f;
  LevelChannel()->SendMessage(in);
  EXPECT_EQ(in.mAnswered, 1);
  in.mPoint[1] = -2.01f;
  LevelChannel()->SendMessage(in);
  EXPECT_EQ(in.mAnswered, 0);
}

}  // namespace
}  // namespace qoz::test
