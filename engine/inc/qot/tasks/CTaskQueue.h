#pragma once
// A named list of tasks run one after another (sequential) or one step each in turn (round-robin).
#include "qot/dtl/vector.h"
#include "qot/tasks/CTask.h"

namespace qoz::qot {

enum ETaskQueueKind : s32 {
  ETaskQueueKind_Sequential = 0,
  ETaskQueueKind_RoundRobin = 1,
};

// Milliseconds of the platform clock since the last restart; never negative.
struct TStopwatch {
  u64 mStart = 0;

  void Restart();
  s64 Elapsed() const;
};

class CTaskQueue : public dtl::CRefCount {
 public:
  static constexpr s64 kNoTimeLimit = -1;

  CTaskQueue(const HashStringNS& name, int kind);
  ~CTaskQueue() override;

  // Runs the queue until its kind's rule stops it, or the stopwatch reaches limit, then drops the
  // finished tasks; answers the queue's state.
  int Run(const TStopwatch& stopwatch, s64 limit, bool singleStep);

  static void AddTask(qotTask& out, const qotTaskQueue& queue, const TTaskDelegate& update,
                      const dtl::any_ptr& parameter, const HashStringNS& name);
  static bool RemoveTask(const qotTaskQueue& queue, const qotTask& task);

  // Finished tasks and the progress of the others, over all tasks.
  float GetDoneShare() const;

  HashStringNS mName;
  s32 mKind = ETaskQueueKind_RoundRobin;
  dtl::vector<qotTask> mTasks;
  u32 mCursor = 0;
  s32 mState = ETaskState_Finished;
  s32 mRunningCount = 0;
  s32 mPausedCount = 0;
  s32 mRemovedCount = 0;
  u8 mUpdating = 0;

 private:
  int RunSequential(const TStopwatch& stopwatch, s64 limit, bool singleStep);
  int RunRoundRobin(const TStopwatch& stopwatch, s64 limit, bool singleStep);
  // Counts running and paused tasks and answers the state they make: error, running, else finished.
  int CountTasks();
  void DropFinished();
};

// Error for an empty handle.
int GetQueueState(const qotTaskQueue& queue);
// Sets a queue's state by hand, the way to resume a paused one.
void SetQueueState(const qotTaskQueue& queue, int state);
// Runs the queue once without a time limit, then drops its finished tasks.
void FlushQueue(const qotTaskQueue& queue);

}  // namespace qoz::qot

namespace qoz {

class qotTaskQueue {
 public:
  qotTaskQueue() = default;
  explicit qotTaskQueue(qot::CTaskQueue* queue) : mQueue(queue) {}

  void Reset() { mQueue.reset(); }
  bool IsValid() const { return mQueue.get() != nullptr; }
  qot::CTaskQueue* Get() const { return mQueue.get(); }
  qot::CTaskQueue* operator->() const { return mQueue.get(); }

  bool operator==(const qotTaskQueue& o) const { return mQueue == o.mQueue; }
  bool operator!=(const qotTaskQueue& o) const { return mQueue != o.mQueue; }

 private:
  dtl::CRefPtr<qot::CTaskQueue> mQueue;
};

}  // namespace qoz
