#pragma once
// The presentation suites' fixture: an entity manager with graphics, the level's side of the
// messages, and the models and helpers the suites share.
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

// The fixture has one definition for every suite file: gtest finds a suite's fixture by its type.
namespace qoz::test {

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


inline TVec WorldPosition(const gfxScnFrame& frame) {
  TVec at;
  frame.GetWorldPosition(at);
  return at;
}
// Where a frame faces.
inline TVec Facing(const gfxScnFrame& frame) {
  gfx::TQuat q;
  frame.GetWorldRotation(q);
  TVec d;
  RotateReferenceAxis(d, q);
  return d;
}
inline TVec Aim(float yawDegrees, float pitchDegrees = 0.0f) {
  TVec d;
  MakeRotationFromAngles(d, yawDegrees * 0.017453292f, pitchDegrees * 0.017453292f);
  return d;
}
inline float HeadingDegrees(const gfxScnFrame& frame) { return AngleOfVector(Facing(frame)) / 0.017453292f; }

}  // namespace qoz::test
