#pragma once
// Queries: every asynchronous operation of the online layer is a named, counted request object with
// its parameters, its result tree and a completion delegate. A query manager keeps a registry of
// executor factories by query name; asking it for a query creates the query and a new executor from
// the first factory registered under that name. The manager's task ("CQueryMgr", priority 1) steps
// every running executor once per tick, and when one has finished the query is marked finished,
// handed to its delegate and the executor is destroyed.
//
// Executors come from cfg::CreateObject: the manager destroys them with cfg::DestroyObject.
#include "com/comHandle.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "sal/TDateTime.h"

namespace qoz {

namespace res {
class EditRes;
}

namespace com {
class CComQuery;
class CQueryMgr;
class IQueryExec;
class IQueryExecContext;
}  // namespace com

class comQuery : public comHandle<com::CComQuery> {
 public:
  using TResultDelegate = dtl::delegate<void(const comQuery&)>;
  using comHandle::comHandle;

  // An empty handle answers the empty name, null, the zero date-time and false.
  qot::HashStringNS GetName() const;
  const res::CRes* GetParams() const;
  const res::CRes* GetResult() const;
  sal::TDateTime GetDateTime() const;
  bool IsOffLine() const;
  bool IsFinished() const;
  // Every executor of the query's manager still working for this query is asked to stop; the query
  // then completes at the next tick with the cancellation result. Nothing once it has left the
  // running list, or for a query without a manager.
  void Cancel(const qot::HashStringNS& reason) const;
};

// (context) -> a new executor already initialised with that context, or null.
using TQueryExecFactory = dtl::delegate<com::IQueryExec*(com::IQueryExecContext*)>;

class comQueryMgr : public comHandle<com::CQueryMgr> {
 public:
  using comHandle::comHandle;

  // Each does nothing on an empty handle and answers false, 0 or an empty query.
  bool Init() const;
  void End() const;
  bool RegisterExec(const TQueryExecFactory& factory, const qot::HashStringNS& name,
                    com::IQueryExecContext* context) const;
  comQuery CreateQuery(const qot::HashStringNS& name, const res::CRes* params,
                       const comQuery::TResultDelegate& delegate) const;
  comQuery CreateErrorQuery(const qot::HashStringNS& name, const res::CRes* params, const qot::HashStringNS& code,
                            const qot::HashStringNS& message, const comQuery::TResultDelegate& delegate) const;
  void ClearExecs() const;
  int Update() const;
};

namespace com {

class CComQuery : public dtl::CRefCount {
 public:
  CComQuery() = default;
  ~CComQuery() override;
  CComQuery(const CComQuery&) = delete;
  CComQuery& operator=(const CComQuery&) = delete;

  // When started: clears started and lets the manager go.
  virtual void Reset();

  bool Start(u32 id, const qot::HashStringNS& name, const res::CRes* params, const comQueryMgr& manager);
  // Both stamp the result with the current time. False when the tree could not be converted (the
  // result is then left as it was).
  bool SetResult(res::EditRes& tree);
  bool SetResult(const res::CRes& result);

  const qot::HashStringNS& GetName() const { return mName; }
  const res::CRes& GetParams() const { return mParams; }
  const res::CRes& GetResult() const { return mResult; }
  const sal::TDateTime& GetDateTime() const { return mDateTime; }
  u32 GetId() const { return mId; }
  bool IsFinished() const { return mFinished; }
  bool IsStarted() const { return mStarted; }
  bool IsFromCache() const { return mFromCache; }
  const comQueryMgr& GetManager() const { return mManager; }
  // A started query that can no longer finish: its executor was dropped (ClearExecs, or its manager
  // went) before it finished.
  bool IsDropped() const { return !mStarted && !mFinished; }

  void SetFinished() { mFinished = true; }
  void SetFromCache(bool fromCache) { mFromCache = fromCache; }
  // An answer taken from a cache carries the date it was fetched, set after SetResult stamped now.
  void SetDateTime(const sal::TDateTime& dateTime) { mDateTime = dateTime; }

 private:
  void StampNow();

  qot::HashStringNS mName;
  res::CRes mParams;
  res::CRes mResult;
  sal::TDateTime mDateTime;
  bool mFinished = false;
  u32 mId = 0;
  bool mFromCache = false;
  comQueryMgr mManager;
  bool mStarted = false;
};

// Through this an executor reaches the back end that registered it: back ends embed records
// derived from it, each holding a pointer back to the back end.
class IQueryExecContext {
 public:
  virtual ~IQueryExecContext() = default;
};

class IQueryExec {
 public:
  IQueryExec() = default;
  virtual ~IQueryExec();
  IQueryExec(const IQueryExec&) = delete;
  IQueryExec& operator=(const IQueryExec&) = delete;

  // When active: clears active, the result delegate and the query. Concrete executors drop their
  // own resources first.
  virtual void End();
  // One step of work, once per manager tick while not finished.
  virtual void Update() = 0;
  virtual bool IsFinished() const = 0;
  // Stops the work and stores a cancellation result ("Process canceled %s" by convention).
  virtual void Cancel(const qot::HashStringNS& reason) = 0;

  bool Init(IQueryExecContext* context);
  // Store the result record in the query: "Response" 1 alone, or "Response" 0 with the code and the
  // developer message (each only when not empty).
  bool FinishOk();
  bool FinishWithError(const qot::HashStringNS& code, const qot::HashStringNS& message);

  bool IsActive() const { return mActive; }
  IQueryExecContext* GetContext() const { return mContext; }
  const comQuery& GetQuery() const { return mQuery; }

 protected:
  friend class CQueryMgr;

  bool mActive = false;
  IQueryExecContext* mContext = nullptr;
  comQuery mQuery;
  comQuery::TResultDelegate mResultDelegate;
};

// Fails at its first update with the code and the message it was made with.
class CQueryExecError : public IQueryExec {
 public:
  bool Init(const qot::HashStringNS& code, const qot::HashStringNS& message);
  void Update() override;
  bool IsFinished() const override { return mFinished; }
  void Cancel(const qot::HashStringNS&) override {}

 private:
  s32 mState = 0;
  bool mFinished = false;
  qot::HashStringNS mCode;
  qot::HashStringNS mMessage;
};

// Succeeds at its first update: what back ends register for operations their platform does not need.
class CQueryExecImmediateOk : public IQueryExec {
 public:
  // The factory to register.
  static IQueryExec* Create(IQueryExecContext* context);

  void Update() override;
  bool IsFinished() const override { return mFinished; }
  void Cancel(const qot::HashStringNS&) override {}

 private:
  s32 mState = 0;
  bool mFinished = false;
};

class CQueryMgr : public dtl::CRefCount {
 public:
  struct TRegistryExec {
    TQueryExecFactory mFactory;
    qot::HashStringNS mName;
    IQueryExecContext* mContext = nullptr;
  };

  CQueryMgr() = default;
  // Ends the manager and destroys the executors still held, without calling their delegates.
  ~CQueryMgr() override;
  CQueryMgr(const CQueryMgr&) = delete;
  CQueryMgr& operator=(const CQueryMgr&) = delete;

  // Removes the task (and its queue). Executors and registry entries stay.
  virtual void End();

  // Starts over: the query count returns to 0 and the task "CQueryMgr" runs in a queue of its own.
  // False when there is no task queue manager to run it.
  bool Init();
  bool RegisterExec(const TQueryExecFactory& factory, const qot::HashStringNS& name, IQueryExecContext* context);
  comQuery CreateQuery(const qot::HashStringNS& name, const res::CRes* params,
                       const comQuery::TResultDelegate& delegate);
  comQuery CreateErrorQuery(const qot::HashStringNS& name, const res::CRes* params, const qot::HashStringNS& code,
                            const qot::HashStringNS& message, const comQuery::TResultDelegate& delegate);
  // Drops every running executor: their queries never complete and no delegate is called. Asked
  // while the running list is being walked (from an executor), it waits for the end of the walk.
  void ClearExecs();
  // One tick: every running executor is stepped, the finished ones leave the list, then their
  // delegates are called and they are destroyed. Refused (0) from inside a walk of this manager.
  int Update();
  // Asks every running executor of the query to cancel.
  void Cancel(const CComQuery* query, const qot::HashStringNS& reason);

  bool IsInitialised() const { return mInitialised; }
  u32 GetQueryCounter() const { return mQueryCounter; }
  const dtl::vector<TRegistryExec>& GetRegistry() const { return mRegistry; }
  u32 GetRunningCount() const;
  const qotTaskQueue& GetTaskQueue() const { return mQueue; }
  const qotTask& GetTask() const { return mTask; }

 private:
  comQuery Launch(IQueryExec* exec, const qot::HashStringNS& name, const res::CRes* params,
                  const comQuery::TResultDelegate& delegate);
  int RunTask(int, qotTask, dtl::any_ptr&);
  // Clears and destroys every running executor; the queries are left dropped.
  void DropExecs();
  void EndWalk();

  bool mInitialised = false;
  u32 mQueryCounter = 0;
  dtl::vector<TRegistryExec> mRegistry;
  // In creation order. While a tick walks it, a finished executor leaves a null behind until the
  // walk ends.
  dtl::vector<IQueryExec*> mRunning;
  qotTaskQueue mQueue;
  qotTask mTask;
  u32 mWalkDepth = 0;
  bool mClearPending = false;
};

}  // namespace com
}  // namespace qoz
