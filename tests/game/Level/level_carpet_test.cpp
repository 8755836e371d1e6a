// The level presentation: the load on status 3 and its init triggers, the three universes, entities
// handed their physics, the entity-parent group, the level cache, the ragdoll step, and the ray,
// capsule and occlusion queries against a small known scene (a floor, a wall, a wall only the
// camera sees, and two characters' volumes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "LevelFixture.h"
#include "Level/CLevelCarpet.h"
#include "qot/tick/Screen.h"
#include "Level/LevelCarpetMessages.h"
#include "phy/PhyModule.h"
#include "phy/phyGeom.h"
#include "phy/phyUniverse.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .actions { } .stats { .life [ 100 ] .invisibility [ 0 ] } }"
    "  .crate { .type dummy }"
    "} }";

class LevelCarpetTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(phy::Init(nullptr));
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
    // A 20 by 20 floor with its top at z 0 and a wall across x 4.75 to 5.25.
    WriteFile("physics.txt", "{ .Scene { .Childs { " + PhysicsBox("floor", {0, 0, -0.5f}, {10, 10, 0.5f}) + " " +
                                 PhysicsBox("wall", {5, 0, 1.5f}, {0.25f, 10, 1.5f}) + " } } }");
    // The camera keeps a wall of its own across x 2.75 to 3.25.
    WriteFile("camera.txt", "{ .Scene { .Childs { " + PhysicsBox("screen", {3, 0, 1.5f}, {0.25f, 10, 1.5f}) + " } } }");
    WriteFile("bare.txt", "{ .Groups { .Floor { .Layer 0 } } }");
  }
  void TearDown() override {
    mVolumes.clear();
    LevelTest::TearDown();
    phy::Shutdown();
  }

  CLevelCarpet* Start(const std::string& desc =
                          "{ .name Yard .scene \"scene.txt\" .physics \"physics.txt\" .camera_physics \"camera.txt\" "
                          ".modules [ ] }") {
    CLevel* level = NewLevel();
    if (!level->Init(qotNetInt64(1LL), Desc(desc), nullptr)) return nullptr;
    return level->GetComponent<CLevelCarpet>();
  }
  CEntity* Create(const char* desc) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
  // The entity's volume in the level's physics universe, as its presentation would make it. It
  // stands in for the capsule the presentation gave the character, which is switched off.
  void AddVolume(CLevelCarpet* carpet, s32 id, const TVec& centre, const TVec& half) {
    if (CEntity* entity = mLevel->GetEntityMgr()->FindEntity(id)) entity->mChannel.SendMessage(TMsgSetPhysicsEnabled{false});
    mRecords.push_back(TPhysicsUserRecord{id, 3, qot::HashStringNS("spine")});
    phyGeom g = carpet->GetPhysicsUniverse()->CreateBox(
        half, GPosQuat<float>(centre, numeric::TQuaternion<float>::Identity()),
        GPosQuat<float>(TVec(), numeric::TQuaternion<float>::Identity()), 0);
    g.SetUserData(&mRecords.back());
    g.GetExtension().SetIntersectionClass(2);
    mVolumes.push_back(g);
  }
  TMsgTracePhysicsRay Ray(const TVec& from, const TVec& to) {
    TMsgTracePhysicsRay ray;
    ray.mFrom = from;
    ray.mTo = to;
    return ray;
  }
  TMsgTracePhysicsRay Trace(TMsgTracePhysicsRay ray) {
    LevelChannel()->SendMessage(ray);
    return ray;
  }
  static void SetStat(CEntity* e, const char* stat, float value) {
    e->mChannel.SendMessage(TMsgSetStat{GetStatId(stat), value, false});
  }

  std::deque<TPhysicsUserRecord> mRecords;
  std::vector<phyGeom> mVolumes;
};

TEST_F(LevelCarpetTest, LoadsOnStatusThreeAfterItsInitTriggersAndOnce) {
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  Recorder statuses;
  statuses.Listen<TMsgLevelStatusChanged>(LevelChannel(), "status");
  EXPECT_EQ(carpet->GetPhysicsNodeCount(), 2u);
  Flush(4);
  // The scene is read, but the news waits for the triggers' readiness, checked on a tick.
  EXPECT_TRUE(carpet->IsLoading());
  EXPECT_FALSE(carpet->IsSceneLoaded());
  EXPECT_EQ(carpet->GetSceneGroupCount(), 1u);
  EXPECT_EQ(carpet->GetSceneTriggerCount(), 2u);
  LevelChannel()->SendMessage(TMsgOnTick{0, 0});
  EXPECT_TRUE(carpet->IsSceneLoaded());
  std::vector<s32> seen;
  for (const auto& m : statuses.Got<TMsgLevelStatusChanged>()) seen.push_back(m.mStatus);
  EXPECT_EQ(seen, (std::vector<s32>{2, 3, 4}));
  EXPECT_EQ(statuses.Got<TMsgLevelStatusChanged>().back().mLevel, nullptr);

  // A second status 3 is not heard: a level loads once.
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelStartLoading, qotNetInt64(), nullptr});
  LevelChannel()->SendMessage(TMsgOnTick{1, 33});
  Flush(2);
  EXPECT_EQ(statuses.Got<TMsgLevelStatusChanged>().size(), 5u);  // the 3 sent here, 6 from the level
  EXPECT_EQ(statuses.Got<TMsgLevelStatusChanged>()[4].mStatus, kLevelLoadFinished);
}

// The camera the description names (by default "default") becomes the level camera once the scene
// is in, with the screen's aspect; a name the scene lacks leaves none.
TEST_F(LevelCarpetTest, TheDefaultCameraIsFoundWhenTheSceneIsIn) {
  WriteFile("scene.txt",
            "{ .Groups { .Floor { .File @\"floor.grp\" .Layer 0 } } .Triggers { .init @\"init.trg\" .start "
            "@\"start.trg\" } .Cameras { .default { .fov 1.2 .aspectratio 1.5 .near 0.5 .far 500 } .Side { .fov "
            "1.0 .aspectratio 1.5 .near 0.5 .far 500 } } }");
  qot::SetScreenSize(800, 400);
  struct Row {
    const char* desc;
    const char* camera;
  };
  for (const Row& r : {Row{"{ .scene \"scene.txt\" .modules [ ] }", "default"},
                       Row{"{ .scene \"scene.txt\" .default_camera Side .modules [ ] }", "Side"},
                       Row{"{ .scene \"scene.txt\" .default_camera Nowhere .modules [ ] }", nullptr}}) {
    SCOPED_TRACE(r.desc);
    CLevelCarpet* carpet = Start(r.desc);
    ASSERT_NE(carpet, nullptr);
    Flush(4);
    EXPECT_TRUE(carpet->GetLevelCamera().IsEmpty());  // not before the scene is in
    LevelChannel()->SendMessage(TMsgOnTick{0, 0});
    ASSERT_TRUE(carpet->IsSceneLoaded());
    const gfxScnCam camera = carpet->GetLevelCamera();
    if (!r.camera) {
      EXPECT_TRUE(camera.IsEmpty());
      continue;
    }
    ASSERT_FALSE(camera.IsEmpty());
    EXPECT_EQ(camera.GetFrame().GetName(), qot::HashStringNS(r.camera));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
  }
  qot::SetScreenSize(0, 0);
}

TEST_F(LevelCarpetTest, SceneWithoutAnInitTriggerOrFileFailsWithStatusFive) {
  // A scene that does not read whole (its trigger file is missing) fails the level too.
  WriteFile("untriggered.txt", "{ .Groups { .Floor { .File @\"floor.grp\" .Layer 0 } } .Triggers { .init @\"absent.trg\" } }");
  for (const char* desc : {"{ .scene \"bare.txt\" .modules [ ] }", "{ .scene \"missing.txt\" .modules [ ] }",
                           "{ .scene \"scene.txt\" .triggers { .init [ init open_gates ] } .modules [ ] }",
                           "{ .scene \"untriggered.txt\" .modules [ ] }"}) {
    SCOPED_TRACE(desc);
    CLevelCarpet* carpet = Start(desc);
    ASSERT_NE(carpet, nullptr);
    Recorder statuses;
    statuses.Listen<TMsgLevelStatusChanged>(LevelChannel(), "status");
    FlushLoading(6);
    std::vector<s32> seen;
    for (const auto& m : statuses.Got<TMsgLevelStatusChanged>()) seen.push_back(m.mStatus);
    EXPECT_EQ(seen, (std::vector<s32>{2, 3, 5}));
    EXPECT_FALSE(carpet->IsSceneLoaded());
    EXPECT_NE(carpet->GetFailure(), nullptr);
    // Queries still run against what was loaded at construction (nothing here).
    EXPECT_FALSE(Trace(Ray({0, 0, 5}, {0, 0, -5})).mHit);
  }
}

TEST_F(LevelCarpetTest, EntitiesGroupCacheAndPhysicsHandOver) {
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  FlushLoading(4);
  ASSERT_TRUE(carpet->IsSceneLoaded());

  gfxScnGrp first, second;
  LevelChannel()->SendMessage(TMsgGetEntitiesGroup{&first});
  LevelChannel()->SendMessage(TMsgGetEntitiesGroup{&second});
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::string(first.GetName().c_str()), std::string("entities_") + mLevel->GetDesc()->GetName().c_str());

  // Filling the cache twice replaces the list.
  TLevelCacheData cache;
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, false});
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, false});
  ASSERT_NE(cache.GetComponent<TLevelCarpetCache>(), nullptr);
  EXPECT_EQ(cache.GetComponent<TLevelCarpetCache>()->mGroups.size(), 2u);  // Floor and the entities group

  // Every new entity is handed the physics and logic universes on its own channel.
  CEntity probe;
  Recorder handed;
  handed.Listen<TMsgSetPhysics>(&probe.mChannel, "physics");
  LevelChannel()->SendMessage(TMsgEntityCreated{0, &probe, CPositionDesc()});
  LevelChannel()->SendMessage(TMsgEntityCreated{0, nullptr, CPositionDesc()});
  ASSERT_EQ(handed.Got<TMsgSetPhysics>().size(), 1u);
  EXPECT_EQ(handed.Got<TMsgSetPhysics>()[0].mPhysics, carpet->GetPhysicsUniverse());
  EXPECT_NE(handed.Got<TMsgSetPhysics>()[0].mLogic, nullptr);
  EXPECT_NE(handed.Got<TMsgSetPhysics>()[0].mLogic, carpet->GetPhysicsUniverse());

  // Without "use_ragdolls" the level never steps its physics.
  LevelChannel()->SendMessage(TMsgRenderLevelCarpet{33});
  EXPECT_EQ(carpet->GetPhysicsSteps(), 0u);
}

TEST_F(LevelCarpetTest, RagdollStepAndRingFromTheGameParameters) {
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  datatest::TextRes doc("{ .unlock_price_mods { } .use_ragdolls 1 .stats { .shot_rays_count [ 4.7 ] } }");
  ASSERT_TRUE(params->Load(doc.root()));
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  EXPECT_EQ(carpet->GetRingSize(), 5u);
  LevelChannel()->SendMessage(TMsgRenderLevelCarpet{0});  // a paused frame
  EXPECT_EQ(carpet->GetPhysicsSteps(), 0u);
  LevelChannel()->SendMessage(TMsgRenderLevelCarpet{33});
  EXPECT_EQ(carpet->GetPhysicsSteps(), 1u);
}

// Rays along +x at z 1 from the origin: a character B at x 1.5 to 2.5, the wall at 4.75, a
// character A at x 6.5 to 7.5, and the camera's wall at 2.75.
TEST_F(LevelCarpetTest, RaysHitLevelAndEntitiesThroughTheFilters) {
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  FlushLoading(4);
  CEntity* a = Create("hero");
  CEntity* b = Create("hero");
  ASSERT_TRUE(a && b);
  AddVolume(carpet, a->mId, {7, 0, 1}, {0.5f, 0.5f, 1});
  AddVolume(carpet, b->mId, {2, 0, 1}, {0.5f, 0.5f, 1});

  struct Case {
    const char* name;
    TVec from;
    bool ignoreB, targetA, bDead, bInvisible, skipInvisible, maskPlayer, camera;
    bool hit;
    s32 who;  // 0 level, 1 a, 2 b
    float x;
  } cases[] = {
      {"nearest entity", {0, 0, 1}, false, false, false, false, false, false, false, true, 2, 1.5f},
      {"ignored id", {0, 0, 1}, true, false, false, false, false, false, false, true, 0, 4.75f},
      {"dead character", {0, 0, 1}, false, false, true, false, false, false, false, true, 0, 4.75f},
      {"target blocked by wall", {0, 0, 1}, false, true, false, false, false, false, false, true, 0, 4.75f},
      {"target reached", {5.5f, 0, 1}, false, true, false, false, false, false, false, true, 1, 6.5f},
      {"start inside own volume", {2, 0, 1}, true, false, false, false, false, false, false, true, 0, 4.75f},
      {"invisible skipped", {0, 0, 1}, false, false, false, true, true, false, false, true, 0, 4.75f},
      {"invisible blocks", {0, 0, 1}, false, false, false, true, false, false, false, true, 2, 1.5f},
      {"type masked", {0, 0, 1}, false, false, false, false, false, true, false, true, 0, 4.75f},
      {"camera wall replaces", {0, 0, 1}, true, false, false, false, false, false, true, true, 0, 2.75f},
      {"camera misses", {5.5f, 0, 1}, false, false, false, false, false, false, true, true, 1, 6.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStat(b, "life", c.bDead ? 0.0f : 100.0f);
    SetStat(b, "invisibility", c.bInvisible ? 1.0f : 0.0f);
    TMsgTracePhysicsRay ray = Ray(c.from, {10, 0, 1});
    if (c.ignoreB) ray.mIgnoredIds[3] = b->mId;
    if (c.targetA) ray.mSingleTarget = a->mId;
    ray.mSkipInvisible = c.skipInvisible;
    ray.mIgnoredTypeMask = c.maskPlayer ? 1u << ENTITY_TYPE_PLAYER : 0u;
    ray.mSecondUniverse = c.camera;
    const TMsgTracePhysicsRay out = Trace(ray);
    EXPECT_EQ(out.mHit, c.hit);
    const s32 id = c.who == 0 ? -1 : (c.who == 1 ? a->mId : b->mId);
    EXPECT_EQ(out.mHitEntityId, id);
    EXPECT_EQ(out.mHitEntityType, c.who == 0 ? -1 : s32(ENTITY_TYPE_PLAYER));
    EXPECT_EQ(out.mHitPart, c.who == 0 ? -1 : 3);
    EXPECT_EQ(out.mHitReference != nullptr, c.who != 0);
    EXPECT_NEAR(out.mHitPoint.x, c.x, 1e-3f);
    EXPECT_NEAR(out.mHitNormal.x, -1.0f, 1e-3f);
    EXPECT_EQ(out.mExtra, 0u);
  }

  // Nothing in the way: no hit, and the point is the end.
  TMsgTracePhysicsRay up = Trace(Ray({0, 0, 1}, {0, 0, 9}));
  EXPECT_FALSE(up.mHit);
  EXPECT_EQ(up.mHitPoint, TVec(0, 0, 9));
  // A ray of no length writes nothing but the hit byte.
  TMsgTracePhysicsRay none = Ray({1, 1, 1}, {1, 1, 1});
  none.mHit = true;
  none.mHitEntityId = 77;
  none = Trace(none);
  EXPECT_FALSE(none.mHit);
  EXPECT_EQ(none.mHitEntityId, 77);
}

TEST_F(LevelCarpetTest, ThickShotsPreferAnEntityAnyRayFinds) {
  CGameParams* params = CGameParams::Get();
  params->CreateData();
  datatest::TextRes doc("{ .unlock_price_mods { } .stats { .shot_rays_count [ 4 ] } }");
  ASSERT_TRUE(params->Load(doc.root()));
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  FlushLoading(4);
  CEntity* a = Create("hero");
  ASSERT_NE(a, nullptr);
  // Beside the centre line, in front of the wall: only a ring ray 0.5 to the side reaches it.
  AddVolume(carpet, a->mId, {3, 0, 1.5f}, {0.2f, 0.2f, 0.2f});

  TMsgTracePhysicsRay thick = Ray({0, 0, 1}, {10, 0, 1});
  thick.mExtraRays = 4;
  thick.mSpread = 0.5f;
  TMsgTracePhysicsRay out = Trace(thick);
  EXPECT_TRUE(out.mHit);
  EXPECT_EQ(out.mHitEntityId, a->mId);
  EXPECT_NEAR(out.mHitPoint.x, 2.8f, 1e-3f);

  // A ring radius of 0 casts the centre ray only, whatever the count.
  thick.mSpread = 0.0f;
  thick.mExtraRays = 5;
  out = Trace(thick);
  EXPECT_EQ(out.mHitEntityId, -1);
  EXPECT_NEAR(out.mHitPoint.x, 4.75f, 1e-3f);

  // Ring rays that find only walls leave the centre's result, even a farther one: the centre
  // misses everything when it points up past the wall's top.
  TMsgTracePhysicsRay high = Ray({0, 0, 3.2f}, {10, 0, 3.2f});
  high.mExtraRays = 4;
  high.mSpread = 0.5f;
  out = Trace(high);
  EXPECT_FALSE(out.mHit);
  EXPECT_EQ(out.mHitPoint, TVec(10, 0, 3.2f));
}

TEST_F(LevelCarpetTest, CapsuleFindsTheContactNearestItsBase) {
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  FlushLoading(4);
  CEntity* a = Create("hero");
  ASSERT_NE(a, nullptr);
  AddVolume(carpet, a->mId, {0, 0, 1}, {0.5f, 0.5f, 1});

  // Upright through the floor and the character: the floor contact is nearest the base.
  TMsgQueryPhysicsCapsule capsule;
  capsule.mPosition = TVec(0.0f, 0.0f, 0.5f);
  capsule.mAxis = TVec(0.0f, 0.0f, 1.0f);
  capsule.mLength = 1.6f;
  capsule.mRadius = 0.3f;
  LevelChannel()->SendMessage(capsule);
  ASSERT_TRUE(capsule.mHit);
  EXPECT_LT(capsule.mPoint.z, 0.05f);

  // Above the floor, only the character: found unless its type is masked.
  capsule.mHit = false;
  capsule.mPosition = TVec(0.0f, 0.0f, 1.5f);
  capsule.mLength = 0.5f;
  LevelChannel()->SendMessage(capsule);
  EXPECT_TRUE(capsule.mHit);
  capsule.mHit = false;
  capsule.mIgnoredTypeMask = 1u << ENTITY_TYPE_PLAYER;
  LevelChannel()->SendMessage(capsule);
  EXPECT_FALSE(capsule.mHit);

  // In the air: nothing, and the caller's cleared byte stays clear.
  capsule.mIgnoredTypeMask = 0;
  capsule.mPosition = TVec(-3.0f, 0.0f, 4.0f);
  LevelChannel()->SendMessage(capsule);
  EXPECT_FALSE(capsule.mHit);
}

TEST_F(LevelCarpetTest, LensFlareOcclusion) {
  CLevelCarpet* carpet = Start();
  ASSERT_NE(carpet, nullptr);
  EXPECT_FALSE(carpet->CheckVisibility({0, 0, 1}, {10, 0, 1}));  // through the wall
  EXPECT_TRUE(carpet->CheckVisibility({0, 0, 1}, {4, 0, 1}));    // short of it
  EXPECT_TRUE(carpet->CheckVisibility({0, 0, 1}, {0, 0, 1}));    // no length
  EXPECT_TRUE(carpet->CheckVisibility({0, 0, 4}, {10, 0, 4}));   // over it
}

}  // namespace
}  // namespace qoz::test
