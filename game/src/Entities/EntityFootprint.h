#pragma once
// The ground an entity covers, for the level's navigation: its bounding box, turned and placed as
// the entity is, seen from above as a convex polygon, with the height range it spans.
#include "Data/GameMath.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

struct TEntityFootprint {
  dtl::vector<TMathVec2> mPoints;  // counter-clockwise
  float mMinHeight = 0.0f;
  float mMaxHeight = 0.0f;
};

// The box [boundsMin, boundsMax] in the entity's own frame, turned by orientation and moved to
// position. The polygon keeps at least three points: a box too small to tell its corners apart
// (under 0.1 across) keeps three of its corners rather than vanishing. The minimum height sits
// 1.3 below the box so that the ground under a standing entity is covered.
void BuildFootprint(const TMathVec3& boundsMin, const TMathVec3& boundsMax, const TMathQuat& orientation,
                    const TMathVec3& position, TEntityFootprint& out);

}  // namespace qoz::game
