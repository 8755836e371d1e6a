// The device profile's reference resolution and GUI tags reach the GUI: a layout takes the
// configuration its tags name (the latest tags given), and the first list given stays the base.
#include "Data/CDeviceProfiles.h"
#include "engine/gui_draw/GuiDrawFixture.h"
#include "gui/CControl.h"
#include "gui/CLayout.h"

namespace qoz::test {
namespace {

class GuiReference : public GuiOffscreenTest<480, 320> {
 protected:
  void TearDown() override {
    mSystem->Reset();
    GuiOffscreenTest::TearDown();
  }
};

TEST_F(GuiReference, TheProfilesTagsChooseTheLayoutsConfiguration) {
  Write("screen.ui",
        "{ .layout [ { .type staticrect .name a .x 10 .y 10 .width 20 .height 20 } ]"
        "  .configurations { .wide { .reference_width 569 .layout [ { .name a .x 40 } ] } } }");
  gui::CLayout* layout = mSystem->LoadLayout(NS("screen"), resFileId("screen.ui"));
  ASSERT_NE(layout, nullptr);
  // Going back to the base layout builds the controls again: the control is looked up each time.
  const auto x = [&] {
    float px = -1, py = -1;
    if (const gui::CControl* a = layout->FindControl(NS("a"))) a->GetPosition(px, py);
    return px;
  };
  game::IDeviceProfilesHost* host = game::GetDeviceProfilesHost();
  host->SetGuiReferenceResolution(1024, 768, {NS("iPad")});
  EXPECT_EQ(x(), 10.0f) << "no configuration of that name: the base layout";
  host->SetGuiReferenceResolution(569, 320, {NS("wide")});
  EXPECT_EQ(x(), 40.0f);
  host->SetGuiReferenceResolution(480, 320, {NS("phone")});
  EXPECT_EQ(x(), 10.0f) << "back to the base layout";
}

}  // namespace
}  // namespace qoz::test
