#pragma once
// The messages of an action's state dispatch. Leave, enter and cancel are handed to the action's
// state handler directly, never sent on a channel; the update is sent once a tick on the entity's
// channel.
#include "qot/types.h"

namespace qoz::game {

class CActionInfo;
struct TMsgActionEvent;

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

// What an action manager tells of its actions, on the entity's channel (and, for a launch that
// asks to be broadcast, on "Level").
struct TMsgActionNotification {
  enum EKind : s32 { LAUNCHED = 0, FINISHED = 1, CANCELLED = 2 };
  s32 mKind = LAUNCHED;
  s32 mEntityId = -1;
  s32 mActionId = -1;
  const CActionInfo* mInfo = nullptr;
  const TMsgActionEvent* mCause = nullptr;  // the launch's event; null for the other kinds
};

}  // namespace qoz::game
