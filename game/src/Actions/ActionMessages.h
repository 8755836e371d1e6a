#pragma once
// The messages of an action's state dispatch. Leave, enter and cancel are handed to the action's
// state handler directly, never sent on a channel; the update is sent once a tick on the entity's
// channel.
#include "qot/types.h"

namespace qoz::game {

struct TMsgActionLeaveState {
  u32 mTick = 0;
};
struct TMsgActionEnterState {
  u32 mTick = 0;
};
struct TMsgCancelAction {
  s32 mActionId = -1;
};
struct TMsgActionUpdateState {
  u32 mTick = 0;
};

}  // namespace qoz::game
