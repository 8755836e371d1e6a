// The application object: its start-up from the configuration file, what it mounts and creates, the
// input routing, the services list and the teardown.
#include <filesystem>

#include "anm/AnmModule.h"
#include "gal/GalModule.h"
#include "gfx/GfxModule.h"
#include "gut/CAnimEventDispatcher.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGeneralPerformanceModule.h"
#include "gut/DevTools.h"
#include "gut/IKeyTable.h"
#include "qot/debug/CFileLogger.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "support/AssertCapture.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"

namespace qoz {
// The game-states service is built elsewhere; its type key is all the application needs.
class CGameStates;
}  // namespace qoz

namespace {
using namespace qoz;
using namespace qoz::test;
namespace io = qoz::qot::io;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// A service that answers for the game states' type key and records the keys it is offered.
class FakeStates : public IAppService, public gut::IKeyTable {
 public:
  explicit FakeStates(Trace* trace) : mTrace(trace) {}
  TTypeKey GetTypeId() override { return dtl::TypeId<CGameStates>::Id(); }
  qot::HashStringNS GetName() override { return "GameStates"; }
  bool OnKeyEvent(qot::input::TInputEvent&) override {
    mTrace->push_back("states");
    return false;
  }

 private:
  Trace* mTrace;
};

class NamedService : public IAppService {
 public:
  NamedService(const char* name, TTypeKey type) : mName(name), mType(type) {}
  TTypeKey GetTypeId() override { return mType; }
  qot::HashStringNS GetName() override { return mName; }

 private:
  qot::HashStringNS mName;
  TTypeKey mType;
};

// What the debug client module's hook makes here: a module under its name.
class FakeDebugClient : public TDevModule<FakeDebugClient> {
 public:
  FakeDebugClient() : TDevModule("DebugClient", 1) {}
  static IGameModule* Make() { return cfg::CreateObject<FakeDebugClient>(0); }
};

class GameApp : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Only the client module's hook: the rest of the debug server's stays out of this suite.
    TDebugServerHooks hooks;
    hooks.mCreateClientModule = &FakeDebugClient::Make;
    SetDebugServerHooks(hooks);
  }
  void TearDown() override {
    if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
    SetDebugServerHooks(TDebugServerHooks());
    RuntimeTest::TearDown();
  }
  // A package at the base path whose platform folder holds one file.
  void MakePackage(const char* name, const char* file, const char* text) {
    io::CPackagerFileSystem* pak =
        io::CPackagerFileSystem::Create(io::CFileId(name), io::CPath(), 0, 1, false, false, false, 1.0f);
    ASSERT_NE(pak, nullptr);
    qot::IOutputStream* out = pak->OpenWrite(io::CFileId((std::string("sgx/") + file).c_str()), io::kOpenWriteCreate);
    ASSERT_NE(out, nullptr);
    out->Write(text, u32(strlen(text)));
    pak->CloseWrite(out);
    cfg::DestroyObject(0, pak);
  }
  CGameApp* Start(const std::string& cfgPath, bool graphics = false) {
    SetArgs({"quillbrawler", "-cfg", cfgPath});
    CGameApp* app = New<CGameApp>(io::CFileId("GameApp.cfg"), graphics);
    EXPECT_EQ(CGameApp::GetInstance(), app);
    return app;
  }
  CGameApp* StartWith(const std::string& text, bool graphics = false) {
    WriteFile("test.cfg", text);
    return Start(mTmp / "test.cfg", graphics);
  }
  std::vector<std::string> DataMounts() {
    std::vector<std::string> found;
    io::CFileSystem* fs = io::CFileSystem::Instance();
    for (u32 i = 0; i < fs->GetMountCount(); ++i) {
      const io::CFileSystem::TFileSystem& m = fs->GetMount(i);
      found.push_back(std::string(m.mPrefix.GetText()) + ":" + std::to_string(m.mPriority));
    }
    return found;
  }
  static bool Readable(const char* path) { return io::CFileSystem::Instance()->Exists(io::CFileId(path)); }
};

TEST_F(GameApp, StartsFromItsConfigurationFile) {
  MakePackage("one", "first.txt", "1");
  MakePackage("three", "third.txt", "3");
  Trace trace;
  for (const char* name : {"SetA", "SetB", "SetC"}) New<FakeModule>(name, &trace);

  CGameApp* app = Start(QOZ_TEST_DATA "/gut/GameApp.cfg");
  ASSERT_TRUE(app->Init());
  EXPECT_STREQ(app->GetName(), "Quillbrawler Test");

  // The second package is missing: the first and third are mounted under "data", the save folder
  // under "save".
  ASSERT_EQ(app->GetPackageCount(), 2u);
  EXPECT_STREQ(app->GetPackageFile(0).GetName().c_str(), "one");
  EXPECT_STREQ(app->GetPackageFile(1).GetName().c_str(), "three");
  EXPECT_EQ(DataMounts(), (std::vector<std::string>{"data/:0", "data/:0", "save/:10"}));
  EXPECT_TRUE(Readable("data/first.txt"));
  EXPECT_TRUE(Readable("data/third.txt"));
  EXPECT_STREQ(app->GetPlatform().c_str(), "sgx");

  ASSERT_NE(app->GetLogger(), nullptr);
  EXPECT_TRUE(app->GetLogger()->IsOpen());
  EXPECT_FALSE(app->GetLogger()->GetForward());
  // A relative log file lies in the save folder.
  const std::string log = app->GetLogFile().GetFullPath();
  EXPECT_EQ(log.rfind(mTmp / "save/", 0), 0u) << log;
  EXPECT_TRUE(std::filesystem::exists(log));

  CGameModuleManager* modules = app->GetModuleManager();
  auto state = [&](const char* name) {
    const u32 i = modules->FindModuleByName(name);
    return i == CGameModuleManager::kNoModule ? -1 : modules->GetDesc(i).mState;
  };
  EXPECT_EQ(state("DBuildModule"), CGameModuleManager::kActive);
  EXPECT_EQ(state("AnimEventDispatcher"), CGameModuleManager::kActive);
  for (const char* dev : {"GfxDebug", "CPhyDebugMode", "galSyntethicTestModule", "RemoteFSClient", "RemoteFSServer"})
    EXPECT_EQ(state(dev), CGameModuleManager::kInactive) << dev;
  // Both debugging sections: only the client, added but not enabled.
  EXPECT_EQ(state("DebugClient"), CGameModuleManager::kInactive);
  EXPECT_EQ(state("DebugServer"), -1);
  ASSERT_EQ(modules->FindModule<CDBuildModule>()->GetBuildSet().size(), 1u);
  EXPECT_STREQ(modules->FindModule<CDBuildModule>()->GetBuildSet()[0].c_str(), "all");
  EXPECT_STREQ(gut::GetSubEnvironmentDev(), "dev1");

  // "DbgCommands" comes with the debug server's hooks, which this suite does not install.
  ASSERT_EQ(app->GetServiceCount(), 2u);
  EXPECT_EQ(app->GetServiceAt(0)->GetName(), qot::HashStringNS("CResViewerService"));
  EXPECT_EQ(app->GetServiceAt(1)->GetName(), qot::HashStringNS("CResEditorService"));

  // "SetA SetB" loads before "SetC"; the end unloads "SetC" first.
  EXPECT_EQ(trace, (Trace{"SetA:init", "SetB:init", "SetC:init"}));
  EXPECT_EQ(state("SetC"), CGameModuleManager::kActive);
  trace.clear();
  app->Shutdown();
  EXPECT_EQ(CGameApp::GetInstance(), nullptr);
  EXPECT_EQ(trace, (Trace{"SetC:end", "SetA:end", "SetB:end", "SetA:destroy", "SetB:destroy", "SetC:destroy"}));
  // Everything it mounted went with it.
  EXPECT_TRUE(DataMounts().empty());
}

TEST_F(GameApp, WhichPackagesAreMounted) {
  struct Case {
    const char* pak;
    bool makeCore;
    std::vector<std::string> mounted;
  };
  const Case cases[] = {
      {"", false, {}},                                                 // no "Pak": only "core.pak", which is missing
      {"", true, {"core"}},                                            // ... and which exists
      {".Pak { .File 5 }", true, {"core"}},                            // "File" of another type
      {".Pak { .File [ ] }", true, {}},                                // an empty array: no package at all
      {".Pak { .File [ @\"one\" \"\" @\"three\" ] }", true, {"one"}},  // an empty entry ends the list
      {".Pak { .File @\"three\" .Platform other }", true, {}},  // its header is found, its folder "other" is empty
  };
  MakePackage("one", "a.txt", "a");
  MakePackage("three", "c.txt", "c");
  for (const Case& c : cases) {
    if (c.makeCore) MakePackage("core", "core.txt", "core");
    CGameApp* app = StartWith(std::string("{ ") + c.pak + " }");
    ASSERT_TRUE(app->Init()) << c.pak;
    std::vector<std::string> mounted;
    for (u32 i = 0; i < app->GetPackageCount(); ++i) mounted.push_back(app->GetPackageFile(i).GetName().c_str());
    if (std::string(c.pak).find("other") != std::string::npos) {
      EXPECT_EQ(mounted, std::vector<std::string>{"three"});
      EXPECT_FALSE(Readable("data/c.txt"));
    } else {
      EXPECT_EQ(mounted, c.mounted) << c.pak;
    }
    app->Shutdown();
    std::filesystem::remove(mTmp / "core.pakh");
  }
}

TEST_F(GameApp, AMissingConfigurationTakesEveryDefault) {
  CGameApp* app = Start(mTmp / "nothing_here.cfg");
  EXPECT_TRUE(app->Init());
  EXPECT_STREQ(app->GetName(), "Qoz_Application");
  EXPECT_EQ(app->GetLogger(), nullptr);
  EXPECT_STREQ(app->GetPlatform().c_str(), "sgx");
}

// The debug server's streaming module is not built: it says so, and the game starts all the same.
// Under "Dbg_Server" the "DebugServer" module is added and enabled at once, and reports nothing.
TEST_F(GameApp, TheDebugServerModuleRunsUnderDbgServer) {
  AssertCapture reports;
  CGameApp* app = StartWith("{ .Dbg_Server { .PublishName \"x\" } }");
  EXPECT_TRUE(app->Init());
  for (const auto& report : reports.Reports())
    EXPECT_EQ(report.message.find("remote debugging server"), std::string::npos) << report.message;
  CGameModuleManager* modules = app->GetModuleManager();
  const u32 index = modules->FindModuleByType(CDebugServerModule::GetClassType());
  ASSERT_LT(index, modules->GetModuleCount());
  EXPECT_EQ(modules->GetDesc(index).mState, CGameModuleManager::kActive);
  // The services of the steps before it are there all the same.
  EXPECT_NE(app->GetServiceByName("CResViewerService"), nullptr);
  EXPECT_NE(app->GetServiceByName("CResEditorService"), nullptr);
}

TEST_F(GameApp, ServicesAreFoundInOrderOfAddition) {
  CGameApp* app = StartWith("{ }");
  NamedService* first = New<NamedService>("Same", 77u);
  NamedService* second = New<NamedService>("same", 77u);
  app->AddService(first);
  app->AddService(nullptr);
  app->AddService(second);
  EXPECT_EQ(app->GetServiceByName("SAME"), first);
  EXPECT_EQ(app->GetServiceByType(77u), first);
  app->RemoveService(first);
  EXPECT_EQ(app->GetServiceByType(77u), second);
  EXPECT_EQ(app->GetServiceByType(78u), nullptr);
  cfg::DestroyObject(0, first);  // removed services are not the application's any more
}

TEST_F(GameApp, ASecondApplicationLeavesTheFirstAlone) {
  CGameApp* app = StartWith("{ .AppName \"First\" }");
  CGameApp* second = New<CGameApp>(io::CFileId("GameApp.cfg"), false);
  EXPECT_FALSE(second->Init());
  EXPECT_EQ(second->GetEngine(), nullptr);
  cfg::DestroyObject(0, second);
  EXPECT_EQ(CGameApp::GetInstance(), app);
  EXPECT_TRUE(app->GetCommandLine().IsValid());
}

TEST_F(GameApp, InputGoesToTheEngineTheModulesTheGuiAndTheModulesAgain) {
  // With graphics the engine needs the graphics modules up.
  LoadGraphics();
  FakeGuiSystem gui;
  Trace trace;
  gui.trace = &trace;
  CGameApp* app = StartWith("{ }", true);
  ASSERT_TRUE(app->Init());
  EXPECT_TRUE(app->HasGuiSchedule());
  FakeModule* module = New<FakeModule>("Mod", &trace);
  CGameModuleManager* modules = app->GetModuleManager();
  modules->EnableModule(modules->AddModule(module));
  app->AddService(New<FakeStates>(&trace));
  trace.clear();

  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  app->OnInputEvent(touch);
  EXPECT_EQ(trace, (Trace{"Mod:touch", "gui", "Mod:touch-after 0"}));

  // Taken by a module before the GUI: the GUI never sees it, the modules after it still do.
  trace.clear();
  module->consumeTouch = 1;
  app->OnInputEvent(touch);
  EXPECT_EQ(trace, (Trace{"Mod:touch", "Mod:touch-after 1"}));

  // A key nobody takes reaches the game states' key table once.
  trace.clear();
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = qot::input::EButtonAction_Pressed;
  app->OnInputEvent(key);
  EXPECT_EQ(trace, (Trace{"Mod:key", "states", "gui"}));

  // The GUI runs on the scheduler: its update every 33 ms, its drawing every frame.
  Step(66);
  EXPECT_EQ(gui.updates, (std::vector<u32>{33, 33}));
  EXPECT_EQ(gui.renders, 1);
  app->Shutdown();  // before the trace goes
}

// The performance screen ended by a touch it is handling itself: it must outlive its own handler.
class SelfEndingScreen : public CGeneralPerformanceModule {
 public:
  explicit SelfEndingScreen(bool* freed) : mFreed(freed) {}
  ~SelfEndingScreen() override { *mFreed = true; }
  int OnTouch(const qot::input::TInputEvent& event) override {
    Destroy();
    return CGeneralPerformanceModule::OnTouch(event);
  }

 private:
  bool* mFreed;
};

TEST_F(GameApp, ThePerformanceScreenDestroyedDuringItsOwnTouchGoesAfterThePass) {
  CGameApp* app = StartWith("{ .GeneralPerformance { .InputType Button } }");
  ASSERT_TRUE(app->Init());
  bool freed = false;
  CGameModuleManager* modules = app->GetModuleManager();
  modules->EnableModule(modules->AddModule(New<SelfEndingScreen>(&freed)));
  ASSERT_NE(CGeneralPerformanceModule::Find(), nullptr);
  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  touch.mPhase = qot::input::ETouchPhase_Began;
  touch.mX = 470;
  touch.mY = 160;
  // Inside the zone: the screen takes the touch it was destroyed during, and is freed after the pass.
  EXPECT_TRUE(modules->DispatchInputEvent(touch, 0, false));
  EXPECT_TRUE(freed);
  EXPECT_EQ(CGeneralPerformanceModule::Find(), nullptr);
  // Another one can be made at once.
  ASSERT_TRUE(CGeneralPerformanceModule::SetMode(2));
  EXPECT_EQ(CGeneralPerformanceModule::Find()->GetMode(), 2);
  CGeneralPerformanceModule::Destroy();
  EXPECT_EQ(CGeneralPerformanceModule::Find(), nullptr);
}

TEST_F(GameApp, WithoutGraphicsThereIsNoGuiSchedule) {
  FakeGuiSystem gui;
  CGameApp* app = StartWith("{ }", false);
  EXPECT_FALSE(app->HasGuiSchedule());
  Step(66);
  EXPECT_TRUE(gui.updates.empty());
}

}  // namespace
