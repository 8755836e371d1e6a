#pragma once
// qoz::phy::col::TBoundingVolume: where a proxy, body or sweep is, as one small tagged volume, and
// every operation the broad phases and bodies run on it. Also the ray against a capsule.
#include "numeric/GVec.h"
#include "phy/col/FixedVol.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "qot/types.h"

namespace qoz::phy::col {

class IDebugDrawer;

enum EVolumeKind : s32 {
  EVolumeKind_Everything = 0,
  EVolumeKind_Sphere = 1,
  EVolumeKind_Box = 2,
  EVolumeKind_Capsule = 3,
  EVolumeKind_Empty = 4,
};

// sphere: centre, radius; box: min corner, max corner; capsule: end points and radius.
struct TBoundingVolume {
  float mData[7];
  s32 mKind;

  GVec3<float> P0() const { return GVec3<float>(mData[0], mData[1], mData[2]); }
  GVec3<float> P1() const { return GVec3<float>(mData[3], mData[4], mData[5]); }

  static TBoundingVolume Sphere(const GVec3<float>& c, float r) { return {{c.x, c.y, c.z, r, 0, 0, 0}, EVolumeKind_Sphere}; }
  static TBoundingVolume Box(const GVec3<float>& lo, const GVec3<float>& hi) {
    return {{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, 0}, EVolumeKind_Box};
  }
  static TBoundingVolume Capsule(const GVec3<float>& a, const GVec3<float>& b, float r) {
    return {{a.x, a.y, a.z, b.x, b.y, b.z, r}, EVolumeKind_Capsule};
  }
  static TBoundingVolume OfKind(s32 kind) { return {{0, 0, 0, 0, 0, 0, 0}, kind}; }
};

// Kinds outside 0-4 read as empty everywhere.
void GetBox(const TBoundingVolume& v, GVec3<float>& min, GVec3<float>& max);
void GetCentre(GVec3<float>& out, const TBoundingVolume& v);
void Merge(TBoundingVolume& v, const TBoundingVolume& other);
void Inflate(TBoundingVolume& v, float amount);
void ProjectOnAxis(Range<float>& out, const TBoundingVolume& v, const GVec3<float>& origin, const GVec3<float>& axis);
void ToFixedVol(const TBoundingVolume& v, FixedVol<float>& out);
bool OverlapVolumeVsVolume(const TBoundingVolume& a, const TBoundingVolume& b);
bool OverlapRayVsVolume(const TBoundingVolume& v, const GVec3<float>& origin, const GVec3<float>& direction,
                        float length, Range<float>& range);
bool OverlapThickRayVsVolume(const TBoundingVolume& v, const GVec3<float>& origin, const GVec3<float>& direction,
                             float length, float radius, Range<float>& range);

// The capsule as centre, unit axis, radius, squared radius and total height including both caps.
s32 CollisionRayVsCapsule(const GVec3<float>& origin, const GVec3<float>& direction, float length,
                          const GVec3<float>& centre, const GVec3<float>& axis, float r, float r2, float h,
                          bool computeNormal, TRayCollisionData& hit);

// The last argument is not read.
void DebugDrawVolume(IDebugDrawer* drawer, const TBoundingVolume& v, const GVec4<float>& colour, float unused = 0.5f);

}  // namespace qoz::phy::col
