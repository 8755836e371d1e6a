#pragma once
// The lists the game browses, made from finished community queries: the local player's achievement
// progress ("RequestAchievementProgress"), his friends ("RequestFriends") and one leaderboard page
// ("RequestLeaderboard"). Friends and leaderboard rows are users of the community's system, created
// or refreshed through it, so one player is one comUser in every list. Each list keeps whether its
// answer came from the offline cache, and when it was made.
//
// Readers of the documents check every index against what is really there: a page's column count
// is bounded (kMaxColumns), column texts the document lacks are empty, and every getter answers a
// neutral value past its count.
#include "com/comQuery.h"
#include "com/comRecords.h"
#include "com/comUser.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"
#include "sal/TDateTime.h"

namespace qoz {

namespace com {
class CSystem;

// What every list keeps of its query: whether the answer came from the offline cache, and when.
class CQueryResultList : public CComObject {
 public:
  bool mFromCache = false;
  sal::TDateTime mDateTime;

 protected:
  // Starts the list over from the query: active, its flag and date-time taken; the result's tree.
  resLock Begin(const comQuery& query);
};

class CAchievementProgressList : public CQueryResultList {
 public:
  bool InitFromQuery(const comQuery& query);

  dtl::vector<comAchievementProgress> mItems;
};

class CFriendsList : public CQueryResultList {
 public:
  bool InitFromQuery(const comQuery& query, CSystem* system);

  dtl::vector<comUser> mFriends;
};

class CLeaderboardPage : public CQueryResultList {
 public:
  // More columns than any board shows: a document asking for more gets this many.
  static constexpr s32 kMaxColumns = 64;

  bool InitFromQuery(const comQuery& query, CSystem* system);

  qot::HashStringNS mCategory;
  qot::HashStringNS mRange;
  qot::HashStringNS mTimeScope;
  qot::HashStringNS mPlayerScope;
  s32 mNumColumns = 0;
  s32 mRowCount = 0;
  s32 mMaxRows = 0;
  dtl::vector<qot::HashStringNS> mColumnTexts;
  dtl::vector<qot::HashStringNS> mSecondTexts;
  dtl::vector<comScore> mRows;
  comScore mMyScore;
};

}  // namespace com

class comAchievementProgressList : public comHandle<com::CAchievementProgressList> {
 public:
  using comHandle::comHandle;
  u32 GetCount() const { return mObject ? mObject->mItems.size() : 0; }
  comAchievementProgress GetItem(u32 i) const {
    return mObject && i < mObject->mItems.size() ? mObject->mItems[i] : comAchievementProgress();
  }
  bool IsOffLine() const { return mObject && mObject->mFromCache; }
  sal::TDateTime GetDateTime() const { return mObject ? mObject->mDateTime : sal::TDateTime(); }
};

class comFriendsList : public comHandle<com::CFriendsList> {
 public:
  using comHandle::comHandle;
  u32 GetCount() const { return mObject ? mObject->mFriends.size() : 0; }
  comUser* GetFriend(u32 i) const { return mObject && i < mObject->mFriends.size() ? &mObject->mFriends[i] : nullptr; }
  bool IsOffLine() const { return mObject && mObject->mFromCache; }
  sal::TDateTime GetDateTime() const { return mObject ? mObject->mDateTime : sal::TDateTime(); }
};

class comLeaderboardPage : public comHandle<com::CLeaderboardPage> {
 public:
  using comHandle::comHandle;
  s32 GetNumColumns() const { return mObject ? mObject->mNumColumns : 0; }
  s32 GetRowCount() const { return mObject ? mObject->mRowCount : 0; }
  s32 GetMaxRows() const { return mObject ? mObject->mMaxRows : 0; }
  qot::HashStringNS GetColumnText(u32 i) const {
    return mObject && i < mObject->mColumnTexts.size() ? mObject->mColumnTexts[i] : qot::HashStringNS();
  }
  qot::HashStringNS GetCategory() const { return mObject ? mObject->mCategory : qot::HashStringNS(); }
  qot::HashStringNS GetRange() const { return mObject ? mObject->mRange : qot::HashStringNS(); }
  qot::HashStringNS GetTimeScope() const { return mObject ? mObject->mTimeScope : qot::HashStringNS(); }
  qot::HashStringNS GetPlayerScope() const { return mObject ? mObject->mPlayerScope : qot::HashStringNS(); }
  comScore GetRow(u32 i) const { return mObject && i < mObject->mRows.size() ? mObject->mRows[i] : comScore(); }
  comScore GetMyScore() const { return mObject ? mObject->mMyScore : comScore(); }
  bool IsOffLine() const { return mObject && mObject->mFromCache; }
  sal::TDateTime GetDateTime() const { return mObject ? mObject->mDateTime : sal::TDateTime(); }
  bool IsMyPlayerInRows() const;
};

}  // namespace qoz
