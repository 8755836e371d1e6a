#pragma once
// The result of every contact routine: up to 32 contacts between two shapes with one mean normal
// and depth. A contact's normal moves shape A away from B; the point on B is the point on A moved
// by normal * depth; depth is positive when the shapes interpenetrate.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy::col {

struct TContactPoint {
  GVec3<float> mPointA;
  GVec3<float> mPointB;
  GVec3<float> mNormal;
  float mDepth;
};

struct TContactManifold {
  static constexpr u32 kMaxContacts = 32;

  GVec3<float> mNormal;
  float mDepth = 0.0f;
  u32 mCount = 0;
  TContactPoint mPoints[kMaxContacts];

  // The header from the contacts: their mean normal, normalised, and mean depth. Contacts whose
  // normals cancel out (summed normal no longer than sqrt(0.001)) leave the manifold empty.
  void RecomputeAvg();
  // Routines that work in a mesh's local space fill the contacts there; this moves every contact to
  // the space of `frame` (positions by R p + t, normals by R n) and rebuilds the header.
  void TransformAndRecomputeAvg(const GMat3x4<float>& frame);
  // For a pair taken in the opposite order: normals negated, the two points of each contact swapped.
  void Mirror();
};

}  // namespace qoz::phy::col
