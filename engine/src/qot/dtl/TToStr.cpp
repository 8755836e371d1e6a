// Text forms of values.
#include "qot/dtl/TToStr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qoz::dtl {

const char kToStrNotSpecialized[] = "qoz::dtl::TToStr not specialized for this type.";

bool ToStrCopy(char* buffer, int size, const char* text) {
  if (!buffer || !text || size <= 0) return false;
  const size_t n = std::strlen(text) + 1;
  if (n > static_cast<size_t>(size)) return false;
  std::memcpy(buffer, text, n);
  return true;
}

bool ToStrFormat(char* buffer, int size, const char* format, ...) {
  if (!buffer || size <= 0) return false;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
  va_end(args);
  return n >= 0 && n < size;
}

bool ToStrBracketed(char* buffer, int size, u32 count, const void* data,
                    void (*element)(char* out, int outSize, const void* data, u32 i)) {
  char work[1000];
  char item[512];
  size_t used = 0;
  auto put = [&](const char* text) {
    const size_t n = std::strlen(text);
    if (used + n + 1 > sizeof(work)) return;  // only whole pieces go in
    std::memcpy(work + used, text, n);
    used += n;
  };
  put("[ ");
  for (u32 i = 0; i < count; ++i) {
    item[0] = '\0';
    element(item, sizeof(item), data, i);
    put(item);
  }
  put(" ]");
  work[used] = '\0';
  return ToStrCopy(buffer, size, work);
}

}  // namespace qoz::dtl
