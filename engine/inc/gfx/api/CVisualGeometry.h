#pragma once
// What a visual needs of the geometry it draws: its vertex format, its subsets with the material
// each names, its skin poses, its bounds and a clone with another vertex format. The graphics
// layer's geometry resource answers it through FromResource; a visual never reads vertex data itself.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/strings/HashString.h"

namespace qoz::gal {
class CGeometry;
}

namespace qoz::gfx {

class CVisualGeometry : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CVisualGeometry>;

  struct TBox {
    GVec3<float> mMin;
    GVec3<float> mMax;
  };
  struct TSphere {
    GVec3<float> mCenter;
    float mRadius = 0.0f;
  };
  struct TSkinPose {
    qot::HashStringNS mBone;
    TSphere mBounds;
    // Takes the bind pose's object space into the bone's space.
    GMat3x4<float> mInvBind = GMat3x4<float>::Identity();
  };

  // Vertex semantics: bones and weights together mark skinned geometry.
  static constexpr u32 kFormatBones = 0x100;
  static constexpr u32 kFormatWeights = 0x200;

  virtual u32 GetVertexFormat() const = 0;
  virtual u32 GetSubsetCount() const = 0;
  virtual qot::HashStringNS GetSubsetMaterial(u32 subset) const = 0;
  virtual u32 GetSkinPoseCount() const = 0;
  virtual TSkinPose GetSkinPose(u32 index) const = 0;
  virtual const TBox* GetBoundingBox() const = 0;
  virtual const TSphere* GetBoundingSphere() const = 0;
  // A copy with format bits added and removed and the given buffer usage; null when it cannot be made.
  virtual TRef Clone(u32 add, u32 remove, u32 usage) const = 0;
  // The graphics layer's geometry resource behind this view; null for geometry of another kind.
  virtual gal::CGeometry* GetResource() const { return nullptr; }

  // A view of a geometry resource; null for none. Two views of one resource are the same geometry.
  static TRef FromResource(const dtl::CRefPtr<gal::CGeometry>& geometry);
  static bool Same(const CVisualGeometry* a, const CVisualGeometry* b) {
    return a == b || (a && b && a->GetResource() && a->GetResource() == b->GetResource());
  }
};

}  // namespace qoz::gfx
