#include "Multiplayer/CMatchMakingServer.h"

#include "com/comPlayerInfo.h"
#include "com/game_session/LanProtocol.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/modules/IModule.h"
#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/NetUpdate.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/tasks/CQueueManager.h"
#include "res/ResModule.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetData.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::com {

namespace {

enum EMsg : u32 {
  eNewServer = 0,
  eServerLost,
  eServerCreatesMatch,
  ePlayerLost,
  eNewPlayer,
  ePlayerUpdated,
  eCreateBrowser,
  eRemoveBrowser,
  eNewPlayerQuickMatch,
  ePlayerCancelQuickMatch,
  eServerAccepted,
  eMatchAccepted,
  eNewMatch,
  eMatchUpdated,
  eMatchLost,
  eCreateServerQuickMatch,
  eJoinQuickMatch,
  eNoMatchesQuickMatchFound,
  eMsgCount
};

const dtl::TTypeIdInfo* PayloadType(u8 payload) {
  switch (payload) {
    case eMsgPayload_Id:
      return dtl::TypeId<qotNetInt64>::Get();
    case eMsgPayload_ServerInfo:
      return dtl::TypeId<comServerInfo>::Get();
    case eMsgPayload_Table:
      return dtl::TypeId<CPropTable>::Get();
    case eMsgPayload_Res:
      return dtl::TypeId<res::CRes>::Get();
    default:
      return nullptr;
  }
}

s32 PayloadSize(u8 payload) {
  switch (payload) {
    case eMsgPayload_Id:
      return 8;
    case eMsgPayload_ServerInfo:
      return s32(comServerInfo::kWireSize);
    case eMsgPayload_None:
      return 0;
    default:
      return qot::kNetMsgVariable;
  }
}

bool Fits(const qot::HashStringNS& wantedGame, const qot::HashStringNS& wantedMode, const CPropTable& match) {
  return (wantedGame.IsEmpty() || comTableInfo::GetGameName(match) == wantedGame) &&
         (wantedMode.IsEmpty() || comTableInfo::GetGameMode(match) == wantedMode);
}

bool HasRoom(const CPropTable& match) {
  const u32 capacity = u32(comTableInfo::GetMaxFactions(match)) * u32(comTableInfo::GetMaxPlayersForFaction(match));
  return comTableInfo::GetPlayersCount(match) < capacity;
}

CPropTable QuickAnswer(const CPropTable& match, const CPropTable& player) {
  CPropTable answer;
  answer.CreateBody();
  answer.Add(qot::HashStringNS("MatchParams"), match);
  answer.Add(qot::HashStringNS("PlayerParams"), player);
  return answer;
}

// A host text that names no reachable address is replaced by the address the host spoke from.
bool UsableHost(const char* host) {
  return host && host[0] && sal::StrCmp(host, "0.0.0.0", -1) != 0 && sal::StrCmp(host, "::", -1) != 0;
}

}  // namespace

CMatchMakingServer::~CMatchMakingServer() { Stop(); }

bool CMatchMakingServer::Listen(u16 port, const char* bindAddress, const TLimits& limits) {
  Stop();
  mLimits = limits;
  mFailed = false;
  mListening = false;
  if (!mListener.Listen(port, qotNetConnection::TResultDelegate(this, &CMatchMakingServer::OnResult), 0,
                        bindAddress ? bindAddress : "127.0.0.1")) {
    mFailed = true;
    return false;
  }
  return true;
}

void CMatchMakingServer::Stop() {
  for (TClient* client : mClients) cfg::DestroyObject(0, client);
  mClients.clear();
  for (const qotNetMsgDesc& desc : mDescs) desc.RemoveHandler(TNetMsgHandler(this, &CMatchMakingServer::OnMessage));
  mDescs.clear();
  if (mListener.IsValid())
    mListener.RemoveListener(qotNetConnection::TResultDelegate(this, &CMatchMakingServer::OnResult));
  mListener.Reset();
  mListening = false;
}

u16 CMatchMakingServer::GetPort() const { return u16(mListener.GetPort()); }

u32 CMatchMakingServer::GetMatchCount() const {
  u32 count = 0;
  for (const TClient* client : mClients) count += client->mMatches.size();
  return count;
}

void CMatchMakingServer::OnResult(qotNetConnection& listener, qotNetConnection& other, NetConnection::EResult result) {
  (void)listener;
  switch (result) {
    case NetConnection::eResult_Connected:
      if (mListening) return;
      mListening = true;
      for (const TMatchMakingMsg& msg : kMatchMakingMsgs) {
        const qotNetMsgDesc desc =
            mListener.FindMsg(qot::HashStringNS(msg.mName), PayloadType(msg.mPayload), PayloadSize(msg.mPayload));
        if (!msg.mReceived || sal::StrCmp(msg.mName, "MatchUpdated", -1) == 0)
          desc.AddHandler(TNetMsgHandler(this, &CMatchMakingServer::OnMessage));
        mDescs.push_back(desc);
      }
      return;
    case NetConnection::eResult_Error:
    case NetConnection::eResult_CouldNotConnect:
      if (!mListening) mFailed = true;
      return;
    case NetConnection::eResult_NewClient:
      if (other.IsValid() && !AcceptClient(other)) mListener.CloseClient(other);
      return;
    case NetConnection::eResult_ClientLost:
      LoseClient(other);
      return;
    default:
      return;
  }
}

bool CMatchMakingServer::AcceptClient(const qotNetConnection& connection) {
  return AcceptClient(connection, sal::GetTickMs());
}

bool CMatchMakingServer::AcceptClient(const qotNetConnection& connection, u64 nowMs) {
  if (FindClient(connection)) return true;
  if (mClients.size() >= mLimits.mConnections) {
    // Idle connections filling every place would shut everyone out.
    u32 oldest = mClients.size();
    for (u32 i = 0; i < mClients.size(); ++i)
      if (!mClients[i]->mSpoken && (oldest == mClients.size() || mClients[i]->mSinceMs < mClients[oldest]->mSinceMs))
        oldest = i;
    if (oldest == mClients.size()) return false;
    CloseClient(oldest);
  }
  TClient* client = cfg::CreateObject<TClient>(0);
  if (!client) return false;
  client->mConnection = connection;
  client->mSinceMs = nowMs;
  mClients.push_back(client);
  return true;
}

void CMatchMakingServer::LoseClient(const qotNetConnection& connection) {
  for (u32 i = 0; i < mClients.size(); ++i)
    if (mClients[i]->mConnection == connection) {
      DropClient(i);
      return;
    }
}

CMatchMakingServer::TClient* CMatchMakingServer::FindClient(const qotNetConnection& connection) {
  for (TClient* client : mClients)
    if (client->mConnection == connection) return client;
  return nullptr;
}

void CMatchMakingServer::DropClient(u32 at) {
  TClient* client = mClients[at];
  mClients.erase(mClients.begin() + at);
  // Its matches are lost to everyone else's browsers.
  while (!client->mMatches.empty()) LoseMatch(*client, client->mMatches.size() - 1);
  cfg::DestroyObject(0, client);
}

void CMatchMakingServer::CloseClient(u32 at) {
  const qotNetConnection connection = mClients[at]->mConnection;
  DropClient(at);
  // Dropped first: the loss the listener reports finds nothing left.
  if (mListener.IsValid() && connection.IsValid()) mListener.CloseClient(connection);
}

void CMatchMakingServer::OnMessage(qotNetResponseParams* params) {
  if (!params || mDescs.size() != eMsgCount) return;
  // Each accepted connection's registry is a bridged copy of the listener's: ids match, objects do not.
  const u16 id = params->mDesc.GetId();
  for (u32 i = 0; i < eMsgCount && id != qot::kNetMsgNoId; ++i)
    if (mDescs[i].GetId() == id) {
      Handle(params->mConnection, i, params->mData, sal::GetTickMs());
      return;
    }
}

void CMatchMakingServer::Handle(const qotNetConnection& from, u32 message, const qotNetData& data, u64 nowMs) {
  TClient* client = FindClient(from);
  if (!client) return;
  switch (message) {
    case eNewServer:
      OnNewServer(*client, data);
      break;
    case eServerLost:
      OnServerLost(*client, data);
      break;
    case eServerCreatesMatch:
      OnServerCreatesMatch(*client, data);
      break;
    case eMatchUpdated:
      OnMatchUpdated(*client, data);
      break;
    case eNewPlayer:
      OnPlayer(*client, data, 1);
      break;
    case ePlayerUpdated:
      OnPlayer(*client, data, 0);
      break;
    case ePlayerLost:
      OnPlayer(*client, data, -1);
      break;
    case eCreateBrowser:
      OnCreateBrowser(*client, data);
      break;
    case eRemoveBrowser:
      OnRemoveBrowser(*client, data);
      break;
    case eNewPlayerQuickMatch:
      OnQuickMatch(*client, data, nowMs);
      break;
    case ePlayerCancelQuickMatch:
      client->mQuick = 0;
      client->mQuickMatch = CPropTable();
      client->mQuickPlayer = CPropTable();
      break;
    default:
      break;
  }
}

// ---- servers and matches ----

const comServerInfo* CMatchMakingServer::FindServer(const TClient& client, const qotNetInt64& id) const {
  for (const comServerInfo& server : client.mServers)
    if (server.mServerId == id) return &server;
  return nullptr;
}

CMatchMakingServer::TMatch* CMatchMakingServer::FindMatch(TClient& client, const qotNetInt64& serverId,
                                                          const qotNetInt64& matchId) {
  for (TMatch& match : client.mMatches)
    if (match.mServerId == serverId && match.mMatchId == matchId) return &match;
  return nullptr;
}

void CMatchMakingServer::OnNewServer(TClient& client, const qotNetData& data) {
  comServerInfo info;
  if (!data.IsValid() || !info.Read(data.GetBuffer(), data.GetSize()) || !info.mServerId.IsValid()) return;
  // A server id belongs to the connection that announced it first.
  for (const TClient* other : mClients)
    if (other != &client && FindServer(*other, info.mServerId)) return;
  if (!UsableHost(info.mHostName)) {
    const qot::HashStringNS from = client.mConnection.GetAddress();
    info.SetAddress(from.c_str(), info.mPort, info.mConnectionId);
  }
  bool known = false;
  for (comServerInfo& server : client.mServers)
    if (server.mServerId == info.mServerId) {
      server.Assign(info);
      known = true;
    }
  if (!known) {
    if (client.mServers.size() >= mLimits.mServers) return;
    client.mServers.push_back(info);
  }
  client.mSpoken = true;
  Send(client.mConnection, "ServerAccepted", MakeIdPayload(info.mServerId));
}

void CMatchMakingServer::OnServerLost(TClient& client, const qotNetData& data) {
  qotNetInt64 id;
  if (!ReadIdPayload(data, id)) return;
  for (u32 i = client.mMatches.size(); i-- > 0;)
    if (client.mMatches[i].mServerId == id) LoseMatch(client, i);
  for (u32 i = client.mServers.size(); i-- > 0;)
    if (client.mServers[i].mServerId == id) client.mServers.erase(client.mServers.begin() + i);
}

void CMatchMakingServer::OnServerCreatesMatch(TClient& client, const qotNetData& data) {
  CPropTable table;
  if (!data.IsValid() || !ReadPeerTable(data, table)) return;
  const qotNetInt64 serverId = comTableInfo::GetServerId(table);
  const qotNetInt64 matchId = comTableInfo::GetMatchId(table);
  const comServerInfo* server = FindServer(client, serverId);
  if (!server || !matchId.IsValid()) return;
  // The match ids are the server's words: the same ids on another connection are another's match.
  for (const TClient* other : mClients)
    for (const TMatch& match : other->mMatches)
      if (other != &client && match.mServerId == serverId && match.mMatchId == matchId) return;
  comTableInfo::SetServerEndpoint(table, qot::HashStringNS(server->mHostName), server->mPort, server->mConnectionId);
  if (TMatch* known = FindMatch(client, serverId, matchId)) {
    if (!IsMergeWithinBounds(known->mTable, table)) return;
    CPropTable::Merge(known->mTable, table);
    // Announced again, it keeps the players the server counted (as an update does).
    comTableInfo::SetPlayersCount(known->mTable, u16(known->mPlayers.size()));
    Send(client.mConnection, "MatchAccepted", MakeIdPayload(matchId));
    Tell("MatchUpdated", *known, nullptr);
    return;
  }
  if (client.mMatches.size() >= mLimits.mMatches) return;
  TMatch match;
  match.mTable = table;
  match.mServerId = serverId;
  match.mMatchId = matchId;
  comTableInfo::SetPlayersCount(match.mTable, 0);
  client.mMatches.push_back(match);
  Send(client.mConnection, "MatchAccepted", MakeIdPayload(matchId));
  Tell("NewMatch", client.mMatches[client.mMatches.size() - 1], nullptr);
  // Its host was told to make it, or it simply appeared: those waiting may be placed in it.
  if (client.mQuick == 2) client.mQuick = 0;
  const u64 now = sal::GetTickMs();
  for (u32 i = 0; i < mClients.size(); ++i)
    if (mClients[i]->mQuick == 1) PlaceQuick(*mClients[i], now, true);
}

void CMatchMakingServer::OnMatchUpdated(TClient& client, const qotNetData& data) {
  CPropTable table;
  if (!data.IsValid() || !ReadPeerTable(data, table)) return;
  TMatch* match = FindMatch(client, comTableInfo::GetServerId(table), comTableInfo::GetMatchId(table));
  if (!match || !IsMergeWithinBounds(match->mTable, table)) return;
  // Where it is reached and how many play are the server's own account.
  const qot::HashStringNS addr(comTableInfo::GetServerAddr(match->mTable));
  const u16 port = comTableInfo::GetServerPort(match->mTable);
  CPropTable::Merge(match->mTable, table);
  comTableInfo::SetServerEndpoint(match->mTable, addr, port, qotNetInt64());
  comTableInfo::SetPlayersCount(match->mTable, u16(match->mPlayers.size()));
  Tell("MatchUpdated", *match, nullptr);
}

void CMatchMakingServer::OnPlayer(TClient& client, const qotNetData& data, s32 change) {
  CPropTable table;
  if (!data.IsValid() || !ReadPeerTable(data, table)) return;
  const qotNetInt64 player = comPlayerInfo::GetPlayerId(table);
  if (!player.IsValid()) return;
  TMatch* match = FindMatch(client, comTableInfo::GetServerId(table), comTableInfo::GetMatchId(table));
  // A session's players do not always carry their match's ids: a connection with one match means it.
  if (!match && client.mMatches.size() == 1) match = &client.mMatches[0];
  if (!match) return;
  s32 at = -1;
  for (u32 i = 0; i < match->mPlayers.size(); ++i)
    if (match->mPlayers[i] == player) at = s32(i);
  if (change > 0 && at < 0) {
    if (match->mPlayers.size() >= mLimits.mPlayers) return;
    match->mPlayers.push_back(player);
  } else if (change < 0 && at >= 0) {
    match->mPlayers.erase(match->mPlayers.begin() + at);
  } else {
    return;
  }
  comTableInfo::SetPlayersCount(match->mTable, u16(match->mPlayers.size()));
  Tell("MatchUpdated", *match, nullptr);
}

void CMatchMakingServer::LoseMatch(TClient& client, u32 at) {
  const TMatch gone = client.mMatches[at];
  client.mMatches.erase(client.mMatches.begin() + at);
  char matchId[32], serverId[32];
  gone.mMatchId.ToStr(matchId, s32(sizeof matchId));
  gone.mServerId.ToStr(serverId, s32(sizeof serverId));
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  root.AddPair(qot::HashStringNS("MatchId"), qot::HashStringNS(matchId));
  root.AddPair(qot::HashStringNS("ServerId"), qot::HashStringNS(serverId));
  res::CRes document;
  if (!res::EditRes::ToRes(edit, document)) return;
  const qotNetData payload = qotNetData::CreateFromRes(document, 0, false);
  for (const TClient* other : mClients) {
    if (other == &client) continue;
    for (const TBrowser& browser : other->mBrowsers)
      if (Fits(browser.mGameName, browser.mGameMode, gone.mTable)) {
        Send(other->mConnection, "MatchLost", payload);
        break;
      }
  }
}

// ---- browsers ----

void CMatchMakingServer::Tell(const char* name, TMatch& match, const TClient* only) {
  CPropTable table = match.mTable;
  match.mWire = qotNetData::CreateFromPropTable(table);
  if (!match.mWire.IsValid() || match.mWire.GetSize() <= 0) {
    match.mWire = qotNetData();
    return;
  }
  const qotNetData& payload = match.mWire;
  for (const TClient* client : mClients) {
    if (only && client != only) continue;
    for (const TBrowser& browser : client->mBrowsers)
      if (Fits(browser.mGameName, browser.mGameMode, match.mTable)) {
        // One copy a connection: its browsers share what arrives on it.
        Send(client->mConnection, name, payload);
        break;
      }
  }
}

void CMatchMakingServer::OnCreateBrowser(TClient& client, const qotNetData& data) {
  res::CRes document;
  if (!data.IsValid() || data.GetSize() > s32(kMaxPeerTableBytes) || !data.ToRes(document)) return;
  const resLock root(&document);
  if (root.GetType() != res::TYPE_DICT) return;
  TBrowser browser;
  browser.mGameName = root.DictFind("GameName").AsId(qot::HashStringNS());
  browser.mGameMode = root.DictFind("GameMode").AsId(qot::HashStringNS());
  const char* id = root.DictFind("MatchBrowserId").AsString("");
  u64 value = 0;
  u32 digits = 0;
  for (const char* p = id ? id : ""; *p >= '0' && *p <= '9' && digits < 20; ++p, ++digits) value = value * 10 + u64(*p - '0');
  browser.mId = qotNetInt64(static_cast<unsigned long long>(value));
  bool known = false;
  for (TBrowser& b : client.mBrowsers)
    if (b.mId == browser.mId) {
      b = browser;
      known = true;
    }
  if (!known) {
    if (client.mBrowsers.size() >= mLimits.mBrowsers) return;
    client.mBrowsers.push_back(browser);
  }
  client.mSpoken = true;
  // The list as it stands, no more than the browser keeps; changes follow.
  u32 listed = 0;
  for (const TClient* other : mClients)
    for (const TMatch& match : other->mMatches) {
      if (listed >= kMaxListedMatches) return;
      if (!match.mWire.IsValid() || !Fits(browser.mGameName, browser.mGameMode, match.mTable)) continue;
      Send(client.mConnection, "NewMatch", match.mWire);
      ++listed;
    }
}

void CMatchMakingServer::OnRemoveBrowser(TClient& client, const qotNetData& data) {
  qotNetInt64 id;
  if (!ReadIdPayload(data, id)) return;
  for (u32 i = client.mBrowsers.size(); i-- > 0;)
    if (client.mBrowsers[i].mId == id) client.mBrowsers.erase(client.mBrowsers.begin() + i);
}

// ---- quick match ----

void CMatchMakingServer::OnQuickMatch(TClient& client, const qotNetData& data, u64 nowMs) {
  CPropTable request;
  const CPropTable* match = nullptr;
  const CPropTable* player = nullptr;
  if (data.IsValid() && data.GetSize() <= s32(kMaxPeerTableBytes) && data.ToPropTable(request)) {
    match = request.FindValue<CPropTable>(qot::HashStringNS("MatchParams"));
    player = request.FindValue<CPropTable>(qot::HashStringNS("PlayerParams"));
  }
  if (!match || !match->HasBody() || !IsPeerTableWithinBounds(*match) ||
      (player && player->HasBody() && !IsPeerTableWithinBounds(*player))) {
    client.mQuick = 0;
    Send(client.mConnection, "NoMatchesQuickMatchFound", qotNetData());
    return;
  }
  client.mSpoken = true;
  client.mQuickMatch = *match;
  client.mQuickPlayer = player ? *player : CPropTable();
  PlaceQuick(client, nowMs, true);
}

void CMatchMakingServer::PlaceQuick(TClient& client, u64 nowMs, bool mayWait) {
  const qot::HashStringNS game = comTableInfo::GetGameName(client.mQuickMatch);
  const qot::HashStringNS mode = comTableInfo::GetGameMode(client.mQuickMatch);
  for (const TClient* other : mClients) {
    if (other == &client) continue;
    for (const TMatch& match : other->mMatches) {
      if (comTableInfo::GetGameName(match.mTable) != game || comTableInfo::GetGameMode(match.mTable) != mode ||
          !HasRoom(match.mTable))
        continue;
      client.mQuick = 0;
      CPropTable answer = QuickAnswer(match.mTable, client.mQuickPlayer);
      SendTable(client.mConnection, "JoinQuickMatch", answer);
      return;
    }
  }
  if (mayWait)
    for (const TClient* other : mClients)
      if (other != &client && other->mQuick == 2 && other->mQuickDeadline > nowMs &&
          comTableInfo::GetGameName(other->mQuickMatch) == game && comTableInfo::GetGameMode(other->mQuickMatch) == mode) {
        if (client.mQuick != 1) client.mQuickDeadline = nowMs + mLimits.mQuickWaitMs;
        client.mQuick = 1;
        return;
      }
  client.mQuick = 2;
  client.mQuickDeadline = nowMs + mLimits.mQuickWaitMs;
  CPropTable answer = QuickAnswer(client.mQuickMatch, client.mQuickPlayer);
  SendTable(client.mConnection, "CreateServerQuickMatch", answer);
}

void CMatchMakingServer::Update(u64 nowMs) {
  for (u32 i = mClients.size(); i-- > 0;)
    if (i < mClients.size() && !mClients[i]->mSpoken && nowMs >= mClients[i]->mSinceMs &&
        nowMs - mClients[i]->mSinceMs >= mLimits.mSilentMs)
      CloseClient(i);
  for (u32 i = 0; i < mClients.size(); ++i) {
    TClient& client = *mClients[i];
    if (client.mQuick == 2 && client.mQuickDeadline <= nowMs) client.mQuick = 0;
    else if (client.mQuick == 1 && client.mQuickDeadline <= nowMs) PlaceQuick(client, nowMs, false);
  }
}

// ---- sending ----

void CMatchMakingServer::Send(const qotNetConnection& to, u32 message, const qotNetData& data) {
  if (mDescs.size() != eMsgCount || message >= eMsgCount || !to.IsValid()) return;
  if (kMatchMakingMsgs[message].mPayload == eMsgPayload_None) to.SendEmpty(mDescs[message], 0);
  else to.Send(mDescs[message], data, 0);
}

void CMatchMakingServer::Send(const qotNetConnection& to, const char* name, const qotNetData& data) {
  for (u32 i = 0; i < eMsgCount; ++i)
    if (sal::StrCmp(kMatchMakingMsgs[i].mName, name, -1) == 0) {
      Send(to, i, data);
      return;
    }
}

void CMatchMakingServer::SendTable(const qotNetConnection& to, const char* name, CPropTable& table) {
  const qotNetData payload = qotNetData::CreateFromPropTable(table);
  if (payload.IsValid() && payload.GetSize() > 0) Send(to, name, payload);
}

// ---- the program's mode ----

int RunMatchmakingServer(u16 port, const char* bindAddress, const volatile s32* stop) {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  CreatePropHolder();
  res::GetModule();
  qot::LoadModules("res");
  qotQueueManager queues;
  if (!qot::CreateQueueManager(queues, 1)) {
    sal::PrintLine("quillbrawler: the matchmaking server has no task queues");
    return 1;
  }
  qot::SetQueueManager(queues);
  qot::SetMaxNetFrameLength(kMaxPeerTableBytes + 1024);
  if (qot::NetInit() != 1) {
    sal::PrintLine("quillbrawler: the engine's network did not start for the matchmaking server");
    qot::SetQueueManager(qotQueueManager());
    return 1;
  }
  int status = 0;
  {
    CMatchMakingServer server;
    const char* bind = bindAddress ? bindAddress : "127.0.0.1";
    const u64 deadline = sal::GetTickMs() + 5000;
    if (server.Listen(port, bind, CMatchMakingServer::TLimits()))
      while (!server.IsListening() && !server.HasFailed() && sal::GetTickMs() < deadline && !*stop) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
        sal::SleepMs(1);
      }
    if (!server.IsListening() || server.GetPort() == 0) {
      char line[256];
      sal::SPrintf(line, s32(sizeof line), "quillbrawler: the matchmaking server cannot listen on %s:%u", bind, u32(port));
      sal::PrintLine(line);
      status = 1;
    } else {
      char line[256];
      sal::SPrintf(line, s32(sizeof line), "quillbrawler: matchmaking server listening on %s:%u", bind,
                   u32(server.GetPort()));
      sal::PrintLine(line);
      while (!*stop) {
        qot::NetUpdate();
        qot::CQueueManager::Update(queues);
        server.Update(sal::GetTickMs());
        sal::SleepMs(1);
      }
      sal::SPrintf(line, s32(sizeof line), "quillbrawler: matchmaking server stopped (%u connections, %u matches)",
                   server.GetClientCount(), server.GetMatchCount());
      sal::PrintLine(line);
    }
    server.Stop();
  }
  qot::NetShutdown();
  qot::SetQueueManager(qotQueueManager());
  return status;
}

}  // namespace qoz::com
