// The notification listeners of the social layer.
#include <vector>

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

}  // namespace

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
