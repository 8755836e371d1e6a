#pragma once
// The layer the LAN client and server share: the local player's table, the state messages that
// move players through Lobby, Loading, LoadFinished, Playing and EndGame, and the host's and the
// client's handling of them.
#include "com/comMatchServer.h"
#include "com/game_session/CGameSession.h"
#include "com/game_session/LanProtocol.h"
#include "qot/net/qotNetMsgReg.h"

namespace qoz::com {

class CGameSessionNet : public CGameSession {
 public:
  // The copy of an application container in the networking registry, under the container's key.
  struct MycomMsgDescContainerConnection {
    qotNetMsgDescContainer mContainer;
    s32 mKey = -1;
  };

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

  // Application containers are mirrored in the networking registry (MirrorRegistry), where their
  // messages from peers arrive at OnAppMessage.
  bool Subscribe(s32 key, const HashStringNS& name, const TComMsgHandler& handler) override;
  bool SubscribeData(s32 key, const HashStringNS& name, const TComMsgHandler& handler) override;
  bool SubscribeRes(s32 key, const HashStringNS& name, const TComMsgHandler& handler) override;
  bool SubscribePropTable(s32 key, const HashStringNS& name, const TComMsgHandler& handler) override;
  bool SubscribeTyped(s32 key, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                      const TComMsgHandler& handler) override;
  s32 AddMsgDescContainer() override;
  void RemoveMsgDescContainer(s32 key) override;
  void AddIdTable(const comMsgReg::TIdTableData* items, s32 count) override;
  void RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) override;
  void KeepFromRelay(const HashStringNS& name) override;

 protected:
  // What the game registered in this session (its id tables, its containers under their keys, their
  // subscriptions and the names kept from relay) registered again in a successor that has run its
  // Init, which then carries the match: the game's handles and handlers go on unchanged. Then the
  // hand-over itself (listeners, handles).
  void HandOverTo(CGameSessionNet& successor);

  // The host's listener's registry, or the client's connection's; without one (a session that
  // does not network) containers are not mirrored.
  virtual const qotNetMsgReg* MirrorRegistry() const { return nullptr; }
  virtual void OnAppMessage(qotNetResponseParams*) {}
  qotNetMsgDescContainer* FindMirror(s32 key);

  dtl::vector<MycomMsgDescContainerConnection> mMirrors;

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
  void OnMirroredMessage(qotNetResponseParams* params) { OnAppMessage(params); }
  CPropTable LoadStateTable(s32 state) const;

  bool mSubscribed = false;

  enum ESubscription : u8 { eSub_Plain, eSub_Data, eSub_Res, eSub_Table, eSub_Typed };
  struct TSubscription {
    s32 mKey = -1;
    ESubscription mKind = eSub_Plain;
    HashStringNS mName;
    const dtl::TTypeIdInfo* mType = nullptr;
    s32 mSize = 0;
    TComMsgHandler mHandler;
  };
  struct TIdTable {
    const comMsgReg::TIdTableData* mItems = nullptr;
    s32 mCount = 0;
  };
  void Record(s32 key, ESubscription kind, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
              const TComMsgHandler& handler);
  dtl::vector<TSubscription> mSubscriptions;
  dtl::vector<TIdTable> mIdTables;
  dtl::vector<s32> mAppKeys;
  dtl::vector<HashStringNS> mNoRelay;
};

}  // namespace qoz::com
