#pragma once
// Where a point lies around an axis-aligned box: below, inside or above its extent on each axis gives
// 27 cases, each facing one feature of the box. The sphere-box and capsule-box contacts read the
// table; the sphere-box contact keeps its last separating plane in the pair's cache.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"
#include "qot/types.h"

namespace qoz::phy::col {

enum EBoxRegionKind : s32 { kBoxRegionFace = 0, kBoxRegionEdge = 1, kBoxRegionCorner = 2, kBoxRegionInside = 3 };

struct TBoxRegion {
  s32 mKind;
  // A face's outward normal; for an edge or a corner the signs of a unit-box corner (for an edge,
  // one of its ends).
  GVec3<float> mPoint;
  // An edge's unit direction from that end along the edge.
  GVec3<float> mDirection;
};

// Indexed by 9 cx + 3 cy + cz, with c = 1 strictly above +h, 2 strictly below -h, 0 otherwise.
// Fixed data, filled at compile time, so a contact asked for before start-up is already right.
extern const TBoxRegion gBoxRegionTable[27];

// p clamped to the box [-h, h] on each axis: the box's point nearest p.
inline GVec3<float> ClampToBox(const GVec3<float>& p, const GVec3<float>& h) {
  const auto clamp = [](float v, float e) { return v < -e ? -e : (v > e ? e : v); };
  return GVec3<float>(clamp(p.x, h.x), clamp(p.y, h.y), clamp(p.z, h.z));
}

// Start-up's step for the table; it has nothing left to fill.
void InitBoxRegionTable();
u32 BoxRegionIndex(const GVec3<float>& p, const GVec3<float>& halfExtents);

// The sphere is A, the box B. With a cache, a sphere still clear of the plane stored there is
// rejected at once, and the plane just computed is stored, contact or not.
bool ContactSphereVsBox(const GVec3<float>& centre, float radius, const GMat3x4<float>& boxFrame,
                        const GVec3<float>& halfExtents, TContactManifold* manifold, TPairCache* cache);

}  // namespace qoz::phy::col
