// Choosers through the GUI's input: the options a layout gives, the selection that swipes, drags
// and taps leave, the actions they raise, and the platform's pickers (a recording stand-in) that the
// native choosers hand their choice to.
#include <algorithm>
#include <cmath>

#include "GuiActionFixture.h"
#include "RecordingPickers.h"
#include "gui/widgets/CChooserBase.h"
#include "gui/widgets/CSimpleChooser.h"
#include "gui/widgets/CSlider.h"
#include "gut/GuiServices.h"
#include "sal/platform.h"

namespace qoz::test {
namespace {

using gui::CChooserBase;

// Option i reads "option i"; its change time is the provider's stamp.
class ListProvider : public gui::IGameDataProvider {
 public:
  NS GetName() override { return NS("levels"); }
  using IGameDataProvider::GetString;
  const char* GetString(const gui::CGameDataQuery& query) override {
    text = "option " + std::to_string(query.mKind) + " of " + query.mKey.c_str();
    ++asked;
    return text.c_str();
  }
  std::string text;
  int asked = 0;
};

class ChooserTest : public GuiActionTest {
 protected:
  // Down at x0, moves through x1, up at x1 (no move when they are equal); y is the chooser's middle.
  void Trace(s32 x0, s32 x1) {
    Send(qot::input::ETouchPhase_Began, x0, 20);
    if (x1 != x0) Send(qot::input::ETouchPhase_Moved, x1, 20);
    Send(qot::input::ETouchPhase_Ended, x1, 20);
  }
};

TEST_F(ChooserTest, AnOptionsArrayKeepsItsIdsAndStringsOnly) {
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type chooser .name c .width 300 .height 40 .options [ easy "Really hard" 3 [ x ] { .a 1 } "" ] } ] })");
  auto* c = Control<gui::CSimpleChooser>(layout, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->OwnsProvider());
  EXPECT_EQ(c->GetOptionCount(), 3u);
  EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kCount), 3.0f);
  EXPECT_STREQ(c->GetOptionText(0), "easy");  // no translation registered: the id's own text
  EXPECT_STREQ(c->GetOptionText(1), "Really hard");
  EXPECT_STREQ(c->GetOptionText(2), "");
  EXPECT_STREQ(c->GetOptionText(3), "");  // past the count
  EXPECT_TRUE(c->GetOptionTexture(7).mTexture.IsEmpty());
  EXPECT_TRUE(c->GetBoolProperty(gui::CControl::kPropFocusable));
  // The selection starts on an option's middle.
  EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kSelectedOption), 0.5f);
}

TEST_F(ChooserTest, ANamedProviderAnswersEveryOptionAndAnUnregisteredOneShowsNone) {
  ListProvider levels;
  mSystem->GetGameDataManager()->RegisterProvider(&levels);
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type chooser .name named .width 300 .height 40 .provider levels .query maps .count 4 .selectedoption 2.9 }
    { .type chooser .name lost .y 50 .width 300 .height 40 .provider nobody .count 3 }
    { .type chooser .name huge .y 100 .width 300 .height 40 .provider levels .count 100000 } ] })");
  auto* named = Control<gui::CSimpleChooser>(layout, "named");
  auto* lost = Control<gui::CSimpleChooser>(layout, "lost");
  auto* huge = Control<gui::CSimpleChooser>(layout, "huge");
  ASSERT_TRUE(named && lost && huge);
  EXPECT_FALSE(named->OwnsProvider());
  EXPECT_EQ(named->GetOptionCount(), 4u);
  EXPECT_STREQ(named->GetOptionText(3), "option 3 of maps");
  EXPECT_FLOAT_EQ(named->GetFloatProperty(CChooserBase::kSelectedOption), 2.5f);
  // A layout's count is a number from data: it builds at most the chooser's limit of options.
  EXPECT_EQ(huge->GetOptionCount(), CChooserBase::kMaxOptions);

  // Nobody registered "nobody": no options, nothing asked, and touches change nothing.
  EXPECT_EQ(lost->GetProvider(), nullptr);
  EXPECT_EQ(lost->GetOptionCount(), 0u);
  EXPECT_STREQ(lost->GetOptionText(0), "");
  Send(qot::input::ETouchPhase_Began, 150, 70);
  Send(qot::input::ETouchPhase_Moved, 100, 70);
  Send(qot::input::ETouchPhase_Ended, 100, 70);
  mSystem->Render();

  // A provider that leaves is not asked again.
  mSystem->GetGameDataManager()->UnregisterProvider(&levels);
  const int asked = levels.asked;
  EXPECT_EQ(named->GetOptionCount(), 0u);
  EXPECT_STREQ(named->GetOptionText(1), "");
  EXPECT_EQ(levels.asked, asked);
}

TEST_F(ChooserTest, SwipeDragAndTapTracesSettleOnOptions) {
  // Five options on a 300-wide strip, one option per strip width.
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type chooser .name c .width 300 .height 40 .options [ a b c d e ] .onselect picked } ] })");
  auto* c = Control<gui::CSimpleChooser>(layout, "c");
  ASSERT_NE(c, nullptr);
  struct TCase {
    const char* what;
    float from;
    bool cycling, singleClick;
    s32 x0, x1;
    float to;
    size_t actions;
  } cases[] = {
      {"plain tap, no single click", 2.5f, false, false, 150, 150, 2.5f, 1},
      {"short swipe right moves back", 2.5f, false, false, 150, 180, 1.5f, 1},
      {"nothing before the first", 0.5f, false, false, 150, 180, 0.5f, 1},
      {"short swipe left from 2", 2.5f, false, false, 150, 120, 3.5f, 1},
      {"short swipe left from 3 stays", 3.5f, false, false, 150, 120, 3.5f, 1},
      {"swipe within 24 stays", 2.5f, false, false, 150, 170, 2.5f, 1},
      {"drag past the start", 1.5f, false, false, 100, 460, 0.5f, 1},
      {"drag past the end", 3.5f, false, false, 290, -300, 4.5f, 1},
      {"drag over an option", 1.5f, false, false, 290, 0, 2.5f, 1},
      {"cycling swipe before the first", 0.5f, true, false, 150, 180, -0.5f, 1},
      {"tap on the right third", 2.5f, false, true, 260, 260, 3.5f, 2},
      {"tap on the left third", 2.5f, false, true, 40, 40, 1.5f, 2},
      {"tap in the middle third", 2.5f, false, true, 200, 200, 2.5f, 1},
      {"tap right on the last", 4.5f, false, true, 260, 260, 4.5f, 1},
  };
  for (const TCase& t : cases) {
    c->SetBoolProperty(CChooserBase::kCycling, t.cycling);
    c->SetBoolProperty(CChooserBase::kSingleClick, t.singleClick);
    c->SetFloatProperty(CChooserBase::kSelectedOption, t.from, true);
    mActions.clear();
    Trace(t.x0, t.x1);
    EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kSelectedOption), t.to) << t.what;
    EXPECT_EQ(mActions.size(), t.actions) << t.what;
    for (const std::string& a : mActions) EXPECT_EQ(a, "picked") << t.what;
  }
}

// Keys step a focused chooser to the neighbouring option: the arrows along its strip and a pad's
// shoulders, round the ends with "cycling" and stopping at them without; each step raises its
// action, and the keys across the strip (or any other) pass on to whoever else listens.
TEST_F(ChooserTest, KeysStepAFocusedChooserToItsNeighbours) {
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type chooser .name c .width 300 .height 40 .options [ a b c d e ] .onselect picked .focused true } ] })");
  auto* c = Control<gui::CSimpleChooser>(layout, "c");
  ASSERT_NE(c, nullptr);
  struct TCase {
    const char* what;
    float from;
    bool cycling, vertical;
    s32 key;
    bool taken;
    float to;
  } cases[] = {
      {"right", 2.5f, false, false, 15, true, 3.5f},
      {"left", 2.5f, false, false, 14, true, 1.5f},
      {"right shoulder", 2.5f, false, false, 74, true, 3.5f},
      {"left shoulder", 2.5f, false, false, 72, true, 1.5f},
      {"from between options", 1.8f, false, false, 15, true, 2.5f},
      {"right on the last stops", 4.5f, false, false, 15, true, 4.5f},
      {"left on the first stops", 0.5f, false, false, 14, true, 0.5f},
      {"right on the last goes round", 4.5f, true, false, 15, true, 0.5f},
      {"left on the first goes round", 0.5f, true, false, 14, true, 4.5f},
      {"down on a row passes", 2.5f, false, false, 13, false, 2.5f},
      {"OK passes", 2.5f, false, false, 16, false, 2.5f},
      {"down on a column", 2.5f, false, true, 13, true, 3.5f},
      {"up on a column", 2.5f, false, true, 12, true, 1.5f},
      {"right on a column passes", 2.5f, false, true, 15, false, 2.5f},
  };
  for (const TCase& t : cases) {
    c->SetBoolProperty(CChooserBase::kCycling, t.cycling);
    c->SetBoolProperty(CChooserBase::kVertical, t.vertical);
    c->SetFloatProperty(CChooserBase::kSelectedOption, t.from, true);
    mActions.clear();
    auto key = Key(qot::input::EButtonAction_Pressed, t.key);
    EXPECT_EQ(mSystem->ProcessInput(key), t.taken) << t.what;
    EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kSelectedOption), t.to) << t.what;
    EXPECT_EQ(mActions.size(), t.to != t.from ? 1u : 0u) << t.what;
  }
  // Not focused, it takes no key.
  c->SetBoolProperty(gui::CControl::kPropFocused, false);
  c->SetBoolProperty(CChooserBase::kVertical, false);
  c->SetFloatProperty(CChooserBase::kSelectedOption, 2.5f, true);
  auto right = Key(qot::input::EButtonAction_Pressed, 15);
  EXPECT_FALSE(mSystem->ProcessInput(right));
  EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kSelectedOption), 2.5f);
}

TEST_F(ChooserTest, ADragFollowsTheFingerAndIsHeldInsideTheOptions) {
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type chooser .name c .width 300 .height 40 .optionwidth 100 .options [ a b c d e ] } ] })");
  auto* c = Control<gui::CSimpleChooser>(layout, "c");
  ASSERT_NE(c, nullptr);
  c->SetFloatProperty(CChooserBase::kSelectedOption, 2.5f, true);
  Send(qot::input::ETouchPhase_Began, 150, 20);
  Send(qot::input::ETouchPhase_Moved, 100, 20);  // half an option left: the strip follows
  EXPECT_FLOAT_EQ(c->GetCurrentFloatProperty(CChooserBase::kSelectedOption), 3.0f);
  Send(qot::input::ETouchPhase_Moved, -400, 20);
  EXPECT_FLOAT_EQ(c->GetCurrentFloatProperty(CChooserBase::kSelectedOption), 4.75f);
  Send(qot::input::ETouchPhase_Moved, 800, 20);
  EXPECT_FLOAT_EQ(c->GetCurrentFloatProperty(CChooserBase::kSelectedOption), 0.25f);
  Send(qot::input::ETouchPhase_Ended, 800, 20);
  EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kSelectedOption), 0.5f);
  // A vertical chooser reads the y axis.
  c->SetBoolProperty(CChooserBase::kVertical, true);
  c->SetFloatProperty(CChooserBase::kOptionHeight, 10.0f, true);
  c->SetFloatProperty(CChooserBase::kSelectedOption, 0.5f, true);
  Send(qot::input::ETouchPhase_Began, 150, 35);
  Send(qot::input::ETouchPhase_Moved, 150, 5);
  Send(qot::input::ETouchPhase_Ended, 150, 5);
  EXPECT_FLOAT_EQ(c->GetFloatProperty(CChooserBase::kSelectedOption), 3.5f);
}

TEST_F(ChooserTest, TheNativePickerHandsItsRowBackWhenItGoes) {
  RecordingPickers platform;
  gui::CKeyValueProvider prefs(NS("prefs"), false);
  mSystem->GetGameDataManager()->RegisterProvider(&prefs);
  prefs.SetFloat(NS("colour"), 2.0f);  // the bound selection reads the game's value
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type choose .name p .x 10 .y 20 .width 200 .height 100 .selectedoption 2 .options [ red "Green" blue ]
      .datasources { .selectedoption [ prefs colour ] } } ] })");
  auto* p = Control<gui::CNativeChoosePicker>(layout, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->GetNativeHandle(), 0u);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"picker 10,20 200x100", "row 1 red", "row 1 Green",
                                                     "row 1 blue", "select 1 2"}));
  EXPECT_FALSE(Tap(50, 50));  // the platform's picker takes its own touches
  platform.row = 1;  // the user turns the wheel
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  EXPECT_EQ(platform.calls.back(), "release picker 1");
  EXPECT_FLOAT_EQ(prefs.GetFloat(NS("colour")), 1.0f);  // the row itself
  mSystem->GetGameDataManager()->UnregisterProvider(&prefs);
}

TEST_F(ChooserTest, WithoutAPlatformPickerThePickerIsAChooserOfItsOwn) {
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type choose .name p .width 300 .height 40 .options [ a b c ] } ] })");
  auto* p = Control<gui::CNativeChoosePicker>(layout, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetNativeHandle(), 0u);
  Trace(260, 260);
  EXPECT_FLOAT_EQ(p->GetFloatProperty(CChooserBase::kSelectedOption), 1.5f);
  EXPECT_EQ(mActions, (std::vector<std::string>{"OptionClicked", "OptionClicked"}));
  mSystem->Render();
}

TEST_F(ChooserTest, TheDrawnPickerHandsBackARowOfItsOwnWhenCycling) {
  gui::CKeyValueProvider prefs(NS("prefs"), false);
  mSystem->GetGameDataManager()->RegisterProvider(&prefs);
  struct TCase {
    const char* what;
    bool cycling;
    float from;
    s32 x0, x1;
    float row;
  } cases[] = {
      {"swiped back past the first", true, 0.0f, 150, 180, 2.0f},  // the strip shows the last selected
      {"swiped on past the last", true, 2.0f, 150, 120, 0.0f},
      {"tapped", true, 0.0f, 150, 150, 0.0f},
      {"a layout's row past the last, not cycling", false, 7.0f, 150, 150, 2.0f},
  };
  for (const TCase& c : cases) {
    prefs.SetFloat(NS("colour"), c.from);
    gui::CLayout* layout = Load("c.ui", std::string(R"({ .layout [
      { .type choose .name p .width 300 .height 40 .singleclick false .options [ red green blue ]
        .datasources { .selectedoption [ prefs colour ] } .cycling )") + (c.cycling ? "true" : "false") + " } ] }");
    ASSERT_NE(Control<gui::CNativeChoosePicker>(layout, "p"), nullptr);
    Trace(c.x0, c.x1);
    mSystem->UnloadLayout(layout);
    mSystem->DestroyLayout(layout);
    EXPECT_FLOAT_EQ(prefs.GetFloat(NS("colour")), c.row) << c.what;
  }
  mSystem->GetGameDataManager()->UnregisterProvider(&prefs);
}

TEST_F(ChooserTest, TheDatePickerPushesOnlyACompleteDateAndReadsItEveryStep) {
  RecordingPickers platform;
  gui::CLayout* layout = Load("d.ui", R"({ .layout [
    { .type date .name full .x 1 .y 2 .width 300 .height 90 .selectedday 9.7 .selectedmonth 3 .selectedyear 2024.2
      .minyear 1990 .maxyear 2030 }
    { .type date .name bare .width 300 .height 90 .selectedday 5 .minyear 1990 } ] })");
  auto* full = Control<gui::CNativeDatePicker>(layout, "full");
  auto* bare = Control<gui::CNativeDatePicker>(layout, "bare");
  ASSERT_TRUE(full && bare);
  EXPECT_TRUE(full->GetBoolProperty(gui::CControl::kPropFocusable));
  // The second has no month and only one end of the year range: the platform keeps its own.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"date 1,2 300x90", "date 9/3/2024", "years 1990..2030",
                                                     "date 0,0 300x90"}));
  platform.day = 28, platform.month = 2, platform.year = 1999;
  FakeNow() = 1000;
  mSystem->Update();
  FakeNow() += 40;
  mSystem->Update();
  EXPECT_FLOAT_EQ(full->GetFloatProperty(gui::CNativeDatePicker::kSelectedDay), 28.0f);
  EXPECT_FLOAT_EQ(full->GetFloatProperty(gui::CNativeDatePicker::kSelectedMonth), 2.0f);
  EXPECT_FLOAT_EQ(full->GetFloatProperty(gui::CNativeDatePicker::kSelectedYear), 1999.0f);
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  EXPECT_EQ(platform.calls.back(), "release date 2");
}

TEST_F(ChooserTest, WithoutAPlatformTheDrawnDatePickerStepsByTaps) {
  gui::CLayout* layout = Load("d.ui", R"({ .layout [
    { .type date .name d .width 300 .height 90 .selectedday 31 .selectedmonth 1 .selectedyear 2024
      .minyear 2000 .maxyear 2024 } ] })");
  auto* d = Control<gui::CNativeDatePicker>(layout, "d");
  ASSERT_NE(d, nullptr);
  s32 day, month, year;
  struct TCase {
    s32 x, y;
    s32 day, month, year;
  } cases[] = {
      {150, 10, 29, 2, 2024},  // month up: 31 February is held at the month's last day
      {250, 10, 29, 2, 2024},  // year up: held at the range's end
      {250, 80, 28, 2, 2023},  // year down: no 29 February in 2023
      {50, 10, 1, 2, 2023},    // day up past the month's end wraps to the first
      {50, 80, 28, 2, 2023},   // and back
  };
  for (const TCase& c : cases) {
    Tap(c.x, c.y);
    d->GetDrawnDate(day, month, year);
    EXPECT_EQ(day, c.day) << c.x << "," << c.y;
    EXPECT_EQ(month, c.month) << c.x << "," << c.y;
    EXPECT_EQ(year, c.year) << c.x << "," << c.y;
  }
  FakeNow() = 1000;
  mSystem->Update();
  FakeNow() += 40;
  mSystem->Update();
  EXPECT_FLOAT_EQ(d->GetFloatProperty(gui::CNativeDatePicker::kSelectedDay), 28.0f);
  mSystem->Render();
}

// Native views hidden (as while a pop-up is open) for the scope.
struct TNativeViewsHidden {
  TNativeViewsHidden() { sal::HideNativeViews(1); }
  ~TNativeViewsHidden() { sal::HideNativeViews(0); }
};

TEST_F(ChooserTest, WhileNativeViewsAreHiddenTheirDrawnStandInsTakeNoTouches) {
  gui::CLayout* layout = Load("h.ui", R"({ .layout [
    { .type testwidget .name under .width 480 .height 320 .focusable true }
    { .type choose .name p .width 300 .height 40 .options [ a b c ] }
    { .type date .name d .y 50 .width 300 .height 90 .selectedday 10 .selectedmonth 5 .selectedyear 2024 }
    { .type sliderbar .name native .y 150 .width 300 .height 20 .native true .onchange n }
    { .type sliderbar .name plain .y 180 .width 300 .height 20 .onchange p } ] })");
  auto* p = Control<gui::CNativeChoosePicker>(layout, "p");
  auto* d = Control<gui::CNativeDatePicker>(layout, "d");
  auto* native = Control<gui::CSimpleSlider>(layout, "native");
  auto* plain = Control<gui::CSimpleSlider>(layout, "plain");
  ASSERT_TRUE(p && d && native && plain);
  s32 day, month, year;
  {
    TNativeViewsHidden hidden;
    mSystem->Render();
    // Each touch goes on to the control below, as it would where a hidden native view lay.
    Events().clear();
    EXPECT_TRUE(Tap(260, 20));
    EXPECT_TRUE(Tap(50, 60));
    Send(qot::input::ETouchPhase_Began, 200, 160);
    Send(qot::input::ETouchPhase_Moved, 250, 160);
    Send(qot::input::ETouchPhase_Ended, 250, 160);
    EXPECT_EQ(Events(), (std::vector<std::string>{"tap under 260,20", "tap under 50,60"}));
    EXPECT_FLOAT_EQ(p->GetFloatProperty(CChooserBase::kSelectedOption), 0.5f);
    d->GetDrawnDate(day, month, year);
    EXPECT_EQ(day, 10);
    EXPECT_FLOAT_EQ(native->GetFloatProperty(gui::CSliderBase::kValue), 0.0f);
    EXPECT_TRUE(mActions.empty());
    // A slider that stands in for no platform view is not hidden.
    Tap(150, 190);
    EXPECT_FLOAT_EQ(plain->GetFloatProperty(gui::CSliderBase::kValue), 0.5f);
  }
  // Shown again, they take touches as before.
  mSystem->Render();
  Events().clear();
  mActions.clear();
  Tap(260, 20);
  EXPECT_FLOAT_EQ(p->GetFloatProperty(CChooserBase::kSelectedOption), 1.5f);
  Tap(50, 60);
  d->GetDrawnDate(day, month, year);
  EXPECT_EQ(day, 11);
  Send(qot::input::ETouchPhase_Began, 200, 160);
  Send(qot::input::ETouchPhase_Moved, 250, 160);
  Send(qot::input::ETouchPhase_Ended, 250, 160);
  EXPECT_NEAR(native->GetFloatProperty(gui::CSliderBase::kValue), 250.0f / 300.0f, 1e-5f);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(mActions, (std::vector<std::string>{"OptionClicked", "OptionClicked", "n"}));
}

TEST_F(ChooserTest, TheStripCentresTheSelectionAndFadesTowardsItsEnds) {
  gui::CLayout* layout = Load("c.ui", R"({ .layout [
    { .type chooser .name c .width 300 .height 40 .optionwidth 100 .options [ a b c d e ] } ] })");
  auto* c = Control<gui::CSimpleChooser>(layout, "c");
  ASSERT_NE(c, nullptr);
  struct TCase {
    const char* what;
    float selection;
    bool cycling;
    std::vector<u32> indices;
    std::vector<float> centres;
    s32 selected;  // position in the list of the selected option, -1 for none
  } cases[] = {
      {"at rest on 2", 2.5f, false, {0, 1, 2, 3}, {-50, 50, 150, 250}, 2},
      {"halfway to 3", 3.0f, false, {1, 2, 3, 4}, {0, 100, 200, 300}, 2},
      {"at rest on 3", 3.5f, false, {1, 2, 3, 4}, {-50, 50, 150, 250}, 2},
      {"first, not cycling", 0.5f, false, {0, 1}, {150, 250}, 0},
      {"first, cycling", 0.5f, true, {3, 4, 0, 1}, {-50, 50, 150, 250}, 2},
      {"last, cycling", 4.5f, true, {2, 3, 4, 0}, {-50, 50, 150, 250}, 2},
  };
  dtl::vector<gui::TStripItem> items;
  for (const TCase& t : cases) {
    c->SetBoolProperty(CChooserBase::kCycling, t.cycling);
    c->SetFloatProperty(CChooserBase::kSelectedOption, t.selection, true);
    gui::LayOutChooserStrip(*c, items);
    ASSERT_EQ(items.size(), t.indices.size()) << t.what;
    for (u32 i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].mIndex, t.indices[i]) << t.what;
      EXPECT_FLOAT_EQ(items[i].mCentre, t.centres[i]) << t.what;
      EXPECT_FLOAT_EQ(items[i].mFade, std::max(0.0f, 1.0f - std::fabs(150.0f - t.centres[i]) / 300.0f)) << t.what;
      EXPECT_EQ(items[i].mSelected, s32(i) == t.selected) << t.what << " " << i;
    }
  }
  // At rest on 2 the neighbours fade to two thirds and option 0 to a third.
  c->SetBoolProperty(CChooserBase::kCycling, false);
  c->SetFloatProperty(CChooserBase::kSelectedOption, 2.5f, true);
  gui::LayOutChooserStrip(*c, items);
  EXPECT_FLOAT_EQ(items[0].mFade, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(items[1].mFade, 2.0f / 3.0f);
  // Options of a hundredth of a unit on the strip: bounded work, nothing drawn past the strip.
  c->SetFloatProperty(CChooserBase::kOptionWidth, 0.01f, true);
  gui::LayOutChooserStrip(*c, items);
  EXPECT_LE(items.size(), 5u);
  mSystem->Render();
}

TEST_F(ChooserTest, ArrowsFadeInAndOutAtTheEnds) {
  struct TCase {
    float selection;
    bool cycling;
    float left, right;  // -1: not drawn
  } cases[] = {
      {0.5f, false, -1.0f, 1.0f}, {1.0f, false, 0.5f, 1.0f},  {1.5f, false, 1.0f, 1.0f}, {3.5f, false, 1.0f, 1.0f},
      {4.0f, false, 1.0f, 0.5f},  {4.5f, false, 1.0f, -1.0f}, {0.5f, true, 0.0f, 1.0f},  {0.2f, true, 0.0f, 1.0f},
      {4.5f, true, 1.0f, 0.0f},
  };
  for (const TCase& c : cases) {
    float left = 0, right = 0;
    gui::CSimpleChooser::ArrowFactors(c.selection, 5.0f, c.cycling, left, right);
    EXPECT_FLOAT_EQ(left, c.left) << c.selection << " " << c.cycling;
    EXPECT_FLOAT_EQ(right, c.right) << c.selection << " " << c.cycling;
  }
}

}  // namespace
}  // namespace qoz::test
