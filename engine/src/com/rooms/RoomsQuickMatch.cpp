// Quick match by rating ranges: each title's queue of waiting groups, the pass that fills rooms of
// a near rating and creates "Quick Join" rooms for the groups that found none, and the console's
// rating report.
//
// The pass keeps to the order the groups and rooms are taken in, but never pays for what cannot
// match: each group looks only at the rooms whose rating its own accepts (rooms sorted by rating),
// its query's columns are found once a pass, and a group that could not create a room is not
// asked again while the spread it failed under holds (its possible partners only grow fewer).
#include <climits>
#include <cstdarg>
#include <cstring>

#include "com/comPlayerInfo.h"
#include "com/rooms/RoomsAssert.h"
#include "com/rooms/RoomsContainer.h"
#include "sal/crt.h"

namespace qoz::com::kit {

namespace {

using Col = DefaultRoomColumns;

constexpr u8 kNotDefault = 0xFF;

s64 Clamp32(s64 value) { return value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value); }

// The rating a group looks for this pass; any when it takes every room.
struct TTarget {
  bool any = false;
  s64 rating = -1;
};

TTarget TargetOf(const QuickMatchSettings& settings, const QuickJoinUser& group) {
  TTarget target;
  s64 t = group.groupRating;
  if (settings.AutoCalculateQuickMatchFilter && t != -1) {
    if (group.tries > settings.Trys && settings.BeforeTrysGoIntoAny) {
      target.any = true;
      return target;
    }
    const s64 n = group.tries < settings.Trys ? group.tries : settings.Trys;
    const s64 real = group.groupRealValue;
    const s64 distance = real > settings.Value ? real - settings.Value : s64(settings.Value) - real;
    // The shift is meant in 32 bits; kept there instead of wrapping.
    const s64 step = Clamp32(s64(settings.Porcentaje) * distance / 100);
    if (real > settings.Value) {
      t = t - n * step;
      if (t < 0) t = 0;
    } else {
      t = t + n * step;
    }
    t = Clamp32(t);
  }
  target.rating = t;
  target.any = t == -1;
  return target;
}

bool Accepts(const TTarget& target, s64 roomRating, s64 spread) {
  if (target.any || roomRating == -1) return true;
  const s64 low = roomRating - spread > 0 ? roomRating - spread : 0;
  return low <= target.rating && target.rating <= roomRating + spread;
}

s64 Cell(const Room* room, u32 column) { return s64(room->GetNumericProperty(column)); }

// Whether a pass may seat a group in the room: alive, with its row, unlocked, with a playable slot
// left, and open to all or with invitees (nobody but an invitee may join a room without public
// slots, or a hidden one).
bool TakesQuickJoiners(const Room* room) {
  if (room->IsDead() || !room->tableRow || room->roomLockState != RLS_NOT_LOCKED) return false;
  if (Cell(room, Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS) <= 0) return false;
  return !((room->hiddenFromSearches || Cell(room, Col::TC_REMAINING_PUBLIC_SLOTS) <= 0) && room->inviteList.empty());
}

// Where a query's column is, found once a pass.
struct TColumn {
  // In the title's table.
  u32 index;
  // The default column it names (kNotDefault for a custom one).
  u8 defaultColumn;
};

// A group's work of one pass.
struct TGroup {
  QuickJoinUser* entry = nullptr;
  TTarget target;
  // Its queries' columns: filterCount of them from firstColumn on in the pass's column list.
  u32 firstColumn = 0;
  u32 filterCount = 0;
  // The spread under which it last failed to make a room.
  s64 failedSpread = LLONG_MIN;
};

const RoomQuery& QueryOf(const QuickJoinUser& entry) { return entry.networkedQuickJoinUser.query; }

u32 FilterCount(const RoomQuery& query) {
  return query.queries ? (query.numQueries < MAX_CELLS ? query.numQueries : MAX_CELLS) : 0;
}

// Groups mostly ask for the same few columns: the last names found are kept.
struct TColumnCache {
  const Table* table = nullptr;
  char names[8][64];
  TColumn found[8];
  u32 count = 0;

  TColumn Find(const char* name) {
    for (u32 i = 0; i < count; ++i)
      if (std::strcmp(names[i], name) == 0) return found[i];
    TColumn column{table->ColumnIndex(name), kNotDefault};
    for (u32 c = 0; c < Col::TC_TABLE_COLUMNS_COUNT; ++c)
      if (std::strcmp(Col::GetColumnName(c), name) == 0) column.defaultColumn = u8(c);
    const u32 slot = count < 8 ? count++ : 7;
    std::memcpy(names[slot], name, std::strlen(name) + 1);
    found[slot] = column;
    return column;
  }
};

void Prepare(TGroup& group, const QuickJoinUser& entry, const QuickMatchSettings& settings,
             dtl::vector<TColumn>& columns, TColumnCache& cache) {
  group.target = TargetOf(settings, entry);
  const RoomQuery& query = QueryOf(entry);
  group.filterCount = FilterCount(query);
  group.firstColumn = columns.size();
  for (u32 i = 0; i < group.filterCount; ++i) {
    const Table::FilterQuery& filter = query.queries[i];
    TColumn column{filter.columnIndex, kNotDefault};
    if (filter.columnName[0] && std::memchr(filter.columnName, 0, sizeof(filter.columnName)))
      column = cache.Find(filter.columnName);
    columns.push_back(column);
  }
}

// One query of the group against a row, by the column found for it.
bool RowPasses(const Table& table, const Table::Row& row, const Table::FilterQuery& query, u32 column) {
  Table::FilterQuery filter = query;
  filter.columnName[0] = 0;
  filter.columnIndex = column;
  return table.RowPasses(row, &filter, 1);
}

bool RoomPasses(const Table& table, const Room* room, const QuickJoinUser& entry, const TGroup& group,
                const TColumn* columns) {
  for (u32 i = 0; i < group.filterCount; ++i)
    if (!RowPasses(table, *room->tableRow, QueryOf(entry).queries[i], columns[group.firstColumn + i].index))
      return false;
  return true;
}

bool Ready(const QuickJoinUser* entry) {
  return entry->queued && !entry->waitingForParty && entry->roomsParticipant && !entry->roomsParticipant->GetRoom();
}

// The room a group would make: the default columns, its slots with every remaining count 0, and a
// column for each of its equality queries on a custom column with a value.
struct TCandidateRoom {
  Table table;
  Table::Row* row = nullptr;
  // The custom columns, for the other groups' queries.
  u32 customCount = 0;
  const char* customNames[MAX_CELLS] = {};
  u32 customIndex[MAX_CELLS] = {};

  // The default columns stay from one group to the next; custom ones and the row are made anew.
  void Build(const QuickJoinUser& entry) {
    if (table.GetColumnCount() < Col::TC_TABLE_COLUMNS_COUNT) {
      table = Table();
      Col::AddDefaultColumnsToTable(&table);
    }
    table.RemoveRow(0);
    while (table.GetColumnCount() > Col::TC_TABLE_COLUMNS_COUNT) table.RemoveColumn(table.GetColumnCount() - 1);
    customCount = 0;
    const RoomQuery& query = QueryOf(entry);
    const u32 count = FilterCount(query);
    for (u32 i = 0; i < count; ++i) {
      const Table::FilterQuery& q = query.queries[i];
      if (!std::memchr(q.columnName, 0, sizeof(q.columnName))) continue;
      if (q.operation != Table::QF_EQUAL || !q.cellValue || q.cellValue->isEmpty) continue;
      if (!q.columnName[0] || Col::HasColumnName(q.columnName)) continue;
      bool added = false;
      for (u32 k = 0; k < customCount; ++k) added = added || std::strcmp(customNames[k], q.columnName) == 0;
      if (added) continue;
      if (q.cellType != Table::NUMERIC && !q.cellValue->GetSize()) continue;
      const u32 column = table.AddColumn(q.columnName, q.cellType);
      customNames[customCount] = q.columnName;
      customIndex[customCount++] = column;
    }
    row = table.AddRow(0);
    if (!row) return;
    const Slots& slots = entry.networkedRoomCreationParameters.slots;
    const double total = double(slots.publicSlots) + slots.reservedSlots + slots.spectatorSlots;
    const double playable = double(slots.publicSlots) + slots.reservedSlots;
    const struct {
      u32 column;
      double value;
    } cells[] = {
        {Col::TC_TOTAL_SLOTS, total}, {Col::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS, playable},
        {Col::TC_USED_SLOTS, total}, {Col::TC_USED_PUBLIC_PLUS_RESERVED_SLOTS, playable},
        {Col::TC_REMAINING_SLOTS, 0}, {Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS, 0},
        {Col::TC_TOTAL_PUBLIC_SLOTS, double(slots.publicSlots)}, {Col::TC_TOTAL_RESERVED_SLOTS, double(slots.reservedSlots)},
        {Col::TC_TOTAL_SPECTATOR_SLOTS, double(slots.spectatorSlots)}, {Col::TC_USED_PUBLIC_SLOTS, double(slots.publicSlots)},
        {Col::TC_USED_RESERVED_SLOTS, double(slots.reservedSlots)}, {Col::TC_USED_SPECTATOR_SLOTS, double(slots.spectatorSlots)},
        {Col::TC_REMAINING_PUBLIC_SLOTS, 0}, {Col::TC_REMAINING_RESERVED_SLOTS, 0}, {Col::TC_REMAINING_SPECTATOR_SLOTS, 0},
    };
    for (const auto& cell : cells) row->UpdateCell(cell.column, cell.value);
    for (u32 i = 0; i < count; ++i) {
      const Table::FilterQuery& q = query.queries[i];
      for (u32 k = 0; k < customCount; ++k)
        if (customNames[k] == q.columnName) row->cells[customIndex[k]] = *q.cellValue;
    }
  }

  // Another group's queries on the columns this room has; the others are left out.
  bool Passes(const QuickJoinUser& other, const TGroup& group, const TColumn* columns) const {
    if (!row) return false;
    for (u32 i = 0; i < group.filterCount; ++i) {
      const Table::FilterQuery& query = QueryOf(other).queries[i];
      const u8 defaultColumn = columns[group.firstColumn + i].defaultColumn;
      u32 column = defaultColumn != kNotDefault ? defaultColumn : Table::kNoColumn;
      if (column == Table::kNoColumn && query.columnName[0] && std::memchr(query.columnName, 0, sizeof(query.columnName)))
        for (u32 k = 0; k < customCount; ++k)
          if (std::strcmp(customNames[k], query.columnName) == 0) column = customIndex[k];
      if (column == Table::kNoColumn) continue;
      if (!RowPasses(table, *row, query, column)) return false;
    }
    return true;
  }
};

// Joins one participant by quick join, its result appended whatever the answer.
void JoinOne(Room* room, RoomsParticipant* participant, RoomMemberMode mode, const CPropTable& userInfo,
             dtl::vector<JoinedRoomResult>& joined) {
  JoinedRoomResult* result = joined.emplace_back();
  if (!result) return;
  const RoomsErrorCode roomsErrorCode = room->Join(participant, mode, result, userInfo, true);
  QOZ_ROOMS_ASSERT(roomsErrorCode == REC_SUCCESS);
}

// The leader, then the party members still in the leader's party.
void JoinGroup(Room* room, QuickJoinUser* entry, RoomMemberMode mode, bool withLeader,
               dtl::vector<JoinedRoomResult>& joined) {
  RoomsParticipant* leader = entry->roomsParticipant;
  if (withLeader) JoinOne(room, leader, mode, entry->networkedQuickJoinUser.userInfo, joined);
  for (const QuickJoinPartyMember& member : entry->partyMembers)
    if (member.participant && member.participant != leader && member.participant->party == leader->party)
      JoinOne(room, member.participant, mode, member.userInfo, joined);
}

// Whether every member of the group finds a slot of the kind its join would take: counting by the
// playable total alone would let a group whose members find no public slot be taken out of the
// queue without a room.
bool Seats(Room* room, const QuickJoinUser& entry, bool anyPlayable) {
  s64 open = Cell(room, Col::TC_REMAINING_PUBLIC_SLOTS);
  s64 reserved = Cell(room, Col::TC_REMAINING_RESERVED_SLOTS);
  auto seat = [&](RoomsParticipant* participant) {
    if (anyPlayable && reserved > 0 && room->GetInviteTo(participant->guid)) return --reserved, true;
    return open > 0 ? (--open, true) : false;
  };
  RoomsParticipant* leader = entry.roomsParticipant;
  if (!seat(leader)) return false;
  for (const QuickJoinPartyMember& member : entry.partyMembers)
    if (member.participant && member.participant != leader && member.participant->party == leader->party &&
        !seat(member.participant))
      return false;
  return true;
}

}  // namespace

// ---- the title's settings ----

s32 PerGameRoomsContainer::GetSpread(u32 roomCount) const {
  s32 spread = 0;
  for (const TQuickMatchRange& range : quickMatchRanges) {
    if (s64(range.minimumRoomCount) > s64(roomCount)) break;
    spread = range.spread;
  }
  return spread;
}

bool PerGameRoomsContainer::RatingAccepts(const QuickJoinUser& group, s32 roomRating, s32 spread) const {
  return Accepts(TargetOf(quickMatchSettings, group), roomRating, spread);
}

// ---- the queue ----

RoomsErrorCode AllGamesRoomsContainer::AddUserToQuickJoin(const RakString& titleName, QuickJoinUser* entry) {
  if (!QOZ_ROOMS_ASSERT(entry && entry->roomsParticipant)) return REC_NOT_LOGGED_IN;
  RoomsParticipant* leader = entry->roomsParticipant;
  if (leader->GetRoom()) return REC_ADD_TO_QUICK_JOIN_CURRENTLY_IN_A_ROOM;
  if (leader->inQuickJoin) return REC_ADD_TO_QUICK_JOIN_ALREADY_THERE;
  PerGameRoomsContainer* title = GetPerGameRoomsContainer(titleName);
  if (!title) return REC_ADD_TO_QUICK_JOIN_UNKNOWN_TITLE;
  const NetworkedQuickJoinUser& request = entry->networkedQuickJoinUser;
  if (request.timeout < 5000) return REC_ADD_TO_QUICK_JOIN_INVALID_TIMEOUT_TOO_LOW;
  if (request.timeout > 300000) return REC_ADD_TO_QUICK_JOIN_INVALID_TIMEOUT_TOO_HIGH;
  if (request.minimumPlayers < 1) return REC_ADD_TO_QUICK_JOIN_MINIMUM_SLOTS_TOO_LOW;
  if (request.minimumPlayers > 5000) return REC_ADD_TO_QUICK_JOIN_MINIMUM_SLOTS_TOO_HIGH;
  for (const QuickJoinUser* queued : title->quickJoinList)
    if (queued->roomsParticipant == leader || queued == entry) return REC_ADD_TO_QUICK_JOIN_ALREADY_THERE;
  if (!title->quickJoinList.push_back(entry)) return REC_ADD_TO_QUICK_JOIN_ALREADY_THERE;
  leader->perGameRoomsContainer = title;
  leader->SetRoom(nullptr);
  leader->inQuickJoin = true;
  entry->queued = true;
  return REC_SUCCESS;
}

RoomsErrorCode AllGamesRoomsContainer::RemoveUserFromQuickJoin(RoomsParticipant* participant, QuickJoinUser** out) {
  if (out) *out = nullptr;
  if (!participant) return REC_REMOVE_FROM_QUICK_JOIN_NOT_THERE;
  for (auto& title : perGamesRoomsContainers) {
    dtl::vector<QuickJoinUser*>& queue = title.second->quickJoinList;
    for (QuickJoinUser* entry : queue) entry->RemovePartyMember(participant);
    for (u32 i = 0; i < queue.size(); ++i) {
      QuickJoinUser* entry = queue[i];
      if (entry->roomsParticipant != participant) continue;
      participant->inQuickJoin = false;
      queue.erase(&queue[i]);
      entry->queued = false;
      participant->perGameRoomsContainer = nullptr;
      if (out) *out = entry;
      return REC_SUCCESS;
    }
  }
  return REC_REMOVE_FROM_QUICK_JOIN_NOT_THERE;
}

bool AllGamesRoomsContainer::IsInQuickJoin(const RoomsParticipant* participant) const {
  return !perGamesRoomsContainers.empty() && participant && participant->inQuickJoin;
}

RoomsErrorCode AllGamesRoomsContainer::ProcessQuickJoins(u32 elapsedMs, dtl::vector<QuickJoinUser*>& expired,
                                                         dtl::vector<JoinedRoomResult>& joined,
                                                         dtl::vector<QuickJoinUser*>& released, bool* roomsCreated) {
  joined.clear();
  released.clear();
  if (roomsCreated) *roomsCreated = false;
  // One result a player joining and one a room made: room for all of them at once, so that the
  // results are never copied while the pass appends them.
  u64 players = 0;
  for (const auto& title : perGamesRoomsContainers)
    for (const QuickJoinUser* entry : title.second->quickJoinList) players += entry->GetGroupSize() + 1;
  joined.reserve(u32(players < 0xFFFFFFFFull ? players : 0xFFFFFFFFull));
  for (auto& title : perGamesRoomsContainers) {
    const u32 attempts = title.second->ProcessQuickJoins(this, elapsedMs, nextRoomId, expired, joined, released);
    nextRoomId += attempts;
    if (attempts && roomsCreated) *roomsCreated = true;
  }
  for (JoinedRoomResult& result : joined) result.agrc = this;
  return REC_SUCCESS;
}

// ---- the pass ----

u32 PerGameRoomsContainer::ProcessQuickJoins(AllGamesRoomsContainer* agrc, u32 elapsedMs, RoomID firstRoomId,
                                             dtl::vector<QuickJoinUser*>& expired,
                                             dtl::vector<JoinedRoomResult>& joined,
                                             dtl::vector<QuickJoinUser*>& released) {
  (void)agrc;
  // 1. Waiting time, and the end of a party's wait.
  for (QuickJoinUser* entry : quickJoinList) {
    const u64 waited = u64(entry->totalTimeWaiting) + elapsedMs;
    entry->totalTimeWaiting = waited > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(waited);
    const u32 timeout = entry->networkedQuickJoinUser.timeout;
    if (entry->waitingForParty && entry->totalTimeWaiting >= timeout - timeout / 3) entry->CalculateGroupValues();
  }

  // 2. At most one pass a period; an overshoot shortens the next interval.
  IntervalTimer& timer = nextQuickJoinProcess;
  if (elapsedMs < timer.remaining) {
    timer.remaining -= elapsedMs;
    return 0;
  }
  const u32 over = elapsedMs - timer.remaining;
  timer.remaining = over < timer.period ? timer.period - over : timer.period;

  // 3. The rooms, their ratings and the spread. Only the rooms step 4 may seat a group in are
  // ordered: what closes a room to it (dead, locked, full, for invitees only) does not change
  // while the rooms before it fill.
  dtl::vector<Room*> rooms;
  u32 roomCount = GetRoomsForMatching(rooms, &TakesQuickJoiners);
  s32 spread = GetSpread(roomCount);

  const u32 queueSize = quickJoinList.size();
  dtl::vector<TGroup> groups;
  if (!groups.resize(queueSize, TGroup())) return 0;
  dtl::vector<TColumn> columns;
  TColumnCache cache;
  cache.table = &roomsTable;
  for (u32 i = 0; i < queueSize; ++i) Prepare(groups[i], *quickJoinList[i], quickMatchSettings, columns, cache);

  // The participants some group lists as party members, sorted: a leader leaving the queue is
  // looked for in the other groups only when it is one of them.
  dtl::vector<RoomsParticipant*> listedMembers;
  for (const QuickJoinUser* entry : quickJoinList)
    for (const QuickJoinPartyMember& member : entry->partyMembers) listedMembers.push_back(member.participant);
  dtl::heap_sort(listedMembers.begin(), listedMembers.end(),
                 [](const RoomsParticipant* a, const RoomsParticipant* b) { return a < b; });
  auto listed = [&](const RoomsParticipant* participant) {
    u32 low = 0, high = listedMembers.size();
    while (low < high) {
      const u32 mid = (low + high) / 2;
      if (listedMembers[mid] < participant) low = mid + 1;
      else high = mid;
    }
    return low < listedMembers.size() && listedMembers[low] == participant;
  };
  auto takeOut = [&](QuickJoinUser* entry, bool keepTitle) {
    entry->queued = false;
    RoomsParticipant* leader = entry->roomsParticipant;
    if (!leader) return;
    if (leader->party && listed(leader))
      for (QuickJoinUser* other : quickJoinList)
        if (other->queued) other->RemovePartyMember(leader);
    leader->inQuickJoin = false;
    if (!keepTitle) leader->perGameRoomsContainer = nullptr;
  };
  // A group the room can seat whole joins it and leaves the queue.
  auto take = [&](Room* room, QuickJoinUser* entry, RoomMemberMode mode, s64& left) {
    const s64 size = entry->GetGroupSize();
    if (left < size || !room->PartyFits(*entry) || !Seats(room, *entry, mode == RMM_ANY_PLAYABLE)) return false;
    JoinGroup(room, entry, mode, true, joined);
    released.push_back(entry);
    takeOut(entry, false);
    left -= size;
    return true;
  };

  // 4 and 5. Each room, in the order of step 3, takes the groups that are its candidates, longest
  // wait first, until it is full. A room's candidates do not change while the rooms before it
  // fill (a group only leaves), so they are found as the room fills instead of beforehand: the
  // groups in waiting order, each looked at until one room takes it.
  dtl::vector<TGroup*> order;
  order.reserve(queueSize);
  for (u32 i = 0; i < queueSize; ++i) {
    QuickJoinUser* entry = quickJoinList[i];
    groups[i].entry = entry;
    if (Ready(entry) && s64(entry->GetGroupSize()) >= s64(entry->networkedQuickJoinUser.minimumPlayers) - 1)
      order.push_back(&groups[i]);
  }
  OrderByInsertion(order, [](const TGroup* key, const TGroup* data) {
    return QuickJoinUser::SortByTotalTimeWaiting(key->entry, data->entry);
  });
  // The groups not taken yet, as a list threaded through their positions.
  const u32 kEnd = order.size();
  dtl::vector<u32> after, before;
  if (!after.resize(kEnd + 1, 0) || !before.resize(kEnd + 1, 0)) return 0;
  for (u32 k = 0; k < kEnd; ++k) {
    after[k] = k + 1;
    before[k + 1] = k;
  }
  u32 head = kEnd ? 0 : kEnd;
  auto unlink = [&](u32 k) {
    if (k == head) head = after[k];
    else after[before[k]] = after[k];
    before[after[k]] = before[k];
  };
  for (Room* room : rooms) {
    s64 left = Cell(room, Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS);
    const s64 playable = Cell(room, Col::TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS);
    for (u32 k = head; k != kEnd && left != 0;) {
      const u32 next = after[k];
      const TGroup& group = *order[k];
      QuickJoinUser* entry = group.entry;
      if (!Ready(entry)) {
        unlink(k);
      } else if (Accepts(group.target, room->rating, spread) &&
                 playable >= s64(entry->networkedQuickJoinUser.minimumPlayers) - 1 &&
                 left >= s64(entry->GetGroupSize()) &&
                 (!room->hiddenFromSearches || room->GetInviteTo(entry->roomsParticipant->guid)) &&
                 room->ParticipantCanJoinRoom(entry->roomsParticipant, false, true) == PCJRR_SUCCESS &&
                 RoomPasses(roomsTable, room, *entry, group, columns.data()) && take(room, entry, RMM_ANY_PLAYABLE, left)) {
        unlink(k);
      }
      k = next;
    }
  }

  // 6. Groups that found no room make one and pull others in.
  u32 attempts = 0;
  TCandidateRoom candidate;
  // skipTo(j): the first ready entry from j on. Entries only stop being ready during this step,
  // so each is stepped over once (the links are shortened as they are followed).
  dtl::vector<u32> skip;
  if (!skip.resize(queueSize + 1, 0)) return 0;
  for (u32 j = 0; j <= queueSize; ++j) skip[j] = j;
  auto skipTo = [&](u32 j) {
    u32 root = j;
    while (root < queueSize && (skip[root] != root || !Ready(quickJoinList[root]))) {
      if (skip[root] == root) skip[root] = root + 1;
      root = skip[root];
    }
    while (j != root) {
      const u32 next = skip[j];
      skip[j] = root;
      j = next;
    }
    return root;
  };
  dtl::vector<QuickJoinUser*> pulled;
  const QuickMatchSettings& settings = quickMatchSettings;
  const s64 triesToCreate = settings.BeforeTrysGoIntoAny ? s64(settings.Trys) + 1 : s64(settings.Trys);
  for (u32 i = 0; i < queueSize; ++i) {
    QuickJoinUser* entry = quickJoinList[i];
    if (!Ready(entry)) continue;
    if (settings.AutoCalculateQuickMatchFilter && entry->groupRating != -1 && !(entry->tries > triesToCreate)) continue;
    if (groups[i].failedSpread == spread) continue;
    const s64 value = entry->groupRealValue;
    // The later groups the room would pull in, in queue order: as many as decide whether it is
    // made now, the rest as the room fills.
    bool built = false;
    u32 next = i + 1;
    auto nextCandidate = [&]() -> QuickJoinUser* {
      for (; next < queueSize; next = skipTo(next + 1)) {
        next = skipTo(next);
        if (next >= queueSize) break;
        QuickJoinUser* other = quickJoinList[next];
        if (!Accepts(groups[next].target, value, spread)) continue;
        if (!built) {
          candidate.Build(*entry);
          built = true;
        }
        if (candidate.Passes(*other, groups[next], columns.data())) return quickJoinList[next++];
      }
      return nullptr;
    };
    pulled.clear();
    s64 total = 0;
    const s64 needed = s64(entry->networkedQuickJoinUser.minimumPlayers) - 1;
    while (total < needed) {
      QuickJoinUser* other = nextCandidate();
      if (!other) break;
      pulled.push_back(other);
      total += other->GetGroupSize();
    }
    if (total < needed) {
      groups[i].failedSpread = spread;
      continue;
    }

    const RoomID roomId = firstRoomId + attempts;
    ++attempts;
    RoomsParticipant* leader = entry->roomsParticipant;
    RoomCreationParameters parameters;
    parameters.networkedRoomCreationParameters = entry->networkedRoomCreationParameters;
    parameters.networkedRoomCreationParameters.roomName = RakString::FormatString("Quick Join %i", int(roomId));
    parameters.firstUser = leader;
    const s32 rating = s32(value);
    const RoomsErrorCode roomsErrorCode = CreateRoom(&parameters, roomId, entry->networkedQuickJoinUser.matchProperties,
                                                     entry->networkedQuickJoinUser.userInfo, &rating);
    if (!QOZ_ROOMS_ASSERT(roomsErrorCode == REC_SUCCESS)) {
      expired.push_back(entry);
      takeOut(entry, false);
    } else {
      Room* room = parameters.roomOutput;
      // The group's custom properties, set as the leader, the room's moderator, would set them.
      const bool propertiesSet = !Col::HasDefaultColumns(&entry->roomProperties);
      QOZ_ROOMS_ASSERT_TEXT(propertiesSet, "roomsErrorCode==REC_SUCCESS");
      if (propertiesSet) {
        const auto& columns = entry->roomProperties.GetColumns();
        const Table::Row* source =
            entry->roomProperties.GetRowCount() ? entry->roomProperties.GetRows().begin()->second : nullptr;
        for (u32 c = 0; c < columns.size(); ++c) {
          const u32 column = AddCustomColumn(columns[c].columnName.c_str(), columns[c].columnType);
          if (column == Table::kNoColumn || column >= room->tableRow->cells.size()) continue;
          if (source && c < source->cells.size()) room->tableRow->cells[column] = source->cells[c];
        }
      }
      s64 left = Cell(room, Col::TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS);
      JoinGroup(room, entry, RMM_PUBLIC, false, joined);
      left -= s64(entry->GetGroupSize()) - 1;
      for (u32 k = 0; left != 0; ++k) {
        QuickJoinUser* other = k < pulled.size() ? pulled[k] : nextCandidate();
        if (!other) break;
        take(room, other, RMM_PUBLIC, left);
      }
      if (JoinedRoomResult* result = joined.emplace_back()) {
        result->roomOutput = room;
        result->joiningMember = leader;
        result->joiningMemberGuid = leader->guid;
        result->joiningMemberAddress = leader->systemAddress;
      }
      takeOut(entry, true);
    }
    released.push_back(entry);
    ++roomCount;
    const s32 before = spread;
    spread = GetSpread(roomCount);
    // From the first entry again when the spread changed. Under the same spread the entries before
    // this one cannot make a room now either: what kept them from it holds, and the groups they
    // could pull in only grew fewer.
    if (spread != before) i = u32(-1);
  }

  // 7. Entries left in the queue keep their order; those out of time go, the others count a try.
  u32 kept = 0;
  for (QuickJoinUser* entry : quickJoinList)
    if (entry->queued) quickJoinList[kept++] = entry;
  quickJoinList.resize(kept);
  for (u32 i = 0; i < quickJoinList.size();) {
    QuickJoinUser* entry = quickJoinList[i];
    if (entry->totalTimeWaiting >= entry->networkedQuickJoinUser.timeout) {
      if (RoomsParticipant* leader = entry->roomsParticipant) {
        leader->inQuickJoin = false;
        leader->perGameRoomsContainer = nullptr;
      }
      entry->queued = false;
      expired.push_back(entry);
      released.push_back(entry);
      quickJoinList[i] = quickJoinList.back();
      quickJoinList.pop_back();
      continue;
    }
    if (!entry->waitingForParty && entry->tries < INT_MAX) ++entry->tries;
    ++i;
  }
  return attempts;
}

// ---- the console's reports ----

namespace {

struct TReportText {
  dtl::vector<char> text;
  void Append(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = sal::VSPrintf(line, sizeof(line), format, args);
    va_end(args);
    if (length <= 0) return;
    const u32 n = u32(length) < sizeof(line) ? u32(length) : u32(sizeof(line) - 1);
    text.insert(text.end(), line, line + n);
  }
  void AppendText(const char* part) { text.insert(text.end(), part, part + std::strlen(part)); }
};

void RatingReport(const RakString& titleName, PerGameRoomsContainer* title, IRoomsReportOutput* output) {
  dtl::vector<Room*> rooms;
  title->GetRoomsForMatching(rooms);
  TReportText report;
  s32 lowest = 10000000, highest = 0;
  dtl::vector<s32> values;
  for (u32 r = 0; r < rooms.size(); ++r) {
    const Room* room = rooms[r];
    values.clear();
    for (const RoomMember* member : room->roomMemberList) {
      s32 value = -1;
      comTableInfo::GetQuickMatchFilter(member->userInfo, &value, nullptr);
      values.push_back(value);
    }
    dtl::heap_sort(values.begin(), values.end(), [](s32 a, s32 b) { return a < b; });
    TReportText valueText;
    for (s32 value : values) {
      valueText.Append(" %d", value);
      if (value < lowest) lowest = value;
      if (value > highest) highest = value;
    }
    for (u32 k = values.size(); k < 8; ++k) valueText.AppendText("     ");
    valueText.text.push_back(0);
    const u32 k = values.size();
    const s64 spreadAll = k ? s64(values[k - 1]) - values[0] : 0;
    const s64 spreadInner = k >= 4 ? s64(values[k - 2]) - values[1] : spreadAll;
    if (r == 0) {
      report.AppendText("\r\n");
      report.Append("---------------------- ELO INFO  %s--------------------------\r\n", titleName.C_String());
    }
    const HashStringNS gameMode = comTableInfo::GetGameMode(room->matchProperties);
    report.Append("Room %-4d (%-20s) Elo(%d) (", int(room->lobbyRoomId), gameMode.c_str() ? gameMode.c_str() : "",
                  room->rating);
    report.AppendText(valueText.text.data());
    report.Append(") ------ Dif (%4d)(%4d) (%s)\r\n", int(Clamp32(spreadAll)), int(Clamp32(spreadInner)),
                  comTableInfo::GetVersion(room->matchProperties));
  }
  if (!rooms.empty()) {
    const QuickMatchSettings& settings = title->quickMatchSettings;
    report.Append("-------------------RANGE ELO ( %d - %d ) ----------------------------------\r\n", lowest, highest);
    report.Append("   AutoCalculateQuickMatchFilter %d\r\n", int(settings.AutoCalculateQuickMatchFilter));
    report.Append("   BeforeTrysGoIntoAny %d\r\n", int(settings.BeforeTrysGoIntoAny));
    report.Append("   Value %d\r\n", settings.Value);
    report.Append("   Porcentaje %d\r\n", settings.Porcentaje);
    report.Append("   Trys %d\r\n", settings.Trys);
    report.AppendText("RANGES\r\n");
    for (const TQuickMatchRange& range : title->quickMatchRanges)
      report.Append("   %d %d\r\n", range.minimumRoomCount, range.spread);
  }
  report.text.push_back(0);
  output->Write(report.text.data(), report.text.size());
}

}  // namespace

void AllGamesRoomsContainer::Report(const char* command, IRoomsReportOutput* output) {
  if (!command) return;
  for (auto& entry : perGamesRoomsContainers) {
    PerGameRoomsContainer* title = entry.second;
    if (sal::StrICmp(command, "RoomElo", 7) == 0) {
      if (output) RatingReport(entry.first, title, output);
    } else if (sal::StrICmp(command, "RoomList", -1) == 0) {
      dtl::vector<Room*> rooms;
      title->GetRoomsForMatching(rooms);
    } else if (sal::StrICmp(command, "RoomParty", -1) == 0) {
      // Counted for a look in the debugger; nothing is written.
      dtl::vector<u32> counts;
      dtl::vector<Room*> rooms;
      title->GetAllRooms(rooms);
      for (const Room* room : rooms)
        for (const Party* party : room->partyList) counts.push_back(party->GetMemberCount());
    }
    // "RoomInfo" is known and writes nothing.
  }
}

}  // namespace qoz::com::kit
