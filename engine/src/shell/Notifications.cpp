// The notification listeners of the social layer.
#include <string>
#include <vector>

#include "qot/ptable/CPropTable.h"
#include "sal/clock.h"
#include "sal/local_notifications.h"
#include "shell/AppMain.h"

namespace qoz::sal {
namespace {

IRemoteNotificationListener* gRemote = nullptr;

struct TLocalListeners {
  std::vector<ILocalNotificationListener*> mList;
  // While a delivery walks the list, removals leave null entries (skipped) instead of moving the
  // others; the list is compacted when the outermost delivery ends.
  u32 mPasses = 0;
};
TLocalListeners gLocal;

// One delivery turn hands out at most this many: a store full of due entries is emptied over a few
// turns, never in one long frame.
constexpr u32 kDuePerTurn = 16;

// A launch notification's texts, kept in the platform's own strings: no engine object outlives the
// engine in them.
struct TKeptNotification {
  std::string mBody, mAction, mSound, mLaunchImage;
  s32 mBadge = 0;
  s64 mFireDate = 0;
  std::vector<std::string> mKeys, mValues;
};
std::vector<TKeptNotification> gLaunch;
bool gKeepForLaunch = false;

void Keep(const TLocalNotification& entry) {
  TKeptNotification kept;
  kept.mBody = entry.mBody ? entry.mBody : "";
  kept.mAction = entry.mAction ? entry.mAction : "";
  kept.mSound = entry.mSound ? entry.mSound : "";
  kept.mLaunchImage = entry.mLaunchImage ? entry.mLaunchImage : "";
  kept.mBadge = entry.mBadge;
  kept.mFireDate = entry.mFireDate;
  for (u32 i = 0; i < entry.mUserInfoCount; ++i) {
    kept.mKeys.emplace_back(entry.mUserInfoKeys[i] ? entry.mUserInfoKeys[i] : "");
    kept.mValues.emplace_back(entry.mUserInfoValues[i] ? entry.mUserInfoValues[i] : "");
  }
  gLaunch.push_back(std::move(kept));
}

void BuildTable(const TLocalNotification& entry, CPropTable& notification) {
  notification.CreateBody();
  const auto text = [&](const char* name, const char* value) {
    notification.Add<qot::HashStringCS>(qot::HashStringNS(name), qot::HashStringCS(value ? value : ""));
  };
  text("alertBody", entry.mBody);
  text("alertAction", entry.mAction);
  text("soundName", entry.mSound);
  text("alertLaunchImage", entry.mLaunchImage);
  notification.Add<s32>(qot::HashStringNS("applicationIconBadgeNumber"), entry.mBadge);
  // Unix seconds fit 32 bits until 2106; a date beyond is shown as that limit.
  const s64 date = entry.mFireDate;
  notification.Add<u32>(qot::HashStringNS("fireDate"), date <= 0 ? 0u : date >= s64(0xFFFFFFFFu) ? 0xFFFFFFFFu : u32(date));
  CPropTable userInfo;
  userInfo.CreateBody();
  for (u32 i = 0; i < entry.mUserInfoCount; ++i)
    userInfo.Add<qot::HashStringCS>(qot::HashStringNS(entry.mUserInfoKeys[i]), qot::HashStringCS(entry.mUserInfoValues[i]));
  notification.Add<CPropTable>(qot::HashStringNS("userInfo"), userInfo);
}

void DeliverStored(void*, const TLocalNotification& entry) {
  if (gKeepForLaunch) Keep(entry);
  CPropTable notification;
  BuildTable(entry, notification);
  DeliverLocalNotification(notification);
}

}  // namespace

static bool SomeoneListens() {
  for (ILocalNotificationListener* listener : gLocal.mList)
    if (listener) return true;
  return false;
}

u32 DeliverDueLocalNotifications() {
  // Without a listener they wait in the store, as a notification waits on a device until it is seen.
  // Taken one at a time: a last listener that goes while one is told leaves the rest in the store.
  u32 delivered = 0;
  while (delivered < kDuePerTurn && SomeoneListens()) {
    if (TakeDueLocalNotifications(GetUnixTime(), 1, &DeliverStored, nullptr) == 0) break;
    ++delivered;
  }
  return delivered;
}

u32 DeliverLaunchLocalNotifications() {
  gLaunch.clear();
  gKeepForLaunch = true;
  const u32 delivered = DeliverDueLocalNotifications();
  gKeepForLaunch = false;
  return delivered;
}

u32 GetLaunchLocalNotificationCount() { return u32(gLaunch.size()); }

bool GetLaunchLocalNotification(u32 index, CPropTable& out) {
  if (index >= gLaunch.size()) return false;
  const TKeptNotification& kept = gLaunch[index];
  std::vector<const char*> keys, values;
  for (size_t i = 0; i < kept.mKeys.size(); ++i) {
    keys.push_back(kept.mKeys[i].c_str());
    values.push_back(kept.mValues[i].c_str());
  }
  TLocalNotification entry;
  entry.mFireDate = kept.mFireDate;
  entry.mBadge = kept.mBadge;
  entry.mAction = kept.mAction.c_str();
  entry.mBody = kept.mBody.c_str();
  entry.mSound = kept.mSound.c_str();
  entry.mLaunchImage = kept.mLaunchImage.c_str();
  entry.mUserInfoCount = u32(keys.size());
  entry.mUserInfoKeys = keys.data();
  entry.mUserInfoValues = values.data();
  out = CPropTable();
  BuildTable(entry, out);
  return true;
}

void ClearLaunchLocalNotifications() { gLaunch.clear(); }

void RegisterRemoteNotifications(IRemoteNotificationListener* listener) { gRemote = listener; }

void AddLocalNotificationListener(ILocalNotificationListener* listener) {
  if (listener) gLocal.mList.push_back(listener);
}

void RemoveLocalNotificationListener(ILocalNotificationListener* listener) {
  auto& list = gLocal.mList;
  for (auto it = list.begin(); it != list.end();) {
    if (*it != listener) {
      ++it;
    } else if (gLocal.mPasses) {
      *it++ = nullptr;
    } else {
      it = list.erase(it);
    }
  }
}

void DeliverRemoteDeviceToken(const u8* token, u32 size) {
  if (gRemote) gRemote->didRegisterForRemoteNotificationsWithDeviceToken(token, size);
}

void DeliverRemoteRegistrationError(const char* error) {
  if (gRemote) gRemote->didFailToRegisterForRemoteNotificationsWithError(error ? error : "");
}

void DeliverRemoteNotification(const CPropTable& payload) {
  if (gRemote) gRemote->didReceiveRemoteNotification(payload);
}

void DeliverLocalNotification(const CPropTable& notification) {
  ++gLocal.mPasses;
  const size_t count = gLocal.mList.size();
  for (size_t i = 0; i < count; ++i) {
    if (ILocalNotificationListener* listener = gLocal.mList[i]) listener->didReceiveLocalNotification(notification);
  }
  if (--gLocal.mPasses == 0) {
    auto& list = gLocal.mList;
    for (auto it = list.begin(); it != list.end();) it = *it ? it + 1 : list.erase(it);
  }
}

}  // namespace qoz::sal
