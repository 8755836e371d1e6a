#include "sal/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace qoz::sal {
namespace {

s64 gFakeSeconds = 0;
s64 gFakeMicros = 0;
void FakeSource(s64& seconds, s64& microseconds) {
  seconds = gFakeSeconds;
  microseconds = gFakeMicros;
}

class SalClockDriven : public ::testing::Test {
 protected:
  void SetUp() override {
    gFakeSeconds = 1000000;
    gFakeMicros = 0;
    SetClockSource(&FakeSource);
  }
  void TearDown() override { SetClockSource(nullptr); }
};

TEST_F(SalClockDriven, HoldsStillAfterTheSourceStepsBackThenContinues) {
  EXPECT_EQ(GetTimeMs(), 0u);
  gFakeSeconds += 10;
  gFakeMicros = 500000;
  EXPECT_EQ(GetTimeMs(), 10500u);
  EXPECT_EQ(GetTickMs(), 10500u);

  gFakeSeconds -= 3600;  // the clock is set back by an hour
  EXPECT_EQ(GetTimeMs(), 10500u);
  gFakeSeconds += 0;
  gFakeMicros = 400000;
  EXPECT_EQ(GetTimeMs(), 10500u);
  gFakeSeconds += 1;
  gFakeMicros = 0;
  EXPECT_EQ(GetTimeMs(), 11000u);  // continues from where it stood, not an hour later
  gFakeSeconds += 2;
  EXPECT_EQ(GetTimeMs(), 13000u);
  EXPECT_DOUBLE_EQ(GetTimeSeconds(), 13.0);
}

TEST_F(SalClockDriven, InitClockDoesNotRestartARunningClock) {
  gFakeSeconds += 5;
  EXPECT_EQ(GetTimeMs(), 5000u);
  InitClock();
  EXPECT_EQ(GetTimeMs(), 5000u);
}

TEST(SalClock, RealClocksMoveForwardOnly) {
  u64 last = GetTimeMs();
  u64 lastTicks = GetTicks();
  const u64 start = last;
  while (GetTimeMs() - start < 20) {
    const u64 now = GetTimeMs();
    const u64 ticks = GetTicks();
    ASSERT_GE(now, last);
    ASSERT_GE(ticks, lastTicks);
    last = now;
    lastTicks = ticks;
  }
  EXPECT_EQ(GetTicksPerSecond(), 1000000000u);
  const u64 before = GetTickMs();
  SleepMs(15);
  EXPECT_GE(GetTickMs() - before, 15u);
  SleepMs(0);
}

TEST(SalClock, UtcDateMatchesTheCalendar) {
  time_t now = time(nullptr);
  TDateTime d = GetUtcDateTime();
  std::tm utc;
  gmtime_r(&now, &utc);
  EXPECT_EQ(d.Year(), u32(utc.tm_year + 1900));
  EXPECT_EQ(d.Month(), u32(utc.tm_mon + 1));
  EXPECT_EQ(d.Day(), u32(utc.tm_mday));
  EXPECT_NEAR(double(GetUnixTime()), double(now), 2.0);
  TDateTime out;
  GetUtcDateTime(out);
  EXPECT_GE(out.Packed(), d.Packed());
}

TEST(SalClock, LocalDateTextIsCutAndTerminated) {
  const char* text = GetLocalDateTimeString();
  ASSERT_EQ(std::strlen(text), 19u);
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[16], ':');
  char small[11];
  std::memset(small, '#', sizeof(small));
  EXPECT_EQ(GetLocalDateTimeString(small, 11), small);
  EXPECT_EQ(std::strlen(small), 10u);  // "yyyy-MM-dd"
}

}  // namespace
}  // namespace qoz::sal

#include "sal/DatePacking.h"

namespace qoz::sal {
namespace {

TEST(SalClock, PackingAgreesWithTheDateRecord) {
  const int fields[][6] = {{2014, 1, 1, 0, 0, 0}, {2026, 12, 31, 23, 59, 59}, {1999, 7, 15, 12, 31, 1}};
  for (const auto& f : fields) {
    std::tm t{};
    t.tm_year = f[0] - 1900;
    t.tm_mon = f[1] - 1;
    t.tm_mday = f[2];
    t.tm_hour = f[3];
    t.tm_min = f[4];
    t.tm_sec = f[5];
    TDateTime expected;
    expected.Set(u32(f[0]), u32(f[1]), u32(f[2]), u32(f[3]), u32(f[4]), u32(f[5]));
    EXPECT_EQ(PackDateTime(t), expected) << f[0] << "-" << f[1] << "-" << f[2];
  }
}

}  // namespace
}  // namespace qoz::sal
