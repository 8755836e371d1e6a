#pragma once
// Helpers of the file-system and package suites: byte building, files in temp folders.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "qot/hash/hash.h"
#include "qot/io/CFileSystem.h"
#include "qot/hash/md5.h"

namespace qoz::test {

using Bytes = std::vector<u8>;

inline void Put32(Bytes& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(u8(v >> (8 * i)));
}
inline u32 Get32(const Bytes& b, size_t at) {
  return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}
inline void PutBytes(Bytes& b, const void* p, size_t n) {
  b.insert(b.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
}
inline void PutText(Bytes& b, const std::string& s) { PutBytes(b, s.data(), s.size()); }
inline void Pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
// A string record: length, case-folded hash, text, 0, padding.
inline void PutString(Bytes& b, const std::string& s) {
  Put32(b, u32(s.size()));
  Put32(b, qot::StringHash(s.c_str()));
  PutText(b, s);
  b.push_back(0);
  Pad4(b);
}
inline void PutCrc(Bytes& b) { Put32(b, qot::Crc32(b.data(), u32(b.size()))); }
// Replaces the trailing checksum with the right one.
inline void FixCrc(Bytes& b) {
  b.erase(b.end() - 4, b.end());
  PutCrc(b);
}

inline qot::THashValue<4> Md5Of(const std::string& s) {
  qot::THashValue<4> h;
  qot::MD5::Digest(s.data(), u32(s.size()), h);
  return h;
}
inline void PutDigest(Bytes& b, const qot::THashValue<4>& h) {
  for (u32 w = 0; w < 4; ++w) Put32(b, h.mWords[w]);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}
inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
inline bool FileOnDisk(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
// Moves a file's modification time (seconds since 1970).
inline void SetMtime(const std::string& path, time_t when) {
  struct utimbuf t{when, when};
  utime(path.c_str(), &t);
}

// Everything an input stream still delivers, read in pieces of the given size.
inline std::string ReadAll(qot::IInputStream* in, u32 piece = 4096) {
  std::string out;
  std::vector<char> buf(piece);
  for (;;) {
    const u32 n = in->Read(buf.data(), piece);
    if (!n) break;
    out.append(buf.data(), n);
  }
  return out;
}

// Reads a file through the registry.
inline bool ReadThroughRegistry(const char* fullPath, std::string& out) {
  qot::IInputStream* in = qot::io::OpenRead(qot::io::CFileId(fullPath));
  if (!in) return false;
  out = ReadAll(in);
  return qot::io::CloseRead(in);
}

// Each test starts and ends without a registry.
class RegistryScope {
 public:
  RegistryScope() { qot::io::CFileSystem::DestroyInstance(); }
  ~RegistryScope() { qot::io::CFileSystem::DestroyInstance(); }
};

}  // namespace qoz::test
