#include "com/comMatchMaking.h"

#include "com/CMatchBrowser.h"
#include "com/comMatchServer.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/qotNetData.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz {

namespace com {

const TMatchMakingMsg kMatchMakingMsgs[18] = {
    {"NewServer", eMsgPayload_ServerInfo, false},
    {"ServerLost", eMsgPayload_Id, false},
    {"ServerCreatesMatch", eMsgPayload_Table, false},
    {"PlayerLost", eMsgPayload_Table, false},
    {"NewPlayer", eMsgPayload_Table, false},
    {"PlayerUpdated", eMsgPayload_Table, false},
    {"CreateBrowser", eMsgPayload_Res, false},
    {"RemoveBrowser", eMsgPayload_Id, false},
    {"NewPlayerQuickMatch", eMsgPayload_Table, false},
    {"PlayerCancelQuickMatch", eMsgPayload_None, false},
    {"ServerAccepted", eMsgPayload_Id, true},
    {"MatchAccepted", eMsgPayload_Id, true},
    {"NewMatch", eMsgPayload_Table, true},
    {"MatchUpdated", eMsgPayload_Table, true},
    {"MatchLost", eMsgPayload_Res, true},
    {"CreateServerQuickMatch", eMsgPayload_Table, true},
    {"JoinQuickMatch", eMsgPayload_Table, true},
    {"NoMatchesQuickMatchFound", eMsgPayload_None, true},
};

void RegisterMatchMakingMsg(qotNetMsgDescContainer& container, const TMatchMakingMsg& msg, bool subscribe) {
  const qot::HashStringNS name(msg.mName);
  switch (msg.mPayload) {
    case eMsgPayload_Id:
      if (subscribe) container.SubscribeTyped(name, dtl::TypeId<qotNetInt64>::Get(), 8);
      else container.RegisterMsgTyped(name, dtl::TypeId<qotNetInt64>::Get(), 8);
      break;
    case eMsgPayload_ServerInfo:
      if (subscribe) container.SubscribeTyped(name, dtl::TypeId<comServerInfo>::Get(), s32(comServerInfo::kWireSize));
      else container.RegisterMsgTyped(name, dtl::TypeId<comServerInfo>::Get(), s32(comServerInfo::kWireSize));
      break;
    case eMsgPayload_Table:
      if (subscribe) container.SubscribePropTable(name);
      else container.RegisterMsgPropTable(name);
      break;
    case eMsgPayload_Res:
      if (subscribe) container.SubscribeRes(name);
      else container.RegisterMsgRes(name);
      break;
    default:
      if (subscribe) container.Subscribe(name);
      else container.RegisterMsg(name);
      break;
  }
}

qotNetData MakeIdPayload(const qotNetInt64& id) {
  u8 bytes[8];
  for (u32 i = 0; i < 4; ++i) {
    bytes[i] = u8(id.mLow >> (8 * i));
    bytes[4 + i] = u8(id.mHigh >> (8 * i));
  }
  return qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, bytes, 8);
}

bool ReadIdPayload(const qotNetData& payload, qotNetInt64& out) {
  if (!payload.IsValid() || payload.GetTypeId() != dtl::TypeId<qotNetInt64>::Get() || payload.GetSize() != 8 ||
      !payload.GetBuffer())
    return false;
  const u8* b = payload.GetBuffer();
  out.mLow = u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
  out.mHigh = u32(b[4]) | u32(b[5]) << 8 | u32(b[6]) << 16 | u32(b[7]) << 24;
  return true;
}

// ---- base ----

CMatchMaking::~CMatchMaking() = default;

void CMatchMaking::End() {
  mListeners.clear();
  mActive = false;
}

bool CMatchMaking::CreateServer(comMatchServer& out, const comServerInfo& info, const TMatchServerDelegate& listener) {
  (void)out, (void)info, (void)listener;
  return false;
}

bool CMatchMaking::CreateBrowser(comMatchBrowser& out, const CPropTable& filter,
                                 const IMatchBrowser::TResultDelegate& listener) {
  (void)out, (void)filter, (void)listener;
  return false;
}

bool CMatchMaking::RequestQuickMatch(const CPropTable& match, const CPropTable& player) {
  (void)match, (void)player;
  return false;
}

bool CMatchMaking::Init(const TMatchMakingDelegate& listener) {
  End();
  AddListener(listener);
  mActive = true;
  return true;
}

void CMatchMaking::AddListener(const TMatchMakingDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CMatchMaking::RemoveListener(const TMatchMakingDelegate& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CMatchMaking::Notify(EMatchMakingResult result, const void* data) {
  comMatchMaking self(this);
  const dtl::vector<TMatchMakingDelegate> pass = mListeners;
  const qot::HashStringNS none;
  for (const TMatchMakingDelegate& listener : pass) {
    bool registered = false;
    for (const TMatchMakingDelegate& l : mListeners) registered = registered || l == listener;
    if (registered) listener(self, result, data, none);
  }
}

// ---- local ----

bool CMatchMakingLocal::Create(comMatchMaking& out, const TMatchMakingDelegate& listener) {
  CMatchMakingLocal* created = cfg::CreateObject<CMatchMakingLocal>(0);
  if (!created) return false;
  comMatchMaking handle(created);
  created->Init(listener);
  out = handle;
  return true;
}

bool CMatchMakingLocal::CreateBrowser(comMatchBrowser& out, const CPropTable& filter,
                                      const IMatchBrowser::TResultDelegate& listener) {
  out.Reset();
  CMatchBrowserLocal* browser = cfg::CreateObject<CMatchBrowserLocal>(0);
  if (!browser) return false;
  comMatchBrowser handle(browser);
  browser->Start(comMatchMaking(this), filter, listener);
  out = handle;
  return out.IsValid();
}

// ---- remote ----

bool CMatchMakingRemote::Create(comMatchMaking& out, const char* host, u16 port, const TMatchMakingDelegate& listener) {
  CMatchMakingRemote* created = cfg::CreateObject<CMatchMakingRemote>(0);
  if (!created) return false;
  comMatchMaking handle(created);
  created->Connect(host, port, listener);
  out = handle;
  return true;
}

CMatchMakingRemote::~CMatchMakingRemote() { End(); }

bool CMatchMakingRemote::Connect(const char* host, u16 port, const TMatchMakingDelegate& listener) {
  End();
  Init(listener);
  u32 length = 0;
  while (host && length < kMaxHostBytes && host[length]) ++length;
  qotNetConnection connection;
  if (!host || length == 0 || length >= kMaxHostBytes ||
      !connection.Connect(host, port, qotNetConnection::TResultDelegate(this, &CMatchMakingRemote::OnConnection), false)) {
    End();
    return false;
  }
  mConnection = connection;
  mMessages.Attach(mConnection.GetMsgReg());
  mMessages.SetDefaultHandler(TNetMsgHandler(this, &CMatchMakingRemote::OnMessage));
  // "MatchUpdated" is sent under the description its subscription made.
  for (const TMatchMakingMsg& msg : kMatchMakingMsgs) RegisterMatchMakingMsg(mMessages, msg, msg.mReceived);
  return true;
}

void CMatchMakingRemote::End() {
  if (mActive) {
    mMessages = qotNetMsgDescContainer();
    if (mConnection.IsValid())
      mConnection.RemoveListener(qotNetConnection::TResultDelegate(this, &CMatchMakingRemote::OnConnection));
    mConnection.Reset();
  }
  CMatchMaking::End();
}

void CMatchMakingRemote::OnConnection(qotNetConnection& connection, qotNetConnection& other,
                                      NetConnection::EResult result) {
  (void)connection, (void)other;
  switch (result) {
    case NetConnection::eResult_Connected:
      Notify(eMatchMaking_Connected, nullptr);
      break;
    case NetConnection::eResult_Lost:
    case NetConnection::eResult_Error:
    // A server of another protocol closes the socket: nothing will come back on it either.
    case NetConnection::eResult_Incompatible:
      if (mConnection.IsValid())
        mConnection.RemoveListener(qotNetConnection::TResultDelegate(this, &CMatchMakingRemote::OnConnection));
      mConnection.Reset();
      Notify(eMatchMaking_ConnectionError, nullptr);
      break;
    case NetConnection::eResult_CouldNotConnect:
      mConnection.Reset();
      Notify(eMatchMaking_ConnectionError, nullptr);
      break;
    default:
      break;
  }
}

void CMatchMakingRemote::OnMessage(qotNetResponseParams* params) {
  if (!params) return;
  const u16 id = params->mDesc.GetId();
  if (id == qot::kNetMsgNoId) return;
  const qotNetData& data = params->mData;
  comMatchMaking hold(this);
  for (u32 i = 0; i < 18; ++i) {
    const TMatchMakingMsg& msg = kMatchMakingMsgs[i];
    if (!msg.mReceived || mMessages.GetMsgDesc(qot::HashStringNS(msg.mName)).GetId() != id) continue;
    const EMatchMakingResult result = EMatchMakingResult(eMatchMaking_ServerAccepted + s32(i - 10));
    switch (result) {
      case eMatchMaking_ServerAccepted:
      case eMatchMaking_MatchAccepted: {
        qotNetInt64 value;
        Notify(result, ReadIdPayload(data, value) ? &value : nullptr);
        return;
      }
      case eMatchMaking_NewMatch:
      case eMatchMaking_MatchUpdated: {
        CPropTable table;
        if (!data.IsValid() || !data.ToPropTable(table)) table = CPropTable();
        Notify(result, &table);
        return;
      }
      case eMatchMaking_MatchLost: {
        res::CRes tree;
        if (!data.IsValid() || !data.ToRes(tree)) return;
        const resLock root(&tree);
        Notify(result, &root);
        return;
      }
      case eMatchMaking_CreateServerQuickMatch:
      case eMatchMaking_JoinQuickMatch: {
        CPropTable table;
        if (!data.IsValid() || !data.ToPropTable(table)) return;
        Notify(result, &table);
        return;
      }
      default:
        Notify(eMatchMaking_NoMatchesQuickMatchFound, nullptr);
        return;
    }
  }
}

bool CMatchMakingRemote::CreateServer(comMatchServer& out, const comServerInfo& info,
                                      const TMatchServerDelegate& listener) {
  out.Reset();
  CMatchServer* server = cfg::CreateObject<CMatchServer>(0);
  if (!server) return false;
  comMatchServer handle(server);
  if (server->Start(comMatchMaking(this), info, listener)) out = handle;
  return out.IsValid();
}

bool CMatchMakingRemote::CreateBrowser(comMatchBrowser& out, const CPropTable& filter,
                                       const IMatchBrowser::TResultDelegate& listener) {
  out.Reset();
  CMatchBrowserRemote* browser = cfg::CreateObject<CMatchBrowserRemote>(0);
  if (!browser) return false;
  comMatchBrowser handle(browser);
  if (browser->Start(comMatchMaking(this), filter, listener)) out = handle;
  return out.IsValid();
}

bool CMatchMakingRemote::RequestQuickMatch(const CPropTable& match, const CPropTable& player) {
  CPropTable request;
  request.CreateBody();
  request.Add(qot::HashStringNS("MatchParams"), match);
  request.Add(qot::HashStringNS("PlayerParams"), player);
  if (!mConnection.IsValid()) return true;
  const qotNetData data = qotNetData::CreateFromPropTable(request);
  if (data.IsValid() && data.GetSize() > 0)
    mConnection.Send(mMessages.GetMsgDesc(qot::HashStringNS("NewPlayerQuickMatch")), data, 0);
  return true;
}

void CMatchMakingRemote::CancelQuickMatch() {
  if (!mConnection.IsValid()) return;
  mConnection.SendEmpty(mMessages.GetMsgDesc(qot::HashStringNS("PlayerCancelQuickMatch")), 0);
}

}  // namespace com

// ---- handle ----

bool comMatchMaking::CreateServer(comMatchServer& out, const comServerInfo& info,
                                  const com::TMatchServerDelegate& listener) const {
  return mObject && mObject->CreateServer(out, info, listener);
}
bool comMatchMaking::CreateBrowser(comMatchBrowser& out, const CPropTable& filter,
                                   const com::IMatchBrowser::TResultDelegate& listener) const {
  return mObject && mObject->CreateBrowser(out, filter, listener);
}
bool comMatchMaking::RequestQuickMatch(const CPropTable& match, const CPropTable& player) const {
  return mObject && mObject->RequestQuickMatch(match, player);
}
void comMatchMaking::CancelQuickMatch() const {
  if (mObject) mObject->CancelQuickMatch();
}
qotNetConnection comMatchMaking::GetConnection() const { return mObject ? mObject->GetConnection() : qotNetConnection(); }
qotNetMsgDescContainer* comMatchMaking::GetMsgContainer() const { return mObject ? mObject->GetMsgContainer() : nullptr; }
bool comMatchMaking::IsRemote() const { return mObject && mObject->IsRemote(); }
void comMatchMaking::AddListener(const TListener& listener) const {
  if (mObject) mObject->AddListener(listener);
}
void comMatchMaking::RemoveListener(const TListener& listener) const {
  if (mObject) mObject->RemoveListener(listener);
}

}  // namespace qoz
