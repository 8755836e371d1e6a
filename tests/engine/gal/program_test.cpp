// Shader sources and "SNIB" blobs, program linking and its name rules, parameter blocks and their
// upload, vertex bindings, draws read back, textures sampled through a draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GalFixture.h"
#include "gal/CTexture.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

namespace gles20 = gal::gles20;

// A "SNIB" blob of the given parts, each stored with its terminating zero and padded to 4.
std::string Blob(const std::vector<std::string>& parts, u32 declaredCount = ~0u) {
  std::string out;
  auto put = [&](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
  };
  put(gles20::kShaderBlobMagic);
  put(declaredCount == ~0u ? u32(parts.size()) : declaredCount);
  for (const std::string& p : parts) {
    put(u32(p.size() + 1));
    out += p;
    out.push_back('\0');
    while (out.size() % 4) out.push_back('\0');
  }
  return out;
}

TEST(ShaderSource, BlobsAreSplitIntoTheirPartsAndMalformedOnesRefused) {
  const char* parts[gles20::kMaxShaderParts];
  s32 lengths[gles20::kMaxShaderParts];
  u32 count = 0;

  const std::string three = Blob({"uniform vec4 a;", "x", "void main() {}"});
  ASSERT_TRUE(gles20::SplitShaderSource(three.data(), u32(three.size()), parts, lengths, count));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(std::string(parts[0], lengths[0]), "uniform vec4 a;");
  EXPECT_EQ(std::string(parts[1], lengths[1]), "x");
  EXPECT_EQ(std::string(parts[2], lengths[2]), "void main() {}");

  const char plain[] = "void main() {}";
  ASSERT_TRUE(gles20::SplitShaderSource(plain, sizeof plain, parts, lengths, count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(lengths[0], s32(sizeof plain - 1));

  std::vector<std::string> many(64, "p");
  const std::string sixtyFour = Blob(many);
  EXPECT_TRUE(gles20::SplitShaderSource(sixtyFour.data(), u32(sixtyFour.size()), parts, lengths, count));
  EXPECT_EQ(count, 64u);

  std::string unpaddedEnd = Blob({"abc", "de"});
  unpaddedEnd.resize(unpaddedEnd.size() - 1);  // the last part's padding is not needed
  EXPECT_TRUE(gles20::SplitShaderSource(unpaddedEnd.data(), u32(unpaddedEnd.size()), parts, lengths, count));

  struct TBad {
    const char* what;
    std::string bytes;
  };
  std::vector<TBad> bad = {
      {"no parts", Blob({}, 0)},
      {"65 parts", Blob(std::vector<std::string>(65, "p"))},
      {"count past the parts", Blob({"a", "b"}, 3)},
      {"header only", Blob({}, 1).substr(0, 6)},
      {"part past the end", Blob({"abcdefgh"}).substr(0, 14)},
      {"size field cut", Blob({"a"}).substr(0, 10)},
  };
  std::string zeroSize = Blob({"a"});
  zeroSize[8] = zeroSize[9] = zeroSize[10] = zeroSize[11] = 0;
  bad.push_back({"part of size 0", zeroSize});
  std::string huge = Blob({"a"});
  huge[11] = char(0x7F);
  bad.push_back({"part larger than the blob", huge});
  for (const TBad& b : bad)
    EXPECT_FALSE(gles20::SplitShaderSource(b.bytes.data(), u32(b.bytes.size()), parts, lengths, count)) << b.what;
  EXPECT_FALSE(gles20::SplitShaderSource(plain, 0, parts, lengths, count));
  EXPECT_FALSE(gles20::SplitShaderSource(nullptr, 4, parts, lengths, count));
}

constexpr float kIdentity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr float kIdentity44[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class Programs : public GalDeviceTest {
 protected:
  void TearDown() override {
    gles20::ResetVertexBinding();
    gles20::UseProgram(sal::Handle());
    GalDeviceTest::TearDown();
  }

  static sal::Handle Shader(bool pixel, const std::string& source) {
    sal::Handle h;
    const int ok = pixel ? gles20::CreatePixelShader(source.c_str(), u32(source.size() + 1), h)
                         : gles20::CreateVertexShader(source.c_str(), u32(source.size() + 1), h);
    EXPECT_EQ(ok, 1) << source;
    return h;
  }
  static sal::Handle Builtin(u32 index) {
    const char* text = nullptr;
    u32 length = 0;
    EXPECT_EQ(gles20::GetBuiltinShaderSource(index, text, length), 1);
    sal::Handle h;
    const bool pixel = index == 0 || index == 2 || index == 4 || index == 5;
    EXPECT_EQ(pixel ? gles20::CreatePixelShader(text, length, h) : gles20::CreateVertexShader(text, length, h), 1);
    return h;
  }

  struct TLink {
    sal::Handle program;
    u32 used[2] = {0, 0};
    u32 standard = 0;
    u32 attributes = 0;
    int ok = 0;
  };
  static TLink Link(const sal::Handle& ps, const sal::Handle& vs, std::vector<const char*> names,
                    std::vector<u32> types) {
    TLink l;
    names.push_back(nullptr);
    l.ok = gles20::CreateProgram(ps, vs, names.data(), types.data(), l.used, l.standard, l.attributes, l.program);
    return l;
  }
};

const std::string kTintVertex =
    "uniform mat4 g_mObj2World;\n"
    "uniform mat4 g_mWorld2View;\n"
    "attribute vec3 g_vPosData;\n"
    "void main() { gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\n";
const std::string kTintPixel =
    "precision mediump float;\n"
    "uniform vec4 g_vTint;\n"
    "uniform float g_fScale;\n"
    "void main() { gl_FragColor = g_vTint * g_fScale; }\n";

// A quad over the left half of the screen: positions only, two triangles by index.
struct TQuad {
  sal::Handle vertices, indices;
  explicit TQuad(float x0 = -1, float x1 = 0) {
    const float positions[12] = {x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0};
    const u16 index[6] = {0, 1, 2, 0, 2, 3};
    u32 offsets[13] = {};
    EXPECT_EQ(gles20::CreateVertexBuffer(0, vertices), 1);
    EXPECT_EQ(gles20::SetBufferData(positions, sizeof positions, 12, 1u << 1, offsets, vertices), 1);
    gles20::ResetVertexBinding();
    EXPECT_EQ(gles20::CreateIndexBuffer(0, indices), 1);
    EXPECT_EQ(gles20::SetBufferData(index, sizeof index, 2, 0, nullptr, indices), 1);
  }
  ~TQuad() {
    vertices.Release();
    indices.Release();
  }
};

// A quad over the whole target, corners (x, y, z, u, v), drawn with a linked program sampling one
// texture, set up up to the draw: cleared to black, bound and committed, view transforms identity.
struct TTexturedQuad {
  sal::Handle vertices, indices, instance, binding;
  TTexturedQuad(const sal::Handle& program, const sal::Handle& texture, bool indexed) {
    struct TVertex {
      float x, y, z, u, v;
    };
    const TVertex quad[4] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
    u32 offsets[13] = {};
    offsets[6] = 12;
    gles20::CreateVertexBuffer(0, vertices);
    gles20::SetBufferData(quad, sizeof quad, sizeof(TVertex), (1u << 1) | (1u << 6), offsets, vertices);
    if (indexed) {
      const u16 index[6] = {0, 1, 2, 0, 2, 3};
      gles20::ResetVertexBinding();
      gles20::CreateIndexBuffer(0, indices);
      gles20::SetBufferData(index, sizeof index, 2, 0, nullptr, indices);
    }
    gles20::CreateProgramInstance(instance);
    gles20::SetInstanceProgram(program, instance);
    const void* values[1] = {&texture};
    gles20::SetInstanceValues(values, instance);
    const float black[4] = {0, 0, 0, 1};
    gles20::Clear(black, 1.0f, 0, 7);
    gles20::UseProgram(program);
    gles20::GetVertexBinding(program, indices, vertices, binding);
    gles20::BindVertexBinding(binding);
    gles20::CommitInstance(instance);
    gles20::SetViewTransforms(kIdentity34, kIdentity44);
  }
  ~TTexturedQuad() {
    gles20::ResetVertexBinding();
    binding.Release();
    instance.Release();
    gles20::UseProgram(sal::Handle());
    vertices.Release();
    indices.Release();
  }
};

TEST_F(Programs, ALinkedProgramDrawsAnIndexedQuad) {
  sal::Handle ps = Shader(true, kTintPixel), vs = Shader(false, kTintVertex);
  TLink link = Link(ps, vs, {"Scale", "Tint"}, {2, 5});
  ASSERT_EQ(link.ok, 1);
  EXPECT_EQ(link.used[0], 0b11u);
  EXPECT_EQ(link.standard, 0b101u);
  EXPECT_EQ(link.attributes, 1u << 1);

  const float black[4] = {0, 0, 0, 1};
  gles20::Clear(black, 1.0f, 0, 7);
  TQuad quad;
  sal::Handle instance, binding;
  const float tint[4] = {0.0f, 1.0f, 0.5f, 1.0f};
  const float scale = 1.0f;
  gles20::CreateProgramInstance(instance);
  ASSERT_EQ(gles20::SetInstanceProgram(link.program, instance), 1);
  const void* values[2] = {&scale, tint};
  gles20::SetInstanceValues(values, instance);
  gles20::UseProgram(link.program);
  gles20::GetVertexBinding(link.program, quad.indices, quad.vertices, binding);
  gles20::BindVertexBinding(binding);
  gles20::CommitInstance(instance);
  gles20::SetViewTransforms(kIdentity34, kIdentity44);
  gles20::SetObjectTransforms(kIdentity34, nullptr, nullptr);
  gles20::Draw(0, 0, 6);
  EXPECT_EQ(Pixel(mWidth / 4, mHeight / 2), (TRGBA{0, 255, 128, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 2), (TRGBA{0, 0, 0, 255}));

  // Moved by the object transform: now the right half.
  const float shifted[12] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};
  gles20::Clear(black, 1.0f, 0, 7);
  gles20::SetObjectTransforms(shifted, nullptr, nullptr);
  gles20::Draw(0, 0, 6);
  EXPECT_EQ(Pixel(mWidth / 4, mHeight / 2), (TRGBA{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 2), (TRGBA{0, 255, 128, 255}));

  gles20::ResetVertexBinding();
  binding.Release();
  instance.Release();
  gles20::UseProgram(sal::Handle());
  link.program.Release();
  ps.Release();
  vs.Release();
}

TEST_F(Programs, ParameterListsOutOfGroupOrderOrTooLongAreRefused) {
  sal::Handle ps = Shader(true, kTintPixel), vs = Shader(false, kTintVertex);
  EXPECT_EQ(Link(ps, vs, {"Tint", "Scale"}, {5, 2}).ok, 0);
  std::vector<std::string> names(33);
  std::vector<const char*> pointers;
  std::vector<u32> types(33, 2);
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = "p" + std::to_string(i);
    pointers.push_back(names[i].c_str());
  }
  names[0] = "Scale";
  names[1] = "Tint";
  types[1] = 5;
  for (size_t i = 2; i < types.size(); ++i) types[i] = 8;
  pointers[0] = names[0].c_str();
  pointers[1] = names[1].c_str();
  EXPECT_EQ(Link(ps, vs, pointers, types).ok, 0);
  pointers.pop_back();
  types.pop_back();
  TLink ok = Link(ps, vs, pointers, types);
  EXPECT_EQ(ok.ok, 1);
  ok.program.Release();
  // Unknown uniforms fail the link, and so does any parameter uniform with an empty list.
  EXPECT_EQ(Link(ps, vs, {"Scale"}, {2}).ok, 0);
  EXPECT_EQ(Link(ps, vs, {}, {}).ok, 0);
  ps.Release();
  vs.Release();
}

TEST_F(Programs, UniformNamesFollowTheirRules) {
  // Parameter names match after the three-character prefix, with case; standard names without case;
  // an array reported as "name[0]" is found under its plain name.
  const std::string vertex =
      "uniform mat4 G_MOBJ2WORLD;\n"
      "uniform mat4 g_mWorld2View;\n"
      "uniform mat4 g_mSkinPal[32];\n"
      "attribute vec3 g_vPosData;\n"
      "attribute vec4 g_vBones;\n"
      "void main() { gl_Position = g_mWorld2View * G_MOBJ2WORLD * g_mSkinPal[int(g_vBones.x)] *"
      " vec4(g_vPosData, 1.0); }\n";
  const std::string pixel =
      "precision mediump float;\n"
      "uniform sampler2D g_sDiffuse;\n"
      "uniform vec4 g_vUnused;\n"
      "void main() { gl_FragColor = texture2D(g_sDiffuse, vec2(0.5)); }\n";
  sal::Handle ps = Shader(true, pixel), vs = Shader(false, vertex);
  TLink link = Link(ps, vs, {"Diffuse", "Unused"}, {0, 5});
  ASSERT_EQ(link.ok, 1);
  EXPECT_EQ(link.standard, 0b1101u);
  // The optimised-away parameter has no bit and no room in the block.
  EXPECT_EQ(link.used[0], 0b01u);
  EXPECT_EQ(link.attributes, (1u << 1) | (1u << 8));
  link.program.Release();
  EXPECT_EQ(Link(ps, vs, {"diffuse"}, {0}).ok, 0);
  ps.Release();
  vs.Release();
}

TEST_F(Programs, SourcesGivenAsBlobsCompile) {
  const std::string blob = Blob({"precision mediump float;\n", "uniform vec4 g_vTint;\n",
                                 "void main() { gl_FragColor = g_vTint; }\n"});
  sal::Handle ps;
  ASSERT_EQ(gles20::CreatePixelShader(blob.data(), u32(blob.size()), ps), 1);
  sal::Handle vs = Shader(false, kTintVertex);
  TLink link = Link(ps, vs, {"Tint"}, {5});
  EXPECT_EQ(link.ok, 1);
  link.program.Release();
  ps.Release();
  vs.Release();
  // A malformed blob never reaches GL.
  std::string cut = blob.substr(0, 20);
  GLCallLog log;
  EXPECT_EQ(gles20::CreatePixelShader(cut.data(), u32(cut.size()), ps), 0);
  EXPECT_TRUE(ps.IsEmpty());
  EXPECT_EQ(log.Count("glCreateShader"), 0u);
  // Nor does a source that does not compile leave a handle.
  const std::string broken = "void main() { this is not GLSL }";
  EXPECT_EQ(gles20::CreatePixelShader(broken.c_str(), u32(broken.size() + 1), ps), 0);
  EXPECT_TRUE(ps.IsEmpty());
  EXPECT_EQ(log.Count("glDeleteShader"), 1u);
}

TEST_F(Programs, EqualValuesAreUploadedOnce) {
  sal::Handle ps = Shader(true, kTintPixel), vs = Shader(false, kTintVertex);
  TLink link = Link(ps, vs, {"Scale", "Tint"}, {2, 5});
  ASSERT_EQ(link.ok, 1);
  sal::Handle a, b;
  gles20::CreateProgramInstance(a);
  gles20::CreateProgramInstance(b);
  gles20::SetInstanceProgram(link.program, a);
  gles20::SetInstanceProgram(link.program, b);
  const float scale = 1.0f, tint[4] = {1, 0, 0, 1};
  const void* values[2] = {&scale, tint};
  gles20::SetInstanceValues(values, a);
  gles20::SetInstanceValues(values, b);
  gles20::UseProgram(link.program);
  GLCallLog log;
  gles20::CommitInstance(a);
  gles20::CommitInstance(b);
  gles20::CommitInstance(a);
  EXPECT_EQ(log.Count("glUniform4fv"), 1u);
  EXPECT_EQ(log.Count("glUniform1fv"), 1u);
  const float other[4] = {0, 1, 0, 1};
  const void* changed[2] = {&scale, other};
  gles20::SetInstanceValues(changed, b);
  gles20::CommitInstance(b);
  EXPECT_EQ(log.Count("glUniform4fv"), 2u);
  a.Release();
  b.Release();
  gles20::UseProgram(sal::Handle());
  link.program.Release();
  ps.Release();
  vs.Release();
}

TEST_F(Programs, VertexBindingsAreSharedAndReplaced) {
  sal::Handle ps = Shader(true, kTintPixel), vs = Shader(false, kTintVertex);
  TLink link = Link(ps, vs, {"Scale", "Tint"}, {2, 5});
  TQuad quad;
  sal::Handle otherIndices;
  ASSERT_EQ(gles20::CreateIndexBuffer(0, otherIndices), 1);
  auto& context = gles20::Context();
  sal::Handle first, second;
  gles20::GetVertexBinding(link.program, quad.indices, quad.vertices, first);
  const gles20::CVAO* held = first.Get<gles20::CVAO*>();
  gles20::GetVertexBinding(link.program, quad.indices, quad.vertices, first);
  EXPECT_EQ(first.Get<gles20::CVAO*>(), held);
  gles20::GetVertexBinding(link.program, quad.indices, quad.vertices, second);
  EXPECT_EQ(second.Get<gles20::CVAO*>(), held);
  EXPECT_EQ(held->mRefCount, 2);
  EXPECT_EQ(context.mVertexBindings.size(), 1u);
  GLCallLog log;
  gles20::GetVertexBinding(link.program, otherIndices, quad.vertices, first);
  EXPECT_NE(first.Get<gles20::CVAO*>(), held);
  EXPECT_EQ(context.mVertexBindings.size(), 2u);
  EXPECT_EQ(log.Count("glDeleteVertexArraysOES"), 0u);
  second.Release();
  EXPECT_EQ(context.mVertexBindings.size(), 1u);
  EXPECT_EQ(log.Count("glDeleteVertexArraysOES"), 1u);
  first.Release();
  EXPECT_EQ(context.mVertexBindings.size(), 0u);
  otherIndices.Release();
  link.program.Release();
  ps.Release();
  vs.Release();
}

TEST_F(Programs, DrawWithoutABindingOrPastTheBuffersDoesNothing) {
  GLCallLog log;
  gles20::Draw(0, 0, 3);
  EXPECT_EQ(log.Calls().size(), 0u);
  sal::Handle ps = Shader(true, kTintPixel), vs = Shader(false, kTintVertex);
  TLink link = Link(ps, vs, {"Scale", "Tint"}, {2, 5});
  TQuad quad;
  sal::Handle binding;
  gles20::UseProgram(link.program);
  gles20::GetVertexBinding(link.program, quad.indices, quad.vertices, binding);
  gles20::BindVertexBinding(binding);
  log.Clear();
  gles20::Draw(0, 4, 6);  // indices 4..9 of 6
  EXPECT_EQ(log.Count("glDrawElements"), 0u);
  gles20::Draw(0, 0, 6);
  EXPECT_EQ(log.Count("glDrawElements"), 1u);
  gles20::ResetVertexBinding();
  binding.Release();
  gles20::UseProgram(sal::Handle());
  link.program.Release();
  ps.Release();
  vs.Release();
}

TEST_F(Programs, ATextureIsSampledBackThroughTheBuiltinShaders) {
  // Four texels, one per quadrant.
  const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const gles20::TMipEntry level{texels, texels + sizeof texels};
  sal::Handle texture;
  ASSERT_EQ(gles20::CreateTexture2D(2, 2, 1, 2, 0, 0, 0, 0, 1.0f, &level, texture), 1);
  sal::Handle ps = Builtin(4), vs = Builtin(6);
  TLink link = Link(ps, vs, {"Texture"}, {0});
  ASSERT_EQ(link.ok, 1);
  EXPECT_EQ(link.attributes, (1u << 1) | (1u << 6));

  {
    TTexturedQuad quad(link.program, texture, true);
    gles20::SetObjectTransforms(kIdentity34, nullptr, nullptr);
    gles20::Draw(0, 0, 6);
    EXPECT_EQ(Pixel(mWidth / 4, mHeight / 4), (TRGBA{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 4), (TRGBA{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(mWidth / 4, mHeight * 3 / 4), (TRGBA{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight * 3 / 4), (TRGBA{255, 255, 255, 255}));
  }
  link.program.Release();
  texture.Release();
  ps.Release();
  vs.Release();
}

TEST_F(Programs, EveryGLObjectIsReleasedOnceAndBuffersAfterThePresent) {
  GLCallLog log;
  {
    sal::Handle ps = Builtin(0), vs = Builtin(1);
    TLink link = Link(ps, vs, {}, {});
    ASSERT_EQ(link.ok, 1);
    EXPECT_EQ(link.attributes, (1u << 1) | (1u << 5));
    TQuad quad;
    link.program.Release();
    link.program.Release();
    ps.Release();
    vs.Release();
  }
  {
    // A texture resource gives its GL texture back once, when it goes.
    gal::CTexture::TRef texture = gal::CTexture::Create("counted", gal::TResourceLoader(), dtl::any(), false);
    ASSERT_TRUE(texture->Setup2D(4, 4, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));
    ASSERT_TRUE(texture->Setup2D(8, 8, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));  // a reload replaces it
  }
  EXPECT_EQ(log.Count("glGenTextures"), 2u);
  EXPECT_EQ(log.Count("glDeleteTextures"), 2u);
  EXPECT_EQ(log.Count("glCreateShader"), 2u);
  EXPECT_EQ(log.Count("glDeleteShader"), 2u);
  EXPECT_EQ(log.Count("glCreateProgram"), 1u);
  EXPECT_EQ(log.Count("glDeleteProgram"), 1u);
  EXPECT_EQ(log.Count("glGenBuffers"), 2u);
  EXPECT_EQ(log.Count("glDeleteBuffers"), 0u);
  EXPECT_EQ(gles20::Context().mPendingBufferDeletes.size(), 2u);
  gles20::Present();
  EXPECT_EQ(log.Count("glDeleteBuffers"), 1u);  // both names in one call
  gles20::Present();
  EXPECT_EQ(log.Count("glDeleteBuffers"), 1u);
  const char* text = nullptr;
  u32 length = 0;
  EXPECT_EQ(gles20::GetBuiltinShaderSource(7, text, length), 0);
  EXPECT_EQ(text, nullptr);
}

TEST_F(Programs, AnisotropyIsTheRequestCappedByTheDevice) {
  static std::vector<float> sent;
  sent.clear();
  const gles20::TGLDispatch saved = gles20::gGL;
  gles20::gGL.glTexParameterf = [](GLenum target, GLenum name, GLfloat value) {
    if (name == GL_TEXTURE_MAX_ANISOTROPY_EXT) sent.push_back(value);
    gles20::TGLDispatch().glTexParameterf(target, name, value);
  };
  ASSERT_TRUE(gles20::Caps().mAnisotropic);
  ASSERT_GE(gles20::Caps().mMaxAnisotropy, 4.0f);
  sal::Handle a, b, c;
  gles20::CreateTexture2D(4, 4, 1, 2, 1, 1, 1, 1, 2.0f, nullptr, a);
  gles20::CreateTexture2D(4, 4, 1, 2, 1, 1, 1, 1, 1000.0f, nullptr, b);
  gles20::CreateTexture2D(4, 4, 1, 2, 1, 1, 1, 1, 1.0f, nullptr, c);
  gles20::gGL = saved;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], 2.0f);
  EXPECT_EQ(sent[1], gles20::Caps().mMaxAnisotropy);
  a.Release();
  b.Release();
  c.Release();
}

TEST_F(Programs, AMipmappedTextureWithoutACountIsCompleteAndSamples) {
  // 2 x 2 texels, all green: with mip count 0 the chain is built, so minification samples green.
  const u8 texels[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  const gles20::TMipEntry level{texels, texels + sizeof texels};
  sal::Handle texture;
  ASSERT_EQ(gles20::CreateTexture2D(2, 2, 0, 2, 1, 1, 0, 0, 1.0f, &level, texture), 1);
  sal::Handle ps = Builtin(4), vs = Builtin(6);
  TLink link = Link(ps, vs, {"Texture"}, {0});
  {
    TTexturedQuad quad(link.program, texture, false);
    // Shrunk to a few pixels, so the sampler reads the smallest levels.
    const float tiny[12] = {0.004f, 0, 0, 0, 0, 0.004f, 0, 0, 0, 0, 1, 0};
    gles20::SetObjectTransforms(tiny, nullptr, nullptr);
    // Triangle fan as two triangles from the strip order 0 1 2, 0 2 3 is not indexable here: draw
    // arrays of the first three corners.
    gles20::Draw(0, 0, 3);
    EXPECT_EQ(Pixel(mWidth / 2 + 1, mHeight / 2 - 1), (TRGBA{0, 255, 0, 255}));
  }
  link.program.Release();
  texture.Release();
  ps.Release();
  vs.Release();
}

}  // namespace
}  // namespace qoz::test
