#include "com/game_session/CGameSession.h"

#include "com/comNames.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::com {

namespace {

constexpr const char* kUpdateTaskName = "CGameSession Update";

// Results that mark the session failed.
constexpr u32 kFailedMask = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 20) | (1u << 22) | (1u << 23) |
                            (1u << 24);

}  // namespace

CGameSession::~CGameSession() { CGameSession::Stop(); }

bool CGameSession::Init(const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  Stop();
  mMatch = CPropTable();
  mMatch.CreateBody();
  mExtraMatch = CPropTable();
  mExtraMatch.CreateBody();
  mPlayers.clear();
  mJoining.clear();
  mQueue.clear();
  mStatus = eStatus_None;
  mPlayers.reserve(16);
  mStarted = true;
  // Every id table is added after this: the registry starts over empty.
  if (!mRegistry.Init()) return false;
  mOwner = owner;
  if (!owner.is_null()) mListeners.push_back(owner);
  mOwnerCallbacks = callbacks;
  if (callbacks) mCallbacks.push_back(callbacks);
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CGameSession::RunUpdate), dtl::any_ptr(),
               HashStringNS(kUpdateTaskName));
  return true;
}

void CGameSession::Stop() {
  if (!mStarted) return;
  qot::RemoveTask(mTask);
  mTask.Reset();
  RemoveListener(mOwner);
  RemoveCallbackInterface(mOwnerCallbacks);
  mListeners.clear();
  mCallbacks.clear();
  mPlayers.clear();
  mJoining.clear();
  mStarted = false;
}

int CGameSession::RunUpdate(int, qotTask, dtl::any_ptr&) {
  if (!mStarted) return qot::ETaskState_Finished;
  // The update may end in a listener that drops the game's last handle.
  const comGameSession hold(this);
  Update();
  return mStarted ? qot::ETaskState_Running : qot::ETaskState_Finished;
}

void CGameSession::HandOver(CGameSession* successor) {
  if (!successor || successor == this) return;
  const comGameSession hold(this);
  for (const TResultDelegate& listener : mListeners)
    if (!(listener == mOwner) && !successor->mListeners.contains(listener)) successor->mListeners.push_back(listener);
  for (comGameSessionCallBackInterface* c : mCallbacks)
    if (c != mOwnerCallbacks && !successor->mCallbacks.contains(c)) successor->mCallbacks.push_back(c);
  mSuccessor = dtl::CRefPtr<CGameSession>(successor);
  Stop();
}

void CGameSession::AddListener(const TResultDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CGameSession::RemoveListener(const TResultDelegate& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CGameSession::RemoveCallbackInterface(comGameSessionCallBackInterface* callbacks) {
  for (u32 i = mCallbacks.size(); i-- > 0;)
    if (mCallbacks[i] == callbacks) mCallbacks.erase(mCallbacks.begin() + i);
}

void CGameSession::ApplyStatus(EResult result) {
  if (result == comGameSession::eResult_SessionReady) mStatus = eStatus_Ready;
  else if (u32(result) < 32 && (kFailedMask >> u32(result)) & 1u) mStatus = eStatus_Failed;
}

void CGameSession::Deliver(EResult result, const comPlayerInfo* player, const HashStringCS& text) {
  comGameSession self(this);
  // Listeners may remove themselves or others, add players or remove them: they are called from a
  // copy of the list, each only while still registered, and receive a record of their own that no
  // change of the player lists can move.
  const dtl::vector<TResultDelegate> listeners = mListeners;
  comPlayerInfo copy;
  comPlayerInfo* record = nullptr;
  if (player) {
    copy = *player;
    record = &copy;
  }
  for (const TResultDelegate& listener : listeners)
    if (mListeners.contains(listener)) listener(self, record, result, text);
}

void CGameSession::Notify(EResult result, const comPlayerInfo* player, const HashStringCS& text) {
  ApplyStatus(result);
  Deliver(result, player, text);
}

void CGameSession::QueueNotification(EResult result, const comPlayerInfo* player, const HashStringCS& text) {
  TDelayedNotification entry;
  entry.mResult = u32(result);
  if (player) entry.mPlayerId = player->GetPlayerId();
  entry.mText = text;
  mQueue.push_back(entry);
}

void CGameSession::FlushNotifications() {
  if (mQueue.empty()) return;
  const comGameSession hold(this);
  // What listeners queue while these are delivered waits for the next flush.
  dtl::vector<TDelayedNotification> queue;
  queue.swap(mQueue);
  for (const TDelayedNotification& entry : queue) {
    const comPlayerInfo* player = nullptr;
    if (entry.mPlayerId.IsValid()) {
      player = FindPlayer(entry.mPlayerId);
      if (!player) continue;
    }
    Notify(EResult(entry.mResult), player, entry.mText);
  }
}

void CGameSession::NotifyCallbacks(const char* text, s32 a, s32 b) {
  const dtl::vector<comGameSessionCallBackInterface*> callbacks = mCallbacks;
  for (comGameSessionCallBackInterface* c : callbacks)
    if (mCallbacks.contains(c)) c->OnSessionCallback(text, a, b);
}

comPlayerInfo* CGameSession::FindPlayer(const qotNetInt64& id) {
  for (comPlayerInfo& p : mPlayers)
    if (p.GetPlayerId() == id) return &p;
  for (comPlayerInfo& p : mJoining)
    if (p.GetPlayerId() == id) return &p;
  return nullptr;
}

comPlayerInfo* CGameSession::AddPlayer(const CPropTable& table, const qotNetInt64& serverId, const qotNetInt64& matchId,
                                       s32 slot) {
  const qotNetInt64 id = comPlayerInfo::GetPlayerId(table);
  if (!id.IsValid() || FindPlayer(id)) return nullptr;
  if (mPlayers.size() + mJoining.size() >= kMaxPlayers) return nullptr;
  mJoining.push_back(comPlayerInfo());
  comPlayerInfo* record = &mJoining.back();
  record->mBackEndSlot = slot;
  CPropTable::Merge(record->mProperties, table);
  record = PromotePlayer(record);
  if (record && IsHost()) {
    CPropTable ids;
    ids.CreateBody();
    comPlayerInfo::SetServerId(ids, serverId);
    comPlayerInfo::SetMatchId(ids, matchId);
    UpdatePlayerInfo(record, ids);
    record = FindPlayer(id);
  }
  return record;
}

comPlayerInfo* CGameSession::PromotePlayer(comPlayerInfo* player) {
  if (!player) return nullptr;
  player->mState = comPlayerInfo::GetLoadState(player->mProperties);
  if (player->mState <= ePlayer_Connecting) return player;
  const qotNetInt64 id = player->GetPlayerId();
  u32 at = mJoining.size();
  for (u32 i = 0; i < mJoining.size(); ++i)
    if (mJoining[i].GetPlayerId() == id) {
      at = i;
      break;
    }
  if (at == mJoining.size()) return player;
  mPlayers.push_back(mJoining[at]);
  mJoining.erase(mJoining.begin() + at);
  if (IsHost()) {
    CPropTable count;
    count.CreateBody();
    comTableInfo::SetPlayersCount(count, u16(mPlayers.size()));
    SetMatchInfo(count);
  }
  OnPlayersChanged();
  comPlayerInfo* moved = FindPlayer(id);
  Notify(comGameSession::eResult_PlayerAdded, moved, HashStringCS());
  return FindPlayer(id);
}

void CGameSession::RemovePlayer(const qotNetInt64& id) {
  for (u32 i = mQueue.size(); i-- > 0;)
    if (mQueue[i].mPlayerId == id) mQueue.erase(mQueue.begin() + i);
  for (u32 i = mPlayers.size(); i-- > 0;)
    if (mPlayers[i].GetPlayerId() == id) mPlayers.erase(mPlayers.begin() + i);
  for (u32 i = mJoining.size(); i-- > 0;)
    if (mJoining[i].GetPlayerId() == id) mJoining.erase(mJoining.begin() + i);
  FlushNotifications();
}

bool CGameSession::StartLoadIfInLobby() {
  comPlayerInfo* local = FindPlayer(GetLocalPlayerId());
  if (local && local->mState == ePlayer_Lobby) StartLoadForPlayer(local);
  return true;
}

void CGameSession::SetStatusJoined() {
  mStatus = eStatus_Joined;
  mMatchInfoTimeOut.Start(kMatchInfoTimeOutMs, kMatchInfoTimeOutChecks);
}

void CGameSession::UpdateMatchInfoWait(bool arrived) {
  if (mStatus != eStatus_Joined || mMatch.IsEmpty() || !arrived) return;
  const qotNetInt64 local = GetLocalPlayerId();
  if (!local.IsValid() || !GetHostId().IsValid()) return;
  if (const comPlayerInfo* record = FindPlayer(local); record && record->mState != ePlayer_Lobby) {
    CPropTable lobby;
    lobby.CreateBody();
    comPlayerInfo::SetLoadState(lobby, ePlayer_Lobby);
    SetLocalPlayerInfo(lobby);
  }
  if (!comTableInfo::GetGameMode(mMatch).IsEmpty()) {
    Notify(comGameSession::eResult_SessionReady, nullptr, HashStringCS());
  } else if (mMatchInfoTimeOut.HasExpired()) {
    Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Not GameModeName"));
    mMatchInfoTimeOut.Restart();
  }
}

void CGameSession::UpdateHost() {
  UpdateMatchInfoWait(true);
  const comPlayerInfo* local = FindPlayer(GetLocalPlayerId());
  if (local) {
    const s32 mine = local->mState;
    const qotNetInt64 localId = local->GetPlayerId();
    // By id: each step may change the player vector.
    dtl::vector<qotNetInt64> ids;
    for (const comPlayerInfo& p : mPlayers)
      if (!(p.GetPlayerId() == localId)) ids.push_back(p.GetPlayerId());
    for (const qotNetInt64& id : ids) {
      comPlayerInfo* p = FindPlayer(id);
      if (!p) continue;
      const s32 state = p->mState;
      if ((mine == ePlayer_Lobby || mine == ePlayer_EndGame) && state == ePlayer_LoadFinished) {
        CancelLoadForPlayer(p);
      } else if (mine == ePlayer_Loading && state == ePlayer_Lobby) {
        StartLoadForPlayer(p);
      } else if ((mine == ePlayer_LoadFinished || mine == ePlayer_Playing) && state == ePlayer_LoadFinished) {
        CPropTable playing;
        playing.CreateBody();
        comPlayerInfo::SetLoadState(playing, ePlayer_Playing);
        UpdatePlayerInfo(p, playing);
      } else if (mine == ePlayer_Playing && state == ePlayer_Lobby) {
        StartLoadForPlayer(p);
      }
    }
    // The host's own record is one of the players too: once its level is in it plays, as the others
    // do. Left at LoadFinished it could never end its match nor go back to the lobby with them (its
    // EndGame acts only on a Playing record).
    if (mine == ePlayer_LoadFinished) {
      CPropTable playing;
      playing.CreateBody();
      comPlayerInfo::SetLoadState(playing, ePlayer_Playing);
      if (comPlayerInfo* self = FindPlayer(localId)) UpdatePlayerInfo(self, playing);
    }
  }
  FlushNotifications();
}

void CGameSession::UpdateClient(bool arrived) {
  UpdateMatchInfoWait(arrived);
  FlushNotifications();
}

// ---- application message containers ----

void CGameSession::AddIdTable(const comMsgReg::TIdTableData* items, s32 count) { mRegistry.AddIdTable(items, count); }

void CGameSession::RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) {
  mRegistry.RemoveIdTable(items, count);
}

s32 CGameSession::AddMsgDescContainer() {
  if (!mRegistry.IsValid()) return -1;
  MycomMsgDescContainer entry;
  if (!entry.mContainer.Attach(mRegistry)) return -1;
  entry.mKey = mNextKey++;
  mContainers.push_back(entry);
  return entry.mKey;
}

void CGameSession::RemoveMsgDescContainer(s32 key) {
  for (u32 i = mContainers.size(); i-- > 0;)
    if (mContainers[i].mKey == key) {
      mContainers[i].mContainer.Clear();
      mContainers.erase(mContainers.begin() + i);
    }
}

comMsgDescContainer CGameSession::GetMsgDescContainer(s32 key) const {
  for (const MycomMsgDescContainer& c : mContainers)
    if (c.mKey == key) return c.mContainer;
  return comMsgDescContainer();
}

comMsgDesc CGameSession::GetMsgDesc(const HashStringNS& name) const {
  for (const MycomMsgDescContainer& c : mContainers)
    if (comMsgDesc d = c.mContainer.Find(name); d.IsValid()) return d;
  return comMsgDesc();
}

comMsgDesc CGameSession::GetMsgDesc(s32 key, const HashStringNS& name) const {
  return GetMsgDescContainer(key).Find(name);
}

bool CGameSession::Subscribe(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  return GetMsgDescContainer(key).Subscribe(name, handler);
}
bool CGameSession::SubscribeData(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  return GetMsgDescContainer(key).SubscribeVar(name, handler);
}
bool CGameSession::SubscribeRes(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  return GetMsgDescContainer(key).SubscribeRes(name, handler);
}
bool CGameSession::SubscribePropTable(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  return GetMsgDescContainer(key).SubscribeTable(name, handler);
}
bool CGameSession::SubscribeTyped(s32 key, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                  const TComMsgHandler& handler) {
  return GetMsgDescContainer(key).SubscribeTyped(name, type, size, handler);
}

}  // namespace qoz::com

namespace qoz {

namespace {
const dtl::vector<comPlayerInfo>& EmptyPlayers() {
  static const dtl::vector<comPlayerInfo> sEmpty;
  return sEmpty;
}
const CPropTable& EmptyTable() {
  static const CPropTable sEmpty;
  return sEmpty;
}
}  // namespace

comGameSession::comGameSession(com::CGameSession* session) : mSession(session) {}

// A session taken over by a successor answers through it: every handle of the first reaches the one
// that carries the match now.
com::CGameSession* comGameSession::Live() const { return mSession ? mSession->Live() : nullptr; }


bool comGameSession::IsHost() const { return mSession && Live()->IsHost(); }
qotNetInt64 comGameSession::GetHostId() const { return mSession ? Live()->GetHostId() : qotNetInt64(); }
qotNetInt64 comGameSession::GetLocalPlayerId() const { return mSession ? Live()->GetLocalPlayerId() : qotNetInt64(); }
const dtl::vector<comPlayerInfo>& comGameSession::GetPlayers() const {
  return mSession ? Live()->GetPlayers() : EmptyPlayers();
}
comPlayerInfo* comGameSession::FindPlayer(const qotNetInt64& id) const { return mSession ? Live()->FindPlayer(id) : nullptr; }
const CPropTable& comGameSession::GetMatchInfo() const { return mSession ? Live()->GetMatchInfo() : EmptyTable(); }
s32 comGameSession::GetStatus() const { return mSession ? Live()->GetStatus() : 0; }
void comGameSession::AddResultDelegate(const TResultDelegate& delegate) const {
  if (mSession) Live()->AddListener(delegate);
}
void comGameSession::RemoveResultDelegate(const TResultDelegate& delegate) const {
  if (mSession) Live()->RemoveListener(delegate);
}
void comGameSession::RemoveCallbackInterface(comGameSessionCallBackInterface* callbacks) const {
  if (mSession) Live()->RemoveCallbackInterface(callbacks);
}
void comGameSession::Advertise() const {
  if (mSession) Live()->Advertise();
}
bool comGameSession::GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                                       qotNetInt64& remoteId) const {
  return mSession && Live()->GetConnectionInfo(matchId, serverId, address, port, remoteId);
}
bool comGameSession::StartLoad() const { return mSession && Live()->StartLoad(); }
void comGameSession::EndGame() const {
  if (mSession) Live()->EndGame();
}
void comGameSession::BackToLobby() const {
  if (mSession) Live()->BackToLobby();
}
bool comGameSession::KickPlayer(const qotNetInt64& id, s32 type) const { return mSession && Live()->KickPlayer(id, type); }
void comGameSession::AddIdTable(const comMsgReg::TIdTableData* items, s32 count) const {
  if (mSession) Live()->AddIdTable(items, count);
}
void comGameSession::RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) const {
  if (mSession) Live()->RemoveIdTable(items, count);
}
bool comGameSession::SubscribeData(s32 key, const HashStringNS& name, const TComMsgHandler& handler) const {
  return mSession && Live()->SubscribeData(key, name, handler);
}
bool comGameSession::SubscribeTyped(s32 key, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                    const TComMsgHandler& handler) const {
  return mSession && Live()->SubscribeTyped(key, name, type, size, handler);
}
s32 comGameSession::AddMsgDescContainer() const { return mSession ? Live()->AddMsgDescContainer() : -1; }
void comGameSession::RemoveMsgDescContainer(s32 key) const {
  if (mSession) Live()->RemoveMsgDescContainer(key);
}
comMsgDesc comGameSession::GetMsgDesc(s32 key, const HashStringNS& name) const {
  return mSession ? Live()->GetMsgDesc(key, name) : comMsgDesc();
}
bool comGameSession::SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) const {
  return mSession && Live()->SendTo(player, desc, data, flags);
}
bool comGameSession::Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) const {
  return mSession && Live()->Broadcast(desc, data, flags);
}
void comGameSession::KeepFromRelay(const HashStringNS& name) const {
  if (mSession) Live()->KeepFromRelay(name);
}

// An empty handle here is a caller's fault: reported, then ignored.
void comGameSession::SetReadyToLoad(bool ready) const {
  QOZ_ASSERT(mSession);
  if (mSession) Live()->SetReadyToLoad(ready);
}
void comGameSession::LoadFinished() const {
  QOZ_ASSERT(mSession);
  if (mSession) Live()->LoadFinished();
}
void comGameSession::RequestClose() const {
  QOZ_ASSERT(mSession);
  if (mSession) Live()->RequestClose();
}
void comGameSession::SetMatchInfo(const CPropTable& table) const {
  QOZ_ASSERT(mSession);
  if (mSession) Live()->SetMatchInfo(table);
}
void comGameSession::SetLocalPlayerInfo(const CPropTable& table) const {
  QOZ_ASSERT(mSession);
  if (mSession) Live()->SetLocalPlayerInfo(table);
}
void comGameSession::UpdatePlayerInfo(const qotNetInt64& id, const CPropTable& table) const {
  QOZ_ASSERT(mSession);
  if (mSession) Live()->UpdatePlayerInfoById(id, table);
}

}  // namespace qoz
