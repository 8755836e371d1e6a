#pragma once
// The fixture of the rooms container's tests: participants with stable addresses, user
// information with or without a rating, and a container with one title.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "ComTest.h"
#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsContainer.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {

inline dtl::vector<u16> U16List(std::initializer_list<u16> values) {
  dtl::vector<u16> list;
  for (u16 v : values) list.push_back(v);
  return list;
}

// The written bits alike (what lies past the last bit is not compared).
inline bool SameBits(const com::kit::BitStream& a, const com::kit::BitStream& b) {
  if (a.GetNumberOfBitsUsed() != b.GetNumberOfBitsUsed()) return false;
  for (u32 i = 0; i < a.GetNumberOfBitsUsed(); ++i)
    if (((a.GetData()[i / 8] >> (7 - i % 8)) & 1) != ((b.GetData()[i / 8] >> (7 - i % 8)) & 1)) return false;
  return true;
}

// User information rated so (and value + 1 for matching only).
inline CPropTable Rated(s32 value) {
  CPropTable table;
  table.CreateBody();
  comTableInfo::SetQuickMatchFilter(table, value, value + 1);
  return table;
}

struct RoomsTest : ComTest {
  std::deque<com::kit::RoomsParticipant> participants;
  std::deque<com::kit::Party> parties;
  std::optional<com::kit::AllGamesRoomsContainer> rooms;

  void SetUp() override {
    ComTest::SetUp();
    rooms.emplace();
    ASSERT_EQ(rooms->AddTitle("Quillbrawler"), com::kit::REC_SUCCESS);
  }
  void TearDown() override {
    // Rooms let their members go before the participants do.
    rooms.reset();
    parties.clear();
    participants.clear();
    ComTest::TearDown();
  }

  com::kit::RoomsParticipant* Participant(const char* name = "player") {
    com::kit::RoomsParticipant& p = participants.emplace_back();
    p.name = name;
    p.guid = com::kit::RakNetGUID(1000 + participants.size());
    return &p;
  }
  // A party of count new participants, the first its leader.
  com::kit::Party* NewParty(u32 count, u64 id = 0) {
    com::kit::Party& party = parties.emplace_back();
    party.id = com::kit::RakNetGUID(id ? id : 500 + parties.size());
    for (u32 i = 0; i < count; ++i) {
      com::kit::RoomsParticipant* member = Participant();
      member->party = &party;
      party.members.push_back(member);
    }
    party.leader = count ? party.members[0] : nullptr;
    return &party;
  }
  // User information with "QuickMatchFilter_MyRealValue" (and the matching-only rating) when given.
  static CPropTable Info(std::optional<s32> realValue = std::nullopt, s32 onlyForQuickMatch = -1) {
    CPropTable table;
    table.CreateBody();
    if (realValue) comTableInfo::SetQuickMatchFilter(table, *realValue, onlyForQuickMatch);
    return table;
  }
  com::kit::PerGameRoomsContainer* Title(const char* name = "Quillbrawler") {
    return rooms->GetPerGameRoomsContainer(name);
  }
  // A room of the title made by a new moderator, with the given slots.
  com::kit::Room* MakeRoom(const char* name, com::kit::Slots slots = {4, 2, 2}, CPropTable moderatorInfo = Info(),
                           const char* title = "Quillbrawler", CPropTable match = CPropTable()) {
    com::kit::RoomCreationParameters parameters;
    parameters.firstUser = Participant("moderator");
    parameters.gameIdentifier = title;
    parameters.networkedRoomCreationParameters.roomName = name;
    parameters.networkedRoomCreationParameters.slots = slots;
    if (rooms->CreateRoom(&parameters, match, moderatorInfo) != com::kit::REC_SUCCESS) return nullptr;
    return parameters.roomOutput;
  }
};

}  // namespace qoz::test

// Every code of the rooms protocol with the callback it names and the record it carries: the calls
// (a request and its answer), then the notifications.
#define ROOMS_CALLS(X) \
  X(0, CreateRoom, CreateRoom_Func) \
  X(1, EnterRoom, EnterRoom_Func) \
  X(2, JoinByFilter, JoinByFilter_Func) \
  X(3, LeaveRoom, LeaveRoom_Func) \
  X(4, GetInvitesToParticipant, GetInvitesToParticipant_Func) \
  X(5, SendInvite, SendInvite_Func) \
  X(6, AcceptInvite, AcceptInvite_Func) \
  X(7, StartSpectating, StartSpectating_Func) \
  X(8, StopSpectating, StopSpectating_Func) \
  X(9, GrantModerator, GrantModerator_Func) \
  X(10, ChangeSlotCounts, ChangeSlotCounts_Func) \
  X(11, SetCustomRoomProperties, SetCustomRoomProperties_Func) \
  X(12, GetRoomProperties, GetRoomProperties_Func) \
  X(13, ChangeRoomName, ChangeRoomName_Func) \
  X(14, SetHiddenFromSearches, SetHiddenFromSearches_Func) \
  X(15, SetDestroyOnModeratorLeave, SetDestroyOnModeratorLeave_Func) \
  X(16, SetReadyStatus, SetReadyStatus_Func) \
  X(17, GetReadyStatus, GetReadyStatus_Func) \
  X(18, SetRoomLockState, SetRoomLockState_Func) \
  X(19, GetRoomLockState, GetRoomLockState_Func) \
  X(20, AreAllMembersReady, AreAllMembersReady_Func) \
  X(21, KickMember, KickMember_Func) \
  X(22, UnbanMember, UnbanMember_Func) \
  X(23, GetBanReason, GetBanReason_Func) \
  X(24, AddUserToQuickJoin, AddUserToQuickJoin_Func) \
  X(25, RemoveUserFromQuickJoin, RemoveUserFromQuickJoin_Func) \
  X(26, IsInQuickJoin, IsInQuickJoin_Func) \
  X(27, SearchByFilter, SearchByFilter_Func) \
  X(28, ChangeHandle, ChangeHandle_Func) \
  X(29, Chat, Chat_Func) \
  X(30, Bitstream, Bitstream_Func) \
  X(31, Login, Login_Func) \
  X(32, Logout, Logout_Func) \
  X(53, SetUserInfo, SetUserInfo_Func) \
  X(55, SetCustomMatchProperties, SetCustomMatchProperties_Func) \
  X(64, AddUserToQuickJoinInvitedParty, AddUserToQuickJoinInvitedParty_Func) \
  X(65, KickPartyMember, KickPartyMember_Func)
#define ROOMS_NOTIFICATIONS(X) \
  X(33, QuickJoinExpired, QuickJoinExpired_Notification) \
  X(34, QuickJoinEnteredRoom, QuickJoinEnteredRoom_Notification) \
  X(35, RoomMemberStartedSpectating, RoomMemberStartedSpectating_Notification) \
  X(36, RoomMemberStoppedSpectating, RoomMemberStoppedSpectating_Notification) \
  X(37, ModeratorChanged, ModeratorChanged_Notification) \
  X(38, SlotCountsSet, SlotCountsSet_Notification) \
  X(39, CustomRoomPropertiesSet, CustomRoomPropertiesSet_Notification) \
  X(40, RoomNameSet, RoomNameSet_Notification) \
  X(41, HiddenFromSearchesSet, HiddenFromSearchesSet_Notification) \
  X(42, RoomMemberReadyStatusSet, RoomMemberReadyStatusSet_Notification) \
  X(43, RoomLockStateSet, RoomLockStateSet_Notification) \
  X(44, RoomMemberKicked, RoomMemberKicked_Notification) \
  X(45, RoomMemberHandleSet, RoomMemberHandleSet_Notification) \
  X(46, RoomMemberLeftRoom, RoomMemberLeftRoom_Notification) \
  X(47, RoomMemberJoinedRoom, RoomMemberJoinedRoom_Notification) \
  X(48, RoomInvitationSent, RoomInvitationSent_Notification) \
  X(49, RoomInvitationWithdrawn, RoomInvitationWithdrawn_Notification) \
  X(50, RoomDestroyedOnModeratorLeft, RoomDestroyedOnModeratorLeft_Notification) \
  X(51, ChatNotification, Chat_Notification) \
  X(52, BitstreamNotification, Bitstream_Notification) \
  X(54, RoomMemberUserInfoSet, RoomMemberUserInfoSet_Notification) \
  X(56, CustomMatchPropertiesSet, CustomMatchPropertiesSet_Notification) \
  X(57, InformationMsg, InformationMsg_Notification) \
  X(58, RoomMemberKickedForBackground, RoomMemberKickedForBackground_Notification) \
  X(59, PartyMemberJoinedParty, PartyMemberJoinedParty_Notification) \
  X(60, PartyMemberLeftParty, PartyMemberLeftParty_Notification) \
  X(61, PartyModeratorChanged, PartyModeratorChanged_Notification) \
  X(62, PartyExternalQuickMatch, PartyExternalQuickMatch_Notification) \
  X(63, PartyMemberMigratedToParty, PartyMemberMigratedToParty_Notification) \
  X(66, PartyMemberKicked, PartyMemberKicked_Notification) \
  X(67, RoomMemberKickedForInactivity, RoomMemberKickedForInactivity_Notification)
#define ROOMS_CODES(X) ROOMS_CALLS(X) ROOMS_NOTIFICATIONS(X)
