#pragma once
// Bullet tracers ("visTRACE"): short camera-facing streaks flying from a muzzle to a hit point. Game
// code adds one per shot; whether a shot shows one is drawn at random. The visual's tracer keeps a
// fixed number of slots, moves them every frame and turns the live ones into quads for each camera.
#include "gfx/api/CVisualFactory.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CTracer {
 public:
  // Four vertices a tracer within 16-bit indices (the graphics layer keeps index 0xFFFF free).
  static constexpr u32 kMaxTraces = 16383;

  struct TTraceInstance {
    bool mActiveFlag = false;
    float mLife = 0.0f;
    GVec3<float> mStart, mEnd, mDir;
    float mTravelled = 0.0f;
    float mDistance = 0.0f;
    dtl::CRefPtr<dtl::CRefCount> mHold;
    s32 mHoldFrames = 0;
    s32 mTag = 0;
  };

  CTracer();
  ~CTracer();
  CTracer(const CTracer&) = delete;
  CTracer& operator=(const CTracer&) = delete;

  void Reset();
  // At most kMaxTraces slots; false when the slots could not be had (none are left then).
  bool SetMaxTraces(u32 count);
  void SetColor(const GColor<float>& color);
  // The slot of the new tracer, or -1 when this shot shows none or every slot is busy.
  s32 AddTrace(const GVec3<float>& start, const GVec3<float>& end, s32 tag);
  void StopTrace(s32 slot, s32 tag);
  GVec3<float> GetStart(s32 slot) const;
  GVec3<float> GetEnd(s32 slot) const;
  void Update(float seconds);
  // The live tracers as quads facing the camera at `camera`, into the geometry's subset.
  void BuildQuads(gal::CGeometry& geometry, u32 subset, const GVec3<float>& camera) const;

  float mWidth = 0.2f;
  float mLength = 1.0f;
  float mOffset[2] = {0.0f, 0.0f};
  float mSpeed = 1.0f;
  u32 mColor[4] = {255, 255, 255, 255};
  float mVisibleChance = 0.5f;
  float mLifeTime = 0.3f;

  u32 GetMaxTraces() const { return mMaxTraces; }
  u32 GetActive() const { return mActive; }
  const TTraceInstance& GetTrace(u32 slot) const { return mTraces[slot]; }

 private:
  u32 mMaxTraces = 10;
  dtl::vector<TTraceInstance> mTraces;
  u32 mActive = 0;
};

class CVisualTrace : public CVisual {
 public:
  CVisualTrace();
  ~CVisualTrace() override;
  int Init(u32 flags) override;
  int Update(float seconds) override;
  TRef Clone() const override;
  qot::HashStringNS GetType() const override;
  const CVisualGeometry::TBox* GetBoundingBox() const override;
  const CVisualGeometry::TSphere* GetBoundingSphere() const override;
  void BuildGeometry(gal::CRenderTarget& target) override;

  CTracer* GetTracer() const { return mTracer; }
  s32 GetSubset() const { return mSubset; }

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualTrace>& GetFactory();
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);

 private:
  s32 mSubset = -1;
  CTracer* mTracer = nullptr;
};

}  // namespace qoz::gfx
