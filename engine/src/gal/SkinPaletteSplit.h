#pragma once
// Splitting skinned subsets whose palette is larger than a draw uploads. A draw skins with at most
// TPrimitiveTransforms::kMaxPalette matrices: a subset that binds more (a palette of more entries, or
// no palette on a mesh of more skin poses) is cut into subsets of whole triangles, each with a
// palette of its own that holds only the poses its triangles use. Vertices shared by two of the new
// subsets are copied into both, their bone indices renumbered into each one's palette.
#include "gal/CGeometry.h"
#include "qot/dtl/vector.h"

namespace qoz::gal {

// Where the description's bone indices (4 bytes a vertex) and weights (4 floats or 4 halves) are.
struct TSkinStreams {
  const u8* mBones = nullptr;
  u64 mBoneBase = 0;
  u64 mBoneStride = 0;
  const u8* mWeights = nullptr;
  u64 mWeightBase = 0;
  u64 mWeightStride = 0;
  bool mHalfWeights = false;
};

struct TSkinSplit {
  // For each vertex of the result, the description's vertex it copies.
  dtl::vector<u32> mSource;
  // Four bone indices for each vertex of the result.
  dtl::vector<u8> mBones;
  dtl::vector<u16> mIndices;
  dtl::vector<CSubSet> mSubSets;
};

enum class ESkinSplit { kNone, kSplit, kRefused };

// kNone: every subset fits, out is untouched. kSplit: out holds the whole mesh again. kRefused: a
// subset that needs a split cannot have one (no indices, an index outside its subset's vertex range,
// more than 65,535 vertices after copying); the mesh is to be kept as described.
// Bone indices must already lie inside their subset's palette (or below poseCount without one).
ESkinSplit SplitSkinPalettes(const dtl::vector<CSubSet>& subsets, const dtl::vector<u16>& indices, u32 vertexCount,
                             u32 poseCount, const TSkinStreams& streams, TSkinSplit& out);

}  // namespace qoz::gal
