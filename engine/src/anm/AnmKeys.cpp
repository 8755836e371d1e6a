#include "anm/AnmKeys.h"

namespace qoz::anm::keys {

const qot::HashStringConst kFov("Fov");
const qot::HashStringConst kAspectRatio("AspectRatio");
const qot::HashStringConst kDirection("Direction");
const qot::HashStringConst kScene("Scene");
const qot::HashStringConst kProperties("Properties");
const qot::HashStringConst kColor("Color");
const qot::HashStringConst kAnimcontroller("Animcontroller");
const qot::HashStringConst kDuration("duration");
const qot::HashStringConst kFramerate("framerate");
const qot::HashStringConst kType("Type");
const qot::HashStringConst kVersion("Version");
const qot::HashStringConst kQuantizedBits("QuantizedBits");
const qot::HashStringConst kQuantizedRadix("QuantizedRadix");
const qot::HashStringConst kFirstHuffmanLevel("FirstHuffmanLevel");
const qot::HashStringConst kHuffSize("HuffSize");
const qot::HashStringConst kHuffCode("HuffCode");
const qot::HashStringConst kCompressChannels("CompressChannels");
const qot::HashStringConst kRawFloatSample("RawFloatSample");
const qot::HashStringConst kRawFixedSample("RawFixedSample");
const qot::HashStringConst kWaveletSample("WaveletSample");
const qot::HashStringConst kPositions("Positions");
const qot::HashStringConst kBonePos("BonePos");
const qot::HashStringConst kRotations("Rotations");
const qot::HashStringConst kBoneRot("BoneRot");
const qot::HashStringConst kScales("Scales");
const qot::HashStringConst kAnmStatic("AnmStatic");
const qot::HashStringConst kAnmData("AnmData");
const qot::HashStringConst kNodeId("NodeId");
const qot::HashStringConst kAnmHeader("AnmHeader");
const qot::HashStringConst kTreeSize("TreeSize");
const qot::HashStringConst kParentId("ParentId");
const qot::HashStringConst kOffset("Offset");
const qot::HashStringConst kStatic("Static");
const qot::HashStringConst kNumAproximations("NumAproximations");
const qot::HashStringConst kData("Data");
const qot::HashStringConst kSinc("Sinc");
const qot::HashStringConst kAnmProperties("AnmProperties");
const qot::HashStringConst kFloat("float");
const qot::HashStringConst kVec3ub("Vec3ub");
const qot::HashStringConst kVec3f("Vec3f");
const qot::HashStringConst kMat4x4f("Mat4x4f");
const qot::HashStringConst kPose("Pose");
const qot::HashStringConst kCharacter("Character");
const qot::HashStringConst kSkeleton("Skeleton");
const qot::HashStringConst kRoot("Root");
const qot::HashStringConst kSHr("SHr");
const qot::HashStringConst kSHg("SHg");
const qot::HashStringConst kSHb("SHb");

}  // namespace qoz::anm::keys
