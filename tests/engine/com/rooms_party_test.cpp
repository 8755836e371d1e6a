// Parties in the rooms container: the faction check, party members, quick-join groups and their
// values, a party member joining its leader's group, the descriptor, and the insertion order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RoomsTest.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

struct RoomsParty : test::RoomsTest {
  // A queued group led by the party's leader with count - 1 of its members in.
  QuickJoinUser* Group(Party* party, u32 count, PerGameRoomsContainer* title = nullptr) {
    auto* group = cfg::CreateObject<QuickJoinUser>(0);
    group->roomsParticipant = party->leader;
    group->waitingForParty = true;
    for (u32 i = 1; i < count; ++i) EXPECT_TRUE(group->AddPartyMember(party->members[i], Info()));
    if (title) title->quickJoinList.push_back(group);
    else owned.push_back(group);
    return group;
  }
  void TearDown() override {
    for (QuickJoinUser* group : owned) cfg::DestroyObject(0, group);
    test::RoomsTest::TearDown();
  }
  std::vector<QuickJoinUser*> owned;
};

TEST_F(RoomsParty, AGroupFitsWhenEveryPartyStillSitsOnOneFaction) {
  const struct Case {
    const char* what;
    u16 factions;
    u16 size;
    std::vector<u32> roomParties;
    u32 group;
    bool fits;
  } cases[] = {
      {"3 and 3 take both factions of 4, 2 is left over", 2, 4, {3, 2}, 3, false},
      {"3 alone, 2 and 2 together", 2, 4, {3, 2}, 2, true},
      {"one several-member party: no packing", 2, 4, {3, 1, 1}, 4, true},
      {"a group of one always fits", 1, 1, {4, 4}, 1, true},
      {"no factions", 0, 4, {2, 2}, 2, false},
      {"three factions of 2", 3, 2, {2, 2}, 2, true},
      {"three factions of 2 are full", 3, 2, {2, 2, 2}, 2, false},
      {"largest parties first", 2, 5, {2, 2, 3}, 3, true},
  };
  for (const Case& c : cases) {
    Room room;
    room.factionCount = c.factions;
    room.factionSize = c.size;
    for (u32 members : c.roomParties) room.partyList.push_back(NewParty(members));
    Party* mine = NewParty(c.group);
    QuickJoinUser* group = Group(mine, c.group);
    EXPECT_EQ(group->GetGroupSize(), c.group) << c.what;
    EXPECT_EQ(room.PartyFits(*group), c.fits) << c.what;
  }

  // A leader without a party counts as a group of one.
  Room full;
  full.factionCount = 0;
  full.partyList.push_back(NewParty(2));
  full.partyList.push_back(NewParty(2));
  QuickJoinUser alone;
  alone.roomsParticipant = Participant();
  EXPECT_TRUE(full.PartyFits(alone));
}

TEST_F(RoomsParty, MembersLeaveEveryEntryAndLeadersMoveOn) {
  Party* party = NewParty(3);
  RoomsParticipant* leader = party->members[0];
  RoomsParticipant* twice = party->members[1];
  RoomsParticipant* last = party->members[2];
  party->members.push_back(twice);
  party->RemoveParticipant(twice);
  ASSERT_EQ(party->GetMemberCount(), 2u);
  EXPECT_EQ(party->members[0], leader);
  EXPECT_EQ(party->members[1], last);

  EXPECT_FALSE(party->IsLocked());
  leader->inQuickJoin = true;
  EXPECT_TRUE(party->IsLocked());
  leader->inQuickJoin = false;
  Room* room = MakeRoom("Locked");
  ASSERT_NE(room->AddMember(leader, RMM_PUBLIC, Info()), nullptr);
  EXPECT_TRUE(party->IsLocked());

  EXPECT_EQ(party->NextLeader(), last);
  EXPECT_EQ(party->leader, last);
  party->RemoveParticipant(leader);
  EXPECT_EQ(party->NextLeader(), nullptr);
  EXPECT_TRUE(party->IsLocked());
}

TEST_F(RoomsParty, ALeaderEnteringListsItsPartyOnce) {
  Party* party = NewParty(2);
  Room* room = MakeRoom("Parties");
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room->AddMember(party->members[1], RMM_PUBLIC, Info()), nullptr);
  EXPECT_TRUE(room->partyList.empty());
  ASSERT_NE(room->AddMember(party->leader, RMM_PUBLIC, Info()), nullptr);
  ASSERT_TRUE(room->RemoveMember(party->leader));
  ASSERT_NE(room->AddMember(party->leader, RMM_PUBLIC, Info()), nullptr);
  ASSERT_EQ(room->partyList.size(), 1u);
  // Members carry the party's id.
  EXPECT_EQ(comTableInfo::GetPartyId(room->GetRoomMember(party->leader)->userInfo).GetValue(), party->id.g);

  rooms->RemovePartyFromRooms(party);
  EXPECT_TRUE(room->partyList.empty());
}

TEST_F(RoomsParty, TheWholePartyInEndsTheWaitWithTheGroupValues) {
  Party* party = NewParty(3);
  RoomsParticipant* a = party->members[1];
  RoomsParticipant* b = party->members[2];
  QuickJoinUser* group = Group(party, 1);
  group->networkedQuickJoinUser.userInfo = Info(10, 100);

  EXPECT_TRUE(group->AddPartyMember(a, Info(20)));
  EXPECT_TRUE(group->waitingForParty);
  EXPECT_TRUE(group->AddPartyMember(a, Info(99, 99)));
  EXPECT_TRUE(group->AddPartyMember(party->leader, Info()));
  EXPECT_EQ(group->GetGroupSize(), 2u);
  EXPECT_FALSE(group->AddPartyMember(Participant(), Info()));
  group->tries = 4;

  CPropTable bInfo;
  bInfo.CreateBody();
  comTableInfo::SetQuickMatchFilter(bInfo, -1, 201);
  EXPECT_TRUE(group->AddPartyMember(b, bInfo));
  EXPECT_FALSE(group->waitingForParty);
  EXPECT_EQ(group->GetGroupSize(), 3u);
  EXPECT_EQ(group->groupRating, (100 + 201) / 2);
  EXPECT_EQ(group->groupRealValue, (10 + 20) / 2);
  EXPECT_EQ(group->tries, 0);

  // A member that logs out leaves party and group; what is left is complete again.
  group->waitingForParty = true;
  party->RemoveParticipant(b);
  EXPECT_TRUE(group->RemovePartyMember(b));
  EXPECT_FALSE(group->RemovePartyMember(b));
  EXPECT_FALSE(group->waitingForParty);
  EXPECT_EQ(group->groupRating, 100);

  // Nobody rated: 0.
  QuickJoinUser unrated;
  unrated.CalculateGroupValues();
  EXPECT_EQ(unrated.groupRating, 0);
  EXPECT_EQ(unrated.groupRealValue, 0);
}

TEST_F(RoomsParty, APartyMemberJoinsItsLeadersQueuedGroup) {
  ASSERT_EQ(rooms->AddTitle("Second"), REC_SUCCESS);
  Party* party = NewParty(3, 4242);
  Party* other = NewParty(2, 5151);
  Group(other, 1, rooms->GetPerGameRoomsContainer("Second"));
  QuickJoinUser* group = Group(party, 1, Title());
  RoomsParticipant* member = party->members[1];

  RoomsParticipant* seated = Participant();
  ASSERT_NE(MakeRoom("Seated")->AddMember(seated, RMM_PUBLIC, Info()), nullptr);
  RoomsParticipant* queued = Participant();
  queued->inQuickJoin = true;

  const struct Case {
    const char* title;
    RoomsParticipant* who;
    u64 party;
    RoomsErrorCode code;
  } cases[] = {
      {"Quillbrawler", seated, 4242, REC_ADD_TO_QUICK_JOIN_CURRENTLY_IN_A_ROOM},
      {"Quillbrawler", queued, 4242, REC_ADD_TO_QUICK_JOIN_ALREADY_THERE},
      {"Nowhere", member, 4242, REC_ADD_TO_QUICK_JOIN_UNKNOWN_TITLE},
      {"Quillbrawler", member, 5151, REC_ADD_TO_QUICK_JOIN_PARTY_NOT_FOUND},
      {"Quillbrawler", other->members[1], 4242, REC_ADD_TO_QUICK_JOIN_NOT_IN_PARTY},
      {"Quillbrawler", member, 4242, REC_SUCCESS},
      {"Quillbrawler", member, 4242, REC_SUCCESS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rooms->AddUserToQuickJoinInvitedParty(c.title, c.who, Info(), RakNetGUID(c.party)), c.code)
        << c.title << " " << c.party << " " << RoomsErrorCodeDescription::ToEnum(c.code);
  EXPECT_EQ(group->GetGroupSize(), 2u);
}

TEST_F(RoomsParty, TheDescriptorListsMembersInOrder) {
  Party* party = NewParty(2, 31);
  comPlayerInfo::SetPlayerName(party->members[1]->properties = Info(), qot::HashStringCS("second"));
  PartyDescriptor descriptor;
  descriptor.FromParty(nullptr);
  EXPECT_TRUE(descriptor.members.empty());
  descriptor.FromParty(party);
  EXPECT_EQ(descriptor.partyId.g, 31u);
  EXPECT_EQ(descriptor.leaderGuid, party->leader->guid);
  ASSERT_EQ(descriptor.members.size(), 2u);
  EXPECT_EQ(descriptor.members[1].guid, party->members[1]->guid);
  EXPECT_STREQ(comPlayerInfo::GetPlayerName(descriptor.members[1].properties).GetText(), "second");

  party->leader = nullptr;
  descriptor.FromParty(party);
  EXPECT_FALSE(descriptor.leaderGuid.IsAssigned());
  EXPECT_EQ(descriptor.members.size(), 2u);
}

struct TItem {
  int key;
  int order;
};
int Before(const TItem* key, const TItem* data) { return key->key <= data->key ? -1 : 1; }
int After(const TItem* key, const TItem* data) { return key->key < data->key ? -1 : 1; }

TEST(RoomsOrder, MatchesInsertingOneByOne) {
  std::mt19937 random(141);
  for (int n = 0; n < 60; ++n) {
    std::vector<TItem> items(n);
    for (int i = 0; i < n; ++i) items[i] = {int(random() % 5), i};
    for (auto cmp : {&Before, &After}) {
      std::vector<const TItem*> inserted;
      for (const TItem& item : items) {
        auto at = inserted.begin();
        while (at != inserted.end() && cmp(&item, *at) > 0) ++at;
        inserted.insert(at, &item);
      }
      dtl::vector<const TItem*> sorted;
      for (const TItem& item : items) sorted.push_back(&item);
      OrderByInsertion(sorted, cmp);
      EXPECT_EQ(std::vector<const TItem*>(sorted.begin(), sorted.end()), inserted) << n;
    }
  }
}

TEST_F(RoomsParty, WaitingOrderPutsTheLongestWaitFirst) {
  QuickJoinUser* a = Group(NewParty(1), 1);
  QuickJoinUser* b = Group(NewParty(1), 1);
  QuickJoinUser* c = Group(NewParty(1), 1);
  QuickJoinUser* d = Group(NewParty(1), 1);
  a->totalTimeWaiting = 100;
  b->totalTimeWaiting = 300;
  c->totalTimeWaiting = 100;
  c->networkedQuickJoinUser.minimumPlayers = 4;
  d->totalTimeWaiting = 100;
  d->networkedQuickJoinUser.timeout = 5000;
  QuickJoinUser* e = Group(NewParty(1), 1);
  e->totalTimeWaiting = 100;
  dtl::vector<QuickJoinUser*> list;
  for (QuickJoinUser* q : {a, b, c, d, e}) list.push_back(q);
  OrderByInsertion(list, QuickJoinUser::SortByTotalTimeWaiting);
  // e equals a and goes before it.
  const std::vector<QuickJoinUser*> expected = {b, c, d, e, a};
  EXPECT_EQ(std::vector<QuickJoinUser*>(list.begin(), list.end()), expected);
}

}  // namespace
