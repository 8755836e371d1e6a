#include <gtest/gtest.h>

#include "PresentationFixture.h"

namespace qoz::test {
namespace {

// ---- weapons in hand ----

class WeaponPresentation : public Presentation {
 protected:
  static TMsgItem Item(s32 op, const CEntity* weapon, CEntity* carrier) {
    TMsgItem msg;
    msg.mOperation = op;
    msg.mItemId = weapon->mId;
    msg.mItemType = ENTITY_TYPE_WEAPON;
    msg.mCarrierChannel = &carrier->mChannel;
    msg.mCarrierType = carrier->GetType();
    msg.mVisible = true;
    return msg;
  }
  static CWeaponCarpet* Carpet(const CEntity* weapon) { return weapon->GetComponent<CWeaponCarpet>(); }
  // Which flash of each visuals shows, -1 for none.
  static std::vector<int> Lit(const CWeaponCarpet* w) {
    std::vector<int> lit;
    for (u32 i = 0; i < w->GetVisualsCount(); ++i) {
      int shown = -1, index = 0;
      for (gfxScnFrame f = w->GetVisualsObject(i).GetFrame().Find(HS("Muzzle"), 0).GetFirstChild(); f;
           f = gfxScnFrame(f.Get()->GetNextSibling()), ++index)
        if (gfxScnObj(f).IsVisible()) shown = index;
      lit.push_back(shown);
    }
    return lit;
  }
  static bool LightOn(const CWeaponCarpet* w, u32 i) {
    const gfxScnFrame light = w->GetVisualsObject(i).GetFrame().Find(HS("MuzzleLight"), 0);
    return light && (light.Get()->GetFlags() & gfx::kFlagEnabled);
  }
  static void Shoot(CEntity* carrier) { carrier->mChannel.SendMessage(TMsgShoot{}); }
  static void Tick(CEntity* carrier) { carrier->mChannel.SendMessage(TMsgUpdateController{}); }
};

TEST_F(WeaponPresentation, AWeaponHangsOnItsCarriersNodesAndComesOffAsItWas) {
  CEntity* hero = Create("hero", 1);
  CEntity* twin = Create("twin", 5);
  ASSERT_TRUE(hero && twin);
  CWeaponCarpet* w = Carpet(twin);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->GetVisualsCount(), 2u);
  EXPECT_EQ(std::string(w->GetAttachPointName(0)), "Aim");
  EXPECT_EQ(std::string(w->GetAttachPointName(1)), "TorsoAim");
  EXPECT_EQ(w->GetAttachPointName(2), nullptr);
  EXPECT_TRUE(w->GetVisualsObject(2).IsEmpty());
  // Built hidden, two flashes and a light under each muzzle.
  EXPECT_FALSE(w->GetVisualsObject(0).IsVisible());
  EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1}));
  EXPECT_FALSE(LightOn(w, 0));
  EXPECT_EQ(w->GetMuzzleNode(), w->GetVisualsObject(0).GetFrame().Find(HS("Muzzle"), 0));

  CEntityCarpet* carrier = hero->GetComponent<CEntityCarpet>();
  const gfxScnFrame body = carrier->GetSceneObject().GetFrame();
  gfxScnObj spark = mSide.group.CreateObject(HS("spark"));
  carrier->LinkObject(spark, false);
  twin->mChannel.SendMessage(Item(TMsgItem::kEquipped, twin, hero));
  // The controller asked the carrier to hang both objects: each on the node its attach point names.
  const gfxScnFrame gun0 = w->GetVisualsObject(0).GetFrame(), gun1 = w->GetVisualsObject(1).GetFrame();
  EXPECT_EQ(gun0.GetParent(), body.Find(HS("Aim"), 0));
  EXPECT_EQ(gun1.GetParent(), body.Find(HS("TorsoAim"), 0));
  EXPECT_TRUE(w->GetVisualsObject(0).IsVisible()) << "the carrier is visible, so is what it holds";
  EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1})) << "but the flashes wait for a shot";
  EXPECT_TRUE(w->GetVisualsObject(0).IsShadowCast()) << "the carrier casts shadows";
  EXPECT_FALSE(w->GetVisualsObject(0).IsShadowRecv());
  GPosQuat<float> local;
  gun0.GetLocalTransform(local);
  EXPECT_EQ(local.mPosition, TVec(0, 0, 0));
  // Linked in front of what was there: the post-update keeps them on their nodes, scaled as the carrier.
  Moved(hero, {4, 0, 0});
  PostUpdate(100);
  EXPECT_NEAR(WorldPosition(gun0).x, WorldPosition(body.Find(HS("Aim"), 0)).x, 1e-4f);
  EXPECT_EQ(w->GetVisualsObject(1).GetScale(), TVec(1.5f, 1.5f, 1.5f));
  EXPECT_EQ(WorldPosition(spark.GetFrame()), TVec(4, 0, 0));

  twin->mChannel.SendMessage(Item(TMsgItem::kUnequipped, twin, hero));
  EXPECT_TRUE(gun0.GetParent().IsEmpty());
  EXPECT_TRUE(gun1.GetParent().IsEmpty());
  // Only the spark is linked again: the weapon no longer follows.
  const TVec left = WorldPosition(gun0);
  Moved(hero, {8, 0, 0});
  PostUpdate(100);
  EXPECT_EQ(WorldPosition(spark.GetFrame()), TVec(8, 0, 0));
  EXPECT_EQ(WorldPosition(gun0), left);
  carrier->UnlinkObject(spark);
  carrier->UnlinkObject(spark);
  // Attach with any other mode, or without a weapon, does nothing.
  hero->mChannel.SendMessage(TMsgAttachWeapon{w, false, 2});
  hero->mChannel.SendMessage(TMsgAttachWeapon{nullptr, false, 0});
  EXPECT_TRUE(gun0.GetParent().IsEmpty());
}

TEST_F(WeaponPresentation, ShotsFlashAtEachMuzzleInTurnUntilTheNextTick) {
  CEntity* hero = Create("hero", 1);
  CEntity* twin = Create("twin", 5);
  ASSERT_TRUE(hero && twin);
  CWeaponCarpet* w = Carpet(twin);
  ASSERT_EQ(w->GetVisualsCount(), 2u);
  // Not equipped: the carrier's shots are not its own.
  Shoot(hero);
  EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1}));
  twin->mChannel.SendMessage(Item(TMsgItem::kEquipped, twin, hero));
  std::vector<int> firstMuzzle;
  for (int shot = 0; shot < 6; ++shot) {
    Shoot(hero);
    const std::vector<int> lit = Lit(w);
    const u32 fired = u32(shot % 2);
    EXPECT_EQ(lit[1 - fired], -1) << shot;
    ASSERT_NE(lit[fired], -1) << shot;
    EXPECT_TRUE(LightOn(w, fired));
    EXPECT_FALSE(LightOn(w, 1 - fired));
    EXPECT_EQ(w->GetMuzzleNode(), w->GetVisualsObject(fired).GetFrame().Find(HS("Muzzle"), 0));
    // The weapon's muzzle zone is where it fired last.
    const TMsgGetEntityZonePos zone = Zone(&twin->mChannel, ZONE_WEAPON_CANNON);
    EXPECT_TRUE(zone.mFound);
    EXPECT_EQ(zone.mPosition, WorldPosition(w->GetMuzzleNode()));
    if (fired == 0) firstMuzzle.push_back(lit[0]);
    Tick(hero);
    EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1})) << "a flash lasts until the next controller tick";
    EXPECT_FALSE(LightOn(w, fired));
  }
  // Two flashes: never the same twice running.
  EXPECT_NE(firstMuzzle[0], firstMuzzle[1]);
  EXPECT_NE(firstMuzzle[1], firstMuzzle[2]);

  // The turn goes on across an unequip and an equip: the next shot fires the muzzle after the last.
  Shoot(hero);  // muzzle 0
  twin->mChannel.SendMessage(Item(TMsgItem::kUnequipped, twin, hero));
  EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1})) << "unequipping hides the flashes";
  EXPECT_EQ(w->GetMuzzleNode(), w->GetVisualsObject(0).GetFrame().Find(HS("Muzzle"), 0));
  Shoot(hero);
  EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1})) << "no longer listening";
  twin->mChannel.SendMessage(Item(TMsgItem::kEquipped, twin, hero));
  twin->mChannel.SendMessage(Item(TMsgItem::kEquipped, twin, hero));  // twice: still one flash per shot
  Shoot(hero);
  EXPECT_EQ(Lit(w)[0], -1);
  EXPECT_NE(Lit(w)[1], -1);

  // Shown or hidden, the carrier's next tick puts out every flash (even one that did not fire last).
  Shoot(hero);
  hero->mChannel.SendMessage(TMsgSetVisible{true});
  Tick(hero);
  EXPECT_EQ(Lit(w), (std::vector<int>{-1, -1}));
}

TEST_F(WeaponPresentation, FlashesLightsAndMuzzlesFollowWhatTheWeaponHas) {
  CEntity* hero = Create("hero", 1);
  CEntity* single = Create("single", 5);
  CEntity* dry = Create("dry", 6);
  CEntity* bare = Create("bare", 7);
  ASSERT_TRUE(hero && single && dry && bare);
  // One flash: it shows on every shot.
  CWeaponCarpet* w = Carpet(single);
  ASSERT_EQ(w->GetVisualsCount(), 1u);
  single->mChannel.SendMessage(Item(TMsgItem::kEquipped, single, hero));
  for (int shot = 0; shot < 3; ++shot) {
    Shoot(hero);
    EXPECT_EQ(Lit(w), std::vector<int>{0});
    Tick(hero);
  }
  single->mChannel.SendMessage(Item(TMsgItem::kUnequipped, single, hero));

  // No flashes and no light: a shot still makes its muzzle the current one.
  CWeaponCarpet* p = Carpet(dry);
  ASSERT_EQ(p->GetVisualsCount(), 1u);
  EXPECT_TRUE(p->GetVisualsObject(0).GetFrame().Find(HS("MuzzleLight"), 0).IsEmpty());
  dry->mChannel.SendMessage(Item(TMsgItem::kEquipped, dry, hero));
  Shoot(hero);
  Tick(hero);
  EXPECT_EQ(p->GetMuzzleNode(), p->GetVisualsObject(0).GetFrame().Find(HS("Muzzle"), 0));

  // No visual file for its attach point: nothing to show, shots change nothing, the muzzle is at the origin.
  CWeaponCarpet* b = Carpet(bare);
  EXPECT_EQ(b->GetVisualsCount(), 0u);
  EXPECT_EQ(b->GetAttachPointName(0), nullptr);
  EXPECT_TRUE(b->GetMuzzleNode().IsEmpty());
  bare->mChannel.SendMessage(Item(TMsgItem::kEquipped, bare, hero));
  Shoot(hero);
  Moved(hero, {3, 3, 0});
  PostUpdate(100);
  const TMsgGetEntityZonePos zone = Zone(&bare->mChannel, ZONE_WEAPON_CANNON);
  EXPECT_TRUE(zone.mFound);
  EXPECT_EQ(zone.mPosition, TVec(0, 0, 0));
  EXPECT_FALSE(Zone(&bare->mChannel, ZONE_HEAD).mFound) << "only the muzzle is the weapon's to answer";
}

TEST_F(WeaponPresentation, AWeaponModelThatDoesNotReadIsSaid) {
  ASSERT_TRUE(LoadEntities("rusty.txt",
                           "{ .entities { .rusty { .type weapon .visuals { .Aim @\"missing.obj\" }"
                           "  .weapon_desc { .shoot_type dummy .attach_point [ Aim ] .muzzles [ @\"nowhere.obj\" ] } } } }"));
  mAsserts.Clear();
  CEntity* rusty = Create("rusty", 5);
  ASSERT_NE(rusty, nullptr);
  EXPECT_EQ(Carpet(rusty)->GetVisualsCount(), 0u);
  ASSERT_EQ(mAsserts.Reports().size(), 1u);
  const std::string& said = mAsserts.Reports()[0].message;
  EXPECT_NE(said.find("missing.obj"), std::string::npos) << said;
  EXPECT_NE(said.find("\"rusty\""), std::string::npos) << said;
}

TEST_F(WeaponPresentation, TheCarriersDeathHidesOnlyWeaponsThatAskAndTheWeaponsEndTakesItsObjects) {
  CEntity* hero = Create("hero", 1);
  CEntity* twin = Create("twin", 5);
  CEntity* single = Create("single", 6);
  ASSERT_TRUE(hero && twin && single);
  for (CEntity* weapon : {twin, single}) weapon->mChannel.SendMessage(Item(TMsgItem::kEquipped, weapon, hero));
  ASSERT_TRUE(Carpet(twin)->GetVisualsObject(0).IsVisible());
  for (CEntity* weapon : {twin, single}) weapon->mChannel.SendMessage(Item(TMsgItem::kCarrierDied, weapon, hero));
  EXPECT_FALSE(Carpet(twin)->GetVisualsObject(0).IsVisible());
  EXPECT_FALSE(Carpet(twin)->GetVisualsObject(1).IsVisible());
  EXPECT_TRUE(Carpet(single)->GetVisualsObject(0).IsVisible());
  // A message for another item changes nothing.
  TMsgItem other = Item(TMsgItem::kUnequipped, single, hero);
  other.mItemId = 99;
  single->mChannel.SendMessage(other);
  EXPECT_FALSE(Carpet(single)->GetVisualsObject(0).GetFrame().GetParent().IsEmpty());

  // The weapon ends while still held: its objects leave the carrier, and its handlers go with it.
  const gfxScnFrame gun = Carpet(twin)->GetVisualsObject(0).GetFrame();
  Level()->SendMessage(TMsgDestroyEntity{5, ENTITY_TYPE_WEAPON});
  ASSERT_EQ(mMgr->Find(5), nullptr);
  EXPECT_TRUE(gun.GetParent().IsEmpty());
  Shoot(hero);
  Tick(hero);
  hero->mChannel.SendMessage(TMsgRenderEntities{16});
  Moved(hero, {1, 0, 0});
  PostUpdate(100);
  // The carrier ends before the last weapon it holds, which then ends cleanly.
  Level()->SendMessage(TMsgDestroyEntity{1, ENTITY_TYPE_PLAYER});
  Level()->SendMessage(TMsgDestroyEntity{6, ENTITY_TYPE_WEAPON});
  EXPECT_EQ(mMgr->Find(6), nullptr);
}

}  // namespace
}  // namespace qoz::test
