// The game's style names and its two framings, drawn on a real canvas and read back quad by quad.
#include <algorithm>

#include "GameControlsFixture.h"
#include "GuiControls/GuiStyles.h"

namespace qoz::test {
namespace {

using game::TStyledBox;

class Styles : public GameControlsTest<> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    mRoot = Root();
    ASSERT_NE(mRoot, nullptr);
    // Wide open, so that nothing of a glow is clipped away.
    mCanvas = mRoot->PushClip(0, 0, -1000, -1000, 1000, 1000);
    ASSERT_NE(mCanvas, nullptr);
  }
  void TearDown() override {
    mSystem->ReleaseCanvas(mRoot);
    GameControlsTest::TearDown();
  }
  // A fresh wide-open canvas for the next drawing.
  void Restart() {
    mRoot->PopClip();
    mRoot->Clear();
    mCanvas = mRoot->PushClip(0, 0, -1000, -1000, 1000, 1000);
    ASSERT_NE(mCanvas, nullptr);
  }
  std::vector<TQuad> Draw(const TStyledBox& box) {
    game::DrawStyledBox(guiCanvas(mRoot), box);
    return Quads(mCanvas);
  }
  static TStyledBox Box(s32 style, s32 border, s32 bevel) {
    TStyledBox b;
    b.mX = 100, b.mY = 100, b.mWidth = 40, b.mHeight = 20;
    b.mBorderWidth = border;
    b.mBevelWidth = bevel;
    b.mFill = GColor<float>(0, 0, 1, 1);
    b.mBorder = GColor<float>(1, 0, 0, 1);
    b.mLight = GColor<float>(1, 1, 1, 0.8f);
    b.mDark = GColor<float>(0.25f, 0.25f, 0.25f, 1);
    b.mStyle = style;
    return b;
  }
  static void ExpectRect(const TQuad& q, float x, float y, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(q.x0, x) << what;
    EXPECT_FLOAT_EQ(q.y0, y) << what;
    EXPECT_FLOAT_EQ(q.x1 - q.x0, w) << what;
    EXPECT_FLOAT_EQ(q.y1 - q.y0, h) << what;
  }

  gui::CCanvas* mRoot = nullptr;
  gui::CCanvas* mCanvas = nullptr;
};

TEST(StyleNames, EveryTableAnswersItsDefaultForNamesItDoesNotKnow) {
  // The names intern into the runtime's string tables.
  qot::HashStringNS probe("left");
  struct TCase {
    s32 (*parse)(const NS&);
    const char* name;
    s32 expected;
  };
  const TCase cases[] = {
      {[](const NS& n) { return s32(game::ParseTextAlign(n)); }, "left", 0},
      {[](const NS& n) { return s32(game::ParseTextAlign(n)); }, "RIGHT", 2},
      {[](const NS& n) { return s32(game::ParseTextAlign(n)); }, "center", 1},
      {[](const NS& n) { return s32(game::ParseTextAlign(n)); }, "", 1},
      {[](const NS& n) { return s32(game::ParseTextAlign(n)); }, "lfet", 1},
      {[](const NS& n) { return s32(game::ParseTextVAlign(n)); }, "middle", 1},
      {[](const NS& n) { return s32(game::ParseTextVAlign(n)); }, "bottom", 2},
      {[](const NS& n) { return s32(game::ParseTextVAlign(n)); }, "top", 0},
      {[](const NS& n) { return s32(game::ParseTextVAlign(n)); }, "", 0},
      {[](const NS& n) { return s32(game::ParseTextEffect(n)); }, "glow", 1},
      {[](const NS& n) { return s32(game::ParseTextEffect(n)); }, "stroke", 1},
      {[](const NS& n) { return s32(game::ParseTextEffect(n)); }, "bigstroke", 5},
      {[](const NS& n) { return s32(game::ParseTextEffect(n)); }, "shadow", 6},
      {[](const NS& n) { return s32(game::ParseTextEffect(n)); }, "sparkle", 0},
      {[](const NS& n) { return game::ParseBoxStyle(n); }, "horizontalglow", 0x103},
      {[](const NS& n) { return game::ParseBoxStyle(n); }, "glow", 0x100},
      {[](const NS& n) { return game::ParseBoxStyle(n); }, "horizontalgradient", 6},
      {[](const NS& n) { return game::ParseBoxStyle(n); }, "verticalgradient", 5},
      {[](const NS& n) { return game::ParseBoxStyle(n); }, "Sunken", 2},
      {[](const NS& n) { return game::ParseBoxStyle(n); }, "raisd", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.parse(NS(c.name)), c.expected) << c.name;
}

TEST_F(Styles, AGlowDrawsItsRingsOfFourStripsThenTheFill) {
  // Bevel 0: three rings; F = 1, 1, 2.
  const auto quads = Draw(Box(game::BOX_STYLE_GLOW, 0, 0));
  ASSERT_EQ(quads.size(), 13u);
  const float alpha = 0.8f / 12.0f;
  for (u32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(quads[i].colour.a, alpha) << i;
  ExpectRect(quads[0], 99, 98, 41, 2, "top");
  ExpectRect(quads[1], 99, 119, 41, 2, "bottom");
  ExpectRect(quads[2], 99, 100, 1, 19, "left");
  ExpectRect(quads[3], 139, 100, 1, 19, "right");
  ExpectRect(quads[8], 98, 99, 43, 1, "third ring's top");
  // The border colour is opaque, but its width is 0; the fill covers the box itself.
  ExpectRect(quads[12], 100, 100, 40, 20, "fill");
  EXPECT_EQ(quads[12].colour, GColor<float>(0, 0, 1, 1));
}

TEST_F(Styles, HorizontalGlowDrawsTheGlowAndNoBevelAndNoMirroredStrip) {
  // Bevel 2: five rings, F = 1, 2, 3, 4, 6; the last ring's top and bottom strips would be -1 high.
  const auto quads = Draw(Box(game::BOX_STYLE_GLOW | game::BOX_STYLE_HORIZONTAL, 0, 2));
  ASSERT_EQ(quads.size(), 4u * 4u + 2u + 1u);
  for (const TQuad& q : quads) {
    EXPECT_NE(q.colour, GColor<float>(0.25f, 0.25f, 0.25f, 1));  // no dark bevel edge
    EXPECT_GT(q.x1 - q.x0, 0.0f);
    EXPECT_GT(q.y1 - q.y0, 0.0f);
  }
  ExpectRect(quads[16], 94, 100, 6, 19, "last ring's left");
  ExpectRect(quads.back(), 100, 100, 40, 20, "fill, not inset");
}

TEST_F(Styles, BordersBevelsAndFillsFollowTheirColours) {
  {  // A transparent border draws nothing and does not inset the fill.
    TStyledBox box = Box(game::BOX_STYLE_PLAIN, 3, 0);
    box.mBorder.a = 0.0f;
    const auto quads = Draw(box);
    ASSERT_EQ(quads.size(), 1u);
    ExpectRect(quads[0], 100, 100, 40, 20, "fill");
  }
  Restart();
  {  // Border 2 then a raised bevel of 3 inside it, no fill.
    TStyledBox box = Box(game::BOX_STYLE_RAISED, 2, 3);
    box.mFill.a = 0.0f;
    const auto quads = Draw(box);
    ASSERT_EQ(quads.size(), 8u);
    ExpectRect(quads[0], 100, 100, 40, 2, "border top");
    ExpectRect(quads[1], 100, 102, 2, 16, "border left");
    ExpectRect(quads[4], 102, 102, 36, 3, "light top");
    EXPECT_EQ(quads[4].colour, GColor<float>(1, 1, 1, 0.8f));
    ExpectRect(quads[5], 102, 105, 3, 10, "light left");
    ExpectRect(quads[6], 135, 105, 3, 10, "dark right");
    ExpectRect(quads[7], 102, 115, 36, 3, "dark bottom");
    EXPECT_EQ(quads[7].colour, GColor<float>(0.25f, 0.25f, 0.25f, 1));
  }
  Restart();
  {  // A transparent light edge still makes a bevel when the dark one shows; sunken swaps them.
    TStyledBox box = Box(game::BOX_STYLE_SUNKEN, 0, 2);
    box.mLight.a = 0.0f;
    const auto quads = Draw(box);
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_EQ(quads[0].colour.a, 1.0f);  // the dark top
    EXPECT_EQ(quads[3].colour.a, 0.0f);  // the light bottom
    ExpectRect(quads[4], 102, 102, 36, 16, "fill inside the bevel");
  }
  Restart();
  {  // Vertical: the side edges run the full height.
    const auto quads = Draw(Box(game::BOX_STYLE_VERTICAL, 0, 2));
    ASSERT_EQ(quads.size(), 3u);
    ExpectRect(quads[0], 100, 100, 2, 20, "light left");
    ExpectRect(quads[1], 138, 100, 2, 20, "dark right");
    ExpectRect(quads[2], 102, 102, 36, 16, "fill");
  }
}

TEST_F(Styles, GradientFillsUseTheGuisGradientTextures) {
  const auto vertical = Draw(Box(game::BOX_STYLE_VERTICAL_GRADIENT, 0, 2));
  ASSERT_EQ(vertical.size(), 1u);  // no bevel for a gradient, and no inset
  ExpectRect(vertical[0], 100, 100, 40, 20, "vertical");
  EXPECT_EQ(vertical[0].texture, mAssets->GetVerticalGradient().GetTexture().get());
  EXPECT_FLOAT_EQ(vertical[0].uv.y, 1.0f);  // kind 2: bottom to top
  Restart();
  const auto horizontal = Draw(Box(game::BOX_STYLE_HORIZONTAL_GRADIENT, 0, 0));
  ASSERT_EQ(horizontal.size(), 1u);
  EXPECT_EQ(horizontal[0].texture, mAssets->GetHorizontalGradient().GetTexture().get());
  EXPECT_FLOAT_EQ(horizontal[0].uv.x, 0.0f);
}

TEST_F(Styles, ANineSliceFrameCutsItsPictureInThirds) {
  Sizes()["frame.png"] = {30, 30};
  const gfxGuiSpriteDesc sprite = mAssets->GetSprite(resFileId("frame.png"));
  ASSERT_FLOAT_EQ(sprite.mWidth, 30.0f);
  game::DrawNineSlice(guiCanvas(mRoot), 10, 20, 100, 50, sprite, false);
  auto quads = Quads(mCanvas);
  ASSERT_EQ(quads.size(), 9u);
  // Row by row: corners at their size, edges and centre stretched between them.
  ExpectRect(quads[0], 10, 20, 10, 10, "top-left");
  ExpectRect(quads[1], 20, 20, 80, 10, "top edge");
  ExpectRect(quads[2], 100, 20, 10, 10, "top-right");
  ExpectRect(quads[4], 20, 30, 80, 30, "centre");
  ExpectRect(quads[8], 100, 60, 10, 10, "bottom-right");
  EXPECT_NEAR(quads[4].uv.x, 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(quads[4].uv.z, 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(quads[8].uv.w, 1.0f, 1e-6f);

  Restart();
  game::DrawNineSlice(guiCanvas(mRoot), 10, 20, 100, 50, sprite, true);
  quads = Quads(mCanvas);
  ASSERT_EQ(quads.size(), 4u);
  ExpectRect(quads[1], 100, 20, 10, 10, "top-right");
  ExpectRect(quads[2], 10, 60, 10, 10, "bottom-left");
}

}  // namespace
}  // namespace qoz::test
