#pragma once
// Animation resources for the tests: text-form pieces built from readable values (binary arrays of
// floats, fixed-point integers and offsets), a file system in memory to load them from, and a
// fixture that brings "res" and "anm" up with the test data folder mounted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anm/AnmModule.h"
#include "anm/CAPI.h"
#include "anm/CAnimRes.h"
#include "qot/hash/md5.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CResManager.h"
#include "res/ResModule.h"

namespace anmtest {

using qoz::s32;
using qoz::u32;
using qoz::u8;

// "[! w hex... ]": little-endian elements of w bytes.
inline std::string Bin(u32 width, const std::vector<u8>& bytes) {
  std::string s = "[! " + std::to_string(width);
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % width == 0) s += " ";
    std::snprintf(buf, sizeof(buf), "%02x", bytes[i]);
    s += buf;
  }
  return s + " ]";
}
inline void PutLE(std::vector<u8>& b, u32 v, u32 n) {
  for (u32 i = 0; i < n; ++i) b.push_back(u8(v >> (8 * i)));
}
inline std::string Floats(const std::vector<float>& v) {
  std::vector<u8> b;
  for (float f : v) {
    u32 u;
    std::memcpy(&u, &f, 4);
    PutLE(b, u, 4);
  }
  return Bin(4, b);
}
inline std::string Ints(const std::vector<s32>& v) {
  std::vector<u8> b;
  for (s32 i : v) PutLE(b, u32(i), 4);
  return Bin(4, b);
}
inline std::string Shorts(const std::vector<int>& v) {
  std::vector<u8> b;
  for (int i : v) PutLE(b, u32(i), 2);
  return Bin(2, b);
}
inline std::string Bytes(const std::vector<int>& v) {
  std::vector<u8> b;
  for (int i : v) b.push_back(u8(i));
  return Bin(1, b);
}
// A channel group: "Type" first, then "Data" and "Offset" at pairs 1 and 2.
inline std::string Group(const std::string& type, const std::string& data, const std::vector<int>& offsets,
                         const std::string& extra = "") {
  return "{ .Type " + type + " .Data " + data + " .Offset " + Shorts(offsets) + extra + " }";
}
// A node record: pairs 0 and 1 unread, then parent, subtree size and channels.
inline std::string Node(const std::string& name, int parent, u32 treeSize, const std::string& channels) {
  char p[16];
  std::snprintf(p, sizeof(p), "%+d", parent);
  return name + " { .NodeId 0 .Static 0 .ParentId " + p + " .TreeSize " + std::to_string(treeSize) +
         " .Channels { " + channels + " } }";
}
inline std::string Header(const std::vector<std::string>& nodes) {
  std::string s = "[";
  for (const std::string& n : nodes) s += " " + n;
  return s + " ]";
}
// A whole animation resource.
inline std::string Anim(const std::string& properties, const std::string& header, const std::string& data,
                        const std::string& statics = "", const std::string& extra = "") {
  return "{ .Properties { " + properties + " } .AnmHeader " + header + " .AnmData { " + data + " } .AnmStatic { " +
         statics + " }" + extra + " }";
}

// Files in memory under the mount "mem", names without regard to case.
class CMemFileSystem : public qoz::qot::io::IFileSystem {
 public:
  std::map<std::string, std::string> files;

  static std::string Key(const qoz::qot::io::CFileId& id) {
    std::string k = std::string(id.GetPath().GetText()) + id.GetFileName().GetFullName().c_str();
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k;
  }
  const std::string* Find(const qoz::qot::io::CFileId& id) const {
    auto it = files.find(Key(id));
    return it == files.end() ? nullptr : &it->second;
  }
  qoz::qot::IInputStream* OpenRead(const qoz::qot::io::CFileId& id) override {
    const std::string* f = Find(id);
    return f ? new qoz::qot::CMemInputStream(f->data(), u32(f->size())) : nullptr;
  }
  bool CloseRead(qoz::qot::IInputStream* s) override {
    delete static_cast<qoz::qot::CMemInputStream*>(s);
    return true;
  }
  qoz::qot::IOutputStream* OpenWrite(const qoz::qot::io::CFileId&, int) override { return nullptr; }
  bool CloseWrite(qoz::qot::IOutputStream*) override { return false; }
  bool Delete(const qoz::qot::io::CFileId&) override { return false; }
  bool Exists(const qoz::qot::io::CFileId& id) override { return Find(id) != nullptr; }
  bool GetFileHash(const qoz::qot::io::CFileId& id, qoz::qot::THashValue<4>* out) override {
    const std::string* f = Find(id);
    if (!f) return false;
    qoz::qot::MD5::Digest(f->data(), u32(f->size()), *out);
    return true;
  }
  bool GetFileDate(const qoz::qot::io::CFileId&, qoz::qot::TDateTime*) override { return false; }
  bool GetFileSize(const qoz::qot::io::CFileId& id, u32* out) override {
    const std::string* f = Find(id);
    if (f) *out = u32(f->size());
    return f != nullptr;
  }
  bool GetStoredSize(const qoz::qot::io::CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const qoz::qot::io::CPath&, qoz::qot::io::TFileNameSet&, qoz::qot::io::TPathSet&) override {
    return false;
  }
  bool Flush() override { return true; }
  bool Suspend() override { return true; }
  void Resume(qoz::qot::io::TFileChangeList*) override {}
  bool IsReadOnly() override { return true; }
  bool WriteFileData(const qoz::qot::io::CFileId&, const void*, u32, u32, qoz::qot::THashValue<4>*, bool) override {
    return false;
  }
  bool ReadFileData(const qoz::qot::io::CFileId&, void**, u32*, bool*) override { return false; }
};

// "res" and "anm" loaded, "mem/..." served from memory and "anm/..." from tests/data/anm.
class AnmFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qoz::qot::io::CFileSystem::DestroyInstance();
    qoz::qot::io::CFileSystem::Instance()->Mount(qoz::qot::io::CPath::Normalize("mem"), 10, &mem);
    qoz::qot::io::CFileSystem::Instance()->Mount(qoz::qot::io::CPath::Normalize("anm"), 10, &data);
    holder = qoz::CreatePropHolder();
    qoz::anm::GetModule();
    qoz::res::GetModule();
    ASSERT_EQ(qoz::qot::LoadModules("res anm"), 0);
    ASSERT_NE(qoz::anm::GetAPI(), nullptr);
  }
  void TearDown() override {
    qoz::qot::UnloadModules("anm res");
    if (holder) qoz::DestroyPropHolder();
    qoz::qot::io::CFileSystem::DestroyInstance();
  }
  qoz::anm::CAnimResRef LoadText(const std::string& name, const std::string& text) {
    Put(name, text);
    return qoz::anm::LoadAnimRes(qoz::resFileId(("mem/" + name).c_str()));
  }

  // The mount strips its prefix: "mem/x.anm" is the file "x.anm".
  void Put(const std::string& name, const std::string& text) { mem.files[name] = text; }

  CMemFileSystem mem;
  qoz::qot::io::CStdFileSystem data{qoz::qot::io::CPath::Normalize(QOZ_TEST_DATA "/anm")};
  bool holder = false;
};

}  // namespace anmtest
