#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/modules/CApplication.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/modules/Services.h"
#include "qot/input/Input.h"
#include "qot/net/NetUpdate.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Tick.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using qoz::test::TTestClock;

std::vector<std::string> gTrace;

struct TSockets : ISocketManager {
  void Update() override { gTrace.push_back("net"); }
};

struct TApp : CApplication {
  bool answer = true;
  bool Update() override {
    gTrace.push_back("app");
    return answer;
  }
};

struct TProbe {
  int Task(int, qotTask, dtl::any_ptr&) {
    gTrace.push_back("task");
    return ETaskState_Running;
  }
  void Input(const input::TInputEvent&) { gTrace.push_back("input"); }
  void Process(u32) { gTrace.push_back("scheduler"); }
  int hookCalls = 0;
  int hookLast = 3;
  bool Hook() {
    gTrace.push_back("hook");
    return ++hookCalls < hookLast;
  }
};

struct TickTest : ::testing::Test {
  TTestClock clock;
  TSockets sockets;
  TApp app;
  TProbe probe;

  void SetUp() override {
    gTrace.clear();
    CHStrMgr::Init();
    ASSERT_TRUE(InitTaskSystem());
    ASSERT_EQ(GetQueueManager(), GetTickQueueManager());
    SetSocketManager(&sockets);
    input::AddListener(dtl::make_delegate(&probe, &TProbe::Input));
    time::AddProcess(dtl::make_delegate(&probe, &TProbe::Process), time::EProcessKind_PerFrame, 0, 0);
    qotTask task;
    AddTask(task, ETaskPriority_Normal, dtl::make_delegate(&probe, &TProbe::Task), dtl::any_ptr(), HashStringNS("probe"));
  }
  void TearDown() override {
    SetApplication(nullptr);
    SetFrameHook(TFrameHook());
    SetSocketManager(nullptr);
    input::ShutdownInput();
    ShutdownTaskSystem();
    EXPECT_FALSE(GetQueueManager().IsValid());
    EXPECT_FALSE(time::CScheduler::Exists());
    CHStrMgr::Shutdown();
  }

  static void Frame() {
    TTestClock::Advance(40);
    input::TInputEventAccelerometer tilt;
    tilt.mKind = input::EInputEventKind_Accelerometer;
    input::PushEvent(tilt);
  }
};

TEST_F(TickTest, RunsEveryPartOfTheFrameInOrder) {
  Frame();
  EXPECT_EQ(Tick(0), 1);  // no application yet
  const std::vector<std::string> withoutApp = {"net", "task", "input", "scheduler"};
  EXPECT_EQ(gTrace, withoutApp);

  SetApplication(&app);
  gTrace.clear();
  Frame();
  EXPECT_EQ(Tick(0), 1);
  const std::vector<std::string> withApp = {"net", "task", "input", "scheduler", "app"};
  EXPECT_EQ(gTrace, withApp);

  app.answer = false;
  Frame();
  EXPECT_EQ(Tick(0), 0);
}

TEST_F(TickTest, FrameHookStandsInForEverythingButInputWhileItLasts) {
  SetApplication(&app);
  SetFrameHook(dtl::make_delegate(&probe, &TProbe::Hook));
  std::vector<std::vector<std::string>> frames;
  for (int i = 0; i < 4; ++i) {
    gTrace.clear();
    Frame();
    EXPECT_EQ(Tick(0), 1);
    frames.push_back(gTrace);
  }
  const std::vector<std::string> hooked = {"hook", "input"};
  EXPECT_EQ(frames[0], hooked);
  EXPECT_EQ(frames[1], hooked);
  // The third call answers false: the hook is gone before the scheduler's turn in that same frame.
  const std::vector<std::string> last = {"hook", "input", "scheduler", "app"};
  EXPECT_EQ(frames[2], last);
  const std::vector<std::string> normal = {"net", "task", "input", "scheduler", "app"};
  EXPECT_EQ(frames[3], normal);
  EXPECT_TRUE(GetFrameHook().is_null());
}

TEST_F(TickTest, UpdateTasksPollsTheNetworkThenTheQueues) {
  TTestClock::Advance(40);
  UpdateTasks();
  const std::vector<std::string> expected = {"net", "task"};
  EXPECT_EQ(gTrace, expected);

  SetSocketManager(nullptr);  // before networking exists the update has nothing to poll
  gTrace.clear();
  NetUpdate();
  EXPECT_TRUE(gTrace.empty());
}

}  // namespace
