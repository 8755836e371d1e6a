#include "phy/col/ConvexMeshContacts.h"

#include <cmath>

#include "phy/col/Clipping.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/ConvexQueries.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;
using res_trimesh::TConvexSAT;

constexpr u32 kNone = 0xFFFFFFFFu;

const V& Origin(const TConvexSAT& f, u32 halfEdge) { return f.mVertices[f.mHalfEdges[halfEdge].mOrigin].mPosition; }
u32 Next(const TConvexSAT& f, u32 halfEdge) { return f.mHalfEdges[halfEdge].mNext; }
// A half-edge's own polygon is the one its twin names as adjacent.
u32 PolygonOf(const TConvexSAT& f, u32 halfEdge) {
  return f.mHalfEdges[f.mHalfEdges[halfEdge].mTwin].mAdjacentPolygon;
}

// Around a hull's deepest vertex under a plane of normal n: the edge lying flattest along the plane
// and the face turned most towards it (dot below 0). The edge is the feature when it lies flatter
// than the face does.
struct TDeepestFeature {
  float flattest = 1.0f, mostOpposed = 0.0f;
  u32 edge = kNone, face = kNone;
  bool UsesEdge() const {
    return edge != kNone &&
           (gParallelTolerance - mostOpposed) * (gParallelTolerance - mostOpposed) < 1.0f - flattest * flattest;
  }
};

TDeepestFeature DeepestFeature(const TConvexSAT& f, u32 vertex, const V& n) {
  TDeepestFeature r;
  const u32 start = f.mVertices[vertex].mHalfEdge;
  u32 e = start;
  for (u32 steps = 0; steps < f.mHalfEdgeCount; ++steps) {
    const V dir = v3::Sub(Origin(f, Next(f, e)), Origin(f, e));
    const float length = v3::Length(dir);
    // A zero-length edge has no direction to compare.
    if (length > 0.0f) {
      const float along = std::fabs(v3::Dot(dir, n)) / length;
      if (along < r.flattest) {
        r.flattest = along;
        r.edge = e;
      }
    }
    const u32 polygon = PolygonOf(f, e);
    if (polygon < f.mPolygonCount) {
      const float facing = v3::Dot(n, f.mPolygons[polygon].mNormal);
      if (facing < r.mostOpposed) {
        r.mostOpposed = facing;
        r.face = polygon;
      }
    }
    e = Next(f, f.mHalfEdges[e].mTwin);
    if (e == start) break;
  }
  return r;
}

void CachePlane(TPairCache* cache, const V& normal, float offset) {
  if (!cache) return;
  cache->mFlags = TPairCache::kHasSeparatingPlane;
  cache->mPlaneNormal = normal;
  cache->mPlaneOffset = offset;
}

void SingleContact(TContactManifold* m, const V& centre, float radius, const V& normal, float depth) {
  m->mNormal = normal;
  m->mDepth = depth;
  m->mCount = 1;
  TContactPoint& p = m->mPoints[0];
  p.mPointA = v3::Mad(centre, normal, -radius);
  p.mPointB = v3::Mad(p.mPointA, normal, depth);
  p.mNormal = normal;
  p.mDepth = depth;
}

}  // namespace

// ---- sphere

void ProjectionPointVsConvexFace(V& out, const V& p, const TConvexSAT& f, u32 face) {
  if (face >= f.mPolygonCount) {
    out = p;
    return;
  }
  const res_trimesh::TPolygonSAT& polygon = f.mPolygons[face];
  const V& n = polygon.mNormal;
  const u32 count = polygon.mHalfEdgeCount;
  const u32 first = polygon.mFirstHalfEdge;

  // The first edge with the point on its outer side.
  u32 e = first, outside = kNone;
  for (u32 i = 0; i < count; ++i, e = Next(f, e)) {
    const V& a = Origin(f, e);
    if (v3::Dot(v3::Cross(v3::Sub(Origin(f, Next(f, e)), a), n), v3::Sub(p, a)) > 0.0f) {
      outside = e;
      break;
    }
  }
  if (outside == kNone) {
    out = v3::Mad(p, n, -v3::Dot(n, v3::Sub(p, Origin(f, first))));
    return;
  }
  // Forwards past the edges whose start the point lies before.
  e = outside;
  for (u32 i = 0; i < count; ++i, e = Next(f, e)) {
    const V& a = Origin(f, e);
    if (v3::Dot(v3::Sub(Origin(f, Next(f, e)), a), v3::Sub(p, a)) >= 0.0f) break;
  }
  // Then the edge whose span holds the point, or the corner between two edges.
  for (u32 i = 0; i < count; ++i, e = Next(f, e)) {
    const V& a = Origin(f, e);
    const V& b = Origin(f, Next(f, e));
    const V edge = v3::Sub(b, a);
    if (v3::Dot(edge, v3::Sub(p, b)) <= 0.0f) {
      const float lengthSq = v3::LengthSq(edge);
      out = lengthSq > 0.0f ? v3::Mad(a, edge, v3::Dot(edge, v3::Sub(p, a)) / lengthSq) : a;
      return;
    }
    const V nextEdge = v3::Sub(Origin(f, Next(f, Next(f, e))), b);
    if (v3::Dot(nextEdge, v3::Sub(p, b)) < 0.0f) {
      out = b;
      return;
    }
  }
  out = p;
}

bool ContactSphereVsConvexTriMesh(const V& centre, float radius, const GMat3x4<float>& frame, const TConvexSAT& f,
                                  TContactManifold* manifold, TPairCache* cache) {
  if (f.mPolygonCount == 0) return false;
  const V p = TransformVectorTransposed(frame, v3::Sub(centre, frame.Translation()));
  if (cache && (cache->mFlags & TPairCache::kHasSeparatingPlane) &&
      v3::Dot(cache->mPlaneNormal, p) + cache->mPlaneOffset > radius)
    return false;

  // The outside face of least penetration; while the centre is behind every face tested so far,
  // the inside face of least penetration. Both start from the first face met, not from a bound a
  // deep centre could exceed.
  u32 outsideFace = kNone, insideFace = kNone;
  float outsidePen = 0.0f, insidePen = 0.0f;
  for (u32 i = 0; i < f.mPolygonCount; ++i) {
    const res_trimesh::TPolygonSAT& face = f.mPolygons[i];
    const float dist = v3::Dot(face.mNormal, p) + face.mPlaneOffset;
    const float pen = radius - dist;
    if (pen < 0.0f) {
      CachePlane(cache, face.mNormal, face.mPlaneOffset);
      return false;
    }
    if (dist > 0.0f) {
      if (outsideFace == kNone || pen < outsidePen) {
        outsideFace = i;
        outsidePen = pen;
      }
    } else if (outsideFace == kNone && (insideFace == kNone || pen < insidePen)) {
      insideFace = i;
      insidePen = pen;
    }
  }

  if (outsideFace == kNone) {
    const res_trimesh::TPolygonSAT& face = f.mPolygons[insideFace];
    CachePlane(cache, face.mNormal, face.mPlaneOffset);
    if (manifold) SingleContact(manifold, centre, radius, TransformVector(frame, face.mNormal), insidePen);
    return true;
  }

  V q;
  ProjectionPointVsConvexFace(q, p, f, outsideFace);
  const V delta = v3::Sub(p, q);
  const float length = v3::Length(delta);
  // A centre on the surface leaves no direction: the face's own normal pushes.
  const V n = length > 1e-6f ? v3::Mul(delta, 1.0f / length) : f.mPolygons[outsideFace].mNormal;
  CachePlane(cache, n, -v3::Dot(n, q));
  if (!(length < radius)) return false;
  if (manifold) SingleContact(manifold, centre, radius, TransformVector(frame, n), radius - length);
  return true;
}

// ---- capsule

bool ProjectionSegmentVsFaceEdges(const V& start, const V& dir, const TConvexSAT& f, u32 face, V& onSegment,
                                  V& onFace, float& distanceSq) {
  if (face >= f.mPolygonCount) return false;
  const res_trimesh::TPolygonSAT& polygon = f.mPolygons[face];
  distanceSq = 100000.0f;
  bool any = false;
  u32 e = polygon.mFirstHalfEdge;
  for (u32 i = 0; i < polygon.mHalfEdgeCount; ++i, e = Next(f, e)) {
    const V& a = Origin(f, e);
    const V edge = v3::Sub(Origin(f, Next(f, e)), a);
    float s, t;
    s32 fs, ft;
    ProjectionSegmentVsSegment(start, dir, a, edge, s, t, fs, ft);
    const V p = v3::Mad(start, dir, s), q = v3::Mad(a, edge, t);
    const float d = v3::LengthSq(v3::Sub(p, q));
    if (!any || d < distanceSq) {
      distanceSq = d;
      onSegment = p;
      onFace = q;
      any = true;
    }
  }
  return any;
}

namespace {

constexpr s32 kAxisEdge = 0;
constexpr s32 kAxisFace = -1;
constexpr u32 kAxisCached = TPairCache::kHasCachedAxis | TPairCache::kAxisFromSeparatingAxes;

void CacheAxis(TPairCache* cache, s32 kind, u32 index, float depth) {
  if (!cache) return;
  cache->mFlags = kAxisCached;
  cache->mFeature[0] = kind;
  cache->mFeature[1] = s32(index);
  cache->mLastDepth = depth;
}

// The capsule in the mesh's frame and the best axes found so far.
struct TCapsuleSAT {
  const TConvexSAT& f;
  V centre, axis;
  float radius, half;
  float bestFace, bestEdge;
  u32 face = kNone, edge = kNone, support = 0;
  V edgeAxis;  // mesh frame, from the mesh towards the capsule

  float Best() const { return bestFace < bestEdge ? bestFace : bestEdge; }

  // False when face i separates; otherwise it may become the best face.
  bool Face(u32 i) {
    const res_trimesh::TPolygonSAT& p = f.mPolygons[i];
    const float s = v3::Dot(p.mNormal, v3::Sub(centre, Origin(f, p.mFirstHalfEdge)));
    const float e = half * std::fabs(v3::Dot(p.mNormal, axis)) + radius;
    if (s - e > 0.0f || s + e < -p.mWidth) return false;
    if (e - s < bestFace) {
      bestFace = e - s;
      face = i;
    }
    return true;
  }

  // False when the capsule's axis across edge direction k separates.
  bool Edge(u32 k) {
    const V cross = v3::Cross(axis, f.mEdgeDirections[k].mDirection);
    const float lengthSq = v3::LengthSq(cross);
    if (lengthSq <= 0.01f) return true;
    const V l = v3::Mul(cross, 1.0f / std::sqrt(lengthSq));
    const float mid = v3::Dot(centre, l);
    const float reach = half * std::fabs(v3::Dot(axis, l)) + radius;
    // The mesh's inner sphere bounds the overlap from below: an axis that cannot beat the best
    // needs no exact interval.
    const float inner = v3::Dot(f.mCentre, l);
    const float bound = std::fmin(mid + reach - (inner - f.mInnerRadius), inner + f.mInnerRadius - (mid - reach));
    if (bound > Best()) return true;
    u32 lo, hi;
    const Range<float> r = ProjectOnAxisWithExtremes(f, V(), l, &lo, &hi);
    const float below = mid + reach - r.min, above = r.max - (mid - reach);
    const float pen = std::fmin(below, above);
    if (pen < 0.0f) return false;
    if (pen < Best()) {
      bestEdge = pen;
      edge = k;
      // The capsule lies on the side of the smaller overlap.
      support = above <= below ? hi : lo;
      edgeAxis = above <= below ? l : v3::Neg(l);
    }
    return true;
  }
};

// The closest points of a segment lying outside the hull and the hull's surface: a hull edge, or a
// face straight under one of the segment's ends. Mesh frame throughout.
float SegmentVsHullSurface(const TConvexSAT& f, const V& start, const V& end, V& onSegment, V& onHull) {
  float best = -1.0f;
  const auto keep = [&](const V& p, const V& q) {
    const float d = v3::LengthSq(v3::Sub(p, q));
    if (best < 0.0f || d < best) {
      best = d;
      onSegment = p;
      onHull = q;
    }
  };
  const V dir = v3::Sub(end, start);
  for (u32 i = 0; i < f.mPolygonCount; ++i) {
    const res_trimesh::TPolygonSAT& polygon = f.mPolygons[i];
    u32 e = polygon.mFirstHalfEdge;
    for (u32 k = 0; k < polygon.mHalfEdgeCount; ++k, e = Next(f, e)) {
      // Each edge is met from both its faces; once is enough.
      if (e > f.mHalfEdges[e].mTwin) continue;
      const V& a = Origin(f, e);
      const V edge = v3::Sub(Origin(f, Next(f, e)), a);
      float s, t;
      s32 fs, ft;
      ProjectionSegmentVsSegment(start, dir, a, edge, s, t, fs, ft);
      keep(v3::Mad(start, dir, s), v3::Mad(a, edge, t));
    }
    for (const V* p : {&start, &end}) {
      const float height = v3::Dot(polygon.mNormal, *p) + polygon.mPlaneOffset;
      if (height <= 0.0f) continue;
      bool inside = true;
      e = polygon.mFirstHalfEdge;
      for (u32 k = 0; k < polygon.mHalfEdgeCount && inside; ++k, e = Next(f, e)) {
        const V& a = Origin(f, e);
        inside = v3::Dot(v3::Cross(v3::Sub(Origin(f, Next(f, e)), a), polygon.mNormal), v3::Sub(*p, a)) <= 0.0f;
      }
      if (inside) keep(*p, v3::Mad(*p, polygon.mNormal, -height));
    }
  }
  return best;
}

}  // namespace

bool ContactCapsuleVsConvexTriMesh(const V& centre, const V& axis, float radius, float height,
                                   const GMat3x4<float>& frame, const TConvexSAT& f, TContactManifold* manifold,
                                   TPairCache* cache) {
  if (f.mPolygonCount == 0 || f.mVertexCount == 0 || !manifold) return false;
  const float worst = 2.0f * std::fmax(radius + height, f.mOuterRadius);
  const float tol = 0.01f * std::fmax(0.5f * height + radius, f.mOuterRadius);
  TCapsuleSAT sat{f,      TransformVectorTransposed(frame, v3::Sub(centre, frame.Translation())),
                  TransformVectorTransposed(frame, axis), radius, 0.5f * height, worst, worst, kNone, kNone, 0, V()};

  // The cached axis first; its index may name a feature of a mesh the pair no longer has.
  if (cache && (cache->mFlags & TPairCache::kHasCachedAxis)) {
    const u32 index = u32(cache->mFeature[1]);
    bool separated = false;
    if (cache->mFeature[0] == kAxisEdge && index < f.mEdgeDirectionCount)
      separated = !sat.Edge(index);
    else if (cache->mFeature[0] == kAxisFace && index < f.mPolygonCount)
      separated = !sat.Face(index);
    if (separated) {
      cache->mFlags |= TPairCache::kAxisFromSeparatingAxes;
      cache->mLastDepth = -1.0f;
      return false;
    }
  }
  for (u32 i = 0; i < f.mPolygonCount; ++i) {
    if (!sat.Face(i)) {
      CacheAxis(cache, kAxisFace, i, -1.0f);
      return false;
    }
  }
  for (u32 k = 0; k < f.mEdgeDirectionCount; ++k) {
    if (!sat.Edge(k)) {
      CacheAxis(cache, kAxisEdge, k, -1.0f);
      return false;
    }
  }

  manifold->mCount = 0;
  manifold->mNormal = V();
  manifold->mDepth = 0.0f;
  const V start = v3::Mad(centre, axis, -sat.half);
  const V dir = v3::Mul(axis, height);
  const V end0 = v3::Mad(sat.centre, sat.axis, -sat.half), end1 = v3::Mad(sat.centre, sat.axis, sat.half);

  // The face: the capsule's segment over it, its deepest points; answers the deepest depth, below 0
  // when nothing of the segment lies over the face.
  const auto faceContacts = [&](u32 index) {
    const res_trimesh::TPolygonSAT& face = f.mPolygons[index];
    const V n = TransformVector(frame, face.mNormal);
    V polygon[kMaxPrismCorners];
    u32 corners = 0;
    if (face.mHalfEdgeCount <= kMaxPrismCorners) {
      u32 e = face.mFirstHalfEdge;
      for (u32 i = 0; i < face.mHalfEdgeCount; ++i, e = Next(f, e)) polygon[corners++] = Origin(f, e);
    }
    V clipped[2];
    manifold->mCount = 0;
    if (!corners || ClipSegmentToPrism(end0, end1, polygon, corners, face.mNormal, clipped) != 2) return -1.0f;
    float depth[2], deepest = 0.0f;
    for (u32 i = 0; i < 2; ++i) {
      depth[i] = radius - (v3::Dot(face.mNormal, clipped[i]) + face.mPlaneOffset);
      deepest = std::fmax(deepest, depth[i]);
    }
    for (u32 i = 0; i < 2; ++i) {
      if (!(depth[i] >= 0.0f) || std::fabs(depth[i] - deepest) > tol) continue;
      TContactPoint& c = manifold->mPoints[manifold->mCount++];
      c.mPointA = v3::Mad(TransformPoint(frame, clipped[i]), n, -radius);
      c.mPointB = v3::Mad(c.mPointA, n, depth[i]);
      c.mNormal = n;
      c.mDepth = depth[i];
    }
    if (!manifold->mCount) return -1.0f;
    manifold->RecomputeAvg();
    return deepest;
  };

  // Every axis overlapping by more than the radius puts the segment itself into the hull. There the
  // separating axes are exact (a segment and a hull are two polytopes) and the closest points of
  // one edge say nothing: the least axis pushes out, by its own overlap.
  if (sat.Best() > radius + gDistanceTolerance) {
    const bool byEdge = sat.edge != kNone && sat.bestEdge + gDistanceTolerance < sat.bestFace;
    if (!byEdge && sat.face == kNone) return false;
    const V axisLocal = byEdge ? sat.edgeAxis : f.mPolygons[sat.face].mNormal;
    const float depth = byEdge ? sat.bestEdge : sat.bestFace;
    if (!byEdge && std::fabs(faceContacts(sat.face) - depth) <= gDistanceTolerance) return true;
    // The end deepest along the axis of the segment's part inside the hull, or that part's middle
    // when it lies across the axis: the segment's own end may lie far outside the hull, which would
    // put the contact there and turn the body about a point it does not touch.
    float t0 = 0.0f, t1 = 1.0f;
    const V span = v3::Sub(end1, end0);
    for (u32 i = 0; i < f.mPolygonCount && t0 <= t1; ++i) {
      const res_trimesh::TPolygonSAT& face = f.mPolygons[i];
      const float h0 = v3::Dot(face.mNormal, end0) + face.mPlaneOffset, dh = v3::Dot(face.mNormal, span);
      if (std::fabs(dh) < 1e-9f) {
        if (h0 > 0.0f) t1 = -1.0f;
      } else if (dh > 0.0f) {
        t1 = std::fmin(t1, -h0 / dh);
      } else {
        t0 = std::fmax(t0, -h0 / dh);
      }
    }
    // Within the tolerance the segment may only graze the hull: its whole length then.
    if (t0 > t1) t0 = 0.0f, t1 = 1.0f;
    const V in0 = v3::Mad(end0, span, t0), in1 = v3::Mad(end0, span, t1);
    const float along = v3::Dot(sat.axis, axisLocal);
    const V deepest = along > 1e-3f ? in0 : along < -1e-3f ? in1 : v3::Mul(v3::Add(in0, in1), 0.5f);
    SingleContact(manifold, TransformPoint(frame, deepest), radius, TransformVector(frame, axisLocal), depth);
    CacheAxis(cache, byEdge ? kAxisEdge : kAxisFace, byEdge ? sat.edge : sat.face, depth);
    return true;
  }

  // Outside the hull, the segment's nearest point on the hull's surface; false when the capsule does
  // not reach it (an axis the separating test does not have, near a corner, parts them).
  const auto surfaceContact = [&](s32 kind, u32 index) {
    V onSegment, onHull;
    const float q = SegmentVsHullSurface(f, end0, end1, onSegment, onHull);
    if (!(q > 0.0f) || q >= radius * radius) {
      if (cache) cache->mFlags = 0;
      return false;
    }
    const float dist = std::sqrt(q);
    const V normal = TransformVector(frame, v3::Mul(v3::Sub(onSegment, onHull), 1.0f / dist));
    SingleContact(manifold, TransformPoint(frame, onSegment), radius, normal, radius - dist);
    CacheAxis(cache, kind, index, manifold->mDepth);
    return true;
  };

  // The separating axes' choice (edge or face, clipped points or the face's boundary).
  const auto byAxes = [&]() -> bool {
    if (sat.edge != kNone && sat.bestEdge + tol < sat.bestFace) {
      const u16 h = FindMostParallelEdge(f, sat.support, sat.edge);
      if (h == res_trimesh::kNoHalfEdge) return surfaceContact(kAxisEdge, sat.edge);
      const V e0 = TransformPoint(frame, Origin(f, h));
      const V e1 = TransformPoint(frame, Origin(f, Next(f, h)));
      float s, t;
      s32 fs, ft;
      ProjectionSegmentVsSegment(start, dir, e0, v3::Sub(e1, e0), s, t, fs, ft);
      const V onCapsule = v3::Mad(start, dir, s);
      const V onEdge = v3::Mad(e0, v3::Sub(e1, e0), t);
      const float q = v3::LengthSq(v3::Sub(onCapsule, onEdge));
      // The edge of the axis is not always the hull's nearest feature: out of its reach, the whole
      // surface decides.
      if (q > radius * radius) return surfaceContact(kAxisEdge, sat.edge);
      // An axis passing through the edge gives no direction: the face contact below takes over.
      if (q > 1e-6f) {
        const float dist = std::sqrt(q);
        V n = v3::Mul(v3::Sub(onCapsule, onEdge), 1.0f / dist);
        if (v3::Dot(n, TransformVector(frame, sat.edgeAxis)) < 0.0f) n = v3::Neg(n);
        SingleContact(manifold, onCapsule, radius, n, radius - dist);
        CacheAxis(cache, kAxisEdge, sat.edge, manifold->mDepth);
        return true;
      }
    }
    if (sat.face == kNone) return false;
    if (faceContacts(sat.face) >= 0.0f) return true;

    // Nothing of the segment over the face: its boundary's closest point.
    V onSegment, onFace;
    float q;
    ProjectionSegmentVsFaceEdges(end0, v3::Sub(end1, end0), f, sat.face, onSegment, onFace, q);
    if (q > (radius + tol) * (radius + tol)) {
      if (cache) cache->mFlags = 0;
      return false;
    }
    const float dist = std::sqrt(q);
    // Touching the boundary exactly leaves no direction: the face's normal pushes.
    const V normal = dist > 0.0f ? TransformVector(frame, v3::Mul(v3::Sub(onSegment, onFace), 1.0f / dist))
                                 : TransformVector(frame, f.mPolygons[sat.face].mNormal);
    SingleContact(manifold, TransformPoint(frame, onSegment), radius, normal, radius - dist);
    CacheAxis(cache, kAxisFace, sat.face, manifold->mDepth);
    return true;
  };
  const bool touched = byAxes();
  if (!touched) manifold->mCount = 0;

  // Outside the hull the depth is the capsule's reach past the segment's distance from the hull.
  // The axes' contacts over-estimate it near an edge or corner (an axis the test lacks), by up to
  // a whole face's tolerance: the true reach replaces them there, one point along the nearest
  // direction. A capsule short of the hull keeps a contact only within that tolerance (negative
  // depth), as the face's boundary allows.
  if (!(sat.Best() < radius)) return touched;
  float deepest = -radius - tol;
  for (u32 i = 0; i < manifold->mCount; ++i) deepest = std::fmax(deepest, manifold->mPoints[i].mDepth);
  V onSegment, onHull;
  const float q = SegmentVsHullSurface(f, end0, end1, onSegment, onHull);
  if (!(q > 0.0f)) return manifold->mCount != 0;
  const float dist = std::sqrt(q);
  const float reach = radius - dist;
  if (manifold->mCount && std::fabs(deepest - reach) <= gDistanceTolerance) return true;
  if (reach < -tol) {
    manifold->mCount = 0;
    if (cache) cache->mFlags = 0;
    return false;
  }
  if (!manifold->mCount && reach <= 0.0f) return false;
  SingleContact(manifold, TransformPoint(frame, onSegment), radius,
                TransformVector(frame, v3::Mul(v3::Sub(onSegment, onHull), 1.0f / dist)), reach);
  return true;
}

// ---- convex against convex

namespace {

// A hull's face polygon in its own frame; 0 corners for a face the clipping cannot take.
u32 FacePolygon(const TConvexSAT& f, u32 face, V* out) {
  const res_trimesh::TPolygonSAT& p = f.mPolygons[face];
  if (p.mHalfEdgeCount > kMaxPrismCorners) return 0;
  u32 e = p.mFirstHalfEdge;
  for (u32 i = 0; i < p.mHalfEdgeCount; ++i, e = Next(f, e)) out[i] = Origin(f, e);
  return p.mHalfEdgeCount;
}

// The pair's search state: the best face of either hull and the best edge pair.
struct THullPair {
  const TConvexSAT& a;
  const TConvexSAT& b;
  GMat3x4<float> aInB, bInA;
  float best;
  float faceDepth, edgeDepth;
  u32 face = kNone;
  bool faceOfA = true;
  u32 edgeA = kNone, edgeB = kNone, supportA = kNone, supportB = kNone;

  // Face `index` of P (placed in Q's frame by pInQ) against Q. False when it separates.
  bool Face(const TConvexSAT& p, const TConvexSAT& q, const GMat3x4<float>& pInQ, u32 index, bool ofA) {
    const res_trimesh::TPolygonSAT& polygon = p.mPolygons[index];
    const V n = TransformVector(pInQ, polygon.mNormal);
    const float d = polygon.mPlaneOffset - v3::Dot(n, pInQ.Translation());
    // Q's inner sphere bounds the penetration from below.
    if (q.mInnerRadius - (v3::Dot(n, q.mCentre) + d) > best) return true;
    const Range<float> r = ProjectOnAxis(q, V(), n);
    const float lo = r.min + d, hi = r.max + d;
    if (lo > 0.0f || hi < -polygon.mWidth) return false;
    const float pen = -lo;
    if (pen < best) {
      best = faceDepth = pen;
      face = index;
      faceOfA = ofA;
    }
    return true;
  }

  // Edge direction i of A across j of B, in A's frame. False when it separates.
  bool Edges(u32 i, u32 j) {
    const V dj = TransformVector(bInA, b.mEdgeDirections[j].mDirection);
    const V cross = v3::Cross(a.mEdgeDirections[i].mDirection, dj);
    const float lengthSq = v3::LengthSq(cross);
    if (lengthSq <= 0.01f) return true;
    const V l = v3::Mul(cross, 1.0f / std::sqrt(lengthSq));
    const float ca = v3::Dot(a.mCentre, l), cb = v3::Dot(TransformPoint(bInA, b.mCentre), l);
    const float bound =
        std::fmin(ca + a.mInnerRadius - (cb - b.mInnerRadius), cb + b.mInnerRadius - (ca - a.mInnerRadius));
    if (bound > best) return true;
    u32 aLo, aHi, bLo, bHi;
    const Range<float> ra = ProjectOnAxisWithExtremes(a, V(), l, &aLo, &aHi);
    const float shift = v3::Dot(l, bInA.Translation());
    const Range<float> rbLocal = ProjectOnAxisWithExtremes(b, V(), TransformVectorTransposed(bInA, l), &bLo, &bHi);
    const float rbMin = rbLocal.min + shift, rbMax = rbLocal.max + shift;
    const float aAbove = rbMax - ra.min, aBelow = ra.max - rbMin;
    const float overlap = std::fmin(aAbove, aBelow);
    if (overlap < 0.0f) return false;
    if (overlap < best) {
      best = edgeDepth = overlap;
      edgeA = i;
      edgeB = j;
      // A lies on the side of the smaller overlap: its lowest vertex meets B's highest, or the reverse.
      supportA = aAbove <= aBelow ? aLo : aHi;
      supportB = aAbove <= aBelow ? bHi : bLo;
    }
    return true;
  }
};

}  // namespace

void ClipIncidentFeature(const GMat3x4<float>& frame, const TConvexSAT& f, const V* polygon, u32 count,
                         const V& normal, float offset, TContactManifold& manifold) {
  if (f.mVertexCount == 0 || count > kMaxPrismCorners || manifold.mCount >= TContactManifold::kMaxContacts) return;
  const u32 deepest = GetSupportVertex(f, v3::Neg(normal));
  const TDeepestFeature feature = DeepestFeature(f, deepest, normal);

  const u32 face = feature.face;
  V clipped[3 * kMaxPrismCorners];
  u32 clippedCount = 0;
  if (feature.UsesEdge()) {
    clippedCount = ClipSegmentToPrism(Origin(f, feature.edge), Origin(f, Next(f, feature.edge)), polygon, count,
                                      normal, clipped);
  } else if (face != kNone) {
    V points[kMaxPrismCorners];
    const u32 corners = FacePolygon(f, face, points);
    if (corners >= 3)
      clippedCount = ClipPolygonToPrism(points, corners, polygon, count, normal, clipped);
    else if (corners == 2)
      clippedCount = ClipSegmentToPrism(points[0], points[1], polygon, count, normal, clipped);
    // Clipping the incident face's outline finds no point where that face covers the reference
    // face (a small box resting on a large one's face, or two equal faces): the reference face's
    // corners over the incident face, carried onto it, are its points there.
    const res_trimesh::TPolygonSAT& incidentFace = f.mPolygons[face];
    const float facing = v3::Dot(incidentFace.mNormal, normal);
    if (corners >= 3 && facing < -gParallelTolerance) {
      for (u32 i = 0; i < count; ++i) {
        const V& r = polygon[i];
        bool inside = true;
        for (u32 k = 0; k < corners && inside; ++k) {
          const V side = v3::Cross(v3::Sub(points[(k + 1) % corners], points[k]), incidentFace.mNormal);
          inside = v3::Dot(side, v3::Sub(r, points[k])) <= 0.0f;
        }
        if (!inside) continue;
        const float t = (v3::Dot(incidentFace.mNormal, r) + incidentFace.mPlaneOffset) / facing;
        if (t >= 0.0f) clipped[clippedCount++] = v3::Mad(r, normal, -t);
      }
    }
  }
  float deepestDepth = 0.0f;
  for (u32 i = 0; i < clippedCount; ++i) deepestDepth = std::fmax(deepestDepth, -(v3::Dot(normal, clipped[i]) + offset));
  const V worldNormal = TransformVector(frame, normal);
  for (u32 i = 0; i < clippedCount && manifold.mCount < TContactManifold::kMaxContacts; ++i) {
    const float dist = v3::Dot(normal, clipped[i]) + offset;
    if (dist > 0.0f || std::fabs(-dist - deepestDepth) > 0.01f * f.mOuterRadius) continue;
    TContactPoint& c = manifold.mPoints[manifold.mCount++];
    c.mPointA = TransformPoint(frame, clipped[i]);
    c.mPointB = v3::Mad(c.mPointA, worldNormal, -dist);
    c.mNormal = worldNormal;
    c.mDepth = -dist;
  }
}

bool ContactConvexVsConvexTriMesh(const GMat3x4<float>& frameA, const TConvexSAT& a, const GMat3x4<float>& frameB,
                                  const TConvexSAT& b, TContactManifold* manifold, TPairCache* cache) {
  if (a.mPolygonCount == 0 || a.mVertexCount == 0 || b.mPolygonCount == 0 || b.mVertexCount == 0) return false;
  const float worst = 2.0f * std::fmax(a.mOuterRadius, b.mOuterRadius);
  const float tol = 0.01f * std::fmax(a.mOuterRadius, b.mOuterRadius);
  THullPair pair{a, b, GMat3x4<float>(), GMat3x4<float>(), worst, worst, worst};
  gla::Mul_InvMat3x4_Mat3x4(pair.aInB, frameB, frameA, false);
  gla::Mul_InvMat3x4_Mat3x4(pair.bInA, frameA, frameB, false);
  const auto separatedBy = [&](s32 featureA, s32 featureB) {
    if (!cache) return false;
    cache->mFlags = kAxisCached;
    cache->mFeature[0] = featureA;
    cache->mFeature[1] = featureB;
    cache->mLastDepth = -1.0f;
    return false;
  };

  // The cached axis first; indices left from another shape are ignored.
  bool fullTest = true;
  if (cache && (cache->mFlags & TPairCache::kHasCachedAxis)) {
    const s32 fa = cache->mFeature[0], fb = cache->mFeature[1];
    bool tested = true, separated = false;
    if (fa >= 0 && fb >= 0 && u32(fa) < a.mEdgeDirectionCount && u32(fb) < b.mEdgeDirectionCount)
      separated = !pair.Edges(u32(fa), u32(fb));
    else if (fa >= 0 && fb < 0 && u32(fa) < a.mPolygonCount)
      separated = !pair.Face(a, b, pair.aInB, u32(fa), true);
    else if (fb >= 0 && fa < 0 && u32(fb) < b.mPolygonCount)
      separated = !pair.Face(b, a, pair.bInA, u32(fb), false);
    else
      tested = false;
    if (separated) {
      cache->mFlags |= TPairCache::kAxisFromSeparatingAxes;
      cache->mLastDepth = -1.0f;
      return false;
    }
    if (tested && (cache->mFlags & TPairCache::kAxisFromSeparatingAxes) && cache->mLastDepth > 0.0f &&
        pair.best < cache->mLastDepth + gDistanceTolerance)
      fullTest = false;
  }
  if (fullTest) {
    for (u32 i = 0; i < a.mPolygonCount; ++i)
      if (!pair.Face(a, b, pair.aInB, i, true)) return separatedBy(s32(i), -1);
    for (u32 i = 0; i < b.mPolygonCount; ++i)
      if (!pair.Face(b, a, pair.bInA, i, false)) return separatedBy(-1, s32(i));
    for (u32 i = 0; i < a.mEdgeDirectionCount; ++i)
      for (u32 j = 0; j < b.mEdgeDirectionCount; ++j)
        if (!pair.Edges(i, j)) return separatedBy(s32(i), s32(j));
  }
  if (!manifold) return true;

  manifold->mCount = 0;
  manifold->mNormal = V();
  manifold->mDepth = 0.0f;
  if (pair.edgeA != kNone && pair.edgeDepth + tol < pair.faceDepth) {
    const V pa = TransformPoint(frameA, a.mVertices[pair.supportA].mPosition);
    const V pb = TransformPoint(frameB, b.mVertices[pair.supportB].mPosition);
    const V da = TransformVector(frameA, a.mEdgeDirections[pair.edgeA].mDirection);
    const V db = TransformVector(frameB, b.mEdgeDirections[pair.edgeB].mDirection);
    float s, t;
    ProjectionLineVsLine(pa, da, pb, db, s, t);
    const V onA = v3::Mad(pa, da, s), onB = v3::Mad(pb, db, t);
    const V offset = v3::Sub(onB, onA);
    const float length = v3::Length(offset);
    // Lines that meet leave no direction: the edge pair's axis, turned from B towards A.
    V n;
    if (length > 1e-6f) {
      n = v3::Mul(offset, 1.0f / length);
    } else {
      n = v3::Normalized(v3::Cross(da, db));
      if (v3::Dot(n, v3::Sub(frameA.Translation(), frameB.Translation())) < 0.0f) n = v3::Neg(n);
    }
    TContactPoint& c = manifold->mPoints[manifold->mCount++];
    c.mPointA = onA;
    c.mPointB = onB;
    c.mNormal = n;
    c.mDepth = length;
    manifold->RecomputeAvg();
    if (cache) {
      cache->mFlags = kAxisCached;
      cache->mFeature[0] = s32(pair.edgeA);
      cache->mFeature[1] = s32(pair.edgeB);
      cache->mLastDepth = manifold->mDepth;
    }
    return manifold->mCount != 0;
  }
  if (pair.face == kNone) return false;

  // The reference face's polygon in the incident hull's frame.
  const TConvexSAT& reference = pair.faceOfA ? a : b;
  const TConvexSAT& incident = pair.faceOfA ? b : a;
  const GMat3x4<float>& refInInc = pair.faceOfA ? pair.aInB : pair.bInA;
  V polygon[kMaxPrismCorners];
  const u32 count = FacePolygon(reference, pair.face, polygon);
  if (count == 0) return false;
  for (u32 i = 0; i < count; ++i) polygon[i] = TransformPoint(refInInc, polygon[i]);
  const res_trimesh::TPolygonSAT& face = reference.mPolygons[pair.face];
  const V n = TransformVector(refInInc, face.mNormal);
  const float d = face.mPlaneOffset - v3::Dot(n, refInInc.Translation());
  const GMat3x4<float>& incidentFrame = pair.faceOfA ? frameB : frameA;
  ClipIncidentFeature(incidentFrame, incident, polygon, count, n, d, *manifold);
  // The incident feature can lie wholly beside the reference face (a corner poking past a smaller
  // face) though no axis parts the hulls: its deepest vertex is the contact then, at the face's depth.
  if (manifold->mCount == 0) {
    const V deepest = incident.mVertices[GetSupportVertex(incident, v3::Neg(n))].mPosition;
    const float dist = v3::Dot(n, deepest) + d;
    if (dist < 0.0f) {
      const V worldNormal = TransformVector(incidentFrame, n);
      TContactPoint& c = manifold->mPoints[manifold->mCount++];
      c.mPointA = TransformPoint(incidentFrame, deepest);
      c.mPointB = v3::Mad(c.mPointA, worldNormal, -dist);
      c.mNormal = worldNormal;
      c.mDepth = -dist;
    }
  }
  // The contacts push the incident hull off the reference face: turned round when that hull is B.
  if (pair.faceOfA) manifold->Mirror();
  manifold->RecomputeAvg();
  if (cache) {
    cache->mFlags = kAxisCached;
    cache->mFeature[0] = pair.faceOfA ? s32(pair.face) : -1;
    cache->mFeature[1] = pair.faceOfA ? -1 : s32(pair.face);
    cache->mLastDepth = manifold->mDepth;
  }
  return manifold->mCount != 0;
}

// ---- plane

bool ContactConvexTriMeshVsPlane(const GMat3x4<float>& frame, const TConvexSAT& f, const V& normal, float offset,
                                 TContactManifold* manifold, TPairCache*) {
  if (f.mVertexCount == 0) return false;
  const V n = TransformVectorTransposed(frame, normal);
  const float d = offset + v3::Dot(normal, frame.Translation());
  const u32 deepest = GetSupportVertex(f, v3::Neg(n));
  if (v3::Dot(n, f.mVertices[deepest].mPosition) + d > 0.0f) return false;
  if (!manifold) return true;

  // Around the deepest vertex: the edge lying flattest along the plane and the face turned most
  // towards it.
  const TDeepestFeature feature = DeepestFeature(f, deepest, n);

  manifold->mCount = 0;
  manifold->mNormal = V();
  manifold->mDepth = 0.0f;
  const auto take = [&](const V& local) {
    if (manifold->mCount >= TContactManifold::kMaxContacts) return;
    const V x = TransformPoint(frame, local);
    const float dist = v3::Dot(normal, x) + offset;
    if (!(dist < 0.0f)) return;
    TContactPoint& c = manifold->mPoints[manifold->mCount++];
    c.mPointA = x;
    c.mPointB = v3::Mad(x, normal, -dist);
    c.mNormal = normal;
    c.mDepth = -dist;
  };
  if (feature.UsesEdge()) {
    take(Origin(f, feature.edge));
    take(Origin(f, Next(f, feature.edge)));
  } else if (feature.face != kNone) {
    // The face's corners straight from its half-edge loop: no buffer to outgrow.
    const res_trimesh::TPolygonSAT& polygon = f.mPolygons[feature.face];
    u32 h = polygon.mFirstHalfEdge;
    for (u32 i = 0; i < polygon.mHalfEdgeCount; ++i, h = Next(f, h)) take(Origin(f, h));
  }
  manifold->RecomputeAvg();
  return true;
}

bool ContactConvexTriMeshVsTwoSidedPlane(const GMat3x4<float>& frame, const TConvexSAT& f, const V& normal,
                                         float offset, TContactManifold* manifold, TPairCache* cache) {
  if (v3::Dot(normal, TransformPoint(frame, f.mCentre)) + offset < 0.0f)
    return ContactConvexTriMeshVsPlane(frame, f, v3::Neg(normal), -offset, manifold, cache);
  return ContactConvexTriMeshVsPlane(frame, f, normal, offset, manifold, cache);
}

}  // namespace qoz::phy::col
