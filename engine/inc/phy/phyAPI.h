#pragma once
// qoz::phyAPI: the module's free entry points.
#include "phy/phyMaterialManager.h"
#include "phy/phyShapeManager.h"
#include "phy/phyUniverse.h"

namespace qoz::phyAPI {

// A new universe, appended to the module's list; empty for a broad-phase type outside 0-3, one not
// available yet, a capacity past 65,535 proxies, or no memory.
phyUniverse CreateUniverse(const phy::TUniverseDescriptor& descriptor);
// The oldest living universe; empty when there is none.
phyUniverse GetFirstUniverse();
// Handles over the module's managers; invalid while the module is down or the manager is not made.
phyMaterialManager GetMaterialManager();
phyShapeManager GetShapeManager();

}  // namespace qoz::phyAPI
