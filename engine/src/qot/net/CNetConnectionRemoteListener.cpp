// The remote listener: a server reached through a bridge. The directory names the bridge; the
// bridge announces clients, for each of which a behalf connection is made.
#include "qot/net/CNetConnectionRelayed.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::qot {

namespace {

bool IsLoss(NetConnection::EResult result) {
  return result == NetConnection::eResult_Lost || result == NetConnection::eResult_Error ||
         result == NetConnection::eResult_CouldNotConnect || result == NetConnection::eResult_Incompatible;
}

}  // namespace

CNetConnectionRemoteListener::~CNetConnectionRemoteListener() { CNetConnectionRemoteListener::Close(); }

bool CNetConnectionRemoteListener::Start(const char* host, u32 port, const TResultDelegate& delegate) {
  Close();
  mState = eState_Created;
  if (!mRegistry.Init(1) || !Init(delegate, mRegistry)) {
    Close();
    return false;
  }
  if (!mDirectory.Connect(host, port, TResultDelegate(this, &CNetConnectionRemoteListener::OnDirectoryResult), false)) {
    Close();
    return false;
  }
  mDirectoryMsgs.Attach(mDirectory.GetMsgReg());
  mDirectoryMsgs.SetDefaultHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnDirectoryMsg));
  mDirectoryMsgs.Subscribe(HashStringNS("AskNextBridgeInfo"));
  mDirectoryMsgs.SubscribeTyped(HashStringNS("ResNextBridgeInfo"), dtl::TypeId<TResNextBridgeInfoMsg>::Get(),
                                TResNextBridgeInfoMsg::kSize);
  mState = eState_AskingDirectory;
  mDirectory.SendEmpty(mDirectoryMsgs.GetMsgDesc(HashStringNS("AskNextBridgeInfo")), kRelaySendFlags);
  return true;
}

void CNetConnectionRemoteListener::DropDirectory() {
  mDirectoryMsgs = qotNetMsgDescContainer();
  if (!mDirectory.IsValid()) return;
  mDirectory.RemoveListener(TResultDelegate(this, &CNetConnectionRemoteListener::OnDirectoryResult));
  // The directory talker may be the one calling us: its handle goes at the next update.
  if (mOpen) mReleaseList.push_back(mDirectory);
  mDirectory.Reset();
}

void CNetConnectionRemoteListener::Close() {
  if (mOpen) {
    DropDirectory();
    mAskAcceptNewClientDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnAskAcceptNewClient));
    mInfClientLostDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnInfClientLost));
    mInfBridgeInfoDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnInfBridgeInfo));
    mAskRemoteConnIdDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnAskRemoteConnId));
    // A behalf connection cannot work without its listener; one the application still holds must
    // not keep the bridge link open either.
    dtl::vector<qotNetConnection> behalfs;
    behalfs.swap(mBehalfs);
    for (const qotNetConnection& behalf : behalfs) {
      behalf.RemoveListener(TResultDelegate(this, &CNetConnectionRemoteListener::OnBehalfResult));
      behalf.Get()->Close();
    }
    if (mRegistry.Get()) mRegistry.Get()->Reset();
    mBridge.RemoveListener(TResultDelegate(this, &CNetConnectionRemoteListener::OnBridgeResult));
    mBridge.Reset();
  }
  CNetConnection::Close();
}

HashStringNS CNetConnectionRemoteListener::GetAddress() const { return mBridge.GetAddress(); }

void CNetConnectionRemoteListener::Fail() {
  mState = eState_Failed;
  Notify(NetConnection::eResult_Error);
}

void CNetConnectionRemoteListener::OnDirectoryMsg(qotNetResponseParams* params) {
  if (!params || mState != eState_AskingDirectory || !(params->mDesc.GetName() == HashStringNS("ResNextBridgeInfo")))
    return;
  TResNextBridgeInfoMsg info;
  TBridgeHost host;
  if (!ReadRelayMsg(params->mData, info)) return;
  // The directory's host field need not be terminated: at most its 64 characters are used.
  CopyBridgeHost(host, info.mHost);
  if (!host[0] ||
      !mBridge.Connect(host, info.mPort, TResultDelegate(this, &CNetConnectionRemoteListener::OnBridgeResult), false)) {
    Fail();
    return;
  }
  UseBridge();
  mState = eState_ConnectingBridge;
}

bool CNetConnectionRemoteListener::StartOnBridge(const qotNetConnection& bridge, const TResultDelegate& delegate) {
  Close();
  mState = eState_Created;
  if (!bridge.IsValid() || !mRegistry.Init(1) || !Init(delegate, mRegistry)) {
    Close();
    return false;
  }
  mBridge = bridge;
  mBridge.AddListener(TResultDelegate(this, &CNetConnectionRemoteListener::OnBridgeResult));
  UseBridge();
  mState = eState_BridgeConnected;
  return true;
}

void CNetConnectionRemoteListener::UseBridge() {
  const auto find = [this](const char* name, const dtl::TTypeIdInfo* type, s32 size) {
    return mBridge.FindMsg(HashStringNS(name), type, size);
  };
  mAskAcceptNewClientDesc =
      find("AskAcceptNewClient", dtl::TypeId<TAskAcceptNewClientMsg>::Get(), TAskAcceptNewClientMsg::kSize);
  mInfClientLostDesc = find("InfClientLost", dtl::TypeId<TInfClientLostMsg>::Get(), TInfClientLostMsg::kSize);
  mInfBridgeInfoDesc = find("InfBridgeInfo", dtl::TypeId<TInfBridgeInfoMsg>::Get(), TInfBridgeInfoMsg::kSize);
  mAskRemoteConnIdDesc = find("AskRemoteConnId", nullptr, 0);
  mResRemoteConnIdDesc = find("ResRemoteConnId", dtl::TypeId<qotNetInt64>::Get(), 8);
  mAskBroadcastingEnabledDesc =
      find("AskBroadcastingEnabled", dtl::TypeId<TAskBroadcastingEnabled>::Get(), TAskBroadcastingEnabled::kSize);
  mBroadcastMessageDesc = find("BroadcastMessage", nullptr, kNetMsgVariable);
  mAskAcceptNewClientDesc.AddHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnAskAcceptNewClient));
  mInfClientLostDesc.AddHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnInfClientLost));
  mInfBridgeInfoDesc.AddHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnInfBridgeInfo));
  mAskRemoteConnIdDesc.AddHandler(TNetMsgHandler(this, &CNetConnectionRemoteListener::OnAskRemoteConnId));
  mOwnId.NewId();
}

void CNetConnectionRemoteListener::OnDirectoryResult(qotNetConnection&, qotNetConnection&,
                                                     NetConnection::EResult result) {
  if (mState == eState_AskingDirectory && IsLoss(result)) Fail();
}

void CNetConnectionRemoteListener::OnBridgeResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
  // The application may drop its last handle while it hears a result; this pass goes on.
  const qotNetConnection self(this);
  switch (result) {
    case NetConnection::eResult_Connected:
      DropDirectory();
      if (mState == eState_ConnectingBridge) mState = eState_BridgeConnected;
      break;
    case NetConnection::eResult_Lost:
    case NetConnection::eResult_Error: {
      mClosing = true;
      // Each behalf connection reports its own loss; the list goes without result 6.
      dtl::vector<qotNetConnection> behalfs;
      behalfs.swap(mBehalfs);
      for (const qotNetConnection& behalf : behalfs) {
        static_cast<CNetConnectionBehalf*>(behalf.Get())->OnLost();
        mReleaseList.push_back(behalf);
      }
      Notify(result);
      mClosing = false;
      for (const qotNetConnection& behalf : behalfs) behalf.Get()->Close();
      break;
    }
    case NetConnection::eResult_CouldNotConnect:
    case NetConnection::eResult_Incompatible:
      Fail();
      break;
    default:
      break;
  }
}

void CNetConnectionRemoteListener::OnInfBridgeInfo(qotNetResponseParams* params) {
  TInfBridgeInfoMsg info;
  if (!params || !ReadRelayMsg(params->mData, info)) return;
  mBridgePort = info.mPort;
  CopyBridgeHost(mBridgeHost, info.mHost);
  // A second announcement only updates where the bridge is reached.
  if (mState == eState_Registered) return;
  mId = mOwnId;
  mState = eState_Registered;
  OnConnected(false);
}

void CNetConnectionRemoteListener::OnAskRemoteConnId(qotNetResponseParams*) {
  mBridge.Send(mResRemoteConnIdDesc, MakeNetIdMsg(mOwnId), kRelaySendFlags);
}

void CNetConnectionRemoteListener::OnAskAcceptNewClient(qotNetResponseParams* params) {
  TAskAcceptNewClientMsg ask;
  if (!params || !ReadRelayMsg(params->mData, ask)) return;
  CNetConnectionBehalf* behalf = cfg::CreateObject<CNetConnectionBehalf>(0);
  if (!behalf) return;
  const qotNetConnection handle(behalf);
  if (behalf->Start(mBridge, mRegistry, ask.mClientId,
                    TResultDelegate(this, &CNetConnectionRemoteListener::OnBehalfResult), mBridgePort))
    mBehalfs.push_back(handle);
}

void CNetConnectionRemoteListener::DropBehalf(u32 index) {
  mBehalfs[index].RemoveListener(TResultDelegate(this, &CNetConnectionRemoteListener::OnBehalfResult));
  mReleaseList.push_back(mBehalfs[index]);
  mBehalfs.erase(mBehalfs.begin() + index);
}

void CNetConnectionRemoteListener::OnInfClientLost(qotNetResponseParams* params) {
  TInfClientLostMsg lost;
  if (!params || !ReadRelayMsg(params->mData, lost)) return;
  const qotNetConnection self(this);
  for (u32 i = mBehalfs.size(); i-- > 0;) {
    if (i >= mBehalfs.size() || !(mBehalfs[i].GetId() == lost.mId)) continue;
    const qotNetConnection behalf = mBehalfs[i];
    DropBehalf(i);
    NotifyWith(NetConnection::eResult_ClientLost, behalf);
    behalf.Get()->Close();
  }
}

void CNetConnectionRemoteListener::OnBehalfResult(qotNetConnection& connection, qotNetConnection&,
                                                  NetConnection::EResult result) {
  if (result == NetConnection::eResult_Connected) {
    NotifyWith(NetConnection::eResult_NewClient, connection);
    return;
  }
  if ((result != NetConnection::eResult_Lost && result != NetConnection::eResult_Error) || mClosing) return;
  for (u32 i = 0; i < mBehalfs.size(); ++i) {
    if (!(mBehalfs[i] == connection)) continue;
    const qotNetConnection behalf = mBehalfs[i];
    DropBehalf(i);
    NotifyWith(NetConnection::eResult_ClientLost, behalf);
    behalf.Get()->Close();
    return;
  }
}

bool CNetConnectionRemoteListener::SendBroadcast(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags,
                                                 bool now) {
  if (!(flags & kNetSendRelay) || !mBridge.IsValid()) return false;
  const qotNetData envelope = WrapNetEnvelope(mOwnId, desc, payload, flags);
  if (!envelope.IsValid()) return false;
  return now ? mBridge.Get()->SendNow(mBroadcastMessageDesc, envelope, kRelaySendFlags)
             : mBridge.Send(mBroadcastMessageDesc, envelope, kRelaySendFlags);
}

bool CNetConnectionRemoteListener::Send(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return SendBroadcast(desc, payload, flags, false);
}

bool CNetConnectionRemoteListener::SendNow(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  return SendBroadcast(desc, payload, flags, true);
}

void CNetConnectionRemoteListener::SetBufferSize(s32 selector, s32 which, s32 bytes) {
  mBridge.SetBufferSize(selector, which, bytes);
}

}  // namespace qoz::qot
