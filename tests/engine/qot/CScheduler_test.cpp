#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/sched/CScheduler.h"

namespace {
using namespace qoz;
using namespace qoz::qot::time;
using qoz::test::TTestClock;

struct TCall {
  std::string name;
  u32 step;
  u64 gameTime;
  bool operator==(const TCall& o) const { return name == o.name && step == o.step && gameTime == o.gameTime; }
};
std::ostream& operator<<(std::ostream& os, const TCall& c) {
  return os << "{" << c.name << " " << c.step << " @" << c.gameTime << "}";
}

std::vector<TCall> gTrace;

struct TProc {
  std::string name;
  void Call(u32 step) { gTrace.push_back({name, step, CScheduler::GetTime()}); }
  TProcessDelegate Delegate() { return dtl::make_delegate(this, &TProc::Call); }
};

struct SchedulerTest : ::testing::Test {
  TTestClock clock;
  void SetUp() override {
    gTrace.clear();
    ASSERT_TRUE(CScheduler::Create());
  }
  void TearDown() override { CScheduler::Destroy(); }

  static void Frame(u64 ms) {
    TTestClock::Advance(ms);
    UpdateScheduler();
  }
};

TEST_F(SchedulerTest, EngineProcessesRunEarliestFirstThenPerFrameByPriority) {
  TProc clockProc{"clock"}, modules{"modules"}, channels{"channels"}, gui{"gui"}, render{"render"};
  AddProcess(modules.Delegate(), EProcessKind_Fixed, kGameModulesPeriod, kGameModulesPriority);
  AddProcess(channels.Delegate(), EProcessKind_Fixed, kChannelFlushPeriod, kChannelFlushPriority);
  AddProcess(clockProc.Delegate(), EProcessKind_Fixed, kGameStateClockPeriod, kGameStateClockPriority);
  AddProcess(gui.Delegate(), EProcessKind_Aligned, 33, 0x100);
  AddProcess(render.Delegate(), EProcessKind_PerFrame, 0, 0x200);

  Frame(40);
  Frame(70);  // game time 110
  const std::vector<TCall> expected = {
      // frame to 40: channels are due at 33; gui at its boundary 33, then the rest of the frame
      {"channels", 33, 0}, {"gui", 33, 0}, {"render", 40, 0}, {"gui", 7, 0},
      // frame to 110: due at 50 (clock before modules by priority), 66, 66, 99, 99, 100, 100; the
      // game time seen by a fixed call is the start of the latest step taken
      {"clock", 50, 40}, {"modules", 50, 40}, {"channels", 33, 40}, {"gui", 26, 40},
      {"channels", 33, 66}, {"gui", 33, 66}, {"clock", 50, 66}, {"modules", 50, 66},
      {"render", 70, 66}, {"gui", 11, 66},
  };
  EXPECT_EQ(gTrace, expected);
  EXPECT_EQ(GetTime(), 110u);
}

TEST_F(SchedulerTest, FixedProcessCatchesUpWholePeriodsOnly) {
  TProc p{"p"};
  AddProcess(p.Delegate(), EProcessKind_Fixed, 50, 0);
  Frame(120);
  const std::vector<TCall> twice = {{"p", 50, 0}, {"p", 50, 50}};
  EXPECT_EQ(gTrace, twice);
  gTrace.clear();
  Frame(29);  // 149
  EXPECT_TRUE(gTrace.empty());
  Frame(1);  // 150
  ASSERT_EQ(gTrace.size(), 1u);
  EXPECT_EQ(gTrace[0].step, 50u);
}

TEST_F(SchedulerTest, AlignedProcessAddedMidPeriodStartsAtTheBoundaryBelow) {
  Frame(120);
  TProc p{"p"};
  AddProcess(p.Delegate(), EProcessKind_Aligned, 50, 0);
  Frame(40);  // target 160
  const std::vector<TCall> expected = {{"p", 50, 120}, {"p", 10, 120}};
  EXPECT_EQ(gTrace, expected);
  EXPECT_EQ(GetTime(), 160u);
}

TEST_F(SchedulerTest, MaxStepClampsAStall) {
  SetMaxStep(500);
  TProc p{"p"};
  AddProcess(p.Delegate(), EProcessKind_Fixed, 100, 0);
  Frame(2000);
  EXPECT_EQ(GetTime(), 500u);
  EXPECT_EQ(gTrace.size(), 5u);
  Frame(16);
  EXPECT_EQ(GetTime(), 516u);
}

TEST_F(SchedulerTest, PauseHoldsTheGameClockAndStepAdvancesIt) {
  TProc frame{"frame"}, fixed{"fixed"};
  AddProcess(frame.Delegate(), EProcessKind_PerFrame, 0, 0);
  AddProcess(fixed.Delegate(), EProcessKind_Fixed, 33, 0);
  Frame(10);
  PauseScheduler(true);
  PauseScheduler(true);  // a second pause changes nothing
  EXPECT_TRUE(IsSchedulerPaused());
  gTrace.clear();
  Frame(500);
  Frame(500);
  EXPECT_EQ(GetTime(), 10u);
  const std::vector<TCall> idle = {{"frame", 0, 10}, {"frame", 0, 10}};
  EXPECT_EQ(gTrace, idle);

  gTrace.clear();
  StepScheduler(33);
  EXPECT_EQ(GetTime(), 43u);
  const std::vector<TCall> stepped = {{"fixed", 33, 10}, {"frame", 33, 10}};
  EXPECT_EQ(gTrace, stepped);

  PauseScheduler(false);
  gTrace.clear();
  Frame(23);  // the paused second is not counted
  EXPECT_EQ(GetTime(), 66u);
  const std::vector<TCall> resumed = {{"fixed", 33, 43}, {"frame", 23, 43}};
  EXPECT_EQ(gTrace, resumed);

  StepScheduler(33);  // not paused: nothing moves
  EXPECT_EQ(GetTime(), 66u);
}

TEST_F(SchedulerTest, ResumingWhileRunningDoesNotDropFrameTime) {
  TProc frame{"frame"};
  AddProcess(frame.Delegate(), EProcessKind_PerFrame, 0, 0);
  for (int i = 0; i < 3; ++i) {
    TTestClock::Advance(16);
    PauseScheduler(false);
    UpdateScheduler();
  }
  EXPECT_EQ(GetTime(), 48u);
}

TEST_F(SchedulerTest, EqualPrioritiesRunInOrderOfAddition) {
  TProc a{"a"}, b{"b"}, c{"c"};
  AddProcess(a.Delegate(), EProcessKind_PerFrame, 0, 7);
  AddProcess(b.Delegate(), EProcessKind_PerFrame, 0, 7);
  AddProcess(c.Delegate(), EProcessKind_PerFrame, 0, 9);
  Frame(5);
  ASSERT_EQ(gTrace.size(), 3u);
  EXPECT_EQ(gTrace[0].name, "c");
  EXPECT_EQ(gTrace[1].name, "a");
  EXPECT_EQ(gTrace[2].name, "b");
}

struct TSelfRemover {
  int id = -1;
  int calls = 0;
  void Call(u32) {
    ++calls;
    RemoveProcess(id);
  }
};

TEST_F(SchedulerTest, RemovedProcessIsNotCalledAgainAndCanBeFoundNoMore) {
  TSelfRemover r;
  const TProcessDelegate d = dtl::make_delegate(&r, &TSelfRemover::Call);
  r.id = AddProcess(d, EProcessKind_Fixed, 10, 0);
  EXPECT_EQ(FindProcess(d), r.id);
  Frame(50);  // five periods are due; the first call removes it
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(FindProcess(d), -1);
  Frame(50);
  EXPECT_EQ(r.calls, 1);

  const int again = AddProcess(d, EProcessKind_Fixed, 10, 0);
  EXPECT_NE(again, r.id);
  EXPECT_EQ(FindProcess(d), again);
}

TEST_F(SchedulerTest, SetProcessPeriodTakesEffectAtTheNextDueTime) {
  TProc p{"p"};
  const int id = AddProcess(p.Delegate(), EProcessKind_Fixed, 10, 0);
  Frame(10);
  SetProcessPeriod(id, 30);
  gTrace.clear();
  Frame(60);
  const std::vector<TCall> expected = {{"p", 30, 10}, {"p", 30, 40}};
  EXPECT_EQ(gTrace, expected);
}

TEST_F(SchedulerTest, FixedProcessWithoutPeriodIsNeverDue) {
  TProc p{"p"};
  AddProcess(p.Delegate(), EProcessKind_Fixed, 0, 0);
  Frame(100);
  EXPECT_TRUE(gTrace.empty());
  EXPECT_EQ(GetTime(), 100u);
}

struct TStepper {
  int calls = 0;
  void Call(u32) {
    if (calls++ == 0) StepScheduler(25);
  }
};

TEST_F(SchedulerTest, StepFromInsideAProcessRunsAfterTheCurrentAdvance) {
  TStepper s;
  TProc later{"later"};
  AddProcess(dtl::make_delegate(&s, &TStepper::Call), EProcessKind_PerFrame, 0, 1);
  AddProcess(later.Delegate(), EProcessKind_PerFrame, 0, 0);
  PauseScheduler(true);
  Frame(10);  // paused: a 0 step, during which the first process asks for 25 more
  EXPECT_EQ(GetTime(), 25u);
  const std::vector<TCall> expected = {{"later", 0, 0}, {"later", 25, 0}};
  EXPECT_EQ(gTrace, expected);
}

TEST(SchedulerWithout, CallsAreNeutral) {
  EXPECT_FALSE(CScheduler::Exists());
  TProc p{"p"};
  EXPECT_EQ(AddProcess(p.Delegate(), EProcessKind_PerFrame, 0, 0), -1);
  EXPECT_EQ(FindProcess(p.Delegate()), -1);
  UpdateScheduler();
  EXPECT_EQ(GetTime(), 0u);
  EXPECT_FALSE(IsSchedulerPaused());
}

}  // namespace
