#pragma once
// The networking-kit game session: one online match found or made on a room server through the
// rooms plug-in (create, join by filter, quick match, party quick match), its members reached
// directly through the back end's direct-connection component, its messages sent peer to peer as
// session frames (SessionFrame.h), host migration when the room's moderator changes, and the close
// that leaves the room.
//
// Matchmaking states: 0 creating a room, 1 joining by filter, 3 waiting in quick match, 4 in a room,
// 5 waiting for the members' connections, 6 every member connected, 7 over (failed or given up).
// Close states: 0 open, 1 leave sent, 2 left with links still open, 3 closing, 4 closed.
// Link states of a member: 0 "Unknow", 1 "None", 2 "UPNP o NAT permisive", 3 "NatPunchthough",
// 4 "UDPProxy", 5 "Lost", 6 "Disconected", 7 "Reconecting"; 2 to 4 count as connected.
#include "com/game_session/CDirectConnet_RakNet.h"
#include "com/game_session/CGameSession.h"
#include "com/game_session/SessionFrame.h"
#include "com/kit/CBackupMsgsNotSend.h"
#include "com/kit/CEncripterMsg.h"
#include "com/rooms/RoomsPlugin.h"
#include "qot/net/Net.h"

namespace qoz::com {

// What the session reads of the multiplayer back end's configuration (development keys act only in
// development mode).
struct TRakNetSessionConfig {
  bool mDevelopMode = false;
  bool mLeaderAreListener = false;  // "Develop_ConnectOtherPlayer_LeaderAreListener"
  bool mLeaderAreTalker = false;    // "Develop_ConnectOtherPlayer_LeaderAreTalker"
  u32 mTimeOutConnections = 0;          // "TimeOutConnections"
  u32 mTimeOutConnectionsNoThread = 0;  // "TimeOutConnectionsNoThread"
  s32 mPingLow = 300;     // "PingToSetConexionStatatusTo_Low"
  s32 mPingMedium = 150;  // "PingToSetConexionStatatusTo_Medium"
  // "Develop_RandomTraffic_*".
  bool mRandomTrafficEnabled = false;
  u32 mRandomTrafficPeriodMs = 1000;
  u32 mRandomTrafficPacketMinCount = 0;
  u32 mRandomTrafficPacketMaxCount = 0;
  u32 mRandomTrafficBytesPerSecondMin = 0;
  u32 mRandomTrafficBytesPerSecondMax = 0;
  bool mRandomTrafficOnlyPlayersPlaying = false;
  s32 mRandomTrafficPorcentajeGarantizados = 100;
  // Bytes a player's unsent list may hold; past it a send to that player answers false.
  u32 mMaxUnsentBytesPerPlayer = 4u << 20;
};

// What the session needs of the multiplayer back end that owns it: the kit peer and its rooms
// plug-in (logged in to the room server), the direct-connection component, the party and the
// configuration. The back end feeds the session its kit packets (OnKitPacket), the rooms answers
// and notifications (the session is a rooms callback) and the component's results
// (OnDirectConnectResult). A back end that goes ends its session first (End): the game may still
// hold a handle, and an ended session never reaches its back end again.
class IMultiplayer_RakNet {
 public:
  virtual ~IMultiplayer_RakNet() = default;
  virtual kit::RakPeer* GetPeer() = 0;
  virtual kit::RoomsPlugin* GetRoomsPlugin() = 0;
  virtual CDirectConnet_RakNet* GetDirectConnect() = 0;
  virtual kit::SystemAddress GetRoomServerAddress() = 0;
  virtual kit::RakNetGUID GetPartyId() = 0;
  virtual const TRakNetSessionConfig& GetSessionConfig() = 0;
};

class CGameSession_RakNet : public CGameSession, public kit::RoomsCallback {
 public:
  enum ERequest : s32 { eRequest_CreateRoom = 0, eRequest_JoinByFilter = 1, eRequest_QuickJoin = 2, eRequest_PartyQuickJoin = 3 };
  enum EMatchmaking : s32 {
    eMM_Creating = 0,
    eMM_Joining = 1,
    eMM_QuickJoin = 3,
    eMM_InRoom = 4,
    eMM_Connecting = 5,
    eMM_Connected = 6,
    eMM_Over = 7,
  };
  enum EClose : s32 { eClose_Open = 0, eClose_LeaveSent = 1, eClose_Left = 2, eClose_Closing = 3, eClose_Closed = 4 };
  enum ELink : u32 {
    eLink_Unknown = 0,
    eLink_None = 1,
    eLink_Direct = 2,
    eLink_NatPunch = 3,
    eLink_Proxy = 4,
    eLink_Lost = 5,
    eLink_Disconnected = 6,
    eLink_Reconnecting = 7,
  };
  static bool IsLinked(u32 state) { return state >= eLink_Direct && state <= eLink_Proxy; }
  static const char* GetLinkStateName(u32 state);
  // The kit's figures for one connection, word for word.
  static void CopyKitStats(const kit::RakNetStatistics& in, comNetStats& out);

  static constexpr s32 kCloseTimeOutMs = 10000, kCloseTimeOutChecks = 10;
  static constexpr s32 kMatchmakingTimeOutMs = 16000, kMatchmakingTimeOutChecks = 5;
  static constexpr s32 kConnectionTimeOutMs = 83000, kConnectionTimeOutChecks = 10;
  static constexpr s32 kPendingRetryMs = 1000, kPendingRetryChecks = 5;
  static constexpr s32 kLinkRetryMs = 500, kLinkRetryChecks = 5;
  static constexpr u32 kQuickJoinTimeOutMs = 15000;
  // The session's own message ids.
  static constexpr u16 kTestingMsgId = 101;
  static constexpr u16 kConnectedTypeMsgId = 102;
  static const comMsgReg::TIdTableData kOwnIdTable[2];

  // A room member not yet a connected session player.
  struct TPlayerPendingCheckDirectConnect {
    s32 mState = 0;  // 0 check running, 1 check to be repeated
    u32 mRoomId = 0;
    qotNetInt64 mGuid;
    CPropTable mTable;
    bool mHost = false;
    s32 mNatType = 5;
    dtl::vector<u16> mPorts[3];  // UPnP-mapped, seen by the room server, local
    u16 mMemberIndex = 0;
    bool mListener = false;
    kit::SystemAddress mAddress;
    qot::TTimeOut mRetry;
    bool mBeforeMe = false;
  };

  // The kit record of a session player.
  struct TInfoExtraInfoRakNet {
    kit::RakNetGUID mGuid;
    kit::SystemAddress mAddress;
    u32 mLink = eLink_Unknown;
    s32 mNatType = 5;
    dtl::vector<u16> mPorts[3];
    kit::SystemAddress mMemberAddress;
    u8 mListener = 1;
    u16 mMemberIndex = 0;
    qot::TTimeOut mLinkRetry;
    kit::CBackupMsgsNotSend mUnsent;
    bool mScramble = false;
  };

  CGameSession_RakNet() = default;
  ~CGameSession_RakNet() override;

  // Makes a session into the handle and issues the request; false (the handle empty) when the
  // session could not start.
  static bool Create(IMultiplayer_RakNet* backEnd, comGameSession& out, const CPropTable& match, const CPropTable& localPlayer,
                     const TResultDelegate& owner, s32 request, comGameSessionCallBackInterface* callbacks);
  s32 Init(IMultiplayer_RakNet* backEnd, const CPropTable& match, const CPropTable& localPlayer, const TResultDelegate& owner,
           s32 request, comGameSessionCallBackInterface* callbacks);
  void End();

  // ---- the base's virtual interface ----
  void Stop() override { End(); }
  void RequestClose() override { Close(); }
  qotNetInt64 GetHostId() const override {
    return mHostGuid.IsAssigned() ? qotNetInt64(static_cast<unsigned long long>(mHostGuid.g)) : qotNetInt64();
  }
  bool IsHost() const override { return mIsHost; }
  bool GetConnectMode() const override { return false; }
  qotNetConnectionStats* GetConnectionStats() const override { return nullptr; }
  bool GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                         qotNetInt64& remoteId) override;
  qotNetInt64 GetLocalPlayerId() const override;
  bool StartLoad() override;
  void EndGame() override;
  void BackToLobby() override;
  void SetReadyToLoad(bool ready) override;
  void LoadFinished() override;
  void AddIdTable(const comMsgReg::TIdTableData* items, s32 count) override;
  void RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) override;
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) override;
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) override;
  bool Broadcast(const comMsgDesc& desc, u32 flags) override;
  bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) override;
  void SetMatchInfo(const CPropTable& table) override;
  void SetLocalPlayerInfo(const CPropTable& table) override;
  comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) override;
  void UpdatePlayerInfo(comPlayerInfo* player, const CPropTable& table) override;
  int Update() override;
  bool StartLoadForPlayer(comPlayerInfo* player) override;
  void CancelLoadForPlayer(comPlayerInfo* player) override;

  // The send of one frame to one player (flags in the low 16 bits; state mask: 0 for any state).
  bool SendMsg(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags, u32 stateMask,
               bool connectedOnly);
  // To every player of the players list but the local one; always 1.
  s32 SendMsgToAll(const comMsgDesc& desc, const qotNetData& data, u32 flags, u32 stateMask);

  // ---- the back end's calls ----
  // Each of these and each rooms callback holds the session while it runs: a listener it tells may
  // drop the game's last handle.
  void OnDirectConnectResult(const TResultConexion& report);
  void OnKitPacket(kit::Packet* packet);
  void RefreshPing(comPlayerInfo* player);
  // Once a second from the back end: quality 0 for the unlinked, the pings of the others.
  void RefreshAllPings();
  void Close();
  // The room's id is read from its row; roomId stands in when the row has none.
  void EnterRoom(const kit::JoinedRoomResult& result, u32 roomId = 0);
  void AddPendingMember(const kit::RoomMemberDescriptor& member, u32 roomId, bool beforeMe);
  bool ChooseListener(const kit::RoomMemberDescriptor& member);
  comPlayerInfo* PlayerFromPending(const qotNetInt64& guid, const TResultConexion* report);
  void RemoveMember(const qotNetInt64& guid);
  // A frame received (direct or relayed) from the GUID; dropped unless it names a known message
  // and comes from a session player with a kit record.
  void ReceiveFrame(u64 sender, const u8* bytes, u32 length);

  // ---- rooms answers and notifications ----
  void CreateRoom_Callback(const kit::SystemAddress&, kit::CreateRoom_Func* func) override;
  void JoinByFilter_Callback(const kit::SystemAddress&, kit::JoinByFilter_Func* func) override;
  void LeaveRoom_Callback(const kit::SystemAddress&, kit::LeaveRoom_Func* func) override;
  void AddUserToQuickJoin_Callback(const kit::SystemAddress&, kit::AddUserToQuickJoin_Func* func) override;
  void AddUserToQuickJoinInvitedParty_Callback(const kit::SystemAddress&, kit::AddUserToQuickJoinInvitedParty_Func* func) override;
  void QuickJoinExpired_Callback(const kit::SystemAddress&, kit::QuickJoinExpired_Notification*) override;
  void QuickJoinEnteredRoom_Callback(const kit::SystemAddress&, kit::QuickJoinEnteredRoom_Notification* n) override;
  void RoomMemberJoinedRoom_Callback(const kit::SystemAddress&, kit::RoomMemberJoinedRoom_Notification* n) override;
  void RoomMemberLeftRoom_Callback(const kit::SystemAddress&, kit::RoomMemberLeftRoom_Notification* n) override;
  void ModeratorChanged_Callback(const kit::SystemAddress&, kit::ModeratorChanged_Notification* n) override;
  void RoomMemberKickedForBackground_Callback(const kit::SystemAddress&, kit::RoomMemberKickedForBackground_Notification*) override;
  void RoomMemberUserInfoSet_Callback(const kit::SystemAddress&, kit::RoomMemberUserInfoSet_Notification* n) override;
  void CustomMatchPropertiesSet_Callback(const kit::SystemAddress&, kit::CustomMatchPropertiesSet_Notification* n) override;
  void BitstreamNotification_Callback(const kit::SystemAddress&, kit::Bitstream_Notification* n) override;

  // ---- state, for the back end and the tests ----
  s32 GetMatchmakingState() const { return mMatchmaking; }
  s32 GetCloseState() const { return mClose; }
  bool IsInitialised() const { return mInitialised; }
  s32 GetExpectedConnections() const { return mExpected; }
  const dtl::vector<TPlayerPendingCheckDirectConnect>& GetPending() const { return mPending; }
  const TInfoExtraInfoRakNet* GetKitRecord(const qotNetInt64& id) const;
  const kit::CEncripterMsg* GetScrambler() const { return mScrambler; }
  u32 CountDone() const;

 private:
  struct TKitPlayer {
    u64 mId = 0;
    TInfoExtraInfoRakNet* mRecord = nullptr;
  };
  TInfoExtraInfoRakNet* KitRecord(const qotNetInt64& id);
  void DestroyKitRecord(const qotNetInt64& id);
  TPlayerPendingCheckDirectConnect* FindPending(const qotNetInt64& guid);
  void ErasePending(const qotNetInt64& guid);
  void StartCheck(const TPlayerPendingCheckDirectConnect& entry);
  void StartCheck(const TInfoExtraInfoRakNet& record);
  void IssueRequest(s32 request, const CPropTable& localPlayer);
  void ReportConnectProgress();
  void RetryPending(bool onlyExpired);
  void RetryLinks();
  void SendAgain(TInfoExtraInfoRakNet& record);
  void DevelopTraffic();
  void OnOwnMessage(const comMsgParams& params);
  void DropScrambler();
  void ReleaseKitRecords();
  kit::RakNetGUID LocalGuid() const;
  void Progress(const char* text, s32 current, s32 total);
  comPlayerInfo* LocalPlayer() { return FindPlayer(GetLocalPlayerId()); }
  // The rooms call carries this player as caller and goes through the back end's plug-in.
  bool Execute(kit::RoomsPluginFunc& func);
  // Whether links to the members left behind are still open (the component's or the peer's).
  bool HoldsConnections() const;

  s32 mClose = eClose_Open;
  s32 mMatchmaking = eMM_Over;
  bool mIsHost = false;
  qot::TTimeOut mCloseTimeOut;
  qot::TTimeOut mMatchmakingTimeOut;
  qot::TTimeOut mConnectionTimeOut;
  bool mAllConnected = false;
  IMultiplayer_RakNet* mBackEnd = nullptr;
  kit::RakNetGUID mHostGuid;
  comMsgDescContainer mMsgContainer;
  bool mEnteringRoom = false;
  dtl::vector<TPlayerPendingCheckDirectConnect> mPending;
  bool mInitialised = false;
  // The last send of anything but the development traffic.
  u64 mLastSend = 0;
  s32 mExpected = 1;
  kit::CEncripterMsg* mScrambler = nullptr;
  // The kit records, one a session player, owned here.
  dtl::vector<TKitPlayer> mKitPlayers;
  CPropTable mLocalTable;
  u32 mRoomId = 0;
  // The members whose links the close let go.
  dtl::vector<u64> mClosingGuids;
};

}  // namespace qoz::com
