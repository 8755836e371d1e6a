#include "phy/col/TContactManifold.h"

#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

void TContactManifold::RecomputeAvg() {
  // Routines that append without checking may leave a count past the storage; only the stored
  // contacts take part.
  if (mCount > kMaxContacts) mCount = kMaxContacts;
  GVec3<float> normal;
  float depth = 0.0f;
  for (u32 i = 0; i < mCount; ++i) {
    normal = v3::Add(normal, mPoints[i].mNormal);
    depth += mPoints[i].mDepth;
  }
  if (mCount == 0 || !(v3::LengthSq(normal) > 0.001f)) {
    mNormal = GVec3<float>();
    mDepth = 0.0f;
    mCount = 0;
    return;
  }
  const float inv = 1.0f / float(mCount);
  mNormal = v3::Normalized(v3::Mul(normal, inv));
  mDepth = depth * inv;
}

void TContactManifold::TransformAndRecomputeAvg(const GMat3x4<float>& frame) {
  if (mCount > kMaxContacts) mCount = kMaxContacts;
  for (u32 i = 0; i < mCount; ++i) {
    TContactPoint& p = mPoints[i];
    p.mPointA = TransformPoint(frame, p.mPointA);
    p.mPointB = TransformPoint(frame, p.mPointB);
    p.mNormal = TransformVector(frame, p.mNormal);
  }
  RecomputeAvg();
}

void TContactManifold::Mirror() {
  mNormal = v3::Neg(mNormal);
  const u32 count = mCount < kMaxContacts ? mCount : kMaxContacts;
  for (u32 i = 0; i < count; ++i) {
    TContactPoint& p = mPoints[i];
    const GVec3<float> a = p.mPointA;
    p.mPointA = p.mPointB;
    p.mPointB = a;
    p.mNormal = v3::Neg(p.mNormal);
  }
}

}  // namespace qoz::phy::col
