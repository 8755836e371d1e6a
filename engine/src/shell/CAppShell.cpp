// The life cycle and the frame loop.
#include "shell/CAppShell.h"

#include "sal/connection.h"
#include "sal/native_views.h"
#include "sal/sync.h"
#include "shell/AppMain.h"

namespace qoz::sal {
namespace {

void ProcessOsEvents() {
  if (int (*process)() = GetShellHooks().processOsEvents) process();
}

}  // namespace

void CAppShell::Reset() {
  IShellHost* host = mHost;
  *this = CAppShell();
  mHost = host;
}

void CAppShell::OnLaunch() { mViewControllerInited = false; }

void CAppShell::OnBecomeActive() {
  mInsideOnTick = 0;
  if (!mViewControllerInited) {
    mApplicationLoaded = InitEngine() == 1;
    StartAnimation();
    mTimerRunning = true;
    mViewControllerInited = true;
  } else {
    SendFocusEvent(true);
  }
  ResumeAudio();
}

void CAppShell::OnResignActive() {
  PauseAudio();
  SendFocusEvent(false);
}

void CAppShell::OnEnterBackground() {
  StopAnimation();
  SendBackgroundEvent(false);
  // Both halves are read now: the event has to reach the engine before the process is put aside.
  ProcessOsEvents();
  ProcessOsEvents();
}

void CAppShell::OnEnterForeground() {
  StartAnimation();
  SendBackgroundEvent(true);
}

void CAppShell::OnTerminate() {
  StopAnimation();
  ShutdownEngine();
}

void CAppShell::OnDisplayRefresh() {
  if (!mAnimating) return;
  if (++mRefreshes < mFrameInterval) return;
  mRefreshes = 0;
  DrawFrame();
}

void CAppShell::DrawFrame() {
  if (mAnimating) OnTick();
}

void CAppShell::OnTick() {
  mInsideOnTick = 1;
  if (mTicking || mFrameCounter >= kUntickedFrames) {
    mTicking = true;
    if (IsEngineReady()) {
      ++mEngineTicks;
      // The tick's answer is left to the loop: on a desktop a quit request ends the program.
      if (TickEngine() == 0) mQuitRequested = true;
    }
  }
  ++mFrameCounter;
  if ((mFrameCounter & kIdleRefreshMask) == 0 && mHost) {
    mHost->SetIdleTimerDisabled(false);
    if (!GetAllowScreenSleep()) mHost->SetIdleTimerDisabled(true);
  }
  mInsideOnTick = 0;
}

void CAppShell::UpdateLoop() {
  PumpOsCallbacks();
  // The native views' endings come in here, as the phone's notifications came from its run loop.
  DeliverNativeViewEvents();
  ProcessOsEvents();
  ReachabilityPoll();
}

void CAppShell::StartAnimation() {
  if (mAnimating) return;
  mRefreshes = 0;
  mAnimating = 1;
}

void CAppShell::StopAnimation() {
  if (!mAnimating) return;
  mAnimating = 0;
}

void CAppShell::SetAnimationFrameInterval(s32 interval) {
  if (interval < 1) return;
  mFrameInterval = interval;
  if (mAnimating) {
    StopAnimation();
    StartAnimation();
  }
}

CAppShell& GetAppShell() {
  static CAppShell shell;
  return shell;
}

}  // namespace qoz::sal
