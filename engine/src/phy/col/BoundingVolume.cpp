#include "phy/col/BoundingVolume.h"

#include <cmath>

#include "phy/col/CapsuleOverlaps.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/IDebugDrawer.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

namespace {

using V = GVec3<float>;

constexpr float kEverythingBox = 1000.0f;
constexpr float kEverythingProjection = 1e6f;

s32 KindOf(const TBoundingVolume& v) {
  return v.mKind >= EVolumeKind_Everything && v.mKind <= EVolumeKind_Empty ? v.mKind : EVolumeKind_Empty;
}

V Mid(const TBoundingVolume& v) { return v3::Mul(v3::Add(v.P0(), v.P1()), 0.5f); }
V Half(const TBoundingVolume& v) { return v3::Mul(v3::Sub(v.P1(), v.P0()), 0.5f); }

// Capsule as centre, unit axis and segment length.
void CapsuleParts(const TBoundingVolume& v, V& centre, V& axis, float& length) {
  const V seg = v3::Sub(v.P1(), v.P0());
  centre = Mid(v);
  length = v3::Length(seg);
  axis = length > 0.0f ? v3::Mul(seg, 1.0f / length) : V();
}

// Where the segment t in [0, length] is inside the quadric a·t² + 2b·t + k <= 0 (a > 0): false when
// nowhere, else the entry clamped to 0 and the exit.
// p + t q against |.|^2 = r2, with a = |q|^2, b = p.q and k = |p|^2 - r2. The discriminant b^2 - a k
// is taken as a (r2 - |p - (b/a) q|^2): the plain form subtracts two nearly equal squares far from
// the surface and loses grazing entries.
bool QuadricSpan(const V& p, const V& q, float r2, float a, float b, float k, float length, float& enter,
                 float& exit) {
  const float disc = a > 0.0f ? a * (r2 - v3::LengthSq(v3::Mad(p, q, -b / a))) : b * b - a * k;
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  const float t0 = (-b - root) / a;
  exit = (-b + root) / a;
  if (t0 > length || exit < 0.0f) return false;
  enter = std::fmax(0.0f, t0);
  return true;
}

// The ray against a sphere: false on a miss, else the clipped range.
bool RayVsSphere(const V& o, const V& d, float length, const V& c, float r, Range<float>& range) {
  const V oc = v3::Sub(o, c);
  const float a = v3::LengthSq(d);
  const float b = v3::Dot(oc, d);
  const float k = v3::LengthSq(oc) - r * r;
  if (a <= 0.0f) {
    // A zero direction stays put: it touches the sphere only from inside.
    range = {0.0f, 0.0f};
    return k <= 0.0f;
  }
  float enter, exit;
  if (!QuadricSpan(oc, d, r * r, a, b, k, length, enter, exit)) return false;
  range = {enter, std::fmin(exit, length)};
  return true;
}

bool RayVsBox(const V& o, const V& d, float length, const V& c, const V& h, Range<float>& range) {
  range = {0.0f, length};
  for (u32 i = 0; i < 3; ++i) {
    // Only a zero component runs along the slab: a small one still carries a long ray across it.
    if (d[i] == 0.0f) {
      if (std::fabs(o[i] - c[i]) > h[i]) {
        range = {0.0f, -1.0f};
        return false;
      }
      continue;
    }
    const float t1 = (c[i] - h[i] - o[i]) / d[i];
    const float t2 = (c[i] + h[i] - o[i]) / d[i];
    range.min = std::fmax(range.min, std::fmin(t1, t2));
    range.max = std::fmin(range.max, std::fmax(t1, t2));
    if (range.max < range.min) return false;
  }
  return true;
}

bool RayCapsuleVolume(const TBoundingVolume& v, const V& o, const V& d, float length, float grow,
                      Range<float>& range) {
  V centre, axis;
  float seg;
  CapsuleParts(v, centre, axis, seg);
  const float r = v.mData[6] + grow;
  range = {0.0f, length};
  TRayCollisionData hit;
  return CollisionRayVsCapsule(o, d, length, centre, axis, r, r * r, seg + 2.0f * r, false, hit) != 0;
}

// One cap sphere for the capsule test: 1 and the record updated on a hit.
s32 RayVsCap(const V& o, const V& d, float length, const V& cap, float r2, bool computeNormal, TRayCollisionData& hit) {
  const V oc = v3::Sub(o, cap);
  const float a = v3::LengthSq(d);
  if (a <= 0.0f) return 0;
  const float b = v3::Dot(d, oc);
  const float k = v3::LengthSq(oc) - r2;
  float t, exit;
  if (!QuadricSpan(oc, d, r2, a, b, k, length, t, exit)) return 0;
  hit.AddHit(t, v3::Normalized(v3::Mad(oc, d, t)), computeNormal);
  return 1;
}

}  // namespace

void GetBox(const TBoundingVolume& v, V& min, V& max) {
  switch (KindOf(v)) {
    case EVolumeKind_Everything:
      min = V(-kEverythingBox, -kEverythingBox, -kEverythingBox);
      max = V(kEverythingBox, kEverythingBox, kEverythingBox);
      return;
    case EVolumeKind_Sphere: {
      const float r = v.mData[3];
      min = V(v.mData[0] - r, v.mData[1] - r, v.mData[2] - r);
      max = V(v.mData[0] + r, v.mData[1] + r, v.mData[2] + r);
      return;
    }
    case EVolumeKind_Box:
      min = v.P0();
      max = v.P1();
      return;
    case EVolumeKind_Capsule: {
      const V m = Mid(v);
      const V half = Half(v);
      const V e(v.mData[6] + std::fabs(half.x), v.mData[6] + std::fabs(half.y), v.mData[6] + std::fabs(half.z));
      min = v3::Sub(m, e);
      max = v3::Add(m, e);
      return;
    }
    default:
      min = max = V();
      return;
  }
}

void GetCentre(V& out, const TBoundingVolume& v) {
  switch (KindOf(v)) {
    case EVolumeKind_Sphere: out = v.P0(); return;
    case EVolumeKind_Box:
    case EVolumeKind_Capsule: out = Mid(v); return;
    default: out = V(); return;
  }
}

void Merge(TBoundingVolume& v, const TBoundingVolume& other) {
  const s32 a = KindOf(v);
  const s32 b = KindOf(other);
  if (a == EVolumeKind_Empty) {
    v = other;
    return;
  }
  if (b == EVolumeKind_Empty) return;
  if (a == EVolumeKind_Box && b == EVolumeKind_Box) {
    for (u32 i = 0; i < 3; ++i) {
      v.mData[i] = std::fmin(v.mData[i], other.mData[i]);
      v.mData[3 + i] = std::fmax(v.mData[3 + i], other.mData[3 + i]);
    }
    return;
  }
  if (a == EVolumeKind_Sphere && b == EVolumeKind_Sphere) {
    const float r = std::fmax(v.mData[3], other.mData[3]);
    if (v3::LengthSq(v3::Sub(v.P0(), other.P0())) <= 1e-6f) {
      v.mData[3] = r;
    } else {
      // Two places of one sphere: the sweep between them.
      v = TBoundingVolume::Capsule(v.P0(), other.P0(), r);
    }
    return;
  }
  if (a == EVolumeKind_Everything || b == EVolumeKind_Everything) {
    v = TBoundingVolume::OfKind(EVolumeKind_Everything);
    return;
  }
  V lo0, hi0, lo1, hi1;
  GetBox(v, lo0, hi0);
  GetBox(other, lo1, hi1);
  v = TBoundingVolume::Box(V(std::fmin(lo0.x, lo1.x), std::fmin(lo0.y, lo1.y), std::fmin(lo0.z, lo1.z)),
                           V(std::fmax(hi0.x, hi1.x), std::fmax(hi0.y, hi1.y), std::fmax(hi0.z, hi1.z)));
}

void Inflate(TBoundingVolume& v, float amount) {
  switch (KindOf(v)) {
    case EVolumeKind_Sphere: v.mData[3] += amount; return;
    case EVolumeKind_Capsule: v.mData[6] += amount; return;
    case EVolumeKind_Box:
      for (u32 i = 0; i < 3; ++i) {
        v.mData[i] -= amount;
        v.mData[3 + i] += amount;
      }
      return;
    default: return;
  }
}

void ProjectOnAxis(Range<float>& out, const TBoundingVolume& v, const V& origin, const V& axis) {
  switch (KindOf(v)) {
    case EVolumeKind_Everything: out = {-kEverythingProjection, kEverythingProjection}; return;
    case EVolumeKind_Sphere: {
      const float c = v3::Dot(v3::Sub(v.P0(), origin), axis);
      out = {c - v.mData[3], c + v.mData[3]};
      return;
    }
    case EVolumeKind_Box: {
      const float c = v3::Dot(v3::Sub(Mid(v), origin), axis);
      const V h = Half(v);
      const float e = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
      out = {c - e, c + e};
      return;
    }
    case EVolumeKind_Capsule: {
      V centre, u;
      float seg;
      CapsuleParts(v, centre, u, seg);
      const float c = v3::Dot(v3::Sub(centre, origin), axis);
      const float e = v.mData[6] + 0.5f * seg * std::fabs(v3::Dot(u, axis));
      out = {c - e, c + e};
      return;
    }
    default: out = {0.0f, -1.0f}; return;
  }
}

void ToFixedVol(const TBoundingVolume& v, FixedVol<float>& out) {
  out.SetEmpty();
  float p[kNumBoundAxes];
  switch (KindOf(v)) {
    case EVolumeKind_Everything:
      for (u32 a = 0; a < kNumBoundAxes; ++a) out.Extend(a, -kEverythingBox, kEverythingBox);
      return;
    case EVolumeKind_Sphere:
      ProjectOnBoundAxes(v.P0(), p);
      for (u32 a = 0; a < kNumBoundAxes; ++a) out.Extend(a, p[a] - v.mData[3], p[a] + v.mData[3]);
      return;
    case EVolumeKind_Box: {
      ProjectOnBoundAxes(Mid(v), p);
      const V h = Half(v);
      for (u32 a = 0; a < kNumBoundAxes; ++a) {
        const float e = h.x * std::fabs(gBoundAxisX[a]) + h.y * std::fabs(gBoundAxisY[a]) + h.z * std::fabs(gBoundAxisZ[a]);
        out.Extend(a, p[a] - e, p[a] + e);
      }
      return;
    }
    case EVolumeKind_Capsule:
      for (const V& end : {v.P0(), v.P1()}) {
        ProjectOnBoundAxes(end, p);
        for (u32 a = 0; a < kNumBoundAxes; ++a) out.Extend(a, p[a] - v.mData[6], p[a] + v.mData[6]);
      }
      return;
    default: return;
  }
}

bool OverlapVolumeVsVolume(const TBoundingVolume& a, const TBoundingVolume& b) {
  const s32 ka = KindOf(a);
  const s32 kb = KindOf(b);
  if (ka == EVolumeKind_Empty || kb == EVolumeKind_Empty) return false;
  // Order the pair so the lower kind comes first.
  const TBoundingVolume& x = ka <= kb ? a : b;
  const TBoundingVolume& y = ka <= kb ? b : a;
  switch (ka * kb) {
    case 0: return true;
    case 1: {
      const float r = x.mData[3] + y.mData[3];
      return v3::LengthSq(v3::Sub(x.P0(), y.P0())) <= r * r;
    }
    case 2: {
      const V c = x.P0();
      const V q(std::fmin(std::fmax(c.x, y.mData[0]), y.mData[3]), std::fmin(std::fmax(c.y, y.mData[1]), y.mData[4]),
                std::fmin(std::fmax(c.z, y.mData[2]), y.mData[5]));
      return v3::LengthSq(v3::Sub(c, q)) < x.mData[3] * x.mData[3];
    }
    case 3: {
      V centre, axis;
      float seg;
      CapsuleParts(y, centre, axis, seg);
      return OverlapSphereVsCapsule(x.P0(), x.mData[3], centre, axis, y.mData[6], seg);
    }
    case 4: {
      const V d = v3::Sub(Mid(x), Mid(y));
      const V hx = Half(x);
      const V hy = Half(y);
      return std::fabs(d.x) <= hx.x + hy.x && std::fabs(d.y) <= hx.y + hy.y && std::fabs(d.z) <= hx.z + hy.z;
    }
    case 6: {
      V centre, axis;
      float seg;
      CapsuleParts(y, centre, axis, seg);
      const V m = Mid(x);
      GMat3x4<float> frame;
      frame[0] = frame[5] = frame[10] = 1.0f;
      frame[3] = m.x;
      frame[7] = m.y;
      frame[11] = m.z;
      return OverlapCapsuleVsBox(centre, axis, y.mData[6], seg, frame, Half(x));
    }
    case 9: {
      const V s1 = x.P0();
      const V d1 = v3::Sub(x.P1(), s1);
      const V s2 = y.P0();
      const V d2 = v3::Sub(y.P1(), s2);
      float s = 0.0f, t = 0.0f;
      s32 fs = 0, ft = 0;
      ProjectionSegmentVsSegment(s1, d1, s2, d2, s, t, fs, ft);
      const float r = x.mData[6] + y.mData[6];
      return v3::LengthSq(v3::Sub(v3::Mad(s1, d1, s), v3::Mad(s2, d2, t))) < r * r;
    }
    default: return false;
  }
}

bool OverlapRayVsVolume(const TBoundingVolume& v, const V& o, const V& d, float length, Range<float>& range) {
  return OverlapThickRayVsVolume(v, o, d, length, 0.0f, range);
}

bool OverlapThickRayVsVolume(const TBoundingVolume& v, const V& o, const V& d, float length, float radius,
                             Range<float>& range) {
  switch (KindOf(v)) {
    case EVolumeKind_Everything: range = {0.0f, length}; return true;
    case EVolumeKind_Sphere: return RayVsSphere(o, d, length, v.P0(), v.mData[3] + radius, range);
    case EVolumeKind_Box: {
      const V h = Half(v);
      return RayVsBox(o, d, length, Mid(v), V(h.x + radius, h.y + radius, h.z + radius), range);
    }
    case EVolumeKind_Capsule: return RayCapsuleVolume(v, o, d, length, radius, range);
    default: range = {0.0f, -1.0f}; return false;
  }
}

s32 CollisionRayVsCapsule(const V& o, const V& d, float length, const V& c, const V& u, float r, float r2, float h,
                          bool computeNormal, TRayCollisionData& hit) {
  const float q = 0.5f * h - r;
  const V w = v3::Sub(o, c);
  const V dPerp = v3::Mad(d, u, -v3::Dot(u, d));
  const V wPerp = v3::Mad(w, u, -v3::Dot(u, w));
  const float a = v3::LengthSq(dPerp);
  const float b = v3::Dot(dPerp, wPerp);
  const float k = v3::LengthSq(wPerp) - r2;
  const V top = v3::Mad(c, u, q);
  const V bottom = v3::Mad(c, u, -q);

  if (a <= 1e-12f * v3::LengthSq(d)) {
    // Along the axis: the side cannot be entered, only a cap (or the body the origin is already in).
    if (k > 0.0f) return 0;
    const float s0 = v3::Dot(w, u);
    if (s0 >= -q && s0 <= q) {
      hit.AddHit(0.0f, v3::Normalized(wPerp), computeNormal);
      return 1;
    }
    // The cap nearer the origin is the first one entered.
    return RayVsCap(o, d, length, s0 < -q ? bottom : top, r2, computeNormal, hit);
  }

  float t, exit;
  if (!QuadricSpan(wPerp, dPerp, r2, a, b, k, length, t, exit)) return 0;
  const float s = v3::Dot(v3::Sub(v3::Mad(o, d, t), c), u);
  if (s >= -q && s <= q) {
    hit.AddHit(t, v3::Normalized(v3::Mad(wPerp, dPerp, t)), computeNormal);
    return 1;
  }
  return RayVsCap(o, d, length, s < -q ? bottom : top, r2, computeNormal, hit);
}

void DebugDrawVolume(IDebugDrawer* drawer, const TBoundingVolume& v, const GVec4<float>& colour, float) {
  if (!drawer) return;
  const GVec4<float> none(0, 0, 0, 0);
  switch (KindOf(v)) {
    case EVolumeKind_Sphere: drawer->DrawSphere(v.P0(), v.mData[3], colour, none, 0, 4); return;
    case EVolumeKind_Box: drawer->DrawBox(v.P0(), v.P1(), colour, none, 0); return;
    case EVolumeKind_Capsule: {
      V centre, axis;
      float seg;
      CapsuleParts(v, centre, axis, seg);
      if (seg <= 0.0f) axis = V(1, 0, 0);
      // Any unit vector off the axis completes the basis.
      const V helper = std::fabs(axis.x) < 0.9f ? V(1, 0, 0) : V(0, 1, 0);
      const V second = v3::Normalized(v3::Cross(axis, helper));
      const V third = v3::Cross(axis, second);
      GMat3x4<float> frame;
      const V cols[4] = {axis, second, third, centre};
      for (u32 col = 0; col < 4; ++col)
        for (u32 row = 0; row < 3; ++row) frame[4 * row + col] = cols[col][row];
      drawer->DrawCapsule(frame, v.mData[6], seg, colour, none, 0);
      return;
    }
    default: return;
  }
}

}  // namespace qoz::phy::col
