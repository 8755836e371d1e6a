// The GUI system: the module's start, the fixed-step clock, listeners, touch and key routing across
// layouts, the state layouts and their leave animations, virtual GUIs and the handles on no system.
#include "../qot/ExposerRecorder.h"
#include "GuiFixture.h"
#include "gui/CAssetManager.h"
#include "gut/GuiServices.h"

namespace qoz::test {
namespace {

const char* kTwoButtons = R"({
  .layout [
    { .type testwidget .name back  .x 0  .y 0  .width 100 .height 100 .focusable true }
    { .type testwidget .name front .x 50 .y 50 .width 100 .height 100 .focusable true }
  ]
})";

TEST_F(GuiTest, ModuleStartsTheSystemWithItsLayersInDrawingOrder) {
  EXPECT_TRUE(guiAPI::IsAvailable());
  EXPECT_EQ(gut::GetGuiSystem(), mSystem);
  const gfxGui gui = gfx::CAPI::GetGui();
  std::vector<std::string> names;
  for (u32 i = 0; i < gui.GetLayerCount(); ++i) names.push_back(gui.GetLayer(i).GetName().c_str());
  std::vector<std::string> expected = {"0", "HUD"};
  for (int i = 1; i <= 16; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(names, expected);
  EXPECT_EQ(mSystem->GetBaseLayerIndex(), 0);
}

TEST_F(GuiTest, FixedStepsFollowTheClockAtMostSixACall) {
  gui::CLayout* layout = Load("a.ui", kTwoButtons);
  TestWidget* w = Control(layout, "back");
  ASSERT_NE(w, nullptr);
  struct TCase {
    u32 advance;
    int steps;
  };
  // The first update only starts the clock; a long stall is clamped to six steps.
  const TCase cases[] = {{0, 0}, {32, 0}, {1, 1}, {198, 6}, {5000, 6}, {32, 0}, {1, 1}};
  int before = 0;
  for (const TCase& c : cases) {
    FakeNow() += c.advance;
    mSystem->Update();
    EXPECT_EQ(w->ticks - before, c.steps) << "after " << c.advance << " ms";
    before = w->ticks;
  }
}

TEST_F(GuiTest, FixedStepsCountTheClockAcrossItsWrap) {
  gui::CLayout* layout = Load("a.ui", kTwoButtons);
  TestWidget* w = Control(layout, "back");
  ASSERT_NE(w, nullptr);
  FakeNow() = 0xFFFFFFE0u;
  mSystem->Update();
  // The millisecond count wraps after some 49 days: steps still follow the time gone by.
  struct TCase {
    u32 advance;
    int ticks;
  };
  const TCase cases[] = {{16, 0}, {16, 0}, {1, 1}, {33, 2}};
  for (const TCase& c : cases) {
    FakeNow() += c.advance;
    mSystem->Update();
    EXPECT_EQ(w->ticks, c.ticks) << "at " << FakeNow();
  }
}

TEST_F(GuiTest, TouchesGoToTheFrontmostControlUnderThePoint) {
  gui::CLayout* layout = Load("a.ui", kTwoButtons);
  TestWidget* back = Control(layout, "back");
  TestWidget* front = Control(layout, "front");
  ASSERT_TRUE(back && front);
  struct TCase {
    s32 x, y;
    bool taken;
    std::string event;
  };
  const TCase cases[] = {
      {60, 60, true, "tap front 10,10"},  // both overlap: the later one is in front
      {10, 10, true, "tap back 10,10"},
      {149, 149, true, "tap front 99,99"},
      {150, 150, false, ""},  // right and bottom edges are outside
      {-1, 10, false, ""},
  };
  for (const TCase& c : cases) {
    Events().clear();
    EXPECT_EQ(Tap(c.x, c.y), c.taken) << c.x << "," << c.y;
    EXPECT_EQ(Events(), c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
  }
  // Hidden or not focusable controls are passed over for the one below.
  front->SetBoolProperty(gui::CControl::kPropVisible, false);
  Events().clear();
  EXPECT_TRUE(Tap(60, 60));
  EXPECT_EQ(Events(), std::vector<std::string>{"tap back 60,60"});
}

// A widget that, offered a touch, fires "strip" and declines it.
class Stripper : public TestWidget {
 public:
  bool OnTouchDown(s32, s32, const void*) override {
    FireAction(NS("strip"));
    return false;
  }
  bool OnTouchOver(s32, s32, const void*) override {
    FireAction(NS("strip"));
    return false;
  }
  static gui::CControl* Make() { return cfg::CreateObject<Stripper>(0); }
};

TEST_F(GuiTest, ControlsTakenOutDuringATouchWalkAreNotOfferedIt) {
  mSystem->GetControlFactory()->RegisterBuiltInType(NS("stripper"), &Stripper::Make);
  struct TStrip {
    gui::CLayout* layout = nullptr;
    std::vector<std::string> names, heard;
    void Hear(u32 kind, const NS& name, const dtl::any&) {
      if (kind == 0 || kind == 1) heard.push_back(std::to_string(kind) + ":" + name.c_str());
      if (kind != 0 || !(name == NS("strip"))) return;
      for (const std::string& n : names) layout->RemoveControl(layout->FindControl(NS(n.c_str())));
    }
  };
  struct TCase {
    std::vector<std::string> removed;
    s32 phase;
    bool taken;
    std::vector<std::string> heard, left;
  };
  const TCase cases[] = {
      // Each control is offered the touch once, and only while it is in the layout.
      {{"w0", "w1"}, qot::input::ETouchPhase_Began, false, {"0:strip"}, {"s"}},
      {{"w0", "w1"}, qot::input::ETouchPhase_Moved, false, {"0:strip"}, {"s"}},
      {{"s", "w1"}, qot::input::ETouchPhase_Began, true, {"0:strip", "1:w0"}, {"w0"}},
  };
  for (const TCase& c : cases) {
    gui::CLayout* layout = Load("a.ui", R"({ .layout [
      { .type testwidget .name w0 .width 100 .height 100 .focusable true }
      { .type testwidget .name w1 .width 100 .height 100 .focusable true }
      { .type stripper .name s .width 100 .height 100 .focusable true } ] })");
    TStrip strip;
    strip.layout = layout;
    strip.names = c.removed;
    mSystem->AddListener(guiAPI::TListener(&strip, &TStrip::Hear));
    auto touch = Touch(c.phase, 10, 10);
    EXPECT_EQ(mSystem->ProcessInput(touch), c.taken);
    std::vector<std::string> left;
    for (u32 i = 0; i < layout->GetControlCount(); ++i) left.push_back(layout->GetControl(i)->GetName().c_str());
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(strip.heard, c.heard);
    mSystem->RemoveListener(guiAPI::TListener(&strip, &TStrip::Hear));
    guiLayout(layout).Destroy();
  }
}

TEST_F(GuiTest, TapNeedsTheReleaseWithinTheSmallerSideAtMost32) {
  Load("a.ui", R"({ .layout [
    { .type testwidget .name thin .x 0 .y 0 .width 20 .height 100 .focusable true }
    { .type testwidget .name wide .x 100 .y 0 .width 200 .height 100 .focusable true } ] })");
  struct TCase {
    s32 x, y, dx;
    bool tap;
  };
  const TCase cases[] = {{5, 5, 20, false}, {5, 5, 19, true}, {110, 5, 31, true}, {110, 5, 32, false}};
  for (const TCase& c : cases) {
    Events().clear();
    auto down = Touch(qot::input::ETouchPhase_Began, c.x, c.y);
    auto up = Touch(qot::input::ETouchPhase_Ended, c.x + c.dx, c.y);
    // A release past a thin control's edge is still its release.
    ASSERT_TRUE(mSystem->ProcessInput(down));
    EXPECT_TRUE(mSystem->ProcessInput(up));
    EXPECT_EQ(Events().size(), c.tap ? 1u : 0u) << c.x << " moved " << c.dx;
  }
}

TEST_F(GuiTest, LayoutsBelowTheFirstInteractiveOneTakeNoTouches) {
  Write("under.ui", kTwoButtons);
  Write("over.ui", R"({ .layout [ { .type testwidget .name top .x 200 .y 200 .width 10 .height 10 .focusable true } ] })");
  ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("under.ui"), qot::io::CFileId("over.ui")}, 1u));
  EXPECT_FALSE(Tap(10, 10));
  EXPECT_TRUE(Tap(205, 205));
  ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("under.ui"), qot::io::CFileId("over.ui")}, 0u));
  EXPECT_TRUE(Tap(10, 10));
}

TEST_F(GuiTest, TouchDownHookHearsTakenAndUntakenTouches) {
  static std::vector<std::string> heard;
  heard.clear();
  gui::gTouchDownHook = [](const NS& name, const float point[2], s32 taken) {
    heard.push_back(std::string(name.c_str()) + "@" + std::to_string(int(point[0])) + "," +
                    std::to_string(int(point[1])) + ":" + std::to_string(taken));
  };
  auto down = Touch(qot::input::ETouchPhase_Began, 300, 300);
  EXPECT_FALSE(mSystem->ProcessInput(down));  // no layout: not offered, not heard
  EXPECT_TRUE(heard.empty());
  Load("a.ui", kTwoButtons);
  EXPECT_FALSE(mSystem->ProcessInput(down));
  auto hit = Touch(qot::input::ETouchPhase_Began, 20, 30);
  EXPECT_TRUE(mSystem->ProcessInput(hit));
  gui::gTouchDownHook = nullptr;
  EXPECT_EQ(heard, (std::vector<std::string>{"@300,300:0", "back@20,30:1"}));
}

TEST_F(GuiTest, BlockedInputIsReportedConsumedAndGoesNowhere) {
  Load("a.ui", kTwoButtons);
  mSystem->SetInputBlocked(true);
  Events().clear();
  EXPECT_TRUE(Tap(10, 10));
  auto key = Key(qot::input::EButtonAction_Pressed, 17);
  EXPECT_TRUE(mSystem->ProcessInput(key));
  EXPECT_TRUE(Events().empty());
}

TEST_F(GuiTest, KeysGoToTheFocusedControlsOfTheFocusedLayout) {
  auto press = Key(qot::input::EButtonAction_Pressed, 17);
  EXPECT_FALSE(mSystem->ProcessInput(press));  // no layouts
  gui::CLayout* layout = Load("a.ui", kTwoButtons);
  EXPECT_FALSE(mSystem->ProcessInput(press));  // nothing focused
  EXPECT_TRUE(Tap(10, 10));  // the touch-down focuses "back"
  EXPECT_TRUE(Control(layout, "back")->IsFocused());
  Events().clear();
  EXPECT_TRUE(mSystem->ProcessInput(press));
  EXPECT_EQ(press.mHandled, 1u);
  // A release goes to the controls even when someone else already handled the press.
  auto release = Key(qot::input::EButtonAction_Released, 17, 1);
  EXPECT_TRUE(mSystem->ProcessInput(release));
  auto handled = Key(qot::input::EButtonAction_Pressed, 18, 1);
  EXPECT_TRUE(mSystem->ProcessInput(handled));  // an already-handled press is offered as a release
  EXPECT_EQ(Events(), (std::vector<std::string>{"key back 17", "keyup back 17", "keyup back 18"}));
  // A touch-down taken while another control holds the touch moves the focus; a finished touch
  // leaves its control focused.
  auto holdBack = Touch(qot::input::ETouchPhase_Began, 10, 10);
  auto downFront = Touch(qot::input::ETouchPhase_Began, 140, 140);
  EXPECT_TRUE(mSystem->ProcessInput(holdBack));
  EXPECT_TRUE(mSystem->ProcessInput(downFront));
  EXPECT_FALSE(Control(layout, "back")->IsFocused());
  EXPECT_TRUE(Control(layout, "front")->IsFocused());
}

// A screen over the 3D scene: an empty layout first (it holds the layer under the scene), the
// screen's own above it. Before any touch the keys reach the screen's focused control, and a screen
// whose first layout has controls keeps the keys there.
TEST_F(GuiTest, KeysGoPastAnEmptyFirstLayoutToTheFirstWithControls) {
  Write("empty.ui", "{ }");
  Write("screen.ui", R"({ .layout [ { .type testwidget .name list .width 10 .height 10 .focused true } ] })");
  Write("other.ui", R"({ .layout [ { .type testwidget .name other .width 10 .height 10 .focused true } ] })");
  ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("empty.ui"), qot::io::CFileId("screen.ui")}, 0u));
  Events().clear();
  auto press = Key(qot::input::EButtonAction_Pressed, 13);
  EXPECT_TRUE(mSystem->ProcessInput(press));
  EXPECT_EQ(mSystem->GetFocusedLayout(), 1);
  ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("other.ui"), qot::io::CFileId("screen.ui")}, 0u));
  auto again = Key(qot::input::EButtonAction_Pressed, 12);
  EXPECT_TRUE(mSystem->ProcessInput(again));
  EXPECT_EQ(Events(), (std::vector<std::string>{"key list 13", "key other 12"}));
}

TEST_F(GuiTest, ListenersHearActionsAndTouchesAndMayLeaveDuringAPass) {
  struct TRecorder {
    std::vector<std::string> heard;
    gui::CGuiSystem* system = nullptr;
    TRecorder* victim = nullptr;
    void Hear(u32 kind, const NS& name, const dtl::any& data) {
      heard.push_back(std::to_string(kind) + ":" + name.c_str());
      if (kind == 1) {
        const guiEventInfo* info = data.get<guiEventInfo>();
        heard.push_back(info && info->mControl.IsValid() && !info->mControl.IsWritable() ? "read-only" : "?");
      }
      if (victim) system->RemoveListener(guiAPI::TListener(victim, &TRecorder::Hear));
    }
  };
  TRecorder first, second;
  first.system = second.system = mSystem;
  mSystem->AddListener(guiAPI::TListener(&first, &TRecorder::Hear));
  mSystem->AddListener(guiAPI::TListener(&second, &TRecorder::Hear));
  Load("a.ui", kTwoButtons);
  mSystem->SendAction(NS("go"));
  EXPECT_TRUE(Tap(10, 10));
  EXPECT_EQ(first.heard, (std::vector<std::string>{"3:back", "3:front", "0:go", "1:back", "read-only", "2:back"}));
  EXPECT_EQ(second.heard, first.heard);
  // Removed by the first during a pass: not called again, gone afterwards; re-adding keeps one entry.
  first.victim = &second;
  second.heard.clear();
  mSystem->SendAction(NS("one"));
  mSystem->SendAction(NS("two"));
  EXPECT_TRUE(second.heard.empty());
  first.victim = nullptr;
  mSystem->AddListener(guiAPI::TListener(&second, &TRecorder::Hear));
  mSystem->AddListener(guiAPI::TListener(&second, &TRecorder::Hear));
  mSystem->SendAction(NS("three"));
  EXPECT_EQ(second.heard, std::vector<std::string>{"0:three"});
  mSystem->RemoveListener(guiAPI::TListener(&first, &TRecorder::Hear));
  mSystem->RemoveListener(guiAPI::TListener(&second, &TRecorder::Hear));
}

TEST_F(GuiTest, StateLayoutsEnterLeaveAndStayWhenListedAgain) {
  Write("a.ui", R"({ .layout [ { .type testwidget .name a .x 0 .width 10 .height 10 .offscreen { .x 600 } } ] })");
  Write("b.ui", R"({ .layout [ { .type testwidget .name b .width 10 .height 10 } ] })");
  const qot::io::CFileId a("a.ui"), b("b.ui");
  ASSERT_TRUE(mSystem->SetLayouts({a, b}, 0u));
  ASSERT_EQ(mSystem->GetLayoutCount(), 2u);
  gui::CLayout* la = mSystem->GetLayoutEntry(0).mLayout;
  gui::CLayout* lb = mSystem->GetLayoutEntry(1).mLayout;
  EXPECT_EQ(la->GetLayerName(), NS("0"));
  EXPECT_EQ(lb->GetLayerName(), NS("1"));
  // The same list again changes nothing; reversed, the entries swap in place without reloading.
  ASSERT_TRUE(mSystem->SetLayouts({a, b}, 0u));
  EXPECT_EQ(mSystem->GetLayoutEntry(0).mLayout, la);
  ASSERT_TRUE(mSystem->SetLayouts({b, a}, 0u));
  EXPECT_EQ(mSystem->GetLayoutEntry(0).mLayout, lb);
  EXPECT_EQ(mSystem->GetLayoutEntry(1).mLayout, la);
  EXPECT_EQ(lb->GetLayerName(), NS("0"));
  // Taken off, "a" plays its leave animation and is destroyed once it has come to rest.
  ASSERT_TRUE(mSystem->SetLayouts({b}, 0u));
  EXPECT_EQ(mSystem->GetLayoutCount(), 1u);
  ASSERT_EQ(mSystem->GetLeavingCount(), 1u);
  mSystem->Render();
  EXPECT_EQ(mSystem->GetLeavingCount(), 1u);
  FakeNow() += 400;
  mSystem->Render();
  EXPECT_EQ(mSystem->GetLeavingCount(), 0u);
  // A file that cannot be loaded fails the call; what was placed before it stays.
  AssertCapture reports;
  EXPECT_FALSE(mSystem->SetLayouts({b, qot::io::CFileId("missing.ui")}, 0u));
  EXPECT_EQ(mSystem->GetLayoutCount(), 1u);
  ASSERT_FALSE(reports.Reports().empty());
  EXPECT_NE(reports.Reports().back().message.find("missing.ui"), std::string::npos);
}

TEST_F(GuiTest, ReloadingKeepsStateLayoutsWhereTheyStoodBesideExplicitOnes) {
  Write("s.ui", R"({ .layout [ { .type testwidget .name s } ] })");
  Write("t.ui", R"({ .layout [ { .type testwidget .name t } ] })");
  gui::CLayout* e = mSystem->LoadLayout(NS("HUD"), resFileId("e.ui"));
  ASSERT_NE(e, nullptr);
  const qot::io::CFileId eId("e.ui"), sId("s.ui"), tId("t.ui");
  // Listed with the explicit layout, the state layouts stand on either side of it.
  ASSERT_TRUE(mSystem->SetLayouts({sId, eId, tId}, 1u));
  auto order = [&] {
    std::string text;
    for (u32 i = 0; i < mSystem->GetLayoutCount(); ++i) {
      const gui::CGuiSystem::TLayout& entry = mSystem->GetLayoutEntry(i);
      text += std::string(entry.mFile.GetFullPath()) + "@" + entry.mLayout->GetLayerName().c_str() + " ";
    }
    return text;
  };
  const std::string before = order();
  ASSERT_EQ(before, "s.ui@0 e.ui@HUD t.ui@2 ");
  mSystem->ReloadLayouts();
  EXPECT_EQ(order(), before);
  EXPECT_EQ(mSystem->GetLayoutEntry(1).mLayout, e);
  EXPECT_EQ(mSystem->GetFirstInteractive(), 0);
}

TEST_F(GuiTest, KillLeavingDestroysLeavingLayoutsAtTheEndOfTheNextRender) {
  Write("a.ui", R"({ .layout [ { .type testwidget .name a .width 10 .height 10 .offscreen { .x 600 } } ] })");
  ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("a.ui")}, 0u));
  ASSERT_TRUE(mSystem->SetLayouts({}, 0u));
  ASSERT_EQ(mSystem->GetLeavingCount(), 1u);
  mSystem->KillLeaving();
  mSystem->Render();
  EXPECT_EQ(mSystem->GetLeavingCount(), 0u);
}

TEST_F(GuiTest, ALayoutDestroyedWhileListedLeavesTheSystemFirst) {
  Write("a.ui", R"({ .layout [ { .type testwidget .name a .width 10 .height 10 .offscreen { .x 600 } } ] })");
  // Destroyed without being unloaded: explicit, on screen as a state layout, and leaving.
  for (int which = 0; which < 3; ++which) {
    gui::CLayout* layout = nullptr;
    if (which == 0) {
      layout = mSystem->LoadLayout(NS("test"), resFileId("a.ui"));
    } else {
      ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("a.ui")}, 0u));
      if (which == 2) {
        ASSERT_TRUE(mSystem->SetLayouts({}, 0u));
      }
      layout = which == 1 ? mSystem->GetLayoutEntry(0).mLayout : mSystem->GetLeavingEntry(0).mLayout;
    }
    guiLayout handle(layout);
    handle.Destroy();
    EXPECT_EQ(mSystem->GetLayoutCount() + mSystem->GetLeavingCount(), 0u) << which;
    FakeNow() += 100;
    mSystem->Update();
    FakeNow() += 100;
    mSystem->Update();
    mSystem->Render();
    mSystem->SetLayouts({}, 0u);
  }
}

TEST_F(GuiTest, AResetAskedByAListenerWaitsForTheEndOfTheDispatch) {
  // The listener tears the GUI down while the touch that woke it is still being dispatched.
  struct TResetter {
    gui::CGuiSystem* system;
    void Hear(u32 kind, const NS&, const dtl::any&) {
      if (kind == 1) system->Reset();
    }
  } resetter{mSystem};
  mSystem->AddListener(guiAPI::TListener(&resetter, &TResetter::Hear));
  Load("a.ui", kTwoButtons);
  EXPECT_TRUE(Tap(10, 10));
  EXPECT_EQ(mSystem->GetLayoutCount(), 0u);
  mSystem->RemoveListener(guiAPI::TListener(&resetter, &TResetter::Hear));
}

TEST_F(GuiTest, VirtualGuisResolveToTheOptionTheirSelectorNames) {
  Write("real.ui", kTwoButtons);
  Write("states.txt", R"({ .VirtualUIs [
    @"menu.ui" [ @"real.ui" @"other.ui" @"third.ui" [ settings quality ] ]
    @"empty.ui" [ [ settings quality ] ]
  ] })");
  const resRef ref = qot::GetResManager()->Load(resFileId("states.txt"));
  ASSERT_FALSE(ref.IsEmpty());
  // The selector's provider registers after the virtual GUIs are named: until then, the first option.
  EXPECT_EQ(mSystem->LoadVirtualGUIs(resLock(ref).DictFind("VirtualUIs")), 4u);
  EXPECT_TRUE(mSystem->HasVirtualGUI(qot::io::CFileId("menu.ui")));
  EXPECT_FALSE(mSystem->HasVirtualGUI(qot::io::CFileId("real.ui")));
  EXPECT_EQ(mSystem->ResolveFile(qot::io::CFileId("menu.ui")), qot::io::CFileId("real.ui"));
  gui::CKeyValueProvider settings(NS("settings"), false);
  mSystem->GetGameDataManager()->RegisterProvider(&settings);
  struct TCase {
    float quality;
    const char* file;  // out of the options: the id itself, never a read past the list
  } cases[] = {{0.0f, "real.ui"}, {1.0f, "other.ui"}, {2.9f, "third.ui"}, {-0.5f, "real.ui"},
               {3.0f, "menu.ui"}, {-1.0f, "menu.ui"}, {1e10f, "menu.ui"}};
  for (const TCase& c : cases) {
    settings.SetFloat(NS("quality"), c.quality);
    EXPECT_EQ(mSystem->ResolveFile(qot::io::CFileId("menu.ui")), qot::io::CFileId(c.file)) << c.quality;
  }
  settings.SetFloat(NS("quality"), 1.0f);
  EXPECT_EQ(mSystem->ResolveFile(qot::io::CFileId("empty.ui")), qot::io::CFileId("empty.ui"));
  EXPECT_EQ(mSystem->ResolveFile(qot::io::CFileId("plain.ui")), qot::io::CFileId("plain.ui"));
  settings.SetFloat(NS("quality"), 0.0f);
  ASSERT_TRUE(mSystem->SetLayouts({qot::io::CFileId("menu.ui")}, 0u));
  EXPECT_NE(mSystem->GetLayoutEntry(0).mLayout->FindControl(NS("front")), nullptr);
  // The provider leaves before the selectors go: the reset destroys them unbound.
  mSystem->GetGameDataManager()->UnregisterProvider(&settings);
  EXPECT_EQ(mSystem->ResolveFile(qot::io::CFileId("menu.ui")), qot::io::CFileId("real.ui"));
  mSystem->Reset();
  EXPECT_FALSE(mSystem->HasVirtualGUI(qot::io::CFileId("menu.ui")));
}

TEST_F(GuiTest, TheHandleFindsTheTranslateProviderWhileRegisteredAndTakesBudgetsInBytes) {
  guiAPI(mSystem).SetTextureBudget(4000);
  EXPECT_EQ(mSystem->GetAssetManager()->GetCacheBudget(), 1000u);
  guiAPI(mSystem).SetTextureBudget(gui::CAssetManager::kDefaultBudget * 4u);
  EXPECT_EQ(guiAPI(mSystem).GetTranslate(), nullptr);
  {
    gui::CTranslate translate;
    mSystem->GetGameDataManager()->RegisterProvider(&translate);
    EXPECT_EQ(guiAPI(mSystem).GetTranslate(), &translate);
    EXPECT_EQ(guiAPI(mSystem).GetTranslate(), &translate);
    mSystem->GetGameDataManager()->UnregisterProvider(&translate);
    EXPECT_EQ(guiAPI(mSystem).GetTranslate(), nullptr);
  }
  gui::CTranslate again;
  mSystem->GetGameDataManager()->RegisterProvider(&again);
  EXPECT_EQ(guiAPI(mSystem).GetTranslate(), &again);
  mSystem->GetGameDataManager()->UnregisterProvider(&again);
}

TEST_F(GuiTest, FindControlPrefersTheFrontmostLayout) {
  gui::CLayout* first = Load("a.ui", kTwoButtons, "A");
  gui::CLayout* second = Load("b.ui", kTwoButtons, "B");
  EXPECT_EQ(mSystem->FindControl(NS("front")), second->FindControl(NS("front")));
  EXPECT_NE(first->FindControl(NS("front")), second->FindControl(NS("front")));
  EXPECT_EQ(mSystem->FindControl(NS("nobody")), nullptr);
  // Unloaded, a layout leaves the list and waits for its owner to destroy it; unloading again does nothing.
  guiLayout handle(second);
  guiAPI::Get().UnloadLayout(handle);
  guiAPI::Get().UnloadLayout(handle);
  EXPECT_EQ(mSystem->GetLayoutCount(), 1u);
  EXPECT_EQ(mSystem->FindControl(NS("front")), first->FindControl(NS("front")));
  handle.Destroy();
  EXPECT_FALSE(handle.IsValid());
}

TEST_F(GuiTest, ToolsHearOfTheSystemAndLoseTheirSelectionWhenLayoutsChange) {
  CExposerRecorder tool;
  ASSERT_TRUE(qot::ExposeRegister("Tool", &tool));
  const qotSelection selection = qot::GetSelection(NS("CGuiSystem"), true);
  ASSERT_TRUE(selection.IsValid());
  Write("s.ui", R"({ .layout [ { .type testwidget .name s } ] })");
  const qot::io::CFileId sId("s.ui");
  // Made in editing mode, the layout counts an added control as an unsaved edit.
  mSystem->SetEditing(true);
  auto layout = [&] { return mSystem->GetLayoutEntry(0).mLayout; };
  auto add = [&] {
    gui::CControl* c = TestWidget::Make();
    c->Init(resLock(), mSystem->GetContext(), mSystem->GetGameDataManager());
    layout()->AddControl(c);
  };
  struct TStep {
    const char* what;
    bool cleared, notified;
  };
  const TStep steps[] = {
      {"set layouts", false, true},      {"add", false, true},   {"add again", false, false},
      {"remove unknown", false, false},  {"remove", true, false}, {"rebuild", false, true},
      {"reload", true, true},            {"reset", true, false},
  };
  int marker = 0;
  for (const TStep& step : steps) {
    const std::string what = step.what;
    selection.Select(qotBindedObj::Make(&marker));
    tool.Clear();
    if (what == "set layouts") ASSERT_TRUE(mSystem->SetLayouts({sId}, 0u));
    else if (what == "add" || what == "add again") add();
    else if (what == "remove unknown") layout()->RemoveControl(nullptr);
    else if (what == "remove") layout()->RemoveControl(layout()->GetControl(layout()->GetControlCount() - 1));
    else if (what == "rebuild") {
      add();  // unsaved again, so the rebuild has a mark to clear
      tool.Clear();
      layout()->Rebuild(layout()->GetResource());
    } else if (what == "reload") mSystem->ReloadLayouts();
    else mSystem->Reset();
    EXPECT_EQ(selection.Get()->GetCount() == 0, step.cleared) << what;
    bool notified = false;
    for (const qotBindedObj& o : tool.mRefreshed)
      notified |= o.GetType() == dtl::TypeId<gui::CGuiSystem>::Id() && o.GetConstObject() == mSystem;
    EXPECT_EQ(notified, step.notified) << what;
  }
  mSystem->SetEditing(false);
  EXPECT_TRUE(qot::ExposeUnregister("Tool", &tool));
}

TEST(GuiHandles, EmptyHandlesAnswerNeutralValues) {
  const guiAPI none;
  EXPECT_FALSE(none.IsValid());
  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  EXPECT_FALSE(none.ProcessInput(touch));
  EXPECT_FALSE(none.SetLayouts({}, 0));
  EXPECT_FALSE(none.LoadLayout(NS(), resFileId()).IsValid());
  const qot::io::CFileId id("x.ui");
  EXPECT_EQ(none.ResolveFile(id), id);
  EXPECT_FALSE(none.FindControl(NS("x")).IsValid());
  EXPECT_FALSE(none.AddAtlas(resFileId("gui.tex")));
  none.RemoveAtlas(NS("gui"));
  none.SetCacheBudget(1);
  none.SetTextureBudget(4);
  EXPECT_EQ(none.GetTranslate(), nullptr);
  EXPECT_TRUE(none.GetSprite(resFileId("img/a.png")).mTexture.IsEmpty());
  EXPECT_TRUE(none.GetPixelTexture().IsEmpty());
  const guiControl control;
  float x = 1, y = 1;
  control.GetPosition(x, y);
  EXPECT_EQ(x + y, 0.0f);
  EXPECT_TRUE(control.GetName().IsEmpty());
  control.SetFloatProperty(NS("x"), 3.0f);  // nothing to write to
  guiLayout layout;
  layout.Destroy();
  EXPECT_FALSE(layout.Reload(resFileId("x.ui")));
}

}  // namespace
}  // namespace qoz::test
