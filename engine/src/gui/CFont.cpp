#include "gui/CFont.h"

#include "GuiReport.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::gui {

namespace {

u32 Load16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 Load32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// The bytes of a binary array under key; absent (or not a binary array) gives no bytes.
struct TBytes {
  const u8* mData = nullptr;
  u64 mSize = 0;
};
TBytes ReadBytes(const resLock& dict, const char* key) {
  TBytes out;
  const resLock v = dict.DictFind(key);
  if (v.GetType() != res::TYPE_ARRAY || v.GetSize() == 0 || v.GetElemSize() == 0) return out;
  const resLock::TByteRange range = v.AsTypedArray(resLock::TByteRange());
  if (!range.mBegin || range.mEnd < range.mBegin) return out;
  out.mData = range.mBegin;
  out.mSize = u64(range.mEnd - range.mBegin);
  return out;
}

// Packed glyph pixels: bits from each byte's least significant up; past the block every bit reads 0
// (transparent), so a glyph whose bits run out early ends blank instead of reading on.
class CBitReader {
 public:
  CBitReader(const u8* data, u64 bits, u64 start) : mData(data), mBits(bits), mPos(start) {}
  u32 Bit() {
    if (mPos >= mBits) return 0;
    const u32 b = (mData[mPos >> 3] >> (mPos & 7)) & 1u;
    ++mPos;
    return b;
  }
  // The alpha of the next pixel code, 0 for transparent.
  u32 Pixel() {
    if (!Bit()) return 0;
    if (!Bit()) return 0xFF;
    static constexpr u8 kPartial[4] = {0x40, 0x70, 0xA0, 0xD0};
    const u32 a = Bit();
    const u32 b = Bit();
    return kPartial[a * 2 + b];
  }

 private:
  const u8* mData;
  u64 mBits;
  u64 mPos;
};

u8 ToByte(float v) {
  const float s = v * 255.0f;
  if (!(s > 0.0f)) return 0;  // also NaN
  return s >= 255.0f ? 255 : u8(s);
}

}  // namespace

u32 DecodeUtf8(const char*& p, const char* end) {
  const u8 lead = u8(*p);
  ++p;
  u32 more = 0;
  u32 code = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    code = lead & 0x07;
  } else {
    return '?';
  }
  for (u32 i = 0; i < more; ++i) {
    if ((end && p >= end) || *p == 0) break;
    code = code << 6 | (u8(*p) & 0x3F);
    ++p;
  }
  return code;
}

u32 EncodeUtf8(u32 code, char* out) {
  if (code < 0x80) {
    out[0] = char(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = char(0xC0 | code >> 6);
    out[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = char(0xE0 | code >> 12);
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  code &= 0x1FFFFF;
  out[0] = char(0xF0 | code >> 18);
  out[1] = char(0x80 | ((code >> 12) & 0x3F));
  out[2] = char(0x80 | ((code >> 6) & 0x3F));
  out[3] = char(0x80 | (code & 0x3F));
  return 4;
}

// ---- CFont ----

void CFont::Reset() {
  mLock = resLock();
  mCount = 0;
  mCodes = mBitOffsets = mData = mOffsetsX = mOffsetsY = mWidths = mHeights = mAdvances = mKerning = nullptr;
  mDataBits = 0;
  mKerningCount = 0;
  mSpaceAdvance = mHeight = mAscender = mDescender = 0;
  mIconData = mIconSizes = nullptr;
  mIconCount = 0;
  mIconStarts.clear();
  mMaxWidth = 0;
  mEntries.clear();
  for (u32 i = 0; i < 256; ++i) {
    mPageStart[i] = 0;
    mPageCount[i] = 0;
    mKerningStart[i] = -1;
  }
}

bool CFont::Load(const resLock& lock) {
  Reset();
  if (lock.IsEmpty()) return false;
  const char* what = nullptr;
  const auto fail = [&](const char* reason) {
    Report("font %s: %s", mName.IsEmpty() ? "(unnamed)" : mName.c_str(), reason);
    Reset();
    return false;
  };

  const resLock glyphs = lock.DictFind("glyphs");
  const u32 count = glyphs.DictFind("count").AsUInt(0);
  if (count > 0x10000) return fail("more glyphs than character codes");
  struct TArray {
    const char* mKey;
    u32 mWidth;
    const u8** mOut;
  };
  const TArray arrays[] = {{"codes", 2, &mCodes},       {"offsetsx", 1, &mOffsetsX}, {"offsetsy", 1, &mOffsetsY},
                           {"widths", 1, &mWidths},     {"heights", 1, &mHeights},   {"advances", 1, &mAdvances},
                           {"dataoffsets", 4, &mBitOffsets}};
  if (count > 0) {
    for (const TArray& a : arrays) {
      const TBytes b = ReadBytes(glyphs, a.mKey);
      if (b.mSize < u64(count) * a.mWidth) {
        what = a.mKey;
        break;
      }
      *a.mOut = b.mData;
    }
    if (what) {
      char reason[96];
      sal::SPrintf(reason, s32(sizeof reason), "\"%s\" holds fewer entries than \"count\"", what);
      return fail(reason);
    }
  }
  const TBytes data = ReadBytes(lock, "data");
  mData = data.mData;
  mDataBits = data.mSize * 8;
  for (u32 g = 0; g < count; ++g)
    if (Load32(mBitOffsets + 4 * g) > mDataBits) return fail("a glyph's bit offset lies beyond \"data\"");

  const resLock metrics = lock.DictFind("metrics");
  const u32 height = metrics.DictFind("height").AsUInt(0);
  const u32 ascender = metrics.DictFind("ascender").AsUInt(0);
  const u32 descender = metrics.DictFind("descender").AsUInt(0);
  if (height > u32(kMaxMetric) || ascender > u32(kMaxMetric) || descender > u32(kMaxMetric))
    return fail("metrics out of range");
  // The line gap is shared out, an odd pixel going below the baseline.
  const s32 gap = s32(height) - s32(ascender) - s32(descender);
  mHeight = s32(height);
  mAscender = s32(ascender) + gap / 2;
  mDescender = s32(descender) + gap / 2 + (gap & 1);

  const resLock icons = lock.DictFind("icons");
  if (icons.GetType() == res::TYPE_DICT) {
    const TBytes sizes = ReadBytes(icons, "sizes");
    const TBytes pixels = ReadBytes(icons, "data");
    const u32 n = u32(sizes.mSize / 2);
    mIconStarts.reserve(n);
    u64 used = 0;
    for (u32 i = 0; i < n; ++i) {
      mIconStarts.push_back(u32(used));
      used += u64(sizes.mData[2 * i]) * sizes.mData[2 * i + 1];
      if (used > pixels.mSize / 2) return fail("icon sizes need more pixels than the icons' \"data\" holds");
    }
    mIconSizes = sizes.mData;
    mIconData = pixels.mData;
    mIconCount = n;
  }

  const TBytes kerning = ReadBytes(glyphs, "kerning");
  mKerning = kerning.mData;
  mKerningCount = u32(kerning.mSize / 8);
  for (u32 i = 0; i < mKerningCount; ++i) {
    const u32 first = Load16(mKerning + 8 * i);
    if (first < 256 && mKerningStart[first] < 0) mKerningStart[first] = s32(i);
  }

  // Pages by counting: a code given twice keeps its first glyph, so no page holds more than 256.
  mCount = count;
  mEntries.resize(count);
  u32 filled = 0;
  for (u32 g = 0; g < count; ++g) ++mPageCount[Load16(mCodes + 2 * g) >> 8];
  for (u32 p = 0; p < 256; ++p) {
    mPageStart[p] = filled;
    filled += mPageCount[p];
    mPageCount[p] = 0;
  }
  for (u32 g = 0; g < count; ++g) {
    const u32 code = Load16(mCodes + 2 * g);
    const u32 page = code >> 8;
    u32* entries = mEntries.data() + mPageStart[page];
    bool seen = false;
    for (u32 i = 0; i < mPageCount[page] && !seen; ++i) seen = (entries[i] & 0xFF) == (code & 0xFF);
    if (!seen) entries[mPageCount[page]++] = g << 8 | (code & 0xFF);
    if (Width(g) > mMaxWidth) mMaxWidth = Width(g);
  }
  const u32 space = Lookup(0x20);
  mSpaceAdvance = space < mCount ? GetAdvance(space) : 0;
  mLock = lock;
  return true;
}

u32 CFont::Lookup(u32 code) const {
  if (code > 0xFFFF) return kNoGlyph;
  if (code == 0x30FB) code = 0xB7;  // katakana middle dot draws as the middle dot
  if (code >= kIconBase && code - kIconBase < mIconCount) return kIconFlag | (code - kIconBase);
  const u32 page = code >> 8;
  const u32* entries = mEntries.data() + mPageStart[page];
  for (u32 i = 0; i < mPageCount[page]; ++i)
    if ((entries[i] & 0xFF) == (code & 0xFF)) return entries[i] >> 8;
  return kNoGlyph;
}

namespace {
u32 LookupText(const CFont& font, const char* character) {
  if (!character) return CFont::kNoGlyph;
  const char* p = character;
  return font.Lookup(DecodeUtf8(p, nullptr));
}
}  // namespace

bool CFont::HasGlyph(const char* character) const { return LookupText(*this, character) != kNoGlyph; }

s32 CFont::GetGlyphWidth(const char* character) const {
  const u32 g = LookupText(*this, character);
  if (g == kNoGlyph) return 0;
  return (g & kIconFlag) ? s32(IconWidth(g & ~kIconFlag)) : Width(g);
}

s32 CFont::GetGlyphHeight(const char* character) const {
  const u32 g = LookupText(*this, character);
  if (g == kNoGlyph) return 0;
  return (g & kIconFlag) ? s32(IconHeight(g & ~kIconFlag)) : Height(g);
}

s32 CFont::GetGlyphOffsetX(const char* character) const {
  const u32 g = LookupText(*this, character);
  return (g == kNoGlyph || (g & kIconFlag)) ? 0 : OffsetX(g);
}

s32 CFont::GetGlyphOffsetY(const char* character) const {
  const u32 g = LookupText(*this, character);
  if (g == kNoGlyph) return 0;
  return (g & kIconFlag) ? s32(IconHeight(g & ~kIconFlag)) : OffsetY(g);
}

s32 CFont::GetKerning(u32 first, u32 second) const {
  if (first >= 256 || !mKerningCount || mKerningStart[first] < 0) return 0;
  // A first glyph has at most 256 partners (both indices lie below 256): a longer run of records is
  // not walked beyond them, so a font cannot make every pair cost a walk over its whole table.
  const u32 start = u32(mKerningStart[first]);
  const u32 stop = mKerningCount - start > 256 ? start + 256 : mKerningCount;
  for (u32 i = start; i < stop; ++i) {
    const u8* r = mKerning + 8 * i;
    if (Load16(r) != first) break;
    if (Load16(r + 2) == second) return s32(s16(u16(Load16(r + 4))));
  }
  return 0;
}

void CFont::MeasureStep(TBox& box, u32 code, s32 y) const {
  const u32 g = Lookup(code);
  if (g == kNoGlyph) return;
  if (g & kIconFlag) {
    const s32 w = s32(IconWidth(g & ~kIconFlag));
    const s32 h = s32(IconHeight(g & ~kIconFlag));
    if (box.mPen < box.mMinX) box.mMinX = box.mPen;
    if (y - h < box.mMinY) box.mMinY = y - h;
    box.mPen += w;
    if (box.mPen > box.mMaxX) box.mMaxX = box.mPen;
    if (y > box.mMaxY) box.mMaxY = y;
    return;
  }
  const s32 left = box.mPen + OffsetX(g);
  const s32 top = y - OffsetY(g);
  if (left < box.mMinX) box.mMinX = left;
  if (top < box.mMinY) box.mMinY = top;
  if (left + Width(g) > box.mMaxX) box.mMaxX = left + Width(g);
  if (top + Height(g) > box.mMaxY) box.mMaxY = top + Height(g);
  box.mPen += GetAdvance(g);
}

CFont::TBox CFont::Measure(const char* text, const char* end, s32 x, s32 y) const {
  TBox box{x, y, x, y, x};
  if (!text) return box;
  const char* p = text;
  while ((end ? p < end : true) && *p) MeasureStep(box, DecodeUtf8(p, end), y);
  return box;
}

void CFont::DrawGlyph(u32 glyph, u32* dest, s32 stride, u32 colour) const {
  DrawGlyphClipped(glyph, dest, stride, colour, 0, 0, 0, 0);
}

void CFont::DrawGlyphClipped(u32 glyph, u32* dest, s32 stride, u32 colour, s32 skipLeft, s32 skipTop,
                             s32 skipRight, s32 skipBottom) const {
  if (glyph >= mCount || !dest) return;
  const s32 w = Width(glyph);
  const s32 h = Height(glyph);
  CBitReader bits(mData, mDataBits, Load32(mBitOffsets + 4 * glyph));
  colour &= 0x00FFFFFFu;
  for (s32 row = 0; row < h - skipBottom; ++row) {
    const bool drawn = row >= skipTop;
    for (s32 col = 0; col < w; ++col) {
      const u32 alpha = bits.Pixel();  // decoded even when clipped, so the stream stays in step
      if (alpha && drawn && col >= skipLeft && col < w - skipRight)
        dest[s64(row) * stride + col] = colour | alpha << 24;
    }
  }
}

void CFont::DrawCharacter(const char* character, u32* dest, s32 stride, u32 colour) const {
  const u32 g = LookupText(*this, character);
  if (g != kNoGlyph && !(g & kIconFlag)) DrawGlyph(g, dest, stride, colour);
}

void CFont::DrawIcon(u32 icon, u32* dest, s32 stride, s32 left, const TClip& clip) const {
  const s32 w = s32(IconWidth(icon));
  const s32 h = s32(IconHeight(icon));
  const u8* pixels = mIconData + 2 * u64(mIconStarts[icon]);
  for (s32 row = 0; row < h; ++row) {
    const s32 y = row - h;
    if (y < clip.mMinY || y > clip.mMaxY) continue;
    for (s32 col = 0; col < w; ++col) {
      const s32 x = left + col;
      if (x < clip.mMinX || x > clip.mMaxX) continue;
      const u32 v = Load16(pixels + 2 * (u64(row) * w + col));
      const u32 r = (v & 0xF) * 16, g = ((v >> 4) & 0xF) * 16, b = ((v >> 8) & 0xF) * 16, a = ((v >> 12) & 0xF) * 16;
      dest[s64(y) * stride + x] = r | g << 8 | b << 16 | a << 24;
    }
  }
}

void CFont::DrawText(const char* text, const char* end, u32* dest, s32 stride, const TClip& clip, float r, float g,
                     float b) const {
  if (!text || !dest) return;
  const u32 colour = u32(ToByte(r)) | u32(ToByte(g)) << 8 | u32(ToByte(b)) << 16;
  s32 pen = 0;
  u32 previous = kNoGlyph;
  const char* p = text;
  while ((end ? p < end : true) && *p) {
    const u32 glyph = Lookup(DecodeUtf8(p, end));
    if (glyph == kNoGlyph) {
      previous = kNoGlyph;
      continue;
    }
    if (glyph & kIconFlag) {
      DrawIcon(glyph & ~kIconFlag, dest, stride, pen, clip);
      pen += s32(IconWidth(glyph & ~kIconFlag));
      previous = kNoGlyph;
      continue;
    }
    if (previous < 256 && glyph < 256) pen += GetKerning(previous, glyph);
    previous = glyph;
    const s32 w = Width(glyph);
    const s32 h = Height(glyph);
    const s32 left = pen + OffsetX(glyph);
    const s32 top = -OffsetY(glyph);
    pen += GetAdvance(glyph);
    const s32 skipL = clip.mMinX > left ? clip.mMinX - left : 0;
    const s32 skipT = clip.mMinY > top ? clip.mMinY - top : 0;
    const s32 skipR = left + w - 1 > clip.mMaxX ? left + w - 1 - clip.mMaxX : 0;
    const s32 skipB = top + h - 1 > clip.mMaxY ? top + h - 1 - clip.mMaxY : 0;
    if (skipL + skipR >= w || skipT + skipB >= h) continue;
    // Offsets stay relative until a pixel is written: the glyph's corner may lie outside the image.
    u32* corner = dest + (s64(top) * stride + left);
    DrawGlyphClipped(glyph, corner, stride, colour, skipL, skipT, skipR, skipB);
  }
}

// ---- CFontManager ----

TFontRef CFontManager::LoadFile(const resFileId& file) const {
  if (!mResources) {
    Report("font %s: no resource manager", file.GetFullPath());
    return TFontRef();
  }
  const resRef resource = mResources->Load(file);
  const resLock lock(resource);
  if (lock.IsEmpty()) {
    Report("font %s: cannot be read", file.GetFullPath());
    return TFontRef();
  }
  TFontRef font(cfg::CreateObject<CFont>(0));
  if (!font) return font;
  font->SetName(qot::HashStringNS(file.GetFullPath()));
  if (!font->Load(lock)) return TFontRef();
  return font;
}

bool CFontManager::SetFont(s32 slot, const resFileId& file) {
  const TFontRef font = LoadFile(file);
  if (!font) return false;
  SetFont(slot, font);
  return true;
}

void CFontManager::SetFont(s32 slot, const TFontRef& font) {
  for (u32 i = 0; i < mSlots.size(); ++i) {
    if (mSlots[i].mSlot != slot) continue;
    mSlots[i].mFont = font;
    return;
  }
  TFontPair pair;
  pair.mSlot = slot;
  pair.mFont = font;
  mSlots.push_back(pair);
}

TFontRef CFontManager::GetFont(s32 slot) const {
  const TFontPair* pair = FindSlot(slot);
  return pair ? pair->mFont : TFontRef();
}

const CFontManager::TFontPair* CFontManager::FindSlot(s32 slot) const {
  for (u32 i = 0; i < mSlots.size(); ++i)
    if (mSlots[i].mSlot == slot) return &mSlots[i];
  return nullptr;
}

namespace {
// The first element whose page is not below page.
template <class T>
u32 LowerBound(const dtl::vector<T>& items, s32 page) {
  u32 lo = 0, hi = items.size();
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if (items[mid].mPage < page) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
}  // namespace

TFontRef CFontManager::GetPageFont(u32 code) {
  const s32 page = s32((code >> 8) & 0xFF);
  const u32 at = LowerBound(mPageFonts, page);
  if (at < mPageFonts.size() && mPageFonts[at].mPage == page) {
    mPageFonts[at].mStamp = mStamp;
    return mPageFonts[at].mFont;
  }
  const u32 file = LowerBound(mPageFiles, page);
  if (file < mPageFiles.size() && mPageFiles[file].mPage == page) {
    TPageFont entry;
    entry.mPage = page;
    entry.mFont = LoadFile(mPageFiles[file].mFile);
    if (!entry.mFont) return TFontRef();
    mPageFonts.insert(mPageFonts.begin() + at, entry);
    return entry.mFont;
  }
  if (code == 0x30FB) return GetPageFont(0xB7);
  if (code == 0x2019) return GetPageFont(0x27);
  return TFontRef();
}

void CFontManager::TrimPageFonts() {
  if (mResources)
    while (mResources->ReleaseUnused(-1) > 0) {
    }
  while (mPageFonts.size() > kMaxPageFonts) {
    u32 oldest = 0;
    for (u32 i = 1; i < mPageFonts.size(); ++i)
      if (mPageFonts[i].mStamp < mPageFonts[oldest].mStamp) oldest = i;
    mPageFonts.erase(mPageFonts.begin() + oldest);
  }
}

void CFontManager::Clear() {
  mPageFonts.clear();
  mPageFiles.clear();
  mSlots.clear();
}

}  // namespace qoz::gui
