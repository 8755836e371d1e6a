// The server of direct connections: accepts clients on a port, reports them, relays broadcasts.
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace qoz::qot {

namespace {

constexpr const char* kListenerTaskName = "CNetConnectionListener Update";

}  // namespace

CNetConnectionListener::~CNetConnectionListener() {
  // Nothing the listening object still has to say may reach a connection being destroyed.
  if (mListener) mListener->mListener.reset();
  Close();
  if (mListener) mListener->Close();
  mListener.reset();
  mLostClients.clear();
}

bool CNetConnectionListener::Listen(u32 port, const TResultDelegate& result, u8 multicast, const char* bindAddress) {
  Close();
  // A port past 16 bits would be cut to another one.
  if (port > 0xFFFF) return false;
  mAttempts = 0;
  mLastFailTime = 0;
  mPort = u16(port);
  mMulticast = multicast;
  mBindAddress = HashStringNS(bindAddress ? bindAddress : "");
  if (!mRegistry.Init(1)) return false;
  if (!Init(result, mRegistry)) return false;
  if (TryListen()) {
    mState = eState_SocketCreated;
  } else {
    mAttempts = 1;
    mState = eState_NotListening;
    mLastFailTime = sal::GetTickMs();
  }
  AddTask(mListenerTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetConnectionListener::ListenerUpdate),
          dtl::any_ptr(), HashStringNS(kListenerTaskName));
  return true;
}

bool CNetConnectionListener::ListenWith(const dtl::CRefPtr<CNetListener>& listener, const TResultDelegate& result) {
  Close();
  if (!listener || !mRegistry.Init(1) || !Init(result, mRegistry)) return false;
  mListener = listener;
  mListener->mListener = CNetListener::TListenerDelegate(this, &CNetConnectionListener::OnSocket);
  mState = eState_SocketCreated;
  AddTask(mListenerTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetConnectionListener::ListenerUpdate),
          dtl::any_ptr(), HashStringNS(kListenerTaskName));
  return true;
}

bool CNetConnectionListener::TryListen() {
  if (mListener) mListener->Close();
  mListener.reset();
  return CNetListener::Create(mListener, mPort, CNetListener::TListenerDelegate(this, &CNetConnectionListener::OnSocket),
                              mMulticast, mBindAddress.c_str());
}

void CNetConnectionListener::Close() {
  if (mOpen) {
    // Each client connection stops reporting to us before the list goes.
    const TResultDelegate handler(this, &CNetConnectionListener::OnClient);
    for (TInfoClient& client : mClients) client.mConnection.RemoveListener(handler);
    mClients.clear();
    RemoveTask(mListenerTask);
    mListenerTask.Reset();
    mRegistry.RemoveDefaultHandler(TNetMsgHandler(this, &CNetConnectionListener::OnMessage));
    mAskLocalBroadcastingEnabled.RemoveHandler(TNetMsgHandler(this, &CNetConnectionListener::OnAskLocalBroadcastingEnabled));
    mAskLocalBroadcastingEnabled = qotNetMsgDesc();
    if (mRegistry.Get()) mRegistry.Get()->Reset();
  }
  CNetConnection::Close();
}

u32 CNetConnectionListener::GetPort() const { return mListener ? mListener->GetPort() : 0; }

bool CNetConnectionListener::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return SendNow(desc, payload, flags);
}

bool CNetConnectionListener::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (!(flags & kNetSendRelay)) return false;
  Broadcast(desc, payload, flags, nullptr);
  return true;
}

void CNetConnectionListener::SetOptions(u8 first, u8 second) {
  CNetConnection::SetOptions(first, second);
  if (mListener) mListener->SetOptions(first, second);
  const dtl::vector<TInfoClient> clients = mClients;
  for (const TInfoClient& client : clients) client.mConnection.SetOptions(first, second);
}

void CNetConnectionListener::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  if (mListener) mListener->SetBufferSize(selector, which, bytes);
}

void CNetConnectionListener::UpdateStats(qotNetConnectionStats& record) {
  CNetConnection::UpdateStats(record);
  if (mListener) record.mStats = mListener->GetStats();
}

CNetConnectionListener::TInfoClient* CNetConnectionListener::FindClient(const qotNetSocket& socket) {
  for (TInfoClient& client : mClients)
    if (client.mSocket == socket) return &client;
  return nullptr;
}

CNetConnectionListener::TInfoClient* CNetConnectionListener::FindClient(const CNetConnection* connection) {
  for (TInfoClient& client : mClients)
    if (client.mConnection.Get() == connection) return &client;
  return nullptr;
}

void CNetConnectionListener::OnSocket(CNetListener&, qotNetSocket& socket, CNetListener::EResult result) {
  // A closed listener keeps its listening object until it is destroyed, but takes nothing more.
  if (!mOpen) return;
  // Our own reports may drop the last handle to us.
  qotNetConnection self(this);
  switch (result) {
    case CNetListener::eResult_Listening: {
      mAskLocalBroadcastingEnabled = mRegistry.FindMsg(HashStringNS("AskLocalBroadcastingEnabled"),
                                                       dtl::TypeId<TAskLocalBroadcastingEnabled>::Get(), 1);
      mAskLocalBroadcastingEnabled.AddHandler(
          TNetMsgHandler(this, &CNetConnectionListener::OnAskLocalBroadcastingEnabled));
      mRegistry.AddDefaultHandler(TNetMsgHandler(this, &CNetConnectionListener::OnMessage));
      mId.NewId();
      mState = eState_Listening;
      OnConnected(false);
      break;
    }
    case CNetListener::eResult_Closed:
      mState = eState_Failed;
      Notify(NetConnection::eResult_Lost);
      break;
    case CNetListener::eResult_Error:
      mState = eState_Failed;
      Notify(NetConnection::eResult_Error);
      break;
    case CNetListener::eResult_ClientConnected: {
      CNetConnectionAccepted* accepted = cfg::CreateObject<CNetConnectionAccepted>(0);
      if (!accepted) break;
      qotNetConnection connection(accepted);
      if (!accepted->Start(socket, mRegistry, TResultDelegate(this, &CNetConnectionListener::OnClient),
                           CNetConnectionAccepted::TAcceptDelegate(this, &CNetConnectionListener::OnReconnection)))
        break;
      TInfoClient client;
      client.mSocket = socket;
      client.mConnection = connection;
      client.mAcceptedMs = sal::GetTickMs();
      mClients.push_back(client);
      // At once, not at the next update: a burst of connections must not outgrow the cap.
      CloseUnadmitted();
      break;
    }
    case CNetListener::eResult_ClientClosed:
    case CNetListener::eResult_ClientError: {
      TInfoClient* client = FindClient(socket);
      // Only a client still in the handshake or connected is reported: each loss is reported once.
      if (!client || (client->mState != TInfoClient::eState_Handshake && client->mState != TInfoClient::eState_Connected))
        break;
      client->mState = TInfoClient::eState_Lost;
      const qotNetConnection lost = client->mConnection;
      lost.RemoveListener(TResultDelegate(this, &CNetConnectionListener::OnClient));
      mReleaseList.push_back(lost);
      // The entry goes before the report: a listener that sends to every client must not reach
      // this one any more.
      mClients.erase(mClients.begin() + (client - mClients.data()));
      qotNetConnection other = lost;
      NotifyWith(NetConnection::eResult_ClientLost, other);
      break;
    }
    default: break;
  }
}

void CNetConnectionListener::OnClient(qotNetConnection& connection, qotNetConnection&, NetConnection::EResult result) {
  TInfoClient* client = FindClient(connection.Get());
  if (!client) return;
  if (result == NetConnection::eResult_Connected) {
    if (client->mState != TInfoClient::eState_Handshake) return;
    client->mState = TInfoClient::eState_Connected;
    qotNetConnection self(this);
    qotNetConnection other = connection;
    NotifyWith(NetConnection::eResult_NewClient, other);
  } else if (result == NetConnection::eResult_Incompatible || result == NetConnection::eResult_Lost) {
    // The connection may have closed its socket itself (a refused peer, a stream it could not
    // follow), and such a socket reports nothing more: the listening object lets go of it here, or
    // the client would stay in both lists until the listener closes. A socket the peer closed
    // comes here too, before or after the listening object's report; whichever is first reports.
    if (mListener) mListener->RemoveClient(client->mSocket);
    const bool report = result == NetConnection::eResult_Lost &&
                        (client->mState == TInfoClient::eState_Handshake || client->mState == TInfoClient::eState_Connected);
    client->mState = TInfoClient::eState_Lost;
    qotNetConnection lost = client->mConnection;
    lost.RemoveListener(TResultDelegate(this, &CNetConnectionListener::OnClient));
    mReleaseList.push_back(lost);
    mClients.erase(mClients.begin() + (client - mClients.data()));
    if (report) {
      qotNetConnection self(this);
      NotifyWith(NetConnection::eResult_ClientLost, lost);
    }
  }
}

void CNetConnectionListener::OnReconnection(bool* accept, CNetConnectionAccepted*, const qotNetInt64&,
                                            CNetConnectionAccepted::EResult) {
  // Only a lost client could be taken over, and no client is ever held as lost.
  if (accept) *accept = false;
}

void CNetConnectionListener::OnAskLocalBroadcastingEnabled(qotNetResponseParams* params) {
  if (!params || params->mData.GetSize() != 1) return;
  if (TInfoClient* client = FindClient(params->mConnection.Get())) client->mBroadcast = params->mData.GetBuffer()[0] != 0;
}

void CNetConnectionListener::OnMessage(qotNetResponseParams* params) {
  if (!params || !params->mHeader || !params->mDesc.IsValid()) return;
  const u32 flags = u32(params->mHeader[2]) | u32(params->mHeader[3]) << 8;
  if (!(flags & kNetSendRelay)) return;
  // The connection's own messages are not a client's to pass on: relayed, a forged
  // "ResReconnecting" or "InfConnectionId" would cut off or rename the other clients.
  if (params->mDesc.GetId() < kNetMsgControlCount || params->mDesc == mAskLocalBroadcastingEnabled ||
      params->mDesc.GetName() == HashStringNS("InfConnectionId") || mNoRelay.contains(params->mDesc.GetName()))
    return;
  const TInfoClient* from = FindClient(params->mConnection.Get());
  if (!from || !InBroadcast(*from)) return;
  Broadcast(params->mDesc, params->mData, flags, params->mConnection.Get());
}

void CNetConnectionListener::AddNoRelay(const HashStringNS& name) {
  if (!name.IsEmpty() && !mNoRelay.contains(name)) mNoRelay.push_back(name);
}

bool CNetConnectionListener::CloseClient(const qotNetConnection& connection) {
  TInfoClient* client = FindClient(connection.Get());
  if (!client) return false;
  qotNetConnection self(this);
  if (mListener) mListener->RemoveClient(client->mSocket);
  const bool report = client->mState == TInfoClient::eState_Handshake || client->mState == TInfoClient::eState_Connected;
  client->mState = TInfoClient::eState_Lost;
  qotNetConnection lost = client->mConnection;
  lost.RemoveListener(TResultDelegate(this, &CNetConnectionListener::OnClient));
  mReleaseList.push_back(lost);
  mClients.erase(mClients.begin() + (client - mClients.data()));
  // Its socket goes with it: the peer sees the link close.
  lost.Get()->Close();
  if (report) NotifyWith(NetConnection::eResult_ClientLost, lost);
  return true;
}

void CNetConnectionListener::LimitUnadmitted(u32 maxClients, u32 timeOutMs) {
  mAdmission = true;
  // Zero would close every newcomer, the one about to be admitted too.
  mMaxUnadmitted = maxClients ? maxClients : 1;
  mUnadmittedTimeOutMs = timeOutMs;
  CloseUnadmitted();
}

bool CNetConnectionListener::AdmitClient(const qotNetConnection& connection) {
  TInfoClient* client = FindClient(connection.Get());
  if (!client) return false;
  client->mAdmitted = true;
  return true;
}

void CNetConnectionListener::CloseUnadmitted() {
  if (!mAdmission) return;
  const u64 now = sal::GetTickMs();
  u32 waiting = 0;
  for (const TInfoClient& client : mClients) waiting += client.mAdmitted ? 0 : 1;
  // The list is in the order of acceptance: past the count, the oldest go first (the newest are
  // the likeliest to be about to ask).
  dtl::vector<qotNetConnection> due;
  for (const TInfoClient& client : mClients) {
    if (client.mAdmitted) continue;
    const bool expired = mUnadmittedTimeOutMs && now - client.mAcceptedMs >= mUnadmittedTimeOutMs;
    if (waiting > mMaxUnadmitted || expired) {
      due.push_back(client.mConnection);
      --waiting;
    }
  }
  if (due.empty()) return;
  qotNetConnection self(this);
  for (const qotNetConnection& connection : due) CloseClient(connection);
}

void CNetConnectionListener::Broadcast(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags,
                                       const CNetConnection* except) {
  qotNetConnection self(this);
  // A send may end a client (and so change the list): each client present now is reached once.
  const dtl::vector<TInfoClient> clients = mClients;
  for (const TInfoClient& client : clients) {
    if (!client.mBroadcast || !InBroadcast(client) || client.mConnection.Get() == except) continue;
    // The receiver's own description of the id; the same name, as every client registry is bridged
    // to ours.
    qotNetMsgDesc target = client.mConnection.GetMsgReg().FindMsgById(desc.GetId());
    if (!target.IsValid() || !(target.GetName() == desc.GetName()))
      target = client.mConnection.FindMsg(desc.GetName(), desc.GetTypeId(), desc.GetSize());
    client.mConnection.Send(target, payload, flags);
  }
}

int CNetConnectionListener::ListenerUpdate(int, qotTask, dtl::any_ptr&) {
  qotNetConnection self(this);
  if (mState == eState_NotListening && sal::GetTickMs() - mLastFailTime > kListenRetryMs) {
    if (mAttempts < kListenAttempts) {
      ++mAttempts;
      if (TryListen())
        mState = eState_SocketCreated;
      else
        mLastFailTime = sal::GetTickMs();
    } else {
      mState = eState_Failed;
      Notify(NetConnection::eResult_CouldNotConnect);
    }
  }
  CloseUnadmitted();
  mMerged.clear();
  return ETaskState_Running;
}

}  // namespace qoz::qot
