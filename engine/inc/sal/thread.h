#pragma once
// Threads for the few jobs that must block off the main thread (the WebSocket server's accept
// thread). A thread touches the engine only through a lock or a queue.
#include "sal/Handle.h"
#include "sal/types.h"

namespace qoz::sal {

using TThreadFn = void (*)(void* argument);

// Starts fn(argument) on a new thread; false (the handle left empty) when the system refused.
bool ThreadStart(salHandle& handle, TThreadFn fn, void* argument);
// Waits for the thread to end and empties the handle; nothing for an empty handle. A thread must
// not join itself.
void ThreadJoin(salHandle& handle);
// Makes the calling thread, and only it, a background one: woken, it waits for a free core or its
// turn instead of taking the core of the thread that woke it. A hint: false where the system
// refuses it, and the thread then runs as before.
bool ThreadRunInBackground();
// A number naming the calling thread among the process's live threads.
u64 ThreadCurrentId();

}  // namespace qoz::sal
