#pragma once
// Operations on 18-sided volumes for their users outside the triangle tree: node sums and the split
// axis of the volume tree, the volume of a convex plane set, and the slabs' corners and drawing.
#include "numeric/GVec.h"
#include "phy/col/FixedVol.h"
#include "phy/col/FixedVolPolytope.h"
#include "qot/types.h"

namespace qoz::phy::col {

class IDebugDrawer;

// Extends the node by the item on all nine axes and adds the item's centre on each axis to sums.
void AddToNodeVolume(const FixedVol<float>& item, FixedVol<float>& node, float sums[kNumBoundAxes]);

// Among the first axisCount axes, the one whose mean centre splits the node's range into the
// largest smaller part (ties keep the lower axis); split receives that mean.
s32 ChooseSplitAxis(u32 axisCount, const FixedVol<float>& node, const float sums[kNumBoundAxes], u32 itemCount,
                    float& split);

// The 18-sided bound of the convex polytope of the planes. False, with the volume left empty, for a
// set of more than 32 planes.
bool FixedVolOfPlanes(FixedVol<float>& out, const TPlaneSet& planes);

// out must hold 48 points.
void GetSlabPolytopeCorners(const Range<float>* slabs, GVec3<float>* out, u32& count, u32 slabCount);

// Three slabs draw as one box; any other count as the polytope's edges.
void DrawSlabs(IDebugDrawer* drawer, const Range<float>* slabs, const GVec4<float>& colour, u32 slabCount);

}  // namespace qoz::phy::col
