// Fuzzes the contact kernels against mesh triangles with meshes from resource bytes: whatever the
// descriptor loader accepts is used both as the triangle mesh and as a convex mesh, with spheres,
// capsules and boxes placed about its triangles. The kernels follow the mesh's adjacency, which the
// loader checks only for range: fan walks must end and contacts stay within the manifold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzMeshInput.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/Clipping.h"
#include "phy/col/MeshTriangleContacts.h"

using namespace qoz;
using namespace qoz::phy::col;
using V = GVec3<float>;

namespace {

constexpr u32 kMaxTriangles = 48;
// Fan walks may take as many steps as the mesh has triangles, each one searching the touched list.
constexpr u32 kMaxFaces = 4096;
constexpr u32 kMaxCandidates = 512;
// The convex mesh's separating-axis test costs faces x vertices per triangle.
constexpr u32 kMaxHullWork = 20000;

GMat3x4<float> Placed(const V& at, float turn) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  const float c = 1.0f - turn * turn * 0.5f, s = turn;
  m.SetColumn(0, V(c, s, 0));
  m.SetColumn(1, V(-s, c, 0));
  m.SetTranslation(at);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TMeshInput input;
  if (!input.Load(data, size)) return 0;
  const phy::CTriMesh_Descriptor& mesh = input.mMesh;
  if (mesh.mNumFaces == 0 || mesh.mNumFaces > kMaxFaces) return 0;

  const bool hullSmall = u64(mesh.mNumFaces) * mesh.mNumVertices <= kMaxHullWork;
  std::vector<u16> candidates;
  for (u32 t = 0; t < mesh.mNumFaces && t < kMaxCandidates; ++t) candidates.push_back(u16(t));

  TContactManifold manifold;
  for (u32 t = 0; t < mesh.mNumFaces && t < kMaxTriangles; ++t) {
    const phy::TMeshTriangle tri = mesh.GetTriangle(t);
    V corner[3];
    for (u32 k = 0; k < 3; ++k) corner[k] = mesh.GetVertexPosition(tri.mVertex[k]);
    const V centroid = (corner[0] + corner[1] + corner[2]) * (1.0f / 3.0f);
    const V at = centroid + tri.mNormal * 0.2f;
    const GMat3x4<float> frame = Placed(at, 0.3f);

    TContactWitness w;
    if (OverlapCapsuleVsTriangle(at, frame.Column(1), 0.5f, 1.0f, mesh, t, w))
      ContactCapsuleVsTriangle(at, frame.Column(1), 0.5f, 1.0f, mesh, w, manifold);
    if (OverlapBoxVsTriangle(frame, V(0.4f, 0.3f, 0.5f), mesh, t, w))
      ContactBoxVsTriangle(frame, V(0.4f, 0.3f, 0.5f), mesh, w, manifold);
    if (hullSmall && OverlapConvexTriMeshVsTriangle(Placed(centroid, 0.1f), mesh, mesh, t, w))
      ContactConvexTriMeshVsTriangle(Placed(centroid, 0.1f), mesh, mesh, w, manifold);
    // Witnesses naming features of every kind, read as they come.
    w.mShapeFeature = u32(t) * 0x9E3779B9u;
    w.mTriangleFeature = (t & 1) ? phy::col::EdgeFeatureId(t % 3, t) : phy::col::VertexFeatureId(tri.mVertex[t % 3]);
    ContactCapsuleVsTriangle(at, frame.Column(1), 0.5f, 1.0f, mesh, w, manifold);
    ContactBoxVsTriangle(frame, V(0.4f, 0.3f, 0.5f), mesh, w, manifold);
    if (hullSmall) {
      ContactConvexTriMeshVsTriangle(frame, mesh, mesh, w, manifold);
      ClipIncidentTriMeshFeature(frame, mesh, corner, 3, tri.mNormal, tri.mPlaneOffset, manifold);
    }
    ContactSphereVsTriangles(at, 0.5f, mesh, candidates.data(), u32(candidates.size()), manifold);
    if (manifold.mCount > TContactManifold::kMaxContacts) __builtin_trap();
    if (manifold.mCount == TContactManifold::kMaxContacts) manifold.mCount = 0;
  }

  phy::TShapeGroundTriMesh ground;
  ground.mMesh = &mesh;
  const V points[2] = {(mesh.mMin + mesh.mMax) * 0.5f, mesh.mMin};
  const float radius = 0.5f;
  phy::col::TProjectionData out[2];
  ground.ProjectPoints(GMat3x4<float>::Identity(), 2, points, true, &radius, out);
  return 0;
}
