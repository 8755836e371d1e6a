#pragma once
// The bounding records the scene and its renderers share: the 18-sided polytope on the nine fixed
// axes (x, y, z and the six 45-degree diagonals; an empty interval is (1, 0)), the sphere merge, the
// axis-aligned box and the view frustum.
#include "gfx/api/CVisualGeometry.h"
#include "numeric/GMat.h"
#include "phy/col/FixedVol.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

using TKDop = phy::col::FixedVol<float>;
using TBoundSphere = CVisualGeometry::TSphere;

// Widens every interval of the polytope by the point's projection ± radius.
void ExtendKDop(TKDop& dop, const GVec3<float>& point, float radius);
// Grows the sphere to enclose the other: the smallest sphere holding both; centres within a squared
// distance of 1e-6 keep the larger radius. The empty sphere (radius -3.4e38) adds nothing and
// takes whatever is merged into it.
void MergeSpheres(TBoundSphere& sphere, const TBoundSphere& other);

struct TAABox {
  GVec3<float> mMin = GVec3<float>(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
  GVec3<float> mMax = GVec3<float>(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
  GVec3<float> mCentre;

  void Set(const GVec3<float>& min, const GVec3<float>& max);
  GVec3<float> GetSize() const { return mMax - mMin; }
  GVec3<float> GetHalfSize() const { return mMax - mCentre; }
  void Extend(const GVec3<float>& point);
  void Extend(const TAABox& box);
  // Centred on the box, as wide as its largest half extent (not the half diagonal).
  TBoundSphere ToSphere() const;
};

// Six planes (a, b, c, d) with unit normals, left, right, bottom, top, near, far; a point is inside
// a plane when a·x + b·y + c·z + d >= 0.
struct TFrustum {
  GVec4<float> mPlanes[6];

  // From the rows of a view-projection matrix. A plane without a normal (a degenerate matrix) is
  // kept as (0, 0, 0, 0), which holds every point, and the answer is false.
  bool FromMatrix(const GMat4x4<float>& viewProjection);
  // Corner n meets plane 0 or 1 (bit 0), 2 or 3 (bit 1) and 4 or 5 (bit 2); the origin when those
  // planes do not meet in one point.
  GVec3<float> GetCorner(u32 n) const;
};

// The polytope of the frustum's eight corners.
TKDop ComputeFrustumKDop(const TFrustum& frustum);

// The two planes of each of the first axisCount axes of the polytope, in the frustum's convention
// (inside where a·x + b·y + c·z + d >= 0), appended to planes; empty axes give none. The count added.
u32 AppendKDopPlanes(const TKDop& dop, u32 axisCount, dtl::svector<GVec4<float>>& planes);
// The corners of the convex region inside every plane: each point where three planes meet that no
// plane leaves out. Work grows with the cube of the count, so callers keep to a few dozen planes
// (past 64 the answer is false and nothing is added). An unbounded or empty region gives no corner.
bool AppendPlaneCorners(const GVec4<float>* planes, u32 count, dtl::svector<GVec3<float>>& corners);

}  // namespace qoz::gfx
