// The rooms container's data model: room ids, member indexes, the slot columns, ratings, the
// moderator, dead rooms, lookups and statistics, room queries and the participant's clocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "RoomsTest.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsWire.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
using Col = DefaultRoomColumns;

struct RoomsContainer : test::RoomsTest {};

std::string Printed(const std::function<void()>& work) {
  ::testing::internal::CaptureStdout();
  work();
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(RoomsContainer, AFailedCheckPrintsFileLineAndConditionAndGoesOn) {
  EXPECT_EQ(Printed([] { RoomsAssertFailed("/src/com/rooms/Room.cpp", 42, "agrc"); }), "assert Room.cpp:42 agrc\n");
  bool went = false;
  EXPECT_EQ(Printed([&] { went = !QOZ_ROOMS_ASSERT(1 + 1 == 3); }).rfind("assert ", 0), 0u);
  EXPECT_TRUE(went);
}

TEST_F(RoomsContainer, TheNextRoomIdAdvancesOnlyWhenARoomIsMade) {
  RoomCreationParameters parameters;
  parameters.firstUser = Participant();
  parameters.gameIdentifier = "Quillbrawler";
  parameters.networkedRoomCreationParameters.roomName = "Inkpot";
  parameters.networkedRoomCreationParameters.slots = {4, 0, 0};

  // The id 1 already has a row: the request fails and leaves the id for the next one.
  ASSERT_NE(Title()->roomsTable.AddRow(1), nullptr);
  EXPECT_EQ(rooms->CreateRoom(&parameters, Info(), Info()), REC_ROOM_CREATION_PARAMETERS_LOBBY_ROOM_ID_DUPLICATED);
  EXPECT_EQ(rooms->nextRoomId, 1u);
  EXPECT_FALSE(parameters.createdRoom);
  EXPECT_EQ(parameters.roomOutput, nullptr);
  EXPECT_EQ(parameters.firstUser->GetRoom(), nullptr);

  parameters.gameIdentifier = "Unknown title";
  EXPECT_EQ(rooms->CreateRoom(&parameters, Info(), Info()), REC_CREATE_ROOM_UNKNOWN_TITLE);
  parameters.gameIdentifier = "Quillbrawler";
  parameters.firstUser->inQuickJoin = true;
  EXPECT_EQ(rooms->CreateRoom(&parameters, Info(), Info()), REC_CREATE_ROOM_CURRENTLY_IN_QUICK_JOIN);
  parameters.firstUser->inQuickJoin = false;
  EXPECT_EQ(rooms->nextRoomId, 1u);

  Title()->roomsTable.RemoveRow(1);
  ASSERT_EQ(rooms->CreateRoom(&parameters, Info(), Info(1500)), REC_SUCCESS);
  EXPECT_EQ(rooms->nextRoomId, 2u);
  Room* room = parameters.roomOutput;
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(parameters.createdRoom);
  EXPECT_EQ(room->lobbyRoomId, 1u);
  EXPECT_EQ(parameters.firstUser->GetRoom(), room);
  EXPECT_EQ(parameters.firstUser->perGameRoomsContainer, Title());
  EXPECT_EQ(room->rating, 1500);
  EXPECT_STREQ(room->GetRoomName(), "Inkpot");
  EXPECT_EQ(room->GetNumericProperty(Col::TC_ROOM_ID), 1.0);
  EXPECT_EQ(room->tableRow->cells[Col::TC_LOBBY_ROOM_PTR].ptr, room);
  EXPECT_EQ(room->factionCount, 1);
  ASSERT_EQ(room->roomMemberList.size(), 1u);
  EXPECT_EQ(room->roomMemberList[0]->roomMemberMode, RMM_MODERATOR);

  // In a room already: refused, the id stays.
  EXPECT_EQ(rooms->CreateRoom(&parameters, Info(), Info()), REC_CREATE_ROOM_CURRENTLY_IN_A_ROOM);
  EXPECT_EQ(rooms->nextRoomId, 2u);
}

TEST_F(RoomsContainer, FactionsComeFromTheMatchProperties) {
  CPropTable match = Info();
  comTableInfo::SetMaxFactions(match, 2);
  comTableInfo::SetMaxPlayersForFaction(match, 4);
  Room* room = MakeRoom("Factions", {8, 0, 0}, Info(), "Quillbrawler", match);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->factionCount, 2);
  EXPECT_EQ(room->factionSize, 4);
  // The room keeps a copy of its own.
  comTableInfo::SetMaxFactions(match, 3);
  EXPECT_EQ(comTableInfo::GetMaxFactions(room->matchProperties), 2);
}

TEST_F(RoomsContainer, AMemberTakesTheSmallestFreeIndex) {
  Room* room = MakeRoom("Indexes");
  ASSERT_NE(room, nullptr);
  RoomsParticipant* a = Participant();
  RoomsParticipant* b = Participant();
  RoomsParticipant* c = Participant();
  ASSERT_NE(room->AddMember(a, RMM_PUBLIC, Info()), nullptr);
  ASSERT_NE(room->AddMember(b, RMM_PUBLIC, Info()), nullptr);
  EXPECT_EQ(room->GetRoomMember(a)->memberIndex, 1);
  EXPECT_EQ(room->GetRoomMember(b)->memberIndex, 2);
  ASSERT_TRUE(room->RemoveMember(a));
  EXPECT_EQ(a->GetRoom(), nullptr);
  EXPECT_EQ(room->GetRoomMember(b)->memberIndex, 2);
  ASSERT_NE(room->AddMember(c, RMM_SPECTATOR_PUBLIC, Info()), nullptr);
  EXPECT_EQ(room->GetRoomMember(c)->memberIndex, 1);
  // Entry order stays: moderator, b, c.
  EXPECT_EQ(room->roomMemberList[1]->roomsParticipant, b);
  EXPECT_EQ(room->roomMemberList[2]->roomsParticipant, c);

  // Nobody is in two rooms or twice in one, and request modes are never stored.
  Room* other = MakeRoom("Other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->AddMember(b, RMM_PUBLIC, Info()), nullptr);
  RoomsParticipant* d = Participant();
  EXPECT_EQ(room->AddMember(d, RMM_ANY_PLAYABLE, Info()), nullptr);
  EXPECT_EQ(room->AddMember(d, RMM_ANY_SPECTATOR, Info()), nullptr);
  EXPECT_EQ(room->roomMemberList.size(), 3u);
  EXPECT_EQ(other->roomMemberList.size(), 1u);
}

TEST_F(RoomsContainer, AMembersPartyIdIsTheServersWhateverItsTableClaims) {
  Room* room = MakeRoom("Parties");
  ASSERT_NE(room, nullptr);
  CPropTable forged = Info(1000);
  comTableInfo::SetPartyId(forged, qotNetInt64(4242ull));
  RoomsParticipant* loner = Participant();
  ASSERT_NE(room->AddMember(loner, RMM_PUBLIC, forged), nullptr);
  EXPECT_EQ(comTableInfo::GetPartyId(room->GetRoomMember(loner)->userInfo), qotNetInt64());
  // The caller's table is left as it came.
  EXPECT_EQ(comTableInfo::GetPartyId(forged), qotNetInt64(4242ull));
  Party* party = NewParty(1, 77);
  ASSERT_NE(room->AddMember(party->leader, RMM_PUBLIC, forged), nullptr);
  EXPECT_EQ(comTableInfo::GetPartyId(room->GetRoomMember(party->leader)->userInfo), qotNetInt64(77ull));
}

TEST_F(RoomsContainer, SlotColumnsNeverCountTheModeratorAndMayGoBelowZero) {
  Room* room = MakeRoom("Slots", {2, 1, 2});
  ASSERT_NE(room, nullptr);
  const u32 used[] = {Col::TC_USED_SLOTS, Col::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS, Col::TC_USED_PUBLIC_SLOTS,
                      Col::TC_USED_RESERVED_SLOTS, Col::TC_USED_SPECTATOR_SLOTS};
  for (u32 column : used) EXPECT_EQ(room->GetNumericProperty(column), 0.0) << Col::GetColumnName(column);

  ASSERT_NE(room->AddMember(Participant(), RMM_PUBLIC, Info()), nullptr);
  ASSERT_NE(room->AddMember(Participant(), RMM_RESERVED, Info()), nullptr);
  ASSERT_NE(room->AddMember(Participant(), RMM_SPECTATOR_PUBLIC, Info()), nullptr);
  ASSERT_NE(room->AddMember(Participant(), RMM_SPECTATOR_RESERVED, Info()), nullptr);

  struct Case {
    u32 column;
    double before;
    double after;  // once the slots are cut to 0, 0, 1
  };
  const Case cases[] = {
      {Col::TC_TOTAL_SLOTS, 5, 1},
      {Col::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS, 3, 0},
      {Col::TC_USED_SLOTS, 4, 4},
      {Col::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS, 2, 2},
      {Col::TC_REMAINING_SLOTS, 1, -3},
      {Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS, 1, -2},
      {Col::TC_TOTAL_PUBLIC_SLOTS, 2, 0},
      {Col::TC_TOTAL_RESERVED_SLOTS, 1, 0},
      {Col::TC_TOTAL_SPECTATOR_SLOTS, 2, 1},
      {Col::TC_USED_PUBLIC_SLOTS, 1, 1},
      {Col::TC_USED_RESERVED_SLOTS, 1, 1},
      {Col::TC_USED_SPECTATOR_SLOTS, 2, 2},
      {Col::TC_REMAINING_PUBLIC_SLOTS, 1, -1},
      {Col::TC_REMAINING_RESERVED_SLOTS, 0, -1},
      {Col::TC_REMAINING_SPECTATOR_SLOTS, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(room->GetNumericProperty(c.column), c.before) << Col::GetColumnName(c.column);
  room->SetTotalSlots({0, 0, 1});
  for (const Case& c : cases) EXPECT_EQ(room->GetNumericProperty(c.column), c.after) << Col::GetColumnName(c.column);
}

TEST_F(RoomsContainer, TheRatingIsTheTruncatedMeanWithoutTheExtremes) {
  const struct Case {
    const char* what;
    std::vector<std::optional<s32>> values;  // the moderator's first
    s32 rating;
  } cases[] = {
      {"nobody rated", {std::nullopt, std::nullopt, std::nullopt}, -1},
      {"one member", {std::optional<s32>(900)}, 900},
      {"two members: both count", {10, 21}, 15},
      {"three members: the middle only", {50, 10, 20}, 20},
      {"four members: the middle two", {1, 100, 2, 3}, 2},
      {"an unrated member counts as -1", {std::nullopt, 30, 40}, 30},
      {"toward zero", {-3, -2}, -2},
      {"no overflow", {INT_MAX, INT_MAX}, INT_MAX},
  };
  for (const Case& c : cases) {
    Room* room = MakeRoom(c.what, {8, 0, 0}, Info(c.values[0]));
    ASSERT_NE(room, nullptr) << c.what;
    for (size_t i = 1; i < c.values.size(); ++i)
      ASSERT_NE(room->AddMember(Participant(), RMM_PUBLIC, Info(c.values[i])), nullptr) << c.what;
    EXPECT_TRUE(room->changed || c.values.size() == 1) << c.what;
    room->RecalculateRating();
    EXPECT_EQ(room->rating, c.rating) << c.what;
    EXPECT_FALSE(room->changed) << c.what;
  }

  // Without members the rating stays.
  Room room;
  room.rating = 77;
  room.RecalculateRating();
  EXPECT_EQ(room.rating, 77);
}

TEST_F(RoomsContainer, ListingForMatchingRecalculatesChangedRoomsAndSortsThem) {
  Room* busy = MakeRoom("busy", {8, 0, 0}, Info(10));
  Room* young = MakeRoom("young", {8, 0, 0}, Info(20));
  Room* old = MakeRoom("old", {8, 0, 0}, Info(30));
  Room* b = MakeRoom("b", {8, 0, 0});
  Room* a = MakeRoom("a", {8, 0, 0});
  ASSERT_TRUE(busy && young && old && a && b);
  ASSERT_NE(busy->AddMember(Participant(), RMM_PUBLIC, Info(50)), nullptr);
  young->tableRow->UpdateCell(Col::TC_CREATION_TIME, 200.0);
  old->tableRow->UpdateCell(Col::TC_CREATION_TIME, 100.0);
  a->tableRow->UpdateCell(Col::TC_CREATION_TIME, 300.0);
  b->tableRow->UpdateCell(Col::TC_CREATION_TIME, 300.0);
  busy->tableRow->UpdateCell(Col::TC_CREATION_TIME, 0.0);

  dtl::vector<Room*> list;
  Title()->GetRoomsForMatching(list);
  const std::vector<Room*> expected = {old, young, a, b, busy};
  EXPECT_EQ(std::vector<Room*>(list.begin(), list.end()), expected);
  EXPECT_EQ(busy->rating, 30);
  EXPECT_FALSE(busy->changed);
  EXPECT_EQ(young->rating, 20);

  // Listed with a filter: the kept rooms in the same order, every room still counted and re-rated.
  ASSERT_NE(young->AddMember(Participant(), RMM_PUBLIC, Info(40)), nullptr);
  ASSERT_TRUE(young->changed);
  const auto notYoungNorA = [](const Room* room) {
    return std::strcmp(room->GetRoomName(), "young") != 0 && std::strcmp(room->GetRoomName(), "a") != 0;
  };
  EXPECT_EQ(Title()->GetRoomsForMatching(list, notYoungNorA), 5u);
  const std::vector<Room*> kept = {old, b, busy};
  EXPECT_EQ(std::vector<Room*>(list.begin(), list.end()), kept);
  EXPECT_FALSE(young->changed);
  EXPECT_EQ(young->rating, 30);

  dtl::vector<RakString> names;
  Title()->GetRoomNames(names);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_STREQ(names[0].C_String(), "busy");
  EXPECT_STREQ(names[4].C_String(), "a");
}

TEST_F(RoomsContainer, ARoomWithoutModeratorAnswersNullAndNobodyModerates) {
  Room* room = MakeRoom("Spectators", {2, 0, 2});
  ASSERT_NE(room, nullptr);
  RoomsParticipant* moderator = room->GetModerator();
  ASSERT_NE(moderator, nullptr);
  EXPECT_TRUE(room->IsModerator(moderator));
  RoomsParticipant* spectator = Participant();
  ASSERT_NE(room->AddMember(spectator, RMM_SPECTATOR_PUBLIC, Info()), nullptr);
  ASSERT_TRUE(room->RemoveMember(moderator));

  RoomsParticipant* found = moderator;
  const std::string printed = Printed([&] { found = room->GetModerator(); });
  EXPECT_EQ(found, nullptr);
  EXPECT_NE(printed.find("\"Room::GetModerator: Room should always have a moderator\" && 0\n"), std::string::npos);
  EXPECT_EQ(printed.rfind("assert RoomsContainer.cpp:", 0), 0u);
  EXPECT_FALSE(room->IsModerator(spectator));
  EXPECT_FALSE(room->IsModerator(nullptr));
  EXPECT_FALSE(room->IsModerator(moderator));
}

TEST_F(RoomsContainer, ADeadRoomRefusesMembersAndGoesWhenDestroyed) {
  Room* live = MakeRoom("Live");
  Room* dead = MakeRoom("Dead");
  ASSERT_TRUE(live && dead);
  RoomsParticipant* moderator = dead->GetModerator();
  ASSERT_TRUE(dead->RemoveMember(moderator));
  dead->roomDestroyed = true;

  RoomsParticipant* late = Participant();
  RoomMember* member = nullptr;
  EXPECT_NE(Printed([&] { member = dead->AddMember(late, RMM_PUBLIC, Info()); }).find(" roomDestroyed==false\n"),
            std::string::npos);
  EXPECT_EQ(member, nullptr);
  EXPECT_EQ(late->GetRoom(), nullptr);
  EXPECT_TRUE(dead->roomMemberList.empty());
  EXPECT_EQ(dead->GetNumericProperty(Col::TC_USED_SLOTS), 0.0);

  EXPECT_FALSE(rooms->DestroyRoomIfDead(live));
  EXPECT_FALSE(rooms->DestroyRoomIfDead(nullptr));
  const RoomID deadId = dead->lobbyRoomId;
  EXPECT_TRUE(rooms->DestroyRoomIfDead(dead));
  EXPECT_EQ(rooms->GetRoomFromId(deadId), nullptr);
  EXPECT_EQ(rooms->GetTotalRooms(), 1u);
  EXPECT_EQ(rooms->GetRoomFromName("Live"), live);
}

TEST_F(RoomsContainer, LookupsAndStatisticsSpanEveryTitle) {
  ASSERT_EQ(rooms->AddTitle("Second"), REC_SUCCESS);
  EXPECT_EQ(rooms->AddTitle("Second"), REC_ADD_TITLE_ALREADY_IN_USE);
  Room* three = MakeRoom("Three");
  Room* two = MakeRoom("Two", {4, 0, 0}, Info(), "Second");
  Room* alone = MakeRoom("Alone", {4, 0, 0}, Info(), "Second");
  ASSERT_TRUE(three && two && alone);
  ASSERT_NE(three->AddMember(Participant(), RMM_PUBLIC, Info()), nullptr);
  ASSERT_NE(three->AddMember(Participant(), RMM_SPECTATOR_PUBLIC, Info()), nullptr);
  ASSERT_NE(two->AddMember(Participant(), RMM_PUBLIC, Info()), nullptr);

  EXPECT_EQ(rooms->GetRoomFromId(two->lobbyRoomId), two);
  EXPECT_EQ(rooms->GetRoomFromId(99), nullptr);
  EXPECT_EQ(rooms->GetRoomFromName("Alone"), alone);
  EXPECT_EQ(rooms->GetRoomFromName("alone"), nullptr);
  EXPECT_EQ(rooms->GetTotalRooms(), 3u);
  u64 members = 0, pairs = 0;
  rooms->GetMemberStatistics(&members, &pairs);
  EXPECT_EQ(members, 6u);
  EXPECT_EQ(pairs, 3u + 1u + 0u);

  Table properties;
  ASSERT_TRUE(rooms->GetRoomProperties(two, &properties));
  EXPECT_EQ(properties.GetColumnCount(), u32(Col::TC_TABLE_COLUMNS_COUNT));
  ASSERT_EQ(properties.GetRowCount(), 1u);
  EXPECT_STREQ(properties.GetRowByID(two->lobbyRoomId)->cells[Col::TC_ROOM_NAME].GetText(), "Two");

  // A room no title holds: the check is printed and the properties stay empty.
  Room stray;
  stray.lobbyRoomId = two->lobbyRoomId;
  bool found = true;
  EXPECT_NE(Printed([&] { found = rooms->GetRoomProperties(&stray, &properties); })
                .find("perGamesRoomContainersIndex != perGamesRoomsContainers.Size()"),
            std::string::npos);
  EXPECT_FALSE(found);
  EXPECT_EQ(properties.GetColumnCount(), 0u);

  // Clearing lets every member go.
  RoomsParticipant* member = three->roomMemberList[1]->roomsParticipant;
  rooms->Clear();
  EXPECT_EQ(member->GetRoom(), nullptr);
  EXPECT_EQ(rooms->GetTotalRooms(), 0u);
}

TEST_F(RoomsContainer, DescriptorsCopyTheRoomAndNeedTheContainer) {
  Room* room = MakeRoom("Described", {4, 0, 2}, Info(1200));
  ASSERT_NE(room, nullptr);
  RoomsParticipant* player = Participant("ink");
  player->loginValue = 7;
  player->loginList2.push_back(3);
  ASSERT_NE(room->AddMember(player, RMM_SPECTATOR_PUBLIC, Info(900)), nullptr);
  EXPECT_TRUE(room->AddBan(RakNetGUID(77), "spam"));
  EXPECT_FALSE(room->AddBan(RakNetGUID(77), "again"));
  EXPECT_STREQ(room->GetBan(RakNetGUID(77))->reason.C_String(), "spam");

  JoinedRoomResult joined;
  joined.roomOutput = room;
  joined.joiningMember = player;
  joined.agrc = &*rooms;
  player->systemAddress = SystemAddress(0x7F000001u, 4000);
  joined.Refresh();
  EXPECT_EQ(joined.joiningMemberGuid, player->guid);
  EXPECT_EQ(joined.joiningMemberAddress, player->systemAddress);
  const RoomDescriptor& descriptor = joined.roomDescriptor;
  ASSERT_EQ(descriptor.roomMemberList.size(), 2u);
  const RoomMemberDescriptor& second = descriptor.roomMemberList[1];
  EXPECT_STREQ(second.name.C_String(), "ink");
  EXPECT_EQ(second.roomMemberMode, RMM_SPECTATOR_PUBLIC);
  EXPECT_EQ(second.memberIndex, 1);
  EXPECT_EQ(second.loginValue, 7u);
  ASSERT_EQ(second.loginList2.size(), 1u);
  EXPECT_EQ(descriptor.banList.size(), 1u);
  EXPECT_EQ(descriptor.lobbyRoomId, room->lobbyRoomId);
  EXPECT_EQ(descriptor.roomProperties.GetRowCount(), 1u);

  RoomDescriptor orphan;
  EXPECT_NE(Printed([&] { orphan.FromRoom(room, nullptr); }).find(" agrc\n"), std::string::npos);
  EXPECT_EQ(orphan.roomMemberList.size(), 2u);
  EXPECT_EQ(orphan.roomProperties.GetColumnCount(), 0u);
  orphan.Clear();
  EXPECT_TRUE(orphan.roomMemberList.empty());
}

// A room's record carries each member's user information and the match properties as they stand
// after every change, in the bytes one encoding them on the spot would give.
TEST_F(RoomsContainer, RecordsCarryTheTablesAsTheyStandAfterEveryChange) {
  const auto scored = [](s32 score) {
    CPropTable table = Info(1000 + score);
    table.AddUnique<s32>(qot::HashStringNS("Score"), score, true);
    return table;
  };
  Room* room = MakeRoom("Fresh", {4, 0, 0}, scored(1), "Quillbrawler", scored(2));
  ASSERT_NE(room, nullptr);
  RoomsParticipant* moderator = room->GetModerator();
  RoomsParticipant* guest = Participant("guest");
  RoomsParticipant* late = Participant("late");
  Party* party = NewParty(1, 91);
  RoomsParticipant* leader = party->leader;
  RemoveUserResult removed;
  const struct {
    const char* step;
    std::function<void()> run;
  } kSteps[] = {
      {"created", [] {}},
      {"joined", [&] { ASSERT_NE(room->AddMember(guest, RMM_PUBLIC, scored(3)), nullptr); }},
      {"set", [&] { EXPECT_EQ(rooms->SetUserInfo(guest, scored(4)), REC_SUCCESS); }},
      {"set the same", [&] { EXPECT_EQ(rooms->SetUserInfo(guest, scored(4)), REC_SUCCESS); }},
      {"set an empty table", [&] { EXPECT_EQ(rooms->SetUserInfo(guest, CPropTable()), REC_SUCCESS); }},
      {"set a table without entries", [&] { EXPECT_EQ(rooms->SetUserInfo(guest, Info()), REC_SUCCESS); }},
      {"moderator sets its own", [&] { EXPECT_EQ(rooms->SetUserInfo(moderator, scored(5)), REC_SUCCESS); }},
      {"match set", [&] { EXPECT_EQ(rooms->SetCustomMatchProperties(moderator, scored(6)), REC_SUCCESS); }},
      {"match set the same", [&] { EXPECT_EQ(rooms->SetCustomMatchProperties(moderator, scored(6)), REC_SUCCESS); }},
      {"match set empty", [&] { EXPECT_EQ(rooms->SetCustomMatchProperties(moderator, CPropTable()), REC_SUCCESS); }},
      {"match refused", [&] { EXPECT_NE(rooms->SetCustomMatchProperties(guest, scored(7)), REC_SUCCESS); }},
      {"party member joins", [&] { ASSERT_NE(room->AddMember(leader, RMM_PUBLIC, scored(8)), nullptr); }},
      {"party member sets", [&] { EXPECT_EQ(rooms->SetUserInfo(leader, scored(9)), REC_SUCCESS); }},
      {"guest leaves", [&] { EXPECT_EQ(rooms->LeaveRoom(guest, &removed), REC_SUCCESS); }},
      {"late takes the index", [&] { ASSERT_NE(room->AddMember(late, RMM_PUBLIC, scored(10)), nullptr); }},
      {"guest comes back", [&] { ASSERT_NE(room->AddMember(guest, RMM_PUBLIC, scored(11)), nullptr); }},
      {"moderator leaves", [&] { EXPECT_EQ(rooms->LeaveRoom(moderator, &removed), REC_SUCCESS); }},
      {"new moderator sets the match", [&] {
         EXPECT_EQ(rooms->SetCustomMatchProperties(room->GetModerator(), scored(12)), REC_SUCCESS);
       }},
  };
  for (const auto& step : kSteps) {
    step.run();
    // Twice: the first record may make the encoding, the second takes it as made.
    for (int pass = 0; pass < 2; ++pass) {
      RoomDescriptor descriptor;
      descriptor.FromRoom(room, &*rooms);
      dtl::vector<u8> expected;
      EncodePropTableField(room->matchProperties, expected);
      EXPECT_TRUE(descriptor.matchPropertiesField == expected) << step.step;
      ASSERT_EQ(descriptor.roomMemberList.size(), room->roomMemberList.size()) << step.step;
      for (u32 i = 0; i < room->roomMemberList.size(); ++i) {
        EncodePropTableField(room->roomMemberList[i]->userInfo, expected);
        EXPECT_TRUE(descriptor.roomMemberList[i].userInfoField == expected) << step.step << " member " << i;
      }
    }
  }
}

TEST_F(RoomsContainer, DefaultColumnsAreTheTwentyTwoNames) {
  EXPECT_STREQ(Col::GetColumnName(Col::TC_USED_SLOTS), "Used slots");
  EXPECT_STREQ(Col::GetColumnName(Col::TC_LOBBY_ROOM_PTR), "Lobby room ptr [Internal]");
  EXPECT_EQ(Col::GetColumnName(Col::TC_TABLE_COLUMNS_COUNT), nullptr);
  EXPECT_TRUE(Col::HasColumnName("Total Public plus reserved slots"));
  EXPECT_FALSE(Col::HasColumnName("total public plus reserved slots"));
  Table custom;
  custom.AddColumn("GameMode", Table::STRING);
  EXPECT_FALSE(Col::HasDefaultColumns(&custom));
  custom.AddColumn("Room name", Table::STRING);
  EXPECT_TRUE(Col::HasDefaultColumns(&custom));

  PerGameRoomsContainer* title = Title();
  for (u32 i = 0; title->roomsTable.GetColumnCount() < MAX_ROOM_TABLE_COLUMNS; ++i)
    ASSERT_NE(title->AddCustomColumn(("custom " + std::to_string(i)).c_str(), Table::NUMERIC), Table::kNoColumn);
  EXPECT_EQ(title->AddCustomColumn("one too many", Table::NUMERIC), Table::kNoColumn);
  EXPECT_EQ(title->AddCustomColumn("custom 0", Table::NUMERIC), u32(Col::TC_TABLE_COLUMNS_COUNT));
}

TEST_F(RoomsContainer, QueriesStopAtThirtyTwo) {
  RoomQuery query;
  EXPECT_EQ(query.queries, RoomQuery::GetSharedQueries());
  EXPECT_FALSE(query.AddQuery_STRING("GameMode", ""));
  EXPECT_FALSE(query.AddQuery_STRING("GameMode", nullptr));
  EXPECT_FALSE(query.AddQuery_NUMERIC(std::string(64, 'c').c_str(), 1));
  EXPECT_EQ(query.numQueries, 0u);
  ASSERT_TRUE(query.AddQuery_STRING("GameMode", "deathmatch"));
  EXPECT_STREQ(query.queries[0].cellValue->GetText(), "deathmatch");
  for (u32 i = 1; i < MAX_CELLS; ++i) ASSERT_TRUE(query.AddQuery_NUMERIC("Room id", i, Table::QF_GREATER_THAN));
  bool added = true;
  EXPECT_NE(Printed([&] { added = query.AddQuery_NUMERIC("Room id", 99); }).find(" numQueries < MAX_CELLS\n"),
            std::string::npos);
  EXPECT_FALSE(added);
  EXPECT_EQ(query.numQueries, MAX_CELLS);
  query.Reset();
  EXPECT_EQ(query.numQueries, 0u);

  // A quick-join entry's query fills its own storage.
  auto* entry = cfg::CreateObject<QuickJoinUser>(0);
  ASSERT_NE(entry, nullptr);
  RoomQuery& own = entry->networkedQuickJoinUser.query;
  EXPECT_EQ(own.queries, entry->queries);
  ASSERT_TRUE(own.AddQuery_NUMERIC("Room id", 5));
  EXPECT_EQ(entry->queries[0].cellValue, &entry->cells[0]);
  EXPECT_EQ(entry->cells[0].i, 5.0);
  cfg::DestroyObject(0, entry);
}

TEST_F(RoomsContainer, TheBackgroundFlagCountsFromTheKitClock) {
  UseTestClock(0);
  RoomsParticipant* p = Participant();
  EXPECT_FALSE(p->InBackgroundLongerThan(0));
  // Set at the clock's very first millisecond, the flag still holds.
  p->SetInBackground(1);
  EXPECT_TRUE(p->IsInBackground());
  test::TTestClock::Advance(1000);
  EXPECT_FALSE(p->InBackgroundLongerThan(1000));
  test::TTestClock::Advance(2);
  EXPECT_TRUE(p->InBackgroundLongerThan(1000));
  p->SetInBackground(2);
  EXPECT_FALSE(p->IsInBackground());
  EXPECT_FALSE(p->InBackgroundLongerThan(0));
}

TEST_F(RoomsContainer, EnteringARoomEndsQuickJoinAndStampsTheTime) {
  RoomsParticipant* p = Participant();
  Room* room = MakeRoom("Time");
  ASSERT_NE(room, nullptr);
  p->inQuickJoin = true;
  ASSERT_NE(room->AddMember(p, RMM_PUBLIC, Info()), nullptr);
  EXPECT_FALSE(p->inQuickJoin);
  EXPECT_GT(p->GetRoomEnterTime().ToSeconds(), 0u);
  ASSERT_TRUE(room->RemoveMember(p));
  // Under a second passed: nothing to add, nothing wrapped.
  EXPECT_LT(p->GetSecondsInRooms(), 5u);
}

}  // namespace
