// A frame of the sample arena with one fighter, drawn headless the way the engine draws its frame:
// the arena's scene as the game ships it, a quill fighter entity whose presentation builds its
// scene object from the shipped model into the entities' group, and the scene layer of the GUI
// drawing it through the current preset's renderer; read back, probed, and compared with
// tests/data/game/arena_fighter.png; and the same fighter running, its legs striding with the
// shipped run, compared with tests/data/game/arena_fighter_running.png.
//
// How the golden image was made: the test was run once without it; it wrote the frame it drew as
// arena_fighter_actual.png in its working directory (build/test/tests), the image was looked at and
// checked against the probes below, and copied to tests/data/game/arena_fighter.png (the running
// fighter's likewise, from arena_fighter_running_actual.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "Data/CGameParams.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CAnimator.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/EntityData.h"
#include "Entities/ComponentMessages.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/LevelMessages.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/GuiHandles.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

using namespace game;
using HS = qot::HashStringNS;
using TVec = GVec3<float>;

constexpr s32 kWidth = 160, kHeight = 120;

struct EntitiesGroup : CWeakRefTarget {
  gfxScnGrp group;
  void On(const TMsgGetEntitiesGroup* msg) {
    if (msg->mGroup) *msg->mGroup = group;
  }
};

class ArenaFrame : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    LoadGraphics();
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    // The shipped documents, each text standing where its binary goes.
    const std::filesystem::path data = std::string(QOZ_TEST_DATA) + "/../../data";
    for (const char* doc : {"levels/arena_scene", "levels/arena_floor", "levels/arena_walls", "levels/arena_cover",
                            "levels/arena_init", "levels/arena_start",
                            "shaders/arena/lit", "shaders/arena/sky", "shaders/arena/skinned", "meshes/quill/fighter",
                            "models/quill_fighter", "qzb/game_params"}) {
      const std::filesystem::path to = mTmp / ("data/" + std::string(doc) + ".bin");
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::copy_file(data / (std::string(doc) + ".txt"), to);
    }
    ASSERT_TRUE(CGameParams::Get()->Load(LockDataFile(resFileId("data/qzb/game_params.bin"))));
    mScene = gfx::CAPI::GetWorld().CreateScene(HS("arena_frame"));
    ASSERT_EQ(mScene.Load(resFileId("data/levels/arena_scene.bin"), 0, true), 1);
    mGroup.group = mScene.CreateGroup(HS("entities_InkpotArena"));
    Level()->RegisterCallback<TMsgGetEntitiesGroup>(&mGroup, &EntitiesGroup::On);
    ASSERT_TRUE(LoadEntities("fighters.txt",
                             "{ .entities { .fighter { .type player .visuals @\"data/models/quill_fighter.bin\" }"
                             "  .runner { .template fighter .animation {"
                             "    .legs { .set quill_legs .links @\"data/animations/quill_legs_links.bin\" }"
                             "    .detectors [ movement ] } } } }"));

    ASSERT_TRUE(mScreen.Begin(kWidth, kHeight));
    mPreset = gfx::CAPI::GetCurrentPresetName();
    gfx::CAPI::SetCurrentPresetName(HS("Default"));
  }
  void TearDown() override {
    mView = gfxGuiScene();
    mGui = gfxGui();
    mCamera = gfxScnCam();
    mGroup.group = gfxScnGrp();
    mScreen.End();
    gfx::CAPI::SetCurrentPresetName(mPreset);
    mMgr.reset();
    if (mScene) mScene.Get()->Clear();
    mScene = gfxScene();
    ComponentTest::TearDown();
  }

  // A camera behind and above the fighter's spawn, and the GUI's scene layer drawing the arena.
  void Stage(const TVec& eye, const TVec& target) {
    mCamera = gfxScnCam(gfx::CWorld::CreateNamedCamera(HS("ArenaFrameCamera"), HS("ArenaFrameCamera")));
    ASSERT_TRUE(mCamera);
    ASSERT_TRUE(mCamera.Get()->SetProjection(1.0f, float(kWidth) / float(kHeight), 0.5f, 200.0f,
                                             gfx::CScnCam::kVertical));
    ASSERT_TRUE(mCamera.Get()->SetLookAt(eye, target, TVec(0, 0, 1)));
    mGui = gfxGui(cfg::CreateObject<gfx::CGui>(0));
    ASSERT_EQ(mGui.Get()->Init(gfx::CAPI::Get()), 1);
    gfxGuiLayer layer = mGui.CreateLayer(HS("SceneDraw"), 1);
    layer.SetCamera(mCamera);
    mView = mGui.CreateSceneObj(HS("Render"));
    ASSERT_TRUE(mView);
    mView.SetScene(mScene);
    ASSERT_TRUE(layer.AddObject(mView));
  }
  bool Draw(std::vector<u8>& rgba) {
    bool drawn = false;
    gal::CRenderAPI* api = qot::GetRenderAPI();
    const bool ok = DrawOffscreen(api->GetMainTarget(), api->GetRenderManager(), kWidth, kHeight,
                                  gfx::CGuiLayer::GetDepthFormat(),
                                  GColor<float>(0.1f, 0.1f, 0.2f, 1.0f), [&] { drawn = mGui.Render() == 1; }, rgba);
    return ok && drawn;
  }
  GVec2<int> PixelOf(const TVec& p) const {
    const TVec ndc = mCamera.Get()->Project(p);
    return GVec2<int>(int((ndc.x * 0.5f + 0.5f) * kWidth), int((0.5f - ndc.y * 0.5f) * kHeight));
  }
  static OffscreenScreen::TRGB At(const std::vector<u8>& rgba, GVec2<int> p) {
    const u8* c = &rgba[(size_t(p.y) * kWidth + size_t(p.x)) * 4];
    return OffscreenScreen::TRGB{c[0], c[1], c[2]};
  }

  gfxScene mScene;
  EntitiesGroup mGroup;
  OffscreenScreen mScreen;
  HS mPreset;
  gfxScnCam mCamera;
  gfxGui mGui;
  gfxGuiScene mView;
};

TEST_F(ArenaFrame, TheFighterStandsInTheArenaAsTheGoldenImageShows) {
  const TVec spawn(0.0f, -2.0f, 0.0f);
  CEntity* fighter = Create("fighter", 1, spawn);
  ASSERT_NE(fighter, nullptr);
  const gfxScnObj& object = fighter->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  ASSERT_GT(gfxScnObj(object.GetFrame().Find(HS("Character"), 0)).GetVisualCount(), 0u);
  // The motor's move reaches the object.
  TMsgEntityMoved moved;
  moved.mEntityId = 1;
  moved.mPlacement.mPosition = spawn;
  fighter->mChannel.SendMessage(moved);

  Stage(TVec(0.0f, -9.0f, 3.5f), TVec(0.0f, -2.0f, 1.0f));
  if (HasFatalFailure()) return;
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));

  // The fighter's body at its middle is its ink red, lit; beside it, the arena (not the clear colour).
  const OffscreenScreen::TRGB body = At(frame, PixelOf(spawn + TVec(0, 0, 0.6f)));
  EXPECT_GT(body.r, 80);
  EXPECT_GT(body.r, 2 * body.g);
  const OffscreenScreen::TRGB beside = At(frame, PixelOf(spawn + TVec(2.5f, 0, 0)));
  EXPECT_FALSE(beside.r == 26 && beside.g == 26 && beside.b == 51);
  EXPECT_FALSE(beside.r > 150 && beside.g < 60);

  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/game/arena_fighter.png",
               "arena_fighter_actual.png");
}


// The shipped animation documents where the packed game reads them ("x.txt" as "x.bin").
void CopyAnimations(const TempDir& tmp) {
  namespace fs = std::filesystem;
  const fs::path data = std::string(QOZ_TEST_DATA) + "/../../data";
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(data / "animations")) {
    if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
    fs::path to = tmp / ("data/" + fs::relative(e.path(), data).string());
    to.replace_extension(".bin");
    fs::create_directories(to.parent_path());
    fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
  }
}

size_t PixelsApart(const std::vector<u8>& a, const std::vector<u8>& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    if (std::abs(int(a[i]) - int(b[i])) > 8 || std::abs(int(a[i + 1]) - int(b[i + 1])) > 8 ||
        std::abs(int(a[i + 2]) - int(b[i + 2])) > 8)
      ++n;
  return n;
}

// The fighter's movement starts the shipped run on its legs, and the run poses the body's skeleton:
// the legs stride, one thigh forward while the other is back, their palette matrices turning with
// the bones, while the body keeps its place on the entity (the run's root distance is the entity's
// own walk, not the body's).
TEST_F(ArenaFrame, TheRunningFightersLegsStrideAsTheGoldenImageShows) {
  CopyAnimations(mTmp);
  ASSERT_TRUE(CAnimationsTableLibrary::Get()->LoadAnimSets(resFileId("data/animations/animation_sets.bin")));
  const TVec spawn(0.0f, -2.0f, 0.0f);
  CEntity* fighter = Create("runner", 1, spawn);
  ASSERT_NE(fighter, nullptr);
  const gfxScnObj& object = fighter->GetComponent<CEntityCarpet>()->GetSceneObject();
  ASSERT_FALSE(object.IsEmpty());
  gfx::CScnObj* body = gfx::CScnFrame::AsObject(object.GetFrame().Find(HS("Character"), 0).Get());
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->GetBoneCount(), 21u);
  const gfx::CScnObj::TVisualInfo& skin = body->GetVisualInfo(0);
  ASSERT_EQ(skin.mBoneMatrices.size(), 22u);
  // The skin poses in the mesh's order (scripts/quillrig): the thighs are poses 14 and 18.
  gfx::CScnFrame* thighs[2] = {gfx::CScnFrame::FindByName(body, HS("thigh_l"), 1),
                               gfx::CScnFrame::FindByName(body, HS("thigh_r"), 1)};
  ASSERT_TRUE(thighs[0] && thighs[1]);
  ASSERT_EQ(skin.mSkins[14].mFrame, thighs[0]);
  ASSERT_EQ(skin.mSkins[18].mFrame, thighs[1]);
  const TVec bodyAt = body->GetLocalPosition();
  const gfx::TQuat bodyTurn = body->GetLocalRotation();

  Stage(TVec(2.6f, -4.6f, 1.7f), TVec(0.0f, -2.0f, 1.0f));
  if (HasFatalFailure()) return;
  mScene.Update(16);
  std::vector<u8> rest;
  ASSERT_TRUE(Draw(rest));

  TMsgEntityMoved moved;
  moved.mEntityId = 1;
  moved.mPlacement.mPosition = spawn;
  moved.mPlacement.mDirection = TVec(0, -1, 0);
  moved.mVelocity = TVec(0.0f, -0.3f, 0.0f);
  fighter->mChannel.SendMessage(moved);
  fighter->mChannel.SendMessage(TMsgUpdateAnimator{});
  fighter->mChannel.SendMessage(TMsgUpdateAnimator{});
  gfx::CAnimLayerList* layers = body->GetCurrentAnimLayerList();
  ASSERT_NE(layers, nullptr);
  ASSERT_GT(layers->GetAnimation().GetInfo().GetLength(), 0u);

  float forward = 0.0f, back = 0.0f;
  // 720 ms: past a whole stride of each leg.
  for (int step = 0; step < 36; ++step) {
    mScene.Update(20);
    body->UpdatePalettes();
    float angles[2];
    for (u32 leg = 0; leg < 2; ++leg) {
      // A thigh turns about the mesh's x at the hip: its palette matrix holds that turn.
      const gfx::TQuat q = thighs[leg]->GetLocalRotation();
      angles[leg] = 2.0f * std::atan2(q.x, q.w);
      const GMat3x4<float>& m = skin.mBoneMatrices[leg == 0 ? 14 : 18];
      EXPECT_NEAR(m.m[5], std::cos(angles[leg]), 1e-4f) << "at " << (step + 1) * 20 << " ms";
      EXPECT_NEAR(m.m[9], std::sin(angles[leg]), 1e-4f) << "at " << (step + 1) * 20 << " ms";
    }
    // The legs go against each other.
    EXPECT_LE(angles[0] * angles[1], 1e-3f) << "at " << (step + 1) * 20 << " ms";
    forward = std::min(forward, angles[0]);
    back = std::max(back, angles[0]);
  }
  EXPECT_LT(forward, -0.4f);  // the left thigh swings about 43 degrees forwards
  EXPECT_GT(back, 0.4f);      // and as far back
  // The body stays where the model puts it on the entity, turned to stand.
  EXPECT_EQ(body->GetLocalPosition(), bodyAt);
  const gfx::TQuat turn = body->GetLocalRotation();
  EXPECT_TRUE(turn.x == bodyTurn.x && turn.y == bodyTurn.y && turn.z == bodyTurn.z && turn.w == bodyTurn.w);

  std::vector<u8> running;
  ASSERT_TRUE(Draw(running));
  const size_t apart = PixelsApart(rest, running);
  // More apart than the golden comparison forgives: the posed frame is not the frame at rest.
  EXPECT_GT(apart, size_t(kWidth * kHeight / 200));
  ExpectGolden(running, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/game/arena_fighter_running.png",
               "arena_fighter_running_actual.png");
}

}  // namespace
}  // namespace qoz::test
