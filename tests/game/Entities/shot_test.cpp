#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "ComponentFixture.h"
#include "Entities/CProjectileController.h"
#include "Entities/CWeaponController.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

bool Finite(const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void ExpectNear(const TVec& a, const TVec& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class Shots : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    std::srand(7);
    SetParam(STAT_HEADSHOT_MULTIPLIER, 2.0f);
    ASSERT_TRUE(LoadEntities(
        "shots.txt",
        "{ .entities {"
        "  .soldier { .type player }"
        "  .rifle { .type weapon .stats { .damage [ 10 ] .min_distance [ 10 ] .max_distance [ 50 ] .camera_shake [ 0.5 ]"
        "                                 .shot_volume [ 0.25 ] .cartridge_capacity [ 30 ] .max_cartridges [ 2 ] }"
        "           .weapon_desc { .shoot_type bullet } }"
        "  .shotgun { .type weapon .stats { .damage [ 4 ] .min_distance [ 0 ] .max_distance [ 40 ] .inner_radius [ 0.5 ]"
        "                                   .outer_radius [ 1 ] .cartridge_capacity [ 8 ] .max_cartridges [ 2 ] }"
        "             .weapon_desc { .shoot_type cone } }"
        "  .launcher { .type weapon .tags [ grenade ] .stats { .shoot_speed [ 30 ] .cartridge_capacity [ 1 ] }"
        "              .weapon_desc { .shoot_type projectile .projectile { .default blob .enemy { .ally bot_blob } } } }"
        "  .odd_launcher { .type weapon .stats { .cartridge_capacity [ 1 ] }"
        "                  .weapon_desc { .shoot_type projectile .projectile { .enemy bot_blob } } }"
        "  .clicker { .type weapon .stats { .cartridge_capacity [ 3 ] } .weapon_desc { .shoot_type dummy } }"
        "  .blob { .type projectile .stats { .rotation_speed [ 0 ] } }"
        "  .bot_blob { .type projectile } } }"));
    mLevelSeen.Listen<TMsgShootResult>(Level(), "result");
    mLevelSeen.Listen<TMsgShoot>(Level(), "shoot");
    mLevelSeen.Listen<TMsgLevelImpact>(Level(), "impact");
    mLevelSeen.Listen<TMsgSetProjectileParable>(Level(), "parable");
    mLevelSeen.Listen<TMsgCreateEntity>(Level(), "create");
  }

  // A weapon in the hands of a carrier of that type; shots arrive on the weapon's channel.
  CEntity* Arm(const char* desc, s32 id, s32 carrierType) {
    CEntity* weapon = Create(desc, id);
    if (!weapon) return nullptr;
    TMsgItem added;
    added.mOperation = TMsgItem::kAdded;
    added.mItemId = id;
    added.mCarrierChannel = &mCarrier;
    added.mCarrierType = carrierType;
    weapon->mChannel.SendMessage(added);
    mShakes.Listen<TMsgShakeCamera>(&weapon->mChannel, "shake");
    mLevelSeen.Clear();
    return weapon;
  }
  TMsgShoot Shot(const TVec& from, const TVec& to, bool consume = true, s32 firerType = ENTITY_TYPE_PLAYER) {
    TMsgShoot s;
    s.mFirerType = firerType;
    s.mFirerId = 1;
    s.mFrom = from;
    s.mTo = to;
    s.mConsume = consume;
    s.mWeaponIndex = 3;
    return s;
  }
  // An enemy whose front face stands `distance` along -Y from the origin.
  void EnemyAt(s32 id, float distance, s32 part = 1, const TVec& halfSizes = {2, 0.5f, 2}) {
    mPhysics->AddEntityBox(id, ENTITY_TYPE_ENEMY, TVec(0, -distance - halfSizes.y, 0), halfSizes, part);
  }

  CChannel mCarrier{"Carrier"};
  Recorder mLevelSeen;
  Recorder mShakes;
};

TEST(DistanceFactor, LinearInTheSquaredDistance) {
  struct Row {
    float d, m, M, factor;
  };
  const Row rows[] = {
      {10, 10, 50, 1.0f}, {50, 10, 50, 0.0f}, {30, 10, 50, 1.0f - 800.0f / 2400.0f}, {5, 10, 50, 1.0f},
      {60, 10, 50, 0.0f}, {10, 10, 10, 0.0f}, {20, 50, 10, 0.0f}, {3, 0, 0, 0.0f},
  };
  for (const Row& r : rows) EXPECT_NEAR(DistanceFactor(r.d * r.d, r.m, r.M), r.factor, 1e-5f) << r.d << " " << r.m;
  EXPECT_NEAR(DistanceFactor(900, 10, 50), 0.6667f, 1e-4f);
}

TEST_F(Shots, ABulletHitsThroughThePhysicsSceneWithFallOffAndHeadHits) {
  // A bot's bullet is a thin ray: its hit lies on the face.
  CEntity* rifle = Arm("rifle", 20, ENTITY_TYPE_ENEMY);
  ASSERT_NE(rifle, nullptr);
  EnemyAt(300, 30);
  rifle->mChannel.SendMessage(Shot({0, 0, 0}, {0, -100, 0}));

  ASSERT_EQ(mPhysics->requests.size(), 1u);
  const TMsgTracePhysicsRay& ray = mPhysics->requests[0];
  ExpectNear(ray.mTo, TVec(0, -50, 0));  // the aim point is brought back to the range
  EXPECT_EQ(ray.mIgnoredIds[0], 1);
  EXPECT_EQ(ray.mIgnoredIds[1], -1);
  EXPECT_EQ(ray.mCollisionGroup, 6);

  const std::vector<std::string> order = {"shoot", "result"};
  EXPECT_EQ(mLevelSeen.trace, order);
  ExpectNear(mLevelSeen.Got<TMsgShoot>()[0].mTo, TVec(0, -30, 0));
  const TMsgShootResult& r = mLevelSeen.Got<TMsgShootResult>()[0];
  EXPECT_EQ(r.mFirerId, 1);
  EXPECT_EQ(r.mTargetId, 300);
  EXPECT_NEAR(r.mDamage, 10 * (1 - 800.0f / 2400.0f), 1e-3f);
  ExpectNear(r.mPoint, TVec(0, -30, 0));
  ExpectNear(r.mNormal, TVec(0, 1, 0));
  EXPECT_EQ(r.mHitState, 0);
  EXPECT_EQ(r.mHitPart, 1);
  EXPECT_EQ(r.mProjectileId, -1);
  EXPECT_TRUE(r.mPrimary);
  ASSERT_NE(r.mHitReference, nullptr);
  EXPECT_EQ(r.mHitReference->mEntityId, 300);
  EXPECT_EQ(r.mWeaponIndex, Library()->GetDescIndex("rifle", nullptr));
  EXPECT_FLOAT_EQ(rifle->GetStat(STAT_CURRENT_AMMO, 0), 29);
  ASSERT_EQ(mShakes.Got<TMsgShakeCamera>().size(), 1u);
  EXPECT_FLOAT_EQ(mShakes.Got<TMsgShakeCamera>()[0].mAmount, 0.5f);

  // A head volume nearer: the head multiplier, at full strength inside the minimum distance.
  EnemyAt(301, 8, 0, {0.5f, 0.5f, 0.5f});
  mLevelSeen.Clear();
  rifle->mChannel.SendMessage(Shot({0, 0, 0}, {0, -100, 0}, false));
  const TMsgShootResult& head = mLevelSeen.Got<TMsgShootResult>()[0];
  EXPECT_EQ(head.mTargetId, 301);
  EXPECT_EQ(head.mHitPart, 0);
  EXPECT_FLOAT_EQ(head.mDamage, 20.0f);
  EXPECT_FLOAT_EQ(rifle->GetStat(STAT_CURRENT_AMMO, 0), 29);  // not consumed

  // A miss reports the ray's end, an upward normal and no hit.
  mLevelSeen.Clear();
  rifle->mChannel.SendMessage(Shot({0, 0, 0}, {20, 0, 0}));
  const TMsgShootResult& miss = mLevelSeen.Got<TMsgShootResult>()[0];
  EXPECT_EQ(miss.mTargetId, -1);
  EXPECT_EQ(miss.mHitState, -1);
  ExpectNear(miss.mNormal, TVec(0, 0, 1));
  ExpectNear(miss.mPoint, TVec(20, 0, 0));
}

TEST_F(Shots, RayRequestsFollowTheCarrierAndTheRayCount) {
  // Without extra rays a player's shot volume thickens its ray.
  CEntity* single = Arm("rifle", 19, ENTITY_TYPE_PLAYER);
  ASSERT_NE(single, nullptr);
  EnemyAt(300, 30);
  single->mChannel.SendMessage(Shot({0, 0, 0}, {0, -40, 0}));
  ASSERT_EQ(mPhysics->requests.size(), 1u);
  EXPECT_EQ(mPhysics->requests[0].mExtraRays, 0);
  EXPECT_FLOAT_EQ(mPhysics->requests[0].mThickness, 0.25f);
  EXPECT_FLOAT_EQ(mPhysics->requests[0].mSpread, 0.0f);
  // The thick ray touches the face a radius early.
  EXPECT_TRUE(mPhysics->requests[0].mHit);
  EXPECT_NEAR(mPhysics->requests[0].mHitPoint.y, -29.75f, 1e-3f);
  mPhysics->requests.clear();

  SetParam(STAT_SHOT_RAYS_COUNT, 3.7f);
  CEntity* player = Arm("rifle", 20, ENTITY_TYPE_PLAYER);
  CEntity* bot = Arm("rifle", 21, ENTITY_TYPE_ENEMY);
  ASSERT_TRUE(player && bot);
  EXPECT_EQ(player->GetComponent<CWeaponController>()->GetRayCount(), 3);
  player->mChannel.SendMessage(Shot({0, 0, 0}, {0, -10, 0}));
  bot->mChannel.SendMessage(Shot({0, 0, 0}, {0, -10, 0}));
  ASSERT_EQ(mPhysics->requests.size(), 2u);
  EXPECT_EQ(mPhysics->requests[0].mExtraRays, 3);
  EXPECT_FLOAT_EQ(mPhysics->requests[0].mSpread, 0.25f);
  EXPECT_FLOAT_EQ(mPhysics->requests[0].mThickness, 0.0f);
  EXPECT_EQ(mPhysics->requests[1].mExtraRays, 0);
  EXPECT_FLOAT_EQ(mPhysics->requests[1].mSpread, 0.0f);
  EXPECT_FLOAT_EQ(mPhysics->requests[1].mThickness, 0.0f);
}

// What a cone must publish, worked out from the rays the level answered.
void CheckConeResults(const std::vector<TMsgTracePhysicsRay>& rays, const std::vector<TMsgShootResult>& results,
                      u32 impacts, float damage, float range) {
  ASSERT_EQ(rays.size(), 11u);
  std::map<u32, float> sums;
  u32 expectedImpacts = 0;
  for (u32 i = 0; i < rays.size(); ++i) {
    const u32 key = u32(rays[i].mHitEntityId);
    const float d2 = DistanceSq(rays[i].mFrom, rays[i].mHitPoint);
    const float pellet = rays[i].mHit ? damage * DistanceFactor(d2, 0, range) : 0.0f;
    if (sums.count(key)) {
      if (key != u32(-1)) sums[key] += pellet;
      else ++expectedImpacts;
    } else if (key != u32(-1) || i == 0) {
      sums[key] = pellet;
    } else {
      ++expectedImpacts;
    }
  }
  ASSERT_EQ(results.size(), sums.size());
  EXPECT_EQ(impacts, expectedImpacts);
  u32 i = 0;
  for (const auto& [key, sum] : sums) {
    EXPECT_EQ(u32(results[i].mTargetId), key);
    EXPECT_NEAR(results[i].mDamage, sum, 1e-4f);
    ++i;
  }
}

TEST_F(Shots, ConePelletsSumPerTargetAndTheLevelResultComesLast) {
  CEntity* shotgun = Arm("shotgun", 22, ENTITY_TYPE_PLAYER);
  ASSERT_NE(shotgun, nullptr);
  // Every pellet on one enemy: one result with the sum of the eleven.
  EnemyAt(400, 20, 1, {5, 0.5f, 5});
  shotgun->mChannel.SendMessage(Shot({0, 0, 0}, {0, -10, 0}));
  auto& results = mLevelSeen.Got<TMsgShootResult>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].mTargetId, 400);
  EXPECT_TRUE(results[0].mPrimary);
  CheckConeResults(mPhysics->requests, results, 0, 4, 40);
  float sum = 0;
  for (const TMsgTracePhysicsRay& ray : mPhysics->requests) {
    EXPECT_TRUE(ray.mHit);
    sum += 4 * DistanceFactor(DistanceSq(ray.mFrom, ray.mHitPoint), 0, 40);
    // The centre point lies at the full range, whatever the aim point's distance.
    EXPECT_NEAR(Length(ray.mTo - ray.mFrom), 40.0f, 0.02f);
  }
  EXPECT_NEAR(results[0].mDamage, sum, 1e-4f);
  EXPECT_EQ(mLevelSeen.trace.front(), "shoot");
  EXPECT_FLOAT_EQ(shotgun->GetStat(STAT_CURRENT_AMMO, 0), 7);
}

TEST_F(Shots, ConePelletsOnTheLevelBecomeImpacts) {
  CEntity* shotgun = Arm("shotgun", 22, ENTITY_TYPE_PLAYER);
  ASSERT_NE(shotgun, nullptr);
  // A thin enemy on the aim line, a wall behind it.
  EnemyAt(401, 10, 1, {0.001f, 0.5f, 0.001f});
  mPhysics->AddWall(TVec(0, -30.5f, 0), TVec(20, 0.5f, 20));
  shotgun->mChannel.SendMessage(Shot({0, 0, 0}, {0, -10, 0}));
  auto& results = mLevelSeen.Got<TMsgShootResult>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].mTargetId, 401);
  EXPECT_GE(mLevelSeen.Got<TMsgLevelImpact>().size(), 1u);
  for (const TMsgLevelImpact& impact : mLevelSeen.Got<TMsgLevelImpact>()) EXPECT_EQ(impact.mHitState, 0);
  CheckConeResults(mPhysics->requests, results, mLevelSeen.Got<TMsgLevelImpact>().size(), 4, 40);

  // The centre pellet in the open: its result (target -1) follows the enemy's.
  mPhysics->requests.clear();
  mLevelSeen.Clear();
  // An enemy beside the aim line, away from the wall and the thin one.
  mPhysics->AddEntityBox(402, ENTITY_TYPE_ENEMY, TVec(1.5f, 30, 0), TVec(1.2f, 0.5f, 2));
  shotgun->mChannel.SendMessage(Shot({0, 60, 0}, {0, 59, 0}));
  auto& second = mLevelSeen.Got<TMsgShootResult>();
  CheckConeResults(mPhysics->requests, second, mLevelSeen.Got<TMsgLevelImpact>().size(), 4, 40);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].mTargetId, 402);
  EXPECT_FALSE(second[0].mPrimary);
  const TMsgShootResult& open = second.back();
  EXPECT_EQ(open.mTargetId, -1);
  EXPECT_EQ(open.mHitState, -1);
  EXPECT_TRUE(open.mPrimary);
  ExpectNear(open.mNormal, TVec(0, 0, 1));
}

TEST_F(Shots, AConeAimedAtItsMuzzleHitsNothing) {
  CEntity* shotgun = Arm("shotgun", 22, ENTITY_TYPE_PLAYER);
  ASSERT_NE(shotgun, nullptr);
  EnemyAt(400, 20);
  shotgun->mChannel.SendMessage(Shot({1, 2, 3}, {1, 2, 3}));
  EXPECT_TRUE(mPhysics->requests.empty());
  auto& results = mLevelSeen.Got<TMsgShootResult>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].mTargetId, -1);
  EXPECT_EQ(results[0].mHitState, -1);
  EXPECT_TRUE(Finite(results[0].mPoint));
  for (const TMsgLevelImpact& impact : mLevelSeen.Got<TMsgLevelImpact>()) EXPECT_TRUE(Finite(impact.mPoint));
  EXPECT_FLOAT_EQ(shotgun->GetStat(STAT_CURRENT_AMMO, 0), 7);
}

class ProjectileShots : public Shots {
 protected:
  void SetUp() override {
    Shots::SetUp();
    // The weapons belong to peer 1, whose player stands at 0x10000000; the local player is 5.
    ASSERT_NE(Create("soldier", kPeer), nullptr);
    mMgr->teams[kPeer] = 1;
    mMgr->localPlayer = 5;
    mMgr->teams[5] = 1;
  }
  static constexpr s32 kPeer = 0x10000000;
};

TEST_F(ProjectileShots, AProjectileIsSpawnedFlyingTowardsTheAim) {
  const s32 weaponId = kPeer | 0x10;
  mMgr->teams[weaponId] = 1;
  CEntity* launcher = Arm("launcher", weaponId, ENTITY_TYPE_PLAYER);
  ASSERT_NE(launcher, nullptr);
  launcher->mChannel.SendMessage(Shot({0, 0, 1}, {0, -10, 1}));
  ASSERT_EQ(mLevelSeen.Got<TMsgCreateEntity>().size(), 1u);
  const TMsgCreateEntity& create = mLevelSeen.Got<TMsgCreateEntity>()[0];
  EXPECT_STREQ(create.mDescName, "blob");
  EXPECT_EQ(create.mOwnerType, ENTITY_TYPE_WEAPON);
  const s32 id = create.mEntityId;
  EXPECT_EQ(OwnerPlayerId(id), kPeer);
  EXPECT_GE(u32(id) & 0x0FFFFFFFu, CWeaponController::kFirstProjectileId);
  CEntity* blob = mMgr->Find(id);
  ASSERT_NE(blob, nullptr);
  CProjectileController* flight = blob->GetComponent<CProjectileController>();
  ASSERT_NE(flight, nullptr);
  ExpectNear(flight->GetVelocity(), TVec(0, -1, 0));  // 30 units a second, at 30 ticks a second
  ExpectNear(flight->GetPosition(), TVec(0, 0, 1));

  const TMsgShootResult& r = mLevelSeen.Got<TMsgShootResult>()[0];
  EXPECT_EQ(r.mProjectileId, id);
  EXPECT_EQ(r.mTargetId, -1);
  EXPECT_EQ(r.mHitState, -1);
  EXPECT_EQ(r.mHitPart, -1);
  EXPECT_EQ(r.mWeaponIndex, 3);
  EXPECT_FLOAT_EQ(r.mDamage, 0);
  ExpectNear(r.mPoint, TVec(0, -10, 1));
  ExpectNear(r.mOrigin, TVec(0, 0, 1));
  ExpectNear(r.mNormal, TVec(0, 0, 0));
  EXPECT_TRUE(mLevelSeen.Got<TMsgSetProjectileParable>().empty());  // a player's grenade
  EXPECT_FLOAT_EQ(launcher->GetStat(STAT_CURRENT_AMMO, 0), 0);

  // The next one counts on; an id given by the shot is used as it stands.
  launcher->mChannel.SendMessage(Shot({0, 0, 1}, {0, -10, 1}));
  EXPECT_EQ(mLevelSeen.Got<TMsgCreateEntity>()[1].mEntityId, id + 1);
  TMsgShoot given = Shot({0, 0, 1}, {0, -10, 1});
  given.mProjectileId = kPeer | 777;
  launcher->mChannel.SendMessage(given);
  EXPECT_NE(mMgr->Find(kPeer | 777), nullptr);

  // A bot's grenade is lobbed onto the aim point.
  launcher->mChannel.SendMessage(Shot({0, 0, 1}, {0, -10, 1}, true, ENTITY_TYPE_ENEMY));
  ASSERT_EQ(mLevelSeen.Got<TMsgSetProjectileParable>().size(), 1u);
  const TMsgSetProjectileParable& arc = mLevelSeen.Got<TMsgSetProjectileParable>()[0];
  EXPECT_FLOAT_EQ(arc.mAngle, 0.6981317f);
  EXPECT_EQ(arc.mProjectileId, mLevelSeen.Got<TMsgCreateEntity>().back().mEntityId);
  ExpectNear(arc.mTarget, TVec(0, -10, 1));

  // Aimed at its muzzle, it starts at rest.
  launcher->mChannel.SendMessage(Shot({4, 4, 4}, {4, 4, 4}));
  CEntity* still = mMgr->Find(mLevelSeen.Got<TMsgCreateEntity>().back().mEntityId);
  ASSERT_NE(still, nullptr);
  ExpectNear(still->GetComponent<CProjectileController>()->GetVelocity(), TVec(0, 0, 0), 0);
}

TEST_F(ProjectileShots, NoProjectileNameMeansNoShot) {
  const s32 weaponId = kPeer | 0x11;
  CEntity* odd = Arm("odd_launcher", weaponId, ENTITY_TYPE_PLAYER);
  ASSERT_NE(odd, nullptr);
  odd->mChannel.SendMessage(Shot({0, 0, 1}, {0, -10, 1}));
  EXPECT_TRUE(mLevelSeen.trace.empty());
  EXPECT_FLOAT_EQ(odd->GetStat(STAT_CURRENT_AMMO, 0), 1);
  EXPECT_TRUE(mShakes.trace.empty());
}

TEST_F(Shots, ADummyShotOnlySpendsItsRound) {
  CEntity* clicker = Arm("clicker", 23, ENTITY_TYPE_PLAYER);
  ASSERT_NE(clicker, nullptr);
  clicker->mChannel.SendMessage(Shot({0, 0, 0}, {0, -5, 0}, false));
  EXPECT_FLOAT_EQ(clicker->GetStat(STAT_CURRENT_AMMO, 0), 3);
  clicker->mChannel.SendMessage(Shot({0, 0, 0}, {0, -5, 0}, true));
  EXPECT_FLOAT_EQ(clicker->GetStat(STAT_CURRENT_AMMO, 0), 2);
  EXPECT_TRUE(mLevelSeen.trace.empty());
  EXPECT_TRUE(mShakes.trace.empty());
}

// A shot from or towards a point that is not finite is refused whole, by every shot type: nothing
// reaches the level or the physics, no round is spent and the camera does not shake.
TEST_F(ProjectileShots, AShotWithANonFiniteAimIsRefused) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* what;
    TVec from, to;
  } cases[] = {
      {"aimed at a NaN point", {0, 0, 1}, {nan, -10, 1}},
      {"aimed at an infinite point", {0, 0, 1}, {0, -inf, 1}},
      {"from a NaN point", {0, nan, 1}, {0, -10, 1}},
      {"from an infinite point", {0, 0, -inf}, {0, -10, 1}},
  };
  mMgr->teams[kPeer | 0x12] = 1;
  CEntity* weapons[] = {Arm("rifle", 31, ENTITY_TYPE_PLAYER), Arm("shotgun", 32, ENTITY_TYPE_PLAYER),
                        Arm("launcher", kPeer | 0x12, ENTITY_TYPE_PLAYER)};
  EnemyAt(400, 20);
  for (CEntity* weapon : weapons) {
    ASSERT_NE(weapon, nullptr);
    const float ammo = weapon->GetStat(STAT_CURRENT_AMMO, 0);
    for (const TCase& c : cases) {
      mLevelSeen.Clear();
      mShakes.Clear();
      mPhysics->requests.clear();
      weapon->mChannel.SendMessage(Shot(c.from, c.to));
      EXPECT_TRUE(mLevelSeen.trace.empty()) << weapon->mDescription->GetName() << ": " << c.what;
      EXPECT_TRUE(mPhysics->requests.empty()) << c.what;
      EXPECT_TRUE(mShakes.trace.empty()) << c.what;
      EXPECT_FLOAT_EQ(weapon->GetStat(STAT_CURRENT_AMMO, 0), ammo) << c.what;
    }
  }
}

}  // namespace
}  // namespace qoz::test
