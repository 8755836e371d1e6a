// Aiming, looking, shooting, reloading and weapon swaps on characters of a running level: shots traced
// against a known scene (a floor, a wall and an enemy's volume), their spread within the accuracy's
// cone and the rate of fire over many ticks, the view's zoom and accuracy by posture, the look with
// its limits, recoil and crosshair, and the timings of reloads and swaps.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "Actions/CActionAim.h"
#include "Actions/CActionEquip.h"
#include "Actions/CActionManager.h"
#include "Actions/CActionPlayerLookAt.h"
#include "Actions/CActionReload.h"
#include "Actions/CActionShoot.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/CLocationsRegistry.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/ComponentStandIns.h"
#include "LevelFixture.h"
#include "Level/CLevelCarpet.h"
#include "Level/NetMessages.h"
#include "game/Actions/ActionInfoMaker.h"
#include "phy/PhyModule.h"
#include "phy/phyGeom.h"
#include "phy/phyUniverse.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

constexpr float kEye = CEntityCarpet::kEyeHeight;

const char* const kLibrary =
    "{ .entities {"
    "  .shooter { .type player .items { .weapon [ rifle scatter pump ] } .actions { }"
    "             .stats { .life [ 100 ] .fov [ 60 ] .fov_idle [ 60 ] .fov_aim [ 30 ]"
    "                      .camera_distance [ 6 ] .camera_distance_idle [ 6 ] .camera_distance_aim [ 3 ]"
    "                      .enter_aim_time [ 0.2 ] .exit_aim_time [ 0.1 ] .reload_time [ 1.2 ]"
    "                      .shell_time [ 0.5 ] .down_time [ 0.4 ] .up_time [ 0.2 ] } }"
    "  .foe { .type enemy .actions { } .stats { .life [ 100 ] } }"
    "  .rifle { .type weapon .stats { .cartridge_capacity [ 10 ] .max_cartridges [ 3 ] .rate_of_fire [ 10 ]"
    "           .min_distance [ 8 ] .max_distance [ 40 ] .damage [ 10 ] .auto_reload_time [ 500 ] }"
    "           .weapon_desc { .shoot_type bullet .reload_type clip } }"
    "  .scatter { .type weapon .stats { .cartridge_capacity [ 4 ] .max_cartridges [ 3 ] .max_distance [ 20 ] }"
    "             .weapon_desc { .shoot_type dummy .reload_type round } }"
    "  .pump { .type weapon .stats { .cartridge_capacity [ 2 ] .max_cartridges [ 1 ] }"
    "          .weapon_desc { .shoot_type dummy .reload_type round } }"
    "} }";

const char* const kActions =
    "{ .actions {"
    "  .fire { .type shoot .shoot_origin camera_eye .use_enemy_on_target false .activated_by [ shoot shoot_to_pos ] }"
    "  .fire_at_crosshair { .type shoot .shoot_origin camera_eye }"
    "  .fire_free { .type shoot .shoot_origin weapon_cannon .consume_ammo false .use_enemy_on_target false"
    "               .origin_offset [ 0.1 0.2 0.3 ] }"
    "  .fire_named { .type shoot .shoot_origin camera_eye .weapon missing_gun }"
    "  .look { .type player_lookat .min_y_angle { .locked -30 .unlocked -60 } .max_y_angle { .locked 45 .unlocked 80 }"
    "          .activated_by [ look_at_begin ] }"
    "  .look10 { .type player_lookat .crosshair_check_freq 10 }"
    "  .look7 { .type player_lookat .crosshair_check_freq 7 }"
    "  .look_never { .type player_lookat .crosshair_check_freq 0 }"
    "  .look_centred { .type player_lookat .min_y_angle { .unlocked -60 } .max_y_angle { .unlocked 60 }"
    "                  .autocenter_wait_time 100 .autocenter_time 100 }"
    "  .turn { .type player_lookat .look_at_dir [ 1 0 0 ] }"
    "  .aim { .type aim .activated_by [ aim ] }"
    "  .accuracy { .type accuracy }"
    "  .reload { .type reload .stat_time [ reload_time shell_time ] .reload on_end .check_ammo true }"
    "  .reload_shells { .type reload .stat_time [ reload_time shell_time ] .reload on_end .interrupted_by cancel_shoot }"
    "  .reload_plain { .type reload .stat_time reload_time .reload_start true .send_ammo_info true }"
    "  .pump_cycle { .type reload .stat_time [ shell_time ] .reload pump }"
    "  .swap_up { .type equip .action swap_weapon_up .stat_time [ down_time up_time ] .target_group weapon"
    "             .store_prev_weapon true .reset_on_swap_weapon true }"
    "  .swap_loaded { .type equip .action swap_weapon_up .target_group weapon .ammo_required true }"
    "  .equip_rifle { .type equip .action equip_weapon .weapon_name rifle }"
    "  .equip_previous { .type equip .action equip_weapon .weapon_name pump .equip_previous_weapon true }"
    "  .put_away { .type equip .action unequip_weapon .check_execution false }"
    "  .select { .type select_weapon }"
    "} }";

unsigned gRandomState = 0;
int CountingRandom() { return int((gRandomState = gRandomState * 1103515245u + 12345u) >> 1); }

// Ends an entity from inside a handler of one of its messages and at once launches an action of
// another entity, which then takes the room of the ended entity's action: whatever that action
// still touched after the message would land in the new one.
template <class T>
struct EndAndLaunch : CWeakRefTarget {
  CChannel* level = nullptr;
  s32 victim = -1;
  CActionManager* other = nullptr;
  const char* action = nullptr;
  bool (*when)(const T&) = nullptr;
  s32 launched = -2;
  // Listens on the channel for the message that ends the victim and launches the other's action.
  void Arm(CChannel* listen, CChannel* levelChannel, const CEntity* ended, const CEntity* next, const char* name) {
    level = levelChannel;
    victim = ended->mId;
    other = next->GetComponent<CActionManager>();
    action = name;
    listen->RegisterCallback<T>(this, &EndAndLaunch::On);
  }
  void On(const T* message) {
    if (launched != -2 || (when && !when(*message))) return;
    level->SendMessage(TMsgDestroyEntity{victim, -1});
    launched = other->LaunchByName(action, nullptr);
  }
};

class WeaponActionsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(phy::Init(nullptr));
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    WriteFile("weapons.act", kActions);
    // A floor with its top at z 0 and a wall whose near face is at y -5.75.
    WriteFile("physics.txt", "{ .Scene { .Childs { " + PhysicsBox("floor", {0, 0, -0.5f}, {20, 20, 0.5f}) + " " +
                                 PhysicsBox("wall", {0, -6, 1.5f}, {20, 0.25f, 1.5f}) + " } } }");
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL),
                                 Desc("{ .name Range .scene \"scene.txt\" .physics \"physics.txt\" .modules [ ] }"),
                                 nullptr));
    mCarpet = mLevel->GetComponent<CLevelCarpet>();
    ASSERT_NE(mCarpet, nullptr);
    mOldRandom = SetRandomSource(CountingRandom);
    shooter = Create("shooter", 0x10000000u);
    ASSERT_NE(shooter, nullptr);
    inventory = shooter->GetComponent<CInventory>();
    ASSERT_NE(inventory, nullptr);
    rifle = inventory->FindItemByName("rifle", false);
    scatter = inventory->FindItemByName("scatter", false);
    pump = inventory->FindItemByName("pump", false);
    ASSERT_TRUE(rifle != -1 && scatter != -1 && pump != -1);
  }
  void TearDown() override {
    SetRandomSource(mOldRandom);
    mVolumes.clear();
    LevelTest::TearDown();
    phy::Shutdown();
  }
  CEntity* Create(const char* desc, u32 id, const TVec& at = TVec()) {
    return CreateWithActions(desc, id, "weapons.act", at);
  }
  // The enemy's body as its presentation would put it in the level's physics.
  void AddVolume(s32 id, const TVec& centre, const TVec& half) {
    mRecords.push_back(TPhysicsUserRecord{id, 3, qot::HashStringNS("spine")});
    phyGeom g = mCarpet->GetPhysicsUniverse()->CreateBox(
        half, GPosQuat<float>(centre, numeric::TQuaternion<float>::Identity()),
        GPosQuat<float>(TVec(), numeric::TQuaternion<float>::Identity()), 0);
    g.SetUserData(&mRecords.back());
    g.GetExtension().SetIntersectionClass(2);
    mVolumes.push_back(g);
  }
  CActionManager* Manager() { return shooter->GetComponent<CActionManager>(); }
  s32 Launch(const char* name) { return Manager()->LaunchByName(name, nullptr); }
  template <class T>
  T* Running(const char* name) {
    return static_cast<T*>(Manager()->FindByName(CActionManager::TName(name)));
  }
  void Event(s32 event, bool flag = false, s32 value = -1, const TVec& at = TVec()) {
    TMsgActionEvent e;
    e.mEvent = event;
    e.mFlag = flag;
    e.mValue = value;
    e.mPlacement.mPosition = at;
    shooter->mChannel.SendMessage(e);
  }
  void Tick() { EntitiesChannel()->SendMessage(TMsgUpdateActions{mTick++, 0}); }
  void Ticks(u32 n) {
    for (u32 i = 0; i < n; ++i) Tick();
  }
  void Equip(s32 item) { shooter->mChannel.SendMessage(TMsgSwapWeapon{0, 1, shooter->mId, inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), item}); }
  void SetStat(CEntity* e, u32 id, float v) { e->mChannel.SendMessage(TMsgSetStat{id, v, false}); }
  float Stat(u32 id) const { return shooter->GetStat(id, -999.0f); }
  CEntity* Item(s32 id) { return inventory->GetItem(id); }
  // The magazine as both the weapon and its carrier keep it.
  void SetAmmo(s32 item, float current, float extra = -1.0f) {
    for (CEntity* e : {shooter, Item(item)}) {
      SetStat(e, STAT_CURRENT_AMMO, current);
      if (extra >= 0.0f) SetStat(e, STAT_EXTRA_AMMO, extra);
    }
  }

  CLevelCarpet* mCarpet = nullptr;
  CEntity* shooter = nullptr;
  CInventory* inventory = nullptr;
  s32 rifle = -1, scatter = -1, pump = -1;
  u32 mTick = 1;
  std::deque<TPhysicsUserRecord> mRecords;
  std::vector<phyGeom> mVolumes;
  TRandomSource mOldRandom = nullptr;
};

// ---- shooting ----

TEST_F(WeaponActionsTest, ShotsHitTheWallOrTheEnemyInFront) {
  Equip(rifle);
  Recorder results;
  results.Listen<TMsgShootResult>(LevelChannel(), "result");
  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");

  ASSERT_GE(Launch("fire"), 0);
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  const TMsgShoot& s = shots.Got<TMsgShoot>()[0];
  EXPECT_EQ(s.mFirerId, shooter->mId);
  EXPECT_EQ(s.mFirerType, ENTITY_TYPE_PLAYER);
  EXPECT_EQ(s.mWeaponIndex, rifle);
  EXPECT_EQ(s.mFireInterval, 3);
  EXPECT_TRUE(s.mConsume);
  EXPECT_FLOAT_EQ(s.mFrom.z, kEye);
  // Straight ahead (the motor faces -Y) to the entity's reach, which its weapon gives it.
  EXPECT_FLOAT_EQ(s.mTo.y, -40.0f);
  ASSERT_EQ(results.Got<TMsgShootResult>().size(), 1u);
  EXPECT_EQ(results.Got<TMsgShootResult>()[0].mTargetId, -1);
  EXPECT_EQ(results.Got<TMsgShootResult>()[0].mHitState, 0);
  EXPECT_NEAR(results.Got<TMsgShootResult>()[0].mPoint.y, -5.75f, 1e-3f);
  EXPECT_FLOAT_EQ(Item(rifle)->GetStat(STAT_CURRENT_AMMO, -1), 9.0f);

  // An enemy standing between: its volume takes the shot.
  CEntity* foe = Create("foe", 0x20000000u, {0, -3, 0});
  ASSERT_NE(foe, nullptr);
  AddVolume(foe->mId, {0, -3, 1}, {0.4f, 0.4f, 1});
  Ticks(4);
  ASSERT_GE(Launch("fire"), 0);
  Tick();
  ASSERT_EQ(results.Got<TMsgShootResult>().size(), 2u);
  EXPECT_EQ(results.Got<TMsgShootResult>()[1].mTargetId, foe->mId);
  EXPECT_NEAR(results.Got<TMsgShootResult>()[1].mPoint.y, -2.6f, 1e-3f);
  EXPECT_FLOAT_EQ(results.Got<TMsgShootResult>()[1].mDamage, 10.0f);
}

TEST_F(WeaponActionsTest, AShotToAPositionCarriesTheEventsTargetOnce) {
  Equip(rifle);
  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");
  Event(ACTION_EVENT_SHOOT_TO_POS, false, 0x20000000, {3, -4, 1});
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  EXPECT_EQ(shots.Got<TMsgShoot>()[0].mTo, TVec(3, -4, 1));
  EXPECT_EQ(shots.Got<TMsgShoot>()[0].mProjectileId, 0x20000000);
  Ticks(4);
  Event(ACTION_EVENT_SHOOT);
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 2u);
  EXPECT_EQ(shots.Got<TMsgShoot>()[1].mProjectileId, -1);
  EXPECT_FLOAT_EQ(shots.Got<TMsgShoot>()[1].mTo.y, -40.0f);

  // The offset is taken with x and y turned round, in the locator's frame; no ammunition is needed.
  SetStat(Item(rifle), STAT_CURRENT_AMMO, 0.0f);
  SetStat(shooter, STAT_CURRENT_AMMO, 0.0f);
  ASSERT_GE(Launch("fire_free"), 0);
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 3u);
  EXPECT_NEAR(shots.Got<TMsgShoot>()[2].mFrom.x, -0.1f, 1e-6f);
  EXPECT_NEAR(shots.Got<TMsgShoot>()[2].mFrom.y, -0.2f, 1e-6f);
  EXPECT_NEAR(shots.Got<TMsgShoot>()[2].mFrom.z, kEye + 0.3f, 1e-6f);
  // A weapon the inventory does not hold cannot fire.
  EXPECT_EQ(Launch("fire_named"), -1);
}

TEST_F(WeaponActionsTest, AShootAngleRaisesTheShotAboveALevelFacing) {
  Equip(rifle);
  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");
  shooter->GetComponent<CStatsTable>()->DefineStat(STAT_SHOOT_ANGLE, 30.0f, 1.0f, 0u);
  ASSERT_GE(Launch("fire"), 0);
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  // Facing -Y, 30 degrees up, to the reach of 40.
  const TVec d = shots.Got<TMsgShoot>()[0].mTo - shots.Got<TMsgShoot>()[0].mFrom;
  EXPECT_NEAR(d.x, 0.0f, 1e-4f);
  EXPECT_NEAR(d.y, -40.0f * std::cos(3.14159265f / 6), 1e-3f);
  EXPECT_NEAR(d.z, 20.0f, 1e-3f);
}

TEST_F(WeaponActionsTest, AShotToAPositionThatIsNoNumberGoesStraightAhead) {
  Equip(rifle);
  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");
  Recorder results;
  results.Listen<TMsgShootResult>(LevelChannel(), "result");
  Event(ACTION_EVENT_SHOOT_TO_POS, false, 0x20000000, {std::nanf(""), 0, 1});
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  const TMsgShoot& s = shots.Got<TMsgShoot>()[0];
  EXPECT_TRUE(std::isfinite(s.mTo.x) && std::isfinite(s.mTo.y) && std::isfinite(s.mTo.z));
  EXPECT_FLOAT_EQ(s.mTo.y, -40.0f);
  EXPECT_EQ(s.mProjectileId, -1);
  ASSERT_EQ(results.Got<TMsgShootResult>().size(), 1u);
  EXPECT_NEAR(results.Got<TMsgShootResult>()[0].mPoint.y, -5.75f, 1e-3f);
}

TEST_F(WeaponActionsTest, RateOfFireOverManyTicks) {
  Equip(rifle);
  SetStat(Item(rifle), STAT_CURRENT_AMMO, 10.0f);
  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");
  // The trigger held for a second: one shot, three ticks of cooling, then the next launch.
  for (int i = 0; i < 30; ++i) {
    Event(ACTION_EVENT_SHOOT);
    Tick();
  }
  EXPECT_EQ(shots.Got<TMsgShoot>().size(), 8u);
  EXPECT_FLOAT_EQ(Item(rifle)->GetStat(STAT_CURRENT_AMMO, -1), 2.0f);

  // Rate of fire 0: no cooling, the action ends at its first cool-down update.
  SetStat(shooter, STAT_RATE_OF_FIRE, 0.0f);
  SetStat(Item(rifle), STAT_RATE_OF_FIRE, 0.0f);
  Ticks(4);
  const s32 id = Launch("fire");
  ASSERT_GE(id, 0);
  Tick();
  EXPECT_EQ(Running<CActionShoot>("fire")->GetCooldown(), 0);
  Tick();
  EXPECT_EQ(Running<CActionShoot>("fire"), nullptr);
}

TEST_F(WeaponActionsTest, TheLastRoundAsksForAReloadAfterTheAutomaticDelay) {
  Equip(rifle);
  SetStat(Item(rifle), STAT_CURRENT_AMMO, 1.0f);
  SetStat(shooter, STAT_CURRENT_AMMO, 1.0f);
  Recorder events;
  events.Listen<TMsgActionEvent>(&shooter->mChannel, "event");
  ASSERT_GE(Launch("fire"), 0);
  Ticks(4);
  EXPECT_EQ(Running<CActionShoot>("fire"), nullptr);
  // 500 ms: the 15-tick delay of a delayed message, heard on the sixteenth flush.
  Flush(15);
  EXPECT_TRUE(events.Got<TMsgActionEvent>().empty());
  Flush(1);
  ASSERT_EQ(events.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(events.Got<TMsgActionEvent>()[0].mEvent, ACTION_EVENT_RELOAD_WEAPON);

  // Launching on an empty magazine is refused and asks for the reload at once.
  EXPECT_EQ(Launch("fire"), -1);
  Flush(1);
  EXPECT_EQ(events.Got<TMsgActionEvent>().size(), 2u);
  // A negative delay turns the automatic reload off.
  SetStat(Item(rifle), STAT_CURRENT_AMMO, 1.0f);
  SetStat(shooter, STAT_CURRENT_AMMO, 1.0f);
  SetStat(shooter, STAT_AUTO_RELOAD_TIME, -1.0f);
  ASSERT_GE(Launch("fire"), 0);
  Ticks(4);
  Flush(20);
  EXPECT_EQ(events.Got<TMsgActionEvent>().size(), 2u);
}

TEST_F(WeaponActionsTest, SpreadStaysWithinTheAccuracyCone) {
  Equip(rifle);
  SetStat(shooter, STAT_CURRENT_AMMO, 1000.0f);
  SetStat(Item(rifle), STAT_CURRENT_AMMO, 1000.0f);
  SetStat(shooter, STAT_RATE_OF_FIRE, 0.0f);
  SetStat(shooter, STAT_CURRENT_ACCURACY, 0.5f);
  SetStat(shooter, STAT_ACCURACY_DISTANCE, 10.0f);
  SetStat(shooter, STAT_DISPERSION_RATIO, 100.0f);
  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");
  const TVec target(0, -20, kEye);
  auto fireAt = [&](const TVec& at, int n) {
    for (int i = 0; i < n; ++i) {
      Event(ACTION_EVENT_SHOOT_TO_POS, false, -1, at);
      Ticks(5);
    }
  };
  fireAt(target, 60);
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 60u);
  // 20 units away with accuracy 0.5 at 10: within 1 unit of the aim point, across the line of fire.
  int moved = 0;
  for (const TMsgShoot& s : shots.Got<TMsgShoot>()) {
    const TVec off = s.mTo - target;
    EXPECT_LE(Length(off), 1.0f + 1e-4f);
    EXPECT_NEAR(off.y, 0.0f, 1e-4f);
    moved += Length(off) > 0.05f;
  }
  EXPECT_GT(moved, 30);

  struct Row {
    float ratio, accuracy, distance;
    TVec at;
    const char* why;
  } rows[] = {
      {0.0f, 0.5f, 10.0f, target, "no shot is dispersed at ratio 0"},
      {100.0f, 0.0f, 10.0f, target, "nor with accuracy 0"},
      {100.0f, 0.5f, 0.0f, target, "nor without an accuracy distance"},
      {100.0f, 0.5f, 10.0f, TVec(0, 0, kEye), "nor towards the muzzle itself"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SetStat(shooter, STAT_DISPERSION_RATIO, r.ratio);
    SetStat(shooter, STAT_CURRENT_ACCURACY, r.accuracy);
    SetStat(shooter, STAT_ACCURACY_DISTANCE, r.distance);
    shots.Clear();
    fireAt(r.at, 5);
    ASSERT_EQ(shots.Got<TMsgShoot>().size(), 5u);
    for (const TMsgShoot& s : shots.Got<TMsgShoot>()) EXPECT_EQ(s.mTo, r.at);
  }

  // A quarter of the shots dispersed at ratio 25.
  SetStat(shooter, STAT_DISPERSION_RATIO, 25.0f);
  SetStat(shooter, STAT_CURRENT_ACCURACY, 0.5f);
  SetStat(shooter, STAT_ACCURACY_DISTANCE, 10.0f);
  shots.Clear();
  fireAt(target, 200);
  int dispersed = 0;
  for (const TMsgShoot& s : shots.Got<TMsgShoot>()) dispersed += !(s.mTo == target);
  EXPECT_GT(dispersed, 25);
  EXPECT_LT(dispersed, 80);
}

TEST_F(WeaponActionsTest, TheCrosshairsEnemyIsTheShotsTarget) {
  Equip(rifle);
  CEntity* foe = Create("foe", 0x20000000u, {0, -3, 0});
  ASSERT_NE(foe, nullptr);
  AddVolume(foe->mId, {0, -3, 1.6f}, {0.4f, 0.4f, 1});
  Recorder crosshair;
  crosshair.Listen<TMsgEnemyOnTarget>(LevelChannel(), "crosshair");
  ASSERT_GE(Launch("look"), 0);
  Tick();
  ASSERT_EQ(crosshair.Got<TMsgEnemyOnTarget>().size(), 1u);
  EXPECT_EQ(crosshair.Got<TMsgEnemyOnTarget>()[0].mEntityId, foe->mId);
  EXPECT_NEAR(crosshair.Got<TMsgEnemyOnTarget>()[0].mPoint.y, -2.6f, 1e-3f);

  Recorder shots;
  shots.Listen<TMsgShoot>(&shooter->mChannel, "shot");
  ASSERT_GE(Launch("fire_at_crosshair"), 0);
  Tick();
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  EXPECT_NEAR(shots.Got<TMsgShoot>()[0].mTo.y, -2.6f, 1e-3f);

}

// ---- looking ----

TEST_F(WeaponActionsTest, CrosshairChecksFollowTheirFrequency) {
  struct Row {
    const char* action;
    int rays;  // in 30 updates
  } rows[] = {{"look", 30}, {"look10", 10}, {"look7", 8}, {"look_never", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.action);
    Recorder crosshair;
    crosshair.Listen<TMsgEnemyOnTarget>(LevelChannel(), "crosshair");
    const s32 id = Launch(r.action);
    ASSERT_GE(id, 0);
    Ticks(30);
    EXPECT_EQ(int(crosshair.Got<TMsgEnemyOnTarget>().size()), r.rays);
    if (!crosshair.Got<TMsgEnemyOnTarget>().empty()) {
      EXPECT_EQ(crosshair.Got<TMsgEnemyOnTarget>()[0].mEntityId, -1);
      EXPECT_NEAR(crosshair.Got<TMsgEnemyOnTarget>()[0].mPoint.y, -5.75f, 1e-3f);
    }
    Manager()->CancelById(id);
    Tick();
  }
  EXPECT_EQ(Running<CActionPlayerLookAt>("look7"), nullptr);
}

// Answers the eye's question as not found, after the stand-in has answered it.
class Blindfold : public CWeakRefTarget {
 public:
  explicit Blindfold(CChannel* channel) { channel->RegisterCallback<TMsgGetEntityZonePos>(this, &Blindfold::On); }
  void On(const TMsgGetEntityZonePos* msg) { const_cast<TMsgGetEntityZonePos*>(msg)->mFound = false; }
};

TEST_F(WeaponActionsTest, TheStandInPlacesZonesOnLevelOnlyByTheirEntitysId) {
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  TMsgGetEntityZonePos byId;
  byId.mEntityId = foe->mId;
  byId.mZone = ZONE_CAMERA_EYE;
  LevelChannel()->SendMessage(byId);
  EXPECT_TRUE(byId.mFound);
  EXPECT_EQ(byId.mPosition, TVec(4, -4, kEye));
  // "The receiving entity" on the level's channel is none of them.
  TMsgGetEntityZonePos anyone;
  anyone.mZone = ZONE_CAMERA_EYE;
  LevelChannel()->SendMessage(anyone);
  EXPECT_FALSE(anyone.mFound);
  // On its own channel the entity answers for itself.
  foe->mChannel.SendMessage(anyone);
  EXPECT_TRUE(anyone.mFound);
  EXPECT_EQ(anyone.mPosition, TVec(4, -4, kEye));
}

TEST_F(WeaponActionsTest, ACrosshairWhosePublicationEndsItsEntityTouchesNothingAfter) {
  // The crosshair's listener ends the looking entity; the room of its look serves the next look
  // launched, whose first update must still cast its ray.
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  EndAndLaunch<TMsgEnemyOnTarget> ender;
  ender.Arm(LevelChannel(), LevelChannel(), shooter, foe, "look7");
  Recorder rays;
  rays.Listen<TMsgTracePhysicsRay>(LevelChannel(), "ray");
  ASSERT_GE(Launch("look7"), 0);
  shooter = nullptr;
  Ticks(2);
  ASSERT_GE(ender.launched, 0);
  u32 foeRays = 0;
  for (const TMsgTracePhysicsRay& r : rays.Got<TMsgTracePhysicsRay>()) foeRays += r.mIgnoredIds[0] == foe->mId;
  EXPECT_GE(foeRays, 1u);
}

TEST_F(WeaponActionsTest, ALookWhoseFacingOrderEndsItsEntityTouchesNothingAfter) {
  // The facing order's listener ends the looking entity; the look launched into its room starts
  // without a look time of its own, so its first look event turns nothing.
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  EndAndLaunch<TMsgMoveOrder> ender;
  ender.Arm(&shooter->mChannel, LevelChannel(), shooter, foe, "look");
  ASSERT_GE(Launch("look"), 0);
  Tick();
  Event(ACTION_EVENT_LOOK_AT);
  shooter = nullptr;
  ASSERT_GE(ender.launched, 0);
  auto* look = static_cast<CActionPlayerLookAt*>(ender.other->FindByName(CActionManager::TName("look")));
  ASSERT_NE(look, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  foe->mChannel.SendMessage(TMsgLookAtPoint{TVec(100, -4, kEye), 100000, 10.0f});
  TMsgActionEvent e;
  e.mEvent = ACTION_EVENT_LOOK_AT;
  foe->mChannel.SendMessage(e);
  EXPECT_FLOAT_EQ(look->GetHeading(), 0.0f);

  // A fixed direction's order likewise: the action launched into the room stays unfinished.
  CEntity* third = Create("foe", 0x30000000u, {-4, -4, 0});
  ASSERT_NE(third, nullptr);
  ender.other->CancelById(ender.launched);
  Tick();
  EndAndLaunch<TMsgMoveOrder> second;
  second.Arm(&foe->mChannel, LevelChannel(), foe, third, "accuracy");
  ASSERT_GE(ender.other->LaunchByName("turn", nullptr), 0);
  Tick();
  ASSERT_GE(second.launched, 0);
  const CAction* accuracy = second.other->FindByName(CActionManager::TName("accuracy"));
  ASSERT_NE(accuracy, nullptr);
  EXPECT_FALSE(accuracy->IsFinished());
}

TEST_F(WeaponActionsTest, NoEyeNoRay) {
  Blindfold blind(&shooter->mChannel);
  Recorder crosshair;
  crosshair.Listen<TMsgEnemyOnTarget>(LevelChannel(), "crosshair");
  Recorder rays;
  rays.Listen<TMsgTracePhysicsRay>(LevelChannel(), "ray");
  ASSERT_GE(Launch("look"), 0);
  Ticks(5);
  EXPECT_TRUE(crosshair.Got<TMsgEnemyOnTarget>().empty());
  EXPECT_TRUE(rays.Got<TMsgTracePhysicsRay>().empty());
}

TEST_F(WeaponActionsTest, LookDeltasPitchLimitsAndSensitivity) {
  Recorder orders;
  orders.Listen<TMsgMoveOrder>(&shooter->mChannel, "order");
  ASSERT_GE(Launch("look"), 0);
  auto* look = Running<CActionPlayerLookAt>("look");
  ASSERT_NE(look, nullptr);
  EXPECT_FALSE(look->IsVerticalAxisLocked());
  EXPECT_FLOAT_EQ(look->GetHeading(), 0.0f);
  Tick();
  // Without the map's lock the unlocked pair holds: 80 degrees up, 60 down.
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.0f, 2.0f, 0});
  EXPECT_NEAR(look->GetPitch(), 80.0f * 3.14159265f / 180.0f, 1e-5f);
  ASSERT_EQ(orders.Got<TMsgMoveOrder>().size(), 1u);
  EXPECT_EQ(orders.Got<TMsgMoveOrder>()[0].mType, TMsgMoveOrder::kFaceDirection);
  EXPECT_NEAR(orders.Got<TMsgMoveOrder>()[0].mC, std::sin(80.0f * 3.14159265f / 180.0f), 1e-5f);
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.0f, -4.0f, 0});
  EXPECT_NEAR(look->GetPitch(), -60.0f * 3.14159265f / 180.0f, 1e-5f);
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.0f, 1.0f, 0});

  // Zoomed to fov 40 of 60 without aiming: two thirds of the delta.
  const float pitch = look->GetPitch();
  SetStat(shooter, STAT_FOV, 40.0f);
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.3f, 0.3f, 0});
  EXPECT_NEAR(look->GetPitch() - pitch, 0.2f, 1e-5f);
  EXPECT_NEAR(look->GetHeading(), 0.2f, 1e-5f);
  // Aiming with a precision factor of 0.5: half.
  SetStat(shooter, STAT_AIM_PRECISION_FACTOR, 0.5f);
  shooter->mChannel.SendMessage(TMsgEntityAimChanged{shooter->mId, true, 6});
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.2f, 0.0f, 0});
  EXPECT_NEAR(look->GetHeading(), 0.3f, 1e-5f);
  // The heading turns round within a full turn.
  Event(ACTION_EVENT_LOOK_AT, false, -1, {14.0f, 0.0f, 0});
  EXPECT_NEAR(look->GetHeading(), std::fmod(0.3 + 7.0, 2 * 3.14159265358979), 1e-4f);
}

// The match configuration module's answer: the match is played in the given location.
class MatchConfigAnswer : public CWeakRefTarget {
 public:
  MatchConfigAnswer(CChannel* application, u32 location) : mLocation(location) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &MatchConfigAnswer::On);
  }
  void On(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig) msg->mConfig->mLocation = mLocation;
  }
  u32 mLocation;
};

TEST_F(WeaponActionsTest, AMapThatLocksTheVerticalAxisUsesTheLockedLimits) {
  std::filesystem::create_directories(mTmp / "data/levels");
  WriteFile("data/levels/locations.bin",
            "{ .locations [ { .name Yard .level { .scene \"scene.txt\" } }"
            "  { .name Tower .lock_vertical_axis true .level { .scene \"scene.txt\" } } ] }");
  ASSERT_TRUE(CLocationsRegistry::Get()->Load());
  for (u32 location : {0u, 1u}) {
    SCOPED_TRACE(location);
    MatchConfigAnswer answer(mApplication.get(), location);
    // The look starts from the motor's facing, which the previous round tilted: level again.
    TMsgMoveOrder level;
    level.mType = TMsgMoveOrder::kFaceDirection;
    level.mB = -1.0f;
    shooter->mChannel.SendMessage(level);
    const s32 id = Launch("look");
    ASSERT_GE(id, 0);
    auto* look = Running<CActionPlayerLookAt>("look");
    EXPECT_EQ(look->IsVerticalAxisLocked(), location == 1);
    Tick();
    // A delta taking the pitch to 1 radian stops at 45 degrees (0.785) where the map locks the
    // axis, at 1 radian (below 80 degrees) where it does not.
    Event(ACTION_EVENT_LOOK_AT, false, -1, {0.0f, 1.0f, 0});
    EXPECT_NEAR(look->GetPitch(), location == 1 ? 0.7853982f : 1.0f, 1e-5f);
    Event(ACTION_EVENT_LOOK_AT, false, -1, {0.0f, -2.0f, 0});
    EXPECT_NEAR(look->GetPitch(), location == 1 ? -0.5235988f : -1.0f, 1e-5f);
    Manager()->CancelById(id);
    Tick();
  }
}

TEST_F(WeaponActionsTest, RecoilClimbsToItsLimitAndComesBack) {
  SetStat(shooter, STAT_RECOIL_PER_BULLET, 2.0f);
  SetStat(shooter, STAT_MAX_RECOIL, 5.0f);
  ASSERT_GE(Launch("look"), 0);
  auto* look = Running<CActionPlayerLookAt>("look");
  Tick();
  const float deg = 3.14159265f / 180.0f;
  for (int i = 0; i < 3; ++i) shooter->mChannel.SendMessage(TMsgShoot{});
  // Two kicks of two degrees; the third would pass five and adds nothing.
  EXPECT_NEAR(look->GetPitch(), 4 * deg, 1e-6f);
  EXPECT_NEAR(look->GetRecoil(), 4 * deg, 1e-6f);
  Ticks(4);
  EXPECT_NEAR(look->GetRecoil(), 4 * deg, 1e-6f);
  Tick();  // the fifth update after the last shot gives back an eighth
  EXPECT_NEAR(look->GetRecoil(), 3.5f * deg, 1e-6f);
  EXPECT_NEAR(look->GetPitch(), 3.5f * deg, 1e-6f);
  Ticks(200);
  EXPECT_EQ(look->GetRecoil(), 0.0f);
  EXPECT_NEAR(look->GetPitch(), 0.0f, 1e-5f);
}

TEST_F(WeaponActionsTest, FixedDirectionTurnsOnceAndFinishes) {
  Recorder orders;
  orders.Listen<TMsgMoveOrder>(&shooter->mChannel, "order");
  ASSERT_GE(Launch("turn"), 0);
  Tick();
  ASSERT_EQ(orders.Got<TMsgMoveOrder>().size(), 1u);
  EXPECT_EQ(orders.Got<TMsgMoveOrder>()[0].mType, TMsgMoveOrder::kFaceDirection);
  EXPECT_FLOAT_EQ(orders.Got<TMsgMoveOrder>()[0].mA, 1.0f);
  Tick();
  EXPECT_EQ(Running<CActionPlayerLookAt>("turn"), nullptr);
  EXPECT_EQ(orders.Got<TMsgMoveOrder>().size(), 1u);
}

TEST_F(WeaponActionsTest, LookTargetsTurnTheViewAndOneEntityTargetHoldsItsTime) {
  ASSERT_GE(Launch("look"), 0);
  auto* look = Running<CActionPlayerLookAt>("look");
  Tick();
  CEntity* foe = Create("foe", 0x20000000u, {10, 0, 0});
  ASSERT_NE(foe, nullptr);
  shooter->mChannel.SendMessage(TMsgLookAtEntity{foe->mId, 0, 100000, 1000.0f});
  // A point while an entity is the target is ignored.
  shooter->mChannel.SendMessage(TMsgLookAtPoint{TVec(-10, 0, kEye), 100000, 1000.0f});
  Event(ACTION_EVENT_LOOK_AT);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Event(ACTION_EVENT_LOOK_AT);
  // The foe stands at +X: heading pi/2, reached at once at this turn speed.
  EXPECT_NEAR(look->GetHeading(), 3.14159265f / 2, 1e-4f);
  // Repeating the target and zone does not restart its time: 1 ms left runs out at the next event,
  // which still turns the view, and the target is gone after it.
  shooter->mChannel.SendMessage(TMsgLookAtEntity{-1, 0, 0, 0.0f});
  CEntity* other = Create("foe", 0x30000000u, {-10, 0, 0});
  shooter->mChannel.SendMessage(TMsgLookAtEntity{other->mId, 0, 1, 1000.0f});
  shooter->mChannel.SendMessage(TMsgLookAtEntity{other->mId, 0, 100000, 1000.0f});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_NEAR(std::fabs(look->GetHeading()), 3.14159265f / 2, 1e-4f);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.25f, 0.0f, 0});
  EXPECT_NEAR(std::fabs(look->GetHeading() - 0.25f), 3.14159265f / 2, 1e-4f);
}

TEST_F(WeaponActionsTest, ALookThatIsNoNumberLeavesTheViewWhereItWas) {
  ASSERT_GE(Launch("look"), 0);
  auto* look = Running<CActionPlayerLookAt>("look");
  Tick();
  Recorder orders;
  orders.Listen<TMsgMoveOrder>(&shooter->mChannel, "order");
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.5f, 0.25f, 0});
  const float nan = std::nanf(""), inf = INFINITY;
  for (const TVec& delta : {TVec(nan, 0, 0), TVec(0, nan, 0), TVec(inf, 0, 0), TVec(0, -inf, 0)}) {
    Event(ACTION_EVENT_LOOK_AT, false, -1, delta);
    EXPECT_FLOAT_EQ(look->GetHeading(), 0.5f);
    EXPECT_FLOAT_EQ(look->GetPitch(), 0.25f);
  }
  // A point target that is no number neither.
  shooter->mChannel.SendMessage(TMsgLookAtPoint{TVec(nan, 0, 0), 100000, 1000.0f});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_FLOAT_EQ(look->GetHeading(), 0.5f);
  // Nor a turn speed below 0, which would turn away from the target.
  shooter->mChannel.SendMessage(TMsgLookAtPoint{TVec(10, 0, kEye), 100000, -1000.0f});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_FLOAT_EQ(look->GetHeading(), 0.5f);
  // Nor one on the eye itself, which has no direction.
  shooter->mChannel.SendMessage(TMsgLookAtPoint{TVec(0, 0, kEye), 100000, 1000.0f});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_FLOAT_EQ(look->GetHeading(), 0.5f);
  EXPECT_FLOAT_EQ(look->GetPitch(), 0.25f);
  for (const TMsgMoveOrder& o : orders.Got<TMsgMoveOrder>())
    EXPECT_TRUE(std::isfinite(o.mA) && std::isfinite(o.mB) && std::isfinite(o.mC));
  // And a real delta after them still turns it.
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.25f, 0, 0});
  EXPECT_NE(look->GetHeading(), 0.5f);
}

TEST_F(WeaponActionsTest, ALookTargetsTimeRunsOutEvenWhenItCannotBeFound) {
  ASSERT_GE(Launch("look"), 0);
  auto* look = Running<CActionPlayerLookAt>("look");
  Tick();
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
  CEntity* foe = Create("foe", 0x20000000u, {10, 0, 0});
  ASSERT_NE(foe, nullptr);
  shooter->mChannel.SendMessage(TMsgLookAtEntity{foe->mId, 0, 20, 1000.0f});
  Event(ACTION_EVENT_LOOK_AT);
  // The target goes before its 20 ms are over: its time still runs out, and a point is taken after.
  LevelChannel()->SendMessage(TMsgDestroyEntity{foe->mId, foe->GetType()});
  for (int i = 0; i < 6; ++i) {
    pause();
    Event(ACTION_EVENT_LOOK_AT);
  }
  shooter->mChannel.SendMessage(TMsgLookAtPoint{TVec(-10, 0, kEye), 100000, 100000.0f});
  pause();
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_NEAR(WrapAngle(look->GetHeading()), -3.14159265f / 2, 1e-3f);
  // The most negative duration a message can carry ends the target at the next event.
  shooter->mChannel.SendMessage(TMsgLookAtEntity{shooter->mId, 0, -2147483647 - 1, 1000.0f});
  pause();
  Event(ACTION_EVENT_LOOK_AT);
  shooter->mChannel.SendMessage(TMsgLookAtPoint{TVec(10, 0, kEye), 100000, 100000.0f});
  pause();
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_NEAR(WrapAngle(look->GetHeading()), 3.14159265f / 2, 1e-3f);
}

TEST_F(WeaponActionsTest, TheAutoTargetStandsInForTheRay) {
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  Recorder crosshair;
  crosshair.Listen<TMsgEnemyOnTarget>(LevelChannel(), "crosshair");
  Recorder rays;
  rays.Listen<TMsgTracePhysicsRay>(LevelChannel(), "ray");
  ASSERT_GE(Launch("look10"), 0);
  shooter->mChannel.SendMessage(TMsgSetAutotarget{foe, 0});
  Ticks(3);
  // Every update names the auto-target at its zone, and no ray is cast.
  ASSERT_EQ(crosshair.Got<TMsgEnemyOnTarget>().size(), 3u);
  EXPECT_EQ(crosshair.Got<TMsgEnemyOnTarget>()[2].mEntityId, foe->mId);
  EXPECT_EQ(crosshair.Got<TMsgEnemyOnTarget>()[2].mZone, 0);
  EXPECT_EQ(crosshair.Got<TMsgEnemyOnTarget>()[2].mPoint, TVec(4, -4, kEye));
  EXPECT_TRUE(rays.Got<TMsgTracePhysicsRay>().empty());
  TMsgQueryEnemyOnTarget query;
  shooter->mChannel.SendMessage(query);
  EXPECT_TRUE(query.mFound);
  EXPECT_EQ(query.mTarget.mEntityId, foe->mId);
  // Without it, the ray again.
  shooter->mChannel.SendMessage(TMsgSetAutotarget{nullptr, -1});
  Tick();
  EXPECT_EQ(rays.Got<TMsgTracePhysicsRay>().size(), 1u);
}

TEST_F(WeaponActionsTest, AnAutoTargetZoneNobodyPlacesLeavesItToTheRay) {
  // Nothing places a head yet: the crosshair must not name the world's origin as the head.
  CEntity* foe = Create("foe", 0x20000000u, {0, -4, 0});
  ASSERT_NE(foe, nullptr);
  Recorder crosshair;
  crosshair.Listen<TMsgEnemyOnTarget>(LevelChannel(), "crosshair");
  ASSERT_GE(Launch("look"), 0);
  shooter->mChannel.SendMessage(TMsgSetAutotarget{foe, 4});
  Tick();
  ASSERT_EQ(crosshair.Got<TMsgEnemyOnTarget>().size(), 1u);
  EXPECT_NE(crosshair.Got<TMsgEnemyOnTarget>()[0].mPoint, TVec());
  EXPECT_EQ(crosshair.Got<TMsgEnemyOnTarget>()[0].mZone, -1);
}

TEST_F(WeaponActionsTest, AutocentreWaitsForTheTouchToEnd) {
  ASSERT_GE(Launch("look_centred"), 0);
  auto* look = Running<CActionPlayerLookAt>("look_centred");
  Tick();
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  Event(ACTION_EVENT_LOOK_AT_BEGIN);
  EXPECT_EQ(look->GetAutocenterCountdown(), -1);
  Event(ACTION_EVENT_LOOK_AT, false, -1, {0.0f, 0.5f, 0});
  pause();
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_FLOAT_EQ(look->GetPitch(), 0.5f);  // touching: no autocentre
  Event(ACTION_EVENT_LOOK_AT_END);
  // 100 ms of wait are 3 look events; then each event eases the pitch towards the horizon by the
  // share of the autocentre time that passed since the last one.
  EXPECT_EQ(look->GetAutocenterCountdown(), 3);
  for (int i = 0; i < 3; ++i) Event(ACTION_EVENT_LOOK_AT);
  EXPECT_EQ(look->GetAutocenterCountdown(), 0);
  EXPECT_FLOAT_EQ(look->GetPitch(), 0.5f);
  pause();
  Event(ACTION_EVENT_LOOK_AT);
  EXPECT_LT(look->GetPitch(), 0.5f * 0.85f);
  EXPECT_GE(look->GetPitch(), 0.0f);
}

// ---- aiming and accuracy ----

TEST_F(WeaponActionsTest, AZoomWhoseViewEndsItsEntityTouchesNothingAfter) {
  // The zoom's end sets the view; what hears the field of view may end the entity.
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  EndAndLaunch<TMsgSetStat> ender;
  ender.when = [](const TMsgSetStat& m) { return m.mStatId == STAT_FOV; };
  ender.Arm(&shooter->mChannel, LevelChannel(), shooter, foe, "accuracy");
  ASSERT_GE(Launch("aim"), 0);
  Tick();
  Event(ACTION_EVENT_AIM, true);
  Ticks(8);
  shooter = nullptr;
  ASSERT_GE(ender.launched, 0);
  const CAction* accuracy = ender.other->FindByName(CActionManager::TName("accuracy"));
  ASSERT_NE(accuracy, nullptr);
  EXPECT_FALSE(accuracy->IsFinished());
  EXPECT_EQ(accuracy->GetState(), 0);
}

TEST_F(WeaponActionsTest, AimZoomsInStepByStepAndOut) {
  Recorder aim;
  aim.Listen<TMsgEntityAimChanged>(&shooter->mChannel, "aim");
  ASSERT_GE(Launch("aim"), 0);
  Tick();
  Event(ACTION_EVENT_AIM, true);
  ASSERT_EQ(aim.Got<TMsgEntityAimChanged>().size(), 1u);
  EXPECT_TRUE(aim.Got<TMsgEntityAimChanged>()[0].mAiming);
  EXPECT_EQ(aim.Got<TMsgEntityAimChanged>()[0].mTicks, 6);
  for (int i = 1; i <= 5; ++i) {
    Tick();
    EXPECT_NEAR(Stat(STAT_FOV), 60.0f - 5.0f * i, 1e-4f);
  }
  Tick();
  EXPECT_EQ(Stat(STAT_FOV), 30.0f);
  EXPECT_EQ(Stat(STAT_CAMERA_DISTANCE), 3.0f);
  EXPECT_EQ(Running<CActionAim>("aim")->GetState(), CActionAim::STATE_AIMING);
  Event(ACTION_EVENT_AIM, false);
  EXPECT_EQ(aim.Got<TMsgEntityAimChanged>().back().mTicks, 3);
  Ticks(3);
  EXPECT_EQ(Stat(STAT_FOV), 60.0f);
  EXPECT_EQ(Stat(STAT_CAMERA_DISTANCE), 6.0f);
  Tick();
  EXPECT_EQ(Running<CActionAim>("aim"), nullptr);

  // Cancelled while entering: the idle view at once, and "not aiming" in no time.
  const s32 id = Launch("aim");
  Tick();
  Event(ACTION_EVENT_AIM, true);
  Ticks(2);
  Manager()->CancelById(id);
  EXPECT_EQ(Stat(STAT_FOV), 60.0f);
  EXPECT_EQ(Stat(STAT_CAMERA_DISTANCE), 6.0f);
  EXPECT_FALSE(aim.Got<TMsgEntityAimChanged>().back().mAiming);
  EXPECT_EQ(aim.Got<TMsgEntityAimChanged>().back().mTicks, 0);
  Tick();

  // Transitions shorter than a tick take the whole way in one update instead of dividing by zero.
  SetStat(shooter, STAT_ENTER_AIM_TIME, 0.01f);
  SetStat(shooter, STAT_FOV_AIM, 60.0f);
  ASSERT_GE(Launch("aim"), 0);
  auto* quick = Running<CActionAim>("aim");
  EXPECT_EQ(quick->GetFovStepIn(), 0.0f);
  EXPECT_EQ(quick->GetCameraStepIn(), -3.0f);
  Tick();
  Event(ACTION_EVENT_AIM, true);
  Tick();
  EXPECT_EQ(quick->GetState(), CActionAim::STATE_AIMING);
  EXPECT_EQ(Stat(STAT_CAMERA_DISTANCE), 3.0f);
}

TEST_F(WeaponActionsTest, AccuracyFollowsPostureAndTheHeadTarget) {
  struct Stat2 {
    u32 id;
    float v;
  };
  for (const Stat2& s : {Stat2{STAT_ACCURACY, 1}, Stat2{STAT_CROUCH_ACCURACY, 2}, Stat2{STAT_AIM_ACCURACY, 3},
                         Stat2{STAT_MOVE_ACCURACY, 4}, Stat2{STAT_MOVE_CROUCH_ACCURACY, 5},
                         Stat2{STAT_MOVE_AIM_ACCURACY, 6}})
    SetStat(shooter, s.id, s.v);
  ASSERT_GE(Launch("accuracy"), 0);
  struct Row {
    bool aim, crouch, move;
    float expected;
  } rows[] = {{false, false, false, 1}, {false, true, false, 2}, {true, true, false, 3},
              {false, false, true, 4},  {false, true, true, 5},  {true, true, true, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    shooter->mChannel.SendMessage(TMsgEntityAimChanged{shooter->mId, r.aim, 0});
    shooter->mChannel.SendMessage(TMsgEntityCrouchChanged{u32(shooter->mId), u8(r.crouch)});
    TMsgEntityMoved moved;
    moved.mVelocity = r.move ? TVec(0, 0.1f, 0) : TVec();
    shooter->mChannel.SendMessage(moved);
    Tick();
    EXPECT_EQ(Stat(STAT_CURRENT_ACCURACY), r.expected);
  }
  // Standing still, not aiming; a negative accuracy counts as none.
  shooter->mChannel.SendMessage(TMsgEntityAimChanged{shooter->mId, false, 0});
  shooter->mChannel.SendMessage(TMsgEntityCrouchChanged{u32(shooter->mId), 0});
  shooter->mChannel.SendMessage(TMsgEntityMoved{});
  SetStat(shooter, STAT_ACCURACY, -2.0f);
  Tick();
  EXPECT_EQ(Stat(STAT_CURRENT_ACCURACY), 0.0f);

  // The auto-target on a head: 1/30 + 29/30 x 3 at the first tick, back to 1 at the thirtieth.
  SetStat(shooter, STAT_ACCURACY, 1.0f);
  SetStat(shooter, STAT_HEADSHOT_ACCURACY, 3.0f);
  SetStat(shooter, STAT_HEADSHOT_ACCURACY_RECOVERY_TIME, 1.0f);
  CEntity* foe = Create("foe", 0x20000000u);
  shooter->mChannel.SendMessage(TMsgSetAutotarget{foe, 4});
  Tick();
  EXPECT_NEAR(Stat(STAT_CURRENT_ACCURACY), 1.0f / 30 + 29.0f / 30 * 3, 1e-5f);
  EXPECT_NEAR(Stat(STAT_CURRENT_ACCURACY), 2.93f, 0.01f);
  shooter->mChannel.SendMessage(TMsgSetAutotarget{foe, 4});  // still on the head: no restart
  Ticks(29);
  EXPECT_FLOAT_EQ(Stat(STAT_CURRENT_ACCURACY), 1.0f);
  Ticks(3);
  EXPECT_FLOAT_EQ(Stat(STAT_CURRENT_ACCURACY), 1.0f);
}

// ---- reloading ----

TEST_F(WeaponActionsTest, ReloadTimesAddTheirParts) {
  Equip(rifle);
  SetAmmo(rifle, 4.0f);
  Recorder reloads;
  reloads.Listen<TMsgReload>(&shooter->mChannel, "reload");
  for (float speed : {1.0f, 2.0f}) {
    SCOPED_TRACE(speed);
    SetStat(shooter, STAT_RELOAD_SPEED_MODIFIER, speed);
    reloads.Clear();
    ASSERT_GE(Launch("reload"), 0);
    Tick();
    ASSERT_EQ(reloads.Got<TMsgReload>().size(), 1u);
    EXPECT_EQ(reloads.Got<TMsgReload>()[0].mFrames, speed == 1.0f ? 51 : 25);
    EXPECT_EQ(reloads.Got<TMsgReload>()[0].mState, CActionReload::PHASE_RELOAD);
    Ticks(speed == 1.0f ? 49 : 23);
    EXPECT_EQ(reloads.Got<TMsgReload>().size(), 1u);
    Tick();
    // A clip weapon ends its "on_end" reload with phase 2, which fills the magazine.
    ASSERT_EQ(reloads.Got<TMsgReload>().size(), 2u);
    EXPECT_EQ(reloads.Got<TMsgReload>()[1].mState, CActionReload::PHASE_END);
    EXPECT_FLOAT_EQ(Item(rifle)->GetStat(STAT_CURRENT_AMMO, -1), 10.0f);
    EXPECT_FLOAT_EQ(Stat(STAT_CURRENT_AMMO), 10.0f);
    SetAmmo(rifle, 4.0f);
    Tick();
  }
  // Checked: a full magazine, or none in reserve, refuses the launch.
  SetAmmo(rifle, 10.0f);
  EXPECT_EQ(Launch("reload"), -1);
  SetAmmo(rifle, 3.0f, 0.0f);
  EXPECT_EQ(Launch("reload"), -1);
  // Not checked, the announced phase says there is nothing to load.
  SetStat(shooter, STAT_RELOAD_SPEED_MODIFIER, 1.0f);
  reloads.Clear();
  ASSERT_GE(Launch("reload_plain"), 0);
  Tick();
  ASSERT_EQ(reloads.Got<TMsgReload>().size(), 2u);
  EXPECT_EQ(reloads.Got<TMsgReload>()[0].mState, CActionReload::PHASE_START);
  EXPECT_EQ(reloads.Got<TMsgReload>()[0].mValue, 3);
  EXPECT_EQ(reloads.Got<TMsgReload>()[1].mState, CActionReload::PHASE_COMPLETE);
  EXPECT_EQ(reloads.Got<TMsgReload>()[1].mFrames, 36);
}

TEST_F(WeaponActionsTest, AReloadWhoseEndEndsItsEntityTouchesNothingAfter) {
  // What hears the end of a reload may end the entity, and the reload with it: its room then serves
  // the next action launched, which the reload must leave alone.
  Equip(rifle);
  SetAmmo(rifle, 4.0f);
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  EndAndLaunch<TMsgReload> ender;
  ender.when = [](const TMsgReload& r) { return r.mState == CActionReload::PHASE_END; };
  ender.Arm(&shooter->mChannel, LevelChannel(), shooter, foe, "accuracy");
  ASSERT_GE(Launch("reload"), 0);
  Ticks(60);
  ASSERT_GE(ender.launched, 0);
  const CAction* accuracy = ender.other->FindByName(CActionManager::TName("accuracy"));
  ASSERT_NE(accuracy, nullptr);
  EXPECT_FALSE(accuracy->IsFinished());
  shooter = nullptr;
}

TEST_F(WeaponActionsTest, ShellByShellUntilFullOrInterrupted) {
  Equip(scatter);
  // Two shells missing, eight in reserve: 36 + 15 ticks for the first, 15 for the second.
  SetAmmo(scatter, 2.0f, 8.0f);
  Recorder reloads;
  reloads.Listen<TMsgReload>(&shooter->mChannel, "reload");
  ASSERT_GE(Launch("reload_shells"), 0);
  Ticks(52);
  std::vector<s32> phases;
  for (const TMsgReload& r : reloads.Got<TMsgReload>()) phases.push_back(r.mState);
  EXPECT_EQ(phases, (std::vector<s32>{1, 2, 1}));
  EXPECT_EQ(reloads.Got<TMsgReload>()[2].mFrames, 15);
  Ticks(15);
  phases.clear();
  for (const TMsgReload& r : reloads.Got<TMsgReload>()) phases.push_back(r.mState);
  EXPECT_EQ(phases, (std::vector<s32>{1, 2, 1, 2}));
  EXPECT_FLOAT_EQ(Stat(STAT_CURRENT_AMMO), 4.0f);
  Tick();
  EXPECT_EQ(Running<CActionReload>("reload_shells"), nullptr);

  // The interrupting event lets the shell under way finish, then ends the reload.
  SetAmmo(scatter, 1.0f, 8.0f);
  reloads.Clear();
  ASSERT_GE(Launch("reload_shells"), 0);
  Ticks(10);
  Event(7);  // "cancel_shoot"
  Ticks(60);
  phases.clear();
  for (const TMsgReload& r : reloads.Got<TMsgReload>()) phases.push_back(r.mState);
  EXPECT_EQ(phases, (std::vector<s32>{1, 2}));
  EXPECT_FLOAT_EQ(Stat(STAT_CURRENT_AMMO), 2.0f);
}

TEST_F(WeaponActionsTest, APumpNeedsARound) {
  Equip(pump);
  SetAmmo(pump, 0.0f);
  EXPECT_EQ(Launch("pump_cycle"), -1);
  SetAmmo(pump, 1.0f);
  Recorder reloads;
  reloads.Listen<TMsgReload>(&shooter->mChannel, "reload");
  ASSERT_GE(Launch("pump_cycle"), 0);
  Tick();
  ASSERT_EQ(reloads.Got<TMsgReload>().size(), 1u);
  EXPECT_EQ(reloads.Got<TMsgReload>()[0].mState, CActionReload::PHASE_PUMP);
  EXPECT_EQ(reloads.Got<TMsgReload>()[0].mFrames, 15);
}

// ---- swapping ----

TEST_F(WeaponActionsTest, SwapsTakeTheirTimeAndChooseInSlotOrder) {
  Equip(rifle);
  SetStat(shooter, STAT_SWAP_WEAPON_SPEED_MODIFIER, 2.0f);
  Recorder swaps;
  swaps.Listen<TMsgSwapWeapon>(&shooter->mChannel, "swap");
  Recorder events;
  events.Listen<TMsgActionEvent>(&shooter->mChannel, "event");
  ASSERT_GE(Launch("swap_up"), 0);
  EXPECT_EQ(Running<CActionEquip>("swap_up")->ChooseTarget(), scatter);
  Tick();
  ASSERT_EQ(swaps.Got<TMsgSwapWeapon>().size(), 2u);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[0].mFrames, 0);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[0].mState, 1);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[0].mOldItem, rifle);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[0].mNewItem, scatter);
  // 0.4 s and 0.2 s at twice the speed: 6 + 3 ticks.
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[1].mFrames, 9);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[1].mState, 2);
  ASSERT_EQ(events.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(events.Got<TMsgActionEvent>()[0].mEvent, ACTION_EVENT_WEAPON_EQUIPPED);
  EXPECT_EQ(events.Got<TMsgActionEvent>()[0].mValue, scatter);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), scatter);
  EXPECT_EQ(Manager()->GetProperty(CActionManager::TName("prev_weapon_id"), 0), u32(rifle));
  Ticks(8);
  EXPECT_NE(Running<CActionEquip>("swap_up"), nullptr);
  Ticks(2);
  EXPECT_EQ(Running<CActionEquip>("swap_up"), nullptr);

  // The remembered weapon comes back before the one the description names.
  ASSERT_GE(Launch("equip_previous"), 0);
  Ticks(3);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), rifle);

  // With ammunition required, an empty weapon is passed over.
  SetAmmo(scatter, 0.0f, 0.0f);
  ASSERT_GE(Launch("swap_loaded"), 0);
  EXPECT_EQ(Running<CActionEquip>("swap_loaded")->ChooseTarget(), pump);
  Ticks(3);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), pump);

  // The weapon in hand equips at once, without a swap.
  ASSERT_GE(Launch("equip_rifle"), 0);
  Ticks(3);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), rifle);
  swaps.Clear();
  ASSERT_GE(Launch("equip_rifle"), 0);
  Ticks(3);
  EXPECT_TRUE(swaps.Got<TMsgSwapWeapon>().empty());
  EXPECT_EQ(Running<CActionEquip>("equip_rifle"), nullptr);
}

TEST_F(WeaponActionsTest, ARememberedWeaponThatIsGoneIsPassedOver) {
  Equip(rifle);
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  // The remembered id names something the inventory does not hold: the named weapon is chosen.
  for (s32 gone : {foe->mId, 0x7ABCDEF}) {
    SCOPED_TRACE(gone);
    Manager()->SetProperty(CActionManager::TName("prev_weapon_id"), u32(gone));
    ASSERT_GE(Launch("equip_previous"), 0);
    EXPECT_EQ(Running<CActionEquip>("equip_previous")->ChooseTarget(), pump);
    Ticks(3);
    EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), pump);
    Equip(rifle);
  }
}

TEST_F(WeaponActionsTest, ASwapNamingAnotherWeaponRestarts) {
  Equip(rifle);
  Recorder swaps;
  swaps.Listen<TMsgSwapWeapon>(&shooter->mChannel, "swap");
  ASSERT_GE(Launch("swap_up"), 0);
  Tick();
  ASSERT_EQ(swaps.Got<TMsgSwapWeapon>().size(), 2u);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[1].mFrames, 18);
  Ticks(3);
  Event(ACTION_EVENT_SWAP_WEAPON_UP, false, pump);
  Ticks(2);
  ASSERT_EQ(swaps.Got<TMsgSwapWeapon>().size(), 4u);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[2].mNewItem, pump);
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>()[2].mOldItem, scatter);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), pump);
}

TEST_F(WeaponActionsTest, ASwapEventNamingWhatTheInventoryDoesNotHoldIsIgnored) {
  Equip(rifle);
  CEntity* foe = Create("foe", 0x20000000u, {4, -4, 0});
  ASSERT_NE(foe, nullptr);
  Recorder swaps;
  swaps.Listen<TMsgSwapWeapon>(&shooter->mChannel, "swap");
  ASSERT_GE(Launch("swap_up"), 0);
  Tick();
  ASSERT_EQ(swaps.Got<TMsgSwapWeapon>().size(), 2u);
  for (s32 stranger : {foe->mId, 0x7ABCDEF}) Event(ACTION_EVENT_SWAP_WEAPON_UP, false, stranger);
  Ticks(20);
  // The swap ran its course to the weapon it chose; nothing restarted it.
  EXPECT_EQ(swaps.Got<TMsgSwapWeapon>().size(), 2u);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), scatter);
  EXPECT_EQ(Running<CActionEquip>("swap_up"), nullptr);
}

TEST_F(WeaponActionsTest, PuttingAwayAndSelecting) {
  // Nothing in hand: "select_weapon" asks to go back to the previous weapon.
  Recorder events;
  events.Listen<TMsgActionEvent>(&shooter->mChannel, "event");
  ASSERT_GE(Launch("select"), 0);
  Tick();
  ASSERT_EQ(events.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(events.Got<TMsgActionEvent>()[0].mEvent, ACTION_EVENT_SWITCH_TO_PREV_WEAPON);
  Equip(rifle);
  ASSERT_GE(Launch("select"), 0);
  Tick();
  ASSERT_EQ(events.Got<TMsgActionEvent>().size(), 2u);
  EXPECT_EQ(events.Got<TMsgActionEvent>()[1].mEvent, ACTION_EVENT_RELOAD_WEAPON);

  ASSERT_GE(Launch("put_away"), 0);
  Ticks(3);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), -1);
}

TEST_F(WeaponActionsTest, DescriptionsRefuseWhatTheyCannotUse) {
  ActionInfoMaker make;
  GetStatId("t1");
  struct Row {
    const char* text;
    bool loads;
  } rows[] = {
      {"{ .type shoot }", false},
      {"{ .type shoot .shoot_origin elbow }", false},
      {"{ .type shoot .shoot_origin head .origin_offset [ 1 2 ] }", false},
      {"{ .type shoot .shoot_origin head .origin_offset [ 1 2 3 ] }", true},
      {"{ .type reload }", false},
      {"{ .type reload .stat_time [ ] }", false},
      {"{ .type reload .stat_time [ t1 t1 t1 ] }", true},
      {"{ .type reload .stat_time [ t1 t1 t1 t1 ] }", false},
      {"{ .type reload .stat_time \"t1\" }", true},
      {"{ .type reload .stat_time [ t1 \"t1\" ] .reload \"on_end\" }", true},
      {"{ .type reload .stat_time [ t1 12 ] }", false},
      {"{ .type reload .stat_time t1 .reload sideways }", false},
      {"{ .type reload .stat_time t1 .interrupted_by nothing_at_all }", false},
      {"{ .type equip }", false},
      {"{ .type equip .action juggle }", false},
      {"{ .type equip .action equip_weapon .weapon_name \"\" }", false},
      {"{ .type equip .action swap_weapon_up .stat_time [ t1 t1 t1 t1 ] }", false},
      {"{ .type equip .action swap_weapon_up }", true},
      {"{ .type player_lookat .look_at_dir [ 0 0 0 ] }", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(make.Create(r.text) != nullptr, r.loads);
  }
  auto* shoot = static_cast<CActionInfoShoot*>(make.Create("{ .type shoot .shoot_origin head .origin_offset [ 0.1 0.2 0.3 ] }"));
  EXPECT_EQ(shoot->mOriginOffset, TVec(-0.1f, -0.2f, 0.3f));
  auto* look = static_cast<CActionInfoPlayerLookAt*>(make.Create("{ .type player_lookat .look_at_dir [ 0 0 0 ] .crosshair_check_freq -3 }"));
  EXPECT_FALSE(look->mHasLookDirection);
  EXPECT_EQ(look->mCrosshairChecksPerSecond, 1);
}


}  // namespace
}  // namespace qoz::test
