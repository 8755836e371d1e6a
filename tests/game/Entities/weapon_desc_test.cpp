#include <gtest/gtest.h>

#include "Data/StatIds.h"
#include "EntitiesFixture.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CWeaponDesc.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {
namespace {

using game::CWeaponDesc;
using datatest::TextRes;

class WeaponDesc : public EntitiesTest {};

TEST_F(WeaponDesc, ProjectileNamesByCarrierAndFaction) {
  TextRes doc("{ .shoot_type Projectile .projectile { .default \"grenade\" .enemy { .ally \"smoke\" } .goblin \"lost\" } }");
  CWeaponDesc w;
  ASSERT_TRUE(w.Load("launcher", doc.root()));
  EXPECT_EQ(w.mShootType, game::SHOOT_PROJECTILE);
  EXPECT_STREQ(w.GetProjectileName(game::ENTITY_TYPE_ENEMY, game::FACTION_ALLY), "smoke");
  EXPECT_STREQ(w.GetProjectileName(game::ENTITY_TYPE_ENEMY, game::FACTION_ENEMY), "grenade");
  EXPECT_STREQ(w.GetProjectileName(-1, -1), "grenade");

  TextRes factions("{ .projectile { .ally \"a\" .any \"b\" } }");
  CWeaponDesc f;
  ASSERT_TRUE(f.Load("f", factions.root()));
  EXPECT_STREQ(f.GetProjectileName(game::ENTITY_TYPE_PLAYER, game::FACTION_ALLY), "a");
  EXPECT_STREQ(f.GetProjectileName(game::ENTITY_TYPE_PLAYER, game::FACTION_ENEMY), "b");

  // Keys that are no faction store nothing: a projectile weapon without names is refused.
  TextRes none("{ .shoot_type projectile .projectile { .red \"x\" .blue \"y\" } }");
  CWeaponDesc n;
  EXPECT_FALSE(n.Load("n", none.root()));
  EXPECT_EQ(n.GetProjectileName(-1, -1), nullptr);
  TextRes plain("{ .shoot_type projectile .projectile rocket }");
  CWeaponDesc p;
  ASSERT_TRUE(p.Load("p", plain.root()));
  EXPECT_STREQ(p.GetProjectileName(game::ENTITY_TYPE_DUMMY, -1), "rocket");
}

TEST_F(WeaponDesc, KeysDefaultsAndRefusals) {
  TextRes doc("{ .shoot_type cone .reload_type Round .firing_mode BURST .crosshair assault .muzzle_light 0"
              "  .hide_on_parent_dead 1 .muzzles [ @\"data/fx/m1.bin\" @\"data/fx/m2.bin\" ]"
              "  .HUD_icons { .default @\"data/ui/i.png\" .pressed @\"data/ui/ip.png\" }"
              "  .effects { .on_shoot [ bang \"\" ] .on_level_impact dust"
              "             .on_entity_impact [ { .tags [ metal ] .effects [ clang ] } { .tags wood .effects [ ] } ] }"
              "  .parent_stats_map { .current_ammo ammo .clip { .parent_stat clip_parent .local_max_stat \"\" } }"
              "  .accuracy_to_pixel_modifier 2.5 .animation { .default { } .enemy { } .ghost { } } }");
  CWeaponDesc w;
  ASSERT_TRUE(w.Load("shotgun", doc.root()));
  EXPECT_EQ(w.mShootType, game::SHOOT_CONE);
  EXPECT_EQ(w.GetReloadType(), game::RELOAD_ROUND);
  EXPECT_EQ(w.GetFiringMode(), game::FIRING_BURST);
  EXPECT_EQ(w.mCrosshair, 1);
  EXPECT_FALSE(w.mMuzzleLight);
  EXPECT_TRUE(w.GetHideOnParentDead());
  EXPECT_EQ(w.GetMuzzles()->size(), 2u);
  EXPECT_STREQ(w.GetHudIconPath(1), "data/ui/ip.png");
  EXPECT_EQ(w.GetOnShootEffects(nullptr), 1u);
  EXPECT_STREQ(w.GetOnLevelImpactEffect().c_str(), "dust");
  EXPECT_EQ(w.GetParentStatsMap()->size(), 1u);  // the dictionary entry lacks its local maximum
  EXPECT_FLOAT_EQ(w.GetAccuracyToPixelModifier(), 2.5f);
  EXPECT_STREQ(w.GetReleaseShootButtonFX(), "shoot_button_released_shotgun");
  EXPECT_STREQ(w.GetAnimationMode(), "shotgun");
  ASSERT_EQ(w.GetAttachPoints()->size(), 1u);  // absent: one empty name
  EXPECT_TRUE((*w.GetAttachPoints())[0].IsEmpty());
  EXPECT_NE(w.GetAnimDesc(game::ENTITY_TYPE_ENEMY), w.GetAnimDesc(game::ENTITY_TYPE_PLAYER));
  EXPECT_EQ(w.GetVisualsPath(), nullptr);

  TextRes target("{ .tags [ wood metal ] }");
  game::CEntityDesc desc;
  desc.AddTag(CWeaponDesc::TName("metal"), 0);
  dtl::vector<CWeaponDesc::TName> effects;
  EXPECT_EQ(w.GetOnEntityImpactEffects(&desc, &effects), 1u);

  // A null name reads as the empty one.
  TextRes empty("{ }");
  CWeaponDesc unnamed;
  ASSERT_TRUE(unnamed.Load(nullptr, empty.root()));
  EXPECT_STREQ(unnamed.GetReleaseShootButtonFX(), "shoot_button_released_");
  EXPECT_EQ(unnamed.GetReloadType(), game::RELOAD_NONE);
  EXPECT_EQ(unnamed.mShootType, game::SHOOT_NONE);

  for (const char* bad : {"{ .shoot_type laser }", "{ .actions { } }", "[ 1 ]", "{ .shoot_type projectile }"}) {
    SCOPED_TRACE(bad);
    TextRes b(bad);
    CWeaponDesc refused;
    EXPECT_FALSE(refused.Load("x", b.root()));
  }
  // The pixel factor is read even when the rest is refused.
  TextRes partly("{ .shoot_type laser .accuracy_to_pixel_modifier 3.0 }");
  CWeaponDesc r;
  EXPECT_FALSE(r.Load("x", partly.root()));
  EXPECT_FLOAT_EQ(r.GetAccuracyToPixelModifier(), 3.0f);
}

TEST_F(WeaponDesc, CopyToMergesOverTheTarget) {
  TextRes base("{ .shoot_type bullet .reload_type clip .attach_point [ hand_r back ] .crosshair ally"
               "  .projectile { .default a } }");
  TextRes derived("{ .projectile { .default b .player c } .visuals @\"data/w.bin\" }");
  CWeaponDesc from, to;
  ASSERT_TRUE(to.Load("base", base.root()));
  ASSERT_TRUE(from.Load("derived", derived.root()));
  ASSERT_TRUE(from.CopyTo(&to));
  EXPECT_EQ(to.GetReloadType(), game::RELOAD_CLIP);    // derived sets none
  EXPECT_EQ(to.mShootType, game::SHOOT_BULLET);        // derived sets none
  EXPECT_EQ(to.GetAttachPoints()->size(), 1u);         // derived's one empty name replaces the list
  EXPECT_EQ(to.mCrosshair, 2);
  EXPECT_STREQ(to.GetProjectileName(-1, -1), "b");
  EXPECT_STREQ(to.GetProjectileName(game::ENTITY_TYPE_PLAYER, -1), "c");
  EXPECT_STREQ(to.GetVisualsPath(), "data/w.bin");
  EXPECT_STREQ(to.GetReleaseShootButtonFX(), "shoot_button_released_derived");
  EXPECT_FALSE(from.CopyTo(nullptr));

  CWeaponDesc copy(to);
  EXPECT_STREQ(copy.GetProjectileName(-1, -1), "b");
  EXPECT_EQ(copy.mShootType, game::SHOOT_BULLET);
}

}  // namespace
}  // namespace qoz::test
