// The engine clock over the monotonic clock, and wall-clock dates.
#include "sal/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "DatePacking.h"
#include "sal/crt.h"

namespace qoz::sal {

namespace {

void MonotonicSource(s64& seconds, s64& microseconds) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  seconds = s64(ts.tv_sec);
  microseconds = s64(ts.tv_nsec / 1000);
}

struct TClockState {
  std::mutex mLock;
  TClockSource mSource = &MonotonicSource;
  bool mStarted = false;
  s64 mBaseSeconds = 0;
  s64 mLastMicros = 0;  // since the base
};

TClockState& Clock() {
  static TClockState state;
  return state;
}

void StartLocked(TClockState& c) {
  s64 sec, usec;
  c.mSource(sec, usec);
  c.mBaseSeconds = sec;
  c.mLastMicros = 0;
  c.mStarted = true;
}

s64 ReadMicros() {
  TClockState& c = Clock();
  std::lock_guard<std::mutex> guard(c.mLock);
  if (!c.mStarted) StartLocked(c);
  s64 sec, usec;
  c.mSource(sec, usec);
  const s64 now = (sec - c.mBaseSeconds) * 1000000 + usec;
  if (now < c.mLastMicros) {
    // The source stepped back: move the base so that later readings continue from the last one.
    c.mBaseSeconds = sec - c.mLastMicros / 1000000;
  } else {
    c.mLastMicros = now;
  }
  return c.mLastMicros;
}

}  // namespace

void InitClock() {
  TClockState& c = Clock();
  std::lock_guard<std::mutex> guard(c.mLock);
  if (!c.mStarted) StartLocked(c);
}

void SetClockSource(TClockSource source) {
  TClockState& c = Clock();
  std::lock_guard<std::mutex> guard(c.mLock);
  c.mSource = source ? source : &MonotonicSource;
  StartLocked(c);
}

namespace {
std::atomic<bool> gStepped{false};
}  // namespace

void SetClockStepped(bool stepped) { gStepped.store(stepped, std::memory_order_relaxed); }
bool IsClockStepped() { return gStepped.load(std::memory_order_relaxed); }

u64 GetTimeMs() { return u64(ReadMicros() / 1000); }
u64 GetTickMs() { return GetTimeMs(); }
double GetTimeSeconds() { return double(ReadMicros()) / 1e6; }

u64 GetTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

u64 GetTicksPerSecond() { return 1000000000ull; }

s64 GetUnixTime() { return s64(time(nullptr)); }

TDateTime GetUtcDateTime() {
  const time_t now = time(nullptr);
  std::tm utc;
  if (!gmtime_r(&now, &utc)) return TDateTime{};
  return PackDateTime(utc);
}

void GetUtcDateTime(TDateTime& out) { out = GetUtcDateTime(); }

char* GetLocalDateTimeString(char* buffer, s32 size) {
  if (!buffer || size <= 0) return buffer;
  const time_t now = time(nullptr);
  std::tm local;
  if (!localtime_r(&now, &local)) {
    buffer[0] = '\0';
    return buffer;
  }
  SPrintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

const char* GetLocalDateTimeString() {
  static char text[32];
  return GetLocalDateTimeString(text, s32(sizeof(text)));
}

void SleepMs(u32 ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec rest{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace qoz::sal
