#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qot/input/Input.h"
#include "qot/tick/Screen.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::input;

struct TSeen {
  std::vector<TMyEventHolder> events;
  void On(const TInputEvent& e) { events.emplace_back(e); }
  TInputListener Delegate() { return dtl::make_delegate(this, &TSeen::On); }
};

TInputEventButton Button(int action, int key) {
  TInputEventButton b;
  b.mKind = EInputEventKind_Button;
  b.mAction = action;
  b.mKey = key;
  return b;
}

TInputEventTouch Touch(int phase, int x, int y) {
  TInputEventTouch t;
  t.mKind = EInputEventKind_Touch;
  t.mPhase = phase;
  t.mX = x;
  t.mY = y;
  return t;
}

struct InputTest : ::testing::Test {
  TSeen seen;
  void SetUp() override {
    ResetInputRecorders();
    ResetScreenParameters();
    AddListener(seen.Delegate());
  }
  void TearDown() override {
    ShutdownInput();
    ResetInputRecorders();
    ResetScreenParameters();
  }
};

TEST_F(InputTest, FullQueueDropsTheOldestAndListenersSeeTheRestInOrder) {
  for (int i = 0; i < 130; ++i) PushEvent(Button(EButtonAction_Pressed, i));
  UpdateInput(1000);
  ASSERT_EQ(seen.events.size(), 128u);
  for (u32 i = 0; i < 128; ++i)
    EXPECT_EQ(static_cast<const TInputEventButton&>(seen.events[i].Get()).mKey, int(i + 2));
  seen.events.clear();
  UpdateInput(1016);
  EXPECT_TRUE(seen.events.empty());
}

TEST_F(InputTest, EventsKeepTheFieldsOfTheirKindOnly) {
  TInputEventStick stick;
  stick.mKind = EInputEventKind_Stick;
  stick.mTime = 77;
  stick.mX = 0.5f;
  stick.mY = -0.25f;
  stick.mStick = EStick_Right;
  PushEvent(stick);
  TInputEventTouch odd = Touch(1, 5, 6);
  odd.mKind = 9;  // not a kind the queue knows
  PushEvent(odd);
  UpdateInput(1);
  ASSERT_EQ(seen.events.size(), 2u);
  const auto& s = static_cast<const TInputEventStick&>(seen.events[0].Get());
  EXPECT_EQ(s.mTime, 77u);
  EXPECT_FLOAT_EQ(s.mX, 0.5f);
  EXPECT_FLOAT_EQ(s.mY, -0.25f);
  EXPECT_EQ(s.mStick, EStick_Right);
  const auto& zero = static_cast<const TInputEventTouch&>(seen.events[1].Get());
  EXPECT_EQ(zero.mKind, EInputEventKind_None);
  EXPECT_EQ(zero.mX, 0);
  EXPECT_EQ(zero.mY, 0);
}

TEST_F(InputTest, ListenerRegisteredTwiceIsCalledOnce) {
  AddListener(seen.Delegate());
  PushEvent(Button(EButtonAction_Pressed, 17));
  UpdateInput(5);
  EXPECT_EQ(seen.events.size(), 1u);
  RemoveListener(seen.Delegate());
  PushEvent(Button(EButtonAction_Released, 17));
  UpdateInput(6);
  EXPECT_EQ(seen.events.size(), 1u);
}

TEST_F(InputTest, TouchesReachListenersInDesignCoordinates) {
  SetScreenSize(768, 1024);
  SetVirtualScreenSize(512, 384);  // a landscape design on a portrait surface: a quarter turn
  ASSERT_EQ(GetScreenRotationMode(), 1);
  PushEvent(Touch(ETouchPhase_Began, 0, 0));
  PushEvent(Touch(ETouchPhase_Moved, 100, 200));
  UpdateInput(10);
  ASSERT_EQ(seen.events.size(), 2u);
  // (0, 0) is the top-right corner of the turned 1024 x 768 screen, scaled by half to the design.
  const auto& corner = static_cast<const TInputEventTouch&>(seen.events[0].Get());
  EXPECT_EQ(corner.mX, 512);
  EXPECT_EQ(corner.mY, 0);
  const auto& moved = static_cast<const TInputEventTouch&>(seen.events[1].Get());
  EXPECT_EQ(moved.mX, 412);  // screen (824, 100)
  EXPECT_EQ(moved.mY, 50);
}

TEST_F(InputTest, KeyFractionsOfAFrame) {
  InitInput(true, true, true);
  PublishInput(1000);  // frame starts at 1000

  PushEvent(Button(EButtonAction_Pressed, EKeyCode_A));   // tapped within the frame
  PushEvent(Button(EButtonAction_Released, EKeyCode_A));
  PushEvent(Button(EButtonAction_Pressed, EKeyCode_B));   // pressed a quarter into the frame
  PushEvent(Button(EButtonAction_Pressed, EKeyCode_X));   // held on into the next frames
  UpdateInput(1010);
  PublishInput(1040);
  EXPECT_GT(GetKeyPressedFraction(EKeyCode_A), 0.0f);
  EXPECT_FALSE(IsKeyDown(EKeyCode_A));
  EXPECT_FLOAT_EQ(GetKeyPressedFraction(EKeyCode_B), 0.75f);
  EXPECT_TRUE(IsKeyDown(EKeyCode_B));
  EXPECT_FLOAT_EQ(GetKeyPressedFraction(EKeyCode_Y), 0.0f);
  u32 count = 0;
  const TInputEventButton* buttons = GetPublishedButtons(count);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(buttons[0].mTime, 1010u);  // stamped by the frame that dispatched them

  // Held through the whole next frame.
  PublishInput(1080);
  EXPECT_FLOAT_EQ(GetKeyPressedFraction(EKeyCode_X), 1.0f);
  EXPECT_FLOAT_EQ(GetKeyPressedFraction(EKeyCode_A), 0.0f);
  GetPublishedButtons(count);
  EXPECT_EQ(count, 0u);

  // Released half-way.
  PushEvent(Button(EButtonAction_Released, EKeyCode_X));
  UpdateInput(1100);
  PublishInput(1120);
  EXPECT_FLOAT_EQ(GetKeyPressedFraction(EKeyCode_X), 0.5f);
}

TEST_F(InputTest, RecordersKeep511EventsAndPublishOnlyForward) {
  InitInput(false, true, true);
  for (int i = 0; i < 600; ++i) {
    PushEvent(Touch(ETouchPhase_Moved, i, i));
    if (i % 100 == 99) UpdateInput(50);
  }
  UpdateInput(50);
  PublishInput(100);
  u32 count = 0;
  const TInputEventTouch* touches = GetPublishedTouches(count);
  EXPECT_EQ(count, 511u);
  EXPECT_EQ(touches[510].mX, 510);
  EXPECT_EQ(touches[0].mTime, 50u);

  TInputEventAccelerometer a;
  a.mKind = EInputEventKind_Accelerometer;
  a.mZ = -1.0f;
  PushEvent(a);
  UpdateInput(120);
  PublishInput(100);  // not later than the last publication: the reading waits
  GetPublishedAccelerometer(count);
  EXPECT_EQ(count, 0u);
  PublishInput(140);
  const TInputEventAccelerometer* readings = GetPublishedAccelerometer(count);
  ASSERT_EQ(count, 1u);
  EXPECT_FLOAT_EQ(readings[0].mZ, -1.0f);
  EXPECT_EQ(readings[0].mTime, 120u);
}

struct TPusher {
  int calls = 0;
  void On(const TInputEvent&) {
    ++calls;
    PushEvent(Button(EButtonAction_Pressed, 1));  // would wait on the lock it runs under
  }
};

TEST_F(InputTest, ListenerThatPushesDoesNotHangTheDispatch) {
  TPusher pusher;
  AddListener(dtl::make_delegate(&pusher, &TPusher::On));
  PushEvent(Button(EButtonAction_Pressed, 2));
  UpdateInput(1);
  EXPECT_EQ(pusher.calls, 1);
  UpdateInput(2);
  EXPECT_EQ(pusher.calls, 1);
}

// Removes itself, and optionally another listener, when called.
struct TLeaver {
  std::vector<int>* log;
  int id;
  TInputListener other;
  void On(const TInputEvent&) {
    log->push_back(id);
    RemoveListener(dtl::make_delegate(this, &TLeaver::On));
    if (!other.is_null()) RemoveListener(other);
  }
};

struct TLogger {
  std::vector<int>* log;
  int id;
  void On(const TInputEvent&) { log->push_back(id); }
};

// A listener removed by an earlier one in the same pass is not called after its removal.
TEST_F(InputTest, EveryListenerStillListedAtItsTurnIsCalledOnce) {
  std::vector<int> log;
  TLogger b{&log, 2}, c{&log, 3};
  const TInputListener cd = dtl::make_delegate(&c, &TLogger::On);
  TLeaver a{&log, 1, cd};  // removes itself and c
  AddListener(dtl::make_delegate(&a, &TLeaver::On));
  AddListener(dtl::make_delegate(&b, &TLogger::On));
  AddListener(cd);
  PushEvent(Button(EButtonAction_Pressed, 1));
  PushEvent(Button(EButtonAction_Released, 1));
  UpdateInput(1);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(seen.events.size(), 2u);
}

TEST(InputWithoutListeners, PushesRacingShutdownNeverReachAFreedQueue) {
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    while (!stop.load()) PushEvent(Button(EButtonAction_Pressed, 17));
  });
  TSeen seen;
  // At least 20,000 rounds, and on until a push has landed between a round's start and its update:
  // on a loaded machine the pusher may not run at all during the first ones.
  for (int round = 0; round < 20000 || (seen.events.empty() && round < 4000000); ++round) {
    AddListener(seen.Delegate());
    UpdateInput(u64(round));
    ShutdownInput();
  }
  stop = true;
  pusher.join();
  ResetInputRecorders();
  EXPECT_FALSE(seen.events.empty());
}

TEST(InputWithoutListeners, PushesAreIgnoredBeforeTheQueueExists) {
  PushEvent(Button(EButtonAction_Pressed, 17));
  TSeen seen;
  AddListener(seen.Delegate());
  UpdateInput(1);
  EXPECT_TRUE(seen.events.empty());
  ShutdownInput();
}

}  // namespace
