// Binary resources written byte by byte from the format, decoded and walked through locks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ResTestDoc.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CResLock.h"
#include "res/IOReader.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;

constexpr u32 kNONE = 0x4E4F4E45, kLZMA = 0x4C5A4D41, kLZV4 = 0x4C5A5634, kZLIB = 0x5A4C4942;

// The sample document, root first:
//  0 dict(9) -> 1
//  1 "name" 2 "Quill" | 3 "hp" 4 100 | 5 "speed" 6 2.5 | 7 "pos" 8 floats{1,2,3}
//  9 "items" 10 array(2) -> 19 | 11 "tex" 12 file id 0 | 13 "blob" 14 bin w2 x3
// 15 "fn" 16 spin(1) -> 21 (an array of one cell where the context has no functions)
// 17 "alias" 18 ref -> 4 | 19 int -7 | 20 id "sword" | 21 uint 9
const std::vector<std::string> kOwnIds = {"name", "hp", "speed", "pos", "items", "sword", "tex", "blob", "fn", "alias"};

struct Sample {
  const char* magic = "1BZQ";
  u32 compression = kNONE;
  const char* ctx = "CTX4";
  u32 stored = 14;  // id records in the file: the 10 own ids, 4 for the file id and function, fillers
  const char* data = "DAT0";
  bool hasFns() const { return std::string(ctx) != "CNTX" && std::string(ctx) != "CTX1"; }
};

struct Built {
  std::vector<u8> file;
  size_t dataHeader = 0, offsets = 0, cells = 0, raw = 0, strings = 0, context = 0;
};

u32 WidthFor(const std::string& ctx, u32 stored) {
  const bool old = ctx == "CTX1" || ctx == "CTX2";
  if (stored <= (old ? 256u : 255u)) return 1;
  if (stored < (old ? 65537u : 65536u)) return 2;
  return 4;
}

Built BuildSample(const Sample& s) {
  Bytes body;
  const std::string ctx = s.ctx;
  body.Tag(s.ctx);
  if (ctx == "CNTX") {
    body.U32(u32(kOwnIds.size())).U32(1);
    for (const std::string& id : kOwnIds) body.Text(id);
    body.Text("data/tex/hero.png");
  } else {
    std::vector<std::string> table = kOwnIds;
    for (const char* extra : {"data/tex/", "hero", "png", "spin"}) table.push_back(extra);
    char name[32];
    while (table.size() < s.stored) {
      std::snprintf(name, sizeof name, "filler%06u", u32(table.size()));
      table.push_back(name);
    }
    body.U32(u32(kOwnIds.size())).U32(1);
    if (ctx != "CTX1") body.U32(1);
    body.U32(u32(table.size()));
    u32 recordBytes = 0;
    for (const std::string& id : table) {
      body.IdRecord(id);
      recordBytes += u32(id.size()) + 9;
    }
    if (ctx == "CTX3" || ctx == "CTX4")
      for (u32 k = 0; k < recordBytes % 4; ++k) body.U8(0);
    const u32 w = WidthFor(ctx, u32(table.size()));
    body.Index(10, w).Index(11, w).Index(12, w);
    if (ctx != "CTX1") body.Index(13, w);
  }

  const bool old = std::string(s.data) == "DATA";
  // Old headers: type in bits 28-31, width in bits 21-27, count in bits 0-20.
  auto hdr = [&](u32 type, u32 count, u32 width = 0) { return old ? (type << 28 | width << 21 | count) : Hdr(type, count); };
  auto wval = [&](u32 width, u32 low) { return old ? low : (width << 24 | low); };
  std::vector<std::pair<u32, u32>> cells = {
      {hdr(3, 9), 1},
      {hdr(6, 0), 0}, {hdr(5, 5), 0},
      {hdr(6, 0), 1}, {hdr(0, 0), 100},
      {hdr(6, 0), 2}, {hdr(2, 0), FloatBits(2.5f)},
      {hdr(6, 0), 3}, {hdr(2, 3, 4), 0},
      {hdr(6, 0), 4}, {hdr(4, 2), wval(0, 9)},
      {hdr(6, 0), 6}, {hdr(7, 0), 0},
      {hdr(6, 0), 7}, {hdr(4, 3, 2), wval(2, 1)},
      {hdr(6, 0), 8}, s.hasFns() ? std::pair<u32, u32>{hdr(9, 1), wval(0, 5)} : std::pair<u32, u32>{hdr(4, 1), wval(0, 5)},
      {hdr(6, 0), 9}, {hdr(10, 0), u32(-14)},
      {hdr(1, 0), u32(-7)}, {hdr(6, 0), 5},
      {hdr(0, 0), 9},
  };
  Built b;
  const size_t contextEnd = body.size();
  body.Tag(s.data).U32(u32(cells.size())).U32(2).U32(1).U32(20).U32(6);
  const size_t offsets = body.size();
  body.U32(0).U32(12).U32(0);
  const size_t cellPos = body.size();
  for (auto& c : cells) body.U32(c.first).U32(c.second);
  const size_t rawPos = body.size();
  body.U32(FloatBits(1)).U32(FloatBits(2)).U32(FloatBits(3));
  body.Raw({1, 0, 2, 0, 3, 0, 0, 0});
  const size_t strPos = body.size();
  body.Text("Quill");
  body.U8(0).U8(0);  // 20 + 6 bytes of raw data and strings, padded to 28

  Bytes out;
  out.Tag(s.magic);
  if (std::string(s.magic) == "1BZQ") out.U32(s.compression);
  const size_t prefix = out.size();
  if (s.compression == kZLIB || s.compression == kLZV4) {
    qot::CDynamicMemOutputStream mem;
    {
      qot::CCompressedOutputStream z(&mem, qot::kCompressionNormal,
                                     s.compression == kZLIB ? qot::kCompressionZlib : qot::kCompressionLZ4);
      z.Write(body.b.data(), u32(body.size()));
      z.Finish();
    }
    out.b.insert(out.b.end(), mem.mData, mem.mData + mem.mSize);
  } else {
    out.Raw(body.b);
  }
  b.file = out.b;
  b.context = prefix;
  b.dataHeader = prefix + contextEnd;
  b.offsets = prefix + offsets;
  b.cells = prefix + cellPos;
  b.raw = prefix + rawPos;
  b.strings = prefix + strPos;
  return b;
}

// Records the walk as text.
struct Recorder : res::IResVisitor {
  std::string log;
  bool stopAtRef = true;
  bool Begin(const res::CResData*) override { log += "<"; return true; }
  bool BeginDict(const res::CResData*) override { log += "{"; return true; }
  bool EndDict(const res::CResData*) override { log += "}"; return true; }
  bool BeginArray(const res::CResData*) override { log += "["; return true; }
  bool EndArray(const res::CResData*) override { log += "]"; return true; }
  bool BeginRef(const res::CResData*) override { log += "&"; return !stopAtRef; }
  bool EndRef(const res::CResData*) override { log += "/"; return true; }
  bool BeginFunction(const res::CResData*) override { log += "("; return true; }
  bool EndFunction(const res::CResData*) override { log += ")"; return true; }
  bool Key(const res::CResData*) override { log += "k"; return true; }
  bool Value(const res::CResData* c) override { log += char('0' + c->GetType() % 10); return true; }
  bool End() override { log += ">"; return true; }
};

void ExpectSample(CRes& res, bool hasFns) {
  ASSERT_EQ(res.GetCellCount(), 22u);
  ASSERT_NE(res.GetContext(), nullptr);
  EXPECT_EQ(res.GetContext()->mIds.size(), 10u);  // cut back to the context's own ids
  EXPECT_EQ(res.GetContext()->mFns.size(), hasFns ? 1u : 0u);
  resLock root(&res);
  ASSERT_TRUE(root.IsValid());
  EXPECT_TRUE(root.IsRoot());
  EXPECT_EQ(root.GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(root.GetSize(), 9u);
  EXPECT_STREQ(root.DictFind("name").GetString(), "Quill");
  EXPECT_EQ(root.DictFind("name").GetSize(), 5u);
  EXPECT_EQ(root.DictFind("HP").AsUInt(0), 100u);
  EXPECT_FLOAT_EQ(root.DictFind("speed").AsFloat(0), 2.5f);
  EXPECT_EQ(root.DictFind("pos").AsVec3({}), GVec3<float>(1, 2, 3));
  resLock items = root.DictFind("items");
  EXPECT_EQ(items.GetSize(), 2u);
  EXPECT_EQ(items.Item(0).AsInt(0), -7);
  EXPECT_EQ(items.Item(1).GetId(), qot::HashStringNS("Sword"));
  EXPECT_EQ(root.DictFind("tex").AsFileId(resFileId()), resFileId("data/tex/hero.png"));
  EXPECT_STREQ(root.DictFind("tex").AsString(""), "data/tex/hero.png");
  resLock blob = root.DictFind("blob");
  EXPECT_EQ(blob.GetElemSize(), 2u);
  EXPECT_EQ(blob.GetSize(), 3u);
  EXPECT_EQ(std::vector<u8>(blob.GetBinPtr(), blob.GetBinPtr() + 6), (std::vector<u8>{1, 0, 2, 0, 3, 0}));
  resLock fn = root.DictFind("fn");
  EXPECT_EQ(fn.GetType(), hasFns ? 9u : 4u);
  EXPECT_EQ(fn.Item(0).AsUInt(0), 9u);
  if (hasFns) {
    EXPECT_STREQ(res::CResLock(fn).Val<res::FnHnd>().GetName(), "spin");
  }
  resLock alias = root.DictFind("alias");
  EXPECT_EQ(alias.AsUInt(0), 100u);
  EXPECT_EQ(alias.cell, root.DictFind("hp").cell);

  Recorder rec;
  EXPECT_TRUE(res::CResLock(root).Enumerate(&rec));
  EXPECT_EQ(rec.log, std::string("<{k5k0k2k2k[16]k7k4k") + (hasFns ? "(0)" : "[0]") + "k&/}>");
}

TEST(BinaryReader, EveryContextTagAndVersionDecodesTheSameDocument) {
  struct Case {
    const char* magic;
    u32 compression;
    const char* ctx;
    const char* data;
  };
  const Case cases[] = {
      {"QZB0", kNONE, "CTX4", "DAT0"}, {"1BZQ", kNONE, "CTX4", "DAT0"}, {"1BZQ", kNONE, "CTX3", "DAT0"},
      {"1BZQ", kNONE, "CTX2", "DAT0"}, {"1BZQ", kNONE, "CTX1", "DAT0"}, {"1BZQ", kNONE, "CNTX", "DAT0"},
      {"1BZQ", kNONE, "CTX4", "DATA"}, {"QZB0", kNONE, "CNTX", "DATA"}, {"1BZQ", kZLIB, "CTX4", "DAT0"},
      {"1BZQ", kLZV4, "CTX2", "DATA"}, {"1BZQ", kLZV4, "CTX1", "DAT0"}, {"1BZQ", kZLIB, "CNTX", "DATA"},
  };
  CRes withFns, withoutFns;
  ASSERT_TRUE(Load(BuildSample(Sample{}).file, withFns));
  Sample plain;
  plain.ctx = "CTX1";
  ASSERT_TRUE(Load(BuildSample(plain).file, withoutFns));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.magic) + " " + c.ctx + " " + c.data + " " + std::to_string(c.compression));
    Sample s;
    s.magic = c.magic;
    s.compression = c.compression;
    s.ctx = c.ctx;
    s.data = c.data;
    CRes res;
    ASSERT_TRUE(Load(BuildSample(s).file, res));
    ExpectSample(res, s.hasFns());
    EXPECT_TRUE(res == (s.hasFns() ? withFns : withoutFns));
  }
}

TEST(BinaryReader, IndexWidthFollowsTheStoredIdCount) {
  // CTX1 and CTX2 switch to wider indices one record later than CTX3 and CTX4.
  const struct {
    const char* ctx;
    u32 stored;
  } cases[] = {{"CTX4", 255}, {"CTX4", 256}, {"CTX3", 65535}, {"CTX4", 65536}, {"CTX1", 256},
               {"CTX2", 257}, {"CTX1", 65536}, {"CTX2", 65537}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ctx) + " " + std::to_string(c.stored));
    Sample s;
    s.ctx = c.ctx;
    s.stored = c.stored;
    CRes res;
    ASSERT_TRUE(Load(BuildSample(s).file, res));
    ExpectSample(res, s.hasFns());
  }
  EXPECT_EQ(WidthFor("CTX1", 256), 1u);
  EXPECT_EQ(WidthFor("CTX4", 256), 2u);
}

// A one-cell document with the given id records in a CTX4 context.
std::vector<u8> TinyWithIds(const std::vector<std::string>& ids, u32 pad) {
  Bytes b;
  b.Tag("QZB0").Tag("CTX4").U32(u32(ids.size())).U32(0).U32(0).U32(u32(ids.size()));
  for (const std::string& id : ids) b.IdRecord(id);
  for (u32 k = 0; k < pad; ++k) b.U8(0);
  b.Tag("DAT0").U32(1).U32(0).U32(0).U32(0).U32(0).U32(Hdr(3, 0)).U32(0);
  return b.b;
}

TEST(BinaryReader, ContextPadIsTheRemainderOfTheRecordBytes) {
  CRes res;
  ASSERT_TRUE(Load(TinyWithIds({"ab", "cd"}, 2), res));  // 22 record bytes: 2 pad bytes
  EXPECT_EQ(res.GetContext()->mIds.size(), 2u);
  EXPECT_STREQ(res.GetId(1).c_str(), "cd");
  ASSERT_TRUE(Load(TinyWithIds({"abc", "def"}, 0), res));  // 24: none
  EXPECT_STREQ(res.GetId(0).c_str(), "abc");
  ASSERT_TRUE(Load(TinyWithIds({"a", "bcdef"}, 0), res));  // 10 + 14 = 24
  // Rounding up instead would expect 2 pad bytes after 22 record bytes, not 1 or 3.
  EXPECT_FALSE(Load(TinyWithIds({"ab", "cd"}, 1), res));
  EXPECT_FALSE(Load(TinyWithIds({"ab", "cd"}, 3), res));
}

TEST(BinaryReader, CtxFourInternsWithTheStoredHashButNeverTrustsAWrongOne) {
  Bytes b;
  b.Tag("QZB0").Tag("CTX4").U32(1).U32(0).U32(0).U32(1);
  b.U32(0x12345678).U32(5).Text("Alpha");  // a damaged hash
  b.U8(0).U8(0);
  b.Tag("DAT0").U32(1).U32(0).U32(0).U32(0).U32(0).U32(Hdr(6, 0)).U32(0);
  CRes res;
  ASSERT_TRUE(Load(b.b, res));
  EXPECT_EQ(res.GetId(0), qot::HashStringNS("ALPHA"));
  EXPECT_EQ(resLock(&res).GetId(), qot::HashStringNS("alpha"));
}

// A chain of nested one-element arrays: depth cells deep.
std::vector<u8> Chain(u32 depth) {
  Bytes b;
  b.Tag("QZB0").Tag("CTX4").U32(0).U32(0).U32(0).U32(0);
  b.Tag("DAT0").U32(depth + 1).U32(0).U32(0).U32(0).U32(0);
  for (u32 k = 0; k < depth; ++k) b.U32(Hdr(4, 1)).U32(1);
  b.U32(Hdr(0, 0)).U32(7);
  return b.b;
}

TEST(BinaryReader, NestingIsLimited) {
  CRes res;
  ASSERT_TRUE(Load(Chain(res::IOReader::kMaxDepth), res));
  resLock lock(&res);
  for (u32 k = 0; k < res::IOReader::kMaxDepth; ++k) lock = lock.Item(0u);
  EXPECT_EQ(lock.AsUInt(0), 7u);
  EXPECT_FALSE(Load(Chain(res::IOReader::kMaxDepth + 1), res));
}

// A file whose children do not come in the writer's breadth-first order: root {a: [1, 2], b: [3, 4]}
// with b's elements stored before a's.
std::vector<u8> DepthFirst(u32 bSecondChild) {
  Bytes b;
  b.Tag("QZB0").Tag("CTX4").U32(2).U32(0).U32(0).U32(2).IdRecord("a").IdRecord("b");
  b.Tag("DAT0").U32(9).U32(0).U32(0).U32(0).U32(0);
  const u32 cells[9][2] = {{Hdr(3, 2), 1}, {Hdr(6, 0), 0}, {Hdr(4, 2), 5},          {Hdr(6, 0), 1}, {Hdr(4, 2), bSecondChild},
                           {Hdr(0, 0), 3}, {Hdr(0, 0), 4}, {Hdr(0, 0), 1}, {Hdr(0, 0), 2}};
  for (const auto& c : cells) b.U32(c[0]).U32(c[1]);
  return b.b;
}

// An orphan chain of depth arrays after a root whose only child is the last cell.
std::vector<u8> OrphanChain(u32 depth) {
  Bytes b;
  b.Tag("QZB0").Tag("CTX4").U32(0).U32(0).U32(0).U32(0);
  const u32 n = depth + 3;
  b.Tag("DAT0").U32(n).U32(0).U32(0).U32(0).U32(0);
  b.U32(Hdr(4, 1)).U32(n - 1);
  for (u32 k = 0; k < depth; ++k) b.U32(Hdr(4, 1)).U32(1);
  b.U32(Hdr(0, 0)).U32(5).U32(Hdr(0, 0)).U32(6);
  return b.b;
}

TEST(BinaryReader, OtherLayoutsAreCheckedCellByCell) {
  CRes res;
  ASSERT_TRUE(Load(DepthFirst(1), res));
  const resLock root(&res);
  EXPECT_EQ(root.DictFind("a").AsVec2({}), GVec2<float>(1, 2));
  EXPECT_EQ(root.DictFind("b").AsVec2({}), GVec2<float>(3, 4));
  EXPECT_FALSE(Load(DepthFirst(2), res));  // b's elements would overlap a's
  EXPECT_TRUE(Load(OrphanChain(res::IOReader::kMaxDepth), res));
  EXPECT_FALSE(Load(OrphanChain(res::IOReader::kMaxDepth + 1), res));
}

TEST(BinaryReader, MalformedFilesAreRefusedAndLeaveTheResourceAsItWas) {
  const Built base = BuildSample(Sample{});
  auto patch32 = [](std::vector<u8> f, size_t at, u32 v) {
    for (int k = 0; k < 4; ++k) f[at + k] = u8(v >> (8 * k));
    return f;
  };
  auto cellHdr = [&](u32 cell) { return base.cells + cell * 8; };
  auto cellVal = [&](u32 cell) { return base.cells + cell * 8 + 4; };
  auto cut = [](std::vector<u8> f, size_t n) {
    f.resize(n);
    return f;
  };
  Sample cntx;
  cntx.ctx = "CNTX";
  const Built cntxFile = BuildSample(cntx);
  std::vector<u8> longText = cut(cntxFile.file, cntxFile.context + 12);
  longText.insert(longText.end(), 5000, 'a');

  Sample ctx1;
  ctx1.ctx = "CTX1";
  const Built ctx1File = BuildSample(ctx1);
  // The context words of CTX4: A, F, K, D; the first id record follows.
  const size_t words = base.context + 4;
  const size_t firstRecord = words + 16;
  const size_t fileIndices = base.dataHeader - 4;  // three one-byte indices and the function index

  const struct {
    const char* what;
    std::vector<u8> file;
  } cases[] = {
      {"empty", {}},
      {"short magic", cut(base.file, 3)},
      {"unknown magic", patch32(base.file, 0, 0x32425A51)},
      {"no compression tag", cut(base.file, 4)},
      {"lzma", patch32(base.file, 4, kLZMA)},
      {"unknown compression", patch32(base.file, 4, 0x12345678)},
      {"zlib tag over plain bytes", patch32(base.file, 4, kZLIB)},
      {"unknown context tag", patch32(base.file, base.context, 0x35585443)},
      {"missing context tag", cut(base.file, base.context)},
      {"id length 1024", patch32(base.file, firstRecord + 4, 1024)},
      {"short id record", cut(base.file, firstRecord + 10)},
      {"stored count beyond the file", patch32(base.file, words + 12, 0x7FFFFFFF)},
      {"file id index past the table", [&] { auto f = base.file; f[fileIndices] = 14; return f; }()},
      {"function index past the table", [&] { auto f = base.file; f[fileIndices + 3] = 200; return f; }()},
      {"short indices", cut(base.file, fileIndices + 2)},
      {"cntx text without end", longText},
      {"cntx cut in a path", cut(cntxFile.file, cntxFile.dataHeader - 3)},
      {"ctx1 file-id index", [&] { auto f = ctx1File.file; f[ctx1File.dataHeader - 1] = 99; return f; }()},
      {"unknown data tag", patch32(base.file, base.dataHeader, 0x31544144)},
      {"short data header", cut(base.file, base.dataHeader + 20)},
      {"block size beyond 32 bits", patch32(base.file, base.dataHeader + 4, 0x7FFFFFFF)},
      {"huge pointer table", patch32(base.file, base.dataHeader + 8, 0x3FFFFFFF)},
      {"huge block, tiny file", patch32(base.file, base.dataHeader + 16, 0xF0000000)},
      {"short block", cut(base.file, base.file.size() - 5)},
      {"pointer offset past raw data", patch32(base.file, base.offsets + 4, 21)},
      {"string offset past strings", patch32(base.file, base.offsets + 8, 7)},
      {"string without its NUL", [&] { auto f = base.file; f[base.strings + 5] = 'x'; return f; }()},
      {"string longer than its area", patch32(base.file, cellHdr(2), Hdr(5, 6))},
      {"string index past the table", patch32(base.file, cellVal(2), 1)},
      {"float array past raw data", patch32(base.file, cellHdr(8), Hdr(2, 6))},
      {"binary array past raw data", patch32(base.file, cellHdr(14), Hdr(4, 5))},
      {"binary array index past the table", patch32(base.file, cellVal(14), 2u << 24 | 2)},
      {"numeric array index past the table", patch32(base.file, cellVal(8), 2)},
      {"dictionary pairs past the cells", patch32(base.file, cellHdr(0), Hdr(3, 11))},
      {"dictionary holding itself", patch32(base.file, cellVal(0), 0)},
      {"dictionary offset past the cells", patch32(base.file, cellVal(0), 0xFFFFFFFF)},
      {"array elements past the cells", patch32(base.file, cellHdr(10), Hdr(4, 4))},
      {"array holding itself", patch32(base.file, cellVal(10), 0)},
      {"array sharing the root's pairs", patch32(base.file, cellVal(10), 1)},
      {"function arguments past the cells", patch32(base.file, cellVal(16), 6)},
      {"id index past the table", patch32(base.file, cellVal(1), 10)},
      {"file id index past the table", patch32(base.file, cellVal(12), 1)},
      {"function index past the table", patch32(base.file, cellVal(16), 1u << 24 | 5)},
      {"reference before the first cell", patch32(base.file, cellVal(18), u32(-19))},
      {"reference past the last cell", patch32(base.file, cellVal(18), 4)},
  };
  CRes res;
  ASSERT_TRUE(Load(base.file, res));
  const CRes before(res);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Load(c.file, res));
    EXPECT_TRUE(res == before);
    EXPECT_EQ(res.GetContext()->mIds.size(), 10u);
  }
  // The patches above only break what they name: the same positions with sound values still load.
  EXPECT_TRUE(Load(patch32(base.file, cellVal(18), u32(-17)), res));  // reference to cell 1
  EXPECT_TRUE(Load(patch32(base.file, base.offsets + 4, 14), res));   // blob moved by two bytes
}

// A root dictionary {t: float array of n samples}: a data block of n * 4 bytes and three cells.
std::vector<u8> BuildTrack(u32 n) {
  Bytes b;
  b.Tag("1BZQ").Tag("ENON").Tag("CTX4").U32(1).U32(0).U32(0).U32(1).IdRecord("t").U8(0).U8(0);
  b.Tag("DAT0").U32(3).U32(1).U32(0).U32(n * 4).U32(0).U32(0);
  b.U32(Hdr(3, 1)).U32(1).U32(Hdr(6, 0)).U32(0).U32(Hdr(2, n)).U32(0);
  for (u32 i = 0; i < n; ++i) {
    const float f = float(i);
    u32 bits;
    std::memcpy(&bits, &f, 4);
    b.U32(bits);
  }
  return b.b;
}

// Blocks past 16 MiB grow as their bytes arrive, or come whole from a large block freed earlier:
// loads in a row, each taking the block the one before freed, read every sample; a file that
// claims as much but is cut short is refused on both roads.
TEST(BinaryReader, LargeBlocksLoadAgainAndAgain) {
  constexpr u32 kSamples = 5u << 20;  // 20 MiB of samples
  const std::vector<u8> file = BuildTrack(kSamples);
  std::vector<u8> cut = file;
  cut.resize(file.size() - 4096);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CRes refused;
    EXPECT_FALSE(Load(cut, refused));
    CRes res;
    ASSERT_TRUE(Load(file, res));
    const resLock track = resLock(&res).DictVal(0);
    ASSERT_EQ(track.GetSize(), kSamples);
    const float* samples = track.GetFloatPtr();
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[kSamples / 2], float(kSamples / 2));
    EXPECT_EQ(samples[kSamples - 1], float(kSamples - 1));
  }
}

TEST(BinaryReader, AnOwnIdCountBeyondTheStoredTableIsExtendedWithEmptyIds) {
  auto patch32 = [](std::vector<u8> f, size_t at, u32 v) {
    for (int k = 0; k < 4; ++k) f[at + k] = u8(v >> (8 * k));
    return f;
  };
  for (const char* ctx : {"CTX1", "CTX4"}) {
    SCOPED_TRACE(ctx);
    Sample s;
    s.ctx = ctx;
    const Built base = BuildSample(s);
    const size_t ownIds = base.context + 4;
    const size_t itemsId = base.cells + 20 * 8 + 4;  // the id cell "sword"
    // 14 records stored, 15 own ids: the strings of the file id and the function stay own ids
    // and one empty id follows.
    CRes res;
    ASSERT_TRUE(Load(patch32(base.file, ownIds, 15), res));
    ASSERT_EQ(res.GetContext()->mIds.size(), 15u);
    EXPECT_EQ(res.GetContext()->mIds[11], qot::HashStringNS("hero"));
    EXPECT_TRUE(res.GetContext()->mIds[14].IsEmpty());
    EXPECT_EQ(resLock(&res).DictFind("tex").AsFileId(resFileId()), resFileId("data/tex/hero.png"));
    ASSERT_TRUE(Load(patch32(patch32(base.file, ownIds, 15), itemsId, 14), res));
    EXPECT_TRUE(resLock(&res).DictFind("items").Item(1).GetId().IsEmpty());

    // A count far beyond the file grows the table by no more than the block's 22 cells can name.
    const std::vector<u8> huge = patch32(base.file, ownIds, 0xFFFFFFFF);
    ASSERT_TRUE(Load(huge, res));
    EXPECT_EQ(res.GetContext()->mIds.size(), 14u + 22u);
    EXPECT_TRUE(Load(patch32(huge, itemsId, 35), res));
    EXPECT_TRUE(resLock(&res).DictFind("items").Item(1).GetId().IsEmpty());
    EXPECT_FALSE(Load(patch32(huge, itemsId, 36), res));
  }
}

TEST(BinaryReader, CorruptCompressedBodyIsRefused) {
  Sample s;
  s.compression = kZLIB;
  Built b = BuildSample(s);
  CRes res;
  ASSERT_TRUE(Load(b.file, res));
  for (size_t at : {size_t(8), size_t(12), size_t(20), b.file.size() / 2}) {
    std::vector<u8> f = b.file;
    f[at] ^= 0x5A;
    CRes other;
    EXPECT_FALSE(Load(f, other) && other == res) << at;
  }
  // Cut inside the data: whatever is missing is missing from the document.
  std::vector<u8> f = b.file;
  f.resize(f.size() / 2);
  EXPECT_FALSE(Load(f, res));
}

TEST(BinaryReader, OldDataCellsMoveTheirWidthIntoTheValueWord) {
  Bytes b;
  b.Tag("QZB0").Tag("CTX4").U32(0).U32(0).U32(0).U32(0);
  b.Tag("DATA").U32(1).U32(1).U32(0).U32(36).U32(0).U32(0);
  b.U32(4u << 28 | 12u << 21 | 3).U32(0);
  for (u32 k = 0; k < 36; ++k) b.U8(k);
  CRes res;
  ASSERT_TRUE(Load(b.b, res));
  const res::CResData* cell = res.GetRoot();
  EXPECT_EQ(cell->GetType(), u32(res::TYPE_ARRAY));
  EXPECT_EQ(cell->GetCount(), 3u);
  EXPECT_EQ(cell->mValue >> 24, 12u);
  EXPECT_EQ(cell->mValue & 0xFFFFFF, 0u);
  resLock lock(&res);
  EXPECT_EQ(lock.GetElemSize(), 12u);
  EXPECT_EQ(lock.GetBinPtr()[35], 35);
}

}  // namespace
