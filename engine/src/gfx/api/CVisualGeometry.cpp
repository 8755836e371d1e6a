#include "gfx/api/CVisualGeometry.h"

#include "gal/CGeometry.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

// The view a visual keeps of a geometry resource. The resource may be reloaded under it, so the
// bounds are read again at every question rather than copied once.
class CResourceGeometry final : public CVisualGeometry {
 public:
  explicit CResourceGeometry(const gal::CGeometry::TRef& geometry) : mGeometry(geometry) {}

  u32 GetVertexFormat() const override { return mGeometry->GetFormat(); }
  u32 GetSubsetCount() const override { return mGeometry->GetSubSetCount(); }
  qot::HashStringNS GetSubsetMaterial(u32 subset) const override {
    return subset < mGeometry->GetSubSetCount() ? mGeometry->GetSubSet(subset).mMaterial : qot::HashStringNS();
  }
  u32 GetSkinPoseCount() const override { return mGeometry->GetSkinPoseCount(); }
  TSkinPose GetSkinPose(u32 index) const override {
    TSkinPose pose;
    if (index >= mGeometry->GetSkinPoseCount()) return pose;
    const gal::CGeometry::TSkinPose& source = mGeometry->GetSkinPose(index);
    pose.mBone = source.mBoneName;
    pose.mBounds.mCenter = GVec3<float>(source.mBV[0], source.mBV[1], source.mBV[2]);
    pose.mBounds.mRadius = source.mBV[3];
    for (u32 i = 0; i < 12; ++i) pose.mInvBind.m[i] = source.mXForm[i];
    return pose;
  }
  const TBox* GetBoundingBox() const override {
    const float* min = mGeometry->GetBoxMin();
    const float* max = mGeometry->GetBoxMax();
    mBox.mMin = GVec3<float>(min[0], min[1], min[2]);
    mBox.mMax = GVec3<float>(max[0], max[1], max[2]);
    return &mBox;
  }
  const TSphere* GetBoundingSphere() const override {
    const float* sphere = mGeometry->GetSphere();
    mSphere.mCenter = GVec3<float>(sphere[0], sphere[1], sphere[2]);
    mSphere.mRadius = sphere[3];
    return &mSphere;
  }
  TRef Clone(u32 add, u32 remove, u32 usage) const override {
    return FromResource(gal::CGeometry::Clone(*mGeometry, add, remove, usage));
  }
  gal::CGeometry* GetResource() const override { return mGeometry.get(); }

 private:
  gal::CGeometry::TRef mGeometry;
  mutable TBox mBox;
  mutable TSphere mSphere;
};

}  // namespace

CVisualGeometry::TRef CVisualGeometry::FromResource(const dtl::CRefPtr<gal::CGeometry>& geometry) {
  if (!geometry) return TRef();
  return TRef(cfg::CreateObject<CResourceGeometry>(0, cfg::TMemoryMonitorInfo(), geometry));
}

}  // namespace qoz::gfx
