// Triggers seeing entities come and go (distance, volume, facing, faction, stat and impact modes),
// entities moved by themselves (speeds and accelerations per tick, durations, directions, following),
// and movement modifiers switching the speed bonus by stick direction, delay and falls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Actions/CActionAutoMove.h"
#include "Actions/CActionManager.h"
#include "Actions/CActionTrigger.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/LevelMessages.h"
#include "LevelFixture.h"
#include "engine/phy/RecordingDrawer.h"
#include "game/Actions/ActionInfoMaker.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .actions { } .stats { .life [ 100 ] .speed [ 5 ] .run_angle [ 60 ] .run_speed_mod [ 1.5 ]"
    "          .move_to_run_time [ 500 ] .backwards_angle [ 90 ] .strafe_angle [ 60 ] .strafe_speed_mod [ 0.8 ]"
    "          .fall_speed_mod [ 0 ] .push_time [ 2 ] .push_speed [ 30 ] .push_accel [ 0 ] .no_wait [ -100000000000.0 ] } }"
    "  .foe { .type enemy .actions { } .stats { .life [ 100 ] } }"
    "  .corpse { .type enemy .actions { } .stats { .life [ 0 ] } }"
    "  .pad { .type trigger .actions { } .stats { .trigger_distance [ 3 ] .width [ 4 ] .height [ 2 ] .armed [ 0 ] } }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .near { .type trigger .mode distance .activator player }"
    "  .near_any { .type trigger .mode distance .activator [ player enemy ] .reset_on_exit true }"
    "  .box { .type trigger .activator [ player ] .reset_on_exit true }"
    "  .back_turned { .type trigger .mode distance .activator player .front_face true }"
    "  .allies { .type trigger .mode distance .activator [ player enemy ] .faction_allegiance ally .reset_on_exit true }"
    "  .anyone { .type trigger .mode distance .activator [ player enemy ] .faction_allegiance any .reset_on_exit true }"
    "  .armed { .type trigger .mode stat_change .trigger_stat armed .trigger_stat_value 1 }"
    "  .ground_hit { .type trigger .mode projectile_impact .projectile_impact_type ground .autoblocks Keep_All_Instances }"
    "  .seen { .type trigger .mode distance .activator player .check_visibility true .reset_on_exit true }"
    "  .ally_hit { .type trigger .mode projectile_impact .projectile_impact_type ally }"
    "  .enemy_hit { .type trigger .mode projectile_impact .projectile_impact_type enemy .autoblocks Keep_All_Instances }"
    "  .echo_hit { .type trigger .mode projectile_impact .projectile_impact_type enemy .action_event projectile_impacts }"
    "  .drawn_near { .type trigger .mode distance .activator player .draw_debug true }"
    "  .drawn_box { .type trigger .activator player .draw_debug true }"
    "  .launching { .type trigger .mode distance .activator player .launch_action ping }"
    "  .ping { .type wait .time -1 }"
    "  .push { .type auto_move .initial_speed 30 .acceleration -3 .duration 20 }"
    "  .push_stat { .type auto_move .duration_stat push_time .initial_speed 6 .acceleration 0 }"
    "  .push_to { .type auto_move .initial_speed 3 .acceleration 0 .duration 0 .activated_by [ aim ]"
    "             .autoblocks Keep_All_Instances }"
    "  .driven { .type auto_move .duration 100 .initial_speed_stat push_speed .acceleration_stat push_accel }"
    "  .chase { .type auto_move .order follow_entity .initial_speed 3 .acceleration 0 .duration 100"
    "           .activated_by [ look_at_begin ] }"
    "  .stick { .type auto_move .order attach_to_level .attach_adjust_rotation true .duration 0 }"
    "  .run_mod { .type movement_mod .mod_type run .angle_stat run_angle .speedmod_stat run_speed_mod"
    "             .time_to_apply_stat move_to_run_time }"
    "  .back_mod { .type movement_mod .mod_type backwards .angle_stat backwards_angle .speedmod_stat run_speed_mod }"
    "  .strafe_mod { .type movement_mod .mod_type strafe .angle_stat strafe_angle .speedmod_stat strafe_speed_mod }"
    "  .eager_mod { .type movement_mod .mod_type strafe .angle_stat strafe_angle .speedmod_stat strafe_speed_mod"
    "               .time_to_apply_stat no_wait }"
    "  .fall_mod { .type movement_mod .mod_type falling .angle_stat run_angle .speedmod_stat fall_speed_mod }"
    "  .brief_mod { .type movement_mod .mod_type strafe .angle_stat strafe_angle .speedmod_stat run_speed_mod"
    "               .time_to_live 0.1 }"
    "} }";

// Answers the faction question as a match controller would: the hero's side against everyone else.
struct FakeFactions : CWeakRefTarget {
  s32 friendId = -1;
  void On(const TMsgQueryFactionAllegiance* msg) {
    const_cast<TMsgQueryFactionAllegiance*>(msg)->mAnswer = msg->mOtherId == friendId ? 0 : 1;
  }
};

// Answers rays as the level's physics would: blocked by the scenery, by an entity, or clear.
struct FakeRays : CWeakRefTarget {
  bool blocked = false;
  s32 hitId = -1;
  int asked = 0;
  void On(const TMsgTracePhysicsRay* msg) {
    ++asked;
    auto* ray = const_cast<TMsgTracePhysicsRay*>(msg);
    ray->mHit = blocked;
    ray->mHitEntityId = blocked ? hitId : -1;
  }
};

class TriggerMoveTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("moves.act", kActions);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    hero = CreateWithActions("hero", 0x10000000u, "moves.act", TVec(6, 0, 0));
    pad = CreateWithActions("pad", 0x00000100u, "moves.act", TVec(0, 0, 0));
    ASSERT_TRUE(hero && pad);
    padEvents.Listen<TMsgActionEvent>(&pad->mChannel, "event");
    orders.Listen<TMsgMoveOrder>(&hero->mChannel, "order");
  }
  static CActionManager* Manager(CEntity* e) { return e->GetComponent<CActionManager>(); }
  static s32 Launch(CEntity* e, const char* name) { return Manager(e)->LaunchByName(name, nullptr); }
  template <class T>
  static T* Find(CEntity* e, const char* name) {
    return static_cast<T*>(Manager(e)->FindByName(CActionManager::TName(name)));
  }
  void Tick() { EntitiesChannel()->SendMessage(TMsgUpdateActions{++mTick, 0}); }
  void Ticks(u32 n) {
    for (u32 i = 0; i < n; ++i) Tick();
  }
  static void Move(CEntity* e, const TVec& at, const TQuatF& orientation = TQuatF::Identity()) {
    TMsgEntityMoved moved;
    moved.mEntityId = e->mId;
    moved.mPlacement.mPosition = at;
    moved.mPlacement.mOrientation = orientation;
    e->mChannel.SendMessage(moved);
  }
  static void SetStat(CEntity* e, u32 stat, float v) { e->mChannel.SendMessage(TMsgSetStat{stat, v, false}); }
  // The values of the "trigger_raised" events the pad has raised so far, then forgotten.
  std::vector<s32> Raised() {
    std::vector<s32> out;
    for (const TMsgActionEvent& e : padEvents.Got<TMsgActionEvent>())
      if (e.mEvent == 55) out.push_back(e.mValue);
    padEvents.Clear();
    return out;
  }
  std::vector<TMsgMoveOrder> Orders() { return orders.Got<TMsgMoveOrder>(); }
  static float Speed(const TMsgMoveOrder& o) { return std::sqrt(o.mA * o.mA + o.mB * o.mB + o.mC * o.mC); }
  static void Stick(CEntity* e, float x, float y) {
    TMsgActionEvent event;
    event.mEvent = 0;
    event.mPlacement.mPosition = TVec(x, y, 0);
    e->mChannel.SendMessage(event);
  }

  CEntity* hero = nullptr;
  CEntity* pad = nullptr;
  Recorder padEvents;
  Recorder orders;
  u32 mTick = 0;
};

TEST_F(TriggerMoveTest, ADistanceTriggerFiresOnceUntilReset) {
  ASSERT_NE(Launch(pad, "near"), -1);
  Tick();
  ASSERT_EQ(Find<CActionTrigger>(pad, "near")->GetTracked().size(), 1u);  // the hero, found by type
  Move(hero, TVec(4, 0, 0));
  EXPECT_TRUE(Raised().empty());
  Move(hero, TVec(2, 0, 0));
  EXPECT_EQ(Raised(), std::vector<s32>{hero->mId});
  EXPECT_EQ(Find<CActionTrigger>(pad, "near")->GetState(), CActionTrigger::STATE_TRIGGERED);
  Move(hero, TVec(5, 0, 0));
  Move(hero, TVec(1, 0, 0));
  EXPECT_TRUE(Raised().empty());
  LevelChannel()->SendMessage(TMsgResetTriggers{});
  Move(hero, TVec(5, 0, 0));  // the entry kept "inside": leaving is the next change
  EXPECT_EQ(Raised(), std::vector<s32>{hero->mId});
}

TEST_F(TriggerMoveTest, EntriesAndExitsWithResetOnExit) {
  CEntity* corpse = CreateWithActions("corpse", 0x20000000u, "moves.act", TVec(8, 0, 0));
  ASSERT_NE(Launch(pad, "near_any"), -1);
  Tick();
  CEntity* late = CreateWithActions("foe", 0x30000000u, "moves.act", TVec(9, 0, 0));  // tracked on creation
  struct Step {
    CEntity* who;
    TVec at;
    bool fires;
  } steps[] = {
      {hero, TVec(2, 0, 0), true},    {hero, TVec(1, 1, 0), false}, {hero, TVec(4, 0, 0), true},
      {corpse, TVec(1, 0, 0), false},  // no life left: ignored
      {late, TVec(0, 2, 0), true},     {late, TVec(0, 2.5f, 0), false}, {hero, TVec(0, -3, 0), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.who->mName);
    Move(s.who, s.at);
    EXPECT_EQ(Raised(), s.fires ? std::vector<s32>{s.who->mId} : std::vector<s32>{});
  }
  EXPECT_EQ(Find<CActionTrigger>(pad, "near_any")->GetState(), CActionTrigger::STATE_WAITING);
}

TEST_F(TriggerMoveTest, AVolumeTriggerUsesTheBoxAroundItsEntity) {
  ASSERT_NE(Launch(pad, "box"), -1);
  Tick();
  // Width 4 along x, height 2 along y, from 0.5 below to 1 above the pad.
  struct Step {
    TVec at;
    bool fires;
  } steps[] = {
      {TVec(1.5f, 0.5f, 0), true}, {TVec(-1.9f, -0.9f, 0.9f), false}, {TVec(2.5f, 0, 0), true},
      {TVec(1, 0, 2), false},      {TVec(1, 0, -0.4f), true},         {TVec(0, 1.5f, 0), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at.x);
    Move(hero, s.at);
    EXPECT_EQ(Raised().size(), s.fires ? 1u : 0u);
  }
  // A placement of no numbers is nowhere, not inside every box.
  Move(hero, TVec(NAN, NAN, NAN));
  EXPECT_TRUE(Raised().empty());
  Move(hero, TVec(1, 0, 0));
  EXPECT_EQ(Raised().size(), 1u);
}

TEST_F(TriggerMoveTest, FacingAndFactionFilters) {
  ASSERT_NE(Launch(pad, "back_turned"), -1);
  Tick();
  Move(hero, TVec(0, -2, 0));  // inside, facing the pad (d = 1): no
  EXPECT_TRUE(Raised().empty());
  Move(hero, TVec(0, 2, 0));  // inside, facing away (d = -1): fires
  EXPECT_EQ(Raised(), std::vector<s32>{hero->mId});

  FakeFactions factions;
  factions.friendId = hero->mId;
  LevelChannel()->RegisterCallback<TMsgQueryFactionAllegiance>(&factions, &FakeFactions::On);
  CEntity* foe = CreateWithActions("foe", 0x30000000u, "moves.act", TVec(9, 0, 0));
  Manager(pad)->CancelById(Manager(pad)->FindByName(CActionManager::TName("back_turned"))->GetId());
  Move(hero, TVec(6, 0, 0));
  ASSERT_NE(Launch(pad, "allies"), -1);
  ASSERT_NE(Launch(pad, "anyone"), -1);
  Tick();
  EXPECT_EQ(Find<CActionTrigger>(pad, "allies")->GetTracked().size(), 1u);
  EXPECT_EQ(Find<CActionTrigger>(pad, "anyone")->GetTracked().size(), 2u);  // "any" takes either side
  Move(foe, TVec(1, 0, 0));
  EXPECT_EQ(Raised(), std::vector<s32>{foe->mId});
  Move(hero, TVec(1, 0, 0));
  EXPECT_EQ(Raised(), (std::vector<s32>{hero->mId, hero->mId}));
}

TEST_F(TriggerMoveTest, LineOfSightDecidesWhoIsInside) {
  FakeRays rays;
  LevelChannel()->RegisterCallback<TMsgTracePhysicsRay>(&rays, &FakeRays::On);
  ASSERT_NE(Launch(pad, "seen"), -1);
  Tick();
  struct Step {
    bool blocked;
    s32 hitId;
    TVec at;
    bool fires;
  } steps[] = {
      {true, -1, TVec(2, 0, 0), false},                // behind a wall, and no head to look for
      {false, -1, TVec(1, 0, 0), true},                // in sight
      {false, -1, TVec(5, 0, 0), true},                // leaving needs no sight
      {true, 0x10000000, TVec(2, 0, 0), true},         // the ray stops at the hero itself
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at.x);
    rays.blocked = s.blocked;
    rays.hitId = s.hitId;
    Move(hero, s.at);
    EXPECT_EQ(Raised().size(), s.fires ? 1u : 0u);
  }
  EXPECT_GT(rays.asked, 0);
  LevelChannel()->RemoveCallback<TMsgTracePhysicsRay>(&rays, &FakeRays::On);

  // A ray's answer that ends the entity looked at: it is no longer asked where its head is.
  struct BlockAndEnd : CWeakRefTarget {
    CChannel* level = nullptr;
    s32 victim = -1;
    int ended = 0;
    void On(const TMsgTracePhysicsRay* msg) {
      const_cast<TMsgTracePhysicsRay*>(msg)->mHit = true;
      if (ended++ == 0) level->SendMessage(TMsgDestroyEntity{victim, -1});
    }
  } blocker;
  blocker.level = LevelChannel();
  blocker.victim = hero->mId;
  LevelChannel()->RegisterCallback<TMsgTracePhysicsRay>(&blocker, &BlockAndEnd::On);
  Move(hero, TVec(2, 0, 0));
  EXPECT_EQ(blocker.ended, 1);
  EXPECT_TRUE(Raised().empty());
  hero = nullptr;
  Tick();
}

TEST_F(TriggerMoveTest, DebugDrawingShowsTheSphereOrTheBox) {
  ASSERT_NE(Launch(pad, "drawn_near"), -1);
  ASSERT_NE(Launch(pad, "drawn_box"), -1);
  Tick();  // no drawer installed: nothing to draw with
  RecordingDrawer drawer;
  phy::col::SetDebugDraw(&drawer);
  Tick();
  phy::col::SetDebugDraw(nullptr);
  ASSERT_EQ(drawer.Count("sphere"), 1u);
  for (const RecordingDrawer::Call& c : drawer.calls)
    if (c.op == "sphere") EXPECT_FLOAT_EQ(c.radius, 3.0f);
  // Four sides at the floor and at the ceiling, and four uprights.
  EXPECT_EQ(drawer.Count("line"), 12u);
}

TEST_F(TriggerMoveTest, ImpactsOnAlliesAndEnemies) {
  FakeFactions factions;
  factions.friendId = hero->mId;
  LevelChannel()->RegisterCallback<TMsgQueryFactionAllegiance>(&factions, &FakeFactions::On);
  const s32 ally = Launch(pad, "ally_hit");
  pad->mChannel.SendMessage(TMsgActionEvent{65, CPositionDesc(), false, hero->mId});
  EXPECT_EQ(Raised(), std::vector<s32>{pad->mId});
  EXPECT_EQ(Find<CActionTrigger>(pad, "ally_hit")->GetState(), CActionTrigger::STATE_TRIGGERED);
  Manager(pad)->CancelById(ally);
  const s32 missed = Launch(pad, "enemy_hit");
  pad->mChannel.SendMessage(TMsgActionEvent{65, CPositionDesc(), false, hero->mId});
  EXPECT_TRUE(Raised().empty());
  EXPECT_FALSE(Manager(pad)->IsRunning(missed));
  Launch(pad, "enemy_hit");
  pad->mChannel.SendMessage(TMsgActionEvent{65, CPositionDesc(), false, 0x30000001});
  EXPECT_EQ(Raised(), std::vector<s32>{pad->mId});
}

// A listener of the raised event may end the trigger's entity, or the entity that came in.
struct EndOnRaise : CWeakRefTarget {
  CChannel* level = nullptr;
  s32 victim = -1;
  int ended = 0;
  void On(const TMsgActionEvent* msg) {
    if (msg->mEvent == 55 && ended++ == 0) level->SendMessage(TMsgDestroyEntity{victim, -1});
  }
};

TEST_F(TriggerMoveTest, AnEntityEndedByTheRaisedEventIsLeftAlone) {
  CEntity* foe = CreateWithActions("foe", 0x30000000u, "moves.act", TVec(9, 0, 0));
  ASSERT_NE(foe, nullptr);
  ASSERT_NE(Launch(pad, "near_any"), -1);
  Tick();
  EndOnRaise endFoe;
  endFoe.level = LevelChannel();
  endFoe.victim = foe->mId;
  pad->mChannel.RegisterCallback<TMsgActionEvent>(&endFoe, &EndOnRaise::On);
  Move(foe, TVec(1, 0, 0));
  EXPECT_EQ(endFoe.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x30000000), nullptr);
  Move(hero, TVec(1, 0, 0));  // the trigger still works for the others
  EXPECT_EQ(Raised(), (std::vector<s32>{0x30000000, hero->mId}));

  const s32 padId = pad->mId;
  EndOnRaise endPad;
  endPad.level = LevelChannel();
  endPad.victim = padId;
  pad->mChannel.RegisterCallback<TMsgActionEvent>(&endPad, &EndOnRaise::On);
  Move(hero, TVec(6, 0, 0));
  EXPECT_EQ(endPad.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(padId), nullptr);
  pad = nullptr;
  Move(hero, TVec(1, 0, 0));
  Tick();
}

// A trigger whose raised event is itself an impact hears its own firing: it answers the hit it was
// given, not the echo of its answer.
TEST_F(TriggerMoveTest, AnImpactTriggerDoesNotHearItsOwnFiring) {
  ASSERT_NE(Launch(pad, "echo_hit"), -1);
  pad->mChannel.SendMessage(TMsgActionEvent{65, CPositionDesc(), false, 0x30000001});
  std::vector<s32> raised;
  for (const TMsgActionEvent& e : padEvents.Got<TMsgActionEvent>())
    if (e.mEvent == 65) raised.push_back(e.mValue);
  EXPECT_EQ(raised, (std::vector<s32>{0x30000001, pad->mId}));
  EXPECT_EQ(Find<CActionTrigger>(pad, "echo_hit")->GetState(), CActionTrigger::STATE_TRIGGERED);
}

TEST_F(TriggerMoveTest, StatImpactAndLaunchModes) {
  ASSERT_NE(Launch(pad, "armed"), -1);
  Tick();
  const u32 armed = GetStatId("armed");
  SetStat(pad, armed, 1.0f);
  EXPECT_EQ(Raised(), std::vector<s32>{pad->mId});
  SetStat(pad, armed, 1.0f);
  EXPECT_TRUE(Raised().empty());

  // A ground trigger that first hits a wall ends without firing; on the ground it fires.
  const s32 wall = Launch(pad, "ground_hit");
  pad->mChannel.SendMessage(TMsgActionEvent{65, CPositionDesc(TVec(1, 0, 0)), false, -1});
  EXPECT_TRUE(Raised().empty());
  EXPECT_FALSE(Manager(pad)->IsRunning(wall));
  const s32 ground = Launch(pad, "ground_hit");
  pad->mChannel.SendMessage(TMsgActionEvent{65, CPositionDesc(TVec(0, 0.2f, 1)), false, -1});
  EXPECT_EQ(Raised(), std::vector<s32>{pad->mId});
  EXPECT_TRUE(Manager(pad)->IsRunning(ground));

  ASSERT_NE(Launch(pad, "launching"), -1);
  Tick();
  Move(hero, TVec(1, 0, 0));
  EXPECT_TRUE(Manager(pad)->IsRunningByName(CActionManager::TName("ping")));
}

TEST_F(TriggerMoveTest, TriggerDescriptionsThatCannotWorkAreRefused) {
  ActionInfoMaker make;
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {"{ .type trigger .activator player }", true},
      {"{ .type trigger .activator [ nobody ] }", false},
      {"{ .type trigger .activator nobody }", true},  // a single unknown name: an empty mask
      {"{ .type trigger .mode sideways }", false},
      {"{ .type trigger .faction_allegiance friends }", false},
      {"{ .type trigger .mode stat_change .trigger_stat armed }", false},
      {"{ .type trigger .mode stat_change }", false},
      {"{ .type trigger .mode stat_change .trigger_stat armed .trigger_stat_value 2 }", true},
      {"{ .type trigger .mode projectile_impact }", false},
      {"{ .type trigger .mode projectile_impact .projectile_impact_type splash }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(make.Create(c.text) != nullptr, c.loads);
  }
  // The facing of an unturned entity is +y; a half turn about z gives -y.
  const TVec f = CActionTrigger::FacingOf(TQuatF::Identity());
  EXPECT_NEAR(f.y, 1.0f, 1e-6f);
  const TVec back = CActionTrigger::FacingOf(TQuatF(0, 0, 1, 0));
  EXPECT_NEAR(back.y, -1.0f, 1e-5f);
}

TEST_F(TriggerMoveTest, AutoMoveSpeedsSlowDownToRest) {
  const s32 id = Launch(hero, "push");
  Ticks(25);
  const auto got = Orders();
  ASSERT_EQ(got.size(), 20u);
  EXPECT_FALSE(Manager(hero)->IsRunning(id));
  for (u32 i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].mType, TMsgMoveOrder::kDirection);
    const float expected = i < 9 ? 0.9f - 0.1f * float(i) : 0.0f;
    EXPECT_NEAR(Speed(got[i]), expected, 1e-5f);
    EXPECT_NEAR(got[i].mA, 0.0f, 1e-6f);  // the description's +y, unturned
    EXPECT_GE(got[i].mB, 0.0f);
  }
}

TEST_F(TriggerMoveTest, AutoMoveDurationsAndDirections) {
  // Two seconds of the duration stat: 60 orders.
  Launch(hero, "push_stat");
  Ticks(70);
  EXPECT_EQ(orders.Got<TMsgMoveOrder>().size(), 60u);
  orders.Clear();

  // The description's direction is turned by the entity's heading: facing +x, +y becomes -x.
  CMotor* motor = hero->GetComponent<CMotor>();
  ASSERT_NE(motor, nullptr);
  CPositionDesc turned = motor->GetPosition();
  turned.mDirection = TVec(1, 0, 0);
  motor->SetPlacement(turned);
  Launch(hero, "stick");
  Launch(hero, "push");
  Tick();
  auto got = Orders();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].mType, TMsgMoveOrder::kStop);
  EXPECT_EQ(got[0].mA, 1.0f);
  EXPECT_NEAR(got[1].mA, -0.9f, 1e-5f);
  EXPECT_NEAR(got[1].mB, 0.0f, 1e-5f);
  Manager(hero)->CancelById(Manager(hero)->FindByName(CActionManager::TName("push"))->GetId());
  orders.Clear();

  // Towards the launching event's position; on the mover's own spot there is no direction to take,
  // and the description's (turned) one is used rather than a vector of no number.
  const TVec at = motor->GetPosition().mPosition;
  hero->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(at + TVec(3, 4, 0)), false, 7});
  hero->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(at), false, 7});
  Tick();
  got = Orders();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].mA, 0.06f, 1e-5f);
  EXPECT_NEAR(got[0].mB, 0.08f, 1e-5f);
  EXPECT_TRUE(std::isfinite(got[1].mA) && std::isfinite(got[1].mB) && std::isfinite(got[1].mC));
  EXPECT_NEAR(got[1].mA, -0.1f, 1e-5f);
}

TEST_F(TriggerMoveTest, AutoMoveFollowsAnEntityAndItsSpeedStat) {
  CEntity* foe = CreateWithActions("foe", 0x30000000u, "moves.act", TVec(6, 5, 0));
  ASSERT_NE(foe, nullptr);
  hero->mChannel.SendMessage(TMsgActionEvent{2, CPositionDesc(), false, foe->mId});
  Tick();
  auto got = Orders();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].mB, 0.1f, 1e-5f);
  // On the followed entity's spot: no step, and no number that is none.
  CMotor* foeMotor = foe->GetComponent<CMotor>();
  CPositionDesc same = foeMotor->GetPosition();
  same.mPosition = hero->GetComponent<CMotor>()->GetPosition().mPosition;
  foeMotor->SetPlacement(same);
  Tick();
  got = Orders();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Speed(got[1]), 0.0f);
  // The followed entity gone: every order dropped, and the action ends.
  LevelChannel()->SendMessage(TMsgDestroyEntity{foe->mId, -1});
  Tick();
  got = Orders();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].mType, TMsgMoveOrder::kClearOrders);
  EXPECT_FALSE(Manager(hero)->IsRunningByName(CActionManager::TName("chase")));
  orders.Clear();

  // Speed from the stats, followed as they change; a speed of 0 stops at once.
  Launch(hero, "driven");
  Tick();
  got = Orders();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(Speed(got[0]), 1.0f, 1e-5f);
  SetStat(hero, GetStatId("push_accel"), 3.0f);
  Tick();
  got = Orders();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(Speed(got[1]), 1.1f, 1e-5f);
  SetStat(hero, GetStatId("push_speed"), 0.0f);
  got = Orders();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].mType, TMsgMoveOrder::kClearOrders);
  EXPECT_TRUE(Find<CActionAutoMove>(hero, "driven")->IsFinished());
}

TEST_F(TriggerMoveTest, MovementConesByStick) {
  Launch(hero, "run_mod");
  Launch(hero, "back_mod");
  Launch(hero, "strafe_mod");
  auto* run = Find<CActionMovementMod>(hero, "run_mod");
  auto* back = Find<CActionMovementMod>(hero, "back_mod");
  auto* strafe = Find<CActionMovementMod>(hero, "strafe_mod");
  struct Case {
    const CActionMovementMod* mod;
    float x, y;
    bool inside;
  } cases[] = {
      {run, 1, 0, true},        {run, 0.9f, 0, false},      {run, 0.96f, 0.28f, true}, {run, 0.8f, 0.6f, false},
      {run, -1, 0, false},      {run, 0, 0, false},         {back, -0.5f, 0.4f, true}, {back, 0.5f, 0.4f, false},
      {strafe, 0.3f, 0.95f, true}, {strafe, 0.7f, -0.7f, false}, {strafe, 0.1f, -0.5f, true}, {strafe, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    EXPECT_EQ(c.mod->IsInside(c.x, c.y), c.inside);
  }
}

TEST_F(TriggerMoveTest, MovementModifierAppliesAfterItsDelay) {
  Launch(hero, "run_mod");
  auto* run = Find<CActionMovementMod>(hero, "run_mod");
  EXPECT_EQ(run->GetDelay(), 15);
  auto speed = [&] { return hero->GetStat(STAT_SPEED, -1.0f); };
  Tick();
  Stick(hero, 1, 0);
  Ticks(13);
  EXPECT_FLOAT_EQ(speed(), 5.0f);
  Tick();  // the 14th update of the run
  EXPECT_FLOAT_EQ(speed(), 7.5f);
  Stick(hero, 0, 0);
  EXPECT_FLOAT_EQ(speed(), 5.0f);
  Stick(hero, 1, 0);
  Ticks(13);
  EXPECT_FLOAT_EQ(speed(), 5.0f);
  Tick();
  EXPECT_FLOAT_EQ(speed(), 7.5f);
  // The factor taken back is the one given, even when the stat changed in between.
  SetStat(hero, GetStatId("run_speed_mod"), 2.0f);
  Stick(hero, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(speed(), 5.0f);
  // Cancelled while applied: removed once, and nothing more after.
  Stick(hero, 1, 0);
  Ticks(14);
  EXPECT_FLOAT_EQ(speed(), 10.0f);
  Manager(hero)->CancelById(run->GetId());
  EXPECT_FLOAT_EQ(speed(), 5.0f);
  Stick(hero, 0, 0);
  Ticks(2);
  EXPECT_FLOAT_EQ(speed(), 5.0f);
}

// A delay below zero (the stat is the entity's to set) applies at once, as one of no time does.
TEST_F(TriggerMoveTest, AModifierDelayBelowZeroAppliesAtOnce) {
  Launch(hero, "eager_mod");
  EXPECT_EQ(Find<CActionMovementMod>(hero, "eager_mod")->GetDelay(), 0);
  Tick();
  Stick(hero, 0, 1);
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 4.0f);
  Ticks(2);
  Stick(hero, 0, 0);
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 5.0f);
}

// However the modifier ends, the speed it gave goes with it.
TEST_F(TriggerMoveTest, AModifierEndingByItsTimeToLiveTakesItsBonusBack) {
  const s32 id = Launch(hero, "brief_mod");
  Tick();
  Stick(hero, 0, 1);
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 7.5f);
  Ticks(4);
  EXPECT_FALSE(Manager(hero)->IsRunning(id));
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 5.0f);
  Stick(hero, 0, 0);
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 5.0f);
}

TEST_F(TriggerMoveTest, FallingZeroesTheSpeedUntilLanding) {
  Launch(hero, "fall_mod");
  Tick();
  hero->mChannel.SendMessage(TMsgEntityFalling{TMsgEntityFalling::kTakeOff, u32(hero->mId), 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 0.0f);
  hero->mChannel.SendMessage(TMsgEntityFalling{TMsgEntityFalling::kAirborne, u32(hero->mId), 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 0.0f);
  hero->mChannel.SendMessage(TMsgEntityFalling{TMsgEntityFalling::kLanded, u32(hero->mId), 3.0f, 1.0f});
  EXPECT_FLOAT_EQ(hero->GetStat(STAT_SPEED, -1.0f), 5.0f);

  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type movement_mod .angle_stat run_angle .speedmod_stat run_speed_mod }"), nullptr);
  EXPECT_EQ(make.Create("{ .type movement_mod .mod_type run .angle_stat run_angle }"), nullptr);
  EXPECT_EQ(make.Create("{ .type movement_mod .mod_type run .angle_stat run_angle .speedmod_stat run_speed_mod"
                        " .time_to_apply_stat never_heard_of_it }"),
            nullptr);
  EXPECT_EQ(make.Create("{ .type auto_move .order wander }"), nullptr);
}

}  // namespace
}  // namespace qoz::test
