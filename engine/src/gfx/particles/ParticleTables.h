#pragma once
// The one table behind particle angles and quad turns: cos and sin of i * pi / 64 for i = 0 .. 31
// (a quarter turn); the other quarters follow by symmetry, so no trigonometric call is made per
// particle. Plain floats, filled on first use.
#include "qot/types.h"

namespace qoz::gfx::particles {

struct TQuarterTable {
  float c[32];
  float s[32];
};

const TQuarterTable& QuarterTable();

}  // namespace qoz::gfx::particles
