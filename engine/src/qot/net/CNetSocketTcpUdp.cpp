#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/qotNetSocket.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/net/socket.h"
#include "qot/net/sockets/ISocket.h"

#include <cstring>

namespace qoz {

using qot::CNetSocketTcpUdp;
using qot::INetSocket;

qotNetSocket::qotNetSocket(INetSocket* socket) : mSocket(socket) {}

bool qotNetSocket::CreateSingle(const char* host, u32 port, s32 role, s32 type, const TEventDelegate& events,
                                const TEventDelegate& accept, bool buffered) {
  mSocket.reset();
  CNetSocketTcpUdp* socket = cfg::CreateObject<CNetSocketTcpUdp>(0);
  if (!socket) return false;
  dtl::CRefPtr<INetSocket> held(socket);
  if (!socket->Create(host, port, role, type, events, accept, buffered)) return false;
  mSocket = held;
  return true;
}

bool qotNetSocket::CreateTcp(const char* host, u32 port, s32 role, const TEventDelegate& events,
                             const TEventDelegate& accept, bool buffered) {
  return CreateSingle(host, port, role, qot::eNetSocketType_Tcp, events, accept, buffered);
}
bool qotNetSocket::CreateUdp(const char* host, u32 port, s32 role, const TEventDelegate& events,
                             const TEventDelegate& accept, bool buffered) {
  return CreateSingle(host, port, role, qot::eNetSocketType_Udp, events, accept, buffered);
}
bool qotNetSocket::CreateSSL(const char* host, u32 port, s32 role, const TEventDelegate& events,
                             const TEventDelegate& accept, bool buffered) {
  return CreateSingle(host, port, role, qot::eNetSocketType_SSL, events, accept, buffered);
}
bool qotNetSocket::CreateSimpleMCast(const char* host, u32 port, s32 role, const TEventDelegate& events,
                                     const TEventDelegate& accept, bool buffered) {
  return CreateSingle(host, port, role, qot::eNetSocketType_SimpleMCast, events, accept, buffered);
}
bool qotNetSocket::CreateMultiCast(const qotNetInt64& channel, const char* group, u32 port, s32 role,
                                   const TEventDelegate& events, const TEventDelegate& accept, bool buffered) {
  if (!CreateSingle(group, port, role, qot::eNetSocketType_MultiCast, events, accept, buffered)) return false;
  if (sal::ISocket* platform = static_cast<CNetSocketTcpUdp*>(mSocket.get())->GetPlatformSocket())
    platform->SetChannelId(channel);
  return true;
}

s32 qotNetSocket::GetState() const { return mSocket ? mSocket->GetState() : -1; }
s32 qotNetSocket::GetRole() const { return mSocket ? mSocket->GetRole() : -1; }
u32 qotNetSocket::GetPort() const { return mSocket ? mSocket->GetPort() : 0; }
const char* qotNetSocket::GetAddress() const { return mSocket ? mSocket->GetAddress() : ""; }
salNetStats qotNetSocket::GetStats() const { return mSocket ? mSocket->GetStats() : salNetStats(); }
s32 qotNetSocket::Send(const void* data, s32 length, u32 flags) const {
  return mSocket ? mSocket->Send(data, length, flags) : -1;
}
s32 qotNetSocket::GetPending(u32 channel) const { return mSocket ? mSocket->GetPending(channel) : -1; }
s32 qotNetSocket::Receive(u32 channel, void* buffer, s32 length) const {
  return mSocket ? mSocket->Receive(channel, buffer, length) : -1;
}
void qotNetSocket::AddListener(const TEventDelegate& listener) const {
  if (mSocket) mSocket->AddListener(listener);
}
void qotNetSocket::RemoveListener(const TEventDelegate& listener) const {
  if (mSocket) mSocket->RemoveListener(listener);
}
void qotNetSocket::Disconnect() const {
  if (mSocket) mSocket->Disconnect();
}
void qotNetSocket::SetOptions(u8 first, u8 second) const {
  if (mSocket) mSocket->SetOptions(first, second);
}
void qotNetSocket::SetBufferSize(s32 selector, s32 which, s32 bytes) const {
  if (mSocket) mSocket->SetBufferSize(selector, which, bytes);
}

bool qotNetSocket::ReceiveAll(u32 channel, void* buffer, s32 n, u32 limitMs) const {
  if (!mSocket || n <= 0) return n <= 0;
  if (limitMs == 0) {
    const u32 rate = GetStats().mMinReceiveRate;
    u64 ms = 1000;
    if (rate != 0 && rate != 0xFFFFFFFFu) ms = u64(n) * 1000u / rate;
    limitMs = u32(ms < 1000 ? 1000 : (ms > 0xFFFFFFFFull ? 0xFFFFFFFFull : ms));
  }
  u8* bytes = static_cast<u8*>(buffer);
  s32 got = 0;
  const u64 start = sal::GetTickMs();
  while (got < n) {
    if (sal::GetTickMs() - start > limitMs || GetState() != qot::eNetSocket_Ready) break;
    const s32 r = Receive(channel, bytes + got, n - got);
    if (r > 0) {
      got += r;
      continue;
    }
    if (r < 0) break;
    qot::NetUpdate();
    sal::SleepMs(1);
  }
  return got == n;
}

}  // namespace qoz

namespace qoz::qot {

namespace {

// Task names are interned when a task starts, never during static initialisation (the string
// table may not be up yet, and a static handle would outlive its shutdown).
constexpr const char* kUpdateName = "Socket Update";

}  // namespace

s32 NetSocketStateOf(qotNetSocket::EResult result) {
  switch (result) {
    case qotNetSocket::eResult_Ready: return eNetSocket_Ready;
    case qotNetSocket::eResult_Closed: return eNetSocket_Closed;
    case qotNetSocket::eResult_Broken: return eNetSocket_Broken;
    case qotNetSocket::eResult_Error: return eNetSocket_Error;
    case qotNetSocket::eResult_ConnectFailed: return eNetSocket_ConnectFailed;
    default: return -1;
  }
}

CNetSocketTcpUdp::~CNetSocketTcpUdp() {
  Close();
  // Released without a manager to hand it to: it must not clear this object's field later.
  if (mSocket) mSocket->SetOwnerSlot(nullptr);
}

void CNetSocketTcpUdp::Bind(sal::ISocket* socket) {
  mSocket = socket;
  if (socket) socket->SetOwnerSlot(&mSocket);
}

sal::ISocket* CNetSocketTcpUdp::OpenPlatform() {
  sal::CNetSocketManager* manager = sal::GetNetSocketManager();
  if (!manager) return nullptr;
  const sal::TSocketListener handler(this, &CNetSocketTcpUdp::OnSocketEvent);
  const char* host = mHost.c_str();
  switch (mType) {
    case eNetSocketType_Tcp: return manager->CreateTcp(host, mPort, mRole, handler);
    case eNetSocketType_Udp: return manager->CreateUdp(host, mPort, mRole, handler);
    case eNetSocketType_MultiCast: return manager->CreateMultiCast(host, mPort, mRole, handler);
    case eNetSocketType_SSL: return manager->CreateSSL(host, mPort, mRole, handler);
    case eNetSocketType_SimpleMCast: return manager->CreateSimpleMCast(host, mPort, mRole, handler);
    default: return nullptr;
  }
}

bool CNetSocketTcpUdp::Create(const char* host, u32 port, s32 role, s32 type, const TEventDelegate& events,
                              const TEventDelegate& accept, bool buffered) {
  Close();
  mState = eNetSocket_NotOpened;
  mOpen = 1;
  mHost = HashString<CHStrMgrNS>(host ? host : "");
  mPort = u16(port);
  mRole = role;
  mType = type;
  Bind(OpenPlatform());
  if (!mSocket) {
    Close();
    return false;
  }
  mAcceptDelegate = accept;
  mBuffered = buffered ? 1 : 0;
  Start(role, events);
  return true;
}

void CNetSocketTcpUdp::Start(s32 role, const TEventDelegate& events) {
  if (!events.is_null()) {
    mListeners.push_back(events);
    mEventDelegate = events;
  }
  mRole = role;
  mState = eNetSocket_Opening;
  RemoveTask(mTask);
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetSocketTcpUdp::Update), dtl::any_ptr(), HashStringNS(kUpdateName));
}

void CNetSocketTcpUdp::FreeQueue(dtl::vector<CNetMsgWithFlags>& queue, u32& bytes) {
  for (CNetMsgWithFlags& m : queue) mem::Free(m.mBytes, nullptr);
  queue.clear();
  bytes = 0;
}

void CNetSocketTcpUdp::Close() {
  if (!mOpen) return;
  FreeQueue(mPending, mPendingBytes);
  FreeQueue(mRetry, mRetryBytes);
  mEventDelegate.reset();
  mListeners.clear();
  RemoveTask(mTask);
  mTask.Reset();
  Disconnect();
  mOpen = 0;
}

void CNetSocketTcpUdp::Disconnect() {
  if (!mSocket) return;
  sal::ISocket* socket = mSocket;
  mSocket = nullptr;
  socket->SetOwnerSlot(nullptr);
  socket->SetListener(sal::TSocketListener());
  if (sal::CNetSocketManager* manager = sal::GetNetSocketManager()) manager->RemoveSocket(socket);
}

u32 CNetSocketTcpUdp::GetPort() const { return mSocket ? mSocket->GetPort() : mPort; }
const char* CNetSocketTcpUdp::GetAddress() const {
  if (mSocket && mSocket->GetCurrentHost().c_str()[0]) return mSocket->GetCurrentHost().c_str();
  // An accepted socket was given no host: the address is its peer's.
  if (mHost.IsEmpty() && mSocket) {
    const sal::TNetAddress peer = mSocket->GetPeerAddress();
    if (peer.mAddress != 0xFFFFFFFFu) {
      sal::FormatIPv4(peer.mAddress, mPeerText, s32(sizeof mPeerText));
      return mPeerText;
    }
  }
  return mHost.c_str();
}
s32 CNetSocketTcpUdp::GetPending(u32) { return mSocket ? mSocket->GetAvailable() : -1; }
s32 CNetSocketTcpUdp::Receive(u32, void* buffer, s32 length) {
  return mSocket ? mSocket->Receive(buffer, length) : -1;
}
salNetStats CNetSocketTcpUdp::GetStats() const { return mSocket ? mSocket->GetStats() : salNetStats(); }
void CNetSocketTcpUdp::SetOptions(u8 first, u8 second) {
  mOptions[0] = first;
  mOptions[1] = second;
  if (mSocket) mSocket->SetOptions(first, second);
}
void CNetSocketTcpUdp::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  if (mSocket) mSocket->SetBufferSize(selector, which, bytes);
}

void CNetSocketTcpUdp::AddListener(const TEventDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}
void CNetSocketTcpUdp::RemoveListener(const TEventDelegate& listener) {
  for (u32 i = 0; i < mListeners.size(); ++i)
    if (mListeners[i] == listener) {
      mListeners.erase(mListeners.begin() + i);
      return;
    }
}

bool CNetSocketTcpUdp::QueueRetry(const u8* data, s32 length, s32 flags, bool first) {
  if (length <= 0) return true;
  if (!(first && mRetry.empty()) && u64(mRetryBytes) + u64(length) > kMaxBufferedBytes) return false;
  u8* copy = static_cast<u8*>(mem::Alloc(u32(length), 0, nullptr));
  if (!copy) return false;
  std::memcpy(copy, data, size_t(length));
  mRetry.push_back(CNetMsgWithFlags{copy, length, flags});
  mRetryBytes += u32(length);
  return true;
}

void CNetSocketTcpUdp::PushRetry() {
  while (!mRetry.empty() && mSocket) {
    CNetMsgWithFlags& front = mRetry[0];
    const s32 sent = mSocket->Send(front.mBytes, front.mLength, (u32(front.mFlags) >> 1) & 1u);
    if (sent <= 0) return;
    mRetryBytes -= u32(sent);
    if (sent < front.mLength) {
      std::memmove(front.mBytes, front.mBytes + sent, size_t(front.mLength - sent));
      front.mLength -= sent;
      return;
    }
    mem::Free(front.mBytes, nullptr);
    mRetry.erase(mRetry.begin());
  }
}

s32 CNetSocketTcpUdp::Send(const void* data, s32 length, u32 flags) {
  if (length <= 0 || !data) return 0;
  const u8* bytes = static_cast<const u8*>(data);
  if (mState != eNetSocket_Ready) {
    u8* copy = static_cast<u8*>(mem::Alloc(u32(length), 0, nullptr));
    if (!copy) return -1;
    std::memcpy(copy, bytes, size_t(length));
    mPending.push_back(CNetMsgWithFlags{copy, length, s32(flags)});
    mPendingBytes += u32(length);
    return length;
  }
  if (!mSocket) return -1;
  if (!mBuffered) {
    // A stream can take part of a message. Its rest must follow before anything else, or the peer
    // reads a cut frame and then the caller's repeat of the whole: the rest is kept (one message's
    // worth, whatever the buffered limit) and goes first, and until it has gone this answers -1.
    if (!mRetry.empty()) {
      PushRetry();
      if (!mRetry.empty()) return -1;
    }
    const s32 sent = mSocket->Send(bytes, length, (flags >> 1) & 1u);
    if (sent == length) return length;
    if (sent <= 0) return -1;
    if (!QueueRetry(bytes + sent, length - sent, s32(flags), true)) {
      // The stream has lost its framing: end it rather than let the peer misread what follows.
      mSocket->Disconnect(0);
      return -1;
    }
    return length;
  }
  if (!mRetry.empty()) {
    PushRetry();
    // A block the queue cannot take is not sent at all: the caller hears it failed and can try
    // again, and the stream never loses bytes from the middle.
    if (!mRetry.empty()) return QueueRetry(bytes, length, s32(flags)) ? 0 : -1;
  }
  s32 sent = mSocket->Send(bytes, length, (flags >> 1) & 1u);
  if (sent < 0) sent = 0;
  // With the queue empty the rest is always kept, whatever its size (bounded by the block itself):
  // dropping the rest of a block begun on the wire would cut a frame in two. The cap only refuses
  // blocks that would wait behind others.
  if (sent < length && !QueueRetry(bytes + sent, length - sent, s32(flags), true)) {
    // No memory for the rest of a block already begun: end the stream rather than let the peer
    // misread what follows.
    if (sent > 0) mSocket->Disconnect(0);
    return -1;
  }
  return sent;
}

bool CNetSocketTcpUdp::Reopen() {
  mState = eNetSocket_Opening;
  Disconnect();
  Bind(OpenPlatform());
  if (!mSocket) return false;
  RemoveTask(mTask);
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetSocketTcpUdp::Update), dtl::any_ptr(), HashStringNS(kUpdateName));
  return true;
}

bool CNetSocketTcpUdp::Adopt(INetSocket* other) {
  if (!other || other->GetKind() != GetKind() || other == this) return false;
  CNetSocketTcpUdp* from = static_cast<CNetSocketTcpUdp*>(other);
  Disconnect();
  sal::ISocket* taken = from->mSocket;
  mState = from->mState;
  from->mSocket = nullptr;
  Bind(taken);
  from->mState = eNetSocket_Closed;
  if (mSocket) mSocket->SetListener(sal::TSocketListener(this, &CNetSocketTcpUdp::OnSocketEvent));
  RemoveTask(mTask);
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetSocketTcpUdp::Update), dtl::any_ptr(), HashStringNS(kUpdateName));
  return true;
}

void CNetSocketTcpUdp::Report(qotNetSocket& other, qotNetSocket::EResult result, unsigned channel) {
  // The walk holds this socket alive and calls each listener present at its start and still listed
  // at its turn once: one removed by an earlier listener is skipped, one added waits.
  qotNetSocket self(this);
  const dtl::vector<TEventDelegate> listeners = mListeners;
  for (const TEventDelegate& listener : listeners)
    if (mListeners.contains(listener)) listener(self, other, result, channel);
}

void CNetSocketTcpUdp::ReportState(qotNetSocket::EResult result) {
  const s32 state = NetSocketStateOf(result);
  if (mState == state) return;
  if (result == qotNetSocket::eResult_Closed && mState == eNetSocket_Error) return;
  if (result == qotNetSocket::eResult_Broken && mState == eNetSocket_Error) return;
  mState = state;
  qotNetSocket none;
  Report(none, result, unsigned(-1));
}

void CNetSocketTcpUdp::OnSocketEvent(sal::ISocket*, sal::ISocket* other, unsigned event) {
  switch (event) {
    case sal::SOCKET_EVENT_CONNECTED:
      if (mState != eNetSocket_Ready) mState = eNetSocket_Connected;
      break;
    case sal::SOCKET_EVENT_CLOSED: ReportState(qotNetSocket::eResult_Closed); break;
    case 2: ReportState(qotNetSocket::eResult_Broken); break;
    case sal::SOCKET_EVENT_ERROR: ReportState(qotNetSocket::eResult_Error); break;
    case sal::SOCKET_EVENT_CONNECT_FAILED: ReportState(qotNetSocket::eResult_ConnectFailed); break;
    case sal::SOCKET_EVENT_ACCEPTED: {
      if (!other) break;
      CNetSocketTcpUdp* accepted = cfg::CreateObject<CNetSocketTcpUdp>(0);
      if (!accepted) {
        if (sal::CNetSocketManager* manager = sal::GetNetSocketManager()) manager->RemoveSocket(other);
        break;
      }
      qotNetSocket handle(accepted);
      accepted->mOpen = 1;
      accepted->mHost = mHost;
      accepted->mPort = u16(other->GetPort());
      accepted->mType = mType;
      accepted->mBuffered = mBuffered;
      accepted->Bind(other);
      other->SetListener(sal::TSocketListener(accepted, &CNetSocketTcpUdp::OnSocketEvent));
      accepted->Start(other->GetRole(), mAcceptDelegate);
      Report(handle, qotNetSocket::eResult_Accepted, unsigned(-1));
      if (accepted->mState != eNetSocket_Ready) accepted->mState = eNetSocket_Connected;
      break;
    }
    default: break;
  }
}

int CNetSocketTcpUdp::Update(int, qotTask, dtl::any_ptr&) {
  // Handlers may drop the last handle while this runs; the object then goes at the end of the run.
  AddRef();
  int answer = ETaskState_Running;
  if (mState == eNetSocket_Connected) {
    while (!mPending.empty() && mSocket) {
      CNetMsgWithFlags& front = mPending[0];
      bool whole;
      if (mBuffered) {
        whole = QueueRetry(front.mBytes, front.mLength, front.mFlags, true);
        PushRetry();
      } else {
        const s32 sent = mSocket->Send(front.mBytes, front.mLength, (u32(front.mFlags) >> 1) & 1u);
        whole = sent == front.mLength;
        if (sent > 0 && !whole) {
          std::memmove(front.mBytes, front.mBytes + sent, size_t(front.mLength - sent));
          front.mLength -= sent;
          mPendingBytes -= u32(sent);
        }
      }
      if (!whole) break;
      mPendingBytes -= u32(front.mLength);
      mem::Free(front.mBytes, nullptr);
      mPending.erase(mPending.begin());
    }
    if (mPending.empty()) ReportState(qotNetSocket::eResult_Ready);
  } else if (mState == eNetSocket_Ready && mSocket && mSocket->IsOpen()) {
    // Unbuffered sockets keep the rest of a message the stream took only in part.
    if (mBuffered || !mRetry.empty()) PushRetry();
    if (mState == eNetSocket_Ready && mSocket && mSocket->GetAvailable() > 0) {
      qotNetSocket none;
      Report(none, qotNetSocket::eResult_Data, 0);
    }
  }
  if (mState == eNetSocket_Error || mState == eNetSocket_ConnectFailed || mState == eNetSocket_Closed ||
      mState == eNetSocket_Broken || !mOpen)
    answer = ETaskState_Finished;
  if (GetRefCount() == 1) answer = ETaskState_Finished;
  Release();
  return answer;
}

}  // namespace qoz::qot
