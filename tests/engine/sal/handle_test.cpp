#include "sal/Handle.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>

#include "sal/file.h"
#include "sal/sync.h"

namespace qoz::sal {
namespace {

TEST(SalHandle, KindsHaveDistinctTagsAndAreNotMistaken) {
  EXPECT_NE(Handle::Tag<qoz::file>(), Handle::Tag<SSemaphoreData>());
  EXPECT_NE(Handle::Tag<qoz::file>(), Handle::Tag<pthread_mutex_t>());
  static_assert(sizeof(SSemaphoreData) <= Handle::kPayloadBytes);

  salHandle h;
  EXPECT_TRUE(h.IsEmpty());
  h.Set<qoz::file>(static_cast<FILE*>(nullptr));
  EXPECT_TRUE(h.Is<qoz::file>());
  // A file handle is refused by the lock operations and the other way round.
  EXPECT_FALSE(MutexLock(h));
  EXPECT_FALSE(SemaphorePost(h));
  h.Clear();

  salHandle lock;
  ASSERT_TRUE(CriticalSectionInit(lock));
  char c;
  EXPECT_EQ(FileRead(lock, &c, 1), 0);
  EXPECT_EQ(FileClose(lock), 0);
  EXPECT_FALSE(lock.IsEmpty());
  EXPECT_TRUE(CriticalSectionDestroy(lock));
}

}  // namespace
}  // namespace qoz::sal
