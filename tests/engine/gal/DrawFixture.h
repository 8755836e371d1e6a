#pragma once
// Render primitives over a loaded shader and a geometry of quads, drawn through the main render
// target on the headless device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GalFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CRenderTarget.h"
#include "gal/CShader.h"
#include "gal/Stats.h"
#include "qot/cmd/Types.h"

namespace qoz::test {

// Every glDrawElements with its index count (install with gGL.glDrawElements = &SpyDrawElements).
inline std::vector<GLsizei> gDrawCounts;
inline void SpyDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset) {
  gDrawCounts.push_back(count);
  gal::gles20::TGLDispatch().glDrawElements(mode, count, type, offset);
}

// Positions in clip space, a texture coordinate per vertex, the texture times a tint.
inline const char* const kTexturedVS =
    "uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View;"
    "attribute vec3 g_vPosData; attribute vec2 g_vTexUV0Data; varying vec2 vUV;"
    "void main() { vUV = g_vTexUV0Data; gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }";
inline const char* const kTexturedFS =
    "precision mediump float; uniform sampler2D g_sDiffuse; uniform vec4 g_vTint; varying vec2 vUV;"
    "void main() { gl_FragColor = texture2D(g_sDiffuse, vUV) * g_vTint; }";
// The same with a bone palette the program reads, so the batcher treats it as skinned.
inline const char* const kSkinnedVS =
    "uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; uniform mat4 g_mSkinPal[32];"
    "attribute vec3 g_vPosData; attribute vec2 g_vTexUV0Data; varying vec2 vUV;"
    "void main() { vUV = g_vTexUV0Data;"
    " gl_Position = g_mWorld2View * (g_mSkinPal[0] * (g_mObj2World * vec4(g_vPosData, 1.0))); }";

class DrawTest : public GalLogicTest {
 protected:
  void SetUp() override {
    GalApiTest::SetUp();
    // The "White" texture the shaders' Diffuse starts with.
    Manager().CreateDefaults();
  }
  void TearDown() override {
    gal::gles20::gGL.glDrawElements = gal::gles20::TGLDispatch().glDrawElements;
    mDocs.clear();
    GalApiTest::TearDown();
  }

  gal::CRenderTarget& Target() { return *mApi->GetMainTarget(); }

  // A shader of the gles20 profile: properties Diffuse, Tint and Mode (read by the logic of "Main":
  // Mode 1 picks the flat variation), a pass "Side" whose logic draws nothing, and the given vertex
  // program. extraPass adds a pass "Extra" drawing with variation 0.
  gal::CShader::TRef LoadShader(const std::string& name, const char* vs = kTexturedVS, bool extraPass = false,
                                const char* fsSuffix = "") {
    const std::string program = std::string("{ .Properties [ \"Diffuse\" \"Tint\" ] .Variations { .plain { .VS \"") +
                                vs + "\" .FS \"" + kTexturedFS + fsSuffix +
                                "\" .Streams [ \"g_vPosData\" \"g_vTexUV0Data\" ] } } }";
    const std::string flat = std::string("{ .Properties [ \"Diffuse\" \"Tint\" ] .Variations { .plain { .VS \"") + vs +
                             "\" .FS \"precision mediump float; uniform sampler2D g_sDiffuse; uniform vec4 g_vTint;"
                             " void main() { gl_FragColor = g_vTint + texture2D(g_sDiffuse, vec2(0.0)) * 0.0; }\""
                             " .Streams [ \"g_vPosData\" \"g_vTexUV0Data\" ] } } }";
    const std::string text =
        "{ .Profiles { .gles20 {"
        " .Properties [ [ \"Diffuse\" \"Texture2D\" 1 White ] [ \"Tint\" \"color\" 1 [ 1.0 1.0 1.0 1.0 ] ]"
        " [ \"Mode\" \"Unsigned\" 1 0 ] ]"
        " .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
        " .Variations [ [ Textured Opaque ] [ Flat Opaque ] ]"
        " .Passes { .Main [ ( If ( Eq ( Get Mode ) 1 ) [ ( Return 1 ) ] ) ( Return 0 ) ] .Side [ ( Return -1 ) ]" +
        std::string(extraPass ? " .Extra [ ( Return 0 ) ]" : "") +
        " } .Programs { .Textured " + program + " .Flat " + flat + " } } } }";
    mDocs.emplace_back(new res::CRes());
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, *mDocs.back())) << text;
    gal::CShader::TRef shader = gal::CShader::Create(name.c_str(), gal::TResourceLoader(&gal::CShader::DescriptionLoader),
                                                     dtl::any(resLock(mDocs.back().get())), true);
    EXPECT_TRUE(shader) << text;
    return shader;
  }

  // n quads side by side along x in clip space, each 4 vertices and 6 indices; quad i covers
  // x in [-1 + i * w, -1 + (i + 1) * w) and the whole height, with texture coordinates 0..1.
  static gal::CGeometry::TRef Quads(u32 n, float w = 0.0f, float top = 1.0f, float bottom = -1.0f) {
    if (w == 0.0f) w = 2.0f / float(n);
    gal::CGeometry::TRef quads = gal::CGeometry::Create("quads", gal::TResourceLoader(), dtl::any(), false);
    quads->Setup(0, gal::VertexFormat::kPosition | gal::VertexFormat::kTexUV0, 0);
    EXPECT_EQ(quads->ResizeSubSet(quads->AddSubSet("m", nullptr, 0), 4 * n, 6 * n), 1);
    EXPECT_EQ(quads->Lock(gal::CGeometryBuffer::kLockWrite, -1), 1);
    gal::CGeometryData* streams = quads->GetVertexFormat();
    const auto& pos = streams->GetStream(1);
    const auto& uv = streams->GetStream(6);
    for (u32 q = 0; q < n; ++q) {
      const float x0 = -1.0f + float(q) * w, x1 = x0 + w;
      const float corners[4][3] = {{x0, bottom, 0}, {x1, bottom, 0}, {x1, top, 0}, {x0, top, 0}};
      const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (u32 v = 0; v < 4; ++v) {
        std::memcpy(pos.mBegin + (q * 4 + v) * pos.mStride, corners[v], 12);
        std::memcpy(uv.mBegin + (q * 4 + v) * uv.mStride, uvs[v], 8);
      }
      const u16 order[6] = {0, 1, 2, 0, 2, 3};
      for (u32 i = 0; i < 6; ++i) {
        const u16 index = u16(order[i] + q * 4 + quads->GetFirstVertex());
        std::memcpy(streams->GetStream(0).mBegin + (q * 6 + i) * 2, &index, 2);
      }
    }
    EXPECT_EQ(quads->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0), 1);
    return quads;
  }

  // A 2 x 2 RGBA texture, nearest filtered: red, green (bottom row), blue, white (top row).
  static gal::CTexture::TRef Checker2x2(const char* name) {
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    gal::gles20::TMipEntry level{texels, texels + 16};
    gal::CTexture::TRef texture = gal::CTexture::Create(name, gal::TResourceLoader(), dtl::any(), false);
    EXPECT_TRUE(texture->Setup2D(2, 2, 1, 2, 0, 0, 0, 0, 1.0f, &level));
    return texture;
  }

  // A primitive over the geometry's index range [first, end) with the shader and its own material.
  gal::CRenderPrimitive::TRef Primitive(gal::CShader* shader, gal::CGeometry* geometry, u32 first, u32 end,
                                        gal::CParams* local = nullptr) {
    gal::CRenderPrimitive::TRef p = gal::CRenderPrimitive::Create();
    EXPECT_TRUE(p);
    p->SetGeometry(geometry);
    p->SetShader(shader, local ? local : shader->GetParams());
    p->SetIndexRange(first, end);
    return p;
  }

  // Runs one frame drawing the primitives in the pass, reading pixels before it ends.
  template <class F>
  void Frame(const std::vector<gal::CRenderPrimitive*>& primitives, const char* pass, F&& readBack,
             u32 sortKey = 0) {
    ASSERT_TRUE(Target().BeginFrame(0));
    Target().Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
    for (gal::CRenderPrimitive* p : primitives) p->UpdateCaches();
    const s32 index = Manager().FindPass(pass);
    ASSERT_TRUE(Target().BeginPass(index));
    EXPECT_TRUE(Target().Draw(primitives.data(), primitives.data() + primitives.size(), sortKey, "test"));
    Target().EndPass();
    readBack();
    Target().EndFrame(nullptr);
  }

  std::vector<std::unique_ptr<res::CRes>> mDocs;
};

}  // namespace qoz::test
