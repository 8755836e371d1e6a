// The social request queue inside an application with game states and settings: dispatch by
// priority and period over a driven clock, the network test, retries, time-outs and the pause; the
// records' duplicate and merge rules; the configuration document's cases. The services and stores
// are recording stand-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Social/CHelper.h"
#include "Social/CPriorityQueues.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "sal/device.h"
#include "support/SampleDocument.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using social::CPriorityQueues;
using social::IRequestService;
using NS = qot::HashStringNS;
using Q = CPriorityQueues;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Starts the first record of its service and ends it on "<Service>_Ok".
class TRecordingService : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override {
    if (mLeaveAlone) {
      Log().push_back(std::string("leave ") + Q::GetServiceName(service));
      return;
    }
    if (mWaitForCommunity) {
      Log().push_back(std::string("wait ") + Q::GetServiceName(service));
      queue.WaitForCommunity();
      return;
    }
    const CPriorityQueues::TObject* record = queue.BeginRequest(service);
    Log().push_back(std::string("start ") + Q::GetServiceName(service) + " " + record->GetType().c_str());
  }
  ECompletion OnCompletion(CPriorityQueues&, const NS& action, const NS& request) override {
    (void)request;
    return action == NS(mAnswer.c_str()) ? kConsumed : kNoMatch;
  }
  void ExecuteNow(CPriorityQueues&, CPriorityQueues::TObject& record) override {
    Log().push_back(std::string("now ") + record.GetType().c_str());
  }
  std::string mAnswer;
  bool mWaitForCommunity = false;
  // Leaves the first record alone, as an executor does while the record's community logs in.
  bool mLeaveAlone = false;
};

// Three achievements, two leaderboards (the second of the second community), a Game Center bridge.
class TStores : public social::ISocialNeighbours {
 public:
  bool IsAchievement(const TName& name) const override {
    for (const char* a : {"first_blood", "ink_master", "survivor"})
      if (name == NS(a)) return true;
    return false;
  }
  u32 GetAchievementCount() const override { return 3; }
  s32 FindLeaderboard(const TName& name) const override {
    return name == NS("kills") ? 0 : name == NS("score") ? 1 : -1;
  }
  u32 GetLeaderboardCount() const override { return 2; }
  TName GetLeaderboardName(u32 i) const override { return NS(i == 0 ? "kills" : "score"); }
  s32 GetLeaderboardCommunity(u32 i) const override { return i == 0 ? 0 : 1; }
  void InvalidateLeaderboard(u32 i) override { ++mInvalidated[i]; }
  bool RequestGameCenterPlayer() override {
    ++mPlayerRequests;
    return true;
  }
  u32 mInvalidated[2] = {};
  u32 mPlayerRequests = 0;
};

const char* const kAllServices = R"(
{ .PriorityQueue [ [ Login 0 ] [ NickChange 0 ] [ Achievements 0 ] [ Leaderboards 0 ] [ Metrics 0 ]
    [ Facebook 0 ] [ Mail 0 ] [ Twitter 0 ] [ HTTPGet 0 ] [ Friends 0 ] [ URLExpander 0 ] [ URLShortener 0 ]
    [ Tapjoy 0 ] [ Playheaven 0 ] [ NTP 0 ] [ BrowseURL 0 ] [ HTTPCheck 0 ] [ Notifications 0 ] ]
  .Communities { .GameCenter { .ActionWhenIDReceived "GC_ID_Arrived" } .GlenwickLite { } }
  .NotificationsConfiguration { .Services [ LocalNotifications PushNotifications_Server ] } }
)";

class SocialQueue : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    Log().clear();
    for (u32 t = 0; t < Q::kServiceCount; ++t) services[t].mAnswer = std::string(Q::GetServiceName(t)) + "_Ok";
    Fresh();
  }
  // A new queue with the stand-ins.
  void Fresh() {
    CPriorityQueues::Shutdown();
    queue = CPriorityQueues::GetInstance();
    for (u32 t = 0; t < Q::kServiceCount; ++t) queue->SetService(t, &services[t]);
    queue->SetNeighbours(&stores);
    queue->SetNetworkProbe(dtl::delegate<bool()>(this, &SocialQueue::Online));
  }
  void TearDown() override {
    CPriorityQueues::Shutdown();
    social::CHelper::DestroyInstance();
    unsetenv("QOZ_FLURRY_ENVIRONMENT");
    unsetenv("QOZ_OMNIATA_ENVIRONMENT");
    SocialAppTest::TearDown();
  }
  bool Online() { return online; }

  // Reads a community document given as text.
  void Configure(const std::string& text) {
    test::TSampleDoc doc(text);
    ASSERT_TRUE(doc.ok) << text;
    queue->ReadConfiguration(doc.Lock());
  }
  // Every service set up; the offer wall's and the placement network's start records, which the
  // configuration queues once, taken out again.
  void ConfigureAll() {
    Configure(kAllServices);
    ASSERT_EQ(Size(Q::kTapjoy), 1u);
    ASSERT_EQ(Size(Q::kPlayheaven), 1u);
    queue->RemoveFirst(Q::kTapjoy);
    queue->RemoveFirst(Q::kPlayheaven);
  }
  // Runs Update in steps of `step` ms for `total` ms.
  void Run(u32 total, u32 step = 100) {
    for (u32 t = 0; t < total; t += step) queue->Update(step);
  }
  u32 Size(u32 service) const { return queue->GetList(service).size(); }
  void Fail(const char* text) {
    app->GetService<CSettings>()->SetString(NS("Community_NotificationText"), text);
    EXPECT_TRUE(queue->OnAction(NS("DoComNotification")));
  }

  CPriorityQueues* queue = nullptr;
  TRecordingService services[Q::kServiceCount];
  TStores stores;
  bool online = true;
};

// --- Dispatch ---

TEST_F(SocialQueue, PriorityOrderPeriodsAndOneRequestInFlight) {
  Configure("{ .PriorityQueue [ [ Login 0 ] [ Achievements 5000 ] ] }");
  ASSERT_EQ(queue->GetEntryCount(), 2u);
  queue->StartLogin();
  queue->ReportAchievement(NS("first_blood"), 10, 0);
  queue->ReportAchievement(NS("ink_master"), 10, 0);

  // Both ready in one frame: only the earlier entry dispatches.
  queue->Update(16);
  EXPECT_EQ(Log(), std::vector<std::string>{"start Login TLoginSequence"});
  EXPECT_EQ(queue->GetState(), Q::kInFlight);
  queue->Update(16);  // one request in flight: nothing else starts
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_FALSE(queue->OnAction(NS("Achievements_Ok")));  // not the answer of the request in flight
  EXPECT_TRUE(queue->OnAction(NS("login_ok")));          // names compare without case
  queue->Update(16);  // removes the finished record
  EXPECT_EQ(Size(Q::kLogin), 0u);
  queue->Update(16);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[1], "start Achievements TAchievementReport");
  EXPECT_EQ(queue->GetCurrentRequest(), NS("TAchievementReport"));
  EXPECT_EQ(queue->GetCurrentService(), u32(Q::kAchievements));

  // Period 5000: the second report waits 5000 ms of updates that reach the entry.
  EXPECT_TRUE(queue->OnAction(NS("Achievements_Ok")));
  queue->Update(16);
  u32 waited = 0;
  while (Log().size() == 2 && waited < 10000) {
    queue->Update(100);
    waited += 100;
  }
  EXPECT_EQ(waited, 5000u);
  EXPECT_EQ(Log().back(), "start Achievements TAchievementReport");
}

TEST_F(SocialQueue, OfflineOnlyLoginFacebookAndTwitterRun) {
  ConfigureAll();
  online = false;
  queue->ReportAchievement(NS("survivor"), 50, 0);
  queue->StartLogin();
  queue->AskFacebookUserID();
  for (int i = 0; i < 10; ++i) {
    queue->Update(16);
    if (queue->GetState() == Q::kInFlight) queue->OnAction(NS(std::string(Q::GetServiceName(queue->GetCurrentService())).append("_Ok").c_str()));
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"start Login TLoginSequence", "start Facebook TFacebook"}));
  EXPECT_EQ(Size(Q::kAchievements), 1u);
  // Only network services left: the queue looks again in 2000 ms.
  EXPECT_GT(queue->GetDelay(), 0u);
  EXPECT_LE(queue->GetDelay(), 2000u);
  online = true;
  Run(2100);
  EXPECT_EQ(Log().back(), "start Achievements TAchievementReport");
}

// Offline, a service waiting out its period used to be never seen ready again: its countdown only
// falls in the dispatch walk, which the offline test skipped.
TEST_F(SocialQueue, OfflineServiceRunsAgainAfterItsPeriod) {
  Configure("{ .PriorityQueue [ [ Facebook 5000 ] ] }");
  online = false;
  queue->AskFacebookUserID();
  queue->Update(16);
  EXPECT_TRUE(queue->OnAction(NS("Facebook_Ok")));
  queue->Update(16);
  queue->ConnectFacebook();
  Run(6000);
  EXPECT_EQ(Log(), (std::vector<std::string>{"start Facebook TFacebook", "start Facebook TFacebook"}));
}

TEST_F(SocialQueue, RetriesReportNextTimeAndGivingUp) {
  ConfigureAll();
  struct {
    u32 service;
    const char* text;
    u32 retries;  // how often the same record starts again before it is dropped
  } const kCases[] = {
      {Q::kMail, "NETWORK_ERROR", 6},
      {Q::kAchievements, "REPORT_NEXT_TIME", 0},
      {Q::kAchievements, "report_next_time", 0},
      {Q::kAchievements, "OTHER", 6},
      {Q::kLeaderboards, "REPORT_NEXT_TIME", 0},
      {Q::kTapjoy, "ANY", 0},
      {Q::kBrowseURL, "ANY", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(Q::GetServiceName(c.service)) + " " + c.text);
    Log().clear();
    switch (c.service) {
      case Q::kMail: queue->SendMail("a", "b", "c", "d", "e", "f"); break;
      case Q::kAchievements: queue->ReportAchievement(NS("survivor"), 1, 0); break;
      case Q::kLeaderboards: queue->ReportScore(NS("kills"), 3); break;
      case Q::kTapjoy: queue->RequestTapjoy(); break;
      case Q::kBrowseURL: queue->BrowseURL("http://127.0.0.1/", nullptr, nullptr, false); break;
    }
    ASSERT_EQ(Size(c.service), 1u);
    u32 starts = 0;
    for (u32 attempt = 0; attempt < 10 && Size(c.service) == 1; ++attempt) {
      u32 waited = 0;
      while (queue->GetState() != Q::kInFlight && waited < 5000) {
        queue->Update(100);
        waited += 100;
      }
      if (queue->GetState() != Q::kInFlight) break;
      if (++starts > 1) EXPECT_EQ(waited, 2000u);  // the 2000 ms delay, then the dispatch
      Fail(c.text);
      queue->Update(100);
    }
    EXPECT_EQ(starts, c.retries + 1);
    EXPECT_EQ(Size(c.service), 0u);
  }
}

TEST_F(SocialQueue, StrayCompletionsAndSwitchesOutOfRange) {
  ConfigureAll();
  EXPECT_FALSE(queue->OnAction(NS("DoComLogin_Ok")));
  EXPECT_FALSE(queue->OnAction(NS("DoComNotification")));
  EXPECT_EQ(queue->GetState(), Q::kIdle);
  EXPECT_EQ(queue->GetDelay(), 0u);

  queue->SetServiceSwitch(18, false);
  EXPECT_FALSE(queue->GetServiceSwitch(18));
  for (u32 t = 0; t < Q::kServiceCount; ++t) EXPECT_TRUE(queue->GetServiceSwitch(t)) << t;

  // An empty queue only counts its delay down.
  queue->Update(16);
  EXPECT_TRUE(Log().empty());

  // A community that is not ready: the same record waits 2000 ms and is tried again.
  services[Q::kLogin].mWaitForCommunity = true;
  queue->StartLogin();
  queue->Update(16);
  EXPECT_EQ(queue->GetDelay(), 2000u);
  services[Q::kLogin].mWaitForCommunity = false;
  Run(2000);
  queue->Update(16);
  EXPECT_EQ(Log().back(), "start Login TLoginSequence");
}

TEST_F(SocialQueue, PauseUntilTheGameCenterIdArrives) {
  ConfigureAll();
  queue->StartLogin();
  queue->AskGameCenterPlayerID();
  EXPECT_EQ(stores.mPlayerRequests, 1u);
  EXPECT_TRUE(queue->IsPaused());
  Run(5000);
  EXPECT_TRUE(Log().empty());
  Raised().clear();
  EXPECT_FALSE(queue->OnAction(NS("GameCenterIDReceived")));
  EXPECT_FALSE(queue->IsPaused());
  queue->OnAction(NS("GameCenterIDReceived"));
  EXPECT_EQ(Count("GC_ID_Arrived"), 1u);
  queue->Update(16);
  EXPECT_EQ(Log(), std::vector<std::string>{"start Login TLoginSequence"});

  // Without the Game Center bridge nobody would send the id: the queue does not pause.
  queue->SetNeighbours(nullptr);
  queue->AskGameCenterPlayerID();
  EXPECT_FALSE(queue->IsPaused());
}

// A service that never answers used to hold every service behind it for good: past the time-out
// the request fails under its retry rules and the next service runs.
TEST_F(SocialQueue, SilentServiceTimesOut) {
  Configure("{ .PriorityQueue [ [ Mail 0 ] ] .CommonSetup { .RequestTimeOut 3000 } }");
  EXPECT_EQ(queue->GetTimeOut(), 3000u);
  queue->SendMail("to", "", "", "", "", "");
  queue->Update(16);
  EXPECT_EQ(Log(), std::vector<std::string>{"start Mail TMailMessage"});
  Run(2900);
  EXPECT_EQ(queue->GetState(), Q::kInFlight);
  queue->Update(100);  // 3000 ms without an answer: retried as a failure
  EXPECT_EQ(queue->GetState(), Q::kIdle);
  EXPECT_EQ(queue->GetDelay(), 2000u);
  EXPECT_EQ(queue->GetList(Q::kMail).front()->mRetries, 5);

  // The default time-out, and a later service dispatching after a silent one that gives up at once.
  Fresh();
  Configure("{ .PriorityQueue [ [ Tapjoy 0 ] [ Mail 0 ] ] }");
  EXPECT_EQ(queue->GetTimeOut(), 60000u);
  Log().clear();
  queue->SendMail("to", "", "", "", "", "");
  queue->Update(16);  // the offer wall's start, queued by the configuration, goes first
  EXPECT_EQ(Log(), std::vector<std::string>{"start Tapjoy TTapjoy"});
  Run(60000, 1000);
  queue->Update(16);  // the offer wall gives up at once: its record leaves
  EXPECT_EQ(Size(Q::kTapjoy), 0u);
  queue->Update(16);
  EXPECT_EQ(Log().back(), "start Mail TMailMessage");
}

// A record its executor left alone used to end the dispatch walk every frame: with the login behind
// it in the priority order, the login it waited for never ran.
TEST_F(SocialQueue, RecordLeftAloneDoesNotHoldTheServicesBehindIt) {
  Configure("{ .PriorityQueue [ [ Achievements 0 ] [ Leaderboards 0 ] [ Login 0 ] ] }");
  services[Q::kAchievements].mLeaveAlone = true;
  queue->ReportAchievement(NS("first_blood"), 10, 1);
  queue->StartLogin();
  queue->Update(16);
  EXPECT_EQ(Log(), (std::vector<std::string>{"leave Achievements", "start Login TLoginSequence"}));
  EXPECT_TRUE(queue->OnAction(NS("Login_Ok")));
  queue->Update(16);
  // Still one request at a time: the leaderboard waits while the report's executor declines.
  services[Q::kAchievements].mLeaveAlone = false;
  queue->ReportScore(NS("kills"), 5);
  Log().clear();
  queue->Update(16);
  EXPECT_EQ(Log(), std::vector<std::string>{"start Achievements TAchievementReport"});
  queue->Update(16);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(SocialQueue, ListsAreCapped) {
  Configure("{ .PriorityQueue [ [ URLShortener 0 ] [ Metrics 0 ] ] .CommonSetup { .MaxRequestsPerService 50 } }");
  for (int i = 0; i < 80; ++i) queue->ShortenURL("http://127.0.0.1/a");
  EXPECT_EQ(Size(Q::kURLShortener), 50u);
  // Room again once one leaves.
  queue->RemoveFirst(Q::kURLShortener);
  queue->ShortenURL("http://127.0.0.1/b");
  EXPECT_EQ(Size(Q::kURLShortener), 50u);

  // The default cap still takes a large legitimate burst.
  Fresh();
  Configure("{ .PriorityQueue [ [ Metrics 0 ] ] }");
  for (int i = 0; i < 1200; ++i) queue->SendMetric(0, "level_done", false, false, nullptr, nullptr, nullptr);
  EXPECT_EQ(Size(Q::kMetrics), 1000u);
  // Shutting down runs every pending metric at once.
  Log().clear();
  CPriorityQueues::Shutdown();
  EXPECT_EQ(Log().size(), 1000u);
  queue = CPriorityQueues::GetInstance();
}

// --- Records ---

TEST_F(SocialQueue, ReportsMergeByNameAndCommunity) {
  ConfigureAll();
  queue->ReportAchievement(NS("first_blood"), 40, 0);
  queue->ReportAchievement(NS("FIRST_BLOOD"), 25, 0);
  ASSERT_EQ(Size(Q::kAchievements), 1u);
  auto* report = static_cast<const social::queue::TAchievementReport*>(queue->GetList(Q::kAchievements)[0]);
  EXPECT_EQ(report->mProgress, 40.0f);
  queue->ReportAchievement(NS("first_blood"), 60, 0);
  EXPECT_EQ(report->mProgress, 60.0f);
  queue->ReportAchievement(NS("first_blood"), 25, 1);
  EXPECT_EQ(Size(Q::kAchievements), 2u);
  queue->ReportAchievement(NS("not_an_achievement"), 25, 0);
  EXPECT_EQ(Size(Q::kAchievements), 2u);

  queue->ReportScore(NS("kills"), 100);
  queue->ReportScore(NS("kills"), 90);
  queue->ReportScore(NS("kills"), 0xFFFFFFF0u, 1);  // another community: its own record
  queue->ReportScore(NS("nope"), 5);
  ASSERT_EQ(Size(Q::kLeaderboards), 2u);
  auto* score = static_cast<const social::queue::TLeaderboardReport*>(queue->GetList(Q::kLeaderboards)[0]);
  EXPECT_EQ(score->mScore, 100u);
  EXPECT_EQ(score->mCommunity, 0);  // the store's community of the leaderboard

  // Once the merged record has left, a new report is a new record.
  queue->Update(16);
  EXPECT_TRUE(queue->OnAction(NS("Achievements_Ok")));
  queue->Update(16);
  queue->ReportAchievement(NS("first_blood"), 10, 0);
  EXPECT_EQ(Size(Q::kAchievements), 2u);
  EXPECT_EQ(static_cast<const social::queue::TAchievementReport*>(queue->GetList(Q::kAchievements)[1])->mProgress, 10.0f);

  // A report arriving while one of the same name is in flight used to merge into it and leave with
  // it unsent: it queues behind, and later reports merge into it.
  Log().clear();
  queue->Update(16);
  ASSERT_EQ(Log(), std::vector<std::string>{"start Achievements TAchievementReport"});
  queue->ReportAchievement(NS("first_blood"), 90, 1);  // the second community's report is in flight
  queue->ReportAchievement(NS("first_blood"), 95, 1);
  ASSERT_EQ(Size(Q::kAchievements), 3u);
  EXPECT_EQ(static_cast<const social::queue::TAchievementReport*>(queue->GetList(Q::kAchievements)[0])->mProgress, 25.0f);
  EXPECT_EQ(static_cast<const social::queue::TAchievementReport*>(queue->GetList(Q::kAchievements)[2])->mProgress, 95.0f);
  EXPECT_TRUE(queue->OnAction(NS("Achievements_Ok")));
  queue->Update(16);
  queue->ReportAchievement(NS("first_blood"), 99, 1);
  ASSERT_EQ(Size(Q::kAchievements), 2u);
  EXPECT_EQ(static_cast<const social::queue::TAchievementReport*>(queue->GetList(Q::kAchievements)[1])->mProgress, 99.0f);
  // A progress that is no number is refused.
  queue->ReportAchievement(NS("survivor"), std::nanf(""), 0);
  queue->ReportAchievement(NS("first_blood"), std::numeric_limits<float>::infinity(), 1);
  EXPECT_EQ(Size(Q::kAchievements), 2u);
  EXPECT_EQ(static_cast<const social::queue::TAchievementReport*>(queue->GetList(Q::kAchievements)[1])->mProgress, 99.0f);

  // Leaderboard requests: one per name, scope and global flag; the store's entry is invalidated.
  queue->RequestLeaderboard(NS("kills"), 0, 1, 10, true);
  queue->RequestLeaderboard(NS("kills"), 0, 1, 25, true);
  queue->RequestLeaderboard(NS("kills"), 1, 1, 10, true);
  queue->RequestLeaderboards(1);
  EXPECT_EQ(Size(Q::kLeaderboards), 5u);
  EXPECT_EQ(stores.mInvalidated[0], 3u);
  EXPECT_EQ(stores.mInvalidated[1], 1u);

  queue->QueueMarks();
  EXPECT_TRUE(queue->AreMarksPending());
  EXPECT_EQ(queue->GetList(Q::kAchievements).back()->GetType(), NS("TMark"));
}

TEST_F(SocialQueue, ExclusiveAndOnceOnlyRequests) {
  ConfigureAll();
  queue->StartLogin();
  queue->StartLogin();
  EXPECT_EQ(Size(Q::kLogin), 1u);
  queue->ConfigNewAccount(NS("Quill"), false);
  queue->ConfigNewAccount(NS("Brawler"), true);
  ASSERT_EQ(Size(Q::kLogin), 2u);
  EXPECT_EQ(static_cast<const social::queue::TConfigNewAccount*>(queue->GetList(Q::kLogin)[1])->mNick, NS("Brawler"));

  queue->Tweet("one");
  queue->Tweet("two");
  queue->TweetWithImageURL("three", "http://127.0.0.1/i.png");
  ASSERT_EQ(Size(Q::kTwitter), 1u);
  EXPECT_STREQ(static_cast<const social::queue::TTwitterMessage*>(queue->GetList(Q::kTwitter)[0])->mText.c_str(), "one");

  // Facebook: queries once per variant, posts only into an empty list.
  queue->AskFacebookUserID();
  queue->AskFacebookUserID();
  EXPECT_EQ(Size(Q::kFacebook), 1u);
  queue->PublishFacebookWithImage("b", "c", "a", "1", "2", "3", "", nullptr, nullptr);
  queue->InviteFacebookFriends("title", "message");
  EXPECT_EQ(Size(Q::kFacebook), 1u);
  queue->AskFacebookUserFriends(true, false);
  queue->ConnectFacebook();
  EXPECT_EQ(Size(Q::kFacebook), 3u);
  queue->RemoveFirst(Q::kFacebook);
  queue->RemoveFirst(Q::kFacebook);
  queue->RemoveFirst(Q::kFacebook);
  queue->PublishFacebookWithImage("b", "c", "a", "1", "2", "3", "", nullptr, nullptr);
  ASSERT_EQ(Size(Q::kFacebook), 1u);
  auto* post = static_cast<const social::queue::TFacebookWithImage*>(queue->GetList(Q::kFacebook)[0]);
  EXPECT_EQ(post->GetType(), NS("TFacebook"));
  EXPECT_EQ(post->GetSubType(), NS("TFacebookWithImage"));
  EXPECT_STREQ(post->mA.c_str(), "a");
  EXPECT_STREQ(post->mC.c_str(), "c");
  queue->AskFacebookUserID();  // a query while a post is pending is appended
  EXPECT_EQ(Size(Q::kFacebook), 2u);

  queue->SendMail("1", "2", "3", "4", "5", "6");
  queue->SendMail("1", "2", "3", "4", "5", "6");
  EXPECT_EQ(Size(Q::kMail), 1u);
  queue->RequestFriends();
  queue->RequestFriends();
  EXPECT_EQ(Size(Q::kFriends), 1u);
  const s32 date[6] = {2026, 12, 24, 20, 0, 0};
  const char* const texts[5] = {"a", "b", "c", "d", "e"};
  queue->ScheduleLocalNotification("xmas", texts, 1, date, nullptr, nullptr, false);
  const char* const push[6] = {"a", "b", "c", "d", "e", "f"};
  queue->SendPushNotification(push, 2);
  queue->SendPushNotification(push, 3);
  EXPECT_EQ(Size(Q::kNotifications), 3u);
}

// Offline reports wait for both communities to be past their login; then the marks follow.
TEST_F(SocialQueue, OfflineReportsWaitForTheLogins) {
  ConfigureAll();
  social::CHelper* helper = social::CHelper::GetInstance();
  struct {
    s32 gameCenter, glenwickLite;
    bool sent;
  } const kCases[] = {{0, 3, false}, {3, 1, false}, {5, 2, false}, {3, 4, false}, {3, 3, true}, {2, 3, true}};
  for (const auto& c : kCases) {
    helper->SetLoginState(social::CHelper::kGameCenter, c.gameCenter);
    helper->SetLoginState(social::CHelper::kGlenwickLite, c.glenwickLite);
    EXPECT_EQ(queue->SendOfflineReports(true, true), c.sent) << c.gameCenter << " " << c.glenwickLite;
  }
  // Nobody is logged in without the community module: only the marks are queued.
  EXPECT_TRUE(queue->AreMarksPending());
  EXPECT_EQ(Size(Q::kAchievements), 2u);
  queue->ClearAchievementsMark();
  queue->ClearLeaderboardsMark();
  EXPECT_FALSE(queue->AreMarksPending());
}

TEST_F(SocialQueue, SwitchedOffOrUnsetServicesQueueNothing) {
  Configure("{ .PriorityQueue [ [ Login 0 ] [ Twitter 0 ] [ Achievements 0 ] ] }");
  queue->SetServiceSwitch(Q::kTwitter, false);
  queue->SetServiceSwitch(Q::kAchievements, false);
  queue->Tweet("hi");
  queue->ReportAchievement(NS("survivor"), 1, 0);
  queue->QueueMarks();
  EXPECT_FALSE(queue->AreMarksPending());
  queue->SendMail("a", "b", "c", "d", "e", "f");  // Mail is not set up
  queue->AskFacebookUserID();
  queue->RequestFriends();
  for (u32 t = 0; t < Q::kServiceCount; ++t) EXPECT_EQ(Size(t), 0u) << Q::GetServiceName(t);

  // A record already queued stays and still runs when its switch goes off.
  queue->StartLogin();
  queue->SetServiceSwitch(Q::kLogin, false);
  queue->Update(16);
  EXPECT_EQ(Log(), std::vector<std::string>{"start Login TLoginSequence"});
}

// --- Configuration ---

TEST_F(SocialQueue, PriorityQueueItemsOfTheWrongShapeAreSkipped) {
  Configure(R"({ .PriorityQueue [ [ Login 0 ] [ Achievements 1000 ] [ Login 500 ] [ Facebook ]
      [ Twitter 1 2 ] [ Bogus 5 ] [ Mail -4 ] 7 [ [ Friends ] 0 ] [ "NTP" 250 ] [ metrics 10 ] ] })");
  ASSERT_EQ(queue->GetEntryCount(), 4u);
  EXPECT_EQ(queue->GetEntry(0).mServiceType, u32(Q::kLogin));
  EXPECT_EQ(queue->GetEntry(0).mPeriod, 0u);
  EXPECT_EQ(queue->GetEntry(0).mNeedsNetwork, 0);
  EXPECT_EQ(queue->GetEntry(1).mServiceType, u32(Q::kAchievements));
  EXPECT_EQ(queue->GetEntry(1).mPeriod, 1000u);
  EXPECT_EQ(queue->GetEntry(1).mNeedsNetwork, 1);
  EXPECT_EQ(queue->GetEntry(2).mServiceType, u32(Q::kNTP));
  EXPECT_EQ(queue->GetEntry(3).mServiceType, u32(Q::kMetrics));
  EXPECT_FALSE(queue->IsServiceSetUp(Q::kFacebook));
  EXPECT_FALSE(queue->IsServiceSetUp(Q::kTwitter));
  EXPECT_FALSE(queue->IsServiceSetUp(Q::kMail));
  EXPECT_FALSE(queue->IsServiceSetUp(Q::kFriends));
}

TEST_F(SocialQueue, ServiceWithoutItsNeighbourStaysUnset) {
  queue->SetService(Q::kTwitter, nullptr);
  Configure("{ .PriorityQueue [ [ Twitter 0 ] [ Login 0 ] ] }");
  EXPECT_FALSE(queue->IsServiceSetUp(Q::kTwitter));
  EXPECT_TRUE(queue->GetServiceSwitch(Q::kTwitter));  // kept for when the neighbour comes
  EXPECT_TRUE(queue->IsServiceSetUp(Q::kLogin));
  queue->Tweet("hi");
  EXPECT_EQ(Size(Q::kTwitter), 0u);
}

TEST_F(SocialQueue, CommunitiesCommonSetupAndStatistics) {
  struct {
    const char* text;
    bool glenwickLite, gameCenter, autoCreate, autoDownload, autoRequest, flurry, disk, autoMetrics;
  } const kCases[] = {
      {"{ }", false, false, false, false, false, false, false, false},
      {"{ .Communities { .GlenwickLite { .AutoCreateAccount 1 .AutoNickAccount Quill } } }", true, false, true, false,
       false, false, false, false},
      {"{ .Communities { .GlenwickLite { .AutoCreateAccount 2 } .GameCenter 4 } }", true, false, false, false, false,
       false, false, false},
      {"{ .Communities [ ] .CommonSetup { .SyncronizeLeaderboards 1 .AutoRequestLeaderBoardOnSuccessReport 1 } }",
       false, false, false, true, true, false, false, false},
      // An empty "Libraries": "UseAutoMetrics" is not read.
      {"{ .PriorityQueue [ [ Metrics 0 ] ] .Statistics { .Libraries [ ] .UseAutoMetrics 1 } }", false, false, false,
       false, false, false, false, false},
      {"{ .PriorityQueue [ [ Metrics 0 ] ] .Statistics { .Libraries [ Flurry Unknown disk ] .UseAutoMetrics 1 } }",
       false, false, false, false, false, true, true, true},
      // Statistics are read only when Metrics is set up.
      {"{ .Statistics { .Libraries [ Flurry ] .UseAutoMetrics 1 } }", false, false, false, false, false, false, false,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Fresh();
    Configure(c.text);
    EXPECT_EQ(queue->IsGlenwickLiteConfigured(), c.glenwickLite);
    EXPECT_EQ(queue->IsGameCenterConfigured(), c.gameCenter);
    EXPECT_EQ(queue->IsAutoCreateAccount(), c.autoCreate);
    EXPECT_EQ(queue->IsAutoDownloadLeaderboards(), c.autoDownload);
    EXPECT_EQ(queue->IsAutoRequestLeaderboardOnReport(), c.autoRequest);
    EXPECT_EQ(queue->UsesFlurry(), c.flurry);
    EXPECT_EQ(queue->UsesDisk(), c.disk);
    EXPECT_EQ(queue->UsesAutoMetrics(), c.autoMetrics);
  }
  EXPECT_TRUE(queue->GetFlurryStart().mSendDataWhenAppCloses);  // true when absent
}

TEST_F(SocialQueue, AnalyticsKeysFollowTheEnvironmentAndTheDeviceModel) {
  const char* model = sal::GetDeviceInfoString(sal::DEVICE_INFO_MODEL);
  ASSERT_NE(model, nullptr);
  std::string upper(model);
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const std::string doc = R"({ .PriorityQueue [ [ Metrics 0 ] ]
    .Statistics { .Libraries [ Flurry Omniata ]
      .FlurryConfiguration { .APIKey "Plain" .APIKey_DEV "Dev" .APIKey_LIVE "Live" .SendDataWhenAppCloses 0 }
      .OmniataConfiguration { .iOS {
          .zz_no_such_model { .APIKey_LIVE wrong }
          .")" + upper + R"(" { .APIKey_LIVE "Right" .APIKey_DEV "RightDev" .Develop 1 }
          .default { .APIKey_LIVE fallback .APIKey plain_default } } } } })";
  struct {
    const char* flurryEnvironment;
    const char* omniataEnvironment;
    const char* flurryKey;
    const char* omniataKey;
    bool develop;
  } const kCases[] = {
      {"live", "LIVE", "Live", "Right", false},  // keys keep their case
      {"DEV", "DEV", "Dev", "RightDev", true},
      {"staging", nullptr, "Plain", "", false},  // no environment: the plain key, absent here
      {nullptr, "live", "Plain", "Right", false},  // "APIKey_live" names the key without case
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flurryEnvironment ? c.flurryEnvironment : "(none)");
    if (c.flurryEnvironment) setenv("QOZ_FLURRY_ENVIRONMENT", c.flurryEnvironment, 1);
    else unsetenv("QOZ_FLURRY_ENVIRONMENT");
    if (c.omniataEnvironment) setenv("QOZ_OMNIATA_ENVIRONMENT", c.omniataEnvironment, 1);
    else unsetenv("QOZ_OMNIATA_ENVIRONMENT");
    Fresh();
    Configure(doc);
    EXPECT_STREQ(queue->GetFlurryStart().mApiKey.c_str(), c.flurryKey);
    EXPECT_FALSE(queue->GetFlurryStart().mSendDataWhenAppCloses);
    EXPECT_STREQ(queue->GetOmniataStart().mApiKey.c_str(), c.omniataKey);
    EXPECT_EQ(queue->GetOmniataStart().mDevelop, c.develop);
  }
  // A model no key names: "default".
  setenv("QOZ_OMNIATA_ENVIRONMENT", "LIVE", 1);
  Fresh();
  Configure(R"({ .PriorityQueue [ [ Metrics 0 ] ] .Statistics { .Libraries [ Omniata ]
      .OmniataConfiguration { .iOS { .zz_no_such_model { .APIKey_LIVE wrong } .default { .APIKey_LIVE "Fallback" } } } } })");
  EXPECT_STREQ(queue->GetOmniataStart().mApiKey.c_str(), "Fallback");
}

TEST_F(SocialQueue, TheSampleCommunityDocument) {
  const std::string text = test::ReadSampleText("qzb/Community.txt");
  ASSERT_FALSE(text.empty());
  Configure(text);
  EXPECT_TRUE(queue->IsServiceSetUp(Q::kLogin));
  EXPECT_TRUE(queue->IsServiceSetUp(Q::kAchievements));
  EXPECT_TRUE(queue->IsGameCenterConfigured());
  EXPECT_TRUE(queue->IsGlenwickLiteConfigured());
  EXPECT_EQ(queue->GetEntry(0).mServiceType, u32(Q::kLogin));
}

TEST_F(SocialQueue, MissingDocumentSetsNothingUp) {
  queue->ReadConfiguration("NoSuchCommunity.bin");
  EXPECT_EQ(queue->GetEntryCount(), 0u);
  queue->StartLogin();
  EXPECT_EQ(Size(Q::kLogin), 0u);
}

}  // namespace
