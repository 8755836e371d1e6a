#pragma once
// Texture and shader settings as the data files name them, and back: pixel formats, texture
// encodings, filters and wrap modes, vertex streams with their shader variables, the standard
// shader constants and the shader parameter types. Names compare in any case unless said
// otherwise; a null name is an unknown one.
#include "sal/gpu_device.h"  // kPixelFormatCount: 0 "Unknown" .. 19 ETC_RGB
#include "sal/types.h"

namespace qoz::sal {

constexpr u32 kVertexStreamCount = 13;    // 0 Index .. 12 Custom2; 13 answers "none"
constexpr u32 kStandardConstantCount = 5; // 5 answers "none"
constexpr u32 kShaderParamTypeCount = 11;
constexpr u8 kShaderParamTypeNone = 255;

// Values above 19 (taken as unsigned) give "Unknown".
const char* PixelFormatToName(s32 format);
// 0 for a name not in the table.
s32 PixelFormatFromName(const char* name);
// "Original" 0, "JPG" 1, "Deinterleaved" 2, anything else 3.
s32 ParseTextureEncoding(const char* name);
// "Nearest" 0, "Linear" 1, anything else 1.
s32 ParseTextureFilter(const char* name);
// "Clamp" 0, "Repeat" 1, "Mirror" 2, anything else 1.
s32 ParseTextureWrap(const char* name);

// The shader variable of a stream (index 0 and indices outside 0..12 give "").
const char* VertexAttributeVarName(u32 index);
// Exact case, indices 1..12; 13 when none matches.
u32 VertexAttributeFromVarName(const char* name);
// The stream's own name ("" outside 0..12).
const char* VertexStreamName(u32 index);
// Any case, indices 0..12; 13 when none matches.
u32 VertexStreamFromName(const char* name);
// "g_mObj2World" 0 .. "g_vDebugColor" 4; 5 when none matches.
u32 StandardConstantFromName(const char* name);
// The name of a standard constant, "" outside 0..4.
const char* StandardConstantName(u32 index);
// "Texture2D" 0 .. "StrId" 10; 255 when none matches.
u8 ShaderParamTypeFromName(const char* name);
// The name of a parameter type, "" outside 0..10.
const char* ShaderParamTypeName(u32 type);

// The pixel-mode descriptor the graphics abstraction fills when it builds shader passes.
struct TPixelModeDesc {
  u32 mBlockA[4] = {0, 0, 0, 0};
  u32 mBlockB[4] = {0, 0, 0, 0};
  u8 mMiddle = 0;
  u32 mValue1 = 0;
  u32 mValue2 = 0;
  u32 mValue3 = 0;
  u8 mClose1 = 0;
  u8 mClose2 = 0;
  u8 mClose3 = 0;

  TPixelModeDesc() = default;
  TPixelModeDesc(u8 close1, u32 value1, u32 value2, u8 close2, u32 value3, u8 middle, u8 close3,
                 const u32 (&blockA)[4], const u32 (&blockB)[4]);

  // The graphics abstraction's default: both blocks (0, 0, 0, 7), middle 1, values 4, 4, 0,
  // closing bytes 1, 0, 0.
  static TPixelModeDesc Default();
};
static_assert(sizeof(TPixelModeDesc) == 52);

// One bit mask per pixel-format value (23 entries, all 0 at start); the texture loader tests a bit
// of its format's entry to decide whether the format must be converted.
constexpr u32 kPixelFormatMaskCount = 23;
u32* GetPixelFormatConversionMasks();

}  // namespace qoz::sal
