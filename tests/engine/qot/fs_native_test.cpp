#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "FsTestUtil.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using qoz::test::TempDir;

class NativeFs : public ::testing::Test {
 protected:
  TempDir mTmp;
  CStdFileSystem mFs{CPath::Normalize(mTmp.Path().c_str())};

  bool Put(const char* path, const std::string& text, int mode = kOpenWriteCreate) {
    IOutputStream* out = mFs.OpenWrite(CFileId(path), mode);
    if (!out) return false;
    const bool ok = out->Write(text.data(), u32(text.size())) == text.size();
    return mFs.CloseWrite(out) && ok;
  }
  std::string Get(const char* path) {
    IInputStream* in = mFs.OpenRead(CFileId(path));
    if (!in) return "<none>";
    std::string text = test::ReadAll(in, 3);
    EXPECT_TRUE(mFs.CloseRead(in));
    return text;
  }
};

TEST_F(NativeFs, WritesCreateFoldersAndAppend) {
  ASSERT_TRUE(Put("newdir/sub/file.txt", "abc"));
  EXPECT_TRUE(test::FileOnDisk(mTmp / "newdir/sub"));
  ASSERT_TRUE(Put("newdir/sub/file.txt", "def", kOpenWriteAppend));
  EXPECT_EQ(Get("newdir/sub/file.txt"), "abcdef");
  ASSERT_TRUE(Put("newdir/sub/file.txt", "x"));
  EXPECT_EQ(Get("newdir/sub/file.txt"), "x");
  EXPECT_EQ(mFs.OpenWrite(CFileId("bad.txt"), 1), nullptr);  // only create and append

  IInputStream* in = mFs.OpenRead(CFileId("newdir/sub/file.txt"));
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(mFs.CloseRead(in));
  EXPECT_FALSE(mFs.CloseRead(in));
  EXPECT_EQ(mFs.OpenRead(CFileId("missing.txt")), nullptr);

  EXPECT_TRUE(mFs.Exists(CFileId("newdir/sub/file.txt")));
  // An absolute id is used as it stands.
  EXPECT_TRUE(mFs.Exists(CFileId((mTmp.Path() + "newdir/sub/file.txt").c_str())));
  u32 size = 0;
  EXPECT_TRUE(mFs.GetStoredSize(CFileId("newdir/sub/file.txt"), &size));
  EXPECT_EQ(size, 1u);
  TDateTime date;
  EXPECT_TRUE(mFs.GetFileDate(CFileId("newdir/sub/file.txt"), &date));
  EXPECT_GE(date.Year(), 2020u);
  EXPECT_TRUE(mFs.Delete(CFileId("newdir/sub/file.txt")));
  EXPECT_FALSE(mFs.Exists(CFileId("newdir/sub/file.txt")));
  EXPECT_FALSE(mFs.GetFileSize(CFileId("newdir/sub/file.txt"), &size));
}

TEST_F(NativeFs, DigestCacheAnswersOnlyForTheSameVersion) {
  const std::string path = mTmp / "h.bin";
  test::WriteFile(path, std::string("first"));
  test::SetMtime(path, 1600000000);
  // The cache trusts a version only once the clock has clearly moved past its times.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  THashValue<4> h;
  ASSERT_TRUE(mFs.GetFileHash(CFileId("h.bin"), &h));
  EXPECT_EQ(h, test::Md5Of("first"));
  ASSERT_TRUE(mFs.GetFileHash(CFileId("h.bin"), &h));
  EXPECT_EQ(mFs.GetHashComputeCount(), 1u);

  // Same size, and the date set back to what it was: still another version.
  test::WriteFile(path, std::string("FIRST"));
  test::SetMtime(path, 1600000000);
  ASSERT_TRUE(mFs.GetFileHash(CFileId("h.bin"), &h));
  EXPECT_EQ(h, test::Md5Of("FIRST"));
  EXPECT_EQ(mFs.GetHashComputeCount(), 2u);
  EXPECT_FALSE(mFs.GetFileHash(CFileId("none.bin"), &h));
}

TEST_F(NativeFs, SameSizeRewritesWithinASecondGetTheirOwnDigest) {
  const std::string path = mTmp / "r.bin";
  for (const char* text : {"aaaa", "bbbb", "cccc", "aaaa"}) {
    test::WriteFile(path, std::string(text));
    THashValue<4> h;
    ASSERT_TRUE(mFs.GetFileHash(CFileId("r.bin"), &h));
    EXPECT_EQ(h, test::Md5Of(text)) << text;
  }
}

TEST_F(NativeFs, WholeFileDataInBothForms) {
  ASSERT_TRUE(Put("d.txt", "0123456789"));
  void* buffer = nullptr;
  u32 size = 0;
  bool raw = false;
  ASSERT_TRUE(mFs.ReadFileData(CFileId("d.txt"), &buffer, &size, &raw));
  EXPECT_TRUE(raw);
  EXPECT_EQ(std::string(static_cast<char*>(buffer), size), "0123456789");
  mem::Free(buffer, nullptr);

  char small[10] = {};
  void* given = small;
  size = 9;
  EXPECT_FALSE(mFs.ReadFileData(CFileId("d.txt"), &given, &size, &raw));
  EXPECT_EQ(small[0], 0);
  size = 10;
  EXPECT_TRUE(mFs.ReadFileData(CFileId("d.txt"), &given, &size, &raw));
  EXPECT_EQ(std::string(small, 10), "0123456789");

  // A compressed stream is written out plain, and the digest is computed when asked for.
  const std::string plain(5000, 'q');
  CDynamicMemOutputStream stream;
  {
    CCompressedOutputStream z(&stream, 1, kCompressionZlib);
    z.Write(plain.data(), u32(plain.size()));
  }
  THashValue<4> hash;
  ASSERT_TRUE(mFs.WriteFileData(CFileId("z/plain.txt"), stream.mData, stream.mSize, u32(plain.size()), &hash, false));
  EXPECT_EQ(Get("z/plain.txt"), plain);
  EXPECT_EQ(hash, test::Md5Of(plain));

  // A stream that yields fewer bytes than it claims writes nothing.
  EXPECT_FALSE(mFs.WriteFileData(CFileId("z/short.txt"), stream.mData, stream.mSize, u32(plain.size()) + 1, nullptr,
                                 false));
  EXPECT_FALSE(test::FileOnDisk(mTmp / "z/short.txt"));
  // A stated size no stream of that length could hold is refused before anything is allocated.
  EXPECT_FALSE(mFs.WriteFileData(CFileId("z/huge.txt"), stream.mData, stream.mSize, 0xFFFFFFF0u, nullptr, false));
  ASSERT_TRUE(mFs.WriteFileData(CFileId("z/raw.txt"), "raw", 3, 3, nullptr, true));
  EXPECT_EQ(Get("z/raw.txt"), "raw");
}

TEST_F(NativeFs, ListsFilesAndFoldersAndMakesDirectories) {
  ASSERT_TRUE(Put("l/a.txt", "a"));
  ASSERT_TRUE(Put("l/archive.tar.gz", "b"));
  ASSERT_TRUE(Put("l/sub/c.txt", "c"));
  TFileNameSet files;
  TPathSet folders;
  EXPECT_TRUE(mFs.ListFolder(CPath::Normalize("l"), files, folders));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files.contains(CFileName("a.txt")));
  EXPECT_TRUE(files.contains(CFileName("archive.tar", "gz")));
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_STREQ(folders[0].GetText(), "sub/");
  EXPECT_TRUE(mFs.ListFolder(CPath::Normalize("nothing-here"), files, folders));

  EXPECT_TRUE(mFs.MakeDirectory(CPath()));
  EXPECT_TRUE(mFs.MakeDirectory(CPath::Normalize("/")));
  EXPECT_TRUE(mFs.MakeDirectory(CPath::Normalize("m/n/o")));
  EXPECT_TRUE(test::FileOnDisk(mTmp / "m/n/o"));

  // A folder is not a file, whatever the platform lets open.
  void* buffer = nullptr;
  u32 size = 0;
  EXPECT_FALSE(mFs.Exists(CFileId("l/sub")));
  EXPECT_FALSE(mFs.GetFileSize(CFileId("l/sub"), &size));
  EXPECT_FALSE(mFs.ReadFileData(CFileId("l/sub"), &buffer, &size, nullptr));
  THashValue<4> h;
  EXPECT_FALSE(mFs.GetFileHash(CFileId("l/sub"), &h));

  CFile* f = mFs.OpenFile(CFileId("l/a.txt"), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ComputeHash(), test::Md5Of("a"));
  char c = 0;
  EXPECT_EQ(f->Read(&c, 1), 1u);  // the position survived the digest
  EXPECT_EQ(c, 'a');
  EXPECT_TRUE(mFs.CloseFile(f));
  EXPECT_EQ(mFs.OpenFile(CFileId("l/none.txt"), 0), nullptr);
}

}  // namespace

// Packed resources keep their names in lower case: a name that misses is found again ignoring case,
// below the root only, preferring the exact spelling and choosing in byte order between names that
// differ only in case. A name asked for with capitals is taken as it stands.
TEST_F(NativeFs, LowerCaseNamesFindFilesSpelledWithCapitals) {
  ASSERT_TRUE(Put("Scn/Props/Nodes.GRP", "nodes"));
  EXPECT_EQ(Get("scn/props/nodes.grp"), "nodes");
  EXPECT_TRUE(mFs.Exists(CFileId("scn/props/nodes.grp")));
  u32 size = 0;
  EXPECT_TRUE(mFs.GetFileSize(CFileId("scn/props/nodes.grp"), &size));
  EXPECT_EQ(size, 5u);
  void* buffer = nullptr;
  ASSERT_TRUE(mFs.ReadFileData(CFileId("scn/props/nodes.grp"), &buffer, &size, nullptr));
  EXPECT_EQ(std::string(static_cast<const char*>(buffer), size), "nodes");
  mem::Free(buffer, nullptr);
  CFile* f = mFs.OpenFile(CFileId("scn/props/nodes.grp"), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(mFs.CloseFile(f));
  EXPECT_EQ(Get("Scn/props/nodes.grp"), "<none>");
  EXPECT_EQ(Get("scn/props/other.grp"), "<none>");
  EXPECT_EQ(Get("scn/props/nodes.grp/x"), "<none>");

  ASSERT_TRUE(Put("exact/a.txt", "lower"));
  ASSERT_TRUE(Put("exact/A.txt", "upper"));
  EXPECT_EQ(Get("exact/a.txt"), "lower");
  ASSERT_TRUE(Put("both/File.txt", "mixed"));
  ASSERT_TRUE(Put("both/FILE.txt", "capitals"));
  EXPECT_EQ(Get("both/file.txt"), "capitals");
  EXPECT_EQ(Get("both/file.txt"), "capitals");

  // Nothing outside the root is reached by a name that climbs out of it.
  ASSERT_TRUE(Put("Outside.txt", "out"));
  ASSERT_TRUE(mFs.MakeDirectory(CPath::Normalize("inner")));
  CStdFileSystem inner(CPath::Normalize((mTmp.Path() + "inner").c_str()));
  EXPECT_FALSE(inner.Exists(CFileId("../outside.txt")));
}
