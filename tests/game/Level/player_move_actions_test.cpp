// The player's movement actions: the stick turned into direction orders relative to the facing,
// walking to a fixed point, rotating and easing back to the starting heading, and dizziness from
// turning too much too fast.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Actions/CActionManager.h"
#include "Actions/CActionPlayerMove.h"
#include "Actions/ActionMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "LevelFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary = "{ .entities { .hero { .type player .actions { } .stats { .life [ 100 ] .speed [ 5 ] } } } }";

const char* const kActions =
    "{ .actions {"
    "  .move { .type player_move }"
    "  .go { .type player_move .dest [ 3 0 0 ] }"
    "  .go_nowhere { .type player_move .dest [ 3 \"x\" 0 ] }"
    "  .turn { .type player_rotate }"
    "  .dizzy { .type player_dizzy .time_before_cooldown 1 .cooldown_rate 0.5 .dizziness_limit 3 }"
    "} }";

class PlayerMoveTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("moves.act", kActions);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    hero = CreateWithActions("hero", 0x10000000u, "moves.act", TVec(0, 0, 0));  // facing (0, -1, 0)
    ASSERT_TRUE(hero);
    record.Listen<TMsgMoveOrder>(&hero->mChannel, "order");
    record.Listen<TMsgActionEvent>(&hero->mChannel, "event");
  }
  CActionManager* Manager() { return hero->GetComponent<CActionManager>(); }
  s32 Launch(const char* name) { return Manager()->LaunchByName(name, nullptr); }
  template <class T>
  T* Find(const char* name) {
    return static_cast<T*>(Manager()->FindByName(CActionManager::TName(name)));
  }
  bool Running(const char* name) {
    CAction* a = Find<CAction>(name);
    return a && !a->IsFinished();
  }
  void Tick() { EntitiesChannel()->SendMessage(TMsgUpdateActions{++mTick, 0}); }
  void Event(s32 event, float x, float y = 0.0f) {
    TMsgActionEvent e;
    e.mEvent = event;
    e.mPlacement.mPosition = TVec(x, y, 0);
    hero->mChannel.SendMessage(e);
  }
  std::vector<TMsgMoveOrder> Orders(s32 type) {
    std::vector<TMsgMoveOrder> out;
    for (const TMsgMoveOrder& o : record.Got<TMsgMoveOrder>())
      if (o.mType == type) out.push_back(o);
    return out;
  }
  std::vector<s32> Events(s32 event) {
    std::vector<s32> out;
    for (const TMsgActionEvent& e : record.Got<TMsgActionEvent>())
      if (e.mEvent == event) out.push_back(e.mValue);
    return out;
  }

  CEntity* hero = nullptr;
  Recorder record;
  u32 mTick = 0;
};

TEST_F(PlayerMoveTest, TheStickMovesRelativeToTheFacing) {
  ASSERT_NE(Launch("move"), -1);
  Tick();  // idle to running: a centred stick sends nothing
  EXPECT_TRUE(Orders(TMsgMoveOrder::kDirection).empty());
  struct Case {
    float x, y;
    TVec sent;
  } cases[] = {
      {1, 0, TVec(0, -1, 0)},        // forward is where the entity faces
      {0, 1, TVec(-1, 0, 0)},        // the side 90 degrees clockwise of it
      {0.5f, 0, TVec(0, -0.5f, 0)},  // the stick's length is the speed factor
  };
  for (const Case& c : cases) {
    record.Clear();
    Event(0, c.x, c.y);
    auto orders = Orders(TMsgMoveOrder::kDirection);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_FLOAT_EQ(orders[0].mA, c.sent.x);
    EXPECT_FLOAT_EQ(orders[0].mB, c.sent.y);
    EXPECT_FLOAT_EQ(orders[0].mC, c.sent.z);
    EXPECT_EQ(orders[0].mD, 0.0f);
  }
  // The input stays until the next event changes it: applied again on every tick.
  record.Clear();
  Tick();
  Tick();
  EXPECT_EQ(Orders(TMsgMoveOrder::kDirection).size(), 2u);
  // Other events are not the stick; a centred stick sends nothing at all.
  record.Clear();
  Event(4, 1, 1);
  Event(0, 0, 0);
  Tick();
  EXPECT_TRUE(Orders(TMsgMoveOrder::kDirection).empty());
  // A new facing counts from the next application.
  TMsgEntityReoriented turned;
  turned.mDirection = TVec(2, 0, 0);
  hero->mChannel.SendMessage(turned);
  Event(0, 1, 0);
  auto orders = Orders(TMsgMoveOrder::kDirection);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_FLOAT_EQ(orders[0].mA, 1.0f);
  EXPECT_FLOAT_EQ(orders[0].mB, 0.0f);
}

// A key goes down once: pressed on a fresh entity (just spawned), before the action's first tick, the
// stick is applied as the action starts running and on every tick after, not lost.
TEST_F(PlayerMoveTest, AStickPushedBeforeTheFirstTickMovesOnceRunning) {
  ASSERT_NE(Launch("move"), -1);
  Event(0, NAN, 0);
  Event(4, 1, 1);
  Event(0, 1, 0);
  EXPECT_TRUE(Orders(TMsgMoveOrder::kDirection).empty());
  Tick();
  Tick();
  auto orders = Orders(TMsgMoveOrder::kDirection);
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_FLOAT_EQ(orders[0].mA, 0.0f);
  EXPECT_FLOAT_EQ(orders[0].mB, -1.0f);
}

TEST_F(PlayerMoveTest, AStickValueThatIsNoNumberIsIgnored) {
  ASSERT_NE(Launch("move"), -1);
  Tick();
  Event(0, 1, 0);
  record.Clear();
  Event(0, NAN, 0);
  Tick();
  auto orders = Orders(TMsgMoveOrder::kDirection);
  ASSERT_EQ(orders.size(), 1u);  // the tick's, from the input before
  EXPECT_FLOAT_EQ(orders[0].mB, -1.0f);
}

TEST_F(PlayerMoveTest, WalkingToTheDestinationEndsWithinTheArrivalDistance) {
  ASSERT_NE(Launch("go"), -1);
  Tick();
  auto walks = Orders(TMsgMoveOrder::kWalkTo);
  ASSERT_EQ(walks.size(), 1u);
  EXPECT_EQ(TVec(walks[0].mA, walks[0].mB, walks[0].mC), TVec(3, 0, 0));
  auto move = [&](float x) {
    TMsgEntityMoved moved;
    moved.mEntityId = hero->mId;
    moved.mPlacement.mPosition = TVec(x, 0, 0);
    hero->mChannel.SendMessage(moved);
  };
  move(3.23f);  // 0.0529 squared units away: not there yet
  EXPECT_TRUE(Running("go"));
  move(3.22f);  // 0.0484: within sqrt(0.05) = 0.2236 units
  EXPECT_FALSE(Running("go"));
}

TEST_F(PlayerMoveTest, ADestinationThatIsNoNumberIsNoDestination) {
  ASSERT_NE(Launch("go_nowhere"), -1);
  Tick();
  EXPECT_TRUE(Orders(TMsgMoveOrder::kWalkTo).empty());
  EXPECT_EQ(Find<CActionPlayerMove>("go_nowhere")->GetState(), CActionPlayerMove::STATE_RUNNING);
}

TEST_F(PlayerMoveTest, RotatingTurnsAndEasesBackToTheStartingHeading) {
  ASSERT_NE(Launch("turn"), -1);
  auto* turn = Find<CActionPlayerRotate>("turn");
  ASSERT_TRUE(turn);
  EXPECT_FLOAT_EQ(turn->GetBaseHeading(), 0.0f);  // facing (0, -1, 0)
  Event(45, -0.25f);
  Event(45, -0.75f);
  EXPECT_NEAR(turn->GetHeading(), 1.0f, 1e-6);
  auto faces = Orders(TMsgMoveOrder::kFaceDirection);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_NEAR(faces[1].mA, std::sin(1.0f), 1e-6);
  EXPECT_NEAR(faces[1].mB, -std::cos(1.0f), 1e-6);
  Event(47, 0);
  EXPECT_EQ(turn->GetState(), CActionPlayerRotate::STATE_RETURNING);
  // 10 degrees a tick over one radian: the first tick leaves the heading, it reaches the base
  // heading the tick after the progress reaches 1, and ends the tick after that.
  std::vector<float> headings;
  for (int i = 0; i < 7; ++i) {
    Tick();
    ASSERT_TRUE(Running("turn")) << i;
    headings.push_back(turn->GetHeading());
  }
  EXPECT_FLOAT_EQ(headings[0], 1.0f);
  for (size_t i = 1; i < headings.size(); ++i) EXPECT_LT(headings[i], headings[i - 1]);
  EXPECT_EQ(headings.back(), 0.0f);
  Tick();
  EXPECT_FALSE(Running("turn"));
}

TEST_F(PlayerMoveTest, ADragResumedWhileReturningRotatesAgainAndACancelFacesTheStart) {
  ASSERT_NE(Launch("turn"), -1);
  auto* turn = Find<CActionPlayerRotate>("turn");
  Event(45, -1.0f);
  Event(47, 0);
  Tick();
  Tick();
  Event(46, 0);
  EXPECT_EQ(turn->GetState(), CActionPlayerRotate::STATE_ROTATING);
  // Headings wrap by the remainder, keeping the sign of the dividend.
  Event(45, 8.0f);
  EXPECT_NEAR(turn->GetHeading(), std::fmod(double(turn->GetHeading()), 6.283185307179586), 1e-6);
  EXPECT_LT(turn->GetHeading(), 0.0f);
  EXPECT_GT(turn->GetHeading(), -6.2832f);
  record.Clear();
  Manager()->CancelById(turn->GetId());
  auto faces = Orders(TMsgMoveOrder::kFaceDirection);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(faces[0].mA, 0.0f, 1e-6);
  EXPECT_NEAR(faces[0].mB, -1.0f, 1e-6);
}

TEST_F(PlayerMoveTest, TurningTooMuchTooFastMakesDizzy) {
  ASSERT_NE(Launch("dizzy"), -1);
  for (int i = 1; i <= 6; ++i) {
    Event(45, i % 2 ? 0.5f : -0.5f);
    Tick();
    if (i < 6) EXPECT_TRUE(Events(54).empty()) << i;
  }
  EXPECT_EQ(Events(54), std::vector<s32>{-1});
  EXPECT_FALSE(Running("dizzy"));
}

TEST_F(PlayerMoveTest, DizzinessCoolsDownWithoutTheEvent) {
  ASSERT_NE(Launch("dizzy"), -1);
  auto* dizzy = Find<CActionPlayerDizzy>("dizzy");
  Event(45, 0.0f);  // no turn: ignored
  EXPECT_EQ(dizzy->GetCountdown(), -1);
  Event(45, 1.0f);
  Event(45, -1.0f);
  EXPECT_FLOAT_EQ(dizzy->GetDizziness(), 2.0f);
  for (int i = 0; i < 30; ++i) {
    Tick();
    ASSERT_EQ(dizzy->GetState(), i < 29 ? CActionPlayerDizzy::STATE_RUNNING : CActionPlayerDizzy::STATE_COOLING_DOWN) << i;
  }
  // 0.5 a tick from 2.
  for (int i = 0; i < 3; ++i) {
    Tick();
    ASSERT_TRUE(Running("dizzy")) << i;
  }
  Tick();
  EXPECT_FALSE(Running("dizzy"));
  EXPECT_TRUE(Events(54).empty());
}

TEST_F(PlayerMoveTest, ATurnWhileCoolingDownRunsTheCountdownAgain) {
  ASSERT_NE(Launch("dizzy"), -1);
  auto* dizzy = Find<CActionPlayerDizzy>("dizzy");
  Event(45, 1.0f);
  for (int i = 0; i < 31; ++i) Tick();
  ASSERT_EQ(dizzy->GetState(), CActionPlayerDizzy::STATE_COOLING_DOWN);
  Event(45, 0.25f);
  EXPECT_EQ(dizzy->GetState(), CActionPlayerDizzy::STATE_RUNNING);
  EXPECT_EQ(dizzy->GetCountdown(), 30);
}

}  // namespace
}  // namespace qoz::test
