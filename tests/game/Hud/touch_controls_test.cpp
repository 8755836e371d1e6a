// The touch buttons and sticks, driven by traces of touches: what they report on the controls channel,
// where the knob rests, and how their fades and display rules follow the frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Actions/ActionMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Hud/CTouchButton.h"
#include "Hud/CTouchCamera.h"
#include "Hud/CTouchStick.h"
#include "Hud/HudMessages.h"
#include "Hud/NotificationMessages.h"
#include "Level/LevelMessages.h"
#include "game/Actions/ActionInfoMaker.h"
#include "game/Data/DataTestRes.h"
#include "qot/mem/CreateObjects.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;
using game::kControlMoved;
using game::kControlPressed;
using game::kControlReleasedInside;
using game::kControlReleasedOutside;
using game::kControlTapped;

// Stands in for the HUD: hands out the controls channel.
struct THudChannel : game::CWeakRefTarget {
  game::CChannel hud{"Level"};
  game::CChannel controls{"Controls"};
  THudChannel() { hud.RegisterCallback<game::TMsgGetControlsChannel>(this, &THudChannel::OnAsk); }
  void OnAsk(const game::TMsgGetControlsChannel* msg) {
    const_cast<game::TMsgGetControlsChannel*>(msg)->mChannel = &controls;
  }
};

const void* const kFinger1 = reinterpret_cast<const void*>(0x10);
const void* const kFinger2 = reinterpret_cast<const void*>(0x20);

qot::input::TInputEventTouch Touch(s32 phase, float x, float y, const void* finger = kFinger1) {
  qot::input::TInputEventTouch e;
  e.mPhase = phase;
  e.mX = s32(x);
  e.mY = s32(y);
  e.mTouchId = finger;
  return e;
}
constexpr s32 kBegan = qot::input::ETouchPhase_Began;
constexpr s32 kMoved = qot::input::ETouchPhase_Moved;
constexpr s32 kEnded = qot::input::ETouchPhase_Ended;

struct ElementDeleter {
  void operator()(game::CHUDElement* e) const { cfg::DestroyObject(0, e); }
};

class TouchControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { mReports.Listen<game::TMsgOnControl>(&mChannels.controls, "control"); }

  template <class T>
  T* Make(game::THUDElementCreator maker, const std::string& config, const std::string& params = "{ }") {
    mDocs.push_back(std::make_unique<datatest::TextRes>(config));
    EXPECT_TRUE(mDocs.back()->ok) << config;
    mDocs.push_back(std::make_unique<datatest::TextRes>(params));
    const resLock p = mDocs.back()->root();
    game::CHUDElement* e = maker("control", 0, mDocs[mDocs.size() - 2]->root(), &mChannels.hud, p, nullptr);
    mElements.emplace_back(e);
    return static_cast<T*>(e);
  }
  std::vector<s32> Kinds() const {
    std::vector<s32> kinds;
    for (const auto& r : const_cast<Recorder&>(mReports).Got<game::TMsgOnControl>()) kinds.push_back(r.mKind);
    return kinds;
  }
  const game::TMsgOnControl& Last() { return mReports.Got<game::TMsgOnControl>().back(); }

  THudChannel mChannels;
  Recorder mReports;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  std::vector<std::unique_ptr<game::CHUDElement, ElementDeleter>> mElements;
};

// ---- buttons ----

TEST_F(TouchControlsTest, AQuickReleaseInsideIsATapAndASlowOneIsNot) {
  auto* b = Make<game::CTouchButton>(&game::CreateTouchButton, "{ .Size [ 10 5 ] }");
  b->SetPosition(V2(100, 100));
  EXPECT_TRUE(b->OnTouch(Touch(kBegan, 110, 105)));  // the corner: bounds are inclusive
  b->Update(150);
  EXPECT_TRUE(b->OnTouch(Touch(kEnded, 100, 100)));
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlTapped, kControlReleasedInside}));

  mReports.Clear();
  b->OnTouch(Touch(kBegan, 100, 100));
  b->Update(100);
  b->Update(51);
  b->OnTouch(Touch(kEnded, 100, 100));
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlReleasedInside}));
  EXPECT_EQ(Last().mControl, b);
}

TEST_F(TouchControlsTest, AButtonFollowsOneFingerAndLetsTheOthersPass) {
  auto* b = Make<game::CTouchButton>(&game::CreateTouchButton, "{ .Size [ 10 10 ] }");
  b->SetPosition(V2(50, 50));
  EXPECT_FALSE(b->OnTouch(Touch(kBegan, 61, 50)));  // outside
  EXPECT_TRUE(b->OnTouch(Touch(kBegan, 50, 50)));
  EXPECT_FALSE(b->OnTouch(Touch(kBegan, 50, 50, kFinger2)));  // a second finger on a pressed button
  EXPECT_FALSE(b->OnTouch(Touch(kEnded, 50, 50, kFinger2)));
  EXPECT_TRUE(b->OnTouch(Touch(kMoved, 200, 200)));  // leaving the rectangle changes nothing
  EXPECT_TRUE(b->IsPressed());
  EXPECT_TRUE(b->OnTouch(Touch(kEnded, 200, 200)));
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlReleasedOutside}));
  EXPECT_FALSE(b->IsPressed());
  // Cancel reports even without a finger, so hiding an active button ends what it started.
  mReports.Clear();
  b->SetActive(false);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlReleasedOutside}));
}

TEST_F(TouchControlsTest, AButtonThatDoesNotConsumeStillReports) {
  auto* b = Make<game::CTouchButton>(&game::CreateTouchButton, "{ .Size [ 10 10 ] .consume_events false }");
  b->SetPosition(V2(50, 50));
  EXPECT_FALSE(b->OnTouch(Touch(kBegan, 50, 50)));
  EXPECT_FALSE(b->OnTouch(Touch(kEnded, 50, 50)));
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlTapped, kControlReleasedInside}));
}

TEST_F(TouchControlsTest, ConfiguredSizesMayBeParameters) {
  auto* b = Make<game::CTouchButton>(&game::CreateTouchButton, "{ .Size [ param big ] }", "{ .big [ 30 20 ] }");
  V2 centre, extent;
  b->SetPosition(V2(0, 0));
  b->GetBounds(centre, extent);
  EXPECT_EQ(extent.x, 30.0f);
  EXPECT_EQ(extent.y, 20.0f);
}

TEST_F(TouchControlsTest, FeedbackSwitchesTheSpritePairOfOneButtonUntilReset) {
  auto* a = Make<game::CTouchButton>(&game::CreateTouchButton, "{ }");
  auto* b = Make<game::CTouchButton>(&game::CreateTouchButton, "{ }");
  mChannels.controls.SendMessage(game::TMsgTouchButtonFeedback{a, 2});
  EXPECT_EQ(a->GetSpriteBase(), 2);
  EXPECT_EQ(b->GetSpriteBase(), 0);
  a->Reset();
  EXPECT_EQ(a->GetSpriteBase(), 0);
}

TEST_F(TouchControlsTest, TheFireButtonDimsFromReloadStartToItsEnd) {
  auto* fire = Make<game::CFireControl>(&game::CreateFireControl, "{ .Size [ 10 10 ] }");
  game::CEntity player, bot;
  player.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
  player.mDescription->mType = 0;
  bot.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
  bot.mDescription->mType = 1;
  mChannels.hud.SendMessage(game::TMsgEntityCreated{0, &bot, game::CPositionDesc()});
  bot.mChannel.SendMessage(game::TMsgReload{0, 0, 0, 0});
  EXPECT_FALSE(fire->IsReloading());  // not the player's
  mChannels.hud.SendMessage(game::TMsgEntityCreated{0, &player, game::CPositionDesc()});
  // Announced twice (a respawn of the same entity): still heard once per message.
  mChannels.hud.SendMessage(game::TMsgEntityCreated{0, &player, game::CPositionDesc()});
  for (s32 phase : {0, 1, 2}) {
    player.mChannel.SendMessage(game::TMsgReload{0, phase, 0, 0});
    EXPECT_TRUE(fire->IsReloading()) << phase;
  }
  player.mChannel.SendMessage(game::TMsgReload{0, 3, 0, 0});
  EXPECT_FALSE(fire->IsReloading());

  ActionInfoMaker maker;
  game::CActionInfo* reload = maker.Create("{ .type wait }", "reload");
  game::CActionInfo* jump = maker.Create("{ .type wait }", "jump");
  ASSERT_NE(reload, nullptr);
  player.mChannel.SendMessage(game::TMsgReload{0, 0, 0, 0});
  player.mChannel.SendMessage(game::TMsgActionNotification{2, 0, 1, jump, nullptr});
  player.mChannel.SendMessage(game::TMsgActionNotification{1, 0, 1, reload, nullptr});
  EXPECT_TRUE(fire->IsReloading());
  player.mChannel.SendMessage(game::TMsgActionNotification{2, 0, 1, reload, nullptr});
  EXPECT_FALSE(fire->IsReloading());
  fire->Update(16);  // dimmed drawing without sprites draws nothing and changes no setting
}

TEST_F(TouchControlsTest, AnInviteShowsTheInviteButtonForItsShowTime) {
  // Without an "Application" channel the button never shows.
  auto* deaf = Make<game::CInviteNotificationButton>(&game::CreateInviteNotificationButton, "{ }");
  EXPECT_FALSE(deaf->IsActive());

  game::CChannel application("Application");
  auto* b = Make<game::CInviteNotificationButton>(&game::CreateInviteNotificationButton, "{ .show_time 1000 }");
  EXPECT_FALSE(b->IsActive());
  application.SendMessage(game::TMsgShowNotification{nullptr, nullptr, nullptr, 3});  // not an invite
  EXPECT_FALSE(b->IsActive());
  application.SendMessage(game::TMsgShowNotification{nullptr, nullptr, nullptr, game::kNotificationInvite});
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(deaf->IsActive());
  b->Update(600);
  EXPECT_TRUE(b->IsActive());
  EXPECT_EQ(b->GetRemaining(), 400u);

  // The remaining time survives a rebuild of the match.
  game::TLevelCacheData cache;
  mChannels.hud.SendMessage(game::TMsgFillLevelCacheData{&cache, false});
  b->Update(400);
  EXPECT_FALSE(b->IsActive());
  mChannels.hud.SendMessage(game::TMsgRestoreLevelCacheData{&cache});
  EXPECT_TRUE(b->IsActive());
  EXPECT_EQ(b->GetRemaining(), 400u);
  b->Update(399);
  EXPECT_TRUE(b->IsActive());
  b->Update(1);
  EXPECT_FALSE(b->IsActive());

  // A cancel hides it at once.
  application.SendMessage(game::TMsgShowNotification{nullptr, nullptr, nullptr, game::kNotificationInvite});
  application.SendMessage(game::TMsgCancelNotification{game::kNotificationInvite});
  EXPECT_FALSE(b->IsActive());
  EXPECT_FALSE(b->IsVisible());
}

// ---- sticks ----

TEST_F(TouchControlsTest, AStickReportsItsDeflectionLimitedToThePressedRadius) {
  auto* s = Make<game::CTouchStick>(&game::CreateTouchStick, "{ .Size 32 .pressed_size 50 }");
  s->SetPosition(V2(100, 100));
  EXPECT_FALSE(s->OnTouch(Touch(kBegan, 132, 100)));  // on the circle: not taken
  EXPECT_TRUE(s->OnTouch(Touch(kBegan, 110, 100)));
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed}));
  EXPECT_FALSE(s->OnTouch(Touch(kMoved, 300, 100, kFinger2)));
  EXPECT_TRUE(s->OnTouch(Touch(kMoved, 210, 100)));
  EXPECT_FLOAT_EQ(Last().mX, 1.0f);
  EXPECT_FLOAT_EQ(Last().mY, 0.0f);
  EXPECT_FLOAT_EQ(s->GetKnob().x, 50.0f);
  EXPECT_TRUE(s->OnTouch(Touch(kMoved, 110, 130)));
  EXPECT_FLOAT_EQ(Last().mY, 0.6f);
  EXPECT_TRUE(s->IsHeld());
  // A release always reports a centred stick.
  EXPECT_TRUE(s->OnTouch(Touch(kEnded, 110, 130)));
  EXPECT_EQ(Last().mKind, kControlMoved);
  EXPECT_EQ(Last().mX, 0.0f);
  EXPECT_EQ(Last().mY, 0.0f);
  EXPECT_FLOAT_EQ(s->GetBaseOpacity(), 0.3f);
}

TEST_F(TouchControlsTest, StickOnFirstTouchDeflectsAtOnceButReportsAtTheFirstMove) {
  auto* s = Make<game::CTouchStick>(&game::CreateTouchStick, "{ .Size 32 .stick_on_first_touch true }");
  s->SetPosition(V2(100, 100));
  s->OnTouch(Touch(kBegan, 120, 100));
  EXPECT_FLOAT_EQ(s->GetKnobOffsetX(), 20.0f);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed}));
  s->OnTouch(Touch(kMoved, 120, 100));
  EXPECT_FLOAT_EQ(Last().mX, 20.0f / 32.0f);
}

TEST_F(TouchControlsTest, TheDrawnKnobEasesTowardTheKnob) {
  auto* s = Make<game::CTouchStick>(&game::CreateTouchStick, "{ .Size 32 .offset_scale 4 }");
  EXPECT_FLOAT_EQ(s->GetOffsetScale(), 0.004f);
  s->SetPosition(V2(0, 0));
  s->OnTouch(Touch(kBegan, 0, 0));
  s->OnTouch(Touch(kMoved, 20, 0));
  s->Update(0);
  EXPECT_FLOAT_EQ(s->GetDrawnKnob().x, 20.0f);
  s->OnTouch(Touch(kMoved, 10, 0));
  // Ten blends of 0.98 / 0.02 from 10 toward the previous 20.
  s->Update(10);
  const float keep = std::pow(0.98f, 10.0f);
  EXPECT_NEAR(s->GetDrawnKnob().x, 10.0f * keep + 20.0f * (1.0f - keep), 1e-4f);
  // Keyboard movement shows on the knob.
  mChannels.controls.SendMessage(game::TMsgStickFeedback{s, 0.5f, -1.0f});
  EXPECT_FLOAT_EQ(s->GetKnob().y, -32.0f);
}

TEST_F(TouchControlsTest, AZeroPressedSizeKeepsReportsFinite) {
  auto* s = Make<game::CTouchStick>(&game::CreateTouchStick, "{ .Size 32 .pressed_size 0 .on_pressed_fade_time 0 }");
  s->SetPosition(V2(0, 0));
  s->OnTouch(Touch(kBegan, 5, 5));
  s->OnTouch(Touch(kMoved, 25, 5));
  EXPECT_TRUE(std::isfinite(Last().mX));
  EXPECT_EQ(Last().mX, 0.0f);
  s->Update(16);
  EXPECT_TRUE(std::isfinite(s->GetDrawnKnob().x));
}

TEST_F(TouchControlsTest, AStickFadeTimeAtTheTopOfItsRangeDoesNotWrap) {
  auto* s = Make<game::CTouchStick>(&game::CreateTouchStick, "{ .Size 32 .on_pressed_fade_time 2147483647 }");
  s->SetPosition(V2(0, 0));
  s->Update(16);
  EXPECT_EQ(s->GetFade(), 1.0f);  // idle stays wholly idle
  s->OnTouch(Touch(kBegan, 0, 0));
  s->Update(1u << 30);
  EXPECT_NEAR(s->GetFade(), 0.5f, 1e-3f);
}

TEST_F(TouchControlsTest, AVirtualStickAppearsUnderTheFingerAndIsDraggedAlong) {
  auto* v = Make<game::CVirtualStick>(&game::CreateVirtualStick,
                                       "{ .Size 32 .pressed_size 50 .HalfSize [ 100 80 ] .AnimationTime 200 }");
  v->SetPosition(V2(200, 160));
  EXPECT_EQ(v->GetColourAlpha(), 0.0f);
  EXPECT_FALSE(v->OnTouch(Touch(kBegan, 301, 160)));  // outside the zone
  EXPECT_TRUE(v->OnTouch(Touch(kBegan, 150, 150)));
  EXPECT_TRUE(Kinds().empty());  // no report on landing
  EXPECT_EQ(v->GetCentre().x, 150.0f);
  v->Update(100);
  EXPECT_FLOAT_EQ(v->GetColourAlpha(), 0.5f);
  v->Update(100);
  EXPECT_FLOAT_EQ(v->GetColourAlpha(), 1.0f);
  EXPECT_TRUE(v->OnTouch(Touch(kMoved, 230, 150)));  // 80 units: dragged 30 toward the finger
  EXPECT_FLOAT_EQ(v->GetCentre().x, 180.0f);
  EXPECT_FLOAT_EQ(Last().mX, 1.0f);
  EXPECT_TRUE(v->OnTouch(Touch(kMoved, 200, 150)));  // back within the radius: the centre stays
  EXPECT_FLOAT_EQ(v->GetCentre().x, 180.0f);
  EXPECT_FLOAT_EQ(Last().mX, 0.4f);
  v->Cancel();
  EXPECT_EQ(v->GetColourAlpha(), 0.0f);
  EXPECT_EQ(Last().mX, 0.0f);
  V2 centre(1, 1), extent(1, 1);
  v->GetBounds(centre, extent);
  EXPECT_EQ(extent.x, 0.0f);
  EXPECT_EQ(v->GetPosition().x, 200.0f);
}

TEST_F(TouchControlsTest, TheFactoryMakesTheBuiltKinds) {
  for (const char* kind : {"button", "Stick", "VirtualStick", "FireButton", "scope", "InviteNotificationButton",
                           "Camera", "TapAndHold"}) {
    mDocs.push_back(std::make_unique<datatest::TextRes>(std::string("{ .type ") + kind + " }"));
    game::CHUDElement* e = game::CreateHUDElement("x", mDocs.back()->root(), &mChannels.hud, resLock(), nullptr, nullptr);
    ASSERT_NE(e, nullptr) << kind;
    mElements.emplace_back(e);
    EXPECT_EQ(e->GetCategory(), 1) << kind;
  }
}

// ---- the touch camera and tap-and-hold ----

TEST_F(TouchControlsTest, ASwipeDrainsIntoLookSharesFrameByFrame) {
  auto* c = Make<game::CTouchCamera>(&game::CreateTouchCamera, "{ .size [ 200 100 ] .precission [ 2 1 ] }");
  c->SetPosition(V2(100, 50));
  EXPECT_FALSE(c->OnTouch(Touch(kBegan, 201, 50)));  // outside
  EXPECT_TRUE(c->OnTouch(Touch(kBegan, 200, 100)));  // the corner: bounds are inclusive
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed}));
  EXPECT_FALSE(c->OnTouch(Touch(kMoved, 10, 10, kFinger2)));  // another finger
  c->OnTouch(Touch(kMoved, 200, 100));  // the first move only marks where the swipe starts
  c->OnTouch(Touch(kMoved, 0, 100));    // 200 to the left, 2 units a look unit: 100
  c->OnTouch(Touch(kMoved, 0, 130));    // 30 down: -30
  EXPECT_FLOAT_EQ(c->GetAccumulated().x, 100.0f);
  EXPECT_FLOAT_EQ(c->GetAccumulated().y, -30.0f);
  // Speed 50 at 30 ms a frame: the first share is 100 (1 - 0.98^30); every share together is the swipe.
  mReports.Clear();
  c->PostUpdate(30);
  EXPECT_NEAR(Last().mX, 100.0f * (1.0f - std::pow(0.98f, 30.0f)), 1e-3f);
  EXPECT_NEAR(Last().mX, 45.5f, 0.05f);
  float sum = Last().mX;
  for (int i = 0; i < 200; ++i) {
    c->PostUpdate(30);
    sum += Last().mX;
  }
  EXPECT_NEAR(sum, 100.0f, 1e-3f);
  c->PostUpdate(0);  // a frame of no time releases nothing but still reports
  EXPECT_EQ(Last().mKind, kControlMoved);
  EXPECT_EQ(Last().mX, 0.0f);
  // The release drops what is left and reports kind 2.
  c->OnTouch(Touch(kMoved, 100, 130));
  EXPECT_TRUE(c->OnTouch(Touch(kEnded, 100, 130)));
  EXPECT_EQ(Last().mKind, kControlReleasedInside);
  EXPECT_EQ(c->GetAccumulated().x, 0.0f);
}

TEST_F(TouchControlsTest, CameraAxesBlockInvertAndSensitivity) {
  const struct {
    const char* keys;
    float sensitivity;
    bool invert;
    game::TMsgBlockAxis block;
    float x, y;
  } cases[] = {
      {".speed 1", 0.5f, false, {0, 0}, 10.0f, 20.0f},  // a speed at most 1: all in the next frame
      {".speed 0.5", 0.5f, true, {0, 0}, 10.0f, -20.0f},  // inverted: y only
      {".speed 1", 0.5f, false, {1, 0}, 10.0f, 0.0f},   // vertical blocked, x goes on
      {".speed 1", 0.5f, false, {0, 1}, 0.0f, 20.0f},
      {".speed 1", 1.0f, false, {0, 0}, 20.0f, 40.0f},  // most sensitive: divisor 0.5
      {".speed 1", -3.0f, false, {0, 0}, 10.0f / 1.5f, 20.0f / 1.5f},
      // Zero divisors: a speed of 0 releases at once, a precision of 0 counts as 1.
      {".speed 0 .precission [ 0 0 ]", 0.5f, false, {0, 0}, 10.0f, 20.0f},
      {".speed -5", 0.5f, false, {0, 0}, 10.0f, 20.0f},
  };
  for (const auto& k : cases) {
    auto* c = Make<game::CTouchCamera>(&game::CreateTouchCamera, std::string("{ .size [ 100 100 ] ") + k.keys + " }");
    c->SetPosition(V2(50, 50));
    c->SetSensitivity(k.sensitivity);
    c->SetInvertVertical(k.invert);
    mChannels.hud.SendMessage(k.block);
    c->OnTouch(Touch(kBegan, 50, 50));
    c->OnTouch(Touch(kMoved, 50, 50));
    c->OnTouch(Touch(kMoved, 40, 30));
    c->PostUpdate(16);
    EXPECT_FLOAT_EQ(Last().mX, k.x) << k.keys << " " << k.sensitivity;
    EXPECT_FLOAT_EQ(Last().mY, k.y) << k.keys << " " << k.sensitivity;
    c->PostUpdate(16);
    EXPECT_EQ(Last().mX, 0.0f) << k.keys;
    mChannels.hud.SendMessage(game::TMsgBlockAxis{0, 0});
    // A cancel drops the swipe without a report.
    c->OnTouch(Touch(kMoved, 0, 0));
    mReports.Clear();
    c->Cancel();
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(c->GetAccumulated().x, 0.0f);
  }
}

TEST_F(TouchControlsTest, TapAndHoldPressesOnQuickTapsAndHoldsTheSecond) {
  auto* t = Make<game::CTapAndHoldControl>(&game::CreateTapAndHold,
                                           "{ .Size [ 100 50 ] .FirstTapTimeMax 300 .TapDistanceThreshold 10 }");
  t->SetPosition(V2(100, 100));
  // A 100 ms tap: pressed at the release, ended 300 ms later. Touches are never consumed.
  EXPECT_FALSE(t->OnTouch(Touch(kBegan, 100, 100)));
  t->Update(100);
  EXPECT_FALSE(t->OnTouch(Touch(kEnded, 100, 100)));
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed}));
  t->Update(300);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed}));
  t->Update(1);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlReleasedOutside}));
  EXPECT_EQ(t->GetState(), game::CTapAndHoldControl::kIdle);
  // A 400 ms touch: no press, the end all the same 300 ms after its release.
  mReports.Clear();
  t->OnTouch(Touch(kBegan, 150, 120));
  t->Update(400);
  t->OnTouch(Touch(kEnded, 150, 120));
  t->Update(301);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlReleasedOutside}));
  // A second touch near the first within the time holds the press until 300 ms after its release.
  mReports.Clear();
  t->OnTouch(Touch(kBegan, 120, 120));
  t->Update(50);
  t->OnTouch(Touch(kEnded, 120, 120));
  t->Update(200);
  t->OnTouch(Touch(kBegan, 125, 125));
  EXPECT_EQ(t->GetState(), game::CTapAndHoldControl::kHeld);
  t->Update(5000);  // held: no end however long
  t->OnTouch(Touch(kEnded, 125, 125));
  t->Update(300);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlPressed}));
  t->Update(1);
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlPressed, kControlReleasedOutside}));
  // A second touch too far away presses nothing; a cancel while tapped ends it, idle it is silent.
  mReports.Clear();
  t->OnTouch(Touch(kBegan, 100, 100));
  t->OnTouch(Touch(kEnded, 100, 100));
  t->OnTouch(Touch(kBegan, 150, 100));
  EXPECT_EQ(t->GetState(), game::CTapAndHoldControl::kTapped);
  t->Cancel();
  EXPECT_EQ(Kinds(), (std::vector<s32>{kControlPressed, kControlReleasedOutside}));
  t->Cancel();
  EXPECT_EQ(Kinds().size(), 2u);
  EXPECT_FALSE(t->OnTouch(Touch(kBegan, 201, 100)));  // outside the rectangle: not taken
  t->OnTouch(Touch(kEnded, 201, 100));
  EXPECT_EQ(t->GetState(), game::CTapAndHoldControl::kIdle);
}

}  // namespace
}  // namespace qoz::test
