#pragma once
// Boolean overlaps of primitive shapes and mesh triangles, each shape by its world-space parameters
// (see PrimitiveContacts.h; a box by its transform and half extents, a triangle by its corners and
// the unit normal n and offset of its plane, n.p + offset = 0). Touching is no overlap, except
// against a triangle, where a shape exactly touching it overlaps.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/CapsuleOverlaps.h"
#include "phy/col/NarrowPhaseRecords.h"

namespace qoz::phy::col {

bool OverlapSphereVsBox(const GVec3<float>& centre, float radius, const GMat3x4<float>& boxFrame,
                        const GVec3<float>& halfExtents);

bool OverlapCapsuleVsCapsule(const GVec3<float>& centreA, const GVec3<float>& axisA, float radiusA, float lengthA,
                             const GVec3<float>& centreB, const GVec3<float>& axisB, float radiusB, float lengthB);

// The separating-axis test on the boxes' 15 axes, with the pair cache's axis tried first (see
// TBoxBoxAxes::Overlap).
bool OverlapBoxVsBox(const GMat3x4<float>& frameA, const GVec3<float>& halfExtentsA, const GMat3x4<float>& frameB,
                     const GVec3<float>& halfExtentsB, TPairCache* cache);

// A sphere, capsule or box against a plane n.p + d = 0: a one-sided plane holds everything behind
// it; a two-sided one only what reaches across it.
bool OverlapSphereVsPlane(const GVec3<float>& centre, float radius, const GVec3<float>& normal, float offset,
                          bool oneSided);
bool OverlapCapsuleVsPlane(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
                           const GVec3<float>& normal, float offset, bool oneSided);
bool OverlapBoxVsPlane(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec3<float>& normal,
                       float offset, bool oneSided);

bool OverlapSphereVsTriangle(const GVec3<float>& centre, float radius, const GVec3<float>& a, const GVec3<float>& b,
                             const GVec3<float>& c, const GVec3<float>& normal, float offset);
bool OverlapCapsuleVsTriangle(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
                              const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                              const GVec3<float>& normal, float offset);
bool OverlapBoxVsTriangle(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, const GVec3<float>& a,
                          const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& normal, float offset);

}  // namespace qoz::phy::col
