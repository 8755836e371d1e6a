#include "com/comQuery.h"

#include "com/comDocuments.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "res/EditRes.h"
#include "sal/clock.h"

namespace qoz {

namespace {
constexpr const char* kTaskName = "CQueryMgr";
}  // namespace

// ---- comQuery ----

qot::HashStringNS comQuery::GetName() const { return mObject ? mObject->GetName() : qot::HashStringNS(); }
const res::CRes* comQuery::GetParams() const { return mObject ? &mObject->GetParams() : nullptr; }
const res::CRes* comQuery::GetResult() const { return mObject ? &mObject->GetResult() : nullptr; }
sal::TDateTime comQuery::GetDateTime() const { return mObject ? mObject->GetDateTime() : sal::TDateTime(); }
bool comQuery::IsOffLine() const { return mObject && mObject->IsFromCache(); }
bool comQuery::IsFinished() const { return mObject && mObject->IsFinished(); }

void comQuery::Cancel(const qot::HashStringNS& reason) const {
  if (!mObject || !mObject->GetManager().IsValid()) return;
  // An executor's Cancel may drop the caller's last handle on either.
  const comQuery holdQuery = *this;
  const comQueryMgr holdManager = mObject->GetManager();
  holdManager.Get()->Cancel(holdQuery.Get(), reason);
}

// ---- comQueryMgr ----

bool comQueryMgr::Init() const { return mObject && mObject->Init(); }
void comQueryMgr::End() const {
  if (mObject) mObject->End();
}
bool comQueryMgr::RegisterExec(const TQueryExecFactory& factory, const qot::HashStringNS& name,
                               com::IQueryExecContext* context) const {
  return mObject && mObject->RegisterExec(factory, name, context);
}
comQuery comQueryMgr::CreateQuery(const qot::HashStringNS& name, const res::CRes* params,
                                  const comQuery::TResultDelegate& delegate) const {
  return mObject ? mObject->CreateQuery(name, params, delegate) : comQuery();
}
comQuery comQueryMgr::CreateErrorQuery(const qot::HashStringNS& name, const res::CRes* params,
                                       const qot::HashStringNS& code, const qot::HashStringNS& message,
                                       const comQuery::TResultDelegate& delegate) const {
  return mObject ? mObject->CreateErrorQuery(name, params, code, message, delegate) : comQuery();
}
void comQueryMgr::ClearExecs() const {
  if (mObject) mObject->ClearExecs();
}
int comQueryMgr::Update() const { return mObject ? mObject->Update() : 0; }

namespace com {

// ---- CComQuery ----

CComQuery::~CComQuery() { CComQuery::Reset(); }

void CComQuery::Reset() {
  if (!mStarted) return;
  mStarted = false;
  mManager.Reset();
}

bool CComQuery::Start(u32 id, const qot::HashStringNS& name, const res::CRes* params, const comQueryMgr& manager) {
  Reset();
  mFinished = false;
  mFromCache = false;
  mStarted = true;
  mName = name;
  if (params) mParams = *params;
  mId = id;
  mManager = manager;
  return true;
}

void CComQuery::StampNow() { mDateTime.FromSeconds(u64(sal::GetUnixTime())); }

bool CComQuery::SetResult(res::EditRes& tree) {
  if (!res::EditRes::ToRes(tree, mResult)) return false;
  StampNow();
  return true;
}

bool CComQuery::SetResult(const res::CRes& result) {
  mResult = result;
  StampNow();
  return true;
}

// ---- IQueryExec ----

IQueryExec::~IQueryExec() { IQueryExec::End(); }

void IQueryExec::End() {
  if (!mActive) return;
  mActive = false;
  mResultDelegate.reset();
  mQuery.Reset();
}

bool IQueryExec::Init(IQueryExecContext* context) {
  End();
  mContext = context;
  mQuery.Reset();
  mResultDelegate.reset();
  mActive = true;
  return true;
}

namespace {
bool StoreRecord(const comQuery& query, bool ok, const qot::HashStringNS& code, const qot::HashStringNS& message) {
  if (!query.IsValid()) return false;
  res::EditRes tree;
  return WriteResultRecord(tree.GetRoot(), ok, code, message) && query.Get()->SetResult(tree);
}
}  // namespace

bool IQueryExec::FinishOk() { return StoreRecord(mQuery, true, qot::HashStringNS(), qot::HashStringNS()); }

bool IQueryExec::FinishWithError(const qot::HashStringNS& code, const qot::HashStringNS& message) {
  return StoreRecord(mQuery, false, code, message);
}

bool CQueryExecError::Init(const qot::HashStringNS& code, const qot::HashStringNS& message) {
  End();
  mState = 0;
  mFinished = false;
  mCode = code;
  mMessage = message;
  return IQueryExec::Init(nullptr);
}

void CQueryExecError::Update() {
  if (mState != 0) return;
  mState = 1;
  mFinished = true;
  FinishWithError(mCode, mMessage);
}

IQueryExec* CQueryExecImmediateOk::Create(IQueryExecContext* context) {
  CQueryExecImmediateOk* exec = cfg::CreateObject<CQueryExecImmediateOk>(0);
  if (exec) exec->Init(context);
  return exec;
}

void CQueryExecImmediateOk::Update() {
  if (mState != 0) return;
  mState = 1;
  mFinished = true;
  FinishOk();
}

// ---- CQueryMgr ----

CQueryMgr::~CQueryMgr() {
  CQueryMgr::End();
  // Nobody holds the manager any more, so no query of these executors can name it: dropping them
  // touches nothing outside.
  DropExecs();
}

void CQueryMgr::End() {
  if (!mInitialised) return;
  qot::CTaskQueue::RemoveTask(mQueue, mTask);
  qot::RemoveQueue(qot::GetQueueManager(), mQueue);
  mTask.Reset();
  mQueue.Reset();
  mInitialised = false;
}

bool CQueryMgr::Init() {
  End();
  mQueryCounter = 0;
  const qot::HashStringNS name(kTaskName);
  qotTaskQueue queue;
  qot::CQueueManager::CreateQueue(queue, qot::GetQueueManager(), name, qot::ETaskQueueKind_RoundRobin,
                                  qot::ETaskPriority_Normal);
  if (!queue.IsValid()) return false;
  qot::CTaskQueue::AddTask(mTask, queue, qot::TTaskDelegate(this, &CQueryMgr::RunTask), dtl::any_ptr(), name);
  if (!mTask.IsValid()) {
    qot::RemoveQueue(qot::GetQueueManager(), queue);
    return false;
  }
  mQueue = queue;
  mInitialised = true;
  return true;
}

bool CQueryMgr::RegisterExec(const TQueryExecFactory& factory, const qot::HashStringNS& name,
                             IQueryExecContext* context) {
  TRegistryExec entry;
  entry.mFactory = factory;
  entry.mName = name;
  entry.mContext = context;
  return mRegistry.push_back(entry) != nullptr;
}

comQuery CQueryMgr::Launch(IQueryExec* exec, const qot::HashStringNS& name, const res::CRes* params,
                           const comQuery::TResultDelegate& delegate) {
  if (!exec) return comQuery();
  CComQuery* object = cfg::CreateObject<CComQuery>(0);
  if (!object || !mRunning.push_back(exec)) {
    if (object) cfg::DestroyObject(0, object);
    cfg::DestroyObject(0, exec);
    return comQuery();
  }
  comQuery query(object);
  object->Start(mQueryCounter++, name, params, comQueryMgr(this));
  exec->mQuery = query;
  exec->mResultDelegate = delegate;
  return query;
}

comQuery CQueryMgr::CreateQuery(const qot::HashStringNS& name, const res::CRes* params,
                                const comQuery::TResultDelegate& delegate) {
  for (const TRegistryExec& found : mRegistry) {
    if (found.mName != name) continue;
    // A copy: the factory may register more and move the registry.
    const TRegistryExec entry = found;
    if (entry.mFactory.is_null()) return comQuery();
    return Launch(entry.mFactory(entry.mContext), name, params, delegate);
  }
  return comQuery();
}

comQuery CQueryMgr::CreateErrorQuery(const qot::HashStringNS& name, const res::CRes* params,
                                     const qot::HashStringNS& code, const qot::HashStringNS& message,
                                     const comQuery::TResultDelegate& delegate) {
  CQueryExecError* exec = cfg::CreateObject<CQueryExecError>(0);
  if (exec) exec->Init(code, message);
  return Launch(exec, name, params, delegate);
}

u32 CQueryMgr::GetRunningCount() const {
  u32 n = 0;
  for (const IQueryExec* exec : mRunning) n += exec != nullptr;
  return n;
}

void CQueryMgr::DropExecs() {
  // Taken out first: a query let go below may hold the last reference of something that asks this
  // manager for work.
  dtl::vector<IQueryExec*> dropped;
  dropped.swap(mRunning);
  for (IQueryExec* exec : dropped) {
    if (!exec) continue;
    const comQuery query = exec->mQuery;
    exec->mQuery.Reset();
    cfg::DestroyObject(0, exec);
    // The query will never finish; it lets the manager go, which marks it dropped.
    if (query.IsValid()) query.Get()->Reset();
  }
}

void CQueryMgr::ClearExecs() {
  if (mWalkDepth > 0) {
    mClearPending = true;
    return;
  }
  const comQueryMgr hold(this);
  DropExecs();
}

void CQueryMgr::EndWalk() {
  if (--mWalkDepth > 0 || !mClearPending) return;
  mClearPending = false;
  DropExecs();
}

void CQueryMgr::Cancel(const CComQuery* query, const qot::HashStringNS& reason) {
  // Executors whose query was taken away work for nobody.
  if (!query) return;
  const comQueryMgr hold(this);
  ++mWalkDepth;
  // By index: a Cancel may start new queries, which go to the end of the list.
  for (u32 i = 0; i < mRunning.size(); ++i) {
    IQueryExec* exec = mRunning[i];
    if (exec && exec->mQuery.Get() == query) exec->Cancel(reason);
  }
  EndWalk();
}

int CQueryMgr::RunTask(int, qotTask, dtl::any_ptr&) {
  Update();
  return qot::ETaskState_Running;
}

int CQueryMgr::Update() {
  if (mWalkDepth > 0) return 0;
  // A delegate may drop the last outside reference to the manager.
  const comQueryMgr hold(this);
  if (mRunning.empty()) return 0;
  dtl::vector<IQueryExec*> finished;
  ++mWalkDepth;
  // Only the executors present when the tick starts: those created meanwhile wait for the next one.
  const u32 count = mRunning.size();
  for (u32 i = 0; i < count; ++i) {
    IQueryExec* exec = mRunning[i];
    if (!exec) continue;
    if (!exec->IsFinished()) exec->Update();
    if (!exec->IsFinished()) continue;
    if (exec->mQuery.IsValid()) exec->mQuery.Get()->SetFinished();
    finished.push_back(exec);
    mRunning[i] = nullptr;
  }
  // One pass closes the gaps, keeping the order of the rest.
  u32 kept = 0;
  for (u32 i = 0; i < mRunning.size(); ++i)
    if (mRunning[i]) mRunning[kept++] = mRunning[i];
  mRunning.resize(kept);
  EndWalk();
  for (IQueryExec* exec : finished) {
    // The delegate gets a handle of its own: whatever it releases or replaces, its query stays.
    const comQuery query = exec->mQuery;
    const comQuery::TResultDelegate delegate = exec->mResultDelegate;
    if (!delegate.is_null()) delegate(query);
    cfg::DestroyObject(0, exec);
  }
  return 0;
}

}  // namespace com
}  // namespace qoz
