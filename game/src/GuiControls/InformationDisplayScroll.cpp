#include "GuiControls/InformationDisplayScroll.h"

#include <cmath>

namespace qoz::game::infodisplay {
namespace {

constexpr float kReferenceDpi = 132.0f;

s32 Along(const GVec2<s32>& size, s32 mode) { return mode == MODE_HORIZONTAL_GRID ? size.x : size.y; }

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

TScrollLimits ComputeScrollLimits(const TScrollInput& in) {
  TScrollLimits limits;
  const float iw = in.mItemWidth > 0.0f ? Finite(in.mScaleX * in.mItemWidth) : in.mWidth;
  const float ih = in.mItemHeight > 0.0f ? Finite(in.mScaleY * in.mItemHeight) : in.mHeight;
  const bool across = in.mMode == MODE_HORIZONTAL_GRID;
  const float span = across ? in.mHeight : in.mWidth;
  const float cell = across ? ih : iw;
  // Items side by side on one line: at least one, and a count that fits 64 bits whatever the sizes.
  double perLine = cell > 0.0f ? std::floor(double(span) / double(cell)) : 1.0;
  if (!(perLine >= 1.0)) perLine = 1.0;
  if (perLine > 2147483647.0) perLine = 2147483647.0;
  const float step = across ? iw : ih;
  s64 lines = 0;
  if (in.mRowsToHide != -1) lines = in.mRowsToHide;
  else if (in.mCount > 0) lines = (s64(in.mCount) + s64(perLine) - 1) / s64(perLine);
  // Items 0 to lines - 2, never past the items built.
  double sum = 0.0;
  if (in.mSizes)
    for (s64 i = 0; i + 1 < lines && u64(i) < in.mSizeCount; ++i) sum += Along(in.mSizes[i], in.mMode);
  limits.mMaximum = Finite(step / 4.0f);
  limits.mMinimum = Finite(float(-sum - double(step) / 4.0));
  return limits;
}

float SnapOffset(float p, s32 mode, bool disableSnap, const GVec2<s32>* sizes, u32 count) {
  if (disableSnap) return p;
  if (!sizes || count == 0) return 0.0f;
  if ((mode != MODE_HORIZONTAL_GRID && mode != MODE_VERTICAL_GRID) || !(p < 0.0f)) return -0.0f;
  double s = 0.0;
  for (u32 i = 0; i < count; ++i) {
    const s32 size = Along(sizes[i], mode);
    if (!(double(p) + s < -double(size / 2))) break;
    s += size;
  }
  return float(-s);
}

namespace {

s32 TruncToInt(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : s32(-2147483647 - 1);
  if (value >= 2147483647.0) return 2147483647;
  return s32(value);
}

s32 Min(s64 a, s64 b) { return s32(a < b ? a : b); }

}  // namespace

s32 HitTest(const THitInput& in, s32 x, s32 y, s32& localX, s32& localY) {
  localX = localY = 0;
  const s64 o = TruncToInt(double(in.mOffset) * double(in.mScaleX));
  const s64 d0 = TruncToInt(in.mDrawOffset);
  const s64 ih = TruncToInt(double(in.mItemHeight) * double(in.mScaleY));
  if (ih == 0 || !in.mSizes || in.mSizeCount == 0) return -1;
  s64 u = 0, v = 0;
  u32 i = 0;
  if (in.mMode == MODE_HORIZONTAL_GRID) {
    s64 perLine = TruncToInt(double(in.mBoundHeight) / double(ih));
    if (perLine < 1) perLine = 1;
    u = s64(x) - o - d0;
    if (u < 0) u = 0;
    v = y < 0 ? 0 : Min(y, ih * perLine - 1);
    while (i < in.mSizeCount && u >= in.mSizes[i].x) u -= in.mSizes[i++].x;
  } else {
    const s64 iw = TruncToInt(double(in.mItemWidth) * double(in.mScaleX));
    // An item as wide as the control when "itemwidth" leaves it to the control: the point keeps its x.
    s64 across = TruncToInt(in.mBoundWidth);
    if (iw != 0) {
      s64 perLine = TruncToInt(double(in.mBoundWidth) / double(iw));
      if (perLine < 1) perLine = 1;
      across = iw * perLine;
    }
    u = x < 0 ? 0 : Min(x, across - 1);
    if (u < 0) u = 0;
    v = s64(y) - o - d0;
    if (v < 0) v = 0;
    while (i < in.mSizeCount && v >= in.mSizes[i].y) v -= in.mSizes[i++].y;
  }
  if (i >= in.mSizeCount) return -1;
  localX = s32(u);
  localY = s32(v);
  return s32(i);
}

float TapDistance(float dotsPerInch) { return Finite(dotsPerInch * 8.0f / kReferenceDpi); }

float SlideSpeedFactor(float slidingFactor, float dotsPerInch) {
  if (slidingFactor != 0.0f && std::isfinite(slidingFactor)) return slidingFactor;
  return Finite(dotsPerInch / kReferenceDpi);
}

}  // namespace qoz::game::infodisplay
