#pragma once
// The global Park-Miller generator behind RandomFloat.
#include "qot/types.h"

namespace qoz::qot {

// Next value in [0, 1).
float RandomFloat();
// Restarts the sequence; 0 (which would stick the generator) restarts from the initial state.
void SeedRandom(u32 seed);

}  // namespace qoz::qot
