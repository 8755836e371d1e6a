#pragma once
// How far an information display's grid scrolls and where a released drag comes to rest, and how far
// a finger may travel and still tap, from the screen's density.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::game::infodisplay {

// The display's modes: one item, or a grid that scrolls across or down.
enum EDisplayMode : s32 { MODE_SINGLE = 0, MODE_HORIZONTAL_GRID = 1, MODE_VERTICAL_GRID = 2 };

struct TScrollInput {
  s32 mMode = MODE_SINGLE;
  float mScaleX = 1.0f, mScaleY = 1.0f;    // the control's drawn size over its size
  float mWidth = 0.0f, mHeight = 0.0f;     // the control's size
  float mItemWidth = 0.0f, mItemHeight = 0.0f;  // "itemwidth", "itemheight" (0 or less: the control's)
  s32 mRowsToHide = -1;                    // lines the range covers; -1: as many as the items fill
  s32 mCount = 0;                          // the provider's items (0 without a provider)
  const GVec2<s32>* mSizes = nullptr;      // the built item sizes, in pixels
  u32 mSizeCount = 0;
};

struct TScrollLimits {
  float mMinimum = 0.0f;
  float mMaximum = 0.0f;
};

// A quarter item past the first item and a quarter item past the start of the last line.
TScrollLimits ComputeScrollLimits(const TScrollInput& input);

// The item boundary nearest to p along the scroll axis (0 for p at or above 0, with no items and in
// the single mode); p itself with snapping disabled.
float SnapOffset(float p, s32 mode, bool disableSnap, const GVec2<s32>* sizes, u32 count);

struct THitInput {
  s32 mMode = MODE_SINGLE;
  float mOffset = 0.0f;       // "offset" as drawn, in layout units
  float mDrawOffset = 0.0f;   // "drawoffset"
  float mScaleX = 1.0f, mScaleY = 1.0f;
  float mBoundWidth = 0.0f, mBoundHeight = 0.0f;  // the control's size as drawn
  float mItemWidth = 0.0f, mItemHeight = 0.0f;    // "itemwidth", "itemheight"
  const GVec2<s32>* mSizes = nullptr;
  u32 mSizeCount = 0;
};

// The item under (x, y), relative to the control, and the point inside it; -1 for none. The walk
// goes along the scroll axis only: in a grid of several items a line it finds the line's position.
s32 HitTest(const THitInput& input, s32 x, s32 y, s32& localX, s32& localY);

// Longest path of a touch that still counts as a tap: 8 pixels at 132 dots per inch.
float TapDistance(float dotsPerInch);
// The inertia multiplier: the game's "sliding_factor", or the density over 132 when that is 0.
float SlideSpeedFactor(float slidingFactor, float dotsPerInch);

}  // namespace qoz::game::infodisplay
