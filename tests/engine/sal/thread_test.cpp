#include "sal/thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>

namespace qoz::sal {
namespace {

struct TProbe {
  std::atomic<int> policy{-1};
  std::atomic<bool> asked{false};
};

void RunProbe(void* argument) {
  TProbe* probe = static_cast<TProbe*>(argument);
  probe->asked = ThreadRunInBackground();
  probe->policy = sched_getscheduler(0);
}

// A thread made a background one is alone in it: the thread that started it keeps its policy.
TEST(SalThread, ABackgroundThreadLeavesTheOthersAsTheyWere) {
  const int before = sched_getscheduler(0);
  TProbe probe;
  salHandle thread;
  ASSERT_TRUE(ThreadStart(thread, &RunProbe, &probe));
  ThreadJoin(thread);
  EXPECT_TRUE(thread.IsEmpty());
  ASSERT_TRUE(probe.asked.load()) << "the system refused a background thread";
  EXPECT_EQ(probe.policy.load(), SCHED_BATCH);
  EXPECT_EQ(sched_getscheduler(0), before);
}

}  // namespace
}  // namespace qoz::sal
