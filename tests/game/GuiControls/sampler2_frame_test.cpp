// The second sample sheet of the game's controls (data/gui/ui/controls_sampler2.ui) drawn headless
// with the sample's skills and skill grid (data/qzb), its fonts and a player who owns the first
// skill, the experience bar climbing from 150 to 250 points (levels of 100) across level 2. Two frames
// are compared with golden images: the bar at the start of its climb
// (tests/data/gui/golden_game_controls2_start.png) and at its end (..._end.png).
//
// How the golden images were made: the test was run once without them; it wrote the frames it drew
// as golden_game_controls2_*_actual.png in its working directory, they were looked at, checked
// against the probes below and copied to tests/data/gui/. Whenever a frame differs beyond the
// tolerance, the test writes it to the same place again.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GuiControls/CFeedbackButton.h"
#include "GuiControls/CLevelBar.h"
#include "GuiControls/CMultiButton.h"
#include "SkillGridFixture.h"
#include "gui/CFont.h"

namespace qoz::test {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The last match's experience: 150 points when it began, 250 now; a level every 100 points.
class MatchBar final : public ILevelBarProvider {
 public:
  MatchBar() {
    Register(TName("MatchXPLevelBar"), this);
    MarkChanged();
  }
  float GetStartLevel() const override { return 1.5f; }
  float GetEndLevel() const override { return 2.5f; }
  bool IsAtMaximum() const override { return false; }
  u32 GetStartXP() const override { return 150; }
  u32 GetEndXP() const override { return 250; }
  float GetLevelProgress(u32 xp) const override { return float(xp) / 100.0f; }
  u32 GetLevelThreshold(u32 level) const override { return level * 100; }
  void LevelReached(s32 level) override { reached.push_back(level); }
  std::vector<s32> reached;
};

class Sampler2Frame : public SkillGridTest {
 protected:
  void TearDown() override {
    SkillGridTest::TearDown();
    mSystem->GetFontManager()->Clear();
  }
};

TEST_F(Sampler2Frame, TheSheetDrawsAsTheGoldenImagesShowBeforeAndAfterTheClimb) {
  for (const char* font : {"qva12", "qva24"}) {
    std::filesystem::create_directories(*sTmp / "data/fonts");
    Write(std::string("data/fonts/") + font + ".font", ReadSource(std::string("data/fonts/") + font + ".font"));
  }
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("data/fonts/qva12.font")));
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(3, resFileId("data/fonts/qva24.font")));
  mAssets->SetLoader(nullptr);  // the files themselves: the sample's skill icons are not there
  ASSERT_TRUE(CSkillRegistry::Get()->Load(Doc(ReadSource("data/qzb/skills.txt"))));
  ASSERT_TRUE(CSkillMap::Get()->Load(Doc(ReadSource("data/qzb/skill_grid.txt"))));
  player->AddOwnedItem(SLOT_TYPE_SKILL, CSkillRegistry::Get()->GetSkillIdByName("thick_skin"), 1);
  MatchBar bar;
  Write("sampler2.ui", ReadSource("data/gui/ui/controls_sampler2.ui"));
  gui::CLayout* sheet = mSystem->LoadLayout(NS("sampler2"), resFileId("sampler2.ui"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(Find<CLevelBar>(sheet, "xp"), nullptr);
  EXPECT_NE(Find<CFeedbackButton>(sheet, "play"), nullptr);
  EXPECT_NE(Find<CMultiButton>(sheet, "level"), nullptr);
  auto* grid = Find<CSkillGridView>(sheet, "skills");
  ASSERT_NE(grid, nullptr);

  Frame(34);
  std::vector<u8> start;
  ASSERT_TRUE(Draw(start));
  for (int i = 0; i < CLevelBar::kSteps + 2; ++i) Frame(34);
  EXPECT_EQ(bar.reached, std::vector<s32>{2});
  EXPECT_EQ(Find<CLevelBar>(sheet, "xp")->GetStep(), CLevelBar::kSteps);
  std::vector<u8> end;
  ASSERT_TRUE(Draw(end));

  // The bar (x 20..460, its fill band about y 58..78): at the start the white half of level 1
  // reached, at the end the light-blue half of level 2 and no white.
  const auto white = [](const TRGB& p) { return p.r > 230 && p.g > 230 && p.b > 230; };
  const auto blue = [](const TRGB& p) { return p.b > 200 && p.g > 150 && p.r < 150; };
  EXPECT_TRUE(white(At(start, 120, 70)));
  EXPECT_FALSE(white(At(end, 120, 70)));
  EXPECT_TRUE(blue(At(end, 120, 70)));
  EXPECT_FALSE(blue(At(end, 400, 70)));
  // The skill tree: the owned root (white square) at its origin, its available neighbours light
  // blue, "fast_mend" (level 4) out of reach in orange below the root.
  EXPECT_TRUE(white(At(end, 240, 194)));
  EXPECT_TRUE(blue(At(end, 240 + 90, 194)));
  const TRGB orange = At(end, 240, 194 + 80);
  EXPECT_GT(orange.r, 230);
  EXPECT_NEAR(orange.g, 153, 12);
  ExpectGolden(start, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_game_controls2_start.png",
               "golden_game_controls2_start_actual.png");
  ExpectGolden(end, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_game_controls2_end.png",
               "golden_game_controls2_end_actual.png");
}

}  // namespace
}  // namespace qoz::test
