#pragma once
// Scratch lists of the convex-against-mesh feature search, kept in the module's scratch data so
// that the search allocates only when a mesh needs more room than any before it.
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy {

// A mesh edge, 32 bits.
using TEdgeID = u32;

namespace col {

struct CFeatures_ConvexVsGlobalSubMesh {
  dtl::vector<u32> mFeatures;
  dtl::vector<TEdgeID> mEdges;
  dtl::vector<u32> mCandidates;
};

}  // namespace col
}  // namespace qoz::phy
