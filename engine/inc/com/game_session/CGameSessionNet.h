#pragma once
// The layer the LAN client and server share: the local player's table, the state messages that
// move players through Lobby, Loading, LoadFinished, Playing and EndGame, and the host's and the
// client's handling of them.
#include "com/comMatchServer.h"
#include "com/game_session/CGameSession.h"
#include "com/game_session/LanProtocol.h"

namespace qoz::com {

class CGameSessionNet : public CGameSession {
 public:
  ~CGameSessionNet() override;

  bool Init(const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks);
  void Stop() override;
  qotNetInt64 GetLocalPlayerId() const override;
  void UpdatePlayerInfo(comPlayerInfo* player, const CPropTable& table) override;
  comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) override;
  void SetLocalPlayerId(const qotNetInt64& id) override;
  bool StartLoadForPlayer(comPlayerInfo* player) override;
  void CancelLoadForPlayer(comPlayerInfo* player) override;

  const CPropTable& GetLocalPlayerTable() const { return mLocalPlayer; }

 protected:
  void SubscribeStateMessages();
  void UnsubscribeStateMessages();
  // Host only: the match table to one player, or with null to every other player once two are in.
  void SendMatchInfo(comPlayerInfo* player);

  // Local state moves and local table changes, host and client forms.
  void HostSetLocalPlayerInfo(const CPropTable& table);
  void ClientSetLocalPlayerInfo(const CPropTable& table);
  void HostLoadFinished();
  void HostEndGame();
  void HostBackToLobby();
  void ClientLoadFinished();
  void ClientEndGame();
  void ClientBackToLobby();
  void ClientSetReadyToLoad(bool ready);

  // Whether the message may act for that player. A message from a peer (a sender id set by the
  // layer that received it) acts only for the sender's own player; a local one for any.
  virtual bool MayActFor(const comMsgParams& params, const qotNetInt64& player) const;
  // Client side: the flag that the match information arrived.
  bool mMatchInfoArrived = false;

  CPropTable mLocalPlayer;
  comMatchServer mMatchServer;
  comMatchBrowser mMatchBrowser;

 private:
  void OnStateMessage(const comMsgParams& params);
  void HostHandle(const comMsgParams& params, const HashStringNS& name);
  void ClientHandle(const comMsgParams& params, const HashStringNS& name);
  void SendToHost(const HashStringNS& name, const qotNetData& data);
  CPropTable LoadStateTable(s32 state) const;

  bool mSubscribed = false;
};

}  // namespace qoz::com
