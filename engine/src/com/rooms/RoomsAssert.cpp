#include "com/rooms/RoomsAssert.h"

#include "sal/crt.h"

namespace qoz::com::kit {

void RoomsAssertFailed(const char* file, int line, const char* condition) {
  const char* name = file ? file : "";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  char text[512];
  sal::SPrintf(text, sizeof(text), "assert %s:%d %s", name, line, condition ? condition : "");
  sal::PrintLine(text);
}

}  // namespace qoz::com::kit
