#pragma once
// The queue manager shares each frame's time among three priorities of task queues by fixed weights
// (High 0.5, Normal 0.3, Idle 0.2), among the queues of a priority round-robin, and inside a queue by
// its kind.
//
// A frame that already took longer than the frame target (a long frame) gives every running queue
// exactly one step, so nothing starves. A short frame keeps cycling High, Normal, Idle until the frame
// has lasted the target: High gets half of what is left, Normal 60 % of the rest, Idle the remainder.
#include "qot/tasks/CTaskQueue.h"

namespace qoz {
class qotQueueManager;
}

namespace qoz::qot {

enum ETaskPriority : s32 {
  ETaskPriority_High = 0,
  ETaskPriority_Normal = 1,
  ETaskPriority_Idle = 2,
  ETaskPriority_Count = 3,
};

const char* GetTaskPriorityName(int priority);
float GetTaskPriorityWeight(int priority);

// One line of the manager's dump: level 0 a priority heading, 1 a queue, 2 a task; y grows by 12 per
// line; fill is the bar's share (the finished share of a queue, the progress of a task; -1 without bar).
using TQueueDumpSink = dtl::delegate<void(int level, const char* text, float y, float fill)>;

class CQueueManager : public dtl::CRefCount {
 public:
  struct TPriority {
    dtl::vector<qotTaskQueue> mQueues;
    s32 mRunningCount = 0;
    s32 mPausedCount = 0;
    u32 mCursor = 0;

    void Recount();
  };

  explicit CQueueManager(int frameTarget);
  ~CQueueManager() override;

  static bool CreateQueue(qotTaskQueue& out, const qotQueueManager& manager, const HashStringNS& name, int kind,
                          int priority);
  static void Update(const qotQueueManager& manager);

  // The frame target of the current manager; answers the previous one (0 without a manager).
  static int SetTimeBudget(int ms);

  // Where the dump goes when a manager's dump flag is set; the debug-draw owner installs it.
  static void SetDumpSink(const TQueueDumpSink& sink);
  void Dump(const TQueueDumpSink& sink) const;

  s32 mFrameTarget = 10;
  TPriority mPriorities[ETaskPriority_Count];
  TStopwatch mStopwatch;
  u8 mBusy = 0;  // while set, updates do nothing
  u8 mDump = 0;
  qotTaskQueue mDefaultQueues[ETaskPriority_Count];

 private:
  void UpdateFrame();
  bool AnyQueueRunning() const;
};

// Creates the manager when the handle is empty and frameTarget is not 0, then sets its frame target
// and gives it its "Default Queue" (round-robin) in each priority. False when there is no manager.
bool CreateQueueManager(qotQueueManager& handle, int frameTarget);
// Answers the previous target (0 for an empty handle).
int SetFrameTarget(const qotQueueManager& manager, int ms);
void GetDefaultQueue(qotTaskQueue& out, const qotQueueManager& manager, int priority);
bool RemoveQueue(const qotQueueManager& manager, const qotTaskQueue& queue);

// The current manager, which the convenience operations below use.
void SetQueueManager(const qotQueueManager& manager);
const qotQueueManager& GetQueueManager();

// On the default queue of priority 0..2 of the current manager.
void AddTask(qotTask& out, int priority, const TTaskDelegate& update, const dtl::any_ptr& parameter,
             const HashStringNS& name);
// Looks in the default queues High, Normal, Idle in turn.
bool RemoveTask(const qotTask& task);

}  // namespace qoz::qot

namespace qoz {

class qotQueueManager {
 public:
  qotQueueManager() = default;
  explicit qotQueueManager(qot::CQueueManager* manager) : mManager(manager) {}

  void Reset() { mManager.reset(); }
  bool IsValid() const { return mManager.get() != nullptr; }
  qot::CQueueManager* Get() const { return mManager.get(); }
  qot::CQueueManager* operator->() const { return mManager.get(); }

  bool operator==(const qotQueueManager& o) const { return mManager == o.mManager; }
  bool operator!=(const qotQueueManager& o) const { return mManager != o.mManager; }

 private:
  dtl::CRefPtr<qot::CQueueManager> mManager;
};

}  // namespace qoz
