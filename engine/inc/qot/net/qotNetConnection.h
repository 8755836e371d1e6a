#pragma once
// The public handle of a message connection: one counted pointer to a connection object. Games,
// remote debugging and the push-notification client open, use and close message connections
// through it. The base class of the connection objects is in qot/net/CNetConnection.h: the
// message registry's handler parameters carry this handle, and the base class carries registry
// handles, so the two cannot share one header.
#include "qot/dtl/TypeId.h"
#include "qot/dtl/delegate.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

class qotNetMsgDesc;
class qotNetMsgReg;
class qotNetData;
struct qotNetResponseParams;
struct qotNetConnectionStats;

namespace qot {
class CNetConnection;
}  // namespace qot

namespace NetConnection {

// What a connection reports to its listeners; the second handle is empty unless stated.
enum EResult : s32 {
  eResult_Connected = 0,
  // The socket closed (accepted side), the link broke for good (client side), or the relay or the
  // remote listener was lost.
  eResult_Lost = 1,
  // Accepted side, on a broken socket, which no engine socket reports.
  eResult_Broken = 2,
  eResult_Error = 3,
  // Retries exhausted.
  eResult_CouldNotConnect = 4,
  // Listening kinds: the second handle is the client's connection.
  eResult_NewClient = 5,
  eResult_ClientLost = 6,
  // Another protocol version or a broken handshake; the socket is closed.
  eResult_Incompatible = 9,
};

}  // namespace NetConnection

class qotNetConnection {
 public:
  // (this connection, the other connection or an empty handle, result).
  using TResultDelegate = dtl::delegate<void(qotNetConnection&, qotNetConnection&, NetConnection::EResult)>;
  using TMsgHandler = dtl::delegate<void(qotNetResponseParams*)>;

  qotNetConnection() = default;
  explicit qotNetConnection(qot::CNetConnection* connection);
  qotNetConnection(const qotNetConnection& other);
  qotNetConnection& operator=(const qotNetConnection& other);
  ~qotNetConnection();

  // Each creation releases what the handle held first and keeps the new connection only when its
  // start succeeded. Directly: a talker to the listener at host and port, and a listener.
  bool Connect(const char* host, u32 port, const TResultDelegate& delegate, bool broadcast);
  // A dotted bind address listens on that interface alone (null: every interface).
  bool Listen(u32 port, const TResultDelegate& delegate, u8 multicast, const char* bindAddress = nullptr);
  // Through a relay server: a client of the remote listener with that id, and a remote listener.
  bool ConnectRemote(const char* host, u32 port, const qotNetInt64& listenerId, const TResultDelegate& delegate);
  bool ListenRemote(const char* host, u32 port, const TResultDelegate& delegate);

  void Reset();
  bool IsValid() const { return mConnection != nullptr; }
  qot::CNetConnection* Get() const { return mConnection; }
  bool operator==(const qotNetConnection& other) const { return mConnection == other.mConnection; }
  bool operator!=(const qotNetConnection& other) const { return mConnection != other.mConnection; }

  // An empty handle answers every query with a neutral value: false, 0, the invalid id, an empty
  // string, an empty registry or a null pointer.
  // A description outside the connection's registry (and the registries bridged to it) sends
  // nothing and answers true.
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) const;
  bool SendEmpty(const qotNetMsgDesc& desc, u32 flags) const;
  // Registers the name on demand.
  qotNetMsgDesc FindMsg(const qot::HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) const;
  const qotNetMsgReg& GetMsgReg() const;
  void RemoveDefaultHandler(const TMsgHandler& handler) const;
  // An empty delegate is not added; removing takes away every equal entry.
  void AddListener(const TResultDelegate& listener) const;
  void RemoveListener(const TResultDelegate& listener) const;
  qotNetInt64 GetId() const;
  qotNetInt64 GetLinkId() const;
  qot::HashStringNS GetAddress() const;
  u32 GetPort() const;
  s32 GetClientCount() const;
  qotNetConnectionStats* GetStats() const;
  void EnableBroadcast(bool enable) const;
  // Listening kinds: a client's broadcast of that name is never passed on to the other clients
  // (messages whose word belongs to the server alone).
  void AddNoRelay(const qot::HashStringNS& name) const;
  // Listening kinds: ends that client's connection and reports it lost (result 6); false when the
  // kind cannot or the client is not one of its own.
  bool CloseClient(const qotNetConnection& client) const;
  // Listening kinds: from now on a client counts as unadmitted until its owner admits it. Unadmitted
  // clients neither receive nor relay broadcasts, at most maxClients of them are held (a newcomer
  // past that closes the oldest), and each is closed timeOutMs after it connected (0: never).
  void LimitUnadmitted(u32 maxClients, u32 timeOutMs) const;
  // Listening kinds: the owner vouches for that client; false when it is not one of its own.
  bool AdmitClient(const qotNetConnection& client) const;
  void SetOptions(u8 first, u8 second) const;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) const;
  // Reads and dispatches at once what the link holds, for a wait made inside a frame by a handler of
  // this very connection (its socket's update, which would read it, is the task that waits). Only
  // the server side of a client link reads; the other kinds do nothing.
  void ReceiveNow() const;

 private:
  qot::CNetConnection* mConnection = nullptr;
};

}  // namespace qoz
