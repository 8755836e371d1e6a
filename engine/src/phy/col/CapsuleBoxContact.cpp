#include "phy/col/CapsuleBoxContact.h"

#include <cmath>
#include <utility>

#include "phy/col/BoxRegions.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

// The outward direction from the box at a point x whose offset from the box is d. A point on the
// surface (d = 0) has no offset to normalise: the face it lies nearest to gives the direction.
V OutwardNormal(const V& d, const V& x, const V& h) {
  const float len2 = v3::LengthSq(d);
  if (len2 > 0.0f) return v3::Mul(d, 1.0f / std::sqrt(len2));
  u32 axis = 0;
  float best = h[0] - std::fabs(x[0]);
  for (u32 i = 1; i < 3; ++i) {
    const float gap = h[i] - std::fabs(x[i]);
    if (gap < best) {
      best = gap;
      axis = i;
    }
  }
  V n;
  n[axis] = x[axis] < 0.0f ? -1.0f : 1.0f;
  return n;
}

// The contacts in the box's frame before they are carried to world space.
struct TLocalContacts {
  V mNormal;
  float mDepth = 0.0f;
  u32 mCount = 0;
  V mOnA[2];
  V mOnB[2];

  void Add(const V& onA, const V& onB) {
    mOnA[mCount] = onA;
    mOnB[mCount] = onB;
    ++mCount;
  }
};

// The nearest point x of the segment start + s*v, s in [0, length], lies outside the box, inside the
// segment.
void InteriorContact(const V& e0, const V& v, float length, const V& x, float radius, const V& h, TLocalContacts& out) {
  const V d = v3::Sub(x, ClampToBox(x, h));
  const float dist2 = v3::LengthSq(d);
  if (!(dist2 < radius * radius)) return;
  out.mNormal = OutwardNormal(d, x, h);
  out.mDepth = radius - std::sqrt(dist2);

  // A segment lying along the edge or the face it faces touches it over a stretch: both ends of that
  // stretch make a point.
  const TBoxRegion& region = gBoxRegionTable[BoxRegionIndex(x, h)];
  u32 mask = 0;
  if (region.mKind == kBoxRegionEdge &&
      std::fabs(1.0f - std::fabs(v3::Dot(v, region.mDirection))) < gParallelTolerance) {
    for (u32 i = 0; i < 3; ++i)
      if (region.mDirection[i] != 0.0f) mask = 1u << i;
  } else if (region.mKind == kBoxRegionFace && std::fabs(v3::Dot(v, region.mPoint)) < gParallelTolerance) {
    for (u32 i = 0; i < 3; ++i)
      if (region.mPoint[i] == 0.0f) mask |= 1u << i;
  }
  const auto add = [&](const V& y) { out.Add(v3::Mad(y, out.mNormal, -radius), ClampToBox(y, h)); };
  float lo = 0.0f, hi = length;
  if (mask && ClipSegmentToSlabs(e0, v, h, mask, lo, hi)) {
    add(v3::Mad(e0, v, lo));
    add(v3::Mad(e0, v, hi));
    return;
  }
  add(x);
}

// Both ends are nearer the box than any interior point.
void EndContact(const V& e0, const V& e1, const V& d0, const V& d1, float radius, const V& h, TLocalContacts& out) {
  const float l0 = v3::LengthSq(d0);
  const float l1 = v3::LengthSq(d1);
  const float r2 = radius * radius;
  if (std::fabs(l0 - l1) <= 0.0001f) {
    // Parallel to the box's surface: one point at each end.
    if (!(std::fmin(l0, l1) < r2)) return;
    out.mNormal = l0 > 0.0f ? OutwardNormal(d0, e0, h) : OutwardNormal(d1, e1, h);
    out.mDepth = radius - std::sqrt(l0);
    out.Add(v3::Mad(e0, out.mNormal, -radius), ClampToBox(e0, h));
    out.Add(v3::Mad(e1, out.mNormal, -radius), ClampToBox(e1, h));
    return;
  }
  const bool first = l0 < l1;
  const V& end = first ? e0 : e1;
  const float l = first ? l0 : l1;
  if (!(l < r2)) return;
  out.mNormal = OutwardNormal(first ? d0 : d1, end, h);
  out.mDepth = radius - std::sqrt(l);
  out.Add(v3::Mad(end, out.mNormal, -radius), ClampToBox(end, h));
}

// The segment passes through the box. The least push that clears the segment from the box is the
// smallest support of their Minkowski difference over its face directions: the box's six face
// normals and the two senses of segment x box edge for each axis. The faces are tried first, in
// the order +x, -x, +y, -y, +z, -z; an edge direction must be smaller by more than 0.002. Each support is
// taken over the whole segment (its part outside the box still has to clear the box), so the depth
// is the exact penetration plus the radius.
void ThroughContact(const V& e0, const V& e1, const V& v, float length, float radius, const V& h,
                    TLocalContacts& out) {
  // The push along unit n: how far the segment's lowest point along n lies below the box's top.
  const auto push = [&](const V& n) {
    const float reach = h[0] * std::fabs(n[0]) + h[1] * std::fabs(n[1]) + h[2] * std::fabs(n[2]);
    return reach - std::fmin(v3::Dot(n, e0), v3::Dot(n, e1));
  };
  V bestN;
  float best = 0.0f;
  s32 bestEdge = -1;
  for (u32 face = 0; face < 6; ++face) {
    V n;
    n[face / 2] = face % 2 == 0 ? 1.0f : -1.0f;
    const float d = push(n);
    if (face == 0 || d < best) {
      best = d;
      bestN = n;
    }
  }
  for (u32 axis = 0; axis < 3; ++axis) {
    V e;
    e[axis] = 1.0f;
    const V c = v3::Cross(v, e);
    const float len2 = v3::LengthSq(c);
    // Nearly along the edge: the cross direction is a face normal already tried, or noise.
    if (len2 < gParallelTolerance * gParallelTolerance) continue;
    const V n = v3::Mul(c, 1.0f / std::sqrt(len2));
    for (const V& m : {n, v3::Neg(n)}) {
      const float d = push(m);
      // Near ties keep the steadier face contact, as between two boxes.
      if (d + 2.0f * gDistanceTolerance < best) {
        best = d;
        bestN = m;
        bestEdge = s32(axis);
      }
    }
  }
  out.mNormal = bestN;
  out.mDepth = best + radius;

  if (bestEdge >= 0) {
    // The segment meets the box's edge that lies furthest along the normal.
    const u32 axis = u32(bestEdge);
    V start;
    for (u32 i = 0; i < 3; ++i) start[i] = i == axis ? -h[i] : (bestN[i] < 0.0f ? -h[i] : h[i]);
    V dir;
    dir[axis] = 2.0f * h[axis];
    float s, t;
    s32 fs, ft;
    ProjectionSegmentVsSegment(e0, v3::Mul(v, length), start, dir, s, t, fs, ft);
    const V y = v3::Mad(e0, v, s * length);
    out.Add(v3::Mad(y, bestN, -radius), v3::Mad(start, dir, t));
    return;
  }

  // A face: the deeper end, or both ends of the segment's stretch over the face when it lies along
  // the face.
  u32 axis = 0;
  for (u32 i = 1; i < 3; ++i)
    if (bestN[i] != 0.0f) axis = i;
  const float sign = bestN[axis];
  const auto add = [&](const V& p) {
    V onFace = p;
    onFace[axis] = sign * h[axis];
    out.Add(v3::Mad(p, bestN, -radius), onFace);
  };
  const float d0 = sign * h[axis] - sign * e0[axis];
  const float d1 = sign * h[axis] - sign * e1[axis];
  if (std::fabs(d0 - d1) > gDistanceTolerance) {
    add(d0 > d1 ? e0 : e1);
    return;
  }
  float lo = 0.0f, hi = length;
  const u32 lateral = 7u & ~(1u << axis);
  if (ClipSegmentToSlabs(e0, v, h, lateral, lo, hi)) {
    add(v3::Mad(e0, v, lo));
    add(v3::Mad(e0, v, hi));
  } else {
    add(e0);
    add(e1);
  }
}

}  // namespace

bool ClipSegmentToSlabs(const V& e0, const V& v, const V& h, u32 axisMask, float& lo, float& hi) {
  for (u32 i = 0; i < 3; ++i) {
    if (!(axisMask & (1u << i))) continue;
    if (std::fabs(v[i]) < gDistanceTolerance) {
      if (std::fabs(e0[i]) > h[i]) return false;
      continue;
    }
    float t1 = (-h[i] - e0[i]) / v[i];
    float t2 = (h[i] - e0[i]) / v[i];
    if (t1 > t2) std::swap(t1, t2);
    lo = std::fmax(lo, t1);
    hi = std::fmin(hi, t2);
    if (hi < lo) return false;
  }
  return true;
}

bool ContactCapsuleVsBox(const V& centre, const V& axis, float radius, float length, const GMat3x4<float>& boxFrame,
                         const V& h, TContactManifold* manifold, TPairCache*) {
  const V p = TransformVectorTransposed(boxFrame, v3::Sub(centre, boxFrame.Translation()));
  const V v = TransformVectorTransposed(boxFrame, axis);
  const V e0 = v3::Mad(p, v, -0.5f * length);
  const V e1 = v3::Mad(p, v, 0.5f * length);

  TLocalContacts local;
  float smin = 0.0f, smax = length;
  if (ClipSegmentToSlabs(e0, v, h, 7u, smin, smax)) {
    ThroughContact(e0, e1, v, length, radius, h, local);
  } else {
    const V d0 = v3::Sub(e0, ClampToBox(e0, h));
    const V d1 = v3::Sub(e1, ClampToBox(e1, h));
    const float g0 = v3::Dot(d0, v);
    const float g1 = v3::Dot(d1, v);
    const bool brackets = (g0 <= 0.0f && g1 >= 0.0f) || (g0 >= 0.0f && g1 <= 0.0f);
    if (brackets && !(g0 == 0.0f && g1 == 0.0f)) {
      // The squared distance has its minimum inside: bisect on its slope.
      V start = e0, dir = v;
      if (!(g0 < 0.0f && g1 > 0.0f)) {
        start = e1;
        dir = v3::Neg(v);
      }
      const float width = gDistanceTolerance / length;
      float lo = 0.0f, hi = length;
      V x;
      for (u32 step = 0; step < 10; ++step) {
        const float mid = 0.5f * (lo + hi);
        x = v3::Mad(start, dir, mid);
        const float g = v3::Dot(v3::Sub(x, ClampToBox(x, h)), dir);
        if (g < 0.0f) {
          lo = mid;
        } else if (g > 0.0f) {
          hi = mid;
        } else {
          lo = hi = mid;
        }
        if (!(hi - lo > width)) break;
      }
      InteriorContact(start, dir, length, x, radius, h, local);
    } else {
      EndContact(e0, e1, d0, d1, radius, h, local);
    }
  }
  if (local.mCount == 0) return false;

  const V n = TransformVector(boxFrame, local.mNormal);
  manifold->mNormal = n;
  manifold->mDepth = local.mDepth;
  manifold->mCount = local.mCount;
  for (u32 i = 0; i < local.mCount; ++i) {
    TContactPoint& c = manifold->mPoints[i];
    c.mPointA = TransformPoint(boxFrame, local.mOnA[i]);
    c.mPointB = TransformPoint(boxFrame, local.mOnB[i]);
    c.mNormal = n;
    c.mDepth = local.mDepth;
  }
  return true;
}

}  // namespace qoz::phy::col
