// The back end's state cache: what reaches GL, and what GL then holds.
#include <gtest/gtest.h>

#include "support/GLCallLog.h"
#include "GalFixture.h"

namespace qoz::test {
namespace {

using gal::TPixelMode;
using gal::TStencilFace;
namespace gles20 = gal::gles20;

struct TStencilCall {
  GLenum face, fail, zfail, zpass;
};
std::vector<TStencilCall> gStencilOps;
void SpyStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass) {
  gStencilOps.push_back({face, fail, zfail, zpass});
  gal::gles20::TGLDispatch real;
  real.glStencilOpSeparate(face, fail, zfail, zpass);
}

class StateCache : public GalDeviceTest {
 protected:
  void SetUp() override {
    GalDeviceTest::SetUp();
    mSaved = gles20::gGL;
  }
  void TearDown() override {
    gles20::gGL = mSaved;
    GalDeviceTest::TearDown();
  }
  gles20::TGLDispatch mSaved;
  static GLint GetInt(GLenum what) {
    GLint v = 0;
    gles20::gGL.glGetIntegerv(what, &v);
    return v;
  }
};

TEST_F(StateCache, SamePixelModeTwiceSendsNothingTheSecondTime) {
  const TPixelMode mode(0, 5, 1, 0, 1, 1, 1, TStencilFace{1, 2, 3, 4}, TStencilFace{1, 2, 3, 4});
  auto& context = gles20::Context();
  GLCallLog log;
  context.ApplyPixelMode(mode);
  EXPECT_GT(log.StateCalls(), 0u);
  log.Clear();
  context.ApplyPixelMode(mode);
  EXPECT_EQ(log.Calls().size(), 0u);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_GREATER);
  EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
  EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_LEQUAL);
}

TEST_F(StateCache, BlendOffAndBackOnSendsNoSecondBlendFunction) {
  auto& context = gles20::Context();
  TPixelMode modulate = gles20::DefaultPixelMode();
  modulate.mBlendMode = 0;
  TPixelMode off = modulate;
  off.mBlendMode = 4;
  context.ApplyPixelMode(modulate);
  GLCallLog log;
  context.ApplyPixelMode(off);
  context.ApplyPixelMode(modulate);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"glDisable", "glEnable"}));
  EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);

  // A real change of the pair is sent once.
  TPixelMode additive = modulate;
  additive.mBlendMode = 3;
  log.Clear();
  context.ApplyPixelMode(additive);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"glBlendFunc"}));
  EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE);
}

TEST_F(StateCache, StencilFacesGetTheirOwnRecords) {
  auto& context = gles20::Context();
  gStencilOps.clear();
  gles20::gGL.glStencilOpSeparate = &SpyStencilOpSeparate;
  const TStencilFace front{0, 1, 2, 2};
  const TStencilFace back{3, 4, 5, 6};
  TPixelMode mode = gles20::DefaultPixelMode();
  mode.mStencilEnabled = 1;
  mode.mStencilFront = front;
  mode.mStencilBack = back;
  GLCallLog log;
  context.ApplyPixelMode(mode);
  EXPECT_EQ(log.Count("glStencilOpSeparate"), 2u);
  EXPECT_EQ(log.Count("glStencilFuncSeparate"), 2u);
  EXPECT_EQ(log.Count("glStencilOp"), 0u);
  ASSERT_EQ(gStencilOps.size(), 2u);
  EXPECT_EQ(gStencilOps[0].face, GLenum(GL_FRONT));
  EXPECT_EQ(gStencilOps[0].zfail, GLenum(GL_ZERO));
  EXPECT_EQ(gStencilOps[0].zpass, GLenum(GL_REPLACE));
  EXPECT_EQ(gStencilOps[1].face, GLenum(GL_BACK));
  EXPECT_EQ(gStencilOps[1].fail, GLenum(GL_INCR));
  EXPECT_EQ(gStencilOps[1].zpass, GLenum(GL_DECR));
  EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_EQUAL);
  EXPECT_EQ(GetInt(GL_STENCIL_BACK_FUNC), GL_GEQUAL);

  // Only the back record changes: back faces must still get it.
  mode.mStencilBack.mFunc = 1;
  context.ApplyPixelMode(mode);
  EXPECT_EQ(GetInt(GL_STENCIL_BACK_FUNC), GL_LESS);

  // Equal faces go out as one pair of calls.
  mode.mStencilBack = mode.mStencilFront;
  log.Clear();
  context.ApplyPixelMode(mode);
  EXPECT_EQ(log.Count("glStencilOp"), 1u);
  EXPECT_EQ(log.Count("glStencilFunc"), 1u);
  EXPECT_EQ(GetInt(GL_STENCIL_BACK_FUNC), GL_EQUAL);
}

TEST_F(StateCache, DepthFunctionAfterResetIsWhatGLHolds) {
  // The reset sends LEqual and records it, so a pass asking for Less gets Less.
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
  TPixelMode less = gles20::DefaultPixelMode();
  ASSERT_EQ(less.mDepthFunc, 1u);
  gles20::Context().ApplyPixelMode(less);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LESS);
}

TEST_F(StateCache, ViewportIsFlippedToGLOrigin) {
  gViewports.clear();
  gles20::gGL.glViewport = &SpyViewport;
  gles20::SetViewport(480, gles20::TRect{0, 0, 320, 480});
  gles20::SetViewport(480, gles20::TRect{0, 10, 100, 100});
  GLCallLog log;
  gles20::SetViewport(480, gles20::TRect{0, 10, 100, 100});
  EXPECT_EQ(log.Calls().size(), 0u);
  ASSERT_EQ(gViewports.size(), 2u);
  EXPECT_EQ(gViewports[0].x, 0);
  EXPECT_EQ(gViewports[0].y, 0);
  EXPECT_EQ(gViewports[0].w, 320);
  EXPECT_EQ(gViewports[0].h, 480);
  EXPECT_EQ(gViewports[1].y, 370);
  GLint scissor[4];
  gles20::gGL.glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(scissor[1], 370);
  EXPECT_EQ(scissor[3], 100);
}

TEST_F(StateCache, ClearSendsOnlyTheValuesThatChanged) {
  const float red[4] = {1, 0, 0, 1};
  gles20::Clear(red, 0.5f, 0, 3);
  GLCallLog log;
  gles20::Clear(red, 0.25f, 0, 3);
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"glClearDepthf", "glClear"}));
  EXPECT_EQ(Pixel(5, 5), (TRGBA{255, 0, 0, 255}));
}

TEST_F(StateCache, ClearWithDepthWritesOffStillClearsDepthAndLeavesTheMaskOff) {
  const float far[4] = {0, 0, 0, 1};
  gles20::Clear(far, 1.0f, 0, 3);
  TPixelMode noDepthWrite = gles20::DefaultPixelMode();
  noDepthWrite.mDepthWrite = 0;
  noDepthWrite.mDepthFunc = 1;
  gles20::Context().ApplyPixelMode(noDepthWrite);
  const float black[4] = {0, 0, 0, 1};
  gles20::Clear(black, 0.0f, 0, 3);  // depth 0: everything at z = 0 now fails Less
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
  const float green[4] = {0, 1, 0, 1};
  DrawTriangle({-1, -1, 1, -1, 0, 1}, green);
  EXPECT_EQ(Pixel(mWidth / 2, mHeight / 2), (TRGBA{0, 0, 0, 255}));
  gles20::Clear(black, 1.0f, 0, 2);
  DrawTriangle({-1, -1, 1, -1, 0, 1}, green);
  EXPECT_EQ(Pixel(mWidth / 2, mHeight / 2), (TRGBA{0, 255, 0, 255}));
}

TEST_F(StateCache, FrontFaceIsSentOnChangeOnly) {
  GLCallLog log;
  gles20::SetFrontFace(1);
  EXPECT_EQ(log.Calls().size(), 0u);
  gles20::SetFrontFace(0);
  gles20::SetFrontFace(0);
  EXPECT_EQ(log.Count("glFrontFace"), 1u);
  EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
}

TEST_F(StateCache, TextureUnitsPastTheCacheAreBoundEveryTime) {
  const GLint units = GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  ASSERT_GT(units, 20);
  sal::Handle texture;
  MakeTexture(texture, 4, 4);
  const u32 name = reinterpret_cast<const gles20::CTexture*>(texture.mPayload)->mName;
  auto& context = gles20::Context();
  GLCallLog log;
  context.BindTexture(3, GL_TEXTURE_2D, name);
  context.BindTexture(3, GL_TEXTURE_2D, name);
  EXPECT_EQ(log.Count("glBindTexture"), 1u);
  log.Clear();
  context.BindTexture(20, GL_TEXTURE_2D, name);
  gles20::gGL.glBindTexture(GL_TEXTURE_2D, 0);  // behind the cache's back, as another unit's user might
  context.BindTexture(20, GL_TEXTURE_2D, name);
  EXPECT_EQ(log.Count("glBindTexture"), 2u);
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), GLint(name));
  texture.Release();
}

TEST_F(StateCache, TextureProjectionMapsClipToTextureSpace) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gles20::MakeTextureProjection(m, 0.25f);
  const float expected[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0.75f, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
}

TEST_F(StateCache, PixelModeHandlesApplyAndRelease) {
  sal::Handle handle;
  TPixelMode mode = gles20::DefaultPixelMode();
  mode.mCullFace = 2;
  gles20::CreatePixelMode(mode, handle);
  ASSERT_TRUE(handle.Is<TPixelMode>());
  gles20::SetPixelMode(handle);
  EXPECT_EQ(GetInt(GL_CULL_FACE), GL_FALSE);
  handle.Release();
  EXPECT_TRUE(handle.IsEmpty());
  GLCallLog log;
  handle.Release();  // an empty handle stays as it is
  EXPECT_TRUE(handle.IsEmpty());
  EXPECT_EQ(log.Calls().size(), 0u);
}

}  // namespace
}  // namespace qoz::test
