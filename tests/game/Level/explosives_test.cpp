// Explosives and the small entity actions on entities of a running level: fuses, bounces and events
// setting grenades, rockets and barrels off, the blast's fall-off on a fighter's life, replicated
// explosions, the damage of an attached projectile, self-destruction and pick-up requests reaching the
// host. The match controller's part (sharing the blast, answering requests) is played by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Actions/CActionEntityRequests.h"
#include "Actions/CActionExplode.h"
#include "Actions/CActionManager.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Level/NetMessages.h"
#include "Level/PickUpMessages.h"
#include "LevelFixture.h"
#include "game/Actions/ActionInfoMaker.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .stats { .life [ 1000 ] .life_max [ 1000 ] .explosion_damage_multiplier [ 1 ] } }"
    "  .grenade { .type projectile .projectile_desc { .explode_on_collision false .launcher thrower }"
    "             .stats { .time_to_live [ 3 ] .inner_radius [ 1 ] .outer_radius [ 5 ] .damage [ 80 ] .z_offset [ 0.5 ]"
    "                      .damage_on_attach [ 35 ] } }"
    "  .rocket { .type projectile .projectile_desc { .explode_on_collision true }"
    "            .stats { .time_to_live [ 10 ] .inner_radius [ 1 ] .outer_radius [ 4 ] .damage [ 100 ] } }"
    "  .bare { .type projectile .stats { .time_to_live [ 1 ] } }"
    "  .barrel { .type explosive_obstacle .stats { .life [ 10 ] .life_max [ 10 ] .time_to_live [ 0 ]"
    "            .inner_radius [ 2 ] .outer_radius [ 6 ] .damage [ 100 ] } }"
    "  .thrower { .type weapon }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .life { .type life_support .mode active }"
    "  .fuse { .type explode }"
    "  .fuse_kept { .type explode .destroy_entity false .draw_debug true }"
    "  .on_death { .type explode .start_on_event entity_dead }"
    "  .stick { .type projectile_damage .autoblocks Keep_All_Instances }"
    "  .vanish { .type destroy_entity }"
    "  .from_root { .type explode .explosion_origin root }"
    "  .grab { .type request_pickup }"
    "} }";

// The match controller's part: every explosion on "Level" goes to the entities, as it shares it.
class SharedBlasts : public CWeakRefTarget {
 public:
  SharedBlasts(CChannel* level, CChannel* entities) : mEntities(entities) {
    level->RegisterCallback<TMsgExplosion>(this, &SharedBlasts::On);
  }
  void On(const TMsgExplosion* msg) {
    seen.push_back(*msg);
    mEntities->SendMessage(*msg);
  }
  std::vector<TMsgExplosion> seen;

 private:
  CChannel* mEntities;
};

class Explosives : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("boom.act", kActions);
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    mBlasts = std::make_unique<SharedBlasts>(LevelChannel(), EntitiesChannel());
  }
  void TearDown() override {
    mBlasts.reset();
    LevelTest::TearDown();
  }
  CEntity* Create(const char* desc, u32 id, const TVec& at = TVec()) {
    return CreateWithActions(desc, id, "boom.act", at);
  }
  static CActionManager* Manager(CEntity* e) { return e->GetComponent<CActionManager>(); }
  static s32 Launch(CEntity* e, const char* name, const TMsgActionEvent* cause = nullptr) {
    return Manager(e)->LaunchByName(name, cause);
  }
  static float Life(const CEntity* e) { return e->GetStat(STAT_LIFE, -999.0f); }
  void Tick() { EntitiesChannel()->SendMessage(TMsgUpdateActions{++mTick, 0}); }
  bool Exists(s32 id) { return mLevel->GetEntityMgr()->FindEntity(id) != nullptr; }
  // The life the blast's fall-off leaves of 1000 at a distance from its centre.
  static float AfterBlast(float damage, float inner, float outer, float d) {
    if (d > outer) return 1000.0f;
    const float dealt = d <= inner ? damage : damage * (1.0f - (d - inner) / (outer - inner));
    return 1000.0f - dealt;
  }

  std::unique_ptr<SharedBlasts> mBlasts;
  u32 mTick = 0;
};

TEST_F(Explosives, DescriptionsRefuseUnknownEventsAndLocators) {
  ActionInfoMaker make;
  auto* plain = static_cast<CActionInfoExplode*>(make.Create("{ .type explode }"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->mStartEvent, -1);
  EXPECT_TRUE(plain->mDestroyEntity);
  EXPECT_EQ(plain->mExplosionOrigin, -1);
  EXPECT_EQ(plain->mFuseStat, STAT_TIME_TO_LIVE);
  auto* full = static_cast<CActionInfoExplode*>(
      make.Create("{ .type explode .start_on_event entity_dead .destroy_entity false .explosion_origin head"
                  " .draw_debug true .time_to_live_stat life }"));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->mStartEvent, ACTION_EVENT_ENTITY_DEAD);
  EXPECT_FALSE(full->mDestroyEntity);
  EXPECT_EQ(full->mExplosionOrigin, GetLocatorFromName("head"));
  EXPECT_TRUE(full->mDrawDebug);
  EXPECT_EQ(full->mFuseStat, STAT_LIFE);
  EXPECT_EQ(make.Create("{ .type explode .explosion_origin elbow }"), nullptr);
  EXPECT_EQ(make.Create("{ .type explode .start_on_event when_pigs_fly }"), nullptr);
  EXPECT_EQ(make.Create("{ .type explode .time_to_live_stat 3 }"), nullptr);
}

TEST_F(Explosives, AGrenadesFuseEndsAtItsNinetiethUpdateAndItsBlastFallsOff) {
  CEntity* hero = Create("hero", 0x10000000u);
  CEntity* grenade = Create("grenade", 0x10000005u, TVec(3, 0, 0));
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(grenade, nullptr);
  ASSERT_GE(Launch(hero, "life"), 0);
  ASSERT_GE(Launch(grenade, "fuse"), 0);
  EXPECT_FLOAT_EQ(grenade->GetStat(STAT_TICKS_TO_EXPLODE, -1), 90.0f);
  for (int i = 0; i < 89; ++i) Tick();
  EXPECT_TRUE(mBlasts->seen.empty());
  EXPECT_FLOAT_EQ(grenade->GetStat(STAT_TICKS_TO_EXPLODE, -1), 1.0f);
  Tick();
  ASSERT_EQ(mBlasts->seen.size(), 1u);
  const TMsgExplosion& blast = mBlasts->seen[0];
  EXPECT_EQ(blast.mEntityId, grenade->mId);
  EXPECT_EQ(blast.mResponsibleId, u32(grenade->mId));
  // Raised by "z_offset".
  EXPECT_FLOAT_EQ(blast.mPosition.x, 3.0f);
  EXPECT_FLOAT_EQ(blast.mPosition.z, 0.5f);
  EXPECT_FLOAT_EQ(blast.mInnerRadius, 1.0f);
  EXPECT_FLOAT_EQ(blast.mOuterRadius, 5.0f);
  EXPECT_FLOAT_EQ(blast.mDamage, 80.0f);
  EXPECT_EQ(s32(blast.mValue), CEntityDescLibrary::Get()->GetDescIndex("grenade", nullptr));
  EXPECT_NEAR(Life(hero), AfterBlast(80, 1, 5, std::sqrt(9.0f + 0.25f)), 0.01f);

  // Removed one tick later: every receiver of the blast still found it.
  const s32 id = grenade->mId;
  EXPECT_TRUE(Exists(id));
  Flush(2);
  EXPECT_FALSE(Exists(id));
}

TEST_F(Explosives, ANewFuseCountsFromWhenItArrives) {
  CEntity* grenade = Create("grenade", 0x10000005u);
  ASSERT_GE(Launch(grenade, "fuse"), 0);
  for (int i = 0; i < 5; ++i) Tick();
  grenade->mChannel.SendMessage(TMsgSetTicksToLive{grenade->mId, 10});
  EXPECT_FLOAT_EQ(grenade->GetStat(STAT_TICKS_TO_EXPLODE, -1), 10.0f);
  // Another entity's fuse is not this one's.
  grenade->mChannel.SendMessage(TMsgSetTicksToLive{grenade->mId + 1, 1});
  for (int i = 0; i < 9; ++i) Tick();
  EXPECT_TRUE(mBlasts->seen.empty());
  Tick();
  EXPECT_EQ(mBlasts->seen.size(), 1u);
}

TEST_F(Explosives, ARocketGoesOffAtItsFirstBounceWhereItBounced) {
  CEntity* hero = Create("hero", 0x10000000u, TVec(0, 0, 0));
  CEntity* rocket = Create("rocket", 0x10000006u, TVec(10, 0, 0));
  CEntity* grenade = Create("grenade", 0x10000007u, TVec(10, 0, 0));
  ASSERT_GE(Launch(hero, "life"), 0);
  ASSERT_GE(Launch(rocket, "fuse"), 0);
  ASSERT_GE(Launch(grenade, "fuse"), 0);
  Tick();
  // A grenade that does not explode on collision bounces on.
  grenade->mChannel.SendMessage(TMsgProjectileBounced{TVec(1, 0, 0), grenade->mId, nullptr});
  EXPECT_TRUE(mBlasts->seen.empty());
  // Another projectile's bounce is not this one's.
  rocket->mChannel.SendMessage(TMsgProjectileBounced{TVec(1, 0, 0), grenade->mId, nullptr});
  EXPECT_TRUE(mBlasts->seen.empty());
  rocket->mChannel.SendMessage(TMsgProjectileBounced{TVec(2, 0, 0), rocket->mId, nullptr});
  ASSERT_EQ(mBlasts->seen.size(), 1u);
  EXPECT_FLOAT_EQ(mBlasts->seen[0].mPosition.x, 2.0f);
  EXPECT_NEAR(Life(hero), AfterBlast(100, 1, 4, 2.0f), 0.01f);
  // Finished: its fuse does not set it off again.
  for (int i = 0; i < 400; ++i) Tick();
  EXPECT_EQ(mBlasts->seen.size(), 2u);  // the grenade's fuse
}

TEST_F(Explosives, ABarrelShotToDeathCreditsItsBlastToTheShooter) {
  CEntity* hero = Create("hero", 0x10000000u, TVec(0, 0, 0));
  CEntity* barrel = Create("barrel", 0x00000042u, TVec(3, 0, 0));
  ASSERT_NE(barrel, nullptr);
  ASSERT_GE(Launch(hero, "life"), 0);
  ASSERT_GE(Launch(barrel, "life"), 0);
  const s32 fuse = Launch(barrel, "on_death");
  ASSERT_GE(fuse, 0);
  auto* action = static_cast<CActionExplode*>(Manager(barrel)->FindByName(CActionManager::TName("on_death")));
  ASSERT_NE(action, nullptr);
  // The fuse is frozen until the event.
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(action->GetState(), CActionExplode::STATE_WAITING_FOR_TRIGGER);
  EXPECT_TRUE(mBlasts->seen.empty());
  // Its motor follows it: the blast goes off where it stands now.
  TMsgEntityMoved moved;
  moved.mEntityId = barrel->mId;
  moved.mPlacement.mPosition = TVec(4, 0, 0);
  barrel->mChannel.SendMessage(moved);

  TMsgReceiveDamage shot;
  shot.mAttackerId = 0x20000000;
  shot.mVictimId = barrel->mId;
  shot.mDamage = 50.0f;
  barrel->mChannel.SendMessage(shot);
  Tick();
  ASSERT_EQ(mBlasts->seen.size(), 1u);
  EXPECT_EQ(mBlasts->seen[0].mResponsibleId, 0x20000000u);
  EXPECT_FLOAT_EQ(mBlasts->seen[0].mPosition.x, 4.0f);
  EXPECT_NEAR(Life(hero), AfterBlast(100, 2, 6, 4.0f), 0.01f);
}

TEST_F(Explosives, AnOriginLocatorPlacesTheBlast) {
  CEntity* barrel = Create("barrel", 0x00000042u, TVec(3, 1, 0));
  // The entity's root point, as its presentation answers it.
  struct Root : CWeakRefTarget {
    void On(const TMsgGetEntityZonePos* msg) {
      auto* m = const_cast<TMsgGetEntityZonePos*>(msg);
      if (m->mZone != GetLocatorFromName("root")) return;
      m->mPosition = TVec(3, 1, 0.5f);
      m->mFound = true;
    }
  } root;
  barrel->mChannel.RegisterCallback<TMsgGetEntityZonePos>(&root, &Root::On);
  ASSERT_GE(Launch(barrel, "from_root"), 0);
  Tick();
  ASSERT_EQ(mBlasts->seen.size(), 1u);
  EXPECT_FLOAT_EQ(mBlasts->seen[0].mPosition.z, 0.5f);
  EXPECT_FLOAT_EQ(mBlasts->seen[0].mPosition.x, 3.0f);
}

TEST_F(Explosives, AnotherPeersBlastOfTheSameEntityEndsItHere) {
  CEntity* grenade = Create("grenade", 0x20000005u);
  ASSERT_GE(Launch(grenade, "fuse"), 0);
  Recorder seen;
  seen.Listen<TMsgActionEvent>(&grenade->mChannel, "event");
  // Someone else's blast passes by.
  TMsgExplosion other;
  other.mEntityId = grenade->mId + 1;
  grenade->mChannel.SendMessage(other);
  EXPECT_TRUE(seen.Got<TMsgActionEvent>().empty());
  TMsgExplosion mine;
  mine.mEntityId = grenade->mId;
  grenade->mChannel.SendMessage(mine);
  ASSERT_EQ(seen.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgActionEvent>()[0].mEvent, 69);
  Tick();
  EXPECT_EQ(Manager(grenade)->GetActionCount(), 0u);
  const s32 id = grenade->mId;
  Flush(2);
  EXPECT_FALSE(Exists(id));
  EXPECT_TRUE(mBlasts->seen.empty());
}

TEST_F(Explosives, KeptEntitiesStayAndAProjectileWithoutFlightCannotExplode) {
  AssertCapture reports;
  // A developers' configuration has the debug drawer: the blast's outer sphere is drawn at the point.
  CDebugDrawerModule drawer;
  CDebugDrawerModule* previous = gDebugDrawerModule;
  gDebugDrawerModule = &drawer;
  CEntity* grenade = Create("grenade", 0x10000005u);
  ASSERT_GE(Launch(grenade, "fuse_kept"), 0);
  for (int i = 0; i < 90; ++i) Tick();
  EXPECT_EQ(mBlasts->seen.size(), 1u);
  Flush(2);
  EXPECT_TRUE(Exists(grenade->mId));
  gDebugDrawerModule = previous;
  std::vector<CDebugDrawerModule::TDebugSphere> blast;
  for (const CDebugDrawerModule::TDebugSphere& sphere : drawer.GetSpheres())
    if (sphere.mSegments1 == 10) blast.push_back(sphere);
  ASSERT_EQ(blast.size(), 1u);
  EXPECT_EQ(blast[0].mRadius, 5.0f);
  // At the explosion's point (raised by the entity's "z_offset").
  EXPECT_EQ(blast[0].mCentre.x, mBlasts->seen[0].mPosition.x);
  EXPECT_EQ(blast[0].mCentre.y, mBlasts->seen[0].mPosition.y);
  EXPECT_EQ(blast[0].mCentre.z, mBlasts->seen[0].mPosition.z);

  CEntity* bare = Create("bare", 0x10000009u);
  ASSERT_NE(bare, nullptr);
  EXPECT_LT(Launch(bare, "fuse"), 0);
}

// ---- the small entity actions ----

TEST_F(Explosives, AnAttachedProjectileDamagesItsTargetInTheNameOfItsOwner) {
  CEntity* owner = Create("hero", 0x30000000u, TVec(7, 1, 0));
  CEntity* victim = Create("hero", 0x10000000u);
  CEntity* dart = Create("grenade", 0x30000011u);
  ASSERT_NE(dart, nullptr);
  Recorder seen;
  seen.Listen<TMsgReceiveDamage>(LevelChannel(), "damage");
  // Without the event that launched it there is no target.
  EXPECT_LT(Launch(dart, "stick"), 0);
  TMsgActionEvent attached;
  attached.mValue = victim->mId;
  const s32 first = Launch(dart, "stick", &attached);
  const s32 second = Launch(dart, "stick", &attached);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  Tick();
  // Each reacts to its own answer only: two damages, not four.
  ASSERT_EQ(seen.Got<TMsgReceiveDamage>().size(), 2u);
  const TMsgReceiveDamage& d = seen.Got<TMsgReceiveDamage>()[0];
  EXPECT_EQ(d.mAttackerId, owner->mId);
  EXPECT_EQ(d.mVictimId, victim->mId);
  EXPECT_FLOAT_EQ(d.mDamage, 35.0f);
  EXPECT_FLOAT_EQ(d.mPoint.x, 7.0f);
  EXPECT_FLOAT_EQ(d.mPoint.y, 1.0f);
  EXPECT_EQ(d.mWeaponIndex, CEntityDescLibrary::Get()->GetDescIndex("thrower", nullptr));
  EXPECT_FALSE(d.mFlag);
  Tick();
  EXPECT_EQ(Manager(dart)->GetActionCount(), 0u);

  // An owner that is gone gives no answer: the action asks again at each update.
  CEntity* orphan = Create("grenade", 0x50000011u);
  ASSERT_GE(Launch(orphan, "stick", &attached), 0);
  Tick();
  Tick();
  EXPECT_EQ(seen.Got<TMsgReceiveDamage>().size(), 2u);
  EXPECT_EQ(Manager(orphan)->GetActionCount(), 1u);
}

TEST_F(Explosives, AnEntityDestroysItselfOneTickLater) {
  CEntity* barrel = Create("barrel", 0x00000042u);
  Recorder seen;
  seen.Listen<TMsgDestroyEntity>(LevelChannel(), "destroy");
  ASSERT_GE(Launch(barrel, "vanish"), 0);
  Tick();
  EXPECT_TRUE(seen.Got<TMsgDestroyEntity>().empty());
  Tick();
  Flush(2);
  ASSERT_EQ(seen.Got<TMsgDestroyEntity>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgDestroyEntity>()[0].mEntityId, 0x42);
  EXPECT_EQ(seen.Got<TMsgDestroyEntity>()[0].mEntityType, ENTITY_TYPE_EXPLOSIVE_OBSTACLE);
  EXPECT_FALSE(Exists(0x42));
}

// The host's part: it hears requests on "Level" and answers them there.
class PickUpHost : public CWeakRefTarget {
 public:
  explicit PickUpHost(CChannel* level) : mLevel(level) {
    level->RegisterCallback<TMsgRequestPickUp>(this, &PickUpHost::On);
  }
  void On(const TMsgRequestPickUp* msg) {
    requests.push_back(*msg);
    if (!answer) return;
    TMsgRequestPickUpResponse response;
    response.mPickUpId = msg->mPickUpId;
    response.mRequesterId = msg->mRequesterId;
    response.mGranted = grant;
    response.mDropperId = grant ? 0x20000000 : -1;
    mLevel->SendMessage(response);
  }
  std::vector<TMsgRequestPickUp> requests;
  bool answer = true;
  u8 grant = 1;

 private:
  CChannel* mLevel;
};

TEST_F(Explosives, APickUpRequestReachesTheHostAndAGrantedOneIsAnnounced) {
  CEntity* hero = Create("hero", 0x10000000u);
  PickUpHost host(LevelChannel());
  Recorder seen;
  seen.Listen<TMsgPickupItem>(LevelChannel(), "taken");
  TMsgActionEvent touched;
  EXPECT_LT(Launch(hero, "grab"), 0);  // no event
  touched.mValue = -1;
  EXPECT_LT(Launch(hero, "grab", &touched), 0);  // an event naming nothing

  touched.mValue = 0x08000001;
  ASSERT_GE(Launch(hero, "grab", &touched), 0);
  Tick();
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].mPickUpId, 0x08000001u);
  EXPECT_EQ(host.requests[0].mRequesterId, 0x10000000u);
  ASSERT_EQ(seen.Got<TMsgPickupItem>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgPickupItem>()[0].mPickUpId, 0x08000001);
  EXPECT_EQ(seen.Got<TMsgPickupItem>()[0].mTaker, hero);
  EXPECT_EQ(seen.Got<TMsgPickupItem>()[0].mDropperId, 0x20000000);
  Tick();
  EXPECT_EQ(Manager(hero)->GetActionCount(), 0u);

  // Refused: the action ends without the announcement. Answers for others are not its own.
  host.answer = false;
  touched.mValue = 0x08000002;
  ASSERT_GE(Launch(hero, "grab", &touched), 0);
  Tick();
  Tick();
  EXPECT_EQ(host.requests.size(), 2u);  // asked once, then waits
  EXPECT_EQ(Manager(hero)->GetActionCount(), 1u);
  TMsgRequestPickUpResponse others{0x08000002u, 0x10000001u, 1, -1};
  LevelChannel()->SendMessage(others);
  TMsgRequestPickUpResponse otherItem{0x08000003u, 0x10000000u, 1, -1};
  LevelChannel()->SendMessage(otherItem);
  EXPECT_EQ(Manager(hero)->GetActionCount(), 1u);
  TMsgRequestPickUpResponse refused{0x08000002u, 0x10000000u, 0, -1};
  LevelChannel()->SendMessage(refused);
  Tick();
  EXPECT_EQ(Manager(hero)->GetActionCount(), 0u);
  EXPECT_EQ(seen.Got<TMsgPickupItem>().size(), 1u);
}

}  // namespace
}  // namespace qoz::test
