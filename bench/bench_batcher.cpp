// The geometry batcher drawing 10,000 textured quads of 32 x 32 pixels per frame (one geometry
// buffer, one shader and material, so the queue joins them) on the headless device, to glFinish,
// against the same quads drawn by one hand-written glDrawElements from prepared buffers.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "gal/CGeometry.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CRenderTarget.h"
#include "gal/CShader.h"
#include "gal/Stats.h"
#include "gal/gles20/CContext.h"
#include "gal/gles20/gles20.h"
#include "qot/cmd/Types.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz {
namespace {

using gal::gles20::gGL;

constexpr u32 kQuads = 10000;
constexpr float kSide = 32.0f;

const char* const kVS =
    "uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View;"
    "attribute vec3 g_vPosData; attribute vec2 g_vTexUV0Data; varying vec2 vUV;"
    "void main() { vUV = g_vTexUV0Data; gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }";
const char* const kFS =
    "precision mediump float; uniform sampler2D g_sDiffuse; uniform vec4 g_vTint; varying vec2 vUV;"
    "void main() { gl_FragColor = texture2D(g_sDiffuse, vUV) * g_vTint; }";

struct TVertex {
  float x, y, z, u, v;
};

struct TScene {
  bool ready = false;
  s32 width = 0, height = 0;
  gal::CRenderAPI* api = nullptr;
  res::CRes description;
  gal::CShader::TRef shader;
  gal::CTexture::TRef texture;
  gal::CGeometry::TRef geometry;
  std::vector<gal::CRenderPrimitive::TRef> held;
  std::vector<gal::CRenderPrimitive*> primitives;
  std::vector<TVertex> vertices;
  std::vector<u16> indices;
  s32 pass = -1;
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

// The quads spread over the surface, overlapping where they must, in clip space.
void MakeQuads(TScene& s) {
  const float w = float(s.width), h = float(s.height);
  for (u32 q = 0; q < kQuads; ++q) {
    const float px = float((q * 37u) % u32(w - kSide)), py = float((q * 53u) % u32(h - kSide));
    const float x0 = px / w * 2.0f - 1.0f, x1 = (px + kSide) / w * 2.0f - 1.0f;
    const float y0 = py / h * 2.0f - 1.0f, y1 = (py + kSide) / h * 2.0f - 1.0f;
    s.vertices.push_back({x0, y0, 0, 0, 0});
    s.vertices.push_back({x1, y0, 0, 1, 0});
    s.vertices.push_back({x1, y1, 0, 1, 1});
    s.vertices.push_back({x0, y1, 0, 0, 1});
    const u16 order[6] = {0, 1, 2, 0, 2, 3};
    for (u16 i : order) s.indices.push_back(u16(q * 4 + i));
  }
}

bool SetUpScene() {
  TScene& s = Scene();
  if (s.ready) return true;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  qot::CHStrMgr::Init();
  CreatePropHolder();
  qot::Types::RegisterAll();
  if (!gal::gles20::CreateDevice()) return false;
  s.api = new gal::CRenderAPI();
  if (!s.api->GetRenderManager()) return false;
  qot::SetRenderAPI(s.api);
  s.api->GetRenderManager()->CreateDefaults();
  gal::gles20::GetBackBufferSize(s.width, s.height);
  MakeQuads(s);

  const std::string program = std::string("{ .Properties [ \"Diffuse\" \"Tint\" ] .Variations { .plain { .VS \"") + kVS +
                              "\" .FS \"" + kFS + "\" .Streams [ \"g_vPosData\" \"g_vTexUV0Data\" ] } } }";
  const std::string text =
      "{ .Profiles { .gles20 { .Properties [ [ \"Diffuse\" \"Texture2D\" 1 White ] [ \"Tint\" \"color\" 1 "
      "[ 1.0 1.0 1.0 1.0 ] ] ] .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
      " .Variations [ [ Quad Opaque ] ] .Passes { .Main [ ( Return 0 ) ] } .Programs { .Quad " + program + " } } } }";
  qot::CMemInputStream in(text.data(), u32(text.size()));
  if (!res::ParseTextToRes(&in, s.description)) return false;
  s.shader = gal::CShader::Create("quads", gal::TResourceLoader(&gal::CShader::DescriptionLoader),
                                  dtl::any(resLock(&s.description)), true);
  if (!s.shader) return false;

  s.geometry = gal::CGeometry::Create("quads", gal::TResourceLoader(), dtl::any(), false);
  s.geometry->Setup(0, gal::VertexFormat::kPosition | gal::VertexFormat::kTexUV0, 0);
  if (s.geometry->ResizeSubSet(s.geometry->AddSubSet("m", nullptr, 0), kQuads * 4, kQuads * 6) != 1) return false;
  if (s.geometry->Lock(gal::CGeometryBuffer::kLockWrite, -1) != 1) return false;
  gal::CGeometryData* streams = s.geometry->GetVertexFormat();
  const auto& pos = streams->GetStream(1);
  const auto& uv = streams->GetStream(6);
  for (u32 v = 0; v < kQuads * 4; ++v) {
    std::memcpy(pos.mBegin + v * pos.mStride, &s.vertices[v].x, 12);
    std::memcpy(uv.mBegin + v * uv.mStride, &s.vertices[v].u, 8);
  }
  for (u32 i = 0; i < kQuads * 6; ++i) {
    const u16 index = u16(s.indices[i] + s.geometry->GetFirstVertex());
    std::memcpy(streams->GetStream(0).mBegin + i * 2, &index, 2);
  }
  if (s.geometry->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0) != 1) return false;

  const u32 first = s.geometry->GetFirstIndex();
  for (u32 q = 0; q < kQuads; ++q) {
    gal::CRenderPrimitive::TRef p = gal::CRenderPrimitive::Create();
    p->SetGeometry(s.geometry.get());
    p->SetShader(s.shader.get(), s.shader->GetParams());
    p->SetIndexRange(first + q * 6, first + q * 6 + 6);
    s.primitives.push_back(p.get());
    s.held.push_back(p);
  }
  s.pass = s.api->GetRenderManager()->FindPass("Main");
  s.ready = s.pass >= 0;
  return s.ready;
}

// Whether the middle of the first quad was drawn (the quads are white).
bool FirstQuadLit() {
  u8 rgba[4] = {};
  gal::gles20::ReadPixels(s32(kSide / 2), s32(kSide / 2), 1, 1, rgba);
  return rgba[0] || rgba[1] || rgba[2];
}

// One frame's drawing through the render target and its batcher.
void DrawWithBatcher(TScene& s) {
  gal::CRenderTarget& target = *s.api->GetMainTarget();
  for (gal::CRenderPrimitive* p : s.primitives) p->UpdateCaches();
  target.BeginPass(s.pass);
  target.Draw(s.primitives.data(), s.primitives.data() + s.primitives.size(), 0, "quads");
  target.EndPass();
  gGL.glFinish();
}

void BM_BatcherQuads(benchmark::State& state) {
  if (!SetUpScene()) {
    state.SkipWithError("no headless OpenGL ES device or scene");
    return;
  }
  TScene& s = Scene();
  gal::gles20::Init();
  gal::CRenderTarget& target = *s.api->GetMainTarget();
  target.BeginFrame(0);
  target.Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  DrawWithBatcher(s);
  target.EndFrame(nullptr);
  target.BeginFrame(0);
  target.Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  // Two frame ends with nothing changed: what the warm-up wrote is no longer dirty.
  gal::CParams::EndFrameAll();
  gal::CParams::EndFrameAll();
  gal::Stats().ResetFrame();
  for (auto _ : state) DrawWithBatcher(s);
  const double frames = double(state.iterations());
  state.counters["draws/frame"] = double(gal::Stats().mFrame.mDraws) / frames;
  state.counters["logic runs/frame"] = double(gal::Stats().mFrame.mLogicRuns) / frames;
  state.SetItemsProcessed(state.iterations() * kQuads);
  state.counters["first quad lit"] = FirstQuadLit() ? 1 : 0;
  target.EndFrame(nullptr);
}

GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = gGL.glCreateShader(kind);
  gGL.glShaderSource(shader, 1, &source, nullptr);
  gGL.glCompileShader(shader);
  return shader;
}

void BM_HandWrittenQuads(benchmark::State& state) {
  if (!SetUpScene()) {
    state.SkipWithError("no headless OpenGL ES device or scene");
    return;
  }
  TScene& s = Scene();
  // The same target, viewport and pass set-up as the batcher's frames.
  gal::gles20::Init();
  gal::CRenderTarget& target = *s.api->GetMainTarget();
  target.BeginFrame(0);
  target.BeginPass(s.pass);
  const GLuint vs = Compile(GL_VERTEX_SHADER, kVS), fs = Compile(GL_FRAGMENT_SHADER, kFS);
  const GLuint program = gGL.glCreateProgram();
  gGL.glAttachShader(program, vs);
  gGL.glAttachShader(program, fs);
  gGL.glBindAttribLocation(program, 0, "g_vPosData");
  gGL.glBindAttribLocation(program, 1, "g_vTexUV0Data");
  gGL.glLinkProgram(program);
  GLuint buffers[2];
  gGL.glGenBuffers(2, buffers);
  gGL.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gGL.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.vertices.size() * sizeof(TVertex)), s.vertices.data(), GL_STATIC_DRAW);
  gGL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  gGL.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s.indices.size() * 2), s.indices.data(), GL_STATIC_DRAW);
  gGL.glUseProgram(program);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float white[4] = {1, 1, 1, 1};
  gGL.glUniformMatrix4fv(gGL.glGetUniformLocation(program, "g_mObj2World"), 1, GL_FALSE, identity);
  gGL.glUniformMatrix4fv(gGL.glGetUniformLocation(program, "g_mWorld2View"), 1, GL_FALSE, identity);
  gGL.glUniform4fv(gGL.glGetUniformLocation(program, "g_vTint"), 1, white);
  gGL.glUniform1i(gGL.glGetUniformLocation(program, "g_sDiffuse"), 0);
  gGL.glActiveTexture(GL_TEXTURE0);
  gGL.glBindTexture(GL_TEXTURE_2D, s.api->GetRenderManager()
                                       ->GetDefaultTexture(gal::CRenderManager::kWhite)
                                       ->GetHandle()
                                       .Get<gal::gles20::CTexture>()
                                       .mName);
  gGL.glEnableVertexAttribArray(0);
  gGL.glEnableVertexAttribArray(1);
  gGL.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVertex), nullptr);
  gGL.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TVertex), reinterpret_cast<const void*>(12));
  // The batcher's pass state: depth test that always passes, depth writes, no culling, no blending.
  gGL.glEnable(GL_DEPTH_TEST);
  gGL.glDepthFunc(GL_ALWAYS);
  gGL.glDepthMask(GL_TRUE);
  gGL.glDisable(GL_CULL_FACE);
  gGL.glDisable(GL_BLEND);
  for (auto _ : state) {
    gGL.glDrawElements(GL_TRIANGLES, GLsizei(s.indices.size()), GL_UNSIGNED_SHORT, nullptr);
    gGL.glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
  state.counters["first quad lit"] = FirstQuadLit() ? 1 : 0;
  gGL.glDisableVertexAttribArray(0);
  gGL.glDisableVertexAttribArray(1);
  gGL.glUseProgram(0);
  gGL.glDeleteBuffers(2, buffers);
  gGL.glDeleteProgram(program);
  gGL.glDeleteShader(vs);
  gGL.glDeleteShader(fs);
  // The engine's state cache no longer knows what GL holds.
  gal::gles20::Init();
  target.EndPass();
  target.EndFrame(nullptr);
}

BENCHMARK(BM_HandWrittenQuads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatcherQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qoz
