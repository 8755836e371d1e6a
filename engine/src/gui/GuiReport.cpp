#include "GuiReport.h"

#include <cstdarg>

#include "qot/debug/assert.h"
#include "sal/crt.h"
#include "sal/gpu_device.h"

namespace qoz::gui {

void Report(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  sal::VSPrintf(line, s32(sizeof line), format, args);
  va_end(args);
  u8 ignore = 0;
  qot::dbg::AssertFailed(&ignore, 0, 1, 0u, __FILE__, __LINE__, "gui", "%s", line);
  sal::GpuLog("%s", line);
}

}  // namespace qoz::gui
