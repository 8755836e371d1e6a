#include "com/game_session/CGameSessionServer.h"

#include "com/comNames.h"
#include "qot/dtl/TypeId.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/Net.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/net/interfaces.h"

namespace qoz::com {

namespace {

bool CreateServer(comGameSession& session, const comMatchBrowser& browser, const CGameSessionServer::TRelayAddress* relay,
                  u32 port, const CPropTable& match, const CPropTable& localPlayer, bool remote,
                  const CGameSession::TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  session.Reset();
  CGameSessionServer* server = cfg::CreateObject<CGameSessionServer>(0);
  if (!server) return false;
  comGameSession made(server);
  if (server->Init(browser, relay, port, match, localPlayer, remote, owner, callbacks)) session = made;
  return session.IsValid();
}

u32 FrameFlags(const qotNetResponseParams* p) { return p->mHeader ? u32(p->mHeader[2]) | u32(p->mHeader[3]) << 8 : 0; }

// Join and state messages carry the host's word; a client's broadcast of one is never passed on.
const char* const kNoRelayNames[] = {"AskJoinGame",  "ResJoinGame",    "InfPlayerAdded",     "InfPlayerRemoved",
                                     "KickPlayer",   "RefreshInfoPlayer", "LoadFinished",     "EndGame",
                                     "EndGameGoBackLobby", "CancelLoad", "RefreshMatchInfo", "StartLoadNow",
                                     "ReadyToLoad"};

}  // namespace

bool CGameSessionServer::Create(comGameSession& session, const comMatchBrowser& browser, u16 port,
                                const CPropTable& match, const CPropTable& localPlayer, const TResultDelegate& owner,
                                comGameSessionCallBackInterface* callbacks) {
  return CreateServer(session, browser, nullptr, port, match, localPlayer, false, owner, callbacks);
}

bool CGameSessionServer::CreateRemote(comGameSession& session, const comMatchBrowser& browser,
                                      const TRelayAddress& relay, const CPropTable& match, const CPropTable& localPlayer,
                                      const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  return CreateServer(session, browser, &relay, kRemotePort, match, localPlayer, true, owner, callbacks);
}

CGameSessionServer::~CGameSessionServer() { CGameSessionServer::Stop(); }

bool CGameSessionServer::Init(const comMatchBrowser& browser, const TRelayAddress* relay, u32 port,
                              const CPropTable& match, const CPropTable& localPlayer, bool remote,
                              const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  Stop();
  mCloseRequest = false;
  mClosed = false;
  mRemote = false;
  mMatchBrowser.Reset();
  bool ok = CGameSessionNet::Init(owner, callbacks);
  mRemote = remote;
  CPropTable::Merge(mMatch, match);
  CPropTable::Merge(mLocalPlayer, localPlayer);
  const qotNetConnection::TResultDelegate listener(this, &CGameSessionServer::OnListener);
  // A listening session is announced through the back end's matchmaking connection too, when that
  // is a remote one (Advertise).
  mMatchBrowser = browser;
  if (remote) {
    if (!relay || !ok) {
      Stop();
      return false;
    }
    char host[sizeof(relay->mHost) + 1] = {};
    for (u32 i = 0; i < sizeof(relay->mHost) && relay->mHost[i]; ++i) host[i] = relay->mHost[i];
    if (!mListener.ListenRemote(host, relay->mPort, listener)) {
      Stop();
      return false;
    }
  } else {
    if (ok) {
      ok = mListener.Listen(port, listener, 0) &&
           qotNetService::Create(mService, s32(mListener.GetPort()), kServiceDomain, kServiceType,
                                 comTableInfo::GetMatchName(mMatch).c_str(),
                                 qot::INetService::TListener(this, &CGameSessionServer::OnService));
    }
    const qotNetInt64 matchId = qot::GenerateNetId();
    comTableInfo::SetMatchId(mMatch, matchId);
    comTableInfo::SetMatchId(mLocalPlayer, matchId);
  }
  if (!ok) {
    Stop();
    return false;
  }

  SubscribeStateMessages();
  mPlayers.push_back(comPlayerInfo());
  comTableInfo::SetPlayersCount(mMatch, u16(mPlayers.size()));
  if (!comPlayerInfo::GetPlayerId(mLocalPlayer).IsValid()) comPlayerInfo::SetPlayerId(mLocalPlayer, qot::GenerateNetId());
  if (!comTableInfo::GetMatchId(mLocalPlayer).IsValid()) {
    comTableInfo::SetMatchId(mLocalPlayer, qot::GenerateNetId());
    if (!comTableInfo::GetMatchId(mMatch).IsValid()) comTableInfo::SetMatchId(mMatch, comTableInfo::GetMatchId(mLocalPlayer));
  }
  comPlayerInfo::SetIsLeader(mLocalPlayer, true);
  const qotNetInt64 serverId = qot::GenerateNetId();
  comTableInfo::SetServerId(mLocalPlayer, serverId);
  comTableInfo::SetServerId(mMatch, serverId);
  comPlayerInfo::SetIsReadyToLoad(mLocalPlayer, true);
  // The host starts in the lobby, and its table says so: clients place it by "LoadState".
  comPlayerInfo::SetLoadState(mLocalPlayer, ePlayer_Lobby);
  CPropTable::Merge(mPlayers.back().mProperties, mLocalPlayer);
  mPlayers.back().mState = ePlayer_Lobby;

  mJoin.Attach(mListener.GetMsgReg());
  mJoin.SetDefaultHandler(TNetMsgHandler(this, &CGameSessionServer::OnJoinMessage));
  mJoin.RegisterMsgPropTable(names::kAskJoinGame);
  mJoin.RegisterMsgTyped(names::kResJoinGame, dtl::TypeId<TJoinGameResult>::Get(), kJoinGameResultSize);
  mJoin.RegisterMsgPropTable(names::kInfPlayerAdded);
  mJoin.RegisterMsgTyped(names::kInfPlayerRemoved, dtl::TypeId<qotNetInt64>::Get(), kPlayerIdSize);
  mJoin.RegisterMsgTyped(names::kKickPlayer, dtl::TypeId<TTypeKickPlayer>::Get(), kKickPlayerSize);
  mJoin.SubscribePropTable(names::kAskJoinGame);
  for (const char* name : kNoRelayNames) mListener.AddNoRelay(HashStringNS(name));
  mListener.LimitUnadmitted(mSettings.mMaxUnjoined, mSettings.mAskTimeOutMs);
  mStatus = eStatus_Started;
  MergeIntoService();
  return true;
}

void CGameSessionServer::Stop() {
  if (!mStarted) return;
  UnsubscribeStateMessages();
  StopAdvertising();
  mMatchBrowser.Reset();
  StopMatchServer();
  mJoin = qotNetMsgDescContainer();
  mMirrors.clear();
  mService.RemoveListener(qot::INetService::TListener(this, &CGameSessionServer::OnService));
  mService = qotNetService();
  mListener.RemoveListener(qotNetConnection::TResultDelegate(this, &CGameSessionServer::OnListener));
  mListener.Reset();
  mClients.clear();
  mClosing.clear();
  mAdmitted.clear();
  CGameSessionNet::Stop();
}

void CGameSessionServer::SetSettings(const TGameSessionServerSettings& settings) {
  mSettings = settings;
  if (mStarted) mListener.LimitUnadmitted(mSettings.mMaxUnjoined, mSettings.mAskTimeOutMs);
}

qotNetInt64 CGameSessionServer::GetServerId() const { return comTableInfo::GetServerId(mLocalPlayer); }

// ---- lookups ----

CGameSessionServer::TPlayerInServer* CGameSessionServer::FindClient(const qotNetConnection& connection) {
  if (!connection.IsValid()) return nullptr;
  for (TPlayerInServer& c : mClients)
    if (c.mConnection == connection) return &c;
  return nullptr;
}

CGameSessionServer::TPlayerInServer* CGameSessionServer::FindClient(const qotNetInt64& id) {
  if (!id.IsValid()) return nullptr;
  for (TPlayerInServer& c : mClients)
    if (c.mPlayerId == id) return &c;
  return nullptr;
}

qotNetMsgDesc CGameSessionServer::FindEngineDesc(const HashStringNS& name) {
  if (mJoin.HasMsg(name)) return mJoin.GetMsgDesc(name);
  for (MycomMsgDescContainerConnection& m : mMirrors)
    if (m.mContainer.HasMsg(name)) return m.mContainer.GetMsgDesc(name);
  return qotNetMsgDesc();
}

bool CGameSessionServer::MayActFor(const comMsgParams& params, const qotNetInt64& player) const {
  // A message that came on a connection acts only for the player bound to that connection.
  if (params.mConnection.IsValid()) {
    for (const TPlayerInServer& c : mClients)
      if (c.mConnection == params.mConnection) return c.mPlayerId == player && params.mSender == player;
    return false;
  }
  return CGameSessionNet::MayActFor(params, player);
}

// ---- advertising ----

void CGameSessionServer::MergeIntoService() {
  if (CPropTable* desc = mService.GetDesc()) CPropTable::Merge(*desc, mMatch);
}

void CGameSessionServer::Advertise() {
  // A match taken over is not one to join.
  if (mTakeOver) return;
  if (mService.IsValid()) mService.Publish();
  if (!mMatchBrowser.IsConnected()) return;
  // Announced to a matchmaking server only when the back end's browser has a remote connection.
  const comMatchMaking matchMaking(mMatchBrowser.Get()->GetMatchMaking());
  if (!matchMaking.IsValid() || !matchMaking.IsRemote()) return;
  // A listener on every interface names none: the host's first address of the machine's own networks
  // is where players reach it (the loop-back one on a machine without others).
  char host[comServerInfo::kHostBytes] = {};
  const qot::HashStringNS bound = mListener.GetAddress();
  if (bound.GetLength() > 0 && bound.GetLength() < sizeof host) {
    sal::StrCopy(host, s32(sizeof host), bound.c_str(), -1);
  } else {
    char list[512] = {};
    sal::GetLocalIpAddressList(list, s32(sizeof list));
    u32 n = 0;
    while (list[n] && list[n] != ';' && n + 1 < sizeof host) host[n] = list[n], ++n;
    host[n] = '\0';
    if (n == 0 || (list[n] && list[n] != ';')) sal::StrCopy(host, s32(sizeof host), "127.0.0.1", -1);
  }
  comServerInfo info;
  info.SetAddress(host, u16(mListener.GetPort()), mListener.GetId());
  info.SetGame(comTableInfo::GetGameName(mMatch), comTableInfo::GetGameMode(mMatch));
  info.mServerId = GetServerId();
  StopMatchServer();
  matchMaking.CreateServer(mMatchServer, info, com::TMatchServerDelegate(this, &CGameSessionServer::OnMatchServer));
}

void CGameSessionServer::StopMatchServer() {
  // The server's listener is this session: it is withdrawn before the handle lets it go.
  if (com::CMatchServer* server = mMatchServer.Get()) server->Stop();
  mMatchServer.Reset();
}

void CGameSessionServer::StopAdvertising() {
  StopMatchServer();
  if (mService.IsValid()) mService.Unpublish();
}

void CGameSessionServer::OnMatchServer(comMatchServer& server, com::EMatchServerResult result, qotNetInt64 matchId) {
  (void)server;
  const comGameSession hold(this);
  if (result == com::eMatchServer_MatchAccepted && matchId == comTableInfo::GetMatchId(mLocalPlayer)) {
    comPlayerInfo* host = FindPlayer(GetLocalPlayerId());
    if (!host) return;
    comTableInfo::SetMatchId(host->mProperties, matchId);
    comTableInfo::SetServerId(host->mProperties, GetServerId());
    comPlayerInfo::SetFaction(host->mProperties, 0);
    mMatchServer.NewPlayer(host->mProperties);
  } else if (result == com::eMatchServer_Accepted) {
    const qotNetInt64 id = mMatchServer.CreateMatch(mMatch);
    comTableInfo::SetMatchId(mLocalPlayer, id);
  }
}

void CGameSessionServer::OnService(qotNetService&, qot::INetService::EResult result) {
  const comGameSession hold(this);
  if (result == qot::INetService::eFailed) Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Connection Error in NetService"));
  else if (result == qot::INetService::ePublished) MergeIntoService();
}

bool CGameSessionServer::GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address,
                                           u16& port, qotNetInt64& remoteId) {
  matchId = comTableInfo::GetMatchId(mMatch);
  serverId = comTableInfo::GetServerId(mMatch);
  if (mService.IsValid()) {
    char list[512] = {};
    sal::GetLocalIpAddressList(list, s32(sizeof(list)));
    address = list;
  } else {
    address = mListener.GetAddress().c_str();
  }
  port = u16(mListener.GetPort());
  remoteId = mListener.GetLinkId();
  return true;
}

// ---- match and players ----

void CGameSessionServer::SetMatchInfo(const CPropTable& table) {
  CPropTable::Merge(mMatch, table);
  SendMatchInfo(nullptr);
  const qotNetData block = qotNetData::CreateFromPropTable(mMatch, &mExtraMatch);
  if (block.IsValid() && block.GetSize() > 0) {
    mMatchServer.MatchUpdated(mMatch);
    MergeIntoService();
  }
}

bool CGameSessionServer::KickPlayer(const qotNetInt64& id, s32) {
  TTypeKickPlayer kick;
  kick.mType = 0;
  const qotNetData data = MakeKickPlayerData(kick);
  const qotNetMsgDesc engine = mJoin.GetMsgDesc(names::kKickPlayer);
  for (const dtl::vector<comPlayerInfo>* list : {&mPlayers, &mJoining})
    for (const comPlayerInfo& p : *list) {
      if (!(p.GetPlayerId() == id)) continue;
      const TPlayerInServer* client = FindClient(id);
      if (!client) continue;
      TraceMessage(id, "<=write=>CGameSessionServer");
      client->mConnection.Send(engine, data, 0);
      // The kicked client is expected to leave; one that does not is cut off after the grace.
      CloseLater(client->mConnection, mSettings.mKickGraceMs);
    }
  return true;
}

void CGameSessionServer::OnPlayerLost(comPlayerInfo* player) {
  Notify(comGameSession::eResult_PlayerRemoved, player, HashStringCS());
}

void CGameSessionServer::CloseLater(const qotNetConnection& connection, u32 delayMs) {
  for (TPendingClose& c : mClosing)
    if (c.mConnection == connection) return;
  TPendingClose entry;
  entry.mConnection = connection;
  entry.mDeadline = sal::GetTickMs() + delayMs;
  mClosing.push_back(entry);
}

void CGameSessionServer::UpdateClosing() {
  const u64 now = sal::GetTickMs();
  // Admitted players still Connecting at their deadline are cut off as well.
  for (u32 i = mAdmitted.size(); i-- > 0;) {
    const TPlayerInServer* client = FindClient(mAdmitted[i].mConnection);
    const comPlayerInfo* record = client ? FindPlayer(client->mPlayerId) : nullptr;
    if (!record || record->mState > ePlayer_Connecting) {
      mAdmitted.erase(mAdmitted.begin() + i);
    } else if (now >= mAdmitted[i].mDeadline) {
      CloseLater(mAdmitted[i].mConnection, 0);
      mAdmitted.erase(mAdmitted.begin() + i);
    }
  }
  dtl::vector<qotNetConnection> due;
  for (u32 i = mClosing.size(); i-- > 0;)
    if (now >= mClosing[i].mDeadline) {
      due.push_back(mClosing[i].mConnection);
      mClosing.erase(mClosing.begin() + i);
    }
  for (const qotNetConnection& connection : due) {
    // The listener reports the loss (result 6), which removes the player as any loss does; a kind
    // that cannot close a client leaves it to us.
    if (!mListener.CloseClient(connection) && FindClient(connection)) {
      OnClientLost(connection);
      if (connection.Get()) connection.Get()->Close();
    }
  }
}

int CGameSessionServer::Update() {
  if (mCloseRequest) {
    mCloseRequest = false;
    Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
    return 0;
  }
  UpdateClosing();
  UpdateHost();
  if (mTakeOver && !mTakeOverReported && mStatus == eStatus_Ready &&
      (AllSurvivorsIn() || sal::GetTickMs() >= mTakeOverDeadline)) {
    // Listening, with the match's table and the survivors in (or given up on): this host loads the
    // match again and the game hears that the migration is over (and that it is the new host). Its
    // word that it is ready, once it plays, then reaches every survivor.
    mTakeOverReported = true;
    if (comPlayerInfo* self = FindPlayer(GetLocalPlayerId())) {
      CPropTable loading;
      loading.CreateBody();
      comPlayerInfo::SetLoadState(loading, ePlayer_Loading);
      UpdatePlayerInfo(self, loading);
      Notify(comGameSession::eResult_MigrationFinished, FindPlayer(GetLocalPlayerId()), HashStringCS());
    }
  }
  return 0;
}

void CGameSessionServer::TakeOverFrom(const dtl::vector<qotNetInt64>& survivors) {
  mTakeOver = true;
  mTakeOverReported = false;
  mSurvivors = survivors;
  mTakeOverDeadline = sal::GetTickMs() + kSurvivorsWaitMs;
}

bool CGameSessionServer::AllSurvivorsIn() {
  for (const qotNetInt64& id : mSurvivors) {
    const comPlayerInfo* record = FindPlayer(id);
    if (!record || record->mState < ePlayer_Lobby) return false;
  }
  return true;
}

// ---- joining ----

void CGameSessionServer::Answer(const qotNetConnection& to, s32 code, const qotNetInt64& id) {
  TJoinGameResult answer;
  answer.mCode = code;
  answer.mPlayerId = id;
  to.Send(mJoin.GetMsgDesc(names::kResJoinGame), MakeJoinGameResultData(answer), 0);
}

void CGameSessionServer::SendPlayerAdded(const qotNetInt64& to, comPlayerInfo& record) {
  const qotNetData block = qotNetData::CreateFromPropTable(record.mProperties, record.mExtra.IsEmpty() ? nullptr : &record.mExtra);
  if (!block.IsValid() || block.GetSize() == 0) return;
  const TPlayerInServer* client = FindClient(to);
  if (!client) return;
  TraceMessage(to, "<=write=>CGameSessionServer");
  client->mConnection.Send(mJoin.GetMsgDesc(names::kInfPlayerAdded), block, 0);
}

void CGameSessionServer::OnJoinMessage(qotNetResponseParams* p) {
  if (!p || !p->mConnection.IsValid() || !(p->mDesc.GetName() == names::kAskJoinGame)) return;
  const comGameSession hold(this);
  const qotNetConnection from = p->mConnection;
  // One player per connection: a second ask on a bound connection would take another place.
  if (FindClient(from)) return Answer(from, eJoinGame_Duplicate, qotNetInt64());
  if (mClosed) return Answer(from, eJoinGame_Closed, qotNetInt64());
  const u32 capacity = u32(comTableInfo::GetMaxFactions(mMatch)) * u32(comTableInfo::GetMaxPlayersForFaction(mMatch));
  // Players still joining hold their places too.
  if (mPlayers.size() + mJoining.size() >= capacity) return Answer(from, eJoinGame_Full, qotNetInt64());
  CPropTable table;
  table.CreateBody();
  // The table is held here and passed on to every player: one past the bounds is not taken.
  if (!ReadPeerTable(p->mData, table)) return Answer(from, eJoinGame_TableRefused, qotNetInt64());
  if (!comPlayerInfo::GetPlayerId(table).IsValid()) comPlayerInfo::SetPlayerId(table, qot::GenerateNetId());
  // A match taken over after its host was lost goes on with its own players only.
  if (mTakeOver && !mSurvivors.contains(comPlayerInfo::GetPlayerId(table)))
    return Answer(from, eJoinGame_Closed, qotNetInt64());
  // A survivor not in by the end of the wait for them is late: the match has gone on without it (and
  // may end before it could load), so it is refused and fails its change of host, told, rather than
  // let in to a match it can no longer play with the others.
  if (mTakeOver && mTakeOverReported) return Answer(from, eJoinGame_Closed, qotNetInt64());
  // What only the host decides starts from the host's values, whatever the ask says.
  comPlayerInfo::SetIsLeader(table, false);
  comPlayerInfo::SetLoadState(table, ePlayer_Connecting);
  // Where the others would reach this player to go on with the match should this host be lost: the
  // address the host sees it at (its own word on that is not taken), at the port it keeps for it.
  comPlayerInfo::SetMigrationAddr(table, from.GetAddress());
  const qotNetInt64 matchId = comTableInfo::GetMatchId(mLocalPlayer);
  comPlayerInfo::SetServerId(table, GetServerId());
  comPlayerInfo::SetMatchId(table, matchId);
  // Measured again as the record will be held and passed on, the host's keys in.
  if (!IsPeerTableWithinBounds(table)) return Answer(from, eJoinGame_TableRefused, qotNetInt64());
  const qotNetInt64 id = comPlayerInfo::GetPlayerId(table);
  if (!AddPlayer(table, GetServerId(), matchId, -1))
    return Answer(from, eJoinGame_Duplicate, qotNetInt64());

  TPlayerInServer client;
  client.mPlayerId = id;
  client.mConnection = from;
  mClients.push_back(client);
  // From now on the connection hears the match's broadcasts and is no longer timed as a stranger.
  mListener.AdmitClient(from);
  TPendingClose admitted;
  admitted.mConnection = from;
  admitted.mDeadline = sal::GetTickMs() + mSettings.mJoinTimeOutMs;
  mAdmitted.push_back(admitted);
  Answer(from, eJoinGame_Accepted, id);
  if (mMatchServer.IsValid())
    if (comPlayerInfo* record = FindPlayer(id)) mMatchServer.NewPlayer(record->mProperties);
  comTableInfo::SetPlayersCount(mMatch, u16(mPlayers.size()));
  // By id: sends may end in code that changes the lists.
  dtl::vector<qotNetInt64> others;
  for (const comPlayerInfo& r : mPlayers) others.push_back(r.GetPlayerId());
  for (const comPlayerInfo& r : mJoining) others.push_back(r.GetPlayerId());
  for (const qotNetInt64& other : others) {
    if (other == id) continue;
    if (comPlayerInfo* record = FindPlayer(other)) SendPlayerAdded(id, *record);
  }
  if (comPlayerInfo* record = FindPlayer(id)) SendMatchInfo(record);
  const qotNetInt64 local = GetLocalPlayerId();
  for (const qotNetInt64& other : others) {
    if (other == local) continue;
    if (comPlayerInfo* record = FindPlayer(id)) SendPlayerAdded(other, *record);
  }
  SendMatchInfo(nullptr);
  MergeIntoService();
}

// ---- peers' messages ----

void CGameSessionServer::StripHostKeys(CPropTable& table, const comPlayerInfo& record) const {
  comPlayerInfo::SetIsLeader(table, false);
  comPlayerInfo::SetServerId(table, comPlayerInfo::GetServerId(record.mProperties));
  comPlayerInfo::SetMatchId(table, comPlayerInfo::GetMatchId(record.mProperties));
  comPlayerInfo::SetPlayerId(table, record.GetPlayerId());
  // The faction a player plays in is the host's to place: a player's own word on it, of any type,
  // is dropped and the record keeps the host's.
  for (int pos = table.FindByName(names::kFaction); pos >= 0; pos = table.FindByName(names::kFaction))
    table.Erase(u32(pos), u32(pos) + 1);
  // So is the address the others would reach it at after a change of host.
  for (int pos = table.FindByName(names::kMigrationAddr); pos >= 0; pos = table.FindByName(names::kMigrationAddr))
    table.Erase(u32(pos), u32(pos) + 1);
  // A player moves itself from Connecting to Lobby; every other move is the host's.
  s16 state = 0;
  if (table.GetValue<s16>(names::kLoadState, state) &&
      !(record.mState == ePlayer_Connecting && state == ePlayer_Lobby))
    comPlayerInfo::SetLoadState(table, record.mState);
}

void CGameSessionServer::OnRefreshFromPeer(const comMsgParams& params, const comMsgDesc& desc) {
  CPropTable table;
  table.CreateBody();
  if (!ReadPeerTable(params.mData, table)) return;
  if (!(comPlayerInfo::GetPlayerId(table) == params.mSender)) return;
  comPlayerInfo* record = FindPlayer(params.mSender);
  if (!record) return;
  StripHostKeys(table, *record);
  // Updates that each stay small may still pile up new keys in the record.
  if (!IsMergeWithinBounds(record->mProperties, table)) return;
  if (desc.GetName() == names::kReadyToLoad) {
    // The layer's own handling, on the checked table.
    comMsgParams checked = params;
    checked.mData = qotNetData::CreateFromPropTable(table);
    if (checked.mData.IsValid()) desc.Call(checked);
    return;
  }
  // Passed on to the others as the host's own word, the sender included (it learns what was kept).
  UpdatePlayerInfo(record, table);
  record = FindPlayer(params.mSender);
  if (record && mMatchServer.IsValid()) mMatchServer.PlayerUpdated(record->mProperties);
}

void CGameSessionServer::OnAppMessage(qotNetResponseParams* p) {
  if (!p) return;
  const TPlayerInServer* client = FindClient(p->mConnection);
  if (!client) return;
  // The engine connection names the message; what it is delivered to, and whether its payload
  // fits, is the session registry's word on the id.
  const comMsgDesc desc = AcceptArrivingMsg(mRegistry, GetMsgDesc(p->mDesc.GetName()).GetId(), p->mData);
  if (!desc.IsValid()) return;
  TraceMessage(client->mPlayerId, "<=read=>CGameSessionServer");
  comMsgParams params;
  params.mSender = client->mPlayerId;
  params.mHeader = (FrameFlags(p) << 16) | desc.GetId();
  params.mData = p->mData;
  params.mConnection = p->mConnection;
  const comGameSession hold(this);
  const HashStringNS name = desc.GetName();
  if (GetMsgDesc(mOwnKey, name) == desc && (name == names::kRefreshInfoPlayer || name == names::kReadyToLoad)) {
    OnRefreshFromPeer(params, desc);
    return;
  }
  desc.Call(params);
}

// ---- the listener ----

void CGameSessionServer::OnListener(qotNetConnection&, qotNetConnection& other, NetConnection::EResult result) {
  const comGameSession hold(this);
  switch (result) {
    case NetConnection::eResult_Connected: SetStatusJoined(); break;
    case NetConnection::eResult_Lost:
    case NetConnection::eResult_Error:
      mListener.RemoveListener(qotNetConnection::TResultDelegate(this, &CGameSessionServer::OnListener));
      if (mStatus != eStatus_Failed)
        Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Connection Error in my server remote listener"));
      break;
    case NetConnection::eResult_ClientLost: OnClientLost(other); break;
    default: break;
  }
}

void CGameSessionServer::OnClientLost(const qotNetConnection& connection) {
  for (u32 i = mClosing.size(); i-- > 0;)
    if (mClosing[i].mConnection == connection) mClosing.erase(mClosing.begin() + i);
  for (u32 i = mAdmitted.size(); i-- > 0;)
    if (mAdmitted[i].mConnection == connection) mAdmitted.erase(mAdmitted.begin() + i);
  if (mStatus == eStatus_Failed) return;
  const TPlayerInServer* client = FindClient(connection);
  if (!client) return;
  const qotNetInt64 lost = client->mPlayerId;
  if (comPlayerInfo* record = FindPlayer(lost)) {
    const qotNetInt64 local = GetLocalPlayerId();
    const qotNetData removed = MakePlayerIdData(lost);
    dtl::vector<qotNetInt64> others;
    for (const comPlayerInfo& r : mPlayers) others.push_back(r.GetPlayerId());
    for (const comPlayerInfo& r : mJoining) others.push_back(r.GetPlayerId());
    for (const qotNetInt64& other : others) {
      if (other == local || other == lost) continue;
      if (const TPlayerInServer* to = FindClient(other)) {
        TraceMessage(other, "<=write=>CGameSessionServer");
        to->mConnection.Send(mJoin.GetMsgDesc(names::kInfPlayerRemoved), removed, 0);
      }
    }
    if (mMatchServer.IsValid()) mMatchServer.PlayerLost(*record);
    OnPlayerLost(FindPlayer(lost));
    RemovePlayer(lost);
    SendMatchInfo(nullptr);
    MergeIntoService();
  }
  for (u32 i = mClients.size(); i-- > 0;)
    if (mClients[i].mPlayerId == lost) mClients.erase(mClients.begin() + i);
}

// ---- containers and sends ----



bool CGameSessionServer::SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) {
  return SendTo(player, desc, qotNetData(), flags);
}

bool CGameSessionServer::SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) {
  TraceMessage(player, "<=write=>CGameSessionServer");
  if (!desc.IsValid()) return false;
  const qotNetMsgDesc engine = FindEngineDesc(desc.GetName());
  const TPlayerInServer* client = FindClient(player);
  if (!engine.IsValid() || !client) return false;
  return data.IsValid() ? client->mConnection.Send(engine, data, flags) : client->mConnection.SendEmpty(engine, flags);
}

bool CGameSessionServer::Broadcast(const comMsgDesc& desc, u32 flags) { return Broadcast(desc, qotNetData(), flags); }

bool CGameSessionServer::Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) {
  TraceMessage(qotNetInt64(), "<=write=> CGameSessionServer Broadcast");
  if (!desc.IsValid()) return false;
  const qotNetMsgDesc engine = FindEngineDesc(desc.GetName());
  if (!engine.IsValid()) return false;
  return data.IsValid() ? mListener.Send(engine, data, flags | 1u) : mListener.SendEmpty(engine, flags | 1u);
}

}  // namespace qoz::com
