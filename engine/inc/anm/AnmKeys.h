#pragma once
// The key vocabulary of animation resources: one interned id per key name, made in this order when
// the string table starts. Keys compare by identity, so readers never compare texts.
#include "qot/strings/HashString.h"

namespace qoz::anm::keys {

extern const qot::HashStringConst kFov;
extern const qot::HashStringConst kAspectRatio;
extern const qot::HashStringConst kDirection;
extern const qot::HashStringConst kScene;
extern const qot::HashStringConst kProperties;
extern const qot::HashStringConst kColor;
extern const qot::HashStringConst kAnimcontroller;
extern const qot::HashStringConst kDuration;
extern const qot::HashStringConst kFramerate;
extern const qot::HashStringConst kType;
extern const qot::HashStringConst kVersion;
extern const qot::HashStringConst kQuantizedBits;
extern const qot::HashStringConst kQuantizedRadix;
extern const qot::HashStringConst kFirstHuffmanLevel;
extern const qot::HashStringConst kHuffSize;
extern const qot::HashStringConst kHuffCode;
extern const qot::HashStringConst kCompressChannels;
extern const qot::HashStringConst kRawFloatSample;
extern const qot::HashStringConst kRawFixedSample;
extern const qot::HashStringConst kWaveletSample;
extern const qot::HashStringConst kPositions;
extern const qot::HashStringConst kBonePos;
extern const qot::HashStringConst kRotations;
extern const qot::HashStringConst kBoneRot;
extern const qot::HashStringConst kScales;
extern const qot::HashStringConst kAnmStatic;
extern const qot::HashStringConst kAnmData;
extern const qot::HashStringConst kNodeId;
extern const qot::HashStringConst kAnmHeader;
extern const qot::HashStringConst kTreeSize;
extern const qot::HashStringConst kParentId;
extern const qot::HashStringConst kOffset;
extern const qot::HashStringConst kStatic;
extern const qot::HashStringConst kNumAproximations;
extern const qot::HashStringConst kData;
extern const qot::HashStringConst kSinc;
extern const qot::HashStringConst kAnmProperties;
extern const qot::HashStringConst kFloat;
extern const qot::HashStringConst kVec3ub;
extern const qot::HashStringConst kVec3f;
extern const qot::HashStringConst kMat4x4f;
extern const qot::HashStringConst kPose;
extern const qot::HashStringConst kCharacter;
extern const qot::HashStringConst kSkeleton;
extern const qot::HashStringConst kRoot;
extern const qot::HashStringConst kSHr;
extern const qot::HashStringConst kSHg;
extern const qot::HashStringConst kSHb;

}  // namespace qoz::anm::keys
