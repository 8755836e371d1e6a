#include "phy/col/BoxRegions.h"

#include <cmath>

#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

namespace {

using V = GVec3<float>;

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr TBoxRegion BoxRegionRow(u32 index) {
  const u32 code[3] = {index / 9, (index / 3) % 3, index % 3};
  float point[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  u32 outside = 0;
  for (u32 axis = 0; axis < 3; ++axis)
    if (code[axis]) {
      point[axis] = code[axis] == 1 ? 1.0f : -1.0f;
      ++outside;
    }
  s32 kind = kBoxRegionInside;
  if (outside == 1) kind = kBoxRegionFace;
  if (outside == 3) kind = kBoxRegionCorner;
  if (outside == 2) {
    // The edge runs along the one axis the point is inside on: from its +1 end towards -1.
    kind = kBoxRegionEdge;
    for (u32 axis = 0; axis < 3; ++axis)
      if (!code[axis]) {
        point[axis] = 1.0f;
        direction[axis] = -1.0f;
      }
  }
  return TBoxRegion{kind, V(point[0], point[1], point[2]), V(direction[0], direction[1], direction[2])};
}

}  // namespace

constinit const TBoxRegion gBoxRegionTable[27] = {
    BoxRegionRow(0),  BoxRegionRow(1),  BoxRegionRow(2),  BoxRegionRow(3),  BoxRegionRow(4),  BoxRegionRow(5),
    BoxRegionRow(6),  BoxRegionRow(7),  BoxRegionRow(8),  BoxRegionRow(9),  BoxRegionRow(10), BoxRegionRow(11),
    BoxRegionRow(12), BoxRegionRow(13), BoxRegionRow(14), BoxRegionRow(15), BoxRegionRow(16), BoxRegionRow(17),
    BoxRegionRow(18), BoxRegionRow(19), BoxRegionRow(20), BoxRegionRow(21), BoxRegionRow(22), BoxRegionRow(23),
    BoxRegionRow(24), BoxRegionRow(25), BoxRegionRow(26)};

void InitBoxRegionTable() {}

u32 BoxRegionIndex(const GVec3<float>& p, const GVec3<float>& h) {
  const auto code = [](float v, float e) -> u32 { return v > e ? 1u : (v < -e ? 2u : 0u); };
  return 9 * code(p.x, h.x) + 3 * code(p.y, h.y) + code(p.z, h.z);
}

bool ContactSphereVsBox(const GVec3<float>& centre, float radius, const GMat3x4<float>& boxFrame,
                        const GVec3<float>& h, TContactManifold* manifold, TPairCache* cache) {
  const V p = TransformVectorTransposed(boxFrame, v3::Sub(centre, boxFrame.Translation()));
  if (cache && (cache->mFlags & TPairCache::kHasSeparatingPlane) &&
      v3::Dot(cache->mPlaneNormal, p) + cache->mPlaneOffset > radius)
    return false;

  const TBoxRegion& region = gBoxRegionTable[BoxRegionIndex(p, h)];
  V q, m;
  switch (region.mKind) {
    case kBoxRegionFace:
      q = V(Clamp(p.x, -h.x, h.x), Clamp(p.y, -h.y, h.y), Clamp(p.z, -h.z, h.z));
      m = region.mPoint;
      break;
    case kBoxRegionEdge:
      q = V(Clamp(p.x, -h.x, h.x), Clamp(p.y, -h.y, h.y), Clamp(p.z, -h.z, h.z));
      m = v3::Normalized(v3::Sub(p, q));
      break;
    case kBoxRegionCorner:
      q = V(region.mPoint.x * h.x, region.mPoint.y * h.y, region.mPoint.z * h.z);
      m = v3::Normalized(v3::Sub(p, q));
      break;
    default: {
      // Out through the nearest face; ties go to the later axis.
      const float gap[3] = {std::fabs(h.x - std::fabs(p.x)), std::fabs(h.y - std::fabs(p.y)),
                            std::fabs(h.z - std::fabs(p.z))};
      const u32 axis = (gap[0] < gap[1] && gap[0] < gap[2]) ? 0 : (gap[1] < gap[2] ? 1 : 2);
      float qc[3] = {p.x, p.y, p.z};
      float mc[3] = {0, 0, 0};
      const float he[3] = {h.x, h.y, h.z};
      mc[axis] = qc[axis] >= 0.0f ? 1.0f : -1.0f;
      qc[axis] = mc[axis] * he[axis];
      q = V(qc[0], qc[1], qc[2]);
      m = V(mc[0], mc[1], mc[2]);
      break;
    }
  }

  const float offset0 = v3::Dot(m, q);
  if (cache) {
    cache->mFlags = TPairCache::kHasSeparatingPlane;
    cache->mPlaneNormal = m;
    cache->mPlaneOffset = -offset0;
  }
  const float dist = v3::Dot(m, p) - offset0;
  if (!(dist < radius)) return false;

  const V n = TransformVector(boxFrame, m);
  const float depth = radius - dist;
  manifold->mNormal = n;
  manifold->mDepth = depth;
  manifold->mCount = 1;
  TContactPoint& c = manifold->mPoints[0];
  c.mPointA = v3::Mad(centre, n, -radius);
  c.mPointB = TransformPoint(boxFrame, q);
  c.mNormal = n;
  c.mDepth = depth;
  return true;
}

}  // namespace qoz::phy::col
