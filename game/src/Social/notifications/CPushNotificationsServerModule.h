#pragma once
// The game module that sends push notifications to other players' devices (a party invitation):
// a real device token goes through the push sender to the push gateway over TLS; in development
// configuration only, the address token of a development host ("a.b.c.d:port", a loopback or
// private address) gets the engine message "PNWINDOWS" over the local network instead.
//
// The environment comes from the bundle key "PushNotificationsEnvironment" ("DEV": the sandbox
// gateway); the certificate and key file names from the community document's "PushNotifications"
// section, found in the "CredentialsFolder" of the application configuration's "PushGateway"
// (sending belongs on a server: a client that ships the sender's key gives it to every player).
#include "Social/notifications/PushNotifications.h"
#include "gut/DebugCommands.h"
#include "gut/IGameModule.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"

namespace qoz {
class resLock;
}
namespace qoz::social::queue {
struct TPushNotification;
}

namespace qoz::social::notifications {

// The developer console's "PushSend" (".Token .Body .Button .Sound .Image .Badge" and ".Data", a
// JSON text or a dictionary) queues a push notification as the game's own requests are queued.
class CPushNotificationsServerModule final : public IGameModule, public gut::ICommandHandler {
 public:
  static constexpr const char* kName = "CPushNotificationsServerModule";
  // A development host that does not answer its connection in this time loses its notification.
  static constexpr u32 kConnectTimeOutMs = 5000;
  static constexpr u32 kMaxQueued = 64;

  struct TNotificationToIP {
    dtl::string mHost;
    u16 mPort = 0;
    dtl::string mBody, mButtonText, mSound, mImage, mCustomData;
    bool mConnecting = false;
  };

  ~CPushNotificationsServerModule() override;
  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CPushNotificationsServerModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void LoadConfiguration(const char* fileName);
  // The same from a loaded document, with the bundle's environment text (null: kept).
  void LoadConfiguration(const resLock& root, const char* environment);
  void SendPushNotification(const char* token, const char* body, const char* buttonText, const char* sound,
                            const char* image, const char* customData, s32 badge);
  // The Notifications executor's push request: its six texts and number to the module the game-module
  // manager holds (said when there is none), then its texts emptied.
  static void SendRequest(queue::TPushNotification& record);

  bool IsDevelopment() const { return mDevelopment; }
  const char* GetCertificateFile(bool development) const;
  const char* GetKeyFile(bool development) const;
  const dtl::vector<TNotificationToIP>& GetQueue() const { return mQueue; }
  CPushSender& GetSender() { return mSender; }
  // The gateway a real token goes to: the sandbox's in development, with the environment's files.
  void GetGateway(TPushGateway& out) const;
  // Tests and tools: the gateways in place of the application configuration's.
  void SetPushConfiguration(const TPushConfiguration& configuration) { mConfiguration = configuration; mConfigured = true; }

  void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) override;
  void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

 private:
  void OnConnectResult(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void SendToAddress();
  void DropFirst();

  dtl::string mDevelopmentCertificate, mDevelopmentKey, mProductionCertificate, mProductionKey;
  bool mDevelopment = false;
  qotNetConnection mConnection;
  dtl::vector<TNotificationToIP> mQueue;
  u32 mConnectingMs = 0;
  u32 mServed = 0;
  CPushSender mSender;
  TPushConfiguration mConfiguration;
  bool mConfigured = false;
};

}  // namespace qoz::social::notifications
