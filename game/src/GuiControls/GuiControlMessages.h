#pragma once
// The messages of the game's controls and of the pop-up module, all on the "Application" channel.
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

// Drives the actions timeline named mControl (the name of its host control): 0 toggles the pause,
// 1 and 2 step the window by +1 and -1 tick, 3 and 4 by +10 and -10; every step pauses first.
struct TMsgActionsTimelineEvents {
  s32 mCommand = 0;
  qot::HashStringNS mControl;
};

// The arguments of "ShowPopup" and "HidePopup" ("file", "close_on_state_change", "on_keyboard_ESC",
// "on_accept_action", "on_cancel_action"). The message holds its own count on the table, so a
// delayed one outlives the sender's handle.
struct TMsgShowPopup {
  CPropTable mArguments;
};
struct TMsgHidePopup {
  CPropTable mArguments;
};

}  // namespace qoz::game
