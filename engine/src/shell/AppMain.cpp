// The shell's entries into the engine, each under the engine-entry lock.
#include "shell/AppMain.h"

#include <cstdarg>
#include <cstdio>

#include "qot/debug/assert.h"
#include "qot/modules/CAppModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/OsEventQueue.h"
#include "qot/modules/Services.h"
#include "qot/tick/Tick.h"
#include "sal/sync.h"

namespace qoz::sal {
namespace {

TShellHooks gHooks;
IAudioOutputControl* gAudio = nullptr;
salHandle gEntryLock;
bool gLockAlive = false;
bool gEngineReady = false;
u8 gAllowScreenSleep = 0;
s32 gOrientation = EInterfaceOrientation_LandscapeRight;
TShellLogSink gLogSink = nullptr;

// Entered only while the lock exists: after ShutdownEngine there is no engine to serialise.
class TEntry {
 public:
  TEntry() : mHeld(gLockAlive && CriticalSectionEnter(gEntryLock)) {}
  ~TEntry() {
    if (mHeld) CriticalSectionLeave(gEntryLock);
  }
  bool Held() const { return mHeld; }

 private:
  bool mHeld;
};

}  // namespace

void SetShellHooks(const TShellHooks& hooks) { gHooks = hooks; }
const TShellHooks& GetShellHooks() { return gHooks; }
void SetAudioOutputControl(IAudioOutputControl* output) { gAudio = output; }

int InitEngine() {
  if (gHooks.registerModules) gHooks.registerModules();
  qot::LoadModules("qot");
  if (!gLockAlive) gLockAlive = CriticalSectionInit(gEntryLock);
  if (gHooks.runtimeUp && !gHooks.runtimeUp()) {
    // Without its runtime the engine cannot run; the shell ends the run instead of ticking.
    return 0;
  }
  const int result = qot::LoadAppModule();
  // The loader answers 0 whatever a module's Init did: the module itself says whether its
  // application started.
  const auto* app = dynamic_cast<const qot::CAppModule*>(qot::FindModule("app"));
  const bool lOk = result == 0 && qot::GetApplication() != nullptr && app && app->HasStarted();
  QOZ_ASSERT(lOk);
  gEngineReady = true;
  return lOk ? 1 : 0;
}

int TickEngine() {
  if (!gEngineReady) return 0;
  TEntry entry;
  if (!entry.Held()) return 0;
  return qot::Tick(0);
}

void ShutdownEngine() {
  if (gLockAlive) {
    CriticalSectionDestroy(gEntryLock);
    gLockAlive = false;
  }
  qot::UnloadAllModules();
}

bool IsEngineReady() { return gEngineReady; }

void SendFocusEvent(bool focused) {
  TEntry entry;
  if (!entry.Held()) return;
  CPropTable table;
  table.CreateBody();
  table.Add(qot::HashStringNS(kOsEventAppHasFocus), focused);
  PushOsEvent(EEvent_FocusChanged, table);
}

void SendBackgroundEvent(bool foreground) {
  TEntry entry;
  if (!entry.Held()) return;
  PushOsEvent(foreground ? EEvent_EnterForeground : EEvent_EnterBackground, CPropTable());
}

void PauseAudio() {
  TEntry entry;
  if (gAudio) gAudio->Stop();
}

void ResumeAudio() {
  TEntry entry;
  if (gAudio) gAudio->Start();
}

void SetAllowScreenSleep(u8 allow) {
  TEntry entry;
  gAllowScreenSleep = allow;
}

u8 GetAllowScreenSleep() {
  TEntry entry;
  return gAllowScreenSleep;
}

bool OnInterfaceOrientation(s32 orientation) {
  if (orientation != EInterfaceOrientation_LandscapeRight && orientation != EInterfaceOrientation_LandscapeLeft)
    return false;
  gOrientation = orientation;
  return true;
}

s32 GetInterfaceOrientation() { return gOrientation; }

void SetShellLogSink(TShellLogSink sink) { gLogSink = sink; }

void ShellLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (gLogSink) {
    gLogSink(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

}  // namespace qoz::sal
