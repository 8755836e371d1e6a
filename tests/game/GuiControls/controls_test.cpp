// The game's controls in layouts: the actions timeline's window, the two switches, the bordered label,
// the static rectangle and the two icons.
#include <cmath>
#include <fstream>
#include <iterator>

#include "GameControlsFixture.h"
#include "Game/CChannel.h"
#include "GuiControls/CActionsTimeline.h"
#include "GuiControls/CIcons.h"
#include "GuiControls/CLabelWithBorder.h"
#include "GuiControls/CStaticRect.h"
#include "GuiControls/CToggleButton.h"
#include "GuiControls/GuiControlMessages.h"
#include "Level/LevelMessages.h"
#include "gui/CFont.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using namespace game;

// The platform clock as the icons read it, moved by hand.
s64 gClockMs = 0;
void ReadClock(s64& seconds, s64& microseconds) {
  seconds = gClockMs / 1000;
  microseconds = (gClockMs % 1000) * 1000;
}

class Controls : public GameControlsTest<> {
 protected:
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &Controls::OnEvent));
    GameControlsTest::TearDown();
    sal::SetClockSource(nullptr);
  }
  void Listen() { mSystem->AddListener(guiAPI::TListener(this, &Controls::OnEvent)); }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    if (kind == 0) actions.push_back(name.c_str());
  }
  static std::vector<TQuad> Drawn(gui::CCustomControlBase* control) {
    gui::CCanvas* canvas = Host(control)->GetCanvas();
    control->Draw(guiCanvas(canvas));
    return Quads(canvas);
  }
  std::vector<std::string> actions;
};

TEST_F(Controls, TheTimelineKeepsItsWindowAndObeysItsFiveCommands) {
  CChannel level("Level");
  CChannel app("Application");
  gui::CLayout* layout = LoadUi(
      "{ .type ActionsTimeline .name tl .width 100 .height 20 }"
      "{ .type ActionsTimeline .name other .width 50 .height 20 .tick_size 5 }");
  auto* tl = Find<CActionsTimeline>(layout, "tl");
  ASSERT_NE(tl, nullptr);
  EXPECT_STREQ(tl->GetTypeName(), "CCustomControlBase");
  EXPECT_NE(tl->GetActionLog(), nullptr);

  level.SendMessage(TMsgOnTick{25, 0});
  EXPECT_EQ(tl->GetFirstTick(), 15u);
  EXPECT_EQ(tl->GetLastTick(), 25u);
  level.SendMessage(TMsgOnTick{7, 0});
  EXPECT_EQ(tl->GetFirstTick(), 15u);  // the first tick stays
  EXPECT_EQ(tl->GetLastTick(), 10u);

  struct TStep {
    s32 command;
    u32 first, last;
    bool paused;
  };
  level.SendMessage(TMsgOnTick{40, 0});  // 30 .. 40
  const TStep steps[] = {{1, 31, 41, true}, {2, 30, 40, true}, {3, 40, 50, true}, {4, 30, 40, true}, {9, 30, 40, true}};
  for (const TStep& s : steps) {
    app.SendMessage(TMsgActionsTimelineEvents{s.command, NS("tl")});
    EXPECT_EQ(tl->GetFirstTick(), s.first) << s.command;
    EXPECT_EQ(tl->GetLastTick(), s.last) << s.command;
    EXPECT_EQ(tl->IsPaused(), s.paused) << s.command;
  }
  // Paused: ticks are counted but the window stays; resuming follows the latest tick.
  level.SendMessage(TMsgOnTick{70, 0});
  EXPECT_EQ(tl->GetCurrentTick(), 70u);
  EXPECT_EQ(tl->GetLastTick(), 40u);
  app.SendMessage(TMsgActionsTimelineEvents{0, NS("other")});  // another control's name
  EXPECT_TRUE(tl->IsPaused());
  app.SendMessage(TMsgActionsTimelineEvents{0, NS("tl")});
  EXPECT_FALSE(tl->IsPaused());
  EXPECT_EQ(tl->GetFirstTick(), 60u);
  EXPECT_EQ(tl->GetLastTick(), 70u);
  // A tick size of 0 from a layout gives no window to convert: the window ends at the largest tick.
  Host(tl)->SetFloatProperty(gui::CCustomControlBase::kPropertyOffset + CActionsTimeline::PROP_TICK_SIZE, 0.0f, true);
  level.SendMessage(TMsgOnTick{80, 0});
  EXPECT_EQ(tl->GetLastTick(), 0xFFFFFFFFu);
}

TEST_F(Controls, TheSlidingSwitchTurnsBackWhereItIsAndShowsItsExtraImageOnlyAtRest) {
  Sizes()["strip.png"] = {300, 64};
  gui::CLayout* layout = LoadUi(
      "{ .type ToggleButton .name t .width 190 .height 64 .file @\"strip.png\" .aux_file @\"aux.png\" .aux_x 10 }");
  auto* t = Find<CToggleButton>(layout, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(Host(t)->GetBoolProperty(gui::CControl::kPropFocusable));
  EXPECT_TRUE(t->IsOff());
  // At the on end (position 0) the extra image shows; one step towards off hides it.
  auto quads = Drawn(t);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[1].colour.a, 1.0f);
  EXPECT_FLOAT_EQ(quads[1].x0, 10.0f);
  t->Tick();
  t->Tick();
  EXPECT_NEAR(t->GetPosition(), 0.4f, 1e-6f);
  quads = Drawn(t);
  ASSERT_EQ(quads.size(), 2u);
  // The strip moved 107 x 0.4 pixels left, cut at the window's edge.
  EXPECT_FLOAT_EQ(quads[0].x0, 0.0f);
  EXPECT_NEAR(quads[0].uv.x, 42.8f / 300.0f, 1e-4f);
  EXPECT_FLOAT_EQ(quads[1].colour.a, 0.0f);

  // A tap mid-slide: the drawn value is 0, so the switch turns on and heads back from 0.4.
  ASSERT_TRUE(t->OnTouchDown(5, 5, nullptr));
  EXPECT_TRUE(t->IsOn());
  t->Tick();
  EXPECT_NEAR(t->GetPosition(), 0.4f, 1e-6f);  // held: it waits for the release
  t->OnTouchUp(5, 5, nullptr);
  for (int i = 0; i < 10; ++i) {
    t->Tick();
    EXPECT_GE(t->GetPosition(), 0.0f);
    EXPECT_LE(t->GetPosition(), 1.0f);
  }
  EXPECT_FLOAT_EQ(t->GetPosition(), 0.0f);
  EXPECT_FLOAT_EQ(Host(t)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset), 1.0f);
}

TEST_F(Controls, TheSecondSwitchJumpsToOnFromAnyValueButOne) {
  gui::CLayout* layout = LoadUi(
      "{ .type ToggleButton_v2 .name v .width 60 .height 30 .value 0.5 .background @\"back.png\""
      " .file_on @\"on.png\" .file_off @\"off.png\" .x_offset 3 }");
  auto* v = Find<CToggleButton_v2>(layout, "v");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsOn());
  ASSERT_TRUE(v->OnTouchDown(1, 1, nullptr));
  EXPECT_FLOAT_EQ(v->GetAnimatedFloat(CToggleButton_v2::PROP_VALUE), 1.0f);  // at once
  ASSERT_TRUE(v->OnTouchDown(1, 1, nullptr));
  EXPECT_FLOAT_EQ(v->GetFloat(CToggleButton_v2::PROP_VALUE), 0.0f);
  EXPECT_TRUE(v->IsOff());
  // Off draws "file_on" (the value is 0), over the background stretched to its own size.
  const auto quads = Drawn(v);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[1].x0, 3.0f);
  ASSERT_FALSE(Loads().empty());
  EXPECT_EQ(Loads().back(), "off.png");  // all three loaded once, in order
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Controls, TheBorderedLabelBuildsItsTextOnceAndFramesItWithCorners) {
  Write("qva20.font", ReadSource("data/fonts/qva20.font"));
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
  Sizes()["frame.png"] = {12, 12};
  gui::CLayout* layout = LoadUi(
      "{ .type LabelWithBorder .name l .width 200 .height 40 .text \"Ready\" .picture \"frame.png\" }"
      "{ .type LabelWithBorder .name plain .y 50 .width 200 .height 40 .text \"Ready\" .valign top .align left }");
  auto* l = Find<CLabelWithBorder>(layout, "l");
  auto* plain = Find<CLabelWithBorder>(layout, "plain");
  ASSERT_NE(l, nullptr);
  ASSERT_NE(plain, nullptr);
  mSystem->Render();
  ASSERT_TRUE(l->IsBuilt());
  const s32 width = l->GetTextWidth(), height = l->GetTextHeight();
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  auto quads = Quads(Host(l));
  ASSERT_EQ(quads.size(), 5u);  // four corners and the text
  // "bottom", the default, centres the line; "center" centres it across.
  const float x = (200.0f - float(width)) * 0.5f, y = (40.0f - float(height)) * 0.5f;
  EXPECT_FLOAT_EQ(quads[0].x0, x - 4.0f);
  EXPECT_FLOAT_EQ(quads[0].y0, y);
  EXPECT_FLOAT_EQ(quads[4].x0, x);
  EXPECT_FLOAT_EQ(quads[4].y0, y);
  const auto others = Quads(Host(plain));
  ASSERT_EQ(others.size(), 1u);  // no picture: the text alone
  EXPECT_FLOAT_EQ(others[0].x0, 4.0f);
  EXPECT_FLOAT_EQ(others[0].y0, 50.0f);

  Host(l)->SetStringProperty(gui::CCustomControlBase::kPropertyOffset + CLabelWithBorder::PROP_TEXT,
                             qot::HashStringCS("A much longer line of text"));
  Frame(40);
  EXPECT_EQ(l->GetTextWidth(), width);
  mSystem->GetFontManager()->Clear();
}

TEST_F(Controls, TheStaticRectIsABoxAndAButtonOnlyWithAnAction) {
  Listen();
  gui::CLayout* layout = LoadUi(
      "{ .type StaticRect .name plain .x 10 .y 10 .width 50 .height 30 }"
      "{ .type staticrect .name go .x 100 .y 10 .width 40 .height 40 .onclick go_on .mode glow .highlightcolor [ 255 0 0 255 ] }");
  auto* plain = Find<CStaticRect>(layout, "plain");
  auto* button = Find<CStaticRect>(layout, "go");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(button, nullptr);  // the game's type takes the GUI's "staticrect" name
  mSystem->Render();
  // The default: translucent black, raised without a bevel, the invisible border not insetting it.
  const auto quads = Quads(Host(plain));
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].x0, 10.0f);
  EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 50.0f);
  EXPECT_EQ(quads[0].colour, GColor<float>(0, 0, 0, 0.25f));
  EXPECT_FALSE(Host(plain)->GetBoolProperty(gui::CControl::kPropFocusable));
  EXPECT_FALSE(plain->OnTouchDown(1, 1, nullptr));
  // The glow's strips are clipped to the control but for its last row and column.
  EXPECT_GT(Quads(Host(button)).size(), 1u);

  EXPECT_TRUE(Host(button)->GetBoolProperty(gui::CControl::kPropFocusable));
  ASSERT_TRUE(layout->OnTouchDown(120, 30, nullptr));
  EXPECT_EQ(actions, std::vector<std::string>{"go_on"});  // on the touch, before any release
  EXPECT_FALSE(layout->OnTouchDown(30, 20, nullptr));    // the plain box takes nothing
}

// The rectangle's alpha fades it as it fades every control: a frame at alpha 0 (the control method
// not chosen) draws nothing to be seen, one at 1 its own colour.
TEST_F(Controls, TheStaticRectsAlphaFadesItsFillAndBorder) {
  gui::CLayout* layout = LoadUi(
      "{ .type staticrect .name off .width 50 .height 30 .mode plain .bgcolor [ 255 200 0 255 ] .alpha 0 }"
      "{ .type staticrect .name half .width 50 .height 30 .mode plain .bgcolor [ 255 200 0 255 ] .alpha 0.5 }"
      "{ .type staticrect .name on .width 50 .height 30 .mode plain .bgcolor [ 255 200 0 255 ]"
      "  .bordercolor [ 255 255 255 255 ] .border 2 }");
  mSystem->Render();
  const struct {
    const char* name;
    float alpha;
  } cases[] = {{"off", 0.0f}, {"half", 0.5f}, {"on", 1.0f}};
  for (const auto& c : cases) {
    auto* rect = Find<CStaticRect>(layout, c.name);
    ASSERT_NE(rect, nullptr) << c.name;
    const auto quads = Quads(Host(rect));
    EXPECT_EQ(quads.empty(), c.alpha == 0.0f) << c.name;  // nothing at all to draw at 0
    for (const auto& q : quads) EXPECT_FLOAT_EQ(q.colour.a, c.alpha) << c.name;
  }
}

TEST_F(Controls, TheAnimatedIconStepsThroughItsFramesAndTheRotatingIconTurnsWithTheClock) {
  gClockMs = 0;
  sal::SetClockSource(&ReadClock);
  gui::CLayout* layout = LoadUi(
      "{ .type AnimatedIcon .name a .width 20 .height 20 .speed 0.5 .color [ 255 255 255 128 ]"
      "  .elements [ { .file \"f0.png\" } { .file \"f1.png\" } 7 { .file \"f2.png\" } ] }"
      "{ .type AnimatedIcon .name none .width 20 .height 20 }"
      "{ .type RotatingIcon .name r .width 8 .height 8 .file \"spin.png\" }"
      "{ .type RotatingIcon .name back .width 8 .height 8 .file \"spin.png\" .speed -1 }");
  auto* a = Find<CAnimatedIcon>(layout, "a");
  auto* none = Find<CAnimatedIcon>(layout, "none");
  auto* r = Find<CRotatingIcon>(layout, "r");
  auto* back = Find<CRotatingIcon>(layout, "back");
  ASSERT_TRUE(a && none && r && back);
  // An element that is no dictionary names no file: its frame is empty and draws nothing.
  ASSERT_EQ(a->GetFrameCount(), 4u);
  EXPECT_EQ(none->GetFrameCount(), 0u);
  std::vector<u32> shown;
  for (int step = 1; step <= 64; ++step) {  // 33 ms steps: a frame lasts 16 of them
    gClockMs += 33;
    a->Tick();
    none->Tick();
    if (shown.empty() || shown.back() != a->GetFrameIndex()) shown.push_back(a->GetFrameIndex());
    if (step == 15) EXPECT_EQ(a->GetFrameIndex(), 0u);
    if (step == 16) EXPECT_EQ(a->GetFrameIndex(), 1u);
  }
  EXPECT_EQ(shown, (std::vector<u32>{0, 1, 2, 3, 0}));
  EXPECT_EQ(none->GetFrameIndex(), 0u);
  EXPECT_TRUE(Drawn(none).empty());
  const auto frame = Drawn(a);
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_NEAR(frame[0].colour.a, 128.0f / 255.0f, 1e-5f);

  // 3 radians a second at speed 1, the other way at -1, kept within one turn; every icon shows the
  // clock's angle.
  gClockMs += 1000;
  r->Tick();
  back->Tick();
  const double turns = std::fmod(double(sal::GetTimeMs()) * 3.0 / 1000.0, 6.283185307179586);
  EXPECT_NEAR(r->GetAngle(), turns, 1e-4);
  EXPECT_NEAR(back->GetAngle(), -turns, 1e-4);
  const float before = r->GetAngle(), beforeBack = back->GetAngle();
  gClockMs += 100;
  r->Tick();
  back->Tick();
  EXPECT_NEAR(std::fmod(r->GetAngle() - before + 6.2831853f, 6.2831853f), 0.3f, 1e-4f);
  EXPECT_NEAR(std::fmod(beforeBack - back->GetAngle() + 6.2831853f, 6.2831853f), 0.3f, 1e-4f);
  EXPECT_LT(std::fabs(r->GetAngle()), 6.2831853f);
  // The picture turns about the control's centre: its pivot is half its own size.
  ASSERT_EQ(Drawn(r).size(), 1u);
  EXPECT_FLOAT_EQ(r->GetFileSprite().mOffsetX, 2.0f);
}

}  // namespace
}  // namespace qoz::test
