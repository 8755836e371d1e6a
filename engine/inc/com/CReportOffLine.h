#pragma once
// The offline report queue of one community: reports (scores, achievement progress) that could not
// be sent are kept in "ReportOffLine_<community>_<instance>.cfg" in the writable data folder and
// sent again after the next login, when the dispatcher asks for the query "ReportOffLine". Its
// executor replays the logged-in player's reports one at a time through the community system, in
// file order, and removes each one the community accepts; rejected reports and those of other
// players stay in the file.
//
// A replay walks the list it loaded when it started. A report added meanwhile goes to the file
// beside that list and waits for the next replay. Queries whose parameters carry a password are
// never queued.
#include "com/CUniqueProcess.h"
#include "com/comQuery.h"
#include "com/comSystem.h"
#include "com/comUser.h"
#include "qot/dtl/vector.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::com {

class CReportOffLine {
 public:
  enum eProcess : s32 { eProcess_ReportOffLine = 0 };
  enum eSubProcess : s32 { eSubProcess_None = 0 };

  struct TContext : IQueryExecContext {
    CReportOffLine* mQueue = nullptr;
  };

  // Every accepted report rewrites the file at once, so that a crash never sends it twice: the
  // queue is bounded to keep a replay's writes in proportion. Past the bound Add answers false; a
  // longer file was not written here and reads as damaged.
  static constexpr u32 kMaxPending = 256;

  CReportOffLine() = default;
  virtual ~CReportOffLine();
  CReportOffLine(const CReportOffLine&) = delete;
  CReportOffLine& operator=(const CReportOffLine&) = delete;

  // Lets the system go, drops a replay still running (its delegate is not called), removes the task
  // and empties the pending list.
  virtual void End();

  // Starts over for the community with its own query manager; the file is not read here.
  bool Init(const qot::HashStringNS& communityName, s32 instance);
  // The file's reports become the pending list (the replay's cursor on the first). False when it
  // holds none, or is damaged (reported; the next save replaces it). Stray entries that are no
  // reports are reported and left out; the reports beside them stay.
  bool Load();
  // Writes the pending list, then the reports added during a replay.
  bool Save();
  // Appends a report of the current user to the file. False without a user, for a query carrying a
  // password, when the file already holds kMaxPending reports, or when it could not be written.
  bool Add(const qot::HashStringNS& reportName, const res::CRes* params);
  // Only "ReportOffLine": starts the replay for the system's logged-in player. Empty while one runs.
  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params, const comQuery::TResultDelegate& delegate);
  void ClearUser() { mUser.Reset(); }
  void SetSystem(const comSystem& system) { mSystem = system; }
  void SetUser(const comUser& user) { mUser = user; }

  bool GetFile(char* path, u32 capacity) const;
  const comSystem& GetSystem() const { return mSystem; }
  const comUser& GetUser() const { return mUser; }
  const comQueryMgr& GetManager() const { return mManager; }
  bool IsBusy() const { return mProcesses.IsBusy(); }
  bool IsActive() const { return mActive; }

  // The replay's walk over the pending list.
  u32 GetPendingCount() const { return mPending.size(); }
  u32 GetCursor() const { return mCursor; }
  const resLock* GetPendingAtCursor() const { return mCursor < mPending.size() ? &mPending[mCursor] : nullptr; }
  void SkipAtCursor() { ++mCursor; }
  // The accepted report leaves the list and the file; the cursor then stands on the next report.
  bool RemoveAtCursor();

 private:
  void OnReplayDone(const comQuery& query);
  int RunTask(int, qotTask, dtl::any_ptr&);

  qot::HashStringNS mCommunityName;
  s32 mInstance = 0;
  comSystem mSystem;
  comUser mUser;
  bool mActive = false;
  qotTaskQueue mQueue;
  qotTask mTask;
  CUniqueProcess<eProcess, eSubProcess> mProcesses;
  comQueryMgr mManager;
  TContext mContext;
  res::CRes mFile;
  dtl::vector<resLock> mPending;
  u32 mCursor = 0;
  // Reports added while a replay walks mPending: in the file after it, not in the walk.
  dtl::vector<res::CRes> mAdded;
};

// The executor of "ReportOffLine".
class CQueryExecReportOffLine : public IQueryExec {
 public:
  static IQueryExec* Create(IQueryExecContext* context);

  void Update() override;
  bool IsFinished() const override { return mFinished; }
  void Cancel(const qot::HashStringNS& reason) override;

 private:
  void SendNext();
  void OnSent();

  CReportOffLine* mQueue = nullptr;
  s32 mState = 0;
  bool mFinished = false;
  bool mCancelRequested = false;
  comQuery mSent;
};

}  // namespace qoz::com
