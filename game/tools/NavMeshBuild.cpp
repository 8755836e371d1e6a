// Makes a level's navigation files from its physics document: the static boxes of the level become
// triangles, Recast turns them into its polygon and detail meshes (for a walker 2 units high, 0.5
// wide that climbs 0.2), and every mesh edge from which a walker can drop to a lower floor becomes a
// link. Both files are written in the text resource form the game packs:
//   - the mesh file: { .polymesh { ... } .polymeshdetail { ... } } in Recast's own layout;
//   - the links file: { .links [ { .portalin [ A B ] .portalout [ C D ] } ... ] }, navigation space
//     (y up), each edge 0.8 above its floor as the level loader expects.
// Run by scripts/navmesh, never by hand.
//
// usage: quillbrawler_navmesh <physics document> <mesh output> <links output>
#include <Recast.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/ResFile.h"
#include "res/ResModule.h"
#include "res/resLock.h"
#include "sal/platform.h"

namespace {

using namespace qoz;

// The walker the game's navigation queries assume.
constexpr float kCellSize = 0.1f;
constexpr float kCellHeight = 0.05f;
constexpr float kWalkerHeight = 2.0f;
constexpr float kWalkerClimb = 0.2f;
constexpr float kWalkerRadius = 0.5f;
constexpr float kMaxSlope = 45.0f;
constexpr int kVertsPerPoly = 6;
// A link lands this far beyond its edge, past the walls' erosion of the floor below.
constexpr float kLandingReach = 1.5f;
// Drops smaller than this are steps, not links.
constexpr float kMinDrop = 0.5f;
constexpr float kPortalHeight = 0.8f;

struct V3 {
  float x, y, z;
};

V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

V3 Rotate(const float* q, V3 v) {  // q = (x, y, z, w)
  const V3 u{q[0], q[1], q[2]};
  const float w = q[3];
  const V3 t = Cross(u, v);
  const V3 t2{2 * t.x, 2 * t.y, 2 * t.z};
  const V3 c = Cross(u, t2);
  return {v.x + w * t2.x + c.x, v.y + w * t2.y + c.y, v.z + w * t2.z + c.z};
}

// Game (z up) to navigation (y up).
V3 ToNav(V3 g) { return {g.x, g.z, -g.y}; }

bool ReadFloats(const resLock& dict, const char* key, float* out, u32 n) {
  const resLock cell = dict.DictFind(key);
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetElemSize() != 4 || cell.GetSize() < n || !cell.GetBinPtr())
    return false;
  std::memcpy(out, cell.GetBinPtr(), n * 4);
  for (u32 i = 0; i < n; ++i)
    if (!std::isfinite(out[i])) return false;
  return true;
}

struct TMesh {
  std::vector<float> verts;  // navigation space
  std::vector<int> tris;
};

// The twelve triangles of a box, each wound to face away from the box's centre.
void AddBox(TMesh& mesh, const float* pos, const float* rot, const float* half, const float* offset) {
  const V3 centre = ToNav(V3{pos[0], pos[1], pos[2]});
  V3 corners[8];
  for (int i = 0; i < 8; ++i) {
    V3 local{(i & 1 ? 1 : -1) * half[0], (i & 2 ? 1 : -1) * half[1], (i & 4 ? 1 : -1) * half[2]};
    local = Rotate(offset + 3, local);
    local = {local.x + offset[0], local.y + offset[1], local.z + offset[2]};
    const V3 world = Rotate(rot, local);
    corners[i] = ToNav(V3{world.x + pos[0], world.y + pos[1], world.z + pos[2]});
  }
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  const int base = int(mesh.verts.size() / 3);
  for (const V3& c : corners) mesh.verts.insert(mesh.verts.end(), {c.x, c.y, c.z});
  for (const auto& f : kFaces) {
    const int tri[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
    for (const auto& t : tri) {
      const V3 a = corners[t[0]], b = corners[t[1]], c = corners[t[2]];
      const V3 n = Cross(Sub(b, a), Sub(c, a));
      const V3 mid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
      const bool outward = Dot(n, Sub(mid, centre)) >= 0.0f;
      mesh.tris.insert(mesh.tris.end(), {base + t[0], base + (outward ? t[1] : t[2]), base + (outward ? t[2] : t[1])});
    }
  }
}

bool ReadBoxes(const resLock& root, TMesh& mesh) {
  const resLock childs = root.DictFind("Scene").DictFind("Childs");
  if (childs.GetType() != res::TYPE_DICT) {
    std::fprintf(stderr, "quillbrawler_navmesh: the physics document has no Scene/Childs\n");
    return false;
  }
  for (u32 i = 0; i < childs.GetSize(); ++i) {
    const resLock desc = childs.DictVal(i).DictFind("phy").DictFind("phyGeom_Descriptor");
    const resLock box = desc.DictFind("shape").DictFind("box");
    float pos[3], rot[4], half[3], offset[7];
    if (box.GetType() != res::TYPE_DICT || !ReadFloats(desc, "pos", pos, 3) || !ReadFloats(desc, "rot", rot, 4) ||
        !ReadFloats(box, "half_sizes", half, 3) || !ReadFloats(box, "posquat_s2p", offset, 7)) {
      std::fprintf(stderr, "quillbrawler_navmesh: node %u is not a box this tool reads\n", i);
      return false;
    }
    AddBox(mesh, pos, rot, half, offset);
  }
  return !mesh.tris.empty();
}

// The highest upward-facing surface under (x, z) between the heights low and high; false when none.
bool SurfaceBelow(const TMesh& mesh, float x, float z, float low, float high, float* height) {
  bool found = false;
  for (size_t t = 0; t + 2 < mesh.tris.size(); t += 3) {
    const float* a = &mesh.verts[mesh.tris[t] * 3];
    const float* b = &mesh.verts[mesh.tris[t + 1] * 3];
    const float* c = &mesh.verts[mesh.tris[t + 2] * 3];
    const float ux = b[0] - a[0], uz = b[2] - a[2], vx = c[0] - a[0], vz = c[2] - a[2];
    const float det = ux * vz - uz * vx;
    if (std::fabs(det) < 1e-9f) continue;
    const float px = x - a[0], pz = z - a[2];
    const float s = (px * vz - pz * vx) / det, r = (ux * pz - uz * px) / det;
    if (s < 0 || r < 0 || s + r > 1) continue;
    const V3 n = Cross(Sub(V3{b[0], b[1], b[2]}, V3{a[0], a[1], a[2]}), Sub(V3{c[0], c[1], c[2]}, V3{a[0], a[1], a[2]}));
    if (n.y <= 0.0f) continue;
    const float h = a[1] + s * (b[1] - a[1]) + r * (c[1] - a[1]);
    if (h < low || h > high || (found && h <= *height)) continue;
    *height = h;
    found = true;
  }
  return found;
}

void WriteArray(FILE* out, const char* key, const std::vector<double>& values, bool integers) {
  std::fprintf(out, "    .%s [", key);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % 12 == 0) std::fprintf(out, "\n     ");
    if (integers) std::fprintf(out, " %lld", static_cast<long long>(values[i]));
    else std::fprintf(out, " %.5f", values[i]);
  }
  std::fprintf(out, " ]\n");
}

template <class T>
std::vector<double> Values(const T* data, size_t n) {
  return std::vector<double>(data, data + n);
}

bool WriteMesh(const char* path, const rcPolyMesh& pm, const rcPolyMeshDetail& dm) {
  FILE* out = std::fopen(path, "w");
  if (!out) return false;
  std::fprintf(out, "// Navigation mesh of the level, made by scripts/navmesh from its physics: do not edit.\n{\n");
  std::fprintf(out, "  .polymesh {\n    .numverts %d .numpolys %d .maxpolys %d .numvertexperpoly %d\n", pm.nverts, pm.npolys,
               pm.maxpolys, pm.nvp);
  std::fprintf(out, "    .cellsize %.5f .cellheight %.5f\n", pm.cs, pm.ch);
  std::fprintf(out, "    .boundsmin [ %.5f %.5f %.5f ] .boundsmax [ %.5f %.5f %.5f ]\n", pm.bmin[0], pm.bmin[1], pm.bmin[2],
               pm.bmax[0], pm.bmax[1], pm.bmax[2]);
  WriteArray(out, "verts", Values(pm.verts, size_t(pm.nverts) * 3), true);
  WriteArray(out, "polys", Values(pm.polys, size_t(pm.npolys) * pm.nvp * 2), true);
  WriteArray(out, "regs", Values(pm.regs, size_t(pm.npolys)), true);
  WriteArray(out, "flags", Values(pm.flags, size_t(pm.npolys)), true);
  WriteArray(out, "areas", Values(pm.areas, size_t(pm.npolys)), true);
  std::fprintf(out, "  }\n  .polymeshdetail {\n    .nummeshes %d .numverts %d .numtris %d\n", dm.nmeshes, dm.nverts, dm.ntris);
  WriteArray(out, "meshes", Values(dm.meshes, size_t(dm.nmeshes) * 4), true);
  WriteArray(out, "verts", Values(dm.verts, size_t(dm.nverts) * 3), false);
  WriteArray(out, "tris", Values(dm.tris, size_t(dm.ntris) * 4), true);
  std::fprintf(out, "  }\n}\n");
  return std::fclose(out) == 0;
}

// Every polygon edge without a neighbour whose outside drops to a floor at least kMinDrop lower.
bool WriteLinks(const char* path, const rcPolyMesh& pm, const TMesh& level) {
  FILE* out = std::fopen(path, "w");
  if (!out) return false;
  std::fprintf(out, "// Drop links of the level, made by scripts/navmesh from its physics: do not edit.\n{ .links [\n");
  int count = 0;
  for (int p = 0; p < pm.npolys; ++p) {
    const unsigned short* poly = &pm.polys[p * pm.nvp * 2];
    int n = 0;
    while (n < pm.nvp && n < kVertsPerPoly && poly[n] != RC_MESH_NULL_IDX) ++n;
    V3 v[kVertsPerPoly];
    V3 centroid{0, 0, 0};
    for (int k = 0; k < n; ++k) {
      const unsigned short* c = &pm.verts[poly[k] * 3];
      v[k] = {pm.bmin[0] + c[0] * pm.cs, pm.bmin[1] + c[1] * pm.ch, pm.bmin[2] + c[2] * pm.cs};
      centroid = {centroid.x + v[k].x / n, centroid.y + v[k].y / n, centroid.z + v[k].z / n};
    }
    for (int k = 0; k < n; ++k) {
      if (poly[pm.nvp + k] != RC_MESH_NULL_IDX) continue;
      V3 a = v[k], b = v[(k + 1) % n];
      // The loader takes (E.z, -E.x) as the edge's outward normal.
      V3 e = Sub(b, a);
      const V3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
      if (e.z * (mid.x - centroid.x) - e.x * (mid.z - centroid.z) < 0.0f) {
        std::swap(a, b);
        e = Sub(b, a);
      }
      const float len = std::sqrt(e.x * e.x + e.z * e.z);
      if (len <= 0.0f) continue;
      const float nx = e.z / len, nz = -e.x / len;
      const V3 c{a.x + nx * kLandingReach, 0, a.z + nz * kLandingReach};
      const V3 d{b.x + nx * kLandingReach, 0, b.z + nz * kLandingReach};
      float hc = 0, hd = 0;
      const float top = std::fmin(a.y, b.y) - kMinDrop;
      if (!SurfaceBelow(level, c.x, c.z, -1e6f, top, &hc) || !SurfaceBelow(level, d.x, d.z, -1e6f, top, &hd)) continue;
      std::fprintf(out, "  { .portalin [ %.5f %.5f %.5f %.5f %.5f %.5f ] .portalout [ %.5f %.5f %.5f %.5f %.5f %.5f ] }\n",
                   a.x, a.y + kPortalHeight, a.z, b.x, b.y + kPortalHeight, b.z, c.x, hc + kPortalHeight, c.z, d.x,
                   hd + kPortalHeight, d.z);
      ++count;
    }
  }
  std::fprintf(out, "] }\n");
  std::printf("quillbrawler_navmesh: %d polygons, %d links\n", pm.npolys, count);
  return std::fclose(out) == 0;
}

int Build(const char* physicsPath, const char* meshPath, const char* linksPath) {
  std::ifstream in(physicsPath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qot::CMemInputStream stream(text.data(), u32(text.size()));
  res::CRes resource;
  if (!in || !res::ParseTextToRes(&stream, resource)) {
    std::fprintf(stderr, "quillbrawler_navmesh: %s is not a readable text resource\n", physicsPath);
    return 1;
  }
  TMesh level;
  if (!ReadBoxes(resLock(&resource), level)) return 1;

  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = kCellSize;
  cfg.ch = kCellHeight;
  cfg.walkableSlopeAngle = kMaxSlope;
  cfg.walkableHeight = int(std::ceil(kWalkerHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(kWalkerClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(kWalkerRadius / cfg.cs));
  cfg.maxEdgeLen = int(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = kVertsPerPoly;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  const int nverts = int(level.verts.size() / 3), ntris = int(level.tris.size() / 3);
  rcCalcBounds(level.verts.data(), nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcHeightfield* hf = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* cset = rcAllocContourSet();
  rcPolyMesh* pm = rcAllocPolyMesh();
  rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
  std::vector<unsigned char> areas(size_t(ntris), 0);
  bool ok = hf && chf && cset && pm && dm &&
            rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  if (ok) {
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, level.verts.data(), nverts, level.tris.data(), ntris,
                            areas.data());
    ok = rcRasterizeTriangles(&ctx, level.verts.data(), nverts, level.tris.data(), areas.data(), ntris, *hf,
                              cfg.walkableClimb);
  }
  if (ok) {
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) &&
         rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) && rcBuildDistanceField(&ctx, *chf) &&
         rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
         rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
         rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm) &&
         rcBuildPolyMeshDetail(&ctx, *pm, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dm);
  }
  int result = 0;
  if (!ok || pm->npolys == 0) {
    std::fprintf(stderr, "quillbrawler_navmesh: Recast could not build a walkable mesh from %s\n", physicsPath);
    result = 1;
  } else if (!WriteMesh(meshPath, *pm, *dm) || !WriteLinks(linksPath, *pm, level)) {
    std::fprintf(stderr, "quillbrawler_navmesh: cannot write %s or %s\n", meshPath, linksPath);
    result = 1;
  }
  rcFreePolyMeshDetail(dm);
  rcFreePolyMesh(pm);
  rcFreeContourSet(cset);
  rcFreeCompactHeightfield(chf);
  rcFreeHeightField(hf);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quillbrawler_navmesh <physics document> <mesh output> <links output>\n");
    return 2;
  }
  sal::SetCommandLine(1, argv);
  qot::GetRuntimeModule();
  res::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res") != 0) {
    std::fprintf(stderr, "quillbrawler_navmesh: the runtime did not start\n");
    return 1;
  }
  const int result = Build(argv[1], argv[2], argv[3]);
  qot::UnloadAllModules();
  return result;
}
