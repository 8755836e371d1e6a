#pragma once
// A small relay server (the bridge) and directory for tests of relayed connections, built on the
// engine's own listening connections on 127.0.0.1. The directory answers "AskNextBridgeInfo" with
// the bridge; the bridge asks every link for its remote-listener id ("InfBridgeInfo",
// "AskRemoteConnId"), joins clients that ask for a listener ("AskConnectRemoteListener" ->
// "AskAcceptNewClient" -> "ResAcceptNewClient" -> "ResConnectRemoteListener"), forwards
// "BehalfRemoteConn" envelopes by id and "InfRegisterMessage" to the listener's clients, and tells
// the other side when a link goes ("InfClientLost", "InfListenerLost").
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qot/net/CNetConnection.h"
#include "qot/net/qotNetMsgReg.h"

namespace qoz::test {

class CNetTestBridge {
 public:
  enum ELinkKind { eLink_Unknown = 0, eLink_Listener = 1, eLink_Client = 2 };

  struct TLink {
    qotNetConnection mConn;
    ELinkKind mKind = eLink_Unknown;
    // A listener's own id; for a client, the listener it asked for.
    qotNetInt64 mListenerId;
    // A client's id at the bridge, and the id of the behalf connection that stands for it.
    qotNetInt64 mClientId;
    qotNetInt64 mBehalfId;
    bool mJoined = false;
    bool mBroadcast = false;
  };

  CNetTestBridge() = default;
  ~CNetTestBridge();
  CNetTestBridge(const CNetTestBridge&) = delete;
  CNetTestBridge& operator=(const CNetTestBridge&) = delete;

  // Opens the directory and the bridge on ephemeral ports.
  bool Start();
  void Stop();
  bool IsListening() const { return mDirectoryUp && mBridgeUp; }
  u32 GetDirectoryPort() const { return mDirectory.GetPort(); }
  u32 GetBridgePort() const { return mBridge.GetPort(); }

  // The remote listener's link, once it answered "ResRemoteConnId".
  TLink* FindListener();
  // The nth client link that asked for a listener.
  TLink* FindClient(size_t index);
  // Sends the bytes as the payload of a bridge message on a link, whatever they hold.
  bool SendRaw(const qotNetConnection& to, const char* name, const void* bytes, size_t size);

  // What the directory and the bridge answer.
  std::string mNextHost = "127.0.0.1";
  // When set, the 66 bytes of "ResNextBridgeInfo" as they stand.
  std::vector<uint8_t> mNextRaw;
  bool mRefuseClients = false;

  std::vector<TLink> mLinks;
  int mEnvelopesForwarded = 0;
  int mTablesForwarded = 0;

 private:
  void OnDirectoryResult(qotNetConnection& self, qotNetConnection& other, NetConnection::EResult result);
  void OnBridgeResult(qotNetConnection& self, qotNetConnection& other, NetConnection::EResult result);
  void OnAskNextBridgeInfo(qotNetResponseParams* params);
  void OnResRemoteConnId(qotNetResponseParams* params);
  void OnAskConnectRemoteListener(qotNetResponseParams* params);
  void OnResAcceptNewClient(qotNetResponseParams* params);
  void OnAskBroadcastingEnabled(qotNetResponseParams* params);
  void OnEnvelope(qotNetResponseParams* params);
  void OnInfRegisterMessage(qotNetResponseParams* params);
  void OnBroadcastMessage(qotNetResponseParams* params);

  TLink* FindLink(const qotNetConnection& connection);
  TLink* FindListenerById(const qotNetInt64& id);
  void Subscribe(const char* name, void (CNetTestBridge::*handler)(qotNetResponseParams*));
  bool SendTo(const qotNetConnection& to, const char* name, const qotNetData& payload);

  qotNetConnection mDirectory;
  qotNetConnection mBridge;
  bool mDirectoryUp = false;
  bool mBridgeUp = false;
  std::map<std::string, qotNetMsgDesc> mDescs;
  qotNetMsgDesc mResNextBridgeInfo;
  uint64_t mNextClientId = 1000;
};

}  // namespace qoz::test
