// Fuzzes the triangle-mesh descriptor loader from resource bytes: whatever it accepts is queried
// through its tree and its mesh predicates, which follow the indices Load checked.
#include <cstddef>
#include <cstdint>

#include "FuzzMeshInput.h"

using namespace qoz;
using V = GVec3<float>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TMeshInput input;
  if (!input.Load(data, size)) return 0;
  phy::CTriMesh_Descriptor& mesh = input.mMesh;

  const V centre = (mesh.mMin + mesh.mMax) * 0.5f;
  const V from[3] = {mesh.mMin - V(1, 1, 1), mesh.mMax + V(1, 1, 1), V(centre.x, centre.y, mesh.mMax.z + 1)};
  for (const V& o : from) {
    const V d = centre - o;
    phy::col::Ray3f ray{o, d, 0.0f, 1.0f};
    float tHit = 0.0f;
    mesh.mTree.HitRay(ray, 0, tHit);
    phy::col::ThickRay3f thick{o, d, V(0, 0, 0), 0.0f, 1.0f, 0.1f};
    mesh.mTree.HitThickRay(thick, -1, tHit);
    mesh.RayHitDistance(o, d);
    u32 lo = 0, hi = 0;
    mesh.ExtremeVertices(d, lo, hi);
    mesh.SupportVertex(d);
  }
  if (mesh.mNumFaces > 0) {
    mesh.IsInsideTriangleVolume(centre, 0);
    for (u32 k = 0; k < 3; ++k) mesh.IsInEdgeRegion(centre, 0, k);
  }
  return 0;
}
