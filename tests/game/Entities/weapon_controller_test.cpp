#include <gtest/gtest.h>

#include "ComponentFixture.h"
#include "Data/StatsMessages.h"
#include "Entities/CWeaponController.h"
#include "Shop/CShopInventory.h"

namespace qoz::test {
namespace {

using namespace game;

class WeaponController : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_TRUE(LoadEntities(
        "weapons.txt",
        "{ .entities {"
        "  .soldier { .type player .stats { .ammo_cap [ 200 ] .max_clips [ 2 ] } }"
        "  .rifle { .type weapon .stats { .cartridge_capacity [ 30 ] .max_cartridges [ 4 ] }"
        "           .shop { .name rifle_item .level 1 .coin Grind .slot weapon }"
        "           .weapon_desc { .shoot_type dummy .reload_type clip"
        "                          .animation { .default { .detectors [ aim ] } } } }"
        "  .shells { .type weapon .stats { .cartridge_capacity [ 6 ] .max_cartridges [ 3 ] }"
        "            .shop { .name shells_item .level 1 .coin Grind .slot weapon }"
        "            .weapon_desc { .shoot_type dummy .reload_type round } }"
        "  .linked { .type weapon .stats { .clip_limit [ 150 ] .max_cartridges [ 9 ] }"
        "            .weapon_desc { .shoot_type dummy"
        "                           .parent_stats_map { .cartridge_capacity { .parent_stat ammo_cap .local_max_stat clip_limit }"
        "                                               .max_cartridges max_clips } } }"
        "  .bare { .type weapon .stats { .cartridge_capacity [ 5 ] .max_cartridges [ 2 ] } } } }"));
    mCarrier.SetName("Carrier");
  }

  TMsgItem Item(s32 op, const CEntity* weapon, CChannel* carrier, s32 carrierType = ENTITY_TYPE_PLAYER) {
    TMsgItem msg;
    msg.mOperation = op;
    msg.mItemId = weapon->mId;
    msg.mItemType = ENTITY_TYPE_WEAPON;
    msg.mCarrierChannel = carrier;
    msg.mCarrierType = carrierType;
    msg.mVisible = op == TMsgItem::kEquipped;
    msg.mApplyAnimTable = true;
    return msg;
  }
  // Added to the carrier and equipped, as the inventory does it.
  CEntity* Ready(const char* desc, s32 id, CChannel* carrier) {
    CEntity* weapon = Create(desc, id);
    if (!weapon) return nullptr;
    weapon->mChannel.SendMessage(Item(TMsgItem::kAdded, weapon, carrier));
    weapon->mChannel.SendMessage(Item(TMsgItem::kEquipped, weapon, carrier));
    return weapon;
  }
  static float Ammo(const CEntity* weapon) { return weapon->GetStat(STAT_CURRENT_AMMO, -1); }
  static float Extra(const CEntity* weapon) { return weapon->GetStat(STAT_EXTRA_AMMO, -1); }
  static void SetStat(CEntity* e, u32 id, float v) { e->mChannel.SendMessage(TMsgSetStat{id, v, false}); }

  CChannel mCarrier;
};

TEST_F(WeaponController, AddingFillsOneCartridgeAndKeepsTheRestInReserve) {
  struct Row {
    float capacity, cartridges, multiplier;  // multiplier 0: the stat is left out
    float current, extra;
  };
  const Row rows[] = {
      {30, 4, 0, 30, 90}, {30, 1, 0, 30, 0}, {30, 0, 0, 30, 0}, {10, 3, 2, 10, 50}, {8, 2, 0.25f, 8, 0},
  };
  s32 id = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cartridges);
    CEntity* w = Create("bare", ++id);
    ASSERT_NE(w, nullptr);
    SetStat(w, STAT_CARTRIDGE_CAPACITY, r.capacity);
    SetStat(w, STAT_MAX_CARTRIDGES, r.cartridges);
    if (r.multiplier != 0) SetStat(w, STAT_MAX_CARTRIDGES_MULTIPLIER, r.multiplier);
    w->mChannel.SendMessage(Item(TMsgItem::kAdded, w, &mCarrier));
    EXPECT_FLOAT_EQ(Ammo(w), r.current);
    EXPECT_FLOAT_EQ(Extra(w), r.extra);
  }

  // A message for another item changes nothing.
  CEntity* other = Create("rifle", 30);
  Recorder carrier;
  carrier.Listen<TMsgAttachWeapon>(&mCarrier, "attach");
  TMsgItem wrong = Item(TMsgItem::kEquipped, other, &mCarrier);
  wrong.mItemId = 31;
  other->mChannel.SendMessage(wrong);
  wrong.mOperation = TMsgItem::kAdded;
  other->mChannel.SendMessage(wrong);
  EXPECT_FLOAT_EQ(Ammo(other), -1.0f);
  EXPECT_TRUE(carrier.trace.empty());
}

TEST_F(WeaponController, ReloadsMoveRoundsFromTheReserve) {
  CEntity* rifle = Ready("rifle", 40, &mCarrier);
  ASSERT_NE(rifle, nullptr);
  SetStat(rifle, STAT_CURRENT_AMMO, 12);
  SetStat(rifle, STAT_EXTRA_AMMO, 10);
  // Only the completed reload counts.
  for (s32 state : {1, 3, 4}) mCarrier.SendMessage(TMsgReload{10, state, 1, 0});
  EXPECT_FLOAT_EQ(Ammo(rifle), 12);
  mCarrier.SendMessage(TMsgReload{10, TMsgReload::kCompleted, 1, 0});
  EXPECT_FLOAT_EQ(Ammo(rifle), 22);
  EXPECT_FLOAT_EQ(Extra(rifle), 0);
  mCarrier.SendMessage(TMsgReload{10, TMsgReload::kCompleted, 1, 0});
  EXPECT_FLOAT_EQ(Ammo(rifle), 22);

  CEntity* shells = Ready("shells", 41, &mCarrier);
  ASSERT_NE(shells, nullptr);
  EXPECT_FLOAT_EQ(Ammo(shells), 6);
  EXPECT_FLOAT_EQ(Extra(shells), 12);
  // A round at a time, also into a full cartridge.
  mCarrier.SendMessage(TMsgReload{10, TMsgReload::kCompleted, 1, 0});
  EXPECT_FLOAT_EQ(Ammo(shells), 7);
  EXPECT_FLOAT_EQ(Extra(shells), 11);

  // Pick-ups fill the reserve; gadget resupplies the cartridge, for the weapon the item equips.
  shells->mChannel.SendMessage(TMsgAddAmmo{5});
  EXPECT_FLOAT_EQ(Extra(shells), 16);
  // The shop items the descriptions brought equip their own descriptions.
  const CShopDesc* shellsItem = CShopInventory::Get()->FindItemByName("shells_item");
  ASSERT_NE(shellsItem, nullptr);
  EXPECT_STREQ(shellsItem->GetEntityTemplate(), "shells");
  mCarrier.SendMessage(TMsgGadgetResupply{shellsItem->GetId(), 3});
  EXPECT_FLOAT_EQ(Ammo(shells), 10);
  EXPECT_FLOAT_EQ(Ammo(rifle), 22);
  mCarrier.SendMessage(TMsgGadgetResupply{999, 3});
  EXPECT_FLOAT_EQ(Ammo(shells), 10);
  EXPECT_FLOAT_EQ(Ammo(rifle), 22);
}

TEST_F(WeaponController, EquipAndUnequipTalkToTheCarrierInOrder) {
  CEntity* rifle = Create("rifle", 50);
  ASSERT_NE(rifle, nullptr);
  Recorder seen;
  seen.Listen<TMsgAttachWeapon>(&mCarrier, "attach");
  seen.Listen<TMsgSetAnimTable>(&mCarrier, "table");
  seen.Listen<TMsgAddAnimationDetectors>(&mCarrier, "detectors+");
  seen.Listen<TMsgRemoveAnimationDetectors>(&mCarrier, "detectors-");
  seen.Listen<TMsgSetAnimMode>(&mCarrier, "mode");
  seen.Listen<TMsgAddStats>(&mCarrier, "stats+");
  seen.Listen<TMsgRemoveStats>(&mCarrier, "stats-");
  seen.Listen<TMsgSetVisible>(&rifle->mChannel, "visible");
  seen.Listen<TMsgAmmoConsumed>(&mCarrier, "consumed");

  rifle->mChannel.SendMessage(Item(TMsgItem::kAdded, rifle, &mCarrier));
  rifle->mChannel.SendMessage(Item(TMsgItem::kEquipped, rifle, &mCarrier));
  const std::vector<std::string> equip = {"attach", "table", "detectors+", "mode", "visible", "stats+"};
  EXPECT_EQ(seen.trace, equip);
  EXPECT_EQ(seen.Got<TMsgAttachWeapon>()[0].mMode, 0);
  EXPECT_TRUE(seen.Got<TMsgSetAnimMode>()[0].mEnter);
  EXPECT_STREQ(seen.Got<TMsgSetAnimMode>()[0].mMode, "rifle");
  EXPECT_TRUE(seen.Got<TMsgSetVisible>()[0].mVisible);

  // Shots that reach the carrier spend rounds while the weapon is equipped.
  TMsgShoot shot;
  shot.mConsume = true;
  seen.Clear();
  mCarrier.SendMessage(shot);
  EXPECT_FLOAT_EQ(Ammo(rifle), 29);
  ASSERT_EQ(seen.Got<TMsgAmmoConsumed>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgAmmoConsumed>()[0].mWeapon, rifle->mDescription);
  EXPECT_FLOAT_EQ(seen.Got<TMsgAmmoConsumed>()[0].mAmount, 1.0f);

  // Equipped twice without an unequip, a shot still spends one round.
  rifle->mChannel.SendMessage(Item(TMsgItem::kEquipped, rifle, &mCarrier));
  mCarrier.SendMessage(shot);
  EXPECT_FLOAT_EQ(Ammo(rifle), 28);

  seen.Clear();
  rifle->mChannel.SendMessage(Item(TMsgItem::kUnequipped, rifle, &mCarrier));
  const std::vector<std::string> unequip = {"attach", "stats-", "visible", "mode", "detectors-"};
  EXPECT_EQ(seen.trace, unequip);
  EXPECT_EQ(seen.Got<TMsgAttachWeapon>()[0].mMode, 1);
  EXPECT_FALSE(seen.Got<TMsgSetAnimMode>()[0].mEnter);
  mCarrier.SendMessage(shot);
  mCarrier.SendMessage(TMsgReload{10, TMsgReload::kCompleted, 1, 0});
  EXPECT_FLOAT_EQ(Ammo(rifle), 28);
  // The weapon's own channel still takes its shots.
  rifle->mChannel.SendMessage(shot);
  EXPECT_FLOAT_EQ(Ammo(rifle), 27);
}

TEST_F(WeaponController, ParentStatsFollowTheCarrierUpToTheLocalMaximum) {
  CEntity* soldier = Create("soldier", 60);
  CEntity* linked = Create("linked", 61);
  ASSERT_TRUE(soldier && linked);
  Recorder sets;
  sets.Listen<TMsgSetStat>(&linked->mChannel, "set");
  linked->mChannel.SendMessage(Item(TMsgItem::kAdded, linked, &soldier->mChannel));
  EXPECT_FLOAT_EQ(linked->GetStat(STAT_CARTRIDGE_CAPACITY, 0), 150.0f);  // 200 lowered to 150
  EXPECT_FLOAT_EQ(linked->GetStat(STAT_MAX_CARTRIDGES, 0), 2.0f);        // no local maximum
  EXPECT_FLOAT_EQ(Ammo(linked), 150.0f);
  EXPECT_FLOAT_EQ(Extra(linked), 150.0f);
  u32 ammoSets = 0;
  for (const TMsgSetStat& s : sets.Got<TMsgSetStat>()) ammoSets += s.mStatId == STAT_CURRENT_AMMO;
  EXPECT_EQ(ammoSets, 2u);  // once when added, once more after the carrier's values
}

TEST_F(WeaponController, ACarrierGoneBeforeItsWeaponIsNotReached) {
  CEntity* rifle = Create("rifle", 70);
  ASSERT_NE(rifle, nullptr);
  auto carrier = std::make_unique<CChannel>("Doomed");
  rifle->mChannel.SendMessage(Item(TMsgItem::kAdded, rifle, carrier.get()));
  WeakPtr<CWeaponController> controller(rifle->GetComponent<CWeaponController>());
  ASSERT_EQ(controller->GetCarrierChannel(), carrier.get());
  carrier.reset();
  EXPECT_EQ(controller->GetCarrierChannel(), nullptr);
  // Spending a round tells the carrier, which is gone.
  TMsgShoot shot;
  shot.mConsume = true;
  rifle->mChannel.SendMessage(shot);
  EXPECT_FLOAT_EQ(Ammo(rifle), 29);
  rifle->mChannel.SendMessage(TMsgAddAmmo{1});
  EXPECT_FLOAT_EQ(Extra(rifle), 91);
}

}  // namespace
}  // namespace qoz::test
