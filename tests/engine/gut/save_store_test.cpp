// The profile save store: backup first, the device check, each provider loaded on its own, and a
// write cut off at any byte (a fault-injecting file system) loses nothing that was saved whole.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "gut/CSaveStore.h"
#include "gut/GuiServices.h"
#include "qot/hash/md5.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/streams/IOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "sal/device.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;
using qot::io::CFileId;

// Files in memory. Writes land in the file as they come; once the byte budget is spent the device
// "dies": nothing more is written, the file keeps what it got, and closing still reports success
// (as a killed process never learns otherwise).
class CFaultFileSystem : public qot::io::IFileSystem {
 public:
  std::map<std::string, std::string> files;
  long budget = -1;  // bytes left before the cut; -1 for none

  static std::string Key(const CFileId& id) {
    std::string k = std::string(id.GetPath().GetText()) + id.GetFileName().GetFullName().c_str();
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k;
  }
  struct TOut : qot::IOutputStream {
    CFaultFileSystem* fs;
    std::string key;
    u32 Write(const void* data, u32 n) override {
      u32 take = n;
      if (fs->budget >= 0) take = u32(std::min<long>(n, fs->budget)), fs->budget -= take;
      fs->files[key].append(static_cast<const char*>(data), take);
      return take;
    }
  };
  qot::IInputStream* OpenRead(const CFileId& id) override {
    auto it = files.find(Key(id));
    return it == files.end() ? nullptr : new qot::CMemInputStream(it->second.data(), u32(it->second.size()));
  }
  bool CloseRead(qot::IInputStream* s) override {
    delete static_cast<qot::CMemInputStream*>(s);
    return true;
  }
  qot::IOutputStream* OpenWrite(const CFileId& id, int) override {
    if (budget == 0) return nullptr;
    files[Key(id)].clear();
    TOut* out = new TOut;
    out->fs = this;
    out->key = Key(id);
    return out;
  }
  bool CloseWrite(qot::IOutputStream* s) override {
    delete static_cast<TOut*>(s);
    return true;
  }
  bool Delete(const CFileId& id) override { return files.erase(Key(id)) > 0; }
  bool Exists(const CFileId& id) override { return files.count(Key(id)) > 0; }
  bool GetFileHash(const CFileId&, qot::THashValue<4>*) override { return false; }
  bool GetFileDate(const CFileId&, qot::TDateTime*) override { return false; }
  bool GetFileSize(const CFileId& id, u32* out) override {
    auto it = files.find(Key(id));
    if (it != files.end()) *out = u32(it->second.size());
    return it != files.end();
  }
  bool GetStoredSize(const CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const qot::io::CPath&, qot::io::TFileNameSet&, qot::io::TPathSet&) override { return false; }
  bool Flush() override { return true; }
  bool Suspend() override { return true; }
  void Resume(qot::io::TFileChangeList*) override {}
  bool IsReadOnly() override { return false; }
  bool WriteFileData(const CFileId&, const void*, u32, u32, qot::THashValue<4>*, bool) override { return false; }
  bool ReadFileData(const CFileId&, void**, u32*, bool*) override { return false; }
};

// A persistent provider holding one number; it may refuse what it is handed.
struct TCounter : gui::IGameDataProvider {
  explicit TCounter(const char* name, bool refuse = false) : mName(name), mRefuse(refuse) {}
  NS GetName() override { return mName; }
  bool IsPersistent() override { return true; }
  bool Load(const resLock& dictionary) override {
    if (mRefuse) return false;
    mValue = dictionary.DictFind(NS("n")).AsInt(-1);
    return true;
  }
  void Save(res::CEditResRef& dictionary) override {
    if (mValue) dictionary.AddPair(NS("n"), mValue);
  }
  NS mName;
  bool mRefuse;
  s32 mValue = 0;
};

// A body key of 32 characters none of which meets its own byte of "prefix-k".
const char kBodyKey[] = "0123456789abcdefghijklmnopqrstuv";

class SaveStore : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_TRUE(sal::SetUniqueId("test-device-7"));
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 100, &fs);
    manager.SetCryptKeys("prefix-k", kBodyKey);
  }
  void TearDown() override {
    qot::io::CFileSystem::Instance()->Unmount(&fs);
    RuntimeTest::TearDown();
  }
  // What a fresh start reads back into a new provider (-2: nothing could be read).
  s32 Reload(const char* name = "Counter") {
    gui::CGameDataManager fresh;
    fresh.SetCryptKeys("prefix-k", kBodyKey);
    TCounter counter(name);
    fresh.RegisterProvider(&counter);
    const bool loaded = fresh.Load(file, 0);
    fresh.UnregisterProvider(&counter);
    return loaded ? counter.mValue : -2;
  }
  // A save whose root is the given dictionary text's resource, written plain.
  void WritePlain(const char* path, void (*fill)(res::CEditResRef&)) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    fill(root);
    res::CRes flat;
    ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
    ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId(path), flat));
  }

  CFaultFileSystem fs;
  gui::CGameDataManager manager;
  const CFileId file{"mem/profile.sav"};
};

TEST_F(SaveStore, ACutAtAnyByteLosesNothingSavedWhole) {
  TCounter counter("Counter");
  manager.RegisterProvider(&counter);
  counter.mValue = 1;
  ASSERT_TRUE(manager.Save(file));
  ASSERT_EQ(Reload(), 1);
  const std::map<std::string, std::string> before = fs.files;
  // Both copies are written in full: the cut may fall anywhere in either.
  const long total = long(fs.files["profile.sav"].size() + fs.files["profile.bak"].size());
  ASSERT_GT(total, 40);
  counter.mValue = 2;
  for (long cut = 0; cut <= total; ++cut) {
    fs.files = before;
    fs.budget = cut;
    const bool saved = manager.Save(file);
    fs.budget = -1;
    const s32 back = Reload();
    // The old value or the new one, never a damaged or empty read; a save reported done is kept.
    EXPECT_TRUE(back == 1 || back == 2) << "cut after " << cut << " bytes reads " << back;
    if (saved) EXPECT_EQ(back, 2) << "cut after " << cut;
  }
  fs.budget = -1;
  EXPECT_TRUE(manager.Save(file));
  manager.UnregisterProvider(&counter);
}

TEST_F(SaveStore, AFailedBackupLeavesTheFileAndSaveSaysSo) {
  TCounter counter("Counter");
  manager.RegisterProvider(&counter);
  counter.mValue = 5;
  ASSERT_TRUE(manager.Save(file));
  counter.mValue = 6;
  fs.budget = 0;  // nothing can even be opened
  EXPECT_FALSE(manager.Save(file));
  fs.budget = -1;
  EXPECT_EQ(Reload(), 5);
  // The main file gone, the backup answers.
  counter.mValue = 7;
  ASSERT_TRUE(manager.Save(file));
  fs.files.erase("profile.sav");
  EXPECT_EQ(Reload(), 7);
  manager.UnregisterProvider(&counter);
}

TEST_F(SaveStore, EachProviderLoadsOnItsOwn) {
  TCounter first("A"), second("B");
  first.mValue = 3;
  second.mValue = 4;
  manager.RegisterProvider(&first);
  manager.RegisterProvider(&second);
  ASSERT_TRUE(manager.Save(file));
  manager.UnregisterProvider(&first);
  manager.UnregisterProvider(&second);

  gui::CGameDataManager fresh;
  fresh.SetCryptKeys("prefix-k", kBodyKey);
  TCounter refusing("A", true), later("B");
  fresh.RegisterProvider(&refusing);
  fresh.RegisterProvider(&later);
  // The refusal is reported, and the provider after it still has its data (else the next save
  // would write its defaults over them).
  EXPECT_FALSE(fresh.Load(file, 0));
  EXPECT_EQ(later.mValue, 4);
  fresh.UnregisterProvider(&refusing);
  fresh.UnregisterProvider(&later);
}

TEST_F(SaveStore, TheFileIsEncipheredAndHoldsTheDevicesOwnId) {
  TCounter counter("Counter");
  counter.mValue = 9;
  manager.RegisterProvider(&counter);
  ASSERT_TRUE(manager.Save(file));
  manager.UnregisterProvider(&counter);
  dtl::string id;
  ASSERT_TRUE(gui::CGameDataManager::GetDeviceId(id));
  EXPECT_STREQ(id.c_str(), "test-device-7");
  res::CRes plain;
  EXPECT_FALSE(gut::CSaveStore::ReadOne(file, plain, "", "")) << "readable without the keys";
  res::CRes read;
  ASSERT_TRUE(manager.LoadFile(file, 1, read));
  const resLock root(&read);
  EXPECT_STREQ(root.DictFind(NS("device_id")).DictFind(NS("uniqueid")).AsString(""), "test-device-7");
  EXPECT_EQ(root.DictFind(NS("version")).GetType(), u32(res::TYPE_FLOAT));
}

// The keys: a header key of exactly 8 characters and a body key of at least 32, the body kept
// combined with the header byte by byte; a refused pair leaves the keys in use as they were.
TEST_F(SaveStore, CipherKeys) {
  struct TCase {
    const char* what;
    const char* header;
    const char* body;
    bool taken;
  } cases[] = {
      {"8 and 32 characters", "prefix-k", kBodyKey, true},
      {"8 and 33 characters", "prefix-k", "0123456789abcdefghijklmnopqrstuvw", true},
      {"a header of 7", "prefix-", kBodyKey, false},
      {"a header of 9", "prefix-kk", kBodyKey, false},
      {"a body of 31", "prefix-k", "0123456789abcdefghijklmnopqrstu", false},
      {"no header", nullptr, kBodyKey, false},
      {"no body", "prefix-k", nullptr, false},
      {"empty texts", "", "", false},
      // A body byte equal to the header byte it meets comes out 0: the pair is taken, and the key
      // the cipher streams see (a text) ends at that byte.
      {"a zero first byte", "prefix-k", "p123456789abcdefghijklmnopqrstuv", true},
      {"a zero tenth byte", "prefix-k", "012345678rabcdefghijklmnopqrstuv", true},
  };
  for (const TCase& c : cases) {
    gui::CGameDataManager keys;
    ASSERT_TRUE(keys.SetCryptKeys("ABCDEFGH", "abcdefghijklmnopqrstuvwxyz012345"));
    EXPECT_EQ(keys.SetCryptKeys(c.header, c.body), c.taken) << c.what;
    if (c.taken) {
      EXPECT_STREQ(keys.GetHeaderKey(), c.header) << c.what;
      std::string combined;
      for (size_t i = 0; i < std::strlen(c.body); ++i) combined += char(c.body[i] ^ c.header[i % 8]);
      combined = combined.substr(0, combined.find('\0'));
      EXPECT_EQ(std::string(keys.GetBodyKey()), combined) << c.what;
    } else {
      EXPECT_STREQ(keys.GetHeaderKey(), "ABCDEFGH") << c.what;
      EXPECT_EQ(std::string(keys.GetBodyKey()).size(), 32u) << c.what;
    }
  }
}

// The bytes of a save made with the keys "prefix-k" and a body key: the file is the resource bytes,
// the first 8 combined with the header key, every later one with the combined body key from its
// start, that key ending at its first zero byte (the streams copy keys as texts; none left: the
// later bytes stay as they are). Such a file is read, and a save is written the same way.
TEST_F(SaveStore, TheCipherCombinesTheBodyKeyWithTheHeaderKey) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CEditResRef counter = tree.NewCell(res::TYPE_DICT);
  counter.AddPair(NS("n"), s32(5));
  root.AddPairCell(NS("Counter"), counter);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId("mem/plain.dat"), flat, "", ""));
  const std::string plain = fs.files["plain.dat"];
  ASSERT_GT(plain.size(), 8u + 32u);
  const struct {
    const char* body;
    size_t used;  // bytes of the combined body key the cipher uses
  } keys[] = {{kBodyKey, 32}, {"012345678rabcdefghijklmnopqrstuv", 9}, {"p123456789abcdefghijklmnopqrstuv", 0}};
  const std::string header = "prefix-k";
  for (const auto& k : keys) {
    std::string bytes = plain;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const size_t j = k.used ? (i - 8) % k.used : 0;
      const u8 key = i < 8 ? u8(header[i]) : k.used ? u8(k.body[j] ^ header[j % 8]) : 0;
      bytes[i] = char(u8(bytes[i]) ^ key);
    }
    gui::CGameDataManager reader;
    ASSERT_TRUE(reader.SetCryptKeys("prefix-k", k.body)) << k.body;
    fs.files["profile.sav"] = bytes;
    fs.files.erase("profile.bak");
    TCounter read("Counter");
    reader.RegisterProvider(&read);
    EXPECT_TRUE(reader.Load(file, 0)) << k.body;
    reader.UnregisterProvider(&read);
    EXPECT_EQ(read.mValue, 5) << k.body;
    // And the store writes exactly those bytes.
    fs.files.erase("profile.sav");
    ASSERT_TRUE(reader.WriteRecord(file, flat)) << k.body;
    EXPECT_EQ(fs.files["profile.sav"], bytes) << k.body;
  }
}

// A device that has no id yet: no id is made up, the save carries no identity and is read again.
TEST_F(SaveStore, ADeviceWithoutAnIdStillReadsItsSave) {
  ASSERT_TRUE(sal::SetUniqueId(""));
  dtl::string id("stale");
  EXPECT_FALSE(gui::CGameDataManager::GetDeviceId(id));
  EXPECT_TRUE(id.empty());
  TCounter counter("Counter");
  counter.mValue = 6;
  manager.RegisterProvider(&counter);
  ASSERT_TRUE(manager.Save(file));
  manager.UnregisterProvider(&counter);
  const char* after = sal::GetUniqueId();
  EXPECT_TRUE(!after || !after[0]) << "no id was made up";
  res::CRes read;
  ASSERT_TRUE(manager.LoadFile(file, 0, read));
  EXPECT_FALSE(resLock(&read).DictFind(NS("device_id")).IsValid());
  EXPECT_EQ(Reload(), 6);
}

TEST_F(SaveStore, DeviceIdentitiesAndOlderFiles) {
  dtl::string id;
  ASSERT_TRUE(gui::CGameDataManager::GetDeviceId(id));
  static std::string sId, sRaw, sOlder;
  sId = id.c_str();
  sRaw = sal::GetUniqueId();
  {
    // Earlier builds stamped a digest of a scope prefix and the id.
    const std::string scoped = "quillbrawler.profile-save:" + sRaw;
    qot::THashValue<4> digest;
    qot::MD5::Digest(scoped.c_str(), u32(scoped.size()), digest);
    static const char kDigits[] = "0123456789abcdef";
    sOlder.clear();
    for (u32 i = 0; i < 16; ++i) sOlder += kDigits[digest.Byte(i) >> 4], sOlder += kDigits[digest.Byte(i) & 15];
  }
  struct TCase {
    const char* what;
    void (*fill)(res::CEditResRef&);
    bool flag0, flag1;
  } cases[] = {
      {"this device's id",
       [](res::CEditResRef& r) {
         res::CEditResRef d = r.GetRes()->NewCell(res::TYPE_DICT);
         d.AddPair(NS("uniqueid"), res::StrData(sId.c_str()));
         r.AddPairCell(NS("device_id"), d);
       },
       true, true},
      {"an earlier build's digest of this device's id",
       [](res::CEditResRef& r) {
         res::CEditResRef d = r.GetRes()->NewCell(res::TYPE_DICT);
         d.AddPair(NS("uniqueid"), res::StrData(sOlder.c_str()));
         r.AddPairCell(NS("device_id"), d);
       },
       true, true},
      {"an older file's raw id as a plain text",
       [](res::CEditResRef& r) { r.AddPair(NS("device_id"), res::StrData(sRaw.c_str())); }, true, true},
      {"another device, with an imei",
       [](res::CEditResRef& r) {
         res::CEditResRef d = r.GetRes()->NewCell(res::TYPE_DICT);
         d.AddPair(NS("uniqueid"), res::StrData("someone-else"));
         d.AddPair(NS("imei"), res::StrData("123"));
         r.AddPairCell(NS("device_id"), d);
       },
       false, false},
      {"this id among three entries",
       [](res::CEditResRef& r) {
         res::CEditResRef d = r.GetRes()->NewCell(res::TYPE_DICT);
         d.AddPair(NS("uniqueid"), res::StrData(sId.c_str()));
         d.AddPair(NS("imei"), res::StrData("1"));
         d.AddPair(NS("mac"), res::StrData("2"));
         r.AddPairCell(NS("device_id"), d);
       },
       true, true},
      {"this id among four entries",
       [](res::CEditResRef& r) {
         res::CEditResRef d = r.GetRes()->NewCell(res::TYPE_DICT);
         d.AddPair(NS("uniqueid"), res::StrData(sId.c_str()));
         d.AddPair(NS("imei"), res::StrData("1"));
         d.AddPair(NS("mac"), res::StrData("2"));
         d.AddPair(NS("serial"), res::StrData("3"));
         r.AddPairCell(NS("device_id"), d);
       },
       false, false},
      {"an empty identity",
       [](res::CEditResRef& r) { r.AddPairCell(NS("device_id"), r.GetRes()->NewCell(res::TYPE_DICT)); }, false,
       false},
      {"no identity (an older, unenciphered file)", [](res::CEditResRef& r) { r.AddPair(NS("version"), 0.0f); },
       true, false},
  };
  for (const TCase& c : cases) {
    fs.files.clear();
    WritePlain("mem/profile.sav", c.fill);
    fs.files.erase("profile.bak");
    res::CRes out;
    EXPECT_EQ(manager.LoadFile(file, 0, out), c.flag0) << c.what;
    EXPECT_EQ(manager.LoadFile(file, 1, out), c.flag1) << c.what;
  }
  // A file of another device falls back to the backup.
  fs.files.clear();
  TCounter counter("Counter");
  counter.mValue = 8;
  manager.RegisterProvider(&counter);
  ASSERT_TRUE(manager.Save(file));
  manager.UnregisterProvider(&counter);
  const std::string good = fs.files["profile.bak"];
  WritePlain("mem/profile.sav", cases[3].fill);
  fs.files["profile.bak"] = good;
  EXPECT_EQ(Reload(), 8);
}

TEST_F(SaveStore, DamagedAndHugeFilesAreRefusedQuietly) {
  fs.files["profile.sav"] = std::string(100, '\x5a');
  EXPECT_EQ(Reload(), -2);
  fs.files["profile.sav"] = std::string(gut::CSaveStore::kMaxFileBytes + 1, '\0');
  EXPECT_EQ(Reload(), -2);
}

TEST_F(SaveStore, KeyValueProvidersSaveUnderDataAndStillReadFlatOlderSaves) {
  gui::CKeyValueProvider settings(NS("GlobalSettings"), true);
  manager.RegisterProvider(&settings);
  settings.SetInt(NS("launch_count"), 4);
  settings.SetString(NS("name"), "Quill");
  ASSERT_TRUE(manager.Save(file));
  res::CRes read;
  ASSERT_TRUE(manager.LoadFile(file, 0, read));
  EXPECT_EQ(resLock(&read).DictFind(NS("GlobalSettings")).DictFind(NS("data")).DictFind(NS("launch_count")).AsInt(0),
            4);
  manager.UnregisterProvider(&settings);

  // An older save: the values flat in the provider's dictionary; floats beyond any integer and
  // non-finite ones as damaged data may hold them.
  WritePlain("mem/profile.sav", [](res::CEditResRef& r) {
    res::CEditResRef d = r.GetRes()->NewCell(res::TYPE_DICT);
    d.AddPair(NS("launch_count"), 7);
    d.AddPair(NS("huge"), 1e30f);
    d.AddPair(NS("nan"), std::nanf(""));
    d.AddPair(NS("inf"), -INFINITY);
    r.AddPairCell(NS("GlobalSettings"), d);
  });
  gui::CKeyValueProvider back(NS("GlobalSettings"), true);
  manager.RegisterProvider(&back);
  EXPECT_TRUE(manager.Load(file, 0));
  EXPECT_EQ(back.GetInt(NS("launch_count")), 7);
  EXPECT_EQ(back.GetInt(NS("huge")), 2147483647);
  EXPECT_FALSE(back.HasKey(NS("nan")));
  EXPECT_FALSE(back.HasKey(NS("inf")));
  manager.UnregisterProvider(&back);
}

}  // namespace

// The profile's writes take LZ4's fast encoder; a file of the high-compression one (every older
// save) reads the same, and so does the fast one: both are the one block format.
TEST_F(SaveStore, TheProfilesFastEncodingAndTheOlderOneReadAlike) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  for (u32 i = 0; i < 3000; ++i) root.AddPair(NS(("item_" + std::to_string(i)).c_str()), u32(i % 7));
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  const char* key = "a-body-key-of-thirty-two-chars!!";
  ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId("mem/older.dat"), flat, key, "prefix-k"));
  ASSERT_TRUE(gut::CSaveStore::WriteFileKeepingPrevious(resFileId("mem/fast.dat"), flat, key, "prefix-k", false));
  for (const char* name : {"mem/older.dat", "mem/fast.dat"}) {
    res::CRes read;
    ASSERT_TRUE(gut::CSaveStore::ReadOne(CFileId(name), read, key, "prefix-k")) << name;
    const resLock back(&read);
    // The store's check comes first, then the record's pairs.
    ASSERT_EQ(back.GetSize(), 3001u) << name;
    // The record's own first pair holds a number: it is the record's, never taken for the check.
    EXPECT_EQ(back.DictFind(NS("item_0")).GetUInt(), 0u) << name;
    EXPECT_EQ(back.DictFind(NS("item_2999")).GetUInt(), 2999u % 7) << name;
  }
}
