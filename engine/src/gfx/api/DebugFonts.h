#pragma once
// The two bitmap fonts debug text is drawn with, one glyph per character code 0 to 255.
#include "qot/types.h"

namespace qoz::gfx::debugfont {

// Rows are stored from the bottom row up, one byte each, the most significant bit the leftmost
// pixel. A width or height of 0 means no glyph. The y offset is how far the bottom row lies below the
// baseline (negative for raised marks).
struct TGlyph {
  s32 mWidth = 0;
  s32 mHeight = 0;
  s32 mOffsetX = 0;
  s32 mOffsetY = 0;
  s32 mAdvance = 0;
  u8 mRows[16] = {};
};

// Font A (mode 1): letters 7 x 10, cells 11 x 18. Font B (every other mode): letters 6 x 9, cells
// 10 x 16. The tables are built once and never change.
const TGlyph* FontA();
const TGlyph* FontB();

}  // namespace qoz::gfx::debugfont
