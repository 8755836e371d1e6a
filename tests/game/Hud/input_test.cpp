// The player input: traces from mouse (as touch) and key events through the HUD's controls to the
// player entity's action events.
#include <cmath>

#include "Actions/ActionNames.h"
#include "App/AppMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Hud/CPlayerInput.h"
#include "game/Data/DataTestRes.h"
#include "game/Hud/HudFixture.h"

namespace qoz::test {
namespace {

const char* const kHud =
    "{ .resolution [ 240 160 ] .Layout @\"hud_layout.txt\" .Elements { .default {"
    "  .ShootButton { .type button } .Move { .type button } .UberControl { .type button } .Aim { .type button }"
    "  .Camera { .type button } .Pause { .type button } .Camera_Stick { .type button } .Knife { .type button } } }"
    "  .Layout_Masks { .nouber { .Hide [ UberControl ] } .all { } } }";
const char* const kLayout =
    "{ .default { .ShootButton [ 200 120 ] .Move [ 10 120 ] .UberControl [ 0 0 ] .Aim [ 100 100 ] .Camera [ 0 40 ] .Pause [ 220 0 ]"
    "  .Camera_Stick [ 100 60 ] .Knife [ 150 60 ] } }";

class InputTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    game::CPlayerInput::ClearMovementKeys();
    Write("hud_layout.txt", kLayout);
    Write("hud.txt", kHud);
    mHud = std::make_unique<game::CHUD>(mLevel.get());
    mInput = std::make_unique<game::CPlayerInput>(mLevel.get());
    ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
    mPlayer.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
    mPlayer.mDescription->mType = 0;
    mPlayer.mId = 0x10000000;
    mLevel->SendMessage(game::TMsgEntityCreated{0, &mPlayer, game::CPositionDesc()});
    mActions.Listen<game::TMsgActionEvent>(&mPlayer.mChannel, "action");
  }
  void TearDown() override {
    mInput.reset();
    game::CPlayerInput::ClearMovementKeys();
    HudTest::TearDown();
  }
  std::vector<std::string> Events() {
    std::vector<std::string> names;
    for (const auto& e : mActions.Got<game::TMsgActionEvent>()) names.push_back(game::GetActionEventTableName(e.mEvent));
    mActions.Clear();
    return names;
  }
  void Touch(s32 phase, s32 x, s32 y) {
    qot::input::TInputEventTouch e;
    e.mKind = qot::input::EInputEventKind_Touch;
    e.mPhase = phase;
    e.mX = x;
    e.mY = y;
    mInput->OnTouchEvent(e);
  }
  int Key(s32 key, bool down, u32 modifiers = 0) {
    qot::input::TInputEventButton e;
    e.mKind = qot::input::EInputEventKind_Button;
    e.mAction = down ? qot::input::EButtonAction_Pressed : qot::input::EButtonAction_Released;
    e.mKey = key;
    e.mModifiers = modifiers;
    return mInput->OnKeyEvent(e);
  }

  void Layout(const char* mask) { mInput->GetControlsChannel()->SendMessage(game::TMsgHUDSetLayout{NS(mask), false}); }

  game::CEntity mPlayer;
  std::unique_ptr<game::CPlayerInput> mInput;
  Recorder mActions;
};

TEST_F(InputTest, TheHudPublishesItsControlsToTheirSlots) {
  EXPECT_EQ(mInput->GetControl(game::CPlayerInput::kShootButton), mHud->FindElement("ShootButton"));
  EXPECT_EQ(mInput->GetControl(game::CPlayerInput::kUberControl), mHud->FindElement("UberControl"));
  EXPECT_EQ(mInput->GetControl(game::CPlayerInput::kCamera), mHud->FindElement("camera"));
  EXPECT_EQ(mInput->GetControl(game::CPlayerInput::kInvite), nullptr);
  // Without the game parameter the stick's own range stands: never an infinite scale.
  EXPECT_EQ(mInput->GetMoveScale(), 1.0f);
}

TEST_F(InputTest, AMouseClickOnTheShootButtonShootsEveryFrameUntilReleased) {
  // Screen pixels: the design resolution is half the screen's.
  Touch(qot::input::ETouchPhase_Began, 405, 245);
  EXPECT_TRUE(mInput->IsShooting());
  mInput->Update();
  mInput->Update();
  EXPECT_EQ(Events(), (std::vector<std::string>{"shoot", "shoot"}));
  Touch(qot::input::ETouchPhase_Ended, 405, 245);
  mInput->Update();
  EXPECT_EQ(Events(), (std::vector<std::string>{"cancel_shoot"}));
  // A click beside every control reaches none.
  Touch(qot::input::ETouchPhase_Began, 300, 20);
  EXPECT_FALSE(mInput->IsShooting());
  // Disabled controls ignore touches.
  mInput->GetControlsChannel()->SendMessage(game::TMsgSetAllControlsEnabled{0});
  Touch(qot::input::ETouchPhase_Began, 405, 245);
  EXPECT_FALSE(mInput->IsShooting());
}

TEST_F(InputTest, MovementKeysMoveDiagonallyAndEchoOnTheStick) {
  Recorder feedback;
  feedback.Listen<game::TMsgStickFeedback>(mInput->GetControlsChannel(), "feedback");
  Key(44, true);
  Key(55, true);
  const auto& got = mActions.Got<game::TMsgActionEvent>();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[1].mPlacement.mPosition.x, 0.7071f, 1e-4);
  EXPECT_NEAR(got[1].mPlacement.mPosition.y, 0.7071f, 1e-4);
  ASSERT_EQ(feedback.Got<game::TMsgStickFeedback>().size(), 2u);
  EXPECT_NEAR(feedback.Got<game::TMsgStickFeedback>()[1].mY, -0.7071f, 1e-4);
  Key(44, false);
  Key(55, false);
  EXPECT_EQ(mActions.Got<game::TMsgActionEvent>().back().mPlacement.mPosition.x, 0.0f);
  mActions.Clear();
  // Shoot on Enter, the controller's right trigger, a look key.
  Key(16, true);
  mInput->Update();
  Key(16, false);
  Key(73, true);
  Key(73, false);
  Key(66, true);
  EXPECT_EQ(Events(), (std::vector<std::string>{"movement", "shoot", "movement", "movement", "cancel_shoot",
                                                "movement", "movement", "look_at_begin"}));
}

// Developer keys share the player's codes (the notifications' "<" is 60, Delete's; the graphics
// debug mode's "6" is 54, back): they never act on the player and are left to the others.
TEST_F(InputTest, DeveloperKeysAreNotThePlayersControls) {
  for (const s32 key : {60, 54, 16, 46}) {
    EXPECT_EQ(Key(key, true, 1), 0) << key;
    Key(key, false, 1);
  }
  EXPECT_FALSE(mInput->IsShooting());
  EXPECT_TRUE(Events().empty());
  // The same code from the keyboard is the player's.
  Key(60, true);
  const std::vector<std::string> events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "suicide");
}

TEST_F(InputTest, WithoutTheUberControlShownKeysOnlyStopShooting) {
  Key(16, true);
  EXPECT_TRUE(mInput->IsShooting());
  mActions.Clear();
  mHud->FindElement("UberControl");
  mInput->GetControlsChannel()->SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayPause});
  Write("masks.txt", "");
  // Hide it through a mask of its own.
  mHud.reset();
  Write("hud.txt", std::string(kHud).insert(1, " .Layout_Masks { .nouber { .Hide [ UberControl ] } } "));
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{mInput->GetControlsChannel()});
  ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  mInput->GetControlsChannel()->SendMessage(game::TMsgHUDSetLayout{NS("nouber"), false});
  Key(46, true);
  EXPECT_FALSE(mInput->IsShooting());
  EXPECT_EQ(Events(), (std::vector<std::string>{"cancel_shoot"}));
}

TEST_F(InputTest, AnalogueSticksQuantiseMoveAndRateLook) {
  const auto stick = [&](s32 which, float x, float y) {
    qot::input::TInputEventStick e;
    e.mKind = qot::input::EInputEventKind_Stick;
    e.mStick = which;
    e.mX = x;
    e.mY = y;
    return mInput->OnAxisEvent(e);
  };
  EXPECT_EQ(stick(1, 0.3f, 0.09f), 1);
  mInput->Update();
  const auto& got = mActions.Got<game::TMsgActionEvent>();
  ASSERT_FALSE(got.empty());
  EXPECT_FLOAT_EQ(got[0].mPlacement.mPosition.y, 0.25f);  // (-y, x): x 0.3 -> 0.25, y 0.09 -> 0
  mActions.Clear();
  EXPECT_EQ(stick(2, 0.7f, 0.0f), 1);
  mInput->Update();
  mInput->Update();
  const auto& look = mActions.Got<game::TMsgActionEvent>();
  ASSERT_GE(look.size(), 2u);
  EXPECT_NEAR(look[look.size() - 1].mPlacement.mPosition.x, -0.05f, 1e-6);
  EXPECT_EQ(game::GetActionEventTableName(look[look.size() - 2].mEvent), std::string("look_at_begin"));
  EXPECT_EQ(stick(7, 0.5f, 0.5f), 0);
}

TEST_F(InputTest, ControlReportsBecomeActions) {
  auto* move = static_cast<TestButton*>(mHud->FindElement("Move"));
  auto* aim = static_cast<TestButton*>(mHud->FindElement("Aim"));
  // A deflection past the stick's range is cut to unit length: (0.6, 0.8) is already unit.
  move->Send(game::kControlMoved, 1.2f, 1.6f);
  const auto& got = mActions.Got<game::TMsgActionEvent>();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0].mPlacement.mPosition.x, -0.8f);
  EXPECT_FLOAT_EQ(got[0].mPlacement.mPosition.y, 0.6f);
  mActions.Clear();
  // Aim toggles on a press; released outside while aiming, it ends; while on, every frame aims.
  aim->Send(game::kControlPressed);
  EXPECT_TRUE(mInput->IsAiming());
  mInput->Update();
  aim->Send(game::kControlPressed);
  EXPECT_FALSE(mInput->IsAiming());
  aim->Send(game::kControlPressed);
  aim->Send(game::kControlReleasedInside);
  EXPECT_TRUE(mInput->IsAiming());
  aim->Send(game::kControlReleasedOutside);
  EXPECT_FALSE(mInput->IsAiming());
  std::vector<bool> flags;
  for (const auto& e : mActions.Got<game::TMsgActionEvent>()) flags.push_back(e.mFlag);
  EXPECT_EQ(Events(), (std::vector<std::string>{"aim", "aim", "aim", "aim", "aim"}));
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false, true, false}));
  // Cancelling the controls sends a zero movement.
  mInput->GetControlsChannel()->SendMessage(game::TMsgCancelHUDControls{});
  EXPECT_EQ(Events(), (std::vector<std::string>{"movement"}));
}

TEST_F(InputTest, TheCameraLooksAndThePauseButtonPauses) {
  auto* camera = static_cast<TestButton*>(mHud->FindElement("Camera"));
  Recorder style;
  style.Listen<game::TMsgHUDSettingsControlStyle>(mInput->GetControlsChannel(), "style");
  camera->Send(game::kControlPressed);
  camera->Send(game::kControlMoved, 0.25f, -0.5f);
  camera->Send(game::kControlReleasedInside);
  const auto& got = mActions.Got<game::TMsgActionEvent>();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].mPlacement.mPosition.x, 0.25f);
  EXPECT_EQ(got[1].mPlacement.mPosition.y, -0.5f);
  EXPECT_EQ(Events(), (std::vector<std::string>{"look_at_begin", "look_at", "look_at_end"}));
  EXPECT_EQ(style.trace.size(), 1u);  // the press asks for the settings' layout

  game::CChannel application("Application");
  Recorder paused;
  paused.Listen<game::TMsgActionEvent>(&application, "pause");
  static_cast<TestButton*>(mHud->FindElement("Pause"))->Send(game::kControlPressed);
  ASSERT_EQ(paused.Got<game::TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(game::GetActionEventTableName(paused.Got<game::TMsgActionEvent>()[0].mEvent), std::string("pause"));
  EXPECT_TRUE(Events().empty());
}

// The device profile's game parameters: the stick's range and the inactivity time.
TEST_F(InputTest, TheStickRangeAndInactivityComeFromTheGameParameters) {
  UseDeviceStats(".move_stick_max [ 0.5 ] .controls_inactivity_time [ 10 ]");
  mInput = std::make_unique<game::CPlayerInput>(mLevel.get());
  mHud.reset();
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{mInput->GetControlsChannel()});
  ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  mLevel->SendMessage(game::TMsgEntityCreated{0, &mPlayer, game::CPositionDesc()});
  EXPECT_EQ(mInput->GetMoveScale(), 2.0f);
  // (0.6, 0.8) doubled is (1.2, 1.6), cut to unit length.
  static_cast<TestButton*>(mHud->FindElement("Move"))->Send(game::kControlMoved, 0.6f, 0.8f);
  ASSERT_EQ(mActions.Got<game::TMsgActionEvent>().size(), 1u);
  EXPECT_FLOAT_EQ(mActions.Got<game::TMsgActionEvent>()[0].mPlacement.mPosition.x, -0.8f);

  game::CChannel application("Application");
  Recorder idle;
  idle.Listen<game::TMsgPlayerInactivity>(&application, "idle");
  mInput->GetControlsChannel()->SendMessage(game::TMsgNotifyPlayerInactivity{1});
  for (int frame = 1; frame < 300; ++frame) mInput->Update();
  EXPECT_TRUE(idle.trace.empty());
  mInput->Update();  // frame 300 without input
  EXPECT_EQ(idle.trace.size(), 1u);
  mInput->Update();
  EXPECT_EQ(idle.trace.size(), 2u);
  Touch(qot::input::ETouchPhase_Began, 1, 1);  // a touch starts the count again
  mInput->Update();
  EXPECT_EQ(idle.trace.size(), 2u);
  game::CDeviceProfiles::Get()->Unload();
}

// The match's end takes the HUD away while the player input lives on with the level: the controls it
// was given are gone with it, also while a look key is held.
TEST_F(InputTest, ThePlayerInputOutlivesTheHudsControls) {
  ASSERT_NE(mInput->GetControl(game::CPlayerInput::kCameraStick), nullptr);
  Key(66, true);
  mActions.Clear();
  mInput->Update();
  EXPECT_EQ(mActions.trace.size(), 1u);  // a step
  mHud.reset();
  EXPECT_EQ(mInput->GetControl(game::CPlayerInput::kCameraStick), nullptr);
  EXPECT_EQ(mInput->GetControl(game::CPlayerInput::kKnife), nullptr);
  mInput->GetControlsChannel()->SendMessage(game::TMsgSetControlActive{game::CPlayerInput::kKnife, 0});
  mActions.Clear();
  mInput->Update();
  EXPECT_TRUE(mActions.trace.empty());
}

// A key let go while keys are not taken (the layout shown has no "UberControl", as while dead) is let
// go all the same: nothing is sent then, but it neither looks on nor moves on once keys count again.
TEST_F(InputTest, AKeyReleasedWhileKeysAreNotTakenIsNotHeldAfter) {
  Key(66, true);
  Key(44, true);
  Layout("nouber");
  Key(66, false);
  Key(44, false);
  Layout("all");
  mActions.Clear();
  mInput->Update();
  EXPECT_TRUE(mActions.trace.empty());  // no look step
  Key(55, true);
  const auto& got = mActions.Got<game::TMsgActionEvent>();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].mPlacement.mPosition.x, 0.0f);  // right only, not forward
  EXPECT_EQ(got[0].mPlacement.mPosition.y, 1.0f);
  // So too while every control is disabled.
  Key(67, true);
  mInput->GetControlsChannel()->SendMessage(game::TMsgSetAllControlsEnabled{0});
  Key(67, false);
  Key(55, false);
  mInput->GetControlsChannel()->SendMessage(game::TMsgSetAllControlsEnabled{1});
  mActions.Clear();
  mInput->Update();
  Key(53, true);
  const auto& left = mActions.Got<game::TMsgActionEvent>();
  ASSERT_EQ(left.size(), 1u);  // no look step
  EXPECT_EQ(left[0].mPlacement.mPosition.x, 0.0f);  // left only
  EXPECT_EQ(left[0].mPlacement.mPosition.y, -1.0f);
}

}  // namespace
}  // namespace qoz::test
