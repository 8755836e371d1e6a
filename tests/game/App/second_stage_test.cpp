// The second start-up stage on the sample content, the online settings, the settings store and its
// file name, and the application's update: time-outs, frame pacing, automatic saving, the script
// functions, the platform events and a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Shop/CCustomizerGameModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/AppMessages.h"
#include "Game/BundleInfo.h"
#include "Modules/Match/CScoreBoardModule.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "App/SecondStageStandIns.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Data/CLocationsRegistry.h"
#include "Data/CTarvockFileRegistry.h"
#include "Level/CLevel.h"
#include "Level/CLevelCarpet.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CMissionsLibrary.h"
#include "Missions/CObjective.h"
#include "Missions/ObjectiveConditionInfos.h"
#include "qot/tasks/CQueueManager.h"
#include "Data/CLanguagesList.h"
#include "gfx/api/CGui.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/GuiModule.h"
#include "gui/guiAPI.h"
#include "qot/io/CFileSystem.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameDataQuery.h"
#include "gut/CEngine.h"
#include "gut/CSaveRecordCheck.h"
#include "engine/qot/TestClock.h"
#include "gfx/api/CAPI.h"
#include "gut/CGameStates.h"
#include "phy/PhyModule.h"
#include "gut/CSettings.h"
#include "gut/CTelephonyService.h"
#include "shell/AppMain.h"
#include "sal/device.h"
#include "qot/modules/OsEventQueue.h"
#include "res/resFileId.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Shop/CShopInventory.h"
#include "support/AssertCapture.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"
#include "gut/CSaveStore.h"
#include "res/EditRes.h"
#include "res/CEditResRef.h"
#include "res/ResFile.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;
using test::AssertCapture;

std::string ReadSample(const std::string& path) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string>& Raised() {
  static std::vector<std::string> raised;
  return raised;
}
bool RecordAction(const NS& action) {
  Raised().push_back(action.c_str());
  return false;
}

u32 gStageCount = 0;
void OnStage() { ++gStageCount; }
std::vector<u32> gSleeps;
void RecordSleep(u32 ms) { gSleeps.push_back(ms); }

class SecondStage : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    LoadGraphics();
    qot::io::SetGameInstance(-1);
    unsetenv("QOZ_ONLINE_ENVIRONMENT");
    gStageCount = 0;
    gSleeps.clear();
    Raised().clear();
    CTarvockGameApp::SetSecondStageObserver(&OnStage);
    CTarvockGameApp::SetSleeper(&RecordSleep);
    WriteFile("GameApp.cfg", "{ .AppName \"Stage Test\" }");
    // The sample content, in the form the program reads it.
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "data/levels");
    WriteFile("data/qzb/bootstrap.states.bin", ReadSample("qzb/bootstrap.states"));
    for (const char* doc : {"qzb/game_params", "qzb/device_profiles", "qzb/languages_list",
                            "qzb/stats_templates", "qzb/entities_table", "qzb/online_settings", "qzb/dirtywords", "qzb/download",
                            "qzb/player_progression", "levels/locations", "qzb/missions", "qzb/achievements",
                            "qzb/default_profiles"})
      WriteFile(std::string("data/") + doc + ".bin", ReadSample(std::string(doc) + ".txt"));
    // The file table's names are interned without regard to case, and "Achievements" is also a stat
    // name: the entry may be spelt either way, which a folder (unlike the game's package) tells apart.
    WriteFile("data/qzb/Achievements.bin", ReadSample("qzb/achievements.txt"));
  }
  void TearDown() override {
    if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
    CTarvockGameApp::SetSecondStageObserver(nullptr);
    CTarvockGameApp::SetSleeper(nullptr);
    unsetenv("QOZ_ONLINE_ENVIRONMENT");
    RuntimeTest::TearDown();
  }
  CTarvockGameApp* Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "quillbrawler");
    SetArgs(args);
    CTarvockGameApp* app = dynamic_cast<CTarvockGameApp*>(CreateApplication(int(mArgs.size()), mArgs.data()));
    EXPECT_NE(app, nullptr);
    if (app) {
      EXPECT_TRUE(app->Init());
      app->GetGameStates()->AddActionFilter(CGameStates::TFilter(&RecordAction));
    }
    return app;
  }
  // The flow runs on from "Start" as the program runs it: the content download answers at the next
  // step of the states clock.
  CTarvockGameApp* StartToTitle(std::vector<std::string> args = {}) {
    CTarvockGameApp* app = Start(std::move(args));
    Step(100);
    EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Title");
    return app;
  }
  static void Call(CTarvockGameApp* app, const char* trigger, const CPropTable& arguments = CPropTable()) {
    app->GetGameStates()->GetRootGraph()->ExecuteTrigger(NS(trigger), arguments);
  }
  void WriteMenuAndMatchSamples();
  static s32 ModuleState(CTarvockGameApp* app, const char* name) {
    const CGameModuleManager* modules = app->GetModuleManager();
    const u32 index = modules->FindModuleByName(NS(name));
    return index == CGameModuleManager::kNoModule ? -1 : modules->GetDesc(index).mState;
  }
  static u32 LiveModules(CTarvockGameApp* app) {
    u32 count = 0;
    const CGameModuleManager* modules = app->GetModuleManager();
    for (u32 i = 0; i < modules->GetModuleCount(); ++i)
      count += modules->GetDesc(i).mState != CGameModuleManager::kRemoved;
    return count;
  }
};

TEST_F(SecondStage, TheSampleFlowReachesTheSecondStageOnce) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  ASSERT_TRUE(app->GetData()->mSecondStageDone);
  EXPECT_EQ(gStageCount, 1u);

  struct TRow {
    const char* name;
    s32 state;
  };
  const TRow rows[] = {
      {"sound_module", CGameModuleManager::kActive},       {"MusicModule", CGameModuleManager::kActive},
      {"TutorialModule", CGameModuleManager::kInactive}, {"MainMenuModule", CGameModuleManager::kInactive},
      {"RemoteTimeModule", CGameModuleManager::kActive},   {"LocalPushNotificationsModule", CGameModuleManager::kActive},
      {"TelemetryModule", CGameModuleManager::kInactive},  {"Community", CGameModuleManager::kActive},
      {"NotificationsGameModule", CGameModuleManager::kActive}, {"ProfilesGameModule", CGameModuleManager::kActive},
      {"FrameRateMeterModule", -1},  // "show_fps_mode" is not set in the sample
  };
  for (const TRow& row : rows) EXPECT_EQ(ModuleState(app, row.name), row.state) << row.name;
  EXPECT_NE(app->GetCommunityModule(), nullptr);

  CSettings* settings = app->GetGlobalSettings();
  EXPECT_EQ(settings->GetInt(NS("launch_count")), 1);
  EXPECT_STREQ(settings->GetString(NS("version")), "1.0");
  EXPECT_FLOAT_EQ(settings->GetFloat(NS("control_method")), 2.0f);
  EXPECT_FLOAT_EQ(settings->GetFloat(NS("sensitivity")), 0.5f);
  EXPECT_TRUE(settings->HasKey(NS("help_selected")));
  EXPECT_STREQ(GetPlatformName(), "iOS");
  // The game parameters of entry 17 are loaded.
  EXPECT_STREQ(CGameParams::Get()->GetString(NS("settings_file"), ""), "quillbrawler_settings");
  // So are the missions (entry 20) and the achievements (entry 21), whose mission-event condition
  // counted the missions read before it.
  ASSERT_NE(CSingleton<CMissionsLibrary>::Get(), nullptr);
  EXPECT_EQ(CSingleton<CMissionsLibrary>::Get()->GetMissionCount(), 10u);
  EXPECT_EQ(CSingleton<CMissionsLibrary>::Get()->GetRewardCount(), 3u);
  ASSERT_NE(CSingleton<CAchievementsLibrary>::Get(), nullptr);
  const CObjectiveInfo* learner =
      CSingleton<CAchievementsLibrary>::Get()->Find(OBJECTIVE_TYPE_ACHIEVEMENT, "quick_learner");
  ASSERT_NE(learner, nullptr);
  EXPECT_EQ(static_cast<const CObjectiveConditionInfoMissionEvent*>(learner->GetSet(0)->mConditions[0])->GetCount(), 3u);

  // Called again by the states: nothing more is created.
  const u32 modules = LiveModules(app);
  settings->SetInt(NS("launch_count"), 7);
  Call(app, "TARVOCK_InitAfterDownloadData");
  EXPECT_EQ(LiveModules(app), modules);
  EXPECT_EQ(settings->GetInt(NS("launch_count")), 7);
  EXPECT_EQ(gStageCount, 1u);
}

// A state naming a module the application does not know activates nothing, silently: every module
// the sample flows name is one the application made.
TEST_F(SecondStage, TheSampleStatesNameOnlyModulesTheApplicationMade) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  const std::regex list(R"(\.Modules \[([^\]]*)\])");
  const std::filesystem::path folder = std::filesystem::path(QOZ_TEST_DATA) / "../../data/qzb";
  u32 named = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".states") continue;
    const std::string text = ReadSample("qzb/" + entry.path().filename().string());
    for (std::sregex_iterator m(text.begin(), text.end(), list), end; m != end; ++m) {
      std::istringstream names((*m)[1].str());
      for (std::string name; names >> name; ++named)
        // The debug client is made only when the configuration asks for it ("Dbg_Client").
        if (name != "DebugClient") EXPECT_NE(ModuleState(app, name.c_str()), -1) << entry.path().filename() << " names " << name;
    }
  }
  EXPECT_GT(named, 20u);
}

// The stage reads the sample's shop catalogue and store products; the catalogue keeps the price
// campaign's name in the settings.
TEST_F(SecondStage, TheShopCatalogueAndItsCampaignKey) {
  AssertCapture reports;
  WriteFile("data/qzb/IAP.bin", ReadSample("qzb/IAP.txt"));
  CTarvockGameApp* app = StartToTitle();
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  ASSERT_NE(shop, nullptr);
  // The entity table's records: this stage has no skills document, whose records would join them.
  EXPECT_EQ(shop->GetItemCount(), 37u);
  // The weapons' own "shop" records equip their descriptions.
  ASSERT_NE(shop->FindItemByName("splat_shotgun"), nullptr);
  EXPECT_STREQ(shop->FindItemByName("splat_shotgun")->GetEntityTemplate(), "splat_shotgun");
  EXPECT_EQ(shop->FindItemByEntityTemplate("quill_fighter_f"), shop->FindItemByName("quill_coat_f"));
  EXPECT_STREQ(shop->GetIAPInfo("cash_small_pack")->mProductId, "com.quillbrawler.game.cash_small");
  CSettings* settings = app->GetGlobalSettings();
  EXPECT_STREQ(settings->GetString(NS("ShopCampaign")), "Default");
  CChannel* application = CChannelRegistry::Get()->FindChannel("Application");
  ASSERT_NE(application, nullptr);
  application->SendMessage(TMsgSetPriceCampaign{"springtime", 6});
  EXPECT_STREQ(settings->GetString(NS("ShopCampaign")), "spring");
  application->SendMessage(TMsgSetPriceCampaign{"summer", 0});
  EXPECT_STREQ(settings->GetString(NS("ShopCampaign")), "Default");
  for (const auto& r : reports.Reports()) EXPECT_EQ(r.message.find("shop catalogue"), std::string::npos) << r.message;
}

// The stage reads the sample's level table, the locations first: a level's "other" weight goes to the
// locations available then (not the developers' test room, nor the arenas without level files yet).
TEST_F(SecondStage, TheLevelTableAndTheLocationsItOffers) {
  StartToTitle();
  const CPlayerProgression* table = CSingleton<CPlayerProgression>::Get();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetNumLevels(), 20u);
  EXPECT_EQ(table->GetBotCount(1), 3u);
  EXPECT_FALSE(table->IsLocationLocked(qot::HashStringNS("InkpotArena"), 1));
  // The Inkwell is named from level 4 and comes with "other" at level 10.
  EXPECT_TRUE(table->IsLocationLocked(qot::HashStringNS("Inkwell"), 1));
  EXPECT_EQ(table->GetFirstLevelWithLocation(qot::HashStringNS("Inkwell")), 4u);
  EXPECT_FALSE(table->IsLocationLocked(qot::HashStringNS("Inkwell"), 10));
  EXPECT_TRUE(table->IsLocationLocked(qot::HashStringNS("TestRoom"), 10));
  // The Bindery and the Scriptorium are not offered at any level while they have no level files.
  EXPECT_TRUE(table->IsLocationLocked(qot::HashStringNS("Bindery"), 10));
  EXPECT_EQ(table->GetFirstLevelWithLocation(qot::HashStringNS("Scriptorium")), 0u);
}

TEST_F(SecondStage, OnlineSettingsFollowTheEnvironment) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  resLock out;
  CTarvockGameApp::GetOnlineSettings(out, app, CTarvockGameApp::kProfileOnlineSettings);
  ASSERT_TRUE(out.IsValid());
  EXPECT_STREQ(out.DictFind("Url").AsString("x"), "");  // "LIVE": no server configured
  for (u32 index : {2u, 7u, 100u}) {
    CTarvockGameApp::GetOnlineSettings(out, app, index);
    EXPECT_FALSE(out.IsValid()) << index;
  }
  setenv("QOZ_ONLINE_ENVIRONMENT", "LOCAL", 1);
  CTarvockGameApp::GetOnlineSettings(out, app, CTarvockGameApp::kTelemetrySettings);
  EXPECT_EQ(out.DictFind("Port").AsUInt(0), 8310u);
  setenv("QOZ_ONLINE_ENVIRONMENT", "NOWHERE", 1);
  CTarvockGameApp::GetOnlineSettings(out, app, CTarvockGameApp::kTelemetrySettings);
  EXPECT_FALSE(out.IsValid());

  // Without the document every call answers empty and tries again.
  unsetenv("QOZ_ONLINE_ENVIRONMENT");
  app->GetData()->mOnlineSettings = resLock();
  std::filesystem::remove(mTmp / "data/qzb/online_settings.bin");
  CTarvockGameApp::GetOnlineSettings(out, app, CTarvockGameApp::kShopServerSettings);
  EXPECT_FALSE(out.IsValid());
  WriteFile("data/qzb/online_settings.bin", ReadSample("qzb/online_settings.txt"));
  CTarvockGameApp::GetOnlineSettings(out, app, CTarvockGameApp::kShopServerSettings);
  EXPECT_TRUE(out.IsValid());
}

// The GUI's font manager gets the language's fonts in the second stage (each slot once, though the
// start-up selects the language three times), so text draws: a text sprite of slot 0 has a texture
// and a width.
TEST_F(SecondStage, TheGuiHoldsTheLanguagesFontsAfterTheSecondStage) {
  AssertCapture reports;
  std::filesystem::create_directories(mTmp / "data/fonts");
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QOZ_TEST_DATA) / "../../data/fonts"))
    WriteFile("data/fonts/" + entry.path().filename().string() + ".bin", ReadSample("fonts/" + entry.path().filename().string()));
  std::filesystem::create_directories(mTmp / "data/ui");
  WriteFile("data/ui/title.ui.bin", ReadSample("ui/title.ui"));
  gui::GetModule();
  ASSERT_EQ(qot::LoadModules("gui"), 0);
  StartToTitle();
  const guiAPI gui = guiAPI::Get();
  for (s32 slot = 0; slot <= 8; ++slot) {
    const dtl::CRefPtr<gui::CFont> font = gui.GetFont(slot);
    ASSERT_TRUE(font) << "slot " << slot;
    EXPECT_STREQ(font->GetName().c_str(), slot == 7 ? "data/fonts/qva110.font.bin"
                                                    : (std::string("data/fonts/qva") + std::to_string(slot == 8 ? 40 : 12 + 4 * slot) +
                                                       ".font.bin").c_str());
  }
  // Loaded once: the slot still holds the font object it got first.
  const gui::CFont* first = gui.GetFont(0).get();
  CLanguagesList::Get()->SelectLanguage(CLanguagesList::Get()->GetCurrentLanguage(), true);
  EXPECT_EQ(gui.GetFont(0).get(), first);

  guiTextGen text(0, "The Quillbrawler", 300, 40, 0, 0);
  s32 width = 0, height = 0;
  text.GetSize(width, height);
  EXPECT_GT(width, 0);
  EXPECT_FALSE(text.GetSpriteDesc().mTexture.IsEmpty());
  if (CGameApp* app = CGameApp::GetInstance()) app->Shutdown();
  qot::UnloadModules("gui");
}

// The title's data-driven providers: loaded with the second stage from the sample provider file, and,
// when the file changes on disk, made again by the title's "TitleReload" state, which brings the title
// back with a fresh layout bound to them.
TEST_F(SecondStage, TheTitlesProvidersFollowTheirFile) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  WriteFile("data/qzb/title_providers.bin", ReadSample("qzb/title_providers.txt"));
  CTarvockGameApp* app = StartToTitle();
  auto tip = [&gui] {
    gui::CGameDataQuery query;
    query.mProvider = gui.dataManager.FindProvider(NS("TitleTips"));
    query.mKey = NS("tip");
    const std::string text = query.mProvider ? query.GetString() : "(none)";
    query.mProvider = nullptr;
    return text;
  };
  EXPECT_NE(ReadSample("qzb/title_providers.txt").find("\"" + tip() + "\""), std::string::npos) << tip();
  ASSERT_NE(gui::IInformationProvider::Find(NS("TitleTips")), nullptr);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("TitleTips"))->GetCount(), 3);

  const int layoutsBefore = gui.setLayoutsCalls;
  WriteFile("data/qzb/title_providers.bin",
            "{ .providers [ { .name TitleTips .data_provider { .tip { .weighted [ \"edited tip\" ] } } } ] }");
  qot::io::TFileChangeList changes;
  changes.push_back(qot::io::TFileChange(qot::io::CFileId("data/qzb/title_providers.bin"), sal_enums::FILE_UPDATE_CHANGED));
  qot::io::CFileSystem::Instance()->NotifyListeners(changes);
  Step(100);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Title");
  std::vector<std::string> seen;
  for (const std::string& a : Raised())
    if (a.find("DataDrivenProviders") != std::string::npos) seen.push_back(a);
  EXPECT_EQ(seen, (std::vector<std::string>{"TARVOCK_DataDrivenProvidersSourceChanged",
                                            "TARVOCK_DataDrivenProvidersReloaded"}));
  EXPECT_EQ(gui.setLayoutsCalls, layoutsBefore + 2);  // out through "TitleReload", back into the title
  EXPECT_EQ(tip(), "edited tip");
  EXPECT_EQ(gui::IInformationProvider::Find(NS("TitleTips")), nullptr);  // the edited file has no list
}

// "TARVOCK_SetDataTokenList" hands the "TokenList" of a document in the caches folder to the system
// information provider, whose "data_version" then joins them.
TEST_F(SecondStage, TheDataTokenListReachesTheSystemInformation) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  std::filesystem::create_directories(mTmp / "cache");
  setenv("QOZ_CACHE_DIR", (mTmp / "cache/").c_str(), 1);
  WriteFile("cache/tokens.bin", "{ .TokenList [ \"1.2\" \"7\" ] }");
  CTarvockGameApp* app = StartToTitle();
  CPropTable arguments;
  arguments.Add(NS("file"), resFileId("data/qzb/tokens.bin"));  // read from the caches folder whatever the folder
  Call(app, "TARVOCK_SetDataTokenList", arguments);
  gui::CGameDataQuery query;
  query.mProvider = gui.dataManager.FindProvider(NS("SystemInfoProvider"));
  ASSERT_NE(query.mProvider, nullptr);
  query.mKey = NS("data_version");
  EXPECT_STREQ(query.GetString(), "1.2; 7");
  query.mProvider = nullptr;
  unsetenv("QOZ_CACHE_DIR");
}

TEST_F(SecondStage, SettingsSurviveARunAndLaunchCountGrows) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  CTarvockGameApp* app = StartToTitle();
  app->GetGlobalSettings()->SetFloat(NS("sensitivity"), 0.8f);
  app->Shutdown();  // saves on the way out
  ASSERT_TRUE(std::filesystem::exists(mTmp / "save/quillbrawler_settings"));

  app = StartToTitle();
  EXPECT_EQ(app->GetGlobalSettings()->GetInt(NS("launch_count")), 2);
  EXPECT_FLOAT_EQ(app->GetGlobalSettings()->GetFloat(NS("sensitivity")), 0.8f);  // the player's value stays
  EXPECT_FLOAT_EQ(app->GetGlobalSettings()->GetFloat(NS("time_limit")), 0.0f);
}

// "settings_file" comes with the game parameters, which downloaded content may replace: only a plain
// file name of "save" is read or written.
TEST_F(SecondStage, TheSettingsFileIsAPlainNameOfTheSaveFolder) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  CTarvockGameApp* app = StartToTitle();
  const std::string longName(200, 'n');
  struct TCase {
    std::string name;
    bool accepted;
  };
  const TCase cases[] = {
      {"player_settings", true}, {"settings.dat", true}, {longName, true},
      {"../escaped", false},     {"..", false},          {"sub/escaped", false},
      {"/tmp/escaped", false},   {"..\\escaped", false}, {"", false},
      {std::string(201, 'n'), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = "{ .stats { } .unlock_price_mods { } .settings_file \"" + c.name + "\" }";
    for (size_t p = doc.find('\\'); p != std::string::npos; p = doc.find('\\', p + 2)) doc.insert(p, "\\");
    WriteFile("params.bin", doc);
    resLock document;
    ASSERT_TRUE(OpenResLock(document, resFileId("params.bin")));
    CGameParams::Get()->CreateData();
    CGameParams::Get()->Load(document);
    ASSERT_STREQ(CGameParams::Get()->GetString(NS("settings_file"), ""), c.name.c_str());
    qot::io::CFileId file;
    EXPECT_EQ(CTarvockGameApp::GetSettingsFile(file), c.accepted);
    app->GetGlobalSettings()->SetInt(NS("marker"), int(c.name.size()) + 1);
    app->SaveSettings();
    if (c.accepted) {
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(mTmp / "save") / c.name));
    }
  }
  // Nothing was written outside the save folder.
  for (const char* outside : {"escaped", "save/sub", "sub/escaped"})
    EXPECT_FALSE(std::filesystem::exists(mTmp / outside)) << outside;
  EXPECT_FALSE(std::filesystem::exists("/tmp/escaped"));
}

TEST_F(SecondStage, TimeoutsRunOnTheGameClock) {
  AssertCapture reports;
  test::TTestClock clock;
  CTarvockGameApp* app = StartToTitle();
  CPropTable set;
  set.Add<NS>(NS("Name"), NS("Boost"));
  set.Add<u32>(NS("Value"), 5000u);
  CPropTable check;
  check.Add<NS>(NS("Name"), NS("Boost"));
  check.Add<NS>(NS("OnTimeout"), NS("Expired"));
  check.Add<NS>(NS("OnNoTimeout"), NS("Running"));
  CPropTable reset;
  reset.Add<NS>(NS("Name"), NS("Boost"));
  auto checkNow = [&] {
    Raised().clear();
    Call(app, "TARVOCK_CheckTimeout", check);
    return Raised().empty() ? std::string() : Raised().back();
  };

  clock.Advance(1000);
  Call(app, "TARVOCK_SetTimeout", set);
  EXPECT_EQ(checkNow(), "Running");
  clock.Advance(5000);
  EXPECT_EQ(checkNow(), "Running");  // the last millisecond still counts
  clock.Advance(1);
  EXPECT_EQ(checkNow(), "Expired");
  // A reset runs the whole duration again from now.
  Call(app, "TARVOCK_ResetTimeout", reset);
  EXPECT_EQ(checkNow(), "Running");
  clock.Advance(4000);
  EXPECT_EQ(checkNow(), "Running");
  clock.Advance(1001);
  EXPECT_EQ(checkNow(), "Expired");
  // An unknown name has no time-out running; resetting it creates none.
  CPropTable unknown;
  unknown.Add<NS>(NS("Name"), NS("Unknown"));
  Call(app, "TARVOCK_ResetTimeout", unknown);
  check = CPropTable();
  check.Add<NS>(NS("Name"), NS("Unknown"));
  check.Add<NS>(NS("OnTimeout"), NS("Expired"));
  check.Add<NS>(NS("OnNoTimeout"), NS("Running"));
  EXPECT_EQ(checkNow(), "Expired");
  EXPECT_EQ(app->GetData()->mTimeouts.size(), 1u);
}

TEST_F(SecondStage, FramePacingSleepsTheRestOfTheFrame) {
  struct TCase {
    s32 last;
    u32 fps;
    s32 now;
    s32 sleep;
  };
  const TCase cases[] = {
      {0, 30, 10, 23}, {0, 30, 32, 1}, {0, 30, 33, 0}, {0, 30, 50, 0}, {100, 30, 100, 33},
      {0, 60, 0, 16},  {0, 7, 0, 142}, {0, 0, 0, 0},   {0, 1000, 0, 1}, {0, 2000, 0, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CTarvockGameApp::GetPacingSleep(c.last, c.fps, c.now), c.sleep) << c.last << " " << c.fps << " " << c.now;

  AssertCapture reports;
  test::TTestClock clock;
  CTarvockGameApp* app = Start();
  clock.Advance(1000);
  app->Update();
  gSleeps.clear();
  clock.Advance(10);
  EXPECT_TRUE(app->Update());
  EXPECT_EQ(gSleeps, std::vector<u32>{23});
  app->GetApplicationChannel()->SendMessage(TMsgLimitFPS{0});
  clock.Advance(1);
  app->Update();
  EXPECT_EQ(gSleeps.size(), 1u);
  // A quit request ends the program at the next update.
  app->RequestQuit();
  EXPECT_FALSE(app->Update());
}

TEST_F(SecondStage, ChangedSettingsAreSavedOnceLeftAloneForASecondOutsideAMatch) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  test::TTestClock clock;
  CTarvockGameApp* app = StartToTitle();
  app->GetApplicationChannel()->SendMessage(TMsgLimitFPS{0});
  const std::filesystem::path file = mTmp / "save/quillbrawler_settings";
  clock.Advance(5000);
  app->Update();  // the stage's own settings
  ASSERT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);

  // Changed in the very millisecond of the last save: still saved.
  app->GetGlobalSettings()->SetFloat(NS("sensitivity"), 0.9f);
  clock.Advance(1000);
  app->Update();
  EXPECT_FALSE(std::filesystem::exists(file));
  clock.Advance(1);
  app->Update();
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);

  // In a match only while paused.
  app->GetApplicationChannel()->SendMessage(TMsgStartMatch{});
  app->GetGlobalSettings()->SetFloat(NS("sensitivity"), 0.7f);
  clock.Advance(3000);
  app->Update();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(app->CanSave());
  app->GetApplicationChannel()->SendMessage(TMsgPauseGame{true});
  app->Update();
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(SecondStage, ScriptFunctionsOfTheApplication) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  // Four switches cycle compact, frame, resource, off.
  std::vector<s32> modes;
  for (int i = 0; i < 4; ++i) {
    Call(app, "TARVOCK_SwitchFPSMode");
    const auto* meter = app->GetModuleManager()->FindModule<CFrameRateMeterModule>();
    modes.push_back(meter ? meter->GetDisplayMode() : 0);
    if (meter) {
      EXPECT_EQ(ModuleState(app, "FrameRateMeterModule"), CGameModuleManager::kActive);
    }
  }
  EXPECT_EQ(modes, (std::vector<s32>{1, 2, 3, 0}));
  EXPECT_EQ(ModuleState(app, "FrameRateMeterModule"), -1);

  // The single-player entry point is raised once.
  CPropTable set;
  set.Add<NS>(NS("action"), NS("GoSolo"));
  CPropTable check;
  check.Add<NS>(NS("NoEntryPoint"), NS("Menu"));
  Call(app, "TARVOCK_Set_SP_EntryPoint", set);
  Raised().clear();
  Call(app, "TARVOCK_Check_SP_EntryPoint", check);
  Call(app, "TARVOCK_Check_SP_EntryPoint", check);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"GoSolo", "Menu"}));

  // The low-rate mode while a level loads.
  app->SetLoadingUpdatePeriod();
  EXPECT_EQ(app->GetModuleManager()->GetUpdatePeriod(), 250u);
  EXPECT_EQ(CChannelRegistry::Get()->GetUpdatePeriod(), 250u);
  app->SetPlayUpdatePeriod();
  EXPECT_EQ(app->GetModuleManager()->GetUpdatePeriod(), 33u);
  EXPECT_EQ(CChannelRegistry::Get()->GetUpdatePeriod(), 33u);

  // A states reload happens at the channels' next flush, not inside the call.
  WriteFile("data/qzb/other.states.bin", "{ .Elsewhere { } }");
  CPropTable reload;
  reload.Add<NS>(NS("StateName"), NS("Elsewhere"));
  reload.Add<resFileId>(NS("filename"), resFileId("data/qzb/other.states.bin"));
  Call(app, "TARVOCK_ReloadGameStates", reload);
  EXPECT_EQ(app->GetGameStates()->GetCurrentState(), NS("Title"));
  Step(100);
  EXPECT_EQ(app->GetGameStates()->GetCurrentState(), NS("Elsewhere"));
}

TEST_F(SecondStage, FocusAndForegroundReachTheStates) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  CTarvockGameApp* app = StartToTitle();
  struct TListener : CWeakRefTarget {
    void OnFocus(const TMsgOnAppFocusChanged* m) { focus.push_back(m->mHasFocus); }
    void OnForeground(const TMsgOnAppToForeground*) { ++foreground; }
    std::vector<bool> focus;
    int foreground = 0;
  } listener;
  app->GetApplicationChannel()->RegisterCallback<TMsgOnAppFocusChanged>(&listener, &TListener::OnFocus);
  app->GetApplicationChannel()->RegisterCallback<TMsgOnAppToForeground>(&listener, &TListener::OnForeground);
  auto push = [](sal::EEvent event, bool focus) {
    CPropTable table;
    if (event == sal::EEvent_FocusChanged) table.Add<bool>(NS(sal::kOsEventAppHasFocus), focus);
    sal::PushOsEvent(event, table);
    sal::ClearEvents(false);
    CTelephonyService::ProcessEvents();
  };
  // Losing focus saves, even in a match (where the save itself is skipped).
  Raised().clear();
  push(sal::EEvent_FocusChanged, false);
  EXPECT_TRUE(std::filesystem::exists(mTmp / "save/quillbrawler_settings"));
  push(sal::EEvent_FocusChanged, true);
  push(sal::EEvent_EnterForeground, true);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_OnAppFocusChanged_Lost", "TARVOCK_OnAppFocusChanged_Gained",
                                                "TARVOCK_OnAppToForeground"}));
  EXPECT_EQ(listener.focus, (std::vector<bool>{false, true}));
  EXPECT_EQ(listener.foreground, 1);
  app->GetApplicationChannel()->RemoveAllCallbacks(&listener);
}

// The application gives the shell its OS-event processing: the shell's 0.1 s update delivers a
// minimised window's events without an engine tick.
TEST_F(SecondStage, TheShellsUpdateDeliversOsEventsWithoutATick) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  CTarvockGameApp* app = StartToTitle();
  int (*process)() = sal::GetShellHooks().processOsEvents;
  ASSERT_NE(process, nullptr);
  Raised().clear();
  sal::PushOsEvent(sal::EEvent_EnterForeground);
  process();
  process();
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_OnAppToForeground"});
  app->Shutdown();
  EXPECT_EQ(sal::GetShellHooks().processOsEvents, nullptr);
}

// A restart leaves no module, trigger or channel of the old run behind, and the new run works as the
// first did: its handlers are installed again and the second stage runs again.
TEST_F(SecondStage, ARestartStartsFromACleanState) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  test::TTestClock clock;
  CTarvockGameApp* app = StartToTitle();
  app->GetApplicationChannel()->SendMessage(TMsgLimitFPS{0});
  const u32 modules = LiveModules(app);
  // The application's own modules come before the first stage's.
  const u32 base = app->GetModuleManager()->FindModuleByName(NS("CommunityManagerModule"));
  ASSERT_LT(base, modules);

  app->EndGame();
  EXPECT_EQ(LiveModules(app), base);
  EXPECT_EQ(app->GetModuleManager()->GetModuleCount(), base);
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("Application"), nullptr);
  EXPECT_EQ(app->GetGameStates(), nullptr);
  EXPECT_EQ(app->GetData(), nullptr);
  app->InitGame();
  app->GetGameStates()->AddActionFilter(CGameStates::TFilter(&RecordAction));
  Step(100);
  ASSERT_TRUE(app->GetData()->mSecondStageDone);
  EXPECT_EQ(gStageCount, 2u);
  EXPECT_EQ(LiveModules(app), modules);
  EXPECT_EQ(CChannelRegistry::Get()->FindChannel("Application"), app->GetApplicationChannel());

  // The restart asked by the states happens at the end of the next update.
  Call(app, "TARVOCK_RestartGame");
  EXPECT_TRUE(app->GetData()->mSecondStageDone);
  app->Update();
  app->GetGameStates()->AddActionFilter(CGameStates::TFilter(&RecordAction));
  Step(100);
  EXPECT_TRUE(app->GetData()->mSecondStageDone);
  EXPECT_EQ(LiveModules(app), modules);
  EXPECT_EQ(gStageCount, 3u);

  // The focus handler belongs to the new run.
  Raised().clear();
  CPropTable table;
  table.Add<bool>(NS(sal::kOsEventAppHasFocus), false);
  sal::PushOsEvent(sal::EEvent_FocusChanged, table);
  sal::ClearEvents(false);
  CTelephonyService::ProcessEvents();
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_OnAppFocusChanged_Lost"});
}

// The saved data of the game-data manager: persistent providers by name, hostile files read as
// nothing.
TEST_F(SecondStage, TheSaveStoreReadsItsOwnFilesAndRefusesOthers) {
  gui::CGameDataManager manager;
  gui::CKeyValueProvider kept(NS("Kept"), true);
  gui::CKeyValueProvider passing(NS("Passing"), false);
  manager.RegisterProvider(&kept);
  manager.RegisterProvider(&passing);
  kept.SetInt(NS("count"), 3);
  kept.SetFloat(NS("volume"), 0.25f);
  kept.SetString(NS("name"), "Quill");
  passing.SetInt(NS("count"), 9);
  ASSERT_TRUE(manager.Save(qot::io::CFileId("save/store")));

  gui::CGameDataManager other;
  gui::CKeyValueProvider back(NS("Kept"), true);
  gui::CKeyValueProvider none(NS("Passing"), false);
  other.RegisterProvider(&back);
  other.RegisterProvider(&none);
  ASSERT_TRUE(other.Load(qot::io::CFileId("save/store"), 0));
  EXPECT_EQ(back.GetInt(NS("count")), 3);
  EXPECT_FLOAT_EQ(back.GetFloat(NS("volume")), 0.25f);
  EXPECT_STREQ(back.GetString(NS("name")), "Quill");
  EXPECT_FALSE(none.HasKey(NS("count")));
  EXPECT_GE(other.GetLatestChangeTime(), back.GetChangeStamp());

  // Files that are not a saved store: nothing read, nothing changed.
  for (const char* text : {"", "garbage", "[ 1 2 3 ]", "{ .Kept [ 1 2 ] }", "{ .Kept { .count [ 5 ] .name { } } }"}) {
    SCOPED_TRACE(text);
    WriteFile("save/hostile", text);
    other.Load(qot::io::CFileId("save/hostile"), 0);
    EXPECT_EQ(back.GetInt(NS("count")), 3);
    EXPECT_STREQ(back.GetString(NS("name")), "Quill");
  }
  // The save wrote its backup copy too, which serves when the file is gone.
  ASSERT_TRUE(std::filesystem::exists(mTmp / "save/store.bak"));
  std::filesystem::remove(mTmp / "save/store");
  back.SetInt(NS("count"), 0);
  EXPECT_TRUE(other.Load(qot::io::CFileId("save/store"), 0));
  EXPECT_EQ(back.GetInt(NS("count")), 3);
  EXPECT_FALSE(other.Load(qot::io::CFileId("save/missing"), 0));
}

// A downloaded "settings_file" that names another record of the save folder (the content download's
// "download.dat") is refused: the settings never overwrite that record.
TEST_F(SecondStage, TheSettingsDoNotOverwriteTheDownloadRecord) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  CTarvockGameApp* app = StartToTitle();
  {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    res::CEditResRef list = root.AddPair(NS("downloaded_files"), res::TYPE_ARRAY).value;
    res::CEditResRef entry = list.Add(res::TYPE_DICT).element;
    entry.AddPair(NS("file"), res::StrData("extra.pakh"));
    entry.AddPair(NS("size"), 10u);
    entry.AddPair(NS("md5"), res::StrData("0123456789abcdef0123456789abcdef"));
    res::CRes flat;
    ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
    ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId("save/download.dat"), flat));
  }
  WriteFile("params.bin", "{ .stats { } .unlock_price_mods { } .settings_file \"download.dat\" }");
  resLock document;
  ASSERT_TRUE(OpenResLock(document, resFileId("params.bin")));
  CGameParams::Get()->CreateData();
  CGameParams::Get()->Load(document);
  qot::io::CFileId file;
  const bool accepted = CTarvockGameApp::GetSettingsFile(file);
  EXPECT_FALSE(accepted);
  app->GetGlobalSettings()->SetInt(NS("marker"), 7);
  app->SaveSettings();
  res::CRes record;
  ASSERT_TRUE(gut::CSaveStore::LoadFile(resFileId("save/download.dat"), record));
  EXPECT_EQ(resLock(&record).DictFind("downloaded_files").GetSize(), 1u) << "accepted: " << accepted;
}

// Nor may it name the install id the saves are stamped with, or the community services' switches.
TEST_F(SecondStage, TheSettingsFileIsNotTheInstallId) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  StartToTitle();
  for (const char* name : {"UniqueId", "uniqueid", "CommMgrBackUp.dat", "commmgrbackup.DAT"}) {
    WriteFile("params.bin", std::string("{ .stats { } .unlock_price_mods { } .settings_file \"") + name + "\" }");
    resLock document;
    ASSERT_TRUE(OpenResLock(document, resFileId("params.bin")));
    CGameParams::Get()->CreateData();
    CGameParams::Get()->Load(document);
    qot::io::CFileId file;
    EXPECT_FALSE(CTarvockGameApp::GetSettingsFile(file)) << name;
  }
}

// The bundle's version keys and the device's unique id reach the settings at every launch; the id
// comes from the platform's store, so it is the same in the next run.
TEST_F(SecondStage, VersionAndDeviceIdAreStableAcrossRuns) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  EXPECT_STREQ(GetBundleIdentifier(), "com.quillbrawler.game");
  EXPECT_STREQ(GetBundleShortVersion(), "1.0");
  EXPECT_STREQ(GetBundleVersion(), "1");
  EXPECT_STREQ(GetBundleSubVersion(), "0");
  EXPECT_STREQ(GetChangeset(), "0");
  EXPECT_EQ(GetBundleInfo("NoSuchKey"), nullptr);

  // A device that never stored an id keeps none: nothing is made up, "mac_address" is empty.
  qot::HashStringCS id("stale");
  GetDeviceUniqueId(id);
  EXPECT_TRUE(id.IsEmpty());
  CTarvockGameApp* app = StartToTitle();
  GetDeviceUniqueId(id);
  EXPECT_TRUE(id.IsEmpty());
  EXPECT_STREQ(app->GetGlobalSettings()->GetString(NS("mac_address")), "");
  app->GetGlobalSettings()->SetFloat(NS("sensitivity"), 0.5f);
  app->Shutdown();  // saves on the way out
  // ... and its settings, saved without an identity, are read at the next launch.
  app = StartToTitle();
  EXPECT_FLOAT_EQ(app->GetGlobalSettings()->GetFloat(NS("sensitivity")), 0.5f);
  app->Shutdown();

  // Once the device has an id, "mac_address" holds it as it is, run after run.
  ASSERT_TRUE(sal::SetUniqueId("5e1f-device"));
  app = StartToTitle();
  app->GetGlobalSettings()->SetFloat(NS("sensitivity"), 0.75f);
  app->Shutdown();
  std::vector<std::string> seen;
  for (int run = 0; run < 2; ++run) {
    app = StartToTitle();
    GetDeviceUniqueId(id);
    EXPECT_STREQ(id.c_str(), "5e1f-device");
    seen.push_back(app->GetGlobalSettings()->GetString(NS("mac_address")));
    EXPECT_FLOAT_EQ(app->GetGlobalSettings()->GetFloat(NS("sensitivity")), 0.75f);
    EXPECT_STREQ(app->GetGlobalSettings()->GetString(NS("version")), GetBundleShortVersion());
    EXPECT_STREQ(app->GetGlobalSettings()->GetString(NS("subversion")), "0");
    EXPECT_STREQ(app->GetGlobalSettings()->GetString(NS("changeset")), "0");
    app->Shutdown();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"5e1f-device", "5e1f-device"}));
}

// "EraseGameData" leaves both save files an empty dictionary (per game instance), raises
// "DATA_ERASED" at the states clock's next step, and lets the second stage run again.
TEST_F(SecondStage, EraseGameDataEmptiesBothSaveFilesAndQueuesDataErased) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  for (const char* instance : {"", "2"}) {
    std::vector<std::string> args;
    std::string suffix;
    if (instance[0]) {
      args = {"-GameInstance", instance};
      suffix = std::string("_(") + instance + ")";
    }
    CTarvockGameApp* app = StartToTitle(args);
    const std::string profile = "save/profile" + suffix + ".dat";
    const std::string settingsFile = "save/quillbrawler_settings" + suffix;
    app->GetGlobalSettings()->SetInt(NS("marker"), 7);
    app->SaveSettings();
    WriteFile(profile, "{ .coins 500 }");
    ASSERT_TRUE(app->GetData()->mSecondStageDone);

    // Missions running and one finished when the data are read again below.
    CMissionGameModule* missions = app->GetModuleManager()->FindModule<CMissionGameModule>();
    ASSERT_NE(missions, nullptr);
    missions->LaunchNextMissions();
    ASSERT_NE(missions->GetActiveMission(MISSION_SLOT_FIDELITY), nullptr);
    missions->OnMissionCompleted(missions->GetActiveMission(MISSION_SLOT_FIDELITY)->GetDescription(), true);
    ASSERT_NE(missions->GetSlotProvider(MISSION_SLOT_FIDELITY)->GetFinishedMission(), nullptr);

    Raised().clear();
    Call(app, "EraseGameData");
    EXPECT_TRUE(Raised().empty()) << "queued, not raised at once";
    for (const std::string& file : {profile, settingsFile}) {
      res::CRes record;
      ASSERT_TRUE(res::LoadResFile(resFileId(file.c_str()), record)) << file;
      const resLock root(&record);
      EXPECT_EQ(root.GetType(), u32(res::TYPE_DICT)) << file;
      // Nothing but the save store's check.
      ASSERT_EQ(root.GetSize(), 1u) << file;
      EXPECT_EQ(root.DictKey(0).AsId(qot::HashStringNS()), qot::HashStringNS(gut::CSaveRecordCheck::kKey)) << file;
    }
    EXPECT_FALSE(app->GetData()->mSecondStageDone);
    Step(50);
    EXPECT_EQ(Raised(), std::vector<std::string>({"DATA_ERASED"}));

    const u32 stages = gStageCount;
    Call(app, "TARVOCK_InitAfterDownloadData");
    EXPECT_EQ(gStageCount, stages + 1);
    EXPECT_TRUE(app->GetData()->mSecondStageDone);
    // What the mission module shows and runs is the new library's, restored from the profile.
    const CMissionsLibrary* library = CSingleton<CMissionsLibrary>::Get();
    for (s32 slot = 0; slot < s32(kMissionSlotCount); ++slot) {
      CMissionProvider* provider = missions->GetSlotProvider(slot);
      const CObjective* running = missions->GetActiveMission(slot);
      const CObjectiveInfo* shown = running ? running->GetDescription() : provider->GetFinishedMission();
      if (!shown) continue;
      EXPECT_EQ(shown, library->FindMission(provider->GetText(gui::IInformationProvider::TKey("name")))) << slot;
    }
    Step(50);
    app->Shutdown();
  }
  qot::io::SetGameInstance(-1);
}

TEST_F(SecondStage, EraseGameDataWithoutTheGameDataManagerOnlyQueuesTheAction) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  WriteFile("save/profile.dat", "{ .coins 500 }");
  Raised().clear();
  Call(app, "EraseGameData");
  Step(50);
  EXPECT_EQ(Raised(), std::vector<std::string>({"DATA_ERASED"}));
  std::ifstream in(mTmp / "save/profile.dat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{ .coins 500 }");
  EXPECT_TRUE(app->GetData()->mSecondStageDone);
}

// A save file that cannot be written is reported by name; the other is still emptied and the
// action still follows, as the states wait for it.
TEST_F(SecondStage, EraseGameDataReportsASaveFileItCouldNotEmpty) {
  AssertCapture reports;
  test::FakeGuiSystem gui;
  CTarvockGameApp* app = StartToTitle();
  app->GetGlobalSettings()->SetInt(NS("marker"), 7);
  app->SaveSettings();
  // A folder where the profile should be: nothing can be renamed over it.
  std::filesystem::create_directories(mTmp / "save/profile.dat/held");
  reports.Clear();
  Raised().clear();
  Call(app, "EraseGameData");
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("EraseGameData:"), std::string::npos);
  EXPECT_NE(reports.Reports()[0].message.find("profile.dat\" could not be emptied"), std::string::npos)
      << reports.Reports()[0].message;
  res::CRes record;
  ASSERT_TRUE(res::LoadResFile(resFileId("save/quillbrawler_settings"), record));
  // Nothing but the save store's check.
  ASSERT_EQ(resLock(&record).GetSize(), 1u);
  EXPECT_EQ(resLock(&record).DictKey(0).AsId(qot::HashStringNS()), qot::HashStringNS(gut::CSaveRecordCheck::kKey));
  Step(50);
  EXPECT_EQ(Raised(), std::vector<std::string>({"DATA_ERASED"}));
  app->Shutdown();
}

TEST_F(SecondStage, CoinCommandsGrantAThousandOnTheApplicationChannel) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  struct TListener : CWeakRefTarget {
    void OnCoins(const TMsgAddCoins* m) { grants.push_back({m->mAmount, m->mCoinType, m->mSource, m->mExtra}); }
    std::vector<std::vector<s64>> grants;
  } listener;
  app->GetApplicationChannel()->RegisterCallback<TMsgAddCoins>(&listener, &TListener::OnCoins);
  Call(app, "AddPremiumCoins");
  Call(app, "AddPremiumCoins");
  Call(app, "AddGrindCoins");
  const std::vector<std::vector<s64>> expected = {{1000, 1, 22, 0}, {1000, 1, 22, 0}, {1000, 0, 22, 0}};
  EXPECT_EQ(listener.grants, expected);
  app->GetApplicationChannel()->RemoveAllCallbacks(&listener);
}

// Enabled after the match session module has made the match's level, the scoreboard still follows
// that level (the states may list it after the match).
TEST_F(SecondStage, TheScoreboardFollowsTheLevelOfAMatchAlreadyStarted) {
  AssertCapture reports;
  CTarvockGameApp* app = StartToTitle();
  CGameModuleManager* modules = app->GetModuleManager();
  CChannel* application = app->GetApplicationChannel();
  // A location of one bare level.
  WriteFile("floor.grp", "{ .Layer 0 }");
  WriteFile("scene.txt", "{ .Groups { .Floor { .File @\"floor.grp\" .Layer 0 } } }");
  resFileId file;
  ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(9, &file));
  const std::string path = file.GetFullPath();
  std::filesystem::create_directories(mTmp / path.substr(0, path.rfind('/')));
  WriteFile(path, "{ .locations [ { .name Quarry .level { .name Quarry .scene \"scene.txt\" .modules [ ] } } ] }");
  ASSERT_TRUE(CLocationsRegistry::Get()->Load());
  application->SendMessage(TMsgSetGameMode{GAME_MODE_SINGLEPLAYER});
  application->SendMessage(TMsgSetMatchConfig{MATCH_MODE_DEATHMATCH, 0, 0, 0, false, 0, false});
  modules->EnableModule(modules->FindModuleByName(NS("TarvockGameModule")));
  CTarvockGameModule* match = modules->FindModule<CTarvockGameModule>();
  ASSERT_NE(match, nullptr);
  ASSERT_NE(match->GetLevel(), nullptr);
  modules->EnableModule(modules->FindModuleByName(NS("ScoreBoardModule")));
  CScoreBoardModule* board = modules->FindModule<CScoreBoardModule>();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetData()->mLevel.Get(), match->GetLevel());
  EXPECT_EQ(board->GetData()->mLevelChannel.Get(), match->GetLevel()->GetLevelChannel());
  modules->DisableModule(modules->FindModuleByName(NS("ScoreBoardModule")));
  modules->DisableModule(modules->FindModuleByName(NS("TarvockGameModule")));
}

}  // namespace

namespace {

// The title opens the character screen the first time and then the main menu, whose "Play" configures the single-player deathmatch and
// starts it on the sample arena, with the scoreboard among the match's modules; after its results
// OK goes back to the main menu.
// The sample's main menu and bot match flows with the levels they load, where the packed game finds
// them.
void SecondStage::WriteMenuAndMatchSamples() {
  WriteFile("data/qzb/bot_match.states.bin", ReadSample("qzb/bot_match.states"));
  WriteFile("data/qzb/main_menu.states.bin", ReadSample("qzb/main_menu.states"));
  WriteFile("data/qzb/HomeMenuProvider.bin", ReadSample("qzb/HomeMenuProvider.txt"));
  WriteFile("data/qzb/shop_categories.bin", ReadSample("qzb/shop_categories.txt"));
  const std::filesystem::path levels = std::filesystem::path(QOZ_TEST_DATA) / "../../data/levels";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(levels)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    std::filesystem::path name = std::filesystem::relative(entry.path(), levels);
    name.replace_extension(".bin");
    std::filesystem::create_directories(std::filesystem::path(mTmp / "data/levels") / name.parent_path());
    WriteFile("data/levels/" + name.string(), ReadSample("levels/" + std::filesystem::relative(entry.path(), levels).string()));
  }
}

// Options -> Change name: a name the check refuses (none, or one the word filter refuses) is said so
// over the screen, the name kept as it was, and OK or ESC comes back to the screen.
TEST_F(SecondStage, ARefusedNameIsSaidSoAndTheScreenComesBack) {
  AssertCapture reports;
  ASSERT_TRUE(phy::Init(nullptr));
  WriteMenuAndMatchSamples();
  CTarvockGameApp* app = StartToTitle();
  CGameStates* states = app->GetGameStates();
  states->RaiseAction(NS("OK"));
  Step(100);
  ASSERT_STREQ(states->GetCurrentState().c_str(), "Character");
  app->GetGlobalSettings()->SetString(NS("ProfileName_TextBox"), "Quillon");
  states->RaiseAction(NS("ALIAS_IS_OK"));
  Step(100);
  states->RaiseAction(NS("ESC"));
  Step(100);
  ASSERT_STREQ(states->GetCurrentState().c_str(), "Home");
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  ASSERT_NE(profiles, nullptr);
  const struct {
    const char* typed;
    const char* back;  // the action that leaves the message
  } refused[] = {{"", "OK"}, {"the noob", "ESC"}};
  for (const auto& r : refused) {
    states->RaiseAction(NS("Options"));
    Step(20);
    states->RaiseAction(NS("ChangeName"));
    Step(20);
    ASSERT_STREQ(states->GetCurrentState().c_str(), "ChangeName");
    app->GetGlobalSettings()->SetString(NS("ProfileName_TextBox"), r.typed);
    states->RaiseAction(NS("OK"));
    Step(20);
    EXPECT_STREQ(states->GetCurrentState().c_str(), "NameRefused") << "'" << r.typed << "'";
    EXPECT_STREQ(app->GetGlobalSettings()->GetString(NS("MessageText")), "NAME_REFUSED");
    EXPECT_STREQ(profiles->GetActivePlayerProfile()->GetName(), "Quillon");
    states->RaiseAction(NS(r.back));
    Step(20);
    EXPECT_STREQ(states->GetCurrentState().c_str(), "ChangeName") << "'" << r.typed << "'";
    // The screen shows the name kept again.
    EXPECT_STREQ(app->GetGlobalSettings()->GetString(NS("ProfileName_TextBox")), "Quillon");
    states->RaiseAction(NS("ESC"));
    Step(20);
    states->RaiseAction(NS("ESC"));
    Step(20);
  }
}

// The first start's character screen: a refused name (none, or one the word filter refuses) is said
// on the screen, which keeps the character picked; a name let through then names that character.
TEST_F(SecondStage, TheCharacterScreenSaysARefusedNameAndKeepsTheCharacterPicked) {
  AssertCapture reports;
  ASSERT_TRUE(phy::Init(nullptr));
  WriteMenuAndMatchSamples();
  CTarvockGameApp* app = StartToTitle();
  CGameStates* states = app->GetGameStates();
  states->RaiseAction(NS("OK"));
  Step(100);
  ASSERT_STREQ(states->GetCurrentState().c_str(), "Character");
  gui::IInformationProvider* characters = gui::IInformationProvider::Find(NS("DefaultProfilesProvider"));
  ASSERT_NE(characters, nullptr);
  ASSERT_GE(characters->GetCount(), 2);
  characters->SetHighlightObject(1);
  Step(20);
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  ASSERT_NE(profiles, nullptr);
  const void* picked = profiles->GetActivePlayerProfile();
  ASSERT_NE(picked, nullptr);
  for (const char* typed : {"", "the noob"}) {
    app->GetGlobalSettings()->SetString(NS("ProfileName_TextBox"), typed);
    states->RaiseAction(NS("OK"));
    Step(20);
    EXPECT_STREQ(states->GetCurrentState().c_str(), "CharacterRefused") << "'" << typed << "'";
    EXPECT_EQ(characters->GetHighlightObject(), 1) << "'" << typed << "'";
    EXPECT_EQ(profiles->GetActivePlayerProfile(), picked) << "'" << typed << "': the character picked is dropped";
  }
  // A name let through names the character picked.
  app->GetGlobalSettings()->SetString(NS("ProfileName_TextBox"), "Quillon");
  states->RaiseAction(NS("ALIAS_IS_OK"));
  Step(20);
  EXPECT_EQ(profiles->GetActivePlayerProfile(), picked);
  EXPECT_STREQ(profiles->GetActivePlayerProfile()->GetName(), "Quillon");
}

TEST_F(SecondStage, TheMainMenuStartsTheBotMatch) {
  AssertCapture reports;
  // The level's universes live in the physics module.
  ASSERT_TRUE(phy::Init(nullptr));
  WriteMenuAndMatchSamples();
  CTarvockGameApp* app = StartToTitle();
  CEngine* engine = app->GetEngine();
  ASSERT_NE(engine, nullptr);
  app->GetGameStates()->RaiseAction(NS("OK"));
  Step(100);
  // A first start: the character screen, its first ready-made character previewed; the name
  // accepted, the character is kept and the main menu opens.
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Character");
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  ASSERT_NE(profiles, nullptr);
  ASSERT_NE(profiles->GetActivePlayerProfile(), nullptr);
  EXPECT_STREQ(profiles->GetActivePlayerProfile()->GetName(), "Scribe");
  app->GetGlobalSettings()->SetString(NS("ProfileName_TextBox"), "Quillon");
  app->GetGameStates()->RaiseAction(NS("ALIAS_IS_OK"));
  Step(100);
  // The first entry opens on the first match's tutorial; closed, it counts as done.
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Tutorial");
  EXPECT_EQ(ModuleState(app, "TutorialModule"), CGameModuleManager::kActive);
  app->GetGameStates()->RaiseAction(NS("ESC"));
  Step(100);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Home");
  EXPECT_EQ(ModuleState(app, "MainMenuModule"), CGameModuleManager::kActive);
  // The dressing room came with the main menu, its character shown in Home; a sub-menu and the way
  // back keep the same room rather than loading it again.
  const CCustomizerGameModule* room = app->GetModuleManager()->FindModule<CCustomizerGameModule>();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(ModuleState(app, "CustomizerGameModule"), CGameModuleManager::kActive);
  EXPECT_EQ(ModuleState(app, "ProfilesGameModule"), CGameModuleManager::kActive);
  const CLevel* dressingRoom = room->GetCarpet()->mLevel;
  ASSERT_NE(dressingRoom, nullptr);
  EXPECT_TRUE(room->GetCarpet()->mVisible);
  app->GetGameStates()->RaiseAction(NS("Options"));
  Step(20);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Options");
  EXPECT_EQ(room->GetCarpet()->mLevel, dressingRoom);
  app->GetGameStates()->RaiseAction(NS("ESC"));
  Step(20);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Home");
  EXPECT_EQ(room->GetCarpet()->mLevel, dressingRoom);
  // Leaving for the match, the room says it goes before the match's level says it is made: the
  // modules that follow the newest level end on the match's.
  struct TStatuses : CWeakRefTarget {
    void On(const TMsgLevelStatusChanged* msg) { heard.emplace_back(msg->mStatus, msg->mLevel); }
    std::vector<std::pair<s32, const void*>> heard;
  } statuses;
  app->GetApplicationChannel()->RegisterCallback<TMsgLevelStatusChanged>(&statuses, &TStatuses::On);
  // OK itself belongs to the menu's list (it raises its selected entry's action); the states have
  // no OK of their own there.
  EXPECT_EQ(app->GetGameStates()->RaiseAction(NS("OK")), 0);
  app->GetGameStates()->RaiseAction(NS("Play"));
  Step(100);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Match");
  EXPECT_EQ(ModuleState(app, "MainMenuModule"), CGameModuleManager::kInactive);
  app->GetApplicationChannel()->RemoveAllCallbacks(&statuses);
  EXPECT_EQ(ModuleState(app, "CustomizerGameModule"), CGameModuleManager::kInactive);
  EXPECT_EQ(room->GetCarpet()->mLevel, nullptr);
  {
    const size_t none = statuses.heard.size();
    const std::pair<s32, const void*> roomGoes(s32(kCustomizerLevelGoingAway), dressingRoom);
    size_t gone = none, made = none;
    for (size_t i = 0; i < none; ++i) {
      if (statuses.heard[i] == roomGoes && gone == none) gone = i;
      if (statuses.heard[i].first == s32(kLevelCreated) && made == none) made = i;
    }
    ASSERT_LT(gone, none) << "the dressing room never said it goes";
    ASSERT_LT(made, none) << "the match's level was never announced";
    EXPECT_LT(gone, made);
    for (const auto& heard : statuses.heard)
      EXPECT_FALSE(heard.first == s32(kCustomizerLevelCreated)) << "the dressing room loaded again for the match";
  }
  for (const char* module : {"MatchConfigModule", "ScoreBoardModule", "RespawnModule", "TarvockGameModule"})
    EXPECT_EQ(ModuleState(app, module), CGameModuleManager::kActive) << module;
  const CTarvockGameModule* match = app->GetModuleManager()->FindModule<CTarvockGameModule>();
  ASSERT_NE(match, nullptr);
  ASSERT_NE(match->GetLevel(), nullptr);
  EXPECT_EQ(match->GetLevel()->GetDesc(), CLocationsRegistry::Get()->FindLocation("InkpotArena")->GetLevelDesc());
  const TMatchConfig* setup = const_cast<CTarvockGameModule*>(match)->GetMatchSetup();
  EXPECT_EQ(setup->mGameMode, s32(GAME_MODE_SINGLEPLAYER));
  EXPECT_EQ(setup->mMatchMode, s32(MATCH_MODE_DEATHMATCH));
  EXPECT_EQ(setup->mBotCount, 3);
  EXPECT_EQ(setup->mTimeLimit, TimeLimitFromName("03:00"));
  // The 3D layer draws through the level's camera; the arena asks for no bloom.
  const CLevelCarpet* carpet = match->GetLevel()->GetComponent<CLevelCarpet>();
  ASSERT_NE(carpet, nullptr);
  // The scene's triggers prepare on the runtime's task queues, as the program's ticks run them.
  for (int i = 0; i < 400 && !carpet->IsSceneLoaded(); ++i) {
    qot::CQueueManager::Update(qot::GetQueueManager());
    Step(20);
  }
  ASSERT_TRUE(carpet->IsSceneLoaded());
  ASSERT_FALSE(carpet->GetLevelCamera().IsEmpty());
  EXPECT_TRUE(engine->GetCamera() == carpet->GetLevelCamera());
  EXPECT_FALSE(engine->GetCamera() == engine->GetDefaultCamera());
  const gfx::CGuiLayer* sceneLayer = engine->GetSceneLayer().Get();
  ASSERT_NE(sceneLayer, nullptr);
  EXPECT_EQ(sceneLayer->GetFilter(), nullptr);
  // Ended (here by the developer's trigger), the match shows its results; OK leaves for the main
  // menu, which takes the match's level away, and offers the match again.
  Call(app, "TARVOCK_Develop_MatchEnd");
  Step(100);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Results");
  app->GetGameStates()->RaiseAction(NS("OK"));
  Step(100);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Home");
  EXPECT_EQ(ModuleState(app, "TarvockGameModule"), CGameModuleManager::kInactive);
  EXPECT_EQ(match->GetLevel(), nullptr);
  // The main menu's room is back for the character.
  EXPECT_NE(room->GetCarpet()->mLevel, nullptr);
  EXPECT_TRUE(engine->GetCamera() == engine->GetDefaultCamera()) << "the engine got its own camera back";
  app->GetGameStates()->RaiseAction(NS("Play"));
  Step(100);
  EXPECT_STREQ(app->GetGameStates()->GetCurrentState().c_str(), "Match");
  EXPECT_NE(match->GetLevel(), nullptr);
  app->Shutdown();
  phy::Shutdown();
}

}  // namespace
