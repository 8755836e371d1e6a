// The collector's sessions, retention days, playing days, created games and the user id event.
#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kGamesCreated("session_games_created");
const qot::HashStringConst kSPGamesCreated("session_singleplayer_games_created");
const qot::HashStringConst kMPGamesCreated("session_multiplayer_games_created");
const qot::HashStringConst kFree4AllGamesCreated("session_free4all_games_created");
const qot::HashStringConst kTeamVsGamesCreated("session_teamvs_games_created");
const qot::HashStringConst kCompletedMissions("completed_missions");
const qot::HashStringConst kLevelsGained("levels_gained");
const qot::HashStringConst kStoreVisits("store_visits");
const qot::HashStringConst kInitialGrind("session_initial_grind");
const qot::HashStringConst kInitialXP("session_initial_xp");
const qot::HashStringConst kGrindBoostersBought("grind_boosters_bought");
const qot::HashStringConst kXPBoostersBought("xp_boosters_bought");

constexpr const char* kSingleplayer = "singleplayer";
constexpr const char* kMultiplayer = "multiplayer";

}  // namespace

namespace metrics {

const CPlayerProfile* ActiveProfile() {
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  return profiles ? profiles->GetActivePlayerProfile() : nullptr;
}

float ActiveXP() {
  const CPlayerProfile* profile = ActiveProfile();
  return profile ? profile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f) : 0.0f;
}

u32 QueryCoins(CChannel* channel, s32 type) {
  if (!channel) return 0;
  TMsgQueryCoins query;
  query.mCoinType = type;
  channel->SendMessage(query);
  return query.mBalance > 0 ? u32(query.mBalance) : 0u;
}

s32 QueryMatchMode(CChannel* channel, s32* gameMode) {
  TMatchConfig config;
  if (channel) channel->SendMessage(TMsgQueryMatchConfig{&config});
  if (gameMode) *gameMode = config.IsAnswered() ? config.mGameMode : -1;
  return config.IsAnswered() ? config.mMatchMode : -1;
}

// Unsigned, as the events report it: a fraction is cut, a negative or non-finite amount is 0.
u32 ToUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 4294967040.0f ? 0xFFFFFFFFu : u32(value);
}

}  // namespace metrics

void CTarvockMetrics::StartSession() {
  if (!mData || mData->mSessionActive) return;
  Data& d = *mData;
  d.mSessionActive = true;
  const NS count("session_count");
  u32 n = 0;
  if (d.mSettings) {
    n = u32(d.mSettings->GetInt(count)) + 1u;
    d.mSettings->SetInt(count, s32(n));
  }
  d.mCounters.clear();
  d.mSessionStart = NowMs();
  d.mLastPreviewedItem = -1;
  d.mStoreTime = 0;
  d.mConsecutiveBuys.clear();
  d.mStoreEnter = d.mMainMenuEnter = d.mResultsEnter = d.mRewardsEnter = d.mUnlocksEnter = d.mSessionStart;
  // A session left inside the store reopens with a store visit.
  if (d.mInStore) StoreLoaded("os_background");
  SendSessionStarted(n);
}

void CTarvockMetrics::SendSessionStarted(u32 n) {
  Data& d = *mData;
  d.mSessionNumber = n;
  const bool profile = metrics::ActiveProfile() != nullptr;
  const float cash = profile ? float(metrics::QueryCoins(d.mAppChannel.Get(), 0)) : 0.0f;
  const float xp = metrics::ActiveXP();
  d.mCounters[kInitialGrind] = cash;
  d.mCounters[kInitialXP] = xp;
  BeginEvent();
  AddParam("Cash count", RangeText(cash).c_str());
  AddParam("XP Range", RangeText(xp).c_str());
  AddFloatParam("XP Count", xp);
  SendEvent("Session Started", kText);
  if (n == 30 || n == 7) {
    BeginEvent();
    SendEvent(n == 30 ? "30th session started" : "7th session started", kText);
  } else if (n == 1) {
    const s64 now = NowUnix();
    if (d.mSettings) {
      d.mSettings->SetInt(NS("first_launch_universal_time"), s32(now / 3600));
      d.mSettings->SetInt(NS("first_launch_epoch_time"), s32(now));
    }
    BeginEvent();
    SendEvent("1st session started", kText);
  }
  for (u32 days : kRetentionDays) CheckRetention(days);
}

void CTarvockMetrics::CheckRetention(u32 days) {
  Data& d = *mData;
  if (!d.mSettings) return;
  const s64 unix = NowUnix();
  const u32 hours = unix > 0 ? u32(u64(unix) / 3600u) : 0u;
  const u32 first = u32(d.mSettings->GetInt(NS("first_launch_universal_time")));
  char marker[48];
  char name[32];
  sal::SPrintf(marker, s32(sizeof marker), "day_%02d_retention_event_sent", s32(days));
  sal::SPrintf(name, s32(sizeof name), "Day %02d retention", s32(days));
  const u32 since = hours - first;
  if (since < 24u * days || since >= 24u * days + 24u) return;
  const NS key(marker);
  if (d.mSettings->GetInt(key) != 0) return;
  BeginEvent();
  SendEvent(name, kText);
  d.mSettings->SetInt(key, 1);
}

void CTarvockMetrics::EndSession(bool fromFocusLoss) {
  if (!mData || !mData->mSessionActive) return;
  mData->mSessionActive = false;
  // A session ended inside the store counts the visit; the player is still in the store.
  if (mData->mInStore) StoreUnloaded();
  SendSessionFinished(mData->mSettings ? u32(mData->mSettings->GetInt(NS("session_count"))) : 0u, fromFocusLoss);
}

void CTarvockMetrics::SendSessionFinished(u32 n, bool fromFocusLoss) {
  if (!metrics::ActiveProfile()) return;
  Data& d = *mData;
  const u32 cash = metrics::QueryCoins(d.mAppChannel.Get(), 0);
  const u32 gold = metrics::QueryCoins(d.mAppChannel.Get(), 1);
  const float xp = metrics::ActiveXP();
  const float length = float(RoundDuration(NowMs(), d.mSessionStart));
  CGameStates* states = GetGameStatesService();
  const NS where = states ? states->GetCurrentState() : NS();

  BeginEvent();
  AddFloatParam("# of games created", GetCounter(kGamesCreated));
  AddFloatParam("# of Singleplayer games created", GetCounter(kSPGamesCreated));
  AddFloatParam("# of Multiplayer Free 4 All games created", GetCounter(kFree4AllGamesCreated));
  AddFloatParam("# of Multiplayer Team Versus games created", GetCounter(kTeamVsGamesCreated));
  AddFloatParam("Session Length", length);
  AddParam("Where was the player when left the game", where.c_str());
  AddFloatParam("# of continuous days playing",
                d.mSettings ? float(d.mSettings->GetInt(NS("consecutive_playing_days"))) : 0.0f);
  AddFloatParam("# of missions completed", GetCounter(kCompletedMissions));
  AddFloatParam("# of levels upgrade", GetCounter(kLevelsGained));
  SendEvent("Session Finish gameplay info", kText);

  const float initialCash = GetCounter(kInitialGrind);
  const float initialXP = GetCounter(kInitialXP);
  BeginEvent();
  AddFloatParam("# of store visits", GetCounter(kStoreVisits));
  AddFloatParam("time spent in store", float((d.mStoreTime / 5000u) * 5u));
  AddParam("Cash count", RangeText(float(cash)).c_str());
  AddParam("XP Count", RangeText(xp).c_str());
  AddParam("Earned cash in session", RangeText(float(cash) < initialCash ? 0.0f : float(cash) - initialCash).c_str());
  AddParam("Earned XP in session", RangeText(xp - initialXP).c_str());
  AddFloatParam("# of cash boosters bought in session", GetCounter(kGrindBoostersBought));
  AddFloatParam("# of xp boosters bought in session", GetCounter(kXPBoostersBought));
  SendEvent("Session Finish store info", kText);

  if (!fromFocusLoss) {
    BeginEvent();
    // Experience that fell during the session (a profile erased or switched) earned nothing: the
    // difference would wrap to about four billion.
    AddIntParam("XP", xp > initialXP ? metrics::ToUnsigned(xp - initialXP) : 0u);
    AddIntParam("Cash", cash);
    AddIntParam("Gold", gold);
    SendEvent("SESSION_FINISHED", kRecord);
  }

  if (n == 1) {
    BeginEvent();
    AddFloatParam("# of Singleplayer games created", GetCounter(kSPGamesCreated));
    AddFloatParam("# of Multiplayer Free 4 All games created", GetCounter(kFree4AllGamesCreated));
    AddFloatParam("# of Multiplayer Team Versus games created", GetCounter(kTeamVsGamesCreated));
    AddFloatParam("Session Length", length);
    AddParam("1st mode of play selected", d.mFirstMode.c_str());
    AddBoolParam("Tries MP after trying SP", d.mTriedMPAfterSP ? 1u : 0u);
    AddBoolParam("Tries SP after trying MP", d.mTriedSPAfterMP ? 1u : 0u);
    SendEvent("1st Session Finished", kText);
  }
}

void CTarvockMetrics::OnDataLoaded() {
  if (!mData || !mData->mSettings) return;
  CSettings& settings = *mData->mSettings;
  const s64 unix = NowUnix();
  const u32 day = unix > 0 ? u32(u64(unix) / 86400u) : 0u;
  const u32 last = u32(settings.GetInt(NS("last_playing_day")));
  u32 run;
  if (day == last + 1u) run = u32(settings.GetInt(NS("consecutive_playing_days"))) + 1u;
  else if (last + 1u < day) run = 1;
  else return;  // the same day, or the clock went back
  settings.SetInt(NS("consecutive_playing_days"), s32(run));
  settings.SetInt(NS("last_playing_day"), s32(day));
}

void CTarvockMetrics::CountGameCreated(const char* mode) {
  Data& d = *mData;
  if (d.mSettings) {
    const NS key("games_created");
    // The count comes from the save file: at its limit it stays there rather than wrap.
    const s32 count = d.mSettings->GetInt(key);
    d.mSettings->SetInt(key, count < 0x7FFFFFFF ? count + 1 : count);
  }
  const NS self(mode);
  const bool single = self == NS(kSingleplayer);
  if (d.mLastMode == NS(single ? kMultiplayer : kSingleplayer)) {
    if (single) d.mTriedSPAfterMP = true;
    else d.mTriedMPAfterSP = true;
  }
  if (d.mFirstMode.IsEmpty()) d.mFirstMode = self;
  d.mLastMode = self;
}

void CTarvockMetrics::NotifySPGameCreated() {
  if (!mData) return;
  IncrementCounter(kGamesCreated);
  IncrementCounter(kSPGamesCreated);
  CountGameCreated(kSingleplayer);
}

void CTarvockMetrics::NotifyMPGameCreated() {
  if (!mData) return;
  const s32 submode = metrics::QueryMatchMode(mData->mAppChannel.Get(), nullptr);
  IncrementCounter(kGamesCreated);
  IncrementCounter(kMPGamesCreated);
  if (submode == MATCH_MODE_DEATHMATCH) IncrementCounter(kFree4AllGamesCreated);
  else if (submode == MATCH_MODE_TEAM_DEATHMATCH) IncrementCounter(kTeamVsGamesCreated);
  CountGameCreated(kMultiplayer);
}

void CTarvockMetrics::RegisterUserId(const char* text) {
  BeginEvent();
  AddParam("Register_MongoId", text);
  SendEvent("UserID", kText);
}

}  // namespace qoz::game
