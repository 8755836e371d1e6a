// Network data blocks: raw and typed appends, and resources and property tables packed behind the
// 20-byte header and read back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "ResTestDoc.h"
#include "qot/dtl/vector.h"
#include "qot/hash/md5.h"
#include "qot/net/qotNetData.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/EditRes.h"
#include "res/IOWriter.h"
#include "res/ResDigest.h"
#include "res/ResToPropTable.h"
#include "res/UtilTypesFill.h"
#include "res/resLock.h"
#include "support/PropHolderScope.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;

u32 Word(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

Node Doc() { return Dict({Id("Title"), S("Quill"), Id("count"), U(7), Id("list"), Arr({U(1), F(2.5f)})}); }

TEST(NetData, TypedBlocksTakeWholeRecordsAndRawBlocksTakeAnything) {
  struct TRecord8 {
    u8 b[8];
  };
  const u8 bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  qotNetData typed = qotNetData::Create(dtl::TypeId<TRecord8>::Get(), 8);
  EXPECT_TRUE(typed.Append(bytes, 12));
  EXPECT_FALSE(typed.Append(bytes, 4));
  EXPECT_TRUE(typed.Append(bytes + 4, 8));
  ASSERT_EQ(typed.GetSize(), 16);
  EXPECT_EQ(typed.GetItemCount(), 2);
  EXPECT_EQ(std::memcmp(typed.GetBuffer(), bytes, 8), 0);
  EXPECT_EQ(std::memcmp(typed.GetBuffer() + 8, bytes + 4, 8), 0);

  qotNetData raw = qotNetData::Create(nullptr, 0);
  EXPECT_TRUE(raw.Append(bytes, 3));
  EXPECT_TRUE(raw.Append(bytes, 12));
  EXPECT_EQ(raw.GetSize(), 15);

  EXPECT_FALSE(qotNetData::CreateWithData(dtl::TypeId<TRecord8>::Get(), 8, bytes, 4).IsValid());
  qotNetData empty;
  EXPECT_FALSE(empty.Append(bytes, 1));
  EXPECT_EQ(empty.GetTypeId(), &qot::kNetDataInvalidType);
  EXPECT_EQ(empty.GetExpectedSize(), -1);
  EXPECT_EQ(empty.GetBuffer(), nullptr);
  EXPECT_EQ(empty.GetSize(), 0);

  // Handles share one block.
  qotNetData copy = raw;
  copy.Append(bytes, 1);
  EXPECT_EQ(raw.GetSize(), 16);
}

TEST(NetData, ResourceBlockCarriesLengthAndOptionalDigestAndReadsBack) {
  CRes* doc = LoadDoc(Doc());
  ASSERT_NE(doc, nullptr);
  for (bool withDigest : {false, true}) {
    SCOPED_TRACE(withDigest);
    qotNetData block = qotNetData::CreateFromRes(*doc, 0, withDigest);
    ASSERT_TRUE(block.IsValid());
    EXPECT_EQ(block.GetTypeId(), dtl::TypeId<CRes>::Get());
    EXPECT_EQ(block.GetExpectedSize(), -2);
    EXPECT_EQ(block.GetItemCount(), 1);
    const u8* bytes = block.GetBuffer();
    EXPECT_EQ(u32(block.GetSize()), 20 + Word(bytes));
    EXPECT_EQ(Word(bytes + 24), u32(res::ECompressionType::NONE));
    u8 expected[16] = {};
    if (withDigest) {
      qot::MD5 md5;
      res::DigestRes(*doc, md5);
      qot::THashValue<4> digest;
      md5.Final(digest);
      for (u32 i = 0; i < 16; ++i) expected[i] = digest.Byte(i);
    }
    EXPECT_EQ(std::memcmp(bytes + 4, expected, 16), 0);

    CRes back;
    ASSERT_TRUE(block.ToRes(back));
    EXPECT_TRUE(back == *doc);
  }
  delete doc;
}

TEST(NetData, ResourceBlockReadingRefusesShortAndCorruptBlocksButIgnoresTheDigest) {
  CRes* doc = LoadDoc(Doc());
  ASSERT_NE(doc, nullptr);
  qotNetData block = qotNetData::CreateFromRes(*doc, 1, true);
  ASSERT_TRUE(block.IsValid());
  std::vector<u8> bytes(block.GetBuffer(), block.GetBuffer() + block.GetSize());

  // The digest is not checked: a changed one still loads.
  std::vector<u8> otherDigest = bytes;
  otherDigest[5] ^= 0xFF;
  CRes back;
  EXPECT_TRUE(qotNetData::CreateWithData(nullptr, -2, otherDigest.data(), s32(otherDigest.size())).ToRes(back));

  CRes none;
  EXPECT_FALSE(qotNetData::CreateWithData(nullptr, -2, bytes.data(), 19).ToRes(none));
  EXPECT_FALSE(qotNetData().ToRes(none));
  // Cut anywhere inside the resource: refused, the target left empty.
  for (size_t cut : {size_t(20), size_t(30), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    CRes target;
    EXPECT_FALSE(qotNetData::CreateWithData(nullptr, -2, bytes.data(), s32(cut)).ToRes(target));
    EXPECT_EQ(target.GetCellCount(), 0u);
  }
  delete doc;
}

// Tables travel through the type catalogue's writers and readers.
struct NetDataTable : qoz::test::PropHolderScope, ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    res::FillUtilTypes(mTypes);
  }
  qot::CUtilTypes mTypes;
};

TEST_F(NetDataTable, TableBlockIsZlibWithDigestAndReadsBack) {
  CPropTable table;
  table.Add<u32>(qot::HashStringNS("Score"), 12u);
  table.Add<u32>(qot::HashStringNS("Lives"), 3u);
  qotNetData block = qotNetData::CreateFromPropTable(table);
  ASSERT_TRUE(block.IsValid());
  EXPECT_EQ(block.GetTypeId(), dtl::TypeId<CPropTable>::Get());
  const u8* bytes = block.GetBuffer();
  EXPECT_EQ(u32(block.GetSize()), 20 + Word(bytes));
  EXPECT_EQ(Word(bytes + 24), u32(res::ECompressionType::ZLIB));
  const u8 zeros[16] = {};
  EXPECT_NE(std::memcmp(bytes + 4, zeros, 16), 0);

  CPropTable back;
  ASSERT_TRUE(block.ToPropTable(back));
  u32 score = 0, lives = 0, lives2 = 0;
  EXPECT_TRUE(back.GetValue(qot::HashStringNS("Score"), score));
  EXPECT_TRUE(back.GetValue(qot::HashStringNS("Lives"), lives));
  EXPECT_EQ(score, 12u);
  EXPECT_EQ(lives, 3u);

  // Only a table block reads as a table, and a short one not at all.
  CRes* doc = LoadDoc(Doc());
  CPropTable none;
  EXPECT_FALSE(qotNetData::CreateFromRes(*doc, 0, false).ToPropTable(none));
  EXPECT_FALSE(CPropTable::LoadFromNetBlock(none, bytes, 19));
  delete doc;

  // Against the receiver's known state only what changed travels; nothing changed, no block.
  CPropTable known;
  CPropTable current;
  current.Add<u32>(qot::HashStringNS("Score"), 12u);
  current.Add<u32>(qot::HashStringNS("Lives"), 3u);
  EXPECT_TRUE(qotNetData::CreateFromPropTable(current, &known).IsValid());
  EXPECT_FALSE(qotNetData::CreateFromPropTable(current, &known).IsValid());
  *current.GetValueW<u32>(1) = 2u;
  qotNetData delta = qotNetData::CreateFromPropTable(current, &known);
  ASSERT_TRUE(delta.IsValid());
  CPropTable changed;
  ASSERT_TRUE(delta.ToPropTable(changed));
  EXPECT_FALSE(changed.GetValue(qot::HashStringNS("Score"), score));
  EXPECT_TRUE(changed.GetValue(qot::HashStringNS("Lives"), lives2));
  EXPECT_EQ(lives2, 2u);
}

// The compressed stream of a table block, as a receiver reads it: the stream header, one deflate
// record ending the stream, then a second header and the record of an empty stream. Each record
// holds exactly what zlib writes at level 1 for those bytes in one go, however the writer fed them.
TEST_F(NetDataTable, TableBlockHoldsZlibsOwnBytesForTheTable) {
  for (u32 entries : {2u, 40u, 400u}) {
    CPropTable table;
    for (u32 i = 0; i < entries; ++i) {
      table.Add<u32>(qot::HashStringNS(("Score" + std::to_string(i)).c_str()), i * 7u);
      table.Add(qot::HashStringNS("Name"), "quill");
    }
    qotNetData block = qotNetData::CreateFromPropTable(table);
    ASSERT_TRUE(block.IsValid());
    const u8* bytes = block.GetBuffer();
    const u32 size = u32(block.GetSize());
    ASSERT_GE(size, 36u);
    ASSERT_EQ(Word(bytes + 24), u32(res::ECompressionType::ZLIB));
    std::vector<std::vector<u8>> records;
    u32 at = 28;
    for (int stream = 0; stream < 2; ++stream) {
      ASSERT_LE(at + 8, size);
      EXPECT_EQ(Word(bytes + at), 0x81001000u) << entries;
      const u32 length = Word(bytes + at + 4);
      ASSERT_LE(at + 8 + length, size);
      records.emplace_back(bytes + at + 8, bytes + at + 8 + length);
      at += 8 + length;
    }
    EXPECT_EQ(at, size) << entries;

    std::vector<u8> plain(1 << 20);
    uLongf plainSize = uLongf(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainSize, records[0].data(), uLong(records[0].size())), Z_OK);
    for (int stream = 0; stream < 2; ++stream) {
      const uLong in = stream == 0 ? uLong(plainSize) : 0;
      std::vector<u8> expected(compressBound(in) + 16);
      uLongf n = uLongf(expected.size());
      ASSERT_EQ(compress2(expected.data(), &n, plain.data(), in, 1), Z_OK);
      expected.resize(n);
      EXPECT_EQ(records[stream], expected) << entries << " " << stream;
    }
  }
}

// A block travels compressed, so it may be far smaller than what it holds: the size bound of a load
// follows the unpacked resource, and a table of long runs of zeros still reads back whole.
TEST_F(NetDataTable, HighlyCompressedTablesReadBackWhole) {
  CPropTable table;
  table.Add(qot::HashStringNS("zeros"), dtl::vector<float>(200000, 0.0f));
  for (u32 i = 0; i < 2000; ++i) table.Add(qot::HashStringNS(("z" + std::to_string(i)).c_str()), 0u);
  qotNetData block = qotNetData::CreateFromPropTable(table);
  ASSERT_TRUE(block.IsValid());
  ASSERT_LT(block.GetSize(), 40000);
  CPropTable back;
  ASSERT_TRUE(block.ToPropTable(back));
  ASSERT_NE(back.FindValue<dtl::vector<float>>(qot::HashStringNS("zeros")), nullptr);
  EXPECT_EQ(back.FindValue<dtl::vector<float>>(qot::HashStringNS("zeros"))->size(), 200000u);
  EXPECT_EQ(back.Size(), table.Size());
}

}  // namespace
