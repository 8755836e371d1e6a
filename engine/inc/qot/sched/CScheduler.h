#pragma once
// The scheduler calls registered processes on a game clock of its own. The game clock follows the
// platform clock, but it can be paused, stepped by hand while paused, and clamped so that a long
// stall does not turn into a flood of catch-up steps.
//
//   kind 0 (fixed):       called with its period each time a whole period has passed since its last call
//   kind 1 (per frame):   called once per update with the game time since its last call
//   kind 2 (aligned):     called at every multiple of its period the frame crossed, then once more with
//                         the rest of the frame (with period 0: once per update, like kind 1)
//
// Due fixed calls run earliest first; per-frame calls run by descending priority.
#include "qot/dtl/delegate.h"
#include "qot/types.h"

namespace qoz::qot::time {

enum EProcessKind : s32 {
  EProcessKind_Fixed = 0,
  EProcessKind_PerFrame = 1,
  EProcessKind_Aligned = 2,
};

// The engine's own processes: the game-state clock, the game modules' update and the channel
// registry's flush of delayed messages.
constexpr int kGameStateClockPriority = 0x5000;
constexpr u32 kGameStateClockPeriod = 50;
constexpr int kGameModulesPriority = 0x3000;
constexpr u32 kGameModulesPeriod = 50;
constexpr int kChannelFlushPriority = 0x2FFF;
constexpr u32 kChannelFlushPeriod = 33;

// Takes the step in milliseconds.
using TProcessDelegate = dtl::delegate<void(u32)>;

class CScheduler {
 public:
  struct TData;

  // One scheduler per process. Create answers false when it already exists.
  static bool Create();
  static void Destroy();
  static bool Exists();

  static void Update();

  // Answers the process id, or -1 when there is no scheduler. The new process is picked up by the
  // next update (or Step); its last call is taken to be the current game time rounded down to a
  // multiple of the period.
  static int AddProcess(const TProcessDelegate& process, int kind, u32 period, int priority);
  // The record stays, marked, until the next update drops it; it is not called again.
  static void RemoveProcess(int id);
  // -1 when no live process holds an equal delegate.
  static int FindProcess(const TProcessDelegate& process);
  static void SetProcessPeriod(int id, u32 period);

  // Pausing holds the game clock; resuming does not count the paused time.
  static void SetPaused(bool paused);
  static bool IsPaused();
  // Picks up added and removed processes and, only while paused, advances the game time by ms.
  static void Step(u32 ms);

  static u64 GetTime();
  // True while processes are being called (an update, or a step while paused): whatever a process
  // ends may be the process running.
  static bool IsAdvancing();
  // The most the game clock advances in one update.
  static void SetMaxStep(u32 ms);
  // Updates wait until at least this much time has gathered.
  static void SetMinStep(u32 ms);

 private:
  static void ApplyPending(TData& d);
  static void Advance(TData& d, u64 step);
};

// The names the rest of the engine calls.
inline void UpdateScheduler() { CScheduler::Update(); }
inline int AddProcess(const TProcessDelegate& process, int kind, u32 period, int priority) {
  return CScheduler::AddProcess(process, kind, period, priority);
}
inline void RemoveProcess(int id) { CScheduler::RemoveProcess(id); }
inline int FindProcess(const TProcessDelegate& process) { return CScheduler::FindProcess(process); }
inline void SetProcessPeriod(int id, u32 period) { CScheduler::SetProcessPeriod(id, period); }
inline void PauseScheduler(bool paused) { CScheduler::SetPaused(paused); }
inline bool IsSchedulerPaused() { return CScheduler::IsPaused(); }
inline void StepScheduler(u32 ms) { CScheduler::Step(ms); }
inline u64 GetTime() { return CScheduler::GetTime(); }
inline u64 GetSchedulerTime() { return CScheduler::GetTime(); }
inline bool IsSchedulerAdvancing() { return CScheduler::IsAdvancing(); }
inline void SetMaxStep(u32 ms) { CScheduler::SetMaxStep(ms); }

}  // namespace qoz::qot::time
