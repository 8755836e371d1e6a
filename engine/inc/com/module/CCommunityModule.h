#pragma once
// qoz::gut::CCommunityModule ("Community"): the game module between the game states and the online
// communities of the "Community" configuration. The states ask for community work with triggers
// ("DoComLogin", "DoComRequestFriends" ...) whose arguments wait in the settings table; the module
// runs one request at a time as a named query of its own query manager, and answers with the
// trigger's name and "_Ok", or with a notification: four settings keys (category, type, text,
// developer text) and then "DoComNotification".
//
// Per configured community it owns the community system (made at the first login), the offline
// report queue and query cache, and the last friends list, leaderboard page and achievement
// progress fetched, which the GUI providers (CCommunityProviders.h) and the game read through the
// accessors.
#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/comCommunityObjects.h"
#include "com/comQuery.h"
#include "com/comQueryResults.h"
#include "com/comSystem.h"
#include "com/module/CQueryExec_CallAllCommunities.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/resLock.h"

namespace qoz {

class CGameStates;
class CSettings;

namespace gut {
class CCommunityModule;
}

namespace com {

// "Community_ReportScore_Values": ';'-separated signed decimal 64-bit values, each read as atoll
// does (leading blanks, a sign, the digits up to the first other character, 0 without any). An
// empty text is no value, a trailing ';' adds none, an empty token between two adds a 0. False
// (out unchanged past what was read) for a token over 255 characters or a value outside 64 bits:
// a cut value would report another score.
bool SplitScoreValues(const char* text, dtl::vector<s64>& out);

}  // namespace com

namespace gut {

class CCommunityModule : public IGameModule {
 public:
  static constexpr const char* kName = "Community";

  struct TCommunity {
    qot::HashStringNS mType;
    resLock mConfig;
    comSystem mSystem;
    com::CReportOffLine* mReportOffLine = nullptr;
    com::CQueryOffLine* mQueryOffLine = nullptr;
    comLeaderboardPage mLeaderboards;
    comAchievementProgressList mAchievementProgress;
    comFriendsList mFriends;
    qot::HashStringCS mLoginName;
    qot::HashStringCS mLoginPassword;
    u8 mLeaderboardConfigRead = 0;
    u8 mAchievementConfigRead = 0;
  };

  // One usable entry of the configuration's "List": its type, the entry, its place in the list.
  struct TConfigEntry {
    qot::HashStringNS mType;
    resLock mEntry;
    s32 mListIndex = 0;
  };
  // The "Community" section: the entries of available types, at most "MaxCommunities" (-1, the
  // default, is no limit; 0 or another negative value gives none).
  static void ReadCommunityList(const resLock& section, dtl::vector<TConfigEntry>& out);

  explicit CCommunityModule(CGameStates* states);
  ~CCommunityModule() override;

  int Init() override;
  void End() override;
  void Update(u32) override {}
  TTypeKey GetTypeId() override { return dtl::TypeId<CCommunityModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The request bodies the triggers run (login is also called by the game's social layer).
  void DoComDisconnect();
  void DoComLogin();
  void DoComLogout();
  void DoComCreateAccount();
  void DoComPushNotification();
  void DoComChangeAccountInfo();
  void DoComChangeAccountExtraInfo();
  void DoComRequestFriends();
  void DoComRequestLeaderboard();
  void DoComReportScore();
  void DoComRequestAchievementProgress();
  void DoComReportAchievementProgress();
  void DoComCancel();
  void DoComSwitchNotificationType();
  void DoComSwitchNotificationCategory();

  // Index i as in "Community_CurrentCommunity". Outside the list every accessor answers empty.
  bool IsValidCommunity(s32 i) const { return i >= 0 && u32(i) < mCommunities.size(); }
  qot::HashStringNS GetCommunityType(s32 i) const;
  comFriendsList GetFriends(s32 i) const;
  comLeaderboardPage GetLeaderboards(s32 i) const;
  comAchievementProgressList GetAchievementProgress(s32 i) const;
  comUser GetLocalUser(s32 i) const;
  comAchievementMgr GetAchievementMgr(s32 i) const;
  comSystem GetSystem(s32 i) const;
  // Creates the system of community i (the dispatcher calls it); 1 when it was made.
  int ConnectCommunity(s32 i);

  u32 GetCommunityCount() const { return mCommunities.size(); }
  TCommunity* GetCommunity(s32 i) { return IsValidCommunity(i) ? &mCommunities[u32(i)] : nullptr; }
  const comQuery& GetCurrentQuery() const { return mCurrentQuery; }
  const comQueryMgr& GetQueryMgr() const { return mQueryMgr; }
  com::CQueryExecContext_CommunityModule& GetExecParams() { return mExecParams; }
  u32 GetPendingReleaseCount() const { return mPendingReleases.size(); }
  const dtl::vector<qot::HashStringNS>& GetRegisteredTriggers() const { return mTriggers; }

  // The query manager's result delegate; public so that tests can hand it a query.
  void OnQueryResult(const comQuery& query);
  // An executor's query to a system (or to a report queue) came back.
  void OnSystemAnswer(const comQuery& answer);
  // The executors that may be waiting for such an answer.
  void AddWaiting(com::CQueryExec_CallAllCommunities* exec);
  void RemoveWaiting(com::CQueryExec_CallAllCommunities* exec);
  const dtl::vector<com::CQueryExec_CallAllCommunities*>& GetWaiting() const { return mWaiting; }

 private:
  using NS = qot::HashStringNS;
  // The request frame: the busy check, the community index, the query.
  bool IsBusy(bool notify);
  void Start(const char* queryName, const res::CRes* params);
  // A request without arguments.
  void StartEmpty(const char* queryName, bool notifyBusy);
  void Notify(const char* category, const char* type, const char* text, const char* developer);
  void NotifyBusy();
  void ReleaseCommunity(TCommunity& community);
  void ReadConfiguration();
  void OnSystemResult(comSystem& system, ESystemResult result, const NS& text);
  void OnSessionResult(comSession& session, ESessionResult result, const NS& text);
  int RunTask(int, qotTask, dtl::any_ptr&);
  CSettings* Settings() const;
  // A text setting, then the setting emptied: passwords stay in the table no longer than it takes
  // to read them.
  qot::HashStringCS TakeSecret(const char* key);

  dtl::vector<comSystem> mPendingReleases;
  dtl::vector<TCommunity> mCommunities;
  dtl::vector<NS> mTriggers;
  CGameStates* mStates = nullptr;
  comQueryMgr mQueryMgr;
  com::CQueryExecContext_CommunityModule mExecParams;
  qotTaskQueue mQueue;
  qotTask mTask;
  comQuery mCurrentQuery;
  dtl::vector<com::CQueryExec_CallAllCommunities*> mWaiting;
};

}  // namespace gut
}  // namespace qoz
