// Quick match by rating ranges: the spread, the rating test, the queue's checks, and the pass that
// fills rooms, makes "Quick Join" rooms, ends party waits and lets groups expire.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RoomsTest.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
using Col = DefaultRoomColumns;

struct QuickMatch : test::RoomsTest {
  dtl::vector<QuickJoinUser*> expired;
  dtl::vector<QuickJoinUser*> released;
  dtl::vector<JoinedRoomResult> joined;
  std::vector<RoomsParticipant*> expiredLeaders;

  // A group led by leader (with the members of its party that are given), rated both ways at
  // rating, queued on the title.
  QuickJoinUser* Queue(RoomsParticipant* leader, s32 rating, s32 minimumPlayers = 2, u32 timeout = 60000,
                       Slots slots = {4, 0, 0}, const std::vector<RoomsParticipant*>& members = {}) {
    auto* entry = cfg::CreateObject<QuickJoinUser>(0);
    entry->roomsParticipant = leader;
    entry->networkedQuickJoinUser.timeout = timeout;
    entry->networkedQuickJoinUser.minimumPlayers = minimumPlayers;
    entry->networkedQuickJoinUser.userInfo = Info(rating, rating);
    entry->networkedRoomCreationParameters.slots = slots;
    entry->waitingForParty = leader->party && leader->party->GetMemberCount() > 1;
    if (!entry->waitingForParty) entry->CalculateGroupValues();
    const RoomsErrorCode added = rooms->AddUserToQuickJoin("Quillbrawler", entry);
    EXPECT_EQ(added, REC_SUCCESS);
    if (added != REC_SUCCESS) {
      cfg::DestroyObject(0, entry);
      return nullptr;
    }
    for (RoomsParticipant* member : members)
      EXPECT_EQ(rooms->AddUserToQuickJoinInvitedParty("Quillbrawler", member, Info(rating, rating), leader->party->id),
                REC_SUCCESS);
    return entry;
  }
  // A group of one to four (some party members not in it yet), rated or not, with random
  // minimum, time-out and room slots.
  QuickJoinUser* QueueRandomGroup(std::mt19937& random) {
    const u32 size = random() % 4 == 0 ? 2 + random() % 3 : 1;
    Party* party = size > 1 ? NewParty(size) : nullptr;
    RoomsParticipant* leader = party ? party->leader : Participant();
    std::vector<RoomsParticipant*> members;
    if (party)
      for (u32 m = 1; m < size; ++m)
        if (random() % 4) members.push_back(party->members[m]);
    const s32 rating = random() % 10 == 0 ? -1 : s32(800 + random() % 1400);
    return Queue(leader, rating, s32(1 + random() % 6), 5000 + random() % 20000,
                 {s32(2 + random() % 7), s32(random() % 3), s32(random() % 2)}, members);
  }
  // One pass; released entries are freed.
  void Pass(u32 ms = 10) {
    expired.clear();
    ASSERT_EQ(rooms->ProcessQuickJoins(ms, expired, joined, released), REC_SUCCESS);
    expiredLeaders.clear();
    for (QuickJoinUser* entry : expired) expiredLeaders.push_back(entry->roomsParticipant);
    for (QuickJoinUser* entry : released) cfg::DestroyObject(0, entry);
    released.clear();
  }
  void TearDown() override {
    joined.free_mem();
    test::RoomsTest::TearDown();
  }
};

TEST_F(QuickMatch, TheSpreadFollowsTheRoomCount) {
  PerGameRoomsContainer* title = Title();
  title->quickMatchRanges = {{0, 100}, {10, 300}};
  EXPECT_EQ(title->GetSpread(0), 100);
  EXPECT_EQ(title->GetSpread(9), 100);
  EXPECT_EQ(title->GetSpread(10), 300);
  title->quickMatchRanges = {{5, 50}};
  EXPECT_EQ(title->GetSpread(4), 0);
  EXPECT_EQ(title->GetSpread(5), 50);
  title->quickMatchRanges.clear();
  EXPECT_EQ(title->GetSpread(100), 0);
}

TEST_F(QuickMatch, TheRatingTest) {
  PerGameRoomsContainer* title = Title();
  const struct Case {
    const char* what;
    bool automatic, goIntoAny;
    s32 value, percent, trys;
    s32 rating, real, tries;
    s32 roomRating, spread;
    bool accepted;
  } cases[] = {
      {"within the spread", false, false, 0, 0, 0, 1050, 1050, 0, 1000, 100, true},
      {"past the spread", false, false, 0, 0, 0, 1101, 1101, 0, 1000, 100, false},
      {"the low end is never below 0", false, false, 0, 0, 0, 0, 0, 0, 50, 100, true},
      {"an unrated group takes any room", true, false, 1000, 50, 5, -1, -1, 0, 5000, 0, true},
      {"an unrated room takes any group", false, false, 0, 0, 0, 1500, 1500, 0, -1, 0, true},
      {"a strong group shifts down with its tries", true, false, 1000, 50, 5, 2000, 2000, 2, 1000, 0, true},
      {"the shift stops growing at Trys", true, false, 1000, 10, 2, 2000, 2000, 9, 1800, 0, true},
      {"never below 0", true, false, 0, 100, 5, 100, 3000, 5, 0, 0, true},
      {"a real value equal to Value never shifts", true, false, 1500, 90, 5, 1500, 1500, 5, 1400, 50, false},
      {"a weak group shifts up", true, false, 1000, 50, 5, 500, 500, 1, 750, 0, true},
      {"past Trys with BeforeTrysGoIntoAny: any room", true, true, 1000, 0, 5, 100, 100, 6, 9000, 0, true},
      {"at Trys with BeforeTrysGoIntoAny: not yet", true, true, 1000, 0, 5, 100, 100, 5, 9000, 0, false},
      {"a huge shift stays in 32 bits", true, false, -2000000000, 2000000000, 100000, 5, 2000000000, 100000, 0, 0, true},
  };
  for (const Case& c : cases) {
    title->quickMatchSettings = {c.automatic, c.goIntoAny, c.value, c.percent, c.trys};
    QuickJoinUser group;
    group.groupRating = c.rating;
    group.groupRealValue = c.real;
    group.tries = c.tries;
    EXPECT_EQ(title->RatingAccepts(group, c.roomRating, c.spread), c.accepted) << c.what;
  }
}

TEST_F(QuickMatch, TheQueueRefusesBadRequests) {
  RoomsParticipant* leader = Participant();
  const struct Case {
    u32 timeout;
    s32 minimumPlayers;
    RoomsErrorCode code;
  } cases[] = {
      {4999, 2, REC_ADD_TO_QUICK_JOIN_INVALID_TIMEOUT_TOO_LOW},
      {300001, 2, REC_ADD_TO_QUICK_JOIN_INVALID_TIMEOUT_TOO_HIGH},
      {5000, 0, REC_ADD_TO_QUICK_JOIN_MINIMUM_SLOTS_TOO_LOW},
      {300000, 5001, REC_ADD_TO_QUICK_JOIN_MINIMUM_SLOTS_TOO_HIGH},
  };
  for (const Case& c : cases) {
    QuickJoinUser entry;
    entry.roomsParticipant = leader;
    entry.networkedQuickJoinUser.timeout = c.timeout;
    entry.networkedQuickJoinUser.minimumPlayers = c.minimumPlayers;
    EXPECT_EQ(rooms->AddUserToQuickJoin("Quillbrawler", &entry), c.code) << c.timeout << " " << c.minimumPlayers;
    EXPECT_FALSE(leader->inQuickJoin);
  }
  QuickJoinUser unknown;
  unknown.roomsParticipant = leader;
  EXPECT_EQ(rooms->AddUserToQuickJoin("Elsewhere", &unknown), REC_ADD_TO_QUICK_JOIN_UNKNOWN_TITLE);
  ASSERT_NE(Queue(leader, 1000), nullptr);
  EXPECT_TRUE(rooms->IsInQuickJoin(leader));
  QuickJoinUser again;
  again.roomsParticipant = leader;
  EXPECT_EQ(rooms->AddUserToQuickJoin("Quillbrawler", &again), REC_ADD_TO_QUICK_JOIN_ALREADY_THERE);
  RoomsParticipant* seated = MakeRoom("Seated")->GetModerator();
  QuickJoinUser seatedEntry;
  seatedEntry.roomsParticipant = seated;
  EXPECT_EQ(rooms->AddUserToQuickJoin("Quillbrawler", &seatedEntry), REC_ADD_TO_QUICK_JOIN_CURRENTLY_IN_A_ROOM);
}

TEST_F(QuickMatch, GroupsFillRoomsWithinTheSpreadLongestWaitFirst) {
  Title()->quickMatchRanges = {{0, 100}};
  Room* room = MakeRoom("Near", {3, 0, 0}, Info(1000));
  Room* far = MakeRoom("Far", {8, 0, 0}, Info(3000));
  RoomsParticipant* late = Participant();
  RoomsParticipant* early = Participant();
  RoomsParticipant* outOfRange = Participant();
  ASSERT_NE(Queue(early, 1080), nullptr);
  Pass(10);
  EXPECT_EQ(early->GetRoom(), room);
  ASSERT_NE(Queue(late, 950, 2, 60000), nullptr);
  ASSERT_NE(Queue(outOfRange, 1200), nullptr);
  RoomsParticipant* older = Participant();
  QuickJoinUser* olderEntry = Queue(older, 1020);
  olderEntry->totalTimeWaiting = 5000;
  // Two free slots, three candidates: the room takes the two that waited longest.
  Pass(10);
  EXPECT_EQ(older->GetRoom(), room);
  EXPECT_EQ(late->GetRoom(), room);
  EXPECT_EQ(outOfRange->GetRoom(), nullptr);
  EXPECT_TRUE(outOfRange->inQuickJoin);
  EXPECT_EQ(far->roomMemberList.size(), 1u);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_SLOTS), 0.0);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].joiningMember, older);
  EXPECT_EQ(joined[0].agrc, &*rooms);
  EXPECT_EQ(Title()->quickJoinList.size(), 1u);
}

TEST_F(QuickMatch, APassRunsAtMostEveryTenMilliseconds) {
  RoomsParticipant* lone = Participant();
  ASSERT_NE(Queue(lone, 1000, 1), nullptr);
  PerGameRoomsContainer* title = Title();
  title->nextQuickJoinProcess.remaining = 10;
  Pass(4);
  EXPECT_EQ(title->nextQuickJoinProcess.remaining, 6u);
  EXPECT_EQ(lone->GetRoom(), nullptr);
  // Waiting time counts on every call.
  EXPECT_EQ(title->quickJoinList[0]->totalTimeWaiting, 4u);
  Pass(9);
  EXPECT_EQ(title->nextQuickJoinProcess.remaining, 7u);
  EXPECT_NE(lone->GetRoom(), nullptr);
}

TEST_F(QuickMatch, ALoneGroupWithOnePlayerMinimumMakesQuickJoinRoomsAndFailuresUseTheirIds) {
  rooms->nextRoomId = 7;
  RoomsParticipant* lone = Participant();
  ASSERT_NE(Queue(lone, 1234, 1, 60000, {4, 0, 2}), nullptr);
  Pass();
  Room* room = lone->GetRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_STREQ(room->GetRoomName(), "Quick Join 7");
  EXPECT_EQ(room->lobbyRoomId, 7u);
  EXPECT_EQ(room->rating, 1234);
  EXPECT_EQ(room->GetModerator(), lone);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_TOTAL_SPECTATOR_SLOTS), 2.0);
  EXPECT_EQ(rooms->nextRoomId, 8u);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].joiningMember, lone);
  EXPECT_FALSE(lone->inQuickJoin);

  // The next id has a row already: the attempt fails, its id is used up and the group expires.
  ASSERT_NE(Title()->roomsTable.AddRow(8), nullptr);
  RoomsParticipant* unlucky = Participant();
  ASSERT_NE(Queue(unlucky, 1000, 1), nullptr);
  Pass();
  EXPECT_EQ(rooms->nextRoomId, 9u);
  EXPECT_EQ(unlucky->GetRoom(), nullptr);
  EXPECT_FALSE(unlucky->inQuickJoin);
  ASSERT_EQ(expiredLeaders.size(), 1u);
  EXPECT_EQ(expiredLeaders[0], unlucky);
  EXPECT_TRUE(Title()->quickJoinList.empty());
  Title()->roomsTable.RemoveRow(8);
}

TEST_F(QuickMatch, ACreatedRoomPullsInOtherGroupsButNotPastItsMinimum) {
  Party* party = NewParty(3);
  ASSERT_NE(Queue(party->leader, 1000, 4, 60000, {6, 0, 0}, {party->members[1], party->members[2]}), nullptr);
  // Its own party does not count toward the minimum of 4: alone it waits.
  Pass();
  EXPECT_EQ(party->leader->GetRoom(), nullptr);
  RoomsParticipant* a = Participant();
  RoomsParticipant* b = Participant();
  RoomsParticipant* c = Participant();
  // Singles that want five players can make no room of their own.
  ASSERT_NE(Queue(a, 1000, 5), nullptr);
  ASSERT_NE(Queue(b, 1000, 5), nullptr);
  Pass();
  // Two singles are not three: the party still waits.
  EXPECT_EQ(party->leader->GetRoom(), nullptr);
  ASSERT_NE(Queue(c, 1000, 5), nullptr);
  Pass();
  Room* room = party->leader->GetRoom();
  ASSERT_NE(room, nullptr);
  for (RoomsParticipant* p : {party->members[1], party->members[2], a, b, c}) EXPECT_EQ(p->GetRoom(), room);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_USED_PUBLIC_SLOTS), 5.0);
  EXPECT_EQ(joined.size(), 6u);
  EXPECT_EQ(joined.back().joiningMember, party->leader);
  EXPECT_EQ(room->partyList.size(), 1u);
  EXPECT_TRUE(Title()->quickJoinList.empty());
}

TEST_F(QuickMatch, TriesDecideWhenARatedGroupMayMakeARoomOrTakeAnyRoom) {
  for (bool goIntoAny : {false, true}) {
    SCOPED_TRACE(goIntoAny);
    rooms.emplace();
    QuickMatchSettings settings{true, goIntoAny, 1000, 0, 5};
    ASSERT_EQ(rooms->AddTitle("Quillbrawler", &settings), REC_SUCCESS);
    RoomsParticipant* lone = Participant();
    ASSERT_NE(Queue(lone, 1000, 1), nullptr);
    int pass = 0;
    while (!lone->GetRoom() && pass < 20) {
      ++pass;
      Pass();
    }
    EXPECT_EQ(pass, goIntoAny ? 8 : 7);
  }
  // With BeforeTrysGoIntoAny a far room is taken on the seventh pass.
  rooms.emplace();
  QuickMatchSettings settings{true, true, 1000, 0, 5};
  ASSERT_EQ(rooms->AddTitle("Quillbrawler", &settings), REC_SUCCESS);
  Room* far = MakeRoom("Far", {4, 0, 0}, Info(5000));
  RoomsParticipant* lone = Participant();
  ASSERT_NE(Queue(lone, 1000, 1), nullptr);
  for (int pass = 1; pass <= 7; ++pass) {
    Pass();
    EXPECT_EQ(lone->GetRoom() == far, pass == 7) << pass;
  }
  // A group whose rating is -1 takes any room at once, automatic calculation or not, and makes one
  // at once when there is none.
  RoomsParticipant* unrated = Participant();
  ASSERT_NE(Queue(unrated, 1000, 1), nullptr);
  Title()->quickJoinList[0]->groupRating = -1;
  Pass();
  EXPECT_EQ(unrated->GetRoom(), far);
  ASSERT_EQ(rooms->ChangeSlotCounts(far->GetModerator(), {2, 0, 0}), REC_SUCCESS);
  RoomsParticipant* another = Participant();
  ASSERT_NE(Queue(another, 1000, 1), nullptr);
  Title()->quickJoinList[0]->groupRating = -1;
  Pass();
  ASSERT_NE(another->GetRoom(), nullptr);
  EXPECT_NE(another->GetRoom(), far);
}

TEST_F(QuickMatch, APartyWaitEndsAtTwoThirdsOfTheTimeoutAndOnlyUnmatchedGroupsExpire) {
  Room* room = MakeRoom("Open", {8, 0, 0}, Info(1000));
  Party* party = NewParty(3);
  QuickJoinUser* entry = Queue(party->leader, 1000, 2, 6000, {4, 0, 0}, {party->members[1]});
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->waitingForParty);
  Pass(3990);
  EXPECT_EQ(party->leader->GetRoom(), nullptr);
  EXPECT_EQ(entry->tries, 0);
  // 6000 - 2000: the wait ends, the group matches with the member who came.
  Pass(10);
  EXPECT_EQ(party->leader->GetRoom(), room);
  EXPECT_EQ(party->members[1]->GetRoom(), room);
  EXPECT_EQ(party->members[2]->GetRoom(), nullptr);

  // Out of time in the very pass that matches it: matched, not expired.
  RoomsParticipant* slow = Participant();
  ASSERT_NE(Queue(slow, 1000, 2, 5000), nullptr);
  Pass(6000);
  EXPECT_EQ(slow->GetRoom(), room);
  EXPECT_TRUE(expiredLeaders.empty());
  // Unmatched and out of time: expired.
  RoomsParticipant* far = Participant();
  Title()->quickMatchRanges = {{0, 10}};
  ASSERT_NE(Queue(far, 9000, 3, 5000), nullptr);
  Pass(4000);
  EXPECT_TRUE(far->inQuickJoin);
  Pass(1000);
  ASSERT_EQ(expiredLeaders.size(), 1u);
  EXPECT_EQ(expiredLeaders[0], far);
  EXPECT_FALSE(far->inQuickJoin);
  EXPECT_TRUE(Title()->quickJoinList.empty());
}

// Many groups over many passes: no room ever holds more players than its slots, every group ends
// matched, expired or still queued, and everybody is in one room at most.
TEST_F(QuickMatch, AFixedSeedRunOfFiveHundredGroupsNeverOverfillsARoom) {
  std::mt19937 random(142);
  QuickMatchSettings settings{true, false, 1500, 20, 4};
  rooms.emplace();
  dtl::vector<TQuickMatchRange> ranges;
  ranges.push_back({0, 60});
  ranges.push_back({20, 150});
  ASSERT_EQ(rooms->AddTitle("Quillbrawler", &settings, &ranges), REC_SUCCESS);
  for (int i = 0; i < 30; ++i) {
    CPropTable match = Info();
    comTableInfo::SetMaxFactions(match, 2);
    comTableInfo::SetMaxPlayersForFaction(match, 4);
    ASSERT_NE(MakeRoom(("Room " + std::to_string(i)).c_str(), {s32(4 + random() % 5), s32(random() % 2), 1},
                       Info(s32(800 + random() % 1400)), "Quillbrawler", match),
              nullptr);
  }
  u32 queued = 0, matchedGroups = 0, expiredGroups = 0;
  for (int step = 0; step < 400; ++step) {
    if (queued < 500 && random() % 2 == 0) {
      QuickJoinUser* entry = QueueRandomGroup(random);
      ASSERT_NE(entry, nullptr);
      ++queued;
    }
    expired.clear();
    ASSERT_EQ(rooms->ProcessQuickJoins(10 + random() % 200, expired, joined, released), REC_SUCCESS);
    expiredGroups += expired.size();
    matchedGroups += released.size() - expired.size();
    // A group handed back without expiring sits in a room: none is dropped on the way.
    for (QuickJoinUser* entry : released)
      if (std::find(expired.begin(), expired.end(), entry) == expired.end())
        ASSERT_NE(entry->roomsParticipant->GetRoom(), nullptr) << "step " << step;
    for (QuickJoinUser* entry : released) cfg::DestroyObject(0, entry);
    released.clear();
    for (const auto& title : rooms->perGamesRoomsContainers) {
      dtl::vector<Room*> all;
      title.second->GetAllRooms(all);
      for (Room* room : all) {
        for (u32 column : {Col::TC_REMAINING_PUBLIC_SLOTS, Col::TC_REMAINING_RESERVED_SLOTS,
                           Col::TC_REMAINING_SPECTATOR_SLOTS, Col::TC_REMAINING_SLOTS})
          ASSERT_GE(room->GetNumericProperty(column), 0.0) << room->GetRoomName() << " " << Col::GetColumnName(column);
        for (RoomMember* member : room->roomMemberList) ASSERT_EQ(member->roomsParticipant->GetRoom(), room);
      }
    }
  }
  EXPECT_GT(matchedGroups, queued / 2);
  EXPECT_EQ(matchedGroups + expiredGroups + Title()->quickJoinList.size(), queued);
  for (const QuickJoinUser* entry : Title()->quickJoinList) EXPECT_TRUE(entry->roomsParticipant->inQuickJoin);
}

struct TCapture : IRoomsReportOutput {
  std::string text;
  int writes = 0;
  void Write(const char* data, u32 length) override {
    text.append(data, length);
    ++writes;
  }
};

TEST_F(QuickMatch, TheRatingReportListsRoomsSettingsAndRanges) {
  QuickMatchSettings settings{true, false, 1500, 20, 4};
  dtl::vector<TQuickMatchRange> ranges;
  ranges.push_back({0, 100});
  ranges.push_back({10, 300});
  rooms->ReplaceTitleSettings("Quillbrawler", &settings, &ranges);
  EXPECT_EQ(Title()->quickMatchSettings.Porcentaje, 20);
  CPropTable match = Info();
  comTableInfo::SetGameMode(match, "dm");
  comTableInfo::SetVersion(match, "1.2");
  Room* room = MakeRoom("Elo", {8, 0, 0}, Info(1000), "Quillbrawler", match);
  for (s32 value : {1200, 900, 1100}) ASSERT_NE(room->AddMember(Participant(), RMM_PUBLIC, Info(value)), nullptr);

  TCapture out;
  rooms->Report("roomelo please", &out);
  const std::string expected =
      "\r\n"
      "---------------------- ELO INFO  Quillbrawler--------------------------\r\n"
      "Room 1    (dm                  ) Elo(1050) ( 900 1000 1100 1200                    ) ------ Dif ( 300)( 100) (1.2)\r\n"
      "-------------------RANGE ELO ( 900 - 1200 ) ----------------------------------\r\n"
      "   AutoCalculateQuickMatchFilter 1\r\n"
      "   BeforeTrysGoIntoAny 0\r\n"
      "   Value 1500\r\n"
      "   Porcentaje 20\r\n"
      "   Trys 4\r\n"
      "RANGES\r\n"
      "   0 100\r\n"
      "   10 300\r\n";
  EXPECT_EQ(out.text, expected + std::string(1, '\0'));
  EXPECT_EQ(room->rating, 1050);

  // A title without rooms writes its NUL only; the other reports write nothing.
  ASSERT_EQ(rooms->AddTitle("Empty"), REC_SUCCESS);
  TCapture again;
  rooms->Report("ROOMELO", &again);
  // Titles in the kit's string order: "Empty" first.
  EXPECT_EQ(again.writes, 2);
  EXPECT_EQ(again.text, std::string(1, '\0') + expected + std::string(1, '\0'));
  TCapture quiet;
  for (const char* command : {"RoomInfo", "RoomParty", "roomlist", "RoomEl"}) rooms->Report(command, &quiet);
  EXPECT_EQ(quiet.writes, 0);
}

}  // namespace

// The pass read step by step: every group's candidate rooms found first, each room then taking
// its candidates longest wait first, and the room scan started again from the first group after
// every room made. The container's pass must give the same joins, expiries and hand-backs.
struct QuickMatchAsWritten : QuickMatch {
  // Whether every member finds a public seat (a group only some of whose members could join is
  // left waiting instead of being handed back half seated).
  static bool PublicSeats(const Room* room, const QuickJoinUser& entry) {
    u32 size = 1;
    for (const QuickJoinPartyMember& member : entry.partyMembers)
      if (member.participant != entry.roomsParticipant && member.participant->party == entry.roomsParticipant->party)
        ++size;
    return room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_SLOTS) >= double(size);
  }
  void JoinAll(Room* room, QuickJoinUser* entry, RoomMemberMode mode, bool withLeader,
               dtl::vector<JoinedRoomResult>& joined) {
    RoomsParticipant* leader = entry->roomsParticipant;
    if (withLeader) room->Join(leader, mode, joined.emplace_back(), entry->networkedQuickJoinUser.userInfo, true);
    for (const QuickJoinPartyMember& member : entry->partyMembers)
      if (member.participant != leader && member.participant->party == leader->party)
        room->Join(member.participant, mode, joined.emplace_back(), member.userInfo, true);
  }
  u32 TitlePass(PerGameRoomsContainer* title, u32 elapsed, RoomID first, dtl::vector<QuickJoinUser*>& outExpired,
                dtl::vector<JoinedRoomResult>& outJoined, dtl::vector<QuickJoinUser*>& outReleased) {
    dtl::vector<QuickJoinUser*>& queue = title->quickJoinList;
    for (QuickJoinUser* entry : queue) {
      entry->totalTimeWaiting += elapsed;
      const u32 timeout = entry->networkedQuickJoinUser.timeout;
      if (entry->waitingForParty && entry->totalTimeWaiting >= timeout - timeout / 3) entry->CalculateGroupValues();
    }
    IntervalTimer& timer = title->nextQuickJoinProcess;
    if (elapsed < timer.remaining) {
      timer.remaining -= elapsed;
      return 0;
    }
    timer.remaining = elapsed - timer.remaining < timer.period ? timer.period - (elapsed - timer.remaining) : timer.period;
    dtl::vector<Room*> listed;
    title->GetRoomsForMatching(listed);
    u32 n = listed.size();
    s32 c = title->GetSpread(n);
    auto takeOut = [&](QuickJoinUser* entry) {
      QuickJoinUser* out = nullptr;
      EXPECT_EQ(rooms->RemoveUserFromQuickJoin(entry->roomsParticipant, &out), REC_SUCCESS);
      EXPECT_EQ(out, entry);
    };
    // 4.
    std::vector<std::vector<QuickJoinUser*>> candidates(listed.size());
    for (QuickJoinUser* entry : queue) {
      if (entry->waitingForParty) continue;
      RoomsParticipant* leader = entry->roomsParticipant;
      dtl::vector<Room*> found;
      rooms->SearchByFilter("Quillbrawler", leader, entry->networkedQuickJoinUser.query, true, found);
      for (u32 r = 0; r < listed.size(); ++r) {
        Room* room = listed[r];
        if (std::find(found.begin(), found.end(), room) == found.end()) continue;
        const s32 minimum = entry->networkedQuickJoinUser.minimumPlayers;
        if (room->GetNumericProperty(Col::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS) >= minimum - 1 &&
            s32(entry->GetGroupSize()) >= minimum - 1 &&
            room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS) >= entry->GetGroupSize() &&
            !leader->GetRoom() && room->ParticipantCanJoinRoom(leader, false, true) == PCJRR_SUCCESS &&
            title->RatingAccepts(*entry, room->rating, c))
          candidates[r].push_back(entry);
      }
    }
    // 5.
    for (u32 r = 0; r < listed.size(); ++r) {
      Room* room = listed[r];
      double left = room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS);
      if (left <= 0) continue;
      std::vector<QuickJoinUser*> order;
      for (QuickJoinUser* entry : candidates[r]) {
        if (entry->roomsParticipant->GetRoom() || std::find(queue.begin(), queue.end(), entry) == queue.end()) continue;
        size_t j = order.size();
        order.push_back(entry);
        for (; j > 0 && QuickJoinUser::SortByTotalTimeWaiting(entry, order[j - 1]) < 0; --j) order[j] = order[j - 1];
        order[j] = entry;
      }
      for (QuickJoinUser* entry : order) {
        if (left == 0) break;
        if (left < entry->GetGroupSize() || !room->PartyFits(*entry) || !PublicSeats(room, *entry)) continue;
        const double size = entry->GetGroupSize();
        JoinAll(room, entry, RMM_ANY_PLAYABLE, true, outJoined);
        outReleased.push_back(entry);
        takeOut(entry);
        left -= size;
      }
    }
    // 6.
    u32 attempts = 0;
    const QuickMatchSettings& s = title->quickMatchSettings;
    for (u32 i = 0; i < queue.size(); ++i) {
      QuickJoinUser* entry = queue[i];
      RoomsParticipant* leader = entry->roomsParticipant;
      if (entry->waitingForParty || leader->GetRoom()) continue;
      if (s.AutoCalculateQuickMatchFilter && entry->groupRating != -1 &&
          !(s.BeforeTrysGoIntoAny ? entry->tries > s.Trys + 1 : entry->tries > s.Trys))
        continue;
      // The room the group would make, for the queries of the others.
      Table table;
      Col::AddDefaultColumnsToTable(&table);
      Table::Row* row = table.AddRow(0);
      const Slots& slots = entry->networkedRoomCreationParameters.slots;
      const double playable = slots.publicSlots + slots.reservedSlots, total = playable + slots.spectatorSlots;
      for (auto [column, value] : std::vector<std::pair<u32, double>>{
               {Col::TC_TOTAL_SLOTS, total}, {Col::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS, playable},
               {Col::TC_USED_SLOTS, total}, {Col::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS, playable},
               {Col::TC_TOTAL_PUBLIC_SLOTS, double(slots.publicSlots)},
               {Col::TC_TOTAL_RESERVED_SLOTS, double(slots.reservedSlots)},
               {Col::TC_TOTAL_SPECTATOR_SLOTS, double(slots.spectatorSlots)},
               {Col::TC_USED_PUBLIC_SLOTS, double(slots.publicSlots)},
               {Col::TC_USED_RESERVED_SLOTS, double(slots.reservedSlots)},
               {Col::TC_USED_SPECTATOR_SLOTS, double(slots.spectatorSlots)}})
        row->UpdateCell(column, value);
      const s32 v = entry->groupRealValue;
      std::vector<QuickJoinUser*> pulled;
      s64 t = 0;
      for (u32 k = i + 1; k < queue.size(); ++k) {
        QuickJoinUser* other = queue[k];
        if (other->waitingForParty || other->roomsParticipant->GetRoom()) continue;
        bool passes = true;
        const RoomQuery& query = other->networkedQuickJoinUser.query;
        for (u32 q = 0; q < query.numQueries && passes; ++q) {
          Table::FilterQuery filter = query.queries[q];
          const u32 column = table.ColumnIndex(filter.columnName);
          if (column == Table::kNoColumn) continue;
          filter.columnName[0] = 0;
          filter.columnIndex = column;
          passes = table.RowPasses(*row, &filter, 1);
        }
        if (passes && title->RatingAccepts(*other, v, c)) {
          pulled.push_back(other);
          t += other->GetGroupSize();
        }
      }
      if (t < entry->networkedQuickJoinUser.minimumPlayers - 1) continue;
      const RoomID id = first + attempts++;
      RoomCreationParameters parameters;
      parameters.networkedRoomCreationParameters = entry->networkedRoomCreationParameters;
      parameters.networkedRoomCreationParameters.roomName = RakString::FormatString("Quick Join %i", int(id));
      parameters.firstUser = leader;
      if (title->CreateRoom(&parameters, id, entry->networkedQuickJoinUser.matchProperties,
                            entry->networkedQuickJoinUser.userInfo, &v) != REC_SUCCESS) {
        outExpired.push_back(entry);
      } else {
        Room* room = parameters.roomOutput;
        double left = room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS);
        JoinAll(room, entry, RMM_PUBLIC, false, outJoined);
        left -= entry->GetGroupSize() - 1;
        for (QuickJoinUser* other : pulled) {
          if (left == 0) break;
          if (left < other->GetGroupSize() || !room->PartyFits(*other) || !PublicSeats(room, *other)) continue;
          const double size = other->GetGroupSize();
          JoinAll(room, other, RMM_PUBLIC, true, outJoined);
          outReleased.push_back(other);
          takeOut(other);
          left -= size;
        }
        JoinedRoomResult* result = outJoined.emplace_back();
        result->roomOutput = room;
        result->joiningMember = leader;
      }
      takeOut(entry);
      outReleased.push_back(entry);
      c = title->GetSpread(++n);
      i = u32(-1);
    }
    // 7.
    for (u32 i = 0; i < queue.size();) {
      QuickJoinUser* entry = queue[i];
      if (entry->totalTimeWaiting >= entry->networkedQuickJoinUser.timeout) {
        entry->roomsParticipant->inQuickJoin = false;
        outExpired.push_back(entry);
        outReleased.push_back(entry);
        queue[i] = queue.back();
        queue.pop_back();
        continue;
      }
      if (!entry->waitingForParty) ++entry->tries;
      ++i;
    }
    return attempts;
  }
};

// What a pass did, in participants' GUIDs and room ids, in the order it did it.
struct TPassRecord {
  std::vector<std::pair<u64, u32>> joins;
  std::vector<u64> expired, released;
  bool operator==(const TPassRecord&) const = default;
};

TEST_F(QuickMatchAsWritten, ThePassGivesWhatTheStepsAsWrittenGiveOnRandomSeeds) {
  // With closed, some rooms are locked, hidden or without public slots, and between passes a room
  // opens or closes.
  auto run = [&](u32 seed, bool asWritten, bool closed) {
    rooms.emplace();
    parties.clear();
    participants.clear();
    std::mt19937 random(seed);
    QuickMatchSettings settings{random() % 2 == 0, random() % 2 == 0, s32(1000 + random() % 1000),
                                s32(random() % 40), s32(random() % 6)};
    dtl::vector<TQuickMatchRange> ranges;
    ranges.push_back({0, s32(random() % 100)});
    ranges.push_back({s32(5 + random() % 20), s32(100 + random() % 200)});
    EXPECT_EQ(rooms->AddTitle("Quillbrawler", &settings, &ranges), REC_SUCCESS);
    for (u32 i = 0, count = random() % 25; i < count; ++i) {
      if (!closed) {
        MakeRoom(("Room " + std::to_string(i)).c_str(), {s32(2 + random() % 7), s32(random() % 2), s32(random() % 2)},
                 Info(random() % 8 == 0 ? -1 : s32(800 + random() % 1400)));
        continue;
      }
      const s32 open = random() % 5 == 0 ? 0 : s32(2 + random() % 7);
      const s32 reserved = s32(random() % 2);
      const s32 rating = random() % 8 == 0 ? -1 : s32(800 + random() % 1400);
      MakeRoom(("Room " + std::to_string(i)).c_str(), {open, reserved, 0}, Info(rating));
    }
    auto openOrClose = [&] {
      dtl::vector<Room*> all;
      Title()->GetAllRooms(all);
      for (Room* room : all) {
        const u32 pick = random() % 8;
        if (pick == 0) room->roomLockState = RLS_PLAYERS_LOCKED;
        else if (pick == 1) room->roomLockState = RLS_ALL_LOCKED;
        else if (pick == 2) room->roomLockState = RLS_NOT_LOCKED;
        else if (pick == 3) room->hiddenFromSearches = !room->hiddenFromSearches;
      }
    };
    if (closed) openOrClose();
    // Rooms made in the same millisecond would be ordered by name in one run and by age in the
    // other: their ages follow their ids instead of the clock.
    auto ageByIds = [&] {
      dtl::vector<Room*> all;
      Title()->GetAllRooms(all);
      for (Room* room : all) room->tableRow->UpdateCell(Col::TC_CREATION_TIME, double(room->lobbyRoomId));
    };
    ageByIds();
    std::vector<TPassRecord> record;
    for (int step = 0; step < 120; ++step) {
      if (closed && step % 10 == 9) openOrClose();
      for (u32 k = random() % 4; k > 0; --k) {
        QuickJoinUser* entry = QueueRandomGroup(random);
        if (entry && random() % 3 == 0)
          entry->networkedQuickJoinUser.query.AddQuery_NUMERIC(Col::GetColumnName(Col::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS),
                                                               double(3 + random() % 5), Table::QF_GREATER_THAN_EQ);
      }
      const u32 elapsed = 5 + random() % 400;
      expired.clear();
      joined.clear();
      released.clear();
      if (asWritten) {
        PerGameRoomsContainer* title = Title();
        rooms->nextRoomId += TitlePass(title, elapsed, rooms->nextRoomId, expired, joined, released);
      } else {
        EXPECT_EQ(rooms->ProcessQuickJoins(elapsed, expired, joined, released), REC_SUCCESS);
      }
      ageByIds();
      TPassRecord& pass = record.emplace_back();
      for (const JoinedRoomResult& result : joined)
        pass.joins.push_back({result.joiningMember ? result.joiningMember->guid.g : 0, result.roomOutput ? result.roomOutput->lobbyRoomId : 0});
      for (QuickJoinUser* entry : expired) pass.expired.push_back(entry->roomsParticipant->guid.g);
      for (QuickJoinUser* entry : released) pass.released.push_back(entry->roomsParticipant->guid.g);
      for (QuickJoinUser* entry : released) cfg::DestroyObject(0, entry);
      released.clear();
    }
    joined.free_mem();
    return record;
  };
  u32 joins = 0;
  for (u32 round = 0; round < 24; ++round) {
    const u32 seed = 1 + round % 12;
    const bool closed = round >= 12;
    const std::vector<TPassRecord> pass = run(seed, false, closed), asWritten = run(seed, true, closed);
    ASSERT_EQ(pass.size(), asWritten.size());
    for (size_t p = 0; p < pass.size(); ++p) {
      ASSERT_EQ(pass[p].joins, asWritten[p].joins) << "seed " << seed << (closed ? " closed" : "") << " pass " << p;
      ASSERT_EQ(pass[p].expired, asWritten[p].expired) << "seed " << seed << (closed ? " closed" : "") << " pass " << p;
      ASSERT_EQ(pass[p].released, asWritten[p].released) << "seed " << seed << (closed ? " closed" : "") << " pass " << p;
      joins += pass[p].joins.size();
    }
  }
  EXPECT_GT(joins, 500u);
}
