// The slider menu: option widths from the measured texts, the strip repeating to both sides, drags and
// taps with the actions they send, the pulse, the selection point, options from a game-data provider,
// and a selection that is no option.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameControlsFixture.h"
#include "GuiControls/CSliderMenu.h"
#include "gui/CFont.h"
#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"

namespace qoz::test {
namespace {

using namespace game;
using SM = CSliderMenu;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Game modes, the second one new; the query's mData is the index.
class Modes final : public gui::IGameDataProvider {
 public:
  NS GetName() override { return NS("Modes"); }
  float GetFloat(const gui::CGameDataQuery& q) override {
    if (q.mKey == NS("count")) return float(names.size());
    return q.mKey == NS("new") && q.mData == 1 ? 1.0f : 0.0f;
  }
  const char* GetString(const gui::CGameDataQuery& q) override {
    return q.mKey == NS("options") && q.mData < names.size() ? names[q.mData].c_str() : "";
  }
  void Change() { Touch(); }
  std::vector<std::string> names{"Duel", "Brawl", "Siege"};
};

class SliderMenuTest : public GameControlsTest<> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    std::filesystem::create_directories(*sTmp / "data/fonts");
    Write("data/fonts/qva12.font", ReadSource("data/fonts/qva12.font"));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("data/fonts/qva12.font")));
    mSystem->AddListener(guiAPI::TListener(this, &SliderMenuTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &SliderMenuTest::OnEvent));
    GameControlsTest::TearDown();
    mSystem->GetFontManager()->Clear();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    std::string text = name.c_str();
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind == 0) actions.push_back(text);
  }
  SM* Load(const std::string& extra) {
    layout = LoadUi("{ .type SliderMenu .name m .x 0 .y 0 .width 300 .height 40 .translate false " + extra + " }");
    Frame(34);
    SM* m = Find<SM>(layout, "m");
    Land();
    return m;
  }
  void Land() {
    for (int i = 0; i < 20; ++i) Frame(34);
  }
  static float Prop(SM* m, u32 index, bool drawn = false) {
    const u32 at = gui::CCustomControlBase::kPropertyOffset + index;
    return drawn ? Host(m)->GetCurrentFloatProperty(at) : Host(m)->GetFloatProperty(at);
  }
  std::vector<std::string> actions;
  gui::CLayout* layout = nullptr;
};

TEST_F(SliderMenuTest, OptionsAreTheirTextPlusTwoBordersAndTheStripRepeatsBothWays) {
  SM* m = Load(".options [ I Mid Widest ]");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetTypeName(), "CSliderMenu");
  ASSERT_EQ(m->GetOptionWidths().size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_GT(m->GetTextWidths()[i], 0u);
    EXPECT_EQ(m->GetOptionWidths()[i], 32u + m->GetTextWidths()[i]) << i;
  }
  EXPECT_LT(m->GetTextWidths()[0], m->GetTextWidths()[2]);
  // Option 0 is centred under the middle (the pending selection at load), the strip to its left
  // wraps through the last options and to its right runs on from option 1.
  EXPECT_EQ(m->GetUnderIndex(), 0);
  EXPECT_FLOAT_EQ(Prop(m, SM::PROP_OFFSET), m->StripCentre(0));
  const auto& drawn = m->GetDrawnOptions();
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_LT(drawn.front().mLeft - 16.0f, 0.0f);  // the first place begins left of the control
  for (u32 k = 1; k < drawn.size(); ++k) {
    EXPECT_EQ(drawn[k].mIndex, (drawn[k - 1].mIndex + 1) % 3);
    EXPECT_FLOAT_EQ(drawn[k].mLeft - drawn[k - 1].mLeft, float(m->GetOptionWidths()[u32(drawn[k - 1].mIndex)]));
  }
  bool left = false, right = false;
  for (const auto& d : drawn) left |= d.mIndex == 2 && d.mRight < 150.0f, right |= d.mIndex == 1 && d.mLeft > 150.0f;
  EXPECT_TRUE(left && right);
}

TEST_F(SliderMenuTest, ADragSelectsWithoutActionsAndTheReleaseSendsTheOption) {
  SM* m = Load(".options [ Duel Brawl Siege ] .onclick Go");
  const float step = float(m->GetOptionWidths()[0]) / 2.0f + float(m->GetOptionWidths()[1]) / 2.0f;
  actions.clear();
  ASSERT_TRUE(m->OnTouchDown(200, 20, nullptr));
  EXPECT_TRUE(m->OnTouchMove(200 - s32(step), 20, nullptr));
  Frame(34);
  EXPECT_EQ(Prop(m, SM::PROP_SELECTEDOPTION), 1.0f);
  // The next move sees the selection changed under the finger.
  EXPECT_TRUE(m->OnTouchMove(200 - s32(step), 20, nullptr));
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(m->OnTouchUp(200 - s32(step), 20, nullptr));
  Land();
  EXPECT_EQ(actions, std::vector<std::string>{"brawl"});
  EXPECT_FLOAT_EQ(Prop(m, SM::PROP_OFFSET, true), m->GetUnderCentre());
  // A tap on the selected option: "onclick", then the option's own action at the next draw.
  actions.clear();
  m->OnTouchDown(150, 20, nullptr);
  m->OnTouchUp(150, 20, nullptr);
  Land();
  EXPECT_EQ(actions, (std::vector<std::string>{"go", "brawl"}));
  // A tap on another option: the option under the point is confirmed first, then the tapped one is
  // sent once it rests there.
  actions.clear();
  const auto& drawn = m->GetDrawnOptions();
  s32 siege = -1;
  for (const auto& d : drawn)
    if (d.mIndex == 2 && d.mLeft > 150.0f && d.mLeft < 300.0f) siege = s32(d.mLeft) + 2;
  ASSERT_GT(siege, 0);
  m->OnTouchDown(siege, 20, nullptr);
  m->OnTouchUp(siege, 20, nullptr);
  Land();
  EXPECT_EQ(m->GetUnderIndex(), 2);
  EXPECT_EQ(Prop(m, SM::PROP_SELECTEDOPTION), 2.0f);
  EXPECT_EQ(actions, (std::vector<std::string>{"brawl", "siege"}));
  // A flick with no draw between its moves crossed no option: the strip steps on the finger's way.
  actions.clear();
  m->OnTouchDown(200, 20, nullptr);
  m->OnTouchMove(150, 20, nullptr);
  m->OnTouchUp(150, 20, nullptr);
  Land();
  EXPECT_EQ(m->GetUnderIndex(), 0);
  EXPECT_EQ(actions.back(), "duel");
}

TEST_F(SliderMenuTest, ThePulseRisesAndFallsInTwentyFifthsAndTheSelectionPointFollowsItsName) {
  SM* m = Load(".options [ a b ] .pulse true");
  const u32 offset = gui::CCustomControlBase::kPropertyOffset + SM::PROP_HIGHLIGHT;
  // One value a step, in steps of 0.04 between 0 and 1, turning at both ends.
  std::vector<float> seen;
  for (int i = 0; i < 110; ++i) {
    m->Tick();
    seen.push_back(Host(m)->GetFloatProperty(offset));
  }
  u32 tops = 0, bottoms = 0;
  for (u32 k = 1; k < seen.size(); ++k) {
    EXPECT_NEAR(std::fabs(seen[k] - seen[k - 1]), 0.04f, 1e-5f) << k;
    EXPECT_GE(seen[k], -1e-6f);
    EXPECT_LE(seen[k], 1.0f + 1e-6f);
    if (std::fabs(seen[k] - 1.0f) < 1e-5f) {
      ++tops;
      EXPECT_LT(seen[k - 1], 1.0f);
    }
    if (std::fabs(seen[k]) < 1e-5f) ++bottoms;
  }
  EXPECT_GE(tops, 2u);
  EXPECT_GE(bottoms, 2u);
  const struct {
    const char* where;
    float point;
  } points[] = {{".selection_position left .selection_offset 20", 20.0f},
                {".selection_position right", 300.0f},
                {"", 150.0f},
                {".selection_position sideways .selection_offset 5", 155.0f}};
  for (const auto& p : points) {
    SM* s = Load(std::string(".options [ a ] ") + p.where);
    EXPECT_FLOAT_EQ(s->SelectionPoint(300.0f), p.point) << p.where;
    // Drawn twice, the point does not drift.
    Frame(34);
    Frame(34);
    EXPECT_FLOAT_EQ(s->SelectionPoint(300.0f), p.point) << p.where;
  }
}

TEST_F(SliderMenuTest, OptionsComeFromTheProviderWithTheirNewFlags) {
  Modes modes;
  mSystem->GetGameDataManager()->RegisterProvider(&modes);
  SM* m = Load(".options [ layout ] .provider Modes");
  ASSERT_EQ(m->GetOptionCount(), 3u);
  EXPECT_STREQ(m->GetOptionText(1), "Brawl");
  EXPECT_TRUE(m->IsNew(1));
  EXPECT_FALSE(m->IsNew(0));
  modes.names.push_back("Rally");
  modes.Change();
  Frame(34);
  EXPECT_EQ(m->GetOptionCount(), 4u);
  Frame(34);
  EXPECT_EQ(m->GetOptionWidths().size(), 4u);
  mSystem->GetGameDataManager()->UnregisterProvider(&modes);
  // A name nobody registered leaves the layout's options.
  SM* alone = Load(".options [ layout ] .provider Nobody");
  EXPECT_EQ(alone->GetOptionCount(), 1u);
  EXPECT_FALSE(alone->IsNew(0));
}

// A selection set from outside to no option index: the walk toward it would never end.
TEST_F(SliderMenuTest, ASelectionThatIsNoOptionLeavesTheStripWhereItIs) {
  SM* m = Load(".options [ a b c ]");
  const float before = Prop(m, SM::PROP_OFFSET);
  for (float wild : {7.0f, -3.0f, 1e9f}) {
    Host(m)->SetFloatProperty(gui::CCustomControlBase::kPropertyOffset + SM::PROP_SELECTEDOPTION, wild, true);
    m->Tick();
    EXPECT_FLOAT_EQ(Prop(m, SM::PROP_OFFSET), before) << wild;
  }
  // A button whose middle slice has no width repeats no middle slice.
  EXPECT_EQ(SM::MiddleRepeats(50.0f, 0.0f), 0u);
  EXPECT_EQ(SM::MiddleRepeats(55.0f, 10.0f), 5u);
  EXPECT_EQ(SM::MiddleRepeats(-5.0f, 10.0f), 0u);
  // The step operation knows two codes, also without options.
  EXPECT_TRUE(m->Step(SM::kStepNext));
  EXPECT_FALSE(m->Step(3));
  SM* empty = Load("");
  EXPECT_TRUE(empty->Step(SM::kStepPrevious));
  EXPECT_TRUE(empty->GetDrawnOptions().empty());
  EXPECT_TRUE(empty->OnTouchDown(10, 10, nullptr));
  EXPECT_TRUE(empty->OnTouchUp(10, 10, nullptr));
}

}  // namespace
}  // namespace qoz::test
