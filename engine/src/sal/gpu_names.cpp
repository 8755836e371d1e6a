#include "sal/gpu_names.h"

#include <strings.h>

#include <cstring>

namespace qoz::sal {

namespace {

constexpr const char* kAttributes[13] = {nullptr,          "g_vPosData",     "g_vNormalData",  "g_vTangentData",
                                         "g_vBiTangentData", "g_vColor0Data", "g_vTexUV0Data",  "g_vTexUV1Data",
                                         "g_vBones",        "g_vWeights",     "g_vCustom0Data", "g_vCustom1Data",
                                         "g_vCustom2Data"};
constexpr const char* kStandardUniforms[5] = {"g_mObj2World", "g_mWorld2Cam", "g_mWorld2View", "g_mSkinPal",
                                              "g_vDebugColor"};
constexpr const char* kParamTypes[11] = {"Texture2D", "TextureCUBE", "float",    "vec2",     "vec3",  "vec4",
                                         "color",     "mat3x3",      "mat4x4",   "Unsigned", "StrId"};
constexpr const char* kPixelFormats[20] = {
    "Unknown", "R8G8B8",   "R8G8B8A8", "R4G4B4A4", "R5G6B5", "R32FG32FB32F", "Z16",
    "Z32",     "DXT1_RGB", "DXT1_RGBA", "DXT3",    "DXT5",   "ATC_RGB",      "ATC_RGBA_Explicit",
    "ATC_RGBA_Interpolated", "PVRTC_RGB2", "PVRTC_RGBA2", "PVRTC_RGB4", "PVRTC_RGBA4", "ETC_RGB"};

}  // namespace

const char* AttributeNameOfStream(u32 stream) { return stream >= 1 && stream <= 12 ? kAttributes[stream] : nullptr; }

u32 StreamFromAttributeName(const char* name) {
  if (!name) return 13;
  for (u32 s = 1; s <= 12; ++s)
    if (std::strcmp(name, kAttributes[s]) == 0) return s;
  return 13;
}

u32 StandardUniformIndex(const char* name) {
  if (!name) return 5;
  for (u32 i = 0; i < 5; ++i)
    if (strcasecmp(name, kStandardUniforms[i]) == 0) return i;
  return 5;
}

u32 ParamTypeFromName(const char* name) {
  if (!name) return 255;
  for (u32 i = 0; i < 11; ++i)
    if (strcasecmp(name, kParamTypes[i]) == 0) return i;
  return 255;
}

u32 PixelFormatFromName(const char* name) {
  if (!name) return 0;
  for (u32 i = 0; i < 20; ++i)
    if (strcasecmp(name, kPixelFormats[i]) == 0) return i;
  return 0;
}

}  // namespace qoz::sal
