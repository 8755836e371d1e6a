#pragma once
// The social layer's catalogue of leaderboards: one record per leaderboard with the category its
// community knows it by, the default values of its requests (time scope, range, player scope), its
// texts and icons, and the rows and the player's own entry as last received from the community. The
// request queue asks for leaderboards and hands each answer here (OnLeaderboardReceived); menus and
// metrics rules read it by the game's own name. With "SyncronizeLeaderboards" the player's scores of
// linked leaderboards are kept equal (PropagateLinked).
//
// Time scopes: 0 all time, 1 week, 2 today.
#include "Social/CHelper.h"
#include "Social/CLinkClosure.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
class comLeaderboardPage;
}  // namespace qoz

namespace qoz::social {

class CLeaderboards {
 public:
  using TName = qot::HashStringNS;
  // A player's name as the community spells it: a name interned without regard to case would show
  // in the spelling another text of those letters was first made with ("inkwell" for "Inkwell").
  using TPlayerName = qot::HashStringCS;
  using TIcons = CHelper::TIconList;

  // Rows beyond this are never stored, whatever a community sends or a request asks for.
  static constexpr u32 kMaxRows = 1000;
  // A row's display name is cut to this many bytes.
  static constexpr u32 kMaxRowName = 64;

  struct TLeaderboard {
    struct TRow {
      TPlayerName mName;
      s64 mScore = 0;
      s32 mRank = 0;
    };
    TPlayerName mPlayerName;
    s64 mPlayerScore = 0;
    s32 mPlayerRank = 0;
    TName mCategory;
    s32 mCommunity = CHelper::kGameCenter;
    TName mName;
    s32 mTimeScope = 0;
    u32 mMinRange = 0;
    u32 mMaxRange = 0;
    bool mGlobal = false;
    bool mLoaded = false;
    TName mUnit;
    u32 mDecimals = 0;
    bool mIsVisible = false;
    dtl::vector<TRow> mRows;
    dtl::vector<TName> mLinked;
    TIcons mIcons;
    TName mTitle;
    TName mDescription;
    s32 mLoadedTimeScope = 2;
    bool mLoadedGlobal = false;
  };

  static CLeaderboards* GetInstance();
  static void DestroyInstance();
  static bool Exists();

  CLeaderboards() = default;
  CLeaderboards(const CLeaderboards&) = delete;
  CLeaderboards& operator=(const CLeaderboards&) = delete;

  void Load(const char* fileName);
  void Load(const resLock& root);

  u32 GetCount() const { return mLeaderboards.size(); }
  s32 IndexOf(const TName& name) const;
  const TLeaderboard* Find(const TName& name) const;
  const TLeaderboard& GetLeaderboard(u32 index) const { return mLeaderboards[index]; }
  // Unknown names and rows answer empty values.
  TName GetName(u32 index) const;
  TName GetCategory(const TName& name) const;
  s32 GetCommunity(const TName& name) const;
  s32 GetTimeScope(const TName& name) const;
  u32 GetMinRange(const TName& name) const;
  u32 GetMaxRange(const TName& name) const;
  bool IsGlobal(const TName& name) const;
  TPlayerName GetPlayerName(const TName& name) const;
  s64 GetPlayerScore(const TName& name) const;
  s32 GetPlayerRank(const TName& name) const;
  u32 GetRowCount(const TName& name) const;
  TPlayerName GetRowName(const TName& name, u32 row) const;
  s64 GetRowScore(const TName& name, u32 row) const;
  s32 GetRowRank(const TName& name, u32 row) const;

  bool IsLoaded(const TName& name, s32 timeScope, bool global) const;
  bool AreAllLoaded() const;
  void Invalidate(const TName& name);
  void MarkAllLoaded();

  // Takes the rows and the player's entry from the community module's last received page of the
  // record's community. At most maxRows rows (and never more than kMaxRows) are kept.
  bool OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, u32 maxRows = kMaxRows);
  // The same from a page at hand.
  bool OnLeaderboardReceived(const TName& name, s32 timeScope, bool global, const comLeaderboardPage& page,
                             u32 maxRows = kMaxRows);

  void PropagateLinked();
  bool IsLinkedDone() const { return mLinkedDone; }
  bool IsSynchronizeLinked() const { return mSynchronizeLinked; }
  void ReleaseSprites();

 private:
  TLeaderboard* FindRecord(const TName& name);
  void ReadEntry(const resLock& entry);

  dtl::vector<TLeaderboard> mLeaderboards;
  bool mLinkedDone = false;
  bool mSynchronizeLinked = false;
  dtl::vector<TName> mIconConfigurations;
  bool mAutoCreateSprites = false;

  mutable catalogue::CNameIndex mIndex;
};

}  // namespace qoz::social
