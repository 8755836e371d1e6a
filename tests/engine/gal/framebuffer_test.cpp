// Render-target framebuffers and their renderbuffers, drawing into the main surface, and read-back.
#include <gtest/gtest.h>

#include "GalFixture.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

namespace gles20 = gal::gles20;

class Framebuffers : public GalDeviceTest {};

TEST_F(Framebuffers, MainSurfaceClearsAndReadsBack) {
  EXPECT_NE(gles20::GetMainFramebuffer(), 0u);
  EXPECT_EQ(gles20::GetMultisampleFramebuffer(), 0u) << "Mesa has no GL_APPLE_framebuffer_multisample";
  EXPECT_TRUE(gles20::IsFramebufferComplete());
  const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  gles20::Clear(colour, 1.0f, 0, 7);
  const TRGBA p = Pixel(0, 0);
  EXPECT_EQ(p.r, 0);
  EXPECT_NEAR(p.g, 128, 1);
  EXPECT_EQ(p.b, 255);
  EXPECT_EQ(Pixel(mWidth - 1, mHeight - 1), p);
}

TEST_F(Framebuffers, TriangleCoversInsideAndLeavesOutside) {
  const float black[4] = {0, 0, 0, 1};
  gles20::Clear(black, 1.0f, 0, 7);
  const float yellow[4] = {1, 1, 0, 1};
  // The left half's lower triangle.
  DrawTriangle({-1, -1, 0, -1, -1, 1}, yellow);
  EXPECT_EQ(Pixel(mWidth / 8, mHeight / 8), (TRGBA{255, 255, 0, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 2), (TRGBA{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 8, mHeight * 7 / 8), (TRGBA{0, 0, 0, 255}));
}

TEST_F(Framebuffers, ScissorLimitsTheClear) {
  const float black[4] = {0, 0, 0, 1};
  gles20::Clear(black, 1.0f, 0, 1);
  // Top-left origin: the top left 10 x 10 pixels, which GL calls the top of its rows.
  gles20::SetScissor(mHeight, gles20::TRect{0, 0, 10, 10});
  const float white[4] = {1, 1, 1, 1};
  gles20::Clear(white, 1.0f, 0, 1);
  EXPECT_EQ(Pixel(5, mHeight - 5), (TRGBA{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(5, 5), (TRGBA{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(20, mHeight - 5), (TRGBA{0, 0, 0, 255}));
}

TEST_F(Framebuffers, SameTexturesShareOneFramebuffer) {
  sal::Handle colour;
  MakeTexture(colour, 32, 16);
  GLCallLog log;
  gles20::SetRenderTargets(&colour, nullptr);
  gles20::SetRenderTargets(nullptr, nullptr);
  gles20::SetRenderTargets(&colour, nullptr);
  EXPECT_EQ(log.Count("glGenFramebuffers"), 1u);
  EXPECT_EQ(log.Count("glGenRenderbuffers"), 1u);
  EXPECT_TRUE(gles20::IsFramebufferComplete());
  // Draw into the texture and read it back through the framebuffer.
  gles20::SetViewport(16, gles20::TRect{0, 0, 32, 16});
  const float red[4] = {1, 0, 0, 1};
  gles20::Clear(red, 1.0f, 0, 3);
  EXPECT_EQ(Pixel(31, 15), (TRGBA{255, 0, 0, 255}));
  colour.Release();
}

TEST_F(Framebuffers, ColourTargetsOfOneSizeShareTheirDepthRenderbuffer) {
  sal::Handle a, b;
  MakeTexture(a, 64, 64);
  MakeTexture(b, 64, 64);
  GLCallLog log;
  gles20::SetRenderTargets(&a, nullptr);
  gles20::SetRenderTargets(&b, nullptr);
  EXPECT_EQ(log.Count("glGenFramebuffers"), 2u);
  EXPECT_EQ(log.Count("glGenRenderbuffers"), 1u);
  auto& context = gles20::Context();
  ASSERT_EQ(context.mFramebuffers.size(), 2u);
  ASSERT_EQ(context.mRenderbuffers.size(), 1u);

  // The first texture goes: its framebuffer goes, the shared depth stays for the second.
  log.Clear();
  a.Release();
  EXPECT_EQ(log.Count("glDeleteFramebuffers"), 1u);
  EXPECT_EQ(log.Count("glDeleteRenderbuffers"), 0u);
  EXPECT_EQ(context.mFramebuffers.size(), 1u);
  gles20::SetRenderTargets(&b, nullptr);
  EXPECT_TRUE(gles20::IsFramebufferComplete());
  GLint depthName = -1;
  gles20::gGL.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthName);
  EXPECT_EQ(GLuint(depthName), context.mRenderbuffers[0].second.mName);
  EXPECT_EQ(gles20::gGL.glIsRenderbuffer(context.mRenderbuffers[0].second.mName), GL_TRUE);

  // The last user goes: so does the renderbuffer.
  log.Clear();
  b.Release();
  EXPECT_EQ(log.Count("glDeleteRenderbuffers"), 1u);
  EXPECT_EQ(context.mFramebuffers.size(), 0u);
  EXPECT_EQ(context.mRenderbuffers.size(), 0u);
}

TEST_F(Framebuffers, DeletingATargetDropsEveryFramebufferThatUsedIt) {
  sal::Handle colour, depthA, depthB;
  MakeTexture(colour, 16, 16);
  ASSERT_EQ(gles20::CreateTexture2D(16, 16, 1, 6, 0, 0, 0, 0, 1.0f, nullptr, depthA), 1);
  ASSERT_EQ(gles20::CreateTexture2D(16, 16, 1, 6, 0, 0, 0, 0, 1.0f, nullptr, depthB), 1);
  gles20::SetRenderTargets(&colour, &depthA);
  gles20::SetRenderTargets(&colour, &depthB);
  gles20::SetRenderTargets(nullptr, &depthB);
  auto& context = gles20::Context();
  EXPECT_EQ(context.mFramebuffers.size(), 3u);
  colour.Release();
  ASSERT_EQ(context.mFramebuffers.size(), 1u);
  EXPECT_EQ(context.mFramebuffers[0].mColor, nullptr);
  // The current record no longer names the colour texture that went.
  EXPECT_EQ(context.mFramebuffer.mColor, nullptr);
  depthA.Release();
  depthB.Release();
  EXPECT_EQ(context.mFramebuffers.size(), 0u);
  EXPECT_EQ(context.mRenderbuffers.size(), 0u);
}

TEST_F(Framebuffers, ReadBackOfTheBackBufferIsRGBA) {
  struct TReadCall {
    GLenum format, type;
  };
  static std::vector<TReadCall> calls;
  calls.clear();
  const gles20::TGLDispatch saved = gles20::gGL;
  gles20::gGL.glReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out) {
    calls.push_back({format, type});
    gles20::TGLDispatch().glReadPixels(x, y, w, h, format, type, out);
  };
  u8 pixel[4];
  EXPECT_EQ(gles20::ReadPixels(0, 0, 1, 1, pixel), 1);
  EXPECT_EQ(gles20::ReadPixels(0, 0, 1, 1, nullptr), 0);
  gles20::gGL = saved;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].format, GLenum(GL_RGBA));
  EXPECT_EQ(calls[0].type, GLenum(GL_UNSIGNED_BYTE));
}

TEST_F(Framebuffers, ProbeFillsTheFormatTableFromWhatTheDeviceTakes) {
  const auto& device = sal::GetDeviceRecord();
  EXPECT_EQ(device.mFormats[0], 0u);
  EXPECT_EQ(device.mFormats[2], 0x1Fu);  // R8G8B8A8, 2D and cube
  EXPECT_EQ(device.mFormats[1], 0x1Fu);
  EXPECT_EQ(device.mFormats[8], 7u);   // DXT1 is listed
  EXPECT_EQ(device.mFormats[9], 7u);   // looked up as DXT1_RGB
  EXPECT_EQ(device.mFormats[19], 7u);  // ETC1
  EXPECT_EQ(device.mFormats[18], 0u);  // no PVRTC
  ASSERT_NE(device.mRenderer, nullptr);
  EXPECT_NE(std::string(device.mRenderer).find("llvmpipe"), std::string::npos);
  EXPECT_EQ(gles20::Caps().mManyAttributes, 1);
  EXPECT_EQ(gles20::Caps().mVertexArrays, 1);
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

using TextureCreation = GalDeviceTest;

TEST_F(TextureCreation, LevelsFiltersAndRefusals) {
  namespace gles20 = gal::gles20;
  GLCallLog log;
  sal::Handle chain;
  // 64 x 32 with 7 levels and no data: every level down to 1 x 1.
  ASSERT_EQ(gles20::CreateTexture2D(64, 32, 7, 2, 1, 1, 5, 2, 1.0f, nullptr, chain), 1);
  EXPECT_EQ(log.Count("glTexImage2D"), 7u);
  GLint value = 0;
  gles20::gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);
  gles20::gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_REPEAT);  // wrap 5 behaves as repeat
  gles20::gGL.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
  EXPECT_EQ(value, GL_MIRRORED_REPEAT);
  chain.Release();

  // A format the device does not list fails without reaching GL.
  log.Clear();
  sal::Handle pvrtc;
  EXPECT_EQ(gles20::CreateTexture2D(8, 8, 1, 18, 0, 0, 0, 0, 1.0f, nullptr, pvrtc), 0);
  EXPECT_EQ(log.Count("glGenTextures"), 0u);
  EXPECT_TRUE(pvrtc.Is<gles20::CTexture>());  // the tag stays; its owner releases it
  pvrtc.Release();
  EXPECT_TRUE(pvrtc.IsEmpty());

  // A side of 0 is left to the device, its levels sized max(side >> level, 1) as any other: one
  // texel each, made empty or from data sized for that texel.
  const struct {
    u32 width, height;
  } zeroSides[] = {{0, 0}, {0, 4}, {4, 0}};
  const u8 texels[16] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
  const gles20::TMipEntry data{texels, texels + 16};
  for (const auto& z : zeroSides) {
    for (const gles20::TMipEntry* entries : {static_cast<const gles20::TMipEntry*>(nullptr), &data}) {
      SCOPED_TRACE(testing::Message() << z.width << " x " << z.height << (entries ? " with data" : ""));
      log.Clear();
      sal::Handle made;
      EXPECT_EQ(gles20::CreateTexture2D(z.width, z.height, 1, 2, 0, 0, 0, 0, 1.0f, entries, made), 1);
      EXPECT_EQ(log.Count("glTexImage2D"), 1u);
      made.Release();
    }
  }
  log.Clear();

  // A cube needs its faces' data.
  sal::Handle cube;
  EXPECT_EQ(gles20::CreateTextureCube(4, 1, 2, 0, 0, nullptr, cube), 0);
  EXPECT_EQ(log.Count("glGenTextures"), 0u);
  cube.Release();
  std::vector<u8> faces(6 * 4 * 4 * 4, 200);
  gles20::TMipEntry entries[6];
  for (int f = 0; f < 6; ++f) entries[f] = {faces.data() + f * 64, faces.data() + (f + 1) * 64};
  ASSERT_EQ(gles20::CreateTextureCube(4, 1, 2, 1, 1, entries, cube), 1);
  EXPECT_EQ(reinterpret_cast<const gles20::CTexture*>(cube.mPayload)->mTarget, GLenum(GL_TEXTURE_CUBE_MAP));
  cube.Release();
}

}  // namespace
}  // namespace qoz::test
