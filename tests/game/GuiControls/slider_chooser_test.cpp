// The slider chooser: the drag held inside the strip and the snap, the taps by thirds, the chosen
// index of a cycling strip, locked options skipped as the touch decides, the chooser without options,
// and a second load replacing the overlays.
#include <cctype>
#include <cmath>

#include "GameControlsFixture.h"
#include "GuiControls/CSliderChooser.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {
namespace {

using namespace game;
using SC = CSliderChooser;

class SliderChooserTest : public GameControlsTest<> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    mSystem->AddListener(guiAPI::TListener(this, &SliderChooserTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &SliderChooserTest::OnEvent));
    GameControlsTest::TearDown();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    std::string text = name.c_str();
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind == 0) actions.push_back(text);
  }
  SC* Load(const std::string& extra) {
    layout = LoadUi("{ .type SliderChooser .name c .x 0 .y 0 .width 300 .height 60 .onchange Picked " + extra + " }");
    Frame(34);
    return Find<SC>(layout, "c");
  }
  static float Target(SC* c) { return Host(c)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + SC::PROP_SELECTEDOPTION); }
  static float Drawn(SC* c) {
    return Host(c)->GetCurrentFloatProperty(gui::CCustomControlBase::kPropertyOffset + SC::PROP_SELECTEDOPTION);
  }
  static float Index(SC* c) { return Host(c)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + SC::PROP_SELECTEDINDEX); }
  void Land() {
    for (int i = 0; i < 12; ++i) Frame(34);
  }
  void Tap(SC* c, s32 x) {
    ASSERT_TRUE(c->OnTouchDown(x, 30, nullptr));
    ASSERT_TRUE(c->OnTouchUp(x, 30, nullptr));
    Land();
  }
  std::vector<std::string> actions;
  gui::CLayout* layout = nullptr;
};

TEST_F(SliderChooserTest, ADragStopsInsideTheStripAndTheReleaseSnapsToTheNearestCentre) {
  SC* c = Load(".options [ Easy Normal Hard ]");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetTypeName(), "CSliderChooser");
  ASSERT_EQ(c->GetOptions().size(), 3u);
  EXPECT_STREQ(c->GetOptions()[1].mText.c_str(), "Normal");
  EXPECT_FLOAT_EQ(Target(c), 0.5f);
  // The finger 750 units to the left: the strip follows, held short of the last option's far side.
  ASSERT_TRUE(c->OnTouchDown(150, 30, nullptr));
  EXPECT_TRUE(c->OnTouchMove(-600, 30, nullptr));
  EXPECT_FLOAT_EQ(Target(c), 2.75f);
  EXPECT_FLOAT_EQ(Drawn(c), 2.75f);  // no glide while the finger holds it
  EXPECT_FLOAT_EQ(Index(c), 2.0f);
  EXPECT_TRUE(c->OnTouchUp(-600, 30, nullptr));
  EXPECT_FLOAT_EQ(Target(c), 2.5f);
  EXPECT_EQ(actions, std::vector<std::string>{"picked"});
  // To the right the strip stops at 0.25.
  ASSERT_TRUE(c->OnTouchDown(0, 30, nullptr));
  c->OnTouchMove(3000, 30, nullptr);
  EXPECT_FLOAT_EQ(Target(c), 0.25f);
  c->OnTouchUp(3000, 30, nullptr);
  EXPECT_FLOAT_EQ(Target(c), 0.5f);
  // A move with no touch held is not taken.
  EXPECT_FALSE(c->OnTouchMove(10, 30, nullptr));
}

// Thirds of the 300-unit option around the middle: left of 50, right of 250, in between.
TEST_F(SliderChooserTest, TapsStepByThirdsAndTheMiddleWrapsToTheFirst) {
  SC* c = Load(".options [ Easy Normal Hard ]");
  const struct {
    s32 x;
    float position;
  } taps[] = {{290, 1.5f}, {290, 2.5f}, {290, 2.5f}, {10, 1.5f}, {150, 2.5f}, {150, 0.5f}, {10, 0.5f}};
  for (const auto& t : taps) {
    SCOPED_TRACE(t.x);
    Tap(c, t.x);
    EXPECT_FLOAT_EQ(Target(c), t.position);
    EXPECT_FLOAT_EQ(Drawn(c), t.position);  // landed after its 250 ms glide
  }
  EXPECT_EQ(actions.size(), 7u);  // every release, changed or not
  // Cycling: four options, the position -0.3 lies in the last one.
  SC* cycling = Load(".options [ a b c d ] .cycling true");
  EXPECT_EQ(cycling->ChosenIndex(-0.3f), 3u);
  EXPECT_EQ(cycling->ChosenIndex(4.2f), 0u);
  Tap(cycling, 10);
  EXPECT_FLOAT_EQ(Target(cycling), -0.5f);
  EXPECT_FLOAT_EQ(Index(cycling), 3.0f);
}

// Option c (index 2) locked, options 100 wide.
TEST_F(SliderChooserTest, ALockedOptionIsSkippedAsTheTouchDecides) {
  const struct {
    const char* what;
    float start;
    s32 to;
    float rest;
  } cases[] = {
      {"short drag: the nearer one, the right one on a tie", 1.5f, 60, 3.5f},
      {"long drag to the right: the lower index", 3.5f, 250, 1.5f},
      {"long drag to the left: the higher index", 0.5f, -50, 3.5f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SC* c = Load(".options [ a b c d ] .optionwidth 100 .selectedoption " + std::to_string(k.start));
    c->SetLocked(2, true);
    ASSERT_TRUE(c->OnTouchDown(150, 30, nullptr));
    c->OnTouchMove(k.to, 30, nullptr);
    EXPECT_EQ(c->ChosenIndex(Target(c)), 2u);
    c->OnTouchUp(k.to, 30, nullptr);
    EXPECT_FLOAT_EQ(Target(c), k.rest);
  }
  // Pushed off while held: after 21 steps without a move the strip leaves the locked option.
  SC* c = Load(".options [ a b c d ] .optionwidth 100 .selectedoption 1.5");
  c->SetLocked(2, true);
  c->OnTouchDown(150, 30, nullptr);
  c->OnTouchMove(60, 30, nullptr);
  for (int i = 0; i < 19; ++i) Frame(34);
  EXPECT_FLOAT_EQ(Target(c), 2.4f);
  for (int i = 0; i < 3; ++i) Frame(34);
  EXPECT_NE(c->ChosenIndex(Target(c)), 2u);
  // Every option locked: the strip stays where it is.
  SC* all = Load(".options [ a b ] .selectedoption 1.5");
  all->SetLocked(0, true);
  all->SetLocked(1, true);
  EXPECT_FLOAT_EQ(all->SkipLocked(1.5f), 1.5f);
}

// Not cycling, two options 60 wide across 300: a position off the list chooses no option, so the
// selected graphic (37 x 13) lies over none of the options still in sight; one from far off draws
// empty places only.
TEST_F(SliderChooserTest, APositionOffTheListChoosesNoOption) {
  Sizes()[resFileId("sel.png").GetFullPath()] = {37, 13};
  const struct {
    float position;
    size_t graphics;
  } cases[] = {
      {1.5f, 1},   // option 1 in the middle
      {2.5f, 0},   // option 0 in sight at the left
      {-0.5f, 0},  // option 1 in sight at the right
      {1e30f, 0},
      {-1e30f, 0},
  };
  SC* c = Load(".options [ a b ] .optionwidth 60 .selectedgraphic \"sel.png\"");
  ASSERT_NE(c, nullptr);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.position);
    // As a binding sets it.
    Host(c)->SetFloatProperty(gui::CCustomControlBase::kPropertyOffset + SC::PROP_SELECTEDOPTION, k.position, true);
    Frame(34);
    size_t graphics = 0;
    for (const TQuad& q : Quads(Host(c)))
      if (std::fabs(q.x1 - q.x0 - 37.0f) < 0.5f && std::fabs(q.y1 - q.y0 - 13.0f) < 0.5f) ++graphics;
    EXPECT_EQ(graphics, k.graphics);
  }
}

// The last index of no options is the first place, not the top of the unsigned range.
TEST_F(SliderChooserTest, AChooserWithoutOptionsStaysAtItsFirstPlaceAndStillReports) {
  for (const char* options : {"", ".options [ ]", ".options 5"}) {
    SCOPED_TRACE(options);
    actions.clear();
    SC* c = Load(options);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->GetOptions().empty());
    for (s32 x : {150, 290, 10}) {
      ASSERT_TRUE(c->OnTouchDown(x, 30, nullptr));
      c->OnTouchMove(x + 20, 30, nullptr);
      ASSERT_TRUE(c->OnTouchUp(x + 20, 30, nullptr));
      EXPECT_FLOAT_EQ(Target(c), 0.5f);
      EXPECT_FLOAT_EQ(Index(c), 0.0f);
    }
    EXPECT_EQ(actions.size(), 3u);
    Frame(34);
    EXPECT_TRUE(Quads(Host(c)).empty());
  }
}

TEST_F(SliderChooserTest, OptionsOfEveryKindAndASecondLoadReplacingTheOverlays) {
  SC* c = Load(".options [ \"Quick\" 12 @\"pic.png\" ] .text_overlays [ { .text New .option 1 .x 4 .align right } ]");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetOptions().size(), 3u);
  EXPECT_STREQ(c->GetOptions()[1].mText.c_str(), "12");
  EXPECT_FALSE(c->GetOptions()[2].mImage.IsEmpty());
  ASSERT_EQ(c->GetOverlays().size(), 1u);
  EXPECT_EQ(c->GetOverlays()[0].mOption, 1u);
  EXPECT_EQ(c->GetOverlays()[0].mAlign, 2);
  datatest::TextRes again("{ .options [ a b ] .text_overlays [ { .text x } { .image @\"o.png\" .align center } ] }");
  c->OnLoad(again.root());
  c->OnLoad(again.root());
  EXPECT_EQ(c->GetOptions().size(), 2u);
  EXPECT_EQ(c->GetOverlays().size(), 2u);
  EXPECT_EQ(c->GetOverlays()[0].mAlign, 0);  // absent: left
  EXPECT_EQ(c->GetOverlays()[1].mAlign, 1);
}

}  // namespace
}  // namespace qoz::test
