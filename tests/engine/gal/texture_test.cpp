// Texture descriptions: sizes, kinds, images, sampler names, the software conversion, refusals, and the
// memory a mip chain takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GalFixture.h"
#include "gal/CTexture.h"
#include "gal/Stats.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::test {
namespace {

using gal::CTexture;

std::string Bin(const std::vector<u8>& bytes, u32 width = 1) { return BinText(bytes, width); }

// count texels of one RGBA colour.
std::vector<u8> Texels(u32 count, TRGBA c) {
  std::vector<u8> out;
  for (u32 i = 0; i < count; ++i) out.insert(out.end(), {c.r, c.g, c.b, c.a});
  return out;
}

class Textures : public TextureLoadTest {};

TEST(TextureMemory, MipChainsAddUpAsTheFormatsBitsSay) {
  struct TCase {
    u32 width, height, levels, format, kind, bytes;
  };
  const TCase cases[] = {
      {256, 128, 9, 8, 0, 21845},   // DXT1_RGB: (32768 + ... + 1) x 4 / 8
      {256, 128, 9, 8, 1, 131070},  // the same as a cube
      {4, 4, 3, 2, 0, 84},          // R8G8B8A8: 16 + 4 + 1 texels
      {4, 1, 4, 1, 0, 24},          // levels below a texel count as 1 x 1: 4 + 2 + 1 + 1
      {8, 8, 1, 15, 0, 16},         // PVRTC_RGB2
      {8, 8, 1, 0, 0, 0},           // Unknown
      {8, 8, 1, 20, 0, 0},          // past the table
      {16384, 16384, 1, 2, 0, 1u << 30},     // the bit count alone passes 32 bits
      {16384, 16384, 1, 5, 1, 0xFFFFFFFFu},  // past 32 bits: saturated
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CTexture::ComputeMemorySize(c.width, c.height, c.levels, c.format, c.kind), c.bytes)
        << c.width << "x" << c.height << " format " << c.format;
  EXPECT_TRUE(CTexture::FormatHasAlpha(2));
  EXPECT_TRUE(CTexture::FormatHasAlpha(18));
  EXPECT_FALSE(CTexture::FormatHasAlpha(17));
  EXPECT_FALSE(CTexture::FormatHasAlpha(1));
  EXPECT_FALSE(CTexture::FormatHasAlpha(25));
}

TEST_F(Textures, ADescriptionLoadsItsLevelsAndSamplerAndCountsItsBytes) {
  const u64 before = gal::Stats().mTextureBytes;
  std::vector<u8> level0 = Texels(4, {255, 0, 0, 255});
  level0[4] = 0;
  level0[6] = 200;  // texel (1, 0) blue-ish
  const std::string text = "{ .SizeX 2 .SizeY 2 .Format r8g8b8a8 .MinFilter nearest .WrapS Clamp .Sources [ a b ] "
                           ".Mips [ " + Bin(level0, 4) + " " + Bin(Texels(1, {0, 255, 0, 255}), 4) + " ] }";
  CTexture::TRef texture;
  ASSERT_TRUE(Load(text, texture));
  EXPECT_TRUE(texture->IsLoaded());
  EXPECT_EQ(texture->GetWidth(), 2);
  EXPECT_EQ(texture->GetHeight(), 2);
  EXPECT_EQ(texture->GetMipLevels(), 2);
  EXPECT_EQ(texture->GetFormat(), 2u);
  EXPECT_EQ(texture->GetTextureKind(), 0u);
  EXPECT_TRUE(texture->HasAlpha());
  EXPECT_EQ(texture->GetSource(1), qot::HashStringNS("b"));
  EXPECT_TRUE(texture->GetSource(2).IsEmpty());
  EXPECT_EQ(texture->GetMemorySize(), 20u);
  EXPECT_EQ(gal::Stats().mTextureBytes, before + 20);
  EXPECT_EQ(Texel(*texture, 0, 0), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(Texel(*texture, 1, 0), (TRGBA{0, 0, 200, 255}));
  EXPECT_EQ(CTexture::Find("test"), texture.get());

  texture->Unload();
  EXPECT_EQ(gal::Stats().mTextureBytes, before);
  EXPECT_EQ(texture->GetWidth(), 0);
  // The loader runs again on the stored description.
  EXPECT_TRUE(texture->Load());
  EXPECT_EQ(Texel(*texture, 1, 0), (TRGBA{0, 0, 200, 255}));
  texture.reset();
  EXPECT_EQ(gal::Stats().mTextureBytes, before);
}

TEST_F(Textures, AnyTypeButTexture2DMakesACubeWithLevelsPerFace) {
  struct TCase {
    const char* type;
    u32 images;
    u8 levels;
  };
  const TCase cases[] = {{"TextureCube", 6, 1}, {"TextureVolume", 12, 2}, {"Cubed", 13, 2}};
  for (const TCase& c : cases) {
    std::string mips;
    for (u32 i = 0; i < c.images; ++i) mips += Bin(Texels(i % (c.images / 6) == 0 ? 4 : 1, {9, 9, 9, 9}), 4) + " ";
    CTexture::TRef texture;
    ASSERT_TRUE(Load(std::string("{ .SizeX 2 .SizeY 2 .Format R8G8B8A8 .Type ") + c.type + " .Mips [ " + mips + "] }",
                     texture))
        << c.type;
    EXPECT_EQ(texture->GetTextureKind(), 1u) << c.type;
    EXPECT_EQ(texture->GetMipLevels(), c.levels) << c.type;
    EXPECT_EQ(texture->GetMemorySize(), c.levels == 1 ? 96u : 120u) << c.type;
  }
}

TEST_F(Textures, RGBWithoutDeviceSupportIsConvertedButKeepsItsFormat) {
  u32& mask = sal::GetDeviceRecord().mFormats[1];
  const u32 saved = mask;
  mask = 0;
  CTexture::TRef texture;
  const bool ok = Load("{ .SizeX 2 .SizeY 1 .Format R8G8B8 .Mips [ " + Bin({10, 20, 30, 40, 50, 60}, 3) + " ] }",
                       texture);
  mask = saved;
  ASSERT_TRUE(ok);
  EXPECT_EQ(texture->GetFormat(), 1u);
  EXPECT_FALSE(texture->HasAlpha());
  EXPECT_EQ(Texel(*texture, 1, 0), (TRGBA{40, 50, 60, 255}));
}

TEST_F(Textures, MalformedDescriptionsAreRefusedAndLeaveTheTextureUnloaded) {
  std::string sixtyFive;
  for (int i = 0; i < 65; ++i) sixtyFive += Bin({1, 2, 3, 4}, 4) + " ";
  std::string cubeShortFace;
  for (int i = 0; i < 6; ++i) cubeShortFace += Bin(Texels(i == 4 ? 3 : 4, {1, 1, 1, 1}), 4) + " ";
  struct TCase {
    const char* what;
    std::string text;
  };
  const TCase cases[] = {
      {"65 images", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ " + sixtyFive + "] }"},
      {"level 0 short of its texels", "{ .SizeX 4 .SizeY 4 .Format R8G8B8A8 .Mips [ " + Bin(Texels(15, {})) + " ] }"},
      {"level 1 short", "{ .SizeX 2 .SizeY 2 .Format R8G8B8A8 .Mips [ " + Bin(Texels(4, {})) + " [!1 00 ] ] }"},
      {"R5G6B5 short", "{ .SizeX 2 .SizeY 2 .Format R5G6B5 .Mips [ " + Bin({1, 2, 3, 4, 5, 6}) + " ] }"},
      {"cube face short", "{ .SizeX 2 .SizeY 2 .Type TextureCube .Format R8G8B8A8 .Mips [ " + cubeShortFace + "] }"},
      {"image not binary", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [ 1 2 3 4 ] ] }"},
      {"Mips not an array", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips 7 }"},
      {"unknown encoding", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .EncodingType Zip .Mips [ [!4 01020304 ] ] }"},
      {"JPG alpha images under R5G6B5", "{ .SizeX 1 .SizeY 1 .Format R5G6B5 .EncodingType JPG .Mips [ [!1 ff ] ] }"},
      {"unknown format", "{ .SizeX 1 .SizeY 1 .Format R9G9B9 .Mips [ [!4 01020304 ] ] }"},
  };
  for (const TCase& c : cases) {
    CTexture::TRef texture;
    EXPECT_FALSE(Load(c.text, texture)) << c.what;
    EXPECT_FALSE(texture->IsLoaded()) << c.what;
    EXPECT_TRUE(texture->GetHandle().IsEmpty()) << c.what;
    EXPECT_EQ(texture->GetMemorySize(), 0u) << c.what;
  }
  // Without a size the levels are max(0 >> level, 1) texels, left to the device like any other size.
  CTexture::TRef sizeless;
  EXPECT_TRUE(Load("{ .Format R8G8B8A8 .Mips [ [!4 01020304 ] ] }", sizeless));
  EXPECT_TRUE(sizeless->IsLoaded());
  EXPECT_FALSE(Load("{ .Format R8G8B8A8 .Mips [ [!2 0102 ] ] }", sizeless));  // still one texel's bytes
  // The legitimate limit: 64 images of a cube's levels are read.
  std::string sixtyFour;
  for (int face = 0; face < 6; ++face)
    for (u32 level = 0; level < 10; ++level) sixtyFour += Bin(Texels(1, {5, 5, 5, 5}), 4) + " ";
  for (int i = 0; i < 4; ++i) sixtyFour += Bin(Texels(1, {5, 5, 5, 5}), 4) + " ";
  CTexture::TRef cube;
  EXPECT_TRUE(Load("{ .SizeX 1 .SizeY 1 .Type TextureCube .Format R8G8B8A8 .Mips [ " + sixtyFour + "] }", cube));
  EXPECT_EQ(cube->GetMipLevels(), 10);
}

TEST_F(Textures, CreateWithLoadNowDropsATextureWhoseFirstLoadFails) {
  // A size without a format: no pixel format can be made of it.
  qot::CMemInputStream in("{ .SizeX 4 .SizeY 4 }", 21);
  ASSERT_TRUE(res::ParseTextToRes(&in, mDoc));
  const u32 live = CTexture::GetLiveCount();
  CTexture::TRef texture =
      CTexture::Create("bad", gal::TResourceLoader(&CTexture::DescriptionLoader), dtl::any(resLock(&mDoc)), true);
  EXPECT_FALSE(texture);
  EXPECT_EQ(CTexture::GetLiveCount(), live);
  EXPECT_EQ(CTexture::Find("bad"), nullptr);
}

}  // namespace
}  // namespace qoz::test
