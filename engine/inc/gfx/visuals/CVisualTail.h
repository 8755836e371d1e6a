#pragma once
// A fading ribbon behind a moving object ("visTail"), for example behind a thrown grenade: the
// object's world position is sampled at a fixed rate into a ring, and each camera gets a strip facing
// it through those points, ending at the object itself. The ribbon fades in along its length, can
// fade out over time and can fade where it leaves a box in world space.
#include "gfx/api/CVisualFactory.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CVisualTail : public CVisual {
 public:
  // Seconds between two samples.
  static constexpr float kSamplePeriod = 0.02f;
  // Two vertices a sample within 16-bit indices (the graphics layer keeps index 0xFFFF free).
  static constexpr u32 kMaxLength = 32767;

  CVisualTail();
  ~CVisualTail() override;
  int Init(u32 flags) override;
  int Update(float seconds) override;
  TRef Clone() const override;
  qot::HashStringNS GetType() const override;
  const CVisualGeometry::TBox* GetBoundingBox() const override;
  const CVisualGeometry::TSphere* GetBoundingSphere() const override;
  void BuildGeometry(gal::CRenderTarget& target) override;

  // The ring's size, at least one sample and at most kMaxLength; the ring starts empty again.
  void SetLength(u32 length);
  u32 GetLength() const { return mSamples.size(); }
  void SetWidth(float width) { mWidth = width; }
  float GetWidth() const { return mWidth; }
  void SetFadeOut(float seconds) { mFadeOut = seconds; }
  float GetFadeOut() const { return mFadeOut; }
  void SetFadeRange(float distance) { mFadeRange = distance; }
  float GetFadeRange() const { return mFadeRange; }
  void SetRangeMin(const GVec3<float>& p) { mRangeMin = p; }
  void SetRangeMax(const GVec3<float>& p) { mRangeMax = p; }
  const GVec3<float>& GetRangeMin() const { return mRangeMin; }
  const GVec3<float>& GetRangeMax() const { return mRangeMax; }

  // Samples held, oldest first: the ring size once it has wrapped.
  u32 GetSampleCount() const;
  // Sample k counted from the oldest.
  const GVec3<float>& GetSample(u32 k) const { return mSamples[(GetOldest() + k) % mSamples.size()]; }
  float GetTotalTime() const { return mTotalTime; }

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualTail>& GetFactory();
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);

 private:
  // A wrapped ring's oldest sample is the one the next write replaces.
  u32 GetOldest() const { return mFull ? mHead : mTail; }

  GVec3<float> mRangeMin{0, 0, 0}, mRangeMax{0, 0, 0};
  float mFadeRange = 0.0f;
  CVisualGeometry::TBox mBox{GVec3<float>(-0.5f, -0.5f, -0.5f), GVec3<float>(0.5f, 0.5f, 0.5f)};
  CVisualGeometry::TSphere mSphere{GVec3<float>(0, 0, 0), 1.0f};
  s32 mTextureColumn = 0;
  float mSampleTime = 0.0f;
  float mFadeOut = -1.0f;
  float mTotalTime = 0.0f;
  float mWidth = 0.1f;
  dtl::vector<GVec3<float>> mSamples;
  bool mFull = false;
  u32 mTail = 0, mHead = 0;
};

}  // namespace qoz::gfx
