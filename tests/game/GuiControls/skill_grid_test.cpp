// The skill grid view over a small skill map and an active player: which nodes are drawn and how
// (owned, available, out of reach, the lock and its level text), the line images, the drag that
// scrolls within the margins, taps that select a node and ask for its details once, and the
// provider that hears of the tap.
#include <cctype>
#include <memory>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "GameControlsFixture.h"
#include "GuiControls/CSkillGridView.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "game/Data/DataTestRes.h"
#include "gut/GuiServices.h"
#include "support/LanguageFile.h"

namespace qoz::test {
namespace {

using namespace game;
using SG = CSkillGridView;

class Details final : public CSkillSelectionProvider {
 public:
  void SetSkill(const CSkill* skill, s32 node) override {
    skills.push_back(skill);
    nodes.push_back(node);
    MarkChanged();
  }
  std::vector<const CSkill*> skills;
  std::vector<s32> nodes;
};

// Hears the grid's load on "Application".
struct TLoadListener : CWeakRefTarget {
  void OnLoaded(const TMsgSkillTreeLoaded* msg) { levels.push_back(msg->mLevel); }
  std::vector<u32> levels;
};

std::string Skill(const std::string& name, u32 level) {
  return "{ .shop_desc { .name \"" + name + "\" .level " + std::to_string(level) + " .price 5 .coin Grind .slot skill" +
         " .icon \"icons/" + name + ".png\" } }";
}

class SkillGridTest : public GameControlsTest<480, 320> {
 protected:
  void SetUp() override {
    GameControlsTest::SetUp();
    InitStatIds();
    mApplication = std::make_unique<CChannel>("Application");
    mApplication->RegisterCallback<TMsgSkillTreeLoaded>(&loads, &TLoadListener::OnLoaded);
    CShopInventory::Get()->Load(Doc("{ .shop_items { } }"));
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    params->Load(Doc("{ .unlock_price_mods { } .stats { .elo_initial_value [ 1500 ] .premium_coins [ 25 ] } }"));
    std::string levels;
    for (int i = 0; i < 20; ++i) levels += "{ .xp " + std::to_string(i * 100) + " } ";
    CPlayerProgression::Get()->Load(Doc("{ .levels [ " + levels + "] .match_bonus { } }"));
    CSkillRegistry::Get()->Load(Doc("{ .skills [ " + Skill("root", 1) + Skill("left", 2) + Skill("far", 12) +
                                    Skill("other", 1) + " ] }"));
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mUser->SetActivePlayerProfile(0);
    player = mUser->GetActivePlayerProfile();
    player->SetStat(STAT_EXPERIENCE_POINTS, 250.0f);  // past the second level, short of the twelfth
    player->AddOwnedItem(SLOT_TYPE_SKILL, CSkillRegistry::Get()->GetSkillIdByName("root"), 1);
    Write("en.txt", LanguageFile({{"LVLDOTXX", "LVL %d"}}));
    Write("xx.txt", LanguageFile({{"LVLDOTXX", "LVL %s%n %d"}}));
    mTranslate.AddLanguageFile(0, resFileId("en.txt"));
    mTranslate.AddLanguageFile(1, resFileId("xx.txt"));
    mTranslate.SetLanguage(0, true);
    mSystem->GetGameDataManager()->RegisterProvider(&mTranslate);
    mSystem->AddListener(guiAPI::TListener(this, &SkillGridTest::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &SkillGridTest::OnEvent));
    mSystem->GetGameDataManager()->UnregisterProvider(&mTranslate);
    GameControlsTest::TearDown();
    gui::IInformationProvider::Unregister(&details);
    gui::IInformationProvider::ReleaseRegistryIfEmpty();
    CUserProfile::SetDeviceProfile(nullptr);
    mUser.reset();
    mApplication->RemoveAllCallbacks(&loads);
    mApplication.reset();
    CSingletonRepository::GetInstance().DestroyAll();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    std::string text = name.c_str();
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind == 0) actions.push_back(text);
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  // root (0, 0) - left (1, 0); far (2, 1) alone; other (-1, 0) linked to far. Cells of 100, the
  // origin at (100, 100): centres at (100, 100), (200, 100), (300, 200) and (0, 100).
  SG* Load(const std::string& nodes = "", int cellWidth = 100) {
    CSkillMap::Get()->Load(Doc(
        "{ .Nodes [" +
        (nodes.empty() ? std::string("{ .Skill \"root\" .Alias \"A\" .Pos [ 0 0 ] }"
                                     "{ .Skill \"left\" .Alias \"B\" .Pos [ 1 0 ] .Links [ \"A\" ] }"
                                     "{ .Skill \"far\" .Alias \"C\" .Pos [ 2 1 ] }"
                                     "{ .Skill \"other\" .Alias \"D\" .Pos [ -1 0 ] .Links [ \"C\" \"A\" ] }")
                       : nodes) +
        "] }"));
    layout = LoadUi(
        "{ .type SkillGridView .name grid .x 0 .y 0 .width 480 .height 320 .offsetx 100 .offsety 100"
        " .grid_cell_width " + std::to_string(cellWidth) + " .grid_cell_height 100 .provider Details"
        " .skill_back_off \"back_off.png\" .line_active \"line_on.png\" .line_available \"line_av.png\""
        " .line_off \"line_off.png\" .locked_sprite \"lock.png\" }");
    // Whatever the properties glide from at the start has landed.
    for (int i = 0; i < 40; ++i) Frame(34);
    return Find<SG>(layout, "grid");
  }
  static void Draw(SG* grid) { grid->Draw(guiCanvas(Host(grid)->GetCanvas())); }

  gui::CTranslate mTranslate;
  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CUserProfile> mUser;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  CPlayerProfile* player = nullptr;
  Details details;
  std::vector<std::string> actions;
  TLoadListener loads;
  gui::CLayout* layout = nullptr;
};

TEST_F(SkillGridTest, NodesShowOwnedAvailableAndOutOfReachWithTheLockAndItsLevel) {
  Sizes()[resFileId("lock.png").GetFullPath()] = {80, 40};
  SG* grid = Load();
  ASSERT_NE(grid, nullptr);
  EXPECT_STREQ(grid->GetTypeName(), "CSkillGridView");
  EXPECT_EQ(loads.levels, std::vector<u32>{player->GetLevel()});
  ASSERT_GE(player->GetLevel(), 2u);
  ASSERT_LT(player->GetLevel(), 12u);
  Draw(grid);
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
  Draw(grid);
  EXPECT_EQ(grid->GetDrawnLocks()[2], 0);

  // A translation is data, never a printf format: one with other placeholders is shown as written.
  player->GetEquipment()->mUnlocked[SLOT_TYPE_SKILL].clear();
  mTranslate.SetLanguage(1, false);
  grid = Load();
  ASSERT_NE(grid, nullptr);
  Draw(grid);
  EXPECT_STREQ(grid->GetLevelText(2), "LVL %s%n %d");
}

TEST_F(SkillGridTest, NodesUpTo77PixelsOutsideAreDrawn) {
  const std::string nodes =
      "{ .Skill \"root\" .Alias \"A\" .Pos [ -177 0 ] }{ .Skill \"left\" .Alias \"B\" .Pos [ -178 0 ] }"
      "{ .Skill \"far\" .Alias \"C\" .Pos [ 457 0 ] }{ .Skill \"other\" .Alias \"D\" .Pos [ 458 0 ] }";
  SG* grid = Load(nodes, 1);
  ASSERT_NE(grid, nullptr);
  Draw(grid);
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

  // Six pixels of path make a drag: the tree scrolls, nothing is asked.
  actions.clear();
  ASSERT_TRUE(grid->OnTouchDown(200, 100, nullptr));
  grid->OnTouchMove(206, 100, nullptr);
  grid->OnTouchUp(206, 100, nullptr);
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
  Draw(grid);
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

}  // namespace
}  // namespace qoz::test
