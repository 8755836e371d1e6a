#pragma once
// What is said on the "Application" channel about the notifications the game shows. The HUD's invite
// button reads only the kind.
#include "qot/types.h"

namespace qoz::game {

enum ENotificationKind : s32 {
  kNotificationInvite = 4,
};

// A banner (kinds 0 to 5), a synchronisation indicator (6 waiting, 7 done, 8 failed) or, with kind
// 9, the banner queue emptied; the notifications module shows them (Modules/Notifications/CNotificationsGameModule.h).
// The text key's translation is shown with the argument key's translation in place of its one
// conversion; without an argument key the banner has no text.
struct TMsgShowNotification {
  // Formatted with the argument like the text; null for none.
  const char* mIcon = nullptr;
  const char* mText = nullptr;
  const char* mArgument = nullptr;
  s32 mKind = 0;
};
struct TMsgCancelNotification {
  s32 mKind = 0;
};

}  // namespace qoz::game
