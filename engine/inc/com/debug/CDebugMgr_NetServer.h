#pragma once
// The debug server's network manager: listens for debug clients (127.0.0.1 unless configured),
// answers their version check and subscriptions, sends the services' messages to every accepted
// client and publishes itself on the local network ("_QOZ_RemoteControlv02._tcp") with the list of
// its enabled services ("Dbg_Services"). With a secret configured, a client's "MsgSuscribe" must
// carry it; until a client's first subscription passes, it is held as unadmitted (at most 8, for at
// most 10 seconds).
#include "com/zeroconf/qotNetService.h"
#include "qot/debug/CDebugMgr_Net.h"
#include "qot/net/Net.h"

namespace qoz::qot::dbg {

struct TDebugServerSettings {
  static constexpr u32 kSecretSize = 128;
  // Dotted IPv4 text of the interface listened on.
  char mBind[16] = "127.0.0.1";
  // Empty: no secret (only a loop-back bind may go without one).
  char mSecret[kSecretSize] = {};

  bool IsLoopback() const;
};

class CDebugMgr_NetServer : public CDebugMgr_Net {
 public:
  enum EState : s32 { eState_Listening = 0, eState_ListenFailed = 2 };

  static constexpr u32 kVersionBytes = 25;
  static constexpr u32 kServiceNameSize = 512;
  static constexpr u32 kMaxSubscribeNames = 64;
  static constexpr u32 kMaxServiceNameLength = 255;
  static constexpr u32 kMaxUnadmitted = 8;
  static constexpr u32 kUnadmittedMs = 10000;
  static constexpr s32 kSendBufferBytes = 15728640;
  static constexpr s32 kRepublishMs = 5000;
  static constexpr s32 kRepublishChecks = 10;

  CDebugMgr_NetServer() = default;
  ~CDebugMgr_NetServer() override;

  // Before Init: where to listen and the secret the clients must give.
  void Configure(const TDebugServerSettings& settings) { mSettings = settings; }
  // Starts the manager and listens on the port (0: any free one). False, shut down, when the
  // listener cannot be made, or when the settings bind beyond this machine without a secret
  // (GetStartError says why).
  bool Init(u16 port);
  void Shutdown() override;

  // Publishes "<publish name>-<device name>-<application name>" on the local network.
  bool PublishService(const char* publishName, const char* applicationName);
  // A "MsgSuscribe" as read: the names asked for (empty ones left out), in order, and whether it
  // carried the secret.
  struct TSubscription {
    dtl::vector<HashStringNS> mNames;
    bool mAdmitted = false;
  };
  // False when the request gets no answer: not a resource, no "Services" array, more than
  // kMaxSubscribeNames names or a name longer than kMaxServiceNameLength. An empty secret admits.
  static bool ReadSubscription(const qotNetData& data, const char* secret, TSubscription& out);

  // The published name in a buffer of kServiceNameSize bytes: the pieces that fit whole, in order.
  static void BuildServiceName(char* out, const char* publishName, const char* deviceName, const char* applicationName);

  void SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) override;
  void SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) override;
  void SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags) override;
  // True while listening with at least one client.
  bool IsConnected() override;
  // The services' updates, a due republication, and a new listener after the old one failed.
  void UpdateServices() override;
  // "Dbg_Services" of the publication: the names of the enabled services, in order.
  void PublishServices() override;
  // Both only republish the list; kept for services that come and go at run time (nothing calls
  // them today).
  virtual void OnServiceAdded();
  virtual void OnServiceRemoved();

  u16 GetPort() const;
  s32 GetState() const { return mState; }
  // The socket option the listener was made with: 1 (a channel id for clients that join the
  // listener's multicast link) from Init, 0 once it had to be made again.
  u8 GetListenOption() const { return mListenOption; }
  const dtl::vector<qotNetConnection>& GetClients() const { return mClients; }
  const qotNetService& GetPublished() const { return mPublished; }
  const char* GetStartError() const { return mStartError; }
  const char* GetBindAddress() const { return mSettings.mBind; }

 private:
  bool Listen(u8 option);
  void OnConnectionEvent(qotNetConnection& listener, qotNetConnection& other, NetConnection::EResult result);
  void RegisterControlMessages();
  void OnControlMessage(qotNetResponseParams* params);
  void OnCheckVersion(qotNetConnection& from);
  void OnSubscribe(qotNetConnection& from, const qotNetData& data);
  void OnPublishResult(qotNetService& service, INetService::EResult result);
  void CloseClient(const qotNetConnection& client);

  TDebugServerSettings mSettings;
  s32 mState = eState_Listening;
  TTimeOut mRepublish;
  bool mRepublishPending = false;
  qotNetService mPublished;
  dtl::vector<qotNetConnection> mClients;
  bool mFirstClientSeen = false;
  qotNetMsgDesc mSubscribeResponse;
  qotNetMsgDesc mResponseVersion;
  u16 mPort = 0;
  u8 mListenOption = 0;
  char mPublishName[kServiceNameSize] = {};
  char mStartError[160] = {};
};

}  // namespace qoz::qot::dbg
