#include "qot/tasks/CTask.h"

#include "qot/tasks/CTaskQueue.h"

namespace qoz::qot {

const char* GetTaskStateLabel(int state) {
  switch (state) {
    case ETaskState_Running: return "[running ]";
    case ETaskState_Paused: return "[ paused ]";
    case ETaskState_Finished: return "[finished]";
    case ETaskState_Error: return "[ error  ]";
    default: return "[unknown]";
  }
}

const char* GetQueueStateLabel(int state) {
  switch (state) {
    case ETaskState_Running: return "[   running   ]";
    case ETaskState_Paused: return "[   paused    ]";
    case ETaskState_Finished: return "[   finished  ]";
    case ETaskState_Error: return "[    error    ]";
    default: return "[unknown state]";
  }
}

CTask::CTask(const TTaskDelegate& update, const dtl::any_ptr& parameter, const HashStringNS& name)
    : mUpdate(update), mParameter(parameter), mName(name) {}

int CTask::Step() {
  if (mState != ETaskState_Running) return mState;
  const u32 run = mRunCount++;
  // The handle keeps the task alive through the call, whatever the delegate does to its queue.
  const qotTask self(this);
  const TTaskDelegate update = mUpdate;
  int result = update(int(run), self, mParameter);
  // Removed during its own step: the answer no longer matters.
  if (mState == ETaskState_Finished) return mState;
  // No queue knows what to do with any other answer; it would neither run nor ever be dropped.
  if (result < ETaskState_Running || result > ETaskState_Error) result = ETaskState_Error;
  mState = result;
  return mState;
}

}  // namespace qoz::qot

namespace qoz {

qotTaskQueue qotTask::GetQueue() const { return qotTaskQueue(mTask ? mTask->mQueue : nullptr); }

}  // namespace qoz
