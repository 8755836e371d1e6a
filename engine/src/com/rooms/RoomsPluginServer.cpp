// The rooms plug-in as a server: participants from login to logout, their parties, the call
// handlers over the rooms container, the notifications to the others concerned, quick match and
// the background kick in the update.
//
// A call speaks for the connection it came on: its caller must be the GUID the kit bound to that
// connection, or it is answered with 2 and changes nothing.
#include <cstring>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsPlugin.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::com::kit {

namespace {

bool SameLanguage(const RakString& a, const char* b) { return sal::StrICmp(a.C_String(), b ? b : "", -1) == 0; }

RakString FindMessage(const dtl::vector<RoomsPlugin::TExternalMsg>& list, const char* language) {
  RakString text;
  for (const RoomsPlugin::TExternalMsg& message : list)
    if (SameLanguage(message.language, language)) text = message.text;
  if (text.IsEmpty() && !SameLanguage(RakString("en"), language)) return FindMessage(list, "en");
  return text;
}

template <class T, class Key>
u32 LowerBound(const dtl::vector<T*>& list, u64 key, Key keyOf) {
  u32 low = 0, high = list.size();
  while (low < high) {
    const u32 mid = (low + high) / 2;
    if (keyOf(list[mid]) < key) low = mid + 1;
    else high = mid;
  }
  return low;
}

u64 GuidOf(const RoomsParticipant* p) { return p->guid.g; }
u64 IdOf(const Party* p) { return p->id.g; }

}  // namespace

// ---- participants and parties ----

RoomsParticipant* RoomsPlugin::GetParticipantByGuid(const RakNetGUID& guid) const {
  const u32 at = LowerBound(mParticipants, guid.g, GuidOf);
  return at < mParticipants.size() && mParticipants[at]->guid.g == guid.g ? mParticipants[at] : nullptr;
}

Party* RoomsPlugin::GetPartyById(const RakNetGUID& id) const {
  const u32 at = LowerBound(mParties, id.g, IdOf);
  return at < mParties.size() && mParties[at]->id.g == id.g ? mParties[at] : nullptr;
}

Party* RoomsPlugin::NewParty(RoomsParticipant* leader) {
  Party* party = cfg::CreateObject<Party>(0);
  if (!party) return nullptr;
  party->id = RakNetGUID(mNextPartyId++);
  party->leader = leader;
  party->members.push_back(leader);
  leader->party = party;
  // Ids only grow: the new party goes last.
  mParties.push_back(party);
  return party;
}

void RoomsPlugin::FreeParty(Party* party) {
  roomsContainer.RemovePartyFromRooms(party);
  const u32 at = LowerBound(mParties, party->id.g, IdOf);
  if (at < mParties.size() && mParties[at] == party) mParties.erase(mParties.begin() + at);
  cfg::DestroyObject(0, party);
}

void RoomsPlugin::RemoveFromParty(const RakNetGUID& guid, bool createNewParty, bool notifyKicked) {
  RoomsParticipant* participant = GetParticipantByGuid(guid);
  if (!participant || !participant->party) return;
  Party* party = participant->party;
  if (party->leader == participant) {
    RoomsParticipant* next = nullptr;
    for (RoomsParticipant* member : party->members)
      if (member != participant) {
        next = member;
        break;
      }
    party->leader = next;
    if (next) {
      PartyModeratorChanged_Notification changed;
      changed.newLeader = next->guid;
      changed.partyId = party->id;
      PartyBroadcast(&changed, party, participant);
    }
  }
  PartyMemberLeftParty_Notification left;
  left.partyMember = participant->guid;
  left.partyId = party->id;
  PartyBroadcast(&left, party, participant);
  participant->party = nullptr;
  party->RemoveParticipant(participant);
  if (party->members.empty()) FreeParty(party);
  if (notifyKicked) {
    PartyMemberKicked_Notification kicked;
    SendTo(&kicked, participant);
  }
  if (!createNewParty) return;
  Party* own = NewParty(participant);
  if (!own) return;
  PartyMemberMigratedToParty_Notification migrated;
  migrated.partyDescriptor.FromParty(own);
  SendTo(&migrated, participant);
}

RoomsErrorCode RoomsPlugin::LoginRoomsParticipant(const RakString& language, const RakString& name, u32 clientValue,
                                                  const dtl::vector<u16>& list1, const dtl::vector<u16>& list2,
                                                  const dtl::vector<u16>& list3, const SystemAddress& address,
                                                  const RakNetGUID& guid, const SystemAddress& loginServer,
                                                  RakString* message, RakNetGUID* partyToJoin,
                                                  const CPropTable* userInfo, PartyDescriptor* partyDescriptor) {
  if (loginServer.IsAssigned() && !IsLoginServer(loginServer)) return REC_CANOT_LOGGED_IN;
  if (mLoginMode == 2) {
    if (message) *message = GetLoginMessage(language.C_String());
    return REC_CANOT_LOGGED_IN;
  }
  if (!guid.IsAssigned() || GetParticipantByGuid(guid)) return REC_CANOT_LOGGED_IN;
  Party* party = nullptr;
  if (partyToJoin && partyToJoin->IsAssigned()) {
    party = GetPartyById(*partyToJoin);
    if (!party) return REC_CANOT_LOGGED_IN_PARTY_NOT_FOUND;
    if (party->GetMemberCount() >= mMaxPartyMembers) return REC_CANOT_LOGGED_IN_PARTY_FULL;
    if (party->IsLocked()) return REC_CANOT_LOGGED_IN_PARTY_LOCKED;
  }
  RoomsParticipant* participant = cfg::CreateObject<RoomsParticipant>(0);
  if (!participant) return REC_CANOT_LOGGED_IN;
  participant->systemAddress = address;
  participant->guid = guid;
  participant->guid.systemIndex = 0xFFFF;
  participant->name = name;
  participant->language = language;
  participant->loginValue = clientValue;
  // The login's lists 1, 2 and 3 are the participant's first, third and second.
  participant->loginList1 = list1;
  participant->loginList2 = list3;
  participant->loginList3 = list2;
  if (userInfo) participant->properties = userInfo->Clone();
  if (party) {
    party->members.push_back(participant);
    participant->party = party;
  } else if (!(party = NewParty(participant))) {
    cfg::DestroyObject(0, participant);
    return REC_CANOT_LOGGED_IN;
  }
  if (partyToJoin) *partyToJoin = party->id;
  mParticipants.insert(mParticipants.begin() + LowerBound(mParticipants, guid.g, GuidOf), participant);
  if (mLoginMode == 1 && message) *message = GetLoginMessage(language.C_String());
  DeliverEvent(&RoomsCallback::UsersChanged_Callback);
  PartyMemberJoinedParty_Notification joined;
  joined.partyMember = participant->guid;
  joined.partyDescriptor.FromParty(party);
  if (partyDescriptor) partyDescriptor->FromParty(party);
  PartyBroadcast(&joined, party, participant);
  return REC_SUCCESS;
}

void RoomsPlugin::DestroyParticipant(RoomsParticipant* participant) {
  const u32 at = LowerBound(mParticipants, participant->guid.g, GuidOf);
  if (at < mParticipants.size() && mParticipants[at] == participant) mParticipants.erase(mParticipants.begin() + at);
  if (participant->IsInBackground()) --mInBackground;
  cfg::DestroyObject(0, participant);
  DeliverEvent(&RoomsCallback::UsersChanged_Callback);
}

bool RoomsPlugin::LogoffRoomsParticipant(const RakNetGUID& guid, const SystemAddress& loginServer) {
  if (loginServer.IsAssigned() && !IsLoginServer(loginServer)) return false;
  RemoveFromParty(guid, false, false);
  RoomsParticipant* participant = GetParticipantByGuid(guid);
  if (!participant) return false;
  RemoveUserResult removed;
  if (roomsContainer.RemoveUser(participant, &removed) == REC_SUCCESS) ProcessRemoveUserResult(removed);
  DestroyParticipant(participant);
  return true;
}

bool RoomsPlugin::IsLoginServer(const SystemAddress& address) const {
  for (const SystemAddress& server : mLoginServers)
    if (server == address) return true;
  return false;
}

void RoomsPlugin::AddLoginServerAddress(const SystemAddress& address) {
  if (address.IsAssigned() && !IsLoginServer(address)) mLoginServers.push_back(address);
}

// ---- external messages ----

void RoomsPlugin::AddLoginMessage(const char* language, const char* text) {
  mLoginMessages.push_back({RakString(language), RakString(text)});
}

void RoomsPlugin::AddInformationMessage(const char* language, const char* text) {
  mInformationMessages.push_back({RakString(language), RakString(text)});
}

void RoomsPlugin::ClearLoginMessages() {
  mLoginMode = 0;
  mLoginMessages.clear();
}

RakString RoomsPlugin::GetLoginMessage(const char* language) const { return FindMessage(mLoginMessages, language); }

RakString RoomsPlugin::GetInformationMessage(const char* language) const {
  return FindMessage(mInformationMessages, language);
}

void RoomsPlugin::SendInformationMessages() {
  for (RoomsParticipant* participant : mParticipants) {
    InformationMsg_Notification info;
    info.message = GetInformationMessage(participant->language.C_String());
    SendTo(&info, participant);
  }
}

s32 RoomsPlugin::Report(const char* command, IRoomsReportOutput* output) {
  roomsContainer.Report(command, output);
  return sal::StrICmp(command ? command : "", "PARTYS", -1);
}

// ---- sending ----

void RoomsPlugin::Reply(RoomsPluginFunc* func, const SystemAddress& sender) { ExecuteFunc(func, sender); }

void RoomsPlugin::SendTo(RoomsPluginNotification* notification, const RoomsParticipant* participant,
                         PacketReliability reliability) {
  if (!participant) return;
  notification->recipient = participant->guid;
  BitStream bs;
  bs.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  if (!notification->SerializeIn(true, &bs)) return;
  SendUnified(&bs, mPriority, reliability, mOrderingChannel, AddressOrGUID(participant->systemAddress), false);
}

void RoomsPlugin::RoomBroadcast(RoomsPluginNotification* notification, const Room* room,
                                const RoomsParticipant* exclude) {
  if (!room) return;
  for (const RoomMember* member : room->roomMemberList)
    if (member->roomsParticipant != exclude) SendTo(notification, member->roomsParticipant);
}

void RoomsPlugin::PartyBroadcast(RoomsPluginNotification* notification, const Party* party,
                                 const RoomsParticipant* exclude) {
  if (!party) return;
  for (const RoomsParticipant* member : party->members)
    if (member != exclude) SendTo(notification, member);
}

void RoomsPlugin::DeliverEvent(void (RoomsCallback::*call)()) {
  ++mDelivering;
  const u32 count = mCallbacks.size();
  for (u32 i = 0; i < count; ++i)
    if (RoomsCallback* callback = mCallbacks[i]) (callback->*call)();
  --mDelivering;
  CompactCallbacks();
}

RoomsParticipant* RoomsPlugin::CheckCaller(RoomsPluginFunc* func, const SystemAddress& sender) {
  RoomsParticipant* participant = nullptr;
  if (!func->userGuid.IsAssigned()) {
    func->resultCode = REC_USERNAME_IS_EMPTY;
  } else if (func->userGuid != mSenderGuid || !(participant = GetParticipantByGuid(func->userGuid))) {
    func->resultCode = REC_NOT_LOGGED_IN;
  }
  if (!participant) Reply(func, sender);
  return participant;
}

void RoomsPlugin::ProcessRemoveUserResult(RemoveUserResult& result) {
  for (const InvitedUser& invite : result.clearedInvitations) {
    if (RoomsParticipant* invitee = GetParticipantByGuid(invite.target)) {
      RoomInvitationWithdrawn_Notification withdrawn;
      withdrawn.invitedUser = invite;
      withdrawn.invitedUser.room = nullptr;
      SendTo(&withdrawn, invitee);
    }
  }
  Room* room = result.room;
  if (result.removedFromRoom && room) {
    if (result.roomDestroyed && !room->roomMemberList.empty()) {
      RoomDestroyedOnModeratorLeft_Notification destroyed;
      destroyed.roomId = room->lobbyRoomId;
      destroyed.oldModerator = result.removedUserGuid;
      destroyed.roomDescriptor.FromRoom(room, &roomsContainer);
      RoomBroadcast(&destroyed, room, nullptr);
    } else {
      if (result.gotNewModerator) {
        ModeratorChanged_Notification changed;
        if (const RoomsParticipant* moderator = room->GetModerator()) changed.newModerator = moderator->guid;
        changed.oldModerator = result.removedUserGuid;
        changed.roomId = room->lobbyRoomId;
        RoomBroadcast(&changed, room, nullptr);
      }
      RoomMemberLeftRoom_Notification left;
      left.roomMember = result.removedUserGuid;
      left.roomId = room->lobbyRoomId;
      RoomBroadcast(&left, room, nullptr);
    }
    DeliverEvent(&RoomsCallback::PlayersChanged_Callback);
  }
  if (result.removedFromQuickJoin && result.qju) {
    cfg::DestroyObject(0, result.qju);
    result.qju = nullptr;
  }
  if (room && roomsContainer.DestroyRoomIfDead(room)) {
    result.room = nullptr;
    DeliverEvent(&RoomsCallback::RoomsChanged_Callback);
  }
}

// ---- packets ----

void RoomsPlugin::OnLogonStatus(Packet* packet) {
  if (!IsLoginServer(packet->systemAddress)) return;
  RoomsLogonStatus status;
  if (!ReadLogonStatusPacket(packet->data, packet->length, status)) return;
  if (!status.loggedIn) {
    LogoffRoomsParticipant(status.user, packet->systemAddress);
    return;
  }
  LoginRoomsParticipant(status.language, status.userName, status.clientValue, status.list1, status.list2,
                        status.list3, status.address, status.user, packet->systemAddress, nullptr, nullptr, nullptr,
                        nullptr);
}

void RoomsPlugin::OnBackgroundForeground(Packet* packet) {
  RoomsParticipant* participant = GetParticipantByGuid(packet->guid);
  if (!participant) return;
  BitStream bs(packet->data, packet->length, false);
  bool background = false;
  if (!bs.IgnoreBits(8) || !bs.Read(background)) return;
  const bool was = participant->IsInBackground();
  participant->SetInBackground(background ? 1 : 0);
  mInBackground = mInBackground - u32(was) + u32(participant->IsInBackground());
}

void RoomsPlugin::OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) {
  (void)reason;
  if (mClient) return;
  RemoveFromParty(guid, false, false);
  for (u32 i = 0; i < mParticipants.size();) {
    RoomsParticipant* participant = mParticipants[i];
    if (participant->systemAddress != address && participant->guid != guid) {
      ++i;
      continue;
    }
    if (participant->party) RemoveFromParty(participant->guid, false, false);
    RemoveUserResult removed;
    if (roomsContainer.RemoveUser(participant, &removed) == REC_SUCCESS) ProcessRemoveUserResult(removed);
    DestroyParticipant(participant);
  }
}

void RoomsPlugin::OnDetach() {
  if (mClient) return;
  // Nothing of the container may point at a participant freed here: each leaves its room or its
  // queue first (nobody is told, the peer is going).
  for (RoomsParticipant* participant : mParticipants) {
    participant->party = nullptr;
    RemoveUserResult removed;
    if (roomsContainer.RemoveUser(participant, &removed) != REC_SUCCESS) continue;
    cfg::DestroyObject(0, removed.qju);
    roomsContainer.DestroyRoomIfDead(removed.room);
  }
  for (RoomsParticipant* participant : mParticipants) cfg::DestroyObject(0, participant);
  mParticipants.clear();
  mInBackground = 0;
  for (Party* party : mParties) {
    roomsContainer.RemovePartyFromRooms(party);
    cfg::DestroyObject(0, party);
  }
  mParties.clear();
  DeliverEvent(&RoomsCallback::UsersChanged_Callback);
  mLoginServers.clear();
}

void RoomsPlugin::Update() {
  if (!mClient) UpdateServer();
}

void RoomsPlugin::UpdateServer() {
  const u64 now = GetTimeMS();
  // The kit updates its plug-ins on every receive: within one millisecond no time-out has moved
  // and no pass is due, and a server under load would walk its participants for each packet.
  if (mLastUpdateTime && now == mLastUpdateTime) return;
  // Only while somebody is in the background are the participants looked at.
  for (u32 i = 0; mInBackground && i < mParticipants.size(); ++i) {
    RoomsParticipant* participant = mParticipants[i];
    if (!participant->InBackgroundLongerThan(mBackgroundTimeoutMs) || !participant->GetRoom()) continue;
    // Kicked once: it must report the background anew to be kicked again.
    participant->SetInBackground(0);
    --mInBackground;
    RemoveFromParty(participant->guid, true, false);
    RemoveUserResult removed;
    if (roomsContainer.LeaveRoom(participant, &removed) != REC_SUCCESS) continue;
    ProcessRemoveUserResult(removed);
    RoomMemberKickedForBackground_Notification kicked;
    SendTo(&kicked, participant);
  }
  if (mLastUpdateTime) {
    const u32 elapsed = now > mLastUpdateTime ? u32(now - mLastUpdateTime < 0xFFFFFFFFu ? now - mLastUpdateTime : 0xFFFFFFFFu) : 0;
    dtl::vector<QuickJoinUser*> expired, released;
    dtl::vector<JoinedRoomResult> joined;
    bool roomsCreated = false;
    roomsContainer.ProcessQuickJoins(elapsed, expired, joined, released, &roomsCreated);
    if (roomsCreated) DeliverEvent(&RoomsCallback::RoomsChanged_Callback);
    for (QuickJoinUser* entry : expired) {
      QuickJoinExpired_Notification notification;
      NetworkedQuickJoinUser& out = notification.networkedQuickJoinUser;
      const NetworkedQuickJoinUser& in = entry->networkedQuickJoinUser;
      out.timeout = in.timeout;
      out.minimumPlayers = in.minimumPlayers;
      out.query.CopyQueries(in.query);
      out.matchProperties = in.matchProperties.Clone();
      out.userInfo = in.userInfo.Clone();
      SendTo(&notification, entry->roomsParticipant);
    }
    for (JoinedRoomResult& result : joined) {
      QuickJoinEnteredRoom_Notification entered;
      entered.joinedRoomResult.roomOutput = result.roomOutput;
      entered.joinedRoomResult.joiningMember = result.joiningMember;
      entered.joinedRoomResult.acceptedInvitor = result.acceptedInvitor;
      entered.joinedRoomResult.agrc = &roomsContainer;
      SendTo(&entered, result.joiningMember);
    }
    for (JoinedRoomResult& result : joined) {
      RoomMemberJoinedRoom_Notification joinedRoom;
      joinedRoom.roomId = result.roomOutput ? result.roomOutput->lobbyRoomId : 0;
      joinedRoom.joinedRoomResult.roomOutput = result.roomOutput;
      joinedRoom.joinedRoomResult.joiningMember = result.joiningMember;
      joinedRoom.joinedRoomResult.agrc = &roomsContainer;
      // The same result goes to every member: encoded once.
      KeepEncoding(joinedRoom.joinedRoomResult);
      RoomBroadcast(&joinedRoom, result.roomOutput, result.joiningMember);
    }
    if (!joined.empty()) DeliverEvent(&RoomsCallback::PlayersChanged_Callback);
    for (QuickJoinUser* entry : released) cfg::DestroyObject(0, entry);
  }
  mLastUpdateTime = now ? now : 1;
}

}  // namespace qoz::com::kit
