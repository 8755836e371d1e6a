#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qot/debug/assert.h"

namespace {
using namespace qoz::qot::dbg;

std::string gLast;
int gCalls = 0;
void Capture(qoz::u8*, int, int, qoz::u32, const char*, int, const char*, const char* message) {
  gLast = message;
  ++gCalls;
}

struct AssertTest : ::testing::Test {
  void SetUp() override {
    gCalls = 0;
    gLast.clear();
    SetAssertHandler(&Capture);
  }
  void TearDown() override { SetAssertHandler(GetDefaultAssertHandler()); }
};

TEST_F(AssertTest, FormatsMessageAndGoesOn) {
  bool after = false;
  QOZ_ASSERT_MSG(1 == 2, "value %d", 7);
  after = true;
  EXPECT_TRUE(after);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gLast, "value 7");
  QOZ_ASSERT(false);
  EXPECT_EQ(gLast, "Assertion failed!");
}

TEST_F(AssertTest, LongMessageIsCut) {
  std::string big(2000, 'x');
  qoz::u8 flag = 0;
  AssertFailed(&flag, 0, 1, 0, __FILE__, __LINE__, "x", "%s", big.c_str());
  EXPECT_EQ(gLast.size(), 1023u);
}

// Each thread formats into its own buffer: two threads failing at once each see their own text.
std::atomic<int> gMismatches{0};
void CheckOwnText(qoz::u8*, int, int, qoz::u32, const char*, int line, const char*, const char* message) {
  const std::string expected = "thread " + std::to_string(line) + std::string(900, char('a' + line));
  if (message != expected) ++gMismatches;
}

TEST(AssertThreads, ReportBufferIsPerThread) {
  gMismatches = 0;
  SetAssertHandler(&CheckOwnText);
  auto run = [](int id) {
    const std::string tail(900, char('a' + id));
    qoz::u8 flag = 0;
    for (int i = 0; i < 2000; ++i) AssertFailed(&flag, 0, 1, 0, __FILE__, id, "x", "thread %d%s", id, tail.c_str());
  };
  std::thread one(run, 1);
  std::thread two(run, 2);
  one.join();
  two.join();
  SetAssertHandler(GetDefaultAssertHandler());
  EXPECT_EQ(gMismatches.load(), 0);
}

TEST_F(AssertTest, NullHandlerReturnsAtOnce) {
  SetAssertHandler(nullptr);
  qoz::u8 flag = 0;
  AssertFailed(&flag, 0, 1, 0, __FILE__, __LINE__, "x", nullptr);
  EXPECT_EQ(gCalls, 0);
}

TEST(DebugGlobals, LibraryTableAndDebugDraw) {
  EXPECT_EQ(GetLibraryCount(), 18u);
  EXPECT_STREQ(GetLibraryName(18), "unknown");
  EXPECT_STREQ(GetLibraryName(10), "res");
  EXPECT_EQ(GetLibraryCategory(16), 4098u * 256u);
  EXPECT_EQ(GetLibraryCategory(17), 1048576u * 256u);
  auto* a = reinterpret_cast<qoz::gfxDebugDrawer*>(0x10);
  auto* b = reinterpret_cast<qoz::gfxDebugDrawer*>(0x20);
  SetDebugDraw(a);
  ClearDebugDraw(b);
  EXPECT_EQ(GetDebugDraw(), a);
  ClearDebugDraw(a);
  EXPECT_EQ(GetDebugDraw(), nullptr);
}
}  // namespace
