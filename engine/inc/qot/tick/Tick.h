#pragma once
// The engine tick: one call advances the whole engine by one frame.
//
//   1. the platform's frame-begin hook;
//   2. the frame hook when one is set (it is cleared when it answers false), otherwise the network
//      update and one update of the task queues;
//   3. input, with the platform clock;
//   4. while a frame hook is still set, nothing more;
//   5. the scheduler;
//   6. the application's update, whose answer is the tick's (1 without an application).
#include "qot/dtl/delegate.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::qot {

// 1 to keep running, 0 when the application asks to quit.
int Tick(int argument);

// The network update and one update of the tick's task-queue manager; loops that wait for a network
// reply call it too.
void UpdateTasks();

// A frame hook replaces networking, the task queues, the scheduler and the application update for as
// long as it answers true; input keeps running.
using TFrameHook = dtl::delegate<bool()>;
void SetFrameHook(const TFrameHook& hook);
const TFrameHook& GetFrameHook();

void SetTickQueueManager(const qotQueueManager& manager);
const qotQueueManager& GetTickQueueManager();

// The runtime's task system: a manager with a 10 ms frame target installed as both the current and
// the tick's manager, and the scheduler. False when either cannot be made.
bool InitTaskSystem();
// Clears both manager handles, releases the manager and destroys the scheduler.
void ShutdownTaskSystem();

}  // namespace qoz::qot
