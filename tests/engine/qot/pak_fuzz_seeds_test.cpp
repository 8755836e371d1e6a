// The package fuzz target's seeds must stay packages the reader accepts, or the fuzzer starts from
// inputs the parser refuses at once. Each seed is u32 header length (top bit: root "data/"), the
// header without its checksum, then data file 0; the target appends the checksum.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PakHandMade.h"
#include "qot/hash/hash.h"
#include "qot/io/CPackagerFileSystem.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::test;

u32 CountFiles(CPackagerFileSystem& pak, const CPath& folder, int depth) {
  if (depth > 16) return 0;
  TFileNameSet files;
  TPathSet folders;
  pak.ListFolder(folder, files, folders);
  u32 n = files.size();
  for (const CPath& sub : folders) n += CountFiles(pak, CPath::Combine(folder, sub), depth + 1);
  return n;
}

TEST(PakFuzzSeeds, EverySeedOpensAndListsFiles) {
  std::string dir = QOZ_TEST_DATA;  // ".../tests/data"
  dir = dir.substr(0, dir.rfind('/')) + "/fuzz/corpus/package/";
  RegistryScope scope;
  TempDir tmp;
  for (const char* name : {"handmade", "handmade_rooted", "handmade_legacy", "written", "written_rooted"}) {
    SCOPED_TRACE(name);
    const Bytes seed = ReadFile(dir + name);
    ASSERT_GT(seed.size(), 4u);
    u32 length = u32(seed[0]) | u32(seed[1]) << 8 | u32(seed[2]) << 16 | u32(seed[3]) << 24;
    const bool rooted = (length & 0x80000000u) != 0;
    length &= 0x7FFFFFFFu;
    ASSERT_LE(length, seed.size() - 4);
    Bytes header(seed.begin() + 4, seed.begin() + 4 + length);
    const u32 crc = Crc32(header.data(), u32(header.size()));
    for (int i = 0; i < 4; ++i) header.push_back(u8(crc >> (8 * i)));
    WriteFile(tmp / "seed.pakd000", Bytes(seed.begin() + 4 + length, seed.end()));
    std::unique_ptr<CPackagerFileSystem> pak(CPackagerFileSystem::OpenHeaderBytes(
        CFileId((tmp.Path() + "seed").c_str()), header.data(), u32(header.size()),
        CPath::Normalize(rooted ? "data" : "")));
    ASSERT_NE(pak, nullptr);
    EXPECT_GT(CountFiles(*pak, CPath(), 0), 0u);
  }
}

}  // namespace
