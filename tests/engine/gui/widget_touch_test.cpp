// Labels, buttons, styled rectangles and pictures tapped through the GUI's input: the action each
// sends, and the touches that pass through the ones without "onclick" to what lies beneath.
#include "GuiFixture.h"
#include "gui/GuiWidgets.h"

namespace qoz::test {
namespace {

class WidgetTouchTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &WidgetTouchTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &WidgetTouchTest::OnEvent));
    GuiTest::TearDown();
  }
  void OnEvent(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  std::vector<std::string> mActions;
};

TEST_F(WidgetTouchTest, EachSendsItsActionWhenTappedAndOnlyThenTakesTheTouch) {
  // Each widget without "onclick" lies over a test widget that records what reaches it.
  gui::CLayout* layout = Load("touch.ui", R"({ .layout [
    { .type testwidget .name under .x 0 .y 200 .width 480 .height 100 .focusable true }
    { .type label .name label .x 0 .y 0 .width 60 .height 40 .text "go" .onclick label_tapped }
    { .type button .name button .x 100 .y 0 .width 100 .height 40 .onclick button_tapped
      .subrect_x 10 .subrect_y 10 .subrect_width 50 .subrect_height 20 }
    { .type staticrect .name rect .x 220 .y 0 .width 40 .height 40 .onclick rect_tapped }
    { .type picture .name picture .x 300 .y 0 .width 40 .height 40 .onclick picture_tapped }
    { .type label .name quiet_label .x 0 .y 200 .width 60 .height 40 .text "x" }
    { .type staticrect .name quiet_rect .x 100 .y 200 .width 40 .height 40 }
    { .type picture .name quiet_picture .x 200 .y 200 .width 40 .height 40 } ] })");
  ASSERT_NE(layout, nullptr);
  struct TCase {
    s32 x, y;
    bool taken;
    const char* action;  // sent, or "" for none
    const char* reaches;  // what the widget beneath heard, or ""
  } cases[] = {
      {10, 10, true, "label_tapped", ""},
      {115, 15, true, "button_tapped", ""},
      {105, 5, false, "", ""},  // a button touched outside its hit rectangle
      {230, 10, true, "rect_tapped", ""},
      {310, 10, true, "picture_tapped", ""},
      {10, 210, true, "", "tap under 10,10"},
      {110, 210, true, "", "tap under 110,10"},
      {210, 210, true, "", "tap under 210,10"},
  };
  for (const TCase& c : cases) {
    mActions.clear();
    Events().clear();
    EXPECT_EQ(Tap(c.x, c.y), c.taken) << c.x << "," << c.y;
    EXPECT_EQ(mActions, *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{})
        << c.x << "," << c.y;
    std::string heard;
    for (const std::string& e : Events())
      if (e.rfind("tap ", 0) == 0) heard = e;
    EXPECT_EQ(heard, c.reaches) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace qoz::test
