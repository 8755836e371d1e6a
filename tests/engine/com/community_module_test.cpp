// The community module over a scripted community back end ("FakeCom"): the request frame, the
// result table with its side effects and notifications, the configuration and the accessors; and the
// score splitter.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "com/comDocuments.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Tick.h"
#include "res/EditRes.h"
#include "support/FakeCommunity.h"
#include "support/GutRuntime.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

using TScript = TFakeComScript;
std::map<std::string, TScript>& gScript = FakeComScript();
std::vector<std::string>& gAsked = FakeComAsked();

class FakeEntry : public FakeComEntry {
 public:
  FakeEntry() : FakeComEntry("FakeCom") {}
};

class CommunityModule : public RuntimeTest {
 protected:
  void Start(const std::string& community = "{ .List [ { .type FakeCom } ] }") {
    static FakeEntry entry;
    static bool registered = false;
    if (!registered) registered = comSystem::Register(&entry);
    gScript.clear();
    gAsked.clear();
    WriteFile("c.cfg", "{ .Community " + community + " }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "c.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    settings = New<CSettings>(nullptr, NS("Settings"), false);
    app->AddService(settings);
    states = New<CGameStates>(app->GetModuleManager());
    app->AddService(states);
    states->AddActionFilter(CGameStates::TFilter(this, &CommunityModule::OnAction));
    module = New<gut::CCommunityModule>(states);
    CGameModuleManager* modules = app->GetModuleManager();
    modules->EnableModule(modules->AddModule(module));
  }
  void TearDown() override {
    if (app) app->Shutdown();
    RuntimeTest::TearDown();
  }
  bool OnAction(const NS& action) {
    actions.push_back(action.c_str());
    return false;
  }
  void Trigger(const char* name) { states->GetRootGraph()->ExecuteTrigger(NS(name), CPropTable()); }
  bool Pump(const std::function<bool()>& done, int rounds = 200) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::UpdateTasks();
      Step(10);
    }
    return done();
  }
  bool Idle() { return Pump([&] { return !module->GetCurrentQuery().IsValid(); }); }
  int Count(const std::string& action) const {
    int n = 0;
    for (const std::string& a : actions) n += a == action;
    return n;
  }
  std::string Text(const char* key) const { return settings->GetString(NS(key)); }
  void Login() {
    Trigger("DoComLogin");
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Count("DoComLogin_Ok"), 1);
  }

  CGameApp* app = nullptr;
  CSettings* settings = nullptr;
  CGameStates* states = nullptr;
  gut::CCommunityModule* module = nullptr;
  std::vector<std::string> actions;
};

TEST_F(CommunityModule, StartsWithItsTriggersDefaultsAndCommunities) {
  Start();
  EXPECT_EQ(module->GetName(), NS("Community"));
  EXPECT_EQ(module->GetRegisteredTriggers().size(), 15u);
  EXPECT_EQ(settings->GetInt(NS("Community_CurrentCommunity")), 0);
  EXPECT_TRUE(settings->HasKey(NS("Community_NotificationTextDeveloper")));
  ASSERT_EQ(module->GetCommunityCount(), 1u);
  EXPECT_EQ(module->GetCommunityType(0), NS("FakeCom"));
  // Outside the list every accessor answers empty.
  for (s32 i : {-1, 1, 1000}) {
    EXPECT_TRUE(module->GetCommunityType(i).IsEmpty());
    EXPECT_FALSE(module->GetFriends(i).IsValid());
    EXPECT_FALSE(module->GetLeaderboards(i).IsValid());
    EXPECT_FALSE(module->GetAchievementMgr(i).IsValid());
    EXPECT_FALSE(module->GetLocalUser(i).IsValid());
  }
}

TEST_F(CommunityModule, TheListPositionNamesTheCachesAndMaxCommunitiesCounts) {
  Start("{ .MaxCommunities 1 .List [ { .type Unheard } { .type FakeCom } { .type FakeCom } ] }");
  ASSERT_EQ(module->GetCommunityCount(), 1u);
  char path[512];
  ASSERT_TRUE(module->GetCommunity(0)->mReportOffLine->GetFile(path, sizeof path));
  EXPECT_NE(std::string(path).find("ReportOffLine_FakeCom_1.cfg"), std::string::npos) << path;
  ASSERT_TRUE(module->GetCommunity(0)->mQueryOffLine->GetFile(path, sizeof path));
  EXPECT_NE(std::string(path).find("QueryOffLine_FakeCom_1.cfg"), std::string::npos) << path;
}

TEST_F(CommunityModule, OneRequestAtATime) {
  Start();
  gScript["login"].hold = true;
  settings->SetString(NS("Community_LoginPassword"), "hunter2");
  Trigger("DoComLogin");
  // Read once, then gone from the table; the community keeps it only while the login runs.
  EXPECT_EQ(Text("Community_LoginPassword"), "");
  ASSERT_TRUE(Pump([&] { return !gAsked.empty(); }));
  EXPECT_STREQ(module->GetCommunity(0)->mLoginPassword.c_str(), "hunter2");
  Trigger("DoComLogin");
  EXPECT_EQ(Count("DoComNotification"), 1);
  EXPECT_EQ(Text("Community_NotificationText"), "INVALID_PROCESS");
  EXPECT_EQ(Text("Community_NotificationType"), "ComNotificationType_Invalid_Process");
  EXPECT_EQ(Text("Community_NotificationCategory"), "ComNotificationCategory_Error");
  // The progress request stays silent.
  Trigger("DoComRequestAchievementProgress");
  EXPECT_EQ(Count("DoComNotification"), 1);
  gScript["login"].hold = false;
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Count("DoComLogin_Ok"), 1);
  EXPECT_TRUE(module->GetCommunity(0)->mLoginPassword.IsEmpty());
  EXPECT_EQ(module->GetExecParams().mCommunity, -1);
}

TEST_F(CommunityModule, ScoreValuesReachTheQueryOrFailTheRequest) {
  Start();
  Login();
  struct TCase {
    const char* values;
    bool ok;
    std::vector<s64> expected;
  };
  const std::string longToken(256, '7');
  const TCase cases[] = {
      {"", true, {}},
      {"5;", true, {5}},
      {"5;;7", true, {5, 0, 7}},
      {" -12x;+3", true, {-12, 3}},
      {"9223372036854775807;-9223372036854775808", true, {INT64_MAX, INT64_MIN}},
      {"9223372036854775808", false, {}},
      {longToken.c_str(), false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.values).substr(0, 40));
    dtl::vector<s64> split;
    EXPECT_EQ(com::SplitScoreValues(c.values, split), c.ok);
    if (c.ok) EXPECT_EQ(std::vector<s64>(split.begin(), split.end()), c.expected);
    actions.clear();
    gAsked.clear();
    settings->SetString(NS("Community_ReportScore_Values"), c.values);
    Trigger("DoComReportScore");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Count("DoComReportScore_Ok"), c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ(Text("Community_NotificationText"), "REPORT_IMPOSIBLE_WRITE");
      EXPECT_EQ(Text("Community_NotificationType"), "ComNotificationType_ReportScore_Error");
      EXPECT_TRUE(gAsked.empty());
    }
  }
  // A token of 255 characters is still a value.
  dtl::vector<s64> split;
  EXPECT_TRUE(com::SplitScoreValues(std::string(255, '0').c_str(), split));
}

TEST_F(CommunityModule, ResultsChangeTheCommunityAsTheirTableSays) {
  Start();
  Login();
  // The leaderboard configuration is read once per system, before the first board.
  Trigger("DoComRequestLeaderboard");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Count("DoComRequestLeaderboard_Ok"), 1);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"login", "RequestConfigParams", "RequestLeaderboard"}));
  const comLeaderboardPage first = module->GetLeaderboards(0);
  ASSERT_TRUE(first.IsValid());
  // A failed board without a text: the default one, and the old board stays.
  gScript["RequestLeaderboard"].ok = false;
  Trigger("DoComRequestLeaderboard");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationType"), "ComNotificationType_RequestLeaderboard_Error");
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_READ_RANKING_LIST");
  EXPECT_EQ(Text("Community_NotificationTextDeveloper"), "scripted");
  EXPECT_TRUE(module->GetLeaderboards(0) == first);
  // A code from the community is shown as it is.
  gScript["RequestFriends"] = {false, false, "NO_FRIENDS_TODAY"};
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "NO_FRIENDS_TODAY");
  // A success for index -1 (the record the handler reads): announced, nothing stored.
  gScript["RequestFriends"] = TScript();
  gScript["RequestFriends"].hold = true;
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Pump([&] { return gAsked.back() == "RequestFriends"; }));
  module->GetExecParams().mCommunity = -1;
  gScript["RequestFriends"].hold = false;
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Count("DoComRequestFriends_Ok"), 1);
  EXPECT_FALSE(module->GetFriends(0).IsValid());
  // Outside the list the request itself fails: no community to ask.
  settings->SetInt(NS("Community_CurrentCommunity"), 3);
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_READ_FRIEND_LIST");
  settings->SetInt(NS("Community_CurrentCommunity"), 0);
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(module->GetFriends(0).IsValid());
  // Logout empties the login name whatever the answer.
  module->GetCommunity(0)->mLoginName = qot::HashStringCS("Inkwell");
  gScript["logout"].ok = false;
  Trigger("DoComLogout");
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(module->GetCommunity(0)->mLoginName.IsEmpty());
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_LOGOUT_SESSION_SERVER");
}

TEST_F(CommunityModule, SwitchingOnTheLastNotification) {
  Start();
  gScript["login"].ok = false;
  Trigger("DoComLogin");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_DO_LOGIN");
  actions.clear();
  Trigger("DoComSwitchNotificationType");
  EXPECT_EQ(actions, (std::vector<std::string>{"ComNotificationType_Login_Error", "ComNotificationTypeNotImplemented"}));
  actions.clear();
  Trigger("DoComSwitchNotificationCategory");
  EXPECT_EQ(actions, (std::vector<std::string>{"ComNotificationCategory_Error", "ComNotificationCategoryNotImplemented"}));
}

TEST_F(CommunityModule, AForeignOrCancelledQueryIsIgnored) {
  Start();
  Login();
  gScript["RequestFriends"].hold = true;
  Trigger("DoComRequestFriends");
  const comQuery running = module->GetCurrentQuery();
  ASSERT_TRUE(running.IsValid());
  // Another query's answer changes nothing.
  comQuery foreign = module->GetQueryMgr().CreateQuery(NS("RequestFriends"), nullptr, comQuery::TResultDelegate());
  module->OnQueryResult(foreign);
  EXPECT_TRUE(module->GetCurrentQuery() == running);
  foreign.Cancel(NS("x"));
  Trigger("DoComCancel");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationType"), "ComNotificationType_RequestFriends_Error");
  EXPECT_EQ(Text("Community_NotificationTextDeveloper"), "Process canceled CANCELED_BY_USER");
  EXPECT_EQ(Count("DoComRequestFriends_Ok"), 0);
}

TEST_F(CommunityModule, WithoutCommunitiesRequestsStillAnswer) {
  Start("{ .List [ { .type Unheard } ] }");
  EXPECT_EQ(module->GetCommunityCount(), 0u);
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_READ_FRIEND_LIST");
  // A push needs a logged-in local user: busy.
  Trigger("DoComPushNotification");
  EXPECT_EQ(Text("Community_NotificationText"), "INVALID_PROCESS");
}

TEST_F(CommunityModule, EndReleasesTheSystemsThroughTheTask) {
  Start();
  Login();
  const comSystem system = module->GetSystem(0);
  ASSERT_TRUE(system.IsValid());
  EXPECT_EQ(system.GetReportOffLine(), module->GetCommunity(0)->mReportOffLine);
  CGameModuleManager* modules = app->GetModuleManager();
  modules->DisableModule(modules->FindModule(module));
  EXPECT_FALSE(module->GetSystem(0).IsValid());
  EXPECT_EQ(module->GetPendingReleaseCount(), 1u);
  EXPECT_TRUE(module->GetRegisteredTriggers().empty());
  // The report queue is gone: the system waiting for its release must not point at it.
  EXPECT_EQ(system.GetReportOffLine(), nullptr);
  // Enabled again, the module reads its communities once more, not twice.
  modules->EnableModule(modules->FindModule(module));
  EXPECT_EQ(module->GetCommunityCount(), 1u);
  EXPECT_EQ(module->GetRegisteredTriggers().size(), 15u);
  ASSERT_TRUE(Pump([&] { return module->GetPendingReleaseCount() == 0; }));
}

}  // namespace
}  // namespace qoz::test
