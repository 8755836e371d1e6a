// Framed rectangles and nine-slice frames drawn by a control into an offscreen target and read back;
// the style key tables and the tolerant layout readers beside them.
#include "GuiDrawFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CGui.h"
#include "gui/CControl.h"
#include "gui/CControlFactory.h"
#include "gui/CLayout.h"
#include "gui/GuiStyle.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "qot/streams/CMemInputStream.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 160, kHeight = 120;

// A 6 x 6 picture: 2 x 2 red corners, green edges, a blue centre.
galTexture NinePicture() {
  gal::CTexture::TRef texture = gal::CTexture::Create(NS("nine"), gal::TResourceLoader(), dtl::any(), false);
  galTexture handle;
  handle.InitCreated(texture.get());
  std::vector<u8> texels;
  for (u32 y = 0; y < 6; ++y)
    for (u32 x = 0; x < 6; ++x) {
      const u32 edges = (x < 2 || x >= 4) + (y < 2 || y >= 4);
      texels.insert(texels.end(), {u8(edges == 2 ? 255 : 0), u8(edges == 1 ? 255 : 0), u8(edges == 0 ? 255 : 0), 255});
    }
  const gal::gles20::TMipEntry entry{texels.data(), texels.data() + texels.size()};
  if (!handle.Upload2D(GVec2<u32>(6, 6), 2, &entry, false)) return galTexture();
  return handle;
}

// A raised frame at (10, 10), 60 x 40: white border 2, bevel 3 (green light, blue dark), red fill; a
// glowing plain frame at (20, 70); the nine-slice picture stretched to 60 x 40 at (80, 10), and again
// at (80, 60) cut by corners as large as half the picture.
class Framer : public gui::CControl {
 public:
  const char* GetClassName() const override { return "Framer"; }
  void RegisterProperties() override { RegisterBaseProperties(); }
  void Draw(gui::CCanvas& canvas) override {
    gui::TFrame f;
    f.mX = 10, f.mY = 10, f.mWidth = 60, f.mHeight = 40, f.mBorder = 2, f.mBevel = 3;
    f.mFill = GColor<float>(1, 0, 0, 1);
    f.mBorderColour = GColor<float>(1, 1, 1, 1);
    f.mLight = GColor<float>(0, 1, 0, 1);
    f.mDark = GColor<float>(0, 0, 1, 1);
    f.mStyle = gui::ParseFrameStyle(NS("raised"));
    gui::DrawFrame(canvas, f);
    gui::TFrame glow = f;
    glow.mX = 20, glow.mY = 70, glow.mWidth = 40, glow.mHeight = 30, glow.mBorder = 0;
    glow.mStyle = gui::ParseFrameStyle(NS("glow"));
    gui::DrawFrame(canvas, glow);
    gui::gui9Patch nine;
    nine.Build(gfxGuiSpriteDesc(picture), 2.0f, 2.0f);
    canvas.PushClipRelative(80, 10, 0, 0, 60, 40);
    nine.Draw(canvas, 60, 40, 1, 1, 1, 1);
    canvas.PopClip();
    // Corners that fill the whole picture (W = 2a, H = 2b): the middle is left empty.
    gui::gui9Patch corners;
    corners.Build(gfxGuiSpriteDesc(picture), 3.0f, 3.0f);
    canvas.PushClipRelative(80, 60, 0, 0, 60, 40);
    corners.Draw(canvas, 60, 40, 1, 1, 1, 1);
    canvas.PopClip();
  }
  static gui::CControl* Make() { return cfg::CreateObject<Framer>(0); }
  galTexture picture;
};

class GuiStyleFrame : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    mSystem->GetControlFactory()->RegisterBuiltInType(NS("framer"), &Framer::Make);
  }
};

TEST_F(GuiStyleFrame, FramesAndNineSliceDrawWhereTheirGeometrySays) {
  Write("framer.ui", "{ .reference_width 160 .reference_height 120 "
                     ".layout [ { .type framer .name f .x 0 .y 0 .width 160 .height 120 } ] }");
  gui::CLayout* layout = mSystem->LoadLayout(NS("style"), resFileId("framer.ui"));
  ASSERT_NE(layout, nullptr);
  auto* framer = dynamic_cast<Framer*>(layout->FindControl(NS("f")));
  ASSERT_NE(framer, nullptr);
  framer->picture = NinePicture();
  ASSERT_FALSE(framer->picture.IsEmpty());
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  struct TProbe {
    const char* what;
    int x, y;
    TRGB colour;
  } probes[] = {
      {"border", 11, 30, {255, 255, 255}},
      {"border bottom", 40, 49, {255, 255, 255}},
      {"raised: left bevel light", 13, 30, {0, 255, 0}},
      {"raised: top bevel light", 40, 13, {0, 255, 0}},
      {"raised: right bevel dark", 66, 30, {0, 0, 255}},
      {"raised: bottom bevel dark", 40, 46, {0, 0, 255}},
      {"fill starts 5 in", 15, 15, {255, 0, 0}},
      {"fill ends 5 in", 64, 44, {255, 0, 0}},
      {"outside", 5, 5, {0, 0, 0}},
      {"glow: no bevel, fill", 40, 85, {255, 0, 0}},
      {"nine: top-left corner", 81, 11, {255, 0, 0}},
      {"nine: bottom-right corner", 138, 48, {255, 0, 0}},
      {"nine: top edge stretched", 110, 11, {0, 255, 0}},
      {"nine: left edge stretched", 81, 30, {0, 255, 0}},
      {"nine: centre", 110, 30, {0, 0, 255}},
      {"nine: nothing beyond", 145, 30, {0, 0, 0}},
      {"half corners: top-left", 80, 60, {255, 0, 0}},
      {"half corners: bottom-right in its place", 139, 99, {255, 0, 0}},
      {"half corners: top-right in its place", 139, 60, {255, 0, 0}},
      {"half corners: empty middle", 110, 80, {0, 0, 0}},
  };
  for (const TProbe& p : probes) {
    SCOPED_TRACE(p.what);
    const TRGB c = At(frame, p.x, p.y);
    EXPECT_NEAR(c.r, p.colour.r, 8);
    EXPECT_NEAR(c.g, p.colour.g, 8);
    EXPECT_NEAR(c.b, p.colour.b, 8);
  }
  // The glow is a faint light halo outside the glowing frame, none beyond it.
  EXPECT_GT(At(frame, 40, 68).g, 0);
  EXPECT_LT(At(frame, 40, 68).g, 128);
  EXPECT_EQ(At(frame, 40, 60).g, 0);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gui/golden_style_frame.png",
               "golden_style_frame_actual.png");
}

class GuiStyleKeys : public GuiDrawTest {};

TEST_F(GuiStyleKeys, TablesAndReaders) {
  struct Key {
    const char* key;
    s32 align, effect, frame;
  } keys[] = {
      {"left", 0, 0, 0},          {"right", 2, 0, 0},       {"center", 1, 0, 0},         {"stroke", 1, 1, 0},
      {"bigstroke", 1, 5, 0},     {"shadow", 1, 6, 0},      {"raised", 1, 0, 1},         {"verticalgradient", 1, 0, 5},
      {"glow", 1, 4, 256},        {"horizontalglow", 1, 0, 259}, {"", 1, 0, 0},
  };
  for (const Key& k : keys) {
    EXPECT_EQ(gui::ParseAlignment(NS(k.key)), k.align) << k.key;
    EXPECT_EQ(gui::ParseTextEffect(NS(k.key)), k.effect) << k.key;
    EXPECT_EQ(gui::ParseFrameStyle(NS(k.key)), k.frame) << k.key;
  }
  const char doc[] = "{ .t true .f false .n 7 .x -2.75 .s \"hello\" .c [ 255 0 51 255 ] .big 3000000000.0 }";
  qot::CMemInputStream in(doc, sizeof doc - 1);
  res::CRes r;
  ASSERT_TRUE(res::ParseTextToRes(&in, r));
  const resLock root(&r);
  EXPECT_EQ(gui::ReadFloat(root.DictFind("t"), 5.0f), 1.0f);
  EXPECT_EQ(gui::ReadFloat(root.DictFind("f"), 5.0f), 0.0f);
  EXPECT_EQ(gui::ReadFloat(root.DictFind("absent"), 5.0f), 5.0f);
  EXPECT_EQ(gui::ReadFloat(root.DictFind("x"), 5.0f), -2.75f);
  EXPECT_EQ(gui::ReadInt(root.DictFind("x"), 5), -2);
  EXPECT_EQ(gui::ReadInt(root.DictFind("n"), 5), 7);
  EXPECT_EQ(gui::ReadInt(root.DictFind("big"), 5), 0x7FFFFFFF);  // saturates
  EXPECT_EQ(gui::ReadInt(root.DictFind("s"), 5), 5);
  EXPECT_TRUE(gui::ReadBool(root.DictFind("t"), false));
  EXPECT_FALSE(gui::ReadBool(root.DictFind("f"), true));
  EXPECT_TRUE(gui::ReadBool(root.DictFind("n"), false));
  EXPECT_TRUE(gui::ReadBool(root.DictFind("absent"), true));
  EXPECT_STREQ(gui::ReadText(root.DictFind("s"), "d"), "hello");
  EXPECT_STREQ(gui::ReadText(root.DictFind("n"), "d"), "d");
  const GColor<float> c = gui::ReadColor(root.DictFind("c"), GColor<float>(0, 0, 0, 0.5f));
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.b, 0.2f);
  EXPECT_FLOAT_EQ(gui::ReadColor(root.DictFind("absent"), GColor<float>(0, 0, 0, 0.5f)).a, 0.5f);
}

// A 6 x 6 picture in an atlas (u 0.25 to 0.5, v 0.5 to 0.75): whatever the corner sizes, no piece
// is cut outside it; corners that fit cut as the grid says.
TEST(GuiNineSlice, PiecesAreCutInsideThePicture) {
  gfxGuiSpriteDesc source;
  source.mWidth = source.mHeight = 6.0f;
  source.mU0 = 0.25f, source.mU1 = 0.5f, source.mV0 = 0.5f, source.mV1 = 0.75f;
  struct TCase {
    float a, b;
  } cases[] = {{2, 2}, {3, 3}, {4, 5}, {8, 8}, {-2, 7}, {1e30f, -1e30f}};
  for (const TCase& c : cases) {
    gui::gui9Patch nine;
    nine.Build(source, c.a, c.b);
    for (u32 i = 0; i < 9; ++i) {
      const gfxGuiSpriteDesc& p = nine.GetPiece(i);
      SCOPED_TRACE(std::to_string(c.a) + " x " + std::to_string(c.b) + ", piece " + std::to_string(i));
      EXPECT_GE(p.mU0, 0.25f);
      EXPECT_LE(p.mU1, 0.5f);
      EXPECT_GE(p.mV0, 0.5f);
      EXPECT_LE(p.mV1, 0.75f);
    }
  }
  gui::gui9Patch fits;
  fits.Build(source, 2.0f, 1.0f);
  EXPECT_FLOAT_EQ(fits.GetPiece(5).mU0, 0.25f + 4.0f / 24.0f);  // right: from W - a
  EXPECT_FLOAT_EQ(fits.GetPiece(4).mWidth, 2.0f);               // centre: W - 2a
  EXPECT_FLOAT_EQ(fits.GetPiece(7).mV0, 0.5f + 5.0f / 24.0f);   // bottom: from H - b
}

}  // namespace
}  // namespace qoz::test
