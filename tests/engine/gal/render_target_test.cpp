// The render target: frames, passes, the viewport stack and its y-flip, "_Time".
#include <gtest/gtest.h>

#include "GalFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/GalModule.h"
#include "gal/Stats.h"
#include "qot/modules/Services.h"
#include "support/AssertCapture.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

using gal::CRenderTarget;
using gal::CTexture;
using gal::TViewport;
namespace gles20 = gal::gles20;

class RenderTarget : public GalDeviceTest {
 protected:
  void SetUp() override {
    GalDeviceTest::SetUp();
    mSaved = gles20::gGL;
    mApi = new gal::CRenderAPI();
    ASSERT_NE(mApi->GetMainTarget(), nullptr);
  }
  void TearDown() override {
    gles20::gGL = mSaved;
    delete mApi;
    GalDeviceTest::TearDown();
  }
  CRenderTarget& Target() { return *mApi->GetMainTarget(); }
  gal::CRenderAPI* mApi = nullptr;
  gles20::TGLDispatch mSaved;
};

TEST_F(RenderTarget, FrameClearsTheMainSurfaceAndReadsItBack) {
  ASSERT_TRUE(Target().BeginFrame(16));
  TViewport viewport;
  Target().GetViewport(viewport);
  EXPECT_EQ(viewport, (TViewport{0, 0, mWidth, mHeight}));
  Target().Clear(GColor<float>(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0, 7);
  std::vector<TRGBA> pixels(4 * 2);
  CRenderTarget::TReadBack request{10, 10, 4, 2, pixels.data()};
  Target().EndFrame(&request);
  for (const TRGBA& p : pixels) EXPECT_EQ(p, (TRGBA{255, 0, 255, 255}));
  EXPECT_EQ(Target().GetFrameNumber(), 1u);
  // A read-back without a buffer is skipped.
  CRenderTarget::TReadBack empty{0, 0, 1, 1, nullptr};
  EXPECT_TRUE(Target().BeginFrame(16));
  Target().EndFrame(&empty);
  EXPECT_EQ(Target().GetFrameNumber(), 2u);
}

TEST_F(RenderTarget, TimeWrapsAtTenThousandSeconds) {
  Target().SetTime(9999.8f);
  Target().BeginFrame(500);
  EXPECT_NEAR(Target().GetTime(), 0.3f, 2e-3f);
  Target().EndFrame(nullptr);
  Target().BeginFrame(1500);
  EXPECT_NEAR(Target().GetTime(), 1.8f, 2e-3f);
  Target().EndFrame(nullptr);
}

TEST_F(RenderTarget, ViewportsReachGLFlipped) {
  CTexture::TRef colour = mApi->GetRenderManager()->GetTarget(640, 480, 2, 0, 0, 0, 0, 0);
  ASSERT_TRUE(colour);
  ASSERT_TRUE(Target().BeginFrame(0));
  gViewports.clear();
  gles20::gGL.glViewport = &SpyViewport;
  Target().PushState();
  Target().SetTargets(colour.get(), nullptr);
  ASSERT_TRUE(Target().Validate());
  Target().Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  Target().SetViewport(TViewport{10, 20, 100, 50});
  ASSERT_EQ(gViewports.size(), 2u);
  EXPECT_EQ(gViewports[0].y, 0);
  EXPECT_EQ(gViewports[0].w, 640);
  EXPECT_EQ(gViewports[1].x, 10);
  EXPECT_EQ(gViewports[1].y, 410);
  EXPECT_EQ(gViewports[1].w, 100);
  EXPECT_EQ(gViewports[1].h, 50);

  // Drawn where the top-left rectangle says.
  Target().SetScissor(TViewport{10, 20, 100, 50});
  Target().Clear(GColor<float>(0, 1, 0, 1), 1.0f, 0, 1);
  EXPECT_EQ(Pixel(15, 480 - 25), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(15, 25), (TRGBA{0, 0, 0, 255}));

  // Popping restores the back buffer and its viewport.
  EXPECT_TRUE(Target().PopState());
  TViewport viewport;
  Target().GetViewport(viewport);
  EXPECT_EQ(viewport, (TViewport{0, 0, mWidth, mHeight}));
  EXPECT_EQ(gViewports.back().w, mWidth);
  Target().EndFrame(nullptr);
}

// A phase that draws into a target of its own between push and pop hands the viewport below back as
// it was, not widened to the whole target: the main pass after it still draws inside its rectangle.
TEST_F(RenderTarget, PoppingBackToAnotherTargetKeepsTheViewportSetThere) {
  CTexture::TRef scene = mApi->GetRenderManager()->GetTarget(640, 480, 2, 0, 0, 0, 0, 0);
  CTexture::TRef map = mApi->GetRenderManager()->GetTarget(64, 64, 2, 0, 0, 0, 0, 0);
  ASSERT_TRUE(scene && map);
  ASSERT_TRUE(Target().BeginFrame(0));
  Target().PushState();
  Target().SetTargets(scene.get(), nullptr);
  ASSERT_TRUE(Target().Validate());
  Target().SetViewport(TViewport{10, 20, 100, 50});
  ASSERT_TRUE(Target().PushState());
  Target().SetTargets(map.get(), nullptr);
  ASSERT_TRUE(Target().Validate());
  TViewport viewport;
  Target().GetViewport(viewport);
  EXPECT_EQ(viewport, (TViewport{0, 0, 64, 64})) << "a new target starts whole";
  ASSERT_TRUE(Target().PopState());
  Target().GetViewport(viewport);
  EXPECT_EQ(viewport, (TViewport{10, 20, 100, 50}));
  EXPECT_TRUE(Target().PopState());
  Target().GetViewport(viewport);
  EXPECT_EQ(viewport, (TViewport{0, 0, mWidth, mHeight})) << "the back buffer below was never narrowed";
  // Targets changed without a draw in between start whole once bound.
  Target().PushState();
  Target().SetTargets(scene.get(), nullptr);
  Target().SetViewport(TViewport{1, 2, 3, 4});
  Target().SetTargets(map.get(), nullptr);
  ASSERT_TRUE(Target().Validate());
  Target().GetViewport(viewport);
  EXPECT_EQ(viewport, (TViewport{0, 0, 64, 64}));
  Target().PopState();
  Target().EndFrame(nullptr);
}

TEST_F(RenderTarget, SettingTheSameTargetKeepsTheStackBound) {
  CTexture::TRef colour = mApi->GetRenderManager()->GetTarget(32, 32, 2, 0, 0, 0, 0, 0);
  gal::CViewportStack& stack = Target().GetStack();
  ASSERT_TRUE(Target().BeginFrame(0));
  stack.SetColorTarget(colour.get());
  ASSERT_TRUE(stack.Validate());
  stack.SetColorTarget(colour.get());
  EXPECT_TRUE(stack.IsBound());
  stack.SetColorTarget(nullptr);
  EXPECT_FALSE(stack.IsBound());
  Target().EndFrame(nullptr);
}

TEST_F(RenderTarget, StackDepthAndUnderflowAreRefused) {
  gal::CViewportStack& stack = Target().GetStack();
  AssertCapture asserts;
  for (u32 i = 1; i < gal::CViewportStack::kDepth; ++i) EXPECT_TRUE(stack.Push()) << i;
  EXPECT_FALSE(stack.Push());
  EXPECT_EQ(stack.GetTopIndex(), 15);
  for (u32 i = 1; i < gal::CViewportStack::kDepth; ++i) EXPECT_TRUE(stack.Pop()) << i;
  EXPECT_EQ(asserts.Reports().size(), 1u);
  EXPECT_FALSE(stack.Pop());
  EXPECT_EQ(stack.GetTopIndex(), 0);
  EXPECT_EQ(asserts.Reports().size(), 2u);
}

TEST_F(RenderTarget, PassesPushAndPop) {
  ASSERT_TRUE(Target().BeginFrame(0));
  const s32 top = Target().GetStack().GetTopIndex();
  EXPECT_FALSE(Target().BeginPass(-1));
  EXPECT_EQ(Target().GetStack().GetTopIndex(), top);
  EXPECT_TRUE(Target().BeginPass(2));
  EXPECT_EQ(Target().GetCurrentPass(), 2);
  EXPECT_EQ(Target().GetStack().GetTopIndex(), top + 1);
  EXPECT_EQ(Target().EndPass(), -1);
  EXPECT_EQ(Target().GetCurrentPass(), -1);
  EXPECT_EQ(Target().GetStack().GetTopIndex(), top);
  Target().EndFrame(nullptr);
}

TEST_F(RenderTarget, ScreenProjectionMapsPixelsToClipSpace) {
  ASSERT_TRUE(Target().BeginFrame(0));
  const GMat4x4<float>& p = Target().GetScreenProjection();
  const GVec4<float> topLeft = p * GVec4<float>(0, 0, 0, 1);
  const GVec4<float> bottomRight = p * GVec4<float>(float(mWidth), float(mHeight), 0.5f, 1);
  EXPECT_FLOAT_EQ(topLeft.x, -1.0f);
  EXPECT_FLOAT_EQ(topLeft.y, 1.0f);
  EXPECT_FLOAT_EQ(bottomRight.x, 1.0f);
  EXPECT_FLOAT_EQ(bottomRight.y, -1.0f);
  EXPECT_FLOAT_EQ(bottomRight.z, 0.5f);
  Target().EndFrame(nullptr);
}

TEST_F(RenderTarget, ViewProjectionIsProjectionTimesView) {
  GMat3x4<float> view = GMat3x4<float>::Identity();
  view(0, 3) = 5.0f;
  GMat4x4<float> projection = GMat4x4<float>::Identity();
  projection(0, 0) = 2.0f;
  Target().SetView(view);
  Target().SetProjection(projection);
  const GVec4<float> v = Target().GetViewProjection() * GVec4<float>(1, 0, 0, 1);
  EXPECT_FLOAT_EQ(v.x, 12.0f);
}

TEST_F(RenderTarget, DeferredPresentWaitsForTheNextFrame) {
  GLCallLog log;
  gal::Stats().mDeferredPresent = 1;
  Target().BeginFrame(0);
  Target().EndFrame(nullptr);
  // Present discards depth and stencil first; EndFrame discards all three.
  const size_t discardsAfterFirst = log.Count("glDiscardFramebufferEXT");
  Target().BeginFrame(0);
  EXPECT_EQ(log.Count("glDiscardFramebufferEXT"), discardsAfterFirst + 2);
  Target().EndFrame(nullptr);
  gal::Stats().mDeferredPresent = 0;
}

TEST_F(RenderTarget, DrawOutsideAPassAndBlitAnswerFalse) {
  gal::CRenderPrimitive* none = nullptr;
  EXPECT_FALSE(Target().Draw(&none, &none + 1, 0, nullptr));
  EXPECT_FALSE(Target().Blit(nullptr, nullptr, 0, nullptr, 1, GMat3x4<float>::Identity()));
  EXPECT_EQ(Target().GetStack().GetTopIndex(), 0);
}

}  // namespace
}  // namespace qoz::test
