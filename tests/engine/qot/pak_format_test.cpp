#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PakHandMade.h"
#include "qot/io/CPackagerFileSystem.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::test;

class PakFormat : public ::testing::Test {
 protected:
  void SetUp() override { SetBasePath(CPath::Normalize(mTmp.Path().c_str())); }
  void Install(const THandMadePak& p) {
    WriteFile(mTmp / "game.pakh", p.header);
    WriteFile(mTmp / "game.pakd000", p.data);
  }
  std::unique_ptr<CPackagerFileSystem> OpenPak(const char* root) {
    return std::unique_ptr<CPackagerFileSystem>(
        CPackagerFileSystem::Open(CFileId("game"), CPath::Normalize(root), dtl::vector<CPath>()));
  }
  std::string ReadPak(CPackagerFileSystem& pak, const char* path) {
    IInputStream* in = pak.OpenRead(CFileId(path));
    if (!in) return "<none>";
    std::string text = ReadAll(in, 7);
    EXPECT_TRUE(pak.CloseRead(in));
    return text;
  }

  RegistryScope mScope;
  TempDir mTmp;
};

TEST_F(PakFormat, HandMadePackageReadsThroughTheRegistry) {
  Install(MakeHandMadePak());
  {
    CMountHandle mount;
    ASSERT_TRUE(MountPackage(mount, CPath::Normalize("data"), CFileId("game"), "data", 0));
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount.Get()->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded);

    std::string text;
    ASSERT_TRUE(ReadThroughRegistry("data/gui/menu.ui", text));
    EXPECT_EQ(text, THandMadePak::MenuText());  // no padding after stored contents
    ASSERT_TRUE(ReadThroughRegistry("DATA/README.TXT", text));
    EXPECT_EQ(text, THandMadePak::ReadmeText());

    u32 size = 0;
    EXPECT_TRUE(GetFileSize(CFileId("data/readme.txt"), &size));
    EXPECT_EQ(size, THandMadePak::ReadmeText().size());
    EXPECT_EQ(GetFileHash(CFileId("data/gui/menu.ui")), Md5Of(THandMadePak::MenuText()));
    TDateTime date;
    EXPECT_TRUE(CFileSystem::Instance()->GetFileDate(CFileId("data/gui/menu.ui"), &date));
    EXPECT_EQ(date, THandMadePak::Date());
    EXPECT_TRUE(CFileSystem::Instance()->GetStoredSize(CFileId("data/gui/menu.ui"), &size));
    EXPECT_EQ(size, 20u);

    dtl::vector<CFileName> files;
    dtl::vector<CPath> folders;
    ASSERT_TRUE(CFileSystem::Instance()->ListFolder(CPath::Normalize("data"), files, folders));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(files[0].GetFullName().c_str(), "readme.txt");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_STREQ(folders[0].GetText(), "gui/");

    // A file listed without contents exists but cannot be read.
    EXPECT_TRUE(FileExists(CFileId("data/gui/blank.ui")));
    EXPECT_FALSE(GetFileSize(CFileId("data/gui/blank.ui"), &size));
    EXPECT_EQ(OpenRead(CFileId("data/gui/blank.ui")), nullptr);
    EXPECT_EQ(CFileSystem::Instance()->GetMountCount(), 1u);
  }
  // The handle unmounted and destroyed the package.
  EXPECT_EQ(CFileSystem::Instance()->GetMountCount(), 0u);
  CMountHandle none;
  EXPECT_FALSE(MountPackage(none, CPath(), CFileId("absent"), "", 0));
  EXPECT_FALSE(none);
}

TEST_F(PakFormat, RootFolderChoiceAndLegacyTable) {
  for (bool tag : {true, false}) {
    Install(MakeHandMadePak(TPakNames(), tag));
    auto whole = OpenPak("");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded);
    EXPECT_EQ(ReadPak(*whole, "data/gui/menu.ui"), THandMadePak::MenuText());
    EXPECT_FALSE(whole->Exists(CFileId("gui/menu.ui")));
    whole.reset();

    auto rooted = OpenPak("data");
    ASSERT_TRUE(rooted);
    EXPECT_EQ(ReadPak(*rooted, "gui/menu.ui"), THandMadePak::MenuText());
    EXPECT_EQ(ReadPak(*rooted, "readme.txt"), THandMadePak::ReadmeText());
    TFileNameSet files;
    TPathSet folders;
    rooted->ListFolder(CPath(), files, folders);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_STREQ(folders[0].GetText(), "gui/");
    rooted.reset();

    auto absent = OpenPak("elsewhere");
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->GetFolderCount(), 0u);
    EXPECT_FALSE(absent->Exists(CFileId("gui/menu.ui")));
  }
}

TEST_F(PakFormat, OneReaderAtATimeAndReadOnlyRefusals) {
  Install(MakeHandMadePak());
  auto pak = OpenPak("");
  IInputStream* in = pak->OpenRead(CFileId("data/gui/menu.ui"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(pak->OpenRead(CFileId("data/readme.txt")), nullptr);
  EXPECT_TRUE(pak->CloseRead(in));
  EXPECT_FALSE(pak->CloseRead(in));
  EXPECT_EQ(pak->OpenWrite(CFileId("new.txt"), kOpenWriteCreate), nullptr);
  EXPECT_FALSE(pak->Delete(CFileId("data/gui/menu.ui")));
  EXPECT_FALSE(pak->WriteFileData(CFileId("data/new.txt"), "x", 1, 1, nullptr, true));
  EXPECT_FALSE(FileOnDisk(mTmp / "game.pakd001"));  // nothing grows beside shipped data
  EXPECT_TRUE(pak->Flush());
  EXPECT_TRUE(pak->IsReadOnly());

  // Whole files travel in their stored form.
  void* buffer = nullptr;
  u32 size = 0;
  bool raw = true;
  ASSERT_TRUE(pak->ReadFileData(CFileId("data/gui/menu.ui"), &buffer, &size, &raw));
  EXPECT_FALSE(raw);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(Get32(Bytes(static_cast<u8*>(buffer), static_cast<u8*>(buffer) + 4), 0), 0x80000000u);
  mem::Free(buffer, nullptr);
  char small[19];
  void* given = small;
  size = sizeof small;
  EXPECT_FALSE(pak->ReadFileData(CFileId("data/gui/menu.ui"), &given, &size, &raw));
}

TEST_F(PakFormat, TruncatedDataFileGivesNoPartialContents) {
  THandMadePak p = MakeHandMadePak();
  p.data.erase(p.data.end() - 8, p.data.end());  // the end of the zlib entry
  Install(p);
  auto pak = OpenPak("");
  EXPECT_EQ(ReadPak(*pak, "data/readme.txt"), "<none>");
  EXPECT_EQ(ReadPak(*pak, "data/gui/menu.ui"), THandMadePak::MenuText());
  void* buffer = nullptr;
  u32 size = 0;
  EXPECT_FALSE(pak->ReadFileData(CFileId("data/readme.txt"), &buffer, &size, nullptr));
  // A header that is a folder is no header.
  std::remove((mTmp / "game.pakh").c_str());
  ASSERT_EQ(mkdir((mTmp / "game.pakh").c_str(), 0700), 0);
  auto folder = OpenPak("");
  if (folder) {
    EXPECT_NE(folder->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded);
  }
}

TEST_F(PakFormat, DamagedAndHostileHeadersAreRefused) {
  const THandMadePak good = MakeHandMadePak();
  WriteFile(mTmp / "game.pakd000", good.data);
  auto patched = [&](size_t at, u32 value) {
    Bytes b = good.header;
    for (int i = 0; i < 4; ++i) b[at + i] = u8(value >> (8 * i));
    FixCrc(b);
    return b;
  };
  auto named = [&](TPakNames n) { return MakeHandMadePak(n).header; };
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    bool needsNewHeader;
  };
  std::vector<Case> cases = {
      {"wrong magic", [&] { Bytes b = good.header; b[0] = 'X'; FixCrc(b); return b; }, true},
      {"checksum", [&] { Bytes b = good.header; b.back() ^= 1; return b; }, false},
      {"shorter than a word", [&] { return Bytes{1, 2, 3}; }, false},
      {"data files beyond the names", [&] { return patched(good.offDataFileCount, 1001); }, false},
      {"hole count", [&] { return patched(good.offHoleCount, 0x40000000); }, false},
      {"hole in no data file", [&] { return patched(good.offHoleCount + 4, 7); }, false},
      {"entry count", [&] { return patched(good.offEntryCount, 0x40000000); }, false},
      {"entry count with old layout", [&] { return patched(good.offEntryCount - 4, 0x40000000); }, false},
      {"entry in no data file", [&] { return patched(good.offEntries + 24, 1); }, false},
      {"entry smaller than its method word", [&] { return patched(good.offEntries + 32, 2); }, false},
      {"entry past 4 GiB", [&] { return patched(good.offEntries + 20, 0xFFFFFFF0u); }, false},
      {"two entries with one id",
       [&] {
         Bytes b = good.header;
         std::copy(b.begin() + good.offEntries, b.begin() + good.offEntries + 20, b.begin() + good.offEntries + 40);
         FixCrc(b);
         return b;
       },
       false},
      {"group count", [&] { return patched(good.offGroupCount, 0x10000000); }, false},
      {"group name length", [&] { return patched(good.offRootGroupName, 0xFFFFFFF0u); }, false},
      {"group length", [&] { return patched(good.offRootGroupLength, 0x7FFFFFFF); }, false},
      {"group length cuts a record", [&] { return patched(good.offRootGroupLength, 8); }, false},
      {"extension count", [&] { return patched(good.offExtCount, 0x0FFFFFFF); }, false},
      {"file count", [&] { return patched(good.offFileCount, 0x0FFFFFFF); }, false},
      {"subfolder count", [&] { return patched(good.offSubCount, 0x0FFFFFFF); }, false},
      {"folder ..", [&] { TPakNames n; n.top = ".."; return named(n); }, false},
      {"subfolder ..", [&] { TPakNames n; n.sub = ".."; n.within = "../"; return named(n); }, false},
      {"subfolder with a slash", [&] { TPakNames n; n.sub = "a/b"; n.within = "a/b/"; return named(n); }, false},
      {"absolute folder", [&] { TPakNames n; n.top = "/etc"; return named(n); }, false},
      {"drive folder", [&] { TPakNames n; n.top = "C:"; return named(n); }, false},
      {"backslash name", [&] { TPakNames n; n.menuName = "..\\..\\x"; return named(n); }, false},
      {"file named ..", [&] { TPakNames n; n.menuName = ".."; return named(n); }, false},
      {"extension with a slash", [&] { TPakNames n; n.ext = "x/../../y"; return named(n); }, false},
      {"name with a 0 inside", [&] { TPakNames n; n.menuName = std::string("me\0nu", 5); return named(n); }, false},
      {"path within group is not the path", [&] { TPakNames n; n.within = "other/"; return named(n); }, false},
      // data/gui/ lists menu.ui and blank.ui: naming the first "blank" lists one file twice, and
      // names are the same whatever their case.
      {"one name twice under a folder and extension", [&] { TPakNames n; n.menuName = "blank"; return named(n); }, false},
      {"one name twice in two spellings", [&] { TPakNames n; n.menuName = "BLANK"; return named(n); }, false},
  };
  for (const Case& c : cases) {
    const Bytes bytes = c.make();
    std::unique_ptr<CPackagerFileSystem> pak(
        CPackagerFileSystem::OpenHeaderBytes(CFileId((mTmp.Path() + "game").c_str()), bytes.data(), u32(bytes.size()),
                                             CPath()));
    ASSERT_TRUE(pak) << c.what;
    EXPECT_EQ(pak->GetHeaderState(), CPackagerFileSystem::kHeaderRejected) << c.what;
    EXPECT_EQ(pak->NeedsNewHeader(), c.needsNewHeader) << c.what;
    EXPECT_EQ(pak->GetFolderCount(), 0u) << c.what;
    EXPECT_EQ(pak->GetManager()->GetDataFileCount(), 0u) << c.what;
    EXPECT_EQ(pak->GetManager()->GetEntryCount(), 0u) << c.what;
    EXPECT_FALSE(pak->Exists(CFileId("data/gui/menu.ui"))) << c.what;
  }

  // Cut anywhere: refused when the checksum no longer matches, and never read past the end when
  // it is made to match.
  for (size_t cut = 0; cut < good.header.size(); ++cut) {
    Bytes b(good.header.begin(), good.header.begin() + cut);
    std::unique_ptr<CPackagerFileSystem> pak(
        CPackagerFileSystem::OpenHeaderBytes(CFileId((mTmp.Path() + "game").c_str()), b.data(), u32(b.size()), CPath()));
    EXPECT_NE(pak->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded) << cut;
    if (cut >= 8) {
      b.resize(cut - 4);
      PutCrc(b);
      std::unique_ptr<CPackagerFileSystem> fixed(CPackagerFileSystem::OpenHeaderBytes(
          CFileId((mTmp.Path() + "game").c_str()), b.data(), u32(b.size()), CPath()));
      ASSERT_TRUE(fixed);
    }
  }
}

// One name in two folders, or beside itself under another extension, is no repetition.
TEST_F(PakFormat, OneNameInTwoPlacesLoads) {
  TPakNames n;
  n.menuName = "readme";
  n.readmeExt = "ui";
  Install(MakeHandMadePak(n));
  std::unique_ptr<CPackagerFileSystem> pak = OpenPak("");
  ASSERT_TRUE(pak);
  EXPECT_EQ(pak->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded);
  EXPECT_EQ(ReadPak(*pak, "data/gui/readme.ui"), THandMadePak::MenuText());
  EXPECT_EQ(ReadPak(*pak, "data/readme.ui"), THandMadePak::ReadmeText());
}

TEST_F(PakFormat, WrittenHeadersAreExact) {
  // An empty package: magic, data-file table, folder count 0, checksum.
  {
    std::unique_ptr<CPackagerFileSystem> pak(
        CPackagerFileSystem::Create(CFileId("empty"), CPath(), 0, 1, false, false, false, 1.0f));
    ASSERT_TRUE(pak);
    ASSERT_TRUE(pak->Flush());
  }
  Bytes expected;
  PutText(expected, "6KAP");
  Put32(expected, 0xFFFFFFFFu);
  Put32(expected, 0);
  Put32(expected, 0);
  Put32(expected, 0x53525444);
  Put32(expected, 0);
  Put32(expected, 0);
  PutCrc(expected);
  EXPECT_EQ(ReadFile(mTmp / "empty.pakh"), expected);

  // One file at the root, stored plain (compression does not pay for 5 bytes).
  TDateTime date;
  {
    std::unique_ptr<CPackagerFileSystem> pak(
        CPackagerFileSystem::Create(CFileId("one"), CPath(), 0, 1, false, false, false, 1.0f));
    ASSERT_TRUE(pak->WriteFileData(CFileId("ab.abcd"), "hello", 5, 5, nullptr, true));
    ASSERT_TRUE(pak->GetFileDate(CFileId("ab.abcd"), &date));
  }
  expected.clear();
  PutText(expected, "6KAP");
  Put32(expected, 0xFFFFFFFFu);
  Put32(expected, 1);
  Put32(expected, 0);
  Put32(expected, 0x53525444);
  Put32(expected, 1);
  PutEntry(expected, "hello", 0, 12);
  Put32(expected, 1);  // folders
  Put32(expected, 1);  // groups
  Bytes body;
  PutString(body, "");
  Put32(body, 1);
  PutString(body, "abcd");
  Put32(body, 1);
  PutString(body, "ab");
  Put32(body, date.mWords[0]);
  Put32(body, date.mWords[1]);
  PutDigest(body, Md5Of("hello"));
  Put32(body, 0);
  Put32(body, 0);
  PutString(expected, "");
  Put32(expected, u32(body.size()));
  PutBytes(expected, body.data(), body.size());
  PutCrc(expected);
  EXPECT_EQ(ReadFile(mTmp / "one.pakh"), expected);
  Bytes data = ReadFile(mTmp / "one.pakd000");
  ASSERT_EQ(data.size(), 12u);
  EXPECT_EQ(Get32(data, 0), 0x80010000u);  // stored, level 1
  EXPECT_EQ(std::string(data.begin() + 4, data.begin() + 9), "hello");
}

}  // namespace
