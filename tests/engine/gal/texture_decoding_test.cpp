// Decoding of encoded texture images: JPEG (plain and with an alpha image), split block planes and
// PVRTC in software, with the malformed images each decoder must refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GalFixture.h"
#include "gal/CTexture.h"
#include "gal/JpegDecode.h"
#include "gal/TextureCoding.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::test {
namespace {

using gal::CTexture;
using gal::TTextureMip;

std::vector<u8> ReadData(const char* name) {
  std::ifstream f(std::string(QOZ_TEST_DATA) + "/gal/" + name, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(f), {});
}

TTextureMip MipOf(const std::vector<u8>& bytes) { return TTextureMip{bytes.data(), bytes.data() + bytes.size()}; }

// The images' texels as they were written before JPEG coding.
TRGBA Colour(u32 x, u32 y) { return {u8(x * 16), u8(y * 32), 128, 255}; }
u8 Alpha(u32 x, u32 y) { return u8(x * 16 + y); }
bool Near(u8 a, u8 b) { return std::abs(int(a) - int(b)) <= 6; }

std::vector<u8> WithAlpha(const std::vector<u8>& colour, const std::vector<u8>& alpha, u32 length) {
  std::vector<u8> out = {u8(length), u8(length >> 8), u8(length >> 16), u8(length >> 24)};
  out.insert(out.end(), colour.begin(), colour.end());
  out.insert(out.end(), alpha.begin(), alpha.end());
  return out;
}

class TextureDecoding : public GalDeviceTest {
 protected:
  void TearDown() override {
    gal::FreeTextureMips(mMips.data(), u32(mMips.size()));
    GalDeviceTest::TearDown();
  }
  std::vector<TTextureMip> mMips;
};

TEST_F(TextureDecoding, JpegDecodesAtEveryRequestedTexelSize) {
  const std::vector<u8> colour = ReadData("colour_16x8.jpg");
  const std::vector<u8> grey = ReadData("alpha_16x8.jpg");
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(grey.empty());
  gal::TJpegInfo info;
  gal::TJpegRequest request;
  u8* rgba = gal::DecompressJPEGFromMemory(colour.data(), colour.size(), request, info);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(info.mWidth, 16u);
  EXPECT_EQ(info.mHeight, 8u);
  EXPECT_EQ(info.mComponents, 3u);
  request.mBytesPerTexel = 1;
  u8* luminance = gal::DecompressJPEGFromMemory(colour.data(), colour.size(), request, info);
  request.mBytesPerTexel = 3;
  u8* rgb = gal::DecompressJPEGFromMemory(colour.data(), colour.size(), request, info);
  ASSERT_TRUE(luminance && rgb);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 16; ++x) {
      const u8* t = rgba + (y * 16 + x) * 4;
      const TRGBA want = Colour(x, y);
      EXPECT_TRUE(Near(t[0], want.r) && Near(t[1], want.g) && Near(t[2], want.b)) << x << "," << y;
      EXPECT_EQ(t[3], 255);
      for (u32 c = 0; c < 3; ++c) EXPECT_EQ(rgb[(y * 16 + x) * 3 + c], t[c]);
      EXPECT_EQ(luminance[y * 16 + x], u8((19595u * t[0] + 38470u * t[1] + 7471u * t[2] + 32768u) >> 16));
    }
  qot::mem::Free(rgba, nullptr);
  qot::mem::Free(luminance, nullptr);
  qot::mem::Free(rgb, nullptr);

  request.mBytesPerTexel = 4;
  u8* greyRgba = gal::DecompressJPEGFromMemory(grey.data(), grey.size(), request, info);
  ASSERT_NE(greyRgba, nullptr);
  EXPECT_EQ(info.mComponents, 1u);
  for (u32 i = 0; i < 128; ++i) {
    EXPECT_TRUE(Near(greyRgba[i * 4], Alpha(i % 16, i / 16))) << i;
    EXPECT_EQ(greyRgba[i * 4 + 1], greyRgba[i * 4]);
    EXPECT_EQ(greyRgba[i * 4 + 3], 255);
  }
  qot::mem::Free(greyRgba, nullptr);
  request.mBytesPerTexel = 2;
  EXPECT_EQ(gal::DecompressJPEGFromMemory(colour.data(), colour.size(), request, info), nullptr);
}

TEST_F(TextureDecoding, MalformedOrMisSizedJpegsAreRefusedWithoutEndingTheProcess) {
  const std::vector<u8> colour = ReadData("colour_16x8.jpg");
  gal::TJpegInfo info;
  gal::TJpegRequest request;
  // A declared size other than the file's own: the pixels would be written past the level's buffer.
  request.mWidth = 8;
  request.mHeight = 8;
  EXPECT_EQ(gal::DecompressJPEGFromMemory(colour.data(), colour.size(), request, info), nullptr);
  request = {};
  request.mMaxSide = 8;
  EXPECT_EQ(gal::DecompressJPEGFromMemory(colour.data(), colour.size(), request, info), nullptr);
  request = {};
  const std::vector<u8> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(gal::DecompressJPEGFromMemory(garbage.data(), garbage.size(), request, info), nullptr);
  std::vector<u8> truncated(colour.begin(), colour.begin() + 200);
  u8* partial = gal::DecompressJPEGFromMemory(truncated.data(), truncated.size(), request, info);
  qot::mem::Free(partial, nullptr);  // a cut-off scan decodes as far as it goes, or not at all
  std::vector<u8> headerOnly(colour.begin(), colour.begin() + 20);
  EXPECT_EQ(gal::DecompressJPEGFromMemory(headerOnly.data(), headerOnly.size(), request, info), nullptr);
}

TEST_F(TextureDecoding, JpgEntriesDecodeAtTheirLevelSizeAndMisSizedOnesAreLeftEmpty) {
  const std::vector<u8> colour = ReadData("colour_16x8.jpg");
  u32& rgbMask = sal::GetDeviceRecord().mFormats[1];
  const u32 saved = rgbMask;
  rgbMask = 0;
  // Level 0 is 16 x 8 and holds the image; level 1 (8 x 4) holds the same 16 x 8 file.
  mMips = {MipOf(colour), MipOf(colour)};
  u32 format = 1;
  const bool ok = gal::DecodeTextureEncoding(1, mMips.data(), 2, 16, 8, 2, format);
  rgbMask = saved;
  ASSERT_TRUE(ok);
  EXPECT_EQ(format, 2u);
  ASSERT_EQ(mMips[0].mEnd - mMips[0].mBegin, 16 * 8 * 4);
  EXPECT_EQ(mMips[0].mBegin[3], 255);
  EXPECT_EQ(mMips[1].mBegin, nullptr);
  EXPECT_EQ(mMips[1].mEnd, nullptr);
}

TEST_F(TextureDecoding, JpgWithAlphaTakesTheGreyImageAsAlphaAndChecksItsLength) {
  const std::vector<u8> colour = ReadData("colour_16x8.jpg");
  const std::vector<u8> alpha = ReadData("alpha_16x8.jpg");
  const std::vector<u8> good = WithAlpha(colour, alpha, u32(colour.size()));
  const std::vector<u8> pastEnd = WithAlpha(colour, alpha, u32(colour.size() + alpha.size() + 1));
  const std::vector<u8> huge = WithAlpha(colour, alpha, 0xFFFFFFF0u);
  mMips = {MipOf(good), MipOf(pastEnd), MipOf(huge)};
  u32 format = 2;
  ASSERT_TRUE(gal::DecodeTextureEncoding(1, mMips.data(), 3, 16, 8, 1, format));
  EXPECT_EQ(format, 2u);
  ASSERT_EQ(mMips[0].mEnd - mMips[0].mBegin, 16 * 8 * 4);
  for (u32 i = 0; i < 128; ++i) {
    const TRGBA want = Colour(i % 16, i / 16);
    const u8* t = mMips[0].mBegin + i * 4;
    EXPECT_TRUE(Near(t[0], want.r) && Near(t[1], want.g) && Near(t[3], Alpha(i % 16, i / 16))) << i;
  }
  EXPECT_EQ(mMips[1].mBegin, nullptr);
  EXPECT_EQ(mMips[2].mBegin, nullptr);
  // Alpha images under any other format are refused.
  std::vector<TTextureMip> other = {MipOf(good)};
  format = 4;
  EXPECT_FALSE(gal::DecodeTextureEncoding(1, other.data(), 1, 16, 8, 1, format));
  EXPECT_FALSE(gal::DecodeTextureEncoding(3, other.data(), 1, 16, 8, 1, format));
}

TEST_F(TextureDecoding, SplitPlanesAreInterleavedAgainAndTrailingBytesDropped) {
  std::vector<u8> bytes(20);
  for (u32 i = 0; i < 20; ++i) bytes[i] = u8(i);
  mMips = {MipOf(bytes)};
  u32 format = 8;
  ASSERT_TRUE(gal::DecodeTextureEncoding(2, mMips.data(), 1, 4, 4, 1, format));
  const std::vector<u8> got(mMips[0].mBegin, mMips[0].mEnd);
  EXPECT_EQ(got, (std::vector<u8>{0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15}));
}

// Colour words: A opaque (5, 5, 4 bits) in bits 1-15, B opaque (5, 5, 5 bits) in bits 16-31.
u32 OpaqueA(u32 r, u32 g, u32 b) { return 0x8000u | r << 10 | g << 5 | b << 1; }
u32 OpaqueB(u32 r, u32 g, u32 b) { return 0x80000000u | r << 26 | g << 21 | b << 16; }

void PutBlock(std::vector<u8>& data, u32 index, u32 modulation, u32 colour) {
  for (u32 i = 0; i < 4; ++i) {
    data[index * 8 + i] = u8(modulation >> (8 * i));
    data[index * 8 + 4 + i] = u8(colour >> (8 * i));
  }
}

TRGBA At(const u8* pixels, u32 width, u32 x, u32 y) {
  const u8* t = pixels + (y * width + x) * 4;
  return {t[0], t[1], t[2], t[3]};
}

TEST(Pvrtc, BlocksDecodeAsTheirTablesGive) {
  const u32 magentaGreen = OpaqueA(31, 0, 15) | OpaqueB(0, 31, 0);  // A (255, 0, 255), B (0, 255, 0)
  std::vector<u8> one(8);
  struct TCase {
    u32 bits, width, modulation, colour;
    TRGBA texel;
    u32 x, y;
  };
  const TCase cases[] = {
      {4, 4, 0x00000000u, OpaqueA(3, 7, 9) | OpaqueB(3, 7, 18), {24, 57, 153, 255}, 1, 3},  // A = B: flat
      {4, 4, 0x55555555u, magentaGreen, {159, 95, 159, 255}, 2, 1},   // (5A + 3B) / 8
      {4, 4, 0xAAAAAAAAu, magentaGreen, {95, 159, 95, 255}, 0, 0},    // (3A + 5B) / 8
      {2, 8, 0xFFFFFFFFu, magentaGreen, {0, 255, 0, 255}, 5, 2},      // one bit each, all B
      {2, 8, 0x00000000u, magentaGreen, {255, 0, 255, 255}, 7, 3},    // all A
      // Mode flag set: row 0's stored texels weigh 8, every other stored one 0.
      {2, 8, 0x000000FFu, magentaGreen | 1u, {0, 255, 0, 255}, 1, 0},     // "-" between two 8s
      {2, 8, 0x000000FFu, magentaGreen | 1u, {127, 127, 127, 255}, 7, 0}, // "7": (0 + 8 + 1) / 2
      {2, 8, 0x000000FFu, magentaGreen | 1u, {127, 127, 127, 255}, 0, 1}, // "|": (8 + 0 + 1) / 2
      {2, 8, 0x000000FFu, magentaGreen | 1u, {191, 63, 191, 255}, 2, 1},  // "+": (0+0+8+0+2) / 4
      {2, 8, 0x000000FFu, magentaGreen | 1u, {255, 0, 255, 255}, 0, 3},   // "L": (0 + 0 + 1) / 2
  };
  for (const TCase& c : cases) {
    PutBlock(one, 0, c.modulation, c.colour);
    u8* out = gal::DecompressPVRTC(one.data(), one.size(), c.width, 4, c.bits, gal::kPvrtcRGBA8);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(At(out, c.width, c.x, c.y), c.texel) << c.bits << " bpp, modulation " << c.modulation << " at " << c.x
                                                   << "," << c.y;
    qot::mem::Free(out, nullptr);
  }
}

TEST(Pvrtc, BlocksAreFoundByTheirInterleavedAddresses) {
  // 16 x 8 at 4 bits: 4 x 2 blocks, m = 1. Texel (4x + 2, 4y + 2) takes its own block's colour alone.
  std::vector<u8> data(4 * 2 * 8);
  u32 index[2][4];
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 4; ++x) index[y][x] = (y & 1) | (x & 1) << 1 | (x >> 1) << 2;
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 4; ++x) PutBlock(data, index[y][x], 0, OpaqueA(x * 8, y * 16, 3) | OpaqueB(0, 0, 0));
  EXPECT_EQ(index[0][1], 2u);
  EXPECT_EQ(index[1][2], 5u);
  u8* out = gal::DecompressPVRTC(data.data(), data.size(), 16, 8, 4, gal::kPvrtcRGBA8);
  ASSERT_NE(out, nullptr);
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 4; ++x) {
      const u32 r = x * 8, g = y * 16;
      EXPECT_EQ(At(out, 16, 4 * x + 2, 4 * y + 2), (TRGBA{u8((r << 3) | (r >> 2)), u8((g << 3) | (g >> 2)), 51, 255}))
          << x << "," << y;
    }
  qot::mem::Free(out, nullptr);
}

TEST(Pvrtc, SidesAndLengthsAreCheckedBeforeDecoding) {
  std::vector<u8> data(64);
  EXPECT_EQ(gal::PvrtcLevelBytes(4, 4, 2), 0u);   // below one 8-wide block: no grid at all
  EXPECT_EQ(gal::PvrtcLevelBytes(12, 4, 4), 0u);  // not a power of two
  EXPECT_EQ(gal::PvrtcLevelBytes(16, 16, 4), 128u);
  EXPECT_EQ(gal::DecompressPVRTC(data.data(), data.size(), 4, 4, 2, gal::kPvrtcRGBA8), nullptr);
  EXPECT_EQ(gal::DecompressPVRTC(data.data(), data.size(), 12, 4, 4, gal::kPvrtcRGBA8), nullptr);
  EXPECT_EQ(gal::DecompressPVRTC(data.data(), data.size(), 16, 16, 4, gal::kPvrtcRGBA8), nullptr);  // 64 < 128
  u8* out = gal::DecompressPVRTC(data.data(), data.size(), 16, 16, 2, gal::kPvrtcRGBA8);  // 64 bytes exactly
  EXPECT_NE(out, nullptr);
  qot::mem::Free(out, nullptr);
}

class PvrtcTextures : public TextureLoadTest {};

TEST_F(PvrtcTextures, DescriptionsOfPvrtcAndJpgDrawAsDecoded) {
  std::vector<u8> block(8);
  PutBlock(block, 0, 0x55555555u, OpaqueA(31, 0, 15) | OpaqueB(0, 31, 0));
  // Level 1 (2 x 2) is below a block: made without content.
  CTexture::TRef texture;
  ASSERT_TRUE(Load("{ .SizeX 4 .SizeY 4 .Format PVRTC_RGB4 .Mips [ " + BinText(block) + " " + BinText({0}) + " ] }",
                   texture));
  EXPECT_EQ(texture->GetFormat(), 17u);
  EXPECT_EQ(Texel(*texture, 3, 3), (TRGBA{159, 95, 159, 255}));

  // Short data and sides that are not powers of two fail the load.
  CTexture::TRef bad;
  EXPECT_FALSE(Load("{ .SizeX 8 .SizeY 4 .Format PVRTC_RGB4 .Mips [ " + BinText(block) + " ] }", bad));
  EXPECT_FALSE(Load("{ .SizeX 12 .SizeY 4 .Format PVRTC_RGBA4 .Mips [ " + BinText(std::vector<u8>(24)) + " ] }", bad));

  // Without R8G8B8 on the device the image decodes to R8G8B8A8, which can be read back.
  u32& rgbMask = sal::GetDeviceRecord().mFormats[1];
  const u32 saved = rgbMask;
  rgbMask = 0;
  CTexture::TRef jpg;
  const bool ok = Load("{ .SizeX 16 .SizeY 8 .Format R8G8B8 .EncodingType JPG .Mips [ " +
                       BinText(ReadData("colour_16x8.jpg")) + " ] }",
                       jpg);
  rgbMask = saved;
  ASSERT_TRUE(ok);
  EXPECT_EQ(jpg->GetFormat(), 1u);
  for (u32 y = 0; y < 8; y += 3)
    for (u32 x = 0; x < 16; x += 5) {
      const TRGBA got = Texel(*jpg, s32(x), s32(y)), want = Colour(x, y);
      EXPECT_TRUE(Near(got.r, want.r) && Near(got.g, want.g) && Near(got.b, want.b)) << x << "," << y;
    }
}

}  // namespace
}  // namespace qoz::test
