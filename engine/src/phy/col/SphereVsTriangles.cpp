#include <cmath>

#include "phy/CTriMesh_Descriptor.h"
#include "phy/PhyGlobals.h"
#include "phy/TStaticGlobalData.h"
#include "phy/col/MeshFan.h"
#include "phy/col/MeshTriangleContacts.h"
#include "phy/col/ShapeOverlaps.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;
using TList = dtl::vector<u32>;

// Removal moves the last entry into the hole: the lists' order does not matter.
void RemoveAt(TList& list, u32 i) {
  list[i] = list.back();
  list.pop_back();
}

void RemoveValue(TList& list, u32 value) {
  for (u32 i = 0; i < list.size(); ++i) {
    if (list[i] == value) {
      RemoveAt(list, i);
      return;
    }
  }
}

bool Contains(const TList& list, u32 value) {
  for (u32 v : list)
    if (v == value) return true;
  return false;
}

bool EdgeTouchesSphere(const V& e0, const V& e1, const V& c, float r) {
  const V e = v3::Sub(e1, e0);
  const float a = v3::LengthSq(e);
  if (!(a > 0.0f)) return false;
  const V rel = v3::Sub(e0, c);
  const float b = v3::Dot(e, rel);
  const float k = v3::LengthSq(rel) - r * r;
  const float disc = b * b - a * k;
  if (!(disc >= 0.0f)) return false;
  const float root = std::sqrt(disc);
  return (-b - root) / a <= 1.0f && (-b + root) / a >= 0.0f;
}

void PlaneContact(const V& c, float r, const TMeshTriangle& plane, TContactManifold& m) {
  if (m.mCount >= TContactManifold::kMaxContacts) return;
  const float s = v3::Dot(plane.mNormal, c) + plane.mPlaneOffset;
  TContactPoint& p = m.mPoints[m.mCount++];
  p.mNormal = plane.mNormal;
  p.mDepth = r - s;
  p.mPointA = v3::Mad(c, plane.mNormal, -r);
  p.mPointB = v3::Mad(c, plane.mNormal, -s);
}

}  // namespace

s32 ContactSphereVsTriangles(const V& c, float r, const CTriMesh_Descriptor& mesh, const u16* candidates, u32 count,
                             TContactManifold& manifold) {
  manifold.mCount = 0;
  manifold.mNormal = V();
  manifold.mDepth = 0.0f;
  if (!mesh.mValid || !candidates) return 0;

  TList ownFaces, ownVertices, ownEdges;
  TStaticGlobalData* scratch = GetStaticGlobalData();
  TList& faces = scratch ? scratch->mConvexVsMesh.mFeatures : ownFaces;
  TList& vertices = scratch ? scratch->mConvexVsMesh.mCandidates : ownVertices;
  TList& edges = scratch ? scratch->mConvexVsMesh.mEdges : ownEdges;
  faces.clear();
  vertices.clear();
  edges.clear();

  // Faces whose plane the sphere reaches, the centre behind them included.
  for (u32 i = 0; i < count; ++i) {
    const u32 f = candidates[i];
    if (f >= mesh.mNumFaces) continue;
    const TMeshTriangle tri = mesh.GetTriangle(f);
    if (v3::Dot(tri.mNormal, c) + tri.mPlaneOffset - r < 0.0f) faces.push_back(f);
  }

  // A vertex inside the sphere speaks for its whole fan.
  for (u32 f : faces) {
    const TMeshTriangle tri = mesh.GetTriangle(f);
    for (u16 v : tri.mVertex)
      if (!Contains(vertices, v)) vertices.push_back(v);
  }
  const float rSq = r * r;
  for (u32 i = 0; i < vertices.size();) {
    const u32 v = vertices[i];
    if (!(v3::LengthSq(v3::Sub(mesh.GetVertexPosition(v), c)) < rSq)) {
      RemoveAt(vertices, i);
      continue;
    }
    const u32 own = mesh.GetVertex(v).mTriangle;
    const auto drop = [&faces](u32 t, const TMeshTriangle&, u32) { RemoveValue(faces, t); };
    if (WalkVertexFan(mesh, v, own, false, drop) == EFanEnd::kBorder) WalkVertexFan(mesh, v, own, true, drop);
    ++i;
  }

  // An edge the sphere touches speaks for its two faces. Each edge once, from the lower-numbered
  // of its faces (a border edge from its only face).
  for (u32 f : faces) {
    const TMeshTriangle tri = mesh.GetTriangle(f);
    for (u32 k = 0; k < 3; ++k)
      if (f < tri.mNeighbour[k]) edges.push_back((k << 16) | f);
  }
  for (u32 i = 0; i < edges.size();) {
    const u32 f = edges[i] & 0xFFFFu, k = edges[i] >> 16;
    const TMeshTriangle tri = mesh.GetTriangle(f);
    if (!EdgeTouchesSphere(mesh.GetVertexPosition(tri.mVertex[k]), mesh.GetVertexPosition(tri.mVertex[(k + 1) % 3]),
                           c, r)) {
      RemoveAt(edges, i);
      continue;
    }
    RemoveValue(faces, f);
    RemoveValue(faces, tri.mNeighbour[k]);
    ++i;
  }

  for (u32 f : faces) {
    const TMeshTriangle tri = mesh.GetTriangle(f);
    if (OverlapSphereVsTriangle(c, r, mesh.GetVertexPosition(tri.mVertex[0]), mesh.GetVertexPosition(tri.mVertex[1]),
                                mesh.GetVertexPosition(tri.mVertex[2]), tri.mNormal, tri.mPlaneOffset))
      PlaneContact(c, r, tri, manifold);
  }
  // Flat vertices and edges (convexity flag 0) stand for the plane of their triangle; convex ones
  // make no contact of their own.
  for (u32 v : vertices) {
    const TMeshVertex vertex = mesh.GetVertex(v);
    if ((vertex.mFlags & 3u) == 0) PlaneContact(c, r, mesh.GetTriangle(vertex.mTriangle), manifold);
  }
  for (u32 id : edges) {
    const TMeshTriangle tri = mesh.GetTriangle(id & 0xFFFFu);
    if ((tri.EdgeFlags(id >> 16) & 3u) == 0) PlaneContact(c, r, tri, manifold);
  }

  if (manifold.mCount == 0) return 0;
  manifold.RecomputeAvg();
  return 1;
}

}  // namespace qoz::phy::col
