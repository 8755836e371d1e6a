#include <gtest/gtest.h>

#include "PresentationFixture.h"

namespace qoz::test {
namespace {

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

}  // namespace
}  // namespace qoz::test
