// Resources loaded from and saved to files and streams, and saves that fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EditTestDoc.h"
#include "EditTextUtil.h"
#include "engine/sal/TempDir.h"
#include "qot/io/CFileSystem.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using res::ECompressionType;

std::vector<u8> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

u32 Word(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

constexpr u32 kMagic1 = 0x515A4231u;

// The registry starts afresh with its base path in a temporary folder.
class ResFile : public ::testing::Test {
 protected:
  void SetUp() override {
    qot::io::CFileSystem::DestroyInstance();
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_TRUE(qot::io::SetBasePath(qot::io::CPath::Normalize(dir.Path().c_str())));
  }
  void TearDown() override { qot::io::CFileSystem::DestroyInstance(); }

  test::TempDir dir;
};

const Node kDoc = Dict({Id("name"), S("Quill"), Id("hp"), U(100), Id("pos"), Fs({1, 2, 3}), Id("tags"),
                        Arr({Id("a"), Id("b")}), Id("skin"), File("tex/red.png")});

TEST_F(ResFile, SmallSaveIsCompressedAsAskedAndLoadsBack) {
  std::unique_ptr<CRes> doc(LoadDoc(kDoc));
  ASSERT_TRUE(doc);
  for (ECompressionType c : {ECompressionType::NONE, ECompressionType::ZLIB, ECompressionType::LZV4}) {
    ASSERT_TRUE(res::SaveResFile(resFileId("saves/doc.qzb"), *doc, c));
    const std::vector<u8> bytes = ReadBytes(dir / "saves/doc.qzb");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(Word(bytes, 0), kMagic1);
    EXPECT_EQ(Word(bytes, 4), u32(c));
    CRes back;
    ASSERT_TRUE(res::LoadResFile(resFileId("saves/doc.qzb"), back));
    EXPECT_TRUE(back == *doc);
  }
  // Nothing is left under the temporary name.
  EXPECT_EQ(ReadBytes(dir / "saves/doc.qzb~").size(), 0u);
}

TEST_F(ResFile, LargeSaveGoesStraightToTheFileUncompressed) {
  // 32 MiB of data: with its header and context the file passes the limit.
  std::vector<u8> big(res::kDirectSaveBytes, 0x5A);
  EditRes edit;
  edit.SetType(0, res::TYPE_ARRAY);
  ASSERT_TRUE(edit.AddChild(0, edit.Create<res::BinArray>(res::BinArray(big.data(), 1, u32(big.size()))).GetIndex()));
  CRes large;
  ASSERT_TRUE(EditRes::ToRes(edit, large));
  big = std::vector<u8>();
  ASSERT_TRUE(res::SaveResFile(resFileId("big.qzb"), large, ECompressionType::ZLIB));
  std::ifstream f(dir / "big.qzb", std::ios::binary | std::ios::ate);
  EXPECT_GT(u64(f.tellg()), u64(res::kDirectSaveBytes));
  f.seekg(0);
  std::vector<u8> head(8);
  f.read(reinterpret_cast<char*>(head.data()), 8);
  EXPECT_EQ(Word(head, 0), kMagic1);
  EXPECT_EQ(Word(head, 4), u32(ECompressionType::NONE));
}

TEST_F(ResFile, EmptyIdsAndMissingFilesDoNotLoad) {
  CRes r;
  EXPECT_FALSE(res::LoadResFile(resFileId(), r));
  EXPECT_FALSE(res::LoadResFile(resFileId("absent.qzb"), r));
  std::ofstream(dir / "text.txt") << "not a binary resource";
  EXPECT_FALSE(res::LoadResFile(resFileId("text.txt"), r));
  EXPECT_EQ(r.GetCellCount(), 0u);
  // The reader was closed each time: the next one opens.
  qot::IInputStream* in = qot::io::OpenRead(qot::io::CFileId("text.txt"));
  EXPECT_NE(in, nullptr);
  qot::io::CloseRead(in);
}

TEST_F(ResFile, AFailedSaveLeavesTheOldFileIntact) {
  std::unique_ptr<CRes> old(LoadDoc(kDoc));
  ASSERT_TRUE(res::SaveResFile(resFileId("keep.qzb"), *old, ECompressionType::NONE));
  const std::vector<u8> before = ReadBytes(dir / "keep.qzb");

  // A resource far larger than the files this process may now write: the write comes up short,
  // as on a full disk.
  std::vector<u8> payload(256 * 1024);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = u8(i * 7);
  EditRes edit;
  edit.SetType(0, res::TYPE_ARRAY);
  ASSERT_TRUE(edit.AddChild(0, edit.Create<res::BinArray>(res::BinArray(payload.data(), 1, u32(payload.size()))).GetIndex()));
  CRes bigger;
  ASSERT_TRUE(EditRes::ToRes(edit, bigger));

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved1 = res::SaveResFile(resFileId("keep.qzb"), bigger, ECompressionType::NONE);
  const bool saved2 = res::SaveResFile(resFileId("keep.qzb"), bigger, ECompressionType::LZV4);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved1);
  EXPECT_TRUE(saved2) << "compressed, the same resource fits";
  // The failed save changed nothing; the one that fitted replaced the file whole.
  CRes back;
  ASSERT_TRUE(res::LoadResFile(resFileId("keep.qzb"), back));
  EXPECT_TRUE(back == bigger);
  EXPECT_EQ(ReadBytes(dir / "keep.qzb~").size(), 0u);

  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  signal(SIGXFSZ, SIG_IGN);
  CRes incompressible;
  {
    std::vector<u8> noise(256 * 1024);
    u32 x = 12345;
    for (u8& b : noise) b = u8((x = x * 1103515245u + 12345u) >> 24);
    EditRes e;
    e.SetType(0, res::TYPE_ARRAY);
    e.AddChild(0, e.Create<res::BinArray>(res::BinArray(noise.data(), 1, u32(noise.size()))).GetIndex());
    ASSERT_TRUE(EditRes::ToRes(e, incompressible));
  }
  const std::vector<u8> good = ReadBytes(dir / "keep.qzb");
  const bool saved3 = res::SaveResFile(resFileId("keep.qzb"), incompressible, ECompressionType::ZLIB);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved3);
  EXPECT_EQ(ReadBytes(dir / "keep.qzb"), good);
  EXPECT_NE(good, before);
}

TEST_F(ResFile, SavesThatCannotOpenTheirFileFail) {
  std::unique_ptr<CRes> doc(LoadDoc(kDoc));
  // The folder's name is taken by a file: nothing can be created below it.
  std::ofstream(dir / "blocked") << "x";
  EXPECT_FALSE(res::SaveResFile(resFileId("blocked/doc.qzb"), *doc, ECompressionType::NONE));
  // A resource without cells or context is not written at all.
  EXPECT_FALSE(res::SaveResFile(resFileId("empty.qzb"), CRes(), ECompressionType::NONE));
  EXPECT_EQ(ReadBytes(dir / "empty.qzb").size(), 0u);
}

TEST(ResStream, StreamsAndEditableTrees) {
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, kDoc).IsEmpty());
  qot::CDynamicMemOutputStream out;
  ASSERT_TRUE(res::SaveEditResStream(&out, edit, ECompressionType::ZLIB));
  qot::CMemInputStream in(out.mData, out.mSize);
  CRes back;
  ASSERT_TRUE(res::LoadResStream(&in, back));
  CRes flat;
  ASSERT_TRUE(EditRes::ToRes(edit, flat));
  EXPECT_TRUE(back == flat);

  // A reference that cannot be flattened: nothing reaches the stream.
  CEditResRef path = edit.NewCell(res::TYPE_ARRAY);
  CEditResRef ref = edit.NewCell(res::TYPE_REF);
  ASSERT_TRUE(ref.AddCell(path));
  ASSERT_TRUE(edit.FindRoot().AddPairCells(edit.Create<qot::HashStringNS>(qot::HashStringNS("self")), ref));
  qot::CDynamicMemOutputStream none;
  EXPECT_FALSE(res::SaveEditResStream(&none, edit, ECompressionType::NONE));
  EXPECT_EQ(none.mSize, 0u);
  EXPECT_FALSE(res::LoadResStream(nullptr, back));
}

TEST(ResStream, TextParsesIntoALoadedResource) {
  const std::string text = "{ .name \"Quill\" .hp 100 .alias >[ hp ] .pos < 1.0 2.0 > }";
  qot::CMemInputStream in(text.data(), u32(text.size()));
  CRes r;
  ASSERT_TRUE(res::ParseTextToRes(&in, r));
  resLock root(&r);
  EXPECT_STREQ(root.DictFind("name").AsString(""), "Quill");
  EXPECT_EQ(root.DictFind("alias").AsUInt(0), 100u);
  EXPECT_EQ(root.DictFind("pos").GetSize(), 2u);

  const std::string bad = "{ .name ";
  qot::CMemInputStream badIn(bad.data(), u32(bad.size()));
  EXPECT_FALSE(res::ParseTextToRes(&badIn, r));
  EXPECT_STREQ(resLock(&r).DictFind("name").AsString(""), "Quill");
}

// File ids compare without regard to case and their ids carry the spelling the string table met
// first; the file they open is still the one they were spelled as, on a file system that minds case.
TEST_F(ResFile, AFileIdOpensTheFileItWasSpelledAs) {
  struct Case {
    const char* key;   // interned first, in another case than the file
    const char* file;  // the name on disk
  };
  for (const Case& c : {Case{"Nodes", "scn/nodes.grp"}, Case{"props", "scn/Props.grp"}}) {
    SCOPED_TRACE(c.file);
    const qot::HashStringNS key(c.key);
    ASSERT_STREQ(key.c_str(), c.key);
    std::filesystem::create_directories(dir / "scn");
    const std::vector<u8> bytes = DocWriter().Write(Dict({Id("v"), U(7)}));
    std::ofstream(dir / c.file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const resFileId made(c.file);
    ASSERT_STREQ(made.GetNameId().c_str(), c.key);  // the id's own text is the other spelling

    // Copies, as containers and value accessors make them, keep the spelling.
    dtl::vector<resFileId> ids;
    ASSERT_TRUE(ids.push_back(made));
    const resFileId copy(ids[0]);
    EXPECT_STREQ(copy.GetFullPath(), c.file);
    char path[64];
    ASSERT_TRUE(copy.CopyFullPath(path, sizeof path));
    EXPECT_STREQ(path, c.file);
    EXPECT_STREQ(qot::io::CFileId(copy).GetFullPath(), c.file);
    CRes direct;
    EXPECT_TRUE(res::LoadResFile(copy, direct));

    // A resource that names the file beside the key, read from text; the text written back keeps
    // the spelling too.
    const std::string text = std::string("{ .") + c.key + " @\"" + c.file + "\" }";
    EditRes edit;
    ASSERT_TRUE(edittest::Parse(text, edit));
    EXPECT_NE(edittest::Write(edit.GetRoot()).find(std::string("@\"") + c.file + "\""), std::string::npos);
    CRes scene;
    ASSERT_TRUE(EditRes::ToRes(edit, scene));
    const resFileId named = resLock(&scene).DictFind(key).GetFileId();
    EXPECT_EQ(named, made);
    CRes loaded;
    ASSERT_TRUE(res::LoadResFile(named, loaded));
    EXPECT_EQ(resLock(&loaded).DictFind("v").AsUInt(0), 7u);

    // The binary form stores its texts in lower case: read back, its file ids are spelled so.
    ASSERT_TRUE(res::SaveResFile(resFileId("scn/scene.qzb"), scene, ECompressionType::NONE));
    CRes stored;
    ASSERT_TRUE(res::LoadResFile(resFileId("scn/scene.qzb"), stored));
    const resFileId storedId = resLock(&stored).DictFind(key).GetFileId();
    EXPECT_EQ(storedId, made);
    std::string lower = c.file;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(std::string(storedId.GetFullPath()), lower);
    CRes viaBinary;
    EXPECT_EQ(res::LoadResFile(storedId, viaBinary), lower == c.file);
  }
}

}  // namespace
