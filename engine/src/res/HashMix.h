#pragma once
// The bit mix of the resource module's hash indexes: spreads any 32-bit hash over all its bits, so
// that the low bits choose slots well.
#include "qot/types.h"

namespace qoz::res::detail {

inline u32 Mix(u32 h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

}  // namespace qoz::res::detail
