// Actions that drive what the player sees and an entity's stats: animations played, modes switched
// and animation events raised (traced on the entity's channel, standing for the presentation and
// the animator), stats set, copied and applied as timed modifier blocks, screen fades, the physics
// switch, and effects launched, steered and cancelled (against a stand-in effect manager).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Actions/CActionAnimation.h"
#include "Actions/CActionManager.h"
#include "Actions/CActionPresentation.h"
#include "Actions/CActionStats.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/AnimationEvents.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/CFXManager.h"
#include "LevelFixture.h"
#include "anm/AnmModule.h"
#include "engine/anm/AnmTestUtil.h"
#include "game/Actions/ActionInfoMaker.h"

namespace qoz::test {
namespace {

using namespace game;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .actions { } .stats { .life [ 100 ] .life_max [ 150 ] .speed [ 4 ] .dizzy_time [ 0.5 ]"
    "          .fade_time [ 2 ] .boost_time [ 3 ] } }"
    "  .other { .type dummy .tags [ robot ] .actions { } .stats { .life [ 10 ] .speed [ 1 ] } }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .play { .type set_animation .layer torso .file \"clip.anm\" .speed 2 .wait_finish true .loop true }"
    "  .play_once { .type set_animation .layer legs .file \"clip.anm\" .interpolate false .animate_properties false }"
    "  .play_none { .type set_animation .layer base .file none }"
    "  .play_frozen { .type set_animation .layer torso .file \"clip.anm\" .speed 0 .wait_finish true }"
    "  .play_missing { .type set_animation .layer torso .file \"missing.anm\" }"
    "  .mode_once { .type set_animation_mode .animation_mode crouch .when_to_set on_enter .time_to_wait 0"
    "               .always_on_top true }"
    "  .mode_timed { .type set_animation_mode .animation_mode crouch .when_to_set on_enter .time_to_wait 10 }"
    "  .mode_held { .type set_animation_mode .animation_mode crouch .when_to_set on_enter }"
    "  .mode_off { .type set_animation_mode .animation_mode crouch .enable false .when_to_set on_enter }"
    "  .mode_kept { .type set_animation_mode .animation_mode crouch .when_to_set on_enter .ignore_cancel true }"
    "  .mode_reset { .type set_animation_mode .animation_mode crouch .when_to_set on_enter .reset_on_cancel true"
    "                .always_on_top true }"
    "  .mode_each { .type set_animation_mode .animation_mode armed }"
    "  .mode_there { .type set_animation_mode .animation_mode armed .target_entity event_entity .activated_by [ aim ] }"
    "  .reload { .type launch_anim_event .onstart [ reload 20 ] .oncancel idle }"
    "  .dizzy { .type launch_anim_event .onstart { .event dizzy .duration_stat dizzy_time .movement_speed 1.5 } }"
    "  .cheer { .type launch_anim_event .onstart celebration .wait_animation_finish true .oncancel [ idle 3 0.5 ] }"
    "  .cheer_there { .type launch_anim_event .onstart celebration .target_entity event_entity"
    "                 .wait_animation_finish true .oncancel idle .activated_by [ aim ] }"
    "  .fixed { .type set_stats .source_value 100 .stats [ life life_max ] }"
    "  .boost { .type set_stats .source_template boost .duration_source time .time 5 }"
    "  .boost_ever { .type set_stats .source_template boost .duration_source time .time -1 }"
    "  .boost_stat { .type set_stats .source_template boost .duration_source source_entity_stat"
    "                .duration_stat boost_time }"
    "  .boost_ms { .type set_stats .source_template boost .duration_source source_template"
    "              .duration_stat boost_ms }"
    "  .boost_none { .type set_stats .source_template nothing_like_it .duration_source source_template"
    "                .duration_stat boost_ms }"
    "  .block { .type set_stats .source_stats { .speed [ 0 3 ] } .duration_source time .time 1 }"
    "  .copy_to { .type set_stats .source_entity action_owner .target_entity event_entity"
    "             .stats [ life speed fade_time ] .activated_by [ aim ] }"
    "  .copy_from { .type set_stats .source_entity other .stats [ life speed ] }"
    "  .copy_lost { .type set_stats .source_entity nobody .stats [ life ] }"
    "  .boost_other { .type set_stats .source_template boost .target_entity other .duration_source time .time 2 }"
    "  .fixed_held { .type set_stats .source_value 7 .stats [ speed ] .duration_source time .time -1 }"
    "  .compare { .type compare_stats .first_stat life .second_stat speed .compare_type greater }"
    "  .fade { .type fade_screen .fade_type scene_to_color .time 1.5 .auto_disable false .color [ 1 0 0 0.5 ] }"
    "  .fade_stat { .type fade_screen .fade_type color_to_scene .time 9 .time_stat fade_time }"
    "  .fade_tpl { .type fade_screen .fade_type color_to_scene .time 9 .time_stat fade_time .source_template boost }"
    "  .fade_lost { .type fade_screen .fade_type color_to_scene .time 9 .time_stat fade_time"
    "               .source_template nothing_like_it }"
    "  .physics_off { .type enable_physics }"
    "  .physics_on { .type enable_physics .enabled true }"
    "  .sparks { .type launch_fx .name [ spark dud smoke ] .finish_on_launch false }"
    "  .flash { .type launch_fx .name [ spark smoke ] .update_reset_timer true }"
    "  .own_fx { .type launch_fx .name get_from_entity }"
    "  .beam { .type launch_fx .name beam .finish_on_launch false .update_target_pos true }"
    "  .at_event { .type launch_fx .name puff .use_event_pos_desc true .tags [ robot ] .direction [ 0 0 1 ]"
    "              .activated_by [ aim ] }"
    "  .follow { .type launch_fx .name trail .finish_on_launch false .update_target entity_from_event"
    "            .activated_by [ aim ] }"
    "} }";

class PresentationActionsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    anm::GetModule();
    ASSERT_EQ(qot::LoadModules("anm"), 0);
    // Thirty frames at thirty a second: one second.
    std::vector<float> positions(30 * 3, 0.0f), rotations;
    for (int f = 0; f < 30; ++f) rotations.insert(rotations.end(), {0, 0, 0, 1});
    WriteFile("clip.anm",
              anmtest::Anim(".duration 30 .framerate 30 .Version 7 .Character 1",
                            anmtest::Header({anmtest::Node("Character", -1, 1, ".Positions 0 .Rotations 0")}),
                            ".Positions " + anmtest::Group("RawFloatSample", anmtest::Floats(positions), {0}) +
                                " .Rotations " + anmtest::Group("RawFloatSample", anmtest::Floats(rotations), {0})));
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    ASSERT_TRUE(LoadTemplates("templates.txt",
                              "{ .templates { .boost { .speed [ 0 2 ] .fade_time [ 0.25 ] .boost_ms [ 2000 ] } } }"));
    WriteFile("show.act", kActions);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    hero = CreateWithActions("hero", 0x10000000u, "show.act");
    other = CreateWithActions("other", 0x20000000u, "show.act");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(other, nullptr);
    for (CEntity* e : {hero, other}) {
      Recorder& r = e == hero ? heroSeen : otherSeen;
      r.Listen<TMsgSetAnimation>(&e->mChannel, "play");
      r.Listen<TMsgSetAnimMode>(&e->mChannel, "mode");
      r.Listen<TMsgNotifyAnimEvent>(&e->mChannel, "event");
      r.Listen<TMsgSetPhysicsEnabled>(&e->mChannel, "physics");
    }
    levelSeen.Listen<TMsgFadeScreen>(LevelChannel(), "fade");
  }

  CActionManager* Manager(CEntity* e = nullptr) { return (e ? e : hero)->GetComponent<CActionManager>(); }
  s32 Launch(const char* name, const TMsgActionEvent* cause = nullptr) { return Manager()->LaunchByName(name, cause); }
  bool Running(const char* name) { return Manager()->IsRunningByName(CActionManager::TName(name)); }
  template <class T>
  T* Find(const char* name) {
    return static_cast<T*>(Manager()->FindByName(CActionManager::TName(name)));
  }
  void Tick() { EntitiesChannel()->SendMessage(TMsgUpdateActions{++mTick, 0}); }
  void Ticks(u32 n) {
    for (u32 i = 0; i < n; ++i) Tick();
  }
  // Updates until the action is gone; the number of updates it took, or -1 past the limit.
  int UpdatesUntilGone(const char* name, int limit) {
    for (int n = 1; n <= limit; ++n) {
      Tick();
      if (!Running(name)) return n;
    }
    return -1;
  }
  static void SetStatOn(CEntity* e, const char* stat, float v) {
    e->mChannel.SendMessage(TMsgSetStat{GetStatId(stat), v, false});
  }
  float Stat(CEntity* e, const char* name) { return e->GetStat(GetStatId(name), -1.0f); }
  TMsgActionEvent CauseNaming(CEntity* e) {
    TMsgActionEvent cause;
    cause.mEvent = ACTION_EVENT_AIM;
    cause.mValue = e->mId;
    return cause;
  }
  std::vector<std::string> Modes(Recorder& r) {
    std::vector<std::string> out;
    for (const TMsgSetAnimMode& m : r.Got<TMsgSetAnimMode>())
      out.push_back(std::string(m.mMode) + (m.mEnter ? " on" : " off") + (m.mFlag ? " top" : ""));
    return out;
  }

  CEntity* hero = nullptr;
  CEntity* other = nullptr;
  Recorder heroSeen, otherSeen, levelSeen;
  u32 mTick = 0;
};

// ---- animations ----

TEST_F(PresentationActionsTest, SetAnimationPlaysAndWaitsForTheClipAtItsSpeed) {
  ASSERT_NE(Launch("play"), -1);
  auto* play = Find<CActionSetAnimation>("play");
  ASSERT_NE(play, nullptr);
  ASSERT_EQ(play->GetAnimation().GetLength(), 1000);
  // 1000 ms at speed 2 are 500 ms: 15 ticks.
  EXPECT_EQ(play->GetTicksLeft(), 15);
  Tick();
  ASSERT_EQ(heroSeen.Got<TMsgSetAnimation>().size(), 1u);
  const TMsgSetAnimation sent = heroSeen.Got<TMsgSetAnimation>()[0];
  EXPECT_EQ(sent.mEvent, -1);
  EXPECT_EQ(sent.mAnimation, &play->GetAnimation());
  EXPECT_EQ(sent.mLayer, ANIM_LAYER_TORSO);
  EXPECT_FLOAT_EQ(sent.mSpeed, 2.0f);
  EXPECT_TRUE(sent.mLoop);
  EXPECT_TRUE(sent.mFractional);
  EXPECT_EQ(sent.mFrames, -1);
  EXPECT_TRUE(sent.mDirect);
  // The 15th update after the animation was set ends it.
  EXPECT_EQ(UpdatesUntilGone("play", 40), 15);
  EXPECT_EQ(heroSeen.Got<TMsgSetAnimation>().size(), 1u);
}

TEST_F(PresentationActionsTest, SetAnimationWithoutWaitingAndWithoutFile) {
  ASSERT_NE(Launch("play_once"), -1);
  Tick();
  ASSERT_EQ(heroSeen.Got<TMsgSetAnimation>().size(), 1u);
  EXPECT_EQ(heroSeen.Got<TMsgSetAnimation>()[0].mLayer, ANIM_LAYER_LEGS);
  EXPECT_FALSE(heroSeen.Got<TMsgSetAnimation>()[0].mFractional);
  EXPECT_FALSE(heroSeen.Got<TMsgSetAnimation>()[0].mDirect);
  EXPECT_EQ(UpdatesUntilGone("play_once", 5), 1);

  // "none" plays an empty handle: whoever hears it stops what the layer plays.
  heroSeen.Clear();
  ASSERT_NE(Launch("play_none"), -1);
  Tick();
  ASSERT_EQ(heroSeen.Got<TMsgSetAnimation>().size(), 1u);
  ASSERT_NE(heroSeen.Got<TMsgSetAnimation>()[0].mAnimation, nullptr);
  EXPECT_FALSE(heroSeen.Got<TMsgSetAnimation>()[0].mAnimation->GetResource().IsValid());
  EXPECT_EQ(heroSeen.Got<TMsgSetAnimation>()[0].mLayer, 0);

  // A file that does not load is no action.
  EXPECT_EQ(Launch("play_missing"), -1);
}

// Speed 0 holds the clip on its first frame: waiting for it to play through divided by zero. It now
// waits until cancelled.
TEST_F(PresentationActionsTest, SetAnimationAtSpeedZeroWaitsUntilCancelled) {
  const s32 id = Launch("play_frozen");
  ASSERT_NE(id, -1);
  EXPECT_EQ(Find<CActionSetAnimation>("play_frozen")->GetTicksLeft(), INT_MAX);
  Ticks(60);
  EXPECT_TRUE(Running("play_frozen"));
  Manager()->CancelById(id);
  Tick();
  EXPECT_FALSE(Running("play_frozen"));
}

TEST_F(PresentationActionsTest, AnimationModeOnEnterOnceTimedAndCancelled) {
  ASSERT_NE(Launch("mode_once"), -1);
  EXPECT_EQ(UpdatesUntilGone("mode_once", 5), 1);
  EXPECT_EQ(Modes(heroSeen), (std::vector<std::string>{"crouch on top"}));

  heroSeen.Clear();
  ASSERT_NE(Launch("mode_timed"), -1);
  Tick();
  EXPECT_EQ(Modes(heroSeen).size(), 1u);
  // Ten updates of waiting after the one that switched it, with nothing more said.
  EXPECT_EQ(UpdatesUntilGone("mode_timed", 20), 10);
  EXPECT_EQ(Modes(heroSeen).size(), 1u);

  // Table: what a cancel after the first update says.
  struct Case {
    const char* action;
    std::vector<std::string> modes;
  };
  const Case cases[] = {
      {"mode_held", {"crouch on", "crouch off"}},
      {"mode_off", {"crouch off"}},  // switched off, nothing is said at the cancel
      {"mode_kept", {"crouch on"}},
      {"mode_reset", {"crouch on top", "crouch on top"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    heroSeen.Clear();
    const s32 id = Launch(c.action);
    ASSERT_NE(id, -1);
    Ticks(3);
    EXPECT_TRUE(Running(c.action));
    Manager()->CancelById(id);
    Tick();
    EXPECT_EQ(Modes(heroSeen), c.modes);
  }
}

TEST_F(PresentationActionsTest, AnimationModeOnUpdateReassertsEveryTick) {
  ASSERT_NE(Launch("mode_each"), -1);
  Ticks(3);
  EXPECT_EQ(Modes(heroSeen), (std::vector<std::string>{"armed off", "armed on", "armed off", "armed on", "armed off",
                                                       "armed on"}));
  EXPECT_TRUE(Running("mode_each"));
}

TEST_F(PresentationActionsTest, TargetedModeFollowsTheEventEntityAndForgetsItOnceGone) {
  const TMsgActionEvent cause = CauseNaming(other);
  const s32 id = Launch("mode_there", &cause);
  ASSERT_NE(id, -1);
  EXPECT_EQ(Find<CActionSetAnimationMode>("mode_there")->GetTargetChannel(), &other->mChannel);
  Tick();
  EXPECT_EQ(Modes(otherSeen), (std::vector<std::string>{"armed off", "armed on"}));
  EXPECT_TRUE(Modes(heroSeen).empty());
  LevelChannel()->SendMessage(TMsgDestroyEntity{other->mId, -1});
  other = nullptr;
  otherSeen.Clear();
  Tick();
  EXPECT_EQ(Find<CActionSetAnimationMode>("mode_there")->GetTargetChannel(), nullptr);
  Manager()->CancelById(id);
  Tick();
  EXPECT_TRUE(Modes(heroSeen).empty());

  // An id that names nothing leaves the owner as the target.
  TMsgActionEvent nowhere = cause;
  nowhere.mValue = 0x7000000;
  ASSERT_NE(Launch("mode_there", &nowhere), -1);
  Tick();
  EXPECT_EQ(Modes(heroSeen), (std::vector<std::string>{"armed off", "armed on"}));
}

TEST_F(PresentationActionsTest, AnimEventForms) {
  SetStatOn(hero, "dizzy_time", 0.51f);
  ASSERT_NE(Launch("reload"), -1);
  ASSERT_NE(Launch("dizzy"), -1);
  Tick();
  ASSERT_EQ(heroSeen.Got<TMsgNotifyAnimEvent>().size(), 2u);
  // "reload" is the eighth event of the table.
  const TMsgNotifyAnimEvent reload = heroSeen.Got<TMsgNotifyAnimEvent>()[0];
  EXPECT_EQ(reload.mEvent, 7);
  EXPECT_EQ(reload.mFrames, 20);
  EXPECT_FLOAT_EQ(reload.mSpeed, 0.0f);
  // The duration stat in seconds, as ticks truncated: 0.51 x 30 = 15.3.
  const TMsgNotifyAnimEvent dizzy = heroSeen.Got<TMsgNotifyAnimEvent>()[1];
  EXPECT_EQ(dizzy.mEvent, ANIM_EVENT_DIZZY);
  EXPECT_EQ(dizzy.mFrames, 15);
  EXPECT_FLOAT_EQ(dizzy.mSpeed, 1.5f);
  EXPECT_FALSE(Running("reload"));
  EXPECT_FALSE(Running("dizzy"));
}

TEST_F(PresentationActionsTest, AnimEventWaitsForItsAnimation) {
  const s32 id = Launch("cheer");
  ASSERT_NE(id, -1);
  Tick();
  ASSERT_EQ(heroSeen.Got<TMsgNotifyAnimEvent>().size(), 1u);
  EXPECT_EQ(heroSeen.Got<TMsgNotifyAnimEvent>()[0].mEvent, ANIM_EVENT_CELEBRATION);
  // No animation was played for it yet: it keeps waiting.
  Ticks(5);
  EXPECT_TRUE(Running("cheer"));
  TMsgSetAnimation played;
  played.mEvent = ANIM_EVENT_CELEBRATION;
  played.mFrames = 3;
  hero->mChannel.SendMessage(played);
  // 3, 2, 1, 0: the update that finds 0 ends it.
  EXPECT_EQ(UpdatesUntilGone("cheer", 10), 4);

  // Another event's animation replaces it: it ends at the next update.
  ASSERT_NE(Launch("cheer"), -1);
  Tick();
  played.mEvent = ANIM_EVENT_SHOOT;
  played.mFrames = 40;
  hero->mChannel.SendMessage(played);
  EXPECT_EQ(UpdatesUntilGone("cheer", 10), 1);

  // A cancel raises the cancel event.
  heroSeen.Clear();
  const s32 again = Launch("cheer");
  Tick();
  Manager()->CancelById(again);
  ASSERT_EQ(heroSeen.Got<TMsgNotifyAnimEvent>().size(), 2u);
  const TMsgNotifyAnimEvent idle = heroSeen.Got<TMsgNotifyAnimEvent>()[1];
  EXPECT_EQ(idle.mEvent, ANIM_EVENT_IDLE);
  EXPECT_EQ(idle.mFrames, 3);
  EXPECT_FLOAT_EQ(idle.mSpeed, 0.5f);
  (void)id;
}

TEST_F(PresentationActionsTest, TargetedAnimEventSaysNothingToAGoneEntity) {
  const TMsgActionEvent cause = CauseNaming(other);
  const s32 id = Launch("cheer_there", &cause);
  ASSERT_NE(id, -1);
  Tick();
  ASSERT_EQ(otherSeen.Got<TMsgNotifyAnimEvent>().size(), 1u);
  LevelChannel()->SendMessage(TMsgDestroyEntity{other->mId, -1});
  other = nullptr;
  Manager()->CancelById(id);
  Tick();
  EXPECT_TRUE(heroSeen.Got<TMsgNotifyAnimEvent>().empty());
  EXPECT_FALSE(Running("cheer_there"));
}

// ---- stats ----

TEST_F(PresentationActionsTest, SetStatsToAValueAndCompare) {
  SetStatOn(hero, "life", 30.0f);
  ASSERT_NE(Launch("fixed"), -1);
  EXPECT_EQ(UpdatesUntilGone("fixed", 5), 1);
  EXPECT_FLOAT_EQ(Stat(hero, "life"), 100.0f);
  EXPECT_FLOAT_EQ(Stat(hero, "life_max"), 100.0f);

  ASSERT_NE(Launch("compare"), -1);
  EXPECT_EQ(UpdatesUntilGone("compare", 5), 1);
}

TEST_F(PresentationActionsTest, TemplateModifiersLastTheirTime) {
  const float speed = Stat(hero, "speed");
  ASSERT_NE(Launch("boost"), -1);
  Tick();
  const float boosted = Stat(hero, "speed");
  EXPECT_NE(boosted, speed);
  // Five seconds: taken back 150 updates after they were added.
  EXPECT_EQ(Find<CActionSetStats>("boost")->GetTicksLeft(), 150);
  Ticks(149);
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), boosted);
  EXPECT_TRUE(Running("boost"));
  Tick();
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), speed);
  EXPECT_FALSE(Running("boost"));

  // Durations from the owner's stat (3 s) and from the template's (2000 ms).
  ASSERT_NE(Launch("boost_stat"), -1);
  Tick();
  EXPECT_EQ(Find<CActionSetStats>("boost_stat")->GetTicksLeft(), 90);
  ASSERT_NE(Launch("boost_ms"), -1);
  Tick();
  EXPECT_EQ(Find<CActionSetStats>("boost_ms")->GetTicksLeft(), 60);
  // An unknown template gives nothing, and no duration: it waits for a cancel.
  ASSERT_NE(Launch("boost_none"), -1);
  Ticks(3);
  EXPECT_TRUE(Running("boost_none"));
}

TEST_F(PresentationActionsTest, UnlimitedModifiersGoAtTheCancelAndValuesStay) {
  const float speed = Stat(hero, "speed");
  const s32 id = Launch("boost_ever");
  ASSERT_NE(id, -1);
  Ticks(300);
  EXPECT_NE(Stat(hero, "speed"), speed);
  EXPECT_TRUE(Running("boost_ever"));
  Manager()->CancelById(id);
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), speed);

  // A written block is a modifier too.
  ASSERT_NE(Launch("block"), -1);
  Tick();
  EXPECT_NE(Stat(hero, "speed"), speed);
  Ticks(30);
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), speed);

  // A fixed value stays after a cancel.
  const s32 held = Launch("fixed_held");
  Ticks(2);
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), 7.0f);
  Manager()->CancelById(held);
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), 7.0f);
}

TEST_F(PresentationActionsTest, CopiesBetweenEntities) {
  // To the event's entity: a stat the owner lacks leaves the target's as it was.
  SetStatOn(other, "fade_time", 8.0f);
  const TMsgActionEvent cause = CauseNaming(other);
  ASSERT_NE(Launch("copy_to", &cause), -1);
  Tick();
  EXPECT_FLOAT_EQ(Stat(other, "life"), 100.0f);
  EXPECT_FLOAT_EQ(Stat(other, "speed"), 4.0f);
  EXPECT_FLOAT_EQ(Stat(other, "fade_time"), 2.0f);

  // From a named entity.
  SetStatOn(other, "life", 12.0f);
  ASSERT_NE(Launch("copy_from"), -1);
  Tick();
  EXPECT_FLOAT_EQ(Stat(hero, "life"), 12.0f);
  EXPECT_FLOAT_EQ(Stat(hero, "speed"), 4.0f);

  // A source nobody answers for ends the action with nothing changed.
  ASSERT_NE(Launch("copy_lost"), -1);
  Tick();
  EXPECT_FALSE(Running("copy_lost"));
  EXPECT_FLOAT_EQ(Stat(hero, "life"), 12.0f);
}

// The target's channel was kept as a plain pointer while the modifiers lasted: a target destroyed
// meanwhile was written to at the end of the duration. It is held weakly now.
TEST_F(PresentationActionsTest, ModifiersOfAGoneTargetAreNotTakenBack) {
  const s32 id = Launch("boost_other");
  ASSERT_NE(id, -1);
  Tick();
  EXPECT_EQ(Find<CActionSetStats>("boost_other")->GetTargetChannel(), &other->mChannel);
  LevelChannel()->SendMessage(TMsgDestroyEntity{other->mId, -1});
  other = nullptr;
  Flush();
  EXPECT_EQ(Find<CActionSetStats>("boost_other")->GetTargetChannel(), nullptr);
  EXPECT_EQ(UpdatesUntilGone("boost_other", 100), 60);

  // The same for a cancel.
  other = CreateWithActions("other", 0x20000001u, "show.act");
  ASSERT_NE(other, nullptr);
  const s32 again = Launch("boost_other");
  Tick();
  LevelChannel()->SendMessage(TMsgDestroyEntity{other->mId, -1});
  other = nullptr;
  Manager()->CancelById(again);
  Tick();
  EXPECT_FALSE(Running("boost_other"));
}

// ---- fades, physics and effects ----

TEST_F(PresentationActionsTest, FadesAndPhysics) {
  for (const char* name : {"fade", "fade_stat", "fade_tpl", "fade_lost", "physics_off", "physics_on"})
    ASSERT_NE(Launch(name), -1) << name;
  Tick();
  const std::vector<TMsgFadeScreen>& fades = levelSeen.Got<TMsgFadeScreen>();
  ASSERT_EQ(fades.size(), 4u);
  EXPECT_EQ(fades[0].mFadeType, 1);
  EXPECT_FLOAT_EQ(fades[0].mTime, 1.5f);
  EXPECT_FALSE(fades[0].mAutoDisable);
  EXPECT_FLOAT_EQ(fades[0].mColor.r, 1.0f);
  EXPECT_FLOAT_EQ(fades[0].mColor.a, 0.5f);
  // The owner's stat, the template's, and 0 for a template nobody knows.
  EXPECT_FLOAT_EQ(fades[1].mTime, 2.0f);
  EXPECT_TRUE(fades[1].mAutoDisable);
  EXPECT_FLOAT_EQ(fades[2].mTime, 0.25f);
  EXPECT_FLOAT_EQ(fades[3].mTime, 0.0f);
  const std::vector<TMsgSetPhysicsEnabled>& physics = heroSeen.Got<TMsgSetPhysicsEnabled>();
  ASSERT_EQ(physics.size(), 2u);
  EXPECT_FALSE(physics[0].mEnabled);
  EXPECT_TRUE(physics[1].mEnabled);
  EXPECT_EQ(Manager()->GetActionCount(), 0u);
}

// Stands for the level's effect manager: numbers what it starts (a "dud" does not start) and keeps
// what it was told.
struct FakeEffects : CWeakRefTarget {
  struct Launched {
    std::string name;
    GVec3<float> position, direction;
    s32 owner;
  };
  void OnLaunch(const TMsgLaunchEffect* msg) {
    launched.push_back({msg->mName ? msg->mName : "", msg->mPosition, msg->mOffset, msg->mEntityId});
    const_cast<TMsgLaunchEffect*>(msg)->mInstance = launched.back().name == "dud" ? -1 : next++;
  }
  void OnUpdate(const TMsgUpdateEffect* msg) { updates.push_back(*msg); }
  void OnCancel(const TMsgCancelEffect* msg) { cancels.push_back(msg->mInstance); }
  void Attach(CChannel* level) {
    level->RegisterCallback<TMsgLaunchEffect>(this, &FakeEffects::OnLaunch);
    level->RegisterCallback<TMsgUpdateEffect>(this, &FakeEffects::OnUpdate);
    level->RegisterCallback<TMsgCancelEffect>(this, &FakeEffects::OnCancel);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Launched& l : launched) out.push_back(l.name);
    return out;
  }
  void Reset() {
    launched.clear();
    updates.clear();
    cancels.clear();
    next = 100;
  }
  std::vector<s32> UpdatedIds() const {
    std::vector<s32> out;
    for (const TMsgUpdateEffect& u : updates) out.push_back(u.mInstance);
    return out;
  }
  std::vector<Launched> launched;
  std::vector<TMsgUpdateEffect> updates;
  std::vector<s32> cancels;
  s32 next = 100;
};

TEST_F(PresentationActionsTest, EffectsLaunchInListOrderAndOnlyACancelStopsThem) {
  FakeEffects fx;
  fx.Attach(LevelChannel());
  const GVec3<float> at = hero->GetComponent<CMotor>()->GetPosition().mPosition;
  const s32 id = Launch("sparks");
  ASSERT_NE(id, -1);
  Tick();
  EXPECT_EQ(fx.Names(), (std::vector<std::string>{"spark", "dud", "smoke"}));
  for (const FakeEffects::Launched& l : fx.launched) {
    EXPECT_EQ(l.owner, hero->mId);
    EXPECT_FLOAT_EQ(l.position.x, at.x);
    EXPECT_FLOAT_EQ(l.position.z, at.z);
  }
  const auto* action = Find<CActionLaunchFX>("sparks");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetEffectId(0), 100);
  EXPECT_EQ(action->GetEffectId(1), -1);  // the effect that did not start keeps its slot empty
  EXPECT_EQ(action->GetEffectId(2), 101);
  // Nothing to steer: neither a target position nor a timer reset nor an entity to follow.
  Ticks(3);
  EXPECT_TRUE(fx.updates.empty());
  EXPECT_TRUE(Running("sparks"));
  Manager()->CancelById(id);
  Tick();
  EXPECT_EQ(fx.cancels, (std::vector<s32>{100, 101}));
  EXPECT_FALSE(Running("sparks"));

  // Finished at launch: the update step runs once, and the effects are left running.
  fx.Reset();
  ASSERT_NE(Launch("flash"), -1);
  Tick();
  EXPECT_FALSE(Running("flash"));
  EXPECT_EQ(fx.UpdatedIds(), (std::vector<s32>{100, 101}));
  for (const TMsgUpdateEffect& u : fx.updates) {
    EXPECT_EQ(u.mEntityId, -1);
    EXPECT_EQ(u.mRestart, 1);
  }
  Ticks(2);
  EXPECT_EQ(fx.updates.size(), 2u);
  EXPECT_TRUE(fx.cancels.empty());
}

TEST_F(PresentationActionsTest, EffectNamedAfterItsEntity) {
  FakeEffects fx;
  fx.Attach(LevelChannel());
  const char* const names[][2] = {
      {"barrel_03", "barrel"}, {"barrel", "barrel"}, {"ink_pot_2", "ink_pot"}, {"_lead", "_lead"}};
  for (const auto& n : names) {
    std::memset(hero->mName, 0, sizeof hero->mName);
    std::strncpy(hero->mName, n[0], sizeof hero->mName - 1);
    fx.launched.clear();
    ASSERT_NE(Launch("own_fx"), -1);
    Tick();
    EXPECT_EQ(fx.Names(), (std::vector<std::string>{n[1]})) << n[0];
  }
}

TEST_F(PresentationActionsTest, SteeredEffectsFollowTheOwnersShots) {
  FakeEffects fx;
  fx.Attach(LevelChannel());
  ASSERT_NE(Launch("beam"), -1);
  Tick();
  ASSERT_EQ(fx.updates.size(), 1u);
  // Before any shot: where the effect started.
  const GVec3<float> at = hero->GetComponent<CMotor>()->GetPosition().mPosition;
  EXPECT_FLOAT_EQ(fx.updates[0].mPosition.y, at.y);
  TMsgShootResult shot;
  shot.mFirerId = hero->mId;
  shot.mPoint = GVec3<float>(1.0f, 2.0f, 3.0f);
  shot.mOrigin = GVec3<float>(9.0f, 9.0f, 9.0f);
  LevelChannel()->SendMessage(shot);
  TMsgShootResult theirs = shot;
  theirs.mFirerId = other->mId;
  theirs.mPoint = GVec3<float>(-5.0f, -5.0f, -5.0f);
  LevelChannel()->SendMessage(theirs);
  TMsgShootResult broken = shot;
  broken.mPoint.y = std::nanf("");
  LevelChannel()->SendMessage(broken);
  Tick();
  ASSERT_EQ(fx.updates.size(), 2u);
  EXPECT_EQ(fx.updates[1].mInstance, 100);
  EXPECT_EQ(fx.updates[1].mEntityId, -1);
  EXPECT_EQ(fx.updates[1].mRestart, 0);
  EXPECT_FLOAT_EQ(fx.updates[1].mPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(fx.updates[1].mPosition.y, 2.0f);
  EXPECT_FLOAT_EQ(fx.updates[1].mPosition.z, 3.0f);
}

TEST_F(PresentationActionsTest, EffectsAtTheEventAndFollowingItsEntity) {
  FakeEffects fx;
  fx.Attach(LevelChannel());
  TMsgActionEvent cause = CauseNaming(other);
  cause.mPlacement.mPosition = GVec3<float>(4.0f, 5.0f, 6.0f);
  ASSERT_NE(Launch("at_event", &cause), -1);
  Tick();
  ASSERT_EQ(fx.launched.size(), 1u);
  EXPECT_EQ(fx.launched[0].name, "puff");
  EXPECT_FLOAT_EQ(fx.launched[0].position.x, 4.0f);
  EXPECT_FLOAT_EQ(fx.launched[0].position.z, 6.0f);
  EXPECT_FLOAT_EQ(fx.launched[0].direction.z, 1.0f);
  EXPECT_EQ(fx.launched[0].owner, hero->mId);
  // An event entity without the tags: the action is not created.
  const TMsgActionEvent untagged = CauseNaming(hero);
  EXPECT_EQ(Launch("at_event", &untagged), -1);

  fx.Reset();
  const s32 id = Launch("follow", &cause);
  ASSERT_NE(id, -1);
  Ticks(2);
  ASSERT_EQ(fx.updates.size(), 2u);
  for (const TMsgUpdateEffect& u : fx.updates) {
    EXPECT_EQ(u.mInstance, 100);
    EXPECT_EQ(u.mEntityId, other->mId);
  }
  Manager()->CancelById(id);
  Tick();
  EXPECT_EQ(fx.cancels, (std::vector<s32>{100}));
}

// The level's own effect manager answers the launches: the effects run until the action's cancel.
TEST_F(PresentationActionsTest, EffectsRunInTheLevelsEffectManager) {
  WriteFile("fx.txt", "{ .spark { .trace { .time 1000 } } .smoke { .trace { .time 1000 } } }");
  ASSERT_TRUE(NewLevel()->Init(
      qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ fx_manager ] .effects [ \"fx.txt\" ] }"), nullptr));
  const CFXManager* fx = mLevel->GetComponent<CFXManager>();
  ASSERT_NE(fx, nullptr);
  hero = CreateWithActions("hero", 0x10000000u, "show.act");
  ASSERT_NE(hero, nullptr);
  const s32 id = Launch("sparks");
  ASSERT_NE(id, -1);
  Tick();
  const auto* action = Find<CActionLaunchFX>("sparks");
  ASSERT_NE(action, nullptr);
  EXPECT_NE(action->GetEffectId(0), -1);
  EXPECT_NE(action->GetEffectId(2), -1);
  EXPECT_EQ(fx->GetData()->mEffects.GetTraces().size(), 2u);
  // The manager numbers an unknown name ("dud") too; its cancel is a no-op there.
  const s32 ids[3] = {action->GetEffectId(0), action->GetEffectId(1), action->GetEffectId(2)};
  Recorder cancels;
  cancels.Listen<TMsgCancelEffect>(LevelChannel(), "cancel");
  Manager()->CancelById(id);
  Tick();
  const std::vector<TMsgCancelEffect>& sent = cancels.Got<TMsgCancelEffect>();
  ASSERT_EQ(sent.size(), 3u);
  for (u32 slot = 0; slot < 3; ++slot) EXPECT_EQ(sent[slot].mInstance, ids[slot]);
}

// ---- descriptions ----

TEST(PresentationActionInfo, LoadsAndRefusals) {
  ActionInfoMaker maker;
  struct Case {
    const char* text;
    bool loads;
  };
  const Case cases[] = {
      {"{ .type set_animation .layer torso .file \"a.anm\" }", true},
      {"{ .type set_animation .layer wings .file \"a.anm\" }", false},
      {"{ .type set_animation .layer torso }", false},
      {"{ .type set_animation .layer torso .file \"\" }", false},
      {"{ .type launch_anim_event .onstart [ reload 20 0.5 ] .oncancel { .event idle } }", true},
      {"{ .type launch_anim_event .onstart [ reload ] }", false},
      {"{ .type launch_anim_event .onstart [ reload 1 2 3 ] }", false},
      {"{ .type launch_anim_event .onstart sneeze }", false},
      {"{ .type set_animation_mode .animation_mode crouch .when_to_set sometime }", true},
      {"{ .type set_stats .stats [ life ] }", false},
      {"{ .type set_stats .source_value 1 .stats life }", false},
      {"{ .type set_stats .source_value 1 .stats [ life not_a_stat_ever ] }", true},
      {"{ .type set_stats .source_template t .duration_source source_template }", false},
      {"{ .type set_stats .source_template t .duration_source source_entity_stat .duration_stat life }", true},
      {"{ .type set_stats .source_stats [ 1 2 ] }", false},
      {"{ .type compare_stats .first_stat life .second_stat speed .compare_type lesser_or_equal }", true},
      {"{ .type compare_stats .first_stat life .second_stat speed .compare_type bigger }", false},
      {"{ .type compare_stats .first_stat life .compare_type equal }", false},
      {"{ .type fade_screen .fade_type sideways }", false},
      {"{ .type fade_screen .fade_type color_to_scene .time_stat never_heard_of_it }", false},
      {"{ .type fade_screen .fade_type color_to_scene .color [ 1 0 0 ] }", false},
      {"{ .type launch_fx .name get_from_entity }", true},
      {"{ .type launch_fx .name \"\" }", false},
      {"{ .type launch_fx }", false},
      {"{ .type launch_fx .name [ a b c d e ] }", true},
      // Five slots: a sixth name overran them.
      {"{ .type launch_fx .name [ a b c d e f ] }", false},
      {"{ .type launch_fx .name a .direction [ 0 1 ] }", false},
  };
  for (const Case& c : cases) EXPECT_EQ(maker.Create(c.text) != nullptr, c.loads) << c.text;

  const auto* fx = static_cast<const CActionInfoLaunchFX*>(maker.Create("{ .type launch_fx .name [ a \"\" b ] }"));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->mNameCount, 2u);
  EXPECT_STREQ(fx->GetEffectName(1), "b");
  EXPECT_TRUE(fx->mFinishOnLaunch);
}

}  // namespace
}  // namespace qoz::test
