// Fuzzes the package header reader (data-file table, groups, folder records, names) and the
// reading of stored contents.
//
// Input: u32 little-endian header length L (top bit set: open with the root folder "data/"),
// then L bytes of header without its checksum, then the bytes of data file 0. The checksum is
// appended here, so mutations reach the parser instead of stopping at the checksum test (which
// the unit tests cover).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qot/hash/hash.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/mem/memory.h"

using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;

namespace {

std::string gFolder;

void RemoveFolder() {
  if (gFolder.empty()) return;
  std::remove((gFolder + "fuzz.pakd000").c_str());
  rmdir(gFolder.c_str());
}

void Walk(CPackagerFileSystem& pak, const CPath& folder, int depth) {
  if (depth > 32) return;
  TFileNameSet files;
  TPathSet folders;
  pak.ListFolder(folder, files, folders);
  for (const CFileName& name : files) {
    const CFileId id(folder, name);
    THashValue<4> hash;
    TDateTime date;
    u32 size = 0;
    pak.GetFileHash(id, &hash);
    pak.GetFileDate(id, &date);
    pak.GetFileSize(id, &size);
    pak.GetStoredSize(id, &size);
    if (IInputStream* in = pak.OpenRead(id)) {
      u8 buffer[4096];
      // Bounded: a stream may claim more than it has; it stops at its data's end.
      for (int i = 0; i < 4096 && in->Read(buffer, sizeof buffer); ++i) {
      }
      pak.CloseRead(in);
    }
    void* stored = nullptr;
    bool raw = false;
    if (pak.ReadFileData(id, &stored, &size, &raw)) mem::Free(stored, nullptr);
  }
  for (const CPath& sub : folders) Walk(pak, CPath::Combine(folder, sub), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty()) {
    // A folder of its own under $TMPDIR: runs in parallel never share one.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qoz_fuzz_pak_XXXXXX";
    if (!mkdtemp(pattern.data())) return 0;
    gFolder = pattern + "/";
    atexit(RemoveFolder);
  }
  if (size < 4 || size > (1u << 20)) return 0;
  u32 length = u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24;
  const bool rooted = (length & 0x80000000u) != 0;
  length &= 0x7FFFFFFFu;
  if (length > size - 4) length = u32(size - 4);

  std::vector<u8> header(data + 4, data + 4 + length);
  const u32 crc = Crc32(header.data(), u32(header.size()));
  for (int i = 0; i < 4; ++i) header.push_back(u8(crc >> (8 * i)));

  if (FILE* f = std::fopen((gFolder + "fuzz.pakd000").c_str(), "wb")) {
    std::fwrite(data + 4 + length, 1, size - 4 - length, f);
    std::fclose(f);
  }
  CPackagerFileSystem* pak = CPackagerFileSystem::OpenHeaderBytes(
      CFileId((gFolder + "fuzz").c_str()), header.data(), u32(header.size()), CPath::Normalize(rooted ? "data" : ""));
  if (!pak) return 0;
  Walk(*pak, CPath(), 0);
  delete pak;
  return 0;
}
