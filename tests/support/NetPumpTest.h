#pragma once
// A fixture for tests of engine networking: strings, one task queue and the network started, and a
// bounded pump that runs the socket manager and the tasks until a condition holds.
#include <gtest/gtest.h>

#include <functional>

#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace qoz::test {

struct NetPumpTest : ::testing::Test {
  qotQueueManager queues;

  void SetUp() override {
    qot::CHStrMgr::Init();
    ASSERT_TRUE(qot::CreateQueueManager(queues, 1));
    qot::SetQueueManager(queues);
    ASSERT_EQ(qot::NetInit(), 1);
  }
  void TearDown() override {
    qot::NetShutdown();
    qot::SetQueueManager(qotQueueManager());
    queues.Reset();
    qot::CHStrMgr::Shutdown();
  }
  // At most `rounds` rounds of about a millisecond each; answers whether `done` holds.
  bool Pump(const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(queues);
      sal::SleepMs(1);
    }
    return done();
  }
  void Run(int rounds) {
    Pump([] { return false; }, rounds);
  }
};

}  // namespace qoz::test
