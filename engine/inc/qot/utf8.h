#pragma once
// UTF-8 helpers. Both write at most outSize bytes including the terminating NUL, never split a
// character, and return the bytes written before the NUL.
#include "qot/types.h"

namespace qoz::qot {

// Each 16-bit unit becomes 1, 2 or 3 bytes on its own (surrogate pairs are not combined).
u32 Utf16ToUtf8(char* out, u32 outSize, const u16* text);
// Upper-cases a-z and the Latin-1 letters U+00E0..U+00F6 and U+00F8..U+00FE; an invalid or
// truncated sequence becomes "?".
u32 Utf8ToUpper(const char* text, char* out, u32 outSize);

}  // namespace qoz::qot
