#pragma once
// A cooperative task: a delegate the engine calls once per step until it answers that it is done.
#include "qot/strings/HashString.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/any.h"
#include "qot/dtl/delegate.h"
#include "qot/types.h"

namespace qoz {
class qotTask;
class qotTaskQueue;
}  // namespace qoz

namespace qoz::qot {

class CTaskQueue;

// Tasks and queues share the numbering.
enum ETaskState : s32 {
  ETaskState_Running = 0,
  ETaskState_Paused = 1,
  ETaskState_Finished = 2,
  ETaskState_Error = 3,
};

const char* GetTaskStateLabel(int state);
const char* GetQueueStateLabel(int state);

// (steps already run, the task, its parameter) -> the task's new state.
using TTaskDelegate = dtl::delegate<int(int, qotTask, dtl::any_ptr&)>;

class CTask : public dtl::CRefCount {
 public:
  CTask(const TTaskDelegate& update, const dtl::any_ptr& parameter, const HashStringNS& name);

  // Calls the delegate when running and answers the resulting state.
  int Step();

  u32 mRunCount = 0;
  s32 mState = ETaskState_Running;
  TTaskDelegate mUpdate;
  dtl::any_ptr mParameter;
  HashStringNS mName;
  float mProgress = 0.0f;  // 0..1, for the dump
  CTaskQueue* mQueue = nullptr;
};

}  // namespace qoz::qot

namespace qoz {

class qotTask {
 public:
  qotTask() = default;
  explicit qotTask(qot::CTask* task) : mTask(task) {}

  void Reset() { mTask.reset(); }
  bool IsValid() const { return mTask.get() != nullptr; }
  qot::CTask* Get() const { return mTask.get(); }
  qot::CTask* operator->() const { return mTask.get(); }

  // The queue that holds the task; empty once it has been dropped.
  qotTaskQueue GetQueue() const;

  // Error for an empty handle.
  int GetState() const { return mTask ? mTask->mState : qot::ETaskState_Error; }
  // A paused task is resumed by setting it running again (and its queue, see SetQueueState).
  void SetState(int state) const {
    if (mTask) mTask->mState = state;
  }
  u32 GetRunCount() const { return mTask ? mTask->mRunCount : 0; }
  float GetProgress() const { return mTask ? mTask->mProgress : 0.0f; }
  void SetProgress(float progress) const {
    if (mTask) mTask->mProgress = progress;
  }

  bool operator==(const qotTask& o) const { return mTask == o.mTask; }
  bool operator!=(const qotTask& o) const { return mTask != o.mTask; }

 private:
  dtl::CRefPtr<qot::CTask> mTask;
};

}  // namespace qoz
