#include "modules/PlatformCompat.h"

#include <errno.h>
#include <time.h>

namespace qoz::qot::plat {
namespace {
int gCount = 0;
char** gVector = nullptr;
}  // namespace

void SetCommandLine(int count, char** vector) {
  gCount = count;
  gVector = vector;
}

void GetCommandLine(int& count, char**& vector) {
  count = gCount;
  vector = gVector;
}

void SleepMs(u32 milliseconds) {
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void DiscardOsEvents(bool) {}

}  // namespace qoz::qot::plat
