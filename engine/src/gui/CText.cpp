#include "gui/CText.h"

#include <cstring>

#include "gal/CTexture.h"
#include "gal/galTexture.h"
#include "gal/gles20/TMipEntry.h"
#include "gui/CGuiSystem.h"
#include "qot/dtl/svector.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::gui {

namespace {

// The colour table of the "C" escape; entry 0 is the text colour of the layout under way.
const GColor<float> kColours[10] = {
    {1, 1, 1, 1},         {1, 0.078f, 0, 1},    {0, 0.75f, 0, 1}, {1, 1, 0, 1},    {0.75f, 0.6f, 0.75f, 1},
    {0, 0.75f, 0.75f, 1}, {0.75f, 0.75f, 0, 1}, {1, 0.5f, 1, 1},  {0.5f, 1, 1, 1}, {1, 1, 0.5f, 1},
};

s32 HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

u32 Pack(const GColor<float>& c) {
  const auto byte = [](float v) -> u32 {
    const float s = v * 255.0f;
    return !(s > 0.0f) ? 0u : s >= 255.0f ? 255u : u32(s);
  };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a) << 24;
}

u32 Channel(u32 texel, u32 i) { return (texel >> (8 * i)) & 0xFF; }

}  // namespace

s32 EffectMargin(s32 effect) {
  static const s32 kMargins[7] = {0, 4, 1, 4, 4, 3, 2};
  return effect >= 0 && effect < 7 ? kMargins[effect] : 0;
}

// ---- CText ----

bool CText::Setup(const char* text, CFontManager* fonts, s32 slot, const GColor<float>& colour, s32 effect,
                  s32 alignment, s32 boxWidth) {
  mText.clear();
  const char* t = text ? text : "";
  while (*t) mText.push_back(*t++);
  mText.push_back(0);
  mChunks.clear();
  mLines.clear();
  mWidth = mHeight = 0;
  mMargin = u8(EffectMargin(effect));
  mColour = colour;
  mFont = fonts ? fonts->GetFont(slot) : TFontRef();
  if (!mFont) return false;
  boxWidth = boxWidth < 0 ? 0 : boxWidth > kFar ? kFar : boxWidth;
  Split(fonts, boxWidth);
  Place(alignment, boxWidth);
  return true;
}

void CText::EndChunk(TTextChunk& open, u32 end, s32 boxWidth) {
  if (!open.mOwn) open.mEnd = end;
  if (open.mEnd > open.mStart && open.mFont) {
    // Measured character by character so that a chunk too wide for the box splits where it stops
    // fitting, in one pass.
    const char* const base = open.mOwn ? open.mCode : mText.data();
    const char* p = base + open.mStart;
    const char* const stop = base + open.mEnd;
    CFont::TBox box;
    const char* pieceStart = p;
    while (p < stop) {
      const char* at = p;
      CFont::TBox grown = box;
      open.mFont->MeasureStep(grown, DecodeUtf8(p, stop), 0);
      if (grown.mMaxX - grown.mMinX > boxWidth && at > pieceStart && !open.mOwn) {
        TTextChunk piece = open;
        piece.mEnd = u32(at - base);
        piece.mMinX = box.mMinX, piece.mMinY = box.mMinY, piece.mMaxX = box.mMaxX, piece.mMaxY = box.mMaxY;
        mChunks.push_back(piece);
        open.mSeparators = 0;
        open.mStart = piece.mEnd;
        pieceStart = at;
        box = CFont::TBox();
        open.mFont->MeasureStep(box, [&] { const char* q = at; return DecodeUtf8(q, stop); }(), 0);
        continue;
      }
      box = grown;
    }
    open.mMinX = box.mMinX, open.mMinY = box.mMinY, open.mMaxX = box.mMaxX, open.mMaxY = box.mMaxY;
    mChunks.push_back(open);
    open.mSeparators = 0;
  }
  open.mOwn = false;
  open.mStart = open.mEnd = end;
}

void CText::Split(CFontManager* fonts, s32 boxWidth) {
  GColor<float> colours[10];
  for (u32 i = 0; i < 10; ++i) colours[i] = kColours[i];
  colours[0] = mColour;
  TFontRef font = mFont;
  GColor<float> colour = mColour;
  TTextChunk open;
  open.mFont = font;
  open.mColour = colour;
  const char* const base = mText.data();
  const char* const end = base + mText.size() - 1;
  const char* p = base;
  s32 pending = 0;
  // After an escape: the open chunk (already ended) starts again past it.
  const auto restart = [&](const TFontRef& f, u32 at) {
    open.mStart = open.mEnd = at;
    open.mFont = f;
    open.mColour = colour;
  };
  while (p < end) {
    const u32 at = u32(p - base);
    const u8 b = u8(*p);
    const bool escape = b == kEscape || (b == 0xC2 && p + 1 < end && u8(p[1]) == kEscape);
    if (escape) {
      EndChunk(open, at, boxWidth);
      p += b == kEscape ? 1 : 2;
      if (p >= end) {
        restart(font, u32(end - base));
        break;
      }
      // The letter is a whole character: a non-ASCII one is dropped with all its bytes, so none of
      // them (0xAC among them) is read as text or as a further escape.
      const u32 letter = DecodeUtf8(p, end);
      if (letter == 'U') {
        s32 code = 0, digits = 0;
        while (digits < 4 && p + digits < end && HexDigit(p[digits]) >= 0) code = code * 16 + HexDigit(p[digits++]);
        if (digits < 4) continue;  // cut short: the escape and its letter are dropped
        p += 4;
        TFontRef f = font;
        if (!f->HasGlyphCode(u32(code)) && fonts)
          if (TFontRef page = fonts->GetPageFont(u32(code))) f = page;
        restart(f, u32(p - base));
        open.mSeparators += pending;
        pending = 0;
        open.mOwn = true;
        open.mStart = 0;
        open.mEnd = EncodeUtf8(u32(code), open.mCode);
        EndChunk(open, u32(p - base), boxWidth);
        open.mFont = font;
        open.mColour = colour;
      } else if (letter == 'F' && p < end && *p >= '0' && *p <= '9') {
        // An empty slot keeps the current font: the text stays drawable.
        if (TFontRef f = fonts ? fonts->GetFont(*p - '0') : TFontRef()) font = f;
        ++p;
      } else if (letter == 'C' && p < end && *p >= '0' && *p <= '9') {
        colour = colours[*p - '0'];
        ++p;
      }
      restart(font, u32(p - base));
      continue;
    }
    if (b == ' ' || b == '\n') {
      EndChunk(open, at, boxWidth);
      // Spaces count in the low byte: a longer run keeps 255 rather than carrying into the breaks.
      if (b == '\n') pending = pending < kMaxBreaks * 256 ? pending + 256 : pending;
      else if ((pending & 0xFF) < 0xFF) ++pending;
      ++p;
      open.mStart = open.mEnd = u32(p - base);
      continue;
    }
    const char* next = p;
    u32 code = DecodeUtf8(next, end);
    if (code == 0x30FB) code = 0xB7;
    TFontRef f = font;
    if (!f->HasGlyphCode(code) && fonts)
      if (TFontRef page = fonts->GetPageFont(code)) f = page;
    if (f != open.mFont || open.mEnd == open.mStart) {
      if (f != open.mFont) EndChunk(open, at, boxWidth);
      if (open.mEnd == open.mStart) {
        open.mFont = f;
        open.mColour = colour;
        open.mStart = at;
        open.mSeparators += pending;
        pending = 0;
      }
    }
    p = next;
    open.mEnd = u32(p - base);
  }
  EndChunk(open, u32(end - base), boxWidth);
}

void CText::Place(s32 alignment, s32 boxWidth) {
  TLineInfo first;
  first.mY = 0;
  first.mTextPos = mChunks.empty() ? 0 : mChunks[0].mStart;
  first.mColour = GColor<float>(1, 1, 1, 1);
  mLines.push_back(first);
  s32 sum = 0, top = 0, height = 0, y = 0, line = 0;
  u32 lineStart = 0;
  const s32 margin = mMargin;
  const auto endLine = [&](u32 endIndex, s32 breaks) {
    s32 f = 0;
    for (u32 i = lineStart; i < endIndex; ++i) {
      const s32 right = mChunks[i].mX + mChunks[i].mMaxX + 2;
      if (right > f) f = right;
    }
    s32 offset = margin;
    if (alignment == 1) offset = ((boxWidth - 1) - f) >> 1;
    else if (alignment == 2) offset = boxWidth - f - margin;
    for (u32 i = lineStart; i < endIndex; ++i) {
      mChunks[i].mY = y + top + margin;
      if (offset > 0) mChunks[i].mX += offset;
    }
    const s64 next = s64(y) + s64(height) * (breaks > 0 ? breaks : 1);
    y = next < kFar ? s32(next) : kFar;
    ++line;
    TLineInfo info;
    info.mY = y;
    info.mTextPos = endIndex < mChunks.size() ? mChunks[endIndex].mStart : u32(mText.size() - 1);
    info.mColour = endIndex < mChunks.size() ? mChunks[endIndex].mColour : GColor<float>(1, 1, 1, 1);
    if (endIndex < mChunks.size()) mLines.push_back(info);
    sum = top = height = 0;
    lineStart = endIndex;
  };
  for (u32 i = 0; i < mChunks.size(); ++i) {
    TTextChunk& c = mChunks[i];
    const CFont& font = *c.mFont;
    const s32 breaks = c.mSeparators >> 8;
    const bool firstOfLine = i == lineStart;
    if (!firstOfLine || i == 0) {
      const s32 space = font.GetSpaceAdvance() ? font.GetSpaceAdvance() : mFont->GetSpaceAdvance();
      sum += (c.mSeparators & 0xFF) * space;
    }
    if ((breaks > 0 || sum + c.Width() + 1 > boxWidth) && i > lineStart) endLine(i, breaks);
    c.mX = sum;
    c.mLine = line;
    if (font.GetAscender() > top) top = font.GetAscender();
    if (-c.mMinY > top) top = -c.mMinY;
    if (font.GetHeight() > height) height = font.GetHeight();
    if (c.Height() > height) height = c.Height();
    sum += c.Width() + 1;
  }
  if (lineStart < mChunks.size()) endLine(mChunks.size(), 0);
  for (const TTextChunk& c : mChunks) {
    if (c.mMaxX + c.mX + margin + 1 > mWidth) mWidth = c.mMaxX + c.mX + margin + 1;
    if (c.mMaxY + c.mY + margin + 1 > mHeight) mHeight = c.mMaxY + c.mY + margin + 1;
  }
  TLineInfo closing;
  closing.mY = mHeight;
  closing.mTextPos = u32(mText.size() - 1);
  closing.mColour = GColor<float>(1, 1, 1, 1);
  mLines.push_back(closing);
}

void CText::GetCaretRect(u32 textPos, s32& x, s32& top, s32& bottom) const {
  x = mMargin, top = 0, bottom = mFont ? mFont->GetHeight() : 0;
  for (const TTextChunk& c : mChunks) {
    if (!c.mOwn && c.mStart > textPos) break;
    const s32 ascender = c.mFont->GetAscender();
    top = c.mY - ascender;
    bottom = top + c.mFont->GetHeight();
    x = c.mX;
    if (!c.mOwn && textPos >= c.mStart) {
      const u32 until = textPos < c.mEnd ? textPos : c.mEnd;
      x = c.mX + c.mFont->Measure(mText.data() + c.mStart, mText.data() + until, 0, 0).mPen;
    }
  }
}

// ---- effects ----

namespace {

// The image as drawn, which an effect reads while it writes over it; false (the image left as
// drawn) when there is no room for the copy.
bool CopyTexels(const u32* texels, s32 width, s32 height, dtl::vector<u32>& source) {
  if (!source.resize(u32(width) * u32(height))) return false;
  for (u32 i = 0; i < source.size(); ++i) source[i] = texels[i];
  return true;
}

// The outline: alpha spread over a 5 x 5 neighbourhood in the effect colour, read from a copy of
// the image as drawn.
void Outline(u32* texels, s32 width, s32 height, u32 effect) {
  dtl::vector<u32> source;
  if (!CopyTexels(texels, width, height, source)) return;
  const u32 oA = Channel(effect, 3);
  const auto alpha = [&](s32 x, s32 y) { return source[u32(y) * u32(width) + u32(x)] >> 24; };
  for (s32 y = 0; y < height; ++y)
    for (s32 x = 0; x < width; ++x) {
      const u32 t = source[u32(y) * u32(width) + u32(x)];
      const u32 a = t >> 24;
      u32 out = 0;
      if (x >= 2 && y >= 2 && x < width - 2 && y < height - 2) {
        u32 S = 0;
        for (s32 dy = -2; dy <= 2; ++dy)
          for (s32 dx = -2; dx <= 2; ++dx) S += alpha(x + dx, y + dy);
        const u32 u = S / 4 + a;
        if (u == 0) {
          out = effect & 0x00FFFFFFu;
        } else if (a == 255) {
          out = t;
        } else {
          const u32 v = u < 255 ? u : 255;
          if (a == 0) {
            out = (effect & 0x00FFFFFFu) | (v | ((v * oA) >> 8)) << 24;
          } else {
            const u32 w = (v * (255 - ((v * a) >> 8))) >> 8;
            const u32 A = 255 - w;
            for (u32 c = 0; c < 3; ++c) out |= (((A * Channel(t, c)) >> 8) + ((w * Channel(effect, c)) >> 8)) << (8 * c);
            out |= ((v | (((A * a) >> 8) + ((w * oA) >> 8))) & 0xFF) << 24;
          }
        }
      } else {
        u32 S = 0;
        for (s32 dy = -2; dy <= 0; ++dy)
          for (s32 dx = -2; dx <= 0; ++dx)
            if (x + dx >= 0 && y + dy >= 0) S += alpha(x + dx, y + dy);  // the texel itself included
        const u32 m = a + S / 4 < 255 ? a + S / 4 : 255;
        const u32 o = (m * (254 - ((a * (m + 1)) >> 8))) >> 8;
        const u32 tt = 255 - o;
        for (u32 c = 0; c < 3; ++c) {
          const u32 base = a ? Channel(t, c) : Channel(effect, c);
          out |= ((((tt * base) >> 8) + ((o * Channel(effect, c)) >> 8)) & 0xFF) << (8 * c);
        }
        out |= ((m | (((tt * a) >> 8) + ((oA * o) >> 8))) & 0xFF) << 24;
      }
      texels[u32(y) * u32(width) + u32(x)] = out;
    }
}

// The alpha sum of the 3 x 3 neighbourhood of (x, y), texels outside the image counting as 0.
u32 AlphaSum3x3(const dtl::vector<u32>& source, s32 width, s32 height, s32 x, s32 y) {
  u32 S = 0;
  for (s32 dy = -1; dy <= 1; ++dy)
    for (s32 dx = -1; dx <= 1; ++dx)
      if (x + dx >= 0 && y + dy >= 0 && x + dx < width && y + dy < height)
        S += source[u32(y + dy) * u32(width) + u32(x + dx)] >> 24;
  return S;
}

// Each texel's alpha grows by about 3/64 of its 3 x 3 neighbourhood's alpha sum; colour kept.
void Widen(u32* texels, s32 width, s32 height) {
  dtl::vector<u32> source;
  if (!CopyTexels(texels, width, height, source)) return;
  for (s32 y = 0; y < height; ++y)
    for (s32 x = 0; x < width; ++x) {
      const u32 S = AlphaSum3x3(source, width, height, x, y);
      const u32 t = source[u32(y) * u32(width) + u32(x)];
      const u32 a = (t >> 24) + (S * 3) / 64;
      texels[u32(y) * u32(width) + u32(x)] = (t & 0x00FFFFFFu) | (a < 255 ? a : 255) << 24;
    }
}

// The mean of the (2r + 1)^2 window on all four channels, texels outside counting as 0.
void BoxBlur(u32* texels, s32 width, s32 height, s32 r) {
  dtl::vector<u32> source;
  if (!CopyTexels(texels, width, height, source)) return;
  const u32 n = u32((2 * r + 1) * (2 * r + 1));
  for (s32 y = 0; y < height; ++y)
    for (s32 x = 0; x < width; ++x) {
      u32 sum[4] = {};
      for (s32 dy = -r; dy <= r; ++dy)
        for (s32 dx = -r; dx <= r; ++dx) {
          if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height) continue;
          const u32 t = source[u32(y + dy) * u32(width) + u32(x + dx)];
          for (u32 c = 0; c < 4; ++c) sum[c] += Channel(t, c);
        }
      u32 out = 0;
      for (u32 c = 0; c < 4; ++c) out |= (sum[c] / n) << (8 * c);
      texels[u32(y) * u32(width) + u32(x)] = out;
    }
}

// A soft 3 x 3 outline: coverage min(a + S/4, 255), the colour drawn towards the effect colour by
// the share of the coverage the text itself does not give.
void Shadow(u32* texels, s32 width, s32 height, u32 effect) {
  dtl::vector<u32> source;
  if (!CopyTexels(texels, width, height, source)) return;
  for (s32 y = 0; y < height; ++y)
    for (s32 x = 0; x < width; ++x) {
      const u32 S = AlphaSum3x3(source, width, height, x, y);
      const u32 t = source[u32(y) * u32(width) + u32(x)];
      const u32 a = t >> 24;
      const u32 cover = a + S / 4 < 255 ? a + S / 4 : 255;
      const u32 weight = cover ? ((cover - a) * 255) / cover : 0;
      u32 out = cover << 24;
      for (u32 c = 0; c < 3; ++c)
        out |= ((Channel(t, c) * (255 - weight) + Channel(effect, c) * weight) / 255) << (8 * c);
      texels[u32(y) * u32(width) + u32(x)] = out;
    }
}

}  // namespace

void ApplyTextEffect(u32* texels, s32 width, s32 height, s32 effect, u32 effectColour) {
  if (!texels || width <= 0 || height <= 0 || width > CTextRenderer::kMaxSide || height > CTextRenderer::kMaxSide)
    return;
  switch (effect) {
    case 1: Outline(texels, width, height, effectColour); break;
    case 2: Widen(texels, width, height); break;
    case 3:
    case 4: {
      dtl::vector<u32> text;
      if (effect == 4) text.assign(texels, texels + u32(width) * u32(height));
      Outline(texels, width, height, effectColour);
      for (s32 r : {1, 2, 1, 2}) BoxBlur(texels, width, height, r);
      if (effect == 4)
        for (u32 i = 0; i < text.size(); ++i) {
          // The unblurred text, premultiplied by its alpha, then the larger of each channel.
          const u32 t = text[i], a = t >> 24;
          u32 out = 0;
          for (u32 c = 0; c < 4; ++c) {
            const u32 mine = c == 3 ? a : (Channel(t, c) * a) / 255;
            const u32 other = Channel(texels[i], c);
            out |= (mine > other ? mine : other) << (8 * c);
          }
          texels[i] = out;
        }
      break;
    }
    case 5:
      Outline(texels, width, height, effectColour);
      Widen(texels, width, height);
      break;
    case 6: Shadow(texels, width, height, effectColour); break;
    default: break;
  }
}

// ---- CTextRenderer ----

void CTextRenderer::SetStyle(CFontManager* fonts, s32 slot, const GColor<float>& colour,
                             const GColor<float>& effectColour) {
  mFonts = fonts;
  mSlot = slot;
  mColour = colour;
  mEffectColour = Pack(effectColour);
}

bool CTextRenderer::LayOut(const char* text, s32 boxWidth, s32 boxHeight, s32 alignment, s32 effect) {
  mBoxWidth = boxWidth, mBoxHeight = boxHeight, mEffect = effect;
  mValid = mText.Setup(text, mFonts, mSlot, mColour, effect, alignment, boxWidth);
  if (!mValid) {
    mRenderedWidth = mRenderedHeight = 0;
    return false;
  }
  const s32 margin = mText.GetMargin();
  const s32 w = mText.GetWidth() + 2 * margin, h = mText.GetHeight() + 2 * margin;
  mRenderedWidth = w < boxWidth ? w : boxWidth;
  mRenderedHeight = h < boxHeight ? h : boxHeight;
  if (mRenderedWidth < 0) mRenderedWidth = 0;
  if (mRenderedHeight < 0) mRenderedHeight = 0;
  return true;
}

void CTextRenderer::GetImageSize(s32& width, s32& height) const {
  const s32 margin = mText.GetMargin();
  const auto side = [](s32 need, s32 least) {
    s32 s = least;
    while (s < need && s < kMaxSide) s *= 2;
    return s < kMaxSide ? s : kMaxSide;
  };
  width = side(mRenderedWidth + 2 * margin, 32);
  height = side(mRenderedHeight + 2 * margin, 16);
}

void CTextRenderer::Render(u32* texels, s32 width, s32 height) const {
  for (u32 i = 0; i < u32(width) * u32(height); ++i) texels[i] = 0;
  if (!mValid) return;
  for (const CText::TTextChunk& c : mText.GetChunks()) {
    // Offsets stay relative: the chunk's origin may lie outside the image (the clip keeps it in).
    const CFont::TClip clip{-c.mX, -c.mY, width - 1 - c.mX, height - 1 - c.mY};
    u32* origin = texels + (s64(c.mY) * width + c.mX);
    c.mFont->DrawText(mText.ChunkBegin(c), mText.ChunkEnd(c), origin, width, clip, c.mColour.r, c.mColour.g,
                      c.mColour.b);
  }
  ApplyTextEffect(texels, width, height, mEffect, mEffectColour);
}

bool _GenTexture(gal::CResource* resource, const dtl::any& argument) {
  const CTextRenderer* renderer = argument.get<CTextRenderer>();
  if (!resource || resource->GetKind() != gal::Resource::kTexture || !renderer || !renderer->IsValid()) return false;
  // The copy's own layout is drawn: its fonts are held by reference, so a reload after the GUI's
  // font manager changed or went still draws the text the sprite was sized for.
  s32 w = 0, h = 0;
  renderer->GetImageSize(w, h);
  dtl::vector<u32> texels;
  texels.resize(u32(w) * u32(h));
  renderer->Render(texels.data(), w, h);
  galTexture handle;
  handle.InitCreated(static_cast<gal::CTexture*>(resource));
  const u8* bytes = reinterpret_cast<const u8*>(texels.data());
  const gal::gles20::TMipEntry entry{bytes, bytes + texels.size() * 4};
  return handle.Upload2D(GVec2<u32>(u32(w), u32(h)), 2, &entry, false);
}

gfxGuiSpriteDesc CTextRenderer::MakeSprite() const {
  if (!mValid) return gfxGuiSpriteDesc();
  // Made through its loader, so the graphics layer draws it again when the device reloads.
  gal::CTexture::TRef texture =
      gal::CTexture::Create(qot::HashStringNS("Text"), gal::TResourceLoader(&_GenTexture), dtl::any(*this), true);
  if (!texture) return gfxGuiSpriteDesc();
  galTexture handle;
  handle.InitCreated(texture.get());
  s32 w = 0, h = 0;
  GetImageSize(w, h);
  const s32 margin = mText.GetMargin();
  const float sw = float(2 * margin + mRenderedWidth), sh = float(2 * margin + mRenderedHeight);
  gfxGuiSpriteDesc desc(handle, 0.0f, 0.0f, sw < float(w) ? sw : float(w), sh < float(h) ? sh : float(h));
  desc.mOffsetX = float(margin);
  desc.mOffsetY = float(margin);
  return desc;
}

}  // namespace qoz::gui

// ---- guiTextGen ----

namespace qoz {

struct guiTextGen::Impl {
  gui::CTextRenderer mRenderer;
  gfxGuiSpriteDesc mSprite;
  bool mRenderNeeded = true, mStyleChanged = true, mLayoutNeeded = true;
  gui::CText mLayout;
  gui::CContext* mContext = nullptr;
  s32 mLaidOut = 0;
  dtl::vector<char> mText;
  s32 mBoxWidth = 1024, mBoxHeight = 1024;
  s32 mAlignment = 0, mEffect = 0;
  s32 mSlot = 0;
  GColor<float> mColour = GColor<float>(1, 1, 1, 1);
  GColor<float> mEffectColour = GColor<float>(0, 0, 0, 0);

  gui::CFontManager* Fonts() const {
    return mContext && mContext->mSystem ? mContext->mSystem->GetFontManager() : nullptr;
  }
  const char* Text() const { return mText.empty() ? "" : mText.data(); }
};

guiTextGen::guiTextGen() {
  mImpl = cfg::CreateObject<Impl>(0);
  if (mImpl && gui::CGuiSystem::Get()) mImpl->mContext = gui::CGuiSystem::Get()->GetContext();
}

guiTextGen::guiTextGen(s32 fontSlot, const char* text, s32 boxWidth, s32 boxHeight, s32 alignment, s32 effect)
    : guiTextGen() {
  SetFont(fontSlot);
  SetText(text);
  SetBox(boxWidth, boxHeight);
  SetAlignment(alignment);
  SetEffect(effect);
}

guiTextGen::~guiTextGen() { cfg::DestroyObject(0, mImpl); }

void guiTextGen::SetFont(s32 slot) {
  if (!mImpl) return;
  mImpl->mSlot = slot;
  mImpl->mStyleChanged = mImpl->mLayoutNeeded = mImpl->mRenderNeeded = true;
}

void guiTextGen::SetText(const char* text) {
  if (!mImpl) return;
  mImpl->mText.clear();
  for (const char* t = text ? text : ""; *t; ++t) mImpl->mText.push_back(*t);
  mImpl->mText.push_back(0);
  mImpl->mLayoutNeeded = mImpl->mRenderNeeded = true;
}

void guiTextGen::SetBox(s32 width, s32 height) {
  if (!mImpl) return;
  mImpl->mBoxWidth = width, mImpl->mBoxHeight = height;
  mImpl->mLayoutNeeded = mImpl->mRenderNeeded = true;
}

void guiTextGen::SetAlignment(s32 alignment) {
  if (!mImpl) return;
  mImpl->mAlignment = alignment;
  mImpl->mLayoutNeeded = mImpl->mRenderNeeded = true;
}

void guiTextGen::SetEffect(s32 effect) {
  if (!mImpl) return;
  mImpl->mEffect = effect;
  mImpl->mLayoutNeeded = mImpl->mRenderNeeded = true;
}

void guiTextGen::SetColor(float r, float g, float b, float a) {
  if (!mImpl) return;
  mImpl->mColour = GColor<float>(r, g, b, a);
  mImpl->mStyleChanged = mImpl->mRenderNeeded = true;
}

void guiTextGen::SetEffectColor(float r, float g, float b, float a) {
  if (!mImpl) return;
  mImpl->mEffectColour = GColor<float>(r, g, b, a);
  mImpl->mStyleChanged = mImpl->mRenderNeeded = true;
}

void guiTextGen::Generate() {
  Impl& m = *mImpl;
  if (m.mStyleChanged) m.mRenderer.SetStyle(m.Fonts(), m.mSlot, m.mColour, m.mEffectColour);
  if (m.mRenderNeeded) {
    m.mRenderer.LayOut(m.Text(), m.mBoxWidth, m.mBoxHeight, m.mAlignment, m.mEffect);
    m.mSprite = m.mRenderer.MakeSprite();  // the previous texture goes with the old description
  }
  m.mStyleChanged = m.mRenderNeeded = false;
}

void guiTextGen::LayOutOnly() {
  Impl& m = *mImpl;
  if (!m.mLayoutNeeded) return;
  m.mLaidOut = m.mLayout.Setup(m.Text(), m.Fonts(), m.mSlot, m.mColour, m.mEffect, m.mAlignment, m.mBoxWidth) ? 1 : 0;
  m.mLayoutNeeded = false;
}

void guiTextGen::GetSize(s32& width, s32& height) {
  width = height = 0;
  if (!mImpl) return;
  if (mImpl->mRenderNeeded || mImpl->mStyleChanged) Generate();
  width = mImpl->mRenderer.GetRenderedWidth();
  height = mImpl->mRenderer.GetRenderedHeight();
}

gfxGuiSpriteDesc guiTextGen::GetSpriteDesc() {
  if (!mImpl) return gfxGuiSpriteDesc();
  if (mImpl->mRenderNeeded || mImpl->mStyleChanged) Generate();
  return mImpl->mSprite;
}

u32 guiTextGen::GetLineCount() {
  if (!mImpl) return 0;
  LayOutOnly();
  return mImpl->mLayout.GetLines().size();
}

void guiTextGen::GetLineY(u32 line, s32& x, s32& y) {
  x = y = 0;
  if (!mImpl) return;
  LayOutOnly();
  for (const gui::CText::TTextChunk& c : mImpl->mLayout.GetChunks())
    if (c.mLine == s32(line)) {
      y = c.mY;
      return;
    }
}

namespace {

// The width of the text on one line in the font slot.
s32 LineWidth(s32 font, const char* text) {
  guiTextGen gen(font, text, 1 << 16, 256, 0, 0);  // left-aligned, no effect
  s32 width = 0, height = 0;
  gen.GetSize(width, height);
  return width;
}

}  // namespace

void guiCutTextToWidth(s32 fontSlot, char* text, u32 size, s32 width) {
  if (!text || size < 4 || !text[0] || LineWidth(fontSlot, text) <= width) return;
  dtl::svector<u32> starts;  // where each character begins
  for (u32 i = 0; i < size && text[i]; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  dtl::svector<char> trial;
  const auto withDots = [&](u32 characters) {
    const u32 bytes = characters < starts.size() ? starts[characters] : u32(sal::StrLen(text));
    const u32 kept = bytes + 4 <= size ? bytes : 0;
    trial.clear();
    for (u32 i = 0; i < kept; ++i) trial.push_back(text[i]);
    for (const char c : {'.', '.', '.', '\0'}) trial.push_back(c);
  };
  u32 low = 0, high = starts.size();  // low characters fit with the dots; high do not
  while (low + 1 < high) {
    const u32 mid = low + (high - low) / 2;
    withDots(mid);
    if (LineWidth(fontSlot, trial.data()) <= width) low = mid;
    else high = mid;
  }
  withDots(low);
  std::memcpy(text, trial.data(), trial.size());
}

}  // namespace qoz
