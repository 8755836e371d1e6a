#pragma once
// Clocks, dates and sleeping.
#include "sal/TDateTime.h"
#include "sal/types.h"

namespace qoz::sal {

// Starts the engine clock. The first call (or the first clock read) starts it; later calls keep
// it running, so readings never step back across a re-initialised runtime.
void InitClock();

// Milliseconds since the clock was started; never decreases. When the underlying time source
// steps back, the clock holds still until the source passes its last reading.
u64 GetTimeMs();
u64 GetTickMs();
// The same clock in seconds.
double GetTimeSeconds();

// The high-resolution monotonic counter and its rate.
u64 GetTicks();
u64 GetTicksPerSecond();

// Seconds since 1970 (wall clock).
s64 GetUnixTime();
// The current UTC date and time, packed.
TDateTime GetUtcDateTime();
void GetUtcDateTime(TDateTime& out);
// The local date and time as "yyyy-MM-dd HH:mm:ss", cut to the buffer and always terminated
// (nothing written when size is 0); returns the buffer.
char* GetLocalDateTimeString(char* buffer, s32 size);
// The same in a static buffer that the next call overwrites.
const char* GetLocalDateTimeString();

// Suspends the calling thread; 0 yields the processor.
void SleepMs(u32 ms);

// The clock's time source: whole seconds and microseconds. Tests and tools install their own to
// drive the clock; null restores the system's monotonic clock. Installing one restarts the
// clock at 0.
using TClockSource = void (*)(s64& seconds, s64& microseconds);
void SetClockSource(TClockSource source);
// A source that moves only between frames (the program's stepped clock) stands still within one:
// work that measures its budget on the clock there goes by rounds instead (the task queues run one
// round a frame), or it would wait for ever.
void SetClockStepped(bool stepped);
bool IsClockStepped();

}  // namespace qoz::sal
