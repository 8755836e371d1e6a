#pragma once
// The rooms call and notification records, as they travel behind ID_ROOMS_EXECUTE_FUNC (81).
//
// A call record (`_Func`) goes from a client as its request half: [u8 code][u64 caller][request
// fields] (a few records put the caller later, as listed below). The server answers with the whole
// record: the request half again, then [u32 result code][result fields]. A notification record
// (`_Notification`) goes from the server alone: [u8 code][u64 recipient][fields] (57 has no
// recipient). Fields follow one another bit by bit; container records and property tables are the
// ones of RoomsWire.h.
//
// Every reader answers whether the record came whole: a record that did not is dropped, never
// delivered half read.
#include "com/rooms/RoomsWire.h"

namespace qoz::com::kit {

enum RoomsPluginOperations : u8 {
  RPO_CREATE_ROOM = 0,
  RPO_ENTER_ROOM = 1,
  RPO_JOIN_BY_FILTER = 2,
  RPO_LEAVE_ROOM = 3,
  RPO_GET_INVITES_TO_PARTICIPANT = 4,
  RPO_SEND_INVITE = 5,
  RPO_ACCEPT_INVITE = 6,
  RPO_START_SPECTATING = 7,
  RPO_STOP_SPECTATING = 8,
  RPO_GRANT_MODERATOR = 9,
  RPO_CHANGE_SLOT_COUNTS = 10,
  RPO_SET_CUSTOM_ROOM_PROPERTIES = 11,
  RPO_GET_ROOM_PROPERTIES = 12,
  RPO_CHANGE_ROOM_NAME = 13,
  RPO_SET_HIDDEN_FROM_SEARCHES = 14,
  RPO_SET_DESTROY_ON_MODERATOR_LEAVE = 15,
  RPO_SET_READY_STATUS = 16,
  RPO_GET_READY_STATUS = 17,
  RPO_SET_ROOM_LOCK_STATE = 18,
  RPO_GET_ROOM_LOCK_STATE = 19,
  RPO_ARE_ALL_MEMBERS_READY = 20,
  RPO_KICK_MEMBER = 21,
  RPO_UNBAN_MEMBER = 22,
  RPO_GET_BAN_REASON = 23,
  RPO_ADD_USER_TO_QUICK_JOIN = 24,
  RPO_REMOVE_USER_FROM_QUICK_JOIN = 25,
  RPO_IS_IN_QUICK_JOIN = 26,
  RPO_SEARCH_BY_FILTER = 27,
  RPO_CHANGE_HANDLE = 28,
  RPO_CHAT = 29,
  RPO_BITSTREAM = 30,
  RPO_LOGIN = 31,
  RPO_LOGOUT = 32,
  RPN_QUICK_JOIN_EXPIRED = 33,
  RPN_QUICK_JOIN_ENTERED_ROOM = 34,
  RPN_ROOM_MEMBER_STARTED_SPECTATING = 35,
  RPN_ROOM_MEMBER_STOPPED_SPECTATING = 36,
  RPN_MODERATOR_CHANGED = 37,
  RPN_SLOT_COUNTS_SET = 38,
  RPN_CUSTOM_ROOM_PROPERTIES_SET = 39,
  RPN_ROOM_NAME_SET = 40,
  RPN_HIDDEN_FROM_SEARCHES_SET = 41,
  RPN_ROOM_MEMBER_READY_STATUS_SET = 42,
  RPN_ROOM_LOCK_STATE_SET = 43,
  RPN_ROOM_MEMBER_KICKED = 44,
  RPN_ROOM_MEMBER_HANDLE_SET = 45,
  RPN_ROOM_MEMBER_LEFT_ROOM = 46,
  RPN_ROOM_MEMBER_JOINED_ROOM = 47,
  RPN_ROOM_INVITATION_SENT = 48,
  RPN_ROOM_INVITATION_WITHDRAWN = 49,
  RPN_ROOM_DESTROYED_ON_MODERATOR_LEFT = 50,
  RPN_CHAT_NOTIFICATION = 51,
  RPN_BITSTREAM_NOTIFICATION = 52,
  RPO_SET_USER_INFO = 53,
  RPN_ROOM_MEMBER_USER_INFO_SET = 54,
  RPO_SET_CUSTOM_MATCH_PROPERTIES = 55,
  RPN_CUSTOM_MATCH_PROPERTIES_SET = 56,
  RPN_INFORMATION_MSG = 57,
  RPN_ROOM_MEMBER_KICKED_FORBACKGROUND = 58,
  RPN_PARTY_MEMBER_JOINED_PARTY = 59,
  RPN_PARTY_MEMBER_LEFT_PARTY = 60,
  RPN_PARTY_MODERATOR_CHANGED = 61,
  RPN_PARTY_EXTERNAL_QUICK_MATCH = 62,
  RPN_PARTY_MEMBER_MIGRATED_TO_PARTY = 63,
  RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY = 64,
  RPO_KICK_PARTY_MEMBER = 65,
  RPN_PARTY_MEMBER_KICKED = 66,
  RPN_ROOM_MEMBER_KICKED_FORINACTIVITY = 67,
};

// Whether a code names a call record (0 to 32, 53, 55, 64, 65) or a notification (the other codes
// below kRoomsOperationCount).
bool IsRoomsCallCode(u32 code);
bool IsRoomsNotificationCode(u32 code);

// Kit tables in rooms records hold at most this many columns.
constexpr u32 kMaxRecordTableColumns = MAX_ROOM_TABLE_COLUMNS;

// The common part of every call record.
class RoomsPluginFunc {
 public:
  virtual ~RoomsPluginFunc() = default;
  // The request half: what a client sends.
  virtual bool SerializeIn(bool write, BitStream* bs) = 0;
  // The whole record: what the server answers.
  virtual bool SerializeOut(bool write, BitStream* bs) = 0;

  // The participant on whose behalf the call runs.
  RakNetGUID userGuid;
  // Used to send the record; travels only in a bitstream call.
  PacketReliability reliability = RELIABLE_ORDERED;
  RoomsErrorCode resultCode = REC_SUCCESS;
};

// The common part of every notification record.
class RoomsPluginNotification {
 public:
  virtual ~RoomsPluginNotification() = default;
  virtual bool SerializeIn(bool write, BitStream* bs) = 0;
  // Nothing: a notification has no second half.
  virtual bool SerializeOut(bool write, BitStream* bs);

  // Set by the server to each receiver before its copy goes.
  RakNetGUID recipient;
};

// ---- call records ----

class CreateRoom_Func : public RoomsPluginFunc {
 public:
  NetworkedRoomCreationParameters networkedRoomCreationParameters;
  RakString gameIdentifier;
  Table initialRoomProperties;
  CPropTable matchProperties;
  CPropTable userInfo;
  // Result.
  RoomID roomId = 0;
  RoomDescriptor roomDescriptor;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class EnterRoom_Func : public RoomsPluginFunc {
 public:
  // For a room to create when the query finds none.
  NetworkedRoomCreationParameters networkedRoomCreationParameters;
  RoomMemberMode roomMemberMode = RMM_ANY_PLAYABLE;
  RoomQuery query;
  RakString gameIdentifier;
  CPropTable matchProperties;
  CPropTable userInfo;
  // Result.
  bool createdRoom = false;
  JoinedRoomResult joinedRoomResult;
  RoomID roomId = 0;

  EnterRoom_Func() { query.AllocateQueries(); }
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class JoinByFilter_Func : public RoomsPluginFunc {
 public:
  RakString gameIdentifier;
  RoomMemberMode roomMemberMode = RMM_ANY_PLAYABLE;
  RoomQuery query;
  CPropTable userInfo;
  // Result.
  JoinedRoomResult joinedRoomResult;

  JoinByFilter_Func() { query.AllocateQueries(); }
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class LeaveRoom_Func : public RoomsPluginFunc {
 public:
  // Result.
  RemoveUserResult removeUserResult;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class GetInvitesToParticipant_Func : public RoomsPluginFunc {
 public:
  // Result.
  dtl::vector<InvitedUser> invitedUsers;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SendInvite_Func : public RoomsPluginFunc {
 public:
  RakNetGUID inviteeGuid;
  bool inviteToSpectatorSlot = false;
  RakString subject;
  RakString body;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class AcceptInvite_Func : public RoomsPluginFunc {
 public:
  RakNetGUID inviteSender;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class StartSpectating_Func : public RoomsPluginFunc {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class StopSpectating_Func : public RoomsPluginFunc {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class GrantModerator_Func : public RoomsPluginFunc {
 public:
  RakNetGUID newModerator;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class ChangeSlotCounts_Func : public RoomsPluginFunc {
 public:
  Slots slots;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetCustomRoomProperties_Func : public RoomsPluginFunc {
 public:
  Table table;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class GetRoomProperties_Func : public RoomsPluginFunc {
 public:
  // Empty: the caller's room, whose name the server writes in.
  RakString roomName;
  // Result.
  RoomDescriptor roomDescriptor;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class ChangeRoomName_Func : public RoomsPluginFunc {
 public:
  RakString newRoomName;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetHiddenFromSearches_Func : public RoomsPluginFunc {
 public:
  bool hiddenFromSearches = false;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetDestroyOnModeratorLeave_Func : public RoomsPluginFunc {
 public:
  bool destroyOnModeratorLeave = false;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetReadyStatus_Func : public RoomsPluginFunc {
 public:
  bool isReady = false;
  // Result.
  dtl::vector<RakNetGUID> readyUsers;
  dtl::vector<RakNetGUID> unreadyUsers;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class GetReadyStatus_Func : public RoomsPluginFunc {
 public:
  // Filled by the server inside the request half.
  dtl::vector<RakString> readyUsers;
  dtl::vector<RakString> unreadyUsers;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetRoomLockState_Func : public RoomsPluginFunc {
 public:
  RoomLockState roomLockState = RLS_NOT_LOCKED;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class GetRoomLockState_Func : public RoomsPluginFunc {
 public:
  // Result.
  RoomLockState roomLockState = RLS_NOT_LOCKED;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class AreAllMembersReady_Func : public RoomsPluginFunc {
 public:
  // Filled by the server inside the request half.
  bool allReady = false;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class KickMember_Func : public RoomsPluginFunc {
 public:
  RakNetGUID kickedMember;
  RakString reason;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class UnbanMember_Func : public RoomsPluginFunc {
 public:
  RakNetGUID bannedMember;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class GetBanReason_Func : public RoomsPluginFunc {
 public:
  RoomID roomId = 0;
  // Filled by the server inside the request half.
  RakString reason;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class AddUserToQuickJoin_Func : public RoomsPluginFunc {
 public:
  RakString gameIdentifier;
  NetworkedQuickJoinUser networkedQuickJoinUser;
  // For a room the match makes for the group.
  NetworkedRoomCreationParameters networkedRoomCreationParameters;
  Table initialRoomProperties;

  AddUserToQuickJoin_Func() { networkedQuickJoinUser.query.AllocateQueries(); }
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class RemoveUserFromQuickJoin_Func : public RoomsPluginFunc {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class IsInQuickJoin_Func : public RoomsPluginFunc {
 public:
  // Filled by the server inside the request half.
  bool isInQuickJoin = false;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SearchByFilter_Func : public RoomsPluginFunc {
 public:
  RakString gameIdentifier;
  bool onlyJoinable = true;
  RoomQuery roomQuery;
  // Result.
  dtl::vector<RoomDescriptor> roomsOutput;

  SearchByFilter_Func() { roomQuery.AllocateQueries(); }
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class ChangeHandle_Func : public RoomsPluginFunc {
 public:
  RakString newHandle;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class Chat_Func : public RoomsPluginFunc {
 public:
  RakString chatMessage;
  // Unassigned: no single recipient.
  RakNetGUID privateMessageRecipient;
  bool chatDirectedToRoom = true;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class Bitstream_Func : public RoomsPluginFunc {
 public:
  BitStream bsToSend;
  RakNetGUID privateMessageRecipient;
  // Carried, used by nobody.
  bool directedToRoom = false;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

// The login: after the fixed part, three optional fields that a writer always writes and a reader
// takes only while the stream holds more than its last byte's padding. The answer repeats the fixed
// part alone.
class Login_Func : public RoomsPluginFunc {
 public:
  RakString userName;
  u32 clientValue = 0;
  dtl::vector<u16> list1;
  dtl::vector<u16> list2;
  dtl::vector<u16> list3;
  // "en" when the request ends before it.
  RakString language = "en";
  // Absent when the request ends before them.
  CPropTable properties1;
  bool hasProperties1 = false;
  CPropTable userInfo;
  bool hasUserInfo = false;
  // Unassigned: no party to join.
  RakNetGUID partyToJoin;
  // Result.
  RakString message;
  PartyDescriptor partyDescriptor;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
  // Code, caller, name, value, lists and language (which a request may leave out).
  bool SerializeFixed(bool write, BitStream* bs, bool languageMayBeMissing);
};

class Logout_Func : public RoomsPluginFunc {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetUserInfo_Func : public RoomsPluginFunc {
 public:
  RakNetGUID targetMember;
  CPropTable userInfo;
  // The table's field as it arrived, forwarded unchanged.
  BitStream userInfoKept;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class SetCustomMatchProperties_Func : public RoomsPluginFunc {
 public:
  CPropTable matchProperties;
  // The table's field as it arrived, forwarded unchanged.
  BitStream matchPropertiesKept;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class AddUserToQuickJoinInvitedParty_Func : public RoomsPluginFunc {
 public:
  RakString gameIdentifier;
  // The party whose queued group the caller joins.
  RakNetGUID partyId;
  // Carried, not used.
  CPropTable partyProperties;
  CPropTable userInfo;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

class KickPartyMember_Func : public RoomsPluginFunc {
 public:
  RakNetGUID targetMember;

  bool SerializeIn(bool write, BitStream* bs) override;
  bool SerializeOut(bool write, BitStream* bs) override;
};

// ---- notification records ----

class QuickJoinExpired_Notification : public RoomsPluginNotification {
 public:
  NetworkedQuickJoinUser networkedQuickJoinUser;

  QuickJoinExpired_Notification() { networkedQuickJoinUser.query.AllocateQueries(); }
  bool SerializeIn(bool write, BitStream* bs) override;
};

class QuickJoinEnteredRoom_Notification : public RoomsPluginNotification {
 public:
  JoinedRoomResult joinedRoomResult;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberStartedSpectating_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID userGuid;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberStoppedSpectating_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID userGuid;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class ModeratorChanged_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID newModerator;
  RakNetGUID oldModerator;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class SlotCountsSet_Notification : public RoomsPluginNotification {
 public:
  Slots slots;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class CustomRoomPropertiesSet_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  Table table;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomNameSet_Notification : public RoomsPluginNotification {
 public:
  RakString oldName;
  RakString newName;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class HiddenFromSearchesSet_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  bool hiddenFromSearches = false;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberReadyStatusSet_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  bool isReady = false;
  RakNetGUID roomMember;
  dtl::vector<RakNetGUID> readyUsers;
  dtl::vector<RakNetGUID> unreadyUsers;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomLockStateSet_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  RoomLockState roomLockState = RLS_NOT_LOCKED;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberKicked_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  RakNetGUID kickedMember;
  RakNetGUID moderator;
  RakString reason;

  bool SerializeIn(bool write, BitStream* bs) override;
};

// Never sent by this server; read as peers send it.
class RoomMemberHandleSet_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID oldHandle;
  RakNetGUID newHandle;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberLeftRoom_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID roomMember;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberJoinedRoom_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  JoinedRoomResult joinedRoomResult;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomInvitationSent_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID invitorGuid;
  RakNetGUID inviteeGuid;
  bool inviteToSpectatorSlot = false;
  RakString subject;
  RakString body;
  RoomID roomId = 0;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomInvitationWithdrawn_Notification : public RoomsPluginNotification {
 public:
  InvitedUser invitedUser;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomDestroyedOnModeratorLeft_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  RakNetGUID oldModerator;
  RoomDescriptor roomDescriptor;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class Chat_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID sender;
  RakNetGUID privateMessageRecipient;
  RakString chatMessage;
  // Empty when no filter changed the message.
  RakString filteredChatMessage;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class Bitstream_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID sender;
  RakNetGUID privateMessageRecipient;
  BitStream bitStreamReceived;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberUserInfoSet_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID roomMember;
  CPropTable userInfo;
  // When set, the field goes as these bytes (a set-user-info call's, as they came).
  BitStream* userInfoKept = nullptr;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class CustomMatchPropertiesSet_Notification : public RoomsPluginNotification {
 public:
  RoomID roomId = 0;
  CPropTable matchProperties;
  // When set, the field goes as these bytes (a set-match-properties call's, as they came).
  BitStream* matchPropertiesKept = nullptr;

  bool SerializeIn(bool write, BitStream* bs) override;
};

// No recipient on the wire.
class InformationMsg_Notification : public RoomsPluginNotification {
 public:
  RakString message;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberKickedForBackground_Notification : public RoomsPluginNotification {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
};

class PartyMemberJoinedParty_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID partyMember;
  PartyDescriptor partyDescriptor;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class PartyMemberLeftParty_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID partyMember;
  RakNetGUID partyId;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class PartyModeratorChanged_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID newLeader;
  RakNetGUID partyId;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class PartyExternalQuickMatch_Notification : public RoomsPluginNotification {
 public:
  RakNetGUID partyId;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class PartyMemberMigratedToParty_Notification : public RoomsPluginNotification {
 public:
  PartyDescriptor partyDescriptor;

  bool SerializeIn(bool write, BitStream* bs) override;
};

class PartyMemberKicked_Notification : public RoomsPluginNotification {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
};

class RoomMemberKickedForInactivity_Notification : public RoomsPluginNotification {
 public:
  bool SerializeIn(bool write, BitStream* bs) override;
};

// A record of the code with default fields (engine allocator, category 0; free it with
// DestroyRoomsRecord); null for a code of the other family or past 67.
RoomsPluginFunc* CreateRoomsFunc(u32 code);
RoomsPluginNotification* CreateRoomsNotification(u32 code);
void DestroyRoomsRecord(RoomsPluginFunc* record);
void DestroyRoomsRecord(RoomsPluginNotification* record);

}  // namespace qoz::com::kit
