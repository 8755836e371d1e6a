#pragma once
// CGuiTextHandler: the texture page debug text is drawn from. One of two built-in bitmap fonts is
// rasterised into a 256 x 256 page, one fixed-size cell per character code, with an outline or a
// shadow around the glyph pixels; the handler records each character's cell corner and page.
//
// The page is named after the font settings (mode, effect colour, effect) and found by that name, so
// debug objects with equal settings share one texture. Its loader rebuilds it from the settings held
// by the texture itself, so a reload after a context loss needs no handler to be alive.
#include "gal/CTexture.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CGuiTextHandler {
 public:
  static constexpr u32 kPageSize = 256;

  // What the page is built from (the loader's argument).
  struct TSettings {
    s32 mMode = 0;
    s32 mEffect = 0;
    float mEffectColour[4] = {0, 0, 0, 0};  // 0 to 255; only r, g and b are used
  };

  CGuiTextHandler() = default;
  CGuiTextHandler(const CGuiTextHandler&) = delete;
  CGuiTextHandler& operator=(const CGuiTextHandler&) = delete;

  // One-time set-up: mode 1 selects font A, any other font B; effect 0 none, 1 outline, other values
  // a shadow. False (nothing changes) when already set up.
  bool InitText(s32 mode, const GColor<float>& effectColour, s32 effect);
  // Rasterises the page and finds or creates its texture.
  void BuildAtlas();

  bool IsInitialised() const { return mInitialised != 0; }
  u32 GetCellWidth() const { return mCellWidth; }
  u32 GetCellHeight() const { return mCellHeight; }
  u32 GetPageWidth() const { return mPageWidth; }
  u32 GetPageHeight() const { return mPageHeight; }
  // The top-left corner of the character's cell divided by the page size.
  const GVec2<float>& GetCellCoords(u8 c) const { return mCellCoords[c]; }
  u32 GetPage(u8 c) const { return mPageOfChar[c]; }
  u32 GetPageCount() const { return mPages.size(); }
  gal::CTexture* GetPageTexture(u32 page) const { return page < mPages.size() ? mPages[page].get() : nullptr; }

  // The page's texture name for these settings.
  static qot::HashStringNS MakeTextureName(const TSettings& settings);
  // The page's pixels (kPageSize x kPageSize, 32 bits each, rows growing upwards inside a cell) with
  // the effect applied; the cell size follows the settings' font.
  static bool BuildPixels(const TSettings& settings, dtl::vector<u32>& pixels);
  // Cell size of the settings' font: the largest glyph plus 2 columns and 3 rows.
  static void CellSize(s32 mode, u32& width, u32& height);
  // The texture loader: rebuilds and uploads the page from the TSettings it was given.
  static bool OnTextureReload(gal::CResource* resource, const dtl::any& argument);

 private:
  u8 mInitialised = 0;
  dtl::vector<gal::CTexture::TRef> mPages;
  GVec2<float> mCellCoords[256];
  u32 mPageOfChar[256] = {};
  u32 mCellWidth = 0, mCellHeight = 0;
  u32 mPageWidth = 0, mPageHeight = 0;
  TSettings mSettings;
};

}  // namespace qoz::gfx
