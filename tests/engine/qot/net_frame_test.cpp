// Engine message frames: the bytes written, and the receive buffer fed in every way a stream can
// cut them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qot/net/CNetMsgBuffer.h"
#include "qot/net/Net.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct NetFrame : ::testing::Test {
  qotNetMsgReg reg;
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(reg.Init(1));
  }
  void TearDown() override {
    reg = qotNetMsgReg();
    SetMaxNetFrameLength(kDefaultMaxNetFrameLength);
    CTempBuffer::DestroyPool();
    CHStrMgr::Shutdown();
  }
  std::vector<u8> Write(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool copy = false) {
    CDynamicMemOutputStream out;
    EXPECT_TRUE(WriteNetMsg(&out, desc, payload, flags, copy));
    return std::vector<u8>(out.mData, out.mData + out.mSize);
  }
  // Feeds the bytes in pieces and collects (id, payload size) of every message read.
  std::vector<std::pair<u16, s32>> Feed(CNetMsgBuffer& buffer, const std::vector<u8>& bytes, size_t piece) {
    std::vector<std::pair<u16, s32>> got;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t n = std::min(piece, bytes.size() - at);
      EXPECT_TRUE(buffer.Reserve(s32(n)));
      EXPECT_GE(buffer.GetFreeSize(), s32(n));
      std::memcpy(buffer.GetWriteArea(), bytes.data() + at, n);
      buffer.Commit(s32(n));
      for (qotNetMsgDesc desc = buffer.PeekMsg(); desc.IsValid(); desc = buffer.PeekMsg()) {
        const u8* header = nullptr;
        qotNetData payload;
        buffer.ReadMsg(&header, payload, piece % 2 == 1);
        got.emplace_back(desc.GetId(), payload.GetSize());
      }
    }
    return got;
  }
};

TEST_F(NetFrame, HeaderBytesAreIdFlagsLength) {
  const u8 five[5] = {10, 20, 30, 40, 50};
  const qotNetMsgDesc data = reg.FindMsgById(3);  // "ResMessagesTable": raw, variable
  for (bool copy : {false, true}) {
    const std::vector<u8> frame = Write(data, qotNetData::CreateWithData(nullptr, -2, five, 5), 2, copy);
    const std::vector<u8> expected = {0x03, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 10, 20, 30, 40, 50};
    EXPECT_EQ(frame, expected);
  }
  EXPECT_EQ(Write(reg.FindMsgById(14), qotNetData(), 0x10004), (std::vector<u8>{14, 0, 4, 0, 0, 0, 0, 0}));

  // Payloads that do not fit the description are not written.
  CDynamicMemOutputStream out;
  const s32 version = 7;
  EXPECT_FALSE(WriteNetMsg(&out, reg.FindMsgById(10), qotNetData(), 0, false));
  EXPECT_FALSE(WriteNetMsg(&out, reg.FindMsgById(10), qotNetData::CreateWithData(nullptr, -2, &version, 4), 0, false));
  EXPECT_TRUE(WriteNetMsg(&out, reg.FindMsgById(10), qotNetData::CreateTyped<int>(version), 0, false));

  CTempBuffer serialised(data, qotNetData::CreateWithData(nullptr, -2, five, 5), 2, false);
  ASSERT_NE(serialised.GetBytes(), nullptr);
  EXPECT_EQ(serialised.mSize, 13);
  EXPECT_EQ(serialised.GetBytes()[0], 3);
  CTempBuffer refused(reg.FindMsgById(10), qotNetData(), 0, false);
  EXPECT_EQ(refused.GetBytes(), nullptr);
  EXPECT_EQ(refused.mSize, -1);
}

TEST_F(NetFrame, FramesCutAtEveryLengthAreReadWholeAndInOrder) {
  const u8 bytes[40] = {1, 2, 3};
  const s32 version = 9;
  std::vector<u8> stream;
  auto add = [&](const std::vector<u8>& f) { stream.insert(stream.end(), f.begin(), f.end()); };
  add(Write(reg.FindMsgById(3), qotNetData::CreateWithData(nullptr, -2, bytes, 40), 0));
  add(Write(reg.FindMsgById(14), qotNetData(), 0));
  // An id the registry does not hold: skipped whole.
  add({200, 0, 0, 0, 3, 0, 0, 0, 14, 0, 0});
  // "NotifyPing" (12 bytes) arriving with 8: consumed with an empty payload.
  add({8, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  add(Write(reg.FindMsgById(10), qotNetData::CreateTyped<int>(version), 0));
  add(Write(reg.FindMsgById(3), qotNetData(qotNetData::Create(nullptr, -2)), 0));
  const std::vector<std::pair<u16, s32>> expected = {{3, 40}, {14, 0}, {8, 0}, {10, 4}, {3, 0}};
  for (size_t piece = 1; piece <= stream.size(); ++piece) {
    SCOPED_TRACE(piece);
    CNetMsgBuffer buffer;
    ASSERT_TRUE(buffer.Init(piece == 1 ? 0 : 16, reg));
    EXPECT_EQ(Feed(buffer, stream, piece), expected);
    EXPECT_EQ(buffer.GetReadPos(), buffer.GetWritePos());
    EXPECT_FALSE(buffer.HasError());
  }
}

TEST_F(NetFrame, ReserveMovesUnreadBytesOrGrowsToWhatIsNeeded) {
  CNetMsgBuffer buffer;
  ASSERT_TRUE(buffer.Init(16, reg));
  const std::vector<u8> frame = Write(reg.FindMsgById(14), qotNetData(), 0);
  std::memcpy(buffer.GetWriteArea(), frame.data(), 8);
  buffer.Commit(8);
  buffer.Commit(-1);
  buffer.Commit(9);
  EXPECT_EQ(buffer.GetWritePos(), 8);
  std::memcpy(buffer.GetWriteArea(), frame.data(), 4);
  buffer.Commit(4);
  const u8* header = nullptr;
  qotNetData payload;
  ASSERT_TRUE(buffer.PeekMsg().IsValid());
  EXPECT_TRUE(buffer.ReadMsg(&header, payload, false));
  // 4 unread bytes at 8: room for 12 after moving them to the front.
  ASSERT_TRUE(buffer.Reserve(12));
  EXPECT_EQ(buffer.GetCapacity(), 16);
  EXPECT_EQ(buffer.GetReadPos(), 0);
  EXPECT_EQ(buffer.GetWritePos(), 4);
  ASSERT_TRUE(buffer.Reserve(30));
  EXPECT_EQ(buffer.GetCapacity(), 34);
  EXPECT_FALSE(buffer.Reserve(0x7FFFFFFF));
}

TEST_F(NetFrame, FrameOverTheLimitIsAnErrorAndTheLimitIsASetting) {
  std::vector<u8> big(9000, 7);
  const qotNetData payload = qotNetData::CreateWithData(nullptr, -2, big.data(), s32(big.size()));
  const std::vector<u8> frame = Write(reg.FindMsgById(3), payload, 0);

  SetMaxNetFrameLength(8192);
  CDynamicMemOutputStream out;
  EXPECT_FALSE(WriteNetMsg(&out, reg.FindMsgById(3), payload, 0, false));
  CNetMsgBuffer buffer;
  ASSERT_TRUE(buffer.Init(64, reg));
  // The header alone is enough to know.
  std::vector<u8> hostile = {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(buffer.Reserve(8));
  std::memcpy(buffer.GetWriteArea(), hostile.data(), 8);
  buffer.Commit(8);
  EXPECT_FALSE(buffer.PeekMsg().IsValid());
  EXPECT_TRUE(buffer.HasError());
  const u8* header = nullptr;
  qotNetData none;
  EXPECT_FALSE(buffer.ReadMsg(&header, none, false));

  // The default takes the legitimate large frame.
  SetMaxNetFrameLength(kDefaultMaxNetFrameLength);
  CNetMsgBuffer large;
  ASSERT_TRUE(large.Init(16, reg));
  EXPECT_EQ(Feed(large, frame, 4096), (std::vector<std::pair<u16, s32>>{{3, 9000}}));
  EXPECT_FALSE(large.HasError());
}

}  // namespace
