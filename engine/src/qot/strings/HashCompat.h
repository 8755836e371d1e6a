#pragma once
// The case-folded string hash the table keys its items by.
#if __has_include("qot/hash.h")
#include "qot/hash.h"
#else
#include "qot/types.h"
namespace qoz::qot {
// Interim stand-in until the runtime's hashing lands: FNV-1a over the folded bytes.
inline u32 StringHashN(const char* text, u32 length) {
  if (!text || !length) return 0;
  u32 h = 2166136261u;
  for (u32 i = 0; i < length; ++i) {
    u8 b = u8(text[i]);
    b = b >= 0x80 ? 0 : (b >= 'A' && b <= 'Z') ? u8(b + 32) : b;
    h = (h ^ b) * 16777619u;
  }
  return h;
}
inline u32 StringHash(const char* text, u32& outLength) {
  outLength = 0;
  if (!text) return 0;
  while (text[outLength]) ++outLength;
  return StringHashN(text, outLength);
}
inline u32 StringHash(const char* text) {
  u32 n;
  return StringHash(text, n);
}
inline u32 StringHashContinue(u32 hash, const char* text, u32& ioLength) {
  if (!text) return hash;
  u32 h = hash ? hash : 2166136261u;
  for (; *text; ++text, ++ioLength) {
    u8 b = u8(*text);
    b = b >= 0x80 ? 0 : (b >= 'A' && b <= 'Z') ? u8(b + 32) : b;
    h = (h ^ b) * 16777619u;
  }
  return h;
}
}  // namespace qoz::qot
#endif
