#pragma once
// The physics world's routines behind the filled contact cells of the shape-pair table, one per
// unordered pair of kinds in the table's order: each reads the two shapes' fields and transforms and
// runs the collision module's contact routine. The shapes must be of the kinds the name says.
//
// A plane is read as its transform's column 2 (the normal) and its stored offset; the translation
// does not move it. A one-sided plane runs the `...OneSidedPlane` routine, a two-sided one the
// plain `...Plane` routine.
#include "phy/GenPairTable.h"

namespace qoz::phy {

#define QOZ_CONTACT_PAIR_ADAPTER(Name)                                                           \
  bool ContactPairAdapter_##Name(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, \
                                 const GMat3x4<float>& frameB, col::TContactManifold* manifold,  \
                                 col::TPairCache* cache)

QOZ_CONTACT_PAIR_ADAPTER(SphereVsSphere);
QOZ_CONTACT_PAIR_ADAPTER(SphereVsCapsule);
QOZ_CONTACT_PAIR_ADAPTER(SphereVsBox);
QOZ_CONTACT_PAIR_ADAPTER(SphereVsPlane);
QOZ_CONTACT_PAIR_ADAPTER(CapsuleVsCapsule);
QOZ_CONTACT_PAIR_ADAPTER(CapsuleVsBox);
QOZ_CONTACT_PAIR_ADAPTER(CapsuleVsPlane);
QOZ_CONTACT_PAIR_ADAPTER(BoxVsBox);
QOZ_CONTACT_PAIR_ADAPTER(BoxVsPlane);

#undef QOZ_CONTACT_PAIR_ADAPTER

}  // namespace qoz::phy
