#pragma once
// Small platform facilities, kept with the Game Center bridge: the store page of an application, the
// bundle's version and localisations, the badge numbers of the scheduled local notifications,
// whether remote notifications are enabled, emptying the caches folder, and the calendar date and
// time with a day distance.
//
// On Linux: there is no store application to open (the address is said, nothing opened); the
// bundle's dictionary is the program's own (Game/BundleInfo.h); the calendar is the local one, read
// through a clock tests can set. The scheduled local notifications and the remote-notification
// registration belong to the notification modules: until those install their sources here the
// badge sum is 0 and remote notifications are off.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "sal/TDateTime.h"

namespace qoz::social {

// The address's room, "itms-apps://" and the store's path included; a longer name is cut.
constexpr u32 kStoreAddressSize = 256;

// Formats the store address of the application into the buffer (kStoreAddressSize bytes).
void Platform_FormatStoreAddress(const char* application, char (&out)[kStoreAddressSize]);
void Platform_OpenStorePage(const char* application);
void Platform_GetBundleVersion(qot::HashStringCS& out);
void Platform_GetLocalizations(dtl::vector<qot::HashStringCS>& out);
s32 Platform_GetScheduledBadgeSum();
bool Platform_AreRemoteNotificationsEnabled();
// Removes every item of the game's caches folder (the photo cache's folder); links are removed, never
// followed, and what cannot be removed stays. A cache path that is not the game's own (relative, as
// without a home, the root, or a folder that is or holds the home folder, the saves or the game's
// data) is said and left alone.
void Platform_ClearCaches();
void Platform_GetDate(s32& day, s32& month, s32& year);
void Platform_GetTime(s32& hour, s32& minute, s32& second);
// The date as the day distance reads it: day and month with "0%d" below 10, "%d" otherwise, joined
// with the year as "%s-%s-%d" ("07-11-2026").
void Platform_FormatDate(s32 day, s32 month, s32 year, char (&out)[256]);
// Local calendar days from that date to today (yesterday is 1 at any hour, today 0, tomorrow -1). A
// date after today is negative; a day, month and year that form no date give 0.
s32 Platform_GetDaysSince(s32 day, s32 month, s32 year);
// Whether the day distance can measure from that date: a day of that month, years 1970 to 9999.
bool Platform_IsCalendarDate(s32 day, s32 month, s32 year);

// The sources the notification modules install. Without one the badge sum is the platform store's
// (its pending local notifications' badges) and the remote notification types are none.
using TBadgeSumSource = s32 (*)();
using TRemoteNotificationTypesSource = u32 (*)();
void Platform_SetScheduledBadgeSumSource(TBadgeSumSource source);
void Platform_SetRemoteNotificationTypesSource(TRemoteNotificationTypesSource source);
// The local calendar's now; null restores the system's.
using TLocalClock = sal::TDateTime (*)();
void Platform_SetClock(TLocalClock clock);

}  // namespace qoz::social
