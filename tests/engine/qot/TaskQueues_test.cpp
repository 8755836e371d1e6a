#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using qoz::test::TTestClock;

// A task body that costs a fixed time per step and answers a scripted state.
struct TWork {
  std::string name;
  int costMs = 1;
  int result = ETaskState_Running;
  int finishAfter = -1;  // answers finished on this step (0-based) when >= 0
  int calls = 0;
  std::vector<std::string>* trace = nullptr;

  int Step(int run, qotTask, dtl::any_ptr&) {
    ++calls;
    if (trace) trace->push_back(name);
    TTestClock::Advance(u64(costMs));
    if (finishAfter >= 0 && run >= finishAfter) return ETaskState_Finished;
    return result;
  }
  TTaskDelegate Delegate() { return dtl::make_delegate(this, &TWork::Step); }
};

struct TaskQueueTest : ::testing::Test {
  TTestClock clock;
  qotQueueManager manager;

  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreateQueueManager(manager, 10));
    SetQueueManager(manager);
  }
  void TearDown() override {
    SetQueueManager(qotQueueManager());
    manager.Reset();
    CHStrMgr::Shutdown();
  }

  qotTaskQueue Queue(const char* name, int kind, int priority) {
    qotTaskQueue q;
    EXPECT_TRUE(CQueueManager::CreateQueue(q, manager, HashStringNS(name), kind, priority));
    return q;
  }
  static qotTask Add(const qotTaskQueue& q, TWork& w) {
    qotTask t;
    CTaskQueue::AddTask(t, q, w.Delegate(), dtl::any_ptr(), HashStringNS(w.name.c_str()));
    return t;
  }
  static qotTask AddDefault(int priority, TWork& w) {
    qotTask t;
    AddTask(t, priority, w.Delegate(), dtl::any_ptr(), HashStringNS(w.name.c_str()));
    return t;
  }
};

TEST_F(TaskQueueTest, ShortFrameSharesTheBudgetByPriorityWeights) {
  SetFrameTarget(manager, 100);
  TWork high{"high"}, normal{"normal"}, idle{"idle"};
  AddDefault(ETaskPriority_High, high);
  AddDefault(ETaskPriority_Normal, normal);
  AddDefault(ETaskPriority_Idle, idle);

  CQueueManager::Update(manager);
  EXPECT_EQ(high.calls, 50);
  EXPECT_EQ(normal.calls, 30);
  EXPECT_EQ(idle.calls, 20);
  EXPECT_EQ(TTestClock::Now(), 100u);
}

TEST_F(TaskQueueTest, ShortFrameKeepsCyclingUntilTheTargetWhenAPriorityHasNothingToDo) {
  SetFrameTarget(manager, 100);
  TWork normal{"normal"};
  AddDefault(ETaskPriority_Normal, normal);
  CQueueManager::Update(manager);
  // High and Idle have no running queue; Normal takes 60 % of what is left each cycle (60, 24, 9, 4,
  // 1, 1 ms) until its share of the last millisecond truncates to nothing.
  EXPECT_EQ(normal.calls, 99);
  EXPECT_EQ(TTestClock::Now(), 99u);
}

TEST_F(TaskQueueTest, LongFrameGivesEveryRunningQueueOneStep) {
  std::vector<std::string> trace;
  TWork s1{"s1"}, s2{"s2"}, r1{"r1"}, r2{"r2"}, n1{"n1"}, i1{"i1"};
  for (TWork* w : {&s1, &s2, &r1, &r2, &n1, &i1}) w->trace = &trace;
  const qotTaskQueue seq = Queue("seq", ETaskQueueKind_Sequential, ETaskPriority_High);
  Add(seq, s1);
  Add(seq, s2);
  AddDefault(ETaskPriority_High, r1);
  AddDefault(ETaskPriority_High, r2);
  AddDefault(ETaskPriority_Normal, n1);
  AddDefault(ETaskPriority_Idle, i1);

  TTestClock::Advance(40);  // the rest of the frame took 40 ms against a 10 ms target
  CQueueManager::Update(manager);
  // The High default queue (a round-robin) was created first: its one round, then the sequential
  // queue's single step; then Normal, then Idle.
  const std::vector<std::string> expected = {"r1", "r2", "s1", "n1", "i1"};
  EXPECT_EQ(trace, expected);

  trace.clear();
  TTestClock::Advance(40);
  CQueueManager::Update(manager);
  EXPECT_EQ(trace, expected);  // s2 still waits behind s1
}

TEST_F(TaskQueueTest, SequentialTaskRunningForeverHoldsBackTheNextUntilTheSliceEnds) {
  SetFrameTarget(manager, 20);
  TWork busy{"busy"}, next{"next"};
  const qotTaskQueue seq = Queue("seq", ETaskQueueKind_Sequential, ETaskPriority_High);
  Add(seq, busy);
  Add(seq, next);
  CQueueManager::Update(manager);
  // High's halves of what is left: 10, 5, 2, 1, 1 ms.
  EXPECT_EQ(busy.calls, 19);
  EXPECT_EQ(next.calls, 0);

  busy.finishAfter = 0;  // done at its next step; the queue moves on
  CQueueManager::Update(manager);
  EXPECT_EQ(busy.calls, 20);
  EXPECT_EQ(next.calls, 18);
}

TEST_F(TaskQueueTest, RoundRobinRoundUnderAMillisecondEndsTheRun) {
  TWork a{"a"}, b{"b"};
  a.costMs = b.costMs = 0;
  const qotTaskQueue q = Queue("rr", ETaskQueueKind_RoundRobin, ETaskPriority_Normal);
  Add(q, a);
  Add(q, b);
  TStopwatch sw;
  sw.Restart();
  EXPECT_EQ(q->Run(sw, 1000, false), ETaskState_Running);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
}

struct TSelfRemover {
  int calls = 0;
  int Step(int, qotTask self, dtl::any_ptr&) {
    ++calls;
    EXPECT_TRUE(self.GetQueue().IsValid());
    EXPECT_TRUE(CTaskQueue::RemoveTask(self.GetQueue(), self));
    return ETaskState_Running;  // ignored: the task was removed
  }
};

TEST_F(TaskQueueTest, TaskRemovedDuringItsOwnStepIsDroppedAfterTheRun) {
  TSelfRemover r;
  TWork other{"other"};
  const qotTaskQueue q = Queue("rr", ETaskQueueKind_RoundRobin, ETaskPriority_High);
  qotTask t;
  CTaskQueue::AddTask(t, q, dtl::make_delegate(&r, &TSelfRemover::Step), dtl::any_ptr(), HashStringNS("self"));
  Add(q, other);
  TStopwatch sw;
  sw.Restart();
  q->Run(sw, CTaskQueue::kNoTimeLimit, true);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(t.GetState(), ETaskState_Finished);
  EXPECT_FALSE(t.GetQueue().IsValid());
  ASSERT_EQ(q->mTasks.size(), 1u);
  EXPECT_EQ(q->mRemovedCount, 1);
}

TEST_F(TaskQueueTest, DefaultQueuesAndTheirTasks) {
  qotTaskQueue high;
  GetDefaultQueue(high, manager, ETaskPriority_High);
  ASSERT_TRUE(high.IsValid());
  EXPECT_STREQ(high->mName.c_str(), "Default Queue");
  EXPECT_EQ(high->mKind, ETaskQueueKind_RoundRobin);
  EXPECT_EQ(GetQueueState(high), ETaskState_Finished);
  EXPECT_EQ(manager->mPriorities[ETaskPriority_High].mRunningCount, 0);

  TWork w{"w"};
  const qotTask t = AddDefault(ETaskPriority_Idle, w);
  EXPECT_TRUE(t.IsValid());
  qotTaskQueue idle;
  GetDefaultQueue(idle, manager, ETaskPriority_Idle);
  EXPECT_EQ(t.GetQueue(), idle);
  EXPECT_EQ(GetQueueState(idle), ETaskState_Running);

  const qotTaskQueue mine = Queue("mine", ETaskQueueKind_Sequential, ETaskPriority_Idle);
  TWork elsewhere{"elsewhere"};
  const qotTask outside = Add(mine, elsewhere);
  EXPECT_FALSE(RemoveTask(outside));
  EXPECT_TRUE(RemoveTask(t));
  EXPECT_FALSE(t.GetQueue().IsValid());

  // Asked again, the manager keeps its default queues and takes the new target.
  EXPECT_TRUE(CreateQueueManager(manager, 50));
  qotTaskQueue again;
  GetDefaultQueue(again, manager, ETaskPriority_High);
  EXPECT_EQ(again, high);
  EXPECT_EQ(manager->mPriorities[ETaskPriority_High].mQueues.size(), 1u);
  EXPECT_EQ(CQueueManager::SetTimeBudget(100), 50);
  EXPECT_EQ(SetFrameTarget(manager, 10), 100);
}

TEST_F(TaskQueueTest, ErrorAndPauseStopAQueueUntilItsStateIsChanged) {
  struct Case {
    int answer;
    int queueState;
  } cases[] = {
      {ETaskState_Error, ETaskState_Error},
      {ETaskState_Paused, ETaskState_Paused},
      {7, ETaskState_Error},  // an answer no queue understands
  };
  for (const Case& c : cases) {
    TWork w{"w"};
    w.result = c.answer;
    const qotTaskQueue q = Queue("q", ETaskQueueKind_Sequential, ETaskPriority_High);
    const qotTask t = Add(q, w);
    TTestClock::Advance(40);
    CQueueManager::Update(manager);
    EXPECT_EQ(GetQueueState(q), c.queueState) << c.answer;
    EXPECT_EQ(w.calls, 1);
    TTestClock::Advance(40);
    CQueueManager::Update(manager);
    EXPECT_EQ(w.calls, 1) << "a stopped queue is skipped";

    // Adding work does not restart a stopped queue; setting task and queue running does.
    TWork more{"more"};
    Add(q, more);
    EXPECT_EQ(GetQueueState(q), c.queueState);
    w.result = ETaskState_Finished;
    t.SetState(ETaskState_Running);
    SetQueueState(q, ETaskState_Running);
    TTestClock::Advance(40);
    CQueueManager::Update(manager);
    EXPECT_EQ(w.calls, 2);
    EXPECT_TRUE(RemoveQueue(manager, q));
    EXPECT_FALSE(RemoveQueue(manager, q));
  }
}

TEST_F(TaskQueueTest, FinishedQueueRunsAgainWhenATaskIsAdded) {
  const qotTaskQueue q = Queue("q", ETaskQueueKind_RoundRobin, ETaskPriority_Normal);
  TWork first{"first"};
  first.finishAfter = 0;
  Add(q, first);
  TTestClock::Advance(40);
  CQueueManager::Update(manager);
  EXPECT_EQ(GetQueueState(q), ETaskState_Finished);
  EXPECT_TRUE(q->mTasks.empty());

  TWork second{"second"};
  Add(q, second);
  EXPECT_EQ(GetQueueState(q), ETaskState_Running);
  TTestClock::Advance(40);
  CQueueManager::Update(manager);
  EXPECT_EQ(second.calls, 1);
}

TEST_F(TaskQueueTest, FlushRunsAQueueToTheEnd) {
  const qotTaskQueue seq = Queue("seq", ETaskQueueKind_Sequential, ETaskPriority_Idle);
  TWork a{"a"}, b{"b"};
  a.finishAfter = 2;
  b.finishAfter = 4;
  Add(seq, a);
  Add(seq, b);
  FlushQueue(seq);
  EXPECT_EQ(a.calls, 3);
  EXPECT_EQ(b.calls, 5);
  EXPECT_EQ(GetQueueState(seq), ETaskState_Finished);
  EXPECT_TRUE(seq->mTasks.empty());

  // A round-robin queue whose last task ends is done, even when its rounds take time.
  const qotTaskQueue rr = Queue("rr", ETaskQueueKind_RoundRobin, ETaskPriority_Idle);
  TWork c{"c"};
  c.costMs = 5;
  c.finishAfter = 3;
  Add(rr, c);
  FlushQueue(rr);
  EXPECT_EQ(c.calls, 4);
  EXPECT_EQ(GetQueueState(rr), ETaskState_Finished);
}

TEST_F(TaskQueueTest, QueueEmptiedByRemovalsStillRunsSafely) {
  for (int kind : {ETaskQueueKind_Sequential, ETaskQueueKind_RoundRobin}) {
    const qotTaskQueue q = Queue("q", kind, ETaskPriority_High);
    TWork w{"w"};
    const qotTask t = Add(q, w);
    EXPECT_TRUE(CTaskQueue::RemoveTask(q, t));
    EXPECT_EQ(GetQueueState(q), ETaskState_Running);  // removal alone does not recount
    TTestClock::Advance(40);
    CQueueManager::Update(manager);
    EXPECT_EQ(GetQueueState(q), ETaskState_Finished);
    EXPECT_EQ(w.calls, 0);
  }
}

TEST_F(TaskQueueTest, UnknownKindFailsEveryRun) {
  const qotTaskQueue q = Queue("odd", 5, ETaskPriority_High);
  TWork w{"w"};
  Add(q, w);
  TTestClock::Advance(40);
  CQueueManager::Update(manager);
  EXPECT_EQ(GetQueueState(q), ETaskState_Error);
  EXPECT_EQ(w.calls, 0);
}

TEST_F(TaskQueueTest, BusyManagerDoesNothing) {
  TWork w{"w"};
  AddDefault(ETaskPriority_High, w);
  manager->mBusy = 1;
  TTestClock::Advance(40);
  CQueueManager::Update(manager);
  EXPECT_EQ(w.calls, 0);
  manager->mBusy = 0;
  CQueueManager::Update(manager);
  EXPECT_EQ(w.calls, 1);
}

struct TDumpLines {
  std::vector<std::string> lines;
  std::vector<float> fills;
  void Line(int, const char* text, float, float fill) {
    lines.push_back(text);
    fills.push_back(fill);
  }
};

TEST_F(TaskQueueTest, DumpListsPrioritiesQueuesAndTasks) {
  TWork w{"loader"};
  const qotTask t = AddDefault(ETaskPriority_Normal, w);
  t.SetProgress(0.25f);
  TDumpLines dump;
  manager->Dump(dtl::make_delegate(&dump, &TDumpLines::Line));
  const std::vector<std::string> expected = {
      "=== High Priority ===",   "[   finished  ] Default Queue", "=== Normal Priority ===",
      "[   running   ] Default Queue", "          [running ] loader", "=== Idle Priority ===",
      "[   finished  ] Default Queue",
  };
  EXPECT_EQ(dump.lines, expected);
  EXPECT_FLOAT_EQ(dump.fills[3], 0.25f);
  EXPECT_FLOAT_EQ(dump.fills[4], 0.25f);
}

TEST(TaskQueueLabels, StatesAndPriorities) {
  EXPECT_STREQ(GetQueueStateLabel(3), "[    error    ]");
  EXPECT_STREQ(GetQueueStateLabel(9), "[unknown state]");
  EXPECT_STREQ(GetTaskStateLabel(1), "[ paused ]");
  EXPECT_STREQ(GetTaskStateLabel(-1), "[unknown]");
  EXPECT_STREQ(GetTaskPriorityName(ETaskPriority_Idle), "Idle");
  EXPECT_FLOAT_EQ(GetTaskPriorityWeight(ETaskPriority_High) + GetTaskPriorityWeight(ETaskPriority_Normal) +
                      GetTaskPriorityWeight(ETaskPriority_Idle),
                  1.0f);
}

TEST(TaskQueueWithout, ManagerCallsAreNeutral) {
  qotQueueManager none;
  EXPECT_FALSE(CreateQueueManager(none, 0));
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(SetFrameTarget(none, 50), 0);
  EXPECT_EQ(CQueueManager::SetTimeBudget(50), 0);
  CQueueManager::Update(none);
  qotTaskQueue q;
  EXPECT_FALSE(CQueueManager::CreateQueue(q, none, HashStringNS(), 0, 0));
  EXPECT_EQ(GetQueueState(q), ETaskState_Error);
  FlushQueue(q);
  qotTask t;
  EXPECT_EQ(t.GetState(), ETaskState_Error);
  EXPECT_FALSE(t.GetQueue().IsValid());
}

}  // namespace
