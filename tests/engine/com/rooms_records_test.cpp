// The rooms call and notification records: every code written, read back and written again to the
// same bits, every cut stream refused, and the records whose layout has a twist (the login's
// optional tail, the information message without recipient, forwarded tables, bit blocks).
#include <gtest/gtest.h>

#include "RoomsTest.h"
#include "com/rooms/RoomsRecords.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
using test::Rated;
using test::SameBits;

struct RoomsRecords : test::RoomsTest {};

RakNetGUID G(u64 n) { return RakNetGUID(0x0102030400000000ull + n); }

void SampleTable(Table& table) {
  table.AddColumn("Map", Table::STRING);
  table.AddColumn("Level", Table::NUMERIC);
  Table::Row* row = table.AddRow(3);
  row->UpdateCell(0, "Docks");
  row->UpdateCell(1, 7.5);
}

void SampleDescriptor(RoomDescriptor& room) {
  room.roomLockState = RLS_PLAYERS_LOCKED;
  room.lobbyRoomId = 42;
  room.hiddenFromSearches = true;
  room.inviteToSpectatorSlotPermission = 3;
  RoomMemberDescriptor member;
  member.name = "Quill";
  member.roomMemberMode = RMM_RESERVED;
  member.isReady = true;
  member.systemAddress = SystemAddress(0x7F000001u, 4000);
  member.guid = G(1);
  member.loginValue = 77;
  member.loginList2 = test::U16List({5000, 5001});
  member.memberIndex = 2;
  member.userInfo = Rated(1300);
  room.roomMemberList.push_back(member);
  room.banList.push_back({G(2), "spam"});
  SampleTable(room.roomProperties);
  room.matchProperties = Rated(9);
}

void SampleJoined(JoinedRoomResult& joined) {
  joined.acceptedInvitorGuid = G(3);
  joined.joiningMemberGuid = G(4);
  joined.joiningMemberAddress = SystemAddress(0x0A000002u, 5000);
  SampleDescriptor(joined.roomDescriptor);
}

void SampleQuickJoin(NetworkedQuickJoinUser& user) {
  user.query.AddQuery_NUMERIC("Total Slots", 4, Table::QF_GREATER_THAN_EQ);
  user.query.AddQuery_STRING("Map", "Docks");
  user.timeout = 15000;
  user.minimumPlayers = 4;
  user.matchProperties = Rated(2);
  user.userInfo = Rated(1500);
}

void SampleInvite(InvitedUser& invite) {
  invite.roomId = 8;
  invite.invitor = G(5);
  invite.target = G(6);
  invite.subject = "come";
  invite.body = "now";
  invite.invitedAsSpectator = true;
}

void SampleParty(PartyDescriptor& party) {
  party.partyId = RakNetGUID(1);
  party.leaderGuid = G(7);
  party.members.push_back({Rated(11), G(7)});
  party.members.push_back({Rated(12), G(8)});
}

void SampleCreation(NetworkedRoomCreationParameters& parameters) {
  parameters.slots = {3, 1, 2};
  parameters.destroyOnModeratorLeave = true;
  parameters.inviteToRoomPermission = 2;
  parameters.roomName = "The docks";
}

// Every field away from its default, request and result halves alike.
void Fill(RoomsPluginFunc* func) {
  func->userGuid = G(100);
  func->resultCode = REC_NOT_LOGGED_IN;
  if (auto* r = dynamic_cast<CreateRoom_Func*>(func)) {
    SampleCreation(r->networkedRoomCreationParameters);
    r->gameIdentifier = "Quillbrawler";
    SampleTable(r->initialRoomProperties);
    r->matchProperties = Rated(1);
    r->userInfo = Rated(2);
    r->roomId = 9;
    SampleDescriptor(r->roomDescriptor);
  } else if (auto* r = dynamic_cast<EnterRoom_Func*>(func)) {
    SampleCreation(r->networkedRoomCreationParameters);
    r->roomMemberMode = RMM_SPECTATOR_PUBLIC;
    r->query.AddQuery_NUMERIC("Level", 3);
    r->gameIdentifier = "Quillbrawler";
    r->matchProperties = Rated(1);
    r->userInfo = Rated(2);
    r->createdRoom = true;
    SampleJoined(r->joinedRoomResult);
    r->roomId = 10;
  } else if (auto* r = dynamic_cast<JoinByFilter_Func*>(func)) {
    r->gameIdentifier = "Quillbrawler";
    r->roomMemberMode = RMM_PUBLIC;
    r->query.AddQuery_STRING("Map", "Docks");
    r->userInfo = Rated(3);
    SampleJoined(r->joinedRoomResult);
  } else if (auto* r = dynamic_cast<LeaveRoom_Func*>(func)) {
    r->removeUserResult.removedFromRoom = true;
    r->removeUserResult.roomId = 5;
    r->removeUserResult.removedUserGuid = G(9);
    r->removeUserResult.gotNewModerator = true;
    InvitedUser invite;
    SampleInvite(invite);
    r->removeUserResult.clearedInvitations.push_back(invite);
  } else if (auto* r = dynamic_cast<GetInvitesToParticipant_Func*>(func)) {
    InvitedUser invite;
    SampleInvite(invite);
    r->invitedUsers.push_back(invite);
    r->invitedUsers.push_back(invite);
  } else if (auto* r = dynamic_cast<SendInvite_Func*>(func)) {
    r->inviteeGuid = G(10);
    r->inviteToSpectatorSlot = true;
    r->subject = "hi";
    r->body = "join";
  } else if (auto* r = dynamic_cast<AcceptInvite_Func*>(func)) {
    r->inviteSender = G(11);
    r->roomId = 12;
  } else if (auto* r = dynamic_cast<GrantModerator_Func*>(func)) {
    r->newModerator = G(12);
  } else if (auto* r = dynamic_cast<ChangeSlotCounts_Func*>(func)) {
    r->slots = {5, 0, 1};
  } else if (auto* r = dynamic_cast<SetCustomRoomProperties_Func*>(func)) {
    SampleTable(r->table);
  } else if (auto* r = dynamic_cast<GetRoomProperties_Func*>(func)) {
    r->roomName = "Docks";
    SampleDescriptor(r->roomDescriptor);
  } else if (auto* r = dynamic_cast<ChangeRoomName_Func*>(func)) {
    r->newRoomName = "Pier";
  } else if (auto* r = dynamic_cast<SetHiddenFromSearches_Func*>(func)) {
    r->hiddenFromSearches = true;
  } else if (auto* r = dynamic_cast<SetDestroyOnModeratorLeave_Func*>(func)) {
    r->destroyOnModeratorLeave = true;
  } else if (auto* r = dynamic_cast<SetReadyStatus_Func*>(func)) {
    r->isReady = true;
    r->readyUsers.push_back(G(13));
    r->unreadyUsers.push_back(G(14));
    r->unreadyUsers.push_back(G(15));
  } else if (auto* r = dynamic_cast<GetReadyStatus_Func*>(func)) {
    r->readyUsers.push_back("ana");
    r->unreadyUsers.push_back("bo");
  } else if (auto* r = dynamic_cast<SetRoomLockState_Func*>(func)) {
    r->roomLockState = RLS_ALL_LOCKED;
  } else if (auto* r = dynamic_cast<GetRoomLockState_Func*>(func)) {
    r->roomLockState = RLS_PLAYERS_LOCKED;
  } else if (auto* r = dynamic_cast<AreAllMembersReady_Func*>(func)) {
    r->allReady = true;
  } else if (auto* r = dynamic_cast<KickMember_Func*>(func)) {
    r->kickedMember = G(16);
    r->reason = "afk";
  } else if (auto* r = dynamic_cast<UnbanMember_Func*>(func)) {
    r->bannedMember = G(17);
  } else if (auto* r = dynamic_cast<GetBanReason_Func*>(func)) {
    r->roomId = 13;
    r->reason = "cheat";
  } else if (auto* r = dynamic_cast<AddUserToQuickJoin_Func*>(func)) {
    r->gameIdentifier = "Quillbrawler";
    SampleQuickJoin(r->networkedQuickJoinUser);
    SampleCreation(r->networkedRoomCreationParameters);
    SampleTable(r->initialRoomProperties);
  } else if (auto* r = dynamic_cast<IsInQuickJoin_Func*>(func)) {
    r->isInQuickJoin = true;
  } else if (auto* r = dynamic_cast<SearchByFilter_Func*>(func)) {
    r->gameIdentifier = "Quillbrawler";
    r->onlyJoinable = false;
    r->roomQuery.AddQuery_NUMERIC("Level", 2, Table::QF_LESS_THAN);
    r->roomsOutput.emplace_back();
    SampleDescriptor(r->roomsOutput[0]);
    r->roomsOutput.emplace_back();
  } else if (auto* r = dynamic_cast<ChangeHandle_Func*>(func)) {
    r->newHandle = "nib";
  } else if (auto* r = dynamic_cast<Chat_Func*>(func)) {
    r->chatMessage = "gg";
    r->privateMessageRecipient = G(18);
    r->chatDirectedToRoom = false;
  } else if (auto* r = dynamic_cast<Bitstream_Func*>(func)) {
    const u8 payload[] = {0xA5, 0x5A};
    r->bsToSend.WriteBits(payload, 13, false);
    r->privateMessageRecipient = G(19);
    r->directedToRoom = true;
    r->reliability = UNRELIABLE_SEQUENCED;
  } else if (auto* r = dynamic_cast<Login_Func*>(func)) {
    r->userName = "quill";
    r->clientValue = 0x01020304;
    r->list1 = test::U16List({1, 2});
    r->list2 = test::U16List({3});
    r->list3 = test::U16List({4, 5, 6});
    r->language = "es";
    r->properties1 = Rated(20);
    r->userInfo = Rated(21);
    r->partyToJoin = RakNetGUID(3);
    r->message = "hola";
    SampleParty(r->partyDescriptor);
  } else if (auto* r = dynamic_cast<SetUserInfo_Func*>(func)) {
    r->targetMember = G(20);
    r->userInfo = Rated(22);
  } else if (auto* r = dynamic_cast<SetCustomMatchProperties_Func*>(func)) {
    r->matchProperties = Rated(23);
  } else if (auto* r = dynamic_cast<AddUserToQuickJoinInvitedParty_Func*>(func)) {
    r->gameIdentifier = "Quillbrawler";
    r->partyId = RakNetGUID(4);
    r->partyProperties = Rated(24);
    r->userInfo = Rated(25);
  } else if (auto* r = dynamic_cast<KickPartyMember_Func*>(func)) {
    r->targetMember = G(21);
  }
}

void Fill(RoomsPluginNotification* notification) {
  notification->recipient = G(200);
  if (auto* r = dynamic_cast<QuickJoinExpired_Notification*>(notification)) {
    SampleQuickJoin(r->networkedQuickJoinUser);
  } else if (auto* r = dynamic_cast<QuickJoinEnteredRoom_Notification*>(notification)) {
    SampleJoined(r->joinedRoomResult);
  } else if (auto* r = dynamic_cast<RoomMemberStartedSpectating_Notification*>(notification)) {
    r->userGuid = G(30);
    r->roomId = 31;
  } else if (auto* r = dynamic_cast<RoomMemberStoppedSpectating_Notification*>(notification)) {
    r->userGuid = G(32);
    r->roomId = 33;
  } else if (auto* r = dynamic_cast<ModeratorChanged_Notification*>(notification)) {
    r->newModerator = G(34);
    r->oldModerator = G(35);
    r->roomId = 36;
  } else if (auto* r = dynamic_cast<SlotCountsSet_Notification*>(notification)) {
    r->slots = {2, 2, 2};
    r->roomId = 37;
  } else if (auto* r = dynamic_cast<CustomRoomPropertiesSet_Notification*>(notification)) {
    r->roomId = 38;
    SampleTable(r->table);
  } else if (auto* r = dynamic_cast<RoomNameSet_Notification*>(notification)) {
    r->oldName = "a";
    r->newName = "b";
    r->roomId = 39;
  } else if (auto* r = dynamic_cast<HiddenFromSearchesSet_Notification*>(notification)) {
    r->roomId = 40;
    r->hiddenFromSearches = true;
  } else if (auto* r = dynamic_cast<RoomMemberReadyStatusSet_Notification*>(notification)) {
    r->roomId = 41;
    r->isReady = true;
    r->roomMember = G(42);
    r->readyUsers.push_back(G(42));
    r->unreadyUsers.push_back(G(43));
  } else if (auto* r = dynamic_cast<RoomLockStateSet_Notification*>(notification)) {
    r->roomId = 44;
    r->roomLockState = RLS_ALL_LOCKED;
  } else if (auto* r = dynamic_cast<RoomMemberKicked_Notification*>(notification)) {
    r->roomId = 45;
    r->kickedMember = G(46);
    r->moderator = G(47);
    r->reason = "rude";
  } else if (auto* r = dynamic_cast<RoomMemberHandleSet_Notification*>(notification)) {
    r->oldHandle = G(48);
    r->newHandle = G(49);
    r->roomId = 50;
  } else if (auto* r = dynamic_cast<RoomMemberLeftRoom_Notification*>(notification)) {
    r->roomMember = G(51);
    r->roomId = 52;
  } else if (auto* r = dynamic_cast<RoomMemberJoinedRoom_Notification*>(notification)) {
    r->roomId = 53;
    SampleJoined(r->joinedRoomResult);
  } else if (auto* r = dynamic_cast<RoomInvitationSent_Notification*>(notification)) {
    r->invitorGuid = G(54);
    r->inviteeGuid = G(55);
    r->inviteToSpectatorSlot = true;
    r->subject = "s";
    r->body = "b";
    r->roomId = 56;
  } else if (auto* r = dynamic_cast<RoomInvitationWithdrawn_Notification*>(notification)) {
    SampleInvite(r->invitedUser);
  } else if (auto* r = dynamic_cast<RoomDestroyedOnModeratorLeft_Notification*>(notification)) {
    r->roomId = 57;
    r->oldModerator = G(58);
    SampleDescriptor(r->roomDescriptor);
  } else if (auto* r = dynamic_cast<Chat_Notification*>(notification)) {
    r->sender = G(59);
    r->privateMessageRecipient = G(60);
    r->chatMessage = "darn";
    r->filteredChatMessage = "****";
  } else if (auto* r = dynamic_cast<Bitstream_Notification*>(notification)) {
    r->sender = G(61);
    r->privateMessageRecipient = G(62);
    const u8 payload[] = {0xFF, 0x01, 0x80};
    r->bitStreamReceived.WriteBits(payload, 17, false);
  } else if (auto* r = dynamic_cast<RoomMemberUserInfoSet_Notification*>(notification)) {
    r->roomMember = G(63);
    r->userInfo = Rated(26);
  } else if (auto* r = dynamic_cast<CustomMatchPropertiesSet_Notification*>(notification)) {
    r->roomId = 64;
    r->matchProperties = Rated(27);
  } else if (auto* r = dynamic_cast<InformationMsg_Notification*>(notification)) {
    r->message = "Servidor en mantenimiento";
  } else if (auto* r = dynamic_cast<PartyMemberJoinedParty_Notification*>(notification)) {
    r->partyMember = G(65);
    SampleParty(r->partyDescriptor);
  } else if (auto* r = dynamic_cast<PartyMemberLeftParty_Notification*>(notification)) {
    r->partyMember = G(66);
    r->partyId = RakNetGUID(5);
  } else if (auto* r = dynamic_cast<PartyModeratorChanged_Notification*>(notification)) {
    r->newLeader = G(67);
    r->partyId = RakNetGUID(6);
  } else if (auto* r = dynamic_cast<PartyExternalQuickMatch_Notification*>(notification)) {
    r->partyId = RakNetGUID(7);
  } else if (auto* r = dynamic_cast<PartyMemberMigratedToParty_Notification*>(notification)) {
    SampleParty(r->partyDescriptor);
  }
}

// Writes a record, reads it into a fresh one, writes that again to the same bits, and refuses
// every shorter stream.
template <class Make, class Destroy, class Io>
void RoundTrip(u32 code, Make make, Destroy destroy, Io io, bool checkCuts, const char* half) {
  auto* sent = make(code);
  ASSERT_NE(sent, nullptr) << code;
  Fill(sent);
  BitStream wire;
  ASSERT_TRUE(io(sent, true, &wire)) << RoomsOperationName(code) << " " << half;
  EXPECT_EQ(wire.GetData()[0], code);
  const u32 bits = wire.GetNumberOfBitsUsed();
  auto* back = make(code);
  ASSERT_TRUE(io(back, false, &wire)) << RoomsOperationName(code) << " " << half;
  EXPECT_EQ(wire.GetNumberOfUnreadBits(), 0u) << RoomsOperationName(code);
  BitStream again;
  ASSERT_TRUE(io(back, true, &again)) << RoomsOperationName(code);
  EXPECT_TRUE(SameBits(again, wire)) << RoomsOperationName(code) << " " << half;
  for (u32 cut = 0; checkCuts && cut < bits; cut += (bits > 4000 ? 5 : 1)) {
    BitStream shorter(wire.GetData(), wire.GetNumberOfBytesUsed(), true);
    shorter.SetWriteOffset(cut);
    auto* part = make(code);
    EXPECT_FALSE(io(part, false, &shorter)) << RoomsOperationName(code) << " " << half << " cut at " << cut << " of "
                                            << bits;
    destroy(part);
  }
  destroy(sent);
  destroy(back);
}

TEST_F(RoomsRecords, EveryCodeComesBackAndACutStreamIsRefused) {
  u32 calls = 0, notifications = 0;
  for (u32 code = 0; code < kRoomsOperationCount; ++code) {
    ASSERT_NE(IsRoomsCallCode(code), IsRoomsNotificationCode(code)) << code;
    if (IsRoomsCallCode(code)) {
      ++calls;
      EXPECT_EQ(CreateRoomsNotification(code), nullptr);
      auto destroy = [](RoomsPluginFunc* r) { DestroyRoomsRecord(r); };
      // The login's request ends in optional fields: its cuts have a test of their own.
      RoundTrip(code, CreateRoomsFunc, destroy,
                [](RoomsPluginFunc* r, bool w, BitStream* b) { return r->SerializeIn(w, b); }, code != RPO_LOGIN,
                "request");
      RoundTrip(code, CreateRoomsFunc, destroy,
                [](RoomsPluginFunc* r, bool w, BitStream* b) { return r->SerializeOut(w, b); }, true, "answer");
    } else {
      ++notifications;
      EXPECT_EQ(CreateRoomsFunc(code), nullptr);
      RoundTrip(code, CreateRoomsNotification, [](RoomsPluginNotification* r) { DestroyRoomsRecord(r); },
                [](RoomsPluginNotification* r, bool w, BitStream* b) { return r->SerializeIn(w, b); }, true,
                "notification");
    }
  }
  EXPECT_EQ(calls, 37u);
  EXPECT_EQ(notifications, 31u);
  EXPECT_EQ(CreateRoomsFunc(68), nullptr);
  EXPECT_EQ(CreateRoomsNotification(68), nullptr);
}

// A login request may end after its lists, its language or either table: what is missing reads
// as absent. A field begun and not finished refuses the request. The answer repeats the fixed part.
TEST_F(RoomsRecords, TheLoginRequestEndsWhereItsWriterStopped) {
  Login_Func sent;
  Fill(&sent);
  BitStream fixed;
  ASSERT_TRUE(sent.SerializeFixed(true, &fixed, false));
  BitStream language;
  sent.language.Serialize(&language);
  BitStream whole;
  ASSERT_TRUE(sent.SerializeIn(true, &whole));
  BitStream table;
  SerializePropTable(true, &table, sent.properties1);
  const u32 afterLists = fixed.GetNumberOfBitsUsed() - language.GetNumberOfBitsUsed();
  const u32 afterLanguage = fixed.GetNumberOfBitsUsed();
  const u32 afterFirst = afterLanguage + table.GetNumberOfBitsUsed();
  struct Case {
    u32 bits;
    bool read;
    const char* language;
    bool first, second, party;
  } cases[] = {
      {afterLists, true, "en", false, false, false},
      {afterLanguage, true, "es", false, false, false},
      {afterFirst, true, "es", true, false, false},
      {whole.GetNumberOfBitsUsed() - 64, true, "es", true, true, false},
      {whole.GetNumberOfBitsUsed(), true, "es", true, true, true},
      {afterLanguage + 40, false, "", false, false, false},
      {whole.GetNumberOfBitsUsed() - 30, false, "", false, false, false},
  };
  for (const Case& c : cases) {
    // As a packet: whole bytes, the last one padded.
    BitStream cut;
    cut.WriteBits(whole.GetData(), c.bits, false);
    BitStream packet(cut.GetData(), cut.GetNumberOfBytesUsed(), true);
    Login_Func back;
    ASSERT_EQ(back.SerializeIn(false, &packet), c.read) << c.bits;
    if (!c.read) continue;
    EXPECT_EQ(back.userName, RakString("quill"));
    EXPECT_EQ(back.list3.size(), 3u);
    EXPECT_EQ(back.language, RakString(c.language)) << c.bits;
    EXPECT_EQ(back.hasProperties1, c.first) << c.bits;
    EXPECT_EQ(back.hasUserInfo, c.second) << c.bits;
    EXPECT_EQ(back.partyToJoin.IsAssigned(), c.party) << c.bits;
  }

  BitStream answer;
  ASSERT_TRUE(sent.SerializeOut(true, &answer));
  BitStream expected;
  sent.SerializeFixed(true, &expected, false);
  expected.Write(u32(REC_NOT_LOGGED_IN));
  sent.message.Serialize(&expected);
  SerializePartyDescriptor(true, &expected, sent.partyDescriptor);
  EXPECT_TRUE(SameBits(answer, expected));
}

TEST_F(RoomsRecords, LayoutsWithATwist) {
  // 57 carries its text right after the code; every other notification a recipient first.
  InformationMsg_Notification info;
  Fill(&info);
  BitStream infoBits;
  info.SerializeIn(true, &infoBits);
  EXPECT_EQ(infoBits.GetNumberOfBitsUsed(), 8u + 16 + 8 * info.message.GetLength());
  EXPECT_EQ(infoBits.GetData()[2], info.message.GetLength());
  RoomMemberStartedSpectating_Notification started;
  RoomMemberStoppedSpectating_Notification stopped;
  BitStream startedBits, stoppedBits;
  started.SerializeIn(true, &startedBits);
  stopped.SerializeIn(true, &stoppedBits);
  EXPECT_EQ(startedBits.GetData()[0], 35);
  EXPECT_EQ(stoppedBits.GetData()[0], 36);
  EXPECT_EQ(startedBits.GetNumberOfBitsUsed(), 8u + 64 + 64 + 32);

  // A forwarded table goes on as the caller's bytes, whatever the server's copy became.
  SetUserInfo_Func call;
  Fill(&call);
  BitStream callBits;
  ASSERT_TRUE(call.SerializeIn(true, &callBits));
  SetUserInfo_Func received;
  ASSERT_TRUE(received.SerializeIn(false, &callBits));
  ASSERT_GT(received.userInfoKept.GetNumberOfBitsUsed(), 0u);
  RoomMemberUserInfoSet_Notification forward;
  forward.userInfo = Rated(1);
  forward.userInfoKept = &received.userInfoKept;
  BitStream forwarded, expected;
  ASSERT_TRUE(forward.SerializeIn(true, &forwarded));
  expected.Write(u8(RPN_ROOM_MEMBER_USER_INFO_SET));
  expected.Write(forward.recipient);
  expected.Write(forward.roomMember);
  SerializePropTable(true, &expected, call.userInfo);
  EXPECT_TRUE(SameBits(forwarded, expected));

  // A bit block keeps its exact length; its count cannot claim more than the stream holds.
  Bitstream_Notification bits;
  Fill(&bits);
  BitStream blockWire;
  ASSERT_TRUE(bits.SerializeIn(true, &blockWire));
  Bitstream_Notification bitsBack;
  ASSERT_TRUE(bitsBack.SerializeIn(false, &blockWire));
  EXPECT_EQ(bitsBack.bitStreamReceived.GetNumberOfBitsUsed(), 17u);
  EXPECT_TRUE(SameBits(bitsBack.bitStreamReceived, bits.bitStreamReceived));
  BitStream lying;
  lying.Write(u8(RPN_BITSTREAM_NOTIFICATION));
  lying.Write(u64(1));
  lying.Write(u64(2));
  lying.Write(u64(3));
  lying.Write(u32(0xFFFFFFFF));
  lying.Write(u32(0));
  EXPECT_FALSE(bitsBack.SerializeIn(false, &lying));

  // A record read under another code's number is refused.
  BitStream other;
  other.Write(u8(RPN_ROOM_MEMBER_USER_INFO_SET));
  other.Write(u64(1));
  other.Write(u32(2));
  other.Write1();
  RoomMemberReadyStatusSet_Notification ready;
  EXPECT_FALSE(ready.SerializeIn(false, &other));

  // Queries of records read from the wire are their own, not the process's shared array.
  SearchByFilter_Func search;
  EXPECT_TRUE(search.roomQuery.queriesOwned);
  EXPECT_NE(search.roomQuery.queries, RoomQuery::GetSharedQueries());
}

}  // namespace
