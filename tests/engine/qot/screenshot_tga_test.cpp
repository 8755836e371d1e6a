// The TGA writer, read back byte for byte: the header, channel order, row order with and without
// flip, the alpha format, an empty image, refusals that leave no file, and failing writes; and the
// property holder as the runtime creates it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "qot/io/CFileSystem.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/screenshot.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using Bytes = std::vector<u8>;

Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

Bytes Header(u16 width, u16 height, u8 depth, u8 descriptor) {
  return {0, 0, 2, 0, 0, 0, 0, 32, 0, 0, 0, 0, u8(width), u8(width >> 8), u8(height), u8(height >> 8), depth,
          descriptor};
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SaveTgaTest : ::testing::Test {
  test::TempDir dir;
  std::string Path(const char* name) { return dir / name; }
  void TearDown() override { io::CFileSystem::DestroyInstance(); }
};

TEST_F(SaveTgaTest, RgbRowsBottomUpAsBgr) {
  // Two rows of two pixels: the caller's first row is (1,2,3) (4,5,6).
  const u8 pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(SaveTGA(Path("a.tga").c_str(), 2, 2, pixels, 0, ETgaFormat_RGB));
  EXPECT_EQ(ReadAll(Path("a.tga")), Join(Header(2, 2, 24, 0), {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

  ASSERT_TRUE(SaveTGA(Path("b.tga").c_str(), 2, 2, pixels, 1, ETgaFormat_RGB));
  EXPECT_EQ(ReadAll(Path("b.tga")), Join(Header(2, 2, 24, 0), {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

TEST_F(SaveTgaTest, RgbaKeepsAlphaFourth) {
  const u8 pixels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  ASSERT_TRUE(SaveTGA(Path("c.tga").c_str(), 1, 2, pixels, 0, ETgaFormat_RGBA));
  EXPECT_EQ(ReadAll(Path("c.tga")), Join(Header(1, 2, 32, 8), {30, 20, 10, 40, 70, 60, 50, 80}));
}

TEST_F(SaveTgaTest, EmptyImageIsTheHeaderAlone) {
  const u8 pixel[4] = {};
  ASSERT_TRUE(SaveTGA(Path("w0.tga").c_str(), 0, 7, pixel, 0, ETgaFormat_RGB));
  EXPECT_EQ(ReadAll(Path("w0.tga")), Header(0, 7, 24, 0));
  ASSERT_TRUE(SaveTGA(Path("h0.tga").c_str(), 3, 0, pixel, 1, ETgaFormat_RGBA));
  EXPECT_EQ(ReadAll(Path("h0.tga")).size(), 18u);
}

TEST_F(SaveTgaTest, RefusedCallsMakeNoFile) {
  const u8 pixel[4] = {};
  const struct {
    const char* name;
    s32 width, height;
    const void* pixels;
    s32 format;
  } cases[] = {
      {"format3.tga", 1, 1, pixel, 3},      {"format0.tga", 1, 1, pixel, 0},
      {"null.tga", 1, 1, nullptr, 1},       {"wide.tga", 65536, 1, pixel, 1},
      {"tall.tga", 1, 70000, pixel, 2},     {"negative.tga", -1, 1, pixel, 1},
      {"huge.tga", 65535, 65535, pixel, 2},  // 17 GB of pixels: refused before touching them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SaveTGA(Path(c.name).c_str(), c.width, c.height, c.pixels, 0, c.format));
    EXPECT_FALSE(Exists(Path(c.name)));
  }
}

TEST_F(SaveTgaTest, LargestSideIsWrittenWhole) {
  const s32 width = 65535;
  std::vector<u8> pixels(size_t(width) * 2 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 7);
  ASSERT_TRUE(SaveTGA(Path("wide.tga").c_str(), width, 2, pixels.data(), 0, ETgaFormat_RGBA));
  const Bytes file = ReadAll(Path("wide.tga"));
  ASSERT_EQ(file.size(), 18 + pixels.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), Header(0xFFFF, 2, 32, 8));
  const size_t last = pixels.size() - 4;
  EXPECT_EQ(file[18 + last], pixels[last + 2]);
  EXPECT_EQ(file[18 + last + 3], pixels[last + 3]);
}

TEST_F(SaveTgaTest, FailedWriteOrOpenAnswersFalse) {
  const u8 pixels[3 * 64 * 64] = {};
  // The device takes the open and refuses the bytes when they are flushed.
  if (Exists("/dev/full")) {
    EXPECT_FALSE(SaveTGA("/dev/full", 64, 64, pixels, 0, ETgaFormat_RGB));
  }
  // A folder that cannot be made: a plain file stands where it would go.
  std::ofstream(Path("plain")) << "x";
  EXPECT_FALSE(SaveTGA(Path("plain/shot.tga").c_str(), 1, 1, pixels, 0, ETgaFormat_RGB));
  EXPECT_FALSE(SaveTGA(nullptr, 1, 1, pixels, 0, ETgaFormat_RGB));
}

TEST(PropHolder, FreshHolderHoldsOnlyTheEmptyDefinition) {
  CHStrMgr::Init();
  DestroyPropHolder();
  ASSERT_TRUE(CreatePropHolder());
  const CPropHolder* holder = CPropHolder::Get();
  ASSERT_EQ(holder->GetCount(), 1u);
  EXPECT_STREQ(holder->GetName(0).c_str(), "");
  EXPECT_EQ(holder->GetType(0), nullptr);
  const u32 emptyBucket = CPropHolder::BucketOf(HashStringNS());
  for (u32 b = 0; b < CPropHolder::kBucketCount; ++b) {
    SCOPED_TRACE(b);
    if (b == emptyBucket) {
      ASSERT_EQ(holder->GetBucket(b).size(), 1u);
      EXPECT_EQ(holder->GetBucket(b)[0], 0);
    } else {
      EXPECT_EQ(holder->GetBucket(b).size(), 0u);
    }
  }
  EXPECT_EQ(holder->FindPropInfo(HashStringNS(), nullptr), 0);
}

}  // namespace
