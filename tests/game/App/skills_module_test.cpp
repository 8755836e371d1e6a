// The skills screen's module inside an application with game states: entering and leaving the screen,
// the selected skill's state, texts and prices as layouts read them, the shop's question for the
// selected item, and the refresh after a purchase of that skill.
#include <memory>
#include <string>
#include <vector>

#include "Modules/Profile/CSkillsGameModule.h"
#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameDataQuery.h"
#include "qot/ptable/CPropTable.h"
#include "support/AssertCapture.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

std::string Skill(const std::string& name, u32 level, const char* coin) {
  return "{ .shop_desc { .name \"" + name + "\" .level " + std::to_string(level) + " .price 7 .coin " + coin +
         " .slot skill .icon \"gui/" + name + ".tex\" } }";
}

class SkillsModuleTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    mApplication = std::make_unique<CChannel>("Application");
    CPlayerProgression::Get()->Load(Doc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } ] .match_bonus { } }"));
    CSkillRegistry::Get()->Load(Doc("{ .skills [ " + Skill("root", 1, "Grind") + " " + Skill("edge", 3, "Premium") + " ] }"));
    CSkillMap::Get()->Load(Doc("{ .Nodes [ { .Skill \"root\" .Alias \"A\" } { .Skill \"edge\" .Alias \"B\" } ] }"));
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mUser->SetActivePlayerProfile(0);
    mModule = std::make_unique<CSkillsGameModule>();
    ASSERT_EQ(mModule->Init(), 1);
  }
  void TearDown() override {
    if (mModule) mModule->End();
    mModule.reset();
    CUserProfile::SetDeviceProfile(nullptr);
    mUser.reset();
    mApplication.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  CSkillDetailsProvider& Details() {
    auto* found = gui::IInformationProvider::Find(NS("SkillDetailsProvider"));
    EXPECT_EQ(found, &mModule->GetData()->mDetails);
    return mModule->GetData()->mDetails;
  }
  void Show(const char* name, s32 node) {
    Details().SetSkill(CSkillRegistry::Get()->GetSkillById(CSkillRegistry::Get()->GetSkillIdByName(name)), node);
  }
  std::vector<float> Numbers() {
    std::vector<float> out;
    for (const char* key : {"owned", "locked", "available", "show_grind_price", "show_premium_price"})
      out.push_back(Details().GetValue(NS(key)));
    return out;
  }
  std::string UnlockText(const char* key) {
    gui::CGameDataQuery query;
    query.mKey = NS(key);
    return mModule->GetData()->mUnlock.GetString(query);
  }
  CPlayerProfile* Player() { return mUser->GetActivePlayerProfile(); }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CUserProfile> mUser;
  std::unique_ptr<CSkillsGameModule> mModule;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  AssertCapture mAsserts;
};

TEST_F(SkillsModuleTest, EnteringKeepsTheWayBackForOneLeave) {
  EXPECT_EQ(mModule->GetName(), NS("SkillsModule"));
  CPropTable onlyBack;
  onlyBack.Add(NS("back"), NS("FromMenu"));
  Trigger("TARVOCK_Enter_Skills", onlyBack);
  EXPECT_TRUE(Raised().empty());
  Trigger("TARVOCK_BackFromSkills");
  EXPECT_TRUE(Raised().empty());

  CPropTable both;
  both.Add(NS("back"), NS("BackToMenu"));
  both.Add(NS("dest"), NS("ShowSkills"));
  Trigger("TARVOCK_Enter_Skills", both);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"ShowSkills"}));
  Trigger("TARVOCK_BackFromSkills");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"BackToMenu"}));
  Trigger("TARVOCK_BackFromSkills");
  EXPECT_TRUE(Raised().empty());

  // The triggers leave with the module.
  mModule->End();
  mModule.reset();
  Trigger("TARVOCK_Enter_Skills", both);
  EXPECT_TRUE(Raised().empty());
}

TEST_F(SkillsModuleTest, TheSelectedSkillsStateTextsAndPrices) {
  // Nothing on show: numbers 0, texts their keys, the unlock texts empty.
  EXPECT_EQ(Numbers(), (std::vector<float>{0, 0, 0, 0, 0}));
  // A key's own text is the interned spelling the process met first.
  EXPECT_STRCASEEQ(Details().GetText(NS("name")), "name");
  EXPECT_EQ(UnlockText("icon"), "");
  EXPECT_EQ(UnlockText("price"), "");

  // Owned: no prices shown.
  Player()->AddOwnedItem(SLOT_TYPE_SKILL, CSkillRegistry::Get()->GetSkillIdByName("root"), 1);
  Show("root", 0);
  EXPECT_EQ(Numbers(), (std::vector<float>{1, 0, 1, 0, 0}));
  EXPECT_STREQ(Details().GetText(NS("name")), "root");
  EXPECT_STREQ(Details().GetText(NS("description")), "root_desc");
  EXPECT_STREQ(Details().GetText(NS("grind_price")), "7");
  EXPECT_STREQ(Details().GetText(NS("icon")), "gui/root.tex");
  EXPECT_STRCASEEQ(Details().GetText(NS("other")), "other");

  // Above the player's level and linked to nothing owned: locked and out of reach until unlocked early.
  Show("edge", 1);
  EXPECT_EQ(Numbers(), (std::vector<float>{0, 1, 0, 0, 1}));
  EXPECT_STREQ(Details().GetText(NS("premium_price")), "7");
  EXPECT_EQ(UnlockText("icon"), "gui/edge.tex");
  // Two levels to climb at the factor of a tier no parameter names (the tier itself, 1), and the
  // skill's own Premium price.
  EXPECT_EQ(UnlockText("price"), "9");
  const u32 edge = CSkillRegistry::Get()->GetSkillIdByName("edge");
  Player()->GetEquipment()->mUnlocked[SLOT_TYPE_SKILL].push_back(edge);
  EXPECT_EQ(Details().GetValue(NS("available")), 1.0f);
  // A node index of -1 shows nothing.
  Show("edge", -1);
  EXPECT_EQ(Numbers(), (std::vector<float>{0, 0, 0, 0, 0}));
}

TEST_F(SkillsModuleTest, EarlyUnlockFollowsTheGameParameter) {
  Show("root", 0);
  // Before the game parameters exist the early unlock is on.
  EXPECT_EQ(Details().GetValue(NS("early_unlock_enabled")), 1.0f);
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  params->Load(Doc("{ .unlock_price_mods { } .stats { .skills_early_unlock_enabled [ 0 ] } }"));
  EXPECT_EQ(Details().GetValue(NS("early_unlock_enabled")), 0.0f);
}

TEST_F(SkillsModuleTest, APurchaseOfTheSkillOnShowRefreshesIt) {
  Show("edge", 1);
  const s32 edge = s32(CSkillRegistry::Get()->GetSkillIdByName("edge"));
  const s32 root = s32(CSkillRegistry::Get()->GetSkillIdByName("root"));
  // The shop's question for the selected item.
  TMsgGetSelectedItem selected;
  mApplication->SendMessage(selected);
  EXPECT_EQ(selected.mItemId, edge);
  TMsgGetSelectedItem other{1, -1};
  mApplication->SendMessage(other);
  EXPECT_EQ(other.mItemId, -1);

  CUnlockSkillProvider& unlock = mModule->GetData()->mUnlock;
  const u32 unlockStamp = unlock.GetChangeStamp();
  const u32 detailsStamp = Details().GetChangeStamp();
  // Another item, a failed purchase: nothing moves.
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = root, .mResult = 0, .mFlags = kBuyFlagUnlock});
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = edge, .mResult = 2, .mFlags = kBuyFlagUnlock});
  EXPECT_EQ(unlock.GetChangeStamp(), unlockStamp);
  EXPECT_EQ(Details().GetChangeStamp(), detailsStamp);
  // Bought outright: the details change, the unlock stamp does not.
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = edge, .mResult = 0});
  EXPECT_EQ(unlock.GetChangeStamp(), unlockStamp);
  const u32 bought = Details().GetChangeStamp();
  EXPECT_NE(bought, detailsStamp);
  // Unlocked early: both.
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = edge, .mResult = 0, .mFlags = kBuyFlagUnlock});
  EXPECT_NE(unlock.GetChangeStamp(), unlockStamp);
  EXPECT_NE(Details().GetChangeStamp(), bought);
  // Ended, the module no longer hears purchases.
  mModule->End();
  const u32 ended = unlock.GetChangeStamp();
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = edge, .mResult = 0, .mFlags = kBuyFlagUnlock});
  EXPECT_EQ(unlock.GetChangeStamp(), ended);
  ASSERT_EQ(mModule->Init(), 1);
}

}  // namespace
}  // namespace qoz::test
