#include "qot/tasks/CTaskQueue.h"

#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::qot {

void TStopwatch::Restart() { mStart = sal::GetTickMs(); }

s64 TStopwatch::Elapsed() const {
  const u64 now = sal::GetTickMs();
  return now > mStart ? s64(now - mStart) : 0;
}

CTaskQueue::CTaskQueue(const HashStringNS& name, int kind) : mName(name), mKind(kind) {}

CTaskQueue::~CTaskQueue() {
  // Handles to the tasks may outlive the queue; they must not point back at it.
  for (qotTask& task : mTasks)
    if (task.IsValid()) task->mQueue = nullptr;
}

int CTaskQueue::CountTasks() {
  mRunningCount = 0;
  mPausedCount = 0;
  bool error = false;
  for (const qotTask& task : mTasks) {
    switch (task->mState) {
      case ETaskState_Running: ++mRunningCount; break;
      case ETaskState_Paused: ++mPausedCount; break;
      case ETaskState_Error: error = true; break;
      default: break;
    }
  }
  if (error) return ETaskState_Error;
  return (mRunningCount || mPausedCount) ? ETaskState_Running : ETaskState_Finished;
}

void CTaskQueue::DropFinished() {
  for (u32 i = mTasks.size(); i-- > 0;) {
    if (mTasks[i]->mState != ETaskState_Finished) continue;
    mTasks[i]->mQueue = nullptr;
    mTasks.erase(mTasks.begin() + i);
  }
  if (mCursor >= mTasks.size()) mCursor = 0;
}

int CTaskQueue::Run(const TStopwatch& stopwatch, s64 limit, bool singleStep) {
  // A task that flushes its own queue would run it inside its own run.
  if (mUpdating) return mState;
  // The queue may be released by one of its tasks; it stays alive until the run is over.
  AddRef();
  mUpdating = 1;
  int result;
  switch (mKind) {
    case ETaskQueueKind_Sequential: result = RunSequential(stopwatch, limit, singleStep); break;
    case ETaskQueueKind_RoundRobin: result = RunRoundRobin(stopwatch, limit, singleStep); break;
    default:
      mState = ETaskState_Error;
      result = mState;
      break;
  }
  mUpdating = 0;
  DropFinished();
  Release();
  return result;
}

int CTaskQueue::RunSequential(const TStopwatch& stopwatch, s64 limit, bool singleStep) {
  if (mTasks.empty()) {
    if (mState == ETaskState_Running) mState = ETaskState_Finished;
    return mState;
  }
  if (mCursor >= mTasks.size()) mCursor = 0;
  const u32 start = mCursor;
  for (;;) {
    if (mTasks.empty()) break;
    if (mCursor >= mTasks.size()) mCursor = 0;
    const qotTask task = mTasks[mCursor];
    switch (task->Step()) {
      case ETaskState_Paused: mState = ETaskState_Paused; break;
      case ETaskState_Error: mState = ETaskState_Error; break;
      case ETaskState_Finished:
        ++mRemovedCount;
        mCursor = (mCursor + 1) % mTasks.size();
        if (mCursor == start) mState = ETaskState_Finished;
        break;
      default: break;  // running: the same task goes on
    }
    if (singleStep || mState != ETaskState_Running) break;
    if (limit != kNoTimeLimit && stopwatch.Elapsed() >= limit) break;
  }
  return mState;
}

int CTaskQueue::RunRoundRobin(const TStopwatch& stopwatch, s64 limit, bool singleStep) {
  // Nothing to turn round; a running queue whose tasks were all removed is simply done.
  if (mTasks.empty()) {
    if (mState == ETaskState_Running) mState = ETaskState_Finished;
    return mState;
  }
  if (mCursor >= mTasks.size()) mCursor = 0;
  const u32 roundStart = mCursor;
  const s64 runStart = stopwatch.Elapsed();
  u32 rounds = 0;
  for (;;) {
    if (mTasks.empty()) break;
    if (mCursor >= mTasks.size()) mCursor = 0;
    const qotTask task = mTasks[mCursor];
    const int state = task->Step();
    if (state == ETaskState_Paused) {
      mState = ETaskState_Paused;
    } else if (state == ETaskState_Error) {
      mState = ETaskState_Error;
    } else {
      mCursor = (mCursor + 1) % mTasks.size();
    }

    if (mCursor == roundStart) {
      if (mState != ETaskState_Paused && mState != ETaskState_Error) mState = CountTasks();
      // Once nothing runs another round only spins (and without a time limit it never ends).
      if (mState != ETaskState_Running) break;
      if (stopwatch.Elapsed() == runStart) break;
      ++rounds;
    } else if (mState != ETaskState_Running) {
      break;
    }

    if (singleStep) {
      if (rounds > 0) break;
    } else if (limit != kNoTimeLimit && stopwatch.Elapsed() >= limit) {
      break;
    }
  }
  return mState;
}

void CTaskQueue::AddTask(qotTask& out, const qotTaskQueue& queue, const TTaskDelegate& update,
                         const dtl::any_ptr& parameter, const HashStringNS& name) {
  out.Reset();
  CTaskQueue* q = queue.Get();
  if (!q) return;
  CTask* task = cfg::CreateObject<CTask>(0, cfg::TMemoryMonitorInfo(), update, parameter, name);
  if (!task) return;
  qotTask handle(task);
  if (!q->mTasks.push_back(handle)) return;
  task->mQueue = q;
  out = handle;
  q->mRunningCount = 0;
  q->mPausedCount = 0;
  q->mRemovedCount = 0;
  if (q->mState == ETaskState_Paused || q->mState == ETaskState_Error) return;
  q->mState = ETaskState_Running;
  q->mState = q->CountTasks();
}

bool CTaskQueue::RemoveTask(const qotTaskQueue& queue, const qotTask& task) {
  CTaskQueue* q = queue.Get();
  if (!q || !task.IsValid()) return false;
  bool found = false;
  for (const qotTask& t : q->mTasks)
    if (t == task) {
      found = true;
      break;
    }
  if (!found) return false;
  task->mState = ETaskState_Finished;
  ++q->mRemovedCount;
  // A running queue walks its list; it drops the task itself when the run is over.
  if (!q->mUpdating) q->DropFinished();
  return true;
}

float CTaskQueue::GetDoneShare() const {
  if (mTasks.empty()) return 1.0f;
  float done = 0.0f;
  for (const qotTask& t : mTasks) done += t->mState == ETaskState_Finished ? 1.0f : t->mProgress;
  return done / float(mTasks.size());
}

int GetQueueState(const qotTaskQueue& queue) { return queue.IsValid() ? queue->mState : ETaskState_Error; }

void SetQueueState(const qotTaskQueue& queue, int state) {
  if (queue.IsValid()) queue->mState = state;
}

void FlushQueue(const qotTaskQueue& queue) {
  if (!queue.IsValid()) return;
  // Round-robin rounds are measured on a stopwatch of the flush's own.
  TStopwatch stopwatch;
  stopwatch.Restart();
  queue->Run(stopwatch, CTaskQueue::kNoTimeLimit, false);
}

}  // namespace qoz::qot
