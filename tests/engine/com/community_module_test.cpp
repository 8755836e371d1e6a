// The community module over a scripted community back end ("FakeCom"): the request frame, the
// result table with its side effects and notifications, the configuration and the accessors; and the
// score splitter.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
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
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResTextWriter.h"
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
TFakeComScriptTable& gScript = FakeComScript();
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
  // Read once, then gone from the table; the community record keeps it (in memory only) for the
  // logins the dispatcher makes on its own.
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
  EXPECT_STREQ(module->GetCommunity(0)->mLoginPassword.c_str(), "hunter2");
  EXPECT_EQ(module->GetExecParams().mCommunity, -1);
}

// The settings table is saved on its own schedule: a password written for a request, or left there by
// a refused one, never reaches the saved settings, while the rest of the table does.
TEST_F(CommunityModule, PasswordsAreNeverSavedWithTheSettings) {
  Start();
  gScript["login"].hold = true;
  Trigger("DoComLogin");
  for (const char* key : {"Community_LoginPassword", "Community_CreateAccount_Password",
                          "Community_ChangeAccountInfo_Password"})
    settings->SetString(NS(key), "hunter2");
  settings->SetString(NS("Community_LoginName"), "Inkwell");
  Trigger("DoComLogin");
  ASSERT_EQ(Text("Community_NotificationText"), "INVALID_PROCESS");
  ASSERT_EQ(Text("Community_LoginPassword"), "hunter2");
  res::EditRes tree;
  res::CEditResRef saved = tree.NewCell(res::TYPE_DICT);
  settings->Save(saved);
  qot::CDynamicMemOutputStream stream(1024);
  ASSERT_TRUE(res::WriteEditResText(&stream, saved));
  const std::string text(reinterpret_cast<const char*>(stream.mData), stream.mSize);
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_NE(text.find("Inkwell"), std::string::npos) << text;
  gScript["login"].hold = false;
  ASSERT_TRUE(Idle());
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
  // The configurations are read once per system, at the login.
  Trigger("DoComRequestLeaderboard");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Count("DoComRequestLeaderboard_Ok"), 1);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"connect", "login", "RequestConfigParams", "RequestAchievements",
                                              "RequestLeaderboard"}));
  const comLeaderboardPage first = module->GetLeaderboards(0);
  ASSERT_TRUE(first.IsValid());
  // A failed board comes from the offline cache.
  gScript["RequestLeaderboard"].ok = false;
  Trigger("DoComRequestLeaderboard");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Count("DoComRequestLeaderboard_Ok"), 2);
  EXPECT_TRUE(module->GetLeaderboards(0).IsValid());
  // A failed read without a code: the default one, and the old list stays.
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  const comFriendsList friends = module->GetFriends(0);
  ASSERT_TRUE(friends.IsValid());
  gScript["RequestFriends"].ok = false;
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationType"), "ComNotificationType_RequestFriends_Error");
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_READ_FRIEND_LIST");
  EXPECT_EQ(Text("Community_NotificationTextDeveloper"), ".scripted.La query del tipo RequestFriends devolvio error");
  EXPECT_TRUE(module->GetFriends(0) == friends);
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
  EXPECT_EQ(Count("DoComRequestFriends_Ok"), 2);
  EXPECT_TRUE(module->GetFriends(0) == friends);
  // Outside the list the request itself fails: no community to ask.
  settings->SetInt(NS("Community_CurrentCommunity"), 3);
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "INVALID_PROCESS");
  settings->SetInt(NS("Community_CurrentCommunity"), 0);
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_FALSE(module->GetFriends(0) == friends);
  // Logout empties the login name whatever the answer.
  module->GetCommunity(0)->mLoginName = qot::HashStringCS("Inkwell");
  gScript["logout"].ok = false;
  Trigger("DoComLogout");
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(module->GetCommunity(0)->mLoginName.IsEmpty());
  EXPECT_EQ(Text("Community_NotificationText"), "CANT_LOGOUT_SESSION_SERVER");
}

// The platform's "Logout By Host" (what a lost link looks like) keeps the report queue's player, so
// that reports made until the link is back are kept for that player; a logout or a disconnect the
// player asked for forgets it.
TEST_F(CommunityModule, OnlyALogoutThePlayerAskedForForgetsTheReportQueuesPlayer) {
  Start();
  com::CReportOffLine* reports = module->GetCommunity(0)->mReportOffLine;
  for (const char* how : {"Logout By Host", "DoComLogout", "DoComDisconnect"}) {
    SCOPED_TRACE(how);
    Login();
    actions.clear();
    ASSERT_EQ(reports->GetUser().GetId(), NS("fake:1"));
    const bool byHost = std::string(how) == "Logout By Host";
    if (byHost) {
      com::CSession* session = module->GetSystem(0).GetSession().Get();
      ASSERT_NE(session, nullptr);
      session->Notify(eSessionResult_LogoutByHost, NS(how));
      EXPECT_EQ(Text("Community_NotificationType"), "ComNotificationType_LogoutByHost");
    } else {
      Trigger(how);
      ASSERT_TRUE(Idle());
    }
    EXPECT_EQ(reports->GetUser().IsValid(), byHost);
  }
}

TEST_F(CommunityModule, SwitchingOnTheLastNotification) {
  Start();
  gScript["login"].ok = false;
  Trigger("DoComLogin");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "WRONG_LOGIN_PSWD");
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
  EXPECT_EQ(Text("Community_NotificationText"), "CANCELED_BY_USER");
  // Cancelled before it was sent: the dispatcher's own record.
  EXPECT_EQ(Text("Community_NotificationTextDeveloper"), ".Process canceled CANCELED_BY_USER");
  EXPECT_EQ(Count("DoComRequestFriends_Ok"), 0);
}

TEST_F(CommunityModule, WithoutCommunitiesRequestsStillAnswer) {
  Start("{ .List [ { .type Unheard } ] }");
  EXPECT_EQ(module->GetCommunityCount(), 0u);
  Trigger("DoComRequestFriends");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Text("Community_NotificationText"), "INVALID_PROCESS");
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

// The dispatcher over a two-community list played by the fake, run through a query manager of the
// test's own so that the call-all flag and the current community can be set per case.
class CommunityDispatcher : public CommunityModule {
 protected:
  void Begin() {
    Start("{ .List [ { .type FakeCom } { .type FakeCom } ] }");
    FakeComSupport().clear();
    manager = comQueryMgr(New<com::CQueryMgr>());
    ASSERT_TRUE(manager.Init());
    context.mOwner = module;
    for (const char* name : {"Login", "CreateAccount", "RequestFriends", "RequestLeaderboard", "ReportScore"})
      manager.RegisterExec(TQueryExecFactory(&com::CQueryExec_CallAllCommunities::Create), NS(name), &context);
  }
  void TearDown() override {
    FakeComSupport().clear();
    if (manager.IsValid()) {
      manager.ClearExecs();
      manager.End();
    }
    manager.Reset();
    CommunityModule::TearDown();
  }
  comQuery Send(const char* name, bool callAll, s32 community, const res::CRes* params = nullptr) {
    context.mCallAll = callAll;
    context.mCommunity = community;
    res::CRes empty;
    com::WriteEmptyParams(empty);
    answered = false;
    return manager.CreateQuery(NS(name), params ? params : &empty, comQuery::TResultDelegate(this, &CommunityDispatcher::OnAnswer));
  }
  void OnAnswer(const comQuery&) { answered = true; }
  // Runs a query to its end and reads its record.
  com::TResultRecord Run(const char* name, bool callAll, s32 community, const res::CRes* params = nullptr) {
    last = Send(name, callAll, community, params);
    EXPECT_TRUE(last.IsValid()) << name;
    EXPECT_TRUE(Pump([&] { return answered; })) << name;
    return com::ReadResultRecord(resLock(const_cast<res::CRes*>(last.GetResult())));
  }
  com::CQueryExec_CallAllCommunities* Running() const {
    return module->GetWaiting().empty() ? nullptr : module->GetWaiting().back();
  }
  res::CRes LoginParams(const char* name, const char* password) const {
    res::CRes params;
    com::WriteLoginParams(params, name, password);
    return params;
  }

  comQueryMgr manager;
  com::CQueryExecContext_CommunityModule context;
  comQuery last;
  bool answered = false;
};

TEST_F(CommunityDispatcher, EdgeCasesOfTheDispatch) {
  Begin();
  // An index outside the list touches no system.
  for (s32 index : {-1, 2}) {
    const com::TResultRecord r = Run("RequestFriends", false, index);
    EXPECT_FALSE(r.mOk);
    EXPECT_EQ(r.mError, NS("INVALID_PROCESS"));
    EXPECT_NE(std::string(r.mDeveloper.c_str()).find("vale " + std::to_string(index)), std::string::npos);
    EXPECT_TRUE(gAsked.empty());
  }

  // "Login": connect, login, both configurations, the report replay; the login's own answer, the
  // user's push notifications loaded and the cache given the player.
  const res::CRes login = LoginParams("Nib", "hunter2");
  com::TResultRecord r = Run("Login", false, 0, &login);
  EXPECT_TRUE(r.mOk) << r.mError.c_str() << " " << r.mDeveloper.c_str();
  EXPECT_EQ(gAsked, (std::vector<std::string>{"connect", "login", "RequestConfigParams", "RequestAchievements"}));
  EXPECT_EQ(module->GetCommunity(0)->mQueryOffLine->GetDefaultPlayerId(), NS("fake:1"));
  EXPECT_EQ(module->GetCommunity(0)->mReportOffLine->GetUser().GetId(), NS("fake:1"));
  EXPECT_STREQ(module->GetCommunity(0)->mLoginName.c_str(), "Nib");

  // Already connected, logged in and configured: straight to the query.
  gAsked.clear();
  r = Run("RequestLeaderboard", false, 0);
  EXPECT_TRUE(r.mOk);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"RequestLeaderboard"}));
  EXPECT_FALSE(last.Get()->IsFromCache());

  // The same read failing is answered from the cache, with the date it was fetched.
  gScript["RequestLeaderboard"] = {false, false, "DOWN"};
  r = Run("RequestLeaderboard", false, 0);
  EXPECT_TRUE(r.mOk);
  EXPECT_TRUE(last.Get()->IsFromCache());
  sal::TDateTime cached;
  ASSERT_NE(module->GetCommunity(0)->mQueryOffLine->Find(NS("RequestLeaderboard"), last.GetParams(), &cached), nullptr);
  EXPECT_TRUE(last.GetDateTime() == cached);

  // A failed report is kept for the next login.
  gScript["ReportScore"] = {false, false, "DOWN"};
  r = Run("ReportScore", false, 0);
  EXPECT_FALSE(r.mOk);
  EXPECT_EQ(r.mError, NS("REPORT_NEXT_TIME"));
  // In the queue's file.
  com::CReportOffLine& reports = *module->GetCommunity(0)->mReportOffLine;
  ASSERT_TRUE(reports.Load());
  EXPECT_EQ(reports.GetPendingCount(), 1u);
  // ... and replayed by the next login, before the login answers.
  gScript["ReportScore"] = TScript();
  gAsked.clear();
  r = Run("Login", false, 0, &login);
  EXPECT_TRUE(r.mOk);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"login", "ReportScore"}));
  EXPECT_FALSE(reports.Load());

  // Every community failing: the last one's record, the developer texts of both joined.
  gScript["RequestFriends"] = {false, false, "NO_FRIENDS_TODAY"};
  r = Run("RequestFriends", true, 0);
  EXPECT_FALSE(r.mOk);
  EXPECT_EQ(r.mError, NS("NO_FRIENDS_TODAY"));
  const std::string joined = r.mDeveloper.c_str();
  const std::string one = "scripted.La query del tipo RequestFriends devolvio error";
  EXPECT_EQ(joined, "." + one + "." + one) << joined;
  // Both answering: success.
  gScript["RequestFriends"] = TScript();
  EXPECT_TRUE(Run("RequestFriends", true, 0).mOk);

  // "CreateAccount" keeps the new account's name and password in the community before it is sent.
  res::CRes account;
  com::WriteCreateAccountParams(account, "Quill", "Q", "s3cret", 0);
  EXPECT_TRUE(Run("CreateAccount", false, 1, &account).mOk);
  EXPECT_STREQ(module->GetCommunity(1)->mLoginName.c_str(), "Quill");
  EXPECT_STREQ(module->GetCommunity(1)->mLoginPassword.c_str(), "s3cret");
}

TEST_F(CommunityDispatcher, CancelAndTheTimeOut) {
  Begin();
  // "X" while the connect waits: the connect's answer keeps the code, the text names the community.
  gScript["connect"].hold = true;
  comQuery query = Send("RequestFriends", false, 1);
  ASSERT_TRUE(Pump([&] { return !gAsked.empty(); }));
  ASSERT_NE(Running(), nullptr);
  EXPECT_EQ(Running()->GetState(), com::CQueryExec_CallAllCommunities::kWaitConnect);
  // Only single-community queries the community guards have a time-out.
  EXPECT_TRUE(Running()->GetTimeOutId().IsValid());
  query.Cancel(NS("X"));
  ASSERT_TRUE(Pump([&] { return answered; }));
  com::TResultRecord r = com::ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult())));
  EXPECT_FALSE(r.mOk);
  EXPECT_EQ(r.mError, NS("X"));
  const std::string text = r.mDeveloper.c_str();
  const std::string tail = "No puedo conectar con la comunidad del tipo FakeCom";
  ASSERT_GE(text.size(), tail.size()) << text;
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;

  FakeComSupport()[eCommunitySupport_TimeOut] = {"RequestLeaderboard"};
  for (const auto& c : {std::make_pair("RequestFriends", false), std::make_pair("RequestLeaderboard", true)}) {
    query = Send(c.first, false, 1);
    ASSERT_TRUE(Pump([&] { return Running() && Running()->GetState() == com::CQueryExec_CallAllCommunities::kWaitConnect; }));
    EXPECT_EQ(Running()->GetTimeOutId().IsValid(), c.second) << c.first;
    if (!c.second) {
      query.Cancel(NS("X"));
      ASSERT_TRUE(Pump([&] { return answered; }));
      continue;
    }
    // The minute passed: the request is cancelled with "TIME_OUT".
    Running()->OnTimeOut(Running()->GetTimeOutId());
    ASSERT_TRUE(Pump([&] { return answered; }));
    r = com::ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult())));
    EXPECT_EQ(r.mError, NS("TIME_OUT"));
  }
  // Never for a query to every community.
  query = Send("RequestLeaderboard", true, 0);
  ASSERT_TRUE(Pump([&] { return Running() && Running()->GetState() == com::CQueryExec_CallAllCommunities::kWaitConnect; }));
  EXPECT_FALSE(Running()->GetTimeOutId().IsValid());
  gScript["connect"].hold = false;
  ASSERT_TRUE(Pump([&] { return answered; }));
}

// A sub-query its system let go of can never answer: the request fails instead of waiting for good.
TEST_F(CommunityDispatcher, ASubQueryTheSystemDroppedFailsTheStep) {
  Begin();
  gScript["RequestFriends"].hold = true;
  const comQuery query = Send("RequestFriends", false, 0);
  ASSERT_TRUE(Pump([&] { return !gAsked.empty() && gAsked.back() == "RequestFriends"; }));
  static_cast<FakeComSystem*>(module->GetSystem(0).Get())->mManager.ClearExecs();
  ASSERT_TRUE(Pump([&] { return answered; }, 50));
  const com::TResultRecord r = com::ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult())));
  EXPECT_FALSE(r.mOk);
  EXPECT_EQ(r.mError, NS("CANT_NOT_CONNECT_COMM"));
}

// A community that would keep or cache a "Login": the password reaches neither the result nor the
// offline files.
TEST_F(CommunityDispatcher, APasswordStaysInTheRecord) {
  Begin();
  const res::CRes good = LoginParams("Nib", "hunter2");
  ASSERT_TRUE(Run("Login", false, 0, &good).mOk);
  FakeComSupport()[eCommunitySupport_ReportOffLine] = {"Login"};
  FakeComSupport()[eCommunitySupport_QueryOffLine] = {"Login"};
  gScript["login"] = {false, false, "WRONG"};
  const com::TResultRecord r = Run("Login", false, 0, &good);
  EXPECT_FALSE(r.mOk);
  EXPECT_EQ(r.mError, NS("REPORT_IMPOSIBLE_WRITE"));
  EXPECT_EQ(std::string(r.mDeveloper.c_str()).find("hunter2"), std::string::npos);
  char path[512];
  for (bool queue : {true, false}) {
    gut::CCommunityModule::TCommunity& c = *module->GetCommunity(0);
    ASSERT_TRUE(queue ? c.mReportOffLine->GetFile(path, sizeof path) : c.mQueryOffLine->GetFile(path, sizeof path));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace qoz::test
