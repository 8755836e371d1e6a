#pragma once
// The 15 separating-axis candidates of two boxes, measured in A's frame: A's three axes, B's three,
// and the nine cross products of A's axis i with B's axis j. The box-box overlap and contact share
// them, and with them the pair cache's record of the last separating axis.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/NarrowPhaseRecords.h"

namespace qoz::phy::col {

class TBoxBoxAxes {
 public:
  TBoxBoxAxes(const GMat3x4<float>& frameA, const GVec3<float>& halfA, const GMat3x4<float>& frameB,
              const GVec3<float>& halfB);

  // The two boxes' projected half widths minus their centres' projected distance, on A's axis i
  // (i, -1), B's axis j (-1, j) or their cross product (i, j); negative where the axis separates.
  // The cross product's value is scaled by its length (CrossLength).
  float FaceOverlap(s32 i, s32 j) const;
  float CrossOverlap(u32 i, u32 j) const;
  float CrossLength(u32 i, u32 j) const;
  // Any of the three forms; indices outside 0-2 (or both -1) name no axis and answer no separation.
  float AxisOverlap(s32 i, s32 j) const;

  // True when no axis separates. With a cache: an axis cached there is tried first, and a separating
  // axis found is stored (flags exactly kHasCachedAxis, its indices in mFeature); an overlap leaves
  // the cache alone.
  bool Overlap(TPairCache* cache) const;

 private:
  GVec3<float> mHalfA, mHalfB;
  // B's axis j in A's frame is column j of mR; mAbsR adds 0.001 to every |coefficient| so that
  // nearly parallel edges do not make a false separating axis.
  float mR[3][3];
  float mAbsR[3][3];
  // B's centre in A's frame.
  GVec3<float> mT;
};

}  // namespace qoz::phy::col
