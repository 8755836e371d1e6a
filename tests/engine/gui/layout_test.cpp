// Layout resources read into control trees: the entries, their typed properties, configurations and
// their reference sizes, unknown types, hostile cells, and controls added and removed at run time.
#include "gfx/api/CAPI.h"
#include "gui/widgets/CGfxViews.h"
#include "GuiFixture.h"
#include "gui/CCanvas.h"

namespace qoz::test {
namespace {

TEST_F(GuiTest, LayoutEntriesBecomeControlsWithTheirTypedProperties) {
  gui::CLayout* layout = Load("a.ui", R"({
    .reference_width 1024 .reference_height 768
    .layout [
      { .type TestWidget .name first .x 10 .y -20 .width 30.5 .height 40 .alpha 0.5 .visible false
        .value 7 .flag true .id Hello .text "Mixed Case" .colour [ 255 128 0 ] .file @"img/a.png"
        .sprite [ @"img/b.png" [ 1 2 3 4 ] ] .table { .speed 3 } }
      { .type testwidget .name second .colour [ 0 0 255 51 ] .sprite @"img/c.png" }
    ]
  })");
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->GetControlCount(), 2u);
  EXPECT_EQ(layout->GetWidth(), 1024u);
  EXPECT_EQ(layout->GetHeight(), 768u);
  TestWidget* first = Control(layout, "first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, layout->GetControl(0));
  EXPECT_EQ(first->GetHashStringProperty(gui::CControl::kPropType), NS("testwidget"));
  float x, y, w, h;
  first->GetPosition(x, y);
  first->GetSize(w, h);
  EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({10, -20, 30.5f, 40}));
  first->GetCurrentPosition(x, y);  // read values are set at once, not animated
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(first->GetFloatProperty(gui::CControl::kPropAlpha), 0.5f);
  EXPECT_FALSE(first->GetBoolProperty(gui::CControl::kPropVisible));
  EXPECT_EQ(first->GetFloatProperty(TestWidget::kValue), 7.0f);
  EXPECT_TRUE(first->GetBoolProperty(TestWidget::kFlag));
  EXPECT_EQ(first->GetHashStringProperty(TestWidget::kId), NS("hello"));
  EXPECT_STREQ(first->GetStringProperty(TestWidget::kText).c_str(), "Mixed Case");
  const GColor<float> orange = first->GetColorProperty(TestWidget::kColour);
  EXPECT_FLOAT_EQ(orange.r, 1.0f);
  EXPECT_NEAR(orange.g, 0.502f, 1e-3f);
  EXPECT_FLOAT_EQ(orange.b, 0.0f);
  EXPECT_FLOAT_EQ(orange.a, 1.0f);
  EXPECT_STREQ(first->GetResFileIdProperty(TestWidget::kFile).GetFullPath(), "img/a.png");
  const guiSpriteProp sprite = first->GetSpriteProperty(TestWidget::kSprite);
  EXPECT_STREQ(sprite.mFile.GetFullPath(), "img/b.png");
  EXPECT_TRUE(sprite.mHasRect);
  EXPECT_EQ(sprite.mRect[3], 4.0f);
  EXPECT_EQ(first->GetPropTableProperty(TestWidget::kTable).Size(), 1u);
  // The alpha of a colour follows the control's displayed alpha.
  EXPECT_FLOAT_EQ(first->GetColorWithAlpha(TestWidget::kColour).a, 0.5f);

  TestWidget* second = Control(layout, "second");
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->GetColorProperty(TestWidget::kColour).a, 0.2f);
  EXPECT_FALSE(second->GetSpriteProperty(TestWidget::kSprite).mHasRect);
  // A hidden control clears its canvas and is never asked to draw.
  mSystem->Render();
  EXPECT_EQ(first->draws, 0);
  EXPECT_GT(second->draws, 0);
}

TEST_F(GuiTest, AFreshControlHasTheBaseDefaultsAndItsSnapshot) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget } ] })");
  ASSERT_EQ(layout->GetControlCount(), 1u);
  const gui::CControl* c = layout->GetControl(0);
  EXPECT_TRUE(c->GetName().IsEmpty());
  float x, y, w, h;
  c->GetPosition(x, y);
  c->GetSize(w, h);
  EXPECT_EQ(x + y + w + h, 0.0f);
  EXPECT_EQ(c->GetFloatProperty(gui::CControl::kPropAlpha), 1.0f);
  EXPECT_FALSE(c->GetBoolProperty(gui::CControl::kPropFocusable));
  EXPECT_FALSE(c->IsFocused());
  EXPECT_TRUE(c->GetBoolProperty(gui::CControl::kPropVisible));
  EXPECT_EQ(c->GetPropertyCount(), 18u);
  EXPECT_EQ(c->FindPropertyIndex(NS("value")), u32(TestWidget::kValue));  // the eleventh is index 10
  EXPECT_EQ(c->FindPropertyIndex(NS("nothing")), gui::CControl::kNoProperty);
  EXPECT_EQ(c->GetDefaults().Size(), c->GetPropTable().Size());
  EXPECT_FALSE(c->GetDefaults().SharesBodyWith(c->GetPropTable()));
}

TEST_F(GuiTest, CellsOfTheWrongKindAreIgnored) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [
    { .type testwidget .name w .x "ten" .width [ 1 ] .flag { .a 1 } .id 12 .text [ 1 2 ] .colour [ 255 0 ]
      .file 3 .sprite [ 4 ] .table 5 .value { .a 1 } .visible [ 1 ] }
    { .type testwidget .name rect .sprite [ @"a.png" [ 1 2 3 ] ] .colour [ 1 "two" 3 ] }
    { .type testwidget .name huge .x 1000000000000000000000000000000000000000.0
      .value -1000000000000000000000000000000000000000.0 } ] })");
  ASSERT_EQ(layout->GetControlCount(), 3u);
  const TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  for (u32 i = 2; i < w->GetPropertyCount(); ++i) {
    // Only the index of a property that was read would be marked: none of these.
    EXPECT_FALSE(w->GetPropTable().IsModified(i)) << "property " << i;
  }
  EXPECT_EQ(w->GetFloatProperty(gui::CControl::kPropX), 0.0f);
  EXPECT_TRUE(w->GetBoolProperty(gui::CControl::kPropVisible));
  const TestWidget* rect = Control(layout, "rect");
  EXPECT_STREQ(rect->GetSpriteProperty(TestWidget::kSprite).mFile.GetFullPath(), "a.png");
  EXPECT_FALSE(rect->GetSpriteProperty(TestWidget::kSprite).mHasRect);  // fewer than 4 numbers
  EXPECT_EQ(rect->GetColorProperty(TestWidget::kColour).r, 1.0f);        // the default stays
  // Values beyond the float range are not finite: refused.
  const TestWidget* huge = Control(layout, "huge");
  EXPECT_EQ(huge->GetFloatProperty(gui::CControl::kPropX), 0.0f);
  EXPECT_EQ(huge->GetFloatProperty(TestWidget::kValue), 5.0f);
}

TEST_F(GuiTest, UnknownTypesMakeNoControlAndBuiltInOnesNotBuiltSaySo) {
  AssertCapture reports;
  // Every built-in type has its widget: a name registered without one stands for a type left out.
  mSystem->GetControlFactory()->RegisterBuiltInType(NS("hologram"), nullptr);
  gui::CLayout* layout = Load("a.ui", R"({ .layout [
    { .type testwidget .name one } { .type nosuchtype .name gap } { .name untyped } 7
    { .type hologram .name text } { .type hologram .name text2 } { .type testwidget .name two } ] })");
  ASSERT_EQ(layout->GetControlCount(), 2u);
  EXPECT_EQ(layout->GetControl(0)->GetName(), NS("one"));
  EXPECT_EQ(layout->GetControl(1)->GetName(), NS("two"));
  int said = 0;
  for (const TAssertReport& r : reports.Reports())
    if (r.message.find("\"hologram\" has no widget") != std::string::npos) ++said;
  EXPECT_EQ(said, 1);
}

TEST_F(GuiTest, WithoutGraphicsTheThreeDViewsArePlainControls) {
  // The graphics module stops before the GUI does.
  gfx::CAPI::Destroy();
  ASSERT_FALSE(gfx::CAPI::IsAvailable());
  gui::CLayout* layout = Load("a.ui", R"({ .layout [
    { .type gfxobject .name model .width 50 .height 50 .model @"toy.bin" .yaw 1 }
    { .type gfxscene .name stage .file @"stage.scene" } ] })");
  ASSERT_EQ(layout->GetControlCount(), 2u);
  auto* model = dynamic_cast<gui::CGfxObject*>(layout->GetControl(0));
  ASSERT_NE(model, nullptr);
  EXPECT_FLOAT_EQ(model->GetFloatProperty(gui::CGfxObject::kYaw), 1.0f);
  EXPECT_TRUE(model->GetBaseName().empty());
  EXPECT_FALSE(model->GetScene());
  EXPECT_FALSE(model->GetLayer());
  auto* stage = dynamic_cast<gui::CGfxScene*>(layout->GetControl(1));
  ASSERT_NE(stage, nullptr);
  EXPECT_FALSE(stage->GetScene());
  mSystem->Render();
  mSystem->SendAction(NS("play"));
  EXPECT_EQ(stage->OnGuiEvent(0, NS("play")), 0);
}

TEST_F(GuiTest, LayoutWithoutControlsNeverTakesInput) {
  gui::CLayout* empty = Load("a.ui", "{ .reference_width 100 }");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetControlCount(), 0u);
  EXPECT_FALSE(Tap(10, 10));
  // A missing file gives a layout without controls at the default size, said in the log.
  AssertCapture reports;
  gui::CLayout* missing = mSystem->LoadLayout(NS("x"), resFileId("missing.ui"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetControlCount(), 0u);
  EXPECT_EQ(missing->GetWidth(), 480u);
  EXPECT_FALSE(reports.Reports().empty());
}

const char* kConfigured = R"({
  .reference_width 1024
  .layout [ { .type testwidget .name a .x 1 .width 50 } { .type testwidget .name a .x 2 } ]
  .configurations {
    .A { .reference_width 800 .layout [ { .name a .x 100 } { .name nobody .x 5 } ] }
    .B { .layout [ { .name a .x 200 .width 60 } ] }
  }
})";

TEST_F(GuiTest, TheLatestListedConfigurationTheLayoutDefinesIsApplied) {
  struct TCase {
    std::vector<const char*> names;
    float x;
    u32 width;
    s32 configuration;
  };
  const TCase cases[] = {
      {{"A", "B"}, 200, 480, 1},  // B wins; without its own width the default 480 holds
      {{"B", "A"}, 100, 800, 0},
      {{"A", "Z"}, 100, 800, 0},
      {{"Z"}, 1, 1024, -1},
      {{}, 1, 1024, -1},
  };
  for (const TCase& c : cases) {
    gui::CLayout* layout = Load("c.ui", kConfigured);
    dtl::vector<NS> names;
    for (const char* n : c.names) names.push_back(NS(n));
    layout->SelectConfiguration(names);
    EXPECT_EQ(layout->GetConfiguration(), c.configuration);
    EXPECT_EQ(layout->GetWidth(), c.width);
    // Only the first of two controls of one name is reached.
    EXPECT_EQ(layout->GetControl(0)->GetFloatProperty(gui::CControl::kPropX), c.x);
    EXPECT_EQ(layout->GetControl(1)->GetFloatProperty(gui::CControl::kPropX), 2.0f);
    // The root canvas keeps the default clip whatever the reference size.
    EXPECT_EQ(layout->GetCanvas()->GetClip().mWidth, 480.0f);
    EXPECT_EQ(layout->GetCanvas()->GetClip().mHeight, 320.0f);
    guiAPI::Get().UnloadLayout(guiLayout(layout));
    guiLayout(layout).Destroy();
  }
}

TEST_F(GuiTest, GoingBackToTheBaseLayoutRebuildsItsControls) {
  gui::CLayout* layout = Load("c.ui", kConfigured);
  layout->SelectConfiguration({NS("B")});
  gui::CControl* a = layout->GetControl(0);
  EXPECT_EQ(a->GetFloatProperty(gui::CControl::kPropWidth), 60.0f);
  a->SetFloatProperty(gui::CControl::kPropY, 33.0f, true);
  layout->SelectConfiguration({});
  EXPECT_EQ(layout->GetConfiguration(), -1);
  EXPECT_EQ(layout->GetControl(0)->GetFloatProperty(gui::CControl::kPropY), 0.0f);  // run-time change lost
  EXPECT_EQ(layout->GetControl(0)->GetFloatProperty(gui::CControl::kPropWidth), 50.0f);
  // The system applies its screen configuration to every layout, the first list becoming the base.
  EXPECT_EQ(mSystem->SetScreenConfiguration(1024, 768, {NS("A")}), 1u);
  EXPECT_EQ(layout->GetControl(0)->GetFloatProperty(gui::CControl::kPropX), 100.0f);
  EXPECT_EQ(mSystem->GetScreenWidth(), 1024);
}

// A run-time helper that is no part of the saved layout.
class TransientWidget : public TestWidget {
 public:
  bool IsPersistent() const override { return false; }
  static gui::CControl* Make() { return cfg::CreateObject<TransientWidget>(0); }
};

TEST_F(GuiTest, LayoutsMadeInEditingModeTrackTheirConfigurationAndUnsavedEdits) {
  gui::CLayout* plain = Load("c.ui", kConfigured);
  EXPECT_EQ(plain->GetEditingData(), nullptr);
  mSystem->SetEditing(true);
  gui::CLayout* edited = Load("d.ui", kConfigured);
  mSystem->SetEditing(false);
  const gui::CLayout::TEditingData* data = edited->GetEditingData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->mConfiguration, -1);
  EXPECT_EQ(data->mConfigurationName, NS("Base"));

  AssertCapture reports;
  auto warnings = [&] {
    int n = 0;
    for (const TAssertReport& r : reports.Reports()) n += r.message.find("unsaved layouts") != std::string::npos;
    return n;
  };
  mSystem->CheckUnsavedLayouts();
  EXPECT_EQ(warnings(), 0);  // nothing edited: nothing to warn about

  // Choosing the configuration already shown does not apply it again, unlike a layout not edited.
  for (gui::CLayout* layout : {plain, edited}) {
    layout->SelectConfiguration({NS("B")});
    layout->GetControl(0)->SetFloatProperty(gui::CControl::kPropX, 33.0f, true);
    layout->SelectConfiguration({NS("B")});
  }
  EXPECT_EQ(plain->GetControl(0)->GetFloatProperty(gui::CControl::kPropX), 200.0f);
  EXPECT_EQ(edited->GetControl(0)->GetFloatProperty(gui::CControl::kPropX), 33.0f);
  EXPECT_EQ(data->mConfiguration, 1);
  EXPECT_EQ(data->mConfigurationName, NS("B"));

  // Controls that are no part of the saved layout change nothing to save; others do, once.
  struct TStep {
    const char* what;
    bool plainUnsaved, editedUnsaved;
  };
  const TStep steps[] = {{"add transient", false, false}, {"remove transient", false, false},
                         {"add", false, true},            {"remove", false, true},
                         {"back to base", false, false}};
  for (const TStep& step : steps) {
    for (gui::CLayout* layout : {plain, edited}) {
      const std::string what = step.what;
      if (what == "add transient" || what == "add") {
        gui::CControl* c = what == "add" ? TestWidget::Make() : TransientWidget::Make();
        c->Init(resLock(), mSystem->GetContext(), mSystem->GetGameDataManager());
        layout->AddControl(c);
      } else if (what == "remove transient" || what == "remove") {
        layout->RemoveControl(layout->GetControl(layout->GetControlCount() - 1));
      } else {
        layout->SelectConfiguration({});
      }
    }
    EXPECT_EQ(plain->HasUnsavedEdits(), step.plainUnsaved) << step.what;
    EXPECT_EQ(edited->HasUnsavedEdits(), step.editedUnsaved) << step.what;
  }
  // Rebuilt from its resource, the layout shows the base with nothing left to save.
  EXPECT_EQ(data->mConfiguration, -1);
  EXPECT_EQ(data->mConfigurationName, NS("Base"));
  EXPECT_LE(warnings(), 1);  // said at most once
  guiAPI::Get().UnloadLayout(guiLayout(edited));
  guiLayout(edited).Destroy();  // the editing data goes with the layout (ASan: no leak)
}

TEST_F(GuiTest, ControlsAddedAndRemovedAtRunTimeKeepTheCanvasTreeInOrder) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name a } { .type testwidget .name b } ] })");
  gui::CCanvas* root = layout->GetCanvas();
  ASSERT_EQ(root->GetChildCount(), 2u);
  const u32 pooled = mSystem->GetCanvasCount();
  gui::CControl* extra = TestWidget::Make();
  extra->Init(resLock(), mSystem->GetContext(), mSystem->GetGameDataManager());
  ASSERT_TRUE(layout->AddControl(extra));
  EXPECT_EQ(root->GetChildCount(), 3u);
  EXPECT_EQ(root->GetChild(2), extra->GetCanvas());
  EXPECT_EQ(mSystem->GetCanvasCount(), pooled + 1);
  EXPECT_TRUE(layout->RemoveControl(layout->GetControl(0)));
  EXPECT_EQ(layout->GetControlCount(), 2u);
  EXPECT_EQ(root->GetChildCount(), 2u);
  EXPECT_EQ(root->GetChild(0), layout->GetControl(0)->GetCanvas());
  EXPECT_EQ(mSystem->GetCanvasCount(), pooled);
}

TEST_F(GuiTest, ReloadRebuildsFromTheNewResourceAndEnters) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name old } ] })");
  Write("a.ui", R"({ .layout [ { .type testwidget .name new .offscreen { .alpha 0 } } ] })");
  guiLayout handle(layout);
  ASSERT_TRUE(handle.Reload(resFileId("a.ui")));
  EXPECT_FALSE(handle.FindControl(NS("old")).IsValid());
  ASSERT_TRUE(handle.FindControl(NS("new")).IsValid());
  EXPECT_EQ(layout->GetControl(0)->GetCurrentFloatProperty(gui::CControl::kPropAlpha), 0.0f);  // entering
  EXPECT_FALSE(handle.Reload(resFileId("gone.ui")));
  EXPECT_TRUE(handle.FindControl(NS("new")).IsValid());
}

TEST_F(GuiTest, LayerOrderCountsFromTheBaseLayer) {
  const gfxGui gui = gfx::CAPI::GetGui();
  struct TCase {
    const char* layer;
    s32 offset;
    u32 position;
  };
  const TCase cases[] = {{"HUD", 0, 0}, {"5", 2, 2}, {"16", 1000, 17}, {"nosuch", 1, 0}};  // far: the top
  for (const TCase& c : cases) {
    mSystem->SetLayerOrder(NS(c.layer), c.offset);
    if (!mSystem->GetLayer(NS(c.layer)).Get()) continue;
    EXPECT_EQ(gui.GetLayer(c.position).GetName(), NS(c.layer)) << c.layer;
  }
  EXPECT_EQ(gui.GetLayerCount(), 18u);
}

TEST_F(GuiTest, ABigLayoutLoadsWhole) {
  std::string text = "{ .layout [\n";
  for (int i = 0; i < 2000; ++i)
    text += "{ .type testwidget .name c" + std::to_string(i) + " .x " + std::to_string(i) +
            " .controlAnimations { .on_enter { .alpha 0 .x { .from 0 .to 10 } } } }\n";
  text += "] }";
  gui::CLayout* layout = Load("big.ui", text);
  ASSERT_EQ(layout->GetControlCount(), 2000u);
  EXPECT_EQ(layout->GetControl(1999)->GetFloatProperty(gui::CControl::kPropX), 1999.0f);
  EXPECT_EQ(layout->GetControl(1999)->GetControlAnimations().size(), 2u);
}

TEST_F(GuiTest, AConfigurationNamingEveryControlOfABigLayoutReachesEach) {
  // Named in reverse order, with names of no control between them and a second control of one name
  // at the end: each element reaches the first control of its name, whatever the layout's size.
  constexpr int kCount = 4000;
  std::string text = "{ .layout [\n";
  for (int i = 0; i < kCount; ++i) text += "{ .type testwidget .name c" + std::to_string(i) + " .x 1 }\n";
  text += "{ .type testwidget .name c7 .x 2 } ]\n .configurations { .Wide { .layout [\n";
  for (int i = kCount; i-- > 0;)
    text += "{ .name c" + std::to_string(i) + " .x " + std::to_string(i + 10) + " } { .name n" + std::to_string(i) + " .x 3 }\n";
  text += "] } } }";
  gui::CLayout* layout = Load("wide.ui", text);
  ASSERT_EQ(layout->GetControlCount(), u32(kCount + 1));
  layout->SelectConfiguration({NS("Wide")});
  ASSERT_EQ(layout->GetConfiguration(), 0);
  int wrong = 0;
  for (int i = 0; i < kCount; ++i)
    wrong += layout->GetControl(u32(i))->GetFloatProperty(gui::CControl::kPropX) != float(i + 10);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(layout->GetControl(kCount)->GetFloatProperty(gui::CControl::kPropX), 2.0f);
}

}  // namespace
}  // namespace qoz::test
