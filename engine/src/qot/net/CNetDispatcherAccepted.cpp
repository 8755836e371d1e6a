// The server side of the handshake, under an accepted connection.
#include "qot/net/CNetDispatcher.h"
#include "sal/clock.h"

namespace qoz::qot {

namespace {

constexpr const char* kSentText = "<=send=> [CNetDispatcherAccepted]";
constexpr const char* kErrorText = "<=send=> ***ERROR*** [CNetDispatcherAccepted]";

}  // namespace

const CNetDispatcher::TControlHandler<CNetDispatcherAccepted> CNetDispatcherAccepted::kHandlers[4] = {
    {&TNetDispatcherControl::mAskMessagesTable, &CNetDispatcherAccepted::OnAskMessagesTable},
    {&TNetDispatcherControl::mReconnecting, &CNetDispatcherAccepted::OnReconnecting},
    {&TNetDispatcherControl::mAskVersionOk, &CNetDispatcherAccepted::OnAskVersionOk},
    {&TNetDispatcherControl::mKeepALive, &CNetDispatcherAccepted::OnKeepALive},
};

CNetDispatcherAccepted::~CNetDispatcherAccepted() { Close(); }

bool CNetDispatcherAccepted::Init(const qotNetMsgReg& registry, const qotNetSocket& socket, CNetConnection* owner,
                                  const TOwnerDelegate& delegate) {
  if (!OpenKind(*this, kHandlers, registry, socket, owner, delegate)) return false;
  mSentCount = 0;
  mSentTcpCount = 0;
  mState = eState_Created;
  // An accepted link is handed over once it is up, after its ready report: start at once.
  if (mSocket.GetState() == eNetSocket_Ready) OnConnected();
  return true;
}

void CNetDispatcherAccepted::Close() {
  ShutKind(*this, kHandlers);
  CNetDispatcher::Close();
}

void CNetDispatcherAccepted::DropSocket() { ReleaseSocket(mSocket, SocketListener()); }

qotNetSocket::TEventDelegate CNetDispatcherAccepted::SocketListener() {
  return qotNetSocket::TEventDelegate(this, &CNetDispatcherAccepted::OnSocketEvent);
}

int CNetDispatcherAccepted::Update(int run, qotTask task, dtl::any_ptr& parameter) {
  const int state = CNetDispatcher::Update(run, task, parameter);
  const TNetDispatcherTimes& times = GetNetDispatcherTimes();
  const u64 now = sal::GetTickMs();
  const bool handshaking = mState == eState_Created || mState == eState_MasterReadySent || mState == eState_VersionOk;
  if (handshaking && times.mHandshakeMs && now - mStartMs > times.mHandshakeMs) {
    if (!Abandon()) return ETaskState_Finished;
  } else if (mState == eState_Ready && times.mIdleMs && now - mHeardMs > times.mIdleMs) {
    if (!Abandon()) return ETaskState_Finished;
  }
  if (mState == eState_Ready) SendNewEntries(kControlFlags);
  return state;
}

bool CNetDispatcherAccepted::Abandon() {
  mSocket.Disconnect();
  DropSocket();
  mState = eState_Lost;
  return Report(eDispatcher_SocketClosed);
}

bool CNetDispatcherAccepted::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return SendFrame(mSocket, desc, payload, flags, kSentText, kErrorText);
}

bool CNetDispatcherAccepted::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (desc.GetId() == kNetMsgNoId || mState != eState_Ready) return false;
  SendNewEntries(flags);
  return SendAfterControl(desc, payload, flags);
}

void CNetDispatcherAccepted::SendNewEntries(u32 flags) {
  // Every link carries the whole table in order, so whichever copy of an entry the client meets
  // first, the entries before it are already there and the ids it counts stay the server's.
  const bool tcp = (flags & kNetSendTcp) != 0;
  s32& sent = tcp ? mSentTcpCount : mSentCount;
  const s32 count = mRegistry.GetMsgCount();
  if (count <= sent) return;
  qotNetData table;
  mRegistry.WriteMsgTable(table, sent, count);
  if (!table.IsValid()) return;
  QueueOrSend(mControl.mResMessagesTable, table, tcp ? u32(kNetSendTcp) : kControlFlags);
  sent = count;
}

bool CNetDispatcherAccepted::Report(s32 code, const qotNetInt64& id, bool* answer) {
  const TOwnerDelegate delegate = mOwnerDelegate;
  TLifeGuard guard(*this);
  const bool accepted = delegate(this, id, code);
  if (answer) *answer = accepted;
  return guard.Alive();
}

bool CNetDispatcherAccepted::ReceiveNow() {
  if (mState == eState_Lost || !mSocket.IsValid()) return true;
  // The socket's own handle: a handler may let the dispatcher's go.
  qotNetSocket socket = mSocket;
  qotNetSocket none;
  TLifeGuard guard(*this);
  // Only the channels the socket has reported data on: a plain stream has one, and reading it as
  // another would split its frames between two buffers.
  for (unsigned channel = 0; channel < unsigned(kChannelCount) && guard.Alive(); ++channel) {
    if (mState == eState_Lost || socket != mSocket) break;
    if (mDataChannels & (1u << channel)) OnSocketEvent(socket, none, qotNetSocket::eResult_Data, channel);
  }
  return guard.Alive();
}

void CNetDispatcherAccepted::OnConnected() {
  QueueOrSend(mControl.mInfMasterReady, qotNetData(), kControlFlags);
  mState = eState_MasterReadySent;
}

void CNetDispatcherAccepted::OnSocketEvent(qotNetSocket& socket, qotNetSocket&, qotNetSocket::EResult result,
                                           unsigned channel) {
  if (socket != mSocket) return;
  switch (result) {
    case qotNetSocket::eResult_Ready:
      if (mState == eState_Created) OnConnected();
      break;
    case qotNetSocket::eResult_Closed:
      if (mState == eState_Lost) break;
      mState = eState_Lost;
      Report(eDispatcher_SocketClosed);
      break;
    case qotNetSocket::eResult_Data:
      if (channel < unsigned(kChannelCount)) mDataChannels |= u8(1u << channel);
      if (!ReceiveChannel(mSocket, channel)) return;
      // A frame too long to follow leaves nothing to read the stream by: the link is finished, as
      // if the peer had closed it.
      if (HasReceiveError() && mState != eState_Lost) Abandon();
      break;
    default: break;
  }
}

void CNetDispatcherAccepted::OnAskVersionOk(qotNetResponseParams* params) {
  s32 version = 0;
  // Asked once, before the table: a ready, rejected or lost link does not answer again.
  if (!IsOwn(params) || mState > eState_VersionOk || !ReadInt(params->mData, version)) return;
  if (version == kProtocolVersion) {
    mState = eState_VersionOk;
    QueueOrSend(mControl.mResVersionOk, MakeInt(kProtocolVersion), kControlFlags);
    return;
  }
  QueueOrSend(mControl.mResVersionOk, MakeInt(-1), kControlFlags);
  mState = eState_Rejected;
  Report(eDispatcher_Rejected);
}

void CNetDispatcherAccepted::OnAskMessagesTable(qotNetResponseParams* params) {
  if (!IsOwn(params)) return;
  if (mState == eState_MasterReadySent) {
    // The version comes first: a client that skips it does not speak this protocol.
    mState = eState_Rejected;
    Report(eDispatcher_Rejected);
    return;
  }
  if (mState != eState_VersionOk && mState != eState_Ready) return;
  const s32 count = mRegistry.GetMsgCount();
  qotNetData table;
  mRegistry.WriteMsgTable(table, 0, count);
  if (table.IsValid()) {
    QueueOrSend(mControl.mResMessagesTable, table, kControlFlags);
    mSentCount = count;
  }
  if (mState == eState_VersionOk) {
    mState = eState_Ready;
    Report(eDispatcher_HandshakeDone);
  }
}

void CNetDispatcherAccepted::OnReconnecting(qotNetResponseParams* params) {
  qotNetInt64 id;
  if (!IsOwn(params) || mState == eState_Rejected || mState == eState_Lost || !ReadId(params->mData, id)) return;
  bool accepted = false;
  if (!Report(eDispatcher_ReconnectRequest, id, &accepted)) return;
  // An accepted request is answered by the connection that takes the link over.
  if (!accepted) QueueOrSend(mControl.mResReconnecting, MakeBool(false), kControlFlags);
}

void CNetDispatcherAccepted::OnKeepALive(qotNetResponseParams*) {}

}  // namespace qoz::qot
