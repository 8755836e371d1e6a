// Recast arrays as a navigation file would carry them: counts, arrays that may fall short of them
// and any values, handed to the Detour mesh builder, then queried when it accepts them.
#include <cstddef>
#include <cstdint>

#include "Nav/CDetourMesh.h"

namespace {

struct TReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Short() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  using namespace qoz::game;
  TReader in{data, size};
  TNavPolyMesh poly;
  TNavDetailMesh detail;
  poly.numVerts = in.Byte();
  poly.numPolys = in.Byte() & 0x1F;
  poly.maxPolys = poly.numPolys;
  poly.vertsPerPoly = in.Byte() & 7;
  detail.numMeshes = in.Byte() & 0x1F;
  detail.numVerts = in.Byte();
  detail.numTris = in.Byte();
  // Each bit takes one element off an array, so that short arrays meet their counts.
  const uint8_t shortBy = in.Byte();
  const auto len = [shortBy](uint64_t need, int bit) {
    return (shortBy >> bit & 1) && need > 0 ? need - 1 : need;
  };
  poly.cellSize = 0.5f;
  poly.cellHeight = 0.2f;
  for (int k = 0; k < 3; ++k) poly.boundsMax[k] = 64.0f;
  for (uint64_t i = 0, n = len(uint64_t{poly.numVerts} * 3, 0); i < n; ++i) poly.verts.push_back(in.Byte());
  for (uint64_t i = 0, n = len(uint64_t{poly.numPolys} * poly.vertsPerPoly * 2, 1); i < n; ++i)
    poly.polys.push_back(in.Short());
  for (uint64_t i = 0, n = len(poly.numPolys, 2); i < n; ++i) poly.regs.push_back(1);
  for (uint64_t i = 0, n = len(poly.numPolys, 3); i < n; ++i) poly.flags.push_back(0);
  for (uint64_t i = 0, n = len(poly.numPolys, 4); i < n; ++i) poly.areas.push_back(63);
  for (uint64_t i = 0, n = len(uint64_t{detail.numMeshes} * 4, 5); i < n; ++i) detail.meshes.push_back(in.Byte());
  for (uint64_t i = 0, n = len(uint64_t{detail.numVerts} * 3, 6); i < n; ++i)
    detail.verts.push_back(static_cast<float>(in.Byte()) * 0.5f);
  for (uint64_t i = 0, n = len(uint64_t{detail.numTris} * 4, 7); i < n; ++i) detail.tris.push_back(in.Byte());

  CDetourMesh mesh;
  if (!mesh.Build(poly, detail)) return 0;
  const GVec3<float> a(static_cast<float>(in.Byte()) * 0.25f, -static_cast<float>(in.Byte()) * 0.25f, 0.0f);
  const GVec3<float> b(static_cast<float>(in.Byte()) * 0.25f, -static_cast<float>(in.Byte()) * 0.25f, 0.0f);
  u32 ref = 0;
  GVec3<float> at;
  mesh.FindNearestPoly(a, &ref, &at);
  CNavPath path;
  mesh.FindPath(a, b, &path);
  return 0;
}
