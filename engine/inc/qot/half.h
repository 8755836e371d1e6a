#pragma once
#include "qot/types.h"

namespace qoz::qot {

// IEEE 754 half to single precision: subnormal halves are normalised, infinities and NaNs kept.
void HalfToFloat(float* out, const u16* halves, u32 count);

}  // namespace qoz::qot
