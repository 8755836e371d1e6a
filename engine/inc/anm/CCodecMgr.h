#pragma once
// The decoding side of one animation: qoz::anm::CCodecMgr holds one qoz::anm::CAnimProvider per
// property-registry record (in registry order: provider 0 "Positions", 1 "Rotations", 4 "Scales"),
// each with its channel groups as codec items and one output array of decoded elements.
//
// Decoding is lazy: a provider decodes only when asked for a time other than the last one, and its
// single-frame groups once per acquisition. Times are in frames and kept within the animation.
#include "anm/ICodec.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"

namespace qoz::res {
class CRes;
}

namespace qoz::anm {

class CAnimRes;

// A codec creator: the codec for one channel group (null when the group cannot be decoded) and, in
// count, the number of output elements it needs.
using TCodecCreator = ICodec* (*)(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames);

class CAnimProvider {
 public:
  // Outputs are bounded: an "Offset" entry is a 16-bit index, so no legitimate group needs more.
  static constexpr u32 kMaxTotal = 1u << 20;

  struct TItem {
    ICodec* codec = nullptr;
    u32 cellIndex = 0;         // of the channel group inside its resource
    res::CRes* res = nullptr;  // not counted: the animation keeps its resource (and its header's)
  };
  struct TOutput {
    const void* data = nullptr;
    u32 count = 0;
    u32 elemSize = 0;
  };

  CAnimProvider() = default;
  explicit CAnimProvider(const qot::HashStringNS& name) : mName(name) {}

  void Init(const CAnimRes& animation);
  // Adds the group of this provider's name from the groups dictionary with a creator of the table
  // row; false when nothing was added.
  bool AddChannels(const res::CResLock& groups, u32 frames, const TCodecCreator* creators,
                   dtl::svector<TItem>& items);
  void Acquire();
  void Release();
  void Clear();
  // Decodes at time (frames); nothing before Acquire.
  void Decode(float time);

  const qot::HashStringNS& GetName() const { return mName; }
  int GetTotal() const { return mTotal; }
  const void* GetOutputData() const { return mOutput; }
  u32 GetOutputCount() const { return mOutputCount; }
  u32 GetElemSize() const { return mElemSize; }
  float GetLastTime() const { return mLastTime; }
  int GetUseCount() const { return mUseCount; }
  const dtl::svector<TItem>& GetAnimatedItems() const { return mAnimated; }
  const dtl::svector<TItem>& GetStaticItems() const { return mStatic; }
  // Time (frames) within [0, frames - 1]; NaN and negative times are 0.
  float ClampTime(float time) const;

 private:
  // Drops every item that writes outside [0, total): run once all items are in.
  void DropItemsOutside(dtl::svector<TItem>& items);

  qot::HashStringNS mName;
  int mTotal = 0;
  void* mOutput = nullptr;
  u32 mOutputCount = 0;
  u32 mElemSize = 0;
  float mLastTime = -1.0f;
  dtl::svector<TItem> mAnimated;
  dtl::svector<TItem> mStatic;
  bool mStaticPending = false;
  int mUseCount = 0;
  u32 mFrames = 0;
};

class CCodecMgr {
 public:
  static constexpr u32 kPositions = 0;
  static constexpr u32 kRotations = 1;
  static constexpr u32 kScales = 4;

  explicit CCodecMgr(const CAnimRes& animation);
  ~CCodecMgr();
  CCodecMgr(const CCodecMgr&) = delete;
  CCodecMgr& operator=(const CCodecMgr&) = delete;

  void AcquireAll();
  void ReleaseAll();
  void AcquireTransform();
  void ReleaseTransform();

  // Element of provider 0, 1 or 4 at the time; zero, (0, 0, 0, 1) or zero when the element is
  // not there (no such element, or the decoders are not acquired).
  GVec3<float> GetPosition(float time, u32 element);
  numeric::TQuaternion<float> GetRotation(float time, u32 element);
  GVec3<float> GetScale(float time, u32 element);
  // The whole output of one provider at the time; empty for an unknown provider or before Acquire.
  CAnimProvider::TOutput GetOutput(float time, u32 provider);

  u32 GetProviderCount() const { return mProviders.size(); }
  CAnimProvider* GetProvider(u32 i) { return i < mProviders.size() ? &mProviders[i] : nullptr; }
  int GetUseCount() const { return mUseCount; }

 private:
  const void* Element(float time, u32 provider, u32 element, u32 size);

  dtl::svector<CAnimProvider> mProviders;
  int mUseCount = 0;
};

}  // namespace qoz::anm
