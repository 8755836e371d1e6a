#pragma once
// Closest points between segments, lines, points and triangles, with the feature (segment end or
// interior; triangle corner, edge or face) each closest point lies on. Stateless; any thread.
//
// A segment is S + s*D for s in [0, 1]; a line the same with s unbounded. A triangle's front is the
// side (B - A) x (C - A) points to; N is its unit front normal.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy::col {

// Parameters s on the first and t on the second segment, with their ESegmentFeature codes.
// A zero-length segment acts as its start point.
void ProjectionSegmentVsSegment(const GVec3<float>& s1, const GVec3<float>& d1, const GVec3<float>& s2,
                                const GVec3<float>& d2, float& s, float& t, s32& featureS, s32& featureT);

// The closest points of two segments each given by its centre, unit axis and length (a capsule's
// axis: centre -+ axis * length/2).
void ProjectionAxisVsAxis(const GVec3<float>& centreA, const GVec3<float>& axisA, float lengthA,
                          const GVec3<float>& centreB, const GVec3<float>& axisB, float lengthB, GVec3<float>& onA,
                          GVec3<float>& onB);

// Unclamped parameters of the closest points of two lines; 0 where a direction gives no answer.
void ProjectionLineVsLine(const GVec3<float>& s1, const GVec3<float>& d1, const GVec3<float>& s2,
                          const GVec3<float>& d2, float& s, float& t);

// The triangle's closest point to p and its ETriangleFeature code.
void ProjectionPointVsTriangle(const GVec3<float>& p, const GVec3<float>& a, const GVec3<float>& b,
                               const GVec3<float>& c, GVec3<float>& closest, s32& feature);

// Closest points of a segment and a triangle. A segment crossing the triangle from its front to its
// back meets it at the crossing (both codes interior/face); otherwise the nearest of the three edges
// and of the segment's ends projected inside the triangle decides.
void ProjectionSegmentVsTriangle(const GVec3<float>& s, const GVec3<float>& d, const GVec3<float>& a,
                                 const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& n,
                                 GVec3<float>& onSegment, GVec3<float>& onTriangle, s32& featureSeg, s32& featureTri);

}  // namespace qoz::phy::col
