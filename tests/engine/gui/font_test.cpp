// Bitmap fonts: loading and its checks, glyph lookup, measuring, drawing with kerning, icons and
// clipping, and the font manager's slots.
#include <cstring>
#include <fstream>

#include "FontBuilder.h"
#include "GuiFixture.h"
#include "gui/CFont.h"
#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/IOWriter.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

TestFont SampleFont() {
  TestFont f;
  f.glyphs = {
      {'A', 0, 3, 4, {"##.", "#1#", "#.#"}},
      {'B', 1, 2, 3, {"##", "#4"}},
      {'?', 0, 1, 2, {"#"}},
      {0xB7, 0, 2, 2, {"3"}},
      {' ', 0, 0, 5, {}},
  };
  f.kerning = {{0, 1, -2}};  // A then B: 2 pixels closer
  f.iconSizes = {{2, 1}, {1, 2}};
  f.iconPixels = {0xF00F, 0x1234, 0xFFFF, 0x4321};
  return f;
}

class FontTest : public GuiTest {
 protected:
  bool LoadFont(const TestFont& f, gui::CFont& font) {
    if (!f.Build(mRes)) return false;
    return font.Load(resLock(&mRes));
  }
  // An image of w x h with the baseline origin at (ox, oy), filled with a sentinel.
  struct Image {
    s32 w, h, ox, oy;
    std::vector<u32> px;
    Image(s32 w_, s32 h_, s32 ox_, s32 oy_) : w(w_), h(h_), ox(ox_), oy(oy_), px(size_t(w_ * h_), 0x11111111u) {}
    u32* Origin() { return px.data() + oy * w + ox; }
    u32 At(s32 x, s32 y) const { return px[size_t((oy + y) * w + ox + x)]; }
    gui::CFont::TClip Clip() const { return {-ox, -oy, w - 1 - ox, h - 1 - oy}; }
  };
  res::CRes mRes;
};

TEST_F(FontTest, LoadsGlyphsMetricsIconsAndSubstitutes) {
  TestFont f = SampleFont();
  f.height = 20, f.ascender = 15, f.descender = 2;
  gui::CFont font;
  ASSERT_TRUE(LoadFont(f, font));
  EXPECT_EQ(font.GetGlyphCount(), 5u);
  EXPECT_EQ(font.GetAscender(), 16);  // gap 3: one pixel up, two down
  EXPECT_EQ(font.GetDescender(), 4);
  EXPECT_EQ(font.GetSpaceAdvance(), 5);
  EXPECT_EQ(font.GetMaxGlyphWidth(), 3);
  EXPECT_TRUE(font.HasGlyph("A"));
  EXPECT_FALSE(font.HasGlyph("Z"));
  EXPECT_TRUE(font.HasGlyph("\xE3\x83\xBB"));  // katakana middle dot is the middle dot
  EXPECT_EQ(font.Lookup(0x30FB), font.Lookup(0xB7));
  EXPECT_TRUE(font.HasGlyph("\xEE\x80\x80"));   // U+E000: icon 0
  EXPECT_TRUE(font.HasGlyphCode(0xE001));
  EXPECT_FALSE(font.HasGlyphCode(0xE002));      // two icons only
  EXPECT_FALSE(font.HasGlyphCode(0x10041));
  EXPECT_EQ(font.GetGlyphWidth("\xEE\x80\x81"), 1);
  EXPECT_EQ(font.GetGlyphHeight("\xEE\x80\x81"), 2);
  EXPECT_EQ(font.GetGlyphOffsetY("\xEE\x80\x81"), 2);
  EXPECT_EQ(font.GetGlyphOffsetX("B"), 1);
  EXPECT_EQ(font.GetGlyphWidth("Z"), 0);
  EXPECT_FALSE(font.Load(resLock()));
}

TEST_F(FontTest, DecodesUtf8WithinTheText) {
  struct Case {
    const char* text;
    size_t length;
    std::vector<u32> codes;
  } cases[] = {
      {"A\xC2\xB7", 3, {'A', 0xB7}},
      {"\xF0\x9F\x98\x80" "A", 5, {0x1F600, 'A'}},
      {"\xFF\x80" "A", 3, {'?', '?', 'A'}},
      {"\xE3\x83", 2, {0x3u << 6 | 0x03u}},  // cut short: ends at the end of the text
  };
  for (const Case& c : cases) {
    std::vector<u32> got;
    const char* p = c.text;
    while (p < c.text + c.length) got.push_back(gui::DecodeUtf8(p, c.text + c.length));
    EXPECT_EQ(got, c.codes) << c.text;
    EXPECT_EQ(p, c.text + c.length);
  }
  const char cut[] = "\xE3";  // the terminator is never stepped over
  const char* p = cut;
  gui::DecodeUtf8(p, nullptr);
  EXPECT_EQ(p, cut + 1);
  char buf[4];
  for (u32 code : {0x41u, 0xB7u, 0x30FBu, 0x1F600u}) {
    const u32 n = gui::EncodeUtf8(code, buf);
    const char* q = buf;
    EXPECT_EQ(gui::DecodeUtf8(q, buf + n), code);
  }
}

TEST_F(FontTest, MeasuresWithoutKerningAndDrawsWithIt) {
  gui::CFont font;
  ASSERT_TRUE(LoadFont(SampleFont(), font));
  const gui::CFont::TBox box = font.Measure("AB", nullptr, 0, 0);
  EXPECT_EQ(box.mMinX, 0);
  EXPECT_EQ(box.mMinY, -3);
  EXPECT_EQ(box.mMaxX, 7);  // B at pen 4 + offset 1, width 2
  EXPECT_EQ(box.mMaxY, 0);
  EXPECT_EQ(box.mPen, 7);
  // Characters without a glyph (and 4-byte ones) are skipped without moving the pen.
  EXPECT_EQ(font.Measure("A\xF0\x9F\x98\x80Z", nullptr, 0, 0).mPen, 4);
  EXPECT_EQ(font.Measure("AB", nullptr, 10, 5).mMinX, 10);
  EXPECT_EQ(font.Measure("AB", nullptr, 10, 5).mPen, 17);
  // Icon 1 (1 x 2) sits on the baseline.
  const gui::CFont::TBox icon = font.Measure("\xEE\x80\x81", nullptr, 0, 0);
  EXPECT_EQ(icon.mMinY, -2);
  EXPECT_EQ(icon.mMaxX, 1);

  Image img(16, 8, 1, 5);
  font.DrawText("AB", nullptr, img.Origin(), img.w, img.Clip(), 1.0f, 0.5f, 0.0f);
  const u32 orange = 0x00007FFFu;
  EXPECT_EQ(img.At(0, -3), orange | 0xFF000000u);
  EXPECT_EQ(img.At(1, -2), orange | 0x40000000u);  // code 1 1 0 0
  EXPECT_EQ(img.At(1, -1), 0x11111111u);           // transparent leaves the pixel
  // B with kerning -2: pen 2, offset 1 -> column 3, top row -2.
  EXPECT_EQ(img.At(3, -2), orange | 0xFF000000u);
  EXPECT_EQ(img.At(4, -1), orange | 0xD0000000u);
  EXPECT_EQ(img.At(5, -2), 0x11111111u);

  Image q(8, 4, 0, 3);
  font.DrawText("\xFF", nullptr, q.Origin(), q.w, q.Clip(), 1, 1, 1);  // reads as '?'
  EXPECT_EQ(q.At(0, -1), 0xFFFFFFFFu);
  Image icons(8, 4, 0, 3);
  font.DrawText("\xEE\x80\x80\xEE\x80\x81", nullptr, icons.Origin(), icons.w, icons.Clip(), 1, 1, 1);
  EXPECT_EQ(icons.At(0, -1), 0xF00000F0u);  // nibbles: red F, green 0, blue 0, alpha F
  EXPECT_EQ(icons.At(1, -1), 0x10203040u);
  EXPECT_EQ(icons.At(2, -2), 0xF0F0F0F0u);
  EXPECT_EQ(icons.At(2, -1), 0x40302010u);
  EXPECT_EQ(icons.At(3, -1), 0x11111111u);
}

// Kerning records of one first glyph are walked at most 256 deep: a font's 256 partners of a glyph
// all count, a longer run (repeats) is not walked for every pair.
TEST_F(FontTest, KerningWalksAtMostTheRecordsOfAllPartners) {
  TestFont full = SampleFont();
  full.kerning.clear();
  for (u32 k = 0; k < 256; ++k) full.kerning.push_back({0, u16(k), s16(k == 255 ? -3 : 1)});
  full.kerning.push_back({1, 0, 4});
  gui::CFont font;
  ASSERT_TRUE(LoadFont(full, font));
  EXPECT_EQ(font.GetKerning(0, 255), -3);
  EXPECT_EQ(font.GetKerning(1, 0), 4);
  TestFont repeats = SampleFont();
  repeats.kerning.assign(100000, TestKerning{0, 4, 7});
  repeats.kerning.push_back({0, 1, -2});
  gui::CFont hostile;
  ASSERT_TRUE(LoadFont(repeats, hostile));
  EXPECT_EQ(hostile.GetKerning(0, 4), 7);
  EXPECT_EQ(hostile.GetKerning(0, 1), 0);  // beyond the walk
}

TEST_F(FontTest, ClippedTextStaysInsideTheClip) {
  gui::CFont font;
  ASSERT_TRUE(LoadFont(SampleFont(), font));
  for (s32 ox = -6; ox <= 8; ++ox)
    for (s32 oy = -2; oy <= 6; ++oy) {
      // The clip is the 4 x 3 window at (2, 1) of an 8 x 6 image, the origin moved around it.
      std::vector<u32> px(8 * 6, 0x11111111u);
      const gui::CFont::TClip clip{2 - ox, 1 - oy, 5 - ox, 3 - oy};
      u32* origin = px.data();  // offsets stay relative: the origin may lie outside the image
      const s64 shift = s64(oy) * 8 + ox;
      font.DrawText("AB\xEE\x80\x80?", nullptr, origin + shift, 8, clip, 1, 1, 1);
      for (s32 y = 0; y < 6; ++y)
        for (s32 x = 0; x < 8; ++x)
          if (x < 2 || x > 5 || y < 1 || y > 3) EXPECT_EQ(px[size_t(y * 8 + x)], 0x11111111u) << ox << "," << oy;
    }
}

TEST_F(FontTest, RefusesResourcesThatOverrunTheirArrays) {
  struct Case {
    const char* what;
    void (*mutate)(TestFont&);
  } cases[] = {
      {"count above the arrays", [](TestFont& f) { f.countOverride = 6; }},
      {"count beyond every code", [](TestFont& f) { f.countOverride = 0x10001; }},
      {"icon sizes beyond the icon pixels", [](TestFont& f) { f.iconSizes.push_back({4, 4}); }},
      {"metrics out of range", [](TestFont& f) { f.height = 0x80000000u; }},
  };
  for (const Case& c : cases) {
    TestFont f = SampleFont();
    c.mutate(f);
    gui::CFont font;
    AssertCapture reports;
    EXPECT_FALSE(LoadFont(f, font)) << c.what;
    EXPECT_EQ(font.GetGlyphCount(), 0u) << c.what;
    EXPECT_FALSE(font.HasGlyph("A")) << c.what;
    EXPECT_FALSE(reports.Reports().empty()) << c.what;
  }
}

TEST_F(FontTest, GlyphBitsPastTheBlockAreRefusedOrReadBlank) {
  // A bit offset beyond the pixel block is refused at load.
  TestFont far = SampleFont();
  far.glyphs.push_back({'C', 0, 1, 1, {}});
  ASSERT_TRUE(far.Build(mRes));
  // Rebuilt by hand: the glyph offsets point 9 bytes past the 3-byte block.
  TestFont packed = SampleFont();
  std::vector<u8> data;
  std::vector<u32> offsets;
  packed.Pack(data, offsets);
  const u32 bits = u32(data.size() * 8);
  struct Case {
    u32 offset;
    bool loads;
  } cases[] = {{bits, true}, {bits + 1, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    res::CRes r;
    ASSERT_TRUE(far.Build(r));
    // Patch the last glyph's bit offset in place: the binary array is the resource's own bytes.
    const resLock offs = resLock(&r).DictFind("glyphs").DictFind("dataoffsets");
    const resLock::TByteRange range = offs.AsTypedArray(resLock::TByteRange());
    ASSERT_EQ(range.mEnd - range.mBegin, 24);
    u8* last = const_cast<u8*>(range.mEnd) - 4;
    for (u32 k = 0; k < 4; ++k) last[k] = u8(c.offset >> (8 * k));
    gui::CFont font;
    AssertCapture reports;
    EXPECT_EQ(font.Load(resLock(&r)), c.loads) << c.offset;
  }
  // A glyph whose bits run out early (its offset at the block's end) draws nothing.
  res::CRes r;
  TestFont big = SampleFont();
  big.glyphs.push_back({'C', 0, 4, 9, {std::string(200, '#'), std::string(200, '#')}});
  ASSERT_TRUE(big.Build(r));
  const resLock offs = resLock(&r).DictFind("glyphs").DictFind("dataoffsets");
  u8* last = const_cast<u8*>(offs.AsTypedArray(resLock::TByteRange()).mEnd) - 4;
  std::vector<u8> bigData;
  std::vector<u32> bigOffsets;
  big.Pack(bigData, bigOffsets);
  const u32 end = bigOffsets.back() + 800 - 16;  // the last 8 of C's 400 opaque pixels
  for (u32 k = 0; k < 4; ++k) last[k] = u8(end >> (8 * k));
  gui::CFont font;
  ASSERT_TRUE(font.Load(resLock(&r)));
  std::vector<u32> px(256 * 8, 0);
  font.DrawText("C", nullptr, px.data() + 6 * 256, 256, gui::CFont::TClip{0, -6, 255, 1}, 1, 1, 1);
  EXPECT_EQ(px[2 * 256 + 0], 0xFFFFFFFFu);    // the 8 pixels still inside the block
  EXPECT_EQ(px[2 * 256 + 7], 0xFFFFFFFFu);
  EXPECT_EQ(px[2 * 256 + 8], 0u);             // then blanks
  EXPECT_EQ(px[3 * 256 + 199], 0u);
}

TEST_F(FontTest, BigLegitimateFontLoads) {
  TestFont f;
  for (u32 c = 0x20; c < 0x20 + 3000; ++c) f.glyphs.push_back({u16(c), 0, 8, 7, {"#1.2#", "34..#"}});
  for (u16 a = 0; a < 200; ++a) f.kerning.push_back({a, u16(a + 1), -1});
  gui::CFont font;
  ASSERT_TRUE(LoadFont(f, font));
  EXPECT_EQ(font.GetGlyphCount(), 3000u);
  EXPECT_TRUE(font.HasGlyphCode(0x20 + 2999));
  EXPECT_EQ(font.GetKerning(5, 6), -1);
  EXPECT_EQ(font.GetKerning(5, 7), 0);
}

TEST_F(FontTest, ManagerSlotsLoadReplaceAndKeepOnFailure) {
  gui::CFontManager* fonts = mSystem->GetFontManager();
  ASSERT_NE(fonts, nullptr);
  EXPECT_FALSE(guiAPI::Get().GetFont(0));
  ASSERT_TRUE(SampleFont().Build(mRes));
  {
    qot::CDynamicMemOutputStream out;
    res::IOWriter writer;
    ASSERT_TRUE(writer.Save(&out, mRes, res::ECompressionType::NONE));
    Write("small.font", std::string(reinterpret_cast<const char*>(out.mData), out.mSize));
  }
  ASSERT_TRUE(guiAPI::Get().SetFont(3, resFileId("small.font")));
  const gui::TFontRef first = guiAPI::Get().GetFont(3);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->GetName().c_str(), "small.font");
  EXPECT_TRUE(first->HasGlyph("B"));
  {
    AssertCapture reports;
    EXPECT_FALSE(guiAPI::Get().SetFont(3, resFileId("missing.font")));
  }
  EXPECT_EQ(guiAPI::Get().GetFont(3), first);  // a failed load leaves the slot alone
  ASSERT_TRUE(guiAPI::Get().SetFont(3, resFileId("small.font")));
  EXPECT_NE(fonts->FindSlot(3), nullptr);
  EXPECT_EQ(fonts->FindSlot(4), nullptr);
  EXPECT_FALSE(fonts->GetPageFont(0x41));  // nothing registers page files
  fonts->TrimPageFonts();
}

TEST_F(FontTest, ATranslateFilterListsTheGlyphsOfTheSlotsFont) {
  ASSERT_TRUE(SampleFont().Build(mRes));
  {
    qot::CDynamicMemOutputStream out;
    res::IOWriter writer;
    ASSERT_TRUE(writer.Save(&out, mRes, res::ECompressionType::NONE));
    Write("small.font", std::string(reinterpret_cast<const char*>(out.mData), out.mSize));
  }
  ASSERT_TRUE(guiAPI::Get().SetFont(3, resFileId("small.font")));
  gut::IGuiSystem* before = gut::GetGuiSystem();
  gut::SetGuiSystem(mSystem);
  gui::CTranslate translate;
  mSystem->GetGameDataManager()->RegisterProvider(&translate);
  {
    TSampleDoc d("[ translate filter font 3 ]");
    gui::CGameDataQuery q;
    mSystem->GetGameDataManager()->BindParameter(&q, d.Lock());
    // Space, "?", "A", "B", the middle dot, the katakana middle dot the font maps to it, and the
    // two icons at the first private-use code points.
    EXPECT_STREQ(q.GetString(), " ?AB\xC2\xB7\xE3\x83\xBB\xEE\x80\x80\xEE\x80\x81");
  }
  mSystem->GetGameDataManager()->UnregisterProvider(&translate);
  gut::SetGuiSystem(before);
}

TEST_F(FontTest, ShippedFontMeasuresByItsAdvancesAndDrawsWithItsKerning) {
  std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
  ASSERT_TRUE(in.good());
  Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(guiAPI::Get().SetFont(2, resFileId("qva20.font")));
  const gui::TFontRef font = guiAPI::Get().GetFont(2);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GetHeight(), 23);
  for (const char* c : {"A", "a", "\xC3\xA9", "\xE2\x80\x99", "?"}) EXPECT_TRUE(font->HasGlyph(c)) << c;
  const u32 a = font->Lookup('A'), v = font->Lookup('V');
  const s32 kern = font->GetKerning(a, v);
  EXPECT_LT(kern, 0);  // the pair every font kerns
  EXPECT_EQ(font->Measure("AV", nullptr, 0, 0).mPen, font->GetAdvance(a) + font->GetAdvance(v));
  EXPECT_EQ(font->Measure("A V", nullptr, 0, 0).mPen,
            font->GetAdvance(a) + font->GetSpaceAdvance() + font->GetAdvance(v));
  // "AV" drawn at once is "A" and then "V" drawn at A's advance plus the kerning amount.
  auto draw = [&](Image& img, const char* text, s32 pen) {
    font->DrawText(text, nullptr, img.Origin() + pen, img.w, gui::CFont::TClip{-2 - pen, -24, 61 - pen, 7}, 1, 1, 1);
  };
  Image together(64, 32, 2, 24), apart(64, 32, 2, 24), unkerned(64, 32, 2, 24);
  draw(together, "AV", 0);
  draw(apart, "A", 0);
  draw(apart, "V", font->GetAdvance(a) + kern);
  draw(unkerned, "A", 0);
  draw(unkerned, "V", font->GetAdvance(a));
  EXPECT_EQ(together.px, apart.px);
  EXPECT_NE(together.px, unkerned.px);
}

}  // namespace
}  // namespace qoz::test
