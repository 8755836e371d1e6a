// Text layout: chunks, separators, line breaks, splitting of words wider than the box, alignment,
// inline escapes and effect margins, over fonts whose every glyph has known metrics.
#include "FontBuilder.h"
#include "GuiFixture.h"
#include "gui/CFont.h"
#include "gui/CText.h"

namespace qoz::test {
namespace {

// Lower-case letters 3 x 5 (advance advanceOf), space advance 2, height 8, ascender 6, descender 2;
// '0' to '9' are left out.
TestFont Blocks(s8 advance, u8 width) {
  TestFont f;
  for (char c = 'a'; c <= 'z'; ++c)
    f.glyphs.push_back({u16(c), 0, 5, advance, std::vector<std::string>(5, std::string(width, '#'))});
  f.glyphs.push_back({' ', 0, 0, 2, {}});
  f.height = 8, f.ascender = 6, f.descender = 2;
  return f;
}

class TextLayoutTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    mFonts = mSystem->GetFontManager();
    ASSERT_TRUE(Put(0, Blocks(4, 3), mRes0));
    ASSERT_TRUE(Put(2, Blocks(6, 5), mRes2));
  }
  bool Put(s32 slot, const TestFont& f, res::CRes& r) {
    if (!f.Build(r)) return false;
    gui::TFontRef font(cfg::CreateObject<gui::CFont>(0));
    if (!font->Load(resLock(&r))) return false;
    mFonts->SetFont(slot, font);
    return true;
  }
  struct Placed {
    std::string text;
    s32 x, y;
  };
  std::vector<Placed> Layout(const char* text, s32 width, s32 align = 0, s32 effect = 0) {
    std::vector<Placed> out;
    EXPECT_TRUE(mText.Setup(text, mFonts, 0, GColor<float>(1, 1, 1, 1), effect, align, width));
    for (const auto& c : mText.GetChunks())
      out.push_back({std::string(mText.ChunkBegin(c), mText.ChunkEnd(c)), c.mX, c.mY});
    return out;
  }
  gui::CFontManager* mFonts = nullptr;
  res::CRes mRes0, mRes2, mRes3;
  gui::CText mText;
};


std::string Show(const std::vector<std::pair<std::string, std::pair<s32, s32>>>& v) {
  std::string s;
  for (const auto& [t, p] : v) s += "[" + t + " " + std::to_string(p.first) + "," + std::to_string(p.second) + "]";
  return s;
}

TEST_F(TextLayoutTest, BreaksSeparatesAndSplitsAsTheTableSays) {
  struct Case {
    const char* text;
    s32 width, align;
    const char* expected;
  } cases[] = {
      {"ab cd", 100, 0, "[ab 0,6][cd 10,6]"},                 // "ab" 7 wide + 1, one space of 2
      {"ab  cd", 100, 0, "[ab 0,6][cd 12,6]"},                // two spaces, two space widths
      {"ab\ncd", 100, 0, "[ab 0,6][cd 0,14]"},                // a break starts a line 8 lower
      {"ab\n\ncd", 100, 0, "[ab 0,6][cd 0,22]"},              // two breaks, two line heights
      {"abcdefgh", 20, 0, "[abcde 0,6][fgh 0,14]"},           // split where 4k - 1 passes 20
      {"ab cd", 12, 0, "[ab 0,6][cd 0,14]"},                  // no room: the next word wraps
      {"ab", 101, 1, "[ab 45,6]"},                            // ((101 - 1) - 9) / 2
      {"ab", 101, 2, "[ab 92,6]"},                            // 101 - 9 - 0
      {"", 100, 0, ""},
      {"ab\xAC" "F2cd", 100, 0, "[ab 0,6][cd 8,6]"},          // font of slot 2 for what follows
      {"ab\xAC" "F5cd", 100, 0, "[ab 0,6][cd 8,6]"},          // empty slot: the font stays
      {"ab\xAC" "U0063d", 100, 0, "[ab 0,6][c 8,6][d 12,6]"}, // a code becomes its own chunk
      {"ab\xAC" "U00", 100, 0, "[ab 0,6][00 8,6]"},           // cut short: never read past the end
      {"ab\xAC", 100, 0, "[ab 0,6]"},                         // an escape at the very end
      {"ab\xACZcd", 100, 0, "[ab 0,6][cd 8,6]"},              // unknown letter: dropped with it
      {"ab\xC2\xAC" "C2cd", 100, 0, "[ab 0,6][cd 8,6]"},      // the escape in UTF-8
      {"ab\xAC\xC3\xA9" "cd", 100, 0, "[ab 0,6][cd 8,6]"},      // a two-byte letter is dropped whole
      {"ab\xAC\xE2\x82\xAC" "cd", 100, 0, "[ab 0,6][cd 8,6]"},  // three bytes, the last one 0xAC
      {"ab\xAC\xE2\x82", 100, 0, "[ab 0,6]"},                 // a letter cut by the end of the text
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::pair<s32, s32>>> got;
    for (const Placed& p : Layout(c.text, c.width, c.align)) got.push_back({p.text, {p.x, p.y}});
    EXPECT_EQ(Show(got), c.expected) << c.text;
  }
}

// Spaces and line breaks share one separator count: a long run of spaces stays spaces, however many.
TEST_F(TextLayoutTest, LongRunsOfSpacesStaySpaces) {
  const std::string wide = "a" + std::string(300, ' ') + "b";
  const auto placed = Layout(wide.c_str(), 10000);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].x, 4 + 255 * 2);  // on the first line: a run counts at most 255 spaces
  EXPECT_EQ(placed[1].y, 6);
  const std::string broken = "a" + std::string(256, ' ') + "\nb";
  const auto next = Layout(broken.c_str(), 10000);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[1].y, 14);  // one break: one line height lower
}

// Tall lines and long runs of breaks: positions stop far below any image instead of wrapping round.
TEST_F(TextLayoutTest, LinesFarDownStayInRange) {
  TestFont tall = Blocks(4, 3);
  tall.height = 4000;
  ASSERT_TRUE(Put(3, tall, mRes3));
  std::string text;
  for (char c = 'a'; c <= 'l'; ++c) text += std::string(1, c) + std::string(0x10000, '\n');
  ASSERT_TRUE(mText.Setup(text.c_str(), mFonts, 3, GColor<float>(1, 1, 1, 1), 0, 0, 100));
  const auto& chunks = mText.GetChunks();
  ASSERT_EQ(chunks.size(), 12u);
  for (u32 i = 1; i < chunks.size(); ++i) EXPECT_GE(chunks[i].mY, chunks[i - 1].mY) << i;
  EXPECT_GT(chunks.back().mY, 1 << 23);
  // A box beyond reach is one that holds everything; one below zero holds nothing.
  EXPECT_EQ(Layout("ab cd", 0x7FFFFFFF, 1).size(), 2u);
  EXPECT_EQ(Layout("ab", s32(0x80000000), 2).size(), 2u);
}

TEST_F(TextLayoutTest, EscapesSwitchFontAndColourAndLinesAreListed) {
  Layout("ab\xAC" "F2cd\xAC" "C1e\xAC" "C0f\nxy", 100);
  const auto& chunks = mText.GetChunks();
  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks[1].mFont, mFonts->GetFont(2));
  EXPECT_EQ(chunks[1].Width(), 11);  // 6 + 5 with the second font
  EXPECT_FLOAT_EQ(chunks[2].mColour.g, 0.078f);
  EXPECT_FLOAT_EQ(chunks[3].mColour.g, 1.0f);  // entry 0: the text colour again
  EXPECT_EQ(mText.GetLines().size(), 3u);     // two lines and the closing entry
  EXPECT_EQ(mText.GetLines()[1].mY, 8);
  EXPECT_EQ(mText.GetLines().back().mY, mText.GetHeight());
}

TEST_F(TextLayoutTest, TextGenSizesWithEffectMarginsAndLines) {
  guiTextGen plain(0, "ab cd", 200, 100, 0, 0);
  s32 w = 0, h = 0;
  // Without a device the texture is not made, but sizes and lines are.
  {
    AssertCapture reports;
    plain.GetSize(w, h);
  }
  EXPECT_EQ(w, 18);  // laid-out width: cd at 10, 7 wide, + 1
  EXPECT_EQ(h, 7);   // baseline at 6, the glyphs end on it, + 1
  guiTextGen stroked(0, "ab cd", 200, 100, 0, 1);
  s32 sw = 0, sh = 0;
  {
    AssertCapture reports;
    stroked.GetSize(sw, sh);
  }
  EXPECT_EQ(sw, w + 16);  // margin 4: 8 more on each side
  EXPECT_EQ(sh, h + 16);
  guiTextGen narrow(0, "ab cd", 10, 5, 0, 1);
  {
    AssertCapture reports;
    narrow.GetSize(sw, sh);
  }
  EXPECT_EQ(sw, 10);  // capped by the box
  EXPECT_EQ(sh, 5);
  guiTextGen lines(0, "ab\ncd\nef", 200, 100, 0, 0);
  EXPECT_EQ(lines.GetLineCount(), 4u);
  s32 x = -1, y = -1;
  lines.GetLineY(1, x, y);
  EXPECT_EQ(y, 14);
  lines.GetLineY(7, x, y);
  EXPECT_EQ(y, 0);
  guiTextGen none(4, "ab", 200, 100, 0, 0);  // no font in slot 4
  {
    AssertCapture reports;
    none.GetSize(w, h);
  }
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(none.GetSpriteDesc().mTexture.IsEmpty());
}

TEST(TextEffects, OutlineBlurAndMarginsFollowTheirArithmetic) {
  // One opaque white texel in the middle of a 9 x 9 image, outlined in opaque black.
  const u32 black = 0xFF000000u;
  std::vector<u32> img(81, 0);
  img[4 * 9 + 4] = 0xFFFFFFFFu;
  gui::ApplyTextEffect(img.data(), 9, 9, 1, black);
  EXPECT_EQ(img[4 * 9 + 4], 0xFFFFFFFFu);         // a = 255 stays
  EXPECT_EQ(img[4 * 9 + 5], 0x3F000000u);         // S 255: u = 63, alpha 63 | (63 * 255 >> 8)
  EXPECT_EQ(img[4 * 9 + 6] >> 24, 0x3Fu);         // still inside the 5 x 5 window
  EXPECT_EQ(img[2 * 9 + 2], 0x3F000000u);         // the window's corner, 2 from the edge
  EXPECT_EQ(img[1 * 9 + 1], 0u);                  // near the edge: only rows above and columns left
  EXPECT_EQ(img[0], 0u);
  // Near the edge the sum covers the texel itself with the rows above and the columns left of it:
  // a = 128 alone gives S = 128, m = 160, o = 108, t = 147.
  std::vector<u32> edge(81, 0);
  edge[1 * 9 + 1] = 0x80FFFFFFu;
  gui::ApplyTextEffect(edge.data(), 9, 9, 1, black);
  EXPECT_EQ(edge[1 * 9 + 1], 0xB4929292u);  // colour 147 * 255 >> 8, alpha 160 | (73 + 107)
  // Blur and glow spread further than the outline; strong only widens by 3/64.
  std::vector<u32> blur(81, 0), strong(81, 0);
  blur[4 * 9 + 4] = strong[4 * 9 + 4] = 0xFFFFFFFFu;
  gui::ApplyTextEffect(blur.data(), 9, 9, 3, black);
  EXPECT_GT(blur[4 * 9 + 7] >> 24, 0u);
  EXPECT_LT(blur[4 * 9 + 4] >> 24, 255u);
  gui::ApplyTextEffect(strong.data(), 9, 9, 2, black);
  EXPECT_EQ(strong[4 * 9 + 5], 0x0B000000u);  // 255 * 3 / 64 = 11 on a texel without colour
  EXPECT_EQ(strong[4 * 9 + 6], 0u);
  // Wider than the largest texture: left alone.
  std::vector<u32> wide(1137 * 3, 0);
  wide[1137 + 5] = 0xFFFFFFFFu;
  gui::ApplyTextEffect(wide.data(), 1137, 3, 1, black);
  EXPECT_EQ(wide[1137 + 6], 0u);
  const s32 margins[] = {0, 4, 1, 4, 4, 3, 2, 0, 0};
  for (s32 e = 0; e < 9; ++e) EXPECT_EQ(gui::EffectMargin(e < 8 ? e : -1), margins[e]) << e;
}

}  // namespace
}  // namespace qoz::test
