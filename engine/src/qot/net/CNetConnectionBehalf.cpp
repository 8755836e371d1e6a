// A behalf connection: one client of a remote listener, reached through the listener's bridge
// talker. Every behalf connection of a listener sees every envelope of that talker and takes only
// those with its own id.
#include "qot/net/CNetConnectionRelayed.h"

namespace qoz::qot {

void DispatchRelayed(CNetConnection* connection, const qotNetMsgDesc& desc, const u8* header,
                     const qotNetData& payload) {
  const dtl::vector<TNetMsgHandler>* handlers = desc.GetHandlers();
  if (!handlers || handlers->empty()) {
    if (connection) connection->Trace("<=read=> (skipped)");
    return;
  }
  if (connection) connection->Trace("<=read=>");
  // Copied: a handler may subscribe or unsubscribe handlers (itself too) while it is called.
  const dtl::vector<TNetMsgHandler> calls = *handlers;
  qotNetResponseParams params;
  params.mConnection = qotNetConnection(connection);
  params.mHeader = header;
  params.mData = payload;
  params.mDesc = desc;
  for (const TNetMsgHandler& handler : calls) handler(&params);
}

CNetConnectionBehalf::~CNetConnectionBehalf() { CNetConnectionBehalf::Close(); }

bool CNetConnectionBehalf::Start(const qotNetConnection& bridge, const qotNetMsgReg& listenerRegistry,
                                 const qotNetInt64& clientId, const TResultDelegate& delegate, u16 bridgePort) {
  Close();
  mState = eState_Created;
  if (!bridge.IsValid() || !listenerRegistry.IsValid() || !mRegistry.Init(listenerRegistry.GetMode()) ||
      !mRegistry.Get()->Bridge(listenerRegistry.Get()))
    return false;
  if (!Init(delegate, mRegistry)) {
    Close();
    return false;
  }
  mBridge = bridge;
  mBridgePort = bridgePort;
  mAnnounced = 0;
  mBridge.AddListener(TResultDelegate(this, &CNetConnectionBehalf::OnBridgeResult));
  mRegistry.AddNewMsgListener(TNetNewMsgListener(this, &CNetConnectionBehalf::OnNewMsg));

  mBehalfRemoteConnDesc = mBridge.FindMsg(HashStringNS("BehalfRemoteConn"), nullptr, kNetMsgVariable);
  mInfRegisterMessageDesc = mBridge.FindMsg(HashStringNS("InfRegisterMessage"), nullptr, kNetMsgVariable);
  mBehalfRemoteConnDesc.AddHandler(TNetMsgHandler(this, &CNetConnectionBehalf::OnEnvelope));

  // The pause is set up before the bridge hears the answer: without a free time-out slot the
  // client is not accepted at all rather than accepted and never served.
  mTimeOutId = AddTimeOutTask(TTimeOutCallback(this, &CNetConnectionBehalf::OnStartTimeOut), kStartDelayMs);
  if (!mTimeOutId.IsValid()) {
    Close();
    return false;
  }
  mId.NewId();
  TResAcceptNewClientMsg answer;
  answer.mClientId = clientId;
  answer.mNewId = mId;
  mBridge.Send(mBridge.FindMsg(HashStringNS("ResAcceptNewClient"), dtl::TypeId<TResAcceptNewClientMsg>::Get(),
                               TResAcceptNewClientMsg::kSize),
               MakeRelayMsg(answer), kRelaySendFlags);
  mState = eState_Starting;
  return true;
}

void CNetConnectionBehalf::Close() {
  if (mOpen) {
    RemoveTimeOutTask(mTimeOutId);
    mTimeOutId.Reset();
    mRegistry.RemoveNewMsgListener(TNetNewMsgListener(this, &CNetConnectionBehalf::OnNewMsg));
    mBridge.RemoveListener(TResultDelegate(this, &CNetConnectionBehalf::OnBridgeResult));
    mBehalfRemoteConnDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnectionBehalf::OnEnvelope));
    mBehalfRemoteConnDesc = qotNetMsgDesc();
    mEarly.clear();
    mInfRegisterMessageDesc = qotNetMsgDesc();
    if (mRegistry.Get()) mRegistry.Get()->Reset();
    mBridge.Reset();
  }
  CNetConnection::Close();
}

void CNetConnectionBehalf::OnStartTimeOut(qotNetInt64) {
  mTimeOutId.Reset();
  if (mState != eState_Starting) return;
  mState = eState_Connected;
  AnnounceEntries();
  qotNetConnection self(this);
  OnConnected(false);
  dtl::vector<qotNetData> early;
  early.swap(mEarly);
  for (const qotNetData& envelope : early) {
    if (!mOpen || mState != eState_Connected) break;
    Deliver(envelope);
  }
}

bool CNetConnectionBehalf::AnnounceEntries() {
  // Names are announced only once the client is joined at the bridge; before that the bridge would
  // have no one to pass them to, and the first announcement sends everything anyway.
  if (mState != eState_Connected) return false;
  const s32 count = mRegistry.GetMsgCount();
  if (count <= mAnnounced) return true;
  qotNetData table;
  mRegistry.WriteMsgTable(table, mAnnounced, count);
  if (!table.IsValid() || !mBridge.IsValid() ||
      !mBridge.Get()->SendNow(mInfRegisterMessageDesc, table, kRelaySendFlags))
    return false;
  mAnnounced = count;
  return true;
}

void CNetConnectionBehalf::OnNewMsg(const qotNetMsgDesc&) { AnnounceEntries(); }

bool CNetConnectionBehalf::SendEnvelope(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool now) {
  if (!mBridge.IsValid()) return false;
  const qotNetData envelope = WrapNetEnvelope(mId, desc, payload, flags);
  if (!envelope.IsValid()) return false;
  return now ? mBridge.Get()->SendNow(mBehalfRemoteConnDesc, envelope, kRelaySendFlags)
             : mBridge.Send(mBehalfRemoteConnDesc, envelope, kRelaySendFlags);
}

bool CNetConnectionBehalf::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  // A message whose name the client may not know yet waits here (and is retried each update)
  // rather than being lost; so do the messages behind it.
  if (!AnnounceEntries() || !FlushQueue()) {
    QueueMessage(desc, payload, flags);
    return false;
  }
  return SendEnvelope(desc, payload, flags, false);
}

bool CNetConnectionBehalf::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return AnnounceEntries() && SendEnvelope(desc, payload, flags, true);
}

void CNetConnectionBehalf::OnEnvelope(qotNetResponseParams* params) {
  if (!params) return;
  qotNetInt64 id;
  if (!CNetEnvelopeReader::PeekId(params->mData, id) || !(id == mId)) return;
  if (mState == eState_Starting) {
    if (mEarly.size() < kMaxEarlyEnvelopes) mEarly.push_back(params->mData);
    return;
  }
  if (mState == eState_Connected) Deliver(params->mData);
}

void CNetConnectionBehalf::Deliver(const qotNetData& envelope) {
  // An envelope that cannot be read is dropped: the other behalf connections and the bridge link
  // carry on.
  CNetEnvelopeReader reader;
  if (reader.Read(envelope, mRegistry) != CNetEnvelopeReader::eRead_Message) return;
  DispatchRelayed(this, reader.mDesc, reader.mHeader, reader.mPayload);
}

void CNetConnectionBehalf::OnBridgeResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
  if (result == NetConnection::eResult_Lost || result == NetConnection::eResult_Error) OnLost();
}

void CNetConnectionBehalf::OnLost() {
  if (mState == eState_Lost) return;
  mState = eState_Lost;
  Notify(NetConnection::eResult_Lost);
}

void CNetConnectionBehalf::EnableBroadcast(bool enable) {
  if (!mBridge.IsValid()) return;
  TAskBroadcastingEnabled ask;
  ask.mEnabled = enable ? 1 : 0;
  mBridge.Send(mBridge.FindMsg(HashStringNS("AskBroadcastingEnabled"), dtl::TypeId<TAskBroadcastingEnabled>::Get(),
                               TAskBroadcastingEnabled::kSize),
               MakeRelayMsg(ask), kRelaySendFlags);
}

void CNetConnectionBehalf::SetCheckPing(bool enable) { AskPeerToPing(enable); }

void CNetConnectionBehalf::SetOptions(u8 first, u8 second) {
  CNetConnection::SetOptions(first, second);
  mBridge.SetOptions(first, second);
}

void CNetConnectionBehalf::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  mBridge.SetBufferSize(selector, which, bytes);
}

void CNetConnectionBehalf::UpdateStats(qotNetConnectionStats& record) {
  CNetConnection::UpdateStats(record);
  if (const qotNetConnectionStats* bridge = mBridge.GetStats()) record.mStats = bridge->mStats;
}

}  // namespace qoz::qot
