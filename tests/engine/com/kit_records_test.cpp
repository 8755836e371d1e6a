// The networking kit's records: bit streams, strings, tables, addresses and the message ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "com/kit/BitStream.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakString.h"
#include "com/kit/Table.h"

namespace qoz::com::kit {
namespace {

std::vector<u8> Bytes(const BitStream& bs) { return std::vector<u8>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed()); }

TEST(KitBitStream, IntegersGoBigEndianAfterUnalignedBits) {
  BitStream bs;
  bs.Write1();
  bs.Write(u16(0x1234));
  bs.Write(u32(0xA1B2C3D4u));
  bs.Write(u64(0x0102030405060708ull));
  bs.Write(s8(-2));
  bs.Write(-1.5f);
  bs.Write(2.25);
  EXPECT_EQ(bs.GetNumberOfBitsUsed(), 1u + 16 + 32 + 64 + 8 + 32 + 64);
  // The first bit is the most significant of the first byte, and the u16 follows it at once.
  EXPECT_EQ(bs.GetData()[0], 0x80 | (0x12 >> 1));
  EXPECT_EQ(bs.GetData()[1], u8((0x12 << 7) | (0x34 >> 1)));

  bool bit = false;
  u16 a = 0;
  u32 b = 0;
  u64 c = 0;
  s8 e = 0;
  float f = 0;
  double g = 0;
  ASSERT_TRUE(bs.Read(bit) && bs.Read(a) && bs.Read(b) && bs.Read(c) && bs.Read(e) && bs.Read(f) && bs.Read(g));
  EXPECT_TRUE(bit);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0xA1B2C3D4u);
  EXPECT_EQ(c, 0x0102030405060708ull);
  EXPECT_EQ(e, -2);
  EXPECT_EQ(f, -1.5f);
  EXPECT_EQ(g, 2.25);
  EXPECT_EQ(bs.GetNumberOfUnreadBits(), 0u);
}

// Bytes copied in at every bit offset, over a stream whose old bits are all ones, read back the
// same at that offset: bit for bit what one-bit-at-a-time copying gives, partial last byte included.
TEST(KitBitStream, BitCopiesAtEveryOffsetMatchBitByBitCopies) {
  // Past 64 bits, copies at an odd offset go eight bytes at a time.
  const u8 source[20] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x6E, 0x12, 0xF0, 0x0F, 0x99,
                         0x5A, 0xC3, 0x7E, 0x01, 0x80, 0xDB, 0x24, 0x66, 0xE7, 0x3B};
  for (u32 lead = 0; lead < 8; ++lead)
    for (u32 bits = 1; bits <= 160; ++bits)
      for (bool rightAligned : {true, false}) {
        SCOPED_TRACE(testing::Message() << lead << " " << bits << " " << rightAligned);
        // The bits of the copy, most significant first; a right-aligned last partial byte holds
        // its bits at the bottom.
        std::vector<bool> expected;
        for (u32 i = 0; i < lead; ++i) expected.push_back(i % 2 == 0);
        for (u32 i = 0; i < bits; ++i) {
          const u32 byte = i / 8, left = bits - byte * 8;
          const u32 bit = rightAligned && left < 8 ? (8 - left) + i % 8 : i % 8;
          expected.push_back((source[byte] >> (7 - bit)) & 1);
        }
        expected.push_back(true);

        BitStream bs;
        u8 ones[24];
        std::memset(ones, 0xFF, sizeof(ones));
        bs.WriteBits(ones, sizeof(ones) * 8);
        bs.ResetWritePointer();
        for (u32 i = 0; i < lead; ++i) bs.Write(i % 2 == 0);
        bs.WriteBits(source, bits, rightAligned);
        bs.Write1();
        ASSERT_EQ(bs.GetNumberOfBitsUsed(), expected.size());
        for (u32 i = 0; i < expected.size(); ++i)
          ASSERT_EQ(bool((bs.GetData()[i / 8] >> (7 - i % 8)) & 1), expected[i]) << i;

        bs.SetReadOffset(lead);
        u8 back[20] = {};
        ASSERT_TRUE(bs.ReadBits(back, bits, rightAligned));
        for (u32 byte = 0; byte < bits / 8; ++byte) EXPECT_EQ(back[byte], source[byte]) << byte;
        if (bits % 8) {
          const u32 keep = bits % 8;
          const u8 last = source[bits / 8];
          EXPECT_EQ(back[bits / 8], rightAligned ? u8(last & ((1u << keep) - 1)) : u8(last & ~(0xFFu >> keep)));
        }
      }
}

// A long stream written in runs of every length at every offset, through its growth from the
// built-in buffer to the heap and on, holds the bits one-at-a-time writing gives; read back from a
// block of exactly its size, runs ending at its last bit come back whole and one bit more is refused.
TEST(KitBitStream, RunsAcrossGrowthAndUpToTheLastBitMatchABitModel) {
  std::vector<bool> model;
  BitStream bs;
  u32 seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  std::vector<u8> run(16);
  while (model.size() < 9000) {
    const u32 bits = 1 + next() % 100;
    for (u8& b : run) b = u8(next());
    bs.WriteBits(run.data(), bits, false);
    for (u32 i = 0; i < bits; ++i) model.push_back((run[i / 8] >> (7 - i % 8)) & 1);
  }
  ASSERT_EQ(bs.GetNumberOfBitsUsed(), model.size());
  for (u32 i = 0; i < model.size(); ++i) ASSERT_EQ(bool((bs.GetData()[i / 8] >> (7 - i % 8)) & 1), model[i]) << i;

  // A heap block of exactly the stream's bytes: a read past it would be caught.
  const u32 bytes = bs.GetNumberOfBytesUsed();
  std::unique_ptr<u8[]> exact(new u8[bytes]);
  std::memcpy(exact.get(), bs.GetData(), bytes);
  const u32 total = bytes * 8;
  model.resize(total, false);
  for (u32 i = u32(bs.GetNumberOfBitsUsed()); i < total; ++i) model[i] = (exact[i / 8] >> (7 - i % 8)) & 1;
  BitStream view(exact.get(), bytes, false);
  std::vector<u8> back(bytes + 1);
  for (u32 bits = 1; bits <= 200; ++bits)
    for (u32 start : {total - bits, total - bits - (total - bits) % 8 + 3, 5u}) {
      if (start + bits > total) continue;
      SCOPED_TRACE(testing::Message() << start << " " << bits);
      view.SetReadOffset(start);
      std::fill(back.begin(), back.end(), u8(0));
      ASSERT_TRUE(view.ReadBits(back.data(), bits, false));
      for (u32 i = 0; i < bits; ++i) ASSERT_EQ(bool((back[i / 8] >> (7 - i % 8)) & 1), model[start + i]) << i;
      EXPECT_EQ(view.GetReadOffset(), start + bits);
    }
  for (u32 lead = 1; lead < 8; ++lead) {
    view.SetReadOffset(total - 130 + lead);
    EXPECT_FALSE(view.ReadBits(back.data(), 131));
    EXPECT_EQ(view.GetReadOffset(), total - 130 + lead);
  }
}

TEST(KitBitStream, AlignedIntegersAreNetworkOrderBytes) {
  BitStream bs;
  bs.Write(u8(0x81));
  bs.Write(u32(0x01020304));
  bs.Write(RakNetGUID(0x1122334455667788ull));
  EXPECT_EQ(Bytes(bs), (std::vector<u8>{0x81, 1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  u8 id;
  u32 v;
  RakNetGUID guid;
  guid.systemIndex = 7;
  ASSERT_TRUE(bs.Read(id) && bs.Read(v) && bs.Read(guid));
  EXPECT_EQ(guid.g, 0x1122334455667788ull);
  // A GUID off the wire has no system index.
  EXPECT_EQ(guid.systemIndex, 0xFFFF);
}

TEST(KitBitStream, ReadsPastTheEndFailAndReadNothing) {
  const u8 three[3] = {1, 2, 3};
  BitStream bs(three, 3, false);
  u8 first = 0;
  ASSERT_TRUE(bs.Read(first));
  u32 tooBig = 0xDEADBEEF;
  EXPECT_FALSE(bs.Read(tooBig));
  EXPECT_EQ(tooBig, 0xDEADBEEFu);
  EXPECT_EQ(bs.GetReadOffset(), 8u);
  u64 alsoTooBig = 0;
  EXPECT_FALSE(bs.Read(alsoTooBig));
  EXPECT_FALSE(bs.IgnoreBits(17));
  EXPECT_FALSE(bs.IgnoreBytes(0x40000000u));
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(bs.Read(out, 3));
  EXPECT_EQ(out[0], 'x');
  u16 rest = 0;
  EXPECT_TRUE(bs.Read(rest));
  EXPECT_EQ(rest, 0x0203);
  bool bit;
  EXPECT_FALSE(bs.Read(bit));
}

TEST(KitBitStream, WritingPastTheStackBufferAndOverBorrowedBytes) {
  BitStream bs;
  for (u32 k = 0; k < 1000; ++k) {
    bs.Write1();
    bs.Write(k);
  }
  for (u32 k = 0; k < 1000; ++k) {
    u32 v = 0;
    ASSERT_TRUE(bs.ReadBit());
    ASSERT_TRUE(bs.Read(v));
    ASSERT_EQ(v, k);
  }
  const u8 borrowed[2] = {0xAA, 0xBB};
  BitStream over(borrowed, 2, false);
  over.Write(u8(0xCC));  // copies before it writes: the borrowed bytes stay as they were
  EXPECT_EQ(borrowed[0], 0xAA);
  EXPECT_EQ(Bytes(over), (std::vector<u8>{0xAA, 0xBB, 0xCC}));
}

TEST(KitBitStream, SystemAddressIsKindFourInvertedAddressAndPort) {
  SystemAddress a;
  ASSERT_TRUE(a.FromString("192.168.1.20|61000"));
  BitStream bs;
  bs.Write(a);
  EXPECT_EQ(Bytes(bs), (std::vector<u8>{4, u8(~192), u8(~168), u8(~1), u8(~20), 0xEE, 0x48}));
  SystemAddress back;
  ASSERT_TRUE(bs.Read(back));
  EXPECT_EQ(back, a);
  EXPECT_STREQ(back.ToString(true), "192.168.1.20|61000");

  // Any other kind is refused and nothing is read.
  const u8 six[7] = {6, 0, 0, 0, 0, 0, 1};
  BitStream other(six, sizeof(six), false);
  EXPECT_FALSE(other.Read(back));
  EXPECT_EQ(other.GetReadOffset(), 0u);
  const u8 cut[5] = {4, 1, 2, 3, 4};
  BitStream shortOne(cut, sizeof(cut), false);
  EXPECT_FALSE(shortOne.Read(back));
}

TEST(KitBitStream, AddressTexts) {
  struct Case {
    const char* text;
    bool ok;
    u32 address;
    u16 port;
  } cases[] = {
      {"127.0.0.1", true, 0x7F000001u, 0},     {"127.0.0.1|80", true, 0x7F000001u, 80}, {"10.0.0.2:65535", true, 0x0A000002u, 65535},
      {"256.0.0.1", false, 0, 0},             {"1.2.3", false, 0, 0},                 {"1.2.3.4|65536", false, 0, 0},
      {"1.2.3.4.5", false, 0, 0},             {"a.b.c.d", false, 0, 0},               {"", false, 0, 0},
      {"1..3.4", false, 0, 0},
  };
  for (const Case& c : cases) {
    SystemAddress a;
    EXPECT_EQ(a.FromString(c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a.address, c.address) << c.text;
      EXPECT_EQ(a.port, c.port) << c.text;
    } else {
      EXPECT_FALSE(a.IsAssigned()) << c.text;
    }
  }
  RakNetGUID g;
  EXPECT_TRUE(g.FromString("18446744073709551614"));
  EXPECT_EQ(g.g, 18446744073709551614ull);
  EXPECT_FALSE(g.FromString("18446744073709551616"));
  EXPECT_FALSE(g.FromString("12a"));
}

TEST(KitRakString, RoundTripAndLengthsCheckedAgainstTheBitsLeft) {
  BitStream bs;
  bs.Write0();
  RakString("Quick Join 3").Serialize(&bs);
  RakString().Serialize(&bs);
  bs.ReadBit();
  RakString a, b;
  ASSERT_TRUE(a.Deserialize(&bs));
  ASSERT_TRUE(b.Deserialize(&bs));
  EXPECT_STREQ(a.C_String(), "Quick Join 3");
  EXPECT_TRUE(b.IsEmpty());

  // A length that promises more than remains reads nothing.
  const u8 lying[4] = {0x00, 0x10, 'a', 'b'};
  BitStream liar(lying, sizeof(lying), false);
  RakString kept("kept");
  EXPECT_FALSE(kept.Deserialize(&liar));
  EXPECT_STREQ(kept.C_String(), "kept");
  EXPECT_EQ(liar.GetReadOffset(), 0u);
  char small[3];
  const u8 three[5] = {0x00, 0x03, 'a', 'b', 'c'};
  BitStream fits(three, sizeof(three), false);
  EXPECT_FALSE(RakString::Deserialize(small, sizeof(small), &fits));
  char big[4];
  EXPECT_TRUE(RakString::Deserialize(big, sizeof(big), &fits));
  EXPECT_STREQ(big, "abc");
}

TEST(KitTable, RoundTripKeepsColumnsRowsAndCells) {
  Table t;
  EXPECT_EQ(t.AddColumn("Room name", Table::STRING), 0u);
  EXPECT_EQ(t.AddColumn("Used slots", Table::NUMERIC), 1u);
  EXPECT_EQ(t.AddColumn("Blob", Table::BINARY), 2u);
  EXPECT_EQ(t.AddColumn("Room", Table::POINTER), 3u);
  EXPECT_EQ(t.AddColumn("Used slots", Table::NUMERIC), 1u);
  int marker = 0;
  Table::Row* r = t.AddRow(7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(t.AddRow(7), nullptr);
  r->UpdateCell(0, "Quick Join 1");
  r->UpdateCell(1, 3.0);
  r->UpdateCell(2, 3, "\x00\x01\x02");
  r->UpdateCellPtr(3, &marker);
  t.AddRow(2)->UpdateCell(1, -1.0);

  BitStream bs;
  Table::SerializeTable(t, &bs);
  Table back;
  ASSERT_TRUE(Table::DeserializeTable(&bs, &back));
  EXPECT_EQ(bs.GetNumberOfUnreadBits(), 0u);
  ASSERT_EQ(back.GetColumnCount(), 4u);
  EXPECT_STREQ(back.ColumnName(1), "Used slots");
  EXPECT_EQ(back.GetColumnType(2), Table::BINARY);
  ASSERT_EQ(back.GetRowCount(), 2u);
  const Table::Row* row = back.GetRowByID(7);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->cells[0].GetText(), "Quick Join 1");
  EXPECT_EQ(row->cells[1].i, 3.0);
  EXPECT_EQ(row->cells[2].GetSize(), 3u);
  // A pointer means nothing in another process: it arrives empty.
  EXPECT_TRUE(row->cells[3].isEmpty);
  EXPECT_TRUE(back.GetRowByID(2)->cells[0].isEmpty);
}

TEST(KitTable, QueriesFilterRowsByNamedColumns) {
  Table t;
  t.AddColumn("Name", Table::STRING);
  t.AddColumn("Slots", Table::NUMERIC);
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  for (u32 k = 0; k < 4; ++k) {
    Table::Row* r = t.AddRow(k + 1);
    r->UpdateCell(0, names[k]);
    r->UpdateCell(1, double(k * 2));
  }
  Table::Cell four, beta;
  four.Set(4);
  beta.Set("beta");
  struct Case {
    const char* column;
    Table::FilterQueryType op;
    Table::Cell* value;
    std::vector<u32> rows;
  } cases[] = {
      {"Slots", Table::QF_EQUAL, &four, {3}},
      {"Slots", Table::QF_NOT_EQUAL, &four, {1, 2, 4}},
      {"Slots", Table::QF_GREATER_THAN, &four, {4}},
      {"Slots", Table::QF_GREATER_THAN_EQ, &four, {3, 4}},
      {"Slots", Table::QF_LESS_THAN, &four, {1, 2}},
      {"Slots", Table::QF_LESS_THAN_EQ, &four, {1, 2, 3}},
      {"Name", Table::QF_EQUAL, &beta, {2}},
      {"Name", Table::QF_NOT_EMPTY, nullptr, {1, 2, 3, 4}},
      {"Name", Table::QF_IS_EMPTY, nullptr, {}},
      {"Missing", Table::QF_NOT_EMPTY, nullptr, {}},
  };
  for (const Case& c : cases) {
    Table::FilterQuery q;
    std::strcpy(q.columnName, c.column);
    q.operation = c.op;
    q.cellValue = c.value;
    Table result;
    t.QueryTable(nullptr, 0, &q, 1, nullptr, 0, &result);
    std::vector<u32> got;
    for (const auto& [id, row] : result.GetRows()) got.push_back(id);
    EXPECT_EQ(got, c.rows) << c.column << " op " << int(c.op);
  }
}

TEST(KitTable, FilterQueryRoundTrip) {
  Table::Cell value, into;
  value.Set("DEATHMATCH");
  Table::FilterQuery q;
  std::strcpy(q.columnName, "PROPERTY_GAMEMODE");
  q.operation = Table::QF_EQUAL;
  q.cellValue = &value;
  q.cellType = Table::STRING;
  BitStream bs;
  Table::SerializeFilterQuery(q, &bs);
  Table::FilterQuery back;
  back.cellValue = &into;
  ASSERT_TRUE(Table::DeserializeFilterQuery(&bs, &back));
  EXPECT_STREQ(back.columnName, "PROPERTY_GAMEMODE");
  EXPECT_EQ(back.operation, Table::QF_EQUAL);
  EXPECT_STREQ(into.GetText(), "DEATHMATCH");
}

TEST(KitTable, CountsBeyondTheBitsLeftAreRefusedBeforeAnyMemory) {
  struct Case {
    const char* what;
    std::vector<u8> bytes;
  } cases[] = {
      {"65535 columns in four bytes", {0xFF, 0xFF, 0, 0}},
      {"a billion rows", {0, 0, 0x40, 0, 0, 0}},
      {"a column type past pointer", {0, 1, 0, 1, 'a', 9, 0, 0, 0, 0}},
      {"a text cell longer than what is left", {0, 1, 0, 1, 'a', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"a column named twice", {0, 2, 0, 1, 'a', 0, 0, 1, 'a', 0, 0, 0, 0, 0}},
      {"a column name with a NUL inside", {0, 1, 0, 2, 'a', 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    BitStream bs(c.bytes.data(), u32(c.bytes.size()), false);
    Table t;
    EXPECT_FALSE(Table::DeserializeTable(&bs, &t)) << c.what;
    EXPECT_EQ(t.GetColumnCount(), 0u) << c.what;
    EXPECT_EQ(bs.GetReadOffset(), 0u) << c.what;
  }
  // Wider than the reader allows.
  Table wide;
  for (int k = 0; k < 51; ++k) wide.AddColumn(("c" + std::to_string(k)).c_str(), Table::NUMERIC);
  BitStream bs;
  Table::SerializeTable(wide, &bs);
  Table t;
  EXPECT_FALSE(Table::DeserializeTable(&bs, &t, 50));
  bs.ResetReadPointer();
  EXPECT_TRUE(Table::DeserializeTable(&bs, &t, 51));
}

TEST(KitMessageIds, TheNumbersAndNamesTheGameAndServersShare) {
  const std::pair<u8, const char*> fixed[] = {
      {10, "ID_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY"}, {11, "ID_OUR_SYSTEM_REQUIRES_SECURITY"}, {12, "ID_PUBLIC_KEY_MISMATCH"},
      {16, "ID_CONNECTION_REQUEST_ACCEPTED"}, {17, "ID_CONNECTION_ATTEMPT_FAILED"}, {20, "ID_NO_FREE_INCOMING_CONNECTIONS"},
      {21, "ID_DISCONNECTION_NOTIFICATION"}, {22, "ID_CONNECTION_LOST"}, {23, "ID_CONNECTION_BANNED"},
      {24, "ID_INVALID_PASSWORD"}, {25, "ID_INCOMPATIBLE_PROTOCOL_VERSION"}, {26, "ID_IP_RECENTLY_CONNECTED"},
      {28, "ID_UNCONNECTED_PONG"}, {81, "ID_ROOMS_EXECUTE_FUNC"}, {82, "ID_ROOMS_LOGON_STATUS"},
      {83, "ID_ROOMS_HANDLE_CHANGE"}, {96, "ID_NAT_TYPE_DETECTION_RESULT"}, {120, "ID_RESERVED_1"},
      {124, "ID_RESERVED_5"}, {128, "ID_RESERVED_9"}, {129, "ID_USER_PACKET_GAME_MSG"},
      {130, "ID_CONNECTED_PONG_NOTHREAD"}, {131, "ID_CONNECTED_TYPE"}, {132, "ID_BALANCE_CONFIG_REQUEST"},
      {133, "ID_BALANCE_CONFIG_RESPONSE"}, {134, "ID_NAT_CLIENT_FINISHED"}, {135, "ID_BACKGROUND_FOREGROUND"},
      {136, "ID_SET_TIME_OUT"}, {137, "ID_GET_STATISTICS"}, {138, "ID_RESPONSE_STATISTICS"},
      {139, "ID_TWO_WAY_AUTHENTICATION_INCOMING_CHALLENGE_FAILURE_NOT_READY"},
      {140, "ID_TWO_WAY_AUTHENTICATION_OUTGOING_CHALLENGE_FAILURE_NOT_READY"}, {141, "ID_BALANCE_CONFIG_NOT_READY"},
      {142, "ID_CLOUD_GET_RESPONSE_NOT_READY"}, {143, "ID_DEVICE_GAME_INFO"}, {144, "ID_DEVICE_GAME_INFO_RESPONSE"},
      {145, "ID_SET_TIME_OUT_FOR_ALL"}, {146, "ID_NAT_CONFIGURATION_PARALLEL"}, {147, "ID_GET_STATISTICS_MONGO_ID"},
      {148, "ID_RESPONSE_STATISTICS_MONGO_ID"}, {149, "ID_GET_STATISTICS_MONGO_ID_24HOURS"},
      {150, "ID_RESPONSE_STATISTICS_MONGO_ID_24HOURS"}, {151, "ID_CLOUD_SERVER_TO_SERVER_NOTIFY_SOY_UN_LEADER"},
      {152, "ID_CLOUD_SERVER_TO_SERVER_RESPONSE_SOY_UN_LEADER"}, {153, "ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER"},
      {154, "ID_USER_PACKET_ENUM"},
  };
  for (const auto& [id, name] : fixed) {
    ASSERT_NE(GetMessageIdName(id), nullptr) << int(id);
    EXPECT_STREQ(GetMessageIdName(id), name);
  }
  // Ids named without a number sit below 120, each name once.
  std::set<std::string> names;
  for (u32 id = 0; id < 256; ++id) {
    const char* name = GetMessageIdName(u8(id));
    if (!name) continue;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  for (u8 id : {ID_ALREADY_CONNECTED, ID_NEW_INCOMING_CONNECTION, ID_NAT_PUNCHTHROUGH_FAILED, ID_NAT_PUNCHTHROUGH_SUCCEEDED,
                ID_NAT_TARGET_NOT_CONNECTED, ID_NAT_TARGET_UNRESPONSIVE, ID_NAT_CONNECTION_TO_TARGET_LOST,
                ID_NAT_ALREADY_IN_PROGRESS, ID_UNCONNECTED_PING})
    EXPECT_LT(id, 120);
  EXPECT_EQ(GetMessageIdName(155), nullptr);
  EXPECT_EQ(GetMessageIdName(255), nullptr);
}

}  // namespace
}  // namespace qoz::com::kit
