#pragma once
// The game session: one device's picture of a multiplayer match (players with their tables and
// states, the match table, the application's message containers and the listeners that learn
// what happens). The back ends (the LAN client and server, the networking-kit session) derive
// from CGameSession; the game holds a session through the value handle comGameSession.
#include "com/comMsgDesc.h"
#include "com/comPlayerInfo.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/net/qotNetData.h"
#include "qot/tasks/CTask.h"

namespace qoz {

struct qotNetConnectionStats;
class comGameSession;

namespace com {
class CGameSession;
}

// The game's hook for the networking-kit back end's progress texts.
class comGameSessionCallBackInterface {
 public:
  virtual ~comGameSessionCallBackInterface() = default;
  virtual void OnSessionCallback(const char* text, s32 a, s32 b) = 0;
};

class comGameSession {
 public:
  enum EResult : s32 {
    eResult_SessionReady = 0,
    eResult_PlayerRemoved = 1,
    eResult_PlayerAdded = 3,
    eResult_PlayerUpdated = 4,
    eResult_ConnectionError = 5,
    eResult_PeersUnreachable = 6,
    eResult_JoinRefusedFull = 7,
    eResult_JoinRefusedClosed = 8,
    eResult_LoadStarted = 10,
    eResult_StartLoadReceived = 11,
    eResult_KickedByHost = 12,
    eResult_KickedByPing = 13,
    eResult_ReadyChanged = 14,
    eResult_GameEnded = 16,
    eResult_BackToLobby = 17,
    eResult_LoadCancelled = 18,
    eResult_Closed = 19,
    eResult_JoinRefusedDuplicate = 20,
    eResult_MigrationFinished = 21,
    eResult_NoMatchesFound = 22,
    eResult_PartyLeaderRequired = 23,
    eResult_InvitedMatchNotJoinable = 24,
  };
  // (session, player record or null, result, text). The record is valid during the call only.
  using TResultDelegate = dtl::delegate<void(comGameSession&, comPlayerInfo*, EResult, const HashStringCS&)>;

  comGameSession() = default;
  explicit comGameSession(com::CGameSession* session);

  bool IsValid() const { return mSession.get() != nullptr; }
  // The session that carries the match: the one held, or the successor that took it over.
  com::CGameSession* Get() const { return Live(); }
  void Reset() { mSession.reset(); }
  // Two handles are equal when they reach the same live session.
  bool operator==(const comGameSession& other) const { return Live() == other.Live(); }
  bool operator!=(const comGameSession& other) const { return !(*this == other); }

  // An empty handle answers false, 0, -1, the invalid id, an empty description or null.
  bool IsHost() const;
  qotNetInt64 GetHostId() const;
  qotNetInt64 GetLocalPlayerId() const;
  // An empty vector for an empty handle.
  const dtl::vector<comPlayerInfo>& GetPlayers() const;
  comPlayerInfo* FindPlayer(const qotNetInt64& id) const;
  const CPropTable& GetMatchInfo() const;
  s32 GetStatus() const;
  void AddResultDelegate(const TResultDelegate& delegate) const;
  void RemoveResultDelegate(const TResultDelegate& delegate) const;
  void RemoveCallbackInterface(comGameSessionCallBackInterface* callbacks) const;
  void Advertise() const;
  bool GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                         qotNetInt64& remoteId) const;
  bool StartLoad() const;
  void EndGame() const;
  void BackToLobby() const;
  bool KickPlayer(const qotNetInt64& id, s32 type) const;
  // Forward to the session's message registry; add tables after the session's Init, which starts
  // the registry over.
  void AddIdTable(const comMsgReg::TIdTableData* items, s32 count) const;
  void RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) const;
  bool SubscribeData(s32 key, const HashStringNS& name, const TComMsgHandler& handler) const;
  bool SubscribeTyped(s32 key, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                      const TComMsgHandler& handler) const;
  s32 AddMsgDescContainer() const;
  void RemoveMsgDescContainer(s32 key) const;
  comMsgDesc GetMsgDesc(s32 key, const HashStringNS& name) const;
  bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) const;
  bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) const;
  // The host passes a client's broadcast of this message on to nobody: whoever registered it checks
  // the sender and sends it on itself. Nothing for a client, whose peer relays nothing.
  void KeepFromRelay(const HashStringNS& name) const;

  // These need a session: an empty handle raises the engine assertion and does nothing.
  void SetReadyToLoad(bool ready) const;
  void LoadFinished() const;
  void RequestClose() const;
  void SetMatchInfo(const CPropTable& table) const;
  void SetLocalPlayerInfo(const CPropTable& table) const;
  void UpdatePlayerInfo(const qotNetInt64& id, const CPropTable& table) const;

 private:
  com::CGameSession* Live() const;
  dtl::CRefPtr<com::CGameSession> mSession;
};

namespace com {

class CGameSession : public dtl::CRefCount {
 public:
  using EResult = comGameSession::EResult;
  using TResultDelegate = comGameSession::TResultDelegate;

  enum EStatus : s32 { eStatus_None = 0, eStatus_Started = 1, eStatus_Joined = 2, eStatus_Ready = 3, eStatus_Failed = 4 };

  struct TDelayedNotification {
    u32 mResult = 0;
    qotNetInt64 mPlayerId;
    HashStringCS mText;
  };
  struct MycomMsgDescContainer {
    comMsgDescContainer mContainer;
    s32 mKey = -1;
  };

  // How long the match information may take once joined, and the checks it needs first.
  static constexpr s32 kMatchInfoTimeOutMs = 10000;
  static constexpr s32 kMatchInfoTimeOutChecks = 10;
  // The start of the text of result 5 when the match could not go on under a new host.
  static constexpr const char* kMigrationFailedText = "Host migration failed: ";
  // Players and joining players together; peers cannot grow the lists past it.
  static constexpr u32 kMaxPlayers = 256;

  CGameSession() = default;
  ~CGameSession() override;
  CGameSession(const CGameSession&) = delete;
  CGameSession& operator=(const CGameSession&) = delete;

  // ---- the virtual interface ----
  virtual void Stop();
  virtual void RequestClose() = 0;
  virtual qotNetInt64 GetHostId() const = 0;
  virtual bool IsHost() const = 0;
  virtual qotNetInt64 GetServerId() const { return qotNetInt64(); }
  virtual bool GetConnectMode() const = 0;
  virtual qotNetConnectionStats* GetConnectionStats() const = 0;
  virtual void Advertise() {}
  virtual void StopAdvertising() {}
  virtual bool GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                                 qotNetInt64& remoteId) {
    (void)matchId, (void)serverId, (void)address, (void)port, (void)remoteId;
    return false;
  }
  virtual qotNetInt64 GetLocalPlayerId() const { return qotNetInt64(); }
  virtual bool StartLoad() { return false; }
  virtual void EndGame() {}
  virtual void BackToLobby() {}
  virtual bool KickPlayer(const qotNetInt64& id, s32 type) {
    (void)id, (void)type;
    return false;
  }
  virtual void SetReadyToLoad(bool ready) { (void)ready; }
  virtual void LoadFinished() = 0;
  virtual void AddIdTable(const comMsgReg::TIdTableData* items, s32 count);
  virtual void RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count);
  virtual bool Subscribe(s32 key, const HashStringNS& name, const TComMsgHandler& handler);
  virtual bool SubscribeData(s32 key, const HashStringNS& name, const TComMsgHandler& handler);
  virtual bool SubscribeRes(s32 key, const HashStringNS& name, const TComMsgHandler& handler);
  virtual bool SubscribePropTable(s32 key, const HashStringNS& name, const TComMsgHandler& handler);
  virtual bool SubscribeTyped(s32 key, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                              const TComMsgHandler& handler);
  virtual s32 AddMsgDescContainer();
  virtual void RemoveMsgDescContainer(s32 key);
  virtual bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) = 0;
  virtual bool SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) = 0;
  virtual bool Broadcast(const comMsgDesc& desc, u32 flags) = 0;
  virtual bool Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) = 0;
  virtual void KeepFromRelay(const HashStringNS& name) { (void)name; }
  virtual void SetMatchInfo(const CPropTable& table) { (void)table; }
  virtual void SetLocalPlayerInfo(const CPropTable& table) = 0;
  virtual comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) = 0;
  virtual void UpdatePlayerInfo(comPlayerInfo* player, const CPropTable& table) = 0;
  virtual void OnPlayersChanged() {}
  virtual void OnMatchInfoChanged() {}
  virtual void SetLocalPlayerId(const qotNetInt64& id) { (void)id; }
  virtual int Update() { return 0; }
  virtual bool StartLoadForPlayer(comPlayerInfo* player) {
    (void)player;
    return false;
  }
  virtual void CancelLoadForPlayer(comPlayerInfo* player) { (void)player; }

  // ---- the base's own operations ----
  bool Init(const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks);
  // Applies the status rule and calls every listener at once.
  void Notify(EResult result, const comPlayerInfo* player, const HashStringCS& text);
  void QueueNotification(EResult result, const comPlayerInfo* player, const HashStringCS& text);
  void FlushNotifications();
  void NotifyCallbacks(const char* text, s32 a, s32 b);
  comPlayerInfo* FindPlayer(const qotNetInt64& id);
  // Null when the table names no valid player id, the player is known already, or the session
  // holds kMaxPlayers.
  comPlayerInfo* AddPlayer(const CPropTable& table, const qotNetInt64& serverId, const qotNetInt64& matchId, s32 slot);
  comPlayerInfo* PromotePlayer(comPlayerInfo* player);
  void RemovePlayer(const qotNetInt64& id);
  bool StartLoadIfInLobby();
  comMsgDescContainer GetMsgDescContainer(s32 key) const;
  const comMsgReg& GetMsgReg() const { return mRegistry; }
  comMsgDesc GetMsgDesc(const HashStringNS& name) const;
  comMsgDesc GetMsgDesc(s32 key, const HashStringNS& name) const;
  void SetStatusJoined();
  // The session trace hook and its switch: kept for the back ends' calls, they record nothing.
  static void TraceMessage(const qotNetInt64& player, const char* text) { (void)player, (void)text; }
  static void SetMessageTrace(bool on) { (void)on; }

  // The session that carries the match now: this one, or the end of its chain of successors.
  CGameSession* Live() {
    CGameSession* live = this;
    while (live->mSuccessor) live = live->mSuccessor.get();
    return live;
  }
  bool IsTakenOver() const { return mSuccessor.get() != nullptr; }

  void AddListener(const TResultDelegate& listener);
  void RemoveListener(const TResultDelegate& listener);
  void RemoveCallbackInterface(comGameSessionCallBackInterface* callbacks);

  s32 GetStatus() const { return mStatus; }
  bool IsStarted() const { return mStarted; }
  const dtl::vector<comPlayerInfo>& GetPlayers() const { return mPlayers; }
  const dtl::vector<comPlayerInfo>& GetJoiningPlayers() const { return mJoining; }
  CPropTable& GetMatchInfo() { return mMatch; }
  const CPropTable& GetMatchInfo() const { return mMatch; }
  CPropTable& GetExtraMatchInfo() { return mExtraMatch; }

 protected:
  // The wait for the match information, which both LAN updates begin with; the client also needs
  // its flag that the information arrived.
  void UpdateMatchInfoWait(bool arrived);
  // The host's reconciliation of the other players against its own state, then the flush.
  void UpdateHost();
  void UpdateClient(bool arrived);

  s32 mOwnKey = -1;
  comMsgDescContainer mOwnContainer;
  comMsgReg mRegistry;
  CPropTable mMatch;
  CPropTable mExtraMatch;
  dtl::vector<comPlayerInfo> mPlayers;
  dtl::vector<comPlayerInfo> mJoining;
  dtl::vector<TDelayedNotification> mQueue;
  s32 mStatus = eStatus_None;
  TResultDelegate mOwner;
  dtl::vector<comGameSessionCallBackInterface*> mCallbacks;
  comGameSessionCallBackInterface* mOwnerCallbacks = nullptr;
  dtl::vector<TResultDelegate> mListeners;
  qotTask mTask;
  dtl::vector<MycomMsgDescContainer> mContainers;
  s32 mNextKey = 0;
  bool mStarted = false;
  qot::TTimeOut mMatchInfoTimeOut;

  // Hands the match to a successor that has run its Init: it gets this session's other listeners
  // and callback interfaces (the owner's it was given at its Init), this session stops, and every
  // handle of it reaches the successor from then on.
  void HandOver(CGameSession* successor);
  const TResultDelegate& GetOwner() const { return mOwner; }
  comGameSessionCallBackInterface* GetOwnerCallbacks() const { return mOwnerCallbacks; }
  // Lets a successor give a container the key its first session gave it.
  void SetNextContainerKey(s32 key) { mNextKey = key; }
  s32 GetNextContainerKey() const { return mNextKey; }

 private:
  dtl::CRefPtr<CGameSession> mSuccessor;

 private:
  void ApplyStatus(EResult result);
  void Deliver(EResult result, const comPlayerInfo* player, const HashStringCS& text);
  int RunUpdate(int run, qotTask task, dtl::any_ptr& parameter);
};

}  // namespace com
}  // namespace qoz
