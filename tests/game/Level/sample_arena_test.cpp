// The game's own deathmatch arena in data/: its location, scene, physics and placed objects load
// through the level, its physics builds in a physics universe, and its entities file comes back the
// same through the writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Actions/CAction.h"
#include "Actions/CActionAIStateMachine.h"
#include "Actions/CActionInfo.h"
#include "Actions/CActionManager.h"
#include "Actions/ActionNames.h"
#include "Data/CLocationsRegistry.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/BotMessages.h"
#include "Level/CAreaKnowledgeSystem.h"
#include "Level/CBotManager.h"
#include "LevelFixture.h"
#include "SampleArenaFixture.h"
#include "Level/NetMessages.h"
#include "Nav/CRcNavMesh.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyGroup.h"
#include "phy/phyUniverse.h"
#include "res/ResFile.h"
#include "support/MessageRecorder.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;

TEST_F(SampleArena, LoadsThroughTheLevel) {
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  ASSERT_TRUE(locations->Load());
  const CLocationDesc* arena = locations->FindLocation("InkpotArena");
  ASSERT_NE(arena, nullptr);
  const CLevelDesc* desc = arena->GetLevelDesc();
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->GetName().c_str(), "InkpotArena");

  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), desc, nullptr));
  FlushLoading(10);
  const CLevelCarpet* carpet = level->GetComponent<CLevelCarpet>();
  ASSERT_TRUE(carpet->IsSceneLoaded()) << (carpet->GetFailure() ? carpet->GetFailure() : "");
  // Its floor, walls and cover, and the group its entities' presentations asked for.
  EXPECT_EQ(carpet->GetSceneGroupCount(), 4u);
  EXPECT_EQ(carpet->GetSceneTriggerCount(), 2u);
  EXPECT_EQ(carpet->GetPhysicsNodeCount(), 8u);
  // Its floor is level geometry to rays and capsules.
  TMsgTracePhysicsRay down;
  down.mFrom = GVec3<float>(-6.0f, 6.0f, 5.0f);
  down.mTo = GVec3<float>(-6.0f, 6.0f, -5.0f);
  LevelChannel()->SendMessage(down);
  EXPECT_TRUE(down.mHit);
  EXPECT_EQ(down.mHitEntityId, -1);
  EXPECT_NEAR(down.mHitPoint.z, 0.0f, 1e-3f);
  TMsgQueryPhysicsCapsule feet;
  feet.mPosition = GVec3<float>(-6.0f, 6.0f, 0.5f);
  feet.mAxis = GVec3<float>(0.0f, 0.0f, 1.0f);
  feet.mLength = 1.0f;
  feet.mRadius = 0.4f;
  LevelChannel()->SendMessage(feet);
  EXPECT_TRUE(feet.mHit);
  EXPECT_NEAR(feet.mPoint.z, 0.0f, 0.2f);
  // The navigation mesh, with the platform's four drop links.
  const CRcNavMesh* nav = level->GetComponent<CRcNavMesh>();
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(nav->IsLoaded());
  EXPECT_EQ(nav->GetJumpDownLinkCount(), 4u);

  CEntityMgr* mgr = level->GetEntityMgr();
  ASSERT_EQ(mgr->GetEntityCount(), 12u);
  dtl::vector<const CEntity*> spawns;
  mgr->GetEntitiesOfType(ENTITY_TYPE_SPAWN_POINT, &spawns);
  ASSERT_EQ(spawns.size(), 4u);
  std::map<float, int> factions;
  for (const CEntity* s : spawns) ++factions[s->GetStat(GetStatId("faction"), -1.0f)];
  EXPECT_EQ(factions, (std::map<float, int>{{0.0f, 2}, {1.0f, 2}}));

  // The handshake runs on to play, and the level ticks.
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);
  ASSERT_TRUE(level->IsTicking());
  for (u32 t = 0; t < 30; ++t) LevelChannel()->SendMessage(TMsgOnTick{t, LevelTickTimeMs(t)});
  EXPECT_EQ(level->GetCurrentTick(), 29u);

  // The placed objects come back the same through the writer.
  ASSERT_TRUE(mgr->SaveLevelEntities(resFileId("arena_saved.bin")));
  res::CRes saved;
  ASSERT_TRUE(res::LoadResFile(resFileId("arena_saved.bin"), saved));
  CLevel other;
  ASSERT_TRUE(other.Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  ASSERT_TRUE(other.GetEntityMgr()->CreateLevelEntities(resLock(&saved)));
  EXPECT_EQ(other.GetEntityMgr()->GetEntityCount(), 12u);
  for (const char* name : {"west_spawn_point_a1", "east_spawn_point_b2", "barrel_west", "centre_marker", "area_platform"}) {
    SCOPED_TRACE(name);
    const CEntityMgr::TEntityDesc* a = mgr->FindLevelEntityDesc(name);
    const CEntityMgr::TEntityDesc* b = other.GetEntityMgr()->FindLevelEntityDesc(name);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->mDescription->mType, b->mDescription->mType);
    EXPECT_EQ(a->mPlacement.mPosition.x, b->mPlacement.mPosition.x);
    EXPECT_EQ(a->mPlacement.mPosition.y, b->mPlacement.mPosition.y);
    EXPECT_EQ(a->mPlacement.mDirection.x, b->mPlacement.mDirection.x);
    EXPECT_EQ(a->mPlacement.mOrientation.w, b->mPlacement.mOrientation.w);
  }
}

// Each character takes the action files its description names, the section of its own type, every
// entry loaded; the level's action step reaches each manager.
TEST_F(SampleArena, CharactersTakeTheirActions) {
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  struct Row {
    const char* desc;
    u32 infos;
    const char* some;
    // What the creation event launched: life support, look, accuracy, the first weapon drawn, for the
    // local fighter the stick's move and the aiming help, the network relays (senders on this
    // device's fighter, receivers on another's), for the bot its brain.
    u32 running;
  };
  const Row rows[] = {
      {"quill_fighter", 16, "next_weapon", 9}, {"remote_fighter", 5, "move_in", 4}, {"ink_bot", 10, "brain", 5}};
  std::vector<CActionManager*> managers;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.desc);
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, r.desc, sizeof msg.mDescName - 1);
    LevelChannel()->SendMessage(msg);
    CEntity* entity = level->GetEntityMgr()->FindEntity(msg.mEntityId);
    ASSERT_NE(entity, nullptr);
    CActionManager* manager = entity->GetComponent<CActionManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetInfos()->GetCount(), r.infos);
    const CActionInfo* info = manager->GetInfos()->FindByName(r.some);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(std::string(info->GetSourceName()).find("data/actions/"), std::string::npos);
    EXPECT_EQ(manager->GetActionCount(), r.running);
    EXPECT_TRUE(manager->IsRunningByName(CActionManager::TName("life")));
    managers.push_back(manager);
  }
  // Every action type the sample characters name is built: none is reported missing.
  for (const auto& report : mAsserts.Reports())
    EXPECT_EQ(report.message.find("action type"), std::string::npos) << report.message;

  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  ASSERT_TRUE(level->IsTicking());
  LevelChannel()->SendMessage(TMsgOnTick{12, LevelTickTimeMs(12)});
  for (CActionManager* m : managers) EXPECT_EQ(m->GetTick(), 12);
}

// The fighter's stick: each "movement" event moves it along its facing at once and on the ticks
// that follow.
TEST_F(SampleArena, AFightersStickMovesIt) {
  CEntity* fighter = NewLevelWithFighter();
  ASSERT_NE(fighter, nullptr);
  Recorder orders;
  orders.Listen<TMsgMoveOrder>(&fighter->mChannel, "order");
  auto stick = [&](float x, float y) {
    TMsgActionEvent e;
    e.mEvent = 0;
    e.mPlacement.mPosition = GVec3<float>(x, y, 0.0f);
    fighter->mChannel.SendMessage(e);
  };
  u32 tick = 0;
  auto directions = [&]() {
    u32 n = 0;
    for (const TMsgMoveOrder& o : orders.Got<TMsgMoveOrder>()) n += o.mType == TMsgMoveOrder::kDirection;
    return n;
  };
  for (int i = 0; i < 3; ++i) {
    stick(1.0f, 0.0f);
    EntitiesChannel()->SendMessage(TMsgUpdateActions{++tick, 0});
  }
  EXPECT_GE(directions(), 3u);
}

// The fighter's rotation drag: the start launches the turn, the drag turns it (and feeds the
// dizziness), the finish eases it back to where it faced.
TEST_F(SampleArena, AFightersRotationDragTurnsItAndEasesBack) {
  CEntity* fighter = NewLevelWithFighter();
  ASSERT_NE(fighter, nullptr);
  CActionManager* manager = fighter->GetComponent<CActionManager>();
  auto event = [&](s32 kind, float value) {
    TMsgActionEvent e;
    e.mEvent = kind;
    e.mPlacement.mPosition = GVec3<float>(value, 0.0f, 0.0f);
    fighter->mChannel.SendMessage(e);
  };
  event(46, 0.0f);
  ASSERT_TRUE(manager->IsRunningByName(CActionManager::TName("turn")));
  event(45, -0.5f);
  EXPECT_TRUE(manager->IsRunningByName(CActionManager::TName("dizzy")));
  event(47, 0.0f);
  u32 tick = 0;
  while (tick < 60 && manager->IsRunningByName(CActionManager::TName("turn"))) {
    EntitiesChannel()->SendMessage(TMsgUpdateActions{++tick, 0});
  }
  EXPECT_FALSE(manager->IsRunningByName(CActionManager::TName("turn")));
  EXPECT_LT(tick, 10u);
}

// The arena's explosives: a thrown grenade bursts when its fuse ends; a barrel shot to pieces bursts
// in the name of whoever broke it.
TEST_F(SampleArena, AGrenadesFuseAndABarrelsDeathSetThemOff) {
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  Recorder blasts;
  blasts.Listen<TMsgExplosion>(LevelChannel(), "blast");
  auto create = [&](const char* desc, const GVec3<float>& at) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    return level->GetEntityMgr()->FindEntity(msg.mEntityId);
  };
  CEntity* grenade = create("ink_grenade", GVec3<float>(0, 0, 3));
  CEntity* barrel = create("ink_barrel", GVec3<float>(2, 2, 0));
  ASSERT_NE(grenade, nullptr);
  ASSERT_NE(barrel, nullptr);
  EXPECT_TRUE(grenade->GetComponent<CActionManager>()->IsRunningByName(CActionManager::TName("fuse")));
  EXPECT_FLOAT_EQ(grenade->GetStat(GetStatId("ticks_to_explode"), -1.0f), 75.0f);
  EXPECT_TRUE(barrel->GetComponent<CActionManager>()->IsRunningByName(CActionManager::TName("burst")));
  const s32 grenadeId = grenade->mId;
  for (u32 tick = 1; tick <= 75; ++tick) EntitiesChannel()->SendMessage(TMsgUpdateActions{tick, 0});
  ASSERT_EQ(blasts.Got<TMsgExplosion>().size(), 1u);
  EXPECT_EQ(blasts.Got<TMsgExplosion>()[0].mEntityId, grenadeId);
  EXPECT_FLOAT_EQ(blasts.Got<TMsgExplosion>()[0].mDamage, 90.0f);

  TMsgReceiveDamage shot;
  shot.mAttackerId = 0x20000000;
  shot.mVictimId = barrel->mId;
  shot.mDamage = 40.0f;
  barrel->mChannel.SendMessage(shot);
  EntitiesChannel()->SendMessage(TMsgUpdateActions{76, 0});
  ASSERT_EQ(blasts.Got<TMsgExplosion>().size(), 2u);
  EXPECT_EQ(blasts.Got<TMsgExplosion>()[1].mEntityId, barrel->mId);
  EXPECT_EQ(blasts.Got<TMsgExplosion>()[1].mResponsibleId, 0x20000000u);
  EXPECT_FLOAT_EQ(blasts.Got<TMsgExplosion>()[1].mOuterRadius, 6.0f);
}

// The barrels stand on the arena's mesh, and once the level ticks each keeps its circle in the
// resolver.
TEST_F(SampleArena, MotorsStandOnTheMesh) {
  ASSERT_TRUE(CLocationsRegistry::Get()->Load());
  const CLocationDesc* arena = CLocationsRegistry::Get()->FindLocation("InkpotArena");
  ASSERT_TRUE(arena && arena->GetLevelDesc());
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(qotNetInt64(1LL), arena->GetLevelDesc(), nullptr));
  FlushLoading(10);
  ASSERT_NE(level->GetNavigation(), nullptr);
  dtl::vector<const CEntity*> barrels;
  level->GetEntityMgr()->GetEntitiesOfType(ENTITY_TYPE_EXPLOSIVE_OBSTACLE, &barrels);
  ASSERT_EQ(barrels.size(), 2u);
  for (const CEntity* barrel : barrels) {
    const CMotor* motor = barrel->GetComponent<CMotor>();
    ASSERT_NE(motor, nullptr);
    EXPECT_TRUE(motor->IsOnMesh());
    EXPECT_NEAR(motor->GetPosition().mPosition.z, 0.05f, 0.06f);
  }
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);
  ASSERT_TRUE(level->IsTicking());
  LevelChannel()->SendMessage(TMsgOnTick{0, LevelTickTimeMs(0)});
  CAvoidanceResolver* resolver = level->GetComponent<CRcNavMesh>()->GetAvoidanceResolver();
  // The barrels and the match's player, created at a spawn point once the level was ready.
  EXPECT_EQ(resolver->GetItemCount(), 3u);
  bool active = false;
  for (const CEntity* barrel : barrels)
    EXPECT_TRUE(resolver->GetItem(u32(barrel->mId), nullptr, nullptr, &active) && active);
}

TEST_F(SampleArena, PhysicsBuildsInAUniverse) {
  datatest::TextRes physics(Sample("levels/arena_physics.txt"));
  ASSERT_TRUE(physics.ok);
  ASSERT_TRUE(phy::Init(nullptr));
  {
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 64;
    phyUniverse universe = phyAPI::CreateUniverse(d);
    ASSERT_TRUE(universe.IsValid());
    phyGroup group = universe.CreateGroup(qot::HashStringNS("arena"));
    EXPECT_EQ(group.Load(resRef(&physics.res, 0), phy::kLoadAll), 8u);
  }
  while (phyAPI::GetFirstUniverse().IsValid()) phyAPI::GetFirstUniverse().Destroy();
  phy::Shutdown();
}

// A fighter draws the first weapon of its belt, which hands it the weapon's own fire and reload
// actions; the trigger fires the reed rifle, the swap event brings out the shotgun (and its own
// actions, the rifle's going), and the shotgun pumps after its shot.
TEST_F(SampleArena, FightersDrawFireAndSwapTheirWeapons) {
  CEntity* fighter = NewLevelWithFighter();
  ASSERT_NE(fighter, nullptr);
  CActionManager* manager = fighter->GetComponent<CActionManager>();
  auto* inventory = fighter->GetComponent<CInventory>();
  ASSERT_TRUE(manager && inventory);
  const s32 rifle = inventory->FindItemByName("reed_rifle", false);
  const s32 shotgun = inventory->FindItemByName("splat_shotgun", false);
  ASSERT_TRUE(rifle != -1 && shotgun != -1);
  EXPECT_EQ(manager->GetInfos()->FindByName("fire"), nullptr);

  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  u32 tick = 1;
  auto ticks = [&](u32 n) {
    for (u32 i = 0; i < n; ++i, ++tick) LevelChannel()->SendMessage(TMsgOnTick{tick, LevelTickTimeMs(tick)});
  };
  ticks(3);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), rifle);
  const CActionInfo* fire = manager->GetInfos()->FindByName("fire");
  ASSERT_NE(fire, nullptr);
  EXPECT_NE(std::string(fire->GetSourceName()).find("reed_rifle"), std::string::npos);
  EXPECT_FLOAT_EQ(fighter->GetStat(STAT_CURRENT_ACCURACY, -1), 0.6f);

  Recorder shots;
  shots.Listen<TMsgShoot>(&fighter->mChannel, "shot");
  Recorder reloads;
  reloads.Listen<TMsgReload>(&fighter->mChannel, "reload");
  fighter->mChannel.SendMessage(TMsgActionEvent{ACTION_EVENT_SHOOT, CPositionDesc(), false, -1});
  ticks(1);
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  EXPECT_EQ(shots.Got<TMsgShoot>()[0].mWeaponIndex, rifle);
  // 10 rounds a second: three ticks before the next shot.
  EXPECT_EQ(shots.Got<TMsgShoot>()[0].mFireInterval, 3);
  ticks(4);
  fighter->mChannel.SendMessage(TMsgActionEvent{ACTION_EVENT_RELOAD_WEAPON, CPositionDesc(), false, -1});
  ticks(1);
  ASSERT_EQ(reloads.Got<TMsgReload>().size(), 2u);
  EXPECT_EQ(reloads.Got<TMsgReload>()[0].mValue, 29);
  EXPECT_EQ(reloads.Got<TMsgReload>()[1].mFrames, 48);
  ticks(48);
  EXPECT_FLOAT_EQ(inventory->GetItem(rifle)->GetStat(STAT_CURRENT_AMMO, -1), 30.0f);

  TMsgActionEvent swap{ACTION_EVENT_SWAP_WEAPON_UP, CPositionDesc(), false, -1};
  fighter->mChannel.SendMessage(swap);
  ticks(2);
  EXPECT_EQ(inventory->FindItemByType(ENTITY_TYPE_WEAPON, true), shotgun);
  fire = manager->GetInfos()->FindByName("fire");
  ASSERT_NE(fire, nullptr);
  EXPECT_NE(std::string(fire->GetSourceName()).find("splat_shotgun"), std::string::npos);
  ticks(20);
  shots.Clear();
  fighter->mChannel.SendMessage(TMsgActionEvent{ACTION_EVENT_SHOOT, CPositionDesc(), false, -1});
  ticks(1);
  ASSERT_EQ(shots.Got<TMsgShoot>().size(), 1u);
  EXPECT_TRUE(manager->IsRunningByName(CActionManager::TName("pump")));
}

// The match configuration module's answer, as the level driver gives it: the game parameters'
// single-player deathmatch.
class SampleMatchConfig : public CWeakRefTarget {
 public:
  explicit SampleMatchConfig(CChannel* application) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &SampleMatchConfig::On);
  }
  void On(const TMsgQueryMatchConfig* msg) {
    const TMatchConfig* config = CGameParams::Get()->GetMatchConfig(0, 1);
    if (!msg->mConfig || !config) return;
    *msg->mConfig = *config;
    msg->mConfig->mGameMode = 0, msg->mConfig->mMatchMode = 1;
  }
};

TEST_F(SampleArena, AnOfflineMatchRunsWithItsPlayerAtASpawnPoint) {
  UseMatchContent();
  if (HasFatalFailure()) return;
  SampleMatchConfig config(mApplication.get());
  const CLocationDesc* arena = CLocationsRegistry::Get()->FindLocation("InkpotArena");
  ASSERT_TRUE(arena && arena->GetLevelDesc());

  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(CNetAdapter::Get()->GetLocalPlayerId(), arena->GetLevelDesc(), nullptr));
  CMatchController* match = level->GetComponent<CMatchController>();
  ASSERT_NE(match, nullptr);
  MatchStateTrace trace(match, LevelChannel());
  FlushLoading(10);
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);
  EXPECT_EQ(trace.states, (std::vector<s32>{-1, 0, 2, 4}));
  ASSERT_TRUE(level->IsTicking());

  const CEntity* player = level->GetPlayerEntity();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->mId, 0x10000000);
  const GVec3<float> at = player->GetComponent<CMotor>()->GetPosition().mPosition;
  bool atSpawn = false;
  for (float x : {-9.0f, 9.0f})
    for (float y : {-4.0f, 4.0f})
      if (std::fabs(at.x - x) <= 0.1f && std::fabs(at.y - y) <= 0.1f) atSpawn = true;
  EXPECT_TRUE(atSpawn) << at.x << " " << at.y;
  for (u32 tick = 1; tick <= 30; ++tick) LevelChannel()->SendMessage(TMsgOnTick{tick, LevelTickTimeMs(tick)});
  EXPECT_EQ(level->GetCurrentTick(), 30u);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// The bots' knowledge of the arena's tagged areas, asked on "Level" as the bots' AI asks it.
class ArenaAreas : public SampleArena {
 protected:
  void SetUp() override {
    SampleArena::SetUp();
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    const CLocationDesc* arena = CLocationsRegistry::Get()->FindLocation("InkpotArena");
    ASSERT_TRUE(arena && arena->GetLevelDesc());
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), arena->GetLevelDesc(), nullptr));
    FlushLoading(10);
  }
  TMsgAKSQuery Ask(u32 kind, u32 area = 0xFFFFFFFFu, const char* tag = "", GVec3<float> point = {}) {
    TMsgAKSQuery q;
    q.mKind = kind;
    q.mAreaId = area;
    q.mTag = CTagList::TTag(tag);
    q.mPoint[0] = point.x, q.mPoint[1] = point.y, q.mPoint[2] = point.z;
    LevelChannel()->SendMessage(q);
    return q;
  }
  u32 AreaId(const char* name) {
    const CEntity* e = mLevel->GetEntityMgr()->FindEntityByName(name);
    return e ? u32(e->mId) : 0xFFFFFFFFu;
  }
};

TEST_F(ArenaAreas, CountsAndTags) {
  EXPECT_EQ(Ask(TMsgAKSQuery::kCount).mCount, 5u);
  for (const char* tag : {"base", "west", "east", "high_ground", "lane", "flank"}) EXPECT_EQ(Ask(TMsgAKSQuery::kHasTag, 0, tag).mAnswered, 1) << tag;
  EXPECT_EQ(Ask(TMsgAKSQuery::kHasTag, 0, "spawn").mAnswered, 0);
  const TMsgAKSQuery high = Ask(TMsgAKSQuery::kRandomAreaWithTag, 0, "high_ground");
  EXPECT_EQ(high.mAnswered, 1);
  EXPECT_EQ(high.mAreaId, AreaId("area_platform"));
  std::set<u32> lanes;
  for (int i = 0; i < 40; ++i) lanes.insert(Ask(TMsgAKSQuery::kRandomAreaWithTag, 0, "lane").mAreaId);
  EXPECT_EQ(lanes, (std::set<u32>{AreaId("area_north_lane"), AreaId("area_south_lane")}));
  EXPECT_EQ(Ask(TMsgAKSQuery::kRandomAreaWithTag, 0, "spawn").mAreaId, 0xFFFFFFFFu);
  const TMsgAKSQuery any = Ask(TMsgAKSQuery::kRandomArea);
  EXPECT_EQ(any.mAnswered, 1);
  EXPECT_NE(any.mAreaId, 0xFFFFFFFFu);
}

// Every point drawn in an area lies on the mesh within it: the floor's lanes and bases near z 0,
// the platform on the centre cover's top.
TEST_F(ArenaAreas, RandomPointsLieOnTheMeshInsideTheirArea) {
  for (const char* name : {"area_west_base", "area_east_base", "area_platform", "area_north_lane", "area_south_lane"}) {
    SCOPED_TRACE(name);
    const u32 id = AreaId(name);
    ASSERT_NE(id, 0xFFFFFFFFu);
    const CEntity* area = mLevel->GetEntityMgr()->FindEntity(s32(id));
    const float z = area->GetComponent<CMotor>()->GetPosition().mPosition.z;
    for (int i = 0; i < 20; ++i) {
      const TMsgAKSQuery q = Ask(TMsgAKSQuery::kRandomPointInArea, id);
      ASSERT_EQ(q.mAnswered, 1);
      const GVec3<float> p(q.mPoint[0], q.mPoint[1], q.mPoint[2]);
      u32 ref = 0;
      GVec3<float> nearest;
      ASSERT_TRUE(mLevel->GetComponent<CRcNavMesh>()->FindNearestPoly(p, &ref, &nearest));
      EXPECT_NEAR(nearest.z, p.z, 0.1f);
      EXPECT_NEAR(p.z, z, 0.3f);
      const GVec3<float> c = area->GetComponent<CMotor>()->GetPosition().mPosition;
      const float w = area->GetStat(GetStatId("width"), 0.0f) / 2.0f + 0.01f;
      const float h = area->GetStat(GetStatId("height"), 0.0f) / 2.0f + 0.01f;
      EXPECT_TRUE(p.x >= c.x - w && p.x <= c.x + w && p.y >= c.y - h && p.y <= c.y + h) << p.x << " " << p.y;
    }
  }
}

// The rectangle's borders count as inside; the height must be within 1.0 of the area's centre.
TEST_F(ArenaAreas, PointInAreaBordersAndHeight) {
  const u32 id = AreaId("area_platform");  // 3 by 3 around (0, 0)
  const float z = mLevel->GetEntityMgr()->FindEntity(s32(id))->GetComponent<CMotor>()->GetPosition().mPosition.z;
  struct Case {
    GVec3<float> p;
    u8 inside;
  } cases[] = {
      {{1.5f, 1.5f, z}, 1},         {{-1.5f, -1.5f, z}, 1},      {{1.51f, 0.0f, z}, 0},
      {{0.0f, 0.0f, z + 0.99f}, 1}, {{0.0f, 0.0f, z + 1.0f}, 0}, {{0.0f, 0.0f, z - 1.0f}, 0},
      {{NAN, 0.0f, z}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(TMsgAKSQuery::kIsPointInArea, id, "", c.p).mAnswered, c.inside) << c.p.x << " " << c.p.z;
  EXPECT_EQ(Ask(TMsgAKSQuery::kIsPointInArea, 12345, "", GVec3<float>(0, 0, z)).mAnswered, 0);
  EXPECT_EQ(Ask(TMsgAKSQuery::kRandomPointInArea, 12345).mAnswered, 0);
}

// An area the mesh never reaches has no point to give: the draws end and the answer is 0. (The
// arena's motors would stand such an area on the mesh: this one lives in a level without one, and
// the knowledge asks the arena's mesh about it.)
TEST_F(ArenaAreas, AnAreaOffTheMeshAnswersNoPoint) {
  CLevel bare;
  ASSERT_TRUE(bare.Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  TMsgCreateEntity msg;
  msg.mRequest = NextCreateRequest();
  std::strncpy(msg.mDescName, "tagged_area", sizeof msg.mDescName - 1);
  msg.mPlacement.mPosition = GVec3<float>(60.0f, 60.0f, 0.0f);
  bare.GetLevelChannel()->SendMessage(msg);
  ASSERT_NE(msg.mEntityId, -1);
  CAreaKnowledgeSystem knowledge;
  ASSERT_EQ(knowledge.Init(bare.GetLevelChannel(), mLevel->GetComponent<CRcNavMesh>()), 1);
  TMsgAKSQuery q;
  q.mKind = TMsgAKSQuery::kRandomPointInArea;
  q.mAreaId = u32(msg.mEntityId);
  q.mPoint[0] = 7.0f;
  bare.GetLevelChannel()->SendMessage(q);
  EXPECT_EQ(q.mAnswered, 0);
  EXPECT_EQ(q.mPoint[0], 7.0f);  // untouched
}

// A destroyed area is still counted, and answers nothing.
TEST_F(ArenaAreas, ADestroyedAreaIsCountedAndAnswersNothing) {
  const u32 platform = AreaId("area_platform");
  LevelChannel()->SendMessage(TMsgDestroyEntity{s32(platform), -1});
  EXPECT_EQ(Ask(TMsgAKSQuery::kCount).mCount, 5u);
  EXPECT_EQ(Ask(TMsgAKSQuery::kRandomPointInArea, platform).mAnswered, 0);
  EXPECT_EQ(Ask(TMsgAKSQuery::kIsPointInArea, platform).mAnswered, 0);
  EXPECT_EQ(Ask(TMsgAKSQuery::kRandomAreaWithTag, 0, "high_ground").mAnswered, 0);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// Two ink bots left alone in the arena: what they do from one seed, tick by tick.
struct BotFightTrace {
  std::vector<int> states;  // both bots' states, each tick
  int shots = 0;
  int walks = 0;
  int fired = 0;  // shots the weapons took
  int hits = 0;   // shots that struck the other bot
  int fired1[2] = {0, 0};     // each bot's own shots
  int reloaded[2] = {0, 0};   // magazines each bot loaded again
  float life[2] = {0.0f, 0.0f};
  bool operator==(const BotFightTrace&) const = default;
};

u32 gFightSeed = 0;
int FightRandom() {
  gFightSeed = gFightSeed * 1103515245u + 12345u;
  return int((gFightSeed >> 1) & 0x7FFFFFFF);
}

class ArenaBots : public ArenaAreas {
 protected:
  // The motors' orders come from the pool the game makes at its start.
  void SetUp() override {
    CMotor::CreateOrderPool();
    ArenaAreas::SetUp();
  }
  void TearDown() override {
    ArenaAreas::TearDown();
    CMotor::DestroyOrderPool();
  }
  BotFightTrace Fight(u32 seed, u32 ticks) {
    BotFightTrace trace;
    gFightSeed = seed;
    SetRandomSource(&FightRandom);
    mLevel.reset();
    EXPECT_TRUE(NewLevel()->Init(qotNetInt64(1LL), CLocationsRegistry::Get()->FindLocation("InkpotArena")->GetLevelDesc(), nullptr));
    FlushLoading(10);
    CEntity* bots[2] = {Bot(0x20000000u, GVec3<float>(-9, -4, 0)), Bot(0x30000000u, GVec3<float>(9, 4, 0))};
    if (!bots[0] || !bots[1]) {
      ADD_FAILURE() << "no bots";
      return trace;
    }
    // As the match announces its players: the first bot's search at its creation could not find the second.
    for (CEntity* b : bots) {
      TMsgPlayerCreated created;
      created.mEntity = b;
      LevelChannel()->SendMessage(created);
    }
    Recorder record[2], results;
    results.Listen<TMsgShootResult>(LevelChannel(), "result");
    for (int i = 0; i < 2; ++i) {
      record[i].Listen<TMsgActionEvent>(&bots[i]->mChannel, "event");
      record[i].Listen<TMsgMoveOrder>(&bots[i]->mChannel, "order");
      record[i].Listen<TMsgShoot>(&bots[i]->mChannel, "shoot");
      record[i].Listen<TMsgReload>(&bots[i]->mChannel, "reload");
    }

    LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
    for (u32 t = 1; t <= ticks; ++t) {
      LevelChannel()->SendMessage(TMsgOnTick{t, LevelTickTimeMs(t)});
      // As the game's frame does: what was posted for later (a reload asked for) arrives.
      Flush();
      for (CEntity* b : bots) {
        CActionManager* m = b->GetComponent<CActionManager>();
        const CAction* brain = m ? m->FindByName(CActionManager::TName("brain")) : nullptr;
        trace.states.push_back(brain ? brain->GetState() : -1);
      }
    }
    for (const TMsgShootResult& r : results.Got<TMsgShootResult>())
      trace.hits += r.mTargetId == bots[0]->mId || r.mTargetId == bots[1]->mId;
    for (int i = 0; i < 2; ++i) {
      for (const TMsgActionEvent& e : record[i].Got<TMsgActionEvent>()) trace.shots += e.mEvent == ACTION_EVENT_SHOOT_TO_POS;
      for (const TMsgMoveOrder& o : record[i].Got<TMsgMoveOrder>()) trace.walks += o.mType == TMsgMoveOrder::kWalkTo;
      trace.fired += int(record[i].Got<TMsgShoot>().size());
      trace.fired1[i] = int(record[i].Got<TMsgShoot>().size());
      for (const TMsgReload& r : record[i].Got<TMsgReload>()) trace.reloaded[i] += r.mState == TMsgReload::kCompleted;
      trace.life[i] = bots[i]->GetStat(GetStatId("life"), -1.0f);
    }
    SetRandomSource(nullptr);
    return trace;
  }
  CEntity* Bot(u32 id, GVec3<float> at) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, "ink_bot", sizeof msg.mDescName - 1);
    msg.mEntityId = s32(id);
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
};

// A server draws nothing, yet its shots must still find the characters: every character stands
// in its capsule whether or not a model could be read.
TEST_F(ArenaBots, AShotThroughABotsChestHitsItWithoutGraphics) {
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), CLocationsRegistry::Get()->FindLocation("InkpotArena")->GetLevelDesc(), nullptr));
  FlushLoading(10);
  CEntity* bot = Bot(0x20000000u, GVec3<float>(9, 4, 0));
  ASSERT_NE(bot, nullptr);
  // Chest, head and legs hit; above the capsule's top (1.8) nothing does.
  const struct {
    float height;
    bool hits;
  } cases[] = {{1.3f, true}, {1.7f, true}, {0.3f, true}, {2.2f, false}};
  for (const auto& c : cases) {
    TMsgTracePhysicsRay ray;
    ray.mFrom = GVec3<float>(6.5f, 4.0f, c.height);
    ray.mTo = GVec3<float>(11.5f, 4.0f, c.height);
    LevelChannel()->SendMessage(ray);
    EXPECT_EQ(ray.mHitEntityId, c.hits ? s32(0x20000000u) : -1) << c.height;
  }
}

TEST_F(ArenaBots, TwoBotsFindAndShootEachOtherTheSameWayFromOneSeed) {
  const BotFightTrace first = Fight(1234u, 600);
  // Both sought, found each other and fought; they walked and fired.
  for (int bot = 0; bot < 2; ++bot) {
    bool fought = false;
    for (size_t i = bot; i < first.states.size(); i += 2) fought = fought || first.states[i] == 3;
    EXPECT_TRUE(fought) << bot;
  }
  EXPECT_GT(first.walks, 0);
  EXPECT_GT(first.shots, 0);
  EXPECT_GT(first.fired, 0);
  // Their shots strike each other's bodies.
  EXPECT_GT(first.hits, 0);
  // An empty magazine asks for a reload, which loads the rifle again: more than one magazine is fired.
  for (int bot = 0; bot < 2; ++bot) {
    EXPECT_GT(first.reloaded[bot], 0) << bot;
    EXPECT_GT(first.fired1[bot], 24) << bot;
  }
  const BotFightTrace second = Fight(1234u, 600);
  EXPECT_TRUE(first == second) << first.shots << " " << second.shots;
}

// A whole offline match on the arena with two bots beside the standing player: the match makes
// them, they hunt, and what their shots do is the match's to decide, up to kills.
struct MatchKill {
  u32 tick;
  s32 killer, victim;
  bool operator==(const MatchKill&) const = default;
};
struct MatchRespawn {
  u32 tick;
  s32 entity;
  float life;
  bool operator==(const MatchRespawn&) const = default;
};
struct BotMatchTrace {
  std::vector<MatchKill> kills;
  std::vector<MatchRespawn> respawns;  // players made again once play began
  size_t mostBots = 0;                 // bot bodies in the level at once, corpses included
  std::vector<int> states;  // both bots' states, each tick (-1 while a bot is gone)
  bool operator==(const BotMatchTrace&) const = default;
};

class ArenaBotMatch : public SampleArena {
 protected:
  // The motors' orders come from the pool the game makes at its start.
  void SetUp() override {
    CMotor::CreateOrderPool();
    SampleArena::SetUp();
    if (!HasFatalFailure()) UseMatchContent();
  }
  void TearDown() override {
    SampleArena::TearDown();
    CMotor::DestroyOrderPool();
  }
  BotMatchTrace Play(u32 seed, u32 ticks) {
    BotMatchTrace trace;
    gFightSeed = seed;
    SetRandomSource(&FightRandom);
    mLevel.reset();
    SampleMatchConfig config(mApplication.get());
    TMatchConfig settings = *CGameParams::Get()->GetMatchConfig(0, 1);
    settings.mBotCount = 2;
    CLevel* level = NewLevel();
    EXPECT_TRUE(level->Init(CNetAdapter::Get()->GetLocalPlayerId(),
                            CLocationsRegistry::Get()->FindLocation("InkpotArena")->GetLevelDesc(), &settings));
    Recorder killed;
    killed.Listen<TMsgPlayerKilled>(LevelChannel(), "killed");
    FlushLoading(10);
    LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
    Flush(6);
    Recorder created;
    created.Listen<TMsgPlayerCreated>(LevelChannel(), "created");
    size_t seen = 0, made = 0;
    for (u32 t = 1; t <= ticks; ++t) {
      LevelChannel()->SendMessage(TMsgOnTick{t, LevelTickTimeMs(t)});
      // As the game's frame does: the models follow their entities (the line of sight between
      // characters runs from head to torso).
      LevelChannel()->SendMessage(TMsgOnPostUpdate{s32(LevelTickTimeMs(t) - LevelTickTimeMs(t - 1))});
      Flush();
      const auto& again = created.Got<TMsgPlayerCreated>();
      for (; made < again.size(); ++made) {
        CEntity* e = again[made].mEntity;
        if (e) trace.respawns.push_back({t, e->mId, e->GetStat(STAT_LIFE, 0.0f)});
      }
      dtl::vector<const CEntity*> bots;
      level->GetEntityMgr()->GetEntitiesOfType(ENTITY_TYPE_ENEMY, &bots);
      trace.mostBots = std::max<size_t>(trace.mostBots, bots.size());
      for (s32 id : {0x20000000, 0x30000000}) {
        const CEntity* bot = level->GetEntityMgr()->FindEntity(id);
        const CActionManager* m = bot ? bot->GetComponent<CActionManager>() : nullptr;
        const CAction* brain = m ? m->FindByName(CActionManager::TName("brain")) : nullptr;
        trace.states.push_back(brain ? brain->GetState() : -1);
      }
      const auto& got = killed.Got<TMsgPlayerKilled>();
      for (; seen < got.size(); ++seen) trace.kills.push_back({t, got[seen].mKillerEntityId, got[seen].mVictimEntityId});
    }
    SetRandomSource(nullptr);
    mLevel.reset();
    return trace;
  }
};

// Sight and aim read a character's head and torso from its model's frames: without graphics the
// frames are read all the same (nothing drawn), and they follow the character.
TEST_F(ArenaBotMatch, ACharactersHeadAndTorsoStandOnItsModelWithoutGraphics) {
  ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), CLocationsRegistry::Get()->FindLocation("InkpotArena")->GetLevelDesc(), nullptr));
  FlushLoading(10);
  CEntity* bot = CreateEntity("ink_bot", 0x20000000u, GVec3<float>(9, 4, 0));
  ASSERT_NE(bot, nullptr);
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReadyToPlay, qotNetInt64(), nullptr});
  const auto zone = [&](s32 z, s32 id, CChannel* channel) {
    TMsgGetEntityZonePos ask;
    ask.mEntityId = id;
    ask.mZone = z;
    channel->SendMessage(ask);
    return ask;
  };
  const auto expectAt = [&](const GVec3<float>& feet) {
    // The model's "Torso" frame stands 1.5 above the feet (the chest), its "Head" 0.4 above that.
    for (const auto& [z, height] : {std::pair{3, 1.5f}, std::pair{4, 1.9f}}) {
      const TMsgGetEntityZonePos got = zone(z, bot->mId, LevelChannel());
      ASSERT_TRUE(got.mFound) << z;
      EXPECT_NEAR(got.mPosition.x, feet.x, 1e-3f) << z;
      EXPECT_NEAR(got.mPosition.y, feet.y, 1e-3f) << z;
      EXPECT_NEAR(got.mPosition.z, feet.z + height, 1e-3f) << z;
    }
  };
  // The motor stands the bot on the floor.
  const GVec3<float> feet = bot->GetComponent<CMotor>()->GetPosition().mPosition;
  EXPECT_NEAR(feet.x, 9.0f, 1e-3f);
  EXPECT_NEAR(feet.y, 4.0f, 1e-3f);
  expectAt(feet);
  // Another entity's id on the level channel stays unanswered.
  EXPECT_FALSE(zone(4, 0x30000000, LevelChannel()).mFound);
  TMsgEntityMoved moved;
  moved.mPlacement.mPosition = GVec3<float>(7, 2, feet.z);
  moved.mTeleport = true;
  bot->mChannel.SendMessage(moved);
  LevelChannel()->SendMessage(TMsgOnPostUpdate{33});
  expectAt(GVec3<float>(7, 2, feet.z));
}

TEST_F(ArenaBotMatch, TheMatchsBotsHuntAndKillEachOtherTheSameWayFromOneSeed) {
  const BotMatchTrace first = Play(1234u, 900);
  bool botKilledBot = false;
  for (const MatchKill& k : first.kills)
    botKilledBot = botKilledBot || ((k.killer == 0x20000000 && k.victim == 0x30000000) || (k.killer == 0x30000000 && k.victim == 0x20000000));
  EXPECT_TRUE(botKilledBot) << first.kills.size();
  // Each bot sought and fought.
  for (int bot = 0; bot < 2; ++bot) {
    bool sought = false, fought = false;
    for (size_t i = bot; i < first.states.size(); i += 2) {
      sought = sought || first.states[i] == 1;
      fought = fought || first.states[i] == 3;
    }
    EXPECT_TRUE(sought) << bot;
    EXPECT_TRUE(fought) << bot;
  }
  const BotMatchTrace second = Play(1234u, 900);
  EXPECT_TRUE(first == second) << first.kills.size() << " " << second.kills.size();
}

// A killed bot is back, alive and with its entity id, "bot_respawn_time" after its death, whatever
// became of its body meanwhile: the ink bot's body lies 10 s ("time_to_disappear"), so a respawn
// time of 5 s replaces the body, and one of 11 s or 16 s finds it gone and makes a new one all the
// same.
TEST_F(ArenaBotMatch, AKilledBotComesBackAfterTheRespawnTime) {
  for (const u32 seconds : {5u, 11u, 16u}) {
    std::string params = ReadSampleText("qzb/game_params.txt");
    const std::string from = ".bot_respawn_time [ 5 ]";
    ASSERT_NE(params.find(from), std::string::npos);
    params.replace(params.find(from), from.size(), ".bot_respawn_time [ " + std::to_string(seconds) + " ]");
    TSampleDoc doc(params);
    ASSERT_TRUE(doc.ok && CGameParams::Get()->Load(doc.Lock()));
    const u32 wait = seconds * 30, ticks = wait + 270;
    const BotMatchTrace trace = Play(1234u, ticks);
    u32 checked = 0;
    for (const MatchKill& k : trace.kills) {
      if (k.victim == 0x10000000 || k.tick + wait + 10 > ticks) continue;
      ++checked;
      bool back = false;
      for (const MatchRespawn& r : trace.respawns)
        back = back || (r.entity == k.victim && r.tick >= k.tick + wait && r.tick <= k.tick + wait + 10 && r.life > 0.0f);
      EXPECT_TRUE(back) << "bot " << std::hex << k.victim << " killed at tick " << std::dec << k.tick << ", " << seconds << " s";
    }
    EXPECT_GT(checked, 0u) << seconds;
    // The new body replaced the corpse.
    EXPECT_EQ(trace.mostBots, 2u) << seconds;
  }
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// The players the bot manager presents are made by the match like every player, from the
// description "player": tagged "bot", they become ink bots whose minds run.
TEST_F(SampleArena, TheMatchMakesThePresentedBotsInkBots) {
  UseMatchContent();
  if (HasFatalFailure()) return;
  SampleMatchConfig config(mApplication.get());
  const CLocationDesc* arena = CLocationsRegistry::Get()->FindLocation("InkpotArena");
  ASSERT_TRUE(arena && arena->GetLevelDesc());
  TMatchConfig settings = *CGameParams::Get()->GetMatchConfig(0, 1);
  settings.mBotCount = 2;
  CLevel* level = NewLevel();
  ASSERT_TRUE(level->Init(CNetAdapter::Get()->GetLocalPlayerId(), arena->GetLevelDesc(), &settings));
  Recorder created;
  created.Listen<TMsgPlayerCreated>(LevelChannel(), "created");
  FlushLoading(10);
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(6);
  for (u32 tick = 1; tick <= 3; ++tick) LevelChannel()->SendMessage(TMsgOnTick{tick, LevelTickTimeMs(tick)});

  std::map<s32, std::string> made;
  for (const TMsgPlayerCreated& c : created.Got<TMsgPlayerCreated>())
    if (c.mEntity && c.mEntity->mDescription) made[c.mEntity->mId] = c.mEntity->mDescription->GetName();
  EXPECT_EQ(made, (std::map<s32, std::string>{{0x10000000, "player"}, {0x20000000, "ink_bot"}, {0x30000000, "ink_bot"}}));
  for (s32 id : {0x20000000, 0x30000000}) {
    CEntity* bot = level->GetEntityMgr()->FindEntity(id);
    ASSERT_NE(bot, nullptr) << id;
    CActionManager* actions = bot->GetComponent<CActionManager>();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->IsRunningByName(CActionManager::TName("brain"))) << id;
  }
}

}  // namespace
}  // namespace qoz::test

