// Format texts come from translations and downloaded data: every conversion the scan finds in
// arbitrary text is formatted with a value taken from the input, and must stay within its buffer.
#include <cstdint>
#include <cstring>

#include "gui/CDataQueries.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 4096) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  char text[4096 + 1];
  std::memcpy(text, data + 8, size - 8);
  text[size - 8] = 0;
  for (u32 i = 0; text[i]; ++i) {
    if (text[i] != '%') continue;
    gui::TConversion conversion;
    if (!gui::ScanConversion(text + i, conversion)) continue;
    char out[32];
    gui::FormatValue(conversion, value, out);
    if (std::strlen(out) > 31) __builtin_trap();
  }
  return 0;
}
