// Game data in layouts: the provider registry, binding descriptions to queries, control properties
// that follow a provider (read, write-through, redraw on change), providers that leave while bound,
// and custom controls reaching their properties through the host.
#include <cstring>
#include <limits>
#include <memory>

#include "GuiFixture.h"
#include "gut/CGameDataQuery.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

class NumbersProvider : public gui::IGameDataProvider {
 public:
  explicit NumbersProvider(const char* name = "numbers", bool persistent = false)
      : mName(name), mPersistent(persistent) {}
  NS GetName() override { return mName; }
  bool IsPersistent() override { return mPersistent; }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override {
    ++binds;
    IGameDataProvider::BindQuery(query, description);
  }
  void UnbindQuery(gui::CGameDataQuery*) override { ++unbinds; }
  float GetFloat(const gui::CGameDataQuery& q) override {
    ++reads;
    return q.mKey == NS("speed") ? speed : 0.0f;
  }
  const char* GetString(const gui::CGameDataQuery&) override { return "from data"; }
  void SetFloat(const gui::CGameDataQuery& q, float value) override {
    if (q.mKey == NS("speed")) Set(value);
  }
  void Set(float value) {
    speed = value;
    Touch();
  }

  NS mName;
  bool mPersistent;
  float speed = 3.0f;
  int binds = 0, unbinds = 0, reads = 0;
};

// A description as a layout holds it, parsed from text.
struct TDescription {
  explicit TDescription(const char* text) {
    qot::CMemInputStream in(text, u32(std::strlen(text)));
    EXPECT_TRUE(res::ParseTextToRes(&in, doc));
  }
  resLock Root() { return resLock(&doc); }
  res::CRes doc;
};

class GameData : public GuiTest {
 protected:
  gui::CGameDataManager& Manager() { return *mSystem->GetGameDataManager(); }
};

TEST_F(GameData, TheRegistryBindsByNameAndUnknownNamesStayUnbound) {
  NumbersProvider first, second, quiet("quiet");
  Manager().RegisterProvider(&first);
  Manager().RegisterProvider(&quiet);
  TDescription unknown("[ nobody speed ]");
  TDescription known("[ numbers speed ]");
  gui::CGameDataQuery query;  // after the descriptions it locks
  Manager().BindParameter(&query, unknown.Root());
  EXPECT_FALSE(query.IsBound());
  EXPECT_EQ(first.binds + quiet.binds, 0);
  EXPECT_FLOAT_EQ(query.GetFloat(), 0.0f);

  Manager().BindParameter(&query, known.Root());
  ASSERT_TRUE(query.IsBound());
  EXPECT_EQ(query.mKey, NS("speed"));
  EXPECT_FLOAT_EQ(query.GetFloat(), 3.0f);

  // A second provider of the same name replaces the first, whose queries let go of it.
  Manager().RegisterProvider(&second);
  EXPECT_EQ(Manager().FindProvider(NS("numbers")), &second);
  EXPECT_FALSE(query.IsBound());
  EXPECT_EQ(first.unbinds, 1);

  // A format parameter binds at construction and unbinds when it goes.
  {
    gui::TParameter parameter(&Manager(), known.Root(), gui::kTypeInteger);
    EXPECT_EQ(parameter.mQuery.mProvider, &second);
    EXPECT_EQ(parameter.mType, gui::kTypeInteger);
  }
  EXPECT_EQ(second.unbinds, 1);

  EXPECT_EQ(Manager().RemoveProvider(NS("nobody")), nullptr);
  EXPECT_EQ(Manager().GetLatestChangeTime(), 0u);  // no persistent provider
  EXPECT_EQ(Manager().RemoveProvider(NS("numbers")), &second);
  Manager().UnregisterProvider(&quiet);
  EXPECT_EQ(Manager().FindProvider(NS("quiet")), nullptr);
}

TEST_F(GameData, BoundPropertiesFollowTheirProviderAndWriteThrough) {
  NumbersProvider numbers;
  Manager().RegisterProvider(&numbers);
  gui::CLayout* layout = Load("bound.ui", R"({ .layout [
    { .type testwidget .name w .value 9 .text "stored" .flag true
      .datasources { .value [ numbers speed ] .text [ numbers label ] .flag [ nobody x ] .missing [ numbers y ] } } ] })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsBoundToGameData(TestWidget::kValue));
  EXPECT_FALSE(w->IsBoundToGameData(TestWidget::kFlag));  // its provider is unknown: the stored value
  EXPECT_FLOAT_EQ(w->GetFloatProperty(TestWidget::kValue), 3.0f);
  EXPECT_STREQ(w->GetStringProperty(TestWidget::kText).c_str(), "from data");
  EXPECT_TRUE(w->GetBoolProperty(TestWidget::kFlag));

  mSystem->Render();
  const int draws = w->draws;
  mSystem->Render();
  EXPECT_EQ(w->draws, draws);  // nothing changed
  FakeNow() += 100;
  numbers.Set(7.5f);
  mSystem->Render();
  EXPECT_GT(w->draws, draws);  // the provider moved: the control draws again
  EXPECT_FLOAT_EQ(w->GetCurrentFloatProperty(TestWidget::kValue), 7.5f);

  w->SetFloatProperty(TestWidget::kValue, 11.0f, true);
  EXPECT_FLOAT_EQ(numbers.speed, 11.0f);
  // A provider's non-finite answer is not taken: the stored value stands.
  numbers.speed = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(w->GetFloatProperty(TestWidget::kValue), 11.0f);
  Manager().UnregisterProvider(&numbers);
}

TEST_F(GameData, ALayoutsOwnValuesNeverOverwriteBoundGameData) {
  NumbersProvider numbers;
  Manager().RegisterProvider(&numbers);
  gui::CLayout* layout = Load("configured.ui", R"({ .layout [
    { .type testwidget .name w .value 9 .datasources { .value [ numbers speed ] } } ]
    .configurations { .Small { .layout [ { .name w .value 1 .x 4 } ] } } })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  dtl::vector<NS> names;
  names.push_back(NS("Small"));
  layout->SelectConfiguration(names);
  // The configuration's value is the layout's stored value: the game's data keeps its own.
  EXPECT_FLOAT_EQ(Control(layout, "w")->GetFloatProperty(gui::CControl::kPropX), 4.0f);
  EXPECT_FLOAT_EQ(numbers.speed, 3.0f);
  EXPECT_FLOAT_EQ(Control(layout, "w")->GetFloatProperty(TestWidget::kValue), 3.0f);
  // A set from code still writes through.
  Control(layout, "w")->SetFloatProperty(TestWidget::kValue, 6.0f, true);
  EXPECT_FLOAT_EQ(numbers.speed, 6.0f);
  Manager().UnregisterProvider(&numbers);
}

TEST_F(GameData, AProviderLeavingUnbindsItsQueriesFirst) {
  auto numbers = std::make_unique<NumbersProvider>();
  Manager().RegisterProvider(numbers.get());
  gui::CLayout* layout = Load("leaving.ui", R"({ .layout [
    { .type testwidget .name w .value 9 .datasources { .value [ numbers speed ] } } ] })");
  TestWidget* w = Control(layout, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Manager().GetBoundQueryCount(), 1u);
  Manager().UnregisterProvider(numbers.get());
  EXPECT_EQ(numbers->unbinds, 1);
  numbers.reset();
  // The control reads its stored value again and never reaches the provider that is gone.
  EXPECT_FALSE(w->IsBoundToGameData(TestWidget::kValue));
  EXPECT_FLOAT_EQ(w->GetFloatProperty(TestWidget::kValue), 9.0f);
  mSystem->Render();
  EXPECT_EQ(Manager().GetBoundQueryCount(), 0u);
}

// Takes the provider away (unregistered and freed) from inside the frame's drawing pass.
class Remover : public gui::CCustomControlBase {
 public:
  void Draw(const guiCanvas&) override {
    if (!victim) return;
    victim->reset();
    victim = nullptr;
  }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<Remover>(0); }
  static inline std::unique_ptr<NumbersProvider>* victim = nullptr;
};

TEST_F(GameData, AProviderFreedDuringTheDrawingPassIsNotReachedByControlsAfterIt) {
  auto numbers = std::make_unique<NumbersProvider>();
  struct TLeaving : NumbersProvider {
    gui::CGameDataManager* manager = nullptr;
    ~TLeaving() override { manager->UnregisterProvider(this); }
  };
  auto* leaving = new TLeaving();
  leaving->manager = &Manager();
  numbers.reset(leaving);
  Manager().RegisterProvider(numbers.get());
  mSystem->RegisterControlType(NS("remover"), &Remover::Make, false);
  gui::CLayout* layout = Load("freed.ui", R"({ .layout [
    { .type testwidget .name before .value 8 .datasources { .value [ numbers speed ] } }
    { .type remover .name r }
    { .type testwidget .name after .value 9 .datasources { .value [ numbers speed ] } } ] })");
  ASSERT_NE(layout, nullptr);
  mSystem->Render();
  Remover::victim = &numbers;
  Control<gui::CCustomControlHost>(layout, "r")->Invalidate();
  FakeNow() += 100;
  mSystem->Render();
  EXPECT_EQ(numbers, nullptr);
  EXPECT_EQ(Manager().GetBoundQueryCount(), 0u);
  EXPECT_FLOAT_EQ(Control(layout, "after")->GetFloatProperty(TestWidget::kValue), 9.0f);
  EXPECT_FLOAT_EQ(Control(layout, "before")->GetFloatProperty(TestWidget::kValue), 8.0f);
  mSystem->Render();
}

TEST_F(GameData, UnloadingALayoutReleasesItsQueries) {
  NumbersProvider numbers;
  Manager().RegisterProvider(&numbers);
  gui::CLayout* layout = Load("gone.ui", R"({ .layout [
    { .type testwidget .name a .datasources { .value [ numbers speed ] } }
    { .type testwidget .name b .datasources { .value [ numbers speed ] .text [ numbers label ] } } ] })");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(Manager().GetBoundQueryCount(), 3u);
  mSystem->Reset();
  mSystem->Render();
  EXPECT_EQ(Manager().GetBoundQueryCount(), 0u);
  EXPECT_EQ(numbers.unbinds, 3);
  Manager().UnregisterProvider(&numbers);
}

// A game control with four custom properties.
class FourProps : public gui::CCustomControlBase {
 public:
  void OnRegisterProperties() override {
    ++passes;
    RegisterProperty(0, NS("speed"), 2.0f);
    RegisterProperty(1, NS("on"), true);
    RegisterProperty(2, NS("tint"), GColor<float>(1.0f, 0.5f, 0.0f, 0.5f));
    RegisterProperty(3, NS("icon"), resFileId());
    // Host index 64 and beyond: past the property table.
    RegisterProperty(54, NS("past"), 1.0f);
  }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<FourProps>(0); }
  int passes = 0;
};

TEST_F(GameData, CustomPropertiesLiveFromHostIndexTenWithinTheTable) {
  mSystem->RegisterControlType(NS("four"), &FourProps::Make, false);
  gui::CLayout* layout = Load("four.ui", R"({ .layout [
    { .type four .name f .x 5 .y 6 .width 70 .height 30 .alpha 0.5 .speed 4 .icon @"img/icon.png" } ] })");
  auto* host = Control<gui::CCustomControlHost>(layout, "f");
  ASSERT_NE(host, nullptr);
  auto* custom = static_cast<FourProps*>(host->GetCustom());
  EXPECT_EQ(custom->passes, 2);
  EXPECT_EQ(host->GetPropertyCount(), 14u);
  EXPECT_FLOAT_EQ(host->GetFloatProperty(10), 4.0f);
  EXPECT_FLOAT_EQ(custom->GetFloat(0), 4.0f);
  EXPECT_TRUE(custom->GetBool(1));
  EXPECT_FLOAT_EQ(custom->GetColorWithAlpha(2).a, 0.25f);
  EXPECT_STREQ(custom->GetResFileId(3).GetFullPath(), "img/icon.png");
  EXPECT_FLOAT_EQ(custom->GetPosition().x, 5.0f);
  EXPECT_FLOAT_EQ(custom->GetSize().y, 30.0f);
  EXPECT_FLOAT_EQ(custom->GetAlpha(), 0.5f);
  // An index whose host index would wrap round to a base property answers the neutral value.
  EXPECT_FLOAT_EQ(custom->GetFloat(0xFFFFFFF8u), 0.0f);
  custom->SetFloat(0xFFFFFFF8u, 99.0f);
  EXPECT_FLOAT_EQ(host->GetFloatProperty(gui::CControl::kPropX), 5.0f);
  custom->SetFocusable(true);
  EXPECT_TRUE(host->GetBoolProperty(gui::CControl::kPropFocusable));
  // Without the system's atlases and a device there is nothing to draw: an empty description.
  EXPECT_TRUE(custom->GetSprite(resFileId("img/icon.png")).mTexture.IsEmpty());

  // Not attached: every getter neutral, setters and registrations ignored.
  FourProps loose;
  loose.OnRegisterProperties();
  loose.SetFloat(0, 3.0f);
  EXPECT_FLOAT_EQ(loose.GetFloat(0), 0.0f);
  EXPECT_FALSE(loose.GetBool(1));
  EXPECT_FLOAT_EQ(loose.GetColor(2).r, 1.0f);
  EXPECT_FLOAT_EQ(loose.GetColorWithAlpha(2).a, 1.0f);
  EXPECT_TRUE(loose.GetResFileId(3).IsEmpty());
  EXPECT_TRUE(loose.GetSpriteProp(4).mTexture.IsEmpty());
  EXPECT_FLOAT_EQ(loose.GetSize().x, 0.0f);
  EXPECT_FALSE(loose.IsPressed());
  EXPECT_FALSE(loose.CheckProperty(0));
}

TEST_F(GameData, LayoutsNameFilesInsideTheResourceTreeOnly) {
  gui::CLayout* layout = Load("paths.ui", R"({ .layout [
    { .type testwidget .name ok .file @"img/a.png" .sprite [ @"img/b.png" [ 1 2 3 4 ] ] }
    { .type testwidget .name up .file @"../secret.png" .sprite @"/etc/passwd" }
    { .type testwidget .name scheme .file @"http://host/x.png" .sprite [ @"c:/x.png" [ 1 2 3 4 ] ] } ] })");
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(Control(layout, "ok")->GetResFileIdProperty(TestWidget::kFile).GetFullPath(), "img/a.png");
  EXPECT_FALSE(Control(layout, "ok")->GetSpriteProperty(TestWidget::kSprite).mFile.IsEmpty());
  for (const char* name : {"up", "scheme"}) {
    EXPECT_TRUE(Control(layout, name)->GetResFileIdProperty(TestWidget::kFile).IsEmpty()) << name;
    EXPECT_TRUE(Control(layout, name)->GetSpriteProperty(TestWidget::kSprite).mFile.IsEmpty()) << name;
  }
}

}  // namespace
}  // namespace qoz::test
