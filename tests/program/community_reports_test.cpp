// The reports a backup kept reach the platform game service once the player is back: the community
// manager in this process (its catalogues, packager, request queue, login sequence and executors,
// the gut community module with its Game Center community) against quillbrawler_services in its
// own. The backup holds the player's pending achievement progress (reported twice, 40 and 60) and a
// score; after the login the service receives one report of each, the larger progress, and the
// backup written at the end no longer holds them. The game's own community document asks only for
// leaderboards the service serves. The community manager logs the player in by itself: its Game
// Center bridge authenticates the local player on the platform layer the test installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Social/CAchievements.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "Social/CLeaderboards.h"
#include "Social/CPriorityQueues.h"
#include "com/gcenter/CGameKit.h"
#include "com/module/CCommunityModule.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Tick.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/ResFile.h"
#include "sal/clock.h"
#include "support/GameServiceSetUp.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;

bool Online() { return true; }

void SaveText(const char* path, const std::string& text) {
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::CRes parsed;
  ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
  ASSERT_TRUE(res::SaveResFile(resFileId(path), parsed, res::ECompressionType::NONE));
}

class CommunityReports : public StatesAppTest {
 protected:
  std::string AppConfig() const override { return "{ .Community { .List [ { .type GCenter } ] } }"; }
  void SetUp() override {
    StatesAppTest::SetUp();
    StartGameService(services, mTmp.Path(), kit);
    if (HasFatalFailure()) return;
    app->AddService(cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), &gui.dataManager, NS("CSettings"), false));
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "save");
  }
  void TearDown() override {
    if (manager) {
      app->GetModuleManager()->RemoveModule(managerIndex);
      cfg::DestroyObject(0, manager);
    }
    StatesAppTest::TearDown();
    com::SetGameKit(nullptr);
    kit.End();
    services.Stop();
  }
  bool Pump(const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      if (manager) manager->Update(10);
      qot::UpdateTasks();
      Step(10);
      sal::SleepMs(1);
    }
    return done();
  }

  // The gut community module and the community manager started until the latter is set up; the
  // manager's bridge has authenticated the local player by then.
  void LogIn() {
    auto* communities = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
    CGameModuleManager* modules = app->GetModuleManager();
    modules->EnableModule(modules->AddModule(communities));
    ASSERT_EQ(communities->GetCommunityCount(), 1u);
    manager = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    managerIndex = modules->AddModule(manager);
    ASSERT_EQ(modules->EnableModule(managerIndex), 1);
    manager->GetQueue()->SetNetworkProbe(dtl::delegate<bool()>(&Online));

    ASSERT_TRUE(Pump([&] { return manager->IsSetupDone(); })) << "login states "
        << social::CHelper::GetInstance()->GetLoginState(0);
    EXPECT_EQ(social::CHelper::GetInstance()->GetLoginState(social::CHelper::kGameCenter), social::CHelper::kLoggedIn);
    EXPECT_TRUE(kit.IsAuthenticated());
  }

 public:
  void OnAnswer(const com::TGKError& error, const resLock& answer) {
    answered = true;
    failed = error.IsError();
    const resLock mine = answer.DictFind("LocalPlayerScore");
    if (mine.IsValid()) score = mine.DictFind("Value").AsString("");
    const resLock list = answer.DictFind("Achievements");
    for (u32 i = 0; list.GetType() == res::TYPE_ARRAY && i < list.GetSize(); ++i)
      progress[list.Item(i).DictFind("Identifier").AsString("")] = list.Item(i).DictFind("PercentComplete").AsFloat(-1.0f);
  }

 protected:
  TServicesProcess services;
  com::CGameKit kit;
  social::CCommunityManagerModule* manager = nullptr;
  u32 managerIndex = 0;
  bool answered = false, failed = false;
  std::map<std::string, float> progress;
  std::string score;
};

TEST_F(CommunityReports, TheBackupsReportsReachTheServiceOnceAfterTheLogin) {
  SaveText("data/qzb/Community.bin",
           R"({ .Communities { .GameCenter { } } .PriorityQueue [ [ Login 0 ] [ Achievements 0 ] [ Leaderboards 0 ] ]
                .Achievements { .Achievements [ { .Name first_blood .ServerName "quill.first_blood" .MaxValue 1 } ] }
                .Leaderboards { .Leaderboards [ { .Name score .Category "quill.score" } ] } })");
  SaveText(social::CCommunityManagerModule::kBackupFile,
           R"({ .FileVersion 0.1 .Communities [ { .CommunityName GameCenter .Players [
                { .PlayerID "G:1001"
                  .AchievementsQueue [ { .AchievementName first_blood .AchievementProgress 40 }
                                       { .AchievementName first_blood .AchievementProgress 60 } ]
                  .LeaderboardsQueue [ { .LeaderboardName score .LeaderboardScore 1250 } ] }
                { .PlayerID "G:2002" .AchievementsQueue [ ] .LeaderboardsQueue [ { .LeaderboardName score .LeaderboardScore 7 } ] } ] } ] })");
  LogIn();
  if (HasFatalFailure()) return;
  CGameModuleManager* modules = app->GetModuleManager();
  // The queue sends them one at a time: both reported and answered, once each.
  EXPECT_TRUE(Pump([&] { return Count("DoComReportAchievementProgress_Ok") + Count("DoComReportScore_Ok") >= 2; }));
  for (int i = 0; i < 50; ++i) Pump([] { return false; }, 1);
  EXPECT_EQ(Count("DoComReportAchievementProgress_Ok"), 1u);
  EXPECT_EQ(Count("DoComReportScore_Ok"), 1u);

  answered = false;
  ASSERT_TRUE(kit.LoadAchievements(com::CGameKit::THandler(static_cast<CommunityReports*>(this), &CommunityReports::OnAnswer)));
  ASSERT_TRUE(Pump([&] { return answered; }));
  EXPECT_FLOAT_EQ(progress["quill.first_blood"], 60.0f);
  answered = false;
  ASSERT_TRUE(kit.LoadScores(0, 2, 1, 10, "quill.score",
                             com::CGameKit::THandler(static_cast<CommunityReports*>(this), &CommunityReports::OnAnswer)));
  ASSERT_TRUE(Pump([&] { return answered; }));
  EXPECT_EQ(score, "1250");

  // The player's reports went (a save while he is logged in and owes nothing keeps no record of his);
  // the other player's stay for his next login.
  ASSERT_TRUE(manager->SaveBackup());
  res::CRes backup;
  ASSERT_TRUE(res::LoadResFile(resFileId(social::CCommunityManagerModule::kBackupFile), backup));
  const resLock players = resLock(&backup).DictFind("Communities").Item(0u).DictFind("Players");
  ASSERT_EQ(players.GetSize(), 1u);
  EXPECT_EQ(players.Item(0u).DictFind("PlayerID").AsId(NS()), NS("G:2002"));
  EXPECT_EQ(players.Item(0u).DictFind("LeaderboardsQueue").GetSize(), 1u);
  EXPECT_FALSE(resLock(&backup).DictFind("OfflineAchievements").IsValid());
  modules->RemoveModule(managerIndex);
  cfg::DestroyObject(0, manager);
  manager = nullptr;
}

// The game's own community document against the service: once Game Center has logged in, every
// leaderboard it lists answers its default request (a category and a range the service serves), so
// all of them load and the linked leaderboards are reconciled.
TEST_F(CommunityReports, TheSampleLeaderboardsAllLoadAfterTheLogin) {
  const char* sample = std::getenv("QOZ_SAMPLE_COMMUNITY");
  ASSERT_NE(sample, nullptr);
  SaveText("data/qzb/Community.bin", ReadWholeFile(sample));
  LogIn();
  if (HasFatalFailure()) return;
  social::CLeaderboards* leaderboards = social::CLeaderboards::GetInstance();
  ASSERT_EQ(leaderboards->GetCount(), 6u);
  EXPECT_TRUE(Pump([&] { return leaderboards->IsLinkedDone(); }, 1500)) << "loaded: " << [&] {
    std::string loaded;
    for (u32 i = 0; i < leaderboards->GetCount(); ++i) loaded += leaderboards->GetLeaderboard(i).mLoaded ? "1" : "0";
    return loaded;
  }();
}

// The Game Center screens and the reset of the facade once Game Center has logged in: the view
// closes on its "Done", the reset empties the player's progress on the service and in the catalogue.
TEST_F(CommunityReports, TheGameCenterScreensAndTheResetAfterTheLogin) {
  SaveText("data/qzb/Community.bin",
           R"({ .Communities { .GameCenter { } } .PriorityQueue [ [ Login 0 ] [ Achievements 0 ] [ Leaderboards 0 ] ]
                .Achievements { .Achievements [ { .Name first_blood .ServerName "quill.first_blood" .MaxValue 1 } ] }
                .Leaderboards { .Leaderboards [ { .Name score .Category "quill.score" } ] } })");
  LogIn();
  if (HasFatalFailure()) return;
  manager->ReportAchievementProgress(NS("first_blood"), 100.0f);
  EXPECT_TRUE(Pump([&] { return Count("DoComReportAchievementProgress_Ok") > 0; }));
  manager->ShowAchievements();
  EXPECT_NE(gui::IInformationProvider::Find(NS("GameCenterAchievements")), nullptr);
  // The view's "Done" reaches the bridge through the manager's action filter.
  states->RaiseAction(NS("GameCenterViewDone"));
  EXPECT_EQ(gui::IInformationProvider::Find(NS("GameCenterAchievements")), nullptr);
  manager->ResetAchievements();
  EXPECT_FLOAT_EQ(manager->GetAchievementProgress(NS("first_blood")), 0.0f);
  EXPECT_TRUE(Pump([&] { return kit.GetInFlight() == 0; }));
  answered = false;
  progress.clear();
  ASSERT_TRUE(kit.LoadAchievements(com::CGameKit::THandler(static_cast<CommunityReports*>(this), &CommunityReports::OnAnswer)));
  ASSERT_TRUE(Pump([&] { return answered; }));
  EXPECT_TRUE(progress.empty());
}

}  // namespace
}  // namespace qoz::test
