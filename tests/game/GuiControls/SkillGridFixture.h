#pragma once
// A skill grid's world for the control suites: the GUI with the game's controls, an empty shop, the
// game parameters, a level table of 100 points a level, four skills ("root" 1, "left" 2, "far" 12,
// "other" 1, each with an icon), a device profile whose active player is past level 2 and owns
// "root", and a translation service with "LVLDOTXX". Layouts' GUI actions are kept in lower case.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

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

inline std::string Skill(const std::string& name, u32 level) {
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
    Write("en.txt", LanguageFile({{"LVLDOTXX", "LVL %d"}, {"level_bar", "Level"}}));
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
  SG* Load(const std::string& nodes = "", int cellWidth = 100, const std::string& view = ".offsetx 100 .offsety 100") {
    CSkillMap::Get()->Load(Doc(
        "{ .Nodes [" +
        (nodes.empty() ? std::string("{ .Skill \"root\" .Alias \"A\" .Pos [ 0 0 ] }"
                                     "{ .Skill \"left\" .Alias \"B\" .Pos [ 1 0 ] .Links [ \"A\" ] }"
                                     "{ .Skill \"far\" .Alias \"C\" .Pos [ 2 1 ] }"
                                     "{ .Skill \"other\" .Alias \"D\" .Pos [ -1 0 ] .Links [ \"C\" \"A\" ] }")
                       : nodes) +
        "] }"));
    layout = LoadUi(
        "{ .type SkillGridView .name grid .x 0 .y 0 .width 480 .height 320 " + view +
        " .grid_cell_width " + std::to_string(cellWidth) + " .grid_cell_height 100 .provider Details"
        " .skill_back_off \"back_off.png\" .line_active \"line_on.png\" .line_available \"line_av.png\""
        " .line_off \"line_off.png\" .locked_sprite \"lock.png\" }");
    // Whatever the properties glide from at the start has landed.
    for (int i = 0; i < 40; ++i) Frame(34);
    return Find<SG>(layout, "grid");
  }
  static void DrawGrid(SG* grid) { grid->Draw(guiCanvas(Host(grid)->GetCanvas())); }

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

}  // namespace qoz::test
