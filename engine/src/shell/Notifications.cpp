// The notification listeners of the social layer.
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

void DeliverStored(void*, const TLocalNotification& entry) {
  CPropTable notification;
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
