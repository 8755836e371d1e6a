// The name tables of texture and shader settings.
#include "sal/render_names.h"

#include "sal/crt.h"

namespace qoz::sal {
namespace {

const char* const kPixelFormats[kPixelFormatCount] = {
    "Unknown",  "R8G8B8",    "R8G8B8A8", "R4G4B4A4",          "R5G6B5",
    "R32FG32FB32F", "Z16",   "Z32",      "DXT1_RGB",          "DXT1_RGBA",
    "DXT3",     "DXT5",      "ATC_RGB",  "ATC_RGBA_Explicit", "ATC_RGBA_Interpolated",
    "PVRTC_RGB2", "PVRTC_RGBA2", "PVRTC_RGB4", "PVRTC_RGBA4", "ETC_RGB",
};

const char* const kStreams[kVertexStreamCount] = {
    "Index",   "Position", "Normal",  "Tangent", "BiTangent", "Color0",  "TexUV0",
    "TexUV1",  "Bones",    "Weights", "Custom0", "Custom1",   "Custom2",
};

const char* const kStreamVars[kVertexStreamCount] = {
    "",           "g_vPosData",     "g_vNormalData",  "g_vTangentData", "g_vBiTangentData",
    "g_vColor0Data", "g_vTexUV0Data", "g_vTexUV1Data", "g_vBones",       "g_vWeights",
    "g_vCustom0Data", "g_vCustom1Data", "g_vCustom2Data",
};

const char* const kConstants[kStandardConstantCount] = {
    "g_mObj2World", "g_mWorld2Cam", "g_mWorld2View", "g_mSkinPal", "g_vDebugColor",
};

const char* const kParamTypes[kShaderParamTypeCount] = {
    "Texture2D", "TextureCUBE", "float", "vec2", "vec3", "vec4", "color", "mat3x3", "mat4x4", "Unsigned", "StrId",
};

bool Same(const char* a, const char* b) { return a && StrICmp(a, b) == 0; }

// Index of name in table[first..count), or count when absent.
u32 Lookup(const char* const* table, u32 first, u32 count, const char* name, bool anyCase) {
  if (!name) return count;
  for (u32 i = first; i < count; ++i) {
    if ((anyCase ? StrICmp(table[i], name) : StrCmp(table[i], name)) == 0) return i;
  }
  return count;
}

u32 gConversionMasks[kPixelFormatMaskCount] = {};

}  // namespace

const char* PixelFormatToName(s32 format) {
  const u32 value = u32(format);
  return value < kPixelFormatCount ? kPixelFormats[value] : kPixelFormats[0];
}

s32 PixelFormatFromName(const char* name) {
  const u32 i = Lookup(kPixelFormats, 0, kPixelFormatCount, name, true);
  return i < kPixelFormatCount ? s32(i) : 0;
}

s32 ParseTextureEncoding(const char* name) {
  if (Same(name, "Original")) return 0;
  if (Same(name, "JPG")) return 1;
  if (Same(name, "Deinterleaved")) return 2;
  return 3;
}

s32 ParseTextureFilter(const char* name) { return Same(name, "Nearest") ? 0 : 1; }

s32 ParseTextureWrap(const char* name) {
  if (Same(name, "Clamp")) return 0;
  if (Same(name, "Mirror")) return 2;
  return 1;
}

const char* VertexAttributeVarName(u32 index) { return index < kVertexStreamCount ? kStreamVars[index] : ""; }

u32 VertexAttributeFromVarName(const char* name) {
  return Lookup(kStreamVars, 1, kVertexStreamCount, name, false);
}

const char* VertexStreamName(u32 index) { return index < kVertexStreamCount ? kStreams[index] : ""; }

u32 VertexStreamFromName(const char* name) { return Lookup(kStreams, 0, kVertexStreamCount, name, true); }

u32 StandardConstantFromName(const char* name) {
  return Lookup(kConstants, 0, kStandardConstantCount, name, true);
}

const char* StandardConstantName(u32 index) { return index < kStandardConstantCount ? kConstants[index] : ""; }

u8 ShaderParamTypeFromName(const char* name) {
  const u32 i = Lookup(kParamTypes, 0, kShaderParamTypeCount, name, true);
  return i < kShaderParamTypeCount ? u8(i) : kShaderParamTypeNone;
}

const char* ShaderParamTypeName(u32 type) { return type < kShaderParamTypeCount ? kParamTypes[type] : ""; }

TPixelModeDesc::TPixelModeDesc(u8 close1, u32 value1, u32 value2, u8 close2, u32 value3, u8 middle, u8 close3,
                               const u32 (&blockA)[4], const u32 (&blockB)[4])
    : mMiddle(middle),
      mValue1(value1),
      mValue2(value2),
      mValue3(value3),
      mClose1(close1),
      mClose2(close2),
      mClose3(close3) {
  for (u32 i = 0; i < 4; ++i) {
    mBlockA[i] = blockA[i];
    mBlockB[i] = blockB[i];
  }
}

TPixelModeDesc TPixelModeDesc::Default() {
  const u32 block[4] = {0, 0, 0, 7};
  return TPixelModeDesc(1, 4, 4, 0, 0, 1, 0, block, block);
}

u32* GetPixelFormatConversionMasks() { return gConversionMasks; }

}  // namespace qoz::sal
