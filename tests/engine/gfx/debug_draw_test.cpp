// The debug drawer: the built-in fonts and their atlas, the layers and colours of the drawing calls,
// the reuse of shapes, the text layout, the texture views, and a headless frame of world text and
// lines compared with tests/data/gfx/golden_debug_frame.png (made as golden_frame_test.cpp describes:
// the test was run without it, the frame it wrote as golden_debug_frame_actual.png was looked at,
// checked against the probes below, and copied there).
#include <algorithm>
#include <string>
#include <vector>

#include "DrawAssets.h"
#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gal/galTexture.h"
#include "gal/gles20/TMipEntry.h"
#include "gfx/api/CGuiDebugObj.h"
#include "gfx/api/CGuiTextHandler.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/DebugDrawer.h"
#include "gfx/api/DebugFonts.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "support/DrawRecorder.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

using TColor = GColor<float>;
using gfx::CGuiDebugObj;
using gfx::CGuiTextHandler;
namespace F = gfx::debugfont;

// ---- fonts ----

struct TFontCase {
  const char* name;
  const F::TGlyph* (*font)();
  s32 mode;
  u32 cellW, cellH, perRow, rows;
  s32 widest, tallest, minY, maxY, advance;
  s32 aWidth, aHeight, aOffsetX;
  std::vector<u8> aRows;
};

const std::vector<TFontCase>& FontCases() {
  static const std::vector<TFontCase> cases = {
      {"A", &F::FontA, 1, 11, 18, 23, 12, 9, 15, -9, 3, 9, 7, 10, -1,
       {0x82, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x82, 0x44, 0x28, 0x10}},
      {"B", &F::FontB, 0, 10, 16, 25, 11, 8, 13, -8, 2, 8, 6, 9, 0, {0x84, 0x84, 0x84, 0xFC, 0x84, 0x84, 0x84, 0x48, 0x30}},
  };
  return cases;
}

TEST(DebugFont, CoverageSizesOffsetsAndTheLetterAAreThoseOfEachFont) {
  for (const TFontCase& c : FontCases()) {
    SCOPED_TRACE(c.name);
    const F::TGlyph* font = c.font();
    u32 glyphs = 0;
    s32 widest = 0, tallest = 0, minY = 99, maxY = -99;
    for (u32 code = 0; code < 256; ++code) {
      const bool covered = (code >= 1 && code <= 31) || (code >= 33 && code <= 126) || code >= 161;
      const F::TGlyph& g = font[code];
      EXPECT_EQ(g.mWidth > 0 && g.mHeight > 0, covered) << code;
      if (!covered) continue;
      ++glyphs;
      widest = std::max(widest, g.mWidth);
      tallest = std::max(tallest, g.mHeight);
      minY = std::min(minY, g.mOffsetY);
      maxY = std::max(maxY, g.mOffsetY);
      EXPECT_EQ(g.mAdvance, c.advance) << code;
      // No row has ink past the glyph's width.
      for (s32 r = 0; r < g.mHeight; ++r) EXPECT_EQ(g.mRows[r] & u8(0xFF >> std::min(g.mWidth, 8)), 0) << code;
    }
    EXPECT_EQ(glyphs, 220u);
    EXPECT_EQ(widest, c.widest);
    EXPECT_EQ(tallest, c.tallest);
    EXPECT_EQ(minY, c.minY);
    EXPECT_EQ(maxY, c.maxY);
    const F::TGlyph& a = font[u8('A')];
    EXPECT_EQ(a.mWidth, c.aWidth);
    EXPECT_EQ(a.mHeight, c.aHeight);
    EXPECT_EQ(a.mOffsetX, c.aOffsetX);
    EXPECT_EQ(a.mOffsetY, 0);
    EXPECT_EQ(std::vector<u8>(a.mRows, a.mRows + a.mHeight), c.aRows);
    // The descender of "g" reaches the font's lowest row.
    EXPECT_EQ(font[u8('g')].mOffsetY, c.maxY);
    // The symbols drawn from no letter (pound, copyright, registered, the three fractions) each have
    // a drawing of their own, standing on the baseline.
    const u32 symbols[] = {163, 169, 174, 188, 189, 190};
    for (u32 i = 0; i < 6; ++i) {
      const F::TGlyph& g = font[symbols[i]];
      EXPECT_EQ(g.mOffsetY, 0) << symbols[i];
      for (u32 j = 0; j < i; ++j) {
        const F::TGlyph& o = font[symbols[j]];
        EXPECT_FALSE(g.mHeight == o.mHeight && std::equal(g.mRows, g.mRows + g.mHeight, o.mRows))
            << symbols[i] << " drawn as " << symbols[j];
      }
    }
  }
}

TEST(DebugFont, TheAtlasLaysTheCellsOutRowByRowAndInksTheLetterAInItsCell) {
  for (const TFontCase& c : FontCases()) {
    SCOPED_TRACE(c.name);
    u32 w = 0, h = 0;
    CGuiTextHandler::CellSize(c.mode, w, h);
    EXPECT_EQ(w, c.cellW);
    EXPECT_EQ(h, c.cellH);

    CGuiTextHandler::TSettings settings;
    settings.mMode = c.mode;
    settings.mEffect = 0;
    std::vector<u32> page;
    {
      dtl::vector<u32> pixels;
      ASSERT_TRUE(CGuiTextHandler::BuildPixels(settings, pixels));
      ASSERT_EQ(pixels.size(), 256u * 256u);
      page.assign(pixels.begin(), pixels.end());
    }
    const auto cell = [&](u32 code) { return std::pair<u32, u32>((code % c.perRow) * w, (code / c.perRow) * h); };
    // The last character's cell lies in the last row; nothing is inked below the used rows.
    EXPECT_EQ(cell(255).second, (c.rows - 1) * h);
    for (u32 y = c.rows * h; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) ASSERT_EQ(page[y * 256 + x], 0u) << x << "," << y;
    // Codes 128 to 159 have cells but no pixels.
    for (u32 code = 128; code <= 159; ++code)
      for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) ASSERT_EQ(page[(cell(code).second + y) * 256 + cell(code).first + x], 0u) << code;
    // "A": its bottom row 4 (font B) or 5 (font A) rows into the cell, two columns in; rows grow upwards.
    const auto [ax, ay] = cell('A');
    const u32 baseline = ay + u32(-c.minY) - 4;
    for (s32 r = 0; r < c.aHeight; ++r)
      for (s32 col = 0; col < 8; ++col) {
        const bool ink = (c.aRows[size_t(r)] >> (7 - col)) & 1;
        EXPECT_EQ(page[(baseline + u32(r)) * 256 + ax + 2 + u32(col)], ink ? 0xFFFFFFFFu : 0u) << r << "," << col;
      }
  }
}

TEST(DebugFont, TheEngineSetUpOutlinesTheGlyphsInNearBlack) {
  CGuiTextHandler::TSettings settings;
  settings.mMode = 0;
  settings.mEffect = 1;
  settings.mEffectColour[0] = settings.mEffectColour[1] = settings.mEffectColour[2] = 1.0f;
  dtl::vector<u32> pixels;
  ASSERT_TRUE(CGuiTextHandler::BuildPixels(settings, pixels));
  // Font B's "A" sits at cell (15, 2); its bottom-left pixel is inked and the pixel left of it outlined.
  const u32 x = 15 * 10 + 2, y = 2 * 16 + 4;
  EXPECT_EQ(pixels[y * 256 + x], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[y * 256 + x - 1], 0xFF010101u);
  EXPECT_EQ(pixels[(y - 1) * 256 + x], 0xFF010101u);
  EXPECT_EQ(pixels[y * 256 + x + 1], 0xFF010101u);  // inside the A's legs
  EXPECT_EQ(pixels[(y - 2) * 256 + x], 0u);
}

// ---- the drawer ----

class DebugDraw : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mDrawer = gfxDebugDrawer(CGuiDebugObj::Create(HS("DebugTest"), 0).get());
    ASSERT_TRUE(mDrawer);
  }
  void TearDown() override {
    mDrawer = gfxDebugDrawer();
    GfxTest::TearDown();
  }
  CGuiDebugObj& Obj() { return *mDrawer.GetDebugObj(); }
  u32 Lines(s32 layer) { return Obj().GetSimpleVertexCount(CGuiDebugObj::kLines, layer); }
  u32 Triangles(s32 layer) { return Obj().GetSimpleVertexCount(CGuiDebugObj::kTriangles, layer); }

  gfxDebugDrawer mDrawer;
};

TEST_F(DebugDraw, ColoursAreHeldToTheirRangeBeforePacking) {
  mDrawer.DrawLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), TColor(2.0f, 0.5f, -1.0f, 1.0f), 0);
  ASSERT_EQ(Lines(0), 2u);
  // Unclamped, red's 510 would carry into green and blue's -255 would wrap.
  EXPECT_EQ(Obj().GetSimpleColour(CGuiDebugObj::kLines, 0, 0), 0xFF007FFFu);
  EXPECT_EQ(Obj().GetSimpleColour(CGuiDebugObj::kLines, 0, 1), 0xFF007FFFu);
}

TEST_F(DebugDraw, WorldCallsGoToTheLayerTheirAlphaAndOverlayChoose) {
  const GVec3<float> a(0, 0, 0), b(1, 1, 1);
  mDrawer.DrawLine(a, b, TColor(1, 0, 0, 1.0f), 0);
  mDrawer.DrawLine(a, b, TColor(1, 0, 0, 0.999f), 0);
  mDrawer.DrawLine(a, b, TColor(1, 0, 0, 0.5f), 1);
  mDrawer.DrawLine(a, b, TColor(1, 0, 0, 0.0f), 0);
  EXPECT_EQ(Lines(CGuiDebugObj::kWorldOpaque), 2u);
  EXPECT_EQ(Lines(CGuiDebugObj::kWorldSemitransparent), 2u);
  EXPECT_EQ(Lines(CGuiDebugObj::kWorldOverlay), 2u);
  mDrawer.DrawLine2D(GVec2<float>(0, 0), GVec2<float>(5, 5), TColor(0, 1, 0, 0.3f));
  EXPECT_EQ(Lines(CGuiDebugObj::kScreen), 2u);
}

TEST_F(DebugDraw, AnOutlineEqualToTheFillDrawsTheFillOnly) {
  const TColor c(0, 0, 1, 1);
  mDrawer.DrawTriangle(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec3<float>(0, 1, 0), c, c, 0);
  EXPECT_EQ(Triangles(0), 3u);
  EXPECT_EQ(Lines(0), 0u);
  mDrawer.DrawRect2D(GVec2<float>(0, 0), GVec2<float>(4, 2), TColor(1, 1, 1, 1), TColor(0, 0, 0, 0.5f));
  EXPECT_EQ(Triangles(CGuiDebugObj::kScreen), 6u);
  EXPECT_EQ(Lines(CGuiDebugObj::kScreen), 8u);
}

TEST_F(DebugDraw, ABoxOutlineTakesTheLayerOfItsFill) {
  mDrawer.DrawBox(GMat3x4<float>::Identity(), GVec3<float>(-1, -1, -1), GVec3<float>(1, 1, 1), TColor(1, 1, 1, 1),
                  TColor(0, 0, 0, 0), 0);
  EXPECT_EQ(Obj().GetLayerSize(CGuiDebugObj::kWorldSemitransparent), 1u);
  EXPECT_EQ(Obj().GetLayerSize(CGuiDebugObj::kWorldOpaque), 0u);
  // A sphere's outline follows its own colour.
  mDrawer.DrawSphereAt(GVec3<float>(0, 0, 0), 1.0f, TColor(1, 1, 1, 1), TColor(0, 0, 0, 0), 0, 8);
  EXPECT_EQ(Obj().GetLayerSize(CGuiDebugObj::kWorldOpaque), 1u);
}

TEST_F(DebugDraw, AnAlignedBoxIsTheSameWhicheverCornersAreGiven) {
  const TColor c(1, 0, 0, 1), none(0, 0, 0, 0);
  mDrawer.DrawAlignedBox(GVec3<float>(1, 2, 3), GVec3<float>(-1, 0, 5), c, none, 0);
  mDrawer.DrawAlignedBox(GVec3<float>(-1, 0, 3), GVec3<float>(1, 2, 5), c, none, 0);
  // (No fill: the outline takes the semitransparent layer the fill's alpha chooses.)
  ASSERT_EQ(Obj().GetLayerSize(2), 2u);
  const GMat3x4<float>& first = Obj().GetLayerPrimitive(2, 0)->mTransform;
  const GMat3x4<float>& second = Obj().GetLayerPrimitive(2, 1)->mTransform;
  EXPECT_EQ(std::vector<float>(first.m, first.m + 12), std::vector<float>(second.m, second.m + 12));
  EXPECT_EQ(first.Translation(), GVec3<float>(0, 1, 4));
  EXPECT_FLOAT_EQ(first.m[0], 2.0f);
}

TEST_F(DebugDraw, ShapesOfTheLastFrameAreReusedWithoutNewMeshes) {
  const TColor c(1, 1, 0, 1), none(0, 0, 0, 0);
  mDrawer.DrawSphereAt(GVec3<float>(0, 0, 0), 1.0f, none, c, 0, 8);
  mDrawer.DrawSphereAt(GVec3<float>(3, 0, 0), 2.0f, none, c, 0, 8);
  EXPECT_EQ(Obj().GetPrimitivesBuilt(), 2u);
  EXPECT_EQ(Obj().GetPooledPrimitives(), 2u);
  Obj().Clear(0);
  EXPECT_EQ(Obj().GetReuseCacheSize(), 2u);
  mDrawer.DrawSphereAt(GVec3<float>(0, 0, 0), 1.0f, none, TColor(0, 1, 0, 1), 0, 8);
  mDrawer.DrawSphereAt(GVec3<float>(0, 0, 0), 1.0f, none, c, 0, 8);
  EXPECT_EQ(Obj().GetPrimitivesBuilt(), 2u);
  EXPECT_EQ(Obj().GetReuseCacheSize(), 0u);
  // Another segment count is another mesh.
  mDrawer.DrawSphereAt(GVec3<float>(0, 0, 0), 1.0f, none, c, 0, 6);
  EXPECT_EQ(Obj().GetPrimitivesBuilt(), 3u);
}

TEST_F(DebugDraw, APersistentObjectKeepsItsLinesUntilAForcedClear) {
  gfxDebugDrawer persistent(CGuiDebugObj::Create(HS("Persistent"), 1).get());
  persistent.DrawLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), TColor(1, 1, 1, 1), 0);
  persistent.Clear(0);
  EXPECT_EQ(persistent.GetDebugObj()->GetSimpleVertexCount(1, 0), 2u);
  persistent.Clear(1);
  EXPECT_EQ(persistent.GetDebugObj()->GetSimpleVertexCount(1, 0), 0u);
  CGuiDebugObj::TStreamWriter p, c;
  EXPECT_FALSE(persistent.LockSimplePrimitives(0, 1, 0, p, c));
}

TEST_F(DebugDraw, AnEmptyDrawerAnswersZero) {
  const gfxDebugDrawer empty;
  EXPECT_EQ(empty.GetScreenSize(), GVec2<float>(0, 0));
  EXPECT_EQ(empty.GetCharSize(), GVec2<float>(0, 0));
  EXPECT_EQ(empty.GetCharWidth(), 0u);
  empty.DrawLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), TColor(1, 1, 1, 1), 0);
  empty.DrawText2D(GVec2<float>(0, 0), "x", 0, TColor(1, 1, 1, 1), 1.0f);
  CGuiDebugObj::TStreamWriter p, c;
  EXPECT_FALSE(empty.LockSimplePrimitives(1, 1, 0, p, c));
}

TEST_F(DebugDraw, ScreenTextTakesOneCellPerColumnAndTabsGoToMultiplesOfFour) {
  // Without the font nothing is queued.
  mDrawer.DrawText2D(GVec2<float>(0, 0), "ab", 0, TColor(1, 1, 1, 1), 1.0f);
  EXPECT_EQ(Obj().GetText2DCount(), 0u);
  ASSERT_TRUE(mDrawer.SetupFont());
  EXPECT_FALSE(mDrawer.SetupFont());
  EXPECT_EQ(mDrawer.GetCharSize(), GVec2<float>(10, 16));

  struct TCase {
    const char* text;
    std::vector<float> x0;
  };
  const TCase cases[] = {{"a\tb", {100, 140}}, {"ab\tc", {100, 110, 140}}, {"a b", {100, 120}}};
  for (const TCase& c : cases) {
    Obj().Clear(1);
    mDrawer.DrawText2D(GVec2<float>(100, 50), c.text, 0, TColor(1, 1, 1, 1), 1.0f);
    std::vector<float> x0;
    for (u32 i = 0; i < Obj().GetText2DCount(); ++i) {
      x0.push_back(Obj().GetText2D(i)->mX0);
      EXPECT_FLOAT_EQ(Obj().GetText2D(i)->mX1 - Obj().GetText2D(i)->mX0, 10.0f);
      EXPECT_FLOAT_EQ(Obj().GetText2D(i)->mY1 - Obj().GetText2D(i)->mY0, 16.0f);
    }
    EXPECT_EQ(x0, c.x0) << c.text;
  }
  // Centred, four columns start 20 pixels to the left.
  Obj().Clear(1);
  mDrawer.DrawText2D(GVec2<float>(100, 50), "abcd", 1, TColor(1, 1, 1, 1), 1.0f);
  ASSERT_EQ(Obj().GetText2DCount(), 4u);
  EXPECT_FLOAT_EQ(Obj().GetText2D(0)->mX0, 80.0f);
  // Spaces only, or an invisible colour: nothing, and the content flag stays as it was.
  Obj().Clear(1);
  mDrawer.DrawText2D(GVec2<float>(0, 0), "   ", 0, TColor(1, 1, 1, 1), 1.0f);
  mDrawer.DrawText2D(GVec2<float>(0, 0), "abc", 0, TColor(1, 1, 1, 0), 1.0f);
  EXPECT_EQ(Obj().GetText2DCount(), 0u);
  EXPECT_FALSE(Obj().HasContent());
}

TEST_F(DebugDraw, TwoFontsWithTheSameEffectKeepTheirOwnPages) {
  gfxDebugDrawer a(CGuiDebugObj::Create(HS("FontA"), 0).get()), b(CGuiDebugObj::Create(HS("FontB"), 0).get()),
      b2(CGuiDebugObj::Create(HS("FontB2"), 0).get());
  ASSERT_TRUE(a.InitText(1, TColor(1, 1, 1, 0), 1));
  ASSERT_TRUE(b.InitText(0, TColor(1, 1, 1, 0), 1));
  ASSERT_TRUE(b2.InitText(0, TColor(1, 1, 1, 0), 1));
  gal::CTexture* pageA = a.GetDebugObj()->GetTextHandler().GetPageTexture(0);
  gal::CTexture* pageB = b.GetDebugObj()->GetTextHandler().GetPageTexture(0);
  ASSERT_NE(pageA, nullptr);
  ASSERT_NE(pageB, nullptr);
  EXPECT_NE(pageA, pageB);
  EXPECT_EQ(b2.GetDebugObj()->GetTextHandler().GetPageTexture(0), pageB);
  EXPECT_EQ(a.GetCharSize(), GVec2<float>(11, 18));
  EXPECT_EQ(pageA->GetWidth(), 256);
}

TEST_F(DebugDraw, TextsQueuedWhileTheLayerHasNoCameraDoNotPileUp) {
  ASSERT_TRUE(mDrawer.SetupFont());
  gal::CRenderAPI* api = qot::GetRenderAPI();
  ASSERT_TRUE(api && api->GetMainTarget());
  for (int frame = 0; frame < 3; ++frame) {
    mDrawer.DrawText3D(GVec3<float>(0, 0, 0), "label", 1.0f, TColor(1, 1, 1, 1), 0, 0);
    mDrawer.DrawText2D(GVec2<float>(0, 0), "fps", 0, TColor(1, 1, 1, 1), 1.0f);
    EXPECT_EQ(Obj().GetText3DCount(0), 1u);
    EXPECT_TRUE(Obj().Render(api->GetMainTarget()));
    EXPECT_EQ(Obj().GetText3DCount(0), 0u);
    EXPECT_EQ(Obj().GetText2DCount(), 0u);
  }
}

TEST_F(DebugDraw, TextureViewsLastAFrameOrUntilRemoved) {
  galTexture t1, t2;
  t1.InitCreated(gal::CTexture::Create(HS("debug_view_1"), gal::TResourceLoader(), dtl::any(), false).get());
  t2.InitCreated(gal::CTexture::Create(HS("debug_view_2"), gal::TResourceLoader(), dtl::any(), false).get());
  mDrawer.AddTexture(t1, GVec2<float>(0, 0), GVec2<float>(32, 32), 0, 0);
  mDrawer.AddTexture(t2, GVec2<float>(0, 0), GVec2<float>(32, 32), 1, 0);
  mDrawer.AddTexture(t2, GVec2<float>(40, 0), GVec2<float>(32, 32), 1, 1);
  mDrawer.AddTexture(t1, GVec2<float>(80, 0), GVec2<float>(32, 32), 1, 0);
  Obj().Clear(0);
  EXPECT_EQ(Obj().GetTextureViewCount(), 3u);
  mDrawer.RemoveTexture(t2);
  EXPECT_EQ(Obj().GetTextureViewCount(), 1u);
  mDrawer.RemoveTexture(t1);
  EXPECT_EQ(Obj().GetTextureViewCount(), 0u);
}

// ---- the golden frame ----

class DebugFrame : public GfxTest {
 protected:
  static constexpr s32 kWidth = 160, kHeight = 120;
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(mScreen.Begin(kWidth, kHeight));
    mCamera = gfxScnCam(gfx::CWorld::CreateNamedCamera(HS("DebugCamera"), HS("DebugCamera")));
    ASSERT_TRUE(mCamera);
    // A narrow view: world text of size 1 keeps nearly one screen pixel per font pixel.
    ASSERT_TRUE(mCamera.Get()->SetProjection(0.4f, float(kWidth) / float(kHeight), 0.5f, 100.0f,
                                             gfx::CScnCam::kVertical));
    ASSERT_TRUE(mCamera.Get()->SetLookAt(GVec3<float>(0, 0, 3), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0)));
    mGui = gfxGui(cfg::CreateObject<gfx::CGui>(0));
    ASSERT_EQ(mGui.Get()->Init(gfx::CAPI::Get()), 1);
    mLayer = mGui.CreateLayer(HS("DebugGui"), 1);
    mLayer.SetCamera(mCamera);
    mDrawer = gfxDebugDrawer(mGui.CreateDebugDrawer(HS("DebugObj")));
    ASSERT_TRUE(mDrawer);
    ASSERT_TRUE(mDrawer.SetupFont());
    ASSERT_TRUE(mLayer.AddObject(mDrawer));
  }
  void TearDown() override {
    mDrawer = gfxDebugDrawer();
    mLayer = gfxGuiLayer();
    mGui = gfxGui();
    mCamera = gfxScnCam();
    mScreen.End();
    GfxTest::TearDown();
  }

  OffscreenScreen mScreen;
  gfxScnCam mCamera;
  gfxGui mGui;
  gfxGuiLayer mLayer;
  gfxDebugDrawer mDrawer;
};

TEST_F(DebugFrame, WorldTextAndLinesAreDrawnAsTheGoldenImageShows) {
  mDrawer.DrawText3D(GVec3<float>(0, 0.15f, 0), "AutoLod<1/3>", 1.0f, TColor(1, 1, 1, 1), 1, 0);
  mDrawer.DrawLine(GVec3<float>(-1.5f, -0.5f, 0), GVec3<float>(1.5f, -0.5f, 0), TColor(1, 0, 0, 1), 0);
  mDrawer.DrawLine(GVec3<float>(0, -1.2f, 0), GVec3<float>(0, -0.2f, 0), TColor(0, 1, 0, 1), 0);
  mDrawer.DrawLine2D(GVec2<float>(4, 116), GVec2<float>(156, 116), TColor(1, 1, 0, 1));
  mDrawer.DrawText2D(GVec2<float>(4, 4), "AB", 0, TColor(1, 1, 0, 1), 1.0f);
  std::vector<u8> frame;
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
  // Everything drawn is forgotten after the frame.
  EXPECT_FALSE(mDrawer.GetDebugObj()->HasContent());

  // The red line crosses the frame below the middle; the green one stands on it; the yellow one runs
  // along the bottom.
  const GVec3<float> red = mCamera.Get()->Project(GVec3<float>(-1.0f, -0.5f, 0));
  const int ry = int((0.5f - red.y * 0.5f) * kHeight), rx = int((red.x * 0.5f + 0.5f) * kWidth);
  int redRows = 0;
  for (int y = ry - 1; y <= ry + 1; ++y) redRows += mScreen.At(frame, rx, y).r > 200 && mScreen.At(frame, rx, y).g < 60;
  EXPECT_GE(redRows, 1);
  int yellow = 0;
  for (int y = 114; y <= 117; ++y) yellow += mScreen.At(frame, 80, y).r > 200 && mScreen.At(frame, 80, y).g > 200;
  EXPECT_GE(yellow, 1);
  // Screen text at scale 1 shows the font's pixels one for one: the bottom row of "A" (84) lies 4
  // rows above its quad's bottom edge (y 4 + 16), two columns in, outlined in near-black.
  const auto isYellow = [&](int x, int y) {
    const OffscreenScreen::TRGB p = mScreen.At(frame, x, y);
    return p.r > 200 && p.g > 200 && p.b < 60;
  };
  EXPECT_TRUE(isYellow(6, 15));
  EXPECT_TRUE(isYellow(11, 15));
  EXPECT_FALSE(isYellow(7, 15));
  EXPECT_FALSE(isYellow(5, 15));
  // The apex: rows 48 and 30 on top.
  EXPECT_TRUE(isYellow(8, 7) && isYellow(9, 7) && isYellow(7, 8) && isYellow(10, 8));
  EXPECT_FALSE(isYellow(7, 7) || isYellow(8, 6));
  EXPECT_FALSE(isYellow(6, 16));
  // White text pixels sit in a band around the label's height, left and right of the middle.
  const GVec3<float> label = mCamera.Get()->Project(GVec3<float>(0, 0.15f, 0));
  const int ly = int((0.5f - label.y * 0.5f) * kHeight);
  int whiteLeft = 0, whiteRight = 0, whiteElsewhere = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const OffscreenScreen::TRGB p = mScreen.At(frame, x, y);
      if (p.r < 200 || p.g < 200 || p.b < 200) continue;
      if (y >= ly - 18 && y <= ly + 2)
        (x < kWidth / 2 ? whiteLeft : whiteRight)++;
      else
        ++whiteElsewhere;
    }
  EXPECT_GT(whiteLeft, 20);
  EXPECT_GT(whiteRight, 20);
  EXPECT_EQ(whiteElsewhere, 0);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/golden_debug_frame.png",
               "golden_debug_frame_actual.png");
}

// A screen rectangle's outline lies over its half-transparent fill whichever of its lists was made
// first: the order of the lists is the drawer's, not that of their buffers' places in memory (a
// desktop's frame used to vanish under its fill after other tests had used the heap).
TEST_F(DebugFrame, AScreenOutlineLiesOverItsFillWhicheverListCameFirst) {
  const TColor red(1, 0, 0, 1), half(1, 1, 1, 0.5f), clear(0, 0, 0, 0);
  struct Case {
    const char* first;
    TColor outline, fill;
  };
  const Case cases[] = {{"both", red, half}, {"the outline", red, clear}, {"the fill", clear, half}};
  for (const Case& c : cases) {
    // A drawer of its own, so that the first frame makes its lists.
    gfxDebugDrawer drawer(mGui.CreateDebugDrawer(HS("Order")));
    ASSERT_TRUE(drawer);
    ASSERT_TRUE(mLayer.AddObject(drawer));
    drawer.DrawRect2D(GVec2<float>(10, 20), GVec2<float>(150, 100), c.outline, c.fill);
    std::vector<u8> frame;
    ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
    DrawRecorder recorder;
    drawer.DrawRect2D(GVec2<float>(10, 20), GVec2<float>(150, 100), red, half);
    drawer.DrawPoint2D(GVec2<float>(5, 5), red);
    ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
    mLayer.RemoveObject(drawer);
    // Triangles, lines, points, each with a key above the one before.
    std::vector<u32> keys;
    for (const DrawRecorder::TDraw& d : recorder.Draws())
      if (d.tag == "GuiDebug_2D_SimplePrim") keys.push_back(d.key);
    ASSERT_EQ(keys.size(), 3u) << c.first;
    EXPECT_LT(keys[0], keys[1]) << c.first;
    EXPECT_LT(keys[1], keys[2]) << c.first;
    // The top edge in red, not paled by the fill; inside, the fill over the black clear.
    int edge = 0;
    for (int y = 18; y <= 22; ++y) {
      const OffscreenScreen::TRGB p = mScreen.At(frame, 80, y);
      edge += p.r > 200 && p.g < 40 && p.b < 40;
    }
    EXPECT_GE(edge, 1) << c.first << " drawn first";
    const OffscreenScreen::TRGB inside = mScreen.At(frame, 80, 60);
    EXPECT_NEAR(inside.g, 128, 8) << c.first;
  }
}

TEST_F(DebugFrame, ATextureViewIsBlittedIntoItsRectangleForOneFrameUnlessItStays) {
  // The viewer's shader is the game's own, under data/.
  qot::io::CStdFileSystem data(qot::io::CPath::Normalize(QOZ_TEST_DATA "/../../data"));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &data);
  const galTexture red = SolidTexture("debug_view_red", 2, 2, 255, 0, 0);
  const galTexture blue = SolidTexture("debug_view_blue", 2, 2, 0, 0, 255);
  mDrawer.AddTexture(red, GVec2<float>(10, 10), GVec2<float>(20, 20), 0, 0);
  mDrawer.AddTexture(blue, GVec2<float>(100, 60), GVec2<float>(30, 30), 1, 0);
  std::vector<u8> first, second;
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, first));
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, second));
  qot::io::CFileSystem::Instance()->Unmount(&data);
  const auto count = [&](const std::vector<u8>& frame, int r, int b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const OffscreenScreen::TRGB p = mScreen.At(frame, x, y);
        n += p.r == r && p.g == 0 && p.b == b;
      }
    return n;
  };
  EXPECT_EQ(count(first, 255, 0), 20 * 20);
  EXPECT_EQ(count(first, 0, 255), 30 * 30);
  EXPECT_EQ(count(second, 255, 0), 0);
  EXPECT_EQ(count(second, 0, 255), 30 * 30);
  EXPECT_EQ(mDrawer.GetDebugObj()->GetTextureViewCount(), 1u);
}

TEST_F(DebugFrame, ACubeMapViewShowsItsPlusZFace) {
  qot::io::CStdFileSystem data(qot::io::CPath::Normalize(QOZ_TEST_DATA "/../../data"));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &data);
  // Faces +X, -X, +Y, -Y, +Z, -Z: only +Z is green.
  std::vector<u8> faces(6 * 4 * 4 * 4, 0);
  for (int f = 0; f < 6; ++f)
    for (int t = 0; t < 16; ++t) {
      u8* p = &faces[size_t(f * 64 + t * 4)];
      p[0] = f == 4 ? 0 : 255;
      p[1] = f == 4 ? 255 : 0;
      p[3] = 255;
    }
  gal::gles20::TMipEntry entries[6];
  for (int f = 0; f < 6; ++f) entries[f] = {faces.data() + f * 64, faces.data() + (f + 1) * 64};
  gal::CTexture::TRef texture = gal::CTexture::Create(HS("debug_view_cube"), gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(texture);
  ASSERT_TRUE(texture->Setup(gal::CTexture::kTextureCube, 4, 4, 6, 2, 0, 0, 0, 0, 1.0f, entries));
  galTexture cube;
  cube.InitCreated(texture.get());
  mDrawer.AddTexture(cube, GVec2<float>(40, 40), GVec2<float>(20, 20), 0, 0);
  std::vector<u8> frame;
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
  qot::io::CFileSystem::Instance()->Unmount(&data);
  int green = 0, red = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const OffscreenScreen::TRGB p = mScreen.At(frame, x, y);
      green += p.r == 0 && p.g == 255 && p.b == 0;
      red += p.r == 255 && p.g == 0;
    }
  EXPECT_EQ(green, 20 * 20);
  EXPECT_EQ(red, 0);
}

TEST_F(DebugFrame, DebugDrawingIsCountedApartFromTheFramesPrimitives) {
  mDrawer.DrawLine(GVec3<float>(-1, 0, 0), GVec3<float>(1, 0, 0), TColor(1, 1, 1, 1), 0);
  mDrawer.DrawLine2D(GVec2<float>(0, 0), GVec2<float>(10, 10), TColor(1, 1, 1, 1));
  gal::TStats::TFrame& stats = gal::Stats().mFrame;
  u32 primitives = 0, debug = 0;
  std::vector<u8> frame;
  ASSERT_TRUE(mScreen.Draw(
      [&] {
        primitives = stats.mPrimitives;
        debug = stats.mDebugPrimitives;
        EXPECT_EQ(mGui.Render(), 1);
        primitives = stats.mPrimitives - primitives;
        debug = stats.mDebugPrimitives - debug;
      },
      frame));
  EXPECT_EQ(primitives, 0u);
  EXPECT_EQ(debug, 2u);
}

TEST_F(DebugFrame, EveryShapeKindIsBuiltInTheLayerItsColourChooses) {
  const TColor opaque(1, 0, 0, 1), clear(0, 0, 0, 0), half(0, 1, 0, 0.5f);
  GMat3x4<float> t = GMat3x4<float>::Identity();
  mDrawer.DrawArrowDir(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 1.0f, opaque, 0, 1);
  mDrawer.DrawArrowDir(GVec3<float>(0, 0, 0), GVec3<float>(0, -1, 0), 1.0f, half, 0, 0);
  mDrawer.DrawAxis(t, 1.0f, opaque, opaque, opaque, 0, 0, 0);
  mDrawer.DrawAxisQuat(GVec3<float>(0, 0, 0), numeric::TQuaternion<float>::Identity(), 1.0f, opaque, opaque, half, 1, 1,
                       1);
  mDrawer.DrawGrid(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec3<float>(0, 1, 0), 4, 2, 4, 2, opaque, clear, 0);
  mDrawer.DrawGeoSphereAt(GVec3<float>(0, 0, 0), 1.0f, opaque, half, 0);
  mDrawer.DrawCapsule(t, 0.5f, 1.0f, opaque, clear, 0);
  mDrawer.DrawCylinder(t, 0.5f, 0.25f, 1.0f, true, false, opaque, clear, 0);
  mDrawer.DrawDisk(t, 0.5f, clear, half, 0);
  const CGuiDebugObj& o = *mDrawer.GetDebugObj();
  // Opaque: the solid arrow, the axis cross, the grid's lines, the geosphere's outline, the capsule,
  // the cylinder. Semitransparent: the wire arrow, the geosphere's fill, the disk. Overlay: the three
  // arrows of the axes drawn as arrows.
  EXPECT_EQ(o.GetLayerSize(CGuiDebugObj::kWorldOpaque), 6u);
  EXPECT_EQ(o.GetLayerSize(CGuiDebugObj::kWorldSemitransparent), 3u);
  EXPECT_EQ(o.GetLayerSize(CGuiDebugObj::kWorldOverlay), 3u);
  for (s32 layer = 0; layer < 3; ++layer)
    for (u32 i = 0; i < o.GetLayerSize(layer); ++i) {
      const CGuiDebugObj::TPrimitive* p = o.GetLayerPrimitive(layer, i);
      ASSERT_TRUE(p->mGeometry && p->mGeometry->IsLoaded()) << layer << " " << i << " kind " << p->mKind;
      EXPECT_GT(p->mGeometry->GetSubSet(0).GetVertexCount(), 0u) << p->mKind;
    }
  // And all of them draw.
  std::vector<u8> frame;
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
}

TEST_F(DebugFrame, WorldTextsBehindTheCameraAreSkippedAndTheFarthestComesFirst) {
  // A persistent object keeps the laid-out text after its render, to be looked at.
  gfxDebugDrawer kept(CGuiDebugObj::Create(HS("Kept"), 1).get());
  ASSERT_TRUE(kept.SetupFont());
  ASSERT_TRUE(mLayer.AddObject(kept));
  kept.DrawText3D(GVec3<float>(0, 0, 1), "near", 1.0f, TColor(1, 1, 1, 1), 0, 0);
  kept.DrawText3D(GVec3<float>(0, 0, 5), "behind", 1.0f, TColor(1, 1, 1, 1), 0, 0);
  kept.DrawText3D(GVec3<float>(0, 0, -4), "far", 1.0f, TColor(1, 1, 1, 1), 0, 0);
  kept.DrawText3D(GVec3<float>(0, 0, 0), "over", 1.0f, TColor(1, 1, 1, 1), 0, 1);
  std::vector<u8> frame;
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
  const CGuiDebugObj& o = *kept.GetDebugObj();
  ASSERT_EQ(o.GetTextPrimitivesUsed(CGuiDebugObj::kTextWorld), 2u);
  EXPECT_EQ(o.GetTextQuads(CGuiDebugObj::kTextWorld, 0), 3u);  // "far"
  EXPECT_EQ(o.GetTextQuads(CGuiDebugObj::kTextWorld, 1), 4u);  // "near"
  EXPECT_EQ(o.GetTextPrimitivesUsed(CGuiDebugObj::kTextOverlay), 1u);
  EXPECT_EQ(o.GetTextQuads(CGuiDebugObj::kTextOverlay, 0), 4u);
  mLayer.RemoveObject(kept);
}

TEST_F(DebugFrame, AtMost16383ScreenCharactersAreDrawnInAFrame) {
  gfxDebugDrawer kept(CGuiDebugObj::Create(HS("Kept"), 1).get());
  ASSERT_TRUE(kept.SetupFont());
  ASSERT_TRUE(mLayer.AddObject(kept));
  const std::string line(100, 'x');
  for (int i = 0; i < 170; ++i) kept.DrawText2D(GVec2<float>(0, 0), line.c_str(), 0, TColor(1, 1, 1, 1), 1.0f);
  ASSERT_EQ(kept.GetDebugObj()->GetText2DCount(), 17000u);
  std::vector<u8> frame;
  ASSERT_TRUE(mScreen.Draw([&] { EXPECT_EQ(mGui.Render(), 1); }, frame));
  EXPECT_EQ(kept.GetDebugObj()->GetTextQuads(CGuiDebugObj::kTextScreen, 0), 16383u);
  mLayer.RemoveObject(kept);
}

}  // namespace
}  // namespace qoz::test
