#include "gfx/api/CGuiTextHandler.h"

#include <cstdio>
#include <cstring>

#include "gal/gles20/TMipEntry.h"
#include "gfx/api/DebugFonts.h"
#include "qot/hash/hash.h"

namespace qoz::gfx {

namespace {

constexpr u32 kInk = 0xFFFFFFFFu;

bool Rasterised(u32 code) { return code < 128 || code > 159; }

const debugfont::TGlyph* Font(s32 mode) { return mode == 1 ? debugfont::FontA() : debugfont::FontB(); }

// Walks the cells of the page in character order, calling visit(code, x, y) with each cell's corner.
template <class F>
void ForEachCell(u32 cellW, u32 cellH, const F& visit) {
  u32 x = 0, y = 0;
  for (u32 code = 0; code < 256; ++code) {
    visit(code, x, y);
    x += cellW;
    // A row takes every cell that still fits: 25 cells of 10 and 23 of 11 to the 256 columns.
    if (s64(CGuiTextHandler::kPageSize) - s64(x) < s64(cellW)) {
      x = 0;
      y += cellH;
    }
  }
}

void ApplyEffect(dtl::vector<u32>& pixels, s32 effect, u32 colour, u32 cellW) {
  if (effect == 0 || cellW == 0) return;
  const s32 n = s32(CGuiTextHandler::kPageSize);
  const auto at = [&](s32 j, s32 i) -> u32& { return pixels[u32(j) * u32(n) + u32(i)]; };
  const auto inked = [&](s32 j, s32 i) { return j >= 0 && j < n && i >= 0 && i < n && at(j, i) == kInk; };
  // Horizontal neighbours stay inside the pixel's own cell; vertical ones inside the page.
  const auto paint = [&](s32 j, s32 i, s32 fromI) {
    if (j < 0 || j >= n || i < 0 || i >= n) return;
    if (u32(i) / cellW != u32(fromI) / cellW) return;
    if (at(j, i) == 0) at(j, i) = colour;
  };
  for (s32 i = 0; i < n; ++i)
    for (s32 j = 0; j < n; ++j) {
      if (at(j, i) != kInk) continue;
      if (effect == 1) {
        for (s32 dj = -1; dj <= 1; ++dj)
          for (s32 di = -1; di <= 1; ++di) paint(j + dj, i + di, i);
      } else {
        paint(j - 1, i + 1, i);
        if (inked(j + 1, i)) paint(j, i + 1, i);
        if (inked(j, i - 1)) paint(j - 1, i, i);
      }
    }
}

u32 EffectPixel(const float colour[4]) {
  const auto channel = [](float c) -> u32 {
    // Integer part of a value meant to lie in 0 to 255; anything else is held to that range.
    if (!(c > 0.0f)) return 0;
    return c >= 255.0f ? 255u : u32(c);
  };
  return channel(colour[0]) | channel(colour[1]) << 8 | channel(colour[2]) << 16 | 0xFFu << 24;
}

}  // namespace

void CGuiTextHandler::CellSize(s32 mode, u32& width, u32& height) {
  const debugfont::TGlyph* font = Font(mode);
  s32 w = 0, h = 0;
  for (u32 code = 0; code < 256; ++code) {
    if (!Rasterised(code)) continue;
    if (font[code].mWidth > w) w = font[code].mWidth;
    if (font[code].mHeight > h) h = font[code].mHeight;
  }
  width = u32(w + 2);
  height = u32(h + 3);
}

bool CGuiTextHandler::InitText(s32 mode, const GColor<float>& effectColour, s32 effect) {
  if (mInitialised || !mPages.empty()) return false;
  mSettings.mMode = mode;
  mSettings.mEffect = effect;
  const float colour[4] = {effectColour.r, effectColour.g, effectColour.b, effectColour.a};
  std::memcpy(mSettings.mEffectColour, colour, sizeof(colour));
  mPageWidth = mPageHeight = kPageSize;
  mInitialised = 1;
  if (!mPages.push_back(gal::CTexture::TRef())) return false;
  CellSize(mode, mCellWidth, mCellHeight);
  BuildAtlas();
  return true;
}

bool CGuiTextHandler::BuildPixels(const TSettings& settings, dtl::vector<u32>& pixels) {
  if (!pixels.resize(kPageSize * kPageSize, 0u)) return false;
  const debugfont::TGlyph* font = Font(settings.mMode);
  u32 cellW = 0, cellH = 0;
  CellSize(settings.mMode, cellW, cellH);
  s32 minY = 99;
  for (u32 code = 0; code < 256; ++code)
    if (Rasterised(code) && font[code].mWidth && font[code].mHeight && font[code].mOffsetY < minY)
      minY = font[code].mOffsetY;
  ForEachCell(cellW, cellH, [&](u32 code, u32 x, u32 y) {
    const debugfont::TGlyph& g = font[code];
    if (!Rasterised(code) || g.mWidth <= 0 || g.mHeight <= 0) return;
    for (s32 r = 0; r < g.mHeight && r < 16; ++r)
      for (s32 c = 0; c < g.mWidth && c < s32(cellW) && c < 8; ++c) {
        if (!(g.mRows[r] & (0x80 >> c))) continue;
        const s64 px = s64(x) + 2 + c, py = s64(y) + r - g.mOffsetY - 4 - minY;
        if (px < 0 || py < 0 || px >= s64(kPageSize) || py >= s64(kPageSize)) continue;
        pixels[u32(py) * kPageSize + u32(px)] = kInk;
      }
  });
  ApplyEffect(pixels, settings.mEffect, EffectPixel(settings.mEffectColour), cellW);
  return true;
}

qot::HashStringNS CGuiTextHandler::MakeTextureName(const TSettings& settings) {
  // The mode is part of the name: two fonts under one name would share the page of whichever was
  // built first.
  char text[96];
  std::snprintf(text, sizeof(text), "CGuiTextHandler::InitText_%u_%u_%u", qot::Crc32(&settings.mMode, 4),
                qot::Crc32(settings.mEffectColour, 16), qot::Crc32(&settings.mEffect, 4));
  return qot::HashStringNS(text);
}

bool CGuiTextHandler::OnTextureReload(gal::CResource* resource, const dtl::any& argument) {
  const TSettings* settings = argument.get<TSettings>();
  if (!resource || !settings) return false;
  if (resource->IsLoaded()) return true;
  dtl::vector<u32> pixels;
  if (!BuildPixels(*settings, pixels)) return false;
  gal::gles20::TMipEntry entry;
  entry.mBegin = reinterpret_cast<const u8*>(pixels.data());
  entry.mEnd = entry.mBegin + pixels.size() * 4;
  // Nearest filtering keeps the font's pixels sharp; clamped at the page's edges.
  return static_cast<gal::CTexture*>(resource)->Setup2D(kPageSize, kPageSize, 1, 2, 0, 0, 0, 0, 1.0f, &entry);
}

void CGuiTextHandler::BuildAtlas() {
  ForEachCell(mCellWidth, mCellHeight, [&](u32 code, u32 x, u32 y) {
    mPageOfChar[code] = 0;
    mCellCoords[code] = GVec2<float>(float(x) / float(mPageWidth), float(y) / float(mPageHeight));
  });
  if (mPages.empty() && !mPages.push_back(gal::CTexture::TRef())) return;
  const qot::HashStringNS name = MakeTextureName(mSettings);
  if (gal::CTexture* existing = gal::CTexture::Find(name)) {
    mPages[0] = gal::CTexture::TRef(existing);
    return;
  }
  mPages[0] = gal::CTexture::Create(name, gal::TResourceLoader(&CGuiTextHandler::OnTextureReload),
                                    dtl::any(mSettings), true);
}

}  // namespace qoz::gfx
