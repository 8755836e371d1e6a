#pragma once
// An invisible node that hides what lies behind it: a vertical prism over a footprint polygon in the
// X-Y plane (Z is up), from a base height up by a height. Each frame the visible-set collection sets
// it up for the eye: the two footprint vertices that bound it as seen from the eye (the silhouette)
// span a quad, and five planes through the eye and that quad enclose the space it hides.
#include "gal/CRenderPrimitive.h"
#include "gfx/api/CScnFrame.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

class CScnOccluder : public CScnNode {
 public:
  // A point p is inside when Dot(mNormal, p) - mDist >= 0.
  struct TPlane {
    GVec3<float> mNormal;
    float mDist = 0.0f;
  };
  enum EPlane : u32 { kPlaneLeft = 0, kPlaneBottom = 1, kPlaneRight = 2, kPlaneTop = 3, kPlaneBack = 4, kPlaneCount = 5 };

  CScnOccluder();
  ~CScnOccluder() override;

  // The occluder's nine-axis bounds over its prism, in the footprint's own coordinates: the frame's
  // transform does not apply to occluders.
  void UpdateBounds(int) override;

  // Footprint from the (x, y) of the points, base at their lowest z. Fewer than 2 points are refused
  // with false, the previous footprint already gone.
  bool SetVertices(const GVec3<float>* points, u32 count, float height);
  gal::TTypedRange<GVec2<float>> GetVertices() const;
  float GetBase() const { return mBase; }
  float GetHeight() const { return mHeight; }

  // Finds the silhouette from the eye and builds the planes; false when the occluder is no use from
  // there (no footprint, an eye inside it, or an eye on the prism's edges where the planes have no
  // direction).
  bool Setup(const GVec3<float>& eye);
  // Box as x min, x max, y min, y max, z min, z max: true when it lies wholly in the hidden space.
  bool OccludesBox(const float box[6]) const;
  // True when every silhouette corner of the other occluder lies in this one's hidden space.
  bool ContainsOccluder(const CScnOccluder& other) const;
  // This nearer occluder widens the farther one's side planes to its own where their silhouettes
  // overlap as seen from the eye, the farther one lies within this one's height and this one hides
  // all that the widening adds. True once the two qualify, also when no side was widened.
  bool Fuse(const GVec3<float>& eye, CScnOccluder& farther);

  bool IsFused() const { return mFused != 0; }
  float GetNearDist() const { return mNearDist; }
  const TPlane& GetPlane(u32 i) const { return mPlanes[i]; }
  const GVec3<float>& GetCorner(u32 i) const { return mCorners[i]; }
  s32 GetSilhouetteA() const { return mSilA; }
  s32 GetSilhouetteB() const { return mSilB; }

  dtl::svector<GVec2<float>> mVertices;
  float mBase = 0.0f;
  float mHeight = 0.0f;
  float mDistA = 0.0f;
  float mDistB = 0.0f;
  float mNearDist = 0.0f;
  s32 mSilA = -1;
  s32 mSilB = -1;
  TPlane mPlanes[kPlaneCount];
  // A and B at the base, B and A at the top.
  GVec3<float> mCorners[4];
  GVec3<float> mEye;
  u8 mFused = 0;

 private:
  bool Inside(const GVec3<float>& p, u32 plane) const;
  bool HidesWidening(const CScnOccluder& farther, u32 side) const;
  void DebugDrawFused(const CScnOccluder& farther) const;
};

}  // namespace qoz::gfx
