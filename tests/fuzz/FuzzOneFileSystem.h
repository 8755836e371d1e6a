#pragma once
// A read-only file system that answers every name with the same bytes: the fuzz input. A header
// reference in the input then names a file that exists (the input itself included). Each input
// gets its own digest (the serial is hashed with the bytes), so the resource cache never answers
// with what an earlier input loaded.
#include <cstdint>

#include "qot/hash/md5.h"
#include "qot/io/CFileSystem.h"
#include "qot/streams/CMemInputStream.h"

namespace qoz::fuzz {

class COneFileSystem : public qot::io::IFileSystem {
 public:
  const uint8_t* data = nullptr;
  u32 size = 0;
  u32 serial = 0;

  // The next input: its bytes under every name, with a fresh digest.
  void Set(const uint8_t* bytes, size_t count) {
    data = bytes;
    size = u32(count);
    ++serial;
  }

  qot::IInputStream* OpenRead(const qot::io::CFileId&) override { return new qot::CMemInputStream(data, size); }
  bool CloseRead(qot::IInputStream* s) override {
    delete static_cast<qot::CMemInputStream*>(s);
    return true;
  }
  qot::IOutputStream* OpenWrite(const qot::io::CFileId&, int) override { return nullptr; }
  bool CloseWrite(qot::IOutputStream*) override { return false; }
  bool Delete(const qot::io::CFileId&) override { return false; }
  bool Exists(const qot::io::CFileId&) override { return true; }
  bool GetFileHash(const qot::io::CFileId&, qot::THashValue<4>* out) override {
    qot::MD5 md5;
    md5.Init();
    md5.Update(&serial, sizeof serial);
    md5.Update(data, size);
    md5.Final(*out);
    return true;
  }
  bool GetFileDate(const qot::io::CFileId&, qot::TDateTime*) override { return false; }
  bool GetFileSize(const qot::io::CFileId&, u32* out) override {
    *out = size;
    return true;
  }
  bool GetStoredSize(const qot::io::CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const qot::io::CPath&, qot::io::TFileNameSet&, qot::io::TPathSet&) override { return false; }
  bool Flush() override { return true; }
  bool Suspend() override { return true; }
  void Resume(qot::io::TFileChangeList*) override {}
  bool IsReadOnly() override { return true; }
  bool WriteFileData(const qot::io::CFileId&, const void*, u32, u32, qot::THashValue<4>*, bool) override {
    return false;
  }
  bool ReadFileData(const qot::io::CFileId&, void**, u32*, bool*) override { return false; }
};

}  // namespace qoz::fuzz
