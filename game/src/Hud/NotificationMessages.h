#pragma once
// What the notification service says on the "Application" channel about the notifications it shows.
// The HUD reads only the kind; the service's own fields come first when it is built.
#include "qot/types.h"

namespace qoz::game {

enum ENotificationKind : s32 {
  kNotificationInvite = 4,
};

struct TMsgShowNotification {
  const char* mTitle = nullptr;
  const char* mText = nullptr;
  u32 mDurationMs = 0;
  s32 mKind = 0;
  // The banner's icon and the text its text key's translation is formatted with; null for none.
  const char* mIcon = nullptr;
  const char* mArgument = nullptr;
};
struct TMsgCancelNotification {
  s32 mKind = 0;
};

}  // namespace qoz::game
