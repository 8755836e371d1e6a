#pragma once
// The two shape-pair overlap tests the bounding volumes need: sphere and box against a capsule.
#include "numeric/GMat.h"
#include "numeric/GVec.h"

namespace qoz::phy::col {

// The capsule's segment runs from centre - axis*length/2 to centre + axis*length/2; touching is no
// overlap.
bool OverlapSphereVsCapsule(const GVec3<float>& centre, float radius, const GVec3<float>& capCentre,
                            const GVec3<float>& capAxis, float capRadius, float capLength);

// frame: columns 0-2 the box's axes, column 3 its centre.
bool OverlapCapsuleVsBox(const GVec3<float>& capCentre, const GVec3<float>& capAxis, float capRadius,
                         float capLength, const GMat3x4<float>& frame, const GVec3<float>& halfExtents);

}  // namespace qoz::phy::col
