#pragma once
// The fixture of the session and UPnP tests: strings, one task queue, the network started, the
// type catalogue filled as the resource module fills it (property-table blocks, XML) and its
// HTTP result kinds installed; optionally on the test clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "engine/qot/TestClock.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/http/qotHttpResult.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/FormatConvert.h"
#include "res/HttpResults.h"
#include "res/UtilTypesFill.h"
#include "sal/clock.h"

namespace qoz::test {

// A key of the test's own beside the session's keys: tables from peers may carry any.
template <class T>
void AddKey(CPropTable& table, const char* key, const T& value) {
  table.AddUnique<T>(qot::HashStringNS(key), value, true);
}

struct ComTest : ::testing::Test {
  qotQueueManager queues;
  std::optional<qot::CUtilTypes> types;
  std::unique_ptr<TTestClock> clock;
  // Test-clock milliseconds each round moves on.
  u64 step = 0;

  void UseTestClock(u64 msPerRound) {
    clock = std::make_unique<TTestClock>();
    step = msPerRound;
  }
  void SetUp() override {
    qot::CHStrMgr::Init();
    ASSERT_TRUE(CreatePropHolder());
    ASSERT_TRUE(qot::CreateQueueManager(queues, 1));
    qot::SetQueueManager(queues);
    ASSERT_EQ(qot::NetInit(), 1);
    // The catalogue made last is the one looked up.
    types.emplace();
    res::FillUtilTypes(*types);
    qot::FillFormatConverters(*types);
    res::InstallHttpResultKinds();
  }
  void TearDown() override {
    qot::SetHttpResultFactory(nullptr);
    qot::NetShutdown();
    qot::SetQueueManager(qotQueueManager());
    queues.Reset();
    types.reset();
    clock.reset();
    qot::CHStrMgr::Shutdown();
  }
  void Round() {
    qot::NetUpdate();
    if (clock) TTestClock::Advance(step);
    qot::CQueueManager::Update(queues);
    sal::SleepMs(1);
  }
  bool Pump(const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) Round();
    return done();
  }
  void Rounds(int n) {
    for (int i = 0; i < n; ++i) Round();
  }
};

}  // namespace qoz::test
