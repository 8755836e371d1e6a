// The HUD carpet: design coordinates to the screen, number fonts, clipping, pies, alpha and the
// golden HUD frame.
#include <cmath>

#include "game/Hud/HudFixture.h"

namespace qoz::test {
namespace {

using V2 = GVec2<float>;

// A sprite font of 14 stand-alone sprites "g/0" .. "g/13", each 8 x 10 (the '-' 6 wide).
std::string FontHud(const std::string& extra = "") {
  std::string sprites;
  for (int i = 0; i < 14; ++i) sprites += " \"g/" + std::to_string(i) + "\"";
  return "{ .resolution [ 240 160 ] .dpi 160 .Fonts [ { .sprites [" + sprites + " ] } 7000 ] " + extra + " }";
}

class CarpetTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    for (int i = 0; i < 14; ++i) Sizes()["g/" + std::to_string(i)] = {i == 10 ? 6u : 8u, 10u};
  }
  game::IHUDDrawer* Drawer(const std::string& hud) {
    LoadHud(hud, "{ }");
    return mHud->GetCarpet()->GetDrawer();
  }
};

TEST_F(CarpetTest, DesignCoordinatesScaleToTheScreen) {
  game::IHUDDrawer* d = Drawer(FontHud());
  EXPECT_EQ(d->GetScale().x, 2.0f);
  EXPECT_EQ(d->GetScale().y, 2.0f);
  EXPECT_EQ(d->GetReferenceResolution().x, 240.0f);
  EXPECT_EQ(d->GetReferenceDpi(), 160.0f);
  d->FillRect(V2(10, 10), 5, 5, GColor<float>(1, 0, 0, 1));
  ASSERT_EQ(Batch()->GetDrawCount(), 1u);
  EXPECT_EQ(Corner(0).x, 20.0f);
  EXPECT_EQ(Corner(0).y, 20.0f);
  EXPECT_EQ(Batch()->GetVertex(2)->x, 30.0f);  // 5 design units wide
}

TEST_F(CarpetTest, ZeroResolutionAndDpiKeepTheScaleFinite) {
  game::IHUDDrawer* d = Drawer("{ .resolution [ 0 160 ] .dpi 0 }");
  EXPECT_TRUE(std::isfinite(d->GetScale().x) && std::isfinite(d->GetScale().y));
  EXPECT_EQ(d->GetScale().x, 1.0f);
  EXPECT_TRUE(std::isfinite(d->GetDpiScale()));
  EXPECT_EQ(d->GetDpiScale(), 1.0f);
}

TEST_F(CarpetTest, NumbersAlignRightAfterTheSign) {
  game::IHUDDrawer* d = Drawer(FontHud());
  // -7 in three digits: '-', two '0' widths of padding, then '7'.
  const float width = d->DrawNumber(V2(0, 0), -7, GColor<float>(1, 1, 1, 1), 0, 3, false);
  ASSERT_EQ(Batch()->GetDrawCount(), 2u);
  EXPECT_EQ(Corner(0).x, 0.0f);
  EXPECT_EQ(Corner(1).x, 2.0f * (6 + 2 * 8));
  EXPECT_EQ(width, 6 + 2 * 8 + 8 - 1.0f);
  V2 size;
  d->MeasureNumber(size, -7, 0, 3, false);
  EXPECT_EQ(size.x, width);
  EXPECT_EQ(size.y, 10.0f);

  mHud->GetCarpet()->BeginFrame();
  EXPECT_EQ(d->DrawNumber(V2(0, 0), 5, GColor<float>(1, 1, 1, 1), 0, 0, true), 15.0f);  // "05"
  EXPECT_EQ(Batch()->GetDrawCount(), 2u);
}

TEST_F(CarpetTest, StringsDrawOnlyTheirGlyphs) {
  game::IHUDDrawer* d = Drawer(FontHud());
  EXPECT_EQ(d->DrawString(V2(0, 0), "12:34", GColor<float>(1, 1, 1, 1), 0), 40.0f);
  EXPECT_EQ(Batch()->GetDrawCount(), 5u);
  mHud->GetCarpet()->BeginFrame();
  EXPECT_EQ(d->DrawString(V2(0, 0), "1a2", GColor<float>(1, 1, 1, 1), 0), 16.0f);
  EXPECT_EQ(Batch()->GetDrawCount(), 2u);
  V2 size;
  d->MeasureString(size, "1a2", 0);
  EXPECT_EQ(size.x, 16.0f);
  EXPECT_EQ(size.y, 10.0f);
}

TEST_F(CarpetTest, BadFontsDrawNothing) {
  game::IHUDDrawer* d = Drawer(FontHud());
  for (s32 font : {-1, 2, 99}) {
    EXPECT_EQ(d->DrawNumber(V2(0, 0), 12, GColor<float>(1, 1, 1, 1), font, 0, false), 0.0f);
    EXPECT_EQ(d->DrawString(V2(0, 0), "12", GColor<float>(1, 1, 1, 1), font), 0.0f);
    EXPECT_EQ(d->DrawSeparator(V2(0, 0), GColor<float>(1, 1, 1, 1), font, true), 0.0f);
    EXPECT_EQ(d->GetFontLineHeight(font), 0);
    EXPECT_EQ(d->GetFontId(font), -1);
  }
  EXPECT_EQ(Batch()->GetDrawCount(), 0u);
  EXPECT_EQ(d->GetFontId(0), -1);  // a sprite font has no GUI font
  EXPECT_EQ(d->GetFontLineHeight(0), 10);
  EXPECT_EQ(d->GetFontId(1), 7000);  // a text font of an empty slot: no glyphs
  EXPECT_EQ(d->GetFontLineHeight(1), 0);
}

// Each font costs fourteen glyphs (a text font as many rendered textures): a HUD's few fonts load in
// full, a "Fonts" list past 64 is cut there.
TEST_F(CarpetTest, FontsPastTheCapAreBadFonts) {
  std::string sprites;
  for (int i = 0; i < 14; ++i) sprites += " \"g/" + std::to_string(i) + "\"";
  std::string fonts;
  for (int i = 0; i < 70; ++i) fonts += " { .sprites [" + sprites + " ] }";
  game::IHUDDrawer* d = Drawer("{ .Fonts [" + fonts + " ] }");
  for (s32 font = 0; font < 64; ++font) EXPECT_EQ(d->GetFontLineHeight(font), 10) << font;
  for (s32 font = 64; font < 70; ++font) {
    EXPECT_EQ(d->GetFontLineHeight(font), 0) << font;
    EXPECT_EQ(d->DrawNumber(V2(0, 0), 12, GColor<float>(1, 1, 1, 1), font, 0, false), 0.0f);
  }
}

TEST_F(CarpetTest, ClippingCutsTheSpriteAndItsTexture) {
  game::IHUDDrawer* d = Drawer(FontHud());
  const gfxGuiSpriteDesc sprite = guiAPI::Get().GetSprite(resFileId("g/0"));  // 8 x 10
  d->DrawSpriteClipped(V2(2, 0), V2(6, 5), V2(0, 0), sprite, GColor<float>(1, 1, 1, 1));
  ASSERT_EQ(Batch()->GetDrawCount(), 1u);
  EXPECT_EQ(Corner(0).x, 4.0f);                       // 2 design units cut at the left
  EXPECT_EQ(Batch()->GetVertex(2)->x, 12.0f);         // ends at 6
  EXPECT_EQ(Batch()->GetVertex(2)->y, 10.0f);         // ends at 5
  EXPECT_FLOAT_EQ(Batch()->GetVertex(0)->u, 0.25f);
  EXPECT_FLOAT_EQ(Batch()->GetVertex(2)->u, 0.75f);
  d->DrawSpriteClipped(V2(20, 20), V2(30, 30), V2(0, 0), sprite, GColor<float>(1, 1, 1, 1));
  EXPECT_EQ(Batch()->GetDrawCount(), 1u);  // wholly outside
}

TEST_F(CarpetTest, AlphaZeroHidesSpritesButNotPies) {
  game::IHUDDrawer* d = Drawer(FontHud());
  d->SetAlpha(0.0f);
  EXPECT_EQ(d->DrawNumber(V2(0, 0), 3, GColor<float>(1, 1, 1, 1), 0, 0, false), 7.0f);
  EXPECT_EQ(Batch()->GetDrawCount(), 0u);
  const gfxGuiSpriteDesc sprite = guiAPI::Get().GetSprite(resFileId("g/0"));
  d->DrawQuesito(10, 10, sprite, 8, 10, 0.5f, false);
  EXPECT_EQ(Batch()->GetDrawCount(), 8u);
}

TEST_F(CarpetTest, PiesFillClockwiseFromTwelve) {
  game::IHUDDrawer* d = Drawer("{ .resolution [ 480 320 ] }");
  const gfxGuiSpriteDesc sprite = guiAPI::Get().GetSprite(resFileId("g/0"));
  // Segment k's second corner is point P: fill 1/16 lands tan(pi/8) along the first edge.
  const struct {
    float fill;
    bool invert;
    float px;  // P.x of segment 0
  } cases[] = {{0.0625f, false, 4.0f + 4.0f * std::tan(float(M_PI) / 8)}, {0.0f, false, 4.0f}, {1.0f, false, 8.0f},
               {0.0625f, true, 4.0f + 4.0f * std::tan(float(M_PI) / 8)}};
  for (const auto& c : cases) {
    mHud.reset();
    d = Drawer("{ .resolution [ 480 320 ] }");
    d->DrawQuesito(0, 0, sprite, 8, 10, c.fill, c.invert);
    ASSERT_EQ(Batch()->GetDrawCount(), 8u);
    // Not inverted: (A, P, centre, centre); inverted: (P, B, centre, centre).
    const u32 pVertex = c.invert ? 0 : 1;
    EXPECT_NEAR(Batch()->GetVertex(pVertex)->x, c.px, 1e-4) << c.fill;
    EXPECT_EQ(Batch()->GetVertex(pVertex)->y, 0.0f);
    EXPECT_EQ(Batch()->GetVertex(2)->x, 4.0f);
    EXPECT_EQ(Batch()->GetVertex(2)->y, 5.0f);
  }
}

// The golden HUD frame: numbers right-aligned in a field, a clock, and a cool-down pie three
// quarters filled, at design resolution 240 x 160 on a 480 x 320 screen.
TEST_F(CarpetTest, GoldenHudFrame) {
  for (int i = 0; i < 14; ++i) Sizes()["g/" + std::to_string(i)] = {i == 10 ? 6u : 8u, 10u};
  Sizes()["g/pie"] = {40, 40};
  game::IHUDDrawer* d = Drawer(FontHud());
  mHud->GetCarpet()->BeginFrame();
  d->FillRect(V2(4, 4), 100, 30, GColor<float>(0.2f, 0.2f, 0.2f, 1));
  d->DrawNumber(V2(8, 10), -42, GColor<float>(1, 1, 1, 1), 0, 4, false);
  d->DrawString(V2(60, 10), "12:05", GColor<float>(1, 1, 1, 1), 0);
  const gfxGuiSpriteDesc pie = guiAPI::Get().GetSprite(resFileId("g/pie"));
  d->DrawQuesito(150, 60, pie, 40, 40, 0.75f, false);
  d->SetAlpha(0.5f);
  d->FillRect(V2(150, 120), 40, 20, GColor<float>(1, 1, 0, 1));
  std::vector<u8> rgba;
  ASSERT_TRUE(Draw(rgba));
  // Probes: the panel, a glyph (solid blue), inside the pie's filled part, its empty quarter, the
  // half-transparent yellow bar.
  EXPECT_EQ(At(rgba, 10, 10).r, 51);
  EXPECT_EQ(At(rgba, 18 + 2 * 6 + 2 * 16 + 4, 24).b, 255);
  EXPECT_EQ(At(rgba, 2 * 180, 2 * 70).b, 255);     // right half, upper: filled
  EXPECT_EQ(At(rgba, 2 * 160, 2 * 70).b, 0);       // upper-left quarter: empty
  EXPECT_NEAR(At(rgba, 2 * 170, 2 * 130).r, 128, 2);
  ExpectGolden(rgba, 480, 320, std::string(QOZ_TEST_DATA) + "/hud/golden_hud_frame.png", "golden_hud_frame_actual.png");
}

}  // namespace
}  // namespace qoz::test
