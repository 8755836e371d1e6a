// The bots' behaviour: the state machine driven by scripted perceptions, the choice of target, hearing,
// pick-ups, grenades, goals and turning, the shots' spread, the attack strategies; and the player's
// aiming help.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Actions/ActionMessages.h"
#include "Actions/ActionNames.h"
#include "Actions/CActionAIStateMachine.h"
#include "Actions/CActionAutotarget.h"
#include "Actions/CActionManager.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/GameMath.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/BotMessages.h"
#include "Level/LevelMessages.h"
#include "LevelFixture.h"
#include "engine/phy/RecordingDrawer.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;
using AI = CActionAIStateMachine;

const char* const kLibrary =
    "{ .entities {"
    "  .bot { .type enemy .actions { } .stats { .life [ 100 ] .life_max [ 100 ] .bot_fov [ 90 ] .bot_view_distance [ 30 ]"
    "         .bot_omni_awareness_radius [ 2 ] .bot_match_initial_idle_seconds [ 0 ] .bot_retreat_life_threshold [ 0.3 ]"
    "         .bot_can_hear_shoot_distance [ 20 ] .bot_can_hear_walk_distance [ 5 ] .bot_head_turn_speed_at_fight [ 900 ]"
    "         .bot_accuracy [ 1 ] .min_distance [ 4 ] .max_distance [ 10 ] .bot_weapon_dist_factor [ 1 ] } }"
    "  .foe { .type enemy .actions { } .stats { .life [ 100 ] .faction [ 2 ] } }"
    "  .hero { .type player .actions { } .stats { .life [ 100 ] .faction [ 1 ] .max_distance [ 50 ] } }"
    "  .grenade { .type projectile .actions { } .stats { .outer_radius [ 3 ] } }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .ai { .type ai_state_machine .grenade_action_name \"throw\" }"
    "  .throw { .type wait .time 1 }"
    "  .other { .type wait .time 1 }"
    "} }";

struct Sight : CWeakRefTarget {
  void On(const TMsgCheckVisibility* msg) {
    auto* check = const_cast<TMsgCheckVisibility*>(msg);
    check->mVisible = visible;
  }
  bool visible = true;
};

// The kind 1 answers: the aggro of the bot toward each character, by id.
struct Aggro : CWeakRefTarget {
  void On(const TMsgAggroQuery* msg) {
    auto* q = const_cast<TMsgAggroQuery*>(msg);
    if (q->mKind == TMsgAggroQuery::kCompute && values.count(q->mB)) {
      q->mResult = u32(values[q->mB]);
      q->mAnswered = 1;
    }
    if (q->mKind == TMsgAggroQuery::kUpdate) updates.push_back({q->mUpdate, q->mB});
  }
  std::map<u32, s32> values;
  std::vector<std::pair<s32, u32>> updates;
};

class BotAITest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    Params({});
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("bot.act", kActions);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    LevelChannel()->RegisterCallback<TMsgCheckVisibility>(&sight, &Sight::On);
    LevelChannel()->RegisterCallback<TMsgAggroQuery>(&aggro, &Aggro::On);
  }
  void TearDown() override {
    SetRandomSource(nullptr);
    LevelTest::TearDown();
  }
  void Params(const std::map<std::string, float>& values) {
    std::string stats;
    for (const auto& [name, v] : values) stats += "." + name + " [ " + std::to_string(v) + " ] ";
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>("{ .unlock_price_mods { } .stats { " + stats + " } }");
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
  }
  CEntity* Make(const char* desc, u32 id, TVec at, TVec facing = TVec(0, -1, 0)) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    CEntity* e = mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
    if (e) Place(e, at, facing);
    return e;
  }
  static void Place(CEntity* e, TVec at, TVec facing = TVec(0, -1, 0)) {
    CPositionDesc p(at);
    p.mDirection = facing;
    if (CMotor* motor = e->GetComponent<CMotor>()) motor->SetPlacement(p);
  }
  CEntity* TargetFacingAway(float decaySeconds, AI::Data** data);
  // The bot at the origin facing -y; its AI launched.
  AI* MakeBot(TVec facing = TVec(0, -1, 0)) {
    bot = CreateWithActions("bot", kBot, "bot.act", TVec(0, 0, 0));
    if (!bot) return nullptr;
    Place(bot, TVec(0, 0, 0), facing);
    record.Listen<TMsgMoveOrder>(&bot->mChannel, "order");
    record.Listen<TMsgActionEvent>(&bot->mChannel, "event");
    CActionManager* manager = bot->GetComponent<CActionManager>();
    if (manager->LaunchByName("ai", nullptr) < 0) return nullptr;
    return static_cast<AI*>(manager->FindByName(CActionManager::TName("ai")));
  }
  // A level tick: the visibility cache refreshes, then the actions update.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      LevelChannel()->SendMessage(TMsgOnTick{++mTick, 0});
      EntitiesChannel()->SendMessage(TMsgUpdateActions{mTick, 0});
    }
  }
  std::vector<TMsgMoveOrder> Orders(s32 type) {
    std::vector<TMsgMoveOrder> out;
    for (const TMsgMoveOrder& o : record.Got<TMsgMoveOrder>())
      if (o.mType == type) out.push_back(o);
    return out;
  }
  std::vector<TMsgActionEvent> Events(s32 event) {
    std::vector<TMsgActionEvent> out;
    for (const TMsgActionEvent& e : record.Got<TMsgActionEvent>())
      if (e.mEvent == event) out.push_back(e);
    return out;
  }

  static constexpr u32 kBot = 0x20000000u, kFoe = 0x30000000u, kHero = 0x10000000u;
  Sight sight;
  Aggro aggro;
  Recorder record;
  CEntity* bot = nullptr;
  u32 mTick = 0;
};

TEST_F(BotAITest, TheInitialSearchFillsTheListsByKind) {
  CEntity* foe = Make("foe", kFoe, TVec(0, -10, 0));
  CEntity* hero = Make("hero", kHero, TVec(5, 0, 0));
  CEntity* grenade = Make("grenade", 0x30000005u, TVec(1, 1, 0));
  ASSERT_TRUE(foe && hero && grenade);
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  const AI::Data* d = ai->GetData();
  ASSERT_EQ(d->mCharacters.size(), 2u);  // the bot itself is not its own opponent
  EXPECT_EQ(d->mGrenades.size(), 1u);
  EXPECT_TRUE(d->mPickups.empty());
  // Nobody answers the match's ticks here: all bits set, 0 at the first update.
  EXPECT_EQ(d->mTicks, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(d->mTuning[AI::kFov], 90.0f);
  EXPECT_FLOAT_EQ(d->mTuning[AI::kMaxAttackDistance], 1000.0f);  // defaults for absent stats
  // A player made later comes in through its creation message, once.
  TMsgPlayerCreated created;
  created.mEntity = hero;
  LevelChannel()->SendMessage(created);
  EXPECT_EQ(d->mCharacters.size(), 2u);
}

TEST_F(BotAITest, StartSeekFightChaseSeekFromScriptedSight) {
  CEntity* foe = Make("foe", kFoe, TVec(0, -10, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Tick();  // start -> seek
  EXPECT_EQ(ai->GetState(), AI::eSeekOpponent);
  // In front, within sight, and the visibility cache says so after its refresh.
  Tick(3);
  EXPECT_EQ(ai->GetState(), AI::eBattleFight);
  EXPECT_EQ(ai->GetData()->mTarget.Get(), foe);
  // Fighting: the bot turns to the target and shoots along its facing (accuracy 1: no spread).
  record.Clear();
  Tick();
  auto shots = Events(ACTION_EVENT_SHOOT_TO_POS);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NEAR(shots[0].mPlacement.mPosition.x, 0.0f, 1e-4f);
  EXPECT_NEAR(shots[0].mPlacement.mPosition.y, -20.0f, 1e-4f);  // 2 d along the facing
  EXPECT_NEAR(shots[0].mPlacement.mPosition.z, 1.0f, 1e-4f);  // an enemy is aimed 1.0 higher
  // Lost from sight: exactly one type 3 goal at the last seen position, then the chase.
  sight.visible = false;
  Place(foe, TVec(0, -12, 0));
  Tick(3);
  EXPECT_EQ(ai->GetState(), AI::eBattleChase);
  ASSERT_EQ(ai->GetData()->mGoals.size(), 1u);
  EXPECT_EQ(ai->GetData()->mGoals.back().mType, u32(AI::kSighLos));
  EXPECT_FLOAT_EQ(ai->GetData()->mGoals.back().y, -10.0f);
  // The chase ends when that goal runs out.
  Tick(302);
  EXPECT_EQ(ai->GetState(), AI::eSeekOpponent);
}


// Areas as a test wants them: a count, one area for every tag, whether the bot stands inside, and
// points given or not.
struct Areas : CWeakRefTarget {
  void On(const TMsgAKSQuery* msg) {
    auto* q = const_cast<TMsgAKSQuery*>(msg);
    q->mAnswered = 0;
    switch (q->mKind) {
      case TMsgAKSQuery::kCount: q->mCount = 3; q->mAnswered = 1; break;
      case TMsgAKSQuery::kRandomAreaWithTag: q->mAreaId = 7; q->mAnswered = 1; break;
      case TMsgAKSQuery::kIsPointInArea: q->mAnswered = inside; break;
      case TMsgAKSQuery::kRandomPointInArea:
        if (givesPoints) {
          q->mPoint[0] = 4.0f; q->mPoint[1] = 5.0f; q->mPoint[2] = 0.0f;
          q->mAnswered = 1;
        }
        break;
      default: break;
    }
  }
  bool inside = false;
  bool givesPoints = true;
};

TEST_F(BotAITest, AnAreaWithoutPointsSendsNoGoal) {
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Areas areas;
  LevelChannel()->RegisterCallback<TMsgAKSQuery>(&areas, &Areas::On);
  AI::Data* d = ai->GetData();
  d->mTaggedAreas.AddWeightedValue(CTagList::TTag("lane"), 1.0f);
  areas.givesPoints = false;
  ai->ChooseNewGoal();
  // The area is gone: no goal at a point nobody filled in, and the area is drawn again next time.
  EXPECT_TRUE(d->mGoals.empty());
  EXPECT_EQ(d->mCurrentArea, -1);
  Tick(3);
  EXPECT_TRUE(Orders(TMsgMoveOrder::kWalkTo).empty());
  // Inside the area the bot patrols: five points, then a new area.
  areas.givesPoints = true;
  areas.inside = true;
  ai->ChooseNewGoal();
  EXPECT_EQ(d->mAreaState, 1);
  EXPECT_TRUE(d->mGoals.empty());
  for (int i = 0; i < 5; ++i) ai->ChooseNewGoal();
  ASSERT_EQ(d->mGoals.size(), 5u);
  for (const auto& g : d->mGoals) {
    EXPECT_EQ(g.mType, u32(AI::kPatrol));
    EXPECT_EQ(g.mTicksLeft, 900u);
    EXPECT_FLOAT_EQ(g.x, 4.0f);
  }
  ai->ChooseNewGoal();
  EXPECT_EQ(d->mAreaState, 0);
  EXPECT_EQ(d->mCurrentArea, -1);
  // A patrol point that no longer comes also leaves the area without a goal.
  areas.inside = false;
  ai->ChooseNewGoal();  // a new area: NewArea goal
  EXPECT_EQ(d->mGoals.back().mType, u32(AI::kNewArea));
  d->mAreaState = 1;
  d->mAreaVisits = 0;
  areas.givesPoints = false;
  const size_t before = d->mGoals.size();
  ai->ChooseNewGoal();
  EXPECT_EQ(d->mGoals.size(), before);
  EXPECT_EQ(d->mAreaState, 0);
}

TEST_F(BotAITest, NoDirectionToASpotTheBotStandsOn) {
  CEntity* foe = Make("foe", kFoe, TVec(0, 0, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  d->mTarget = foe;
  record.Clear();
  // Turning toward the point the bot stands on: the facing stays.
  ai->LookAt(0, 0, 0, 5.0f);
  EXPECT_TRUE(Orders(TMsgMoveOrder::kFaceDirection).empty());
  // Every strategy on a target at the bot's own spot: a finite order.
  d->mTuning[AI::kStrafeFixedTime] = 1.0f;
  for (s32 strategy : {AI::kHoldPosition, AI::kPushOn, AI::kDefensiveRetreat, AI::kStrafe}) {
    record.Clear();
    d->mAttackStrategy = strategy;
    d->mStrategyTicksLeft = 5;
    ai->MoveByStrategy();
    auto orders = Orders(TMsgMoveOrder::kDirection);
    ASSERT_EQ(orders.size(), 1u) << strategy;
    EXPECT_TRUE(std::isfinite(orders[0].mA) && std::isfinite(orders[0].mB) && std::isfinite(orders[0].mC)) << strategy;
  }
}

TEST_F(BotAITest, ACharacterOnTheBotsSpotIsNotFacingAway) {
  CEntity* hero = Make("hero", kHero, TVec(0, 0, 0), TVec(0, 1, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  ai->UpdatePlayerList();
  ASSERT_EQ(ai->GetData()->mCharacters.size(), 1u);
  EXPECT_FALSE(ai->GetData()->mCharacters[0].mOutsideView);
  // Two units behind a hero facing away: outside its view.
  Place(hero, TVec(0, -2, 0), TVec(0, -1, 0));
  ai->UpdatePlayerList();
  EXPECT_TRUE(ai->GetData()->mCharacters[0].mOutsideView);
}

TEST_F(BotAITest, SightRules) {
  CEntity* foe = Make("foe", kFoe, TVec(0, 1.5f, 0));  // behind, within the awareness radius
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  sight.visible = false;
  EXPECT_TRUE(ai->CanSee(foe, 3, false));
  Place(foe, TVec(0, 10, 0));  // behind, farther: outside the cone
  sight.visible = true;
  Tick(2);
  EXPECT_FALSE(ai->CanSee(foe, 3, false));
  Place(foe, TVec(0, -40, 0));  // in front, beyond the view distance
  EXPECT_FALSE(ai->CanSee(foe, 3, false));
  Place(foe, TVec(3, -10, 0));  // in front: the visibility manager decides, once its cache knows the pair
  EXPECT_FALSE(ai->CanSee(foe, 3, false));
  Tick();
  EXPECT_TRUE(ai->CanSee(foe, 3, false));
  // Invisible is unseen even next to the bot.
  Place(foe, TVec(0, -1, 0));
  foe->GetComponent<CStatsTable>()->SetStat(GetStatId("invisibility"), 1.0f);
  EXPECT_FALSE(ai->CanSee(foe, 3, false));
}

TEST_F(BotAITest, TargetChoiceTable) {
  CEntity* a = Make("foe", kFoe, TVec(-3, -10, 0));
  CEntity* b = Make("foe", kFoe + 0x10000000u, TVec(3, -10, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Tick(3);  // both pairs known to the visibility cache
  AI::Data* d = ai->GetData();
  ai->ChangeState(AI::eIdle);
  struct Case {
    s32 aggroA, aggroB;
    bool seeA, seeB;
    u32 heardA;
    CEntity* expected;
  } cases[] = {
      {5, 5, true, true, AI::kNotHeard, a},     // equal values: the first in the list
      {5, 6, true, true, AI::kNotHeard, b},     // the larger value
      {-1, -3, true, true, AI::kNotHeard, nullptr},  // a value below 0 is never chosen
      {9, 1, false, true, AI::kNotHeard, b},    // unseen and unheard: not perceived
      {9, 1, false, true, 298, a},              // heard 299 choices ago (one more on this choice)
      {9, 1, false, true, 299, b},              // 300: no longer
  };
  for (const Case& c : cases) {
    aggro.values[kFoe] = c.aggroA;
    aggro.values[kFoe + 0x10000000u] = c.aggroB;
    Place(a, c.seeA ? TVec(-3, -10, 0) : TVec(-3, 10, 0));
    Place(b, c.seeB ? TVec(3, -10, 0) : TVec(3, 10, 0));
    d->mCharacters[0].mTicksSinceHeard = c.heardA;
    ai->ChooseTarget();
    EXPECT_EQ(d->mTarget.Get(), c.expected) << c.aggroA << " " << c.aggroB << " " << c.heardA;
  }
  // Confused: nobody, and the aggro system hears that the bot targets nobody.
  aggro.values[kFoe] = 5;
  Place(a, TVec(-3, -10, 0));
  bot->GetComponent<CStatsTable>()->SetStat(GetStatId("confused"), 1.0f);
  aggro.updates.clear();
  ai->ChooseTarget();
  EXPECT_EQ(d->mTarget.Get(), nullptr);
  ASSERT_FALSE(aggro.updates.empty());
  EXPECT_EQ(aggro.updates.back(), (std::pair<s32, u32>{TMsgAggroQuery::kTargets, 0xFFFFFFFFu}));
}

TEST_F(BotAITest, HearingNoisesAndDamage) {
  CEntity* foe = Make("foe", kFoe, TVec(0, 15, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Tick();  // seeking
  AI::Data* d = ai->GetData();
  // A shot 15 away is heard (20), a step is not (5).
  TMsgEntityMoved step;
  step.mEntityId = s32(kFoe);
  step.mVelocity = TVec(0.1f, 0, 0);
  d->mBotsChannel ? d->mBotsChannel->SendMessage(step) : void();
  EXPECT_TRUE(d->mGoals.empty() || d->mGoals.back().mType != u32(AI::kNoisSrc));
  TMsgShootResult shot;
  shot.mFirerId = s32(kFoe);
  LevelChannel()->SendMessage(shot);
  ASSERT_FALSE(d->mGoals.empty());
  EXPECT_EQ(d->mGoals.back().mType, u32(AI::kNoisSrc));
  EXPECT_EQ(d->mGoals.back().mTicksLeft, 300u);
  const size_t goals = d->mGoals.size();
  LevelChannel()->SendMessage(shot);  // the last goal already is a noise
  EXPECT_EQ(d->mGoals.size(), goals);
  // Damage from the foe makes it heard now; from the bot's own grenade nothing at all.
  aggro.updates.clear();
  TMsgDamageDone own;
  own.mAttackerId = kBot + 5;
  own.mDamage = 10;
  own.mLife = 50;
  bot->mChannel.SendMessage(own);
  EXPECT_TRUE(aggro.updates.empty());
  TMsgDamageDone hit = own;
  hit.mAttackerId = kFoe + 3;
  bot->mChannel.SendMessage(hit);
  EXPECT_EQ(d->mCharacters[0].mTicksSinceHeard, 0u);
  ASSERT_EQ(aggro.updates.size(), 1u);
  EXPECT_EQ(aggro.updates[0], (std::pair<s32, u32>{TMsgAggroQuery::kDamagedBy, kFoe}));
  (void)foe;
}

TEST_F(BotAITest, MatchEndStopsTheBotInIdle) {
  Make("foe", kFoe, TVec(0, -10, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Tick(4);
  ASSERT_EQ(ai->GetState(), AI::eBattleFight);
  record.Clear();
  TMsgActionEvent end;
  end.mEvent = ACTION_EVENT_MATCH_END;
  bot->mChannel.SendMessage(end);
  Tick();
  EXPECT_EQ(ai->GetState(), AI::eIdle);
  EXPECT_EQ(Orders(TMsgMoveOrder::kClearOrders).size(), 1u);
  const u32 ticks = ai->GetData()->mTicks;
  record.Clear();
  Tick(5);
  EXPECT_EQ(ai->GetData()->mTicks, ticks + 5);
  EXPECT_TRUE(record.Got<TMsgMoveOrder>().empty());
  EXPECT_TRUE(Events(ACTION_EVENT_SHOOT_TO_POS).empty());
}

TEST_F(BotAITest, DeveloperSwitchKeepsTheBotIdle) {
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  mParams = std::make_unique<datatest::TextRes>(
      "{ .developer_mode 1 .unlock_price_mods { } .stats { .develop_ai_disabled [ 1 ] } }");
  ASSERT_TRUE(params->Load(mParams->root()));
  Make("foe", kFoe, TVec(0, -10, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Tick(5);
  EXPECT_EQ(ai->GetState(), AI::eIdle);
}

TEST_F(BotAITest, GoalsWaitForTheIdleTimeAndAreReachedBesideTheBot) {
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  d->mTuning[AI::kMatchInitialIdleSeconds] = 1.0f;  // 30 ticks
  Tick(10);
  EXPECT_FALSE(d->mGoals.empty());  // a random place was chosen
  EXPECT_TRUE(Orders(TMsgMoveOrder::kWalkTo).empty());
  Tick(25);
  EXPECT_FALSE(Orders(TMsgMoveOrder::kWalkTo).empty());
  // 0.9 straight ahead: not reached; the same beside the bot: reached.
  d->mGoals.clear();
  d->PushGoal(TVec(0, -0.9f, 0), 900, AI::kRndLoc);
  ai->FollowGoals();
  ASSERT_EQ(d->mGoals.size(), 1u);
  EXPECT_EQ(d->mGoals[0].mTicksLeft, 899u);
  d->mGoals[0].x = 0.9f;
  d->mGoals[0].y = 0.0f;
  ai->FollowGoals();
  ASSERT_EQ(d->mGoals.size(), 1u);
  EXPECT_EQ(d->mGoals[0].mType, u32(AI::kRndLoc));
  EXPECT_EQ(d->mGoals[0].mTicksLeft, 900u);  // a new goal took its place
}

TEST_F(BotAITest, ShotsSpreadWithBackwardsInaccuracy) {
  CEntity* foe = Make("foe", kFoe, TVec(0, -10, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  static int draw;
  draw = 0;
  SetRandomSource([]() { return (draw++ % 2) ? 0x7FFFFFFF : 0; });
  AI::Data* d = ai->GetData();
  d->mBackwardsInaccuracy = 0.0f;
  record.Clear();
  ai->ShootAt(foe);
  auto exact = Events(ACTION_EVENT_SHOOT_TO_POS);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_NEAR(exact[0].mPlacement.mPosition.x, 0.0f, 1e-4f);
  d->mBackwardsInaccuracy = 1.0f;  // as accuracy 0: spread d / 2
  draw = 0;
  record.Clear();
  ai->ShootAt(foe);
  auto spread = Events(ACTION_EVENT_SHOOT_TO_POS);
  ASSERT_EQ(spread.size(), 1u);
  EXPECT_NEAR(spread[0].mPlacement.mPosition.x, -0.5f * 5.0f, 1e-3f);
}

TEST_F(BotAITest, StrafeVelocityStepsByOneLessInertia) {
  CEntity* foe = Make("foe", kFoe, TVec(0, -6, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  d->mTarget = foe;
  d->mTuning[AI::kStrafeInertia] = 0.8f;
  d->mTuning[AI::kStrafeFixedTime] = 10.0f;
  d->mStrafeSign = 1.0f;
  d->mStrafeTimer = 100;
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  for (float v : expected) {
    ai->Strafe();
    EXPECT_NEAR(d->mStrafeVelocity, v, 1e-5f);
  }
  // Overshoot by less than a step, then back.
  ai->Strafe();
  EXPECT_LT(d->mStrafeVelocity, 1.2f);
}


TEST_F(BotAITest, GrenadesThreatenByTheirOwnRadiusAndAreEvaded) {
  CEntity* near = Make("grenade", 0x30000005u, TVec(2.5f, 0, 0));   // radius 3: in danger
  CEntity* far = Make("grenade", 0x30000006u, TVec(-3.5f, 0, 0));   // radius 3 too: out of it
  ASSERT_TRUE(near && far);
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  ASSERT_EQ(d->mGrenades.size(), 2u);
  far->GetComponent<CStatsTable>()->SetStat(GetStatId("outer_radius"), 4.0f);  // now it reaches too
  d->mTuning[AI::kGrenadeReactionTime] = 0.1f;  // 3 updates
  EXPECT_FALSE(ai->CheckGrenadeThreat());
  EXPECT_TRUE(d->mGrenades[0].mInDanger);
  EXPECT_TRUE(d->mGrenades[1].mInDanger);
  EXPECT_FLOAT_EQ(d->mDangerRadius, 4.0f);  // the last grenade's
  EXPECT_FALSE(ai->CheckGrenadeThreat());
  EXPECT_TRUE(ai->CheckGrenadeThreat());
  // Away from the mean of the threatening grenades: (−0.5, 0) → toward +x.
  record.Clear();
  ai->EvadeGrenades();
  auto orders = Orders(TMsgMoveOrder::kDirection);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_NEAR(orders[0].mA, 1.0f, 1e-5f);
  EXPECT_NEAR(orders[0].mB, 0.0f, 1e-5f);
}

TEST_F(BotAITest, AGrenadeAtTheBotsFeetIsStillEvaded) {
  Make("grenade", 0x30000005u, TVec(0, 0, 0));
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  ai->GetData()->mTuning[AI::kGrenadeReactionTime] = 0.0f;
  ASSERT_TRUE(ai->CheckGrenadeThreat());
  record.Clear();
  ai->EvadeGrenades();
  auto orders = Orders(TMsgMoveOrder::kDirection);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_TRUE(std::isfinite(orders[0].mA) && std::isfinite(orders[0].mB) && std::isfinite(orders[0].mC));
  EXPECT_NEAR(orders[0].mB, 1.0f, 1e-5f);  // backing off from where it faces (-y)
}

TEST_F(BotAITest, ABlastThatWouldKillTheBotIsNeverChosen) {
  const char* kBarrels =
      "{ .entities { .barrel { .type explosive_obstacle .stats { .outer_radius [ 4 ] .inner_radius [ 1 ] .damage [ 150 ] } } } }";
  ASSERT_TRUE(LoadEntities("barrels.txt", kBarrels));
  CEntity* foe = Make("foe", kFoe, TVec(0, -10, 0));
  CEntity* barrel = Make("barrel", 0x00000042u, TVec(0, -1.5f, 0));  // next to the bot
  ASSERT_TRUE(foe && barrel);
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  ASSERT_EQ(d->mObstacles.size(), 1u);
  d->mTarget = foe;
  d->mTuning[AI::kExplosiveObstacleUseProb] = 1.0f;
  // Too close: its blast (150 × (1 − t²), t = (2.25 − 1) / 15) is more than the bot's life.
  Place(foe, TVec(0, -3, 0));
  ai->ChooseExplosiveObstacle();
  EXPECT_EQ(d->mObstacleToShoot.Get(), nullptr);
  // Far enough that the bot is outside the blast, with the target inside it.
  Place(foe, TVec(0, -12, 0));
  auto moveBarrel = [&](TVec at) {
    if (CMotor* m = barrel->GetComponent<CMotor>()) {
      m->SetPlacement(CPositionDesc(at));
      return true;
    }
    return false;
  };
  ASSERT_TRUE(moveBarrel(TVec(0, -10, 0)));
  {
    ai->ChooseExplosiveObstacle();  // the first question about the pair: not seen until refreshed
    Tick();
    d->mTarget = foe;
    ai->ChooseExplosiveObstacle();
    EXPECT_EQ(d->mObstacleToShoot.Get(), barrel);
  }
  // Without a target the choice is left as it was.
  d->mTarget = nullptr;
  d->mObstacleToShoot = barrel;
  ai->ChooseExplosiveObstacle();
  EXPECT_EQ(d->mObstacleToShoot.Get(), barrel);
}

TEST_F(BotAITest, IgnoredTagsAndDogtags) {
  const char* kMore =
      "{ .entities {"
      "  .pet { .type enemy .tags [ friend ] .stats { .life [ 10 ] } }"
      "  .tag { .type projectile .tags [ dogtag ] .stats { } }"
      "} }";
  ASSERT_TRUE(LoadEntities("more.txt", kMore));
  WriteFile("picky.act", "{ .actions { .ai { .type ai_state_machine .ignore_target_by_tags [ friend ] } } }");
  CEntity* pet = Make("pet", kFoe, TVec(0, -5, 0));
  CEntity* tag = Make("tag", 0x00000043u, TVec(0, -3, 0));
  ASSERT_TRUE(pet && tag);
  bot = CreateWithActions("bot", kBot, "picky.act", TVec(0, 0, 0));
  ASSERT_NE(bot, nullptr);
  CActionManager* manager = bot->GetComponent<CActionManager>();
  ASSERT_GE(manager->LaunchByName("ai", nullptr), 0);
  auto* ai = static_cast<AI*>(manager->FindByName(CActionManager::TName("ai")));
  EXPECT_TRUE(ai->GetData()->mCharacters.empty());  // never listed, so never targeted nor heard
  EXPECT_EQ(ai->GetData()->mPickups.size(), 1u);    // a dogtag is a pick-up, whatever its type
  EXPECT_TRUE(ai->GetData()->mGrenades.empty());
  TMsgPlayerCreated created;
  created.mEntity = pet;
  LevelChannel()->SendMessage(created);
  EXPECT_TRUE(ai->GetData()->mCharacters.empty());
}

// A hero 10 ahead of the bot facing away, chosen as the target; null when it is not.
CEntity* BotAITest::TargetFacingAway(float decaySeconds, AI::Data** data) {
  Params({{"player_is_backwards_unaccuracy_time", decaySeconds}});
  CEntity* hero = Make("hero", kHero, TVec(0, -10, 0), TVec(0, -1, 0));
  AI* ai = hero ? MakeBot() : nullptr;
  if (!ai) return nullptr;
  Tick(3);
  *data = ai->GetData();
  return (*data)->mTarget.Get() == hero ? hero : nullptr;
}

TEST_F(BotAITest, TheBackwardsInaccuracyFades) {
  AI::Data* d = nullptr;
  CEntity* hero = TargetFacingAway(0.1f, &d);  // 3 ticks
  ASSERT_NE(hero, nullptr);
  EXPECT_FLOAT_EQ(d->mBackwardsInaccuracy, 1.0f);  // acquired facing away
  Tick();
  // A third off at each update; choosing the same target again while it still faces away keeps it.
  EXPECT_NEAR(d->mBackwardsInaccuracy, 2.0f / 3.0f, 1e-5f);
  Place(hero, TVec(0, -10, 0), TVec(0, 1, 0));
  Tick();
  EXPECT_FLOAT_EQ(d->mBackwardsInaccuracy, 0.0f);  // facing the bot: gone at the next choice
}

// A decay time longer than any count of ticks (a parameter typed in error) fades by nearly nothing
// instead of overflowing the tick count.
TEST_F(BotAITest, AnEndlessBackwardsInaccuracyTimeBarelyFades) {
  AI::Data* d = nullptr;
  ASSERT_NE(TargetFacingAway(1.0e12f, &d), nullptr);
  Tick(2);
  EXPECT_GT(d->mBackwardsInaccuracy, 0.999f);
  EXPECT_LE(d->mBackwardsInaccuracy, 1.0f);
}

TEST_F(BotAITest, ALonelyHumanIsFoundAfterAWhile) {
  Params({{"time_before_force_player_find", 1.0f}});
  CEntity* hero = Make("hero", kHero, TVec(0, 25, 0));  // behind, out of sight
  ASSERT_NE(hero, nullptr);
  struct Untargeted : CWeakRefTarget {
    void On(const TMsgAggroQuery* msg) {
      auto* q = const_cast<TMsgAggroQuery*>(msg);
      if (q->mKind != TMsgAggroQuery::kPlayerUntargetedTicks) return;
      q->mAnswered = 1;
      q->mResult = ticks;
    }
    u32 ticks = 0;
  } untargeted;
  LevelChannel()->RegisterCallback<TMsgAggroQuery>(&untargeted, &Untargeted::On);
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  untargeted.ticks = 30;  // exactly the time: not yet
  ai->FollowGoals();
  ASSERT_FALSE(d->mGoals.empty());
  EXPECT_EQ(d->mGoals.back().mType, u32(AI::kRndLoc));
  d->mGoals.clear();
  untargeted.ticks = 31;
  ai->FollowGoals();
  ASSERT_EQ(d->mGoals.size(), 1u);
  EXPECT_EQ(d->mGoals[0].mType, u32(AI::kPlFind));
  EXPECT_EQ(d->mGoals[0].mTicksLeft, 900u);
  EXPECT_FLOAT_EQ(d->mGoals[0].y, 25.0f);
}


TEST_F(BotAITest, TheGrenadeActionsEndResumesShooting) {
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  const CActionInfoMap* infos = bot->GetComponent<CActionManager>()->GetInfos();
  AI::Data* d = ai->GetData();
  struct Case {
    const char* name;
    s32 kind;
    s32 after;
  } cases[] = {
      {"other", TMsgActionNotification::FINISHED, 1},    // another action: still throwing
      {"throw", TMsgActionNotification::LAUNCHED, 1},    // launched is not the end
      {"throw", TMsgActionNotification::CANCELLED, 0},
      {"throw", TMsgActionNotification::FINISHED, 0},
  };
  for (const Case& c : cases) {
    d->mGrenadeMode = 1;
    TMsgActionNotification n;
    n.mKind = c.kind;
    n.mInfo = infos->FindByName(c.name);
    ASSERT_NE(n.mInfo, nullptr);
    bot->mChannel.SendMessage(n);
    EXPECT_EQ(d->mGrenadeMode, c.after) << c.name << " " << c.kind;
  }
}

TEST_F(BotAITest, TheNearestVisiblePickupBecomesAGoalOnce) {
  const char* kTags = "{ .entities { .tag { .type projectile .tags [ dogtag ] .stats { } } } }";
  ASSERT_TRUE(LoadEntities("tags.txt", kTags));
  Make("tag", 0x00000043u, TVec(0, -1.5f, 0));  // within the awareness radius
  Make("tag", 0x00000044u, TVec(0, -1.0f, 0));  // nearer
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  AI::Data* d = ai->GetData();
  ASSERT_EQ(d->mPickups.size(), 2u);
  ai->SeekPickup();
  ASSERT_EQ(d->mGoals.size(), 1u);
  EXPECT_EQ(d->mGoals[0].mType, u32(AI::kPickup));
  EXPECT_FLOAT_EQ(d->mGoals[0].y, -1.0f);
  EXPECT_EQ(d->mGoals[0].mTicksLeft, 300u);
  ai->SeekPickup();  // the last goal is already a pick-up
  EXPECT_EQ(d->mGoals.size(), 1u);
}


TEST_F(BotAITest, DrawsItsMind) {
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  Tick();  // seeking
  AI::Data* d = ai->GetData();
  d->mGoals.clear();
  d->PushGoal(TVec(1, 1, 0), 900, AI::kRndLoc);
  d->PushGoal(TVec(2, 2, 0), 300, AI::kPickup);
  RecordingDrawer drawer;
  phy::col::SetDebugDraw(&drawer);
  bot->mChannel.SendMessage(TMsgAIDrawInfo{15});
  phy::col::SetDebugDraw(nullptr);
  EXPECT_EQ(drawer.Count("line"), 3u);  // the cone's two edges and the sight line
  std::vector<std::string> texts;
  for (const auto& c : drawer.calls)
    if (c.op == "text") texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"SeekOpponent", "Pickup(10)|RndLoc(30)"}));
  // Without a drawer nothing is drawn, and nothing fails.
  bot->mChannel.SendMessage(TMsgAIDrawInfo{15});
}

TEST_F(BotAITest, NoWeightsHoldPosition) {
  AI* ai = MakeBot();
  ASSERT_NE(ai, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ai->GetData()->mAttackStrategies.Draw(), u32(AI::kHoldPosition));
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

// Every zone of an entity stands 1.5 above its placement, its head 1.8.
struct Zones : CWeakRefTarget {
  void On(const TMsgGetEntityZonePos* msg) {
    auto* q = const_cast<TMsgGetEntityZonePos*>(msg);
    const CMotor* motor = entity->GetComponent<CMotor>();
    q->mPosition = motor->GetPosition().mPosition + TVec(0, 0, q->mZone == 4 ? 1.8f : 1.5f);
    q->mFound = true;
  }
  CEntity* entity = nullptr;
};

struct Config : CWeakRefTarget {
  void On(const TMsgQueryMatchConfig* msg) {
    if (!answer || !msg->mConfig) return;
    msg->mConfig->mMatchMode = 1;
    msg->mConfig->mAutoAssist = assist;
  }
  bool answer = true;
  bool assist = true;
};

const char* const kAimActions =
    "{ .actions {"
    "  .aim { .type player_autotarget .cone_angle 30 .origin camera_eye .target [ torso { .zone head .time_treshold 0.1 } ] }"
    "  .aim3 { .type player_autotarget .cone_angle 30 .origin camera_eye .target torso .max_queries 3 }"
    "  .aimlong { .type player_autotarget .cone_angle 30 .origin camera_eye"
    "             .target [ torso { .zone head .time_treshold 400000000000000000.0 } ] }"
    "} }";

class AutotargetTest : public BotAITest {
 protected:
  void SetUp() override {
    BotAITest::SetUp();
    WriteFile("aim.act", kAimActions);
    mApplication->RegisterCallback<TMsgQueryMatchConfig>(&config, &Config::On);
    hero = CreateWithActions("hero", kHero, "aim.act", TVec(0, 0, 0));
    ASSERT_NE(hero, nullptr);
    Watch(hero);
    record.Listen<TMsgSetAutotarget>(&hero->mChannel, "set");
    record.Listen<TMsgLookAtEntity>(&hero->mChannel, "look");
  }
  void Watch(CEntity* e) {
    zones.push_back(std::make_unique<Zones>());
    zones.back()->entity = e;
    e->mChannel.RegisterCallback<TMsgGetEntityZonePos>(zones.back().get(), &Zones::On);
  }
  CEntity* Foe(u32 slot, TVec at, const char* desc = "foe") {
    CEntity* e = Make(desc, 0x10000000u * slot, at);
    if (e) Watch(e);
    return e;
  }
  CActionAutotarget* Launch(const char* name) {
    CActionManager* manager = hero->GetComponent<CActionManager>();
    if (manager->LaunchByName(name, nullptr) < 0) return nullptr;
    return static_cast<CActionAutotarget*>(manager->FindByName(CActionManager::TName(name)));
  }
  void CancelAim(const char* name) {
    CActionManager* manager = hero->GetComponent<CActionManager>();
    manager->Cancel(manager->FindByName(CActionManager::TName(name)), &hero->mChannel);
  }
  std::vector<TMsgSetAutotarget> Sets() { return record.Got<TMsgSetAutotarget>(); }

  CEntity* hero = nullptr;
  Config config;
  std::vector<std::unique_ptr<Zones>> zones;
};

TEST_F(AutotargetTest, TheNearestBucketWinsThenTheFacing) {
  struct Case {
    TVec a, b;
    int expected;  // 0 a, 1 b
  } cases[] = {
      {TVec(0.3f, -5.1f, 0), TVec(1.5f, -4.7f, 0), 1},  // 5.1 (bucket 5) and 4.9 (bucket 4): the nearer
      {TVec(1.5f, -4.7f, 0), TVec(0.3f, -5.1f, 0), 0},
      {TVec(0.2f, -5.8f, 0), TVec(1.5f, -5.0f, 0), 0},  // both bucket 5: the one nearer the facing
      {TVec(1.5f, -5.0f, 0), TVec(0.2f, -5.8f, 0), 1},
  };
  CEntity* a = Foe(3, cases[0].a);
  CEntity* b = Foe(4, cases[0].b);
  ASSERT_TRUE(a && b);
  ASSERT_NE(Launch("aim"), nullptr);
  for (const Case& c : cases) {
    Place(a, c.a);
    Place(b, c.b);
    record.Clear();
    Tick();
    auto sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].mEntity, c.expected == 0 ? a : b);
  }
}

TEST_F(AutotargetTest, AlliesTheDisabledAndTheUnseenAreNeverChosen) {
  CEntity* ally = Foe(3, TVec(0, -5, 0), "hero");  // faction 1, as the hero
  ASSERT_NE(ally, nullptr);
  ASSERT_NE(Launch("aim"), nullptr);
  Tick();
  auto sets = Sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].mEntity, nullptr);
  EXPECT_EQ(sets[0].mZone, 3);  // no result: the first target zone
  CEntity* foe = Foe(4, TVec(0, -6, 0));
  sight.visible = false;
  record.Clear();
  Tick();
  EXPECT_EQ(Sets().at(0).mEntity, nullptr);
  sight.visible = true;
  hero->GetComponent<CStatsTable>()->SetStat(GetStatId("disable_autotarget"), 1.0f);
  record.Clear();
  Tick();
  EXPECT_EQ(Sets().at(0).mEntity, nullptr);
  hero->GetComponent<CStatsTable>()->SetStat(GetStatId("disable_autotarget"), 0.0f);
  record.Clear();
  Tick();
  EXPECT_EQ(Sets().at(0).mEntity, foe);
  // A candidate on the origin point itself has no direction: never in the cone, nothing undefined.
  Place(foe, TVec(0, 0, 0));
  record.Clear();
  Tick();
  EXPECT_EQ(Sets().at(0).mEntity, nullptr);
}

TEST_F(AutotargetTest, ThreeQueriesThenOnlyTurning) {
  CEntity* foe = Foe(3, TVec(0, -5, 0));
  ASSERT_NE(foe, nullptr);
  CActionAutotarget* aim = Launch("aim3");
  ASSERT_NE(aim, nullptr);
  Tick(5);
  EXPECT_EQ(Sets().size(), 3u);
  auto looks = record.Got<TMsgLookAtEntity>();
  ASSERT_EQ(looks.size(), 5u);
  for (const auto& l : looks) {
    EXPECT_EQ(l.mEntityId, foe->mId);
    EXPECT_EQ(l.mDurationMs, 133);
  }
  // Cancelling clears the choice.
  record.Clear();
  CancelAim("aim3");
  auto sets = Sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].mEntity, nullptr);
  EXPECT_EQ(sets[0].mZone, -1);
}

// The aim leaves the first zone only after the facing stayed closest to another for its time: the
// head after 0.1 s (3 updates); a time beyond any count of updates never comes, without overflow.
TEST_F(AutotargetTest, TheAimMovesToTheHeadAfterItsTime) {
  CEntity* foe = Foe(3, TVec(0, -5, 0));
  ASSERT_NE(foe, nullptr);
  // Looking at the foe's head (0.3 above the eye, 5 ahead), which is then nearer the facing.
  const float l = std::sqrt(25.0f + 0.09f);
  Place(hero, TVec(0, 0, 0), TVec(0, -5.0f / l, 0.3f / l));
  const struct {
    const char* action;
    std::vector<s32> zones;  // the zone set at each of four updates
  } cases[] = {
      {"aim", {3, 3, 4, 4}},
      {"aimlong", {3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(Launch(c.action), nullptr) << c.action;
    record.Clear();
    Tick(4);
    std::vector<s32> got;
    for (const TMsgSetAutotarget& set : Sets()) {
      EXPECT_EQ(set.mEntity, foe);
      got.push_back(set.mZone);
    }
    EXPECT_EQ(got, c.zones) << c.action;
    CancelAim(c.action);
    Tick();
  }
}

TEST_F(AutotargetTest, SearchesOnlyWhenTheMatchAsksForThem) {
  Foe(3, TVec(0, -5, 0));
  for (int mode = 0; mode < 2; ++mode) {
    config.answer = mode == 1;
    config.assist = false;
    CActionAutotarget* aim = Launch("aim");
    ASSERT_NE(aim, nullptr);
    EXPECT_FALSE(aim->SearchesEnabled());
    record.Clear();
    Tick(3);
    EXPECT_TRUE(Sets().empty());
    CancelAim("aim");
    Tick();
  }
}

TEST_F(AutotargetTest, DescriptionsNeedKnownZones) {
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {"{ .origin camera_eye .target torso }", true},
      {"{ .origin camera_eye .target [ torso { .zone head .time_treshold 2 } ] }", true},
      {"{ .origin camera_eye }", false},
      {"{ .origin nose .target torso }", false},
      {"{ .origin camera_eye .target [ torso knee ] }", false},
      {"{ .origin camera_eye .target [ ] }", false},
  };
  for (const Case& c : cases) {
    datatest::TextRes res(c.text);
    ASSERT_TRUE(res.ok) << c.text;
    CActionAutotargetInfo info;
    EXPECT_EQ(info.Load("aim", res.root()), c.loads) << c.text;
    if (c.loads && info.GetTargetZoneCount() == 2) {
      EXPECT_EQ(info.GetTargetZone(1), 4);
      EXPECT_EQ(info.GetTargetZone(2), -1);
      EXPECT_FLOAT_EQ(info.GetTimeThreshold(4), 2.0f);
      EXPECT_FLOAT_EQ(info.GetTimeThreshold(5), 0.0f);
    }
  }
}

}  // namespace
}  // namespace qoz::test
