#pragma once
// Rays and particles against single primitive shapes, the kernels behind the shapes' RayCast and
// ProjectPoints. A ray is origin + t * direction for t in [0, maxDistance]; every hit is added to the
// record with TRayCollisionData::AddHit (the nearer kept, every hit counted). A projection adds the
// correction that moves a point out of the shape to its TProjectionData.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"

namespace qoz::phy::col {

// The surface normal of a hit is the outward normal of the face the ray enters by; a ray starting
// inside the box hits at 0 with the outward normal of the face it leaves by.
bool CollisionRayVsBox(const GVec3<float>& origin, const GVec3<float>& direction, float maxDistance,
                       const GMat3x4<float>& boxFrame, const GVec3<float>& halfExtents, bool wantNormal,
                       TRayCollisionData& out);

// A ray starting inside the sphere hits at 0.
bool CollisionRayVsSphere(const GVec3<float>& origin, const GVec3<float>& direction, float maxDistance,
                          const GVec3<float>& centre, float radius, TRayCollisionData& out);

// The plane n.p + d = 0 widened by thickness; a two-sided plane faces the origin's side. An origin
// within the widened plane hits at 0; a ray running along it (|n.direction| <= 0.02) hits only
// from within 0.001 of it.
bool CollisionRayVsPlane(const GVec3<float>& origin, const GVec3<float>& direction, float maxDistance,
                         const GVec3<float>& normal, float offset, bool oneSided, float thickness,
                         TRayCollisionData& out);

// The point against the capsule's segment (centre -+ axis * length/2) with radius R (R2 = R*R).
// A point on the segment itself is pushed out by R: across the axis from inside the segment, along
// it from an end.
bool ProjectionPointVsCapsule(const GVec3<float>& point, const GVec3<float>& centre, const GVec3<float>& axis,
                              float radius, float radiusSq, float length, TProjectionData& out);

// The point against a sphere of the given radius about centre; a point at the centre is pushed out
// along world up.
bool ProjectionPointVsSphere(const GVec3<float>& point, const GVec3<float>& centre, float radius, TProjectionData& out);

// The shared end of the two projections: the point at offset v from the core pushed out to distance
// R, by the bit-level inverse square root. v must not be zero.
void AddRadialCorrection(const GVec3<float>& v, float radius, TProjectionData& out);

}  // namespace qoz::phy::col
