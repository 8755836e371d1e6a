#pragma once
// Drives the platform clock from a test: installed, it reads 0 ms until the test advances it.
#include "qot/types.h"
#include "sal/clock.h"

namespace qoz::test {

class TTestClock {
 public:
  TTestClock() {
    sMicros = 0;
    sal::SetClockSource(&Source);
  }
  ~TTestClock() { sal::SetClockSource(nullptr); }
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;

  static void Advance(u64 ms) { sMicros += s64(ms) * 1000; }
  static u64 Now() { return u64(sMicros / 1000); }

 private:
  static void Source(s64& seconds, s64& microseconds) {
    seconds = sMicros / 1000000;
    microseconds = sMicros % 1000000;
  }
  static inline s64 sMicros = 0;
};

}  // namespace qoz::test
