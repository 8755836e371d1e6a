#pragma once
// The walkable surface of a level as a Detour navigation mesh and its query object, built from the
// polygon and detail meshes that Recast produces (in Recast's own array layout). The game is z-up and
// Detour is y-up: every call here takes and returns game coordinates and converts at the boundary,
// game (x, y, z) -> navigation (x, z, -y) and back (x, y, z) -> (x, -z, y).
//
// The arrays come from files, so they are checked whole before Detour sees them: an array shorter
// than its count, an index past the vertices or polygons, a sub-mesh past the detail arrays or a
// non-finite number is refused with a message, never handed to Detour.
#include "Game/WeakPtr.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "sal/types.h"

class dtNavMesh;
class dtNavMeshQuery;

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

GVec3<float> GameToNav(const GVec3<float>& p);
GVec3<float> NavToGame(const GVec3<float>& p);

// A path: points in game coordinates, from start to end.
class CNavPath : public CWeakRefTarget {
 public:
  void Clear() { mPoints.clear(); }
  void AddPoint(float x, float y, float z) { mPoints.push_back(GVec3<float>(x, y, z)); }
  u32 GetCount() const { return static_cast<u32>(mPoints.size()); }
  GVec3<float> GetPoint(u32 index) const { return index < mPoints.size() ? mPoints[index] : GVec3<float>(); }

 private:
  dtl::vector<GVec3<float>> mPoints;
};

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
  bool Build(const TNavPolyMesh& poly, const TNavDetailMesh& detail);
  void Release();
  bool IsBuilt() const { return mQuery != nullptr; }

  // Nearest polygon within a box of the given half extent around the position.
  bool FindNearestPoly(const GVec3<float>& pos, float halfExtent, u32* ref, GVec3<float>* nearest) const;
  bool FindNearestPoly(const GVec3<float>& pos, u32* ref, GVec3<float>* nearest) const {
    return FindNearestPoly(pos, 1.0f, ref, nearest);
  }
  // A whole path or nothing: a corridor that stops short of the end polygon fails, and a failure
  // leaves the path as it was.
  bool FindPath(const GVec3<float>& start, const GVec3<float>& end, CNavPath* path) const;

  // Why the last Build refused its input; empty after a success.
  const char* GetError() const { return mError; }

 private:
  bool Refuse(const char* why);

  dtNavMesh* mMesh = nullptr;
  dtNavMeshQuery* mQuery = nullptr;
  const char* mError = "";
};

}  // namespace qoz::game
