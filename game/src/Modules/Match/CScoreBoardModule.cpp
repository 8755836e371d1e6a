#include "Modules/Match/CScoreBoardModule.h"

#include <math.h>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/AppStandIns.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/EntityData.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/OverlayMessages.h"
#include "Level/CBotManager.h"
#include "Level/CLevel.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const char* const kTriggerResults = "SendFinishedMatchResults";
const char* const kTriggerCheckGold = "CheckGoldRewardNotifications";
const char* const kTriggerNextGold = "NextGoldRewardNotifications";

CScoreBoardModule::TReportSink gReportSink = nullptr;
CScoreBoardModule::TReportStands gReportStands = nullptr;
// A match player's profile as the profiles module knows it: the active one for the local player,
// the registered one (the match's network profiles, the bots') for the others.
const CPlayerProfile* MatchProfile(const qotNetInt64& id) {
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  return profiles ? profiles->FindMatchPlayerProfile(id) : nullptr;
}

u32 StatAsUInt(const CPlayerProfile& profile, const char* stat) {
  const float value = profile.GetStat(GetStatId(stat), 0.0f);
  if (!(value > 0.0f)) return 0;
  return value >= 4294967295.0f ? 0xFFFFFFFFu : u32(value);
}

bool ProfileRating(const qotNetInt64& id, CScoreBoardModule::TRating* out) {
  const CPlayerProfile* profile = MatchProfile(id);
  if (!profile || !out) return false;
  out->mElo = StatAsUInt(*profile, "matchmaking_elo");
  out->mMatches = StatAsUInt(*profile, "matchmaking_num_matches");
  return true;
}

u32 SatAdd(u32 a, u32 b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }
u32 U(s32 v) { return u32(v); }
u16 Team(const TScore& s) { return u16(s.mFaction); }

// Adds b's four values to a.
void AddValues(TScore& a, const TScore& b) {
  a.mScore = s32(SatAdd(U(a.mScore), U(b.mScore)));
  a.mKills = s32(SatAdd(U(a.mKills), U(b.mKills)));
  a.mDeaths = s32(SatAdd(U(a.mDeaths), U(b.mDeaths)));
  a.mDogtags = s32(SatAdd(U(a.mDogtags), U(b.mDogtags)));
}

// An award's points as a count: nothing for a negative or not finite amount, at most the counter's
// range.
u32 AwardCount(float amount) {
  if (!(amount > 0.0f)) return 0;
  if (amount >= 4294967040.0f) return 0xFFFFFFFFu;
  return u32(amount);
}

bool SameValues(const TScore& a, const TScore& b) {
  return a.mScore == b.mScore && a.mKills == b.mKills && a.mDeaths == b.mDeaths;
}

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

// Coin amounts stay within the record's signed range.
s32 AddCoins(s32 a, s32 b) {
  const u32 sum = SatAdd(a > 0 ? u32(a) : 0, b > 0 ? u32(b) : 0);
  return sum > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(sum);
}

}  // namespace

// ---- the score providers ----

const TScore* CScoreBoardProvider::RowScore(u32* rank) const {
  const dtl::vector<TScore>& scores = mModule->GetScores();
  s32 row = 0;
  const TScore* previous = nullptr;
  u32 seen = 0;
  u32 currentRank = 0;
  for (const TScore& s : scores) {
    if (!s.mPlayerId.IsValid() || (mTeam != -1 && s16(s.mFaction) != mTeam)) continue;
    ++seen;
    if (!previous || !SameValues(*previous, s)) currentRank = seen;
    previous = &s;
    if (row++ == mRow) {
      if (rank) *rank = currentRank;
      return &s;
    }
  }
  return nullptr;
}

s32 CScoreBoardProvider::GetCount() {
  s32 count = 0;
  for (const TScore& s : mModule->GetScores())
    if (s.mPlayerId.IsValid() && (mTeam == -1 || s16(s.mFaction) == mTeam)) ++count;
  return count;
}

float CScoreBoardProvider::GetValue(const qot::HashStringNS& field) {
  u32 rank = 0;
  const TScore* s = RowScore(&rank);
  if (field == TName("position")) return s ? float(rank) : float(0xFFFFFFFFu);
  if (!s) return 0.0f;
  if (field == TName("score")) return float(U(s->mScore));
  if (field == TName("kills")) return float(U(s->mKills));
  if (field == TName("deaths")) return float(U(s->mDeaths));
  if (field == TName("dogtags")) return float(U(s->mDogtags));
  if (field == TName("is_player")) return s->mLocal ? 1.0f : 0.0f;
  if (field == TName("level")) {
    const CPlayerProfile* profile = mModule->FindProfile(*s);
    const CPlayerProgression* progression = CPlayerProgression::Get();
    return profile && progression ? float(progression->GetLevelForXP(StatAsUInt(*profile, "experience_points"))) : 0.0f;
  }
  if (field == TName("is_bot")) {
    const CLevel* level = mModule->GetData()->mLevel.Get();
    const CBotManager* bots = level ? level->GetComponent<CBotManager>() : nullptr;
    return bots && bots->IsBotPlayer(s->mPlayerId) ? 1.0f : 0.0f;
  }
  if (field == TName("is_player_squad")) {
    if (s->mLocal) return 0.0f;
    CChannel* application = mModule->GetData()->mChannel;
    if (!application) return 0.0f;
    TMsgQueryPlayerInLocalSquad query;
    query.mNetId = s->mPlayerId;
    application->SendMessage(query);
    return query.mInSquad ? 1.0f : 0.0f;
  }
  return 0.0f;
}

const char* CScoreBoardProvider::GetText(const qot::HashStringNS& field) {
  u32 rank = 0;
  const TScore* s = field == TName("name") ? RowScore(&rank) : nullptr;
  if (!s) return "";
  // A player without a profile by the word the match's log names such a player by.
  const char* name = mModule->GetPlayerName(*s);
  return name ? name : Translate("MPLOG_UNNAMED");
}

// ---- the result provider ----

bool TMatchResultProvider::GetBool(const gui::CGameDataQuery& query) {
  const TName& key = query.mKey;
  if (key == TName("victory")) return mResult == MATCH_RESULT_WINNER;
  if (key == TName("defeat")) return mResult == MATCH_RESULT_LOSER;
  if (key == TName("draw")) return mResult == MATCH_RESULT_TIED;
  return false;
}

float TMatchResultProvider::GetFloat(const gui::CGameDataQuery& query) {
  const TName& key = query.mKey;
  if (key == TName("current_gold_reward")) return float(mRewardAmount);
  if (key == TName("current_gold_reward_div2")) return float(mRewardAmount / 2);
  return 0.0f;
}

const char* TMatchResultProvider::GetString(const gui::CGameDataQuery& query) {
  const TName& key = query.mKey;
  mText[0] = 0;
  if (key == TName("Match_Gold")) sal::SPrintf(mText, s32(sizeof mText), "+%d", int(mMatchGold));
  else if (key == TName("current_gold_reward_source")) CopyTextCut(mText, sizeof mText, mRewardSource ? mRewardSource : "");
  return mText;
}

void TMatchResultProvider::SetResult(s32 result, s32 gold) {
  mResult = result;
  mMatchGold = gold;
  Touch();
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(TName("ShowMatchResult"));
}

// ---- the module ----

CScoreBoardModule::CScoreBoardModule() {
  mData = cfg::CreateObject<TData>(0);
  mRatingLookup = &ProfileRating;
  if (mData) mData->mChannel = CChannelRegistry::Get()->FindChannel("Application");
}

CScoreBoardModule::~CScoreBoardModule() {
  if (!mData) return;
  DestroyProviders();
  if (gui::CGameDataManager* manager = GetGameDataManager())
    if (manager->IsRegistered(&mData->mResult)) manager->UnregisterProvider(&mData->mResult);
  StopListeningToNetwork();
  ClearGold();
  if (mData->mSnapshot) cfg::DestroyObject(0, mData->mSnapshot);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CScoreBoardModule::Init() {
  if (!mData) return 0;
  TData& d = *mData;
  d.mScores.clear();
  d.mKeptSinceSnapshot = false;
  d.mPending.clear();
  d.mReported.clear();
  d.mFinalDue = false;
  d.mStandsDue = false;
  ClearGold();
  if (CChannel* application = d.mChannel) {
    application->RegisterCallback<TMsgLevelStatusChanged>(this, &CScoreBoardModule::OnLevelStatusChanged);
    application->RegisterCallback<TMsgEndMatch>(this, &CScoreBoardModule::OnEndMatch);
    application->RegisterCallback<TMsgCoinsAdded>(this, &CScoreBoardModule::OnCoinsAdded);
    d.mMatch = TMatchConfig();
    application->SendMessage(TMsgQueryMatchConfig{&d.mMatch});
  }
  CreateProviders();
  // Enabled after the match session module, the board has missed the level's creation: it follows
  // the level that is already there.
  if (CGameApp* app = CGameApp::GetInstance())
    if (CGameModuleManager* modules = app->GetModuleManager())
      if (CTarvockGameModule* match = modules->FindModule<CTarvockGameModule>(); match && match->GetLevel()) {
        const TMsgLevelStatusChanged created{kLevelCreated, qotNetInt64(), match->GetLevel()};
        OnLevelStatusChanged(&created);
      }
  if (gui::CGameDataManager* manager = GetGameDataManager())
    if (!manager->IsRegistered(&d.mResult)) manager->RegisterProvider(&d.mResult);
  if (CGameStates* states = GetGameStatesService()) {
    using TPlain = gut::TTriggerCallback::TPlain;
    using TTable = gut::TTriggerCallback::TWithTable;
    states->RegisterTrigger(TName(kTriggerResults), gut::TTriggerCallback(TPlain(this, &CScoreBoardModule::SendFinishedMatchResults)));
    states->RegisterTrigger(TName(kTriggerCheckGold), gut::TTriggerCallback(TTable(this, &CScoreBoardModule::CheckGoldRewardNotifications)));
    states->RegisterTrigger(TName(kTriggerNextGold), gut::TTriggerCallback(TTable(this, &CScoreBoardModule::NextGoldRewardNotifications)));
  }
  return 1;
}

void CScoreBoardModule::End() {
  if (!mData) return;
  // Leaving the match before the last changes came in: the board is as final as it gets.
  if (mData->mFinalDue) ReportFinalScoreBoard();
  // Ended with its match still running (a run cut short): the board as it stood.
  if (!mData->mEndHeard && !mData->mScores.empty()) ReportFinalScoreBoard(false);
  mData->mEndHeard = true;
  if ((mData->mFinalDue || mData->mStandsDue) && gReportStands) gReportStands();
  mData->mFinalDue = false;
  mData->mStandsDue = false;
  if (mData->mChannel) mData->mChannel->RemoveAllCallbacks(this);
  if (CChannel* level = mData->mLevelChannel.Get()) level->RemoveAllCallbacks(this);
  mData->mLevelChannel = nullptr;
  StopListeningToNetwork();
  if (gui::CGameDataManager* manager = GetGameDataManager())
    if (manager->IsRegistered(&mData->mResult)) manager->UnregisterProvider(&mData->mResult);
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(TName(kTriggerResults));
    states->UnregisterTrigger(TName(kTriggerCheckGold));
    states->UnregisterTrigger(TName(kTriggerNextGold));
  }
}

void CScoreBoardModule::Update(u32 ms) {
  if (!mData) return;
  TData& d = *mData;
  // The clock wraps as a 32-bit millisecond count would; differences stay right across it.
  d.mClock = s32(u32(d.mClock) + ms);
  if (d.mLastChange - d.mLastBroadcast > 0 && d.mClock - d.mLastChange > kBroadcastDelayMs) {
    SendChanges(qotNetInt64());
    d.mLastBroadcast = d.mClock;
  }
  UpdateFinalReport();
}

void CScoreBoardModule::StopListeningToNetwork() {
  if (!mData) return;
  // Held weakly: the adapter may be gone before the module at shutdown.
  if (CChannel* input = mData->mNetChannel.Get()) input->RemoveAllCallbacks(this);
  mData->mNetChannel = nullptr;
}

// ---- sorting ----

bool CScoreBoardModule::Better(const TScore& a, const TScore& b, EOrder order) {
  if (order == kOrderTeam && Team(a) != Team(b)) return Team(a) < Team(b);
  if (order == kOrderDogtags && a.mDogtags != b.mDogtags) return U(a.mDogtags) > U(b.mDogtags);
  if (a.mScore != b.mScore) return U(a.mScore) > U(b.mScore);
  if (a.mKills != b.mKills) return U(a.mKills) > U(b.mKills);
  if (a.mDeaths != b.mDeaths) return U(a.mDeaths) < U(b.mDeaths);
  // The heap sort keeps no order of its own among equals: without this, devices that hold the same
  // scores in another order would show tied players the other way round.
  return a.mPlayerId.GetValue() < b.mPlayerId.GetValue();
}

void CScoreBoardModule::Sort(dtl::vector<TScore>& scores, EOrder order) {
  const u32 n = scores.size();
  if (n < 2) return;
  // A heap whose root is the worst entry; each pass moves it to the end.
  auto worse = [order](const TScore& a, const TScore& b) { return Better(b, a, order); };
  auto sift = [&](u32 root, u32 end) {
    for (;;) {
      u32 child = root * 2 + 1;
      if (child >= end) return;
      if (child + 1 < end && worse(scores[child + 1], scores[child])) ++child;
      if (!worse(scores[child], scores[root])) return;
      const TScore t = scores[root];
      scores[root] = scores[child];
      scores[child] = t;
      root = child;
    }
  };
  for (u32 i = n / 2; i-- > 0;) sift(i, n);
  for (u32 end = n - 1; end > 0; --end) {
    const TScore t = scores[0];
    scores[0] = scores[end];
    scores[end] = t;
    sift(0, end);
  }
}

u32 CScoreBoardModule::RankAt(const dtl::vector<TScore>& sorted, u32 index) {
  u32 rank = 1;
  for (u32 i = 1; i <= index && i < sorted.size(); ++i)
    if (!SameValues(sorted[i], sorted[i - 1])) rank = i + 1;
  return rank;
}

// ---- the board ----

void CScoreBoardModule::Aggregate(const dtl::vector<TScore>& scores, dtl::vector<TScore>* out) {
  out->clear();
  for (u32 i = 0; i < scores.size();) {
    TScore sum;
    sum.mFaction = scores[i].mFaction;
    sum.mChanged = 0;
    u32 j = i;
    for (; j < scores.size() && Team(scores[j]) == Team(sum); ++j) {
      AddValues(sum, scores[j]);
      if (scores[j].mLocal) sum.mLocal = 1;
      if (!sum.mPlayerId.IsValid() && scores[j].mPlayerId.IsValid()) sum.mPlayerId = scores[j].mPlayerId;
    }
    i = j;
    if (sum.mPlayerId.IsValid()) out->push_back(sum);
  }
}

const TScore* CScoreBoardModule::FindScore(const qotNetInt64& player) const {
  for (const TScore& s : mData->mScores)
    if (s.mPlayerId == player) return &s;
  return nullptr;
}

TScore* CScoreBoardModule::Find(const qotNetInt64& player) { return const_cast<TScore*>(FindScore(player)); }

TScore* CScoreBoardModule::TeamBucket(u16 team, bool create) {
  u32 buckets = 0;
  for (TScore& s : mData->mScores) {
    if (s.mPlayerId.IsValid()) continue;
    if (Team(s) == team) return &s;
    ++buckets;
  }
  if (!create || team == kNoTeam || buckets >= kMaxTeamBuckets || mData->mScores.size() >= kMaxScores) return nullptr;
  TScore bucket;
  bucket.mFaction = s16(team);
  mData->mScores.push_back(bucket);
  return &mData->mScores.back();
}

void CScoreBoardModule::SendLocalScoreBoard() {
  TData& d = *mData;
  const bool team = IsTeamMatch();
  Sort(d.mScores, team ? kOrderTeam : kOrderScore);
  TMsgUpdateScoreBoard board;
  if (!team) {
    for (const TScore& s : d.mScores)
      if (s.mPlayerId.IsValid() && board.mCount < TMsgUpdateScoreBoard::kMaxScores) board.mScores[board.mCount++] = s;
  } else {
    Aggregate(d.mScores, &d.mRanking);
    for (TScore& sum : d.mRanking) {
      // A team's entry speaks for the team, not for its first player.
      sum.mPlayerId = qotNetInt64();
      if (board.mCount < TMsgUpdateScoreBoard::kMaxScores) board.mScores[board.mCount++] = sum;
    }
  }
  if (board.mCount && d.mChannel) d.mChannel->SendMessage(board);
}

void CScoreBoardModule::SendChanges(const qotNetInt64& target) {
  CNetAdapter* adapter = CNetAdapter::Get();
  dtl::vector<TScore>& scores = mData->mScores;
  u32 next = 0;
  while (next < scores.size()) {
    TMsgUpdateScoreBoard changes;
    for (; next < scores.size() && changes.mCount < TMsgUpdateScoreBoard::kMaxScores; ++next) {
      if (!scores[next].mChanged) continue;
      changes.mScores[changes.mCount++] = scores[next];
      scores[next].mChanged = 0;
    }
    if (!changes.mCount) break;
    if (target.IsValid()) adapter->SendMessageToPlayer(target, changes);
    // To every player whatever its state: one whose match has just ended still takes the last changes.
    else adapter->BroadcastMessage(changes, true, 0);
  }
}

// ---- the level ----

void CScoreBoardModule::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  TData& d = *mData;
  if (msg->mStatus == kLevelCreated) {
    CChannel* level = msg->mLevel ? msg->mLevel->GetLevelChannel() : nullptr;
    // Told twice (or of another level), the board still listens once.
    if (CChannel* previous = d.mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
    StopListeningToNetwork();
    d.mLevelChannel = level;
    d.mLevel = msg->mLevel;
    if (level) {
      level->RegisterCallback<TMsgPlayerCreated>(this, &CScoreBoardModule::OnPlayerCreated);
      level->RegisterCallback<TMsgCheckIsBestPlayerInFaction>(this, &CScoreBoardModule::OnCheckIsBestPlayerInFaction);
      level->RegisterCallback<TMsgFillPlayerStatusOnMigration>(this, &CScoreBoardModule::OnFillPlayerStatusOnMigration);
      level->RegisterCallback<TMsgPlayerKilled>(this, &CScoreBoardModule::OnPlayerKilled);
      level->RegisterCallback<TMsgLevelLoadedProcessed>(this, &CScoreBoardModule::OnLevelLoadedProcessed);
    }
    // A lost player is the network's word here: the adapter posts it on its input channel.
    CChannel& input = CNetAdapter::Get()->GetInputChannel();
    input.RegisterCallback<TMsgUpdateScoreBoard>(this, &CScoreBoardModule::OnNetUpdateScoreBoard);
    input.RegisterCallback<TMsgPlayerLost>(this, &CScoreBoardModule::OnPlayerLost);
    d.mNetChannel = &input;
    d.mResult.SetResult(kMatchResultNone, 0);
    d.mEndHeard = false;
  } else if (msg->mStatus == kLevelGoingAway) {
    StopListeningToNetwork();
    // The level still stands (its bots are named): the board of a match nobody finished.
    if (!d.mEndHeard && !d.mScores.empty()) ReportFinalScoreBoard(false);
    d.mEndHeard = true;
  }
}

void CScoreBoardModule::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  TData& d = *mData;
  CEntity* entity = msg->mEntity;
  if (!Find(msg->mPlayerId) && msg->mPlayerId.IsValid() && d.mScores.size() < kMaxScores) {
    TScore s;
    s.mPlayerId = msg->mPlayerId;
    s.mEntityId = entity ? u32(entity->mId) : 0xFFFFFFFFu;
    s.mChanged = 0;
    u16 team = kNoTeam;
    if (entity) {
      const float faction = entity->GetStat(STAT_FACTION, -1.0f);
      if (faction >= 0.0f && faction < float(kNoTeam)) team = u16(faction);
    }
    s.mFaction = s16(team);
    s.mLocal = msg->mLocal ? 1 : 0;
    d.mScores.push_back(s);
    SendLocalScoreBoard();
  } else if (TScore* known = Find(msg->mPlayerId); known && entity) {
    // A respawned player's awards come from its new entity.
    known->mEntityId = u32(entity->mId);
  }
  if (msg->mLocal && entity) d.mLocalEntity = entity->mId;
  if (entity) {
    entity->mChannel.RemoveCallback<TMsgAwardGiven>(this, &CScoreBoardModule::OnAwardGiven);
    entity->mChannel.RegisterCallback<TMsgAwardGiven>(this, &CScoreBoardModule::OnAwardGiven);
  }
}

void CScoreBoardModule::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!CNetAdapter::Get()->IsHost()) return;
  TData& d = *mData;
  bool changed = false;
  TScore* killer = msg->mKillerNetId.IsValid() ? Find(msg->mKillerNetId) : nullptr;
  if (killer && !(msg->mKillerNetId == msg->mVictimNetId)) {
    killer->mKills = s32(SatAdd(U(killer->mKills), 1));
    killer->mChanged |= kChangedKills;
    changed = true;
  }
  if (TScore* victim = msg->mVictimNetId.IsValid() ? Find(msg->mVictimNetId) : nullptr) {
    victim->mDeaths = s32(SatAdd(U(victim->mDeaths), 1));
    victim->mChanged |= kChangedDeaths;
    changed = true;
  }
  if (changed) SendLocalScoreBoard();
  d.mLastChange = d.mClock;
}

void CScoreBoardModule::OnAwardGiven(const TMsgAwardGiven* msg) {
  TData& d = *mData;
  for (TScore& s : d.mScores) {
    if (s.mEntityId != msg->mOwnerId || !s.mPlayerId.IsValid()) continue;
    // Each device counts the awards of the fighter it plays, and the host those of the bots it runs
    // too: a client's copy of a bot hears the same kills, and the host's board is the word on them.
    if (!s.mLocal && !CNetAdapter::Get()->IsHost()) return;
    const u32 dogtags = msg->mDogtags > 0 ? u32(msg->mDogtags) : 0;
    s.mDogtags = s32(SatAdd(U(s.mDogtags), dogtags));
    s.mScore = s32(SatAdd(U(s.mScore), AwardCount(msg->mMatchScore)));
    s.mChanged |= kChangedDogtags | kChangedScore;
    d.mLastChange = d.mClock;
    SendLocalScoreBoard();
    return;
  }
}

void CScoreBoardModule::OnNetUpdateScoreBoard(const TMsgUpdateScoreBoard* msg) {
  const u32 count = msg->mCount < TMsgUpdateScoreBoard::kMaxScores ? msg->mCount : TMsgUpdateScoreBoard::kMaxScores;
  for (u32 i = 0; i < count; ++i) {
    const TScore& in = msg->mScores[i];
    TScore* s = nullptr;
    if (in.mPlayerId.IsValid()) {
      s = Find(in.mPlayerId);
    } else if (Team(in) != kNoTeam) {
      s = TeamBucket(Team(in), true);
    }
    if (!s) continue;
    if (in.mChanged & kChangedKills) s->mKills = in.mKills;
    if (in.mChanged & kChangedDeaths) s->mDeaths = in.mDeaths;
    if (in.mChanged & kChangedScore) s->mScore = in.mScore;
    if (in.mChanged & kChangedDogtags) s->mDogtags = in.mDogtags;
  }
  mData->mLastHeard = mData->mClock;
  PassOnToOtherPlayers(*msg);
  SendLocalScoreBoard();
}

// A client's board reaches the other clients only through the host, and a board the host merely
// relays is not taken there as that player's word: the host, which took it (a player's own score and
// dogtags, nothing else), sends it on itself to every other player. Not back to its sender, whose own
// figures may have moved on since.
void CScoreBoardModule::PassOnToOtherPlayers(const TMsgUpdateScoreBoard& board) {
  CNetAdapter* adapter = CNetAdapter::Get();
  const comGameSession& session = adapter->GetGameSession();
  if (!session.IsValid() || !session.IsHost()) return;
  // Only a player's word for its own score and dogtags; anything else this host said itself.
  const qotNetInt64 sender = OwnScoresSender(board);
  const qotNetInt64 self = session.GetLocalPlayerId();
  if (!sender.IsValid() || sender == self) return;
  dtl::vector<qotNetInt64> targets;
  for (const comPlayerInfo& player : session.GetPlayers()) {
    const qotNetInt64 id = player.GetPlayerId();
    // One still connecting is brought up to date with the whole board once its level is loaded.
    if (id == sender || id == self || player.GetState() == ePlayer_Connecting) continue;
    targets.push_back(id);
  }
  for (const qotNetInt64& id : targets) adapter->SendMessageToPlayer(id, board);
}

void CScoreBoardModule::OnPlayerLost(const TMsgPlayerLost* msg) {
  TData& d = *mData;
  d.mLastHeard = d.mClock;
  bool fromPending = false;
  if (CNetAdapter::Get()->IsHost()) {
    for (u32 i = 0; i < d.mPending.size(); ++i) {
      if (!(d.mPending[i].mPlayerId == msg->mPlayerId)) continue;
      const TScore gone = d.mPending[i];
      d.mPending.erase(d.mPending.begin() + i);
      if (TScore* bucket = TeamBucket(Team(gone), true)) {
        AddValues(*bucket, gone);
        bucket->mChanged = kChangedAll;
      }
      SendChanges(qotNetInt64());
      SendLocalScoreBoard();
      fromPending = true;
      break;
    }
  }
  for (u32 i = 0; i < d.mScores.size(); ++i) {
    if (!(d.mScores[i].mPlayerId == msg->mPlayerId)) continue;
    if (fromPending) {
      d.mScores.erase(d.mScores.begin() + i);
      break;
    }
    // Its values stay with its team, in one entry per team: every peer reads the host's entries
    // without a player into its single bucket of that team, so a second one would overwrite the first.
    const TScore gone = d.mScores[i];
    d.mScores[i].mPlayerId = qotNetInt64();
    for (u32 j = 0; j < d.mScores.size() && Team(gone) != kNoTeam; ++j) {
      TScore& bucket = d.mScores[j];
      if (j == i || bucket.mPlayerId.IsValid() || Team(bucket) != Team(gone)) continue;
      AddValues(bucket, gone);
      bucket.mChanged |= gone.mChanged;
      d.mScores.erase(d.mScores.begin() + i);
      break;
    }
    break;
  }
  SendLocalScoreBoard();
}

void CScoreBoardModule::OnCheckIsBestPlayerInFaction(const TMsgCheckIsBestPlayerInFaction* msg) {
  auto* answer = const_cast<TMsgCheckIsBestPlayerInFaction*>(msg);
  answer->mResult = 0;
  const TScore* own = nullptr;
  for (const TScore& s : mData->mScores)
    if (s.mEntityId == u32(msg->mEntityId) && s.mPlayerId.IsValid()) own = &s;
  if (!own || U(own->mDogtags) == 0) return;
  // Rivals are the team's players: the entry without a player sums those who left.
  for (const TScore& s : mData->mScores)
    if (s.mPlayerId.IsValid() && Team(s) == Team(*own) && U(s.mDogtags) > U(own->mDogtags)) return;
  answer->mResult = 1;
}

// ---- a change of host ----

void CScoreBoardModule::OnFillPlayerStatusOnMigration(const TMsgFillPlayerStatusOnMigration* msg) {
  TData& d = *mData;
  if (TMsgPlayerStatusOnMigration* status = msg->mStatus) {
    if (const TScore* s = FindScore(status->mPlayerId)) {
      status->mScore = *s;
      status->mPresence |= TMsgPlayerStatusOnMigration::kScore;
    }
  }
  if (d.mSnapshot) {
    cfg::DestroyObject(0, d.mSnapshot);
    d.mSnapshot = nullptr;
  }
  if (msg->mNewHost) {
    d.mSnapshot = cfg::CreateObject<TScoreStatusOnMigration>(0);
    if (d.mSnapshot) d.mSnapshot->mScores = d.mScores;
    d.mKeptSinceSnapshot = d.mSnapshot != nullptr;
  }
}

void CScoreBoardModule::MergeSnapshot() {
  TData& d = *mData;
  dtl::vector<TScore>& left = d.mSnapshot->mScores;
  comGameSession& session = CNetAdapter::Get()->GetGameSession();
  if (session.IsValid()) {
    for (const comPlayerInfo& player : session.GetPlayers()) {
      const qotNetInt64 id = player.GetPlayerId();
      for (u32 i = 0; i < left.size(); ++i) {
        if (!(left[i].mPlayerId == id)) continue;
        bool reported = false;
        for (const qotNetInt64& r : d.mReported) reported = reported || r == id;
        if (!reported) {
          d.mPending.push_back(left[i]);
        } else if (TScore* s = Find(id)) {
          s->mScore = left[i].mScore;
          s->mKills = left[i].mKills;
          s->mDeaths = left[i].mDeaths;
          s->mDogtags = left[i].mDogtags;
        } else if (d.mScores.size() < kMaxScores) {
          d.mScores.push_back(left[i]);
        }
        left.erase(left.begin() + i);
        break;
      }
    }
  }
  d.mReported.clear();
  // Players gone during the change count for their team. A board kept across the change still holds
  // their values, in their own entries or (once lost) their team's: adding them would count them twice.
  if (d.mKeptSinceSnapshot) return;
  for (const TScore& gone : left) {
    if (!gone.mPlayerId.IsValid() || Team(gone) == kNoTeam) continue;
    if (TScore* bucket = TeamBucket(Team(gone), true)) AddValues(*bucket, gone);
  }
}

void CScoreBoardModule::OnLevelLoadedProcessed(const TMsgLevelLoadedProcessed* msg) {
  if (!CNetAdapter::Get()->IsHost()) return;
  TData& d = *mData;
  const auto* status = static_cast<const TMsgPlayerStatusOnMigration*>(msg->mData);
  if (status) {
    bool known = false;
    for (const qotNetInt64& r : d.mReported) known = known || r == msg->mPlayerId;
    if (!known) d.mReported.push_back(msg->mPlayerId);
  }
  const bool merged = d.mSnapshot != nullptr;
  if (d.mSnapshot) {
    MergeSnapshot();
    cfg::DestroyObject(0, d.mSnapshot);
    d.mSnapshot = nullptr;
  }
  const bool carried = status && (status->mPresence & TMsgPlayerStatusOnMigration::kScore);
  if (carried) {
    if (TScore* s = Find(msg->mPlayerId)) {
      s->mScore = status->mScore.mScore;
      s->mKills = status->mScore.mKills;
      s->mDeaths = status->mScore.mDeaths;
      s->mDogtags = status->mScore.mDogtags;
    }
    for (u32 i = 0; i < d.mPending.size(); ++i)
      if (d.mPending[i].mPlayerId == msg->mPlayerId) {
        d.mPending.erase(d.mPending.begin() + i);
        break;
      }
  }
  if (merged || carried) {
    for (TScore& s : d.mScores) s.mChanged = kChangedAll;
    SendChanges(qotNetInt64());
    SendLocalScoreBoard();
  } else {
    // The whole board goes to the joining player alone; what the others still wait for stays marked
    // for the next broadcast.
    dtl::vector<u32> waiting;
    for (TScore& s : d.mScores) {
      waiting.push_back(s.mChanged);
      s.mChanged = kChangedAll;
    }
    SendChanges(msg->mPlayerId);
    for (u32 i = 0; i < d.mScores.size() && i < waiting.size(); ++i) d.mScores[i].mChanged = waiting[i];
  }
}

// ---- the end of the match ----

void CScoreBoardModule::OnEndMatch(const TMsgEndMatch* msg) {
  mData->mEndHeard = true;
  if (msg->mReason != kEndMatchEnded) return;
  SendChanges(qotNetInt64());
  RegisterProviders();
  bool gold = !mData->mGold.empty();
  if (CTarvockGameApp* app = CTarvockGameApp::GetInstance())
    if (CVariables* variables = app->GetVariables()) variables->SetInt(TName("gold_in_last_match"), gold ? 1 : 0);
  if (gReportSink) {
    mData->mFinalDue = true;
    mData->mStandsDue = false;
    mData->mEndedAt = mData->mClock;
  }
}

void CScoreBoardModule::CreateProviders() {
  DestroyProviders();
  const TMatchConfig& m = mData->mMatch;
  if (m.mGameMode == -1 || m.mMatchMode == -1 || m.mPrivacy == -1 || m.mTimeLimit == -1 || m.mScoreLimit == -1) return;
  if (IsTeamMatch()) {
    for (s16 team : {s16(0), s16(1)})
      if (auto* p = cfg::CreateObject<CScoreBoardProvider>(0, {}, this, team)) mData->mProviders.push_back(p);
  } else if (auto* p = cfg::CreateObject<CScoreBoardProvider>(0, {}, this, s16(-1))) {
    mData->mProviders.push_back(p);
  }
}

void CScoreBoardModule::DestroyProviders() {
  for (CScoreBoardProvider* p : mData->mProviders) cfg::DestroyObject(0, p);  // each leaves the registry
  mData->mProviders.clear();
}

void CScoreBoardModule::RegisterProviders() {
  TData& d = *mData;
  if (!IsTeamMatch()) {
    if (!d.mProviders.empty()) gui::IInformationProvider::Register(TName("ScoreBoard"), d.mProviders[0]);
    return;
  }
  const TScore* local = nullptr;
  for (const TScore& s : d.mScores)
    if (s.mLocal && s.mPlayerId.IsValid()) local = &s;
  if (!local) return;
  s32 enemy = 0;
  for (CScoreBoardProvider* p : d.mProviders) {
    if (p->GetTeam() == s16(local->mFaction)) {
      gui::IInformationProvider::Register(TName("ScoreProvider_LocalTeam"), p);
    } else {
      char name[40];
      sal::SPrintf(name, s32(sizeof name), "ScoreProvider_EnemyTeam%d", int(++enemy));
      gui::IInformationProvider::Register(TName(name), p);
    }
  }
}

float CScoreBoardModule::ComputeRatingChange(const dtl::vector<TScore>& aggregates, s32 result) const {
  TRating own;
  const qotNetInt64 localId = CNetAdapter::Get()->GetLocalPlayerId();
  const TScore* local = nullptr;
  for (const TScore& a : aggregates)
    if (a.mLocal) local = &a;
  // The local player's own profile: a team's aggregate carries its first member's id, maybe a mate's.
  const TScore* self = nullptr;
  for (const TScore& s : mData->mScores)
    if (s.mLocal && s.mPlayerId.IsValid()) self = &s;
  if (!local || !mRatingLookup || !mRatingLookup(self ? self->mPlayerId : localId, &own)) return 0.0f;
  const CGameParams* params = CGameParams::Get();
  auto param = [params](const char* name) { return params ? params->GetParamByName(name) : 0.0f; };
  const float firstMatches = param("elo_first_num_matches");
  const float k = float(own.mMatches) < firstMatches ? param("elo_value_k_for_first_num_matches")
                                                      : param("elo_value_k_for_not_first_num_matches");
  const bool team = IsTeamMatch();
  float change = 0.0f;
  for (const TScore& other : aggregates) {
    if (&other == local) continue;
    TRating opponent;
    if (!mRatingLookup(other.mPlayerId, &opponent)) continue;
    const double x = (double(opponent.mElo) - double(own.mElo)) / 400.0;
    const double w = x < 0.0 ? 1.0 / pow(10.0, -x) : pow(10.0, x);
    const double expected = 1.0 / (1.0 + w);
    double actual;
    if (team) {
      actual = result == MATCH_RESULT_WINNER ? 1.0 : result == MATCH_RESULT_TIED ? 0.5 : 0.0;
    } else if (SameValues(other, *local)) {
      actual = 0.5;
    } else {
      actual = Better(other, *local, kOrderScore) ? 0.0 : 1.0;
    }
    change += float(double(k) * (actual - expected));
  }
  return change;
}

void CScoreBoardModule::SendFinishedMatchResults() {
  TData& d = *mData;
  if (!d.mChannel || d.mScores.empty()) return;
  TMsgFinishedMatchResults results;
  results.mMatch = d.mMatch;
  const bool team = IsTeamMatch();
  // Consecutive scores of one team make one aggregate; only those with a player take part.
  Aggregate(d.mScores, &d.mRanking);
  if (d.mRanking.empty()) return;
  const EOrder order = team ? kOrderDogtags : kOrderScore;
  Sort(d.mRanking, order);
  auto deciding = [team](const TScore& s) { return U(team ? s.mDogtags : s.mScore); };
  const TScore& first = d.mRanking[0];
  s32 result;
  if (d.mRanking.size() == 1) {
    result = MATCH_RESULT_WINNER;
  } else if (first.mLocal) {
    result = deciding(first) == deciding(d.mRanking[1]) ? MATCH_RESULT_TIED : MATCH_RESULT_WINNER;
  } else {
    result = MATCH_RESULT_LOSER;
    for (u32 i = 1; i < d.mRanking.size(); ++i)
      if (d.mRanking[i].mLocal && deciding(d.mRanking[i]) == deciding(first)) result = MATCH_RESULT_TIED;
  }
  results.mResult = result;
  results.mPosition = -1;
  if (!team) {
    for (u32 i = 0; i < d.mRanking.size(); ++i) {
      if (!d.mRanking[i].mLocal) continue;
      results.mPosition = s32(RankAt(d.mRanking, i));
      results.mScore = U(d.mRanking[i].mScore);
      results.mKills = U(d.mRanking[i].mKills);
      results.mDeaths = U(d.mRanking[i].mDeaths);
      break;
    }
  } else {
    const TScore* local = nullptr;
    for (const TScore& s : d.mScores)
      if (s.mLocal && s.mPlayerId.IsValid()) local = &s;
    if (local) {
      dtl::vector<TScore> mates;
      for (const TScore& s : d.mScores)
        if (s.mPlayerId.IsValid() && Team(s) == Team(*local)) mates.push_back(s);
      Sort(mates, kOrderScore);
      for (u32 i = 0; i < mates.size(); ++i)
        if (mates[i].mLocal) {
          results.mPosition = s32(RankAt(mates, i));
          results.mScore = U(mates[i].mScore);
          results.mKills = U(mates[i].mKills);
          results.mDeaths = U(mates[i].mDeaths);
          break;
        }
    }
  }
  if (d.mMatch.mGameMode == GAME_MODE_MULTIPLAYER) results.mRatingChange = ComputeRatingChange(d.mRanking, result);
  if (CChannel* level = CChannelRegistry::Get()->FindChannel("Level")) level->SendMessage(results);
  d.mChannel->SendMessage(results);
  s32 gold = 0;
  for (const TGoldReward& g : d.mGold) gold = AddCoins(gold, g.mAmount);
  d.mResult.SetResult(result, gold);
}

// ---- gold ----

void CScoreBoardModule::ClearGold() {
  for (TGoldReward& g : mData->mGold) FreeText(g.mSource);
  mData->mGold.clear();
  mData->mGoldIndex = -1;
  mData->mResult.mRewardSource = nullptr;
  mData->mResult.mRewardAmount = 0;
}

void CScoreBoardModule::OnCoinsAdded(const TMsgCoinsAdded* msg) {
  if (msg->mCoinType != COIN_TYPE_PREMIUM || !msg->mLabel) return;
  if (!IsInMatchPremiumSource(msg->mSource)) return;
  const char* translated = Translate(msg->mLabel);
  for (TGoldReward& g : mData->mGold)
    if (sal::StrICmp(g.mSource, translated) == 0) {
      g.mAmount = AddCoins(g.mAmount, msg->mAmount);
      return;
    }
  TGoldReward reward;
  reward.mSource = CopyText(translated);
  reward.mAmount = AddCoins(0, msg->mAmount);
  if (reward.mSource) mData->mGold.push_back(reward);
}

void CScoreBoardModule::ShowGoldReward(const CPropTable& arguments) {
  TData& d = *mData;
  CGameStates* states = GetGameStatesService();
  const bool pending = d.mGoldIndex >= 0 && u32(d.mGoldIndex) < d.mGold.size();
  if (pending) {
    d.mResult.mRewardAmount = d.mGold[u32(d.mGoldIndex)].mAmount;
    d.mResult.mRewardSource = d.mGold[u32(d.mGoldIndex)].mSource;
    d.mResult.Changed();
  }
  const TName action = GetPropHashString(TName(pending ? "OnPending" : "OnFinished"), arguments, TName());
  if (states && !action.IsEmpty()) states->RaiseAction(action);
}

void CScoreBoardModule::CheckGoldRewardNotifications(const CPropTable& arguments) {
  mData->mGoldIndex = mData->mGold.empty() ? -1 : 0;
  ShowGoldReward(arguments);
}

void CScoreBoardModule::NextGoldRewardNotifications(const CPropTable& arguments) {
  // One step past the last reward at most: the walk then stays finished until it starts again.
  if (mData->mGoldIndex < s32(mData->mGold.size())) ++mData->mGoldIndex;
  ShowGoldReward(arguments);
}

// ---- the program's report ----

void CScoreBoardModule::SetReportSink(TReportSink sink, TReportStands stands) {
  gReportSink = sink;
  gReportStands = stands;
}

void CScoreBoardModule::UpdateFinalReport() {
  TData& d = *mData;
  if (d.mFinalDue) {
    s32 last = d.mEndedAt;
    if (d.mLastChange - last > 0) last = d.mLastChange;
    if (d.mLastHeard - last > 0) last = d.mLastHeard;
    if (d.mClock - last < kFinalBoardQuietMs && d.mClock - d.mEndedAt < kFinalBoardLongestWaitMs) return;
    d.mFinalDue = false;
    ReportFinalScoreBoard();
    d.mStandsDue = true;
    // Without peers nobody else is still waiting.
    d.mReportedAt = CNetAdapter::Get()->GetGameSession().IsValid() ? d.mClock : d.mClock - kFinalBoardStayMs;
  }
  if (d.mStandsDue && d.mClock - d.mReportedAt >= kFinalBoardStayMs) {
    d.mStandsDue = false;
    if (gReportStands) gReportStands();
  }
}

const CPlayerProfile* CScoreBoardModule::FindProfile(const TScore& score) const {
  if (score.mLocal) return CUserProfile::GetActiveDevicePlayerProfile();
  // The registered profile first: a client's board names the host's bots as the host sent them.
  const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  if (const CPlayerProfile* registered = profiles ? profiles->FindPlayerProfile(score.mPlayerId) : nullptr)
    return registered;
  const CLevel* level = mData ? mData->mLevel.Get() : nullptr;
  const CBotManager* bots = level ? level->GetComponent<CBotManager>() : nullptr;
  const s32 bot = bots ? bots->GetBotSlot(score.mPlayerId) : -1;
  return bot >= 0 ? bots->GetProfile(u32(bot)) : nullptr;
}

const char* CScoreBoardModule::GetPlayerName(const TScore& score) const {
  const CPlayerProfile* profile = FindProfile(score);
  const char* alias = profile ? profile->GetAlias() : nullptr;
  return alias && *alias ? alias : nullptr;
}

void CScoreBoardModule::ReportFinalScoreBoard(bool matchEnded) const {
  ReportScoreBoard(matchEnded ? "final scoreboard" : "scoreboard of a match left before its end");
}

void CScoreBoardModule::ReportScoreBoard(const char* heading) const {
  if (!gReportSink) return;
  dtl::vector<TScore> board = mData->mScores;
  Sort(board, IsTeamMatch() ? kOrderTeam : kOrderScore);
  const CLevel* level = mData->mLevel.Get();
  const CBotManager* bots = level ? level->GetComponent<CBotManager>() : nullptr;
  char line[160];
  u32 players = 0;
  for (const TScore& s : board) players += s.mPlayerId.IsValid() ? 1 : 0;
  sal::SPrintf(line, s32(sizeof line), "%s (%u players): score, kills, deaths, dogtags", heading, players);
  gReportSink(line, false);
  u32 place = 0;
  for (const TScore& s : board) {
    if (!s.mPlayerId.IsValid()) continue;
    char who[64];
    const u64 id = s.mPlayerId.GetValue();
    const s32 bot = bots ? bots->GetBotSlot(s.mPlayerId) : -1;
    const char* name = GetPlayerName(s);
    // A bot keeps its slot beside its name: the board says which bot it is on every device.
    if (bot >= 0 && name) sal::SPrintf(who, s32(sizeof who), "bot %d (%s)", int(bot + 1), name);
    else if (name) sal::SPrintf(who, s32(sizeof who), "%s", name);
    else if (s.mLocal) sal::SPrintf(who, s32(sizeof who), "local player");
    else if (bot >= 0) sal::SPrintf(who, s32(sizeof who), "bot %d", int(bot + 1));
    else sal::SPrintf(who, s32(sizeof who), "player %08x%08x", u32(id >> 32), u32(id));
    sal::SPrintf(line, s32(sizeof line), "  %u. %s (team %d): score %u, kills %u, deaths %u, dogtags %u", ++place, who,
                 int(s16(s.mFaction)), U(s.mScore), U(s.mKills), U(s.mDeaths), U(s.mDogtags));
    gReportSink(line, false);
  }
}

}  // namespace qoz::game
