// Keeps the compressed-stream fuzz seeds valid. With QOZ_WRITE_FUZZ_CORPUS=1 in the environment
// it writes them afresh into tests/fuzz/corpus/compressed_stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

// From the tests' data folder, an absolute path: the compiler may name this file relative to the
// build tree, which is not where the tests run.
std::string CorpusDir() { return QOZ_TEST_DATA "/../fuzz/corpus/compressed_stream/"; }
const std::string kDir = CorpusDir();

struct TSeed {
  const char* name;
  u32 method, level, size;
};
const TSeed kSeeds[] = {
    {"stored_small", 128, 2, 40},  {"zlib_empty", 129, 0, 0},       {"zlib_small_l1", 129, 1, 300},
    {"zlib_small_l2", 129, 2, 300}, {"zlib_two_blocks", 129, 0, 70000}, {"lz4_empty", 130, 0, 0},
    {"lz4_small", 130, 0, 300},     {"lz4_one_block", 130, 0, 65536},   {"lz4_two_blocks", 130, 1, 70000},
};

std::vector<u8> Plain(u32 n) {
  const char text[] = "The quill strikes twice; the brawler ducks. ";
  std::vector<u8> p(n);
  for (u32 i = 0; i < n; ++i) p[i] = u8(text[(i + i / 997) % (sizeof text - 1)]);
  return p;
}

std::vector<u8> Make(const TSeed& s) {
  CDynamicMemOutputStream out;
  {
    CCompressedOutputStream w(&out, s.level, s.method);
    const std::vector<u8> p = Plain(s.size);
    if (!p.empty()) w.Write(p.data(), u32(p.size()));
  }
  return std::vector<u8>(out.mData, out.mData + out.mSize);
}

std::vector<u8> Load(const std::string& path) {
  std::vector<u8> d;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) d.push_back(u8(c));
    std::fclose(f);
  }
  return d;
}

TEST(CompressedStreamCorpus, SeedsDecodeToTheirPlainText) {
  const bool write = std::getenv("QOZ_WRITE_FUZZ_CORPUS") != nullptr;
  for (const TSeed& s : kSeeds) {
    std::vector<u8> bytes = Make(s);
    if (s.method == 129 && s.size == 70000 && s.level == 0) {
      // The older header form: the block size in place of the header word.
      const std::string legacy = kDir + "legacy_zlib";
      std::vector<u8> old = bytes;
      old[0] = 0x00, old[1] = 0x00, old[2] = 0x01, old[3] = 0x00;
      if (write) {
        FILE* f = std::fopen(legacy.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(old.data(), 1, old.size(), f);
        std::fclose(f);
      }
      const std::vector<u8> file = Load(legacy);
      CMemInputStream src(file.data(), u32(file.size()));
      CCompressedInputStream in(&src);
      EXPECT_EQ(in.GetLevel(), 0u);
      EXPECT_EQ(in.GetBlockSize(), 65536u);
      std::vector<u8> back(s.size);
      EXPECT_EQ(in.Read(back.data(), s.size), s.size);
      EXPECT_EQ(back, Plain(s.size));
    }
    const std::string path = kDir + s.name;
    if (write) {
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_TRUE(f);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    const std::vector<u8> file = Load(path);
    ASSERT_FALSE(file.empty()) << path;
    CMemInputStream src(file.data(), u32(file.size()));
    CCompressedInputStream in(&src);
    std::vector<u8> back(s.size + 16);
    EXPECT_EQ(in.Read(back.data(), u32(back.size())), s.size) << s.name;
    back.resize(s.size);
    EXPECT_EQ(back, Plain(s.size)) << s.name;
    EXPECT_FALSE(in.HasError()) << s.name;
  }
}

}  // namespace
