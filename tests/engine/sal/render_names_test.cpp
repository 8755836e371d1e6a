// The texture and shader setting names: both directions of every table, their defaults for names
// they do not hold, and the pixel-mode descriptor.
#include <gtest/gtest.h>

#include <string>

#include "sal/render_names.h"

namespace {
using namespace qoz;
using namespace qoz::sal;

TEST(SalRenderNames, PixelFormatsBothWays) {
  const char* const names[] = {"Unknown",    "R8G8B8",      "R8G8B8A8",   "R4G4B4A4",          "R5G6B5",
                               "R32FG32FB32F", "Z16",       "Z32",        "DXT1_RGB",          "DXT1_RGBA",
                               "DXT3",       "DXT5",        "ATC_RGB",    "ATC_RGBA_Explicit", "ATC_RGBA_Interpolated",
                               "PVRTC_RGB2", "PVRTC_RGBA2", "PVRTC_RGB4", "PVRTC_RGBA4",       "ETC_RGB"};
  for (s32 i = 0; i < 20; ++i) {
    EXPECT_STREQ(PixelFormatToName(i), names[i]);
    EXPECT_EQ(PixelFormatFromName(names[i]), i);
  }
  EXPECT_EQ(PixelFormatFromName("r8g8b8a8"), 2);
  EXPECT_EQ(PixelFormatFromName("R8G8B8"), 1);
  EXPECT_EQ(PixelFormatFromName("R8G8B8A8X"), 0);
  EXPECT_EQ(PixelFormatFromName(""), 0);
  EXPECT_EQ(PixelFormatFromName(nullptr), 0);
  EXPECT_STREQ(PixelFormatToName(20), "Unknown");
  EXPECT_STREQ(PixelFormatToName(-1), "Unknown");
}

TEST(SalRenderNames, TextureSettingsWithTheirDefaults) {
  const struct {
    const char* name;
    s32 encoding, filter, wrap;
  } cases[] = {
      {"Original", 0, 1, 1}, {"jpg", 1, 1, 1},      {"DEINTERLEAVED", 2, 1, 1}, {"Nearest", 3, 0, 1},
      {"linear", 3, 1, 1},   {"Clamp", 3, 1, 0},    {"Repeat", 3, 1, 1},        {"mirror", 3, 1, 2},
      {"", 3, 1, 1},         {nullptr, 3, 1, 1},    {"Mirrored", 3, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(ParseTextureEncoding(c.name), c.encoding);
    EXPECT_EQ(ParseTextureFilter(c.name), c.filter);
    EXPECT_EQ(ParseTextureWrap(c.name), c.wrap);
  }
}

TEST(SalRenderNames, VertexStreamsAndTheirShaderVariables) {
  const char* const streams[] = {"Index",  "Position", "Normal",  "Tangent", "BiTangent", "Color0", "TexUV0",
                                 "TexUV1", "Bones",    "Weights", "Custom0", "Custom1",   "Custom2"};
  const char* const vars[] = {"",           "g_vPosData",    "g_vNormalData",  "g_vTangentData", "g_vBiTangentData",
                              "g_vColor0Data", "g_vTexUV0Data", "g_vTexUV1Data", "g_vBones",       "g_vWeights",
                              "g_vCustom0Data", "g_vCustom1Data", "g_vCustom2Data"};
  for (u32 i = 0; i < 13; ++i) {
    EXPECT_STREQ(VertexStreamName(i), streams[i]);
    EXPECT_STREQ(VertexAttributeVarName(i), vars[i]);
    EXPECT_EQ(VertexStreamFromName(streams[i]), i);
    if (i > 0) {
      EXPECT_EQ(VertexAttributeFromVarName(vars[i]), i);
    }
  }
  // Shader variables match in exact case only, and the index stream has none to match.
  EXPECT_EQ(VertexAttributeFromVarName("g_vposdata"), 13u);
  EXPECT_EQ(VertexAttributeFromVarName(""), 13u);
  EXPECT_EQ(VertexAttributeFromVarName(nullptr), 13u);
  EXPECT_EQ(VertexStreamFromName("position"), 1u);
  EXPECT_EQ(VertexStreamFromName("index"), 0u);
  EXPECT_EQ(VertexStreamFromName("Color1"), 13u);
  EXPECT_STREQ(VertexStreamName(13), "");
  EXPECT_STREQ(VertexAttributeVarName(13), "");
}

TEST(SalRenderNames, ShaderConstantsAndParameterTypes) {
  const char* const constants[] = {"g_mObj2World", "g_mWorld2Cam", "g_mWorld2View", "g_mSkinPal", "g_vDebugColor"};
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(StandardConstantFromName(constants[i]), i);
    EXPECT_STREQ(StandardConstantName(i), constants[i]);
  }
  EXPECT_EQ(StandardConstantFromName("g_mworld2cam"), 1u);
  EXPECT_EQ(StandardConstantFromName("g_mProj"), 5u);

  const char* const types[] = {"Texture2D", "TextureCUBE", "float",  "vec2",     "vec3", "vec4",
                               "color",     "mat3x3",      "mat4x4", "Unsigned", "StrId"};
  for (u32 i = 0; i < 11; ++i) {
    EXPECT_EQ(ShaderParamTypeFromName(types[i]), i);
    EXPECT_STREQ(ShaderParamTypeName(i), types[i]);
  }
  EXPECT_EQ(ShaderParamTypeFromName("VEC3"), 4);
  EXPECT_EQ(ShaderParamTypeFromName("mat2x2"), 255);
  EXPECT_EQ(ShaderParamTypeFromName(nullptr), 255);
}

TEST(SalRenderNames, PixelModeDescriptorTakesItsArgumentsInOrder) {
  const u32 a[4] = {1, 2, 3, 4};
  const u32 b[4] = {5, 6, 7, 8};
  const TPixelModeDesc d(11, 21, 22, 12, 23, 30, 13, a, b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.mBlockA), 16),
            std::string(reinterpret_cast<const char*>(a), 16));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.mBlockB), 16),
            std::string(reinterpret_cast<const char*>(b), 16));
  EXPECT_EQ(d.mMiddle, 30);
  EXPECT_EQ(d.mValue1, 21u);
  EXPECT_EQ(d.mValue2, 22u);
  EXPECT_EQ(d.mValue3, 23u);
  EXPECT_EQ(d.mClose1, 11);
  EXPECT_EQ(d.mClose2, 12);
  EXPECT_EQ(d.mClose3, 13);

  const TPixelModeDesc def = TPixelModeDesc::Default();
  for (const u32* block : {def.mBlockA, def.mBlockB}) {
    EXPECT_EQ(block[0], 0u);
    EXPECT_EQ(block[3], 7u);
  }
  EXPECT_EQ(def.mMiddle, 1);
  EXPECT_EQ(def.mValue1, 4u);
  EXPECT_EQ(def.mValue2, 4u);
  EXPECT_EQ(def.mValue3, 0u);
  EXPECT_EQ(def.mClose1, 1);
  EXPECT_EQ(def.mClose2, 0);
  EXPECT_EQ(def.mClose3, 0);

  const u32* masks = GetPixelFormatConversionMasks();
  for (u32 i = 0; i < kPixelFormatMaskCount; ++i) EXPECT_EQ(masks[i], 0u);
}

}  // namespace
