#include "qot/mem/CreateObjects.h"
#include "qot/net/qotNetSocket.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "qot/net/sockets/SocketUdp.h"
#include "sal/net/socket.h"

namespace qoz {

using qot::CNetSocketMIX;
using qot::INetSocket;

bool qotNetSocket::CreateMIX(const char* host, u32 port, s32 role, const TEventDelegate& events,
                             const TEventDelegate& accept, s32 option) {
  mSocket.reset();
  CNetSocketMIX* socket = cfg::CreateObject<CNetSocketMIX>(0);
  if (!socket) return false;
  dtl::CRefPtr<INetSocket> held(socket);
  if (!socket->Create(host, port, role, events, accept, option)) return false;
  mSocket = held;
  return true;
}

}  // namespace qoz

namespace qoz::qot {

namespace {

// Interned when the task starts (see "Socket Update").
constexpr const char* kTaskName = "CNetSocketMIX";

enum EChannel : u32 { eChannel_Datagram = 0, eChannel_Tcp = 1, eChannel_MultiCast = 2 };

// The token that pairs the links travels as 4 bytes; all ones stands for "no token".
constexpr u32 kNoToken = 0xFFFFFFFFu;

// Accepted links wait for their pair with this handler, which belongs to no socket, so a link
// that outlives the listening socket never calls into it.
void IgnoreEvent(qotNetSocket&, qotNetSocket&, qotNetSocket::EResult, unsigned) {}

bool IsReady(const qotNetSocket& link) { return link.GetState() == eNetSocket_Ready; }

bool IsOver(s32 state) {
  return state == eNetSocket_Error || state == eNetSocket_ConnectFailed || state == eNetSocket_Closed ||
         state == eNetSocket_Broken;
}

void PutU32(u8* out, u32 value) {
  for (int i = 0; i < 4; ++i) out[i] = u8(value >> (8 * i));
}
u32 GetU32(const u8* in) { return u32(in[0]) | u32(in[1]) << 8 | u32(in[2]) << 16 | u32(in[3]) << 24; }

sal::ISocket* PlatformOf(const qotNetSocket& link, s32 type) {
  INetSocket* socket = link.Get();
  if (!socket || socket->GetKind() != 1 || static_cast<CNetSocketTcpUdp*>(socket)->GetType() != type) return nullptr;
  return static_cast<CNetSocketTcpUdp*>(socket)->GetPlatformSocket();
}

// The IPv4 address an accepted link's peer has; all ones when unknown.
u32 PeerAddressOf(const qotNetSocket& link) {
  INetSocket* socket = link.Get();
  if (!socket || socket->GetKind() != 1) return 0xFFFFFFFFu;
  const sal::ISocket* platform = static_cast<CNetSocketTcpUdp*>(socket)->GetPlatformSocket();
  return platform ? platform->GetPeerAddress().mAddress : 0xFFFFFFFFu;
}

// The datagram listener of a mixed socket holds the links it accepts only briefly until they are
// paired; a plain datagram listener keeps them all.
void RequirePairing(const qotNetSocket& listener) {
  if (listener.GetRole() != sal::SOCKET_ROLE_LISTENER) return;
  if (sal::ISocket* platform = PlatformOf(listener, eNetSocketType_Udp))
    static_cast<sal::CSocketUdpListener*>(platform)->RequirePairing();
}

void MarkPaired(const qotNetSocket& listener, const qotNetSocket& link) {
  sal::ISocket* from = PlatformOf(listener, eNetSocketType_Udp);
  sal::ISocket* accepted = PlatformOf(link, eNetSocketType_Udp);
  if (from && accepted && listener.GetRole() == sal::SOCKET_ROLE_LISTENER)
    static_cast<sal::CSocketUdpListener*>(from)->MarkPaired(static_cast<sal::CSocketUdpAccepted*>(accepted));
}

}  // namespace

CNetSocketMIX::~CNetSocketMIX() { Close(); }

void CNetSocketMIX::StartTask() {
  RemoveTask(mTask);
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetSocketMIX::Update), dtl::any_ptr(),
          HashStringNS(kTaskName));
}

bool CNetSocketMIX::Create(const char* host, u32 port, s32 role, const TEventDelegate& events,
                           const TEventDelegate& accept, s32 option) {
  Close();
  mState = eNetSocket_NotOpened;
  if (role != sal::SOCKET_ROLE_LISTENER && role != sal::SOCKET_ROLE_TALKER) return false;
  mOpen = 1;
  mAcceptDelegate = accept;
  if (!events.is_null()) {
    mListeners.push_back(events);
    mEventDelegate = events;
  }
  mState = eNetSocket_Opening;
  mLinkNumber = -1;
  StartTask();
  mTimeOut.Start(kHandshakeMs, kHandshakeChecks);

  mChannelId.Reset();
  if (role != sal::SOCKET_ROLE_LISTENER) {
    if (!mTcp.CreateTcp(host, port, role, TEventDelegate(this, &CNetSocketMIX::OnTcpEvent), TEventDelegate(), false)) {
      Close();
      return false;
    }
    mMultiCastOption = option;
    mHandshake = eHandshake_WaitingTcp;
    mTimeOut.Restart();
    return true;
  }
  struct TSteps final : IPortPairSteps {
    CNetSocketMIX& mSelf;
    const char* mHost;
    TSteps(CNetSocketMIX& self, const char* host) : mSelf(self), mHost(host) {}
    bool BindStream(u32 port) override {
      return mSelf.mTcp.CreateTcp(mHost, port, sal::SOCKET_ROLE_LISTENER,
                                  TEventDelegate(&mSelf, &CNetSocketMIX::OnTcpEvent), TEventDelegate(&IgnoreEvent),
                                  false);
    }
    u32 StreamPort() const override { return mSelf.mTcp.GetPort(); }
    bool BindDatagram(u32 port) override {
      return mSelf.mDatagram.CreateUdp(mHost, port, sal::SOCKET_ROLE_LISTENER,
                                       TEventDelegate(&mSelf, &CNetSocketMIX::OnDatagramEvent),
                                       TEventDelegate(&IgnoreEvent), false);
    }
    void Release() override {
      mSelf.mTcp.Reset();
      mSelf.mDatagram.Reset();
    }
    void SetAside() override {
      if (mAside < kPortPairTries) mHeld[mAside++] = mSelf.mTcp;
      Release();
    }
    void ReleaseSetAside() override {
      while (mAside) mHeld[--mAside].Reset();
    }
    qotNetSocket mHeld[kPortPairTries];
    int mAside = 0;
  } steps(*this, host);
  if (!BindPortPair(port, steps)) {
    Close();
    return false;
  }
  if (option == 1) mChannelId = qotNetInt64(static_cast<unsigned long long>(sal::GetUnixTime()));
  RequirePairing(mDatagram);
  mHandshake = eHandshake_Running;
  return true;
}

bool CNetSocketMIX::BindPortPair(u32 port, IPortPairSteps& steps) {
  const int tries = port == 0 ? kPortPairTries : 1;
  bool bound = false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (!steps.BindStream(port)) break;
    const u32 taken = steps.StreamPort();
    if (taken != 0 && steps.BindDatagram(taken)) {
      bound = true;
      break;
    }
    if (attempt + 1 < tries) steps.SetAside();
    else steps.Release();
  }
  steps.ReleaseSetAside();
  return bound;
}

void CNetSocketMIX::AttachHandlers() {
  mTcp.AddListener(TEventDelegate(this, &CNetSocketMIX::OnTcpEvent));
  mDatagram.AddListener(TEventDelegate(this, &CNetSocketMIX::OnDatagramEvent));
  mMultiCast.AddListener(TEventDelegate(this, &CNetSocketMIX::OnMultiCastEvent));
}

void CNetSocketMIX::DetachHandlers() {
  mTcp.RemoveListener(TEventDelegate(this, &CNetSocketMIX::OnTcpEvent));
  mDatagram.RemoveListener(TEventDelegate(this, &CNetSocketMIX::OnDatagramEvent));
  mMultiCast.RemoveListener(TEventDelegate(this, &CNetSocketMIX::OnMultiCastEvent));
}

void CNetSocketMIX::Close() {
  if (!mOpen) return;
  // Links someone else still holds must not call back into a socket that is going.
  DetachHandlers();
  mEventDelegate.reset();
  mListeners.clear();
  RemoveTask(mTask);
  mTask.Reset();
  mAcceptedTcp.clear();
  mAcceptedDatagram.clear();
  mTcp.Reset();
  mDatagram.Reset();
  mMultiCast.Reset();
  mOpen = 0;
}

void CNetSocketMIX::Disconnect() {
  mTcp.Disconnect();
  mDatagram.Disconnect();
  mMultiCast.Disconnect();
}

s32 CNetSocketMIX::GetPending(u32 channel) {
  switch (channel) {
    case eChannel_Datagram: return mDatagram.GetPending(0);
    case eChannel_Tcp: return mTcp.GetPending(0);
    case eChannel_MultiCast: return mMultiCast.GetPending(0);
    default: return -1;
  }
}

s32 CNetSocketMIX::Receive(u32 channel, void* buffer, s32 length) {
  switch (channel) {
    case eChannel_Datagram: return mDatagram.Receive(0, buffer, length);
    case eChannel_Tcp: return mTcp.Receive(0, buffer, length);
    case eChannel_MultiCast: return mMultiCast.Receive(0, buffer, length);
    default: return -1;
  }
}

s32 CNetSocketMIX::Send(const void* data, s32 length, u32 flags) {
  if ((flags & 3u) == 3u && mMultiCast.IsValid()) return mMultiCast.Send(data, length, flags);
  if (flags & 4u) return mTcp.Send(data, length, flags);
  return mDatagram.Send(data, length, flags);
}

void CNetSocketMIX::AddListener(const TEventDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CNetSocketMIX::RemoveListener(const TEventDelegate& listener) {
  for (u32 i = 0; i < mListeners.size(); ++i)
    if (mListeners[i] == listener) {
      mListeners.erase(mListeners.begin() + i);
      return;
    }
}

void CNetSocketMIX::SetOptions(u8 first, u8 second) {
  mTcp.SetOptions(first, second);
  mDatagram.SetOptions(first, second);
  mMultiCast.SetOptions(first, second);
}

void CNetSocketMIX::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  (selector == 1 ? mTcp : mDatagram).SetBufferSize(selector, which, bytes);
}

bool CNetSocketMIX::Reopen() {
  mState = eNetSocket_Opening;
  mLinkNumber = -1;
  const HashString<CHStrMgrNS> host(mTcp.GetAddress());
  const u32 port = mTcp.GetPort();
  const s32 role = mTcp.GetRole();
  DetachHandlers();
  mTcp.Reset();
  mDatagram.Reset();
  mMultiCast.Reset();
  const bool listening = role == sal::SOCKET_ROLE_LISTENER;
  const TEventDelegate ignore(&IgnoreEvent);
  if (!mTcp.CreateTcp(host.c_str(), port, role, TEventDelegate(this, &CNetSocketMIX::OnTcpEvent),
                      listening ? ignore : TEventDelegate(), false))
    return false;
  if (listening) {
    mDatagram.CreateUdp(host.c_str(), mTcp.GetPort(), sal::SOCKET_ROLE_LISTENER,
                        TEventDelegate(this, &CNetSocketMIX::OnDatagramEvent), ignore, false);
    RequirePairing(mDatagram);
    mHandshake = eHandshake_Running;
  } else {
    mHandshake = eHandshake_WaitingTcp;
    mTimeOut.Restart();
  }
  StartTask();
  return mTcp.IsValid();
}

bool CNetSocketMIX::Adopt(INetSocket* other) {
  if (!other || other == this || other->GetKind() != GetKind()) return false;
  CNetSocketMIX* from = static_cast<CNetSocketMIX*>(other);
  DetachHandlers();
  from->DetachHandlers();
  mTcp = from->mTcp;
  mDatagram = from->mDatagram;
  mMultiCast = from->mMultiCast;
  mState = from->mState;
  // A socket that adopts a finished handshake reports the links' data like its source did.
  mHandshake = from->mHandshake;
  from->mTcp.Reset();
  from->mDatagram.Reset();
  from->mMultiCast.Reset();
  from->mState = eNetSocket_Closed;
  AttachHandlers();
  StartTask();
  return true;
}

void CNetSocketMIX::Report(qotNetSocket& other, qotNetSocket::EResult result, unsigned channel) {
  qotNetSocket self(this);
  // Over a copy, skipping listeners removed by earlier ones: those added meanwhile wait.
  const dtl::vector<TEventDelegate> listeners = mListeners;
  for (const TEventDelegate& listener : listeners)
    if (mListeners.contains(listener)) listener(self, other, result, channel);
}

void CNetSocketMIX::ReportState(qotNetSocket::EResult result) {
  const s32 state = NetSocketStateOf(result);
  if (mState == state) return;
  if ((result == qotNetSocket::eResult_Closed || result == qotNetSocket::eResult_Broken) &&
      mState == eNetSocket_Error)
    return;
  mState = state;
  qotNetSocket none;
  Report(none, result, unsigned(-1));
}

void CNetSocketMIX::OnLinkEvent(s32 channel, qotNetSocket& other, qotNetSocket::EResult result) {
  // A listener may drop the last handle to this socket while it is being told.
  qotNetSocket self(this);
  switch (result) {
    case qotNetSocket::eResult_Ready:
      if (channel == eChannel_MultiCast) {
        ReportState(qotNetSocket::eResult_Ready);
      } else if (!mAccepted && mState != eNetSocket_Ready) {
        const qotNetSocket& partner = channel == eChannel_Tcp ? mDatagram : mTcp;
        if (IsReady(partner)) mState = eNetSocket_Connected;
      }
      break;
    case qotNetSocket::eResult_Closed:
      if (channel != eChannel_Tcp && mState == eNetSocket_Broken) break;
      ReportState(result);
      break;
    case qotNetSocket::eResult_Broken:
    case qotNetSocket::eResult_Error:
    case qotNetSocket::eResult_ConnectFailed: ReportState(result); break;
    case qotNetSocket::eResult_Data: {
      if (mState != eNetSocket_Ready) break;
      qotNetSocket none;
      Report(none, result, unsigned(channel));
      break;
    }
    case qotNetSocket::eResult_Accepted:
      if (channel == eChannel_Tcp) mAcceptedTcp.push_back(TAccepted{other, 0, -1, sal::GetTickMs()});
      if (channel == eChannel_Datagram) mAcceptedDatagram.push_back(TAccepted{other, 0, -1, sal::GetTickMs()});
      break;
    default: break;
  }
}

void CNetSocketMIX::OnTcpEvent(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult result, unsigned) {
  OnLinkEvent(eChannel_Tcp, other, result);
}
void CNetSocketMIX::OnDatagramEvent(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult result, unsigned) {
  OnLinkEvent(eChannel_Datagram, other, result);
}
void CNetSocketMIX::OnMultiCastEvent(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult result, unsigned) {
  OnLinkEvent(eChannel_MultiCast, other, result);
}

void CNetSocketMIX::FailHandshake() {
  mHandshake = eHandshake_Failed;
  ReportState(qotNetSocket::eResult_ConnectFailed);
}

void CNetSocketMIX::RunHandshake() {
  if (mHandshake == eHandshake_WaitingTcp && IsReady(mTcp)) {
    if (mTimeOut.HasExpired()) {
      FailHandshake();
      return;
    }
    if (mTcp.GetPending(0) >= 4) {
      u8 token[4];
      if (mTcp.Receive(0, token, 4) != 4) return;
      mLinkNumber = s32(GetU32(token));
      const HashString<CHStrMgrNS> host(mTcp.GetAddress());
      if (!mDatagram.CreateUdp(host.c_str(), mTcp.GetPort(), sal::SOCKET_ROLE_TALKER,
                               TEventDelegate(this, &CNetSocketMIX::OnDatagramEvent), TEventDelegate(), false)) {
        FailHandshake();
        return;
      }
      mHandshake = eHandshake_OpeningDatagram;
    }
  }
  if (mHandshake == eHandshake_OpeningDatagram && IsReady(mDatagram)) {
    u8 token[4];
    PutU32(token, u32(mLinkNumber));
    mDatagram.Send(token, 4, 0);
    mHandshake = eHandshake_Running;
  }
  if (mHandshake != eHandshake_Running) return;
  switch (mState) {
    case eNetSocket_Connected:
      if (!IsReady(mTcp) || !IsReady(mDatagram)) break;
      if (mTcp.GetRole() == sal::SOCKET_ROLE_LISTENER || mAccepted) {
        ReportState(qotNetSocket::eResult_Ready);
      } else {
        mState = eNetSocket_WaitingChannel;
        mTimeOut.Restart();
      }
      break;
    case eNetSocket_WaitingChannel: {
      if (mTimeOut.HasExpired()) {
        FailHandshake();
        break;
      }
      if (mDatagram.GetPending(0) < 8) break;
      u8 id[8];
      if (mDatagram.Receive(0, id, 8) != 8) break;
      mChannelId.mLow = GetU32(id);
      mChannelId.mHigh = GetU32(id + 4);
      if (mMultiCastOption == 0 || !mChannelId.IsValid()) {
        ReportState(qotNetSocket::eResult_Ready);
        break;
      }
      if (!mMultiCast.CreateMultiCast(mChannelId, kMultiCastGroup, kMultiCastPort, sal::SOCKET_ROLE_MULTICAST,
                                      TEventDelegate(this, &CNetSocketMIX::OnMultiCastEvent), TEventDelegate(),
                                      false)) {
        FailHandshake();
        break;
      }
      mState = eNetSocket_JoiningChannel;
      mTimeOut.Restart();
      break;
    }
    case eNetSocket_JoiningChannel:
      if (mTimeOut.HasExpired()) FailHandshake();
      break;
    case eNetSocket_Ready: {
      const qotNetSocket* links[3] = {&mDatagram, &mTcp, &mMultiCast};
      for (u32 channel = 0; channel < 3 && mState == eNetSocket_Ready; ++channel) {
        // The links are copied: a listener may close this socket and release them.
        const qotNetSocket link = *links[channel];
        if (link.IsValid() && link.GetPending(0) > 0) {
          qotNetSocket none;
          Report(none, qotNetSocket::eResult_Data, channel);
        }
      }
      break;
    }
    default: break;
  }
}

bool CNetSocketMIX::NewToken(u32& token) const {
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (!sal::GetSecureRandom(&token, sizeof(token))) return false;
    if (token == kNoToken) continue;
    bool taken = false;
    for (const TAccepted& a : mAcceptedTcp)
      if (a.mState == 3 && u32(a.mNumber) == token) taken = true;
    if (!taken) return true;
  }
  return false;
}

void CNetSocketMIX::RunAccepted() {
  // Links that closed or failed before they were paired can never be joined, and one that waits
  // longer than a pairing takes is held by a peer that will not finish it.
  const u64 now = sal::GetTickMs();
  const u64 limit = sal::GetUdpLimits().mUnpairedMs;
  auto prune = [&](dtl::vector<TAccepted>& list) {
    for (u32 i = 0; i < list.size();) {
      const bool stale = now - list[i].mSince >= limit;
      if (IsOver(list[i].mSocket.GetState()) || !list[i].mSocket.IsValid() || stale) {
        if (stale) list[i].mSocket.Disconnect();
        list.erase(list.begin() + i);
      } else {
        ++i;
      }
    }
  };
  prune(mAcceptedTcp);
  prune(mAcceptedDatagram);

  for (u32 i = 0; i < mAcceptedTcp.size();) {
    TAccepted& a = mAcceptedTcp[i];
    if (a.mState == 0 && IsReady(a.mSocket)) a.mState = 2;
    if (a.mState == 2) {
      u32 token = 0;
      if (!NewToken(token)) break;
      u8 bytes[4];
      PutU32(bytes, token);
      if (a.mSocket.Send(bytes, 4, 0) != 4) {
        mAcceptedTcp.erase(mAcceptedTcp.begin() + i);
        continue;
      }
      a.mNumber = s32(token);
      a.mState = 3;
    }
    ++i;
  }

  for (TAccepted& a : mAcceptedDatagram) {
    if (a.mState == 0 && IsReady(a.mSocket)) a.mState = 1;
    if (a.mState == 1 && a.mSocket.GetPending(0) >= 4) {
      u8 bytes[4];
      if (a.mSocket.Receive(0, bytes, 4) != 4) continue;
      a.mNumber = s32(GetU32(bytes));
      a.mState = 3;
    }
  }

  // A datagram link joins the TCP link that was sent its token, and only from that link's peer:
  // anyone else who sends a token (guessed or not) stays unjoined.
  for (bool joined = true; joined && mOpen;) {
    joined = false;
    for (u32 d = 0; d < mAcceptedDatagram.size() && !joined; ++d) {
      const TAccepted& datagram = mAcceptedDatagram[d];
      if (datagram.mState != 3) continue;
      const u32 peer = PeerAddressOf(datagram.mSocket);
      for (u32 t = 0; t < mAcceptedTcp.size() && !joined; ++t) {
        const TAccepted& tcp = mAcceptedTcp[t];
        if (tcp.mState != 3 || tcp.mNumber != datagram.mNumber) continue;
        if (peer == 0xFFFFFFFFu || PeerAddressOf(tcp.mSocket) != peer) continue;
        Join(t, d);
        joined = true;
      }
    }
  }
}

void CNetSocketMIX::Join(u32 tcpIndex, u32 datagramIndex) {
  const TAccepted tcp = mAcceptedTcp[tcpIndex];
  const TAccepted datagram = mAcceptedDatagram[datagramIndex];
  mAcceptedTcp.erase(mAcceptedTcp.begin() + tcpIndex);
  mAcceptedDatagram.erase(mAcceptedDatagram.begin() + datagramIndex);

  CNetSocketMIX* socket = cfg::CreateObject<CNetSocketMIX>(0);
  if (!socket) return;
  qotNetSocket handle(socket);
  const TEventDelegate ignore(&IgnoreEvent);
  tcp.mSocket.RemoveListener(ignore);
  datagram.mSocket.RemoveListener(ignore);
  MarkPaired(mDatagram, datagram.mSocket);
  socket->mOpen = 1;
  socket->mAccepted = 1;
  socket->mTcp = tcp.mSocket;
  socket->mDatagram = datagram.mSocket;
  socket->mLinkNumber = tcp.mNumber;
  socket->mChannelId = mChannelId;
  socket->AttachHandlers();
  if (!mAcceptDelegate.is_null()) {
    socket->mEventDelegate = mAcceptDelegate;
    socket->mListeners.push_back(mAcceptDelegate);
  }
  socket->mState = eNetSocket_Opening;
  socket->mHandshake = eHandshake_Running;
  socket->StartTask();

  const qotNetInt64 channel = mChannelId;
  Report(handle, qotNetSocket::eResult_Accepted, unsigned(-1));
  if (socket->mState != eNetSocket_Ready) socket->mState = eNetSocket_Connected;
  u8 id[8];
  PutU32(id, channel.mLow);
  PutU32(id + 4, channel.mHigh);
  socket->Send(id, 8, 0);
}

void CNetSocketMIX::RebuildStats() {
  mStats = salNetStats();
  if (mTcp.IsValid()) mStats.Add(mTcp.GetStats());
  if (mDatagram.IsValid()) mStats.Add(mDatagram.GetStats());
  if (mMultiCast.IsValid()) mStats.Add(mMultiCast.GetStats());
}

int CNetSocketMIX::Update(int, qotTask, dtl::any_ptr&) {
  // Handlers may drop the last handle while this runs; the object then goes at the end of the run.
  AddRef();
  RunHandshake();
  if (mOpen) RunAccepted();
  RebuildStats();
  int answer = ETaskState_Running;
  if (mHandshake == eHandshake_Running && IsOver(mState)) answer = ETaskState_Finished;
  if (!mOpen || GetRefCount() == 1) answer = ETaskState_Finished;
  Release();
  return answer;
}

}  // namespace qoz::qot
