#pragma once
// The nine bounding axes (x, y, z and the six 45-degree diagonals), the 18-sided volume built on
// them, and the rays the triangle tree answers.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy::col {

constexpr u32 kNumBoundAxes = 9;

// 0.70710677, the float 0x3F3504F3.
constexpr float kAxisDiag = 0.70710677f;

// The nine axes by component; every 18-sided volume and every tree node axis indexes them.
inline constexpr float gBoundAxisX[kNumBoundAxes] = {1, 0, 0, kAxisDiag, -kAxisDiag, kAxisDiag, -kAxisDiag, 0, 0};
inline constexpr float gBoundAxisY[kNumBoundAxes] = {0, 1, 0, kAxisDiag, kAxisDiag, 0, 0, kAxisDiag, -kAxisDiag};
inline constexpr float gBoundAxisZ[kNumBoundAxes] = {0, 0, 1, 0, 0, kAxisDiag, kAxisDiag, kAxisDiag, kAxisDiag};

// Projections of a point on the nine axes, each as the axis table writes it (no zero terms, so an
// axis-aligned projection is the coordinate itself).
inline void ProjectOnBoundAxes(const GVec3<float>& p, float out[kNumBoundAxes]) {
  const float s = kAxisDiag;
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  out[3] = s * p.x + s * p.y;
  out[4] = s * p.y - s * p.x;
  out[5] = s * p.x + s * p.z;
  out[6] = s * p.z - s * p.x;
  out[7] = s * p.y + s * p.z;
  out[8] = s * p.z - s * p.y;
}

inline GVec3<float> BoundAxis(u32 axis) { return GVec3<float>(gBoundAxisX[axis], gBoundAxisY[axis], gBoundAxisZ[axis]); }

template <class T>
struct Range {
  T min;
  T max;
};

// A pair with min > max is empty; the empty volume holds {1, 0} on every axis.
template <class T>
struct FixedVol {
  Range<T> mAxis[kNumBoundAxes];

  void SetEmpty() {
    for (Range<T>& r : mAxis) r = {T(1), T(0)};
  }
  bool IsEmpty(u32 axis) const { return mAxis[axis].min > mAxis[axis].max; }
  void Extend(u32 axis, T lo, T hi) {
    Range<T>& r = mAxis[axis];
    if (r.min > r.max) {
      r = {lo, hi};
    } else {
      if (lo < r.min) r.min = lo;
      if (hi > r.max) r.max = hi;
    }
  }
};

// The segment tested is origin + t*direction for t in [tMin, tMax], t in units of the direction's
// length.
struct Ray3f {
  GVec3<float> mOrigin;
  GVec3<float> mDirection;
  float mTMin = 0.0f;
  float mTMax = 0.0f;
};

// A sphere of mRadius swept along the segment; the queries write the normal of the hit they keep.
struct ThickRay3f {
  GVec3<float> mOrigin;
  GVec3<float> mDirection;
  GVec3<float> mNormal;
  float mTMin = 0.0f;
  float mTMax = 0.0f;
  float mRadius = 0.0f;
};

}  // namespace qoz::phy::col
