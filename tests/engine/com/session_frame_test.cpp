// Game-session frames on the wire: the bytes of a frame, what a receiver takes and drops, the
// relayed form, the scrambler and the 36-byte connection report.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ComTest.h"
#include "com/game_session/SessionFrame.h"
#include "com/kit/BitStream.h"

namespace {
using namespace qoz;
using namespace qoz::com;

struct SessionFrame : test::ComTest {
  comMsgReg reg;
  comMsgDesc none, var, fixed;
  const comMsgReg::TIdTableData kTable[3] = {{"Ping", 201}, {"Chat", 202}, {"Report", 203}};

  void SetUp() override {
    ComTest::SetUp();
    ASSERT_TRUE(reg.Init());
    reg.AddIdTable(kTable, 3);
    none = reg.FindMsg(HashStringNS("Ping"), nullptr, 0);
    var = reg.FindMsg(HashStringNS("Chat"), nullptr, qot::kNetDataVariable);
    fixed = reg.FindMsg(HashStringNS("Report"), dtl::TypeId<TResultConexion>::Get(), kConnectedTypeSize);
    ASSERT_TRUE(none.IsValid() && var.IsValid() && fixed.IsValid());
  }
  static qotNetData Bytes(const std::vector<u8>& b) {
    return qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, b.data(), s32(b.size()));
  }
  std::vector<u8> Build(const comMsgDesc& d, const qotNetData& payload, u16 flags, const kit::CEncripterMsg* s = nullptr,
                        u64 peer = 0) {
    CTempBuffer_comMsg out;
    if (!BuildFrame(d, payload, flags, kit::RakNetGUID(peer), s, out)) return {};
    return std::vector<u8>(out.GetBytes(), out.GetBytes() + out.GetLength());
  }
};

TEST_F(SessionFrame, AFrameIsItsHeaderThenItsPayload) {
  // Without payload: 8 bytes, so the direct packet is 9: 129, id, flags, four zeros.
  EXPECT_EQ(Build(none, qotNetData(), 0), (std::vector<u8>{201, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Build(none, qotNetData(), 2), (std::vector<u8>{201, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Build(var, Bytes({7, 8, 9}), 0x1234), (std::vector<u8>{202, 0, 0x34, 0x12, 3, 0, 0, 0, 7, 8, 9}));
  EXPECT_EQ(Build(comMsgDesc(), qotNetData(), 0), (std::vector<u8>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  // A payload that does not fit its descriptor, and one no receiver would take, build nothing.
  EXPECT_TRUE(Build(none, Bytes({1}), 0).empty());
  EXPECT_EQ(Build(var, qotNetData(), 0).size(), 8u);
  EXPECT_TRUE(Build(fixed, qotNetData::CreateWithData(dtl::TypeId<TResultConexion>::Get(), 35, std::vector<u8>(35).data(), 35), 0).empty());
  EXPECT_TRUE(Build(var, Bytes(std::vector<u8>(kMaxSessionFrameBytes - 7)), 0).empty());
  EXPECT_EQ(Build(var, Bytes(std::vector<u8>(kMaxSessionFrameBytes - 8)), 0).size(), kMaxSessionFrameBytes);
  // Four frames may be held at once, no fifth.
  CTempBuffer_comMsg held[4];
  for (CTempBuffer_comMsg& h : held) ASSERT_TRUE(BuildFrame(none, qotNetData(), 0, kit::RakNetGUID(1), nullptr, h));
  CTempBuffer_comMsg fifth;
  EXPECT_FALSE(BuildFrame(none, qotNetData(), 0, kit::RakNetGUID(1), nullptr, fifth));
  EXPECT_EQ(fifth.GetLength(), -1);
}

TEST_F(SessionFrame, AReceiverTakesOnlyWholeKnownFramesOfTheRightSize) {
  struct TCase {
    const char* what;
    std::vector<u8> frame;
    bool ok;
    s32 payload;  // bytes handed on, -1 none
  };
  std::vector<u8> report = {203, 0, 0, 0, 36, 0, 0, 0};
  report.resize(8 + 36);
  std::vector<u8> shortReport = {203, 0, 0, 0, 35, 0, 0, 0};
  shortReport.resize(8 + 35);
  const TCase cases[] = {
      {"no payload", {201, 0, 0, 0, 0, 0, 0, 0}, true, -1},
      {"no payload, bytes after it ignored", {201, 0, 0, 0, 0, 0, 0, 0, 5, 5}, true, -1},
      {"flags half set: still the same message", {201, 0, 7, 0x80, 0, 0, 0, 0}, true, -1},
      {"length 3 of 10 bytes", {202, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, 3},
      {"length past the bytes", {202, 0, 0, 0, 11, 0, 0, 0, 1, 2, 3}, false, -1},
      {"length near 2^32", {202, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}, false, -1},
      {"seven bytes", {201, 0, 0, 0, 0, 0, 0}, false, -1},
      {"unknown id", {204, 0, 0, 0, 0, 0, 0, 0}, false, -1},
      {"id 0xFFFF", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, false, -1},
      {"fixed 36 of 36", report, true, 36},
      {"fixed 35 of 36", shortReport, false, -1},
      {"fixed 0 of 36", {203, 0, 0, 0, 0, 0, 0, 0}, false, -1},
  };
  for (const TCase& c : cases) {
    const u8* header = nullptr;
    comMsgDesc desc;
    qotNetData payload;
    const bool ok = ReadFrame(reg, u32(c.frame.size()), c.frame.data(), &header, desc, payload, 9, nullptr);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(ReadFrameHeader(reg, u32(c.frame.size()), c.frame.data()).IsValid(),
              c.frame.size() >= 8 && std::string(c.what).find("unknown") == std::string::npos &&
                  std::string(c.what).find("past") == std::string::npos && std::string(c.what).find("2^32") == std::string::npos &&
                  std::string(c.what).find("0xFFFF") == std::string::npos)
        << c.what;
    if (!ok) continue;
    EXPECT_EQ(header, c.frame.data()) << c.what;
    EXPECT_EQ(payload.IsValid() ? payload.GetSize() : -1, c.payload) << c.what;
    if (c.payload == 3) EXPECT_EQ(std::memcmp(payload.GetBuffer(), "\x01\x02\x03", 3), 0);
  }
  // Nothing past the frame limit is read, however it is made.
  std::vector<u8> big = {202, 0, 0, 0, 0, 0, 1, 0};
  big.resize(8 + 65536);
  const u8* header = nullptr;
  comMsgDesc desc;
  qotNetData payload;
  EXPECT_FALSE(ReadFrame(reg, u32(big.size()), big.data(), &header, desc, payload, 9, nullptr));
  EXPECT_FALSE(ReadFrame(reg, 12, nullptr, &header, desc, payload, 9, nullptr));
  EXPECT_EQ(header, nullptr);
}

TEST_F(SessionFrame, ScrambledPayloadsAreTheirBytesXorOneKeyByteAndHeadersStayClear) {
  const u64 a = 0x1111222233334444ull, b = 0x9999AAAABBBBCCCCull;
  kit::CEncripterMsg sa, sb;
  ASSERT_TRUE(sa.Init(a, kit::CEncripterMsg::SeedForRoom(5)));
  ASSERT_TRUE(sb.Init(b, kit::CEncripterMsg::SeedForRoom(5)));
  // Every byte of the table is one of 1 to 255, and both ends of the link pick the same key.
  for (u32 i = 0; i < sa.GetLength(); ++i) ASSERT_NE(sa.GetTable()[i], 0) << i;
  EXPECT_EQ(std::memcmp(sa.GetTable(), sb.GetTable(), sa.GetLength()), 0);
  const u8 key = sa.KeyByte(b);
  EXPECT_EQ(key, sb.KeyByte(a));
  EXPECT_EQ(key, sa.GetTable()[(a + b) % kit::CEncripterMsg::kTableLength]);
  EXPECT_EQ(sa.KeyByte(b, 3), sa.GetTable()[(a + b + 3) % kit::CEncripterMsg::kTableLength]);
  // Another room's table differs; a seed of 0 still makes a table.
  kit::CEncripterMsg other, zero;
  ASSERT_TRUE(other.Init(a, kit::CEncripterMsg::SeedForRoom(6)));
  EXPECT_NE(std::memcmp(sa.GetTable(), other.GetTable(), sa.GetLength()), 0);
  ASSERT_TRUE(zero.Init(a, 0));

  const qotNetData payload = Bytes({1, 2, 3, 0, 255});
  const std::vector<u8> wire = Build(var, payload, 2, &sa, b);
  ASSERT_EQ(wire.size(), 13u);
  EXPECT_EQ(std::vector<u8>(wire.begin(), wire.begin() + 8), (std::vector<u8>{202, 0, 2, 0, 5, 0, 0, 0}));
  const u8 plain[] = {1, 2, 3, 0, 255};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(wire[8 + i], u8(plain[i] ^ key)) << i;
  EXPECT_EQ(std::memcmp(payload.GetBuffer(), plain, 5), 0);
  const u8* header = nullptr;
  comMsgDesc desc;
  qotNetData got;
  ASSERT_TRUE(ReadFrame(reg, u32(wire.size()), wire.data(), &header, desc, got, a, &sb));
  ASSERT_EQ(got.GetSize(), 5);
  EXPECT_EQ(std::memcmp(got.GetBuffer(), plain, 5), 0);
  // The wire bytes themselves are left as they came.
  EXPECT_EQ(wire[8], u8(1 ^ key));
}

TEST_F(SessionFrame, ARelayedBlockIsCheckedBeforeItIsRead) {
  const std::vector<u8> frame = {202, 0, 0, 0, 2, 0, 0, 0, 4, 5};
  std::vector<u8> out(kMaxSessionFrameBytes + 1);
  u32 length = 0;
  {
    kit::BitStream block;
    WriteRelayedFrame(block, frame.data(), u32(frame.size()));
    // The count is big-endian, in bits.
    EXPECT_EQ(std::vector<u8>(block.GetData(), block.GetData() + 4), (std::vector<u8>{0, 0, 0, 80}));
    ASSERT_TRUE(ReadRelayedFrame(block, out.data(), u32(out.size()), length));
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + length), frame);
  }
  struct TCase {
    u32 bits;
    u32 present;
  } refused[] = {{81, 10}, {0xFFFFFFF8u, 10}, {65536 * 8, 65536}};
  for (const TCase& c : refused) {
    kit::BitStream block;
    block.Write(c.bits);
    std::vector<u8> body(c.present, 0xAB);
    block.WriteAlignedBytes(body.data(), u32(body.size()));
    std::fill(out.begin(), out.end(), 0);
    EXPECT_FALSE(ReadRelayedFrame(block, out.data(), u32(out.size()), length)) << c.bits;
    EXPECT_EQ(out[0], 0) << "nothing read for " << c.bits;
  }
  // The biggest legitimate frame passes.
  std::vector<u8> biggest(kMaxSessionFrameBytes, 1);
  kit::BitStream block;
  WriteRelayedFrame(block, biggest.data(), u32(biggest.size()));
  ASSERT_TRUE(ReadRelayedFrame(block, out.data(), u32(out.size()), length));
  EXPECT_EQ(length, kMaxSessionFrameBytes);
}

TEST_F(SessionFrame, TheConnectionReportHasOneFixedLayout) {
  TResultConexion r;
  r.guid = kit::RakNetGUID(0x0102030405060708ull);
  r.guid.systemIndex = 0x0A0B;
  r.address = kit::SystemAddress("127.0.0.1", 0x1234);
  r.address.systemIndex = 3;
  r.result = 4;
  u8 bytes[kConnectedTypeSize];
  WriteConnectedType(bytes, r);
  const std::vector<u8> expected = {8, 7, 6, 5, 4, 3, 2, 1, 0x0B, 0x0A, 0, 0, 1, 0, 0, 127, 0x34, 0x12, 3, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(std::vector<u8>(bytes, bytes + kConnectedTypeSize), expected);
  TResultConexion back;
  ASSERT_TRUE(ReadConnectedType(bytes, kConnectedTypeSize, back));
  EXPECT_EQ(back.guid.g, r.guid.g);
  EXPECT_EQ(back.guid.systemIndex, 0x0A0B);
  EXPECT_EQ(back.address, r.address);
  EXPECT_EQ(back.result, 4);
  EXPECT_FALSE(ReadConnectedType(bytes, 35, back));
  EXPECT_FALSE(ReadConnectedType(bytes, 0, back));
  bytes[32] = 8;
  EXPECT_FALSE(ReadConnectedType(bytes, kConnectedTypeSize, back));
  const qotNetData data = MakeConnectedTypeData(r);
  EXPECT_EQ(data.GetSize(), kConnectedTypeSize);
  EXPECT_EQ(data.GetTypeId(), dtl::TypeId<TResultConexion>::Get());
}

}  // namespace
