#pragma once
// CRC-32 (reflected polynomial 0xEDB88320) and the case-folded string hash every interned
// string carries.
#include "qot/types.h"

namespace qoz::qot {

// Standard CRC-32 of the bytes; 0 for no bytes.
u32 Crc32(const void* data, u32 length);
// Feeds bytes into a running register with no initial or final xor, so a caller can start from
// any register value (0xFFFFFFFF and a final xor give Crc32).
void Crc32Update(u32& reg, const void* data, u32 length);

// CRC-32 of the text with A-Z folded to a-z and every byte of 0x80 and above replaced by 0,
// so the hash ignores ASCII case. The empty (or null) text hashes to 0.
u32 StringHash(const char* text, u32& outLength);
u32 StringHash(const char* text);
// The same over exactly length bytes (NULs included).
u32 StringHashN(const char* text, u32 length);
// Continues a finished StringHash value over more text and adds that text's length to ioLength:
// StringHashContinue(StringHash("ab"), "cd", len) == StringHash("abcd").
u32 StringHashContinue(u32 hash, const char* text, u32& ioLength);

}  // namespace qoz::qot
