#pragma once
// The contact of a capsule (A) and a box (B): the normal points from the box towards the capsule.
// It works on the capsule's segment in the box's frame: a segment through the box is pushed out
// through the face of least push-out; otherwise the segment's point nearest the box decides, and a
// capsule lying along a face or an edge gets two points instead of one.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy::col {

// boxFrame: columns 0-2 the box's axes, column 3 its centre. The cache is not used.
bool ContactCapsuleVsBox(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
                         const GMat3x4<float>& boxFrame, const GVec3<float>& halfExtents, TContactManifold* manifold,
                         TPairCache* cache);

// The part [lo, hi] of the segment e0 + s*v, s in [lo, hi], inside the slabs |x_i| <= h_i of the axes
// whose bit is set in axisMask. A direction component below 0.001 does not restrict its axis unless
// the start lies outside that slab. False when nothing is left.
bool ClipSegmentToSlabs(const GVec3<float>& e0, const GVec3<float>& v, const GVec3<float>& h, u32 axisMask, float& lo,
                        float& hi);

}  // namespace qoz::phy::col
