#include "Social/PlatformUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Game/BundleInfo.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/local_notifications.h"
#include "sal/paths.h"

namespace qoz::social {

namespace {

// The store's host is ours to choose; the scheme, the path and the name are the platform's.
constexpr const char* kStoreAddress = "itms-apps://apps.quillbrawler.invalid/apps/";

TBadgeSumSource gBadgeSum = nullptr;
TRemoteNotificationTypesSource gRemoteTypes = nullptr;
TLocalClock gClock = nullptr;

sal::TDateTime SystemClock() {
  const std::time_t now = std::time_t(sal::GetUnixTime());
  std::tm local{};
  sal::TDateTime out;
  if (!localtime_r(&now, &local)) return out;
  out.Set(u32(local.tm_year + 1900), u32(local.tm_mon + 1), u32(local.tm_mday), u32(local.tm_hour), u32(local.tm_min),
          u32(local.tm_sec));
  return out;
}

sal::TDateTime LocalNow() { return gClock ? gClock() : SystemClock(); }

bool IsLeap(s32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

s32 DaysInMonth(s32 month, s32 year) {
  static const s32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// "dd-MM-yyyy", strictly: two digits, two digits, four digits, and a day that month has.
bool ParseDate(const char* text, sal::TDateTime& out) {
  auto digits = [](const char* p, u32 n, s32& value) {
    value = 0;
    for (u32 i = 0; i < n; ++i) {
      if (p[i] < '0' || p[i] > '9') return false;
      value = value * 10 + (p[i] - '0');
    }
    return true;
  };
  s32 day = 0, month = 0, year = 0;
  if (sal::StrLen(text) != 10 || text[2] != '-' || text[5] != '-' || !digits(text, 2, day) || !digits(text + 3, 2, month) ||
      !digits(text + 6, 4, year) || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year) || year < 1970)
    return false;
  out.Set(u32(year), u32(month), u32(day), 0, 0, 0);
  return true;
}

}  // namespace

void Platform_FormatStoreAddress(const char* application, char (&out)[kStoreAddressSize]) {
  std::snprintf(out, sizeof out, "%s%s", kStoreAddress, application ? application : "");
}

void Platform_OpenStorePage(const char* application) {
  char address[kStoreAddressSize];
  Platform_FormatStoreAddress(application, address);
  std::fprintf(stderr, "platform: the store page %s: not available on this platform\n", address);
}

void Platform_GetBundleVersion(qot::HashStringCS& out) {
  const char* version = game::GetBundleVersion();
  out = qot::HashStringCS(version ? version : "");
}

void Platform_GetLocalizations(dtl::vector<qot::HashStringCS>& out) {
  out.clear();
  u32 count = 0;
  const char* const* languages = game::GetBundleLocalizations(count);
  for (u32 i = 0; languages && i < count; ++i) out.push_back(qot::HashStringCS(languages[i]));
}

// Without a source of its own the platform's store of local notifications answers.
s32 Platform_GetScheduledBadgeSum() { return gBadgeSum ? gBadgeSum() : sal::GetScheduledLocalNotificationsBadgeSum(); }

bool Platform_AreRemoteNotificationsEnabled() { return gRemoteTypes && gRemoteTypes() != 0; }

namespace {
constexpr s32 kFolderCapacity = 4096;

// "outer" is "inner" or holds it (both real folders ending in "/").
bool Holds(const char* outer, const char* inner) { return std::strncmp(inner, outer, std::strlen(outer)) == 0; }

// Only a folder that is the game's own is emptied: without a home the cache path falls back to the
// working folder ("./"), and a cache folder configured as the root, or as a folder that is or holds
// the home folder, the saves or the game's data, holds what is not a cache. The folders are compared
// as they really are: a link to the home folder or "home/documents/.." is the home folder.
bool IsOwnCacheFolder(const char* folder) {
  char real[kFolderCapacity];
  if (!folder || folder[0] != '/' || !sal::GetRealFolder(folder, real, kFolderCapacity) || std::strcmp(real, "/") == 0)
    return false;
  const char* const kept[] = {std::getenv("HOME"), sal::GetSavePath(), sal::GetBundlePath()};
  for (const char* other : kept) {
    char otherReal[kFolderCapacity];
    // A folder that does not exist has nothing to lose.
    if (other && *other && sal::GetRealFolder(other, otherReal, kFolderCapacity) && Holds(real, otherReal)) return false;
  }
  return true;
}
}  // namespace

void Platform_ClearCaches() {
  const char* folder = sal::GetCachePath();
  if (!folder || !*folder) return;
  if (!IsOwnCacheFolder(folder)) {
    std::printf("caches: \"%s\" is not the game's own cache folder: nothing removed\n", folder);
    std::fflush(stdout);
    return;
  }
  // The names first: the folder is not changed under its own walk.
  dtl::vector<qot::HashStringCS> names;
  sal::TDirIterator it;
  for (bool more = sal::DirOpen(it, folder); more; more = sal::DirNext(it)) names.push_back(qot::HashStringCS(sal::DirGetName(it)));
  sal::DirClose(it);
  char path[2048];
  for (const qot::HashStringCS& name : names) {
    const int written = std::snprintf(path, sizeof path, "%s%s", folder, name.c_str());
    if (written > 0 && u32(written) < sizeof path) sal::RemoveTree(path);
  }
}

void Platform_GetDate(s32& day, s32& month, s32& year) {
  const sal::TDateTime now = LocalNow();
  day = s32(now.Day());
  month = s32(now.Month());
  year = s32(now.Year());
}

void Platform_GetTime(s32& hour, s32& minute, s32& second) {
  const sal::TDateTime now = LocalNow();
  hour = s32(now.Hour());
  minute = s32(now.Minute());
  second = s32(now.Second());
}

void Platform_FormatDate(s32 day, s32 month, s32 year, char (&out)[256]) {
  char dayText[32], monthText[32];
  std::snprintf(dayText, sizeof dayText, day < 10 ? "0%d" : "%d", day);
  std::snprintf(monthText, sizeof monthText, month < 10 ? "0%d" : "%d", month);
  std::snprintf(out, sizeof out, "%s-%s-%d", dayText, monthText, year);
}

s32 Platform_GetDaysSince(s32 day, s32 month, s32 year) {
  char text[256];
  Platform_FormatDate(day, month, year, text);
  sal::TDateTime date;
  if (!ParseDate(text, date)) return 0;
  // The days between the two local calendar dates, whatever the hour: both are taken at midnight, so
  // the seconds between them are whole days (no time zone, no daylight saving). A date after today
  // is a negative count, however few hours ahead it lies.
  const sal::TDateTime now = LocalNow();
  sal::TDateTime today;
  today.Set(now.Year(), now.Month(), now.Day(), 0, 0, 0);
  const s64 days = (s64(today.ToSeconds()) - s64(date.ToSeconds())) / 86400;
  return days > 0x7fffffff ? 0x7fffffff : days < -0x7fffffff ? -0x7fffffff : s32(days);
}

bool Platform_IsCalendarDate(s32 day, s32 month, s32 year) {
  char text[256];
  Platform_FormatDate(day, month, year, text);
  sal::TDateTime date;
  return ParseDate(text, date);
}

void Platform_SetScheduledBadgeSumSource(TBadgeSumSource source) { gBadgeSum = source; }

void Platform_SetRemoteNotificationTypesSource(TRemoteNotificationTypesSource source) { gRemoteTypes = source; }

void Platform_SetClock(TLocalClock clock) { gClock = clock; }

}  // namespace qoz::social
