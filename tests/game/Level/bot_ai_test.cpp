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
#include "Data/GameMath.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/BotMessages.h"
#include "Level/LevelMessages.h"
#include "LevelFixture.h"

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

}  // namespace
}  // namespace qoz::test
