#pragma once
// The walkable surface of a level as a Detour navigation mesh and its query object, built from the
// polygon and detail meshes that Recast produces (in Recast's own array layout). The game is z-up and
// Detour is y-up: every call here takes and returns game coordinates and converts at the boundary,
// game (x, y, z) -> navigation (x, z, -y) and back (x, y, z) -> (x, -z, y).
//
// The arrays come from files, so they are checked whole before Detour sees them: an array shorter
// than its count, an index past the vertices or polygons, a sub-mesh past the detail arrays or a
// non-finite number is refused with a message, never handed to Detour.
#include "Nav/CNavPath.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "sal/types.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace qoz::game {

// Recast's rcPolyMesh, field for field.
struct TNavPolyMesh {
  u32 numVerts = 0;
  u32 numPolys = 0;
  u32 maxPolys = 0;
  u32 vertsPerPoly = 0;
  float cellSize = 0.0f;
  float cellHeight = 0.0f;
  float boundsMin[3] = {0.0f, 0.0f, 0.0f};
  float boundsMax[3] = {0.0f, 0.0f, 0.0f};
  dtl::vector<u16> verts;  // numVerts x 3, in cells
  dtl::vector<u16> polys;  // numPolys x vertsPerPoly x 2: vertex indices, then neighbours
  dtl::vector<u16> regs;
  dtl::vector<u16> flags;
  dtl::vector<u8> areas;
};

// Recast's rcPolyMeshDetail, field for field. No sub-meshes at all lets Detour triangulate the
// polygons itself.
struct TNavDetailMesh {
  u32 numMeshes = 0;
  u32 numVerts = 0;
  u32 numTris = 0;
  dtl::vector<u32> meshes;  // numMeshes x (vertex base, vertex count, triangle base, triangle count)
  dtl::vector<float> verts;  // numVerts x 3
  dtl::vector<u8> tris;      // numTris x (3 vertex indices, edge flags)
};

// Detour off-mesh connections, in navigation space: per connection two end points (6 floats), a
// radius, flags, an area, a direction (0 one-way) and a user id.
struct TNavDropConnections {
  const float* verts = nullptr;
  const float* radii = nullptr;
  const u16* flags = nullptr;
  const u8* areas = nullptr;
  const u8* dirs = nullptr;
  const u32* userIds = nullptr;
  u32 count = 0;
};

GVec3<float> GameToNav(const GVec3<float>& p);
GVec3<float> NavToGame(const GVec3<float>& p);
// What every query walks with: every area costs 1, every polygon flag is included, none excluded.
dtQueryFilter NavDefaultFilter();

class CDetourMesh {
 public:
  // Detour reports 0 for "no polygon"; callers that keep 16-bit habits see this value instead. It
  // can also be a real reference on a large mesh, so every query also answers found / not found.
  static constexpr u32 kNoPolygon = 0xFFFF;

  CDetourMesh() = default;
  CDetourMesh(const CDetourMesh&) = delete;
  CDetourMesh& operator=(const CDetourMesh&) = delete;
  ~CDetourMesh() { Release(); }

  // Checks the arrays, then builds the mesh and a query with 2048 search nodes. False (with the
  // reason printed) leaves no mesh.
  bool Build(const TNavPolyMesh& poly, const TNavDetailMesh& detail, const TNavDropConnections* drops = nullptr);
  void Release();
  bool IsBuilt() const { return mQuery != nullptr; }

  // Nearest polygon within a box of the given half extent around the position.
  bool FindNearestPoly(const GVec3<float>& pos, float halfExtent, u32* ref, GVec3<float>* nearest) const;
  bool FindNearestPoly(const GVec3<float>& pos, u32* ref, GVec3<float>* nearest) const {
    return FindNearestPoly(pos, 1.0f, ref, nearest);
  }
  // The same in navigation space, for callers that stay there. Detour turns a query box into tile
  // coordinates with an int conversion and walks every tile in it, so a box of non-finite numbers,
  // negative size or nowhere near the mesh finds nothing without reaching Detour, and half extents
  // above kMaxHalfExtent (no level is that wide) are taken as kMaxHalfExtent.
  bool NearestPoly(const float* center, const float* halfExtents, u32* ref, float* nearest) const;
  static constexpr float kMaxHalfExtent = 1000.0f;
  // A whole path or nothing: a corridor that stops short of the end polygon fails, and a failure
  // leaves the path as it was.
  bool FindPath(const GVec3<float>& start, const GVec3<float>& end, CNavPath* path) const;

  const dtNavMesh* GetMesh() const { return mMesh; }
  const dtNavMeshQuery* GetQuery() const { return mQuery; }

  // Why the last Build refused its input; empty after a success.
  const char* GetError() const { return mError; }

 private:
  bool Refuse(const char* why);

  dtNavMesh* mMesh = nullptr;
  dtNavMeshQuery* mQuery = nullptr;
  const char* mError = "";
  float mBoundsMin[3] = {0.0f, 0.0f, 0.0f};
  float mBoundsMax[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace qoz::game
