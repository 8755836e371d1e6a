// The game's information display as a layout places it: a provider's items drawn from templates into
// an offscreen frame and read back, a scripted drag and tap that select the expected item, button
// presses, the keyboard walk, the scroll rules at a scale other than 1, a provider that goes away
// while shown, and a long list that keeps only what it shows built.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GameControlsFixture.h"
#include "GuiControls/CInformationDisplay.h"
#include "gui/CFont.h"

namespace qoz::test {
namespace {

using game::CInformationDisplay;
using TD = CInformationDisplay;

// Items 0 to count - 1: "n" is the index, "kind" "gold" for every third item, "action" names it.
class List : public gui::IInformationProvider {
 public:
  s32 count = 20;
  s32 current = 0;
  s32 GetCount() override { return count; }
  void SetCurrentItem(s32 index) override { current = index; }
  float GetValue(const TKey& key) override { return key == TKey("n") ? float(current) : 0.0f; }
  const char* GetText(const TKey& key) override {
    if (key == TKey("kind")) return current % 3 == 0 ? "gold" : "plain";
    if (key == TKey("action")) {
      text = "pick_" + std::to_string(current);
      return text.c_str();
    }
    return key.c_str();
  }
  std::string text;
};

const char* kList =
    "{ .type InformationDisplay .name list .x 0 .y 0 .width 200 .height 120 .provider info_test_list"
    "  .mode verticalgrid .itemheight 40 .selectionmode highlight .onclick clicked .autoresetscroll false"
    "  .templates [ { .boxes [ { .x 0 .y 0 .width 200 .height 40 .color [ 40 60 160 255 ] .border 0 } ] }"
    "               { .if { .kind gold } .boxes [ { .x 0 .y 0 .width 200 .height 40 .color [ 250 200 0 255 ] .border 0"
    "                 .layer 1 } ] } ] }";

class InformationDisplay : public GameControlsTest<200, 120> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    gui::IInformationProvider::Register(NS("info_test_list"), &list);
    mSystem->AddListener(guiAPI::TListener(this, &InformationDisplay::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &InformationDisplay::OnEvent));
    gui::IInformationProvider::Unregister(&list);
    GameControlsTest::TearDown();
    mSystem->GetFontManager()->Clear();
    gui::IInformationProvider::ReleaseRegistryIfEmpty();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    if (kind != 0) return;
    actions.push_back(name.c_str());
    if (onAction) onAction(actions.back());
  }
  bool Sent(const char* name) const {
    for (const std::string& a : actions)
      if (a == name) return true;
    return false;
  }
  TD* Load(const std::string& entries) {
    layout = LoadUi(entries);
    TD* display = Find<TD>(layout, "list");
    if (display) Frame(34);
    return display;
  }
  static float Offset(TD* d) { return Host(d)->GetFloatProperty(10 + TD::PROP_OFFSET); }
  // Lets the offset's glide land.
  void Settle() {
    for (int i = 0; i < 30; ++i) Frame(34);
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
  static bool Gold(const TRGB& p) { return p.r > 230 && p.g > 180 && p.b < 30; }
  static bool Blue(const TRGB& p) { return p.r < 60 && p.b > 140; }

  List list;
  gui::CLayout* layout = nullptr;
  std::vector<std::string> actions;
  std::function<void(const std::string&)> onAction;
};

TEST_F(InformationDisplay, TheGameControlTakesTheLayoutTypeAndRegistersItsProperties) {
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr) << "the engine's own widget answered the type";
  EXPECT_STREQ(display->GetTypeName(), "CInformationDisplay");
  gui::CControl* host = Host(display);
  EXPECT_TRUE(host->GetBoolProperty(gui::CControl::kPropFocusable));
  // The 34 properties after the host's 10, the last at host index 43.
  EXPECT_EQ(host->GetPropertyCount(), 44u);
  EXPECT_EQ(host->FindPropertyIndex(NS("disable_snap")), 43u);
  EXPECT_EQ(host->FindPropertyIndex(NS("provider")), 10u);
  EXPECT_EQ(display->GetProvider(), &list);
  EXPECT_EQ(display->GetItemCount(), 20u);
}

TEST_F(InformationDisplay, AVerticalListDrawsItsVisibleItemsFromTheirTemplates) {
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // Item 0 is gold (its template on layer 1 over the blue one), items 1 and 2 blue.
  EXPECT_TRUE(Gold(At(frame, 100, 20)));
  EXPECT_TRUE(Blue(At(frame, 100, 60)));
  EXPECT_TRUE(Blue(At(frame, 100, 100)));
  // Only the three visible items were built.
  EXPECT_EQ(display->GetBuiltCount(), 3u);
  EXPECT_NE(display->GetItemDisplay(2), nullptr);
  EXPECT_EQ(display->GetItemDisplay(3), nullptr);
  EXPECT_EQ(display->GetHighestLayer(), 1);
}

// A drag of two items up and a tap, as the GUI's input delivers them: the list rests two items on,
// and the tap selects what lies under it.
TEST_F(InformationDisplay, AScriptedDragAndTapSelectTheExpectedItem) {
  // The faces leave the cells' edges free, as the game's lists do: the selection's rim lies there.
  std::string entry = kList;
  for (size_t at; (at = entry.find(".x 0 .y 0 .width 200 .height 40")) != std::string::npos;)
    entry.replace(at, 31, ".x 2 .y 2 .width 196 .height 36");
  TD* display = Load(entry);
  ASSERT_NE(display, nullptr);
  Touch(qot::input::ETouchPhase_Began, 100, 100);
  for (int y = 90; y >= 22; y -= 4) {
    Touch(qot::input::ETouchPhase_Moved, 100, y);
    Frame(34);
  }
  EXPECT_TRUE(Sent("UP_DIRECTION"));
  Touch(qot::input::ETouchPhase_Ended, 100, 22);
  EXPECT_TRUE(Sent("ALL_OFF"));
  Settle();
  // 78 pixels up rests at the boundary two items on.
  EXPECT_FLOAT_EQ(Offset(display), -80.0f);
  EXPECT_EQ(list.GetHighlightObject(), 2) << "the touch down selects what it lands on";
  actions.clear();
  Touch(qot::input::ETouchPhase_Began, 50, 50);
  Touch(qot::input::ETouchPhase_Ended, 50, 50);
  Frame(34);
  // 50 pixels down the view, 80 scrolled: item 3.
  EXPECT_EQ(display->GetSelectedIndex(), 3);
  EXPECT_EQ(list.GetHighlightObject(), 3);
  EXPECT_TRUE(Sent("clicked"));
  EXPECT_FLOAT_EQ(Host(display)->GetFloatProperty(10 + TD::PROP_SELECTED_OPTION), 3.0f);
  // Items 2 to 4 in view; the selected one (3, gold) is rimmed in white, its face as gold as it is
  // unselected (a veil over it would lower its texts' contrast).
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_TRUE(Blue(At(frame, 100, 20)));
  const TRGB face = At(frame, 100, 60);
  EXPECT_NEAR(face.r, 250, 2);
  EXPECT_NEAR(face.g, 200, 2);
  EXPECT_NEAR(face.b, 0, 2) << "the selected face is veiled";
  for (const auto& [x, y] : {std::pair{100, 40}, std::pair{100, 79}, std::pair{0, 60}, std::pair{199, 60}}) {
    const TRGB rim = At(frame, x, y);
    EXPECT_TRUE(rim.r >= 250 && rim.g >= 250 && rim.b >= 250) << "no rim at " << x << "," << y;
  }
  const TRGB above = At(frame, 100, 39);
  EXPECT_FALSE(above.r >= 250 && above.g >= 250 && above.b >= 250) << "the rim runs outside the selected cell";
  EXPECT_TRUE(Blue(At(frame, 100, 100)));
}

// The scrollbar runs along the right edge only while the items do not fit the control's height.
TEST_F(InformationDisplay, TheScrollbarShowsOnlyWhileTheItemsDoNotFit) {
  std::string entry = kList;
  entry.replace(entry.find(".autoresetscroll false"), 22,
                ".autoresetscroll false .scrollbar @\"bar.png\" .scrollbar_width 6 .scrollbar_height 20");
  for (s32 count : {20, 2}) {
    list.count = count;
    TD* display = Load(entry);
    ASSERT_NE(display, nullptr);
    gui::CCanvas* canvas = Host(display)->GetCanvas();
    display->Draw(guiCanvas(canvas));
    int bars = 0;
    for (const TQuad& q : Quads(canvas)) bars += q.x0 >= 193.5f && q.x1 <= 200.5f && q.y1 - q.y0 <= 20.5f;
    EXPECT_EQ(bars, count == 20 ? 1 : 0) << count << " items";
  }
}

// Three cells a row: the highlight 7 scrolls to row 2, and each cell shows in its column.
TEST_F(InformationDisplay, AGridOfThreeAcrossScrollsToTheRowOfItsTarget) {
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 120 .provider info_test_list .mode verticalgrid"
      "  .itemwidth 60 .itemheight 40 .autoresetscroll false"
      "  .templates [ { .boxes [ { .x 2 .y 2 .width 56 .height 36 .color [ 40 60 160 255 ] .border 0 } ] }"
      "               { .if { .kind gold } .boxes [ { .x 2 .y 2 .width 56 .height 36 .color [ 250 200 0 255 ]"
      "                 .border 0 .layer 1 } ] } ] }");
  ASSERT_NE(display, nullptr);
  list.SetHighlightObject(7);
  list.MarkChanged();
  Frame(34);
  Frame(34);
  EXPECT_FLOAT_EQ(Offset(display), -80.0f);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // Row 2 holds items 6 (gold), 7 and 8; row 3 items 9 (gold), 10, 11.
  EXPECT_TRUE(Gold(At(frame, 30, 20)));
  EXPECT_TRUE(Blue(At(frame, 90, 20)));
  EXPECT_TRUE(Blue(At(frame, 150, 20)));
  EXPECT_TRUE(Gold(At(frame, 30, 60)));
  EXPECT_FALSE(Gold(At(frame, 190, 20)) || Blue(At(frame, 190, 20))) << "a fourth cell";
}

// A tap below the last item selects nothing, tells the provider nothing and sends no click.
TEST_F(InformationDisplay, ATapOutsideEveryItemSelectsNothing) {
  list.count = 2;
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  list.SetHighlightObject(1);
  Host(display)->OnTouchDown(50, 100, nullptr);
  Host(display)->OnTouchUp(50, 100, nullptr);
  EXPECT_EQ(display->GetSelectedIndex(), -1);
  EXPECT_EQ(list.GetHighlightObject(), 1);
  EXPECT_FALSE(Sent("clicked"));
  EXPECT_FLOAT_EQ(Host(display)->GetFloatProperty(10 + TD::PROP_SELECTED_OPTION), 4294967295.0f);
}

TEST_F(InformationDisplay, ScrollLimitsAndTheTapDistanceFollowTheList) {
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  gui::CControl* host = Host(display);
  host->OnTouchDown(100, 60, nullptr);
  // A quarter item past the first item and past the start of the last line (3 items per view).
  EXPECT_FLOAT_EQ(display->GetMaximumOffset(), 10.0f);
  EXPECT_FLOAT_EQ(display->GetMinimumOffset(), -(19 * 40.0f) - 10.0f);
  host->OnTouchMove(100, 300, nullptr);
  EXPECT_FLOAT_EQ(Offset(display), 10.0f);  // pulled down: held at the maximum
  host->OnTouchUp(100, 300, nullptr);
  Settle();
  EXPECT_FLOAT_EQ(Offset(display), 0.0f);  // back to the first item
  EXPECT_GT(display->GetTapDistance(), 0.0f);
}

// At touch down the offset at press (pixels) goes back into "offset" in layout units: a list drawn at
// another scale than its size does not jump when touched.
TEST_F(InformationDisplay, ATouchAtAnotherScaleLeavesTheOffsetWhereItWas) {
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  gui::CControl* host = Host(display);
  host->SetFloatProperty(10 + TD::PROP_OFFSET, -40.0f, true);
  // The width glides from 200 to 400: half way the control is drawn wider than its size.
  host->SetFloatProperty(gui::CControl::kPropWidth, 400.0f, false);
  for (int i = 0; i < 5; ++i) Frame(34);
  float w = 0, h = 0, bw = 0, bh = 0;
  host->GetSize(w, h);
  host->GetCurrentSize(bw, bh);
  ASSERT_NE(w, bw) << "no scale other than 1 to test";
  host->OnTouchDown(10, 60, nullptr);
  EXPECT_FLOAT_EQ(Offset(display), -40.0f);
  host->OnTouchUp(10, 60, nullptr);
}

// The stats of a layer take the control's alpha once, however many boxes the layer painted first.
TEST_F(InformationDisplay, StatsTakeTheControlsAlphaOnce) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/fonts/qva12.font", std::ios::binary);
  Write("qva12.font", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva12.font")));
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 40 .alpha 0.5 .provider info_test_list"
      "  .template { .boxes [ { .width 100 .height 20 .color [ 255 0 0 255 ] .border 0 }"
      "                       { .y 20 .width 100 .height 20 .color [ 0 0 255 255 ] .border 0 } ]"
      "              .stats [ { .stat n .mode number .x 150 .y 20 } ] } }");
  ASSERT_NE(display, nullptr);
  gui::CCanvas* canvas = Host(display)->GetCanvas();
  display->Draw(guiCanvas(canvas));
  int texts = 0, boxes = 0;
  for (const TQuad& q : Quads(canvas)) {
    if (q.colour.r == 1.0f && q.colour.g == 1.0f && q.colour.b == 1.0f) {
      ++texts;
      EXPECT_FLOAT_EQ(q.colour.a, 0.5f) << "the stat's alpha compounded over the boxes";
    } else {
      ++boxes;
    }
  }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(boxes, 2);
}

TEST_F(InformationDisplay, ASingleItemTakesOnlyTouchesOnItsButtonsAndSendsTheirAction) {
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 40 .provider info_test_list"
      "  .template { .buttons [ { .x 100 .y 0 .width 60 .height 40 .action buy } ] } }");
  ASSERT_NE(display, nullptr);
  gui::CCustomControlBase* custom = display;
  EXPECT_FALSE(custom->OnTouchDown(20, 20, nullptr));
  EXPECT_FALSE(display->IsPressing());
  EXPECT_TRUE(custom->OnTouchDown(120, 20, nullptr));
  EXPECT_TRUE(custom->OnTouchUp(120, 20, nullptr));
  EXPECT_TRUE(Sent("buy"));
}

TEST_F(InformationDisplay, AButtonInAGridIsLetGoPastTheTapDistance) {
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 120 .provider info_test_list .mode verticalgrid"
      "  .itemheight 40 .template { .buttons [ { .x 100 .y 0 .width 60 .height 40 .action buy } ] } }");
  ASSERT_NE(display, nullptr);
  gui::CCustomControlBase* custom = display;
  // Within the tap distance the button stays held, and its release sends its action.
  EXPECT_TRUE(custom->OnTouchDown(120, 60, nullptr));
  custom->OnTouchMove(121, 61, nullptr);
  EXPECT_TRUE(custom->OnTouchUp(121, 61, nullptr));
  EXPECT_TRUE(Sent("buy"));
  // Moved past it: let go without its action.
  actions.clear();
  EXPECT_TRUE(custom->OnTouchDown(120, 60, nullptr));
  custom->OnTouchMove(120, 20, nullptr);
  custom->OnTouchUp(120, 20, nullptr);
  EXPECT_FALSE(Sent("buy"));
}

TEST_F(InformationDisplay, TheArrowsWalkTheListAndOkPicks) {
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  gui::CControl* host = Host(display);
  list.SetHighlightObject(-1);
  display->OnKeyDown(13);
  EXPECT_GE(display->GetSelectedIndex(), 0);
  const s32 start = display->GetSelectedIndex();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(host->OnKeyDown(13));
  EXPECT_EQ(display->GetSelectedIndex(), start + 4);
  EXPECT_EQ(list.GetHighlightObject(), start + 4);
  Settle();
  // Scrolled just enough to show it: its line ends at the view's bottom.
  EXPECT_FLOAT_EQ(Offset(display), -40.0f * float(start + 5) + 120.0f);
  EXPECT_FALSE(host->OnKeyDown(14)) << "across a vertical list";
  EXPECT_TRUE(host->OnKeyDown(16));
  EXPECT_TRUE(Sent("clicked"));
}

// "autohighlight": the item under the view's centre is the selection; "autoresetscroll": a provider
// change puts the list back at its top, and without it the list scrolls to the provider's highlight.
TEST_F(InformationDisplay, AutoHighlightAndAutoResetScroll) {
  std::string entry = kList;
  entry.replace(entry.find(".autoresetscroll false"), 22, ".autohighlight true");
  TD* display = Load(entry);
  ASSERT_NE(display, nullptr);
  Host(display)->SetFloatProperty(10 + TD::PROP_OFFSET, -80.0f, true);
  Frame(34);
  // 80 scrolled: the centre (60) lies on item 3.
  EXPECT_EQ(display->GetSelectedIndex(), 3);
  EXPECT_EQ(list.GetHighlightObject(), 3);
  Host(display)->OnTouchDown(50, 10, nullptr);
  Host(display)->OnTouchUp(50, 10, nullptr);
  EXPECT_FALSE(Sent("clicked")) << "a tap with the automatic highlight";

  std::string reset = kList;
  reset.replace(reset.find(".autoresetscroll false"), 22, ".autoresetscroll true");
  display = Load(reset);
  ASSERT_NE(display, nullptr);
  Host(display)->SetFloatProperty(10 + TD::PROP_OFFSET, -120.0f, true);
  Frame(34);
  list.MarkChanged();
  Frame(34);
  EXPECT_FLOAT_EQ(Offset(display), 0.0f);

  display = Load(kList);
  ASSERT_NE(display, nullptr);
  list.SetHighlightObject(9);
  list.MarkChanged();
  Frame(34);
  Frame(34);
  EXPECT_FLOAT_EQ(Offset(display), -9 * 40.0f);
}

// A menu's select trigger runs inside the click's action and reads the provider's highlighted and
// current item: both are already the item picked, by the keys or under the finger.
TEST_F(InformationDisplay, TheClickActionFindsThePickedItemHighlightedAndCurrent) {
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  std::vector<std::pair<s32, s32>> seen;
  onAction = [&](const std::string& name) {
    if (name == "clicked") seen.emplace_back(list.GetHighlightObject(), list.current);
  };
  gui::CControl* host = Host(display);
  EXPECT_TRUE(host->OnKeyDown(13));
  EXPECT_TRUE(host->OnKeyDown(13));
  const s32 walked = display->GetSelectedIndex();
  ASSERT_GE(walked, 1);
  list.current = -1;
  EXPECT_TRUE(host->OnKeyDown(16));
  Frame(34);
  Touch(qot::input::ETouchPhase_Began, 100, 100);
  Touch(qot::input::ETouchPhase_Ended, 100, 100);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(walked, walked)) << "OK after Down, Down";
  EXPECT_EQ(seen[1], std::make_pair(2, 2)) << "the tap on the third item";
}

// A list coming back to its highlight scrolls it to the top, but never past the list's end: a list
// that fits its box stays put, and the last item shows with the ones before it.
TEST_F(InformationDisplay, ScrollingToTheHighlightStopsAtTheListsEnd) {
  struct TCase {
    s32 count, highlight;
    float offset;
  };
  for (const TCase& c : {TCase{3, 2, 0.0f}, TCase{20, 19, -(20 * 40.0f - 120.0f)}, TCase{20, 5, -5 * 40.0f}}) {
    list.count = c.count;
    TD* display = Load(kList);
    ASSERT_NE(display, nullptr);
    list.SetHighlightObject(c.highlight);
    list.MarkChanged();
    Frame(34);
    Frame(34);
    EXPECT_FLOAT_EQ(Offset(display), c.offset) << c.count << " items, highlight " << c.highlight;
  }
}

// A new "template_file" replaces the earlier file's templates and keeps the entry's; new "params"
// read every template again.
TEST_F(InformationDisplay, ANewTemplateFileOrNewParamsReadTheTemplatesAgain) {
  Write("tpl_a.ui", "{ .template { .size { .itemheight 30 } .boxes [ { .width 10 .height 10 .layer 2 } ] } }");
  Write("tpl_b.ui", "{ .templates [ { .size { .itemheight 50 } } { .stats [ { .stat n .count [ param count ] } ] } ] }");
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 120 .provider info_test_list .mode verticalgrid"
      "  .itemheight 40 .template_file \"tpl_a.ui\" .template { .boxes [ { .width 200 .height 40 } ] } }");
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->GetTemplates().size(), 2u);
  EXPECT_EQ(display->GetItemSize(0)->y, 30);
  EXPECT_EQ(display->GetHighestLayer(), 2);
  gui::CControl* host = Host(display);
  host->SetHashStringProperty(10 + TD::PROP_TEMPLATE_FILE, NS("tpl_b.ui"));
  Frame(34);
  ASSERT_EQ(display->GetTemplates().size(), 3u);
  EXPECT_TRUE(display->GetTemplates()[0].mSource.IsEmpty()) << "the entry's template went";
  EXPECT_EQ(display->GetItemSize(0)->y, 50);
  EXPECT_EQ(display->GetTemplates()[2].mStats[0].mCount, 0);
  CPropTable params;
  params.Add<s32>(NS("count"), 7);
  host->SetPropTableProperty(10 + TD::PROP_PARAMS, params);
  Frame(34);
  ASSERT_EQ(display->GetTemplates().size(), 3u);
  EXPECT_EQ(display->GetTemplates()[2].mStats[0].mCount, 7);
}

TEST_F(InformationDisplay, AProviderDestroyedWhileShownIsNeverCalledAgain) {
  auto gone = std::make_unique<List>();
  gui::IInformationProvider::Register(NS("info_test_gone"), gone.get());
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 120 .provider info_test_gone .mode verticalgrid"
      "  .itemheight 40 .template { .boxes [ { .width 200 .height 40 .color [ 250 200 0 255 ] .border 0 } ] } }");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetProvider(), gone.get());
  gone.reset();
  Host(display)->Invalidate();
  Frame(34);
  EXPECT_EQ(display->GetProvider(), nullptr);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_FALSE(Gold(At(frame, 100, 20)));
  Host(display)->OnTouchDown(50, 50, nullptr);
  Host(display)->OnTouchUp(50, 50, nullptr);
}

// A menu whose "onclick" closes it takes its provider away while the tap is still being handled.
TEST_F(InformationDisplay, AProviderGoneInTheClickActionIsNotCalledAfterIt) {
  auto gone = std::make_unique<List>();
  gui::IInformationProvider::Register(NS("info_test_gone"), gone.get());
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 120 .provider info_test_gone .mode verticalgrid"
      "  .itemheight 40 .onclick clicked .autoraiseaction true"
      "  .template { .boxes [ { .width 200 .height 40 .color [ 250 200 0 255 ] .border 0 } ] } }");
  ASSERT_NE(display, nullptr);
  onAction = [&](const std::string& name) {
    if (name == "clicked") gone.reset();
  };
  Touch(qot::input::ETouchPhase_Began, 100, 60);
  Touch(qot::input::ETouchPhase_Ended, 100, 60);
  EXPECT_TRUE(Sent("clicked"));
  EXPECT_EQ(gone, nullptr);
  EXPECT_FALSE(Sent("pick_1"));
  EXPECT_EQ(display->GetProvider(), nullptr);
  Frame(34);
}

// Layers are data: two elements far apart draw in order without walking every layer between them.
TEST_F(InformationDisplay, LayersFarApartDrawOnlyTheLayersInUse) {
  TD* display = Load(
      "{ .type InformationDisplay .name list .width 200 .height 120 .provider info_test_list .mode verticalgrid"
      "  .itemheight 40 .template { .boxes [ { .width 200 .height 40 .color [ 40 60 160 255 ] .border 0"
      "    .layer -2147483648 } { .width 100 .height 40 .color [ 250 200 0 255 ] .border 0 .layer 2147483647 } ] } }");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetLowestLayer(), -2147483647 - 1);
  EXPECT_EQ(display->GetHighestLayer(), 2147483647);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  EXPECT_TRUE(Gold(At(frame, 50, 20)));
  EXPECT_TRUE(Blue(At(frame, 150, 20)));
}

TEST_F(InformationDisplay, ALongListScrolledToItsEndKeepsOnlyAFewViewsBuilt) {
  list.count = 5000;
  TD* display = Load(kList);
  ASSERT_NE(display, nullptr);
  gui::CControl* host = Host(display);
  for (float offset = 0.0f; offset > -40.0f * 5000; offset -= 1000.0f) {
    host->SetFloatProperty(10 + TD::PROP_OFFSET, offset, true);
    Frame(34);
    EXPECT_LE(display->GetBuiltCount(), 40u) << offset;
  }
  EXPECT_GT(display->GetBuildCount(), 400u);
}

}  // namespace
}  // namespace qoz::test
