#include "qot/half.h"

#include <cstring>

namespace qoz::qot {

void HalfToFloat(float* out, const u16* halves, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const u32 h = halves[i];
    const u32 sign = (h & 0x8000u) << 16;
    u32 exp = (h >> 10) & 0x1F;
    u32 mant = h & 0x3FF;
    u32 bits;
    if (exp == 0x1F) {
      bits = sign | 0x7F800000u | (mant << 13);
    } else if (exp != 0) {
      bits = sign | ((exp + 112) << 23) | (mant << 13);
    } else if (mant == 0) {
      bits = sign;
    } else {
      // Subnormal half: shift the mantissa up until its leading 1 becomes the implicit bit.
      exp = 113;
      while (!(mant & 0x400)) {
        mant <<= 1;
        --exp;
      }
      bits = sign | (exp << 23) | ((mant & 0x3FF) << 13);
    }
    std::memcpy(&out[i], &bits, 4);
  }
}

}  // namespace qoz::qot
