// The control factory: built-in and custom types by case-insensitive name, replacement, the custom
// control host, and a custom creator that makes nothing.
#include "GuiFixture.h"

namespace qoz::test {
namespace {

class OtherCustom : public gui::CCustomControlBase {
 public:
  const char* GetTypeName() const override { return "OtherCustom"; }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<OtherCustom>(0); }
};

const char* TypeOf(gui::CControl* control) {
  if (!control) return "none";
  auto* host = dynamic_cast<gui::CCustomControlHost*>(control);
  return host ? host->GetCustom()->GetTypeName() : control->GetClassName();
}

TEST_F(GuiTest, FactoryFindsTypesByNameWhateverTheCase) {
  gui::CControlFactory& factory = *mSystem->GetControlFactory();
  EXPECT_EQ(factory.GetBuiltInCount(), gui::CControlFactory::kBuiltInCount + 1);  // with "testwidget"
  struct TCase {
    const char* name;
    const char* made;
  };
  const TCase cases[] = {{"TestWidget", "TestWidget"}, {"TESTCUSTOM", "CCustomControlBase"}, {"nothing", "none"}};
  for (const TCase& c : cases) {
    gui::CControl* control = factory.Create(NS(c.name));
    EXPECT_STREQ(TypeOf(control), c.made) << c.name;
    gui::CControl::Destroy(control);
  }
}

TEST_F(GuiTest, CustomTypesKeepTheFirstCreatorUnlessReplaced) {
  gui::CControlFactory& factory = *mSystem->GetControlFactory();
  factory.RegisterCustomType(NS("testcustom"), &OtherCustom::Make, false);
  gui::CControl* kept = factory.Create(NS("testcustom"));
  EXPECT_STREQ(TypeOf(kept), "CCustomControlBase");
  factory.RegisterCustomType(NS("testcustom"), &OtherCustom::Make, true);
  gui::CControl* replaced = factory.Create(NS("testcustom"));
  EXPECT_STREQ(TypeOf(replaced), "OtherCustom");
  gui::CControl::Destroy(kept);
  gui::CControl::Destroy(replaced);
  // A custom type under a built-in name takes its place for every later layout.
  mSystem->RegisterControlType(NS("testwidget"), &OtherCustom::Make, false);
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type testwidget .name w } ] })");
  ASSERT_EQ(layout->GetControlCount(), 1u);
  EXPECT_STREQ(TypeOf(layout->GetControl(0)), "OtherCustom");
}

TEST_F(GuiTest, ACustomCreatorThatMakesNothingMakesNoControl) {
  mSystem->RegisterControlType(NS("broken"), &TestCustom::MakeNothing, false);
  EXPECT_EQ(mSystem->GetControlFactory()->Create(NS("broken")), nullptr);
  gui::CLayout* layout = Load("a.ui", R"({ .layout [ { .type broken .name b } { .type testcustom .name c } ] })");
  ASSERT_EQ(layout->GetControlCount(), 1u);
  EXPECT_EQ(layout->GetControl(0)->GetName(), NS("c"));
}

TEST_F(GuiTest, HostedControlsRegisterFromIndexTenAndHearTheirTouches) {
  gui::CLayout* layout = Load("a.ui", R"({ .layout [
    { .type testcustom .name c .x 10 .y 10 .width 50 .height 50 .focusable true .speed 4 } ] })");
  TestCustom* custom = Custom(layout, "c");
  ASSERT_NE(custom, nullptr);
  gui::CControl* host = layout->GetControl(0);
  EXPECT_EQ(custom->registrations, 2);  // the counting pass and the real one
  EXPECT_TRUE(custom->loaded);
  EXPECT_EQ(host->FindPropertyIndex(NS("speed")), 10u);
  EXPECT_EQ(custom->GetFloat(0), 4.0f);
  EXPECT_EQ(custom->GetName(), NS("c"));
  // The hook declines the touch, yet the host takes it; the release near the press is a click.
  EXPECT_TRUE(Tap(20, 25));
  EXPECT_EQ(Events(), (std::vector<std::string>{"down c 10,15", "click c"}));
  EXPECT_FALSE(custom->IsPressed());
  // Not attached to a host: neutral answers, setters ignored.
  TestCustom loose;
  loose.SetFloat(0, 3.0f);
  EXPECT_EQ(loose.GetFloat(0), 0.0f);
  EXPECT_TRUE(loose.GetName().IsEmpty());
}

}  // namespace
}  // namespace qoz::test
