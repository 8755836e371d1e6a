// The rooms records in the kit's bit stream, each written and read by one function so that both
// directions keep the same fields in the same order.
#include "com/rooms/RoomsWire.h"

#include <cstdio>
#include <cstring>

#include "com/game_session/LanProtocol.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsWireFields.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/IOWriter.h"

namespace qoz::com::kit {

namespace wire {

bool U16List(bool write, BitStream* bs, dtl::vector<u16>& list) {
  u16 count = u16(list.size() < 0xFFFF ? list.size() : 0xFFFF);
  if (!Field(write, bs, count)) return false;
  if (write) {
    for (u32 i = 0; i < count; ++i) bs->Write(list[i]);
    return true;
  }
  if (u32(count) * 16 > bs->GetNumberOfUnreadBits()) return false;
  list.clear();
  if (!list.reserve(count)) return false;
  for (u32 i = 0; i < count; ++i) {
    u16 value = 0;
    if (!bs->Read(value)) return false;
    list.push_back(value);
  }
  return true;
}

}  // namespace wire

using namespace wire;

namespace {

// Writes what was kept, bit for bit.
void WriteKept(BitStream* bs, const dtl::vector<u8>& bytes, u32 bits) { bs->WriteBits(bytes.data(), bits, false); }

template <class Record, class Serializer>
bool Keep(Record& record, Serializer serialize) {
  BitStream bits(kKeptEncodingInitialBytes);
  if (!serialize(true, &bits, record)) return false;
  if (bits.GetNumberOfBytesUsed() > kMaxKeptEncodingBytes) return false;
  record.keptBytes.clear();
  if (!record.keptBytes.resize(bits.GetNumberOfBytesUsed(), 0)) return false;
  std::memcpy(record.keptBytes.data(), bits.GetData(), bits.GetNumberOfBytesUsed());
  record.keptBits = bits.GetNumberOfBitsUsed();
  return true;
}

// The table as a ZLIB binary resource; false when it cannot be saved.
bool SaveTable(const CPropTable& table, qot::CDynamicMemOutputStream& out) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  bool written = false;
  CPropTable saved = table.Clone();
  if (!saved.HasBody() && !saved.CreateBody()) return false;
  if (!CPropTable::SaveToRes(root, saved, nullptr, &written)) return false;
  res::CRes compact;
  if (!res::EditRes::ToRes(edit, compact)) return false;
  res::IOWriter writer;
  return writer.Save(&out, compact, res::ECompressionType::ZLIB, qot::kCompressionFast);
}

// A field's resource inflates to at most this many bytes: far above the image of any table within
// the peer-table bounds, far below what 64 KiB of zlib could make.
constexpr u32 kMaxInflatedTableBytes = 4 * kMaxPeerTableBytes;

// A compressed resource's body inflated within kMaxInflatedTableBytes, as an uncompressed image
// (left empty for a resource that is not compressed); false past the bound or for a corrupt body.
bool InflateWithin(const dtl::vector<u8>& field, dtl::vector<u8>& image) {
  if (field.size() < 8) return true;
  const u32 compression = u32(field[4]) | u32(field[5]) << 8 | u32(field[6]) << 16 | u32(field[7]) << 24;
  if (compression != u32(res::ECompressionType::ZLIB) && compression != u32(res::ECompressionType::LZV4)) return true;
  qot::CMemInputStream source(field.data() + 8, field.size() - 8);
  qot::CCompressedInputStream inflater(&source);
  if (!image.resize(8, 0)) return false;
  std::memcpy(image.data(), field.data(), 4);
  const u32 none = u32(res::ECompressionType::NONE);
  for (u32 i = 0; i < 4; ++i) image[4 + i] = u8(none >> (8 * i));
  u8 chunk[4096];
  for (;;) {
    const u32 got = inflater.Read(chunk, sizeof(chunk));
    if (!got) break;
    if (image.size() - 8 + got > kMaxInflatedTableBytes) return false;
    if (!image.insert(image.end(), chunk, chunk + got)) return false;
  }
  return !inflater.HasError();
}

}  // namespace

namespace {
thread_local RoomsTableCache* tTableCache = nullptr;
}  // namespace

bool RoomsTableCache::Find(const u8* bytes, u32 length, CPropTable& out) const {
  for (const TEntry& entry : mEntries) {
    if (entry.bytes.size() != length || !length || std::memcmp(entry.bytes.data(), bytes, length) != 0) continue;
    out = entry.table.Clone();
    return out.HasBody();
  }
  return false;
}

void RoomsTableCache::Add(const u8* bytes, u32 length, const CPropTable& table) {
  if (!length || length > kMaxFieldBytes) return;
  TEntry& entry = mEntries[mNext];
  mNext = (mNext + 1) % kEntries;
  entry.bytes.clear();
  entry.table = CPropTable();
  if (!entry.bytes.insert(entry.bytes.end(), bytes, bytes + length)) return;
  entry.table = table.Clone();
  if (!entry.table.HasBody()) entry.bytes.clear();
}

RoomsTableCacheScope::RoomsTableCacheScope(RoomsTableCache* cache) : mPrevious(tTableCache) { tTableCache = cache; }

RoomsTableCacheScope::~RoomsTableCacheScope() { tTableCache = mPrevious; }

bool SerializePropTable(bool write, BitStream* bs, CPropTable& table, BitStream* kept) {
  if (write) {
    if (kept && kept->GetNumberOfBitsUsed()) {
      u32 length = kept->GetNumberOfBytesUsed();
      bs->Write(length);
      bs->WriteBits(kept->GetData(), kept->GetNumberOfBitsUsed(), false);
      return true;
    }
    qot::CDynamicMemOutputStream out;
    // A field no reader would take is not written.
    const bool saved = SaveTable(table, out) && out.mSize < kMaxPropTableFieldBytes;
    const u32 length = saved ? out.mSize : 0;
    bs->Write(length);
    if (length) bs->WriteBits(out.mData, length * 8, false);
    return saved;
  }
  u32 length = 0;
  if (!bs->Read(length)) return false;
  if (length >= kMaxPropTableFieldBytes || u64(length) * 8 > bs->GetNumberOfUnreadBits()) return false;
  dtl::vector<u8> bytes;
  if (!bytes.resize(length, 0)) return false;
  if (length && !bs->ReadBits(bytes.data(), length * 8, false)) return false;
  if (kept) kept->WriteBits(bytes.data(), length * 8, false);
  if (tTableCache && tTableCache->Find(bytes.data(), length, table)) return true;
  CPropTable loaded;
  if (!loaded.CreateBody()) return false;
  dtl::vector<u8> inflated;
  if (!InflateWithin(bytes, inflated)) return false;
  const dtl::vector<u8>& image = inflated.empty() ? bytes : inflated;
  if (!CPropTable::LoadFromResImage(loaded, image.data(), image.size())) return false;
  // What a peer sends is held to the bounds of every table a peer hands the server.
  if (!IsPeerTableWithinBounds(loaded)) return false;
  if (tTableCache) tTableCache->Add(bytes.data(), length, loaded);
  table = loaded;
  return true;
}

bool EncodePropTableField(const CPropTable& table, dtl::vector<u8>& field) {
  field.clear();
  qot::CDynamicMemOutputStream out;
  if (!SaveTable(table, out) || out.mSize >= kMaxPropTableFieldBytes) return false;
  if (field.insert(field.end(), out.mData, out.mData + out.mSize)) return true;
  field.clear();
  return false;
}

namespace {

// A table field from the encoding made beforehand; without one the table is encoded here.
bool WritePropTableField(BitStream* bs, CPropTable& table, const dtl::vector<u8>& field) {
  if (field.empty()) return SerializePropTable(true, bs, table);
  bs->Write(u32(field.size()));
  bs->WriteBits(field.data(), field.size() * 8, false);
  return true;
}

// Reading a table drops the encoding that came with the record it replaces.
bool PropTableField(bool write, BitStream* bs, CPropTable& table, dtl::vector<u8>& field) {
  if (write) return WritePropTableField(bs, table, field);
  field.clear();
  return SerializePropTable(false, bs, table);
}

}  // namespace

bool SerializeSlots(bool write, BitStream* bs, Slots& slots) {
  return FieldAsU32(write, bs, slots.publicSlots) && FieldAsU32(write, bs, slots.reservedSlots) &&
         FieldAsU32(write, bs, slots.spectatorSlots);
}

bool SerializeCreationParameters(bool write, BitStream* bs, NetworkedRoomCreationParameters& p) {
  return SerializeSlots(write, bs, p.slots) && Field(write, bs, p.hiddenFromSearches) &&
         Field(write, bs, p.destroyOnModeratorLeave) && Field(write, bs, p.autoLockReadyStatus) &&
         FieldAsU32(write, bs, p.inviteToRoomPermission) &&
         FieldAsU32(write, bs, p.inviteToSpectatorSlotPermission) &&
         Field(write, bs, p.clearInvitesOnNewModerator) && Field(write, bs, p.roomName);
}

bool SerializeRoomQuery(bool write, BitStream* bs, RoomQuery& query) {
  bool hasQueries = query.numQueries != 0;
  if (!Field(write, bs, hasQueries)) return false;
  if (!hasQueries) {
    if (!write) query.numQueries = 0;
    return true;
  }
  u32 count = query.numQueries;
  if (!Field(write, bs, count)) return false;
  if (count > MAX_CELLS || !query.queries) return false;
  if (write) {
    for (u32 i = 0; i < count; ++i) Table::SerializeFilterQuery(query.queries[i], bs);
    return true;
  }
  query.numQueries = 0;
  for (u32 i = 0; i < count; ++i) {
    if (!Table::DeserializeFilterQuery(bs, &query.queries[i])) return false;
    query.numQueries = i + 1;
  }
  return true;
}

bool SerializeQuickJoinUser(bool write, BitStream* bs, NetworkedQuickJoinUser& user) {
  if (!SerializeRoomQuery(write, bs, user.query) || !Field(write, bs, user.timeout) ||
      !FieldAsU32(write, bs, user.minimumPlayers))
    return false;
  if (!SerializePropTable(write, bs, user.matchProperties, &user.matchPropertiesKept)) return false;
  return SerializePropTable(write, bs, user.userInfo, &user.userInfoKept);
}

bool SerializeInvitedUser(bool write, BitStream* bs, InvitedUser& invite) {
  if (write && invite.room) invite.roomId = invite.room->lobbyRoomId;
  return Field(write, bs, invite.roomId) && Field(write, bs, invite.invitor) &&
         Field(write, bs, invite.invitorSystemAddress) && Field(write, bs, invite.target) &&
         Field(write, bs, invite.subject) && Field(write, bs, invite.body) && Field(write, bs, invite.invitedAsSpectator);
}

bool SerializeRoomMemberDescriptor(bool write, BitStream* bs, RoomMemberDescriptor& member) {
  u32 mode = u32(member.roomMemberMode);
  if (!Field(write, bs, member.name) || !Field(write, bs, mode)) return false;
  member.roomMemberMode = RoomMemberMode(mode);
  return Field(write, bs, member.isReady) && Field(write, bs, member.systemAddress) && Field(write, bs, member.guid) &&
         Field(write, bs, member.loginValue) && U16List(write, bs, member.loginList1) &&
         U16List(write, bs, member.loginList2) && U16List(write, bs, member.loginList3) &&
         Field(write, bs, member.memberIndex) && PropTableField(write, bs, member.userInfo, member.userInfoField);
}

// The fewest bits a member descriptor takes: an empty name's length, mode, flag, address, GUID,
// login value, three empty lists, index and an empty table's length.
constexpr u32 kMinMemberBits = 16 + 32 + 1 + BitStream::kSystemAddressBits + 64 + 32 + 3 * 16 + 16 + 32;
// A ban: GUID and an empty reason's length.
constexpr u32 kMinBanBits = 64 + 16;

bool SerializeRoomDescriptor(bool write, BitStream* bs, RoomDescriptor& room) {
  u32 lock = u32(room.roomLockState);
  if (!Field(write, bs, lock) || !Field(write, bs, room.lobbyRoomId) || !Field(write, bs, room.autoLockReadyStatus) ||
      !Field(write, bs, room.hiddenFromSearches) || !FieldAsU32(write, bs, room.inviteToRoomPermission) ||
      !FieldAsU32(write, bs, room.inviteToSpectatorSlotPermission))
    return false;
  room.roomLockState = RoomLockState(lock);
  u32 members = room.roomMemberList.size();
  if (!Count(write, bs, members, kMinMemberBits)) return false;
  bool membersWhole = true;
  if (write) {
    for (RoomMemberDescriptor& member : room.roomMemberList) SerializeRoomMemberDescriptor(true, bs, member);
  } else {
    room.roomMemberList.clear();
    for (u32 i = 0; i < members && membersWhole; ++i) {
      RoomMemberDescriptor member;
      membersWhole = SerializeRoomMemberDescriptor(false, bs, member);
      if (membersWhole && !room.roomMemberList.push_back(member)) return false;
    }
  }
  u32 bans = room.banList.size();
  if (!Field(write, bs, bans)) return false;
  if (membersWhole) {
    if (write) {
      for (BannedUser& ban : room.banList) {
        bs->Write(ban.target);
        ban.reason.Serialize(bs);
      }
    } else {
      if (u64(bans) * kMinBanBits > bs->GetNumberOfUnreadBits()) return false;
      room.banList.clear();
      for (u32 i = 0; i < bans; ++i) {
        BannedUser ban;
        if (!bs->Read(ban.target) || !ban.reason.Deserialize(bs) || !room.banList.push_back(ban)) return false;
      }
    }
  }
  if (!membersWhole) return false;
  if (write) {
    Table::SerializeTable(room.roomProperties, bs);
  } else if (!Table::DeserializeTable(bs, &room.roomProperties, MAX_ROOM_TABLE_COLUMNS)) {
    return false;
  }
  if (write) {
    WritePropTableField(bs, room.matchProperties, room.matchPropertiesField);
    return true;
  }
  // A field that is all there but holds no table leaves the match properties as they were and the
  // record read; a stream that ends inside the field was cut short.
  room.matchPropertiesField.clear();
  const u32 start = bs->GetReadOffset();
  if (SerializePropTable(false, bs, room.matchProperties)) return true;
  bs->SetReadOffset(start);
  u32 length = 0;
  if (!bs->Read(length) || length >= kMaxPropTableFieldBytes) return false;
  return bs->IgnoreBits(length * 8);
}

bool SerializeJoinedRoomResult(bool write, BitStream* bs, JoinedRoomResult& result) {
  if (write && result.keptBits) {
    WriteKept(bs, result.keptBytes, result.keptBits);
    return true;
  }
  if (write) result.Refresh();
  return Field(write, bs, result.acceptedInvitorGuid) && Field(write, bs, result.joiningMemberGuid) &&
         Field(write, bs, result.acceptedInvitorAddress) && Field(write, bs, result.joiningMemberAddress) &&
         SerializeRoomDescriptor(write, bs, result.roomDescriptor);
}

// An invite: room id, two GUIDs, an address, two empty texts and a flag.
constexpr u32 kMinInviteBits = 32 + 64 + BitStream::kSystemAddressBits + 64 + 16 + 16 + 1;

bool SerializeRemoveUserResult(bool write, BitStream* bs, RemoveUserResult& result) {
  u32 roomId = result.room ? result.room->lobbyRoomId : result.roomId;
  if (!Field(write, bs, result.removedFromQuickJoin) || !Field(write, bs, result.removedFromRoom) ||
      !Field(write, bs, roomId) || !Field(write, bs, result.removedUserGuid) ||
      !Field(write, bs, result.removedUserAddress) || !Field(write, bs, result.gotNewModerator) ||
      !Field(write, bs, result.roomDestroyed))
    return false;
  result.roomId = roomId;
  u32 count = result.clearedInvitations.size();
  if (!write) result.clearedInvitations.clear();
  if (!Count(write, bs, count, kMinInviteBits)) return false;
  if (write) {
    for (InvitedUser& invite : result.clearedInvitations) SerializeInvitedUser(true, bs, invite);
    return true;
  }
  for (u32 i = 0; i < count; ++i) {
    InvitedUser invite;
    if (!SerializeInvitedUser(false, bs, invite) || !result.clearedInvitations.push_back(invite)) return false;
  }
  return true;
}

bool SerializePartyDescriptor(bool write, BitStream* bs, PartyDescriptor& party) {
  if (write && party.keptBits) {
    WriteKept(bs, party.keptBytes, party.keptBits);
    return true;
  }
  u32 count = party.members.size();
  if (!Field(write, bs, party.partyId) || !Field(write, bs, party.leaderGuid) || !Count(write, bs, count, 64 + 32))
    return false;
  if (write) {
    bool saved = true;
    for (PartyMemberDescriptor& member : party.members) {
      bs->Write(member.guid);
      saved = SerializePropTable(true, bs, member.properties) && saved;
    }
    return saved;
  }
  party.members.clear();
  for (u32 i = 0; i < count; ++i) {
    PartyMemberDescriptor member;
    if (!bs->Read(member.guid) || !SerializePropTable(false, bs, member.properties)) return false;
    if (!party.members.push_back(member)) return false;
  }
  return true;
}

bool SerializeLogonStatus(bool write, BitStream* bs, RoomsLogonStatus& status) {
  if (!Field(write, bs, status.user) || !Field(write, bs, status.loggedIn)) return false;
  if (!status.loggedIn) return true;
  if (!Field(write, bs, status.userName)) return false;
  // The address: kind 4 is followed by the inverted IPv4 address and the port, any other kind by
  // nothing.
  u8 kind = 4;
  if (!Field(write, bs, kind)) return false;
  if (kind == 4) {
    u32 inverted = ~status.address.address;
    if (!Field(write, bs, inverted) || !Field(write, bs, status.address.port)) return false;
    status.address.address = ~inverted;
  } else {
    status.address = SystemAddress();
  }
  return Field(write, bs, status.clientValue) && U16List(write, bs, status.list1) &&
         U16List(write, bs, status.list2) && U16List(write, bs, status.list3) && Field(write, bs, status.language);
}

bool ReadLogonStatusPacket(const u8* data, u32 length, RoomsLogonStatus& status) {
  if (!data || length < 2 || data[0] != ID_ROOMS_LOGON_STATUS) return false;
  BitStream bs(data + 1, length - 1, false);
  return SerializeLogonStatus(false, &bs, status);
}

bool KeepEncoding(JoinedRoomResult& result) { return Keep(result, SerializeJoinedRoomResult); }
bool KeepEncoding(PartyDescriptor& party) { return Keep(party, SerializePartyDescriptor); }

// ---- names and u16 lists ----

namespace {

// Texts as peers' logs and statistics dumps show them, odd spellings included.
const char* const kOperationNames[kRoomsOperationCount] = {
    "RPO_CREATE_ROOM",
    "RPO_ENTER_ROOM",
    "RPO_JOIN_BY_FILTER",
    "RPO_LEAVE_ROOM",
    "RPO_GET_INVITES_TO_PARTICIPANT",
    "RPO_SEND_INVITE",
    "RPO_ACCEPT_INVITE",
    "RPO_START_SPECTATING",
    "RPO_STOP_SPECTATING",
    "RPO_GRANT_MODERATOR",
    "RPO_CHANGE_SLOT_COUNTS",
    "RPO_SET_CUSTOM_ROOM_PROPERTIES",
    "RPO_GET_ROOM_PROPERTIES",
    "RPO_CHANGE_ROOM_NAME",
    "RPO_SET_HIDDEN_FROM_SEARCHES",
    "RPO_SET_DESTROY_ON_MODERATOR_LEAVE",
    "RPO_SET_READY_STATUS",
    "RPO_GET_READY_STATUS",
    "RPO_SET_ROOM_LOCK_STATE",
    "RPO_GET_ROOM_LOCK_STATE",
    "RPO_ARE_ALL_MEMBERS_READY",
    "RPO_KICK_MEMBER",
    "RPO_UNBAN_MEMBER",
    "RPO_GET_BAN_REASON",
    "RPO_ADD_USER_TO_QUICK_JOIN",
    "RPO_REMOVE_USER_FROM_QUICK_JOIN",
    "RPO_IS_IN_QUICK_JOIN",
    "RPO_SEARCH_BY_FILTER",
    "RPO_CHANGE_HANDLE",
    "RPO_CHAT",
    "RPO_BITSTREAM",
    "RPO_LOGIN",
    "RPO_LOGOUT",
    "RPN_QUICK_JOIN_EXPIRED",
    "RPN_QUICK_JOIN_ENTERED_ROOM",
    "RPN_ROOM_MEMBER_STARTED_SPECTATING",
    "RPN_ROOM_MEMBER_STOPPED_SPECTATING",
    "RPN_MODERATOR_CHANGED",
    "RPN_SLOT_COUNTS_SET",
    "RPN_CUSTOM_ROOM_PROPERTIES_SET",
    "RPN_ROOM_NAME_SET",
    "RPN_HIDDEN_FROM_SEARCHES_SET",
    "RPN_ROOM_MEMBER_READY_STATUS_SET",
    "RPN_ROOM_LOCK_STATE_SET",
    "RPN_ROOM_MEMBER_KICKED",
    "RPN_ROOM_MEMBER_HANDLE_SET",
    "RPN_ROOM_MEMBER_LEFT_ROOM",
    "RPN_ROOM_MEMBER_JOINED_ROOM",
    "RPN_ROOM_INVITATION_SENT",
    "RPN_ROOM_INVITATION_WITHDRAWN",
    "RPN_ROOM_DESTROYED_ON_MODERATOR_LEFT",
    "RPN_CHAT_NOTIFICATION",
    "RPN_BITSTREAM_NOTIFICATION",
    "RPO_SET_USER_INFO",
    "RPN_ROOM_MEMBER_USER_INFO_SET",
    "RPO_SET_CUSTOM_MATCH_PROPERTIES",
    "RPN_CUSTOM_MATCH_PROPERTIES_SET",
    "RPN_INFORMATION_MSG",
    "RPN_ROOM_MEMBER_KICKED_FORBACKGROUND",
    "RPN_PARTY_MEMBER_JOINED_PARTY",
    "RPN_PARTY_MEMBER_JOINED_PARTY",
    "RPN_PARTY_MODERATOR_CHANGED",
    "RPN_PARY_EXTERNAL_QUICK_MATCH",
    "RPN_PARTY_MEMBER_MIGRATED_TO_PARTY",
    "RPO_ADD_USER_TO_QUICK_JOIN_INVITED_PARTY",
    "RPO_KICK_PARTY_MEMBER",
    "RPN_PARTY_MEMBER_KICKED",
    "RPN_ROOM_MEMBER_KICKED_FORINACTIVITY",
};

}  // namespace

const char* RoomsOperationName(u32 code) { return code < kRoomsOperationCount ? kOperationNames[code] : "UNKNOW"; }

void FormatU16Ranges(const dtl::vector<u16>& list, char* text, u32 capacity) {
  if (!text || !capacity) return;
  text[0] = 0;
  bool any = false;
  for (u16 value : list) any = any || value != 0xFFFF;
  if (!any) return;
  u32 used = 0;
  for (u32 i = 0; i < list.size();) {
    u32 last = i;
    while (last + 1 < list.size() && u32(list[last + 1]) == u32(list[last]) + 1) ++last;
    char run[256];
    const int length = last > i ? std::snprintf(run, sizeof(run), "%d al %d ", list[i], list[last])
                                : std::snprintf(run, sizeof(run), "%d ", list[i]);
    for (int c = 0; c < length && used + 1 < capacity; ++c) text[used++] = run[c];
    text[used] = 0;
    i = last + 1;
  }
}

u32 PickU16Index(const dtl::vector<u16>& list, s32 n) {
  if (list.size() < 2) return 0;
  // A negative n counts as its distance from 0.
  const u64 distance = n < 0 ? u64(-s64(n)) : u64(n);
  return 1 + u32(distance % (list.size() - 1));
}

u16 PickU16(const dtl::vector<u16>& list, s32 n) {
  if (list.empty()) return 0xFFFF;
  if (list.size() == 1) return list[0];
  return list[PickU16Index(list, n)];
}

}  // namespace qoz::com::kit
