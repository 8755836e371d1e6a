#include "SkinPaletteSplit.h"

#include <cstring>

#include "gal/CRenderPrimitive.h"
#include "qot/half.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

constexpr u32 kLimit = TPrimitiveTransforms::kMaxPalette;
constexpr u32 kNoVertex = 0xFFFFFFFFu;

u32 BindingCount(const CSubSet& subset, u32 poseCount) {
  return subset.mPalette.empty() ? poseCount : subset.mPalette.size();
}

// Whether influence k of vertex v moves it: the first always counts, the others only with a weight.
bool Influences(const TSkinStreams& s, u32 v, u32 k) {
  if (k == 0 || !s.mWeights) return true;
  const u8* at = s.mWeights + s.mWeightBase + u64(v) * s.mWeightStride;
  float w;
  if (s.mHalfWeights) {
    u16 h;
    std::memcpy(&h, at + k * 2, 2);
    qot::HalfToFloat(&w, &h, 1);
  } else {
    std::memcpy(&w, at + k * 4, 4);
  }
  return w != 0.0f;
}

class CSplitter {
 public:
  CSplitter(const dtl::vector<u16>& indices, u32 vertexCount, const TSkinStreams& streams, TSkinSplit& out)
      : mIndices(indices), mStreams(streams), mOut(out) {
    mStamp.resize(vertexCount, kNoVertex);
    mMapped.resize(vertexCount, 0u);
  }

  bool Ready() const { return mStamp.size() == mMapped.size(); }

  // The subset as it is: its vertex range copied in order, its indices moved with it.
  bool Copy(const CSubSet& subset) {
    CSubSet copy = subset;
    copy.mFirstVertex = mOut.mSource.size();
    copy.mFirstIndex = mOut.mIndices.size();
    for (u32 v = subset.mFirstVertex; v < subset.mEndVertex; ++v)
      if (!AddVertex(v, Bones(v))) return false;
    for (u32 i = subset.mFirstIndex; i < subset.mEndIndex; ++i) {
      const u32 index = mIndices[i];
      if (index < subset.mFirstVertex || index >= subset.mEndVertex) return false;
      mOut.mIndices.push_back(u16(copy.mFirstVertex + index - subset.mFirstVertex));
    }
    Close(copy);
    return true;
  }

  // The subset cut into runs of whole triangles whose poses fit one palette.
  bool Split(const CSubSet& subset) {
    if (subset.GetIndexCount() == 0) return false;
    Open(subset);
    for (u32 i = subset.mFirstIndex; i < subset.mEndIndex; i += 3) {
      const u32 end = i + 3 < subset.mEndIndex ? i + 3 : subset.mEndIndex;
      // A vertex of another subset had its bones checked against that subset's palette, not this one.
      for (u32 k = i; k < end; ++k)
        if (mIndices[k] < subset.mFirstVertex || mIndices[k] >= subset.mEndVertex) return false;
      u8 poses[12];
      u32 count = 0;
      for (u32 k = i; k < end; ++k) count = GatherPoses(subset, mIndices[k], poses, count);
      u32 fresh = 0;
      for (u32 p = 0; p < count; ++p)
        if (mPoseStamp[poses[p]] != mGroup) ++fresh;
      if (mGroupPalette.size() + fresh > kLimit) {
        Close(mGroupSubset);
        Open(subset);
      }
      for (u32 p = 0; p < count; ++p) Local(poses[p]);
      for (u32 k = i; k < end; ++k) {
        const u32 v = mIndices[k];
        if (mStamp[v] != mGroup) {
          mStamp[v] = mGroup;
          mMapped[v] = mOut.mSource.size();
          if (!AddVertex(v, Renumbered(subset, v))) return false;
        }
        mOut.mIndices.push_back(u16(mMapped[v]));
      }
    }
    Close(mGroupSubset);
    return true;
  }

 private:
  struct TBones {
    u8 b[4];
  };

  TBones Bones(u32 v) const {
    TBones out;
    std::memcpy(out.b, mStreams.mBones + mStreams.mBoneBase + u64(v) * mStreams.mBoneStride, 4);
    return out;
  }

  u8 PoseOf(const CSubSet& subset, u8 bone) const { return subset.mPalette.empty() ? bone : subset.mPalette[bone]; }

  u32 GatherPoses(const CSubSet& subset, u32 v, u8* poses, u32 count) const {
    const TBones bones = Bones(v);
    for (u32 k = 0; k < 4; ++k) {
      if (!Influences(mStreams, v, k)) continue;
      const u8 pose = PoseOf(subset, bones.b[k]);
      bool seen = false;
      for (u32 p = 0; p < count && !seen; ++p) seen = poses[p] == pose;
      if (!seen) poses[count++] = pose;
    }
    return count;
  }

  u8 Local(u8 pose) {
    if (mPoseStamp[pose] != mGroup) {
      mPoseStamp[pose] = mGroup;
      mPoseLocal[pose] = u8(mGroupPalette.size());
      mGroupPalette.push_back(pose);
    }
    return mPoseLocal[pose];
  }

  // An influence without weight still names a matrix the draw reads: the vertex's first one.
  TBones Renumbered(const CSubSet& subset, u32 v) {
    const TBones bones = Bones(v);
    TBones out;
    const u8 first = Local(PoseOf(subset, bones.b[0]));
    for (u32 k = 0; k < 4; ++k) out.b[k] = Influences(mStreams, v, k) ? Local(PoseOf(subset, bones.b[k])) : first;
    return out;
  }

  bool AddVertex(u32 source, const TBones& bones) {
    if (mOut.mSource.size() >= 0xFFFFu) return false;
    mOut.mSource.push_back(source);
    for (u8 b : bones.b) mOut.mBones.push_back(b);
    return true;
  }

  void Open(const CSubSet& subset) {
    ++mGroup;
    mGroupPalette.clear();
    mGroupSubset = subset;
    mGroupSubset.mPalette.clear();
    mGroupSubset.mFirstVertex = mOut.mSource.size();
    mGroupSubset.mFirstIndex = mOut.mIndices.size();
  }

  void Close(CSubSet& subset) {
    subset.mEndVertex = mOut.mSource.size();
    subset.mEndIndex = mOut.mIndices.size();
    subset.mVertexCapacity = subset.GetVertexCount();
    subset.mIndexCapacity = subset.GetIndexCount();
    if (&subset == &mGroupSubset) subset.mPalette = mGroupPalette;
    mOut.mSubSets.push_back(subset);
  }

  const dtl::vector<u16>& mIndices;
  const TSkinStreams& mStreams;
  TSkinSplit& mOut;
  // Per description vertex: the group that copied it last and where its copy went.
  dtl::vector<u32> mStamp;
  dtl::vector<u32> mMapped;
  u32 mGroup = 0;
  u32 mPoseStamp[256] = {};
  u8 mPoseLocal[256] = {};
  dtl::vector<u8> mGroupPalette;
  CSubSet mGroupSubset;
};

}  // namespace

ESkinSplit SplitSkinPalettes(const dtl::vector<CSubSet>& subsets, const dtl::vector<u16>& indices, u32 vertexCount,
                             u32 poseCount, const TSkinStreams& streams, TSkinSplit& out) {
  bool needed = false;
  for (const CSubSet& subset : subsets) needed = needed || BindingCount(subset, poseCount) > kLimit;
  if (!needed || !streams.mBones) return ESkinSplit::kNone;
  TSkinSplit result;
  CSplitter splitter(indices, vertexCount, streams, result);
  if (!splitter.Ready()) return ESkinSplit::kRefused;
  for (const CSubSet& subset : subsets) {
    const bool fits = BindingCount(subset, poseCount) <= kLimit;
    if (!(fits ? splitter.Copy(subset) : splitter.Split(subset))) {
      sal::GpuLog("mesh description: a subset binding more than %u bones cannot be split into palettes; it is "
                  "drawn unskinned",
                  kLimit);
      return ESkinSplit::kRefused;
    }
  }
  out.mSource.swap(result.mSource);
  out.mBones.swap(result.mBones);
  out.mIndices.swap(result.mIndices);
  out.mSubSets.swap(result.mSubSets);
  return ESkinSplit::kSplit;
}

}  // namespace qoz::gal
