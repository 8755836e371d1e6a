#include "phy/col/BoxBoxAxes.h"

#include <cmath>

#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

TBoxBoxAxes::TBoxBoxAxes(const GMat3x4<float>& frameA, const GVec3<float>& halfA, const GMat3x4<float>& frameB,
                         const GVec3<float>& halfB)
    : mHalfA(halfA), mHalfB(halfB) {
  for (u32 i = 0; i < 3; ++i) {
    const GVec3<float> a = frameA.Column(i);
    for (u32 j = 0; j < 3; ++j) {
      mR[i][j] = v3::Dot(a, frameB.Column(j));
      mAbsR[i][j] = std::fabs(mR[i][j]) + gDistanceTolerance;
    }
  }
  mT = TransformVectorTransposed(frameA, v3::Sub(frameB.Translation(), frameA.Translation()));
}

float TBoxBoxAxes::FaceOverlap(s32 i, s32 j) const {
  if (j < 0) {
    const float rb = mHalfB[0] * mAbsR[i][0] + mHalfB[1] * mAbsR[i][1] + mHalfB[2] * mAbsR[i][2];
    return mHalfA[u32(i)] + rb - std::fabs(mT[u32(i)]);
  }
  const float ra = mHalfA[0] * mAbsR[0][j] + mHalfA[1] * mAbsR[1][j] + mHalfA[2] * mAbsR[2][j];
  const float dist = mT[0] * mR[0][j] + mT[1] * mR[1][j] + mT[2] * mR[2][j];
  return ra + mHalfB[u32(j)] - std::fabs(dist);
}

float TBoxBoxAxes::CrossOverlap(u32 i, u32 j) const {
  const u32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
  const u32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
  const float ra = mHalfA[i1] * mAbsR[i2][j] + mHalfA[i2] * mAbsR[i1][j];
  const float rb = mHalfB[j1] * mAbsR[i][j2] + mHalfB[j2] * mAbsR[i][j1];
  const float dist = mT[i2] * mR[i1][j] - mT[i1] * mR[i2][j];
  return ra + rb - std::fabs(dist);
}

float TBoxBoxAxes::CrossLength(u32 i, u32 j) const {
  const u32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
  return std::sqrt(mR[i1][j] * mR[i1][j] + mR[i2][j] * mR[i2][j]);
}

float TBoxBoxAxes::AxisOverlap(s32 i, s32 j) const {
  const bool iValid = i >= 0 && i < 3, jValid = j >= 0 && j < 3;
  if (iValid && jValid) return CrossOverlap(u32(i), u32(j));
  if (iValid && j == -1) return FaceOverlap(i, -1);
  if (jValid && i == -1) return FaceOverlap(-1, j);
  return 0.0f;
}

bool TBoxBoxAxes::Overlap(TPairCache* cache) const {
  if (cache && (cache->mFlags & TPairCache::kHasCachedAxis) &&
      AxisOverlap(cache->mFeature[0], cache->mFeature[1]) < 0.0f)
    return false;
  const auto separates = [cache](float overlap, s32 i, s32 j) {
    if (!(overlap < 0.0f)) return false;
    if (cache) {
      cache->mFlags = TPairCache::kHasCachedAxis;
      cache->mFeature[0] = i;
      cache->mFeature[1] = j;
    }
    return true;
  };
  for (s32 i = 0; i < 3; ++i)
    if (separates(FaceOverlap(i, -1), i, -1)) return false;
  for (s32 j = 0; j < 3; ++j)
    if (separates(FaceOverlap(-1, j), -1, j)) return false;
  for (s32 i = 0; i < 3; ++i)
    for (s32 j = 0; j < 3; ++j)
      if (separates(CrossOverlap(u32(i), u32(j)), i, j)) return false;
  return true;
}

}  // namespace qoz::phy::col
