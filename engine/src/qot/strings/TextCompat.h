#pragma once
// The few C-library text calls the string, module and path code makes, behind engine names.
#include <strings.h>

#include <cstring>

#include "qot/types.h"

namespace qoz::qot::txt {

// length < 0 compares whole texts, otherwise at most length characters; 0 when equal.
inline int StrICmp(const char* a, const char* b, int length) {
  return length < 0 ? ::strcasecmp(a, b) : ::strncasecmp(a, b, size_t(length));
}
inline int StrCmp(const char* a, const char* b, int length) {
  return length < 0 ? std::strcmp(a, b) : std::strncmp(a, b, size_t(length));
}
inline u32 StrLen(const char* text) { return u32(std::strlen(text)); }

}  // namespace qoz::qot::txt
