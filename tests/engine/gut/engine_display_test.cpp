// The engine object on the real graphics modules: configuration from the "Engine" dictionary, the
// scene step and the frame render with its callbacks, the off-screen capture and the developer keys.
// Frames are drawn on a headless OpenGL ES device (llvmpipe) and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "anm/AnmModule.h"
#include "engine/sal/TempDir.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "phy/col/IDebugDrawer.h"
#include "gal/CRenderTarget.h"
#include "gal/GalModule.h"
#include "gal/Stats.h"
#include "gfx/GfxModule.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/RenderPresetConfig.h"
#include "gut/CEngine.h"
#include "phy/col/IDebugDrawer.h"
#include "gut/GutModule.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/sched/CScheduler.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tick/Screen.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "support/AssertCapture.h"
#include "support/HeadlessGut.h"
#include "support/RedSquare.h"

namespace qoz::test {
namespace {

using HS = qot::HashStringNS;

struct TRGBA {
  u8 r, g, b, a;
  bool operator==(const TRGBA&) const = default;
};

class EngineDisplay : public HeadlessGutTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gfx::CAPI::IsAvailable());
    qot::ResetScreenParameters();
  }
  void TearDown() override {
    mEngine.Shutdown();
    mConfig = resLock();
    gal::Stats().mFreezeScene = 0;
    qot::ResetScreenParameters();
  }

  // The "Engine" dictionary of a configuration text.
  resLock Settings(const std::string& text) {
    const std::string path = mTmp / ("engine" + std::to_string(mFiles++) + ".cfg");
    std::ofstream(path, std::ios::binary) << text;
    mConfig = resLock(qot::GetResManager()->Load(resFileId(qot::io::CFileId(path.c_str()))));
    EXPECT_TRUE(mConfig.IsValid()) << text;
    return mConfig.DictFind("Engine");
  }
  bool Configure(const std::string& text) { return mEngine.Configure(qot::GetResManager(), Settings(text), true); }

  static gal::CRenderTarget* Target() { return gfx::CAPI::Get()->GetRenderAPI()->GetMainTarget(); }
  static TRGBA Pixel(const std::vector<u8>& buffer, u32 width, u32 x, u32 y) {
    const u8* p = &buffer[(y * width + x) * 4];
    return TRGBA{p[0], p[1], p[2], p[3]};
  }
  static std::vector<std::string> LayerNames() {
    std::vector<std::string> names;
    const gfxGui gui = gfx::CAPI::GetGui();
    for (u32 i = 0; i < gui.GetLayerCount(); ++i) names.push_back(gui.GetLayer(i).GetName().c_str());
    return names;
  }

  TempDir mTmp;
  u32 mFiles = 0;
  resLock mConfig;
  CEngine mEngine;
};

// Records the steps the scene hands its post-update callbacks.
struct TStepLog {
  std::vector<int> steps;
  void OnStep(gfxScene, int ms) { steps.push_back(ms); }
};

struct TCalls {
  std::vector<std::string> trace;
  CEngine* engine = nullptr;
  void A(unsigned ms) { trace.push_back("A" + std::to_string(ms)); }
  void B(unsigned ms) {
    trace.push_back("B" + std::to_string(ms));
    // Taken out by the one before it in the same pass: never called after that.
    engine->RemoveRenderCallback(CEngine::TFrameCallback(this, &TCalls::C));
    engine->AddRenderCallback(CEngine::TFrameCallback(this, &TCalls::D));
  }
  void C(unsigned ms) { trace.push_back("C" + std::to_string(ms)); }
  void D(unsigned ms) { trace.push_back("D" + std::to_string(ms)); }
};

TEST_F(EngineDisplay, WithoutDisplaySettingsTheSurfaceIsTheDefaultAndTheFrameHasItsThreeLayers) {
  ASSERT_TRUE(Configure("{ .Engine { } }"));
  EXPECT_EQ(qot::GetSurfaceWidth(), 1024);
  EXPECT_EQ(qot::GetSurfaceHeight(), 768);
  EXPECT_EQ(qot::GetVirtualWidth(), 1024);
  EXPECT_EQ(qot::GetVirtualHeight(), 768);
  EXPECT_GE(mEngine.GetSceneProcess(), 0);
  EXPECT_GE(mEngine.GetRenderProcess(), 0);
  EXPECT_EQ(mEngine.GetSceneStepCount(), 0u);

  const GColor<float> clear = mEngine.GetClearColor();
  EXPECT_EQ((std::vector<float>{clear.r, clear.g, clear.b, clear.a}), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f}));
  const gfxScnCam camera = mEngine.GetCamera();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera, mEngine.GetDefaultCamera());
  EXPECT_FLOAT_EQ(camera.GetAspect(), 1024.0f / 768.0f);
  EXPECT_FLOAT_EQ(camera.GetNear(), 1.0f);
  EXPECT_FLOAT_EQ(camera.GetFar(), 2000.0f);
  EXPECT_NEAR(camera.GetFov(1), 0.53f, 1e-5f);
  EXPECT_EQ(mEngine.GetScene().Get()->GetName(), HS("Default"));
  EXPECT_EQ(mEngine.GetSceneRenderer().GetScene(), mEngine.GetScene());
  EXPECT_EQ(mEngine.GetSceneLayer().GetCamera(), camera);
  EXPECT_EQ(mEngine.GetDebugLayer().GetCamera(), camera);
  EXPECT_EQ(qot::dbg::GetDebugDraw(), &mEngine.GetDebugDrawer());
  // The collision code's labels and volumes go through the same drawer.
  ASSERT_NE(phy::col::GetDebugDraw(), nullptr);
  phy::col::GetDebugDraw()->DrawLine(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec4<float>(1, 0, 0, 1), 0);
  EXPECT_EQ(mEngine.GetDebugDrawer().GetDebugObj()->GetSimpleVertexCount(1, 0), 2u);

  // The debug layer is drawn last; the scene before the sprites.
  const std::vector<std::string> layers = LayerNames();
  ASSERT_GE(layers.size(), 3u);
  EXPECT_EQ(layers.back(), "DebugGui");
  const auto scene = std::find(layers.begin(), layers.end(), "SceneDraw");
  const auto sprites = std::find(layers.begin(), layers.end(), "SpriteGui");
  EXPECT_LT(scene, sprites);
  EXPECT_EQ(mEngine.GetDebugLayer().GetObjectCount(), 2u);

  // Shutting down takes out what the engine put into the layers and lets go of the rest.
  const gfxGuiLayer sceneLayer = mEngine.GetSceneLayer();
  // A holder of the engine's scene keeps it alive past the shutdown, though not in the world.
  const gfxScene held = mEngine.GetDefaultScene();
  mEngine.SetSpeedFactor(0.25f);
  mEngine.Shutdown();
  EXPECT_EQ(sceneLayer.GetObjectCount(), 0u);
  EXPECT_FALSE(gfx::CAPI::GetWorld().FindScene(HS("Default")));
  EXPECT_EQ(held.GetRefCount(), 1);
  EXPECT_EQ(held.Get()->GetName(), HS("Default"));
  EXPECT_EQ(held.Get()->GetWorld(), nullptr);
  EXPECT_EQ(mEngine.GetSceneProcess(), -1);
  EXPECT_EQ(mEngine.GetRenderProcess(), -1);
  EXPECT_EQ(mEngine.GetSpeedFactor(), 1.0f);
  EXPECT_FALSE(mEngine.GetCamera());
  EXPECT_EQ(qot::dbg::GetDebugDraw(), nullptr);
}

TEST_F(EngineDisplay, DisplaySizesCameraAndDesignResolutionAreRead) {
  ASSERT_TRUE(Configure(
      "{ .Engine { .Display { .Width 640 .Height 480 .Reference { .Width 320 .Height 240 } }"
      "  .Camera { .FOV 1.0 .NEAR 0.5 .FAR 100.0 } } }"));
  EXPECT_EQ(qot::GetSurfaceWidth(), 640);
  EXPECT_EQ(qot::GetVirtualWidth(), 320);
  EXPECT_EQ(qot::GetVirtualHeight(), 240);
  EXPECT_NEAR(mEngine.GetCamera().GetFov(1), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(mEngine.GetCamera().GetNear(), 0.5f);
  EXPECT_FLOAT_EQ(mEngine.GetCamera().GetFar(), 100.0f);
}

TEST_F(EngineDisplay, ClearColorTakesFourNumbersAndHalfForWhatIsNotANumber) {
  struct TCase {
    const char* value;
    std::vector<float> expected;
  };
  const TCase cases[] = {
      {"[0.25 0.75 1.0 1.0]", {0.25f, 0.75f, 1.0f, 1.0f}},
      {"[0 1 0 1]", {0.0f, 1.0f, 0.0f, 1.0f}},
      {"[0.25 \"red\" 1.0 dark]", {0.25f, 0.5f, 1.0f, 0.5f}},
      {"[0.1 0.2 0.3]", {0.5f, 0.5f, 0.5f, 0.0f}},
      {"[0.1 0.2 0.3 0.4 0.5]", {0.5f, 0.5f, 0.5f, 0.0f}},
      {"0.7", {0.5f, 0.5f, 0.5f, 0.0f}},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Configure(std::string("{ .Engine { .ClearColor ") + c.value + " } }")) << c.value;
    const GColor<float> color = mEngine.GetClearColor();
    EXPECT_EQ((std::vector<float>{color.r, color.g, color.b, color.a}), c.expected) << c.value;
    mEngine.Shutdown();
  }
}

TEST_F(EngineDisplay, AHeightOfZeroKeepsTheAspectInsteadOfDividingByIt) {
  AssertCapture reports;
  ASSERT_TRUE(Configure("{ .Engine { .Display { .Width 800 .Height 0 } } }"));
  EXPECT_FLOAT_EQ(mEngine.GetCamera().GetAspect(), 1.0f);
  mEngine.SetSurfaceSize(800, 400);
  mEngine.OnRenderFrame(16);
  EXPECT_FLOAT_EQ(mEngine.GetCamera().GetAspect(), 2.0f);
  // A resolution change without a height: the previous aspect stays.
  mEngine.SetSurfaceSize(800, 0);
  mEngine.OnRenderFrame(16);
  EXPECT_FLOAT_EQ(mEngine.GetCamera().GetAspect(), 2.0f);
  EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(EngineDisplay, ConfigurationFailsAndShutsDownForEachMissingPiece) {
  EXPECT_FALSE(mEngine.Configure(nullptr, Settings("{ .Engine { } }"), true));
  EXPECT_EQ(mEngine.GetSceneProcess(), -1);
  EXPECT_FALSE(Configure("{ .Engine { .RenderPreset { .Name \"\" } } }"));
  EXPECT_EQ(mEngine.GetSceneProcess(), -1);
  EXPECT_EQ(mEngine.GetRenderProcess(), -1);
  EXPECT_FALSE(mEngine.GetCamera());

  // The graphics module's root is gone.
  gfx::CAPI::Destroy();
  EXPECT_FALSE(Configure("{ .Engine { } }"));
  EXPECT_EQ(mEngine.GetRenderProcess(), -1);
  ASSERT_TRUE(gfx::CAPI::Create(qot::GetRenderAPI(), qot::GetResManager()));

  // Without display only the scene step runs.
  ASSERT_TRUE(mEngine.Configure(qot::GetResManager(), Settings("{ .Engine { } }"), false));
  EXPECT_GE(mEngine.GetSceneProcess(), 0);
  EXPECT_EQ(mEngine.GetRenderProcess(), -1);
  EXPECT_FALSE(mEngine.Render());
}

TEST_F(EngineDisplay, ANewRenderPresetIsACopyWithItsConfigAndAnExistingOneStaysAsItIs) {
  const HS before = gfx::CAPI::GetCurrentPresetName();
  ASSERT_TRUE(Configure(
      "{ .Engine { .RenderPreset { .Name EngineTestPreset"
      "  .Config { .BlendSorter SortByLayer .Reflection { .Scale 0.5 .ClearColor [0.1 0.2 0.3] }"
      "            .Shadows { .Type Plannar } } } } }"));
  EXPECT_EQ(gfx::CAPI::GetCurrentPresetName(), HS("EngineTestPreset"));
  const gfx::CRenderPreset* made = gfx::CAPI::GetPreset(HS("EngineTestPreset")).Get();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->mParams.mBlendSorter, 3u);
  EXPECT_EQ(made->mParams.mReflectionScale, 0.5f);
  EXPECT_EQ(made->mParams.mShadowTechnique, 2u);
  const GColor<float> reflection = gfx::GetReflectionClearColor(made->mParams);
  EXPECT_EQ((std::vector<float>{reflection.r, reflection.g, reflection.b, reflection.a}),
            (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f}));
  mEngine.Shutdown();

  // Now it exists: its Config is not applied again.
  ASSERT_TRUE(Configure("{ .Engine { .RenderPreset { .Name EngineTestPreset .Config { .BlendSorter None } } } }"));
  EXPECT_EQ(gfx::CAPI::GetPreset(HS("EngineTestPreset")).Get()->mParams.mBlendSorter, 3u);
  gfx::CAPI::SetCurrentPresetName(before);
}

TEST_F(EngineDisplay, SpeedFactorsScaleTheSceneStepAndDeveloperKey36NegatesIt) {
  ASSERT_TRUE(Configure("{ .Engine { } }"));
  TStepLog log;
  const gfx::CScene::TPostUpdate listener(&log, &TStepLog::OnStep);
  mEngine.GetScene().AddPostUpdateCallback(listener);

  mEngine.OnSceneStep(50);
  mEngine.SetSpeedFactor(0.5f);
  mEngine.OnSceneStep(50);
  mEngine.SetSpeedFactor(0.3f);
  mEngine.OnSceneStep(50);  // 15.000001: truncated toward zero

  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = qot::input::EButtonAction_Pressed;
  key.mKey = 36;
  mEngine.SetSpeedFactor(1.0f);
  EXPECT_EQ(mEngine.OnDevKey(key), 0);  // not a developer key without modifier bit 0
  key.mModifiers = 1;
  EXPECT_EQ(mEngine.OnDevKey(key), 1);
  EXPECT_EQ(mEngine.GetSpeedFactor(), -1.0f);
  mEngine.OnSceneStep(50);

  // Frozen: no step reaches the scene, but the step is still counted.
  mEngine.FreezeScene(true);
  mEngine.OnSceneStep(50);
  mEngine.FreezeScene(false);
  EXPECT_EQ(log.steps, (std::vector<int>{50, 25, 15, -50}));
  EXPECT_EQ(mEngine.GetSceneStepCount(), 5u);
  mEngine.GetScene().RemovePostUpdateCallback(listener);
}

TEST_F(EngineDisplay, TheRenderProcessStepsTheSceneOnlyInFramesTheSceneProcessSkipped) {
  ASSERT_TRUE(Configure("{ .Engine { } }"));
  TStepLog log;
  const gfx::CScene::TPostUpdate listener(&log, &TStepLog::OnStep);
  mEngine.GetScene().AddPostUpdateCallback(listener);

  mEngine.OnRenderFrame(16);  // no scene step in this frame: the render steps it
  mEngine.OnSceneStep(50);
  mEngine.OnRenderFrame(33);  // already stepped
  mEngine.OnRenderFrame(17);
  EXPECT_EQ(log.steps, (std::vector<int>{16, 50, 17}));
  EXPECT_EQ(mEngine.GetSceneStepCount(), 3u);

  // Through the scheduler: each frame steps the scene once, whichever process does it.
  log.steps.clear();
  qot::time::StepScheduler(50);
  qot::time::StepScheduler(20);
  int total = 0;
  for (int ms : log.steps) total += ms;
  EXPECT_EQ(total, 70);
  mEngine.GetScene().RemovePostUpdateCallback(listener);
}

TEST_F(EngineDisplay, CallbacksKeepOneEntryEachAndAPassCallsOnlyWhatItBeganWith) {
  ASSERT_TRUE(Configure("{ .Engine { } }"));
  TCalls calls;
  calls.engine = &mEngine;
  const CEngine::TFrameCallback a(&calls, &TCalls::A), b(&calls, &TCalls::B), c(&calls, &TCalls::C);
  mEngine.AddRenderCallback(a);
  mEngine.AddRenderCallback(b);
  mEngine.AddRenderCallback(a);
  mEngine.AddRenderCallback(c);
  EXPECT_EQ(mEngine.GetRenderCallbackCount(), 3u);
  mEngine.RemoveRenderCallback(CEngine::TFrameCallback(&calls, &TCalls::D));  // absent: nothing changes
  EXPECT_EQ(mEngine.GetRenderCallbackCount(), 3u);
  mEngine.AddPreRenderCallback(a);
  mEngine.AddPreRenderCallback(a);
  EXPECT_EQ(mEngine.GetPreRenderCallbackCount(), 1u);

  mEngine.OnRenderFrame(7);
  EXPECT_EQ(calls.trace, (std::vector<std::string>{"A7", "A7", "B7"}));
  calls.trace.clear();
  mEngine.OnRenderFrame(8);
  EXPECT_EQ(calls.trace, (std::vector<std::string>{"A8", "A8", "B8", "D8"}));

  mEngine.RemoveRenderCallback(a);
  mEngine.RemovePreRenderCallback(a);
  calls.trace.clear();
  mEngine.OnRenderFrame(9);
  EXPECT_EQ(calls.trace, (std::vector<std::string>{"B9", "D9"}));
}

// Draws a red square into the frame after the clear.
TEST_F(EngineDisplay, AHeadlessFrameIsClearedAndDrawnThroughTheLayers) {
  ASSERT_TRUE(Configure("{ .Engine { .Display { .Width 64 .Height 48 } .ClearColor [0.0 0.0 1.0 1.0] } }"));
  TRedSquare square;
  mEngine.AddRenderCallback(CEngine::TFrameCallback(&square, &TRedSquare::Draw));

  mEngine.OnRenderFrame(16);
  EXPECT_EQ(square.draws, 1);
  EXPECT_EQ(mEngine.GetFramesDrawn(), 1u);
  // The debug drawers are set up with the engine's font and emptied by the frame.
  EXPECT_EQ(mEngine.GetDebugDrawer().GetCharWidth(), 10u);
  EXPECT_FALSE(mEngine.GetDebugDrawer().GetDebugObj()->HasContent());
  EXPECT_EQ(mEngine.GetSceneRenderer().Get()->GetLayer(), mEngine.GetSceneLayer().Get());
  EXPECT_EQ(mEngine.GetSpriteBatch().GetSpriteMode(), 1u);

  gal::TViewport viewport;
  Target()->GetViewport(viewport);
  ASSERT_GT(viewport.width, 24);
  ASSERT_GT(viewport.height, 20);
  std::vector<u8> pixels(size_t(viewport.width) * viewport.height * 4, 0);
  gal::CRenderTarget::TReadBack rect;
  rect.width = viewport.width;
  rect.height = viewport.height;
  rect.buffer = pixels.data();
  ASSERT_TRUE(Target()->ReadPixels(rect));
  // Rows come bottom first: the square (top-left origin, 8..23 x 4..19) sits near the top rows.
  const u32 w = u32(viewport.width), h = u32(viewport.height);
  EXPECT_EQ(Pixel(pixels, w, 0, 0), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(pixels, w, w - 1, h - 1), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(pixels, w, 10, h - 1 - 6), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(pixels, w, 23, h - 1 - 19), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(pixels, w, 24, h - 1 - 19), (TRGBA{0, 0, 255, 255}));
}

TEST_F(EngineDisplay, CaptureSizesAreClampedToTheImageAndCheckedIn64Bits) {
  struct TCase {
    u16 width, height, x, y, cropWidth, cropHeight;
    u32 format, length;
    bool ok;
    u32 cropW, cropH;
  };
  const TCase cases[] = {
      {64, 48, 0, 0, 0, 0, 2, 64 * 48 * 4, true, 64, 48},
      {64, 48, 10, 20, 0, 0, 2, 54 * 28 * 4, true, 54, 28},
      {64, 48, 10, 20, 0, 0, 2, 54 * 28 * 4 - 1, false, 54, 28},
      {64, 48, 60, 40, 16, 16, 2, 4 * 8 * 4, true, 4, 8},
      {64, 48, 0, 0, 0, 0, 1, 64 * 48 * 3, true, 64, 48},
      {64, 48, 0, 0, 0, 0, 1, 64 * 48 * 3 - 1, false, 64, 48},
      // An origin past the edge: width - x would wrap to 65,535 columns, which a 32-bit product
      // times 16,385 rows brings back down to 196,604 bytes.
      {64, 16385, 65, 0, 0, 0, 2, 196608, false, 0, 0},
      {64, 48, 64, 0, 0, 0, 2, 1u << 20, false, 0, 0},
      {64, 48, 0, 48, 0, 0, 2, 1u << 20, false, 0, 0},
      // 32,768 x 32,768 pixels of 4 bytes are 2^32 bytes: 0 in 32 bits.
      {32768, 32768, 0, 0, 0, 0, 2, 16, false, 32768, 32768},
  };
  for (const TCase& c : cases) {
    u32 cropW = 0, cropH = 0;
    const bool ok =
        CEngine::GetCaptureSize(c.width, c.height, c.x, c.y, c.cropWidth, c.cropHeight, c.format, c.length, cropW, cropH);
    EXPECT_EQ(ok, c.ok) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    if (c.ok || c.cropW) {
      EXPECT_EQ(cropW, c.cropW);
      EXPECT_EQ(cropH, c.cropH);
    }
  }
}

TEST_F(EngineDisplay, RenderToBufferCapturesTheFrameAndGivesBothTargetsBack) {
  ASSERT_TRUE(Configure("{ .Engine { .Display { .Width 64 .Height 48 } .ClearColor [0.0 1.0 0.0 1.0] } }"));
  TRedSquare square;
  mEngine.AddRenderCallback(CEngine::TFrameCallback(&square, &TRedSquare::Draw));
  gal::CRenderManager* manager = gfx::CAPI::GetRenderManager();
  const size_t inUse = manager->GetTargetsInUse().size();

  // Width, height and crop 0: the whole screen, its size written back.
  u16 width = 0, height = 0;
  std::vector<u8> whole(64 * 48 * 4, 0);
  ASSERT_TRUE(mEngine.RenderToBuffer(whole.data(), u32(whole.size()), width, height, 0, 0, 0, 0, 2));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  EXPECT_EQ(Pixel(whole, 64, 0, 0), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(whole, 64, 10, 47 - 6), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(manager->GetTargetsInUse().size(), inUse);

  // From (8, 4) to the edges: 56 x 44, its top-left pixel the square's corner.
  std::vector<u8> cropped(56 * 44 * 4, 0);
  ASSERT_TRUE(mEngine.RenderToBuffer(cropped.data(), u32(cropped.size()), width, height, 8, 4, 0, 0, 2));
  EXPECT_EQ(Pixel(cropped, 56, 0, 43), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(cropped, 56, 55, 0), (TRGBA{0, 255, 0, 255}));

  // Format 1: 3 bytes a pixel, exactly as many as the crop needs.
  std::vector<u8> rgb(4 * 2 * 3, 0);
  ASSERT_TRUE(mEngine.RenderToBuffer(rgb.data(), u32(rgb.size()), width, height, 0, 0, 4, 2, 1));
  EXPECT_EQ((std::vector<u8>(rgb.begin(), rgb.begin() + 6)), (std::vector<u8>{0, 255, 0, 0, 255, 0}));

  // Refused before anything is drawn.
  const u32 frames = mEngine.GetFramesDrawn();
  EXPECT_FALSE(mEngine.RenderToBuffer(nullptr, 100, width, height, 0, 0, 0, 0, 2));
  EXPECT_FALSE(mEngine.RenderToBuffer(rgb.data(), u32(rgb.size()), width, height, 0, 0, 0, 0, 1));
  EXPECT_FALSE(mEngine.RenderToBuffer(rgb.data(), u32(rgb.size()), width, height, 70, 0, 0, 0, 2));
  EXPECT_EQ(mEngine.GetFramesDrawn(), frames);
  EXPECT_EQ(manager->GetTargetsInUse().size(), inUse);

  // The main target is the back buffer again: the next frame draws there.
  mEngine.OnRenderFrame(16);
  gal::TViewport viewport;
  Target()->GetViewport(viewport);
  EXPECT_EQ(Target()->GetStack().GetTopIndex(), 0);
}

TEST_F(EngineDisplay, DeveloperKeysUnloadReloadAndRemakeTheMainTarget) {
  ASSERT_TRUE(Configure("{ .Engine { } }"));
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mModifiers = 1;
  key.mAction = qot::input::EButtonAction_Released;
  gal::CRenderAPI* render = gfx::CAPI::Get()->GetRenderAPI();

  const struct {
    s32 key;
    s32 action;
    int consumed;
  } cases[] = {
      {36, qot::input::EButtonAction_Released, 0}, {37, qot::input::EButtonAction_Pressed, 0},
      {37, qot::input::EButtonAction_Released, 1}, {38, qot::input::EButtonAction_Released, 1},
      {41, qot::input::EButtonAction_Released, 0}, {35, qot::input::EButtonAction_Pressed, 0},
  };
  for (const auto& c : cases) {
    key.mKey = c.key;
    key.mAction = c.action;
    EXPECT_EQ(mEngine.OnDevKey(key), c.consumed) << c.key;
  }
  key.mAction = qot::input::EButtonAction_Released;
  key.mKey = 39;
  EXPECT_EQ(mEngine.OnDevKey(key), 1);
  EXPECT_EQ(render->GetMainTarget(), nullptr);
  // No target: frames are simply not drawn.
  mEngine.OnRenderFrame(16);
  EXPECT_EQ(mEngine.GetFramesDrawn(), 0u);
  key.mKey = 40;
  EXPECT_EQ(mEngine.OnDevKey(key), 1);
  ASSERT_NE(render->GetMainTarget(), nullptr);
  mEngine.OnRenderFrame(16);
  EXPECT_EQ(mEngine.GetFramesDrawn(), 1u);
  EXPECT_EQ(mEngine.OnTouch(key), 0);
  EXPECT_EQ(mEngine.OnStick(key), 0);
}

}  // namespace
}  // namespace qoz::test
