#pragma once
// The OS-event queue: life-cycle changes travel from the platform shell to the application framework
// through two halves of 256 entries. The shell writes into one half while the framework reads the
// other; each read ends with a flush that clears the read half and swaps the halves, so an event is
// delivered by the second read after its push.
//
// The queue lives with the runtime, not in the platform layer, because its entries carry property
// tables; the names stay those of the platform layer, whose shell is the producer.
#include "qot/ptable/CPropTable.h"
#include "qot/types.h"

namespace qoz::sal {

enum EEvent : s32 {
  EEvent_None = 0,
  EEvent_ResolutionChanged = 1,
  EEvent_FocusChanged = 2,
  EEvent_EnterBackground = 4,
  EEvent_EnterForeground = 5,
};

// The values the events carry: the resolution event's ints, the focus event's bool.
inline constexpr const char kOsEventResX[] = "resX";
inline constexpr const char kOsEventResY[] = "resY";
inline constexpr const char kOsEventAppHasFocus[] = "AppHasFocus";

// The table is shared, not copied: the queue holds one reference from the push until the entry is
// flushed.
struct TOsEvent {
  EEvent mCode = EEvent_None;
  CPropTable mTable;
};

constexpr u32 kOsEventHalfSize = 256;

// Appends to the write half; a full half drops the event without touching the table's count.
// The caller holds the engine-entry lock.
void PushOsEvent(EEvent code, const CPropTable& table = CPropTable());
// The read half: its count, with out pointing at its first entry (valid until the next flush).
u32 GetOsEvents(const TOsEvent*& out);
// Empties the read half (both halves when all is set), then swaps the halves; returns the new read half.
u32 FlushOsEvents(bool all);

// The names the application base and framework use for the same two operations.
inline void DiscardOsEvents(bool both) { FlushOsEvents(both); }
inline u32 TakeEvents(const TOsEvent*& out) { return GetOsEvents(out); }
inline u32 ClearEvents(bool both) { return FlushOsEvents(both); }

}  // namespace qoz::sal
