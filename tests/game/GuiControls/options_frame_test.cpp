// The sample options screen of the slider controls (data/gui/ui/options_sample.ui) drawn headless with
// the sample's fonts, before and after a few scripted touches: the sound slider tapped to a quarter,
// the music slider's thumb dragged to the right end, a tap on the chooser's right third ("Hard") and a
// tap on the carousel's next mode ("Brawl"). Both frames are compared with golden images
// (tests/data/gui/golden_options_sample_start.png and ..._end.png).
//
// How the golden images were made: the test was run once without them; it wrote the frames it drew
// as golden_options_sample_*_actual.png in its working directory, they were looked at, checked against
// the probes below and copied to tests/data/gui/. Whenever a frame differs beyond the tolerance, the
// test writes it to the same place again.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameControlsFixture.h"
#include "GuiControls/CSliderBar.h"
#include "GuiControls/CSliderChooser.h"
#include "GuiControls/CSliderMenu.h"
#include "gui/CFont.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

using namespace game;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OptionsFrame : public GameControlsTest<480, 320> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &OptionsFrame::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &OptionsFrame::OnEvent));
    GameControlsTest::TearDown();
    mSystem->GetFontManager()->Clear();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    std::string text = name.c_str();
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind == 0) actions.push_back(text);
  }
  void Touch(s32 phase, s32 x, s32 y) {
    qot::input::TInputEventTouch t;
    t.mKind = qot::input::EInputEventKind_Touch;
    t.mTouchClass = 1;
    t.mPhase = phase;
    t.mX = x;
    t.mY = y;
    mSystem->ProcessInput(t);
  }
  void Tap(s32 x, s32 y) {
    Touch(qot::input::ETouchPhase_Began, x, y);
    Frame(34);
    Touch(qot::input::ETouchPhase_Ended, x, y);
    for (int i = 0; i < 30; ++i) Frame(34);
  }
  static float Value(gui::CCustomControlBase* c, u32 index) {
    return Host(c)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + index);
  }
  std::vector<std::string> actions;
};

// The sliders answer the arrows: the focused one (the layout's "focused", then whichever a key or a
// touch gave it to) steps its value by a tenth of its range with Left and Right, never past its ends;
// Up and Down hand the focus to the slider above or below, and a touch takes it too.
TEST_F(OptionsFrame, TheFocusedSliderStepsByTheArrowsAndUpAndDownMoveTheFocus) {
  enum : s32 { kUp = 12, kDown = 13, kLeft = 14, kRight = 15 };
  Write("sliders.ui", "{ .reference_width 480 .reference_height 320 .layout ["
                      "  { .type Slider .name music .x 140 .y 72 .width 320 .height 36 .maxvalue 1 .value 1 .focused true }"
                      "  { .type label .name between .x 0 .y 120 .width 40 .height 20 .text \"-\" }"
                      "  { .type Slider .name fx .x 140 .y 140 .width 320 .height 36 .maxvalue 10 .value 2.5 } ] }");
  gui::CLayout* sheet = mSystem->LoadLayout(NS("sliders"), resFileId("sliders.ui"));
  ASSERT_NE(sheet, nullptr);
  auto* music = Find<CSliderBar>(sheet, "music");
  auto* fx = Find<CSliderBar>(sheet, "fx");
  ASSERT_TRUE(music && fx);
  Frame(34);
  const struct {
    s32 key;
    bool taken;
    float music, fx;
  } steps[] = {
      {kRight, true, 1.0f, 2.5f},  // already at its end
      {kLeft, true, 0.9f, 2.5f},   {kLeft, true, 0.8f, 2.5f},
      {kUp, false, 0.8f, 2.5f},    // no slider above: the key is the screen's
      {kDown, true, 0.8f, 2.5f},   // past the label to the effects
      {kLeft, true, 0.8f, 2.0f},   // from 2.5, a touch's value: onto the tenths' grid
      {kRight, true, 0.8f, 3.0f},  {kDown, false, 0.8f, 3.0f},
      {kUp, true, 0.8f, 3.0f},     {kRight, true, 0.9f, 3.0f},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("key " + std::to_string(s.key) + " to " + std::to_string(s.music) + " " + std::to_string(s.fx));
    EXPECT_EQ(sheet->OnKeyDown(s.key), s.taken);
    EXPECT_NEAR(Value(music, CSliderBar::PROP_VALUE), s.music, 1e-4f);
    EXPECT_NEAR(Value(fx, CSliderBar::PROP_VALUE), s.fx, 1e-4f);
  }
  for (int i = 0; i < 10; ++i) Frame(34);
  EXPECT_TRUE(Host(music)->GetBoolProperty(gui::CControl::kPropFocused));
  EXPECT_FALSE(Host(fx)->GetBoolProperty(gui::CControl::kPropFocused));
  // A touch on the effects gives them the arrows.
  Tap(140 + 160, 158);
  EXPECT_FALSE(Host(music)->GetBoolProperty(gui::CControl::kPropFocused));
  EXPECT_TRUE(Host(fx)->GetBoolProperty(gui::CControl::kPropFocused));
  const float tapped = Value(fx, CSliderBar::PROP_VALUE);
  EXPECT_TRUE(sheet->OnKeyDown(kLeft));
  EXPECT_NEAR(Value(music, CSliderBar::PROP_VALUE), 0.9f, 1e-4f);
  EXPECT_LT(Value(fx, CSliderBar::PROP_VALUE), tapped);
}

TEST_F(OptionsFrame, TheOptionsScreenDrawsAsTheGoldenImagesShowBeforeAndAfterTheTouches) {
  for (const char* font : {"qva12", "qva24"}) {
    std::filesystem::create_directories(*sTmp / "data/fonts");
    Write(std::string("data/fonts/") + font + ".font", ReadSource(std::string("data/fonts/") + font + ".font"));
  }
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("data/fonts/qva12.font")));
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(3, resFileId("data/fonts/qva24.font")));
  Write("options.ui", ReadSource("data/gui/ui/options_sample.ui"));
  gui::CLayout* sheet = mSystem->LoadLayout(NS("options"), resFileId("options.ui"));
  ASSERT_NE(sheet, nullptr);
  auto* sound = Find<CSliderBar>(sheet, "sound");
  auto* music = Find<CSliderBar_v2>(sheet, "music");
  auto* difficulty = Find<CSliderChooser>(sheet, "difficulty");
  auto* mode = Find<CSliderMenu>(sheet, "mode");
  ASSERT_TRUE(sound && music && difficulty && mode);
  for (int i = 0; i < 30; ++i) Frame(34);
  EXPECT_TRUE(actions.empty());
  std::vector<u8> start;
  ASSERT_TRUE(Draw(start));

  // Sound: the track runs 320 - 18 - 8 = 294 units from x = 140 + 4 + 9.
  Tap(140 + 13 + 294 / 4, 70);
  EXPECT_NEAR(Value(sound, CSliderBar::PROP_VALUE), 2.5f, 0.05f);
  // Music: grabbed at its thumb (0.3), dragged past the right end.
  const s32 thumb = 140 + 13 + s32(294 * 0.3f);
  Touch(qot::input::ETouchPhase_Began, thumb, 118);
  Frame(34);
  Touch(qot::input::ETouchPhase_Moved, 470, 118);
  Touch(qot::input::ETouchPhase_Ended, 470, 118);
  for (int i = 0; i < 30; ++i) Frame(34);
  EXPECT_FLOAT_EQ(Value(music, CSliderBar::PROP_VALUE), 1.0f);
  // Difficulty: a tap in the right third steps from "Normal" to "Hard".
  Tap(445, 170);
  EXPECT_FLOAT_EQ(Value(difficulty, CSliderChooser::PROP_SELECTEDOPTION), 2.5f);
  EXPECT_FLOAT_EQ(Value(difficulty, CSliderChooser::PROP_SELECTEDINDEX), 2.0f);
  // Mode: a tap on the option right of the chosen one.
  s32 brawl = -1;
  for (const auto& d : mode->GetDrawnOptions())
    if (d.mIndex == 1 && d.mLeft > 160.0f && d.mLeft < 320.0f) brawl = 140 + s32(d.mLeft) + 4;
  ASSERT_GT(brawl, 0);
  Tap(brawl, 226);
  EXPECT_EQ(mode->GetUnderIndex(), 1);
  // The carousel confirms the mode under its middle as the tap lets go, then sends the tapped one.
  EXPECT_EQ(actions, (std::vector<std::string>{"difficultychanged", "duel", "brawl"}));
  std::vector<u8> end;
  ASSERT_TRUE(Draw(end));

  // The sound thumb (gold) at 6 of 10 before, at 2.5 after; the music thumb (blue) at the right end.
  const auto gold = [](const TRGB& p) { return p.r > 230 && p.g > 180 && p.b < 40; };
  const auto blue = [](const TRGB& p) { return p.b > 220 && p.g > 170 && p.r < 120; };
  EXPECT_TRUE(gold(At(start, 140 + 4 + 2 + s32(294 * 0.6f) + 4, 70)));
  EXPECT_TRUE(gold(At(end, 140 + 4 + 2 + s32(294 * 0.25f) + 4, 70)));
  EXPECT_FALSE(gold(At(end, 140 + 4 + 2 + s32(294 * 0.6f) + 4, 70)));
  EXPECT_TRUE(blue(At(end, 460 - 4 - 9, 118)));
  ExpectGolden(start, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_options_sample_start.png",
               "golden_options_sample_start_actual.png");
  ExpectGolden(end, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_options_sample_end.png",
               "golden_options_sample_end_actual.png");
}

}  // namespace
}  // namespace qoz::test
