#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "ComponentFixture.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/StatsMessages.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimator.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CEntityScaleController.h"
#include "Entities/CVisualDesc.h"
#include "Entities/CWeaponCarpet.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/LevelMessages.h"
#include "gal/CParams.h"
#include "gal/CRenderManager.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/ParticleHandles.h"
#include "gfx/api/CPhysicsBindings.h"
#include "phy/phyAPI.h"
#include "phy/phyUniverse.h"
#include "Data/StatIds.h"
#include "Data/GameMath.h"
#include "game/Data/DataTestRes.h"
#include "support/PhysicsText.h"

namespace qoz::test {
namespace {

using namespace game;
using datatest::TextRes;
using TVec = GVec3<float>;
using HS = qot::HashStringNS;

// The model: a body with the presentation's frames under a torso; the ground object is a plain one.
constexpr const char* kModel =
    "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
    "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] }"
    "    .Childs { .Head { .Type Frame .Properties { .Position [ 0 0 0.5 ] } }"
    "              .Aim { .Type Frame .Properties { .Position [ 0 -0.2 0.4 ] } }"
    "              .TorsoAim { .Type Frame .Properties { .Position [ 0 0 0.2 ] } } } } } } } } }";
constexpr const char* kHeadless =
    "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
    "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] } } } } } } }";
// A weapon's model with its muzzle, and two muzzle flashes.
constexpr const char* kGun =
    "{ .Scene { .Childs { .Gun { .Type Object .Properties { .Flags [ Visible Enabled ] }"
    "  .Childs { .Muzzle { .Type Frame .Properties { .Position [ 0 -0.5 0.1 ] } } } } } } }";
constexpr const char* kFlash = "{ .Scene { .Childs { .Flash { .Type Object .Properties { .Flags [ Visible ] } } } } }";
constexpr const char* kGround = "{ .Scene { .Childs { .Ground { .Type Object .Properties { .Flags [ Visible ] } } } } }";

// The level's side: the entities' scene group, and rays that hit where the test says.
struct LevelSide : CWeakRefTarget {
  gfxScnGrp group;
  bool hit = false;
  TVec hitPoint;
  std::vector<TMsgTracePhysicsRay> rays;
  std::vector<TMsgSetCameraParams> cameras;
  std::vector<TMsgLaunchEffect> launched;
  void OnGroup(const TMsgGetEntitiesGroup* msg) {
    if (msg->mGroup) *msg->mGroup = group;
  }
  void OnRay(const TMsgTracePhysicsRay* msg) {
    auto* m = const_cast<TMsgTracePhysicsRay*>(msg);
    m->mHit = hit;
    m->mHitPoint = hit ? hitPoint : m->mTo;
    rays.push_back(*m);
  }
  void OnCamera(const TMsgSetCameraParams* msg) { cameras.push_back(*msg); }
  void OnLaunch(const TMsgLaunchEffect* msg) {
    launched.push_back(*msg);
    const_cast<TMsgLaunchEffect*>(msg)->mInstance = 77;
  }
};

class Presentation : public ComponentTestOn<AnimationTest> {
 protected:
  void SetUp() override {
    ComponentTestOn<AnimationTest>::SetUp();
    LoadGraphics();
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    mScene = gfx::CAPI::GetWorld().CreateScene(HS("presentation"));
    mSide.group = mScene.CreateGroup(HS("entities"));
    ASSERT_FALSE(mSide.group.IsEmpty());
    Level()->RegisterCallback<TMsgGetEntitiesGroup>(&mSide, &LevelSide::OnGroup);
    Level()->RegisterCallback<TMsgTracePhysicsRay>(&mSide, &LevelSide::OnRay);
    Level()->RegisterCallback<TMsgSetCameraParams>(&mSide, &LevelSide::OnCamera);
    Level()->RegisterCallback<TMsgLaunchEffect>(&mSide, &LevelSide::OnLaunch);
    Params("100");
    WriteFile("hero.obj", kModel);
    WriteFile("headless.obj", kHeadless);
    WriteFile("ground.obj", kGround);
    WriteFile("gun.obj", kGun);
    WriteFile("flash_a.obj", kFlash);
    WriteFile("flash_b.obj", kFlash);
    ASSERT_TRUE(LoadEntities(
        "shown.txt",
        "{ .entities {"
        "  .hero { .type player .visuals @\"hero.obj\" .shadow @\"ground.obj\""
        "          .stats { .visual_scale [ 1.5 ] .shadow_caster [ 1 ] .camera_distance_idle [ 4 ]"
        "                   .torso_max_rotation [ 60 ] } }"
        "  .bot { .type enemy .visuals @\"headless.obj\" .stats { .camera_distance_idle [ 4 ] } }"
        "  .marker { .type dummy }"
        "  .ghost { .type player }"
        // Held in two places, each with its own file; two flashes; hidden when its carrier dies.
        "  .twin { .type weapon .visuals { .Aim @\"gun.obj\" .TorsoAim @\"gun.obj\" }"
        "          .weapon_desc { .shoot_type dummy .attach_point [ Aim TorsoAim ] .muzzles [ @\"flash_a.obj\" @\"flash_b.obj\" ]"
        "                         .hide_on_parent_dead 1 } }"
        "  .single { .type weapon .visuals { .Aim @\"gun.obj\" }"
        "            .weapon_desc { .shoot_type dummy .attach_point [ Aim ] .muzzles [ @\"flash_a.obj\" ] } }"
        "  .dry { .type weapon .visuals { .Aim @\"gun.obj\" } .weapon_desc { .shoot_type dummy .attach_point [ Aim ] .muzzle_light 0 } }"
        "  .bare { .type weapon .weapon_desc { .shoot_type dummy .attach_point [ Aim ] } } } }"));
  }
  void TearDown() override {
    mSide.group = gfxScnGrp();
    if (mScene) mScene.Get()->Clear();
    mScene = gfxScene();
    ComponentTestOn<AnimationTest>::TearDown();
  }
  // The game parameters with the camera's interpolation time as given.
  void Params(const std::string& interpolation) {
    TextRes params("{ .stats { .camera_interpolation_time [ " + interpolation +
                   " ] .camera_recover_time [ 300 ] .camera_ray_thickness [ 0.2 ] }"
                   "  .camera_offset_distance 3.0 .camera_offset_height 1.5 .camera_offset_strafe 0.5"
                   "  .weapon_muzzle_node \"Muzzle\" .head_node \"Head\" .torso_node \"Torso\" .aim_node \"Aim\" .torso_aim_node \"TorsoAim\""
                   "  .unlock_price_mods { } }");
    ASSERT_TRUE(CGameParams::Get()->Load(params.root()));
  }
  static std::string Tree(gfx::CScnFrame* frame, int depth = 0) {
    std::string out;
    for (; frame; frame = frame->GetNextSibling()) {
      out += std::string(size_t(depth) * 2, ' ') + frame->GetName().c_str() +
             (gfx::CScnFrame::AsObject(frame) ? " (object)" : "") + "\n";
      out += Tree(frame->GetFirstChild(), depth + 1);
    }
    return out;
  }
  static TMsgGetEntityZonePos Zone(CChannel* channel, s32 zone, s32 id = -1) {
    TMsgGetEntityZonePos ask;
    ask.mEntityId = id;
    ask.mZone = zone;
    channel->SendMessage(ask);
    return ask;
  }
  static void Moved(CEntity* e, const TVec& at, const TVec& facing = {0, -1, 0}) {
    TMsgEntityMoved m;
    m.mEntityId = e->mId;
    m.mPlacement.mPosition = at;
    m.mPlacement.mDirection = facing;
    e->mChannel.SendMessage(m);
  }
  // The message adding the first visual set of the text, read into desc.
  static TMsgAddVisuals AddFirstSet(const char* text, CAddVisualsDesc& desc) {
    TextRes doc(text);
    EXPECT_TRUE(doc.ok && desc.Load(doc.root())) << text;
    TMsgAddVisuals add;
    add.mSet = 0;
    add.mVisuals = &desc;
    return add;
  }
  // The level's step after its update, as its entities' channel hands it to every entity (the
  // tests' entities have ids below 32): the presentations glide and turn.
  void PostUpdate(s32 ms) {
    for (s32 id = 0; id < 32; ++id)
      if (CEntity* e = mMgr->Find(id)) e->mChannel.SendMessage(TMsgOnPostUpdate{ms});
  }

  gfxScene mScene;
  LevelSide mSide;
};

TEST_F(Presentation, TheSceneObjectIsBuiltFromTheDescription) {
  CEntity* hero = Create("hero", 1, {2, 3, 0});
  ASSERT_NE(hero, nullptr);
  const CEntityCarpet* carpet = hero->GetComponent<CEntityCarpet>();
  const gfxScnObj& object = carpet->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  // The body under the entities' group, named after the entity, with its frames; the ground object
  // beside it.
  EXPECT_EQ(Tree(mSide.group.GetFrame().Get()->GetFirstChild()),
            "hero (object)\n"
            "  Torso\n"
            "    Head\n"
            "    Aim\n"
            "    TorsoAim\n"
            "hero (object)\n");
  EXPECT_FALSE(carpet->GetGroundObject().IsEmpty());
  EXPECT_TRUE(object.IsShadowCast());
  EXPECT_FALSE(object.IsShadowRecv());
  EXPECT_EQ(object.GetScale(), TVec(1.5f, 1.5f, 1.5f));
  TVec at;
  object.GetFrame().GetWorldPosition(at);
  EXPECT_EQ(at, TVec(2, 3, 0));

  // Zones from the model's frames and the placement.
  Moved(hero, {4, 5, 0});
  PostUpdate(100);
  const TMsgGetEntityZonePos head = Zone(&hero->mChannel, ZONE_HEAD);
  EXPECT_TRUE(head.mFound);
  EXPECT_NEAR(head.mPosition.z, 1.6f * 1.5f, 1e-4f);
  EXPECT_NEAR(head.mPosition.x, 4.0f, 1e-4f);
  EXPECT_TRUE(Zone(&hero->mChannel, ZONE_TORSO).mFound);
  const TMsgGetEntityZonePos root = Zone(&hero->mChannel, ZONE_ROOT);
  EXPECT_EQ(root.mPosition, TVec(4, 5, 0.5f));
  const TMsgGetEntityZonePos dir = Zone(&hero->mChannel, ZONE_CAMERA_DIR);
  EXPECT_NEAR(dir.mPosition.y, -1.0f, 1e-5f);
  const TMsgGetEntityZonePos aim = Zone(&hero->mChannel, ZONE_AIM_REF);
  EXPECT_TRUE(aim.mFound);
  EXPECT_NEAR(aim.mPosition.z, (1.1f + 0.4f) * 1.5f, 1e-4f);

  // The node query answers the frame of that name, or none.
  gfxScnFrame found;
  hero->mChannel.SendMessage(TMsgGetEntityNode{"Head", &found});
  EXPECT_STREQ(found.GetName().c_str(), "Head");
  hero->mChannel.SendMessage(TMsgGetEntityNode{"Tail", &found});
  EXPECT_TRUE(found.IsEmpty());
  hero->mChannel.SendMessage(TMsgGetEntityNode{"Head", nullptr});

  // Hiding hides the body and the ground object, whole.
  hero->mChannel.SendMessage(TMsgSetVisible{false});
  EXPECT_FALSE(object.IsVisible());
  EXPECT_FALSE(carpet->GetGroundObject().IsVisible());

  // The entity gone, its objects leave the group.
  Level()->SendMessage(TMsgDestroyEntity{1, ENTITY_TYPE_PLAYER});
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);
}

// The scale controller holds an object at its factors: set once, then left alone while the object is
// within the tolerance; a change of one axis alone reaches the object; a destroyed target is let go.
TEST_F(Presentation, TheScaleControllerSetsAnyAxisThatMovedAndForgetsAGoneTarget) {
  using game::CEntityScaleController;
  gfxScnObj box = mSide.group.CreateObject(HS("box"));
  ASSERT_FALSE(box.IsEmpty());
  CEntityScaleController::THandle controller = CEntityScaleController::Create();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->GetScale(), TVec(1, 1, 1));
  EXPECT_EQ(controller->GetTarget(), nullptr);
  box.SetController(controller.get());
  EXPECT_EQ(controller->GetTarget(), box.Get());

  CEntityScaleController::SetScale(controller, TVec(2, 2, 2));
  box.Get()->Update(33);
  EXPECT_EQ(box.GetScale(), TVec(2, 2, 2));
  // Within the tolerance on every axis: the next update leaves the object as it is.
  box.SetScale(TVec(2.0005f, 2.0f, 1.9995f), false);
  box.Get()->Update(33);
  EXPECT_EQ(box.GetScale(), TVec(2.0005f, 2.0f, 1.9995f));
  // Only x changes: applied, the others already being right.
  box.SetScale(TVec(2, 2, 2), false);
  CEntityScaleController::SetScale(controller, TVec(3, 2, 2));
  box.Get()->Update(33);
  EXPECT_EQ(box.GetScale(), TVec(3, 2, 2));

  // Cast: the controller itself, or the handle left as it was for another kind.
  CEntityScaleController::THandle cast;
  CEntityScaleController::Cast(cast, box.GetController());
  EXPECT_EQ(cast.get(), controller.get());
  CEntityScaleController::THandle other = controller;
  const dtl::CRefPtr<gfx::CTransformController> plain(cfg::CreateObject<gfx::CTransformController>(0));
  CEntityScaleController::Cast(other, plain.get());
  EXPECT_EQ(other.get(), controller.get());
  CEntityScaleController::THandle empty;
  CEntityScaleController::Cast(empty, nullptr);
  EXPECT_FALSE(empty);
  CEntityScaleController::SetScale(empty, TVec(5, 5, 5));  // nothing to set

  // The object destroyed while the controller is still held: updates find no target.
  box.GetFrame().Detach();
  mSide.group.RemoveChild(box.GetFrame());
  box = gfxScnObj();
  EXPECT_EQ(controller->GetTarget(), nullptr);
  controller->Update(33);
}

// The entity's body is scaled through its controller: "visual_scale" at set-up, then every
// TMsgSetEntityScale, one axis at a time too; a factor that is no number is refused.
TEST_F(Presentation, TheBodyIsScaledThroughItsController) {
  CEntity* hero = Create("hero", 1, {2, 3, 0});
  ASSERT_NE(hero, nullptr);
  const gfxScnObj& object = hero->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  game::CEntityScaleController::THandle controller;
  game::CEntityScaleController::Cast(controller, object.GetController());
  ASSERT_TRUE(controller) << "the body carries the entity's scale controller";
  EXPECT_EQ(controller->GetScale(), TVec(1.5f, 1.5f, 1.5f));
  EXPECT_EQ(object.GetScale(), TVec(1.5f, 1.5f, 1.5f));

  hero->mChannel.SendMessage(TMsgSetEntityScale{TVec(3.0f, 1.5f, 1.5f)});
  EXPECT_EQ(object.GetScale(), TVec(3.0f, 1.5f, 1.5f));
  // Held by the controller: a later scale written past it is brought back at the next update.
  object.SetScale(TVec(1, 1, 1), false);
  object.Get()->Update(33);
  EXPECT_EQ(object.GetScale(), TVec(3.0f, 1.5f, 1.5f));
  hero->mChannel.SendMessage(TMsgSetEntityScale{TVec(std::numeric_limits<float>::quiet_NaN(), 1, 1)});
  EXPECT_EQ(controller->GetScale(), TVec(3.0f, 1.5f, 1.5f));
}

// The tag "skip_visuals" reads the model's frames and leaves its look out.
TEST_F(Presentation, SkippedVisualsKeepTheModelsFrames) {
  WriteFile("boxed.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Visuals { .body { .Mesh { .PrimType Box } } }"
            "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] }"
            "    .Childs { .Head { .Type Frame .Properties { .Position [ 0 0 0.5 ] } } } } } } } } }");
  ASSERT_TRUE(LoadEntities("boxed.txt", "{ .entities { .lean { .type enemy .visuals @\"boxed.obj\" .tags [ skip_visuals ] }"
                                        "                .boxed { .type enemy .visuals @\"boxed.obj\" } } }"));
  for (const auto& [name, visuals] : {std::pair{"lean", 0u}, std::pair{"boxed", 1u}}) {
    SCOPED_TRACE(name);
    CEntity* e = Create(name, name[0] == 'l' ? 1 : 2, {2, 3, 0});
    ASSERT_NE(e, nullptr);
    const gfxScnObj& object = e->GetComponent<CEntityCarpet>()->GetSceneObject();
    ASSERT_FALSE(object.IsEmpty());
    EXPECT_EQ(object.GetVisualCount(), visuals);
    const TMsgGetEntityZonePos head = Zone(&e->mChannel, ZONE_HEAD);
    EXPECT_TRUE(head.mFound);
    EXPECT_NEAR(head.mPosition.z, 1.6f, 1e-4f);
  }
}

TEST_F(Presentation, WithoutAModelThereIsNoObjectAndNoRenderStep) {
  CEntity* ghost = Create("ghost", 2);
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->GetComponent<CEntityCarpet>()->GetSceneObject().IsEmpty());
  ghost->mChannel.SendMessage(TMsgLinkCameraToEntity{2});
  ghost->mChannel.SendMessage(TMsgRenderEntities{33});
  EXPECT_TRUE(mSide.cameras.empty());
  EXPECT_TRUE(mSide.rays.empty());
  // The eye stands above the feet while no camera has been placed.
  const TMsgGetEntityZonePos eye = Zone(&ghost->mChannel, ZONE_CAMERA_EYE);
  EXPECT_TRUE(eye.mFound);
  EXPECT_EQ(eye.mPosition, TVec(0, 0, CEntityCarpet::kEyeHeight));
  // Zones the model would give stay unanswered; zone 2 is the weapon's.
  EXPECT_FALSE(Zone(&ghost->mChannel, ZONE_HEAD).mFound);
  EXPECT_FALSE(Zone(&ghost->mChannel, ZONE_TORSO).mFound);
  EXPECT_FALSE(Zone(&ghost->mChannel, 9).mFound);
  // Nor does it listen to the stats that dress or place what it would show.
  Recorder heard;
  heard.Listen<TMsgStatChanged>(&ghost->mChannel, "stat");
  CStatsTable* stats = ghost->GetComponent<CStatsTable>();
  ASSERT_NE(stats, nullptr);
  for (u32 stat : {STAT_INVISIBILITY, STAT_FORCE_FIELD, STAT_CAMERA_DISTANCE}) stats->SetStat(stat, 1.0f);
  EXPECT_TRUE(heard.Got<TMsgStatChanged>().empty());
}

TEST_F(Presentation, ZoneQueriesOnTheLevelChannelAnswerOnlyByTheirId) {
  CEntity* bot = Create("bot", 3, {1, 0, 0});
  CEntity* hero = Create("hero", 4, {-1, 0, 0});
  ASSERT_TRUE(bot && hero);
  EXPECT_FALSE(Zone(Level(), ZONE_ROOT, 99).mFound);
  EXPECT_FALSE(Zone(Level(), ZONE_ROOT, -1).mFound);
  EXPECT_EQ(Zone(Level(), ZONE_ROOT, 3).mPosition, TVec(1, 0, 0.5f));
  EXPECT_EQ(Zone(Level(), ZONE_ROOT, 4).mPosition, TVec(-1, 0, 0.5f));
  // On its own channel an entity answers whatever id is asked for.
  EXPECT_TRUE(Zone(&bot->mChannel, ZONE_ROOT, 99).mFound);
  // A model without the head frame, or the aim frames, leaves those zones unanswered and aiming off.
  EXPECT_FALSE(Zone(&bot->mChannel, ZONE_HEAD).mFound);
  EXPECT_TRUE(Zone(&bot->mChannel, ZONE_TORSO).mFound);

  // Characters come and go for as long as the level lives: each takes its answer off the level.
  const CChannel::CCallbackRegistry* level = Level()->GetCallbackRegistry();
  const u32 slot = CChannel::GetMessageSlot(dtl::TypeId<TMsgGetEntityZonePos>::Get());
  const size_t handlers = level->GetList(slot)->size();
  for (s32 id = 100; id < 120; ++id) {
    ASSERT_NE(Create("bot", id), nullptr);
    Level()->SendMessage(TMsgDestroyEntity{id, ENTITY_TYPE_ENEMY});
  }
  EXPECT_EQ(level->GetList(slot)->size(), handlers);
  Level()->SendMessage(TMsgDestroyEntity{3, ENTITY_TYPE_ENEMY});
  EXPECT_EQ(level->GetList(slot)->size(), handlers - 1);
  EXPECT_EQ(Zone(Level(), ZONE_ROOT, 4).mPosition, TVec(-1, 0, 0.5f));
}

TEST_F(Presentation, TheCameraFollowsSmoothlyAndIsPulledInByTheRay) {
  CEntity* hero = Create("hero", 5, {0, 0, 0});
  ASSERT_NE(hero, nullptr);
  hero->mChannel.SendMessage(TMsgLinkCameraToEntity{5});
  // Its view direction is yaw 0 (-Y): the pivot is 0.5 to the side (d.y, -d.x) and 1.5 up.
  hero->mChannel.SendMessage(TMsgRenderEntities{50});
  ASSERT_EQ(mSide.rays.size(), 1u);
  const TVec pivot(-0.5f, 0.0f, 1.5f);
  EXPECT_EQ(mSide.rays[0].mFrom, pivot);
  EXPECT_EQ(mSide.rays[0].mIgnoredIds[0], 5);
  EXPECT_EQ(mSide.rays[0].mIgnoredIds[1], -1);
  EXPECT_FLOAT_EQ(mSide.rays[0].mThickness, 0.2f);
  EXPECT_TRUE(mSide.rays[0].mSecondUniverse);
  EXPECT_EQ(mSide.rays[0].mCollisionGroup, 3);
  // From 3 (camera_offset_distance) half way to 4 (camera_distance_idle) in 50 of 100 ms.
  ASSERT_EQ(mSide.cameras.size(), 1u);
  EXPECT_NEAR(mSide.cameras[0].mPosition.y, 3.5f, 1e-5f);
  EXPECT_NEAR(mSide.cameras[0].mLookAt.y, 2.5f, 1e-5f);
  EXPECT_EQ(mSide.cameras[0].mUp, TVec(0, 0, 1));
  // The eye is the pivot once the camera is placed.
  const TMsgGetEntityZonePos eye = Zone(&hero->mChannel, ZONE_CAMERA_EYE);
  EXPECT_NEAR(eye.mPosition.y, 0.0f, 1e-5f);
  EXPECT_NEAR(eye.mPosition.z, 1.5f, 1e-5f);

  // A wall 1 behind the pivot: the camera comes to 0.1 in front of it and stays there for the
  // recover time (300 ms) before it glides out again.
  mSide.hit = true;
  mSide.hitPoint = TVec(-0.5f, 1.0f, 1.5f);
  hero->mChannel.SendMessage(TMsgRenderEntities{50});
  EXPECT_NEAR(mSide.cameras.back().mPosition.y, 0.9f, 1e-5f);
  mSide.hit = false;
  for (int i = 0; i < 6; ++i) {
    hero->mChannel.SendMessage(TMsgRenderEntities{50});
    EXPECT_NEAR(mSide.cameras.back().mPosition.y, 0.9f, 1e-5f) << i;
  }
  hero->mChannel.SendMessage(TMsgRenderEntities{50});
  const float out = mSide.cameras.back().mPosition.y;
  EXPECT_NEAR(out, 0.9f + 0.5f * (4.0f - 0.9f), 1e-4f);
  // Never past the target distance.
  for (int i = 0; i < 50; ++i) hero->mChannel.SendMessage(TMsgRenderEntities{1000});
  EXPECT_NEAR(mSide.cameras.back().mPosition.y, 4.0f, 1e-5f);

  // A camera_distance stat of 0 brings the camera onto the pivot, without a ray.
  hero->GetComponent<CStatsTable>()->SetStat(STAT_CAMERA_DISTANCE, 0.0f);
  const size_t rays = mSide.rays.size();
  hero->mChannel.SendMessage(TMsgRenderEntities{1000});
  EXPECT_EQ(mSide.rays.size(), rays);
  EXPECT_EQ(mSide.cameras.back().mPosition, pivot);
  // Effects launched while the camera follows the entity start at the camera.
  TMsgLaunchEffect launch;
  launch.mName = "puff";
  launch.mPosition = TVec(9, 9, 9);
  hero->mChannel.SendMessage(launch);
  ASSERT_EQ(mSide.launched.size(), 1u);
  EXPECT_EQ(mSide.launched[0].mPosition, pivot);
  EXPECT_EQ(mSide.launched[0].mEntityId, 5);
  EXPECT_EQ(launch.mInstance, 77);
  // Another entity linked: no more camera from this one.
  hero->mChannel.SendMessage(TMsgLinkCameraToEntity{6});
  const size_t cameras = mSide.cameras.size();
  hero->mChannel.SendMessage(TMsgRenderEntities{10});
  EXPECT_EQ(mSide.cameras.size(), cameras);
}

// A camera_interpolation_time of 0 would divide the frame's time by 0 (and 0 ms by 0 gives NaN),
// a negative one would push the camera away from its target: either way the camera goes to its
// target at once.
TEST_F(Presentation, NoUsableInterpolationTimeMovesTheCameraAtOnce) {
  s32 id = 70;
  for (const char* time : {"0", "-100"}) {
    Params(time);
    CEntity* hero = Create("hero", id, {0, 0, 0});
    ASSERT_NE(hero, nullptr);
    hero->mChannel.SendMessage(TMsgLinkCameraToEntity{id});
    for (u32 dt : {0u, 16u}) {
      hero->mChannel.SendMessage(TMsgRenderEntities{dt});
      ASSERT_FALSE(mSide.cameras.empty());
      EXPECT_NEAR(mSide.cameras.back().mPosition.y, 4.0f, 1e-5f) << time << " " << dt;
    }
    ++id;
  }
}

// Offsets past a float's range read as infinite (the stats' reader refuses such values, the
// parameters read by name do not), and a stat may be set to anything at run time. The camera takes
// none of them: it stays somewhere, and so do its rays.
TEST_F(Presentation, CameraValuesThatAreNoNumberCountAsNone) {
  const std::string huge = "1" + std::string(40, '0') + ".0";
  TextRes params("{ .stats { .camera_interpolation_time [ 100 ] } .camera_offset_distance " + huge +
                 " .camera_offset_height -" + huge +
                 " .camera_offset_strafe " + huge + " .unlock_price_mods { } }");
  ASSERT_TRUE(params.ok);
  ASSERT_TRUE(CGameParams::Get()->Load(params.root()));
  ASSERT_TRUE(std::isinf(CGameParams::Get()->GetFloat(HS("camera_offset_height"), 0.0f)));
  CEntity* hero = Create("hero", 12, {1, 2, 3});
  ASSERT_NE(hero, nullptr);
  hero->mChannel.SendMessage(TMsgLinkCameraToEntity{12});
  auto finite = [](const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  hero->mChannel.SendMessage(TMsgRenderEntities{50});
  // No offsets: the pivot is the entity's position, the distance glides from none to the idle 4.
  ASSERT_FALSE(mSide.cameras.empty());
  EXPECT_EQ(mSide.rays.back().mFrom, TVec(1, 2, 3));
  EXPECT_NEAR(mSide.cameras.back().mPosition.y, 2.0f + 2.0f, 1e-5f);
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    hero->GetComponent<CStatsTable>()->SetStat(STAT_CAMERA_DISTANCE, bad);
    for (int i = 0; i < 3; ++i) hero->mChannel.SendMessage(TMsgRenderEntities{100});
    EXPECT_TRUE(finite(mSide.cameras.back().mPosition)) << bad;
    EXPECT_TRUE(finite(mSide.rays.back().mTo)) << bad;
    const TMsgGetEntityZonePos eye = Zone(&hero->mChannel, ZONE_CAMERA_EYE);
    EXPECT_TRUE(finite(eye.mPosition)) << bad;
  }
}

TEST_F(Presentation, InvisibilityAndForceFieldSetTheLooks) {
  CEntity* hero = Create("hero", 8);
  ASSERT_NE(hero, nullptr);
  gfx::CScnObj* object = hero->GetComponent<CEntityCarpet>()->GetSceneObject().Get();
  ASSERT_NE(object, nullptr);
  auto look = [&](const char* name) -> float {
    gal::CParams* block = object->GetShaderParams();
    if (!block) return -1.0f;
    if (std::string(name) == "InvisibleMode") {
      const s32 slot = block->Find<u32>(HS(name));
      return slot < 0 ? -1.0f : float(block->GetValue<u32>(u32(slot)));
    }
    const s32 slot = block->Find<float>(HS(name));
    return slot < 0 ? -1.0f : block->GetValue<float>(u32(slot));
  };
  CStatsTable* stats = hero->GetComponent<CStatsTable>();
  const gfxScnObj& ground = hero->GetComponent<CEntityCarpet>()->GetGroundObject();
  stats->SetStat(STAT_INVISIBILITY, 1.0f);
  EXPECT_EQ(look("InvisibleMode"), 1.0f);
  EXPECT_FLOAT_EQ(look("InvisibleAlpha"), 0.2f);
  EXPECT_FLOAT_EQ(look("RimLightScale"), 0.5f);
  EXPECT_FALSE(ground.IsVisible());
  // Rising again changes nothing.
  object->GetShaderParams()->FindAndSetValue<float>(HS("InvisibleAlpha"), 0.9f, true);
  stats->SetStat(STAT_INVISIBILITY, 2.0f);
  EXPECT_FLOAT_EQ(look("InvisibleAlpha"), 0.9f);
  stats->SetStat(STAT_INVISIBILITY, 0.0f);
  EXPECT_EQ(look("InvisibleMode"), 0.0f);
  EXPECT_FLOAT_EQ(look("RimLightScale"), 1.0f);
  EXPECT_TRUE(ground.IsVisible());
  stats->SetStat(STAT_FORCE_FIELD, 1.0f);
  EXPECT_EQ(look("InvisibleMode"), 0.0f);
  EXPECT_FLOAT_EQ(look("RimLightScale"), 0.2f);
  EXPECT_FLOAT_EQ(look("InvisibleAlpha"), 1.0f);
}

TEST_F(Presentation, AnimationsPlayOnTheObjectsLayers) {
  WriteFile("run.txt", Walk(3, 0, 0));
  const anm::CAnimResRef clip = anm::LoadAnimRes(resFileId("run.txt"));
  ASSERT_TRUE(clip.IsValid());
  CEntity* hero = Create("hero", 9);
  ASSERT_NE(hero, nullptr);
  const gfxScnObj& object = hero->GetComponent<CEntityCarpet>()->GetSceneObject();
  CAnimationData data;
  CAnimation run;
  ASSERT_TRUE(run.Init(&data, resFileId()));
  run.SetResource(clip);
  TMsgSetAnimation play;
  play.mAnimation = &run;
  play.mLayer = 0;
  play.mLoop = true;
  play.mBlendTime = 0.1f;
  hero->mChannel.SendMessage(play);
  gfx::CAnimLayerList* list = object.GetCurrentAnimLayerList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetBase(), nullptr);
  EXPECT_FALSE(list->GetBase()->IsIdle());
  hero->mChannel.SendMessage(TMsgSetAnimSpeed{&run, 0, 2.0f});
  EXPECT_FLOAT_EQ(list->GetAnimation().GetInfo().GetSpeed(), 2.0f);
  // No torso layer was made: a torso animation has nowhere to go, and nothing breaks.
  play.mLayer = 1;
  hero->mChannel.SendMessage(play);
  EXPECT_EQ(list->GetLayerCount(), 0u);
  // A torso layer made from its file takes the torso's animations.
  WriteFile("torso.layer", "[ { .Name Torso .Weight 1 } ]");
  hero->mChannel.SendMessage(TMsgCreateAnimLayer{1, resFileId("torso.layer")});
  ASSERT_EQ(list->GetLayerCount(), 1u);
  hero->mChannel.SendMessage(play);
  EXPECT_TRUE(gfxAnimLayer(list->FindLayer(HS("torso"))).GetTimeSource().GetLength() > 0);
}

TEST_F(Presentation, VisualFilesCountTheirDescriptionsAndTheirLevels) {
  struct Row {
    const char* text;
    u32 count;
    u32 secondLod;
  };
  const Row rows[] = {
      {"{ .scene { .childs [ { .visuals [ { } { .LOD 2 } ] } ] } }", 2, 2},
      {"{ .SCENE { .Childs [ { .Visuals [ { .LOD 1 } { } { } ] } { .visuals [ { } ] } ] } }", 3, 0},
      {"{ .scene { } }", 0, 0},
      {"{ .scene { .childs { .a { .visuals [ { } ] } } } }", 0, 0},
      {"{ .scene { .childs [ ] } }", 0, 0},
      {"{ .scene { .childs [ 4 ] } }", 0, 0},
      {"{ .scene { .childs [ { .visuals { .a { } } } ] } }", 0, 0},
      {"[ 1 2 ]", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TextRes doc(r.text);
    ASSERT_TRUE(doc.ok);
    EXPECT_EQ(CEntityCarpet::GetVisualDescCount(doc.root()), r.count);
    u32 lod = 99;
    const resLock second = CEntityCarpet::GetVisualDesc(doc.root(), 1, &lod);
    EXPECT_EQ(second.IsValid(), r.count > 1);
    EXPECT_EQ(lod, r.secondLod);
    EXPECT_FALSE(CEntityCarpet::GetVisualDesc(doc.root(), r.count, &lod).IsValid());
    EXPECT_EQ(lod, 0u);
  }
}

TEST_F(Presentation, AddedVisualsGoUnderTheirTagOnce) {
  WriteFile("gear.vis",
            "{ .scene { .childs [ { .visuals [ { .Mesh { .PrimType Box } } { .LOD 1 .Mesh { .PrimType Box } } ] } ] } }");
  CEntity* hero = Create("hero", 11);
  ASSERT_NE(hero, nullptr);
  const gfxScnObj& object = hero->GetComponent<CEntityCarpet>()->GetSceneObject();
  const u32 before = object.GetVisualCount();
  CAddVisualsDesc desc;
  TMsgAddVisuals add = AddFirstSet("{ .on_item { .hat @\"gear.vis\" .untagged @\"gear.vis\" } .on_equip { } }", desc);
  hero->mChannel.SendMessage(add);
  // Two descriptions in the file, each under its tag with its level.
  EXPECT_EQ(object.GetVisualCount(), before + 4);
  EXPECT_NE(object.FindVisual(HS("hat")), -1);
  // The same again: the hat's tag is taken, the untagged visuals come again.
  hero->mChannel.SendMessage(add);
  EXPECT_EQ(object.GetVisualCount(), before + 6);
  // The equipment set is empty: nothing.
  const u32 now = object.GetVisualCount();
  add.mSet = 1;
  hero->mChannel.SendMessage(add);
  EXPECT_EQ(object.GetVisualCount(), now);
}

// What the profile dressed the description in shows as the looks its "on_equip" section lists for
// those names, each once; a name the section does not list, or no equipment, adds nothing.
TEST_F(Presentation, WornLooksFollowTheEquipmentList) {
  WriteFile("gear.vis", "{ .scene { .childs [ { .visuals [ { .Mesh { .PrimType Box } } ] } ] } }");
  ASSERT_TRUE(LoadEntities("dressed.txt",
                           "{ .entities { .doll { .type player .visuals @\"hero.obj\""
                           "  .add_visuals { .on_equip { .hat @\"gear.vis\" .boots @\"gear.vis\" } } } } }"));
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* found = library->FindRawDesc("doll", nullptr);
  ASSERT_NE(found, nullptr);
  struct Row {
    std::vector<std::pair<const char*, const char*>> worn;  // key, template name
    std::vector<const char*> shown;
  };
  const Row rows[] = {
      {{}, {}},
      {{{"head", "hat"}}, {"hat"}},
      {{{"head", "HAT"}, {"legs", "boots"}, {"armor", "cape"}}, {"hat", "boots"}},
      {{{"armor", "cape"}}, {}},
  };
  s32 id = 40;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.worn.size());
    auto* desc = new (qot::mem::Alloc(sizeof(CEntityDesc), 0, nullptr)) CEntityDesc();
    ASSERT_TRUE(CEntityDesc::Resolve(found, desc, -1, -1, 0));
    for (const auto& [key, name] : r.worn) desc->AddEquipment(CEntityDesc::TName(name), CEntityDesc::TName(key));
    auto* doll = new CEntity();
    ASSERT_TRUE(doll->Init("doll", desc, id, CPositionDesc(), mLevel.get(), -1));
    mMgr->entities[id++] = doll;
    const gfxScnObj& object = doll->GetComponent<CEntityCarpet>()->GetSceneObject();
    ASSERT_FALSE(object.IsEmpty());
    u32 looks = 0;
    for (const char* tag : {"hat", "boots", "cape"}) {
      const bool want = std::find_if(r.shown.begin(), r.shown.end(),
                                     [&](const char* s) { return std::strcmp(s, tag) == 0; }) != r.shown.end();
      EXPECT_EQ(object.FindVisual(HS(tag)) != -1, want) << tag;
    }
    for (u32 v = 0; v < object.GetVisualCount(); ++v)
      if (object.Get()->GetVisualName(v) == HS("hat") || object.Get()->GetVisualName(v) == HS("boots")) ++looks;
    EXPECT_EQ(looks, r.shown.size());
  }
}

// ---- texture parameters and animated objects of a description ----

// A shader with a texture parameter "Diffuse" (default white) beside a float "Gloss", and textures
// of one texel each.
class DressedPresentation : public Presentation {
 protected:
  using TTexture = dtl::CRefPtrConst<gal::CTexture>;
  void SetUp() override {
    Presentation::SetUp();
    std::ifstream shader(std::string(QOZ_TEST_DATA) + "/gfx/desc/lit.shd", std::ios::binary);
    ASSERT_TRUE(shader.good());
    WriteFile("lit.shd", std::string(std::istreambuf_iterator<char>(shader), {}));
    WriteFile("red.tex", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 ff0000ff ] ] }");
    WriteFile("blue.tex", "{ .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [!4 0000ffff ] ] }");
    // Three visuals of the same shader, the second with a gloss of its own.
    WriteFile("dressed.obj",
              "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
              "  .Visuals {"
              "    .skin { .Materials { .a { .ShaderType @\"lit.shd\" } } .Mesh { .PrimType Box } }"
              "    .badge { .Materials { .b { .ShaderType @\"lit.shd\" .ShaderParams { .Gloss 4 } } }"
              "             .Mesh { .PrimType Box } }"
              "    .trim { .Materials { .c { .ShaderType @\"lit.shd\" } } .Mesh { .PrimType Box } } } } } } }");
    WriteFile("gear.vis",
              "{ .scene { .childs [ { .visuals [ { .Materials { .m { .ShaderType @\"lit.shd\" } }"
              "                                    .Mesh { .PrimType Box } } ] } ] } }");
    ASSERT_TRUE(LoadEntities(
        "dressed.txt",
        "{ .entities {"
        "  .dressed { .type player .visuals @\"dressed.obj\""
        "             .shader_params { .Diffuse @\"red.tex\" .Gloss @\"blue.tex\" .Bump @\"blue.tex\""
        "                              .Mask @\"missing.tex\" } }"
        "  .plain { .type enemy .visuals @\"dressed.obj\" } } }"));
  }
  static TTexture Texture(const char* file) { return TTexture(gfx::CManager::Get()->GetTexture(resFileId(file))); }
  static const gal::CTexture* White() {
    return gfx::CAPI::GetRenderManager()->GetDefaultTexture(gal::CRenderManager::kWhite);
  }
  // Each material's "Diffuse" texture, visual by visual, and its gloss.
  struct Look {
    const gal::CTexture* diffuse;
    float gloss;
    bool operator==(const Look&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Look& l) {
      const char* name = l.diffuse == White() ? "white" : l.diffuse == Texture("red.tex").get() ? "red"
                         : l.diffuse == Texture("blue.tex").get()                               ? "blue"
                                                                                                 : "other";
      return out << name << "/" << l.gloss;
    }
  };
  static std::vector<Look> Looks(const gfxVisual& visual) {
    std::vector<Look> out;
    for (u32 m = 0; m < visual.Get()->GetMaterialCount(); ++m) {
      const gfx::CMaterial::TRef material = visual.Get()->GetMaterialAt(m);
      const s32 diffuse = material->Find<TTexture>(HS("Diffuse"));
      const s32 gloss = material->Find<float>(HS("Gloss"));
      out.push_back({diffuse < 0 ? nullptr : material->GetValue<TTexture>(u32(diffuse)).get(),
                     gloss < 0 ? -1.0f : material->GetValue<float>(u32(gloss))});
    }
    return out;
  }
  static std::vector<Look> Looks(const gfxScnObj& object) {
    std::vector<Look> out;
    for (u32 v = 0; v < object.GetVisualCount(); ++v) {
      const std::vector<Look> some = Looks(object.GetVisual(v));
      out.insert(out.end(), some.begin(), some.end());
    }
    return out;
  }
};

TEST_F(DressedPresentation, TheDescriptionsTexturesGoOnEveryMaterialOfTheObjectAndNoFurther) {
  const TTexture red = Texture("red.tex");
  ASSERT_TRUE(red);
  ASSERT_NE(red.get(), White());
  // One of the same model before and one after the dressed one: their materials share blocks of
  // equal contents with it until it writes its own.
  CEntity* before = Create("plain", 1);
  CEntity* dressed = Create("dressed", 2);
  CEntity* after = Create("plain", 3);
  ASSERT_TRUE(before && dressed && after);
  const gfxScnObj& object = dressed->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  ASSERT_EQ(object.GetVisualCount(), 3u);
  // Every material of every visual takes the texture by its parameter's name; a texture entry named
  // after a parameter of another type, one no material has, and a file that does not read leave
  // everything as it was.
  EXPECT_EQ(Looks(object), (std::vector<Look>{{red.get(), 2.0f}, {red.get(), 4.0f}, {red.get(), 2.0f}}));
  const std::vector<Look> undressed{{White(), 2.0f}, {White(), 4.0f}, {White(), 2.0f}};
  EXPECT_EQ(Looks(before->GetComponent<CEntityCarpet>()->GetSceneObject()), undressed);
  EXPECT_EQ(Looks(after->GetComponent<CEntityCarpet>()->GetSceneObject()), undressed);

  // Visuals added later take the message's table, or the entity's own when the message has none.
  CAddVisualsDesc desc;
  TMsgAddVisuals add = AddFirstSet("{ .on_item { .untagged @\"gear.vis\" } }", desc);
  dressed->mChannel.SendMessage(add);
  ASSERT_EQ(object.GetVisualCount(), 4u);
  EXPECT_EQ(Looks(object.GetVisual(3)), (std::vector<Look>{{red.get(), 2.0f}}));
  TextRes blueText("{ .Diffuse @\"blue.tex\" }");
  ASSERT_TRUE(blueText.ok);
  CShaderParamsDesc blue;
  ASSERT_TRUE(blue.Load(blueText.root()));
  add.mShaderParams = &blue;
  dressed->mChannel.SendMessage(add);
  after->mChannel.SendMessage(add);
  ASSERT_EQ(object.GetVisualCount(), 5u);
  EXPECT_EQ(Looks(object.GetVisual(4)), (std::vector<Look>{{Texture("blue.tex").get(), 2.0f}}));
  // The entity's own table stays its own: the earlier visuals keep red.
  EXPECT_EQ(Looks(object.GetVisual(3)), (std::vector<Look>{{red.get(), 2.0f}}));
  // An entity without a table of its own takes the message's, and nothing without one.
  const gfxScnObj& plain = after->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_EQ(plain.GetVisualCount(), 4u);
  EXPECT_EQ(Looks(plain.GetVisual(3)), (std::vector<Look>{{Texture("blue.tex").get(), 2.0f}}));
  add.mShaderParams = nullptr;
  after->mChannel.SendMessage(add);
  ASSERT_EQ(plain.GetVisualCount(), 5u);
  EXPECT_EQ(Looks(plain.GetVisual(4)), (std::vector<Look>{{White(), 2.0f}}));
}

TEST_F(DressedPresentation, AModelWhoseContentsDoNotLoadIsSaid) {
  // A box has one sub-mesh: a second material has nothing to draw and the visual is refused.
  WriteFile("broken.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Visuals { .skin { .Materials { .a { .ShaderType @\"lit.shd\" } .b { .ShaderType @\"lit.shd\" } }"
            "                     .Mesh { .PrimType Box } } } } } } }");
  ASSERT_TRUE(LoadEntities("broken.txt", "{ .entities { .broken { .type enemy .visuals @\"broken.obj\" } } }"));
  mAsserts.Clear();
  CEntity* broken = Create("broken", 1);
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->GetComponent<CEntityCarpet>()->GetSceneObject().IsEmpty());
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);
  ASSERT_EQ(mAsserts.Reports().size(), 1u);
  EXPECT_NE(mAsserts.Reports()[0].message.find("broken.obj"), std::string::npos) << mAsserts.Reports()[0].message;
  EXPECT_NE(mAsserts.Reports()[0].message.find("\"broken\""), std::string::npos) << mAsserts.Reports()[0].message;
  // The same model good again: shown, nothing said.
  mAsserts.Clear();
  ASSERT_NE(Create("plain", 2), nullptr);
  EXPECT_TRUE(mAsserts.Reports().empty());
}

TEST_F(Presentation, AnimatedObjectsPlayLoopingUnderTheBody) {
  WriteFile("wave.anm", Walk(3, 0, 0));
  WriteFile("flag.obj",
            "{ .Scene { .Childs { .Flag { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Cloth { .Type Frame .Properties { .Position [ 0 0 2 ] } } } } } } }");
  WriteFile("lamp.obj",
            "{ .Scene { .Childs { .Lamp { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Glass { .Type Frame } } } } } }");
  ASSERT_TRUE(LoadEntities(
      "bearers.txt",
      "{ .entities {"
      "  .bearer { .type player .visuals @\"headless.obj\""
      "            .animated_objects [ { .object @\"flag.obj\" .animation @\"wave.anm\" }"
      "                                { .object @\"lamp.obj\" .animation @\"still.anm\" } ] }"
      "  .unseen { .type dummy .animated_objects [ { .object @\"flag.obj\" .animation @\"wave.anm\" } ] } } }"));
  CEntity* bearer = Create("bearer", 1, {1, 2, 0});
  ASSERT_NE(bearer, nullptr);
  const gfxScnObj& object = bearer->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  // In the description's order, taken out of the group and hung under the body, named after the
  // entity.
  EXPECT_EQ(Tree(mSide.group.GetFrame().Get()->GetFirstChild()),
            "bearer (object)\n"
            "  Torso\n"
            "  bearer (object)\n"
            "    Cloth\n"
            "  bearer (object)\n"
            "    Glass\n");
  gfx::CScnFrame* torso = object.GetFrame().Get()->GetFirstChild();
  ASSERT_NE(torso, nullptr);
  gfx::CScnObj* flag = gfx::CScnFrame::AsObject(torso->GetNextSibling());
  ASSERT_NE(flag, nullptr);
  gfx::CScnObj* lamp = gfx::CScnFrame::AsObject(flag->GetNextSibling());
  ASSERT_NE(lamp, nullptr);
  // They go where the body goes.
  PostUpdate(16);
  TVec cloth;
  gfxScnFrame(flag->GetFirstChild()).GetWorldPosition(cloth);
  EXPECT_NEAR(cloth.x, 1.0f, 1e-4f);
  EXPECT_NEAR(cloth.y, 2.0f, 1e-4f);

  // The flag waves from the start at speed 1 and, at the end of its second, goes round again.
  gfx::CAnimLayerList* list = flag->GetCurrentAnimLayerList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->GetBase(), nullptr);
  EXPECT_FALSE(list->GetBase()->IsIdle());
  const anm::TStateGetter wave = list->GetAnimation().GetInfo();
  ASSERT_FALSE(wave.IsEmpty());
  EXPECT_FLOAT_EQ(wave.GetSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(wave.GetTime(), 0.0f);
  ASSERT_EQ(wave.GetLength(), 1000u);
  list->Update(1250);
  EXPECT_FALSE(list->GetBase()->IsIdle());
  EXPECT_FALSE(list->GetAnimation().GetInfo().IsFinished());
  EXPECT_NEAR(list->GetAnimation().GetInfo().GetTime(), 250.0f, 1.0f);
  // An animation that does not read leaves its object hanging there, still.
  gfx::CAnimLayerList* still = lamp->GetCurrentAnimLayerList();
  EXPECT_TRUE(!still || !still->GetBase() || still->GetBase()->IsIdle());

  // Hidden with the body, gone with it.
  bearer->mChannel.SendMessage(TMsgSetVisible{false});
  EXPECT_FALSE(gfxScnObj(flag).IsVisible());
  EXPECT_FALSE(gfxScnObj(lamp).IsVisible());
  Level()->SendMessage(TMsgDestroyEntity{1, ENTITY_TYPE_PLAYER});
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);

  // Without a model of its own an entity hangs nothing anywhere.
  ASSERT_NE(Create("unseen", 2), nullptr);
  EXPECT_EQ(mSide.group.GetFrame().Get()->GetFirstChild(), nullptr);
}

// ---- movement smoothing and orientation ----

TVec WorldPosition(const gfxScnFrame& frame) {
  TVec at;
  frame.GetWorldPosition(at);
  return at;
}
// Where a frame faces.
TVec Facing(const gfxScnFrame& frame) {
  gfx::TQuat q;
  frame.GetWorldRotation(q);
  TVec d;
  RotateReferenceAxis(d, q);
  return d;
}
TVec Aim(float yawDegrees, float pitchDegrees = 0.0f) {
  TVec d;
  MakeRotationFromAngles(d, yawDegrees * 0.017453292f, pitchDegrees * 0.017453292f);
  return d;
}
float HeadingDegrees(const gfxScnFrame& frame) { return AngleOfVector(Facing(frame)) / 0.017453292f; }

TEST_F(Presentation, ObjectsGlideOntoTheMotorsPlacementAtTheirTypesRate) {
  struct Row {
    const char* desc;
    s32 id;
    float rate;
    std::vector<std::pair<s32, float>> steps;  // post-update ms, x reached
  };
  const Row rows[] = {
      // A player covers 3% of the move per millisecond: 10 units in 33 1/3 ms.
      {"hero", 1, 0.03f, {{20, 6.0f}, {13, 9.9f}, {1, 10.0f}, {50, 10.0f}}},
      // Everything else half as fast.
      {"bot", 2, 0.015f, {{33, 4.95f}, {33, 9.9f}, {1, 10.0f}}},
  };
  for (const Row& r : rows) {
    CEntity* e = Create(r.desc, r.id);
    ASSERT_NE(e, nullptr) << r.desc;
    const gfxScnFrame frame = e->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
    Moved(e, {10, 0, 0});
    EXPECT_EQ(WorldPosition(frame), TVec(0, 0, 0)) << r.desc << ": nothing moves before the level's step";
    s32 elapsed = 0;
    for (const auto& [ms, x] : r.steps) {
      PostUpdate(ms);
      elapsed += ms;
      EXPECT_NEAR(WorldPosition(frame).x, x, 1e-4f) << r.desc << " after " << elapsed << " ms";
    }
    // The next move glides on from where the last one ended, its clock restarted.
    Moved(e, {10, 4, 0});
    PostUpdate(10);
    EXPECT_NEAR(WorldPosition(frame).x, 10.0f, 1e-4f) << r.desc;
    EXPECT_NEAR(WorldPosition(frame).y, 4.0f * 10.0f * r.rate, 1e-4f) << r.desc;
  }
}

TEST_F(Presentation, ATeleportPlacesTheObjectAtOnce) {
  CEntity* hero = Create("hero", 1);
  ASSERT_NE(hero, nullptr);
  const gfxScnFrame frame = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  TMsgEntityMoved m;
  m.mEntityId = 1;
  m.mPlacement.mPosition = {30, -7, 2};
  m.mPlacement.mDirection = Aim(0);
  m.mTeleport = true;
  hero->mChannel.SendMessage(m);
  PostUpdate(1);
  EXPECT_EQ(WorldPosition(frame), TVec(30, -7, 2));
  // A long pause saturates the glide's clock rather than wrapping it.
  Moved(hero, {0, 0, 0});
  PostUpdate(0x7FFFFFFF);
  PostUpdate(0x7FFFFFFF);
  EXPECT_EQ(WorldPosition(frame), TVec(0, 0, 0));
}

TEST_F(Presentation, TheBodyTrailsTheAimByAtMostTheTwistLimit) {
  struct Row {
    float aim;   // degrees, from a body facing 0
    float body;  // where the body ends
  };
  const Row rows[] = {{90, 30}, {45, 0}, {-90, -30}, {-59, 0}, {150, 90}};
  s32 id = 10;
  for (const Row& r : rows) {
    CEntity* hero = Create("hero", id++);
    ASSERT_NE(hero, nullptr);
    const gfxScnFrame body = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
    // The first turn after a base animation starts puts the body onto the aim.
    PostUpdate(100);
    EXPECT_NEAR(HeadingDegrees(body), 0.0f, 1e-3f);
    TMsgEntityReoriented turn;
    turn.mDirection = Aim(r.aim, 30);
    hero->mChannel.SendMessage(turn);
    PostUpdate(100);
    EXPECT_NEAR(std::remainder(HeadingDegrees(body) - r.body, 360.0f), 0.0f, 1e-2f) << r.aim;
    // The body stays level; the aim node takes the whole pitch, the torso half of it.
    EXPECT_NEAR(Facing(body).z, 0.0f, 1e-5f) << r.aim;
    const TVec aimFacing = Facing(gfxScnFrame(body.Find(HS("Aim"), 0)));
    EXPECT_NEAR(aimFacing.x, Aim(r.aim, 30).x, 1e-4f) << r.aim;
    EXPECT_NEAR(aimFacing.y, Aim(r.aim, 30).y, 1e-4f) << r.aim;
    EXPECT_NEAR(aimFacing.z, 0.5f, 1e-4f) << r.aim;
    EXPECT_NEAR(Facing(gfxScnFrame(body.Find(HS("TorsoAim"), 0))).z, std::sin(15.0f * 0.017453292f), 1e-4f) << r.aim;
  }
}

// An aim turning across the half turn takes the short way, in the smoothed aim and in the body.
TEST_F(Presentation, TheAimTurnsTheShortWayAcrossTheHalfTurn) {
  CEntity* hero = Create("hero", 1);
  ASSERT_NE(hero, nullptr);
  const gfxScnFrame body = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  const gfxScnFrame aim(body.Find(HS("Aim"), 0));
  Moved(hero, {0, 0, 0}, Aim(170));
  PostUpdate(100);
  EXPECT_NEAR(std::remainder(HeadingDegrees(aim) - 170.0f, 360.0f), 0.0f, 1e-2f);
  const float bodyBefore = HeadingDegrees(body);
  // 10 ms of a player's glide is 0.3 of the way: 6 of the 20 degrees, not 102 of 340 the long way.
  Moved(hero, {0, 0, 0}, Aim(-170));
  PostUpdate(10);
  EXPECT_NEAR(std::remainder(HeadingDegrees(aim) - 176.0f, 360.0f), 0.0f, 1e-2f);
  EXPECT_NEAR(std::remainder(HeadingDegrees(body) - bodyBefore, 360.0f), 0.0f, 1e-2f) << "within the twist limit";
  PostUpdate(100);
  EXPECT_NEAR(std::remainder(HeadingDegrees(aim) + 170.0f, 360.0f), 0.0f, 1e-2f);
}

TEST_F(Presentation, WithoutAimNodesTheWholeObjectTakesThePitch) {
  CEntity* bot = Create("bot", 2);
  ASSERT_NE(bot, nullptr);
  const gfxScnFrame frame = bot->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  TMsgEntityReoriented turn;
  turn.mDirection = Aim(-90, 30);
  bot->mChannel.SendMessage(turn);
  PostUpdate(5);
  // The turn is not smoothed: the target at once.
  const TVec d = Facing(frame);
  EXPECT_NEAR(d.x, Aim(-90, 30).x, 1e-4f);
  EXPECT_NEAR(d.z, 0.5f, 1e-4f);
  // Dead, it is neither glided nor turned.
  TMsgEntityDead dead;
  dead.mEntityId = 2;
  bot->mChannel.SendMessage(dead);
  Moved(bot, {5, 0, 0}, Aim(0));
  PostUpdate(100);
  EXPECT_EQ(WorldPosition(frame), TVec(0, 0, 0));
}

// ---- carried entities and linked objects ----

TEST_F(Presentation, LinkedObjectsFollowTheirFramesOffsetAndScaled) {
  CEntity* hero = Create("hero", 1, {2, 0, 0});
  ASSERT_NE(hero, nullptr);
  CEntityCarpet* carpet = hero->GetComponent<CEntityCarpet>();
  const gfxScnFrame body = carpet->GetSceneObject().GetFrame();
  const gfxScnFrame torso(body.Find(HS("Torso"), 0));
  gfxScnObj spark = mSide.group.CreateObject(HS("spark"));
  gfxScnObj halo = mSide.group.CreateObject(HS("halo"));
  ASSERT_FALSE(spark.IsEmpty());
  carpet->LinkObjectToFrame(spark, torso, {0, -1, 0}, true);
  carpet->LinkObject(halo, false);
  carpet->LinkObject(halo, true);
  carpet->UnlinkObject(halo);  // the first link only: the halo still follows, turning now
  // Facing +X: the torso's forward offset lies along +X, one unit times the visual scale of 1.5.
  TMsgEntityReoriented turn;
  turn.mDirection = Aim(90);
  hero->mChannel.SendMessage(turn);
  PostUpdate(100);
  const TVec at = WorldPosition(spark.GetFrame()), torsoAt = WorldPosition(torso);
  EXPECT_NEAR(at.x, torsoAt.x + 1.5f, 1e-4f);
  EXPECT_NEAR(at.y, torsoAt.y, 1e-4f);
  EXPECT_NEAR(at.z, torsoAt.z, 1e-4f);
  EXPECT_NEAR(Facing(spark.GetFrame()).x, 1.0f, 1e-4f);
  EXPECT_EQ(spark.GetScale(), TVec(1.5f, 1.5f, 1.5f));
  EXPECT_EQ(WorldPosition(halo.GetFrame()), TVec(2, 0, 0));
  EXPECT_NEAR(Facing(halo.GetFrame()).x, 1.0f, 1e-4f);
  carpet->UnlinkObject(halo);
  carpet->UnlinkObject(halo);  // nothing left to unlink
  Moved(hero, {5, 0, 0}, Aim(90));
  PostUpdate(100);
  EXPECT_EQ(WorldPosition(halo.GetFrame()), TVec(2, 0, 0));
  EXPECT_NEAR(WorldPosition(spark.GetFrame()).x, WorldPosition(torso).x + 1.5f, 1e-4f);
}

struct MovesSeen : CWeakRefTarget {
  std::vector<TMsgEntityMoved> got;
  void On(const TMsgEntityMoved* m) { got.push_back(*m); }
};

TEST_F(Presentation, AnAttachedEntityRidesItsCarrierUntilDetached) {
  CEntity* hero = Create("hero", 1, {0, 0, 0});
  CEntity* bot = Create("bot", 2, {3, 1, 0});
  ASSERT_TRUE(hero && bot);
  const gfxScnFrame carrier = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  const gfxScnFrame rider = bot->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  MovesSeen seen;
  bot->mChannel.RegisterCallback<TMsgEntityMoved>(&seen, &MovesSeen::On);

  ASSERT_NEAR(WorldPosition(rider).x, 3.0f, 1e-4f);
  // Ignored, and a node that does not exist: the carrier's object itself.
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 1, HS("Torso")});
  EXPECT_EQ(rider.GetParent(), gfxScnFrame(mSide.group.GetFrame()));
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("NoSuchNode")});
  EXPECT_EQ(rider.GetParent(), carrier);
  EXPECT_NEAR(WorldPosition(rider).x, 3.0f, 1e-4f) << "it keeps its place at the moment of attachment";

  // The carrier's moves carry it, and reach it with the carrier's id and no teleport.
  TMsgEntityMoved m;
  m.mEntityId = 1;
  m.mPlacement.mPosition = {0, 10, 0};
  m.mPlacement.mDirection = Aim(0);
  m.mTeleport = true;
  hero->mChannel.SendMessage(m);
  PostUpdate(100);
  ASSERT_EQ(seen.got.size(), 1u);
  EXPECT_EQ(seen.got[0].mEntityId, 1);
  EXPECT_FALSE(seen.got[0].mTeleport);
  EXPECT_NEAR(WorldPosition(rider).x, 3.0f, 1e-4f);
  EXPECT_NEAR(WorldPosition(rider).y, 11.0f, 1e-4f);

  bot->mChannel.SendMessage(TMsgDetachObject{false});
  EXPECT_EQ(rider.GetParent(), gfxScnFrame(mSide.group.GetFrame()));
  EXPECT_FALSE(bot->GetComponent<CEntityCarpet>()->GetSceneObject().IsVisible());
  // On its own again, it glides to its own placements.
  Moved(bot, {-4, 0, 0});
  PostUpdate(100);
  EXPECT_NEAR(WorldPosition(rider).x, -4.0f, 1e-4f);
}

TEST_F(Presentation, ACarrierOrRiderDestroyedLeavesTheOtherWhole) {
  for (const s32 first : {1, 2}) {
    CEntity* hero = Create("hero", 1);
    CEntity* bot = Create("bot", 2, {3, 0, 0});
    ASSERT_TRUE(hero && bot);
    hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("Torso")});
    Level()->SendMessage(TMsgDestroyEntity{first, first == 1 ? ENTITY_TYPE_PLAYER : ENTITY_TYPE_ENEMY});
    // The survivor moves, glides and draws with its partner gone.
    CEntity* left = mMgr->Find(3 - first);
    ASSERT_NE(left, nullptr) << first;
    Moved(left, {1, 1, 0});
    PostUpdate(100);
    left->mChannel.SendMessage(TMsgRenderEntities{16});
    Level()->SendMessage(TMsgDestroyEntity{3 - first, first == 1 ? ENTITY_TYPE_ENEMY : ENTITY_TYPE_PLAYER});
    EXPECT_EQ(mMgr->Find(1), nullptr);
    EXPECT_EQ(mMgr->Find(2), nullptr);
  }
}

// A component that ends an entity when it hears a message.
struct Ender : CWeakRefTarget {
  CChannel* level = nullptr;
  s32 id = 0, type = ENTITY_TYPE_PLAYER;
  template <class T>
  void On(const T*) {
    level->SendMessage(TMsgDestroyEntity{id, type});
  }
};

// A rider that hears its carrier's move and ends the carrier: the carrier's walk over its riders stops
// there instead of reading what was freed.

TEST_F(Presentation, ACarrierEndedByItsRiderMidWalkStopsTheWalk) {
  CEntity* hero = Create("hero", 1);
  CEntity* bot = Create("bot", 2, {3, 0, 0});
  CEntity* dog = Create("bot", 3, {5, 0, 0});
  ASSERT_TRUE(hero && bot && dog);
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("Torso")});
  hero->mChannel.SendMessage(TMsgAttachEntity{dog, 0, HS("Torso")});
  Ender ender{{}, Level(), 1};
  bot->mChannel.RegisterCallback<TMsgEntityMoved>(&ender, &Ender::On<TMsgEntityMoved>);
  Moved(hero, {0, 4, 0});
  EXPECT_EQ(mMgr->Find(1), nullptr);
  ASSERT_NE(mMgr->Find(3), nullptr);
  Moved(dog, {1, 1, 0});
  PostUpdate(100);
}

// Carrying what carries you would hang each into the other and send a move round for ever.
TEST_F(Presentation, AnEntityCannotCarryWhatCarriesIt) {
  CEntity* a = Create("hero", 1);
  CEntity* b = Create("bot", 2, {3, 0, 0});
  CEntity* c = Create("bot", 3, {5, 0, 0});
  ASSERT_TRUE(a && b && c);
  const gfxScnFrame fa = a->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  a->mChannel.SendMessage(TMsgAttachEntity{b, 0, HS("Torso")});
  b->mChannel.SendMessage(TMsgAttachEntity{c, 0, HS("Torso")});
  c->mChannel.SendMessage(TMsgAttachEntity{a, 0, HS("Torso")});  // refused: c rides b, which rides a
  b->mChannel.SendMessage(TMsgAttachEntity{a, 0, HS("Torso")});  // refused: b rides a
  EXPECT_EQ(fa.GetParent(), gfxScnFrame(mSide.group.GetFrame()));
  MovesSeen seen;
  c->mChannel.RegisterCallback<TMsgEntityMoved>(&seen, &MovesSeen::On);
  Moved(a, {0, 2, 0});
  PostUpdate(100);
  EXPECT_EQ(seen.got.size(), 1u) << "the move reaches the last rider once and stops there";
  EXPECT_NEAR(WorldPosition(fa).y, 2.0f, 1e-4f);
}

// Hidden on its detach by a component that ends it there: the rest of the detach leaves it alone.

TEST_F(Presentation, ARiderEndedAsItIsDetachedIsLeftAlone) {
  CEntity* hero = Create("hero", 1);
  CEntity* bot = Create("bot", 2, {3, 0, 0});
  ASSERT_TRUE(hero && bot);
  hero->mChannel.SendMessage(TMsgAttachEntity{bot, 0, HS("Torso")});
  Ender ender{{}, Level(), 2, ENTITY_TYPE_ENEMY};
  bot->mChannel.RegisterCallback<TMsgSetVisible>(&ender, &Ender::On<TMsgSetVisible>);
  bot->mChannel.SendMessage(TMsgDetachObject{false});
  EXPECT_EQ(mMgr->Find(2), nullptr);
  Moved(hero, {0, 3, 0});
  PostUpdate(100);
}


TEST_F(Presentation, EffectsLinkedToAnEntityStopEmittingWhenItEnds) {
  CEntity* hero = Create("hero", 1);
  ASSERT_NE(hero, nullptr);
  TextRes doc(
      "{ .type visPS .emitter { .emissions_per_second 10 .particles_per_emission [ 2 2 ]"
      "  .particles { .lifetime [ 0.25 0.25 ] } } }");
  ASSERT_TRUE(doc.ok);
  gfxVisual visual(gfx::CAPI::GetManager().CreateVisual(doc.root(), HS("visPS")));
  const gfxParticleSystem ps = gfxVisualPS(visual).GetParticleSystem();
  ASSERT_TRUE(ps);
  gfxScnObj trail = mSide.group.CreateObject(HS("trail"));
  trail.AddVisual(HS("untagged"), visual, 1);
  gfxScnObj plain = mSide.group.CreateObject(HS("plain"));
  CEntityCarpet* carpet = hero->GetComponent<CEntityCarpet>();
  carpet->LinkObject(trail, false);
  carpet->LinkObject(plain, true);
  carpet->LinkObject(trail, true);
  ASSERT_TRUE(ps.Get()->GetSettings().mEmitting);
  Level()->SendMessage(TMsgDestroyEntity{1, ENTITY_TYPE_PLAYER});
  EXPECT_FALSE(ps.Get()->GetSettings().mEmitting);
  EXPECT_FALSE(trail.IsEmpty()) << "the effect itself stays, to fade";
}

// ---- physics volumes and footprint ----

class PhysicalPresentation : public Presentation {
 protected:
  void SetUp() override {
    Presentation::SetUp();
    // A crate: a unit cube standing on the ground with a lid, and a plank with no volume at all.
    WriteFile("crate.obj", "{ .Scene { .Childs { .Crate { .Type Object .Properties { .Flags [ Visible Enabled ] }"
                           "  .phy " + PhysicsBoxDescriptor({9, 9, 9}, {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}, 1) +
                           "  .Childs { .LidHEAD { .Type Frame .phy " + PhysicsBoxDescriptor({9, 9, 9}, {0.5f, 0.5f, 0.05f}, {0, 0, 1.05f}, 1) +
                           " } } } } } }");
    WriteFile("plank.obj", "{ .Scene { .Childs { .Plank { .Type Object .Properties { .Flags [ Visible Enabled ] } } } } }");
    ASSERT_TRUE(LoadEntities("crates.txt",
                             "{ .entities { .crate { .type explosive_obstacle .visuals @\"crate.obj\" }"
                             "              .plank { .type explosive_obstacle .visuals @\"plank.obj\" } } }"));
    mUniverse = phyAPI::GetFirstUniverse();
    ASSERT_TRUE(mUniverse.IsValid());
  }
  void TearDown() override {
    mUniverse = phyUniverse();
    Presentation::TearDown();
  }
  void SetPhysics(CEntity* e) { e->mChannel.SendMessage(TMsgSetPhysics{&mUniverse, nullptr}); }
  static std::vector<phyEntity> Members(const CEntity* e) {
    std::vector<phyEntity> out;
    phyEntity m;
    const phyGroup& group = e->GetComponent<CEntityCarpet>()->GetPhysicsGroup();
    for (bool more = group.GetFirstEntity(m); more; more = group.GetNextEntity(m)) out.push_back(m);
    return out;
  }
  // What a ray straight down through the point hits first.
  TMsgTracePhysicsRay Down(const TVec& at) {
    TMsgTracePhysicsRay ray;
    ray.mFrom = at + TVec(0, 0, 10);
    ray.mTo = at - TVec(0, 0, 10);
    mPhysics->Answer(&ray);
    return ray;
  }
  static void Move(CEntity* e, const TVec& at, const TMathQuat& orientation, const TVec& velocity) {
    TMsgEntityMoved m;
    m.mEntityId = e->mId;
    m.mPlacement.mPosition = at;
    m.mPlacement.mDirection = {0, -1, 0};
    m.mPlacement.mOrientation = orientation;
    m.mVelocity = velocity;
    e->mChannel.SendMessage(m);
  }
  phyUniverse mUniverse;
};

TEST_F(PhysicalPresentation, ACharacterStandsInOneUprightCapsule) {
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.25f);
  CEntity* hero = Create("hero", 1, {2, 3, 0});
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(Members(hero).empty()) << "no volumes before the level hands out its universe";
  SetPhysics(hero);
  const std::vector<phyEntity> members = Members(hero);
  ASSERT_EQ(members.size(), 1u);
  ASSERT_EQ(members[0].GetKind(), phy::EEntityKind_Geom);
  const auto* record = static_cast<const TPhysicsUserRecord*>(members[0].GetUserData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mEntityId, 1);
  EXPECT_EQ(record->mPart, -1);
  // Radius 0.5 and length 1 about a centre 0.8 above the feet, measured in the entity's own frame,
  // widened by the border.
  TVec lo, hi;
  hero->GetComponent<CEntityCarpet>()->GetBounds(lo, hi);
  EXPECT_NEAR(lo.x, -0.75f, 1e-4f);
  EXPECT_NEAR(hi.y, 0.75f, 1e-4f);
  EXPECT_NEAR((lo.z + hi.z) * 0.5f, 0.8f, 1e-4f);
  EXPECT_GT(hi.z - lo.z, hi.x - lo.x) << "the capsule stands upright";
  // Placed where the entity stands: a ray through the feet's column finds it, one beside misses.
  const TMsgTracePhysicsRay through = Down({2, 3, 0});
  EXPECT_TRUE(through.mHit);
  EXPECT_EQ(through.mHitEntityId, 1);
  EXPECT_NEAR(through.mHitPoint.z, 0.8f + (hi.z - 0.25f - 0.8f), 1e-3f);
  EXPECT_FALSE(Down({3, 3, 0}).mHit);
  // A second universe handed over builds nothing more.
  SetPhysics(hero);
  EXPECT_EQ(Members(hero).size(), 1u);
  // Standing in its capsule, it still turns its body by its aim (the first turn puts it onto the
  // aim, the next trails it by the twist limit), not by the orientation of its moves.
  TMsgEntityReoriented aim;
  aim.mDirection = Aim(90);
  hero->mChannel.SendMessage(aim);
  PostUpdate(100);
  const gfxScnFrame body = hero->GetComponent<CEntityCarpet>()->GetSceneObject().GetFrame();
  EXPECT_NEAR(HeadingDegrees(body), 90.0f, 0.5f);
  aim.mDirection = Aim(180);
  hero->mChannel.SendMessage(aim);
  PostUpdate(100);
  EXPECT_NEAR(std::fabs(HeadingDegrees(body)), 120.0f, 0.5f);
  // Its volume follows it when it moves, and goes off when it dies.
  Move(hero, {6, 3, 0}, TMathQuat::Identity(), {0.1f, 0, 0});
  EXPECT_FALSE(Down({2, 3, 0}).mHit);
  EXPECT_EQ(Down({6, 3, 0}).mHitEntityId, 1);
  hero->mChannel.SendMessage(TMsgEntityDead{1, ENTITY_TYPE_PLAYER});
  EXPECT_FALSE(Down({6, 3, 0}).mHit);
  // The physics switch turns it back on (and off).
  hero->mChannel.SendMessage(TMsgSetPhysicsEnabled{true});
  EXPECT_EQ(Down({6, 3, 0}).mHitEntityId, 1);
  hero->mChannel.SendMessage(TMsgSetPhysicsEnabled{false});
  EXPECT_FALSE(Down({6, 3, 0}).mHit);
}

TEST_F(PhysicalPresentation, ACharacterWhoseModelBindsBodiesToItsSkeletonWearsThemInsteadOfTheCapsule) {
  // A fighter with a chest box on its torso and a head box on its head node, both bound; a third
  // body bound to a node the model lacks stays unbound.
  WriteFile("bound.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] }"
            "              .phy " + PhysicsBoxDescriptor({0, 0, 0}, {0.3f, 0.2f, 0.4f}, {0, 0, 0}, 1) +
            "    .Childs { .Head { .Type Frame .Properties { .Position [ 0 0 0.5 ] }"
            "                .phy " + PhysicsBoxDescriptor({0, 0, 0}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, 1) + " }"
            "              .Aim { .Type Frame .Properties { .Position [ 0 -0.2 0.4 ] } }"
            "              .TorsoAim { .Type Frame .Properties { .Position [ 0 0 0.2 ] } } } } } } }"
            "  .phy2gfx_bindings [ { .Torso { .type Frame .frame_id Torso } .Head { .type Frame .frame_id Head } } ] } }");
  ASSERT_TRUE(LoadEntities("bound.txt", "{ .entities { .boxer { .type player .visuals @\"bound.obj\" } } }"));
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.0f);
  CEntity* boxer = Create("boxer", 7, {2, 3, 0});
  ASSERT_NE(boxer, nullptr);
  SetPhysics(boxer);
  CEntityCarpet* carpet = boxer->GetComponent<CEntityCarpet>();
  EXPECT_TRUE(Members(boxer).empty()) << "no capsule, no group of its own";
  EXPECT_TRUE(carpet->GetFootprint().mPoints.empty()) << "bodies bound to a skeleton make no footprint";
  const gfxScnObj object = carpet->GetSceneObject();
  ASSERT_TRUE(object.HasPhysicsBindings());
  const dtl::CRefPtr<gfx::CPhysicsBindings> bindings = object.GetPhysicsBindings();
  EXPECT_EQ(bindings->GetBindingCount(), 2u);
  EXPECT_EQ(bindings->GetUniverse().GetUniverse(), mUniverse.GetUniverse()) << "the level's universe";
  std::map<std::string, std::pair<s32, std::string>> records;
  phyEntity m;
  const phyGroup& group = bindings->GetGroup();
  for (bool more = group.GetFirstEntity(m); more; more = group.GetNextEntity(m)) {
    ASSERT_EQ(m.GetKind(), phy::EEntityKind_Geom);
    const auto* record = static_cast<const TPhysicsUserRecord*>(m.GetUserData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mEntityId, 7);
    records[m.GetName().c_str()] = {record->mPart, record->mNode.c_str()};
  }
  EXPECT_EQ(records, (std::map<std::string, std::pair<s32, std::string>>{{"Torso", {-1, "Torso"}}, {"Head", {0, "Head"}}}));
  // The box of both bodies in the entity's own frame (each measured at the origin).
  TVec lo, hi;
  carpet->GetBounds(lo, hi);
  EXPECT_NEAR(lo.x, -0.3f, 1e-4f);
  EXPECT_NEAR(hi.z, 0.4f, 1e-4f);
  // The bodies stand on their nodes: the head's top is what a ray down the column meets first
  // (the object is scaled 1 here: 1.1 + 0.5 + 0.1 above the feet).
  const TMsgTracePhysicsRay through = Down({2, 3, 0});
  EXPECT_EQ(through.mHitEntityId, 7);
  EXPECT_NEAR(through.mHitPoint.z, 1.7f, 1e-3f);
  EXPECT_FALSE(Down({3, 3, 0}).mHit);
  // The physics switch (and death) reach the bound bodies.
  boxer->mChannel.SendMessage(TMsgSetPhysicsEnabled{false});
  EXPECT_FALSE(Down({2, 3, 0}).mHit);
  boxer->mChannel.SendMessage(TMsgSetPhysicsEnabled{true});
  EXPECT_EQ(Down({2, 3, 0}).mHitEntityId, 7);
  // Its end takes the bodies out of the universe with their records, even while the object lives on.
  const gfxScnObj kept = object;
  Level()->SendMessage(TMsgDestroyEntity{7, ENTITY_TYPE_PLAYER});
  EXPECT_FALSE(Down({2, 3, 0}).mHit);
  EXPECT_FALSE(kept.HasPhysicsBindings());
}

TEST_F(PhysicalPresentation, BodiesNoNodeCarriesLeaveACharacterToItsCapsule) {
  // A wide box in the model's physics, bound to nothing.
  WriteFile("unbound.obj",
            "{ .Scene { .Childs { .Hero { .Type Object .Properties { .Flags [ Visible Enabled ] }"
            "  .phy " + PhysicsBoxDescriptor({0, 0, 0}, {2.0f, 2.0f, 0.2f}, {0, 0, 0.2f}, 1) +
            "  .Childs { .Torso { .Type Frame .Properties { .Position [ 0 0 1.1 ] } } } } } } }");
  ASSERT_TRUE(LoadEntities("unbound.txt", "{ .entities { .loose { .type player .visuals @\"unbound.obj\" } } }"));
  CEntity* loose = Create("loose", 8, {2, 3, 0});
  ASSERT_NE(loose, nullptr);
  SetPhysics(loose);
  EXPECT_EQ(Members(loose).size(), 1u) << "the capsule";
  EXPECT_FALSE(loose->GetComponent<CEntityCarpet>()->GetSceneObject().HasPhysicsBindings());
  EXPECT_EQ(Down({2, 3, 0}).mHitEntityId, 8);
  EXPECT_FALSE(Down({3.5f, 3, 0}).mHit) << "no body left lying at the spawn point";
}

TEST_F(PhysicalPresentation, AnObjectsVolumesComeFromItsModelAndItsFootprintFollowsIt) {
  CEntity* crate = Create("crate", 4, {2, 0, 0});
  CEntity* plank = Create("plank", 5, {-3, 0, 0});
  ASSERT_TRUE(crate && plank);
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.0f);
  SetPhysics(crate);
  const std::vector<phyEntity> members = Members(crate);
  ASSERT_EQ(members.size(), 2u);
  std::map<std::string, s32> parts;
  for (const phyEntity& m : members) {
    const auto* record = static_cast<const TPhysicsUserRecord*>(m.GetUserData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mEntityId, 4);
    std::string name = m.GetName().c_str();
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    parts[name] = record->mPart;
  }
  EXPECT_EQ(parts, (std::map<std::string, s32>{{"crate", -1}, {"lidhead", 0}}));
  // The box of both, in the crate's own frame (the descriptors' own placement does not count).
  CEntityCarpet* carpet = crate->GetComponent<CEntityCarpet>();
  TVec lo, hi;
  carpet->GetBounds(lo, hi);
  EXPECT_NEAR(lo.x, -0.5f, 1e-4f);
  EXPECT_NEAR(lo.z, 0.0f, 1e-4f);
  EXPECT_NEAR(hi.z, 1.1f, 1e-4f);
  const TEntityFootprint& ground = carpet->GetFootprint();
  EXPECT_EQ(ground.mPoints.size(), 4u);
  EXPECT_NEAR(ground.mMinHeight, -1.3f, 1e-4f);
  EXPECT_NEAR(ground.mMaxHeight, 1.1f, 1e-4f);
  EXPECT_EQ(Down({2, 0, 0}).mHitEntityId, 4);
  EXPECT_NEAR(Down({2, 0, 0}).mHitPoint.z, 1.1f, 1e-3f);

  // Turned by 45 degrees about Z where it stands: still four corners, now on the axes.
  TMathQuat turned;
  QuatFromAngleZ(turned, 0.785398163f);
  TMsgEntityReoriented turn;
  turn.mDirection = {0, -1, 0};
  turn.mOrientation = turned;
  crate->mChannel.SendMessage(turn);
  ASSERT_EQ(ground.mPoints.size(), 4u);
  float reach = 0.0f;
  for (const TMathVec2& p : ground.mPoints) reach = std::fmax(reach, std::fabs(p.x - 2.0f));
  EXPECT_NEAR(reach, 0.70710678f, 1e-3f);
  EXPECT_TRUE(Down({2.6f, 0, 0}).mHit) << "the corner now reaches along X";
  // With a footprint the object keeps the orientation its moves give it, whatever its aim.
  TMsgEntityMoved settle;
  settle.mEntityId = 4;
  settle.mPlacement.mPosition = {2, 0, 0};
  settle.mPlacement.mDirection = {0, -1, 0};
  settle.mPlacement.mOrientation = turned;
  settle.mTeleport = true;
  crate->mChannel.SendMessage(settle);
  PostUpdate(100);
  TVec expected;
  RotateReferenceAxis(expected, turned);
  const TVec facing = Facing(carpet->GetSceneObject().GetFrame());
  EXPECT_NEAR(facing.x, expected.x, 1e-4f);
  EXPECT_NEAR(facing.y, expected.y, 1e-4f);

  // A move to where it already is touches no volume; a move elsewhere takes them all.
  for (phyEntity& m : Members(crate)) {
    phyGeom g(static_cast<phy::CEntityProxy<phy::IEntity>*>(m.GetProxy()));
    g.SetFlags(g.GetFlags() | 1u);
  }
  Move(crate, {2, 0, 0}, turned, {0, 0, 0});
  for (phyEntity& m : Members(crate)) {
    phyGeom g(static_cast<phy::CEntityProxy<phy::IEntity>*>(m.GetProxy()));
    EXPECT_EQ(g.GetFlags() & 1u, 1u) << "unchanged placement, untouched volume";
  }
  Move(crate, {2, 5, 0}, turned, {0, 0.1f, 0});
  for (phyEntity& m : Members(crate)) {
    phyGeom g(static_cast<phy::CEntityProxy<phy::IEntity>*>(m.GetProxy()));
    EXPECT_EQ(g.GetFlags() & 1u, 0u);
    EXPECT_EQ(g.GetPose().mPosition, TVec(2, 5, 0));
  }
  EXPECT_NEAR(ground.mPoints[0].y, 5.0f, 0.75f);
  // A placement that is no number covers no ground rather than a polygon of NaN.
  Move(crate, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, turned, {0, 0.1f, 0});
  EXPECT_TRUE(ground.mPoints.empty());
  Move(crate, {2, 5, 0}, turned, {0, 0.1f, 0});
  EXPECT_EQ(ground.mPoints.size(), 4u);

  // Nothing in the model: no volume, and the box is the origin's widened by the border.
  SetParam(STAT_BOUNDING_VOLUME_BORDER, 0.3f);
  SetPhysics(plank);
  EXPECT_TRUE(Members(plank).empty());
  plank->GetComponent<CEntityCarpet>()->GetBounds(lo, hi);
  EXPECT_EQ(lo, TVec(-0.3f, -0.3f, -0.3f));
  EXPECT_EQ(hi, TVec(0.3f, 0.3f, 0.3f));
  // The crate's end takes its volumes out of the universe.
  Level()->SendMessage(TMsgDestroyEntity{4, ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  EXPECT_FALSE(Down({2, 5, 0}).mHit);
}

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
