#pragma once
// qoz::com::CQueryExec_CallAllCommunities: the executor the community module runs every community
// request with. It takes the query to the current community, or one after the other to every
// community of the module's list, and before forwarding it makes sure that the community's system
// exists, is connected and logged in, has read its leaderboard and achievement configuration and has
// replayed its offline report queue. The answers are collected into one result record; a failed
// cacheable read is answered from the community's offline query cache, a failed report is kept in
// its offline report queue, and single-community requests the community guards get a one-minute
// time-out.
//
// Sub-queries are sent with the module's answer delegate, which hands each answer to the executor
// waiting for it: an executor gone meanwhile is never called.
#include "com/comQuery.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "res/CRes.h"
#include "sal/TDateTime.h"

namespace qoz {
namespace gut {
class CCommunityModule;
}

namespace com {

// The context the community module binds its executors to: the module (its community list), whether
// a request goes to every community, and the current community's index ("Community_CurrentCommunity").
struct CQueryExecContext_CommunityModule : IQueryExecContext {
  gut::CCommunityModule* mOwner = nullptr;
  bool mCallAll = false;
  s32 mCommunity = -1;
};

class CQueryExec_CallAllCommunities : public IQueryExec {
 public:
  enum EState : s32 {
    kStart = 0,
    kNextCommunity = 1,
    kCommunity = 2,
    kConnect = 3,
    kWaitConnect = 4,
    kNeedLogin = 5,
    kLogin = 6,
    kWaitLogin = 7,
    kLeaderboardConfig = 8,
    kWaitLeaderboardConfig = 9,
    kAchievementConfig = 10,
    kWaitAchievementConfig = 11,
    kReports = 12,
    kWaitReports = 13,
    kForward = 14,
    kWaitForward = 15,
    kKeepReport = 16,
  };
  static constexpr s32 kTimeOutMs = 60000;

  // The module's factory: a new executor bound to the context, or null.
  static IQueryExec* Create(IQueryExecContext* context);

  CQueryExec_CallAllCommunities() = default;
  ~CQueryExec_CallAllCommunities() override;

  bool Init(IQueryExecContext* context);
  void End() override;
  void Update() override;
  bool IsFinished() const override { return mFinished; }
  void Cancel(const qot::HashStringNS& reason) override;

  // A sub-query came back; any query but the one waited for is ignored.
  void OnSubQuery(const comQuery& query);
  // The time-out's expiry.
  void OnTimeOut(qotNetInt64 id);

  s32 GetState() const { return mState; }
  const comQuery& GetSubQuery() const { return mSubQuery; }
  const qotNetInt64& GetTimeOutId() const { return mTimeOut; }
  bool IsCancelled() const { return mCancelled; }

 private:
  gut::CCommunityModule* Owner() const;
  u32 CommunityCount() const;
  bool Supports(s32 kind) const;
  bool IsDown() const;
  bool LostCheck();
  bool FailDropped();
  void Send(const char* name, const res::CRes* params, s32 waitState, const char* code, const char* refusal);

  void Store(const resLock& record);
  void Fail(const char* code, const char* message);
  void FailWithResult(const resLock& result, const char* code, const char* message);
  void Advance();
  void Finish();
  void RemoveTimeOut();
  // The community's type as text, for the messages.
  const char* TypeText() const;

  s32 mState = kStart;
  bool mFinished = false;
  comQuery mSubQuery;
  s32 mIndex = -1;
  // The community being worked on, by index into the module's list (-1: none).
  s32 mCurrent = -1;
  s32 mCurrentParameter = -1;
  res::CRes mResult;
  bool mHasResult = false;
  res::CRes mLastFailure;
  bool mHasFailure = false;
  sal::TDateTime mCachedDateTime;
  qotNetInt64 mTimeOut;
  bool mCancelled = false;
  qot::HashStringNS mCancelReason;
};

}  // namespace com
}  // namespace qoz
