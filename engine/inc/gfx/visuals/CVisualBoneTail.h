#pragma once
// Ribbons behind named bones of an animated object ("visBoneTail"), for example behind a swung blade:
// for each bone the visual records the bone's and its parent's world positions whenever either has
// moved, and draws a two-sided strip through the recorded pairs that fades towards the oldest one.
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CVisualFactory.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CVisualBoneTail : public CVisual {
 public:
  // A move shorter than this adds no sample.
  static constexpr float kMinMove = 0.1f;
  // Two vertices a sample within 16-bit indices (the graphics layer keeps index 0xFFFF free).
  static constexpr u32 kMaxSamples = 32766;
  // Ring entries over all trails: what a description can make the visual hold.
  static constexpr u64 kMaxRingEntries = 65536;

  class CBoneTrail {
   public:
    struct TBoneSample {
      GVec3<float> mBone;
      GVec3<float> mParent;
      float mAge = 0.0f;
    };
    CBoneTrail(const qot::HashStringNS& bone, u32 maxSamples, float duration);
    ~CBoneTrail();
    CBoneTrail(const CBoneTrail&) = delete;
    CBoneTrail& operator=(const CBoneTrail&) = delete;
    // An empty ring of n + 1 entries.
    bool Resize(u32 maxSamples);
    bool IsEmpty() const { return mHead == mTail; }
    u32 GetCount() const;
    // Sample k counted from the oldest.
    const TBoneSample& GetSample(u32 k) const { return mSamples[(mTail + k) % mSamples.size()]; }
    // Writes a sample when the ring is empty or either point moved past kMinMove.
    void Record(const GVec3<float>& bone, const GVec3<float>& parent);

    qot::HashStringNS mBoneName;
    dtl::CRefPtr<CScnFrame> mBone;
    float mDuration = 1.0f;
    u32 mTail = 0, mHead = 0;
    dtl::vector<TBoneSample> mSamples;
  };

  CVisualBoneTail();
  ~CVisualBoneTail() override;
  int Init(u32 flags) override;
  int Update(float seconds) override;
  TRef Clone() const override;
  qot::HashStringNS GetType() const override;
  const CVisualGeometry::TBox* GetBoundingBox() const override;
  const CVisualGeometry::TSphere* GetBoundingSphere() const override;
  void BuildGeometry(gal::CRenderTarget& target) override;

  // At most kMaxSamples, and no more than the trails' rings can hold together; every ring empties.
  void SetMaxSamples(u32 n);
  u32 GetMaxSamples() const { return mMaxSamples; }
  void SetDuration(float seconds);
  float GetDuration() const { return mDuration; }
  bool Reserve(u32 n) { return mTrails.reserve(n); }
  // False when the trail cannot be had or the rings would pass kMaxRingEntries.
  bool AddBone(const qot::HashStringNS& name);
  // No trails, their bones to be looked up again at the next update, as before a description is read.
  void ClearBones();
  u32 GetTrailCount() const { return mTrails.size(); }
  const CBoneTrail& GetTrail(u32 i) const { return *mTrails[i]; }

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualBoneTail>& GetFactory();
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);

 private:
  void ClearTrails();

  CVisualGeometry::TBox mBox{GVec3<float>(-0.5f, -0.5f, -0.5f), GVec3<float>(0.5f, 0.5f, 0.5f)};
  CVisualGeometry::TSphere mSphere{GVec3<float>(0, 0, 0), 1.0f};
  dtl::vector<CBoneTrail*> mTrails;
  u32 mMaxSamples = 0xFFFFFFFFu;
  float mDuration = 1.0f;
  bool mBound = false;
};

}  // namespace qoz::gfx
