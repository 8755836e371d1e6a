#pragma once
// qoz::phyAPI: the module's free entry points.
#include "phy/phyMaterialManager.h"
#include "phy/phyShapeManager.h"
#include "phy/phyUniverse.h"

namespace qoz::phyAPI {

// The oldest living universe; empty when there is none. Universes are not yet made by this module,
// so the answer is always empty for now.
phyUniverse GetFirstUniverse();
// Handles over the module's managers; invalid while the module is down or the manager is not made.
phyMaterialManager GetMaterialManager();
phyShapeManager GetShapeManager();

}  // namespace qoz::phyAPI
