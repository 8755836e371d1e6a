// The rooms records in the bit stream: exact layouts where they are fixed bit by bit, every record
// back as it went, a cut stream refused at every bit, and the u16 list helpers and operation names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RoomsTest.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsWire.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/IOWriter.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;
using test::Rated;
using test::SameBits;
constexpr auto List = test::U16List;

struct RoomsWire : test::RoomsTest {};

TEST_F(RoomsWire, AnEmptyQueryIsOneBitAndQueriesGoInTheArrayTheQueryHolds) {
  RoomQuery empty;
  BitStream bits;
  ASSERT_TRUE(SerializeRoomQuery(true, &bits, empty));
  EXPECT_EQ(bits.GetNumberOfBitsUsed(), 1u);
  EXPECT_EQ(bits.GetData()[0] & 0x80, 0);

  QuickJoinUser sent, received;
  sent.networkedQuickJoinUser.query.AddQuery_NUMERIC("Total Slots", 4, Table::QF_GREATER_THAN_EQ);
  sent.networkedQuickJoinUser.query.AddQuery_STRING("Map", "Docks");
  BitStream wire;
  ASSERT_TRUE(SerializeRoomQuery(true, &wire, sent.networkedQuickJoinUser.query));
  ASSERT_TRUE(SerializeRoomQuery(false, &wire, received.networkedQuickJoinUser.query));
  ASSERT_EQ(received.networkedQuickJoinUser.query.numQueries, 2u);
  EXPECT_EQ(received.networkedQuickJoinUser.query.queries, received.queries);
  EXPECT_STREQ(received.queries[1].columnName, "Map");
  EXPECT_EQ(received.queries[0].operation, Table::QF_GREATER_THAN_EQ);

  // A 33rd query makes the record invalid.
  BitStream tooMany;
  tooMany.Write1();
  tooMany.Write(u32(33));
  EXPECT_FALSE(SerializeRoomQuery(false, &tooMany, received.networkedQuickJoinUser.query));
}

TEST_F(RoomsWire, FixedLayouts) {
  // Slots: three u32, most significant byte first.
  Slots slots{1, 0x0203, -1};
  BitStream bits;
  SerializeSlots(true, &bits, slots);
  const std::vector<u8> expected = {0, 0, 0, 1, 0, 0, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<u8>(bits.GetData(), bits.GetData() + bits.GetNumberOfBytesUsed()), expected);

  // A GUID reads back with system index 65535, whatever the sender's.
  InvitedUser invite;
  invite.invitor = RakNetGUID(0x0102030405060708ull);
  invite.invitor.systemIndex = 3;
  invite.target = RakNetGUID(9);
  BitStream wire;
  SerializeInvitedUser(true, &wire, invite);
  // Room id, invitor GUID (64), invitor address (56), target (64), two empty texts, one bit.
  EXPECT_EQ(wire.GetData()[4], 0x01);
  EXPECT_EQ(wire.GetData()[11], 0x08);
  InvitedUser back;
  ASSERT_TRUE(SerializeInvitedUser(false, &wire, back));
  EXPECT_EQ(back.invitor.g, invite.invitor.g);
  EXPECT_EQ(back.invitor.systemIndex, 0xFFFF);
}

// Each record written, read back and written again gives the same bits; every shorter stream is
// refused.
TEST_F(RoomsWire, EveryRecordComesBackAndACutStreamIsRefusedAtEveryBit) {
  Room* room = MakeRoom("Docks", {4, 2, 1}, Rated(1200));
  RoomsParticipant* joiner = Participant("joiner");
  JoinedRoomResult joined;
  ASSERT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, joiner, RoomQuery(), &joined, Rated(900)),
            REC_SUCCESS);
  room->AddBan(RakNetGUID(77), "spam");
  joined.agrc = &*rooms;

  struct Case {
    const char* what;
    std::function<bool(bool, BitStream*)> first, second;
  };
  NetworkedRoomCreationParameters parameters, parametersBack;
  parameters.slots = {3, 1, 2};
  parameters.hiddenFromSearches = true;
  parameters.inviteToSpectatorSlotPermission = 4;
  parameters.roomName = "The docks";
  QuickJoinUser group, groupBack;
  group.networkedQuickJoinUser.query.AddQuery_NUMERIC("Total Slots", 4);
  group.networkedQuickJoinUser.timeout = 9000;
  group.networkedQuickJoinUser.minimumPlayers = -3;
  group.networkedQuickJoinUser.userInfo = Rated(1500);
  group.networkedQuickJoinUser.matchProperties = Rated(7);
  JoinedRoomResult joinedBack;
  RemoveUserResult removed, removedBack;
  removed.removedFromRoom = true;
  removed.room = room;
  removed.removedUserGuid = RakNetGUID(5);
  InvitedUser invite;
  invite.roomId = 4;
  invite.subject = "come";
  removed.clearedInvitations.push_back(invite);
  removed.clearedInvitations.push_back(invite);
  PartyDescriptor party, partyBack;
  party.partyId = RakNetGUID(12);
  party.leaderGuid = RakNetGUID(13);
  party.members.push_back({Rated(3), RakNetGUID(13)});
  party.members.push_back({Rated(4), RakNetGUID(14)});
  RoomMemberDescriptor member, memberBack;
  member.name = "Quill";
  member.loginList1 = List({1, 2, 3});
  member.loginList3 = List({65535});
  member.memberIndex = 7;
  member.userInfo = Rated(11);

  const Case cases[] = {
      {"creation parameters", [&](bool w, BitStream* b) { return SerializeCreationParameters(w, b, parameters); },
       [&](bool w, BitStream* b) { return SerializeCreationParameters(w, b, parametersBack); }},
      {"quick-join user", [&](bool w, BitStream* b) { return SerializeQuickJoinUser(w, b, group.networkedQuickJoinUser); },
       [&](bool w, BitStream* b) { return SerializeQuickJoinUser(w, b, groupBack.networkedQuickJoinUser); }},
      {"member descriptor", [&](bool w, BitStream* b) { return SerializeRoomMemberDescriptor(w, b, member); },
       [&](bool w, BitStream* b) { return SerializeRoomMemberDescriptor(w, b, memberBack); }},
      {"joined-room result", [&](bool w, BitStream* b) { return SerializeJoinedRoomResult(w, b, joined); },
       [&](bool w, BitStream* b) { return SerializeJoinedRoomResult(w, b, joinedBack); }},
      {"remove-user result", [&](bool w, BitStream* b) { return SerializeRemoveUserResult(w, b, removed); },
       [&](bool w, BitStream* b) { return SerializeRemoveUserResult(w, b, removedBack); }},
      {"party descriptor", [&](bool w, BitStream* b) { return SerializePartyDescriptor(w, b, party); },
       [&](bool w, BitStream* b) { return SerializePartyDescriptor(w, b, partyBack); }},
  };
  for (const Case& c : cases) {
    BitStream wire;
    ASSERT_TRUE(c.first(true, &wire)) << c.what;
    const u32 bits = wire.GetNumberOfBitsUsed();
    ASSERT_TRUE(c.second(false, &wire)) << c.what;
    EXPECT_EQ(wire.GetNumberOfUnreadBits(), 0u) << c.what;
    BitStream again;
    if (&c == &cases[3]) joinedBack.roomOutput = nullptr;
    ASSERT_TRUE(c.second(true, &again)) << c.what;
    ASSERT_EQ(again.GetNumberOfBitsUsed(), bits) << c.what;
    EXPECT_TRUE(SameBits(again, wire)) << c.what;
    for (u32 cut = 0; cut < bits; cut += (bits > 4000 ? 7 : 1)) {
      BitStream shorter(wire.GetData(), wire.GetNumberOfBytesUsed(), true);
      shorter.SetWriteOffset(cut);
      EXPECT_FALSE(c.second(false, &shorter)) << c.what << " cut at bit " << cut << " of " << bits;
    }
    BitStream whole(wire.GetData(), wire.GetNumberOfBytesUsed(), true);
    whole.SetWriteOffset(bits);
    ASSERT_TRUE(c.second(false, &whole)) << c.what;
  }
  EXPECT_EQ(parametersBack.roomName, RakString("The docks"));
  EXPECT_EQ(parametersBack.inviteToSpectatorSlotPermission, 4);
  EXPECT_EQ(groupBack.networkedQuickJoinUser.minimumPlayers, -3);
  EXPECT_EQ(groupBack.networkedQuickJoinUser.timeout, 9000u);
  EXPECT_GT(groupBack.networkedQuickJoinUser.userInfoKept.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(memberBack.loginList1.size(), 3u);
  EXPECT_EQ(memberBack.memberIndex, 7);
  ASSERT_EQ(joinedBack.roomDescriptor.roomMemberList.size(), 2u);
  EXPECT_EQ(joinedBack.roomDescriptor.roomMemberList[1].guid.g, joiner->guid.g);
  ASSERT_EQ(joinedBack.roomDescriptor.banList.size(), 1u);
  EXPECT_EQ(joinedBack.roomDescriptor.banList[0].reason, RakString("spam"));
  EXPECT_EQ(joinedBack.roomDescriptor.lobbyRoomId, room->lobbyRoomId);
  EXPECT_EQ(removedBack.roomId, room->lobbyRoomId);
  EXPECT_EQ(removedBack.clearedInvitations.size(), 2u);
  ASSERT_EQ(partyBack.members.size(), 2u);
  s32 value = 0;
  comTableInfo::GetQuickMatchFilter(partyBack.members[1].properties, &value, nullptr);
  EXPECT_EQ(value, 4);
  joined.roomDescriptor.Clear();
  joinedBack.roomDescriptor.Clear();
}

TEST_F(RoomsWire, PropertyTablesAreBoundedAndKeptBytesGoOnUnchanged) {
  // 65536 bytes or more are refused before anything is read.
  BitStream big;
  big.Write(u32(65536));
  for (u32 i = 0; i < 65536; ++i) big.Write(u8(0));
  CPropTable table;
  EXPECT_FALSE(SerializePropTable(false, &big, table));
  // Bytes that are no resource fail.
  BitStream junk;
  junk.Write(u32(24));
  for (u32 i = 0; i < 24; ++i) junk.Write(u8(i));
  EXPECT_FALSE(SerializePropTable(false, &junk, table));

  // A field read with kept bytes is written on as it came, whatever the table became since.
  CPropTable sent = Rated(1234);
  BitStream wire;
  ASSERT_TRUE(SerializePropTable(true, &wire, sent));
  BitStream kept;
  CPropTable read;
  ASSERT_TRUE(SerializePropTable(false, &wire, read, &kept));
  comTableInfo::SetQuickMatchFilter(read, 1, 1);
  BitStream forwarded;
  ASSERT_TRUE(SerializePropTable(true, &forwarded, read, &kept));
  EXPECT_TRUE(SameBits(forwarded, wire));
}

// With a table cache in use, a field read again gives the table read before from those bytes, a
// copy of its own; other bytes and refused fields are read as without the cache.
TEST_F(RoomsWire, ATableCacheGivesCopiesForFieldsReadBefore) {
  auto field = [](const CPropTable& table) {
    auto wire = std::make_unique<BitStream>();
    CPropTable sent = table.Clone();
    EXPECT_TRUE(SerializePropTable(true, wire.get(), sent));
    return wire;
  };
  auto rating = [](const CPropTable& table) {
    s32 value = -1;
    comTableInfo::GetQuickMatchFilter(table, &value, nullptr);
    return value;
  };
  RoomsTableCache cache;
  RoomsTableCacheScope scope(&cache);
  CPropTable first, second, other;
  ASSERT_TRUE(SerializePropTable(false, field(Rated(700)).get(), first));
  BitStream kept;
  auto again = field(Rated(700));
  ASSERT_TRUE(SerializePropTable(false, again.get(), second, &kept));
  EXPECT_EQ(again->GetNumberOfUnreadBits(), 0u);
  // The kept bytes are the field's, as without the cache.
  BitStream expected;
  auto wire = field(Rated(700));
  u32 length = 0;
  ASSERT_TRUE(wire->Read(length));
  ASSERT_TRUE(expected.Write(*wire, length * 8));
  EXPECT_TRUE(SameBits(kept, expected));
  EXPECT_EQ(rating(second), 700);
  // A change to the copy reaches neither the first table nor the next read.
  comTableInfo::SetQuickMatchFilter(second, 1, 1);
  EXPECT_EQ(rating(first), 700);
  CPropTable third;
  ASSERT_TRUE(SerializePropTable(false, field(Rated(700)).get(), third));
  EXPECT_EQ(rating(third), 700);
  ASSERT_TRUE(SerializePropTable(false, field(Rated(701)).get(), other));
  EXPECT_EQ(rating(other), 701);
  for (int round = 0; round < 2; ++round) {
    BitStream junk;
    junk.Write(u32(24));
    for (u32 i = 0; i < 24; ++i) junk.Write(u8(i));
    EXPECT_FALSE(SerializePropTable(false, &junk, other));
  }
}

// A field's resource inflating past 256 KiB is refused, whatever the table it holds; a large
// legitimate table still comes through.
TEST_F(RoomsWire, APropertyTableInflatesWithinABound) {
  CPropTable small = Rated(5);
  BitStream wire;
  ASSERT_TRUE(SerializePropTable(true, &wire, small));
  // The same resource, uncompressed, then zlib over it and 1 MiB of zeros behind it.
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  bool written = false;
  ASSERT_TRUE(CPropTable::SaveToRes(root, small, nullptr, &written));
  res::CRes compact;
  ASSERT_TRUE(res::EditRes::ToRes(edit, compact));
  qot::CDynamicMemOutputStream plain;
  ASSERT_TRUE(res::IOWriter().Save(&plain, compact, res::ECompressionType::NONE));
  qot::CDynamicMemOutputStream packed;
  const u32 zlib = u32(res::ECompressionType::ZLIB);
  packed.Write(plain.mData, 4);
  packed.Write(&zlib, 4);
  {
    qot::CCompressedOutputStream deflater(&packed, qot::kCompressionBest, qot::kCompressionZlib);
    deflater.Write(plain.mData + 8, plain.mSize - 8);
    std::vector<u8> zeros(1 << 20, 0);
    deflater.Write(zeros.data(), u32(zeros.size()));
    ASSERT_TRUE(deflater.Finish());
  }
  ASSERT_LT(packed.mSize, 65536u);
  BitStream bomb;
  bomb.Write(u32(packed.mSize));
  bomb.WriteBits(packed.mData, packed.mSize * 8, false);
  CPropTable read;
  EXPECT_FALSE(SerializePropTable(false, &bomb, read));

  CPropTable large;
  large.CreateBody();
  for (int i = 0; i < 200; ++i)
    test::AddKey(large, ("Key" + std::to_string(i)).c_str(), qot::HashStringCS(std::string(200, char('a' + i % 26)).c_str()));
  BitStream big;
  ASSERT_TRUE(SerializePropTable(true, &big, large));
  CPropTable back;
  ASSERT_TRUE(SerializePropTable(false, &big, back));
  EXPECT_EQ(back.Size(), 200u);

  // A table whose field would reach 64 KiB is not written: no reader would take it.
  CPropTable noisy;
  noisy.CreateBody();
  std::string text(100000, ' ');
  u32 seed = 12345;
  for (char& c : text) c = char('!' + ((seed = seed * 1103515245u + 12345u) >> 16) % 90);
  test::AddKey(noisy, "Noise", qot::HashStringCS(text.c_str()));
  BitStream refused;
  EXPECT_FALSE(SerializePropTable(true, &refused, noisy));
}

// The match properties last in a room descriptor: a field that holds no table leaves the record
// read, one cut short refuses it.
TEST_F(RoomsWire, ARoomDescriptorReadsPastMatchPropertiesThatHoldNoTable) {
  RoomDescriptor descriptor;
  descriptor.lobbyRoomId = 9;
  BitStream whole;
  ASSERT_TRUE(SerializeRoomDescriptor(true, &whole, descriptor));
  BitStream tail;
  SerializePropTable(true, &tail, descriptor.matchProperties);
  BitStream junk(whole.GetData(), whole.GetNumberOfBytesUsed(), true);
  junk.SetWriteOffset(whole.GetNumberOfBitsUsed() - tail.GetNumberOfBitsUsed());
  junk.Write(u32(24));
  for (u32 i = 0; i < 24; ++i) junk.Write(u8(i));
  junk.Write(u32(77));
  RoomDescriptor back;
  ASSERT_TRUE(SerializeRoomDescriptor(false, &junk, back));
  EXPECT_EQ(back.lobbyRoomId, 9u);
  u32 after = 0;
  ASSERT_TRUE(junk.Read(after));
  EXPECT_EQ(after, 77u);
  BitStream cut(whole.GetData(), whole.GetNumberOfBytesUsed(), true);
  cut.SetWriteOffset(whole.GetNumberOfBitsUsed() - 8);
  EXPECT_FALSE(SerializeRoomDescriptor(false, &cut, back));
}

TEST_F(RoomsWire, AMemberThatFailsKeepsTheOnesBeforeItAndAKeptEncodingIgnoresLaterChanges) {
  Room* room = MakeRoom("Docks", {4, 0, 0}, Rated(1000));
  JoinedRoomResult joined;
  ASSERT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, Participant(), RoomQuery(), &joined, Rated(5)),
            REC_SUCCESS);
  joined.agrc = &*rooms;
  ASSERT_TRUE(KeepEncoding(joined));
  BitStream before;
  ASSERT_TRUE(SerializeJoinedRoomResult(true, &before, joined));
  ASSERT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, Participant(), RoomQuery(), &joined, Rated(6)),
            REC_SUCCESS);
  BitStream after;
  ASSERT_TRUE(SerializeJoinedRoomResult(true, &after, joined));
  EXPECT_EQ(after.GetNumberOfBitsUsed(), before.GetNumberOfBitsUsed());
  joined.keptBytes.clear();
  joined.keptBits = 0;
  BitStream fresh;
  ASSERT_TRUE(SerializeJoinedRoomResult(true, &fresh, joined));
  EXPECT_GT(fresh.GetNumberOfBitsUsed(), before.GetNumberOfBitsUsed());
  EXPECT_EQ(room->roomMemberList.size(), 3u);

  // The second member's table is cut: the first stays, the record fails.
  RoomDescriptor descriptor;
  descriptor.FromRoom(room, &*rooms);
  BitStream wire;
  ASSERT_TRUE(SerializeRoomDescriptor(true, &wire, descriptor));
  BitStream member0;
  SerializeRoomMemberDescriptor(true, &member0, descriptor.roomMemberList[0]);
  const u32 header = 32 + 32 + 1 + 1 + 32 + 32 + 32;
  BitStream cut(wire.GetData(), wire.GetNumberOfBytesUsed(), true);
  cut.SetWriteOffset(header + member0.GetNumberOfBitsUsed() + 40);
  RoomDescriptor back;
  EXPECT_FALSE(SerializeRoomDescriptor(false, &cut, back));
  EXPECT_EQ(back.roomMemberList.size(), 1u);
  descriptor.Clear();
  joined.roomDescriptor.Clear();
}

// Members' user information and the room's match properties are encoded when they are set, not
// for every record: the descriptor goes out in the same bits as one encoding them on the spot, and
// after a member's or the moderator's change it carries the new tables.
TEST_F(RoomsWire, EncodingsMadeWhenTablesAreSetGoOutAsTheTablesWould) {
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetGameMode(match, "team");
  Room* room = MakeRoom("Fields", {4, 0, 0}, Rated(1000), "Quillbrawler", match);
  RoomsParticipant* moderator = room->GetModerator();
  RoomsParticipant* player = Participant();
  JoinedRoomResult joined;
  ASSERT_EQ(rooms->JoinByFilter("Quillbrawler", RMM_ANY_PLAYABLE, player, RoomQuery(), &joined, Rated(5)),
            REC_SUCCESS);
  joined.roomDescriptor.Clear();
  auto check = [&](s32 playerRating, const char* gameMode) {
    RoomDescriptor descriptor;
    descriptor.FromRoom(room, &*rooms);
    ASSERT_EQ(descriptor.roomMemberList.size(), 2u);
    for (const RoomMemberDescriptor& member : descriptor.roomMemberList) EXPECT_FALSE(member.userInfoField.empty());
    EXPECT_FALSE(descriptor.matchPropertiesField.empty());
    BitStream kept;
    ASSERT_TRUE(SerializeRoomDescriptor(true, &kept, descriptor));
    for (RoomMemberDescriptor& member : descriptor.roomMemberList) member.userInfoField.clear();
    descriptor.matchPropertiesField.clear();
    BitStream onTheSpot;
    ASSERT_TRUE(SerializeRoomDescriptor(true, &onTheSpot, descriptor));
    EXPECT_TRUE(SameBits(kept, onTheSpot));
    RoomDescriptor back;
    ASSERT_TRUE(SerializeRoomDescriptor(false, &kept, back));
    ASSERT_EQ(back.roomMemberList.size(), 2u);
    s32 rating = 0;
    comTableInfo::GetQuickMatchFilter(back.roomMemberList[1].userInfo, &rating, nullptr);
    EXPECT_EQ(rating, playerRating);
    EXPECT_STREQ(comTableInfo::GetGameMode(back.matchProperties).c_str(), gameMode);
    descriptor.Clear();
    back.Clear();
  };
  check(5, "team");
  ASSERT_EQ(rooms->SetUserInfo(player, Rated(1234)), REC_SUCCESS);
  CPropTable change;
  change.CreateBody();
  comTableInfo::SetGameMode(change, "duel");
  ASSERT_EQ(rooms->SetCustomMatchProperties(moderator, change), REC_SUCCESS);
  check(1234, "duel");
}

TEST_F(RoomsWire, CountsFromTheWireAreBoundedByTheBitsLeft) {
  BitStream wire;
  wire.Write(u32(1));
  wire.Write(u32(0));
  wire.Write0();
  wire.Write0();
  wire.Write(u32(0));
  wire.Write(u32(0));
  wire.Write(u32(0xFFFFFFFF));
  RoomDescriptor room;
  EXPECT_FALSE(SerializeRoomDescriptor(false, &wire, room));
  EXPECT_EQ(room.roomMemberList.capacity(), 0u);
  BitStream party;
  party.Write(u64(1));
  party.Write(u64(2));
  party.Write(u32(0x7FFFFFFF));
  PartyDescriptor descriptor;
  EXPECT_FALSE(SerializePartyDescriptor(false, &party, descriptor));
}

TEST_F(RoomsWire, TheLogonStatusCarriesAnInvertedAddressAndOnlyAGuidWhenLoggedOut) {
  RoomsLogonStatus status;
  status.user = RakNetGUID(0x1122334455667788ull);
  status.loggedIn = true;
  status.userName = "quill";
  status.address.address = 0x7F000001;
  status.address.port = 0x1F90;
  status.clientValue = 9;
  status.list1 = List({5000, 5001});
  status.language = "es";
  BitStream wire;
  wire.Write(u8(ID_ROOMS_LOGON_STATUS));
  ASSERT_TRUE(SerializeLogonStatus(true, &wire, status));
  const u8* bytes = wire.GetData();
  // Id, GUID, then the flag bit: the name's length and text, the address kind and address follow
  // one bit off the byte boundary.
  EXPECT_EQ(bytes[1], 0x11);
  EXPECT_EQ(bytes[9] >> 7, 1);
  BitStream address(bytes, wire.GetNumberOfBytesUsed(), true);
  address.SetReadOffset(8 + 64 + 1 + 16 + 5 * 8);
  u8 kind = 0;
  u32 inverted = 0;
  u16 port = 0;
  ASSERT_TRUE(address.Read(kind) && address.Read(inverted) && address.Read(port));
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(inverted, ~0x7F000001u);
  EXPECT_EQ(port, 0x1F90);
  RoomsLogonStatus back;
  ASSERT_TRUE(ReadLogonStatusPacket(bytes, wire.GetNumberOfBytesUsed(), back));
  EXPECT_EQ(back.address.address, 0x7F000001u);
  EXPECT_EQ(back.list1.size(), 2u);
  EXPECT_EQ(back.language, RakString("es"));
  for (u32 cut = 1; cut + 1 < wire.GetNumberOfBytesUsed(); ++cut)
    EXPECT_FALSE(ReadLogonStatusPacket(bytes, cut, back)) << cut;

  // Logged out: the GUID and the bit, nothing more. Another id, or a packet under 2 bytes, is no
  // logon status.
  BitStream out;
  out.Write(u8(ID_ROOMS_LOGON_STATUS));
  status.loggedIn = false;
  SerializeLogonStatus(true, &out, status);
  EXPECT_EQ(out.GetNumberOfBitsUsed(), 8u + 64 + 1);
  EXPECT_TRUE(ReadLogonStatusPacket(out.GetData(), out.GetNumberOfBytesUsed(), back));
  EXPECT_FALSE(back.loggedIn);
  const u8 wrongId[] = {81, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(ReadLogonStatusPacket(wrongId, sizeof(wrongId), back));
  EXPECT_FALSE(ReadLogonStatusPacket(bytes, 1, back));
}

TEST(RoomsWireLists, RangesAndPicks) {
  char text[64];
  const struct {
    std::initializer_list<u16> list;
    const char* text;
  } ranges[] = {
      {{}, ""},
      {{65535, 65535}, ""},
      {{3, 4, 5, 9, 11, 12}, "3 al 5 9 11 al 12 "},
      {{7}, "7 "},
      {{5, 4}, "5 4 "},
  };
  for (const auto& r : ranges) {
    FormatU16Ranges(List(r.list), text, sizeof(text));
    EXPECT_STREQ(text, r.text);
  }
  FormatU16Ranges(List({1, 2, 3, 10}), text, 6);
  EXPECT_STREQ(text, "1 al ");
  const dtl::vector<u16> three = List({5000, 5001, 5002});
  EXPECT_EQ(PickU16(three, 0), 5001);
  EXPECT_EQ(PickU16(three, 1), 5002);
  EXPECT_EQ(PickU16(three, 2), 5001);
  EXPECT_EQ(PickU16Index(three, 3), 2u);
  EXPECT_EQ(PickU16(List({42}), 9), 42);
  EXPECT_EQ(PickU16(List({}), 9), 65535);
  EXPECT_EQ(PickU16Index(List({42}), 9), 0u);
}

TEST(RoomsWireLists, OperationNames) {
  EXPECT_STREQ(RoomsOperationName(0), "RPO_CREATE_ROOM");
  EXPECT_STREQ(RoomsOperationName(36), "RPN_ROOM_MEMBER_STOPPED_SPECTATING");
  EXPECT_STREQ(RoomsOperationName(53), "RPO_SET_USER_INFO");
  EXPECT_STREQ(RoomsOperationName(60), RoomsOperationName(59));
  EXPECT_STREQ(RoomsOperationName(62), "RPN_PARY_EXTERNAL_QUICK_MATCH");
  EXPECT_STREQ(RoomsOperationName(67), "RPN_ROOM_MEMBER_KICKED_FORINACTIVITY");
  EXPECT_STREQ(RoomsOperationName(68), "UNKNOW");
}

}  // namespace
