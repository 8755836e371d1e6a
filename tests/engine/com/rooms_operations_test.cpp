// The room operations clients ask for: creation with its request check, joins and searches by
// filter, leaving, invites, spectating, the moderator, slots, properties, ready and lock states,
// kicks and bans, and the word filter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RoomsTest.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
using Col = DefaultRoomColumns;

struct RoomOperations : test::RoomsTest {
  // A participant joining the room with the given mode through a join by filter on its title.
  RoomsErrorCode Join(RoomsParticipant* who, RoomMemberMode mode = RMM_ANY_PLAYABLE, const char* title = "Quillbrawler",
                      CPropTable info = Info()) {
    RoomQuery query;
    JoinedRoomResult result;
    return rooms->JoinByFilter(title, mode, who, query, &result, info);
  }
  RoomMemberMode ModeOf(Room* room, RoomsParticipant* who) {
    RoomMember* member = room->GetRoomMember(who);
    return member ? member->roomMemberMode : RoomMemberMode(-1);
  }
};

TEST_F(RoomOperations, TheCreateRequestIsCheckedBeforeTheRoomTakesAnId) {
  ProfanityFilter filter;
  filter.AddWord("Blot");
  ASSERT_NE(MakeRoom("Taken"), nullptr);
  const RoomID next = rooms->nextRoomId;
  const struct Case {
    const char* name;
    Slots slots;
    RoomsErrorCode code;
  } cases[] = {
      {"", {4, 0, 0}, REC_ROOM_CREATION_PARAMETERS_EMPTY_ROOM_NAME},
      {"ink blot arena", {4, 0, 0}, REC_ROOM_CREATION_PARAMETERS_ROOM_NAME_HAS_PROFANITY},
      {"Taken", {4, 0, 0}, REC_ROOM_CREATION_PARAMETERS_ROOM_NAME_IN_USE},
      {"No players", {0, 0, 4}, REC_ROOM_CREATION_PARAMETERS_NO_PLAYABLE_SLOTS},
      {"Quick Join 7", {4, 0, 0}, REC_ROOM_CREATION_PARAMETERS_RESERVED_QUICK_JOIN_ROOM_NAME},
      {"Negative", {-1, 3, 0}, REC_SLOTS_VALIDATION_NEGATIVE_PUBLIC_SLOTS},
      {"Negative spectators", {2, 0, -1}, REC_SLOTS_VALIDATION_NEGATIVE_SPECTATOR_SLOTS},
  };
  for (const Case& c : cases) {
    RoomCreationParameters parameters;
    parameters.firstUser = Participant();
    parameters.gameIdentifier = "Quillbrawler";
    parameters.networkedRoomCreationParameters.roomName = c.name;
    parameters.networkedRoomCreationParameters.slots = c.slots;
    EXPECT_EQ(rooms->CreateRoom(&parameters, Info(), Info(), &filter), c.code) << c.name;
    EXPECT_FALSE(parameters.createdRoom) << c.name;
    EXPECT_EQ(parameters.firstUser->GetRoom(), nullptr) << c.name;
  }
  // A name the kit's string cut at its limit.
  RoomCreationParameters longName;
  longName.firstUser = Participant();
  longName.gameIdentifier = "Quillbrawler";
  longName.networkedRoomCreationParameters.roomName = std::string(70000, 'n').c_str();
  longName.networkedRoomCreationParameters.slots = {4, 0, 0};
  EXPECT_EQ(rooms->CreateRoom(&longName, Info(), Info()), REC_ROOM_CREATION_PARAMETERS_EMPTY_ROOM_NAME);
  EXPECT_EQ(rooms->nextRoomId, next);
  EXPECT_EQ(rooms->GetTotalRooms(), 1u);

  // "blotter" is no forbidden word; "Quick join" with a small j is no quick-join name.
  EXPECT_NE(MakeRoom("blotter"), nullptr);
  EXPECT_NE(MakeRoom("Quick join 8"), nullptr);
}

TEST_F(RoomOperations, TheWordFilterFindsWholeWordsIgnoringCase) {
  ProfanityFilter filter;
  filter.AddWord("Smudge");
  filter.AddWord("blot");
  filter.AddWord("blot");
  EXPECT_EQ(filter.GetWordCount(), 2u);
  EXPECT_TRUE(filter.HasProfanity("SMUDGE"));
  EXPECT_TRUE(filter.HasProfanity("the_blot!"));
  EXPECT_FALSE(filter.HasProfanity("smudged blotter"));
  EXPECT_FALSE(filter.HasProfanity(""));
  RakString censored;
  EXPECT_EQ(filter.Censor("A Blot, a smudge.", &censored), 2u);
  const std::string out = censored.C_String();
  ASSERT_EQ(out.size(), 17u);
  EXPECT_EQ(out.substr(0, 2), "A ");
  EXPECT_EQ(out.substr(6, 4), ", a ");
  for (size_t i : {2u, 3u, 4u, 5u, 10u, 11u, 12u, 13u, 14u, 15u})
    EXPECT_NE(std::strchr(ProfanityFilter::kReplacementCharacters, out[i]), nullptr) << i;
  EXPECT_EQ(out.back(), '.');
}

// The Part's edge cases, each on a fresh container.
TEST_F(RoomOperations, EdgeCases) {
  const struct Case {
    const char* what;
    std::function<void(RoomOperations&)> run;
  } cases[] = {
      {"the only member leaving destroys the room and returns its invites",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Alone");
         RoomsParticipant* moderator = room->GetModerator();
         ASSERT_EQ(t.rooms->SendInvite(moderator, t.Participant(), false, "come", "in"), REC_SUCCESS);
         RemoveUserResult result;
         ASSERT_EQ(t.rooms->LeaveRoom(moderator, &result), REC_SUCCESS);
         EXPECT_TRUE(result.roomDestroyed);
         EXPECT_TRUE(room->roomDestroyed);
         EXPECT_EQ(result.clearedInvitations.size(), 1u);
         EXPECT_EQ(moderator->GetRoom(), nullptr);
         EXPECT_TRUE(t.rooms->DestroyRoomIfDead(room));
       }},
      {"a leaving moderator hands over to the first reserved player",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Handover", {2, 2, 2});
         RoomsParticipant* moderator = room->GetModerator();
         RoomsParticipant* spectator = t.Participant();
         RoomsParticipant* open = t.Participant();
         RoomsParticipant* invited = t.Participant();
         ASSERT_EQ(t.Join(spectator, RMM_SPECTATOR_PUBLIC), REC_SUCCESS);
         ASSERT_EQ(t.Join(open), REC_SUCCESS);
         ASSERT_EQ(t.rooms->SendInvite(moderator, invited, false, "", ""), REC_SUCCESS);
         ASSERT_EQ(t.Join(invited), REC_SUCCESS);
         ASSERT_EQ(t.ModeOf(room, invited), RMM_RESERVED);
         RemoveUserResult result;
         ASSERT_EQ(t.rooms->LeaveRoom(moderator, &result), REC_SUCCESS);
         EXPECT_TRUE(result.gotNewModerator);
         EXPECT_FALSE(result.roomDestroyed);
         EXPECT_EQ(room->GetModerator(), invited);
         EXPECT_EQ(room->GetNumericProperty(Col::TC_USED_SLOTS), 2.0);
       }},
      {"with only spectators left nobody moderates and moderator operations are refused",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Watchers", {2, 0, 2});
         RoomsParticipant* moderator = room->GetModerator();
         RoomsParticipant* spectator = t.Participant();
         ASSERT_EQ(t.Join(spectator, RMM_ANY_SPECTATOR), REC_SUCCESS);
         RemoveUserResult result;
         ASSERT_EQ(t.rooms->LeaveRoom(moderator, &result), REC_SUCCESS);
         EXPECT_FALSE(result.gotNewModerator);
         EXPECT_FALSE(room->IsDead());
         EXPECT_EQ(t.rooms->SetRoomLockState(spectator, 1), REC_SET_ROOM_LOCK_STATE_MUST_BE_MODERATOR);
         EXPECT_EQ(t.rooms->ChangeSlotCounts(spectator, {4, 0, 0}), REC_CHANGE_SLOT_COUNTS_MUST_BE_MODERATOR);
         EXPECT_EQ(t.rooms->KickMember(spectator, spectator, ""), REC_KICK_MEMBER_MUST_BE_MODERATOR);
         dtl::vector<InvitedUser> cleared;
         EXPECT_EQ(t.rooms->GrantModerator(spectator, spectator, cleared),
                   REC_GRANT_MODERATOR_MUST_BE_MODERATOR_TO_GRANT_MODERATOR);
       }},
      {"a second ban keeps the first reason",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Bans");
         RoomsParticipant* moderator = room->GetModerator();
         RoomsParticipant* rowdy = t.Participant();
         ASSERT_EQ(t.Join(rowdy), REC_SUCCESS);
         ASSERT_EQ(t.rooms->KickMember(moderator, rowdy, "spilled ink"), REC_SUCCESS);
         EXPECT_EQ(rowdy->GetRoom(), nullptr);
         EXPECT_EQ(t.Join(rowdy), REC_JOIN_BY_FILTER_NO_ROOMS);
         room->banList.clear();
         ASSERT_EQ(t.Join(rowdy), REC_SUCCESS);
         room->AddBan(rowdy->guid, "spilled ink");
         ASSERT_EQ(t.rooms->KickMember(moderator, rowdy, "again"), REC_SUCCESS);
         ASSERT_EQ(room->banList.size(), 1u);
         RakString reason;
         ASSERT_EQ(t.rooms->GetBanReason(room->lobbyRoomId, nullptr, rowdy->guid, &reason), REC_SUCCESS);
         EXPECT_STREQ(reason.C_String(), "spilled ink");
         EXPECT_EQ(t.rooms->UnbanMember(moderator, rowdy->guid), REC_SUCCESS);
         EXPECT_EQ(t.rooms->UnbanMember(moderator, rowdy->guid), REC_UNBAN_MEMBER_NOT_BANNED);
       }},
      {"an invited player joining for any playable slot takes a reserved one and uses the invite",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Reserved", {1, 1, 0});
         RoomsParticipant* moderator = room->GetModerator();
         RoomsParticipant* friendly = t.Participant();
         ASSERT_EQ(t.rooms->SendInvite(moderator, friendly, false, "s", "b"), REC_SUCCESS);
         RoomQuery query;
         JoinedRoomResult result;
         ASSERT_EQ(t.rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, friendly, query, &result, Info()), REC_SUCCESS);
         EXPECT_EQ(t.ModeOf(room, friendly), RMM_RESERVED);
         EXPECT_TRUE(room->inviteList.empty());
         EXPECT_EQ(result.acceptedInvitorGuid, moderator->guid);
         EXPECT_EQ(result.roomDescriptor.roomMemberList.size(), 2u);
       }},
      {"a rename to a name of another title is refused, a creation there is not",
       [](RoomOperations& t) {
         ASSERT_EQ(t.rooms->AddTitle("Second"), REC_SUCCESS);
         ASSERT_NE(t.MakeRoom("Shared", {4, 0, 0}, t.Info(), "Second"), nullptr);
         Room* room = t.MakeRoom("Mine");
         EXPECT_EQ(t.rooms->ChangeRoomName(room->GetModerator(), "Shared", nullptr),
                   REC_CHANGE_ROOM_NAME_NAME_ALREADY_IN_USE);
         EXPECT_STREQ(room->GetRoomName(), "Mine");
         EXPECT_NE(t.MakeRoom("Shared"), nullptr);
         ProfanityFilter filter;
         filter.AddWord("blot");
         EXPECT_EQ(t.rooms->ChangeRoomName(room->GetModerator(), "Blot", &filter), REC_CHANGE_ROOM_NAME_HAS_PROFANITY);
         EXPECT_EQ(t.rooms->ChangeRoomName(room->GetModerator(), "", nullptr), REC_CHANGE_ROOM_NAME_EMPTY_ROOM_NAME);
         EXPECT_EQ(t.rooms->ChangeRoomName(room->GetModerator(), "Renamed", nullptr), REC_SUCCESS);
         EXPECT_EQ(t.rooms->GetRoomFromName("Renamed"), room);
       }},
      {"unready is refused only with every other member ready in a full or locked room",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Ready", {1, 0, 1});
         room->autoLockReadyStatus = true;
         RoomsParticipant* moderator = room->GetModerator();
         RoomsParticipant* player = t.Participant();
         ASSERT_EQ(t.Join(player), REC_SUCCESS);
         ASSERT_EQ(t.rooms->SetReadyStatus(player, true), REC_SUCCESS);
         // The moderator is not ready yet: unready is allowed.
         EXPECT_EQ(t.rooms->SetReadyStatus(player, false), REC_SUCCESS);
         ASSERT_EQ(t.rooms->SetReadyStatus(player, true), REC_SUCCESS);
         ASSERT_EQ(t.rooms->SetReadyStatus(moderator, true), REC_SUCCESS);
         EXPECT_EQ(t.rooms->SetReadyStatus(player, false), REC_SET_READY_STATUS_AUTO_LOCK_ALL_PLAYERS_READY);
         // Not full any more and not locked: allowed.
         ASSERT_EQ(t.rooms->ChangeSlotCounts(moderator, {2, 0, 1}), REC_SUCCESS);
         EXPECT_EQ(t.rooms->SetReadyStatus(player, false), REC_SUCCESS);
         ASSERT_EQ(t.rooms->SetReadyStatus(player, true), REC_SUCCESS);
         ASSERT_EQ(t.rooms->SetRoomLockState(moderator, 1), REC_SUCCESS);
         EXPECT_EQ(t.rooms->SetReadyStatus(player, false), REC_SET_READY_STATUS_AUTO_LOCK_ALL_PLAYERS_READY);
         bool all = false;
         ASSERT_EQ(t.rooms->AreAllMembersReady(room->lobbyRoomId, nullptr, &all), REC_SUCCESS);
         EXPECT_TRUE(all);
       }},
      {"lock state 3 and -1 are refused",
       [](RoomOperations& t) {
         Room* room = t.MakeRoom("Locks");
         EXPECT_EQ(t.rooms->SetRoomLockState(room->GetModerator(), 3), REC_SET_ROOM_LOCK_STATE_BAD_ENUMERATION_VALUE);
         EXPECT_EQ(t.rooms->SetRoomLockState(room->GetModerator(), -1), REC_SET_ROOM_LOCK_STATE_BAD_ENUMERATION_VALUE);
         RoomLockState state = RLS_ALL_LOCKED;
         ASSERT_EQ(t.rooms->GetRoomLockState(room->lobbyRoomId, nullptr, &state), REC_SUCCESS);
         EXPECT_EQ(state, RLS_NOT_LOCKED);
         ASSERT_EQ(t.rooms->SetRoomLockState(room->GetModerator(), 1), REC_SUCCESS);
         EXPECT_EQ(t.Join(t.Participant()), REC_JOIN_BY_FILTER_NO_ROOMS);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rooms.emplace();
    ASSERT_EQ(rooms->AddTitle("Quillbrawler"), REC_SUCCESS);
    c.run(*this);
  }
}

TEST_F(RoomOperations, ARoomNeverTakesMorePlayersThanItsSlots) {
  Room* room = MakeRoom("Cut", {2, 1, 1});
  RoomsParticipant* moderator = room->GetModerator();
  RoomsParticipant* a = Participant();
  RoomsParticipant* b = Participant();
  RoomsParticipant* watcher = Participant();
  ASSERT_EQ(Join(a), REC_SUCCESS);
  ASSERT_EQ(Join(watcher, RMM_SPECTATOR_PUBLIC), REC_SUCCESS);
  ASSERT_EQ(Join(b), REC_SUCCESS);
  // The moderator cuts the slots below their use: every remaining count goes negative.
  ASSERT_EQ(rooms->ChangeSlotCounts(moderator, {1, 0, 0}), REC_SUCCESS);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_SLOTS), -1.0);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_REMAINING_SPECTATOR_SLOTS), -1.0);

  RoomsParticipant* late = Participant();
  EXPECT_EQ(Join(late), REC_JOIN_BY_FILTER_NO_ROOMS);
  EXPECT_EQ(Join(late, RMM_ANY_SPECTATOR), REC_JOIN_BY_FILTER_NO_ROOMS);
  EXPECT_EQ(rooms->SendInvite(moderator, late, false, "", ""), REC_SEND_INVITE_NO_SLOTS);
  EXPECT_EQ(rooms->SendInvite(moderator, late, true, "", ""), REC_SEND_INVITE_NO_SLOTS);
  // An invite sent before the cut is refused when accepted.
  ASSERT_EQ(rooms->ChangeSlotCounts(moderator, {2, 1, 1}), REC_SUCCESS);
  ASSERT_EQ(rooms->SendInvite(moderator, late, false, "", ""), REC_SUCCESS);
  ASSERT_EQ(rooms->ChangeSlotCounts(moderator, {1, 0, 0}), REC_SUCCESS);
  Room* found = nullptr;
  EXPECT_EQ(rooms->AcceptInvite(room->lobbyRoomId, &found, late, moderator->guid), REC_ACCEPT_INVITE_NO_SLOTS);
  EXPECT_EQ(found, room);
  EXPECT_EQ(late->GetRoom(), nullptr);
  // A spectator with no playable slot to take stays a spectator.
  EXPECT_EQ(rooms->StopSpectating(watcher), REC_STOP_SPECTATING_NO_SLOTS);
  EXPECT_EQ(ModeOf(room, watcher), RMM_SPECTATOR_PUBLIC);
  EXPECT_EQ(rooms->StartSpectating(a), REC_START_SPECTATING_NO_SPECTATOR_SLOTS_AVAILABLE);
  EXPECT_EQ(room->roomMemberList.size(), 4u);

  // Public slots free but none reserved: a public spectator comes back public, a player's
  // invite takes the public slot, and a reserved mode without an invite is refused.
  ASSERT_EQ(rooms->ChangeSlotCounts(moderator, {4, 0, 1}), REC_SUCCESS);
  EXPECT_EQ(rooms->StopSpectating(watcher), REC_SUCCESS);
  EXPECT_EQ(ModeOf(room, watcher), RMM_PUBLIC);
  EXPECT_EQ(Join(Participant(), RMM_RESERVED), REC_JOIN_BY_FILTER_NO_SLOTS);
  EXPECT_EQ(rooms->AcceptInvite(room->lobbyRoomId, nullptr, late, moderator->guid), REC_SUCCESS);
  EXPECT_EQ(ModeOf(room, late), RMM_PUBLIC);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_REMAINING_PUBLIC_SLOTS), 0.0);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_REMAINING_RESERVED_SLOTS), 0.0);
}

TEST_F(RoomOperations, SpectatingAndTheModeratorHandOver) {
  Room* room = MakeRoom("Stage", {2, 2, 2});
  room->clearInvitesOnNewModerator = true;
  RoomsParticipant* moderator = room->GetModerator();
  RoomsParticipant* invited = Participant();
  RoomsParticipant* player = Participant();
  ASSERT_EQ(rooms->SendInvite(moderator, invited, false, "", ""), REC_SUCCESS);
  ASSERT_EQ(Join(invited), REC_SUCCESS);
  ASSERT_EQ(Join(player), REC_SUCCESS);
  EXPECT_EQ(rooms->StartSpectating(moderator), REC_START_SPECTATING_REASSIGN_MODERATOR_BEFORE_SPECTATE);
  ASSERT_EQ(rooms->StartSpectating(invited), REC_SUCCESS);
  EXPECT_EQ(ModeOf(room, invited), RMM_SPECTATOR_RESERVED);
  EXPECT_EQ(rooms->StartSpectating(invited), REC_START_SPECTATING_ALREADY_SPECTATING);
  EXPECT_EQ(room->GetNumericProperty(Col::TC_USED_SPECTATOR_SLOTS), 1.0);
  dtl::vector<InvitedUser> cleared;
  EXPECT_EQ(rooms->GrantModerator(moderator, invited, cleared), REC_GRANT_MODERATOR_NEW_MODERATOR_NOT_IN_PLAYABLE_SLOT);
  EXPECT_EQ(rooms->GrantModerator(moderator, moderator, cleared), REC_GRANT_MODERATOR_CANNOT_PERFORM_ON_SELF);
  EXPECT_EQ(rooms->GrantModerator(player, moderator, cleared), REC_GRANT_MODERATOR_MUST_BE_MODERATOR_TO_GRANT_MODERATOR);
  ASSERT_EQ(rooms->SendInvite(moderator, Participant(), false, "", ""), REC_SUCCESS);
  ASSERT_EQ(rooms->GrantModerator(moderator, player, cleared), REC_SUCCESS);
  EXPECT_EQ(room->GetModerator(), player);
  EXPECT_EQ(ModeOf(room, moderator), RMM_PUBLIC);
  EXPECT_EQ(cleared.size(), 1u);
  EXPECT_TRUE(room->inviteList.empty());
  // The reserved spectator lost its reserved kind with the invites.
  EXPECT_EQ(ModeOf(room, invited), RMM_SPECTATOR_PUBLIC);
  ASSERT_EQ(rooms->StopSpectating(invited), REC_SUCCESS);
  EXPECT_EQ(ModeOf(room, invited), RMM_PUBLIC);
  ASSERT_EQ(rooms->SetRoomLockState(player, 2), REC_SUCCESS);
  EXPECT_EQ(rooms->StartSpectating(invited), REC_START_SPECTATING_ROOM_LOCKED);
  ASSERT_EQ(rooms->StartSpectating(moderator), REC_START_SPECTATING_ROOM_LOCKED);
}

TEST_F(RoomOperations, InvitesFollowPermissionsAndAreListedForTheirTarget) {
  Room* room = MakeRoom("Invites", {4, 2, 2});
  room->inviteToRoomPermission = RIP_MODERATOR_AND_RESERVED;
  RoomsParticipant* moderator = room->GetModerator();
  RoomsParticipant* player = Participant();
  RoomsParticipant* guest = Participant();
  ASSERT_EQ(Join(player), REC_SUCCESS);
  EXPECT_EQ(rooms->SendInvite(player, guest, false, "", ""), REC_SEND_INVITE_INVITOR_LACK_INVITE_PERMISSIONS);
  room->inviteToSpectatorSlotPermission = RIP_MODERATOR;
  EXPECT_EQ(rooms->SendInvite(player, guest, true, "", ""), REC_SEND_INVITE_INVITOR_ONLY_MODERATOR_CAN_INVITE);
  EXPECT_EQ(rooms->SendInvite(player, player, false, "", ""), REC_SEND_INVITE_CANNOT_PERFORM_ON_SELF);
  EXPECT_EQ(rooms->SendInvite(player, moderator, false, "", ""), REC_SEND_INVITE_INVITEE_ALREADY_IN_THIS_ROOM);
  EXPECT_EQ(rooms->SendInvite(Participant(), guest, false, "", ""), REC_SEND_INVITE_UNKNOWN_ROOM_ID);
  ASSERT_EQ(rooms->SendInvite(moderator, guest, true, "watch", "us"), REC_SUCCESS);
  EXPECT_EQ(rooms->SendInvite(moderator, guest, false, "", ""), REC_SEND_INVITE_INVITEE_ALREADY_INVITED);
  room->AddBan(Participant()->guid, "");
  dtl::vector<InvitedUser*> invites;
  ASSERT_EQ(rooms->GetInvitesToParticipant(guest, invites), REC_SUCCESS);
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_STREQ(invites[0]->subject.C_String(), "watch");
  EXPECT_EQ(invites[0]->roomId, room->lobbyRoomId);
  EXPECT_EQ(rooms->AcceptInvite(room->lobbyRoomId, nullptr, guest, player->guid), REC_ACCEPT_INVITE_NO_SUCH_INVITE);
  EXPECT_EQ(rooms->AcceptInvite(999, nullptr, guest, moderator->guid), REC_ACCEPT_INVITE_UNKNOWN_ROOM_ID);
  ASSERT_EQ(rooms->AcceptInvite(room->lobbyRoomId, nullptr, guest, moderator->guid), REC_SUCCESS);
  EXPECT_EQ(ModeOf(room, guest), RMM_SPECTATOR_RESERVED);
  ASSERT_EQ(rooms->GetInvitesToParticipant(guest, invites), REC_SUCCESS);
  EXPECT_TRUE(invites.empty());
}

// What a room's invitations hold is bounded whatever the slots and texts: each text is cut to the
// bound (never inside a character), and a room with every slot there is keeps only so many pending.
TEST_F(RoomOperations, InvitationsHoldBoundedTexts) {
  Room* room = MakeRoom("Wide", {60000, 0, 0});
  RoomsParticipant* moderator = room->GetModerator();
  const std::string longest(65535, 'q');
  // "ñ" is two bytes: one starting at the bound's last byte is left out whole.
  const std::string accented = std::string(InvitedUser::kMaxTextBytes - 1, 'a') + "\xC3\xB1tail";
  struct Case {
    std::string text;
    std::string kept;
  } cases[] = {
      {"", ""},
      {"come in", "come in"},
      {std::string(InvitedUser::kMaxTextBytes, 'b'), std::string(InvitedUser::kMaxTextBytes, 'b')},
      {longest, longest.substr(0, InvitedUser::kMaxTextBytes)},
      {accented, accented.substr(0, InvitedUser::kMaxTextBytes - 1)},
  };
  for (const Case& c : cases) {
    RoomsParticipant* guest = Participant();
    ASSERT_EQ(rooms->SendInvite(moderator, guest, false, c.text.c_str(), c.text.c_str()), REC_SUCCESS);
    const InvitedUser* invite = room->GetInviteTo(guest->guid);
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(std::string(invite->subject.C_String()), c.kept) << c.text.size();
    EXPECT_EQ(std::string(invite->body.C_String()), c.kept) << c.text.size();
  }
  while (room->inviteList.size() < InvitedUser::kMaxPendingPerRoom)
    ASSERT_EQ(rooms->SendInvite(moderator, Participant(), false, longest.c_str(), ""), REC_SUCCESS);
  EXPECT_EQ(rooms->SendInvite(moderator, Participant(), false, "", ""), REC_SEND_INVITE_NO_SLOTS);
}

TEST_F(RoomOperations, JoinAndSearchByFilterSeeWhatTheCallerMay) {
  Room* dm = MakeRoom("Deathmatch", {4, 0, 0});
  Room* team = MakeRoom("Team", {4, 0, 0});
  Room* hidden = MakeRoom("Attic", {4, 0, 0});
  Room* banned = MakeRoom("Banned", {4, 0, 0});
  hidden->hiddenFromSearches = true;
  RoomsParticipant* caller = Participant();
  banned->AddBan(caller->guid, "");
  Table mode;
  mode.AddColumn("GameMode", Table::STRING);
  mode.AddRow(0)->UpdateCell(0, "dm");
  ASSERT_EQ(rooms->SetCustomRoomProperties(dm->GetModerator(), mode), REC_SUCCESS);
  mode.GetRowByID(0)->UpdateCell(0, "team");
  ASSERT_EQ(rooms->SetCustomRoomProperties(team->GetModerator(), mode), REC_SUCCESS);
  Table defaults;
  defaults.AddColumn("Room name", Table::STRING);
  EXPECT_EQ(rooms->SetCustomRoomProperties(team->GetModerator(), defaults),
            REC_SET_CUSTOM_ROOM_PROPERTIES_CONTAINS_DEFAULT_COLUMNS);

  dtl::vector<Room*> found;
  RoomQuery all;
  ASSERT_EQ(rooms->SearchByFilter("Quillbrawler", caller, all, false, found), REC_SUCCESS);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], banned);
  EXPECT_EQ(found[1], dm);
  EXPECT_EQ(found[2], team);
  ASSERT_EQ(rooms->SearchByFilter("Quillbrawler", caller, all, true, found), REC_SUCCESS);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(rooms->SearchByFilter("Nobody's", caller, all, true, found), REC_SEARCH_BY_FILTER_UNKNOWN_TITLE);

  RoomQuery teamOnly;
  ASSERT_TRUE(teamOnly.AddQuery_STRING("GameMode", "team"));
  JoinedRoomResult result;
  ASSERT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, caller, teamOnly, &result, Info()), REC_SUCCESS);
  EXPECT_EQ(result.roomOutput, team);
  EXPECT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, caller, teamOnly, &result, Info()),
            REC_JOIN_BY_FILTER_CURRENTLY_IN_A_ROOM);
  EXPECT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_MODERATOR, Participant(), all, &result, Info()),
            REC_JOIN_BY_FILTER_CANNOT_JOIN_AS_MODERATOR);
  RoomQuery tooMany;
  tooMany.numQueries = MAX_CELLS + 1;
  EXPECT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, Participant(), tooMany, &result, Info()),
            REC_ROOM_QUERY_TOO_MANY_QUERIES);

  // Entering with a query nothing matches makes a room; with one that matches, joins it.
  RoomQuery ctf;
  ASSERT_TRUE(ctf.AddQuery_STRING("GameMode", "ctf"));
  RoomCreationParameters parameters;
  parameters.firstUser = Participant();
  parameters.gameIdentifier = "Quillbrawler";
  parameters.networkedRoomCreationParameters.roomName = "Flags";
  parameters.networkedRoomCreationParameters.slots = {4, 0, 0};
  JoinedRoomResult entered;
  ASSERT_EQ(rooms->EnterRoom(&parameters, RMM_ANY_PLAYABLE, nullptr, ctf, &entered, Info(), Info()), REC_SUCCESS);
  EXPECT_TRUE(parameters.createdRoom);
  EXPECT_EQ(entered.roomOutput, rooms->GetRoomFromName("Flags"));
  RoomCreationParameters second = parameters;
  second.firstUser = Participant();
  // Queries without storage of their own share one array: the last one filled is the one in it.
  RoomQuery teamAgain;
  ASSERT_TRUE(teamAgain.AddQuery_STRING("GameMode", "team"));
  ASSERT_EQ(rooms->EnterRoom(&second, RMM_ANY_PLAYABLE, nullptr, teamAgain, &entered, Info(), Info()), REC_SUCCESS);
  EXPECT_FALSE(second.createdRoom);
  EXPECT_EQ(entered.roomOutput, team);
}

TEST_F(RoomOperations, UserInfoKeepsTheServersPartyAndSetsTheLanguage) {
  Party* party = NewParty(2);
  Room* room = MakeRoom("Info", {4, 0, 2});
  RoomsParticipant* member = party->members[1];
  ASSERT_EQ(Join(member), REC_SUCCESS);
  room->changed = false;
  CPropTable info = Info(1400);
  comPlayerInfo::SetLanguage(info, "es");
  comTableInfo::SetPartyId(info, qotNetInt64(99999ull));
  ASSERT_EQ(rooms->SetUserInfo(member, info), REC_SUCCESS);
  EXPECT_STREQ(member->language.C_String(), "es");
  EXPECT_TRUE(room->changed);
  const RoomMember* record = room->GetRoomMember(member);
  EXPECT_EQ(comTableInfo::GetPartyId(record->userInfo), qotNetInt64(static_cast<unsigned long long>(party->id.g)));
  s32 real = 0;
  comTableInfo::GetQuickMatchFilter(record->userInfo, &real, nullptr);
  EXPECT_EQ(real, 1400);
  ASSERT_EQ(rooms->StartSpectating(member), REC_SUCCESS);
  EXPECT_EQ(rooms->SetUserInfo(member, info), REC_SET_USER_INFO_NOT_IN_PLAYABLE_SLOT);
  EXPECT_EQ(rooms->SetUserInfo(Participant(), info), REC_SET_USER_INFO_UNKNOWN_ROOM_ID);
}

TEST_F(RoomOperations, RemovingAUserTakesItOutOfQuickJoinOrItsRoom) {
  Room* room = MakeRoom("Leave", {4, 0, 0});
  RoomsParticipant* player = Participant();
  ASSERT_EQ(Join(player), REC_SUCCESS);
  RemoveUserResult result;
  ASSERT_EQ(rooms->RemoveUser(player, &result), REC_SUCCESS);
  EXPECT_TRUE(result.removedFromRoom);
  EXPECT_FALSE(result.removedFromQuickJoin);
  EXPECT_EQ(result.room, room);
  EXPECT_EQ(result.removedUserGuid, player->guid);
  EXPECT_EQ(rooms->RemoveUser(player, &result), REC_REMOVE_USER_NOT_IN_ROOM);

  auto* entry = cfg::CreateObject<QuickJoinUser>(0);
  entry->roomsParticipant = player;
  ASSERT_EQ(rooms->AddUserToQuickJoin("Quillbrawler", entry), REC_SUCCESS);
  EXPECT_EQ(rooms->LeaveRoom(player, &result), REC_LEAVE_ROOM_NOT_IN_ROOM);
  RemoveUserResult fromQueue;
  ASSERT_EQ(rooms->RemoveUser(player, &fromQueue), REC_SUCCESS);
  EXPECT_TRUE(fromQueue.removedFromQuickJoin);
  EXPECT_EQ(fromQueue.qju, entry);
  EXPECT_FALSE(rooms->IsInQuickJoin(player));
  cfg::DestroyObject(0, entry);
}

}  // namespace
