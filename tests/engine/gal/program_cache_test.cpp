// Shared state objects: pixel modes, shader sources, program descriptions and their variations, the
// program cache with its parameter bindings, and the log of programs that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "GalFixture.h"
#include "engine/sal/TempDir.h"
#include "gal/CParams.h"
#include "gal/CPixelMode.h"
#include "gal/CProgram.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/Stats.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "support/GLCallLog.h"

namespace qoz::test {
namespace {

using gal::CProgram;
using gal::CProgramDesc;

const char* const kVertex =
    "uniform mat4 g_mObj2World;\n"
    "uniform mat4 g_mWorld2View;\n"
    "attribute vec3 g_vPosData;\n"
    "void main() { gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\n";
const char* const kTintPixel =
    "precision mediump float;\n"
    "uniform vec4 g_vTint;\n"
    "uniform vec2 g_vMainTextureSize;\n"
    "void main() { gl_FragColor = g_vTint * g_vMainTextureSize.x; }\n";

CProgramDesc::CVariationDesc Variation(const char* pixel, const char* vertex = kVertex) {
  return CProgramDesc::CVariationDesc(pixel, u32(std::strlen(pixel) + 1), vertex, u32(std::strlen(vertex) + 1), 1u << 1);
}

using ProgramCache = GalApiTest;

TEST_F(ProgramCache, PixelModesAreSharedByValueAndTheirIdsReused) {
  gal::TPixelMode a, b, c, d;
  b.mDepthWrite = 0;
  c.mBlendMode = 1;
  d.mCullFace = 2;
  gal::CPixelMode::TRef first = gal::CPixelMode::FindOrCreate(a);
  EXPECT_EQ(gal::CPixelMode::FindOrCreate(a).get(), first.get());
  gal::CPixelMode::TRef second = gal::CPixelMode::FindOrCreate(b);
  gal::CPixelMode::TRef third = gal::CPixelMode::FindOrCreate(c);
  EXPECT_NE(second.get(), first.get());
  const u32 id = second->GetId();
  EXPECT_NE(third->GetId(), id);
  second.reset();
  EXPECT_EQ(gal::CPixelMode::FindOrCreate(d)->GetId(), id);
}

TEST_F(ProgramCache, EqualSourcesShareOneProgramCompiledOnce) {
  const char* text = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
  const u32 length = u32(std::strlen(text) + 1);
  gal::CPixelProgram::TRef a = gal::CPixelProgram::FindOrCreate(text, length);
  const std::string copy(text);
  gal::CPixelProgram::TRef b = gal::CPixelProgram::FindOrCreate(copy.c_str(), length);
  EXPECT_EQ(a.get(), b.get());
  // The same bytes as a vertex source are another program.
  EXPECT_NE(static_cast<const void*>(gal::CVertexProgram::FindOrCreate(text, length).get()),
            static_cast<const void*>(a.get()));
  GLCallLog log;
  EXPECT_EQ(a->Compile(), 1);
  EXPECT_EQ(b->Compile(), 1);
  EXPECT_EQ(log.Count("glCompileShader"), 1u);
  // A source that does not compile answers 0 every time without trying again.
  gal::CPixelProgram::TRef bad = gal::CPixelProgram::FindOrCreate("void main() { oops }", 21);
  EXPECT_EQ(bad->Compile(), 0);
  EXPECT_EQ(bad->Compile(), 0);
  EXPECT_EQ(log.Count("glCompileShader"), 2u);
}

TEST(VariationKeys, NamesGiveTransformKindAndAlphaTest) {
  struct TCase {
    const char* name;
    u32 key;
  };
  const TCase cases[] = {{"plain", 0},          {"o2w", 1},
                         {"rigid", 2},          {"skinning", 3},
                         {"alphatest", 0x10000}, {"skinning_o2w_alphatest", 0x10001},
                         {"rigid_skinning", 2}, {"RIGID", 2},
                         {"AlphaTest", 0x10000}, {"Skinning_O2W_AlphaTest", 0x10001}};
  for (const TCase& c : cases) EXPECT_EQ(gal::VariationKeyFromName(c.name), c.key) << c.name;
  // Equal low bits: the key without alpha test comes first.
  gal::TVariationLess less;
  EXPECT_TRUE(less(0x10000, 3));
  EXPECT_TRUE(less(0x10002, 3));
  EXPECT_TRUE(less(2, 0x10002));
  EXPECT_EQ(gal::GetDefaultTextureIndex("Checker"), 5u);
  EXPECT_EQ(gal::GetDefaultTextureIndex("Sparkle"), 1u);
}

TEST(ProgramDescs, DescriptionsKeepTheFirstOfEqualKeysAndFindOnlyWhatIsThere) {
  qot::CHStrMgr::Init();
  {
    const std::string text =
        "{ .Properties [ \"Tint\" \"Alpha\" \"Tint\" ] .Variations {"
        " .rigid { .VS \"v1\" .FS \"f1\" .Streams [ \"g_vPosData\" \"g_vBones\" \"G_VPOSDATA\" ] }"
        " .rigid_too { .VS \"v2\" .FS \"f2\" .Streams [ ] }"
        " .skinning { .VS [!1 763300 ] .FS \"f3\" .Streams [ ] } } }";
    res::CRes doc;
    qot::CMemInputStream in(text.data(), u32(text.size()));
    ASSERT_TRUE(res::ParseTextToRes(&in, doc));
    CProgramDesc desc;
    ASSERT_TRUE(desc.LoadDescription(resLock(&doc)));
    ASSERT_EQ(desc.GetNames().size(), 2u);
    EXPECT_STREQ(desc.GetNames()[0].GetText(), "Alpha");
    EXPECT_EQ(desc.GetVariationCount(), 2u);
    const CProgramDesc::CVariationDesc* rigid = desc.FindVariation(2);
    ASSERT_NE(rigid, nullptr);
    EXPECT_STREQ(rigid->GetVertexSource(), "v1");
    EXPECT_EQ(rigid->GetVertexLength(), 3u);
    EXPECT_EQ(rigid->GetAttributeMask(), (1u << 1) | (1u << 8) | (1u << 13));
    EXPECT_EQ(desc.FindVariation(3)->GetVertexLength(), 3u);
    // Among several variations a missing key finds none.
    EXPECT_EQ(desc.FindVariation(0), nullptr);
    EXPECT_EQ(desc.FindVariation(0x10002), nullptr);

    CProgramDesc single;
    single.AddVariation(0x10003, Variation("f"));
    EXPECT_NE(single.FindVariation(0), nullptr);
    EXPECT_FALSE(single.AddVariation(0x10003, Variation("g")));

    for (const char* bad : {"{ .Properties [ \"A\" ] }", "{ .Variations { .rigid { .VS \"v\" .Streams [ ] } } }",
                            "{ .Variations { .rigid { .VS \"v\" .FS \"\" .Streams [ ] } } }",
                            "{ .Variations { .rigid { .VS \"v\" .FS \"f\" } } }"}) {
      res::CRes badDoc;
      qot::CMemInputStream badIn(bad, u32(std::strlen(bad)));
      ASSERT_TRUE(res::ParseTextToRes(&badIn, badDoc));
      CProgramDesc d;
      EXPECT_FALSE(d.LoadDescription(resLock(&badDoc))) << bad;
    }
  }
  qot::CHStrMgr::Shutdown();
}

TEST_F(ProgramCache, ProgramsAreSharedUntilTheirParametersMove) {
  gal::CParams& local = *gal::CParams::Create();
  gal::CParams::TRef hold(&local);
  const s32 tint = local.Add<GVec4<float>>("Tint", GVec4<float>(1, 0, 0, 1), true);
  const s32 size = local.Add<GVec2<float>>("MainTextureSize", GVec2<float>(0, 0), true);
  Manager().SetParamInfo("Tint", 1, tint, 5);
  Manager().SetParamInfo("MainTextureSize", 1, size, 3);
  CProgramDesc desc;
  desc.AddName("Tint");
  desc.AddName("MainTextureSize");
  desc.AddName("Unread");
  Manager().SetParamInfo("Unread", 0, 0, 2);
  desc.AddVariation(0, Variation(kTintPixel));

  CProgram::TRef program = CProgram::FindOrCreate(&Manager(), desc, 0);
  ASSERT_TRUE(program);
  EXPECT_EQ(CProgram::FindOrCreate(&Manager(), desc, 3).get(), program.get());
  EXPECT_EQ(program->GetPropertyCount(), 3u);
  EXPECT_EQ(program->GetUsedMask(0), 1u);
  EXPECT_FALSE(program->IsLinked());
  program->Link();
  ASSERT_TRUE(program->IsLinked());
  // "Unread" is not in the source: it goes, and block 0 no longer counts its slot.
  EXPECT_EQ(program->GetPropertyCount(), 2u);
  EXPECT_EQ(program->GetUsedMask(0), 0u);
  EXPECT_EQ(program->GetUsedMask(1), 0b11u);
  // "MainTextureSize" without any 2D texture parameter: there is no main texture and it reads (0, 0).
  EXPECT_EQ(program->GetMainTexture(), CProgram::kNoMainTexture);
  gal::CParams* blocks[3] = {Manager().GetGlobalParams(), &local, Manager().GetDefaultPrimitiveParams()};
  const void* values[3] = {};
  u32 crc = 0xFFFFFFFFu;
  ASSERT_TRUE(program->GatherValues(blocks, values, crc));
  const GVec2<float>* gathered = static_cast<const GVec2<float>*>(values[program->GetMainTextureSizeProperty()]);
  ASSERT_NE(gathered, nullptr);
  EXPECT_EQ(gathered->x, 0.0f);
  EXPECT_EQ(gathered->y, 0.0f);
  const u32 first = crc;
  crc = 0xFFFFFFFFu;
  local.SetValue<GVec4<float>>(u32(tint), GVec4<float>(0, 1, 0, 1), false);
  program->GatherValues(blocks, values, crc);
  EXPECT_NE(crc, first);

  // The parameter moves to another slot: the next request builds another program.
  Manager().SetParamInfo("Tint", 1, 7, 5);
  CProgram::TRef moved = CProgram::FindOrCreate(&Manager(), desc, 0);
  ASSERT_TRUE(moved);
  EXPECT_NE(moved.get(), program.get());
  Manager().SetParamInfo("Tint", 1, tint, 5);
  EXPECT_EQ(CProgram::FindOrCreate(&Manager(), desc, 0).get(), program.get());
}

TEST_F(ProgramCache, TheMainTextureGivesItsSize) {
  const char* pixel =
      "precision mediump float;\n"
      "uniform sampler2D g_sColoredMipmap;\n"
      "uniform sampler2D g_sDiffuse;\n"
      "uniform vec2 g_vMainTextureSize;\n"
      "void main() { gl_FragColor = texture2D(g_sDiffuse, g_vMainTextureSize) + texture2D(g_sColoredMipmap, "
      "vec2(0.0)); }\n";
  gal::CParams::TRef local(gal::CParams::Create());
  const s32 mip = local->Add<dtl::CRefPtrConst<gal::CTexture>>("ColoredMipmap", nullptr, true);
  const s32 diffuse = local->Add<dtl::CRefPtrConst<gal::CTexture>>("Diffuse", nullptr, true);
  const s32 size = local->Add<GVec2<float>>("MainTextureSize", GVec2<float>(0, 0), true);
  Manager().SetParamInfo("ColoredMipmap", 1, mip, 0);
  Manager().SetParamInfo("Diffuse", 1, diffuse, 0);
  Manager().SetParamInfo("MainTextureSize", 1, size, 3);
  gal::CTexture::TRef texture = gal::CTexture::Create("diffuse", gal::TResourceLoader(), dtl::any(), false);
  ASSERT_TRUE(texture->Setup2D(8, 4, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));
  local->SetValue<dtl::CRefPtrConst<gal::CTexture>>(u32(diffuse), texture.get(), true);
  CProgramDesc desc;
  desc.AddName("ColoredMipmap");
  desc.AddName("Diffuse");
  desc.AddName("MainTextureSize");
  desc.AddVariation(0, Variation(pixel));
  CProgram::TRef program = CProgram::FindOrCreate(&Manager(), desc, 0);
  ASSERT_TRUE(program);
  program->Link();
  ASSERT_TRUE(program->IsLinked());
  EXPECT_EQ(program->GetMainTexture(), 1);
  gal::CParams* blocks[3] = {Manager().GetGlobalParams(), local.get(), Manager().GetDefaultPrimitiveParams()};
  const void* values[3] = {};
  u32 crc = 0;
  ASSERT_TRUE(program->GatherValues(blocks, values, crc));
  EXPECT_EQ(values[1], &texture->GetHandle());
  const GVec2<float>* gathered = static_cast<const GVec2<float>*>(values[2]);
  EXPECT_EQ(gathered->x, 8.0f);
  EXPECT_EQ(gathered->y, 4.0f);
}

TEST_F(ProgramCache, AProgramThatFailsToLinkIsLoggedWithBothSources) {
  TempDir dir;
  std::filesystem::create_directories(dir / "save");
  ASSERT_TRUE(qot::io::SetBasePath(qot::io::CPath::Normalize(dir.Path().c_str())));
  gal::Stats().mLogInvalidPrograms = 1;
  CProgramDesc desc;
  const char* pixel = "void main() { not glsl }";
  desc.AddVariation(0, Variation(pixel));
  CProgram::TRef program = CProgram::FindOrCreate(&Manager(), desc, 0);
  ASSERT_TRUE(program);
  program->Link();
  gal::Stats().mLogInvalidPrograms = 0;
  EXPECT_FALSE(program->IsValid());
  const void* values[1];
  u32 crc = 0;
  gal::CParams* blocks[3] = {};
  EXPECT_FALSE(program->GatherValues(blocks, values, crc));
  std::ifstream in(dir / "save/invalid_programs.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string stars(78, '*');
  const std::string expected = "\n" + stars + "\nVS" + std::string(76, ' ') + "\n" + stars + "\n" + kVertex + "\n" +
                               stars + "\nPS" + std::string(76, ' ') + "\n" + stars + "\n" + pixel;
  EXPECT_EQ(log, expected);
  // A program linked again changes nothing and writes nothing more.
  program->Link();
  std::ifstream again(dir / "save/invalid_programs.log", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), expected);
  qot::io::SetBasePath(qot::io::CPath());
}

}  // namespace
}  // namespace qoz::test
