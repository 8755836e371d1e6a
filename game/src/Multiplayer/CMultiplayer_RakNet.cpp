#include "Multiplayer/CMultiplayer_RakNet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/comNames.h"
#include "com/comPlayerInfo.h"
#include "com/kit/BitStream.h"
#include "com/kit/ControlMessages.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsErrorCodes.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/connection.h"
#include "sal/ports.h"

namespace qoz::com {

using namespace kit;

namespace {

constexpr const char* kLogName = "CMultiplayer_RakNet";
constexpr const char* kTaskName = "CMultiplayer_RakNet Update";
constexpr const char* kSearching = "PROGRESS_MSG_MULTIPLAYER_SEARCHING_SERVER";
constexpr const char* kNatDetection = "PROGRESS_MSG_MULTIPLAYER_NAT_DETECTION";
constexpr const char* kOpenNat = "PROGRESS_MSG_MULTIPLAYER_OPEN_NAT";
constexpr const char* kUnreachable = "SERVER_UNREACHABLE";
constexpr const char* kInitError = "RAKNET_INIT_ERROR";

qotNetInt64 Id(const RakNetGUID& guid) {
  return guid.IsAssigned() ? qotNetInt64(static_cast<unsigned long long>(guid.g)) : qotNetInt64();
}
RakNetGUID GuidOf(const qotNetInt64& id) {
  RakNetGUID guid(id.GetValue());
  guid.systemIndex = 0xFFFF;
  return guid;
}

u64 GetBig(const u8* p, u32 bytes) {
  u64 v = 0;
  for (u32 i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

bool IsRefusal(u8 id) {
  return id == ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY || id == ID_OUR_SYSTEM_REQUIRES_SECURITY || id == ID_PUBLIC_KEY_MISMATCH ||
         id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS || id == ID_CONNECTION_BANNED ||
         id == ID_INVALID_PASSWORD || id == ID_INCOMPATIBLE_PROTOCOL_VERSION || id == ID_IP_RECENTLY_CONNECTED;
}

// The query settings of "CDN_*" and "DYNDNS_*". The client never holds a dynamic-DNS password: the
// updates are the servers' business, and a secret in a game's configuration would ship with it.
void ReadQuery(const resLock& config, const char* cdnKey, const char* dynKey, dtl::string& file, dtl::string& host,
               u16& port, CDN_Http::TConfigCDN& cdn, const char* portVariable = nullptr) {
  const resLock c = config.DictFind(cdnKey);
  if (c.GetType() == res::TYPE_DICT) {
    file = c.DictFind("File").AsString("");
    cdn.Load(c.DictFind("Config"));
  }
  const resLock d = config.DictFind(dynKey);
  if (d.GetType() == res::TYPE_DICT) {
    host = d.DictFind("Dns").AsString("");
    u32 p = d.DictFind("Port").AsUInt(0xFFFFFFFFu);
    // The room servers' name leads to the port the environment names (a test's own server).
    if (portVariable) p = sal::OverridePort(portVariable, p);
    port = p <= 0xFFFFu ? u16(p) : u16(0xFFFF);
    const resLock dyn = d.DictFind("Config");
    if (dyn.DictFind("Password").IsValid())
      std::fprintf(stderr, "%s: \"%s\" holds a dynamic-DNS password; a game client keeps none, it is ignored\n", kLogName,
                   dynKey);
  }
}

class CRakNetFactory : public CMultiplayerFactory {
 public:
  qot::HashStringNS GetName() const override { return qot::HashStringNS(CMultiplayer_RakNet::kName); }
  bool IsAvailable() const override { return true; }
  CMultiplayer* Create(const TCreate& args) override {
    CMultiplayer_RakNet::TStart start;
    start.config = args.mConfig;
    start.develop = args.mDevelop;
    start.localPlayer = args.mLocalPlayer;
    start.second = args.mBase;
    start.servers = args.mOutput;
    // A development run may name its room server in the configuration, as a server table would.
    if (args.mDevelop && comTableInfo::GetServerAddr(start.servers)[0] == 0) {
      const resLock table = args.mConfig.DictFind("Develop_ServerTable");
      if (table.GetType() == res::TYPE_DICT) {
        CPropTable servers;
        servers.CreateBody();
        const u32 port = sal::OverridePort(sal::kRoomServerPortVariable, table.DictFind("ServerPort").AsUInt(0));
        comTableInfo::SetServerEndpoint(servers, HashStringNS(table.DictFind("ServerAddr").AsString("")),
                                        u16(port <= 0xFFFFu ? port : 0), qotNetInt64());
        start.servers = servers;
      }
    }
    start.owner = args.mOwner;
    start.callbacks = args.mCallbacks;
    return CMultiplayer_RakNet::Create(start);
  }
};

}  // namespace

void RegisterRakNetFactory() {
  static CRakNetFactory factory;
  CMultiplayerFactory::RegisterFactory(&factory);
}

// ---- readers ----

namespace raknet_backend {

bool ReadPong(const u8* data, u32 length, u64* time, u16* socket, SystemAddress* seen) {
  if (!data || length < 18 || data[0] != ID_UNCONNECTED_PONG || data[11] != 4) return false;
  *time = GetBig(data + 1, 8);
  *socket = u16(GetBig(data + 9, 2));
  *seen = SystemAddress(~u32(GetBig(data + 12, 4)), u16(GetBig(data + 16, 2)));
  return true;
}

s32 ReadNatType(const u8* data, u32 length) {
  if (!data || length < 2 || data[0] != ID_NAT_TYPE_DETECTION_RESULT || data[1] > 7) return -1;
  return data[1];
}

bool ReadTimeOutForAll(const u8* data, u32 length, u32* first, u32* second) {
  u8 id = 0;
  if (!ReadSetTimeOut(data, length, &id, first, second) || id != ID_SET_TIME_OUT_FOR_ALL) return false;
  const auto clamp = [](u32 v) {
    return v < CMultiplayer_RakNet::kMinPushedTimeOut   ? CMultiplayer_RakNet::kMinPushedTimeOut
           : v > CMultiplayer_RakNet::kMaxPushedTimeOut ? CMultiplayer_RakNet::kMaxPushedTimeOut
                                                        : v;
  };
  *first = clamp(*first);
  *second = clamp(*second);
  return true;
}

}  // namespace raknet_backend

// ---- creation ----

CMultiplayer_RakNet* CMultiplayer_RakNet::Create(const TStart& start) {
  CMultiplayer_RakNet* backEnd = cfg::CreateObject<CMultiplayer_RakNet>(0);
  if (!backEnd) return nullptr;
  if (backEnd->Init(start) != 1) {
    cfg::DestroyObject(0, backEnd);
    return nullptr;
  }
  return backEnd;
}

CMultiplayer_RakNet::~CMultiplayer_RakNet() { End(); }

void CMultiplayer_RakNet::Stop() {
  End();
  CMultiplayer::Stop();
}

const char* CMultiplayer_RakNet::GetStateName(s32 state) {
  static const char* const kNames[] = {"logged in",       "room-server query",    "NAT-server query",   "waiting for servers",
                                       "waiting for NAT server", "connect",       "connecting",         "connected",
                                       "pinging servers", "server sees sockets",  "deciding NAT",       "NAT known",
                                       "NAT detection",   "waiting for NAT type", "UPnP",               "waiting for UPnP",
                                       "login",           "waiting for login",    "failed",             "logging out",
                                       "logout while not connected", "logged out", "peer not started"};
  return state >= 0 && state <= eState_NotStarted ? kNames[state] : "?";
}

void CMultiplayer_RakNet::SetState(s32 state) {
  if (mState != state || mHistory.empty()) {
    if (mHistory.size() >= 64) mHistory.erase(mHistory.begin());
    mHistory.push_back(state);
    // A development run shows its way online.
    if (mDevelopRun) std::printf("%s: connection state %d (%s)\n", kLogName, state, GetStateName(state));
  }
  mState = state;
  mStateStart = sal::GetTimeMs();
}

void CMultiplayer_RakNet::SetRoomServer(const char* address, u16 port) {
  mServerAddressText = address ? address : "";
  mServerPort = port;
  mServerKnown = !mServerAddressText.empty();
}

s32 CMultiplayer_RakNet::Init(const TStart& start) {
  End();
  mState = eState_Failed;
  mNatType = kNatNotKnownYet;
  mPingMedium = 300;
  mPingLow = 500;
  mLogLevelForShowTimes = 5;
  mServerPort = 0;
  mServerKnown = false;
  mServerAddressText.clear();
  mServerAddress = SystemAddress();
  mServerGuid = RakNetGUID();
  mZone = -1;
  mQuality = 0;
  mPushedTimeOut = 0;
  mHistory.clear();
  mCandidates.clear();
  mPinged.clear();
  mStateStart = sal::GetTimeMs();
  if (!CMultiplayer::Init(start.owner, start.callbacks)) {
    End();
    return 0;
  }
  SetDevelopMode(start.develop);
  mDevelopRun = start.develop;
  mInitialised = true;
  mStateStart = sal::GetTimeMs();
  mUPnP = qot::CUPNP::GetInstance();
  if (mUPnP) mUPnP->AddListener(qot::CUPNP::TListener(this, &CMultiplayer_RakNet::OnUPnPResult));

  mParty = cfg::CreateObject<CParty>(0);
  if (mParty) {
    mParty->AddRef();
    mParty->Init();
  }
  mStatisticsTimeOut.Start(1000, 5);
  mLocalPlayer = start.localPlayer.HasBody() ? start.localPlayer.Clone() : CPropTable();
  if (!mLocalPlayer.HasBody()) mLocalPlayer.CreateBody();
  mSecond = start.second.HasBody() ? start.second.Clone() : CPropTable();
  if (!mSecond.HasBody()) mSecond.CreateBody();
  mNatTimeOut.Start(10000, 5);
  mSearchTimeOut.Start(60000, 5);
  mConnectTimeOut.Start(30000, 5);
  mAnswerTimeOut.Start(10000, 5);
  mLoginTimeOut.Start(10000, 5);
  mUPnPTimeOut.Start(45000, 5);

  ReadConfiguration(start.config);
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CMultiplayer_RakNet::RunTask), dtl::any_ptr(),
               HashStringNS(kTaskName));
  if (start.startPeer) {
    StartPeer(start.servers);
    if (mState == eState_NotStarted) {
      End();
      return 0;
    }
  }
  return 1;
}

void CMultiplayer_RakNet::ReadConfiguration(const resLock& config) {
  const bool develop = mDevelopRun;
  const auto u = [&](const char* key, u32 def) { return config.DictFind(key).AsUInt(def); };
  const auto b = [&](const char* key, bool def) { return config.DictFind(key).AsBool(def); };
  const auto devU = [&](const char* key, u32 def, u32 off) { return develop ? u(key, def) : off; };
  const auto devB = [&](const char* key) { return develop && b(key, false); };
  mDevelopSleep = u("DevelopSleep", 0xFFFFFFFFu);
  mThreadSleep = u("ThreadSleepTimer", 0);
  mTimeOutConnections = u("TimeOutConnections", 10000);
  mTimeOutConnectionsACK = u("TimeOutConnectionsACK", 0xFFFFFFFFu);
  mTimeOutConnectionsNoThread = u("TimeOutConnectionsNoThread", 20000);
  mNoThreadActiveByDefault = b("TimeOutConnectionsNoThreadActivedByDefault", false);
  mMaxTimeOpenUPNPPort = u("MaxTimeOpenUPNPPort", 0xFFFFFFFFu);
  mDevelopZone = s32(devU("DevelopZone", 0xFFFFFFFFu, 0xFFFFFFFFu));
  mLogLevel = s32(devU("LogLevel", 0, 0));
  mLogMsgsLevel = s32(devU("LogMsgsLevel", 0, 0));
  mLogLevelForShowTimes = s32(devU("LogLevelForShowTimes", 5, 5));
  mLogPingPong = devB("LogMsgsPingPong");
  mLogOnlyServer = b("LogMsgsFilter_OnlyServer", false);
  mPingMedium = config.DictFind("PingToSetConexionStatatusTo_Medium").AsInt(300);
  mPingLow = config.DictFind("PingToSetConexionStatatusTo_Low").AsInt(500);
  mScramble = b("EncripterMsgs", true);
  mChecksum = b("HaveCheckSumMsg", true);
  mDisableNatDetection = devB("Develop_DisableNatTypeDetection");
  mDisableUPnP = devB("Develop_DisableUPNP");
  mMethodOff[0] = devB("Develop_DisableConnectOtherPlayer_UPNP");
  mMethodOff[1] = devB("Develop_DisableConnectOtherPlayer_NatPunchthrough");
  mMethodOff[2] = devB("Develop_DisableConnectOtherPlayer_NatPunchthrough_Lan");
  mMethodOff[3] = devB("Develop_DisableConnectOtherPlayer_UDPProxy");
  mSimulator = devB("Simulator_Actived");
  mSimulatorLoss = config.DictFind("Simulator_PacketLoss").AsFloat(0.0f);
  mSimulatorPing = u16(u("Simulator_MinExtraPing", 0));
  mSimulatorVariance = u16(u("Simulator_ExtraPingVariance", 0));
  const resLock filter = config.DictFind("IpFilter");
  mIpFilter = filter.IsValid() ? filter.AsString("") : "";

  TRakNetSessionConfig& s = mSessionConfig;
  s = TRakNetSessionConfig();
  s.mDevelopMode = develop;
  s.mLeaderAreListener = devB("Develop_ConnectOtherPlayer_LeaderAreListener");
  s.mLeaderAreTalker = devB("Develop_ConnectOtherPlayer_LeaderAreTalker");
  s.mTimeOutConnections = mTimeOutConnections;
  s.mTimeOutConnectionsNoThread = mTimeOutConnectionsNoThread;
  s.mPingLow = mPingLow;
  s.mPingMedium = mPingMedium;
  s.mRandomTrafficEnabled = devB("Develop_RandomTraffic_Enabled");
  s.mRandomTrafficPeriodMs = u("Develop_RandomTraffic_PeriodMs", 0);
  s.mRandomTrafficPacketMinCount = u("Develop_RandomTraffic_PacketMinCount", 0);
  s.mRandomTrafficPacketMaxCount = u("Develop_RandomTraffic_PacketMaxCount", 0);
  s.mRandomTrafficBytesPerSecondMin = u("Develop_RandomTraffic_BytesPerSecondMin", 0);
  s.mRandomTrafficBytesPerSecondMax = u("Develop_RandomTraffic_BytesPerSecondMax", 0);
  s.mRandomTrafficPorcentajeGarantizados = s32(u("Develop_RandomTraffic_PorcentajeGarantizados", 0));
  s.mRandomTrafficOnlyPlayersPlaying = b("Develop_RandomTraffic_OnlyPlayersPlaying", false);

  mRoomsQuery = TQuerySettings();
  mNatQuery = TQuerySettings();
  mConfig = config;
}

void CMultiplayer_RakNet::StartPeer(const CPropTable& servers) {
  mPeer = cfg::CreateObject<RakPeer>(0);
  if (!mPeer) {
    SetState(eState_NotStarted);
    return;
  }
  SocketDescriptor descriptors[9];
  for (SocketDescriptor& d : descriptors) d = SocketDescriptor(0, mIpFilter.empty() ? nullptr : mIpFilter.c_str());
  mPeer->SetLogLevel(mLogLevel);
  const StartupResult started = mPeer->Startup(mScramble, mChecksum, 32, descriptors, 9);
  if (started == RAKNET_STARTED) {
    mPeer->SetThreadSleepTime(mThreadSleep);
    mPeer->SetTimeouts(mTimeOutConnections, mTimeOutConnectionsNoThread,
                       mTimeOutConnectionsACK == 0xFFFFFFFFu ? mTimeOutConnectionsNoThread : mTimeOutConnectionsACK);
    mPeer->SetNoThreadTimeoutActiveByDefault(mNoThreadActiveByDefault);
  }
  if (started != RAKNET_STARTED) {
    // A failed start is the run's failure, not a line among the game's output.
    std::fprintf(stderr, "assert %s:%d sr==RakNet::RAKNET_STARTED (the kit peer did not start: %d)\n", kLogName, __LINE__,
                 s32(started));
    SetState(eState_NotStarted);
    return;
  }
  mPeer->SetMaximumIncomingConnections(32);
  if (mParty) mParty->mLocalMemberId = Id(mPeer->GetMyGUID());
  if (mSimulator) mPeer->ApplyNetworkSimulator(mSimulatorLoss, mSimulatorPing, mSimulatorVariance);

  mRooms = cfg::CreateObject<RoomsPlugin>(0);
  if (mRooms) {
    mPeer->AttachPlugin(mRooms);
    mRooms->AddRoomsCallback(this);
  }
  mNatDetection = cfg::CreateObject<NatTypeDetectionClient>(0);
  if (mNatDetection) mPeer->AttachPlugin(mNatDetection);
  mLogger = cfg::CreateObject<PacketLogger>(0);
  if (mLogger) {
    mLogger->SetLogPings(mLogPingPong);
    mLogger->SetExtraTextCallback(this, &CMultiplayer_RakNet::PacketLogColumn);
    mPeer->AttachPlugin(mLogger);
    mLogger->SetLogLevel(mLogMsgsLevel);
  }
  mDirect = cfg::CreateObject<CDirectConnet_RakNet>(0);
  if (mDirect) mDirect->Init(this);
  mCdn = cfg::CreateObject<CDNCloudClientPlugin>(0);
  if (mCdn) mPeer->AttachPlugin(mCdn);

  ReadQuery(mConfig, "CDN_NATDETECTION", "DYNDNS_NATDETECTION", mNatQuery.file, mNatQuery.host, mNatQuery.port, mNatQuery.cdn);
  const char* address = comTableInfo::GetServerAddr(servers);
  if (address[0]) {
    SetRoomServer(address, comTableInfo::GetServerPort(servers));
    if (mParty) mParty->mId = comTableInfo::GetPartyId(servers);
  } else {
    ReadQuery(mConfig, "CDN_ROOMS", "DYNDNS_ROOMS", mRoomsQuery.file, mRoomsQuery.host, mRoomsQuery.port, mRoomsQuery.cdn,
              sal::kRoomServerPortVariable);
  }
  SetState(eState_DecideNat);
  if (!mDisableUPnP) StartUPnP();
}

void CMultiplayer_RakNet::StartUPnP() {
  mUPnPFinished = false;
  mMappedPorts.clear();
  if (!mUPnP || !mPeer) return;
  mUPnP->SetTraceLevel(u16(mLogLevel));
  mUPnP->Init();
  dtl::vector<u16> ports;
  for (u32 i = 0; i < mPeer->GetSocketCount(); ++i) ports.push_back(mPeer->GetMyBoundAddress(i).port);
  mUPnP->OpenPorts(ports);
}

void CMultiplayer_RakNet::StopUPnP() {
  if (mUPnP) {
    mUPnP->ClosePorts();
    mUPnP->RemoveListener(qot::CUPNP::TListener(this, &CMultiplayer_RakNet::OnUPnPResult));
  }
  mMappedPorts.clear();
  mUPnP = nullptr;
}

void CMultiplayer_RakNet::End() {
  if (!mInitialised) return;
  mInitialised = false;
  StopUPnP();
  if (mParty) {
    mParty->End();
    mParty->Release();
    mParty = nullptr;
  }
  DropMatchBrowser();
  if (CGameSession_RakNet* session = static_cast<CGameSession_RakNet*>(mSession.Get())) session->End();
  mSession.Reset();
  EndReplacedSessions(true);
  qot::RemoveTask(mTask);
  mTask = qotTask();
  if (mDirect) {
    mDirect->Stop();
    cfg::DestroyObject(0, mDirect);
    mDirect = nullptr;
  }
  if (mPeer) {
    if (mCdn) mPeer->DetachPlugin(mCdn);
    if (mRooms) {
      mRooms->RemoveRoomsCallback(this);
      mPeer->DetachPlugin(mRooms);
    }
    if (mNatDetection) mPeer->DetachPlugin(mNatDetection);
    if (mLogger) mPeer->DetachPlugin(mLogger);
    mPeer->Shutdown(300, 0, PacketPriority(3));
  }
  if (mCdn) cfg::DestroyObject(0, mCdn);
  if (mRooms) cfg::DestroyObject(0, mRooms);
  if (mNatDetection) cfg::DestroyObject(0, mNatDetection);
  if (mLogger) cfg::DestroyObject(0, mLogger);
  if (mPeer) cfg::DestroyObject(0, mPeer);
  mCdn = nullptr;
  mRooms = nullptr;
  mNatDetection = nullptr;
  mLogger = nullptr;
  mPeer = nullptr;
  CMultiplayer::Stop();
}

// ---- public operations ----

s32 CMultiplayer_RakNet::GetTimeout(s32 operation) const {
  // The back end's own time-outs bound joining, quick match and connecting.
  if (operation == 1 || operation == 2 || operation == 6 || operation == 7) return -1;
  return CMultiplayer::GetTimeout(operation);
}

bool CMultiplayer_RakNet::RemoveSession(const comGameSession& session) {
  if (!session.IsValid() || session != mSession) return false;
  // Ended before it is let go: a handle the game still holds neither hears this back end's rooms
  // events nor reaches the back end once it is gone.
  if (CGameSession_RakNet* released = static_cast<CGameSession_RakNet*>(mSession.Get())) released->End();
  mSession.Reset();
  if (mDirect) mDirect->CloseAll();
  return true;
}

void CMultiplayer_RakNet::EndReplacedSessions(bool all) {
  for (u32 i = mReplaced.size(); i-- > 0;) {
    if (!all && mReplaced[i].IsValid() && mReplaced[i].Get()->GetRefCount() > 1) continue;
    if (CGameSession_RakNet* session = static_cast<CGameSession_RakNet*>(mReplaced[i].Get())) session->End();
    mReplaced.erase(mReplaced.begin() + i);
  }
}

bool CMultiplayer_RakNet::MakeSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                      const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks, s32 request) {
  // A replaced session may still be closing for the game: it runs on until the game lets it go or
  // this back end ends, whichever comes first.
  if (mSession.IsValid()) mReplaced.push_back(mSession);
  mSession.Reset();
  comGameSession made;
  const bool ok = CGameSession_RakNet::Create(this, made, match, player, owner, request, callbacks);
  if (ok) mSession = made;
  out = made;
  return ok;
}

bool CMultiplayer_RakNet::GetServerInfo(qotNetInt64& id, dtl::string& address, s32& port) const {
  id = mParty ? mParty->mId : qotNetInt64();
  address = mServerAddressText;
  port = mServerPort;
  return true;
}

bool CMultiplayer_RakNet::QuickMatchCancel() {
  if (CGameSession_RakNet* session = static_cast<CGameSession_RakNet*>(mSession.Get())) session->Close();
  return RemoveSession(mSession) || true;
}

void CMultiplayer_RakNet::DropMatchBrowser() {
  // The game may hold the browser longer than the back end lives or keeps it: stopped, it no longer
  // reaches the back end.
  if (CMatchBrowserRakNet* browser = static_cast<CMatchBrowserRakNet*>(mBrowser.Get())) browser->Stop();
  mBrowser.Reset();
}

bool CMultiplayer_RakNet::CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                                             const IMatchBrowser::TResultDelegate& listener) {
  DropMatchBrowser();
  out = comMatchBrowser();
  // An ended back end has no rooms to search: a browser of it would wait for answers that never come.
  if (!mInitialised) return false;
  CMatchBrowserRakNet* browser = cfg::CreateObject<CMatchBrowserRakNet>(0);
  const comMatchBrowser made(browser);
  if (!browser || !browser->Start(this, search, listener)) return out.IsValid();
  mBrowser = made;
  out = made;
  return out.IsValid();
}

bool CMultiplayer_RakNet::ExecuteSearch(SearchByFilter_Func& call) {
  if (!mRooms || !mPeer) return false;
  call.userGuid = mPeer->GetMyGUID();
  return mRooms->ExecuteFunc(&call);
}

void CMultiplayer_RakNet::SetConnectMethodSwitch(s32 kind, float value) {
  if (kind >= 0 && kind < 4) mMethodOff[kind] = value != 0.0f;
}

float CMultiplayer_RakNet::GetConnectMethodSwitch(s32 kind) const {
  return kind >= 0 && kind < 4 && mMethodOff[kind] ? 1.0f : 0.0f;
}

bool CMultiplayer_RakNet::KickPartyMember(const qotNetInt64& member) {
  if (!mRooms || !mPeer) return false;
  KickPartyMember_Func func;
  func.userGuid = mPeer->GetMyGUID();
  func.targetMember = GuidOf(member);
  return mRooms->ExecuteFunc(&func);
}

qotNetInt64 CMultiplayer_RakNet::GetLocalId() const { return mPeer ? Id(mPeer->GetMyGUID()) : qotNetInt64(); }

RakNetGUID CMultiplayer_RakNet::GetPartyId() {
  return mParty && mParty->mId.IsValid() ? GuidOf(mParty->mId) : RakNetGUID();
}

void CMultiplayer_RakNet::Logout() {
  if (mState != eState_Failed && mRooms && mPeer) {
    Logout_Func func;
    func.userGuid = mPeer->GetMyGUID();
    mRooms->ExecuteFunc(&func);
    SetState(eState_LoggingOut);
  } else {
    SetState(eState_LogoutNotConnected);
  }
}

void CMultiplayer_RakNet::SendBackground(bool background) {
  if (!mPeer || !mServerGuid.IsAssigned()) return;
  BitStream bs;
  bs.Write(u8(ID_BACKGROUND_FOREGROUND));
  bs.Write(background);
  mPeer->Send(&bs, PacketPriority(0), RELIABLE_ORDERED, 0, AddressOrGUID(mServerGuid), false);
}

// ---- the direct-connection component's owner ----

bool CMultiplayer_RakNet::IsMethodOff(u32 method) {
  switch (method) {
    case CDirectConnet_RakNet::eMethod_UPnP: return mMethodOff[0];
    case CDirectConnet_RakNet::eMethod_NatPunch: return mMethodOff[1] && mMethodOff[2];
    case CDirectConnet_RakNet::eMethod_Proxy: return mMethodOff[3];
    default: return true;
  }
}

bool CMultiplayer_RakNet::IsUPnPReachable(u32 natType, u16 port) {
  // A mapped port or a permissive NAT lets a peer be reached directly; so does a room server on this
  // machine's loop-back, which only players on this same machine can have reached.
  return port != 0xFFFF || natType == 0 || natType == 1 || (mServerAddress.IsAssigned() && mServerAddress.IsLoopback());
}

void CMultiplayer_RakNet::OnTResultConexion(const TResultConexion& result) {
  if (CGameSession_RakNet* session = static_cast<CGameSession_RakNet*>(mSession.Get())) {
    const comGameSession hold = mSession;
    session->OnDirectConnectResult(result);
    if (mDevelopRun)
      std::printf("%s: link to %s state %d (%s), session state %d\n", kLogName, result.guid.ToString(), s32(result.result),
                  CGameSession_RakNet::GetLinkStateName(u32(result.result)), s32(hold.GetStatus()));
  }
}

// ---- the update ----

int CMultiplayer_RakNet::RunTask(int run, qotTask task, dtl::any_ptr& parameter) {
  (void)run, (void)task, (void)parameter;
  Update();
  return 0;
}

void CMultiplayer_RakNet::Update() {
  if (!mInitialised) return;
  const comMultiplayer self(this);
  if (mDevelopSleep != 0xFFFFFFFFu) sal::SleepMs(mDevelopSleep);
  if (mSession.IsValid() && mSession.Get()->GetRefCount() == 1) RemoveSession(mSession);
  if (!mReplaced.empty()) EndReplacedSessions(false);
  Step();
  if (!mInitialised) return;
  if (mState != eState_Failed && mDirect) mDirect->Update();
  if (mPeer) PacketLoop();
  UpdateStatistics();
  mLogSession.store(mSession.IsValid(), std::memory_order_relaxed);
}

void CMultiplayer_RakNet::UpdateStatistics() {
  if (!mStatisticsOn || !mStatisticsTimeOut.HasExpired()) return;
  if (mPeer && mServerGuid.IsAssigned()) {
    const s32 ping = mPeer->GetLastPing(AddressOrGUID(mServerGuid));
    mLastPing = ping < 0 ? -1 : ping;
    mQuality = ping > mPingLow ? 3 : ping > mPingMedium ? 2 : 1;
    RakNetStatistics kit;
    if (mPeer->GetStatistics(AddressOrGUID(mServerGuid), &kit)) {
      comNetStats stats;
      CGameSession_RakNet::CopyKitStats(kit, stats);
      SetStats(stats);
    }
    if (CGameSession_RakNet* session = static_cast<CGameSession_RakNet*>(mSession.Get())) session->RefreshAllPings();
  } else {
    mQuality = 0;
  }
  mStatisticsTimeOut.Restart();
}

void CMultiplayer_RakNet::Fail(const char* text, const char* detail) {
  SetState(eState_Failed);
  if (mDevelopRun) std::printf("%s: result 1 %s (%s)\n", kLogName, text, detail);
  Notify(eResult_ConnectionError, HashStringCS(text), HashStringCS(detail), HashStringCS());
}

void CMultiplayer_RakNet::StartQuery(bool rooms) {
  if (!mCdn) return;
  const TQuerySettings& q = rooms ? mRoomsQuery : mNatQuery;
  mCdn->Configure(q.file.c_str(), q.host.c_str(), q.port, q.cdn, DynDNS::TConfigDynDNS(), this);
  mCdn->Start(false, false);
}

void CMultiplayer_RakNet::StopQuery() {
  if (mCdn) mCdn->Stop();
}

void CMultiplayer_RakNet::PingServerFromEverySocket(bool onlyUnknown) {
  if (!mPeer) return;
  for (u32 i = 0; i < mPeer->GetSocketCount(); ++i) {
    if (onlyUnknown && mPeer->GetExternalPort(i) != 0xFFFF) continue;
    mPeer->Ping(mServerAddressText.c_str(), mServerPort, false, i);
  }
}

void CMultiplayer_RakNet::Step() {
  switch (mState) {
    case eState_DecideNat: {
      const s32 type = s32(sal::GetConnectionType());
      if (type == 2 && !mDisableNatDetection) {
        const s32 known = mUPnP ? mUPnP->GetNetworkValue() : -1;
        if (known != -1) {
          mNatType = known;
          SetState(eState_NatKnown);
        } else {
          SetState(eState_StartNatServerQuery);
        }
      } else {
        mNatType = kNatUnknown;
        SetState(eState_NatKnown);
      }
      break;
    }
    case eState_StartRoomsQuery:
      Progress(kSearching, 0, 1);
      SetState(eState_WaitRoomsList);
      StartQuery(true);
      mSearchTimeOut.Restart();
      break;
    case eState_StartNatServerQuery:
      Progress(kNatDetection, 0, 1);
      SetState(eState_WaitNatServerList);
      StartQuery(false);
      mNatTimeOut.Restart();
      break;
    case eState_WaitRoomsList:
      if (mSearchTimeOut.HasExpired()) Fail(kUnreachable, kInitError);
      break;
    case eState_WaitNatServerList:
    case eState_WaitNatDetection:
      if (mNatTimeOut.HasExpired()) {
        mNatType = kNatUnknown;
        SetState(eState_NatKnown);
      }
      break;
    case eState_NatKnown:
      if (mUPnP) mUPnP->SetNetworkValue(mNatType);
      StopQuery();
      Progress(kNatDetection, 1, 1);
      SetState(mServerKnown ? eState_Connect : eState_StartRoomsQuery);
      break;
    case eState_StartNatDetection:
      SetState(eState_WaitNatDetection);
      mNatType = kNatNotKnownYet;
      if (mNatDetection && mCdn) mNatDetection->DetectNATType(mCdn->GetTargetAddress());
      mNatTimeOut.Restart();
      break;
    case eState_Connect:
      if (!mPeer || mPeer->Connect(mServerAddressText.c_str(), mServerPort, nullptr, 0, nullptr, 0, 12, 500, 0) !=
                        CONNECTION_ATTEMPT_STARTED) {
        Fail(kUnreachable, kInitError);
        break;
      }
      SetState(eState_WaitConnection);
      mConnectTimeOut.Restart();
      break;
    case eState_WaitConnection:
      if (mConnectTimeOut.HasExpired()) Fail(kUnreachable, kInitError);
      break;
    case eState_Connected:
      if (mParty) mParty->SetServerInfo(HashStringNS(mServerAddressText.c_str()), mServerPort);
      SetState(eState_WaitServerSeen);
      if (mRooms) mRooms->SetServerAddress(mServerAddress);
      mServerPingRepeat.Start(300, 5);
      mAnswerTimeOut.Start(10000, 5);
      PingServerFromEverySocket(false);
      break;
    case eState_WaitServerSeen: {
      bool unknown = false;
      for (u32 i = 0; mPeer && i < mPeer->GetSocketCount(); ++i) unknown = unknown || mPeer->GetExternalPort(i) == 0xFFFF;
      if (!unknown) {
        Progress(kSearching, 1, 1);
        SetState(mNatType == 0 || mNatType == 1 || mDisableUPnP ? eState_SendLogin : eState_StartUPnP);
      } else if (mAnswerTimeOut.HasExpired()) {
        Fail(kUnreachable, kInitError);
      } else if (mServerPingRepeat.HasExpired()) {
        PingServerFromEverySocket(true);
        mServerPingRepeat.Restart();
      }
      break;
    }
    case eState_PingServers:
      if (mPingDeadline.HasExpired()) {
        mPingDeadline.Restart();
        ChooseZone();
      } else if (mPingRepeat.HasExpired()) {
        PingServerList();
        mPingRepeat.Restart();
      }
      break;
    case eState_StartUPnP:
      Progress(kOpenNat, 0, 1);
      SetState(eState_WaitUPnP);
      mUPnPTimeOut.Restart();
      break;
    case eState_WaitUPnP:
      if (mUPnPFinished || mUPnPTimeOut.HasExpired()) {
        Progress(kOpenNat, 1, 1);
        SetState(eState_SendLogin);
        mUPnPTimeOut.Restart();
      }
      break;
    case eState_SendLogin:
      SendLogin();
      break;
    case eState_WaitLogin:
      if (mLoginTimeOut.HasExpired()) Fail(kUnreachable, "ID_LOGIN_ERROR");
      break;
    case eState_LogoutNotConnected:
      SetState(eState_LoggedOut);
      Notify(eResult_Closed, HashStringCS(), HashStringCS(), HashStringCS());
      break;
    default:
      break;
  }
}

void CMultiplayer_RakNet::SendLogin() {
  if (!mPeer || !mRooms) {
    Fail(kUnreachable, "ID_LOGIN_ERROR");
    return;
  }
  if (mUPnP)
    for (u32 i = 0; i < mPeer->GetSocketCount(); ++i) {
      const u16 external = mUPnP->GetExternalPort(mPeer->GetMyBoundAddress(i).port);
      if (external != 0 && external != 0xFFFF) mMappedPorts.push_back(external);
    }
  Login_Func func;
  func.userGuid = mPeer->GetMyGUID();
  func.userName = comPlayerInfo::GetPlayerName(mLocalPlayer).c_str();
  func.clientValue = u32(mNatType);
  func.list1 = mMappedPorts;
  for (u32 i = 0; i < mPeer->GetSocketCount(); ++i) func.list2.push_back(mPeer->GetMyBoundAddress(i).port);
  for (u32 i = 0; i < mPeer->GetSocketCount(); ++i) func.list3.push_back(mPeer->GetExternalPort(i));
  const HashStringCS language = comPlayerInfo::GetLanguage(mLocalPlayer);
  func.language = language.IsEmpty() ? "en" : language.c_str();
  func.properties1 = mSecond;
  func.hasProperties1 = true;
  func.userInfo = mLocalPlayer;
  func.hasUserInfo = true;
  func.partyToJoin = GetPartyId();
  mRooms->ExecuteFunc(&func);
  SetState(eState_WaitLogin);
  mLoginTimeOut.Restart();
}

bool CMultiplayer_RakNet::FromServer(const Packet* packet) const {
  return mServerGuid.IsAssigned() && packet->guid == mServerGuid;
}

void CMultiplayer_RakNet::PacketLoop() {
  while (mPeer) {
    Packet* packet = mPeer->Receive();
    if (!packet) break;
    HandlePacket(packet);
    if (CGameSession_RakNet* session = static_cast<CGameSession_RakNet*>(mSession.Get())) {
      const comGameSession hold = mSession;
      if (session->IsInitialised()) session->OnKitPacket(packet);
    }
    if (mDirect) mDirect->OnPacket(packet);
    if (mPeer) {
      mPeer->DeallocatePacket(packet);
    } else {
      // A listener ended the back end while it handled the packet: the peer is gone, not its bytes.
      packet->~Packet();
      std::free(packet);
    }
    if (!mInitialised) break;
  }
}

void CMultiplayer_RakNet::HandlePacket(Packet* packet) {
  if (!packet || !packet->data || packet->length == 0) return;
  const u8 id = packet->data[0];
  if (IsRefusal(id)) {
    if (mState == eState_WaitConnection) Fail(kUnreachable, GetMessageIdName(id));
    return;
  }
  switch (id) {
    case ID_CONNECTION_REQUEST_ACCEPTED: {
      if (mState != eState_WaitConnection) return;
      // Only the address being connected to is the room server.
      const SystemAddress wanted(mServerAddressText.c_str(), mServerPort);
      if (wanted.IsAssigned() && packet->systemAddress != wanted) return;
      mServerAddress = packet->systemAddress;
      mServerGuid = packet->guid;
      if (mDevelopRun && mPeer)
        mPeer->SetTimeouts(mTimeOutConnections, mTimeOutConnectionsNoThread, mTimeOutConnectionsNoThread,
                           AddressOrGUID(mServerGuid));
      if (mLogOnlyServer && mLogger) mLogger->SetFilterAddress(mServerAddress);
      SetState(eState_Connected);
      return;
    }
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
      if (!FromServer(packet)) return;
      if (mState == eState_LoggingOut) {
        SetState(eState_LoggedOut);
        Notify(eResult_Closed, HashStringCS(), HashStringCS(), HashStringCS());
      } else if (mState != eState_LoggedOut && mState != eState_Failed) {
        Fail("CONNECTION_CLOSED_OR_LOST", GetMessageIdName(id));
      }
      return;
    case ID_UNCONNECTED_PONG: {
      u64 time = 0;
      u16 socket = 0;
      SystemAddress seen;
      if (!raknet_backend::ReadPong(packet->data, packet->length, &time, &socket, &seen)) return;
      if (mState == eState_WaitServerSeen) {
        if (packet->systemAddress == mServerAddress && mPeer && socket < mPeer->GetSocketCount())
          mPeer->SetExternalPort(socket, seen.port);
      } else if (mState == eState_PingServers) {
        const s32 ping = PingFrom(sal::GetTimeMs(), time);
        bool all = true;
        for (TServer& s : mPinged) {
          if (s.address == packet->systemAddress) {
            s.pingSum = s.pingSum == -1 ? ping : s.pingSum + ping;
            ++s.pingCount;
          }
          all = all && s.pingCount >= mBalance.answersPerServer;
        }
        if (all) ChooseZone();
      }
      return;
    }
    case ID_NAT_TYPE_DETECTION_RESULT: {
      // Only the detection server the plug-in named may say what our NAT is.
      if (!mCdn || packet->systemAddress != mCdn->GetTargetAddress()) return;
      const s32 type = raknet_backend::ReadNatType(packet->data, packet->length);
      if (type < 0) return;
      mNatType = type;
      if (mState == eState_WaitNatDetection) SetState(eState_NatKnown);
      return;
    }
    case ID_SET_TIME_OUT_FOR_ALL: {
      if (mDevelopRun || !FromServer(packet) || !mPeer) return;
      u32 a = 0, b = 0;
      if (!raknet_backend::ReadTimeOutForAll(packet->data, packet->length, &a, &b)) return;
      mPeer->SetTimeouts(a, b, b);
      mPushedTimeOut = a;
      return;
    }
    default:
      return;
  }
}

void CMultiplayer_RakNet::OnUPnPResult(qot::CUPNP* upnp, qot::CUPNP::EResult kind, float value) {
  (void)upnp;
  if (kind == qot::CUPNP::eResult_Progress) {
    if (mState == eState_WaitUPnP) Progress(kOpenNat, s32(value), 1);
  } else if (kind == qot::CUPNP::eResult_Finished) {
    mUPnPFinished = true;
  }
}

// ---- rooms ----

void CMultiplayer_RakNet::AddDescriptorMembers(const PartyDescriptor& descriptor) {
  if (!mParty) return;
  for (const PartyMemberDescriptor& m : descriptor.members) mParty->AddMember(Id(m.guid), m.properties);
}

void CMultiplayer_RakNet::Login_Callback(const SystemAddress&, Login_Func* func) {
  if (!func || mState != eState_WaitLogin) return;
  const comMultiplayer self(this);
  if (func->resultCode != REC_SUCCESS) {
    SetState(eState_Failed);
    const char* codeText = RoomsErrorCodeDescription::ToEnglish(func->resultCode);
    if (!func->message.IsEmpty()) {
      Notify(eResult_ConnectionError, HashStringCS(func->message.C_String()), HashStringCS(), HashStringCS());
      return;
    }
    switch (func->resultCode) {
      case REC_CANOT_LOGGED_IN_PARTY_LOCKED:
        Notify(eResult_ConnectionError, HashStringCS("PARTY_LOCKED_Desc"), HashStringCS(codeText),
               HashStringCS("PARTY_LOCKED_Tittle"));
        break;
      case REC_CANOT_LOGGED_IN_PARTY_NOT_FOUND:
        Notify(eResult_ConnectionError, HashStringCS("PARTY_NOT_FOUND_Desc"), HashStringCS(codeText),
               HashStringCS("PARTY_NOT_FOUND_Tittle"));
        break;
      case REC_CANOT_LOGGED_IN_PARTY_FULL:
        Notify(eResult_ConnectionError, HashStringCS("PARTY_FULL_Desc"), HashStringCS(codeText),
               HashStringCS("PARTY_FULL_Tittle"));
        break;
      default:
        Notify(eResult_ConnectionError, HashStringCS(kUnreachable), HashStringCS(codeText), HashStringCS());
        break;
    }
    return;
  }
  if (mParty) {
    mParty->mId = Id(func->partyDescriptor.partyId);
    mParty->mLeaderId = Id(func->partyDescriptor.leaderGuid);
    AddDescriptorMembers(func->partyDescriptor);
  }
  SetState(eState_LoggedIn);
  Notify(eResult_Ready, HashStringCS(func->message.IsEmpty() ? "" : func->message.C_String()), HashStringCS(),
         HashStringCS());
}

void CMultiplayer_RakNet::Logout_Callback(const SystemAddress&, Logout_Func*) {
  if (mPeer && mServerAddress.IsAssigned()) mPeer->CloseConnection(AddressOrGUID(mServerAddress), true, 0, PacketPriority(3));
  // The kit tells the side that closes nothing more of the connection: the logout ends here.
  if (mState == eState_LoggingOut) {
    const comMultiplayer self(this);
    SetState(eState_LoggedOut);
    Notify(eResult_Closed, HashStringCS(), HashStringCS(), HashStringCS());
  }
}

void CMultiplayer_RakNet::SearchByFilter_Callback(const SystemAddress& sender, SearchByFilter_Func* func) {
  if (!func) return;
  if (mDevelopRun)
    std::printf("%s: rooms code %d, rooms found: %u\n", kLogName, s32(RPO_SEARCH_BY_FILTER), u32(func->roomsOutput.size()));
  // Held through the call: a listener may make the next browser, which drops this one.
  const comMatchBrowser browser = mBrowser;
  if (CMatchBrowserRakNet* rooms = static_cast<CMatchBrowserRakNet*>(browser.Get()))
    rooms->SearchByFilter_Callback(sender, func);
}

void CMultiplayer_RakNet::InformationMsg_Callback(const SystemAddress&, InformationMsg_Notification* n) {
  if (!n) return;
  Notify(eResult_Informative, HashStringCS(n->message.C_String()), HashStringCS(), HashStringCS());
}

void CMultiplayer_RakNet::RoomMemberKickedForInactivity_Callback(const SystemAddress&,
                                                                 RoomMemberKickedForInactivity_Notification*) {
  SetState(eState_Failed);
  Notify(eResult_ConnectionError, HashStringCS("PLAYERINACTIVITY_TEXT"), HashStringCS("kicked by inactivity"), HashStringCS());
}

bool CMultiplayer_RakNet::PartyMatches(const RakNetGUID& partyId) const {
  return mParty && Id(partyId) == mParty->mId;
}

void CMultiplayer_RakNet::PartyMemberJoinedParty_Callback(const SystemAddress&, PartyMemberJoinedParty_Notification* n) {
  if (!n || !PartyMatches(n->partyDescriptor.partyId)) return;
  for (const PartyMemberDescriptor& m : n->partyDescriptor.members)
    if (m.guid == n->partyMember) mParty->AddMember(Id(m.guid), m.properties);
}

void CMultiplayer_RakNet::PartyMemberLeftParty_Callback(const SystemAddress&, PartyMemberLeftParty_Notification* n) {
  if (n && mParty) mParty->OnMemberLeft(Id(n->partyId), Id(n->partyMember));
}

void CMultiplayer_RakNet::PartyModeratorChanged_Callback(const SystemAddress&, PartyModeratorChanged_Notification* n) {
  if (n && mParty) mParty->OnLeaderChanged(Id(n->partyId), Id(n->newLeader));
}

void CMultiplayer_RakNet::PartyExternalQuickMatch_Callback(const SystemAddress&, PartyExternalQuickMatch_Notification* n) {
  if (!n || !PartyMatches(n->partyId)) return;
  Notify(eResult_PartyQuickMatchInvitation, HashStringCS(), HashStringCS(), HashStringCS());
}

void CMultiplayer_RakNet::PartyMemberMigratedToParty_Callback(const SystemAddress&,
                                                              PartyMemberMigratedToParty_Notification* n) {
  if (!n || !mParty) return;
  dtl::vector<comParty::TMember> members;
  for (const PartyMemberDescriptor& m : n->partyDescriptor.members) members.push_back(comParty::TMember(Id(m.guid), m.properties));
  mParty->OnPartyJoined(Id(n->partyDescriptor.partyId), Id(n->partyDescriptor.leaderGuid), members);
}

void CMultiplayer_RakNet::QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification* n) {
  if (!n || !mDevelopRun) return;
  const Table& table = n->joinedRoomResult.roomDescriptor.roomProperties;
  u32 rowId = 0;
  const Table::Row* row = table.GetRowByIndex(0, &rowId);
  const u32 column = table.ColumnIndex(DefaultRoomColumns::GetColumnName(DefaultRoomColumns::TC_ROOM_NAME));
  const char* name = row && column != Table::kNoColumn && column < row->cells.size() ? row->cells[column].GetText() : "";
  std::printf("%s: rooms code %d, entered room \"%s\"\n", kLogName, s32(RPN_QUICK_JOIN_ENTERED_ROOM), name);
}

void CMultiplayer_RakNet::QuickJoinExpired_Callback(const SystemAddress&, QuickJoinExpired_Notification*) {
  if (mDevelopRun) std::printf("%s: rooms code %d, the quick match expired\n", kLogName, s32(RPN_QUICK_JOIN_EXPIRED));
}

void CMultiplayer_RakNet::PartyMemberKicked_Callback(const SystemAddress&, PartyMemberKicked_Notification*) {
  if (mParty) mParty->OnPartyLeft();
}

}  // namespace qoz::com
