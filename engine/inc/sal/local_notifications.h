#pragma once
// The platform's local notifications on this desktop: a store of the game's own, a SQLite file
// ("local_notifications.db") in the save folder, created the first time it is needed. An entry holds
// its fire date (Unix seconds), badge, sound, launch image, action label, body and user information
// (text keys and values). The shell hands due entries to the local-notification listeners
// (shell/AppMain.h) while the game runs, and at the next start for those that came due while it did
// not; an entry is taken out of the store when it has been delivered.
//
// Every text is bounded (longer ones are cut at kMaxTextBytes, user information holds at most
// kMaxUserInfo pairs) and the store holds at most kMaxPending entries: scheduling beyond that is
// refused. A store that cannot be opened (an unwritable folder, a damaged file) is said once on
// standard error; scheduling then answers -1 and the queries answer nothing.
#include "sal/types.h"

namespace qoz::sal {

inline constexpr u32 kLocalNotificationMaxPending = 256;
inline constexpr u32 kLocalNotificationMaxTextBytes = 1024;
inline constexpr u32 kLocalNotificationMaxUserInfo = 32;
// The store's file name inside the save folder.
inline constexpr const char* kLocalNotificationStoreName = "local_notifications.db";
// The owner entry of the notifications the game schedules through ScheduleLocalNotification.
inline constexpr const char* kLocalNotificationOwnerKey = "Internal_Owner";
inline constexpr const char* kLocalNotificationOwner = "Quillbrawler";

struct TLocalNotification {
  s64 mId = 0;
  s64 mFireDate = 0;
  s32 mBadge = 0;
  const char* mAction = nullptr;
  const char* mBody = nullptr;
  const char* mSound = nullptr;
  const char* mLaunchImage = nullptr;
  u32 mUserInfoCount = 0;
  const char* const* mUserInfoKeys = nullptr;
  const char* const* mUserInfoValues = nullptr;
};

// Stores the entry (its id is ignored) and answers its id (1 or more), or -1 when the store is
// unavailable or full. Null texts are stored empty.
s64 ScheduleLocalNotificationEntry(const TLocalNotification& entry);

// The game's platform call: fires after the given seconds (from now, on the device clock), with the
// default sound, a badge one above the badges of those already scheduled and the owner entry
// "Internal_Owner" = "Quillbrawler". -1 when nothing was scheduled (also for fewer than 1 second).
s64 ScheduleLocalNotification(const char* action, const char* body, s64 seconds);

// Removes the entry; false when no entry has that id.
bool CancelLocalNotification(s64 id);
// Removes every entry whose user information holds the key with that value; answers how many.
u32 CancelLocalNotificationsWhere(const char* key, const char* value);
// Removes the first entry (in scheduling order) whose user information holds both pairs; false when
// none does.
bool CancelFirstLocalNotificationWhere(const char* key1, const char* value1, const char* key2, const char* value2);
// Removes every entry that carries the game's owner entry; answers how many.
u32 CancelAllLocalNotifications();

// The sum of the badges of the pending entries (every owner), as the icon badge of the next one is
// counted from it; 0 without a store. Saturates at the s32 limits.
s32 GetScheduledLocalNotificationsBadgeSum();
u32 GetScheduledLocalNotificationCount();
// The first pending entry with that id, into a visitor: false when none.
using TLocalNotificationVisitor = void (*)(void* context, const TLocalNotification& entry);
bool ReadLocalNotification(s64 id, TLocalNotificationVisitor visit, void* context);

// Hands the entries due at `now` (Unix seconds), oldest fire date first and at most `limit` of them,
// to the visitor and takes them out of the store; answers how many. The texts live while the
// visitor runs.
u32 TakeDueLocalNotifications(s64 now, u32 limit, TLocalNotificationVisitor visit, void* context);

// Closes the store (the next use opens it again, in the save folder of that moment).
void CloseLocalNotificationStore();

}  // namespace qoz::sal
