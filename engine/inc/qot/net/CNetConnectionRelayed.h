#pragma once
// Connections through a relay server (the bridge), for a server that cannot be reached directly.
// Both ends connect to the bridge as ordinary talkers and tunnel engine messages through it inside
// the envelope "BehalfRemoteConn"; message names reach the client with "InfRegisterMessage".
//
// A remote listener (qotNetConnection::ListenRemote) asks a directory which bridge to use,
// connects to it, announces itself with its id and, for every client the bridge announces, creates
// a behalf connection that stands for that client. A client (qotNetConnection::ConnectRemote)
// connects to the bridge and asks to be joined to the remote listener's id. To the application
// they behave like the direct kinds: the same results and the same Send.
#include "qot/dtl/vector.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/NetRelayRecords.h"
#include "qot/types.h"

namespace qoz::qot {

// Relay traffic goes on one link of the talker's mixed socket, so that the names a side announces
// always arrive before the messages that use them.
constexpr u32 kRelaySendFlags = 0;

class CNetConnectionRemoteListener : public CNetConnection {
 public:
  enum EState : s32 {
    eState_Created = 0,
    eState_AskingDirectory = 1,
    eState_ConnectingBridge = 2,
    eState_BridgeConnected = 3,
    eState_Registered = 4,
    eState_Failed = 5,
  };

  CNetConnectionRemoteListener() = default;
  ~CNetConnectionRemoteListener() override;

  // Asks the directory at host:port for a bridge. False when the directory could not be asked.
  bool Start(const char* host, u32 port, const TResultDelegate& delegate);
  // Serves through a bridge link already open, as Start does once the directory has answered and
  // the bridge has connected; fuzz targets and tests put a link over a socket of their own here.
  bool StartOnBridge(const qotNetConnection& bridge, const TResultDelegate& delegate);

  void Close() override;
  u32 GetPort() const override { return mBridgePort; }
  HashStringNS GetAddress() const override;
  bool IsListener() const override { return true; }
  s32 GetClientCount() const override { return s32(mBehalfs.size()); }
  // Only with flags bit 0: "BroadcastMessage" on the bridge talker; false otherwise.
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;

  s32 mState = eState_Created;
  qotNetConnection mBridge;
  qotNetInt64 mOwnId;
  // Server mode; the behalf connections' registries are bridged to it.
  qotNetMsgReg mRegistry;
  bool mClosing = false;
  u16 mBridgePort = 0;
  // The host of "InfBridgeInfo": at most 64 characters, always terminated.
  TBridgeHost mBridgeHost = {};
  dtl::vector<qotNetConnection> mBehalfs;
  qotNetMsgDesc mAskAcceptNewClientDesc;
  qotNetMsgDesc mInfClientLostDesc;
  qotNetMsgDesc mInfBridgeInfoDesc;
  qotNetMsgDesc mAskRemoteConnIdDesc;
  qotNetMsgDesc mResRemoteConnIdDesc;
  qotNetMsgDesc mAskBroadcastingEnabledDesc;
  qotNetMsgDesc mBroadcastMessageDesc;
  qotNetConnection mDirectory;
  qotNetMsgDescContainer mDirectoryMsgs;

 private:
  bool SendBroadcast(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool now);
  void OnDirectoryMsg(qotNetResponseParams* params);
  void OnDirectoryResult(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnBridgeResult(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnBehalfResult(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnAskAcceptNewClient(qotNetResponseParams* params);
  void OnInfClientLost(qotNetResponseParams* params);
  void OnInfBridgeInfo(qotNetResponseParams* params);
  void OnAskRemoteConnId(qotNetResponseParams* params);
  void Fail();
  // Takes the behalf connection out of the list, its handle kept until the next update.
  void DropBehalf(u32 index);
  void DropDirectory();
  // Finds the bridge's messages and takes its handlers.
  void UseBridge();
};

// Stands for one client of a remote listener, on the listener's side.
class CNetConnectionBehalf : public CNetConnection {
 public:
  enum EState : s32 {
    eState_Created = 0,
    eState_Starting = 1,
    eState_Connected = 2,
    eState_Lost = 3,
  };
  // The pause between accepting the client and reporting it connected, which lets the bridge
  // join the client before the first names are announced.
  static constexpr s32 kStartDelayMs = 1;
  // Envelopes kept while starting; further ones are dropped.
  static constexpr u32 kMaxEarlyEnvelopes = 1024;

  CNetConnectionBehalf() = default;
  ~CNetConnectionBehalf() override;

  // Answers the bridge's "AskAcceptNewClient" with a new id for this connection.
  bool Start(const qotNetConnection& bridge, const qotNetMsgReg& listenerRegistry, const qotNetInt64& clientId,
             const TResultDelegate& delegate, u16 bridgePort);

  void Close() override;
  u32 GetPort() const override { return mBridgePort; }
  void EnableBroadcast(bool enable) override;
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  void SetCheckPing(bool enable) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;
  void UpdateStats(qotNetConnectionStats& record) override;

  // The bridge link went (or the listener lost it): result 1, once.
  void OnLost();
  // Sends the registry entries the client has not heard of yet; true when none is left.
  bool AnnounceEntries();

  s32 mState = eState_Created;
  qotNetConnection mBridge;
  qotNetMsgReg mRegistry;
  s32 mAnnounced = 0;
  qotNetMsgDesc mBehalfRemoteConnDesc;
  qotNetMsgDesc mInfRegisterMessageDesc;
  u16 mBridgePort = 0;
  qotNetInt64 mTimeOutId;

 private:
  void OnBridgeResult(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnNewMsg(const qotNetMsgDesc& desc);
  void OnEnvelope(qotNetResponseParams* params);
  void OnStartTimeOut(qotNetInt64 id);
  bool SendEnvelope(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool now);
  void Deliver(const qotNetData& envelope);

  // Envelopes for this connection that came while it was starting (its client may send as soon as
  // the bridge has joined it), delivered in order once it is connected.
  dtl::vector<qotNetData> mEarly;
};

// The client side of a remote listener.
class CNetConnectionRemote : public CNetConnection {
 public:
  enum EState : s32 {
    eState_Created = 0,
    eState_Connecting = 1,
    eState_AskedListener = 2,
    eState_Connected = 3,
    eState_Lost = 4,
    eState_Failed = 5,
    eState_CouldNotConnect = 6,
  };

  CNetConnectionRemote() = default;
  ~CNetConnectionRemote() override;

  // Connects to the relay at host:port to reach the remote listener with that id. False when the
  // relay talker could not be created.
  bool Start(const char* host, u32 port, const qotNetInt64& listenerId, const TResultDelegate& delegate);

  void Close() override;
  u32 GetPort() const override { return mRelay.GetPort(); }
  HashStringNS GetAddress() const override { return mRelay.GetAddress(); }
  qotNetInt64 GetLinkId() const override { return mListenerId; }
  void EnableBroadcast(bool enable) override;
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  void SetCheckPing(bool enable) override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;

  s32 mState = eState_Created;
  qotNetConnection mRelay;
  qotNetInt64 mListenerId;
  qotNetMsgDesc mResConnectRemoteListenerDesc;
  qotNetMsgDesc mBehalfRemoteConnDesc;
  qotNetMsgDesc mInfRegisterMessageDesc;
  qotNetMsgDesc mInfListenerLostDesc;
  // Client mode: the ids come from "InfRegisterMessage".
  qotNetMsgReg mRegistry;

 private:
  void OnRelayResult(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnRelayMsg(qotNetResponseParams* params);
};

// Calls the description's handlers, as a dispatcher does for a message from its socket: every
// handler present at the start exactly once.
void DispatchRelayed(CNetConnection* connection, const qotNetMsgDesc& desc, const u8* header,
                     const qotNetData& payload);

}  // namespace qoz::qot
