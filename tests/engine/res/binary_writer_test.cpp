// The writer's output, checked byte by byte where the format fixes it and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ResTestDoc.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/IOWriter.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using res::ECompressionType;

std::vector<u8> Save(const CRes& res, ECompressionType type = ECompressionType::NONE, bool* ok = nullptr) {
  qot::CDynamicMemOutputStream out;
  res::IOWriter writer;
  const bool saved = writer.Save(&out, res, type);
  if (ok) *ok = saved;
  return std::vector<u8>(out.mData, out.mData + out.mSize);
}

u32 Word(const std::vector<u8>& f, size_t at) {
  u32 v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}

size_t Find(const std::vector<u8>& f, const std::string& text) {
  auto it = std::search(f.begin(), f.end(), text.begin(), text.end());
  return it == f.end() ? std::string::npos : size_t(it - f.begin());
}

Node SampleDoc() {
  return Dict({Id("Title"), S("The Quillbrawler"),
               Id("MixedCase"), Us({1, 2, 3}),
               Id("weights"), Fs({0.5f, -1.25f}),
               Id("deltas"), Is({-1, 4}),
               Id("icon"), File("GUI/Icons/Sword.PNG"),
               Id("raw"), Bin(3, {1, 2, 3, 4, 5, 6}),
               Id("list"), Arr({U(1), Dict({S("inner"), F(2.0f).Label("two")}), Null()}),
               Id("call"), Fn("Spawn", {Id("orc"), I(-3)}),
               Id("again"), Ref("two")});
}

TEST(BinaryWriter, SavedResourceReadsBackEqualInEveryCompression) {
  CRes* doc = LoadDoc(SampleDoc());
  ASSERT_NE(doc, nullptr);
  for (ECompressionType type : {ECompressionType::NONE, ECompressionType::ZLIB, ECompressionType::LZV4}) {
    SCOPED_TRACE(u32(type));
    bool ok = false;
    const std::vector<u8> file = Save(*doc, type, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Word(file, 0), 0x515A4231u);  // "1BZQ"
    EXPECT_EQ(Word(file, 4), u32(type));
    CRes back;
    ASSERT_TRUE(Load(file, back));
    EXPECT_TRUE(back == *doc);
    resLock root(&back);
    EXPECT_STREQ(root.DictFind("title").GetString(), "The Quillbrawler");
    EXPECT_FLOAT_EQ(root.DictFind("again").AsFloat(0), 2.0f);
    EXPECT_EQ(root.DictFind("icon").AsFileId(resFileId()), resFileId("gui/icons/sword.png"));
  }
  delete doc;
}

TEST(BinaryWriter, WritesCtx4WithLowerCaseIdsAndOneEntryPerString) {
  CRes* doc = LoadDoc(SampleDoc());
  ASSERT_NE(doc, nullptr);
  const std::vector<u8> file = Save(*doc);
  EXPECT_EQ(Find(file, "CTX4"), 8u);
  const u32 own = Word(file, 12), files = Word(file, 16), fns = Word(file, 20), stored = Word(file, 24);
  EXPECT_EQ(own, 10u);  // the ids the cells name, "orc" included
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(fns, 1u);
  EXPECT_EQ(stored, own + 3 + 1);  // folder, name, extension, function name
  EXPECT_NE(Find(file, "mixedcase"), std::string::npos);
  EXPECT_EQ(Find(file, "MixedCase"), std::string::npos);
  EXPECT_NE(Find(file, "gui/icons/"), std::string::npos);
  // Records, then the pad (the remainder of their size by 4), the indices, then the data tag.
  size_t at = 28;
  u32 recordBytes = 0;
  for (u32 k = 0; k < stored; ++k) {
    const u32 length = Word(file, at + 4);
    EXPECT_EQ(Word(file, at), qot::StringHash(reinterpret_cast<const char*>(file.data() + at + 8)));
    EXPECT_EQ(file[at + 8 + length], 0);
    at += length + 9;
    recordBytes += length + 9;
  }
  at += recordBytes % 4;
  EXPECT_EQ(file[at + 3], stored - 1);  // the function's name came last
  EXPECT_EQ(Find(file, "DAT0"), at + 4);
  delete doc;
}

TEST(BinaryWriter, FileIdPartsReuseTheContextsIds) {
  CRes* doc = LoadDoc(Dict({Id("data/"), File("data/x.y"), Id("x"), U(1)}));
  ASSERT_NE(doc, nullptr);
  const std::vector<u8> file = Save(*doc);
  EXPECT_EQ(Word(file, 12), 2u);
  EXPECT_EQ(Word(file, 24), 3u);  // "data/", "x", "y"
  CRes back;
  ASSERT_TRUE(Load(file, back));
  EXPECT_TRUE(back == *doc);
  delete doc;
}

TEST(BinaryWriter, IndexWidthGrowsPast255Entries) {
  for (u32 ownIds : {252u, 253u}) {
    std::vector<Node> kv;
    for (u32 k = 0; k < ownIds; ++k) {
      kv.push_back(Id("key" + std::to_string(k)));
      kv.push_back(k == 0 ? File("f/g.h") : U(k));
    }
    CRes* doc = LoadDoc(Dict(kv));
    ASSERT_NE(doc, nullptr);
    const std::vector<u8> file = Save(*doc);
    const u32 stored = Word(file, 24);
    ASSERT_EQ(stored, ownIds + 3);
    size_t at = 28;
    u32 recordBytes = 0;
    for (u32 k = 0; k < stored; ++k) {
      const u32 size = Word(file, at + 4) + 9;
      at += size;
      recordBytes += size;
    }
    at += recordBytes % 4;
    const u32 width = stored <= 255 ? 1 : 2;
    EXPECT_EQ(Find(file, "DAT0"), at + 3 * width) << stored;
    CRes back;
    ASSERT_TRUE(Load(file, back));
    EXPECT_TRUE(back == *doc);
    delete doc;
  }
}

TEST(BinaryWriter, DataBlockIsPaddedToFourBytes) {
  // 4 raw bytes and a 1-byte string area.
  CRes* doc = LoadDoc(Dict({Id("a"), Us({7}), Id("b"), S("")}));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetRawBytes() + doc->GetStrBytes(), 5u);
  const std::vector<u8> file = Save(*doc);
  const size_t data = Find(file, "DAT0");
  const size_t expected = data + 24 + 4 * (doc->GetPtrCount() + doc->GetStrPtrCount()) + 8 * doc->GetCellCount() + 5 + 3;
  ASSERT_EQ(file.size(), expected);
  EXPECT_EQ(file[expected - 4], 0);  // the string's NUL
  EXPECT_EQ(std::vector<u8>(file.end() - 3, file.end()), std::vector<u8>(3, 0));
  // Offsets are written from the start of each area.
  EXPECT_EQ(Word(file, data + 24), 0u);
  EXPECT_EQ(Word(file, data + 28), 0u);
  delete doc;
}

// Accepts the first limit bytes, then nothing.
struct ShortSink : qot::IOutputStream {
  explicit ShortSink(u32 n) : limit(n) {}
  u32 Write(const void*, u32 n) override {
    const u32 take = n < limit - used ? n : limit - used;
    used += take;
    return take;
  }
  u32 limit;
  u32 used = 0;
};

TEST(BinaryWriter, RefusesWhatItCannotWrite) {
  CRes* doc = LoadDoc(SampleDoc());
  ASSERT_NE(doc, nullptr);
  bool ok = true;
  const std::vector<u8> full = Save(*doc, ECompressionType::NONE, &ok);
  ASSERT_TRUE(ok);
  res::IOWriter writer;
  for (u32 limit : {0u, 3u, 8u, 30u, u32(full.size() / 2), u32(full.size() - 1)}) {
    ShortSink sink(limit);
    EXPECT_FALSE(writer.Save(&sink, *doc, ECompressionType::NONE)) << limit;
  }
  ShortSink enough(u32(full.size()));
  EXPECT_TRUE(writer.Save(&enough, *doc, ECompressionType::NONE));

  // LZMA and unknown tags fail after the two header words.
  std::vector<u8> lzma = Save(*doc, ECompressionType::LZMA, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lzma.size(), 8u);
  Save(*doc, ECompressionType(0x41424344), &ok);
  EXPECT_FALSE(ok);
  // A compressed file whose end cannot be written is a failure too.
  ShortSink cut(20);
  EXPECT_FALSE(writer.Save(&cut, *doc, ECompressionType::ZLIB));

  CRes noContext;
  Save(noContext, ECompressionType::NONE, &ok);
  EXPECT_FALSE(ok);
  CRes noCells;
  noCells.SetContext(cfg::CreateObject<res::CResContext>(0));
  Save(noCells, ECompressionType::NONE, &ok);
  EXPECT_FALSE(ok);

  std::string longId(1024, 'q');
  CRes* big = LoadDoc(Dict({Id(longId), U(1)}));
  ASSERT_EQ(big, nullptr);  // the reader refuses such a record as well
  CRes withLong(*doc);
  withLong.GetContext()->mIds[0] = qot::HashStringNS(longId.c_str());
  Save(withLong, ECompressionType::NONE, &ok);
  EXPECT_FALSE(ok);
  withLong.GetContext()->mIds[0] = qot::HashStringNS(longId.substr(1).c_str());
  Save(withLong, ECompressionType::NONE, &ok);
  EXPECT_TRUE(ok);
  delete doc;
}

// The fuzzer's seeds were written by this writer; they must stay readable and stable.
TEST(BinaryWriter, FuzzSeedsLoadAndSaveToTheSameBytes) {
  std::string dir = QOZ_TEST_DATA;  // ".../tests/data"
  dir = dir.substr(0, dir.rfind('/')) + "/fuzz/corpus/binary_resource/";
  for (const char* name : {"document_plain.qzb", "document_zlib.qzb", "document_lz4.qzb", "empty_dict.qzb", "nested.qzb"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir + name, std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    CRes res;
    ASSERT_TRUE(Load(file, res));
    const ECompressionType type = ECompressionType(Word(file, 4));
    EXPECT_EQ(Save(res, type), file);
  }
}

}  // namespace
