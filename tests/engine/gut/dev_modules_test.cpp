// The performance screen and the graphics synthetic test: the screen's sampling, formats, colours and
// touch zones without a display, and the synthetic grid drawn on a headless OpenGL ES device (llvmpipe)
// and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "gal/CGeometryData.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gut/CEngine.h"
#include "gut/CGalSyntheticTestModule.h"
#include "gut/CGeneralPerformanceModule.h"
#include "qot/mem/memory.h"
#include "sal/device.h"
#include "gut/GutModule.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Screen.h"
#include "res/CResManager.h"
#include "support/HeadlessGut.h"

namespace qoz::test {
namespace {

using Perf = CGeneralPerformanceModule;

class DevModules : public HeadlessGutTest {
 protected:
  void TearDown() override {
    mEngine.Shutdown();
    mConfig = resLock();
    qot::ResetScreenParameters();
  }
  resLock Load(const std::string& text) {
    const std::string path = mTmp / ("cfg" + std::to_string(mFiles++) + ".cfg");
    std::ofstream(path, std::ios::binary) << text;
    mConfig = resLock(qot::GetResManager()->Load(resFileId(qot::io::CFileId(path.c_str()))));
    EXPECT_TRUE(mConfig.IsValid()) << text;
    return mConfig;
  }
  // One sample after `frames` drawn frames of 20 ms over one second.
  static void Second(Perf& perf, u32 frames) {
    const gfxDebugDrawer none;
    for (u32 i = 0; i < frames; ++i) perf.Draw(20, none);
    for (u32 i = 0; i < 50; ++i) perf.Update(20);
  }

  TempDir mTmp;
  u32 mFiles = 0;
  resLock mConfig;
  CEngine mEngine;
};

TEST_F(DevModules, CountFormatKeepsFifteenCharacters) {
  const struct {
    u32 value;
    const char* text;
  } cases[] = {{0, "          0 "},        {999, "        999 "},         {1000, "      1.000 "},
               {999999, "    999.999 "},   {1000000, "  1.000.000 "},     {999999999, "999.999.999 "},
               {1000000000, "  1.000.000K"}, {4294967295u, "  4.294.967K"}};
  for (const auto& c : cases) {
    char out[16];
    Perf::FormatCount(c.value, out);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

TEST_F(DevModules, BudgetColourGoesWhiteYellowRed) {
  const auto rgb = [](const GColor<float>& c) { return std::vector<float>{c.r, c.g, c.b, c.a}; };
  // Frame time against 50 ms, warning at 66%.
  EXPECT_EQ(rgb(Perf::BudgetColour(50, 50, 66)), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(rgb(Perf::BudgetColour(33, 50, 66)), (std::vector<float>{1, 1, 1, 1}));
  const GColor<float> between = Perf::BudgetColour(40, 50, 66);  // p 80, t 41.2: towards yellow
  EXPECT_EQ(between.r, 1.0f);
  EXPECT_EQ(between.g, 1.0f);
  EXPECT_GT(between.b, 0.0f);
  EXPECT_LT(between.b, 1.0f);
  const GColor<float> late = Perf::BudgetColour(48, 50, 66);  // t 82.4: yellow towards red
  EXPECT_EQ(late.b, 0.0f);
  EXPECT_GT(late.g, 0.0f);
  EXPECT_LT(late.g, 1.0f);
}

TEST_F(DevModules, SamplingKeepsMinAboveFiveAndIgnoresStalls) {
  Perf perf;
  EXPECT_EQ(perf.GetMode(), 1);
  const gfxDebugDrawer none;
  // Steps of 0 and 500 ms count neither time nor frames.
  perf.Draw(0, none);
  perf.Draw(500, none);
  for (u32 i = 0; i < 10; ++i) perf.Update(500);
  perf.Update(0);
  EXPECT_EQ(perf.GetSampleCount(), 0u);
  EXPECT_EQ(perf.GetTotalFrames(), 0u);

  Second(perf, 4);  // 4 fps: not above 5, the min stays
  EXPECT_EQ(perf.GetSampleCount(), 1u);
  EXPECT_FLOAT_EQ(perf.GetCurrentFps(), 4.0f);
  EXPECT_FLOAT_EQ(perf.GetMinFps(), 1000.0f);
  EXPECT_FLOAT_EQ(perf.GetMaxFps(), 0.0f);
  Second(perf, 30);
  EXPECT_FLOAT_EQ(perf.GetCurrentFps(), 30.0f);
  EXPECT_FLOAT_EQ(perf.GetMinFps(), 30.0f);
  EXPECT_FLOAT_EQ(perf.GetMaxFps(), 30.0f);
  EXPECT_FLOAT_EQ(perf.GetAverageFps(), 17.0f);
  Second(perf, 20);
  EXPECT_FLOAT_EQ(perf.GetMinFps(), 20.0f);
  EXPECT_FLOAT_EQ(perf.GetMaxFps(), 30.0f);
  // The sample read the process's resident size, and the third page's CPU rows agree with it.
  EXPECT_GT(perf.GetMemory(Perf::kTask), 0u);
  EXPECT_GT(perf.GetMemory(Perf::kCpuSystem), 0u);
  if (!qot::mem::AreSizesTracked()) {
    EXPECT_EQ(perf.GetMemory(Perf::kCpuSystem), perf.GetMemory(Perf::kTask));
    // A sanitizer's heap keeps the C library's count at 0; the program's own heap does not.
    if (sal::GetHeapBytesInUse() > 0) EXPECT_GT(perf.GetMemory(Perf::kCpuUser), 0u);
  }
}

TEST_F(DevModules, TouchZonesCycleTheMode) {
  {
    Perf perf;
    // Without a configuration section the zones do not react.
    EXPECT_FALSE(perf.Touch(470, 160));
    perf.ReadConfig(Load("{ .GeneralPerformance { .InputType Button .ButtonConfig { .topLeft [ 10 10 ] "
                         ".bottomRight [ x 40 ] } } }")
                        .DictFind("GeneralPerformance"));
    EXPECT_TRUE(perf.GetButtonsEnabled());
    // A corner that is not a pair of numbers keeps its default.
    EXPECT_EQ(perf.GetZone(0).mTopLeft.x, 10.0f);
    EXPECT_EQ(perf.GetZone(0).mBottomRight.x, 480.0f);
    EXPECT_FALSE(perf.Touch(10, 20));  // on the edge: not strictly inside
    for (s32 expected : {2, 3, 0, 1}) {
      EXPECT_TRUE(perf.Touch(20, 20));
      EXPECT_EQ(perf.GetMode(), expected);
    }
  }
  {
    Perf perf;
    perf.ReadConfig(Load("{ .GeneralPerformance { .InputType MultiTouch } }").DictFind("GeneralPerformance"));
    EXPECT_EQ(perf.GetInput(), Perf::kMultiTouch);
    EXPECT_TRUE(perf.Touch(470, 10));
    EXPECT_EQ(perf.GetMode(), 1);  // one touch never switches
    EXPECT_TRUE(perf.Touch(10, 310));
    EXPECT_EQ(perf.GetMode(), 2);
    EXPECT_TRUE(perf.Touch(470, 10));
    EXPECT_TRUE(perf.Touch(470, 10));
    EXPECT_EQ(perf.GetMode(), 2);  // third and fourth in the same second
    EXPECT_FALSE(perf.Touch(200, 200));
    Second(perf, 1);  // the sample clears the count
    EXPECT_TRUE(perf.Touch(470, 10));
    EXPECT_TRUE(perf.Touch(470, 10));
    EXPECT_EQ(perf.GetMode(), 3);
  }
}

TEST_F(DevModules, CategoryMapsMergeKeepingTheLarger) {
  Perf::TCategoryMap map;
  const qot::HashStringNS a("A"), b("B");
  Perf::MergeCategories({{a, 10, 50}, {b, 5, 5}}, map);
  Perf::MergeCategories({{a, 20, 30}}, map);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.find(a)->second.mUser, 20u);
  EXPECT_EQ(map.find(a)->second.mSystem, 50u);
  EXPECT_EQ(map.find(b)->second.mUser, 5u);
}

TEST_F(DevModules, SyntheticGridClampsAndOrdersDepths) {
  CGalSyntheticTestModule module(nullptr);
  EXPECT_EQ(module.GetName(), qot::HashStringNS("galSyntethicTestModule"));
  module.SetGridSize(200);
  ASSERT_EQ(module.Init(), 1);
  EXPECT_EQ(module.GetGridSize(), 127u);
  ASSERT_EQ(module.GetLayerCount(), 1u);
  EXPECT_EQ(module.GetLayer(0)->mDepth, 0.0f);
  EXPECT_EQ(module.GetLayer(0)->mGeometry->GetIndexCount(), 127u * 127u * 6u);
  module.End();
  module.SetGridSize(128);
  module.SetReverseDepth(true);
  ASSERT_EQ(module.Init(), 1);  // enabled again: a second layer
  EXPECT_EQ(module.GetGridSize(), 127u);
  ASSERT_EQ(module.GetLayerCount(), 2u);
  EXPECT_EQ(module.GetLayer(0)->mDepth, 1.0f);
  EXPECT_EQ(module.GetLayer(1)->mDepth, 0.5f);
  module.End();

  // A layer of no quads queues nothing, one draw or per quad.
  CGalSyntheticTestModule empty(nullptr);
  empty.SetGridSize(0);
  ASSERT_EQ(empty.Init(), 1);
  ASSERT_TRUE(mEngine.Configure(qot::GetResManager(), resLock(), true));
  gal::CRenderTarget* target = gfx::CAPI::Get()->GetRenderAPI()->GetMainTarget();
  ASSERT_TRUE(target->BeginFrame(16));
  ASSERT_TRUE(target->BeginPass(empty.GetPass()));
  empty.SetSingleDraw(false);
  empty.GetLayer(0)->Render(false, *target);
  EXPECT_EQ(empty.GetLayer(0)->mLastQueued, 0u);
  target->EndPass();
  target->EndFrame(nullptr);
  empty.End();
}

TEST_F(DevModules, PerfStatsReadsItsModeOrOff) {
  CPerfStatsCommand command;
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {{"PerfStats .Mode 2", "PerfStats: no application to show the screen in"},
               {"PerfStats .Mode off", "PerfStats: off"},
               {"PerfStats .Mode 7", "PerfStats: expected .Mode 0 to 3 or .Mode off"},
               {"PerfStats", "PerfStats: expected .Mode 0 to 3 or .Mode off"}};
  for (const auto& c : cases) {
    qot::CTextWriter writer;
    writer.Begin();
    ASSERT_TRUE(gut::RunCommandLine(c.line, writer)) << c.line;
    ASSERT_GE(writer.GetLineCount(), 1u) << c.line;
    EXPECT_STREQ(writer.GetLine(0).mText, c.answer) << c.line;
    writer.End();
  }
}

struct TSyntheticDraw {
  CGalSyntheticTestModule* module;
  void Draw(unsigned) { module->Draw(*gfx::CAPI::Get()->GetRenderAPI()->GetMainTarget()); }
};

TEST_F(DevModules, SyntheticGridCoversTheViewportAndCountsItsQuads) {
  ASSERT_TRUE(mEngine.Configure(
      qot::GetResManager(),
      Load("{ .Engine { .Display { .Width 64 .Height 48 } .ClearColor [0.0 0.0 0.0 1.0] } }").DictFind("Engine"), true));
  CGalSyntheticTestModule module(nullptr);
  ASSERT_EQ(module.Init(), 1);
  ASSERT_GE(module.GetPass(), 0);
  const u32 n = 90;
  // The vertex colours follow the grid: R falls along the rows, G along the columns.
  gal::CGeometry& g = *module.GetLayer(0)->mGeometry;
  ASSERT_EQ(g.LockRead(-1), 1);
  const gal::CGeometryData::TStream& colours = g.GetVertexFormat()->GetStream(5);
  for (u32 q : {0u, 1u, n, n * n - 1, 45 * n + 30}) {
    u8 c[4];
    std::memcpy(c, colours.mBegin + u64(q) * 4 * colours.mStride, 4);
    const u32 i = q / n, j = q % n;
    EXPECT_EQ(c[0], u8(255 - i * 192 / n)) << q;
    EXPECT_EQ(c[1], u8(255 - j * 192 / n)) << q;
    EXPECT_EQ(c[2], 255);
    EXPECT_EQ(c[3], 255);
  }
  g.Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);

  TSyntheticDraw draw{&module};
  mEngine.AddRenderCallback(CEngine::TFrameCallback(&draw, &TSyntheticDraw::Draw));
  // One call per quad first: a fresh layer draws its quads without ever having been drawn whole.
  for (bool single : {false, true}) {
    module.SetSingleDraw(single);
    std::vector<u8> pixels(64 * 48 * 4, 0);
    u16 width = 0, height = 0;
    ASSERT_TRUE(mEngine.RenderToBuffer(pixels.data(), u32(pixels.size()), width, height, 0, 0, 0, 0, 2));
    EXPECT_EQ(gal::Stats().mFrame.mPrimitives, 2 * n * n) << single;
    EXPECT_EQ(gal::Stats().mFrame.mVertices, 6 * n * n) << single;
    if (single) EXPECT_EQ(gal::Stats().mFrame.mDraws, 1u);
    EXPECT_EQ(module.GetLayer(0)->mLastQueued, single ? 1u : n * n);
    // The "Simple" shader shows the layer's texture (R 255, G 255) over every pixel of the viewport.
    for (u32 y = 0; y < 48; y += 7)
      for (u32 x = 0; x < 64; x += 7) {
        const u8* p = &pixels[(y * 64 + x) * 4];
        ASSERT_EQ(p[0], 255) << x << "," << y;
        ASSERT_EQ(p[1], 255) << x << "," << y;
      }
  }
  mEngine.RemoveRenderCallback(CEngine::TFrameCallback(&draw, &TSyntheticDraw::Draw));
  module.End();
}

}  // namespace
}  // namespace qoz::test
