#pragma once
// Clipping of polygons and segments against plane sets, for contacts between flat features: what
// survives of one feature's outline inside the other's region becomes the contact points.
//
// Every routine clips each edge of its polygon (a closed loop: edge i runs from point i to point
// (i + 1) mod n) parametrically and writes, per surviving edge, the point where it enters and,
// unless it runs out inside, the point where it leaves: the output holds two points per edge.
// Nothing is allocated.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy {
class CTriMesh_Descriptor;
}

namespace qoz::phy::col {

// The largest polygon whose prism the clipping builds (its planes live on the stack).
constexpr u32 kMaxPrismCorners = 128;

// The polygon A cut by the prism of polygon B (wound counter-clockwise about normal): each side
// plane runs through an edge of B along the normal; inside is the side B lies on. B without
// corners keeps A whole; B with more than kMaxPrismCorners corners is refused (0 points).
u32 ClipPolygonToPrism(const GVec3<float>* a, u32 countA, const GVec3<float>* b, u32 countB,
                       const GVec3<float>& normal, GVec3<float>* out);

// The segment p0-p1 cut by the prism of B: 2 with both ends of what survives, else 0.
u32 ClipSegmentToPrism(const GVec3<float>& p0, const GVec3<float>& p1, const GVec3<float>* b, u32 countB,
                       const GVec3<float>& normal, GVec3<float> out[2]);

// The polygon, given in the box's own frame, cut by the box |x_i| <= h_i. The points written are
// pulled into the edge's surviving part by the fraction `shrink`: the entry at (1 + shrink) t, the
// exit at (1 - shrink) t.
u32 ClipPolygonToBox(const GVec3<float>* polygon, u32 count, float shrink, const GVec3<float>& halfExtents,
                     GVec3<float>* out);

// The polygon, in the convex mesh's frame, cut by the planes of the mesh's triangles (inside
// n.x + d < 0). Each surviving part of length L writes a point shrink * L in from its start and,
// unless it reaches the edge's end, one shrink * L in from its end.
u32 ClipPolygonToConvexPlanes(const GVec3<float>* polygon, u32 count, float shrink, const CTriMesh_Descriptor& mesh,
                              GVec3<float>* out);

}  // namespace qoz::phy::col
