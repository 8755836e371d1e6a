#include "phy/MeshContacts.h"

#include "phy/CTriMesh_Descriptor.h"
#include "phy/PhyGlobals.h"
#include "phy/ShapeMeshQueries.h"
#include "phy/TShapeTriMesh.h"
#include "phy/TStaticGlobalData.h"
#include "phy/col/MeshFan.h"
#include "phy/col/Vec3Ops.h"

namespace qoz::phy {
namespace {

using col::TContactWitness;
using Witnesses = dtl::vector<TContactWitness>;

bool IsFaceId(u32 id) { return id >= 0xFFFF0000u; }
bool IsVertexId(u32 id) { return !IsFaceId(id) && (id & 0xFFFFu) == 0xFFFFu; }
u32 VertexOf(u32 id) { return id >> 16; }
u32 EdgeOf(u32 id) { return id >> 16; }
u32 EdgeTriangleOf(u32 id) { return id & 0xFFFFu; }

// Removal moves the last element into the hole; the caller examines the same place again.
template <class T>
void RemoveAt(dtl::vector<T>& v, u32 i) {
  v[i] = v[v.size() - 1];
  v.pop_back();
}

// Removes every element from `from` on that `drop` names.
template <class TDrop>
void RemoveWhere(Witnesses& v, u32 from, TDrop&& drop) {
  for (u32 i = from; i < v.size();) {
    if (drop(v[i]))
      RemoveAt(v, i);
    else
      ++i;
  }
}

bool Contains(const dtl::vector<u32>& v, u32 value) {
  for (u32 x : v)
    if (x == value) return true;
  return false;
}

}  // namespace

void FilterMeshWitnesses(const CTriMesh_Descriptor& mesh, Witnesses& faces, Witnesses& edges, Witnesses& vertices) {
  // A face covers the edges of its own triangle and its neighbours', and its corners.
  for (const TContactWitness& face : faces) {
    const u32 t = face.mTriangle;
    if (t >= mesh.mNumFaces) continue;
    const TMeshTriangle tri = mesh.GetTriangle(t);
    RemoveWhere(edges, 0, [&](const TContactWitness& w) {
      const u32 et = EdgeTriangleOf(w.mTriangleFeature);
      return et == t || et == tri.mNeighbour[0] || et == tri.mNeighbour[1] || et == tri.mNeighbour[2];
    });
    RemoveWhere(vertices, 0, [&](const TContactWitness& w) {
      const u32 v = VertexOf(w.mTriangleFeature);
      return v == tri.mVertex[0] || v == tri.mVertex[1] || v == tri.mVertex[2];
    });
  }
  // An edge seen from both of its triangles answers once, from the witness found first.
  for (u32 i = 1; i < edges.size();) {
    const u32 k = EdgeOf(edges[i].mTriangleFeature), t = EdgeTriangleOf(edges[i].mTriangleFeature);
    bool drop = false;
    if (k < 3 && t < mesh.mNumFaces) {
      const u32 n = mesh.GetTriangle(t).mNeighbour[k];
      if (n != TMeshTriangle::kOpenBorder && n < mesh.mNumFaces) {
        const TMeshTriangle nt = mesh.GetTriangle(n);
        const u32 back = nt.mNeighbour[0] == t ? 0u : nt.mNeighbour[1] == t ? 1u : 2u;
        const u32 twin = col::EdgeFeatureId(back, n);
        for (u32 j = 0; j < i && !drop; ++j) drop = edges[j].mTriangleFeature == twin;
      }
    }
    if (drop)
      RemoveAt(edges, i);
    else
      ++i;
  }
  // An edge covers both of its ends.
  for (const TContactWitness& edge : edges) {
    const u32 k = EdgeOf(edge.mTriangleFeature), t = EdgeTriangleOf(edge.mTriangleFeature);
    if (k >= 3 || t >= mesh.mNumFaces) continue;
    const TMeshTriangle tri = mesh.GetTriangle(t);
    const u32 a = tri.mVertex[k], b = tri.mVertex[(k + 1) % 3];
    RemoveWhere(vertices, 0, [&](const TContactWitness& w) {
      const u32 v = VertexOf(w.mTriangleFeature);
      return v == a || v == b;
    });
  }
  for (u32 i = 1; i < vertices.size();) {
    bool drop = false;
    for (u32 j = 0; j < i && !drop; ++j) drop = vertices[j].mTriangleFeature == vertices[i].mTriangleFeature;
    if (drop)
      RemoveAt(vertices, i);
    else
      ++i;
  }
}

namespace {

// The triangles whose face witnesses may merge with one on t: its neighbours across flagged edges
// and the fans of its flagged corners. A fan walk is bounded by the triangle count and ends where
// the links do not lead back (MeshFan.h).
void Neighbourhood(const CTriMesh_Descriptor& mesh, u32 t, dtl::vector<u32>& out) {
  out.clear();
  if (t >= mesh.mNumFaces) return;
  const TMeshTriangle tri = mesh.GetTriangle(t);
  for (u32 k = 0; k < 3; ++k)
    if ((tri.EdgeFlags(k) & 3u) == 1u && tri.mNeighbour[k] != TMeshTriangle::kOpenBorder)
      out.push_back(tri.mNeighbour[k]);
  for (u32 c = 0; c < 3; ++c) {
    const u32 vertex = tri.mVertex[c];
    if (vertex >= mesh.mNumVertices) continue;
    const TMeshVertex record = mesh.GetVertex(vertex);
    if ((record.mFlags & 3u) != 1u) continue;
    col::WalkVertexFan(mesh, vertex, record.mTriangle, false, [&](u32 fanTriangle, const TMeshTriangle&, u32) {
      if (fanTriangle != t) out.push_back(fanTriangle);
    });
  }
}

}  // namespace

u32 MergeMeshFaceWitnesses(const CTriMesh_Descriptor& mesh, Witnesses& faces, dtl::vector<u32>& neighbourhood,
                           dtl::vector<u32>& matches) {
  u32 pass = 0;
  while (pass < kMaxFaceMergePasses) {
    ++pass;
    if (faces.size() < 2) break;
    bool changed = false;
    for (u32 i = 1; i < faces.size();) {
      Neighbourhood(mesh, faces[i].mTriangle, neighbourhood);
      matches.clear();
      for (u32 j = 0; j < i; ++j)
        if (Contains(neighbourhood, faces[j].mTriangle)) matches.push_back(j);
      if (matches.empty()) {
        ++i;
        continue;
      }
      // The shallower of the two stands for both.
      if (faces[i].mDepth < faces[matches[0]].mDepth) faces[matches[0]] = faces[i];
      RemoveAt(faces, i);
      if (matches.size() >= 2) changed = true;
    }
    if (!changed) break;
  }
  return pass;
}

namespace {

void RemoveDuplicateContacts(col::TContactManifold& m, float radius) {
  const float rho = (radius + radius) * 0.05f;
  const float rhoSq = rho * rho;
  for (u32 i = 1; i < m.mCount;) {
    bool drop = false;
    for (u32 j = 0; j < i && !drop; ++j)
      drop = col::v3::LengthSq(col::v3::Sub(m.mPoints[i].mPointA, m.mPoints[j].mPointA)) < rhoSq &&
             col::v3::LengthSq(col::v3::Sub(m.mPoints[i].mPointB, m.mPoints[j].mPointB)) < rhoSq;
    if (drop)
      m.mPoints[i] = m.mPoints[--m.mCount];
    else
      ++i;
  }
}

// Appends each witness's contacts while the manifold has room: with more witnesses than room the
// later ones are left out.
void CollideWitnesses(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                      const Witnesses& witnesses, col::TContactManifold* manifold) {
  for (const TContactWitness& w : witnesses) {
    if (manifold->mCount >= col::TContactManifold::kMaxContacts) return;
    shape->CollideTriangle(frame, mesh, w, manifold, nullptr);
  }
}

// Lists for the gathering when the module is down.
struct TOwnScratch {
  Witnesses faces, edges, vertices;
  dtl::vector<u32> neighbourhood, matches;
  TMeshContactScratch View() { return {&faces, &edges, &vertices, &neighbourhood, &matches}; }
};

bool GatherOnMesh(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                  col::TContactManifold* manifold) {
  dtl::vector<u16> own;
  dtl::vector<u16>* scratch = MeshCandidateScratch();
  dtl::vector<u16>& candidates = scratch ? *scratch : own;
  if (!QueryMeshCandidates(shape, frame, mesh, candidates) || candidates.empty()) return false;
  return ContactShapeVsTriangles(shape, frame, mesh, candidates.data(), u32(candidates.size()), manifold);
}

const CTriMesh_Descriptor* MeshOf(const IShape* mesh) {
  const CTriMesh_Descriptor* d = static_cast<const TShapeTriMesh*>(mesh)->mMesh;
  return d && d->mValid ? d : nullptr;
}

}  // namespace

bool ContactShapeVsTriangles(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                             const u16* triangles, u32 count, col::TContactManifold* manifold) {
  TStaticGlobalData* data = GetStaticGlobalData();
  if (data)
    return ContactShapeVsTriangles(
        shape, frame, mesh, triangles, count, manifold,
        {&data->mWitnesses0, &data->mWitnesses1, &data->mWitnesses2, &data->mWords0, &data->mWords1});
  TOwnScratch own;
  return ContactShapeVsTriangles(shape, frame, mesh, triangles, count, manifold, own.View());
}

bool ContactShapeVsTriangles(const IShape* shape, const GMat3x4<float>& frame, const CTriMesh_Descriptor* mesh,
                             const u16* triangles, u32 count, col::TContactManifold* manifold,
                             const TMeshContactScratch& scratch) {
  if (!shape || !mesh || !mesh->mValid || !triangles || !manifold) return false;
  Witnesses& faces = *scratch.mFaces;
  Witnesses& edges = *scratch.mEdges;
  Witnesses& vertices = *scratch.mVertices;
  faces.clear();
  edges.clear();
  vertices.clear();
  for (u32 i = 0; i < count; ++i) {
    if (triangles[i] >= mesh->mNumFaces) continue;
    TContactWitness w;
    w.mResult = TContactWitness::kNone;
    if (!shape->TestTriangle(frame, mesh, triangles[i], w)) continue;
    const u32 id = w.mTriangleFeature;
    (IsFaceId(id) ? faces : IsVertexId(id) ? vertices : edges).push_back(w);
  }
  if (faces.empty() && edges.empty() && vertices.empty()) return false;

  FilterMeshWitnesses(*mesh, faces, edges, vertices);
  const u32 kind = shape->GetKind();
  if (faces.size() >= 2 && (kind == kShapeBox || kind == kShapeConvexTriMesh))
    MergeMeshFaceWitnesses(*mesh, faces, *scratch.mNeighbourhood, *scratch.mMatches);

  manifold->mNormal = GVec3<float>();
  manifold->mDepth = 0.0f;
  manifold->mCount = 0;
  CollideWitnesses(shape, frame, mesh, faces, manifold);
  CollideWitnesses(shape, frame, mesh, edges, manifold);
  CollideWitnesses(shape, frame, mesh, vertices, manifold);

  RemoveDuplicateContacts(*manifold, shape->mBoundingRadius);
  manifold->RecomputeAvg();
  return manifold->mCount != 0;
}

bool ContactShapeVsFullMesh(const IShape* shape, const GMat3x4<float>& frame, const IShape* meshShape,
                            const GMat3x4<float>& meshFrame, col::TContactManifold* manifold, col::TPairCache*) {
  const CTriMesh_Descriptor* mesh = MeshOf(meshShape);
  if (!mesh || !manifold) return false;
  GMat3x4<float> local;
  gla::Mul_InvMat3x4_Mat3x4(local, meshFrame, frame, false);
  if (!GatherOnMesh(shape, local, mesh, manifold)) return false;
  manifold->TransformAndRecomputeAvg(meshFrame);
  return true;
}

bool ContactShapeVsGroundMesh(const IShape* shape, const GMat3x4<float>& frame, const IShape* meshShape,
                              const GMat3x4<float>&, col::TContactManifold* manifold, col::TPairCache*) {
  const CTriMesh_Descriptor* mesh = MeshOf(meshShape);
  if (!mesh || !manifold) return false;
  return GatherOnMesh(shape, frame, mesh, manifold);
}

}  // namespace qoz::phy
