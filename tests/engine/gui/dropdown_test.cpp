// The drop-down label and its list through the GUI's input: opening, scrolling and its momentum,
// choosing a row, the touches that close it, and a label that goes while its list is open.
#include "GuiActionFixture.h"
#include "gui/widgets/CDropDown.h"

namespace qoz::test {
namespace {

using gui::CChooserBase;
using gui::CDropDownLabel;
using gui::CDropDownList;

class DropDownTest : public GuiActionTest {
 protected:
  void Step() {
    FakeNow() += 33;
    mSystem->Update();
  }
  // Ten options; the label's bottom at 160 leaves a column 160 high below it on the 320-high screen.
  gui::CLayout* LoadTen(const char* extra = "") {
    const std::string text = std::string(R"({ .layout [
      { .type testwidget .name under .width 480 .height 320 .focusable true }
      { .type dropdown .name d .x 20 .y 130 .width 200 .height 30 .onselect chosen
        .options [ a b c d e f g h i j ] )") + extra + " } ] }";
    gui::CLayout* layout = Load("d.ui", text);
    mSystem->Update();  // starts the fixed-step clock
    return layout;
  }
};

TEST_F(DropDownTest, OpeningScrollsTheSelectedRowIntoTheColumn) {
  struct TCase {
    const char* selected;
    float offset;
  } cases[] = {{".selectedoption 5", -160.0f}, {".selectedoption 9", -160.0f}, {".selectedoption 1", -48.0f},
               {"", -16.0f}};
  for (const TCase& c : cases) {
    gui::CLayout* layout = LoadTen(c.selected);
    auto* d = Control<CDropDownLabel>(layout, "d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetFloatProperty(CChooserBase::kOptionHeight), 0.0f);
    EXPECT_TRUE(Tap(30, 140));
    CDropDownList* list = d->GetOpenList();
    ASSERT_NE(list, nullptr) << c.selected;
    EXPECT_EQ(layout->GetControlCount(), 3u);
    EXPECT_EQ(layout->GetControl(2), list);  // last: drawn above the rest, offered touches first
    EXPECT_FALSE(list->IsPersistent());
    // An option height of 0 becomes the row height once the list opens.
    EXPECT_EQ(d->GetFloatProperty(CChooserBase::kOptionHeight), 32.0f);
    float x, y, w, h;
    list->GetColumnOrigin(x, y);
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(y, 160.0f);
    list->GetColumnSize(w, h);
    EXPECT_EQ(w, 200.0f);
    EXPECT_EQ(h, 160.0f);
    list->GetCurrentSize(w, h);
    EXPECT_EQ(w, 480.0f);
    EXPECT_EQ(h, 320.0f);
    EXPECT_FLOAT_EQ(list->GetOffset(), c.offset) << c.selected;
    mSystem->Render();
    mSystem->UnloadLayout(layout);
    mSystem->DestroyLayout(layout);
  }
}

TEST_F(DropDownTest, ATapOnARowChoosesItAndTheListClosesOnTheNextStep) {
  gui::CLayout* layout = LoadTen(".selectedoption 5");
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  Tap(30, 140);
  ASSERT_NE(d->GetOpenList(), nullptr);
  mActions.clear();
  // Rows 5 to 9 fill the column: 40 units down lies in row 6.
  EXPECT_TRUE(Tap(100, 200));
  EXPECT_FLOAT_EQ(d->GetFloatProperty(CChooserBase::kSelectedOption), 6.0f);
  EXPECT_EQ(mActions, (std::vector<std::string>{"chosen"}));
  ASSERT_NE(d->GetOpenList(), nullptr);
  EXPECT_TRUE(d->GetOpenList()->IsSelectionMade());
  Step();
  EXPECT_EQ(d->GetOpenList(), nullptr);
  EXPECT_EQ(layout->GetControlCount(), 2u);
  mSystem->Render();
  // A touch on the label opens it again.
  Send(qot::input::ETouchPhase_Began, 30, 140);
  EXPECT_NE(d->GetOpenList(), nullptr);
}

TEST_F(DropDownTest, ATapBelowTheLastRowChoosesNothing) {
  // Rows of 20 in a column of 32 per row: the column reaches 36 units past the last row.
  gui::CLayout* layout = Load("d.ui", R"({ .layout [
    { .type dropdown .name d .x 20 .y 130 .width 200 .height 30 .optionheight 20 .options [ a b c ] } ] })");
  mSystem->Update();
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  d->SetFloatProperty(CChooserBase::kSelectedOption, 1.0f, true);
  Tap(30, 140);
  CDropDownList* list = d->GetOpenList();
  ASSERT_NE(list, nullptr);
  float w, h;
  list->GetColumnSize(w, h);
  EXPECT_EQ(h, 96.0f);  // three rows of 32, whatever the option height
  EXPECT_TRUE(Tap(100, 160 + 80));  // row 4 of 3
  EXPECT_FLOAT_EQ(d->GetFloatProperty(CChooserBase::kSelectedOption), 1.0f);
  EXPECT_FALSE(list->IsSelectionMade());
  Step();
  EXPECT_EQ(d->GetOpenList(), list);  // still open
  EXPECT_TRUE(Tap(100, 160 + 45));  // row 2
  EXPECT_FLOAT_EQ(d->GetFloatProperty(CChooserBase::kSelectedOption), 2.0f);
}

TEST_F(DropDownTest, TouchesOutsideTheColumnCloseItAndGoOnBelow) {
  gui::CLayout* layout = LoadTen();
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  struct TCase {
    s32 x, y;
  } cases[] = {{100, 160}, {20, 200}, {220, 200}, {400, 50}};
  for (const TCase& c : cases) {
    Tap(30, 140);
    ASSERT_NE(d->GetOpenList(), nullptr);
    Events().clear();
    Tap(c.x, c.y);
    EXPECT_EQ(d->GetOpenList(), nullptr) << c.x << "," << c.y;
    EXPECT_EQ(Events(), (std::vector<std::string>{"tap under " + std::to_string(c.x) + "," +
                                                                  std::to_string(c.y)}))
        << c.x << "," << c.y;
    mSystem->Render();
  }
  // Neither control focused: the label's next step closes the list.
  Tap(30, 140);
  ASSERT_NE(d->GetOpenList(), nullptr);
  d->SetBoolProperty(gui::CControl::kPropFocused, false);
  d->GetOpenList()->SetBoolProperty(gui::CControl::kPropFocused, false);
  Step();
  EXPECT_EQ(d->GetOpenList(), nullptr);
}

TEST_F(DropDownTest, ATouchOnTheLabelWhileItsListIsOpenClosesIt) {
  gui::CLayout* layout = LoadTen();
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  Tap(30, 140);
  ASSERT_NE(d->GetOpenList(), nullptr);
  Events().clear();
  // The list covers the label; the touch closes it and goes no further (not to the label, which
  // would open a new list, nor to the control under both).
  EXPECT_TRUE(Tap(210, 159));
  EXPECT_EQ(d->GetOpenList(), nullptr);
  Step();
  EXPECT_EQ(d->GetOpenList(), nullptr);
  EXPECT_EQ(layout->GetControlCount(), 2u);
  EXPECT_TRUE(Events().empty());
  mSystem->Render();
  // Closed, the label opens again as before; just beside it the touch still goes below.
  Tap(20, 130);
  ASSERT_NE(d->GetOpenList(), nullptr);
  Tap(19, 140);
  EXPECT_EQ(d->GetOpenList(), nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{"tap under 19,140"}));
}

TEST_F(DropDownTest, ADraggedColumnDriftsAndSlowsByFivePercentEachStep) {
  gui::CLayout* layout = LoadTen(".selectedoption 9");
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  Tap(30, 140);
  CDropDownList* list = d->GetOpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_FLOAT_EQ(list->GetOffset(), -160.0f);
  Send(qot::input::ETouchPhase_Began, 100, 170);
  Send(qot::input::ETouchPhase_Moved, 100, 260);
  EXPECT_FLOAT_EQ(list->GetOffset(), -70.0f);
  Send(qot::input::ETouchPhase_Ended, 100, 260);
  EXPECT_FLOAT_EQ(list->GetVelocity(), 90.0f);
  Step();
  EXPECT_FLOAT_EQ(list->GetOffset(), -67.0f);
  Step();
  EXPECT_FLOAT_EQ(list->GetOffset(), -64.15f);
  for (int i = 0; i < 200 && list->GetVelocity() != 0.0f; ++i) Step();
  EXPECT_EQ(list->GetVelocity(), 0.0f);
  EXPECT_NEAR(list->GetOffset(), -10.0f, 0.1f);  // 3 units a step at first, 60 in all
  EXPECT_EQ(d->GetOpenList(), list);
}

TEST_F(DropDownTest, ALabelWithoutOptionsOpensAnEmptyList) {
  gui::CLayout* layout = Load("d.ui", R"({ .layout [
    { .type dropdown .name d .x 20 .y 130 .width 200 .height 30 } ] })");
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetOptionCount(), 0u);
  mSystem->Render();
  EXPECT_TRUE(Tap(30, 140));
  ASSERT_NE(d->GetOpenList(), nullptr);
  float w, h;
  d->GetOpenList()->GetColumnSize(w, h);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(d->GetOpenList()->GetOffset(), 0.0f);
  mSystem->Render();
}

TEST_F(DropDownTest, ALabelGoingWhileItsListIsOpenTakesTheListWithIt) {
  gui::CLayout* layout = LoadTen();
  auto* d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  Tap(30, 140);
  ASSERT_NE(d->GetOpenList(), nullptr);
  layout->RemoveControl(d);
  EXPECT_EQ(layout->GetControlCount(), 1u);  // the list went with its label
  Step();
  mSystem->Render();

  // The list removed on its own leaves the label closed.
  d = nullptr;
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  layout = LoadTen();
  d = Control<CDropDownLabel>(layout, "d");
  ASSERT_NE(d, nullptr);
  Tap(30, 140);
  ASSERT_NE(d->GetOpenList(), nullptr);
  layout->RemoveControl(d->GetOpenList());
  EXPECT_EQ(d->GetOpenList(), nullptr);
  Step();
  mSystem->Render();

  // A layout unloaded with the list open frees both.
  Tap(30, 140);
  ASSERT_NE(d->GetOpenList(), nullptr);
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
}

}  // namespace
}  // namespace qoz::test
