#include "Multiplayer/CMultiplayer_Qozavia.h"

#include <cstdio>
#include <cstring>

#include "Multiplayer/CMatchMakingBrowser.h"
#include "com/AccountParams.h"
#include "com/comDirectory.h"
#include "com/comPlayerInfo.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/CGameSessionServer.h"
#include "gut/CDirectoryConn.h"
#include "gut/CGameApp.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::com {

namespace {
constexpr const char* kTaskName = "CMultiplayer_Qozavia Update";

// The directory client the application runs, once it has its services; null before that.
CDirectory* AnsweredDirectory() {
  CGameApp* app = CGameApp::GetInstance();
  gut::CDirectoryConn* conn = app ? app->GetService<gut::CDirectoryConn>() : nullptr;
  return conn && conn->IsStarted() && conn->GetClientResult() == 1 ? static_cast<CDirectory*>(conn->GetClient()) : nullptr;
}

// A directory entry's "Ip" and "Port" (the port 0 when it is none). The directory's entries come
// from JSON: a port may be a plain number there, or a number in text.
void ReadServiceEndpoint(const comDirectory::TDirectoryData& entry, HashStringNS* address, u16* port) {
  res::CRes params(entry.mParams);
  const resLock root(&params);
  *port = 0;
  ReadEndpoint(root, address, port);
  const resLock cell = root.DictFind("Port");
  if (*port == 0 && (cell.GetType() == res::TYPE_INT || cell.GetType() == res::TYPE_FLOAT)) {
    const s32 value = cell.AsInt(0);
    *port = value > 0 && value <= 0xFFFF ? u16(value) : 0;
  }
}

class CQozaviaFactory final : public CMultiplayerFactory {
 public:
  qot::HashStringNS GetName() const override { return qot::HashStringNS(CMultiplayer_Qozavia::kName); }
  bool IsAvailable() const override { return true; }
  CMultiplayer* Create(const TCreate& args) override {
    CMultiplayer_Qozavia* created = cfg::CreateObject<CMultiplayer_Qozavia>(0);
    if (!created) return nullptr;
    if (!created->Init(args.mConfig, args.mRemote, args.mOwner, args.mCallbacks)) {
      cfg::DestroyObject(0, created);
      return nullptr;
    }
    return created;
  }
};

CQozaviaFactory gFactory;
}  // namespace

void RegisterQozaviaFactory() { CMultiplayerFactory::RegisterFactory(&gFactory); }

CMultiplayer_Qozavia::~CMultiplayer_Qozavia() {
  Stop();
  mTask.Reset();
}

bool CMultiplayer_Qozavia::Init(const resLock& config, bool directory, const TListener& owner,
                                comMultiplayerCallBackInterface* callbacks) {
  Stop();
  mPort = 0;
  mBrowser.Reset();
  mState = eState_Failed;
  mDirectory = directory;
  if (!CMultiplayer::Init(owner, callbacks)) {
    Stop();
    return false;
  }
  if (directory) mPort = u16(config.DictFind("Port").AsUInt(0));
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CMultiplayer_Qozavia::RunUpdate),
               dtl::any_ptr(), HashStringNS(kTaskName));
  if (directory) {
    if (CGameApp* app = CGameApp::GetInstance()) {
      gut::CDirectoryConn* conn = app->GetService<gut::CDirectoryConn>();
      if (!conn) {
        conn = cfg::CreateObject<gut::CDirectoryConn>(0);
        if (conn) app->AddService(conn);
      }
      // A service already there only starts its client again.
      if (conn && !conn->IsStarted()) conn->Connect();
      else if (conn) conn->StartAgain();
    }
    mState = eState_WaitDirectory;
  } else {
    StartLocal();
  }
  return true;
}

void CMultiplayer_Qozavia::StartLocal() {
  CMatchMakingLocal::Create(mMatchMaking, TMatchMakingDelegate());
  CMatchMakingBrowser::Create(mBrowser, mMatchMaking, IMatchBrowser::TOwnerDelegate(this, &CMultiplayer_Qozavia::OnBrowser));
  mState = eState_LocalStarting;
}

void CMultiplayer_Qozavia::Stop() {
  if (!IsStarted()) return;
  qot::RemoveTask(mTask);
  if (com::IMatchBrowser* browser = mBrowser.Get()) browser->RemoveOwner();
  mBrowser.Reset();
  mMatchMaking.Reset();
  mPendingSession = nullptr;
  mPendingOwner = TSessionOwner();
  mPendingCallbacks = nullptr;
  CMultiplayer::Stop();
}

void CMultiplayer_Qozavia::RequestClose() {
  mState = eState_CloseRequested;
  // The browser's answer would otherwise host (listen and announce) or join for an owner that has
  // let the back end go, writing into a session handle it may no longer watch.
  mBrowser.QuickMatchCancel();
  mPendingSession = nullptr;
  mPendingOwner = TSessionOwner();
  mPendingCallbacks = nullptr;
}

bool CMultiplayer_Qozavia::CreateHostSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                             const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) {
  return CGameSessionServer::Create(out, mBrowser, mPort, match, player, owner, callbacks);
}

bool CMultiplayer_Qozavia::CreateHostSessionRemote(comGameSession& out, const CPropTable& match,
                                                   const CPropTable& player, const TSessionOwner& owner,
                                                   comGameSessionCallBackInterface* callbacks) {
  // With a matchmaking server the session listens itself and its match server announces it there.
  if (mMatchMaking.IsRemote()) return CreateHostSession(out, match, player, owner, callbacks);
  // Otherwise it is hosted behind the relay the directory's "Bridge_Balance" entry names: the
  // session registers a remote listener there and its players reach it by id.
  const comDirectory directory(AnsweredDirectory());
  const comDirectory::TDirectoryData* entry =
      directory.IsValid() ? directory.FindService(HashStringNS(kBridgeBalance)) : nullptr;
  if (!entry) {
    std::printf("CMultiplayer_Qozavia: hosting behind the relay is not available: the directory names no \"%s\"\n",
                kBridgeBalance);
    return false;
  }
  HashStringNS address;
  u16 port = 0;
  ReadServiceEndpoint(*entry, &address, &port);
  CGameSessionServer::TRelayAddress relay;
  const char* host = address.c_str();
  const size_t length = host ? std::strlen(host) : 0;
  if (length == 0 || length >= sizeof(relay.mHost) || port == 0) {
    std::printf("CMultiplayer_Qozavia: hosting behind the relay is not available: the directory's \"%s\" names no "
                "address\n",
                kBridgeBalance);
    return false;
  }
  std::memcpy(relay.mHost, host, length);
  relay.mPort = port;
  return CGameSessionServer::CreateRemote(out, mBrowser, relay, match, player, owner, callbacks);
}

bool CMultiplayer_Qozavia::CreateClientSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                               const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) {
  return CGameSessionClient::Create(out, match, player, owner, callbacks);
}

bool CMultiplayer_Qozavia::CreateClientSessionById(comGameSession& out, const CPropTable& match,
                                                   const CPropTable& player, const TSessionOwner& owner,
                                                   comGameSessionCallBackInterface* callbacks) {
  // A match the matchmaking server listed names its host's address: joined directly there.
  if (mMatchMaking.IsRemote() && comTableInfo::GetServerAddr(match)[0] &&
      comTableInfo::GetServerPort(match) != 0xFFFF)
    return CreateClientSession(out, match, player, owner, callbacks);
  return CGameSessionClient::CreateRemote(out, match, player, owner, callbacks);
}

bool CMultiplayer_Qozavia::QuickMatch(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                      const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) {
  mPendingSession = &out;
  mPendingOwner = owner;
  mPendingCallbacks = callbacks;
  return mBrowser.QuickMatch(match, player);
}

bool CMultiplayer_Qozavia::CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                                              const IMatchBrowser::TResultDelegate& listener) {
  out.Reset();
  // Local or remote, as the connection is: a browser of the local network or of the matchmaking
  // server's list.
  if (!mBrowser.IsValid()) return false;
  return mMatchMaking.CreateBrowser(out, search, listener);
}

int CMultiplayer_Qozavia::RunUpdate(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task, (void)parameter;
  comMultiplayer hold(this);
  switch (mState) {
    case eState_LocalStarting:
      mState = eState_Ready;
      Notify(eResult_Ready, HashStringCS(), HashStringCS(), HashStringCS());
      break;
    case eState_CloseRequested:
      mState = eState_Closed;
      Notify(eResult_Closed, HashStringCS(), HashStringCS(), HashStringCS());
      break;
    case eState_WaitDirectory:
      UpdateDirectory();
      break;
    default:
      break;
  }
  return 0;
}

void CMultiplayer_Qozavia::UpdateDirectory() {
  // The directory client runs while it asks; once it has the services, the "MatchMaking" entry names
  // the matchmaking server, and without one the local network is browsed.
  CGameApp* app = CGameApp::GetInstance();
  gut::CDirectoryConn* conn = app ? app->GetService<gut::CDirectoryConn>() : nullptr;
  const s32 result = conn && conn->IsStarted() ? conn->GetClientResult() : 2;
  if (result == 0) return;
  if (result == 1) {
    const comDirectory directory(static_cast<CDirectory*>(conn->GetClient()));
    if (const comDirectory::TDirectoryData* entry = directory.FindService(HashStringNS("MatchMaking"))) {
      HashStringNS address;
      u16 port = 0;
      ReadServiceEndpoint(*entry, &address, &port);
      CMatchMakingRemote::Create(mMatchMaking, address.c_str(), port, TMatchMakingDelegate());
      CMatchMakingBrowser::Create(mBrowser, mMatchMaking,
                                  IMatchBrowser::TOwnerDelegate(this, &CMultiplayer_Qozavia::OnBrowser));
      if (mMatchMaking.GetConnection().IsValid() && mBrowser.IsValid()) {
        mState = eState_WaitBrowser;
        return;
      }
      mBrowser.Reset();
      mMatchMaking.Reset();
      mState = eState_Failed;
      Notify(eResult_ConnectionError, HashStringCS("SERVER_UNREACHABLE"),
             HashStringCS("en CMultiplayer_Qozavia no se pudo conectar con el MatchMaking"), HashStringCS());
      return;
    }
    StartLocal();
    return;
  }
  mState = eState_Failed;
  Notify(eResult_ConnectionError, HashStringCS("SERVER_UNREACHABLE"),
         HashStringCS("en CMultiplayer_Qozavia de corto la conecion con el directorio"), HashStringCS());
}

void CMultiplayer_Qozavia::OnBrowser(s32 result, const CPropTable& table, const HashStringCS& text) {
  comMultiplayer hold(this);
  switch (result) {
    case IMatchBrowser::eOwner_Connected:
      if (mState != eState_WaitBrowser) return;
      mState = eState_Ready;
      Notify(eResult_Ready, HashStringCS(), HashStringCS(), HashStringCS());
      return;
    case IMatchBrowser::eOwner_Error:
      mState = eState_Failed;
      Notify(eResult_ConnectionError, HashStringCS("SERVER_UNREACHABLE"), text, HashStringCS());
      return;
    case IMatchBrowser::eOwner_QuickMatchHost:
    case IMatchBrowser::eOwner_QuickMatchJoin: {
      const CPropTable* match = table.FindValue<CPropTable>(HashStringNS("MatchParams"));
      const CPropTable* player = table.FindValue<CPropTable>(HashStringNS("PlayerParams"));
      const CPropTable none;
      if (result == IMatchBrowser::eOwner_QuickMatchHost)
        CreateGameQuickMatch(match ? *match : none, player ? *player : none);
      else
        JoinGameQuickMatch(match ? *match : none, player ? *player : none);
      return;
    }
    case IMatchBrowser::eOwner_NoMatches:
      Notify(eResult_NoMatches, HashStringCS("NO_MATCHES_FOUND"), text, HashStringCS());
      return;
    default:
      return;
  }
}

void CMultiplayer_Qozavia::CreateGameQuickMatch(const CPropTable& match, const CPropTable& player) {
  CPropTable copy = player.HasBody() ? player.Clone() : CPropTable();
  if (!copy.HasBody()) copy.CreateBody();
  const qotNetInt64 matchId = comTableInfo::GetMatchId(match);
  if (matchId.IsValid()) comTableInfo::SetMatchId(copy, matchId);
  if (!IsStarted() || !mPendingSession) return;
  // Hosted directly in both modes: a remote connection's match server announces the listening
  // session to the matchmaking server.
  const bool created = CreateHostSession(*mPendingSession, match, copy, mPendingOwner, mPendingCallbacks);
  if (!created)
    Notify(eResult_NoMatches, HashStringCS("CANT_QUICKMATCH"),
           HashStringCS("CMultiplayer_Qozavia::CreateGameQuickMatch dio error"), HashStringCS());
}

void CMultiplayer_Qozavia::JoinGameQuickMatch(const CPropTable& match, const CPropTable& player) {
  CPropTable copy = player.HasBody() ? player.Clone() : CPropTable();
  if (!copy.HasBody()) copy.CreateBody();
  comTableInfo::SetMatchId(copy, comTableInfo::GetMatchId(match));
  comTableInfo::SetServerId(copy, comTableInfo::GetServerId(match));
  if (!IsStarted() || !mPendingSession) return;
  // The matchmaking server's match carries its host's "ServerAddr" and "ServerPort", as a local one does.
  const bool created = CreateClientSession(*mPendingSession, match, copy, mPendingOwner, mPendingCallbacks);
  if (!created)
    Notify(eResult_NoMatches, HashStringCS("CANT_QUICKMATCH"),
           HashStringCS("CMultiplayer_Qozavia::JoinGameQuickMatch dio error"), HashStringCS());
}

}  // namespace qoz::com
