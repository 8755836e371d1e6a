#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qot/modules/CAppModule.h"
#include "qot/modules/CApplication.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/modules/OsEventQueue.h"
#include "sal/platform.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

std::vector<std::string> gLog;

class FakeModule : public IModule {
 public:
  FakeModule(std::string name, std::string deps) : mName(std::move(name)), mDeps(std::move(deps)) {}
  const char* GetName() override { return mName.c_str(); }
  const char* GetDependencies() override { return mDeps.c_str(); }
  int Init() override {
    // Every dependency must already be up when a module starts.
    if (!AreModulesLoaded(mDeps.c_str())) ADD_FAILURE() << mName << " started before " << mDeps;
    gLog.push_back("init " + mName);
    return 0;
  }
  int Shutdown() override {
    gLog.push_back("down " + mName);
    return 0;
  }
  int OnEnterBackground() override {
    gLog.push_back("bg " + mName);
    return 0;
  }
  int OnEnterForeground() override {
    gLog.push_back("fg " + mName);
    return 0;
  }

 private:
  std::string mName, mDeps;
};

// The fakes take names no engine module has. The runtime module "qot" stays registered once anything
// has asked for it, and a fake of the same name would let a lookup meant for the fake load or shut
// down the real runtime, and its allocators with it, under the tests that follow.
struct ModulesTest : ::testing::Test {
  void SetUp() override { gLog.clear(); }
  void TearDown() override { UnloadAllModules(); }

  FakeModule& Add(const char* name, const char* deps = "") {
    mods.push_back(std::make_unique<FakeModule>(name, deps));
    return *mods.back();
  }
  int Index(const std::string& entry) const {
    for (size_t i = 0; i < gLog.size(); ++i)
      if (gLog[i] == entry) return int(i);
    return -1;
  }
  std::vector<std::unique_ptr<FakeModule>> mods;
};

TEST_F(ModulesTest, DiamondLoadsDependenciesFirstAndShutsDownInReverse) {
  Add("tA");
  Add("tB", "tA");
  Add("tC", "TA");
  Add("tD", "  tB   tc ");
  EXPECT_EQ(LoadModules("td"), 0);
  EXPECT_TRUE(AreModulesLoaded("tA tB tC tD"));
  ASSERT_EQ(gLog.size(), 4u);
  EXPECT_EQ(gLog.front(), "init tA");
  EXPECT_EQ(gLog.back(), "init tD");

  std::vector<std::string> inits = gLog;
  gLog.clear();
  UnloadAllModules();
  ASSERT_EQ(gLog.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(gLog[i], "down " + inits[3 - i].substr(5));
  EXPECT_FALSE(AreModulesLoaded("tA"));
}

TEST_F(ModulesTest, EngineGraphLoadsInDependencyOrder) {
  Add("tqot");
  Add("tres", "tqot");
  Add("tgal", "tqot");
  Add("tgfx", "tgal tres");
  Add("tgut", "tres");
  Add("tgui", "tgal tres tgut tgfx");
  LoadModules("tgui");
  EXPECT_TRUE(AreModulesLoaded("tqot tres tgal tgfx tgut tgui"));
  EXPECT_EQ(Index("init tgui"), 5);
  EXPECT_LT(Index("init tgal"), Index("init tgfx"));
  EXPECT_LT(Index("init tres"), Index("init tgut"));
}

TEST_F(ModulesTest, UnloadAllReversesLoadOrder) {
  Add("tqot");
  Add("tres");
  Add("tgfx");
  LoadModules("tqot");
  LoadModules("tres");
  LoadModules("tgfx");
  gLog.clear();
  UnloadAllModules();
  EXPECT_EQ(gLog, (std::vector<std::string>{"down tgfx", "down tres", "down tqot"}));
}

TEST_F(ModulesTest, MissingDependencyLeavesModuleRegistered) {
  FakeModule& orphan = Add("orphan", "nowhere");
  Add("fine");
  EXPECT_EQ(LoadModules("orphan fine unknown"), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"init fine"}));
  EXPECT_EQ(FindModule("ORPHAN"), &orphan);
  EXPECT_FALSE(IsModuleLoaded(&orphan));
  EXPECT_FALSE(AreModulesLoaded("orphan"));
}

TEST_F(ModulesTest, CycleIsRefusedWithoutRecursingForever) {
  Add("cyc1", "cyc2");
  Add("cyc2", "cyc3");
  Add("cyc3", "cyc1");
  Add("free");
  EXPECT_EQ(LoadModules("cyc1 free"), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{"init free"}));
  EXPECT_FALSE(AreModulesLoaded("cyc1"));
}

TEST_F(ModulesTest, RepeatedNameLoadsOnceAndUnloadedModulesReload) {
  Add("tqot");
  Add("tres", "tqot");
  LoadModules("tqot tqot");
  EXPECT_EQ(gLog, (std::vector<std::string>{"init tqot"}));
  LoadModules("tres");
  // Unloading a dependency leaves its dependents loaded.
  UnloadModules("tqot");
  EXPECT_TRUE(AreModulesLoaded("tres"));
  EXPECT_FALSE(AreModulesLoaded("tqot"));
  LoadModules("tqot");
  EXPECT_EQ(gLog, (std::vector<std::string>{"init tqot", "init tres", "down tqot", "init tqot"}));
}

TEST_F(ModulesTest, NamesListsAndLookups) {
  EXPECT_TRUE(AreModulesLoaded(""));
  EXPECT_TRUE(AreModulesLoaded("   "));
  EXPECT_EQ(FindModule("no-such-module"), nullptr);
  EXPECT_EQ(FindModule(nullptr), nullptr);
  EXPECT_EQ(LoadModules(nullptr), 0);

  // Names are compared on their first 31 characters.
  FakeModule& longName = Add("a_module_with_a_very_long_name_indeed");
  EXPECT_EQ(FindModule("A_MODULE_WITH_A_VERY_LONG_NAME_"), &longName);
  EXPECT_EQ(FindModule("a_module_with_a_very_long_name_other"), &longName);
  EXPECT_EQ(FindModule("a_module_with_a_very_long"), nullptr);
}

TEST_F(ModulesTest, NotificationsRunNewestFirstToBackgroundOldestFirstToForeground) {
  Add("one");
  Add("two", "one");
  Add("three", "two");
  LoadModules("three");
  gLog.clear();
  NotifyModulesEnterBackground();
  NotifyModulesEnterForeground();
  EXPECT_EQ(gLog, (std::vector<std::string>{"bg three", "bg two", "bg one", "fg one", "fg two", "fg three"}));
}

TEST_F(ModulesTest, DestroyedModuleLeavesTheLists) {
  {
    FakeModule temp("temporary", "");
    LoadModules("temporary");
    EXPECT_TRUE(AreModulesLoaded("temporary"));
  }
  EXPECT_FALSE(AreModulesLoaded("temporary"));
  EXPECT_EQ(FindModule("temporary"), nullptr);
  UnloadAllModules();
}

TEST(ModuleNames, SkipsAppAndStaysWithinTheBuffer) {
  ClearModuleNames();
  AddModuleName("qot");
  AddModuleName("APP");
  AddModuleName("res");
  EXPECT_STREQ(GetModuleNames(), "qot res ");
  const std::string chunk(100, 'x');
  for (int i = 0; i < 20; ++i) AddModuleName(chunk.c_str());
  EXPECT_EQ(std::strlen(GetModuleNames()), 1023u);
  ClearModuleNames();
  EXPECT_STREQ(GetModuleNames(), "");
}

TEST(CommandLine, Options) {
  const char* raw[] = {"prog", "-cfg", "game.cfg", "/LEVEL", "7", "plain", "-last"};
  CCommandLine cl;
  cl.Set(7, raw);
  ASSERT_TRUE(cl.IsValid());
  EXPECT_EQ(cl.GetArgCount(), 6);

  struct Case {
    const char* name;
    bool has;
  } cases[] = {{"cfg", true}, {"CFG", true}, {"level", true}, {"plain", false}, {"last", true}, {"", false},
               {"missing", false}};
  for (const Case& c : cases) EXPECT_EQ(cl.HasOption(c.name), c.has) << c.name;

  char buf[8];
  EXPECT_TRUE(cl.GetOptionString("cfg", buf, sizeof buf, "def"));
  EXPECT_STREQ(buf, "game.cf");  // cut to the buffer
  EXPECT_TRUE(cl.GetOptionString("last", buf, sizeof buf, "def"));
  EXPECT_STREQ(buf, "def");
  EXPECT_TRUE(cl.GetOptionString("absent", buf, sizeof buf, nullptr));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(cl.GetOptionString("", buf, sizeof buf, "def"));
  EXPECT_FALSE(cl.GetOptionString("cfg", nullptr, 8, "def"));
  EXPECT_FALSE(cl.GetOptionString("cfg", buf, 0, "def"));

  int v = 0;
  EXPECT_TRUE(cl.GetOptionInt("level", &v, -1));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(cl.GetOptionInt("last", &v, -1));
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(cl.GetOptionInt(nullptr, &v, 0));
  EXPECT_FALSE(cl.GetOptionInt("level", nullptr, 0));

  CCommandLine empty;
  empty.Set(0, raw);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.HasOption("cfg"));
  EXPECT_EQ(empty.GetArgCount(), 0);
}

class TestApp : public CApplication {
 public:
  u32 PendingSleep() const { return mSleep ? mSleepMs : 0; }
  void OnInit() override { ++inits; }
  void OnShutdown() override { ++shutdowns; }
  int inits = 0, shutdowns = 0;
};

TEST(Application, SleepKeepsTheLongestRequestAndQuitStopsUpdates) {
  TestApp app;
  EXPECT_STREQ(app.GetName(), "Qoz_Application");
  app.RequestSleep(5);
  app.RequestSleep(2);
  EXPECT_EQ(app.PendingSleep(), 5u);
  EXPECT_TRUE(app.Update());
  EXPECT_EQ(app.PendingSleep(), 0u);
  app.RequestQuit();
  EXPECT_FALSE(app.Update());
}

TEST(Application, ShutdownDiscardsPendingOsEvents) {
  TestApp app;
  EXPECT_TRUE(app.Init());
  EXPECT_EQ(app.inits, 1);
  sal::PushOsEvent(sal::EEvent_EnterBackground);
  sal::FlushOsEvents(false);  // the event now waits in the read half
  sal::PushOsEvent(sal::EEvent_EnterForeground);
  app.Shutdown();
  EXPECT_EQ(app.shutdowns, 1);
  const sal::TOsEvent* events = nullptr;
  EXPECT_EQ(sal::GetOsEvents(events), 0u);
  sal::FlushOsEvents(false);
  EXPECT_EQ(sal::GetOsEvents(events), 0u);
}

TestApp* gCreated = nullptr;
int gFactoryCount = -1;
CApplication* MakeApp(int count, const char* const*) {
  gFactoryCount = count;
  gCreated = new TestApp;
  return gCreated;
}
CApplication* MakeNothing(int, const char* const*) { return nullptr; }

TEST(AppModule, CreatesInstallsAndStartsTheApplication) {
  const char* argv[] = {"prog", "-x"};
  sal::SetCommandLine(2, argv);
  SetApplicationFactory(&MakeApp);
  CAppModule& app = GetAppModule();
  ASSERT_EQ(FindModule("app"), &app);

  EXPECT_EQ(app.Init(), 0);
  EXPECT_EQ(gFactoryCount, 2);
  ASSERT_NE(gCreated, nullptr);
  EXPECT_EQ(GetApplication(), gCreated);
  EXPECT_EQ(gCreated->inits, 1);
  EXPECT_TRUE(gCreated->GetCommandLine().HasOption("x"));
  EXPECT_EQ(app.Shutdown(), 0);
  EXPECT_EQ(gCreated->shutdowns, 1);
  EXPECT_FALSE(gCreated->GetCommandLine().IsValid());
  SetApplication(nullptr);
  delete gCreated;

  // A failing factory fails Init, but the loader keeps the module loaded all the same.
  SetApplicationFactory(&MakeNothing);
  LoadAppModule();
  EXPECT_TRUE(AreModulesLoaded("app"));
  EXPECT_EQ(app.GetApplicationObject(), nullptr);
  UnloadAllModules();
  SetApplicationFactory(nullptr);
}

}  // namespace
