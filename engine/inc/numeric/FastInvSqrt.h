#pragma once
// The bit-level estimate of 1 / sqrt(x) that the physics uses where it wants the same bits on every
// machine rather than the library's square root: i = 0x5F3759DF - (bits of x >> 1), then two Newton
// steps y = y (1.5 - 0.5 x y y). The shift is arithmetic, as for a signed word.
#include <bit>
#include <cstdint>

namespace qoz::numeric {

inline float FastInvSqrt(float x) {
  const std::int32_t i = 0x5F3759DF - (std::bit_cast<std::int32_t>(x) >> 1);
  float y = std::bit_cast<float>(i);
  const float half = 0.5f * x;
  y = y * (1.5f - half * y * y);
  y = y * (1.5f - half * y * y);
  return y;
}

}  // namespace qoz::numeric
