// Sliders through the GUI's input: the value a touch sets at the ends and past them, grabbing the
// thumb, limits, and the platform's slider (a recording stand-in) that a native slider follows.
#include "GuiActionFixture.h"
#include "RecordingPickers.h"
#include "gui/widgets/CSlider.h"

namespace qoz::test {
namespace {

using gui::CSliderBase;

using SliderTest = GuiActionTest;

TEST_F(SliderTest, TouchesMapToValuesAtTheEndsAndPastThem) {
  gui::CLayout* layout = Load("s.ui", R"({ .layout [
    { .type sliderbar .name h .x 100 .y 0 .width 200 .height 20 .maxvalue 10 .onchange moved }
    { .type sliderbar .name v .x 0 .y 100 .width 20 .height 100 .vertical true }
    { .type sliderbar .name r .x 100 .y 50 .width 100 .height 20 .restrict_min 0.2 .restrict_max 0.7 }
    { .type sliderbar .name flat .x 300 .y 50 .width 0 .height 0 } ] })");
  auto* h = Control<gui::CSimpleSlider>(layout, "h");
  auto* v = Control<gui::CSimpleSlider>(layout, "v");
  auto* r = Control<gui::CSimpleSlider>(layout, "r");
  auto* flat = Control<gui::CSimpleSlider>(layout, "flat");
  ASSERT_TRUE(h && v && r && flat);
  EXPECT_TRUE(h->GetBoolProperty(gui::CControl::kPropFocusable));
  struct TCase {
    gui::CSimpleSlider* slider;
    s32 x, y;
    float value;
  } cases[] = {
      {h, 0, 5, 0.0f},       {h, 100, 5, 5.0f},     {h, 200, 5, 10.0f},  {h, 260, 5, 10.0f}, {h, -40, 5, 0.0f},
      {v, 5, 0, 1.0f},       {v, 5, 100, 0.0f},     {v, 5, 25, 0.75f},   {v, 5, -50, 1.0f},  {v, 5, 300, 0.0f},
      {r, 10, 5, 0.2f},      {r, 50, 5, 0.5f},      {r, 95, 5, 0.7f},    {flat, 5, 5, 0.0f},
  };
  for (const TCase& c : cases) EXPECT_FLOAT_EQ(c.slider->ValueAt(c.x, c.y), c.value) << c.x << "," << c.y;
  // Without limits (the default -1) the whole range is open.
  r->SetFloatProperty(CSliderBase::kRestrictMin, -1.0f, true);
  r->SetFloatProperty(CSliderBase::kRestrictMax, -1.0f, true);
  EXPECT_FLOAT_EQ(r->ValueAt(0, 5), 0.0f);
  EXPECT_FLOAT_EQ(r->ValueAt(100, 5), 1.0f);

  // A drag past the end holds the maximum and reports every step.
  EXPECT_TRUE(Send(qot::input::ETouchPhase_Began, 200, 10));
  EXPECT_TRUE(mActions.empty());  // touching down reports nothing
  Send(qot::input::ETouchPhase_Moved, 350, 10);
  Send(qot::input::ETouchPhase_Moved, 470, 10);
  Send(qot::input::ETouchPhase_Ended, 470, 10);
  EXPECT_FLOAT_EQ(h->GetFloatProperty(CSliderBase::kValue), 10.0f);
  EXPECT_EQ(mActions, (std::vector<std::string>{"moved", "moved"}));
  mSystem->Render();
}

TEST_F(SliderTest, TheThumbIsGrabbedWithinATenthOfTheRange) {
  gui::CLayout* layout = Load("s.ui", R"({ .layout [
    { .type sliderbar .name ten .x 0 .y 0 .width 100 .height 20 .maxvalue 10 .value 5 }
    { .type sliderbar .name one .x 0 .y 50 .width 100 .height 20 .value 0.5 }
    { .type sliderbar .name thumb .x 0 .y 100 .width 100 .height 20 .value 0.5 .onlythumb true .onchange dragged } ] })");
  auto* ten = Control<gui::CSimpleSlider>(layout, "ten");
  auto* one = Control<gui::CSimpleSlider>(layout, "one");
  auto* thumb = Control<gui::CSimpleSlider>(layout, "thumb");
  ASSERT_TRUE(ten && one && thumb);
  struct TCase {
    gui::CSimpleSlider* slider;
    s32 x, y;
    bool grabbed;
  } cases[] = {{ten, 59, 5, true}, {ten, 61, 5, false}, {one, 59, 55, true}, {one, 61, 55, false}};
  for (const TCase& c : cases) {
    c.slider->SetFloatProperty(CSliderBase::kValue, c.slider == ten ? 5.0f : 0.5f, true);
    Send(qot::input::ETouchPhase_Began, c.x, c.y);
    EXPECT_EQ(c.slider->IsGrabbed(), c.grabbed) << c.x;
    // Grabbed, the value jumps; otherwise it slides there through its animation.
    const float target = c.slider->GetFloatProperty(CSliderBase::kValue);
    EXPECT_FLOAT_EQ(target, c.slider == ten ? float(c.x) / 10.0f : float(c.x) / 100.0f);
    EXPECT_EQ(c.slider->GetCurrentFloatProperty(CSliderBase::kValue) == target, c.grabbed) << c.x;
    Send(qot::input::ETouchPhase_Ended, c.x, c.y);
    EXPECT_FALSE(c.slider->IsGrabbed());
  }

  // Only the thumb takes a touch: one beside it is not captured and changes nothing.
  EXPECT_FALSE(Send(qot::input::ETouchPhase_Began, 90, 105));
  EXPECT_FLOAT_EQ(thumb->GetFloatProperty(CSliderBase::kValue), 0.5f);
  EXPECT_TRUE(Send(qot::input::ETouchPhase_Began, 52, 105));
  EXPECT_FLOAT_EQ(thumb->GetFloatProperty(CSliderBase::kValue), 0.5f);
  Send(qot::input::ETouchPhase_Moved, 80, 105);
  Send(qot::input::ETouchPhase_Ended, 80, 105);
  EXPECT_FLOAT_EQ(thumb->GetFloatProperty(CSliderBase::kValue), 0.8f);
  EXPECT_FLOAT_EQ(thumb->GetCurrentFloatProperty(CSliderBase::kValue), 0.8f);
  EXPECT_EQ(mActions, (std::vector<std::string>{"dragged"}));
}

TEST_F(SliderTest, ANonInteractiveSliderIgnoresTouches) {
  gui::CLayout* layout = Load("s.ui", R"({ .layout [
    { .type testwidget .name under .width 480 .height 320 .focusable true }
    { .type sliderbar .name s .width 100 .height 20 .value 0.5 .interactive false .onchange x } ] })");
  auto* s = Control<gui::CSimpleSlider>(layout, "s");
  ASSERT_NE(s, nullptr);
  Events().clear();
  Tap(10, 5);
  EXPECT_FLOAT_EQ(s->GetFloatProperty(CSliderBase::kValue), 0.5f);
  EXPECT_EQ(Events(), (std::vector<std::string>{"tap under 10,5"}));
  EXPECT_FALSE(s->OnTouchMove(90, 5, nullptr));
  EXPECT_TRUE(mActions.empty());
}

TEST_F(SliderTest, ANativeSliderFollowsThePlatformsAndReportsOnlyChanges) {
  RecordingPickers platform;
  gui::CLayout* layout = Load("s.ui", R"({ .layout [
    { .type sliderbar .name h .x 10 .y 20 .width 200 .height 30 .border 2 .maxvalue 4 .value 1 .native true .onchange v }
    { .type sliderbar .name v .x 100 .y 100 .width 30 .height 120 .border 1 .vertical true .native true } ] })");
  auto* h = Control<gui::CSimpleSlider>(layout, "h");
  ASSERT_NE(h, nullptr);
  mSystem->Render();  // made at the first draw
  EXPECT_NE(h->GetNativeHandle(), 0u);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"slider 10,14 200x30", "range 0..4", "value 1", "slider 74,97 120x30",
                                                     "turn 115,160 -1571", "range 0..1", "value 0"}));
  FakeNow() = 1000;
  mSystem->Update();
  platform.values[h->GetNativeHandle()] = 3.0f;  // the user drags the platform's slider
  FakeNow() += 40;
  mSystem->Update();
  EXPECT_FLOAT_EQ(h->GetFloatProperty(CSliderBase::kValue), 3.0f);
  // Further steps without a change send nothing more.
  FakeNow() += 200;
  mSystem->Update();
  EXPECT_EQ(mActions, (std::vector<std::string>{"v"}));
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  EXPECT_EQ(platform.calls.back(), "release slider 2");
}

}  // namespace
}  // namespace qoz::test
