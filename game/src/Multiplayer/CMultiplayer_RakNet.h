#pragma once
// qoz::com::CMultiplayer_RakNet ("RakNet"): the multiplayer back end for online play through a room
// server. It owns the kit peer and its plug-ins (rooms client, NAT type detection, packet logger,
// content-delivery client), brings the player online step by step (connection states below), logs
// in with the rooms login, keeps the local party and makes one networking-kit game session for each
// create, join, quick match or party quick match.
//
// Connection states: 0 logged in, 1/2 start the room-server / NAT-detection-server query, 3/4 wait
// for those lists, 5 connect, 6 wait for the connection, 7 connected, 8 ping candidate servers,
// 9 wait until the server has seen every local socket, 10 decide how to learn the NAT type, 11 NAT
// type known, 12/13 NAT type detection, 14/15 UPnP, 16 send the login, 17 wait for its answer,
// 18 failed or disconnected, 19 logging out, 20 logout asked while not connected, 21 logged out,
// 22 the kit peer did not start.
//
// The rooms answers and notifications of the current match reach the session itself (it is a rooms
// callback of the same plug-in while it lives); the back end handles the login, the party, the
// server's information messages, the inactivity kick and the logout.
#include <atomic>

#include "Multiplayer/comMultiplayer.h"
#include "com/CMatchBrowserRakNet.h"
#include "com/comParty.h"
#include "com/game_session/CDirectConnet_RakNet.h"
#include "com/game_session/CGameSession_RakNet.h"
#include "com/kit/CDNCloudClientPlugin.h"
#include "com/kit/NatTypeDetection.h"
#include "com/kit/PacketLogger.h"
#include "com/rooms/RoomsPlugin.h"
#include "com/upnp/CUPNP.h"
#include "qot/net/Net.h"
#include "qot/tasks/CTask.h"

namespace qoz::com {

// Registers the factory once; every comMultiplayer handle makes sure of it.
void RegisterRakNetFactory();

class CMultiplayer_RakNet : public CMultiplayer,
                            public kit::RoomsCallback,
                            public kit::ICDNCloudClientListener,
                            public IMultiplayer_RakNet,
                            public IDirectConnectOwner,
                            public IRoomsSearch {
 public:
  static constexpr const char* kName = "RakNet";
  enum EState : s32 {
    eState_LoggedIn = 0,
    eState_StartRoomsQuery = 1,
    eState_StartNatServerQuery = 2,
    eState_WaitRoomsList = 3,
    eState_WaitNatServerList = 4,
    eState_Connect = 5,
    eState_WaitConnection = 6,
    eState_Connected = 7,
    eState_PingServers = 8,
    eState_WaitServerSeen = 9,
    eState_DecideNat = 10,
    eState_NatKnown = 11,
    eState_StartNatDetection = 12,
    eState_WaitNatDetection = 13,
    eState_StartUPnP = 14,
    eState_WaitUPnP = 15,
    eState_SendLogin = 16,
    eState_WaitLogin = 17,
    eState_Failed = 18,
    eState_LoggingOut = 19,
    eState_LogoutNotConnected = 20,
    eState_LoggedOut = 21,
    eState_NotStarted = 22,
  };
  // NAT types in the kit's numbering; 8 is the back end's "not known yet".
  static constexpr s32 kNatUnknown = 5, kNatNotKnownYet = 8;
  // Server pushed time-outs are taken within these bounds (ms).
  static constexpr u32 kMinPushedTimeOut = 1000, kMaxPushedTimeOut = 120000;
  // The most candidate servers one answer may give.
  static constexpr u32 kMaxServers = 256;

  // One candidate room server.
  struct TServer {
    kit::SystemAddress address;
    kit::RakNetGUID guid;
    s32 pingSum = -1;
    s32 pingCount = 0;
    s32 zone = 0;
    s32 capacity = 0;
    s32 users = 0;
    s32 available = 0;
    u8 mark = 0;
    float load = 0.0f;
  };
  // What the content-delivery client holds with its answer.
  struct TBalance {
    s32 maxUsers = 128;
    s32 serversPerZone = 3;
    s32 answersPerServer = 10;
  };

  // The start-up arguments.
  struct TStart {
    resLock config;
    bool develop = false;
    bool startPeer = true;
    CPropTable localPlayer;
    CPropTable second;
    CPropTable servers;
    TListener owner;
    comMultiplayerCallBackInterface* callbacks = nullptr;
  };

  CMultiplayer_RakNet() = default;
  ~CMultiplayer_RakNet() override;

  static CMultiplayer_RakNet* Create(const TStart& start);
  s32 Init(const TStart& start);
  void End();

  // ---- the base's operations ----
  void Stop() override;
  qot::HashStringNS GetName() const override { return qot::HashStringNS(kName); }
  s32 GetTimeout(s32 operation) const override;
  void DestroyGameSession(const comGameSession& session) override { RemoveSession(session); }
  bool CreateHostSession(comGameSession&, const CPropTable&, const CPropTable&, const TSessionOwner&,
                         comGameSessionCallBackInterface*) override {
    return false;
  }
  bool CreateHostSessionRemote(comGameSession& out, const CPropTable& match, const CPropTable& player,
                               const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override {
    return MakeSession(out, match, player, owner, callbacks, CGameSession_RakNet::eRequest_CreateRoom);
  }
  bool CreateClientSession(comGameSession&, const CPropTable&, const CPropTable&, const TSessionOwner&,
                           comGameSessionCallBackInterface*) override {
    return false;
  }
  bool CreateClientSessionById(comGameSession& out, const CPropTable& match, const CPropTable& player,
                               const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override {
    return MakeSession(out, match, player, owner, callbacks, CGameSession_RakNet::eRequest_JoinByFilter);
  }
  bool QuickMatch(comGameSession& out, const CPropTable& match, const CPropTable& player, const TSessionOwner& owner,
                  comGameSessionCallBackInterface* callbacks) override {
    return MakeSession(out, match, player, owner, callbacks, CGameSession_RakNet::eRequest_QuickJoin);
  }
  bool QuickMatchInvitedParty(comGameSession& out, const CPropTable& match, const CPropTable& player,
                              const TSessionOwner& owner, comGameSessionCallBackInterface* callbacks) override {
    return MakeSession(out, match, player, owner, callbacks, CGameSession_RakNet::eRequest_PartyQuickJoin);
  }
  void GetParty(comParty& out) const override { out = mParty ? comParty(mParty) : comParty(); }
  bool GetServerInfo(qotNetInt64& id, dtl::string& address, s32& port) const override;
  // Drops the current session (a quick match still waiting leaves with it).
  bool QuickMatchCancel() override;
  s32 GetConnectionQuality() const override { return mQuality; }
  void OnEnterBackground() override { SendBackground(true); }
  void OnEnterForeground() override { SendBackground(false); }
  // The connection-method switches, kinds 0 to 3 in the configuration's order.
  void SetParam(s32 kind, s32 value) override { SetConnectMethodSwitch(kind, float(value)); }
  s32 GetParam(s32 kind) const override { return s32(GetConnectMethodSwitch(kind)); }
  // A rooms browser of the search table: it replaces the one made before (which stops), and the
  // room server's search answers reach it.
  bool CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                          const IMatchBrowser::TResultDelegate& listener) override;
  // The rooms browser's search, sent to the room server under the local kit GUID.
  bool ExecuteSearch(kit::SearchByFilter_Func& call) override;
  void RequestClose() override { Logout(); }

  // ---- the developer aids (CMultiplayer_RakNetDebug.cpp) ----
  // The connection table's extra columns: "SL", "NAT RESULT", "CONEXION TYPE", "MY PORT", "DIR",
  // "ADDRESS"; null past them.
  const char* GetDebugColumnName(s32 column) const override;
  s32 GetDebugColumnWidth(s32 column) const override;
  // The cell of the player's row (the current session's kit record of it), or of the back end's own
  // row for the invalid id.
  const char* GetDebugRowText(const qotNetInt64& player, s32 number, s32 column) const override;
  // One cell, written into the back end's one buffer (the next call overwrites it); "" when nothing
  // applies. The invalid id is the back end's own row, the local GUID the local player's.
  const char* GetDebugCell(const qotNetInt64& row, const CGameSession_RakNet::TInfoExtraInfoRakNet* record,
                           s32 column) const;
  // The packet log's extra columns for one logged packet; runs on the kit's network thread.
  void PacketLogColumn(const u8* data, u32 length, char* out, u32 capacity);
  // "None" ... "NAT_TYPE_COUNT" for 0 to 8, an error text above.
  static const char* GetNatTypeName(s32 type);

  // ---- the back end's own operations ----
  bool RemoveSession(const comGameSession& session);
  void SetConnectMethodSwitch(s32 kind, float value);
  float GetConnectMethodSwitch(s32 kind) const;
  bool KickPartyMember(const qotNetInt64& member);
  void Logout();
  qotNetInt64 GetLocalId() const;
  void SetStatisticsOn(bool on) { mStatisticsOn = on; }

  // ---- the session's view (IMultiplayer_RakNet) ----
  kit::RakPeer* GetPeer() override { return mPeer; }
  kit::RoomsPlugin* GetRoomsPlugin() override { return mRooms; }
  CDirectConnet_RakNet* GetDirectConnect() override { return mDirect; }
  kit::SystemAddress GetRoomServerAddress() override { return mServerAddress; }
  kit::RakNetGUID GetPartyId() override;
  const TRakNetSessionConfig& GetSessionConfig() override { return mSessionConfig; }

  // ---- the direct-connection component's owner ----
  kit::SystemAddress GetServerAddress() override { return mServerAddress; }
  bool IsMethodOff(u32 method) override;
  bool GetNatPunchFlag() override { return false; }
  bool IsUPnPReachable(u32 natType, u16 port) override;
  void OnTResultConexion(const TResultConexion& result) override;

  // ---- rooms answers and notifications the back end handles ----
  void Login_Callback(const kit::SystemAddress&, kit::Login_Func* func) override;
  void Logout_Callback(const kit::SystemAddress&, kit::Logout_Func* func) override;
  void SearchByFilter_Callback(const kit::SystemAddress&, kit::SearchByFilter_Func* func) override;
  void InformationMsg_Callback(const kit::SystemAddress&, kit::InformationMsg_Notification* n) override;
  void RoomMemberKickedForInactivity_Callback(const kit::SystemAddress&,
                                              kit::RoomMemberKickedForInactivity_Notification* n) override;
  void PartyMemberJoinedParty_Callback(const kit::SystemAddress&, kit::PartyMemberJoinedParty_Notification* n) override;
  void PartyMemberLeftParty_Callback(const kit::SystemAddress&, kit::PartyMemberLeftParty_Notification* n) override;
  void PartyModeratorChanged_Callback(const kit::SystemAddress&, kit::PartyModeratorChanged_Notification* n) override;
  void PartyExternalQuickMatch_Callback(const kit::SystemAddress&, kit::PartyExternalQuickMatch_Notification* n) override;
  void PartyMemberMigratedToParty_Callback(const kit::SystemAddress&,
                                           kit::PartyMemberMigratedToParty_Notification* n) override;
  void PartyMemberKicked_Callback(const kit::SystemAddress&, kit::PartyMemberKicked_Notification* n) override;
  // The session takes these itself; a development run shows them.
  void QuickJoinEnteredRoom_Callback(const kit::SystemAddress&, kit::QuickJoinEnteredRoom_Notification* n) override;
  void QuickJoinExpired_Callback(const kit::SystemAddress&, kit::QuickJoinExpired_Notification* n) override;

  // ---- the content-delivery client's answer ----
  void OnCloudConnResults(kit::CDNCloudClientPlugin* plugin, const std::vector<kit::TCloudConnResult>& rows) override;

  // ---- steps, for the update and the tests ----
  void Update();
  // One kit packet through the back end's handling (the packet loop's step 1 to 6).
  void HandlePacket(kit::Packet* packet);
  void OnUPnPResult(qot::CUPNP* upnp, qot::CUPNP::EResult kind, float value);

  // ---- room-server choice ----
  void OnServerList(const dtl::vector<TServer>& entries);
  static bool SortZoneAndPorcentaje(const TServer& a, const TServer& b);
  static void SortServers(dtl::vector<TServer>& list);
  static float LoadOf(s32 users, s32 capacity);
  // The zone of the lowest average ping in the list; -1 when no server answered.
  static s32 LowestPingZone(const dtl::vector<TServer>& pinged);
  // The index of the server chosen in the zone; -1 when the zone has none.
  static s32 PickServerInZone(const dtl::vector<TServer>& candidates, s32 zone, s32 maxUsers);
  // A pong's ping against now: never negative.
  static s32 PingFrom(u64 nowMs, u64 sentMs);
  void ChooseZone();
  void ChooseServerInZone();
  void UseCloudServer();
  void PingServerList();

  // ---- state, for the tests ----
  s32 GetState() const { return mState; }
  void SetState(s32 state);
  // The states passed through, oldest first (the last 64).
  const dtl::vector<s32>& GetStateHistory() const { return mHistory; }
  // The room server to connect to, as a server table names it.
  void SetRoomServer(const char* address, u16 port);
  s32 GetNatType() const { return mNatType; }
  s32 GetChosenZone() const { return mZone; }
  const dtl::vector<TServer>& GetCandidates() const { return mCandidates; }
  const dtl::vector<TServer>& GetPinged() const { return mPinged; }
  const char* GetServerAddressText() const { return mServerAddressText.c_str(); }
  u16 GetServerPort() const { return mServerPort; }
  kit::RakNetGUID GetServerGuid() const { return mServerGuid; }
  const comGameSession& GetCurrentSession() const { return mSession; }
  const comMatchBrowser& GetMatchBrowser() const { return mBrowser; }
  com::CParty* GetLocalParty() const { return mParty; }
  TBalance& Balance() { return mBalance; }
  bool IsUPnPOff() const { return mDisableUPnP; }
  bool IsNatDetectionOff() const { return mDisableNatDetection; }
  s32 GetDevelopZone() const { return mDevelopZone; }
  u32 GetTimeOutConnections() const { return mTimeOutConnections; }
  u32 GetDevelopSleep() const { return mDevelopSleep; }
  s32 GetPingMedium() const { return mPingMedium; }
  s32 GetPingLow() const { return mPingLow; }
  kit::PacketLogger* GetPacketLogger() const { return mLogger; }
  // The kit's time-outs the server's last 145 set (0 when none was taken).
  u32 GetPushedTimeOut() const { return mPushedTimeOut; }
  // Where the state machine's texts go: the progress and the results, for the program's trace.
  static const char* GetStateName(s32 state);

 private:
  bool MakeSession(comGameSession& out, const CPropTable& match, const CPropTable& player, const TSessionOwner& owner,
                   comGameSessionCallBackInterface* callbacks, s32 request);
  void ReadConfiguration(const resLock& config);
  void StartPeer(const CPropTable& servers);
  void StartUPnP();
  void StopUPnP();
  void Step();
  void PacketLoop();
  void UpdateStatistics();
  void StartQuery(bool rooms);
  void StopQuery();
  void Fail(const char* text, const char* detail);
  void Progress(const char* text, s32 current, s32 total) { NotifyCallbacks(text, current, total); }
  void SendBackground(bool background);
  void SendLogin();
  void PingServerFromEverySocket(bool onlyUnknown);
  bool FromServer(const kit::Packet* packet) const;
  bool PartyMatches(const kit::RakNetGUID& partyId) const;
  int RunTask(int run, qotTask task, dtl::any_ptr& parameter);
  void AddDescriptorMembers(const kit::PartyDescriptor& descriptor);
  // Ends the replaced sessions nobody else holds any more, or (all) every one.
  void EndReplacedSessions(bool all);
  // Stops and lets go the rooms browser last made.
  void DropMatchBrowser();

  bool mInitialised = false;
  // The development mode given at start-up (the base's flag follows the developer screen).
  bool mDevelopRun = false;
  qotTask mTask;
  com::CParty* mParty = nullptr;
  comGameSession mSession;
  // Sessions replaced by a newer one while the game still held them.
  dtl::vector<comGameSession> mReplaced;
  // The rooms browser last made (always a CMatchBrowserRakNet).
  comMatchBrowser mBrowser;
  s32 mState = eState_Failed;
  // Whether a session exists, as the packet log's column on the network thread sees it.
  std::atomic<bool> mLogSession{false};
  static constexpr u32 kDebugCellBytes = 1024;
  mutable char mDebugCell[kDebugCellBytes] = {};
  kit::RakPeer* mPeer = nullptr;
  kit::RoomsPlugin* mRooms = nullptr;
  kit::PacketLogger* mLogger = nullptr;
  kit::NatTypeDetectionClient* mNatDetection = nullptr;
  kit::CDNCloudClientPlugin* mCdn = nullptr;
  CDirectConnet_RakNet* mDirect = nullptr;
  kit::SystemAddress mServerAddress;
  kit::RakNetGUID mServerGuid;
  s32 mNatType = kNatNotKnownYet;
  dtl::vector<u16> mMappedPorts;
  CPropTable mLocalPlayer;
  CPropTable mSecond;
  dtl::string mServerAddressText;
  u16 mServerPort = 0;
  bool mServerKnown = false;
  // Configuration.
  s32 mLogLevel = 0;
  s32 mLogMsgsLevel = 0;
  s32 mLogLevelForShowTimes = 5;
  bool mLogPingPong = false;
  bool mLogOnlyServer = false;
  u32 mDevelopSleep = 0xFFFFFFFFu;
  u32 mThreadSleep = 0;
  u32 mTimeOutConnections = 10000;
  u32 mTimeOutConnectionsACK = 0xFFFFFFFFu;
  u32 mTimeOutConnectionsNoThread = 20000;
  bool mNoThreadActiveByDefault = false;
  u32 mMaxTimeOpenUPNPPort = 0xFFFFFFFFu;
  s32 mDevelopZone = -1;
  s32 mPingMedium = 300;
  s32 mPingLow = 500;
  bool mScramble = true;
  bool mChecksum = true;
  bool mDisableNatDetection = false;
  bool mDisableUPnP = false;
  bool mMethodOff[4] = {false, false, false, false};
  bool mSimulator = false;
  float mSimulatorLoss = 0.0f;
  u16 mSimulatorPing = 0;
  u16 mSimulatorVariance = 0;
  dtl::string mIpFilter;
  TRakNetSessionConfig mSessionConfig;
  resLock mConfig;
  // The content-delivery settings: list file and configuration, dynamic-DNS host and port.
  struct TQuerySettings {
    dtl::string file;
    dtl::string host;
    u16 port = 0xFFFF;
    kit::CDN_Http::TConfigCDN cdn;
  };
  TQuerySettings mRoomsQuery;
  TQuerySettings mNatQuery;
  // Time-outs.
  qot::TTimeOut mStatisticsTimeOut;
  qot::TTimeOut mNatTimeOut;
  qot::TTimeOut mPingDeadline;
  qot::TTimeOut mPingRepeat;
  qot::TTimeOut mSearchTimeOut;
  qot::TTimeOut mConnectTimeOut;
  qot::TTimeOut mAnswerTimeOut;
  qot::TTimeOut mLoginTimeOut;
  qot::TTimeOut mUPnPTimeOut;
  qot::TTimeOut mServerPingRepeat;
  u64 mStateStart = 0;
  s32 mQuality = 0;
  s32 mLastPing = -1;
  bool mStatisticsOn = true;
  // Server choice.
  dtl::vector<TServer> mCandidates;
  dtl::vector<TServer> mPinged;
  s32 mZone = -1;
  TBalance mBalance;
  qot::CUPNP* mUPnP = nullptr;
  bool mUPnPFinished = false;
  u32 mPushedTimeOut = 0;
  dtl::vector<s32> mHistory;
};

// The readers of what the back end takes from the kit, for the back end, its tests and fuzz target.
namespace raknet_backend {
// An unconnected pong as the application receives it: [28][u64 time][u16 socket][u8 kind 4]
// [u32 address, inverted][u16 port], network order. False for anything else.
bool ReadPong(const u8* data, u32 length, u64* time, u16* socket, kit::SystemAddress* seen);
// [96][u8 NAT type]: the type, or -1 when malformed or out of range (0 to 7).
s32 ReadNatType(const u8* data, u32 length);
// [145][u32][u32]: the two time-outs clamped to what a server may ask; false when malformed.
bool ReadTimeOutForAll(const u8* data, u32 length, u32* first, u32* second);
// The packet log's extra columns ("<first>;<second>") for a logged packet: a session message (129)
// named while a session exists, a rooms call (81) by its operation, a relayed session message inside
// operations 30 and 52 by its own name. Names come from the peer's message-name table ("MSGID_<id>"
// without a peer or a name). Always terminated within capacity.
void PacketLogColumn(const u8* data, u32 length, bool session, const kit::RakPeer* peer, char* out, u32 capacity);
}  // namespace raknet_backend

}  // namespace qoz::com
