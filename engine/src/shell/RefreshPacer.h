#pragma once
// Paces a loop at the display's 60 refreshes a second on the monotonic counter, for back ends
// whose presentation does not wait for the display (headless, or a virtual display).
#include "sal/clock.h"

namespace qoz::sal {

class TRefreshPacer {
 public:
  static constexpr u64 kRefreshMicros = 16667;

  void Start() { mNext = GetTicks(); }
  void Wait() {
    const u64 rate = GetTicksPerSecond();
    mNext += rate * kRefreshMicros / 1000000;
    const u64 now = GetTicks();
    if (now < mNext) {
      SleepMs(u32((mNext - now) * 1000 / rate));
    } else if (now - mNext > rate / 10) {
      mNext = now;  // far behind (a slow frame): no burst of catch-up frames
    }
  }

 private:
  u64 mNext = 0;
};

}  // namespace qoz::sal
