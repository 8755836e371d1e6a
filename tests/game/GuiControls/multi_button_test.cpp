// The multi-button: where the row's buttons sit, which button a touch selects, the selection written
// to "selectedoption" and to the provider's highlight, the buttons the layout and the provider give,
// the action sent on a touch and once on entry, capitals, and buttons as high as the control.
#include <cctype>

#include "GameControlsFixture.h"
#include "GuiControls/CMultiButton.h"
#include "GuiControls/GuiStyles.h"
#include "gui/widgets/IInformationProvider.h"

namespace qoz::test {
namespace {

using namespace game;
using MB = CMultiButton;

// Three modes; remembers the highlight it is told.
class Modes final : public gui::IInformationProvider {
 public:
  s32 GetCount() override { return 3; }
  void SetCurrentItem(s32 index) override { mCurrent = index >= 0 && index < 3 ? index : 0; }
  const char* GetText(const TKey& key) override { return key == TKey("name") ? kNames[mCurrent] : key.c_str(); }
  static constexpr const char* kNames[3] = {"Deathmatch", "Team_Deathmatch", "Missions"};
  s32 mCurrent = 0;
};

class MultiButtonTest : public GameControlsTest<> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &MultiButtonTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &MultiButtonTest::OnEvent));
    GameControlsTest::TearDown();
    gui::IInformationProvider::Unregister(&modes);
    gui::IInformationProvider::ReleaseRegistryIfEmpty();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    // Names ignore case: an interned name spells as the text it was first made from.
    std::string text = name.c_str();
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind == 0) actions.push_back(text);
  }
  MB* Load(const std::string& extra) {
    layout = LoadUi("{ .type MultiButton .name m .x 0 .y 0 .width 300 .height 60 " + extra + " }");
    return Find<MB>(layout, "m");
  }
  static float Selected(MB* m) {
    return Host(m)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + MB::PROP_SELECTEDOPTION);
  }
  Modes modes;
  std::vector<std::string> actions;
  gui::CLayout* layout = nullptr;
};

TEST_F(MultiButtonTest, RowsPackFromTheirEnd) {
  const struct {
    s32 align;
    std::vector<float> x;
  } cases[] = {
      {TEXT_ALIGN_RIGHT, {50, 135, 200}},
      {TEXT_ALIGN_LEFT, {0, 85, 150}},
      {TEXT_ALIGN_CENTER, {0, 85, 150}},  // neither end: from the left, never on top of each other
  };
  for (const auto& c : cases) {
    dtl::vector<MB::TButton> row;
    for (float width : {80.0f, 60.0f, 100.0f}) {
      MB::TButton button;
      button.mWidth = width;
      row.push_back(button);
    }
    MB::PlaceRow(row, c.align, 5.0f, 300.0f);
    for (u32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(row[i].mX, c.x[i]) << c.align << " " << i;
  }
}

TEST_F(MultiButtonTest, TouchesSelectAndTheSelectionIsWrittenToThePropertyAndTheProvider) {
  gui::IInformationProvider::Register(NS("Modes"), &modes);
  modes.SetHighlightObject(1);
  MB* m = Load(".provider Modes .options [ Quick \"Any mode\" ] .launch_action true");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetTypeName(), "CMultiButton");
  // The layout's options first, then one per provider item; the provider's highlight selected.
  ASSERT_EQ(m->GetButtons().size(), 5u);
  const char* names[5] = {"Quick", "Any mode", "Deathmatch", "Team_Deathmatch", "Missions"};
  for (u32 i = 0; i < 5; ++i) EXPECT_STREQ(m->GetButtons()[i].mName.c_str(), names[i]);
  EXPECT_EQ(Selected(m), 1.0f);
  EXPECT_EQ(modes.mCurrent, 0);

  const MB::TButton& third = m->GetButtons()[2];
  ASSERT_TRUE(layout->OnTouchDown(s32(third.mX + 1.0f), 1, nullptr));
  EXPECT_EQ(Selected(m), 2.0f);
  EXPECT_EQ(modes.GetHighlightObject(), 2);
  EXPECT_EQ(actions, std::vector<std::string>{"deathmatch"});
  layout->OnTouchUp(s32(third.mX + 1.0f), 1, nullptr);
  // A touch between buttons is taken and changes nothing.
  actions.clear();
  EXPECT_TRUE(m->OnTouchDown(299, 59, nullptr));
  EXPECT_EQ(Selected(m), 2.0f);
  EXPECT_TRUE(actions.empty());
}

TEST_F(MultiButtonTest, FixedWidthButtonsTakeTheFirstThatHoldsTheTouch) {
  MB* m = Load(".options [ a b c ] .button_width 100");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->HitButton(200, 0), 1);
  EXPECT_EQ(m->HitButton(250, 500), 2);  // the height is not checked
  EXPECT_EQ(m->HitButton(301, 0), -1);
  ASSERT_TRUE(m->OnTouchDown(200, 10, nullptr));
  EXPECT_EQ(Selected(m), 1.0f);
  EXPECT_TRUE(actions.empty());  // no "launch_action"
}

TEST_F(MultiButtonTest, TheEntryActionGoesOnceAndOnlyForAButton) {
  gui::IInformationProvider::Register(NS("Modes"), &modes);
  for (s32 highlight : {2, -1}) {
    SCOPED_TRACE(highlight);
    actions.clear();
    modes.SetHighlightObject(highlight);
    MB* m = Load(".provider Modes .action_on_enter true");
    ASSERT_NE(m, nullptr);
    m->Tick();
    m->Tick();
    EXPECT_EQ(actions, highlight == 2 ? std::vector<std::string>{"missions"} : std::vector<std::string>{});
  }
}

TEST_F(MultiButtonTest, CapitalsOnTheLabelsAndFullHeightButtons) {
  MB* m = Load(".options [ Quick ] .uppercase true .vmargin 10 .fullheight true .launch_action true");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetButtons().size(), 1u);
  EXPECT_STREQ(m->GetButtons()[0].mText.c_str(), "QUICK");
  // Buttons 20 high (no font: the margins alone) become 60 high; their labels move down by 20.
  EXPECT_FLOAT_EQ(m->GetButtons()[0].mHeight, 60.0f);
  EXPECT_FLOAT_EQ(m->GetLabelOffset(), -20.0f);
  ASSERT_TRUE(m->OnTouchDown(1, 1, nullptr));
  EXPECT_EQ(actions, std::vector<std::string>{"quick"});
  EXPECT_STREQ(m->GetButtons()[0].mName.c_str(), "Quick");  // the name keeps its case
}

}  // namespace
}  // namespace qoz::test
