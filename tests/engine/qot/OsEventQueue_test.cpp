#include <gtest/gtest.h>

#include "qot/modules/OsEventQueue.h"
#include "qot/ptable/CPropHolder.h"

namespace {
using namespace qoz;
using namespace qoz::sal;

// A focus table, as the shell pushes it; refs() counts the handles that share its body.
struct TCountedBody {
  CPropTable table;
  TCountedBody() { table.Add(kOsEventAppHasFocus, true); }
  int refs() const { return table.GetBody()->GetRefCount(); }
};

const CPropTable& TableOf(TCountedBody& body) { return body.table; }

struct OsEventQueueTest : ::testing::Test {
  // Both halves empty and read half 0 before every test, whatever the last one left.
  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    if (FlushOsEvents(true) != 0) FlushOsEvents(true);
  }
  void TearDown() override { FlushOsEvents(true); }

  static u32 Read(const TOsEvent*& out) { return GetOsEvents(out); }
};

TEST_F(OsEventQueueTest, EventIsDeliveredBySecondReadAfterPush) {
  const TOsEvent* events = nullptr;
  PushOsEvent(EEvent_EnterBackground);
  EXPECT_EQ(Read(events), 0u);  // still in the write half
  EXPECT_EQ(FlushOsEvents(false), 1u);
  ASSERT_EQ(Read(events), 1u);
  EXPECT_EQ(events[0].mCode, EEvent_EnterBackground);
  EXPECT_EQ(FlushOsEvents(false), 0u);
  EXPECT_EQ(Read(events), 0u);
}

TEST_F(OsEventQueueTest, FullHalfDropsFurtherEventsUntilSwap) {
  TCountedBody body;
  for (u32 i = 0; i < kOsEventHalfSize; ++i) PushOsEvent(EEvent_FocusChanged, TableOf(body));
  EXPECT_EQ(body.refs(), 1 + int(kOsEventHalfSize));
  PushOsEvent(EEvent_EnterForeground, TableOf(body));  // the 257th
  EXPECT_EQ(body.refs(), 1 + int(kOsEventHalfSize));

  FlushOsEvents(false);  // the full half becomes the read half; pushes go to the other one
  PushOsEvent(EEvent_EnterForeground);
  const TOsEvent* events = nullptr;
  ASSERT_EQ(GetOsEvents(events), kOsEventHalfSize);
  EXPECT_EQ(events[kOsEventHalfSize - 1].mCode, EEvent_FocusChanged);

  FlushOsEvents(false);
  EXPECT_EQ(body.refs(), 1);
  ASSERT_EQ(GetOsEvents(events), 1u);
  EXPECT_EQ(events[0].mCode, EEvent_EnterForeground);
}

TEST_F(OsEventQueueTest, FlushReleasesTablesAndKeepsCodes) {
  TCountedBody body;
  PushOsEvent(EEvent_FocusChanged, TableOf(body));
  PushOsEvent(EEvent_ResolutionChanged, TableOf(body));
  EXPECT_EQ(body.refs(), 3);
  FlushOsEvents(false);
  const TOsEvent* events = nullptr;
  ASSERT_EQ(GetOsEvents(events), 2u);
  EXPECT_TRUE(events[0].mTable.SharesBodyWith(body.table));

  FlushOsEvents(false);
  EXPECT_EQ(body.refs(), 1);
  // The flushed half is now the write half; its entries keep their codes but hold no table.
  FlushOsEvents(false);
  EXPECT_EQ(GetOsEvents(events), 0u);
  EXPECT_EQ(events[0].mCode, EEvent_FocusChanged);
  EXPECT_FALSE(events[0].mTable.HasBody());
  EXPECT_FALSE(events[1].mTable.HasBody());
}

TEST_F(OsEventQueueTest, FlushAllEmptiesBothHalvesAndSwapsOnce) {
  TCountedBody body;
  PushOsEvent(EEvent_FocusChanged, TableOf(body));
  FlushOsEvents(false);                              // read half 1 holds the focus event
  PushOsEvent(EEvent_EnterBackground, TableOf(body));  // write half 0
  EXPECT_EQ(body.refs(), 3);
  EXPECT_EQ(FlushOsEvents(true), 0u);
  EXPECT_EQ(body.refs(), 1);
  const TOsEvent* events = nullptr;
  EXPECT_EQ(GetOsEvents(events), 0u);
  FlushOsEvents(false);
  EXPECT_EQ(GetOsEvents(events), 0u);
}

TEST_F(OsEventQueueTest, EventsCarryTheirValuesByName) {
  {
    CPropTable resolution;
    resolution.Add(kOsEventResX, 1280);
    resolution.Add(kOsEventResY, 720);
    CPropTable focus;
    focus.Add(kOsEventAppHasFocus, false);
    PushOsEvent(EEvent_ResolutionChanged, resolution);
    PushOsEvent(EEvent_FocusChanged, focus);
    PushOsEvent(EEvent_EnterBackground);
  }
  FlushOsEvents(false);
  const TOsEvent* events = nullptr;
  ASSERT_EQ(GetOsEvents(events), 3u);
  int x = 0, y = 0;
  bool focused = true;
  EXPECT_TRUE(events[0].mTable.GetValue("resX", x));
  EXPECT_TRUE(events[0].mTable.GetValue("resY", y));
  EXPECT_EQ(x, 1280);
  EXPECT_EQ(y, 720);
  EXPECT_TRUE(events[1].mTable.GetValue("AppHasFocus", focused));
  EXPECT_FALSE(focused);
  EXPECT_FALSE(events[2].mTable.HasBody());
}

}  // namespace
