// The server side of one client of a listener.
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"

namespace qoz::qot {

CNetConnectionAccepted::~CNetConnectionAccepted() { Close(); }

bool CNetConnectionAccepted::Start(const qotNetSocket& socket, const qotNetMsgReg& listenerRegistry,
                                   const TResultDelegate& result, const TAcceptDelegate& accept) {
  Close();
  mState = eState_Created;
  if (!listenerRegistry.IsValid() || !mRegistry.Init(1) || !mRegistry.Get()->Bridge(listenerRegistry.Get())) return false;
  if (!Init(result, mRegistry)) return false;
  if (!accept.is_null()) mAcceptDelegates.push_back(accept);
  mDispatcher = cfg::CreateObject<CNetDispatcherAccepted>(0);
  const bool started =
      mDispatcher &&
      mDispatcher->Init(mRegistry, socket, this, CNetDispatcherAccepted::TOwnerDelegate(this, &CNetConnectionAccepted::OnDispatcher));
  mInfConnectionId = mRegistry.FindMsg(HashStringNS("InfConnectionId"), dtl::TypeId<qotNetInt64>::Get(), 8);
  if (!started) {
    Close();
    return false;
  }
  mState = eState_Handshaking;
  mSocket = socket;
  return true;
}

void CNetConnectionAccepted::DestroyDispatcher() {
  CNetDispatcherAccepted* dispatcher = mDispatcher;
  mDispatcher = nullptr;
  if (dispatcher) cfg::DestroyObject(0, dispatcher);
}

void CNetConnectionAccepted::Close() {
  if (mOpen) {
    if (mRegistry.Get()) mRegistry.Get()->Reset();
    mSocket.Reset();
    DestroyDispatcher();
    mAcceptDelegates.clear();
    mInfConnectionId = qotNetMsgDesc();
  }
  CNetConnection::Close();
}

u32 CNetConnectionAccepted::GetPort() const { return mSocket.GetPort(); }
HashStringNS CNetConnectionAccepted::GetAddress() const { return HashStringNS(mSocket.GetAddress()); }

bool CNetConnectionAccepted::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (mState == eState_Connected) return SendOrQueue(desc, payload, flags);
  QueueMessage(desc, payload, flags);
  return true;
}

bool CNetConnectionAccepted::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return mDispatcher && mDispatcher->Send(desc, payload, flags);
}

void CNetConnectionAccepted::SetCheckPing(bool enabled) { AskPeerToPing(enabled); }

void CNetConnectionAccepted::SetOptions(u8 first, u8 second) {
  CNetConnection::SetOptions(first, second);
  mSocket.SetOptions(first, second);
}

void CNetConnectionAccepted::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  mSocket.SetBufferSize(selector, which, bytes);
}

void CNetConnectionAccepted::UpdateStats(qotNetConnectionStats& record) {
  CNetConnection::UpdateStats(record);
  if (mSocket.IsValid()) record.mStats = mSocket.GetStats();
}

void CNetConnectionAccepted::ReceiveNow() {
  // The dispatcher may be destroyed by what it dispatches; the connection stays while this runs.
  const qotNetConnection self = GetHandle();
  if (mDispatcher) mDispatcher->ReceiveNow();
}

bool CNetConnectionAccepted::OnDispatcher(CNetDispatcherAccepted*, const qotNetInt64& id, s32 code) {
  switch (code) {
    case eDispatcher_HandshakeDone: {
      const bool first = !mId.IsValid();
      if (first) mId.NewId();
      u8 bytes[8];
      for (int i = 0; i < 4; ++i) {
        bytes[i] = u8(mId.mLow >> (8 * i));
        bytes[4 + i] = u8(mId.mHigh >> (8 * i));
      }
      SendNow(mInfConnectionId, qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, bytes, 8), 0);
      mState = eState_Connected;
      OnConnected(!first);
      return true;
    }
    case eDispatcher_SocketClosed:
      mState = eState_Lost;
      Notify(NetConnection::eResult_Lost);
      return true;
    case eDispatcher_ReconnectRequest: {
      bool accepted = false;
      // A delegate may remove delegates: each one present now is asked once.
      const dtl::vector<TAcceptDelegate> delegates = mAcceptDelegates;
      for (const TAcceptDelegate& delegate : delegates) delegate(&accepted, this, id, eResult_Reconnection);
      if (accepted) mId = id;
      return accepted;
    }
    case eDispatcher_Rejected:
      mState = eState_Rejected;
      if (INetSocket* socket = mSocket.Get()) socket->Close();
      Notify(NetConnection::eResult_Incompatible);
      return true;
    default: return true;
  }
}

}  // namespace qoz::qot
