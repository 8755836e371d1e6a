// Fuzzes the triangle-mesh descriptor loader from resource bytes: whatever it accepts is queried
// through its tree and its mesh predicates, which follow the indices Load checked.
#include <cstddef>
#include <cstdint>

#include "phy/CMaterialManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"
#include "res/resLock.h"

using namespace qoz;
using V = GVec3<float>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), true);
  (void)ready;
  if (size > (1u << 20)) return 0;
  res::CRes loaded;
  qot::CMemInputStream in(data, u32(size));
  res::IOReader reader;
  if (!reader.Load(&in, loaded)) return 0;

  phy::CMaterialManager materials;
  phy::CTriMesh_Descriptor mesh;
  if (!mesh.Load(resLock(&loaded), &materials)) return 0;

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
