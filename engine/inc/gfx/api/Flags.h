#pragma once
// Scene-node flags: one word per node, named so that scene files, scene actions and tools can say
// which ones they mean. Bits 28 to 31 of the same word hold the node's render layer.
#include "qot/strings/HashString.h"

namespace qoz::gfx {

enum ENodeFlag : u32 {
  kFlagVisible = 0x001,
  kFlagShadowCast = 0x002,
  kFlagShadowRecv = 0x004,
  kFlagCullable = 0x008,
  kFlagAlign2Camera = 0x010,
  kFlagAlignBone2Camera = 0x020,
  kFlagAlign2CameraLockZ = 0x040,
  kFlagEnabled = 0x080,
  kFlagStatic = 0x100,
  kFlagDynamicLOD = 0x200,
  kFlagForceVisOrder = 0x400,
};

constexpr u32 kLayerShift = 28;
constexpr u32 kLayerMask = 0xF0000000u;

// What FlagFromName answers for a name that is no flag.
constexpr u32 kUnknownFlag = 12;
constexpr u32 kFlagNameCount = 12;

// The flag names in table order ("Enable" is accepted beside "Enabled").
const qot::HashStringNS& GetFlagName(u32 index);

// The flag value of the name; kUnknownFlag when it names none.
u32 FlagFromName(const qot::HashStringNS& name);
// The flag's position in a packed per-flag value word; 10 for anything but the single bits
// 0x001 to 0x200.
u32 FlagIndex(u32 flag);
inline bool HasFlags(u32 word, u32 mask) { return (word & mask) != 0; }
inline bool HasFlagIndex(u32 word, u32 bit) { return bit < 32 && ((word >> bit) & 1u) != 0; }

}  // namespace qoz::gfx
