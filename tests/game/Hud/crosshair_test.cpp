// The crosshair fed the messages of a match: its opening from the weapon's and the player's accuracy,
// the kick of a shot easing back, the fades of aiming, swapping and reloading, and the ally and enemy
// looks of what lies under the aim.
#include <cmath>

#include "Data/CGameParams.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Hud/CCrosshair.h"
#include "Level/LevelMessages.h"
#include "game/Hud/OverlayFixture.h"

namespace qoz::test {
namespace {

const float kPi = float(M_PI);

// The enemy's head, 10 ahead and 5 up: a quarter of the height above the centre; 10 behind otherwise.
struct TZones : game::CWeakRefTarget {
  V3 at = V3(0, 10, 5);
  void OnZone(const game::TMsgGetEntityZonePos* m) {
    auto* w = const_cast<game::TMsgGetEntityZonePos*>(m);
    w->mPosition = at;
    w->mFound = true;
  }
};

class CrosshairTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Sizes()["c/arm"] = {8, 2};
    Sizes()["c/ally"] = {12, 12};
    game::CGameParams* params = game::CGameParams::Get();
    params->CreateData();
    params->GetData()->mTeamColors.push_back(GVec4<float>(0, 0, 1, 1));
    params->GetData()->mTeamColors.push_back(GVec4<float>(1, 0, 0, 1));
    Write("weapons.txt",
          "{ .entities { .rifle { .type weapon .weapon_desc { .shoot_type bullet .crosshair assault } }"
          "              .scoped { .type weapon .weapon_desc { .shoot_type bullet .crosshair Assault"
          "                                                  .accuracy_to_pixel_modifier 0.5 } }"
          "              .healer { .type weapon .weapon_desc { .shoot_type bullet .crosshair ally } } } }");
    ASSERT_TRUE(game::CEntityDescLibrary::Get()->LoadFile(resFileId("weapons.txt"), 0));
    mPlayer.stats->SetStat(game::STAT_FACTION, 1.0f);
    mFriend.stats->SetStat(game::STAT_FACTION, 1.0f);
    mEnemy.stats->SetStat(game::STAT_FACTION, 2.0f);
    mEnemy.entity.mChannel.RegisterCallback<game::TMsgGetEntityZonePos>(&mZones, &TZones::OnZone);
    mWeaponStats = cfg::CreateObject<game::CStatsTable>(0, {}, "rifle");
    ASSERT_TRUE(mWeapon.AddComponent(mWeaponStats));
    mWeaponStats->RegisterCallbacks(&mWeapon.mChannel);
    mWeaponStats->SetStat(game::STAT_ACCURACY, 10.0f);
    mWeaponStats->SetStat(game::STAT_ACCURACY_DISTANCE, 1.0f);
  }
  void TearDown() override {
    mElements.clear();
    game::CEntityDescLibrary::Get()->Clear();
    game::CGameParams::Get()->Release();
    OverlayTest::TearDown();
  }
  game::CCrosshair* Crosshair(const std::string& keys,
                              const char* sprites = ".assault { .file \"c/arm\" } .ally { .file \"c/ally\" }") {
    auto* c = Make<game::CCrosshair>(&game::CreateCrosshair,
                                     "{ " + keys + " .Sprites { " + sprites + " } }");
    mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(), &mPlayer.entity, 1});
    Created(mFriend);
    Created(mEnemy);
    return c;
  }
  void Equip(const char* weapon) {
    const s32 index = game::CEntityDescLibrary::Get()->GetDescIndex(weapon, nullptr);
    mPlayer.entity.mChannel.SendMessage(game::TMsgItemEquipped{5, index, &mWeapon.mChannel});
  }
  void Aim(s32 entity, s32 zone = -1) { mLevel->SendMessage(game::TMsgEnemyOnTarget{entity, zone, V3()}); }
  // The sprites drawn in a frame.
  std::vector<TDrawCall> Sprites(game::CHUDElement* e, u32 ms) {
    std::vector<TDrawCall> out;
    for (const TDrawCall& c : Frame(e, ms))
      if (c.kind == TDrawCall::kSprite) out.push_back(c);
    return out;
  }
  // The distance of the right arm from the centre.
  float Arm(game::CHUDElement* e, u32 ms) {
    const std::vector<TDrawCall> s = Sprites(e, ms);
    return s.size() == 4 ? s[0].at.x - 240.0f : -1.0f;
  }

  TestEntity mPlayer{game::ENTITY_TYPE_PLAYER, 0x10000000};
  TestEntity mFriend{game::ENTITY_TYPE_NETWORK_PLAYER, 0x20000000};
  TestEntity mEnemy{game::ENTITY_TYPE_ENEMY, 0x30000001};
  game::CEntity mWeapon;
  game::CStatsTable* mWeaponStats = nullptr;
  TZones mZones;
};

TEST_F(CrosshairTest, TheOpeningFollowsTheWeaponAndEachShotKicksItOut) {
  auto* c = Crosshair(".AccuracyToPixel 2 .noise_on_shoot 8 .animation_speed 100");
  Equip("rifle");
  Aim(-1);
  EXPECT_EQ(c->GetType(), game::CCrosshair::kAssault);
  EXPECT_FLOAT_EQ(c->GetSpread(), 10.0f);
  // Four arms around the centre, 20 pixels out, each turned to face outwards.
  const std::vector<TDrawCall> arms = Sprites(c, 0);
  ASSERT_EQ(arms.size(), 4u);
  const struct {
    V2 at;
    float angle;
  } expected[] = {{V2(260, 160), 0.0f}, {V2(240, 180), kPi / 2}, {V2(220, 160), kPi}, {V2(240, 140), -kPi / 2}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(arms[i].at.x, expected[i].at.x) << i;
    EXPECT_FLOAT_EQ(arms[i].at.y, expected[i].at.y) << i;
    EXPECT_FLOAT_EQ(arms[i].angle, expected[i].angle) << i;
    EXPECT_EQ(arms[i].colour, GColor<float>(1, 1, 1, 1)) << i;
  }
  // A shot: 8 pixels more, then half the way back in half the easing time.
  mPlayer.entity.mChannel.SendMessage(game::TMsgShoot{});
  EXPECT_FLOAT_EQ(Arm(c, 0), 28.0f);
  EXPECT_FLOAT_EQ(Arm(c, 50), 24.0f);
  // A frame longer than the easing time lands on the opening, never past it.
  EXPECT_FLOAT_EQ(Arm(c, 1000), 20.0f);
  // The player's accuracy moves the target; the accuracy distance rescales both.
  mPlayer.stats->SetStat(game::STAT_CURRENT_ACCURACY, 4.0f);
  EXPECT_FLOAT_EQ(c->GetTargetSpread(), 4.0f);
  mPlayer.stats->SetStat(game::STAT_ACCURACY_DISTANCE, 2.0f);
  EXPECT_FLOAT_EQ(c->GetSpread(), 5.0f);
  mPlayer.stats->SetStat(game::STAT_CURRENT_ACCURACY, 4.0f / 0.0f);  // not finite: ignored
  EXPECT_FLOAT_EQ(c->GetTargetSpread(), 4.0f);
  // The weapon's own scale: half the pixels.
  mWeaponStats->SetStat(game::STAT_ACCURACY_DISTANCE, 2.0f);
  Equip("scoped");
  EXPECT_FLOAT_EQ(c->GetWeaponScale(), 0.5f);
  EXPECT_FLOAT_EQ(c->GetSpread(), 5.0f);
  EXPECT_FLOAT_EQ(c->GetTargetSpread(), 2.5f);
  EXPECT_FLOAT_EQ(Arm(c, 0), 5.0f);
}

TEST_F(CrosshairTest, ZeroScalesAndTimesNeverDivide) {
  auto* c = Crosshair(".AccuracyToPixel 0 .noise_on_shoot 8 .animation_speed 0 .fade_out_time 0");
  Equip("rifle");
  Aim(-1);
  mPlayer.entity.mChannel.SendMessage(game::TMsgShoot{});
  EXPECT_TRUE(std::isfinite(c->GetSpread()));
  for (const TDrawCall& s : Sprites(c, 16)) {
    EXPECT_TRUE(std::isfinite(s.at.x) && std::isfinite(s.at.y));
  }
  // No easing time: the opening is the target at once; no fade time: swaps and aims switch at once.
  EXPECT_FLOAT_EQ(c->GetSpread(), c->GetTargetSpread());
  mPlayer.entity.mChannel.SendMessage(game::TMsgSwapWeapon{0, 0});
  Sprites(c, 0);
  EXPECT_EQ(c->GetAlpha(), 0.0f);
  mPlayer.entity.mChannel.SendMessage(game::TMsgSwapWeapon{0, 1});
  Sprites(c, 0);
  EXPECT_EQ(c->GetAlpha(), 1.0f);
  mPlayer.entity.mChannel.SendMessage(game::TMsgEntityAimChanged{0, true, 0});
  Sprites(c, 0);
  EXPECT_EQ(c->GetAlpha(), 0.0f);
}

// Finite stats whose quotient leaves the float range: the opening keeps its last finite value
// instead of turning to infinity and then, eased or kicked, to NaN for the rest of the match.
TEST_F(CrosshairTest, AnOpeningPastTheFloatRangeIsRefused) {
  auto* c = Crosshair(".AccuracyToPixel 2 .noise_on_shoot 8 .animation_speed 100");
  mWeaponStats->SetStat(game::STAT_ACCURACY, 1e30f);
  mWeaponStats->SetStat(game::STAT_ACCURACY_DISTANCE, 1e-5f);  // opening 1e35, target past the range
  Equip("rifle");
  Aim(-1);
  mPlayer.entity.mChannel.SendMessage(game::TMsgShoot{});
  Sprites(c, 16);
  EXPECT_TRUE(std::isfinite(c->GetSpread()) && std::isfinite(c->GetTargetSpread()))
      << c->GetSpread() << " " << c->GetTargetSpread();
  // The player's own accuracy distance rescales the opening past the range: refused too.
  mWeaponStats->SetStat(game::STAT_ACCURACY, 10.0f);
  mWeaponStats->SetStat(game::STAT_ACCURACY_DISTANCE, 1.0f);
  Equip("rifle");
  mPlayer.stats->SetStat(game::STAT_ACCURACY_DISTANCE, 1e-38f);
  mPlayer.stats->SetStat(game::STAT_CURRENT_ACCURACY, 1e30f);
  mPlayer.entity.mChannel.SendMessage(game::TMsgShoot{});
  for (const TDrawCall& s : Sprites(c, 16)) EXPECT_TRUE(std::isfinite(s.at.x) && std::isfinite(s.at.y));
  EXPECT_TRUE(std::isfinite(c->GetSpread()) && std::isfinite(c->GetTargetSpread()))
      << c->GetSpread() << " " << c->GetTargetSpread();
  // A sound distance again brings the opening back to what the stats say.
  mPlayer.stats->SetStat(game::STAT_ACCURACY_DISTANCE, 1.0f);
  mPlayer.stats->SetStat(game::STAT_CURRENT_ACCURACY, 6.0f);
  EXPECT_FLOAT_EQ(Arm(c, 1000), 12.0f);
}

TEST_F(CrosshairTest, AimingSwappingAndReloadingFadeTheReticle) {
  auto* c = Crosshair(".fade_out_time 100");
  Equip("rifle");
  Aim(-1);
  // Six frames of aiming: out over 200 ms; leaving aim: back in over the same 200 ms.
  mPlayer.entity.mChannel.SendMessage(game::TMsgEntityAimChanged{0, true, 6});
  Sprites(c, 50);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 0.75f);
  Sprites(c, 150);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 0.0f);
  mPlayer.entity.mChannel.SendMessage(game::TMsgEntityAimChanged{0, false, 0});
  const std::vector<TDrawCall> arms = Sprites(c, 100);
  ASSERT_EQ(arms.size(), 4u);
  EXPECT_FLOAT_EQ(arms[0].colour.a, 0.5f);
  Sprites(c, 500);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 1.0f);
  // A reload fades out over the fade time; the first shot after it fades back in.
  mPlayer.entity.mChannel.SendMessage(game::TMsgReload{0, 0});
  Sprites(c, 200);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 0.0f);
  mPlayer.entity.mChannel.SendMessage(game::TMsgShoot{});
  Sprites(c, 50);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 0.5f);
  // A swap: down (phase 0) fades out, the swap itself (phase 1) fades in.
  mPlayer.entity.mChannel.SendMessage(game::TMsgSwapWeapon{0, 0});
  Sprites(c, 100);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 0.0f);
  mPlayer.entity.mChannel.SendMessage(game::TMsgSwapWeapon{0, 1});
  Sprites(c, 25);
  EXPECT_FLOAT_EQ(c->GetAlpha(), 0.25f);
}

TEST_F(CrosshairTest, AlliesAndEnemiesUnderTheAim) {
  auto* c = Crosshair("");
  Equip("rifle");
  // An ally: the single "ally" sprite in the own team's colour at the centre.
  Aim(mFriend.entity.mId);
  std::vector<TDrawCall> s = Sprites(c, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].size.x, 12.0f);
  EXPECT_EQ(s[0].at.x, 240.0f);
  EXPECT_EQ(s[0].colour, GColor<float>(0, 0, 1, 1));
  // An enemy's head: the weapon's reticle in the enemy colour, on the head's place on screen.
  Aim(mEnemy.entity.mId, 0);
  s = Sprites(c, 0);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].colour, GColor<float>(1, 0, 0, 1));
  EXPECT_NEAR(s[1].at.x, 240.0f, 1e-3f);
  EXPECT_NEAR(s[1].at.y, 80.0f + 10.0f, 1e-3f);
  // A head behind the camera: the centre again.
  mZones.at = V3(0, -10, 5);
  s = Sprites(c, 0);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_NEAR(s[1].at.y, 160.0f + 10.0f, 1e-3f);
  // Nothing under the aim: white and the weapon's shape again; an unknown id changes only the shape.
  Aim(-1);
  EXPECT_EQ(c->GetColour(), GColor<float>(1, 1, 1, 1));
  Aim(mFriend.entity.mId);
  Aim(12345);
  EXPECT_EQ(c->GetType(), game::CCrosshair::kAssault);
}

TEST_F(CrosshairTest, AShapeWithoutItsSpriteDrawsNothing) {
  auto* c = Crosshair("", ".ally { .file \"c/ally\" }");
  Equip("rifle");
  Aim(-1);
  EXPECT_EQ(c->GetWeaponType(), game::CCrosshair::kNone);
  EXPECT_TRUE(Sprites(c, 16).empty());
  // A weapon that names the ally shape draws it.
  Equip("healer");
  Aim(-1);
  EXPECT_EQ(Sprites(c, 16).size(), 1u);
}

}  // namespace
}  // namespace qoz::test
