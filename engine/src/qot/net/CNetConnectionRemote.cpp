// The client of a remote listener: a talker to the relay that asks to be joined to the listener's
// id, then exchanges envelopes with the behalf connection that stands for it there.
#include "qot/net/CNetConnectionRelayed.h"

namespace qoz::qot {

CNetConnectionRemote::~CNetConnectionRemote() { CNetConnectionRemote::Close(); }

bool CNetConnectionRemote::Start(const char* host, u32 port, const qotNetInt64& listenerId,
                                 const TResultDelegate& delegate) {
  Close();
  mState = eState_Created;
  mListenerId.Reset();
  if (!mRegistry.Init(2) || !Init(delegate, mRegistry)) {
    Close();
    return false;
  }
  if (!mRelay.Connect(host, port, TResultDelegate(this, &CNetConnectionRemote::OnRelayResult), false)) {
    Close();
    return false;
  }
  mBehalfRemoteConnDesc = mRelay.FindMsg(HashStringNS("BehalfRemoteConn"), nullptr, kNetMsgVariable);
  mResConnectRemoteListenerDesc =
      mRelay.FindMsg(HashStringNS("ResConnectRemoteListener"), dtl::TypeId<TResConnectRemoteListenerMsg>::Get(),
                     TResConnectRemoteListenerMsg::kSize);
  mInfListenerLostDesc = mRelay.FindMsg(HashStringNS("InfListenerLost"), nullptr, 0);
  mInfRegisterMessageDesc = mRelay.FindMsg(HashStringNS("InfRegisterMessage"), nullptr, kNetMsgVariable);
  const TNetMsgHandler handler(this, &CNetConnectionRemote::OnRelayMsg);
  for (const qotNetMsgDesc* desc :
       {&mBehalfRemoteConnDesc, &mResConnectRemoteListenerDesc, &mInfListenerLostDesc, &mInfRegisterMessageDesc})
    desc->AddHandler(handler);
  mListenerId = listenerId;
  mState = eState_Connecting;
  return true;
}

void CNetConnectionRemote::Close() {
  if (mOpen) {
    const TNetMsgHandler handler(this, &CNetConnectionRemote::OnRelayMsg);
    for (qotNetMsgDesc* desc :
         {&mBehalfRemoteConnDesc, &mResConnectRemoteListenerDesc, &mInfListenerLostDesc, &mInfRegisterMessageDesc}) {
      desc->RemoveHandler(handler);
      *desc = qotNetMsgDesc();
    }
    if (mRegistry.Get()) mRegistry.Get()->Reset();
    mRelay.RemoveListener(TResultDelegate(this, &CNetConnectionRemote::OnRelayResult));
    mRelay.Reset();
  }
  CNetConnection::Close();
}

void CNetConnectionRemote::OnRelayResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
  // Lost, refused or failed is reported once, whichever came first.
  if (mState >= eState_Lost && result != NetConnection::eResult_Connected) return;
  switch (result) {
    case NetConnection::eResult_Connected:
      mState = eState_AskedListener;
      mRelay.Send(mRelay.FindMsg(HashStringNS("AskConnectRemoteListener"), dtl::TypeId<qotNetInt64>::Get(), 8),
                  MakeNetIdMsg(mListenerId), kRelaySendFlags);
      break;
    case NetConnection::eResult_Lost:
      mState = eState_Lost;
      Notify(NetConnection::eResult_Lost);
      break;
    case NetConnection::eResult_Error:
    case NetConnection::eResult_Incompatible:
      mState = eState_Failed;
      Notify(NetConnection::eResult_Error);
      break;
    case NetConnection::eResult_CouldNotConnect:
      mState = eState_CouldNotConnect;
      Notify(NetConnection::eResult_CouldNotConnect);
      break;
    default:
      break;
  }
}

void CNetConnectionRemote::OnRelayMsg(qotNetResponseParams* params) {
  if (!params) return;
  const qotNetMsgDesc& desc = params->mDesc;
  if (desc == mBehalfRemoteConnDesc) {
    // Nothing is relayed before the bridge has joined this client to its listener.
    if (mState != eState_Connected) return;
    CNetEnvelopeReader reader;
    switch (reader.Read(params->mData, mRegistry)) {
      case CNetEnvelopeReader::eRead_Message:
        DispatchRelayed(this, reader.mDesc, reader.mHeader, reader.mPayload);
        break;
      case CNetEnvelopeReader::eRead_Unreadable:
        Notify(NetConnection::eResult_Error);
        break;
      default:
        break;
    }
  } else if (desc == mResConnectRemoteListenerDesc) {
    if (mState != eState_AskedListener) return;
    TResConnectRemoteListenerMsg answer;
    if (ReadRelayMsg(params->mData, answer) && answer.mResult == 1 && answer.mId.IsValid()) {
      mState = eState_Connected;
      mId = answer.mId;
      OnConnected(false);
    } else {
      mState = eState_Failed;
      Notify(NetConnection::eResult_Error);
    }
  } else if (desc == mInfListenerLostDesc) {
    if (mState == eState_Lost) return;
    mState = eState_Lost;
    Notify(NetConnection::eResult_Lost);
  } else if (desc == mInfRegisterMessageDesc) {
    // A malformed table leaves the registry as it was (ReadMsgTable checks it whole first).
    mRegistry.ReadMsgTable(params->mData);
  }
}

bool CNetConnectionRemote::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return SendOrQueue(desc, payload, flags);
}

bool CNetConnectionRemote::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (!mRelay.IsValid()) return false;
  const qotNetData envelope = WrapNetEnvelope(mId, desc, payload, flags);
  return envelope.IsValid() && mRelay.Get()->SendNow(mBehalfRemoteConnDesc, envelope, kRelaySendFlags);
}

void CNetConnectionRemote::EnableBroadcast(bool enable) {
  TAskBroadcastingEnabled ask;
  ask.mEnabled = enable ? 1 : 0;
  mRelay.Send(mRelay.FindMsg(HashStringNS("AskBroadcastingEnabled"), dtl::TypeId<TAskBroadcastingEnabled>::Get(),
                             TAskBroadcastingEnabled::kSize),
              MakeRelayMsg(ask), kRelaySendFlags);
}

void CNetConnectionRemote::SetCheckPing(bool enable) { PingPeer(enable); }

void CNetConnectionRemote::SetOptions(u8 first, u8 second) {
  CNetConnection::SetOptions(first, second);
  mRelay.SetOptions(first, second);
}

void CNetConnectionRemote::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  mRelay.SetBufferSize(selector, which, bytes);
}

}  // namespace qoz::qot
