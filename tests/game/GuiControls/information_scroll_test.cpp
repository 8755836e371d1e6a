// How far an information display scrolls and where a drag comes to rest: limits a quarter item past
// either end, "rows_to_hide", snapping to item boundaries, and the tap distance from the density.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GuiControls/InformationDisplayScroll.h"

namespace qoz::test {
namespace {

using namespace game::infodisplay;

// A vertical list of ten items 40 high in a control 100 x 120.
TScrollInput List(const std::vector<GVec2<s32>>& sizes, s32 rows = -1) {
  TScrollInput in;
  in.mMode = MODE_VERTICAL_GRID;
  in.mWidth = 100, in.mHeight = 120;
  in.mItemHeight = 40;
  in.mRowsToHide = rows;
  in.mCount = s32(sizes.size());
  in.mSizes = sizes.data();
  in.mSizeCount = u32(sizes.size());
  return in;
}

TEST(InformationScroll, LimitsReachAQuarterItemPastEitherEnd) {
  const std::vector<GVec2<s32>> sizes(10, GVec2<s32>(100, 40));
  struct TCase {
    s32 rows;
    float minimum;
  } cases[] = {// every item but the last: the start of the last line; a huge count stops at the items built
               {-1, -370.0f}, {2, -50.0f}, {1, -10.0f}, {0, -10.0f}, {-7, -10.0f}, {2147483647, -410.0f}};
  for (const TCase& c : cases) {
    const TScrollLimits limits = ComputeScrollLimits(List(sizes, c.rows));
    EXPECT_EQ(limits.mMaximum, 10.0f) << c.rows;
    EXPECT_EQ(limits.mMinimum, c.minimum) << c.rows;
  }
  // Two items a line: five lines, the sum covers items 0 to 3 (as built, item by item).
  TScrollInput two = List(sizes);
  two.mItemWidth = 50;
  EXPECT_EQ(ComputeScrollLimits(two).mMinimum, -170.0f);
  // A horizontal grid steps by item widths, with lines as tall as the control allows.
  const std::vector<GVec2<s32>> wide(4, GVec2<s32>(60, 40));
  TScrollInput across = List(wide);
  across.mMode = MODE_HORIZONTAL_GRID;
  across.mItemWidth = 60;
  const TScrollLimits a = ComputeScrollLimits(across);
  EXPECT_EQ(a.mMaximum, 15.0f);
  EXPECT_EQ(a.mMinimum, -60.0f - 15.0f);  // three a line (120 / 40): two lines, item 0 summed
  // Without a provider nothing is summed.
  TScrollInput none = List(sizes);
  none.mCount = 0;
  EXPECT_EQ(ComputeScrollLimits(none).mMinimum, -10.0f);
}

TEST(InformationScroll, ReleasedDragsRestOnItemBoundaries) {
  const std::vector<GVec2<s32>> sizes(10, GVec2<s32>(60, 40));
  struct TCase {
    s32 mode;
    float p, rest;
  } cases[] = {
      {MODE_VERTICAL_GRID, -50, -40},   {MODE_VERTICAL_GRID, -70, -80},   {MODE_VERTICAL_GRID, -15, 0},
      {MODE_VERTICAL_GRID, 5, 0},       {MODE_VERTICAL_GRID, -1e9f, -400}, {MODE_HORIZONTAL_GRID, -31, -60},
      {MODE_HORIZONTAL_GRID, -29, 0},   {MODE_SINGLE, -100, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SnapOffset(c.p, c.mode, false, sizes.data(), u32(sizes.size())), c.rest) << c.mode << " " << c.p;
  EXPECT_TRUE(std::signbit(SnapOffset(5, MODE_VERTICAL_GRID, false, sizes.data(), 10)));
  EXPECT_EQ(SnapOffset(-33, MODE_VERTICAL_GRID, true, sizes.data(), 10), -33.0f);
  EXPECT_EQ(SnapOffset(-33, MODE_VERTICAL_GRID, false, nullptr, 0), 0.0f);
}

TEST(InformationScroll, TapDistanceAndInertiaFollowTheDensity) {
  EXPECT_EQ(TapDistance(132), 8.0f);
  EXPECT_EQ(TapDistance(264), 16.0f);
  EXPECT_EQ(TapDistance(NAN), 0.0f);
  EXPECT_EQ(SlideSpeedFactor(0, 264), 2.0f);
  EXPECT_EQ(SlideSpeedFactor(0.5f, 264), 0.5f);
}

}  // namespace
}  // namespace qoz::test
namespace qoz::test {
namespace {

TEST(InformationScroll, HitTestWalksTheItemsAlongTheScrollAxis) {
  const std::vector<GVec2<s32>> sizes = {{100, 40}, {100, 30}, {100, 40}};
  THitInput in;
  in.mMode = MODE_VERTICAL_GRID;
  in.mBoundWidth = 100, in.mBoundHeight = 120;
  in.mItemHeight = 40;
  in.mSizes = sizes.data();
  in.mSizeCount = u32(sizes.size());
  struct TCase {
    float offset;
    s32 x, y, item, lx, ly;
  } cases[] = {
      {0, 10, 5, 0, 10, 5},   {0, 10, 45, 1, 10, 5},  {0, 150, 75, 2, 99, 5}, {0, -4, -9, 0, 0, 0},
      {-30, 5, 15, 1, 5, 5},  {0, 5, 110, -1, 0, 0},  {-1e12f, 5, 5, -1, 0, 0},
  };
  for (const TCase& c : cases) {
    in.mOffset = c.offset;
    s32 lx = -7, ly = -7;
    EXPECT_EQ(HitTest(in, c.x, c.y, lx, ly), c.item) << c.x << "," << c.y;
    if (c.item >= 0) EXPECT_EQ(lx, c.lx) << c.x << "," << c.y;
    if (c.item >= 0) EXPECT_EQ(ly, c.ly) << c.x << "," << c.y;
  }
  // Across: widths, with the draw offset; no item height, or no items, hits nothing.
  in.mMode = MODE_HORIZONTAL_GRID;
  in.mOffset = 0;
  in.mDrawOffset = 20;
  s32 lx = 0, ly = 0;
  EXPECT_EQ(HitTest(in, 130, 300, lx, ly), 1);
  EXPECT_EQ(lx, 10);
  EXPECT_EQ(ly, 119);  // held to the lines the height holds
  in.mItemHeight = 0;
  EXPECT_EQ(HitTest(in, 130, 10, lx, ly), -1);
  in.mItemHeight = 40;
  in.mSizeCount = 0;
  EXPECT_EQ(HitTest(in, 130, 10, lx, ly), -1);
}

}  // namespace
}  // namespace qoz::test
