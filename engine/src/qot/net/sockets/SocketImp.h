#pragma once
// The implementation interfaces behind the socket classes, and their Linux implementations over
// non-blocking descriptors polled in each update.
#include "NetBuffers.h"
#include "qot/net/Net.h"
#include "qot/net/sockets/ISocket.h"
#include "sal/net/socket.h"
#include "sal/net/tls.h"

namespace qoz::sal {

class CSocketTcp;
class CSocketSSL;
class CSocketMultiCast;
class CSocketSimpleMCast;

// The close shared by the implementations: with bytes still unread in the system the close is
// recorded and carried out by the next update.
struct TPendingClose {
  u8 mPending = 0;
  u8 mDeferred = 0;
  u32 mEvent = 0;
};

// Tells the owner a close happened: at its next update (deferred) or now.
void ReportClose(ISocket* owner, bool deferred, u32 event);

class ISocketImp {
 public:
  virtual ~ISocketImp() = default;
  virtual bool Create(s32 role) = 0;
  virtual bool SetNonBlocking(bool flag) = 0;
  virtual bool SetNoDelay(bool flag) = 0;
  virtual bool Connect(const HashStringNS& host, u32 port) = 0;
  virtual s32 Update() = 0;
  virtual CSocketTcp* Accept() = 0;
  virtual bool Shutdown() = 0;
  virtual bool IsClosed() = 0;
  virtual bool IsOpen() = 0;
  virtual s32 Send(const void* data, s32 length) = 0;
  virtual s32 GetAvailable() = 0;
  virtual s32 Receive(void* buffer, s32 length) = 0;
  virtual s32 ReceiveFrom() { return 0; }
  virtual void Close() = 0;
  virtual void SetOptions(u8 first, u8 second) = 0;
  virtual void SetBufferSize(s32 ignored, s32 which, s32 bytes) = 0;
  // The peer of an accepted descriptor.
  virtual TNetAddress GetPeer() const { return TNetAddress(); }
  // The descriptor Update reads; -1 when there is none to check.
  virtual int GetReadDescriptor() const { return -1; }
};

class ISocketSSLImp {
 public:
  virtual ~ISocketSSLImp() = default;
  virtual bool Create(s32 role) = 0;
  virtual bool Connect(const HashStringNS& host, u32 port) = 0;
  virtual s32 Update() = 0;
  virtual bool IsOpen() = 0;
  virtual s32 Send(const void* data, s32 length) = 0;
  virtual s32 GetAvailable() = 0;
  virtual s32 Receive(void* buffer, s32 length) = 0;
  virtual void Close() = 0;
  virtual void SetOptions(u8 first, u8 second) = 0;
  virtual void SetBufferSize(s32 ignored, s32 which, s32 bytes) = 0;
};

class ISocketUdpImp {
 public:
  virtual ~ISocketUdpImp() = default;
  virtual void Close() = 0;
  virtual bool Open(s32 role) = 0;
  virtual bool SetNonBlocking(bool flag) = 0;
  virtual bool Update() = 0;
  virtual bool IsOpen() = 0;
  virtual s32 SendTo(const void* data, s32 length, const TNetAddress& to) = 0;
  virtual bool ReceivePacket(TPacketRef& packet, TNetAddress& error) = 0;
  virtual TNetAddress Resolve(const HashStringNS& host, u32 port) = 0;
  virtual void SetOptions(u8 first, u8 second) = 0;
  virtual void CloseWithEvent(bool deferred, u32 event) = 0;
  virtual void SetBufferSize(s32 ignored, s32 which, s32 bytes) = 0;
  virtual bool SetNoDelay(bool flag) = 0;
  // The socket events are reported to.
  virtual void SetOwner(ISocket* owner) = 0;
  // The descriptor ReceivePacket reads; -1 when there is none to check.
  virtual int GetReadDescriptor() const { return -1; }
  // Datagrams sent between BeginBatch and the matching EndBatch may be held and leave together at
  // EndBatch, in order (pairs nest); SendTo then answers the length and reports failures at EndBatch.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
};

// Holds a transport's sends for one scope (see ISocketUdpImp::BeginBatch).
class TUdpSendBatch {
 public:
  explicit TUdpSendBatch(ISocketUdpImp* imp) : mImp(imp) {
    if (mImp) mImp->BeginBatch();
  }
  ~TUdpSendBatch() {
    if (mImp) mImp->EndBatch();
  }
  TUdpSendBatch(const TUdpSendBatch&) = delete;
  TUdpSendBatch& operator=(const TUdpSendBatch&) = delete;

 private:
  ISocketUdpImp* mImp;
};

class ISocketMCastImp {
 public:
  virtual ~ISocketMCastImp() = default;
  virtual void Close() = 0;
  virtual bool Open(const HashStringNS& group, s32 role) = 0;
  virtual bool SetNonBlocking(bool flag) = 0;
  virtual s32 Update() = 0;
  virtual bool IsOpen() = 0;
  virtual s32 Send(const void* data, s32 length) = 0;
  virtual bool ReceivePacket(TPacketRef& packet, TNetAddress& error) = 0;
  virtual void SetOptions(u8 first, u8 second) = 0;
  virtual void CloseWithEvent(bool deferred, u32 event) = 0;
  // The descriptor ReceivePacket reads; -1 when there is none to check.
  virtual int GetReadDescriptor() const { return -1; }
};

class ISocketSimpleMCastImp {
 public:
  virtual ~ISocketSimpleMCastImp() = default;
  virtual void Close() = 0;
  virtual bool Open(s32 role) = 0;
  virtual bool SetNonBlocking(bool flag) = 0;
  virtual s32 Update() = 0;
  virtual bool IsOpen() = 0;
  virtual s32 Send(const void* data, s32 length) = 0;
  virtual s32 GetAvailable() = 0;
  virtual s32 Receive(void* buffer, s32 length) = 0;
  virtual void SetOptions(u8 first, u8 second) = 0;
  virtual void CloseWithEvent(bool deferred, u32 event) = 0;
  virtual void SetBufferSize(s32 ignored, s32 which, s32 bytes) = 0;
  virtual bool Shutdown() = 0;
  virtual bool IsClosed() = 0;
};

// ---------------------------------------------------------------------------------------------
// Linux implementations

class CSocketTcpImp : public ISocketImp {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_RESOLVING = 1, STATE_CONNECTING = 2, STATE_CONNECTED = 3, STATE_FAILED = 4 };
  static constexpr s32 kConnectTimeOutMs = 5000;
  // At most this many received bytes wait in the socket's buffer; the rest stays with the kernel.
  static constexpr s32 kPullChunk = 256 * 1024;
  // A read at least this large that the buffer cannot answer goes from the system straight into
  // the caller's storage.
  static constexpr s32 kDirectRead = 16 * 1024;

  explicit CSocketTcpImp(CSocketTcp* owner);
  ~CSocketTcpImp() override;
  bool Create(s32 role) override;
  bool SetNonBlocking(bool flag) override;
  bool SetNoDelay(bool flag) override;
  bool Connect(const HashStringNS& host, u32 port) override;
  s32 Update() override;
  CSocketTcp* Accept() override;
  bool Shutdown() override;
  bool IsClosed() override { return mFd < 0; }
  bool IsOpen() override { return mFd >= 0; }
  s32 Send(const void* data, s32 length) override;
  s32 GetAvailable() override { return mBuffer.GetUnreadSize(); }
  s32 Receive(void* buffer, s32 length) override;
  void Close() override;
  void SetOptions(u8 first, u8 second) override { mOptions[0] = first, mOptions[1] = second; }
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;

  // Takes over a descriptor accepted by a listener from the peer.
  void Adopt(int fd, u32 port, const TNetAddress& peer);
  s32 GetState() const { return mState; }
  TNetAddress GetPeer() const override { return mPeer; }
  // Connected or listening: the descriptor the update reads (see ISocket::GetReadDescriptor).
  int GetReadDescriptor() const override { return mState == STATE_IDLE && !mClose.mPending ? mFd : -1; }

 private:
  void CancelLookup();
  void CloseWithEvent(bool deferred, u32 event);
  void CloseNow(bool deferred, u32 event);
  void PullPending();
  // Whether the descriptor may be read now (connected talker, not broken, not found quiet).
  bool CanPull();
  // One read of the system into storage; the end of the stream or an error closes the socket.
  s32 PullInto(void* storage, s32 length);

  u8 mOptions[2] = {255, 255};
  HashStringNS mHost;
  u32 mPort = 0;
  TNetAddress mPeer;
  CSocketTcp* mOwner;
  int mFd = -1;
  s32 mState = STATE_IDLE;
  CNetByteBuffer mBuffer;
  u8 mBroken = 0;
  u8 mShutdownDone = 0;
  qot::TTimeOut mConnectTimeOut;
  u32 mLookup = 0;
  TPendingClose mClose;
};

class CSocketSSLImp : public ISocketSSLImp {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_OPENING = 1, STATE_OPEN = 2, STATE_FAILED = 3 };
  static constexpr s32 kConnectTimeOutMs = 5000;
  static constexpr s32 kReadChunk = 32768;

  explicit CSocketSSLImp(CSocketSSL* owner);
  ~CSocketSSLImp() override;
  bool Create(s32 role) override { (void)role; return true; }
  bool Connect(const HashStringNS& host, u32 port) override;
  s32 Update() override;
  bool IsOpen() override { return mFd >= 0 && !mBroken; }
  s32 Send(const void* data, s32 length) override;
  s32 GetAvailable() override { return mBuffer.GetUnreadSize(); }
  s32 Receive(void* buffer, s32 length) override;
  void Close() override { CloseWithEvent(false, SOCKET_EVENT_ERROR); }
  void SetOptions(u8 first, u8 second) override { mOptions[0] = first, mOptions[1] = second; }
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;

 private:
  void Release();
  void CloseWithEvent(bool deferred, u32 event);
  void Pull();
  // One step of the attempt: lookup, connection, handshake. -1 when it failed.
  s32 Advance();

  u8 mOptions[2] = {255, 255};
  CSocketSSL* mOwner;
  int mFd = -1;
  TTlsSession* mTls = nullptr;
  s32 mState = STATE_IDLE;
  s32 mStep = 0;  // 0 looking up, 1 connecting, 2 handshaking, 3 done
  HashStringNS mHost;
  u32 mPort = 0;
  u32 mLookup = 0;
  CNetByteBuffer mBuffer;
  TPendingClose mClose;
  qot::TTimeOut mConnectTimeOut;
  u8 mBroken = 0;
};

class CSocketUdpImp : public ISocketUdpImp {
 public:
  static constexpr s32 kMaxDatagram = 65535;

  explicit CSocketUdpImp(ISocket* owner);
  ~CSocketUdpImp() override;
  void Close() override;
  bool Open(s32 role) override;
  bool SetNonBlocking(bool flag) override;
  bool Update() override { return IsOpen(); }
  bool IsOpen() override { return mFd >= 0; }
  s32 SendTo(const void* data, s32 length, const TNetAddress& to) override;
  bool ReceivePacket(TPacketRef& packet, TNetAddress& error) override;
  TNetAddress Resolve(const HashStringNS& host, u32 port) override;
  void SetOptions(u8 first, u8 second) override { mOptions[0] = first, mOptions[1] = second; }
  void CloseWithEvent(bool deferred, u32 event) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  bool SetNoDelay(bool flag) override;
  void SetOwner(ISocket* owner) override { mOwner = owner; }
  int GetReadDescriptor() const override { return mFd; }
  void BeginBatch() override { ++mBatchDepth; }
  void EndBatch() override;

  // Held sends: up to kBatchCount datagrams or kBatchBytes bytes, then they leave early.
  static constexpr s32 kBatchCount = 256;
  static constexpr s32 kBatchBytes = 128 * 1024;
  // Datagrams taken from the system per receive call, each slot a whole datagram or several
  // coalesced ones of one sender.
  static constexpr s32 kReceiveSlots = 4;
  // One receive slot into its datagrams: the system coalesces datagrams of one sender into a slot
  // and gives their size (segment); each goes to the queue on its own.
  static void Split(const u8* bytes, s32 length, s32 segment, u32 address, u16 port, CNetRecvBuffer& queue);

 private:
  void Flush();
  void FreeBuffers();
  // Takes what the system holds into mQueue, one call.
  void Fill();

  u8 mOptions[2] = {255, 255};
  ISocket* mOwner;
  int mFd = -1;
  CNetRecvBufferUdp mQueue;
  s32 mBatchDepth = 0;
  u8* mOut = nullptr;  // kBatchBytes
  s32 mOutBytes = 0;
  TSockDatagram* mOutList = nullptr;  // kBatchCount
  s32 mOutCount = 0;
  bool mSegmented = true;
  u8* mIn = nullptr;  // kReceiveSlots * kMaxDatagram
};

class CSocketMCastImp : public ISocketMCastImp {
 public:
  static constexpr u32 kMagic = 0x0113C1CCu;

  explicit CSocketMCastImp(CSocketMultiCast* owner);
  ~CSocketMCastImp() override;
  void Close() override;
  bool Open(const HashStringNS& group, s32 role) override;
  bool SetNonBlocking(bool flag) override;
  s32 Update() override { return 1; }
  bool IsOpen() override { return mSendFd >= 0 && mRecvFd >= 0; }
  s32 Send(const void* data, s32 length) override;
  bool ReceivePacket(TPacketRef& packet, TNetAddress& error) override;
  void SetOptions(u8 first, u8 second) override { (void)first, (void)second; }
  void CloseWithEvent(bool deferred, u32 event) override;
  int GetReadDescriptor() const override { return mRecvFd; }

 private:
  CSocketMultiCast* mOwner;
  int mSendFd = -1;
  int mRecvFd = -1;
  TNetAddress mGroup;
  s32 mRole = 0;
  CNetRecvBufferMCast mQueue;
};

class CSocketSimpleMCastImp : public ISocketSimpleMCastImp {
 public:
  explicit CSocketSimpleMCastImp(CSocketSimpleMCast* owner);
  ~CSocketSimpleMCastImp() override;
  void Close() override;
  bool Open(s32 role) override;
  bool SetNonBlocking(bool flag) override;
  s32 Update() override;
  bool IsOpen() override { return mFd >= 0; }
  s32 Send(const void* data, s32 length) override;
  s32 GetAvailable() override;
  s32 Receive(void* buffer, s32 length) override;
  void SetOptions(u8 first, u8 second) override { mOptions[0] = first, mOptions[1] = second; }
  void CloseWithEvent(bool deferred, u32 event) override;
  void SetBufferSize(s32 ignored, s32 which, s32 bytes) override;
  bool Shutdown() override;
  bool IsClosed() override { return mFd < 0; }

 private:
  CSocketSimpleMCast* mOwner;
  int mFd = -1;
  TPendingClose mClose;
  u8 mOptions[2] = {255, 255};
  u8 mShutdownDone = 0;
  // The destination, looked up off the frame.
  HashStringNS mResolvedHost;
  u32 mAddress = 0;
  u32 mLookup = 0;
};

}  // namespace qoz::sal
