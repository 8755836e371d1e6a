// The social bridge and its local-notification scheduler: achievement events waiting for the
// community set-up and the commands they make, the registration the community asks for, metrics
// reaching the disk log at focus loss, the user-id token, the leaderboard sums held at the 32-bit
// top, "Monetization.dat" across runs; the scheduler's templates, weighted pick, delays and develop
// mode.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Engagement/AchievementMessages.h"
#include "App/AppMessages.h"
#include "Modules/Social/CSocialBridge.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Game/CChannel.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/ProfileTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/analytics/AnalyticsAdapters.h"
#include "Social/playheaven/CPlayheaven.h"
#include "Social/tapjoy/CTapjoy.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameModuleManager.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ParseText.h"
#include "res/ResFile.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using game::CChannel;
using social::CSocialBridge;
using TLocalNotifications = CSocialBridge::TLocalNotifications;
using TCommand = CSocialBridge::TPendingAchievementsCommands;
using NS = qot::HashStringNS;

struct TScheduled {
  std::string title, text, button;
  u32 days, hours, minutes;
};
std::vector<TScheduled>& Scheduled() {
  static std::vector<TScheduled> scheduled;
  return scheduled;
}
void Record(const char* title, const char* text, const char* button, u32 days, u32 hours, u32 minutes) {
  Scheduled().push_back({title, text, button, days, hours, minutes});
}
float gDraw = 0.0f;
float Draw() { return gDraw; }

class SocialBridgeTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "save");
    mApplication = std::make_unique<CChannel>("Application");
    Scheduled().clear();
    TLocalNotifications::SetScheduleSink(&Record);
    TLocalNotifications::SetDraw(&Draw);
  }
  void TearDown() override {
    CGameModuleManager* modules = app->GetModuleManager();
    for (IGameModule* module : {static_cast<IGameModule*>(mBridge), static_cast<IGameModule*>(mCommunity)}) {
      if (!module) continue;
      modules->RemoveModule(modules->FindModule(module));
      cfg::DestroyObject(0, module);
    }
    mBridge = nullptr;
    mCommunity = nullptr;
    social::disk::CLibDisk::DestroyInstance();
    social::flurry::CLibFlurry::DestroyInstance();
    TLocalNotifications::SetScheduleSink(nullptr);
    TLocalNotifications::SetDraw(nullptr);
    mApplication.reset();
    StatesAppTest::TearDown();
  }
  void WriteDocument(const std::string& path, const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::CRes parsed;
    ASSERT_TRUE(res::ParseTextToRes(&in, parsed)) << text;
    ASSERT_TRUE(res::SaveResFile(resFileId(path.c_str()), parsed, res::ECompressionType::NONE));
  }
  CSocialBridge* AddBridge() {
    mBridge = cfg::CreateObject<CSocialBridge>(0);
    CGameModuleManager* modules = app->GetModuleManager();
    EXPECT_EQ(modules->EnableModule(modules->AddModule(mBridge)), 1);
    return mBridge;
  }
  void AddCommunity() {
    mCommunity = cfg::CreateObject<social::CCommunityManagerModule>(0, cfg::TMemoryMonitorInfo(), nullptr, nullptr);
    CGameModuleManager* modules = app->GetModuleManager();
    ASSERT_EQ(modules->EnableModule(modules->AddModule(mCommunity)), 1);
  }
  void Tick(u32 n) {
    for (u32 i = 0; i < n; ++i) {
      if (mCommunity) mCommunity->Update(16);
      if (mBridge) mBridge->Update(16);
    }
  }
  void Event(const char* name, s32 type, s32 target, s32 current) {
    mApplication->SendMessage(game::TMsgAchievementEvent{name, type, target, current});
  }
  std::string ReadSave(const char* name) {
    std::ifstream in(std::string(mTmp / "save") + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::unique_ptr<CChannel> mApplication;
  CSocialBridge* mBridge = nullptr;
  social::CCommunityManagerModule* mCommunity = nullptr;
};

const char* const kCommunity =
    "{ .ExternalConfiguration [ [ Achievements GameAchievementsIn ] ]"
    "  .Communities { .GameCenter { } .GlenwickLite { } }"
    "  .PriorityQueue [ [ Login 0 ] [ Metrics 0 ] ]"
    "  .Statistics { .Libraries [ Disk ] .DiskConfiguration { .File \"bridge.log\" } } }";

TEST_F(SocialBridgeTest, AchievementEventsWaitForTheSetUpAndBecomeCommands) {
  WriteDocument("data/qzb/Community.bin", kCommunity);
  AddBridge();
  // Before the community manager exists an event is lost.
  Event("first_blood", 0, 0, 0);
  EXPECT_TRUE(mBridge->GetPendingCommands().empty());
  AddCommunity();
  Tick(1);
  ASSERT_EQ(mBridge->GetCommunityManager(), mCommunity);
  Event("first_blood", game::TMsgAchievementEvent::kAlreadyCompleted, 0, 0);
  Event("ink_master", game::TMsgAchievementEvent::kProgress, 200, 250);
  Event("ink_apprentice", game::TMsgAchievementEvent::kLoadedProgress, 50, 10);
  Event("odd", 9, 1, 1);
  const auto& pending = mBridge->GetPendingCommands();
  ASSERT_EQ(pending.size(), 5u);
  EXPECT_EQ(pending[0].mCommand, TCommand::kSetTarget);
  EXPECT_EQ(pending[0].mValue, 0.0f);
  EXPECT_EQ(pending[1].mCommand, TCommand::kUnlock);
  EXPECT_EQ(pending[2].mCommand, TCommand::kReportProgress);
  EXPECT_EQ(pending[2].mValue, 100.0f);
  EXPECT_EQ(pending[3].mCommand, TCommand::kSetTarget);
  EXPECT_EQ(pending[3].mValue, 50.0f);
  EXPECT_EQ(pending[4].mCommand, TCommand::kReportProgress);
  EXPECT_FLOAT_EQ(pending[4].mValue, 20.0f);
  EXPECT_FALSE(mCommunity->IsSetupDone());
  // The community asks for the game's achievements: the bridge registers them (the achievements
  // module is not here: none) and raises the action, and the set-up goes on; the first frame after it
  // sends every waiting command.
  Tick(20);
  EXPECT_TRUE(mBridge->AreAchievementsRegistered());
  // The community manager takes its action itself: the set-up done is the sign it came.
  ASSERT_TRUE(mCommunity->IsSetupDone());
  Tick(1);
  EXPECT_TRUE(mBridge->GetPendingCommands().empty());
}

TEST_F(SocialBridgeTest, MetricsReachTheDiskLogWhenFocusIsLost) {
  WriteDocument("data/qzb/Community.bin", kCommunity);
  AddCommunity();
  AddBridge();
  Tick(20);
  dtl::svector<dtl::string> params;
  params.push_back(dtl::string("Mode"));
  params.push_back(dtl::string("duel"));
  game::TMsgSendMetric metric;
  metric.mName = "Match started";
  metric.mParams = &params;
  mApplication->SendMessage(metric);
  EXPECT_EQ(ReadSave("bridge.log").find("Match started"), std::string::npos);
  mApplication->SendMessage(game::TMsgOnAppFocusChanged{false});
  EXPECT_NE(ReadSave("bridge.log").find("Event: Match started [Timed? No, Tracking location? No]\nString parameters:\n"
                                        " - Mode\n - duel\n"),
            std::string::npos)
      << ReadSave("bridge.log");
}

// The community manager freed between two frames: the messages that come before the bridge's next
// update reach no freed module.
TEST_F(SocialBridgeTest, ACommunityManagerGoneSinceTheLastFrameIsNotUsed) {
  WriteDocument("data/qzb/Community.bin", kCommunity);
  AddCommunity();
  AddBridge();
  Tick(20);
  ASSERT_EQ(mBridge->GetCommunityManager(), mCommunity);
  CGameModuleManager* modules = app->GetModuleManager();
  modules->RemoveModule(modules->FindModule(mCommunity));
  cfg::DestroyObject(0, mCommunity);
  mCommunity = nullptr;
  Event("first_blood", 0, 0, 0);
  EXPECT_TRUE(mBridge->GetPendingCommands().empty());
  dtl::svector<dtl::string> params;
  params.push_back(dtl::string("Mode"));
  game::TMsgSendMetric metric;
  metric.mName = "Late";
  metric.mParams = &params;
  mApplication->SendMessage(metric);
  game::TMsgFinishedMatchResults results;
  mApplication->SendMessage(results);
  game::TMsgQueryToken query;
  query.mType = game::TOKEN_TYPE_GAME_CENTER;
  mApplication->SendMessage(query);
  EXPECT_TRUE(query.mToken.IsEmpty());
  Tick(1);
  EXPECT_EQ(mBridge->GetCommunityManager(), nullptr);
}

TEST_F(SocialBridgeTest, OnlyTheUserIdTokenIsKeptAndOnlyKnownQueriesAnswered) {
  AddBridge();
  game::TMsgTokenSet token;
  token.mType = game::TOKEN_TYPE_FACEBOOK;
  token.mToken = qot::HashStringCS("fb-1");
  mApplication->SendMessage(token);
  EXPECT_TRUE(mBridge->GetUserId().empty());
  token.mType = game::TOKEN_TYPE_USER_ID;
  token.mToken = qot::HashStringCS("Ink-0001");
  mApplication->SendMessage(token);
  EXPECT_EQ(std::string(mBridge->GetUserId().c_str()), "Ink-0001");
  EXPECT_EQ(std::string(social::flurry::CLibFlurry::GetInstance()->GetUserId().c_str()), "Ink-0001");
  // Without a community manager no query is answered.
  game::TMsgQueryToken query;
  query.mType = game::TOKEN_TYPE_GAME_CENTER;
  mApplication->SendMessage(query);
  EXPECT_TRUE(query.mToken.IsEmpty());
}

TEST_F(SocialBridgeTest, LeaderboardSumsAreHeldAtTheReportsTop) {
  EXPECT_EQ(CSocialBridge::AddScore(0, 10), 10);
  EXPECT_EQ(CSocialBridge::AddScore(0x7FFFFFF0, 100), 0x7FFFFFFF);
  // A cached score past the low 32 bits is not wrapped into a small one.
  EXPECT_EQ(CSocialBridge::AddScore(s64(0x100000005), 1), 0x7FFFFFFF);
  EXPECT_EQ(CSocialBridge::AddScore(0, 0xFFFFFFFFu), 0x7FFFFFFF);
}

TEST_F(SocialBridgeTest, ResultsAreKeptForPostsWhateverTheCommunity) {
  AddBridge();
  mBridge->OnFinishedMatchResults(nullptr);
  EXPECT_EQ(mBridge->GetLastMatchResults(), nullptr);
  game::TMsgFinishedMatchResults results;
  results.mMatch.mGameMode = 2;
  results.mScore = 40;
  results.mKills = 4;
  results.mDeaths = 1;
  mApplication->SendMessage(results);
  ASSERT_NE(mBridge->GetLastMatchResults(), nullptr);
  EXPECT_EQ(mBridge->GetLastMatchResults()->mKills, 4u);
}

TEST_F(SocialBridgeTest, TimesPlayedGrowsByOnePerRun) {
  AddBridge();
  EXPECT_EQ(mBridge->GetTimesPlayed(), 0u);
  // Two saves in one run both write the start value plus one.
  ASSERT_TRUE(mBridge->SaveMonetization());
  ASSERT_TRUE(mBridge->SaveMonetization());
  CGameModuleManager* modules = app->GetModuleManager();
  modules->RemoveModule(modules->FindModule(mBridge));
  cfg::DestroyObject(0, mBridge);
  mBridge = nullptr;
  res::CRes saved;
  ASSERT_TRUE(res::LoadResFile(CSocialBridge::MonetizationFile(), saved));
  u32 tapjoy = 9, playheaven = 9, times = 0;
  ASSERT_TRUE(CSocialBridge::ReadMonetization(resLock(&saved), tapjoy, playheaven, times));
  EXPECT_EQ(times, 1u);
  EXPECT_EQ(tapjoy, 0u);
  AddBridge();
  EXPECT_EQ(mBridge->GetTimesPlayed(), 1u);

  // A file of another kind reads as nothing.
  datatest::TextRes odd("{ .Times_Played -3 .Tapjoy_Accumulated_Points \"7\" }");
  ASSERT_TRUE(CSocialBridge::ReadMonetization(odd.root(), tapjoy, playheaven, times));
  EXPECT_EQ(times, 0u);
  EXPECT_EQ(tapjoy, 0u);
  datatest::TextRes array("[ 1 2 3 ]");
  EXPECT_FALSE(CSocialBridge::ReadMonetization(array.root(), tapjoy, playheaven, times));
}

struct TCoins : game::CWeakRefTarget {
  std::vector<std::string> lines;
  void OnCoins(const game::TMsgAddCoins* m) {
    lines.push_back(std::to_string(m->mAmount) + " " + std::to_string(m->mCoinType) + " " + std::to_string(m->mSource));
  }
};

TEST_F(SocialBridgeTest, OnlyTheOfferWallsExcessBecomesCoins) {
  WriteDocument("data/qzb/Community.bin",
                "{ .Communities { .GameCenter { } .GlenwickLite { } }"
                "  .PriorityQueue [ [ Login 0 ] [ Tapjoy 0 ] [ Playheaven 0 ] ] }");
  TCoins coins;
  mApplication->RegisterCallback<game::TMsgAddCoins>(&coins, &TCoins::OnCoins);
  AddCommunity();
  AddBridge();
  Tick(20);
  ASSERT_TRUE(mCommunity->IsSetupDone());
  ASSERT_TRUE(mCommunity->HasTapjoyService());
  coins.lines.clear();
  social::tapjoy::CTapjoy* wall = social::tapjoy::CTapjoy::GetInstance();
  social::playheaven::CPlayheaven* network = social::playheaven::CPlayheaven::GetInstance();
  wall->SetAccumulatedPoints(30);
  network->SetAccumulatedPoints(7);
  Tick(1);
  wall->SetAccumulatedPoints(45);
  Tick(1);
  // Not above what was seen: nothing.
  wall->SetAccumulatedPoints(10);
  Tick(1);
  EXPECT_EQ(coins.lines, (std::vector<std::string>{"30 1 20", "15 1 20"}));
  EXPECT_EQ(wall->GetAccumulatedPoints(), 10u);
  EXPECT_EQ(mBridge->GetTapjoyPointsSeen(), 45u);
  EXPECT_EQ(mBridge->GetPlayheavenPointsSeen(), 7u);
  EXPECT_EQ(network->GetAccumulatedPoints(), 0u);
  mApplication->RemoveAllCallbacks(&coins);
}

// ---- the scheduler ----

std::unique_ptr<TLocalNotifications> Load(const std::string& alerts, const char* config = "") {
  datatest::TextRes doc(std::string("{ ") + config + " .Alerts [ " + alerts + " ] }");
  EXPECT_TRUE(doc.ok) << alerts;
  auto scheduler = std::make_unique<TLocalNotifications>();
  scheduler->Load(doc.root());
  return scheduler;
}

const char* const kTime = "{ .Type Time .Title T%d .Text 'Text %d' .Button B .Weight %s .Config { .HoursWithoutPlaying %d } }";

std::string Time(int n, const char* weight, int hours) {
  char text[256];
  std::snprintf(text, sizeof(text), kTime, n, n, weight, hours);
  return text;
}

TEST_F(SocialBridgeTest, TheWeightedPickTakesTheIntervalHoldingTheDraw) {
  const auto scheduler = Load(Time(1, "1.0", 26) + Time(2, "0.0", 1) + Time(3, "3.0", 48) + Time(4, "2.0", 5));
  ASSERT_EQ(scheduler->mAlerts.size(), 4u);
  struct TCase {
    float draw;
    const char* title;
  };
  // Intervals on the total 6: T1 [0, 1), T3 [1, 4), T4 [4, 6); the weight-0 template is never picked.
  const TCase cases[] = {{0.0f, "T1"}, {1.0f / 6.0f, "T3"}, {0.5f, "T3"}, {4.0f / 6.0f, "T4"}, {0.99999f, "T4"}};
  for (const TCase& c : cases) {
    Scheduled().clear();
    gDraw = c.draw;
    ASSERT_TRUE(scheduler->LaunchAlert());
    ASSERT_EQ(Scheduled().size(), 1u);
    EXPECT_EQ(Scheduled()[0].title, c.title) << c.draw;
  }
  // "Time" at its hours without playing: 26 h is one day and two hours.
  Scheduled().clear();
  gDraw = 0.0f;
  scheduler->LaunchAlert();
  EXPECT_EQ(Scheduled()[0].days, 1u);
  EXPECT_EQ(Scheduled()[0].hours, 2u);
  EXPECT_EQ(Scheduled()[0].text, "Text 1");
}

TEST_F(SocialBridgeTest, NothingIsScheduledWithoutAnEligibleWeightedTemplate) {
  // All weights 0; daily rewards and level reminders without a profile or module.
  const auto scheduler = Load(Time(1, "0.0", 2) +
                              "{ .Type CashDailyReward .Title C .Text c .Button b .Weight 5.0 }"
                              "{ .Type GoldDailyReward .Title G .Text g .Button b .Weight 5.0 }"
                              "{ .Type Level .Title L .Text 'Level %d' .Button b .Params [ \"NEXT_LEVEL\" ] .Weight 5.0"
                              "  .Config { .Percentage_XPToNextLevel 50.0 .MinHoursToLaunch 10 .MaxHoursToLaunch 12 } }");
  ASSERT_EQ(scheduler->mAlerts.size(), 4u);
  EXPECT_FALSE(scheduler->LaunchAlert());
  EXPECT_TRUE(Scheduled().empty());
  // One eligible template is always the pick, whatever the draw.
  const auto one = Load(Time(7, "0.5", 3));
  gDraw = 0.99999f;
  EXPECT_TRUE(one->LaunchAlert());
  ASSERT_EQ(Scheduled().size(), 1u);
  EXPECT_EQ(Scheduled()[0].title, "T7");
}

TEST_F(SocialBridgeTest, MalformedTemplatesAreSkipped) {
  const auto scheduler = Load(
      "{ .Type Level .Title L .Text t .Button b .Weight 1.0"
      "  .Config { .Percentage_XPToNextLevel 100.5 .MinHoursToLaunch 1 .MaxHoursToLaunch 2 } }"
      "{ .Type Level .Title L .Text t .Button b .Weight 1.0"
      "  .Config { .Percentage_XPToNextLevel 50.0 .MinHoursToLaunch 5 .MaxHoursToLaunch 5 } }"
      "{ .Type CashWeapon .Title W .Text t .Button b .Weight 1.0 .Config { .MinHoursToLaunch 1 .MaxHoursToLaunch 2 } }"
      "{ .Type Time .Title T .Text t .Button b .Weight 1.0 }"
      "{ .Type Sometimes .Title S .Text t .Button b .Weight 1.0 }"
      "{ .Type Time .Text t .Button b .Weight 1.0 .Config { .HoursWithoutPlaying 1 } }"
      "{ .Type gOLDwEAPON .Title G .Text t .Button b .Weight 1.0"
      "  .Config { .Percentage_GoldToBuyNextWeapon 100.0 .MinHoursToLaunch 0 .MaxHoursToLaunch 1 } }");
  ASSERT_EQ(scheduler->mAlerts.size(), 1u);
  EXPECT_EQ(scheduler->mAlerts[0]->mKind, TLocalNotifications::kGoldWeapon);
}

TEST_F(SocialBridgeTest, ReminderDelaysRunFromTheMinimum) {
  for (u32 draw = 0; draw < 6; ++draw) {
    const u32 delay = TLocalNotifications::WindowDelay(10, 12, draw);
    EXPECT_TRUE(delay == 10 || delay == 11) << draw;
  }
  EXPECT_EQ(TLocalNotifications::WindowDelay(10, 12, 1), 11u);
}

TEST_F(SocialBridgeTest, ALevelReminderNeedsANextLevel) {
  datatest::TextRes doc("{ .levels [ { .level 1 .xp 0 .tier 1 } { .level 2 .xp 100 } { .level 3 .xp 250 } ]"
                        "  .match_bonus { } }");
  game::CPlayerProgression progression;
  ASSERT_TRUE(progression.Load(doc.root()));
  struct TCase {
    u32 xp;
    bool close;
  };
  // Within half of the way to the next level; at the last level there is none, whatever the XP.
  const TCase cases[] = {{40, false}, {60, true}, {120, false}, {200, true}, {250, false}, {9000, false}};
  for (const TCase& c : cases) EXPECT_EQ(TLocalNotifications::IsCloseToNextLevel(progression, c.xp, 50.0f), c.close) << c.xp;
}

TEST_F(SocialBridgeTest, DevelopModeSchedulesEveryTemplateMinutesAhead) {
  const auto scheduler = Load(Time(1, "0.0", 2) + "{ .Type GoldDailyReward .Title G .Text g .Button b .Weight 1.0 }",
                              ".Config { .DevelopMode 1 .LaunchActionsAfterMinutes 3 }");
  ASSERT_TRUE(scheduler->mDevelopMode);
  EXPECT_TRUE(scheduler->LaunchAlert());
  ASSERT_EQ(Scheduled().size(), 2u);
  for (const TScheduled& s : Scheduled()) EXPECT_EQ(s.minutes, 3u);
  // Both settings are needed for either to count.
  const auto half = Load(Time(1, "1.0", 2), ".Config { .DevelopMode 1 }");
  EXPECT_FALSE(half->mDevelopMode);
  EXPECT_EQ(half->mLaunchAfterMinutes, 2u);
}

TEST_F(SocialBridgeTest, PlaceholdersAreFilledOnlyWhenTheirValueIsKnown) {
  // Without a player the level is unknown: the text stays as it is; a text at the limit stays whole.
  const auto scheduler = Load("{ .Type Level .Title L .Text 'Level %d and %d' .Button b .Params [ \"NEXT_LEVEL\" ]"
                              "  .Weight 1.0 .Config { .Percentage_XPToNextLevel 50.0 .MinHoursToLaunch 1"
                              "  .MaxHoursToLaunch 2 } }");
  ASSERT_EQ(scheduler->mAlerts.size(), 1u);
  EXPECT_EQ(std::string(scheduler->mAlerts[0]->FilledText().c_str()), "Level %d and %d");
  char small[8] = "Level %";
  scheduler->mAlerts[0]->ParseParams(small, sizeof(small));
  EXPECT_EQ(std::string(small), "Level %");
}

}  // namespace
}  // namespace qoz::test
