// The shell's life cycle and frame loop as a trace: unticked first frames, focus and background
// events and when they are delivered, the screen-saver refresh, the display link's interval, the
// application-module report, and whole runs that end by budget, signal, close or quit request.
#include <csignal>
#include <functional>
#include <map>

#include "support/AssertCapture.h"
#include "ShellFixture.h"
#include "engine/qot/TestClock.h"
#include "shell/ShellRun.h"

namespace {
using namespace qoz;
using namespace qoz::sal;
using test::DeliveredOsEvents;
using Events = std::vector<std::string>;

struct THost : IShellHost {
  std::vector<bool> calls;
  void SetIdleTimerDisabled(bool disabled) override { calls.push_back(disabled); }
};

struct AppShell : test::ShellFixture {
  CAppShell& shell = GetAppShell();
  THost host;
  void Start() {
    shell.SetHost(&host);
    shell.OnLaunch();
    shell.OnBecomeActive();
    ASSERT_TRUE(IsEngineReady());
  }
};

TEST_F(AppShell, FirstNineFramesRunNoTick) {
  Start();
  EXPECT_TRUE(shell.IsAnimating());
  EXPECT_TRUE(shell.IsTimerRunning());
  for (int i = 0; i < 9; ++i) shell.DrawFrame();
  EXPECT_EQ(shell.GetEngineTicks(), 0u);
  EXPECT_EQ(shell.GetFrameCounter(), 9u);
  shell.DrawFrame();
  EXPECT_EQ(shell.GetEngineTicks(), 1u);
  EXPECT_FALSE(shell.IsInsideOnTick());
  // The runtime's tick without an application keeps running.
  EXPECT_FALSE(shell.IsQuitRequested());
}

TEST_F(AppShell, TicksGoOnWhenTheFrameCounterWrapsAround) {
  Start();
  shell.SetFrameCounter(0xFFFFFFFEu);
  for (int i = 0; i < 4; ++i) shell.DrawFrame();
  EXPECT_EQ(shell.GetFrameCounter(), 2u);
  EXPECT_EQ(shell.GetEngineTicks(), 4u);
}

TEST_F(AppShell, FocusEventsAfterTheFirstActivationReachTheEngineWithTheTimer) {
  Start();
  shell.UpdateLoop();
  shell.UpdateLoop();
  EXPECT_EQ(DeliveredOsEvents(), Events{});  // the first activation sends none

  shell.OnResignActive();
  shell.UpdateLoop();
  EXPECT_EQ(DeliveredOsEvents(), Events{});  // still in the write half at the first read
  shell.UpdateLoop();
  EXPECT_EQ(DeliveredOsEvents(), Events{"2:0"});

  shell.OnBecomeActive();
  shell.UpdateLoop();
  shell.UpdateLoop();
  EXPECT_EQ(DeliveredOsEvents(), (Events{"2:0", "2:1"}));
}

TEST_F(AppShell, BackgroundIsDeliveredAtOnceForegroundWithTheTimer) {
  Start();
  shell.OnEnterBackground();
  EXPECT_FALSE(shell.IsAnimating());
  EXPECT_EQ(DeliveredOsEvents(), Events{"4"});
  const u32 frames = shell.GetFrameCounter();
  shell.OnDisplayRefresh();
  EXPECT_EQ(shell.GetFrameCounter(), frames);  // no frames in the background

  shell.OnEnterForeground();
  EXPECT_TRUE(shell.IsAnimating());
  EXPECT_EQ(DeliveredOsEvents(), Events{"4"});
  shell.UpdateLoop();
  shell.UpdateLoop();
  EXPECT_EQ(DeliveredOsEvents(), (Events{"4", "5"}));
}

TEST_F(AppShell, ScreenSaverRefreshEvery256Frames) {
  Start();
  for (int i = 0; i < 255; ++i) shell.DrawFrame();
  EXPECT_TRUE(host.calls.empty());
  shell.DrawFrame();
  EXPECT_EQ(host.calls, (std::vector<bool>{false, true}));

  SetAllowScreenSleep(1);
  for (int i = 0; i < 256; ++i) shell.DrawFrame();
  EXPECT_EQ(host.calls, (std::vector<bool>{false, true, false}));
}

TEST_F(AppShell, FrameIntervalAndKeyboardPauseTheDisplayLink) {
  Start();
  shell.SetAnimationFrameInterval(0);
  shell.SetAnimationFrameInterval(-3);
  EXPECT_EQ(shell.GetAnimationFrameInterval(), 1);
  shell.SetAnimationFrameInterval(2);
  EXPECT_TRUE(shell.IsAnimating());
  for (int i = 0; i < 6; ++i) shell.OnDisplayRefresh();
  EXPECT_EQ(shell.GetFrameCounter(), 3u);

  shell.OnKeyboardWillChangeFrame();
  for (int i = 0; i < 6; ++i) shell.OnDisplayRefresh();
  EXPECT_EQ(shell.GetFrameCounter(), 3u);
  shell.OnKeyboardDidChangeFrame();
  for (int i = 0; i < 2; ++i) shell.OnDisplayRefresh();
  EXPECT_EQ(shell.GetFrameCounter(), 4u);
}

TEST_F(AppShell, MissingApplicationIsReportedAndTheEngineRunsOn) {
  test::AssertCapture asserts;
  Start();
  EXPECT_FALSE(shell.IsApplicationLoaded());
  ASSERT_EQ(asserts.Reports().size(), 1u);
  EXPECT_EQ(asserts.Reports()[0].expression, "lOk");
  for (int i = 0; i < 10; ++i) shell.DrawFrame();
  EXPECT_EQ(shell.GetEngineTicks(), 1u);
}

TEST_F(AppShell, LoadedApplicationAnswersOneAndQuitEndsTheLoop) {
  UseHooks(&test::RegisterRuntimeAndApp);
  test::AssertCapture asserts;
  Start();
  EXPECT_TRUE(shell.IsApplicationLoaded());
  EXPECT_TRUE(asserts.Reports().empty());
  ASSERT_NE(qot::GetApplication(), nullptr);
  for (int i = 0; i < 10; ++i) shell.DrawFrame();
  EXPECT_FALSE(shell.IsQuitRequested());
  qot::GetApplication()->RequestQuit();
  shell.DrawFrame();
  EXPECT_TRUE(shell.IsQuitRequested());
}

TEST_F(AppShell, TerminateUnloadsTheEngineAndLaterTicksDoNothing) {
  Start();
  EXPECT_TRUE(qot::GetRuntimeModule().IsUp());
  shell.OnTerminate();
  EXPECT_FALSE(shell.IsAnimating());
  EXPECT_FALSE(qot::GetRuntimeModule().IsUp());
  EXPECT_EQ(TickEngine(), 0);
  SendFocusEvent(true);  // no engine, no lock: nothing pushed, nothing asserted
}

// A back end that plays a script: one action per refresh number; each refresh advances the test
// clock by 16 ms.
struct TScriptedBackend : IShellBackend {
  std::map<u64, std::function<void(CAppShell&, bool&)>> script;
  u64 refresh = 0;
  u32 opens = 0, closes = 0, presents = 0;
  bool failOpen = false;
  bool Open() override {
    ++opens;
    GetGLView().SetBounds(640, 360);
    return !failOpen;
  }
  void Close() override { ++closes; }
  void PumpEvents(CAppShell& shell, bool& quit) override {
    auto it = script.find(refresh);
    if (it != script.end()) it->second(shell, quit);
  }
  void Present() override { ++presents; }
  void WaitForRefresh() override {
    ++refresh;
    test::TTestClock::Advance(16);
  }
  void SetIdleTimerDisabled(bool) override {}
  const char* GetName() const override { return "scripted"; }
  bool IsWindowed() const override { return false; }
};

struct ShellRun : test::ShellFixture {
  test::TTestClock clock;
  TScriptedBackend backend;
  TShellConfig config;
};

TEST_F(ShellRun, BudgetOfTicksEndsTheRunAfterTheUntickedFrames) {
  config.maxTicks = 3;
  backend.script[20] = [](CAppShell&, bool&) { ADD_FAILURE() << "ran past its budget"; };
  const TShellResult r = RunShell(backend, config);
  EXPECT_TRUE(r.opened);
  EXPECT_TRUE(r.engineStarted);
  EXPECT_TRUE(r.stoppedByBudget);
  EXPECT_EQ(r.ticks, 3u);
  EXPECT_EQ(r.frames, 12u);
  EXPECT_EQ(backend.presents, 12u);
  EXPECT_EQ(backend.closes, 1u);
  EXPECT_FALSE(qot::GetRuntimeModule().IsUp());  // the terminate path ran
  // The surface follows the view.
  EXPECT_EQ(r.milliseconds, 11u * 16u);
}

// A stepped clock is the frames' own: one refresh a frame, whatever the wall clock did, and a back end
// without a window is not waited for.
TEST_F(ShellRun, SteppedClockCountsOneRefreshAFrameAndDoesNotWait) {
  config.maxTicks = 3;
  config.steppedClock = true;
  const TShellResult r = RunShell(backend, config);
  EXPECT_TRUE(r.stoppedByBudget);
  EXPECT_EQ(r.frames, 12u);
  EXPECT_EQ(backend.refresh, 0u);
  EXPECT_EQ(r.milliseconds, 11u * 16667u / 1000u);
}

TEST_F(ShellRun, LifeCycleEventsReachTheEngineThroughTheTimer) {
  backend.script[12] = [](CAppShell& s, bool&) { s.OnResignActive(); };
  backend.script[30] = [](CAppShell& s, bool&) { s.OnBecomeActive(); };
  backend.script[50] = [](CAppShell& s, bool&) { s.OnEnterBackground(); };
  backend.script[52] = [](CAppShell& s, bool&) { s.OnEnterForeground(); };
  backend.script[80] = [](CAppShell&, bool& quit) { quit = true; };
  const TShellResult r = RunShell(backend, config);
  EXPECT_TRUE(r.stoppedByClose);
  EXPECT_EQ(r.frames, 80u);
  EXPECT_EQ(DeliveredOsEvents(), (Events{"2:0", "2:1", "4", "5"}));
}

TEST_F(ShellRun, SignalRunsTheTerminatePath) {
  backend.script[15] = [](CAppShell&, bool&) { std::raise(SIGTERM); };
  const TShellResult r = RunShell(backend, config);
  EXPECT_TRUE(r.stoppedBySignal);
  EXPECT_EQ(r.frames, 15u);
  EXPECT_EQ(r.ticks, 6u);
  EXPECT_FALSE(qot::GetRuntimeModule().IsUp());
  EXPECT_EQ(backend.closes, 1u);
}

TEST_F(ShellRun, QuitRequestedByTheApplicationEndsTheRun) {
  UseHooks(&test::RegisterRuntimeAndApp);
  backend.script[20] = [](CAppShell&, bool&) { qot::GetApplication()->RequestQuit(); };
  const TShellResult r = RunShell(backend, config);
  EXPECT_TRUE(r.applicationLoaded);
  EXPECT_TRUE(r.stoppedByApplication);
  EXPECT_EQ(r.frames, 21u);
}

TEST_F(ShellRun, BackEndThatCannotOpenRunsNothing) {
  backend.failOpen = true;
  const TShellResult r = RunShell(backend, config);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.frames, 0u);
  EXPECT_FALSE(qot::GetRuntimeModule().IsUp());
}

}  // namespace
