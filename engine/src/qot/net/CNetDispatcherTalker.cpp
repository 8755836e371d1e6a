// The client side of the handshake, under a talker connection.
#include "qot/net/CNetConnection.h"
#include "qot/net/CNetDispatcher.h"
#include "sal/clock.h"

namespace qoz::qot {

namespace {

constexpr const char* kSentText = "<=send=> [CNetDispatcherTalker]";
constexpr const char* kErrorText = "<=send=> ***ERROR*** [CNetDispatcherTalker]";

}  // namespace

const CNetDispatcher::TControlHandler<CNetDispatcherTalker> CNetDispatcherTalker::kHandlers[5] = {
    {&TNetDispatcherControl::mInfMasterReady, &CNetDispatcherTalker::OnInfMasterReady},
    {&TNetDispatcherControl::mResMessagesTable, &CNetDispatcherTalker::OnResMessagesTable},
    {&TNetDispatcherControl::mResReconnecting, &CNetDispatcherTalker::OnResReconnecting},
    {&TNetDispatcherControl::mResVersionOk, &CNetDispatcherTalker::OnResVersionOk},
    {&TNetDispatcherControl::mKeepALive, &CNetDispatcherTalker::OnKeepALive},
};

CNetDispatcherTalker::~CNetDispatcherTalker() { Close(); }

bool CNetDispatcherTalker::Init(const qotNetMsgReg& registry, const qotNetSocket& socket, CNetConnection* owner,
                                const TOwnerDelegate& delegate) {
  if (!OpenKind(*this, kHandlers, registry, socket, owner, delegate)) return false;
  mState = mSocket.GetState() == eNetSocket_Ready ? eState_SocketConnected : eState_Connecting;
  mReconnecting = false;
  mReconnectAttempts = 0;
  return true;
}

void CNetDispatcherTalker::Close() {
  ShutKind(*this, kHandlers);
  CNetDispatcher::Close();
}

void CNetDispatcherTalker::DropSocket() { ReleaseSocket(mSocket, SocketListener()); }

qotNetSocket::TEventDelegate CNetDispatcherTalker::SocketListener() {
  return qotNetSocket::TEventDelegate(this, &CNetDispatcherTalker::OnSocketEvent);
}

bool CNetDispatcherTalker::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return SendFrame(mSocket, desc, payload, flags, kSentText, kErrorText);
}

bool CNetDispatcherTalker::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (desc.GetId() == kNetMsgNoId || mState != eState_Ready) return false;
  return SendAfterControl(desc, payload, flags);
}

void CNetDispatcherTalker::TalkerUpdate() {
  if (mState == eState_VersionAsked && mVersionTimeOut.HasExpired()) {
    mState = eState_Failed;
    Report(eDispatcher_Rejected);
    return;
  }
  const u32 keepAlive = GetNetDispatcherTimes().mKeepAliveMs;
  const u64 now = sal::GetTickMs();
  if (mSentAny) {
    mSentAny = false;
    mSentMs = now;
  } else if (mState == eState_Ready && keepAlive && mControlQueue.empty() && now - mSentMs > keepAlive) {
    QueueOrSend(mControl.mKeepALive, qotNetData(), kControlFlags);
  }
}

bool CNetDispatcherTalker::IsFinished() const {
  return mState == eState_Lost || mState == eState_Failed || mState == eState_CouldNotConnect;
}

bool CNetDispatcherTalker::Report(s32 code) {
  const TOwnerDelegate delegate = mOwnerDelegate;
  TLifeGuard guard(*this);
  delegate(this, code);
  return guard.Alive();
}

void CNetDispatcherTalker::OnSocketEvent(qotNetSocket& socket, qotNetSocket&, qotNetSocket::EResult result,
                                         unsigned channel) {
  if (socket != mSocket) return;
  switch (result) {
    case qotNetSocket::eResult_Ready:
      if (mState == eState_Connecting) mState = eState_SocketConnected;
      break;
    case qotNetSocket::eResult_Closed:
    case qotNetSocket::eResult_Error:
      // No reconnection is tried: a closed or failed link ends the connection.
      if (IsFinished()) break;
      mState = result == qotNetSocket::eResult_Closed ? eState_Lost : eState_Failed;
      Report(eDispatcher_SocketClosed);
      break;
    case qotNetSocket::eResult_ConnectFailed:
      if (IsFinished()) break;
      mState = eState_CouldNotConnect;
      Report(eDispatcher_ConnectFailed);
      break;
    case qotNetSocket::eResult_Data:
      if (!ReceiveChannel(mSocket, channel)) return;
      // A frame too long to follow leaves nothing to read the stream by: the link is finished, as
      // if the server had closed it.
      if (HasReceiveError() && !IsFinished()) {
        mSocket.Disconnect();
        DropSocket();
        mState = eState_Lost;
        Report(eDispatcher_SocketClosed);
      }
      break;
    default: break;
  }
}

void CNetDispatcherTalker::OnInfMasterReady(qotNetResponseParams* params) {
  // The server starts the handshake once, on a link that has not started it yet.
  if (!IsOwn(params) || (mState != eState_Connecting && mState != eState_SocketConnected)) return;
  mVersionTimeOut.Start(kVersionTimeOutMs, kVersionTimeOutChecks);
  QueueOrSend(mControl.mAskVersionOk, MakeInt(kProtocolVersion), kControlFlags);
  mState = eState_VersionAsked;
}

void CNetDispatcherTalker::OnResVersionOk(qotNetResponseParams* params) {
  s32 version = 0;
  if (!IsOwn(params) || mState != eState_VersionAsked || !ReadInt(params->mData, version)) return;
  if (version != kProtocolVersion) {
    mState = eState_Failed;
    Report(eDispatcher_Rejected);
    return;
  }
  QueueOrSend(mControl.mAskMessagesTable, qotNetData(), kControlFlags);
  mState = eState_TableAsked;
}

void CNetDispatcherTalker::OnResMessagesTable(qotNetResponseParams* params) {
  if (!IsOwn(params) || IsFinished()) return;
  if (ApplyTable(params->mData) < 0) {
    // A table that cannot be read leaves the two sides without common ids.
    mState = eState_Failed;
    Report(eDispatcher_Rejected);
    return;
  }
  if (mState == eState_TableAsked) {
    mState = eState_Ready;
    Report(eDispatcher_HandshakeDone);
    return;
  }
  Report(eDispatcher_TableGrew);
}

void CNetDispatcherTalker::OnResReconnecting(qotNetResponseParams* params) {
  bool accepted = false;
  if (!IsOwn(params) || IsFinished() || !ReadBool(params->mData, accepted)) return;
  mReconnecting = false;
  if (accepted) {
    mState = eState_Ready;
    if (mOwner) mOwner->mDirectSend = 1;
    return;
  }
  DropSocket();
  mState = eState_Lost;
  Report(eDispatcher_ReconnectRefused);
}

void CNetDispatcherTalker::OnKeepALive(qotNetResponseParams*) {}

}  // namespace qoz::qot
