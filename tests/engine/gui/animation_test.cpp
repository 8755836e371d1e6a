// Property animation: the animator's curves sampled at known times, delays, redirection and jumps;
// a control's animators, its "animation" settings and its named control animations on actions.
#include "GuiFixture.h"
#include "gui/CPropertyInterpolator.h"

namespace qoz::test {
namespace {

using gui::CPropertyInterpolator;
using gui::TAnimParams;

TAnimParams Params(s32 duration, s32 curve, s32 delay = 0) {
  TAnimParams p;
  p.mDelay = delay;
  p.mDuration = duration;
  p.mCurve = curve;
  p.mFlags = TAnimParams::kHasDuration | TAnimParams::kHasCurve;
  return p;
}

TEST(PropertyInterpolator, CurvesSampledAtKnownTimes) {
  struct TCase {
    const char* what;
    s32 curve, duration, delay;
    std::vector<std::pair<s32, float>> samples;  // time since the start, value
  };
  // Bezier from rest from 0 to 100 runs through p1 = 70, p2 = 100: at t = 0.5, A = 35 and B = 100,
  // so the value is A + (B - A) t = 67.5.
  const TCase cases[] = {
      {"linear", gui::kCurveLinear, 1000, 0, {{0, 0}, {250, 25}, {500, 50}, {999, 99.9f}, {1000, 100}}},
      {"delayed", gui::kCurveLinear, 1000, 200, {{100, 0}, {200, 0}, {700, 50}, {1200, 100}}},
      {"bezier", gui::kCurveBezier, 1000, 0, {{500, 67.5f}, {1000, 100}}},
      {"no duration", gui::kCurveLinear, 0, 0, {{0, 100}}},
      {"no duration, delayed", gui::kCurveLinear, 0, 300, {{0, 0}, {299, 0}, {300, 100}}},
  };
  for (const TCase& c : cases) {
    CPropertyInterpolator a(0.0f, gui::kCurveLinear, 350);
    a.SetTarget(100.0f, Params(c.duration, c.curve, c.delay));
    a.Step(5000);  // the first step takes the clock
    for (const auto& [t, value] : c.samples) {
      a.Step(5000 + t);
      EXPECT_NEAR(a.GetCurrent(), value, 1e-3f) << c.what << " at " << t;
    }
    EXPECT_TRUE(a.IsFinished()) << c.what;
  }
}

TEST(PropertyInterpolator, RedirectionRetargetsAndJumpsReportOnce) {
  CPropertyInterpolator a(0.0f, gui::kCurveBezier, 1000);
  a.SetTarget(100.0f, TAnimParams());
  EXPECT_EQ(a.GetPoint(1), 70.0f);
  EXPECT_EQ(a.GetPoint(2), 100.0f);
  a.Step(0);
  a.Step(400);
  const s32 remaining = a.GetRemaining();
  a.SetTarget(100.0f, TAnimParams());  // the same target: the motion runs on undisturbed
  EXPECT_EQ(a.GetRemaining(), remaining);
  a.SetTarget(50.0f, TAnimParams());  // redirected mid-way: bends through where it was heading
  EXPECT_EQ(a.GetPoint(1), 100.0f);
  EXPECT_EQ(a.GetPoint(2), 50.0f);
  EXPECT_EQ(a.GetRemaining(), 1000);
  // An immediate set is at rest at once, yet the next step reports the change, and only that one.
  a.SetTarget(7.0f, TAnimParams::Immediate());
  EXPECT_TRUE(a.IsFinished());
  EXPECT_TRUE(a.Step(500));
  EXPECT_FALSE(a.Step(600));
  // Durations and delays from data saturate instead of wrapping.
  a.SetTarget(8.0f, Params(0x7FFFFFFF, gui::kCurveLinear, 0x7FFFFFFF));
  EXPECT_EQ(a.GetRemaining(), 0x7FFFFFFF);
}

TEST_F(GuiTest, FloatSetsStoreOnceAndAnimateTowardsTheTarget) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name w .x 10 } ] })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  mSystem->Render();
  const u32 count = w->GetChangeCount();
  w->SetFloatProperty(gui::CControl::kPropX, 10.0f, false);  // equal and not immediate: nothing
  EXPECT_EQ(w->GetChangeCount(), count);
  w->SetFloatProperty(gui::CControl::kPropX, 10.0f, true);  // immediate: stored and counted
  EXPECT_EQ(w->GetChangeCount(), count + 1);
  w->SetFloatProperty(gui::CControl::kPropX, 110.0f, false);
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 110.0f);
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 10.0f);
  EXPECT_FALSE(w->AreAnimationsFinished());
  EXPECT_FALSE(w->IsPropertyChanged(gui::CControl::kPropY));  // an animatable one asks every animator
  mSystem->Render();
  FakeNow() += 350;
  mSystem->Render();
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 110.0f);
  EXPECT_TRUE(w->IsPropertyChanged(gui::CControl::kPropY));
  // Not finite: refused.
  w->SetFloatProperty(gui::CControl::kPropX, std::numeric_limits<float>::infinity(), true);
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 110.0f);
  // The displayed value moves alone.
  w->SetCurrentFloatProperty(gui::CControl::kPropX, 3.0f);
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 3.0f);
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 110.0f);
}

TEST_F(GuiTest, AnimationSettingsChangeOrRemoveAnimators) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name w
      .animation { .alpha [ step 0 ] .x [ linear 1000 ] .flag [ linear 5 ] .nobody [ linear 5 ] .y 3 } } ] })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->HasAnimator(gui::CControl::kPropAlpha));
  ASSERT_TRUE(w->HasAnimator(gui::CControl::kPropX));
  EXPECT_EQ(w->GetAnimator(gui::CControl::kPropX)->GetDefaultCurve(), gui::kCurveLinear);
  EXPECT_EQ(w->GetAnimator(gui::CControl::kPropX)->GetDefaultDuration(), 1000);
  EXPECT_EQ(w->GetAnimator(gui::CControl::kPropY)->GetDefaultDuration(), 350);
  // Alpha jumps now; the animators after it are still found at their places.
  w->SetFloatProperty(gui::CControl::kPropAlpha, 0.25f, false);
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropAlpha), 0.25f);
  w->SetFloatProperty(TestWidget::kValue, 9.0f, false);
  EXPECT_EQ(w->GetCurrentFloatProperty(TestWidget::kValue), 5.0f);
  // An animator given back later sits at the property's present value.
  w->SetAnimationMode(gui::CControl::kPropAlpha, gui::kCurveBezier, 200);
  ASSERT_TRUE(w->HasAnimator(gui::CControl::kPropAlpha));
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropAlpha), 0.25f);
  EXPECT_EQ(w->GetAnimator(TestWidget::kValue)->GetTarget(), 9.0f);
}

TEST_F(GuiTest, ControlAnimationsPlayOnActionsChainAndFire) {
  std::vector<std::string> actions;
  struct TRecorder {
    std::vector<std::string>* actions;
    void Hear(u32 kind, const NS& name, const dtl::any& data) {
      const guiEventInfo* info = data.get<guiEventInfo>();
      if (kind == 0 && info) actions->push_back(name.c_str() + std::string(info->mControl.IsWritable() ? "!" : ""));
    }
  } recorder{&actions};
  mSystem->AddListener(guiAPI::TListener(&recorder, &TRecorder::Hear));
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name w .x 50 .alpha 1
      .controlAnimations {
        .fade { .alpha { .from 1 .to 0.2 .duration 100 .curve linear } .next_animation fade }
        .move { .next_animation ignored .x { .to 10 .duration 100 } .on_finish moved .nobody 3 }
        .jump { .alpha 0.5 }
      } } ] })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  // "x" is relative by default (its "to" read against the layout value 50): played from 50 it goes to
  // 10, and "moved" fires once at rest.
  layout->SendAction(NS("move"));
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 10.0f);
  EXPECT_TRUE(w->GetPendingNextAnimation().IsEmpty());  // "next_animation" before any track is ignored
  for (int i = 0; i < 4; ++i) {
    mSystem->Render();
    FakeNow() += 50;
  }
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 10.0f);
  EXPECT_EQ(actions, std::vector<std::string>{"moved!"});
  // An animation naming itself as next repeats as long as the layout is refreshed.
  layout->SendAction(NS("fade"));
  int restarts = 0;
  for (int i = 0; i < 20; ++i) {
    FakeNow() += 25;
    mSystem->Render();
    if (w->GetCurrentFloatProperty(gui::CControl::kPropAlpha) == 1.0f) ++restarts;
  }
  EXPECT_GE(restarts, 3);
  // A number track is absolute.
  layout->SendAction(NS("jump"));
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropAlpha), 0.5f);
  mSystem->RemoveListener(guiAPI::TListener(&recorder, &TRecorder::Hear));
}

TEST_F(GuiTest, OffscreenSlidesOutOnLeaveAndBackOnEnter) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name w .x 40 .width 10 .height 10
      .offscreen { .x 600 .next_animation nothing } } ] })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetControlAnimations().size(), 2u);
  layout->SendAction(NS("on_enter"));
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 600.0f);
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 40.0f);
  EXPECT_TRUE(w->GetPendingNextAnimation().IsEmpty());
  mSystem->Render();
  FakeNow() += 100;
  mSystem->Render();
  EXPECT_FALSE(w->AreAnimationsFinished());
  // Leaving mid-entrance snaps every motion to its target first, then slides out from there.
  layout->SendAction(NS("on_leave"));
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 40.0f);
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 600.0f);
  mSystem->Render();  // the jump is reported, and the motion's clock starts
  FakeNow() += 400;
  mSystem->Render();
  EXPECT_EQ(w->GetCurrentFloatProperty(gui::CControl::kPropX), 600.0f);
}

}  // namespace
}  // namespace qoz::test
