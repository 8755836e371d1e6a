#pragma once
// The keyed XOR shared by the scrambling streams. It only hides bytes from a casual look; it is
// no protection against anyone who wants to read or change them.
#include "qot/types.h"

namespace qoz::qot::streams {

// Byte i of the stream is combined with prefix[i] while i is inside the prefix, then with the
// repeating key; with an empty key the rest passes unchanged. The transform is its own inverse.
inline void Scramble(u8* p, u32 n, u32 position, const char* key, u32 keyLength, const char* prefix,
                     u32 prefixLength) {
  u32 i = 0;
  for (; i < n && position < prefixLength; ++i, ++position) p[i] ^= u8(prefix[position]);
  if (i == n || !keyLength) return;
  u32 k = (position - prefixLength) % keyLength;
  for (; i < n; ++i) {
    p[i] ^= u8(key[k]);
    if (++k == keyLength) k = 0;
  }
}

}  // namespace qoz::qot::streams
