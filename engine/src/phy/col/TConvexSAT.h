#pragma once
// The separating-axis description of a convex mesh: faces as convex polygons, vertices, half-edges
// linking them and the distinct edge directions. The element layouts are the mesh resource's own
// (the arrays are used in place), so their sizes are fixed.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy::res_trimesh {

// Stands for "no half-edge" where a query answers one.
inline constexpr u16 kNoHalfEdge = 0xFFFF;

struct TPolygonSAT {
  GVec3<float> mNormal;
  // normal . x + mPlaneOffset = 0 on the face's plane.
  float mPlaneOffset;
  // Every vertex x satisfies -mWidth <= normal . x + mPlaneOffset <= 0.
  float mWidth;
  u16 mFirstHalfEdge;
  u16 mHalfEdgeCount;
};

struct TVertexSAT {
  GVec3<float> mPosition;
  u16 mHalfEdge;
  // The high half of the resource's 32-bit half-edge word; never read.
  u16 mReserved;
};

struct THalfEdgeSAT {
  u16 mOrigin;
  // The polygon of the twin, on the other side of the edge.
  u16 mAdjacentPolygon;
  u16 mNext;
  u16 mTwin;
};

struct TEdgeDirectionSAT {
  GVec3<float> mDirection;
};

static_assert(sizeof(TPolygonSAT) == 24 && sizeof(TVertexSAT) == 16 && sizeof(THalfEdgeSAT) == 8 &&
              sizeof(TEdgeDirectionSAT) == 12);

// The features of one convex mesh. It does not own its arrays: a mesh's point into its loaded
// resource, which must stay loaded while the record is used.
struct TConvexSAT {
  u32 mPolygonCount = 0;
  u32 mVertexCount = 0;
  u32 mHalfEdgeCount = 0;
  u32 mEdgeDirectionCount = 0;
  const TPolygonSAT* mPolygons = nullptr;
  const TVertexSAT* mVertices = nullptr;
  const THalfEdgeSAT* mHalfEdges = nullptr;
  const TEdgeDirectionSAT* mEdgeDirections = nullptr;
  GVec3<float> mCentre;
  float mOuterRadius = 0.0f;
  float mInnerRadius = 0.0f;

  // Binds a mesh's arrays. The queries follow the stored indices and half-edge walks, so a set whose
  // indices leave their arrays or whose walks do not close is refused: the record is left empty and
  // null is answered. Otherwise the record itself.
  TConvexSAT* Set(u32 polygonCount, const TPolygonSAT* polygons, u32 vertexCount, const TVertexSAT* vertices,
                  u32 halfEdgeCount, const THalfEdgeSAT* halfEdges, u32 edgeDirectionCount,
                  const TEdgeDirectionSAT* edgeDirections, float centreX, float centreY, float centreZ,
                  float innerRadius, float outerRadius);

  // Every index inside its array; each polygon's walk over next closes after exactly its half-edge
  // count and the polygons share out all half-edges; twins pair up and start where next starts;
  // each vertex's half-edge starts at it. Together these make every walk of the queries close.
  static bool Validate(u32 polygonCount, const TPolygonSAT* polygons, u32 vertexCount, const TVertexSAT* vertices,
                       u32 halfEdgeCount, const THalfEdgeSAT* halfEdges, u32 edgeDirectionCount,
                       const TEdgeDirectionSAT* edgeDirections);
};

// The features of a box: the unit cube, rescaled in place to the half extents of the box under test.
// One shared object (the shape manager's), so box-against-convex tests run on one thread.
struct TBoxSAT : TConvexSAT {
  TPolygonSAT* mOwnedPolygons = nullptr;
  TVertexSAT* mOwnedVertices = nullptr;
  THalfEdgeSAT* mOwnedHalfEdges = nullptr;
  TEdgeDirectionSAT* mOwnedEdgeDirections = nullptr;

  TBoxSAT();
  ~TBoxSAT();
  TBoxSAT(const TBoxSAT&) = delete;
  TBoxSAT& operator=(const TBoxSAT&) = delete;

  // False when the arrays could not be allocated; the record then has no features.
  bool IsValid() const { return mPolygons && mVertices && mHalfEdges && mEdgeDirections; }
  // Topology, normals, edge directions and centre stay; positions, planes and radii follow h.
  void SetHalfExtents(const GVec3<float>& h);
};

}  // namespace qoz::phy::res_trimesh
