#pragma once
// The switches and thresholds of visible-set culling: one record held by the graphics API, read
// through CAPI::GetCullingSettings and written by the game as its render hints.
#include "qot/types.h"

namespace qoz::gfx {

struct TCullingSettings {
  // Objects are tested against occluders; off also leaves contribution and level of detail alone.
  u8 mOcclusionCulling = 1;
  // The index is queried with the view frustum; off takes every node.
  u8 mFrustumCulling = 1;
  // Nearer occluders may widen farther ones.
  u8 mOccluderFusion = 1;
  // Distant objects of small angular size are dropped. The game sets this and the two below from
  // its parameters "enable_contribution_culling", "contribution_culling_factor" and
  // "contribution_culling_min_distance".
  u8 mContributionCulling = 0;
  float mContributionFactor = 0.035f;
  // Nothing nearer than this is dropped for its size.
  float mContributionMinDistance = 25.0f;
};

}  // namespace qoz::gfx
