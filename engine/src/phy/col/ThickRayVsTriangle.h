#pragma once
// A sphere swept along a segment (a thick ray) against one triangle: the first distance at which it
// touches the face, an edge or a vertex, and the contact normal.
#include "numeric/GVec.h"
#include "phy/col/FixedVol.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "qot/types.h"

namespace qoz::phy::col {

// The distances t in [0, len] at which the sphere (centre S + t*D, D of unit length) touches the
// edge's cylinder between its end points, as {enter, exit}; a result with enter > exit is empty,
// and {0, -1} is the plain empty answer.
Range<float> OverlapThickRayVsEdge(const GVec3<float>& s, const GVec3<float>& d, float len, float radius,
                                   const GVec3<float>& e0, const GVec3<float>& e1);

// The sweep from S along the unit direction D for len, against triangle ABC with its unit normal n
// and plane offset (n.X + planeOffset = 0 on the plane). sidedness 1 tests the front side only.
// On a hit (1) writes the distance and normal into hit and counts it; the triangle field is the
// caller's. A triangle without area is never hit.
s32 CollisionThickRayVsTriangle(const GVec3<float>& s, const GVec3<float>& d, float len, float radius,
                                const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                                const GVec3<float>& n, float planeOffset, s32 sidedness, TRayCollisionData& hit);

// The face test of the triangle tree's thick-ray query: on a hit (1) the ray's tMax comes down to it
// and the ray takes the hit normal.
s32 ClipThickRayVsTriangle(ThickRay3f& ray, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c);

}  // namespace qoz::phy::col
