#include "anm/codecs/CodecCreators.h"

#include "anm/AnmKeys.h"
#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CWaveletCodec.h"

namespace qoz::anm {
namespace {

using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

bool IsVectorGroup(const qot::HashStringNS& n) { return n == keys::kPositions || n == keys::kBonePos || n == keys::kScales; }
bool IsRotationGroup(const qot::HashStringNS& n) { return n == keys::kRotations || n == keys::kBoneRot; }
bool IsPositionGroup(const qot::HashStringNS& n) { return n == keys::kPositions || n == keys::kBonePos; }

template <class Codec>
ICodec* Checked(u32& count, const res::CResLock& group, u32 frames, bool animated) {
  return CheckRawGroup(group, Codec::kSampleBytes, frames, animated, count) ? Codec::Create() : nullptr;
}

// Any other group name: the registry's codec of the name's value type, samples stored as that type.
ICodec* FromRegistry(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames, bool animated) {
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  if (!registry) return nullptr;
  const u32 record = registry->FindRecord(name);
  if (record >= registry->GetRecordCount()) return nullptr;
  const CPropRegistry::TCreate create = animated ? registry->GetRawCreator(record) : registry->GetStaticCreator(record);
  const CPropType* type = registry->GetType(record);
  if (!create || !type || !CheckRawGroup(group, type->GetSize(), frames, animated, count)) return nullptr;
  return create();
}

}  // namespace

bool CheckRawGroup(const res::CResLock& group, u32 sampleBytes, u32 frames, bool animated, u32& count) {
  if (!group.IsValid() || !group.IsDict() || !group.DictHas(keys::kData.Get())) return false;
  TChannelGroup g;
  if (!g.Read(group) || sampleBytes == 0) return false;
  const u64 samples = g.Samples(sampleBytes);
  u64 n;
  if (animated) {
    if (frames == 0 || samples < u64(frames) * g.channels) return false;
    n = samples / frames;
  } else {
    if (samples < g.channels) return false;
    n = samples;
  }
  if (n > CAnimProvider::kMaxTotal) return false;
  count = u32(n);
  return true;
}

ICodec* CreateRawFloatCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames) {
  if (IsVectorGroup(name)) return Checked<CRawCodec<TVec3, TVec3>>(count, group, frames, true);
  if (IsRotationGroup(name)) return Checked<CRawCodec<TQuat, TQuat>>(count, group, frames, true);
  return FromRegistry(count, name, group, frames, true);
}

ICodec* CreateRawFixedCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames) {
  if (IsVectorGroup(name)) return Checked<CRawCodec<GVec3<TFixed12>, TVec3>>(count, group, frames, true);
  if (IsRotationGroup(name)) return Checked<CRawCodec<numeric::TQuaternion<TFixed14>, TQuat>>(count, group, frames, true);
  return FromRegistry(count, name, group, frames, true);
}

ICodec* CreateWaveletCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames) {
  if (IsVectorGroup(name) || IsRotationGroup(name)) {
    // Without parameters the words are fixed-point raw samples; parameters that do not describe the
    // data that is there add no item.
    if (!group.DictHas(keys::kProperties.Get())) return CreateRawFixedCodec(count, name, group, frames);
    if (IsVectorGroup(name)) {
      CWaveletPosCodec* codec = CWaveletPosCodec::Create(group, frames);
      if (codec) count = codec->GetDecoder().GetChannelCount() / 3;
      return codec;
    }
    CWaveletRotCodec* codec = CWaveletRotCodec::Create(group, frames);
    if (codec) count = codec->GetDecoder().GetChannelCount() / 4;
    return codec;
  }
  return FromRegistry(count, name, group, frames, true);
}

ICodec* CreateRawFloatStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames) {
  if (IsVectorGroup(name)) return Checked<CRawStaticCodec<TVec3, TVec3>>(count, group, frames, false);
  if (IsRotationGroup(name)) return Checked<CRawStaticCodec<TQuat, TQuat>>(count, group, frames, false);
  return FromRegistry(count, name, group, frames, false);
}

ICodec* CreateRawFixedStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames) {
  if (IsVectorGroup(name)) return Checked<CRawStaticCodec<GVec3<TFixed12>, TVec3>>(count, group, frames, false);
  if (IsRotationGroup(name))
    return Checked<CRawStaticCodec<numeric::TQuaternion<TFixed14>, TQuat>>(count, group, frames, false);
  return FromRegistry(count, name, group, frames, false);
}

// A pose's header positions and rotations are identity; the counts follow the stored samples.
ICodec* CreatePoseRawFloatStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group,
                                      u32 frames) {
  if (IsPositionGroup(name))
    return CheckRawGroup(group, 12, frames, false, count) ? CIdentityPosCodec<float>::Create() : nullptr;
  if (IsRotationGroup(name))
    return CheckRawGroup(group, 16, frames, false, count) ? CIdentityRotCodec<float>::Create() : nullptr;
  return CreateRawFloatStaticCodec(count, name, group, frames);
}

ICodec* CreatePoseRawFixedStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group,
                                      u32 frames) {
  if (IsPositionGroup(name))
    return CheckRawGroup(group, 12, frames, false, count) ? CIdentityPosCodec<float>::Create() : nullptr;
  if (IsRotationGroup(name))
    return CheckRawGroup(group, 8, frames, false, count) ? CIdentityRotCodec<float>::Create() : nullptr;
  return CreateRawFixedStaticCodec(count, name, group, frames);
}

const TCodecCreator kAnimatedCreators[3] = {&CreateRawFloatCodec, &CreateRawFixedCodec, &CreateWaveletCodec};
const TCodecCreator kStaticCreators[3] = {&CreateRawFloatStaticCodec, &CreateRawFixedStaticCodec, nullptr};
const TCodecCreator kPoseStaticCreators[3] = {&CreatePoseRawFloatStaticCodec, &CreatePoseRawFixedStaticCodec,
                                              nullptr};

}  // namespace qoz::anm
