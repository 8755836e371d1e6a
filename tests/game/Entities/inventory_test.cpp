#include <gtest/gtest.h>

#include "ComponentFixture.h"
#include "Data/StatsMessages.h"
#include "Entities/CInventory.h"
#include "Entities/CWeaponController.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = CInventory::TName;

class Inventory : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_TRUE(LoadEntities(
        "inventory.txt",
        "{ .entities {"
        "  .soldier { .type player .items [ pistol rifle ] }"
        "  .gunner { .type enemy .items [ rifle ] }"
        "  .pistol { .type weapon .tags [ sidearm ] .add_visuals { }"
        "            .stats { .cartridge_capacity [ 12 ] .max_cartridges [ 2 ] } .weapon_desc { .shoot_type dummy } }"
        "  .rifle { .type weapon .stats { .cartridge_capacity [ 30 ] .max_cartridges [ 2 ] }"
        "           .weapon_desc { .shoot_type dummy } } } }"));
  }
  // Each new entity's channel gets a recorder, before anything reaches it.
  struct Watcher : CWeakRefTarget {
    Inventory* test = nullptr;
    void On(const TMsgEntityCreated* msg) { test->Watch(msg->mEntity); }
  };
  void WatchCreations() {
    mWatcher = std::make_unique<Watcher>();
    mWatcher->test = this;
    // Registered before any inventory: it hears the creation first.
    Level()->RegisterCallback<TMsgEntityCreated>(mWatcher.get(), &Watcher::On);
  }
  void Watch(CEntity* e) {
    auto& r = mItemSeen[e->mId];
    r = std::make_unique<Recorder>();
    r->Listen<TMsgItem>(&e->mChannel, "item");
    r->Listen<TMsgSetVisible>(&e->mChannel, "hidden");
  }
  TMsgSwapWeapon Swap(s32 from, s32 to, s32 state = 1) { return TMsgSwapWeapon{10, state, 0, from, to}; }

  std::unique_ptr<Watcher> mWatcher;
  std::map<s32, std::unique_ptr<Recorder>> mItemSeen;
};

TEST_F(Inventory, ItemsAreCreatedInOrderAddedHiddenAndInactive) {
  WatchCreations();
  CEntity* soldier = Create("soldier", 50);
  ASSERT_NE(soldier, nullptr);
  CInventory* inv = soldier->GetComponent<CInventory>();
  ASSERT_NE(inv, nullptr);
  const TName slot("default");
  dtl::vector<s32> ids;
  ASSERT_TRUE(inv->GetItemIdsInSlot(slot, &ids, false));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_STREQ(inv->GetItemName(ids[0]), "pistol");
  EXPECT_STREQ(inv->GetItemName(ids[1]), "rifle");
  for (s32 id : ids) {
    SCOPED_TRACE(id);
    Recorder& seen = *mItemSeen[id];
    const std::vector<std::string> order = {"hidden", "item"};
    EXPECT_EQ(seen.trace, order);
    EXPECT_FALSE(seen.Got<TMsgSetVisible>()[0].mVisible);
    const TMsgItem& added = seen.Got<TMsgItem>()[0];
    EXPECT_EQ(added.mOperation, TMsgItem::kAdded);
    EXPECT_EQ(added.mCarrierChannel, &soldier->mChannel);
    EXPECT_EQ(added.mCarrierType, ENTITY_TYPE_PLAYER);
    EXPECT_EQ(added.mItemType, ENTITY_TYPE_WEAPON);
    EXPECT_FALSE(added.mVisible);
    EXPECT_TRUE(added.mApplyAnimTable);
    // The weapon took it: its first cartridge is in.
    EXPECT_GT(mMgr->Find(id)->GetStat(STAT_CURRENT_AMMO, 0), 0.0f);
  }
  dtl::vector<s32> active;
  EXPECT_FALSE(inv->GetItemIdsInSlot(slot, &active, true));
  EXPECT_EQ(inv->GetItemEntityInSlot(slot, true), -1);
  EXPECT_EQ(inv->GetItemInSlot(slot, true), -1);
  EXPECT_EQ(inv->GetItemNameInSlot(slot, true), nullptr);
  EXPECT_EQ(inv->GetItemEntityInSlot(TName("skill"), false), -1);
}

TEST_F(Inventory, SwapsEquipTheNewWeaponAndLookUpsFollow) {
  CEntity* soldier = Create("soldier", 50);
  ASSERT_NE(soldier, nullptr);
  CInventory* inv = soldier->GetComponent<CInventory>();
  const TName slot("default");
  const s32 pistol = inv->FindItemByName("PISTOL", false);
  const s32 rifle = inv->FindItemByName("rifle", false);
  ASSERT_TRUE(pistol != -1 && rifle != -1);
  Recorder seen;
  seen.Listen<TMsgItemEquipped>(&soldier->mChannel, "equipped");
  seen.Listen<TMsgAddVisuals>(&soldier->mChannel, "visuals");

  soldier->mChannel.SendMessage(Swap(-1, pistol, 0));  // only the swapping state counts
  EXPECT_EQ(inv->FindItemByType(ENTITY_TYPE_WEAPON, true), -1);
  soldier->mChannel.SendMessage(Swap(-1, pistol));
  EXPECT_EQ(inv->FindItemByType(ENTITY_TYPE_WEAPON, true), pistol);
  soldier->mChannel.SendMessage(Swap(pistol, rifle));
  EXPECT_EQ(inv->FindItemByType(ENTITY_TYPE_WEAPON, true), rifle);
  ASSERT_EQ(seen.Got<TMsgItemEquipped>().size(), 2u);
  const TMsgItemEquipped& equipped = seen.Got<TMsgItemEquipped>()[1];
  EXPECT_EQ(equipped.mItemId, rifle);
  EXPECT_EQ(equipped.mDescIndex, Library()->GetDescIndex("rifle", nullptr));
  EXPECT_EQ(equipped.mItemChannel, inv->GetItemChannel(rifle));
  // The pistol's added visuals went to the carrier: when added (before this recorder) and equipped.
  ASSERT_EQ(seen.Got<TMsgAddVisuals>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgAddVisuals>()[0].mSet, 1);
  EXPECT_STREQ(seen.Got<TMsgAddVisuals>()[0].mName, "pistol");

  // Look-ups by slot, name, type, description index and tag.
  EXPECT_EQ(inv->GetItemEntityInSlot(slot, false), pistol);
  EXPECT_EQ(inv->GetItemInSlot(slot, false), Library()->GetDescIndex("pistol", nullptr));
  EXPECT_EQ(inv->GetItemEntityInSlot(slot, true), rifle);
  EXPECT_EQ(inv->GetItemInSlot(slot, true), Library()->GetDescIndex("rifle", nullptr));
  EXPECT_STREQ(inv->GetItemNameInSlot(slot, true), "rifle");
  dtl::vector<s32> indices;
  ASSERT_TRUE(inv->GetItemDescIndicesInSlot(slot, &indices, false));
  EXPECT_EQ(indices.size(), 2u);
  dtl::vector<s32> weapons;
  ASSERT_TRUE(inv->GetItemIdsOfType(ENTITY_TYPE_WEAPON, &weapons, false));
  EXPECT_EQ(weapons.size(), 2u);
  EXPECT_FALSE(inv->GetItemIdsOfType(ENTITY_TYPE_PROJECTILE, &weapons, false) && weapons.size() != 2u);
  EXPECT_EQ(inv->FindItemByDescIndex(Library()->GetDescIndex("pistol", nullptr), true), -1);
  EXPECT_EQ(inv->FindItemByDescIndex(Library()->GetDescIndex("pistol", nullptr), false), pistol);
  EXPECT_EQ(inv->FindItemDescByName("Rifle", true), Library()->GetDescIndex("rifle", nullptr));
  EXPECT_EQ(inv->FindItemDescByType(ENTITY_TYPE_WEAPON, false), Library()->GetDescIndex("pistol", nullptr));
  EXPECT_EQ(inv->FindItemByName("nothing", false), -1);
  EXPECT_EQ(inv->GetItemChannel(12345), nullptr);
  EXPECT_FALSE(inv->HasActiveItemWithTag(TName("sidearm")));
  soldier->mChannel.SendMessage(Swap(rifle, pistol));
  EXPECT_TRUE(inv->HasActiveItemWithTag(TName("sidearm")));

  // An item the inventory does not hold changes nothing.
  TMsgItem stranger;
  stranger.mOperation = TMsgItem::kEquipped;
  stranger.mItemId = 999;
  soldier->mChannel.SendMessage(stranger);
  EXPECT_EQ(seen.Got<TMsgItemEquipped>().size(), 3u);
}

TEST_F(Inventory, OnlyEquippedItemsHearOfTheCarriersDeath) {
  WatchCreations();
  CEntity* soldier = Create("soldier", 50);
  ASSERT_NE(soldier, nullptr);
  CInventory* inv = soldier->GetComponent<CInventory>();
  const s32 pistol = inv->FindItemByName("pistol", false);
  const s32 rifle = inv->FindItemByName("rifle", false);
  soldier->mChannel.SendMessage(Swap(-1, rifle));
  for (auto& entry : mItemSeen) entry.second->Clear();

  TMsgEntityDead someoneElse;
  someoneElse.mEntityId = 77;
  soldier->mChannel.SendMessage(someoneElse);
  EXPECT_TRUE(mItemSeen[rifle]->trace.empty());

  TMsgEntityDead dead;
  dead.mEntityId = 50;
  dead.mEntityType = ENTITY_TYPE_PLAYER;
  soldier->mChannel.SendMessage(dead);
  EXPECT_TRUE(mItemSeen[pistol]->trace.empty());
  ASSERT_EQ(mItemSeen[rifle]->Got<TMsgItem>().size(), 1u);
  const TMsgItem& died = mItemSeen[rifle]->Got<TMsgItem>()[0];
  EXPECT_EQ(died.mOperation, TMsgItem::kCarrierDied);
  EXPECT_EQ(died.mItemType, -1);
  EXPECT_FALSE(died.mVisible);
}

TEST_F(Inventory, ItemsGoWithTheirCarrierAndAreHeldWeakly) {
  CEntity* soldier = Create("soldier", 50);
  ASSERT_NE(soldier, nullptr);
  CInventory* inv = soldier->GetComponent<CInventory>();
  const s32 pistol = inv->FindItemByName("pistol", false);
  const s32 rifle = inv->FindItemByName("rifle", false);
  soldier->mChannel.SendMessage(Swap(-1, pistol));

  // The level destroys an item first: the inventory forgets it everywhere.
  Level()->SendMessage(TMsgDestroyEntity{pistol, ENTITY_TYPE_WEAPON});
  ASSERT_EQ(mMgr->Find(pistol), nullptr);
  EXPECT_EQ(inv->GetItemChannel(pistol), nullptr);
  EXPECT_EQ(inv->FindItemByType(ENTITY_TYPE_WEAPON, true), -1);
  EXPECT_EQ(inv->GetItemEntityInSlot(TName("default"), false), rifle);
  soldier->mChannel.SendMessage(Swap(pistol, rifle));
  EXPECT_EQ(inv->FindItemByType(ENTITY_TYPE_WEAPON, true), rifle);
  TMsgEntityDead dead;
  dead.mEntityId = 50;
  soldier->mChannel.SendMessage(dead);

  // The carrier's end takes its remaining items.
  mMgr->trace.clear();
  Level()->SendMessage(TMsgDestroyEntity{50, ENTITY_TYPE_PLAYER});
  EXPECT_EQ(mMgr->Find(rifle), nullptr);
  EXPECT_NE(std::find(mMgr->trace.begin(), mMgr->trace.end(), "destroyed " + std::to_string(rifle)), mMgr->trace.end());
}

TEST_F(Inventory, ALevelTornDownFirstIsNotReached) {
  // A level of its own, gone before the entities it held.
  auto level = std::make_unique<FakeLevel>();
  auto mgr = std::make_unique<FakeEntityMgr>(level.get());
  TMsgCreateEntity msg;
  msg.mRequest = NextCreateRequest();
  std::strncpy(msg.mDescName, "gunner", sizeof msg.mDescName - 1);
  msg.mEntityId = 0;  // before its items in the manager's order: the carrier goes first
  level->mLevel.SendMessage(msg);
  CEntity* gunner = mgr->Find(0);
  ASSERT_NE(gunner, nullptr);
  const s32 rifle = gunner->GetComponent<CInventory>()->FindItemByName("rifle", false);
  ASSERT_NE(mgr->Find(rifle), nullptr);
  // The weapon and the inventory both held the level's channel.
  EXPECT_EQ(mgr->Find(rifle)->GetComponent<CWeaponController>()->GetLevelChannel(), &level->mLevel);
  level.reset();
  EXPECT_EQ(mgr->Find(rifle)->GetComponent<CWeaponController>()->GetLevelChannel(), nullptr);
  mgr.reset();
}

}  // namespace
}  // namespace qoz::test
