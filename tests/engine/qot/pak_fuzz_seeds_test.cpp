// Writes the seed corpus of the package fuzz target when QOZ_WRITE_FUZZ_SEEDS names a folder:
//   QOZ_WRITE_FUZZ_SEEDS=tests/fuzz/corpus/package build/test/tests/test_qot --gtest_filter=PakFuzzSeeds.*
// Each seed is u32 header length (top bit: root "data/"), the header without its checksum, then
// data file 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "PakHandMade.h"
#include "qot/io/CPackagerFileSystem.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::test;

Bytes Seed(const Bytes& header, const Bytes& data, bool rooted) {
  Bytes seed;
  const u32 length = u32(header.size() - 4);
  Put32(seed, length | (rooted ? 0x80000000u : 0));
  seed.insert(seed.end(), header.begin(), header.end() - 4);
  seed.insert(seed.end(), data.begin(), data.end());
  return seed;
}

TEST(PakFuzzSeeds, Write) {
  const char* out = std::getenv("QOZ_WRITE_FUZZ_SEEDS");
  if (!out || !*out) GTEST_SKIP() << "set QOZ_WRITE_FUZZ_SEEDS to a folder to write the seeds";
  const std::string folder = std::string(out) + "/";

  const THandMadePak hand = MakeHandMadePak();
  WriteFile(folder + "handmade", Seed(hand.header, hand.data, false));
  WriteFile(folder + "handmade_rooted", Seed(hand.header, hand.data, true));
  const THandMadePak legacy = MakeHandMadePak(TPakNames(), false);
  WriteFile(folder + "handmade_legacy", Seed(legacy.header, legacy.data, false));

  // Written by the engine: every method, a shared entry, a hole and nested folders.
  RegistryScope scope;
  TempDir tmp;
  SetBasePath(CPath::Normalize(tmp.Path().c_str()));
  {
    std::unique_ptr<CPackagerFileSystem> pak(
        CPackagerFileSystem::Create(CFileId("w"), CPath(), 0, 2, false, true, false, 0.3f));
    std::string text;
    for (int i = 0; i < 60; ++i) text += "row " + std::to_string(i) + ";";
    const std::string zeros(3000, '\0');
    pak->WriteFileData(CFileId("data/a/text.txt"), text.data(), u32(text.size()), u32(text.size()), nullptr, true);
    pak->WriteFileData(CFileId("data/a/b/zeros.bin"), zeros.data(), 3000, 3000, nullptr, true);
    pak->WriteFileData(CFileId("data/copy.txt"), text.data(), u32(text.size()), u32(text.size()), nullptr, true);
    pak->WriteFileData(CFileId("raw"), "plain", 5, 5, nullptr, true);
    pak->WriteFileData(CFileId("gone.tmp"), "bye bye", 7, 7, nullptr, true);
    pak->Delete(CFileId("gone.tmp"));
  }
  const Bytes header = ReadFile(tmp / "w.pakh");
  const Bytes data = ReadFile(tmp / "w.pakd000");
  ASSERT_GT(header.size(), 4u);
  WriteFile(folder + "written", Seed(header, data, false));
  WriteFile(folder + "written_rooted", Seed(header, data, true));
}

}  // namespace
