#pragma once
// The common base of every message connection: engine messages named by a registry's descriptions,
// carried over an engine socket by the concrete kinds (direct talker, listener and accepted
// connections, and the kinds that pass through a relay server). The base keeps what they share:
// the listeners told about results, the queue of messages sent before the connection is
// established, the id, the update task, the ping exchange and the traffic statistics.
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/net/sockets/ISocket.h"
#include "qot/net/sockets/NetPing.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz {

// A connection's statistics: the socket traffic, then the last ping report received.
struct qotNetConnectionStats {
  salNetStats mStats;
  qotNetResponsePing mPing;
};

namespace qot {

class CNetConnection {
 public:
  using TResultDelegate = qotNetConnection::TResultDelegate;

  struct TBufferItem {
    qotNetMsgDesc mDesc;
    qotNetData mPayload;
    // Engine clock, ms.
    u64 mTime = 0;
    u32 mFlags = 0;
  };

  static constexpr const char* kNotifyPingName = "NotifyPing";
  static constexpr const char* kSetCheckPingName = "SetCheckPing";
  static constexpr s32 kNotifyPingSize = 12;
  static constexpr u8 kNoOption = 255;

  CNetConnection() = default;
  CNetConnection(const CNetConnection&) = delete;
  CNetConnection& operator=(const CNetConnection&) = delete;
  // Runs the base Close only: each kind closes its own part in its own destructor.
  virtual ~CNetConnection();
  // Drops one reference; the last destroys the connection (it came from the engine heap).
  virtual void Release();
  // Only while open; kinds tear down their own part first and then call this.
  virtual void Close();
  virtual u32 GetPort() const { return 0; }
  virtual HashStringNS GetAddress() const { return HashStringNS(); }
  // The listening kinds answer true and do not take part in the ping exchange.
  virtual bool IsListener() const { return false; }
  virtual s32 GetClientCount() const { return 0; }
  virtual void EnableBroadcast(bool enable) { (void)enable; }
  virtual void AddNoRelay(const HashStringNS& name) { (void)name; }
  virtual bool CloseClient(const qotNetConnection& client) {
    (void)client;
    return false;
  }
  virtual void LimitUnadmitted(u32 maxClients, u32 timeOutMs) {
    (void)maxClients;
    (void)timeOutMs;
  }
  virtual bool AdmitClient(const qotNetConnection& client) {
    (void)client;
    return false;
  }
  // Through a relay server this is the remote listener's id.
  virtual qotNetInt64 GetLinkId() const { return mId; }
  virtual bool SendEmpty(const qotNetMsgDesc& desc, u32 flags);
  // Queues or sends, as the kind decides (see FlushQueue for the usual rule).
  virtual bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) = 0;
  // Puts the message on the wire at once.
  virtual bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) = 0;
  // Two slots no kind overrides.
  virtual qotNetConnection GetEmptyConnection() const { return qotNetConnection(); }
  virtual void DoNothing() {}
  // The accepting side asks its peer; the connecting side pings its own peer.
  virtual void SetCheckPing(bool enable) { (void)enable; }
  virtual void SetOptions(u8 first, u8 second);
  virtual void SetBufferSize(s32 selector, s32 which, s32 bytes) = 0;
  // Established: sends go out directly from now on; the listeners hear result 0 unless silent.
  virtual void OnConnected(bool silent);
  // Base part, which every kind runs first: the ping, then the statistics emptied.
  virtual void UpdateStats(qotNetConnectionStats& record);
  // qotNetConnection::ReceiveNow.
  virtual void ReceiveNow() {}

  // The common start of every kind: closes what was open, keeps the registry and the owner
  // delegate, adds the update task and (unless listening) the ping messages. False when the update
  // task could not be added.
  bool Init(const TResultDelegate& delegate, const qotNetMsgReg& registry);

  void QueueMessage(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);
  // Sends queued messages from the front until one cannot go (no id yet, or SendNow failed); true
  // when the queue is empty.
  bool FlushQueue();
  // The usual Send: once established, with the queue emptied and a description that has its id,
  // the message goes out by SendNow (a failed one is queued and the answer is false); otherwise it
  // is queued and the answer is true.
  bool SendOrQueue(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);

  // The two halves of SetCheckPing for the kinds to choose from. The connecting side pings its
  // peer itself (towards GetAddress, when there is one) and reports each result with "NotifyPing";
  // the accepting side asks its peer to, with "SetCheckPing".
  void PingPeer(bool enable);
  bool AskPeerToPing(bool enable);

  // Every listener present at the start of the pass is called exactly once, with a handle to this
  // connection, the other handle or an empty one, and the result.
  void Notify(NetConnection::EResult result);
  void NotifyWith(NetConnection::EResult result, const qotNetConnection& other);

  void AddListener(const TResultDelegate& listener);
  void RemoveListener(const TResultDelegate& listener);

  // Message-layer trace texts come here; the hook writes nothing.
  void Trace(const char* text) { (void)text; }

  qotNetConnection GetHandle() { return qotNetConnection(this); }

  s32 mRefCount = 0;
  salNetPing mPing;
  bool mPinging = false;
  qotNetMsgDesc mSetCheckPingDesc;
  // Handles that must not be dropped during listener calls; dropped at the next update.
  dtl::vector<qotNetConnection> mReleaseList;
  bool mOpen = false;
  dtl::vector<TBufferItem> mQueue;
  // Invalid until established; given by the side that accepts.
  qotNetInt64 mId;
  qotTask mTask;
  // 1 once established; while 0 every message is queued.
  s32 mDirectSend = 0;
  qotNetMsgReg mMsgReg;
  TResultDelegate mOwner;
  dtl::vector<TResultDelegate> mListeners;
  qotNetMsgDesc mNotifyPingDesc;
  qotNetConnectionStats mStats;
  u8 mOption1 = kNoOption;
  u8 mOption2 = kNoOption;

 private:
  // A send during a flush may come back here; the outer flush goes on, in order.
  bool mFlushing = false;

  int Update(int run, qotTask task, dtl::any_ptr& parameter);
  // A peer's ping report; a server learns its client's ping this way.
  void OnNotifyPing(qotNetResponseParams* params);
  void OnSetCheckPing(qotNetResponseParams* params);
};

// The ping report on the wire: three little-endian floats.
qotNetData WritePingReport(const qotNetResponsePing& report);
// False for a payload that is not a 12-byte report.
bool ReadPingReport(const qotNetData& payload, qotNetResponsePing& report);

}  // namespace qot
}  // namespace qoz
