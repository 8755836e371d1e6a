#pragma once
// The records by which game systems schedule, change and delete the notifications the device shows
// while the game is not running (CLocalPushNotificationsModule), all on "Application".
#include "Game/CTagList.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
class resLock;
namespace res {
class CEditResRef;
}
}  // namespace qoz

namespace qoz::game {

struct TLocalPushNotification {
  // The text followed by the date in decimal, without a separator (case ignored).
  qot::HashStringNS mId;
  qot::HashStringCS mText;
  // The notification's action label.
  qot::HashStringCS mTitle;
  // Seconds on the reference-time scale (Unix seconds).
  u32 mDate = 0;
  // Kept in memory only: the save file holds no tags.
  CTagList mTags;

  void Serialize(res::CEditResRef& dictionary) const;
  // Always true: a missing key gives the empty text or 0.
  bool UnSerialize(const resLock& dictionary);
};

struct TMsgAddLocalPushNotification : TLocalPushNotification {
  TMsgAddLocalPushNotification() = default;
  TMsgAddLocalPushNotification(u32 date, const char* text, const char* title, const qot::HashStringNS& tag);
};

struct TMsgUpdateLocalPushNotification {
  qot::HashStringNS mId;
  qot::HashStringCS mText;
  qot::HashStringCS mTitle;
  u32 mDate = 0;
};

struct TMsgDeleteLocalPushNotificationById {
  qot::HashStringNS mId;
};

struct TMsgDeleteLocalPushNotificationByTags {
  CTagList mTags;
};

}  // namespace qoz::game
