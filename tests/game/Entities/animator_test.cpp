#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "ComponentFixture.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatsMessages.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimationDetector.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/CAnimator.h"
#include "Entities/CInventory.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {
namespace {

using namespace game;
using datatest::TextRes;
using TName = CAnimationsTable::TName;

// Roots: idle and still stand, run covers 3 units in its second (0.1 a tick), shot is one second,
// blip is 20 ms (shorter than a tick) and moves its root a unit.
constexpr const char* kSets =
    "{ .fighter {"
    "    .default { .idle @\"idle.txt\" .run @\"run.txt\" .shoot @\"shot.txt\" .dead @\"shot.txt\""
    "               .aim [ @\"run.txt\" blend ] .blip @\"blip.txt\" .still [ ]"
    "               .effects { .run [ 0.0 dust ] .shoot [ 0.0 flash 1.0 bang ] .blip [ 0.5 spark ] .aim [ 100000000.0 far ] } }"
    "    .strafe_left { .run @\"still.txt\" } } }";

constexpr const char* kLinks =
    "{ .animations {"
    "    .idle { .loop true .links { .moving run .shoot [ shoot 250 ] } }"
    "    .run { .loop true .links { .stopped [ idle 200 ] .moving run } }"
    "    .shoot { .links { .finished idle .shoot shoot } }"
    "    .aim { .loop true } .blip { .loop true } .dead { } }"
    "  .default_links { .links { .dead [ dead 100 ] .enter_aim aim .relax blip } }"
    "  .idle idle }";

// Answers every effect launch with the next instance id, from 100.
struct EffectLauncher : CWeakRefTarget {
  s32 next = 100;
  void On(const TMsgLaunchEffect* msg) { const_cast<TMsgLaunchEffect*>(msg)->mInstance = next++; }
};

class Animator : public ComponentTestOn<AnimationTest> {
 protected:
  void SetUp() override {
    ComponentTestOn<AnimationTest>::SetUp();
    WriteFile("idle.txt", Walk(0, 0, 0));
    WriteFile("still.txt", Walk(0, 0, 0));
    WriteFile("run.txt", Walk(3, 0, 0));
    WriteFile("shot.txt", Walk(0, 0, 0));
    WriteFile("blip.txt", Clip(1, 0, 0, 2, 100));
    WriteFile("links.txt", kLinks);
    TextRes params("{ .stats { .default_blending_time [ 200 ] } .unlock_price_mods { } }");
    ASSERT_TRUE(CGameParams::Get()->Load(params.root()));
    TextRes sets(kSets);
    ASSERT_TRUE(sets.ok);
    ASSERT_TRUE(CAnimationsTableLibrary::Get()->LoadAnimSets(sets.root()));
    mTable = CAnimationsTableLibrary::Get()->GetTable("fighter", resFileId("links.txt"));
    ASSERT_NE(mTable, nullptr);
    mLauncher.next = 100;
    mChannel.RegisterCallback<TMsgLaunchEffect>(&mLauncher, &EffectLauncher::On);
    mSeen.Listen<TMsgSetAnimation>(&mChannel, "play");
    mSeen.Listen<TMsgSetAnimSpeed>(&mChannel, "speed");
    mSeen.Listen<TMsgLaunchEffect>(&mChannel, "launch");
    mSeen.Listen<TMsgCancelEffect>(&mChannel, "cancel");
  }

  // A resolver on the test's channel playing the table's idle; the record starts empty.
  std::unique_ptr<CAnimationResolver> Resolver(s32 layer = 0) {
    auto r = std::make_unique<CAnimationResolver>(7, layer, &mChannel);
    r->SetTable(mTable);
    r->ClearModesChanged();
    mSeen.Clear();
    return r;
  }
  // One animator tick's share of a resolver: its update, then the event.
  static void Tick(CAnimationResolver& r, s32 event = -1, s32 frames = -1, float speed = -1.0f) {
    r.Update();
    if (event != -1) r.PlayEvent(event, frames, speed);
    r.ClearModesChanged();
  }
  static std::string Name(const CAnimation* a) { return a && a->GetName() ? a->GetName() : "null"; }
  static std::string Variant(const CAnimation* a) {
    return a ? std::to_string(int(std::lround(a->rootDistance * 10.0f))) : "null";
  }

  CChannel mChannel;
  EffectLauncher mLauncher;
  Recorder mSeen;
  CAnimationsTable* mTable = nullptr;
};

TEST_F(Animator, ATableStartsItsIdleAndEventsFollowTheLinks) {
  CAnimationResolver r(7, 1, &mChannel);
  r.SetTable(mTable);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  const TMsgSetAnimation idle = mSeen.Got<TMsgSetAnimation>()[0];
  EXPECT_EQ(idle.mEvent, ANIM_EVENT_IDLE);
  EXPECT_EQ(Name(idle.mAnimation), "idle");
  EXPECT_EQ(idle.mLayer, 1);
  EXPECT_EQ(idle.mStart, 0.0f);
  EXPECT_EQ(idle.mSpeed, 1.0f);
  EXPECT_TRUE(idle.mLoop);
  EXPECT_TRUE(idle.mFractional);
  EXPECT_EQ(idle.mBlendTime, 0.0f);
  EXPECT_EQ(idle.mFrames, -1);
  EXPECT_FALSE(idle.mDirect || idle.mForceStop);
  // Setting the same table again restarts nothing but the idle.
  r.SetTable(mTable);
  EXPECT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 2u);

  // Moving at 0.2 a tick: run at twice its speed (its root covers 0.1 a tick).
  mSeen.Clear();
  r.PlayEvent(ANIM_EVENT_MOVING, -1, 0.2f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  const TMsgSetAnimation run = mSeen.Got<TMsgSetAnimation>()[0];
  EXPECT_EQ(Name(run.mAnimation), "run");
  EXPECT_FLOAT_EQ(run.mSpeed, 2.0f);
  EXPECT_FLOAT_EQ(run.mBlendTime, 0.2f);  // the link names no time: the default
  EXPECT_EQ(run.mFrames, -1);
  EXPECT_FLOAT_EQ(r.GetRate(), 2.0f);

  // An event without a link, or a link whose target has no variant, changes nothing.
  mSeen.Clear();
  r.PlayEvent(ANIM_EVENT_CROUCH, -1, -1.0f);
  EXPECT_TRUE(mSeen.trace.empty());
  EXPECT_EQ(Name(r.GetCurrent()), "run");
  // Stopping takes the link's own blend time.
  r.PlayEvent(ANIM_EVENT_STOPPED, -1, -1.0f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  EXPECT_EQ(Name(mSeen.Got<TMsgSetAnimation>()[0].mAnimation), "idle");
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mBlendTime, 0.2f);
  EXPECT_EQ(r.GetCurrentEvent(), ANIM_EVENT_STOPPED);
}

TEST_F(Animator, TheSameEventAgainChangesSpeedRestartsOrDoesNothing) {
  auto r = Resolver();
  r->PlayEvent(ANIM_EVENT_MOVING, -1, 0.2f);
  mSeen.Clear();
  // Same speed: nothing.
  Tick(*r, ANIM_EVENT_MOVING, -1, 0.2f);
  EXPECT_TRUE(mSeen.Got<TMsgSetAnimation>().empty() && mSeen.Got<TMsgSetAnimSpeed>().empty());
  // Another speed: only the speed, and the stored rate stays the start's.
  Tick(*r, ANIM_EVENT_MOVING, -1, 0.3f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimSpeed>().size(), 1u);
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimSpeed>()[0].mSpeed, 3.0f);
  EXPECT_EQ(mSeen.Got<TMsgSetAnimSpeed>()[0].mLayer, 0);
  EXPECT_TRUE(mSeen.Got<TMsgSetAnimation>().empty());
  EXPECT_FLOAT_EQ(r->GetRate(), 2.0f);

  // A speed of none restarts through the event's own link (shoot -> shoot).
  r->PlayEvent(ANIM_EVENT_STOPPED, -1, -1.0f);
  r->PlayEvent(ANIM_EVENT_SHOOT, -1, -1.0f);
  EXPECT_EQ(Name(r->GetCurrent()), "shoot");
  mSeen.Clear();
  r->PlayEvent(ANIM_EVENT_SHOOT, -1, -1.0f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  EXPECT_EQ(Name(mSeen.Got<TMsgSetAnimation>()[0].mAnimation), "shoot");
  EXPECT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mFrames, 30);
}

TEST_F(Animator, AModeSwitchedOnPicksTheSameAnimationOfTheNewMode) {
  auto r = Resolver();
  Tick(*r, ANIM_EVENT_MOVING, -1, 0.2f);
  EXPECT_EQ(Variant(r->GetCurrent()), "30");
  mSeen.Clear();
  r->SetMode("STRAFE_LEFT", true, false);
  Tick(*r, ANIM_EVENT_MOVING, -1, 0.2f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  const TMsgSetAnimation& m = mSeen.Got<TMsgSetAnimation>()[0];
  EXPECT_EQ(Name(m.mAnimation), "run");
  EXPECT_EQ(Variant(m.mAnimation), "0");
  // The blend of run to run (its moving link: the default time); a root that stands still plays at 1.
  EXPECT_FLOAT_EQ(m.mBlendTime, 0.2f);
  EXPECT_FLOAT_EQ(m.mSpeed, 1.0f);
  // The next tick the change is old news: the same speed does nothing.
  mSeen.Clear();
  Tick(*r, ANIM_EVENT_MOVING, -1, 0.2f);
  EXPECT_TRUE(mSeen.Got<TMsgSetAnimation>().empty() && mSeen.Got<TMsgSetAnimSpeed>().empty());
}

TEST_F(Animator, ModesKeepTheNewestFirstAndAStickyOneInFront) {
  CAnimationResolver::TData modes;
  modes.mModes.push_back(TName("default"));
  auto list = [&] {
    std::string out;
    for (u32 i = 0; i < modes.mModes.size(); ++i) out += (i ? " " : "") + std::string(modes.mModes[i].c_str());
    // Interned names keep the spelling they were first made with.
    for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
  };
  modes.mModesChanged = false;
  modes.SetMode(TName("a"), true, false);
  modes.SetMode(TName("b"), true, false);
  EXPECT_EQ(list(), "b a default");
  EXPECT_TRUE(modes.mModesChanged);
  modes.mModesChanged = false;
  modes.SetMode(TName("a"), true, false);  // already there: no move, no change
  EXPECT_EQ(list(), "b a default");
  EXPECT_FALSE(modes.mModesChanged);
  modes.SetMode(TName("s"), true, true);
  modes.SetMode(TName("c"), true, false);
  EXPECT_EQ(list(), "s c b a default");
  modes.mModesChanged = false;
  modes.SetMode(TName("missing"), false, false);
  EXPECT_FALSE(modes.mModesChanged);
  modes.SetMode(TName("s"), false, false);
  modes.SetMode(TName("d"), true, false);
  EXPECT_EQ(list(), "d c b a default");
  modes.SetMode(TName("default"), false, false);
  EXPECT_EQ(list(), "d c b a");
  EXPECT_TRUE(modes.mModesChanged);
}

TEST_F(Animator, ALimitedAnimationFinishesAndEffectsFireOnTheirFrames) {
  auto r = Resolver();
  // Fifteen ticks for a one-second shot: rate 2, so the effect at 1 s falls on frame 15.
  r->PlayEvent(ANIM_EVENT_SHOOT, 15, -1.0f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mSpeed, 2.0f);
  EXPECT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mFrames, 15);
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mBlendTime, 0.25f);
  mSeen.Clear();
  std::vector<std::string> byTick;
  for (int tick = 1; tick <= 18; ++tick) {
    mSeen.Clear();
    Tick(*r);
    std::string what;
    for (const TMsgLaunchEffect& l : mSeen.Got<TMsgLaunchEffect>()) what += std::string(l.mName) + " ";
    for (const TMsgSetAnimation& p : mSeen.Got<TMsgSetAnimation>()) what += "play:" + Name(p.mAnimation) + " ";
    for (const TMsgCancelEffect& c : mSeen.Got<TMsgCancelEffect>()) what += "cancel:" + std::to_string(c.mInstance) + " ";
    if (!what.empty()) byTick.push_back(std::to_string(tick) + ": " + what);
  }
  // Started at tick 0 with n = 15: the first update at 1, "finished" at 0 + 15 + 2.
  EXPECT_EQ(byTick, (std::vector<std::string>{"1: flash ", "16: bang ", "17: play:idle cancel:100 cancel:101 "}));
  EXPECT_EQ(mSeen.Got<TMsgLaunchEffect>().size(), 0u);
  // Effects go with the entity's id, at the torso (nobody answers here: the origin).
  EXPECT_EQ(Name(r->GetCurrent()), "idle");
}

TEST_F(Animator, HidingCancelsEffectsAndLoopsFireThemAgain) {
  auto r = Resolver();
  r->PlayEvent(ANIM_EVENT_MOVING, -1, 0.1f);  // run at its own speed: a 30-tick loop
  for (int i = 0; i < 61; ++i) Tick(*r);
  ASSERT_EQ(mSeen.Got<TMsgLaunchEffect>().size(), 3u);
  EXPECT_EQ(mSeen.Got<TMsgLaunchEffect>()[0].mEntityId, 7);
  EXPECT_EQ(r->GetEffectInstances().size(), 3u);
  // What the animator does on a hide: all three cancelled, once, and the run goes on.
  r->CancelEffects();
  EXPECT_EQ(mSeen.Got<TMsgCancelEffect>().size(), 3u);
  EXPECT_TRUE(r->GetEffectInstances().empty());
  EXPECT_EQ(Name(r->GetCurrent()), "run");
}

TEST_F(Animator, ABlendAnimationTakesItsLengthAsBlendTime) {
  auto r = Resolver();
  r->PlayEvent(ANIM_EVENT_ENTER_AIM, -1, -1.0f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  // It loops, so its frame count is -1, and so is its blend time in ticks.
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mBlendTime, -1.0f / 30.0f);
}

// An animation shorter than a tick has 0 frames: its distance per frame must not divide by them,
// and its rate must not reach 0 (effect times are divided by the rate).
TEST_F(Animator, AnAnimationShorterThanATickKeepsAUsableRate) {
  auto r = Resolver();
  r->PlayEvent(ANIM_EVENT_RELAX, -1, 0.5f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimation>().size(), 1u);
  EXPECT_EQ(Name(r->GetCurrent()), "blip");
  EXPECT_EQ(CAnimationResolver::FrameCount(r->GetCurrent()), 0);
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimation>()[0].mSpeed, 1.0f);
  EXPECT_FLOAT_EQ(r->GetRate(), 1.0f);
  r->PlayEvent(ANIM_EVENT_RELAX, -1, 0.7f);
  ASSERT_EQ(mSeen.Got<TMsgSetAnimSpeed>().size(), 1u);
  EXPECT_FLOAT_EQ(mSeen.Got<TMsgSetAnimSpeed>()[0].mSpeed, 1.0f);
  for (int i = 0; i < 5; ++i) Tick(*r);
  EXPECT_TRUE(std::isfinite(r->GetRate()));
  // A frame count as large as a message can carry fits the animation in without overflow.
  r->PlayEvent(ANIM_EVENT_DEAD, INT_MAX, -1.0f);
  EXPECT_EQ(Name(r->GetCurrent()), "dead");
  EXPECT_GT(r->GetRate(), 0.0f);
  EXPECT_EQ(r->GetFramesLeft(), INT_MAX);
}

// ---- the animator on an entity, and its detectors ----

class AnimatedEntity : public Animator {
 protected:
  void SetUp() override {
    Animator::SetUp();
    ASSERT_TRUE(LoadEntities(
        "animated.txt",
        "{ .entities {"
        "  .hero { .type player .items { .weapon [ quill ] }"
        "          .animation { .legs { .set fighter .links @\"links.txt\" } .torso { .set fighter .links @\"links.txt\" }"
        "                       .detectors [ movement death shoot reload crouch swap_weapon cover aim custom_event fall"
        "                                    no_ammo bogus ] } }"
        "  .twin { .template hero .animation { .detectors [ movement MOVEMENT death ] } }"
        "  .bot { .template hero .type enemy .items [ ] .stats { .strafe_angle [ 106.26020470831196 ] } }"
        "  .quill { .type weapon .stats { .cartridge_capacity [ 5 ] } .weapon_desc { .shoot_type dummy } } } }"));
  }
  CEntity* Spawn(const char* desc, s32 id) {
    CEntity* e = Create(desc, id);
    if (e) {
      mModes = std::make_unique<Recorder>();
      mModes->Listen<TMsgSetAnimMode>(&e->mChannel, "mode");
      mModes->Listen<TMsgSetAnimation>(&e->mChannel, "play");
    }
    return e;
  }
  static CAnimationDetector* Detector(CEntity* e, s32 kind) {
    for (CAnimationDetector* d : e->GetComponent<game::CAnimator>()->GetDetectors())
      if (d->mKind == kind) return d;
    return nullptr;
  }
  std::vector<std::string> Modes() {
    std::vector<std::string> out;
    for (const TMsgSetAnimMode& m : mModes->Got<TMsgSetAnimMode>())
      out.push_back(std::string(m.mMode ? m.mMode : "(none)") + (m.mEnter ? " on" : " off"));
    mModes->Clear();
    return out;
  }
  std::unique_ptr<Recorder> mModes;
};

TEST_F(AnimatedEntity, TheAnimatorMakesItsDetectorsAndPlaysTheIdleOnBothLayers) {
  Recorder early;
  CEntity* hero = Create("hero", 40);
  ASSERT_NE(hero, nullptr);
  game::CAnimator* animator = hero->GetComponent<game::CAnimator>();
  ASSERT_NE(animator, nullptr);
  std::vector<s32> kinds;
  for (CAnimationDetector* d : animator->GetDetectors()) kinds.push_back(d->mKind);
  EXPECT_EQ(kinds, (std::vector<s32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (s32 layer = 0; layer < 2; ++layer) {
    ASSERT_NE(animator->GetResolver(layer), nullptr);
    EXPECT_EQ(Name(animator->GetResolver(layer)->GetCurrent()), "idle");
  }
  // Removing a kind listed twice removes the first only.
  TextRes only("{ .legs { .set fighter .links @\"links.txt\" } .detectors [ movement ] }");
  CAnimDesc desc;
  ASSERT_TRUE(desc.Load(only.root()));
  TMsgRemoveAnimationDetectors remove;
  remove.mAnim = &desc;
  CEntity* twin = Create("twin", 39);
  ASSERT_NE(twin, nullptr);
  auto kindsOf = [](CEntity* e) {
    std::vector<s32> out;
    for (CAnimationDetector* d : e->GetComponent<game::CAnimator>()->GetDetectors()) out.push_back(d->mKind);
    return out;
  };
  ASSERT_EQ(kindsOf(twin), (std::vector<s32>{0, 0, 1}));
  const CAnimationDetector* second = twin->GetComponent<game::CAnimator>()->GetDetectors()[1];
  twin->mChannel.SendMessage(remove);
  EXPECT_EQ(kindsOf(twin), (std::vector<s32>{0, 1}));
  EXPECT_EQ(twin->GetComponent<game::CAnimator>()->GetDetectors()[0], second);
  EXPECT_EQ(CAnimationDetector::Create(hero, 11), nullptr);
  EXPECT_EQ(CAnimationDetector::Create(hero, -1), nullptr);
  EXPECT_EQ(CAnimationDetector::Create(nullptr, 0), nullptr);
}

TEST_F(AnimatedEntity, GameplayMessagesBecomeEventsAtTheNextTick) {
  CEntity* hero = Spawn("hero", 41);
  ASSERT_NE(hero, nullptr);
  CChannel& c = hero->mChannel;
  // Each message and the event (frames, speed) the tick after it hands both layers.
  struct Case {
    std::function<void()> send;
    s32 event, frames;
  };
  const std::vector<Case> cases = {
      {[&] { c.SendMessage(TMsgShoot{0, 41, {}, {}, 6}); }, ANIM_EVENT_SHOOT, 6},
      {[&] { c.SendMessage(TMsgReload{12, 1}); }, ANIM_EVENT_RELOAD, 12},
      {[&] { c.SendMessage(TMsgReload{12, 3}); }, ANIM_EVENT_RELOAD_COMPLETE, 12},
      {[&] { c.SendMessage(TMsgReload{12, 4}); }, ANIM_EVENT_PUMP, 12},
      {[&] { c.SendMessage(TMsgSwapWeapon{9, 0}); }, ANIM_EVENT_WEAPON_DOWN, 9},
      {[&] { c.SendMessage(TMsgSwapWeapon{9, 2}); }, ANIM_EVENT_WEAPON_UP, 9},
      {[&] { c.SendMessage(TMsgEntityInCover{0, 4, 1}); }, ANIM_EVENT_COVER_TO_AIM, 4},
      {[&] { c.SendMessage(TMsgEntityInCover{0, 4, 3}); }, ANIM_EVENT_AIM_TO_COVER, 4},
      {[&] { c.SendMessage(TMsgEntityAimChanged{41, true, 8}); }, ANIM_EVENT_ENTER_AIM, 8},
      {[&] { c.SendMessage(TMsgEntityAimChanged{41, false, 8}); }, ANIM_EVENT_LEAVE_AIM, 8},
      {[&] { c.SendMessage(TMsgNotifyAnimEvent{ANIM_EVENT_CELEBRATION, 3, 0.5f}); }, ANIM_EVENT_CELEBRATION, 3},
      {[&] { c.SendMessage(TMsgEntityFalling{TMsgEntityFalling::kAirborne}); }, ANIM_EVENT_FALLING, -1},
      {[&] { c.SendMessage(TMsgEntityFalling{TMsgEntityFalling::kLanded}); }, ANIM_EVENT_STOPPED, -1},
      {[&] { c.SendMessage(TMsgDamageDone{1, {}, 41, 0.0f}); }, ANIM_EVENT_DEAD, -1},
      // Crouch then stand up between two ticks: only the last stays.
      {[&] {
         c.SendMessage(TMsgEntityCrouchChanged{41, 1});
         c.SendMessage(TMsgEntityCrouchChanged{41, 0});
       },
       ANIM_EVENT_STAND_UP, -1},
  };
  for (const Case& k : cases) {
    k.send();
    std::vector<std::pair<s32, s32>> pending;
    for (CAnimationDetector* d : hero->GetComponent<game::CAnimator>()->GetDetectors())
      if (d->mEvent != -1) pending.push_back({d->mEvent, d->mFrames});
    ASSERT_EQ(pending.size(), 1u) << "event " << k.event;
    EXPECT_EQ(pending[0], std::make_pair(k.event, k.frames));
    c.SendMessage(TMsgUpdateAnimator{});
    for (CAnimationDetector* d : hero->GetComponent<game::CAnimator>()->GetDetectors()) EXPECT_EQ(d->mEvent, -1);
  }
  // Messages that mean nothing to a detector raise nothing.
  c.SendMessage(TMsgReload{12, 2});
  c.SendMessage(TMsgSwapWeapon{9, 1});
  c.SendMessage(TMsgEntityInCover{0, 4, 7});
  c.SendMessage(TMsgEntityFalling{TMsgEntityFalling::kTakeOff});
  c.SendMessage(TMsgDamageDone{1, {}, 41, 5.0f});
  for (CAnimationDetector* d : hero->GetComponent<game::CAnimator>()->GetDetectors()) EXPECT_EQ(d->mEvent, -1);
}

TEST_F(AnimatedEntity, HidingCancelsTheEffectsThroughThePresentationAndTheAnimationGoesOn) {
  CEntity* hero = Spawn("hero", 47);
  ASSERT_NE(hero, nullptr);
  // The level starts the effects the presentation forwards, and hears their cancels.
  EffectLauncher level;
  level.next = 500;
  Level()->RegisterCallback<TMsgLaunchEffect>(&level, &EffectLauncher::On);
  Recorder cancels;
  cancels.Listen<TMsgCancelEffect>(Level(), "cancel");
  TMsgEntityMoved m;
  m.mEntityId = 47;
  m.mVelocity = {0, -0.1f, 0};
  hero->mChannel.SendMessage(m);
  hero->mChannel.SendMessage(TMsgUpdateAnimator{});  // the run starts on the legs
  hero->mChannel.SendMessage(TMsgUpdateAnimator{});  // its dust at frame 0
  game::CAnimator* animator = hero->GetComponent<game::CAnimator>();
  // Both layers draw on the same set here: each runs, each with its dust.
  EXPECT_EQ(Name(animator->GetResolver(0)->GetCurrent()), "run");
  ASSERT_EQ(animator->GetResolver(0)->GetEffectInstances().size(), 1u);
  EXPECT_EQ(animator->GetResolver(0)->GetEffectInstances()[0], 500u);
  EXPECT_EQ(animator->GetResolver(1)->GetEffectInstances()[0], 501u);
  hero->mChannel.SendMessage(TMsgSetVisible{true});
  EXPECT_TRUE(cancels.Got<TMsgCancelEffect>().empty());
  hero->mChannel.SendMessage(TMsgSetVisible{false});
  ASSERT_EQ(cancels.Got<TMsgCancelEffect>().size(), 2u);
  EXPECT_EQ(cancels.Got<TMsgCancelEffect>()[0].mInstance, 500);
  EXPECT_EQ(cancels.Got<TMsgCancelEffect>()[1].mInstance, 501);
  EXPECT_EQ(Name(animator->GetResolver(0)->GetCurrent()), "run");
  // Disabled, the animator plays nothing new, and its detectors keep their latest event.
  hero->mChannel.SendMessage(TMsgEnableAnimator{false});
  m.mVelocity = {0, 0, 0};
  hero->mChannel.SendMessage(m);
  hero->mChannel.SendMessage(TMsgUpdateAnimator{});
  EXPECT_EQ(Name(animator->GetResolver(0)->GetCurrent()), "run");
  EXPECT_EQ(Detector(hero, CAnimationDetector::kMovement)->mEvent, ANIM_EVENT_STOPPED);
  hero->mChannel.SendMessage(TMsgEnableAnimator{true});
  hero->mChannel.SendMessage(TMsgUpdateAnimator{});
  EXPECT_EQ(Name(animator->GetResolver(0)->GetCurrent()), "idle");
}

TEST_F(AnimatedEntity, ThePlayersShootDetectorIgnoresCoverAndABotsDoesNot) {
  for (const char* who : {"hero", "bot"}) {
    CEntity* e = Spawn(who, std::string(who) == "hero" ? 42 : 43);
    ASSERT_NE(e, nullptr);
    e->mChannel.SendMessage(TMsgEntityInCover{0, 4, 0});
    e->mChannel.SendMessage(TMsgShoot{0, e->mId, {}, {}, 3});
    const s32 expected = std::string(who) == "hero" ? ANIM_EVENT_SHOOT : ANIM_EVENT_SHOOT_FROM_COVER;
    EXPECT_EQ(Detector(e, CAnimationDetector::kShoot)->mEvent, expected) << who;
    e->mChannel.SendMessage(TMsgEntityInCover{0, 4, 2});
    e->mChannel.SendMessage(TMsgShoot{0, e->mId, {}, {}, 3});
    EXPECT_EQ(Detector(e, CAnimationDetector::kShoot)->mEvent, ANIM_EVENT_SHOOT) << who;
  }
}

TEST_F(AnimatedEntity, MovementSwitchesDirectionModesAndRaisesTheSpeed) {
  CEntity* hero = Spawn("hero", 44);
  ASSERT_NE(hero, nullptr);
  auto* move = static_cast<CAnimDetectorMovement*>(Detector(hero, CAnimationDetector::kMovement));
  auto moved = [&](GVec3<float> v, GVec3<float> facing = {0, -1, 0}) {
    TMsgEntityMoved m;
    m.mEntityId = 44;
    m.mVelocity = v;
    m.mPlacement.mDirection = facing;
    hero->mChannel.SendMessage(m);
  };
  // Facing -Y (default 60 degrees: strafing within 30 of the side, backwards within 30 of behind).
  struct Case {
    GVec3<float> v;
    s32 direction;
  };
  const Case cases[] = {
      {{0, -0.1f, 0}, 0},          // ahead
      {{0.1f, 0, 0}, 1},           // strafe_left by the sign the rule gives
      {{-0.1f, 0, 0}, 2},          // strafe_right
      {{0, 0.1f, 0}, 3},           // backwards
      {{0.1f, -0.1f, 0}, 0},       // 45 degrees off ahead: c = 0.71 < 0.87, no mode
      {{0, 0, -0.3f}, 0},          // straight down: no horizontal direction
  };
  for (const Case& k : cases) {
    moved({0, 0, 0});  // stop between cases so each starts fresh
    Modes();
    moved(k.v);
    EXPECT_EQ(move->mDirection, k.direction) << k.v.x << " " << k.v.y << " " << k.v.z;
    EXPECT_EQ(move->mEvent, ANIM_EVENT_MOVING);
    EXPECT_FLOAT_EQ(move->mSpeed, std::sqrt(k.v.x * k.v.x + k.v.y * k.v.y + k.v.z * k.v.z));
  }
  // A vertical facing has no horizontal direction either.
  moved({0, 0, 0});
  moved({0.1f, 0, 0}, {0, 0, 1});
  EXPECT_EQ(move->mDirection, 0);

  // Right, then the same speed with another facing: the direction is not looked at again. Then
  // stop: the mode goes off before "stopped".
  moved({0, 0, 0});
  Modes();
  moved({-0.1f, 0, 0});
  moved({-0.1f, 0, 0}, {0, 1, 0});
  EXPECT_EQ(move->mDirection, 2);
  EXPECT_EQ(move->mEvent, ANIM_EVENT_MOVING);
  EXPECT_EQ(Modes(), (std::vector<std::string>{"strafe_right on"}));
  moved({0, 0, 0});
  EXPECT_EQ(Modes(), (std::vector<std::string>{"strafe_right off"}));
  EXPECT_EQ(move->mEvent, ANIM_EVENT_STOPPED);
  EXPECT_EQ(move->mSpeed, -1.0f);
  // Stopping again: nothing more.
  move->mEvent = -1;
  moved({0, 0, 0});
  EXPECT_EQ(move->mEvent, -1);
}

TEST_F(AnimatedEntity, AStrafeExactlyAtTheLimitCountsAndTheLimitFollowsTheStat) {
  CEntity* bot = Spawn("bot", 45);
  ASSERT_NE(bot, nullptr);
  auto* move = static_cast<CAnimDetectorMovement*>(Detector(bot, CAnimationDetector::kMovement));
  // strafe_angle 2 acos(0.6) degrees; backwards_angle the default 60.
  EXPECT_NEAR(move->mStrafeCos, 0.6f, 1e-6f);
  EXPECT_NEAR(move->mBackwardsCos, 0.8660254f, 1e-6f);
  // A 3-4-5 velocity facing -Y has c = -0.6 exactly: at a limit of exactly 0.6 it strafes.
  move->mStrafeCos = 0.6f;
  TMsgEntityMoved m;
  m.mVelocity = {0.3f, -0.4f, 0};
  m.mPlacement.mDirection = {0, -1, 0};
  bot->mChannel.SendMessage(m);
  EXPECT_EQ(move->mDirection, 1);
}

TEST_F(AnimatedEntity, NoAmmunitionSwitchesTheWeaponsModeAndNoWeaponSwitchesNone) {
  CEntity* hero = Spawn("hero", 46);
  ASSERT_NE(hero, nullptr);
  CInventory* inventory = hero->GetComponent<CInventory>();
  const s32 quill = inventory->FindItemByName("quill", false);
  ASSERT_NE(quill, -1);
  CStatsTable* stats = hero->GetComponent<CStatsTable>();
  // Nothing in hand yet: no mode, not even one for a missing name.
  Modes();
  stats->SetStat(STAT_CURRENT_AMMO, 0.0f);
  EXPECT_TRUE(Modes().empty());
  hero->mChannel.SendMessage(TMsgSwapWeapon{0, 1, 46, -1, quill});
  // Equipping loads the weapon: its mode is off.
  EXPECT_EQ(Modes().back(), "quill_no_ammo off");
  hero->mChannel.SendMessage(TMsgSetStat{STAT_CURRENT_AMMO, 0.0f, false});
  EXPECT_EQ(Modes(), (std::vector<std::string>{"quill_no_ammo on"}));
  // The mode reaches both resolvers, in front.
  EXPECT_STREQ(hero->GetComponent<game::CAnimator>()->GetResolver(1)->GetModes().mModes[0].c_str(), "quill_no_ammo");
  hero->mChannel.SendMessage(TMsgSetStat{STAT_CURRENT_AMMO, 2.0f, false});
  EXPECT_EQ(Modes(), (std::vector<std::string>{"quill_no_ammo off"}));
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// Destroys an entity through the level the first time it hears a message of type T once armed.
template <class T>
struct Destroyer : CWeakRefTarget {
  Destroyer(CChannel* heard, CChannel* level) : level(level) { heard->RegisterCallback<T>(this, &Destroyer::On); }
  void On(const T*) {
    if (id == -1) return;
    const s32 victim = id;
    id = -1;
    level->SendMessage(TMsgDestroyEntity{victim, ENTITY_TYPE_PLAYER});
  }
  CChannel* level;
  s32 id = -1;
};

// Whoever hears an animation start, an effect launch or an effect cancel may end the entity there
// and then (a corpse removed on its death animation, an effect that blows its carrier up): the
// animator's tick must not go on in freed memory.
TEST_F(AnimatedEntity, AnEntityDestroyedByAListenerDuringItsTickEndsTheTick) {
  auto run = [&](CEntity* e, float speed, int ticks, float side = 0.0f) {
    TMsgEntityMoved m;
    m.mEntityId = e->mId;
    m.mVelocity = {side, -speed, 0};
    e->mChannel.SendMessage(m);
    for (int i = 0; i < ticks; ++i) e->mChannel.SendMessage(TMsgUpdateAnimator{});
  };
  // Killed when its legs' run starts.
  CEntity* hero = Spawn("hero", 48);
  ASSERT_NE(hero, nullptr);
  Destroyer<TMsgSetAnimation> onPlay(&hero->mChannel, Level());
  onPlay.id = 48;
  run(hero, 0.1f, 1);
  EXPECT_EQ(mMgr->Find(48), nullptr);

  // Killed by the dust its run launches at its frame 0.
  CEntity* other = Spawn("hero", 49);
  ASSERT_NE(other, nullptr);
  Destroyer<TMsgLaunchEffect> onLaunch(Level(), Level());
  run(other, 0.1f, 1);
  onLaunch.id = 49;
  run(other, 0.1f, 1);
  EXPECT_EQ(mMgr->Find(49), nullptr);

  // Killed by the first cancel when its run stops.
  CEntity* third = Spawn("hero", 50);
  ASSERT_NE(third, nullptr);
  Destroyer<TMsgCancelEffect> onCancel(Level(), Level());
  EffectLauncher launcher;
  Level()->RegisterCallback<TMsgLaunchEffect>(&launcher, &EffectLauncher::On);
  Recorder cancels;
  cancels.Listen<TMsgCancelEffect>(Level(), "cancel");
  // Two loops of the run: two dusts on each layer.
  run(third, 0.1f, 32);
  ASSERT_EQ(third->GetComponent<game::CAnimator>()->GetResolver(0)->GetEffectInstances().size(), 2u);
  ASSERT_EQ(third->GetComponent<game::CAnimator>()->GetResolver(1)->GetEffectInstances().size(), 2u);
  onCancel.id = 50;
  run(third, 0.0f, 1);
  EXPECT_EQ(mMgr->Find(50), nullptr);
  // Every dust is cancelled once all the same: the first by the stop, the rest as the entity ends.
  std::vector<s32> cancelled;
  for (const TMsgCancelEffect& c : cancels.Got<TMsgCancelEffect>()) cancelled.push_back(c.mInstance);
  std::sort(cancelled.begin(), cancelled.end());
  EXPECT_EQ(cancelled, (std::vector<s32>{100, 101, 102, 103}));

  // Killed by the strafe mode its movement switches on, and by the one it switches off on a stop.
  for (bool onStop : {false, true}) {
    CEntity* strafer = Spawn("hero", 51);
    ASSERT_NE(strafer, nullptr);
    Destroyer<TMsgSetAnimMode> onMode(&strafer->mChannel, Level());
    if (!onStop) onMode.id = 51;
    run(strafer, 0.0f, 0, 0.1f);
    if (onStop) {
      ASSERT_NE(mMgr->Find(51), nullptr);
      onMode.id = 51;
      run(strafer, 0.0f, 0);
    }
    EXPECT_EQ(mMgr->Find(51), nullptr) << onStop;
  }
}

// Removes the movement detector the first time an animation starts, as a script reacting to it may.
struct MovementRemover : CWeakRefTarget {
  CChannel* channel = nullptr;
  const CAnimDesc* desc = nullptr;
  void On(const TMsgSetAnimation*) {
    if (!desc) return;
    TMsgRemoveAnimationDetectors remove;
    remove.mAnim = desc;
    desc = nullptr;
    channel->SendMessage(remove);
  }
};

// A detector removed while the tick walks the detectors is not asked again, and the walk misses
// none of the others: the removal waits for the walk's end.
TEST_F(AnimatedEntity, ADetectorRemovedDuringTheTickLeavesTheOthersTheirTurn) {
  CEntity* hero = Spawn("hero", 52);
  ASSERT_NE(hero, nullptr);
  TextRes only("{ .legs { .set fighter .links @\"links.txt\" } .detectors [ movement ] }");
  CAnimDesc desc;
  ASSERT_TRUE(desc.Load(only.root()));
  MovementRemover remover;
  remover.channel = &hero->mChannel;
  hero->mChannel.RegisterCallback<TMsgSetAnimation>(&remover, &MovementRemover::On);
  // Pending at once: moving (first in the list) and dead (second).
  TMsgEntityMoved m;
  m.mEntityId = 52;
  m.mVelocity = {0, -0.1f, 0};
  hero->mChannel.SendMessage(m);
  hero->mChannel.SendMessage(TMsgDamageDone{1, {}, 52, 0.0f});
  remover.desc = &desc;
  hero->mChannel.SendMessage(TMsgUpdateAnimator{});
  game::CAnimator* animator = hero->GetComponent<game::CAnimator>();
  // The run started, the movement detector went, and death still had its turn in the same tick.
  EXPECT_EQ(Detector(hero, CAnimationDetector::kMovement), nullptr);
  ASSERT_NE(Detector(hero, CAnimationDetector::kDeath), nullptr);
  EXPECT_EQ(Detector(hero, CAnimationDetector::kDeath)->mEvent, -1);
  EXPECT_EQ(animator->GetResolver(0)->GetCurrentEvent(), ANIM_EVENT_DEAD);
  EXPECT_EQ(animator->GetDetectors().size(), 10u);
}

// A rate near nothing (an entity creeping, a frame count as large as a message carries) or an
// effect far in the animation puts the effect's frame and the loop's length past any tick count.
TEST_F(Animator, EffectFramesAndLoopLengthsPastAnyTickCountNeverFire) {
  auto r = Resolver();
  r->PlayEvent(ANIM_EVENT_MOVING, -1, 1e-20f);  // run, looping, at a rate of 1e-19
  ASSERT_EQ(Name(r->GetCurrent()), "run");
  EXPECT_GT(r->GetRate(), 0.0f);
  for (int i = 0; i < 3; ++i) Tick(*r);
  // Its dust at 0 fires once; the loop never ends within a tick count.
  EXPECT_EQ(mSeen.Got<TMsgLaunchEffect>().size(), 1u);
  EXPECT_EQ(r->GetFrameCounter(), 3);

  // A shot fitted into INT_MAX ticks: its bang at 1 s would be past any frame.
  mSeen.Clear();
  r->PlayEvent(ANIM_EVENT_STOPPED, -1, -1.0f);
  r->PlayEvent(ANIM_EVENT_SHOOT, INT_MAX, -1.0f);
  ASSERT_EQ(Name(r->GetCurrent()), "shoot");
  for (int i = 0; i < 3; ++i) Tick(*r);
  ASSERT_EQ(mSeen.Got<TMsgLaunchEffect>().size(), 1u);
  EXPECT_STREQ(mSeen.Got<TMsgLaunchEffect>()[0].mName, "flash");

  // An effect three billion ticks into an animation, as a file may place it.
  mSeen.Clear();
  r->PlayEvent(ANIM_EVENT_ENTER_AIM, -1, -1.0f);
  ASSERT_EQ(Name(r->GetCurrent()), "aim");
  for (int i = 0; i < 3; ++i) Tick(*r);
  EXPECT_TRUE(mSeen.Got<TMsgLaunchEffect>().empty());
}

}  // namespace
}  // namespace qoz::test
