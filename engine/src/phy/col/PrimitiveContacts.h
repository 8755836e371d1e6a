#pragma once
// Contacts of spheres, capsules and planes, each shape given by its world-space parameters: a sphere
// by centre and radius; a capsule by centre, unit axis, radius and the length of its cylinder (its
// segment runs from centre - axis*length/2 to centre + axis*length/2); a plane by unit normal n and
// offset d (n.p + d is a point's signed distance).
//
// The first shape is A: the normal points from B towards A, each point's first position is A's
// deepest point, depths are positive penetrations. A routine that answers false writes nothing.
//
// A plain plane is two-sided: a shape on either side is pushed away from it. A one-sided plane
// bounds a solid half-space below it: a shape is always pushed along +n, however deep.
#include "numeric/GVec.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy::col {

bool ContactSphereVsSphere(const GVec3<float>& centreA, float radiusA, const GVec3<float>& centreB, float radiusB,
                           TContactManifold* manifold);

// A sphere centred exactly on the capsule's segment, strictly between its ends, makes no contact.
bool ContactSphereVsCapsule(const GVec3<float>& centre, float radius, const GVec3<float>& capCentre,
                            const GVec3<float>& capAxis, float capRadius, float capLength, TContactManifold* manifold);

bool ContactCapsuleVsCapsule(const GVec3<float>& centreA, const GVec3<float>& axisA, float radiusA, float lengthA,
                             const GVec3<float>& centreB, const GVec3<float>& axisB, float radiusB, float lengthB,
                             TContactManifold* manifold);

bool ContactSphereVsPlane(const GVec3<float>& centre, float radius, const GVec3<float>& normal, float offset,
                          TContactManifold* manifold);
bool ContactSphereVsOneSidedPlane(const GVec3<float>& centre, float radius, const GVec3<float>& normal, float offset,
                                  TContactManifold* manifold);

// One point at the lower end, or two (one under each end) when the capsule lies flat on the plane.
// A capsule whose lowest point is exactly on the plane touches it with depth 0.
bool ContactCapsuleVsPlane(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
                           const GVec3<float>& normal, float offset, TContactManifold* manifold);
bool ContactCapsuleVsOneSidedPlane(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
                                   const GVec3<float>& normal, float offset, TContactManifold* manifold);

// Where two shapes' nearest points coincide the direction between them says nothing: coincident
// sphere centres, or a sphere centred on a capsule's end. They are pushed apart along world up.
inline constexpr float kFallbackNormal[3] = {0.0f, 0.0f, 1.0f};

// The single-contact ending every one-point routine shares: the header and point 0 from the normal,
// depth and the two positions.
void SetSingleContact(TContactManifold* manifold, const GVec3<float>& normal, float depth, const GVec3<float>& onA,
                      const GVec3<float>& onB);

}  // namespace qoz::phy::col
