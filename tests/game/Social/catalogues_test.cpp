// The achievements and leaderboards catalogues and the report packager: what the community document
// gives them, progress kept locally or reported through the queue, the linked reconciliations, the
// received rows, and the pending reports the backup keeps per community and player.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Social/CAchievements.h"
#include "Social/CCommunityServices.h"
#include "Social/CHelper.h"
#include "Social/CLeaderboards.h"
#include "Social/CPackager.h"
#include "Social/CPriorityQueues.h"
#include "com/comQueryResults.h"
#include "com/module/CCommunityModule.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Tick.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "support/FakeCommunity.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using namespace qoz::social::queue;
using social::CAchievements;
using social::CHelper;
using social::CLeaderboards;
using social::CPackager;
using social::CPriorityQueues;
using NS = qot::HashStringNS;
using Q = CPriorityQueues;

// Leaves every request where it is: what is queued stays in the lists to be looked at.
class TIdle : public social::IRequestService {
 public:
  void Execute(CPriorityQueues&, u32) override {}
  ECompletion OnCompletion(CPriorityQueues&, const NS&, const NS&) override { return kNoMatch; }
};

class TNamedUser : public com::IUser {
 public:
  explicit TNamedUser(const char* name) : mName(name) {}
  qot::HashStringCS GetName() const override { return mName; }
  qot::HashStringCS mName;
};

res::CRes Parse(const std::string& text) {
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::CRes parsed;
  EXPECT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
  return parsed;
}

comScore Score(const char* name, u64 value, s32 rank) {
  auto* score = cfg::CreateObject<com::CScore>(0);
  score->Init(1);
  score->SetValue(0, value);
  score->mRank = rank;
  auto* user = cfg::CreateObject<TNamedUser>(0, cfg::TMemoryMonitorInfo(), name);
  user->Init();
  score->mUser = comUser(user);
  return comScore(score);
}

// A received page: rows of (name, score, rank), and the player's own entry when given.
comLeaderboardPage Page(const std::vector<std::tuple<std::string, u64, s32>>& rows, const comScore* mine = nullptr) {
  auto* page = cfg::CreateObject<com::CLeaderboardPage>(0);
  for (const auto& [name, value, rank] : rows) page->mRows.push_back(Score(name.c_str(), value, rank));
  page->mRowCount = s32(rows.size());
  if (mine) page->mMyScore = *mine;
  return comLeaderboardPage(page);
}

class Catalogues : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    queue = CPriorityQueues::GetInstance();
    for (u32 service : {Q::kAchievements, Q::kLeaderboards}) queue->SetService(service, &idle);
    neighbours.SetPackager(&packager);
    queue->SetNeighbours(&neighbours);
    achievements = CAchievements::GetInstance();
    leaderboards = CLeaderboards::GetInstance();
  }
  void TearDown() override {
    CAchievements::DestroyInstance();
    CLeaderboards::DestroyInstance();
    CPriorityQueues::Shutdown();
    CHelper::DestroyInstance();
    SocialAppTest::TearDown();
  }
  // The document read by the queue and both catalogues.
  void Configure(const std::string& text) {
    document = Parse(text);
    queue->ReadConfiguration(resLock(&document));
    achievements->Load(resLock(&document));
    leaderboards->Load(resLock(&document));
  }
  // The queued achievement reports as "name percent community", in list order.
  std::vector<std::string> AchievementReports() const {
    std::vector<std::string> out;
    for (const TObject* record : queue->GetList(Q::kAchievements)) {
      if (record->GetType() != TAchievementReport::TypeName()) continue;
      const auto* report = static_cast<const TAchievementReport*>(record);
      out.push_back(std::string(report->mName.c_str()) + " " + std::to_string(int(report->mProgress)) + " " +
                    std::to_string(report->mCommunity));
    }
    return out;
  }
  std::vector<std::string> ScoreReports() const {
    std::vector<std::string> out;
    for (const TObject* record : queue->GetList(Q::kLeaderboards)) {
      if (record->GetType() != TLeaderboardReport::TypeName()) continue;
      const auto* report = static_cast<const TLeaderboardReport*>(record);
      out.push_back(std::string(report->mName.c_str()) + " " + std::to_string(report->mScore));
    }
    return out;
  }
  u32 Value(const char* name) const { return achievements->Find(NS(name))->mValue; }

  CPriorityQueues* queue = nullptr;
  CAchievements* achievements = nullptr;
  CLeaderboards* leaderboards = nullptr;
  TIdle idle;
  CPackager packager;
  social::CCommunityNeighbours neighbours;
  res::CRes document;
};

const char* const kAchievementsDocument = R"({
  .Communities { .GameCenter { } }
  .PriorityQueue [ [ Achievements 0 ] [ Leaderboards 0 ] ]
  .Achievements {
    .IconConfiguration [ Small Big ]
    .Achievements [
      { .Name first_blood .ServerName "quill.first_blood" .MaxValue 3 .TitleToTranslate "Title %d"
        .LinkedAch [ first_blood ink_master ink_master splash ] .Icons [ fb_small fb_big ] .Score 10 }
      { .Name ink_master .ServerName "quill.ink_master" .MaxValue 200 .LinkedAch [ first_blood ]
        .IsPercentageVisible 0 .CommunityType GlenwickLite }
      { .Name splash .MaxValue 50 .LinkedAch [ ink_master ] }
      { .Name nothing }
    ]
  }
})";

TEST_F(Catalogues, AchievementsReadTheDocument) {
  Configure(kAchievementsDocument);
  ASSERT_EQ(achievements->GetCount(), 4u);
  EXPECT_TRUE(achievements->UsesQueue());
  const auto* first = achievements->Find(NS("first_blood"));
  EXPECT_EQ(first->mServerName, NS("quill.first_blood"));
  EXPECT_EQ(first->mMaxValue, 3u);
  // The record's own name and the repeat are dropped.
  EXPECT_EQ(first->mLinked, (dtl::vector<NS>{NS("ink_master"), NS("splash")}));
  EXPECT_EQ(achievements->GetScore(NS("first_blood")), 10u);
  EXPECT_TRUE(achievements->IsPercentageVisible(NS("first_blood")));
  EXPECT_FALSE(achievements->IsPercentageVisible(NS("ink_master")));
  EXPECT_EQ(achievements->Find(NS("ink_master"))->mCommunity, 1);
  EXPECT_EQ(achievements->GetIcon(NS("first_blood"), NS("Big")), NS("data/GUI/tex/Achievements/fb_big"));
  EXPECT_TRUE(achievements->GetIcon(NS("first_blood"), NS("Huge")).IsEmpty());
  EXPECT_TRUE(achievements->GetIcon(NS("splash"), NS("Small")).IsEmpty());
  EXPECT_STREQ(achievements->GetTitle(NS("first_blood")), "Title 3");
  // Without "MaxValue" the maximum is 0: complete at 0, its percentage the division's own.
  EXPECT_TRUE(achievements->IsCompleted(NS("nothing")));
  EXPECT_FALSE(std::isfinite(achievements->GetProgress(NS("nothing"))));
  EXPECT_FALSE(achievements->IsCompleted(NS("unknown")));
}

TEST_F(Catalogues, ProgressWithoutACommunityIsKeptLocally) {
  Configure(kAchievementsDocument);
  // 3 x 50 x 0.01 = 1.5, truncated.
  achievements->ReportProgress(NS("first_blood"), 50.0f);
  EXPECT_EQ(Value("first_blood"), 1u);
  EXPECT_NEAR(achievements->GetProgress(NS("first_blood")), 33.33f, 0.01f);
  for (float bad : {NAN, INFINITY, -INFINITY}) achievements->ReportProgress(NS("first_blood"), bad);
  EXPECT_EQ(Value("first_blood"), 1u);
  achievements->ReportProgress(NS("splash"), -20.0f);
  EXPECT_EQ(Value("splash"), 0u);
  achievements->Unlock(NS("ink_master"));
  EXPECT_EQ(Value("ink_master"), 200u);
  EXPECT_TRUE(achievements->IsCompleted(NS("ink_master")));
  EXPECT_TRUE(AchievementReports().empty());
  achievements->ResetProgress();
  EXPECT_EQ(Value("ink_master"), 0u);
}

TEST_F(Catalogues, WithoutTheQueueProgressDoesNothing) {
  Configure("{ .PriorityQueue [ [ Leaderboards 0 ] ] .Achievements { .Achievements [ { .Name a .MaxValue 10 } ] } }");
  EXPECT_FALSE(achievements->UsesQueue());
  achievements->ReportProgress(NS("a"), 50.0f);
  achievements->Unlock(NS("a"));
  achievements->SetMaxValue(NS("a"), 4);
  EXPECT_EQ(Value("a"), 0u);
  EXPECT_EQ(achievements->Find(NS("a"))->mMaxValue, 10u);
}

// The closure is depth first, each name once: the mutual links of first_blood and ink_master end the
// walk, and every member is reported with the record's offline progress.
TEST_F(Catalogues, PropagateLinkedReportsOfflineProgressOverTheClosure) {
  Configure(kAchievementsDocument);
  achievements->ReportProgress(NS("nothing"), 10.0f);
  achievements->SetOfflineProgress(NS("first_blood"), 40.0f);
  achievements->SetOfflineProgress(NS("splash"), 20.0f);
  achievements->SetOfflineProgress(NS("nothing"), NAN);
  // Without the restored flag no offline progress counts: every value goes to 0.
  achievements->ReportProgress(NS("splash"), 50.0f);
  achievements->PropagateLinked();
  EXPECT_TRUE(AchievementReports().empty());
  EXPECT_EQ(Value("splash"), 0u);

  achievements->SetHasOfflineProgress();
  achievements->PropagateLinked();
  EXPECT_TRUE(achievements->IsLinkedDone());
  // first_blood 40 with its closure ink_master, splash; splash's 20 over its own closure merges into
  // the pending reports, which keep the larger progress.
  EXPECT_EQ(AchievementReports(), (std::vector<std::string>{"first_blood 40 0", "ink_master 40 1", "splash 40 0"}));
  EXPECT_EQ(Value("first_blood"), 1u);
  EXPECT_EQ(Value("splash"), 10u);
  EXPECT_EQ(Value("ink_master"), 0u);  // no offline progress of its own
  EXPECT_EQ(Value("nothing"), 0u);
}

TEST_F(Catalogues, RunTimeAchievementsAreSortedByTitleAndNeverDuplicated) {
  Configure(kAchievementsDocument);
  CAchievements::TRegistration added;
  added.mServerName = added.mName = NS("Bronze");
  added.mMaxValue = 8;
  added.mTitle = NS("bronze medal");
  added.mIconFile = NS("data/GUI/tex/bronze");
  added.mCurrentValue = 2;
  added.mLinked = {NS("Bronze"), NS("splash"), NS("splash")};
  achievements->AddAchievement(added);
  added.mMaxValue = 99;
  added.mName = NS("first_blood");
  achievements->AddAchievement(added);  // a configured name: refused
  ASSERT_EQ(achievements->GetCount(), 5u);
  EXPECT_EQ(achievements->Find(NS("first_blood"))->mMaxValue, 3u);
  // In front of the first record whose title is not less, without regard to case: "Title %d".
  EXPECT_EQ(achievements->GetName(0), NS("Bronze"));
  EXPECT_EQ(achievements->GetName(1), NS("first_blood"));
  const auto* bronze = achievements->Find(NS("Bronze"));
  EXPECT_EQ(bronze->mLinked, dtl::vector<NS>{NS("splash")});
  EXPECT_FLOAT_EQ(bronze->mOfflineProgress, 25.0f);
  EXPECT_TRUE(achievements->HasOfflineProgress());
  EXPECT_EQ(achievements->GetIconConfigurations().front(), NS("Default"));
  EXPECT_EQ(achievements->GetIcon(NS("Bronze"), NS("Default")), NS("data/GUI/tex/bronze"));
  // The configured records keep their icons under their own configurations.
  EXPECT_EQ(achievements->GetIcon(NS("first_blood"), NS("Small")), NS("data/GUI/tex/Achievements/fb_small"));
}

const char* const kLeaderboardsDocument = R"({
  .CommonSetup { .SyncronizeLeaderboards 1 }
  .PriorityQueue [ [ Leaderboards 0 ] ]
  .Leaderboards {
    .Leaderboards [
      { .Name kills .Category "quill.kills" .LinkedLB [ kills wins wins score ]
        .DefaultValues { .TimeScope TimeScope_Week .MinRange 1 .MaxRange 25 .Global 1 } .IsVisible 1 }
      { .Name wins .LinkedLB [ score ] .DefaultValues { .TimeScope TimeScope_Today } }
      { .Name score .LinkedLB [ kills ] .DefaultValues { .TimeScope TimeScope_Month } }
      { .Name plain }
    ]
  }
})";

TEST_F(Catalogues, LeaderboardsReadTheDocument) {
  Configure(kLeaderboardsDocument);
  ASSERT_EQ(leaderboards->GetCount(), 4u);
  EXPECT_TRUE(leaderboards->IsSynchronizeLinked());
  const auto* kills = leaderboards->Find(NS("kills"));
  EXPECT_EQ(kills->mLinked, (dtl::vector<NS>{NS("wins"), NS("score")}));
  EXPECT_EQ(leaderboards->GetCategory(NS("kills")), NS("quill.kills"));
  EXPECT_EQ(leaderboards->GetMinRange(NS("kills")), 1u);
  EXPECT_EQ(leaderboards->GetMaxRange(NS("kills")), 25u);
  EXPECT_TRUE(leaderboards->IsGlobal(NS("kills")));
  EXPECT_TRUE(kills->mIsVisible);
  struct {
    const char* name;
    s32 timeScope;
  } const kScopes[] = {{"kills", 1}, {"wins", 2}, {"score", 0}, {"plain", 0}};
  for (const auto& c : kScopes) EXPECT_EQ(leaderboards->GetTimeScope(NS(c.name)), c.timeScope) << c.name;
  EXPECT_FALSE(leaderboards->IsGlobal(NS("plain")));
  EXPECT_FALSE(leaderboards->Find(NS("plain"))->mIsVisible);
  EXPECT_EQ(leaderboards->Find(NS("plain"))->mLoadedTimeScope, 2);
  EXPECT_FALSE(leaderboards->AreAllLoaded());
}

TEST_F(Catalogues, ReceivedRowsReplaceTheOldOnesAndKeepThePlayerWithoutANewEntry) {
  Configure(kLeaderboardsDocument);
  // Another part of the program made these names first in other letter cases.
  const NS earlier[] = {NS("bo"), NS("inkwell")};
  const comScore mine = Score("Inkwell", 1250, 3);
  EXPECT_FALSE(leaderboards->OnLeaderboardReceived(NS("unknown"), 0, true, Page({}, &mine)));
  ASSERT_TRUE(leaderboards->OnLeaderboardReceived(NS("kills"), 1, true,
                                                  Page({{"Ann", 3000, 1}, {"Bo", 2000, 2}, {"Inkwell", 1250, 3}}, &mine)));
  EXPECT_EQ(leaderboards->GetRowCount(NS("kills")), 3u);
  // Each name keeps the community's own letter case.
  EXPECT_STREQ(leaderboards->GetRowName(NS("kills"), 1).c_str(), "Bo");
  EXPECT_STREQ(leaderboards->GetRowName(NS("kills"), 2).c_str(), "Inkwell");
  EXPECT_STREQ(leaderboards->GetPlayerName(NS("kills")).c_str(), "Inkwell");
  EXPECT_STREQ(earlier[0].c_str(), "bo");
  EXPECT_EQ(leaderboards->GetRowScore(NS("kills"), 0), 3000);
  EXPECT_EQ(leaderboards->GetPlayerScore(NS("kills")), 1250);
  EXPECT_EQ(leaderboards->GetPlayerRank(NS("kills")), 3);
  EXPECT_TRUE(leaderboards->IsLoaded(NS("kills"), 1, true));
  EXPECT_FALSE(leaderboards->IsLoaded(NS("kills"), 0, true));
  EXPECT_FALSE(leaderboards->IsLoaded(NS("kills"), 1, false));

  // A page without the player's entry: every row replaced, the player's entry kept.
  ASSERT_TRUE(leaderboards->OnLeaderboardReceived(NS("kills"), 0, false, Page({{"Cy", 10, 1}})));
  EXPECT_EQ(leaderboards->GetRowCount(NS("kills")), 1u);
  EXPECT_STREQ(leaderboards->GetRowName(NS("kills"), 0).c_str(), "Cy");
  EXPECT_EQ(leaderboards->GetPlayerScore(NS("kills")), 1250);
  EXPECT_STREQ(leaderboards->GetPlayerName(NS("kills")).c_str(), "Inkwell");
  leaderboards->Invalidate(NS("kills"));
  EXPECT_FALSE(leaderboards->IsLoaded(NS("kills"), 0, false));
  leaderboards->MarkAllLoaded();
  EXPECT_TRUE(leaderboards->AreAllLoaded());
}

// What a community sends is bounded before it is kept: no more rows than were asked for (and never
// more than the catalogue's limit), names cut at a character boundary. A big legitimate page is
// kept whole.
TEST_F(Catalogues, ReceivedRowsAreBounded) {
  Configure(kLeaderboardsDocument);
  std::vector<std::tuple<std::string, u64, s32>> rows;
  for (s32 i = 0; i < 1200; ++i) rows.emplace_back("p" + std::to_string(i), u64(5000 - i), i + 1);
  leaderboards->OnLeaderboardReceived(NS("kills"), 0, true, Page(rows), 25);
  EXPECT_EQ(leaderboards->GetRowCount(NS("kills")), 25u);
  leaderboards->OnLeaderboardReceived(NS("kills"), 0, true, Page(rows));
  EXPECT_EQ(leaderboards->GetRowCount(NS("kills")), CLeaderboards::kMaxRows);
  EXPECT_EQ(leaderboards->GetRowRank(NS("kills"), CLeaderboards::kMaxRows - 1), s32(CLeaderboards::kMaxRows));

  const std::string longName = std::string(63, 'a') + "\xC3\xA9" + std::string(40, 'b');
  leaderboards->OnLeaderboardReceived(NS("kills"), 0, true, Page({{longName, 1, 1}}));
  EXPECT_EQ(std::string(leaderboards->GetRowName(NS("kills"), 0).c_str()), std::string(63, 'a'));
}

// Three boards linked to one another with the player's scores 10, 40 and 25: the two below 40 are
// reported at 40 once each (the queue merges repeats), the one at 40 not at all.
TEST_F(Catalogues, LinkedLeaderboardsAreRaisedToTheBestScore) {
  Configure(R"({ .CommonSetup { .SyncronizeLeaderboards 1 } .PriorityQueue [ [ Leaderboards 0 ] ]
    .Leaderboards { .Leaderboards [ { .Name a .LinkedLB [ b c ] } { .Name b .LinkedLB [ a c ] } { .Name c .LinkedLB [ a b ] } ] } })");
  const u64 scores[] = {10, 40, 25};
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    const comScore mine = Score("me", scores[i], 1);
    leaderboards->OnLeaderboardReceived(NS(names[i]), 0, false, Page({}, &mine));
  }
  leaderboards->PropagateLinked();
  EXPECT_EQ(ScoreReports(), (std::vector<std::string>{"a 40", "c 40"}));
  EXPECT_EQ(leaderboards->GetPlayerScore(NS("a")), 10);  // local scores wait for the next page

  // Without "SyncronizeLeaderboards" the pass only marks itself done.
  CLeaderboards::DestroyInstance();
  CPriorityQueues::Shutdown();
  queue = CPriorityQueues::GetInstance();
  queue->SetService(Q::kLeaderboards, &idle);
  queue->SetNeighbours(&neighbours);
  leaderboards = CLeaderboards::GetInstance();
  Configure(R"({ .PriorityQueue [ [ Leaderboards 0 ] ] .Leaderboards { .Leaderboards [ { .Name a .LinkedLB [ b ] } { .Name b } ] } })");
  const comScore high = Score("me", 90, 1);
  leaderboards->OnLeaderboardReceived(NS("b"), 0, false, Page({}, &high));
  leaderboards->PropagateLinked();
  EXPECT_TRUE(leaderboards->IsLinkedDone());
  EXPECT_TRUE(ScoreReports().empty());
}

// ---- The packager ----

res::CRes Saved(CPackager& packager) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  EXPECT_TRUE(root.SetType(res::TYPE_DICT));
  EXPECT_TRUE(packager.Save(root));
  res::CRes flat;
  EXPECT_TRUE(res::EditRes::ToRes(tree, flat));
  return flat;
}

std::string Reports(const CPackager& packager, s32 community, const char* player) {
  CPackager::TAchievementReports achievements;
  CPackager::TLeaderboardReports scores;
  if (!packager.GetPlayerReports(community, NS(player), achievements, scores)) return "none";
  std::string out;
  for (const auto& r : achievements) out += std::string(r.first.c_str()) + "=" + std::to_string(int(r.second)) + " ";
  for (const auto& r : scores) out += std::string(r.first.c_str()) + ":" + std::to_string(r.second) + " ";
  return out;
}

TEST_F(Catalogues, PackagerReadsCommunitiesAndPlayers) {
  const res::CRes backup = Parse(R"({ .FileVersion 0.1 .Communities [
    { .CommunityName GameCenter .Players [
        { .PlayerID G1 .AchievementsQueue [ { .AchievementName a .AchievementProgress 40 } { .AchievementName b } ]
          .LeaderboardsQueue [ { .LeaderboardName k .LeaderboardScore 7 } ] }
        { .PlayerID G2 .AchievementsQueue [ { .AchievementName a .AchievementProgress 90 } ] }
        { .PlayerID G3 .AchievementsQueue [ ] .LeaderboardsQueue [ ] } ] }
    { .CommunityName Facebook .Players [ { .PlayerID F1 .AchievementsQueue [ ] .LeaderboardsQueue [ ] } ] }
    { .Players [ ] }
    { .CommunityName GameCenter .Players [
        { .PlayerID G1 .AchievementsQueue [ { .AchievementName a .AchievementProgress 60 } ]
          .LeaderboardsQueue [ { .LeaderboardName k .LeaderboardScore 5 } ] }
        { .PlayerID G4 .AchievementsQueue [ ] .LeaderboardsQueue [ ] } ] }
    { .CommunityName GlenwickLite .Players [ { .PlayerID W1 .AchievementsQueue [ ] .LeaderboardsQueue [ { .LeaderboardName k .LeaderboardScore 3 } ] } ] }
  ] })");
  packager.Load(resLock(const_cast<res::CRes*>(&backup)), false);
  // "GameCenter" twice is one community; its second entry merges into the first player by the larger value.
  ASSERT_EQ(packager.GetCommunities().size(), 2u);
  EXPECT_EQ(packager.GetCommunities()[0].mPlayers.size(), 3u);  // G1, G3, G4: G2 lacks "LeaderboardsQueue"
  EXPECT_EQ(Reports(packager, 0, "G1"), "a=60 k:7 ");
  EXPECT_EQ(Reports(packager, 0, "G2"), "none");
  EXPECT_EQ(Reports(packager, 1, "W1"), "k:3 ");
  EXPECT_EQ(Reports(packager, 1, "F1"), "none");

  // Removing a player keeps the others in their order, in the file as well.
  EXPECT_TRUE(packager.RemovePlayer(0, NS("G3")));
  EXPECT_FALSE(packager.RemovePlayer(0, NS("G3")));
  const res::CRes saved = Saved(packager);
  const resLock players = resLock(const_cast<res::CRes*>(&saved)).DictFind("Communities").Item(0u).DictFind("Players");
  ASSERT_EQ(players.GetSize(), 2u);
  EXPECT_EQ(players.Item(0u).DictFind("PlayerID").AsId(NS()), NS("G1"));
  EXPECT_EQ(players.Item(1u).DictFind("PlayerID").AsId(NS()), NS("G4"));
  EXPECT_EQ(resLock(const_cast<res::CRes*>(&saved)).DictFind("FileVersion").AsFloat(0.0f), 0.1f);
  // No community configured: no offline progress is written.
  EXPECT_FALSE(resLock(const_cast<res::CRes*>(&saved)).DictFind("OfflineAchievements").IsValid());
}

// With a community configured but none logged in, every achievement's progress is written, those at
// 0 % included, and read back as offline progress.
TEST_F(Catalogues, OfflineAchievementsGoThroughTheBackup) {
  Configure(kAchievementsDocument);
  achievements->ReportProgress(NS("splash"), 50.0f);
  const res::CRes saved = Saved(packager);
  const resLock offline = resLock(const_cast<res::CRes*>(&saved)).DictFind("OfflineAchievements");
  ASSERT_EQ(offline.GetSize(), 4u);
  EXPECT_EQ(offline.Item(2u).DictFind("AchievementName").AsId(NS()), NS("splash"));
  EXPECT_EQ(offline.Item(2u).DictFind("AchievementProgress").AsFloat(-1.0f), 50.0f);
  EXPECT_EQ(offline.Item(0u).DictFind("AchievementProgress").AsFloat(-1.0f), 0.0f);

  CAchievements::DestroyInstance();
  achievements = CAchievements::GetInstance();
  achievements->Load(resLock(&document));
  CPackager fresh;
  fresh.Load(resLock(const_cast<res::CRes*>(&saved)), false);
  EXPECT_FALSE(achievements->HasOfflineProgress());
  fresh.Load(resLock(const_cast<res::CRes*>(&saved)), true);
  EXPECT_TRUE(achievements->HasOfflineProgress());
  EXPECT_FLOAT_EQ(achievements->Find(NS("splash"))->mOfflineProgress, 50.0f);
  achievements->PropagateLinked();
  EXPECT_EQ(Value("splash"), 25u);
}

// The progress each achievement has in a saved backup's "OfflineAchievements", in catalogue order;
// empty without the section.
std::vector<float> OfflineProgress(const res::CRes& saved) {
  std::vector<float> out;
  const resLock offline = resLock(const_cast<res::CRes*>(&saved)).DictFind("OfflineAchievements");
  for (u32 i = 0; offline.GetType() == res::TYPE_ARRAY && i < offline.GetSize(); ++i)
    out.push_back(offline.Item(i).DictFind("AchievementProgress").AsFloat(-1.0f));
  return out;
}

const char* const kRestoredProgress = R"({ .FileVersion 0.1 .OfflineAchievements [
  { .AchievementName splash .AchievementProgress 50 } { .AchievementName ink_master .AchievementProgress 5 } ] })";

// Progress restored from the backup is written again by a save made before the linked
// reconciliation applied it (the logins still under way, the run ended early), raised over what the
// record holds meanwhile; once applied, the records' own progress is written.
TEST_F(Catalogues, RestoredProgressIsKeptUntilTheReconciliationAppliesIt) {
  Configure(kAchievementsDocument);
  const res::CRes backup = Parse(kRestoredProgress);
  packager.Load(resLock(const_cast<res::CRes*>(&backup)), true);
  achievements->ReportProgress(NS("ink_master"), 10.0f);  // kept locally, above the restored 5
  // "nothing" (maximum 0) has no finite progress: its entry is left out of the comparison.
  const auto saved = [this] {
    std::vector<float> progress = OfflineProgress(Saved(packager));
    if (progress.size() == 4) progress.pop_back();
    return progress;
  };
  EXPECT_EQ(saved(), (std::vector<float>{0.0f, 10.0f, 50.0f}));
  achievements->PropagateLinked();
  // The reconciliation's report of splash's 50 % for the linked first_blood found Game Center away:
  // first_blood keeps it (a value of 1 of 3) for the next login instead of losing it.
  const std::vector<float> applied = saved();
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_FLOAT_EQ(applied[0], 100.0f / 3.0f);
  EXPECT_FLOAT_EQ(applied[1], 5.0f);
  EXPECT_FLOAT_EQ(applied[2], 50.0f);
}

// GlenwickLite played by a scripted back end through the gut community module: its login makes the
// catalogues report through the queue, and the packager keep the queue's reports under the player.
class LoggedInCatalogues : public Catalogues {
 protected:
  std::string AppConfig() const override { return "{ .Community { .List [ { .type glenwicklite } ] } }"; }
  void SetUp() override {
    Catalogues::SetUp();
    static test::FakeComEntry entry("glenwicklite");
    static const bool registered = comSystem::Register(&entry);
    ASSERT_TRUE(registered);
    test::FakeComScript().clear();
    CGameModuleManager* modules = app->GetModuleManager();
    module = cfg::CreateObject<gut::CCommunityModule>(0, cfg::TMemoryMonitorInfo(), states);
    modules->EnableModule(index = modules->AddModule(module));
    Configure(R"({ .Communities { .GlenwickLite { } } .PriorityQueue [ [ Achievements 0 ] [ Leaderboards 0 ] ]
      .Achievements { .Achievements [ { .Name a .ServerName "srv.a" .MaxValue 10 .CommunityType GlenwickLite }
                                      { .Name done .MaxValue 1 .CommunityType GlenwickLite } { .Name gc .MaxValue 5 } ] }
      .Leaderboards { .Leaderboards [ { .Name k .CommunityType GlenwickLite } ] } })");
    CHelper* helper = CHelper::GetInstance();
    helper->StartCommunities();
    gut::CCommunityModule::TCommunity* community = module->GetCommunity(0);
    ASSERT_NE(community, nullptr);
    // Logged in: the module's login answered by the back end.
    CSettings* settings = app->GetService<CSettings>();
    settings->SetInt(NS("Community_CurrentCommunity"), 0);
    module->DoComLogin();
    for (int i = 0; i < 300 && !community->mSystem.IsValid(); ++i) Pump();
    for (int i = 0; i < 300 && !module->GetLocalUser(0).IsValid(); ++i) Pump();
    helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kLoggedIn);
    helper->SetLoginState(CHelper::kGameCenter, CHelper::kUnavailable);
    ASSERT_TRUE(helper->IsLoggedIn(CHelper::kGlenwickLite));
  }
  void TearDown() override {
    app->GetModuleManager()->RemoveModule(index);
    cfg::DestroyObject(0, module);
    Catalogues::TearDown();
  }
  void Pump() {
    qot::UpdateTasks();
    Step(10);
  }
  gut::CCommunityModule* module = nullptr;
  u32 index = 0;
};

TEST_F(LoggedInCatalogues, ProgressGoesThroughTheQueueAndCompleteRecordsQueueNothing) {
  achievements->ReportProgress(NS("a"), 30.0f);
  achievements->ReportProgress(NS("gc"), 40.0f);  // Game Center is not logged in: kept locally
  EXPECT_EQ(AchievementReports(), std::vector<std::string>{"a 30 1"});
  EXPECT_EQ(Value("a"), 0u);  // until the community took it
  EXPECT_EQ(Value("gc"), 2u);
  achievements->OnProgressReported(NS("a"), 30.0f);
  EXPECT_EQ(Value("a"), 3u);
  EXPECT_EQ(neighbours.GetAchievementServerName(NS("a")), NS("srv.a"));

  achievements->OnProgressReported(NS("done"), 100.0f);
  ASSERT_TRUE(achievements->IsCompleted(NS("done")));
  achievements->Unlock(NS("done"));
  achievements->ReportProgress(NS("done"), 100.0f);
  EXPECT_EQ(AchievementReports(), std::vector<std::string>{"a 30 1"});

  // The community's achievement manager is there: its records are synchronised, Game Center's are
  // not asked for.
  EXPECT_FALSE(achievements->IsSynchronized());
  achievements->Synchronize();
  EXPECT_TRUE(achievements->Find(NS("a"))->mSynchronized);
  EXPECT_FALSE(achievements->Find(NS("gc"))->mSynchronized);
  EXPECT_TRUE(achievements->IsSynchronized());
}

// Two saves with the same player keep one record with the larger values, both ways round; the queue
// keeps its reports; after the next login the queue takes them back and the player record goes.
TEST_F(LoggedInCatalogues, PackagerMergesPendingReportsIntoThePlayerRecord) {
  const NS player = CHelper::GetInstance()->GetLocalUserId(0);
  ASSERT_FALSE(player.IsEmpty());
  queue->ReportAchievement(NS("a"), 40.0f, 1);
  queue->ReportScore(NS("k"), 60);
  Saved(packager);
  EXPECT_EQ(Reports(packager, 1, player.c_str()), "a=40 k:60 ");

  CPriorityQueues::Shutdown();
  queue = CPriorityQueues::GetInstance();
  for (u32 service : {Q::kAchievements, Q::kLeaderboards}) queue->SetService(service, &idle);
  queue->SetNeighbours(&neighbours);
  queue->ReadConfiguration(resLock(&document));
  queue->ReportAchievement(NS("a"), 60.0f, 1);
  queue->ReportScore(NS("k"), 40);
  const res::CRes saved = Saved(packager);
  EXPECT_EQ(Reports(packager, 1, player.c_str()), "a=60 k:60 ");
  ASSERT_EQ(packager.GetCommunities().size(), 1u);
  EXPECT_EQ(packager.GetCommunities()[0].mPlayers.size(), 1u);
  EXPECT_EQ(AchievementReports(), std::vector<std::string>{"a 60 1"});
  // Logged in, no "OfflineAchievements".
  EXPECT_FALSE(resLock(const_cast<res::CRes*>(&saved)).DictFind("OfflineAchievements").IsValid());

  CPriorityQueues::Shutdown();
  queue = CPriorityQueues::GetInstance();
  for (u32 service : {Q::kAchievements, Q::kLeaderboards}) queue->SetService(service, &idle);
  queue->SetNeighbours(&neighbours);
  queue->ReadConfiguration(resLock(&document));
  CPackager restored;
  restored.Load(resLock(const_cast<res::CRes*>(&saved)), true);
  neighbours.SetPackager(&restored);
  ASSERT_TRUE(queue->SendOfflineReports(true, true));
  EXPECT_EQ(AchievementReports(), std::vector<std::string>{"a 60 1"});
  EXPECT_EQ(ScoreReports(), std::vector<std::string>{"k 60"});
  EXPECT_EQ(Reports(restored, 1, player.c_str()), "none");
  neighbours.SetPackager(&packager);
}

// Logged in before the reconciliation ran: the restored progress is neither reported nor among the
// queue's reports yet, so the backup keeps it until it is.
TEST_F(LoggedInCatalogues, RestoredProgressIsKeptUntilTheReconciliationAppliesIt) {
  const res::CRes backup = Parse(R"({ .FileVersion 0.1 .OfflineAchievements [ { .AchievementName a .AchievementProgress 40 } ] })");
  packager.Load(resLock(const_cast<res::CRes*>(&backup)), true);
  EXPECT_EQ(OfflineProgress(Saved(packager)), (std::vector<float>{40.0f, 0.0f, 0.0f}));
  achievements->PropagateLinked();
  EXPECT_EQ(AchievementReports(), std::vector<std::string>{"a 40 1"});
  EXPECT_TRUE(OfflineProgress(Saved(packager)).empty());
}

}  // namespace
