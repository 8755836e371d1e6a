#include "Entities/EntityFootprint.h"

#include <algorithm>
#include <cmath>

namespace qoz::game {

namespace {

constexpr float kMinGapSq = 0.01f;  // corners closer than 0.1 are one
constexpr float kBelowFeet = 1.3f;

float Cross(const TMathVec2& a, const TMathVec2& b) { return a.x * b.y - a.y * b.x; }

// Drops every point that does not turn left or that sits on top of its successor, walking round
// the polygon until a whole lap removes nothing. Each removal shortens the polygon, so the walk ends;
// it stops at a triangle, which the rule could only reduce to nothing.
void MakeConvex(dtl::vector<TMathVec2>& points) {
  bool removed = true;
  while (removed && points.size() > 3) {
    removed = false;
    for (size_t i = 0; i < points.size() && points.size() > 3;) {
      const size_t n = points.size();
      const TMathVec2& prev = points[(i + n - 1) % n];
      const TMathVec2& at = points[i];
      const TMathVec2& next = points[(i + 1) % n];
      const TMathVec2 gap(next.x - at.x, next.y - at.y);
      const bool turnsLeft =
          Cross(TMathVec2(next.x - prev.x, next.y - prev.y), TMathVec2(at.x - prev.x, at.y - prev.y)) < 0.0f;
      if (!turnsLeft || gap.x * gap.x + gap.y * gap.y < kMinGapSq) {
        points.erase(points.begin() + ptrdiff_t(i));
        removed = true;  // the walk goes on with the point that followed
      } else {
        ++i;
      }
    }
  }
}

}  // namespace

void BuildFootprint(const TMathVec3& boundsMin, const TMathVec3& boundsMax, const TMathQuat& orientation,
                    const TMathVec3& position, TEntityFootprint& out) {
  TMathVec3 corners[8];
  for (u32 i = 0; i < 8; ++i) {
    const TMathVec3 c((i & 1) ? boundsMax.x : boundsMin.x, (i & 2) ? boundsMax.y : boundsMin.y,
                      (i & 4) ? boundsMax.z : boundsMin.z);
    corners[i] = numeric::Rotate(orientation, c);
  }
  // Round the box's own centre, not the entity's origin: a box beside its origin (a door hung at its
  // hinge) seen from there puts its corners out of turn, and the convex pass then cuts off a corner.
  // A corner with no angle (not a number) sorts as angle 0, keeping the order strict.
  const TMathVec3 centre = numeric::Rotate(orientation, (boundsMin + boundsMax) * 0.5f);
  const auto angle = [&](const TMathVec3& c) {
    const float a = std::atan2(c.y - centre.y, c.x - centre.x);
    return std::isnan(a) ? 0.0f : a;
  };
  std::stable_sort(corners, corners + 8, [&](const TMathVec3& a, const TMathVec3& b) { return angle(a) < angle(b); });
  out.mPoints.clear();
  for (u32 i = 0; i < 8; ++i) {
    const TMathVec3 c = corners[i] + position;
    out.mPoints.push_back(TMathVec2(c.x, c.y));
    out.mMinHeight = i ? std::fmin(out.mMinHeight, c.z) : c.z;
    out.mMaxHeight = i ? std::fmax(out.mMaxHeight, c.z) : c.z;
  }
  MakeConvex(out.mPoints);
  out.mMinHeight -= kBelowFeet;
}

}  // namespace qoz::game
