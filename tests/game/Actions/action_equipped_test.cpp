// Launches that need an equipped item: refused until an active item of the carrier's inventory
// carries one of the tags, and again once it is put away.
#include <gtest/gtest.h>

#include <memory>

#include "Actions/ActionBuilders.h"
#include "Actions/CActionManager.h"
#include "ActionsFixture.h"
#include "Entities/CInventory.h"
#include "game/Entities/ComponentFixture.h"

namespace qoz::test {
namespace {

using namespace game;

class ActionsEquipped : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    mOld = SetActionBuilder(ACTION_LAUNCH_FX, BuildAction<ProbeAction>);
    WriteFile("arms.txt",
              "{ .actions { .fire_pistol { .type launch_fx .name muzzle .autoblocks Keep_All_Instances"
              "                            .required_tags { .equipped_items [ rifle_tag sidearm ] } } } }");
    ASSERT_TRUE(LoadEntities(
        "arms_entities.txt",
        "{ .entities {"
        "  .soldier { .type player .items [ pistol rifle ] }"
        "  .pistol { .type weapon .tags [ sidearm ] .stats { .cartridge_capacity [ 12 ] .max_cartridges [ 2 ] }"
        "            .weapon_desc { .shoot_type dummy } }"
        "  .rifle { .type weapon .stats { .cartridge_capacity [ 30 ] .max_cartridges [ 2 ] }"
        "           .weapon_desc { .shoot_type dummy } } } }"));
  }
  void TearDown() override {
    SetActionBuilder(ACTION_LAUNCH_FX, mOld);
    ComponentTest::TearDown();
  }
  TActionBuilder mOld = nullptr;
};

TEST_F(ActionsEquipped, LaunchNeedsAnActiveItemWithTheTag) {
  CEntity* soldier = Create("soldier", 50);
  ASSERT_NE(soldier, nullptr);
  CInventory* inventory = soldier->GetComponent<CInventory>();
  ASSERT_NE(inventory, nullptr);
  const s32 pistol = inventory->FindItemByName("pistol", false);
  const s32 rifle = inventory->FindItemByName("rifle", false);
  ASSERT_TRUE(pistol != -1 && rifle != -1);

  CActionManager manager;
  ASSERT_TRUE(manager.Init(nullptr, soldier));
  CActionsDesc set;
  ASSERT_TRUE(set.AddFile(CActionsDesc::kBankSelf, 0, CActionsDesc::kDefaultType, "arms.txt"));
  TMsgAddInfoActions add;
  ASSERT_TRUE(set.GetView(CActionsDesc::kBankSelf, 0, 0, &add.mView));
  soldier->mChannel.SendMessage(add);
  ASSERT_EQ(manager.GetInfos()->GetCount(), 1u);

  // Carried but not in hand: refused. The pistol in hand carries "sidearm": launched. The rifle in
  // hand carries neither tag: refused again.
  EXPECT_EQ(manager.LaunchByName("fire_pistol", nullptr), -1);
  soldier->mChannel.SendMessage(TMsgSwapWeapon{10, 1, 0, -1, pistol});
  EXPECT_EQ(manager.LaunchByName("fire_pistol", nullptr), 0);
  soldier->mChannel.SendMessage(TMsgSwapWeapon{11, 1, 0, pistol, rifle});
  EXPECT_EQ(manager.LaunchByName("fire_pistol", nullptr), -1);
}

}  // namespace
}  // namespace qoz::test
