#include "phy/col/CapsuleOverlaps.h"

#include <cmath>

#include "phy/col/BoxRegions.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {

namespace {

using V = GVec3<float>;

float DistSqToBox(const V& p, const V& h) { return v3::LengthSq(v3::Sub(p, ClampToBox(p, h))); }

}  // namespace

bool OverlapSphereVsCapsule(const V& centre, float radius, const V& capCentre, const V& capAxis, float capRadius,
                            float capLength) {
  const float r = radius + capRadius;
  const V s = v3::Mad(capCentre, capAxis, -0.5f * capLength);
  const V ps = v3::Sub(centre, s);
  const float t = v3::Dot(capAxis, ps);
  float d2;
  if (t <= 0.0f) {
    d2 = v3::LengthSq(ps);
  } else if (t >= capLength) {
    d2 = v3::LengthSq(v3::Sub(centre, v3::Mad(capCentre, capAxis, 0.5f * capLength)));
  } else {
    d2 = v3::LengthSq(v3::Sub(ps, v3::Mul(capAxis, t)));
  }
  return d2 < r * r;
}

bool OverlapCapsuleVsBox(const V& capCentre, const V& capAxis, float r, float length, const GMat3x4<float>& frame,
                         const V& h) {
  // Into the box's frame: the transpose of its rotation.
  const V col[3] = {V(frame[0], frame[4], frame[8]), V(frame[1], frame[5], frame[9]), V(frame[2], frame[6], frame[10])};
  const V rel = v3::Sub(capCentre, V(frame[3], frame[7], frame[11]));
  const V c(v3::Dot(col[0], rel), v3::Dot(col[1], rel), v3::Dot(col[2], rel));
  const V a(v3::Dot(col[0], capAxis), v3::Dot(col[1], capAxis), v3::Dot(col[2], capAxis));
  const V p0 = v3::Mad(c, a, -0.5f * length);
  const V p1 = v3::Mad(c, a, 0.5f * length);

  // Does the bare segment pass through the box?
  float tEnter = 0.0f;
  float tExit = length;
  bool through = true;
  for (u32 i = 0; i < 3 && through; ++i) {
    if (std::fabs(a[i]) < 0.001f) {
      through = std::fabs(p0[i]) <= h[i];
      continue;
    }
    const float t1 = (-h[i] - p0[i]) / a[i];
    const float t2 = (h[i] - p0[i]) / a[i];
    tEnter = std::fmax(tEnter, std::fmin(t1, t2));
    tExit = std::fmin(tExit, std::fmax(t1, t2));
    through = tExit >= tEnter;
  }
  if (through) return true;

  const float r2 = r * r;
  const float g0 = v3::Dot(a, v3::Sub(p0, ClampToBox(p0, h)));
  const float g1 = v3::Dot(a, v3::Sub(p1, ClampToBox(p1, h)));
  if ((g0 > 0.0f && g1 > 0.0f) || (g0 < 0.0f && g1 < 0.0f) || (g0 == 0.0f && g1 == 0.0f))
    return DistSqToBox(p0, h) < r2 || DistSqToBox(p1, h) < r2;

  // The nearest point is inside the segment: bisect on the slope of the squared distance. Short
  // segments are searched too (their nearest point can still be within the radius); the search
  // stops once the interval is no wider than 0.001 / length.
  V start = p0;
  V dir = a;
  if (!(g0 < 0.0f && g1 > 0.0f)) {
    start = p1;
    dir = v3::Neg(a);
  }
  const float width = 0.001f / length;
  float lo = 0.0f;
  float hi = length;
  for (u32 step = 0; step < 10; ++step) {
    const float mid = 0.5f * (lo + hi);
    const V p = v3::Mad(start, dir, mid);
    const V q = ClampToBox(p, h);
    const V d = v3::Sub(p, q);
    if (v3::LengthSq(d) < r2) return true;
    const float s = v3::Dot(dir, d);
    if (s > 0.0f) {
      hi = mid;
    } else if (s < 0.0f) {
      lo = mid;
    } else {
      lo = hi = mid;
    }
    if (!(hi - lo > width)) break;
  }
  return false;
}

}  // namespace qoz::phy::col
