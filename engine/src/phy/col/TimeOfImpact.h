#pragma once
// The swept-volume and time-of-impact routines of moving geometries, for the continuous collision
// of the rigid systems and the intersection queries. Times are seconds from each geometry's own
// start time into its current motion; an interval [min, max] is narrowed in place.
#include "phy/col/FixedVol.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy {
class CGeom;
}

namespace qoz::phy::col {

// Narrows [s, e] to the part in which the two swept volumes can touch; false when they cannot.
bool OverlapInterval(CGeom& a, float startA, CGeom& b, float startB, Range<float>& interval);

// The ground triangles the geometry's swept volume can reach, in out (cleared first); for a swept
// capsule the interval narrows to them. False when there are none (or the volume is of no kind
// that can be looked up).
bool GroundCandidates(CGeom& geom, float start, const CGeom& ground, Range<float>& interval, dtl::vector<u16>& out);

// The first contact of the two geometries inside the interval, found by bisection to the
// tolerance: true with the interval around it. tests counts the overlap tests run.
bool TimeOfImpact(CGeom& a, float startA, CGeom& b, float startB, Range<float>& interval, float tolerance,
                  u32& tests, TPairCache* context);

// The first contact of the geometry with the candidate ground triangles, likewise.
bool TimeOfImpactGround(CGeom& geom, float start, const CGeom& ground, const dtl::vector<u16>& triangles,
                        Range<float>& interval, float tolerance, u32& tests);

}  // namespace qoz::phy::col
