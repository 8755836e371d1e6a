#pragma once
// Mutexes, critical sections and named semaphores, each kept in a salHandle. Every operation
// answers true on success.
#include "sal/types.h"
#include "sal/Handle.h"

namespace qoz::sal {

// A non-recursive mutex; the name is not used on this platform.
bool MutexCreate(salHandle& handle, const char* name);
bool MutexDestroy(salHandle& handle);
bool MutexLock(salHandle& handle);
bool MutexUnlock(salHandle& handle);

bool CriticalSectionInit(salHandle& handle);
bool CriticalSectionDestroy(salHandle& handle);
bool CriticalSectionEnter(salHandle& handle);
bool CriticalSectionLeave(salHandle& handle);

// A named semaphore (name up to 23 characters) with the given initial count; the maximum is not
// enforced. The name is private to this process, and one left over from an earlier process
// with the same id is removed and created afresh. The handle is tagged whatever happens; the
// answer is whether the semaphore is usable.
bool SemaphoreCreate(salHandle& handle, u32 initialCount, u32 maximumCount, const char* name);
// Removes the name, then closes the semaphore; the handle is cleared either way.
bool SemaphoreDestroy(salHandle& handle);
bool SemaphoreWait(salHandle& handle);
// true when the count was above 0 and has been taken.
bool SemaphoreTryWait(salHandle& handle);
bool SemaphorePost(salHandle& handle);

// The OS-callback mutex "OsCallbackMutex" and semaphore "OsCallbackSemaphore" (count 0, maximum
// 1); true when both exist. A second call while they exist answers the first call's result.
bool InitOsCallbackSync();
void ShutdownOsCallbackSync();
// Lets callbacks waiting on the OS-callback mutex through: locks and unlocks it once.
void PumpOsCallbacks();
// The OS-callback mutex, or null when it is not set up.
salHandle* GetOsCallbackMutex();

}  // namespace qoz::sal
