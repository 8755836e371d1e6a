#pragma once
// The process's application loop: a back end (an SDL2 window with an OpenGL ES 2.0 context, or a
// headless one without a display) feeds the shell its life-cycle changes and input and paces the
// display refreshes; the loop runs frames, the 0.1 s update and the 0.05 s tilt sampling until the
// window closes, SIGINT or SIGTERM arrives, the application asks to quit or the frame budget is
// spent, and then runs the terminate path.
#include "qot/types.h"
#include "shell/CAppShell.h"

namespace qoz::sal {

class CAppShell;

class IShellBackend : public IShellHost {
 public:
  // Shows the window and installs its GL context (SetMainGLContext); false when it cannot.
  virtual bool Open() = 0;
  // Removes the context, then closes the window.
  virtual void Close() = 0;
  // Hands every pending platform event to the shell and the input API; sets quit for a close.
  virtual void PumpEvents(CAppShell& shell, bool& quit) = 0;
  // The end of a frame. What the engine drew is shown by its main surface (IGLContext::Present);
  // a back end adds no presentation of its own.
  virtual void Present() = 0;
  // How many frames the window showed (its context's presentations); 0 without a window.
  virtual u64 GetPresentCount() const { return 0; }
  // Waits for the next display refresh.
  virtual void WaitForRefresh() = 0;
  virtual const char* GetName() const = 0;
  virtual bool IsWindowed() const = 0;
};

struct TShellConfig {
  // Engine ticks after which the run ends; 0 runs until something else ends it.
  u64 maxTicks = 0;
  s32 width = 1280;
  s32 height = 720;
  const char* title = "The Quillbrawler";
  // The program sets it: an application that did not start ends the run at once instead of leaving
  // the engine running on its own.
  bool endWithoutApplication = false;
  // The engine clock advances one display refresh (1/60 s) a frame instead of following the wall
  // clock, so a run is the same from the same start and frame count; a back end without a window
  // then runs its frames back to back (nobody watches them go by).
  bool steppedClock = false;
  // The loop waits for no display refresh: the application paces it with its own idle requests (a
  // server run, whose frameworks step every millisecond).
  bool unpaced = false;
};

struct TShellResult {
  bool opened = false;          // the back end opened (a window, or the headless view)
  bool applicationLoaded = false;  // InitEngine answered 1
  u64 frames = 0;
  u64 ticks = 0;
  u64 milliseconds = 0;
  bool engineStarted = false;   // the engine became ready
  bool stoppedBySignal = false;
  bool stoppedByClose = false;
  bool stoppedByApplication = false;
  bool stoppedByBudget = false;
  bool stoppedByRuntime = false;  // the runtime hook refused
  bool stoppedByFailedStart = false;  // endWithoutApplication, and the application did not start
};

// Runs the application on the back end to its end.
TShellResult RunShell(IShellBackend& backend, const TShellConfig& config);

// True when a display is there to open a window on ($DISPLAY or $WAYLAND_DISPLAY set, not empty).
bool HasDisplay();

// The back ends. The headless one has a view of the configured size and no context of its own (the
// graphics device makes an offscreen one) and paces at 60 refreshes a second; the SDL one opens a
// window. Null when SDL cannot start its video.
IShellBackend* CreateHeadlessBackend(const TShellConfig& config);
IShellBackend* CreateSdlBackend(const TShellConfig& config);
void DestroyBackend(IShellBackend* backend);

// Asks a running loop to end as SIGINT and SIGTERM do (async-signal-safe).
void RequestShellStop();

}  // namespace qoz::sal
