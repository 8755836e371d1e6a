#pragma once
// qoz::phy::TStaticGlobalData: the module's scratch storage, created by Init and shared by every
// collision routine, plus the one pool every member's discards list comes from.
//
// Only the discards pool is here so far. The narrow phase's scratch vectors (two 16-bit vectors,
// three vectors of contact witnesses, two 32-bit vectors, two 16-bit vectors, the convex-versus-mesh
// feature search, two more 16-bit vectors, in that order ahead of the pool, and a vector of GVec3
// after it) come with the narrow-phase records.
#include "phy/GDiscards.h"
#include "phy/GDynamicIterablePool.h"

namespace qoz::phy {

using TDiscardsPool = GDynamicIterablePool<GDiscards<8>, 5>;

struct TStaticGlobalData {
  TDiscardsPool mDiscards{32};
};

}  // namespace qoz::phy
