#pragma once
// GUI text is laid out once and drawn as one texture: CText splits a UTF-8 text into chunks of one
// font and colour without spaces or line breaks inside, breaks them into lines within a box width and
// aligns them; CTextRenderer draws the chunks into a 32-bit image (alpha in the top byte, red in the
// lowest) and applies the effect's pass (outline, widening, blur, glow, shadow); guiTextGen is the
// handle game code and widgets hold: set a font slot, a text, a box, an alignment, an effect and two
// colours, then ask for the size or the sprite of a texture named "Text".
//
// Inline escapes start with the byte 0xAC (or U+00AC in UTF-8): "U" and four hex digits inserts that
// character, "F" and a digit switches to that font slot's font (an empty slot keeps the current
// font), "C" and a digit to that entry of the colour table (entry 0 is the text colour). An escape cut
// short by the end of the text, or with any other letter, is dropped; nothing reads past the end.
#include "gal/CResource.h"
#include "gfx/api/CGuiSprite.h"
#include "gui/CFont.h"
#include "numeric/GColor.h"
#include "qot/dtl/vector.h"

namespace qoz::gui {

class CFontManager;

// The margin each text effect reserves around the text (0 for an unknown effect).
s32 EffectMargin(s32 effect);

class CText {
 public:
  static constexpr u8 kEscape = 0xAC;
  // Bounds that keep positions in range whatever the text: line breaks counted before one chunk, and
  // how far the box and the lines reach (far beyond the largest text image).
  static constexpr s32 kMaxBreaks = 0xFFFF;
  static constexpr s32 kFar = 1 << 24;

  struct TTextChunk {
    TFontRef mFont;
    GColor<float> mColour;
    s32 mSeparators = 0;  // spaces in the low 8 bits, line breaks in units of 256
    s32 mMinX = 0, mMinY = 0, mMaxX = 0, mMaxY = 0;  // its glyphs relative to its pen origin
    s32 mX = 0, mY = 0;
    u32 mStart = 0, mEnd = 0;  // bytes of the text, or of mCode when mOwn
    char mCode[8] = {};
    bool mOwn = false;
    s32 mLine = 0;
    s32 Width() const { return mMaxX - mMinX; }
    s32 Height() const { return mMaxY - mMinY; }
  };
  struct TLineInfo {
    s32 mY = 0;
    u32 mTextPos = 0;
    GColor<float> mColour;
  };

  // Lays the text out; false (nothing laid out) when the slot has no font.
  bool Setup(const char* text, CFontManager* fonts, s32 slot, const GColor<float>& colour, s32 effect,
             s32 alignment, s32 boxWidth);

  const dtl::vector<TTextChunk>& GetChunks() const { return mChunks; }
  const dtl::vector<TLineInfo>& GetLines() const { return mLines; }
  s32 GetWidth() const { return mWidth; }
  s32 GetHeight() const { return mHeight; }
  s32 GetMargin() const { return mMargin; }
  // The chunk's bytes.
  const char* ChunkBegin(const TTextChunk& c) const { return c.mOwn ? c.mCode : mText.data() + c.mStart; }
  const char* ChunkEnd(const TTextChunk& c) const { return c.mOwn ? c.mCode + c.mEnd : mText.data() + c.mEnd; }
  // The caret at a byte position of the text: x, and the top and bottom of its line.
  void GetCaretRect(u32 textPos, s32& x, s32& top, s32& bottom) const;

 private:
  void Split(CFontManager* fonts, s32 boxWidth);
  void EndChunk(TTextChunk& open, u32 end, s32 boxWidth);
  void Place(s32 alignment, s32 boxWidth);

  dtl::vector<char> mText;  // NUL-terminated
  TFontRef mFont;
  GColor<float> mColour;
  dtl::vector<TTextChunk> mChunks;
  dtl::vector<TLineInfo> mLines;
  s32 mWidth = 0;
  s32 mHeight = 0;
  u8 mMargin = 0;
};

// Draws a laid-out text and its effect into images; sizes per the box it was given.
class CTextRenderer {
 public:
  static constexpr s32 kMaxSide = 1136;

  void SetStyle(CFontManager* fonts, s32 slot, const GColor<float>& colour, const GColor<float>& effectColour);
  // Lays out; false when the slot has no font (the rendered size is then 0).
  bool LayOut(const char* text, s32 boxWidth, s32 boxHeight, s32 alignment, s32 effect);
  s32 GetRenderedWidth() const { return mRenderedWidth; }
  s32 GetRenderedHeight() const { return mRenderedHeight; }
  s32 GetMargin() const { return mText.GetMargin(); }
  const CText& GetText() const { return mText; }
  // The texture's side lengths: powers of two from 32 x 16 up to kMaxSide.
  void GetImageSize(s32& width, s32& height) const;
  // Draws into width x height texels (zeroed first) and applies the effect.
  void Render(u32* texels, s32 width, s32 height) const;
  bool IsValid() const { return mValid; }
  // A "Text" texture of the rendered text and the sprite of its used part; no texture when nothing
  // could be laid out or created. The texture keeps a copy of this renderer for its loader
  // (_GenTexture), which draws it again whenever the graphics layer reloads it.
  gfxGuiSpriteDesc MakeSprite() const;

 private:
  CFontManager* mFonts = nullptr;
  s32 mSlot = 0;
  GColor<float> mColour = GColor<float>(1, 1, 1, 1);
  u32 mEffectColour = 0;
  s32 mBoxWidth = 0, mBoxHeight = 0, mEffect = 0;
  s32 mRenderedWidth = 0, mRenderedHeight = 0;
  bool mValid = false;
  CText mText;
};

// The loader of "Text" textures: draws the renderer its argument holds and uploads it.
bool _GenTexture(gal::CResource* resource, const dtl::any& argument);

// Effect passes over an image, in place; images wider than CTextRenderer::kMaxSide are left alone.
void ApplyTextEffect(u32* texels, s32 width, s32 height, s32 effect, u32 effectColour);

}  // namespace qoz::gui

namespace qoz {

class guiTextGen {
 public:
  guiTextGen();
  guiTextGen(s32 fontSlot, const char* text, s32 boxWidth, s32 boxHeight, s32 alignment, s32 effect);
  ~guiTextGen();
  guiTextGen(const guiTextGen&) = delete;
  guiTextGen& operator=(const guiTextGen&) = delete;

  void SetFont(s32 slot);
  void SetText(const char* text);
  void SetBox(s32 width, s32 height);
  void SetAlignment(s32 alignment);
  void SetEffect(s32 effect);
  void SetColor(float r, float g, float b, float a);
  void SetEffectColor(float r, float g, float b, float a);
  void GetSize(s32& width, s32& height);
  gfxGuiSpriteDesc GetSpriteDesc();
  // Line entries of the layout: the lines plus the closing one.
  u32 GetLineCount();
  // (0, y of the first chunk on that line), or (0, 0) when no chunk is on it.
  void GetLineY(u32 line, s32& x, s32& y);

  struct Impl;

 private:
  void Generate();
  void LayOutOnly();
  Impl* mImpl = nullptr;
};

// The text kept on one line within the width (the units of a text box) in the font slot: itself when
// it fits, else its longest start (whole UTF-8 characters) that fits with "..." after it. The cut is
// searched by halves: a few layouts whatever the text's length. size is the buffer's, at least 4.
void guiCutTextToWidth(s32 fontSlot, char* text, u32 size, s32 width);

}  // namespace qoz
