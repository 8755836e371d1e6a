#include <gtest/gtest.h>

#include <cmath>

#include "qot/tick/Screen.h"

namespace {
using namespace qoz::qot;

struct ScreenTest : ::testing::Test {
  void SetUp() override { ResetScreenParameters(); }
  void TearDown() override { ResetScreenParameters(); }
};

TEST_F(ScreenTest, PortraitSurfaceWithLandscapeDesignTurnsAQuarter) {
  SetScreenSize(768, 1024);
  SetVirtualScreenSize(1024, 768);
  EXPECT_EQ(GetScreenRotationMode(), 1);
  EXPECT_EQ(GetSurfaceWidth(), 768);
  EXPECT_EQ(GetSurfaceHeight(), 1024);
  EXPECT_EQ(GetScreenWidth(), 1024);
  EXPECT_EQ(GetScreenHeight(), 768);
  EXPECT_NEAR(GetScreenAspect(), 1.3333f, 1e-3f);
  EXPECT_EQ(GetVirtualWidth(), 1024);
  EXPECT_EQ(GetVirtualHeight(), 768);

  const float* m = GetScreenRotationMatrix();
  const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

TEST_F(ScreenTest, RotationModeFollowsOrientationsAndFlip) {
  struct Case {
    int sw, sh, vw, vh;
    bool flip;
    int mode;
    float cosT, sinT;
  } cases[] = {
      {1024, 768, 0, 0, false, 0, 1, 0},     // no design size asked for yet
      {1024, 768, 480, 320, false, 0, 1, 0},
      {1024, 768, 320, 480, false, 1, 0, 1},
      {1024, 768, 480, 320, true, 2, -1, 0},
      {768, 1024, 1024, 768, true, 3, 0, -1},
  };
  for (const Case& c : cases) {
    ResetScreenParameters();
    SetScreenSize(c.sw, c.sh);
    if (c.vw) SetVirtualScreenSize(c.vw, c.vh);
    SetScreenFlip(c.flip);
    EXPECT_EQ(GetScreenRotationMode(), c.mode) << c.sw << "x" << c.sh << " " << c.vw << "x" << c.vh;
    const float* m = GetScreenRotationMatrix();
    EXPECT_NEAR(m[0], c.cosT, 1e-6f);
    EXPECT_NEAR(m[1], -c.sinT, 1e-6f);
    EXPECT_NEAR(m[4], c.sinT, 1e-6f);
    EXPECT_NEAR(m[5], c.cosT, 1e-6f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
  }
}

TEST_F(ScreenTest, DeviceToScreenMapsRawTouchesThroughTheTurn) {
  struct Case {
    bool flip;
    float dx, dy;  // raw position on the 768 x 1024 surface
    float sx, sy;  // on the 1024 x 768 (or, unturned, 768 x 1024) screen
  } landscape[] = {
      {false, 0, 0, 1024, 0},     // top-left of the device is the screen's top-right
      {false, 768, 1024, 0, 768},
      {false, 100, 200, 824, 100},
      {true, 100, 200, 200, 668},  // the opposite quarter turn
  };
  SetScreenSize(768, 1024);
  SetVirtualScreenSize(1024, 768);
  for (const Case& c : landscape) {
    SetScreenFlip(c.flip);
    TScreenPointF p = DeviceToScreen({c.dx, c.dy});
    EXPECT_NEAR(p.x, c.sx, 1e-3f) << c.dx << "," << c.dy << " flip " << c.flip;
    EXPECT_NEAR(p.y, c.sy, 1e-3f) << c.dx << "," << c.dy << " flip " << c.flip;
  }

  ResetScreenParameters();
  SetScreenSize(768, 1024);
  SetVirtualScreenSize(768, 1024);
  TScreenPointF same = DeviceToScreen({100, 200});
  EXPECT_FLOAT_EQ(same.x, 100);
  EXPECT_FLOAT_EQ(same.y, 200);
  SetScreenFlip(true);
  TScreenPointF turned = DeviceToScreen({100, 200});
  EXPECT_FLOAT_EQ(turned.x, 668);
  EXPECT_FLOAT_EQ(turned.y, 824);
}

TEST_F(ScreenTest, VirtualAndScreenCoordinatesScaleBothWays) {
  SetScreenSize(768, 1024);
  SetVirtualScreenSize(512, 384);  // half the landscape screen
  TScreenPointF s = VirtualToScreen({100.0f, 50.0f});
  EXPECT_FLOAT_EQ(s.x, 200.0f);
  EXPECT_FLOAT_EQ(s.y, 100.0f);
  TScreenPoint v = ScreenToVirtual({1023, 767});
  EXPECT_EQ(v.x, 511);
  EXPECT_EQ(v.y, 383);

  ResetScreenParameters();
  SetScreenSize(640, 480);
  TScreenPoint unchanged = ScreenToVirtual({33, 44});
  EXPECT_EQ(unchanged.x, 33);
  EXPECT_EQ(unchanged.y, 44);
  EXPECT_EQ(GetVirtualWidth(), 640);
  EXPECT_EQ(GetVirtualHeight(), 480);
}

TEST_F(ScreenTest, NoSurfaceYetLeavesPointsAlone) {
  SetVirtualScreenSize(1024, 768);
  TScreenPoint v = ScreenToVirtual({10, 20});
  EXPECT_EQ(v.x, 10);
  EXPECT_EQ(v.y, 20);
  TScreenPointF d = DeviceToScreen({10, 20});
  EXPECT_FLOAT_EQ(d.x, 10);
  EXPECT_FLOAT_EQ(d.y, 20);
  EXPECT_EQ(GetScreenAspect(), 1.0f);
}

int gQueries = 0;
void RetinaQuery(int& w, int& h) {
  ++gQueries;
  w *= 2;
  h *= 2;
}

TEST_F(ScreenTest, SetScreenSizeAsksThePlatformOnlyWhenTheSizeChanges) {
  gQueries = 0;
  SetSurfaceSizeQuery(&RetinaQuery);
  SetScreenSize(320, 480);
  EXPECT_EQ(gQueries, 1);
  EXPECT_EQ(GetSurfaceWidth(), 640);
  EXPECT_EQ(GetSurfaceHeight(), 960);
  SetScreenSize(640, 960);  // the stored size: nothing is recomputed
  EXPECT_EQ(gQueries, 0 + 1);
  EXPECT_EQ(GetSurfaceWidth(), 640);
}

}  // namespace
