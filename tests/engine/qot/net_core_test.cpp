#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestClock.h"
#include "qot/debug/assert.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/net/interfaces.h"
#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using qoz::test::TTestClock;

std::vector<std::string> gAsserts;
void Capture(u8*, int, int, u32, const char*, int, const char*, const char* message) {
  gAsserts.push_back(message ? message : "");
}

struct NetCoreTest : ::testing::Test {
  TTestClock clock;
  qotQueueManager manager;

  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreateQueueManager(manager, 1));
    SetQueueManager(manager);
    ASSERT_EQ(NetInit(), 1);
    gAsserts.clear();
    dbg::SetAssertHandler(&Capture);
  }
  void TearDown() override {
    dbg::SetAssertHandler(dbg::GetDefaultAssertHandler());
    NetShutdown();
    SetQueueManager(qotQueueManager());
    manager.Reset();
    CHStrMgr::Shutdown();
  }
  // One frame that overruns the frame target, so every queued task runs once.
  void Frame() {
    TTestClock::Advance(5);
    CQueueManager::Update(manager);
  }
};

struct TFired {
  std::vector<qotNetInt64> ids;
  void On(qotNetInt64 id) { ids.push_back(id); }
  TTimeOutCallback Callback() { return TTimeOutCallback(this, &TFired::On); }
};

std::vector<std::string> Names(const THostList& list) {
  std::vector<std::string> out;
  for (const auto& h : list) out.push_back(h.c_str());
  return out;
}

TEST_F(NetCoreTest, StartInstallsTheSocketManagerAndShutdownRemovesIt) {
  EXPECT_TRUE(IsNetStarted());
  ASSERT_NE(sal::GetNetSocketManager(), nullptr);
  EXPECT_EQ(GetSocketManager(), sal::GetNetSocketManager());
  NetShutdown();
  EXPECT_EQ(GetSocketManager(), nullptr);
  EXPECT_EQ(sal::GetNetSocketManager(), nullptr);
  NetUpdate();  // nothing to poll, nothing to crash
  ASSERT_EQ(NetInit(), 1);
}

TEST_F(NetCoreTest, TimeOutFiresAtItsHundredAndTwentySecondRunOnly) {
  TFired fired;
  const qotNetInt64 id = AddTimeOutTask(fired.Callback(), 0);
  ASSERT_TRUE(id.IsValid());
  for (int i = 0; i < 121; ++i) Frame();
  EXPECT_TRUE(fired.ids.empty());
  Frame();
  ASSERT_EQ(fired.ids.size(), 1u);
  EXPECT_EQ(fired.ids[0], id);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(fired.ids.size(), 1u);
}

TEST_F(NetCoreTest, LongTimeOutWaitsForItsDuration) {
  TFired fired;
  AddTimeOutTask(fired.Callback(), 2000);
  for (int i = 0; i < 300; ++i) Frame();  // 1,500 ms
  EXPECT_TRUE(fired.ids.empty());
  for (int i = 0; i < 101 && fired.ids.empty(); ++i) Frame();
  EXPECT_EQ(fired.ids.size(), 1u);
}

TEST_F(NetCoreTest, EleventhTimeOutIsRefusedUntilASlotFrees) {
  TFired fired;
  std::vector<qotNetInt64> ids;
  for (int i = 0; i < MAX_TIMEOUT_TASKS; ++i) ids.push_back(AddTimeOutTask(fired.Callback(), i == 0 ? 0 : 100000));
  const qotNetInt64 refused = AddTimeOutTask(fired.Callback(), 0);
  EXPECT_FALSE(refused.IsValid());
  ASSERT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(gAsserts[0], "Se ha llegado al máximo de TimeOutTask (10). Augmenta MAX_TIMEOUT_TASKS si es necesario");
  for (int i = 0; i < 122; ++i) Frame();
  ASSERT_EQ(fired.ids.size(), 1u);
  EXPECT_TRUE(AddTimeOutTask(fired.Callback(), 0).IsValid());
}

TEST_F(NetCoreTest, RemovedTimeOutNeverFiresAndItsSlotWaitsForOneMoreRun) {
  TFired fired;
  std::vector<qotNetInt64> ids;
  for (int i = 0; i < MAX_TIMEOUT_TASKS; ++i) ids.push_back(AddTimeOutTask(fired.Callback(), 0));
  RemoveTimeOutTask(ids[3]);
  RemoveTimeOutTask(qotNetInt64());            // ignored
  RemoveTimeOutTask(qotNetInt64(12345LL));     // unknown: ignored
  EXPECT_FALSE(AddTimeOutTask(fired.Callback(), 0).IsValid());  // still taken
  Frame();
  EXPECT_TRUE(AddTimeOutTask(fired.Callback(), 0).IsValid());
  for (int i = 0; i < 130; ++i) Frame();
  EXPECT_EQ(fired.ids.size(), 10u);
  for (const auto& f : fired.ids) EXPECT_NE(f, ids[3]);
}

TEST_F(NetCoreTest, ShutdownWithArmedTimeOutsLeavesNoTaskOnFreedSlots) {
  TFired fired;
  AddTimeOutTask(fired.Callback(), 0);
  Frame();
  NetShutdown();
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_TRUE(fired.ids.empty());
  ASSERT_EQ(NetInit(), 1);
}

TEST_F(NetCoreTest, NetIdsFollowEachOtherAndSkipTheInvalidValue) {
  const qotNetInt64 a = GenerateNetId();
  const qotNetInt64 b = GenerateNetId();
  EXPECT_EQ(b.GetValue(), a.GetValue() + 1);
  qotNetInt64 c;
  c.NewId();
  EXPECT_EQ(c.GetValue(), b.GetValue() + 1);
  EXPECT_TRUE(c.IsValid());
}

TEST_F(NetCoreTest, TempBuffersGrowOnDemandAndRunOutAtFour) {
  CTempBuffer big, b2, b3, b4, b5;
  ASSERT_NE(big.GetBuffer(60000), nullptr);
  EXPECT_EQ(CTempBuffer::GetPoolBufferSize(0), 60000);
  EXPECT_EQ(CTempBuffer::GetPoolBufferSize(1), CTempBuffer::kInitialSize);
  ASSERT_NE(b2.GetBuffer(10), nullptr);
  ASSERT_NE(b3.GetBuffer(10), nullptr);
  ASSERT_NE(b4.GetBuffer(10), nullptr);
  EXPECT_EQ(b5.GetBuffer(10), nullptr);
  EXPECT_EQ(b5.GetBuffer(-1), nullptr);
  b3.ReleaseBuffer();
  EXPECT_EQ(b3.GetBytes(), nullptr);
  EXPECT_NE(b5.GetBuffer(10), nullptr);
}

TEST(NetUrlEncode, EncodesEveryByteAndStopsWhenFull) {
  struct TCase {
    const char* text;
    int capacity;
    const char* out;
    bool ok;
  } cases[] = {
      {"ab", 7, "%61%62", true},
      {"ab", 6, "%61", false},
      {"", 1, "", true},
      {"a", 3, "", false},
      {"a b/\xff", 32, "%61%20%62%2F%FF", true},
  };
  for (const TCase& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(UrlEncode(out, c.capacity, c.text), c.ok) << c.text << " into " << c.capacity;
    EXPECT_STREQ(out, c.out) << c.text << " into " << c.capacity;
  }
  // No room: an empty text is used up all the same, and nothing is written.
  char untouched = 'x';
  EXPECT_TRUE(UrlEncode(&untouched, 0, ""));
  EXPECT_FALSE(UrlEncode(&untouched, 0, "a"));
  EXPECT_EQ(untouched, 'x');
}

// Every step of the start that can lack memory, one after the other: a start that fails answers -1
// and leaves nothing behind (no socket manager, no catalogue, a start that can be tried again);
// the first budget that suffices starts networking whole.
TEST(NetStart, AStepWithoutMemoryFailsTheWholeStart) {
  test::BudgetAllocatorFactory factory;
  dbg::SetAssertHandler(&Capture);
  // A string manager that an earlier HashString started holds pools of the heap before the scope:
  // the scope's allocator would be asked to free them.
  CHStrMgr::Shutdown();
  int failures = 0;
  bool started = false;
  for (long budget = 0; budget < 100000 && !started; ++budget) {
    // Everything made during a try, interned strings included, goes inside the scope.
    test::AllocatorScope scope("budget-alloc");
    CHStrMgr::Init();
    test::BudgetAllocator::Budget() = budget;
    const int result = NetInit();
    test::BudgetAllocator::Budget() = -1;
    if (result == 1) {
      started = true;
      EXPECT_TRUE(IsNetStarted());
      EXPECT_NE(CUtilTypes::GetCurrent(), nullptr);
      EXPECT_NE(GetSocketManager(), nullptr);
      NetShutdown();
    } else {
      ++failures;
      EXPECT_EQ(result, -1) << "budget " << budget;
      EXPECT_FALSE(IsNetStarted()) << "budget " << budget;
      EXPECT_EQ(CUtilTypes::GetCurrent(), nullptr) << "budget " << budget;
      EXPECT_EQ(GetSocketManager(), nullptr) << "budget " << budget;
    }
    CHStrMgr::Shutdown();
  }
  dbg::SetAssertHandler(dbg::GetDefaultAssertHandler());
  EXPECT_TRUE(started);
  // The time-out slots, the catalogue's own allocations and the socket manager each failed once.
  EXPECT_GT(failures, 3);
}

struct NetHostTest : ::testing::Test {
  void SetUp() override {
    CHStrMgr::Init();
    sal::NetInit();
  }
  void TearDown() override {
    sal::NetShutdown();
    CHStrMgr::Shutdown();
  }
};

TEST_F(NetHostTest, SplitHostListKeepsEmptyPartsAndRefusesOverlongText) {
  struct TCase {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a;b;", {"a", "b"}},
      {";a", {"", "a"}},
      {"a;;b", {"a", "", "b"}},
  };
  for (const TCase& c : cases) {
    THostList list;
    EXPECT_TRUE(SplitHostList(list, c.text));
    EXPECT_EQ(Names(list), c.names) << c.text;
  }
  // The longest list that fits, then one character more.
  std::string longest;
  while (longest.size() + 16 < kMaxHostListText) longest += "192.168.100.100;";
  longest.resize(kMaxHostListText - 1, 'a');
  THostList list;
  EXPECT_TRUE(SplitHostList(list, longest.c_str()));
  EXPECT_EQ(list.size(), 128u);
  longest += "b";
  list.push_back(HashStringNS("stale"));
  EXPECT_FALSE(SplitHostList(list, longest.c_str()));
  EXPECT_TRUE(list.empty());
}

TEST_F(NetHostTest, SortPutsHostsOfTheLocalNetFirst) {
  const sal::TInterfaceEntry machine[] = {{"lo", "127.0.0.1", true}, {"eth0", "192.168.1.20", false}};
  sal::SetInterfaceTables(machine, 2);
  THostList list;
  SplitHostList(list, "10.0.0.1;192.168.1.7");
  EXPECT_FALSE(SortHostsByLocalNet(list));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"192.168.1.7", "10.0.0.1"}));
  SplitHostList(list, "example.org;10.0.0.1;192.168.1.20;127.0.0.1");
  EXPECT_TRUE(SortHostsByLocalNet(list));
  // Loopback is no local network address.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"192.168.1.20", "example.org", "10.0.0.1", "127.0.0.1"}));
  sal::SetInterfaceTables(machine, 1);
  SplitHostList(list, "b;a");
  EXPECT_FALSE(SortHostsByLocalNet(list));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
