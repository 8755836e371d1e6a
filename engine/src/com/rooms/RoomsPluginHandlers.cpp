// The rooms server's handlers of the calls: each checks its caller, runs the operation on the rooms
// container, tells the others concerned and answers the caller.
#include "com/comNames.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsPlugin.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::com::kit {

namespace {

RoomID RoomIdOf(const RoomsParticipant* participant) {
  const Room* room = participant ? participant->GetRoom() : nullptr;
  return room && !room->roomDestroyed ? room->lobbyRoomId : 0;
}

}  // namespace

void RoomsPlugin::CreateRoom_Callback(const SystemAddress& sender, CreateRoom_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  RoomCreationParameters parameters;
  parameters.networkedRoomCreationParameters = func->networkedRoomCreationParameters;
  parameters.firstUser = caller;
  parameters.gameIdentifier = func->gameIdentifier;
  func->resultCode =
      roomsContainer.CreateRoom(&parameters, func->matchProperties, func->userInfo, mProfanityFilter);
  if (func->resultCode == REC_SUCCESS) {
    func->roomId = parameters.roomOutput->lobbyRoomId;
    if (func->initialRoomProperties.GetRowCount())
      func->resultCode = roomsContainer.SetCustomRoomProperties(caller, func->initialRoomProperties);
    func->roomDescriptor.FromRoom(parameters.roomOutput, &roomsContainer);
    DeliverEvent(&RoomsCallback::RoomsChanged_Callback);
  }
  Reply(func, sender);
}

void RoomsPlugin::EnterRoom_Callback(const SystemAddress& sender, EnterRoom_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  RoomCreationParameters parameters;
  parameters.networkedRoomCreationParameters = func->networkedRoomCreationParameters;
  parameters.firstUser = caller;
  parameters.gameIdentifier = func->gameIdentifier;
  func->resultCode = roomsContainer.EnterRoom(&parameters, func->roomMemberMode, mProfanityFilter, func->query,
                                              &func->joinedRoomResult, func->matchProperties, func->userInfo);
  if (func->resultCode == REC_SUCCESS) {
    func->createdRoom = parameters.createdRoom;
    func->roomId = RoomIdOf(caller);
    if (func->joinedRoomResult.roomOutput) {
      RoomMemberJoinedRoom_Notification joined;
      joined.roomId = func->roomId;
      joined.joinedRoomResult.roomOutput = func->joinedRoomResult.roomOutput;
      joined.joinedRoomResult.joiningMember = caller;
      joined.joinedRoomResult.agrc = &roomsContainer;
      RoomBroadcast(&joined, func->joinedRoomResult.roomOutput, caller);
      DeliverEvent(&RoomsCallback::PlayersChanged_Callback);
    }
    DeliverEvent(&RoomsCallback::RoomsChanged_Callback);
  }
  Reply(func, sender);
}

void RoomsPlugin::JoinByFilter_Callback(const SystemAddress& sender, JoinByFilter_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.JoinByFilter(func->gameIdentifier, func->roomMemberMode, caller, func->query,
                                                 &func->joinedRoomResult, func->userInfo);
  if (func->resultCode == REC_SUCCESS) {
    Room* room = func->joinedRoomResult.roomOutput;
    QOZ_ROOMS_ASSERT(room && room->GetNumericProperty(DefaultRoomColumns::TC_USED_SLOTS) ==
                                 double(room->roomMemberList.size()) - 1);
    RoomMemberJoinedRoom_Notification joined;
    joined.roomId = RoomIdOf(caller);
    joined.joinedRoomResult.roomOutput = room;
    joined.joinedRoomResult.joiningMember = caller;
    joined.joinedRoomResult.agrc = &roomsContainer;
    RoomBroadcast(&joined, room, caller);
    DeliverEvent(&RoomsCallback::PlayersChanged_Callback);
  }
  Reply(func, sender);
}

void RoomsPlugin::LeaveRoom_Callback(const SystemAddress& sender, LeaveRoom_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  RemoveFromParty(caller->guid, true, false);
  func->resultCode = roomsContainer.LeaveRoom(caller, &func->removeUserResult);
  if (func->resultCode == REC_SUCCESS) {
    func->removeUserResult.roomId = func->removeUserResult.room ? func->removeUserResult.room->lobbyRoomId : 0;
    ProcessRemoveUserResult(func->removeUserResult);
  }
  Reply(func, sender);
}

void RoomsPlugin::GetInvitesToParticipant_Callback(const SystemAddress& sender, GetInvitesToParticipant_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  dtl::vector<InvitedUser*> invites;
  func->resultCode = roomsContainer.GetInvitesToParticipant(caller, invites);
  func->invitedUsers.clear();
  for (InvitedUser* invite : invites) func->invitedUsers.push_back(*invite);
  Reply(func, sender);
}

void RoomsPlugin::SendInvite_Callback(const SystemAddress& sender, SendInvite_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  RoomsParticipant* invitee = GetParticipantByGuid(func->inviteeGuid);
  const Room* room = RoomIdOf(caller) ? caller->GetRoom() : nullptr;
  s64 slots = 0;
  if (room) {
    const Slots total = room->GetTotalSlots();
    slots = s64(total.publicSlots) + total.reservedSlots + total.spectatorSlots;
  }
  if (!invitee) {
    func->resultCode = REC_SEND_INVITE_RECIPIENT_NOT_ONLINE;
  } else if (room && s64(room->inviteList.size()) >= slots) {
    // A room holds no more pending invites than it has slots.
    func->resultCode = REC_SEND_INVITE_NO_SLOTS;
  } else {
    // The invitee is told the texts the room keeps.
    InvitedUser::Bound(func->subject);
    InvitedUser::Bound(func->body);
    func->resultCode =
        roomsContainer.SendInvite(caller, invitee, func->inviteToSpectatorSlot, func->subject, func->body);
    if (func->resultCode == REC_SUCCESS) {
      RoomInvitationSent_Notification sent;
      sent.invitorGuid = caller->guid;
      sent.inviteeGuid = invitee->guid;
      sent.inviteToSpectatorSlot = func->inviteToSpectatorSlot;
      sent.subject = func->subject;
      sent.body = func->body;
      sent.roomId = RoomIdOf(caller);
      SendTo(&sent, invitee);
    }
  }
  Reply(func, sender);
}

void RoomsPlugin::AcceptInvite_Callback(const SystemAddress& sender, AcceptInvite_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.AcceptInvite(func->roomId, nullptr, caller, func->inviteSender);
  if (func->resultCode == REC_SUCCESS) {
    RoomMemberJoinedRoom_Notification joined;
    joined.roomId = RoomIdOf(caller);
    joined.joinedRoomResult.roomOutput = caller->GetRoom();
    joined.joinedRoomResult.joiningMember = caller;
    joined.joinedRoomResult.agrc = &roomsContainer;
    RoomBroadcast(&joined, caller->GetRoom(), caller);
    DeliverEvent(&RoomsCallback::PlayersChanged_Callback);
  }
  Reply(func, sender);
}

void RoomsPlugin::StartSpectating_Callback(const SystemAddress& sender, StartSpectating_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.StartSpectating(caller);
  if (func->resultCode == REC_SUCCESS) {
    RoomMemberStartedSpectating_Notification started;
    started.userGuid = caller->guid;
    started.roomId = RoomIdOf(caller);
    RoomBroadcast(&started, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::StopSpectating_Callback(const SystemAddress& sender, StopSpectating_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.StopSpectating(caller);
  if (func->resultCode == REC_SUCCESS) {
    RoomMemberStoppedSpectating_Notification stopped;
    stopped.userGuid = caller->guid;
    stopped.roomId = RoomIdOf(caller);
    RoomBroadcast(&stopped, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::GrantModerator_Callback(const SystemAddress& sender, GrantModerator_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  RoomsParticipant* moderator = GetParticipantByGuid(func->newModerator);
  if (!moderator) {
    func->resultCode = REC_GRANT_MODERATOR_NEW_MODERATOR_NOT_ONLINE;
    Reply(func, sender);
    return;
  }
  dtl::vector<InvitedUser> withdrawn;
  func->resultCode = roomsContainer.GrantModerator(caller, moderator, withdrawn);
  if (func->resultCode == REC_SUCCESS) {
    ModeratorChanged_Notification changed;
    changed.newModerator = moderator->guid;
    changed.oldModerator = caller->guid;
    changed.roomId = RoomIdOf(caller);
    RoomBroadcast(&changed, caller->GetRoom(), caller);
    for (const InvitedUser& invite : withdrawn)
      if (RoomsParticipant* invitee = GetParticipantByGuid(invite.target)) {
        RoomInvitationWithdrawn_Notification notice;
        notice.invitedUser = invite;
        notice.invitedUser.room = nullptr;
        SendTo(&notice, invitee);
      }
  }
  Reply(func, sender);
}

void RoomsPlugin::ChangeSlotCounts_Callback(const SystemAddress& sender, ChangeSlotCounts_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.ChangeSlotCounts(caller, func->slots);
  if (func->resultCode == REC_SUCCESS) {
    SlotCountsSet_Notification set;
    set.slots = func->slots;
    set.roomId = RoomIdOf(caller);
    RoomBroadcast(&set, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::SetCustomRoomProperties_Callback(const SystemAddress& sender, SetCustomRoomProperties_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.SetCustomRoomProperties(caller, func->table);
  if (func->resultCode == REC_SUCCESS) {
    CustomRoomPropertiesSet_Notification set;
    set.roomId = RoomIdOf(caller);
    set.table = func->table;
    RoomBroadcast(&set, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::SetCustomMatchProperties_Callback(const SystemAddress& sender,
                                                    SetCustomMatchProperties_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.SetCustomMatchProperties(caller, func->matchProperties);
  if (func->resultCode == REC_SUCCESS) {
    CustomMatchPropertiesSet_Notification set;
    set.roomId = RoomIdOf(caller);
    set.matchProperties = func->matchProperties;
    set.matchPropertiesKept = &func->matchPropertiesKept;
    RoomBroadcast(&set, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::GetRoomProperties_Callback(const SystemAddress& sender, GetRoomProperties_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  const Room* room = nullptr;
  if (func->roomName.IsEmpty()) {
    room = RoomIdOf(caller) ? caller->GetRoom() : nullptr;
    if (!room) func->resultCode = REC_GET_ROOM_PROPERTIES_EMPTY_ROOM_NAME_AND_NOT_IN_A_ROOM;
    else func->roomName = room->GetRoomName();
  } else {
    room = roomsContainer.GetRoomFromName(func->roomName.C_String());
    if (!room) func->resultCode = REC_GET_ROOM_PROPERTIES_UNKNOWN_ROOM_NAME;
  }
  if (room) {
    func->resultCode = REC_SUCCESS;
    func->roomDescriptor.FromRoom(room, &roomsContainer);
  }
  Reply(func, sender);
}

void RoomsPlugin::ChangeRoomName_Callback(const SystemAddress& sender, ChangeRoomName_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  const RakString oldName = RoomIdOf(caller) ? caller->GetRoom()->GetRoomName() : "";
  func->resultCode = roomsContainer.ChangeRoomName(caller, func->newRoomName, mProfanityFilter);
  if (func->resultCode == REC_SUCCESS) {
    RoomNameSet_Notification set;
    set.oldName = oldName;
    set.newName = func->newRoomName;
    set.roomId = RoomIdOf(caller);
    RoomBroadcast(&set, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::SetHiddenFromSearches_Callback(const SystemAddress& sender, SetHiddenFromSearches_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.SetHiddenFromSearches(caller, func->hiddenFromSearches);
  if (func->resultCode == REC_SUCCESS) {
    HiddenFromSearchesSet_Notification set;
    set.roomId = RoomIdOf(caller);
    set.hiddenFromSearches = func->hiddenFromSearches;
    RoomBroadcast(&set, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::SetDestroyOnModeratorLeave_Callback(const SystemAddress& sender,
                                                      SetDestroyOnModeratorLeave_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.SetDestroyOnModeratorLeave(caller, func->destroyOnModeratorLeave);
  Reply(func, sender);
}

void RoomsPlugin::SetReadyStatus_Callback(const SystemAddress& sender, SetReadyStatus_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.SetReadyStatus(caller, func->isReady);
  func->readyUsers.clear();
  func->unreadyUsers.clear();
  if (const RoomID roomId = RoomIdOf(caller)) {
    dtl::vector<RoomsParticipant*> ready, unready;
    roomsContainer.GetReadyStatus(roomId, nullptr, ready, unready);
    for (RoomsParticipant* p : ready) func->readyUsers.push_back(p->guid);
    for (RoomsParticipant* p : unready) func->unreadyUsers.push_back(p->guid);
    if (func->resultCode == REC_SUCCESS) {
      RoomMemberReadyStatusSet_Notification set;
      set.roomId = roomId;
      set.isReady = func->isReady;
      set.roomMember = caller->guid;
      set.readyUsers = func->readyUsers;
      set.unreadyUsers = func->unreadyUsers;
      RoomBroadcast(&set, caller->GetRoom(), caller);
    }
  }
  Reply(func, sender);
}

void RoomsPlugin::GetReadyStatus_Callback(const SystemAddress& sender, GetReadyStatus_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->readyUsers.clear();
  func->unreadyUsers.clear();
  if (const RoomID roomId = RoomIdOf(caller)) {
    dtl::vector<RoomsParticipant*> ready, unready;
    func->resultCode = roomsContainer.GetReadyStatus(roomId, nullptr, ready, unready);
    for (RoomsParticipant* p : ready) func->readyUsers.push_back(p->name);
    for (RoomsParticipant* p : unready) func->unreadyUsers.push_back(p->name);
  } else {
    func->resultCode = REC_GET_READY_STATUS_NOT_IN_ROOM;
  }
  Reply(func, sender);
}

void RoomsPlugin::SetRoomLockState_Callback(const SystemAddress& sender, SetRoomLockState_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.SetRoomLockState(caller, func->roomLockState);
  if (func->resultCode == REC_SUCCESS) {
    RoomLockStateSet_Notification set;
    set.roomId = RoomIdOf(caller);
    set.roomLockState = func->roomLockState;
    RoomBroadcast(&set, caller->GetRoom(), caller);
  }
  Reply(func, sender);
}

void RoomsPlugin::GetRoomLockState_Callback(const SystemAddress& sender, GetRoomLockState_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  if (const RoomID roomId = RoomIdOf(caller)) func->resultCode = roomsContainer.GetRoomLockState(roomId, nullptr, &func->roomLockState);
  else func->resultCode = REC_GET_ROOM_LOCK_STATE_NOT_IN_ROOM;
  Reply(func, sender);
}

void RoomsPlugin::AreAllMembersReady_Callback(const SystemAddress& sender, AreAllMembersReady_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  if (const RoomID roomId = RoomIdOf(caller)) func->resultCode = roomsContainer.AreAllMembersReady(roomId, nullptr, &func->allReady);
  else func->resultCode = REC_ARE_ALL_MEMBERS_READY_NOT_IN_ROOM;
  Reply(func, sender);
}

void RoomsPlugin::KickMember_Callback(const SystemAddress& sender, KickMember_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  RoomsParticipant* target = GetParticipantByGuid(func->kickedMember);
  if (!target) {
    func->resultCode = REC_KICK_MEMBER_TARGET_NOT_ONLINE;
    Reply(func, sender);
    return;
  }
  const RoomID roomId = RoomIdOf(caller);
  func->resultCode = roomsContainer.KickMember(caller, target, func->reason);
  if (func->resultCode == REC_SUCCESS) {
    RoomMemberKicked_Notification kicked;
    kicked.roomId = roomId;
    kicked.kickedMember = target->guid;
    kicked.moderator = caller->guid;
    kicked.reason = func->reason;
    RoomBroadcast(&kicked, caller->GetRoom(), caller);
    SendTo(&kicked, target);
  }
  Reply(func, sender);
}

void RoomsPlugin::UnbanMember_Callback(const SystemAddress& sender, UnbanMember_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.UnbanMember(caller, func->bannedMember);
  Reply(func, sender);
}

void RoomsPlugin::GetBanReason_Callback(const SystemAddress& sender, GetBanReason_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = roomsContainer.GetBanReason(func->roomId, nullptr, caller->guid, &func->reason);
  Reply(func, sender);
}

void RoomsPlugin::AddUserToQuickJoin_Callback(const SystemAddress& sender, AddUserToQuickJoin_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  if (!caller->party || caller->party->leader != caller) {
    func->resultCode = REC_ADD_TO_QUICK_JOIN_YOU_MUST_BE_THE_LEADER;
    Reply(func, sender);
    return;
  }
  QuickJoinUser* entry = cfg::CreateObject<QuickJoinUser>(0);
  if (!entry) {
    func->resultCode = REC_ADD_TO_QUICK_JOIN_YOU_MUST_BE_THE_LEADER;
    Reply(func, sender);
    return;
  }
  NetworkedQuickJoinUser& to = entry->networkedQuickJoinUser;
  const NetworkedQuickJoinUser& from = func->networkedQuickJoinUser;
  to.timeout = from.timeout;
  to.minimumPlayers = from.minimumPlayers;
  to.query.CopyQueries(from.query);
  to.matchProperties = from.matchProperties.Clone();
  to.userInfo = from.userInfo.Clone();
  entry->roomProperties = func->initialRoomProperties;
  entry->networkedRoomCreationParameters = func->networkedRoomCreationParameters;
  entry->roomsParticipant = caller;
  Party* party = caller->party;
  if (party->GetMemberCount() <= 1) {
    entry->CalculateGroupValues();
  } else {
    entry->waitingForParty = true;
    PartyExternalQuickMatch_Notification external;
    external.partyId = party->id;
    PartyBroadcast(&external, party, caller);
  }
  func->resultCode = roomsContainer.AddUserToQuickJoin(func->gameIdentifier, entry);
  if (func->resultCode != REC_SUCCESS) cfg::DestroyObject(0, entry);
  Reply(func, sender);
}

void RoomsPlugin::AddUserToQuickJoinInvitedParty_Callback(const SystemAddress& sender,
                                                          AddUserToQuickJoinInvitedParty_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode =
      roomsContainer.AddUserToQuickJoinInvitedParty(func->gameIdentifier, caller, func->userInfo, func->partyId);
  Reply(func, sender);
}

void RoomsPlugin::RemoveUserFromQuickJoin_Callback(const SystemAddress& sender, RemoveUserFromQuickJoin_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  QuickJoinUser* entry = nullptr;
  func->resultCode = roomsContainer.RemoveUserFromQuickJoin(caller, &entry);
  cfg::DestroyObject(0, entry);
  Reply(func, sender);
}

void RoomsPlugin::IsInQuickJoin_Callback(const SystemAddress& sender, IsInQuickJoin_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = REC_SUCCESS;
  func->isInQuickJoin = roomsContainer.IsInQuickJoin(caller);
  Reply(func, sender);
}

void RoomsPlugin::SearchByFilter_Callback(const SystemAddress& sender, SearchByFilter_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  dtl::vector<Room*> rooms;
  func->resultCode =
      roomsContainer.SearchByFilter(func->gameIdentifier, caller, func->roomQuery, func->onlyJoinable, rooms);
  func->roomsOutput.clear();
  for (Room* room : rooms) {
    RoomDescriptor* descriptor = func->roomsOutput.emplace_back();
    if (descriptor) descriptor->FromRoom(room, &roomsContainer);
  }
  Reply(func, sender);
}

void RoomsPlugin::ChangeHandle_Callback(const SystemAddress&, ChangeHandle_Func*) {}

void RoomsPlugin::Chat_Callback(const SystemAddress& sender, Chat_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  Room* room = RoomIdOf(caller) ? caller->GetRoom() : nullptr;
  if (!room && func->chatDirectedToRoom) {
    func->resultCode = REC_CHAT_USER_NOT_IN_ROOM;
    Reply(func, sender);
    return;
  }
  Chat_Notification chat;
  chat.sender = caller->guid;
  chat.privateMessageRecipient = func->privateMessageRecipient;
  chat.chatMessage = func->chatMessage;
  if (mProfanityFilter) {
    RakString filtered;
    if (mProfanityFilter->Censor(func->chatMessage.C_String(), &filtered)) chat.filteredChatMessage = filtered;
  }
  if (func->privateMessageRecipient.IsAssigned()) {
    RoomsParticipant* recipient = GetParticipantByGuid(func->privateMessageRecipient);
    if (!recipient) {
      func->resultCode = REC_CHAT_RECIPIENT_NOT_ONLINE;
    } else if (!func->chatDirectedToRoom || (room && recipient->GetRoom() == room)) {
      func->resultCode = REC_SUCCESS;
      SendTo(&chat, recipient);
    } else {
      func->resultCode = RoomIdOf(recipient) ? REC_CHAT_RECIPIENT_NOT_IN_YOUR_ROOM : REC_CHAT_RECIPIENT_NOT_IN_ANY_ROOM;
    }
  } else if (func->chatDirectedToRoom) {
    func->resultCode = REC_SUCCESS;
    RoomBroadcast(&chat, room, caller);
  } else {
    func->resultCode = REC_CHAT_RECIPIENT_NOT_ONLINE;
  }
  Reply(func, sender);
}

void RoomsPlugin::Bitstream_Callback(const SystemAddress& sender, Bitstream_Func* func) {
  // Nothing goes back to the caller, not even a refusal.
  if (!func->userGuid.IsAssigned() || func->userGuid != mSenderGuid) return;
  RoomsParticipant* caller = GetParticipantByGuid(func->userGuid);
  RoomsParticipant* recipient = GetParticipantByGuid(func->privateMessageRecipient);
  (void)sender;
  if (!caller || !recipient) return;
  Bitstream_Notification notification;
  notification.sender = caller->guid;
  notification.privateMessageRecipient = func->privateMessageRecipient;
  notification.bitStreamReceived.Write(func->bsToSend);
  func->resultCode = REC_SUCCESS;
  const PacketReliability reliability =
      func->reliability >= UNRELIABLE && func->reliability < NUMBER_OF_RELIABILITIES ? func->reliability : RELIABLE_ORDERED;
  SendTo(&notification, recipient, reliability);
}

void RoomsPlugin::Login_Callback(const SystemAddress& sender, Login_Func* func) {
  // A login speaks for the connection it came on and no other.
  if (!func->userGuid.IsAssigned() || func->userGuid != mSenderGuid) {
    func->resultCode = func->userGuid.IsAssigned() ? REC_CANOT_LOGGED_IN : REC_USERNAME_IS_EMPTY;
  } else {
    RakNetGUID party = func->partyToJoin;
    func->resultCode = LoginRoomsParticipant(func->language, func->userName, func->clientValue, func->list1,
                                             func->list2, func->list3, sender, func->userGuid, SystemAddress(),
                                             &func->message, &party, func->hasUserInfo ? &func->userInfo : nullptr,
                                             &func->partyDescriptor);
  }
  if (RakPeer* peer = GetRakPeerInterface()) {
    const u32 timeout = u32(peer->GetTimeoutTime(sender));
    const u32 noThread = u32(peer->GetNoThreadTimeout(AddressOrGUID(sender)));
    peer->SendSetTimeOutForAll(mSenderGuid, timeout, noThread);
  }
  Reply(func, sender);
}

void RoomsPlugin::Logout_Callback(const SystemAddress& sender, Logout_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  func->resultCode = LogoffRoomsParticipant(func->userGuid, SystemAddress()) ? REC_SUCCESS : REC_CANOT_LOGGED_OUT;
  Reply(func, sender);
}

void RoomsPlugin::KickPartyMember_Callback(const SystemAddress& sender, KickPartyMember_Func* func) {
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  const Party* party = caller->party;
  const RoomsParticipant* target = GetParticipantByGuid(func->targetMember);
  if (!party || party->leader != caller || !target || !party->HasMember(target)) {
    func->resultCode = REC_CANOT_KICK_MEMBER_PARTY;
  } else {
    RemoveFromParty(target->guid, true, true);
    func->resultCode = REC_SUCCESS;
  }
  Reply(func, sender);
}

void RoomsPlugin::SetUserInfo_Callback(const SystemAddress& sender, SetUserInfo_Func* func) {
  // An unknown target gets no answer at all.
  RoomsParticipant* target = GetParticipantByGuid(func->targetMember);
  if (!target) return;
  RoomsParticipant* caller = CheckCaller(func, sender);
  if (!caller) return;
  // Only the member itself, or the moderator of its room, sets what the others see of it.
  const Room* room = RoomIdOf(target) ? target->GetRoom() : nullptr;
  if (caller != target && !(room && room->IsModerator(caller))) {
    func->resultCode = REC_NOT_LOGGED_IN;
    Reply(func, sender);
    return;
  }
  // The faction a member plays in is the moderator's to place: a member's own word on it, of any
  // type, is dropped before it is kept or passed on.
  // The bytes that came with the record are passed on as they are unless something was dropped.
  if (caller == target && !(room && room->IsModerator(caller)) && func->userInfo.HasBody())
    for (int pos = func->userInfo.FindByName(com::names::kFaction); pos >= 0;
         pos = func->userInfo.FindByName(com::names::kFaction)) {
      func->userInfo.Erase(u32(pos), u32(pos) + 1);
      func->userInfoKept.Reset();
    }
  func->resultCode = roomsContainer.SetUserInfo(target, func->userInfo);
  if (func->resultCode == REC_SUCCESS) {
    RoomMemberUserInfoSet_Notification set;
    set.roomMember = target->guid;
    set.userInfo = func->userInfo;
    set.userInfoKept = &func->userInfoKept;
    RoomBroadcast(&set, target->GetRoom(), caller);
  }
  Reply(func, sender);
}

}  // namespace qoz::com::kit
