// The skill grid view over a small skill map and an active player: which nodes are drawn and how
// (owned, available, out of reach, the lock and its level text), the line images, the drag that
// scrolls within the margins, taps that select a node and ask for its details once, and the
// provider that hears of the tap.
#include "SkillGridFixture.h"

namespace qoz::test {
namespace {

TEST_F(SkillGridTest, NodesShowOwnedAvailableAndOutOfReachWithTheLockAndItsLevel) {
  Sizes()[resFileId("lock.png").GetFullPath()] = {80, 40};
  SG* grid = Load();
  ASSERT_NE(grid, nullptr);
  EXPECT_STREQ(grid->GetTypeName(), "CSkillGridView");
  EXPECT_EQ(loads.levels, std::vector<u32>{player->GetLevel()});
  ASSERT_GE(player->GetLevel(), 2u);
  ASSERT_LT(player->GetLevel(), 12u);
  DrawGrid(grid);
  // root owned; left and other available (their level reached, linked to the owned root); far out
  // of reach by level.
  const std::vector<s32> colours(grid->GetDrawnColours().begin(), grid->GetDrawnColours().end());
  EXPECT_EQ(colours, (std::vector<s32>{SG::COLOUR_OWNED, SG::COLOUR_AVAILABLE, SG::COLOUR_OFF, SG::COLOUR_AVAILABLE}));
  const std::vector<u8> locks(grid->GetDrawnLocks().begin(), grid->GetDrawnLocks().end());
  EXPECT_EQ(locks, (std::vector<u8>{0, 0, 1, 0}));
  EXPECT_STREQ(grid->GetLevelText(2), "LVL 12");
  EXPECT_STREQ(grid->GetLevelText(0), "");
  // Links, as the map lists them: owned root to available left and other take "line_available";
  // far (no owned skill at either end of its links: locked) to other takes "line_off".
  const std::vector<s32> lines(grid->GetDrawnLines().begin(), grid->GetDrawnLines().end());
  EXPECT_EQ(lines, (std::vector<s32>{SG::COLOUR_AVAILABLE, SG::COLOUR_OFF, SG::COLOUR_AVAILABLE}));

  // Unlocked early, the far skill loses its lock.
  player->GetEquipment()->mUnlocked[SLOT_TYPE_SKILL].push_back(CSkillRegistry::Get()->GetSkillIdByName("far"));
  DrawGrid(grid);
  EXPECT_EQ(grid->GetDrawnLocks()[2], 0);

  // A translation is data, never a printf format: one with other placeholders is shown as written.
  player->GetEquipment()->mUnlocked[SLOT_TYPE_SKILL].clear();
  mTranslate.SetLanguage(1, false);
  grid = Load();
  ASSERT_NE(grid, nullptr);
  DrawGrid(grid);
  EXPECT_STREQ(grid->GetLevelText(2), "LVL %s%n %d");
}

// The layout refuses numbers that are not finite, but a large zoom times the cell size still
// overflows: a node placed at infinity is left out, so the drag bounds stay those of the nodes that
// have a place. A large product that still fits is kept as it is.
TEST_F(SkillGridTest, NodesWhosePlaceOverflowsAreLeftOutOfTheDragBounds) {
  const auto number = [](int zeros) { return "1" + std::string(zeros, '0') + ".0"; };
  SG* grid = Load("", 1000, ".offsetx 100 .offsety 100 .zoom " + number(36));
  ASSERT_NE(grid, nullptr);
  const auto value = [&](u32 property) {
    return Host(grid)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + property);
  };
  const auto offsetX = [&] { return value(SG::PROP_OFFSETX); };
  DrawGrid(grid);
  // Only the root, at the origin, has a place; the others' x is 1e39.
  EXPECT_FLOAT_EQ(grid->GetContentMin().x, 0.0f);
  EXPECT_FLOAT_EQ(grid->GetContentMax().x, 0.0f);
  ASSERT_TRUE(grid->OnTouchDown(300, 100, nullptr));
  grid->OnTouchMove(-2000, 100, nullptr);
  EXPECT_FLOAT_EQ(offsetX(), 480.0f - 0.0f - 77.0f - 50.0f);
  grid->OnTouchUp(-2000, 100, nullptr);

  grid = Load("", 1000, ".offsetx 100 .offsety 100 .zoom " + number(30));
  ASSERT_NE(grid, nullptr);
  DrawGrid(grid);
  EXPECT_FLOAT_EQ(grid->GetContentMin().x, -1e33f);
  EXPECT_FLOAT_EQ(grid->GetContentMax().x, 2e33f);

  // Beyond the float range the layout's numbers are not taken: "zoom", "offsetx" and "offsety" keep
  // their defaults, and the root is drawn where they put it.
  grid = Load("", 100, ".offsetx -" + number(40) + " .offsety " + number(40) + " .zoom " + number(40));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(value(SG::PROP_ZOOM), 1.0f);
  EXPECT_EQ(value(SG::PROP_OFFSETX), 597.0f);
  EXPECT_EQ(value(SG::PROP_OFFSETY), 453.0f);
  DrawGrid(grid);
  EXPECT_FLOAT_EQ(grid->GetContentMin().x, -100.0f);
  EXPECT_FLOAT_EQ(grid->GetContentMax().x, 200.0f);
}

TEST_F(SkillGridTest, NodesUpTo77PixelsOutsideAreDrawn) {
  const std::string nodes =
      "{ .Skill \"root\" .Alias \"A\" .Pos [ -177 0 ] }{ .Skill \"left\" .Alias \"B\" .Pos [ -178 0 ] }"
      "{ .Skill \"far\" .Alias \"C\" .Pos [ 457 0 ] }{ .Skill \"other\" .Alias \"D\" .Pos [ 458 0 ] }";
  SG* grid = Load(nodes, 1);
  ASSERT_NE(grid, nullptr);
  DrawGrid(grid);
  const std::vector<s32> drawn(grid->GetDrawnColours().begin(), grid->GetDrawnColours().end());
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_NE(drawn[0], -1);  // centre at x = -77
  EXPECT_EQ(drawn[1], -1);  // -78
  EXPECT_NE(drawn[2], -1);  // 480 + 77
  EXPECT_EQ(drawn[3], -1);
}

TEST_F(SkillGridTest, ATapSelectsAndAsksOnceADragScrollsOnly) {
  gui::IInformationProvider::Register(NS("Details"), &details);
  // Cells of 300: wider than the control, so small moves are not held by the margins. Centres at
  // (100, 100) root, (400, 100) left, (-200, 100) other.
  SG* grid = Load("", 300);
  ASSERT_NE(grid, nullptr);
  const auto offset = [&](u32 index) {
    return Host(grid)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + index);
  };
  // A finger moving 5 pixels still taps the node under it: once, though the GUI follows the
  // release with a click. The tree followed the finger meanwhile.
  ASSERT_TRUE(layout->OnTouchDown(400, 100, nullptr));
  layout->OnTouchMove(403, 104, nullptr, 0);
  layout->OnTouchUp(403, 104, nullptr);
  EXPECT_EQ(actions, std::vector<std::string>{"skill_showdetails"});
  EXPECT_EQ(grid->GetSelectedNode(), 1);
  ASSERT_EQ(details.nodes, std::vector<s32>{1});
  EXPECT_EQ(details.skills[0], CSkillRegistry::Get()->GetSkillById(CSkillRegistry::Get()->GetSkillIdByName("left")));
  EXPECT_FLOAT_EQ(offset(SG::PROP_OFFSETX), 103.0f);
  EXPECT_FLOAT_EQ(offset(SG::PROP_OFFSETY), 104.0f);
  // The grid's own hand-over does not clear its selection.
  for (int i = 0; i < 5; ++i) Frame(34);
  EXPECT_EQ(grid->GetSelectedNode(), 1);

  // Root now at (103, 104): a tap 77 pixels from it hits nothing, 76 hits.
  actions.clear();
  ASSERT_TRUE(grid->OnTouchDown(103, 181, nullptr));
  grid->OnTouchUp(103, 181, nullptr);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(grid->GetSelectedNode(), -1);
  ASSERT_TRUE(grid->OnTouchDown(103, 180, nullptr));
  grid->OnTouchUp(103, 180, nullptr);
  grid->OnClick(103, 180, nullptr);
  EXPECT_EQ(actions, std::vector<std::string>{"skill_showdetails"});
  EXPECT_EQ(grid->GetSelectedNode(), 0);
  // A click alone (no touch before it) is a tap of its own.
  grid->OnClick(103, 180, nullptr);
  EXPECT_EQ(actions.size(), 2u);

  // Six pixels of path make a drag: the tree scrolls, nothing is asked, though the GUI follows a
  // release this near its press with a click.
  actions.clear();
  ASSERT_TRUE(layout->OnTouchDown(400, 100, nullptr));
  layout->OnTouchMove(406, 100, nullptr, 0);
  layout->OnTouchUp(406, 100, nullptr);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(grid->GetSelectedNode(), 0);
  EXPECT_FLOAT_EQ(offset(SG::PROP_OFFSETX), 109.0f);

  // Another change of the provider clears the selection.
  details.SetSkill(nullptr, -1);
  grid->Tick();
  EXPECT_EQ(grid->GetSelectedNode(), -1);
}

TEST_F(SkillGridTest, DraggingStopsAtTheMarginsBeyondTheOutermostNodes) {
  SG* grid = Load();
  ASSERT_NE(grid, nullptr);
  DrawGrid(grid);
  EXPECT_FLOAT_EQ(grid->GetContentMin().x, -100.0f);
  EXPECT_FLOAT_EQ(grid->GetContentMax().x, 200.0f);
  const auto offsetX = [&] {
    return Host(grid)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + SG::PROP_OFFSETX);
  };
  // Far to the left: the rightmost centre stops 77 + 50 inside the right edge.
  ASSERT_TRUE(grid->OnTouchDown(300, 100, nullptr));
  grid->OnTouchMove(-2000, 100, nullptr);
  EXPECT_FLOAT_EQ(offsetX() + 200.0f, 480.0f - 77.0f - 50.0f);
  grid->OnTouchUp(-2000, 100, nullptr);
  for (int i = 0; i < 5; ++i) Frame(34);
  // Far to the right: the leftmost centre stops 77 + 50 inside the left edge.
  ASSERT_TRUE(grid->OnTouchDown(10, 100, nullptr));
  grid->OnTouchMove(3000, 100, nullptr);
  EXPECT_FLOAT_EQ(offsetX() - 100.0f, 77.0f + 50.0f);
  // A touch entering from above the control is refused.
  grid->OnTouchUp(3000, 100, nullptr);
  EXPECT_FALSE(grid->OnTouchOver(10, -1, nullptr));
}

// Up and Down choose the skills in the map's order, round, leaving out a hidden one, each handed over
// as a tap hands it; the tree glides by the least that brings the chosen square 2 pixels inside the
// control. Left, Right and OK are left to the screen.
TEST_F(SkillGridTest, UpAndDownChooseTheShownSkillsAndBringThemIntoView) {
  gui::IInformationProvider::Register(NS("Details"), &details);
  // Cells of 300: centres at (100, 100) root, (400, 100) left, (-200, 100) other; far is hidden.
  SG* grid = Load("{ .Skill \"root\" .Alias \"A\" .Pos [ 0 0 ] }"
                  "{ .Skill \"left\" .Alias \"B\" .Pos [ 1 0 ] .Links [ \"A\" ] }"
                  "{ .Skill \"far\" .Alias \"C\" .Pos [ 2 1 ] .Visible false }"
                  "{ .Skill \"other\" .Alias \"D\" .Pos [ -1 0 ] .Links [ \"A\" ] }",
                  300);
  ASSERT_NE(grid, nullptr);
  const auto offsetX = [&] {
    return Host(grid)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + SG::PROP_OFFSETX);
  };
  for (s32 key : {14, 15, 16, 19}) EXPECT_FALSE(grid->OnKeyDown(key)) << key;
  EXPECT_EQ(grid->GetSelectedNode(), -1);
  struct TStep {
    s32 key;
    s32 node;
    float offsetX;  // where the tree glides to
  };
  const TStep steps[] = {
      {SG::kKeyDown, 0, 100.0f},              // from none, the first; already whole inside
      {SG::kKeyDown, 1, 100.0f},              // centre 400: its right side 2 pixels inside
      {SG::kKeyDown, 3, 79.0f + 300.0f},      // the hidden one passed over; from -200 to 79
      {SG::kKeyDown, 0, 379.0f},              // round to the first, inside at 379
      {SG::kKeyUp, 3, 379.0f},                // and back
      {SG::kKeyUp, 1, 480.0f - 79.0f - 300.0f},  // at 679, brought back to 401
  };
  std::vector<s32> handed;
  for (const TStep& step : steps) {
    actions.clear();
    ASSERT_TRUE(grid->OnKeyDown(step.key));
    handed.push_back(step.node);
    EXPECT_EQ(grid->GetSelectedNode(), step.node);
    EXPECT_EQ(actions, std::vector<std::string>{"skill_showdetails"});
    EXPECT_EQ(details.nodes, handed);
    EXPECT_FLOAT_EQ(offsetX(), step.offsetX) << "node " << step.node;
    for (int i = 0; i < 5; ++i) Frame(34);
    EXPECT_EQ(grid->GetSelectedNode(), step.node) << "the hand-over cleared the selection";
  }
  // From none, Up takes the last shown skill.
  SG* fresh = Load();
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->OnKeyDown(SG::kKeyUp));
  EXPECT_EQ(fresh->GetSelectedNode(), 3);
}

}  // namespace
}  // namespace qoz::test
