#include "gfx/api/Flags.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisible("Visible");
const qot::HashStringConst kCullable("Cullable");
const qot::HashStringConst kShadowCast("ShadowCast");
const qot::HashStringConst kShadowRecv("ShadowRecv");
const qot::HashStringConst kAlign2Camera("Align2Camera");
const qot::HashStringConst kAlignBone2Camera("AlignBone2Camera");
const qot::HashStringConst kAlign2CameraLockZ("Align2CameraLockZ");
const qot::HashStringConst kEnabled("Enabled");
const qot::HashStringConst kEnable("Enable");
const qot::HashStringConst kStatic("Static");
const qot::HashStringConst kDynamicLOD("DynamicLOD");
const qot::HashStringConst kForceVisOrder("ForceVisOrder");

struct TFlagName {
  const qot::HashStringConst* name;
  u32 value;
};

const TFlagName kFlagNames[kFlagNameCount] = {
    {&kVisible, kFlagVisible},
    {&kCullable, kFlagCullable},
    {&kShadowCast, kFlagShadowCast},
    {&kShadowRecv, kFlagShadowRecv},
    {&kAlign2Camera, kFlagAlign2Camera},
    {&kAlignBone2Camera, kFlagAlignBone2Camera},
    {&kAlign2CameraLockZ, kFlagAlign2CameraLockZ},
    {&kEnabled, kFlagEnabled},
    {&kEnable, kFlagEnabled},
    {&kStatic, kFlagStatic},
    {&kDynamicLOD, kFlagDynamicLOD},
    {&kForceVisOrder, kFlagForceVisOrder},
};

}  // namespace

const qot::HashStringNS& GetFlagName(u32 index) {
  static const qot::HashStringNS sEmpty;
  return index < kFlagNameCount ? kFlagNames[index].name->Get() : sEmpty;
}

u32 FlagFromName(const qot::HashStringNS& name) {
  for (const TFlagName& f : kFlagNames)
    if (f.name->Get() == name) return f.value;
  return kUnknownFlag;
}

u32 FlagIndex(u32 flag) {
  switch (flag) {
    case kFlagVisible: return 0;
    case kFlagCullable: return 1;
    case kFlagShadowCast: return 2;
    case kFlagShadowRecv: return 3;
    case kFlagAlign2Camera: return 4;
    case kFlagAlignBone2Camera: return 5;
    case kFlagAlign2CameraLockZ: return 6;
    case kFlagEnabled: return 7;
    case kFlagStatic: return 8;
    case kFlagDynamicLOD: return 9;
    default: return 10;
  }
}

}  // namespace qoz::gfx
