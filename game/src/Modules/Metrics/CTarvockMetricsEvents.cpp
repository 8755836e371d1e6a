// The live events' reports: a tier reached, with the event's match counters.
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Data/MatchNames.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"

namespace qoz::game {

void CTarvockMetrics::OnEventResult(const TMsgEventResult* msg) {
  const CEvent* event = msg->mEvent;
  if (!mData || msg->mResult != TierCompleted || !event) return;
  const char* name = event->mDescription && event->mDescription->mName ? event->mDescription->mName : "";
  constexpr u32 kSP = GAME_MODE_SINGLEPLAYER, kMP = GAME_MODE_MULTIPLAYER;
  constexpr u32 kFFA = MATCH_MODE_DEATHMATCH, kTV = MATCH_MODE_TEAM_DEATHMATCH;
  // A single-player match counts whatever its match mode.
  auto sp = [event](u32 (CEvent::*counter)(u32, u32) const) {
    return (event->*counter)(kSP, kFFA) + (event->*counter)(kSP, kTV);
  };
  BeginEvent();
  AddParam("Tournament", name);
  AddIntParam("TTATier", msg->mTier);
  AddIntParam("TierMatchesPlayedSP", sp(&CEvent::GetTierMatches));
  AddIntParam("TierMatchesPlayedFFA", event->GetTierMatches(kMP, kFFA));
  AddIntParam("TierMatchesPlayedTV", event->GetTierMatches(kMP, kTV));
  AddIntParam("TierMatchesSecondsSP", sp(&CEvent::GetTierElapsedSeconds));
  AddIntParam("TierMatchesSecondsFFA", event->GetTierElapsedSeconds(kMP, kFFA));
  AddIntParam("TierMatchesSecondsTV", event->GetTierElapsedSeconds(kMP, kTV));
  AddIntParam("TournamentTotalMatchesPlayedSP", sp(&CEvent::GetTotalMatches));
  AddIntParam("TournamentTotalMatchesPlayedFFA", event->GetTotalMatches(kMP, kFFA));
  AddIntParam("TournamentTotalMatchesPlayedTV", event->GetTotalMatches(kMP, kTV));
  AddIntParam("TournamentTotalSecondsPlayedSP", sp(&CEvent::GetTotalElapsedSeconds));
  AddIntParam("TournamentTotalSecondsPlayedFFA", event->GetTotalElapsedSeconds(kMP, kFFA));
  AddIntParam("TournamentTotalSecondsPlayedTV", event->GetTotalElapsedSeconds(kMP, kTV));
  SendEvent("TOURNAMENT_TIER_ACHIEVED", kRecord);
}

}  // namespace qoz::game
