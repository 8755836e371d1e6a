// The application loop and the headless back end.
#include "shell/ShellRun.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "qot/tick/Screen.h"
#include "sal/clock.h"
#include "sal/device.h"
#include "shell/AppMain.h"
#include "shell/GLView.h"
#include "shell/RefreshPacer.h"

namespace qoz::sal {
namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStopSignal(int) { gStop = 1; }

// The stepped engine clock: frames times one refresh. Other threads (audio, look-ups) read it too.
std::atomic<s64> gSteppedMicros{0};
void SteppedSource(s64& seconds, s64& microseconds) {
  const s64 now = gSteppedMicros.load(std::memory_order_relaxed);
  seconds = now / 1000000;
  microseconds = now % 1000000;
}

// SIGINT and SIGTERM end the loop through the terminate path while it runs; the handlers that were
// there before come back afterwards.
class TStopSignals {
 public:
  TStopSignals() {
    gStop = 0;
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &mOldInt);
    sigaction(SIGTERM, &action, &mOldTerm);
  }
  ~TStopSignals() {
    sigaction(SIGINT, &mOldInt, nullptr);
    sigaction(SIGTERM, &mOldTerm, nullptr);
  }

 private:
  struct sigaction mOldInt = {};
  struct sigaction mOldTerm = {};
};

// The drawable the runtime renders for: the view's pixels.
void ViewSurfaceSize(int& width, int& height) {
  s32 w = 0, h = 0;
  GetGLView().GetDrawableSize(w, h);
  if (w > 0 && h > 0) {
    width = w;
    height = h;
  }
}

class CHeadlessBackend final : public IShellBackend {
 public:
  explicit CHeadlessBackend(const TShellConfig& config) : mWidth(config.width), mHeight(config.height) {}

  bool Open() override {
    GetGLView().SetBounds(mWidth, mHeight);
    GetGLView().SetScreenScale(1.0f);
    mPacer.Start();
    return true;
  }
  void Close() override {}
  void PumpEvents(CAppShell&, bool&) override {}
  void Present() override {}
  void WaitForRefresh() override { mPacer.Wait(); }
  void SetIdleTimerDisabled(bool) override {}
  const char* GetName() const override { return "headless"; }
  bool IsWindowed() const override { return false; }

 private:
  s32 mWidth;
  s32 mHeight;
  TRefreshPacer mPacer;
};

}  // namespace

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

void RequestShellStop() { gStop = 1; }

TShellResult RunShell(IShellBackend& backend, const TShellConfig& config) {
  TShellResult result;
  TStopSignals signals;
  CAppShell& shell = GetAppShell();
  shell.Reset();
  shell.SetHost(&backend);
  qot::SetSurfaceSizeQuery(&ViewSurfaceSize);

  if (config.steppedClock) {
    gSteppedMicros.store(0, std::memory_order_relaxed);
    SetClockSource(&SteppedSource);
    SetClockStepped(true);
  }
  const u64 start = GetTimeMs();
  if (!backend.Open()) {
    if (config.steppedClock) {
      SetClockStepped(false);
      SetClockSource(nullptr);
    }
    qot::SetSurfaceSizeQuery(nullptr);
    shell.SetHost(nullptr);
    return result;
  }
  result.opened = true;
  {
    // The device's screen shape (3:2, 4:3, 16:9) is the view's: the game picks its design resolution
    // by it as the application starts.
    s32 w = 0, h = 0;
    GetGLView().GetDrawableSize(w, h);
    SetScreenSize(u32(w > 0 ? w : 0), u32(h > 0 ? h : 0));
  }
  shell.OnLaunch();
  shell.OnBecomeActive();
  result.applicationLoaded = shell.IsApplicationLoaded();
  result.engineStarted = IsEngineReady();
  if (!IsEngineReady()) result.stoppedByRuntime = true;
  else if (config.endWithoutApplication && !result.applicationLoaded) result.stoppedByFailedStart = true;
  {
    s32 w = 0, h = 0;
    GetGLView().GetDrawableSize(w, h);
    qot::SetScreenSize(w, h);
  }

  // What came due while the game did not run is told at once.
  DeliverLaunchLocalNotifications();
  s64 deliveredAt = GetUnixTime();

  u64 nextUpdate = GetTimeMs() + CAppShell::kUpdateIntervalMs;
  u64 nextTilt = GetTimeMs() + CAppShell::kTiltIntervalMs;
  bool quit = result.stoppedByRuntime || result.stoppedByFailedStart;
  while (!quit) {
    backend.PumpEvents(shell, quit);
    if (quit) {
      result.stoppedByClose = true;
      break;
    }
    if (gStop) {
      result.stoppedBySignal = true;
      break;
    }
    shell.OnDisplayRefresh();
    backend.Present();
    ++result.frames;

    const u64 now = GetTimeMs();
    if (now >= nextUpdate) {
      shell.UpdateLoop();
      nextUpdate = now + CAppShell::kUpdateIntervalMs;
    }
    if (const s64 second = GetUnixTime(); second != deliveredAt) {
      deliveredAt = second;
      DeliverDueLocalNotifications();
    }
    if (now >= nextTilt) {
      PollTiltSource();
      nextTilt = now + CAppShell::kTiltIntervalMs;
    }
    if (shell.IsQuitRequested()) {
      result.stoppedByApplication = true;
      break;
    }
    if (config.maxTicks && shell.GetEngineTicks() >= config.maxTicks) {
      result.stoppedByBudget = true;
      break;
    }
    if (config.steppedClock) {
      gSteppedMicros.fetch_add(s64(TRefreshPacer::kRefreshMicros), std::memory_order_relaxed);
      if (backend.IsWindowed()) backend.WaitForRefresh();
    } else if (!config.unpaced) {
      backend.WaitForRefresh();
    }
  }
  result.ticks = shell.GetEngineTicks();
  shell.OnTerminate();
  ClearLaunchLocalNotifications();
  backend.Close();
  qot::SetSurfaceSizeQuery(nullptr);
  shell.SetHost(nullptr);
  result.milliseconds = GetTimeMs() - start;
  if (config.steppedClock) {
    SetClockStepped(false);
    SetClockSource(nullptr);
  }
  return result;
}

IShellBackend* CreateHeadlessBackend(const TShellConfig& config) { return new CHeadlessBackend(config); }

void DestroyBackend(IShellBackend* backend) { delete backend; }

}  // namespace qoz::sal
