// The game's entry and the first start-up stage: the application object made from the command line,
// the services, channel, control types and game modules the stage creates in order, the flow it
// starts, the GUI layer order, and the stand-ins of modules whose systems are not built yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "App/AppStandIns.h"
#include "App/CTarvockGameApp.h"
#include "App/GameModuleStandIns.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "support/GutRuntime.h"
#include "support/AssertCapture.h"
#include "support/FakeGuiSystem.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/GuiHandles.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "gut/CCfgSetsMgr.h"
#include "gut/CEngine.h"
#include "gut/CEngine.h"
#include "gut/CGameStates.h"
#include "gut/CTelephonyService.h"
#include "gut/CTranslate.h"
#include "qot/io/CFileId.h"
#include "qot/modules/Services.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Screen.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;
using test::AssertCapture;

// The first stage's modules in order of addition, and which of them are active once it is done.
struct TModuleRow {
  const char* name;
  bool active;
};
const TModuleRow kModules[] = {
    {"CommunityManagerModule", true},     {"DownloadNewContent", false},        {"UniqueId", false},              
    {"ExitFlowModule", true},             {"TarvockGameModule", false},         {"LevelDriverModule", false},
    {"Multiplayer", false},
    {"TransitionModule", false},          {"SplashScreenModule", false},        {"UsageSharingModule", false},
    {"ScoreBoardModule", false},          {"CustomizerGameModule", false},      {"RespawnModule", false},
    {"MatchConfigModule", false},         {"LobbyModule", false},               {"FactionBalancerModule", false},
    {"MatchBrowserModule", false},        {"PlayerCreationGameModule", false},  {"CShopModule", true},
    {"ShopModule", false},                {"ChartboostModule", false},          {"MatchStatsModule", false},
    {"SkillsModule", false},              {"HttpStatusMesgModule", false},      {"LoadingProgress", false},
    {"NotificationsGameModule", false},   {"OnlineGameServicesModule", true},   {"MultiplayerPartyModule", true},
    {"popup_module", true},               {"BuySuggestionsModule", true},       {"ProfilesGameModule", false},
    {"EventsGameModule", true},           {"AchievementsModule", true},         {"DailyRewardsModule", false},
    {"MissionModule", true},              {"PlayerProgressionModule", true},    {"OnlineStorageModule", true},
};

const char kBodyKey[] = "the body key of the entry tests, 34";

class GameEntry : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    LoadGraphics();
    guicontrols::ClearControlTypes();
    qot::io::SetGameInstance(-1);
    CTarvockGameApp::SetStateObserver(&Observe);
    Entered().clear();
    WriteFile("GameApp.cfg", "{ .AppName \"Entry Test\" .crypto_key_header \"hdr-key!\" .crypto_key_body \"" +
                                 std::string(kBodyKey) + "\" }");
    // A flow whose first state lists no modules, so the stage's own enabling shows.
    WriteStates("bootstrap.states.bin", "{ .Start { .Actions { .GO Next } } .Next { .Modules [ LobbyModule ] } }");
  }
  void TearDown() override {
    if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
    CTarvockGameApp::SetStateObserver(nullptr);
    qot::io::SetGameInstance(-1);
    RuntimeTest::TearDown();
  }
  void WriteStates(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(mTmp / "data/qzb");
    WriteFile("data/qzb/" + name, text);
  }
  CTarvockGameApp* Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "quillbrawler");
    SetArgs(args);
    qot::CApplication* made = CreateApplication(int(mArgs.size()), mArgs.data());
    CTarvockGameApp* app = dynamic_cast<CTarvockGameApp*>(made);
    EXPECT_NE(app, nullptr);
    return app;
  }
  static std::vector<std::string>& Entered() {
    static std::vector<std::string> entered;
    return entered;
  }
  static void Observe(const char* state) { Entered().push_back(state); }

  // The names of the first stage's modules, from the community manager on, with their states.
  static std::vector<std::pair<std::string, s32>> StageModules(const CGameModuleManager& modules) {
    std::vector<std::pair<std::string, s32>> found;
    bool started = false;
    for (u32 i = 0; i < modules.GetModuleCount(); ++i) {
      const CGameModuleManager::TModuleDesc& d = modules.GetDesc(i);
      started = started || d.mName == NS("CommunityManagerModule");
      if (started && d.mState != CGameModuleManager::kRemoved) found.emplace_back(d.mName.c_str(), d.mState);
    }
    return found;
  }
};

TEST_F(GameEntry, TheFirstStageCreatesItsModulesInOrderAndEntersStart) {
  CTarvockGameApp* app = Start({"-cfg", "GameApp.cfg"});
  ASSERT_TRUE(app->Init());
  EXPECT_TRUE(app->IsInitialised());
  EXPECT_STREQ(app->GetName(), "Entry Test");

  const auto modules = StageModules(*app->GetModuleManager());
  ASSERT_EQ(modules.size(), std::size(kModules));
  for (size_t i = 0; i < modules.size(); ++i) {
    EXPECT_EQ(modules[i].first, kModules[i].name) << i;
    EXPECT_EQ(modules[i].second, kModules[i].active ? CGameModuleManager::kActive : CGameModuleManager::kInactive)
        << kModules[i].name;
  }
  EXPECT_EQ(app->GetModuleManager()->GetUpdatePeriod(), 33u);
  EXPECT_EQ(CChannelRegistry::Get()->GetUpdatePeriod(), 33u);
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("Application"), app->GetApplicationChannel());
  ASSERT_NE(app->GetApplicationChannel(), nullptr);

  // The services, found by name.
  for (const char* name : {"CfgSetsMgr", "GameStates", "TelephonyService", "GlobalSettings", "CTranslate"})
    EXPECT_NE(app->GetServiceByName(NS(name)), nullptr) << name;
  EXPECT_NE(app->GetService<CVariables>(), nullptr);
  EXPECT_NE(app->GetService<CVariables>(), static_cast<IAppService*>(app->GetGlobalSettings()));
  const CCfgSetsMgr* sets = app->GetService<CCfgSetsMgr>();
  ASSERT_NE(sets, nullptr);
  ASSERT_EQ(sets->GetSetCount(), 5u);
  EXPECT_EQ(sets->GetSet(4).mName, NS("ToolsModule"));
  // The developer console runs the game's sets: "ScreenshotDump" starts nothing and says nothing.
  qot::CTextWriter console;
  console.Begin();
  EXPECT_TRUE(gut::RunCommandLine("CfgSets .ActiveSets [ ScreenshotDump ScreenshotDump ]", console));
  EXPECT_EQ(console.GetLineCount(), 0u);
  EXPECT_TRUE(gut::RunCommandLine("CfgSets .ActiveSets [ NoSuchSet ]", console));
  ASSERT_GT(console.GetLineCount(), 0u);
  EXPECT_STREQ(console.GetLine(0).mText, "Syntax error or no set found.");
  EXPECT_EQ(guicontrols::GetControlTypeCount(), 17u);
  EXPECT_TRUE(guicontrols::IsControlTypeRegistered("ActionsTimeline"));

  const auto* community = app->GetModuleManager()->FindModule<social::CCommunityManagerModule>();
  ASSERT_NE(community, nullptr);
  EXPECT_NE(community->GetPushCallback(), nullptr);
  EXPECT_NE(community->GetLocalCallback(), nullptr);

  // The exit flows' pop-up layouts: the emulation flows have those of the first stage; the
  // multiplayer module's exit reasons, added as it is created, have theirs.
  const CExitFlowModule* exitFlow = app->GetModuleManager()->FindModule<CExitFlowModule>();
  ASSERT_NE(exitFlow, nullptr);
  // The match session module adds its loading-error flow as it is created.
  ASSERT_EQ(exitFlow->GetTable().size(), 3u);
  auto category = [&](const char* name) -> const CExitFlowModule::TExitFlowTable* {
    for (const CExitFlowModule::TExitFlowTable& t : exitFlow->GetTable())
      if (t.mCategory == NS(name)) return &t;
    return nullptr;
  };
  const CExitFlowModule::TExitFlowTable* matchTable = category("TarvockGameModule");
  ASSERT_NE(matchTable, nullptr);
  const CExitFlowModule::TExitFlowTable& match = *matchTable;
  ASSERT_EQ(match.mFlows.size(), 1u);
  EXPECT_STREQ(match.mFlows[0].mLayouts[CExitFlowModule::kPreInitPopup].c_str(),
               "data/gui/ui/ExitFlow_PreInit_ExitSession.ui");
  EXPECT_TRUE(match.mFlows[0].mLayouts[CExitFlowModule::kInitPopup].IsEmpty());
  const CExitFlowModule::TExitFlowTable* emulateTable = category("Multiplayer_emulate");
  ASSERT_NE(emulateTable, nullptr);
  const CExitFlowModule::TExitFlowTable& emulate = *emulateTable;
  ASSERT_EQ(emulate.mFlows.size(), 5u);
  for (const CExitFlowModule::TActionFlow& flow : emulate.mFlows) {
    EXPECT_TRUE(flow.mLayouts[CExitFlowModule::kPreInitPopup].IsEmpty());
    EXPECT_STREQ(flow.mLayouts[CExitFlowModule::kInitLayout].c_str(), "data/gui/ui/ExitFlow_Processing.ui");
    EXPECT_STREQ(flow.mLayouts[CExitFlowModule::kInitPopup].c_str(), "data/gui/ui/ExitFlow_Init.ui");
  }
  const CExitFlowModule::TExitFlowTable* multiplayer = category("Multiplayer");
  ASSERT_NE(multiplayer, nullptr);
  ASSERT_EQ(multiplayer->mFlows.size(), 11u);
  for (const CExitFlowModule::TActionFlow& flow : multiplayer->mFlows) {
    const std::string name = flow.mName.c_str();
    const char* preInit = name == "EXIT_SESSION" ? "data/gui/ui/ExitFlow_PreInit_ExitSession.ui" : "";
    const char* init = name == "MULTIPLAYER_INFORMATIVE" ? "" : "data/gui/ui/ExitFlow_Processing.ui";
    EXPECT_STREQ(flow.mLayouts[CExitFlowModule::kPreInitPopup].c_str(), preInit) << name;
    EXPECT_STREQ(flow.mLayouts[CExitFlowModule::kInitLayout].c_str(), init) << name;
  }

  CGameStates* states = app->GetGameStates();
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states->GetCurrentState(), NS("Start"));
  EXPECT_EQ(Entered(), std::vector<std::string>{"Start"});
  // The flow advances by actions; a state's modules are enabled as it is entered.
  states->RaiseAction(NS("GO"));
  EXPECT_EQ(states->GetCurrentState(), NS("Next"));
  const u32 lobby = app->GetModuleManager()->FindModuleByName(NS("LobbyModule"));
  EXPECT_EQ(app->GetModuleManager()->GetDesc(lobby).mState, CGameModuleManager::kActive);
}

// A developer's "DebugDrawer" set makes the overlays module once; the application draws it each tick
// and lets it go when it shuts down.
TEST_F(GameEntry, TheDebugDrawerSetMakesTheOverlaysTheApplicationDrawsAndLetsGo) {
  CTarvockGameApp* app = Start({"-cfg", "GameApp.cfg"});
  ASSERT_TRUE(app->Init());
  EXPECT_EQ(gDebugDrawerModule, nullptr);
  qot::CTextWriter console;
  console.Begin();
  EXPECT_TRUE(gut::RunCommandLine("CfgSets .ActiveSets [ DebugDrawer DebugDrawer ]", console));
  CDebugDrawerModule* made = gDebugDrawerModule;
  ASSERT_NE(made, nullptr);
  made->AddLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GColor<float>(1, 0, 0, 1));
  app->Update();
  const gfxDebugDrawer& world = app->GetEngine()->GetDebugDrawer();
  if (world.GetDebugObj()) EXPECT_TRUE(world.GetDebugObj()->HasContent());
  app->Shutdown();
  EXPECT_EQ(gDebugDrawerModule, nullptr);
}

TEST_F(GameEntry, ARestartRunsTheStageAgainWithoutRegisteringControlTypesTwice) {
  CTarvockGameApp* app = Start();
  ASSERT_TRUE(app->Init());
  const u32 registrations = guicontrols::GetRegistrationCount();
  EXPECT_EQ(registrations, 17u);
  const u32 moduleCount = u32(StageModules(*app->GetModuleManager()).size());

  app->EndGame();
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("Application"), nullptr);
  EXPECT_EQ(app->GetGameStates(), nullptr);
  EXPECT_TRUE(StageModules(*app->GetModuleManager()).empty());

  Entered().clear();
  app->InitGame();
  EXPECT_EQ(guicontrols::GetRegistrationCount(), registrations);
  EXPECT_EQ(StageModules(*app->GetModuleManager()).size(), moduleCount);
  EXPECT_NE(CChannelRegistry::Get()->FindChannel("Application"), nullptr);
  EXPECT_EQ(Entered(), std::vector<std::string>{"Start"});
  // One translation service, one of each settings table.
  u32 translations = 0;
  for (u32 i = 0; i < app->GetServiceCount(); ++i) translations += app->GetServiceAt(i)->GetName() == NS("CTranslate");
  EXPECT_EQ(translations, 1u);
}

TEST_F(GameEntry, TheCommandLineChoosesTheConfigurationAndTheInstance) {
  WriteFile("other.cfg", "{ .AppName \"Second Config\" }");
  struct TCase {
    std::vector<std::string> args;
    const char* appName;
    int instance;
  };
  const TCase cases[] = {
      {{}, "Entry Test", -1},
      {{"-cfg", "other.cfg"}, "Second Config", -1},
      {{"-x", "-CFG", "other.cfg", "-cfg", "GameApp.cfg"}, "Second Config", -1},  // the first "-cfg" wins
      {{"-GameInstance", "3", "-gameinstance", "5"}, "Entry Test", 5},     // the last "-GameInstance" wins
      {{"-GameInstance", "4", "-GameInstance"}, "Entry Test", 4},         // nothing after the last one
      {{"-cfg", "other.cfg", "-cfg"}, "Second Config", -1},
  };
  for (const TCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    qot::io::SetGameInstance(-1);
    CTarvockGameApp* app = Start(c.args);
    ASSERT_TRUE(app->Init());
    EXPECT_STREQ(app->GetName(), c.appName);
    EXPECT_EQ(qot::io::GetGameInstance(), c.instance);
    app->Shutdown();
    EXPECT_EQ(CGameApp::GetInstance(), nullptr);
  }
}

TEST_F(GameEntry, TheGameStatesOptionNamesAnotherFileOfTheStatesFolder) {
  WriteStates("test.bin", "{ .Start { .Actions { .START FromTest } } .FromTest { } }");
  CTarvockGameApp* app = Start({"-GameStates", "test"});
  ASSERT_TRUE(app->Init());
  EXPECT_EQ(app->GetGameStates()->GetCurrentState(), NS("FromTest"));
  EXPECT_EQ(Entered(), (std::vector<std::string>{"Start", "FromTest"}));
  app->Shutdown();

  // A name that leads out of the folder is not followed, and a file that is not there starts no
  // flow: no state is entered, the report names the file, and the start fails rather than leaving
  // the game without its flow.
  for (const char* wrong : {"../qzb/test", "sub/test", "..\\test", "nosuchflow"}) {
    SCOPED_TRACE(wrong);
    Entered().clear();
    AssertCapture reports;
    app = Start({"-GameStates", wrong});
    EXPECT_FALSE(app->Init());
    EXPECT_TRUE(app->GetGameStates()->GetCurrentState().IsEmpty());
    EXPECT_TRUE(Entered().empty());
    ASSERT_FALSE(reports.Reports().empty());
    EXPECT_NE(reports.Reports().back().message.find(wrong), std::string::npos) << reports.Reports().back().message;
    app->Shutdown();
  }
}

// What a failed start reports: the missing configuration by name, a damaged states file by name.
TEST_F(GameEntry, AFailedStartSaysWhatFailed) {
  WriteStates("broken.bin", "{ .Start { .Actions");
  struct TCase {
    std::vector<std::string> args;
    const char* named;
  };
  const TCase cases[] = {
      {{"-cfg", "nosuch.cfg"}, "nosuch.cfg"},
      {{"-GameStates", "broken"}, "broken.bin"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.named);
    AssertCapture reports;
    CTarvockGameApp* app = Start(c.args);
    EXPECT_FALSE(app->Init());
    ASSERT_FALSE(reports.Reports().empty());
    EXPECT_NE(reports.Reports().back().message.find(c.named), std::string::npos) << reports.Reports().back().message;
    app->Shutdown();
  }
}

// The sample configuration's display settings are where the engine reads them.
TEST_F(GameEntry, TheSampleConfigurationSetsTheDisplay) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/GameApp.cfg", std::ios::binary);
  ASSERT_TRUE(in);
  WriteFile("sample.cfg", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  AssertCapture reports;  // the sample's package is not in this test's folder
  CTarvockGameApp* app = Start({"-cfg", "sample.cfg"});
  ASSERT_TRUE(app->Init());
  EXPECT_EQ(qot::GetSurfaceWidth(), 1280);
  EXPECT_EQ(qot::GetSurfaceHeight(), 720);
  app->Shutdown();
}

TEST_F(GameEntry, TheCipherKeysReachTheSaveStoreAndNoReport) {
  test::FakeGuiSystem gui;
  AssertCapture reports;
  CTarvockGameApp* app = Start();
  ASSERT_TRUE(app->Init());
  EXPECT_STREQ(gui.dataManager.GetHeaderKey(), "hdr-key!");
  std::string combined(kBodyKey);
  for (size_t i = 0; i < combined.size(); ++i) combined[i] = char(combined[i] ^ "hdr-key!"[i % 8]);
  EXPECT_EQ(std::string(gui.dataManager.GetBodyKey()), combined);
  // The community manager and the HUD layouts are GUI data providers.
  EXPECT_NE(gui.dataManager.FindProvider(NS("CommunityManagerModule")), nullptr);
  EXPECT_NE(gui.dataManager.FindProvider(NS("HUDDataProvider")), nullptr);
  for (const test::TAssertReport& r : reports.Reports()) {
    EXPECT_EQ(r.message.find("hdr-key"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("body key"), std::string::npos) << r.message;
  }
  app->Shutdown();
  EXPECT_EQ(gui.dataManager.FindProvider(NS("HUDDataProvider")), nullptr);
  EXPECT_EQ(gui.dataManager.FindProvider(NS("CommunityManagerModule")), nullptr);
}

// Keys the store refuses are reported by their setting names, never by their texts, and the
// application still starts (its saves then go without a cipher).
TEST_F(GameEntry, RefusedCipherKeysAreReportedWithoutTheirTexts) {
  WriteFile("GameApp.cfg", "{ .AppName \"Entry Test\" .crypto_key_header \"hdr-key\" .crypto_key_body \"body-key\" }");
  test::FakeGuiSystem gui;
  AssertCapture reports;
  CTarvockGameApp* app = Start();
  ASSERT_TRUE(app->Init());
  EXPECT_STREQ(gui.dataManager.GetHeaderKey(), "");
  EXPECT_STREQ(gui.dataManager.GetBodyKey(), "");
  bool named = false;
  for (const test::TAssertReport& r : reports.Reports()) {
    if (r.message.find("\"crypto_key_header\" must be 8") != std::string::npos) named = true;
    EXPECT_EQ(r.message.find("hdr-key"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("body-key"), std::string::npos) << r.message;
  }
  EXPECT_TRUE(named);
  app->Shutdown();
}

TEST_F(GameEntry, TheApplicationChannelDrivesTheStatesAndThePeriods) {
  CTarvockGameApp* app = Start();
  ASSERT_TRUE(app->Init());
  CChannel* channel = app->GetApplicationChannel();
  channel->SendMessage(TMsgRaiseAction{NS("GO")});
  EXPECT_EQ(app->GetGameStates()->GetCurrentState(), NS("Next"));
  channel->SendMessage(TMsgSetSpeedFactor{2.0f});
  EXPECT_EQ(app->GetModuleManager()->GetUpdatePeriod(), 16u);
  EXPECT_EQ(CChannelRegistry::Get()->GetUpdatePeriod(), 16u);
  ASSERT_NE(app->GetEngine(), nullptr);
  EXPECT_EQ(app->GetEngine()->GetSpeedFactor(), 2.0f);
  // Above a factor of 33 the periods stay at 1 ms: a period of 0 would never run.
  for (float factor : {34.0f, 1000.0f, 1e30f}) {
    channel->SendMessage(TMsgSetSpeedFactor{factor});
    EXPECT_EQ(app->GetModuleManager()->GetUpdatePeriod(), 1u) << factor;
    EXPECT_EQ(CChannelRegistry::Get()->GetUpdatePeriod(), 1u) << factor;
  }
  channel->SendMessage(TMsgSetSpeedFactor{2.0f});
  channel->SendMessage(TMsgSetSpeedFactor{0.0f});
  EXPECT_EQ(app->GetModuleManager()->GetUpdatePeriod(), 16u);
  EXPECT_EQ(app->GetEngine()->GetSpeedFactor(), 2.0f);
  channel->SendMessage(TMsgStartMatch{});
  EXPECT_TRUE(app->GetData()->mInMatch);
  channel->SendMessage(TMsgEndMatch{});
  EXPECT_FALSE(app->GetData()->mInMatch);
}

// A module of a system not built yet, as a stand-in: its one report is seen here.
QOZ_GAME_MODULE_STAND_IN(CStandInProbe, "StandInProbeModule");

TEST_F(GameEntry, AStandInAskedForAResultAnswersNotAvailableYet) {
  AssertCapture reports;
  CStandInProbe ads;
  EXPECT_EQ(ads.Ask("ShowInterstitial"), kNotAvailableYet);
  EXPECT_EQ(ads.Ask("ShowInterstitial"), kNotAvailableYet);
  EXPECT_EQ(ads.Init(), 1);
  ASSERT_EQ(reports.Reports().size(), 1u);  // said once
  EXPECT_NE(reports.Reports()[0].message.find("StandInProbeModule"), std::string::npos);
  EXPECT_NE(reports.Reports()[0].message.find("not available yet"), std::string::npos);
  EXPECT_EQ(ads.GetName(), NS(CStandInProbe::kName));
  EXPECT_NE(ads.GetTypeId(), CCustomizerGameModule().GetTypeId());
}

// The 2D layers as ArrangeGuiLayers leaves them, from layer sets with and without the named ones.
TEST_F(GameEntry, GuiLayersAreOrderedAndMissingOnesAreNotMoved) {
  AssertCapture reports;  // the graphics root is made without a device
  ASSERT_TRUE(gfx::CAPI::Create(nullptr, qot::GetResManager()));
  struct TCase {
    std::vector<std::string> layers;
    std::vector<std::string> arranged;
  };
  const TCase cases[] = {
      {{"A", "1", "SceneDraw", "HUD", "0", "B"}, {"0", "SceneDraw", "A", "HUD", "1", "B", "Popup"}},
      {{"SceneDraw", "SpriteGui", "DebugGui"}, {"SceneDraw", "SpriteGui", "DebugGui", "Popup"}},  // no HUD
      // (names nothing else interns: interned names keep the spelling they were first given)
      {{"HUD", "Xq", "Popup", "Yq"}, {"Xq", "Yq", "HUD", "Popup"}},  // no "1": HUD goes up to the last place
      {{}, {"Popup"}},
  };
  CTarvockGameApp* app = Start();
  ASSERT_TRUE(app->Init());
  for (const TCase& c : cases) {
    const gfxGui gui = gfx::CAPI::GetGui();
    while (gui.GetLayerCount()) gui.RemoveLayer(gui.GetLayer(0));
    for (const std::string& name : c.layers) gui.CreateLayer(NS(name.c_str()), 1);
    app->ArrangeGuiLayers();
    std::vector<std::string> order;
    for (u32 i = 0; i < gui.GetLayerCount(); ++i) order.push_back(gui.GetLayer(i).GetName().c_str());
    EXPECT_EQ(order, c.arranged);
  }
  app->Shutdown();
  gfx::CAPI::Destroy();
}

}  // namespace
