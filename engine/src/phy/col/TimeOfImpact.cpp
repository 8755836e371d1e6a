#include "phy/col/TimeOfImpact.h"

#include <cmath>

#include "phy/CGeom.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/GenPairTable.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/BoundingVolume.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

// Below this squared length a relative motion is no motion.
constexpr float kMotionTolerance = 1e-4f;

void Narrow(Range<float>& interval, float f0, float f1) {
  const float s = interval.min, e = interval.max;
  interval = {s + f0 * (e - s), s + f1 * (e - s)};
}

// Halves [t0, t1] down to the tolerance, keeping the first overlap inside it.
template <class F>
void Bisect(float& t0, float& t1, float tolerance, F&& overlapAt) {
  while (t1 - t0 > tolerance) {
    const float mid = 0.5f * (t0 + t1);
    if (overlapAt(mid)) t1 = mid;
    else t0 = mid;
  }
}

const TShapeGroundTriMesh* GroundShapeOf(const CGeom& ground) {
  const IShape* shape = ground.GetShape();
  return shape->GetKind() == kShapeGroundTriMesh ? static_cast<const TShapeGroundTriMesh*>(shape) : nullptr;
}

}  // namespace

bool OverlapInterval(CGeom& a, float startA, CGeom& b, float startB, Range<float>& interval) {
  const float e = interval.max;
  const TBoundingVolume va = a.GetSweptVolume(startA, startA + e);
  const TBoundingVolume vb = b.GetSweptVolume(startB, startB + e);
  const bool capA = va.mKind == EVolumeKind_Capsule, capB = vb.mKind == EVolumeKind_Capsule;
  if (va.mKind == EVolumeKind_Everything || vb.mKind == EVolumeKind_Everything || (!capA && !capB)) return true;
  TBoundingVolume target;
  V origin, direction;
  if (capA && capB) {
    // In B's frame of motion: A's start runs along the difference of the two paths towards B's start.
    target = TBoundingVolume::Sphere(vb.P0(), a.GetShape()->mBoundingRadius + b.GetShape()->mBoundingRadius);
    origin = va.P0();
    direction = (va.P1() - va.P0()) - (vb.P1() - vb.P0());
  } else {
    const TBoundingVolume& capsule = capA ? va : vb;
    target = capA ? vb : va;
    Inflate(target, (capA ? a : b).GetShape()->mBoundingRadius);
    origin = capsule.P0();
    direction = capsule.P1() - capsule.P0();
  }
  Range<float> hit;
  if (!OverlapRayVsVolume(target, origin, direction, 1.0f, hit)) return false;
  Narrow(interval, hit.min, hit.max);
  return true;
}

bool GroundCandidates(CGeom& geom, float start, const CGeom& ground, Range<float>& interval, dtl::vector<u16>& out) {
  out.clear();
  const TShapeGroundTriMesh* shape = GroundShapeOf(ground);
  if (!shape || !shape->mMesh) return false;
  const CTriMesh_Descriptor& mesh = *shape->mMesh;
  const TBoundingVolume v = geom.GetSweptVolume(start, start + interval.max);
  switch (v.mKind) {
    case EVolumeKind_Capsule: {
      const V p0 = v.P0(), p1 = v.P1();
      const float r = v.mData[6];
      const float length = Length(p1 - p0);
      if (!(length > 0.0f)) return false;
      const V u = (p1 - p0) * (1.0f / length);
      if (!mesh.mTree.HitCap((p0 + p1) * 0.5f, u, r, length, &out) || out.empty()) return false;
      float lo = INFINITY, hi = -INFINITY;
      for (const u16 t : out) {
        const TMeshTriangle tri = mesh.GetTriangle(t);
        for (const u16 corner : tri.mVertex) {
          const float s = Dot(mesh.GetVertexPosition(corner) - p0, u);
          lo = std::fmin(lo, s);
          hi = std::fmax(hi, s);
        }
      }
      float f0 = (lo - r) / length, f1 = (hi + r) / length;
      if (f1 >= f0) {
        f0 = std::fmin(std::fmax(f0, 0.0f), 1.0f);
        f1 = std::fmin(std::fmax(f1, 0.0f), 1.0f);
      }
      Narrow(interval, f0, f1);
      return true;
    }
    case EVolumeKind_Box: {
      GMat3x4<float> frame = GMat3x4<float>::Identity();
      const V centre = (v.P0() + v.P1()) * 0.5f;
      frame[3] = centre.x;
      frame[7] = centre.y;
      frame[11] = centre.z;
      return mesh.mTree.HitBox(frame, (v.P1() - v.P0()) * 0.5f, &out) && !out.empty();
    }
    case EVolumeKind_Sphere: return mesh.mTree.HitSph(v.P0(), v.mData[3], &out) && !out.empty();
    default: return false;
  }
}

bool TimeOfImpact(CGeom& a, float startA, CGeom& b, float startB, Range<float>& interval, float tolerance,
                  u32& tests, TPairCache* context) {
  const TGenPairEntry* entry = GenPairEntry(a.GetShape()->GetKind(), b.GetShape()->GetKind());
  tests = 0;
  if (!entry || !entry->mOverlap) return false;
  const auto overlapAt = [&](float t) {
    GMat3x4<float> fa, fb;
    a.GetWorldTransformAt(startA + t, fa);
    b.GetWorldTransformAt(startB + t, fb);
    ++tests;
    return entry->mOverlap(a.GetShape(), fa, b.GetShape(), fb, context);
  };
  float t0 = interval.min, t1 = interval.max;
  if (overlapAt(t0)) {
    interval = {t0, t0};
    return true;
  }
  const float tm = 0.5f * (t0 + t1);
  if (overlapAt(tm)) {
    t1 = tm;
  } else if (overlapAt(t1)) {
    t0 = tm;
  } else {
    // Neither the middle nor the end touches: the relative path may still pass through B.
    const V d = (a.GetPositionAt(startA + t1) - a.GetPositionAt(startA + t0)) -
                (b.GetPositionAt(startB + t1) - b.GetPositionAt(startB + t0));
    const float lengthSq = LengthSq(d);
    if (lengthSq <= kMotionTolerance) return false;
    const float length = std::sqrt(lengthSq);
    GMat3x4<float> fb;
    b.GetWorldTransformAt(startB + t0, fb);
    TRayCollisionData hit;
    if (!b.GetShape()->RayCast(fb, a.GetPositionAt(startA + t0), d * (1.0f / length), length,
                               a.GetShape()->mInnerRadius, hit))
      return false;
    t1 = t0 + (hit.mDistance / length) * (t1 - t0);
  }
  Bisect(t0, t1, tolerance, overlapAt);
  interval = {t0, t1};
  return true;
}

bool TimeOfImpactGround(CGeom& geom, float start, const CGeom& ground, const dtl::vector<u16>& triangles,
                        Range<float>& interval, float tolerance, u32& tests) {
  tests = 0;
  const TShapeGroundTriMesh* shape = GroundShapeOf(ground);
  if (!shape || !shape->mMesh) return false;
  const CTriMesh_Descriptor& mesh = *shape->mMesh;
  const u32 count = triangles.size();
  const auto overlapAt = [&](float t) {
    GMat3x4<float> frame;
    geom.GetWorldTransformAt(start + t, frame);
    ++tests;
    return geom.GetShape()->CollideGroundMesh(frame, shape, triangles.data(), count, nullptr, nullptr);
  };
  float t0 = interval.min, t1 = interval.max;
  if (overlapAt(t0)) {
    interval = {t0, t0};
    return true;
  }
  const V p = geom.GetShapeCenterAt(start + t0);
  const V d = geom.GetShapeCenterAt(start + t1) - p;
  // The centre's path against each candidate from its front (one-sided, nothing normalised).
  bool crossed = false;
  float f = 0.0f;
  for (u32 i = 0; i < count && !crossed; ++i) {
    if (triangles[i] >= mesh.mNumFaces) continue;
    const TMeshTriangle tri = mesh.GetTriangle(triangles[i]);
    const V v0 = mesh.GetVertexPosition(tri.mVertex[0]);
    const V e1 = mesh.GetVertexPosition(tri.mVertex[1]) - v0;
    const V e2 = mesh.GetVertexPosition(tri.mVertex[2]) - v0;
    const V pv = Cross(d, e2);
    const float det = Dot(e1, pv);
    if (det < 1e-4f) continue;
    const V s = p - v0;
    const float u = Dot(s, pv);
    if (u < 0.0f || u > det) continue;
    const V q = Cross(s, e1);
    const float v = Dot(d, q);
    if (v < 0.0f || u + v > det) continue;
    const float along = Dot(e2, q) / det;
    if (along < 0.0f || along >= 1.0f) continue;
    crossed = true;
    f = along;
  }
  if (!crossed) return false;
  t1 = t0 + f * (t1 - t0);
  Bisect(t0, t1, tolerance, overlapAt);
  interval = {t0, t1};
  return true;
}

}  // namespace qoz::phy::col
