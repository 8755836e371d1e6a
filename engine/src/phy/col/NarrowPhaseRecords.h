#pragma once
// The small records the narrow-phase kernels exchange, the feature codes and ids they name mesh
// features with, and the two tolerances every kernel shares.
#include "phy/col/Vec3Ops.h"
#include "qot/types.h"

namespace qoz::phy::col {

// Distance and depth comparisons.
constexpr float gDistanceTolerance = 0.001f;
// An edge or face of a convex shape lies flat against a plane when the direction's component along
// the normal is at most this; the thick-ray tests treat such directions as parallel.
constexpr float gParallelTolerance = 0.02f;

// Where a closest point lies on a segment.
enum ESegmentFeature : s32 { kSegInterior = 0, kSegStart = 1, kSegEnd = 2 };

// Where a closest point lies on a triangle ABC.
enum ETriangleFeature : s32 {
  kTriFace = 0,
  kTriCornerA = 1,
  kTriCornerB = 2,
  kTriCornerC = 3,
  kTriEdgeAB = 4,
  kTriEdgeBC = 5,
  kTriEdgeCA = 6,
};

// Feature ids of mesh triangle t: a vertex by its mesh index, an edge by its slot k in t
// (0 AB, 1 BC, 2 CA), the face by t.
constexpr u32 VertexFeatureId(u32 vertex) { return (vertex << 16) | 0xFFFFu; }
constexpr u32 EdgeFeatureId(u32 edge, u32 triangle) { return (edge << 16) | (triangle & 0xFFFFu); }
constexpr u32 FaceFeatureId(u32 triangle) { return 0xFFFF0000u | (triangle & 0xFFFFu); }

// One per particle of a particle system colliding discretely: the corrections that move it out of
// the shapes it penetrates.
struct TProjectionData {
  u32 mCount = 0;
  GVec3<float> mDisplacement;

  void AddCorrection(const GVec3<float>& correction) {
    ++mCount;
    mDisplacement = v3::Add(mDisplacement, correction);
  }
};

// The outcome of a ray against shapes: every accepted hit is counted, the nearest one kept.
struct TRayCollisionData {
  u32 mHitCount = 0;
  float mDistance = 0.0f;
  GVec3<float> mNormal;
  s32 mTriangle = -1;

  void AddHit(float t, const GVec3<float>& normal, bool keepNormal) {
    if (mHitCount == 0 || t < mDistance) {
      mDistance = t;
      if (keepNormal) mNormal = normal;
    }
    ++mHitCount;
  }
};

// What a shape's test against one mesh triangle found.
struct TContactWitness {
  enum EResult : u32 { kNone = 0, kRoundShape = 1, kConvexShape = 2 };

  u32 mResult = kNone;
  u32 mShapeFeature = 0;
  u32 mTriangleFeature = 0;
  float mDepth = 0.0f;
  u32 mTriangle = 0;
};

// What the narrow phase keeps of a pair between steps.
struct TPairCache {
  enum EFlags : u32 {
    kHasSeparatingPlane = 1u << 0,
    kHasCachedAxis = 1u << 1,
    kAxisFromSeparatingAxes = 1u << 3,
  };

  u32 mFlags = 0;
  // In the convex mesh's local frame.
  GVec3<float> mPlaneNormal;
  float mPlaneOffset = 0.0f;
  // Face or edge-direction indices, or -1; each kernel decides which.
  s32 mFeature[2] = {-1, -1};
  // -1 after a separation.
  float mLastDepth = -1.0f;
};

}  // namespace qoz::phy::col
