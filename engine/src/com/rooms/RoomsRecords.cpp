// The rooms call and notification records: each record's fields in the order of the wire, one
// function for both directions.
#include "com/rooms/RoomsRecords.h"

#include "com/rooms/RoomsWireFields.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::com::kit {

using namespace wire;

namespace {

// The fields of one record in order; once one fails, the rest are left alone.
struct TFields {
  bool write;
  BitStream* bs;
  bool ok = true;

  TFields(bool w, BitStream* b) : write(w), bs(b) {}

  // The operation code: a read must find the record's own.
  TFields& Code(u8 code) {
    u8 value = code;
    ok = ok && Field(write, bs, value) && value == code;
    return *this;
  }
  template <class T>
  TFields& operator()(T& value) {
    ok = ok && Field(write, bs, value);
    return *this;
  }
  template <class T>
  TFields& U32(T& value) {
    ok = ok && FieldAsU32(write, bs, value);
    return *this;
  }
  TFields& Result(RoomsErrorCode& code) { return U32(code); }
  TFields& Guids(dtl::vector<RakNetGUID>& list) {
    u32 count = list.size();
    ok = ok && Count(write, bs, count, 64);
    if (!ok) return *this;
    if (write) {
      for (const RakNetGUID& guid : list) bs->Write(guid);
      return *this;
    }
    list.clear();
    ok = list.reserve(count);
    for (u32 i = 0; ok && i < count; ++i) {
      RakNetGUID guid;
      ok = bs->Read(guid) && list.push_back(guid);
    }
    return *this;
  }
  TFields& Strings(dtl::vector<RakString>& list) {
    u32 count = list.size();
    // Each text takes its 16-bit length at least.
    ok = ok && Count(write, bs, count, 16);
    if (!ok) return *this;
    if (write) {
      for (const RakString& text : list) text.Serialize(bs);
      return *this;
    }
    list.clear();
    ok = list.reserve(count);
    for (u32 i = 0; ok && i < count; ++i) {
      RakString text;
      ok = text.Deserialize(bs) && list.push_back(text);
    }
    return *this;
  }
  // u32 bit count, then the bits; a read sizes the record's own buffer to the count.
  TFields& Bits(BitStream& block) {
    u32 count = block.GetNumberOfBitsUsed();
    ok = ok && Count(write, bs, count, 1);
    if (!ok) return *this;
    if (write) {
      bs->WriteBits(block.GetData(), count, false);
      return *this;
    }
    block.Reset();
    ok = block.Write(*bs, count);
    return *this;
  }
  TFields& KitTable(Table& table) {
    if (!ok) return *this;
    if (write) Table::SerializeTable(table, bs);
    else ok = Table::DeserializeTable(bs, &table, kMaxRecordTableColumns);
    return *this;
  }
  TFields& Props(CPropTable& table, BitStream* kept = nullptr) {
    ok = ok && SerializePropTable(write, bs, table, kept);
    return *this;
  }
  TFields& Creation(NetworkedRoomCreationParameters& parameters) {
    ok = ok && SerializeCreationParameters(write, bs, parameters);
    return *this;
  }
  TFields& Query(RoomQuery& query) {
    ok = ok && SerializeRoomQuery(write, bs, query);
    return *this;
  }
  TFields& Slots_(Slots& slots) {
    ok = ok && SerializeSlots(write, bs, slots);
    return *this;
  }
  TFields& QuickJoin(NetworkedQuickJoinUser& user) {
    ok = ok && SerializeQuickJoinUser(write, bs, user);
    return *this;
  }
  TFields& Invite(InvitedUser& invite) {
    ok = ok && SerializeInvitedUser(write, bs, invite);
    return *this;
  }
  TFields& Descriptor(RoomDescriptor& room) {
    ok = ok && SerializeRoomDescriptor(write, bs, room);
    return *this;
  }
  TFields& Joined(JoinedRoomResult& result) {
    ok = ok && SerializeJoinedRoomResult(write, bs, result);
    return *this;
  }
  TFields& Removed(RemoveUserResult& result) {
    ok = ok && SerializeRemoveUserResult(write, bs, result);
    return *this;
  }
  TFields& Party(PartyDescriptor& party) {
    ok = ok && SerializePartyDescriptor(write, bs, party);
    return *this;
  }
  // u32 count, then that many records of at least minBits each.
  template <class T, class Serializer>
  TFields& List(dtl::vector<T>& list, u32 minBits, Serializer serialize) {
    u32 count = list.size();
    ok = ok && Count(write, bs, count, minBits);
    if (!ok) return *this;
    if (write) {
      for (T& item : list) ok = serialize(true, bs, item) && ok;
      return *this;
    }
    list.clear();
    for (u32 i = 0; ok && i < count; ++i) {
      T item;
      ok = serialize(false, bs, item) && list.push_back(item);
    }
    return *this;
  }
};

// The fewest bits of an invite (room id, GUIDs, address, two empty texts, a flag) and of a room
// descriptor (its fixed fields, empty lists, an empty kit table, an empty property-table field).
constexpr u32 kMinInviteBits = 32 + 64 + BitStream::kSystemAddressBits + 64 + 16 + 16 + 1;
constexpr u32 kMinRoomDescriptorBits = 32 + 32 + 1 + 1 + 32 + 32 + 32 + 32 + 16 + 32 + 32;

// A field the writer always sends but an older reader's stream may lack: more than the last
// byte's padding must remain.
bool FieldFollows(const BitStream* bs) { return bs->GetNumberOfUnreadBits() >= 8; }

// The common start of a request: [code][caller].
TFields Request(bool write, BitStream* bs, RoomsPluginFunc& func, u8 code) {
  TFields f(write, bs);
  f.Code(code)(func.userGuid);
  return f;
}

TFields Notification(bool write, BitStream* bs, RoomsPluginNotification& notification, u8 code) {
  TFields f(write, bs);
  f.Code(code)(notification.recipient);
  return f;
}

}  // namespace

bool IsRoomsCallCode(u32 code) {
  return code <= RPO_LOGOUT || code == RPO_SET_USER_INFO || code == RPO_SET_CUSTOM_MATCH_PROPERTIES ||
         code == RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY || code == RPO_KICK_PARTY_MEMBER;
}

bool IsRoomsNotificationCode(u32 code) { return code < kRoomsOperationCount && !IsRoomsCallCode(code); }

bool RoomsPluginNotification::SerializeOut(bool write, BitStream* bs) {
  (void)write, (void)bs;
  return true;
}

// ---- call records ----

bool CreateRoom_Func::SerializeIn(bool write, BitStream* bs) {
  TFields f(write, bs);
  return f.Code(RPO_CREATE_ROOM)
      .Creation(networkedRoomCreationParameters)(userGuid)(gameIdentifier)
      .KitTable(initialRoomProperties)
      .Props(matchProperties)
      .Props(userInfo)
      .ok;
}
bool CreateRoom_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode)(roomId).Descriptor(roomDescriptor).ok;
}

bool EnterRoom_Func::SerializeIn(bool write, BitStream* bs) {
  TFields f(write, bs);
  return f.Code(RPO_ENTER_ROOM)
      .Creation(networkedRoomCreationParameters)
      .U32(roomMemberMode)
      .Query(query)(userGuid)(gameIdentifier)
      .Props(matchProperties)
      .Props(userInfo)
      .ok;
}
bool EnterRoom_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode)(createdRoom).Joined(joinedRoomResult)(roomId).ok;
}

bool JoinByFilter_Func::SerializeIn(bool write, BitStream* bs) {
  TFields f(write, bs);
  return f.Code(RPO_JOIN_BY_FILTER)(gameIdentifier).U32(roomMemberMode)(userGuid).Query(query).Props(userInfo).ok;
}
bool JoinByFilter_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).Joined(joinedRoomResult).ok;
}

bool LeaveRoom_Func::SerializeIn(bool write, BitStream* bs) { return Request(write, bs, *this, RPO_LEAVE_ROOM).ok; }
bool LeaveRoom_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).Removed(removeUserResult).ok;
}

bool GetInvitesToParticipant_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_GET_INVITES_TO_PARTICIPANT).ok;
}
bool GetInvitesToParticipant_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).List(invitedUsers, kMinInviteBits, SerializeInvitedUser).ok;
}

bool SendInvite_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SEND_INVITE)(inviteeGuid)(inviteToSpectatorSlot)(subject)(body).ok;
}
bool SendInvite_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool AcceptInvite_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_ACCEPT_INVITE)(inviteSender)(roomId).ok;
}
bool AcceptInvite_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool StartSpectating_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_START_SPECTATING).ok;
}
bool StartSpectating_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool StopSpectating_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_STOP_SPECTATING).ok;
}
bool StopSpectating_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool GrantModerator_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_GRANT_MODERATOR)(newModerator).ok;
}
bool GrantModerator_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool ChangeSlotCounts_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_CHANGE_SLOT_COUNTS).Slots_(slots).ok;
}
bool ChangeSlotCounts_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetCustomRoomProperties_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_CUSTOM_ROOM_PROPERTIES).KitTable(table).ok;
}
bool SetCustomRoomProperties_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool GetRoomProperties_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_GET_ROOM_PROPERTIES)(roomName).ok;
}
bool GetRoomProperties_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).Descriptor(roomDescriptor).ok;
}

bool ChangeRoomName_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_CHANGE_ROOM_NAME)(newRoomName).ok;
}
bool ChangeRoomName_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetHiddenFromSearches_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_HIDDEN_FROM_SEARCHES)(hiddenFromSearches).ok;
}
bool SetHiddenFromSearches_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetDestroyOnModeratorLeave_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_DESTROY_ON_MODERATOR_LEAVE)(destroyOnModeratorLeave).ok;
}
bool SetDestroyOnModeratorLeave_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetReadyStatus_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_READY_STATUS)(isReady).ok;
}
bool SetReadyStatus_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).Guids(readyUsers).Guids(unreadyUsers).ok;
}

bool GetReadyStatus_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_GET_READY_STATUS).Strings(readyUsers).Strings(unreadyUsers).ok;
}
bool GetReadyStatus_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetRoomLockState_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_ROOM_LOCK_STATE).U32(roomLockState).ok;
}
bool SetRoomLockState_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool GetRoomLockState_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_GET_ROOM_LOCK_STATE).ok;
}
bool GetRoomLockState_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).U32(roomLockState).ok;
}

bool AreAllMembersReady_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_ARE_ALL_MEMBERS_READY)(allReady).ok;
}
bool AreAllMembersReady_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool KickMember_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_KICK_MEMBER)(kickedMember)(reason).ok;
}
bool KickMember_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool UnbanMember_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_UNBAN_MEMBER)(bannedMember).ok;
}
bool UnbanMember_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool GetBanReason_Func::SerializeIn(bool write, BitStream* bs) {
  TFields f(write, bs);
  return f.Code(RPO_GET_BAN_REASON)(roomId)(userGuid)(reason).ok;
}
bool GetBanReason_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool AddUserToQuickJoin_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_ADD_USER_TO_QUICK_JOIN)(gameIdentifier)
      .QuickJoin(networkedQuickJoinUser)
      .Creation(networkedRoomCreationParameters)
      .KitTable(initialRoomProperties)
      .ok;
}
bool AddUserToQuickJoin_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool RemoveUserFromQuickJoin_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_REMOVE_USER_FROM_QUICK_JOIN).ok;
}
bool RemoveUserFromQuickJoin_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool IsInQuickJoin_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_IS_IN_QUICK_JOIN)(isInQuickJoin).ok;
}
bool IsInQuickJoin_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SearchByFilter_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SEARCH_BY_FILTER)(gameIdentifier)(onlyJoinable).Query(roomQuery).ok;
}
bool SearchByFilter_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).List(roomsOutput, kMinRoomDescriptorBits, SerializeRoomDescriptor).ok;
}

bool ChangeHandle_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_CHANGE_HANDLE)(newHandle).ok;
}
bool ChangeHandle_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool Chat_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_CHAT)(chatMessage)(privateMessageRecipient)(chatDirectedToRoom).ok;
}
bool Chat_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool Bitstream_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_BITSTREAM).Bits(bsToSend)(privateMessageRecipient)(directedToRoom).U32(reliability).ok;
}
bool Bitstream_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool Login_Func::SerializeFixed(bool write, BitStream* bs, bool languageMayBeMissing) {
  TFields f = Request(write, bs, *this, RPO_LOGIN);
  f(userName)(clientValue);
  f.ok = f.ok && U16List(write, bs, list1) && U16List(write, bs, list2) && U16List(write, bs, list3);
  if (!f.ok) return false;
  if (!write && languageMayBeMissing && !FieldFollows(bs)) {
    language = "en";
    return true;
  }
  return f(language).ok;
}
bool Login_Func::SerializeIn(bool write, BitStream* bs) {
  if (!write) {
    hasProperties1 = false;
    hasUserInfo = false;
    partyToJoin = UNASSIGNED_RAKNET_GUID;
  }
  if (!SerializeFixed(write, bs, true)) return false;
  if (!write && !FieldFollows(bs)) return true;
  if (!SerializePropTable(write, bs, properties1)) return false;
  if (!write) hasProperties1 = true;
  if (!write && !FieldFollows(bs)) return true;
  if (!SerializePropTable(write, bs, userInfo)) return false;
  if (!write) hasUserInfo = true;
  if (!write && !FieldFollows(bs)) return true;
  return Field(write, bs, partyToJoin);
}
bool Login_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeFixed(write, bs, false);
  return f.Result(resultCode)(message).Party(partyDescriptor).ok;
}

bool Logout_Func::SerializeIn(bool write, BitStream* bs) { return Request(write, bs, *this, RPO_LOGOUT).ok; }
bool Logout_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetUserInfo_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_USER_INFO)(targetMember).Props(userInfo, &userInfoKept).ok;
}
bool SetUserInfo_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool SetCustomMatchProperties_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_SET_CUSTOM_MATCH_PROPERTIES).Props(matchProperties, &matchPropertiesKept).ok;
}
bool SetCustomMatchProperties_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool AddUserToQuickJoinInvitedParty_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY)(gameIdentifier)(partyId)
      .Props(partyProperties)
      .Props(userInfo)
      .ok;
}
bool AddUserToQuickJoinInvitedParty_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

bool KickPartyMember_Func::SerializeIn(bool write, BitStream* bs) {
  return Request(write, bs, *this, RPO_KICK_PARTY_MEMBER)(targetMember).ok;
}
bool KickPartyMember_Func::SerializeOut(bool write, BitStream* bs) {
  TFields f(write, bs);
  f.ok = SerializeIn(write, bs);
  return f.Result(resultCode).ok;
}

// ---- notification records ----

bool QuickJoinExpired_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_QUICK_JOIN_EXPIRED).QuickJoin(networkedQuickJoinUser).ok;
}
bool QuickJoinEnteredRoom_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_QUICK_JOIN_ENTERED_ROOM).Joined(joinedRoomResult).ok;
}
bool RoomMemberStartedSpectating_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_STARTED_SPECTATING)(userGuid)(roomId).ok;
}
bool RoomMemberStoppedSpectating_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_STOPPED_SPECTATING)(userGuid)(roomId).ok;
}
bool ModeratorChanged_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_MODERATOR_CHANGED)(newModerator)(oldModerator)(roomId).ok;
}
bool SlotCountsSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_SLOT_COUNTS_SET).Slots_(slots)(roomId).ok;
}
bool CustomRoomPropertiesSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_CUSTOM_ROOM_PROPERTIES_SET)(roomId).KitTable(table).ok;
}
bool RoomNameSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_NAME_SET)(oldName)(newName)(roomId).ok;
}
bool HiddenFromSearchesSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_HIDDEN_FROM_SEARCHES_SET)(roomId)(hiddenFromSearches).ok;
}
bool RoomMemberReadyStatusSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_READY_STATUS_SET)(roomId)(isReady)(roomMember)
      .Guids(readyUsers)
      .Guids(unreadyUsers)
      .ok;
}
bool RoomLockStateSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_LOCK_STATE_SET)(roomId).U32(roomLockState).ok;
}
bool RoomMemberKicked_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_KICKED)(roomId)(kickedMember)(moderator)(reason).ok;
}
bool RoomMemberHandleSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_HANDLE_SET)(oldHandle)(newHandle)(roomId).ok;
}
bool RoomMemberLeftRoom_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_LEFT_ROOM)(roomMember)(roomId).ok;
}
bool RoomMemberJoinedRoom_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_JOINED_ROOM)(roomId).Joined(joinedRoomResult).ok;
}
bool RoomInvitationSent_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_INVITATION_SENT)(invitorGuid)(inviteeGuid)(inviteToSpectatorSlot)(
             subject)(body)(roomId)
      .ok;
}
bool RoomInvitationWithdrawn_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_INVITATION_WITHDRAWN).Invite(invitedUser).ok;
}
bool RoomDestroyedOnModeratorLeft_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_DESTROYED_ON_MODERATOR_LEFT)(roomId)(oldModerator)
      .Descriptor(roomDescriptor)
      .ok;
}
bool Chat_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_CHAT_NOTIFICATION)(sender)(privateMessageRecipient)(chatMessage)(
             filteredChatMessage)
      .ok;
}
bool Bitstream_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_BITSTREAM_NOTIFICATION)(sender)(privateMessageRecipient)
      .Bits(bitStreamReceived)
      .ok;
}
bool RoomMemberUserInfoSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_USER_INFO_SET)(roomMember)
      .Props(userInfo, write ? userInfoKept : nullptr)
      .ok;
}
bool CustomMatchPropertiesSet_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_CUSTOM_MATCH_PROPERTIES_SET)(roomId)
      .Props(matchProperties, write ? matchPropertiesKept : nullptr)
      .ok;
}
bool InformationMsg_Notification::SerializeIn(bool write, BitStream* bs) {
  TFields f(write, bs);
  return f.Code(RPN_INFORMATION_MSG)(message).ok;
}
bool RoomMemberKickedForBackground_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_KICKED_FORBACKGROUND).ok;
}
bool PartyMemberJoinedParty_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_PARTY_MEMBER_JOINED_PARTY)(partyMember).Party(partyDescriptor).ok;
}
bool PartyMemberLeftParty_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_PARTY_MEMBER_LEFT_PARTY)(partyMember)(partyId).ok;
}
bool PartyModeratorChanged_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_PARTY_MODERATOR_CHANGED)(newLeader)(partyId).ok;
}
bool PartyExternalQuickMatch_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_PARTY_EXTERNAL_QUICK_MATCH)(partyId).ok;
}
bool PartyMemberMigratedToParty_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_PARTY_MEMBER_MIGRATED_TO_PARTY).Party(partyDescriptor).ok;
}
bool PartyMemberKicked_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_PARTY_MEMBER_KICKED).ok;
}
bool RoomMemberKickedForInactivity_Notification::SerializeIn(bool write, BitStream* bs) {
  return Notification(write, bs, *this, RPN_ROOM_MEMBER_KICKED_FORINACTIVITY).ok;
}

// ---- records by code ----

namespace {

template <class T, class Base>
Base* Make() {
  return cfg::CreateObject<T>(0);
}

using TMakeFunc = RoomsPluginFunc* (*)();
using TMakeNotification = RoomsPluginNotification* (*)();

const TMakeFunc kMakeFunc[kRoomsOperationCount] = {
    Make<CreateRoom_Func, RoomsPluginFunc>,
    Make<EnterRoom_Func, RoomsPluginFunc>,
    Make<JoinByFilter_Func, RoomsPluginFunc>,
    Make<LeaveRoom_Func, RoomsPluginFunc>,
    Make<GetInvitesToParticipant_Func, RoomsPluginFunc>,
    Make<SendInvite_Func, RoomsPluginFunc>,
    Make<AcceptInvite_Func, RoomsPluginFunc>,
    Make<StartSpectating_Func, RoomsPluginFunc>,
    Make<StopSpectating_Func, RoomsPluginFunc>,
    Make<GrantModerator_Func, RoomsPluginFunc>,
    Make<ChangeSlotCounts_Func, RoomsPluginFunc>,
    Make<SetCustomRoomProperties_Func, RoomsPluginFunc>,
    Make<GetRoomProperties_Func, RoomsPluginFunc>,
    Make<ChangeRoomName_Func, RoomsPluginFunc>,
    Make<SetHiddenFromSearches_Func, RoomsPluginFunc>,
    Make<SetDestroyOnModeratorLeave_Func, RoomsPluginFunc>,
    Make<SetReadyStatus_Func, RoomsPluginFunc>,
    Make<GetReadyStatus_Func, RoomsPluginFunc>,
    Make<SetRoomLockState_Func, RoomsPluginFunc>,
    Make<GetRoomLockState_Func, RoomsPluginFunc>,
    Make<AreAllMembersReady_Func, RoomsPluginFunc>,
    Make<KickMember_Func, RoomsPluginFunc>,
    Make<UnbanMember_Func, RoomsPluginFunc>,
    Make<GetBanReason_Func, RoomsPluginFunc>,
    Make<AddUserToQuickJoin_Func, RoomsPluginFunc>,
    Make<RemoveUserFromQuickJoin_Func, RoomsPluginFunc>,
    Make<IsInQuickJoin_Func, RoomsPluginFunc>,
    Make<SearchByFilter_Func, RoomsPluginFunc>,
    Make<ChangeHandle_Func, RoomsPluginFunc>,
    Make<Chat_Func, RoomsPluginFunc>,
    Make<Bitstream_Func, RoomsPluginFunc>,
    Make<Login_Func, RoomsPluginFunc>,
    Make<Logout_Func, RoomsPluginFunc>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 33-42
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 43-52
    Make<SetUserInfo_Func, RoomsPluginFunc>,
    nullptr,
    Make<SetCustomMatchProperties_Func, RoomsPluginFunc>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 56-63
    Make<AddUserToQuickJoinInvitedParty_Func, RoomsPluginFunc>,
    Make<KickPartyMember_Func, RoomsPluginFunc>,
    nullptr,
    nullptr,
};

const TMakeNotification kMakeNotification[kRoomsOperationCount] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0-10
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 11-21
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 22-32
    Make<QuickJoinExpired_Notification, RoomsPluginNotification>,
    Make<QuickJoinEnteredRoom_Notification, RoomsPluginNotification>,
    Make<RoomMemberStartedSpectating_Notification, RoomsPluginNotification>,
    Make<RoomMemberStoppedSpectating_Notification, RoomsPluginNotification>,
    Make<ModeratorChanged_Notification, RoomsPluginNotification>,
    Make<SlotCountsSet_Notification, RoomsPluginNotification>,
    Make<CustomRoomPropertiesSet_Notification, RoomsPluginNotification>,
    Make<RoomNameSet_Notification, RoomsPluginNotification>,
    Make<HiddenFromSearchesSet_Notification, RoomsPluginNotification>,
    Make<RoomMemberReadyStatusSet_Notification, RoomsPluginNotification>,
    Make<RoomLockStateSet_Notification, RoomsPluginNotification>,
    Make<RoomMemberKicked_Notification, RoomsPluginNotification>,
    Make<RoomMemberHandleSet_Notification, RoomsPluginNotification>,
    Make<RoomMemberLeftRoom_Notification, RoomsPluginNotification>,
    Make<RoomMemberJoinedRoom_Notification, RoomsPluginNotification>,
    Make<RoomInvitationSent_Notification, RoomsPluginNotification>,
    Make<RoomInvitationWithdrawn_Notification, RoomsPluginNotification>,
    Make<RoomDestroyedOnModeratorLeft_Notification, RoomsPluginNotification>,
    Make<Chat_Notification, RoomsPluginNotification>,
    Make<Bitstream_Notification, RoomsPluginNotification>,
    nullptr,
    Make<RoomMemberUserInfoSet_Notification, RoomsPluginNotification>,
    nullptr,
    Make<CustomMatchPropertiesSet_Notification, RoomsPluginNotification>,
    Make<InformationMsg_Notification, RoomsPluginNotification>,
    Make<RoomMemberKickedForBackground_Notification, RoomsPluginNotification>,
    Make<PartyMemberJoinedParty_Notification, RoomsPluginNotification>,
    Make<PartyMemberLeftParty_Notification, RoomsPluginNotification>,
    Make<PartyModeratorChanged_Notification, RoomsPluginNotification>,
    Make<PartyExternalQuickMatch_Notification, RoomsPluginNotification>,
    Make<PartyMemberMigratedToParty_Notification, RoomsPluginNotification>,
    nullptr,
    nullptr,
    Make<PartyMemberKicked_Notification, RoomsPluginNotification>,
    Make<RoomMemberKickedForInactivity_Notification, RoomsPluginNotification>,
};

}  // namespace

RoomsPluginFunc* CreateRoomsFunc(u32 code) {
  return code < kRoomsOperationCount && kMakeFunc[code] ? kMakeFunc[code]() : nullptr;
}

RoomsPluginNotification* CreateRoomsNotification(u32 code) {
  return code < kRoomsOperationCount && kMakeNotification[code] ? kMakeNotification[code]() : nullptr;
}

void DestroyRoomsRecord(RoomsPluginFunc* record) { cfg::DestroyObject(0, record); }
void DestroyRoomsRecord(RoomsPluginNotification* record) { cfg::DestroyObject(0, record); }

}  // namespace qoz::com::kit
