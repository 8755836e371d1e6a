#pragma once
// Contacts of a box against a plane and of two boxes. A box is a transform (columns 0-2 its axes,
// column 3 its centre) and half extents; a plane a unit normal n and offset d (n.p + d is a point's
// signed distance), two-sided or one-sided as for the other primitives (PrimitiveContacts.h).
// The first shape is A: the normal points from B towards A.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy::col {

// One point (a corner), two (the ends of an edge lying along the plane) or four (a face, corners in
// order around it), taken from the deepest feature.
bool ContactBoxVsPlane(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec3<float>& normal,
                       float offset, TContactManifold* manifold);
bool ContactBoxVsOneSidedPlane(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec3<float>& normal,
                               float offset, TContactManifold* manifold);

// The separating-axis test on the 15 axes of two boxes, keeping a separating axis in the cache as
// OverlapBoxVsBox does; on overlap the axis of least penetration gives a face contact (several
// points) or an edge-edge contact (one point). The manifold is written only on true.
bool ContactBoxVsBox(const GMat3x4<float>& frameA, const GVec3<float>& halfExtentsA, const GMat3x4<float>& frameB,
                     const GVec3<float>& halfExtentsB, TContactManifold* manifold, TPairCache* cache);

// The quad q0..q3 (in the box's frame) cut by the box's slabs: for each edge in turn the start of
// its part inside the box and, unless that part runs to the edge's end, its end. At most 8 points.
// With openAxis 0-2 the slab on that axis is cut on the side openSign only: the other side is open
// (the region below a face, however deep).
u32 ClipQuadToBox(const GVec3<float> corners[4], const GVec3<float>& halfExtents, GVec3<float> out[8],
                  u32 openAxis = 3, float openSign = 1.0f);

// The contact of the reference box's face on `axis`, on the side `sign` facing the incident box,
// with the incident box's most opposed face: appends every point of the two faces' overlap that
// lies inside both boxes. `normal` (world space) points from the incident box towards the reference
// box; each point's first position lies on the reference box. Stops at the manifold's capacity.
void ContactBoxFace(const GMat3x4<float>& refFrame, const GVec3<float>& refHalf, const GMat3x4<float>& incFrame,
                    const GVec3<float>& incHalf, u32 axis, float sign, const GVec3<float>& normal,
                    TContactManifold* manifold);

}  // namespace qoz::phy::col
