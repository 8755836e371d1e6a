#include "phy/col/ConvexMeshContacts.h"

#include <cmath>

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
  float flattest = 1.0f, mostOpposed = 0.0f;
  u32 edge = kNone, face = kNone;
  const u32 start = f.mVertices[deepest].mHalfEdge;
  u32 e = start;
  for (u32 steps = 0; steps < f.mHalfEdgeCount; ++steps) {
    const V dir = v3::Sub(Origin(f, Next(f, e)), Origin(f, e));
    const float length = v3::Length(dir);
    if (length > 0.0f) {
      const float along = std::fabs(v3::Dot(dir, n)) / length;
      if (along < flattest) {
        flattest = along;
        edge = e;
      }
    }
    const u32 polygon = PolygonOf(f, e);
    if (polygon < f.mPolygonCount) {
      const float facing = v3::Dot(n, f.mPolygons[polygon].mNormal);
      if (facing < mostOpposed) {
        mostOpposed = facing;
        face = polygon;
      }
    }
    e = Next(f, f.mHalfEdges[e].mTwin);
    if (e == start) break;
  }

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
  if (edge != kNone &&
      (gParallelTolerance - mostOpposed) * (gParallelTolerance - mostOpposed) < 1.0f - flattest * flattest) {
    take(Origin(f, edge));
    take(Origin(f, Next(f, edge)));
  } else if (face != kNone) {
    // The face's corners straight from its half-edge loop: no buffer to outgrow.
    const res_trimesh::TPolygonSAT& polygon = f.mPolygons[face];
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
