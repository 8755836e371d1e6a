#pragma once
// A headless OpenGL ES device shared by the tests of one suite (llvmpipe on Mesa's surfaceless EGL,
// no display needed), the back end reset before each test, and helpers to draw and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gal/CGeometry.h"
#include "gal/CPixelMode.h"
#include "gal/CProgram.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/gles20/CContext.h"
#include "gal/gles20/gles20.h"
#include "qot/cmd/Types.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/gpu_device.h"
#include "support/QuadGeometry.h"

namespace qoz::test {

struct TRGBA {
  u8 r, g, b, a;
  bool operator==(const TRGBA&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TRGBA& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// The resource text of a binary array of the bytes with that element width.
inline std::string BinText(const std::vector<u8>& bytes, u32 width = 1) {
  std::string out = "[!" + std::to_string(width) + " ";
  char hex[3];
  for (u8 b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out + " ]";
}

// Every glViewport the back end sends, with its arguments (install with gGL.glViewport = &SpyViewport).
struct TViewportCall {
  GLint x, y;
  GLsizei w, h;
};
inline std::vector<TViewportCall> gViewports;
inline void SpyViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  gViewports.push_back({x, y, w, h});
  gal::gles20::TGLDispatch().glViewport(x, y, w, h);
}

// The 16-bit indices of a geometry, less its first vertex when asked (the geometry is locked for
// reading meanwhile).
inline std::vector<u32> GeometryIndices(gal::CGeometry& g, bool fromFirstVertex) {
  std::vector<u32> out;
  EXPECT_EQ(g.LockRead(-1), 1);
  const gal::CGeometryData::TStream& s = g.GetVertexFormat()->GetStream(0);
  const u32 base = fromFirstVertex ? g.GetFirstVertex() : 0;
  for (u32 i = 0; i < g.GetIndexCount(); ++i) {
    u16 v;
    std::memcpy(&v, s.mBegin + i * 2, 2);
    out.push_back(v - base);
  }
  g.GetBuffer()->UnlockIndicesRead();
  g.GetBuffer()->UnlockVerticesRead();
  return out;
}

class GalDeviceTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // Nothing here may depend on a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    qot::CHStrMgr::Init();
    CreatePropHolder();
    sDevice = gal::gles20::CreateDevice() != 0;
  }
  static void TearDownTestSuite() {
    gal::gles20::ClearCaches();
    gal::gles20::DestroyDevice();
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
  }

 protected:
  void SetUp() override {
    // Where scripts/deps ran, a context must come up: this fails, it does not skip.
    ASSERT_TRUE(sDevice) << "no headless OpenGL ES context (Mesa surfaceless EGL)";
    gal::gles20::Init();
    gal::gles20::ClearCaches();
    gal::gles20::Context().GetFramebuffer(nullptr, nullptr);
    gal::gles20::GetBackBufferSize(mWidth, mHeight);
    gal::gles20::SetViewport(mHeight, gal::gles20::TRect{0, 0, mWidth, mHeight});
  }
  void TearDown() override { gal::gles20::ClearCaches(); }

  // The pixel at GL's bottom-left origin of the bound framebuffer.
  static TRGBA Pixel(s32 x, s32 y) {
    TRGBA p{0, 0, 0, 0};
    EXPECT_EQ(gal::gles20::ReadPixels(x, y, 1, 1, &p), 1);
    return p;
  }

  // A program drawing 2D positions from attribute 0 in one flat colour.
  static GLuint FlatProgram() {
    using gal::gles20::gGL;
    const char* vs = "attribute vec2 aPos; void main() { gl_Position = vec4(aPos, 0.0, 1.0); }";
    const char* ps = "precision mediump float; uniform vec4 uColor; void main() { gl_FragColor = uColor; }";
    GLuint v = gGL.glCreateShader(GL_VERTEX_SHADER);
    gGL.glShaderSource(v, 1, &vs, nullptr);
    gGL.glCompileShader(v);
    GLuint f = gGL.glCreateShader(GL_FRAGMENT_SHADER);
    gGL.glShaderSource(f, 1, &ps, nullptr);
    gGL.glCompileShader(f);
    GLuint p = gGL.glCreateProgram();
    gGL.glAttachShader(p, v);
    gGL.glAttachShader(p, f);
    gGL.glBindAttribLocation(p, 0, "aPos");
    gGL.glLinkProgram(p);
    gGL.glDeleteShader(v);
    gGL.glDeleteShader(f);
    GLint linked = 0;
    gGL.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return p;
  }

  // Draws the triangle (client-side vertices) with the flat program, then leaves GL as the state cache
  // believes it is.
  static void DrawTriangle(const float (&xy)[6], const float (&rgba)[4]) {
    using gal::gles20::gGL;
    GLuint program = FlatProgram();
    gGL.glUseProgram(program);
    gGL.glUniform4fv(gGL.glGetUniformLocation(program, "uColor"), 1, rgba);
    gGL.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.glEnableVertexAttribArray(0);
    gGL.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, xy);
    gGL.glDrawArrays(GL_TRIANGLES, 0, 3);
    gGL.glDisableVertexAttribArray(0);
    gGL.glUseProgram(0);
    gGL.glDeleteProgram(program);
  }

  // A 2D texture handle made by the back end.
  static void MakeTexture(sal::Handle& out, u32 width, u32 height, u32 format = 2) {
    ASSERT_EQ(gal::gles20::CreateTexture2D(width, height, 1, format, 0, 0, 0, 0, 1.0f, nullptr, out), 1);
  }

  static inline bool sDevice = false;
  s32 mWidth = 0;
  s32 mHeight = 0;
};

// The device with a render API installed as the runtime's, as the "gal" module makes it: after the
// runtime registered the commands shader logic compiles with.
class GalApiTest : public GalDeviceTest {
 public:
  static void SetUpTestSuite() {
    GalDeviceTest::SetUpTestSuite();
    qot::Types::RegisterAll();
  }
  static void TearDownTestSuite() {
    qot::Types::UnregisterAll();
    GalDeviceTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    GalDeviceTest::SetUp();
    mApi = new gal::CRenderAPI();
    ASSERT_NE(mApi->GetRenderManager(), nullptr);
    qot::SetRenderAPI(mApi);
  }
  void TearDown() override {
    gal::gles20::ResetVertexBinding();
    gal::gles20::UseProgram(sal::Handle());
    qot::SetRenderAPI(nullptr);
    delete mApi;
    GalDeviceTest::TearDown();
  }
  gal::CRenderManager& Manager() { return *mApi->GetRenderManager(); }

  // A corner of a quad: a position in clip space, a vertex colour and a texture coordinate.
  struct TQuadVertex {
    float x, y;
    u8 rgba[4];
    float u, v;
  };
  // Two triangles over the corners in the order given (0 1 2, 0 2 3), with the streams the format
  // names.
  static gal::CGeometry::TRef MakeQuad(u32 format, const TQuadVertex (&corners)[4]) {
    float positions[4][3];
    u8 rgba[4][4];
    float uv[4][2];
    for (u32 i = 0; i < 4; ++i) {
      positions[i][0] = corners[i].x;
      positions[i][1] = corners[i].y;
      positions[i][2] = 0;
      std::memcpy(rgba[i], corners[i].rgba, 4);
      uv[i][0] = corners[i].u;
      uv[i][1] = corners[i].v;
    }
    return MakeQuadGeometry("quad", format, positions, rgba, uv);
  }

  // Draws the geometry's first six indices with the program (linked here) and the pixel mode, its
  // values gathered from the blocks, under identity transforms.
  static void DrawQuad(gal::CProgram& program, const gal::CPixelMode& mode, gal::CParams* const blocks[3],
                       const gal::CGeometry& quad) {
    program.Link();
    ASSERT_TRUE(program.IsLinked());
    const void* values[32] = {};
    u32 crc = 0;
    ASSERT_TRUE(program.GatherValues(blocks, values, crc));
    sal::Handle instance, binding;
    gal::gles20::CreateProgramInstance(instance);
    ASSERT_EQ(gal::gles20::SetInstanceProgram(program.GetGpuProgram(), instance), 1);
    gal::gles20::SetInstanceValues(values, instance);
    gal::gles20::SetPixelMode(mode.GetHandle());
    gal::gles20::UseProgram(program.GetGpuProgram());
    gal::gles20::GetVertexBinding(program.GetGpuProgram(), quad.GetBuffer()->GetIndexBuffer(),
                                  quad.GetBuffer()->GetVertexBuffer(), binding);
    gal::gles20::BindVertexBinding(binding);
    gal::gles20::CommitInstance(instance);
    const float identity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const float identity44[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gal::gles20::SetViewTransforms(identity34, identity44);
    gal::gles20::SetObjectTransforms(identity34, nullptr, nullptr);
    gal::gles20::Draw(0, quad.GetFirstIndex(), 6);
    gal::gles20::ResetVertexBinding();
    binding.Release();
    instance.Release();
  }

  gal::CRenderAPI* mApi = nullptr;
};

// The render API with the command language's number types registered, for suites that run logic.
class GalLogicTest : public GalApiTest {
 protected:
  static void SetUpTestSuite() {
    GalDeviceTest::SetUpTestSuite();
    qot::Types::RegisterAll();
  }
  static void TearDownTestSuite() {
    qot::Types::UnregisterAll();
    GalDeviceTest::TearDownTestSuite();
  }
};

// Texture descriptions loaded from text, and the texels they hold read back.
class TextureLoadTest : public GalDeviceTest {
 protected:
  // Parses the text and loads it into a new texture; the load's answer.
  bool Load(const std::string& text, gal::CTexture::TRef& out) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, mDoc)) << text;
    out = gal::CTexture::Create("test", gal::TResourceLoader(&gal::CTexture::DescriptionLoader),
                                dtl::any(resLock(&mDoc)), false);
    return out->Load();
  }
  // The texel at (x, y) of a 2D texture's level 0, read through a framebuffer.
  TRGBA Texel(const gal::CTexture& texture, s32 x, s32 y) {
    gal::gles20::SetRenderTargets(&texture.GetHandle(), nullptr);
    const TRGBA p = Pixel(x, y);
    gal::gles20::SetRenderTargets(nullptr, nullptr);
    return p;
  }
  res::CRes mDoc;
};

}  // namespace qoz::test
