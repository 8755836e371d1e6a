// The executors of the services the gut community module serves (Achievements, Leaderboards,
// Friends), against a recording stand-in of the module and the stores: the settings keys they write,
// the waits for the logins, the requests of a failed community, the marks and the completions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Social/CCommunityServices.h"
#include "Social/CHelper.h"
#include "Social/CPriorityQueues.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "support/SampleDocument.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::social::queue;
using social::CHelper;
using social::CPriorityQueues;
using NS = qot::HashStringNS;
using Q = CPriorityQueues;

class TModule : public social::ISocialNeighbours {
 public:
  bool IsAchievement(const TName& name) const override { return name == NS("first_blood"); }
  TName GetAchievementServerName(const TName&) const override { return NS("com.quill.first_blood"); }
  s32 FindLeaderboard(const TName& name) const override { return name == NS("kills") ? 0 : -1; }
  u32 GetLeaderboardCount() const override { return 1; }
  TName GetLeaderboardName(u32) const override { return NS("kills"); }
  TName GetLeaderboardCategory(u32) const override { return NS("com.quill.kills"); }
  s32 GetLeaderboardTimeScope(u32) const override { return 1; }
  bool CommunityRequestLeaderboard() override { return Log("RequestLeaderboard"); }
  bool CommunityReportScore() override { return Log("ReportScore"); }
  bool CommunityReportAchievementProgress() override { return Log("ReportAchievementProgress"); }
  bool CommunityRequestFriends() override { return Log("RequestFriends"); }
  void OnAchievementProgressReported(const TName& name, float progress) override {
    Log(std::string("reported ") + name.c_str() + " " + std::to_string(int(progress)));
  }
  bool KeepUnsentAchievement(s32 community, const TName& name, float progress) override {
    return Log("kept " + std::to_string(community) + " " + name.c_str() + " " + std::to_string(int(progress))) && mKeeps;
  }
  bool KeepUnsentScore(s32 community, const TName& name, u32 score) override {
    return Log("kept " + std::to_string(community) + " " + name.c_str() + " " + std::to_string(score)) && mKeeps;
  }
  void OnAchievementDelivered(s32 community, const TName& name, float progress) override {
    Log("delivered " + std::to_string(community) + " " + name.c_str() + " " + std::to_string(int(progress)));
  }
  void OnScoreDelivered(s32 community, const TName& name, u32 score) override {
    Log("delivered " + std::to_string(community) + " " + name.c_str() + " " + std::to_string(score));
  }
  bool mKeeps = true;
  bool Log(const std::string& what) {
    mCalls.push_back(what);
    return mPresent;
  }
  std::vector<std::string> mCalls;
  bool mPresent = true;
};

class CommunityServices : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    settings = app->GetService<CSettings>();
    queue = CPriorityQueues::GetInstance();
    for (u32 s : {Q::kAchievements, Q::kLeaderboards, Q::kFriends}) queue->SetService(s, &services);
    queue->SetNeighbours(&module);
    queue->SetNetworkProbe(dtl::delegate<bool()>(&Online));
    test::TSampleDoc doc(R"({ .Communities { .GameCenter { } .GlenwickLite { } }
        .PriorityQueue [ [ Achievements 0 ] [ Leaderboards 0 ] [ Friends 0 ] ]
        .CommonSetup { .AutoRequestLeaderBoardOnSuccessReport 1 } })");
    queue->ReadConfiguration(doc.Lock());
    const NS types[] = {NS("GCenter"), NS("glenwicklite")};
    CHelper::GetInstance()->AssignCommunityIndices(types, 2);
  }
  void TearDown() override {
    CPriorityQueues::Shutdown();
    CHelper::DestroyInstance();
    SocialAppTest::TearDown();
  }
  static bool Online() { return true; }
  void Logins(s32 gameCenter, s32 glenwickLite) {
    CHelper::GetInstance()->SetLoginState(CHelper::kGameCenter, gameCenter);
    CHelper::GetInstance()->SetLoginState(CHelper::kGlenwickLite, glenwickLite);
  }
  const char* Text(const char* key) { return settings->GetString(NS(key)); }

  CPriorityQueues* queue = nullptr;
  CSettings* settings = nullptr;
  social::CCommunityServices services;
  TModule module;
};

TEST_F(CommunityServices, LeaderboardRequestsWriteTheirSettings) {
  Logins(2, 2);
  struct {
    s32 timeScope;
    bool global;
    s32 community;
    const char* scopeText;
    const char* playerScope;
  } const kCases[] = {
      {0, false, 0, "TimeScope_AllTime", "PlayerScope_Friend_Only"},
      {1, true, 0, "TimeScope_Week", "PlayerScope_Global"},
      {7, false, 0, "TimeScope_Today", "PlayerScope_Friend_Only"},
      {-1, false, 1, "TimeScope_Today", "PlayerScope_Global"},  // the second community is always global
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.timeScope);
    auto* request = cfg::CreateObject<TLeaderboardRequest>(0);
    request->mName = NS("kills");
    request->mTimeScope = c.timeScope;
    request->mGlobal = c.global;
    request->mCommunity = c.community;
    request->mRangeStart = 1;
    request->mRangeEnd = 25;
    queue->AppendRecord(Q::kLeaderboards, request);
    queue->Update(16);
    ASSERT_EQ(queue->GetState(), Q::kInFlight);
    EXPECT_STREQ(Text("Community_LeaderboardTimeScope"), c.scopeText);
    EXPECT_STREQ(Text("Community_LeaderboardPlayerScope"), c.playerScope);
    EXPECT_STREQ(Text("Community_LeaderboardRange"), "Range_1_25");
    EXPECT_STREQ(Text("Community_LeaderboardCategory"), "com.quill.kills");
    EXPECT_EQ(settings->GetInt(NS("Community_CurrentCommunity")), c.community);
    EXPECT_TRUE(queue->OnAction(NS("DoComRequestLeaderboard_Ok")));
    queue->Update(16);
  }

  // A score report: its digits; its success asks for the leaderboard again.
  queue->ReportScore(NS("kills"), 4000000000u);
  queue->Update(16);
  EXPECT_STREQ(Text("Community_ReportScore_Values"), "4000000000");
  EXPECT_TRUE(queue->OnAction(NS("DoComReportScore_Ok")));
  queue->Update(16);
  ASSERT_EQ(queue->GetList(Q::kLeaderboards).size(), 1u);
  EXPECT_EQ(queue->GetList(Q::kLeaderboards)[0]->GetType(), NS("TLeaderboardRequest"));
}

TEST_F(CommunityServices, WaitsForTheLoginsAndKeepsAFailedCommunitysReports) {
  Logins(0, 2);
  queue->ReportAchievement(NS("first_blood"), 40, 1);
  queue->Update(16);
  EXPECT_EQ(queue->GetDelay(), 2000u);  // Game Center has not started its login
  EXPECT_EQ(queue->GetState(), Q::kIdle);

  Logins(3, 2);
  queue->ReportAchievement(NS("first_blood"), 10, 0);  // of the failed community: kept for its next login
  queue->QueueMarks();
  for (int i = 0; i < 30; ++i) queue->Update(100);
  EXPECT_EQ(queue->GetState(), Q::kInFlight);
  EXPECT_STREQ(Text("Community_ReportAchievementProgress_Achievement"), "com.quill.first_blood");
  EXPECT_EQ(settings->GetFloat(NS("Community_ReportAchievementProgress_Value")), 40.0f);
  EXPECT_TRUE(queue->OnAction(NS("DoComReportAchievementProgress_Ok")));
  for (int i = 0; i < 10; ++i) queue->Update(16);
  EXPECT_EQ(module.mCalls, (std::vector<std::string>{"ReportAchievementProgress", "reported first_blood 40",
                                                     "delivered 1 first_blood 40", "kept 0 first_blood 10"}));
  // The marks are reached once everything before them was handled.
  EXPECT_FALSE(queue->AreMarksPending());
  EXPECT_TRUE(queue->GetList(Q::kAchievements).empty());
  EXPECT_TRUE(queue->GetList(Q::kLeaderboards).empty());

  // A score of the failed community leaves the queue kept, and its success is told for one taken.
  module.mCalls.clear();
  queue->ReportScore(NS("kills"), 7u, 0);
  for (int i = 0; i < 3; ++i) queue->Update(16);
  EXPECT_TRUE(queue->GetList(Q::kLeaderboards).empty());
  queue->ReportScore(NS("kills"), 9u, 1);
  queue->Update(16);
  EXPECT_TRUE(queue->OnAction(NS("DoComReportScore_Ok")));
  EXPECT_EQ(module.mCalls, (std::vector<std::string>{"kept 0 kills 7", "ReportScore", "delivered 1 kills 9"}));
  for (int i = 0; i < 3; ++i) queue->Update(16);

  // A leaderboard or friends request of a failed community finishes at once.
  queue->RequestFriends();
  queue->Update(16);
  EXPECT_EQ(queue->GetState(), Q::kFinished);
  queue->Update(16);
  EXPECT_TRUE(queue->GetList(Q::kFriends).empty());
}

TEST_F(CommunityServices, WithoutTheCommunityModuleARequestEndsAtOnce) {
  Logins(2, 2);
  module.mPresent = false;
  queue->RequestFriends();
  queue->Update(16);
  EXPECT_EQ(queue->GetState(), Q::kFinished);
  EXPECT_EQ(module.mCalls, std::vector<std::string>{"RequestFriends"});
}

}  // namespace
