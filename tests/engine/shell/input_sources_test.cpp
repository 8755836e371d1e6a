// Scripted input arriving as the runtime's records, in order: touches with the render scale,
// controller buttons, pause, sticks and tilt; and the view's scales and coordinate conversion.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sal/TempDir.h"
#include "qot/input/Input.h"
#include "qot/modules/CApplication.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "sal/device.h"
#include "shell/AppMain.h"
#include "shell/GLView.h"

namespace {
using namespace qoz;
using namespace qoz::sal;
using namespace qoz::qot::input;

std::vector<TMyEventHolder> gSeen;
void Record(const TInputEvent& e) { gSeen.emplace_back(e); }

struct InputSources : ::testing::Test {
  TInputListener listener = dtl::static_delegate<void(const TInputEvent&), &Record>();
  void SetUp() override {
    gSeen.clear();
    AddListener(listener);  // makes the queue
    qot::SetVirtualScreenSize(1280, 720);
    qot::SetScreenSize(1280, 720);
    GetGLView().SetBounds(1280, 720);
  }
  void TearDown() override {
    ShutdownInput();
    qot::ResetScreenParameters();
    GetGLView().Reset();
    ResetInputSources();
    qot::SetApplication(nullptr);
  }
  std::vector<TMyEventHolder>& Dispatch() {
    UpdateInput(0);
    return gSeen;
  }
  template <class T>
  static const T& As(const TMyEventHolder& h) {
    return static_cast<const T&>(h.Get());
  }
};

TEST_F(InputSources, TouchesAreScaledTruncatedAndTaggedSingleOrSeveral) {
  // Render scale 0.5 on a doubled screen: one pixel per point.
  GetGLView().SetScreenScale(2.0f);
  GetGLView().SetRenderScale(0.5f);
  EXPECT_EQ(GetTouchScale(), 1.0f);
  const TTouchPoint one[] = {{100.7f, 50.2f, &gSeen}};
  PushTouchEvent(ETouchReport_Began, one, 1);
  int a = 0, b = 0;
  const TTouchPoint pinch[] = {{10.0f, 20.0f, &a}, {30.9f, 40.9f, &b}};
  PushTouchEvent(ETouchReport_Moved, pinch, 2);
  PushTouchEvent(ETouchReport_Ended, pinch, 2);  // cancelled touches end the same way

  const auto& seen = Dispatch();
  ASSERT_EQ(seen.size(), 5u);
  const struct {
    s32 phase, x, y, cls;
    const void* id;
  } expected[] = {{1, 100, 50, 1, &gSeen}, {3, 10, 20, 3, &a}, {3, 30, 40, 3, &b}, {2, 10, 20, 3, &a}, {2, 30, 40, 3, &b}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& t = As<TInputEventTouch>(seen[i]);
    EXPECT_EQ(t.mKind, EInputEventKind_Touch);
    EXPECT_EQ(t.mPhase, expected[i].phase);
    EXPECT_EQ(t.mX, expected[i].x);
    EXPECT_EQ(t.mY, expected[i].y);
    EXPECT_EQ(t.mOne, 1);
    EXPECT_EQ(t.mTouchClass, expected[i].cls);
    EXPECT_EQ(t.mTouchId, expected[i].id);
  }
}

TEST_F(InputSources, ControllerButtonsPauseAndSticksAsRecords) {
  AddGameController(7, true);
  OnGamepadButton(7, EGamepadElement_A, 1.0f, true);  // not enabled yet: nothing
  EnableGameControllers(true, false);
  OnGamepadButton(7, EGamepadElement_B, 0.0f, false);
  OnGamepadButton(8, EGamepadElement_A, 1.0f, true);  // another controller: no handler
  OnGamepadPause(7);
  OnGamepadAxis(7, EGamepadPad_RightThumbstick, 0.25f, 1.0f);
  OnGamepadAxis(7, EGamepadPad_ExtendedDirectionPad, -1.0f, 0.0f);
  OnGamepadButton(7, EGamepadElement_RightTrigger, 1.0f, true);

  const auto& seen = Dispatch();
  ASSERT_EQ(seen.size(), 6u);
  const auto& b = As<TInputEventButton>(seen[0]);
  EXPECT_EQ(b.mKind, EInputEventKind_Button);
  EXPECT_EQ(b.mAction, 2);
  EXPECT_EQ(b.mKey, 18);
  EXPECT_EQ(As<TInputEventButton>(seen[1]).mKey, 52);
  EXPECT_EQ(As<TInputEventButton>(seen[1]).mAction, 1);
  EXPECT_EQ(As<TInputEventButton>(seen[2]).mKey, 52);
  EXPECT_EQ(As<TInputEventButton>(seen[2]).mAction, 2);
  const auto& stick = As<TInputEventStick>(seen[3]);
  EXPECT_EQ(stick.mKind, EInputEventKind_Stick);
  EXPECT_EQ(stick.mX, 0.25f);
  EXPECT_EQ(stick.mY, -1.0f);
  EXPECT_EQ(stick.mStick, 2);
  EXPECT_EQ(As<TInputEventStick>(seen[4]).mStick, 0);
  EXPECT_EQ(As<TInputEventButton>(seen[5]).mKey, 73);
}

TEST_F(InputSources, KeyCodesOfEveryElement) {
  const s32 codes[] = {17, 18, 75, 76, 71, 73, 72, 74};
  for (s32 e = 0; e < EGamepadElement_Count; ++e) EXPECT_EQ(GamepadKeyCode(EGamepadElement(e)), codes[e]);
}

TEST_F(InputSources, StandardGamepadOnlyWhenAllowedAndWithoutTriggers) {
  AddGameController(3, false);
  EnableGameControllers(true, false);
  OnGamepadButton(3, EGamepadElement_A, 1.0f, true);
  EXPECT_TRUE(Dispatch().empty());

  InitGameControllers(true, true);
  OnGamepadButton(3, EGamepadElement_A, 1.0f, true);
  OnGamepadButton(3, EGamepadElement_LeftTrigger, 1.0f, true);
  OnGamepadAxis(3, EGamepadPad_LeftThumbstick, 1.0f, 0.0f);
  OnGamepadAxis(3, EGamepadPad_StandardDirectionPad, 0.0f, -1.0f);
  OnGamepadPause(3);
  const auto& seen = Dispatch();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(As<TInputEventButton>(seen[0]).mKey, 17);
  EXPECT_EQ(As<TInputEventStick>(seen[1]).mStick, 1);
  EXPECT_EQ(As<TInputEventStick>(seen[1]).mY, 1.0f);

  // The last controller to connect decides; one leaving detaches the handlers.
  gSeen.clear();
  AddGameController(4, true);
  OnGameControllerConnected();
  OnGamepadButton(4, EGamepadElement_LeftTrigger, 1.0f, true);
  OnGamepadButton(3, EGamepadElement_A, 1.0f, true);
  RemoveGameController(4);
  OnGamepadButton(4, EGamepadElement_A, 1.0f, true);
  ASSERT_EQ(Dispatch().size(), 1u);
  EXPECT_EQ(As<TInputEventButton>(gSeen[0]).mKey, 71);
}

struct TTilt : ITiltSource {
  bool Sample(double& x, double& y, double& z) override {
    x = 0.1;
    y = -0.2;
    z = -0.9;
    return true;
  }
};

TEST_F(InputSources, TiltIsQueuedOnlyOnceTheApplicationExists) {
  TTilt tilt;
  SetTiltSource(&tilt);
  PollTiltSource();
  EXPECT_TRUE(Dispatch().empty());

  qot::CApplication app;
  qot::SetApplication(&app);
  PollTiltSource();
  const auto& seen = Dispatch();
  ASSERT_EQ(seen.size(), 1u);
  const auto& a = As<TInputEventAccelerometer>(seen[0]);
  EXPECT_EQ(a.mKind, EInputEventKind_Accelerometer);
  EXPECT_EQ(a.mX, 0.1f);
  EXPECT_EQ(a.mY, -0.2f);
  EXPECT_EQ(a.mZ, -0.9f);
}

TEST_F(InputSources, PadHeldInLandscapeLeftFlipsTilt) {
  test::ScopedEnv model("QOZ_DEVICE_MODEL", "iPad3,4");
  if (!IsPadIdiom()) GTEST_SKIP() << "the device model was read before this test could set it";
  qot::CApplication app;
  qot::SetApplication(&app);
  ASSERT_FALSE(OnInterfaceOrientation(EInterfaceOrientation_Portrait));
  ASSERT_TRUE(OnInterfaceOrientation(EInterfaceOrientation_LandscapeLeft));
  OnAccelerometerSample(0.1, -0.2, -0.9);
  ASSERT_TRUE(OnInterfaceOrientation(EInterfaceOrientation_LandscapeRight));
  OnAccelerometerSample(0.1, -0.2, -0.9);
  const auto& seen = Dispatch();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(As<TInputEventAccelerometer>(seen[0]).mX, -0.1f);
  EXPECT_EQ(As<TInputEventAccelerometer>(seen[0]).mY, 0.2f);
  EXPECT_EQ(As<TInputEventAccelerometer>(seen[0]).mZ, -0.9f);
  EXPECT_EQ(As<TInputEventAccelerometer>(seen[1]).mX, 0.1f);
}

TEST_F(InputSources, RenderScaleAndViewCoordinates) {
  SetRenderScale(0.5f);
  EXPECT_EQ(GetTouchScale(), 0.5f);
  SetRenderScale(0.0f);
  SetRenderScale(1.5f);
  SetRenderScale(-1.0f);
  EXPECT_EQ(GetTouchScale(), 0.5f);

  qot::SetVirtualScreenSize(640, 360);
  s32 x = -1, y = -1;
  ScreenToViewCoords(320, 90, x, y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 180);
  // No virtual size yet: nothing to scale by.
  qot::ResetScreenParameters();
  ScreenToViewCoords(320, 90, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace
