#include "Nav/CDetourMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstdio>

namespace qoz::game {

namespace {

constexpr u16 kNullIndex = 0xFFFF;        // an unused vertex slot or an edge without a neighbour
constexpr u16 kPortalBit = 0x8000;        // an edge on the tile border, not a polygon index
constexpr u8 kBoundaryEdges = 0x15;        // the boundary bit of each of a triangle's three edges
constexpr int kSearchNodes = 2048;
constexpr int kMaxPathPolys = 48;
constexpr int kMaxPathPoints = 48;
constexpr float kMinBoundsWidth = 1.0f;

bool Finite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Counts come from files: the products are taken in 64 bits so that no count wraps to a small size.
bool Holds(size_t have, u64 count, u64 each) { return have >= count * each; }

}  // namespace

dtQueryFilter NavDefaultFilter() {
  dtQueryFilter filter;
  filter.setIncludeFlags(0xFFFF);
  filter.setExcludeFlags(0);
  return filter;
}

GVec3<float> GameToNav(const GVec3<float>& p) { return GVec3<float>(p.x, p.z, -p.y); }
GVec3<float> NavToGame(const GVec3<float>& p) { return GVec3<float>(p.x, -p.z, p.y); }

bool CDetourMesh::Refuse(const char* why) {
  mError = why;
  std::fprintf(stderr, "navigation mesh: %s\n", why);
  return false;
}

void CDetourMesh::Release() {
  dtFreeNavMeshQuery(mQuery);
  dtFreeNavMesh(mMesh);
  mQuery = nullptr;
  mMesh = nullptr;
}

bool CDetourMesh::Build(const TNavPolyMesh& poly, const TNavDetailMesh& detail, const TNavDropConnections* drops) {
  Release();
  mError = "";
  const u32 nvp = poly.vertsPerPoly;
  if (poly.numPolys == 0) return Refuse("no polygons");
  if (nvp < 3 || nvp > DT_VERTS_PER_POLYGON) return Refuse("vertices per polygon out of range");
  // Detour keeps vertex indices in 16 bits and reserves 0xFFFF.
  if (poly.numVerts == 0 || poly.numVerts >= kNullIndex) return Refuse("vertex count out of range");
  if (poly.numPolys >= kPortalBit) return Refuse("polygon count out of range");
  if (poly.maxPolys != 0 && poly.maxPolys < poly.numPolys) return Refuse("polygon count above its capacity");
  if (!Holds(poly.verts.size(), poly.numVerts, 3)) return Refuse("vertex array shorter than its count");
  if (!Holds(poly.polys.size(), poly.numPolys, u64{nvp} * 2)) return Refuse("polygon array shorter than its count");
  if (!Holds(poly.regs.size(), poly.numPolys, 1) || !Holds(poly.flags.size(), poly.numPolys, 1) ||
      !Holds(poly.areas.size(), poly.numPolys, 1))
    return Refuse("region, flag or area array shorter than the polygon count");
  if (!Finite(&poly.cellSize, 1) || !Finite(&poly.cellHeight, 1) || poly.cellSize <= 0.0f || poly.cellHeight <= 0.0f)
    return Refuse("cell size or height not a positive number");
  if (!Finite(poly.boundsMin, 3) || !Finite(poly.boundsMax, 3)) return Refuse("bounds not finite");
  // Detour makes the bounds one tile and counts query boxes in tile widths: a level narrower than a
  // walker would make every wide query walk millions of tiles.
  if (!(poly.boundsMax[0] - poly.boundsMin[0] >= kMinBoundsWidth) || !(poly.boundsMax[2] - poly.boundsMin[2] >= kMinBoundsWidth))
    return Refuse("bounds narrower than one unit");

  for (u32 i = 0; i < poly.numPolys; ++i) {
    const u16* p = &poly.polys[size_t{i} * nvp * 2];
    u32 used = 0;
    while (used < nvp && p[used] != kNullIndex) {
      if (p[used] >= poly.numVerts) return Refuse("polygon vertex index past the vertices");
      ++used;
    }
    if (used < 3) return Refuse("polygon with fewer than three vertices");
    for (u32 j = used; j < nvp; ++j)
      if (p[j] != kNullIndex) return Refuse("polygon vertex after its end");
    for (u32 j = 0; j < used; ++j) {
      const u16 nei = p[nvp + j];
      if (nei != kNullIndex && !(nei & kPortalBit) && nei >= poly.numPolys)
        return Refuse("polygon neighbour past the polygons");
    }
  }

  const bool hasDetail = detail.numMeshes != 0;
  if (hasDetail) {
    // Detour reads one sub-mesh per polygon.
    if (detail.numMeshes != poly.numPolys) return Refuse("detail sub-mesh count differs from the polygon count");
    if (!Holds(detail.meshes.size(), detail.numMeshes, 4)) return Refuse("detail sub-mesh array shorter than its count");
    if (!Holds(detail.verts.size(), detail.numVerts, 3)) return Refuse("detail vertex array shorter than its count");
    if (!Holds(detail.tris.size(), detail.numTris, 4)) return Refuse("detail triangle array shorter than its count");
    if (!Finite(detail.verts.data(), size_t{detail.numVerts} * 3)) return Refuse("detail vertex not finite");
    for (u32 i = 0; i < detail.numMeshes; ++i) {
      const u32* m = &detail.meshes[size_t{i} * 4];
      const u64 vertBase = m[0], vertCount = m[1], triBase = m[2], triCount = m[3];
      u32 polyVerts = 0;
      while (polyVerts < nvp && poly.polys[size_t{i} * nvp * 2 + polyVerts] != kNullIndex) ++polyVerts;
      // The first vertices of a sub-mesh repeat its polygon's.
      if (vertCount < polyVerts || vertCount > 255) return Refuse("detail sub-mesh vertex count out of range");
      if (vertBase + vertCount > detail.numVerts) return Refuse("detail sub-mesh past the detail vertices");
      if (triBase + triCount > detail.numTris || triCount > 255) return Refuse("detail sub-mesh past the detail triangles");
      bool boundary = false;
      for (u64 t = triBase; t < triBase + triCount; ++t) {
        for (u32 k = 0; k < 3; ++k)
          if (detail.tris[t * 4 + k] >= vertCount) return Refuse("detail triangle index past its sub-mesh");
        boundary = boundary || (detail.tris[t * 4 + 3] & kBoundaryEdges) != 0;
      }
      // Detour's nearest-point search walks the boundary edges of a sub-mesh and reads through a null
      // pointer when it finds none.
      if (!boundary) return Refuse("detail sub-mesh without a boundary edge");
    }
  }

  // Every polygon walkable under the default filter.
  dtl::vector<u16> flags;
  flags.resize(poly.numPolys);
  for (u32 i = 0; i < poly.numPolys; ++i) flags[i] = 1;

  dtNavMeshCreateParams params{};
  params.verts = poly.verts.data();
  params.vertCount = static_cast<int>(poly.numVerts);
  params.polys = poly.polys.data();
  params.polyFlags = flags.data();
  params.polyAreas = poly.areas.data();
  params.polyCount = static_cast<int>(poly.numPolys);
  params.nvp = static_cast<int>(nvp);
  if (hasDetail) {
    params.detailMeshes = detail.meshes.data();
    params.detailVerts = detail.verts.data();
    params.detailVertsCount = static_cast<int>(detail.numVerts);
    params.detailTris = detail.tris.data();
    params.detailTriCount = static_cast<int>(detail.numTris);
  }
  for (int k = 0; k < 3; ++k) {
    params.bmin[k] = poly.boundsMin[k];
    params.bmax[k] = poly.boundsMax[k];
  }
  params.walkableHeight = 2.0f;
  params.walkableRadius = 0.5f;
  params.walkableClimb = 0.2f;
  params.cs = poly.cellSize;
  params.ch = poly.cellHeight;
  params.buildBvTree = true;
  if (drops && drops->count > 0) {
    if (!Finite(drops->verts, size_t{drops->count} * 6) || !Finite(drops->radii, drops->count))
      return Refuse("drop connection not finite");
    params.offMeshConVerts = drops->verts;
    params.offMeshConRad = drops->radii;
    params.offMeshConFlags = drops->flags;
    params.offMeshConAreas = drops->areas;
    params.offMeshConDir = drops->dirs;
    params.offMeshConUserID = drops->userIds;
    params.offMeshConCount = static_cast<int>(drops->count);
  }

  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&params, &data, &dataSize)) return Refuse("Detour could not build the mesh data");
  mMesh = dtAllocNavMesh();
  if (!mMesh || dtStatusFailed(mMesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
    dtFree(data);
    Release();
    return Refuse("Detour could not set up the mesh");
  }
  for (int k = 0; k < 3; ++k) {
    mBoundsMin[k] = poly.boundsMin[k];
    mBoundsMax[k] = poly.boundsMax[k];
  }
  mQuery = dtAllocNavMeshQuery();
  if (!mQuery || dtStatusFailed(mQuery->init(mMesh, kSearchNodes))) {
    Release();
    return Refuse("Detour could not set up the query");
  }
  return true;
}

bool CDetourMesh::NearestPoly(const float* center, const float* halfExtents, u32* ref, float* nearest) const {
  *ref = kNoPolygon;
  if (!mQuery || !Finite(center, 3) || !Finite(halfExtents, 3)) return false;
  float extents[3];
  for (int k = 0; k < 3; ++k) {
    if (halfExtents[k] < 0.0f) return false;
    extents[k] = halfExtents[k] < kMaxHalfExtent ? halfExtents[k] : kMaxHalfExtent;
  }
  // Only x and z place a box among the tiles.
  for (int k = 0; k < 3; k += 2)
    if (center[k] + extents[k] < mBoundsMin[k] || center[k] - extents[k] > mBoundsMax[k]) return false;
  const dtQueryFilter filter = NavDefaultFilter();
  dtPolyRef found = 0;
  float point[3] = {0.0f, 0.0f, 0.0f};
  if (dtStatusFailed(mQuery->findNearestPoly(center, extents, &filter, &found, point)) || found == 0) return false;
  *ref = found;
  for (int k = 0; k < 3; ++k) nearest[k] = point[k];
  return true;
}

bool CDetourMesh::FindNearestPoly(const GVec3<float>& pos, float halfExtent, u32* ref, GVec3<float>* nearest) const {
  const GVec3<float> center = GameToNav(pos);
  const float extents[3] = {halfExtent, halfExtent, halfExtent};
  float point[3];
  if (!NearestPoly(&center.x, extents, ref, point)) return false;
  *nearest = NavToGame(GVec3<float>(point[0], point[1], point[2]));
  return true;
}

bool CDetourMesh::FindPath(const GVec3<float>& start, const GVec3<float>& end, CNavPath* path) const {
  u32 startRef = 0, endRef = 0;
  GVec3<float> from, to;
  if (!FindNearestPoly(start, &startRef, &from) || !FindNearestPoly(end, &endRef, &to)) return false;
  const GVec3<float> navFrom = GameToNav(from), navTo = GameToNav(to);
  const dtQueryFilter filter = NavDefaultFilter();
  dtPolyRef corridor[kMaxPathPolys];
  int count = 0;
  if (dtStatusFailed(mQuery->findPath(startRef, endRef, &navFrom.x, &navTo.x, &filter, corridor, &count, kMaxPathPolys)) ||
      count == 0 || corridor[count - 1] != endRef)
    return false;
  float points[kMaxPathPoints * 3];
  int pointCount = 0;
  if (dtStatusFailed(mQuery->findStraightPath(&navFrom.x, &navTo.x, corridor, count, points, nullptr, nullptr,
                                              &pointCount, kMaxPathPoints)))
    return false;
  path->Clear();
  for (int i = 0; i < pointCount; ++i) {
    const GVec3<float> p = NavToGame(GVec3<float>(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]));
    path->AddPoint(p.x, p.y, p.z);
  }
  return true;
}

}  // namespace qoz::game
