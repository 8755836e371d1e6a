#include "anm/CCodecMgr.h"

#include <cstring>

#include "anm/AnmKeys.h"
#include "anm/CAPI.h"
#include "anm/CAnimRes.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"
#include "anm/codecs/ChannelGroup.h"
#include "anm/codecs/CodecCreators.h"
#include "qot/mem/memory.h"

namespace qoz::anm {

void CAnimProvider::Init(const CAnimRes& animation) {
  mFrames = animation.GetFrameCount();
  const res::CResLock root(animation.GetRef());
  const res::CResLock header = root.DictFind(keys::kAnmHeader.Get());
  mAnimated.reserve(3);
  if (header.IsValid() && header.GetType() == res::TYPE_FILEID) {
    // The header file's single-frame groups are the base values, under this animation's own.
    CAnimRes* owner = animation.GetHeaderRes();
    if (owner) {
      const res::CResLock headerRoot(owner->GetRef());
      AddChannels(headerRoot.DictFind(keys::kAnmStatic.Get()), mFrames,
                  animation.IsPose() ? kPoseStaticCreators : kStaticCreators, mStatic);
    }
  }
  AddChannels(root.DictFind(keys::kAnmData.Get()), mFrames, kAnimatedCreators, mAnimated);
  AddChannels(root.DictFind(keys::kAnmStatic.Get()), mFrames, kStaticCreators, mStatic);
  DropItemsOutside(mAnimated);
  DropItemsOutside(mStatic);
}

bool CAnimProvider::AddChannels(const res::CResLock& groups, u32 frames, const TCodecCreator* creators,
                                dtl::svector<TItem>& items) {
  if (!groups.IsValid() || !groups.IsDict()) return false;
  const res::CResLock group = groups.DictFind(mName);
  if (!group.IsValid() || !group.IsDict()) return false;
  const res::CResLock type = group.DictFind(keys::kType.Get());
  if (!type.CheckType<qot::HashStringNS>()) return false;
  const qot::HashStringNS format = type.GetId();
  u32 column;
  if (format == keys::kRawFloatSample) column = 0;
  else if (format == keys::kRawFixedSample) column = 1;
  else if (format == keys::kWaveletSample) column = 2;
  else return false;
  const TCodecCreator create = creators[column];
  if (!create) return false;
  u32 count = 0;
  ICodec* codec = create(count, mName, group, frames);
  if (!codec) return false;
  if (u64(mTotal) + count > kMaxTotal) {
    codec->Destroy();
    return false;
  }
  if (!items.push_back(TItem{codec, group.GetCellIndex(), group.res})) {
    codec->Destroy();
    return false;
  }
  mTotal += int(count);
  return true;
}

void CAnimProvider::DropItemsOutside(dtl::svector<TItem>& items) {
  for (u32 i = 0; i < items.size();) {
    const res::CResLock group(items[i].res, items[i].res->GetCells() + items[i].cellIndex);
    TChannelGroup g;
    bool inside = g.Read(group);
    for (u32 c = 0; inside && c < g.channels; ++c) {
      const int at = g.Offset(c);
      inside = at >= 0 && at < mTotal;
    }
    if (inside) {
      ++i;
      continue;
    }
    items[i].codec->Destroy();
    items.erase(items.begin() + i);
  }
}

void CAnimProvider::Acquire() {
  if (mUseCount == 0) {
    for (TItem& item : mAnimated) item.codec->Acquire(u32(mTotal));
    CAPI* api = GetAPI();
    const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
    const u32 record = registry ? registry->FindRecord(mName) : 0;
    const CPropType* type = registry && record < registry->GetRecordCount() ? registry->GetType(record) : nullptr;
    mElemSize = type ? type->GetSize() : 0;
    const u64 bytes = u64(u32(mTotal)) * mElemSize;
    mOutput = bytes ? qot::mem::Alloc(u32(bytes), 0, nullptr) : nullptr;
    // The output is a view of the decoded values: nothing may read what no item wrote.
    if (mOutput) std::memset(mOutput, 0, size_t(bytes));
    mOutputCount = mOutput ? u32(mTotal) : 0;
    mLastTime = -1.0f;
    mStaticPending = true;
  }
  ++mUseCount;
}

void CAnimProvider::Release() {
  if (mUseCount <= 0) return;
  if (--mUseCount > 0) return;
  for (TItem& item : mAnimated) item.codec->Release();
  if (mOutput) qot::mem::Free(mOutput, nullptr);
  mOutput = nullptr;
  mOutputCount = 0;
  mElemSize = 0;
  mLastTime = -1.0f;
}

void CAnimProvider::Clear() {
  for (TItem& item : mAnimated) item.codec->Release();
  if (mOutput) qot::mem::Free(mOutput, nullptr);
  mOutput = nullptr;
  mOutputCount = 0;
  mLastTime = -1.0f;
  for (TItem& item : mAnimated) {
    item.codec->Destroy();
    item.codec = nullptr;
  }
  mAnimated.clear();
}

float CAnimProvider::ClampTime(float time) const {
  if (!(time > 0) || mFrames == 0) return 0;
  const float last = float(mFrames - 1);
  return time < last ? time : last;
}

void CAnimProvider::Decode(float time) {
  if (!mOutput) return;
  const TArray<void> out(mOutput, mOutputCount);
  const float t = ClampTime(time);
  if (mStaticPending) {
    for (TItem& item : mStatic) item.codec->Decode(out, res::CResLock(item.res, item.res->GetCells() + item.cellIndex), 0);
    mStaticPending = false;
  }
  for (TItem& item : mAnimated) item.codec->Decode(out, res::CResLock(item.res, item.res->GetCells() + item.cellIndex), t);
  mLastTime = time;
}

CCodecMgr::CCodecMgr(const CAnimRes& animation) {
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  if (!registry) return;
  mProviders.reserve(registry->GetRecordCount());
  for (u32 i = 0; i < registry->GetRecordCount(); ++i) {
    CAnimProvider* provider = mProviders.push_back(CAnimProvider(registry->GetRecord(i).group));
    if (provider) provider->Init(animation);
  }
}

CCodecMgr::~CCodecMgr() {
  for (CAnimProvider& p : mProviders) p.Clear();
}

void CCodecMgr::AcquireAll() {
  if (mUseCount++ == 0)
    for (CAnimProvider& p : mProviders) p.Acquire();
}

void CCodecMgr::ReleaseAll() {
  if (mUseCount <= 0) return;
  if (--mUseCount == 0)
    for (CAnimProvider& p : mProviders) p.Release();
}

void CCodecMgr::AcquireTransform() {
  for (u32 i : {kPositions, kRotations, kScales})
    if (i < mProviders.size()) mProviders[i].Acquire();
}

void CCodecMgr::ReleaseTransform() {
  for (u32 i : {kPositions, kRotations, kScales})
    if (i < mProviders.size()) mProviders[i].Release();
}

const void* CCodecMgr::Element(float time, u32 provider, u32 element, u32 size) {
  if (provider >= mProviders.size()) return nullptr;
  CAnimProvider& p = mProviders[provider];
  if (!p.GetOutputData() || p.GetElemSize() != size) return nullptr;
  if (p.GetLastTime() != time) p.Decode(time);
  if (element >= p.GetOutputCount()) return nullptr;
  return static_cast<const u8*>(p.GetOutputData()) + u64(element) * size;
}

GVec3<float> CCodecMgr::GetPosition(float time, u32 element) {
  const void* v = Element(time, kPositions, element, sizeof(GVec3<float>));
  return v ? *static_cast<const GVec3<float>*>(v) : GVec3<float>();
}

numeric::TQuaternion<float> CCodecMgr::GetRotation(float time, u32 element) {
  const void* v = Element(time, kRotations, element, sizeof(numeric::TQuaternion<float>));
  return v ? *static_cast<const numeric::TQuaternion<float>*>(v) : numeric::TQuaternion<float>();
}

GVec3<float> CCodecMgr::GetScale(float time, u32 element) {
  const void* v = Element(time, kScales, element, sizeof(GVec3<float>));
  return v ? *static_cast<const GVec3<float>*>(v) : GVec3<float>();
}

CAnimProvider::TOutput CCodecMgr::GetOutput(float time, u32 provider) {
  CAnimProvider::TOutput out;
  if (provider >= mProviders.size()) return out;
  CAnimProvider& p = mProviders[provider];
  if (!p.GetOutputData()) return out;
  if (p.GetLastTime() != time) p.Decode(time);
  out.data = p.GetOutputData();
  out.count = p.GetOutputCount();
  out.elemSize = p.GetElemSize();
  return out;
}

}  // namespace qoz::anm
