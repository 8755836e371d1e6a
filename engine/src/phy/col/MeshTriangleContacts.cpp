#include "phy/col/MeshTriangleContacts.h"

#include <cmath>

#include "phy/CTriMesh_Descriptor.h"
#include "phy/col/BoxTopology.h"
#include "phy/col/ClosestPoints.h"
#include "phy/col/MeshFan.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

constexpr u32 kNone = 0xFFFFFFFFu;
// Below this a contact's offset has no direction to normalise.
constexpr float kMinNormalLength = 1e-6f;

bool IsFaceId(u32 id) { return id >= 0xFFFF0000u; }
bool IsVertexId(u32 id) { return !IsFaceId(id) && (id & 0xFFFFu) == 0xFFFFu; }

bool Full(const TContactManifold& m) { return m.mCount >= TContactManifold::kMaxContacts; }

void Append(TContactManifold& m, const V& onA, const V& onB, const V& normal, float depth) {
  if (Full(m)) return;
  TContactPoint& p = m.mPoints[m.mCount++];
  p.mPointA = onA;
  p.mPointB = onB;
  p.mNormal = normal;
  p.mDepth = depth;
}

// The unit offset, or `fallback` where the offset is too short to give a direction (a shape's axis
// or edge running through the mesh's vertex or edge): a contact without direction cannot push.
V DirectionOr(const V& offset, float length, const V& fallback) {
  return length > kMinNormalLength ? v3::Mul(offset, 1.0f / length) : fallback;
}

void Corners(const CTriMesh_Descriptor& mesh, const TMeshTriangle& t, V out[3]) {
  for (u32 k = 0; k < 3; ++k) out[k] = mesh.GetVertexPosition(t.mVertex[k]);
}

// The edge joining two corners of a triangle: (0, 1) edge 0, (1, 2) edge 1, (0, 2) edge 2.
u32 EdgeJoining(u32 a, u32 b) {
  if (a > b) {
    const u32 t = a;
    a = b;
    b = t;
  }
  return a == 0 ? (b == 1 ? 0u : 2u) : 1u;
}

bool ConvexFlag(u32 flags) { return (flags & 3u) == 1u; }

// The triangle feature an axis of the shape may name, from the triangle's corners lying on or
// behind the shape's face (`behind`, `count` of them): the face on a convex mesh; otherwise a lone
// corner or the edge of two only where the mesh marks that vertex or edge convex, and, when
// `allThree`, the face for all three. kNone when nothing can be named.
u32 NameTriangleFeature(const CTriMesh_Descriptor& mesh, const TMeshTriangle& tri, u32 triangle, const u32* behind,
                        u32 count, bool allThree) {
  if (mesh.mConvex) return FaceFeatureId(triangle);
  if (count == 1) {
    const u32 v = tri.mVertex[behind[0]];
    return ConvexFlag(mesh.GetVertex(v).mFlags) ? VertexFeatureId(v) : kNone;
  }
  if (count == 2) {
    const u32 e = EdgeJoining(behind[0], behind[1]);
    return ConvexFlag(tri.EdgeFlags(e)) ? EdgeFeatureId(e, triangle) : kNone;
  }
  if (count == 3 && allThree) return FaceFeatureId(triangle);
  return kNone;
}

// One contact between an edge of the shape (p0-p1) and edge k of a triangle: the closest points,
// the normal from the shape's towards the mesh's.
void EdgeEdgeContact(const V& p0, const V& p1, const V corner[3], u32 k, const V& triangleNormal,
                     TContactManifold& m) {
  const V& t0 = corner[k];
  const V tDir = v3::Sub(corner[(k + 1) % 3], t0);
  const V sDir = v3::Sub(p1, p0);
  float s, t;
  s32 fs, ft;
  ProjectionSegmentVsSegment(p0, sDir, t0, tDir, s, t, fs, ft);
  const V onShape = v3::Mad(p0, sDir, s);
  const V onMesh = v3::Mad(t0, tDir, t);
  const V offset = v3::Sub(onMesh, onShape);
  const float length = v3::Length(offset);
  Append(m, onShape, onMesh, DirectionOr(offset, length, triangleNormal), length);
}

// The deepest of the clipped points under the triangle's plane, and every point within `slack` of
// it: the normal is the triangle's.
void AppendUnderPlane(const V* points, u32 count, const V& n, float d, float slack, TContactManifold& m) {
  float deepest = 0.0f;
  for (u32 i = 0; i < count; ++i) {
    const float depth = -(v3::Dot(n, points[i]) + d);
    if (depth > deepest) deepest = depth;
  }
  for (u32 i = 0; i < count; ++i) {
    const float s = v3::Dot(n, points[i]) + d;
    if (s <= 0.0f && deepest - (-s) <= slack) Append(m, points[i], v3::Mad(points[i], n, -s), n, -s);
  }
}

// A face of the shape (its corners in the mesh's frame, wound about its outward normal m) against a
// triangle: the triangle clipped to the face's prism gives the points beneath the face; a face and
// triangle facing each other add the face's corners lying under the triangle inside its prism.
void ShapeFaceContacts(const V* face, u32 faceCount, const V& m, const CTriMesh_Descriptor& mesh, u32 triangle,
                       float maxDepth, TContactManifold& manifold) {
  const TMeshTriangle tri = mesh.GetTriangle(triangle);
  V corner[3];
  Corners(mesh, tri, corner);
  const float c = v3::Dot(m, face[0]);
  V clipped[6];
  const u32 n = ClipPolygonToPrism(corner, 3, face, faceCount, m, clipped);
  const V minusM = v3::Neg(m);
  for (u32 i = 0; i < n && !Full(manifold); ++i) {
    const float t = v3::Dot(m, clipped[i]) - c;
    if (t <= 0.0f) Append(manifold, v3::Mad(clipped[i], m, -t), clipped[i], minusM, -t);
  }
  const float nm = v3::Dot(tri.mNormal, m);
  if (std::fabs(nm + 1.0f) > gParallelTolerance) return;
  for (u32 j = 0; j < faceCount && !Full(manifold); ++j) {
    const V& q = face[j];
    const float s = v3::Dot(tri.mNormal, q) + tri.mPlaneOffset;
    if (!(s < 0.0f) || !mesh.IsInsideTrianglePrism(q, triangle)) continue;
    float depth = s / nm;
    if (std::fabs(nm) <= gParallelTolerance || depth < 0.0f || depth > maxDepth) depth = 0.0f;
    Append(manifold, q, v3::Mad(q, m, -depth), minusM, depth);
  }
}

}  // namespace

// ---- capsule

bool OverlapCapsuleVsTriangle(const V& centre, const V& axis, float radius, float height,
                              const CTriMesh_Descriptor& mesh, u32 triangle, TContactWitness& witness) {
  if (triangle >= mesh.mNumFaces) return false;
  const TMeshTriangle tri = mesh.GetTriangle(triangle);
  const V& n = tri.mNormal;
  const V end0 = v3::Mad(centre, axis, -0.5f * height);
  const V end1 = v3::Mad(centre, axis, 0.5f * height);
  const float s0 = v3::Dot(n, end0) + tri.mPlaneOffset;
  const float s1 = v3::Dot(n, end1) + tri.mPlaneOffset;
  const float lo = std::fmin(s0, s1), hi = std::fmax(s0, s1);
  if (!((lo - radius) * (hi + radius) < 0.0f)) return false;
  witness.mResult = TContactWitness::kNone;

  V corner[3];
  Corners(mesh, tri, corner);
  const float reach = 0.5f * height + radius;
  u32 above = 0, below = 0;
  for (const V& p : corner) {
    const float along = v3::Dot(axis, v3::Sub(p, centre));
    above += along > reach;
    below += along < -reach;
  }
  if (above == 3 || below == 3) return false;

  // The closest-point search sees a crossing only from the triangle's front to its back: a segment
  // starting behind is searched from its other end.
  const bool reversed = s0 < 0.0f;
  const V start = reversed ? end1 : end0;
  const V dir = v3::Mul(axis, reversed ? -height : height);
  V onSegment, onTriangle;
  s32 featureSeg, featureTri;
  ProjectionSegmentVsTriangle(start, dir, corner[0], corner[1], corner[2], n, onSegment, onTriangle, featureSeg,
                              featureTri);
  const float q = v3::LengthSq(v3::Sub(onSegment, onTriangle));
  if (!(q < radius * radius)) return false;

  witness.mResult = TContactWitness::kRoundShape;
  witness.mTriangle = triangle;
  witness.mShapeFeature = featureSeg == kSegInterior                     ? 0u
                          : ((featureSeg == kSegStart) != reversed) ? kCapsuleEnd0
                                                                       : kCapsuleEnd1;
  if (featureTri >= kTriCornerA && featureTri <= kTriCornerC) {
    witness.mTriangleFeature = VertexFeatureId(tri.mVertex[featureTri - kTriCornerA]);
    witness.mDepth = radius - std::sqrt(q);
  } else if (featureTri >= kTriEdgeAB) {
    witness.mTriangleFeature = EdgeFeatureId(u32(featureTri - kTriEdgeAB), triangle);
    witness.mDepth = radius - std::sqrt(q);
  } else {
    witness.mTriangleFeature = FaceFeatureId(triangle);
    witness.mDepth = radius - lo;
  }
  return true;
}

void ContactCapsuleVsTriangle(const V& centre, const V& axis, float radius, float height,
                              const CTriMesh_Descriptor& mesh, const TContactWitness& witness,
                              TContactManifold& manifold) {
  if (Full(manifold)) return;
  const V end0 = v3::Mad(centre, axis, -0.5f * height);
  const V end1 = v3::Mad(centre, axis, 0.5f * height);
  const bool atEnd = witness.mShapeFeature == kCapsuleEnd0 || witness.mShapeFeature == kCapsuleEnd1;
  const V& end = witness.mShapeFeature == kCapsuleEnd0 ? end0 : end1;
  const u32 id = witness.mTriangleFeature;

  // A point of the capsule's axis against a point of the mesh.
  const auto pointContact = [&](const V& onAxis, const V& onMesh, const V& fallback) {
    const V offset = v3::Sub(onAxis, onMesh);
    const float length = v3::Length(offset);
    const V normal = DirectionOr(offset, length, fallback);
    Append(manifold, v3::Mad(onAxis, normal, -radius), onMesh, normal, radius - length);
  };
  // The plane contact of an axis point at signed distance s from the face.
  const auto faceContact = [&](const V& p, const V& n, float s) {
    Append(manifold, v3::Mad(p, n, -radius), v3::Mad(p, n, -s), n, radius - s);
  };

  if (IsVertexId(id)) {
    const u32 vertex = id >> 16;
    if (vertex >= mesh.mNumVertices) return;
    const u32 t = witness.mTriangle < mesh.mNumFaces ? witness.mTriangle : mesh.GetVertex(vertex).mTriangle;
    const V v = mesh.GetVertexPosition(vertex);
    const V onAxis = atEnd ? end : v3::Mad(centre, axis, v3::Dot(v3::Sub(v, centre), axis));
    pointContact(onAxis, v, mesh.GetTriangle(t).mNormal);
    return;
  }
  const u32 t = id & 0xFFFFu;
  if (t >= mesh.mNumFaces) return;
  const TMeshTriangle tri = mesh.GetTriangle(t);
  V corner[3];
  Corners(mesh, tri, corner);

  if (!IsFaceId(id)) {
    const u32 k = id >> 16;
    if (k > 2) return;
    const V& p = corner[k];
    const V edge = v3::Sub(corner[(k + 1) % 3], p);
    V onAxis, onEdge;
    if (atEnd) {
      const float length = v3::Length(edge);
      const V u = length > 0.0f ? v3::Mul(edge, 1.0f / length) : V();
      onAxis = end;
      onEdge = v3::Mad(p, u, v3::Dot(v3::Sub(end, p), u));
    } else {
      const V dir = v3::Sub(end1, end0);
      float s, u;
      s32 fs, fu;
      ProjectionSegmentVsSegment(end0, dir, p, edge, s, u, fs, fu);
      onAxis = v3::Mad(end0, dir, s);
      onEdge = v3::Mad(p, edge, u);
    }
    pointContact(onAxis, onEdge, tri.mNormal);
    return;
  }

  const V& n = tri.mNormal;
  const float s0 = v3::Dot(n, end0) + tri.mPlaneOffset;
  const float s1 = v3::Dot(n, end1) + tri.mPlaneOffset;
  // The segment's part over the triangle, between the inward edge planes.
  const V dir = v3::Sub(end1, end0);
  float tMin = 0.0f, tMax = 1.0f;
  for (u32 k = 0; k < 3 && tMin <= tMax; ++k) {
    const V inward = v3::Cross(n, v3::Sub(corner[(k + 1) % 3], corner[k]));
    const float length = v3::Length(inward);
    if (!(length > 0.0f)) continue;
    const V m = v3::Mul(inward, 1.0f / length);
    const float g0 = v3::Dot(m, v3::Sub(end0, corner[k]));
    const float rate = v3::Dot(m, dir);
    if (std::fabs(v3::Dot(m, axis)) <= 1e-6f) {
      if (g0 < 0.0f) tMin = 2.0f;
      continue;
    }
    const float at = -g0 / rate;
    if (rate > 0.0f) {
      if (at > tMin) tMin = at;
    } else if (at < tMax) {
      tMax = at;
    }
  }
  if (tMin <= tMax) {
    const V p0 = v3::Mad(end0, dir, tMin);
    const V p1 = v3::Mad(end0, dir, tMax);
    const float d0 = v3::Dot(n, p0) + tri.mPlaneOffset;
    const float d1 = v3::Dot(n, p1) + tri.mPlaneOffset;
    if (std::fabs(s0 - s1) <= gDistanceTolerance) {
      // Lying along the face: both ends of that part.
      faceContact(p0, n, d0);
      faceContact(p1, n, d1);
    } else if (d0 <= d1) {
      // The deeper end of the part over the triangle: an end hanging past the triangle's edge lies
      // under the plane's extension, not under the triangle.
      faceContact(p0, n, d0);
    } else {
      faceContact(p1, n, d1);
    }
    return;
  }
  if (s0 <= s1)
    faceContact(end0, n, s0);
  else
    faceContact(end1, n, s1);
}

// ---- box

bool OverlapBoxVsTriangle(const GMat3x4<float>& frame, const V& h, const CTriMesh_Descriptor& mesh, u32 triangle,
                          TContactWitness& witness) {
  if (triangle >= mesh.mNumFaces) return false;
  witness.mResult = TContactWitness::kNone;
  const TMeshTriangle tri = mesh.GetTriangle(triangle);
  V corner[3];
  Corners(mesh, tri, corner);
  const V& n = tri.mNormal;
  const V c = frame.Translation();
  const V a[3] = {frame.Column(0), frame.Column(1), frame.Column(2)};

  const float reach = h.x * std::fabs(v3::Dot(n, a[0])) + h.y * std::fabs(v3::Dot(n, a[1])) +
                      h.z * std::fabs(v3::Dot(n, a[2]));
  const float s = v3::Dot(n, v3::Sub(c, corner[0]));
  if (s - reach > 0.0f || s + reach < -gDistanceTolerance) return false;
  const float triangleFaceDepth = reach - s;
  const float worst = 2.0f * (h.x + h.y + h.z);

  float boxFaceDepth = worst;
  u32 boxFace = kNone, boxFaceTriangleFeature = kNone;
  for (u32 i = 0; i < 3; ++i) {
    const bool flip = v3::Dot(n, a[i]) >= 0.0f;
    const V u = flip ? v3::Neg(a[i]) : a[i];
    float d[3];
    u32 behind[3], count = 0, over = 0, under = 0;
    float lowest = 0.0f;
    for (u32 k = 0; k < 3; ++k) {
      d[k] = v3::Dot(u, v3::Sub(corner[k], c));
      over += d[k] > h[i];
      under += d[k] < -h[i];
      if (d[k] <= h[i]) behind[count++] = k;
      if (k == 0 || d[k] < lowest) lowest = d[k];
    }
    if (over == 3 || under == 3) return false;
    const float depth = h[i] - lowest;
    if (!(depth < boxFaceDepth)) continue;
    const u32 feature = NameTriangleFeature(mesh, tri, triangle, behind, count, true);
    if (feature == kNone) continue;
    boxFaceDepth = depth;
    boxFace = flip ? i + 3 : i;
    boxFaceTriangleFeature = feature;
  }

  const float largest = std::fmax(h.x, std::fmax(h.y, h.z));
  const float slack = 0.01f * largest;
  float edgeDepth = worst;
  u32 boxEdge = kNone, triangleEdge = kNone;
  for (u32 k = 0; k < 3; ++k) {
    const V e = v3::Sub(corner[(k + 1) % 3], corner[k]);
    for (u32 i = 0; i < 3; ++i) {
      const V cross = v3::Cross(e, a[i]);
      const float lengthSq = v3::LengthSq(cross);
      if (lengthSq <= 0.01f) continue;
      const V axis = v3::Mul(cross, 1.0f / std::sqrt(lengthSq));
      const float mid = v3::Dot(c, axis);
      const float extent = h.x * std::fabs(v3::Dot(a[0], axis)) + h.y * std::fabs(v3::Dot(a[1], axis)) +
                           h.z * std::fabs(v3::Dot(a[2], axis));
      float tLo = v3::Dot(corner[0], axis), tHi = tLo;
      for (u32 j = 1; j < 3; ++j) {
        const float p = v3::Dot(corner[j], axis);
        tLo = std::fmin(tLo, p);
        tHi = std::fmax(tHi, p);
      }
      const float overTop = mid + extent - tLo;
      const float overBottom = tHi - (mid - extent);
      const float depth = std::fmin(overTop, overBottom);
      if (depth < 0.0f) return false;
      if (!(depth < edgeDepth) || !ConvexFlag(tri.EdgeFlags(k))) continue;
      // Only the box edges along a_i at the box's extreme on the triangle's side can cross edge k at
      // that separation; the closest-point check then picks the one that does.
      const float extreme = overTop <= overBottom ? mid + extent : mid - extent;
      for (u32 be = 4 * i; be < 4 * i + 4; ++be) {
        const V p0 = TransformPoint(frame, box::Corner(box::kEdgeCorners[be][0], h));
        if (std::fabs(v3::Dot(p0, axis) - extreme) > slack) continue;
        const V p1 = TransformPoint(frame, box::Corner(box::kEdgeCorners[be][1], h));
        float sp, tp;
        s32 fs, ft;
        ProjectionSegmentVsSegment(p0, v3::Sub(p1, p0), corner[k], e, sp, tp, fs, ft);
        const float distSq =
            v3::LengthSq(v3::Sub(v3::Mad(p0, v3::Sub(p1, p0), sp), v3::Mad(corner[k], e, tp)));
        if (std::fabs(distSq - depth * depth) > slack * slack) continue;
        edgeDepth = depth;
        boxEdge = be;
        triangleEdge = k;
      }
    }
  }

  witness.mResult = TContactWitness::kConvexShape;
  witness.mTriangle = triangle;
  if (boxEdge != kNone && edgeDepth + slack < boxFaceDepth && edgeDepth + slack < triangleFaceDepth) {
    witness.mShapeFeature = box::EdgeId(boxEdge);
    witness.mTriangleFeature = EdgeFeatureId(triangleEdge, triangle);
    witness.mDepth = edgeDepth;
  } else if (boxFace != kNone && boxFaceDepth < triangleFaceDepth) {
    witness.mShapeFeature = box::FaceId(boxFace);
    witness.mTriangleFeature = boxFaceTriangleFeature;
    witness.mDepth = boxFaceDepth;
  } else {
    witness.mShapeFeature = box::kNoFeature;
    witness.mTriangleFeature = FaceFeatureId(triangle);
    witness.mDepth = triangleFaceDepth;
  }
  return true;
}

void ContactBoxVsTriangle(const GMat3x4<float>& frame, const V& h, const CTriMesh_Descriptor& mesh,
                          const TContactWitness& witness, TContactManifold& manifold) {
  if (Full(manifold)) return;
  const u32 shape = witness.mShapeFeature, id = witness.mTriangleFeature;
  const float largest = std::fmax(h.x, std::fmax(h.y, h.z));

  if (shape != box::kNoFeature && IsFaceId(shape)) {
    const u32 f = shape & 0xFFFFu;
    if (f >= 6 || witness.mTriangle >= mesh.mNumFaces) return;
    V face[4];
    for (u32 j = 0; j < 4; ++j) face[j] = TransformPoint(frame, box::Corner(box::kFaceCorners[f][j], h));
    ShapeFaceContacts(face, 4, TransformVector(frame, box::FaceNormal(f)), mesh, witness.mTriangle,
                      2.0f * largest, manifold);
    return;
  }
  if (IsVertexId(id) || (id & 0xFFFFu) >= mesh.mNumFaces) return;
  const u32 t = id & 0xFFFFu;
  const TMeshTriangle tri = mesh.GetTriangle(t);
  V corner[3];
  Corners(mesh, tri, corner);

  if (!IsFaceId(id)) {
    const u32 k = id >> 16, be = shape >> 16;
    if (k > 2 || be >= 12 || (shape & 0xFFFFu) != 0) return;
    EdgeEdgeContact(TransformPoint(frame, box::Corner(box::kEdgeCorners[be][0], h)),
                    TransformPoint(frame, box::Corner(box::kEdgeCorners[be][1], h)), corner, k, tri.mNormal,
                    manifold);
    return;
  }

  // The triangle's face: the box's feature deepest under it, an edge when one lies nearly flat
  // against the triangle and no face does, else a face.
  const V nb = TransformVectorTransposed(frame, tri.mNormal);
  u32 deepest = 0;
  float deepestValue = 0.0f;
  for (u32 k = 0; k < 8; ++k) {
    const float value = -(nb.x * box::kCornerSign[k][0] + nb.y * box::kCornerSign[k][1] + nb.z * box::kCornerSign[k][2]);
    if (k == 0 || value > deepestValue) {
      deepestValue = value;
      deepest = k;
    }
  }
  float f = 0.0f;
  u32 face = kNone;
  for (u32 j : box::kCornerFaces[deepest]) {
    const float dot = v3::Dot(box::FaceNormal(j), nb);
    if (dot < f) {
      f = dot;
      face = j;
    }
  }
  float e = 1.0f;
  u32 edge = kNone;
  for (u32 j : box::kCornerEdges[deepest]) {
    const float dot = std::fabs(v3::Dot(box::EdgeDirection(j), nb));
    if (dot < e) {
      e = dot;
      edge = j;
    }
  }
  V clipped[8];
  u32 count = 0;
  if (edge != kNone && (gParallelTolerance - f) * (gParallelTolerance - f) < 1.0f - e * e) {
    count = ClipSegmentToPrism(TransformPoint(frame, box::Corner(box::kEdgeCorners[edge][0], h)),
                               TransformPoint(frame, box::Corner(box::kEdgeCorners[edge][1], h)), corner, 3,
                               tri.mNormal, clipped);
  } else if (face != kNone) {
    V points[4];
    for (u32 j = 0; j < 4; ++j) points[j] = TransformPoint(frame, box::Corner(box::kFaceCorners[face][j], h));
    count = ClipPolygonToPrism(points, 4, corner, 3, tri.mNormal, clipped);
  }
  AppendUnderPlane(clipped, count, tri.mNormal, tri.mPlaneOffset, 0.01f * largest, manifold);
}

// ---- convex mesh

bool OverlapConvexTriMeshVsTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor& hull,
                                    const CTriMesh_Descriptor& mesh, u32 triangle, TContactWitness& witness) {
  if (triangle >= mesh.mNumFaces || hull.mNumVertices == 0 || hull.mNumFaces == 0) return false;
  const TMeshTriangle tri = mesh.GetTriangle(triangle);
  const V& n = tri.mNormal;
  V corner[3];
  Corners(mesh, tri, corner);

  const V support = hull.GetVertexPosition(hull.SupportVertex(v3::Neg(TransformVectorTransposed(frame, n))));
  const float s = v3::Dot(n, TransformPoint(frame, support)) + tri.mPlaneOffset;
  if (s > 0.0f) return false;
  const float triangleFaceDepth = -s;

  V local[3];
  for (u32 k = 0; k < 3; ++k) local[k] = TransformVectorTransposed(frame, v3::Sub(corner[k], frame.Translation()));
  const float width = 2.0f * hull.mOuterRadius;

  float hullFaceDepth = width;
  u32 hullFace = kNone, hullFaceTriangleFeature = kNone;
  for (u32 i = 0; i < hull.mNumFaces; ++i) {
    const TMeshTriangle face = hull.GetTriangle(i);
    const V origin = hull.GetVertexPosition(face.mVertex[0]);
    float lo = 0.0f, hi = 0.0f;
    u32 behind[3], count = 0;
    for (u32 k = 0; k < 3; ++k) {
      const float d = v3::Dot(face.mNormal, v3::Sub(local[k], origin));
      if (k == 0 || d < lo) lo = d;
      if (k == 0 || d > hi) hi = d;
      if (d <= 0.0f) behind[count++] = k;
    }
    if (lo > 0.0f || hi < -width) return false;
    if (!(-lo < hullFaceDepth)) continue;
    const u32 feature = NameTriangleFeature(mesh, tri, triangle, behind, count, false);
    if (feature == kNone) continue;
    hullFaceDepth = -lo;
    hullFace = i;
    hullFaceTriangleFeature = feature;
  }

  const float slack = 0.01f * hull.mOuterRadius;
  float edgeDepth = width;
  u32 hullEdge = kNone, triangleEdge = kNone;
  for (u32 j = 0; j < hull.mNumFaces; ++j) {
    const TMeshTriangle face = hull.GetTriangle(j);
    for (u32 he = 0; he < 3; ++he) {
      const u32 neighbour = face.mNeighbour[he];
      const bool border = neighbour == TMeshTriangle::kOpenBorder;
      // A shared edge once, from its lower-numbered triangle; flat ones (flags 0) are no edge.
      if (!border && (neighbour < j || (face.EdgeFlags(he) & 3u) == 0)) continue;
      const V h0 = hull.GetVertexPosition(face.mVertex[he]);
      const V hDir = v3::Sub(hull.GetVertexPosition(face.mVertex[(he + 1) % 3]), h0);
      for (u32 k = 0; k < 3; ++k) {
        const V tDir = v3::Sub(local[(k + 1) % 3], local[k]);
        const V cross = v3::Cross(hDir, tDir);
        const float lengthSq = v3::LengthSq(cross);
        if (lengthSq <= 0.01f) continue;
        const V axis = v3::Mul(cross, 1.0f / std::sqrt(lengthSq));
        u32 loIndex, hiIndex;
        hull.ExtremeVertices(axis, loIndex, hiIndex);
        const float hLo = v3::Dot(axis, hull.GetVertexPosition(loIndex));
        const float hHi = v3::Dot(axis, hull.GetVertexPosition(hiIndex));
        float tLo = v3::Dot(axis, local[0]), tHi = tLo;
        for (u32 m = 1; m < 3; ++m) {
          const float p = v3::Dot(axis, local[m]);
          tLo = std::fmin(tLo, p);
          tHi = std::fmax(tHi, p);
        }
        const float depth = std::fmin(hHi - tLo, tHi - hLo);
        if (depth < 0.0f) return false;
        if (!(depth < edgeDepth) || !ConvexFlag(tri.EdgeFlags(k))) continue;
        const float at = v3::Dot(axis, h0);
        if (!(tLo <= at + gDistanceTolerance && tHi >= at - gDistanceTolerance)) continue;
        float sp, tp;
        s32 fs, ft;
        ProjectionSegmentVsSegment(h0, hDir, local[k], tDir, sp, tp, fs, ft);
        const float distSq = v3::LengthSq(v3::Sub(v3::Mad(h0, hDir, sp), v3::Mad(local[k], tDir, tp)));
        if (std::fabs(distSq - depth * depth) > slack * slack) continue;
        edgeDepth = depth;
        hullEdge = (he << 16) | j;
        triangleEdge = k;
      }
    }
  }

  witness.mResult = TContactWitness::kConvexShape;
  witness.mTriangle = triangle;
  if (hullEdge != kNone && edgeDepth + slack < triangleFaceDepth && edgeDepth + slack < hullFaceDepth) {
    witness.mShapeFeature = hullEdge;
    witness.mTriangleFeature = EdgeFeatureId(triangleEdge, triangle);
    witness.mDepth = edgeDepth;
  } else if (hullFace != kNone && hullFaceDepth < triangleFaceDepth) {
    witness.mShapeFeature = FaceFeatureId(hullFace);
    witness.mTriangleFeature = hullFaceTriangleFeature;
    witness.mDepth = hullFaceDepth;
  } else {
    witness.mShapeFeature = kNone;
    witness.mTriangleFeature = FaceFeatureId(triangle);
    witness.mDepth = triangleFaceDepth;
  }
  return true;
}

void ContactConvexTriMeshVsTriangle(const GMat3x4<float>& frame, const CTriMesh_Descriptor& hull,
                                    const CTriMesh_Descriptor& mesh, const TContactWitness& witness,
                                    TContactManifold& manifold) {
  if (Full(manifold)) return;
  const u32 shape = witness.mShapeFeature, id = witness.mTriangleFeature;

  if (shape != kNone && IsFaceId(shape)) {
    const u32 j = shape & 0xFFFFu;
    if (j >= hull.mNumFaces || witness.mTriangle >= mesh.mNumFaces) return;
    const TMeshTriangle face = hull.GetTriangle(j);
    V points[3];
    for (u32 k = 0; k < 3; ++k) points[k] = TransformPoint(frame, hull.GetVertexPosition(face.mVertex[k]));
    ShapeFaceContacts(points, 3, TransformVector(frame, face.mNormal), mesh, witness.mTriangle,
                      2.0f * hull.mOuterRadius, manifold);
    return;
  }
  if (IsVertexId(id) || (id & 0xFFFFu) >= mesh.mNumFaces) return;
  const TMeshTriangle tri = mesh.GetTriangle(id & 0xFFFFu);
  V corner[3];
  Corners(mesh, tri, corner);

  if (IsFaceId(id)) {
    ClipIncidentTriMeshFeature(frame, hull, corner, 3, tri.mNormal, tri.mPlaneOffset, manifold);
    return;
  }
  const u32 k = id >> 16, he = shape >> 16, j = shape & 0xFFFFu;
  if (k > 2 || he > 2 || j >= hull.mNumFaces) return;
  const TMeshTriangle face = hull.GetTriangle(j);
  EdgeEdgeContact(TransformPoint(frame, hull.GetVertexPosition(face.mVertex[he])),
                  TransformPoint(frame, hull.GetVertexPosition(face.mVertex[(he + 1) % 3])), corner, k, tri.mNormal,
                  manifold);
}

void ClipIncidentTriMeshFeature(const GMat3x4<float>& frame, const CTriMesh_Descriptor& hull, const V* polygon,
                                u32 count, const V& normal, float offset, TContactManifold& manifold) {
  if (count > kMaxPrismCorners || hull.mNumVertices == 0 || hull.mNumFaces == 0 || Full(manifold)) return;
  // The reference normal in the mesh's frame: the deepest vertex lies furthest against it.
  const V nm = TransformVectorTransposed(frame, normal);
  const u32 support = hull.SupportVertex(v3::Neg(nm));

  // Around that vertex: the edge lying flattest along the polygon and the face turned most
  // against it.
  float flattest = 1.0f, mostOpposed = 0.0f;
  u32 edgeTriangle = kNone, edgeCorner = 0, faceTriangle = kNone;
  WalkVertexFan(hull, support, hull.GetVertex(support).mTriangle, false,
                [&](u32 t, const TMeshTriangle& tri, u32 c) {
                  const V e = v3::Sub(hull.GetVertexPosition(tri.mVertex[(c + 1) % 3]),
                                      hull.GetVertexPosition(tri.mVertex[c]));
                  const float length = v3::Length(e);
                  // A zero-length edge has no direction to compare.
                  if (length > 0.0f) {
                    const float along = std::fabs(v3::Dot(e, nm)) / length;
                    if (along < flattest) {
                      flattest = along;
                      edgeTriangle = t;
                      edgeCorner = c;
                    }
                  }
                  const float facing = v3::Dot(tri.mNormal, nm);
                  if (facing < mostOpposed) {
                    mostOpposed = facing;
                    faceTriangle = t;
                  }
                });

  V clipped[2 * kMaxPrismCorners];
  u32 clippedCount = 0;
  if (edgeTriangle != kNone &&
      (gParallelTolerance - mostOpposed) * (gParallelTolerance - mostOpposed) < 1.0f - flattest * flattest) {
    const TMeshTriangle tri = hull.GetTriangle(edgeTriangle);
    clippedCount =
        ClipSegmentToPrism(TransformPoint(frame, hull.GetVertexPosition(tri.mVertex[edgeCorner])),
                           TransformPoint(frame, hull.GetVertexPosition(tri.mVertex[(edgeCorner + 1) % 3])), polygon,
                           count, normal, clipped);
  } else if (faceTriangle != kNone) {
    const TMeshTriangle tri = hull.GetTriangle(faceTriangle);
    V points[3];
    for (u32 k = 0; k < 3; ++k) points[k] = TransformPoint(frame, hull.GetVertexPosition(tri.mVertex[k]));
    clippedCount = ClipPolygonToPrism(points, 3, polygon, count, normal, clipped);
  }
  AppendUnderPlane(clipped, clippedCount, normal, offset, 0.01f * hull.mOuterRadius, manifold);

  // The polygon's edges inside the mesh: each point pushed out of the mesh along the normal.
  V local[kMaxPrismCorners];
  for (u32 i = 0; i < count; ++i)
    local[i] = TransformVectorTransposed(frame, v3::Sub(polygon[i], frame.Translation()));
  const u32 inside = ClipPolygonToConvexPlanes(local, count, 0.1f, hull, clipped);
  const V down = v3::Neg(nm);
  for (u32 i = 0; i < inside && !Full(manifold); ++i) {
    const float t = hull.RayHitDistance(clipped[i], down);
    if (!(t > gDistanceTolerance)) continue;
    const V onPolygon = TransformPoint(frame, clipped[i]);
    Append(manifold, v3::Mad(onPolygon, normal, -t), onPolygon, normal, t);
  }
}

}  // namespace qoz::phy::col
