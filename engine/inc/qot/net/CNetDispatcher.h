#pragma once
// Dispatchers: the protocol engine under one direct message connection. A dispatcher owns the
// connection's socket traffic: it collects what arrives on each socket channel, cuts it into
// message frames, hands every whole message to the handlers of its description, writes outgoing
// messages as frames and runs the handshake (protocol version, then the message table).
//
// Handshake, server side (accepted) and client side (talker):
//   server "InfMasterReady" -> client "AskVersionOk"(18072012) -> server "ResVersionOk"(18072012)
//   -> client "AskMessagesTable" -> server "ResMessagesTable" (both sides report code 0)
// after which the accepting connection sends "InfConnectionId".
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetInt64.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/net/qotNetSocket.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz::qot {

class CNetConnection;
class CNetDispatcherAccepted;
class CNetDispatcherTalker;

// What a dispatcher reports to its owning connection.
enum ENetDispatcherCode : s32 {
  eDispatcher_HandshakeDone = 0,
  // Accepted side: the socket closed. Talker: the socket closed or failed. Either side: the peer
  // sent a frame too long to follow, and the dispatcher closed the link.
  eDispatcher_SocketClosed = 1,
  // Talker: the socket could not connect.
  eDispatcher_ConnectFailed = 2,
  // Talker: the server refused a reconnection.
  eDispatcher_ReconnectRefused = 3,
  // Accepted side: the peer asks to take over an earlier connection id.
  eDispatcher_ReconnectRequest = 4,
  // Talker: the message table grew (the connection flushes its queue).
  eDispatcher_TableGrew = 5,
  // Another protocol version, no version answer in time, or the handshake broken.
  eDispatcher_Rejected = 6,
};

// How long a server waits on a client that does not go on. A peer that stops mid-handshake or
// mid-frame would otherwise hold its connection for ever. A client that has sent nothing for the
// keep-alive time sends "KeepALive", which servers ignore, so an idle client is not taken for a
// silent one. 0 turns a time-out off.
struct TNetDispatcherTimes {
  u32 mHandshakeMs = 30000;
  u32 mIdleMs = 90000;
  u32 mKeepAliveMs = 20000;
};
TNetDispatcherTimes& GetNetDispatcherTimes();

// The eight control messages both dispatchers register on the shared registry.
struct TNetDispatcherControl {
  qotNetMsgDesc mInfMasterReady;
  qotNetMsgDesc mAskMessagesTable;
  qotNetMsgDesc mReconnecting;
  qotNetMsgDesc mResReconnecting;
  qotNetMsgDesc mResMessagesTable;
  qotNetMsgDesc mAskVersionOk;
  qotNetMsgDesc mResVersionOk;
  qotNetMsgDesc mKeepALive;
};

class CNetDispatcher {
 public:
  // A control message that could not go out at once.
  struct TBufferItem {
    qotNetMsgDesc mDesc;
    qotNetData mPayload;
    // Engine clock, ms.
    u64 mTime = 0;
    u32 mFlags = 0;
  };

  // Socket channels: 0 datagram link, 1 TCP link, 2 multicast link.
  static constexpr s32 kChannelCount = 3;
  static constexpr s32 kReceiveBufferSize = 50000;
  static constexpr s32 kProtocolVersion = 18072012;
  // Control messages go on the datagram link of a mixed socket (reliable, in order).
  static constexpr u32 kControlFlags = 0;
  static constexpr s32 kVersionTimeOutMs = 60000;
  static constexpr s32 kVersionTimeOutChecks = 20;

  CNetDispatcher() = default;
  CNetDispatcher(const CNetDispatcher&) = delete;
  CNetDispatcher& operator=(const CNetDispatcher&) = delete;
  virtual ~CNetDispatcher();

  // Unsubscribes the control handlers, stops listening to the socket and releases it, removes the
  // update task and empties the control queue.
  virtual void Close();
  // The description of a name on the shared registry, registered on demand.
  virtual qotNetMsgDesc FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size);
  // Takes a received message table into the registry: the registered count, or -1 when the table
  // is malformed (the registry is left as it was).
  virtual s32 ApplyTable(const qotNetData& payload);
  // The update task ("DispatcherAccepted", every frame): flushes the control queue.
  virtual int Update(int run, qotTask task, dtl::any_ptr& parameter);
  // Puts one frame on the wire; true when the socket took it.
  virtual bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) = 0;

  // Every control message goes through here: sent at once when nothing waits before it, else
  // queued behind what waits. Always true.
  bool QueueOrSend(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);
  // Sends queued control messages from the front until one cannot go; true when none is left.
  bool FlushControl();

  bool IsOpen() const { return mOpen; }

  CNetMsgBuffer mBuffers[kChannelCount];
  qotNetMsgReg mRegistry;
  // The connection that owns this dispatcher.
  CNetConnection* mOwner = nullptr;
  qotTask mTask;
  dtl::vector<TBufferItem> mControlQueue;
  bool mOpen = false;

 protected:
  // Set while a call out (a handler, the owner) runs; cleared when the dispatcher is destroyed
  // during it, so the caller returns without touching it again.
  struct TLife {
    bool mAlive = true;
    TLife* mOuter = nullptr;
  };
  class TLifeGuard {
   public:
    // The dispatcher holds the guard's address only while the guard lives: the destructor unlinks
    // it (or the dispatcher is gone). GCC cannot see that through the condition and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit TLifeGuard(CNetDispatcher& d) : mDispatcher(d) {
      mLife.mOuter = d.mLife;
      d.mLife = &mLife;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ~TLifeGuard() {
      if (mLife.mAlive) mDispatcher.mLife = mLife.mOuter;
    }
    bool Alive() const { return mLife.mAlive; }

   private:
    CNetDispatcher& mDispatcher;
    TLife mLife;
  };

  // The common start after the kind's Close: open, keep registry and owner, the three receive
  // buffers, the update task and the eight control descriptions. False when the socket is missing
  // or a buffer could not be made.
  bool Start(const qotNetMsgReg& registry, const qotNetSocket& socket, CNetConnection* owner,
             TNetDispatcherControl& control);
  // One control handler of a kind: which description, which member.
  template <class D>
  struct TControlHandler {
    qotNetMsgDesc TNetDispatcherControl::*mDesc;
    void (D::*mHandler)(qotNetResponseParams*);
  };
  template <class D, unsigned N>
  static void Subscribe(D* self, const TNetDispatcherControl& control, const TControlHandler<D> (&handlers)[N],
                        bool subscribe) {
    for (const TControlHandler<D>& h : handlers) {
      const TNetMsgHandler handler(self, h.mHandler);
      if (subscribe) (control.*h.mDesc).AddHandler(handler);
      else (control.*h.mDesc).RemoveHandler(handler);
    }
  }
  // What every kind's Init and Close do around its own fields (D: the kind, a friend of this class,
  // with mControl, mSocket, mOwnerDelegate and SocketListener). Open closes what was open, starts,
  // takes the owner's delegate, subscribes the kind's handlers and listens to the socket; a failed
  // start closes the kind again and answers false. Shut undoes the kind's part of that.
  template <class D, unsigned N>
  static bool OpenKind(D& self, const TControlHandler<D> (&handlers)[N], const qotNetMsgReg& registry,
                       const qotNetSocket& socket, CNetConnection* owner, const typename D::TOwnerDelegate& delegate) {
    self.Close();
    if (!self.Start(registry, socket, owner, self.mControl)) {
      self.Close();
      return false;
    }
    self.mOwnerDelegate = delegate;
    Subscribe(&self, self.mControl, handlers, true);
    self.mSocket = socket;
    self.mSocket.AddListener(self.SocketListener());
    return true;
  }
  template <class D, unsigned N>
  static void ShutKind(D& self, const TControlHandler<D> (&handlers)[N]) {
    Subscribe(&self, self.mControl, handlers, false);
    self.mControl = TNetDispatcherControl();
    ReleaseSocket(self.mSocket, self.SocketListener());
  }
  // Stops listening to the kind's socket and lets it go.
  static void ReleaseSocket(qotNetSocket& socket, const qotNetSocket::TEventDelegate& listener);
  // Serialises one frame and hands it to the socket, with the trace text of the kind.
  bool SendFrame(const qotNetSocket& socket, const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags,
                 const char* sentText, const char* errorText);
  // What an application send does once the kind has said it is ready: the control queue first,
  // then the message.
  bool SendAfterControl(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);
  // Drains the channel into its buffer and dispatches every whole frame. False when the
  // dispatcher was destroyed meanwhile. A frame too long to follow leaves the channel's buffer in
  // error (the kind then closes the link).
  bool ReceiveChannel(const qotNetSocket& socket, unsigned channel);
  bool HasReceiveError() const;
  // Calls the description's handlers with the message record. False when the dispatcher was
  // destroyed during the calls.
  bool Dispatch(const qotNetMsgDesc& desc, const u8* header, const qotNetData& payload);
  void Trace(const char* text) const;
  // Control payloads on the wire (little-endian): false for an empty payload or one of another
  // size, which a handler ignores.
  static bool ReadInt(const qotNetData& payload, s32& out);
  static bool ReadBool(const qotNetData& payload, bool& out);
  static bool ReadId(const qotNetData& payload, qotNetInt64& out);
  static qotNetData MakeInt(s32 value);
  static qotNetData MakeBool(bool value);
  // Control handlers act only on messages of their own connection: a registry bridged below this
  // one passes its handlers on.
  bool IsOwn(const qotNetResponseParams* params) const;

  TLife* mLife = nullptr;
  // Engine clock of the start, of the last bytes received and of the last frame sent.
  u64 mStartMs = 0;
  u64 mHeardMs = 0;
  u64 mSentMs = 0;
  bool mSentAny = false;
};

// The server side, under an accepted connection.
class CNetDispatcherAccepted : public CNetDispatcher {
 public:
  // (dispatcher, id, code) -> for code 4 whether the reconnection was accepted; ignored otherwise.
  using TOwnerDelegate = dtl::delegate<bool(CNetDispatcherAccepted*, const qotNetInt64&, s32)>;

  enum EState : s32 {
    eState_Created = 0,
    eState_MasterReadySent = 2,
    eState_VersionOk = 3,
    eState_Ready = 4,
    eState_Rejected = 5,
    eState_Lost = 6,
    // Follows a broken socket, which no engine socket reports.
    eState_Broken = 7,
  };

  CNetDispatcherAccepted() = default;
  ~CNetDispatcherAccepted() override;

  // Starts the server side on an accepted socket. False when a receive buffer could not be made or
  // the socket is missing.
  bool Init(const qotNetMsgReg& registry, const qotNetSocket& socket, CNetConnection* owner,
            const TOwnerDelegate& delegate);
  void Close() override;
  int Update(int run, qotTask task, dtl::any_ptr& parameter) override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  // An application message: refused (false) with an invalid description or before the handshake is
  // complete; new message-table entries and the control queue go first.
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);

  bool IsReady() const { return mState == eState_Ready; }
  // What the socket holds now, read and dispatched as its data report would (whole frames already
  // in the buffers first). False when the dispatcher was destroyed meanwhile.
  bool ReceiveNow();

  s32 mState = eState_Created;
  // Registry entries already sent on the control (datagram) link, and on the TCP link. The links do
  // not keep order between them: a message goes out only behind the entries that name it on its
  // own link, or the client could meet its id before its name.
  s32 mSentCount = 0;
  s32 mSentTcpCount = 0;
  qotNetSocket mSocket;
  TOwnerDelegate mOwnerDelegate;
  TNetDispatcherControl mControl;
  // Bit n: the socket has reported data on channel n (what ReceiveNow reads).
  u8 mDataChannels = 0;

 private:
  friend class CNetDispatcher;
  void OnSocketEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void OnConnected();
  void OnAskMessagesTable(qotNetResponseParams* params);
  void OnReconnecting(qotNetResponseParams* params);
  void OnAskVersionOk(qotNetResponseParams* params);
  void OnKeepALive(qotNetResponseParams* params);
  qotNetSocket::TEventDelegate SocketListener();
  // Sends the registry entries the given link has not carried yet as another table.
  void SendNewEntries(u32 flags);
  // Stops listening to the socket and lets it go (the link is finished).
  void DropSocket();
  // Ends a link whose peer does not go on, as if it had closed it. False when the dispatcher was
  // destroyed during the report.
  bool Abandon();
  // Tells the owner; for a reconnection request its answer goes to accepted. False when the
  // dispatcher was destroyed during the call.
  bool Report(s32 code, const qotNetInt64& id = qotNetInt64(), bool* accepted = nullptr);

  static const TControlHandler<CNetDispatcherAccepted> kHandlers[4];
};

// The client side, under a talker connection.
class CNetDispatcherTalker : public CNetDispatcher {
 public:
  using TOwnerDelegate = dtl::delegate<void(CNetDispatcherTalker*, s32)>;

  enum EState : s32 {
    eState_Connecting = 1,
    eState_SocketConnected = 2,
    eState_TableAsked = 3,
    eState_VersionAsked = 4,
    eState_Ready = 5,
    eState_Lost = 6,
    eState_Failed = 8,
    // Reconnection states: never reached, as no engine socket reports a broken link.
    eState_ReconnectAsked = 9,
    eState_CouldNotConnect = 10,
    eState_WaitReconnect = 11,
  };

  CNetDispatcherTalker() = default;
  ~CNetDispatcherTalker() override;

  // Starts the client side on a connecting socket. False when a receive buffer could not be made
  // or the socket is missing.
  bool Init(const qotNetMsgReg& registry, const qotNetSocket& socket, CNetConnection* owner,
            const TOwnerDelegate& delegate);
  void Close() override;
  bool SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) override;
  // An application message: refused (false) with an invalid description or before the handshake is
  // complete; the control queue goes first.
  bool Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags);
  // From the connection's task, every frame: the version question's time-out.
  void TalkerUpdate();

  bool IsReady() const { return mState == eState_Ready; }

  s32 mState = eState_Connecting;
  qotNetSocket mSocket;
  TOwnerDelegate mOwnerDelegate;
  bool mReconnecting = false;
  TNetDispatcherControl mControl;
  TTimeOut mVersionTimeOut;
  // The reconnection fields stay unused: reconnection starts only from a broken socket.
  TTimeOut mReconnectTimeOut;
  u16 mReconnectAttempts = 0;
  s32 mReconnectEndState = eState_Lost;

 private:
  friend class CNetDispatcher;
  void OnSocketEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void OnInfMasterReady(qotNetResponseParams* params);
  void OnResMessagesTable(qotNetResponseParams* params);
  void OnResReconnecting(qotNetResponseParams* params);
  void OnResVersionOk(qotNetResponseParams* params);
  void OnKeepALive(qotNetResponseParams* params);
  qotNetSocket::TEventDelegate SocketListener();
  void DropSocket();
  // The link is over (lost, failed, refused): messages from it are not acted on any more.
  bool IsFinished() const;
  // False when the dispatcher was destroyed during the call.
  bool Report(s32 code);

  static const TControlHandler<CNetDispatcherTalker> kHandlers[5];
};

}  // namespace qoz::qot
