#include <gtest/gtest.h>

#include <memory>

#include "PakHandMade.h"
#include "qot/io/CPackagerFileSystem.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::test;
using Pak = std::unique_ptr<CPackagerFileSystem>;
using TEntry = CPakDFilesManager::TEntry;

class PakFs : public ::testing::Test {
 protected:
  void SetUp() override { SetBasePath(CPath::Normalize(mTmp.Path().c_str())); }

  static Pak Create(const char* name, bool load = false, const char* root = "") {
    return Pak(CPackagerFileSystem::Create(CFileId(name), CPath::Normalize(root), 0, 1, false, false, load, 1.0f));
  }
  static Pak Open(const char* name, const char* root = "") {
    return Pak(CPackagerFileSystem::Open(CFileId(name), CPath::Normalize(root), dtl::vector<CPath>()));
  }
  static bool Put(CPackagerFileSystem& pak, const char* path, const std::string& text) {
    IOutputStream* out = pak.OpenWrite(CFileId(path), kOpenWriteCreate);
    if (!out) return false;
    out->Write(text.data(), u32(text.size()));
    return pak.CloseWrite(out);
  }
  static std::string Get(CPackagerFileSystem& pak, const char* path) {
    IInputStream* in = pak.OpenRead(CFileId(path));
    if (!in) return "<none>";
    std::string text = ReadAll(in, 5);
    EXPECT_TRUE(pak.CloseRead(in));
    return text;
  }

  RegistryScope mScope;
  TempDir mTmp;
};

TEST_F(PakFs, WriteMountReadRoundTrip) {
  const std::string shared = std::string(3000, 'x') + "shared";
  {
    Pak pak = Create("cache/dl");
    ASSERT_TRUE(pak);
    ASSERT_TRUE(Put(*pak, "levels/one.lvl", shared));
    ASSERT_TRUE(Put(*pak, "levels/two.lvl", shared));
    ASSERT_TRUE(Put(*pak, "gui/menu.ui", "menu"));
    ASSERT_TRUE(Put(*pak, "readme", ""));
    // Read back before any header was written.
    EXPECT_FALSE(FileOnDisk(mTmp / "cache/dl.pakh"));
    EXPECT_TRUE(pak->IsHeaderDirty());
    EXPECT_EQ(Get(*pak, "levels/two.lvl"), shared);
    EXPECT_EQ(pak->GetManager()->GetEntryCount(), 3u);
    EXPECT_EQ(pak->FindEntry(CFileId("levels/one.lvl")), pak->FindEntry(CFileId("LEVELS/TWO.LVL")));
  }
  CMountHandle mount;
  ASSERT_TRUE(MountPackage(mount, CPath::Normalize("data"), CFileId("cache/dl"), "", 0));
  std::string text;
  ASSERT_TRUE(ReadThroughRegistry("data/levels/one.lvl", text));
  EXPECT_EQ(text, shared);
  ASSERT_TRUE(ReadThroughRegistry("data/gui/menu.ui", text));
  EXPECT_EQ(text, "menu");
  ASSERT_TRUE(ReadThroughRegistry("data/readme", text));
  EXPECT_EQ(text, "");
  CPackagerFileSystem& pak = *mount.Get();
  EXPECT_EQ(pak.GetManager()->GetEntryCount(), 3u);
  TEntry* e = pak.FindEntry(CFileId("levels/one.lvl"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mRefCount, 2u);
  u32 share = 0;
  EXPECT_TRUE(pak.GetStoredSize(CFileId("levels/two.lvl"), &share));
  EXPECT_EQ(share, e->mStoredSize / 2);
  dtl::vector<CFileName> files;
  dtl::vector<CPath> folders;
  ASSERT_TRUE(CFileSystem::Instance()->ListFolder(CPath::Normalize("data"), files, folders));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(folders.size(), 2u);
}

TEST_F(PakFs, OneOpenFileAndNoAppend) {
  Pak pak = Create("p");
  ASSERT_TRUE(Put(*pak, "a.txt", "a"));
  EXPECT_EQ(pak->OpenWrite(CFileId("b.txt"), kOpenWriteAppend), nullptr);
  IInputStream* in = pak->OpenRead(CFileId("a.txt"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(pak->OpenRead(CFileId("a.txt")), nullptr);
  EXPECT_EQ(pak->OpenWrite(CFileId("b.txt"), kOpenWriteCreate), nullptr);
  EXPECT_FALSE(pak->Delete(CFileId("a.txt")));  // the open file
  EXPECT_FALSE(pak->Suspend());
  EXPECT_TRUE(pak->GetManager()->GetDataFile(0)->IsOpen());
  EXPECT_TRUE(pak->CloseRead(in));
  IOutputStream* out = pak->OpenWrite(CFileId("b.txt"), kOpenWriteCreate);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(pak->OpenRead(CFileId("a.txt")), nullptr);
  EXPECT_FALSE(pak->CloseRead(in));
  EXPECT_TRUE(pak->CloseWrite(out));
  EXPECT_FALSE(pak->CloseWrite(out));

  EXPECT_TRUE(pak->Suspend());
  EXPECT_FALSE(pak->GetManager()->GetDataFile(0)->IsOpen());
  pak->Resume(nullptr);
  EXPECT_TRUE(pak->GetManager()->GetDataFile(0)->IsOpen());
  EXPECT_EQ(Get(*pak, "a.txt"), "a");
}

TEST_F(PakFs, RewritesAndDeletes) {
  Pak pak = Create("p");
  ASSERT_TRUE(Put(*pak, "x.txt", "same"));
  ASSERT_TRUE(Put(*pak, "x.txt", "same"));
  TEntry* same = pak->FindEntry(CFileId("x.txt"));
  EXPECT_EQ(same->mRefCount, 1u);
  ASSERT_TRUE(Put(*pak, "y.txt", "same"));
  EXPECT_EQ(same->mRefCount, 2u);
  ASSERT_TRUE(Put(*pak, "x.txt", "different"));
  EXPECT_EQ(same->mRefCount, 1u);
  EXPECT_TRUE(pak->Delete(CFileId("y.txt")));
  EXPECT_EQ(pak->GetManager()->GetEntryCount(), 1u);
  EXPECT_EQ(Get(*pak, "x.txt"), "different");

  // Two names, one contents: deleting one keeps the contents for the other.
  ASSERT_TRUE(Put(*pak, "c/d/only.txt", "kept"));
  ASSERT_TRUE(Put(*pak, "other.txt", "kept"));
  EXPECT_TRUE(pak->Delete(CFileId("other.txt")));
  EXPECT_EQ(Get(*pak, "c/d/only.txt"), "kept");
  // Deleting the only file of c/d/ takes c/d/ and c/ with it.
  EXPECT_EQ(pak->GetFolderCount(), 3u);
  EXPECT_TRUE(pak->Delete(CFileId("c/d/only.txt")));
  EXPECT_EQ(pak->GetFolderCount(), 1u);
  TFileNameSet files;
  TPathSet folders;
  pak->ListFolder(CPath(), files, folders);
  EXPECT_TRUE(folders.empty());
  EXPECT_TRUE(pak->Delete(CFileId("nowhere/none.txt")));
  EXPECT_TRUE(pak->Delete(CFileId("x.txt")));
  EXPECT_EQ(pak->GetFolderCount(), 0u);
  EXPECT_EQ(pak->GetManager()->GetEntryCount(), 0u);
}

TEST_F(PakFs, NamesThatWouldLeaveThePackageAreNotWritten) {
  Pak pak = Create("p");
  EXPECT_FALSE(pak->WriteFileData(CFileId("../escape.txt"), "x", 1, 1, nullptr, true));
  EXPECT_FALSE(pak->WriteFileData(CFileId("/abs/file.txt"), "x", 1, 1, nullptr, true));
  EXPECT_FALSE(pak->WriteFileData(CFileId(CPath(), CFileName("a/b", "txt")), "x", 1, 1, nullptr, true));
  EXPECT_FALSE(pak->WriteFileData(CFileId(CPath(), CFileName("..", "")), "x", 1, 1, nullptr, true));
  EXPECT_EQ(pak->GetManager()->GetEntryCount(), 0u);
  EXPECT_EQ(pak->GetFolderCount(), 0u);
}

TEST_F(PakFs, CreatedRootAndLoadingExisting) {
  {
    Pak pak = Create("r", false, "sub");
    ASSERT_TRUE(Put(*pak, "a.txt", "in sub"));
    EXPECT_TRUE(pak->Exists(CFileId("a.txt")));
  }
  {
    Pak whole = Open("r");
    EXPECT_EQ(Get(*whole, "sub/a.txt"), "in sub");
    Pak rooted = Open("r", "sub");
    EXPECT_EQ(Get(*rooted, "a.txt"), "in sub");
  }
  Pak again = Create("r", true);
  EXPECT_EQ(again->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded);
  EXPECT_EQ(Get(*again, "sub/a.txt"), "in sub");
  ASSERT_TRUE(Put(*again, "b.txt", "more"));
  ASSERT_TRUE(again->Flush());
  again.reset();
  Pak last = Open("r");
  EXPECT_EQ(Get(*last, "b.txt"), "more");
  EXPECT_EQ(Get(*last, "sub/a.txt"), "in sub");
}

TEST_F(PakFs, ReferenceCountsComeFromTheTree) {
  // A hand-made package whose entries claim 5 references each.
  THandMadePak p = MakeHandMadePak();
  for (size_t e = 0; e < 2; ++e) {
    const size_t at = p.offEntries + 40 * e + 36;
    p.header[at] = 5;
  }
  FixCrc(p.header);
  WriteFile(mTmp / "game.pakh", p.header);
  WriteFile(mTmp / "game.pakd000", p.data);
  Pak pak = Create("game", true);
  ASSERT_EQ(pak->GetHeaderState(), CPackagerFileSystem::kHeaderLoaded);
  TEntry* menu = pak->FindEntry(CFileId("data/gui/menu.ui"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->mRefCount, 1u);

  // Writing the same contents again keeps the file's date (from 2024) and its one reference;
  // other contents take a new date.
  const std::string menuText = THandMadePak::MenuText();
  ASSERT_TRUE(pak->WriteFileData(CFileId("data/gui/menu.ui"), menuText.data(), u32(menuText.size()),
                                 u32(menuText.size()), nullptr, true));
  TDateTime date;
  ASSERT_TRUE(pak->GetFileDate(CFileId("data/gui/menu.ui"), &date));
  EXPECT_EQ(date, THandMadePak::Date());
  EXPECT_EQ(menu->mRefCount, 1u);
  ASSERT_TRUE(Put(*pak, "data/readme.txt", "short now"));
  ASSERT_TRUE(pak->GetFileDate(CFileId("data/readme.txt"), &date));
  EXPECT_FALSE(date == THandMadePak::Date());

  EXPECT_TRUE(pak->Delete(CFileId("data/gui/menu.ui")));
  EXPECT_EQ(pak->GetManager()->GetEntryCount(), 1u);
  EXPECT_EQ(Get(*pak, "data/readme.txt"), "short now");
}

TEST_F(PakFs, UnreadableContentsAreDroppedFromAWritablePackage) {
  {
    Pak pak = Create("bad");
    ASSERT_TRUE(Put(*pak, "good.txt", "good"));
    ASSERT_TRUE(Put(*pak, "bad.txt", std::string(50, 'b')));
  }
  Bytes data = ReadFile(mTmp / "bad.pakd000");
  Pak probe = Open("bad");
  const TEntry* bad = probe->FindEntry(CFileId("bad.txt"));
  ASSERT_NE(bad, nullptr);
  data[bad->mOffset] = 0x7F;  // no method word any more
  probe.reset();
  WriteFile(mTmp / "bad.pakd000", data);

  Pak readOnly = Open("bad");
  EXPECT_EQ(readOnly->OpenRead(CFileId("bad.txt")), nullptr);
  EXPECT_TRUE(readOnly->Exists(CFileId("bad.txt")));  // a shipped package never changes
  readOnly.reset();
  Pak pak = Create("bad", true);
  EXPECT_EQ(pak->OpenRead(CFileId("bad.txt")), nullptr);
  EXPECT_FALSE(pak->Exists(CFileId("bad.txt")));
  EXPECT_EQ(Get(*pak, "good.txt"), "good");
}

TEST_F(PakFs, ResumeRereadsAChangedHeader) {
  {
    Pak writer = Create("live");
    ASSERT_TRUE(Put(*writer, "keep.txt", "keep"));
    ASSERT_TRUE(Put(*writer, "change.txt", "old"));
    ASSERT_TRUE(Put(*writer, "gone/file.txt", "gone"));
  }
  Pak reader = Open("live");
  ASSERT_EQ(Get(*reader, "change.txt"), "old");
  ASSERT_TRUE(reader->Suspend());
  {
    Pak writer = Create("live", true);
    ASSERT_TRUE(Put(*writer, "change.txt", "new contents"));
    ASSERT_TRUE(Put(*writer, "added.txt", "added"));
    ASSERT_TRUE(writer->Delete(CFileId("gone/file.txt")));
  }
  TFileChangeList changes;
  reader->Resume(&changes);
  auto kindOf = [&](const char* path) {
    for (const TFileChange& c : changes)
      if (CFileIdNS(c.mId) == CFileIdNS(CFileId(path))) return int(c.mType);
    return 0;
  };
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_EQ(kindOf("change.txt"), sal_enums::FILE_UPDATE_CHANGED);
  EXPECT_EQ(kindOf("added.txt"), sal_enums::FILE_UPDATE_ADDED);
  EXPECT_EQ(kindOf("gone/file.txt"), sal_enums::FILE_UPDATE_REMOVED);
  EXPECT_EQ(kindOf("keep.txt"), 0);
  // Every file is served from the new index (ASan would see a pointer into the old one).
  EXPECT_EQ(Get(*reader, "change.txt"), "new contents");
  EXPECT_EQ(Get(*reader, "keep.txt"), "keep");
  EXPECT_EQ(reader->OpenRead(CFileId("gone/file.txt")), nullptr);
  u32 size = 0;
  EXPECT_TRUE(reader->GetFileSize(CFileId("added.txt"), &size));
  EXPECT_EQ(size, 5u);

  // An unchanged header is not read again.
  changes.clear();
  reader->Resume(&changes);
  EXPECT_TRUE(changes.empty());
}

}  // namespace
