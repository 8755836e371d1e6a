#pragma once
// What the tutorial module hears on "Application" from the modules around it: the shop's purchase
// results (Shop/ShopMessages.h), the online profile's status and its tutorial data slot, the live
// events' tutorials and completions, and the reference clock's updates. Their senders are the shop game module, the online
// profile and user profile modules and the live events; until those exist nobody sends them.
// The reference clock's updates (TMsgRefTimeUpdated) are the remote time module's records.
#include "Game/OnlineMessages.h"
#include "Shop/ShopMessages.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
class resLock;
}
namespace qoz::res {
class CEditResRef;
class CRes;
}

namespace qoz::game {

// The online profile's state: 1 it failed (the device's own data stays), 3 it is ready.
struct TMsgOnlineProfileStatusChanged {
  s32 mStatus = 0;
  qot::HashStringCS mOnlineUserId;
};

// Tutorials a live event brings, in the tutorial configuration's format.
struct TMsgAddTutorials {
  const resLock* mConfig = nullptr;
};

// A tutorial completed (or not) from outside the tutorial module.
struct TMsgSetTutorialCompleted {
  qot::HashStringNS mTutorial;
  bool mCompleted = true;
};

// The user profile's data slot (1 is the tutorials'): the profile fills mData when it has the slot.
struct TMsgQueryUserProfileData {
  u32 mSlot = 0;
  res::CRes* mData = nullptr;
};

// The user profile replaces its data slot with the tree and schedules its own save.
struct TMsgSetUserProfileData {
  u32 mSlot = 0;
  u32 mSavePriority = 0;
  const res::CEditResRef* mRoot = nullptr;
};

}  // namespace qoz::game
