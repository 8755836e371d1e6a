#pragma once
// The rooms records in the kit's bit stream. Each record has one function that writes it (write
// set) or reads it back into the same fields in the same order. Readers bound every count by the
// bits left before they take memory for it, and answer false for a record that did not arrive whole.
#include "com/kit/BitStream.h"
#include "com/rooms/RoomsContainer.h"
#include "com/rooms/RoomsParty.h"

namespace qoz::com::kit {

// A property table field holds fewer bytes than this.
constexpr u32 kMaxPropTableFieldBytes = 65536;
// A kept encoding holds at most this many bytes.
constexpr u32 kMaxKeptEncodingBytes = 65536;
// The bit buffer a kept encoding starts with.
constexpr u32 kKeptEncodingInitialBytes = 6000;

// The property table field: u32 byte length, then the table saved as a ZLIB binary resource. With
// kept bytes (not empty) writing copies them instead; reading appends the field's bytes to kept
// when given. A table read from the wire is held to the peer-table bounds (keys and bytes).
bool SerializePropTable(bool write, BitStream* bs, CPropTable& table, BitStream* kept = nullptr);
// The bytes of the table's field after its length, as SerializePropTable writes them; empty, and
// false, for a table no field can carry.
bool EncodePropTableField(const CPropTable& table, dtl::vector<u8>& field);

// Tables lately read from the wire, by the bytes of their fields: a client reads the same members'
// tables in every record about its room. While a cache is in use on a thread (RoomsTableCacheScope)
// a field read again gives a copy of the table read before from those bytes, not a second decoding
// of them; only fields that were read whole and within bounds are kept.
class RoomsTableCache {
 public:
  static constexpr u32 kEntries = 16;
  static constexpr u32 kMaxFieldBytes = 2048;

  // A copy of the table read from these bytes, if kept.
  bool Find(const u8* bytes, u32 length, CPropTable& out) const;
  void Add(const u8* bytes, u32 length, const CPropTable& table);

 private:
  struct TEntry {
    dtl::vector<u8> bytes;
    CPropTable table;
  };
  TEntry mEntries[kEntries];
  u32 mNext = 0;
};

// Reads on this thread use the cache until the scope ends (null: none).
class RoomsTableCacheScope {
 public:
  explicit RoomsTableCacheScope(RoomsTableCache* cache);
  ~RoomsTableCacheScope();
  RoomsTableCacheScope(const RoomsTableCacheScope&) = delete;
  RoomsTableCacheScope& operator=(const RoomsTableCacheScope&) = delete;

 private:
  RoomsTableCache* mPrevious;
};

bool SerializeSlots(bool write, BitStream* bs, Slots& slots);
bool SerializeCreationParameters(bool write, BitStream* bs, NetworkedRoomCreationParameters& parameters);
// Reading stores the filters in the array the query already points at.
bool SerializeRoomQuery(bool write, BitStream* bs, RoomQuery& query);
bool SerializeQuickJoinUser(bool write, BitStream* bs, NetworkedQuickJoinUser& user);
bool SerializeInvitedUser(bool write, BitStream* bs, InvitedUser& invite);
bool SerializeRoomMemberDescriptor(bool write, BitStream* bs, RoomMemberDescriptor& member);
bool SerializeRoomDescriptor(bool write, BitStream* bs, RoomDescriptor& room);
// Writing refreshes the GUIDs, addresses and descriptor from the pointers first, unless the record
// holds a kept encoding, which is then copied as it stands.
bool SerializeJoinedRoomResult(bool write, BitStream* bs, JoinedRoomResult& result);
bool SerializeRemoveUserResult(bool write, BitStream* bs, RemoveUserResult& result);
bool SerializePartyDescriptor(bool write, BitStream* bs, PartyDescriptor& party);

// The record encoded once into its kept buffer, so that sending it to many costs one encoding;
// false (nothing kept) when it would pass kMaxKeptEncodingBytes.
bool KeepEncoding(JoinedRoomResult& result);
bool KeepEncoding(PartyDescriptor& party);

// What the login server tells the rooms server of a user (message 82).
struct RoomsLogonStatus {
  RakNetGUID user;
  bool loggedIn = false;
  // The rest only when logged in.
  RakString userName;
  // Unassigned when the address was of a kind other than IPv4.
  SystemAddress address;
  u32 clientValue = 0;
  dtl::vector<u16> list1;
  dtl::vector<u16> list2;
  dtl::vector<u16> list3;
  RakString language;
};
// The body after the id byte.
bool SerializeLogonStatus(bool write, BitStream* bs, RoomsLogonStatus& status);
// A whole packet: the id byte 82, then the body; false for anything else or a body cut short.
bool ReadLogonStatusPacket(const u8* data, u32 length, RoomsLogonStatus& status);

// The operation's name for logs and statistics; "UNKNOW" above 67.
const char* RoomsOperationName(u32 code);
constexpr u32 kRoomsOperationCount = 68;

// The list as runs, "%d al %d " for two or more consecutive values and "%d " for one, within
// capacity (terminator included); empty for an empty list or one of only 65535s.
void FormatU16Ranges(const dtl::vector<u16>& list, char* text, u32 capacity);
// 65535 for an empty list, the only element of one, else element 1 + (n mod (count - 1)).
u16 PickU16(const dtl::vector<u16>& list, s32 n);
u32 PickU16Index(const dtl::vector<u16>& list, s32 n);

}  // namespace qoz::com::kit
