#pragma once
// The level's navigation mesh: loads the level's polygon mesh file and its links file, turns each
// link (an entry edge on an upper floor and a landing edge below) into one-way drop connections for
// path finding and a jump-down edge for constrained moves, builds the Detour mesh and query, and
// answers the walking queries of movers and bots. It also owns the level's avoidance resolver.
//
// Every call takes and returns game coordinates (z up); the files and Detour are y-up, game
// (x, y, z) being navigation (x, z, -y). A polygon reference is Detour's 32-bit reference; 0xFFFF
// (kNoPolygon) stands for "no polygon", and since it can also be a real reference on a large mesh,
// the queries answer found / not found beside it.
#include "Game/WeakPtr.h"
#include "Nav/CAvoidanceResolver.h"
#include "Nav/CNavPath.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/types.h"

class dtNavMeshQuery;

namespace qoz::game {

class CRcNavMesh : public CWeakRefTarget {
 public:
  static constexpr u32 kNoPolygon = 0xFFFF;
  static constexpr u32 kMaxDropConnections = 1000;

  // One per entry of the links file, in navigation space (y up).
  struct TJumpDownLink {
    float mA[3];  // the entry edge A-B on the upper floor
    float mB[3];
    float mC[3];  // the landing edge C-D below
    float mD[3];
    s32 mIndex;         // the entry's position in the file
    float mEdgeLength;  // horizontal length of A-B
    bool mValid;        // the entry edge could be walked on the mesh
  };

  enum EMove {
    kMoveFailed = 0,  // outputs untouched
    kMoveWalked = 1,  // along the surface
    kMoveJumped = 2,  // over a jump-down edge: the jump vector is set
  };

  CRcNavMesh();
  ~CRcNavMesh();
  CRcNavMesh(const CRcNavMesh&) = delete;
  CRcNavMesh& operator=(const CRcNavMesh&) = delete;

  // False when either file cannot be loaded or a file's mesh cannot be built (the reason printed);
  // adjustEntryPortals snaps the links' entry edges within 0.4 units on every axis instead of only
  // vertically.
  bool Load(const resFileId& meshFile, const resFileId& linksFile, bool adjustEntryPortals);
  // The same over documents already loaded (an empty links lock is a links file that did not load).
  bool Load(const resLock& mesh, const resLock& links, bool adjustEntryPortals);
  // Frees the meshes, the query and the jump-down links; the resolver and the drop-connection arrays
  // stay until destruction.
  void Unload();
  bool IsLoaded() const;

  CAvoidanceResolver* GetAvoidanceResolver();

  // The mesh only keeps the list; unregistering drops every reference to that path.
  void RegisterPath(CNavPath* path);
  void UnregisterPath(CNavPath* path);
  u32 GetRegisteredPathCount() const;

  // Nearest polygon within (1, 1, 1) / (e, e, e) of the position; on failure the reference is
  // kNoPolygon and the point untouched.
  bool FindNearestPoly(const GVec3<float>& position, u32* ref, GVec3<float>* nearest) const;
  bool FindNearestPolyInExtent(const GVec3<float>& position, float extent, u32* ref, GVec3<float>* nearest) const;

  // The nearest walkable surface hit by the segment origin -> origin + segment; on a miss the
  // reference is kNoPolygon and the point untouched.
  bool Raycast(const GVec3<float>& origin, const GVec3<float>& segment, u32* ref, GVec3<float>* hit) const;
  bool RaycastDown(const GVec3<float>& origin, float length, u32* ref, GVec3<float>* hit) const;

  // A step from start (on startPoly) towards target: over a jump-down edge of the start polygon when
  // the move heads through it within maxJumpAngle degrees of its normal (landing on the lower floor,
  // jump = start - landing point), else along the surface. newPoly may become kNoPolygon after a
  // jump that lands off the mesh.
  EMove MoveConstrained(const GVec3<float>& start, u32 startPoly, const GVec3<float>& target, float maxJumpAngle,
                        u32* newPoly, GVec3<float>* newPosition, GVec3<float>* jump) const;

  // A whole path or nothing (48 polygons, 48 points); a failure leaves the path as it was.
  bool FindPath(const GVec3<float>& start, const GVec3<float>& end, CNavPath* path) const;
  // A random point of the mesh with a path from start (10 tries); start itself when none.
  GVec3<float> GetRandomReachablePoint(const GVec3<float>& start) const;

  // What Load made of the links file.
  u32 GetJumpDownLinkCount() const;
  const TJumpDownLink* GetJumpDownLink(u32 index) const;
  // The indices of the jump-down links whose entry edge crosses the polygon; null when none.
  const dtl::vector<u32>* GetLinksOfPoly(u32 ref) const;
  u32 GetDropConnectionCount() const;
  // Both ends in game coordinates; false past the count.
  bool GetDropConnection(u32 index, GVec3<float>* from, GVec3<float>* to) const;

  // The Detour query itself (navigation space), for tools and measurements; null when not loaded.
  const dtNavMeshQuery* GetQuery() const;

  struct Data;

 private:
  Data* mData;
};

}  // namespace qoz::game
