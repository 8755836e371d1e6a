#pragma once
// The routines behind the filled overlap cells of the shape-pair table, one per unordered pair of
// kinds in the table's order (the mirrored cells call them with the shapes exchanged). Each reads
// the shapes' fields and transforms and answers whether they intersect; touching is no overlap,
// except against mesh triangles. The shapes must be of the kinds the name says.
#include "phy/GenPairTable.h"

namespace qoz::phy {

#define QOZ_OVERLAP_PAIR_ROUTINE(Name)                                                                    \
  bool Name(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>& frameB, \
            col::TPairCache* cache)

QOZ_OVERLAP_PAIR_ROUTINE(OverlapSphereVsSphere);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapPairAdapter_SphereVsCapsule);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapPairAdapter_SphereVsBox);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapSphereVsPlane);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapPairAdapter_CapsuleVsCapsule);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapPairAdapter_CapsuleVsBox);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapCapsuleVsPlane);
// The cache keeps the last separating axis (see col::OverlapBoxVsBox).
QOZ_OVERLAP_PAIR_ROUTINE(OverlapPairAdapter_BoxVsBox);
QOZ_OVERLAP_PAIR_ROUTINE(OverlapBoxVsPlane);

#undef QOZ_OVERLAP_PAIR_ROUTINE

}  // namespace qoz::phy
