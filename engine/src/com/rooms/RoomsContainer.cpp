#include "com/rooms/RoomsContainer.h"

#include <cstring>
#include <ctime>

#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsWire.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"

namespace qoz::com::kit {

namespace {

struct TDefaultColumn {
  const char* name;
  Table::ColumnType type;
};

constexpr TDefaultColumn kDefaultColumns[DefaultRoomColumns::TC_TABLE_COLUMNS_COUNT] = {
    {"Title name", Table::STRING},
    {"Title id", Table::NUMERIC},
    {"Room name", Table::STRING},
    {"Room id", Table::NUMERIC},
    {"Total slots", Table::NUMERIC},
    {"Total Public plus reserved slots", Table::NUMERIC},
    {"Used slots", Table::NUMERIC},
    {"Used public plus reserved slots", Table::NUMERIC},
    {"Remaining slots", Table::NUMERIC},
    {"Remaining public plus reserved slots", Table::NUMERIC},
    {"Total public slots", Table::NUMERIC},
    {"Total reserved slots", Table::NUMERIC},
    {"Total spectator slots", Table::NUMERIC},
    {"Used public slots", Table::NUMERIC},
    {"Used reserved slots", Table::NUMERIC},
    {"Used spectator slots", Table::NUMERIC},
    {"Remaining public slots", Table::NUMERIC},
    {"Remaining reserved slots", Table::NUMERIC},
    {"Remaining spectator slots", Table::NUMERIC},
    {"Creation time", Table::NUMERIC},
    {"Destroy on moderator leave", Table::NUMERIC},
    {"Lobby room ptr [Internal]", Table::POINTER},
};

// The array of queries that queries without storage of their own fill.
struct TSharedQueries {
  Table::FilterQuery queries[MAX_CELLS];
  Table::Cell cells[MAX_CELLS];
  TSharedQueries() {
    for (u32 i = 0; i < MAX_CELLS; ++i) queries[i].cellValue = &cells[i];
  }
};

TSharedQueries& SharedQueries() {
  static TSharedQueries shared;
  return shared;
}

Room* RoomOfRow(const Table::Row* row) {
  if (!row || row->cells.size() <= DefaultRoomColumns::TC_LOBBY_ROOM_PTR) return nullptr;
  return static_cast<Room*>(row->cells[DefaultRoomColumns::TC_LOBBY_ROOM_PTR].ptr);
}

s32 MyRealValue(const CPropTable& userInfo) {
  s32 value = -1;
  comTableInfo::GetQuickMatchFilter(userInfo, &value, nullptr);
  return value;
}

// A copy that is never bodiless, so that keys can be set on it.
CPropTable CopyTable(const CPropTable& source) {
  CPropTable copy = source.Clone();
  if (!copy.HasBody()) copy.CreateBody();
  return copy;
}

}  // namespace

bool InvitePermissionAllows(s32 permission, RoomMemberMode mode) {
  const bool isPublic = mode == RMM_PUBLIC;
  const bool isReserved = mode == RMM_RESERVED;
  const bool isSpectator = mode == RMM_SPECTATOR_PUBLIC || mode == RMM_SPECTATOR_RESERVED;
  if (permission == RIP_ANYBODY) return true;
  if (mode == RMM_MODERATOR) return permission > RIP_ANYBODY && permission <= RIP_MODERATOR_AND_PLAYERS;
  switch (permission) {
    case RIP_MODERATOR_AND_PUBLIC: return isPublic;
    case RIP_MODERATOR_AND_RESERVED: return isReserved;
    case RIP_MODERATOR_AND_SPECTATORS: return isSpectator;
    case RIP_MODERATOR_PUBLIC_AND_SPECTATORS: return isPublic || isSpectator;
    case RIP_MODERATOR_AND_PLAYERS: return isPublic || isReserved;
    default: return false;
  }
}

// ---- the default columns ----

const char* DefaultRoomColumns::GetColumnName(u32 columnId) {
  return columnId < TC_TABLE_COLUMNS_COUNT ? kDefaultColumns[columnId].name : nullptr;
}

Table::ColumnType DefaultRoomColumns::GetColumnType(u32 columnId) {
  return columnId < TC_TABLE_COLUMNS_COUNT ? kDefaultColumns[columnId].type : Table::NUMERIC;
}

bool DefaultRoomColumns::HasColumnName(const char* columnName) {
  if (!columnName) return false;
  for (const TDefaultColumn& column : kDefaultColumns)
    if (std::strcmp(column.name, columnName) == 0) return true;
  return false;
}

void DefaultRoomColumns::AddDefaultColumnsToTable(Table* table) {
  if (!table) return;
  for (const TDefaultColumn& column : kDefaultColumns) table->AddColumn(column.name, column.type);
}

bool DefaultRoomColumns::HasDefaultColumns(const Table* table) {
  if (!table) return false;
  for (const TDefaultColumn& column : kDefaultColumns)
    if (table->ColumnIndex(column.name) != Table::kNoColumn) return true;
  return false;
}

// ---- room queries ----

struct RoomQuery::TOwned : TSharedQueries {};

RoomQuery::RoomQuery() : queries(SharedQueries().queries) {}

RoomQuery::~RoomQuery() { FreeOwned(); }

void RoomQuery::FreeOwned() {
  cfg::DestroyObject(0, mOwned);
  mOwned = nullptr;
  queriesOwned = false;
}

void RoomQuery::Reset() {
  FreeOwned();
  queries = SharedQueries().queries;
  numQueries = 0;
}

void RoomQuery::SetQueries(Table::FilterQuery* storage) {
  FreeOwned();
  queries = storage ? storage : SharedQueries().queries;
  numQueries = 0;
}

void RoomQuery::CopyQueries(const RoomQuery& other) {
  numQueries = 0;
  if (!queries || !other.queries || queries == other.queries) return;
  for (u32 i = 0; i < other.numQueries && i < MAX_CELLS; ++i) {
    Table::Cell* cell = queries[i].cellValue;
    queries[i] = other.queries[i];
    queries[i].cellValue = cell;
    if (cell && other.queries[i].cellValue) *cell = *other.queries[i].cellValue;
    numQueries = i + 1;
  }
}

bool RoomQuery::AllocateQueries() {
  TOwned* owned = cfg::CreateObject<TOwned>(0);
  if (!owned) return false;
  FreeOwned();
  mOwned = owned;
  queries = owned->queries;
  queriesOwned = true;
  numQueries = 0;
  return true;
}

Table::FilterQuery* RoomQuery::GetSharedQueries() { return SharedQueries().queries; }

namespace {

// The cell of the next entry, which then counts; null when the entry cannot be added.
Table::Cell* AddQuery(RoomQuery& query, const char* columnName, Table::FilterQueryType op, Table::ColumnType type) {
  if (!QOZ_ROOMS_ASSERT_TEXT(query.numQueries < MAX_CELLS, "numQueries < MAX_CELLS")) return nullptr;
  if (!query.queries || !columnName || !*columnName) return nullptr;
  Table::FilterQuery& next = query.queries[query.numQueries];
  const size_t length = std::strlen(columnName);
  if (length >= sizeof(next.columnName) || !next.cellValue) return nullptr;
  std::memcpy(next.columnName, columnName, length + 1);
  next.columnIndex = Table::kNoColumn;
  next.operation = op;
  next.cellType = type;
  ++query.numQueries;
  return next.cellValue;
}

}  // namespace

bool RoomQuery::AddQuery_NUMERIC(const char* columnName, double value, Table::FilterQueryType op) {
  Table::Cell* cell = AddQuery(*this, columnName, op, Table::NUMERIC);
  if (cell) cell->Set(value);
  return cell != nullptr;
}

bool RoomQuery::AddQuery_STRING(const char* columnName, const char* value, Table::FilterQueryType op) {
  if (!value || !*value) return false;
  Table::Cell* cell = AddQuery(*this, columnName, op, Table::STRING);
  if (cell) cell->Set(value);
  return cell != nullptr;
}

// ---- participants ----

namespace {

// The UTC date and time, worked out once a second: a quick-match pass seats thousands of players
// within one.
sal::TDateTime UtcNow() {
  thread_local time_t second = 0;
  thread_local sal::TDateTime now;
  const time_t current = time(nullptr);
  if (current != second || current == 0) {
    now = sal::GetUtcDateTime();
    second = current;
  }
  return now;
}

}  // namespace

void RoomsParticipant::SetRoom(Room* room) {
  if (room && !mRoom) {
    mRoomEnterTime = UtcNow();
  } else if (!room && mRoom) {
    const u64 now = UtcNow().ToSeconds();
    const u64 entered = mRoomEnterTime.ToSeconds();
    if (now >= entered) {
      const u64 total = u64(mSecondsInRooms) + (now - entered);
      mSecondsInRooms = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(total);
    }
  }
  mRoom = room;
  inQuickJoin = false;
}

void RoomsParticipant::SetInBackground(s32 flag) {
  // The clock starts at 0, and 0 means "not in the background".
  const u64 now = GetTimeMS();
  mBackgroundTime = flag == 1 ? (now ? now : 1) : 0;
}

bool RoomsParticipant::InBackgroundLongerThan(u64 ms) const {
  if (!mBackgroundTime) return false;
  const u64 now = GetTimeMS();
  return now > mBackgroundTime && now - mBackgroundTime > ms;
}

// ---- rooms ----

Room::~Room() { Destroy(); }

bool Room::CheckNotDestroyed() const { return QOZ_ROOMS_ASSERT_TEXT(!roomDestroyed, "roomDestroyed==false"); }

RoomsParticipant* Room::GetModerator() const {
  for (const RoomMember* member : roomMemberList)
    if (member->roomMemberMode == RMM_MODERATOR) return member->roomsParticipant;
  QOZ_ROOMS_ASSERT_TEXT(false, "\"Room::GetModerator: Room should always have a moderator\" && 0");
  return nullptr;
}

void Room::SetMemberPartyId(RoomMember* member) {
  const RoomsParticipant* participant = member ? member->roomsParticipant : nullptr;
  if (!participant) return;
  if (participant->party)
    comTableInfo::SetPartyId(member->userInfo, qotNetInt64(static_cast<unsigned long long>(participant->party->id.g)));
  else if (comTableInfo::GetPartyId(member->userInfo) != qotNetInt64())
    comTableInfo::SetPartyId(member->userInfo, qotNetInt64());
}

bool Room::IsModerator(const RoomsParticipant* participant) const {
  if (!participant) return false;
  const RoomMember* member = GetRoomMember(participant);
  return member && member->roomMemberMode == RMM_MODERATOR;
}

RoomMember* Room::GetRoomMember(const RoomsParticipant* participant) const {
  if (!participant) return nullptr;
  for (RoomMember* member : roomMemberList)
    if (member->roomsParticipant == participant) return member;
  return nullptr;
}

double Room::GetNumericProperty(u32 column) const {
  if (!tableRow || column >= tableRow->cells.size()) return 0;
  const Table::Cell& cell = tableRow->cells[column];
  return cell.isEmpty ? 0 : cell.i;
}

const char* Room::GetStringProperty(u32 column) const {
  if (!tableRow || column >= tableRow->cells.size()) return "";
  return tableRow->cells[column].GetText();
}

RoomMember* Room::AddMember(RoomsParticipant* participant, RoomMemberMode mode, const CPropTable& userInfo) {
  if (!CheckNotDestroyed()) return nullptr;
  if (!participant || mode < RMM_MODERATOR || mode > RMM_SPECTATOR_RESERVED) return nullptr;
  if (participant->GetRoom() || IsMember(participant)) return nullptr;
  const u32 count = roomMemberList.size();
  if (count > 0xFFFF) return nullptr;
  // Among count members one of the indexes 0..count is free.
  u8 fewTaken[64] = {};
  dtl::vector<u8> manyTaken;
  u8* taken = fewTaken;
  if (count + 1 > sizeof(fewTaken)) {
    if (!manyTaken.resize(count + 1, 0)) return nullptr;
    taken = manyTaken.data();
  }
  for (const RoomMember* member : roomMemberList)
    if (member->memberIndex <= count) taken[member->memberIndex] = 1;
  u32 index = 0;
  while (taken[index]) ++index;

  RoomMember* member = cfg::CreateObject<RoomMember>(0);
  if (!member) return nullptr;
  member->roomsParticipant = participant;
  member->roomMemberMode = mode;
  member->isReady = false;
  member->userInfo = CopyTable(userInfo);
  SetMemberPartyId(member);
  member->UserInfoSet();
  member->memberIndex = u16(index);
  member->realValue = MyRealValue(member->userInfo);
  if (!roomMemberList.push_back(member)) {
    cfg::DestroyObject(0, member);
    return nullptr;
  }
  participant->SetRoom(this);
  if (participant->party && participant->party->leader == participant) AddParty(participant->party);
  changed = true;
  UpdateUsedSlots();
  return member;
}

bool Room::RemoveMember(const RoomsParticipant* participant) {
  if (!CheckNotDestroyed() || !participant) return false;
  for (u32 i = 0; i < roomMemberList.size(); ++i) {
    RoomMember* member = roomMemberList[i];
    if (member->roomsParticipant != participant) continue;
    roomMemberList.erase(&roomMemberList[i]);
    if (member->roomsParticipant->GetRoom() == this) member->roomsParticipant->SetRoom(nullptr);
    cfg::DestroyObject(0, member);
    changed = true;
    UpdateUsedSlots();
    return true;
  }
  return false;
}

void Room::UpdateUsedSlots() {
  if (!tableRow) return;
  double usedPublic = 0, usedReserved = 0, usedSpectator = 0;
  for (const RoomMember* member : roomMemberList) {
    switch (member->roomMemberMode) {
      case RMM_PUBLIC: usedPublic += 1; break;
      case RMM_RESERVED: usedReserved += 1; break;
      case RMM_SPECTATOR_PUBLIC:
      case RMM_SPECTATOR_RESERVED: usedSpectator += 1; break;
      default: break;
    }
  }
  const double totalPublic = GetNumericProperty(DefaultRoomColumns::TC_TOTAL_PUBLIC_SLOTS);
  const double totalReserved = GetNumericProperty(DefaultRoomColumns::TC_TOTAL_RESERVED_SLOTS);
  const double totalSpectator = GetNumericProperty(DefaultRoomColumns::TC_TOTAL_SPECTATOR_SLOTS);
  const double total = totalPublic + totalReserved + totalSpectator;
  const double totalPlayable = totalPublic + totalReserved;
  const double used = usedPublic + usedReserved + usedSpectator;
  const double usedPlayable = usedPublic + usedReserved;
  Table::Row& row = *tableRow;
  row.UpdateCell(DefaultRoomColumns::TC_TOTAL_SLOTS, total);
  row.UpdateCell(DefaultRoomColumns::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS, totalPlayable);
  row.UpdateCell(DefaultRoomColumns::TC_USED_SLOTS, used);
  row.UpdateCell(DefaultRoomColumns::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS, usedPlayable);
  row.UpdateCell(DefaultRoomColumns::TC_REMAINING_SLOTS, total - used);
  row.UpdateCell(DefaultRoomColumns::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS, totalPlayable - usedPlayable);
  row.UpdateCell(DefaultRoomColumns::TC_USED_PUBLIC_SLOTS, usedPublic);
  row.UpdateCell(DefaultRoomColumns::TC_USED_RESERVED_SLOTS, usedReserved);
  row.UpdateCell(DefaultRoomColumns::TC_USED_SPECTATOR_SLOTS, usedSpectator);
  row.UpdateCell(DefaultRoomColumns::TC_REMAINING_PUBLIC_SLOTS, totalPublic - usedPublic);
  row.UpdateCell(DefaultRoomColumns::TC_REMAINING_RESERVED_SLOTS, totalReserved - usedReserved);
  row.UpdateCell(DefaultRoomColumns::TC_REMAINING_SPECTATOR_SLOTS, totalSpectator - usedSpectator);
}

void Room::SetTotalSlots(const Slots& slots) {
  if (!tableRow) return;
  tableRow->UpdateCell(DefaultRoomColumns::TC_TOTAL_PUBLIC_SLOTS, double(slots.publicSlots));
  tableRow->UpdateCell(DefaultRoomColumns::TC_TOTAL_RESERVED_SLOTS, double(slots.reservedSlots));
  tableRow->UpdateCell(DefaultRoomColumns::TC_TOTAL_SPECTATOR_SLOTS, double(slots.spectatorSlots));
  UpdateUsedSlots();
}

Slots Room::GetTotalSlots() const {
  Slots slots;
  slots.publicSlots = s32(GetNumericProperty(DefaultRoomColumns::TC_TOTAL_PUBLIC_SLOTS));
  slots.reservedSlots = s32(GetNumericProperty(DefaultRoomColumns::TC_TOTAL_RESERVED_SLOTS));
  slots.spectatorSlots = s32(GetNumericProperty(DefaultRoomColumns::TC_TOTAL_SPECTATOR_SLOTS));
  return slots;
}

void Room::RecalculateRating() {
  // Most rooms are small: their values stay on the stack.
  RoomMemberWithElo few[16];
  dtl::vector<RoomMemberWithElo> many;
  const u32 count = roomMemberList.size();
  RoomMemberWithElo* values = few;
  if (count > 16) {
    if (!many.resize(count)) return;
    values = many.data();
  }
  for (u32 i = 0; i < count; ++i) {
    values[i].roomMember = roomMemberList[i];
    values[i].elo = roomMemberList[i]->realValue;
  }
  dtl::heap_sort(values, values + count, PerGameRoomsContainer::RoomMemberSortByElo);
  u32 first = 0, last = count;
  if (last > 2) {
    first = 1;
    last -= 1;
  }
  if (last > first) {
    // The sum of 32-bit values needs 64 bits; their mean fits in 32 again.
    s64 sum = 0;
    for (u32 i = first; i < last; ++i) sum += values[i].elo;
    rating = s32(sum / s64(last - first));
  }
  changed = false;
}

const BannedUser* Room::GetBan(const RakNetGUID& target) const {
  for (const BannedUser& ban : banList)
    if (ban.target == target) return &ban;
  return nullptr;
}

bool Room::AddBan(const RakNetGUID& target, const RakString& reason) {
  if (GetBan(target)) return false;
  BannedUser ban;
  ban.target = target;
  ban.reason = reason;
  return banList.push_back(ban) != nullptr;
}

void Room::AddParty(Party* party) {
  if (party && !partyList.contains(party)) partyList.push_back(party);
}

void Room::RemoveParty(const Party* party) {
  for (u32 i = partyList.size(); i-- > 0;)
    if (partyList[i] == party) partyList.erase(&partyList[i]);
}

void Room::Destroy() {
  for (RoomMember* member : roomMemberList) {
    if (member->roomsParticipant && member->roomsParticipant->GetRoom() == this)
      member->roomsParticipant->SetRoom(nullptr);
    cfg::DestroyObject(0, member);
  }
  roomMemberList.free_mem();
  partyList.free_mem();
  inviteList.free_mem();
  banList.free_mem();
  matchProperties = CPropTable();
}

// ---- one title ----

PerGameRoomsContainer::PerGameRoomsContainer() { DefaultRoomColumns::AddDefaultColumnsToTable(&roomsTable); }

PerGameRoomsContainer::~PerGameRoomsContainer() {
  dtl::vector<Room*> rooms;
  GetAllRooms(rooms);
  for (Room* room : rooms) {
    for (RoomMember* member : room->roomMemberList)
      if (member->roomsParticipant && member->roomsParticipant->perGameRoomsContainer == this)
        member->roomsParticipant->perGameRoomsContainer = nullptr;
    cfg::DestroyObject(0, room);
  }
  roomsTable.Clear();
  for (QuickJoinUser* entry : quickJoinList) {
    if (RoomsParticipant* leader = entry->roomsParticipant) {
      leader->inQuickJoin = false;
      if (leader->perGameRoomsContainer == this) leader->perGameRoomsContainer = nullptr;
    }
    cfg::DestroyObject(0, entry);
  }
  quickJoinList.free_mem();
}

Room* PerGameRoomsContainer::GetRoomFromId(RoomID roomId) const { return RoomOfRow(roomsTable.GetRowByID(roomId)); }

Room* PerGameRoomsContainer::GetRoomByName(const char* roomName) const {
  if (!roomName) return nullptr;
  for (const auto& [id, row] : roomsTable.GetRows()) {
    Room* room = RoomOfRow(row);
    if (room && std::strcmp(room->GetRoomName(), roomName) == 0) return room;
  }
  return nullptr;
}

void PerGameRoomsContainer::GetAllRooms(dtl::vector<Room*>& rooms) const {
  rooms.clear();
  rooms.reserve(roomsTable.GetRowCount());
  for (const auto& [id, row] : roomsTable.GetRows())
    if (Room* room = RoomOfRow(row)) rooms.push_back(room);
}

void PerGameRoomsContainer::GetRoomNames(dtl::vector<RakString>& names) const {
  names.clear();
  for (const auto& [id, row] : roomsTable.GetRows())
    if (const Room* room = RoomOfRow(row)) names.push_back(RakString(room->GetRoomName()));
}

u32 PerGameRoomsContainer::GetRoomsForMatching(dtl::vector<Room*>& rooms, bool (*keep)(const Room*)) {
  GetAllRooms(rooms);
  const u32 count = rooms.size();
  if (keep) {
    u32 kept = 0;
    for (Room* room : rooms) {
      if (room->changed) room->RecalculateRating();
      if (keep(room)) rooms[kept++] = room;
    }
    rooms.resize(kept);
  }
  // The keys read once a room; the order is RoomsSortByTimeThenTotalSlots's.
  struct TKey {
    double used;
    double time;
    Room* room;
  };
  dtl::vector<TKey> keys;
  if (!keys.resize(rooms.size())) {
    for (Room* room : rooms)
      if (room->changed) room->RecalculateRating();
    dtl::heap_sort(rooms.begin(), rooms.end(), RoomsSortByTimeThenTotalSlots);
    return count;
  }
  for (u32 i = 0; i < rooms.size(); ++i) {
    Room* room = rooms[i];
    if (room->changed) room->RecalculateRating();
    keys[i] = {room->GetNumericProperty(DefaultRoomColumns::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS),
               room->GetNumericProperty(DefaultRoomColumns::TC_CREATION_TIME), room};
  }
  dtl::heap_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
    if (a.used != b.used) return a.used < b.used;
    if (a.time != b.time) return a.time < b.time;
    return RoomsSortByTimeThenTotalSlots(a.room, b.room);
  });
  for (u32 i = 0; i < rooms.size(); ++i) rooms[i] = keys[i].room;
  return count;
}

u32 PerGameRoomsContainer::AddCustomColumn(const char* name, Table::ColumnType type) {
  const u32 existing = name ? roomsTable.ColumnIndex(name) : Table::kNoColumn;
  if (existing != Table::kNoColumn) return existing;
  if (roomsTable.GetColumnCount() >= MAX_ROOM_TABLE_COLUMNS) return Table::kNoColumn;
  return roomsTable.AddColumn(name, type);
}

RoomsErrorCode PerGameRoomsContainer::CreateRoom(RoomCreationParameters* roomCreationParameters, RoomID roomId,
                                                 const CPropTable& matchProperties, const CPropTable& userInfo,
                                                 const s32* rating) {
  if (!QOZ_ROOMS_ASSERT(roomCreationParameters && roomCreationParameters->firstUser)) return REC_NOT_LOGGED_IN;
  RoomsParticipant* creator = roomCreationParameters->firstUser;
  if (creator->GetRoom()) return REC_CREATE_ROOM_CURRENTLY_IN_A_ROOM;
  if (roomsTable.GetRowByID(roomId)) return REC_ROOM_CREATION_PARAMETERS_LOBBY_ROOM_ID_DUPLICATED;
  Table::Row* row = roomsTable.AddRow(roomId);
  Room* room = row ? cfg::CreateObject<Room>(0) : nullptr;
  if (!room) {
    // No room could be made under this id.
    roomsTable.RemoveRow(roomId);
    return REC_ROOM_CREATION_PARAMETERS_LOBBY_ROOM_ID_DUPLICATED;
  }
  const NetworkedRoomCreationParameters& parameters = roomCreationParameters->networkedRoomCreationParameters;
  room->lobbyRoomId = roomId;
  room->tableRow = row;
  room->perGameRoomsContainer = this;
  room->matchProperties = CopyTable(matchProperties);
  room->MatchPropertiesSet();
  room->autoLockReadyStatus = parameters.autoLockReadyStatus;
  room->hiddenFromSearches = parameters.hiddenFromSearches;
  room->clearInvitesOnNewModerator = parameters.clearInvitesOnNewModerator;
  room->inviteToRoomPermission = parameters.inviteToRoomPermission;
  room->inviteToSpectatorSlotPermission = parameters.inviteToSpectatorSlotPermission;
  room->factionCount = comTableInfo::GetMaxFactions(room->matchProperties);
  room->factionSize = comTableInfo::GetMaxPlayersForFaction(room->matchProperties);
  row->UpdateCell(DefaultRoomColumns::TC_ROOM_NAME, parameters.roomName.C_String());
  row->UpdateCell(DefaultRoomColumns::TC_ROOM_ID, double(roomId));
  row->UpdateCell(DefaultRoomColumns::TC_CREATION_TIME, double(GetTimeMS()));
  row->UpdateCell(DefaultRoomColumns::TC_DESTROY_ON_MODERATOR_LEAVE, parameters.destroyOnModeratorLeave ? 1.0 : 0.0);
  row->UpdateCellPtr(DefaultRoomColumns::TC_LOBBY_ROOM_PTR, room);
  room->SetTotalSlots(parameters.slots);
  RoomMember* moderator = room->AddMember(creator, RMM_MODERATOR, userInfo);
  if (!moderator) {
    roomsTable.RemoveRow(roomId);
    cfg::DestroyObject(0, room);
    return REC_CREATE_ROOM_CURRENTLY_IN_A_ROOM;
  }
  room->rating = rating ? *rating : MyRealValue(moderator->userInfo);
  room->changed = false;
  roomCreationParameters->roomOutput = room;
  roomCreationParameters->createdRoom = true;
  creator->perGameRoomsContainer = this;
  QOZ_ROOMS_ASSERT_TEXT(creator->GetRoom() == roomCreationParameters->roomOutput,
                        "roomCreationParameters->firstUser->GetRoom()==roomCreationParameters->roomOutput");
  return REC_SUCCESS;
}

bool PerGameRoomsContainer::RoomsSortByTimeThenTotalSlots(const Room* a, const Room* b) {
  const double usedA = a->GetNumericProperty(DefaultRoomColumns::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS);
  const double usedB = b->GetNumericProperty(DefaultRoomColumns::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS);
  if (usedA != usedB) return usedA < usedB;
  const double timeA = a->GetNumericProperty(DefaultRoomColumns::TC_CREATION_TIME);
  const double timeB = b->GetNumericProperty(DefaultRoomColumns::TC_CREATION_TIME);
  if (timeA != timeB) return timeA < timeB;
  const int byName = std::strcmp(a->GetRoomName(), b->GetRoomName());
  if (byName != 0) return byName < 0;
  // Ids are unique: the order never depends on where the sort started.
  return a->lobbyRoomId < b->lobbyRoomId;
}

bool PerGameRoomsContainer::RoomMemberSortByElo(const RoomMemberWithElo& a, const RoomMemberWithElo& b) {
  return a.elo < b.elo;
}

// ---- every title ----

RoomsErrorCode AllGamesRoomsContainer::AddTitle(const RakString& titleName, const QuickMatchSettings* settings,
                                                const dtl::vector<TQuickMatchRange>* ranges) {
  if (perGamesRoomsContainers.contains(titleName)) return REC_ADD_TITLE_ALREADY_IN_USE;
  PerGameRoomsContainer* title = cfg::CreateObject<PerGameRoomsContainer>(0);
  if (!title) return REC_ADD_TITLE_ALREADY_IN_USE;
  if (settings) title->quickMatchSettings = *settings;
  if (ranges) title->quickMatchRanges = *ranges;
  if (!perGamesRoomsContainers.insert(titleName, title).first) {
    cfg::DestroyObject(0, title);
    return REC_ADD_TITLE_ALREADY_IN_USE;
  }
  return REC_SUCCESS;
}

PerGameRoomsContainer* AllGamesRoomsContainer::GetPerGameRoomsContainer(const RakString& titleName) const {
  PerGameRoomsContainer* const* title = perGamesRoomsContainers.get(titleName);
  return title ? *title : nullptr;
}

void AllGamesRoomsContainer::Clear() {
  for (auto& entry : perGamesRoomsContainers) cfg::DestroyObject(0, entry.second);
  perGamesRoomsContainers.free_mem();
}

Room* AllGamesRoomsContainer::GetRoomFromId(RoomID roomId) const {
  for (const auto& entry : perGamesRoomsContainers)
    if (Room* room = entry.second->GetRoomFromId(roomId)) return room;
  return nullptr;
}

Room* AllGamesRoomsContainer::GetRoomFromName(const char* roomName) const {
  for (const auto& entry : perGamesRoomsContainers)
    if (Room* room = entry.second->GetRoomByName(roomName)) return room;
  return nullptr;
}

bool AllGamesRoomsContainer::GetRoomProperties(const Room* room, Table* out) const {
  if (!out) return false;
  out->Clear();
  const Table* table = nullptr;
  const Table::Row* row = nullptr;
  if (room) {
    for (const auto& entry : perGamesRoomsContainers) {
      const Table::Row* candidate = entry.second->roomsTable.GetRowByID(room->lobbyRoomId);
      if (candidate && RoomOfRow(candidate) == room) {
        table = &entry.second->roomsTable;
        row = candidate;
        break;
      }
    }
  }
  if (!QOZ_ROOMS_ASSERT_TEXT(row, "perGamesRoomContainersIndex != perGamesRoomsContainers.Size()")) return false;
  for (const Table::ColumnDescriptor& column : table->GetColumns())
    out->AddColumn(column.columnName.c_str(), column.columnType);
  return out->AddRow(room->lobbyRoomId, row->cells) != nullptr;
}

u32 AllGamesRoomsContainer::GetTotalRooms() const {
  u32 rooms = 0;
  for (const auto& entry : perGamesRoomsContainers) rooms += entry.second->GetRoomCount();
  return rooms;
}

void AllGamesRoomsContainer::GetMemberStatistics(u64* members, u64* memberPairs) const {
  u64 count = 0, pairs = 0;
  for (const auto& entry : perGamesRoomsContainers) {
    for (const auto& [id, row] : entry.second->roomsTable.GetRows()) {
      const Room* room = RoomOfRow(row);
      if (!room) continue;
      const u64 n = room->roomMemberList.size();
      count += n;
      pairs += n * (n ? n - 1 : 0) / 2;
    }
  }
  if (members) *members = count;
  if (memberPairs) *memberPairs = pairs;
}

bool AllGamesRoomsContainer::DestroyRoomIfDead(Room* room) {
  if (!room || !room->IsDead()) return false;
  for (const auto& entry : perGamesRoomsContainers) {
    Table& table = entry.second->roomsTable;
    if (RoomOfRow(table.GetRowByID(room->lobbyRoomId)) == room) table.RemoveRow(room->lobbyRoomId);
  }
  cfg::DestroyObject(0, room);
  return true;
}

// ---- descriptors ----

const dtl::vector<u8>& RoomMember::UserInfoField() const {
  if (!userInfoFieldMade) EncodePropTableField(userInfo, userInfoField);
  userInfoFieldMade = true;
  return userInfoField;
}

const dtl::vector<u8>& Room::MatchPropertiesField() const {
  if (!matchPropertiesFieldMade) EncodePropTableField(matchProperties, matchPropertiesField);
  matchPropertiesFieldMade = true;
  return matchPropertiesField;
}

void RoomMemberDescriptor::FromRoomMember(const RoomMember& member) {
  const RoomsParticipant* participant = member.roomsParticipant;
  roomMemberMode = member.roomMemberMode;
  isReady = member.isReady;
  userInfo = member.userInfo.Clone();
  userInfoField = member.UserInfoField();
  memberIndex = member.memberIndex;
  if (!participant) return;
  name = participant->name;
  systemAddress = participant->systemAddress;
  guid = participant->guid;
  loginValue = participant->loginValue;
  loginList1 = participant->loginList1;
  loginList2 = participant->loginList2;
  loginList3 = participant->loginList3;
}

void RoomDescriptor::FromRoom(const Room* room, const AllGamesRoomsContainer* agrc) {
  Clear();
  if (!room) return;
  roomMemberList.reserve(room->roomMemberList.size());
  for (const RoomMember* member : room->roomMemberList) {
    RoomMemberDescriptor descriptor;
    descriptor.FromRoomMember(*member);
    roomMemberList.push_back(descriptor);
  }
  banList = room->banList;
  roomLockState = room->roomLockState;
  lobbyRoomId = room->lobbyRoomId;
  autoLockReadyStatus = room->autoLockReadyStatus;
  hiddenFromSearches = room->hiddenFromSearches;
  inviteToRoomPermission = room->inviteToRoomPermission;
  inviteToSpectatorSlotPermission = room->inviteToSpectatorSlotPermission;
  matchProperties = room->matchProperties.Clone();
  matchPropertiesField = room->MatchPropertiesField();
  if (QOZ_ROOMS_ASSERT(agrc)) agrc->GetRoomProperties(room, &roomProperties);
}

void RoomDescriptor::Clear() {
  roomMemberList.free_mem();
  banList.free_mem();
  roomProperties.Clear();
  matchProperties = CPropTable();
  matchPropertiesField.clear();
}

void JoinedRoomResult::Refresh() {
  if (acceptedInvitor) {
    acceptedInvitorGuid = acceptedInvitor->guid;
    acceptedInvitorAddress = acceptedInvitor->systemAddress;
  }
  if (joiningMember) {
    joiningMemberGuid = joiningMember->guid;
    joiningMemberAddress = joiningMember->systemAddress;
  }
  if (roomOutput) roomDescriptor.FromRoom(roomOutput, agrc);
}

}  // namespace qoz::com::kit
