// The physics debug mode on the real engine: the camera it takes over, the axes and the desktop in
// read-back frames, and touches that pick a joint or a body into the exposer's selection.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CWorld.h"
#include "gut/CEngine.h"
#include "gut/CPhyDebugMode.h"
#include "gut/GutModule.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyJoint.h"
#include "phy/phyReportCollector.h"
#include "qot/bindings/CExpose.h"
#include "qot/io/CFileSystem.h"
#include "qot/debug/assert.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Screen.h"
#include "res/CResManager.h"
#include "support/HeadlessGut.h"

namespace qoz::test {
namespace {

using V3 = GVec3<float>;

struct TRGBA {
  u8 r, g, b, a;
};

class PhyDebugMode : public HeadlessGutTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    qot::ResetScreenParameters();
    ASSERT_TRUE(phy::Init(qot::GetResManager()));
    const std::string path = mTmp / "engine.cfg";
    std::ofstream(path, std::ios::binary)
        << "{ .Engine { .Display { .Width 160 .Height 120 } .ClearColor [0.0 0.5 0.0 1.0] } }";
    mConfig = resLock(qot::GetResManager()->Load(resFileId(qot::io::CFileId(path.c_str()))));
    ASSERT_TRUE(mEngine.Configure(qot::GetResManager(), mConfig.DictFind("Engine"), true));
  }
  void TearDown() override {
    mMode.End();
    mJoint = phyJoint();
    mCRS = phyCRS();
    while (phyAPI::GetFirstUniverse().IsValid()) phyAPI::GetFirstUniverse().Destroy();
    phy::Shutdown();
    mEngine.Shutdown();
    mConfig = resLock();
    qot::ResetScreenParameters();
  }
  // A box body at (0, 0, 0) and a joint at the given point tying a ball to the world.
  void Build(const V3& jointAt) {
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 64;
    phyUniverse universe = phyAPI::CreateUniverse(d);
    ASSERT_TRUE(universe.IsValid());
    phy::TCRSSettings s;
    s.mMaxBodies = 8;
    mCRS = universe.CreateCRS(s);
    ASSERT_TRUE(mCRS.IsValid());
    const GPosQuat<float> none(V3(0, 0, 0), numeric::TQuaternion<float>::Identity());
    mBox = mCRS.CreateBoxRigid(V3(1, 1, 1), none, none);
    ASSERT_TRUE(mBox.IsValid());
    const GPosQuat<float> high(jointAt, numeric::TQuaternion<float>::Identity());
    phyRigid ball = mCRS.CreateSphereRigid(0.2f, high, none);
    mJoint = mCRS.CreateWorldJoint(1, 0, high, ball);
    ASSERT_TRUE(mJoint.IsValid());
    universe.Update(0.0f, phyReportCollector());
  }
  // Where a world point lands on the screen, in pixels.
  void ScreenOf(const V3& p, s32& x, s32& y) {
    const V3 d = mEngine.GetCamera().Project(p);
    x = s32(std::lround((d.x + 1.0f) * 0.5f * 160.0f));
    y = s32(std::lround((1.0f - d.y) * 0.5f * 120.0f));
  }
  static qot::input::TInputEventTouch Touch(s32 phase, s32 x, s32 y) {
    qot::input::TInputEventTouch t;
    t.mKind = qot::input::EInputEventKind_Touch;
    t.mPhase = phase;
    t.mX = x;
    t.mY = y;
    return t;
  }
  std::vector<u8> Frame() {
    std::vector<u8> pixels(160 * 120 * 4, 0);
    u16 w = 0, h = 0;
    EXPECT_TRUE(mEngine.RenderToBuffer(pixels.data(), u32(pixels.size()), w, h, 0, 0, 0, 0, 2));
    return pixels;
  }
  // Rows come bottom first.
  static TRGBA At(const std::vector<u8>& f, s32 x, s32 y) {
    const u8* p = &f[(u32(119 - y) * 160 + u32(x)) * 4];
    return TRGBA{p[0], p[1], p[2], p[3]};
  }

  TempDir mTmp;
  resLock mConfig;
  CEngine mEngine;
  CPhyDebugMode mMode;
  phyCRS mCRS;
  phyRigid mBox;
  phyJoint mJoint;
};

TEST_F(PhyDebugMode, StartsOnTheEngineCameraAndDrawsTheDesktopAndTheAxes) {
  EXPECT_EQ(mMode.Start(nullptr), 0);
  EXPECT_EQ(mMode.GetKeyboardCamera(), nullptr);
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  EXPECT_EQ(mEngine.GetPreRenderCallbackCount(), 1u);
  const V3 eye = mEngine.GetCamera().GetPosition();
  EXPECT_NEAR(eye.x, 10.0f, 1e-4f);
  EXPECT_NEAR(eye.y, -50.0f, 1e-4f);
  EXPECT_NEAR(eye.z, 10.0f, 1e-4f);
  ASSERT_FALSE(mMode.GetDesktop().IsEmpty());
  EXPECT_EQ(mMode.GetDesktop().GetCtrl()->GetDebugDraw(), &mEngine.GetDebugDrawer());
  mMode.Update(16);
  const std::vector<u8> f = Frame();
  // The desktop's black outline from (0, 10) across the screen; above it the clear colour.
  EXPECT_LT(At(f, 80, 10).g, 40);
  EXPECT_GT(At(f, 80, 4).g, 100);
  // The x axis in red halfway along it.
  s32 x = 0, y = 0;
  ScreenOf(V3(12, 0, 0), x, y);
  bool red = false;
  for (s32 dy = -1; dy <= 1; ++dy)
    for (s32 dx = -1; dx <= 1; ++dx) {
      const TRGBA p = At(f, x + dx, y + dy);
      red |= p.r > 200 && p.g < 60 && p.b < 60;
    }
  EXPECT_TRUE(red) << x << "," << y;
  mMode.End();
  EXPECT_EQ(mEngine.GetPreRenderCallbackCount(), 0u);
}

// The mode flies a camera of its own, so that whatever moves the game's camera (a level's follows
// the player every tick) cannot undo the flight; the camera it took comes back when it ends, where it
// was, and the keys move the mode's camera only.
TEST_F(PhyDebugMode, TheModeFliesItsOwnCameraAndGivesTheTakenOneBack) {
  const gfxScnCam game = mEngine.GetCamera();
  ASSERT_TRUE(game);
  game.SetLookAt(V3(0, -5, 1), V3(0, 0, 1), V3(0, 0, 1));
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  ASSERT_TRUE(mMode.GetCamera());
  EXPECT_FALSE(mMode.GetCamera() == game);
  EXPECT_TRUE(mEngine.GetCamera() == mMode.GetCamera());
  EXPECT_FLOAT_EQ(mMode.GetCamera().GetAspect(), game.GetAspect());
  // The game moves its camera as it always does; the view stays where the keys put it.
  game.SetLookAt(V3(3, -9, 2), V3(0, 0, 1), V3(0, 0, 1));
  qot::input::TInputEventButton rise;
  rise.mKind = qot::input::EInputEventKind_Button;
  rise.mKey = 1;
  rise.mModifiers = 1;
  rise.mAction = qot::input::EButtonAction_Pressed;
  EXPECT_EQ(mMode.OnKey(rise), 1);
  mMode.OnRender(1000);
  // One second of the rise key at 25 units a second, along the camera's own y, from (10, -50, 10).
  const V3 eye = mEngine.GetCamera().GetPosition();
  const float moved = std::sqrt((eye.x - 10.0f) * (eye.x - 10.0f) + (eye.y + 50.0f) * (eye.y + 50.0f) +
                                (eye.z - 10.0f) * (eye.z - 10.0f));
  EXPECT_NEAR(moved, 25.0f, 0.01f) << "one second of the rise key moved it " << moved;
  EXPECT_GT(eye.z, 30.0f);
  mMode.End();
  EXPECT_TRUE(mEngine.GetCamera() == game);
  EXPECT_NEAR(game.GetPosition().x, 3.0f, 1e-4f);
  EXPECT_TRUE(mMode.GetCamera().IsEmpty());
}

// A camera made the engine's while the mode ran (a level loaded meanwhile, a scene camera made active)
// is the one shown afterwards: the mode gives back only what it still holds, and it starts again on
// a camera of its own.
TEST_F(PhyDebugMode, WhatTheGameShowedMeanwhileStaysWhenTheModeEnds) {
  const gfxScnCam game = mEngine.GetCamera();
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  const gfxScnCam level(gfx::CWorld::CreateNamedCamera(qot::HashStringNS("LevelCamera"), qot::HashStringNS("LevelCamera")));
  ASSERT_TRUE(level);
  mEngine.SetCamera(level);
  mMode.OnRender(1000);
  EXPECT_TRUE(mEngine.GetCamera() == level) << "the mode took the view back from the game";
  mMode.End();
  EXPECT_TRUE(mEngine.GetCamera() == level);
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  EXPECT_TRUE(mEngine.GetCamera() == mMode.GetCamera());
  mMode.End();
  EXPECT_TRUE(mEngine.GetCamera() == level);
  mEngine.SetCamera(game);
}

TEST_F(PhyDebugMode, ATouchPicksAJointBeforeABodyAndOnlyOnRelease) {
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  // The joint on the ray through a pixel, in front of the box as the camera sees it.
  s32 x = 120, y = 30;
  V3 o, d;
  ASSERT_TRUE(mEngine.GetCamera().GetPickRay(x, y, o, d));
  Build(V3(o.x + 30.0f * d.x, o.y + 30.0f * d.y, o.z + 30.0f * d.z));
  phyEntity picked;
  ASSERT_TRUE(mMode.Pick(x, y, picked));
  EXPECT_EQ(picked.GetKind(), phy::EEntityKind_Joint);
  // States 1 and 3 never pick.
  EXPECT_EQ(mMode.OnTouch(Touch(qot::input::ETouchPhase_Began, x, y)), 0);
  EXPECT_EQ(mMode.OnTouch(Touch(qot::input::ETouchPhase_Moved, x, y)), 0);
  EXPECT_EQ(mMode.OnTouch(Touch(qot::input::ETouchPhase_Ended, x, y)), 1);
  // The picked joint is the inspector's whole unnamed selection.
  ASSERT_TRUE(qot::GetSelection(qot::HashStringNS(), true).IsValid()) << "no inspector";
  const qotBindedObj joint = qot::ExposeGetSelected(qot::HashStringNS());
  ASSERT_TRUE(joint.IsValid());
  EXPECT_EQ(joint, phy::MakeEntityProperties(mJoint.ToEntity()));
  // The box's centre: the nearest ray-cast hit, which then replaces the joint in the selection.
  ScreenOf(V3(0, 0, 0), x, y);
  ASSERT_TRUE(mMode.Pick(x, y, picked));
  EXPECT_EQ(picked.GetKind(), phy::EEntityKind_Rigid);
  EXPECT_EQ(mMode.OnTouch(Touch(qot::input::ETouchPhase_Ended, x, y)), 1);
  const qotBindedObj body = qot::ExposeGetSelected(qot::HashStringNS());
  ASSERT_TRUE(body.IsValid());
  EXPECT_FALSE(body == joint);
  EXPECT_EQ(body.GetConstObject(), picked.GetMember());
  // Nothing at the screen's corner.
  EXPECT_FALSE(mMode.Pick(159, 119, picked));
  EXPECT_EQ(mMode.OnTouch(Touch(qot::input::ETouchPhase_Ended, 159, 119)), 0);
}

TEST_F(PhyDebugMode, AJointIsPickedOnlyNearTheRayAndInFront) {
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  GVec3<float> o, d;
  ASSERT_TRUE(mEngine.GetCamera().GetPickRay(80, 60, o, d));
  // A side vector across the ray.
  V3 side(d.y, -d.x, 0.0f);
  const float n = std::sqrt(side.x * side.x + side.y * side.y);
  side = V3(side.x / n, side.y / n, 0.0f);
  struct TCase {
    float along, across;
    bool picked;
  } cases[] = {{20.0f, 0.04f, true}, {20.0f, 0.06f, false}, {-5.0f, 0.0f, false}};
  for (const TCase& c : cases) {
    const V3 p(o.x + d.x * c.along + side.x * c.across, o.y + d.y * c.along + side.y * c.across,
               o.z + d.z * c.along + side.z * c.across);
    const GPosQuat<float> at(p, numeric::TQuaternion<float>::Identity());
    const GPosQuat<float> none(V3(0, 0, 0), numeric::TQuaternion<float>::Identity());
    phy::TUniverseDescriptor ud;
    ud.mMaxGeoms = 8;
    phyUniverse universe = phyAPI::CreateUniverse(ud);
    phy::TCRSSettings s;
    s.mMaxBodies = 2;
    phyCRS crs = universe.CreateCRS(s);
    phyRigid ball = crs.CreateSphereRigid(0.01f, GPosQuat<float>(V3(p.x, p.y, p.z + 100.0f), at.mOrientation), none);
    phyJoint joint = crs.CreateWorldJoint(1, 0, at, ball);
    ASSERT_TRUE(joint.IsValid());
    // Only this universe's joint is asked about: the others are gone.
    while (phyAPI::GetFirstUniverse().IsValid() && phyAPI::GetFirstUniverse().GetUniverse() != universe.GetUniverse())
      phyAPI::GetFirstUniverse().Destroy();
    phyEntity picked;
    const bool hit = mMode.Pick(80, 60, picked);
    EXPECT_EQ(hit && picked.GetKind() == phy::EEntityKind_Joint, c.picked) << c.along << " " << c.across;
    joint = phyJoint();
    crs = phyCRS();
    universe.Destroy();
  }
}

TEST_F(PhyDebugMode, KeysGoToTheCameraAndOthersPassOn) {
  ASSERT_EQ(mMode.Start(&mEngine), 1);
  qot::input::TInputEventButton k;
  k.mKind = qot::input::EInputEventKind_Button;
  k.mAction = 1;
  k.mKey = 15;
  EXPECT_EQ(mMode.OnKey(k), 1);
  k.mKey = 40;
  EXPECT_EQ(mMode.OnKey(k), 0);
  k.mKey = 3;
  EXPECT_EQ(mMode.OnKey(k), 0);
  // Holding +x with the boost key: 125 units in a second along the camera's own x axis; nothing in
  // 0 ms; nothing once released.
  k.mKey = 5;
  EXPECT_EQ(mMode.OnKey(k), 1);
  const auto distance = [&](unsigned ms) {
    const V3 a = mEngine.GetCamera().GetPosition();
    mMode.OnRender(ms);
    const V3 b = mEngine.GetCamera().GetPosition();
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  };
  EXPECT_NEAR(distance(1000), 125.0f, 1e-2f);
  EXPECT_EQ(distance(0), 0.0f);
  k.mAction = 2;
  k.mKey = 15;
  EXPECT_EQ(mMode.OnKey(k), 1);
  EXPECT_FALSE(mMode.GetKeyboardCamera()->IsHeld(CKeyboardFirstPersonCamera::kMoveRight));
  EXPECT_EQ(distance(1000), 0.0f);
}

}  // namespace
}  // namespace qoz::test
