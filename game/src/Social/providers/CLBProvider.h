#pragma once
// The data of a set of leaderboard tables for the leaderboard table control ("LBTable"): the
// tables' definitions come from the layout (an array of dictionaries: "Filters", "Leaderboard",
// "MaxUsers", "Title", "DebugUserRank"); Update asks the community manager for each leaderboard by
// period and scope once its set-up is done and, once the leaderboards cache holds it, copies up to
// "MaxUsers" rows, adding the local player's own row after them when his rank lies further down.
//
// The community manager and the cache are looked up at each Update, never kept: either may go
// (the game's end, a restart) while a control still shows its tables. Game thread only.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::social {
class CCommunityManagerModule;
class CLeaderboards;
}  // namespace qoz::social

namespace qoz::social::providers {

class CLBProvider {
 public:
  using TText = dtl::basic_string<char>;
  // Layout data is bounded: at most this many tables and rows a table; titles are cut to fit.
  static constexpr u32 kMaxTables = 64;
  static constexpr u32 kMaxRows = 1000;
  static constexpr u32 kMaxTitle = 256;
  // The rows asked of the community: ranks 1 to 100.
  static constexpr s32 kRequestRows = 100;

  enum EState : s32 { kDefined = 0, kRequested = 2, kFilled = 3 };
  enum EScope : s32 { kGlobal = 0, kFriends = 1 };
  enum EPeriod : s32 { kThisWeek = 0, kToday = 1, kAllTime = 2 };

  struct TLeaderboard {
    dtl::vector<u64> mScores;
    dtl::vector<TText> mNames;
    dtl::vector<u32> mRanks;
    u32 mUserRow = 0;
    u32 mMaxUsers = 0;
    TText mTitle;
    s32 mState = kDefined;
    s32 mScope = kGlobal;
    s32 mPeriod = kAllTime;
    qot::HashStringNS mLeaderboard;
    u32 mDebugUserRank = 0;
  };

  CLBProvider();

  void Clear();
  // One table per element of the definition array; count receives the number of tables.
  void Load(const resLock& definitions, u32& count);
  void Update();
  bool IsLoading() const;

  const dtl::vector<u64>* GetScores(u32 table) const;
  const dtl::vector<TText>* GetNames(u32 table) const;
  const dtl::vector<u32>* GetRanks(u32 table) const;
  const u32* GetUserRow(u32 table) const;
  const TText* GetTitle(u32 table) const;
  u32 GetTableCount() const { return mTables.size(); }
  const TLeaderboard* GetTable(u32 table) const { return table < mTables.size() ? &mTables[table] : nullptr; }
  // For benches and tests that bring their own rows.
  TLeaderboard* EditTable(u32 table) { return table < mTables.size() ? &mTables[table] : nullptr; }

  // The cache's time-scope code of a period: 0 all time, 1 this week, 2 today.
  static s32 PeriodCode(s32 period);
  // Copies the cached leaderboard's rows into the table (at most its "MaxUsers"), the local player's
  // row after them when he ranks further down; the table is filled.
  static void Fill(TLeaderboard& table, const CLeaderboards& cache);

  dtl::vector<TLeaderboard> mTables;
};

}  // namespace qoz::social::providers
