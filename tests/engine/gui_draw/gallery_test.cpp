// The carousel dock turned by keys and drags, its slot table and drawing; the activity and progress
// indicators drawn by the GUI and through the platform's records.
#include <algorithm>
#include <cmath>

#include "GuiDrawFixture.h"
#include "gui/CLayout.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CIndicators.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "sal/native_views.h"
#include "sal/platform.h"

namespace qoz::test {
namespace {

using gui::CDock;

constexpr s32 kWidth = 200, kHeight = 100;

class Gallery : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) Sizes()[name] = {40, 40};
    mSystem->Update();  // starts the step clock
  }
  gui::CLayout* LoadUi(const std::string& entries) {
    Write("g.ui", "{ .reference_width 200 .reference_height 100 .layout [ " + entries + " ] }");
    return mSystem->LoadLayout(NS("gallery"), resFileId("g.ui"));
  }
  template <class T>
  T* Find(gui::CLayout* layout, const char* name) {
    return layout ? dynamic_cast<T*>(layout->FindControl(NS(name))) : nullptr;
  }
  void Frame(u32 ms) {
    DrawNow() += ms;
    mSystem->Update();
    mSystem->Render();
  }
  static std::string Dock(const char* extra, float width = 200) {
    return "{ .type dock .name d .width " + std::to_string(width) + " .height 100 .items [ @\"a.png\" @\"b.png\" @\"c.png\" @\"d.png\" ] " +
           extra + " }";
  }
  // Item index and x of each drawn item, in drawing order.
  static std::vector<std::pair<s32, float>> Drawn(CDock* dock) {
    std::vector<std::pair<s32, float>> out;
    for (const CDock::TRenderItem& item : dock->ComputeRenderList()) out.push_back({item.mIndex, item.mX});
    return out;
  }
};

TEST_F(Gallery, TheSlotsShrinkTowardTheSidesAndFadeAtTheEnds) {
  CDock* dock = Find<CDock>(LoadUi(Dock(".valign bottom")), "d");
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->GetBoolProperty(gui::CControl::kPropFocusable));
  ASSERT_EQ(dock->GetItemCount(), 4u);
  // 200 wide, pictures 40 x 40, 16 apart: the centre and one side slot each way at 1 - 40/200.
  const auto& slots = dock->GetSlots();
  ASSERT_EQ(slots.size(), 3u);
  const float x[] = {28, 80, 140}, w[] = {32, 40, 32}, y[] = {68, 60, 68}, alpha[] = {0, 1, 0};
  const s32 offset[] = {-1, 0, 1};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(slots[i].mX, x[i]) << i;
    EXPECT_FLOAT_EQ(slots[i].mWidth, w[i]) << i;
    EXPECT_FLOAT_EQ(slots[i].mY, y[i]) << i;  // "bottom": the pictures stand on the bottom edge
    EXPECT_FLOAT_EQ(slots[i].mAlpha, alpha[i]) << i;
    EXPECT_EQ(slots[i].mOffset, offset[i]) << i;
  }
  // At rest the outer slots are fully transparent; the last item wraps in on the left, the centre
  // item is drawn last.
  const auto& list = dock->ComputeRenderList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].mIndex, 3);
  EXPECT_FLOAT_EQ(list[0].mAlpha, 0.0f);
  EXPECT_EQ(list[1].mIndex, 0);
  EXPECT_FLOAT_EQ(list[1].mAlpha, 1.0f);

  // The editor saves the items as it read them.
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  dock->SaveItems(root);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  const resLock saved = resLock(&flat).DictFind("items");
  ASSERT_EQ(saved.GetSize(), 4u);
  EXPECT_EQ(saved.Item(2u).AsFileId(resFileId()).GetFullPath(), std::string("c.png"));

  // A wider row gets more slots; a change of separation rebuilds the table.
  dock->SetFloatProperty(CDock::kSeparation, 4.0f, true);
  EXPECT_GT(dock->GetSlots().size(), 3u);
}

TEST_F(Gallery, ADockTooNarrowForASideSlotDrawsNothing) {
  CDock* dock = Find<CDock>(LoadUi(Dock("", 100)), "d");
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->GetSlots().size(), 1u);
  EXPECT_TRUE(dock->ComputeRenderList().empty());
  // Without items the row is empty and a drag does not move it.
  CDock* none = Find<CDock>(LoadUi("{ .type dock .name e .width 200 .height 100 }"), "e");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->ComputeRenderList().empty());
  none->OnTouchDown(100, 50, nullptr);
  EXPECT_TRUE(none->OnTouchMove(40, 50, nullptr));
  EXPECT_FLOAT_EQ(none->GetCurrentFloatProperty(CDock::kSelectedOption), 0.0f);
  Frame(33);
}

TEST_F(Gallery, KeysTurnTheRowThroughTheSlotsInBetween) {
  CDock* dock = Find<CDock>(LoadUi(Dock("")), "d");
  ASSERT_NE(dock, nullptr);
  Frame(33);
  EXPECT_TRUE(dock->OnKeyDown(CDock::kKeyRight));
  EXPECT_FALSE(dock->OnKeyUp(CDock::kKeyRight));
  EXPECT_FALSE(dock->OnKeyDown(3));
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), 1.0f);
  // Half way through the slide every item sits between its two slots: item 1 moves in from the right.
  Frame(100);
  const float s = dock->GetCurrentFloatProperty(CDock::kSelectedOption);
  ASSERT_GT(s, 0.0f);
  ASSERT_LT(s, 1.0f);
  const float t = 1.0f - s;
  auto drawn = Drawn(dock);
  ASSERT_EQ(drawn.size(), 2u);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn[0].first, 0);
  EXPECT_NEAR(drawn[0].second, (1 - t) * 28 + t * 80, 1e-3);
  EXPECT_EQ(drawn[1].first, 1);
  EXPECT_NEAR(drawn[1].second, (1 - t) * 80 + t * 140, 1e-3);
  Frame(300);
  EXPECT_FLOAT_EQ(dock->GetCurrentFloatProperty(CDock::kSelectedOption), 1.0f);
  drawn = Drawn(dock);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn.back(), std::make_pair(1, 80.0f));

  // Wrapping round: left of 0 is the last item.
  dock->SetFloatProperty(CDock::kSelectedOption, 0.0f, true);
  Frame(33);
  EXPECT_TRUE(dock->OnKeyDown(CDock::kKeyLeft));
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), -1.0f);
  Frame(300);
  EXPECT_FLOAT_EQ(dock->GetCurrentFloatProperty(CDock::kSelectedOption), -1.0f);
  EXPECT_EQ(Drawn(dock).back(), std::make_pair(3, 80.0f));
}

TEST_F(Gallery, WithoutWrappingTheEndsHold) {
  CDock* dock = Find<CDock>(LoadUi(Dock(".wraparround false")), "d");
  ASSERT_NE(dock, nullptr);
  // Key 14 at the first item is taken but does not move; key 15 at the last likewise.
  EXPECT_TRUE(dock->OnKeyDown(CDock::kKeyLeft));
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), 0.0f);
  dock->SetFloatProperty(CDock::kSelectedOption, 3.0f, true);
  EXPECT_TRUE(dock->OnKeyDown(CDock::kKeyRight));
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), 3.0f);
  // No item left of the first: only the centre and right neighbours are drawn.
  dock->SetFloatProperty(CDock::kSelectedOption, 0.0f, true);
  EXPECT_EQ(Drawn(dock).size(), 1u);

  // Dragging right from the first item (toward nothing) leaves the selection alone.
  dock->OnTouchDown(100, 50, nullptr);
  EXPECT_TRUE(dock->OnTouchMove(130, 50, nullptr));
  EXPECT_FLOAT_EQ(dock->GetCurrentFloatProperty(CDock::kSelectedOption), 0.0f);
  EXPECT_TRUE(dock->OnTouchUp(130, 50, nullptr));
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), 0.0f);
}

TEST_F(Gallery, ADragFollowsTheFingerAndSettlesOnTheNearestItem) {
  CDock* dock = Find<CDock>(LoadUi(Dock("")), "d");
  ASSERT_NE(dock, nullptr);
  Frame(33);
  dock->OnTouchDown(150, 50, nullptr);
  // Two steps per picture width: 14 pixels left is 0.7 of an item.
  EXPECT_TRUE(dock->OnTouchMove(136, 50, nullptr));
  EXPECT_NEAR(dock->GetCurrentFloatProperty(CDock::kSelectedOption), 0.7f, 1e-5);
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), 1.0f);
  EXPECT_TRUE(dock->OnTouchMove(130, 50, nullptr));
  EXPECT_NEAR(dock->GetCurrentFloatProperty(CDock::kSelectedOption), 1.0f, 1e-5);
  EXPECT_TRUE(dock->OnTouchUp(130, 50, nullptr));
  Frame(300);
  EXPECT_FLOAT_EQ(dock->GetCurrentFloatProperty(CDock::kSelectedOption), 1.0f);

  // A touch that hardly moved settles on the target, not on where the row shows.
  dock->SetFloatProperty(CDock::kSelectedOption, 2.0f, false);
  Frame(60);
  dock->OnTouchDown(100, 50, nullptr);
  dock->OnTouchUp(103, 50, nullptr);
  EXPECT_FLOAT_EQ(dock->GetFloatProperty(CDock::kSelectedOption), 2.0f);
}

TEST_F(Gallery, TheCentreItemIsDrawnFullSizeAndTheOuterOnesFaded) {
  ASSERT_NE(Find<CDock>(LoadUi("{ .type staticrect .name back .width 200 .height 100 .mode plain .bgcolor [ 0 0 0 255 ] } " +
                               Dock("")),
                        "d"),
            nullptr);
  Frame(33);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(At(frame, 100, 50).b, 200);   // the centre picture, 80..120 x 30..70
  EXPECT_GT(At(frame, 82, 32).b, 200);
  EXPECT_LT(At(frame, 77, 50).b, 30);     // separation
  EXPECT_LT(At(frame, 40, 50).b, 30);     // the left slot's picture is transparent at rest
  EXPECT_LT(At(frame, 155, 50).b, 30);
}

// ---- indicators ----

TEST_F(Gallery, TheSpinnerTurnsEveryStepAndWrapsOnce) {
  gui::CLayout* layout = LoadUi(
      "{ .type activity .name a .width 40 .height 40 .image @\"a.png\" .speed 2 .offset 1 }"
      "{ .type activity .name still .x 50 .width 40 .height 40 .image @\"a.png\" .speed 0 .offset 0.5 }");
  auto* a = Find<gui::CActivityIndicator>(layout, "a");
  auto* still = Find<gui::CActivityIndicator>(layout, "still");
  ASSERT_TRUE(a && still);
  EXPECT_FLOAT_EQ(a->GetAngle(), 1.0f);
  EXPECT_FLOAT_EQ(a->GetForeground().mOffsetX, 20.0f);
  const float expected[] = {3.0f, 5.0f, 7.0f - 6.2831855f, 9.0f - 6.2831855f};
  for (float e : expected) {
    Frame(33);
    EXPECT_NEAR(a->GetAngle(), e, 1e-5);
  }
  EXPECT_FLOAT_EQ(still->GetAngle(), 0.5f);
}

// The angle is a float summed every step: turning backwards, or faster than a turn a step, it must
// still come back into one turn instead of running off (losing its precision, or reaching infinity).
TEST_F(Gallery, ASpinnerTurningBackwardsOrVeryFastStaysWithinOneTurn) {
  gui::CLayout* layout = LoadUi(
      "{ .type activity .name back .width 40 .height 40 .image @\"a.png\" .speed -2 .offset 0 }"
      "{ .type activity .name fast .x 50 .width 40 .height 40 .image @\"a.png\" .speed 20 .offset 0 }"
      "{ .type activity .name huge .x 100 .width 40 .height 40 .image @\"a.png\" .speed 300000000000000000000000000000000000000.0 .offset 0 }");
  auto* back = Find<gui::CActivityIndicator>(layout, "back");
  auto* fast = Find<gui::CActivityIndicator>(layout, "fast");
  auto* huge = Find<gui::CActivityIndicator>(layout, "huge");
  ASSERT_TRUE(back && fast && huge);
  const float turn = 6.2831855f;
  for (u32 i = 1; i <= 40; ++i) {
    Frame(33);
    for (auto* a : {back, fast, huge}) {
      EXPECT_TRUE(std::isfinite(a->GetAngle())) << i;
      EXPECT_LE(std::fabs(a->GetAngle()), turn) << i;
    }
  }
  // Still the same turn: -2 a step for 40 steps, 20 a step likewise, seen modulo a whole turn.
  EXPECT_NEAR(std::remainder(back->GetAngle() + 80.0, double(turn)), 0.0, 1e-3);
  EXPECT_NEAR(std::remainder(fast->GetAngle() - 800.0, double(turn)), 0.0, 1e-3);
}

TEST_F(Gallery, TheBarFillsItsFractionAndReloadsAChangedPicture) {
  gui::CLayout* layout = LoadUi(
      "{ .type staticrect .name back .width 200 .height 100 .mode plain .bgcolor [ 0 0 0 255 ] }"
      "{ .type progress .name p .width 200 .height 40 .image @\"a.png\" .barprogress 0.25 .barsize 10 }"
      "{ .type progress .name full .y 60 .width 100 .height 40 .image @\"a.png\" }");
  auto* p = Find<gui::CProgressIndicator>(layout, "p");
  ASSERT_NE(p, nullptr);
  Frame(33);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // A quarter of 200 wide, 10 high about the middle (15..25).
  EXPECT_GT(At(frame, 10, 20).b, 200);
  EXPECT_GT(At(frame, 48, 16).b, 200);
  EXPECT_LT(At(frame, 52, 20).b, 30);
  EXPECT_LT(At(frame, 10, 12).b, 30);
  // The default 16.0 is sixteen widths, clipped to the control.
  EXPECT_GT(At(frame, 98, 80).b, 200);
  EXPECT_LT(At(frame, 102, 80).b, 30);

  Sizes()["bar8.png"] = {8, 8};
  guiSpriteProp b;
  b.mFile = resFileId("bar8.png");
  p->SetSpriteProperty(gui::CIndicatorBase::kImage, b);
  Frame(33);
  EXPECT_FLOAT_EQ(p->GetForeground().mWidth, 8.0f);
}

TEST_F(Gallery, NativeIndicatorsDrawThePlatformsRecordInItsPlace) {
  gui::CLayout* layout = LoadUi(
      "{ .type staticrect .name back .width 200 .height 100 .mode plain .bgcolor [ 0 0 0 255 ] }"
      "{ .type activity .name a .width 40 .height 40 .image @\"a.png\" .native true .speed 1 .offset 0 }"
      "{ .type progress .name p .x 50 .width 100 .height 40 .image @\"a.png\" .native true .barsize 10 }");
  auto* a = Find<gui::CActivityIndicator>(layout, "a");
  auto* p = Find<gui::CProgressIndicator>(layout, "p");
  ASSERT_TRUE(a && p);
  ASSERT_NE(a->GetNativeView(), nullptr);
  ASSERT_NE(p->GetNativeView(), nullptr);
  EXPECT_TRUE(sal::IsActivityIndicatorAnimating(a->GetNativeView()));
  // The record keeps 0..1 only: the default 16.0 leaves the bar empty.
  Frame(33);
  EXPECT_FLOAT_EQ(sal::GetProgress(p->GetNativeView()), 0.0f);
  EXPECT_FLOAT_EQ(a->GetAngle(), 1.0f);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_LT(At(frame, 55, 20).b, 30);
  EXPECT_GT(At(frame, 20, 20).b, 200);  // the spinner drawn in the indicator's place

  p->SetFloatProperty(gui::CProgressIndicator::kBarProgress, 0.5f, true);
  Frame(33);
  EXPECT_FLOAT_EQ(sal::GetProgress(p->GetNativeView()), 0.5f);
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(At(frame, 95, 20).b, 200);
  EXPECT_LT(At(frame, 105, 20).b, 30);

  // Hidden with the other views laid over the game.
  sal::HideNativeViews(1);
  Frame(33);
  ASSERT_TRUE(Draw(frame));
  EXPECT_LT(At(frame, 20, 20).b, 30);
  EXPECT_LT(At(frame, 95, 20).b, 30);
  sal::HideNativeViews(0);
  Frame(33);
}

}  // namespace
}  // namespace qoz::test
