// The device: the context it takes or makes, the main surface's rebuilds, the back-buffer choice,
// presenting to a window, and the "gal" module over it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GalFixture.h"
#include "qot/ptable/CPropHolder.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/CShader.h"
#include "gal/GalModule.h"
#include "qot/modules/Services.h"
#include "sal/gl_context.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

namespace gles20 = gal::gles20;

// A window's context as the shell gives one, played by an offscreen context: its size can change, and
// its "screen" is a framebuffer object the test reads.
class FakeWindowContext final : public sal::IGLContext {
 public:
  explicit FakeWindowContext(sal::IGLContext* inner) : mInner(inner) {}
  bool MakeCurrent() override { return mInner->MakeCurrent(); }
  bool Present() override {
    ++mPresents;
    return true;
  }
  void GetSize(s32& width, s32& height) const override {
    width = mWidth;
    height = mHeight;
  }
  u32 GetScreenFramebuffer() const override { return mScreen; }
  void* GetProcAddress(const char* name) const override { return mInner->GetProcAddress(name); }
  bool IsWindowed() const override { return mWindowed; }

  sal::IGLContext* mInner;
  s32 mWidth = 200;
  s32 mHeight = 100;
  u32 mScreen = 0;
  bool mWindowed = true;
  int mPresents = 0;
};

class Device : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("DISPLAY");
    qot::CHStrMgr::Init();
    CreatePropHolder();
  }
  static void TearDownTestSuite() {
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
  }
  void SetUp() override {
    mInner = sal::CreateHeadlessGLContext(64, 64);
    ASSERT_NE(mInner, nullptr) << "no headless OpenGL ES context (Mesa surfaceless EGL)";
    mWindow = std::make_unique<FakeWindowContext>(mInner);
  }
  void TearDown() override {
    gles20::ClearCaches();
    gles20::DestroyDevice();
    sal::SetMainGLContext(nullptr);
    mWindow.reset();
    sal::DestroyHeadlessGLContext(mInner);
  }
  void StartWith(sal::IGLContext* context) {
    sal::SetMainGLContext(context);
    ASSERT_EQ(gles20::CreateDevice(), 1);
    ASSERT_EQ(gles20::GetDeviceContext(), context);
    gles20::Init();
  }
  sal::IGLContext* mInner = nullptr;
  std::unique_ptr<FakeWindowContext> mWindow;
};

TEST_F(Device, TakesTheApplicationContextAndSizesTheSurfaceByIt) {
  StartWith(mWindow.get());
  s32 w = 0, h = 0;
  gles20::GetBackBufferSize(w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(sal::GetDeviceRecord().mGLDevice, 1);
  EXPECT_EQ(gles20::GetMultisampleFramebuffer(), 0u);
}

TEST_F(Device, SurfaceIsRebuiltOnlyWhenTheDrawableChangesSize) {
  StartWith(mWindow.get());
  GLCallLog log;
  s32 w = 0, h = 0;
  EXPECT_EQ(gles20::UpdateBackBufferSize(w, h), 1);
  EXPECT_EQ(log.Count("glGenFramebuffers"), 0u);
  EXPECT_EQ(w, 200);
  mWindow->mWidth = 100;
  mWindow->mHeight = 200;  // a rotation
  EXPECT_EQ(gles20::UpdateBackBufferSize(w, h), 1);
  EXPECT_EQ(log.Count("glGenFramebuffers"), 1u);
  EXPECT_EQ(log.Count("glDeleteFramebuffers"), 1u);
  gles20::GetBackBufferSize(w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 200);
  gles20::BindBackBuffer();
  EXPECT_TRUE(gles20::IsFramebufferComplete());
}

TEST_F(Device, SelectingTheSameBackBufferTwiceBindsOnce) {
  StartWith(mWindow.get());
  GLCallLog log;
  gles20::SelectBackBuffer(1);
  gles20::SelectBackBuffer(1);
  EXPECT_EQ(log.Count("glBindFramebuffer"), 1u);
  // Without multisampling the main framebuffer stays the back buffer.
  GLint bound = 0;
  gles20::gGL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), gles20::GetMainFramebuffer());
  gles20::SelectBackBuffer(0);
}

TEST_F(Device, PresentBringsTheSurfaceToTheWindowAndKeepsTheCacheTrue) {
  StartWith(mWindow.get());
  auto& gl = gles20::gGL;
  // The window's framebuffer.
  GLuint screenTexture = 0, screen = 0;
  gl.glGenTextures(1, &screenTexture);
  gl.glBindTexture(GL_TEXTURE_2D, screenTexture);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 200, 100, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.glGenFramebuffers(1, &screen);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, screen);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screenTexture, 0);
  mWindow->mScreen = screen;

  gles20::BindBackBuffer();
  gles20::SetViewport(100, gles20::TRect{0, 0, 200, 100});
  const float black[4] = {0, 0, 0, 1};
  gles20::Clear(black, 1.0f, 0, 7);
  gles20::SetScissor(100, gles20::TRect{0, 0, 50, 100});
  const float blue[4] = {0, 0, 1, 1};
  gles20::Clear(blue, 1.0f, 0, 1);
  gles20::Present();
  EXPECT_EQ(mWindow->mPresents, 1);

  GLint value = -1;
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(GLuint(value), gles20::GetMainFramebuffer());
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(gl.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  EXPECT_EQ(gl.glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
  EXPECT_EQ(gl.glIsEnabled(GL_CULL_FACE), GL_TRUE);
  GLint scissor[4];
  gl.glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(scissor[2], 50);
  GLint viewport[4];
  gl.glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 200);

  gl.glBindFramebuffer(GL_FRAMEBUFFER, screen);
  TRGBA left{}, right{};
  gl.glReadPixels(10, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &left);
  gl.glReadPixels(150, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &right);
  EXPECT_EQ(left, (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(right, (TRGBA{0, 0, 0, 255}));
  gles20::BindBackBuffer();
  gl.glDeleteFramebuffers(1, &screen);
  gl.glDeleteTextures(1, &screenTexture);
}

TEST_F(Device, HeadlessPresentShowsNothingAndDeletesReleasedBuffers) {
  mWindow->mWindowed = false;
  StartWith(mWindow.get());
  GLuint buffer = 0;
  gles20::gGL.glGenBuffers(1, &buffer);
  gles20::Context().mPendingBufferDeletes.push_back(buffer);
  GLCallLog log;
  gles20::Present();
  EXPECT_EQ(mWindow->mPresents, 0);
  EXPECT_EQ(log.Count("glDeleteBuffers"), 1u);
  EXPECT_EQ(log.Count("glDrawArrays"), 0u);
  EXPECT_TRUE(gles20::Context().mPendingBufferDeletes.empty());
}

TEST_F(Device, ModuleStartsHeadlessWithoutAnApplicationContext) {
  gal::CGalModule& module = gal::GetModule();
  ASSERT_EQ(sal::GetMainGLContext(), nullptr);
  // The runtime registers the commands shader logic compiles with before "gal" starts.
  qot::Types::RegisterAll();
  module.Init();
  gal::CRenderAPI* api = qot::GetRenderAPI();
  ASSERT_NE(api, nullptr);
  ASSERT_NE(api->GetRenderManager(), nullptr);
  for (u32 i = 0; i < gal::CRenderManager::kBuiltinShaderCount; ++i)
    EXPECT_NE(api->GetRenderManager()->GetBuiltinShader(gal::CRenderManager::EBuiltinShader(i)), nullptr) << i;
  ASSERT_NE(api->GetMainTarget(), nullptr);
  EXPECT_NE(gles20::GetDeviceContext(), nullptr);
  EXPECT_FALSE(gles20::GetDeviceContext()->IsWindowed());

  ASSERT_TRUE(api->GetMainTarget()->BeginFrame(16));
  api->GetMainTarget()->Clear(GColor<float>(0, 1, 0, 1), 1.0f, 0, 7);
  TRGBA pixel{};
  gal::CRenderTarget::TReadBack request{0, 0, 1, 1, &pixel};
  api->GetMainTarget()->EndFrame(&request);
  EXPECT_EQ(pixel, (TRGBA{0, 255, 0, 255}));

  module.OnEnterBackground();
  EXPECT_EQ(api->GetMainTarget(), nullptr);
  module.OnEnterForeground();
  EXPECT_NE(api->GetMainTarget(), nullptr);

  module.Shutdown();
  qot::Types::UnregisterAll();
  EXPECT_EQ(qot::GetRenderAPI(), nullptr);
  EXPECT_EQ(gal::CShader::GetLiveCount(), 0u);
  EXPECT_EQ(gles20::GetDeviceContext(), nullptr);
  EXPECT_EQ(sal::GetDeviceRecord().mGLDevice, 0);
}

}  // namespace
}  // namespace qoz::test
