#pragma once
// Picking: an oriented box and the ray test the editor casts against the bounding boxes of objects.
#include "numeric/GVec.h"

namespace qoz::gla {

// Centre, three axes (unit length for distances along them to be lengths) and the half extents along
// them: 15 floats.
struct TOrientedBox {
  GVec3<float> mCentre{0.0f, 0.0f, 0.0f};
  GVec3<float> mAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  GVec3<float> mHalfExtents{0.0f, 0.0f, 0.0f};
};

// True when the ray (origin, direction) meets the box within 9,999,999 direction lengths, with the
// distance from the origin to where it enters (0 when the origin is inside); false when it misses.
bool IntersectRayOBB(const TOrientedBox& box, const GVec3<float>& origin, const GVec3<float>& direction,
                     float& distance);

}  // namespace qoz::gla
