#include "com/game_session/CGameSessionNet.h"

#include "com/comNames.h"
#include "qot/dtl/TypeId.h"

namespace qoz::com {

namespace {

HashStringNS StateMessageName(u16 id) {
  for (const comMsgReg::TIdTableData& e : kLanStateMessages)
    if (e.mId == id) return HashStringNS(e.mName);
  return HashStringNS();
}

}  // namespace

CGameSessionNet::~CGameSessionNet() { CGameSessionNet::Stop(); }

bool CGameSessionNet::Init(const TResultDelegate& owner, comGameSessionCallBackInterface* callbacks) {
  Stop();
  mLocalPlayer = CPropTable();
  mLocalPlayer.CreateBody();
  mMatchInfoArrived = false;
  const bool ok = CGameSession::Init(owner, callbacks);
  if (!ok) Stop();
  return ok;
}

void CGameSessionNet::Stop() {
  if (mStarted) CGameSession::Stop();
}

qotNetInt64 CGameSessionNet::GetLocalPlayerId() const { return comPlayerInfo::GetPlayerId(mLocalPlayer); }

void CGameSessionNet::SetLocalPlayerId(const qotNetInt64& id) { comPlayerInfo::SetPlayerId(mLocalPlayer, id); }

CPropTable CGameSessionNet::LoadStateTable(s32 state) const {
  CPropTable table;
  table.CreateBody();
  comPlayerInfo::SetLoadState(table, state);
  return table;
}

void CGameSessionNet::SubscribeStateMessages() {
  AddIdTable(kLanStateMessages, kLanStateMessageCount);
  mOwnKey = AddMsgDescContainer();
  mOwnContainer = GetMsgDescContainer(mOwnKey);
  const TComMsgHandler handler(this, &CGameSessionNet::OnStateMessage);
  const dtl::TTypeIdInfo* id = dtl::TypeId<qotNetInt64>::Get();
  SubscribePropTable(mOwnKey, names::kRefreshInfoPlayer, handler);
  SubscribePropTable(mOwnKey, names::kRefreshMatchInfo, handler);
  SubscribePropTable(mOwnKey, names::kStartLoadNow, handler);
  SubscribePropTable(mOwnKey, names::kReadyToLoad, handler);
  SubscribeTyped(mOwnKey, names::kLoadFinished, id, kPlayerIdSize, handler);
  SubscribeTyped(mOwnKey, names::kEndGame, id, kPlayerIdSize, handler);
  SubscribeTyped(mOwnKey, names::kEndGameGoBackLobby, id, kPlayerIdSize, handler);
  Subscribe(mOwnKey, names::kCancelLoad, handler);
  mSubscribed = true;
}

void CGameSessionNet::UnsubscribeStateMessages() {
  if (!mSubscribed) return;
  mSubscribed = false;
  mOwnContainer.Reset();
  RemoveMsgDescContainer(mOwnKey);
  RemoveIdTable(kLanStateMessages, kLanStateMessageCount);
}

void CGameSessionNet::UpdatePlayerInfo(comPlayerInfo* player, const CPropTable& table) {
  if (!player) return;
  const qotNetInt64 id = player->GetPlayerId();
  CPropTable changes = table;
  comPlayerInfo::TouchPlayerId(changes);
  CPropTable::Merge(player->mProperties, table);
  comPlayerInfo* record = PromotePlayer(player);
  if (!record) return;
  const s32 state = record->mState;
  const qotNetData block = qotNetData::CreateFromPropTable(record->mProperties,
                                                          record->mExtra.IsEmpty() ? nullptr : &record->mExtra);
  if (!block.IsValid() || block.GetSize() == 0) return;
  const qotNetInt64 local = GetLocalPlayerId();
  // By id: a send may end in code that changes the player lists.
  dtl::vector<qotNetInt64> ids;
  for (const comPlayerInfo& p : mPlayers) ids.push_back(p.GetPlayerId());
  for (const comPlayerInfo& p : mJoining) ids.push_back(p.GetPlayerId());
  const comMsgDesc refresh = GetMsgDesc(mOwnKey, names::kRefreshInfoPlayer);
  for (const qotNetInt64& other : ids) {
    if (other == local) {
      if (state > ePlayer_Connecting) QueueNotification(comGameSession::eResult_PlayerUpdated, FindPlayer(id), HashStringCS());
      continue;
    }
    SendTo(other, refresh, block, 0);
  }
}

comPlayerInfo* CGameSessionNet::UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) {
  comPlayerInfo* record = FindPlayer(id);
  if (!record) return nullptr;
  if (id == GetLocalPlayerId()) CPropTable::Merge(mLocalPlayer, table);
  UpdatePlayerInfo(record, table);
  return FindPlayer(id);
}

void CGameSessionNet::SendMatchInfo(comPlayerInfo* player) {
  if (!IsHost()) return;
  comTableInfo::SetPlayersCount(mMatch, u16(mPlayers.size()));
  const comMsgDesc desc = GetMsgDesc(mOwnKey, names::kRefreshMatchInfo);
  if (player) {
    const qotNetData block = qotNetData::CreateFromPropTable(mMatch);
    if (block.IsValid() && block.GetSize() > 0) SendTo(player->GetPlayerId(), desc, block, 0);
    return;
  }
  if (mPlayers.size() < 2) return;
  const qotNetData block = qotNetData::CreateFromPropTable(mMatch, &mExtraMatch);
  if (!block.IsValid() || block.GetSize() == 0) return;
  const qotNetInt64 local = GetLocalPlayerId();
  dtl::vector<qotNetInt64> ids;
  for (const comPlayerInfo& p : mPlayers) ids.push_back(p.GetPlayerId());
  for (const comPlayerInfo& p : mJoining) ids.push_back(p.GetPlayerId());
  for (const qotNetInt64& id : ids)
    if (!(id == local)) SendTo(id, desc, block, 0);
}

bool CGameSessionNet::StartLoadForPlayer(comPlayerInfo* player) {
  if (!player) return false;
  const qotNetInt64 id = player->GetPlayerId();
  UpdatePlayerInfo(player, LoadStateTable(ePlayer_Loading));
  if (id == GetLocalPlayerId()) {
    QueueNotification(comGameSession::eResult_LoadStarted, FindPlayer(id), HashStringCS());
  } else {
    const qotNetData block = qotNetData::CreateFromPropTable(mMatch);
    if (block.IsValid() && block.GetSize() > 0) SendTo(id, GetMsgDesc(mOwnKey, names::kStartLoadNow), block, 0);
  }
  return true;
}

void CGameSessionNet::CancelLoadForPlayer(comPlayerInfo* player) {
  if (!player) return;
  const qotNetInt64 id = player->GetPlayerId();
  UpdatePlayerInfo(player, LoadStateTable(ePlayer_EndGame));
  if (!(id == GetLocalPlayerId())) SendTo(id, GetMsgDesc(mOwnKey, names::kCancelLoad), 0);
}

// ---- local moves ----

void CGameSessionNet::HostSetLocalPlayerInfo(const CPropTable& table) {
  CPropTable::Merge(mLocalPlayer, table);
  comPlayerInfo::TouchPlayerId(mLocalPlayer);
  UpdatePlayerInfo(FindPlayer(GetLocalPlayerId()), table);
}

void CGameSessionNet::ClientSetLocalPlayerInfo(const CPropTable& table) {
  CPropTable::Merge(mLocalPlayer, table);
  const qotNetInt64 local = GetLocalPlayerId();
  if (comPlayerInfo* record = FindPlayer(local)) {
    CPropTable::Merge(record->mProperties, table);
    PromotePlayer(record);
  }
  CPropTable copy = table.Clone();
  if (!copy.HasBody()) copy.CreateBody();
  comPlayerInfo::SetPlayerId(copy, local);
  const qotNetData block = qotNetData::CreateFromPropTable(copy);
  if (block.IsValid() && block.GetSize() > 0) Broadcast(GetMsgDesc(mOwnKey, names::kRefreshInfoPlayer), block, 0);
}

void CGameSessionNet::HostLoadFinished() {
  UpdatePlayerInfo(FindPlayer(GetLocalPlayerId()), LoadStateTable(ePlayer_LoadFinished));
}

void CGameSessionNet::HostEndGame() {
  comPlayerInfo* local = FindPlayer(GetLocalPlayerId());
  if (!local || local->mState != ePlayer_Playing) return;
  const qotNetInt64 id = local->GetPlayerId();
  UpdatePlayerInfo(local, LoadStateTable(ePlayer_EndGame));
  QueueNotification(comGameSession::eResult_GameEnded, FindPlayer(id), HashStringCS());
}

void CGameSessionNet::HostBackToLobby() {
  comPlayerInfo* local = FindPlayer(GetLocalPlayerId());
  if (!local || local->mState != ePlayer_EndGame) return;
  const qotNetInt64 id = local->GetPlayerId();
  UpdatePlayerInfo(local, LoadStateTable(ePlayer_Lobby));
  QueueNotification(comGameSession::eResult_BackToLobby, FindPlayer(id), HashStringCS());
}

void CGameSessionNet::SendToHost(const HashStringNS& name, const qotNetData& data) {
  SendTo(GetHostId(), GetMsgDesc(mOwnKey, name), data, 0);
}

void CGameSessionNet::ClientLoadFinished() { SendToHost(names::kLoadFinished, MakePlayerIdData(GetLocalPlayerId())); }

void CGameSessionNet::ClientEndGame() {
  QueueNotification(comGameSession::eResult_GameEnded, FindPlayer(GetLocalPlayerId()), HashStringCS());
  SendToHost(names::kEndGame, MakePlayerIdData(GetLocalPlayerId()));
}

void CGameSessionNet::ClientBackToLobby() {
  QueueNotification(comGameSession::eResult_BackToLobby, FindPlayer(GetLocalPlayerId()), HashStringCS());
  SendToHost(names::kEndGameGoBackLobby, MakePlayerIdData(GetLocalPlayerId()));
}

void CGameSessionNet::ClientSetReadyToLoad(bool ready) {
  bool current = false;
  if (mLocalPlayer.GetValue<bool>(names::kIsReadyToLoad, current) && current == ready) return;
  comPlayerInfo::SetIsReadyToLoad(mLocalPlayer, ready);
  CPropTable table;
  table.CreateBody();
  comPlayerInfo::SetIsReadyToLoad(table, ready);
  comPlayerInfo::SetPlayerId(table, GetLocalPlayerId());
  const qotNetData block = qotNetData::CreateFromPropTable(table);
  if (block.IsValid() && block.GetSize() > 0) SendToHost(names::kReadyToLoad, block);
}

// ---- incoming state messages ----

bool CGameSessionNet::MayActFor(const comMsgParams& params, const qotNetInt64& player) const {
  return !params.mSender.IsValid() || params.mSender == player;
}

void CGameSessionNet::OnStateMessage(const comMsgParams& params) {
  const HashStringNS name = StateMessageName(u16(params.mHeader & 0xFFFF));
  if (name.IsEmpty()) return;
  if (IsHost()) HostHandle(params, name);
  else ClientHandle(params, name);
}

void CGameSessionNet::HostHandle(const comMsgParams& params, const HashStringNS& name) {
  if (name == names::kRefreshInfoPlayer || name == names::kReadyToLoad) {
    CPropTable table;
    table.CreateBody();
    if (!params.mData.ToPropTable(table)) return;
    const qotNetInt64 id = comPlayerInfo::GetPlayerId(table);
    comPlayerInfo* record = FindPlayer(id);
    if (!record || !MayActFor(params, id)) return;
    const bool local = id == GetLocalPlayerId();
    if (local) CPropTable::Merge(mLocalPlayer, table);
    if (name == names::kReadyToLoad) {
      UpdatePlayerInfo(record, table);
      Notify(comGameSession::eResult_ReadyChanged, FindPlayer(id), HashStringCS());
      return;
    }
    CPropTable::Merge(record->mProperties, table);
    record = PromotePlayer(record);
    if (record && mMatchServer.IsValid()) mMatchServer.PlayerUpdated(record->mProperties);
    return;
  }
  qotNetInt64 id;
  if (!ReadPlayerId(params.mData, id) || !MayActFor(params, id)) return;
  comPlayerInfo* record = FindPlayer(id);
  if (!record) return;
  if (name == names::kLoadFinished) {
    if (record->mState == ePlayer_Loading) UpdatePlayerInfo(record, LoadStateTable(ePlayer_LoadFinished));
  } else if (name == names::kEndGame) {
    UpdatePlayerInfo(record, LoadStateTable(ePlayer_EndGame));
  } else if (name == names::kEndGameGoBackLobby) {
    if (record->mState == ePlayer_EndGame) UpdatePlayerInfo(record, LoadStateTable(ePlayer_Lobby));
  }
}

void CGameSessionNet::ClientHandle(const comMsgParams& params, const HashStringNS& name) {
  // A message with flag bit 0 is another client's broadcast relayed by the host, not the host's
  // own word: only the application's messages may come that way.
  if (params.GetFlags() & 1u) return;
  if (name == names::kCancelLoad) {
    Notify(comGameSession::eResult_LoadCancelled, nullptr, HashStringCS());
    return;
  }
  if (name != names::kRefreshInfoPlayer && name != names::kRefreshMatchInfo && name != names::kStartLoadNow) return;
  CPropTable table;
  table.CreateBody();
  if (!ReadPeerTable(params.mData, table)) return;
  if (name == names::kRefreshInfoPlayer) {
    const qotNetInt64 id = comPlayerInfo::GetPlayerId(table);
    comPlayerInfo* record = FindPlayer(id);
    if (!record || !IsMergeWithinBounds(record->mProperties, table)) return;
    if (id == GetLocalPlayerId()) CPropTable::Merge(mLocalPlayer, table);
    CPropTable::Merge(record->mProperties, table);
    record = PromotePlayer(record);
    if (record && record->mState > ePlayer_Connecting) Notify(comGameSession::eResult_PlayerUpdated, record, HashStringCS());
  } else if (!IsMergeWithinBounds(mMatch, table)) {
    return;
  } else if (name == names::kRefreshMatchInfo) {
    mMatchInfoArrived = true;
    CPropTable::Merge(mMatch, table);
    OnMatchInfoChanged();
  } else {
    CPropTable::Merge(mMatch, table);
    QueueNotification(comGameSession::eResult_StartLoadReceived, nullptr, HashStringCS());
  }
}

// ---- mirrors of the application's containers ----

// ---- what the game registered, kept for a successor ----

void CGameSessionNet::AddIdTable(const comMsgReg::TIdTableData* items, s32 count) {
  CGameSession::AddIdTable(items, count);
  // The layer's own table comes with every session's Init.
  if (items == kLanStateMessages) return;
  TIdTable table;
  table.mItems = items;
  table.mCount = count;
  mIdTables.push_back(table);
}

void CGameSessionNet::RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) {
  CGameSession::RemoveIdTable(items, count);
  for (u32 i = mIdTables.size(); i-- > 0;)
    if (mIdTables[i].mItems == items && mIdTables[i].mCount == count) mIdTables.erase(mIdTables.begin() + i);
}

void CGameSessionNet::KeepFromRelay(const HashStringNS& name) {
  if (!mNoRelay.contains(name)) mNoRelay.push_back(name);
}

void CGameSessionNet::Record(s32 key, ESubscription kind, const HashStringNS& name, const dtl::TTypeIdInfo* type,
                             s32 size, const TComMsgHandler& handler) {
  if (key == mOwnKey || !mAppKeys.contains(key)) return;
  TSubscription entry;
  entry.mKey = key;
  entry.mKind = kind;
  entry.mName = name;
  entry.mType = type;
  entry.mSize = size;
  entry.mHandler = handler;
  mSubscriptions.push_back(entry);
}

void CGameSessionNet::HandOverTo(CGameSessionNet& successor) {
  for (const TIdTable& table : mIdTables) successor.AddIdTable(table.mItems, table.mCount);
  for (const s32 key : mAppKeys) {
    // Keys count up from the same start in every session, the layer's own first: the game's
    // containers find theirs free.
    if (key == successor.mOwnKey) continue;
    const s32 next = successor.GetNextContainerKey();
    successor.SetNextContainerKey(key);
    successor.AddMsgDescContainer();
    successor.SetNextContainerKey(next > key ? next : key + 1);
  }
  for (const TSubscription& s : mSubscriptions) {
    switch (s.mKind) {
      case eSub_Plain: successor.Subscribe(s.mKey, s.mName, s.mHandler); break;
      case eSub_Data: successor.SubscribeData(s.mKey, s.mName, s.mHandler); break;
      case eSub_Res: successor.SubscribeRes(s.mKey, s.mName, s.mHandler); break;
      case eSub_Table: successor.SubscribePropTable(s.mKey, s.mName, s.mHandler); break;
      case eSub_Typed: successor.SubscribeTyped(s.mKey, s.mName, s.mType, s.mSize, s.mHandler); break;
    }
  }
  for (const HashStringNS& name : mNoRelay) successor.KeepFromRelay(name);
  HandOver(&successor);
}

s32 CGameSessionNet::AddMsgDescContainer() {
  const s32 key = CGameSession::AddMsgDescContainer();
  // The layer's own container is made before its subscriptions; every later one is the game's.
  if (key >= 0 && mSubscribed) mAppKeys.push_back(key);
  const qotNetMsgReg* registry = MirrorRegistry();
  if (key < 0 || !registry) return key;
  MycomMsgDescContainerConnection mirror;
  mirror.mKey = key;
  mirror.mContainer.Attach(*registry);
  mMirrors.push_back(mirror);
  return key;
}

void CGameSessionNet::RemoveMsgDescContainer(s32 key) {
  for (u32 i = mAppKeys.size(); i-- > 0;)
    if (mAppKeys[i] == key) mAppKeys.erase(mAppKeys.begin() + i);
  for (u32 i = mSubscriptions.size(); i-- > 0;)
    if (mSubscriptions[i].mKey == key) mSubscriptions.erase(mSubscriptions.begin() + i);
  for (u32 i = mMirrors.size(); i-- > 0;)
    if (mMirrors[i].mKey == key) mMirrors.erase(mMirrors.begin() + i);
  CGameSession::RemoveMsgDescContainer(key);
}

qotNetMsgDescContainer* CGameSessionNet::FindMirror(s32 key) {
  for (MycomMsgDescContainerConnection& m : mMirrors)
    if (m.mKey == key) return &m.mContainer;
  return nullptr;
}

bool CGameSessionNet::Subscribe(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  Record(key, eSub_Plain, name, nullptr, 0, handler);
  if (!MirrorRegistry()) return CGameSession::Subscribe(key, name, handler);
  qotNetMsgDescContainer* mirror = FindMirror(key);
  if (!mirror) return false;
  mirror->Subscribe(name, TNetMsgHandler(this, &CGameSessionNet::OnMirroredMessage));
  return CGameSession::Subscribe(key, name, handler);
}
bool CGameSessionNet::SubscribeData(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  Record(key, eSub_Data, name, nullptr, 0, handler);
  if (!MirrorRegistry()) return CGameSession::SubscribeData(key, name, handler);
  qotNetMsgDescContainer* mirror = FindMirror(key);
  if (!mirror) return false;
  mirror->SubscribeData(name, TNetMsgHandler(this, &CGameSessionNet::OnMirroredMessage));
  return CGameSession::SubscribeData(key, name, handler);
}
bool CGameSessionNet::SubscribeRes(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  Record(key, eSub_Res, name, nullptr, 0, handler);
  if (!MirrorRegistry()) return CGameSession::SubscribeRes(key, name, handler);
  qotNetMsgDescContainer* mirror = FindMirror(key);
  if (!mirror) return false;
  mirror->SubscribeRes(name, TNetMsgHandler(this, &CGameSessionNet::OnMirroredMessage));
  return CGameSession::SubscribeRes(key, name, handler);
}
bool CGameSessionNet::SubscribePropTable(s32 key, const HashStringNS& name, const TComMsgHandler& handler) {
  Record(key, eSub_Table, name, nullptr, 0, handler);
  if (!MirrorRegistry()) return CGameSession::SubscribePropTable(key, name, handler);
  qotNetMsgDescContainer* mirror = FindMirror(key);
  if (!mirror) return false;
  mirror->SubscribePropTable(name, TNetMsgHandler(this, &CGameSessionNet::OnMirroredMessage));
  return CGameSession::SubscribePropTable(key, name, handler);
}
bool CGameSessionNet::SubscribeTyped(s32 key, const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size,
                                     const TComMsgHandler& handler) {
  Record(key, eSub_Typed, name, type, size, handler);
  if (!MirrorRegistry()) return CGameSession::SubscribeTyped(key, name, type, size, handler);
  qotNetMsgDescContainer* mirror = FindMirror(key);
  if (!mirror) return false;
  mirror->SubscribeTyped(name, type, size, TNetMsgHandler(this, &CGameSessionNet::OnMirroredMessage));
  return CGameSession::SubscribeTyped(key, name, type, size, handler);
}

}  // namespace qoz::com
