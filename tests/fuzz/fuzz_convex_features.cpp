// Fuzzes the validation of a convex mesh's separating-axis features, which stands between a mesh
// resource's "sat_specific" arrays and the queries, then runs every query and the convex contact
// routines (against a sphere, a capsule, a plane and the set itself) on the sets it accepts.
//
// Input: u8 polygon count, u8 vertex count, u8 half-edge count, u8 edge-direction count, then the
// arrays in their resource layout (24, 16, 8 and 12 bytes per element); missing bytes read as zero.
#include <cstdint>
#include <cstring>
#include <vector>

#include "phy/col/ConvexMeshContacts.h"
#include "phy/col/ConvexQueries.h"
#include "phy/col/TConvexSAT.h"

using namespace qoz;
using namespace qoz::phy::res_trimesh;

namespace {

template <class T>
std::vector<T> Take(const uint8_t*& p, size_t& left, size_t n) {
  std::vector<T> out(n);
  const size_t bytes = n * sizeof(T) < left ? n * sizeof(T) : left;
  if (bytes) std::memcpy(static_cast<void*>(out.data()), p, bytes);
  p += bytes;
  left -= bytes;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t np = data[0], nv = data[1], nh = data[2], nd = data[3];
  const uint8_t* p = data + 4;
  size_t left = size - 4;
  auto polygons = Take<TPolygonSAT>(p, left, np);
  auto vertices = Take<TVertexSAT>(p, left, nv);
  auto halfEdges = Take<THalfEdgeSAT>(p, left, nh);
  auto dirs = Take<TEdgeDirectionSAT>(p, left, nd);

  TConvexSAT f;
  if (!f.Set(u32(np), polygons.data(), u32(nv), vertices.data(), u32(nh), halfEdges.data(), u32(nd), dirs.data(), 0,
             0, 0, 0, 1))
    return 0;
  const GVec3<float> axis(0.3f, -0.5f, 0.8f), origin(1, 2, 3);
  std::vector<GVec3<float>> corners(nh);
  for (u32 i = 0; i < np; ++i) phy::col::GetPolygonVertices(f, i, corners.data());
  phy::col::GetSupportVertex(f, axis);
  phy::col::ProjectOnAxis(f, origin, axis);
  phy::col::ProjectOnAxisBounded(f, origin, axis, 0.0f);
  u32 a, b, c, d;
  phy::col::Range<float> ra, rb;
  phy::col::ProjectPairOnAxis(f, origin, axis, f, axis, origin, 0.0f, &ra, &rb, &a, &b, &c, &d);
  for (u32 v = 0; v < nv; ++v)
    for (u32 e = 0; e <= nd; ++e) phy::col::FindMostParallelEdge(f, v, e);

  GMat3x4<float> at = GMat3x4<float>::Identity();
  const GVec3<float> centre = vertices.empty() ? GVec3<float>() : vertices[0].mPosition;
  phy::col::TContactManifold m;
  phy::col::TPairCache cache;
  cache.mFlags = 0xB;
  cache.mFeature[0] = data[0] % 3 ? s32(data[1]) : -1;
  cache.mFeature[1] = s32(data[2]) - 1;
  phy::col::ContactSphereVsConvexTriMesh(centre, 0.5f, at, f, &m, &cache);
  phy::col::ContactCapsuleVsConvexTriMesh(centre, GVec3<float>(0, 0, 1), 0.5f, 1.0f, at, f, &m, &cache);
  phy::col::ContactConvexTriMeshVsPlane(at, f, GVec3<float>(0, 0, 1), -centre.z, &m, &cache);
  phy::col::ContactConvexTriMeshVsTwoSidedPlane(at, f, GVec3<float>(0, 1, 0), -centre.y, &m, &cache);
  GMat3x4<float> shifted = at;
  shifted.SetTranslation(GVec3<float>(0.1f, 0.05f, 0.2f));
  phy::col::ContactConvexVsConvexTriMesh(at, f, shifted, f, &m, &cache);
  phy::col::ContactConvexVsConvexTriMesh(at, f, shifted, f, nullptr, nullptr);
  if (m.mCount > phy::col::TContactManifold::kMaxContacts) __builtin_trap();
  return 0;
}
