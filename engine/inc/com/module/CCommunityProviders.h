#pragma once
// The GUI data providers of the community lists the community module fetched, as tables a layout
// binds to (a table view's "tableprovider", or [provider, "cell", row, column] parameters):
// "AchievementsProvider" (the local player's achievement progress), "FriendsProvider" (his friends)
// and "LeaderboardProvider" (one leaderboard page). Row 0 is the title row. Each answers "rows",
// "cols" ("columns"), "titlerows" and "columnwidth" as numbers and "cell" as text; the leaderboard
// also answers "PlayerName" (the nick of the row the index names).
//
// A returned text lives in a buffer of the provider kind until its next text query. The achievements
// and leaderboard providers build every cell's text once per list; friends are written when asked.
// Each new list moves the change stamp, so that a bound table shows it.
#include "com/comQueryResults.h"
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"

namespace qoz::res {
class CRes;
}

namespace qoz::gut {

// The shared part: registration, the cell index of a bound query, the text cache.
class CCommunityListProvider : public gui::IGameDataProvider {
 public:
  static constexpr u32 kTextBuffer = 4096;

  ~CCommunityListProvider() override;
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  float GetFloat(const gui::CGameDataQuery& query) override;

  virtual s32 GetRows() const = 0;
  virtual s32 GetColumns() const = 0;
  virtual float GetColumnWidth(s32 column) const = 0;

  // A resource tree in its text form, cut at a character boundary to what the buffer holds; the
  // empty text for no tree.
  static void WriteResourceText(const res::CRes* tree, char* out, u32 capacity);

 protected:
  CCommunityListProvider();
  // Registers with the GUI's game-data manager (when there is one); the constructors of the
  // providers call it once they can answer their name.
  void Register();
  // The manager finds a provider by its name: each provider leaves it in its own destructor, while
  // it can still answer its name.
  void Unregister();
  // The cell text of (row, column), into the buffer given (kTextBuffer bytes).
  virtual void CellText(s32 row, s32 column, char* out) const = 0;
  void BuildCache();
  void FreeCache();
  // The cached text of the index, or null outside the table.
  const char* CachedCell(s64 index) const;
  static s64 IndexOf(const gui::CGameDataQuery& query);

  dtl::vector<char*> mCache;
  s32 mCacheRows = 0;
  s32 mCacheColumns = 0;
  gui::CGameDataManager* mManager = nullptr;
};

class CAchievementsProvider : public CCommunityListProvider {
 public:
  explicit CAchievementsProvider(const comAchievementProgressList& list);
  ~CAchievementsProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("AchievementsProvider"); }
  void Refresh(const comAchievementProgressList& list);
  const char* GetString(const gui::CGameDataQuery& query) override;

  s32 GetRows() const override;
  s32 GetColumns() const override { return 3; }
  float GetColumnWidth(s32 column) const override;

 protected:
  void CellText(s32 row, s32 column, char* out) const override;

 private:
  comAchievementProgressList mList;
};

class CFriendsProvider : public CCommunityListProvider {
 public:
  CFriendsProvider(const comFriendsList& list, bool extraInfo);
  ~CFriendsProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("FriendsProvider"); }
  void Refresh(const comFriendsList& list) {
    mList = list;
    Touch();
  }
  const char* GetString(const gui::CGameDataQuery& query) override;

  s32 GetRows() const override;
  s32 GetColumns() const override;
  float GetColumnWidth(s32 column) const override;

 protected:
  void CellText(s32 row, s32 column, char* out) const override;

 private:
  comFriendsList mList;
  bool mExtraInfo = false;
};

class CLeaderboardProvider : public CCommunityListProvider {
 public:
  CLeaderboardProvider(const comLeaderboardPage& page, bool extraInfo);
  ~CLeaderboardProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("LeaderboardProvider"); }
  void Refresh(const comLeaderboardPage& page);
  const char* GetString(const gui::CGameDataQuery& query) override;

  s32 GetRows() const override;
  s32 GetColumns() const override;
  float GetColumnWidth(s32 column) const override;

 protected:
  void CellText(s32 row, s32 column, char* out) const override;

 private:
  comLeaderboardPage mPage;
  bool mExtraInfo = false;
};

}  // namespace qoz::gut
