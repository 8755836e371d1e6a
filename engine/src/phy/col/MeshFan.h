#pragma once
// The fan of triangles around a mesh vertex, walked across the triangles' neighbour links.
//
// Adjacency comes from the mesh resource: the loader checks only that every neighbour index is in
// range, so a walk may meet links that never close or never lead back. Each walk takes at most as
// many steps as the mesh has triangles and stops where the next triangle does not name the one it
// came from as its neighbour or does not hold the vertex.
#include "phy/CTriMesh_Descriptor.h"

namespace qoz::phy::col {

// The corner of `vertex` in triangle t, or 3 when t does not use it.
inline u32 CornerOf(const TMeshTriangle& t, u32 vertex) {
  for (u32 k = 0; k < 3; ++k)
    if (t.mVertex[k] == vertex) return k;
  return 3;
}

// The edge of t whose neighbour is `from`, or 3.
inline u32 EdgeLeadingTo(const TMeshTriangle& t, u32 from) {
  for (u32 k = 0; k < 3; ++k)
    if (t.mNeighbour[k] == from) return k;
  return 3;
}

enum class EFanEnd { kClosed, kBorder, kBroken };

// Visits the triangles around `vertex` from `start`: visit(triangle index, record, corner of the
// vertex). Forwards the walk crosses the edge ending at the vertex (edge (c + 2) mod 3), backwards the
// edge starting at it (edge c). Answers how the walk ended: back at `start`, at an open border, or
// at a link that does not hold.
template <class TVisit>
EFanEnd WalkVertexFan(const CTriMesh_Descriptor& mesh, u32 vertex, u32 start, bool backwards, TVisit&& visit) {
  if (start >= mesh.mNumFaces) return EFanEnd::kBroken;
  u32 current = start;
  TMeshTriangle tri = mesh.GetTriangle(current);
  u32 corner = CornerOf(tri, vertex);
  if (corner == 3) return EFanEnd::kBroken;
  for (u32 steps = 0; steps < mesh.mNumFaces; ++steps) {
    visit(current, tri, corner);
    const u32 edge = backwards ? corner : (corner + 2) % 3;
    const u32 next = tri.mNeighbour[edge];
    if (next == TMeshTriangle::kOpenBorder) return EFanEnd::kBorder;
    if (next == start) return EFanEnd::kClosed;
    if (next >= mesh.mNumFaces) return EFanEnd::kBroken;
    const TMeshTriangle nextTri = mesh.GetTriangle(next);
    const u32 back = EdgeLeadingTo(nextTri, current);
    if (back == 3) return EFanEnd::kBroken;
    // The shared edge runs the other way in the next triangle: forwards it starts at the vertex,
    // backwards it ends there.
    const u32 nextCorner = backwards ? (back + 1) % 3 : back;
    if (nextTri.mVertex[nextCorner] != vertex) return EFanEnd::kBroken;
    current = next;
    tri = nextTri;
    corner = nextCorner;
  }
  return EFanEnd::kBroken;
}

}  // namespace qoz::phy::col
