#pragma once
// Questions the separating-axis tests ask about one convex mesh's features. Everything is in the
// frame of the queried mesh; nothing allocates. The features are the validated ones of
// TConvexSAT::Set (or a box's), whose walks all close.
#include "numeric/GVec.h"
#include "phy/col/FixedVol.h"
#include "phy/col/TConvexSAT.h"

namespace qoz::phy::col {

using res_trimesh::TConvexSAT;

// Writes the polygon's corners, counter-clockwise seen from outside, into out (room for the
// polygon's half-edge count); answers their number, 0 for a polygon index out of range.
u32 GetPolygonVertices(const TConvexSAT& f, u32 polygon, GVec3<float>* out);
// The vertex farthest along direction; the lowest index among equals.
u32 GetSupportVertex(const TConvexSAT& f, const GVec3<float>& direction);
// The interval of dot(v, axis) - dot(origin, axis) over all vertices.
Range<float> ProjectOnAxis(const TConvexSAT& f, const GVec3<float>& origin, const GVec3<float>& axis);
Range<float> ProjectOnAxisWithExtremes(const TConvexSAT& f, const GVec3<float>& origin, const GVec3<float>& axis,
                                       u32* minVertex, u32* maxVertex);
// For the search of least penetration: on larger meshes the walk stops once a group of four
// vertices has taken min below -bound, answering the interval found so far.
Range<float> ProjectOnAxisBounded(const TConvexSAT& f, const GVec3<float>& origin, const GVec3<float>& axis,
                                  float bound);
// The overlap of two meshes on one axis, each given in its own frame: positive when the intervals
// overlap by that much, negative for a gap. Larger meshes stop as soon as the overlap passes bound.
float ProjectPairOnAxis(const TConvexSAT& a, const GVec3<float>& originA, const GVec3<float>& axisA,
                        const TConvexSAT& b, const GVec3<float>& originB, const GVec3<float>& axisB, float bound,
                        Range<float>* rangeA, Range<float>* rangeB, u32* minA, u32* maxA, u32* minB, u32* maxB);
// The half-edge leaving vertex whose edge is most nearly parallel to the edge direction, or
// kNoHalfEdge (also for indices out of range).
u16 FindMostParallelEdge(const TConvexSAT& f, u32 vertex, u32 edgeDirection);

}  // namespace qoz::phy::col
