// Threads over POSIX threads.
#include "sal/thread.h"

#include <pthread.h>
#include <sched.h>

#include <new>

namespace qoz::sal {

namespace {

struct TThreadTag {};

struct TStart {
  TThreadFn fn;
  void* argument;
};

void* Run(void* start) {
  const TStart s = *static_cast<TStart*>(start);
  delete static_cast<TStart*>(start);
  s.fn(s.argument);
  return nullptr;
}

}  // namespace

bool ThreadStart(salHandle& handle, TThreadFn fn, void* argument) {
  handle = salHandle();
  if (!fn) return false;
  TStart* start = new (std::nothrow) TStart{fn, argument};
  if (!start) return false;
  pthread_t thread;
  if (::pthread_create(&thread, nullptr, &Run, start) != 0) {
    delete start;
    return false;
  }
  handle.Set<TThreadTag>(thread);
  return true;
}

void ThreadJoin(salHandle& handle) {
  if (!handle.Is<TThreadTag>()) return;
  ::pthread_join(handle.Get<pthread_t>(), nullptr);
  handle = salHandle();
}

bool ThreadRunInBackground() {
  // On Linux the call with id 0 sets the policy of the calling thread alone.
  const sched_param none{};
  return ::sched_setscheduler(0, SCHED_BATCH, &none) == 0;
}

u64 ThreadCurrentId() { return u64(::pthread_self()); }

}  // namespace qoz::sal
