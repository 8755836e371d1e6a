// The running live event: its start, its tiers on the reference clock, saved and restored progress,
// its results, the matches it counts, what it pushes into the matches it follows, its end and its
// completion.
#include <gtest/gtest.h>

#include "App/AppMessages.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "EventsFixture.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "Level/PickUpMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CObjective.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

// Answers the match configuration as the match configuration module does.
struct TConfigAnswer : CWeakRefTarget {
  TMatchConfig config;
  void On(const TMsgQueryMatchConfig* msg) { *msg->mConfig = config; }
};

std::vector<u32> TierNumbers(const CEvent& event) {
  std::vector<u32> out;
  for (const CObjective* objective : event.GetData()->mObjectives)
    out.push_back(event.mDescription->GetTierNumber(objective->GetDescription()));
  return out;
}

TEST_F(EventsTest, AStartNeedsSaneTimesASynchronisedClockAndAResultChannel) {
  auto info = ThreeTiers();
  ASSERT_TRUE(info);
  clock.mTime = 1000;
  struct TCase {
    const char* what;
    u32 start, end;
    bool fromServer;
    bool answered;
    bool withChannel;
  };
  const TCase refused[] = {
      {"start 0", 0, 5000, true, true, true},       {"end 0", 500, 0, true, true, true},
      {"start equals end", 2000, 2000, true, true, true}, {"start after end", 3000, 2000, true, true, true},
      {"the end has passed", 500, 1000, true, true, true}, {"a clock not from the server", 500, 5000, false, true, true},
      {"no clock", 500, 5000, true, false, true},    {"no result channel", 500, 5000, true, true, false},
  };
  for (const TCase& c : refused) {
    clock.mFromServer = c.fromServer;
    clock.mAnswer = c.answered;
    CEvent event;
    EXPECT_EQ(event.Init(info.get(), c.start, c.end, c.withChannel ? results.get() : nullptr, resLock()), 0) << c.what;
  }
  clock.mFromServer = clock.mAnswer = true;
  CEvent none;
  EXPECT_EQ(none.Init(nullptr, 500, 5000, results.get(), resLock()), 0);
  // One second left is enough.
  auto event = Start(info.get(), resLock(), 500, 1001);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->mRemaining, 1);
}

TEST_F(EventsTest, AFirstRunPlaysTheLowestTier) {
  auto info = ThreeTiers();
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  EXPECT_EQ(TierNumbers(*event), (std::vector<u32>{3, 2, 1}));
  EXPECT_EQ(ResultTrace(), (std::vector<std::string>{"0:1"}));
  EXPECT_EQ(Results()[0].mTime, 1000u);
  EXPECT_EQ(Results()[0].mEvent, event.get());
  EXPECT_EQ(event->mState, CEvent::Active);
  EXPECT_TRUE(event->mIsNew);
  EXPECT_EQ(event->GetCurrentTierNumber(), 1u);
  EXPECT_EQ(event->GetCurrentTierInfo(), info->GetTier(1));
  EXPECT_STREQ(CEvent::GetStateName(event->mState), "Active");
  EXPECT_STREQ(CEvent::GetStateName(5), "UNKNOWN");
  EXPECT_STREQ(CEvent::GetStateName(-1), "UNKNOWN");
}

TEST_F(EventsTest, TiersCompleteInOrderAndTheLastCompletesTheEvent) {
  auto info = ThreeTiers();
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  rec.Clear();
  // A step of a later tier's key does nothing while tier 1 plays.
  Step('b');
  EXPECT_TRUE(ResultTrace().empty());
  clock.mTime = 1100;
  Step('a');
  EXPECT_EQ(ResultTrace(), (std::vector<std::string>{"4:0", "1:1", "0:2"}));
  EXPECT_EQ(event->GetCurrentTierNumber(), 2u);
  EXPECT_EQ(TierNumbers(*event), (std::vector<u32>{3, 2}));
  rec.Clear();
  Step('b', 2);
  clock.mTime = 1200;
  Step('c', 3);
  EXPECT_EQ(ResultTrace(), (std::vector<std::string>{"4:0", "1:2", "0:3", "4:0", "1:3", "3:0"}));
  EXPECT_EQ(Results()[4].mTime, 1200u);
  EXPECT_EQ(Results()[5].mTime, 1200u);
  EXPECT_EQ(event->mState, CEvent::Complete);
  EXPECT_EQ(event->GetCurrentTierNumber(), 3u);
  float completion = 0.0f;
  EXPECT_EQ(event->GetCompletion(&completion), 1);
  EXPECT_EQ(completion, 1.0f);
  EXPECT_EQ(event->GetCompletion(nullptr), 0);
}

TEST_F(EventsTest, SavedPropertiesRestoreTheTiers) {
  auto info = ThreeTiers();
  struct TCase {
    const char* what;
    std::string saved;
    std::vector<u32> objectives;
    u32 current;
    std::vector<std::string> results;
    CEvent::EState state;
  };
  const TCase cases[] = {
      {"two tiers done", "{ .completed_tiers { .T1 700 .t2 800 } }", {3}, 3, {"0:3"}, CEvent::Active},
      {"names the event lacks are skipped", "{ .completed_tiers { .t1 700 .nosuch 1 } }", {3, 2}, 2, {"0:2"}, CEvent::Active},
      {"the current tier restored", "{ .completed_tiers { .t1 700 } .pending_tiers { .t2 { } } }", {3, 2}, 2, {}, CEvent::Active},
      {"a pending tier that is not current", "{ .pending_tiers { .t3 { } } }", {3, 2, 1}, 1, {"0:1"}, CEvent::Active},
      {"every tier done", "{ .completed_tiers { .t1 1 .t2 2 .t3 3 } .is_new 0 }", {}, 3, {}, CEvent::Complete},
      {"keys of the wrong kind", "{ .completed_tiers [ 1 2 ] .pending_tiers 5 .stats [ ] .stats_table 3 }", {3, 2, 1}, 1, {"0:1"}, CEvent::Active},
  };
  for (const TCase& c : cases) {
    rec.Clear();
    auto event = Start(info.get(), Doc(c.saved));
    ASSERT_TRUE(event) << c.what;
    EXPECT_EQ(TierNumbers(*event), c.objectives) << c.what;
    EXPECT_EQ(event->GetCurrentTierNumber(), c.current) << c.what;
    EXPECT_EQ(ResultTrace(), c.results) << c.what;
    EXPECT_EQ(event->mState, c.state) << c.what;
    EXPECT_LE(event->GetData()->mCompletedTiers.size(), 3u) << c.what;
  }
  EXPECT_FALSE(Start(info.get(), Doc("{ .completed_tiers { .t1 1 .t2 2 .t3 3 } .is_new 0 }"))->mIsNew);

  // A tier saved twice (text keys differing in case: another writer's data) counts once, so the
  // completed list never outgrows the tiers.
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.SetType(res::TYPE_DICT);
  res::CEditResRef done = tree.NewCell(res::TYPE_DICT);
  for (const char* name : {"t1", "T1", "t1 "}) done.AddPairCellStr(res::StrData(name), tree.NewCell(res::TYPE_DICT));
  root.AddPairCell(TName("completed_tiers"), done);
  rec.Clear();
  auto twice = Start(info.get(), Flatten(tree));
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->GetData()->mCompletedTiers.size(), 1u);
  EXPECT_EQ(ResultTrace(), (std::vector<std::string>{"0:2"}));
}

TEST_F(EventsTest, ProgressCountersAndStatsSurviveASave) {
  auto info = Event(EventText(".t1 " + Tier(1, "a1") + " .t2 { .type event .tier 2 .conditions { .b4 { .type run .count 4 .save_progress true } } }"));
  ASSERT_TRUE(info);
  TConfigAnswer answer;
  answer.config.mGameMode = GAME_MODE_MULTIPLAYER;
  answer.config.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  mApplication->RegisterCallback<TMsgQueryMatchConfig>(&answer, &TConfigAnswer::On);
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  Step('a');
  Step('b', 3);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 90499});
  event->mIsNew = false;
  event->GetStatsTable()->SetStat(GetStatId("ev_kills"), 6.0f);
  int saved = 0;
  const resLock tree = Saved(*event, &saved);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(Keys(tree), (std::vector<std::string>{"completed_tiers", "pending_tiers", "is_new", "stats", "stats_table"}));
  EXPECT_EQ(tree.DictFind("completed_tiers").DictFind("t1").AsUInt(0), 1000u);

  rec.Clear();
  auto again = Start(info.get(), tree);
  ASSERT_TRUE(again);
  EXPECT_TRUE(ResultTrace().empty());
  EXPECT_FALSE(again->mIsNew);
  s32 current = 0, target = 0;
  ASSERT_EQ(again->GetCurrentProgress(&current, &target), 1);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(target, 4);
  EXPECT_EQ(again->GetTierMatches(GAME_MODE_MULTIPLAYER, MATCH_MODE_TEAM_DEATHMATCH), 1u);
  EXPECT_EQ(again->GetTotalElapsedSeconds(GAME_MODE_MULTIPLAYER, MATCH_MODE_TEAM_DEATHMATCH), 90u);
  EXPECT_EQ(again->GetStatsTable()->GetStat(GetStatId("ev_kills"), 0.0f), 6.0f);
  float completion = 0.0f;
  again->GetCompletion(&completion);
  EXPECT_FLOAT_EQ(completion, 0.5f + 0.75f / 2.0f);
}

TEST_F(EventsTest, AFreshEventSavesItsIsNewFlagOnly) {
  auto info = ThreeTiers();
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  // Tier 1 is active but has nothing saved of its own: its entry still holds the objective's layout.
  event->Finish(CEvent::OutOfSynch, 1000);
  int saved = 0;
  const resLock tree = Saved(*event, &saved);
  EXPECT_EQ(Keys(tree), (std::vector<std::string>{"is_new"}));
  EXPECT_EQ(saved, 1);
  res::CEditResRef empty;
  EXPECT_EQ(event->Save(empty), 0);
}

TEST_F(EventsTest, MatchesAreCountedPerGameAndMatchMode) {
  auto info = ThreeTiers();
  TConfigAnswer answer;
  mApplication->RegisterCallback<TMsgQueryMatchConfig>(&answer, &TConfigAnswer::On);
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  rec.Clear();
  struct TCase {
    s32 reason, ms, gameMode, matchMode;
    u32 seconds;
    bool counted;
  };
  const TCase cases[] = {
      {kEndMatchEnded, 90499, 1, 0, 90, true},   {kEndMatchLeaveGame, 90500, 1, 0, 91, true},
      {kEndMatchHostMigration, 5000, 1, 0, 0, false}, {kEndMatchEnded, 5000, -1, 0, 0, false},
      {kEndMatchEnded, 5000, 1, 2, 0, false},   {kEndMatchEnded, -7, 0, 1, 0, true},
  };
  u32 played = 0;
  for (const TCase& c : cases) {
    answer.config.mGameMode = c.gameMode;
    answer.config.mMatchMode = c.matchMode;
    const u32 g = c.gameMode < 0 ? 0 : u32(c.gameMode) % 2, m = u32(c.matchMode) % 2;
    const u32 before = event->GetTotalElapsedSeconds(g, m), matches = event->GetTotalMatches(g, m);
    mApplication->SendMessage(TMsgEndMatch{c.reason, c.ms});
    EXPECT_EQ(event->GetTotalElapsedSeconds(g, m) - before, c.seconds) << c.ms;
    EXPECT_EQ(event->GetTotalMatches(g, m) - matches, c.counted ? 1u : 0u) << c.ms;
    played += c.counted;
    EXPECT_EQ(Results().size(), played);
  }
  EXPECT_EQ(event->GetTierElapsedSeconds(1, 0), 181u);
  EXPECT_EQ(Results().back().mResult, u32(MatchPlayed));
  EXPECT_EQ(Results().back().mTier, 1u);
  // A new tier starts its own counts; the totals stay.
  answer.config.mGameMode = 1;
  answer.config.mMatchMode = 0;
  Step('a');
  EXPECT_EQ(event->GetTierMatches(1, 0), 0u);
  EXPECT_EQ(event->GetTotalMatches(1, 0), 2u);
}

// What the event pushes into a match it follows: pick-ups, level stats and the tier's progress, the
// HUD's element configurations and the local player's awards; nothing for a match it does not follow.
TEST_F(EventsTest, TheMatchesItFollowsGetItsConfigurations) {
  auto info = Event(EventText(".t1 " + Tier(1, "a3", ".game_mode SINGLEPLAYER .match_mode DEATHMATCH") + " .t2 " + Tier(2, "b1"),
                              ".pickups_config { .max_pickups_by_tag { .ammo 9 } } .hud { .Awards { .type AwardMessageArea } } "
                              ".awards { .player [ { .type kill } ] } .level_stats { .ev_match [ 1 ] }"));
  ASSERT_TRUE(info);
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  CChannel level("Level");
  Recorder match;
  match.Listen<TMsgSetPickupsConfig>(&level, "pickups");
  match.Listen<TMsgAddStats>(&level, "add stats");
  match.Listen<TMsgSetStats>(&level, "set stats");
  match.Listen<TMsgRemoveStats>(&level, "remove stats");
  TMsgQueryHUDElementConfig query;
  query.mName = TName("awards");

  // A multiplayer match is not one tier 1 accepts.
  TMatchConfig setup;
  setup.mGameMode = GAME_MODE_MULTIPLAYER;
  setup.mMatchMode = MATCH_MODE_DEATHMATCH;
  mApplication->SendMessage(TMsgStartMatch{setup, &level});
  EXPECT_FALSE(event->IsInMatch());
  mApplication->SendMessage(query);
  EXPECT_TRUE(query.mConfig.IsEmpty());
  EXPECT_TRUE(match.trace.empty());

  setup.mGameMode = GAME_MODE_SINGLEPLAYER;
  mApplication->SendMessage(TMsgStartMatch{setup, &level});
  EXPECT_TRUE(event->IsInMatch());
  EXPECT_EQ(match.trace, (std::vector<std::string>{"pickups", "add stats", "set stats"}));
  EXPECT_EQ(match.Got<TMsgSetPickupsConfig>()[0].mConfig.DictFind("max_pickups_by_tag").DictFind("ammo").AsUInt(0), 9u);
  const TMsgSetStats& stats = match.Got<TMsgSetStats>()[0];
  EXPECT_EQ(stats.mCount, 2u);
  EXPECT_EQ(stats.mStatIds[0], GetStatId("ev_progress"));
  EXPECT_EQ(stats.mValues[0], 0.0f);
  EXPECT_EQ(stats.mStatIds[1], GetStatId("ev_max"));
  EXPECT_EQ(stats.mValues[1], 3.0f);
  mApplication->SendMessage(query);
  EXPECT_EQ(query.mConfig.DictFind("type").AsId(TName()), TName("AwardMessageArea"));
  TMsgQueryHUDElementConfig other;
  other.mName = TName("Clock");
  mApplication->SendMessage(other);
  EXPECT_TRUE(other.mConfig.IsEmpty());

  // The local player (and only it) gets the awards.
  CEntity player, bot;
  Recorder awards, botAwards;
  awards.Listen<TMsgAddAwardsConfig>(&player.mChannel, "player");
  botAwards.Listen<TMsgAddAwardsConfig>(&bot.mChannel, "bot");
  level.SendMessage(TMsgPlayerCreated{qotNetInt64(2LL), &bot, 0});
  level.SendMessage(TMsgPlayerCreated{qotNetInt64(1LL), &player, 1});
  EXPECT_EQ(awards.trace, (std::vector<std::string>{"player"}));
  EXPECT_TRUE(botAwards.trace.empty());
  EXPECT_EQ(awards.Got<TMsgAddAwardsConfig>()[0].mAwards.GetSize(), 1u);

  // Progress reaches the match; the end of the match clears the in-match flag, also when nobody
  // answers the match configuration (the match is not counted then).
  Step('a');
  EXPECT_EQ(match.Got<TMsgSetStats>().back().mValues[0], 1.0f);
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 1000});
  EXPECT_FALSE(event->IsInMatch());
  // The level stats leave a match the event stops following as it expires.
  mApplication->SendMessage(TMsgStartMatch{setup, &level});
  match.Clear();
  mApplication->SendMessage(TMsgRefTimeUpdated{true, 5000});
  EXPECT_EQ(match.trace, (std::vector<std::string>{"remove stats"}));
  // The event gone, the match's handlers do nothing.
  event.reset();
  level.SendMessage(TMsgPlayerCreated{qotNetInt64(1LL), &player, 1});
  EXPECT_EQ(awards.trace.size(), 1u);
}

// A tier's "event_stat" condition follows the running event's own stats table once the event's
// results reach "Application" (where the events game module passes them on).
TEST_F(EventsTest, ATiersEventStatConditionCountsTheEventsStats) {
  struct TPassOn : CWeakRefTarget {
    CChannel* to = nullptr;
    void On(const TMsgEventResult* msg) { to->SendMessage(*msg); }
  } passOn;
  passOn.to = mApplication.get();
  results->RegisterCallback<TMsgEventResult>(&passOn, &TPassOn::On);
  auto info = Event(EventText(".t1 { .type event .tier 1 .conditions { .inks { .type stat .event_stat "
                              "matchmaking_num_matches .mode increment .value 3 } } }"));
  ASSERT_TRUE(info);
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  CStatsTable* stats = event->GetStatsTable();
  stats->SetStat(STAT_MATCHMAKING_NUM_MATCHES, 2.0f);
  Flush();
  s32 current = 0, target = 0;
  ASSERT_EQ(event->GetCurrentProgress(&current, &target), 1);
  EXPECT_EQ(std::make_pair(current, target), std::make_pair(2, 3));
  stats->SetStat(STAT_MATCHMAKING_NUM_MATCHES, 5.0f);
  Flush();
  EXPECT_EQ(event->mState, CEvent::Complete);
  // The event gone, its table goes with it: the condition of another event's tier is left alone.
  event.reset();
  auto next = Start(info.get());
  ASSERT_TRUE(next);
  ASSERT_EQ(next->GetCurrentProgress(&current, &target), 1);
  EXPECT_EQ(current, 0);
}

TEST_F(EventsTest, TheEndOfTheEventIsToldAtTheNextFlush) {
  auto info = ThreeTiers();
  auto event = Start(info.get(), resLock(), 500, 2000);
  ASSERT_TRUE(event);
  rec.Clear();
  // Tier 1 completes, but its report waits in the delayed queue while the event ends: it must not
  // complete an expired event.
  mApplication->SendMessage(TMsgStep{'a', 1});
  mApplication->SendMessage(TMsgRefTimeUpdated{true, 1500});
  EXPECT_EQ(event->mRemaining, 500);
  mApplication->SendMessage(TMsgRefTimeUpdated{true, 2000});
  EXPECT_EQ(event->mState, CEvent::Expired);
  EXPECT_EQ(event->mRemaining, 0);
  EXPECT_TRUE(event->GetData()->mObjectives.empty());
  EXPECT_TRUE(Results().empty());
  Flush();
  EXPECT_EQ(ResultTrace(), (std::vector<std::string>{"5:0"}));
  EXPECT_EQ(Results()[0].mTime, 2000u);
  // Nothing listens any more.
  mApplication->SendMessage(TMsgRefTimeUpdated{true, 2500});
  mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, 1000});
  Flush();
  EXPECT_EQ(Results().size(), 1u);
  EXPECT_EQ(event->mState, CEvent::Expired);
}

TEST_F(EventsTest, CompletionCountsDoneTiersAndTheCurrentOnesProgress) {
  // Four tiers, one done and the second half done: 1/4 + (1/2)/4.
  auto info = Event(EventText(".t1 " + Tier(1, "a1") + " .t2 { .type event .tier 2 .conditions { .b2 { .type run .count 2 } } } .t3 " +
                              Tier(3, "c1") + " .t4 " + Tier(4, "d1")));
  ASSERT_TRUE(info);
  auto event = Start(info.get());
  ASSERT_TRUE(event);
  Step('a');
  Step('b');
  float completion = -1.0f;
  ASSERT_EQ(event->GetCompletion(&completion), 1);
  EXPECT_FLOAT_EQ(completion, 0.375f);

  // An event without tiers is complete from the start; finished, it has nothing done to divide.
  auto tierless = Event(EventText(""));
  auto empty = Start(tierless.get());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->mState, CEvent::Complete);
  empty->GetCompletion(&completion);
  EXPECT_EQ(completion, 1.0f);
  empty->Finish(CEvent::Expired, 1000);
  completion = -1.0f;
  ASSERT_EQ(empty->GetCompletion(&completion), 1);
  EXPECT_EQ(completion, 0.0f);
}

}  // namespace
}  // namespace qoz::test
