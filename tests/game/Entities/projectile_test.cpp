#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "ComponentFixture.h"
#include "Data/GameMath.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CProjectileController.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/ComponentStandIns.h"
#include "Game/CChannelRegistry.h"
#include "game/Data/DataTestRes.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;
using datatest::TextRes;

void ExpectNear(const TVec& a, const TVec& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void ExpectNear(const TQuatF& a, const TQuatF& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}
bool Finite(const TQuatF& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// ---- the description ----

class ProjectileDesc : public EntitiesTest {};

TEST_F(ProjectileDesc, KeysDefaultsAndRefusals) {
  TextRes empty("{ }");
  CProjectileDesc d;
  ASSERT_TRUE(d.Load("p", empty.root()));
  EXPECT_EQ(d.mSetKeys, 0);
  EXPECT_FLOAT_EQ(d.mRadius, 0.0f);
  EXPECT_TRUE(d.mCollidesWithCharacters);
  EXPECT_FALSE(d.mTrailDoesDamage);
  EXPECT_TRUE(d.mShowOnHud);
  EXPECT_TRUE(d.mExplodeOnCollision);
  EXPECT_FALSE(d.mSpeedOriented);
  EXPECT_EQ(d.GetLauncherIndex(), -1);

  TextRes full("{ .radius 0.5 .launcher tube .explode_on_collision false .show_on_hud \"false\""
               "  .speed_oriented 1 .collides_with_characters false .trail_does_damage true }");
  CProjectileDesc f;
  ASSERT_TRUE(f.Load("p", full.root()));
  EXPECT_EQ(f.mSetKeys, 0x7F);
  EXPECT_FLOAT_EQ(f.mRadius, 0.5f);
  EXPECT_STREQ(f.mLauncher, "tube");
  EXPECT_FALSE(f.mExplodeOnCollision);
  EXPECT_FALSE(f.mShowOnHud);
  EXPECT_TRUE(f.mSpeedOriented);
  EXPECT_FALSE(f.mCollidesWithCharacters);
  EXPECT_TRUE(f.mTrailDoesDamage);

  // Refused: not a dictionary, an "actions" key, a radius no ray can have.
  for (const char* bad : {"[ 1 2 ]", "{ .actions { } }", "{ .radius -1 }", "{ .radius 1e30 }", "{ .radius 1e39 }"}) {
    TextRes doc(bad);
    CProjectileDesc p;
    EXPECT_FALSE(p.Load("p", doc.root())) << bad;
  }
  // The largest thickness data may give still loads.
  TextRes big("{ .radius 1000 }");
  CProjectileDesc b;
  EXPECT_TRUE(b.Load("p", big.root()));
}

TEST_F(ProjectileDesc, TemplatesMergeWhatWasGivenAndSavingWritesIt) {
  ASSERT_TRUE(LoadEntities("p.txt",
                           "{ .entities {"
                           "  .tube { .type weapon .weapon_desc { .shoot_type projectile .projectile rocket } }"
                           "  .base { .type projectile .projectile_desc { .radius 0.3 } }"
                           "  .rocket { .template base .projectile_desc { .speed_oriented true .launcher tube } } } }"));
  const CEntityDesc* rocket = Library()->FindDesc("rocket", nullptr);
  ASSERT_NE(rocket, nullptr);
  const CProjectileDesc* p = rocket->GetComponent<CProjectileDesc>();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->mRadius, 0.3f);
  EXPECT_TRUE(p->mSpeedOriented);
  EXPECT_TRUE(p->mCollidesWithCharacters);
  EXPECT_EQ(p->GetLauncherIndex(), Library()->GetDescIndex("tube", nullptr));

  // A copy of the resolved part (which flags nothing) has every field, with its own launcher text.
  EXPECT_EQ(p->mSetKeys, 0);
  CProjectileDesc copy(*p);
  EXPECT_FLOAT_EQ(copy.mRadius, 0.3f);
  EXPECT_TRUE(copy.mSpeedOriented);
  EXPECT_STREQ(copy.mLauncher, "tube");
  EXPECT_NE(copy.mLauncher, p->mLauncher);
  EXPECT_FALSE(p->CopyTo(nullptr));

  TextRes doc("{ .radius 2 .trail_does_damage true .launcher tube }");
  CProjectileDesc given;
  ASSERT_TRUE(given.Load("p", doc.root()));
  res::EditRes tree;
  res::CEditResRef dict = tree.NewCell(res::TYPE_DICT);
  ASSERT_TRUE(given.Save(dict));
  ASSERT_EQ(dict.GetSize(), 3u);
  res::CRes saved;
  ASSERT_TRUE(dict.ToRes(saved));
  CProjectileDesc again;
  ASSERT_TRUE(again.Load("p", resLock(&saved)));
  EXPECT_EQ(again.mSetKeys, given.mSetKeys);
  EXPECT_FLOAT_EQ(again.mRadius, 2.0f);
  EXPECT_TRUE(again.mTrailDoesDamage);
  EXPECT_STREQ(again.mLauncher, "tube");

  res::CEditResRef nothing = tree.NewCell(res::TYPE_DICT);
  CProjectileDesc none;
  EXPECT_TRUE(none.Save(nothing));
  EXPECT_EQ(nothing.GetSize(), 0u);
  res::CEditResRef invalid;
  EXPECT_FALSE(none.Save(invalid));
}

// ---- the controller ----

TEST(RotationBetween, LimitsAndVectorsWithoutATurningAxis) {
  const TQuatF identity(0, 0, 0, 1), half(0, 1, 0, 0);
  struct Row {
    TVec a, b;
    TQuatF expected;
  };
  const float s = std::sqrt(0.5f);
  const Row rows[] = {
      {{20, 0, 0}, {19.9f, 1, 0}, identity},  // raw dot product clamped to 1
      {{20, 0, 0}, {-20, 0, 0}, half},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, s, s}},
      // Short vectors, parallel or opposite: the clamped angle lies between the limits, the cross
      // product is zero.
      {{0.5f, 0, 0}, {0.3f, 0, 0}, identity},
      {{0.5f, 0, 0}, {-0.3f, 0, 0}, half},
      {{0, 0, 0.2f}, {0, 0, -0.9f}, half},
      {{0, 0, 0}, {1, 0, 0}, identity},  // angle pi/2 from a zero vector: no axis, no turn
  };
  for (const Row& r : rows) {
    const TQuatF q = CProjectileController::RotationBetween(r.a, r.b);
    EXPECT_TRUE(Finite(q));
    ExpectNear(q, r.expected);
  }
}

class Projectiles : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    std::srand(3);
    ASSERT_TRUE(LoadEntities(
        "projectiles.txt",
        "{ .entities {"
        "  .tube { .type weapon .weapon_desc { .shoot_type projectile .projectile ball } }"
        "  .bot { .type enemy }"
        "  .ball { .type projectile .stats { .friction [ 0.01 ] .gravity [ -30 ] .rotation_speed [ 0 ] .bounce [ 0.5 ]"
        "                                     .ticks_to_explode [ 90 ] .time_to_activate [ 0.5 ] .shoot_speed [ 60 ] } }"
        "  .ghost { .template ball .projectile_desc { .collides_with_characters false } }"
        "  .dart { .template ball .projectile_desc { .speed_oriented true } }"
        "  .comet { .template ball .projectile_desc { .collides_with_characters false .trail_does_damage true"
        "                                             .launcher tube } }"
        "  .spinner { .type projectile } } }"));
    mOwn = nullptr;
  }
  // A projectile of peer 2 at the point, flying at the velocity per tick.
  CEntity* Launch(const char* desc, const TVec& at, const TVec& velocity, s32 id = kPeer | 5) {
    CEntity* e = Create(desc, id, at, velocity);
    if (!e) return nullptr;
    mSeen.Listen<TMsgActionEvent>(&e->mChannel, "event");
    mSeen.Listen<TMsgProjectileStatus>(&e->mChannel, "status");
    mSeen.Listen<TMsgEntityMoved>(&e->mChannel, "moved");
    mSeen.Listen<TMsgProjectileBounced>(&e->mChannel, "bounced");
    mSeen.Listen<TMsgProjectileAttach>(&e->mChannel, "attach");
    mSeen.Listen<TMsgReceiveDamage>(Level(), "damage");
    mSeen.Clear();
    mOwn = e;
    return e;
  }
  void Tick(u32 n = 1) {
    for (u32 i = 0; i < n && mOwn; ++i) mOwn->mChannel.SendMessage(TMsgUpdateMotor{});
  }
  CProjectileController* Flight(CEntity* e) { return e->GetComponent<CProjectileController>(); }
  static void SetStat(CEntity* e, u32 id, float v) { e->mChannel.SendMessage(TMsgSetStat{id, v, false}); }

  static constexpr s32 kPeer = 0x20000000;
  Recorder mSeen;
  CEntity* mOwn;
};

TEST_F(Projectiles, AFreeStepUnderFrictionAndGravity) {
  CEntity* ball = Launch("ball", {0, 0, 10}, {1, 0, 0});
  ASSERT_NE(ball, nullptr);
  CProjectileController* f = Flight(ball);
  EXPECT_EQ(f->GetStatus().mTicksToExplode, 90);
  EXPECT_EQ(f->GetStatus().mActivationTicks, 15);
  EXPECT_EQ(f->GetStatus().mDescIndex, ball->mLibraryIndex);
  // Without spin, it faces along its flight.
  TQuatF facing;
  QuatFromDownTo(facing, TVec(1, 0, 0));
  ExpectNear(f->GetOrientation(), facing);

  Tick();
  ExpectNear(f->GetVelocity(), TVec(0.99f, 0, -30.0f / 900.0f));
  ExpectNear(f->GetPosition(), TVec(0.99f, 0, 10 - 30.0f / 900.0f));
  EXPECT_EQ(f->GetStatus().mActivationTicks, 14);
  const std::vector<std::string> published = {"moved", "status"};
  EXPECT_EQ(mSeen.trace, published);
  ExpectNear(mSeen.Got<TMsgProjectileStatus>()[0].mPosition, f->GetPosition());

  // The flight ray leaves out the projectile and its owner's player.
  const TMsgTracePhysicsRay& ray = mPhysics->requests.back();
  EXPECT_EQ(ray.mIgnoredIds[0], kPeer | 5);
  EXPECT_EQ(ray.mIgnoredIds[1], kPeer);
  EXPECT_EQ(ray.mIgnoredTypeMask, 0u);
}

TEST_F(Projectiles, BouncesOffTheFloorAndComesToRest) {
  mPhysics->AddPlane(TVec(0, 0, 0), TVec(0, 0, 1));
  CEntity* ball = Launch("ball", {0, 0, 0.5f}, {1, 0, -1});
  ASSERT_NE(ball, nullptr);
  SetStat(ball, STAT_FRICTION, 0);
  SetStat(ball, STAT_GRAVITY, 0);
  CProjectileController* f = Flight(ball);
  CChannel tick("Tick");
  tick.Link(&ball->mChannel);
  tick.SendMessage(TMsgUpdateMotor{});
  ExpectNear(f->GetVelocity(), TVec(0.5f, 0, 0.5f));
  ExpectNear(f->GetPosition(), TVec(0.5f, 0, 0.05f));
  EXPECT_FALSE(f->IsStuck());
  EXPECT_EQ(f->GetLastHit().mEntityId, -1);
  ASSERT_EQ(mSeen.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(mSeen.Got<TMsgActionEvent>()[0].mEvent, TMsgActionEvent::kProjectileImpacts);
  ExpectNear(mSeen.Got<TMsgActionEvent>()[0].mPlacement.mPosition, TVec(0, 0, 1));
  // The bounce is told on the channel the tick came by.
  Recorder onTick;
  onTick.Listen<TMsgProjectileBounced>(&tick, "bounced");
  ASSERT_EQ(f->GetDebugInfo()->GetCount(), 1u);
  EXPECT_TRUE(f->GetDebugInfo()->Get(0).mBounced);

  // A dead bounce leaves it lying.
  SetStat(ball, STAT_BOUNCE, 0.02f);
  mOwn->mChannel.SendMessage(TMsgMoveOrder{});  // other orders change nothing
  f = Flight(ball);
  // Back down onto the floor.
  mOwn->mChannel.SendMessage(TMsgProjectileStatus{kPeer | 5, {0, 0, 0.5f}, {1, 0, -1}, 0, 0, 0});
  tick.SendMessage(TMsgUpdateMotor{});
  EXPECT_TRUE(f->IsStuck());
  ExpectNear(f->GetVelocity(), TVec(0, 0, 0), 0);
  ASSERT_EQ(onTick.Got<TMsgProjectileBounced>().size(), 1u);
  ExpectNear(onTick.Got<TMsgProjectileBounced>()[0].mPosition, TVec(0.5f, 0, 0.05f));
  const size_t rays = mPhysics->requests.size();
  const TVec at = f->GetPosition();
  Tick(3);
  EXPECT_EQ(mPhysics->requests.size(), rays);  // lying still, it casts nothing
  ExpectNear(f->GetPosition(), at, 0);
  EXPECT_EQ(f->GetStatus().mActivationTicks, 10);  // but keeps counting
}

TEST_F(Projectiles, AProjectileLyingOnTheFloorSettles) {
  mPhysics->AddPlane(TVec(0, 0, 0), TVec(0, 0, 1));
  struct Row {
    float gravity, bounce;
    u32 lastTick;  // stuck by then
  };
  const Row rows[] = {{-30, 0.5f, 40}, {-30, 0.474f, 40}, {-30, 0.7f, 60}, {-60, 0.5f, 30}, {-10, 0.5f, 60}};
  s32 id = kPeer | 10;
  for (const Row& r : rows) {
    CEntity* ball = Launch("ball", {0, 0, 1}, {0.3f, 0, 0}, ++id);
    ASSERT_NE(ball, nullptr);
    SetStat(ball, STAT_GRAVITY, r.gravity);
    SetStat(ball, STAT_BOUNCE, r.bounce);
    SetStat(ball, STAT_TICKS_TO_EXPLODE, 1000);
    CProjectileController* f = Flight(ball);
    u32 tick = 0;
    while (!f->IsStuck() && tick < 300) {
      Tick();
      ++tick;
    }
    EXPECT_LE(tick, r.lastTick) << r.gravity << " " << r.bounce;
    EXPECT_LT(mSeen.Got<TMsgProjectileBounced>().size(), 12u) << r.gravity << " " << r.bounce;
    EXPECT_NEAR(f->GetPosition().z, 0.05f, 1e-4f);
  }

  // A lively bounce off the floor, even under strong gravity, goes on.
  CEntity* ball = Launch("ball", {0, 0, 0.1f}, {0.2f, 0, -0.2f}, ++id);
  ASSERT_NE(ball, nullptr);
  SetStat(ball, STAT_GRAVITY, -60);
  Tick();
  ASSERT_EQ(mSeen.Got<TMsgProjectileBounced>().size(), 1u);
  EXPECT_FALSE(Flight(ball)->IsStuck());
}

TEST_F(Projectiles, ProjectilesThatMissCharactersFlyThroughThem) {
  mPhysics->AddEntityBox(300, ENTITY_TYPE_ENEMY, TVec(1, 0, 5), TVec(0.2f, 2, 2));
  mPhysics->AddWall(TVec(3, 0, 5), TVec(0.5f, 2, 2));
  CEntity* ghost = Launch("ghost", {0, 0, 5}, {2, 0, 0});
  ASSERT_NE(ghost, nullptr);
  SetStat(ghost, STAT_GRAVITY, 0);
  SetStat(ghost, STAT_FRICTION, 0);
  Tick(2);
  EXPECT_EQ(mPhysics->requests[0].mIgnoredTypeMask, 7u);
  // Through the bot, then off the wall.
  EXPECT_EQ(Flight(ghost)->GetLastHit().mEntityId, -1);
  EXPECT_TRUE(Flight(ghost)->GetLastHit().mHit);
  EXPECT_LT(Flight(ghost)->GetVelocity().x, 0.0f);

  CEntity* ball = Launch("ball", {0, 0, 5}, {2, 0, 0}, kPeer | 6);
  SetStat(ball, STAT_GRAVITY, 0);
  Tick();
  EXPECT_EQ(Flight(ball)->GetLastHit().mEntityId, 300);
}

TEST_F(Projectiles, TheTrailDamagesEachVictimOnceUpToSeven) {
  // Victims one unit apart along the flight; 101 has a second volume reached on the next tick, 108
  // two volumes reached on two ticks.
  for (s32 k = 0; k < 7; ++k)
    mPhysics->AddEntityBox(101 + k, ENTITY_TYPE_ENEMY, TVec(0.5f + k, 0, 0), TVec(0.1f, 1, 1));
  mPhysics->AddEntityBox(101, ENTITY_TYPE_ENEMY, TVec(1.3f, 0, 0), TVec(0.05f, 1, 1));
  mPhysics->AddEntityBox(108, ENTITY_TYPE_ENEMY, TVec(7.5f, 0, 0), TVec(0.1f, 1, 1));
  mPhysics->AddEntityBox(108, ENTITY_TYPE_ENEMY, TVec(8.5f, 0, 0), TVec(0.1f, 1, 1));
  CEntity* comet = Launch("comet", {0, 0, 0}, {1, 0, 0});
  ASSERT_NE(comet, nullptr);
  SetStat(comet, STAT_GRAVITY, 0);
  SetStat(comet, STAT_FRICTION, 0);
  SetStat(comet, STAT_TRAIL_DAMAGE, 10);
  SetStat(comet, STAT_TRAIL_DMG_MIN_DISTANCE, 2);
  SetStat(comet, STAT_TRAIL_DMG_MAX_DISTANCE, 6);
  Tick(9);
  std::map<s32, int> hits;
  for (const TMsgReceiveDamage& d : mSeen.Got<TMsgReceiveDamage>()) {
    ++hits[d.mVictimId];
    EXPECT_EQ(d.mAttackerId, kPeer);
    EXPECT_EQ(d.mWeaponIndex, Library()->GetDescIndex("tube", nullptr));
  }
  const std::map<s32, int> expected = {{101, 1}, {102, 1}, {103, 1}, {104, 1}, {105, 1},
                                       {106, 1}, {107, 1}, {108, 2}};
  EXPECT_EQ(hits, expected);
  EXPECT_EQ(Flight(comet)->GetTrailVictims().size(), 7u);
  // Full strength up to 2 units from the launch, none from 6 on.
  const auto& damage = mSeen.Got<TMsgReceiveDamage>();
  EXPECT_FLOAT_EQ(damage[0].mDamage, 10.0f);
  EXPECT_NEAR(damage[3].mDamage, 10 * (1 - (3.4f * 3.4f - 4) / 32), 1e-3f);
  EXPECT_FLOAT_EQ(damage.back().mDamage, 0.0f);
  // The trail ends 6 units out and says so on every tick from then on.
  u32 ends = 0;
  for (const TMsgActionEvent& e : mSeen.Got<TMsgActionEvent>()) ends += e.mEvent == TMsgActionEvent::kProjectileTrailEnd;
  EXPECT_EQ(ends, 3u);  // the ticks starting at 6, 7 and 8
}

TEST_F(Projectiles, ParableLaunches) {
  CEntity* ball = Launch("ball", {0, 0, 0}, {0, 0, 0});
  ASSERT_NE(ball, nullptr);
  CProjectileController* f = Flight(ball);
  const float g = 30.0f;
  const auto speedAt = [&](float distance, float height, float angle) {
    const float x = distance * std::cos(angle), t = std::tan(angle);
    return x * std::sqrt(g * (t * t + 1) / (2 * (x * t - height))) / 30.0f;
  };
  const float deg = 0.017453292f;

  // Level target at 40 degrees.
  Level()->SendMessage(TMsgSetProjectileParable{kPeer | 5, 40 * deg, {10, 0, 0}});
  EXPECT_NEAR(Length(f->GetVelocity()), speedAt(10, 0, 40 * deg), 1e-4f);
  ExpectNear(UnitOrZero(f->GetVelocity()), TVec(std::cos(40 * deg), 0, std::sin(40 * deg)));
  // Another projectile's request changes nothing.
  const TVec before = f->GetVelocity();
  Level()->SendMessage(TMsgSetProjectileParable{kPeer | 9, 10 * deg, {0, 10, 0}});
  ExpectNear(f->GetVelocity(), before, 0);

  // Reachable only from 60 degrees: raised twice.
  const float distance = std::sqrt(100.0f + 225.0f);
  Level()->SendMessage(TMsgSetProjectileParable{kPeer | 5, 40 * deg, {10, 0, 15}});
  EXPECT_NEAR(Length(f->GetVelocity()), speedAt(distance, 15, 60 * deg), 1e-4f);

  // Too high for 40, 50, 60 and 70 degrees: the launch speed at 70.
  Level()->SendMessage(TMsgSetProjectileParable{kPeer | 5, 40 * deg, {10, 0, 100}});
  EXPECT_NEAR(Length(f->GetVelocity()), 60.0f / 30.0f, 1e-4f);
  EXPECT_GT(UnitOrZero(f->GetVelocity()).z, UnitOrZero(TVec(10, 0, 100)).z);

  // At 0 degrees onto a level target, x tan(angle) equals the height: that try fails, 10 works.
  Level()->SendMessage(TMsgSetProjectileParable{kPeer | 5, 0.0f, {10, 0, 0}});
  EXPECT_NEAR(Length(f->GetVelocity()), speedAt(10, 0, 10 * deg), 1e-4f);
  ExpectNear(UnitOrZero(f->GetVelocity()), TVec(std::cos(10 * deg), 0, std::sin(10 * deg)));

  // Aimed at itself: nothing to aim at, the flight stays as it was.
  const TVec kept = f->GetVelocity();
  Level()->SendMessage(TMsgSetProjectileParable{kPeer | 5, 40 * deg, f->GetPosition()});
  ExpectNear(f->GetVelocity(), kept, 0);
}

TEST_F(Projectiles, SpeedOrientedProjectilesTurnWithTheirVelocity) {
  mPhysics->AddWall(TVec(0.8f, 0, 0), TVec(0.5f, 2, 2));
  CEntity* dart = Launch("dart", {0, 0, 0}, {0.5f, 0, 0});
  ASSERT_NE(dart, nullptr);
  SetStat(dart, STAT_GRAVITY, 0);
  SetStat(dart, STAT_FRICTION, 0);
  CProjectileController* f = Flight(dart);
  const TQuatF start = f->GetOrientation();
  // Short raw velocities reversed by the bounce: the half turn, never NaN.
  Tick();
  ExpectNear(f->GetVelocity(), TVec(-0.25f, 0, 0));
  ASSERT_TRUE(Finite(f->GetOrientation()));
  ExpectNear(f->GetOrientation(), TQuatF(0, 1, 0, 0) * start);
  const TQuatF after = f->GetOrientation();
  Tick();  // the same direction: no turn
  ExpectNear(f->GetOrientation(), after);

  // A spinning projectile turns by its angular velocity and stays normalised.
  CEntity* spinner = Launch("spinner", {0, 0, 50}, {0, 1, 0}, kPeer | 6);
  ASSERT_NE(spinner, nullptr);
  CProjectileController* s = Flight(spinner);
  EXPECT_NEAR(Length(s->GetAngularVelocity()), 10 * 0.017453292f, 1e-5f);
  Tick(5);
  const TQuatF& q = s->GetOrientation();
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
}

// A scripted source for the game's random helpers: 2^30 is the factor 0.5 exactly, which
// RandomFloat(-1, 1) turns into 0.
constexpr int kHalf = 1 << 30;
const int* gScript = nullptr;
size_t gScriptLength = 0;
size_t gDrawn = 0;
int Scripted() {
  const int r = gScript[gDrawn < gScriptLength ? gDrawn : gScriptLength - 1];
  ++gDrawn;
  return r;
}

TEST_F(Projectiles, ASpinAxisDrawnAsZeroIsDrawnAgain) {
  struct Row {
    std::vector<int> script;
    TVec axis;
    size_t draws;
  };
  const float h = std::sqrt(0.5f);
  const Row rows[] = {
      // The first axis is zero; the second is (0.5, -0.5, 0).
      {{kHalf, kHalf, kHalf, 3 << 29, 1 << 29, kHalf}, {h, -h, 0}, 6},
      // Zero every time: after a bounded number of tries the spin turns about +Z.
      {{kHalf}, {0, 0, 1}, 48},
  };
  s32 id = kPeer | 6;
  for (const Row& r : rows) {
    gScript = r.script.data();
    gScriptLength = r.script.size();
    gDrawn = 0;
    const TRandomSource previous = SetRandomSource(&Scripted);
    CEntity* spinner = Launch("spinner", {0, 0, 50}, {0, 1, 0}, id++);
    SetRandomSource(previous);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(gDrawn, r.draws);
    CProjectileController* s = Flight(spinner);
    ExpectNear(s->GetAngularVelocity(), r.axis * (10 * 0.017453292f), 1e-6f);
    TQuatF facing;
    QuatFromDownTo(facing, r.axis);
    ExpectNear(s->GetOrientation(), facing);
  }
}

TEST_F(Projectiles, TheTrajectoryRecordKeepsTheLastSteps) {
  CEntity* ball = Launch("ball", {0, 0, 1000}, {1, 0, 0});
  ASSERT_NE(ball, nullptr);
  SetStat(ball, STAT_GRAVITY, 0);
  SetStat(ball, STAT_FRICTION, 0);
  const u32 steps = CProjectileController::TDebugInfo::kCapacity + 100;
  Tick(steps);
  const CProjectileController::TDebugInfo* info = Flight(ball)->GetDebugInfo();
  ASSERT_EQ(info->GetCount(), CProjectileController::TDebugInfo::kCapacity);
  EXPECT_FLOAT_EQ(info->Get(0).mPosition.x, 100.0f);
  EXPECT_FLOAT_EQ(info->Get(info->GetCount() - 1).mPosition.x, float(steps - 1));
}

TEST_F(Projectiles, StopStickAttachAndFollowTheTarget) {
  mPhysics->AddPlane(TVec(0, 0, 0), TVec(0, 0, 1));
  CEntity* ball = Launch("ball", {0, 0, 0.5f}, {1, 0, -1});
  ASSERT_NE(ball, nullptr);
  SetStat(ball, STAT_GRAVITY, 0);
  Tick();
  // Off the floor: a stop order lays it down facing the surface.
  TMsgMoveOrder stick;
  stick.mType = TMsgMoveOrder::kStick;
  mOwn->mChannel.SendMessage(stick);  // nothing to stick to
  EXPECT_FALSE(Flight(ball)->IsStuck());
  TMsgMoveOrder stop;
  stop.mType = TMsgMoveOrder::kStop;
  stop.mA = 1;
  mOwn->mChannel.SendMessage(stop);
  EXPECT_TRUE(Flight(ball)->IsStuck());
  ExpectNear(Flight(ball)->GetOrientation(), TQuatF(0, 0, 0, 1));

  // Into a bot's hand volume, then stuck to it.
  CEntity* bot = Create("bot", 300, {5, 0, 0});
  ASSERT_NE(bot, nullptr);
  Recorder botSeen;
  botSeen.Listen<TMsgAttachEntity>(&bot->mChannel, "attach");
  mPhysics->AddEntityBox(300, ENTITY_TYPE_ENEMY, TVec(5, 0, 1), TVec(0.5f, 0.5f, 0.5f), 1, "hand");
  CEntity* dart = Launch("ball", {3.6f, 0, 1}, {1, 0, 0}, kPeer | 6);
  ASSERT_NE(dart, nullptr);
  SetStat(dart, STAT_GRAVITY, 0);
  Tick();
  CProjectileController* f = Flight(dart);
  ASSERT_EQ(f->GetLastHit().mEntityId, 300);
  mOwn->mChannel.SendMessage(stop);  // a stop order leaves a projectile that hit an entity alone
  EXPECT_FALSE(f->IsStuck());
  mOwn->mChannel.SendMessage(stick);
  EXPECT_TRUE(f->IsStuck());
  EXPECT_EQ(f->GetAttachedTo(), 300);
  ExpectNear(f->GetPosition(), TVec(4.45f, 0, 1));
  ASSERT_EQ(botSeen.Got<TMsgAttachEntity>().size(), 1u);
  EXPECT_EQ(botSeen.Got<TMsgAttachEntity>()[0].mEntity, dart);
  EXPECT_STREQ(botSeen.Got<TMsgAttachEntity>()[0].mNode.c_str(), "hand");
  // Other devices are told how it hangs.
  ASSERT_EQ(mSeen.Got<TMsgProjectileAttach>().size(), 1u);
  const TMsgProjectileAttach& told = mSeen.Got<TMsgProjectileAttach>()[0];
  EXPECT_EQ(told.mTargetId, 300);
  EXPECT_STREQ(told.mNode, "hand");
  ExpectNear(told.mPosition, TVec(4.45f, 0, 1));

  // Attached, it follows the target and publishes only then.
  mSeen.Clear();
  Tick();
  EXPECT_TRUE(mSeen.trace.empty());
  TMsgEntityMoved moved;
  moved.mEntityId = 300;
  moved.mPlacement.mPosition = TVec(10, 0, 0);
  mOwn->mChannel.SendMessage(moved);
  ExpectNear(f->GetPosition(), TVec(10, 0, 1.5f));
  // The target's move, then the projectile's own, which does not move it again.
  const std::vector<std::string> published = {"moved", "moved", "status"};
  EXPECT_EQ(mSeen.trace, published);

  // The target goes: the projectile follows one flush later.
  Level()->SendMessage(TMsgDestroyEntity{300, ENTITY_TYPE_ENEMY});
  EXPECT_NE(mMgr->Find(kPeer | 6), nullptr);
  mOwn = nullptr;
  Level()->FlushDelayedMessages();
  EXPECT_EQ(mMgr->Find(kPeer | 6), nullptr);
}

TEST_F(Projectiles, RecordsFromOtherPeersAreCheckedFirst) {
  CEntity* bot = Create("bot", 300, {5, 0, 0});
  ASSERT_NE(bot, nullptr);
  CEntity* ball = Launch("ball", {0, 0, 0}, {1, 0, 0});
  ASSERT_NE(ball, nullptr);
  CProjectileController* f = Flight(ball);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const TMsgProjectileStatus bad[] = {
      {kPeer | 5, {nan, 0, 0}, {0, 0, 0}, 0, 0, 0},   {kPeer | 5, {0, 0, 0}, {0, inf, 0}, 0, 0, 0},
      {kPeer | 5, {2e6f, 0, 0}, {0, 0, 0}, 0, 0, 0},  {kPeer | 5, {0, 0, 0}, {0, 0, -5000}, 0, 0, 0},
      {kPeer | 7, {1, 2, 3}, {0, 0, 0}, 0, 0, 0},
  };
  for (const TMsgProjectileStatus& s : bad) {
    ball->mChannel.SendMessage(s);
    ExpectNear(f->GetPosition(), TVec(0, 0, 0), 0);
    ExpectNear(f->GetVelocity(), TVec(1, 0, 0), 0);
  }
  ball->mChannel.SendMessage(TMsgProjectileStatus{kPeer | 5, {1, 2, 3}, {0, 0, -2}, 0, 0, 0});
  ExpectNear(f->GetPosition(), TVec(1, 2, 3), 0);
  ExpectNear(f->GetVelocity(), TVec(0, 0, -2), 0);

  const auto attach = [&](s32 target, const TVec& at, const TQuatF& r) {
    TMsgProjectileAttach a;
    a.mProjectileId = kPeer | 5;
    a.mTargetId = target;
    std::memset(a.mNode, 'n', sizeof a.mNode);  // a full field without its end
    a.mPosition = at;
    a.mRotation = r;
    ball->mChannel.SendMessage(a);
  };
  attach(300, {nan, 0, 0}, {0, 0, 0, 1});
  attach(300, {0, 0, 0}, {0, 0, 0, 0});
  attach(300, {0, 0, 0}, {nan, 0, 0, 1});
  attach(300, {5000, 0, 0}, {0, 0, 0, 1});
  attach(-1, {0, 0, 0}, {0, 0, 0, 1});
  EXPECT_FALSE(f->IsStuck());
  EXPECT_EQ(f->GetAttachedTo(), -1);
  attach(300, {0.1f, 0, 0}, {0, 0, 0, 2});
  EXPECT_TRUE(f->IsStuck());
  EXPECT_EQ(f->GetAttachedTo(), 300);
  const CEntityCarpet* carpet = ball->GetComponent<CEntityCarpet>();
  ExpectNear(carpet->mNodePosition, TVec(0.1f, 0, 0));
  ExpectNear(carpet->mNodeRotation, TQuatF(0, 0, 0, 1));
}

TEST_F(Projectiles, StatusListsAndPlacementQueries) {
  CEntity* ball = Launch("ball", {1, 2, 3}, {0, 0, 0});
  ASSERT_NE(ball, nullptr);
  CProjectileStatusList mine(kPeer | 1), others(0x30000000), all(-1);
  for (CProjectileStatusList* list : {&mine, &others, &all}) ball->mChannel.SendMessage(TMsgFillActiveProjectileStatus{list});
  ASSERT_EQ(mine.GetCount(), 1u);
  EXPECT_EQ(mine.Get(0).mEntityId, kPeer | 5);
  ExpectNear(mine.Get(0).mPosition, TVec(1, 2, 3), 0);
  EXPECT_EQ(others.GetCount(), 0u);
  EXPECT_EQ(all.GetCount(), 1u);
  ball->mChannel.SendMessage(TMsgFillActiveProjectileStatus{&all});
  EXPECT_EQ(all.GetCount(), 1u);

  TMsgGetEntityPosDesc byType;
  byType.mEntityType = ENTITY_TYPE_PROJECTILE;
  ball->mChannel.SendMessage(byType);
  EXPECT_TRUE(byType.mFound);
  ExpectNear(byType.mPlacement.mPosition, TVec(1, 2, 3), 0);
  TMsgGetEntityPosDesc other;
  other.mEntityId = 12;
  ball->mChannel.SendMessage(other);
  EXPECT_FALSE(other.mFound);
}

}  // namespace
}  // namespace qoz::test
