// The metrics collector's report of a live event's tier: "TOURNAMENT_TIER_ACHIEVED" with the event's
// name, the tier and its match counters, for completed tiers only.
#include <gtest/gtest.h>

#include "App/AppMessages.h"
#include "Data/MatchNames.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "Game/OnlineMessages.h"
#include "MetricsFixture.h"

namespace qoz::test {
namespace {

struct TServerTime : CWeakRefTarget {
  void On(const TMsgQueryRefTime* msg) {
    auto* query = const_cast<TMsgQueryRefTime*>(msg);
    query->mAnswered = query->mFromServer = true;
    query->mTime = 1000;
  }
};

TEST_F(MetricsTest, ACompletedTierIsReportedWithTheEventsMatchCounters) {
  TServerTime time;
  mApplication->RegisterCallback<TMsgQueryRefTime>(&time, &TServerTime::On);
  datatest::TextRes text("{ .game_mode all .match_mode all .tier_progress_stat p .tier_max_progress_stat m "
                         ".tiers { .first { .type event .conditions { .c { .type run .count 9 } } } } }");
  ASSERT_TRUE(text.ok);
  CEventInfo info;
  ASSERT_EQ(info.Load("spring_cup", text.root()), 1);
  CChannel results("EventsGameModule");
  CEvent event;
  ASSERT_EQ(event.Init(&info, 500, 5000, &results, resLock()), 1);
  struct TMatchPlayed {
    s32 gameMode, matchMode, ms;
  };
  for (const TMatchPlayed& m : {TMatchPlayed{0, 1, 60000}, TMatchPlayed{0, 1, 1000}, TMatchPlayed{1, 0, 30000},
                                TMatchPlayed{1, 1, 15000}}) {
    match.gameMode = m.gameMode;
    match.matchMode = m.matchMode;
    mApplication->SendMessage(TMsgEndMatch{kEndMatchEnded, m.ms});
  }
  rec.events.clear();
  // The events game module passes the event's results on to "Application"; only a completed tier
  // is reported.
  mApplication->SendMessage(TMsgEventResult{&event, TierStarted, 1, 1000});
  EXPECT_EQ(rec.Count("TOURNAMENT_TIER_ACHIEVED"), 0u);
  mApplication->SendMessage(TMsgEventResult{&event, TierCompleted, 1, 1000});
  ASSERT_EQ(rec.Count("TOURNAMENT_TIER_ACHIEVED"), 1u);
  const std::pair<const char*, const char*> expected[] = {
      {"Tournament", "spring_cup"},          {"TTATier", "1"},
      {"TierMatchesPlayedSP", "2"},          {"TierMatchesPlayedFFA", "1"},
      {"TierMatchesPlayedTV", "1"},          {"TierMatchesSecondsSP", "61"},
      {"TierMatchesSecondsFFA", "15"},       {"TierMatchesSecondsTV", "30"},
      {"TournamentTotalMatchesPlayedSP", "2"}, {"TournamentTotalSecondsPlayedTV", "30"},
  };
  const TEvent* e = rec.Find("TOURNAMENT_TIER_ACHIEVED");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->record);
  for (const auto& [key, value] : expected) {
    const auto it = e->dict.find(key);
    ASSERT_NE(it, e->dict.end()) << key;
    EXPECT_EQ(it->second, value) << key;
  }
}

}  // namespace
}  // namespace qoz::test
