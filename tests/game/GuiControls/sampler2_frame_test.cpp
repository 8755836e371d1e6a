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
  // The sample's pictures (the skills' icons and the tree's backgrounds, lines and lock) as files.
  std::filesystem::create_directories(*sTmp / "data/gui/pictures");
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QOZ_TEST_DATA) / "../../data/gui/pictures")) {
    const std::string name = entry.path().stem().string();
    Write("data/gui/pictures/" + name + ".bin", ReadSource("data/gui/pictures/" + name + ".txt"));
  }
  mAssets->SetLoader(nullptr);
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
  // The skill tree at full size around its root (x 260, y 226): the owned root's white border, the
  // available "quick_step" to its right in light blue, "thicker_skin" (level 5) to its left out of
  // reach: a grey border, its icon dimmed and the lock's gold plate under it with the level.
  EXPECT_TRUE(white(At(end, 260, 153)));
  EXPECT_TRUE(blue(At(end, 396, 226)));
  const TRGB grey = At(end, 123, 226);
  EXPECT_NEAR(grey.r, 110, 12);
  EXPECT_NEAR(grey.b, 130, 12);
  const TRGB dimmed = At(end, 60, 230);
  EXPECT_NEAR(dimmed.r, 127, 12);
  EXPECT_NEAR(dimmed.g, 100, 12);
  EXPECT_LT(dimmed.b, 20);
  const TRGB plate = At(end, 90, 285);
  EXPECT_GT(plate.r, 230);
  EXPECT_NEAR(plate.g, 200, 12);
  ExpectGolden(start, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_game_controls2_start.png",
               "golden_game_controls2_start_actual.png");
  ExpectGolden(end, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_game_controls2_end.png",
               "golden_game_controls2_end_actual.png");
}

}  // namespace
}  // namespace qoz::test
