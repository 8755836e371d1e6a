#include "com/game_session/CGameSessionClient.h"

#include "com/comNames.h"
#include "com/game_session/CGameSessionServer.h"
#include "sal/clock.h"
#include "qot/dtl/TypeId.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::com {

namespace {

bool CreateClient(comGameSession& session, const CPropTable& match, const CPropTable& localPlayer, bool remote,
                  const CGameSession::TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  session.Reset();
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  if (!client) return false;
  comGameSession made(client);
  if (client->Init(match, localPlayer, remote, owner, callbacks)) session = made;
  return session.IsValid();
}

u32 FrameFlags(const qotNetResponseParams* p) {
  return p->mHeader ? u32(p->mHeader[2]) | u32(p->mHeader[3]) << 8 : 0;
}

// Strangers on the standby listener: a few at once, each for a short while.
constexpr u32 kStandbyMaxUnadmitted = 4;
constexpr u32 kStandbyTimeOutMs = 2000;

bool InTheMatch(s32 state) {
  return state == ePlayer_Loading || state == ePlayer_LoadFinished || state == ePlayer_Playing;
}

}  // namespace

bool CGameSessionClient::Create(comGameSession& session, const CPropTable& match, const CPropTable& localPlayer,
                                const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  return CreateClient(session, match, localPlayer, false, owner, callbacks);
}

bool CGameSessionClient::CreateRemote(comGameSession& session, const CPropTable& match, const CPropTable& localPlayer,
                                      const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  return CreateClient(session, match, localPlayer, true, owner, callbacks);
}

CGameSessionClient::~CGameSessionClient() { CGameSessionClient::Stop(); }

bool CGameSessionClient::Init(const CPropTable& match, const CPropTable& localPlayer, bool connectMode,
                              const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  Stop();
  mConnectMode = false;
  mCloseRequest = false;
  mHostId.Reset();
  if (!CGameSessionNet::Init(owner, callbacks)) {
    Stop();
    return false;
  }
  mConnectMode = connectMode;
  CPropTable::Merge(mMatch, match);
  const dtl::string address = comTableInfo::GetServerAddr(match);
  const u16 port = comTableInfo::GetServerPort(match);
  const qotNetInt64 remoteId = comTableInfo::GetServerConnId(match);
  const qotNetConnection::TResultDelegate listener(this, &CGameSessionClient::OnConnection);
  const bool connected = connectMode ? mConnection.ConnectRemote(address.c_str(), port, remoteId, listener)
                                     : mConnection.Connect(address.c_str(), port, listener, true);
  if (!connected) {
    Stop();
    return false;
  }
  SubscribeStateMessages();
  mServerId = comTableInfo::GetServerId(match);
  mJoin.Attach(mConnection.GetMsgReg());
  mJoin.SetDefaultHandler(TNetMsgHandler(this, &CGameSessionClient::OnJoinMessage));
  mJoin.RegisterMsgPropTable(names::kAskJoinGame);
  mJoin.RegisterMsgTyped(names::kInfPlayerRemoved, dtl::TypeId<qotNetInt64>::Get(), kPlayerIdSize);
  mJoin.SubscribePropTable(names::kInfPlayerAdded);
  mJoin.SubscribeTyped(names::kResJoinGame, dtl::TypeId<TJoinGameResult>::Get(), kJoinGameResultSize);
  mJoin.SubscribeTyped(names::kInfPlayerRemoved, dtl::TypeId<qotNetInt64>::Get(), kPlayerIdSize);
  mJoin.SubscribeTyped(names::kKickPlayer, dtl::TypeId<TTypeKickPlayer>::Get(), kKickPlayerSize);
  CPropTable::Merge(mLocalPlayer, localPlayer);
  comPlayerInfo::SetIsLeader(mLocalPlayer, false);
  comPlayerInfo::SetIsReadyToLoad(mLocalPlayer, false);
  // A port kept to host the match should its host be lost (a direct connection only: a player
  // reached through a relay has no address the others could reach).
  u16 standbyPort = 0;
  if (!connectMode && mStandby.Listen(0, qotNetConnection::TResultDelegate(this, &CGameSessionClient::OnStandby), 0)) {
    mStandby.LimitUnadmitted(kStandbyMaxUnadmitted, kStandbyTimeOutMs);
    const u32 port = mStandby.GetPort();
    if (port > 0 && port < 0xFFFF) standbyPort = u16(port);
    else mStandby.Reset();
  }
  comPlayerInfo::SetMigrationPort(mLocalPlayer, standbyPort);
  if (mExpectedHost.IsValid() && mRejoinDeadline == 0) mRejoinDeadline = sal::GetTickMs() + kRejoinTimeOutMs;
  const qotNetData ask = qotNetData::CreateFromPropTable(mLocalPlayer);
  if (ask.IsValid() && ask.GetSize() > 0) mConnection.Send(mJoin.GetMsgDesc(names::kAskJoinGame), ask, 0);
  mStatus = eStatus_Started;
  return true;
}

void CGameSessionClient::Stop() {
  if (!mStarted) return;
  UnsubscribeStateMessages();
  mJoin = qotNetMsgDescContainer();
  mMirrors.clear();
  mConnection.RemoveListener(qotNetConnection::TResultDelegate(this, &CGameSessionClient::OnConnection));
  mConnection.Reset();
  mStandby.RemoveListener(qotNetConnection::TResultDelegate(this, &CGameSessionClient::OnStandby));
  mStandby.Reset();
  mHostLost = false;
  CGameSessionNet::Stop();
}

int CGameSessionClient::Update() {
  if (mCloseRequest) {
    mCloseRequest = false;
    Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
    return 0;
  }
  if (mHostLost) {
    mHostLost = false;
    OnHostLost();
    return 0;
  }
  if (mRetryAt && sal::GetTickMs() >= mRetryAt) {
    mRetryAt = 0;
    RetryRejoin();
    return 0;
  }
  // The host sends a joining client its own record after the match table, maybe frames later: a
  // client declared ready before it knew its record would never move itself to the lobby.
  UpdateClient(mMatchInfoArrived && FindPlayer(GetLocalPlayerId()) != nullptr);
  if (mExpectedHost.IsValid() && !mRejoinReported && mStarted) {
    if (mStatus == eStatus_Ready && mHostId == mExpectedHost) {
      mRejoinReported = true;
      Notify(comGameSession::eResult_MigrationFinished, FindPlayer(mHostId), HashStringCS());
    } else if (mStatus != eStatus_Failed && sal::GetTickMs() > mRejoinDeadline) {
      FailMigration("the new host did not take this player in time");
    }
  }
  return 0;
}

void CGameSessionClient::RejoinAfterHostLost(const qotNetInt64& newHost, u64 deadline) {
  mExpectedHost = newHost;
  mRejoinReported = false;
  mRejoinDeadline = deadline;
}

void CGameSessionClient::RetryRejoin() {
  const comGameSession hold(this);
  if (sal::GetTickMs() > mRejoinDeadline) return FailMigration("the new host could not be reached");
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  if (!client) return FailMigration("out of memory");
  const comGameSession successor(client);
  client->RejoinAfterHostLost(mExpectedHost, mRejoinDeadline);
  CPropTable match = mMatch.Clone();
  CPropTable player = mLocalPlayer.Clone();
  if (!client->Init(match, player, false, GetOwner(), GetOwnerCallbacks()))
    return FailMigration("could not reach the new host");
  HandOverTo(*client);
}

void CGameSessionClient::FailMigration(const char* why) {
  mRejoinReported = true;
  mRetryAt = 0;
  dtl::string text(kMigrationFailedText);
  text += why;
  Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS(text.c_str()));
}

qotNetInt64 CGameSessionClient::ElectNewHost(const qotNetInt64& lostHost) const {
  const qotNetInt64 local = GetLocalPlayerId();
  qotNetInt64 elected;
  for (const comPlayerInfo& p : mPlayers) {
    const qotNetInt64 id = p.GetPlayerId();
    if (!id.IsValid() || id == lostHost) continue;
    const bool reachable = id == local ? mStandby.IsValid() && comPlayerInfo::GetMigrationPort(mLocalPlayer) != 0
                                       : comPlayerInfo::GetMigrationPort(p.mProperties) != 0 &&
                                             comPlayerInfo::GetMigrationAddr(p.mProperties)[0] != '\0';
    if (reachable && (!elected.IsValid() || id.GetValue() < elected.GetValue())) elected = id;
  }
  return elected;
}

void CGameSessionClient::OnHostLost() {
  const comGameSession hold(this);
  const comPlayerInfo* local = FindPlayer(GetLocalPlayerId());
  // Only a match being played goes on: in the lobby or the results there is nothing to carry on.
  if (!local || !InTheMatch(local->mState) || mStatus != eStatus_Ready || mConnectMode) {
    Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Connection Error with the server"));
    return;
  }
  const qotNetInt64 lost = mHostId;
  // The lost host leaves the match: its fighter and its row of the board go.
  if (comPlayerInfo* host = FindPlayer(lost)) {
    OnPlayerLost(host);
    RemovePlayer(lost);
    if (!mStarted) return;
  }
  const qotNetInt64 elected = ElectNewHost(lost);
  if (!elected.IsValid()) return FailMigration("no player left to take the match over");
  dtl::vector<qotNetInt64> survivors;
  for (const comPlayerInfo& p : mPlayers)
    if (!(p.GetPlayerId() == lost)) survivors.push_back(p.GetPlayerId());
  CPropTable match = mMatch.Clone();
  CPropTable player = mLocalPlayer.Clone();
  if (elected == GetLocalPlayerId()) {
    // This player hosts the rest of the match, on the port it kept (free again once the standby
    // listener goes).
    const u32 port = mStandby.GetPort();
    mStandby.RemoveListener(qotNetConnection::TResultDelegate(this, &CGameSessionClient::OnStandby));
    mStandby.Reset();
    comPlayerInfo::SetMigrationPort(player, 0);
    CGameSessionServer* server = cfg::CreateObject<CGameSessionServer>(0);
    if (!server) return FailMigration("out of memory");
    const comGameSession successor(server);
    server->TakeOverFrom(survivors);
    if (!server->Init(comMatchBrowser(), nullptr, port, match, player, false, GetOwner(), GetOwnerCallbacks()))
      return FailMigration("could not listen for the others");
    HandOverTo(*server);
    return;
  }
  // Another survivor hosts it: joined there, as the same player.
  const comPlayerInfo* host = FindPlayer(elected);
  comTableInfo::SetServerEndpoint(match, HashStringNS(comPlayerInfo::GetMigrationAddr(host->mProperties)),
                                  comPlayerInfo::GetMigrationPort(host->mProperties), qotNetInt64());
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  if (!client) return FailMigration("out of memory");
  const comGameSession successor(client);
  client->RejoinAfterHostLost(elected);
  if (!client->Init(match, player, false, GetOwner(), GetOwnerCallbacks()))
    return FailMigration("could not reach the new host");
  HandOverTo(*client);
}

bool CGameSessionClient::GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address,
                                           u16& port, qotNetInt64& remoteId) {
  matchId = comTableInfo::GetMatchId(mMatch);
  serverId = comTableInfo::GetServerId(mMatch);
  address = mConnection.GetAddress().c_str();
  port = u16(mConnection.GetPort());
  remoteId = mConnection.GetLinkId();
  return true;
}

void CGameSessionClient::OnPlayerLost(comPlayerInfo* player) {
  Notify(comGameSession::eResult_PlayerRemoved, player, HashStringCS());
}

void CGameSessionClient::OnConnection(qotNetConnection&, qotNetConnection&, NetConnection::EResult result) {
  if (result == NetConnection::eResult_Lost || result == NetConnection::eResult_Error ||
      result == NetConnection::eResult_CouldNotConnect) {
    // A survivor that cannot reach its new host yet, or loses it before it is in, tries again until
    // its deadline.
    if (mExpectedHost.IsValid() && !mRejoinReported) {
      if (!mRetryAt) mRetryAt = sal::GetTickMs() + kRejoinRetryMs;
    }
    // Otherwise the next update sees what can go on (not here: the hand-over lets this connection go);
    // a change of host that failed has said so already.
    else if (!(mExpectedHost.IsValid() && mStatus == eStatus_Failed)) mHostLost = true;
  }
  // A host of another protocol version (or one that broke the handshake) closes nothing on its
  // side: left unreported, the session would wait for a join answer that never comes.
  else if (result == NetConnection::eResult_Incompatible)
    Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Incompatible connection with the server"));
}

void CGameSessionClient::OnJoinMessage(qotNetResponseParams* p) {
  if (!p || !(p->mConnection == mConnection)) return;
  // Another client's broadcast relayed by the host is not the host's word: a forged
  // "InfPlayerAdded" would otherwise name a new host, a forged "KickPlayer" end the session.
  if (FrameFlags(p) & 1u) return;
  const comGameSession hold(this);
  const HashStringNS name = p->mDesc.GetName();
  if (name == names::kResJoinGame) {
    TJoinGameResult answer;
    if (!ReadJoinGameResult(p->mData, answer) || mStatus != eStatus_Started) return;
    switch (answer.mCode) {
      case eJoinGame_Accepted:
        SetLocalPlayerId(answer.mPlayerId);
        mConnection.EnableBroadcast(true);
        SetStatusJoined();
        break;
      case eJoinGame_Full: Notify(comGameSession::eResult_JoinRefusedFull, nullptr, HashStringCS()); break;
      case eJoinGame_Closed:
        // After a change of host, the new host closes its match to a survivor that comes too late.
        if (mExpectedHost.IsValid()) FailMigration("the match went on without this player");
        else Notify(comGameSession::eResult_JoinRefusedClosed, nullptr, HashStringCS());
        break;
      case eJoinGame_Duplicate: Notify(comGameSession::eResult_JoinRefusedDuplicate, nullptr, HashStringCS()); break;
      case eJoinGame_TableRefused:
        Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Player table refused by the host"));
        break;
      default:
        Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Respuesta ResJoinGame desconocida"));
    }
  } else if (name == names::kInfPlayerAdded) {
    CPropTable table;
    table.CreateBody();
    if (!ReadPeerTable(p->mData, table)) return;
    // After a change of host only the elected survivor may say it hosts: another peer claiming the
    // match is refused, and the migration with it.
    if (mExpectedHost.IsValid() && comPlayerInfo::IsLeader(table) && !(comPlayerInfo::GetPlayerId(table) == mExpectedHost)) {
      if (!mRejoinReported) FailMigration("a player other than the elected one claimed the match");
      return;
    }
    const comPlayerInfo* added = AddPlayer(table, comPlayerInfo::GetServerId(table),
                                           comPlayerInfo::GetMatchId(table), -1);
    if (added && added->IsHost()) mHostId = added->GetPlayerId();
  } else if (name == names::kInfPlayerRemoved) {
    qotNetInt64 id;
    if (!ReadPlayerId(p->mData, id)) return;
    if (comPlayerInfo* record = FindPlayer(id)) {
      Notify(comGameSession::eResult_PlayerRemoved, record, HashStringCS());
      RemovePlayer(id);
    }
  } else if (name == names::kKickPlayer) {
    TTypeKickPlayer kick;
    if (!ReadKickPlayer(p->mData, kick)) return;
    if (kick.mType == 1) Notify(comGameSession::eResult_KickedByPing, nullptr, HashStringCS());
    else if (kick.mType == 0) Notify(comGameSession::eResult_KickedByHost, nullptr, HashStringCS());
  }
}

void CGameSessionClient::OnAppMessage(qotNetResponseParams* p) {
  if (!p || !(p->mConnection == mConnection)) return;
  // The engine connection names the message; what it is delivered to, and whether its payload
  // fits, is the session registry's word on the id.
  const comMsgDesc desc = AcceptArrivingMsg(mRegistry, GetMsgDesc(p->mDesc.GetName()).GetId(), p->mData);
  if (!desc.IsValid()) return;
  TraceMessage(mHostId, "<=read=>CGameSessionClient");
  comMsgParams params;
  params.mSender = mHostId;
  params.mHeader = (FrameFlags(p) << 16) | desc.GetId();
  params.mData = p->mData;
  params.mConnection = p->mConnection;
  const comGameSession hold(this);
  desc.Call(params);
}

// ---- containers and sends ----



qotNetMsgDesc CGameSessionClient::FindEngineDesc(const HashStringNS& name) {
  if (mJoin.HasMsg(name)) return mJoin.GetMsgDesc(name);
  for (MycomMsgDescContainerConnection& m : mMirrors)
    if (m.mContainer.HasMsg(name)) return m.mContainer.GetMsgDesc(name);
  return qotNetMsgDesc();
}

bool CGameSessionClient::SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) {
  return SendTo(player, desc, qotNetData(), flags);
}

bool CGameSessionClient::SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) {
  TraceMessage(player, "<=write=>CGameSessionClient");
  // A client can address nobody but the host.
  if (!desc.IsValid() || !player.IsValid() || !(player == mHostId) || !FindPlayer(player)) return false;
  const qotNetMsgDesc engine = FindEngineDesc(desc.GetName());
  if (!engine.IsValid()) return false;
  return data.IsValid() ? mConnection.Send(engine, data, flags) : mConnection.SendEmpty(engine, flags);
}

bool CGameSessionClient::Broadcast(const comMsgDesc& desc, u32 flags) { return Broadcast(desc, qotNetData(), flags); }

bool CGameSessionClient::Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) {
  TraceMessage(qotNetInt64(), "<=write=>CGameSessionClient Broadcast");
  if (!desc.IsValid()) return false;
  const qotNetMsgDesc engine = FindEngineDesc(desc.GetName());
  if (!engine.IsValid()) return false;
  return data.IsValid() ? mConnection.Send(engine, data, flags | 1u) : mConnection.SendEmpty(engine, flags | 1u);
}

}  // namespace qoz::com
