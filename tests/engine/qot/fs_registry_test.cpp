#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FsTestUtil.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using qoz::test::RegistryScope;
using qoz::test::TempDir;

// A file system in memory that remembers which ids it was asked about.
class CFakeFileSystem : public IFileSystem {
 public:
  explicit CFakeFileSystem(bool readOnly = false) : mReadOnly(readOnly) {}

  static std::string Key(const CFileId& id) { return id.GetFullPath(); }
  void Add(const std::string& path, const std::string& text) { mFiles[path] = text; }

  IInputStream* OpenRead(const CFileId& id) override {
    mAsked.push_back("read:" + Key(id));
    auto it = mFiles.find(Key(id));
    if (it == mFiles.end()) return nullptr;
    auto* s = new CMemInputStream(it->second.data(), u32(it->second.size()));
    return s;
  }
  bool CloseRead(IInputStream* stream) override {
    delete static_cast<CMemInputStream*>(stream);
    return true;
  }
  IOutputStream* OpenWrite(const CFileId& id, int) override {
    mAsked.push_back("write:" + Key(id));
    mWriting = Key(id);
    return &mOut;
  }
  bool CloseWrite(IOutputStream*) override {
    mFiles[mWriting].assign(reinterpret_cast<char*>(mOut.mData), mOut.mSize);
    mOut.mSize = 0;
    return true;
  }
  bool Delete(const CFileId& id) override { return mFiles.erase(Key(id)) == 1; }
  bool Exists(const CFileId& id) override { return mFiles.count(Key(id)) != 0; }
  bool GetFileHash(const CFileId&, THashValue<4>*) override { return false; }
  bool GetFileDate(const CFileId&, TDateTime*) override { return false; }
  bool GetFileSize(const CFileId& id, u32* out) override {
    auto it = mFiles.find(Key(id));
    if (it == mFiles.end()) return false;
    *out = u32(it->second.size());
    return true;
  }
  bool GetStoredSize(const CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const CPath& path, TFileNameSet& files, TPathSet&) override {
    mAsked.push_back(std::string("list:") + path.GetText());
    for (auto& f : mFiles) {
      CFileId id(f.first.c_str());
      if (id.GetPath().IsSameFolder(path)) files.insert(id.GetFileName());
    }
    return mListResult;
  }
  bool Flush() override { return mFlushResult; }
  bool Suspend() override { return true; }
  void Resume(TFileChangeList*) override {}
  bool IsReadOnly() override { return mReadOnly; }
  bool WriteFileData(const CFileId&, const void*, u32, u32, THashValue<4>*, bool) override { return false; }
  bool ReadFileData(const CFileId&, void**, u32*, bool*) override { return false; }

  std::map<std::string, std::string> mFiles;
  std::vector<std::string> mAsked;
  std::string mWriting;
  CDynamicMemOutputStream mOut;
  bool mReadOnly;
  bool mListResult = true;
  bool mFlushResult = true;
};

class Registry : public ::testing::Test {
 protected:
  RegistryScope mScope;
  CFileSystem* R() { return CFileSystem::Instance(); }
};

TEST_F(Registry, MountOrderAmongEqualAndRemountedPriorities) {
  CFakeFileSystem a, b, c;
  a.Add("x.txt", "from a");
  b.Add("x.txt", "from b");
  R()->Mount(CPath::Normalize("data"), 5, &a);
  R()->Mount(CPath::Normalize("data"), 5, &b);
  R()->Mount(CPath::Normalize("data"), 1, &c);
  ASSERT_EQ(R()->GetMountCount(), 3u);
  EXPECT_EQ(R()->GetMount(0).mFileSystem, &c);
  EXPECT_EQ(R()->GetMount(2).mFileSystem, &b);

  std::string text;
  ASSERT_TRUE(test::ReadThroughRegistry("data/x.txt", text));
  EXPECT_EQ(text, "from b");  // the later of two equal priorities is asked first

  // A new priority for a mounted file system keeps its place in the walk.
  R()->Mount(CPath::Normalize("data"), 0, &b);
  EXPECT_EQ(R()->GetMount(2).mFileSystem, &b);
  EXPECT_EQ(R()->GetMount(2).mPriority, 0u);
  ASSERT_TRUE(test::ReadThroughRegistry("DATA/x.txt", text));  // prefixes ignore case
  EXPECT_EQ(text, "from b");

  EXPECT_TRUE(R()->Unmount(&b));
  EXPECT_FALSE(R()->Unmount(&b));
  ASSERT_TRUE(test::ReadThroughRegistry("data/x.txt", text));
  EXPECT_EQ(text, "from a");
  R()->Mount(CPath(), 0, nullptr);
  EXPECT_EQ(R()->GetMountCount(), 2u);
}

TEST_F(Registry, ResolvingFallsBackToTheHighestMatch) {
  CFakeFileSystem package(true), save;
  R()->Mount(CPath(), 0, &package);
  R()->Mount(CPath::Normalize("save"), 10, &save);

  // Neither holds it: the save mount (highest match) answers, with the prefix stripped.
  CFileId id("save/progress.dat");
  EXPECT_EQ(R()->FindFileSystem(id, true), &save);
  EXPECT_STREQ(id.GetPath().GetText(), "");
  // The package holds it under its full folder.
  package.Add("save/progress.dat", "old");
  id = CFileId("save/progress.dat");
  EXPECT_EQ(R()->FindFileSystem(id, true), &package);
  EXPECT_STREQ(id.GetPath().GetText(), "save/");
  // The save mount holds it: asked first.
  save.Add("progress.dat", "new");
  id = CFileId("save/progress.dat");
  EXPECT_EQ(R()->FindFileSystem(id, true), &save);

  // Writing never picks a read-only mount, even one that holds the file.
  save.mReadOnly = true;
  CFileId w("save/progress.dat");
  EXPECT_EQ(R()->FindFileSystem(w, false), R()->GetDefaultFileSystem());
  save.mReadOnly = false;
  package.mFiles.clear();
  package.Add("other.dat", "x");
  w = CFileId("other.dat");
  EXPECT_EQ(R()->FindFileSystem(w, false), R()->GetDefaultFileSystem());  // only the read-only package matches
}

TEST_F(Registry, OneReaderAtATimeAndClosingUnknownStreams) {
  CFakeFileSystem fs;
  fs.Add("a.txt", "a");
  fs.Add("b.txt", "b");
  R()->Mount(CPath(), 0, &fs);
  IInputStream* first = OpenRead(CFileId("a.txt"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(OpenRead(CFileId("b.txt")), nullptr);
  CMemInputStream stranger;
  EXPECT_FALSE(CloseRead(&stranger));
  EXPECT_TRUE(CloseRead(first));
  EXPECT_FALSE(CloseRead(first));
  IInputStream* second = OpenRead(CFileId("b.txt"));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(CloseRead(second));
  EXPECT_TRUE(CloseRead(nullptr));
  EXPECT_TRUE(CloseWrite(nullptr));
  CDynamicMemOutputStream unknownOut;
  EXPECT_FALSE(CloseWrite(&unknownOut));

  // Several writers may be open.
  IOutputStream* w1 = OpenWrite(CFileId("w1.txt"), kOpenWriteCreate);
  ASSERT_NE(w1, nullptr);
  EXPECT_EQ(w1->Write("one", 3), 3u);
  EXPECT_TRUE(CloseWrite(w1));
  EXPECT_EQ(fs.mFiles["w1.txt"], "one");
}

TEST_F(Registry, ListingShowsMountPointsAndStopsAfterAFailure) {
  CFakeFileSystem data, deep;
  data.Add("menu.ui", "m");
  R()->Mount(CPath::Normalize("data"), 0, &data);
  R()->Mount(CPath::Normalize("data/levels/deep"), 0, &deep);
  dtl::vector<CFileName> files;
  dtl::vector<CPath> folders;
  files.push_back(CFileName("stale.txt"));
  ASSERT_TRUE(R()->ListFolder(CPath(), files, folders));
  EXPECT_EQ(files.size(), 0u);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_STREQ(folders[0].GetText(), "data/");

  ASSERT_TRUE(R()->ListFolder(CPath::Normalize("data"), files, folders));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_STREQ(files[0].GetFullName().c_str(), "menu.ui");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_STREQ(folders[0].GetText(), "levels/");

  // After a failing mount the remaining matching ones are not asked.
  CFakeFileSystem failing, below;
  failing.mListResult = false;
  R()->Mount(CPath::Normalize("x"), 0, &below);
  R()->Mount(CPath::Normalize("x"), 1, &failing);
  EXPECT_FALSE(R()->ListFolder(CPath::Normalize("x"), files, folders));
  EXPECT_TRUE(below.mAsked.empty());
}

TEST_F(Registry, FlushListenersAndDirectories) {
  CFakeFileSystem a, b;
  EXPECT_TRUE(R()->FlushAll());
  R()->Mount(CPath(), 0, &a);
  R()->Mount(CPath(), 0, &b);
  b.mFlushResult = false;
  EXPECT_FALSE(R()->FlushAll());

  static std::vector<int> calls;
  calls.clear();
  struct L {
    static void One(const TFileChange* f, const TFileChange* l) { calls.push_back(int(l - f)); }
    static void Two(const TFileChange*, const TFileChange*) { calls.push_back(-1); }
  };
  AddFileListener(TFileListener(&L::One));
  AddFileListener(TFileListener(&L::One));
  AddFileListener(TFileListener(&L::Two));
  TFileChangeList changes;
  changes.push_back(TFileChange(CFileId("a.txt"), sal_enums::FILE_UPDATE_ADDED));
  changes.push_back(TFileChange(CFileId("b.txt"), sal_enums::FILE_UPDATE_REMOVED));
  R()->NotifyListeners(changes);
  EXPECT_EQ(calls, (std::vector<int>{2, -1}));
  RemoveFileListener(TFileListener(&L::One));
  R()->NotifyListeners(changes);
  EXPECT_EQ(calls, (std::vector<int>{2, -1, -1}));

  // A listener that leaves during a pass does not make the pass skip the next one.
  struct Leaving {
    static void On(const TFileChange*, const TFileChange*) {
      calls.push_back(7);
      RemoveFileListener(TFileListener(&Leaving::On));
    }
  };
  RemoveFileListener(TFileListener(&L::Two));
  AddFileListener(TFileListener(&Leaving::On));
  AddFileListener(TFileListener(&L::Two));
  calls.clear();
  R()->NotifyListeners(changes);
  R()->NotifyListeners(changes);
  EXPECT_EQ(calls, (std::vector<int>{7, -1, -1}));
  RemoveFileListener(TFileListener(&L::Two));

  TempDir tmp;
  EXPECT_FALSE(R()->MakeDirectory(CPath::Normalize("data/x")));
  EXPECT_FALSE(R()->MakeDirectory(CPath()));
  EXPECT_FALSE(test::FileOnDisk("data/x"));
  EXPECT_TRUE(R()->MakeDirectory(CPath::Normalize((tmp.Path() + "p/q/r").c_str())));
  EXPECT_TRUE(test::FileOnDisk(tmp / "p/q/r"));
}

TEST_F(Registry, DefaultNativeFilesBelowTheBasePath) {
  TempDir tmp;
  ASSERT_TRUE(SetBasePath(CPath::Normalize(tmp.Path().c_str())));
  IOutputStream* out = OpenWrite(CFileId("saves/slot1.dat"), kOpenWriteCreate);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Write("hello", 5), 5u);
  EXPECT_TRUE(CloseWrite(out));
  EXPECT_TRUE(test::FileOnDisk(tmp / "saves/slot1.dat"));

  std::string text;
  ASSERT_TRUE(test::ReadThroughRegistry("saves/slot1.dat", text));
  EXPECT_EQ(text, "hello");
  // An absolute id below the base path reaches the same file.
  ASSERT_TRUE(test::ReadThroughRegistry((tmp.Path() + "saves/slot1.dat").c_str(), text));
  EXPECT_EQ(text, "hello");

  u32 size = 0;
  EXPECT_TRUE(GetFileSize(CFileId("saves/slot1.dat"), &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(GetFileHash(CFileId("saves/slot1.dat")), test::Md5Of("hello"));
  EXPECT_EQ(GetFileHash(CFileId("saves/missing.dat")), THashValue<4>());
  test::WriteFile(tmp / "empty.dat", std::string());
  EXPECT_FALSE(GetFileSize(CFileId("empty.dat"), &size));  // known but zero
  EXPECT_TRUE(FileExists(CFileId("empty.dat")));
  EXPECT_TRUE(DeleteFile(CFileId("empty.dat")));
  EXPECT_FALSE(FileExists(CFileId("empty.dat")));

  CFile* direct = R()->OpenFile(CFileId((tmp.Path() + "saves/slot1.dat").c_str()), 0);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->GetSize(), 5u);
  EXPECT_TRUE(R()->CloseFile(direct));
  EXPECT_FALSE(R()->CloseFile(direct));

  // The base path follows a current file.
  R()->SetCurrentPath(CFileId("saves/slot1.dat"));
  EXPECT_STREQ(R()->GetBasePath().GetText(), (tmp.Path() + "saves/").c_str());
}

TEST_F(Registry, UnmountAndDestroyDeletesTheFileSystem) {
  TempDir tmp;
  auto* fs = new CStdFileSystem(CPath::Normalize(tmp.Path().c_str()));
  R()->Mount(CPath::Normalize("save"), 1, fs);
  R()->UnmountAndDestroy(fs);  // ASan reports a leak or a double free
  EXPECT_EQ(R()->GetMountCount(), 0u);
  R()->UnmountAndDestroy(nullptr);
  DestroyFileSystem();
  EXPECT_EQ(CFileSystem::Peek(), nullptr);
}

}  // namespace
