// A frame of the sample arena with one fighter, drawn headless the way the engine draws its frame:
// the arena's scene as the game ships it, a quill fighter entity whose presentation builds its
// scene object from the shipped model into the entities' group, and the scene layer of the GUI
// drawing it through the current preset's renderer; read back, probed, and compared with
// tests/data/game/arena_fighter.png.
//
// How the golden image was made: the test was run once without it; it wrote the frame it drew as
// arena_fighter_actual.png in its working directory (build/test/tests), the image was looked at and
// checked against the probes below, and copied to tests/data/game/arena_fighter.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "Data/CGameParams.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/EntityData.h"
#include "Entities/ComponentMessages.h"
#include "Level/LevelCarpetMessages.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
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
                            "shaders/arena/flat", "shaders/arena/skinned", "meshes/quill/fighter",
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
                             "{ .entities { .fighter { .type player .visuals @\"data/models/quill_fighter.bin\" } } }"));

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
  ASSERT_GT(gfxScnObj(object.GetFrame().Find(HS("Body"), 0)).GetVisualCount(), 0u);
  // The motor's move reaches the object.
  TMsgEntityMoved moved;
  moved.mEntityId = 1;
  moved.mPlacement.mPosition = spawn;
  fighter->mChannel.SendMessage(moved);

  Stage(TVec(0.0f, -9.0f, 3.5f), TVec(0.0f, -2.0f, 1.0f));
  if (HasFatalFailure()) return;
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));

  // The fighter's body at its middle is its ink red; beside it, the arena (not the clear colour).
  const OffscreenScreen::TRGB body = At(frame, PixelOf(spawn + TVec(0, 0, 0.6f)));
  EXPECT_GT(body.r, 150);
  EXPECT_LT(body.g, 60);
  const OffscreenScreen::TRGB beside = At(frame, PixelOf(spawn + TVec(2.5f, 0, 0)));
  EXPECT_FALSE(beside.r == 26 && beside.g == 26 && beside.b == 51);
  EXPECT_FALSE(beside.r > 150 && beside.g < 60);

  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/game/arena_fighter.png",
               "arena_fighter_actual.png");
}

}  // namespace
}  // namespace qoz::test
