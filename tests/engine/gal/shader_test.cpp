// Shader logic commands and shaders: descriptions with their properties, pixel modes, passes and
// variations, their refusals, and a shader drawing pixels that are read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GalFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/Stats.h"
#include "numeric/GColor.h"
#include "qot/cmd/Types.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::test {
namespace {

using gal::CShader;

// One line each: a resource text string turns a backslash and a letter into the letter.
const char* const kVertex =
    "uniform mat4 g_mObj2World; "
    "uniform mat4 g_mWorld2View;"
    "attribute vec3 g_vPosData;"
    "void main() { gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }";
const char* const kTint =
    "precision mediump float;"
    "uniform vec4 g_vTint;"
    "void main() { gl_FragColor = g_vTint; }";

std::string Program(const char* variation = "plain") {
  return std::string("{ .Properties [ \"Tint\" ] .Variations { .") + variation + " { .VS \"" + kVertex + "\" .FS \"" +
         kTint + "\" .Streams [ \"g_vPosData\" ] } } }";
}

class Shaders : public GalLogicTest {
 protected:
  res::CRes& Parse(const std::string& text) {
    mDocs.emplace_back(new res::CRes());
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, *mDocs.back())) << text;
    return *mDocs.back();
  }
  // A description of the gles20 profile with the given entries.
  static std::string Description(const std::string& profile) { return "{ .Profiles { .gles20 { " + profile + " } } }"; }
  CShader::TRef Load(const std::string& text, bool* ok = nullptr) {
    CShader::TRef shader =
        CShader::Create("shader", gal::TResourceLoader(&CShader::DescriptionLoader), dtl::any(resLock(&Parse(text))),
                        false);
    const bool loaded = shader->Load();
    if (ok) *ok = loaded;
    else EXPECT_TRUE(loaded) << text;
    return shader;
  }

  // Compiles a logic text against the three blocks; the answer of the compile.
  bool Compile(const std::string& text, qot::Types::TProgram& out, gal::CParams* local) {
    gal::CLogicData context;
    context.mBlocks[0] = Manager().GetGlobalParams();
    context.mBlocks[1] = local;
    context.mBlocks[2] = Manager().GetDefaultPrimitiveParams();
    Manager().GetCompilerData() = gal::CCompilerData();
    return Manager().GetCommandSet().CompileProgram(resLock(&Parse(text)), dtl::any_ptr(&context), out);
  }
  static s32 Run(const qot::Types::TProgram& program, gal::CLogicData& data) {
    s32 result = -7;
    qot::Types::Execute(program, dtl::any_ptr(&data), dtl::any_ptr(&result));
    return result;
  }

  std::vector<std::unique_ptr<res::CRes>> mDocs;
};

TEST_F(Shaders, LogicCommandsCompileAndRunAsTheirRulesSay) {
  gal::CParams::TRef local(gal::CParams::Create());
  local->Add<float>("Gloss", 5.0f, true);
  local->Add<u32>("Mode", 2u, true);
  local->Add<GVec3<float>>("Offset", GVec3<float>(0, 0, 0), true);
  local->Add<dtl::CRefPtrConst<gal::CTexture>>("Diffuse", nullptr, true);
  gal::CLogicData data;
  data.mBlocks[0] = Manager().GetGlobalParams();
  data.mBlocks[1] = local.get();
  data.mBlocks[2] = Manager().GetDefaultPrimitiveParams();

  struct TCase {
    const char* text;
    s32 result;
  };
  const TCase runs[] = {
      {"[ ( SelectLOD ( Get Gloss ) 1.0 [ ( Return +1 ) ] 10.0 [ ( Return +2 ) ] [ ( Return +3 ) ] ) ]", 2},
      {"[ ( If ( Eq ( Get Mode ) 2 ) [ ( Return +4 ) ] ) ]", 4},
      {"[ ( If ( HasTexture ( Get Diffuse ) ) [ ( Return +1 ) ] ) ( Return +0 ) ]", 0},
      {"[ ( If ( HasSemantics Normal ) [ ( Return +1 ) ] ) ]", 1},
      {"[ ( If ( HasSemantics [ Normal ] ) [ ( Return +1 ) ] ) ( Return +0 ) ]", 0},
      {"[ ( If ( HasSemantics [ Position TexUV0 ] ) [ ( Return +1 ) ] ) ( Return +0 ) ]", 1},
      {"[ ( If ( HasSemantics 66 ) [ ( Return +1 ) ] ) ( Return +0 ) ]", 1},
      {"[ ( If ( Gt ( Get LOD 2 ) 0.5 ) [ ( Return +1 ) ] ) ( Return +9 ) ]", 9},
  };
  data.mVertexFormat = 0x42;
  for (const TCase& c : runs) {
    qot::Types::TProgram program;
    ASSERT_TRUE(Compile(c.text, program, local.get())) << c.text;
    EXPECT_EQ(Run(program, data), c.result) << c.text;
  }
  // "Get" records what it reads: slot 2 of block 0 would be bit 2 of word 0.
  qot::Types::TProgram reads;
  ASSERT_TRUE(Compile("[ ( If ( Eq ( Get Mode ) 2 ) [ ( Return +4 ) ] ) ( If ( Gt ( Get LOD 2 ) 0.5 ) [ ] ) ]", reads,
                      local.get()));
  EXPECT_EQ(Manager().GetCompilerData().mMasks[1], 0b10u);
  EXPECT_EQ(Manager().GetCompilerData().mMasks[2], 0b1u);

  // The value at a threshold is not below it: the default runs.
  local->SetValue<float>(0, 10.0f, false);
  qot::Types::TProgram lod;
  ASSERT_TRUE(Compile(runs[0].text, lod, local.get()));
  EXPECT_EQ(Run(lod, data), 3);

  for (const char* bad : {"( Get Offset )", "( Get Missing )", "( Get Gloss 3 )", "( Get Gloss 1 2 )",
                          "( SelectLOD ( Get Gloss ) 1 [ ] [ ] )", "( SelectLOD ( Get Gloss ) 1.0 [ ] )",
                          "( HasSemantics [ SkinRot ] )", "( HasSemantics 1 2 )", "( HasTexture ( Get Gloss ) )",
                          "( AddVariation 3 )", "( IsValid ( Get Diffuse ) )", "( Set Gloss 1.0 )"}) {
    qot::Types::TProgram program;
    EXPECT_FALSE(Compile(bad, program, local.get())) << bad;
  }

  // Variation requests: negative values and values past the 1024 bits are not written.
  qot::Types::TProgram requests;
  ASSERT_TRUE(Compile("[ ( AddVariation +5 ) ( AddVariation -1 ) ( AddVariation +1023 ) ( AddVariation +1024 ) "
                      "( AddVariation +70000 ) ]",
                      requests, local.get()));
  data.ClearVariationRequests();
  Run(requests, data);
  EXPECT_TRUE(data.IsVariationRequested(5));
  EXPECT_TRUE(data.IsVariationRequested(1023));
  u32 set = 0;
  for (u32 i = 0; i < gal::CLogicData::kVariationRequestBits; ++i) set += data.IsVariationRequested(i) ? 1 : 0;
  EXPECT_EQ(set, 2u);

  // HasAlpha of a texture follows its format.
  gal::CTexture::TRef rgb = gal::CTexture::Create("rgb", gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(rgb->Setup2D(2, 2, 1, 1, 0, 0, 0, 0, 1.0f, nullptr));
  local->SetValue<dtl::CRefPtrConst<gal::CTexture>>(3, rgb.get(), false);
  qot::Types::TProgram alpha;
  ASSERT_TRUE(Compile("[ ( If ( HasAlpha ( Get Diffuse ) ) [ ( Return +1 ) ] ) ( Return +0 ) ]", alpha, local.get()));
  EXPECT_EQ(Run(alpha, data), 0);
  gal::CTexture::TRef rgba = gal::CTexture::Create("rgba", gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(rgba->Setup2D(2, 2, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));
  local->SetValue<dtl::CRefPtrConst<gal::CTexture>>(3, rgba.get(), false);
  EXPECT_EQ(Run(alpha, data), 1);
}

TEST_F(Shaders, AnEmptyProfileLoadsWithoutPasses) {
  CShader::TRef shader = Load(Description(".PixelModes { } .Variations [ ] .Passes { } .Programs { }"));
  EXPECT_TRUE(shader->IsLoaded());
  EXPECT_EQ(shader->GetPassMask(), 0u);
  EXPECT_EQ(shader->GetVariationCount(), 0u);
  EXPECT_EQ(shader->GetProgram(0, 0), nullptr);
}

TEST_F(Shaders, AShaderWhoseFirstVariationIsUnusedDrawsWithItsSecond) {
  const std::string text = Description(
      ".Properties [ [ \"Tint\" \"color\" 1 [ 0.0 1.0 0.0 1.0 ] ] [ \"Tint\" \"color\" 1 ] [ \"Spare\" \"vec3\" 0 ] ]"
      " .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
      " .Variations [ [ Missing Nowhere ] [ Flat Opaque ] ]"
      " .Passes { .Main [ ( Return 1 ) ] }"
      " .Programs { .Flat " + Program() + " }");
  CShader::TRef shader = Load(text);
  ASSERT_TRUE(shader->IsLoaded());
  const s32 pass = Manager().FindPass("Main");
  ASSERT_GE(pass, 0);
  EXPECT_EQ(shader->GetPassMask(), 1u << pass);
  ASSERT_EQ(shader->GetVariationCount(), 2u);
  EXPECT_EQ(shader->GetProgram(0, 0), nullptr);
  const gal::CPixelMode* mode = nullptr;
  const gal::CProgram* program = shader->GetProgram(1, 2, &mode);
  ASSERT_NE(program, nullptr);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetMode().mCullFace, 2u);
  EXPECT_EQ(shader->GetProgram(1, 4), nullptr);
  EXPECT_EQ(shader->GetProgram(2, 0), nullptr);
  EXPECT_EQ(shader->GetProgram(-1, 0), nullptr);
  EXPECT_EQ(shader->GetRequiredVertexFormat(), 1u << 1);
  EXPECT_NE(shader->FindProperty("Spare"), nullptr);

  // The logic picks the variation; the program draws a quad over the left half, tinted by the property.
  qot::Types::TProgram logic = shader->GetPass(u32(pass)).mLogic;
  gal::CLogicData data;
  data.mBlocks[1] = shader->GetParams();
  s32 chosen = -1;
  qot::Types::Execute(logic, dtl::any_ptr(&data), dtl::any_ptr(&chosen));
  ASSERT_EQ(chosen, 1);
  gal::CProgram* drawing = const_cast<gal::CProgram*>(shader->GetProgram(chosen, 0));
  const TQuadVertex corners[4] = {{-1, -1, {}, 0, 0}, {0, -1, {}, 0, 0}, {0, 1, {}, 0, 0}, {-1, 1, {}, 0, 0}};
  gal::CGeometry::TRef quad = MakeQuad(gal::VertexFormat::kPosition, corners);

  const float black[4] = {0, 0, 0, 1};
  gal::gles20::Clear(black, 1.0f, 0, 7);
  gal::CParams* blocks[3] = {Manager().GetGlobalParams(), shader->GetParams(), Manager().GetDefaultPrimitiveParams()};
  DrawQuad(*drawing, *mode, blocks, *quad);
  EXPECT_EQ(Pixel(mWidth / 4, mHeight / 2), (TRGBA{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(mWidth * 3 / 4, mHeight / 2), (TRGBA{0, 0, 0, 255}));
}

TEST_F(Shaders, DebugPassesAndAlphaTestPickTheirVariationsAndPrograms) {
  const std::string alphaPrograms = "{ .Properties [ \"Tint\" ] .Variations { "
                                    ".plain_alphatest { .VS \"" + std::string(kVertex) + "\" .FS \"" + kTint +
                                    "\" .Streams [ \"g_vPosData\" ] } "
                                    ".o2w_alphatest { .VS \"" + kVertex + "\" .FS \"" + kTint + "\" .Streams [ ] } "
                                    ".rigid_alphatest { .VS \"" + kVertex + "\" .FS \"" + kTint + "\" .Streams [ ] } "
                                    ".skinning_alphatest { .VS \"" + kVertex + "\" .FS \"" + kTint + "\" .Streams [ ] } } }";
  const std::string profile =
      ".Properties [ [ \"Tint\" \"color\" 1 ] ] .PixelModes { .Cut { .AlphaTest true } .Plain { } }"
      " .Variations [ [ Cutout Cut ] [ Flat Plain ] ] .Passes { .Main [ ( Return 0 ) ] .DebugView [ ( Return 1 ) ] }"
      " .Programs { .Cutout " + alphaPrograms + " .Flat " + Program() + " }";
  CShader::TRef shader = Load(Description(profile));
  // Debug passes are skipped by default: variation 1 is never built.
  EXPECT_EQ(shader->GetVariationCount(), 1u);
  for (u32 key = 0; key < 4; ++key) EXPECT_NE(shader->GetProgram(0, key), nullptr) << key;

  gal::Stats().mDebugPasses = 1;
  CShader::TRef debug = Load(Description(profile + " .DebugMode [ Wire ]"));
  gal::Stats().mDebugPasses = 0;
  ASSERT_EQ(debug->GetVariationCount(), 2u);
  EXPECT_TRUE(debug->GetVariation(1).mDebugOnly);
  EXPECT_FALSE(debug->GetVariation(0).mDebugOnly);
  EXPECT_NE(Manager().FindPass("DebugView"), -1);
  ASSERT_EQ(Manager().GetDebugModes().size(), 1u);
  // Only the variation that is not debug-only counts: its first program reads the position stream.
  const_cast<gal::CProgram*>(debug->GetProgram(0, 0))->Link();
  EXPECT_EQ(debug->GetRequiredVertexFormat(), 1u << 1);

  // The same programs behind a pixel mode without alpha test: keys 0 to 3 are not there.
  std::string noAlpha = profile;
  noAlpha.replace(noAlpha.find(".AlphaTest true"), 15, ".AlphaTest false");
  bool ok = true;
  CShader::TRef refused = Load(Description(noAlpha), &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(refused->IsLoaded());
}

// Ids keep the first spelling met: once the pixel-mode key "AlphaTest" is known, a variation named
// "alphatest" reads back with that spelling and must still key as the alpha-tested one.
TEST_F(Shaders, AnAlphatestVariationIsFoundWhateverSpellingItsNameReadsBackWith) {
  const qot::HashStringNS known("AlphaTest");
  // Every transform kind with and without alpha test; the alpha-tested ones discard and read TexUV0.
  const std::string cutout = "precision mediump float; uniform vec4 g_vTint;"
                             "void main() { if (g_vTint.a < 0.5) discard; gl_FragColor = g_vTint; }";
  std::string programs = "{ .Properties [ \"Tint\" ] .Variations { ";
  for (const char* name : {"default", "o2w", "rigid", "skinning", "alphatest", "o2w_alphatest", "rigid_alphatest",
                           "skinning_alphatest"}) {
    const bool cut = std::strstr(name, "alphatest") != nullptr;
    programs += std::string(".") + name + " { .VS \"" + kVertex + "\" .FS \"" + (cut ? cutout : kTint) +
                "\" .Streams [ \"g_vPosData\" " + (cut ? "\"g_vTexUV0Data\" " : "") + "] } ";
  }
  programs += "} }";
  CShader::TRef shader = Load(Description(
      ".Properties [ [ \"Tint\" \"color\" 1 ] ] .PixelModes { .Cut { .AlphaTest true } .Plain { .AlphaTest false } }"
      " .Variations [ [ Cutout Cut ] [ Flat Plain ] ] .Passes { .Main [ ( Return 0 ) ] .Other [ ( Return 1 ) ] }"
      " .Programs { .Cutout " + programs + " .Flat " + programs + " }"));
  ASSERT_TRUE(shader->IsLoaded());
  ASSERT_EQ(shader->GetVariationCount(), 2u);
  const u32 position = 1u << 1, uv = 1u << 6;
  for (u32 kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    const gal::CProgram* cut = shader->GetProgram(0, kind);
    const gal::CProgram* plain = shader->GetProgram(1, kind);
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(cut->GetAttributeMask(), position | uv);
    EXPECT_EQ(plain->GetAttributeMask(), position);
  }
}

TEST_F(Shaders, PropertiesKeepTheirFirstDeclarationAndBlocksTheirValues) {
  const s32 before = Manager().GetGlobalParams()->Find<float>("Exposure");
  EXPECT_LT(before, 0);
  CShader::TRef first = Load(Description(
      ".Properties [ [ \"Exposure\" \"float\" 0 2.5 ] [ \"Exposure\" \"float\" 0 9.0 ] [ \"Count\" \"Unsigned\" 1 7 ]"
      " [ \"Name\" \"StrId\" 1 Stone ] [ \"Basis\" \"mat3x3\" 2 ] ]"
      " .PixelModes { } .Variations [ ] .Passes { } .Programs { }"));
  const s32 slot = Manager().GetGlobalParams()->Find<float>("Exposure");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Manager().GetGlobalParams()->GetValue<float>(u32(slot)), 2.5f);
  const gal::Shader::CProperty* count = first->FindProperty("Count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(first->GetParams()->GetValue<u32>(u32(count->mSlot)), 7u);
  EXPECT_EQ(first->GetParams()->GetValue<qot::HashStringNS>(u32(first->FindProperty("Name")->mSlot)),
            qot::HashStringNS("Stone"));
  EXPECT_EQ(first->GetPropertyMask(1), 0b11u);
  // A second shader declaring the shared parameter again leaves the block's value as it is.
  CShader::TRef second = Load(Description(".Properties [ [ \"Exposure\" \"float\" 0 4.0 ] ] .PixelModes { }"
                                          " .Variations [ ] .Passes { } .Programs { }"));
  EXPECT_EQ(Manager().GetGlobalParams()->GetValue<float>(u32(slot)), 2.5f);
}

TEST_F(Shaders, MalformedDescriptionsAreRefusedAndLeaveTheShaderUnloaded) {
  const std::string rest = " .PixelModes { } .Variations [ ] .Passes { } .Programs { }";
  const std::string flat = " .Programs { .Flat " + Program() + " }";
  struct TCase {
    const char* what;
    std::string text;
  };
  const TCase cases[] = {
      {"no profiles", "{ .Other { } }"},
      {"no gles20 profile", "{ .Profiles { .dx11 { } } }"},
      {"an unknown type", Description(".Properties [ [ \"A\" \"vec5\" 1 ] ]" + rest)},
      {"a table past 2", Description(".Properties [ [ \"A\" \"float\" 3 ] ]" + rest)},
      {"a name again with another type", Description(".Properties [ [ \"A\" \"float\" 1 ] [ \"A\" \"vec2\" 1 ] ]" + rest)},
      {"no pixel modes", Description(".Variations [ ] .Passes { } .Programs { }")},
      {"a bad render state", Description(".PixelModes { .M { .CullFace Sideways } } .Variations [ ] .Passes { } .Programs { }")},
      {"no variations", Description(".PixelModes { } .Passes { } .Programs { }")},
      {"no passes", Description(".PixelModes { } .Variations [ ] .Programs { }")},
      {"no programs", Description(".PixelModes { } .Variations [ ] .Passes { }")},
      {"a logic that does not compile", Description(".PixelModes { } .Variations [ ] .Passes { .Main [ ( Get Nothing ) ] } .Programs { }")},
      {"a returned variation without its program", Description(".PixelModes { .M { } } .Variations [ [ Gone M ] ] .Passes { .Main [ ( Return 0 ) ] } .Programs { }")},
      {"a returned variation without its pixel mode", Description(".PixelModes { } .Variations [ [ Flat M ] ] .Passes { .Main [ ( Return 0 ) ] }" + flat)},
      {"a returned index past the variations", Description(".PixelModes { .M { } } .Variations [ [ Flat M ] ] .Passes { .Main [ ( Return 1 ) ] }" + flat)},
      {"a returned index past 2208", Description(".PixelModes { .M { } } .Variations [ [ Flat M ] ] .Passes { .Main [ ( Return 2208 ) ] }" + flat)},
      {"a Texture2D described inline", Description(".Properties [ [ \"Glow\" \"Texture2D\" 1 { .Size 16 } ] ]" + rest)},
  };
  for (const TCase& c : cases) {
    bool ok = true;
    CShader::TRef shader = Load(c.text, &ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(shader->IsLoaded()) << c.what;
    EXPECT_EQ(shader->GetVariationCount(), 0u) << c.what;
    EXPECT_EQ(shader->GetPassMask(), 0u) << c.what;
  }
  // A variation no pass returns may name a program that is not there, and index 2207 is in bounds.
  bool ok = false;
  std::string wide = ".PixelModes { .M { } } .Variations [ ";
  for (int i = 0; i < 2207; ++i) wide += "[ Gone M ] ";
  wide += "[ Flat M ] ] .Passes { .Main [ ( Return 2207 ) ] }" + flat;
  CShader::TRef last = Load(Description(wide), &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(last->GetProgram(2207, 0), nullptr);
}

}  // namespace
}  // namespace qoz::test
