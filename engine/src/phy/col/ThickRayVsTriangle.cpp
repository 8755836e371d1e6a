#include "phy/col/ThickRayVsTriangle.h"

#include <cmath>

#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

constexpr Range<float> kEmpty = {0.0f, -1.0f};

bool IsEmpty(const Range<float>& r) { return r.min > r.max; }

// The distances at which offset + k*t lies in [0, width], within [0, len].
Range<float> SlabInterval(float offset, float k, float width, float len) {
  if (std::fabs(k) <= gParallelTolerance) return (offset >= 0.0f && offset <= width) ? Range<float>{0.0f, len} : kEmpty;
  const float ta = -offset / k;
  const float tb = (width - offset) / k;
  Range<float> r = ta < tb ? Range<float>{ta, tb} : Range<float>{tb, ta};
  if (r.min < 0.0f) r.min = 0.0f;
  if (r.max > len) r.max = len;
  return r;
}

void Intersect(Range<float>& r, const Range<float>& o) {
  if (o.min > r.min) r.min = o.min;
  if (o.max < r.max) r.max = o.max;
}

}  // namespace

Range<float> OverlapThickRayVsEdge(const V& s, const V& d, float len, float radius, const V& e0, const V& e1) {
  const V e = v3::Sub(e1, e0);
  const float edgeLen = v3::Length(e);
  // A zero-length edge has no cylinder; its end points are the vertex tests' business.
  if (!(edgeLen > 0.0f)) return kEmpty;
  const V u = v3::Mul(e, 1.0f / edgeLen);
  const V w = v3::Sub(s, e0);
  const float k = v3::Dot(u, d);
  const float along = v3::Dot(u, w);

  Range<float> slab;
  if (std::fabs(k) <= gParallelTolerance) {
    if (along < 0.0f || along > edgeLen) return kEmpty;
    slab = {0.0f, len};
  } else {
    if (len < 0.0f) return kEmpty;
    slab = SlabInterval(along, k, edgeLen, len);
  }

  const V dPerp = v3::Sub(d, v3::Mul(u, k));
  const V wPerp = v3::Sub(w, v3::Mul(u, along));
  const float a = v3::LengthSq(dPerp);
  const float b = 2.0f * v3::Dot(dPerp, wPerp);
  const float c = v3::LengthSq(wPerp) - radius * radius;
  Range<float> cyl;
  if (a == 0.0f) {
    // Moving exactly along the edge: the distance to its line never changes.
    if (c > 0.0f) return kEmpty;
    cyl = {0.0f, len};
  } else {
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return kEmpty;
    const float root = std::sqrt(disc);
    const float t0 = (-b - root) / (2.0f * a);
    const float t1 = (-b + root) / (2.0f * a);
    if (t0 > len || t1 < 0.0f) return kEmpty;
    cyl = {t0 > 0.0f ? t0 : 0.0f, t1 < len ? t1 : len};
  }
  if (IsEmpty(cyl)) return kEmpty;
  Intersect(slab, cyl);
  return slab;
}

s32 CollisionThickRayVsTriangle(const V& s, const V& d, float len, float radius, const V& a, const V& b,
                                const V& c, const V& n, float planeOffset, s32 sidedness, TRayCollisionData& hit) {
  // Without area (or without a normal) the prism and edge directions below are undefined.
  if (!(v3::LengthSq(v3::Cross(v3::Sub(b, a), v3::Sub(c, a))) > 0.0f) || !(v3::LengthSq(n) > 0.0f)) return 0;

  const float pa = v3::Dot(d, v3::Sub(a, s));
  const float pb = v3::Dot(d, v3::Sub(b, s));
  const float pc = v3::Dot(d, v3::Sub(c, s));
  const float pmin = std::fmin(pa, std::fmin(pb, pc));
  const float pmax = std::fmax(pa, std::fmax(pb, pc));
  if (pmin - radius > len || len < 0.0f || pmax + radius < 0.0f) return 0;

  // Within radius of the plane: n.P + planeOffset in [-radius, radius].
  const float nd = v3::Dot(n, d);
  const float dist = v3::Dot(n, s) + planeOffset;
  Range<float> plane;
  if (std::fabs(nd) <= gParallelTolerance) {
    if (dist < -radius || dist > radius) return 0;
    plane = {0.0f, len};
  } else {
    const float ta = (-radius - dist) / nd;
    const float tb = (radius - dist) / nd;
    plane = ta < tb ? Range<float>{ta, tb} : Range<float>{tb, ta};
    if (plane.min < 0.0f) plane.min = 0.0f;
    if (plane.max > len) plane.max = len;
    if (IsEmpty(plane)) return 0;
  }

  enum EKind { kNone, kFace, kEdge, kVertex };
  const V* corners[3] = {&a, &b, &c};

  Range<float> face = plane;
  for (u32 i = 0; i < 3 && !IsEmpty(face); ++i) {
    const V& e0 = *corners[i];
    const V& e1 = *corners[(i + 1) % 3];
    const V& opposite = *corners[(i + 2) % 3];
    const V m = v3::Normalized(v3::Cross(n, v3::Sub(e1, e0)));
    const float width = v3::Dot(m, v3::Sub(opposite, e0));
    Intersect(face, SlabInterval(v3::Dot(m, v3::Sub(s, e0)), v3::Dot(m, d), width, len));
  }

  EKind kind = kNone;
  float best = 0.0f;
  u32 feature = 0;
  if (!IsEmpty(face)) {
    kind = kFace;
    best = face.min;
  }
  // A later candidate wins only when strictly nearer, so the face beats an edge at the same
  // distance and the earlier edge or vertex beats a later one.
  for (u32 i = 0; i < 3; ++i) {
    const Range<float> r = OverlapThickRayVsEdge(s, d, len, radius, *corners[i], *corners[(i + 1) % 3]);
    if (IsEmpty(r)) continue;
    if (kind == kNone || r.min < best) {
      kind = kEdge;
      best = r.min;
      feature = i;
    }
  }
  const float dd = v3::LengthSq(d);
  for (u32 i = 0; i < 3; ++i) {
    const V sv = v3::Sub(s, *corners[i]);
    const float cc = v3::LengthSq(sv) - radius * radius;
    float t;
    if (dd == 0.0f) {
      // A sweep that does not move touches the vertex only where it starts.
      if (cc > 0.0f || len < 0.0f) continue;
      t = 0.0f;
    } else {
      const float bb = v3::Dot(d, sv);
      const float disc = bb * bb - dd * cc;
      if (disc < 0.0f) continue;
      const float root = std::sqrt(disc);
      const float t0 = (-bb - root) / dd;
      const float t1 = (-bb + root) / dd;
      if (t0 > len || t1 < 0.0f) continue;
      t = t0 > 0.0f ? t0 : 0.0f;
    }
    if (kind == kNone || t < best) {
      kind = kVertex;
      best = t;
      feature = i;
    }
  }
  if (kind == kNone) return 0;

  const V p = v3::Mad(s, d, best);
  if (sidedness == 1 && v3::Dot(n, p) + planeOffset < 0.0f) return 0;

  V normal;
  if (kind == kFace) {
    normal = (sidedness == 1 || nd < 0.0f) ? n : v3::Neg(n);
  } else if (kind == kEdge) {
    const V& e0 = *corners[feature];
    const V u = v3::Normalized(v3::Sub(*corners[(feature + 1) % 3], e0));
    const V w = v3::Sub(p, e0);
    normal = v3::Normalized(v3::Sub(w, v3::Mul(u, v3::Dot(w, u))));
  } else {
    normal = v3::Normalized(v3::Sub(p, *corners[feature]));
  }
  hit.mDistance = best;
  ++hit.mHitCount;
  hit.mNormal = normal;
  return 1;
}

s32 ClipThickRayVsTriangle(ThickRay3f& ray, const V& a, const V& b, const V& c) {
  const V cross = v3::Cross(v3::Sub(b, a), v3::Sub(c, a));
  const float area2 = v3::LengthSq(cross);
  if (!(area2 > 0.0f)) return 0;
  const V n = v3::Mul(cross, 1.0f / std::sqrt(area2));
  TRayCollisionData hit;
  const V start = v3::Mad(ray.mOrigin, ray.mDirection, ray.mTMin);
  if (!CollisionThickRayVsTriangle(start, ray.mDirection, ray.mTMax - ray.mTMin, ray.mRadius, a, b, c, n,
                                   -v3::Dot(n, a), 1, hit))
    return 0;
  ray.mTMax = ray.mTMin + hit.mDistance;
  ray.mNormal = hit.mNormal;
  return 1;
}

}  // namespace qoz::phy::col
