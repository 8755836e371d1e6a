// The login sequence as the request queue's Login service, against a recording stand-in of the gut
// community module and the Game Center bridge: the chain of steps, the login states it sets, and the
// login rules of failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Social/CCommunityServices.h"
#include "Social/CHelper.h"
#include "Social/CLoginSequence.h"
#include "Social/CPriorityQueues.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameModuleManager.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Tick.h"
#include "support/FakeCommunity.h"
#include "support/SampleDocument.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::social::queue;
using social::CHelper;
using social::CPriorityQueues;
using NS = qot::HashStringNS;
using Q = CPriorityQueues;

class TCommunity : public social::ISocialNeighbours {
 public:
  bool IsGameCenterAuthenticated() override { return mAuthenticated; }
  bool CommunityLogin() override {
    ++mLogins;
    return true;
  }
  bool CommunityCreateAccount() override { return true; }
  bool mAuthenticated = true;
  u32 mLogins = 0;
};

class LoginSequence : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    queue = CPriorityQueues::GetInstance();
    queue->SetService(Q::kLogin, &login);
    queue->SetNeighbours(&community);
    queue->SetNetworkProbe(dtl::delegate<bool()>(&Online));
    states->AddActionFilter(CGameStates::TFilter(&ToQueue));
  }
  void TearDown() override {
    states->RemoveActionFilter(CGameStates::TFilter(&ToQueue));
    CPriorityQueues::Shutdown();
    CHelper::DestroyInstance();
    SocialAppTest::TearDown();
  }
  static bool Online() { return true; }
  static bool ToQueue(const NS& action) { return CPriorityQueues::GetInstance()->OnAction(action); }

  void Configure(const std::string& text) {
    test::TSampleDoc doc(text);
    ASSERT_TRUE(doc.ok);
    queue->ReadConfiguration(doc.Lock());
  }
  // The Login list's record types in order.
  std::vector<std::string> Steps() const {
    std::vector<std::string> out;
    for (const TObject* r : queue->GetList(Q::kLogin)) out.push_back(r->GetType().c_str());
    return out;
  }
  // Dispatches the next step, after removing a finished one.
  void Next() {
    if (queue->GetState() == Q::kFinished) queue->Update(16);
    queue->Update(16);
  }
  void Fail(const char* text, const char* type = "ComNotificationType_Login_Error") {
    CSettings* settings = app->GetService<CSettings>();
    settings->SetString(NS("Community_NotificationText"), text);
    settings->SetString(NS("Community_NotificationType"), type);
    states->RaiseAction(NS("DoComNotification"));
  }
  s32 State(s32 community) const { return CHelper::GetInstance()->GetLoginState(community); }

  CPriorityQueues* queue = nullptr;
  social::CLoginSequence login;
  TCommunity community;
};

TEST_F(LoginSequence, WithoutACommunityBackEndBothCommunitiesEndUnavailable) {
  Configure(R"({ .Communities { .GameCenter { .ActionWhenLogout GC_Out } .GlenwickLite { } }
                 .PriorityQueue [ [ Login 0 ] ] })");
  community.mAuthenticated = false;
  queue->StartLogin();
  Next();  // the start raises "DoStartCommnity_Done" at once
  EXPECT_EQ(Count("GC_Out"), 1u);
  EXPECT_EQ(State(CHelper::kGameCenter), 3);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"TLoginSequence", "TCheckGlenwickLite"}));
  Next();  // the check answers "No": no community module knows GlenwickLite
  EXPECT_EQ(State(CHelper::kGlenwickLite), 3);
  queue->Update(16);
  EXPECT_TRUE(queue->GetList(Q::kLogin).empty());
  EXPECT_TRUE(queue->SendOfflineReports(true, true));
}

// The chain against the gut community module itself, its GlenwickLite community played by a
// scripted back end (no real one exists): the start finds the module and the community, the check,
// the configuration and the login run as queued steps, and the module's "DoComLogin_Ok" ends them.
class CommunityLogin : public LoginSequence {
 protected:
  std::string AppConfig() const override { return "{ .Community { .List [ { .type glenwicklite } ] } }"; }
};

TEST_F(CommunityLogin, GlenwickLiteLogsInThroughTheCommunityModule) {
  static test::FakeComEntry entry("glenwicklite");
  static const bool registered = comSystem::Register(&entry);
  ASSERT_TRUE(registered);
  test::FakeComScript().clear();
  test::FakeComAsked().clear();
  CGameModuleManager* modules = app->GetModuleManager();
  auto* module = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
  modules->EnableModule(modules->AddModule(module));
  ASSERT_EQ(module->GetCommunityCount(), 1u);
  social::CCommunityNeighbours neighbours;
  queue->SetNeighbours(&neighbours);
  Configure("{ .Communities { .GlenwickLite { } } .PriorityQueue [ [ Login 0 ] ] }");

  queue->StartLogin();
  for (int i = 0; i < 300 && State(CHelper::kGlenwickLite) != 2 && State(CHelper::kGlenwickLite) != 3; ++i) {
    queue->Update(16);
    qot::UpdateTasks();
    Step(10);
  }
  EXPECT_EQ(State(CHelper::kGlenwickLite), 2);
  EXPECT_EQ(State(CHelper::kGameCenter), 3);  // not configured
  EXPECT_EQ(CHelper::GetInstance()->GetCommunityIndex(CHelper::kGlenwickLite), 0);
  EXPECT_EQ(test::FakeComAsked(),
            (std::vector<std::string>{"connect", "login", "RequestConfigParams", "RequestAchievements"}));
  EXPECT_EQ(Count("CommunityStartLoginGlenwickLite"), 1u);
}

TEST_F(LoginSequence, OnlyGameCenterConfigured) {
  Configure("{ .Communities { .GameCenter { } } .PriorityQueue [ [ Login 0 ] ] }");
  queue->StartLogin();
  Next();
  EXPECT_EQ(State(CHelper::kGlenwickLite), 3);
  EXPECT_EQ(State(CHelper::kGameCenter), 0);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"TLoginSequence", "TCheckGameCenter"}));

  // "Yes" inserts the configuration directly behind the check, ahead of what waits.
  const NS types[] = {NS("GCenter")};
  CHelper::GetInstance()->AssignCommunityIndices(types, 1);
  queue->AppendRecord(Q::kLogin, cfg::CreateObject<TLogoutGlenwickLite>(0));
  Next();
  EXPECT_EQ(Steps(), (std::vector<std::string>{"TCheckGameCenter", "TConfigGameCenter", "TLogoutGlenwickLite"}));
  EXPECT_EQ(queue->GetState(), Q::kFinished);
}

TEST_F(LoginSequence, GameCenterLoginFailuresByText) {
  struct {
    const char* queueDoc;
    const char* text;
    s32 state;        // Game Center's login state after the failure
    u32 loginAction;  // how often ActionWhenLogin was raised
  } const kCases[] = {
      // No Leaderboards entry: a ranking failure counts as logged in, without ActionWhenLogin.
      {"[ [ Login 0 ] ]", "CANT_READ_RANKING_LIST", 2, 0},
      {"[ [ Login 0 ] ]", "cant_read_ranking_config", 2, 0},
      {"[ [ Login 0 ] ]", "CANT_READ_ACHIEVEMENT", 2, 0},
      {"[ [ Login 0 ] ]", "SERVER_DOWN", 3, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CPriorityQueues::Shutdown();
    queue = CPriorityQueues::GetInstance();
    queue->SetService(Q::kLogin, &login);
    queue->SetNeighbours(&community);
    Configure(std::string("{ .Communities { .GameCenter { .ActionWhenLogin GC_In } } .PriorityQueue ") + c.queueDoc + " }");
    Raised().clear();
    CHelper::GetInstance()->SetLoginState(CHelper::kGameCenter, 0);
    queue->AppendRecord(Q::kLogin, cfg::CreateObject<TLoginGameCenter>(0));
    Next();
    EXPECT_EQ(State(CHelper::kGameCenter), 1);  // logging in
    Fail(c.text);
    EXPECT_EQ(State(CHelper::kGameCenter), c.state);
    EXPECT_EQ(queue->GetState(), Q::kFinished);
    EXPECT_EQ(Count("GC_In"), c.loginAction);
  }
  // A success raises ActionWhenLogin and then "CommunityStartLoginGameCenter".
  queue->Update(16);
  Raised().clear();
  queue->AppendRecord(Q::kLogin, cfg::CreateObject<TLoginGameCenter>(0));
  Next();
  EXPECT_EQ(State(CHelper::kGameCenter), 5);  // logging in again
  states->RaiseAction(NS("DoComLogin_Ok"));
  EXPECT_EQ(State(CHelper::kGameCenter), 2);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"DoComLogin_Ok", "GC_In", "CommunityStartLoginGameCenter"}));
}

TEST_F(LoginSequence, WrongPasswordCreatesTheAccountWithTheConfiguredNick) {
  Configure(R"({ .Communities { .GlenwickLite { .AutoCreateAccount 1 .AutoNickAccount Inkling } }
                 .PriorityQueue [ [ Login 0 ] ] })");
  queue->AppendRecord(Q::kLogin, cfg::CreateObject<TLoginGlenwickLite>(0));
  Next();
  EXPECT_EQ(community.mLogins, 1u);
  Fail("WRONG_LOGIN_PSWD");
  EXPECT_EQ(State(CHelper::kGlenwickLite), 3);
  EXPECT_TRUE(queue->IsWaitingForNewAccount());
  ASSERT_EQ(Steps(), (std::vector<std::string>{"TLoginGlenwickLite", "TConfigNewAccount"}));
  EXPECT_EQ(static_cast<const TConfigNewAccount*>(queue->GetList(Q::kLogin)[1])->mNick, NS("Inkling"));

  // Other failures of a login step are retried, 2000 ms apart, six times.
  queue->Update(16);
  queue->Update(16);  // the configuration step ends at once: no community module
  queue->Update(16);
  queue->AppendRecord(Q::kLogin, cfg::CreateObject<TLoginGlenwickLite>(0));
  std::vector<u32> starts;  // the queue's clock at each start, in ms
  u32 clock = 0;
  for (int i = 0; i < 200 && !queue->GetList(Q::kLogin).empty(); ++i) {
    queue->Update(100);
    clock += 100;
    if (queue->GetState() == Q::kInFlight) {
      starts.push_back(clock);
      Fail("TIMEOUT");
    }
  }
  ASSERT_EQ(starts.size(), 7u);
  // 2000 ms apart, give or take the ticks the delay is counted in.
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], 2000u) << "retry " << i;
    EXPECT_LE(starts[i] - starts[i - 1], 2200u) << "retry " << i;
  }
}

}  // namespace
