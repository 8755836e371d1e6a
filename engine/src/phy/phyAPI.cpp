#include "phy/phyAPI.h"

#include "phy/PhyGlobals.h"

namespace qoz::phyAPI {

phyMaterialManager GetMaterialManager() { return phyMaterialManager(phy::GetMaterialManagerObject()); }

phyShapeManager GetShapeManager() { return phyShapeManager(phy::GetShapeManagerObject()); }

}  // namespace qoz::phyAPI
