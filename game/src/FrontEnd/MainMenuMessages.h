#pragma once
// What the main menu and the shop tell each other on "Application".
#include "sal/types.h"

namespace qoz::game {

class CTagList;

// The shop asks the main menu to show the category holding an equipment slot (EEquipmentSlotType).
struct TMsgSetMainMenuOption {
  s32 mSlot = 0;
};

// The main menu tells the shop which items its current category lists.
struct TMsgSetEquipmentSlotFilter {
  s32 mSlot = 0;                 // EEquipmentSlotType
  u8 mInitial = 0;               // 1 when the menu is being entered, not changed by the player
  const CTagList* mTags = nullptr;  // the category's tags; valid during the send only
  u8 mIncludeHidden = 0;
};

}  // namespace qoz::game
