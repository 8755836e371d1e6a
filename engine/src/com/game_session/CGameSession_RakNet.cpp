#include "com/game_session/CGameSession_RakNet.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "com/comNames.h"
#include "com/game_session/LanProtocol.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsErrorCodes.h"
#include "qot/mem/CreateObjects.h"
#include "qot/random.h"
#include "sal/clock.h"

namespace qoz::com {

using namespace kit;

namespace {

constexpr const char* kTestingName = "testing_RakNet";
constexpr const char* kConnectedTypeName = "EXTERNAL_ID_CONNECTED_TYPE";
constexpr const char* kLookingForMatch = "PROGRESS_MSG_GAME_SESSION_LOOKING_FOR_MATCH";
constexpr const char* kConnectingOthers = "PROGRESS_MSG_GAME_SESSION_CONNECTING_OTHER_PLAYERS";
constexpr const char* kGameModeColumn = "PROPERTY_GAMEMODE";
constexpr const char* kGameVersionColumn = "PROPERTY_GAMEVERSION";

qotNetInt64 Id(u64 value) { return qotNetInt64(static_cast<unsigned long long>(value)); }
RakNetGUID Guid(const qotNetInt64& id) { return RakNetGUID(id.GetValue()); }

u64 NowMs() { return sal::GetTimeMs(); }

const char* RoomsText(u32 code) { return RoomsErrorCodeDescription::ToEnglish(code); }

// The room's id: the "Room id" cell of the descriptor's row, else the row's own id.
u32 RoomIdOf(const RoomDescriptor& room) {
  const Table& table = room.roomProperties;
  u32 rowId = 0;
  const Table::Row* row = table.GetRowByIndex(0, &rowId);
  if (!row) return 0;
  const u32 column = table.ColumnIndex(DefaultRoomColumns::GetColumnName(DefaultRoomColumns::TC_ROOM_ID));
  double value = 0;
  if (column != Table::kNoColumn && column < row->cells.size() && row->cells[column].Get(&value) && value >= 0 &&
      value <= 4294967295.0)
    return u32(value);
  return rowId;
}

CDirectConnet_RakNet::TPortLists PortLists(const dtl::vector<u16> (&ports)[3]) {
  CDirectConnet_RakNet::TPortLists lists;
  for (u32 i = 0; i < 3; ++i) lists.lists[i] = ports[i];
  return lists;
}

void AddGameColumns(Table& table, const CPropTable& match) {
  table.AddColumn(kGameModeColumn, Table::STRING);
  const char* version = comTableInfo::GetVersion(match);
  if (version[0]) table.AddColumn(kGameVersionColumn, Table::STRING);
  Table::Row* row = table.AddRow(0);
  if (!row) return;
  row->UpdateCell(0, comTableInfo::GetGameMode(match).c_str());
  if (version[0]) row->UpdateCell(1, version);
}

}  // namespace

const comMsgReg::TIdTableData CGameSession_RakNet::kOwnIdTable[2] = {{kTestingName, kTestingMsgId},
                                                                      {kConnectedTypeName, kConnectedTypeMsgId}};

void CGameSession_RakNet::CopyKitStats(const RakNetStatistics& in, comNetStats& out) {
  out.mTotal[0] = in.bytesReceivedTotal;
  out.mTotal[1] = in.bytesSentTotal;
  out.mTotal[2] = in.userBytesSentTotal;
  out.mTotal[3] = in.bytesResentTotal;
  out.mPerSecond[0] = in.bytesReceivedLastSecond;
  out.mPerSecond[1] = in.bytesSentLastSecond;
  out.mPerSecond[2] = in.bytesResentLastSecond;
  out.mMax[0] = in.maxBytesReceivedPerSecond;
  out.mMax[1] = in.maxBytesSentPerSecond;
  out.mMax[2] = in.maxBytesResentPerSecond;
  out.mLostTotal = in.packetLossTotal;
  out.mLostPerSecond = in.packetLossLastSecond;
  out.mBackEnd[0] = in.messagesReceivedTotal;
  out.mBackEnd[1] = in.messagesSentTotal;
  out.mBackEnd[2] = in.messagesWaitingForAck;
  out.mBackEnd[3] = in.connectionSeconds;
  out.mNetworkPing = in.networkPing;
  out.mGamePing = in.gamePing;
  out.mExtra = in.packetsLostTotal;
}

const char* CGameSession_RakNet::GetLinkStateName(u32 state) {
  static const char* const kNames[] = {"Unknow",         "None", "UPNP o NAT permisive", "NatPunchthough",
                                       "UDPProxy",       "Lost", "Disconected",          "Reconecting"};
  return state < 8 ? kNames[state] : "Unknow";
}

CGameSession_RakNet::~CGameSession_RakNet() { End(); }

bool CGameSession_RakNet::Create(IMultiplayer_RakNet* backEnd, comGameSession& out, const CPropTable& match,
                                 const CPropTable& localPlayer, const TResultDelegate& owner, s32 request,
                                 comGameSessionCallBackInterface* callbacks) {
  CGameSession_RakNet* session = cfg::CreateObject<CGameSession_RakNet>(0);
  out = comGameSession(session);
  if (session && session->Init(backEnd, match, localPlayer, owner, request, callbacks) != 1) out.Reset();
  return out.IsValid();
}

s32 CGameSession_RakNet::Init(IMultiplayer_RakNet* backEnd, const CPropTable& match, const CPropTable& localPlayer,
                              const TResultDelegate& owner, s32 request, comGameSessionCallBackInterface* callbacks) {
  End();
  mBackEnd = backEnd;
  mInitialised = false;
  mClose = eClose_Open;
  mIsHost = false;
  mAllConnected = false;
  mEnteringRoom = false;
  mExpected = 1;
  mHostGuid = RakNetGUID();
  mRoomId = 0;
  DropScrambler();
  if (!backEnd || !backEnd->GetPeer() || request < eRequest_CreateRoom || request > eRequest_PartyQuickJoin) return 0;
  if (!CGameSession::Init(owner, callbacks)) {
    End();
    return 0;
  }
  CPropTable::Merge(mMatch, match);
  mLocalTable = CPropTable();
  mLocalTable.CreateBody();
  CPropTable::Merge(mLocalTable, localPlayer);
  comPlayerInfo::SetPlayerId(mLocalTable, GetLocalPlayerId());
  AddIdTable(kOwnIdTable, 2);
  mMsgContainer = comMsgDescContainer();
  mMsgContainer.Attach(mRegistry);
  mMsgContainer.SetDefaultHandler(TComMsgHandler(this, &CGameSession_RakNet::OnOwnMessage));
  mMsgContainer.SubscribeVarDefault(HashStringNS(kTestingName));
  mMsgContainer.SubscribeTypedDefault(HashStringNS(kConnectedTypeName), dtl::TypeId<TResultConexion>::Get(), kConnectedTypeSize);
  if (RoomsPlugin* rooms = backEnd->GetRoomsPlugin()) rooms->AddRoomsCallback(this);
  mInitialised = true;
  mCloseTimeOut.Start(kCloseTimeOutMs, kCloseTimeOutChecks);
  mMatchmakingTimeOut.Start(kMatchmakingTimeOutMs, kMatchmakingTimeOutChecks);
  mLastSend = NowMs();
  IssueRequest(request, mLocalTable);
  mStatus = eStatus_Started;
  return 1;
}

void CGameSession_RakNet::End() {
  if (!mStarted) return;
  DropScrambler();
  Close();
  mMsgContainer.Clear();
  mMsgContainer = comMsgDescContainer();
  RemoveIdTable(kOwnIdTable, 2);
  if (mBackEnd && mBackEnd->GetRoomsPlugin()) mBackEnd->GetRoomsPlugin()->RemoveRoomsCallback(this);
  ReleaseKitRecords();
  mPending.clear();
  mInitialised = false;
  CGameSession::Stop();
  // The back end may go before the game lets its handle go: an ended session never reaches it again.
  mBackEnd = nullptr;
}

RakNetGUID CGameSession_RakNet::LocalGuid() const {
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  return peer ? peer->GetMyGUID() : RakNetGUID();
}

qotNetInt64 CGameSession_RakNet::GetLocalPlayerId() const {
  const RakNetGUID guid = LocalGuid();
  return guid.IsAssigned() ? Id(guid.g) : qotNetInt64();
}

void CGameSession_RakNet::Progress(const char* text, s32 current, s32 total) { NotifyCallbacks(text, current, total); }

bool CGameSession_RakNet::Execute(RoomsPluginFunc& func) {
  func.userGuid = LocalGuid();
  RoomsPlugin* rooms = mBackEnd ? mBackEnd->GetRoomsPlugin() : nullptr;
  return rooms && rooms->ExecuteFunc(&func);
}

// ---- requests ----

void CGameSession_RakNet::IssueRequest(s32 request, const CPropTable& localPlayer) {
  char upper[256];
  const char* name = comTableInfo::GetGameName(mMatch).c_str();
  u32 n = 0;
  for (; name && name[n] && n + 1 < sizeof(upper); ++n) upper[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
  upper[n] = 0;
  const RakString game(upper);
  const char* version = comTableInfo::GetVersion(mMatch);
  NetworkedRoomCreationParameters creation;
  creation.slots.publicSlots =
      s32(u16(comTableInfo::GetMaxFactions(mMatch) * comTableInfo::GetMaxPlayersForFaction(mMatch))) - 1;
  mMatchmakingTimeOut.Restart();
  switch (request) {
    case eRequest_CreateRoom: {
      CreateRoom_Func func;
      char guidText[32];
      LocalGuid().ToString(guidText, sizeof(guidText));
      creation.roomName =
          RakString::FormatString("Room_%s_%s", comPlayerInfo::GetPlayerName(localPlayer).c_str(), guidText);
      func.networkedRoomCreationParameters = creation;
      func.gameIdentifier = game;
      AddGameColumns(func.initialRoomProperties, mMatch);
      func.matchProperties = mMatch;
      func.userInfo = localPlayer;
      mMatchmaking = eMM_Creating;
      Execute(func);
      break;
    }
    case eRequest_JoinByFilter: {
      JoinByFilter_Func func;
      func.gameIdentifier = game;
      func.roomMemberMode = RMM_PUBLIC;
      func.userInfo = localPlayer;
      const HashStringCS matchName = comTableInfo::GetMatchName(mMatch);
      if (!matchName.IsEmpty()) {
        func.query.AddQuery_STRING(DefaultRoomColumns::GetColumnName(DefaultRoomColumns::TC_ROOM_NAME), matchName.c_str());
      } else {
        const s32 roomId = s32(u32(comTableInfo::GetMatchId(mMatch).GetValue()));
        func.query.AddQuery_NUMERIC(DefaultRoomColumns::GetColumnName(DefaultRoomColumns::TC_ROOM_ID), double(roomId));
      }
      mMatchmaking = eMM_Joining;
      Execute(func);
      break;
    }
    case eRequest_QuickJoin: {
      AddUserToQuickJoin_Func func;
      func.gameIdentifier = game;
      NetworkedQuickJoinUser& user = func.networkedQuickJoinUser;
      user.timeout = kQuickJoinTimeOutMs;
      user.minimumPlayers =
          s32(u16(comTableInfo::GetMinFactions(mMatch) * comTableInfo::GetMinPlayersForFaction(mMatch)));
      user.query.AddQuery_STRING(kGameModeColumn, comTableInfo::GetGameMode(mMatch).c_str());
      if (version[0]) user.query.AddQuery_STRING(kGameVersionColumn, version);
      user.matchProperties = mMatch;
      user.userInfo = localPlayer;
      func.networkedRoomCreationParameters = creation;
      AddGameColumns(func.initialRoomProperties, mMatch);
      mMatchmaking = eMM_QuickJoin;
      Execute(func);
      Progress(kLookingForMatch, 0, 1);
      break;
    }
    case eRequest_PartyQuickJoin: {
      AddUserToQuickJoinInvitedParty_Func func;
      func.gameIdentifier = game;
      func.partyId = mBackEnd->GetPartyId();
      func.partyProperties = mMatch;
      func.userInfo = localPlayer;
      mMatchmaking = eMM_QuickJoin;
      Execute(func);
      Progress(kLookingForMatch, 0, 1);
      break;
    }
    default:
      break;
  }
}

void CGameSession_RakNet::CreateRoom_Callback(const SystemAddress&, CreateRoom_Func* func) {
  const comGameSession hold(this);
  if (!func || mMatchmaking != eMM_Creating || func->userGuid != LocalGuid()) return;
  if (func->resultCode == REC_SUCCESS) {
    JoinedRoomResult joined;
    joined.roomDescriptor = func->roomDescriptor;
    EnterRoom(joined, func->roomId);
    return;
  }
  mMatchmaking = eMM_Over;
  Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS(RoomsText(func->resultCode)));
}

void CGameSession_RakNet::JoinByFilter_Callback(const SystemAddress&, JoinByFilter_Func* func) {
  const comGameSession hold(this);
  if (!func || mMatchmaking != eMM_Joining || func->userGuid != LocalGuid()) return;
  if (func->resultCode == REC_SUCCESS) {
    EnterRoom(func->joinedRoomResult);
    return;
  }
  mMatchmaking = eMM_Over;
  Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS(RoomsText(func->resultCode)));
}

void CGameSession_RakNet::AddUserToQuickJoin_Callback(const SystemAddress&, AddUserToQuickJoin_Func* func) {
  const comGameSession hold(this);
  if (!func || mMatchmaking != eMM_QuickJoin || func->userGuid != LocalGuid() || func->resultCode == REC_SUCCESS) return;
  mMatchmaking = eMM_Over;
  const HashStringCS text(RoomsText(func->resultCode));
  if (func->resultCode == REC_ADD_TO_QUICK_JOIN_YOU_MUST_BE_THE_LEADER)
    Notify(comGameSession::eResult_PartyLeaderRequired, nullptr, text);
  Notify(comGameSession::eResult_NoMatchesFound, nullptr, text);
}

void CGameSession_RakNet::AddUserToQuickJoinInvitedParty_Callback(const SystemAddress&,
                                                                  AddUserToQuickJoinInvitedParty_Func* func) {
  const comGameSession hold(this);
  if (!func || mMatchmaking != eMM_QuickJoin || func->userGuid != LocalGuid() || func->resultCode == REC_SUCCESS) return;
  mMatchmaking = eMM_Over;
  const HashStringCS text(RoomsText(func->resultCode));
  if (func->resultCode == REC_ADD_TO_QUICK_JOIN_PARTY_NOT_FOUND || func->resultCode == REC_ADD_TO_QUICK_JOIN_NOT_IN_PARTY)
    Notify(comGameSession::eResult_InvitedMatchNotJoinable, nullptr, text);
  Notify(comGameSession::eResult_NoMatchesFound, nullptr, text);
}

void CGameSession_RakNet::QuickJoinExpired_Callback(const SystemAddress&, QuickJoinExpired_Notification*) {
  const comGameSession hold(this);
  if (mMatchmaking != eMM_QuickJoin) return;
  mMatchmaking = eMM_Over;
  Progress(kLookingForMatch, 1, 1);
  Notify(comGameSession::eResult_NoMatchesFound, nullptr, HashStringCS("QuickJoinExpired"));
}

void CGameSession_RakNet::QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification* n) {
  const comGameSession hold(this);
  if (!n || mMatchmaking != eMM_QuickJoin) return;
  Progress(kLookingForMatch, 1, 1);
  EnterRoom(n->joinedRoomResult);
}

void CGameSession_RakNet::EnterRoom(const JoinedRoomResult& result, u32 roomId) {
  const RoomDescriptor& room = result.roomDescriptor;
  if (const u32 listed = RoomIdOf(room)) roomId = listed;
  mRoomId = roomId;
  mMatchmaking = eMM_InRoom;
  DropScrambler();
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (peer && peer->IsScramblingMessages()) {
    mScrambler = cfg::CreateObject<CEncripterMsg>(0);
    if (mScrambler && !mScrambler->Init(peer, CEncripterMsg::SeedForRoom(roomId))) DropScrambler();
  }
  CPropTable::Merge(mMatch, room.matchProperties);
  comTableInfo::SetMatchId(mMatch, Id(roomId));
  comTableInfo::SetServerId(mMatch, Id(roomId));
  mEnteringRoom = true;
  const RakNetGUID local = LocalGuid();
  u32 position = 0;
  bool found = false;
  for (u32 i = 0; i < room.roomMemberList.size(); ++i)
    if (room.roomMemberList[i].guid == local) {
      position = i;
      found = true;
      break;
    }
  if (found) {
    const RoomMemberDescriptor me = room.roomMemberList[position];
    AddPendingMember(me, roomId, true);
    if (CDirectConnet_RakNet* direct = mBackEnd->GetDirectConnect()) direct->SetRotationIndex(s32(me.memberIndex));
  }
  // By copy: a listener told of a new player may change anything of the session.
  const dtl::vector<RoomMemberDescriptor> members = room.roomMemberList;
  for (u32 i = 0; i < members.size(); ++i)
    if (members[i].guid != local) AddPendingMember(members[i], roomId, i < position);
  mEnteringRoom = false;
  mExpected = position ? s32(position) : 1;
  Progress(kConnectingOthers, position ? 0 : 1, mExpected);
}

// ---- members ----

CGameSession_RakNet::TPlayerPendingCheckDirectConnect* CGameSession_RakNet::FindPending(const qotNetInt64& guid) {
  for (TPlayerPendingCheckDirectConnect& p : mPending)
    if (p.mGuid == guid) return &p;
  return nullptr;
}

void CGameSession_RakNet::ErasePending(const qotNetInt64& guid) {
  for (u32 i = mPending.size(); i-- > 0;)
    if (mPending[i].mGuid == guid) mPending.erase(mPending.begin() + i);
}

void CGameSession_RakNet::AddPendingMember(const RoomMemberDescriptor& member, u32 roomId, bool beforeMe) {
  const qotNetInt64 id = Id(member.guid.g);
  if (!member.guid.IsAssigned()) return;
  const bool isMe = member.guid == LocalGuid();
  // A member already linked is not checked again: a room server may announce a member the room's
  // list already held, and a second check would tear down the link that serves it.
  if (!isMe && FindPlayer(id) && !FindPending(id)) return;
  TPlayerPendingCheckDirectConnect* entry = FindPending(id);
  const bool existed = entry != nullptr;
  if (!entry) {
    // Bounded like the player lists: a room cannot hold more members than a session players.
    if (mPending.size() >= kMaxPlayers) return;
    mPending.push_back(TPlayerPendingCheckDirectConnect());
    entry = &mPending.back();
    entry->mRetry.Start(kPendingRetryMs, kPendingRetryChecks);
    entry->mTable.CreateBody();
  }
  entry->mRoomId = roomId;
  entry->mGuid = id;
  entry->mNatType = s32(member.loginValue);
  entry->mPorts[0] = member.loginList1;
  entry->mPorts[1] = member.loginList3;
  entry->mPorts[2] = member.loginList2;
  entry->mMemberIndex = member.memberIndex;
  entry->mAddress = member.systemAddress;
  if (beforeMe) entry->mBeforeMe = true;
  if (IsMergeWithinBounds(entry->mTable, member.userInfo)) CPropTable::Merge(entry->mTable, member.userInfo);
  entry->mHost = member.roomMemberMode == RMM_MODERATOR;
  comPlayerInfo::SetPlayerId(entry->mTable, id);
  comPlayerInfo::SetPlayerName(entry->mTable, HashStringCS(member.name.C_String()));
  if (entry->mHost) mIsHost = isMe;
  if (!isMe) {
    entry->mListener = ChooseListener(member);
    if (existed) return;
    entry->mState = 0;
    StartCheck(*entry);
    return;
  }
  if (FindPlayer(id)) return;
  comPlayerInfo* player = PlayerFromPending(id, nullptr);
  if (!player) return;
  CPropTable ready;
  ready.CreateBody();
  comPlayerInfo::SetIsReadyToLoad(ready, true);
  UpdatePlayerInfo(player, ready);
}

bool CGameSession_RakNet::ChooseListener(const RoomMemberDescriptor& member) {
  const qotNetInt64 local = GetLocalPlayerId();
  const TInfoExtraInfoRakNet* mine = GetKitRecord(local);
  if (!FindPlayer(local) || !mine) return false;
  const bool meReachable = PickU16(mine->mPorts[0], s32(member.memberIndex)) != 0xFFFF || mine->mNatType == 0 || mine->mNatType == 1;
  const bool memberReachable =
      PickU16(member.loginList1, s32(mine->mMemberIndex)) != 0xFFFF || member.loginValue == 0 || member.loginValue == 1;
  bool listener;
  if (meReachable && !memberReachable) listener = true;
  else if (memberReachable && !meReachable) listener = false;
  else if (!meReachable && mine->mNatType != s32(member.loginValue)) listener = mine->mNatType < s32(member.loginValue);
  else listener = local.GetValue() > member.guid.g;
  const TRakNetSessionConfig& config = mBackEnd->GetSessionConfig();
  const bool memberIsModerator = member.roomMemberMode == RMM_MODERATOR;
  if (config.mDevelopMode && config.mLeaderAreTalker) {
    if (mIsHost) listener = false;
    else listener = memberIsModerator ? true : local.GetValue() < member.guid.g;
  } else if (config.mDevelopMode && config.mLeaderAreListener) {
    if (mIsHost) listener = true;
    else listener = memberIsModerator ? false : local.GetValue() > member.guid.g;
  }
  return listener;
}

void CGameSession_RakNet::StartCheck(const TPlayerPendingCheckDirectConnect& entry) {
  CDirectConnet_RakNet* direct = mBackEnd ? mBackEnd->GetDirectConnect() : nullptr;
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (!direct || !peer) return;
  direct->StartConnection(Guid(entry.mGuid), entry.mAddress, u32(entry.mNatType), entry.mListener,
                          u16(peer->ChooseSocketIndex(entry.mMemberIndex)), PortLists(entry.mPorts));
}

void CGameSession_RakNet::StartCheck(const TInfoExtraInfoRakNet& record) {
  CDirectConnet_RakNet* direct = mBackEnd ? mBackEnd->GetDirectConnect() : nullptr;
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (!direct || !peer) return;
  direct->StartConnection(record.mGuid, record.mMemberAddress, u32(record.mNatType), record.mListener != 0,
                          u16(peer->ChooseSocketIndex(record.mMemberIndex)), PortLists(record.mPorts));
}

comPlayerInfo* CGameSession_RakNet::PlayerFromPending(const qotNetInt64& guid, const TResultConexion* report) {
  TPlayerPendingCheckDirectConnect* found = FindPending(guid);
  if (!found) return nullptr;
  if (report && !IsLinked(u32(report->result))) {
    found->mState = 1;
    found->mRetry.Restart();
    return nullptr;
  }
  // A copy: adding the player tells the listeners, who may change the pending list.
  const TPlayerPendingCheckDirectConnect entry = *found;
  comPlayerInfo* player = AddPlayer(entry.mTable, Id(entry.mRoomId), Id(entry.mRoomId), s32(entry.mMemberIndex));
  if (!player) return nullptr;
  DestroyKitRecord(guid);
  TInfoExtraInfoRakNet* record = cfg::CreateObject<TInfoExtraInfoRakNet>(0);
  if (!record) return FindPlayer(guid);
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  record->mNatType = entry.mNatType;
  record->mScramble = peer && peer->GetConnectionScrambling(AddressOrGUID(Guid(guid)));
  if (report) {
    record->mGuid = report->guid;
    record->mAddress = report->address;
    record->mLink = u32(report->result);
  } else {
    record->mGuid = Guid(guid);
  }
  for (u32 i = 0; i < 3; ++i) record->mPorts[i] = entry.mPorts[i];
  record->mListener = entry.mListener ? 1 : 0;
  record->mMemberIndex = entry.mMemberIndex;
  record->mMemberAddress = entry.mAddress;
  record->mLinkRetry.Start(kLinkRetryMs, kLinkRetryChecks);
  mKitPlayers.push_back({guid.GetValue(), record});
  if (entry.mHost) {
    mHostGuid = Guid(guid);
    if (comPlayerInfo* p = FindPlayer(guid)) comPlayerInfo::SetIsLeader(p->mProperties, true);
  }
  ErasePending(guid);
  return FindPlayer(guid);
}

CGameSession_RakNet::TInfoExtraInfoRakNet* CGameSession_RakNet::KitRecord(const qotNetInt64& id) {
  for (TKitPlayer& k : mKitPlayers)
    if (k.mId == id.GetValue()) return k.mRecord;
  return nullptr;
}

const CGameSession_RakNet::TInfoExtraInfoRakNet* CGameSession_RakNet::GetKitRecord(const qotNetInt64& id) const {
  for (const TKitPlayer& k : mKitPlayers)
    if (k.mId == id.GetValue()) return k.mRecord;
  return nullptr;
}

void CGameSession_RakNet::DestroyKitRecord(const qotNetInt64& id) {
  for (u32 i = mKitPlayers.size(); i-- > 0;)
    if (mKitPlayers[i].mId == id.GetValue()) {
      TInfoExtraInfoRakNet* record = mKitPlayers[i].mRecord;
      mKitPlayers.erase(mKitPlayers.begin() + i);
      cfg::DestroyObject(0, record);
    }
}

void CGameSession_RakNet::ReleaseKitRecords() {
  while (!mKitPlayers.empty()) DestroyKitRecord(Id(mKitPlayers.back().mId));
}

void CGameSession_RakNet::RemoveMember(const qotNetInt64& guid) {
  CDirectConnet_RakNet* direct = mBackEnd ? mBackEnd->GetDirectConnect() : nullptr;
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (direct) {
    direct->CloseConnection(Guid(guid), true, true);
    direct->ForgetPending(Guid(guid));
  }
  if (comPlayerInfo* player = FindPlayer(guid)) {
    if (TInfoExtraInfoRakNet* record = KitRecord(guid)) {
      Notify(comGameSession::eResult_PlayerRemoved, player, HashStringCS());
      if ((record = KitRecord(guid)) != nullptr) record->mUnsent.Clear();
      if (peer) peer->DeleteBackupMsgs(Guid(guid));
      DestroyKitRecord(guid);
      CGameSession::RemovePlayer(guid);
    }
  }
  ErasePending(guid);
}

u32 CGameSession_RakNet::CountDone() const {
  u32 n = 0;
  for (const TPlayerPendingCheckDirectConnect& p : mPending) n += (p.mHost || p.mBeforeMe) ? 1 : 0;
  return n;
}

void CGameSession_RakNet::ReportConnectProgress() {
  if (mEnteringRoom) return;
  const s32 left = mExpected - s32(CountDone());
  Progress(kConnectingOthers, left > 0 ? left : 0, mExpected);
}

// ---- links ----

void CGameSession_RakNet::OnDirectConnectResult(const TResultConexion& report) {
  const comGameSession hold(this);
  const qotNetInt64 id = Id(report.guid.g);
  comPlayerInfo* player = FindPending(id) ? PlayerFromPending(id, &report) : FindPlayer(id);
  TInfoExtraInfoRakNet* record = player ? KitRecord(id) : nullptr;
  if (!record) return;
  record->mGuid = report.guid;
  record->mAddress = report.address;
  record->mLink = u32(report.result);
  RakPeer* peer = mBackEnd->GetPeer();
  const TRakNetSessionConfig& config = mBackEnd->GetSessionConfig();
  if (config.mDevelopMode && peer)
    peer->SetTimeouts(config.mTimeOutConnections, config.mTimeOutConnectionsNoThread, 0, AddressOrGUID(report.guid));
  if (!IsLinked(record->mLink)) return;
  RefreshPing(FindPlayer(id));
  if ((record = KitRecord(id)) != nullptr) SendAgain(*record);
  ReportConnectProgress();
}

void CGameSession_RakNet::SendAgain(TInfoExtraInfoRakNet& record) {
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (!peer) return;
  for (u32 i = 0; i < record.mUnsent.GetCount(); ++i) {
    BitStream bs(record.mUnsent.GetLength(i) + 1);
    bs.Write(u8(ID_USER_PACKET_GAME_MSG));
    bs.WriteAlignedBytes(record.mUnsent.GetData(i), record.mUnsent.GetLength(i));
    peer->Send(&bs, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(RakNetGUID(record.mGuid.g)), false);
  }
  record.mUnsent.Clear();
}

void CGameSession_RakNet::RefreshPing(comPlayerInfo* player) {
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (!player || !peer) return;
  const AddressOrGUID target(Guid(player->GetPlayerId()));
  RakNetStatistics stats;
  if (peer->GetStatistics(target, &stats)) CopyKitStats(stats, player->mBackEnd.mStats);
  const s32 current = peer->GetAveragePing(target);
  const TRakNetSessionConfig& config = mBackEnd->GetSessionConfig();
  player->mBackEnd.mQuality = current > config.mPingLow ? 3 : current > config.mPingMedium ? 2 : 1;
}

void CGameSession_RakNet::RefreshAllPings() {
  dtl::vector<qotNetInt64> ids;
  for (const comPlayerInfo& p : mPlayers) ids.push_back(p.GetPlayerId());
  for (const comPlayerInfo& p : mJoining) ids.push_back(p.GetPlayerId());
  for (const qotNetInt64& id : ids) {
    comPlayerInfo* player = FindPlayer(id);
    const TInfoExtraInfoRakNet* record = KitRecord(id);
    if (!player || !record || id == GetLocalPlayerId()) continue;
    if (!IsLinked(record->mLink)) player->mBackEnd.mQuality = 0;
    else RefreshPing(player);
  }
}

void CGameSession_RakNet::RetryPending(bool onlyExpired) {
  for (TPlayerPendingCheckDirectConnect& p : mPending) {
    if (p.mState != 1) continue;
    const bool expired = p.mRetry.HasExpired();
    if (!(expired || (!onlyExpired && p.mListener))) continue;
    p.mState = 0;
    p.mRetry.Restart();
    StartCheck(p);
  }
}

void CGameSession_RakNet::RetryLinks() {
  for (TKitPlayer& k : mKitPlayers) {
    TInfoExtraInfoRakNet& r = *k.mRecord;
    if (k.mId == GetLocalPlayerId().GetValue()) continue;
    if ((r.mLink != eLink_None && r.mLink != eLink_Lost) || !r.mLinkRetry.HasExpired()) continue;
    StartCheck(r);
    r.mLink = eLink_Reconnecting;
    r.mLinkRetry.Restart();
  }
}

void CGameSession_RakNet::OnKitPacket(Packet* packet) {
  const comGameSession hold(this);
  if (!packet || !packet->data || packet->length == 0) return;
  const u8 id = packet->data[0];
  if (id == ID_USER_PACKET_GAME_MSG) {
    // The frame limit holds before anything of the frame is read.
    if (packet->length - 1 > kMaxSessionFrameBytes) return;
    ReceiveFrame(packet->guid.g, packet->data + 1, packet->length - 1);
    return;
  }
  if (id != ID_DISCONNECTION_NOTIFICATION && id != ID_CONNECTION_LOST) return;
  if (mBackEnd && packet->systemAddress == mBackEnd->GetRoomServerAddress()) {
    mInitialised = false;
    return;
  }
  const qotNetInt64 member = Id(packet->guid.g);
  if (TInfoExtraInfoRakNet* record = KitRecord(member)) {
    record->mLink = id == ID_DISCONNECTION_NOTIFICATION ? eLink_Disconnected : eLink_Lost;
    record->mAddress = SystemAddress();
    record->mLinkRetry.Restart();
    if (comPlayerInfo* player = FindPlayer(member)) player->mBackEnd.mQuality = 0;
    if (id == ID_CONNECTION_LOST) {
      // What the link still owed goes first once it is back, before anything kept since.
      CBackupMsgsNotSend taken;
      mBackEnd->GetPeer()->TakeBackupMsgs(packet->guid, &taken);
      taken.CopyMsgs(record->mUnsent);
      record->mUnsent.Clear();
      record->mUnsent.CopyMsgs(taken);
    }
  }
  if (CDirectConnet_RakNet* direct = mBackEnd->GetDirectConnect()) {
    direct->CloseConnection(packet->guid, false, false);
    direct->ForgetPending(packet->guid);
  }
  if (mClose == eClose_Left && !HoldsConnections()) {
    mClose = eClose_Closing;
    mCloseTimeOut.Restart();
  }
}

bool CGameSession_RakNet::HoldsConnections() const {
  const CDirectConnet_RakNet* direct = mBackEnd ? mBackEnd->GetDirectConnect() : nullptr;
  if (direct && direct->GetClientCount() > 0) return true;
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (!peer) return false;
  for (const u64 guid : mClosingGuids) {
    const ConnectionState state = peer->GetConnectionState(AddressOrGUID(RakNetGUID(guid)));
    if (state == IS_CONNECTED || state == IS_CONNECTING || state == IS_PENDING || state == IS_DISCONNECTING) return true;
  }
  return false;
}

void CGameSession_RakNet::ReceiveFrame(u64 sender, const u8* bytes, u32 length) {
  if (length > kMaxSessionFrameBytes) return;
  const qotNetInt64 from = Id(sender);
  // Only a player of this session speaks in it, and never under this device's own GUID.
  if (from == GetLocalPlayerId() || !FindPlayer(from)) return;
  const TInfoExtraInfoRakNet* record = KitRecord(from);
  if (!record) return;
  const u8* header = nullptr;
  comMsgDesc desc;
  qotNetData payload;
  if (!ReadFrame(mRegistry, length, bytes, &header, desc, payload, sender, record->mScramble ? mScrambler : nullptr)) return;
  comMsgParams params;
  params.mSender = from;
  params.mHeader = u32(header[0]) | (u32(header[1]) << 8) | (u32(header[2]) << 16) | (u32(header[3]) << 24);
  params.mData = payload;
  const comGameSession hold(this);
  desc.Call(params);
}

void CGameSession_RakNet::BitstreamNotification_Callback(const SystemAddress&, Bitstream_Notification* n) {
  const comGameSession hold(this);
  if (!n || !mInitialised) return;
  static thread_local u8 frame[kMaxSessionFrameBytes + 1];
  u32 length = 0;
  n->bitStreamReceived.ResetReadPointer();
  if (!ReadRelayedFrame(n->bitStreamReceived, frame, sizeof(frame), length)) return;
  ReceiveFrame(n->sender.g, frame, length);
}

// ---- rooms notifications of the room ----

void CGameSession_RakNet::RoomMemberJoinedRoom_Callback(const SystemAddress&, RoomMemberJoinedRoom_Notification* n) {
  const comGameSession hold(this);
  if (!n || mMatchmaking < eMM_InRoom || mMatchmaking == eMM_Over || mClose != eClose_Open || n->roomId != mRoomId) return;
  const JoinedRoomResult& joined = n->joinedRoomResult;
  for (const RoomMemberDescriptor& m : joined.roomDescriptor.roomMemberList)
    if (m.guid == joined.joiningMemberGuid) {
      const RoomMemberDescriptor member = m;
      AddPendingMember(member, n->roomId, false);
      break;
    }
}

void CGameSession_RakNet::RoomMemberLeftRoom_Callback(const SystemAddress&, RoomMemberLeftRoom_Notification* n) {
  const comGameSession hold(this);
  if (!n || n->roomId != mRoomId || n->roomMember == LocalGuid()) return;
  RemoveMember(Id(n->roomMember.g));
}

void CGameSession_RakNet::ModeratorChanged_Callback(const SystemAddress&, ModeratorChanged_Notification* n) {
  const comGameSession hold(this);
  if (!n || n->roomId != mRoomId) return;
  const qotNetInt64 moderator = Id(n->newModerator.g);
  // Named or not, as the room says: a peer the room named before and names no more hosts no longer,
  // or two peers would each host a match of their own after a second change.
  mIsHost = n->newModerator == LocalGuid();
  mHostGuid = n->newModerator;
  bool pending = false;
  for (TPlayerPendingCheckDirectConnect& p : mPending) {
    p.mHost = p.mGuid == moderator;
    pending = pending || p.mHost;
  }
  for (dtl::vector<comPlayerInfo>* list : {&mPlayers, &mJoining})
    for (comPlayerInfo& p : *list)
      if (!(p.GetPlayerId() == moderator)) comPlayerInfo::SetIsLeader(p.mProperties, false);
  if (comPlayerInfo* player = FindPlayer(moderator)) {
    comPlayerInfo::SetIsLeader(player->mProperties, true);
    Notify(comGameSession::eResult_MigrationFinished, player, HashStringCS());
  } else if (!pending) {
    Notify(comGameSession::eResult_ConnectionError, nullptr,
           HashStringCS("Migracion a un player que no tengo en la lista de players"));
  }
}

void CGameSession_RakNet::RoomMemberKickedForBackground_Callback(const SystemAddress&,
                                                                 RoomMemberKickedForBackground_Notification*) {
  const comGameSession hold(this);
  // Only a session in a room was sent away from it.
  if (mRoomId == 0 || mClose != eClose_Open) return;
  Notify(comGameSession::eResult_ConnectionError, nullptr, HashStringCS("Me fui a Background"));
}

void CGameSession_RakNet::RoomMemberUserInfoSet_Callback(const SystemAddress&, RoomMemberUserInfoSet_Notification* n) {
  const comGameSession hold(this);
  if (!n) return;
  const qotNetInt64 id = Id(n->roomMember.g);
  comPlayerInfo* player = FindPlayer(id);
  if (!player) {
    if (TPlayerPendingCheckDirectConnect* entry = FindPending(id))
      if (IsMergeWithinBounds(entry->mTable, n->userInfo)) CPropTable::Merge(entry->mTable, n->userInfo);
    return;
  }
  if (!IsMergeWithinBounds(player->mProperties, n->userInfo)) return;
  if (id == GetLocalPlayerId()) {
    const s32 before = comPlayerInfo::GetLoadState(player->mProperties);
    // An absent "LoadState" reads as Connecting, which neither change names.
    const s32 after = comPlayerInfo::GetLoadState(n->userInfo);
    if (before != ePlayer_Loading && after == ePlayer_Loading)
      QueueNotification(comGameSession::eResult_StartLoadReceived, player, HashStringCS());
    else if (before == ePlayer_Loading && after == ePlayer_EndGame)
      QueueNotification(comGameSession::eResult_LoadCancelled, player, HashStringCS());
  }
  CPropTable::Merge(player->mProperties, n->userInfo);
  player = PromotePlayer(player);
  if (player && player->mState >= ePlayer_Lobby)
    QueueNotification(comGameSession::eResult_PlayerUpdated, player, HashStringCS());
}

void CGameSession_RakNet::CustomMatchPropertiesSet_Callback(const SystemAddress&, CustomMatchPropertiesSet_Notification* n) {
  const comGameSession hold(this);
  if (!n || n->roomId != mRoomId || !IsMergeWithinBounds(mMatch, n->matchProperties)) return;
  CPropTable::Merge(mMatch, n->matchProperties);
  OnMatchInfoChanged();
}

// ---- leaving ----

void CGameSession_RakNet::Close() {
  if (mClose != eClose_Open) return;
  // Out of the room no frame is read or built any more: the room's key goes with it.
  DropScrambler();
  CDirectConnet_RakNet* direct = mBackEnd ? mBackEnd->GetDirectConnect() : nullptr;
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  mClosingGuids.clear();
  while (!mKitPlayers.empty()) {
    const u64 guid = mKitPlayers.back().mId;
    mKitPlayers.back().mRecord->mUnsent.Clear();
    if (peer) peer->DeleteBackupMsgs(RakNetGUID(guid));
    DestroyKitRecord(Id(guid));
    if (guid == LocalGuid().g) continue;
    mClosingGuids.push_back(guid);
    if (direct) {
      direct->CloseConnection(RakNetGUID(guid), true, true);
      direct->ForgetPending(RakNetGUID(guid));
    }
  }
  if (direct) direct->SetRotationIndex(-1);
  if (mInitialised) {
    mCloseTimeOut.Restart();
    LeaveRoom_Func leave;
    Execute(leave);
    mClose = eClose_LeaveSent;
  } else {
    mClose = eClose_Closing;
  }
  mPending.clear();
}

void CGameSession_RakNet::LeaveRoom_Callback(const SystemAddress&, LeaveRoom_Func* func) {
  const comGameSession hold(this);
  if (!func || mClose != eClose_LeaveSent || func->userGuid != LocalGuid()) return;
  if (HoldsConnections()) {
    mClose = eClose_Left;
  } else {
    mClose = eClose_Closing;
    mCloseTimeOut.Restart();
  }
}

void CGameSession_RakNet::DropScrambler() {
  if (!mScrambler) return;
  mScrambler->Release();
  cfg::DestroyObject(0, mScrambler);
  mScrambler = nullptr;
}

// ---- operations ----

bool CGameSession_RakNet::GetConnectionInfo(qotNetInt64& matchId, qotNetInt64& serverId, dtl::string& address, u16& port,
                                            qotNetInt64& remoteId) {
  matchId = comTableInfo::GetMatchId(mMatch);
  serverId = comTableInfo::GetServerId(mMatch);
  const SystemAddress server = mBackEnd ? mBackEnd->GetRoomServerAddress() : SystemAddress();
  char text[64];
  server.ToString(false, text, sizeof(text));
  address = text;
  port = server.GetPort();
  remoteId = qotNetInt64();
  return true;
}

bool CGameSession_RakNet::StartLoad() {
  comPlayerInfo* local = LocalPlayer();
  if (!mIsHost || !local || local->mState != ePlayer_Lobby) return false;
  return StartLoadForPlayer(local);
}

namespace {
CPropTable LoadStateTable(s32 state) {
  CPropTable table;
  table.CreateBody();
  comPlayerInfo::SetLoadState(table, state);
  return table;
}
}  // namespace

void CGameSession_RakNet::EndGame() {
  comPlayerInfo* local = LocalPlayer();
  if (!local || !(local->mState == ePlayer_Playing || local->mState == ePlayer_Loading || local->mState == ePlayer_LoadFinished))
    return;
  UpdatePlayerInfo(local, LoadStateTable(ePlayer_EndGame));
  QueueNotification(comGameSession::eResult_GameEnded, LocalPlayer(), HashStringCS());
}

void CGameSession_RakNet::BackToLobby() {
  comPlayerInfo* local = LocalPlayer();
  if (!local || !(local->mState == ePlayer_EndGame || local->mState == ePlayer_Loading || local->mState == ePlayer_LoadFinished))
    return;
  UpdatePlayerInfo(local, LoadStateTable(ePlayer_Lobby));
  QueueNotification(comGameSession::eResult_BackToLobby, LocalPlayer(), HashStringCS());
}

void CGameSession_RakNet::SetReadyToLoad(bool ready) {
  if (mIsHost) return;
  CPropTable table;
  table.CreateBody();
  comPlayerInfo::SetIsReadyToLoad(table, ready);
  UpdatePlayerInfo(LocalPlayer(), table);
}

void CGameSession_RakNet::LoadFinished() { UpdatePlayerInfo(LocalPlayer(), LoadStateTable(ePlayer_LoadFinished)); }

bool CGameSession_RakNet::StartLoadForPlayer(comPlayerInfo* player) {
  if (!player) return false;
  const qotNetInt64 id = player->GetPlayerId();
  UpdatePlayerInfo(player, LoadStateTable(ePlayer_Loading));
  if (id == GetLocalPlayerId()) QueueNotification(comGameSession::eResult_LoadStarted, FindPlayer(id), HashStringCS());
  return true;
}

void CGameSession_RakNet::CancelLoadForPlayer(comPlayerInfo* player) {
  if (player) UpdatePlayerInfo(player, LoadStateTable(ePlayer_EndGame));
}

void CGameSession_RakNet::AddIdTable(const comMsgReg::TIdTableData* items, s32 count) {
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  for (s32 i = 0; peer && items && i < count; ++i)
    if (items[i].mName) peer->SetMsgIdName(items[i].mId, items[i].mName);
  CGameSession::AddIdTable(items, count);
}

void CGameSession_RakNet::RemoveIdTable(const comMsgReg::TIdTableData* items, s32 count) {
  CGameSession::RemoveIdTable(items, count);
}

bool CGameSession_RakNet::SendMsg(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags,
                                  u32 stateMask, bool connectedOnly) {
  const comPlayerInfo* target = FindPlayer(player);
  if (!target) return false;
  if (stateMask && !(u32(target->mState) & stateMask)) return false;
  if (connectedOnly && target->mState < ePlayer_Lobby) return false;
  TInfoExtraInfoRakNet* record = KitRecord(player);
  RakPeer* peer = mBackEnd ? mBackEnd->GetPeer() : nullptr;
  if (!record || !peer) return false;
  const RakNetGUID guid(player.GetValue());
  // The frame is built behind room for the packet's id byte, so that it goes out as it stands.
  CTempBuffer_comMsg frame;
  if (!BuildFrame(desc, data, u16(flags), guid, record->mScramble ? mScrambler : nullptr, frame, 1)) return false;
  if (desc.GetId() != kTestingMsgId) mLastSend = NowMs();
  const bool unreliable = (flags & kSendFlagUnreliable) != 0;
  u8* packet = frame.GetBytes();
  const u8* bytes = packet + 1;
  if (IsLinked(record->mLink) && frame.GetLength() > 0) {
    packet[0] = ID_USER_PACKET_GAME_MSG;
    if (peer->Send(reinterpret_cast<const char*>(packet), u32(frame.GetLength()) + 1, IMMEDIATE_PRIORITY,
                   unreliable ? UNRELIABLE : RELIABLE_ORDERED, 0, AddressOrGUID(guid), false) != 0 ||
        unreliable)
      return true;
    // The link went before the kit told us: the message waits for the next one like any other.
  } else if (unreliable) {
    return true;
  }
  const u32 bound = mBackEnd->GetSessionConfig().mMaxUnsentBytesPerPlayer;
  if (record->mUnsent.GetTotalBytes() + u64(frame.GetLength()) > bound) return false;
  return record->mUnsent.Append(bytes, u32(frame.GetLength()));
}

s32 CGameSession_RakNet::SendMsgToAll(const comMsgDesc& desc, const qotNetData& data, u32 flags, u32 stateMask) {
  const qotNetInt64 local = GetLocalPlayerId();
  dtl::vector<qotNetInt64> ids;
  for (const comPlayerInfo& p : mPlayers)
    if (!(p.GetPlayerId() == local)) ids.push_back(p.GetPlayerId());
  for (const qotNetInt64& id : ids) SendMsg(id, desc, data, flags, stateMask, true);
  return 1;
}

bool CGameSession_RakNet::SendTo(const qotNetInt64& player, const comMsgDesc& desc, u32 flags) {
  return SendMsg(player, desc, qotNetData(), flags, 0, true);
}
bool CGameSession_RakNet::SendTo(const qotNetInt64& player, const comMsgDesc& desc, const qotNetData& data, u32 flags) {
  return SendMsg(player, desc, data, flags, 0, true);
}
bool CGameSession_RakNet::Broadcast(const comMsgDesc& desc, u32 flags) {
  return SendMsgToAll(desc, qotNetData(), flags, 0) == 1;
}
bool CGameSession_RakNet::Broadcast(const comMsgDesc& desc, const qotNetData& data, u32 flags) {
  return SendMsgToAll(desc, data, flags, 0) == 1;
}

void CGameSession_RakNet::SetMatchInfo(const CPropTable& table) {
  if (!table.SharesBodyWith(mMatch)) CPropTable::Merge(mMatch, table);
  SetCustomMatchProperties_Func func;
  func.matchProperties = table;
  Execute(func);
}

void CGameSession_RakNet::SetLocalPlayerInfo(const CPropTable& table) {
  if (comPlayerInfo* local = LocalPlayer()) UpdatePlayerInfo(local, table);
  else CPropTable::Merge(mLocalTable, table);
}

comPlayerInfo* CGameSession_RakNet::UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) {
  comPlayerInfo* player = FindPlayer(id);
  if (!player || (!(id == GetLocalPlayerId()) && !mIsHost)) return nullptr;
  UpdatePlayerInfo(player, table);
  return FindPlayer(id);
}

void CGameSession_RakNet::UpdatePlayerInfo(comPlayerInfo* player, const CPropTable& table) {
  if (!player || table.SharesBodyWith(player->mProperties)) return;
  const qotNetInt64 id = player->GetPlayerId();
  CPropTable::Merge(player->mProperties, table);
  player = PromotePlayer(player);
  SetUserInfo_Func func;
  func.targetMember = Guid(id);
  func.userInfo = table;
  Execute(func);
  player = FindPlayer(id);
  if (player && player->mState >= ePlayer_Lobby)
    QueueNotification(comGameSession::eResult_PlayerUpdated, player, HashStringCS());
}

void CGameSession_RakNet::OnOwnMessage(const comMsgParams& params) {
  if (params.GetId() != kConnectedTypeMsgId) return;
  TResultConexion report;
  if (!ReadConnectedType(params.mData.GetBuffer(), params.mData.GetSize(), report)) return;
  // A peer reports on its own link: the GUID is the sender's, whatever the record said.
  report.guid = RakNetGUID(params.mSender.GetValue());
  report.address = SystemAddress();
  if (CDirectConnet_RakNet* direct = mBackEnd ? mBackEnd->GetDirectConnect() : nullptr) direct->ReportResult(report);
}

// ---- update ----

void CGameSession_RakNet::DevelopTraffic() {
  const TRakNetSessionConfig& config = mBackEnd->GetSessionConfig();
  if (!config.mRandomTrafficEnabled) return;
  const u64 now = NowMs();
  if (now - mLastSend <= config.mRandomTrafficPeriodMs) return;
  mLastSend = now;
  auto draw = [](u32 n) { return n ? u32(qot::RandomFloat() * float(n)) % n : 0u; };
  u32 count = config.mRandomTrafficPacketMinCount;
  if (config.mRandomTrafficPacketMaxCount > config.mRandomTrafficPacketMinCount)
    count += draw(config.mRandomTrafficPacketMaxCount - config.mRandomTrafficPacketMinCount + 1);
  if (!count) return;
  u32 rate = config.mRandomTrafficBytesPerSecondMin;
  if (config.mRandomTrafficBytesPerSecondMax > config.mRandomTrafficBytesPerSecondMin)
    rate += draw(config.mRandomTrafficBytesPerSecondMax - config.mRandomTrafficBytesPerSecondMin + 1);
  const double limitBytes = double(rate) * double(config.mRandomTrafficPeriodMs) / 1000.0;
  const u32 limit = limitBytes >= double(kMaxSessionFrameBytes - kSessionFrameHeaderSize)
                        ? kMaxSessionFrameBytes - kSessionFrameHeaderSize
                        : u32(limitBytes);
  if (!limit) return;
  const u32 mask = config.mRandomTrafficOnlyPlayersPlaying ? u32(ePlayer_Playing) : 0;
  const comMsgDesc desc = mMsgContainer.Find(HashStringNS(kTestingName));
  if (!desc.IsValid()) return;
  static u8 filler[kMaxSessionFrameBytes];
  bool guaranteedSeen = false;
  for (u32 i = 0; i < count; ++i) {
    const u32 size = limit == 1 ? 1 : 1 + draw(limit);
    const bool guaranteed = s32(draw(100) + 1) < config.mRandomTrafficPorcentajeGarantizados;
    if (guaranteed) guaranteedSeen = true;
    const u32 flags = guaranteed || guaranteedSeen ? 0u : kSendFlagUnreliable;
    const qotNetData data = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, filler, s32(size));
    if (data.IsValid()) SendMsgToAll(desc, data, flags, mask);
  }
}

int CGameSession_RakNet::Update() {
  if (mClose == eClose_LeaveSent) {
    if (mCloseTimeOut.HasExpired()) {
      mCloseTimeOut.Restart();
      mClose = eClose_Closing;
    }
    return 0;
  }
  if (mClose == eClose_Closing) {
    mClose = eClose_Closed;
    Notify(comGameSession::eResult_Closed, nullptr, HashStringCS());
    return 0;
  }
  if (mClose != eClose_Open) return 0;
  if (mMatchmaking != eMM_Over && mInitialised) {
    DevelopTraffic();
    if (mMatchmaking == eMM_InRoom) {
      mMatchmaking = eMM_Connecting;
      mConnectionTimeOut.Start(kConnectionTimeOutMs, kConnectionTimeOutChecks);
    }
    if (mMatchmaking == eMM_Connecting) {
      const u32 left = CountDone();
      if (mIsHost || left == 0) {
        if (!mAllConnected) {
          SetStatusJoined();
          mAllConnected = true;
        }
        mMatchmaking = eMM_Connected;
      } else {
        RetryPending(false);
        if (mConnectionTimeOut.HasExpired()) {
          char text[64];
          std::snprintf(text, sizeof(text), "No puedo conectarme con %d players", int(mPending.size()));
          Notify(comGameSession::eResult_PeersUnreachable, nullptr, HashStringCS(text));
          mConnectionTimeOut.Restart();
        }
      }
    } else if (mMatchmaking == eMM_Connected) {
      RetryPending(true);
      RetryLinks();
    } else if (mMatchmaking == eMM_Creating || mMatchmaking == eMM_Joining || mMatchmaking == eMM_QuickJoin) {
      if (mMatchmakingTimeOut.HasExpired()) {
        Progress(kLookingForMatch, 1, 1);
        const bool quick = mMatchmaking == eMM_QuickJoin;
        mMatchmaking = eMM_Over;
        Notify(quick ? comGameSession::eResult_NoMatchesFound : comGameSession::eResult_ConnectionError, nullptr,
               HashStringCS(quick ? "QuickJoinExpired" : "Timeout"));
        mMatchmakingTimeOut.Restart();
      }
    }
  }
  if (mClose != eClose_Open || !mStarted) return 0;
  if (mIsHost) UpdateHost();
  else UpdateClient(true);
  return 0;
}

}  // namespace qoz::com
