#pragma once
// A bare application (the framework's CGameApp on an empty configuration) with the game-states
// service, a fake GUI for its game-data manager, and every action the states raise recorded in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"

namespace qoz::test {

class StatesAppTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Raised().clear();
    WriteFile("app.cfg", AppConfig());
    std::vector<std::string> args = {"quillbrawler", "-cfg", mTmp / "app.cfg"};
    for (const std::string& extra : ExtraArgs()) args.push_back(extra);
    SetArgs(args);
    app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    states = cfg::CreateObject<CGameStates>(0, cfg::TMemoryMonitorInfo(), app->GetModuleManager());
    app->AddService(states);
    states->AddActionFilter(CGameStates::TFilter(&RecordAction));
  }
  void TearDown() override {
    app->Shutdown();
    RuntimeTest::TearDown();
  }

  static std::vector<std::string>& Raised() {
    static std::vector<std::string> raised;
    return raised;
  }
  // How often the action was raised.
  static u32 Count(const char* name) {
    u32 n = 0;
    for (const std::string& a : Raised()) n += a == name;
    return n;
  }

  // The application's configuration text; empty unless a suite needs sections of its own.
  virtual std::string AppConfig() const { return "{ }"; }
  // Options after the configuration's (the launch options a suite tries).
  virtual std::vector<std::string> ExtraArgs() const { return {}; }

  FakeGuiSystem gui;
  CGameApp* app = nullptr;
  CGameStates* states = nullptr;

 private:
  static bool RecordAction(const qot::HashStringNS& action) {
    Raised().push_back(action.c_str());
    return false;
  }
};

}  // namespace qoz::test
