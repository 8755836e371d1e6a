// The four shaders made without a file ("Debug", "Simple", "Blit", "Gui"): their variations, the
// variation their pass logic picks for each setting, a rebuild after a context loss, and drawing with
// them on llvmpipe, read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GalFixture.h"
#include "gal/BuiltinShaders.h"
#include "gal/CGeometry.h"
#include "gal/CProgramDesc.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/CShader.h"
#include "numeric/GVec.h"
#include "qot/cmd/Types.h"
#include "qot/modules/Services.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

using gal::CRenderManager;
using gal::CShader;
using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

class BuiltinShaders : public GalApiTest {
 protected:
  void SetUp() override {
    GalApiTest::SetUp();
    ASSERT_TRUE(Manager().CreateDefaults());
  }

  CShader& Shader(CRenderManager::EBuiltinShader which) { return *Manager().GetBuiltinShader(which); }

  template <class T>
  static void Set(CShader& shader, const char* name, const T& value) {
    const gal::Shader::CProperty* property = shader.FindProperty(name);
    ASSERT_NE(property, nullptr) << name;
    shader.GetParams()->SetValue<T>(u32(property->mSlot), value, true);
  }

  // The variation the shader's logic for that pass picks with its current values.
  s32 Choose(const CShader& shader, const char* pass) {
    const s32 index = Manager().FindPass(pass);
    EXPECT_GE(index, 0) << pass;
    if (index < 0 || !((shader.GetPassMask() >> index) & 1u)) return -100;
    gal::CLogicData data;
    data.mBlocks[0] = Manager().GetGlobalParams();
    data.mBlocks[1] = shader.GetParams();
    data.mBlocks[2] = Manager().GetDefaultPrimitiveParams();
    s32 chosen = -7;
    qot::Types::Execute(shader.GetPass(u32(index)).mLogic, dtl::any_ptr(&data), dtl::any_ptr(&chosen));
    return chosen;
  }

  TTextureRef White() { return TTextureRef(Manager().GetDefaultTexture(CRenderManager::kWhite)); }
};

// The render states A to K of the built-in shaders: depth write, depth function, blend mode, alpha
// test, cull face.
struct TState {
  u8 depthWrite;
  u32 depthFunc, blend;
  u8 alphaTest;
  u32 cull;
};
constexpr TState A{1, 4, 4, 0, 0}, B{0, 4, 0, 0, 0}, C{0, 4, 1, 0, 0}, D{1, 4, 4, 1, 0}, E{0, 7, 4, 0, 0},
    F{1, 1, 4, 0, 0}, G{0, 1, 0, 0, 0}, H{0, 1, 1, 0, 0}, I{1, 7, 4, 0, 2}, J{0, 7, 0, 0, 0}, K{0, 7, 1, 0, 0};

TEST_F(BuiltinShaders, EachShaderHoldsItsVariationsInOrder) {
  struct TVariation {
    u32 attributes;
    TState state;
  };
  struct TCase {
    CRenderManager::EBuiltinShader which;
    const char* name;
    std::vector<TVariation> variations;
    std::vector<const char*> properties;
  };
  const u32 P = 0x22, T = 0x62, Copy = 0x42;
  const TCase cases[] = {
      {CRenderManager::kDebug, "Debug",
       {{P, A}, {P, B}, {P, C}, {P, D}, {P, E}, {T, A}, {T, B}, {T, C}, {T, D}, {T, E}},
       {"BlendMode", "DepthMode", "Texture"}},
      {CRenderManager::kSimple, "Simple", {{Copy, F}, {Copy, G}, {Copy, H}}, {"Diffuse", "BlendMode", "BlendType"}},
      {CRenderManager::kBlit, "Blit", {{Copy, I}}, {"Texture"}},
      {CRenderManager::kGui, "Gui", {{T, E}, {T, J}, {T, K}}, {"BlendMode", "Texture"}},
  };
  for (const TCase& c : cases) {
    CShader* shader = Manager().GetBuiltinShader(c.which);
    ASSERT_NE(shader, nullptr) << c.name;
    EXPECT_TRUE(shader->IsLoaded()) << c.name;
    EXPECT_EQ(CShader::Find(c.name), shader) << c.name;
    ASSERT_EQ(shader->GetVariationCount(), c.variations.size()) << c.name;
    for (u32 i = 0; i < c.variations.size(); ++i) {
      const gal::CPixelMode* mode = nullptr;
      const gal::CProgram* program = shader->GetProgram(s32(i), 0, &mode);
      ASSERT_NE(program, nullptr) << c.name << " " << i;
      ASSERT_NE(mode, nullptr) << c.name << " " << i;
      EXPECT_EQ(program->GetAttributeMask(), c.variations[i].attributes) << c.name << " " << i;
      const gal::TPixelMode& m = mode->GetMode();
      const TState& s = c.variations[i].state;
      EXPECT_EQ(m.mDepthWrite, s.depthWrite) << c.name << " " << i;
      EXPECT_EQ(m.mDepthFunc, s.depthFunc) << c.name << " " << i;
      EXPECT_EQ(m.mBlendMode, s.blend) << c.name << " " << i;
      EXPECT_EQ(m.mAlphaTest, s.alphaTest) << c.name << " " << i;
      EXPECT_EQ(m.mCullFace, s.cull) << c.name << " " << i;
      EXPECT_EQ(m.mColorWrite, 1u);
      EXPECT_EQ(m.mStencilEnabled, 0u);
      EXPECT_EQ(m.mStencilFront, gal::TStencilFace());
      EXPECT_EQ(m.mStencilBack, gal::TStencilFace());
      EXPECT_FALSE(shader->GetVariation(i).mDebugOnly);
    }
    // Properties sit in the shader's own block, in the order declared.
    for (u32 i = 0; i < c.properties.size(); ++i) {
      const gal::Shader::CProperty* property = shader->FindProperty(c.properties[i]);
      ASSERT_NE(property, nullptr) << c.name << " " << c.properties[i];
      EXPECT_EQ(property->mTable, u32(gal::Shader::kLocal));
      EXPECT_EQ(property->mSlot, s32(i)) << c.name << " " << c.properties[i];
    }
  }
  // Equal programs are shared: "Debug"'s textured variations and "Gui"'s read "Texture" from slot 2
  // and slot 1 of their blocks, so theirs differ; every variation of one program within a shader is
  // the same program.
  EXPECT_EQ(Shader(CRenderManager::kDebug).GetProgram(5, 0), Shader(CRenderManager::kDebug).GetProgram(9, 0));
  EXPECT_EQ(Shader(CRenderManager::kGui).GetProgram(0, 0), Shader(CRenderManager::kGui).GetProgram(2, 0));

  // Defaults: unsigned 0, the ids "None" and "Modulate", no texture.
  CShader& simple = Shader(CRenderManager::kSimple);
  EXPECT_EQ(simple.GetParams()->GetValue<qot::HashStringNS>(u32(simple.FindProperty("BlendMode")->mSlot)),
            qot::HashStringNS("None"));
  EXPECT_EQ(simple.GetParams()->GetValue<qot::HashStringNS>(u32(simple.FindProperty("BlendType")->mSlot)),
            qot::HashStringNS("Modulate"));
  EXPECT_EQ(simple.GetParams()->GetValue<TTextureRef>(u32(simple.FindProperty("Diffuse")->mSlot)).get(), nullptr);
  CShader& debug = Shader(CRenderManager::kDebug);
  EXPECT_EQ(debug.GetParams()->GetValue<u32>(u32(debug.FindProperty("DepthMode")->mSlot)), 0u);

  // The passes are the render manager's.
  for (const char* pass : {"DiffuseOpaque", "DiffuseBlend", "Blit"}) EXPECT_GE(Manager().FindPass(pass), 0) << pass;
  EXPECT_EQ(simple.GetPassMask(), (1u << Manager().FindPass("DiffuseOpaque")) | (1u << Manager().FindPass("DiffuseBlend")));
  EXPECT_EQ(Shader(CRenderManager::kBlit).GetPassMask(), 1u << Manager().FindPass("Blit"));
}

TEST_F(BuiltinShaders, PassLogicPicksTheVariationOfEachSetting) {
  CShader& debug = Shader(CRenderManager::kDebug);
  struct TDebugCase {
    bool texture;
    u32 blendMode, depthMode;
    s32 variation;
  };
  const TDebugCase debugCases[] = {
      {false, 0, 0, 0}, {false, 0, 1, 4}, {false, 0, 7, 4}, {false, 1, 0, 1}, {false, 1, 1, 1}, {false, 2, 0, 2},
      {false, 3, 0, 3}, {false, 4, 0, -1}, {true, 0, 0, 5}, {true, 0, 1, 9}, {true, 1, 0, 6},  {true, 2, 1, 7},
      {true, 3, 0, 8},  {true, 4, 0, -1}, {true, 0xFFFFFFFFu, 0, -1},
  };
  for (const TDebugCase& c : debugCases) {
    Set<TTextureRef>(debug, "Texture", c.texture ? White() : TTextureRef());
    Set<u32>(debug, "BlendMode", c.blendMode);
    Set<u32>(debug, "DepthMode", c.depthMode);
    EXPECT_EQ(Choose(debug, "DiffuseOpaque"), c.variation)
        << "texture " << c.texture << " blend " << c.blendMode << " depth " << c.depthMode;
  }

  // "None" and "Additive" are ids, compared without regard to case.
  CShader& simple = Shader(CRenderManager::kSimple);
  struct TSimpleCase {
    bool texture;
    const char* blendMode;
    const char* blendType;
    s32 opaque, blend;
  };
  const TSimpleCase simpleCases[] = {
      {false, "None", "Modulate", -1, -1},    {false, "Modulate", "Additive", -1, -1},
      {true, "None", "Modulate", 0, -1},      {true, "none", "Additive", 0, -1},
      {true, "Modulate", "Modulate", -1, 1},  {true, "Modulate", "Burn", -1, 1},
      {true, "Additive", "Additive", -1, 2},  {true, "Whatever", "additive", -1, 2},
  };
  for (const TSimpleCase& c : simpleCases) {
    Set<TTextureRef>(simple, "Diffuse", c.texture ? White() : TTextureRef());
    Set<qot::HashStringNS>(simple, "BlendMode", qot::HashStringNS(c.blendMode));
    Set<qot::HashStringNS>(simple, "BlendType", qot::HashStringNS(c.blendType));
    EXPECT_EQ(Choose(simple, "DiffuseOpaque"), c.opaque) << c.texture << " " << c.blendMode << " " << c.blendType;
    EXPECT_EQ(Choose(simple, "DiffuseBlend"), c.blend) << c.texture << " " << c.blendMode << " " << c.blendType;
  }

  CShader& gui = Shader(CRenderManager::kGui);
  const s32 guiCases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {100, -1}};
  for (const auto& c : guiCases) {
    Set<u32>(gui, "BlendMode", u32(c[0]));
    EXPECT_EQ(Choose(gui, "DiffuseOpaque"), c[1]) << c[0];
  }
  // "Gui" draws whether or not it has a texture; "Blit" always copies.
  EXPECT_EQ(Choose(Shader(CRenderManager::kBlit), "Blit"), 0);
  EXPECT_EQ(Choose(gui, "DiffuseBlend"), -100);
}

TEST_F(BuiltinShaders, TheyAreRebuiltAfterAContextLoss) {
  CShader* debug = &Shader(CRenderManager::kDebug);
  ASSERT_TRUE(Manager().UnloadResources());
  for (u32 i = 0; i < CRenderManager::kBuiltinShaderCount; ++i) {
    CShader* shader = Manager().GetBuiltinShader(CRenderManager::EBuiltinShader(i));
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->IsLoaded());
    EXPECT_EQ(shader->GetVariationCount(), 0u);
  }
  ASSERT_TRUE(Manager().ReloadResources());
  EXPECT_EQ(&Shader(CRenderManager::kDebug), debug);
  EXPECT_TRUE(debug->IsLoaded());
  EXPECT_EQ(debug->GetVariationCount(), 10u);
  Set<TTextureRef>(*debug, "Texture", White());
  Set<u32>(*debug, "DepthMode", 1u);
  EXPECT_EQ(Choose(*debug, "DiffuseOpaque"), 9);
  EXPECT_EQ(Shader(CRenderManager::kSimple).GetVariationCount(), 3u);
}

TEST_F(BuiltinShaders, ALoaderThatCannotBuildLeavesItsShaderUnloaded) {
  // Another kind of resource is not a shader.
  gal::CTexture::TRef texture = gal::CTexture::Create("not a shader", gal::TResourceLoader(), dtl::any(), false);
  EXPECT_FALSE(gal::ReloadShaderGui(texture.get(), dtl::any()));
  // Without a render manager nothing can be built: the shader made with the loader is dropped.
  qot::SetRenderAPI(nullptr);
  CShader::TRef orphan = CShader::Create("Gui without manager", gal::TResourceLoader(&gal::ReloadShaderGui), dtl::any(), true);
  qot::SetRenderAPI(mApi);
  EXPECT_EQ(orphan.get(), nullptr);
  // A loaded shader answers at once.
  EXPECT_TRUE(gal::ReloadShaderBlit(&Shader(CRenderManager::kBlit), dtl::any()));
}

TEST(BuiltinProgramDescriptions, AVariationKeyIsAddedOnce) {
  gal::CProgramDesc description;
  const char pixel[] = "p", vertex[] = "v";
  EXPECT_TRUE(description.AddVariation(0, gal::CProgramDesc::CVariationDesc(pixel, 2, vertex, 2, 0x22)));
  EXPECT_TRUE(description.AddVariation(0x10000, gal::CProgramDesc::CVariationDesc(pixel, 2, vertex, 2, 0x62)));
  EXPECT_FALSE(description.AddVariation(0, gal::CProgramDesc::CVariationDesc(pixel, 2, vertex, 2, 0x42)));
  ASSERT_EQ(description.GetVariationCount(), 2u);
  EXPECT_EQ(description.FindVariation(0)->GetAttributeMask(), 0x22u);
  EXPECT_EQ(description.FindVariation(0x10000)->GetAttributeMask(), 0x62u);
}

// Drawing with a variation of a built-in shader, its values from the shader's block.
class BuiltinShaderDrawing : public BuiltinShaders {
 protected:
  void Draw(const CShader& shader, s32 variation, const gal::CGeometry& quad) {
    const gal::CPixelMode* mode = nullptr;
    gal::CProgram* program = const_cast<gal::CProgram*>(shader.GetProgram(variation, 0, &mode));
    ASSERT_NE(program, nullptr);
    gal::CParams* blocks[3] = {Manager().GetGlobalParams(), shader.GetParams(), Manager().GetDefaultPrimitiveParams()};
    DrawQuad(*program, *mode, blocks, quad);
  }

  // 2 x 2 texels: red, green on the bottom row, blue, white on the top; nearest filtering. Null when
  // it cannot be made.
  static gal::CTexture::TRef Quarters() {
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const gal::gles20::TMipEntry level{texels, texels + sizeof texels};
    gal::CTexture::TRef texture = gal::CTexture::Create("quarters", gal::TResourceLoader(), dtl::any(), false);
    if (!texture->Setup2D(2, 2, 1, 2, 0, 0, 0, 0, 1.0f, &level)) texture.reset();
    return texture;
  }

  void ClearTo(float r, float g, float b) {
    const float colour[4] = {r, g, b, 1};
    gal::gles20::Clear(colour, 1.0f, 0, 7);
  }
};

TEST_F(BuiltinShaderDrawing, BlitCopiesATextureOverTheTarget) {
  gal::CTexture::TRef texture = Quarters();
  ASSERT_TRUE(texture);
  CShader& blit = Shader(CRenderManager::kBlit);
  Set<TTextureRef>(blit, "Texture", TTextureRef(texture.get()));
  ASSERT_EQ(Choose(blit, "Blit"), 0);

  // Clockwise on purpose: the copy culls nothing.
  const TQuadVertex corners[4] = {
      {-1, -1, {}, 0, 0}, {-1, 1, {}, 0, 1}, {1, 1, {}, 1, 1}, {1, -1, {}, 1, 0}};
  gal::CGeometry::TRef quad = MakeQuad(gal::VertexFormat::kPosition | gal::VertexFormat::kTexUV0, corners);
  ClearTo(0, 0, 0);
  Draw(blit, 0, *quad);
  EXPECT_EQ(Pixel(mWidth / 4, mHeight / 4), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 4), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(mWidth / 4, mHeight * 3 / 4), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight * 3 / 4), (TRGBA{255, 255, 255, 255}));
}

// The render target's blit: the "Blit" shader over its own full-screen quad into a target texture,
// which then holds the source's four quarters; the stack and the pass are as they were before.
TEST_F(BuiltinShaderDrawing, RenderTargetBlitCopiesIntoItsDestination) {
  gal::CTexture::TRef texture = Quarters();
  ASSERT_TRUE(texture);
  CShader& blit = Shader(CRenderManager::kBlit);
  Set<TTextureRef>(blit, "Texture", TTextureRef(texture.get()));
  gal::CTexture::TRef destination = Manager().GetTarget(64, 64, 2, 0, 0, 0, 0, 0);
  ASSERT_TRUE(destination);
  gal::CRenderTarget& target = *mApi->GetMainTarget();
  const s32 pass = Manager().FindPass("Blit");
  const GMat3x4<float> identity = GMat3x4<float>::Identity();
  ASSERT_TRUE(target.BeginFrame(0));
  const s32 top = target.GetStack().GetTopIndex();
  auto read = [&](s32 x, s32 y) {
    target.PushState();
    target.SetTargets(destination.get(), nullptr);
    EXPECT_TRUE(target.Validate());
    const TRGBA p = Pixel(x, y);
    target.PopState();
    return p;
  };

  // Clear 1 clears the destination first; clear 0 draws over what is there.
  for (u8 clear : {1, 0}) {
    GLCallLog log;
    ASSERT_TRUE(target.Blit(&blit, blit.GetParams(), pass, destination.get(), clear, identity)) << int(clear);
    EXPECT_EQ(log.Count("glClear"), clear ? 1u : 0u);
    EXPECT_EQ(target.GetStack().GetTopIndex(), top);
    EXPECT_EQ(target.GetCurrentPass(), -1);
    EXPECT_EQ(read(16, 16), (TRGBA{255, 0, 0, 255}));
    EXPECT_EQ(read(48, 16), (TRGBA{0, 255, 0, 255}));
    EXPECT_EQ(read(16, 48), (TRGBA{0, 0, 255, 255}));
    EXPECT_EQ(read(48, 48), (TRGBA{255, 255, 255, 255}));
  }
  // No pass, or no shader: nothing drawn, the stack as it was.
  EXPECT_FALSE(target.Blit(&blit, blit.GetParams(), -1, destination.get(), 1, identity));
  EXPECT_FALSE(target.Blit(nullptr, nullptr, pass, destination.get(), 1, identity));
  EXPECT_EQ(target.GetStack().GetTopIndex(), top);
  target.EndFrame(nullptr);
}

TEST_F(BuiltinShaderDrawing, GuiModulatesVertexColoursByItsTextureAndBlendsAsAsked) {
  CShader& gui = Shader(CRenderManager::kGui);
  Set<TTextureRef>(gui, "Texture", White());
  // Left half: red vertices at half alpha.
  const TQuadVertex left[4] = {
      {-1, -1, {255, 0, 0, 128}, 0, 0}, {0, -1, {255, 0, 0, 128}, 1, 0}, {0, 1, {255, 0, 0, 128}, 1, 1},
      {-1, 1, {255, 0, 0, 128}, 0, 1}};
  gal::CGeometry::TRef quad =
      MakeQuad(gal::VertexFormat::kPosition | gal::VertexFormat::kColor0 | gal::VertexFormat::kTexUV0, left);
  // Over blue, "BlendMode" 0 writes the colour as it is, 1 blends it by its alpha and 2 adds it.
  const struct {
    u32 blendMode;
    u8 r, g, b;
  } cases[] = {{0, 255, 0, 0}, {1, 128, 0, 127}, {2, 128, 0, 255}};
  for (const auto& c : cases) {
    ClearTo(0, 0, 1);
    Set<u32>(gui, "BlendMode", c.blendMode);
    const s32 variation = Choose(gui, "DiffuseOpaque");
    ASSERT_EQ(variation, s32(c.blendMode));
    Draw(gui, variation, *quad);
    const TRGBA drawn = Pixel(mWidth / 4, mHeight / 2);
    EXPECT_NEAR(drawn.r, c.r, 1) << c.blendMode;
    EXPECT_EQ(drawn.g, c.g) << c.blendMode;
    EXPECT_NEAR(drawn.b, c.b, 1) << c.blendMode;
    EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 2), (TRGBA{0, 0, 255, 255})) << c.blendMode;
  }
  // The texture multiplies: black gives black whatever the vertices say.
  Set<TTextureRef>(gui, "Texture", TTextureRef(Manager().GetDefaultTexture(CRenderManager::kBlack)));
  Set<u32>(gui, "BlendMode", 0u);
  ClearTo(0, 0, 1);
  Draw(gui, 0, *quad);
  EXPECT_EQ(Pixel(mWidth / 4, mHeight / 2), (TRGBA{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qoz::test
