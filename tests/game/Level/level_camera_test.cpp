// The level camera once the scene is in: looks, turns, moves and field of view on request and from
// the player's "fov", the shake's values tick by tick, the default camera trigger, the level's groups
// shown and hidden, and the level's colour scale on their materials.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "gal/CParams.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/Flags.h"
#include "gfx/api/RenderHandles.h"
#include "Level/CLevelCarpet.h"
#include "Level/LevelCarpetMessages.h"
#include "LevelFixture.h"
#include "phy/PhyModule.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"

namespace qoz::test {
namespace {

using namespace game;
using TVec = GVec3<float>;

int HighestDraw() { return 0x7FFFFFFF; }
int LowestDraw() { return 0; }

class LevelCameraTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(phy::Init(nullptr));
    ASSERT_TRUE(LoadEntities("library.txt",
                             "{ .entities { .hero { .type player .actions { } } .crate { .type dummy }"
                             "  .viewer { .type player .actions { } .stats { .fov [ 2 ] .fov_idle [ 0.7 ] } } } }"));
    WriteFile("scene.txt",
              "{ .Groups { .Floor { .File @\"floor.grp\" .Layer 0 } } .Triggers { .init @\"init.trg\" .start "
              "@\"start.trg\" } .Cameras { .default { .fov 1.2 .aspectratio 1.5 .near 0.5 .far 500 } } }");
    CLevel* level = NewLevel();
    ASSERT_TRUE(level->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
    carpet = level->GetComponent<CLevelCarpet>();
    ASSERT_NE(carpet, nullptr);
  }
  void TearDown() override {
    SetRandomSource(nullptr);
    LevelTest::TearDown();
    phy::Shutdown();
  }
  void Load() {
    Flush(4);
    LevelChannel()->SendMessage(TMsgOnTick{0, 0});
    ASSERT_TRUE(carpet->IsSceneLoaded());
    ASSERT_FALSE(carpet->GetLevelCamera().IsEmpty());
  }
  CEntity* Create(const char* desc) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
  void Camera(s32 mode, const TVec& a, const TVec& b = TVec(), float fov = 0.0f) {
    TMsgSetCameraParams msg;
    msg.mMode = mode;
    msg.mPosition = a;
    msg.mLookAt = b;
    msg.mFov = fov;
    LevelChannel()->SendMessage(msg);
  }
  TVec Position() { return carpet->GetLevelCamera().GetPosition(); }
  TVec Direction() { return carpet->GetLevelCamera().GetDirection(); }
  static void ExpectNear(const TVec& got, const TVec& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
  }

  CLevelCarpet* carpet = nullptr;
};

TEST_F(LevelCameraTest, LooksTurnsMovesAndZooms) {
  // Before the scene is in nobody listens.
  Camera(3, TVec(9, 9, 9));
  Load();
  EXPECT_NE(Position().x, 9.0f);

  Camera(1, TVec(0, 0, 2), TVec(5, 0, 2));
  ExpectNear(Position(), TVec(0, 0, 2));
  ExpectNear(Direction(), TVec(1, 0, 0));

  // Heading 0 looks along -y; the eye stays where it is.
  Camera(2, TVec(0, 0, 0));
  ExpectNear(Position(), TVec(0, 0, 2));
  ExpectNear(Direction(), TVec(0, -1, 0));

  Camera(3, TVec(2, 3, 4));
  ExpectNear(Position(), TVec(2, 3, 4));
  ExpectNear(Direction(), TVec(0, -1, 0));

  const float far = carpet->GetLevelCamera().GetFar();
  Camera(4, TVec(), TVec(), 0.8f);
  EXPECT_FLOAT_EQ(carpet->GetLevelCamera().GetFov(carpet->GetLevelCamera().Get()->GetFovKind()), 0.8f);
  EXPECT_FLOAT_EQ(carpet->GetLevelCamera().GetFar(), far);

  // Any other kind does nothing; the default camera without its trigger neither.
  Camera(7, TVec(8, 8, 8));
  LevelChannel()->SendMessage(TMsgSetDefaultCamera{});
  ExpectNear(Position(), TVec(2, 3, 4));
}

// Looking from a point to the same point divided by a zero length; the eye now moves there and
// keeps looking the way it did.
TEST_F(LevelCameraTest, LookingAtItsOwnSpotKeepsTheDirection) {
  Load();
  Camera(1, TVec(0, 0, 2), TVec(0, 5, 2));
  Camera(1, TVec(1, 1, 1), TVec(1, 1, 1));
  const TVec d = Direction();
  ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
  ExpectNear(d, TVec(0, 1, 0));
  ExpectNear(Position(), TVec(1, 1, 1));
}

// Intensity 1 with no frames: at most 0.01875, 0.01875 and 0.0375 on the first tick, then half as
// much each tick until the intensity is 1e-6 or less and the offset is zero.
TEST_F(LevelCameraTest, ShakeHalvesEveryTickUntilItStops) {
  Load();
  CEntity* hero = Create("hero");
  ASSERT_NE(hero, nullptr);
  SetRandomSource(&HighestDraw);
  hero->mChannel.SendMessage(TMsgShakeCamera{0, 1.0f, 0});
  const float top = float(0x7FFFFFFF) / 2147483648.0f;
  float intensity = 1.0f;
  int ticks = 0;
  for (; ticks < 40 && intensity > 0.0f; ++ticks) {
    LevelChannel()->SendMessage(TMsgOnTick{u32(ticks), 0});
    const float t = CLevelCarpet::GetShakeCounter();
    const float step = intensity * (0.0125f + 0.0125f * (top - 0.5f));
    const TVec offset = carpet->GetShakeOffset();
    EXPECT_NEAR(offset.x, step * std::cos(t), 1e-7f) << ticks;
    EXPECT_NEAR(offset.y, step * std::cos(0.9f * t), 1e-7f) << ticks;
    EXPECT_NEAR(offset.z, 2.0f * step * std::cos(1.1f * t), 1e-7f) << ticks;
    if (ticks == 0) {
      EXPECT_LE(std::fabs(offset.x), 0.01875f);
      EXPECT_LE(std::fabs(offset.y), 0.01875f);
      EXPECT_LE(std::fabs(offset.z), 0.0375f);
    }
    intensity *= 0.5f;
    if (intensity <= 1e-6f) intensity = 0.0f;
    EXPECT_FLOAT_EQ(carpet->GetShakeIntensity(), intensity);
  }
  // 2^-20 is the first half at or below 1e-6.
  EXPECT_EQ(ticks, 20);
  LevelChannel()->SendMessage(TMsgOnTick{99, 0});
  ExpectNear(carpet->GetShakeOffset(), TVec());

  // The lowest draws give two thirds of the top, the shake only moves the point looked at.
  SetRandomSource(&LowestDraw);
  hero->mChannel.SendMessage(TMsgShakeCamera{1, 1.0f, 0});
  LevelChannel()->SendMessage(TMsgOnTick{100, 0});
  EXPECT_NEAR(carpet->GetShakeOffset().x, 0.00625f * std::cos(CLevelCarpet::GetShakeCounter()), 1e-7f);
  const TVec shake = carpet->GetShakeOffset();
  Camera(1, TVec(0, 0, 2), TVec(5, 0, 2));
  ExpectNear(Position(), TVec(0, 0, 2));
  const TVec target = TVec(1, 0, 2) + shake;
  const TVec seen = carpet->GetLevelCamera().GetDirection();
  const TVec want = (target - TVec(0, 0, 2)) * (1.0f / Length(target - TVec(0, 0, 2)));
  ExpectNear(seen, want);
}

TEST_F(LevelCameraTest, ShakeRequestsKeepTheStrongerAndTheLastFrames) {
  Load();
  CEntity* hero = Create("hero");
  CEntity* crate = Create("crate");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(crate, nullptr);
  hero->mChannel.SendMessage(TMsgShakeCamera{0, 0.5f, 10});
  hero->mChannel.SendMessage(TMsgShakeCamera{1, 0.2f, 0});
  EXPECT_FLOAT_EQ(carpet->GetShakeIntensity(), 0.5f);
  EXPECT_EQ(carpet->GetShakeFrames(), 0);
  LevelChannel()->SendMessage(TMsgOnTick{1, 0});
  EXPECT_FLOAT_EQ(carpet->GetShakeIntensity(), 0.25f);
  // With frames left the damping is 0.9.
  hero->mChannel.SendMessage(TMsgShakeCamera{0, 1.0f, 5});
  LevelChannel()->SendMessage(TMsgOnTick{2, 0});
  EXPECT_FLOAT_EQ(carpet->GetShakeIntensity(), 0.9f);
  EXPECT_EQ(carpet->GetShakeFrames(), 4);
  // Only the player's own entity shakes the camera; a frame count at the bottom of its range does
  // not wrap.
  crate->mChannel.SendMessage(TMsgShakeCamera{0, 5.0f, 0});
  EXPECT_FLOAT_EQ(carpet->GetShakeIntensity(), 0.9f);
  hero->mChannel.SendMessage(TMsgShakeCamera{0, 0.0f, INT_MIN});
  LevelChannel()->SendMessage(TMsgOnTick{3, 0});
  EXPECT_EQ(carpet->GetShakeFrames(), INT_MIN);
}

// The local player's "fov" starts at its idle value and steers the camera's field of view.
TEST_F(LevelCameraTest, TheFieldOfViewFollowsThePlayersStat) {
  Load();
  auto fov = [&] { return carpet->GetLevelCamera().GetFov(carpet->GetLevelCamera().Get()->GetFovKind()); };
  CEntity* viewer = Create("viewer");
  ASSERT_NE(viewer, nullptr);
  EXPECT_FLOAT_EQ(viewer->GetStat(STAT_FOV, 0.0f), 0.7f);
  EXPECT_FLOAT_EQ(fov(), 0.7f);
  viewer->mChannel.SendMessage(TMsgSetStat{STAT_FOV, 0.5f, false});
  EXPECT_FLOAT_EQ(fov(), 0.5f);
}

// A visual of the level whose materials take a colour scale.
struct ScaledVisual : gfx::CVisual {
  qot::HashStringNS GetType() const override { return qot::HashStringNS("visScaled"); }
};

// Placed in the level's floor once the scene is in, before the level's visual settings apply.
struct FloorDresser : CWeakRefTarget {
  CLevelCarpet* carpet = nullptr;
  gfx::CMaterial::TRef material;
  void On(const TMsgLevelStatusChanged* msg) {
    if (msg->mStatus != kLevelSceneLoaded) return;
    const gfxScnGrp floor = carpet->GetScene()->FindGroup(qot::HashStringNS("Floor"));
    gfxScnObj statue = floor.CreateObject(qot::HashStringNS("statue"));
    ScaledVisual* visual = cfg::CreateObject<ScaledVisual>(0);
    material = gfx::CMaterial::Create();
    gal::CParams::TRef params(gal::CParams::Create());
    params->Add<float>(qot::HashStringNS("RGBScale"), 1.0f, true);
    material->SetParams(params, false);
    visual->AddMaterial(qot::HashStringNS("stone"), material);
    statue.AddVisual(qot::HashStringNS("v"), gfxVisual(visual), 0xFFFFFFFFu);
  }
};

TEST_F(LevelCameraTest, TheColourScaleReachesEveryMaterialOfTheLevelsGroups) {
  for (const char* scale : {"1.5", "0"}) {
    SCOPED_TRACE(scale);
    CLevel* level = NewLevel();
    ASSERT_TRUE(level->Init(qotNetInt64(1LL),
                            Desc(std::string("{ .scene \"scene.txt\" .modules [ ] .rgb_scale ") + scale + " }"), nullptr));
    carpet = level->GetComponent<CLevelCarpet>();
    FloorDresser dresser;
    dresser.carpet = carpet;
    LevelChannel()->RegisterCallback<TMsgLevelStatusChanged>(&dresser, &FloorDresser::On);
    Load();
    ASSERT_TRUE(dresser.material);
    // Nothing given leaves the materials' own scale.
    EXPECT_FLOAT_EQ(dresser.material->GetValue<float>(0), std::string(scale) == "0" ? 1.0f : 1.5f);
    mLevel.reset();
  }
}

TEST_F(LevelCameraTest, VisualsHideAndShowEveryGroup) {
  Load();
  gfxScene* scene = carpet->GetScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_GT(scene->GetGroupCount(), 0u);
  auto enabled = [&](u32 i) { return (scene->GetGroup(i).Get()->GetFlags() & gfx::kFlagEnabled) != 0; };
  for (const TMsgSetLevelVisualsEnabled& m : {TMsgSetLevelVisualsEnabled{0, 1}, TMsgSetLevelVisualsEnabled{1, 1},
                                              TMsgSetLevelVisualsEnabled{0, 0}, TMsgSetLevelVisualsEnabled{1, 0}}) {
    LevelChannel()->SendMessage(m);
    for (u32 i = 0; i < scene->GetGroupCount(); ++i) EXPECT_EQ(enabled(i), m.mEnabled != 0) << i;
  }
}

}  // namespace
}  // namespace qoz::test
