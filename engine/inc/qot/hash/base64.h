#pragma once
// Base64 with the standard alphabet and "=" padding.
#include "qot/types.h"

namespace qoz::qot {

class IOutputStream;

// Writes the text one character at a time. False for null data, no bytes or a failing stream.
bool Base64Encode(const void* data, u32 length, IOutputStream& out);
// Decodes up to length characters, stopping early at "=" or a NUL. A character outside the
// alphabet returns false (bytes already written stay written); a null text returns false.
bool Base64Decode(const char* text, u32 length, IOutputStream& out);

}  // namespace qoz::qot
