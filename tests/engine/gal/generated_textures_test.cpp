// Textures made in code: the render manager's six defaults and the lighting lookup textures.
#include <gtest/gtest.h>

#include "GalFixture.h"
#include "gal/CTexture.h"
#include "gal/GeneratedTextures.h"
#include "gal/gles20/CContext.h"
#include "numeric/GVec.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::test {
namespace {

using gal::CRenderManager;
using gal::CTexture;

class DefaultTextures : public GalApiTest {
 protected:
  TRGBA Texel(const CTexture& texture, s32 x, s32 y) {
    gal::gles20::SetRenderTargets(&texture.GetHandle(), nullptr);
    const TRGBA p = Pixel(x, y);
    gal::gles20::SetRenderTargets(nullptr, nullptr);
    return p;
  }
};

TEST_F(DefaultTextures, EachIsMadeAsItsTableSays) {
  CRenderManager& manager = Manager();
  ASSERT_TRUE(manager.CreateDefaults());
  struct TCase {
    CRenderManager::EDefaultTexture which;
    const char* name;
    u32 side, levels;
    TRGBA texel00;
  };
  const TCase cases[] = {
      {CRenderManager::kWhite, "White", 1, 1, {255, 255, 255, 255}},
      {CRenderManager::kBlack, "Black", 1, 1, {0, 0, 0, 0}},
      {CRenderManager::kNormal, "Normal", 1, 1, {128, 128, 255, 255}},
      {CRenderManager::kChecker, "Checker", 32, 6, {0, 0, 0, 255}},
      {CRenderManager::kColoredMipmaps, "ColoredMipmaps", 32, 6, {0, 0, 255, 255}},
  };
  for (const TCase& c : cases) {
    CTexture* texture = manager.GetDefaultTexture(c.which);
    ASSERT_NE(texture, nullptr) << c.name;
    EXPECT_EQ(CTexture::Find(c.name), texture) << c.name;
    EXPECT_EQ(texture->GetWidth(), c.side) << c.name;
    EXPECT_EQ(texture->GetMipLevels(), c.levels) << c.name;
    EXPECT_EQ(texture->GetFormat(), 2u) << c.name;
    EXPECT_EQ(Texel(*texture, 0, 0), c.texel00) << c.name;
  }
  CTexture& checker = *manager.GetDefaultTexture(CRenderManager::kChecker);
  EXPECT_EQ(Texel(checker, 1, 0), (TRGBA{255, 255, 255, 255}));
  EXPECT_EQ(Texel(checker, 1, 1), (TRGBA{0, 0, 0, 255}));
  EXPECT_EQ(Texel(checker, 31, 30), (TRGBA{255, 255, 255, 255}));

  // The noise follows the object: a reload gives the same pattern.
  CTexture& error = *manager.GetDefaultTexture(CRenderManager::kError);
  EXPECT_EQ(error.GetWidth(), 16u);
  const TRGBA before = Texel(error, 5, 7);
  u32 x = u32(reinterpret_cast<uintptr_t>(&error));
  for (u32 i = 0; i <= 7 * 16 + 5; ++i) x ^= (x << 2) + (x >> 24);
  EXPECT_EQ(before, (TRGBA{u8(x), u8(x >> 8), u8(x >> 16), u8(x >> 24)}));
  EXPECT_TRUE(error.Load());
  error.Unload();
  ASSERT_TRUE(error.Load());
  EXPECT_EQ(Texel(error, 5, 7), before);
}

class LightingTextures : public DefaultTextures {};

CPropTable Lighting(u32 size, const char* type = "Generic") {
  CPropTable table;
  table.Add<qot::HashStringNS>("ID", qot::HashStringNS("LightingTest"));
  table.Add<qot::HashStringNS>("Type", qot::HashStringNS(type));
  table.Add<u32>("Size", size);
  return table;
}

TEST_F(LightingTextures, AllZeroLobesGiveFullRedAndGreen) {
  u32 w = 0, h = 0;
  u8* texels = gal::GenerateLightingTexels(Lighting(8), w, h);
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 4u);
  for (u32 i = 0; i < w * h; ++i) EXPECT_EQ((TRGBA{texels[i * 3], texels[i * 3 + 1], texels[i * 3 + 2], 0}),
                                            (TRGBA{255, 255, 0, 0})) << i;
  qot::mem::Free(texels, nullptr);
}

TEST_F(LightingTextures, LobesFollowTheirCosinesAndAZeroLargestGivesZero) {
  // One diffuse lobe (1, 0, 0, 1) beside zero lobes of exponent 1 (which add 0, not pow(0, 0) = 1):
  // D = max(u, 0), largest 1 at u = 1.
  CPropTable table = Lighting(5);
  table.Add<GVec4<float>>("DLobe0", GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f));
  for (const char* name : {"DLobe1", "DLobe2", "DLobe3", "SLobe0", "SLobe1", "SLobe2", "SLobe3"})
    table.Add<GVec4<float>>(name, GVec4<float>(0.0f, 0.0f, 0.0f, 1.0f));
  u32 w = 0, h = 0;
  u8* texels = gal::GenerateLightingTexels(table, w, h);
  ASSERT_NE(texels, nullptr);
  ASSERT_EQ(w, 5u);
  // Row 0: u = -1, -0.5, 0, 0.5, 1 -> R 0, 0, 0, 127, 255. Every S is 0: its largest is 0, G = 0.
  const u8 want[5] = {0, 0, 0, 127, 255};
  for (u32 c = 0; c < 5; ++c) {
    EXPECT_EQ(texels[c * 3], want[c]) << c;
    EXPECT_EQ(texels[c * 3 + 1], 0) << c;
  }
  qot::mem::Free(texels, nullptr);

  // A negative exponent takes the complemented cosines: sgn(u) - u is 1 at u = 0, 0.5 at u = 0.5 and
  // negative (so 0) for u < 0.
  CPropTable flipped = Lighting(5);
  flipped.Add<GVec4<float>>("SLobe0", GVec4<float>(1.0f, 0.0f, 0.0f, -2.0f));
  for (const char* name : {"SLobe1", "SLobe2", "SLobe3"}) flipped.Add<GVec4<float>>(name, GVec4<float>(0, 0, 0, 1));
  texels = gal::GenerateLightingTexels(flipped, w, h);
  ASSERT_NE(texels, nullptr);
  const u8 wantS[5] = {0, 0, 255, 63, 0};  // 0.5^2 x 255 = 63.75, truncated
  for (u32 c = 0; c < 5; ++c) EXPECT_EQ(texels[c * 3 + 1], wantS[c]) << c;
  qot::mem::Free(texels, nullptr);
}

TEST_F(LightingTextures, SizesAndTypesAreChecked) {
  u32 w = 7, h = 7;
  EXPECT_EQ(gal::GenerateLightingTexels(Lighting(1), w, h), nullptr);
  EXPECT_EQ(gal::GenerateLightingTexels(Lighting(64, "Other"), w, h), nullptr);
  EXPECT_EQ(gal::GenerateLightingTexels(Lighting(65535), w, h), nullptr);  // gigabytes of floats
  EXPECT_EQ(w, 0u);
  // The device's largest side is the limit (here made small, to keep the test fast).
  const s32 deviceSide = gal::gles20::Caps().mMaxTextureSize;
  gal::gles20::Caps().mMaxTextureSize = 2100;
  u8* big = gal::GenerateLightingTexels(Lighting(2100), w, h);
  EXPECT_EQ(gal::GenerateLightingTexels(Lighting(2101), w, h), nullptr);
  gal::gles20::Caps().mMaxTextureSize = deviceSide;
  ASSERT_NE(big, nullptr);
  qot::mem::Free(big, nullptr);
  EXPECT_EQ(w, 0u);
  u8* wrapped = gal::GenerateLightingTexels(Lighting(0x10000 + 256), w, h);  // the low 16 bits
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(w, 256u);
  EXPECT_EQ(h, 128u);
  qot::mem::Free(wrapped, nullptr);
}

TEST_F(DefaultTextures, GeneratedTexturesAreSharedByTheirID) {
  CTexture::TRef first = Manager().GetGeneratedTexture(Lighting(16));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetWidth(), 16u);
  EXPECT_EQ(first->GetHeight(), 8u);
  EXPECT_EQ(Manager().GetGeneratedTexture(Lighting(32)).get(), first.get());
  first.reset();
  EXPECT_FALSE(Manager().GetGeneratedTexture(Lighting(1)));
}

}  // namespace
}  // namespace qoz::test
