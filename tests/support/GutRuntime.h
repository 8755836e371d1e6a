#pragma once
// The runtime and the resource module up as the program starts them, a scratch folder that is both
// the file system's base path and the save folder, a paused scheduler the test steps by hand, and
// fake game modules that write what is done to them into one trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "anm/AnmModule.h"
#include "engine/sal/TempDir.h"
#include "gal/GalModule.h"
#include "gfx/GfxModule.h"
#include "gut/GutModule.h"
#include "gut/IGameModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/sched/CScheduler.h"
#include "qot/strings/CHStrMgr.h"
#include "res/ResModule.h"
#include "sal/platform.h"

namespace qoz::test {

using Trace = std::vector<std::string>;

class FakeModule : public IGameModule {
 public:
  FakeModule(const char* name, Trace* trace, int initAnswer = 1)
      : mName(name), mTrace(trace), mInitAnswer(initAnswer) {}
  ~FakeModule() override { Log("destroy"); }

  int Init() override {
    Log("init");
    return mInitAnswer;
  }
  void End() override { Log("end"); }
  void Update(u32 ms) override { Log("update " + std::to_string(ms)); }
  int OnKey(const qot::input::TInputEvent&) override {
    Log("key");
    return consumeKey;
  }
  int OnTouch(const qot::input::TInputEvent&) override {
    Log("touch");
    if (onTouch) onTouch();
    return consumeTouch;
  }
  int OnTouchAfterGui(const qot::input::TInputEvent&, bool consumed) override {
    Log(std::string("touch-after ") + (consumed ? "1" : "0"));
    return consumeAfter;
  }
  int OnAccelerometer(const qot::input::TInputEvent&) override {
    Log("tilt");
    return 0;
  }
  int OnStick(const qot::input::TInputEvent&) override {
    Log("stick");
    return consumeStick;
  }
  TTypeKey GetTypeId() override { return dtl::TypeId<FakeModule>::Id(); }
  qot::HashStringNS GetName() override { return mName; }

  void Log(const std::string& what) {
    if (mTrace) mTrace->push_back(std::string(mName.c_str()) + ":" + what);
  }

  int consumeKey = 0;
  int consumeTouch = 0;
  int consumeAfter = 0;
  int consumeStick = 0;
  std::function<void()> onTouch;

 private:
  qot::HashStringNS mName;
  Trace* mTrace;
  int mInitAnswer;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
    qot::io::CFileSystem::DestroyInstance();
    qot::mem::ShutdownAllocators();
    mArgs = {"quillbrawler"};
    ApplyArgs();
    setenv("QOZ_SAVE_DIR", (mTmp / "save").c_str(), 1);
    qot::GetRuntimeModule();
    res::GetModule();
    gut::GetModule();
    ASSERT_EQ(qot::LoadModules("qot"), 0);
    ASSERT_EQ(qot::LoadModules("res gut"), 0);
    // Module objects stay registered for the life of the process, and "gut" asks for "gfx" (and
    // so "gal") once it is registered: after a test that loaded graphics, every later one would
    // start with them too. Each test starts without graphics, as it does in a process of its own
    // ("anm" is registered from the start, so "gut" loads it there as well); LoadGraphics brings
    // them back.
    if (qot::AreModulesLoaded("gfx")) ASSERT_EQ(qot::UnloadModules("gfx gal"), 0);
    qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(mTmp.Path().c_str()));
    qot::time::PauseScheduler(true);
  }
  void TearDown() override {
    qot::UnloadAllModules();
    unsetenv("QOZ_SAVE_DIR");
    sal::SetCommandLine(0, nullptr);
    qot::mem::InstallAllocators();
  }

  // The graphics modules up on a headless device: an application with graphics configures its
  // engine's display on them.
  void LoadGraphics() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    anm::GetModule();
    gal::GetModule();
    gfx::GetModule();
    ASSERT_EQ(qot::LoadModules("anm gal gfx"), 0);
  }

  void SetArgs(std::vector<std::string> args) {
    mArgStore = std::move(args);
    mArgs.clear();
    for (const std::string& a : mArgStore) mArgs.push_back(a.c_str());
    ApplyArgs();
  }
  void ApplyArgs() { sal::SetCommandLine(int(mArgs.size()), mArgs.data()); }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(mTmp / name, std::ios::binary);
    out << text;
  }
  void Step(u32 ms) { qot::time::StepScheduler(ms); }

  TempDir mTmp;
  std::vector<std::string> mArgStore;
  std::vector<const char*> mArgs;
};

}  // namespace qoz::test
