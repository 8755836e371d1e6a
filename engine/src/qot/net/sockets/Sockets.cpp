// The stream and multicast socket classes.
#include "qot/net/sockets/Sockets.h"

#include "SocketImp.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "sal/crt.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {

// Deferred event, then the implementation's update: the steps every stream class starts with.
void DeliverDeferred(ISocket& s) {
  if (s.mDeferredEvent && s.HasListener()) {
    s.mDeferredEvent = 0;
    s.Notify(nullptr, s.mDeferredCode);
  }
}

void DeliverConnected(ISocket& s) {
  if (s.mConnectedPending) {
    s.mConnectedPending = 0;
    s.Notify(nullptr, SOCKET_EVENT_CONNECTED);
  }
}

// The parts TCP and TLS sockets share: the implementation does the work, the socket counts.
template <class TImp>
s32 StreamSend(ISocket& s, TImp* imp, const void* data, s32 length) {
  const s32 n = imp ? imp->Send(data, length) : -1;
  if (n > 0) s.mStats.mBytesSent += u32(n);
  return n;
}

template <class TImp>
s32 StreamReceive(ISocket& s, TImp* imp, void* buffer, s32 length) {
  const s32 n = imp ? imp->Receive(buffer, length) : 0;
  if (n > 0) s.mStats.mBytesReceived += u32(n);
  return n;
}

template <class TImp>
void StreamClose(ISocket& s, TImp* imp) {
  if (!s.mOpen) return;
  s.mListener.reset();
  if (imp) imp->Close();
  s.mOpen = 0;
}

// The update of a class with no work of its own between the implementation's update and the
// connected event.
template <class TImp>
s32 StreamUpdate(ISocket& s, TImp* imp) {
  DeliverDeferred(s);
  const s32 result = imp ? imp->Update() : 0;
  DeliverConnected(s);
  s.SampleRates();
  return result;
}

// The first host of the list; NextHost goes on from the second.
template <class TImp>
bool StreamConnectFirst(ISocket& s, TImp* imp) {
  s.mCurrentHost = s.mHosts[0];
  s.mHostIndex = 1;
  return imp->Connect(s.mCurrentHost, s.mPort);
}

// A failed open leaves the socket closed; a good one takes the listener.
bool FinishOpen(ISocket& s, bool ok, const TSocketListener& listener) {
  if (!ok) {
    s.Close();
    return false;
  }
  s.mListener = listener;
  return true;
}

template <class TImp>
bool StreamNextHost(ISocket& s, TImp* imp) {
  if (s.mHostIndex >= s.mHosts.size()) return false;
  s.mCurrentHost = s.mHosts[s.mHostIndex++];
  return imp->Connect(s.mCurrentHost, s.mPort);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCP

CSocketTcp::CSocketTcp() : mImp(cfg::CreateObject<CSocketTcpImp>(0, cfg::TMemoryMonitorInfo(), this)) {}

CSocketTcp::~CSocketTcp() {
  if (mOpen) Close();
  cfg::DestroyObject(0, mImp);
}

bool CSocketTcp::Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) {
  OpenPrologue(host, port, role);
  if (!mImp) return false;
  ParseHostList(mHosts, host, true);
  bool ok = mImp->Create(role);
  if (ok && role == SOCKET_ROLE_LISTENER) {
    ok = mImp->SetNonBlocking(true);
    mConnectedPending = ok;
  } else if (ok) {
    ok = StreamConnectFirst(*this, mImp);
  }
  return FinishOpen(*this, ok, listener);
}

bool CSocketTcp::NextHost() { return StreamNextHost(*this, mImp); }

TNetAddress CSocketTcp::GetPeerAddress() const { return mImp ? mImp->GetPeer() : TNetAddress(); }

int CSocketTcp::GetReadDescriptor() {
  return mImp ? mImp->GetReadDescriptor() : -1;
}

void CSocketTcp::Close() { StreamClose(*this, mImp); }

s32 CSocketTcp::Update() {
  DeliverDeferred(*this);
  const s32 result = mImp ? mImp->Update() : 0;
  // A listener whose descriptor the pass's check found quiet has no connection waiting.
  if (result == 1 && mRole == SOCKET_ROLE_LISTENER && !mConnectedPending &&
      !IsQuiet(mImp->GetReadDescriptor())) {
    if (CSocketTcp* accepted = mImp->Accept()) {
      Notify(accepted, SOCKET_EVENT_ACCEPTED);
      if (CNetSocketManager* manager = GetNetSocketManager()) {
        manager->AddSocket(accepted);
        accepted->mConnectedPending = 1;
      } else {
        cfg::DestroyObject(0, accepted);
      }
    }
  }
  DeliverConnected(*this);
  SampleRates();
  return result;
}

s32 CSocketTcp::Send(const void* data, s32 length, u32 unreliable) {
  (void)unreliable;
  return StreamSend(*this, mImp, data, length);
}

s32 CSocketTcp::GetAvailable() { return mImp ? mImp->GetAvailable() : 0; }
s32 CSocketTcp::Disconnect(s32 reason) {
  (void)reason;
  return mImp && mImp->Shutdown() ? 1 : 0;
}
bool CSocketTcp::IsCloseFinished() { return !mImp || mImp->IsClosed(); }
bool CSocketTcp::IsOpen() { return mImp && mImp->IsOpen(); }

s32 CSocketTcp::Receive(void* buffer, s32 length) { return StreamReceive(*this, mImp, buffer, length); }

void CSocketTcp::SetOptions(u8 first, u8 second) {
  ISocket::SetOptions(first, second);
  if (mImp) mImp->SetOptions(first, second);
}

void CSocketTcp::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  if (mImp) mImp->SetBufferSize(ignored, which, bytes);
}

// ---------------------------------------------------------------------------------------------
// TLS

CSocketSSL::CSocketSSL() : mImp(cfg::CreateObject<CSocketSSLImp>(0, cfg::TMemoryMonitorInfo(), this)) {}

CSocketSSL::~CSocketSSL() {
  if (mOpen) Close();
  cfg::DestroyObject(0, mImp);
}

bool CSocketSSL::Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) {
  OpenPrologue(host, port, role);
  bool ok = mImp && role == SOCKET_ROLE_TALKER;
  if (ok) {
    ParseHostList(mHosts, host, true);
    mImp->Create(role);
    ok = StreamConnectFirst(*this, mImp);
  }
  return FinishOpen(*this, ok, listener);
}

bool CSocketSSL::NextHost() { return StreamNextHost(*this, mImp); }

void CSocketSSL::Close() { StreamClose(*this, mImp); }

s32 CSocketSSL::Update() { return StreamUpdate(*this, mImp); }

s32 CSocketSSL::Send(const void* data, s32 length, u32 unreliable) {
  (void)unreliable;
  return StreamSend(*this, mImp, data, length);
}

s32 CSocketSSL::GetAvailable() { return mImp ? mImp->GetAvailable() : 0; }
s32 CSocketSSL::Disconnect(s32 reason) {
  (void)reason;
  return 1;
}
bool CSocketSSL::IsOpen() { return mImp && mImp->IsOpen(); }

s32 CSocketSSL::Receive(void* buffer, s32 length) { return StreamReceive(*this, mImp, buffer, length); }

void CSocketSSL::SetOptions(u8 first, u8 second) {
  ISocket::SetOptions(first, second);
  if (mImp) mImp->SetOptions(first, second);
}

void CSocketSSL::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  if (mImp) mImp->SetBufferSize(ignored, which, bytes);
}

// ---------------------------------------------------------------------------------------------
// Multicast with a channel filter

CSocketMultiCast::CSocketMultiCast()
    : mImp(cfg::CreateObject<CSocketMCastImp>(0, cfg::TMemoryMonitorInfo(), this)),
      mQueue(cfg::CreateObject<CNetRecvBufferMCast>(0)) {}

CSocketMultiCast::~CSocketMultiCast() {
  if (mOpen) Close();
  cfg::DestroyObject(0, mImp);
  cfg::DestroyObject(0, mQueue);
}

bool CSocketMultiCast::Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) {
  OpenPrologue(host, port, role);
  mChannel.Reset();
  if (mQueue) mQueue->Clear();
  const bool ok = mImp && mQueue && mImp->Open(host, role);
  ParseHostList(mHosts, host, true);
  if (!ok) {
    Close();
    return false;
  }
  mListener = listener;
  mConnectedPending = 1;
  return true;
}

void CSocketMultiCast::Close() { StreamClose(*this, mImp); }

int CSocketMultiCast::GetReadDescriptor() {
  return mImp ? mImp->GetReadDescriptor() : -1;
}

s32 CSocketMultiCast::Update() {
  TPacketRef packet;
  TNetAddress error;
  while (mImp && mImp->IsOpen() && mImp->ReceivePacket(packet, error)) Take(packet.get());
  return StreamUpdate(*this, mImp);
}

bool CSocketMultiCast::Take(CNetPacket* packet) {
  // Too short, or an empty payload that would block the queue.
  if (!packet || !mQueue || packet->mLength <= kHeaderSize) return false;
  const u8* b = packet->mBytes;
  const u32 low = u32(b[4]) | u32(b[5]) << 8 | u32(b[6]) << 16 | u32(b[7]) << 24;
  const u32 high = u32(b[8]) | u32(b[9]) << 8 | u32(b[10]) << 16 | u32(b[11]) << 24;
  return low == mChannel.mLow && high == mChannel.mHigh && mQueue->Push(TPacketRef(packet));
}

s32 CSocketMultiCast::Send(const void* data, s32 length, u32 flags) {
  if (!mChannel.IsValid()) return length;
  if (length < 0 || length > kMaxPayload || !mImp) return -1;
  u8 bytes[kSendBufferSize];
  const u32 words[3] = {flags, mChannel.mLow, mChannel.mHigh};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 4; ++i) bytes[w * 4 + i] = u8(words[w] >> (8 * i));
  if (length) MemCopy(bytes + kHeaderSize, data, size_t(length));
  const s32 sent = mImp->Send(bytes, kHeaderSize + length);
  if (sent > 0) mStats.mBytesSent += u32(sent);
  return sent > kHeaderSize ? sent - kHeaderSize : (sent < 0 ? -1 : 0);
}

// Every queued payload: what Receive can hand over with room enough. The front datagram is never
// bigger, so a reader that sizes its buffer from this can always take it.
s32 CSocketMultiCast::GetAvailable() { return mQueue ? mQueue->TotalPayload() : 0; }
bool CSocketMultiCast::IsOpen() { return mImp && mImp->IsOpen(); }

s32 CSocketMultiCast::Receive(void* buffer, s32 length) {
  s32 total = 0;
  while (mQueue && !mQueue->IsEmpty()) {
    const s32 size = mQueue->PeekSize();
    if (size <= 0 || size > length - total) break;
    TPacketRef packet;
    mQueue->Pop(packet);
    MemCopy(static_cast<u8*>(buffer) + total, packet->mBytes + kHeaderSize, size_t(size));
    total += size;
  }
  return total;
}

s32 CSocketMultiCast::ReceiveFrom(void* buffer, s32 length, char* from, s32 fromCapacity, u16* port) {
  if (!mQueue || mQueue->IsEmpty()) return 0;
  const s32 size = mQueue->PeekSize();
  if (size <= 0 || size > length) return 0;
  TPacketRef packet;
  mQueue->Pop(packet);
  MemCopy(buffer, packet->mBytes + kHeaderSize, size_t(size));
  if (from) FormatIPv4(packet->mAddress, from, fromCapacity);
  if (port) *port = NetToHost16(packet->mPort);
  return size;
}

void CSocketMultiCast::SetOptions(u8 first, u8 second) {
  ISocket::SetOptions(first, second);
  if (mImp) mImp->SetOptions(first, second);
}

void CSocketMultiCast::SetBufferSize(s32 ignored, s32 which, s32 bytes) { (void)ignored, (void)which, (void)bytes; }

// ---------------------------------------------------------------------------------------------
// Plain datagrams

CSocketSimpleMCast::CSocketSimpleMCast()
    : mImp(cfg::CreateObject<CSocketSimpleMCastImp>(0, cfg::TMemoryMonitorInfo(), this)) {}

CSocketSimpleMCast::~CSocketSimpleMCast() {
  if (mOpen) Close();
  cfg::DestroyObject(0, mImp);
}

bool CSocketSimpleMCast::Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) {
  OpenPrologue(host, port, role);
  ParseHostList(mHosts, host, true);
  mCurrentHost = mHosts[0];
  mConnectedPending = 1;
  if (!mImp) return false;
  mImp->Open(role);
  if (!mImp->SetNonBlocking(true)) {
    Close();
    return false;
  }
  mListener = listener;
  return true;
}

void CSocketSimpleMCast::Close() { StreamClose(*this, mImp); }

s32 CSocketSimpleMCast::Update() { return StreamUpdate(*this, mImp); }

s32 CSocketSimpleMCast::Send(const void* data, s32 length, u32 unreliable) {
  (void)unreliable;
  return StreamSend(*this, mImp, data, length);
}

s32 CSocketSimpleMCast::GetAvailable() { return mImp ? mImp->GetAvailable() : 0; }
bool CSocketSimpleMCast::IsOpen() { return mImp && mImp->IsOpen(); }

s32 CSocketSimpleMCast::Receive(void* buffer, s32 length) { return StreamReceive(*this, mImp, buffer, length); }

void CSocketSimpleMCast::SetOptions(u8 first, u8 second) {
  ISocket::SetOptions(first, second);
  if (mImp) mImp->SetOptions(first, second);
}

void CSocketSimpleMCast::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  if (mImp) mImp->SetBufferSize(ignored, which, bytes);
}

}  // namespace qoz::sal
