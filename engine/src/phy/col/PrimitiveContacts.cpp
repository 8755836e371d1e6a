#include "phy/col/PrimitiveContacts.h"

#include <cmath>

#include "phy/col/ClosestPoints.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

V FallbackNormal() { return V(kFallbackNormal[0], kFallbackNormal[1], kFallbackNormal[2]); }

// Two round shapes whose nearest points (pa on A's core, pb on B's) lie closer than rA + rB: the
// contact along pa - pb. Coincident points take `fallback` with the full depth rA + rB.
bool RoundContact(const V& pa, float ra, const V& pb, float rb, const V& fallback, TContactManifold* manifold) {
  const V d = v3::Sub(pa, pb);
  const float rs = ra + rb;
  const float dist2 = v3::LengthSq(d);
  if (!(dist2 < rs * rs)) return false;
  const float dist = std::sqrt(dist2);
  const V m = dist > 0.0f ? v3::Mul(d, 1.0f / dist) : fallback;
  SetSingleContact(manifold, m, rs - dist, v3::Mad(pa, m, -ra), v3::Mad(pb, m, rb));
  return true;
}

// A unit direction perpendicular to a unit axis: world up without its part along the axis, or x
// when the axis is (nearly) up.
V AcrossAxis(const V& axis) {
  const V up = FallbackNormal();
  V m = v3::Mad(up, axis, -v3::Dot(up, axis));
  if (v3::LengthSq(m) < 1e-6f) m = v3::Mad(V(1, 0, 0), axis, -axis.x);
  return v3::Normalized(m);
}

void SetPoint(TContactPoint& point, const V& onA, const V& onB, const V& normal, float depth) {
  point.mPointA = onA;
  point.mPointB = onB;
  point.mNormal = normal;
  point.mDepth = depth;
}

}  // namespace

void SetSingleContact(TContactManifold* manifold, const V& normal, float depth, const V& onA, const V& onB) {
  manifold->mNormal = normal;
  manifold->mDepth = depth;
  manifold->mCount = 1;
  SetPoint(manifold->mPoints[0], onA, onB, normal, depth);
}

bool ContactSphereVsSphere(const V& centreA, float radiusA, const V& centreB, float radiusB,
                           TContactManifold* manifold) {
  return RoundContact(centreA, radiusA, centreB, radiusB, FallbackNormal(), manifold);
}

bool ContactSphereVsCapsule(const V& centre, float radius, const V& capCentre, const V& capAxis, float capRadius,
                            float capLength, TContactManifold* manifold) {
  const V lower = v3::Mad(capCentre, capAxis, -0.5f * capLength);
  const V d = v3::Sub(centre, lower);
  const float t = v3::Dot(d, capAxis);
  if (t <= 0.0f) return RoundContact(centre, radius, lower, capRadius, FallbackNormal(), manifold);
  if (t >= capLength)
    return RoundContact(centre, radius, v3::Mad(capCentre, capAxis, 0.5f * capLength), capRadius, FallbackNormal(),
                        manifold);

  // Beside the cylinder: the perpendicular offset is the direction. A centre on the segment itself
  // has none; it is still as deep as can be, so it is pushed out across the axis (towards world up
  // where that is across it) by the full rA + rB.
  const V p = v3::Mad(d, capAxis, -t);
  const float dist2 = v3::LengthSq(p);
  const float rs = radius + capRadius;
  if (!(dist2 < rs * rs)) return false;
  const float dist = std::sqrt(dist2);
  const V m = dist > 0.0f ? v3::Mul(p, 1.0f / dist) : AcrossAxis(capAxis);
  const float depth = rs - dist;
  SetSingleContact(manifold, m, depth, v3::Mad(centre, m, -radius), v3::Mad(centre, m, -(radius - depth)));
  return true;
}

bool ContactCapsuleVsCapsule(const V& centreA, const V& axisA, float radiusA, float lengthA, const V& centreB,
                             const V& axisB, float radiusB, float lengthB, TContactManifold* manifold) {
  V onA, onB;
  ProjectionAxisVsAxis(centreA, axisA, lengthA, centreB, axisB, lengthB, onA, onB);
  // Crossing axes meet in a point: the direction across both axes separates them fastest.
  V fallback = v3::Normalized(v3::Cross(axisA, axisB));
  if (v3::LengthSq(fallback) == 0.0f) fallback = FallbackNormal();
  return RoundContact(onA, radiusA, onB, radiusB, fallback, manifold);
}

bool ContactSphereVsOneSidedPlane(const V& centre, float radius, const V& normal, float offset,
                                  TContactManifold* manifold) {
  const float h = v3::Dot(normal, centre) + offset;
  if (!(radius > h)) return false;
  SetSingleContact(manifold, normal, radius - h, v3::Mad(centre, normal, -radius), v3::Mad(centre, normal, -h));
  return true;
}

bool ContactSphereVsPlane(const V& centre, float radius, const V& normal, float offset, TContactManifold* manifold) {
  const float h = v3::Dot(normal, centre) + offset;
  if (h >= 0.0f) return ContactSphereVsOneSidedPlane(centre, radius, normal, offset, manifold);
  const float g = -h;
  if (!(radius > g)) return false;
  SetSingleContact(manifold, v3::Neg(normal), radius - g, v3::Mad(centre, normal, radius), v3::Mad(centre, normal, g));
  return true;
}

bool ContactCapsuleVsPlane(const V& centre, const V& axis, float radius, float length, const V& normal, float offset,
                           TContactManifold* manifold) {
  if (v3::Dot(normal, centre) + offset < 0.0f)
    return ContactCapsuleVsOneSidedPlane(centre, axis, radius, length, v3::Neg(normal), -offset, manifold);
  return ContactCapsuleVsOneSidedPlane(centre, axis, radius, length, normal, offset, manifold);
}

bool ContactCapsuleVsOneSidedPlane(const V& centre, const V& axis, float radius, float length, const V& normal,
                                   float offset, TContactManifold* manifold) {
  const float dist = v3::Dot(normal, centre) + offset;
  const float reach = 0.5f * length * std::fabs(v3::Dot(normal, axis)) + radius;
  if (dist > reach) return false;

  manifold->mNormal = normal;
  manifold->mDepth = reach - dist;
  const V ends[2] = {v3::Mad(centre, axis, -0.5f * length), v3::Mad(centre, axis, 0.5f * length)};
  const float h[2] = {v3::Dot(normal, ends[0]) + offset, v3::Dot(normal, ends[1]) + offset};
  const auto point = [&](TContactPoint& p, u32 end) {
    SetPoint(p, v3::Mad(ends[end], normal, -radius), v3::Mad(ends[end], normal, -h[end]), normal, radius - h[end]);
  };
  if (std::fabs(h[0] - h[1]) <= gDistanceTolerance) {
    manifold->mCount = 2;
    point(manifold->mPoints[0], 0);
    point(manifold->mPoints[1], 1);
  } else {
    manifold->mCount = 1;
    point(manifold->mPoints[0], h[0] < h[1] ? 0 : 1);
  }
  return true;
}

}  // namespace qoz::phy::col
