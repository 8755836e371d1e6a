// A chooser strip, a slider and a drop-down label with its list drawn offscreen with the game's
// 20 pixel font and read back.
#include <fstream>
#include <iterator>

#include "GuiDrawFixture.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/widgets/CDropDown.h"
#include "sal/platform.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 160, kHeight = 120;

class ChooserDraw : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
    Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
  }
  void TearDown() override {
    mSystem->GetFontManager()->Clear();
    GuiOffscreenTest::TearDown();
  }
  int Count(const std::vector<u8>& rgba, int x0, int y0, int x1, int y1, TRGB c) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const TRGB p = At(rgba, x, y);
        n += std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40;
      }
    return n;
  }
};

TEST_F(ChooserDraw, StripSliderAndDropDownDrawWhereTheyShould) {
  Write("c.ui", R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .width 160 .height 120 .mode plain .bgcolor [ 0 0 0 255 ] }
    { .type chooser .name c .width 160 .height 30 .optionwidth 80 .selectedoption 1
      .textcolor [ 255 255 255 ] .selectedtextcolor [ 255 255 0 ] .options [ "W" "M" "W" ] }
    { .type sliderbar .name s .y 40 .width 160 .height 20 .value 0.5 .border 1 .bgcolor [ 255 0 0 255 ]
      .thumbcolor [ 0 255 0 255 ] .bordercolor [ 0 0 255 255 ] }
    { .type dropdown .name d .y 70 .width 100 .height 20 .options [ "One" "Two" ]
      .selectedbgcolor [ 128 128 128 255 ] .selectedtextcolor [ 255 255 255 ] } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("choosers"), resFileId("c.ui"));
  ASSERT_NE(layout, nullptr);
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // The selected option in yellow in the middle; its neighbours faded white towards the edges.
  EXPECT_GT(Count(frame, 60, 0, 100, 30, {255, 255, 0}), 15);
  EXPECT_EQ(Count(frame, 0, 0, 160, 30, {255, 255, 0}) - Count(frame, 60, 0, 100, 30, {255, 255, 0}), 0);
  EXPECT_GT(Count(frame, 0, 0, 20, 30, {128, 128, 128}) + Count(frame, 0, 0, 20, 30, {90, 90, 90}), 0);
  // The slider: blue frame, red track, green thumb in the middle.
  EXPECT_NEAR(At(frame, 20, 40).b, 255, 8);
  EXPECT_NEAR(At(frame, 20, 50).r, 255, 8);
  EXPECT_NEAR(At(frame, 80, 50).g, 255, 8);
  EXPECT_NEAR(At(frame, 80, 50).r, 0, 8);
  // The drop-down label: white, with its option in black.
  EXPECT_GT(Count(frame, 0, 70, 100, 90, {255, 255, 255}), 1000);
  EXPECT_GT(Count(frame, 0, 70, 60, 90, {0, 0, 0}), 20);

  // Opened, the list shows the selected row on grey below the label.
  auto* d = dynamic_cast<gui::CDropDownLabel*>(layout->FindControl(NS("d")));
  ASSERT_NE(d, nullptr);
  d->OpenList();
  ASSERT_NE(d->GetOpenList(), nullptr);
  mSystem->Render();
  ASSERT_TRUE(Draw(frame));
  EXPECT_NEAR(At(frame, 6, 95).r, 128, 8);
  EXPECT_GT(Count(frame, 4, 90, 96, 112, {255, 255, 255}), 20);
  EXPECT_EQ(Count(frame, 0, 113, 160, 120, {128, 128, 128}), 0);  // clipped 8 above the column's end
}

TEST_F(ChooserDraw, DrawnStandInsForNativeViewsHideWhileNativeViewsAreHidden) {
  Write("h.ui", R"({ .reference_width 160 .reference_height 120 .layout [
    { .type staticrect .name back .width 160 .height 120 .mode plain .bgcolor [ 0 0 0 255 ] }
    { .type choose .name p .width 160 .height 30 .optionwidth 80 .selectedoption 1 .options [ "W" "M" "W" ] }
    { .type date .name d .y 30 .width 160 .height 40 .selectedday 9 .selectedmonth 3 .selectedyear 2024 }
    { .type sliderbar .name native .y 80 .width 160 .height 15 .native true .bgcolor [ 255 0 0 255 ] }
    { .type sliderbar .name plain .y 100 .width 160 .height 15 .bgcolor [ 255 0 0 255 ] } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("hidden"), resFileId("h.ui"));
  ASSERT_NE(layout, nullptr);
  const auto step = [this] {
    DrawNow() += 40;
    mSystem->Update();
    mSystem->Render();
  };
  const auto lit = [this](const std::vector<u8>& frame, int y0, int y1) {
    return 160 * (y1 - y0) - Count(frame, 0, y0, 160, y1, {0, 0, 0});
  };
  std::vector<u8> frame;
  step();
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(Count(frame, 60, 0, 100, 30, {255, 255, 0}), 15);  // the picker's strip
  EXPECT_GT(lit(frame, 30, 70), 200);                           // the date's numbers
  EXPECT_NEAR(At(frame, 20, 87).r, 255, 8);                      // the native slider's track
  EXPECT_NEAR(At(frame, 20, 107).r, 255, 8);

  sal::HideNativeViews(1);
  step();
  const bool drawn = Draw(frame);
  sal::HideNativeViews(0);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(lit(frame, 0, 96), 0);
  EXPECT_NEAR(At(frame, 20, 107).r, 255, 8);  // a plain slider stands in for nothing: still drawn

  step();
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(Count(frame, 60, 0, 100, 30, {255, 255, 0}), 15);
  EXPECT_GT(lit(frame, 30, 70), 200);
  EXPECT_NEAR(At(frame, 20, 87).r, 255, 8);
}

}  // namespace
}  // namespace qoz::test
