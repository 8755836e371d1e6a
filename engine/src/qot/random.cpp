#include "qot/random.h"

namespace qoz::qot {
namespace {
constexpr u32 kModulus = 0x7FFFFFFF;  // 2^31 - 1
constexpr u32 kInitialState = 66;
u32 gState = kInitialState;
}  // namespace

float RandomFloat() {
  gState = u32(u64(gState) * 16807u % kModulus);
  const float f = float(double(gState) * (1.0 / 2147483648.0));
  // States within 64 of 2^31 round up to 1.0f in single precision; keep the result below 1.
  return f < 1.0f ? f : 0x1.fffffep-1f;
}

void SeedRandom(u32 seed) {
  seed %= kModulus;
  gState = seed ? seed : kInitialState;
}

}  // namespace qoz::qot
