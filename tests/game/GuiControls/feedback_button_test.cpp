// The feedback button: its action goes out only once the light has risen and the finger is up, a
// release up to 20 pixels outside still counts, the flashes of "blinkcount", the light staying on
// or going out, option groups, a button that takes no input, and where the label sits while lit.
#include <cctype>

#include "GameControlsFixture.h"
#include "GuiControls/CFeedbackButton.h"

namespace qoz::test {
namespace {

using namespace game;
using FB = CFeedbackButton;

class FeedbackButtonTest : public GameControlsTest<> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &FeedbackButtonTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &FeedbackButtonTest::OnEvent));
    GameControlsTest::TearDown();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    // Names ignore case: an interned name spells as the text it was first made from.
    std::string text = name.c_str();
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind == 0) actions.push_back(text);
  }
  // One button at (50, 50), 100 x 40.
  FB* Load(const std::string& extra) {
    layout = LoadUi("{ .type FeedbackButton .name b .x 50 .y 50 .width 100 .height 40 .text \"Go_key\" " + extra + " }");
    return Find<FB>(layout, "b");
  }
  void SetFloat(FB* button, u32 index, float value) {
    Host(button)->SetFloatProperty(gui::CCustomControlBase::kPropertyOffset + index, value, true);
  }
  float Light(FB* button) {
    button->Draw(guiCanvas(Host(button)->GetCanvas()));
    return button->GetLightLevel();
  }
  std::vector<std::string> actions;
  gui::CLayout* layout = nullptr;
};

TEST_F(FeedbackButtonTest, TheActionWaitsForTheLightAndTheReleaseWithin20Pixels) {
  struct Case {
    s32 releaseX, releaseY;  // in the layout; the button spans 50..150 x 50..90
    bool sent;
  } cases[] = {
      {100, 70, true}, {30, 70, true}, {29, 70, false}, {169, 70, true}, {170, 70, false},
      {100, 30, true}, {100, 29, false}, {100, 109, true}, {100, 110, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.releaseX << "," << c.releaseY);
    actions.clear();
    // Flashing: the light takes its 600 ms to rise (a steady light is full at the first draw).
    FB* button = Load(".action go .blinkcount 2");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(layout->OnTouchDown(60, 60, nullptr));
    EXPECT_TRUE(button->IsButtonPressed());
    Frame(34);
    Frame(200);
    // Still rising: nothing yet, even with the finger up.
    layout->OnTouchUp(c.releaseX, c.releaseY, nullptr);
    EXPECT_FALSE(button->IsButtonPressed());
    Frame(34);
    EXPECT_TRUE(actions.empty());
    for (int i = 0; i < 20; ++i) Frame(34);
    EXPECT_EQ(actions, c.sent ? std::vector<std::string>{"go"} : std::vector<std::string>{});
    // The light stays on (no "autooff") and nothing more goes out.
    for (int i = 0; i < 10; ++i) Frame(34);
    EXPECT_EQ(actions.size(), c.sent ? 1u : 0u);
    EXPECT_FLOAT_EQ(Host(button)->GetCurrentFloatProperty(gui::CCustomControlBase::kPropertyOffset + FB::PROP_BLINK), 1.0f);
  }
}

TEST_F(FeedbackButtonTest, AFingerHeldPastTheLightSendsAtTheReleaseAndAutoOffDarkens) {
  FB* button = Load(".autooff 1");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(layout->OnTouchDown(60, 60, nullptr));
  for (int i = 0; i < 30; ++i) Frame(34);
  EXPECT_TRUE(actions.empty());
  layout->OnTouchUp(60, 60, nullptr);
  Frame(34);
  // No "action": the untranslated text key.
  EXPECT_EQ(actions, std::vector<std::string>{"go_key"});
  EXPECT_FLOAT_EQ(Host(button)->GetCurrentFloatProperty(gui::CCustomControlBase::kPropertyOffset + FB::PROP_BLINK), 0.0f);
}

TEST_F(FeedbackButtonTest, BlinkCountFlashesWhileTheLightRises) {
  FB* button = Load(".blinkcount 3");
  ASSERT_NE(button, nullptr);
  // Dark for the first half of each third of the rise, lit for the second, lit at the end.
  const struct {
    float blink, light;
  } cases[] = {{0.1f, 0}, {0.2f, 1}, {0.3f, 1}, {0.4f, 0}, {0.55f, 1}, {0.7f, 0}, {0.9f, 1}, {1.0f, 1}, {0.0f, 0}};
  for (const auto& c : cases) {
    SetFloat(button, FB::PROP_BLINK, c.blink);
    EXPECT_EQ(Light(button), c.light) << c.blink;
  }
  int flashes = 0;
  float previous = 0.0f;
  for (int i = 1; i <= 600; ++i) {
    SetFloat(button, FB::PROP_BLINK, float(i) / 600.0f);
    const float light = Light(button);
    flashes += previous == 0.0f && light == 1.0f;
    previous = light;
  }
  EXPECT_EQ(flashes, 3);
  // Without a count any light is full light.
  SetFloat(button, FB::PROP_BLINKCOUNT, 0.0f);
  SetFloat(button, FB::PROP_BLINK, 0.2f);
  EXPECT_EQ(Light(button), 1.0f);
}

TEST_F(FeedbackButtonTest, ANonInteractiveButtonIgnoresTouchesAndDrawsAtHalfAlpha) {
  FB* button = Load(".interactive false .border 0");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->OnTouchDown(5, 5, nullptr));
  EXPECT_FALSE(button->IsButtonPressed());
  EXPECT_FALSE(button->OnKeyDown(FB::kConfirmKey));
  gui::CCanvas* canvas = Host(button)->GetCanvas();
  button->Draw(guiCanvas(canvas));
  const auto quads = Quads(canvas);
  ASSERT_FALSE(quads.empty());
  EXPECT_FLOAT_EQ(quads[0].colour.a, 0.4f);  // "bgcolor1" at 0.8, halved
}

TEST_F(FeedbackButtonTest, OptionButtonsLightWhileTheGroupHoldsTheirValue) {
  layout = LoadUi(
      "{ .type FeedbackButton .name one .x 0 .y 0 .width 60 .height 30 .highlightif 1 .option 1 }"
      "{ .type FeedbackButton .name two .x 70 .y 0 .width 60 .height 30 .highlightif 2 .option 1 }");
  FB* one = Find<FB>(layout, "one");
  FB* two = Find<FB>(layout, "two");
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(one->IsLit());
  EXPECT_FALSE(two->IsLit());
  EXPECT_EQ(Light(one), 1.0f);
  EXPECT_EQ(Light(two), 0.0f);
  ASSERT_TRUE(layout->OnTouchDown(80, 10, nullptr));
  EXPECT_EQ(Host(two)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + FB::PROP_OPTION), 2.0f);
  EXPECT_TRUE(two->IsLit());
}

TEST_F(FeedbackButtonTest, TheLabelMovesWhileLitOnlyOverImages) {
  for (bool images : {true, false}) {
    SCOPED_TRACE(images);
    FB* button = Load(images ? ".file_on @\"on.png\" .file_off @\"off.png\"" : "");
    ASSERT_NE(button, nullptr);
    Light(button);
    const float x = button->GetLabelX(), y = button->GetLabelY();
    ASSERT_TRUE(button->OnTouchDown(5, 5, nullptr));
    Light(button);
    EXPECT_FLOAT_EQ(button->GetLabelX() - x, images ? 4.0f : 0.0f);
    // The image drawing puts the label 2 pixels higher than the rectangle drawing.
    EXPECT_FLOAT_EQ(button->GetLabelY() - y, images ? 4.0f : 0.0f);
  }
}

}  // namespace
}  // namespace qoz::test
