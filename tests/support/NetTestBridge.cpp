#include "support/NetTestBridge.h"

#include "qot/net/NetRelayRecords.h"

namespace qoz::test {

namespace {

using TResult = qotNetConnection::TResultDelegate;

struct TBridgeMsg {
  const char* mName;
  const dtl::TTypeIdInfo* (*mType)();
  s32 mSize;
};

const dtl::TTypeIdInfo* NoType() { return nullptr; }

// Everything either side of a relayed connection says to the bridge or hears from it.
const TBridgeMsg kBridgeMsgs[] = {
    {"InfBridgeInfo", &dtl::TypeId<qot::TInfBridgeInfoMsg>::Get, qot::TInfBridgeInfoMsg::kSize},
    {"AskRemoteConnId", &NoType, 0},
    {"ResRemoteConnId", &dtl::TypeId<qotNetInt64>::Get, 8},
    {"AskAcceptNewClient", &dtl::TypeId<qot::TAskAcceptNewClientMsg>::Get, qot::TAskAcceptNewClientMsg::kSize},
    {"ResAcceptNewClient", &dtl::TypeId<qot::TResAcceptNewClientMsg>::Get, qot::TResAcceptNewClientMsg::kSize},
    {"InfClientLost", &dtl::TypeId<qot::TInfClientLostMsg>::Get, qot::TInfClientLostMsg::kSize},
    {"AskConnectRemoteListener", &dtl::TypeId<qotNetInt64>::Get, 8},
    {"ResConnectRemoteListener", &dtl::TypeId<qot::TResConnectRemoteListenerMsg>::Get,
     qot::TResConnectRemoteListenerMsg::kSize},
    {"InfListenerLost", &NoType, 0},
    {"AskBroadcastingEnabled", &dtl::TypeId<qot::TAskBroadcastingEnabled>::Get, qot::TAskBroadcastingEnabled::kSize},
    {"BroadcastMessage", &NoType, qot::kNetMsgVariable},
    {"BehalfRemoteConn", &NoType, qot::kNetMsgVariable},
    {"InfRegisterMessage", &NoType, qot::kNetMsgVariable},
};

}  // namespace

CNetTestBridge::~CNetTestBridge() { Stop(); }

bool CNetTestBridge::Start() {
  Stop();
  if (!mDirectory.Listen(0, TResult(this, &CNetTestBridge::OnDirectoryResult), 0) ||
      !mBridge.Listen(0, TResult(this, &CNetTestBridge::OnBridgeResult), 0))
    return false;
  mDirectory.FindMsg(HashStringNS("AskNextBridgeInfo"), nullptr, 0)
      .AddHandler(TNetMsgHandler(this, &CNetTestBridge::OnAskNextBridgeInfo));
  mResNextBridgeInfo =
      mDirectory.FindMsg(HashStringNS("ResNextBridgeInfo"), dtl::TypeId<qot::TResNextBridgeInfoMsg>::Get(),
                         qot::TResNextBridgeInfoMsg::kSize);
  // Registered before any link comes, so that the first message table gives every name its id.
  for (const TBridgeMsg& msg : kBridgeMsgs)
    mDescs[msg.mName] = mBridge.FindMsg(HashStringNS(msg.mName), msg.mType(), msg.mSize);
  Subscribe("ResRemoteConnId", &CNetTestBridge::OnResRemoteConnId);
  Subscribe("AskConnectRemoteListener", &CNetTestBridge::OnAskConnectRemoteListener);
  Subscribe("ResAcceptNewClient", &CNetTestBridge::OnResAcceptNewClient);
  Subscribe("AskBroadcastingEnabled", &CNetTestBridge::OnAskBroadcastingEnabled);
  Subscribe("BehalfRemoteConn", &CNetTestBridge::OnEnvelope);
  Subscribe("InfRegisterMessage", &CNetTestBridge::OnInfRegisterMessage);
  Subscribe("BroadcastMessage", &CNetTestBridge::OnBroadcastMessage);
  return true;
}

void CNetTestBridge::Stop() {
  mLinks.clear();
  mDescs.clear();
  mResNextBridgeInfo = qotNetMsgDesc();
  mDirectory.Reset();
  mBridge.Reset();
  mDirectoryUp = mBridgeUp = false;
}

void CNetTestBridge::Subscribe(const char* name, void (CNetTestBridge::*handler)(qotNetResponseParams*)) {
  mDescs[name].AddHandler(TNetMsgHandler(this, handler));
}

bool CNetTestBridge::SendTo(const qotNetConnection& to, const char* name, const qotNetData& payload) {
  const auto found = mDescs.find(name);
  return found != mDescs.end() && to.Send(found->second, payload, 0);
}

bool CNetTestBridge::SendRaw(const qotNetConnection& to, const char* name, const void* bytes, size_t size) {
  const auto found = mDescs.find(name);
  if (found == mDescs.end()) return false;
  const qotNetMsgDesc& desc = found->second;
  const qotNetData payload =
      qotNetData::CreateWithData(desc.GetTypeId(), desc.GetSize() > 0 ? desc.GetSize() : -2, bytes, s32(size));
  return payload.IsValid() && to.Send(desc, payload, 0);
}

CNetTestBridge::TLink* CNetTestBridge::FindLink(const qotNetConnection& connection) {
  for (TLink& link : mLinks)
    if (link.mConn == connection) return &link;
  return nullptr;
}

CNetTestBridge::TLink* CNetTestBridge::FindListenerById(const qotNetInt64& id) {
  for (TLink& link : mLinks)
    if (link.mKind == eLink_Listener && link.mListenerId == id) return &link;
  return nullptr;
}

CNetTestBridge::TLink* CNetTestBridge::FindListener() {
  for (TLink& link : mLinks)
    if (link.mKind == eLink_Listener) return &link;
  return nullptr;
}

CNetTestBridge::TLink* CNetTestBridge::FindClient(size_t index) {
  for (TLink& link : mLinks)
    if (link.mKind == eLink_Client && index-- == 0) return &link;
  return nullptr;
}

void CNetTestBridge::OnDirectoryResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
  if (result == NetConnection::eResult_Connected) mDirectoryUp = true;
}

void CNetTestBridge::OnAskNextBridgeInfo(qotNetResponseParams* params) {
  qot::TResNextBridgeInfoMsg info;
  qot::FillBridgeHost(info.mHost, mNextHost.c_str());
  info.mPort = u16(GetBridgePort());
  u8 bytes[qot::TResNextBridgeInfoMsg::kSize];
  info.Write(bytes);
  if (mNextRaw.size() == sizeof(bytes)) std::copy(mNextRaw.begin(), mNextRaw.end(), bytes);
  params->mConnection.Send(
      mResNextBridgeInfo,
      qotNetData::CreateWithData(mResNextBridgeInfo.GetTypeId(), s32(sizeof(bytes)), bytes, s32(sizeof(bytes))), 0);
}

void CNetTestBridge::OnBridgeResult(qotNetConnection&, qotNetConnection& other, NetConnection::EResult result) {
  if (result == NetConnection::eResult_Connected) mBridgeUp = true;
  if (result == NetConnection::eResult_NewClient) {
    TLink link;
    link.mConn = other;
    mLinks.push_back(link);
    qot::TInfBridgeInfoMsg info;
    info.mPort = u16(GetBridgePort());
    qot::FillBridgeHost(info.mHost, "127.0.0.1");
    SendTo(other, "InfBridgeInfo", qot::MakeRelayMsg(info));
    SendTo(other, "AskRemoteConnId", qotNetData());
  }
  if (result == NetConnection::eResult_ClientLost) {
    TLink* lost = FindLink(other);
    if (!lost) return;
    const TLink gone = *lost;
    mLinks.erase(mLinks.begin() + (lost - mLinks.data()));
    if (gone.mKind == eLink_Client && gone.mJoined) {
      if (TLink* listener = FindListenerById(gone.mListenerId)) {
        qot::TInfClientLostMsg msg;
        msg.mId = gone.mBehalfId;
        SendTo(listener->mConn, "InfClientLost", qot::MakeRelayMsg(msg));
      }
    } else if (gone.mKind == eLink_Listener) {
      for (TLink& link : mLinks)
        if (link.mKind == eLink_Client && link.mListenerId == gone.mListenerId)
          SendTo(link.mConn, "InfListenerLost", qotNetData());
    }
  }
}

void CNetTestBridge::OnResRemoteConnId(qotNetResponseParams* params) {
  TLink* link = FindLink(params->mConnection);
  qotNetInt64 id;
  if (!link || !qot::ReadNetIdMsg(params->mData, id)) return;
  link->mKind = eLink_Listener;
  link->mListenerId = id;
}

void CNetTestBridge::OnAskConnectRemoteListener(qotNetResponseParams* params) {
  TLink* link = FindLink(params->mConnection);
  qotNetInt64 id;
  if (!link || !qot::ReadNetIdMsg(params->mData, id)) return;
  link->mKind = eLink_Client;
  link->mListenerId = id;
  TLink* listener = FindListenerById(id);
  if (!listener || mRefuseClients) {
    qot::TResConnectRemoteListenerMsg refused;
    refused.mResult = 0;
    SendTo(link->mConn, "ResConnectRemoteListener", qot::MakeRelayMsg(refused));
    return;
  }
  link->mClientId = qotNetInt64(static_cast<unsigned long long>(mNextClientId++));
  qot::TAskAcceptNewClientMsg ask;
  ask.mClientId = link->mClientId;
  SendTo(listener->mConn, "AskAcceptNewClient", qot::MakeRelayMsg(ask));
}

void CNetTestBridge::OnResAcceptNewClient(qotNetResponseParams* params) {
  qot::TResAcceptNewClientMsg accepted;
  if (!qot::ReadRelayMsg(params->mData, accepted)) return;
  for (TLink& link : mLinks) {
    if (link.mKind != eLink_Client || !(link.mClientId == accepted.mClientId)) continue;
    link.mBehalfId = accepted.mNewId;
    link.mJoined = true;
    qot::TResConnectRemoteListenerMsg answer;
    answer.mId = accepted.mNewId;
    answer.mResult = 1;
    SendTo(link.mConn, "ResConnectRemoteListener", qot::MakeRelayMsg(answer));
    return;
  }
}

void CNetTestBridge::OnAskBroadcastingEnabled(qotNetResponseParams* params) {
  qot::TAskBroadcastingEnabled ask;
  TLink* link = FindLink(params->mConnection);
  if (link && qot::ReadRelayMsg(params->mData, ask)) link->mBroadcast = ask.mEnabled != 0;
}

void CNetTestBridge::OnEnvelope(qotNetResponseParams* params) {
  TLink* from = FindLink(params->mConnection);
  if (!from) return;
  if (from->mKind == eLink_Client && from->mJoined) {
    if (TLink* listener = FindListenerById(from->mListenerId)) {
      ++mEnvelopesForwarded;
      SendTo(listener->mConn, "BehalfRemoteConn", params->mData);
    }
    return;
  }
  qotNetInt64 id;
  if (from->mKind != eLink_Listener || !qot::CNetEnvelopeReader::PeekId(params->mData, id)) return;
  for (TLink& link : mLinks) {
    if (link.mKind == eLink_Client && link.mJoined && link.mBehalfId == id && link.mListenerId == from->mListenerId) {
      ++mEnvelopesForwarded;
      SendTo(link.mConn, "BehalfRemoteConn", params->mData);
    }
  }
}

void CNetTestBridge::OnInfRegisterMessage(qotNetResponseParams* params) {
  TLink* from = FindLink(params->mConnection);
  if (!from || from->mKind != eLink_Listener) return;
  const qotNetInt64 listenerId = from->mListenerId;
  for (TLink& link : mLinks) {
    if (link.mKind == eLink_Client && link.mJoined && link.mListenerId == listenerId) {
      ++mTablesForwarded;
      SendTo(link.mConn, "InfRegisterMessage", params->mData);
    }
  }
}

void CNetTestBridge::OnBroadcastMessage(qotNetResponseParams* params) {
  TLink* from = FindLink(params->mConnection);
  if (!from || from->mKind != eLink_Listener) return;
  const qotNetInt64 listenerId = from->mListenerId;
  for (TLink& link : mLinks)
    if (link.mKind == eLink_Client && link.mJoined && link.mBroadcast && link.mListenerId == listenerId)
      SendTo(link.mConn, "BehalfRemoteConn", params->mData);
}

}  // namespace qoz::test
