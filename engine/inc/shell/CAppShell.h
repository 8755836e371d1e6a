#pragma once
// The application's life cycle and frame loop, as the platform drives it: launch, the first
// activation (which starts the engine), focus lost and regained, background and foreground,
// termination; every display refresh a frame, every 0.1 s the secondary update.
//
// The engine ticks from the tenth frame on (frames 0 to 8 run no tick). Every 256 frames the
// screen saver is switched on and, unless sleep is allowed, off again at once. OS events are read
// by the secondary update, so they reach the engine within about 0.1 s; entering the background
// reads them twice at once, so that event 4 is delivered before the handler returns.
#include "qot/types.h"

namespace qoz::sal {

// What the shell asks of the window system.
class IShellHost {
 public:
  virtual ~IShellHost() = default;
  // True keeps the screen saver (the idle timer) from starting.
  virtual void SetIdleTimerDisabled(bool disabled) = 0;
};

class CAppShell {
 public:
  static constexpr u32 kUntickedFrames = 9;
  static constexpr u32 kIdleRefreshMask = 0xFF;
  static constexpr u64 kUpdateIntervalMs = 100;
  static constexpr u64 kTiltIntervalMs = 50;

  void SetHost(IShellHost* host) { mHost = host; }

  // Back to the state before launch; the engine itself is left as it is.
  void Reset();

  void OnLaunch();
  void OnBecomeActive();
  void OnResignActive();
  void OnEnterBackground();
  void OnEnterForeground();
  void OnTerminate();
  // The on-screen keyboard's frame starts and ends moving: no frames meanwhile.
  void OnKeyboardWillChangeFrame() { StopAnimation(); }
  void OnKeyboardDidChangeFrame() { StartAnimation(); }

  // One display refresh: a frame every animation-frame-interval refreshes while animating.
  void OnDisplayRefresh();
  // The frame itself (the display link's target).
  void DrawFrame();
  // The secondary update (every 0.1 s once the engine has started).
  void UpdateLoop();

  void StartAnimation();
  void StopAnimation();
  // Values below 1 are ignored; a change while animating restarts the display link.
  void SetAnimationFrameInterval(s32 interval);
  s32 GetAnimationFrameInterval() const { return mFrameInterval; }
  bool IsAnimating() const { return mAnimating != 0; }
  bool IsInsideOnTick() const { return mInsideOnTick != 0; }
  bool IsTimerRunning() const { return mTimerRunning; }
  bool IsViewControllerInited() const { return mViewControllerInited; }
  // What the first activation's InitEngine answered.
  bool IsApplicationLoaded() const { return mApplicationLoaded; }

  u32 GetFrameCounter() const { return mFrameCounter; }
  // Moves the frame counter (tests of long runs).
  void SetFrameCounter(u32 frames) { mFrameCounter = frames; }
  // Engine ticks run so far, and whether the last one answered 0 (the application asked to quit).
  u64 GetEngineTicks() const { return mEngineTicks; }
  bool IsQuitRequested() const { return mQuitRequested; }

 private:
  void OnTick();

  IShellHost* mHost = nullptr;
  u8 mInsideOnTick = 0;
  bool mViewControllerInited = false;
  u8 mAnimating = 0;
  s32 mFrameInterval = 1;
  s32 mRefreshes = 0;
  bool mTimerRunning = false;
  u32 mFrameCounter = 0;
  // Set once the counter has passed the unticked frames, so that its wrap-around after years of
  // running does not stop the engine.
  bool mTicking = false;
  u64 mEngineTicks = 0;
  bool mQuitRequested = false;
  bool mApplicationLoaded = false;
};

CAppShell& GetAppShell();

}  // namespace qoz::sal
