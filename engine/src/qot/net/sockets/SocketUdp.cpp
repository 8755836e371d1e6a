// Reliable datagram sockets.
#include "qot/net/sockets/SocketUdp.h"

#include "SocketImp.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/net/resolver.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {

constexpr s32 kConnectChecks = 20;

void PutU32(u8* out, u32 v) {
  for (int i = 0; i < 4; ++i) out[i] = u8(v >> (8 * i));
}
u32 GetU32(const u8* in) { return u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24; }

TUdpHeader HeaderOf(const CNetPacket* p) {
  TUdpHeader h;
  h.Read(p->mBytes, p->mLength);
  return h;
}

void SendAck(ISocketUdpImp* imp, salNetStats* stats, const TUdpHeader& of, const TNetAddress& to) {
  if (!imp) return;
  TUdpHeader ack = of;
  ack.mType = UDP_PACKET_ACK;
  u8 bytes[TUdpHeader::kSize];
  ack.Write(bytes);
  if (stats) stats->mBytesSent += TUdpHeader::kSize;
  imp->SendTo(bytes, TUdpHeader::kSize, to);
}

// The close rules talker and accepted socket share.
template <class TSocket>
s32 UdpDisconnect(TSocket& s, s32 reason, s32& state, u8& remoteClosed, const TNetAddress& peer) {
  if (reason == UDP_STATE_REMOTE_CLOSED) remoteClosed = 1;
  if (state == UDP_STATE_CONNECTED && reason != UDP_STATE_FAILED) {
    TUdpHeader h;
    h.mType = UDP_PACKET_DISCONNECT;
    s.SendMessage(h, nullptr, 0, peer);
  }
  if (reason < state) state = reason;
  return 1;
}

// An application payload: refused when negative or, unreliable, larger than one datagram carries.
template <class TSocket>
s32 UdpSendData(TSocket& s, const void* data, s32 length, u32 unreliable, const TNetAddress& to) {
  if (length < 0 || (unreliable && length > s32(CSocketUdpImp::kMaxDatagram) - s32(TUdpHeader::kSize))) return -1;
  TUdpHeader h;
  h.mFlags = unreliable ? u32(UDP_FLAG_UNRELIABLE) : 0u;
  h.mType = UDP_PACKET_DATA;
  return s.SendMessage(h, data, length, to);
}

bool UdpCloseFinished(s32 state, const CNetSendQueueUdp& queue, u8 remoteClosed) {
  switch (state) {
    case UDP_STATE_CLOSED:
    case UDP_STATE_FAILED: return true;
    case UDP_STATE_CLOSING:
    case UDP_STATE_REMOTE_CLOSED: return queue.IsEmpty() && remoteClosed;
    default: return false;
  }
}

TNetAddress SenderOf(const CNetPacket* p) {
  TNetAddress a;
  a.mAddress = p->mAddress;
  a.mPort = p->mPort;
  return a;
}

}  // namespace

TUdpLimits& GetUdpLimits() {
  static TUdpLimits limits;
  return limits;
}

namespace {
u64 gHeldBytes = 0;
}  // namespace

u64 GetUdpHeldBytes() { return gHeldBytes; }

void TUdpHeader::Write(u8* out) const {
  PutU32(out, mFlags);
  PutU32(out + 4, mType);
  PutU32(out + 8, mSequence);
  PutU32(out + 12, mValue);
}

bool TUdpHeader::Read(const u8* bytes, s32 length) {
  if (!bytes || length < kSize) return false;
  mFlags = GetU32(bytes);
  mType = GetU32(bytes + 4);
  mSequence = GetU32(bytes + 8);
  mValue = GetU32(bytes + 12);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Send queue

s32 CNetSendQueueUdp::SendPacket(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to,
                                 u32 value, u32 bits) {
  if (header.mType == UDP_PACKET_ACK) {
    SendAck(mImp, mStats, header, to);
    return 0;
  }
  TUdpHeader h = header;
  const bool reliable = !(h.mFlags & UDP_FLAG_UNRELIABLE);
  if (reliable) {
    h.mSequence = mNextSequence++;
    h.mValue = value;
    h.mFlags |= bits;
  }
  const s32 total = length + TUdpHeader::kSize;
  u8* bytes = static_cast<u8*>(qot::mem::Alloc(u32(total), 0, nullptr));
  if (!bytes) return -1;
  h.Write(bytes);
  if (length) MemCopy(bytes + TUdpHeader::kSize, data, size_t(length));
  const bool sendNow = h.mType != UDP_PACKET_DISCONNECT || mQueue.empty();
  if (sendNow && mImp) {
    mImp->SendTo(bytes, total, to);
    if (mStats) mStats->mBytesSent += u32(total);
  }
  if (!reliable) {
    qot::mem::Free(bytes, nullptr);
    return length;
  }
  TInfoSend* info = cfg::CreateObject<TInfoSend>(0);
  if (!info) {
    qot::mem::Free(bytes, nullptr);
    return -1;
  }
  info->mBytes = bytes;
  info->mLength = total;
  info->mType = h.mType;
  info->mSequence = h.mSequence;
  info->mTo = to;
  info->mTimeOut.Start(kRetransmitMs, kRetransmitChecks);
  mQueue.push_back(info);
  return length;
}

s32 CNetSendQueueUdp::SendMessage(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to) {
  if (length < 0 || (length && !data)) return -1;
  const u8* bytes = static_cast<const u8*>(data);
  if ((header.mFlags & UDP_FLAG_UNRELIABLE) || header.mType == UDP_PACKET_ACK || length < kPieceSize)
    return SendPacket(header, bytes, length, to, 1, 0);
  const u32 pieces = u32((s64(length) + kPieceSize - 1) / kPieceSize);
  // The pieces leave together, in as few system calls as the transport manages.
  TUdpSendBatch batch(mImp);
  s32 total = 0;
  for (u32 i = 0; i < pieces; ++i) {
    const s32 offset = s32(i) * kPieceSize;
    const s32 n = length - offset < kPieceSize ? length - offset : kPieceSize;
    const s32 r = i == 0 ? SendPacket(header, bytes, n, to, pieces, UDP_FLAG_FIRST_PIECE)
                         : SendPacket(header, bytes + offset, n, to, i, UDP_FLAG_LATER_PIECE);
    if (r < 0) return r;
    total += r;
  }
  return total;
}

bool CNetSendQueueUdp::Retransmit() {
  const u64 now = GetTickMs();
  for (u32 i = 0; i < mQueue.size(); ++i) {
    TInfoSend* info = mQueue[i];
    if (info->mType == UDP_PACKET_DISCONNECT && i != 0) continue;
    if (!info->mTimeOut.HasExpiredAt(now)) continue;
    if (mStats) {
      mStats->mBytesSent += u32(info->mLength);
      mStats->mBytesResent += u32(info->mLength);
      ++mStats->mResends;
    }
    if (++info->mCount > kMaxRetransmits) return true;
    if (mImp) mImp->SendTo(info->mBytes, info->mLength, info->mTo);
    info->mTimeOut.Restart();
    return false;
  }
  return false;
}

void CNetSendQueueUdp::Acknowledge(u32 sequence) {
  for (u32 i = 0; i < mQueue.size(); ++i) {
    if (mQueue[i]->mSequence != sequence) continue;
    TInfoSend* info = mQueue[i];
    mQueue.erase(mQueue.begin() + i);
    qot::mem::Free(info->mBytes, nullptr);
    cfg::DestroyObject(0, info);
    return;
  }
}

void CNetSendQueueUdp::Clear() {
  for (TInfoSend* info : mQueue) {
    qot::mem::Free(info->mBytes, nullptr);
    cfg::DestroyObject(0, info);
  }
  mQueue.clear();
  mNextSequence = 0;
}

// ---------------------------------------------------------------------------------------------
// Receive window

CNetRecvWindowUdp::CNetRecvWindowUdp()
    : mSlots(cfg::CreateObjects<TPacketRef>(0, kInitialSlots)), mDelivery(cfg::CreateObject<CNetRecvBufferUdp>(0)) {
  mSize = mSlots ? kInitialSlots : 0;
}

CNetRecvWindowUdp::~CNetRecvWindowUdp() {
  Hold(-s64(mHeld));
  cfg::DestroyObjects(0, mSlots);
  cfg::DestroyObject(0, mDelivery);
}

void CNetRecvWindowUdp::Hold(s64 bytes) {
  mHeld = u64(s64(mHeld) + bytes);
  gHeldBytes = u64(s64(gHeldBytes) + bytes);
}

bool CNetRecvWindowUdp::Grow(u32 offset) {
  const u64 wanted = u64(offset / kInitialSlots) * kInitialSlots + kInitialSlots;
  if (wanted <= mSize) return true;
  TPacketRef* slots = cfg::CreateObjects<TPacketRef>(0, u32(wanted));
  if (!slots) return false;
  for (u32 i = 0; i < mSize; ++i) slots[i] = mSlots[(mRead + i) % mSize];
  cfg::DestroyObjects(0, mSlots);
  mSlots = slots;
  mSize = u32(wanted);
  mRead = 0;
  return true;
}

bool CNetRecvWindowUdp::Insert(CNetPacket* packet) {
  if (!packet || !mSize || !mDelivery || mOverflow) return false;
  if (mBytesReceived) *mBytesReceived += u32(packet->mLength);
  const TUdpHeader h = HeaderOf(packet);
  const u64 length = u64(packet->mLength);
  const TUdpLimits& limits = GetUdpLimits();
  // What a peer makes this side hold is bounded in bytes, not only in slots: a slot can hold a
  // whole datagram of 64 KB. The link that would pass the bound is over.
  auto fits = [&] {
    if (mHeld + length <= limits.mMaxLinkBytes && gHeldBytes + length <= limits.mMaxTotalBytes) return true;
    mOverflow = true;
    return false;
  };
  if (h.mFlags & UDP_FLAG_UNRELIABLE) {
    if (!fits()) return false;
    if (mDelivery->Push(TPacketRef(packet))) Hold(s64(length));
    return true;
  }
  if (h.mSequence < mNextExpected) return true;  // a duplicate: acknowledged again, kept once
  // Reliable messages leave their sender in pieces of at most 532 bytes: a longer one is no
  // peer's, and is not acknowledged.
  if (packet->mLength > TUdpHeader::kSize + CNetSendQueueUdp::kPieceSize) return false;
  const u32 offset = h.mSequence - mNextExpected;
  if (offset >= limits.mMaxWindow) return false;
  if (offset >= mSize && !Grow(offset)) return false;
  const u32 slot = (mRead + offset) % mSize;
  if (!mSlots[slot]) {
    if (!fits()) return false;
    mSlots[slot] = TPacketRef(packet);
    Hold(s64(length));
  }
  Deliver();
  return true;
}


void CNetRecvWindowUdp::Deliver() {
  for (;;) {
    CNetPacket* front = mSlots[mRead].get();
    if (!front) return;
    const TUdpHeader h = HeaderOf(front);
    if (h.mType != UDP_PACKET_DATA) return;
    u32 count = 1;
    // A first piece that announces no pieces, or more than the window can ever hold, goes alone
    // rather than holding up every later message.
    if ((h.mFlags & UDP_FLAG_FIRST_PIECE) && h.mValue >= 2 && h.mValue <= GetUdpLimits().mMaxWindow) {
      count = h.mValue;
      if (count > mSize && !Grow(count - 1)) return;
      // Looking again from the front at every piece that arrives made a message of n pieces cost n
      // squared looks.
      for (u32 i = mPiecesPresent > 1 ? mPiecesPresent : 1; i < count; ++i) {
        const CNetPacket* p = mSlots[(mRead + i) % mSize].get();
        if (!p || HeaderOf(p).mType != UDP_PACKET_DATA) {
          mPiecesPresent = i;
          return;
        }
      }
    }
    mPiecesPresent = 0;
    for (u32 i = 0; i < count; ++i) {
      mDelivery->Push(mSlots[mRead]);
      mSlots[mRead].reset();
      mRead = (mRead + 1) % mSize;
      ++mNextExpected;
    }
  }
}

bool CNetRecvWindowUdp::TakeControl(u32& type) {
  Deliver();
  CNetPacket* front = mSize ? mSlots[mRead].get() : nullptr;
  if (!front) return false;
  type = HeaderOf(front).mType;
  if (type == UDP_PACKET_DATA) return false;
  Hold(-s64(front->mLength));
  mSlots[mRead].reset();
  mRead = (mRead + 1) % mSize;
  ++mNextExpected;
  mPiecesPresent = 0;
  Deliver();
  return true;
}

s32 CNetRecvWindowUdp::Receive(void* buffer, s32 length) {
  s32 total = 0;
  while (mDelivery && !mDelivery->IsEmpty()) {
    const s32 size = mDelivery->PeekSize();
    if (size > length - total) break;
    TPacketRef packet;
    mDelivery->Pop(packet);
    if (packet) Hold(-s64(packet->mLength));
    if (size > 0) MemCopy(static_cast<u8*>(buffer) + total, packet->mBytes + TUdpHeader::kSize, size_t(size));
    total += size > 0 ? size : 0;
  }
  return total;
}

s32 CNetRecvWindowUdp::GetAvailable() const { return mDelivery ? mDelivery->TotalPayload() : 0; }

void CNetRecvWindowUdp::Clear(bool keepDelivered) {
  for (u32 i = 0; i < mSize; ++i) mSlots[i].reset();
  mRead = 0;
  mNextExpected = 0;
  mPiecesPresent = 0;
  if (mDelivery && !keepDelivered) mDelivery->Clear();
  const u64 delivered =
      mDelivery ? u64(mDelivery->TotalPayload()) + u64(mDelivery->GetCount()) * TUdpHeader::kSize : 0;
  Hold(s64(delivered) - s64(mHeld));
}

// ---------------------------------------------------------------------------------------------
// Listener and talker base

CSocketUdp::CSocketUdp(ISocketUdpImp* imp)
    : mImp(imp ? imp : cfg::CreateObject<CSocketUdpImp>(0, cfg::TMemoryMonitorInfo(), static_cast<ISocket*>(this))) {
  if (mImp) mImp->SetOwner(this);
}

CSocketUdp::~CSocketUdp() {
  if (mImp) mImp->SetOwner(nullptr);
  cfg::DestroyObject(0, mImp);
}

void CSocketUdp::Close() {
  mListener.reset();
  if (mImp) mImp->Close();
  mOpen = 0;
}

void CSocketUdp::SetOptions(u8 first, u8 second) {
  ISocket::SetOptions(first, second);
  if (mImp) mImp->SetOptions(first, second);
}

void CSocketUdp::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  if (mImp) mImp->SetBufferSize(ignored, which, bytes);
}

bool CSocketUdp::IsOpen() { return mImp && mImp->IsOpen(); }

int CSocketUdp::GetReadDescriptor() { return mImp ? mImp->GetReadDescriptor() : -1; }

TNetAddress CSocketUdp::ResolveAddress(const HashStringNS& host, u32 port) {
  return mImp ? mImp->Resolve(host, port) : TNetAddress();
}

// ---------------------------------------------------------------------------------------------
// Listener

CSocketUdpListener::CSocketUdpListener(ISocketUdpImp* imp) : CSocketUdp(imp) {}

CSocketUdpListener::~CSocketUdpListener() {
  // Accepted sockets send through this listener's transport: they must stop using it.
  for (TUdpClient& c : mClients) c.mSocket->DetachListener();
  mClients.clear();
  if (mOpen) Close();
}

bool CSocketUdpListener::Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) {
  OpenPrologue(host, port, role);
  if (!mImp || !mImp->Open(SOCKET_ROLE_LISTENER)) {
    Close();
    return false;
  }
  mListener = listener;
  mConnectedPending = 1;
  return true;
}

void CSocketUdpListener::Route(CNetPacket* packet) {
  TUdpHeader h;
  if (!h.Read(packet->mBytes, packet->mLength)) return;
  TUdpClient* client = nullptr;
  for (TUdpClient& c : mClients)
    if (c.mAddress == packet->mAddress && c.mPort == packet->mPort) client = &c;
  switch (h.mType) {
    case UDP_PACKET_DATA:
    case UDP_PACKET_ACK:
    case UDP_PACKET_DISCONNECT:
      if (client) client->mSocket->HandlePacket(packet);
      return;
    case UDP_PACKET_CONNECT: {
      if (client) return;
      const TUdpLimits& limits = GetUdpLimits();
      if (mRequirePairing) {
        // Unpaired links cost an attacker one datagram each: they never take a client's place,
        // and a new one pushes out the oldest rather than being refused.
        if (mClients.size() - GetUnpairedCount() >= limits.mMaxClients || limits.mMaxUnpaired == 0) return;
        ExpireUnpaired(GetUnpairedCount() >= limits.mMaxUnpaired);
      } else if (mClients.size() >= limits.mMaxClients) {
        return;
      }
      CSocketUdpAccepted* accepted =
          cfg::CreateObject<CSocketUdpAccepted>(0, cfg::TMemoryMonitorInfo(), this, packet->mAddress, packet->mPort);
      if (!accepted) return;
      accepted->SetOptions(mOptions[0], mOptions[1]);
      accepted->HandlePacket(packet);
      accepted->Update();
      mClients.push_back(TUdpClient{accepted, packet->mAddress, packet->mPort, GetTickMs(), u8(mRequirePairing ? 0 : 1)});
      Notify(accepted, SOCKET_EVENT_ACCEPTED);
      if (CNetSocketManager* manager = GetNetSocketManager())
        manager->AddSocket(accepted);
      else
        cfg::DestroyObject(0, accepted);
      return;
    }
    default: return;
  }
}

s32 CSocketUdpListener::Update() {
  if (mDeferredEvent && HasListener()) {
    mDeferredEvent = 0;
    Notify(nullptr, mDeferredCode);
  }
  const s32 result = mImp && mImp->Update() ? 1 : 0;
  {
    // The acknowledgements of everything read in this pass leave together.
    TUdpSendBatch batch(mImp);
    TPacketRef packet;
    TNetAddress error;
    while (mImp && mImp->IsOpen() && mImp->ReceivePacket(packet, error)) Route(packet.get());
  }
  if (mConnectedPending) {
    mConnectedPending = 0;
    Notify(nullptr, SOCKET_EVENT_CONNECTED);
  }
  if (mRequirePairing) ExpireUnpaired(false);
  SampleRates();
  return result;
}

u32 CSocketUdpListener::GetUnpairedCount() const {
  u32 count = 0;
  for (const TUdpClient& c : mClients) count += c.mPaired ? 0 : 1;
  return count;
}

void CSocketUdpListener::MarkPaired(CSocketUdpAccepted* socket) {
  for (TUdpClient& c : mClients)
    if (c.mSocket == socket) c.mPaired = 1;
}

void CSocketUdpListener::ExpireUnpaired(bool makeRoom) {
  const u64 now = GetTickMs();
  const u64 limit = GetUdpLimits().mUnpairedMs;
  CSocketUdpAccepted* oldest = nullptr;
  u64 oldestSince = ~0ull;
  dtl::vector<CSocketUdpAccepted*> expired;
  for (const TUdpClient& c : mClients) {
    if (c.mPaired) continue;
    if (now - c.mSince >= limit) expired.push_back(c.mSocket);
    else if (c.mSince < oldestSince) oldest = c.mSocket, oldestSince = c.mSince;
  }
  if (makeRoom && expired.empty() && oldest) expired.push_back(oldest);
  // Each one leaves the list before it tells its owner, whose handler may release it.
  for (CSocketUdpAccepted* socket : expired) socket->Expire();
}

bool CSocketUdpListener::IsCloseFinished() { return mClients.empty() || !mImp || !mImp->IsOpen(); }

void CSocketUdpListener::SetOptions(u8 first, u8 second) {
  CSocketUdp::SetOptions(first, second);
  for (TUdpClient& c : mClients) c.mSocket->SetOptions(first, second);
}

void CSocketUdpListener::RemoveClient(CSocketUdpAccepted* socket) {
  for (u32 i = 0; i < mClients.size(); ++i) {
    if (mClients[i].mSocket == socket) {
      mClients.erase(mClients.begin() + i);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Talker

CSocketUdpTalker::CSocketUdpTalker(ISocketUdpImp* imp) : CSocketUdp(imp) {
  mConnectTimeOut.Start(kConnectTimeOutMs, kConnectChecks);
}

CSocketUdpTalker::~CSocketUdpTalker() {
  if (mLookup) LookupCancel(mLookup);
  if (mOpen) Close();
}

bool CSocketUdpTalker::Open(const HashStringNS& host, u32 port, s32 role, const TSocketListener& listener) {
  OpenPrologue(host, port, role);
  mServer = TNetAddress();
  mHostCursor = -1;
  mConnecting = 0;
  ParseHostList(mHosts, host, true);
  mConnectTimeOut.Restart();
  if (!mImp || !mImp->Open(SOCKET_ROLE_TALKER)) {
    Close();
    return false;
  }
  mSendQueue.Wire(mImp, &mStats);
  mWindow.Wire(&mStats.mBytesReceived);
  mListener = listener;
  mState = UDP_STATE_CONNECTED;
  mRemoteClosed = 0;
  if (!ConnectStep()) {
    Close();
    return false;
  }
  return true;
}

void CSocketUdpTalker::Reset() {
  mSendQueue.Clear();
  mWindow.Clear();
}

void CSocketUdpTalker::SendConnectRequest() {
  TUdpHeader h;
  h.mType = UDP_PACKET_CONNECT;
  SendMessage(h, nullptr, 0, mServer);
}

bool CSocketUdpTalker::ConnectStep() {
  Reset();
  if (mLookup) LookupCancel(mLookup);
  mLookup = 0;
  ++mHostCursor;
  if (mHostCursor < 0 || u32(mHostCursor) >= mHosts.size()) return false;
  mCurrentHost = mHosts[u32(mHostCursor)];
  mConnectTimeOut.Restart();
  mConnecting = 1;
  mServer = ResolveAddress(mCurrentHost, mPort);
  if (mServer.IsNone() && !mCurrentHost.IsEmpty()) {
    // A name: the request goes out when the lookup thread answers.
    mLookup = LookupStart(mCurrentHost.c_str());
    return true;
  }
  SendConnectRequest();
  return true;
}

void CSocketUdpTalker::SetRemoteAddress(u32 address, u16 port) {
  mServer.mAddress = address;
  mServer.mPort = port;
}

void CSocketUdpTalker::Handle(CNetPacket* packet) {
  // Only the server speaks on this connection: anything from elsewhere could forge
  // acknowledgements, data or a disconnect.
  if (mServer.IsNone() || packet->mAddress != mServer.mAddress || packet->mPort != mServer.mPort) return;
  TUdpHeader h;
  if (!h.Read(packet->mBytes, packet->mLength)) return;
  if (h.mType == UDP_PACKET_ACK) {
    mSendQueue.Acknowledge(h.mSequence);
    return;
  }
  const bool kept = mWindow.Insert(packet);
  if (kept && !(h.mFlags & UDP_FLAG_UNRELIABLE)) SendAck(mImp, &mStats, h, SenderOf(packet));
}

s32 CSocketUdpTalker::Update() {
  if (mDeferredEvent && HasListener()) {
    mDeferredEvent = 0;
    Notify(nullptr, mDeferredCode);
  }
  const s32 result = mImp && mImp->Update() ? 1 : 0;
  if (mConnectedPending) {
    mConnectedPending = 0;
    Notify(nullptr, SOCKET_EVENT_CONNECTED);
  }
  if (mLookup) {
    u32 address = 0;
    const int lookup = LookupPoll(mLookup, &address);
    if (lookup != LOOKUP_PENDING) {
      mLookup = 0;
      if (lookup == LOOKUP_DONE) {
        mServer.mAddress = address;
        mServer.mPort = HostToNet16(u16(mPort));
        SendConnectRequest();
      } else if (!ConnectStep() && mImp) {
        mConnecting = 0;
        mImp->CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
      }
    }
  }
  bool failed = mSendQueue.Retransmit();
  {
    TUdpSendBatch batch(mImp);
    TPacketRef packet;
    TNetAddress error;
    while (mImp && mImp->IsOpen() && mImp->ReceivePacket(packet, error)) Handle(packet.get());
  }
  u32 type = 0;
  if (mWindow.TakeControl(type)) {
    if (type == UDP_PACKET_DISCONNECT) {
      Disconnect(UDP_STATE_REMOTE_CLOSED);
    } else if (type == UDP_PACKET_ACCEPT && mConnecting) {
      mConnectedPending = 1;
      mConnecting = 0;
    }
  }
  // A server that made this link hold more than its bound is dropped like one that stopped
  // answering.
  if (mWindow.HasOverflowed() && mState != UDP_STATE_FAILED && mState != UDP_STATE_CLOSED) failed = true;
  if ((mState == UDP_STATE_FAILED || mState == UDP_STATE_REMOTE_CLOSED) && IsCloseFinished()) {
    if (mImp) mImp->CloseWithEvent(false, SOCKET_EVENT_CLOSED);
    mState = UDP_STATE_CLOSED;
    mSendQueue.Clear();
    mWindow.Clear(true);
  }
  if (failed) {
    if (mImp) mImp->CloseWithEvent(false, SOCKET_EVENT_ERROR);
    mState = UDP_STATE_FAILED;
    mSendQueue.Clear();
    mWindow.Clear(true);
  }
  if (mConnecting && mConnectTimeOut.HasExpired()) {
    if (!ConnectStep()) {
      mConnecting = 0;
      if (mImp) mImp->CloseWithEvent(false, SOCKET_EVENT_CONNECT_FAILED);
    }
  }
  SampleRates();
  return result;
}

s32 CSocketUdpTalker::SendMessage(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to) {
  return mSendQueue.SendMessage(header, data, length, to);
}

s32 CSocketUdpTalker::Send(const void* data, s32 length, u32 unreliable) {
  return UdpSendData(*this, data, length, unreliable, mServer);
}

s32 CSocketUdpTalker::GetAvailable() { return mWindow.GetAvailable(); }
s32 CSocketUdpTalker::Receive(void* buffer, s32 length) {
  const s32 n = mWindow.Receive(buffer, length);
  return n;
}

s32 CSocketUdpTalker::Disconnect(s32 reason) { return UdpDisconnect(*this, reason, mState, mRemoteClosed, mServer); }

bool CSocketUdpTalker::IsCloseFinished() { return !IsOpen() || UdpCloseFinished(mState, mSendQueue, mRemoteClosed); }

void CSocketUdpTalker::SetOptions(u8 first, u8 second) {
  CSocketUdp::SetOptions(first, second);
  mSendQueue.SetOptions(first, second);
  mWindow.SetOptions(first, second);
}

// ---------------------------------------------------------------------------------------------
// Accepted socket

CSocketUdpAccepted::CSocketUdpAccepted(CSocketUdpListener* listener, u32 address, u16 port)
    : mListenerSocket(listener) {
  mPeer.mAddress = address;
  mPeer.mPort = port;
  mOpen = 1;
  mRole = SOCKET_ROLE_TALKER;
  mConnectedPending = 1;
  mSendQueue.Wire(listener ? listener->GetImp() : nullptr, &mStats);
  mWindow.Wire(&mStats.mBytesReceived);
}

CSocketUdpAccepted::~CSocketUdpAccepted() {
  if (mListenerSocket) mListenerSocket->RemoveClient(this);
}

void CSocketUdpAccepted::DetachListener() {
  mListenerSocket = nullptr;
  mInClientList = 0;
  mSendQueue.Wire(nullptr, &mStats);
}

void CSocketUdpAccepted::Expire() {
  // Out of the list, the listener would not detach it when it goes: let go of it now.
  if (mInClientList && mListenerSocket) mListenerSocket->RemoveClient(this);
  DetachListener();
  mSendQueue.Clear();
  mWindow.Clear();
  if (mState == UDP_STATE_CLOSED || mState == UDP_STATE_FAILED) return;
  mState = UDP_STATE_FAILED;
  Notify(nullptr, SOCKET_EVENT_CLOSED);
}

void CSocketUdpAccepted::Close() {
  if (!mOpen || !mInClientList) return;
  mInClientList = 0;
  if (mListenerSocket) mListenerSocket->RemoveClient(this);
  Notify(nullptr, SOCKET_EVENT_CLOSED);
}

void CSocketUdpAccepted::HandlePacket(CNetPacket* packet) {
  TUdpHeader h;
  if (!packet || !h.Read(packet->mBytes, packet->mLength)) return;
  if (h.mType == UDP_PACKET_ACK) {
    mSendQueue.Acknowledge(h.mSequence);
    return;
  }
  const bool kept = mWindow.Insert(packet);
  if (kept && !(h.mFlags & UDP_FLAG_UNRELIABLE) && mListenerSocket)
    SendAck(mListenerSocket->GetImp(), &mStats, h, SenderOf(packet));
}

s32 CSocketUdpAccepted::Update() {
  if (mConnectedPending) {
    mConnectedPending = 0;
    Notify(nullptr, SOCKET_EVENT_CONNECTED);
  }
  bool failed = mSendQueue.Retransmit();
  // A peer that made this link hold more than its bound is dropped like one that stopped answering.
  if (mWindow.HasOverflowed() && mState != UDP_STATE_FAILED && mState != UDP_STATE_CLOSED) failed = true;
  u32 type = 0;
  if (mWindow.TakeControl(type)) {
    if (type == UDP_PACKET_DISCONNECT) {
      Disconnect(UDP_STATE_REMOTE_CLOSED);
    } else if (type == UDP_PACKET_CONNECT) {
      TUdpHeader h;
      h.mType = UDP_PACKET_ACCEPT;
      SendMessage(h, nullptr, 0, mPeer);
    }
  }
  if (failed) {
    Notify(nullptr, SOCKET_EVENT_CLOSED);
    mState = UDP_STATE_FAILED;
    mSendQueue.Clear();
    mWindow.Clear(true);
  }
  if ((mState == UDP_STATE_FAILED || mState == UDP_STATE_REMOTE_CLOSED) && IsCloseFinished()) {
    Notify(nullptr, SOCKET_EVENT_CLOSED);
    mState = UDP_STATE_CLOSED;
    mSendQueue.Clear();
    mWindow.Clear(true);
  }
  SampleRates();
  return 1;
}

s32 CSocketUdpAccepted::SendMessage(const TUdpHeader& header, const void* data, s32 length, const TNetAddress& to) {
  if (!mListenerSocket) return -1;
  return mSendQueue.SendMessage(header, data, length, to);
}

s32 CSocketUdpAccepted::Send(const void* data, s32 length, u32 unreliable) {
  return UdpSendData(*this, data, length, unreliable, mPeer);
}

s32 CSocketUdpAccepted::GetAvailable() { return mWindow.GetAvailable(); }
s32 CSocketUdpAccepted::Receive(void* buffer, s32 length) { return mWindow.Receive(buffer, length); }

s32 CSocketUdpAccepted::Disconnect(s32 reason) { return UdpDisconnect(*this, reason, mState, mRemoteClosed, mPeer); }

bool CSocketUdpAccepted::IsCloseFinished() { return UdpCloseFinished(mState, mSendQueue, mRemoteClosed); }

void CSocketUdpAccepted::SetOptions(u8 first, u8 second) {
  ISocket::SetOptions(first, second);
  mSendQueue.SetOptions(first, second);
  mWindow.SetOptions(first, second);
}

void CSocketUdpAccepted::SetBufferSize(s32 ignored, s32 which, s32 bytes) {
  if (mListenerSocket && mListenerSocket->GetImp()) mListenerSocket->GetImp()->SetBufferSize(ignored, which, bytes);
}

void CSocketUdpAccepted::SetPeerAddress(u32 address, u16 port) {
  mPeer.mAddress = address;
  mPeer.mPort = port;
}

}  // namespace qoz::sal
