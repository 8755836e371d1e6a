// Mutexes and named semaphores over POSIX threads and semaphores.
#include "sal/sync.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "sal/crt.h"

namespace qoz::sal {

namespace {

pthread_mutex_t* MutexOf(const salHandle& handle) {
  return handle.Is<pthread_mutex_t>() ? handle.Get<pthread_mutex_t*>() : nullptr;
}

SSemaphoreData SemaphoreOf(const salHandle& handle) {
  if (!handle.Is<SSemaphoreData>()) return SSemaphoreData{nullptr, {}};
  return handle.Get<SSemaphoreData>();
}

sem_t* NativeOf(const SSemaphoreData& data) {
  sem_t* s = static_cast<sem_t*>(data.mSemaphore);
  return s == SEM_FAILED ? nullptr : s;
}

// Named semaphores are shared by every process of the user; the process id keeps a client and
// a server started side by side from taking over each other's semaphore.
void SystemName(char (&out)[64], const char* name) {
  SPrintf(out, s32(sizeof(out)), "/%s.%ld", name, static_cast<long>(getpid()));
}

}  // namespace

bool MutexCreate(salHandle& handle, const char*) {
  auto* m = static_cast<pthread_mutex_t*>(std::calloc(1, sizeof(pthread_mutex_t)));
  if (!m) return false;
  if (pthread_mutex_init(m, nullptr) != 0) {
    std::free(m);
    return false;
  }
  handle.Set<pthread_mutex_t>(m);
  return true;
}

bool MutexDestroy(salHandle& handle) {
  pthread_mutex_t* m = MutexOf(handle);
  if (!m) return false;
  handle.Clear();
  // Destroyed before its block goes back to the heap, never after.
  const bool ok = pthread_mutex_destroy(m) == 0;
  std::free(m);
  return ok;
}

bool MutexLock(salHandle& handle) {
  pthread_mutex_t* m = MutexOf(handle);
  return m && pthread_mutex_lock(m) == 0;
}

bool MutexUnlock(salHandle& handle) {
  pthread_mutex_t* m = MutexOf(handle);
  return m && pthread_mutex_unlock(m) == 0;
}

bool CriticalSectionInit(salHandle& handle) { return MutexCreate(handle, nullptr); }
bool CriticalSectionDestroy(salHandle& handle) { return MutexDestroy(handle); }
bool CriticalSectionEnter(salHandle& handle) { return MutexLock(handle); }
bool CriticalSectionLeave(salHandle& handle) { return MutexUnlock(handle); }

bool SemaphoreCreate(salHandle& handle, u32 initialCount, u32, const char* name) {
  SSemaphoreData data{SEM_FAILED, {}};
  bool named = name && StrCopy(data.mName, s32(sizeof(data.mName)), name) && data.mName[0] && !StrChr(name, '/');
  if (named) {
    char sysName[64];
    SystemName(sysName, data.mName);
    const unsigned count = initialCount > SEM_VALUE_MAX ? SEM_VALUE_MAX : initialCount;
    sem_t* s = sem_open(sysName, O_CREAT | O_EXCL, 0600, count);
    if (s == SEM_FAILED && errno == EEXIST) {
      // Left over by a process that ended without removing it.
      sem_t* stale = sem_open(sysName, 0);
      if (stale != SEM_FAILED && sem_close(stale) == 0 && sem_unlink(sysName) == 0)
        s = sem_open(sysName, O_CREAT | O_EXCL, 0600, count);
    }
    data.mSemaphore = s;
  }
  handle.Set<SSemaphoreData>(data);
  return data.mSemaphore != SEM_FAILED;
}

bool SemaphoreDestroy(salHandle& handle) {
  if (!handle.Is<SSemaphoreData>()) return false;
  SSemaphoreData data = SemaphoreOf(handle);
  handle.Clear();
  char sysName[64];
  SystemName(sysName, data.mName);
  if (sem_unlink(sysName) != 0) return false;
  sem_t* s = NativeOf(data);
  return s && sem_close(s) == 0;
}

bool SemaphoreWait(salHandle& handle) {
  sem_t* s = NativeOf(SemaphoreOf(handle));
  if (!s) return false;
  int r;
  while ((r = sem_wait(s)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

bool SemaphoreTryWait(salHandle& handle) {
  sem_t* s = NativeOf(SemaphoreOf(handle));
  return s && sem_trywait(s) == 0;
}

bool SemaphorePost(salHandle& handle) {
  sem_t* s = NativeOf(SemaphoreOf(handle));
  return s && sem_post(s) == 0;
}

// ---------------------------------------------------------------------------------------------
// OS-callback synchronisation

namespace {
salHandle* gOsCallbackMutex = nullptr;
salHandle* gOsCallbackSemaphore = nullptr;
bool gOsCallbackReady = false;
}  // namespace

bool InitOsCallbackSync() {
  if (gOsCallbackMutex && !gOsCallbackMutex->IsEmpty()) return gOsCallbackReady;
  if (!gOsCallbackMutex) gOsCallbackMutex = new (std::nothrow) salHandle();
  if (!gOsCallbackSemaphore) gOsCallbackSemaphore = new (std::nothrow) salHandle();
  if (!gOsCallbackMutex || !gOsCallbackSemaphore) {
    gOsCallbackReady = false;
    return false;
  }
  gOsCallbackReady = MutexCreate(*gOsCallbackMutex, "OsCallbackMutex") &&
                     SemaphoreCreate(*gOsCallbackSemaphore, 0, 1, "OsCallbackSemaphore");
  return gOsCallbackReady;
}

void ShutdownOsCallbackSync() {
  if (gOsCallbackMutex && MutexDestroy(*gOsCallbackMutex) && gOsCallbackSemaphore)
    SemaphoreDestroy(*gOsCallbackSemaphore);
  delete gOsCallbackMutex;
  delete gOsCallbackSemaphore;
  gOsCallbackMutex = nullptr;
  gOsCallbackSemaphore = nullptr;
  gOsCallbackReady = false;
}

void PumpOsCallbacks() {
  if (!gOsCallbackReady || !gOsCallbackMutex) return;
  MutexLock(*gOsCallbackMutex);
  MutexUnlock(*gOsCallbackMutex);
}

salHandle* GetOsCallbackMutex() { return gOsCallbackReady ? gOsCallbackMutex : nullptr; }

}  // namespace qoz::sal
