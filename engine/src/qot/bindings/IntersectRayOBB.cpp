// Ray against oriented box.
#include "qot/bindings/IntersectRayOBB.h"

#include <cmath>

namespace qoz::gla {
namespace {

// Keeps the part of [tMin, tMax] where d t >= n; false when nothing is left.
bool Clip(float d, float n, float& tMin, float& tMax) {
  if (d > 0.0f) {
    const float t = n / d;
    if (t > tMax) return false;
    if (t > tMin) tMin = t;
  } else if (d < 0.0f) {
    const float t = n / d;
    if (t < tMin) return false;
    if (t < tMax) tMax = t;
  } else if (n > 0.0f) {
    return false;  // parallel to the face and outside it
  }
  return true;
}

}  // namespace

bool IntersectRayOBB(const TOrientedBox& box, const GVec3<float>& origin, const GVec3<float>& direction,
                     float& distance) {
  float tMin = 0.0f;
  float tMax = 9999999.0f;
  const GVec3<float> r = origin - box.mCentre;
  const float half[3] = {box.mHalfExtents.x, box.mHalfExtents.y, box.mHalfExtents.z};
  for (int k = 0; k < 3; ++k) {
    const float p = Dot(r, box.mAxes[k]);
    const float q = Dot(direction, box.mAxes[k]);
    if (!Clip(q, -p - half[k], tMin, tMax) || !Clip(-q, p - half[k], tMin, tMax)) return false;
  }
  const GVec3<float> entry(direction.x * tMin, direction.y * tMin, direction.z * tMin);
  distance = std::sqrt(Dot(entry, entry));
  return true;
}

}  // namespace qoz::gla
