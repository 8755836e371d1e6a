#include "qot/tasks/CQueueManager.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::qot {
namespace {

const char* const kPriorityNames[ETaskPriority_Count] = {"High", "Normal", "Idle"};
const double kPriorityWeights[ETaskPriority_Count] = {0.5, 0.3, 0.2};

qotQueueManager gCurrentManager;
TQueueDumpSink gDumpSink;

bool IsRunning(const qotTaskQueue& q) { return q.IsValid() && q->mState == ETaskState_Running; }

}  // namespace

const char* GetTaskPriorityName(int priority) {
  return priority >= 0 && priority < ETaskPriority_Count ? kPriorityNames[priority] : "";
}

float GetTaskPriorityWeight(int priority) {
  return priority >= 0 && priority < ETaskPriority_Count ? float(kPriorityWeights[priority]) : 0.0f;
}

void CQueueManager::TPriority::Recount() {
  mRunningCount = 0;
  mPausedCount = 0;
  for (const qotTaskQueue& q : mQueues) {
    if (q->mState == ETaskState_Running) ++mRunningCount;
    else if (q->mState == ETaskState_Paused) ++mPausedCount;
  }
}

CQueueManager::CQueueManager(int frameTarget) : mFrameTarget(frameTarget) { mStopwatch.Restart(); }

CQueueManager::~CQueueManager() {
  for (qotTaskQueue& q : mDefaultQueues) {
    for (TPriority& p : mPriorities)
      for (u32 i = 0; i < p.mQueues.size(); ++i)
        if (p.mQueues[i] == q) {
          p.mQueues.erase(p.mQueues.begin() + i);
          break;
        }
    q.Reset();
  }
  for (TPriority& p : mPriorities)
    while (!p.mQueues.empty()) p.mQueues.pop_back();
}

bool CQueueManager::CreateQueue(qotTaskQueue& out, const qotQueueManager& manager, const HashStringNS& name, int kind,
                                int priority) {
  out.Reset();
  CQueueManager* m = manager.Get();
  if (!m || priority < 0 || priority >= ETaskPriority_Count) return false;
  CTaskQueue* queue = cfg::CreateObject<CTaskQueue>(0, cfg::TMemoryMonitorInfo(), name, kind);
  if (!queue) return false;
  qotTaskQueue handle(queue);
  TPriority& p = m->mPriorities[priority];
  if (!p.mQueues.push_back(handle)) return false;
  p.Recount();
  out = handle;
  return true;
}

bool CreateQueueManager(qotQueueManager& handle, int frameTarget) {
  if (!handle.IsValid() && frameTarget != 0) {
    CQueueManager* m = cfg::CreateObject<CQueueManager>(0, cfg::TMemoryMonitorInfo(), frameTarget);
    if (m) handle = qotQueueManager(m);
  }
  CQueueManager* m = handle.Get();
  if (!m) return false;
  m->mFrameTarget = frameTarget;
  // Asked again for a manager that has them, keep the default queues: a second set would strand the
  // tasks of the first where RemoveTask never looks.
  for (int p = 0; p < ETaskPriority_Count; ++p)
    if (!m->mDefaultQueues[p].IsValid())
      CQueueManager::CreateQueue(m->mDefaultQueues[p], handle, HashStringNS("Default Queue"),
                                 ETaskQueueKind_RoundRobin, p);
  return true;
}

int SetFrameTarget(const qotQueueManager& manager, int ms) {
  if (!manager.IsValid()) return 0;
  const int previous = manager->mFrameTarget;
  manager->mFrameTarget = ms;
  return previous;
}

int CQueueManager::SetTimeBudget(int ms) { return SetFrameTarget(gCurrentManager, ms); }

void GetDefaultQueue(qotTaskQueue& out, const qotQueueManager& manager, int priority) {
  out.Reset();
  if (manager.IsValid() && priority >= 0 && priority < ETaskPriority_Count) out = manager->mDefaultQueues[priority];
}

bool RemoveQueue(const qotQueueManager& manager, const qotTaskQueue& queue) {
  if (!manager.IsValid() || !queue.IsValid()) return false;
  for (CQueueManager::TPriority& p : manager->mPriorities) {
    for (u32 i = 0; i < p.mQueues.size(); ++i) {
      if (p.mQueues[i] != queue) continue;
      p.mQueues.erase(p.mQueues.begin() + i);
      p.Recount();
      if (p.mCursor >= p.mQueues.size()) p.mCursor = 0;
      return true;
    }
  }
  return false;
}

void SetQueueManager(const qotQueueManager& manager) { gCurrentManager = manager; }
const qotQueueManager& GetQueueManager() { return gCurrentManager; }

void AddTask(qotTask& out, int priority, const TTaskDelegate& update, const dtl::any_ptr& parameter,
             const HashStringNS& name) {
  out.Reset();
  QOZ_ASSERT_MSG(gCurrentManager.IsValid(), "no task queue manager installed");
  qotTaskQueue queue;
  GetDefaultQueue(queue, gCurrentManager, priority);
  CTaskQueue::AddTask(out, queue, update, parameter, name);
}

bool RemoveTask(const qotTask& task) {
  QOZ_ASSERT_MSG(gCurrentManager.IsValid(), "no task queue manager installed");
  if (!gCurrentManager.IsValid()) return false;
  for (const qotTaskQueue& q : gCurrentManager->mDefaultQueues)
    if (CTaskQueue::RemoveTask(q, task)) return true;
  return false;
}

bool CQueueManager::AnyQueueRunning() const {
  for (const TPriority& p : mPriorities)
    for (const qotTaskQueue& q : p.mQueues)
      if (IsRunning(q)) return true;
  return false;
}

void CQueueManager::Update(const qotQueueManager& manager) {
  CQueueManager* m = manager.Get();
  if (!m || m->mBusy) return;
  // A task may drop the last outside reference to the manager.
  const qotQueueManager keep(manager);
  m->UpdateFrame();
  m->mStopwatch.Restart();
  if (m->mDump && !gDumpSink.is_null()) m->Dump(gDumpSink);
  sal::SleepMs(0);
}

void CQueueManager::UpdateFrame() {
  // The stopwatch was restarted at the end of the last update: this is how long the rest of the
  // frame took.
  const s64 elapsed = mStopwatch.Elapsed();
  const s64 target = mFrameTarget;
  // A stepped clock stands still within the frame: there every frame is a long one (one round).
  const bool shortFrame = elapsed < target && !sal::IsClockStepped();
  const s64 end = elapsed > target ? elapsed : target;
  if (!AnyQueueRunning()) return;

  double remainingWeight = 1.0;
  int cycle = 0;
  int priority = ETaskPriority_High;
  s64 now = elapsed;
  bool ranThisCycle = false;
  for (;;) {
    const double weight = kPriorityWeights[priority];
    TPriority& p = mPriorities[priority];
    p.Recount();
    const s64 slice = s64(double(end - now) * (weight / remainingWeight));
    s32 n = p.mRunningCount;
    if ((slice > 0 || cycle == 0) && n > 0) {
      ranThisCycle = true;
      const s64 deadline = now + slice;
      if (p.mCursor >= p.mQueues.size()) p.mCursor = 0;
      u32 roundStart = p.mCursor;
      bool roundDone = false;
      for (;;) {
        if (p.mQueues.empty()) break;
        if (p.mCursor >= p.mQueues.size()) p.mCursor = 0;
        const qotTaskQueue queue = p.mQueues[p.mCursor];
        s64 step = n > 0 ? (deadline - now) / n : 1;
        if (step < 1) step = 1;
        if (queue->mState == ETaskState_Running) {
          queue->Run(mStopwatch, now + step, !shortFrame);
          --n;
          // Queues may have been removed by the run.
          if (roundStart >= p.mQueues.size()) roundStart = p.mQueues.empty() ? 0 : p.mQueues.size() - 1;
        }
        p.mCursor = p.mQueues.empty() ? 0 : (p.mCursor + 1) % p.mQueues.size();
        if (p.mCursor == roundStart) {
          roundDone = true;
          p.Recount();
          n = p.mRunningCount;
        }
        now = mStopwatch.Elapsed();
        const bool goOn = shortFrame ? now < deadline : !roundDone;
        if (!goOn || !AnyQueueRunning()) break;
      }
    }
    p.Recount();
    now = mStopwatch.Elapsed();

    remainingWeight -= weight;
    if (++priority == ETaskPriority_Count) {
      // What is left of the frame no longer makes a whole millisecond for any priority; cycling on
      // would only spin until the target passes.
      if (!ranThisCycle) break;
      ranThisCycle = false;
      priority = ETaskPriority_High;
      remainingWeight = 1.0;
      ++cycle;
    }
    const bool goOn = shortFrame ? now < end : cycle == 0;
    if (!goOn || !AnyQueueRunning()) break;
  }
}

void CQueueManager::SetDumpSink(const TQueueDumpSink& sink) { gDumpSink = sink; }

void CQueueManager::Dump(const TQueueDumpSink& sink) const {
  char line[256];
  float y = 0.0f;
  for (int priority = 0; priority < ETaskPriority_Count; ++priority) {
    sal::SPrintf(line, s32(sizeof(line)), "=== %s Priority ===", kPriorityNames[priority]);
    sink(0, line, y, -1.0f);
    y += 12.0f;
    for (const qotTaskQueue& q : mPriorities[priority].mQueues) {
      sal::SPrintf(line, s32(sizeof(line)), "%s %s", GetQueueStateLabel(q->mState), q->mName.c_str());
      sink(1, line, y, q->GetDoneShare());
      y += 12.0f;
      for (const qotTask& t : q->mTasks) {
        sal::SPrintf(line, s32(sizeof(line)), "          %s %s", GetTaskStateLabel(t->mState), t->mName.c_str());
        sink(2, line, y, t->mProgress);
        y += 12.0f;
      }
    }
  }
}

}  // namespace qoz::qot
