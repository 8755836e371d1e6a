// The debug desktop on a drawer that records what it is asked to draw, and the keyboard camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gut/CKeyboardFirstPersonCamera.h"
#include "gut/DebugDesktop.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {
namespace {

using namespace qot::dbg::dsk;
using V2 = GVec2<float>;

struct TRect {
  V2 min, max;
  GColor<float> outline, fill;
};

class RecordingDrawer : public gfxDebugDrawer {
 public:
  void DrawRect2D(const V2& min, const V2& max, const TColor& outline, const TColor& fill) const override {
    rects.push_back({min, max, outline, fill});
  }
  void DrawText2D(const V2& at, const char* text, int, const TColor&, float) const override {
    texts.push_back(text);
    textAt.push_back(at);
  }
  u32 GetCharWidth() const override { return 10; }
  u32 GetCharHeight() const override { return 16; }
  mutable std::vector<TRect> rects;
  mutable std::vector<std::string> texts;
  mutable std::vector<V2> textAt;
};

qot::input::TInputEventTouch Pointer(s32 phase, s32 x, s32 y, s32 buttons = 1) {
  qot::input::TInputEventTouch t;
  t.mKind = qot::input::EInputEventKind_Touch;
  t.mPhase = phase;
  t.mX = x;
  t.mY = y;
  t.mOne = buttons;
  return t;
}

qot::input::TInputEventButton Key(s32 action, s32 key) {
  qot::input::TInputEventButton k;
  k.mKind = qot::input::EInputEventKind_Button;
  k.mAction = action;
  k.mKey = key;
  return k;
}

// A child that counts what reaches it.
class Probe : public CContainerCtrl {
 public:
  int OnKeyDown(int, const TEvent&) override { return ++keys; }
  int OnMouseDown(float, float, int, const TEvent&) override {
    ++presses;
    return 0;
  }
  void KillFocus() override {
    ++killed;
    CContainerCtrl::KillFocus();
  }
  int keys = 0, presses = 0, killed = 0;
};

class DebugDesktop : public ::testing::Test {
 protected:
  void SetUp() override { qot::dbg::SetDebugDraw(&drawer); }
  void TearDown() override {
    qotDesktop desktop;
    qotDesktop::Get(desktop);
    desktop.Destroy();
    qot::dbg::ClearDebugDraw(&drawer);
  }
  RecordingDrawer drawer;
};

TEST_F(DebugDesktop, GetWaitsForTheDrawerAndDestroyEmptiesTheReference) {
  qot::dbg::ClearDebugDraw(&drawer);
  qotDesktop none;
  qotDesktop::Get(none);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.OnMouseEvent(Pointer(1, 0, 0)), 0);
  EXPECT_EQ(none.Update(0.1), 0);
  EXPECT_EQ(none.Destroy(), 0);
  none.Draw();
  qot::dbg::SetDebugDraw(&drawer);
  qotDesktop a, b;
  qotDesktop::Get(a);
  qotDesktop::Get(b);
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.GetCtrl(), b.GetCtrl());
  EXPECT_EQ(a.Destroy(), 1);
  EXPECT_TRUE(a.IsEmpty());
  // The other handle only forgets the desktop it named.
  EXPECT_EQ(b.Destroy(), 0);
  EXPECT_TRUE(b.IsEmpty());
  // The reference no longer names the freed desktop: a new one is made.
  qotDesktop c;
  qotDesktop::Get(c);
  ASSERT_FALSE(c.IsEmpty());
  EXPECT_NE(c.GetCtrl()->GetMinimized(), nullptr);
}

// The desktop draws through the drawer it was made with: once another drawer is the debug drawer (a
// new engine), the old desktop is not handed out again, and a drawer going away takes its desktop.
TEST_F(DebugDesktop, ADesktopGoesWithTheDrawerItDrawsThrough) {
  qotDesktop first;
  qotDesktop::Get(first);
  ASSERT_FALSE(first.IsEmpty());
  RecordingDrawer other;
  qot::dbg::SetDebugDraw(&other);
  qotDesktop second;
  qotDesktop::Get(second);
  ASSERT_FALSE(second.IsEmpty());
  EXPECT_EQ(second.GetCtrl()->GetDebugDraw(), &other);
  EXPECT_TRUE(first.IsEmpty());
  qotDesktop::ForgetDrawer(&drawer);
  EXPECT_FALSE(second.IsEmpty());
  qotDesktop::ForgetDrawer(&other);
  EXPECT_TRUE(second.IsEmpty());
  qot::dbg::ClearDebugDraw(&other);
  qot::dbg::SetDebugDraw(&drawer);
}

// A copy of the handle kept past the desktop's destruction through another sees it gone, and never
// reaches the freed desktop.
TEST_F(DebugDesktop, AHandleKeptPastTheDesktopSeesItGone) {
  qotDesktop owner, kept;
  qotDesktop::Get(owner);
  qotDesktop::Get(kept);
  ASSERT_FALSE(kept.IsEmpty());
  ASSERT_EQ(owner.Destroy(), 1);
  EXPECT_TRUE(kept.IsEmpty());
  EXPECT_EQ(kept.GetCtrl(), nullptr);
  EXPECT_EQ(kept.Update(0.1), 0);
  EXPECT_EQ(kept.OnKeyEvent(Key(1, 4)), 0);
  EXPECT_EQ(kept.OnMouseEvent(Pointer(1, 5, 5)), 0);
  drawer.rects.clear();
  kept.Draw();
  EXPECT_TRUE(drawer.rects.empty());
}

// A child asking, from inside a pass, to leave its container is refused: the pass goes on to the
// children after it, and each is called once.
class Leaver : public ICtrl {
 public:
  int Update(double) override {
    ++updates;
    answer = GetParent() ? GetParent()->RemoveChild(this) : -1;
    return 1;
  }
  int Draw(const gfxDebugDrawer&) override {
    ++draws;
    if (GetParent()) GetParent()->RemoveChild(this);
    return 1;
  }
  int OnMouseDown(float, float, int, const TEvent&) override {
    if (GetParent()) GetParent()->RemoveChild(this);
    return 0;
  }
  int updates = 0, draws = 0, answer = -1;
};

TEST_F(DebugDesktop, ARemovalAskedDuringAPassIsRefused) {
  CContainerCtrl box;
  Leaver first, last;
  first.SetSize(10, 10);
  last.SetSize(10, 10);
  box.SetSize(100, 100);
  box.AddChild(&first);
  box.AddChild(&last);
  EXPECT_EQ(box.Update(0.0), 1);
  EXPECT_EQ(first.answer, 0);
  EXPECT_EQ(first.updates, 1);
  EXPECT_EQ(last.updates, 1);
  box.Draw(drawer);
  EXPECT_EQ(first.draws, 1);
  EXPECT_EQ(last.draws, 1);
  box.OnMouseEvent(Pointer(1, 5, 5));
  EXPECT_EQ(box.GetFirstChild(), &first);
  EXPECT_EQ(first.GetNext(), &last);
  // Outside a pass the same removal is done.
  EXPECT_EQ(box.RemoveChild(&first), 1);
  EXPECT_EQ(box.RemoveChild(&last), 1);
  EXPECT_EQ(box.GetFirstChild(), nullptr);
}

TEST_F(DebugDesktop, ANewDesktopHoldsItsMinimizedContainerLaidOutOnUpdate) {
  qotDesktop desktop;
  qotDesktop::Get(desktop);
  ASSERT_FALSE(desktop.IsEmpty());
  CDesktopCtrl* d = desktop.GetCtrl();
  CMinimizedWidgetContainerCtrl* m = d->GetMinimized();
  EXPECT_EQ(d->GetFirstChild(), m);
  EXPECT_EQ(m->GetNext(), nullptr);
  EXPECT_EQ(m->GetColor().a, 0.5f);
  EXPECT_EQ(d->GetStyle(), 0);
  EXPECT_EQ(m->GetTitle().GetPreferredSize().x, 130.0f);
  EXPECT_EQ(desktop.Update(0.016), 1);
  EXPECT_EQ(m->GetSize().x, 130.0f);
  EXPECT_EQ(m->GetSize().y, 16.0f);
  // One more child: (0, 19), both 130 wide, the container (130, 35).
  CButtonCtrl extra("12345678");
  m->AddChild(&extra);
  desktop.Update(0.016);
  EXPECT_EQ(extra.GetPosition().y, 19.0f);
  EXPECT_EQ(extra.GetSize().x, 130.0f);
  EXPECT_EQ(m->GetSize().x, 130.0f);
  EXPECT_EQ(m->GetSize().y, 35.0f);
  EXPECT_EQ(m->RemoveChild(&extra), 1);
  EXPECT_EQ(m->RemoveChild(&extra), 0);
}

TEST_F(DebugDesktop, PressesMoveFocusAndTheMinimizedContainerAbsorbsThem) {
  qotDesktop desktop;
  qotDesktop::Get(desktop);
  CDesktopCtrl* d = desktop.GetCtrl();
  desktop.SetRect(V2(0, 10), V2(400, 300));
  desktop.Update(0.0);  // the container is (0, 10) to (130, 26) on screen
  // Inside the container (its right-bottom corner is inclusive): handled.
  EXPECT_EQ(desktop.OnMouseEvent(Pointer(1, 130, 26)), 1);
  EXPECT_EQ(d->GetFocusedChild(), d->GetMinimized());
  EXPECT_EQ(desktop.OnMouseEvent(Pointer(2, 130, 26, 0)), 1);
  // Outside every child: the desktop's own style absorbs nothing.
  EXPECT_EQ(desktop.OnMouseEvent(Pointer(1, 300, 200)), 0);

  Probe a, b;
  a.SetPosition(200, 0), a.SetSize(50, 50);
  b.SetPosition(300, 0), b.SetSize(50, 50);
  d->AddChild(&a);
  d->AddChild(&b);
  desktop.OnMouseEvent(Pointer(2, 0, 0, 0));
  desktop.OnMouseEvent(Pointer(1, 210, 20));
  EXPECT_EQ(d->GetFocusedChild(), &a);
  EXPECT_EQ(a.presses, 1);
  desktop.OnMouseEvent(Pointer(2, 0, 0, 0));
  desktop.OnMouseEvent(Pointer(1, 350, 60));  // b's corner
  EXPECT_EQ(d->GetFocusedChild(), &b);
  EXPECT_EQ(a.killed, 1);
  EXPECT_EQ(desktop.OnKeyEvent(Key(1, 4)), 1);
  EXPECT_EQ(b.keys, 1);
  // A second press with the button still held does not reach the children; moves always do.
  const int before = b.presses;
  desktop.OnMouseEvent(Pointer(1, 310, 20));
  EXPECT_EQ(b.presses, before);
  d->RemoveChild(&a);
  d->RemoveChild(&b);
  EXPECT_EQ(d->GetFocusedChild(), nullptr);
  // Disabled: nothing answers, and the desktop's update still does.
  d->SetEnabled(false);
  EXPECT_EQ(desktop.OnKeyEvent(Key(1, 4)), 0);
  EXPECT_EQ(desktop.OnMouseEvent(Pointer(2, 0, 0, 0)), 0);
  EXPECT_EQ(desktop.Update(0.0), 1);
}

TEST_F(DebugDesktop, DrawingPaintsChildrenUnderTheOutlineAndNothingWhenHidden) {
  qotDesktop desktop;
  qotDesktop::Get(desktop);
  desktop.SetRect(V2(0, 10), V2(400, 300));
  desktop.SetColor(GColor<float>(0, 0, 0, 0));
  desktop.Update(0.0);
  drawer.rects.clear();
  desktop.Draw();
  ASSERT_GE(drawer.rects.size(), 3u);
  const TRect& outline = drawer.rects.back();
  EXPECT_EQ(outline.min.y, 10.0f);
  EXPECT_EQ(outline.max.x, 400.0f);
  EXPECT_EQ(outline.outline.a, 1.0f);
  EXPECT_EQ(outline.fill.a, 0.0f);
  ASSERT_EQ(drawer.texts.size(), 1u);
  EXPECT_EQ(drawer.texts[0], "**Minimized**");
  EXPECT_EQ(drawer.textAt[0].y, 10.0f);
  drawer.rects.clear();
  drawer.texts.clear();
  desktop.GetCtrl()->SetVisible(false);
  desktop.Draw();
  EXPECT_TRUE(drawer.rects.empty());
  EXPECT_TRUE(drawer.texts.empty());
}

TEST_F(DebugDesktop, AButtonTextTooLongIsCutToTheBuffer) {
  const std::string longText(80, 'x');
  CButtonCtrl button(longText.c_str());
  EXPECT_EQ(button.GetTextLength(), 63);
  EXPECT_EQ(std::string(button.GetText()), std::string(63, 'x'));
  EXPECT_EQ(button.GetPreferredSize().x, 630.0f);
  EXPECT_EQ(button.AddChild(nullptr), 0);
  CButtonCtrl empty(nullptr);
  EXPECT_EQ(empty.GetSize().x, 0.0f);
}

TEST_F(DebugDesktop, SettingTheMinimizedContainersSizeAgainDoesNotReachItsParent) {
  class Parent : public CContainerCtrl {
   public:
    int OnChildChanged(ICtrl*, int what) override {
      changes.push_back(what);
      return 0;
    }
    std::vector<int> changes;
  } parent;
  CMinimizedWidgetContainerCtrl m;
  parent.AddChild(&m);
  m.SetSize(5, 6);
  m.SetSize(5, 6);
  EXPECT_EQ(parent.changes.size(), 1u);
  parent.RemoveChild(&m);
}

}  // namespace
}  // namespace qoz::test
