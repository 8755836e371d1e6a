#pragma once
// A beam ("visRay") from its object along the object's z axis, or towards the object's target node:
// a static mesh of stacked segments over a unit length, which the ray's shader stretches and
// animates. The visual builds that mesh once per shape, aims it with a matrix of its own and feeds
// four shader parameters of its first material every frame.
#include "gfx/api/CVisualFactory.h"
#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"

namespace qoz::gfx {

class CVisualRay : public CVisual {
 public:
  enum EMeshType : u32 { kPlanes = 0, kRegularPolygon = 1, kInvalidType = 2 };
  // Animation time wraps here.
  static constexpr float kTimeWrap = 10.0f;

  CVisualRay();
  ~CVisualRay() override;
  int Init(u32 flags) override;
  int Update(float seconds) override;
  TRef Clone() const override;
  qot::HashStringNS GetType() const override;
  const CVisualGeometry::TBox* GetBoundingBox() const override;
  const CVisualGeometry::TSphere* GetBoundingSphere() const override;
  void BuildGeometry(gal::CRenderTarget& target) override;

  // Each rebuilds the mesh and tells the owner when the value changes. A count of 0 is one segment.
  void SetSegmentCount(u32 count);
  void SetMeshType(u32 type);
  void SetMeshComplexity(u32 complexity);
  u32 GetSegmentCount() const { return mSegmentCount; }
  u32 GetMeshType() const { return mMeshType; }
  u32 GetMeshComplexity() const { return mMeshComplexity; }
  void SetRayWidth(float width) { mRayWidth = width; }
  float GetRayWidth() const { return mRayWidth; }
  // Recomputes the bounds.
  void SetRayLength(float length);
  float GetRayLength() const { return mRayLength; }
  void SetRayColor(const GColor<float>& color) { mRayColor = color; }
  const GColor<float>& GetRayColor() const { return mRayColor; }
  // The nine consecutive shape and animation settings, from "UVScaleX" to "Velocity".
  enum EWave : u32 {
    kUVScaleX, kUVRaySize, kNoiseTexelVariation, kUVVelocity, kNoiseVelocity, kNoiseOffset, kFrequency,
    kAmplitude, kVelocity, kWaveCount
  };
  float* GetWaveSettings() { return mWave; }
  const float* GetWaveSettings() const { return mWave; }
  void SetAligned2Camera(bool on) { mAligned2Camera = on; }
  bool IsAligned2Camera() const { return mAligned2Camera; }
  void SetAngle(float degrees) { mAngle = degrees; }
  float GetAngle() const { return mAngle; }
  float GetTime() const { return mTime; }
  const GMat3x4<float>& GetMatrix() const { return mMatrix; }

  // Whether the device draws rays of many segments; while clear every ray is one segment.
  static void SetMultiSegmentRays(bool on);
  static bool HasMultiSegmentRays();

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualRay>& GetFactory();
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);

  // The mesh's shape, as its loader builds it.
  struct TShape {
    u32 mSegments = 100;
    u32 mType = kPlanes;
    u32 mComplexity = 1;
  };

 private:
  void Rebuild();
  void SetBoundsFromLength();

  u32 mSegmentCount = 100;
  u32 mMeshType = kPlanes;
  u32 mMeshComplexity = 1;
  float mRayWidth = 0.25f;
  float mRayLength = 1.0f;
  GColor<float> mRayColor{1, 1, 1, 1};
  float mWave[kWaveCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 8.0f, 1.0f, 1.0f};
  float mAngle = 0.0f;
  bool mAligned2Camera = true;
  s32 mUVParams = -1, mFnParams = -1, mNoiseParams = -1, mColorParam = -1;
  bool mLookedUp = false;
  float mTime = 0.0f;
  GMat3x4<float> mMatrix = GMat3x4<float>::Identity();
  CVisualGeometry::TBox mBox{GVec3<float>(-1, -1, -1), GVec3<float>(1, 1, 1)};
  CVisualGeometry::TSphere mSphere{GVec3<float>(0, 0, 0), 1.0f};
};

}  // namespace qoz::gfx
