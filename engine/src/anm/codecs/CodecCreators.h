#pragma once
// The codec creators: one per (sample format, animated or single-frame, pose header) case. Each
// checks the channel group against what the codec will read before it hands the codec out, and
// answers null (no item) for a group it cannot decode.
#include "anm/CCodecMgr.h"

namespace qoz::anm {

ICodec* CreateRawFloatCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames);
ICodec* CreateRawFixedCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames);
ICodec* CreateWaveletCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames);
ICodec* CreateRawFloatStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames);
ICodec* CreateRawFixedStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group, u32 frames);
ICodec* CreatePoseRawFloatStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group,
                                      u32 frames);
ICodec* CreatePoseRawFixedStaticCodec(u32& count, const qot::HashStringNS& name, const res::CResLock& group,
                                      u32 frames);

// Rows of the creator table, columns "RawFloatSample", "RawFixedSample", "WaveletSample".
extern const TCodecCreator kAnimatedCreators[3];
extern const TCodecCreator kStaticCreators[3];
extern const TCodecCreator kPoseStaticCreators[3];

// The checks every raw group passes: "Data" present by name, pairs 1 and 2 binary arrays, and
// "Data" holding frames x channels samples (channels for a single-frame group). count receives
// the group's element count: samples / frames, or samples.
bool CheckRawGroup(const res::CResLock& group, u32 sampleBytes, u32 frames, bool animated, u32& count);

}  // namespace qoz::anm
