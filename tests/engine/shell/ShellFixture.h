#pragma once
// Brings the engine up through the shell the way the program does, in folders of the test's own,
// and records what the OS-event processing delivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "qot/bindings/TBindManager.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/CApplication.h"
#include "qot/modules/CAppModule.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/OsEventQueue.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/platform.h"
#include "shell/AppMain.h"
#include "shell/CAppShell.h"
#include "shell/GLView.h"

namespace qoz::test {

// "2:1" for focus gained, "2:0" lost, "4", "5" for background and foreground.
inline std::vector<std::string>& DeliveredOsEvents() {
  static std::vector<std::string> events;
  return events;
}

inline int RecordOsEvents() {
  const sal::TOsEvent* events = nullptr;
  const u32 count = sal::GetOsEvents(events);
  for (u32 i = 0; i < count; ++i) {
    std::string text = std::to_string(int(events[i].mCode));
    bool focus = false;
    if (events[i].mCode == sal::EEvent_FocusChanged &&
        events[i].mTable.GetValue(qot::HashStringNS(sal::kOsEventAppHasFocus), focus))
      text += focus ? ":1" : ":0";
    DeliveredOsEvents().push_back(text);
  }
  sal::FlushOsEvents(false);
  return 0;
}

struct TTestApplication : qot::CApplication {};

// A fresh application every launch, as the game's factory makes one: a quit one test requested must
// not end the next test's run at its first tick.
inline qot::CApplication* MakeTestApplication(int, const char* const*) {
  static std::unique_ptr<TTestApplication> app;
  app = std::make_unique<TTestApplication>();
  return app.get();
}

inline void RegisterRuntimeOnly() { qot::GetRuntimeModule(); }
inline void RegisterRuntimeAndApp() {
  qot::GetRuntimeModule();
  qot::GetAppModule();
  qot::SetApplicationFactory(&MakeTestApplication);
}

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime brings these up itself: take down what the test main left.
    qot::DestroyBindings();
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
    qot::io::CFileSystem::DestroyInstance();
    qot::mem::ShutdownAllocators();
    static const char* const args[] = {"quillbrawler"};
    sal::SetCommandLine(1, args);
    DeliveredOsEvents().clear();
    UseHooks(&RegisterRuntimeOnly);
    sal::GetAppShell().Reset();
  }
  void TearDown() override {
    sal::GetAppShell().SetHost(nullptr);
    sal::ShutdownEngine();
    qot::SetApplicationFactory(nullptr);
    qot::SetApplication(nullptr);
    sal::SetShellHooks(sal::TShellHooks());
    sal::ResetInputSources();
    sal::GetGLView().Reset();
    sal::SetCommandLine(0, nullptr);
    // The program's own setting, which a test may change: the next test finds it as the program starts.
    sal::SetAllowScreenSleep(0);
    qot::mem::InstallAllocators();
  }
  void UseHooks(void (*registerModules)()) {
    sal::TShellHooks hooks;
    hooks.registerModules = registerModules;
    hooks.processOsEvents = &RecordOsEvents;
    sal::SetShellHooks(hooks);
  }

  TempDir mFolders;
  ScopedEnv mBundle{"QOZ_DATA_DIR", (mFolders / "bundle/").c_str()};
  ScopedEnv mSave{"QOZ_SAVE_DIR", (mFolders / "save/").c_str()};
  ScopedEnv mCache{"QOZ_CACHE_DIR", (mFolders / "cache/").c_str()};
  ScopedEnv mSharing{"QOZ_FILE_SHARING", nullptr};
};

}  // namespace qoz::test
