#pragma once
// The kind's own handle of a tagged entity: empty when the entity is of another kind or gone.
#include "phy/phyCPS.h"
#include "phy/phyCRS.h"
#include "phy/phyEntity.h"
#include "phy/phyGeom.h"
#include "phy/phyRigid.h"

namespace qoz::phy {

phyGeom AsGeom(const phyEntity& entity);
phyRigid AsRigid(const phyEntity& entity);
phyCPS AsCPS(const phyEntity& entity);
phyCRS AsCRS(const phyEntity& entity);

}  // namespace qoz::phy
