// The room operations clients ask for through the rooms plug-in: creating, entering, finding and
// leaving rooms, invites, spectating, moderator hand-over, slots, properties, ready and lock
// states, kicks and bans. Checks run in a fixed order and the first that fails answers; a refusal
// changes nothing.
#include <cstring>

#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsContainer.h"
#include "com/rooms/RoomsWire.h"

namespace qoz::com::kit {

namespace {

using Col = DefaultRoomColumns;

constexpr const char* kQuickJoinPrefix = "Quick Join ";
constexpr u32 kQuickJoinPrefixLength = 11;

bool IsSpectatorMode(RoomMemberMode mode) { return mode == RMM_SPECTATOR_PUBLIC || mode == RMM_SPECTATOR_RESERVED; }

// The caller's room, or null when it has none or it was destroyed (then the check is printed).
Room* RoomOf(const RoomsParticipant* caller) {
  Room* room = caller ? caller->GetRoom() : nullptr;
  if (room && !room->CheckNotDestroyed()) return nullptr;
  return room;
}

s32 Remaining(const Room* room, u32 column) { return s32(room->GetNumericProperty(column)); }

// Slot counts a room may be given.
RoomsErrorCode CheckSlots(const Slots& slots, RoomsErrorCode noPlayableSlots) {
  if (s64(slots.publicSlots) + s64(slots.reservedSlots) == 0) return noPlayableSlots;
  if (slots.publicSlots < 0) return REC_SLOTS_VALIDATION_NEGATIVE_PUBLIC_SLOTS;
  if (slots.reservedSlots < 0) return REC_SLOTS_VALIDATION_NEGATIVE_RESERVED_SLOTS;
  if (slots.spectatorSlots < 0) return REC_SLOTS_VALIDATION_NEGATIVE_SPECTATOR_SLOTS;
  return REC_SUCCESS;
}

// A name the kit's string may have cut at its limit is not the name the client meant.
bool NameTooLong(const RakString& name) { return name.GetLength() >= RakString::kMaxLength; }

// The parameters of a client's create request.
RoomsErrorCode CheckCreationParameters(const NetworkedRoomCreationParameters& parameters,
                                       const ProfanityFilter* filter, const PerGameRoomsContainer* title) {
  const RakString& name = parameters.roomName;
  if (name.IsEmpty() || NameTooLong(name)) return REC_ROOM_CREATION_PARAMETERS_EMPTY_ROOM_NAME;
  if (filter && filter->HasProfanity(name.C_String())) return REC_ROOM_CREATION_PARAMETERS_ROOM_NAME_HAS_PROFANITY;
  if (title->GetRoomByName(name.C_String())) return REC_ROOM_CREATION_PARAMETERS_ROOM_NAME_IN_USE;
  const RoomsErrorCode slots = CheckSlots(parameters.slots, REC_ROOM_CREATION_PARAMETERS_NO_PLAYABLE_SLOTS);
  if (slots != REC_SUCCESS) return slots;
  if (std::strncmp(name.C_String(), kQuickJoinPrefix, kQuickJoinPrefixLength) == 0)
    return REC_ROOM_CREATION_PARAMETERS_RESERVED_QUICK_JOIN_ROOM_NAME;
  return REC_SUCCESS;
}

// A query's filters with their columns found once in the table, so that rows are tested by index.
struct TResolvedQuery {
  Table::FilterQuery filters[MAX_CELLS];
  u32 count = 0;

  void Resolve(const Table& table, const RoomQuery& query) {
    count = query.queries ? (query.numQueries < MAX_CELLS ? query.numQueries : MAX_CELLS) : 0;
    for (u32 i = 0; i < count; ++i) {
      filters[i] = query.queries[i];
      if (filters[i].columnName[0]) {
        filters[i].columnName[sizeof(filters[i].columnName) - 1] = 0;
        filters[i].columnIndex = table.ColumnIndex(filters[i].columnName);
        filters[i].columnName[0] = 0;
      }
    }
  }
};

// The rooms of a title a join or a search by filter may take, in row order.
void FindRooms(const PerGameRoomsContainer* title, const RoomQuery& query, dtl::vector<Room*>& rooms) {
  rooms.clear();
  if (!query.numQueries) {
    title->GetAllRooms(rooms);
    return;
  }
  TResolvedQuery resolved;
  resolved.Resolve(title->roomsTable, query);
  for (const auto& [id, row] : title->roomsTable.GetRows()) {
    if (row->cells.size() <= Col::TC_LOBBY_ROOM_PTR) continue;
    Room* room = static_cast<Room*>(row->cells[Col::TC_LOBBY_ROOM_PTR].ptr);
    if (room && title->roomsTable.RowPasses(*row, resolved.filters, resolved.count)) rooms.push_back(room);
  }
}

RoomsErrorCode CheckQuery(const RoomQuery& query) {
  if (query.numQueries > MAX_CELLS) return REC_ROOM_QUERY_TOO_MANY_QUERIES;
  if (query.numQueries && !query.queries) return REC_ROOM_QUERY_INVALID_QUERIES_POINTER;
  return REC_SUCCESS;
}

// The room properties a client may set: the title's table gains its columns while it has room for
// them; a column that cannot be added is skipped.
void SetRoomProperties(PerGameRoomsContainer* title, Room* room, const Table& properties) {
  const Table::Row* source = properties.GetRowCount() ? properties.GetRows().begin()->second : nullptr;
  const auto& columns = properties.GetColumns();
  for (u32 i = 0; i < columns.size(); ++i) {
    const u32 column = title->AddCustomColumn(columns[i].columnName.c_str(), columns[i].columnType);
    if (column == Table::kNoColumn || !room->tableRow || column >= room->tableRow->cells.size()) continue;
    if (source && i < source->cells.size()) room->tableRow->cells[column] = source->cells[i];
    else room->tableRow->cells[column].Clear();
  }
}

// Invites go to the cleared list and reserved spectators become public ones.
void ClearInvites(Room* room, dtl::vector<InvitedUser>& cleared) {
  for (const InvitedUser& invite : room->inviteList) cleared.push_back(invite);
  room->inviteList.free_mem();
  for (RoomMember* member : room->roomMemberList)
    if (member->roomMemberMode == RMM_SPECTATOR_RESERVED) member->roomMemberMode = RMM_SPECTATOR_PUBLIC;
}

}  // namespace

// ---- the admission check and the room join ----

ParticipantCanJoinRoomResult Room::ParticipantCanJoinRoom(const RoomsParticipant* participant, bool asSpectator,
                                                          bool inviteCounted) const {
  if (roomLockState == RLS_ALL_LOCKED || (roomLockState == RLS_PLAYERS_LOCKED && !asSpectator)) return PCJRR_LOCKED;
  if (participant && GetBan(participant->guid)) return PCJRR_BANNED;
  if (asSpectator)
    return Remaining(this, Col::TC_REMAINING_SPECTATOR_SLOTS) <= 0 ? PCJRR_NO_SPECTATOR_SLOTS : PCJRR_SUCCESS;
  const bool noPublic = Remaining(this, Col::TC_REMAINING_PUBLIC_SLOTS) <= 0;
  const bool noReserved = Remaining(this, Col::TC_REMAINING_RESERVED_SLOTS) <= 0;
  if (inviteCounted && noPublic) {
    bool invited = false;
    if (participant)
      for (const InvitedUser& invite : inviteList)
        if (invite.target == participant->guid) invited = true;
    if (!invited) return PCJRR_NO_PUBLIC_SLOTS;
  }
  if (noPublic && noReserved) return PCJRR_NO_PUBLIC_OR_RESERVED_SLOTS;
  return PCJRR_SUCCESS;
}

InvitedUser* Room::GetInviteTo(const RakNetGUID& target) {
  for (InvitedUser& invite : inviteList)
    if (invite.target == target) return &invite;
  return nullptr;
}

RoomsErrorCode Room::Join(RoomsParticipant* participant, RoomMemberMode mode, JoinedRoomResult* result,
                          const CPropTable& userInfo, bool quickJoin) {
  const RoomsErrorCode asModerator = quickJoin ? REC_JOIN_BY_QUICK_JOIN_CANNOT_JOIN_AS_MODERATOR
                                               : REC_JOIN_BY_FILTER_CANNOT_JOIN_AS_MODERATOR;
  const RoomsErrorCode locked = quickJoin ? REC_JOIN_BY_QUICK_JOIN_ROOM_LOCKED : REC_JOIN_BY_FILTER_ROOM_LOCKED;
  const RoomsErrorCode banned = quickJoin ? REC_JOIN_BY_QUICK_JOIN_BANNED : REC_JOIN_BY_FILTER_BANNED;
  const RoomsErrorCode full = quickJoin ? REC_JOIN_BY_QUICK_JOIN_NO_SLOTS : REC_JOIN_BY_FILTER_NO_SLOTS;
  // A dead room takes nobody: it is on its way out.
  if (!CheckNotDestroyed()) return full;
  if (mode == RMM_MODERATOR) return asModerator;
  if (mode < RMM_MODERATOR || mode > RMM_ANY_SPECTATOR) return full;
  if (result) result->roomOutput = nullptr;
  if (!participant || IsMember(participant) || participant->GetRoom()) return REC_JOIN_BY_FILTER_CURRENTLY_IN_A_ROOM;
  const bool asSpectator = IsSpectatorMode(mode) || mode == RMM_ANY_SPECTATOR;
  switch (ParticipantCanJoinRoom(participant, asSpectator, true)) {
    case PCJRR_BANNED: return banned;
    case PCJRR_NO_PUBLIC_SLOTS:
    case PCJRR_NO_PUBLIC_OR_RESERVED_SLOTS:
    case PCJRR_NO_SPECTATOR_SLOTS: return full;
    case PCJRR_LOCKED: return locked;
    default: break;
  }
  InvitedUser* invite = GetInviteTo(participant->guid);
  const bool reservedLeft = Remaining(this, Col::TC_REMAINING_RESERVED_SLOTS) > 0;
  if (mode == RMM_ANY_PLAYABLE) mode = invite && reservedLeft ? RMM_RESERVED : RMM_PUBLIC;
  else if (mode == RMM_ANY_SPECTATOR) mode = invite ? RMM_SPECTATOR_RESERVED : RMM_SPECTATOR_PUBLIC;
  // The mode asked for must have a slot of its own, and reserved slots are the invitees'.
  if ((mode == RMM_PUBLIC && Remaining(this, Col::TC_REMAINING_PUBLIC_SLOTS) <= 0) ||
      (mode == RMM_RESERVED && (!invite || !reservedLeft)) || (mode == RMM_SPECTATOR_RESERVED && !invite))
    return full;

  const RakNetGUID invitor = invite ? invite->invitor : RakNetGUID();
  if (!AddMember(participant, mode, userInfo)) return full;
  if (result) {
    result->roomOutput = this;
    result->acceptedInvitor = nullptr;
    result->acceptedInvitorGuid = invite ? invitor : UNASSIGNED_RAKNET_GUID;
    result->joiningMember = participant;
    result->joiningMemberGuid = participant->guid;
    result->joiningMemberAddress = participant->systemAddress;
  }
  if (invite) inviteList.erase(invite);
  QOZ_ROOMS_ASSERT_TEXT(GetNumericProperty(Col::TC_USED_SLOTS) == double(roomMemberList.size()) - 1,
                        "GetNumericProperty(DefaultRoomColumns::TC_USED_SLOTS)==roomMemberList.Size()-1");
  changed = true;
  return REC_SUCCESS;
}

// ---- titles ----

void AllGamesRoomsContainer::ReplaceTitleSettings(const RakString& titleName, const QuickMatchSettings* settings,
                                                  const dtl::vector<TQuickMatchRange>* ranges) {
  PerGameRoomsContainer* title = GetPerGameRoomsContainer(titleName);
  if (!title || !settings) return;
  title->quickMatchSettings = *settings;
  if (ranges) title->quickMatchRanges = *ranges;
  else title->quickMatchRanges.free_mem();
}

RoomsErrorCode AllGamesRoomsContainer::CreateRoom(RoomCreationParameters* roomCreationParameters,
                                                  const CPropTable& matchProperties, const CPropTable& userInfo,
                                                  const ProfanityFilter* filter) {
  if (!QOZ_ROOMS_ASSERT(roomCreationParameters && roomCreationParameters->firstUser)) return REC_NOT_LOGGED_IN;
  RoomsParticipant* creator = roomCreationParameters->firstUser;
  if (creator->GetRoom()) return REC_CREATE_ROOM_CURRENTLY_IN_A_ROOM;
  if (creator->inQuickJoin) return REC_CREATE_ROOM_CURRENTLY_IN_QUICK_JOIN;
  PerGameRoomsContainer* title = GetPerGameRoomsContainer(roomCreationParameters->gameIdentifier);
  if (!title) return REC_CREATE_ROOM_UNKNOWN_TITLE;
  const RoomsErrorCode check =
      CheckCreationParameters(roomCreationParameters->networkedRoomCreationParameters, filter, title);
  if (check != REC_SUCCESS) return check;
  const RoomsErrorCode result = title->CreateRoom(roomCreationParameters, nextRoomId, matchProperties, userInfo);
  // A failed creation leaves its id to the next request.
  if (result == REC_SUCCESS) ++nextRoomId;
  return result;
}

RoomsErrorCode AllGamesRoomsContainer::EnterRoom(RoomCreationParameters* roomCreationParameters, RoomMemberMode mode,
                                                 const ProfanityFilter* filter, const RoomQuery& query,
                                                 JoinedRoomResult* result, const CPropTable& matchProperties,
                                                 const CPropTable& userInfo) {
  if (!QOZ_ROOMS_ASSERT(roomCreationParameters && roomCreationParameters->firstUser && result))
    return REC_NOT_LOGGED_IN;
  result->roomOutput = nullptr;
  result->agrc = this;
  RoomsParticipant* creator = roomCreationParameters->firstUser;
  if (creator->GetRoom()) return REC_ENTER_ROOM_CURRENTLY_IN_A_ROOM;
  if (creator->inQuickJoin) return REC_ENTER_ROOM_CURRENTLY_IN_QUICK_JOIN;
  roomCreationParameters->createdRoom = false;
  PerGameRoomsContainer* title = GetPerGameRoomsContainer(roomCreationParameters->gameIdentifier);
  if (!title) return REC_ENTER_ROOM_UNKNOWN_TITLE;
  const RoomsErrorCode joined =
      JoinByFilter(roomCreationParameters->gameIdentifier, mode, creator, query, result, userInfo);
  if (joined != REC_JOIN_BY_FILTER_NO_ROOMS) return joined;
  const RoomsErrorCode created = CreateRoom(roomCreationParameters, matchProperties, userInfo, filter);
  if (created != REC_SUCCESS) return created;
  result->roomOutput = roomCreationParameters->roomOutput;
  result->joiningMember = creator;
  result->joiningMemberGuid = creator->guid;
  result->joiningMemberAddress = creator->systemAddress;
  result->roomDescriptor.FromRoom(result->roomOutput, this);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::JoinByFilter(const RakString& titleName, RoomMemberMode mode,
                                                    RoomsParticipant* caller, const RoomQuery& query,
                                                    JoinedRoomResult* result, const CPropTable& userInfo) {
  if (!QOZ_ROOMS_ASSERT(caller && result)) return REC_NOT_LOGGED_IN;
  if (caller->GetRoom()) return REC_JOIN_BY_FILTER_CURRENTLY_IN_A_ROOM;
  if (caller->inQuickJoin) return REC_JOIN_BY_FILTER_CURRENTLY_IN_QUICK_JOIN;
  PerGameRoomsContainer* title = GetPerGameRoomsContainer(titleName);
  if (!title) {
    result->roomOutput = nullptr;
    return REC_JOIN_BY_FILTER_UNKNOWN_TITLE;
  }
  result->agrc = this;
  if (mode == RMM_MODERATOR) return REC_JOIN_BY_FILTER_CANNOT_JOIN_AS_MODERATOR;
  const RoomsErrorCode badQuery = CheckQuery(query);
  if (badQuery != REC_SUCCESS) return badQuery;

  dtl::vector<Room*> rooms;
  FindRooms(title, query, rooms);
  u32 kept = 0;
  for (Room* room : rooms) {
    if (room->IsDead() || room->IsMember(caller)) continue;
    if (room->ParticipantCanJoinRoom(caller, false, true) != PCJRR_SUCCESS) continue;
    if (room->hiddenFromSearches && !room->GetInviteTo(caller->guid)) continue;
    rooms[kept++] = room;
  }
  rooms.resize(kept);
  if (rooms.empty()) return REC_JOIN_BY_FILTER_NO_ROOMS;
  Room* first = rooms[0];
  for (Room* room : rooms)
    if (PerGameRoomsContainer::RoomsSortByTimeThenTotalSlots(room, first)) first = room;
  const RoomsErrorCode joined = first->Join(caller, mode, result, userInfo, false);
  if (joined == REC_SUCCESS) result->roomDescriptor.FromRoom(first, this);
  return joined;
}

RoomsErrorCode AllGamesRoomsContainer::SearchByFilter(const RakString& titleName, RoomsParticipant* caller,
                                                      const RoomQuery& query, bool onlyJoinable,
                                                      dtl::vector<Room*>& rooms) {
  rooms.clear();
  PerGameRoomsContainer* title = GetPerGameRoomsContainer(titleName);
  if (!title) return REC_SEARCH_BY_FILTER_UNKNOWN_TITLE;
  const RoomsErrorCode badQuery = CheckQuery(query);
  if (badQuery != REC_SUCCESS) return badQuery;
  FindRooms(title, query, rooms);
  u32 kept = 0;
  for (Room* room : rooms) {
    const bool member = room->IsMember(caller);
    if (onlyJoinable && (member || (caller && caller->GetRoom()) ||
                         room->ParticipantCanJoinRoom(caller, false, true) != PCJRR_SUCCESS))
      continue;
    if (room->hiddenFromSearches && !member && !(caller && room->GetInviteTo(caller->guid))) continue;
    rooms[kept++] = room;
  }
  rooms.resize(kept);
  OrderByInsertion(rooms, [](const Room* key, const Room* data) {
    return std::strcmp(key->GetRoomName(), data->GetRoomName()) < 0 ? -1 : 1;
  });
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::GetInvitesToParticipant(const RoomsParticipant* caller,
                                                               dtl::vector<InvitedUser*>& invites) {
  if (invites.capacity() > 512) invites.free_mem();
  else invites.clear();
  if (!caller) return REC_SUCCESS;
  dtl::vector<Room*> rooms;
  for (const auto& entry : perGamesRoomsContainers) {
    entry.second->GetAllRooms(rooms);
    for (Room* room : rooms)
      for (InvitedUser& invite : room->inviteList)
        if (invite.target == caller->guid) invites.push_back(&invite);
  }
  return REC_SUCCESS;
}

// ---- leaving ----

namespace {

RoomsErrorCode Leave(Room* room, RoomsParticipant* caller, RemoveUserResult* result) {
  room->CheckNotDestroyed();
  result->gotNewModerator = false;
  result->removedFromRoom = false;
  result->room = room;
  if (!room->IsMember(caller)) return REC_REMOVE_USER_NOT_IN_ROOM;
  result->removedFromRoom = true;
  result->removedUserAddress = caller->systemAddress;
  result->removedUserGuid = caller->guid;
  if (room->IsModerator(caller)) {
    if (room->roomMemberList.size() == 1) {
      for (const InvitedUser& invite : room->inviteList) result->clearedInvitations.push_back(invite);
      room->inviteList.free_mem();
      room->RemoveMember(caller);
      room->roomDestroyed = true;
      result->roomDestroyed = true;
      return REC_SUCCESS;
    }
    RoomMember* next = nullptr;
    for (RoomMember* member : room->roomMemberList)
      if (member->roomMemberMode == RMM_RESERVED) {
        next = member;
        break;
      }
    if (!next)
      for (RoomMember* member : room->roomMemberList)
        if (member->roomMemberMode == RMM_PUBLIC) {
          next = member;
          break;
        }
    if (next) {
      next->roomMemberMode = RMM_MODERATOR;
      result->gotNewModerator = true;
      if (room->clearInvitesOnNewModerator) ClearInvites(room, result->clearedInvitations);
    }
  }
  room->RemoveMember(caller);
  if (room->roomMemberList.empty()) room->roomDestroyed = true;
  result->roomDestroyed = room->roomDestroyed;
  room->changed = true;
  if (!room->roomDestroyed) room->UpdateUsedSlots();
  return REC_SUCCESS;
}

}  // namespace

RoomsErrorCode AllGamesRoomsContainer::LeaveRoom(RoomsParticipant* caller, RemoveUserResult* result) {
  if (!QOZ_ROOMS_ASSERT(result)) return REC_NOT_LOGGED_IN;
  Room* room = RoomOf(caller);
  if (!room) return REC_LEAVE_ROOM_NOT_IN_ROOM;
  if (caller->inQuickJoin) return REC_LEAVE_ROOM_CURRENTLY_IN_QUICK_JOIN;
  return Leave(room, caller, result);
}

RoomsErrorCode AllGamesRoomsContainer::RemoveUser(RoomsParticipant* caller, RemoveUserResult* result) {
  if (!QOZ_ROOMS_ASSERT(caller && result)) return REC_NOT_LOGGED_IN;
  QuickJoinUser* entry = nullptr;
  const RoomsErrorCode fromQuickJoin = RemoveUserFromQuickJoin(caller, &entry);
  if (fromQuickJoin == REC_SUCCESS) {
    result->removedFromQuickJoin = true;
    result->qju = entry;
    return REC_SUCCESS;
  }
  if (fromQuickJoin != REC_REMOVE_FROM_QUICK_JOIN_NOT_THERE) return fromQuickJoin;
  result->removedFromQuickJoin = false;
  Room* room = caller->GetRoom();
  if (!room) return REC_REMOVE_USER_NOT_IN_ROOM;
  return Leave(room, caller, result);
}

// ---- on the caller's room ----

RoomsErrorCode AllGamesRoomsContainer::StartSpectating(RoomsParticipant* caller) {
  Room* room = RoomOf(caller);
  if (!room) return REC_START_SPECTATING_UNKNOWN_ROOM_ID;
  RoomMember* member = room->GetRoomMember(caller);
  if (!member) return REC_START_SPECTATING_NOT_IN_ROOM;
  if (member->roomMemberMode == RMM_MODERATOR) return REC_START_SPECTATING_REASSIGN_MODERATOR_BEFORE_SPECTATE;
  if (IsSpectatorMode(member->roomMemberMode)) return REC_START_SPECTATING_ALREADY_SPECTATING;
  if (Remaining(room, Col::TC_REMAINING_SPECTATOR_SLOTS) <= 0) return REC_START_SPECTATING_NO_SPECTATOR_SLOTS_AVAILABLE;
  if (room->roomLockState == RLS_ALL_LOCKED) return REC_START_SPECTATING_ROOM_LOCKED;
  member->roomMemberMode = member->roomMemberMode == RMM_RESERVED ? RMM_SPECTATOR_RESERVED : RMM_SPECTATOR_PUBLIC;
  room->UpdateUsedSlots();
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::StopSpectating(RoomsParticipant* caller) {
  Room* room = RoomOf(caller);
  if (!room) return REC_STOP_SPECTATING_UNKNOWN_ROOM_ID;
  RoomMember* member = room->GetRoomMember(caller);
  if (!member) return REC_STOP_SPECTATING_NOT_IN_ROOM;
  if (!IsSpectatorMode(member->roomMemberMode)) return REC_STOP_SPECTATING_NOT_CURRENTLY_SPECTATING;
  const ParticipantCanJoinRoomResult canJoin = room->ParticipantCanJoinRoom(caller, false, true);
  if (canJoin == PCJRR_LOCKED) return REC_STOP_SPECTATING_ROOM_LOCKED;
  // Without a slot of the kind it would take the spectator stays one: a room never holds more
  // players than its slots.
  if (canJoin != PCJRR_SUCCESS) return REC_STOP_SPECTATING_NO_SLOTS;
  const bool publicLeft = Remaining(room, Col::TC_REMAINING_PUBLIC_SLOTS) > 0;
  const bool reservedLeft = Remaining(room, Col::TC_REMAINING_RESERVED_SLOTS) > 0;
  RoomMemberMode mode = RMM_PUBLIC;
  if (reservedLeft && (member->roomMemberMode == RMM_SPECTATOR_RESERVED || !publicLeft)) mode = RMM_RESERVED;
  else if (!publicLeft) return REC_STOP_SPECTATING_NO_SLOTS;
  member->roomMemberMode = mode;
  room->UpdateUsedSlots();
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::GrantModerator(RoomsParticipant* caller, RoomsParticipant* newModerator,
                                                      dtl::vector<InvitedUser>& clearedInvites) {
  Room* room = RoomOf(caller);
  if (!room) return REC_GRANT_MODERATOR_UNKNOWN_ROOM_ID;
  if (!newModerator) return REC_GRANT_MODERATOR_NEW_MODERATOR_NOT_ONLINE;
  RoomMember* member = room->GetRoomMember(caller);
  if (!member) return REC_GRANT_MODERATOR_NOT_IN_ROOM;
  if (member->roomMemberMode != RMM_MODERATOR) return REC_GRANT_MODERATOR_MUST_BE_MODERATOR_TO_GRANT_MODERATOR;
  RoomMember* next = room->GetRoomMember(newModerator);
  if (!next) return REC_GRANT_MODERATOR_NEW_MODERATOR_NOT_IN_ROOM;
  if (IsSpectatorMode(next->roomMemberMode)) return REC_GRANT_MODERATOR_NEW_MODERATOR_NOT_IN_PLAYABLE_SLOT;
  if (next == member) return REC_GRANT_MODERATOR_CANNOT_PERFORM_ON_SELF;
  if (room->clearInvitesOnNewModerator) ClearInvites(room, clearedInvites);
  member->roomMemberMode = next->roomMemberMode;
  next->roomMemberMode = RMM_MODERATOR;
  room->UpdateUsedSlots();
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::ChangeSlotCounts(RoomsParticipant* caller, const Slots& slots) {
  Room* room = RoomOf(caller);
  if (!room) return REC_CHANGE_SLOT_COUNTS_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_CHANGE_SLOT_COUNTS_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_CHANGE_SLOT_COUNTS_MUST_BE_MODERATOR;
  const RoomsErrorCode check = CheckSlots(slots, REC_SLOTS_VALIDATION_NO_PLAYABLE_SLOTS);
  if (check != REC_SUCCESS) return check;
  room->SetTotalSlots(slots);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetCustomRoomProperties(RoomsParticipant* caller, const Table& properties) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_CUSTOM_ROOM_PROPERTIES_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_SET_CUSTOM_ROOM_PROPERTIES_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_SET_CUSTOM_ROOM_PROPERTIES_MUST_BE_MODERATOR;
  if (DefaultRoomColumns::HasDefaultColumns(&properties)) return REC_SET_CUSTOM_ROOM_PROPERTIES_CONTAINS_DEFAULT_COLUMNS;
  PerGameRoomsContainer* title = nullptr;
  for (const auto& entry : perGamesRoomsContainers)
    if (entry.second->GetRoomFromId(room->lobbyRoomId) == room) title = entry.second;
  if (!QOZ_ROOMS_ASSERT_TEXT(title, "perGamesRoomContainersIndex != perGamesRoomsContainers.Size()"))
    return REC_SET_CUSTOM_ROOM_PROPERTIES_UNKNOWN_ROOM_ID;
  SetRoomProperties(title, room, properties);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetCustomMatchProperties(RoomsParticipant* caller,
                                                                const CPropTable& properties) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_CUSTOM_ROOM_PROPERTIES_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_SET_CUSTOM_ROOM_PROPERTIES_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_SET_CUSTOM_ROOM_PROPERTIES_MUST_BE_MODERATOR;
  if (!room->matchProperties.HasBody()) room->matchProperties.CreateBody();
  CPropTable::Merge(room->matchProperties, properties);
  room->MatchPropertiesSet();
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::ChangeRoomName(RoomsParticipant* caller, const RakString& newName,
                                                      const ProfanityFilter* filter) {
  Room* room = RoomOf(caller);
  if (!room) return REC_CHANGE_ROOM_NAME_UNKNOWN_ROOM_ID;
  if (GetRoomFromName(newName.C_String())) return REC_CHANGE_ROOM_NAME_NAME_ALREADY_IN_USE;
  if (!room->IsMember(caller)) return REC_CHANGE_ROOM_NAME_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_CHANGE_ROOM_NAME_MUST_BE_MODERATOR;
  if (newName.IsEmpty() || NameTooLong(newName)) return REC_CHANGE_ROOM_NAME_EMPTY_ROOM_NAME;
  if (filter && filter->HasProfanity(newName.C_String())) return REC_CHANGE_ROOM_NAME_HAS_PROFANITY;
  if (room->tableRow) room->tableRow->UpdateCell(Col::TC_ROOM_NAME, newName.C_String());
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetHiddenFromSearches(RoomsParticipant* caller, bool hidden) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_HIDDEN_FROM_SEARCHES_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_SET_HIDDEN_FROM_SEARCHES_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_SET_HIDDEN_FROM_SEARCHES_MUST_BE_MODERATOR;
  room->hiddenFromSearches = hidden;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetDestroyOnModeratorLeave(RoomsParticipant* caller, bool destroy) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_DESTROY_ON_MODERATOR_LEAVE_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_SET_DESTROY_ON_MODERATOR_LEAVE_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_SET_DESTROY_ON_MODERATOR_LEAVE_MUST_BE_MODERATOR;
  if (room->tableRow) room->tableRow->UpdateCell(Col::TC_DESTROY_ON_MODERATOR_LEAVE, destroy ? 1.0 : 0.0);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetReadyStatus(RoomsParticipant* caller, bool isReady) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_READY_STATUS_UNKNOWN_ROOM_ID;
  RoomMember* member = room->GetRoomMember(caller);
  if (!member) return REC_SET_READY_STATUS_NOT_IN_ROOM;
  if (IsSpectatorMode(member->roomMemberMode)) return REC_SET_READY_STATUS_NOT_IN_PLAYABLE_SLOT;
  if (room->autoLockReadyStatus && !isReady) {
    bool othersReady = true;
    for (const RoomMember* other : room->roomMemberList)
      if (other != member && !other->isReady) othersReady = false;
    const bool full = Remaining(room, Col::TC_REMAINING_PUBLIC_SLOTS) <= 0 &&
                      Remaining(room, Col::TC_REMAINING_RESERVED_SLOTS) <= 0;
    if (othersReady && (full || room->roomLockState != RLS_NOT_LOCKED))
      return REC_SET_READY_STATUS_AUTO_LOCK_ALL_PLAYERS_READY;
  }
  member->isReady = isReady;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetUserInfo(RoomsParticipant* caller, const CPropTable& userInfo) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_USER_INFO_UNKNOWN_ROOM_ID;
  RoomMember* member = room->GetRoomMember(caller);
  if (!member) return REC_SET_USER_INFO_NOT_IN_ROOM;
  if (IsSpectatorMode(member->roomMemberMode)) return REC_SET_USER_INFO_NOT_IN_PLAYABLE_SLOT;
  const HashStringCS language = comPlayerInfo::GetLanguage(userInfo);
  if (language.c_str() && *language.c_str()) caller->language = language.c_str();
  if (!member->userInfo.HasBody()) member->userInfo.CreateBody();
  CPropTable::Merge(member->userInfo, userInfo);
  // The party a member belongs to is the server's to say, whatever the client sent.
  Room::SetMemberPartyId(member);
  member->UserInfoSet();
  comTableInfo::GetQuickMatchFilter(member->userInfo, &member->realValue, nullptr);
  if (comTableInfo::HasQuickMatchFilter(userInfo)) room->changed = true;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::SetRoomLockState(RoomsParticipant* caller, s32 state) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SET_ROOM_LOCK_STATE_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_SET_ROOM_LOCK_STATE_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_SET_ROOM_LOCK_STATE_MUST_BE_MODERATOR;
  if (state < RLS_NOT_LOCKED || state > RLS_ALL_LOCKED) return REC_SET_ROOM_LOCK_STATE_BAD_ENUMERATION_VALUE;
  room->roomLockState = RoomLockState(state);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::KickMember(RoomsParticipant* caller, RoomsParticipant* target,
                                                  const RakString& reason) {
  Room* room = RoomOf(caller);
  if (!room) return REC_KICK_MEMBER_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_KICK_MEMBER_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_KICK_MEMBER_MUST_BE_MODERATOR;
  if (!target) return REC_KICK_MEMBER_TARGET_NOT_ONLINE;
  if (!room->IsMember(target)) return REC_KICK_MEMBER_TARGET_NOT_IN_YOUR_ROOM;
  if (target == caller) return REC_KICK_MEMBER_CANNOT_PERFORM_ON_SELF;
  room->RemoveMember(target);
  room->AddBan(target->guid, reason);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::UnbanMember(RoomsParticipant* caller, const RakNetGUID& target) {
  Room* room = RoomOf(caller);
  if (!room) return REC_UNBAN_MEMBER_UNKNOWN_ROOM_ID;
  if (!room->IsMember(caller)) return REC_UNBAN_MEMBER_NOT_IN_ROOM;
  if (!room->IsModerator(caller)) return REC_UNBAN_MEMBER_MUST_BE_MODERATOR;
  const BannedUser* ban = room->GetBan(target);
  if (!ban) return REC_UNBAN_MEMBER_NOT_BANNED;
  room->banList.erase_unordered(ban);
  return REC_SUCCESS;
}

void InvitedUser::Bound(RakString& text) {
  if (text.GetLength() <= kMaxTextBytes) return;
  const char* bytes = text.C_String();
  u32 length = kMaxTextBytes;
  // Never half a character: back off over continuation bytes to the start of the one cut.
  while (length > 0 && (u8(bytes[length]) & 0xC0) == 0x80) --length;
  const RakString cut(bytes, length);
  text = cut;
}

RoomsErrorCode AllGamesRoomsContainer::SendInvite(RoomsParticipant* caller, RoomsParticipant* invitee,
                                                  bool inviteToSpectatorSlot, const RakString& subject,
                                                  const RakString& body) {
  Room* room = RoomOf(caller);
  if (!room) return REC_SEND_INVITE_UNKNOWN_ROOM_ID;
  const RoomMember* member = room->GetRoomMember(caller);
  if (!member) return REC_SEND_INVITE_INVITOR_NOT_IN_ROOM;
  if (!invitee) return REC_SEND_INVITE_RECIPIENT_NOT_ONLINE;
  if (invitee == caller) return REC_SEND_INVITE_CANNOT_PERFORM_ON_SELF;
  if (room->IsMember(invitee)) return REC_SEND_INVITE_INVITEE_ALREADY_IN_THIS_ROOM;
  if (room->GetInviteTo(invitee->guid)) return REC_SEND_INVITE_INVITEE_ALREADY_INVITED;
  if (room->inviteList.size() >= InvitedUser::kMaxPendingPerRoom) return REC_SEND_INVITE_NO_SLOTS;
  if (invitee->GetRoom()) {
    // Whether it may come in is asked again when it accepts.
    QOZ_ROOMS_ASSERT_TEXT(false, "pcjrr==PCJRR_SUCCESS");
  } else {
    switch (room->ParticipantCanJoinRoom(invitee, inviteToSpectatorSlot, false)) {
      case PCJRR_BANNED: return REC_SEND_INVITE_INVITEE_BANNED;
      case PCJRR_NO_PUBLIC_SLOTS:
      case PCJRR_NO_PUBLIC_OR_RESERVED_SLOTS:
      case PCJRR_NO_SPECTATOR_SLOTS: return REC_SEND_INVITE_NO_SLOTS;
      case PCJRR_LOCKED: return REC_SEND_INVITE_ROOM_LOCKED;
      default: break;
    }
  }
  if (member->roomMemberMode != RMM_MODERATOR) {
    QOZ_ROOMS_ASSERT_TEXT(member->roomMemberMode != RMM_ANY_PLAYABLE, "memberMode!=RMM_ANY_PLAYABLE");
    const s32 permission =
        room->inviteToSpectatorSlotPermission != RIP_ANYBODY ? room->inviteToSpectatorSlotPermission
                                                             : room->inviteToRoomPermission;
    if (permission == RIP_MODERATOR) return REC_SEND_INVITE_INVITOR_ONLY_MODERATOR_CAN_INVITE;
    if (!InvitePermissionAllows(permission, member->roomMemberMode)) return REC_SEND_INVITE_INVITOR_LACK_INVITE_PERMISSIONS;
  }
  InvitedUser invite;
  invite.room = room;
  invite.roomId = room->lobbyRoomId;
  invite.invitor = caller->guid;
  invite.target = invitee->guid;
  invite.subject = subject;
  invite.body = body;
  InvitedUser::Bound(invite.subject);
  InvitedUser::Bound(invite.body);
  invite.invitedAsSpectator = inviteToSpectatorSlot;
  room->inviteList.push_back(invite);
  return REC_SUCCESS;
}

// ---- by room id ----

namespace {

// The live room of that id, also given back through out.
Room* LiveRoom(const AllGamesRoomsContainer* agrc, RoomID roomId, Room** out) {
  Room* room = agrc->GetRoomFromId(roomId);
  if (room && room->roomDestroyed) {
    room->CheckNotDestroyed();
    room = nullptr;
  }
  if (out) *out = room;
  return room;
}

}  // namespace

RoomsErrorCode AllGamesRoomsContainer::AcceptInvite(RoomID roomId, Room** out, RoomsParticipant* caller,
                                                    const RakNetGUID& invitor) {
  Room* room = LiveRoom(this, roomId, out);
  if (!room) return REC_ACCEPT_INVITE_UNKNOWN_ROOM_ID;
  if (!QOZ_ROOMS_ASSERT(caller)) return REC_NOT_LOGGED_IN;
  if (caller->GetRoom() || room->IsMember(caller)) return REC_ACCEPT_INVITE_CURRENTLY_IN_A_ROOM;
  if (caller->inQuickJoin) return REC_ACCEPT_INVITE_CURRENTLY_IN_QUICK_JOIN;
  InvitedUser* invite = nullptr;
  for (InvitedUser& candidate : room->inviteList)
    if (candidate.target == caller->guid && candidate.invitor == invitor) {
      invite = &candidate;
      break;
    }
  if (!invite) return REC_ACCEPT_INVITE_NO_SUCH_INVITE;
  const bool asSpectator = invite->invitedAsSpectator;
  switch (room->ParticipantCanJoinRoom(caller, asSpectator, true)) {
    case PCJRR_BANNED: return REC_ACCEPT_INVITE_BANNED;
    case PCJRR_NO_PUBLIC_SLOTS:
    case PCJRR_NO_PUBLIC_OR_RESERVED_SLOTS:
    case PCJRR_NO_SPECTATOR_SLOTS: return REC_ACCEPT_INVITE_NO_SLOTS;
    case PCJRR_LOCKED: return REC_ACCEPT_INVITE_ROOM_LOCKED;
    default: break;
  }
  // A player's invite takes a reserved slot; with none left it takes the public slot the check
  // found, so that neither kind holds more than it has.
  RoomMemberMode mode = RMM_SPECTATOR_RESERVED;
  if (!asSpectator) mode = Remaining(room, Col::TC_REMAINING_RESERVED_SLOTS) > 0 ? RMM_RESERVED : RMM_PUBLIC;
  room->inviteList.erase(invite);
  CPropTable empty;
  empty.CreateBody();
  if (!room->AddMember(caller, mode, empty)) return REC_ACCEPT_INVITE_NO_SLOTS;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::GetReadyStatus(RoomID roomId, Room** out, dtl::vector<RoomsParticipant*>& ready,
                                                      dtl::vector<RoomsParticipant*>& unready) {
  ready.clear();
  unready.clear();
  Room* room = LiveRoom(this, roomId, out);
  if (!room) return REC_GET_READY_STATUS_UNKNOWN_ROOM_ID;
  for (RoomMember* member : room->roomMemberList) (member->isReady ? ready : unready).push_back(member->roomsParticipant);
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::GetRoomLockState(RoomID roomId, Room** out, RoomLockState* state) {
  Room* room = LiveRoom(this, roomId, out);
  if (!room) return REC_GET_ROOM_LOCK_STATE_UNKNOWN_ROOM_ID;
  if (state) *state = room->roomLockState;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::AreAllMembersReady(RoomID roomId, Room** out, bool* allReady) {
  Room* room = LiveRoom(this, roomId, out);
  if (!room) return REC_ARE_ALL_MEMBERS_READY_UNKNOWN_ROOM_ID;
  bool all = true;
  for (const RoomMember* member : room->roomMemberList) all = all && member->isReady;
  if (allReady) *allReady = all;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::GetBanReason(RoomID roomId, Room** out, const RakNetGUID& target,
                                                    RakString* reason) {
  Room* room = LiveRoom(this, roomId, out);
  if (!room) return REC_GET_BAN_REASON_UNKNOWN_ROOM_ID;
  const BannedUser* ban = room->GetBan(target);
  if (!ban) return REC_GET_BAN_REASON_NOT_BANNED;
  if (reason) *reason = ban->reason;
  return REC_SUCCESS;
}

}  // namespace qoz::com::kit
