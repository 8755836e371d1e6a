#include "phy/col/ShapeOverlaps.h"

#include <cmath>

#include "phy/col/BoxBoxAxes.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The lower and higher signed distance of a segment's ends from a plane.
void SegmentSpan(const V& centre, const V& axis, float length, const V& normal, float offset, float& lo, float& hi) {
  const float e0 = v3::Dot(normal, v3::Mad(centre, axis, -0.5f * length)) + offset;
  const float e1 = v3::Dot(normal, v3::Mad(centre, axis, 0.5f * length)) + offset;
  lo = std::fmin(e0, e1);
  hi = std::fmax(e0, e1);
}

float BoxReach(const GMat3x4<float>& frame, const V& h, const V& normal) {
  return h.x * std::fabs(v3::Dot(normal, frame.Column(0))) + h.y * std::fabs(v3::Dot(normal, frame.Column(1))) +
         h.z * std::fabs(v3::Dot(normal, frame.Column(2)));
}

}  // namespace

bool OverlapSphereVsBox(const V& centre, float radius, const GMat3x4<float>& frame, const V& h) {
  const V d = v3::Sub(centre, frame.Translation());
  V q = frame.Translation();
  for (u32 i = 0; i < 3; ++i) {
    const V axis = frame.Column(i);
    q = v3::Mad(q, axis, Clamp(v3::Dot(d, axis), -h[i], h[i]));
  }
  return v3::LengthSq(v3::Sub(centre, q)) < radius * radius;
}

bool OverlapCapsuleVsCapsule(const V& centreA, const V& axisA, float radiusA, float lengthA, const V& centreB,
                             const V& axisB, float radiusB, float lengthB) {
  V onA, onB;
  ProjectionAxisVsAxis(centreA, axisA, lengthA, centreB, axisB, lengthB, onA, onB);
  const float r = radiusA + radiusB;
  return v3::LengthSq(v3::Sub(onA, onB)) < r * r;
}

bool OverlapBoxVsBox(const GMat3x4<float>& frameA, const V& hA, const GMat3x4<float>& frameB, const V& hB,
                     TPairCache* cache) {
  return TBoxBoxAxes(frameA, hA, frameB, hB).Overlap(cache);
}

bool OverlapSphereVsPlane(const V& centre, float radius, const V& normal, float offset, bool oneSided) {
  const float s = v3::Dot(normal, centre) + offset;
  return oneSided ? s - radius < 0.0f : std::fabs(s) < radius;
}

bool OverlapCapsuleVsPlane(const V& centre, const V& axis, float radius, float length, const V& normal, float offset,
                           bool oneSided) {
  float lo, hi;
  SegmentSpan(centre, axis, length, normal, offset, lo, hi);
  return oneSided ? lo < radius : (lo - radius) * (hi + radius) < 0.0f;
}

bool OverlapBoxVsPlane(const GMat3x4<float>& frame, const V& h, const V& normal, float offset, bool oneSided) {
  const float s = v3::Dot(normal, frame.Translation()) + offset;
  const float r = BoxReach(frame, h, normal);
  return oneSided ? s < r : std::fabs(s) <= r;
}

bool OverlapSphereVsTriangle(const V& centre, float radius, const V& a, const V& b, const V& c, const V& normal,
                             float offset) {
  if (!(std::fabs(v3::Dot(normal, centre) + offset) < radius)) return false;
  V q;
  s32 feature;
  ProjectionPointVsTriangle(centre, a, b, c, q, feature);
  return v3::LengthSq(v3::Sub(q, centre)) <= radius * radius;
}

bool OverlapCapsuleVsTriangle(const V& centre, const V& axis, float radius, float length, const V& a, const V& b,
                              const V& c, const V& normal, float offset) {
  float lo, hi;
  SegmentSpan(centre, axis, length, normal, offset, lo, hi);
  if (!((lo - radius) * (hi + radius) < 0.0f)) return false;
  // The closest-point search finds a crossing only from the triangle's front to its back: a segment
  // piercing it from behind is searched from its other end.
  V start = v3::Mad(centre, axis, -0.5f * length);
  V dir = v3::Mul(axis, length);
  if (v3::Dot(normal, start) + offset < 0.0f) {
    start = v3::Add(start, dir);
    dir = v3::Neg(dir);
  }
  V onSegment, onTriangle;
  s32 fs, ft;
  ProjectionSegmentVsTriangle(start, dir, a, b, c, normal, onSegment, onTriangle, fs, ft);
  return v3::LengthSq(v3::Sub(onSegment, onTriangle)) <= radius * radius;
}

bool OverlapBoxVsTriangle(const GMat3x4<float>& frame, const V& h, const V& a, const V& b, const V& c, const V& normal,
                          float offset) {
  if (std::fabs(v3::Dot(normal, frame.Translation()) + offset) > BoxReach(frame, h, normal)) return false;
  const V t = frame.Translation();
  const V p[3] = {TransformVectorTransposed(frame, v3::Sub(a, t)), TransformVectorTransposed(frame, v3::Sub(b, t)),
                  TransformVectorTransposed(frame, v3::Sub(c, t))};
  // The box's own axes: the triangle's extent against the box's.
  for (u32 i = 0; i < 3; ++i) {
    const float lo = std::fmin(p[0][i], std::fmin(p[1][i], p[2][i]));
    const float hi = std::fmax(p[0][i], std::fmax(p[1][i], p[2][i]));
    if (lo > h[i] || hi < -h[i]) return false;
  }
  // Each box axis across each triangle edge.
  const V edges[3] = {v3::Sub(p[1], p[0]), v3::Sub(p[2], p[1]), v3::Sub(p[0], p[2])};
  for (u32 i = 0; i < 3; ++i) {
    V e;
    e[i] = 1.0f;
    for (const V& edge : edges) {
      const V axis = v3::Cross(e, edge);
      if (v3::LengthSq(axis) == 0.0f) continue;
      const float q0 = v3::Dot(p[0], axis), q1 = v3::Dot(p[1], axis), q2 = v3::Dot(p[2], axis);
      const float r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
      if (std::fmin(q0, std::fmin(q1, q2)) > r || std::fmax(q0, std::fmax(q1, q2)) < -r) return false;
    }
  }
  return true;
}

}  // namespace qoz::phy::col
