#pragma once
// The Game Center leaderboard service: "RequestConfigParams" loads the categories and rebuilds the
// fixed range ("Range_1_100") and scopes (all time, week, today; global, friends only);
// "RequestLeaderboard" gives one page of scores with the players' names and the local player's
// own score ("MyPlayerScore"); "ReportScore" reports the first of its "valores".
//
// Players are matched to scores by identifier: a score whose player the platform does not name
// keeps an empty name.
#include "com/comRecords.h"
#include "com/gcenter/CGCenterService.h"
#include "res/CRes.h"

namespace qoz::com {

enum ELeaderboardMgrProcess_GCenter : s32 {
  eLeaderboardProcess_RequestConfigParams = 0,
  eLeaderboardProcess_RequestLeaderboard = 1,
  eLeaderboardProcess_ReportScore = 2,
};

// The name records: a text and an id, and the values each kind carries.
template <class TBase>
class CLeaderboardName_GCenter : public TBase {
 public:
  bool Init(const qot::HashStringNS& id, const qot::HashStringNS& text) {
    this->End();
    mText = qot::HashStringNS();
    mId = qot::HashStringNS();
    if (!TBase::Init()) {
      this->End();
      return false;
    }
    mText = text;
    mId = id;
    return true;
  }
  qot::HashStringNS GetText() const override { return mText; }
  qot::HashStringNS GetId() const override { return mId; }

  qot::HashStringNS mText;
  qot::HashStringNS mId;
};
class CLeaderboardCategory_GCenter : public CLeaderboardName_GCenter<CLeaderboardCategory> {};
class CLeaderboardRange_GCenter : public CLeaderboardName_GCenter<CLeaderboardRange> {
 public:
  s32 mFirst = 0;
  s32 mCount = 0;
};
class CLeaderboardTimeScope_GCenter : public CLeaderboardName_GCenter<CLeaderboardTimeScope> {
 public:
  s32 mValue = 0;
};
class CLeaderboardPlayerScope_GCenter : public CLeaderboardName_GCenter<CLeaderboardPlayerScope> {
 public:
  s32 mValue = 0;
};

class CLeaderboardMgr_GCenter : public CGCenterService<CLeaderboardMgr, ELeaderboardMgrProcess_GCenter> {
 public:
  const dtl::vector<comLeaderboardCategory>* GetCategories() const override { return &mCategories; }
  const dtl::vector<comLeaderboardRange>* GetRanges() const override { return &mRanges; }
  const dtl::vector<comLeaderboardTimeScope>* GetTimeScopes() const override { return &mTimeScopes; }
  const dtl::vector<comLeaderboardPlayerScope>* GetPlayerScopes() const override { return &mPlayerScopes; }
  comLeaderboardCategory FindCategory(const qot::HashStringNS& id) const;
  comLeaderboardRange FindRange(const qot::HashStringNS& id) const;
  comLeaderboardTimeScope FindTimeScope(const qot::HashStringNS& id) const;
  comLeaderboardPlayerScope FindPlayerScope(const qot::HashStringNS& id) const;

  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) override;

 protected:
  const char* GetLogName() const override { return "CLeaderboardMgr_GCenter"; }
  const TNamedProcess* GetNames(u32& count) const override;
  CQueryExec_GCenter* CreateExec() override;
  void OnFinished(const comQuery& query) override;

 private:
  void MakeFixedLists();

  dtl::vector<comLeaderboardCategory> mCategories;
  dtl::vector<comLeaderboardRange> mRanges;
  dtl::vector<comLeaderboardTimeScope> mTimeScopes;
  dtl::vector<comLeaderboardPlayerScope> mPlayerScopes;
};

class CQueryExec_Leaderboard_GCenter : public CQueryExec_GCenter {
 public:
  void End() override;

  res::CEditResRef GetCategoriesCursor() const { return mCategories; }
  res::CEditResRef GetRowsCursor() const { return mRows; }
  res::CEditResRef GetOwnScoreCursor() const { return mOwnScore; }
  // The page's figures, written beside the rows.
  void SetPage(s32 maxRows) {
    mMaxRows = maxRows;
    mNumColumns = 1;
    mColumnTexts.clear();
    mColumnTexts.push_back(qot::HashStringNS("Value"));
  }

 protected:
  bool Start(const qot::HashStringNS& name, const resLock& params) override;
  bool WriteSuccessPayload(res::CEditResRef root) override;
  void WriteFailurePayload(res::CEditResRef root) override;

 private:
  bool mPage = false;
  res::CEditResRef mCategories;
  res::CEditResRef mRows;
  res::CEditResRef mOwnScore;
  s32 mMaxRows = 0;
  s32 mNumColumns = 0;
  dtl::vector<qot::HashStringNS> mColumnTexts;
};

class Leaderboard_GameCenterManager : public CGCenterPlatform {
 public:
  static constexpr u32 kPlayersPerRequest = 100;

  void loadCategoryTitles();
  // An empty category asks for the platform's default board.
  void retrieveScores(const char* category, s32 location, s32 length, s32 timeScope, s32 playerScope);
  void reportScore(s64 value, const char* category);

 protected:
  void OnAnswer(s32 op, const TGKError& error, const resLock& answer) override;

 private:
  CQueryExec_Leaderboard_GCenter* Exec() const { return static_cast<CQueryExec_Leaderboard_GCenter*>(mQueryExec); }
  void LoadPlayersInfo();
  void WritePage();

  // The scores answer, kept while the players are asked for.
  res::CRes mScores;
  dtl::vector<qot::HashStringCS> mIds;
  u32 mNext = 0;
  // What the platform said of each player asked for.
  dtl::vector<qot::HashStringNS> mPlayerIds;
  dtl::vector<qot::HashStringCS> mAliases;
  dtl::vector<u8> mFriends;
};

}  // namespace qoz::com
