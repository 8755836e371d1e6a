#pragma once
// The box's corners, faces and edges as the box-against-triangle tests number them. Corner k lies at
// (sx * hx, sy * hy, sz * hz) with its signs below; face f's outward normal is +x, +y, +z, -x, -y, -z
// for f = 0..5, its corners listed counter-clockwise about that normal; edge k runs along axis k / 4.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy::col::box {

constexpr float kCornerSign[8][3] = {{1, 1, 1},   {1, -1, 1},   {1, -1, -1}, {1, 1, -1},
                                     {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},  {-1, 1, -1}};
constexpr u8 kFaceCorners[6][4] = {{0, 1, 2, 3}, {0, 3, 7, 6}, {0, 6, 5, 1}, {4, 5, 6, 7}, {1, 5, 4, 2}, {2, 4, 7, 3}};
// (start corner, end corner).
constexpr u8 kEdgeCorners[12][2] = {{5, 1}, {0, 6}, {2, 4}, {7, 3}, {1, 0}, {6, 5},
                                    {3, 2}, {4, 7}, {1, 2}, {3, 0}, {4, 5}, {6, 7}};
constexpr u8 kCornerFaces[8][3] = {{0, 1, 2}, {0, 2, 4}, {0, 4, 5}, {0, 5, 1},
                                   {3, 5, 4}, {2, 3, 4}, {1, 3, 2}, {1, 5, 3}};
constexpr u8 kCornerEdges[8][3] = {{1, 4, 9}, {0, 8, 4}, {2, 6, 8}, {3, 9, 6},
                                   {2, 10, 7}, {0, 5, 10}, {1, 11, 5}, {3, 7, 11}};

// Feature ids of a box in witnesses.
constexpr u32 kNoFeature = 0xFFFFFFFFu;
constexpr u32 FaceId(u32 face) { return 0xFFFF0000u | face; }
constexpr u32 EdgeId(u32 edge) { return edge << 16; }

inline GVec3<float> Corner(u32 k, const GVec3<float>& h) {
  return GVec3<float>(kCornerSign[k][0] * h.x, kCornerSign[k][1] * h.y, kCornerSign[k][2] * h.z);
}

// Face f's outward unit normal in the box's frame.
inline GVec3<float> FaceNormal(u32 f) {
  GVec3<float> n;
  n[f % 3] = f < 3 ? 1.0f : -1.0f;
  return n;
}

// Edge k's unit direction (start to end) in the box's frame.
inline GVec3<float> EdgeDirection(u32 k) {
  const u32 axis = k / 4;
  GVec3<float> d;
  d[axis] = kCornerSign[kEdgeCorners[k][1]][axis] > 0.0f ? 1.0f : -1.0f;
  return d;
}

}  // namespace qoz::phy::col::box
