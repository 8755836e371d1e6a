#pragma once
// Direct message connections over mixed engine sockets: the talker (the client side, made by
// qotNetConnection::Connect), the listener (the server, made by qotNetConnection::Listen) and the
// accepted connection the listener makes for each client. A talker and its accepted counterpart
// each run a dispatcher that shakes hands; the server then names the client with "InfConnectionId".
// The listener reports clients that arrive (result 5) and leave (result 6) and relays what a client
// marks for broadcast (flags bit 0) to the other clients that asked for broadcasts.
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/CNetDispatcher.h"
#include "qot/net/CNetListener.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/net/qotNetSocket.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz::qot {

// The payload of "AskLocalBroadcastingEnabled": whether the client wants the broadcasts of the
// other clients.
struct TAskLocalBroadcastingEnabled {
  u8 mEnabled = 0;
};
static_assert(sizeof(TAskLocalBroadcastingEnabled) == 1);

// The client side.
class CNetConnectionTalker : public CNetConnection {
 public:
  enum EState : s32 {
    eState_Created = 0,
    eState_Connecting = 1,
    eState_HandshakeDone = 2,
    eState_Connected = 3,
    eState_Lost = 4,
    eState_Failed = 5,
    eState_CouldNotConnect = 6,
    eState_Rejected = 7,
  };

  CNetConnectionTalker() = default;
  ~CNetConnectionTalker() override;

  // The body of qotNetConnection::Connect. False when the socket could not be made.
  bool Connect(const char* host, u32 port, const TResultDelegate& result, bool broadcast);

  void Close() override;
  u32 GetPort() const override;
  HashStringNS GetAddress() const override;
  bool IsListener() const override { return false; }
  s32 GetClientCount() const override { return 0; }
  void EnableBroadcast(bool enabled) override;
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  void SetCheckPing(bool enabled) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;
  void UpdateStats(qotNetConnectionStats& record) override;

  s32 mState = eState_Created;
  qotNetSocket mSocket;
  qotNetMsgReg mRegistry;
  CNetDispatcherTalker* mDispatcher = nullptr;
  qotNetMsgDesc mInfConnectionId;
  bool mBroadcast = false;
  qotTask mTalkerTask;

 private:
  void OnDispatcher(CNetDispatcherTalker* dispatcher, s32 code);
  void OnInfConnectionId(qotNetResponseParams* params);
  int TalkerUpdate(int run, qotTask task, dtl::any_ptr& parameter);
  void DestroyDispatcher();
};

// The server side of one client, made only by the listener.
class CNetConnectionAccepted : public CNetConnection {
 public:
  enum EResult : s32 {
    // A client asks to take over the connection that had the given id.
    eResult_Reconnection = 0,
  };
  // (accept, this connection, the old id, what is asked): sets the bool to accept.
  using TAcceptDelegate =
      dtl::delegate<void(bool*, CNetConnectionAccepted*, const qotNetInt64&, CNetConnectionAccepted::EResult)>;

  enum EState : s32 {
    eState_Created = 0,
    eState_Handshaking = 1,
    eState_Connected = 2,
    eState_Lost = 4,
    // Follows a broken socket, which no engine socket reports.
    eState_Broken = 5,
    eState_Rejected = 6,
  };

  CNetConnectionAccepted() = default;
  ~CNetConnectionAccepted() override;

  // Starts on an accepted client socket with a registry bridged to the listener's, so that both
  // share message ids. False (and closed) when the dispatcher could not start.
  bool Start(const qotNetSocket& socket, const qotNetMsgReg& listenerRegistry, const TResultDelegate& result,
             const TAcceptDelegate& accept);

  void Close() override;
  u32 GetPort() const override;
  // The client's address, as the accepted socket sees its peer.
  HashStringNS GetAddress() const override;
  bool IsListener() const override { return false; }
  s32 GetClientCount() const override { return 0; }
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  void SetCheckPing(bool enabled) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;
  void UpdateStats(qotNetConnectionStats& record) override;
  void ReceiveNow() override;

  s32 mState = eState_Created;
  qotNetSocket mSocket;
  CNetDispatcherAccepted* mDispatcher = nullptr;
  qotNetMsgReg mRegistry;
  dtl::vector<TAcceptDelegate> mAcceptDelegates;
  qotNetMsgDesc mInfConnectionId;

 private:
  bool OnDispatcher(CNetDispatcherAccepted* dispatcher, const qotNetInt64& id, s32 code);
  void DestroyDispatcher();
};

// The server: accepts clients on a port and relays their broadcasts.
class CNetConnectionListener : public CNetConnection {
 public:
  struct TInfoClient {
    enum EState : s32 {
      eState_Handshake = 0,
      eState_Connected = 1,
      eState_Lost = 3,
      eState_WaitingReconnection = 5,
    };
    qotNetSocket mSocket;
    qotNetConnection mConnection;
    s32 mState = eState_Handshake;
    // The client asked for the broadcasts of the others.
    bool mBroadcast = false;
    // Its owner vouched for it (see LimitUnadmitted).
    bool mAdmitted = false;
    // When it was accepted (engine clock, ms).
    u64 mAcceptedMs = 0;
    TTimeOut mReconnectTimeOut;
  };

  enum EState : s32 {
    eState_NotListening = 0,
    eState_SocketCreated = 1,
    eState_Listening = 2,
    eState_Failed = 3,
  };

  // A port that cannot be opened is tried this many times, this far apart.
  static constexpr u16 kListenAttempts = 4;
  static constexpr u64 kListenRetryMs = 10000;

  CNetConnectionListener() = default;
  ~CNetConnectionListener() override;

  // The body of qotNetConnection::Listen: true whenever the common start succeeded, also when the
  // port is busy (it is tried again from the task).
  bool Listen(u32 port, const TResultDelegate& result, u8 multicast, const char* bindAddress = nullptr);
  // Serves through a listening object the caller made (one whose sockets are its own) instead of
  // opening a port; what it reports to its delegate drives this listener. Fuzz targets use it.
  bool ListenWith(const dtl::CRefPtr<CNetListener>& listener, const TResultDelegate& result);

  void Close() override;
  u32 GetPort() const override;
  bool IsListener() const override { return true; }
  s32 GetClientCount() const override { return s32(mClients.size()); }
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;
  void UpdateStats(qotNetConnectionStats& record) override;
  void AddNoRelay(const HashStringNS& name) override;
  bool CloseClient(const qotNetConnection& client) override;
  void LimitUnadmitted(u32 maxClients, u32 timeOutMs) override;
  bool AdmitClient(const qotNetConnection& client) override;

  s32 mState = eState_NotListening;
  dtl::CRefPtr<CNetListener> mListener;
  qotNetMsgReg mRegistry;
  qotNetMsgDesc mAskLocalBroadcastingEnabled;
  qotTask mListenerTask;
  u64 mLastFailTime = 0;
  u16 mPort = 0;
  u8 mMulticast = 0;
  // The interface listened on (empty: every one), kept for the retries.
  HashStringNS mBindAddress;
  u16 mAttempts = 0;
  dtl::vector<TInfoClient> mClients;
  // Both stay empty: they serve only the reconnection of clients whose socket broke, which no
  // engine socket reports.
  dtl::vector<TInfoClient> mLostClients;
  dtl::vector<TInfoClient> mMerged;
  // Names a client's broadcast never passes on, beside the connection's own messages.
  dtl::vector<HashStringNS> mNoRelay;
  // Set by LimitUnadmitted: clients are then held apart until admitted.
  bool mAdmission = false;
  u32 mMaxUnadmitted = 0;
  u32 mUnadmittedTimeOutMs = 0;

 private:
  bool TryListen();
  void OnSocket(CNetListener& listener, qotNetSocket& socket, CNetListener::EResult result);
  void OnClient(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnReconnection(bool* accept, CNetConnectionAccepted* connection, const qotNetInt64& id,
                      CNetConnectionAccepted::EResult what);
  void OnMessage(qotNetResponseParams* params);
  void OnAskLocalBroadcastingEnabled(qotNetResponseParams* params);
  int ListenerUpdate(int run, qotTask task, dtl::any_ptr& parameter);
  TInfoClient* FindClient(const qotNetSocket& socket);
  TInfoClient* FindClient(const CNetConnection* connection);
  void Broadcast(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, const CNetConnection* except);
  bool InBroadcast(const TInfoClient& client) const { return !mAdmission || client.mAdmitted; }
  // Closes unadmitted clients past the count (oldest first) and those past their time.
  void CloseUnadmitted();
};

}  // namespace qoz::qot
