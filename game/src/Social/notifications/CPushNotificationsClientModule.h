#pragma once
// The game module that makes the device reachable by push notifications: it chooses the
// push-notifications implementation from the community document ("NotificationsConfiguration" /
// "PushNotifications" / "ClientConfiguration": "QVA" the platform's, "UrbanAirship" none, anything
// else the local network's), registers it with the game's push delegate, moves the platform's link
// on each frame and, in development configuration only, listens for "PNWINDOWS" messages that the
// push server module sends to development hosts.
//
// The listener is off unless "EnableDevelopement" is 1; it binds to "BindAddress" of
// "DevelopementConfiguration" (a loopback or private address; default 127.0.0.1), never to every
// interface: anyone who reaches it can make the game show a notification.
#include "Social/notifications/PushNotifications.h"
#include "gut/IGameModule.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"

namespace qoz {
class resLock;
}

namespace qoz::social::notifications {

class CPushNotificationsClientModule final : public IGameModule {
 public:
  static constexpr const char* kName = "CPushNotificationsClientModule";
  static constexpr u16 kDefaultBasePort = 8888;

  ~CPushNotificationsClientModule() override;
  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CPushNotificationsClientModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void LoadConfiguration(const char* fileName, const TNotificationDelegate& notificationDelegate);
  // The same from a loaded document; answers the implementation type chosen (-1: none made).
  s32 LoadConfiguration(const resLock& root, const TNotificationDelegate& notificationDelegate);
  void OnPNWindowsMessage(qotNetResponseParams* params);

  bool IsDevelopment() const { return mDevelopment; }
  u16 GetDevelopmentBasePort() const { return mDevelopmentBasePort; }
  u16 GetProductionBasePort() const { return mProductionBasePort; }
  const char* GetBindAddress() const { return mBindAddress; }
  // The port Update listens on: the base port of the configuration plus the game instance.
  u16 GetListenPort() const;
  bool IsListening() const { return mConnection.IsValid(); }

 private:
  void OnAccept(qotNetConnection& server, qotNetConnection& client, NetConnection::EResult result);

  bool mDevelopment = false;
  u16 mDevelopmentBasePort = kDefaultBasePort;
  u16 mProductionBasePort = kDefaultBasePort;
  qotNetConnection mConnection;
  qotNetMsgDesc mMessage;
  char mBindAddress[32] = "127.0.0.1";
  bool mListenReported = false;
};

}  // namespace qoz::social::notifications
