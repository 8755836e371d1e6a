#pragma once
// The rooms container: the room server's in-memory store of the titles it hosts, the rooms of each
// title with their members, bans and invites, each title's quick-join queue and the parties taking
// part in matching. Plain objects and functions: no thread, no I/O. The rooms plug-in owns one
// container and turns network calls into its operations.
//
// Users are known by their connection GUID (bans, invites, invitors, party members), never by name.
// A room's row in its title's room table holds the default columns below; the used and remaining
// slot columns are recomputed after every membership or slot change and never count the moderator.
// A remaining count is not clamped: it goes below 0 when slots are cut below their use.
//
// Objects of the container (rooms, members, title containers, quick-join entries) come from the
// engine allocator, category 0: a quick-join entry handed to the container is made with
// cfg::CreateObject<QuickJoinUser>(0).
#include "com/kit/KitTypes.h"
#include "com/kit/RakString.h"
#include "com/kit/Table.h"
#include "com/rooms/ProfanityFilter.h"
#include "com/rooms/RoomsErrorCodes.h"
#include "com/rooms/RoomsParty.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "sal/TDateTime.h"

namespace qoz::com::kit {

class AllGamesRoomsContainer;
class PerGameRoomsContainer;
class Room;
class RoomsParticipant;
struct QuickJoinUser;
struct JoinedRoomResult;

using RoomID = u32;

// The values travel as 32-bit integers: they never change.
enum RoomMemberMode : s32 {
  // At most one a room; counts in no slot.
  RMM_MODERATOR = 0,
  RMM_PUBLIC = 1,
  // Joined through an invite.
  RMM_RESERVED = 2,
  RMM_SPECTATOR_PUBLIC = 3,
  RMM_SPECTATOR_RESERVED = 4,
  // Requests only: resolved to public or reserved (spectator) before a member is stored.
  RMM_ANY_PLAYABLE = 5,
  RMM_ANY_SPECTATOR = 6,
};

enum RoomLockState : s32 {
  RLS_NOT_LOCKED = 0,
  // New members may still come in as spectators.
  RLS_PLAYERS_LOCKED = 1,
  RLS_ALL_LOCKED = 2,
};

enum ParticipantCanJoinRoomResult : s32 {
  PCJRR_SUCCESS = 0,
  PCJRR_BANNED = 1,
  // No public slot left and no invite held.
  PCJRR_NO_PUBLIC_SLOTS = 2,
  PCJRR_NO_PUBLIC_OR_RESERVED_SLOTS = 3,
  PCJRR_NO_SPECTATOR_SLOTS = 4,
  PCJRR_LOCKED = 5,
};

// Who may invite into a room.
enum RoomInvitePermission : s32 {
  RIP_ANYBODY = 0,
  RIP_MODERATOR = 1,
  RIP_MODERATOR_AND_PUBLIC = 2,
  RIP_MODERATOR_AND_RESERVED = 3,
  RIP_MODERATOR_AND_SPECTATORS = 4,
  RIP_MODERATOR_PUBLIC_AND_SPECTATORS = 5,
  RIP_MODERATOR_AND_PLAYERS = 6,
};
// Whether a member of that mode may invite under the permission; false for a permission past 6.
bool InvitePermissionAllows(s32 permission, RoomMemberMode mode);

// Filter queries a room query holds at most.
constexpr u32 MAX_CELLS = 32;
// Columns a title's room table holds at most, the default ones included.
constexpr u32 MAX_ROOM_TABLE_COLUMNS = 50;

// The columns every title's room table starts with; a column's index is its position.
struct DefaultRoomColumns {
  enum : u32 {
    TC_TITLE_NAME,
    TC_TITLE_ID,
    TC_ROOM_NAME,
    TC_ROOM_ID,
    TC_TOTAL_SLOTS,
    TC_TOTAL_PUBLIC_PLUS_RESERVED_SLOTS,
    TC_USED_SLOTS,
    TC_USED_PUBLIC_PLUS_RESERVED_SLOTS,
    TC_REMAINING_SLOTS,
    TC_REMAINING_PUBLIC_PLUS_RESERVED_SLOTS,
    TC_TOTAL_PUBLIC_SLOTS,
    TC_TOTAL_RESERVED_SLOTS,
    TC_TOTAL_SPECTATOR_SLOTS,
    TC_USED_PUBLIC_SLOTS,
    TC_USED_RESERVED_SLOTS,
    TC_USED_SPECTATOR_SLOTS,
    TC_REMAINING_PUBLIC_SLOTS,
    TC_REMAINING_RESERVED_SLOTS,
    TC_REMAINING_SPECTATOR_SLOTS,
    TC_CREATION_TIME,
    TC_DESTROY_ON_MODERATOR_LEAVE,
    TC_LOBBY_ROOM_PTR,
    TC_TABLE_COLUMNS_COUNT,
  };

  // Null past the list.
  static const char* GetColumnName(u32 columnId);
  static Table::ColumnType GetColumnType(u32 columnId);
  // Exact comparison with each of the names.
  static bool HasColumnName(const char* columnName);
  static void AddDefaultColumnsToTable(Table* table);
  // True when any default name is a column of the table.
  static bool HasDefaultColumns(const Table* table);
};

struct Slots {
  s32 publicSlots = 0;
  s32 reservedSlots = 0;
  s32 spectatorSlots = 0;
};

// What a client sends to create a room.
struct NetworkedRoomCreationParameters {
  Slots slots;
  bool hiddenFromSearches = false;
  bool destroyOnModeratorLeave = false;
  bool autoLockReadyStatus = false;
  s32 inviteToRoomPermission = RIP_ANYBODY;
  s32 inviteToSpectatorSlotPermission = RIP_ANYBODY;
  bool clearInvitesOnNewModerator = false;
  RakString roomName;
};

// One create or enter request on the server.
struct RoomCreationParameters {
  NetworkedRoomCreationParameters networkedRoomCreationParameters;
  // Creates the room and becomes its moderator.
  RoomsParticipant* firstUser = nullptr;
  // The title's name.
  RakString gameIdentifier;
  // Outputs: set only when a room was really made.
  bool createdRoom = false;
  Room* roomOutput = nullptr;
};

// Filter queries over a title's room table. A query without storage of its own uses one array of
// MAX_CELLS queries shared by the whole process (each with its own cell), so the adding helpers
// must stay on the thread that runs the rooms.
// A query read from the wire owns its array (AllocateQueries), so that a record held while another
// is read never shares its filters.
struct RoomQuery {
  Table::FilterQuery* queries;
  u32 numQueries = 0;
  // The array is the query's own, freed with it.
  bool queriesOwned = false;

  RoomQuery();
  ~RoomQuery();
  RoomQuery(const RoomQuery&) = delete;
  RoomQuery& operator=(const RoomQuery&) = delete;
  // Back to the shared array, no queries.
  void Reset();
  // Storage of MAX_CELLS queries, each bound to its cell (null: the shared array); no queries.
  void SetQueries(Table::FilterQuery* storage);
  // An array of MAX_CELLS queries and cells of the query's own; no queries. False (the array in
  // use kept) when it cannot be had.
  bool AllocateQueries();
  // The other query's filters and values into this one's array (at most MAX_CELLS).
  void CopyQueries(const RoomQuery& other);
  // Fill the next entry of the array in use. A 33rd query prints "numQueries < MAX_CELLS" and is
  // not added; a text query without text, and a column name the query cannot hold, are not added.
  bool AddQuery_NUMERIC(const char* columnName, double value, Table::FilterQueryType op = Table::QF_EQUAL);
  bool AddQuery_STRING(const char* columnName, const char* value, Table::FilterQueryType op = Table::QF_EQUAL);

  static Table::FilterQuery* GetSharedQueries();

 private:
  void FreeOwned();
  struct TOwned;
  TOwned* mOwned = nullptr;
};

// One logged-in user; made by the plug-in at login.
class RoomsParticipant {
 public:
  RakString name;
  // Replaced by the "Language" of the user information whenever the member sets it.
  RakString language;
  SystemAddress systemAddress;
  RakNetGUID guid;
  bool inQuickJoin = false;
  // The title container it was last placed in; null once it leaves quick join.
  PerGameRoomsContainer* perGameRoomsContainer = nullptr;
  // Given at login and copied into member descriptors; only clients read them.
  u32 loginValue = 0;
  dtl::vector<u16> loginList1;
  dtl::vector<u16> loginList2;
  dtl::vector<u16> loginList3;
  // Its own table, copied into party member descriptors.
  CPropTable properties;
  Party* party = nullptr;

  Room* GetRoom() const { return mRoom; }
  // Every move in or out of a room goes through here: entering stamps the UTC entry time, leaving
  // adds the seconds spent to the total (not when the clock went back), and quick join ends.
  void SetRoom(Room* room);
  const sal::TDateTime& GetRoomEnterTime() const { return mRoomEnterTime; }
  u32 GetSecondsInRooms() const { return mSecondsInRooms; }

  // 1 sets the flag at the kit clock's time; any other value clears it.
  void SetInBackground(s32 flag);
  bool IsInBackground() const { return mBackgroundTime != 0; }
  // True when the flag is set and has been for more than ms milliseconds.
  bool InBackgroundLongerThan(u64 ms) const;

 private:
  Room* mRoom = nullptr;
  sal::TDateTime mRoomEnterTime;
  u32 mSecondsInRooms = 0;
  u64 mBackgroundTime = 0;
};

// One member of a room; owned by the room.
struct RoomMember {
  RoomsParticipant* roomsParticipant = nullptr;
  // Never RMM_ANY_PLAYABLE or RMM_ANY_SPECTATOR once stored.
  RoomMemberMode roomMemberMode = RMM_PUBLIC;
  bool isReady = false;
  // A copy of the table of the join request, its "PartyId" set when the participant has a party.
  CPropTable userInfo;
  // The smallest index nobody else in the room held at entry; never renumbered.
  u16 memberIndex = 0;
  // The "QuickMatchFilter_MyRealValue" of userInfo (-1 when absent), read whenever the table is
  // set, so that ratings are recalculated without looking the key up again.
  s32 realValue = -1;
  // userInfo as a record carries it (empty when the table cannot be carried): every record about
  // the room repeats it, so it is made once, by the first record that needs it after the table
  // was set (UserInfoSet).
  const dtl::vector<u8>& UserInfoField() const;
  // To be called whenever userInfo changed.
  void UserInfoSet() { userInfoFieldMade = false; }

 private:
  mutable dtl::vector<u8> userInfoField;
  mutable bool userInfoFieldMade = false;
};

struct BannedUser {
  RakNetGUID target;
  RakString reason;
};

struct InvitedUser {
  // An invitation's subject and body are kept to this many bytes each (cut before a whole UTF-8
  // character), and a room holds at most this many pending invitations however many slots it has:
  // what a player's invitations make the server hold stays small and grows with the rooms alone.
  static constexpr u32 kMaxTextBytes = 256;
  static constexpr u32 kMaxPendingPerRoom = 64;
  // Cuts text to kMaxTextBytes.
  static void Bound(RakString& text);

  Room* room = nullptr;
  // Taken from room whenever the record is sent.
  RoomID roomId = 0;
  RakNetGUID invitor;
  // Left unassigned by the container.
  SystemAddress invitorSystemAddress;
  RakNetGUID target;
  RakString subject;
  RakString body;
  bool invitedAsSpectator = false;
};

struct RoomMemberWithElo {
  RoomMember* roomMember = nullptr;
  s32 elo = -1;
};

// A quick-match range: from that many rooms of a title on, ratings this far apart match.
struct TQuickMatchRange {
  s32 minimumRoomCount = 0;
  s32 spread = 0;
};

// A title's quick-match settings (the names are the configuration's keys).
struct QuickMatchSettings {
  bool AutoCalculateQuickMatchFilter = false;
  bool BeforeTrysGoIntoAny = false;
  s32 Value = 0;
  // A percentage.
  s32 Porcentaje = 0;
  s32 Trys = 0;
};

// Gates the quick-join passes of a title.
struct IntervalTimer {
  u32 period = 10;
  u32 remaining = 0;
};

class Room {
 public:
  // In order of entry; a removal keeps the order of the others.
  dtl::vector<RoomMember*> roomMemberList;
  // The parties whose leader entered the room, each once; kept until the room dies.
  dtl::vector<Party*> partyList;
  // In order of sending.
  dtl::vector<InvitedUser> inviteList;
  // At most one entry a GUID.
  dtl::vector<BannedUser> banList;
  RoomLockState roomLockState = RLS_NOT_LOCKED;
  RoomID lobbyRoomId = 0;
  // Its row in the title's room table.
  Table::Row* tableRow = nullptr;
  // A copy of the table given at creation; the moderator may merge more into it.
  CPropTable matchProperties;
  // matchProperties as a record carries it, made as a member's userInfoField is.
  const dtl::vector<u8>& MatchPropertiesField() const;
  // To be called whenever matchProperties changed.
  void MatchPropertiesSet() { matchPropertiesFieldMade = false; }
  bool autoLockReadyStatus = false;
  bool hiddenFromSearches = false;
  bool clearInvitesOnNewModerator = false;
  s32 inviteToRoomPermission = RIP_ANYBODY;
  s32 inviteToSpectatorSlotPermission = RIP_ANYBODY;
  bool roomDestroyed = false;
  // -1: none.
  s32 rating = -1;
  // "MaxFactions" and "MaxPlayersForFaction" of the match properties at creation, 1 when absent.
  u16 factionCount = 1;
  u16 factionSize = 1;
  PerGameRoomsContainer* perGameRoomsContainer = nullptr;
  // Set by changes of membership or of a rating a member reports; cleared when the rating is
  // recalculated.
  bool changed = false;

  Room() = default;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room();

  // Dead: destroyed, or nobody left in it.
  bool IsDead() const { return roomDestroyed || roomMemberList.empty(); }
  // Prints "roomDestroyed==false" for a destroyed room; an operation that gets false refuses.
  bool CheckNotDestroyed() const;

  // The participant of the first member in moderator mode. A room can be left without one (its
  // moderator left and only spectators stayed): then the check is printed and the answer is null,
  // which callers take as "not the moderator".
  RoomsParticipant* GetModerator() const;
  // The member's "PartyId" is the server's: its participant's party, or none (a table that
  // claims a party for a participant without one is set back to no party).
  static void SetMemberPartyId(RoomMember* member);
  // Without the print: whether the participant is this room's moderator (false for null).
  bool IsModerator(const RoomsParticipant* participant) const;
  RoomMember* GetRoomMember(const RoomsParticipant* participant) const;
  bool IsMember(const RoomsParticipant* participant) const { return GetRoomMember(participant) != nullptr; }
  // A cell of the room's row: 0 past the row or in a cell that is not a number.
  double GetNumericProperty(u32 column) const;
  // "" past the row or in a cell that is not a text.
  const char* GetStringProperty(u32 column) const;
  const char* GetRoomName() const { return GetStringProperty(DefaultRoomColumns::TC_ROOM_NAME); }

  // A new member: the participant, a playable or spectator mode, not ready, a copy of the user
  // information carrying the party's id, the smallest free member index. The participant enters
  // the room (time accounting) and a party it leads is listed. Null, and nothing changed, for a
  // destroyed room, a request mode, a participant already in a room, or a full index range.
  RoomMember* AddMember(RoomsParticipant* participant, RoomMemberMode mode, const CPropTable& userInfo);
  // Takes the participant's member record out (the others keep their order) and frees it; the
  // participant leaves the room. False when it was no member.
  bool RemoveMember(const RoomsParticipant* participant);
  // Columns 4 to 9 and 13 to 18 from the totals (10 to 12) and the members' modes.
  void UpdateUsedSlots();
  // Columns 10 to 12, then the used slots.
  void SetTotalSlots(const Slots& slots);
  Slots GetTotalSlots() const;
  // The truncated mean of the members' "QuickMatchFilter_MyRealValue" (-1 when absent), without
  // the lowest and the highest when there are more than two; unchanged without members. Clears
  // the changed flag.
  void RecalculateRating();

  // The ban of a GUID, null when none.
  const BannedUser* GetBan(const RakNetGUID& target) const;
  // Adds a ban unless the GUID has one: false then, and the first reason stays.
  bool AddBan(const RakNetGUID& target, const RakString& reason);

  // The admission check. A remaining count of 0 or below refuses (cutting slots below their use
  // makes it negative, and the room then takes nobody more of that kind).
  ParticipantCanJoinRoomResult ParticipantCanJoinRoom(const RoomsParticipant* participant, bool asSpectator,
                                                      bool inviteCounted) const;
  // The first invite to that GUID, null when none.
  InvitedUser* GetInviteTo(const RakNetGUID& target);
  // The room join of joins by filter and of quick match (quickJoin: its own codes, 19 to 22). A
  // request mode resolves to the reserved kind for an invitee with a reserved slot left; a mode
  // whose own slots are used up, or a reserved one without an invite, is refused as a full room.
  RoomsErrorCode Join(RoomsParticipant* participant, RoomMemberMode mode, JoinedRoomResult* result,
                      const CPropTable& userInfo, bool quickJoin);

  void AddParty(Party* party);
  void RemoveParty(const Party* party);
  // Whether the group can join with every party of the room still able to sit on one faction
  // (first-fit into factionCount bins of factionSize, largest parties first). Packing is tried
  // only with two or more parties of several members in the room.
  bool PartyFits(const QuickJoinUser& group) const;

 private:
  friend class PerGameRoomsContainer;
  friend class AllGamesRoomsContainer;
  // Members leave, their records go, the lists are released.
  void Destroy();

  mutable dtl::vector<u8> matchPropertiesField;
  mutable bool matchPropertiesFieldMade = false;
};

struct NetworkedQuickJoinUser {
  // Milliseconds.
  u32 timeout = 60000;
  RoomQuery query;
  s32 minimumPlayers = 2;
  // For a room made for the group.
  CPropTable matchProperties;
  // The leader's.
  CPropTable userInfo;
  // The bits each table arrived in, sent on as they came.
  BitStream matchPropertiesKept;
  BitStream userInfoKept;
};

struct QuickJoinPartyMember {
  RoomsParticipant* participant = nullptr;
  // A copy of what it sent when it joined the group.
  CPropTable userInfo;
};

// A waiting group: a leader and the members of its party that joined it.
struct QuickJoinUser {
  // The query's own storage, so that it never uses the shared array.
  Table::FilterQuery queries[MAX_CELLS];
  Table::Cell cells[MAX_CELLS];
  NetworkedQuickJoinUser networkedQuickJoinUser;
  // Custom properties of a room made for the group.
  Table roomProperties;
  // For a room made for the group (its name is always replaced).
  NetworkedRoomCreationParameters networkedRoomCreationParameters;
  // Milliseconds.
  u32 totalTimeWaiting = 0;
  // Skipped by matching while set.
  bool waitingForParty = false;
  dtl::vector<QuickJoinPartyMember> partyMembers;
  // The leader.
  RoomsParticipant* roomsParticipant = nullptr;
  // Means over the leader and the party members, -1 until first calculated.
  s32 groupRating = -1;
  s32 groupRealValue = -1;
  // Passes that left the group waiting since its values were calculated.
  s32 tries = 0;
  // Set while the entry is in its title's queue (a pass takes entries out all at once).
  bool queued = false;

  QuickJoinUser();
  QuickJoinUser(const QuickJoinUser&) = delete;
  QuickJoinUser& operator=(const QuickJoinUser&) = delete;

  u32 GetGroupSize() const { return partyMembers.size() + 1; }
  bool HasPartyMember(const RoomsParticipant* participant) const;
  // A member of the leader's party joins the group with a copy of its user information; false
  // when the leader has no party or the participant is not in it. A participant already in the
  // group changes nothing. Once the whole party is in, the group values are calculated.
  bool AddPartyMember(RoomsParticipant* participant, const CPropTable& userInfo);
  // Takes a party member out of the group (false when it is none); when the party's count then
  // matches the group, the group values are calculated.
  bool RemovePartyMember(const RoomsParticipant* participant);
  // Ends the wait for the party: the means of "QuickMatchFilter_OnlyForQuickMatch" and
  // "QuickMatchFilter_MyRealValue" over the values present (0 when none), tries back to 0.
  void CalculateGroupValues();

  // Longer wait first, then more minimum players, then the shorter time-out; an entry equal in
  // all three goes before the equal ones already placed. Negative when key goes before data.
  static int SortByTotalTimeWaiting(const QuickJoinUser* key, const QuickJoinUser* data);
};

// What a client is told of a room member.
struct RoomMemberDescriptor {
  RakString name;
  RoomMemberMode roomMemberMode = RMM_PUBLIC;
  bool isReady = false;
  CPropTable userInfo;
  SystemAddress systemAddress;
  RakNetGUID guid;
  u32 loginValue = 0;
  dtl::vector<u16> loginList1;
  dtl::vector<u16> loginList2;
  dtl::vector<u16> loginList3;
  u16 memberIndex = 0;
  // The member's encoded userInfo, written in its place; empty: userInfo is encoded when written.
  dtl::vector<u8> userInfoField;

  void FromRoomMember(const RoomMember& member);
};

// What a client is told of a room.
struct RoomDescriptor {
  dtl::vector<RoomMemberDescriptor> roomMemberList;
  dtl::vector<BannedUser> banList;
  RoomLockState roomLockState = RLS_NOT_LOCKED;
  RoomID lobbyRoomId = 0;
  bool autoLockReadyStatus = false;
  bool hiddenFromSearches = false;
  s32 inviteToRoomPermission = RIP_ANYBODY;
  s32 inviteToSpectatorSlotPermission = RIP_ANYBODY;
  // The room table's columns and the room's row.
  Table roomProperties;
  CPropTable matchProperties;
  // As userInfoField of a member.
  dtl::vector<u8> matchPropertiesField;

  // The properties need the container that holds the room's row: without it they stay empty and
  // "agrc" is printed.
  void FromRoom(const Room* room, const AllGamesRoomsContainer* agrc);
  void Clear();
};

struct JoinedRoomResult {
  Room* roomOutput = nullptr;
  RoomDescriptor roomDescriptor;
  RoomsParticipant* acceptedInvitor = nullptr;
  RakNetGUID acceptedInvitorGuid;
  SystemAddress acceptedInvitorAddress;
  RoomsParticipant* joiningMember = nullptr;
  RakNetGUID joiningMemberGuid;
  SystemAddress joiningMemberAddress;
  // Not sent.
  AllGamesRoomsContainer* agrc = nullptr;
  // The record as encoded once for many sends (empty: encoded at each send).
  dtl::vector<u8> keptBytes;
  u32 keptBits = 0;

  // GUIDs and addresses from the participants, the descriptor from the room, as before a send.
  void Refresh();
};

struct RemoveUserResult {
  bool removedFromQuickJoin = false;
  bool removedFromRoom = false;
  SystemAddress removedUserAddress;
  RakNetGUID removedUserGuid;
  Room* room = nullptr;
  // The room's id as sent: taken from room when it is set.
  RoomID roomId = 0;
  bool gotNewModerator = false;
  dtl::vector<InvitedUser> clearedInvitations;
  bool roomDestroyed = false;
  // The entry taken out of quick join, the caller's again. Not sent.
  QuickJoinUser* qju = nullptr;
};

// The rooms of one title.
class PerGameRoomsContainer {
 public:
  // The default columns, then custom ones; one row a room, its id the room's lobbyRoomId.
  Table roomsTable;
  // Unordered: a timed-out entry is replaced by the last one.
  dtl::vector<QuickJoinUser*> quickJoinList;
  dtl::vector<TQuickMatchRange> quickMatchRanges;
  QuickMatchSettings quickMatchSettings;
  IntervalTimer nextQuickJoinProcess;

  PerGameRoomsContainer();
  PerGameRoomsContainer(const PerGameRoomsContainer&) = delete;
  PerGameRoomsContainer& operator=(const PerGameRoomsContainer&) = delete;
  // Its rooms (their members leave) and the entries still queued go with it.
  ~PerGameRoomsContainer();

  u32 GetRoomCount() const { return roomsTable.GetRowCount(); }
  Room* GetRoomFromId(RoomID roomId) const;
  // The first room, in row order, named exactly so.
  Room* GetRoomByName(const char* roomName) const;
  // Row order.
  void GetAllRooms(dtl::vector<Room*>& rooms) const;
  void GetRoomNames(dtl::vector<RakString>& names) const;
  // The rooms in the order quick match and joins take them; recalculates the rating of every room
  // whose changed flag is set. With keep, only the rooms it keeps are listed (in the same order
  // among themselves). Returns how many rooms there are, listed or not.
  u32 GetRoomsForMatching(dtl::vector<Room*>& rooms, bool (*keep)(const Room*) = nullptr);
  // A custom column (index of an existing one of that name); kNoColumn past MAX_ROOM_TABLE_COLUMNS.
  u32 AddCustomColumn(const char* name, Table::ColumnType type);

  // Makes a room with that id: its row, its settings and slots, the first user as moderator with
  // its user information; rating from the first user's "QuickMatchFilter_MyRealValue" unless one
  // is given. REC_ROOM_CREATION_PARAMETERS_LOBBY_ROOM_ID_DUPLICATED when the id has a row.
  RoomsErrorCode CreateRoom(RoomCreationParameters* roomCreationParameters, RoomID roomId,
                            const CPropTable& matchProperties, const CPropTable& userInfo, const s32* rating = nullptr);

  // The rating distance allowed with that many rooms: the spread of the last range, in order,
  // whose minimum room count is at most the count; 0 when none is.
  s32 GetSpread(u32 roomCount) const;
  // Whether a group takes a room of that rating under the spread: automatic calculation shifts
  // the group's rating toward the title's Value with every pass it waited.
  bool RatingAccepts(const QuickJoinUser& group, s32 roomRating, s32 spread) const;
  // One quick-match pass of the title; the number of room creation attempts (their ids were
  // firstRoomId onwards).
  u32 ProcessQuickJoins(AllGamesRoomsContainer* agrc, u32 elapsedMs, RoomID firstRoomId,
                        dtl::vector<QuickJoinUser*>& expired, dtl::vector<JoinedRoomResult>& joined,
                        dtl::vector<QuickJoinUser*>& released);

  // Fewer used playable slots first, then the older, then by name (byte-wise), then by id.
  static bool RoomsSortByTimeThenTotalSlots(const Room* a, const Room* b);
  static bool RoomMemberSortByElo(const RoomMemberWithElo& a, const RoomMemberWithElo& b);
};

// Where the room server's console reports go.
class IRoomsReportOutput {
 public:
  virtual ~IRoomsReportOutput() = default;
  virtual void Write(const char* text, u32 length) = 0;
};

// Every title of one server. Operations answer a RoomsErrorCode and change nothing when it is not
// REC_SUCCESS. A caller's room that was destroyed counts as no room.
class AllGamesRoomsContainer {
 public:
  // Title name to its rooms, by the kit's string order.
  dtl::map<RakString, PerGameRoomsContainer*> perGamesRoomsContainers;
  // Server-wide; advances only when a room is made.
  RoomID nextRoomId = 1;

  AllGamesRoomsContainer() = default;
  AllGamesRoomsContainer(const AllGamesRoomsContainer&) = delete;
  AllGamesRoomsContainer& operator=(const AllGamesRoomsContainer&) = delete;
  ~AllGamesRoomsContainer() { Clear(); }

  // REC_ADD_TITLE_ALREADY_IN_USE when the title exists; settings and ranges are installed when given.
  RoomsErrorCode AddTitle(const RakString& titleName, const QuickMatchSettings* settings = nullptr,
                          const dtl::vector<TQuickMatchRange>* ranges = nullptr);
  PerGameRoomsContainer* GetPerGameRoomsContainer(const RakString& titleName) const;
  // Every title goes, with its rooms and queued entries.
  void Clear();

  // Replaces the quick-match settings and ranges of a title; nothing for an unknown title or no
  // settings.
  void ReplaceTitleSettings(const RakString& titleName, const QuickMatchSettings* settings,
                            const dtl::vector<TQuickMatchRange>* ranges);

  // A client's create request: the creator must be in no room and not in quick join, the title
  // must exist and the parameters pass their check (the filter, when given, looks at the name).
  // The room takes the next room id, which advances only when the room was made.
  RoomsErrorCode CreateRoom(RoomCreationParameters* roomCreationParameters, const CPropTable& matchProperties,
                            const CPropTable& userInfo, const ProfanityFilter* filter = nullptr);
  // Joins the first room the query finds, else creates one as CreateRoom does.
  RoomsErrorCode EnterRoom(RoomCreationParameters* roomCreationParameters, RoomMemberMode mode,
                           const ProfanityFilter* filter, const RoomQuery& query, JoinedRoomResult* result,
                           const CPropTable& matchProperties, const CPropTable& userInfo);
  RoomsErrorCode JoinByFilter(const RakString& titleName, RoomMemberMode mode, RoomsParticipant* caller,
                              const RoomQuery& query, JoinedRoomResult* result, const CPropTable& userInfo);
  // The rooms the query finds that the caller may see (and join, when asked), by name.
  RoomsErrorCode SearchByFilter(const RakString& titleName, RoomsParticipant* caller, const RoomQuery& query,
                                bool onlyJoinable, dtl::vector<Room*>& rooms);
  // Every invite to the caller in any room.
  RoomsErrorCode GetInvitesToParticipant(const RoomsParticipant* caller, dtl::vector<InvitedUser*>& invites);
  // Out of quick join, else out of its room.
  RoomsErrorCode RemoveUser(RoomsParticipant* caller, RemoveUserResult* result);

  // On the caller's room.
  RoomsErrorCode StartSpectating(RoomsParticipant* caller);
  RoomsErrorCode StopSpectating(RoomsParticipant* caller);
  RoomsErrorCode GrantModerator(RoomsParticipant* caller, RoomsParticipant* newModerator,
                                dtl::vector<InvitedUser>& clearedInvites);
  RoomsErrorCode ChangeSlotCounts(RoomsParticipant* caller, const Slots& slots);
  RoomsErrorCode SetCustomRoomProperties(RoomsParticipant* caller, const Table& properties);
  RoomsErrorCode SetCustomMatchProperties(RoomsParticipant* caller, const CPropTable& properties);
  RoomsErrorCode ChangeRoomName(RoomsParticipant* caller, const RakString& newName, const ProfanityFilter* filter);
  RoomsErrorCode SetHiddenFromSearches(RoomsParticipant* caller, bool hidden);
  RoomsErrorCode SetDestroyOnModeratorLeave(RoomsParticipant* caller, bool destroy);
  RoomsErrorCode SetReadyStatus(RoomsParticipant* caller, bool isReady);
  RoomsErrorCode SetUserInfo(RoomsParticipant* caller, const CPropTable& userInfo);
  RoomsErrorCode SetRoomLockState(RoomsParticipant* caller, s32 state);
  RoomsErrorCode KickMember(RoomsParticipant* caller, RoomsParticipant* target, const RakString& reason);
  RoomsErrorCode UnbanMember(RoomsParticipant* caller, const RakNetGUID& target);
  RoomsErrorCode SendInvite(RoomsParticipant* caller, RoomsParticipant* invitee, bool inviteToSpectatorSlot,
                            const RakString& subject, const RakString& body);
  RoomsErrorCode LeaveRoom(RoomsParticipant* caller, RemoveUserResult* result);

  // By room id; the room found goes to room when given.
  RoomsErrorCode AcceptInvite(RoomID roomId, Room** room, RoomsParticipant* caller, const RakNetGUID& invitor);
  RoomsErrorCode GetReadyStatus(RoomID roomId, Room** room, dtl::vector<RoomsParticipant*>& ready,
                                dtl::vector<RoomsParticipant*>& unready);
  RoomsErrorCode GetRoomLockState(RoomID roomId, Room** room, RoomLockState* state);
  RoomsErrorCode AreAllMembersReady(RoomID roomId, Room** room, bool* allReady);
  RoomsErrorCode GetBanReason(RoomID roomId, Room** room, const RakNetGUID& target, RakString* reason);

  // Quick join. The entry is the title's from a successful add until a pass or the removal hands
  // it back.
  RoomsErrorCode AddUserToQuickJoin(const RakString& titleName, QuickJoinUser* entry);
  RoomsErrorCode RemoveUserFromQuickJoin(RoomsParticipant* participant, QuickJoinUser** entry);
  bool IsInQuickJoin(const RoomsParticipant* participant) const;
  // One pass over every title: joined and released are emptied, expired is appended to. Released
  // entries are the caller's to free once used; expired ones are reported to their leaders.
  RoomsErrorCode ProcessQuickJoins(u32 elapsedMs, dtl::vector<QuickJoinUser*>& expired,
                                   dtl::vector<JoinedRoomResult>& joined, dtl::vector<QuickJoinUser*>& released,
                                   bool* roomsCreated = nullptr);
  // The console's "RoomElo" (its first 7 characters), "RoomInfo", "RoomParty" and "RoomList",
  // compared ignoring case; only "RoomElo" writes.
  void Report(const char* command, IRoomsReportOutput* output);

  // The first title whose table has a row of that id.
  Room* GetRoomFromId(RoomID roomId) const;
  // The first room of any title, in each title's row order, named exactly so.
  Room* GetRoomFromName(const char* roomName) const;
  // The room's columns and row, into an emptied table; when no title holds the room,
  // "perGamesRoomContainersIndex != perGamesRoomsContainers.Size()" is printed and the table stays
  // empty.
  bool GetRoomProperties(const Room* room, Table* out) const;
  // Rooms over every title.
  u32 GetTotalRooms() const;
  // Members over every room, and their pairs (n members make n(n-1)/2).
  void GetMemberStatistics(u64* members, u64* memberPairs) const;

  // A dead room (destroyed or empty) loses its row, its members leave and it is freed; null or a
  // live room: nothing. True when it went.
  bool DestroyRoomIfDead(Room* room);
  // Before a party is freed: no room lists it any more.
  void RemovePartyFromRooms(const Party* party);

  // A member of a party joins the queued group of its leader: 23 in a room, 25 in quick join,
  // 24 unknown title, 160 no group of that party, 161 not a member of it, else 0.
  RoomsErrorCode AddUserToQuickJoinInvitedParty(const RakString& titleName, RoomsParticipant* participant,
                                                const CPropTable& userInfo, const RakNetGUID& partyId);
};

// Orders items as inserting them one by one would, cmp(new, placed) < 0 putting the new one before
// a placed one, in n log n. Ties follow the comparator: both tie rules above are kept.
template <class T, class Cmp>
void OrderByInsertion(dtl::vector<T*>& items, Cmp cmp);

}  // namespace qoz::com::kit

#include "com/rooms/RoomsOrder.inl"
