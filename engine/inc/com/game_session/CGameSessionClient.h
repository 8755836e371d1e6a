#pragma once
// The joining side of a LAN match: one engine connection to the host (direct, or relayed by id
// through a relay server), over which it asks to join, learns the players and the match table,
// keeps its own record in step with the host and carries the application's messages.
#include "com/game_session/CGameSessionNet.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"

namespace qoz::com {

class CGameSessionClient : public CGameSessionNet {
 public:

  // The handle is emptied first and takes the session only when its Init succeeded. The first
  // form connects directly to "ServerAddr":"ServerPort", the second through the relay server
  // there to the listener "ServerConnId".
  static bool Create(comGameSession& session, const CPropTable& match, const CPropTable& localPlayer,
                     const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks);
  static bool CreateRemote(comGameSession& session, const CPropTable& match, const CPropTable& localPlayer,
                           const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks);

  ~CGameSessionClient() override;

  bool Init(const CPropTable& match, const CPropTable& localPlayer, bool connectMode, const TResultDelegate& owner,
            comGameSessionCallBackInterface* callbacks);
  void Stop() override;
  void RequestClose() override { mCloseRequest = true; }
  qotNetInt64 GetHostId() const override { return mHostId; }
  bool IsHost() const override { return false; }
  qotNetInt64 GetServerId() const override { return mServerId; }
  bool GetConnectMode() const override { return mConnectMode; }
  qotNetConnectionStats* GetConnectionStats() const override { return mConnection.GetStats(); }
  bool GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                         qotNetInt64& remoteId) override;
  void EndGame() override { ClientEndGame(); }
  void BackToLobby() override { ClientBackToLobby(); }
  void SetReadyToLoad(bool ready) override { ClientSetReadyToLoad(ready); }
  void LoadFinished() override { ClientLoadFinished(); }
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) override;
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) override;
  bool Broadcast(const comMsgDesc& desc, u32 flags) override;
  bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) override;
  void SetLocalPlayerInfo(const CPropTable& table) override { ClientSetLocalPlayerInfo(table); }
  int Update() override;
  virtual void OnPlayerLost(comPlayerInfo* player);

  const qotNetConnection& GetConnection() const { return mConnection; }
  // The listener kept for taking the match over (direct connections only): its port goes to the
  // host in the join ask as "MigrationPort". Unadmitted, whoever reaches it is dropped.
  const qotNetConnection& GetStandbyListener() const { return mStandby; }

  // A session that joins the new host after its first host was lost: the host must be that player
  // (the one every survivor elects), or the session refuses the migration; once in, it reports the
  // migration finished (result 21 with the host's record). Before Init.
  // deadline: when it gives up (engine clock, ms; 0: kRejoinTimeOutMs after its Init).
  void RejoinAfterHostLost(const qotNetInt64& newHost, u64 deadline = 0);
  // How long a survivor tries to be in the new host's match before it gives up, and how long it
  // waits between tries (the new host may not listen yet: it learns of the loss on its own).
  static constexpr u32 kRejoinTimeOutMs = 10000;
  static constexpr u32 kRejoinRetryMs = 250;

  // The new host the survivors of a lost host elect from this session's players (the lost host
  // left out): of those with an address to take the match over at, the one with the lowest id. The
  // local player counts with its standby listener. The invalid id when nobody can.
  qotNetInt64 ElectNewHost(const qotNetInt64& lostHost) const;

 private:
  qotNetMsgDesc FindEngineDesc(const HashStringNS& name);
  void OnJoinMessage(qotNetResponseParams* params);
  const qotNetMsgReg* MirrorRegistry() const override { return &mConnection.GetMsgReg(); }
  void OnAppMessage(qotNetResponseParams* params) override;
  void OnConnection(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnStandby(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result) {
    (void)connection, (void)other, (void)result;
  }
  // The host lost: the match goes on under the elected survivor, or the session fails.
  void OnHostLost();
  void FailMigration(const char* why);
  // Another try at the new host, through a successor: a connection starts over with its registry.
  void RetryRejoin();

  bool mConnectMode = false;
  qotNetConnection mConnection;
  qotNetInt64 mServerId;
  qotNetMsgDescContainer mJoin;
  bool mCloseRequest = false;
  qotNetInt64 mHostId;
  qotNetConnection mStandby;
  // Set by the connection's report, acted on by the next update (not inside the connection's own
  // callback, which the hand-over would release).
  bool mHostLost = false;
  qotNetInt64 mExpectedHost;
  bool mRejoinReported = false;
  u64 mRejoinDeadline = 0;
  u64 mRetryAt = 0;
};

}  // namespace qoz::com
