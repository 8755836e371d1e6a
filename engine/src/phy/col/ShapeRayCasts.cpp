#include "phy/col/ShapeRayCasts.h"

#include <cmath>

#include "numeric/FastInvSqrt.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

V Axis(u32 i, float sign) {
  V v;
  v[i] = sign;
  return v;
}

}  // namespace

bool CollisionRayVsBox(const V& origin, const V& direction, float maxDistance, const GMat3x4<float>& frame, const V& h,
                       bool wantNormal, TRayCollisionData& out) {
  const V o = TransformVectorTransposed(frame, v3::Sub(origin, frame.Translation()));
  const V d = TransformVectorTransposed(frame, direction);
  float tEnter = 0.0f, tExit = maxDistance;
  // The axis whose slab the ray enters last (where it enters the box) and the one it leaves first.
  s32 entryAxis = -1, exitAxis = -1;
  float latestEntry = 0.0f;
  for (u32 i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < gDistanceTolerance) {
      if (std::fabs(o[i]) > h[i]) return false;
      continue;
    }
    const float t1 = (-h[i] - o[i]) / d[i];
    const float t2 = (h[i] - o[i]) / d[i];
    const float near = std::fmin(t1, t2), far = std::fmax(t1, t2);
    if (far < tExit) {
      tExit = far;
      exitAxis = s32(i);
    }
    if (near > tEnter) tEnter = near;
    if (entryAxis < 0 || near > latestEntry) {
      latestEntry = near;
      entryAxis = s32(i);
    }
    if (tExit < tEnter) return false;
  }
  if (!(tEnter <= maxDistance && tExit >= 0.0f)) return false;

  V local;
  if (entryAxis >= 0 && latestEntry >= 0.0f) {
    // Entering: the face the ray crosses on its way in faces against the direction.
    local = Axis(u32(entryAxis), d[u32(entryAxis)] > 0.0f ? -1.0f : 1.0f);
  } else if (exitAxis >= 0) {
    // From inside: the face the ray leaves by.
    local = Axis(u32(exitAxis), d[u32(exitAxis)] > 0.0f ? 1.0f : -1.0f);
  } else {
    // Inside and not moving across any slab: the face nearest the origin.
    u32 axis = 0;
    for (u32 i = 1; i < 3; ++i)
      if (h[i] - std::fabs(o[i]) < h[axis] - std::fabs(o[axis])) axis = i;
    local = Axis(axis, o[axis] < 0.0f ? -1.0f : 1.0f);
  }
  out.AddHit(std::fmax(0.0f, tEnter), TransformVector(frame, local), wantNormal);
  return true;
}

bool CollisionRayVsSphere(const V& origin, const V& direction, float maxDistance, const V& centre, float radius,
                          TRayCollisionData& out) {
  const V oc = v3::Sub(origin, centre);
  const float a = v3::LengthSq(direction);
  const float b = v3::Dot(oc, direction);
  const float k = v3::LengthSq(oc) - radius * radius;
  float t;
  if (a > 0.0f) {
    // b^2 - a k written through the ray's closest approach, r^2 - |oc - (b/a) d|^2: the plain form
    // subtracts two nearly equal squares far from the sphere and loses the grazing hits' entry.
    const V miss = v3::Mad(oc, direction, -b / a);
    const float disc = a * (radius * radius - v3::LengthSq(miss));
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    const float t1 = (-b - root) / a;
    const float t2 = (root - b) / a;
    if (!(t1 <= maxDistance && t2 >= 0.0f)) return false;
    t = std::fmax(t1, 0.0f);
  } else {
    // A ray without direction meets the sphere only where it stands.
    if (k > 0.0f) return false;
    t = 0.0f;
  }
  V n = v3::Normalized(v3::Mad(oc, direction, t));
  if (v3::LengthSq(n) == 0.0f) n = V(0, 0, 1);
  out.AddHit(t, n, true);
  return true;
}

bool CollisionRayVsPlane(const V& origin, const V& direction, float maxDistance, const V& normal, float offset,
                         bool oneSided, float thickness, TRayCollisionData& out) {
  const float s0 = v3::Dot(normal, origin) + offset;
  V m = normal;
  float delta = s0 - thickness;
  if (!oneSided && s0 < 0.0f) {
    m = v3::Neg(normal);
    delta = -s0 - thickness;
  }
  float t = 0.0f;
  if (!(delta < 0.0f)) {
    const float e = v3::Dot(m, direction);
    if (std::fabs(e) <= gParallelTolerance) {
      if (!(std::fabs(delta) < gDistanceTolerance)) return false;
    } else {
      t = -delta / e;
      if (!(t >= 0.0f && t <= maxDistance)) return false;
    }
  }
  out.AddHit(t, m, true);
  return true;
}

void AddRadialCorrection(const V& v, float radius, TProjectionData& out) {
  out.AddCorrection(v3::Mul(v, radius * numeric::FastInvSqrt(v3::LengthSq(v)) - 1.0f));
}

bool ProjectionPointVsCapsule(const V& point, const V& centre, const V& axis, float radius, float radiusSq,
                              float length, TProjectionData& out) {
  const V start = v3::Mad(centre, axis, -0.5f * length);
  const float t = v3::Dot(axis, v3::Sub(point, start));
  V v;
  if (t <= 0.0f) {
    v = v3::Sub(point, start);
  } else if (t >= length) {
    v = v3::Sub(point, v3::Mad(centre, axis, 0.5f * length));
  } else {
    v = v3::Mad(v3::Sub(point, start), axis, -t);
  }
  const float len2 = v3::LengthSq(v);
  if (!(len2 < radiusSq)) return false;
  if (len2 > 0.0f) {
    AddRadialCorrection(v, radius, out);
    return true;
  }
  // On the segment: no offset gives a direction. Out through the cap from an end, else across the
  // axis towards whichever world axis lies least along it.
  V dir;
  if (t <= 0.0f || t >= length) {
    dir = t <= 0.0f ? v3::Neg(axis) : axis;
  } else {
    u32 least = 0;
    for (u32 i = 1; i < 3; ++i)
      if (std::fabs(axis[i]) < std::fabs(axis[least])) least = i;
    dir = v3::Normalized(v3::Cross(axis, Axis(least, 1.0f)));
  }
  out.AddCorrection(v3::Mul(dir, radius));
  return true;
}

bool ProjectionPointVsSphere(const V& point, const V& centre, float radius, TProjectionData& out) {
  const V v = v3::Sub(point, centre);
  const float len2 = v3::LengthSq(v);
  if (!(len2 < radius * radius)) return false;
  if (len2 > 0.0f) {
    AddRadialCorrection(v, radius, out);
  } else {
    out.AddCorrection(V(0, 0, radius));
  }
  return true;
}

}  // namespace qoz::phy::col
