// The game metrics collector: the building blocks of its events, sessions and retention on a clock the
// test drives, playing days, created games, the script functions and the data provider; the usage-
// sharing switch.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Modules/Metrics/CTextKeySet.h"
#include "Modules/Metrics/CUsageSharingModule.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/CGameParams.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "gut/CGameStates.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameDataQuery.h"
#include "gut/CSettings.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "support/StatesAppTest.h"

#include "game/App/MetricsFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

TEST_F(MetricsTest, BuildingBlocksFillBothFormsAndTheDictionaryKeepsTheFirstValue) {
  metrics->BeginEvent();
  metrics->AddParam("A", "one");
  metrics->AddBoolParam("B", 1);
  metrics->AddBoolParam("C", 0);
  metrics->AddBoolParam("D", 2);
  metrics->AddIntParam("E", 42);
  metrics->AddFloatParam("F", 2.5f);
  metrics->AddParam("A", "two");
  metrics->AddParam("G", nullptr);
  metrics->SendEvent("TEXT", CTarvockMetrics::kText);
  metrics->SendEvent("RECORD", CTarvockMetrics::kRecord);
  ASSERT_EQ(rec.events.size(), 2u);
  const TEvent& text = rec.events[0];
  EXPECT_FALSE(text.record);
  EXPECT_EQ(text.params, (std::vector<std::string>{"A", "one", "B", "true", "C", "false", "D", "false", "E", "42", "F",
                                                   "2.5", "A", "two", "G", ""}));
  const TEvent& record = rec.events[1];
  EXPECT_TRUE(record.record);
  EXPECT_TRUE(record.params.empty());
  EXPECT_EQ(record.dictSize, 7u);
  EXPECT_EQ(record.dict.at("A"), "one");
  EXPECT_EQ(record.dict.at("B"), "true");
  EXPECT_EQ(record.dict.at("E"), "42");

  // A fresh event holds nothing of the last one, and an empty one still goes out.
  metrics->BeginEvent();
  metrics->SendEvent("EMPTY", CTarvockMetrics::kRecord);
  metrics->SendEvent("EMPTY TEXT", CTarvockMetrics::kText);
  EXPECT_EQ(rec.events[2].dictSize, 0u);
  EXPECT_TRUE(rec.events[3].params.empty());
}

TEST_F(MetricsTest, ARecordOfManyParametersKeepsEachNameOnceInTheOrderFirstSeen) {
  metrics->BeginEvent();
  for (u32 round = 0; round < 2; ++round)
    for (u32 i = 0; i < 40; ++i) metrics->AddIntParam(("k" + std::to_string(i)).c_str(), round * 100 + i);
  metrics->AddParam("", "empty");
  metrics->AddParam("", "again");
  metrics->SendEvent("RECORD", CTarvockMetrics::kRecord);
  ASSERT_EQ(rec.events.size(), 1u);
  const TEvent& record = rec.events[0];
  ASSERT_EQ(record.dictSize, 41u);
  for (u32 i = 0; i < 40; ++i) EXPECT_EQ(record.dict.at("k" + std::to_string(i)), std::to_string(i));
  EXPECT_EQ(record.dict.at(""), "empty");
  const res::CEditResRef root = metrics->GetData()->mDict.FindRoot();
  for (u32 i = 0; i < 40; ++i) EXPECT_STREQ(root.DictKey(i).AsString(""), ("k" + std::to_string(i)).c_str());
}

TEST(TextKeySetTest, SaysWhichKeysAreNewAcrossGrowth) {
  CTextKeySet set;
  set.Reset(0);
  std::vector<std::string> keys;
  for (u32 i = 0; i < 300; ++i) keys.push_back("key " + std::to_string(i));
  keys.push_back("");
  for (const std::string& k : keys) EXPECT_EQ(set.Insert(k.c_str(), u32(k.size())), CTextKeySet::kNew) << k;
  for (const std::string& k : keys) EXPECT_EQ(set.Insert(k.c_str(), u32(k.size())), CTextKeySet::kTaken) << k;
  // A key is its length of bytes: "key 1" cut to four is "key ", a new one.
  EXPECT_EQ(set.Insert("key 1", 4), CTextKeySet::kNew);
  EXPECT_EQ(set.Insert("key ", 4), CTextKeySet::kTaken);
  set.Reset(4);
  EXPECT_EQ(set.Insert("key 1", 5), CTextKeySet::kNew);
}

TEST_F(MetricsTest, RoundingOfDurationsAndRanges) {
  EXPECT_EQ(CTarvockMetrics::RoundDuration(12345, 0), 10u);
  EXPECT_EQ(CTarvockMetrics::RoundDuration(104999, 100000), 0u);
  struct Case {
    float value;
    const char* range;
    const char* hud;
  } cases[] = {{1234.0f, "1000-1499", "1200-1299"}, {0.0f, "0-499", "0-99"},       {499.9f, "0-499", "400-499"},
               {500.0f, "500-999", "500-599"},     {-20.0f, "0-499", "0-99"},      {1e30f, "4294966500-4294966999", "4294967000-4294967099"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_STREQ(CTarvockMetrics::RangeText(c.value).c_str(), c.range);
    EXPECT_STREQ(CTarvockMetrics::HudRangeText(c.value).c_str(), c.hud);
  }
}

TEST_F(MetricsTest, CountersStartAtOneAndAreClearedBySessionStart) {
  const NS key("levels_gained");
  EXPECT_EQ(metrics->GetCounter(key), 0.0f);
  metrics->IncrementCounter(key);
  metrics->IncrementCounter(key);
  EXPECT_EQ(metrics->GetCounter(key), 2.0f);
  metrics->StartSession();
  EXPECT_EQ(metrics->GetCounter(key), 0.0f);
}

TEST_F(MetricsTest, AFirstTimeEventIsSentOncePerInstall) {
  Settings().SetInt(NS("game_run_total_time"), 1799);  // 29 minutes and a bit: 25
  metrics->SendFirstTimeEventWithParam("First thing", "first_thing_sent", "Item", "quill");
  metrics->SendFirstTimeEventWithParam("First thing", "first_thing_sent", "Item", "quill");
  ASSERT_EQ(rec.Count("First thing"), 1u);
  EXPECT_EQ(rec.events[0].params, (std::vector<std::string>{"Item", "quill", "Time in minutes", "25", "Session", "0"}));
  EXPECT_EQ(Setting("first_thing_sent"), 1);
}

TEST_F(MetricsTest, SessionsStartOnceAndTheFirstOneStampsTheFirstLaunch) {
  mApplication->SendMessage(TMsgOnAppToForeground{});
  mApplication->SendMessage(TMsgOnAppToForeground{});
  EXPECT_EQ(rec.Count("Session Started"), 1u);
  EXPECT_EQ(Setting("session_count"), 1);
  // First run: no retention event (day 1's window is [24, 48) hours).
  EXPECT_EQ(rec.Names(), (std::vector<std::string>{"Session Started", "1st session started"}));
  EXPECT_EQ(Setting("first_launch_epoch_time"), 1700000000);
  EXPECT_EQ(Setting("first_launch_universal_time"), 1700000000 / 3600);
  const TEvent& started = rec.events[0];
  EXPECT_EQ(started.Param("Cash count"), "0-499");
  EXPECT_EQ(started.Param("XP Count"), "0");
}

TEST_F(MetricsTest, RetentionIsReportedOnceInItsWindow) {
  metrics->StartSession();
  metrics->EndSession(true);
  struct Step {
    s64 hours;
    const char* expected;  // null: none
  } steps[] = {{23, nullptr}, {30, "Day 01 retention"}, {40, nullptr}, {7 * 24 + 2, "Day 07 retention"}, {90 * 24 + 23, "Day 90 retention"}, {91 * 24, nullptr}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.hours);
    rec.events.clear();
    TClock::sUnix = 1700000000 + s.hours * 3600;
    metrics->StartSession();
    metrics->EndSession(true);
    u32 retention = 0;
    for (const TEvent& e : rec.events) retention += e.name.find("retention") != std::string::npos;
    EXPECT_EQ(retention, s.expected ? 1u : 0u);
    if (s.expected) EXPECT_EQ(rec.Count(s.expected), 1u);
  }
  EXPECT_EQ(Setting("day_01_retention_event_sent"), 1);
  EXPECT_EQ(Setting("day_30_retention_event_sent"), 0);
}

TEST_F(MetricsTest, ASessionEndsOnceAndOnlyTheApplicationsEndSendsTheRecord) {
  Player(300.0f);
  metrics->StartSession();
  TClock::sMs += 12345;
  mApplication->SendMessage(TMsgOnAppFocusChanged{true});  // gained: nothing
  EXPECT_TRUE(metrics->IsSessionActive());
  mApplication->SendMessage(TMsgOnAppFocusChanged{false});
  metrics->EndSession(false);  // the application ends without coming back: nothing more
  EXPECT_EQ(rec.Count("Session Finish gameplay info"), 1u);
  EXPECT_EQ(rec.Count("Session Finish store info"), 1u);
  EXPECT_EQ(rec.Count("1st Session Finished"), 1u);
  EXPECT_EQ(rec.Count("SESSION_FINISHED"), 0u);
  EXPECT_EQ(rec.Find("Session Finish gameplay info")->Param("Session Length"), "10");

  rec.events.clear();
  metrics->StartSession();
  metrics->EndSession(false);
  ASSERT_EQ(rec.Count("SESSION_FINISHED"), 1u);
  EXPECT_EQ(rec.Count("1st Session Finished"), 0u);
  const TEvent& finished = *rec.Find("SESSION_FINISHED");
  EXPECT_TRUE(finished.record);
  EXPECT_EQ(finished.dict.at("XP"), "0");
  EXPECT_EQ(finished.dict.at("Cash"), "0");
}

TEST_F(MetricsTest, WithoutAProfileTheSessionFinishesSilently) {
  metrics->StartSession();
  metrics->EndSession(false);
  EXPECT_EQ(rec.Count("SESSION_FINISHED"), 0u);
  EXPECT_EQ(rec.Count("Session Finish gameplay info"), 0u);
  EXPECT_FALSE(metrics->IsSessionActive());
}

// Experience that fell during the session (a profile erased or switched) earned nothing; the
// difference must not wrap to about four billion.
TEST_F(MetricsTest, ExperienceLostInTheSessionReportsZeroEarned) {
  CPlayerProfile* player = Player(1000.0f);
  metrics->StartSession();
  player->AddStat(STAT_EXPERIENCE_POINTS, -400.0f, nullptr);
  metrics->EndSession(false);
  const TEvent* finished = rec.Find("SESSION_FINISHED");
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->dict.at("XP"), "0");
  EXPECT_EQ(rec.Find("Session Finish store info")->Param("Earned XP in session"), "0-499");

  rec.events.clear();
  metrics->StartSession();
  player->AddStat(STAT_EXPERIENCE_POINTS, 250.0f, nullptr);
  metrics->EndSession(false);
  EXPECT_EQ(rec.Find("SESSION_FINISHED")->dict.at("XP"), "250");
}

TEST_F(MetricsTest, PlayingDaysCountConsecutiveLoads) {
  const s64 day = 19700;
  struct Step {
    s64 day;
    s32 run;
  } steps[] = {{day, 1}, {day, 1}, {day + 1, 2}, {day + 2, 3}, {day + 1, 3}, {day + 5, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.day);
    TClock::sUnix = s.day * 86400 + 3600;
    metrics->OnDataLoaded();
    EXPECT_EQ(Setting("consecutive_playing_days"), s.run);
  }
  EXPECT_EQ(Setting("last_playing_day"), s32(day + 5));
}

TEST_F(MetricsTest, CreatedGamesAreCountedWithTheModesTried) {
  match.gameMode = GAME_MODE_MULTIPLAYER;
  match.matchMode = 1;  // free for all
  metrics->NotifyMPGameCreated();
  metrics->NotifySPGameCreated();
  match.matchMode = 0;  // team versus
  metrics->NotifyMPGameCreated();
  match.matchMode = -1;  // nobody answers: neither
  metrics->NotifyMPGameCreated();
  EXPECT_EQ(metrics->GetCounter(NS("session_games_created")), 4.0f);
  EXPECT_EQ(metrics->GetCounter(NS("session_multiplayer_games_created")), 3.0f);
  EXPECT_EQ(metrics->GetCounter(NS("session_free4all_games_created")), 1.0f);
  EXPECT_EQ(metrics->GetCounter(NS("session_teamvs_games_created")), 1.0f);
  EXPECT_EQ(Setting("games_created"), 4);
  const auto& d = *metrics->GetData();
  EXPECT_TRUE(d.mTriedSPAfterMP);
  EXPECT_TRUE(d.mTriedMPAfterSP);
  EXPECT_STREQ(d.mFirstMode.c_str(), "multiplayer");
  // The script functions reach the same operations.
  RegisterTarvockScriptFunctions(*states);
  Call("TARVOCK_NotifySPGameCreated");
  EXPECT_EQ(Setting("games_created"), 5);
  // A save file's count at its limit stays there.
  Settings().SetInt(NS("games_created"), 0x7FFFFFFF);
  metrics->NotifySPGameCreated();
  EXPECT_EQ(Setting("games_created"), 0x7FFFFFFF);
}

TEST_F(MetricsTest, TheLoadEventWithoutAProfileReportsZeros) {
  Call("TARVOCK_SendLoadEvent");
  const TEvent* load = rec.Find("om_load");
  ASSERT_NE(load, nullptr);
  EXPECT_TRUE(load->record);
  EXPECT_EQ(load->dictSize, 13u);
  EXPECT_EQ(load->dict.at("XP"), "0");
  EXPECT_EQ(load->dict.at("Cash"), "0");
  EXPECT_EQ(load->dict.at("Gold"), "0");
  EXPECT_EQ(load->dict.at("client_ip"), "0.0.0.0");
}

TEST_F(MetricsTest, ModeAndGeneralActionEvents) {
  Call("TARVOCK_SendModeEntered", {});
  Call("TARVOCK_SendGeneralAction", {{"Details", "x"}});
  EXPECT_TRUE(rec.events.empty());
  Call("TARVOCK_SendModeEntered", {{"Mode", "arena"}});
  Call("TARVOCK_SendGeneralAction", {{"Action", "buy"}, {"Details", "ink"}, {"Amount", "7"}});
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[0].name, "MODE_ENTERED");
  EXPECT_EQ(rec.events[0].dict.at("Mode"), "arena");
  EXPECT_EQ(rec.events[0].dict.at("Submode"), "");
  EXPECT_EQ(rec.events[1].name, "GENERAL_ACTION");
  EXPECT_EQ(rec.events[1].dict.at("Amount"), "7");
}

TEST_F(MetricsTest, TheBuyLocationFollowsTheGameMode) {
  match.gameMode = GAME_MODE_SINGLEPLAYER;
  match.matchMode = 1;
  Call("TARVOCK_SetCurrentBuyLocation", {{"location", "lobby"}});
  EXPECT_STREQ(metrics->GetBuyLocation().c_str(), "lobby");
  Call("TARVOCK_SetCurrentBuyLocation", {{"location", "results"}, {"game_mode", "MULTIPLAYER"}});
  EXPECT_STREQ(metrics->GetBuyLocation().c_str(), "lobby");
  Call("TARVOCK_SetCurrentBuyLocation", {{"location", "results"}, {"game_mode", "SINGLEPLAYER"}});
  EXPECT_STREQ(metrics->GetBuyLocation().c_str(), "results");
  Call("TARVOCK_SetCurrentBuyLocation", {{"game_mode", "SINGLEPLAYER"}});
  EXPECT_STREQ(metrics->GetBuyLocation().c_str(), "results");
}

TEST_F(MetricsTest, SquadTrackingReportsTheInvitationsOnce) {
  // Finished without a start and without invitations: nothing.
  Call("TARVOCK_MetricsAction", {{"action", "multiplayer_finish_squad"}, {"choice", "continue"}});
  EXPECT_TRUE(rec.events.empty());
  Call("TARVOCK_MetricsAction", {{"action", "multiplayer_start_squad"}});
  auto& d = *metrics->GetData();
  EXPECT_TRUE(d.mSquadTracking);
  const char* users[] = {"Ann", "bob", "Ann"};
  for (const char* user : users) {
    d.mInvitations.push_back({qot::HashStringCS(user), u32(TClock::sMs)});
    TClock::sMs += 4000;
  }
  Call("TARVOCK_MetricsAction", {{"action", "multiplayer_finish_squad"}, {"choice", "leave"}});
  const TEvent* finished = rec.Find("Invitations finished");
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->Param("First invited time"), "12");
  EXPECT_EQ(finished->Param("Last invited time"), "4");
  EXPECT_EQ(finished->Param("Unique invitations sent"), "2");
  EXPECT_EQ(finished->Param("Final squad size"), "0");
  EXPECT_FALSE(d.mSquadTracking);
  Call("TARVOCK_MetricsAction", {{"action", "multiplayer_joined_party_success"}});
  EXPECT_EQ(rec.events.back().Param("Result"), "ok");
}

TEST_F(MetricsTest, TheSaveHookAccountsRunningTimeAndWritesNothing) {
  gui::IGameDataProvider* provider = metrics->GetData();
  EXPECT_STREQ(provider->GetName().c_str(), "MetricsDataProvider");
  EXPECT_TRUE(provider->IsPersistent());
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  provider->Save(root);
  EXPECT_EQ(Setting("game_run_total_time"), 0);
  TClock::sUnix += 60;
  provider->Save(root);
  EXPECT_EQ(Setting("game_run_total_time"), 60);
  TClock::sUnix -= 500;  // the clock went back: nothing
  provider->Save(root);
  EXPECT_EQ(Setting("game_run_total_time"), 60);
  EXPECT_EQ(root.GetSize(), 0u);
  EXPECT_TRUE(provider->Load(resLock()));
}

TEST_F(MetricsTest, StatesAreTrackedAndShutdownLeavesNothingRegistered) {
  Enter(NS("Title"));
  Enter(NS("MainMenu_Home"));
  EXPECT_STREQ(metrics->GetCurrentState().c_str(), "MainMenu_Home");
  EXPECT_STREQ(metrics->GetPreviousState().c_str(), "Title");
  metrics->Shutdown();
  metrics->Shutdown();
  EXPECT_FALSE(metrics->IsInitialised());
  EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_SendLoadEvent"), CPropTable()), 0);
  mApplication->SendMessage(TMsgOnAppToForeground{});
  Enter(NS("Title"));
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(MetricsTest, ACollectorOutlivingItsChannelSendsToNobody) {
  // The application's channel goes first (a test's, or an application ended without the
  // collector's shutdown): the collector must not reach into it.
  mApplication.reset();
  metrics->StartSession();
  metrics->NotifyMPGameCreated();
  Call("TARVOCK_SendLoadEvent");
  metrics->EndSession(false);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(Setting("session_count"), 1);
}

TEST_F(MetricsTest, TheTraceListsAreReadLeniently) {
  datatest::TextRes doc(
      "{ .trace_states [ Title 5 \"MainMenu_Home\" { } ] .trace_gui_widgets [ { .state Title .button Play } "
      "{ .state Title } 7 { .state 3 .button x } ] }");
  ASSERT_TRUE(doc.ok);
  CTarvockMetrics::TTraceConfig config;
  CTarvockMetrics::ReadTraceConfig(doc.root(), config);
  ASSERT_EQ(config.mStates.size(), 2u);
  EXPECT_STREQ(config.mStates[1].c_str(), "MainMenu_Home");
  ASSERT_EQ(config.mButtons.size(), 1u);
  CTarvockMetrics::ReadTraceConfig(resLock(), config);
  EXPECT_TRUE(config.mStates.empty());
}

// ---- usage sharing ----

class UsageSharingTest : public MetricsTest {
 protected:
  void SetUp() override {
    MetricsTest::SetUp();
    settings = cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), nullptr, NS("GlobalSettings"), false);
    app->AddService(settings);
  }
  void TearDown() override {
    app->RemoveService(settings);
    cfg::DestroyObject(0, settings);
    MetricsTest::TearDown();
  }
  CSettings* settings = nullptr;
};

TEST_F(UsageSharingTest, EachEnableAndEachChangeIsAnnouncedOnce) {
  CUsageSharingModule module;  // a fresh install: sharing on
  EXPECT_EQ(settings->GetFloat(NS("usage_sharing")), 1.0f);
  module.Init();
  module.Update(33);
  module.Update(33);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"SHARING_ENABLED"}));
  struct Step {
    float value;
    const char* raised;
  } steps[] = {{0.0f, "SHARING_DISABLED"}, {1.0f, "SHARING_ENABLED"}, {0.5f, nullptr}, {1.0f, "SHARING_ENABLED"}, {1.0f, nullptr}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.value);
    Raised().clear();
    settings->SetFloat(NS("usage_sharing"), s.value);
    module.Update(33);
    EXPECT_EQ(Raised().size(), s.raised ? 1u : 0u);
    if (s.raised) EXPECT_EQ(Raised()[0], s.raised);
  }
  // A second enable announces the choice again.
  Raised().clear();
  module.Init();
  module.Update(33);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"SHARING_ENABLED"}));
  // A player's choice is kept by a new module.
  settings->SetFloat(NS("usage_sharing"), 0.0f);
  CUsageSharingModule again;
  EXPECT_EQ(settings->GetFloat(NS("usage_sharing")), 0.0f);
}

TEST_F(UsageSharingTest, WithoutTheGameStatesNothingIsRaisedOrRemembered) {
  CUsageSharingModule module;
  module.Init();
  app->RemoveService(states);
  module.Update(33);
  EXPECT_EQ(module.GetLastValue(), -1.0f);
  app->AddService(states);
  module.Update(33);
  EXPECT_EQ(module.GetLastValue(), 1.0f);
}

// ---- the rate-this-app pop-up (the profiles module's script functions, on the collector's count of
// created games) ----

class RateThisAppTest : public UsageSharingTest {
 protected:
  void SetUp() override {
    UsageSharingTest::SetUp();
    RegisterTarvockScriptFunctions(*states);
    mParams = std::make_unique<datatest::TextRes>(
        "{ .unlock_price_mods { } .stats { .rateThisApp_minMatches [ 5 ] .rateThisApp_minGameSessions [ 3 ]"
        "  .rateThisApp_minLevel [ 4 ] .rateThisApp_reminderMatches [ 10 ] } }");
    CGameParams::Get()->CreateData();
    ASSERT_TRUE(CGameParams::Get()->Load(mParams->root()));
  }
  // The action the check queued, once the states' clock has run.
  std::string Check() {
    Raised().clear();
    Call("TARVOCK_CheckRateThisAppPopup", {{"show", "RATE_SHOW"}, {"override", "RATE_NOT_NOW"}});
    states->OnClockTick(CGameStates::kClockPeriod);
    return Raised().size() == 1 ? Raised()[0] : "<" + std::to_string(Raised().size()) + " actions>";
  }
  std::unique_ptr<datatest::TextRes> mParams;
};

TEST_F(RateThisAppTest, ThePopUpIsDueOnlyAfterEnoughGamesLaunchesAndLevelsAndNeverOnceAnswered) {
  CPlayerProfile* player = Player(0);
  CUserProfile* user = mProfiles->GetUserProfile();
  struct TCase {
    float rated, dontShow, reminded;
    s32 games, launches;
    float level;
    const char* expected;
  };
  const TCase cases[] = {
      {0, 0, 0, 5, 3, 4, "RATE_SHOW"},     {0, 0, 0, 5, 3, 3.9f, "RATE_NOT_NOW"},
      {0, 0, 0, 4, 3, 4, "RATE_NOT_NOW"},  {0, 0, 0, 5, 2, 4, "RATE_NOT_NOW"},
      {1, 0, 0, 50, 9, 9, "RATE_NOT_NOW"}, {0, 1, 0, 50, 9, 9, "RATE_NOT_NOW"},
      {0, 0.5f, 0, 5, 3, 4, "RATE_SHOW"},  // stats count as whole numbers
      {0, 0, 6, 15, 3, 4, "RATE_NOT_NOW"}, {0, 0, 6, 16, 3, 4, "RATE_SHOW"},
      {0, 0, 1, 5, 3, 4, "RATE_NOT_NOW"},  // reminded after the first game: ten more first
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rated " << c.rated << " dontShow " << c.dontShow << " reminded " << c.reminded
                                    << " games " << c.games << " launches " << c.launches << " level " << c.level);
    user->SetUserStat(STAT_RATETHISAPP_ISRATED, c.rated);
    user->SetUserStat(STAT_RATETHISAPP_DONTSHOW, c.dontShow);
    user->SetUserStat(STAT_RATETHISAPP_LASTREMINDER, c.reminded);
    Settings().SetInt(NS("games_created"), c.games);
    settings->SetInt(NS("launch_count"), c.launches);
    player->SetStat(STAT_LEVEL, c.level);
    EXPECT_EQ(Check(), c.expected);
  }
  // Without an active player nothing is due.
  mProfiles->SetActivePlayerProfile(-1);
  EXPECT_EQ(Check(), "RATE_NOT_NOW");
}

TEST_F(RateThisAppTest, TheAnswerIsKeptInTheUserStats) {
  Player(0);
  CUserProfile* user = mProfiles->GetUserProfile();
  Settings().SetInt(NS("games_created"), 16);
  struct TCase {
    std::initializer_list<std::pair<const char*, const char*>> args;
    float rated, dontShow, reminded;
  };
  const TCase cases[] = {
      {{{"isRated", "true"}}, 1, 1, 0},
      {{{"remindLater", "true"}}, 0, 0, 16},
      {{}, 0, 1, 16},  // the reminder stays as it was
      {{{"isRated", "false"}, {"remindLater", "false"}}, 0, 1, 16},
  };
  for (const TCase& c : cases) {
    Call("TARVOCK_RateThisApp", c.args);
    EXPECT_EQ(user->GetUserStat(STAT_RATETHISAPP_ISRATED), c.rated);
    EXPECT_EQ(user->GetUserStat(STAT_RATETHISAPP_DONTSHOW), c.dontShow);
    EXPECT_EQ(user->GetUserStat(STAT_RATETHISAPP_LASTREMINDER), c.reminded);
  }
  // Asked to remind later, the pop-up waits ten more games.
  Call("TARVOCK_RateThisApp", {{"remindLater", "true"}});
  settings->SetInt(NS("launch_count"), 9);
  Settings().SetInt(NS("games_created"), 25);
  EXPECT_EQ(Check(), "RATE_NOT_NOW");
  Settings().SetInt(NS("games_created"), 26);
  mProfiles->GetActivePlayerProfile()->SetStat(STAT_LEVEL, 9);
  EXPECT_EQ(Check(), "RATE_SHOW");
}

}  // namespace
}  // namespace qoz::test
