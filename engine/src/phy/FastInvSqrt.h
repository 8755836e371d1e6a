#pragma once
// The bit-level inverse square root the physics code uses where it must match its results on every
// build: the estimate 0x5F3759DF minus half the bit pattern (arithmetic shift), then two Newton
// steps y = y (1.5 - 0.5 x y^2). The bits go through std::bit_cast, never a pointer pun.
#include <bit>

#include "qot/types.h"

namespace qoz::phy {

inline float FastInvSqrt(float x) {
  const s32 bits = std::bit_cast<s32>(x);
  float y = std::bit_cast<float>(static_cast<s32>(0x5F3759DF - (bits >> 1)));
  const float half = 0.5f * x;
  y = y * (1.5f - half * y * y);
  y = y * (1.5f - half * y * y);
  return y;
}

}  // namespace qoz::phy
