#pragma once
// qoz::phy::col::TFixedVolPolytope: an 18-sided volume (slabs on the first n bounding axes) as an
// explicit convex polytope, for drawing, corner lists and silhouettes seen along a direction.
#include "numeric/GVec.h"
#include "phy/col/FixedVol.h"
#include "qot/types.h"

namespace qoz::phy::col {

// Convex planes, n·x + d >= 0 inside; the layout the renderer and FixedVolOfPlanes share.
struct TPlaneSet {
  static constexpr u32 kMaxPlanes = 32;
  GVec4<float> mPlanes[kMaxPlanes];
  u32 mCount = 0;
};

// A typed view over equally spaced elements.
template <class T>
struct TStridedView {
  const T* mBegin;
  const T* mEnd;
  u32 mStride;
  u32 mElemSize;
  u32 size() const { return static_cast<u32>(mEnd - mBegin); }
  const T& operator[](u32 i) const { return mBegin[i]; }
};

struct TSegment3f {
  GVec3<float> mA;
  GVec3<float> mB;
};

class TFixedVolPolytope {
 public:
  static constexpr u32 kMaxVertices = 48;
  static constexpr u32 kMaxEdges = 96;

  // Face 2a is the min side of axis a, 2a + 1 its max side. n above 9 is taken as 9.
  TFixedVolPolytope(const Range<float>* ranges, u32 n);

  TStridedView<GVec3<float>> GetVertices() const {
    return {mVertices, mVertices + mVertexCount, sizeof(GVec3<float>), sizeof(GVec3<float>)};
  }
  // out must hold kMaxEdges segments.
  void GetEdgeSegments(TSegment3f* out, u32& count) const;
  // Appends the planes of the silhouette seen along direction. False when the set would need more
  // than 32 planes: the set then holds the first 32.
  bool GetSilhouettePlanes(const GVec3<float>& direction, TPlaneSet& planes) const;

  static u32 EdgeVertexA(u32 e) { return e & 0xFF; }
  static u32 EdgeVertexB(u32 e) { return (e >> 8) & 0xFF; }
  static u32 EdgeFaceA(u32 e) { return (e >> 16) & 0xFF; }
  static u32 EdgeFaceB(u32 e) { return e >> 24; }

  GVec3<float> mVertices[kMaxVertices];
  u32 mEdges[kMaxEdges];
  u8 mVertexCount = 0;
  u8 mEdgeCount = 0;
  GVec3<float> mCentroid;
};

bool FixedVolSilhouettePlanes(TPlaneSet& out, const Range<float>* ranges, const GVec3<float>& direction, u32 n);

// The outward normal of a slab face.
GVec3<float> FaceNormal(u32 face);

}  // namespace qoz::phy::col
