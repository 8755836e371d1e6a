#include "com/debug/CDebugMgr_NetServer.h"

#include <cerrno>
#include <cstring>

#include "qot/debug/CDebugService.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "sal/net/socket.h"

namespace qoz::qot::dbg {

namespace {

constexpr char kServiceType[] = "_QOZ_RemoteControlv02._tcp";
constexpr char kDomain[] = "local";

// Compares without stopping at the first difference, so the time taken does not tell how much of
// a guessed secret was right.
bool SameSecret(const char* given, u32 givenLength, const char* expected) {
  const u32 length = sal::StrLen(expected);
  u32 difference = givenLength ^ length;
  for (u32 i = 0; i < length; ++i) difference |= u32(u8(expected[i]) ^ u8(i < givenLength ? given[i] : 0));
  return difference == 0 && length > 0;
}

// A resource payload as a resource, held while the lock lives.
struct TReceivedRes {
  res::CRes* resource = nullptr;
  ~TReceivedRes() {
    if (resource) resource->ReleaseRef();
  }
  resLock Load(const qotNetData& data) {
    if (!data.IsValid() || data.GetTypeId() != dtl::TypeId<res::CRes>::Get()) return resLock();
    resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    if (!resource) return resLock();
    resource->AddRef();
    if (!data.ToRes(*resource)) return resLock();
    return resLock(resource);
  }
};

// Appends a piece when it fits whole, with its terminator, in what the buffer has left.
void AppendWhole(char* out, u32 size, const char* piece) {
  const u32 used = sal::StrLen(out);
  const u32 length = sal::StrLen(piece);
  if (used + length + 1 <= size) sal::MemCopy(out + used, piece, length + 1);
}

}  // namespace

bool TDebugServerSettings::IsLoopback() const {
  u32 address = 0;
  if (!sal::ParseIPv4(mBind, &address)) return false;
  // Network order: the first byte of the address is its lowest.
  return (address & 0xFF) == 127;
}

CDebugMgr_NetServer::~CDebugMgr_NetServer() {
  CDebugMgr_NetServer::Shutdown();
  mClients.clear();
  mPublished = qotNetService();
}

bool CDebugMgr_NetServer::Init(u16 port) {
  mStartError[0] = 0;
  if (!CDebugMgr::Init()) {
    Shutdown();
    return false;
  }
  mPort = port;
  u32 address = 0;
  if (!sal::ParseIPv4(mSettings.mBind, &address)) {
    sal::SPrintf(mStartError, s32(sizeof mStartError), "\"%s\" is not an IPv4 address", mSettings.mBind);
    Shutdown();
    return false;
  }
  // Whoever reaches the server drives the game: beyond this machine only with a secret.
  if (!mSettings.IsLoopback() && !mSettings.mSecret[0]) {
    sal::SPrintf(mStartError, s32(sizeof mStartError), "binding %s needs \"Secret\" in \"Dbg_Server\"",
                 mSettings.mBind);
    Shutdown();
    return false;
  }
  if (!Listen(1)) {
    sal::SPrintf(mStartError, s32(sizeof mStartError), "cannot listen on %s:%u", mSettings.mBind, u32(port));
    Shutdown();
    return false;
  }
  mFirstClientSeen = false;
  mRepublishPending = false;
  mRepublish.Start(kRepublishMs, kRepublishChecks);
  mState = eState_Listening;
  return true;
}

bool CDebugMgr_NetServer::Listen(u8 option) {
  qotNetConnection listener;
  if (!listener.Listen(mPort, qotNetConnection::TResultDelegate(this, &CDebugMgr_NetServer::OnConnectionEvent),
                       option, mSettings.mBind))
    return false;
  mListenOption = option;
  listener.LimitUnadmitted(kMaxUnadmitted, kUnadmittedMs);
  SetConnection(listener);
  // The listener may be ready at once; its messages are registered either way.
  RegisterControlMessages();
  return true;
}

void CDebugMgr_NetServer::Shutdown() {
  if (!IsInitialised()) return;
  if (mPublished.IsValid()) {
    mPublished.RemoveListener(INetService::TListener(this, &CDebugMgr_NetServer::OnPublishResult));
    mPublished.Unpublish();
    if (INetService* service = mPublished.Get()) service->Stop();
  }
  mPublished = qotNetService();
  const qotNetConnection listener = GetConnection();
  if (listener.IsValid())
    listener.RemoveListener(qotNetConnection::TResultDelegate(this, &CDebugMgr_NetServer::OnConnectionEvent));
  GetMsgDescContainer() = qotNetMsgDescContainer();
  mSubscribeResponse = qotNetMsgDesc();
  mResponseVersion = qotNetMsgDesc();
  mClients.clear();
  CDebugMgr_Net::Shutdown();
}

void CDebugMgr_NetServer::BuildServiceName(char* out, const char* publishName, const char* deviceName,
                                           const char* applicationName) {
  out[0] = 0;
  if (publishName && publishName[0]) {
    AppendWhole(out, kServiceNameSize, publishName);
    AppendWhole(out, kServiceNameSize, "-");
  }
  char device[256];
  sal::SPrintf(device, s32(sizeof device), "%s", deviceName ? deviceName : "");
  AppendWhole(out, kServiceNameSize, device);
  AppendWhole(out, kServiceNameSize, "-");
  AppendWhole(out, kServiceNameSize, applicationName ? applicationName : "");
}

bool CDebugMgr_NetServer::PublishService(const char* publishName, const char* applicationName) {
  if (!IsInitialised()) return false;
  BuildServiceName(mPublishName, publishName, sal::GetDeviceName(), applicationName);
  if (mPublished.IsValid()) {
    mPublished.RemoveListener(INetService::TListener(this, &CDebugMgr_NetServer::OnPublishResult));
    mPublished.Unpublish();
  }
  if (!qotNetService::Create(mPublished, s32(GetPort()), kDomain, kServiceType, mPublishName,
                             INetService::TListener(this, &CDebugMgr_NetServer::OnPublishResult)))
    return false;
  PublishServices();
  return mPublished.Publish() != 0;
}

void CDebugMgr_NetServer::OnPublishResult(qotNetService&, INetService::EResult result) {
  if (result != INetService::eFailed) return;
  mRepublishPending = true;
  mRepublish.Restart();
}

u16 CDebugMgr_NetServer::GetPort() const { return u16(GetConnection().GetPort()); }

void CDebugMgr_NetServer::OnConnectionEvent(qotNetConnection&, qotNetConnection& other,
                                            NetConnection::EResult result) {
  switch (s32(result)) {
    case NetConnection::eResult_Connected:
      RegisterControlMessages();
      break;
    case NetConnection::eResult_CouldNotConnect:
      mState = eState_ListenFailed;
      break;
    case NetConnection::eResult_NewClient:
      if (!mFirstClientSeen) {
        mFirstClientSeen = true;
        GetConnection().SetBufferSize(0, 1, kSendBufferBytes);
      }
      mClients.push_back(other);
      break;
    // 8: a client that another server took over; the engine reports 6 alone today.
    case NetConnection::eResult_ClientLost:
    case 8: {
      qotNetConnection gone = other;
      NotifyConnectionClosed(gone);
      for (u32 i = 0; i < mClients.size(); ++i) {
        if (mClients[i] != gone) continue;
        mClients.erase(mClients.begin() + i);
        break;
      }
      break;
    }
    default:
      break;
  }
}

void CDebugMgr_NetServer::RegisterControlMessages() {
  qotNetMsgDescContainer& container = GetMsgDescContainer();
  const qotNetConnection& listener = GetConnection();
  if (!listener.IsValid() || !container.Attach(listener.GetMsgReg())) return;
  container.SetDefaultHandler(TNetMsgHandler(this, &CDebugMgr_NetServer::OnControlMessage));
  container.SubscribeRes(HashStringNS("MsgSuscribe"));
  container.SubscribeData(HashStringNS("MsgCheckVersion"));
  mSubscribeResponse = GetMsgDescRes("MsgSuscribeResponse");
  mResponseVersion = GetMsgDesc("MsgResponseVersion", nullptr);
}

void CDebugMgr_NetServer::OnControlMessage(qotNetResponseParams* params) {
  // The services' own handlers hear a message through the dispatcher on its description; calling
  // it from here too would run them twice.
  if (!params || !params->mConnection.IsValid()) return;
  qotNetConnection from = params->mConnection;
  const HashStringNS name = params->mDesc.GetName();
  if (name == HashStringNS("MsgCheckVersion")) OnCheckVersion(from);
  else if (name == HashStringNS("MsgSuscribe")) OnSubscribe(from, params->mData);
}

void CDebugMgr_NetServer::OnCheckVersion(qotNetConnection& from) {
  char version[kVersionBytes] = {};
  sal::SPrintf(version, s32(sizeof version), "%s", GetName().c_str());
  SendRaw(mResponseVersion, version, s32(sizeof version), from, 0);
}

void CDebugMgr_NetServer::CloseClient(const qotNetConnection& client) { GetConnection().CloseClient(client); }

bool CDebugMgr_NetServer::ReadSubscription(const qotNetData& data, const char* secret, TSubscription& out) {
  out = TSubscription();
  TReceivedRes received;
  const resLock root = received.Load(data);
  if (!root.IsValid()) return false;
  const resLock services = root.DictFind("Services");
  if (services.GetType() != res::TYPE_ARRAY) return false;
  // A request larger than any client of this system makes is not answered at all.
  if (services.GetSize() > kMaxSubscribeNames) return false;
  for (u32 i = 0; i < services.GetSize(); ++i) {
    const char* text = services.Item(i).AsString("");
    if (sal::StrLen(text) > kMaxServiceNameLength) return false;
  }
  out.mAdmitted = true;
  if (secret && secret[0]) {
    const char* given = root.DictFind("Secret").AsString("");
    out.mAdmitted = SameSecret(given, sal::StrLen(given), secret);
  }
  for (u32 i = 0; i < services.GetSize(); ++i) {
    const HashStringNS name(services.Item(i).AsString(""));
    if (!name.IsEmpty()) out.mNames.push_back(name);
  }
  return true;
}

void CDebugMgr_NetServer::OnSubscribe(qotNetConnection& from, const qotNetData& data) {
  TSubscription request;
  if (!ReadSubscription(data, mSettings.mSecret, request)) return;
  if (request.mAdmitted) GetConnection().AdmitClient(from);

  res::EditRes edit;
  res::CEditResRef answerRoot = edit.GetRoot();
  res::CEditResRef list = edit.NewCell(res::TYPE_ARRAY);
  dtl::vector<HashStringNS> subscribed;
  for (const HashStringNS& service : request.mNames) {
    const int result = request.mAdmitted ? SubscribeService(service, from) : 0;
    res::CEditResRef entry = edit.NewCell(res::TYPE_DICT);
    entry.AddPair(HashStringNS("Service"), service);
    entry.AddPair(HashStringNS("Suscribed"), result);
    list.AddCell(entry);
    if (result == 1) subscribed.push_back(service);
  }
  answerRoot.AddPairCell(HashStringNS("Services"), list);
  res::CRes* answer = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (answer) {
    answer->AddRef();
    if (res::EditRes::ToRes(edit, *answer)) SendRes(mSubscribeResponse, *answer, from, 0);
    answer->ReleaseRef();
  }
  if (!request.mAdmitted) {
    CloseClient(from);
    return;
  }
  // The buffered messages follow the answer.
  for (const HashStringNS& service : subscribed) NotifySubscribed(service, from);
}

void CDebugMgr_NetServer::SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) {
  if (mClients.empty() || size < 0 || (size > 0 && !data)) return;
  const qotNetData block = size > 0 ? qotNetData::CreateWithData(nullptr, kNetDataVariable, data, size)
                                    : qotNetData::Create(nullptr, kNetDataVariable);
  if (!block.IsValid()) return;
  const dtl::vector<qotNetConnection> clients = mClients;
  for (const qotNetConnection& client : clients) client.Send(desc, block, ToNetSendFlags(flags));
}

void CDebugMgr_NetServer::SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) {
  const qotNetData block = qotNetData::CreateFromRes(resource, 0, false);
  if (!block.IsValid()) return;
  const dtl::vector<qotNetConnection> clients = mClients;
  for (const qotNetConnection& client : clients) client.Send(desc, block, ToNetSendFlags(flags));
}

void CDebugMgr_NetServer::SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags) {
  const qotNetData block = qotNetData::CreateFromPropTable(table);
  if (!block.IsValid()) return;
  const dtl::vector<qotNetConnection> clients = mClients;
  for (const qotNetConnection& client : clients) client.Send(desc, block, ToNetSendFlags(flags));
}

bool CDebugMgr_NetServer::IsConnected() {
  const qotNetConnection& listener = GetConnection();
  return listener.IsValid() && listener.GetClientCount() > 0;
}

void CDebugMgr_NetServer::UpdateServices() {
  CDebugMgr::UpdateServices();
  if (!IsInitialised()) return;
  if (mRepublishPending && mRepublish.HasExpired()) {
    mRepublishPending = false;
    if (mPublished.IsValid()) mPublished.Publish();
  }
  if (mState != eState_ListenFailed) return;
  const qotNetConnection old = GetConnection();
  if (old.IsValid())
    old.RemoveListener(qotNetConnection::TResultDelegate(this, &CDebugMgr_NetServer::OnConnectionEvent));
  SetConnection(qotNetConnection());
  // The new listener hands out no multicast channel.
  if (!Listen(0)) return;
  mState = eState_Listening;
  RebindHandlers();
}

void CDebugMgr_NetServer::OnServiceAdded() { PublishServices(); }
void CDebugMgr_NetServer::OnServiceRemoved() { PublishServices(); }

void CDebugMgr_NetServer::PublishServices() {
  CPropTable* desc = mPublished.IsValid() ? mPublished.GetDesc() : nullptr;
  if (!desc) return;
  dtl::vector<HashStringNS> names;
  for (u32 i = 0; i < GetServiceCount(); ++i) {
    CDebugService* service = GetService(i);
    if (service && service->IsEnabled()) names.push_back(service->GetName());
  }
  desc->AddUnique<dtl::vector<HashStringNS>>(HashStringNS("Dbg_Services"), names, true);
}

}  // namespace qoz::qot::dbg
