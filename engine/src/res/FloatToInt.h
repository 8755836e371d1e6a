#pragma once
// Float cells read as integers: saturated at the integer's range, NaN and (for unsigned) negatives 0,
// where a plain cast would be undefined.
#include "qot/types.h"

namespace qoz::res::detail {

inline u32 FloatToUInt(float f) {
  if (!(f > 0.0f)) return 0;  // negatives and NaN
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return u32(f);
}

inline s32 FloatToInt(float f) {
  if (f != f) return 0;
  if (f >= 2147483648.0f) return 0x7FFFFFFF;
  if (f <= -2147483648.0f) return s32(0x80000000u);
  return s32(f);
}

}  // namespace qoz::res::detail
