// Actions that run other actions: sequences and waits traced tick by tick, launchers under their
// conditions, action events sent to the entity itself, its weapon or another entity, description
// sets loaded and taken back, and a launch that feeds itself stopped at the manager's allowance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Actions/CActionLaunchActionEvent.h"
#include "Actions/CActionLauncher.h"
#include "Actions/CActionLoadActions.h"
#include "Actions/CActionManager.h"
#include "Actions/CActionSequence.h"
#include "Actions/CActionWait.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "LevelFixture.h"
#include "game/Actions/ActionInfoMaker.h"

namespace qoz::test {
namespace {

using namespace game;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .actions { } .stats { .life [ 100 ] .bar [ 0 ] .wait_time [ 0.5 ] } }"
    "  .other { .type dummy .actions { } .stats { .life [ 100 ] } }"
    "} }";

// Times: 0.1 s is 3 ticks, 0.2 s 6.
const char* const kActions =
    "{ .actions {"
    "  .a { .type wait .time 0.1 .notify_launch true .notify_finish true }"
    "  .b { .type wait .time 0.2 .notify_launch true .notify_finish true }"
    "  .quick { .type wait .time 0 .notify_launch true .notify_finish true }"
    "  .cleanup { .type wait .time 0 .cancellable false .autoblocks Keep_All_Instances .notify_launch true"
    "             .notify_finish true }"
    "  .forever { .type wait .time -1 .notify_launch true }"
    "  .seq { .type sequence .notify_finish true"
    "         .sequence [ a [ b { .action quick .wait_to_finish false } ] cleanup ] }"
    "  .guarded { .type sequence .sequence [ forever [ b cleanup ] { .action cleanup } quick ] }"
    "  .strict { .type sequence .sequence [ [ forever b ] quick ] }"
    "  .lenient { .type sequence .sequence [ [ { .action forever .cancels_sequence false } b ] quick ] }"
    "  .empty { .type sequence .sequence [ ] }"
    "  .early { .type sequence .sequence [ later ] }"
    "  .later { .type wait .time 0 }"
    "  .bar_up { .type wait .time 1 .percentage_stat bar }"
    "  .bar_down { .type wait .time 1 .percentage_stat bar .percent_mode decreasing }"
    "  .restartable { .type wait .time 1 .reset_on_event trigger_raised }"
    "  .stat_timed { .type wait .time_stat wait_time }"
    "  .gate { .type wait .time 0.1 }"
    "  .keep { .type action_launcher .blocker_actions [ gate ] .action_to_launch [ a quick ] }"
    "  .until_done { .type action_launcher .action_to_launch [ a b forever ] .finish_condition actions_completed"
    "                .finish_condition_actions [ a b ] .cancel_all_on_finish true }"
    "  .all_done { .type action_launcher .action_to_launch [ a b ] .finish_condition actions_completed }"
    "  .fire_once { .type action_launcher .action_to_launch a .finish_condition actions_launched }"
    "  .never_all { .type action_launcher .action_to_launch [ a no_such_action ] .finish_condition actions_launched }"
    "  .twice { .type action_launcher .action_to_launch [ a a ] .finish_condition actions_launched }"
    "  .echo { .type wait .time -1 .activated_by [ trigger_raised ] }"
    "  .shout { .type launch_action_event .action_event trigger_raised }"
    "  .shout_gun { .type launch_action_event .action_event trigger_raised .target_weapon rifle }"
    "  .shout_at { .type launch_action_event .action_event trigger_raised .target_entity yes .activated_by [ aim ] }"
    "  .relay { .type sequence .forward_waking_event true .sequence [ shout_at ] .activated_by [ look_at_begin ] }"
    "  .feed_newer { .type launch_action_event .action_event player_dizzy .activated_by [ player_dizzy ]"
    "                .autoblocks Keep_Newer_Instance }"
    "  .feed_all { .type launch_action_event .action_event match_end .activated_by [ match_end ]"
    "              .autoblocks Keep_All_Instances }"
    "  .feed_older { .type launch_action_event .action_event suicide .activated_by [ suicide ] }"
    "  .many { .type wait .time 0 .activated_by [ sleep_wake_up ] .autoblocks Keep_All_Instances }"
    "  .load { .type load_actions .actions [ \"extra.act\" ] }"
    "  .load_self { .type load_actions .actions [ \"flow.act\" ] }"
    "  .load_other { .type load_actions .actions [ \"extra.act\" ] .target_entity event_entity .activated_by [ aim ] }"
    "  .doomed { .type wait .time -1 .notify_cancel true }"
    "  .bar_cleanup { .type wait .time 1 .percentage_stat bar .cancellable false }"
    "  .guard_bar { .type sequence .sequence [ forever bar_cleanup ] }"
    "  .side_mod { .type movement_mod .mod_type strafe .angle_stat bar .speedmod_stat bar }"
    "  .pass_on { .type sequence .forward_waking_event true .sequence [ side_mod ] }"
    "  .bar_reset { .type wait .time 1 .percentage_stat bar .reset_on_event trigger_raised }"
    "  .bar_driven { .type auto_move .duration 5 .initial_speed_stat bar .acceleration_stat bar }"
    "  .bar_box { .type trigger .activator player }"
    "  .chase { .type auto_move .order follow_entity .initial_speed 3 .acceleration 0 .duration 10 }"
    "} }";

const char* const kExtra = "{ .actions { .bonus { .type wait .time -1 } } }";

// Ends an entity from inside a handler of one of its messages, as a listener of the level may.
template <class T>
struct Ender : CWeakRefTarget {
  CChannel* level = nullptr;
  s32 victim = -1;
  int skip = 0;  // messages let through first
  int ended = 0;
  void On(const T*) {
    if (skip-- <= 0 && ended++ == 0) level->SendMessage(TMsgDestroyEntity{victim, -1});
  }
};

class FlowTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("flow.act", kActions);
    WriteFile("extra.act", kExtra);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    hero = CreateWithActions("hero", 0x10000000u, "flow.act", GVec3<float>(1, 2, 0));
    ASSERT_NE(hero, nullptr);
    recorder.Listen<TMsgActionNotification>(&hero->mChannel, "note");
    recorder.Listen<TMsgActionEvent>(&hero->mChannel, "event");
  }
  CActionManager* Manager(CEntity* e = nullptr) { return (e ? e : hero)->GetComponent<CActionManager>(); }
  s32 Launch(const char* name, const TMsgActionEvent* cause = nullptr) { return Manager()->LaunchByName(name, cause); }
  bool Running(const char* name, CEntity* e = nullptr) { return Manager(e)->IsRunningByName(CActionManager::TName(name)); }
  template <class T>
  T* Find(const char* name) {
    return static_cast<T*>(Manager()->FindByName(CActionManager::TName(name)));
  }
  void Tick() { EntitiesChannel()->SendMessage(TMsgUpdateActions{++mTick, 0}); }
  void Ticks(u32 n) {
    for (u32 i = 0; i < n; ++i) Tick();
  }
  // "L name@tick" for each launch, "F name@tick" for each finish, from the notifications.
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const TMsgActionNotification& n : recorder.Got<TMsgActionNotification>()) {
      if (n.mKind == TMsgActionNotification::CANCELLED) continue;
      out.push_back(std::string(n.mKind == TMsgActionNotification::LAUNCHED ? "L " : "F ") + n.mInfo->GetName());
    }
    return out;
  }
  static void SetStatOn(CEntity* e, const char* stat, float v) {
    e->mChannel.SendMessage(TMsgSetStat{GetStatId(stat), v, false});
  }
  // Ends the victim at its first message of type T (after the ones the ender lets through).
  template <class T>
  void Arm(Ender<T>& ender, CEntity* victim) {
    ender.level = LevelChannel();
    ender.victim = victim->mId;
    victim->mChannel.RegisterCallback<T>(&ender, &Ender<T>::On);
  }
  // Launches the action on a new entity that a listener of T ends while the action starts.
  template <class T>
  void EndedAtLaunch(const char* action, u32 id, const TMsgActionEvent* cause = nullptr) {
    SCOPED_TRACE(action);
    CEntity* e = CreateWithActions("hero", id, "flow.act");
    ASSERT_NE(e, nullptr);
    Ender<T> ender;
    Arm(ender, e);
    EXPECT_EQ(Manager(e)->LaunchByName(action, cause), -1);
    EXPECT_EQ(ender.ended, 1);
    EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(s32(id)), nullptr);
  }
  bool HasInfo(const char* name, CEntity* e = nullptr) { return Manager(e)->GetInfos()->FindByName(name) != nullptr; }
  std::vector<TMsgActionEvent> Events(s32 event) {
    std::vector<TMsgActionEvent> out;
    for (const TMsgActionEvent& e : recorder.Got<TMsgActionEvent>())
      if (e.mEvent == event) out.push_back(e);
    return out;
  }

  CEntity* hero = nullptr;
  Recorder recorder;
  u32 mTick = 0;
};

// Per tick, which of the sequence's launches and finishes happened.
TEST_F(FlowTest, SequenceStepsWaitForTheirActions) {
  ASSERT_NE(Launch("seq"), -1);
  std::vector<std::string> perTick;
  size_t seen = 0;
  for (int t = 1; t <= 12; ++t) {
    Tick();
    const std::vector<std::string> trace = Trace();
    std::string line;
    for (; seen < trace.size(); ++seen) line += (line.empty() ? "" : ", ") + trace[seen];
    perTick.push_back(line);
  }
  // Each step starts the tick after the awaited actions of the one before ended; "quick" is not waited for.
  const std::vector<std::string> expected = {
      "L a", "", "F a", "L b, L quick, F quick", "", "", "", "", "F b", "L cleanup, F cleanup", "F seq", "",
  };
  EXPECT_EQ(perTick, expected);
}

TEST_F(FlowTest, SequenceEdgeCases) {
  // No steps: finishes at the first update. A name written after the sequence is dropped, leaving an empty step.
  const s32 empty = Launch("empty");
  auto* early = static_cast<const CActionInfoSequence*>(Manager()->GetInfos()->FindByName("early"));
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->GetStepCount(), 1u);
  EXPECT_TRUE(early->GetSpecs().empty());
  const s32 earlyId = Launch("early");
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(empty));
  EXPECT_TRUE(Manager()->IsRunning(earlyId));
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(earlyId));

  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type sequence }"), nullptr);
  EXPECT_EQ(make.Create("{ .type sequence .sequence a }"), nullptr);
}

TEST_F(FlowTest, ARefusedLaunchAbortsUnlessTold) {
  ASSERT_NE(Launch("forever"), -1);  // "forever" keeps the older instance: a second launch is refused
  const s32 strict = Launch("strict");
  const s32 lenient = Launch("lenient");
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(strict));
  EXPECT_TRUE(Manager()->IsRunning(lenient));
  EXPECT_TRUE(Running("b"));
  Ticks(6);
  EXPECT_TRUE(Manager()->IsRunning(lenient));  // the refused launch was listed as -1, never running
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(lenient));
}

TEST_F(FlowTest, CancellingASequenceStillRunsItsCleanUp) {
  const s32 guarded = Launch("guarded");
  Tick();
  ASSERT_TRUE(Running("forever"));
  recorder.Clear();
  Manager()->CancelById(guarded);
  EXPECT_FALSE(Running("forever"));
  // Both later non-cancellable specs start at once; the cancellable ones ("b", "quick") do not.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"L cleanup", "L cleanup"}));
  EXPECT_FALSE(Running("b"));
}

TEST_F(FlowTest, WaitTimesAndItsBar) {
  struct Case {
    const char* name;
    bool decreasing;
  } cases[] = {{"bar_up", false}, {"bar_down", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStatOn(hero, "bar", 5.0f);
    const s32 id = Launch(c.name);
    EXPECT_FLOAT_EQ(hero->GetStat(GetStatId("bar"), -1.0f), c.decreasing ? 0.0f : 0.0f);
    for (int i = 1; i <= 30; ++i) {
      ASSERT_TRUE(Manager()->IsRunning(id)) << i;
      Tick();
      const float x = i == 30 ? 1.0f : float(i) / 30.0f;
      EXPECT_NEAR(hero->GetStat(GetStatId("bar"), -1.0f), c.decreasing ? 1.0f - x : x, 1e-6f) << i;
    }
    EXPECT_FALSE(Manager()->IsRunning(id));
  }
  // 0 ends at the first update, -1 never, a stat's 0.5 s after 15.
  const s32 quick = Launch("quick");
  const s32 forever = Launch("forever");
  const s32 timed = Launch("stat_timed");
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(quick));
  Ticks(13);
  EXPECT_TRUE(Manager()->IsRunning(timed));
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(timed));
  Ticks(300);
  EXPECT_TRUE(Manager()->IsRunning(forever));
}

TEST_F(FlowTest, AResetEventStartsTheWaitAgain) {
  const s32 id = Launch("restartable");
  Ticks(29);
  hero->mChannel.SendMessage(TMsgActionEvent{55, CPositionDesc(), false, -1});
  Ticks(29);
  EXPECT_TRUE(Manager()->IsRunning(id));
  EXPECT_EQ(Find<CActionWait>("restartable")->GetRemainingTicks(), 1);
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(id));

  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type wait .time 1 .percent_mode sideways }"), nullptr);
  EXPECT_EQ(make.Create("{ .type wait .time 1 .reset_on_event no_such_event }"), nullptr);
  EXPECT_NE(make.Create("{ .type wait .time [ 1 0.5 ] .time_stat [ wait_time bar ] .percent_mode decreasing }"), nullptr);
}

TEST_F(FlowTest, LaunchersHonourBlockersAndRelaunch) {
  ASSERT_NE(Launch("gate"), -1);
  const s32 keep = Launch("keep");
  Ticks(2);
  EXPECT_FALSE(Running("a"));  // blocked while "gate" runs
  Tick();                       // "gate" ends in this update, before the launcher looks
  EXPECT_TRUE(Running("a"));
  const s32 first = Find<CActionLauncher>("keep")->GetLaunched().find(CActionManager::TName("a"))->second;
  Ticks(2);  // "a" ends; the launcher starts it again at its next update
  EXPECT_FALSE(Running("a"));
  Tick();
  const s32 second = Find<CActionLauncher>("keep")->GetLaunched().find(CActionManager::TName("a"))->second;
  EXPECT_TRUE(Running("a"));
  EXPECT_NE(first, second);
  EXPECT_TRUE(Manager()->IsRunning(keep));
  Manager()->CancelById(keep);
  EXPECT_FALSE(Running("a"));
}

TEST_F(FlowTest, LauncherFinishConditions) {
  const s32 until = Launch("until_done");
  Tick();
  EXPECT_TRUE(Running("a") && Running("b") && Running("forever"));
  Ticks(5);  // "b" ends in the sixth update, after the launcher looked
  EXPECT_TRUE(Manager()->IsRunning(until));
  EXPECT_TRUE(Running("forever"));
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(until));
  EXPECT_FALSE(Running("forever"));  // cancelled with the launcher's finish

  const s32 once = Launch("fire_once");
  const s32 never = Launch("never_all");
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(once));
  Ticks(10);
  EXPECT_TRUE(Manager()->IsRunning(never));  // a name that cannot be launched never enters the map
  EXPECT_EQ(Find<CActionLauncher>("never_all")->GetState(), CActionLauncher::STATE_READY_TO_LAUNCH);
  Manager()->CancelById(never);
  EXPECT_FALSE(Running("a"));

  const s32 all = Launch("all_done");
  Ticks(6);
  EXPECT_TRUE(Manager()->IsRunning(all));
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(all));
  // One name, however often listed, is launched once and counts once.
  const s32 twice = Launch("twice");
  Tick();
  EXPECT_TRUE(Running("a"));
  EXPECT_FALSE(Manager()->IsRunning(twice));

  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type action_launcher .blocker_actions [ gate 3 ] .action_to_launch a }"), nullptr);
  EXPECT_NE(make.Create("{ .type action_launcher .blocker_actions [ gate ] .action_to_launch a }"), nullptr);
}

TEST_F(FlowTest, ActionEventsToItselfItsWeaponOrAnotherEntity) {
  const s32 shout = Launch("shout");
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(shout));
  EXPECT_TRUE(Running("echo"));
  ASSERT_EQ(Events(55).size(), 1u);
  EXPECT_EQ(Events(55)[0].mValue, -1);

  // No inventory holds a "rifle": nothing is sent, the action finishes.
  recorder.Clear();
  const s32 gun = Launch("shout_gun");
  Tick();
  EXPECT_FALSE(Manager()->IsRunning(gun));
  EXPECT_TRUE(Events(55).empty());

  CEntity* other = CreateWithActions("other", 0x20000000u, "flow.act");
  ASSERT_NE(other, nullptr);
  Recorder heard;
  heard.Listen<TMsgActionEvent>(&other->mChannel, "event");
  hero->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(), false, other->mId});
  Tick();
  ASSERT_EQ(heard.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(heard.Got<TMsgActionEvent>()[0].mEvent, 55);
  EXPECT_EQ(heard.Got<TMsgActionEvent>()[0].mValue, hero->mId);
  EXPECT_EQ(heard.Got<TMsgActionEvent>()[0].mPlacement.mPosition, GVec3<float>(1, 2, 0));  // where the sender is
  EXPECT_TRUE(Running("echo", other));

  // A sequence forwarding its launching event: the action it launches aims at the event's entity.
  heard.Clear();
  hero->mChannel.SendMessage(TMsgActionEvent{2, CPositionDesc(), false, other->mId});
  Ticks(2);
  ASSERT_EQ(heard.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(heard.Got<TMsgActionEvent>()[0].mValue, hero->mId);

  // An entity that no longer exists never answers: the action waits in "eLaunching".
  hero->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(), false, 0x30000005});
  Ticks(3);
  auto* waiting = Find<CActionLaunchActionEvent>("shout_at");
  ASSERT_NE(waiting, nullptr);
  EXPECT_FALSE(waiting->IsFinished());
  EXPECT_EQ(waiting->GetState(), CActionLaunchActionEvent::STATE_LAUNCHING);

  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type launch_action_event }"), nullptr);
  EXPECT_EQ(make.Create("{ .type launch_action_event .action_event no_such_event }"), nullptr);
}

// An event that launches the action that sends it again: launches run at once and the new action
// is updated in the same pass, so without an allowance the tick would never end.
TEST_F(FlowTest, ASelfFeedingChainStopsAtTheAllowance) {
  for (const char* name : {"feed_newer", "feed_all"}) {
    SCOPED_TRACE(name);
    recorder.Clear();
    ASSERT_NE(Launch(name), -1);
    Tick();
    const s32 event = std::string(name) == "feed_newer" ? 54 : 57;
    // The launch above belonged to the previous tick; this tick's allowance is spent on the chain.
    // Each launch sends one more event; the one the allowance refuses ends the chain.
    EXPECT_EQ(Events(event).size(), CActionManager::kMaxLaunchesPerTick + 1);
    Tick();
    EXPECT_FALSE(Running(name));
  }
  // "Keep_Older_Instance": the event's launch is refused while the sender still runs.
  recorder.Clear();
  ASSERT_NE(Launch("feed_older"), -1);
  Ticks(2);
  EXPECT_EQ(Events(58).size(), 1u);

  // The next tick has its allowance again, and a tick of many legitimate launches gets them all.
  u32 launched = 0;
  for (u32 i = 0; i < 200; ++i)
    if (Manager()->LaunchByName("many", nullptr) != -1) ++launched;
  EXPECT_EQ(launched, 200u);
  Tick();
  EXPECT_NE(Launch("a"), -1);
}

TEST_F(FlowTest, LoadedDescriptionsStayUntilCancelled) {
  const s32 load = Launch("load");
  EXPECT_FALSE(HasInfo("bonus"));
  Tick();
  ASSERT_TRUE(HasInfo("bonus"));
  ASSERT_NE(Launch("bonus"), -1);
  Manager()->CancelById(load);
  EXPECT_FALSE(HasInfo("bonus"));
  EXPECT_FALSE(Running("bonus"));

  // Cancelled before it sent anything, or after sending a file the entity had already, it takes
  // nothing back: the entity's own descriptions of the same file stay, and run on.
  const s32 self = Launch("load_self");
  Manager()->CancelById(self);
  EXPECT_TRUE(HasInfo("a"));
  const u32 held = Manager()->GetInfos()->GetCount();
  const s32 again = Launch("load_self");
  Tick();
  EXPECT_TRUE(Find<CActionLoadActions>("load_self")->HasSentSet());
  EXPECT_EQ(Manager()->GetInfos()->GetCount(), held);
  ASSERT_NE(Launch("forever"), -1);
  Manager()->CancelById(again);
  EXPECT_TRUE(HasInfo("a"));
  EXPECT_TRUE(Running("forever"));

  // For the launching event's entity; one that does not exist leaves it waiting.
  CEntity* other = CreateWithActions("other", 0x20000000u, "flow.act");
  ASSERT_NE(other, nullptr);
  hero->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(), false, other->mId});
  Tick();
  EXPECT_TRUE(HasInfo("bonus", other));
  EXPECT_FALSE(HasInfo("bonus"));

  ActionInfoMaker make;
  EXPECT_EQ(make.Create("{ .type load_actions .actions [ \"extra.act\" ] .when_to_set on_exit }"), nullptr);
  EXPECT_NE(make.Create("{ .type load_actions .actions [ \"extra.act\" ] .when_to_set on_enter }"), nullptr);
}

TEST_F(FlowTest, LoadForAnEntityThatIsGoneWaits) {
  hero->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(), false, 0x30000005});
  Ticks(3);
  auto* load = Find<CActionLoadActions>("load_other");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->GetState(), CActionLoadActions::STATE_LAUNCHING);
  EXPECT_EQ(load->GetTargetChannel(), nullptr);
  EXPECT_FALSE(load->HasSentSet());
}

// Actions whose own messages end their entity stop there: nothing of them is touched afterwards.
TEST_F(FlowTest, AnEntityEndedByWhatItsActionSaysIsLeftAlone) {
  Ender<TMsgActionEvent> byEvent;
  byEvent.level = LevelChannel();
  byEvent.victim = hero->mId;
  hero->mChannel.RegisterCallback<TMsgActionEvent>(&byEvent, &Ender<TMsgActionEvent>::On);
  ASSERT_NE(Launch("seq"), -1);
  ASSERT_NE(Launch("shout"), -1);
  Tick();
  EXPECT_EQ(byEvent.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x10000000), nullptr);

  CEntity* other = CreateWithActions("hero", 0x20000000u, "flow.act");
  ASSERT_NE(other, nullptr);
  Ender<TMsgSetStat> byStat;
  byStat.level = LevelChannel();
  byStat.victim = other->mId;
  byStat.skip = 1;
  other->mChannel.RegisterCallback<TMsgSetStat>(&byStat, &Ender<TMsgSetStat>::On);
  ASSERT_NE(Manager(other)->LaunchByName("bar_up", nullptr), -1);
  Ticks(2);
  EXPECT_EQ(byStat.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x20000000), nullptr);

  // Ended by what the new action says while it starts: the launch answers -1 and its manager,
  // gone with the entity, is never touched again.
  CEntity* third = CreateWithActions("hero", 0x30000000u, "flow.act");
  ASSERT_NE(third, nullptr);
  Ender<TMsgSetStat> atLaunch;
  atLaunch.level = LevelChannel();
  atLaunch.victim = third->mId;
  third->mChannel.RegisterCallback<TMsgSetStat>(&atLaunch, &Ender<TMsgSetStat>::On);
  EXPECT_EQ(Manager(third)->LaunchByName("bar_up", nullptr), -1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x30000000), nullptr);
  Tick();
}

// Ended by a listener of what the manager says about a launch or a cancel, or by what a cancelled
// sequence's clean-up says while it starts: the manager, gone with the entity, is never touched again.
TEST_F(FlowTest, AnEntityEndedWhileItsManagerLaunchesOrCancelsIsLeftAlone) {
  CEntity* launched = CreateWithActions("hero", 0x20000000u, "flow.act");
  ASSERT_NE(launched, nullptr);
  Ender<TMsgActionNotification> onLaunch;
  Arm(onLaunch, launched);
  EXPECT_EQ(Manager(launched)->LaunchByName("a", nullptr), -1);  // gone with its entity
  EXPECT_EQ(onLaunch.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x20000000), nullptr);

  CEntity* cancelled = CreateWithActions("hero", 0x30000000u, "flow.act");
  ASSERT_NE(cancelled, nullptr);
  const s32 doomed = Manager(cancelled)->LaunchByName("doomed", nullptr);
  ASSERT_NE(doomed, -1);
  Ender<TMsgActionNotification> onCancel;
  Arm(onCancel, cancelled);
  Manager(cancelled)->CancelById(doomed);
  EXPECT_EQ(onCancel.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x30000000), nullptr);

  CEntity* guarded = CreateWithActions("hero", 0x40000000u, "flow.act");
  ASSERT_NE(guarded, nullptr);
  const s32 sequence = Manager(guarded)->LaunchByName("guard_bar", nullptr);
  ASSERT_NE(sequence, -1);
  Tick();
  Ender<TMsgSetStat> onCleanUp;
  Arm(onCleanUp, guarded);
  Manager(guarded)->CancelById(sequence);
  EXPECT_EQ(onCleanUp.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x40000000), nullptr);

  // The forwarded event makes the modifier apply its bonus, whose listener ends the entity.
  CEntity* forwarded = CreateWithActions("hero", 0x50000000u, "flow.act");
  ASSERT_NE(forwarded, nullptr);
  TMsgActionEvent sideways;
  sideways.mEvent = 0;
  sideways.mPlacement.mPosition = GVec3<float>(0, 1, 0);
  ASSERT_NE(Manager(forwarded)->LaunchByName("pass_on", &sideways), -1);
  Ender<TMsgAddStatBonus> onBonus;
  Arm(onBonus, forwarded);
  Tick();
  EXPECT_EQ(onBonus.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x50000000), nullptr);
  Tick();
}

// What a new action says while it starts (its bar, its registration for stat changes) may end the
// entity: the action then touches neither the gone entity nor its channel.
TEST_F(FlowTest, ANewActionWhoseStartEndsTheEntityStopsThere) {
  EndedAtLaunch<TMsgSetStat>("bar_reset", 0x20000000u);
  EndedAtLaunch<TMsgRegisterToStatChanges>("bar_driven", 0x30000000u);
  EndedAtLaunch<TMsgRegisterToStatChanges>("bar_box", 0x40000000u);
  const TMsgActionEvent atHero{2, CPositionDesc(), false, hero->mId};
  EndedAtLaunch<TMsgEntityFound>("chase", 0x60000000u, &atHero);
  Tick();

  // The sender asked where it stands (for the event it sends another entity) and ended on the question.
  CEntity* asker = CreateWithActions("other", 0x50000000u, "flow.act");
  ASSERT_NE(asker, nullptr);
  Ender<TMsgGetEntityPosDesc> onQuestion;
  Arm(onQuestion, asker);
  asker->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(), false, hero->mId});
  Tick();
  EXPECT_EQ(onQuestion.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(0x50000000), nullptr);
  Tick();

  // The question ends the entity the event was for: nothing is sent to it.
  CEntity* sender = CreateWithActions("other", 0x70000000u, "flow.act");
  CEntity* receiver = CreateWithActions("other", 0x80000000u, "flow.act");
  ASSERT_TRUE(sender && receiver);
  Ender<TMsgGetEntityPosDesc> endReceiver;
  endReceiver.level = LevelChannel();
  endReceiver.victim = receiver->mId;
  LevelChannel()->RegisterCallback<TMsgGetEntityPosDesc>(&endReceiver, &Ender<TMsgGetEntityPosDesc>::On);
  sender->mChannel.SendMessage(TMsgActionEvent{10, CPositionDesc(), false, receiver->mId});
  Tick();
  EXPECT_EQ(endReceiver.ended, 1);
  EXPECT_EQ(mLevel->GetEntityMgr()->FindEntity(s32(0x80000000u)), nullptr);
  EXPECT_FALSE(Running("shout_at", sender));
  LevelChannel()->RemoveCallback<TMsgGetEntityPosDesc>(&endReceiver, &Ender<TMsgGetEntityPosDesc>::On);
  Tick();
}

}  // namespace
}  // namespace qoz::test
