#pragma once
// The physics world's routines behind the filled contact cells of the shape-pair table, one per
// unordered pair of kinds in the table's order: each reads the two shapes' fields and transforms and
// runs the collision module's contact routine. The shapes must be of the kinds the name says.
#include "phy/GenPairTable.h"

namespace qoz::phy {

bool ContactPairAdapter_SphereVsBox(const IShape* sphere, const GMat3x4<float>& sphereFrame, const IShape* box,
                                    const GMat3x4<float>& boxFrame, col::TContactManifold* manifold,
                                    col::TPairCache* cache);

}  // namespace qoz::phy
