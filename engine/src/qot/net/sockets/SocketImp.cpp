// Linux implementations of the socket interfaces: non-blocking descriptors polled from each
// socket's update, host names looked up on the lookup thread, TLS through OpenSSL.
#include "SocketImp.h"

#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/Net.h"
#include "qot/net/sockets/Sockets.h"
#include "sal/crt.h"
#include "sal/net/resolver.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {
constexpr s32 kConnectChecks = 20;
constexpr int kBacklog = 128;
constexpr u32 kAnyAddress = 0;  // INADDR_ANY
// 127.0.0.1 in network order.
constexpr u8 kLoopbackBytes[4] = {127, 0, 0, 1};

// A listener given a dotted address binds that interface alone; otherwise (any other host text, or
// none) it keeps every interface, unless the process asked its listeners to stay on loop-back.
u32 ListenAddress(const ISocket& owner) {
  u32 address = kAnyAddress;
  const char* host = owner.GetHostText().c_str();
  if (host[0] && ParseIPv4(host, &address)) return address;
  address = kAnyAddress;
  if (qot::IsNetListenLoopback()) std::memcpy(&address, kLoopbackBytes, 4);
  return address;
}
}  // namespace

void ReportClose(ISocket* owner, bool deferred, u32 event) {
  if (!owner) return;
  owner->mDeferredEvent = deferred ? 1 : 0;
  if (deferred)
    owner->mDeferredCode = event;
  else
    owner->Notify(nullptr, event);
}

// ---------------------------------------------------------------------------------------------
// TCP

CSocketTcpImp::CSocketTcpImp(CSocketTcp* owner) : mOwner(owner) {
  mConnectTimeOut.Start(kConnectTimeOutMs, kConnectChecks);
}

CSocketTcpImp::~CSocketTcpImp() {
  CancelLookup();
  if (mFd >= 0) {
    // The owner is being destroyed: nobody is left to hear the event.
    mOwner = nullptr;
    CloseNow(false, SOCKET_EVENT_ERROR);
  }
}

void CSocketTcpImp::CancelLookup() {
  if (mLookup) LookupCancel(mLookup);
  mLookup = 0;
}

bool CSocketTcpImp::Create(s32 role) {
  if (mFd >= 0) CloseNow(false, SOCKET_EVENT_ERROR);
  mFd = SockOpen(SOCKET_KIND_TCP);
  if (mFd < 0) return false;
  mState = STATE_IDLE;
  mBroken = mShutdownDone = 0;
  mClose = TPendingClose();
  mBuffer.Clear();
  SetReuseAddress(mFd, true);
  sal::SetNoDelay(mFd, true);
  if (role == SOCKET_ROLE_TALKER) return sal::SetNonBlocking(mFd, true);
  if (!SockBind(mFd, ListenAddress(*mOwner), HostToNet16(u16(mOwner->mPort))) || !SockListen(mFd, kBacklog))
    return false;
  mOwner->mPort = SockLocalPort(mFd);
  return true;
}

bool CSocketTcpImp::SetNonBlocking(bool flag) { return sal::SetNonBlocking(mFd, flag); }
bool CSocketTcpImp::SetNoDelay(bool flag) { return sal::SetNoDelay(mFd, flag); }

bool CSocketTcpImp::Connect(const HashStringNS& host, u32 port) {
  mHost = host;
  mPort = port;
  // A descriptor whose attempt failed cannot connect again: a new one takes its place.
  if (mState == STATE_FAILED || mFd < 0) {
    SockClose(mFd);
    mFd = SockOpen(SOCKET_KIND_TCP);
    if (mFd < 0) return false;
    SetReuseAddress(mFd, true);
    sal::SetNoDelay(mFd, true);
    sal::SetNonBlocking(mFd, true);
  }
  CancelLookup();
  mLookup = LookupStart(host.c_str());
  mState = STATE_RESOLVING;
  mConnectTimeOut.Restart();
  return true;
}

void CSocketTcpImp::CloseNow(bool deferred, u32 event) {
  CancelLookup();
  mClose = TPendingClose();
  if (mFd >= 0) {
    Shutdown();
    SockClose(mFd);
    mFd = -1;
  }
  ReportClose(mOwner, deferred, event);
}

void CSocketTcpImp::CloseWithEvent(bool deferred, u32 event) {
  if (mFd >= 0 && GetPendingBytes(mFd) != 0) {
    mClose.mPending = 1;
    mClose.mDeferred = deferred;
    mClose.mEvent = event;
    return;
  }
  CloseNow(deferred, event);
}

bool CSocketTcpImp::CanPull() {
  if (mFd < 0 || mBroken || mOwner->mRole != SOCKET_ROLE_TALKER) return false;
  if (mState != STATE_IDLE && mState != STATE_CONNECTED) return false;
  // The manager's check this pass found nothing waiting.
  return !mOwner->IsQuiet(mFd);
}

s32 CSocketTcpImp::PullInto(void* storage, s32 length) {
  const int n = SockRecv(mFd, storage, length);
  if (n > 0) return n;
  if (n == 0) {
    mBroken = 1;
    CloseWithEvent(true, SOCKET_EVENT_CLOSED);
  } else if (n != kSockWouldBlock) {
    mBroken = 1;
    CloseWithEvent(true, SOCKET_EVENT_ERROR);
  }
  return 0;
}

void CSocketTcpImp::PullPending() {
  if (!CanPull()) return;
  // The stream is taken in pieces of bounded size: a reader that drains the socket pulls the next
  // piece as it goes, so the bytes are still in the caches when they are copied out, and the buffer
  // never grows to the kernel's whole backlog.
  const s32 room = kPullChunk - mBuffer.GetUnreadSize();
  if (room <= 0) return;
  const int pending = GetPendingBytes(mFd);
  const s32 want = pending > 0 ? (pending < room ? pending : room) : (room < 4096 ? room : 4096);
  if (!mBuffer.Reserve(want)) return;
  const s32 n = PullInto(mBuffer.GetWritePointer(), want);
  if (n > 0) mBuffer.Commit(n);
}

s32 CSocketTcpImp::Update() {
  if (mFd < 0) return 0;
  const TPendingClose close = mClose;
  s32 result = 1;
  switch (mState) {
    case STATE_RESOLVING: {
      u32 address = 0;
      const int lookup = LookupPoll(mLookup, &address);
      if (lookup == LOOKUP_DONE) {
        mLookup = 0;
        const int c = SockConnect(mFd, address, HostToNet16(u16(mPort)));
        if (c == SOCK_CONNECT_FAILED) {
          CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
          result = 0;
        } else {
          mState = c == SOCK_CONNECT_DONE ? STATE_CONNECTED : STATE_CONNECTING;
          mConnectTimeOut.Restart();
        }
      } else if (lookup == LOOKUP_FAILED) {
        mLookup = 0;
        CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
        result = 0;
      } else if (mConnectTimeOut.HasExpired()) {
        CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
        result = 0;
      }
      break;
    }
    case STATE_CONNECTING: {
      const int c = SockConnectResult(mFd);
      if (c == SOCK_CONNECT_DONE) {
        mState = STATE_CONNECTED;
      } else if (c == SOCK_CONNECT_FAILED) {
        mState = STATE_FAILED;
      } else if (mConnectTimeOut.HasExpired()) {
        CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
        result = 0;
      }
      break;
    }
    case STATE_CONNECTED:
      mOwner->mConnectedPending = 1;
      mState = STATE_IDLE;
      break;
    case STATE_FAILED:
      if (!mOwner->NextHost()) {
        CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
        result = 0;
      }
      break;
    default: PullPending(); break;
  }
  if (close.mPending && mFd >= 0) CloseNow(close.mDeferred, close.mEvent);
  return mFd >= 0 ? result : 0;
}

CSocketTcp* CSocketTcpImp::Accept() {
  if (mFd < 0) return nullptr;
  TNetAddress peer;
  const int fd = SockAccept(mFd, &peer.mAddress, &peer.mPort);
  if (fd < 0) return nullptr;
  CSocketTcp* socket = cfg::CreateObject<CSocketTcp>(0);
  if (!socket) {
    SockClose(fd);
    return nullptr;
  }
  static_cast<CSocketTcpImp*>(socket->GetImp())->Adopt(fd, mOwner->mPort, peer);
  return socket;
}

void CSocketTcpImp::Adopt(int fd, u32 port, const TNetAddress& peer) {
  if (mFd >= 0) CloseNow(false, SOCKET_EVENT_ERROR);
  mFd = fd;
  mPeer = peer;
  mState = STATE_IDLE;
  mBroken = mShutdownDone = 0;
  mClose = TPendingClose();
  mBuffer.Clear();
  mConnectTimeOut.Restart();
  mOwner->OpenPrologue(HashStringNS(), port, SOCKET_ROLE_TALKER);
  SetReuseAddress(mFd, true);
  sal::SetNonBlocking(mFd, true);
  sal::SetNoDelay(mFd, true);
}

bool CSocketTcpImp::Shutdown() {
  if (mFd < 0 || mShutdownDone) return false;
  mShutdownDone = 1;
  return SockShutdownSend(mFd);
}

s32 CSocketTcpImp::Send(const void* data, s32 length) {
  if (mFd < 0 || mBroken || length < 0) return 0;
  if (mState != STATE_IDLE && mState != STATE_CONNECTED) return 0;
  if (length == 0) return 0;
  const int n = SockSend(mFd, data, length);
  if (n >= 0) return n;
  if (n == kSockWouldBlock) return 0;
  mBroken = 1;
  mOwner->Notify(nullptr, SOCKET_EVENT_ERROR);
  return -1;
}

s32 CSocketTcpImp::Receive(void* buffer, s32 length) {
  // A large read the buffer cannot answer whole takes what it holds, then reads the system straight
  // into the rest of the caller's storage: no copy through the buffer.
  if (length >= kDirectRead && mBuffer.GetUnreadSize() < length) {
    const s32 held = mBuffer.Read(buffer, length);
    if (!CanPull()) return held;
    return held + PullInto(static_cast<u8*>(buffer) + held, length - held);
  }
  // What the buffer already holds answers a read it covers; the system is asked for more only
  // when the read needs it.
  if (length <= 0 || mBuffer.GetUnreadSize() < length) PullPending();
  return mBuffer.Read(buffer, length);
}

void CSocketTcpImp::Close() {
  if (mFd < 0) return;
  CancelLookup();
  CloseWithEvent(false, SOCKET_EVENT_ERROR);
}

void CSocketTcpImp::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  (void)ignored;
  if (mFd >= 0) sal::SetBufferSize(mFd, which, bytes);
}

// ---------------------------------------------------------------------------------------------
// TLS

CSocketSSLImp::CSocketSSLImp(CSocketSSL* owner) : mOwner(owner) {
  mConnectTimeOut.Start(kConnectTimeOutMs, kConnectChecks);
}

CSocketSSLImp::~CSocketSSLImp() {
  mOwner = nullptr;
  Release();
}

void CSocketSSLImp::Release() {
  if (mLookup) LookupCancel(mLookup);
  mLookup = 0;
  TlsFree(mTls);
  mTls = nullptr;
  SockClose(mFd);
  mFd = -1;
  mClose = TPendingClose();
}

bool CSocketSSLImp::Connect(const HashStringNS& host, u32 port) {
  Release();
  mHost = host;
  mPort = port;
  mBroken = 0;
  mBuffer.Clear();
  mLookup = LookupStart(host.c_str());
  mStep = 0;
  mState = STATE_OPENING;
  mConnectTimeOut.Restart();
  return true;
}

s32 CSocketSSLImp::Advance() {
  if (mStep == 0) {
    u32 address = 0;
    const int lookup = LookupPoll(mLookup, &address);
    if (lookup == LOOKUP_PENDING) return 0;
    mLookup = 0;
    if (lookup == LOOKUP_FAILED) return -1;
    mFd = SockOpen(SOCKET_KIND_TCP);
    if (mFd < 0 || !sal::SetNonBlocking(mFd, true)) return -1;
    sal::SetNoDelay(mFd, true);
    const int c = SockConnect(mFd, address, HostToNet16(u16(mPort)));
    if (c == SOCK_CONNECT_FAILED) return -1;
    mStep = 1;
  }
  if (mStep == 1) {
    const int c = SockConnectResult(mFd);
    if (c == SOCK_CONNECT_PENDING) return 0;
    if (c == SOCK_CONNECT_FAILED) return -1;
    mTls = TlsStart(mFd, mHost.c_str());
    if (!mTls) return -1;
    mStep = 2;
  }
  if (mStep == 2) {
    const int h = TlsHandshake(mTls);
    if (h < 0 && mOwner) mOwner->SetLastError(TlsLastError());
    if (h <= 0) return h;
    mStep = 3;
    mState = STATE_OPEN;
  }
  return 1;
}

s32 CSocketSSLImp::Update() {
  const TPendingClose close = mClose;
  s32 result = 1;
  switch (mState) {
    case STATE_OPENING:
      if (Advance() < 0) {
        // A refused certificate or connection: the next host, or event 4 when none is left.
        Release();
        mState = STATE_FAILED;
      } else if (mState == STATE_OPENING && mConnectTimeOut.HasExpired()) {
        Release();
        ReportClose(mOwner, false, SOCKET_EVENT_CONNECT_FAILED);
        mState = STATE_FAILED;
        result = 0;
      }
      break;
    case STATE_OPEN:
      mOwner->mConnectedPending = 1;
      mState = STATE_IDLE;
      break;
    case STATE_FAILED:
      if (!mOwner->NextHost()) {
        mState = STATE_IDLE;
        Release();
        ReportClose(mOwner, false, SOCKET_EVENT_CONNECT_FAILED);
        result = 0;
      }
      break;
    default:
      if (mTls) Pull();
      break;
  }
  if (close.mPending && mTls) {
    Release();
    ReportClose(mOwner, close.mDeferred, close.mEvent);
  }
  return mFd >= 0 || mState == STATE_OPENING ? result : 0;
}

void CSocketSSLImp::Pull() {
  for (int i = 0; i < 16 && mTls && !mBroken; ++i) {
    if (!mBuffer.Reserve(kReadChunk)) return;
    const int n = TlsRead(mTls, mBuffer.GetWritePointer(), kReadChunk);
    if (n > 0) {
      mBuffer.Commit(n);
      continue;
    }
    if (n == kSockWouldBlock) return;
    mBroken = 1;
    CloseWithEvent(true, n == 0 ? SOCKET_EVENT_CLOSED : SOCKET_EVENT_ERROR);
    return;
  }
}

void CSocketSSLImp::CloseWithEvent(bool deferred, u32 event) {
  if (mTls && (TlsPending(mTls) > 0 || GetPendingBytes(mFd) > 0)) {
    mClose.mPending = 1;
    mClose.mDeferred = deferred;
    mClose.mEvent = event;
    return;
  }
  const bool wasOpen = mFd >= 0 || mLookup;
  Release();
  mState = STATE_IDLE;
  if (wasOpen) ReportClose(mOwner, deferred, event);
}

s32 CSocketSSLImp::Send(const void* data, s32 length) {
  if (!data || length <= 0) return 0;
  if (!mTls || mBroken || mState != STATE_IDLE) return -1;
  const int n = TlsWrite(mTls, data, length);
  if (n > 0) return n;
  if (n == kSockError || n == 0) mBroken = 1;
  return -1;
}

s32 CSocketSSLImp::Receive(void* buffer, s32 length) {
  if (mTls && mState == STATE_IDLE) Pull();
  return mBuffer.Read(buffer, length);
}

void CSocketSSLImp::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  (void)ignored;
  if (mFd >= 0) sal::SetBufferSize(mFd, which, bytes);
}

// ---------------------------------------------------------------------------------------------
// Datagrams for the reliable-datagram sockets

CSocketUdpImp::CSocketUdpImp(ISocket* owner) : mOwner(owner) {}

CSocketUdpImp::~CSocketUdpImp() {
  mOwner = nullptr;
  if (mFd >= 0) CloseWithEvent(false, SOCKET_EVENT_ERROR);
  FreeBuffers();
}

void CSocketUdpImp::FreeBuffers() {
  qot::mem::Free(mOut, nullptr);
  qot::mem::Free(mOutList, nullptr);
  qot::mem::Free(mIn, nullptr);
  mOut = mIn = nullptr;
  mOutList = nullptr;
  mOutBytes = mOutCount = 0;
}

void CSocketUdpImp::Close() {
  if (mFd >= 0) CloseWithEvent(false, SOCKET_EVENT_ERROR);
}

bool CSocketUdpImp::Open(s32 role) {
  if (mFd >= 0) SockClose(mFd);
  mFd = SockOpen(SOCKET_KIND_UDP);
  if (mFd < 0) return false;
  // Only a listener's fixed port is shared. A datagram socket that asks for any port with the
  // address reusable can be handed one another such socket already holds: two talkers then share
  // a port, the server takes the second for the first, and it never connects; two listeners on
  // any port share one, and one of them hears nothing.
  if (role == SOCKET_ROLE_LISTENER && mOwner->mPort != 0) SetReuseAddress(mFd, true);
  const u16 port = role == SOCKET_ROLE_LISTENER ? HostToNet16(u16(mOwner->mPort)) : 0;
  if (!SockBind(mFd, role == SOCKET_ROLE_LISTENER ? ListenAddress(*mOwner) : kAnyAddress, port)) return false;
  if (role == SOCKET_ROLE_LISTENER) mOwner->mPort = SockLocalPort(mFd);
  if (!mOut) mOut = static_cast<u8*>(qot::mem::Alloc(u32(kBatchBytes), 0, nullptr));
  if (!mOutList)
    mOutList = static_cast<TSockDatagram*>(qot::mem::Alloc(u32(sizeof(TSockDatagram) * kBatchCount), 0, nullptr));
  if (!mIn) mIn = static_cast<u8*>(qot::mem::Alloc(u32(kReceiveSlots * kMaxDatagram), 0, nullptr));
  if (!mOut || !mOutList || !mIn) return false;
  mOutBytes = mOutCount = 0;
  mSegmented = true;
  // Several datagrams of one sender per receive where the system offers it; one each otherwise.
  SockSetCoalescedReceive(mFd, true);
  return sal::SetNonBlocking(mFd, true);
}

bool CSocketUdpImp::SetNonBlocking(bool flag) { return sal::SetNonBlocking(mFd, flag); }

s32 CSocketUdpImp::SendTo(const void* data, s32 length, const TNetAddress& to) {
  if (mFd < 0 || length < 0 || (length && !data)) return -1;
  if (mBatchDepth > 0 && length <= kBatchBytes) {
    if (mOutCount == kBatchCount || mOutBytes + length > kBatchBytes) Flush();
    if (mFd < 0) return -1;
    if (length) MemCopy(mOut + mOutBytes, data, size_t(length));
    mOutList[mOutCount++] = TSockDatagram{mOut + mOutBytes, length, to.mAddress, to.mPort};
    mOutBytes += length;
    return length;
  }
  const int n = SockSendTo(mFd, data, length, to.mAddress, to.mPort);
  if (n >= 0) return length;
  if (n == kSockWouldBlock) return 0;
  if (mOwner) mOwner->Notify(nullptr, SOCKET_EVENT_ERROR);
  return -1;
}

void CSocketUdpImp::EndBatch() {
  if (mBatchDepth > 0 && --mBatchDepth == 0) Flush();
}

void CSocketUdpImp::Flush() {
  const s32 count = mOutCount;
  mOutCount = mOutBytes = 0;
  if (mFd < 0 || count == 0) return;
  // What the system cannot take now is lost like any datagram; the reliable ones are sent again.
  for (s32 sent = 0; sent < count;) {
    const int n = SockSendBatch(mFd, mOutList + sent, count - sent, &mSegmented);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n == kSockError && mOwner) mOwner->Notify(nullptr, SOCKET_EVENT_ERROR);
    return;
  }
}

void CSocketUdpImp::Fill() {
  if (mOwner && mOwner->IsQuiet(mFd)) return;
  TSockReceived received[kReceiveSlots];
  const int n = SockRecvBatch(mFd, mIn, kMaxDatagram, kReceiveSlots, received);
  // Fewer than the slots, or nothing: the system holds no more for this pass.
  if (mOwner && n < kReceiveSlots) mOwner->MarkDrained(mFd);
  for (int i = 0; i < n; ++i) {
    const TSockReceived& r = received[i];
    Split(mIn + size_t(i) * size_t(kMaxDatagram), r.length, r.segment, r.address, r.port, mQueue);
  }
}

void CSocketUdpImp::Split(const u8* bytes, s32 length, s32 segment, u32 address, u16 port, CNetRecvBuffer& queue) {
  // An empty datagram carries nothing, and closing on it would let anyone close the socket.
  if (!bytes || length <= 0) return;
  if (segment <= 0 || segment > length) segment = length;
  for (s32 at = 0; at < length; at += segment) {
    const s32 size = length - at < segment ? length - at : segment;
    queue.Push(TPacketRef(CNetPacket::Create(bytes + at, size, address, port)));
  }
}

bool CSocketUdpImp::ReceivePacket(TPacketRef& packet, TNetAddress& error) {
  error = TNetAddress();
  packet.reset();
  if (mFd >= 0 && mQueue.IsEmpty()) Fill();
  while (mQueue.Pop(packet))
    if (packet) return true;
  return false;
}

TNetAddress CSocketUdpImp::Resolve(const HashStringNS& host, u32 port) {
  TNetAddress result;
  u32 address = 0;
  if (ParseIPv4(host.c_str(), &address)) {
    result.mAddress = address;
    result.mPort = HostToNet16(u16(port));
  }
  return result;
}

void CSocketUdpImp::CloseWithEvent(bool deferred, u32 event) {
  SockClose(mFd);
  mFd = -1;
  mQueue.Clear();
  mOutCount = mOutBytes = 0;
  ReportClose(mOwner, deferred, event);
}

void CSocketUdpImp::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  (void)ignored;
  if (mFd >= 0) sal::SetBufferSize(mFd, which, bytes);
}

bool CSocketUdpImp::SetNoDelay(bool flag) { return sal::SetNoDelay(mFd, flag); }

// ---------------------------------------------------------------------------------------------
// Multicast group

CSocketMCastImp::CSocketMCastImp(CSocketMultiCast* owner) : mOwner(owner) {}

CSocketMCastImp::~CSocketMCastImp() {
  mOwner = nullptr;
  if (mSendFd >= 0 || mRecvFd >= 0) CloseWithEvent(false, SOCKET_EVENT_ERROR);
}

void CSocketMCastImp::Close() {
  if (mSendFd >= 0 || mRecvFd >= 0) CloseWithEvent(false, SOCKET_EVENT_ERROR);
}

bool CSocketMCastImp::Open(const HashStringNS& group, s32 role) {
  Close();
  mRole = role;
  u32 address = 0;
  // Groups are dotted addresses: a name would need a lookup the frame cannot wait for.
  if (!ParseIPv4(group.c_str(), &address)) return false;
  mSendFd = SockOpen(SOCKET_KIND_UDP);
  mRecvFd = SockOpen(SOCKET_KIND_UDP);
  if (mSendFd < 0 || mRecvFd < 0) {
    Close();
    return false;
  }
  SetReuseAddress(mRecvFd, true);
  if (!SockBind(mRecvFd, address, HostToNet16(u16(mOwner->mPort))) || !SockJoinMulticast(mRecvFd, address)) {
    Close();
    return false;
  }
  // Port 0 asks for a free one: the group is then reached on the port the receiver got.
  mOwner->mPort = SockLocalPort(mRecvFd);
  mGroup.mAddress = address;
  mGroup.mPort = HostToNet16(u16(mOwner->mPort));
  SockSetMulticastLoop(mSendFd, true);
  SockSetMulticastLoop(mRecvFd, true);
  return SetNonBlocking(true);
}

bool CSocketMCastImp::SetNonBlocking(bool flag) {
  sal::SetNonBlocking(mSendFd, flag);
  sal::SetNonBlocking(mRecvFd, flag);
  return true;
}

s32 CSocketMCastImp::Send(const void* data, s32 length) {
  if (mSendFd < 0 || length < 0) return -1;
  u8* bytes = static_cast<u8*>(qot::mem::Alloc(u32(length) + 4, 0, nullptr));
  if (!bytes) return -1;
  for (int i = 0; i < 4; ++i) bytes[i] = u8(kMagic >> (8 * i));
  if (length) MemCopy(bytes + 4, data, size_t(length));
  const int n = SockSendTo(mSendFd, bytes, length + 4, mGroup.mAddress, mGroup.mPort);
  qot::mem::Free(bytes, nullptr);
  if (n == length + 4) return length;
  if (n == kSockWouldBlock) return 0;
  if (n == kSockError && mOwner) mOwner->Notify(nullptr, SOCKET_EVENT_ERROR);
  return -1;
}

bool CSocketMCastImp::ReceivePacket(TPacketRef& packet, TNetAddress& error) {
  error = TNetAddress();
  packet.reset();
  if (mRecvFd >= 0 && !(mOwner && mOwner->IsQuiet(mRecvFd))) {
    u8 bytes[CSocketUdpImp::kMaxDatagram];
    u32 address = 0;
    u16 port = 0;
    const int n = SockRecvFrom(mRecvFd, bytes, CSocketUdpImp::kMaxDatagram, &address, &port);
    if (n == kSockWouldBlock && mOwner) mOwner->MarkDrained(mRecvFd);
    const u32 magic = n >= 4 ? u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24 : 0;
    if (n >= 4 && magic == kMagic) mQueue.Push(TPacketRef(CNetPacket::Create(bytes + 4, n - 4, address, port)));
  }
  while (mQueue.Pop(packet))
    if (packet) return true;
  return false;
}

void CSocketMCastImp::CloseWithEvent(bool deferred, u32 event) {
  SockClose(mSendFd);
  SockClose(mRecvFd);
  mSendFd = mRecvFd = -1;
  mQueue.Clear();
  ReportClose(mOwner, deferred, event);
}

// ---------------------------------------------------------------------------------------------
// Plain datagrams

CSocketSimpleMCastImp::CSocketSimpleMCastImp(CSocketSimpleMCast* owner) : mOwner(owner) {}

CSocketSimpleMCastImp::~CSocketSimpleMCastImp() {
  if (mLookup) LookupCancel(mLookup);
  if (mFd >= 0) {
    Shutdown();
    SockClose(mFd);
    mFd = -1;
    ReportClose(mOwner, false, SOCKET_EVENT_ERROR);
  }
}

void CSocketSimpleMCastImp::Close() {
  if (mFd >= 0) CloseWithEvent(false, SOCKET_EVENT_ERROR);
}

bool CSocketSimpleMCastImp::Open(s32 role) {
  (void)role;
  if (mFd >= 0) SockClose(mFd);
  mFd = SockOpen(SOCKET_KIND_UDP);
  if (mFd < 0) return false;
  mShutdownDone = 0;
  // Any port, so not reusable: a reusable one could be a port another such socket holds (see
  // CSocketUdpImp::Open), and the answers to one would reach the other.
  return SockBind(mFd, kAnyAddress, 0);
}

bool CSocketSimpleMCastImp::SetNonBlocking(bool flag) { return sal::SetNonBlocking(mFd, flag); }

s32 CSocketSimpleMCastImp::Update() {
  const bool open = mFd >= 0;
  if (mClose.mPending) {
    const TPendingClose close = mClose;
    mClose = TPendingClose();
    if (mFd >= 0) {
      Shutdown();
      SockClose(mFd);
      mFd = -1;
    }
    ReportClose(mOwner, close.mDeferred, close.mEvent);
  }
  return open ? 1 : 0;
}

s32 CSocketSimpleMCastImp::Send(const void* data, s32 length) {
  if (mFd < 0) return -1;
  const HashStringNS& host = mOwner->GetCurrentHost();
  if (host != mResolvedHost) {
    u32 address = 0;
    if (ParseIPv4(host.c_str(), &address)) {
      mResolvedHost = host;
      mAddress = address;
    } else {
      // A name: looked up off the frame; nothing goes out until the answer is in.
      if (!mLookup) mLookup = LookupStart(host.c_str());
      const int lookup = LookupPoll(mLookup, &address);
      if (lookup == LOOKUP_PENDING) return 0;
      mLookup = 0;
      if (lookup == LOOKUP_FAILED) {
        CloseWithEvent(true, SOCKET_EVENT_CLOSED);
        return -1;
      }
      mResolvedHost = host;
      mAddress = address;
    }
  }
  const int n = SockSendTo(mFd, data, length, mAddress, HostToNet16(u16(mOwner->mPort)));
  if (n >= 0) return n;
  if (n == kSockWouldBlock) return 0;
  CloseWithEvent(true, SOCKET_EVENT_CLOSED);
  return -1;
}

s32 CSocketSimpleMCastImp::GetAvailable() { return GetPendingBytes(mFd); }

s32 CSocketSimpleMCastImp::Receive(void* buffer, s32 length) {
  const int pending = GetPendingBytes(mFd);
  if (pending < 1) return pending;
  const int n = SockRecv(mFd, buffer, length);
  return n >= 0 ? n : 0;
}

void CSocketSimpleMCastImp::CloseWithEvent(bool deferred, u32 event) {
  if (mFd >= 0 && GetPendingBytes(mFd) != 0) {
    mClose.mPending = 1;
    mClose.mDeferred = deferred;
    mClose.mEvent = event;
    return;
  }
  if (mFd >= 0) {
    Shutdown();
    SockClose(mFd);
    mFd = -1;
  }
  ReportClose(mOwner, deferred, event);
}

void CSocketSimpleMCastImp::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  (void)ignored;
  if (mFd >= 0) sal::SetBufferSize(mFd, which, bytes);
}

bool CSocketSimpleMCastImp::Shutdown() {
  if (mFd < 0 || mShutdownDone) return false;
  mShutdownDone = 1;
  return SockShutdownSend(mFd);
}

}  // namespace qoz::sal
