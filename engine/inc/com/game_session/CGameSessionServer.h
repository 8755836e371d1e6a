#pragma once
// The hosting side of a LAN match: the host's device is a player and the authority for the player
// list, the match table and every player's state. It listens on a port and announces the match on
// the local network ("_qvagamev1._tcp" in "local"), or registers a remote listener at a relay
// server so that clients found through the directory reach it by id.
//
// Each accepted connection is bound to the one player it joined as, and everything a client says
// acts only on that player: a peer cannot speak for another, cannot join twice on one connection,
// and cannot set what only the host decides ("IsLeader", "ServerId", "MatchId", its "PlayerId",
// any "LoadState" but Connecting to Lobby).
#include "com/game_session/CGameSessionNet.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "com/zeroconf/qotNetService.h"

namespace qoz::com {

// Operator settings of a hosted match.
struct TGameSessionServerSettings {
  // How long a kicked client has to leave by itself before the host closes its connection.
  u32 mKickGraceMs = 2000;
  // How long an admitted player may stay Connecting (never reaching the lobby) before its
  // connection is closed: such joiners hold places of the match.
  u32 mJoinTimeOutMs = 30000;
  // How long a connection may stay without asking to join (from its connection, handshake
  // included) before it is closed, and how many such connections are held at once: a newcomer past
  // that closes the oldest. Until it joins, a connection gets no broadcasts and relays none.
  u32 mAskTimeOutMs = 10000;
  u32 mMaxUnjoined = 16;
};

class CGameSessionServer : public CGameSessionNet {
 public:
  struct TPlayerInServer {
    qotNetInt64 mPlayerId;
    qotNetConnection mConnection;
  };
  // Where the relay server of remote mode is.
  struct TRelayAddress {
    char mHost[64] = {};
    u16 mPort = 0;
    qotNetInt64 mId;
  };

  static constexpr const char* kServiceType = "_qvagamev1._tcp";
  static constexpr const char* kServiceDomain = "local";
  static constexpr u32 kRemotePort = 0xFFFF;

  // The handle is emptied first and takes the session only when its Init succeeded.
  static bool Create(comGameSession& session, const comMatchBrowser& browser, u16 port, const CPropTable& match,
                     const CPropTable& localPlayer, const TResultDelegate& owner,
                     comGameSessionCallBackInterface* callbacks);
  static bool CreateRemote(comGameSession& session, const comMatchBrowser& browser, const TRelayAddress& relay,
                           const CPropTable& match, const CPropTable& localPlayer, const TResultDelegate& owner,
                           comGameSessionCallBackInterface* callbacks);

  ~CGameSessionServer() override;

  bool Init(const comMatchBrowser& browser, const TRelayAddress* relay, u32 port, const CPropTable& match,
            const CPropTable& localPlayer, bool remote, const TResultDelegate& owner,
            comGameSessionCallBackInterface* callbacks);
  void Stop() override;
  void RequestClose() override { mCloseRequest = true; }
  qotNetInt64 GetHostId() const override { return GetLocalPlayerId(); }
  bool IsHost() const override { return true; }
  qotNetInt64 GetServerId() const override;
  bool GetConnectMode() const override { return mRemote; }
  qotNetConnectionStats* GetConnectionStats() const override { return mListener.GetStats(); }
  void Advertise() override;
  void StopAdvertising() override;
  bool GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                         qotNetInt64& remoteId) override;
  bool StartLoad() override { return StartLoadIfInLobby(); }
  void EndGame() override { HostEndGame(); }
  void BackToLobby() override { HostBackToLobby(); }
  bool KickPlayer(const qotNetInt64& id, s32 type) override;
  void LoadFinished() override { HostLoadFinished(); }
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) override;
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) override;
  bool Broadcast(const comMsgDesc& desc, u32 flags) override;
  bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) override;
  void KeepFromRelay(const HashStringNS& name) override {
    CGameSessionNet::KeepFromRelay(name);
    mListener.AddNoRelay(name);
  }
  void SetMatchInfo(const CPropTable& table) override;
  void SetLocalPlayerInfo(const CPropTable& table) override { HostSetLocalPlayerInfo(table); }
  int Update() override;
  virtual void OnPlayerLost(comPlayerInfo* player);
  virtual void SetClosedToNewPlayers(bool closed) { mClosed = closed; }

  void SetSettings(const TGameSessionServerSettings& settings);

  // A match carried on after its host was lost: only the players named may join (the survivors of
  // the match, each with its own id), the match is not announced, and once the listener is up the
  // host's record goes to Loading (it loads the match again) and the session reports the migration
  // finished (result 21 with that record). Before Init.
  void TakeOverFrom(const dtl::vector<qotNetInt64>& survivors);
  // How long the new host waits for the survivors to be in before it goes on with those that are.
  static constexpr u32 kSurvivorsWaitMs = 3000;
  bool IsTakeOver() const { return mTakeOver; }
  const TGameSessionServerSettings& GetSettings() const { return mSettings; }
  const qotNetConnection& GetListener() const { return mListener; }
  const qotNetService& GetService() const { return mService; }
  const dtl::vector<TPlayerInServer>& GetClients() const { return mClients; }

 protected:
  bool MayActFor(const comMsgParams& params, const qotNetInt64& player) const override;

 private:
  struct TPendingClose {
    qotNetConnection mConnection;
    u64 mDeadline = 0;
  };

  TPlayerInServer* FindClient(const qotNetConnection& connection);
  TPlayerInServer* FindClient(const qotNetInt64& id);
  qotNetMsgDesc FindEngineDesc(const HashStringNS& name);
  void Answer(const qotNetConnection& to, s32 code, const qotNetInt64& id);
  void SendPlayerAdded(const qotNetInt64& to, comPlayerInfo& record);
  void MergeIntoService();
  // What a peer's player table may change of its own record: host-owned keys are dropped.
  void StripHostKeys(CPropTable& table, const comPlayerInfo& record) const;
  void OnRefreshFromPeer(const comMsgParams& params, const comMsgDesc& desc);
  void CloseLater(const qotNetConnection& connection, u32 delayMs);
  void UpdateClosing();

  void OnJoinMessage(qotNetResponseParams* params);
  const qotNetMsgReg* MirrorRegistry() const override { return &mListener.GetMsgReg(); }
  void OnAppMessage(qotNetResponseParams* params) override;
  void OnListener(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnClientLost(const qotNetConnection& connection);
  void OnService(qotNetService& service, qot::INetService::EResult result);
  void OnMatchServer(comMatchServer& server, com::EMatchServerResult result, qotNetInt64 matchId);
  void StopMatchServer();

  qotNetConnection mListener;
  qotNetService mService;
  bool mClosed = false;
  bool mRemote = false;
  qotNetMsgDescContainer mJoin;
  bool mCloseRequest = false;
  dtl::vector<TPlayerInServer> mClients;
  TGameSessionServerSettings mSettings;
  dtl::vector<TPendingClose> mClosing;
  // When each admitted player was admitted (engine clock, ms), for the join time-out.
  dtl::vector<TPendingClose> mAdmitted;
  bool mTakeOver = false;
  bool mTakeOverReported = false;
  u64 mTakeOverDeadline = 0;
  dtl::vector<qotNetInt64> mSurvivors;
  bool AllSurvivorsIn();
};

}  // namespace qoz::com
