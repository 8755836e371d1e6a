#pragma once
// The scores of the current match: score points, kills, deaths and dogtags per player, with the
// player's team. Kills are counted on the host from the level's TMsgPlayerKilled, awards from each
// player entity's TMsgAwardGiven (only the fighter a device plays has awards there). Each device
// broadcasts what it changed (at most every half second: the host its kills and deaths, every device
// its own player's score and dogtags) so every device shows the same board; the host brings a
// joining or returning player up to date, and the scores survive a change of host (a snapshot taken
// by the new host, merged once the continued match hears from its players). After every change the
// sorted board goes out on "Application" as TMsgUpdateScoreBoard for the HUD. At the end of the
// match the result side decides victory, defeat or draw, the local player's rank and the rating
// change (TMsgFinishedMatchResults), shows them and the gold earned through "MatchResultProvider",
// and lists the rows through CScoreBoardProvider.
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CGameParams.h"
#include "Data/MatchNames.h"
#include "Game/WeakPtr.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "Level/NetMessages.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CChannel;
class CLevel;
class CPlayerProfile;
class CScoreBoardModule;
struct TMsgAwardGiven;
struct TMsgCheckIsBestPlayerInFaction;
struct TMsgEndMatch;
struct TMsgFillPlayerStatusOnMigration;
struct TMsgLevelStatusChanged;
struct TMsgPlayerCreated;
struct TMsgPlayerKilled;

// One row source of the scoreboard for GUI layouts: every player, or the players of one team.
class CScoreBoardProvider final : public gui::IInformationProvider {
 public:
  CScoreBoardProvider(CScoreBoardModule* module, s16 team) : mModule(module), mTeam(team) {}

  s32 GetCount() override;
  void SetCurrentItem(s32 index) override { mRow = index; }
  float GetValue(const qot::HashStringNS& field) override;
  const char* GetText(const qot::HashStringNS& field) override;
  s16 GetTeam() const { return mTeam; }

 private:
  // The row-th score with a valid player of this provider's team, in the board's order.
  const TScore* RowScore(u32* rank) const;

  CScoreBoardModule* mModule;
  s32 mRow = 0;
  s16 mTeam;
};

// The outcome and the gold of the match for the result screen (a GUI data provider).
struct TMatchResultProvider final : gui::IGameDataProvider {
  static constexpr const char* kName = "MatchResultProvider";
  static constexpr u32 kTextSize = 64;

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  // Stores both and tells the GUI's listeners "ShowMatchResult".
  void SetResult(s32 result, s32 gold);
  void Changed() { Touch(); }

  s32 mResult = kMatchResultNone;
  s32 mMatchGold = 0;
  s32 mRewardAmount = 0;
  const char* mRewardSource = nullptr;  // owned by the reward list
  char mText[kTextSize] = {};
};

class CScoreBoardModule final : public IGameModule, public CWeakRefTarget {
 public:
  // The row's player's profile: the active one for the local player, else the one the profiles
  // module keeps for the player (a peer's, a bot's), else the bot manager's for a bot; null when none
  // is known.
  const CPlayerProfile* FindProfile(const TScore& score) const;
  // The alias of the row's player's profile; null when no profile (or an empty alias) is known.
  const char* GetPlayerName(const TScore& score) const;
  static constexpr const char* kName = "ScoreBoardModule";
  static constexpr u16 kNoTeam = 0xFFFF;
  // Changes wait this long after the last one before they are broadcast.
  static constexpr s32 kBroadcastDelayMs = 500;
  // Teams are factions: a match has at most eight in a deathmatch, and bots take their own from 50
  // on. A host naming more team buckets than this is not believed.
  static constexpr u32 kMaxTeamBuckets = 32;
  // A match holds 15 players; records from the network never make the board longer than this.
  static constexpr u32 kMaxScores = 64;

  enum EChanged : u32 { kChangedKills = 1, kChangedDeaths = 2, kChangedScore = 4, kChangedDogtags = 8, kChangedAll = 0xFFFFFFFFu };
  enum EOrder : s32 { kOrderScore = 0, kOrderTeam = 1, kOrderDogtags = 2 };
  // The player profile's figures the rating change reads; false when the profile is not known.
  struct TRating {
    u32 mElo = 0;
    u32 mMatches = 0;
  };
  using TRatingLookup = bool (*)(const qotNetInt64& player, TRating* out);
  // Where the final board of a match goes (the program prints it); one line a call.
  using TReportSink = void (*)(const char* text, bool error);
  // Told once the final board was reported and the peers have had the time to report theirs.
  using TReportStands = void (*)();
  // The final board waits for the peers' last changes: those a peer sends at the end of the match,
  // and those of an award counted after it, sent half a second later. It is reported once the end
  // and the last change counted or heard are this long past.
  static constexpr s32 kFinalBoardQuietMs = 1500;
  // ... but no longer than this after the end: a peer that keeps sending would otherwise hold the
  // board back for good.
  static constexpr s32 kFinalBoardLongestWaitMs = 5000;
  // A device leaving takes its player off the boards of peers still waiting: after its own report
  // it stays this long before the board stands.
  static constexpr s32 kFinalBoardStayMs = 2000;

  struct TScoreStatusOnMigration {
    dtl::vector<TScore> mScores;
  };
  struct TGoldReward {
    char* mSource = nullptr;  // the translated label
    s32 mAmount = 0;
  };

  struct TData : CWeakRefTarget {
    CChannel* mChannel = nullptr;  // "Application"
    dtl::vector<CScoreBoardProvider*> mProviders;
    dtl::vector<TScore> mScores;
    dtl::vector<TScore> mRanking;
    s32 mLastChange = 0;
    s32 mLastBroadcast = -1;
    s32 mClock = 0;  // the game clock as the module manager ticks this module
    TMatchConfig mMatch;
    TMatchResultProvider mResult;
    TScoreStatusOnMigration* mSnapshot = nullptr;
    // No Init since the snapshot: the board kept every value the snapshot holds.
    bool mKeptSinceSnapshot = false;
    dtl::vector<TScore> mPending;
    dtl::vector<qotNetInt64> mReported;
    s32 mLocalEntity = -1;
    dtl::vector<TGoldReward> mGold;
    s32 mGoldIndex = -1;
    WeakPtr<CChannel> mLevelChannel;
    WeakPtr<CLevel> mLevel;
    WeakPtr<CChannel> mNetChannel;  // the network adapter's input channel while listening
    // The program's final board: due from the end of the match until reported, then standing.
    bool mFinalDue = false;
    bool mStandsDue = false;
    s32 mEndedAt = 0;
    // An end of the match was heard since the level was made: a level going away without one was
    // left mid-match (a run cut short), and its board is reported as it stood.
    bool mEndHeard = false;
    s32 mLastHeard = 0;  // the last change taken from the network
    s32 mReportedAt = 0;
  };

  CScoreBoardModule();
  ~CScoreBoardModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CScoreBoardModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // ---- scores ----
  const dtl::vector<TScore>& GetScores() const { return mData->mScores; }
  const TScore* FindScore(const qotNetInt64& player) const;
  const TMatchConfig& GetMatch() const { return mData->mMatch; }
  bool IsTeamMatch() const { return mData->mMatch.mMatchMode != MATCH_MODE_DEATHMATCH; }
  // Heap sort (not stable) so that the better rank comes first; all comparisons unsigned.
  static void Sort(dtl::vector<TScore>& scores, EOrder order);
  static bool Better(const TScore& a, const TScore& b, EOrder order);
  // Ranks with ties over scores sorted in score order: equal score, kills and deaths share a rank.
  static u32 RankAt(const dtl::vector<TScore>& sorted, u32 index);
  // Consecutive scores of one team summed, local when any member is, with the first member's player;
  // only those with a player are kept.
  static void Aggregate(const dtl::vector<TScore>& scores, dtl::vector<TScore>* out);
  // Sorts the board and sends it on "Application" (at most ten entries).
  void SendLocalScoreBoard();
  // Every changed entry to every peer (an invalid target) or to one, ten a message; bits cleared.
  void SendChanges(const qotNetInt64& target);

  // ---- results ----
  // "SendFinishedMatchResults": the outcome of the match for the local player.
  void SendFinishedMatchResults();
  // The Elo update of the local player against the result aggregates (the local one is skipped).
  float ComputeRatingChange(const dtl::vector<TScore>& aggregates, s32 result) const;
  void CheckGoldRewardNotifications(const CPropTable& arguments);
  void NextGoldRewardNotifications(const CPropTable& arguments);
  const dtl::vector<TGoldReward>& GetGoldRewards() const { return mData->mGold; }
  TMatchResultProvider& GetResultProvider() { return mData->mResult; }
  const dtl::vector<CScoreBoardProvider*>& GetProviders() const { return mData->mProviders; }

  // The figures of the players' profiles (the profiles module's, once it is built).
  void SetRatingLookup(TRatingLookup lookup) { mRatingLookup = lookup; }
  static void SetReportSink(TReportSink sink, TReportStands stands = nullptr);
  // The final board as lines: a heading naming score, kills and deaths, then a line a player. A board
  // left before the end of its match is headed as such.
  void ReportFinalScoreBoard(bool matchEnded = true) const;
  // The board as it stands, under the heading given (its counts' names follow it).
  void ReportScoreBoard(const char* heading) const;

  // ---- handlers ----
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnCoinsAdded(const TMsgCoinsAdded* msg);
  void OnPlayerCreated(const TMsgPlayerCreated* msg);
  void OnPlayerLost(const TMsgPlayerLost* msg);
  void OnCheckIsBestPlayerInFaction(const TMsgCheckIsBestPlayerInFaction* msg);
  void OnFillPlayerStatusOnMigration(const TMsgFillPlayerStatusOnMigration* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnLevelLoadedProcessed(const TMsgLevelLoadedProcessed* msg);
  void OnNetUpdateScoreBoard(const TMsgUpdateScoreBoard* msg);
  void OnAwardGiven(const TMsgAwardGiven* msg);

  TData* GetData() const { return mData; }

 private:
  TScore* Find(const qotNetInt64& player);
  TScore* TeamBucket(u16 team, bool create);
  void MergeSnapshot();
  void CreateProviders();
  void DestroyProviders();
  void RegisterProviders();
  void StopListeningToNetwork();
  void ClearGold();
  void ShowGoldReward(const CPropTable& arguments);
  void UpdateFinalReport();
  void PassOnToOtherPlayers(const TMsgUpdateScoreBoard& board);

  TData* mData = nullptr;
  TRatingLookup mRatingLookup = nullptr;
};

}  // namespace qoz::game
