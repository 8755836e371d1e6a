#include "Profile/EquipmentSlotTypes.h"

#include "sal/crt.h"

namespace qoz::game {

namespace {

// Bit per slot type that has positions.
constexpr u32 kEquippableMask = 0x3F31F;
constexpr u32 kIconBufferSize = 120;
char gIconBuffer[kIconBufferSize];

}  // namespace

u32 GetSlotTypePositionCount(s32 slot) { return IsEquippableSlotType(slot) ? 1 : 0; }

bool IsWearableSlotType(s32 slot) {
  switch (slot) {
    case SLOT_TYPE_GADGET:
    case SLOT_TYPE_ELITE:
    case SLOT_TYPE_BANK:
    case SLOT_TYPE_SKILL:
    case SLOT_TYPE_RENTAL:
    case SLOT_TYPE_DEALS: return false;
    default: return true;
  }
}

bool IsEquippableSlotType(s32 slot) { return u32(slot) < kEquipmentSlotTypeCount && (kEquippableMask >> slot) & 1; }

bool IsSkinSlotType(s32 slot) { return slot > SLOT_TYPE_DEALS; }

const char* GetBodyTypeIcon(s32 bodyType) {
  const char* file = bodyType == BODY_TYPE_FEMALE ? "SP_profile_category_icon-CHARACTERS-FEMALE.tex"
                                                  : "SP_profile_category_icon-CHARACTERS-MALE.tex";
  sal::SPrintf(gIconBuffer, s32(kIconBufferSize), "gui/uncompressed/%s", file);
  return gIconBuffer;
}

const char* GetOnlineProfileStatusName(s32 status) {
  switch (status) {
    case 0: return "Not available";
    case 1: return "Error";
    case 2: return "Retrieved";
    case 3: return "Ready to upload";
    default: return "UNKNOWN";
  }
}

}  // namespace qoz::game
