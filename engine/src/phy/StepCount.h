#pragma once
// How many whole fixed steps an update of accumulated time t runs: each step needs more than a
// step length left, so a remainder equal to the step waits. Counted in double precision and as an
// integer: a float sum of step lengths stops growing once it is large (at 2^19 s for 1/32 s steps)
// and would never reach t.
#include <cmath>

#include "qot/types.h"

namespace qoz::phy {

// The most steps one update may run; a longer one is refused whole (hours of simulated time in a
// single call is no frame a game makes, and running it would stall the caller for minutes).
constexpr u64 kMaxStepsPerUpdate = u64(1) << 20;

// The whole steps of t, or kMaxStepsPerUpdate + 1 when t asks for more than the limit.
inline u64 WholeSteps(float t, float step) {
  if (!(t > 0.0f) || !(step > 0.0f)) return 0;
  const double q = double(t) / double(step);
  if (!(q <= double(kMaxStepsPerUpdate))) return kMaxStepsPerUpdate + 1;
  const double whole = std::ceil(q) - 1.0;
  return whole > 0.0 ? u64(whole) : 0;
}

}  // namespace qoz::phy
