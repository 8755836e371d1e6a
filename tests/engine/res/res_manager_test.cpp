// The resource manager's cache: one load per file and content, sharing, release and the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "EditTestDoc.h"
#include "EditTextUtil.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/io/CFileSystem.h"
#include "qot/hash/md5.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CCachedRes.h"
#include "res/CResManager.h"
#include "res/IOWriter.h"
#include "res/ResModule.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using qot::io::CFileId;
using qot::io::CPath;
using res::CCachedRes;
using res::CRes;
using res::CResManager;

// Files in memory, names without regard to case, counting every open for reading.
class CMemFileSystem : public qot::io::IFileSystem {
 public:
  std::map<std::string, std::string> files;
  int opens = 0;

  static std::string Key(const CFileId& id) {
    std::string k = std::string(id.GetPath().GetText()) + id.GetFileName().GetFullName().c_str();
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k;
  }
  const std::string* Find(const CFileId& id) const {
    auto it = files.find(Key(id));
    return it == files.end() ? nullptr : &it->second;
  }

  qot::IInputStream* OpenRead(const CFileId& id) override {
    const std::string* f = Find(id);
    if (!f) return nullptr;
    ++opens;
    return new qot::CMemInputStream(f->data(), u32(f->size()));
  }
  bool CloseRead(qot::IInputStream* s) override {
    delete static_cast<qot::CMemInputStream*>(s);
    return true;
  }
  qot::IOutputStream* OpenWrite(const CFileId&, int) override { return nullptr; }
  bool CloseWrite(qot::IOutputStream*) override { return false; }
  bool Delete(const CFileId&) override { return false; }
  bool Exists(const CFileId& id) override { return Find(id) != nullptr; }
  bool GetFileHash(const CFileId& id, qot::THashValue<4>* out) override {
    const std::string* f = Find(id);
    if (!f) return false;
    qot::MD5::Digest(f->data(), u32(f->size()), *out);
    return true;
  }
  bool GetFileDate(const CFileId&, qot::TDateTime*) override { return false; }
  bool GetFileSize(const CFileId& id, u32* out) override {
    const std::string* f = Find(id);
    if (f) *out = u32(f->size());
    return f != nullptr;
  }
  bool GetStoredSize(const CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const CPath&, qot::io::TFileNameSet&, qot::io::TPathSet&) override { return false; }
  bool Flush() override { return true; }
  bool Suspend() override { return true; }
  void Resume(qot::io::TFileChangeList*) override {}
  bool IsReadOnly() override { return true; }
  bool WriteFileData(const CFileId&, const void*, u32, u32, qot::THashValue<4>*, bool) override { return false; }
  bool ReadFileData(const CFileId&, void**, u32*, bool*) override { return false; }
};

std::string BinaryOf(const Node& doc) {
  const std::vector<u8> bytes = DocWriter().Write(doc);
  return std::string(bytes.begin(), bytes.end());
}

class ResManager : public ::testing::Test {
 protected:
  void SetUp() override {
    qot::io::CFileSystem::DestroyInstance();
    qot::io::CFileSystem::Instance()->Mount(CPath::Normalize("mem"), 10, &fs);
    live = CCachedRes::GetLiveCount();
    ASSERT_TRUE(manager.Init());
  }
  void TearDown() override {
    manager.Shutdown();
    EXPECT_EQ(CCachedRes::GetLiveCount(), live) << "a cached resource outlived its holders";
    qot::io::CFileSystem::DestroyInstance();
  }

  CMemFileSystem fs;
  CResManager manager;
  u32 live = 0;
};

TEST_F(ResManager, AFileLoadsOnceForTwoReaders) {
  fs.files["doc.qzb"] = BinaryOf(Dict({Id("hp"), U(10)}));
  resRef a = manager.Load(resFileId("mem/doc.qzb"));
  resRef b = manager.Load(resFileId("mem/doc.qzb"));
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.GetRes(), b.GetRes());
  EXPECT_EQ(a.GetIndex(), 0u);
  EXPECT_EQ(fs.opens, 1);
  EXPECT_EQ(manager.GetCachedCount(), 1u);
  EXPECT_EQ(resLock(a).DictFind("hp").AsUInt(0), 10u);
  EXPECT_STREQ(a.GetRes()->GetName(), "mem/doc.qzb");
  EXPECT_EQ(a.GetRes()->GetRefCount(), 3);  // the cache, a and b
}

TEST_F(ResManager, UnusedResourcesAreReleasedAndReadAgain) {
  fs.files["doc.qzb"] = BinaryOf(Dict({Id("hp"), U(10)}));
  resRef a = manager.Load(resFileId("mem/doc.qzb"));
  resLock lock(a);
  a.Reset();
  EXPECT_EQ(manager.ReleaseUnused(0), 0);
  EXPECT_EQ(manager.ReleaseUnused(-1), 0) << "still locked";
  EXPECT_EQ(lock.DictFind("hp").AsUInt(0), 10u);
  lock = resLock();
  // Unused but still cached: a load now is a hit.
  EXPECT_EQ(CCachedRes::GetLiveCount(), live + 1);
  resRef again = manager.Load(resFileId("mem/doc.qzb"));
  EXPECT_EQ(fs.opens, 1);
  again.Reset();
  EXPECT_EQ(manager.ReleaseUnused(-1), 1);
  EXPECT_EQ(manager.ReleaseUnused(-1), 0);
  EXPECT_EQ(manager.GetCachedCount(), 0u);
  EXPECT_EQ(CCachedRes::GetLiveCount(), live);

  resRef reloaded = manager.Load(resFileId("mem/doc.qzb"));
  ASSERT_FALSE(reloaded.IsEmpty());
  EXPECT_EQ(fs.opens, 2);
  EXPECT_EQ(manager.GetCachedCount(), 1u);
}

TEST_F(ResManager, KeysAreTheFileIdAndTheContent) {
  const std::string same = BinaryOf(Arr({S("same")}));
  fs.files["a.qzb"] = same;
  fs.files["b.qzb"] = same;
  resRef a = manager.Load(resFileId("mem/a.qzb"));
  resRef b = manager.Load(resFileId("mem/b.qzb"));
  ASSERT_FALSE(a.IsEmpty() || b.IsEmpty());
  // Equal content, two files: two resources.
  EXPECT_NE(a.GetRes(), b.GetRes());
  // Letter case does not make another file.
  EXPECT_EQ(manager.Load(resFileId("MEM/A.QZB")).GetRes(), a.GetRes());
  EXPECT_EQ(manager.GetCachedCount(), 2u);

  // New content: a new resource, while the old one stays usable for its holder.
  fs.files["a.qzb"] = BinaryOf(Arr({S("changed")}));
  resRef changed = manager.Load(resFileId("mem/a.qzb"));
  ASSERT_FALSE(changed.IsEmpty());
  EXPECT_NE(changed.GetRes(), a.GetRes());
  EXPECT_STREQ(resLock(changed).Item(0u).AsString(""), "changed");
  EXPECT_STREQ(resLock(a).Item(0u).AsString(""), "same");
  EXPECT_EQ(manager.GetCachedCount(), 3u);
  a.Reset();
  EXPECT_EQ(manager.ReleaseUnused(-1), 1);
  EXPECT_EQ(manager.Load(resFileId("mem/a.qzb")).GetRes(), changed.GetRes());
  EXPECT_EQ(manager.Load(resFileId("mem/b.qzb")).GetRes(), b.GetRes());
}

TEST_F(ResManager, MissingAndUnreadableFilesCacheNothing) {
  fs.files["text.res"] = "{ .name \"Quill\" .tags [ 'a' 'b' ] }";
  fs.files["junk.res"] = "{ .name ";
  EXPECT_TRUE(manager.Load(resFileId("mem/absent.qzb")).IsEmpty());
  EXPECT_TRUE(manager.Load(resFileId("mem/junk.res")).IsEmpty());
  EXPECT_EQ(manager.GetCachedCount(), 0u);
  EXPECT_EQ(CCachedRes::GetLiveCount(), live);

  resRef text = manager.Load(resFileId("mem/text.res"));
  ASSERT_FALSE(text.IsEmpty());
  EXPECT_STREQ(resLock(text).DictFind("name").AsString(""), "Quill");
  EXPECT_EQ(manager.Load(resFileId("mem/text.res")).GetRes(), text.GetRes());
}

TEST_F(ResManager, RemovalKeepsTheRemainingEntriesFindable) {
  std::vector<resRef> held;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".qzb";
    fs.files[name] = BinaryOf(Arr({U(u32(i))}));
    held.push_back(manager.Load(resFileId(("mem/" + name).c_str())));
    ASSERT_FALSE(held.back().IsEmpty());
  }
  for (int i = 0; i < 12; i += 3) held[size_t(i)].Reset();
  EXPECT_EQ(manager.ReleaseUnused(-1), 4);
  const int opens = fs.opens;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "mem/f" + std::to_string(i) + ".qzb";
    resRef r = manager.Load(resFileId(name.c_str()));
    EXPECT_EQ(resLock(r).Item(0u).AsUInt(99), u32(i));
    if (i % 3) {
      EXPECT_EQ(r.GetRes(), held[size_t(i)].GetRes());
    }
  }
  EXPECT_EQ(fs.opens, opens + 4);
}

TEST_F(ResManager, EqualEditableTreesShareOneResource) {
  const Node doc = Dict({Id("a"), U(1), Id("b"), Arr({S("x"), F(2.5f)})});
  EditRes one, two;
  ASSERT_FALSE(BuildEditRoot(one, doc).IsEmpty());
  ASSERT_FALSE(BuildEditRoot(two, doc).IsEmpty());
  resRef a = manager.LoadEdit(one.FindRoot());
  resRef b = manager.LoadEdit(two.FindRoot());
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.GetRes(), b.GetRes());
  EXPECT_STREQ(a.GetRes()->GetName(), "Editable resource");
  EXPECT_EQ(resLock(a).DictFind("b").Item(1u).AsFloat(0), 2.5f);

  // An edit after the load makes another entry and leaves the cached resource alone.
  ASSERT_TRUE(one.FindRoot().Find(qot::HashStringNS("a")).SetVal<u32>(2));
  resRef c = manager.LoadEdit(one.FindRoot());
  EXPECT_NE(c.GetRes(), a.GetRes());
  EXPECT_EQ(resLock(a).DictFind("a").AsUInt(0), 1u);
  EXPECT_EQ(manager.GetCachedCount(), 2u);

  // A tree that cannot be flattened gives nothing and caches nothing.
  EditRes bad;
  bad.SetType(0, res::TYPE_ARRAY);
  bad.AddChild(0, bad.NewCell(12).GetIndex());
  EXPECT_TRUE(manager.LoadEdit(bad.FindRoot()).IsEmpty());
  EXPECT_TRUE(manager.LoadEdit(CEditResRef()).IsEmpty());
  EXPECT_EQ(manager.GetCachedCount(), 2u);
}

// Pairs of different trees whose content digests can be equal: a reference digests as its path,
// and the parts of a file id run together.
TEST_F(ResManager, EditableTreesSharingADigestKeepTheirOwnResources) {
  const struct {
    const char* a;
    const char* b;
  } pairs[] = {
      {"{ .r >[ a ] .a 1 }", "{ .r [ a ] .a 1 }"},
      {"[ >[ 1 ] 5 ]", "[ [ 1 ] 5 ]"},
      {"[ @\"x/y.z\" ]", "[ @\"x/yz\" ]"},
      {"[ @\"x/y.zw\" ]", "[ @\"x/yz.w\" ]"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair.a) + " / " + pair.b);
    EditRes a, b;
    ASSERT_TRUE(edittest::Parse(pair.a, a));
    ASSERT_TRUE(edittest::Parse(pair.b, b));
    resRef ra = manager.LoadEdit(a.FindRoot());
    resRef rb = manager.LoadEdit(b.FindRoot());
    ASSERT_FALSE(ra.IsEmpty() || rb.IsEmpty());
    EXPECT_NE(ra.GetRes(), rb.GetRes());
    // Each is its own tree, and each is still found again.
    CRes flatA, flatB;
    ASSERT_TRUE(EditRes::ToRes(a, flatA));
    ASSERT_TRUE(EditRes::ToRes(b, flatB));
    EXPECT_TRUE(*ra.GetRes() == flatA);
    EXPECT_TRUE(*rb.GetRes() == flatB);
    EXPECT_EQ(manager.LoadEdit(a.FindRoot()).GetRes(), ra.GetRes());
    EXPECT_EQ(manager.LoadEdit(b.FindRoot()).GetRes(), rb.GetRes());
  }
}

TEST_F(ResManager, FileEntriesAndEditableEntriesDoNotMeet) {
  fs.files["doc.qzb"] = BinaryOf(Dict({Id("a"), U(1)}));
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Dict({Id("a"), U(1)})).IsEmpty());
  resRef e = manager.LoadEdit(edit.FindRoot());
  resRef f = manager.Load(resFileId("mem/doc.qzb"));
  EXPECT_NE(e.GetRes(), f.GetRes());
  EXPECT_EQ(manager.Load(resFileId("mem/doc.qzb")).GetRes(), f.GetRes());
  EXPECT_EQ(manager.LoadEdit(edit.FindRoot()).GetRes(), e.GetRes());
}

TEST_F(ResManager, ShutdownLetsHeldResourcesLiveOn) {
  fs.files["doc.qzb"] = BinaryOf(Dict({Id("hp"), U(10)}));
  fs.files["other.qzb"] = BinaryOf(Dict({Id("hp"), U(20)}));
  resRef held = manager.Load(resFileId("mem/doc.qzb"));
  manager.Load(resFileId("mem/other.qzb"));
  EXPECT_EQ(CCachedRes::GetLiveCount(), live + 2);
  manager.Shutdown();
  EXPECT_FALSE(manager.IsInitialized());
  EXPECT_EQ(manager.GetCachedCount(), 0u);
  EXPECT_EQ(CCachedRes::GetLiveCount(), live + 1);
  EXPECT_EQ(resLock(held).DictFind("hp").AsUInt(0), 10u);
  held.Reset();
  EXPECT_EQ(CCachedRes::GetLiveCount(), live);
  // A second Init after a Shutdown starts empty.
  EXPECT_TRUE(manager.Init());
  EXPECT_EQ(manager.GetCachedCount(), 0u);
}

TEST_F(ResManager, FullPathNameJoinsThePartsAsStored) {
  fs.files["noext"] = BinaryOf(Arr({U(1)}));
  resRef r = manager.Load(resFileId("mem/noext"));
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_STREQ(r.GetRes()->GetName(), "mem/noext");
}

TEST(ResModule, LoadingTheModuleInstallsTheManager) {
  qot::IModule* module = res::GetModule();
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->GetName(), "res");
  EXPECT_STREQ(module->GetDependencies(), "");
  EXPECT_EQ(qot::FindModule("RES"), module);
  ASSERT_EQ(qot::LoadModules("res"), 0);
  CResManager* manager = qot::GetResManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->IsInitialized());

  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Arr({U(3)})).IsEmpty());
  resRef held = manager->LoadEdit(edit.FindRoot());
  manager->LoadEdit(BuildEditRoot(edit, Arr({U(4)})));
  ASSERT_EQ(qot::UnloadModules("res"), 0);
  EXPECT_EQ(qot::GetResManager(), nullptr);
  EXPECT_EQ(resLock(held).Item(0u).AsUInt(0), 3u);
}

}  // namespace
