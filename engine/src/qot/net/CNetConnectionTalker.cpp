// The client side of a direct connection.
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::qot {

namespace {

constexpr const char* kTalkerTaskName = "CNetConnectionTalker Update";

}  // namespace

CNetConnectionTalker::~CNetConnectionTalker() { Close(); }

bool CNetConnectionTalker::Connect(const char* host, u32 port, const TResultDelegate& result, bool broadcast) {
  Close();
  mState = eState_Created;
  // A port past 16 bits would be cut to another one.
  if (port > 0xFFFF) return false;
  if (!mRegistry.Init(2)) return false;
  if (!Init(result, mRegistry)) return false;
  mBroadcast = broadcast;
  // The dispatcher listens to the socket itself.
  if (!mSocket.CreateMIX(host, port, 1, qotNetSocket::TEventDelegate(), qotNetSocket::TEventDelegate(),
                         broadcast ? 1 : 0)) {
    Close();
    return false;
  }
  mState = eState_Connecting;
  AddTask(mTalkerTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetConnectionTalker::TalkerUpdate), dtl::any_ptr(),
          HashStringNS(kTalkerTaskName));
  mDispatcher = cfg::CreateObject<CNetDispatcherTalker>(0);
  if (!mDispatcher ||
      !mDispatcher->Init(mRegistry, mSocket, this, CNetDispatcherTalker::TOwnerDelegate(this, &CNetConnectionTalker::OnDispatcher))) {
    Close();
    return false;
  }
  mInfConnectionId = mDispatcher->FindMsg(HashStringNS("InfConnectionId"), dtl::TypeId<qotNetInt64>::Get(), 8);
  mInfConnectionId.AddHandler(TNetMsgHandler(this, &CNetConnectionTalker::OnInfConnectionId));
  return true;
}

void CNetConnectionTalker::DestroyDispatcher() {
  CNetDispatcherTalker* dispatcher = mDispatcher;
  mDispatcher = nullptr;
  if (dispatcher) cfg::DestroyObject(0, dispatcher);
}

void CNetConnectionTalker::Close() {
  if (mOpen) {
    RemoveTask(mTalkerTask);
    mTalkerTask.Reset();
    mInfConnectionId.RemoveHandler(TNetMsgHandler(this, &CNetConnectionTalker::OnInfConnectionId));
    mInfConnectionId = qotNetMsgDesc();
    DestroyDispatcher();
    if (mRegistry.Get()) mRegistry.Get()->Reset();
    mSocket.Reset();
  }
  CNetConnection::Close();
}

u32 CNetConnectionTalker::GetPort() const { return mSocket.GetPort(); }

HashStringNS CNetConnectionTalker::GetAddress() const { return HashStringNS(mSocket.GetAddress()); }

void CNetConnectionTalker::EnableBroadcast(bool enabled) {
  TAskLocalBroadcastingEnabled ask;
  ask.mEnabled = enabled ? 1 : 0;
  const qotNetMsgDesc desc = mRegistry.FindMsg(HashStringNS("AskLocalBroadcastingEnabled"),
                                               dtl::TypeId<TAskLocalBroadcastingEnabled>::Get(), 1);
  Send(desc, qotNetData::CreateTyped(ask), 0);
}

bool CNetConnectionTalker::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (mState == eState_Connected) return SendOrQueue(desc, payload, flags);
  QueueMessage(desc, payload, flags);
  return true;
}

bool CNetConnectionTalker::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return mDispatcher && mDispatcher->Send(desc, payload, flags);
}

void CNetConnectionTalker::SetCheckPing(bool enabled) { PingPeer(enabled); }

void CNetConnectionTalker::SetOptions(u8 first, u8 second) {
  CNetConnection::SetOptions(first, second);
  mSocket.SetOptions(first, second);
}

void CNetConnectionTalker::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  mSocket.SetBufferSize(selector, which, bytes);
}

void CNetConnectionTalker::UpdateStats(qotNetConnectionStats& record) {
  CNetConnection::UpdateStats(record);
  if (mSocket.IsValid()) record.mStats = mSocket.GetStats();
}

int CNetConnectionTalker::TalkerUpdate(int, qotTask, dtl::any_ptr&) {
  if (mDispatcher) mDispatcher->TalkerUpdate();
  return ETaskState_Running;
}

void CNetConnectionTalker::OnDispatcher(CNetDispatcherTalker*, s32 code) {
  switch (code) {
    case eDispatcher_HandshakeDone: mState = eState_HandshakeDone; break;
    case eDispatcher_SocketClosed:
      mState = eState_Failed;
      Notify(NetConnection::eResult_Error);
      break;
    case eDispatcher_ReconnectRefused:
      mState = eState_Lost;
      Notify(NetConnection::eResult_Lost);
      break;
    case eDispatcher_ConnectFailed:
      mState = eState_CouldNotConnect;
      Notify(NetConnection::eResult_CouldNotConnect);
      break;
    case eDispatcher_TableGrew: FlushQueue(); break;
    case eDispatcher_Rejected: {
      mState = eState_Rejected;
      // The socket goes before the report, so a listener that closes us finds nothing left open.
      if (INetSocket* socket = mSocket.Get()) socket->Close();
      Notify(NetConnection::eResult_Incompatible);
      break;
    }
    default: break;
  }
}

void CNetConnectionTalker::OnInfConnectionId(qotNetResponseParams* params) {
  qotNetInt64 id;
  if (params && params->mData.GetSize() == 8) {
    const u8* b = params->mData.GetBuffer();
    id.mLow = u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
    id.mHigh = u32(b[4]) | u32(b[5]) << 8 | u32(b[6]) << 16 | u32(b[7]) << 24;
  }
  if (!id.IsValid()) {
    Notify(NetConnection::eResult_Error);
    return;
  }
  const bool first = !mId.IsValid();
  if (first) mId = id;
  mState = eState_Connected;
  OnConnected(!first);
  if (mBroadcast && mOpen && mState == eState_Connected) EnableBroadcast(true);
}

}  // namespace qoz::qot
