#pragma once
// Bitmap fonts and the font manager. A font resource ("font" files, made by tools/fontpack from an
// outline font) maps characters of the Basic Multilingual Plane to packed glyph bitmaps with
// per-glyph metrics and optional kerning, plus a few colour icons on U+E000 and up. Glyph pixels
// stay packed in the resource (1 bit per transparent pixel, 2 or 4 per covered one) and are decoded
// only while drawn. The font manager keeps the fonts game code puts into numbered slots.
//
// Everything read from the resource is checked at load: arrays shorter than the glyph count, bit
// offsets beyond the pixel block, icons whose pixels overrun theirs and out-of-range metrics make the
// load fail; decoding never reads past the pixel block even when a glyph's bits run out early.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::gui {

// One character decoded from UTF-8 at p (never beyond end, when given, nor past a terminating zero);
// p moves past it. Stray continuation bytes and 0xF8..0xFF read as '?'. Characters above U+FFFF
// decode but no font has a glyph for them.
u32 DecodeUtf8(const char*& p, const char* end);
// Writes the code as UTF-8 (at most 4 bytes, no terminator); the number of bytes.
u32 EncodeUtf8(u32 code, char* out);

class CFont : public dtl::CRefCount {
 public:
  static constexpr u32 kIconBase = 0xE000;
  static constexpr u32 kNoGlyph = 0xFFFFFFFFu;
  static constexpr u32 kIconFlag = 0x80000000u;  // a lookup result naming icon (result & ~flag)
  static constexpr s32 kMaxMetric = 4096;        // pixels; anything larger is not a font of this game

  struct TBox {
    s32 mMinX = 0;
    s32 mMinY = 0;
    s32 mMaxX = 0;
    s32 mMaxY = 0;
    s32 mPen = 0;  // the pen x after the text
  };
  // Inclusive clip rectangle relative to the pen's starting point on the baseline.
  struct TClip {
    s32 mMinX = 0;
    s32 mMinY = 0;
    s32 mMaxX = 0;
    s32 mMaxY = 0;
  };

  // Reads the resource; false (said, the font left empty) when the lock is empty or the resource
  // fails its checks. Missing keys give fewer glyphs, not a failure.
  bool Load(const resLock& lock);

  void SetName(const qot::HashStringNS& name) { mName = name; }
  const qot::HashStringNS& GetName() const { return mName; }

  // Glyph index, kIconFlag | icon, or kNoGlyph.
  u32 Lookup(u32 code) const;
  bool HasGlyphCode(u32 code) const { return Lookup(code) != kNoGlyph; }
  bool HasGlyph(const char* character) const;
  s32 GetGlyphWidth(const char* character) const;
  s32 GetGlyphHeight(const char* character) const;
  s32 GetGlyphOffsetX(const char* character) const;
  s32 GetGlyphOffsetY(const char* character) const;
  s32 GetMaxGlyphWidth() const { return mMaxWidth; }
  // The advance of a glyph index (0 when out of range).
  s32 GetAdvance(u32 glyph) const { return glyph < mCount ? s8(mAdvances[glyph]) : 0; }

  // Bounding box of the text's glyphs with the pen starting at (x, y) on the baseline; no kerning.
  TBox Measure(const char* text, const char* end, s32 x, s32 y) const;
  // One character of a measurement: the box grows by its glyph (or icon) on the baseline y, the pen
  // advances; characters without a glyph change nothing.
  void MeasureStep(TBox& box, u32 code, s32 y) const;
  // Writes one glyph's pixels (colour 0x00BBGGRR, alpha from the bitmap) with its top-left pixel at
  // dest; stride in pixels. Clipped: the rows and columns to leave out on each side.
  void DrawGlyph(u32 glyph, u32* dest, s32 stride, u32 colour) const;
  void DrawGlyphClipped(u32 glyph, u32* dest, s32 stride, u32 colour, s32 skipLeft, s32 skipTop, s32 skipRight,
                        s32 skipBottom) const;
  void DrawCharacter(const char* character, u32* dest, s32 stride, u32 colour) const;
  // dest is the pen's starting point on the baseline; every pixel written lies inside the clip.
  void DrawText(const char* text, const char* end, u32* dest, s32 stride, const TClip& clip, float r, float g,
                float b) const;

  u32 GetGlyphCount() const { return mCount; }
  u32 GetIconCount() const { return mIconCount; }
  u32 GetKerningCount() const { return mKerningCount; }
  s32 GetSpaceAdvance() const { return mSpaceAdvance; }
  s32 GetHeight() const { return mHeight; }
  s32 GetAscender() const { return mAscender; }
  s32 GetDescender() const { return mDescender; }
  // The kerning amount between two glyph indices (0 when none).
  s32 GetKerning(u32 first, u32 second) const;

 private:
  void Reset();
  // Glyph metrics by index; the caller checked the index.
  s32 OffsetX(u32 g) const { return s8(mOffsetsX[g]); }
  s32 OffsetY(u32 g) const { return s8(mOffsetsY[g]); }
  s32 Width(u32 g) const { return mWidths[g]; }
  s32 Height(u32 g) const { return mHeights[g]; }
  u32 IconWidth(u32 i) const { return mIconSizes[2 * i]; }
  u32 IconHeight(u32 i) const { return mIconSizes[2 * i + 1]; }
  void DrawIcon(u32 icon, u32* dest, s32 stride, s32 left, const TClip& clip) const;

  qot::HashStringNS mName;
  resLock mLock;
  u32 mCount = 0;
  const u8* mCodes = nullptr;        // u16 each
  const u8* mBitOffsets = nullptr;   // u32 each
  const u8* mData = nullptr;
  u64 mDataBits = 0;
  const u8* mOffsetsX = nullptr;
  const u8* mOffsetsY = nullptr;
  const u8* mWidths = nullptr;
  const u8* mHeights = nullptr;
  const u8* mAdvances = nullptr;
  const u8* mKerning = nullptr;  // 8-byte records
  u32 mKerningCount = 0;
  s32 mSpaceAdvance = 0;
  s32 mHeight = 0;
  s32 mAscender = 0;
  s32 mDescender = 0;
  const u8* mIconData = nullptr;  // u16 pixels
  const u8* mIconSizes = nullptr;  // (width, height) byte pairs
  u32 mIconCount = 0;
  dtl::vector<u32> mIconStarts;  // first pixel of each icon
  s32 mMaxWidth = 0;
  // Pages by the code's high byte: entries (glyph index << 8 | low byte) in glyph order.
  dtl::vector<u32> mEntries;
  u32 mPageStart[256] = {};
  u32 mPageCount[256] = {};
  s32 mKerningStart[256] = {};
};

using TFontRef = dtl::CRefPtr<CFont>;

class CFontManager {
 public:
  static constexpr u32 kMaxPageFonts = 14;

  struct TFontPair {
    s32 mSlot = 0;
    TFontRef mFont;
  };
  struct TPageFile {
    s32 mPage = 0;
    resFileId mFile;
  };
  struct TPageFont {
    s32 mPage = 0;
    TFontRef mFont;
    s32 mStamp = 0;
  };

  explicit CFontManager(res::CResManager* resources) : mResources(resources) {}

  // Loads the file into the slot; false (said) when it cannot be loaded, the slot left alone.
  bool SetFont(s32 slot, const resFileId& file);
  // Puts an already loaded font into the slot (null empties it).
  void SetFont(s32 slot, const TFontRef& font);
  TFontRef GetFont(s32 slot) const;
  const TFontPair* FindSlot(s32 slot) const;
  // The font of the code's page (page fonts, then page files); null when none.
  TFontRef GetPageFont(u32 code);
  void TrimPageFonts();
  void Clear();
  u32 GetPageFontCount() const { return mPageFonts.size(); }

 private:
  TFontRef LoadFile(const resFileId& file) const;

  res::CResManager* mResources = nullptr;
  dtl::vector<TFontPair> mSlots;
  dtl::vector<TPageFile> mPageFiles;
  dtl::vector<TPageFont> mPageFonts;
  s32 mStamp = 0;
};

}  // namespace qoz::gui
