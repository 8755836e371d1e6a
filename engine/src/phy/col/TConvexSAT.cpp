#include "phy/col/TConvexSAT.h"

#include <cmath>

#include "qot/mem/CreateObjects.h"

namespace qoz::phy::res_trimesh {
namespace {

// The unit box: corners in the order of the half-edge table, each with the half-edge it starts.
constexpr float kBoxCorner[8][3] = {{-1, -1, 1}, {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                                    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
constexpr u16 kBoxCornerHalfEdge[8] = {0, 1, 2, 3, 13, 5, 6, 11};
constexpr float kBoxNormal[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
// Origin, adjacent polygon, next, twin.
constexpr u16 kBoxHalfEdge[24][4] = {
    {0, 5, 1, 23},  {1, 1, 2, 7},   {2, 2, 3, 8},   {3, 4, 0, 17},  {1, 5, 5, 22},  {5, 3, 6, 15},
    {6, 2, 7, 9},   {2, 0, 4, 1},   {3, 0, 9, 2},   {2, 1, 10, 6},  {6, 3, 11, 14}, {7, 4, 8, 18},
    {5, 5, 13, 21}, {4, 4, 14, 19}, {7, 2, 15, 10}, {6, 1, 12, 5},  {4, 5, 17, 20}, {0, 0, 18, 3},
    {3, 2, 19, 11}, {7, 3, 16, 13}, {0, 4, 21, 16}, {4, 3, 22, 12}, {5, 1, 23, 4},  {1, 0, 20, 0}};

// Frees one owned array and clears both pointers to it.
template <class T>
void Release(T*& owned, const T*& view) {
  cfg::DestroyObjects(0, owned);
  owned = nullptr;
  view = nullptr;
}

}  // namespace

bool TConvexSAT::Validate(u32 polygonCount, const TPolygonSAT* polygons, u32 vertexCount, const TVertexSAT* vertices,
                          u32 halfEdgeCount, const THalfEdgeSAT* halfEdges, u32 edgeDirectionCount,
                          const TEdgeDirectionSAT* edgeDirections) {
  // Indices are 16-bit and 0xFFFF means none, so no array may reach index 0xFFFF. The projections
  // start from vertex 0 and a polygon needs three corners.
  if (polygonCount == 0 || vertexCount == 0 || halfEdgeCount < 3) return false;
  if (polygonCount >= 0xFFFF || vertexCount >= 0xFFFF || halfEdgeCount >= 0xFFFF) return false;
  if (!polygons || !vertices || !halfEdges || (edgeDirectionCount && !edgeDirections)) return false;

  for (u32 e = 0; e < halfEdgeCount; ++e) {
    const THalfEdgeSAT& he = halfEdges[e];
    if (he.mOrigin >= vertexCount || he.mAdjacentPolygon >= polygonCount || he.mNext >= halfEdgeCount ||
        he.mTwin >= halfEdgeCount)
      return false;
    if (halfEdges[he.mTwin].mTwin != e || halfEdges[he.mTwin].mOrigin != halfEdges[he.mNext].mOrigin) return false;
  }

  // A half-edge belongs to the polygon its twin names as adjacent, so walks that keep to their own
  // polygon cannot share a half-edge; a walk that closes after exactly its count without passing
  // its start earlier visits distinct half-edges. With the counts adding up to all half-edges, next
  // is a permutation, and then next(twin(e)) is one too: every vertex walk closes.
  u32 total = 0;
  for (u32 p = 0; p < polygonCount; ++p) {
    const TPolygonSAT& poly = polygons[p];
    if (poly.mHalfEdgeCount < 3 || poly.mFirstHalfEdge >= halfEdgeCount) return false;
    total += poly.mHalfEdgeCount;
    if (total > halfEdgeCount) return false;
    u32 e = poly.mFirstHalfEdge;
    for (u32 step = 1; step <= poly.mHalfEdgeCount; ++step) {
      if (halfEdges[halfEdges[e].mTwin].mAdjacentPolygon != p) return false;
      e = halfEdges[e].mNext;
      if ((e == poly.mFirstHalfEdge) != (step == poly.mHalfEdgeCount)) return false;
    }
  }
  if (total != halfEdgeCount) return false;

  // next(twin(e)) keeps the origin, so a vertex whose half-edge starts at it walks its own edges.
  for (u32 v = 0; v < vertexCount; ++v)
    if (vertices[v].mHalfEdge >= halfEdgeCount || halfEdges[vertices[v].mHalfEdge].mOrigin != v) return false;
  return true;
}

TConvexSAT* TConvexSAT::Set(u32 polygonCount, const TPolygonSAT* polygons, u32 vertexCount,
                            const TVertexSAT* vertices, u32 halfEdgeCount, const THalfEdgeSAT* halfEdges,
                            u32 edgeDirectionCount, const TEdgeDirectionSAT* edgeDirections, float centreX,
                            float centreY, float centreZ, float innerRadius, float outerRadius) {
  if (!Validate(polygonCount, polygons, vertexCount, vertices, halfEdgeCount, halfEdges, edgeDirectionCount,
                edgeDirections)) {
    *this = TConvexSAT();
    return nullptr;
  }
  mPolygonCount = polygonCount;
  mVertexCount = vertexCount;
  mHalfEdgeCount = halfEdgeCount;
  mEdgeDirectionCount = edgeDirectionCount;
  mPolygons = polygons;
  mVertices = vertices;
  mHalfEdges = halfEdges;
  mEdgeDirections = edgeDirections;
  mCentre = GVec3<float>(centreX, centreY, centreZ);
  mOuterRadius = outerRadius;
  mInnerRadius = innerRadius;
  return this;
}

TBoxSAT::TBoxSAT() {
  mOwnedPolygons = cfg::CreateObjects<TPolygonSAT>(0, 6);
  mOwnedVertices = cfg::CreateObjects<TVertexSAT>(0, 8);
  mOwnedHalfEdges = cfg::CreateObjects<THalfEdgeSAT>(0, 24);
  mOwnedEdgeDirections = cfg::CreateObjects<TEdgeDirectionSAT>(0, 3);
  mPolygonCount = 6;
  mVertexCount = 8;
  mHalfEdgeCount = 24;
  mEdgeDirectionCount = 3;
  if (!mOwnedPolygons || !mOwnedVertices || !mOwnedHalfEdges || !mOwnedEdgeDirections) return;

  for (u32 k = 0; k < 6; ++k) {
    TPolygonSAT& p = mOwnedPolygons[k];
    p.mNormal = GVec3<float>(kBoxNormal[k][0], kBoxNormal[k][1], kBoxNormal[k][2]);
    p.mPlaneOffset = -1.0f;
    p.mWidth = 2.0f;
    p.mFirstHalfEdge = static_cast<u16>(4 * k);
    p.mHalfEdgeCount = 4;
  }
  for (u32 i = 0; i < 8; ++i) {
    mOwnedVertices[i].mPosition = GVec3<float>(kBoxCorner[i][0], kBoxCorner[i][1], kBoxCorner[i][2]);
    mOwnedVertices[i].mHalfEdge = kBoxCornerHalfEdge[i];
    mOwnedVertices[i].mReserved = 0;
  }
  for (u32 e = 0; e < 24; ++e)
    mOwnedHalfEdges[e] = {kBoxHalfEdge[e][0], kBoxHalfEdge[e][1], kBoxHalfEdge[e][2], kBoxHalfEdge[e][3]};
  mOwnedEdgeDirections[0].mDirection = GVec3<float>(1, 0, 0);
  mOwnedEdgeDirections[1].mDirection = GVec3<float>(0, 1, 0);
  mOwnedEdgeDirections[2].mDirection = GVec3<float>(0, 0, 1);

  mPolygons = mOwnedPolygons;
  mVertices = mOwnedVertices;
  mHalfEdges = mOwnedHalfEdges;
  mEdgeDirections = mOwnedEdgeDirections;
  mCentre = GVec3<float>(0, 0, 0);
  mOuterRadius = 1.7320508f;
  mInnerRadius = 1.0f;
}

TBoxSAT::~TBoxSAT() {
  Release(mOwnedPolygons, mPolygons);
  Release(mOwnedVertices, mVertices);
  Release(mOwnedHalfEdges, mHalfEdges);
  Release(mOwnedEdgeDirections, mEdgeDirections);
}

void TBoxSAT::SetHalfExtents(const GVec3<float>& h) {
  if (!IsValid()) return;
  for (u32 i = 0; i < 8; ++i)
    mOwnedVertices[i].mPosition = GVec3<float>(kBoxCorner[i][0] * h.x, kBoxCorner[i][1] * h.y, kBoxCorner[i][2] * h.z);
  // Polygons 0 and 3 face along z, 1 and 4 along x, 2 and 5 along y.
  const float along[3] = {h.z, h.x, h.y};
  for (u32 k = 0; k < 6; ++k) {
    mOwnedPolygons[k].mPlaneOffset = -along[k % 3];
    mOwnedPolygons[k].mWidth = 2.0f * along[k % 3];
  }
  float inner = h.x < h.y ? h.x : h.y;
  if (h.z < inner) inner = h.z;
  mInnerRadius = inner;
  mOuterRadius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
}

}  // namespace qoz::phy::res_trimesh
