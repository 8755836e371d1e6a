#pragma once
// The vocabulary the profile shares with the shop, the customizer and the missions: the equipment
// slot types with what a profile keeps of each, the body types with their icons, and the names of the
// online copy's states. Slot and body names compare without regard to case; the name tables
// themselves live with the match names (Data/MatchNames.h), which the catalogue reads first.
#include "Data/MatchNames.h"
#include "Profile/ProfileTypes.h"
#include "qot/types.h"

namespace qoz::game {

enum EEquipmentSlotType : s32 {
  SLOT_TYPE_NONE = -1,
  SLOT_TYPE_WEAPON = 0,
  SLOT_TYPE_HEAD = 1,
  SLOT_TYPE_BODY = 2,
  SLOT_TYPE_LEGS = 3,
  SLOT_TYPE_GADGET = 4,
  SLOT_TYPE_ELITE = 5,
  SLOT_TYPE_BANK = 6,
  SLOT_TYPE_SKILL = 7,
  SLOT_TYPE_BUNDLE = 8,
  SLOT_TYPE_ARMOR = 9,
  SLOT_TYPE_RENTAL = 10,
  SLOT_TYPE_DEALS = 11,
  SLOT_TYPE_WEAPON_SKIN = 12,
  SLOT_TYPE_HEAD_SKIN = 13,
  SLOT_TYPE_BODY_SKIN = 14,
  SLOT_TYPE_LEGS_SKIN = 15,
  SLOT_TYPE_GADGET_SKIN = 16,
  SLOT_TYPE_ARMOR_SKIN = 17,
};
constexpr u32 kEquipmentSlotTypeCount = 18;

// How many items of the type a profile has in place at once: 1 for weapon, head, body, legs,
// gadget, bundle, armor and the six skin types, 0 for the others and outside the table.
u32 GetSlotTypePositionCount(s32 slot);
// 0 the bought item is kept, 1 always consumed by the purchase, 2 consumed unless unique; -1 outside
// the table.
inline s32 GetSlotTypePurchaseKind(s32 slot) { return GetSlotKind(slot); }
// The types a previewed bundle dresses: every value but gadget, elite, bank, skill, rental and deals
// (values outside the table included).
bool IsWearableSlotType(s32 slot);
// The type has positions.
bool IsEquippableSlotType(s32 slot);
// Any value above "deals" (no upper bound).
bool IsSkinSlotType(s32 slot);
// The type named like this one with "_skin" appended; -1 for the others, skin types included.
inline s32 GetSkinSlotType(s32 slot) { return GetSkinSlot(slot); }

inline s32 FindBodyType(const char* name) { return BodyTypeFromName(name); }
inline const char* GetBodyTypeName(s32 bodyType) { return BodyTypeName(bodyType); }
// The icon path of the body type in one shared buffer that the next call overwrites; the male icon's
// path is built for any other value.
const char* GetBodyTypeIcon(s32 bodyType);

// "Not available", "Error", "Retrieved", "Ready to upload"; "UNKNOWN" for any other value.
const char* GetOnlineProfileStatusName(s32 status);

}  // namespace qoz::game
