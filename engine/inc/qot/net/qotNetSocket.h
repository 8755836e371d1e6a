#pragma once
// Engine sockets: counted handles over an engine socket object that owns a platform socket, drives
// it from a task, queues what is sent before it is ready and reports through event delegates.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/net/sockets/ISocket.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz::qot {
class INetSocket;
}

namespace qoz {

class qotNetSocket {
 public:
  enum EResult : s32 {
    eResult_Ready = 0,
    eResult_Closed = 1,
    // Platform sockets never report a broken link, so no engine socket reports this either.
    eResult_Broken = 2,
    eResult_Error = 3,
    eResult_ConnectFailed = 4,
    eResult_Data = 5,
    eResult_Accepted = 6,
  };
  // (this socket, other socket, result, channel: -1 for every result but 5).
  using TEventDelegate = dtl::delegate<void(qotNetSocket&, qotNetSocket&, EResult, unsigned)>;

  qotNetSocket() = default;
  explicit qotNetSocket(qot::INetSocket* socket);
  qotNetSocket(const qotNetSocket& other) = default;
  qotNetSocket& operator=(const qotNetSocket& other) = default;
  ~qotNetSocket() = default;

  // Each releases what the handle held first and leaves the handle empty on failure. Roles: 0
  // listener, 1 talker, 2 multicast.
  bool CreateTcp(const char* host, u32 port, s32 role, const TEventDelegate& events, const TEventDelegate& accept,
                 bool buffered);
  bool CreateUdp(const char* host, u32 port, s32 role, const TEventDelegate& events, const TEventDelegate& accept,
                 bool buffered);
  bool CreateSSL(const char* host, u32 port, s32 role, const TEventDelegate& events, const TEventDelegate& accept,
                 bool buffered);
  bool CreateSimpleMCast(const char* host, u32 port, s32 role, const TEventDelegate& events,
                         const TEventDelegate& accept, bool buffered);
  bool CreateMultiCast(const qotNetInt64& channel, const char* group, u32 port, s32 role, const TEventDelegate& events,
                       const TEventDelegate& accept, bool buffered);
  // A TCP stream paired with a reliable-datagram link (and, when both ends ask for it, a multicast
  // channel). Role 0 listens: option 1 gives the accepted sockets a channel id to join. Role 1
  // talks: option 1 joins the listener's channel when it has one.
  bool CreateMIX(const char* host, u32 port, s32 role, const TEventDelegate& events, const TEventDelegate& accept,
                 s32 option);

  bool IsValid() const { return mSocket.get() != nullptr; }
  void Reset() { mSocket.reset(); }
  qot::INetSocket* Get() const { return mSocket.get(); }

  // An empty handle answers -1 for states, roles and counts, 0 for the port, "" for the address.
  s32 GetState() const;
  s32 GetRole() const;
  u32 GetPort() const;
  const char* GetAddress() const;
  salNetStats GetStats() const;

  // Bit 1 of the flags asks for an unreliable send where the link has one.
  s32 Send(const void* data, s32 length, u32 flags) const;
  s32 GetPending(u32 channel) const;
  s32 Receive(u32 channel, void* buffer, s32 length) const;
  // Waits (pumping the network) until n bytes are in, the limit has passed or the socket leaves the
  // ready state. A limit of 0 is worked out from the socket's slowest receive rate, at least 1 s.
  bool ReceiveAll(u32 channel, void* buffer, s32 n, u32 limitMs) const;

  void AddListener(const TEventDelegate& listener) const;
  void RemoveListener(const TEventDelegate& listener) const;
  void Disconnect() const;
  void SetOptions(u8 first, u8 second) const;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) const;

  bool operator==(const qotNetSocket& o) const { return mSocket == o.mSocket; }
  bool operator!=(const qotNetSocket& o) const { return mSocket != o.mSocket; }

 private:
  bool CreateSingle(const char* host, u32 port, s32 role, s32 type, const TEventDelegate& events,
                    const TEventDelegate& accept, bool buffered);

  dtl::CRefPtr<qot::INetSocket> mSocket;
};

}  // namespace qoz

namespace qoz::qot {

enum ENetSocketState : s32 {
  eNetSocket_Error = 0,
  eNetSocket_ConnectFailed = 1,
  eNetSocket_Opening = 2,
  eNetSocket_Connected = 3,
  eNetSocket_WaitingChannel = 4,
  eNetSocket_JoiningChannel = 5,
  eNetSocket_Ready = 6,
  eNetSocket_Closed = 7,
  eNetSocket_Broken = 8,
  eNetSocket_NotOpened = -1,
};

// The state a result leaves an engine socket in; -1 for results that do not change it.
s32 NetSocketStateOf(qotNetSocket::EResult result);

enum ENetSocketType : s32 {
  eNetSocketType_Tcp = 0,
  eNetSocketType_Udp = 1,
  eNetSocketType_MultiCast = 2,
  eNetSocketType_SSL = 3,
  eNetSocketType_SimpleMCast = 4,
};

class INetSocket : public dtl::CRefCount {
 public:
  using TEventDelegate = qotNetSocket::TEventDelegate;

  virtual void Close() = 0;
  virtual s32 GetRole() const = 0;
  virtual s32 GetState() const = 0;
  virtual u32 GetPort() const = 0;
  virtual const char* GetAddress() const = 0;
  virtual void Disconnect() = 0;
  // 1 single socket, 2 mixed socket.
  virtual s32 GetKind() const = 0;
  virtual s32 GetPending(u32 channel) = 0;
  virtual s32 Receive(u32 channel, void* buffer, s32 length) = 0;
  virtual s32 Send(const void* data, s32 length, u32 flags) = 0;
  virtual void AddListener(const TEventDelegate& listener) = 0;
  virtual void RemoveListener(const TEventDelegate& listener) = 0;
  virtual bool Reopen() = 0;
  virtual bool Adopt(INetSocket* other) = 0;
  virtual salNetStats GetStats() const = 0;
  virtual void SetOptions(u8 first, u8 second) = 0;
  virtual void SetBufferSize(s32 selector, s32 which, s32 bytes) = 0;

  u8 mOpen = 0;
};

// One send kept until the socket can take it.
struct CNetMsgWithFlags {
  u8* mBytes = nullptr;
  s32 mLength = 0;
  s32 mFlags = 0;
};

class CNetSocketTcpUdp : public INetSocket {
 public:
  // Queued bytes in buffered mode stay at or under this.
  static constexpr u32 kMaxBufferedBytes = 0xFFFF7;

  CNetSocketTcpUdp() = default;
  ~CNetSocketTcpUdp() override;

  bool Create(const char* host, u32 port, s32 role, s32 type, const TEventDelegate& events,
              const TEventDelegate& accept, bool buffered);

  void Close() override;
  s32 GetRole() const override { return mRole; }
  s32 GetState() const override { return mState; }
  u32 GetPort() const override;
  const char* GetAddress() const override;
  void Disconnect() override;
  s32 GetKind() const override { return 1; }
  s32 GetPending(u32 channel) override;
  s32 Receive(u32 channel, void* buffer, s32 length) override;
  s32 Send(const void* data, s32 length, u32 flags) override;
  void AddListener(const TEventDelegate& listener) override;
  void RemoveListener(const TEventDelegate& listener) override;
  bool Reopen() override;
  bool Adopt(INetSocket* other) override;
  salNetStats GetStats() const override;
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;
  s32 GetType() const { return mType; }
  sal::ISocket* GetPlatformSocket() const { return mSocket; }
  // Takes the platform socket and lets it clear this socket's pointer when it goes.
  void Bind(sal::ISocket* socket);

  u8 mBuffered = 0;
  s32 mState = eNetSocket_NotOpened;
  sal::ISocket* mSocket = nullptr;
  qotTask mTask;
  s32 mRole = 0;
  s32 mType = 0;
  dtl::vector<CNetMsgWithFlags> mPending;
  u32 mPendingBytes = 0;
  dtl::vector<CNetMsgWithFlags> mRetry;
  u32 mRetryBytes = 0;
  TEventDelegate mAcceptDelegate;
  TEventDelegate mEventDelegate;
  // An accepted socket's address: its peer's, dotted.
  mutable char mPeerText[16] = {};
  dtl::vector<TEventDelegate> mListeners;
  HashString<CHStrMgrNS> mHost;
  u16 mPort = 0;
  u8 mOptions[2] = {255, 255};

 private:
  sal::ISocket* OpenPlatform();
  void Start(s32 role, const TEventDelegate& events);
  void OnSocketEvent(sal::ISocket* socket, sal::ISocket* other, unsigned event);
  int Update(int run, qotTask task, dtl::any_ptr& parameter);
  // Moves to the result's state and reports it, unless the socket is already there.
  void ReportState(qotNetSocket::EResult result);
  void Report(qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  // Sends the front blocks of the retry queue until one does not go out whole.
  void PushRetry();
  // The cap refuses blocks that would wait behind others; with first set, a block may always enter
  // an empty queue, so no block is too big to go at all.
  bool QueueRetry(const u8* data, s32 length, s32 flags, bool first = false);
  static void FreeQueue(dtl::vector<CNetMsgWithFlags>& queue, u32& bytes);
};

// A TCP link paired with a reliable-datagram link, and a multicast link when a channel is joined.
// Channels: 0 datagram link, 1 TCP link, 2 multicast link. A send with flags bits 0 and 1 goes to
// the multicast link when there is one, a send with bit 2 to the TCP link, any other to the
// datagram link.
//
// The listening side sends each accepted TCP link a random 4-byte token; the talker sends it back
// on its datagram link, and a datagram link joins only the TCP link whose token it sent and whose
// peer has the same address.
class CNetSocketMIX : public INetSocket {
 public:
  static constexpr const char* kMultiCastGroup = "224.0.1.186";
  static constexpr u32 kMultiCastPort = 55555;
  static constexpr s32 kHandshakeMs = 10000;
  static constexpr s32 kHandshakeChecks = 20;

  enum EHandshake : s32 {
    eHandshake_WaitingTcp = 0,
    eHandshake_OpeningDatagram = 1,
    eHandshake_Running = 2,
    eHandshake_Failed = 3,
  };

  // An accepted link waiting for its pair. TCP links: 0 opening, 2 ready, 3 token sent. Datagram
  // links: 0 opening, 1 ready, 3 token received.
  struct TAccepted {
    qotNetSocket mSocket;
    s32 mState = 0;
    s32 mNumber = -1;
    // Engine clock when the link came: one left unpaired too long goes.
    u64 mSince = 0;
  };

  CNetSocketMIX() = default;
  ~CNetSocketMIX() override;

  bool Create(const char* host, u32 port, s32 role, const TEventDelegate& events, const TEventDelegate& accept,
              s32 option);

  // A listener's stream and datagram sockets share one port number. Asked for any port (0), the
  // system picks the stream's, and another program may hold the datagram port of that number: then
  // a new number is tried, kPortPairTries times in all. A refused stream stays bound until the
  // pair is made or the tries run out: let go at once, its number is free again and the system
  // may well hand it out for the next try. A fixed port is tried once. The steps are the caller's,
  // so the retry can be driven without real sockets.
  static constexpr int kPortPairTries = 16;
  struct IPortPairSteps {
    virtual ~IPortPairSteps() = default;
    virtual bool BindStream(u32 port) = 0;
    // The port the stream holds after BindStream.
    virtual u32 StreamPort() const = 0;
    virtual bool BindDatagram(u32 port) = 0;
    // Lets the stream (and a half-made datagram socket) go.
    virtual void Release() = 0;
    // Keeps the refused stream bound aside (a half-made datagram socket goes), so that the next
    // BindStream starts with no stream.
    virtual void SetAside() = 0;
    // Lets every stream set aside go.
    virtual void ReleaseSetAside() = 0;
  };
  static bool BindPortPair(u32 port, IPortPairSteps& steps);

  void Close() override;
  s32 GetRole() const override { return mTcp.GetRole(); }
  s32 GetState() const override { return mState; }
  u32 GetPort() const override { return mTcp.GetPort(); }
  const char* GetAddress() const override { return mTcp.GetAddress(); }
  void Disconnect() override;
  s32 GetKind() const override { return 2; }
  s32 GetPending(u32 channel) override;
  s32 Receive(u32 channel, void* buffer, s32 length) override;
  s32 Send(const void* data, s32 length, u32 flags) override;
  void AddListener(const TEventDelegate& listener) override;
  void RemoveListener(const TEventDelegate& listener) override;
  bool Reopen() override;
  bool Adopt(INetSocket* other) override;
  salNetStats GetStats() const override { return mStats; }
  void SetOptions(u8 first, u8 second) override;
  void SetBufferSize(s32 selector, s32 which, s32 bytes) override;

  qotNetSocket mTcp;
  qotNetSocket mDatagram;
  qotNetSocket mMultiCast;
  s32 mState = eNetSocket_NotOpened;
  qotTask mTask;
  TEventDelegate mAcceptDelegate;
  TEventDelegate mEventDelegate;
  dtl::vector<TEventDelegate> mListeners;
  u8 mAccepted = 0;
  salNetStats mStats;
  s32 mMultiCastOption = 0;
  s32 mHandshake = eHandshake_WaitingTcp;
  dtl::vector<TAccepted> mAcceptedTcp;
  dtl::vector<TAccepted> mAcceptedDatagram;
  s32 mLinkNumber = -1;
  qotNetInt64 mChannelId;
  TTimeOut mTimeOut;

 private:
  void StartTask();
  void OnTcpEvent(qotNetSocket& link, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void OnDatagramEvent(qotNetSocket& link, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void OnMultiCastEvent(qotNetSocket& link, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void OnLinkEvent(s32 channel, qotNetSocket& other, qotNetSocket::EResult result);
  void AttachHandlers();
  void DetachHandlers();
  int Update(int run, qotTask task, dtl::any_ptr& parameter);
  void RunHandshake();
  // Step 3: the handshake failed; reported as a failed connection.
  void FailHandshake();
  void RunAccepted();
  // A random token no waiting TCP link holds; false when the random source fails.
  bool NewToken(u32& token) const;
  void Join(u32 tcpIndex, u32 datagramIndex);
  void RebuildStats();
  void ReportState(qotNetSocket::EResult result);
  void Report(qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
};

}  // namespace qoz::qot
