// The device record and the platform log of the graphics back end.
#include <cstdarg>
#include <cstdio>

#include "sal/gpu_device.h"

namespace qoz::sal {

namespace {
TDeviceRecord gDeviceRecord;
}  // namespace

TDeviceRecord& GetDeviceRecord() { return gDeviceRecord; }

void ResetDeviceRecord() { gDeviceRecord = TDeviceRecord(); }

float GetContentScale() { return 1.0f; }

void GpuLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace qoz::sal
