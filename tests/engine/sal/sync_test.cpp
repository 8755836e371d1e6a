#include "sal/sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qoz::sal {
namespace {

TEST(SalSync, CriticalSectionSerialisesThreads) {
  salHandle cs;
  ASSERT_TRUE(CriticalSectionInit(cs));
  EXPECT_FALSE(cs.IsEmpty());
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CriticalSectionEnter(cs);
        long v = counter;
        counter = v + 1;
        CriticalSectionLeave(cs);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_TRUE(CriticalSectionDestroy(cs));
  EXPECT_TRUE(cs.IsEmpty());
  // A destroyed or never-made lock refuses every operation.
  EXPECT_FALSE(CriticalSectionEnter(cs));
  EXPECT_FALSE(CriticalSectionLeave(cs));
  EXPECT_FALSE(CriticalSectionDestroy(cs));
}

TEST(SalSync, MutexIsNotRecursive) {
  salHandle m;
  ASSERT_TRUE(MutexCreate(m, "Named"));
  ASSERT_TRUE(MutexLock(m));
  bool taken = true;
  std::thread([&] { taken = pthread_mutex_trylock(m.Get<pthread_mutex_t*>()) == 0; }).join();
  EXPECT_FALSE(taken);
  EXPECT_TRUE(MutexUnlock(m));
  EXPECT_TRUE(MutexDestroy(m));
}

TEST(SalSync, SemaphoreCountsAndRemovesItsName) {
  salHandle s;
  ASSERT_TRUE(SemaphoreCreate(s, 1, 1, "TestSemaphore"));
  EXPECT_TRUE(s.Is<SSemaphoreData>());
  EXPECT_STREQ(s.Get<SSemaphoreData>().mName, "TestSemaphore");
  EXPECT_TRUE(SemaphoreTryWait(s));
  EXPECT_FALSE(SemaphoreTryWait(s));
  std::thread poster([&] { SemaphorePost(s); });
  EXPECT_TRUE(SemaphoreWait(s));
  poster.join();
  EXPECT_TRUE(SemaphoreDestroy(s));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(SemaphoreDestroy(s));
}

TEST(SalSync, StaleSemaphoreIsReplaced) {
  // What a crashed run of this process id would have left behind.
  const std::string sysName = "/OsCallbackSemaphore." + std::to_string(getpid());
  sem_t* stale = sem_open(sysName.c_str(), O_CREAT, 0600, 5);
  ASSERT_NE(stale, SEM_FAILED);
  sem_close(stale);

  salHandle s;
  ASSERT_TRUE(SemaphoreCreate(s, 0, 1, "OsCallbackSemaphore"));
  EXPECT_FALSE(SemaphoreTryWait(s));  // the fresh count, not the stale 5
  EXPECT_TRUE(SemaphoreDestroy(s));
}

TEST(SalSync, BadSemaphoreNamesFailButTagTheHandle) {
  for (const char* name : {"", "far/too/long/a/name/for/it", "this-name-is-24-chars-xx", static_cast<const char*>(nullptr)}) {
    salHandle s;
    EXPECT_FALSE(SemaphoreCreate(s, 0, 1, name));
    EXPECT_TRUE(s.Is<SSemaphoreData>());
    EXPECT_FALSE(SemaphorePost(s));
    EXPECT_FALSE(SemaphoreDestroy(s));
    EXPECT_TRUE(s.IsEmpty());
  }
}

TEST(SalSync, OsCallbackSyncLifecycle) {
  EXPECT_EQ(GetOsCallbackMutex(), nullptr);
  PumpOsCallbacks();  // nothing set up: no effect
  ASSERT_TRUE(InitOsCallbackSync());
  EXPECT_TRUE(InitOsCallbackSync());
  salHandle* m = GetOsCallbackMutex();
  ASSERT_NE(m, nullptr);

  // A callback thread holding the mutex keeps the pump waiting until it lets go.
  ASSERT_TRUE(MutexLock(*m));
  std::atomic<bool> pumped{false};
  std::thread pump([&] {
    PumpOsCallbacks();
    pumped = true;
  });
  usleep(20000);
  EXPECT_FALSE(pumped);
  MutexUnlock(*m);
  pump.join();
  EXPECT_TRUE(pumped);

  ShutdownOsCallbackSync();
  EXPECT_EQ(GetOsCallbackMutex(), nullptr);
  ShutdownOsCallbackSync();
  ASSERT_TRUE(InitOsCallbackSync());  // and again after a shutdown
  ShutdownOsCallbackSync();
}

}  // namespace
}  // namespace qoz::sal
